// The walk: the first stage of a compile.
//
// Output. The intermediate document's root collects, in order, the elements
// written so far. An item notes how many there were when it began. When it
// fails, everything after that count goes; when an item with a node
// succeeds, everything after that count becomes the children of a new element
// of that name. A failed item therefore never leaves output behind, and a
// node element holds exactly what its item wrote.
//
// Errors. The first message recorded on a failing path stands while that
// path fails. When a choice, an optional part or a loop goes on without the
// failed attempt, the message is dropped; one met after the attempt had read
// something is kept as a candidate. When the text fails after all, the
// farther of the standing message and the candidate is reported; a text that
// fails without any message, or is not read to its end, gets "Syntax error".
// Farther rather than first met: where the walk read past the place of an
// earlier message, that place was good text, and the message farthest in
// names where the text stops making sense. The grammars put messages only on
// items after a construct has begun, so a candidate is met before the
// standing message and lies beyond it: there both rules name the same one.
#include "script/kz_iilparser.h"

#include <algorithm>
#include <bitset>
#include <unordered_map>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "script/kz_iconst.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_ipool.h"
#include "script/kz_itools.h"
#include "script/kz_ixml.h"

// One grammar item as the walk needs it: the XML element's name decides the
// kind, its attributes are read once here instead of on every match.
struct TkzILParser::Item {
    enum Kind { kRule, kChar, kKeyword, kIdent, kNumber, kString, kFrString, kEol, kSequence, kSwitch, kOptSwitch, kLoop, kOptLoop, kOptional, kRef };
    Kind kind = kRule;
    String text; // lower case; the expected token, or a loop's separator
    String node; // lower case
    String add;
    // The names of the elements the item writes, as kzKeptText keeps them.
    const String* nodeName = nullptr;
    const String* addName = nullptr;
    String addText;
    String err; // the message itself
    bool noSkip = false;      // a char with skip "0": nothing may stand before it
    bool trailingSep = false; // a loop with skip "1": may end after a separator
    int ref = -1; // the rule a reference names; -1 when the grammar has none
    std::vector<int> children;
    // What the item can begin with, after blanks and comments: an item that
    // cannot start with the next character fails without reading anything,
    // so a choice need not try it. "any" marks items that read without
    // skipping blanks first (or name no rule); they are always tried.
    std::bitset<256> first;
    bool nullable = false;
    bool any = false;

    bool CanStartWith(unsigned char c) const { return any || nullable || first[c]; }
};

namespace {

const String NameUses = "uses";
const String NameExpr = "expr";
const String* const KeptDsgn = kzKeptText("dsgn");
const String* const KeptNode = kzKeptText("node");
const String* const KeptExpr = kzKeptText(NameExpr);
const String* const KeptString = kzKeptText("string");
const String* const KeptUses = kzKeptText(NameUses);

bool IsAscii(const String& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 128)
            return false;
    return true;
}

// Equal without regard to case: ASCII folding where it gives the locale's
// answer, the locale otherwise.
bool SameTextFast(const String& a, const String& b)
{
    if (a.size() != b.size() && IsAscii(a) && IsAscii(b))
        return false;
    if (IsAscii(a) && IsAscii(b)) {
        for (size_t i = 0; i < a.size(); ++i) {
            char x = a[i], y = b[i];
            if (x != y && ((x | 0x20) != (y | 0x20) || (x | 0x20) < 'a' || (x | 0x20) > 'z'))
                return false;
        }
        return true;
    }
    return AnsiSameText(a, b);
}

// Whether kzXMLEscape would change the text: one pass over it, where the
// library's search for any of a set of characters makes a call per
// character (the walk asks it of every token it writes).
bool NeedsEscape(const String& text)
{
    for (char c : text)
        if (c == '\n' || c == '\r' || c == '"' || c == '<' || c == '>' || c == '&')
            return true;
    return false;
}

void AppendAttr(String& out, const char* name, const String& value)
{
    if (!out.empty())
        out += ' ';
    out += name;
    out += "=\"";
    out += value;
    out += '"';
}

} // namespace

TkzILParser::TkzILParser(TkzScript* script)
    : script_(script), grammar_(std::make_unique<TkzXMLDocument>()), intermediate_(std::make_unique<TkzXMLDocument>())
{
}

TkzILParser::~TkzILParser() = default;

// --- language ---------------------------------------------------------------

void TkzILParser::LoadLanguage(const String& name)
{
    scanner_.RestoreDefaults();
    declarationsRequired_ = true;
    String text = GetLanguageGrammar(name);
    languageName_ = name;
    grammar_->LoadFromText(text);
    TkzXMLItem* root = grammar_->Root();
    int parserIndex = root->Find("parser");
    if (parserIndex >= 0) {
        TkzXMLItem* parser = root->Items(parserIndex);
        int k = parser->Find("keywords");
        if (k >= 0)
            for (int i = 0; i < parser->Items(k)->Count(); ++i)
                scanner_.AddKeyword(parser->Items(k)->Items(i)->Name());
        for (int i = 0; i < parser->Count(); ++i) {
            TkzXMLItem* setting = parser->Items(i);
            String key = AnsiLowerCase(setting->Name());
            String value = setting->Prop("text");
            if (key == "commentline1")
                scanner_.SetLineComment1(value);
            else if (key == "commentline2")
                scanner_.SetLineComment2(value);
            else if (key == "commentblock1")
                scanner_.SetBlockComment1(value);
            else if (key == "commentblock2")
                scanner_.SetBlockComment2(value);
            else if (key == "stringquotes")
                scanner_.SetStringQuote(value);
            else if (key == "hexsequence")
                scanner_.SetHexPrefix(value);
            else if (key == "identchars")
                scanner_.SetIdentifierChars(value);
            else if (key == "casesensitive")
                scanner_.SetCaseSensitive(value == "1");
            else if (key == "declarevars" && value == "0")
                declarationsRequired_ = false;
            else if (key == "skipeol" && value == "0")
                scanner_.SetSkipLineEnds(false);
            else if (key == "skipchar")
                scanner_.SetLineContinuation(value);
        }
    }
    if (script_ && script_->EightBitIdentifiers())
        scanner_.AddIdentifierChars(128, 255);
    CompileGrammar();
}

void TkzILParser::CompileGrammar()
{
    items_ = &ownItems_;
    ownItems_.clear();
    programRule_ = -1;
    TkzXMLItem* root = grammar_->Root();
    int t = root->Find("types");
    types_ = t >= 0 ? root->Items(t) : nullptr;

    // Rules first, so that references can be resolved while items compile.
    std::unordered_map<String, int> rules;
    const int ruleCount = root->Count();
    ownItems_.resize(static_cast<size_t>(ruleCount));
    for (int i = 0; i < ruleCount; ++i)
        rules.emplace(AnsiLowerCase(root->Items(i)->Name()), i);
    std::unordered_map<String, String> messages;
    if (int p = root->Find("parser"); p >= 0) {
        TkzXMLItem* parser = root->Items(p);
        if (int e = parser->Find("errors"); e >= 0)
            for (int i = 0; i < parser->Items(e)->Count(); ++i) {
                TkzXMLItem* err = parser->Items(e)->Items(i);
                messages.emplace(AnsiLowerCase(err->Name()), err->Prop("text"));
            }
    }

    // Items are compiled depth first; each element's index is its place in
    // ownItems_, and a reference keeps the name until all rules are known.
    struct Pending {
        int index;
        String name;
    };
    std::vector<Pending> refs;
    auto compile = [&](auto&& self, TkzXMLItem* element, int index) -> void {
        Item item;
        String name = AnsiLowerCase(element->Name());
        static const std::unordered_map<String, Item::Kind> kinds = {
            {"char", Item::kChar}, {"keyword", Item::kKeyword}, {"ident", Item::kIdent}, {"number", Item::kNumber},
            {"string", Item::kString}, {"frstring", Item::kFrString}, {"eol", Item::kEol}, {"sequence", Item::kSequence},
            {"switch", Item::kSwitch}, {"optionalswitch", Item::kOptSwitch}, {"loop", Item::kLoop},
            {"optionalloop", Item::kOptLoop}, {"optional", Item::kOptional}};
        if (index < ruleCount) {
            item.kind = Item::kRule;
        } else if (auto k = kinds.find(name); k != kinds.end()) {
            item.kind = k->second;
        } else {
            item.kind = Item::kRef;
            refs.push_back({index, name});
        }
        item.text = AnsiLowerCase(element->Prop("text"));
        item.node = AnsiLowerCase(element->Prop("node"));
        item.add = element->Prop("add");
        item.nodeName = item.node.empty() ? nullptr : kzKeptText(item.node);
        item.addName = item.add.empty() ? nullptr : kzKeptText(item.add);
        item.addText = element->Prop("addtext");
        if (String err = AnsiLowerCase(element->Prop("err")); !err.empty())
            if (auto m = messages.find(err); m != messages.end())
                item.err = m->second;
        const String skip = element->Prop("skip");
        item.noSkip = skip == "0";
        item.trailingSep = skip == "1";
        for (int i = 0; i < element->Count(); ++i) {
            int child = static_cast<int>(ownItems_.size());
            ownItems_.emplace_back();
            item.children.push_back(child);
            self(self, element->Items(i), child);
        }
        ownItems_[static_cast<size_t>(index)] = std::move(item);
    };
    for (int i = 0; i < ruleCount; ++i)
        compile(compile, root->Items(i), i);
    for (const Pending& r : refs) {
        auto it = rules.find(r.name);
        if (it != rules.end())
            ownItems_[static_cast<size_t>(r.index)].ref = it->second;
    }
    if (auto p = rules.find("program"); p != rules.end())
        programRule_ = p->second;
    // A reference with nothing of its own behaves as the rule itself: point
    // at the rule and spare the walk a step.
    for (Item& item : ownItems_)
        for (int& child : item.children) {
            const Item& c = ownItems_[static_cast<size_t>(child)];
            if (c.kind == Item::kRef && c.ref >= 0 && c.node.empty() && c.add.empty() && c.err.empty() && c.children.empty())
                child = c.ref;
        }
    ComputeFirstSets();
}

void TkzILParser::ComputeFirstSets()
{
    std::bitset<256> identStart, punctuation, digits;
    for (int c = 0; c < 256; ++c) {
        identStart[static_cast<size_t>(c)] = scanner_.IsIdentifierChar(static_cast<char>(c)) && !(c >= '0' && c <= '9');
        punctuation[static_cast<size_t>(c)] = (c >= 33 && c <= 47) || (c >= 58 && c <= 64) || (c >= 91 && c <= 96) || (c >= 123 && c <= 126);
        digits[static_cast<size_t>(c)] = c >= '0' && c <= '9';
    }
    // Terminals first; combinators and references by iteration to a fixed point.
    for (Item& item : ownItems_) {
        switch (item.kind) {
        case Item::kChar:
            if (item.noSkip)
                item.any = true;
            else if (item.text.empty())
                item.first = punctuation;
            else
                item.first.set(static_cast<unsigned char>(item.text[0]));
            break;
        case Item::kKeyword:
            if (item.text.empty() || static_cast<unsigned char>(item.text[0]) >= 128) {
                item.first = identStart;
            } else {
                const char c = item.text[0];
                item.first.set(static_cast<unsigned char>(c));
                if (!scanner_.CaseSensitive() && c >= 'a' && c <= 'z')
                    item.first.set(static_cast<unsigned char>(c - 'a' + 'A'));
            }
            break;
        case Item::kIdent:
            item.first = identStart;
            break;
        case Item::kNumber:
            item.first = digits;
            if (!scanner_.HexPrefix().empty())
                item.first.set(static_cast<unsigned char>(scanner_.HexPrefix()[0]));
            break;
        case Item::kString:
            item.first.set(static_cast<unsigned char>(scanner_.StringQuote()));
            item.first.set('#');
            break;
        case Item::kFrString:
        case Item::kEol:
            item.any = true;
            break;
        default:
            break;
        }
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (Item& item : ownItems_) {
            std::bitset<256> first = item.first;
            bool nullable = item.nullable, any = item.any;
            auto sequence = [&](bool& allNullable) {
                allNullable = true;
                for (int child : item.children) {
                    const Item& c = ownItems_[static_cast<size_t>(child)];
                    first |= c.first;
                    any = any || c.any;
                    if (!c.nullable) {
                        allNullable = false;
                        break;
                    }
                }
            };
            bool seqNullable = false;
            switch (item.kind) {
            case Item::kRule:
            case Item::kSequence:
            case Item::kLoop:
                sequence(seqNullable);
                nullable = seqNullable;
                break;
            case Item::kOptional:
            case Item::kOptLoop:
                sequence(seqNullable);
                nullable = true;
                break;
            case Item::kSwitch:
            case Item::kOptSwitch:
                for (int child : item.children) {
                    const Item& c = ownItems_[static_cast<size_t>(child)];
                    first |= c.first;
                    any = any || c.any;
                    nullable = nullable || c.nullable;
                }
                if (item.kind == Item::kOptSwitch)
                    nullable = true;
                break;
            case Item::kRef:
                if (item.ref < 0) {
                    any = true; // reached, it raises: never skipped
                } else {
                    const Item& rule = ownItems_[static_cast<size_t>(item.ref)];
                    first |= rule.first;
                    any = any || rule.any;
                    nullable = nullable || rule.nullable;
                }
                break;
            default:
                break;
            }
            if (first != item.first || nullable != item.nullable || any != item.any) {
                item.first = first;
                item.nullable = nullable;
                item.any = any;
                changed = true;
            }
        }
    }
}

// --- the walk -------------------------------------------------------------------

bool TkzILParser::TokenEquals(const String& token, const String& text) const
{
    return scanner_.CaseSensitive() ? token == text : SameTextFast(token, text);
}

// The offset of the first token at or after start.
int TkzILParser::FirstToken(int start)
{
    const int saved = scanner_.Position();
    scanner_.MoveTo(start);
    scanner_.SkipBlanks();
    const int first = scanner_.Position();
    scanner_.MoveTo(saved);
    return first;
}

void TkzILParser::RecordError(const Item& item, int start)
{
    if (item.err.empty() || errorText_)
        return;
    errorText_ = &item.err;
    errorOffset_ = FirstToken(start);
}

// An attempt failed but its combinator goes on without it: its error must not
// stand. An error met after the attempt had read something is kept as a
// candidate (the farthest one wins) in case the text fails there after all;
// one met at the attempt's first token only says the attempt did not apply.
void TkzILParser::DiscardError(int attemptStart)
{
    if (!errorText_ || unitFailed_)
        return;
    if (errorOffset_ > FirstToken(attemptStart) && (!candidateText_ || errorOffset_ > candidateOffset_)) {
        candidateText_ = errorText_;
        candidateOffset_ = errorOffset_;
    }
    errorText_ = nullptr;
}

// The character the next token starts with.
unsigned char TkzILParser::NextChar()
{
    const int saved = scanner_.Position();
    scanner_.SkipBlanks();
    unsigned char c = static_cast<unsigned char>(scanner_.Source()[static_cast<size_t>(scanner_.Position() - 1)]);
    scanner_.MoveTo(saved);
    return c;
}

bool TkzILParser::TryChild(int child, unsigned char next)
{
    if (!(*items_)[static_cast<size_t>(child)].CanStartWith(next))
        return false;
    const int start = scanner_.Position();
    if (MatchItem(child))
        return true;
    DiscardError(start);
    return false;
}

int TkzILParser::OutCount() const { return out_->Count(); }

void TkzILParser::CutBack(int count) { out_->DeleteFrom(count); }

void TkzILParser::AppendLeaf(const String* name, const String& value)
{
    String& attributes = scratch_;
    attributes.assign("text=\"");
    if (!NeedsEscape(value))
        attributes += value;
    else
        attributes += kzXMLEscape(value);
    attributes += '"';
    TkzXMLItem* leaf = out_->Add();
    leaf->SetName(name);
    std::uint32_t pos = 0;
    if (scanner_.PackPosition(scanner_.Position(), pos)) {
        leaf->SetTextWithPos(attributes, pos, false);
        return;
    }
    attributes += " pos=\"";
    scanner_.AppendPositionText(attributes, scanner_.Position());
    attributes += '"';
    leaf->SetText(attributes);
}

// "<text>" in an expression is a call of Get with the text.
void TkzILParser::AppendFormattedText(const String& text)
{
    String pos;
    AppendAttr(pos, "pos", scanner_.PositionText());
    String expr = pos;
    AppendAttr(expr, "pos1", scanner_.PositionText());
    String literal;
    AppendAttr(literal, "text", kzXMLEscape("'" + text + "'"));
    literal += ' ';
    literal += pos;
    const int start = OutCount();
    TkzXMLItem* get = out_->Add();
    get->SetName(KeptNode);
    get->SetText("text=\"Get\" " + pos);
    TkzXMLItem* value = out_->Add();
    value->SetName(KeptString);
    value->SetText(literal);
    out_->WrapFrom(start + 1, KeptExpr, expr);
    out_->WrapFrom(start, KeptDsgn, pos);
}

void TkzILParser::EmitNode(const Item& item, bool success, int start, int& startCount)
{
    if (item.node.empty())
        return;
    if (item.node == NameUses) {
        IncludeUnits(startCount);
        return;
    }
    if (!success) {
        CutBack(startCount);
        return;
    }
    // The position goes packed into the element where it fits.
    String& attributes = scratch_;
    attributes.clear();
    std::uint32_t pos = 0;
    const int first = FirstToken(start);
    if (!scanner_.PackPosition(first, pos)) {
        attributes.assign("pos=\"");
        scanner_.AppendPositionText(attributes, first);
        attributes += '"';
    }
    if (item.node == NameExpr) {
        if (!attributes.empty())
            attributes += ' ';
        attributes += "pos1=\"";
        scanner_.AppendPositionText(attributes, scanner_.Position());
        attributes += '"';
    }
    out_->WrapFrom(startCount, item.nodeName, attributes, pos);
}

bool TkzILParser::RunLoop(const Item& item, int start)
{
    const int startCount = OutCount();
    int count = 0;
    bool result = true;
    int lastStart = start;
    int lastStartCount = startCount;
    int lastEnd = start; // where the last good repetition ended
    for (;;) {
        ++count;
        const int p0 = scanner_.Position();
        lastStart = p0;
        lastStartCount = OutCount();
        // A repetition that cannot begin here ends the loop as a failed one
        // would (the first one of a loop that must match is always tried).
        if ((count > 1 || item.kind == Item::kOptLoop) && !item.CanStartWith(NextChar())) {
            result = false;
            break;
        }
        for (int child : item.children)
            if (!MatchItem(child)) {
                result = false;
                break;
            }
        if (!result)
            break;
        const int p1 = scanner_.Position();
        lastEnd = p1;
        bool stop = false;
        if (!item.text.empty()) {
            scanner_.SkipBlanks();
            if (!scanner_.ReadPunctuationIs(item.text[0]) || item.text.size() != 1) {
                scanner_.MoveTo(p1);
                stop = true;
            }
        }
        if (stop || scanner_.Position() == p0)
            break;
    }
    if (result)
        return true;
    if (count > 1) {
        // A separator that no repetition follows is not the loop's: "f(a,)"
        // must not pass for "f(a)". Only a loop marked for it (a CASE selector
        // list may end in ";" before ELSE) keeps the separator.
        DiscardError(lastStart);
        scanner_.MoveTo(item.trailingSep ? lastStart : lastEnd);
        CutBack(lastStartCount);
        return true;
    }
    if (item.kind == Item::kOptLoop) {
        DiscardError(start);
        scanner_.MoveTo(start);
        CutBack(startCount);
        return true;
    }
    return false;
}

namespace {

// About 550 nested parentheses; a frame of the walk takes some 150 bytes of
// the 2 MB stack.
constexpr int MaxWalkDepth = 4000;

struct DepthGuard {
    explicit DepthGuard(int& depth) : depth_(depth) { ++depth_; }
    ~DepthGuard() { --depth_; }
    int& depth_;
};

} // namespace

bool TkzILParser::MatchItem(int index)
{
    const Item& item = (*items_)[static_cast<size_t>(index)];
    const int start = scanner_.Position();
    if (tooDeepOffset_)
        return false;
    DepthGuard guard(depth_);
    // A unit's walk starts where its includer's stands: the room left
    // bounds it as well as the count.
    if (depth_ > MaxWalkDepth || ((depth_ & 63) == 0 && kzStackRoomLow())) {
        tooDeepOffset_ = FirstToken(start);
        return false;
    }
    int startCount = OutCount();
    bool result = true, matched = false, read = false;
    String token;
    switch (item.kind) {
    case Item::kRule:
    case Item::kSequence:
        matched = true;
        break;
    case Item::kChar:
        if (!item.noSkip)
            scanner_.SkipBlanks();
        if (!item.text.empty() && item.add.empty()) {
            // The common case needs no token string.
            matched = item.text.size() == 1 && scanner_.ReadPunctuationIs(item.text[0]);
            break;
        }
        token = scanner_.ReadPunctuation();
        read = true;
        break;
    case Item::kKeyword:
        if (!item.text.empty() && item.add.empty()) {
            matched = scanner_.ReadWordIs(item.text);
            break;
        }
        token = scanner_.ReadWord();
        read = true;
        break;
    case Item::kIdent:
        token = scanner_.ReadIdentifier();
        read = true;
        break;
    case Item::kNumber:
        token = scanner_.ReadNumber();
        read = true;
        break;
    case Item::kString:
        token = scanner_.ReadString();
        read = true;
        break;
    case Item::kFrString:
        token = scanner_.ReadBracketedText();
        read = true;
        if (!token.empty())
            AppendFormattedText(token);
        break;
    case Item::kEol:
        matched = scanner_.ReadLineEnd();
        break;
    case Item::kSwitch:
    case Item::kOptSwitch: {
        const unsigned char next = NextChar();
        for (int child : item.children)
            if (TryChild(child, next))
                return true;
        if (item.kind == Item::kOptSwitch)
            return true;
        RecordError(item, start);
        scanner_.MoveTo(start);
        return false;
    }
    case Item::kLoop:
    case Item::kOptLoop:
        return RunLoop(item, start);
    case Item::kOptional:
        if (!item.CanStartWith(NextChar()))
            return true;
        for (int child : item.children)
            if (!MatchItem(child)) {
                DiscardError(start);
                scanner_.MoveTo(start);
                CutBack(startCount);
                break;
            }
        return true;
    case Item::kRef:
        if (item.ref < 0)
            throw Exception(SInvalidLanguage);
        matched = MatchItem(item.ref);
        break;
    }
    if (read)
        matched = !token.empty() && (item.text.empty() || TokenEquals(token, item.text));
    if (!matched) {
        result = false;
        RecordError(item, start);
    } else {
        if (item.kind != Item::kRule)
            EmitNode(item, true, start, startCount);
        if (!item.add.empty())
            AppendLeaf(item.addName, item.addText.empty() ? token : item.addText);
        for (int child : item.children)
            if (!MatchItem(child)) {
                result = false;
                break;
            }
    }
    if (!result) {
        // A failed item leaves no output behind, whatever it is.
        scanner_.MoveTo(start);
        CutBack(startCount);
    }
    if (item.kind == Item::kRule)
        EmitNode(item, result, start, startCount);
    return result;
}

// --- used units --------------------------------------------------------------------

void TkzILParser::IncludeUnits(int& startCount)
{
    // The file leaves, in the order the source names them: their units'
    // declarations and start-up statements come in that order, so a unit
    // named after another may use what that one declared and set up.
    struct TFile {
        String Name;
        String Position;
    };
    std::vector<TFile> files;
    for (int i = startCount; i < OutCount(); ++i) {
        TkzXMLItem* leaf = out_->Items(i);
        String value = leaf->Prop("text");
        if (value.size() >= 2)
            files.push_back({value.substr(1, value.size() - 2), leaf->Prop("pos")});
    }
    CutBack(startCount);
    for (const TFile& file : files)
        IncludeUnit(file.Name, file.Position, startCount);
}

void TkzILParser::FailUnit(const String& text, const String& position)
{
    if (unitFailed_)
        return;
    unitErrorText_ = text;
    unitErrorPosition_ = position;
    unitFailed_ = true;
    if (script_ && !unitName_.empty() && script_->ErrorUnitName().empty())
        script_->SetErrorUnitName(unitName_);
}

TkzParser* TkzILParser::UnitScanner(const String& unitName) const
{
    const auto found = top_->unitScanners_.find(AnsiUpperCase(unitName));
    return found == top_->unitScanners_.end() ? nullptr : found->second.get();
}

void TkzILParser::ShareLanguage(const TkzILParser& other)
{
    scanner_.CopySettings(other.scanner_);
    languageName_ = other.languageName_;
    declarationsRequired_ = other.declarationsRequired_;
    items_ = other.items_;
    programRule_ = other.programRule_;
    types_ = other.types_;
}

String TkzILParser::LoadUnitText(const String& fileName)
{
    String text;
    if (script_ && script_->OnGetUnit) {
        script_->OnGetUnit(script_, fileName, text);
        return text;
    }
    String path = fileName;
    TStringList* search = script_ ? script_->UnitSearchPath() : nullptr;
    for (int i = 0; search && i < search->Count(); ++i) {
        String dir = search->Strings(i);
        if (!dir.empty() && dir.back() != '\\')
            dir += '\\';
        path = dir + fileName;
        if (FileExists(path))
            break;
    }
    TFileStream stream(path, fmOpenRead | fmShareDenyWrite);
    text.resize(static_cast<size_t>(stream.Size()));
    if (!text.empty())
        stream.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    return text;
}

void TkzILParser::IncludeUnit(const String& fileName, const String& position, int& startCount)
{
    if (unitFailed_)
        return;
    TkzILParser& top = *top_;
    const String key = AnsiUpperCase(fileName);
    if (std::find(top.open_.begin(), top.open_.end(), key) != top.open_.end()) {
        // A unit that uses itself is refused by name: passed over, it would
        // stand after the unit that needs it, whose uses of its names would
        // fail as undeclared, far from the cause.
        FailUnit(SUnitCycle + "'" + fileName + "'", position);
        return;
    }
    if (top.included_.count(key))
        return;
    // Each unit in a chain nests a parser on the stack.
    if (kzStackRoomLow()) {
        FailUnit(SNestingTooDeep, position);
        return;
    }
    top.included_.insert(key);
    top.usesList_.Add(fileName);
    String text = LoadUnitText(fileName);
    // The unit's program, or nothing when the unit is empty or failed.
    std::unique_ptr<TkzXMLItem> unitProgram;
    if (!text.empty()) {
        // On the heap: a chain of units nests one walk in another, and the
        // stack keeps only the walk's own frames.
        auto nested = std::make_unique<TkzILParser>(script_);
        nested->top_ = &top;
        nested->unitName_ = fileName;
        nested->ShareLanguage(*this);
        top.open_.push_back(key);
        TScopeExit leave([&] { top.open_.pop_back(); });
        if (nested->SourceToIntermediate(std::move(text))) {
            // Moved, not copied: a chain of units would copy each unit's
            // program once per unit that includes it.
            unitProgram = std::make_unique<TkzXMLItem>();
            unitProgram->TakeTree(nested->intermediate_->Root());
            // The second stage cuts macro arguments' texts from it.
            auto kept = std::make_unique<TkzParser>();
            const TkzParser& read = *nested->Scanner();
            kept->SetSource(String(read.Source().data(), static_cast<size_t>(read.Size())));
            top.unitScanners_[key] = std::move(kept);
        } else {
            // The unit failed inside itself: it is named, unless a unit it
            // uses failed and was named first. FailUnit would name the
            // unit holding the uses clause. The message comes from the
            // nested walk, which a parser without a script keeps too.
            if (script_ && script_->ErrorUnitName().empty())
                script_->SetErrorUnitName(fileName);
            FailUnit(nested->walkErrorText_, nested->walkErrorPosition_);
        }
    }
    String attributes;
    AppendAttr(attributes, "unit", kzXMLEscape(fileName));
    auto* uses = new TkzXMLItem;
    uses->SetName(KeptUses);
    uses->SetText(attributes);
    if (unitProgram)
        uses->AddItem(unitProgram.release());
    out_->InsertItem(startCount, uses);
    ++startCount;
}

// --- the whole text -----------------------------------------------------------------

bool TkzILParser::SourceToIntermediate(const String& source)
{
    scanner_.SetSource(source);
    return WalkSource();
}

bool TkzILParser::SourceToIntermediate(String&& source)
{
    scanner_.SetSource(std::move(source));
    return WalkSource();
}

bool TkzILParser::WalkSource()
{
    out_ = intermediate_->Root();
    out_->Clear();
    out_->SetName("program");
    out_->SetText({});
    errorText_ = nullptr;
    errorOffset_ = 0;
    candidateText_ = nullptr;
    candidateOffset_ = 0;
    unitFailed_ = false;
    depth_ = 0;
    tooDeepOffset_ = 0;
    unitErrorText_.clear();
    unitErrorPosition_.clear();
    if (unitName_.empty() && script_)
        script_->SetErrorUnitName(String());

    const std::string_view source(scanner_.Source().data(), static_cast<size_t>(scanner_.Size()));
    int start = 1;
    if (scanner_.ReadPunctuation() == "#" && AnsiSameText(scanner_.ReadIdentifier(), "language")) {
        // The language line ends at a carriage return or a line feed.
        size_t from = static_cast<size_t>(scanner_.Position() - 1);
        size_t end = source.find_first_of("\r\n", from);
        if (end == String::npos)
            end = source.size();
        LoadLanguage(Trim(String(source.substr(from, end - from))));
        start = static_cast<int>(end) + 1;
        if (end < source.size())
            start += source.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    scanner_.MoveTo(start);
    const bool matched = programRule_ < 0 || MatchItem(programRule_);
    bool ok = matched && !errorText_ && !unitFailed_;
    // Where the walk stopped: after what the program rule took, else at the
    // first token.
    if (!matched)
        scanner_.MoveTo(start);
    scanner_.SkipBlanks();
    const int stop = scanner_.Position();
    // Text the program rule did not take is an error, not a success.
    if (matched && !scanner_.AtEnd())
        ok = false;
    String errorText, errorPosition;
    if (tooDeepOffset_) {
        ok = false;
        errorText = SNestingTooDeep;
        errorPosition = scanner_.PositionTextOf(tooDeepOffset_);
    } else if (unitFailed_) {
        errorText = unitErrorText_;
        errorPosition = unitErrorPosition_;
    } else if (!ok) {
        if (candidateText_ && (!errorText_ || candidateOffset_ > errorOffset_)) {
            errorText_ = candidateText_;
            errorOffset_ = candidateOffset_;
        }
        if (!errorText_ || (matched && errorOffset_ < stop)) {
            errorText_ = &SSyntaxError;
            errorOffset_ = stop;
        }
        errorText = *errorText_;
        errorPosition = scanner_.PositionTextOf(errorOffset_);
    }
    if (ok) {
        TkzXMLItem* types = out_->Add();
        if (types_)
            types->AssignTree(types_);
        else
            types->SetName("types");
    } else {
        out_->Clear();
    }
    walkErrorText_ = errorText;
    walkErrorPosition_ = errorPosition;
    if (script_) {
        script_->SetErrorLocation(errorPosition);
        script_->SetErrorText(errorText);
    }
    return ok;
}
