#include "script/kz_iilparser.h"

#include <cstring>
#include <unordered_map>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "script/kz_iconst.h"
#include "script/kz_iinterpreter.h"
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
    String addText;
    String err; // the message itself
    bool noSkip = false;
    int ref = -1; // the rule a reference names; -1 when the grammar has none
    std::vector<int> children;
};

namespace {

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

String Attr(const char* name, const String& value) { return String(" ") + name + "=\"" + value + "\""; }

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
    items_.clear();
    programRule_ = -1;
    TkzXMLItem* root = grammar_->Root();
    int t = root->Find("types");
    types_ = t >= 0 ? root->Items(t) : nullptr;

    // Rules first, so that references can be resolved while items compile.
    std::unordered_map<String, int> rules;
    const int ruleCount = root->Count();
    items_.resize(static_cast<size_t>(ruleCount));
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
    // items_, and a reference keeps the name until all rules are known.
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
        item.addText = element->Prop("addtext");
        if (String err = AnsiLowerCase(element->Prop("err")); !err.empty())
            if (auto m = messages.find(err); m != messages.end())
                item.err = m->second;
        item.noSkip = element->Prop("skip") == "0";
        for (int i = 0; i < element->Count(); ++i) {
            int child = static_cast<int>(items_.size());
            items_.emplace_back();
            item.children.push_back(child);
            self(self, element->Items(i), child);
        }
        items_[static_cast<size_t>(index)] = std::move(item);
    };
    for (int i = 0; i < ruleCount; ++i)
        compile(compile, root->Items(i), i);
    for (const Pending& r : refs) {
        auto it = rules.find(r.name);
        if (it != rules.end())
            items_[static_cast<size_t>(r.index)].ref = it->second;
    }
    if (auto p = rules.find("program"); p != rules.end())
        programRule_ = p->second;
}

// --- the walk -------------------------------------------------------------------

bool TkzILParser::TokenEquals(const String& token, const String& text) const
{
    return scanner_.CaseSensitive() ? token == text : SameTextFast(token, text);
}

String TkzILParser::NodePosition(int start)
{
    const int saved = scanner_.Position();
    scanner_.MoveTo(start);
    scanner_.SkipBlanks();
    String pos = scanner_.PositionText();
    scanner_.MoveTo(saved);
    return pos;
}

void TkzILParser::RecordError(const Item& item, int start)
{
    if (item.err.empty() || !errorText_.empty())
        return;
    const int saved = scanner_.Position();
    scanner_.MoveTo(start);
    scanner_.SkipBlanks();
    errorText_ = item.err;
    errorOffset_ = scanner_.Position();
    errorPosition_ = scanner_.PositionText();
    scanner_.MoveTo(saved);
}

// An attempt failed but its combinator goes on without it: its error must not
// stand. The farthest such error is kept in case the text fails there after all.
void TkzILParser::DiscardError()
{
    if (errorText_.empty() || unitFailed_)
        return;
    if (candidateText_.empty() || errorOffset_ > candidateOffset_) {
        candidateText_ = errorText_;
        candidatePosition_ = errorPosition_;
        candidateOffset_ = errorOffset_;
    }
    errorText_.clear();
    errorPosition_.clear();
}

bool TkzILParser::TryChild(int child)
{
    if (Match(child))
        return true;
    DiscardError();
    return false;
}

void TkzILParser::AppendLeaf(const Item& item, const String& token)
{
    const String& value = item.addText.empty() ? token : item.addText;
    output_.push_back("<" + item.add + Attr("text", kzXMLEscape(value)) + Attr("pos", scanner_.PositionText()) + "/>");
}

// "<text>" in an expression is a call of Get with the text.
void TkzILParser::AppendFormattedText(const String& text)
{
    const String pos = Attr("pos", scanner_.PositionText());
    output_.push_back("<dsgn" + pos + ">");
    output_.push_back("<node text=\"Get\"" + pos + "/>");
    output_.push_back("<expr" + pos + Attr("pos1", scanner_.PositionText()) + ">");
    output_.push_back("<string" + Attr("text", kzXMLEscape("'" + text + "'")) + pos + "/>");
    output_.push_back("</expr>");
    output_.push_back("</dsgn>");
}

void TkzILParser::EmitNode(const Item& item, bool success, int start, size_t& startCount)
{
    if (item.node.empty())
        return;
    if (item.node == "uses") {
        IncludeUnits(startCount);
        return;
    }
    if (!success) {
        output_.resize(startCount);
        return;
    }
    String open = "<" + item.node + Attr("pos", NodePosition(start));
    if (item.node == "expr")
        open += Attr("pos1", scanner_.PositionText());
    open += ">";
    output_.insert(output_.begin() + static_cast<std::ptrdiff_t>(startCount), std::move(open));
    output_.push_back("</" + item.node + ">");
}

bool TkzILParser::RunLoop(const Item& item, int start)
{
    const size_t startCount = output_.size();
    int count = 0;
    bool result = true;
    int lastStart = start;
    size_t lastStartCount = startCount;
    for (;;) {
        ++count;
        const int p0 = scanner_.Position();
        lastStart = p0;
        lastStartCount = output_.size();
        for (int child : item.children)
            if (!Match(child)) {
                result = false;
                break;
            }
        if (!result)
            break;
        const int p1 = scanner_.Position();
        bool stop = false;
        if (!item.text.empty()) {
            scanner_.SkipBlanks();
            if (scanner_.ReadPunctuation() != item.text) {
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
        // The loop ends where the failed repetition began, after the
        // separator (a CASE selector list may end in ";" before ELSE).
        DiscardError();
        scanner_.MoveTo(lastStart);
        output_.resize(lastStartCount);
        return true;
    }
    if (item.kind == Item::kOptLoop) {
        DiscardError();
        scanner_.MoveTo(start);
        output_.resize(startCount);
        return true;
    }
    return false;
}

bool TkzILParser::Match(int index)
{
    const Item& item = items_[static_cast<size_t>(index)];
    const int start = scanner_.Position();
    size_t startCount = output_.size();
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
        token = scanner_.ReadPunctuation();
        read = true;
        break;
    case Item::kKeyword:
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
    case Item::kOptSwitch:
        for (int child : item.children)
            if (TryChild(child))
                return true;
        if (item.kind == Item::kOptSwitch)
            return true;
        RecordError(item, start);
        scanner_.MoveTo(start);
        return false;
    case Item::kLoop:
    case Item::kOptLoop:
        return RunLoop(item, start);
    case Item::kOptional:
        for (int child : item.children)
            if (!Match(child)) {
                DiscardError();
                scanner_.MoveTo(start);
                output_.resize(startCount);
                break;
            }
        return true;
    case Item::kRef:
        if (item.ref < 0)
            throw Exception(SInvalidLanguage);
        matched = Match(item.ref);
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
            AppendLeaf(item, token);
        for (int child : item.children)
            if (!Match(child)) {
                result = false;
                break;
            }
    }
    if (!result) {
        // A failed item leaves no output behind, whatever it is.
        scanner_.MoveTo(start);
        output_.resize(startCount);
    }
    if (item.kind == Item::kRule)
        EmitNode(item, result, start, startCount);
    return result;
}

// --- used units --------------------------------------------------------------------

void TkzILParser::IncludeUnits(size_t& startCount)
{
    // The file leaves, in the order the source names them.
    std::vector<String> files;
    for (size_t i = startCount; i < output_.size(); ++i) {
        const String& leaf = output_[i];
        size_t at = leaf.find("text=\"");
        if (at == String::npos)
            continue;
        at += 6;
        size_t end = leaf.find("\" ", at);
        if (end == String::npos)
            end = leaf.find('"', at);
        String value = kzXMLUnescape(leaf.substr(at, end - at));
        if (value.size() >= 2)
            files.push_back(value.substr(1, value.size() - 2));
    }
    output_.resize(startCount);
    for (const String& file : files)
        IncludeUnit(file, startCount);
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

void TkzILParser::IncludeUnit(const String& fileName, size_t& startCount)
{
    for (int i = 0; i < usesList_.Count(); ++i)
        if (AnsiSameText(usesList_.Strings(i), fileName))
            return;
    usesList_.Add(fileName);
    String text = LoadUnitText(fileName);
    String unitIL;
    if (!text.empty()) {
        TkzILParser nested(script_);
        nested.unitName_ = fileName;
        nested.LoadLanguage(languageName_);
        nested.usesList_.Assign(&usesList_);
        if (nested.SourceToIntermediate(text)) {
            usesList_.Assign(&nested.usesList_);
            unitIL = nested.intermediate_->SaveToText();
            unitIL.erase(0, unitIL.find("?>") + 2);
        } else {
            errorText_ = script_->ErrorText();
            errorPosition_ = script_->ErrorLocation();
            unitFailed_ = true;
            if (script_->ErrorUnitName().empty())
                script_->SetErrorUnitName(fileName);
        }
    }
    auto at = output_.begin() + static_cast<std::ptrdiff_t>(startCount);
    output_.insert(at, {"<uses" + Attr("unit", kzXMLEscape(fileName)) + ">", unitIL, "</uses>"});
    startCount += 3;
}

// --- the whole text -----------------------------------------------------------------

bool TkzILParser::SourceToIntermediate(const String& source)
{
    output_.clear();
    errorText_.clear();
    errorPosition_.clear();
    errorOffset_ = 0;
    candidateText_.clear();
    candidatePosition_.clear();
    candidateOffset_ = 0;
    unitFailed_ = false;
    if (unitName_.empty() && script_)
        script_->SetErrorUnitName(String());
    intermediate_->Root()->Clear();

    scanner_.SetSource(source);
    int start = 1;
    if (scanner_.ReadPunctuation() == "#" && AnsiSameText(scanner_.ReadIdentifier(), "language")) {
        // The language line ends at a carriage return or a line feed.
        size_t from = static_cast<size_t>(scanner_.Position() - 1);
        size_t end = source.find_first_of("\r\n", from);
        if (end == String::npos)
            end = source.size();
        LoadLanguage(Trim(source.substr(from, end - from)));
        start = static_cast<int>(end) + 1;
        if (end < source.size())
            start += source.compare(end, 2, "\r\n") == 0 ? 2 : 1;
    }
    scanner_.MoveTo(start);
    bool matched = programRule_ < 0 || Match(programRule_);
    int stop = start;
    bool ok = matched && errorText_.empty();
    if (matched) {
        scanner_.SkipBlanks();
        stop = scanner_.Position();
        // Text the program rule did not take is an error, not a success.
        if (!scanner_.AtEnd())
            ok = false;
    }
    if (!ok && !unitFailed_) {
        if (!candidateText_.empty() && (errorText_.empty() || candidateOffset_ > errorOffset_)) {
            errorText_ = candidateText_;
            errorPosition_ = candidatePosition_;
            errorOffset_ = candidateOffset_;
        }
        if (errorText_.empty() || (matched && errorOffset_ < stop)) {
            errorText_ = SSyntaxError;
            errorPosition_ = scanner_.PositionTextOf(stop);
        }
    }
    if (ok) {
        errorText_.clear();
        errorPosition_.clear();
        BuildIntermediate();
    }
    output_.clear();
    if (script_) {
        script_->SetErrorLocation(errorPosition_);
        script_->SetErrorText(errorText_);
    }
    return ok;
}

// Builds the document from the output strings directly: each string holds
// whole tags only (attribute values never hold a raw "<" or ">").
void TkzILParser::BuildIntermediate()
{
    TkzXMLItem* root = intermediate_->Root();
    root->Clear();
    root->SetName("program");
    root->SetText(String());
    std::vector<TkzXMLItem*> stack{root};
    for (const String& s : output_) {
        size_t i = 0;
        for (;;) {
            size_t lt = s.find('<', i);
            if (lt == String::npos)
                break;
            size_t gt = s.find('>', lt);
            if (gt == String::npos)
                break;
            i = gt + 1;
            const char* tag = s.data() + lt + 1;
            size_t len = gt - lt - 1;
            if (len == 0 || tag[0] == '?')
                continue;
            if (tag[0] == '/') {
                if (stack.size() > 1)
                    stack.pop_back();
                continue;
            }
            bool empty = tag[len - 1] == '/';
            if (empty)
                --len;
            while (len > 0 && tag[len - 1] == ' ')
                --len;
            const char* blank = static_cast<const char*>(std::memchr(tag, ' ', len));
            TkzXMLItem* item = stack.back()->Add();
            if (blank) {
                item->SetName(String(tag, static_cast<size_t>(blank - tag)));
                item->SetText(String(blank + 1, static_cast<size_t>(tag + len - blank - 1)));
            } else {
                item->SetName(String(tag, len));
            }
            if (!empty)
                stack.push_back(item);
        }
    }
    TkzXMLItem* types = root->Add();
    if (types_)
        types->AssignTree(types_);
    else
        types->SetName("types");
}
