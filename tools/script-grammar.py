#!/usr/bin/env python3
"""Turns a readable script grammar (script/grammars/*.grm) into the one-line
XML grammar text the script engine loads, written as a C++ string literal.

    script-grammar.py INPUT.grm OUTPUT.inc     the literal for a language unit
    script-grammar.py INPUT.grm                the XML text on standard output

Source lines (blank lines and lines starting with "#" are skipped):
    language NAME
    setting KEY VALUE            one child of the parser section, in order
    keywords WORD WORD ...       may repeat
    error errN MESSAGE
    type NAME SCRIPTTYPE
    rule NAME [(NODE)] = ITEMS

ITEMS: a word in capitals is a keyword item with that text; "c" is a char
item; backslash is the char item "\\"; ident, number, string, frstring, eol
and keyword are terminals; any other word refers to the rule of that name.
( a | b ) is a switch, ( a b ) a sequence, [ a | b ] an optional switch,
[ a b ] an optional, ( ... )+ a loop and ( ... )* an optional loop, either
followed by sep "c" for a separator. Braces after an item give attributes:
add NAME ["TEXT"], node NAME, eN (error errN), noskip, skip, term.
"""
import re
import sys

TERMINALS = {"ident", "number", "string", "frstring", "eol", "keyword"}
TOKEN = re.compile(r'\s*("[^"]*"|\{[^}]*\}|\)\+|\)\*|[()\[\]|]|[A-Za-z_][A-Za-z0-9_]*)')


def escape(value):
    out = []
    for c in value:
        out.append("&#%d;" % ord(c) if c in '\n\r"<>&' else c)
    return "".join(out)


class Item:
    def __init__(self, name, **attrs):
        self.name = name
        self.attrs = dict(attrs)
        self.children = []

    def xml(self):
        order = ["text", "type", "node", "add", "addtext", "err", "skip", "term"]
        text = "".join(' %s="%s"' % (k, escape(self.attrs[k])) for k in order if k in self.attrs)
        if not self.children:
            return "<%s%s/>" % (self.name, text)
        inner = "".join(c.xml() for c in self.children)
        return "<%s%s>%s</%s>" % (self.name, text, inner, self.name)


def tokenize(text, where):
    tokens, pos = [], 0
    text = text.rstrip()
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            sys.exit("%s: cannot read %r" % (where, text[pos:]))
        tokens.append(m.group(1))
        pos = m.end()
    return tokens


class ItemParser:
    def __init__(self, tokens, where):
        self.tokens, self.i, self.where = tokens, 0, where

    def fail(self, what):
        sys.exit("%s: %s at token %d %r" % (self.where, what, self.i, self.tokens[self.i:self.i + 3]))

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else None

    def take(self):
        t = self.peek()
        self.i += 1
        return t

    def alternatives(self, closers):
        alts, current = [], []
        while True:
            t = self.peek()
            if t is None or t in closers:
                alts.append(current)
                return alts
            if t == "|":
                self.take()
                alts.append(current)
                current = []
                continue
            current.append(self.item())

    @staticmethod
    def choice(name, alts):
        node = Item(name)
        for alt in alts:
            if len(alt) == 1:
                node.children.append(alt[0])
            else:
                seq = Item("sequence")
                seq.children = alt
                node.children.append(seq)
        return node

    def item(self):
        t = self.take()
        if t.startswith('"'):
            node = Item("char", text=t[1:-1])
        elif t == "(":
            alts = self.alternatives({")", ")+", ")*"})
            close = self.take()
            if close in (")+", ")*"):
                node = Item("loop" if close == ")+" else "optionalloop")
                node.children = alts[0] if len(alts) == 1 else [self.choice("switch", alts)]
                if self.peek() == "sep":
                    self.take()
                    node.attrs["text"] = self.take()[1:-1]
            elif len(alts) > 1:
                node = self.choice("switch", alts)
            else:
                node = Item("sequence")
                node.children = alts[0]
        elif t == "[":
            alts = self.alternatives({"]"})
            self.take()
            if len(alts) > 1:
                node = self.choice("optionalswitch", alts)
            else:
                node = Item("optional")
                node.children = alts[0]
        elif t == "backslash":
            node = Item("char", text="\\")
        elif re.fullmatch(r"[A-Z][A-Z_]*", t):
            node = Item("keyword", text=t.lower())
        elif t in TERMINALS:
            node = Item(t)
        elif re.fullmatch(r"[a-z_][a-z0-9_]*", t):
            node = Item(t)
        else:
            self.fail("unexpected")
        if self.peek() is not None and self.peek().startswith("{"):
            self.attributes(node, self.take()[1:-1])
        return node

    def attributes(self, node, text):
        for part in (p.strip() for p in text.split(",")):
            words = part.split(None, 2)
            if words[0] == "add":
                node.attrs["add"] = words[1]
                if len(words) > 2:
                    node.attrs["addtext"] = words[2].strip('"')
            elif words[0] == "node":
                node.attrs["node"] = words[1]
            elif re.fullmatch(r"e\d+", words[0]):
                node.attrs["err"] = "err" + words[0][1:]
            elif words[0] == "noskip":
                node.attrs["skip"] = "0"
            elif words[0] == "skip":
                node.attrs["skip"] = "1"
            elif words[0] == "term":
                node.attrs["term"] = "1"
            else:
                self.fail("unknown attribute %r" % part)


def convert(path):
    language, settings, keywords, errors, types, rules = None, [], [], [], [], []
    for number, line in enumerate(open(path, encoding="utf-8"), 1):
        line = line.rstrip("\n")
        where = "%s:%d" % (path, number)
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        head, _, rest = line.partition(" ")
        if head == "language":
            language = rest.strip()
        elif head == "setting":
            key, _, value = rest.partition(" ")
            settings.append(Item(key, text=value))
        elif head == "keywords":
            keywords.extend(rest.split())
        elif head == "error":
            key, _, message = rest.partition(" ")
            errors.append(Item(key, text=message))
        elif head == "type":
            name, script_type = rest.split()
            types.append(Item(name, type=script_type))
        elif head == "rule":
            m = re.fullmatch(r"\s*([a-z_][a-z0-9_]*)\s*(?:\((\w+)\))?\s*=(.*)", rest)
            if not m:
                sys.exit("%s: bad rule line" % where)
            rule = Item(m.group(1))
            if m.group(2):
                rule.attrs["node"] = m.group(2)
            parser = ItemParser(tokenize(m.group(3), where), where)
            alts = parser.alternatives(set())
            if len(alts) != 1:
                sys.exit("%s: a rule is a sequence; put alternatives in parentheses" % where)
            rule.children = alts[0]
            rules.append(rule)
        else:
            sys.exit("%s: unknown line" % where)
    if not language:
        sys.exit("%s: no language line" % path)
    parser = Item("parser")
    parser.children = settings[:]
    kw = Item("keywords")
    kw.children = [Item(w) for w in keywords]
    err = Item("errors")
    err.children = errors
    parser.children += [kw, err]
    type_section = Item("types")
    type_section.children = types
    root = Item("language", text=language)
    root.children = [parser, type_section] + rules
    return language, '<?xml version="1.0"?>' + root.xml()


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    language, text = convert(sys.argv[1])
    if len(sys.argv) == 2:
        sys.stdout.write(text)
        return
    literal = text.replace("\\", "\\\\").replace('"', '\\"')
    chunks = [literal[i:i + 100] for i in range(0, len(literal), 100)]
    # A chunk must not end inside an escape sequence.
    fixed, carry = [], ""
    for chunk in chunks:
        chunk = carry + chunk
        carry = ""
        trailing = len(chunk) - len(chunk.rstrip("\\"))
        if trailing % 2:
            carry, chunk = "\\", chunk[:-1]
        fixed.append(chunk)
    if carry:
        fixed.append(carry)
    with open(sys.argv[2], "w", encoding="ascii", newline="\n") as out:
        out.write("// Generated by tools/script-grammar.py from %s; do not edit.\n" % sys.argv[1].split("/")[-1])
        out.write("// The grammar of %s.\n" % language)
        out.write("static const char kzGrammarText[] =\n")
        out.write("\n".join('    "%s"' % c for c in fixed) + ";\n")


if __name__ == "__main__":
    main()
