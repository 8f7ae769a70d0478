/*
 * Parses expression texts made of field names, function calls, literals and operators, and
 * computes their values. SetExpression runs the text through Tokenize, which writes a flat string
 * of marked tokens, and BuildTree turns that string into a tree of nodes; a group or a function
 * call is handed over as raw text, and its node calls Tokenize and BuildTree again for what it
 * holds. Evaluate then walks the tree, passing a value together with its type code upwards, and
 * EvaluateKey stores the result in a key. Names are resolved through the global registries first
 * and the handler's Link second, while the tree is being built. The handler carries the nesting
 * count, the width and decimal maxima and the text limits shared by this recursion, so it has to
 * outlive the nodes that point back to it.
 */
#include "dbase/jq6_sql.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "classlib/core/Rounding.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Strings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_tool.h"

namespace {

// Ends a token in the token string. BuildTree searches for this byte, so it must differ from every
// byte stored as operator content; the priorities stored there run from 2 to 8.
constexpr char TokenEnd = 0x01;
// The markers 0x98 to 0x9E share one byte with the operator codes, which are written as markers
// too. BuildTree takes 0x81 to 0x93 and 0x9F as operators, so a new marker has to stay out of
// those values.
constexpr Byte MarkFunction = 0x98;
constexpr Byte MarkFieldVar = 0x99;
constexpr Byte MarkGroup = 0x9A;
constexpr Byte MarkText = 0x9B;
constexpr Byte MarkDate = 0x9C;
constexpr Byte MarkNumber = 0x9D;
constexpr Byte MarkLogical = 0x9E;

// Words (0..7) then symbols (8..25), with the operator each one stands for.
constexpr int OperatorFormCount = 26;
// ReadWord searches the forms below this index and ReadSymbol those from it on, so a new word or
// symbol must go into its own part of the table and this limit must move with it.
constexpr int FirstSymbolForm = 8;
const char* const OperatorForms[OperatorFormCount] = {
    "AND", "OR", "EQ", "NE", "GE", "LE", "LT", "GT", "=", "+", "-", "*", "/", "**", "^",
    "<>", "!=", "#", ">", "<", ">=", "=>", "<=", "=<", "$", "=="};
// Runs parallel to OperatorForms: the index of a spelling found there picks the code here. Several
// spellings share a code, so "<>", "!=" and "#" cannot be told apart once tokenized.
const Byte OperatorFormCodes[OperatorFormCount] = {
    jqoAnd, jqoOr, jqoEqual, jqoNotEqual, jqoGreaterEqual, jqoLessEqual, jqoLess, jqoGreater,
    jqoEqual, jqoPlus, jqoMinus, jqoTimes, jqoDivide, jqoPower, jqoPower,
    jqoNotEqual, jqoNotEqual, jqoNotEqual, jqoGreater, jqoLess, jqoGreaterEqual, jqoGreaterEqual,
    jqoLessEqual, jqoLessEqual, jqoContained, jqoEqual};

// A lower number binds tighter. NOT at 6 lies between the comparisons at 5 and AND at 7, so NOT A
// = B .AND. C reads as (NOT (A = B)) AND C. BuildTree runs its passes from 2 to 8, so an operator
// given a priority outside that range would not be combined.
Byte PriorityOf(Byte op)
{
    if (op >= jqoEqual && op <= jqoExactlyEqual)
        return 5;
    switch (op) {
    case jqoPlus:
    case jqoMinus: return 4;
    case jqoTimes:
    case jqoDivide: return 3;
    case jqoPower: return 2;
    case jqoNot: return 6;
    case jqoAnd: return 7;
    case jqoOr: return 8;
    default: return 0;
    }
}

// Control characters count as blanks as well. The cast keeps characters above 0x7F from turning
// negative, and so into blanks, where char is signed.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameChar(char c) { return IsLetter(c) || IsDigit(c) || c == '_'; }

[[noreturn]] void Raise(const String& message) { throw EPelmiraExpression(message); }

// Writes marker, content and end byte. For A+1 the string becomes 0x99 "A" 0x01, then the plus
// code with its priority byte 4 and 0x01, then 0x9D "1" 0x01.
void AppendToken(String& tokens, Byte marker, const String& content)
{
    tokens += static_cast<char>(marker);
    tokens += content;
    tokens += TokenEnd;
}

std::size_t NameEnd(const String& s, std::size_t from)
{
    while (from < s.size() && IsNameChar(s[from]))
        ++from;
    return from;
}

// Walks from just after an opening "(" to the ")" that closes it (or to a
// comma at the same level), skipping quoted and bracketed literals. Answers
// s.size() when the text ends first.
std::size_t ScanArguments(const String& s, std::size_t pos, bool stopAtComma)
{
    // With stopAtComma the text LEFT(A,2),B gives 9: the comma at 6 lies at depth 1 and is passed
    // over, the one at 9 lies at depth 0. A last argument ends at s.size(), which the caller reads
    // as the end of the list.
    char closer = 0;
    int depth = 0;
    for (; pos < s.size(); ++pos) {
        char c = s[pos];
        // Inside a literal nothing but its own closing character matters, so commas, parentheses
        // and other quotes in it do not count.
        if (closer) {
            if (c == closer) {
                closer = 0;
                --depth;
            }
            continue;
        }
        switch (c) {
        case '"':
        case '\'': closer = c; ++depth; break;
        case '[': closer = ']'; ++depth; break;
        case '{': closer = '}'; ++depth; break;
        case '(': ++depth; break;
        case ')':
            if (depth == 0)
                return pos;
            --depth;
            break;
        case ',':
            if (stopAtComma && depth == 0)
                return pos;
            break;
        default: break;
        }
    }
    return pos;
}

bool IsEmptyValue(const Variant& v) { return v.IsNull() || v.IsEmpty(); }

// An empty or null operand takes part as 0 here and as False below, so comparing an empty field
// with 0 finds them equal.
double NumberOf(const Variant& v) { return IsEmptyValue(v) ? 0.0 : v.AsDouble(); }
bool BooleanOf(const Variant& v) { return IsEmptyValue(v) ? false : v.AsBoolean(); }

} // namespace

String ExpTypeName(Byte type)
{
    // Indexed by the type code itself, so the order must follow the numbering of the jqt
    // constants, with jqtPointer last.
    static const char* const Names[] = {"Unknown", "Empty", "Any", "Text", "Number", "Integer",
                                        "Date", "DateTime", "Boolean", "Memo", "Pointer"};
    return type <= jqtPointer ? Names[type] : "Invalid Value";
}

// The most decimals the class library lays out; further places are zeros.
constexpr int kMaxShownDecimals = 18;

namespace {

// A value that is exactly a decimal of at most `decimals` places (as the
// amounts of tables are) into digits from its integer: the text the general
// layout writes for it, as its shortest form needs no rounding. Below 2^53
// tenths of the last place no other such decimal gives the same double.
bool FormatExactFixed(double value, int decimals, String& text)
{
    static const double kScale[] = {1, 10, 100, 1000, 10000};
    // The comparison is negated so that NaN, for which it is false, is turned away along with
    // infinities and large values. The limit shrinks with the decimals: with 2 places it is
    // 9.0e12, which keeps the scaled integer below 9.0e14.
    if (decimals < 0 || decimals > 4 || !(std::fabs(value) < 9.0e14 / kScale[decimals]))
        return false;
    // Multiplying may miss the integer by a hair; rounding repairs that, and dividing back proves
    // it. 19.99 with 2 places gives 1999, and 1999 / 100 is 19.99 again. 2.675 gives 268 at the
    // most, which divides back to 2.68, so the value is left to the general layout.
    const double scaled = RoundHalfEven(value * kScale[decimals]);
    if (scaled / kScale[decimals] != value)
        return false;
    std::uint64_t digits = static_cast<std::uint64_t>(std::fabs(scaled));
    char buffer[32];
    char* p = std::end(buffer);
    // The digits are written from the right end of the buffer towards the front, the decimals
    // first. 0.05 with 2 places has the digits 5: this loop writes 5 and then 0.
    for (int i = 0; i < decimals; ++i, digits /= 10)
        *--p = static_cast<char>('0' + digits % 10);
    if (decimals > 0)
        *--p = '.';
    // The loop body runs at least once, so a value below 1 still gets its zero before the period:
    // 0.05 and not .05.
    do {
        *--p = static_cast<char>('0' + digits % 10);
        digits /= 10;
    } while (digits > 0);
    if (scaled < 0) // never for a negative zero, which is written as zero
        *--p = '-';
    text.assign(p, std::end(buffer));
    return true;
}

} // namespace

// Writes value with a fixed number of decimals, padded on the left to width; negative decimals
// count as 0. The exact path is tried first, and values it declines go to one of the two layouts
// after it. FormatFixedText(2.5, 6, 2) gives two blanks and 2.50.
String FormatFixedText(double value, int width, int decimals)
{
    // The class library's layout, so that the engine rounds every number it
    // writes as text as the rest of the program does: half away from zero on
    // the shortest decimal form of the double (2.675 -> 2.68, 0.125 -> 0.13).
    static const TFormatSettings dot; // "." and no grouping in fixed notation
    if (decimals < 0)
        decimals = 0;
    String text;
    if (FormatExactFixed(value, decimals, text)) {
    } else if (std::isfinite(value) && std::fabs(value) >= 1e18) {
        // Beyond the library's digit count; doubles this large have no
        // fraction, so there is nothing to round.
        char buffer[400];
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                     std::min(decimals, 300));
        text.assign(buffer, r.ptr);
    } else {
        // The library lays out at most kMaxShownDecimals places and the rest is filled up with
        // zeros, so 20 decimals end in two added zeros. Text for a value that is not finite gets
        // none.
        const int shown = std::min(decimals, kMaxShownDecimals);
        text = FloatToStrF(value, ffFixed, 19, shown, dot);
        if (decimals > shown && std::isfinite(value))
            text.append(static_cast<std::size_t>(decimals - shown), '0');
    }
    // The width is a minimum: longer text is returned whole, so callers with a fixed column must
    // check the length themselves.
    if (static_cast<int>(text.size()) < width)
        text.insert(0, static_cast<std::size_t>(width) - text.size(), ' ');
    return text;
}

// Functions and variables --------------------------------------------------------

void TjqUserDefFunction::Evaluate(TjqExpFunction*, Variant& value, Byte& type)
{
    value = Variant::Null();
    type = jqtEmpty;
}

String TjqUserDefFieldVar::Name() const
{
    // Names() may hold several names separated by semicolons, and the first one stands for the
    // variable in the text of expressions: "NAME;ALIAS" gives NAME.
    String all = Names();
    std::size_t p = all.find(';');
    return p == String::npos ? all : all.substr(0, p);
}

void TjqUserDefFieldVar::Evaluate(Variant& value, Byte& type)
{
    value = Variant::Null();
    type = jqtEmpty;
}

// Registries -------------------------------------------------------------------

TjqFunctionReg::TjqFunctionReg() { SetSorted(true); }

TjqFunctionReg::~TjqFunctionReg()
{
    // The registry owns the functions filed in it. One that Add refused is not in the list and
    // stays with its caller.
    for (int i = 0; i < Count(); ++i)
        delete Objects(i);
}

int TjqFunctionReg::CompareStrings(const String& s1, const String& s2) const { return CompareStr(s1, s2); }

// Files the function under its upper-case name. The answer is false when the name is taken, and
// the function filed earlier stays; a null pointer is ignored and counts as success.
bool TjqFunctionReg::Add(TjqUserDefFunction* function)
{
    if (!function)
        return true;
    String name = UpperCase(function->Name());
    int index;
    if (Find(name, index))
        return false;
    AddObject(name, function);
    return true;
}

// The name must come in upper case, as Add files it; TjqExpHandler::FindFunction converts it
// before asking.
TjqUserDefFunction* TjqFunctionReg::Find(const String& name) const
{
    int index;
    return Find(name, index) ? static_cast<TjqUserDefFunction*>(Objects(index)) : nullptr;
}

String TjqFunctionReg::NameAt(int index) const
{
    // An index outside the list gives an empty name. The list is sorted, so adding a function can
    // shift the indexes of others.
    return index >= 0 && index < Count() ? Strings(index) : String();
}

TjqUserDefFunction* TjqFunctionReg::FunctionAt(int index) const
{
    return index >= 0 && index < Count() ? static_cast<TjqUserDefFunction*>(Objects(index)) : nullptr;
}

TjqFieldVarReg::TjqFieldVarReg() { SetSorted(true); }

TjqFieldVarReg::~TjqFieldVarReg()
{
    // A variable filed under several names goes with its last entry.
    for (int i = 0; i < Count(); ++i) {
        // RefCount holds one count for each name filed by Add. A variable with two names is met
        // twice here: the first time its count drops to 1, the second time to 0, and then it is
        // deleted.
        auto* variable = static_cast<TjqUserDefFieldVar*>(Objects(i));
        if (variable && --variable->RefCount < 1)
            delete variable;
    }
}

int TjqFieldVarReg::CompareStrings(const String& s1, const String& s2) const { return CompareStr(s1, s2); }

// Files the variable under each of its names, and sets its name list to upper case on the way. A
// name already taken is skipped and makes the answer false, but the other names are still filed.
// The registry therefore owns the variable as soon as one name went in, even when the answer is
// false.
bool TjqFieldVarReg::Add(TjqUserDefFieldVar* variable)
{
    if (!variable)
        return true;
    String all = UpperCase(variable->Names());
    variable->SetNames(all);
    bool result = true;
    std::size_t start = 0;
    // The position may equal the size: for "A;" the last round starts at 2 and finds an empty
    // piece, which is dropped. The step past the end then stops the loop.
    while (start <= all.size()) {
        std::size_t end = all.find(';', start);
        if (end == String::npos)
            end = all.size();
        String name = Trim(all.substr(start, end - start));
        if (!name.empty()) {
            int index;
            // A name given twice in the same list also ends here, as the first one is filed by
            // then.
            if (Find(name, index)) {
                result = false;
            } else {
                AddObject(name, variable);
                ++variable->RefCount;
            }
        }
        start = end + 1;
    }
    return result;
}

TjqUserDefFieldVar* TjqFieldVarReg::Find(const String& name) const
{
    int index;
    return Find(name, index) ? static_cast<TjqUserDefFieldVar*>(Objects(index)) : nullptr;
}

TjqUserDefFieldVar* TjqFieldVarReg::VariableAt(int index) const
{
    return index >= 0 && index < Count() ? static_cast<TjqUserDefFieldVar*>(Objects(index)) : nullptr;
}

TjqExpUserLink::TjqExpUserLink() : Functions(new TjqFunctionReg), Variables(new TjqFieldVarReg) {}

TjqExpUserLink::~TjqExpUserLink() = default;

TjqUserDefFunction* TjqExpUserLink::FindFunction(const String& name) { return Functions->Find(name); }

// Just the first ten characters of a name are looked up here, so CUSTOMERNAME finds the variable
// filed as CUSTOMERNA. The global registry, which the handler asks first, gets the full name.
TjqUserDefFieldVar* TjqExpUserLink::FindVariable(const String& name) { return Variables->Find(name.substr(0, 10)); }

// The handler calls this when neither registry nor link knows the function.
void TjqExpUserLink::MissingFunction(const String& name) { Raise(Format(jq6_cnst::SNoFunction, name)); }

// Nodes --------------------------------------------------------------------------

String TjqExpBaseObject::GetText() const
{
    // Rebuilds the text from the tree, left side first, so it shows what was understood and not
    // what was typed: blanks are gone and spellings are unified, as "A GT B" comes back as A>B.
    // Parentheses come from the container nodes alone.
    String s;
    if (Left)
        s += Left->GetText();
    s += OwnText();
    if (Right)
        s += Right->GetText();
    return s;
}

// Collects the names of the variables of one kind in the order of the text, with a semicolon after
// each. A variable used twice is listed twice.
String TjqExpBaseObject::ListNames(int kind) const
{
    String s;
    if (Left)
        s += Left->ListNames(kind);
    if (VariableKind() == kind)
        s += OwnText() + ";";
    if (Right)
        s += Right->ListNames(kind);
    return s;
}

// What a node answers that has no evaluation of its own; the value is left as the caller passed
// it.
void TjqExpBaseObject::Evaluate(Variant&, Byte& type) { type = jqtUnknown; }

// A group in parentheses, built from the text between them. The nesting count is held until the
// constructor ends, so it covers both Tokenize and BuildTree with the groups inside. An empty
// group leaves Right null, as BuildTree would refuse an empty token string.
TjqExpContainer::TjqExpContainer(TjqExpHandler* handler, const String& text) : TjqExpBaseObject(jqnBase)
{
    const TjqExpHandler::TNesting nested(*handler);
    String tokens = handler->Tokenize(text);
    if (!tokens.empty())
        Right = handler->BuildTree(tokens);
    Depth = 1 + (Right ? Right->Depth : 0);
    handler->CheckDepth(*this);
}

String TjqExpContainer::GetText() const
{
    String s(1, '(');
    if (Right)
        s += Right->GetText();
    return s + ")";
}

String TjqExpContainer::ListNames(int kind) const { return Right ? Right->ListNames(kind) : String(); }

void TjqExpContainer::Evaluate(Variant& value, Byte& type)
{
    // An empty group yields the type jqtEmpty and does not touch value.
    if (!Right) {
        type = jqtEmpty;
        return;
    }
    Right->Evaluate(value, type);
    ValueType = type;
}

TjqExpFunction::TjqExpFunction(TjqExpHandler* handler, const String& text)
    : TjqExpBaseObject(jqnFunction), Handler(handler)
{
    std::size_t open = text.find('(');
    // Looked up before the arguments are read, so an unknown function is reported ahead of errors
    // inside its parentheses. Without a parenthesis the whole text is the name.
    Function = handler->FindFunction(text.substr(0, open));
    if (open == String::npos)
        return;
    std::size_t close = ScanArguments(text, open + 1, false);
    // The text between the outer parentheses, cut at its own level into pieces: for
    // IIF(A,LEFT(B,2),C) the pieces are A, LEFT(B,2) and C, and the inner call is taken apart when
    // its own node is built.
    String arguments = text.substr(open + 1, close - open - 1);
    const TjqExpHandler::TNesting nested(*handler);
    // Empty pieces (and pieces of blanks) are dropped, so later arguments move up.
    std::size_t pos = 0;
    for (;;) {
        std::size_t stop = ScanArguments(arguments, pos, true);
        String piece = Trim(arguments.substr(pos, stop - pos));
        if (!piece.empty()) {
            // Building an argument runs the whole path again and may create further functions and
            // groups. It also adds to the handler's operand count and maxima.
            Arguments.push_back(handler->BuildTree(handler->Tokenize(piece)));
            Depth = std::max(Depth, 1 + Arguments.back()->Depth);
            handler->CheckDepth(*this);
        }
        if (stop >= arguments.size())
            break;
        pos = stop + 1;
    }
}

String TjqExpFunction::OwnText() const { return Function ? Function->Name() : String(); }

String TjqExpFunction::GetText() const
{
    String s = OwnText() + "(";
    for (std::size_t i = 0; i < Arguments.size(); ++i) {
        if (i > 0)
            s += ",";
        s += Arguments[i]->GetText();
    }
    return s + ")";
}

String TjqExpFunction::ListNames(int kind) const
{
    String s;
    for (const auto& argument : Arguments)
        s += argument->ListNames(kind);
    return s;
}

void TjqExpFunction::Evaluate(Variant& value, Byte& type)
{
    // The type is preset so that a function that sets none does not leave the caller's old type
    // standing. Arguments are not evaluated here: the function gets this node and fetches those it
    // needs through ArgumentValue.
    type = jqtUnknown;
    Function->Evaluate(this, value, type);
    ValueType = type;
}

// Evaluates one argument, counted from 0, and checks its type. An index without an argument
// answers jqtEmpty and leaves value alone, which is how a function can detect an optional
// argument. The error message counts from 1, so index 0 is reported as argument 1.
Byte TjqExpFunction::ArgumentValue(int index, Variant& value, Byte required)
{
    if (index < 0 || index >= ArgumentCount())
        return jqtEmpty;
    Byte actual = jqtUnknown;
    Arguments[static_cast<std::size_t>(index)]->Evaluate(value, actual);
    // An argument whose type follows its consumer takes the required type before the check.
    if (actual == jqtFollow)
        actual = required;
    if (required != jqtAny && !ExpTypesMatch(actual, required))
        Raise(Format(jq6_cnst::SArgumentNeeded, ExpTypeName(required), index + 1, Function->Name()));
    return actual;
}

int TjqExpFunction::ArgumentWidth(int index) const
{
    // An argument that was not given counts as 10 wide.
    if (index < 0 || index >= ArgumentCount())
        return 10;
    return Arguments[static_cast<std::size_t>(index)]->Width;
}

TjqExpFieldvar::TjqExpFieldvar(TjqExpHandler* handler, const String& name)
    : TjqExpBaseObject(jqnFieldVar), Handler(handler)
{
    if (handler->Link)
        Variable = handler->FindVariable(UpperCase(name));
    if (!Variable)
        Raise(Format(jq6_cnst::SUnknownIdentifier, name));
    // Copied while the tree is built, since BuildTree reads it right afterwards for MaxWidth. A
    // later change of the variable's width is not seen until the expression is set again.
    Width = Variable->Width;
}

String TjqExpFieldvar::OwnText() const { return Variable->Name(); }

int TjqExpFieldvar::VariableKind() const { return Variable->VariableKind(); }

void TjqExpFieldvar::Evaluate(Variant& value, Byte& type)
{
    type = jqtUnknown;
    Variable->Evaluate(value, type);
    ValueType = type;
}

// Copies the comparison settings of the handler, so changing them later affects expressions built
// from then on and not this node. The handler itself is kept as a pointer for the length check of
// texts.
TjqExpOperator::TjqExpOperator(Byte op, Byte priority, const TjqExpHandler& handler)
    : TjqExpBaseObject(jqnOperator), Operator(op), Priority(priority), CaseInsensitive(handler.CaseInsensitive),
      PartialMatch(handler.PartialMatch), WildcardAny(handler.WildcardAny), WildcardOne(handler.WildcardOne),
      Link(handler.Link), Handler(&handler)
{
}

String TjqExpOperator::OwnText() const
{
    switch (Operator) {
    case jqoEqual: return "=";
    case jqoNotEqual: return "#";
    case jqoGreater: return ">";
    case jqoLess: return "<";
    case jqoGreaterEqual: return ">=";
    case jqoLessEqual: return "<=";
    case jqoContained: return "in string";
    case jqoExactlyEqual: return "exactly equal";
    case jqoPlus: return "+";
    case jqoMinus: return "-";
    case jqoTimes: return "*";
    case jqoDivide: return "/";
    case jqoPower: return "^";
    case jqoAnd: return ".AND.";
    case jqoOr: return ".OR.";
    case jqoNot: return ".NOT.";
    default: return String();
    }
}

// Answers a negative number, 0 or a positive number like a comparison function. Two empty sides
// are equal, and an empty side sorts before one with content. Trailing blanks do not count, so a
// padded "AB  " equals "AB".
int TjqExpOperator::CompareText(const Variant& left, const Variant& right) const
{
    bool leftEmpty = IsEmptyValue(left) || VarToStr(left).empty();
    bool rightEmpty = IsEmptyValue(right) || VarToStr(right).empty();
    if (leftEmpty || rightEmpty)
        return leftEmpty == rightEmpty ? 0 : (leftEmpty ? -1 : 1);
    String a = TrimRight(VarToStr(left));
    String b = TrimRight(VarToStr(right));
    if (CaseInsensitive) {
        // Read now, not at compile time: the table's setting may change later.
        const bool oem = Link && Link->Translate;
        a = UpperCaseText(a, oem);
        b = UpperCaseText(b, oem);
    }
    // The right side is the pattern, and it counts as one when it begins or ends with WildcardAny;
    // a wildcard in the middle alone gives a plain comparison. A mismatch answers -1, so with a
    // pattern "less" means no more than "does not match".
    if (PartialMatch && !b.empty() && (b.front() == WildcardAny || b.back() == WildcardAny))
        return WildcardMatch(b, a) > 0 ? 0 : -1;
    return CompareCollated(a, b);
}

namespace {

bool IsLogicalOperator(Byte op) { return (op >= jqoEqual && op <= jqoExactlyEqual) || op == jqoAnd || op == jqoOr || op == jqoNot; }

bool IsArithmetic(Byte op) { return op >= jqoPlus && op <= jqoPower; }

// The six comparisons decided by the sign of a difference or text comparison.
bool Decide(Byte op, double c)
{
    switch (op) {
    case jqoEqual: return c == 0;
    case jqoNotEqual: return c != 0;
    case jqoGreater: return c > 0;
    case jqoLess: return c < 0;
    case jqoGreaterEqual: return c >= 0;
    // Serves jqoLessEqual, the one code left, because Evaluate asks IsComparison before it calls
    // this.
    default: return c <= 0; // jqoLessEqual
    }
}

bool IsComparison(Byte op) { return op >= jqoEqual && op <= jqoLessEqual; }

[[noreturn]] void RaiseValueRequired(const char* what) { Raise(Format(jq6_cnst::SValueRequiredInvalid, what)); }

} // namespace

// Evaluates both sides, brings their types together and then computes by the type of the right
// side. Both sides are evaluated for AND and OR too, so the left result does not spare the right
// side its work or its errors.
void TjqExpOperator::Evaluate(Variant& value, Byte& type)
{
    // The parser lets an operator without a right side through: "A +" builds a node with Left
    // alone, and the missing side is reported here. NOT is the operator that needs no Left.
    if (!Right || (!Left && Operator != jqoNot))
        Raise(Format(jq6_cnst::STargetMissing, OwnText()));
    Variant rightValue;
    Byte rightType = jqtUnknown;
    Right->Evaluate(rightValue, rightType);
    Variant leftValue;
    // NOT has no left side, so the right type stands in for it and the type check below passes.
    Byte leftType = rightType;
    if (Operator != jqoNot)
        Left->Evaluate(leftValue, leftType);
    // A side that follows its consumer takes the other side's type.
    if (rightType == jqtFollow)
        rightType = leftType;
    if (leftType == jqtFollow)
        leftType = rightType;
    // ValueType keeps the type of the operands, while type reports that of the result: for A > 5
    // they are a number type and jqtBoolean.
    ValueType = rightType;
    if (!ExpTypesMatch(leftType, rightType))
        Raise(jq6_cnst::SSidesDoNotMatch);
    type = IsLogicalOperator(Operator) ? jqtBoolean : rightType;

    if (Operator == jqoExactlyEqual) {
        value = Variant::Null();
        return;
    }
    if (rightType == jqtBoolean) {
        bool l = BooleanOf(leftValue), r = BooleanOf(rightValue);
        // Booleans know equality, AND, OR and NOT; ordering and arithmetic raise.
        switch (Operator) {
        case jqoEqual: value = l == r; return;
        case jqoNotEqual: value = l != r; return;
        case jqoAnd: value = l && r; return;
        case jqoOr: value = l || r; return;
        case jqoNot: value = !r; return;
        default: RaiseValueRequired(IsArithmetic(Operator) ? "number" : "assigned");
        }
    }
    if (IsNumericType(rightType)) {
        if (IsComparison(Operator)) {
            value = Decide(Operator, NumberOf(leftValue) - NumberOf(rightValue));
            return;
        }
        switch (Operator) {
        // Arithmetic is done on the variants, not through NumberOf as in comparisons, so the
        // variant operators decide on empty operands and on the kind of the result.
        case jqoPlus: value = leftValue + rightValue; return;
        case jqoMinus: value = leftValue - rightValue; return;
        case jqoTimes: value = leftValue * rightValue; return;
        case jqoDivide: value = leftValue / rightValue; return;
        case jqoPower: {
            // Left multiplied by itself n-1 times: n of 1 or less leaves Left as it is.
            double n = std::trunc(NumberOf(rightValue));
            if (n > 64) { // the same product, without a loop as long as the exponent
                value = std::pow(NumberOf(leftValue), n);
                return;
            }
            Variant result = leftValue;
            for (double i = 2; i <= n; ++i)
                result = result * leftValue;
            value = result;
            return;
        }
        default: RaiseValueRequired("assigned");
        }
    }
    if (rightType == jqtText) {
        if (IsComparison(Operator)) {
            value = Decide(Operator, CompareText(leftValue, rightValue));
            return;
        }
        String l = IsEmptyValue(leftValue) ? String() : VarToStr(leftValue);
        String r = IsEmptyValue(rightValue) ? String() : VarToStr(rightValue);
        switch (Operator) {
        // The left side is searched for in the right one, with case counting. An empty left side
        // is not contained in anything, although find would report it at position 0.
        case jqoContained: value = !l.empty() && r.find(l) != String::npos; return;
        case jqoPlus:
            // The lengths are added as 64-bit numbers and checked before the joined text is built.
            Handler->CheckTextLength(static_cast<Int64>(l.size()) + static_cast<Int64>(r.size()));
            value = l + r;
            return;
        case jqoMinus: {
            // The blanks trailing Left move behind Right: the length stays the sum.
            std::size_t total = l.size() + r.size();
            Handler->CheckTextLength(static_cast<Int64>(total));
            std::size_t end = l.size();
            while (end > 0 && l[end - 1] == ' ')
                --end;
            // "AB  " - "C" first gives "ABC"; the resize then adds two blanks, so the length is 5,
            // the sum of both sides.
            String joined = l.substr(0, end) + r;
            joined.resize(total, ' ');
            value = joined;
            return;
        }
        default: RaiseValueRequired("assigned");
        }
    }
    // Empty, memo and pointer operands compute nothing.
    value = Variant::Null();
}

TjqExpTextLit::TjqExpTextLit(const String& text) : TjqExpBaseObject(jqnTextLit), Text(text)
{
    ValueType = jqtText;
    Width = static_cast<int>(text.size());
}

// Any literal comes back in double quotes, whether it was written with quotes or brackets.
String TjqExpTextLit::OwnText() const { return "\"" + Text + "\""; }

void TjqExpTextLit::Evaluate(Variant& value, Byte& type)
{
    value = Text;
    type = jqtText;
}

// Width and Decimals describe the literal as typed: "-12.50" is 6 wide, sign and period included,
// with 2 decimals, and its value is -12.5.
TjqExpNumLit::TjqExpNumLit(const String& text) : TjqExpBaseObject(jqnNumLit)
{
    ValueType = jqtNumber;
    Width = static_cast<int>(text.size());
    std::size_t dot = text.find('.');
    if (dot != String::npos)
        Decimals = static_cast<int>(text.size() - dot - 1);
    // Only sign, digits and one period make a number; anything else ("1.2.3", "-") is 0.
    const char* begin = text.data();
    const char* end = begin + text.size();
    bool negative = false;
    // The sign is taken off by hand because from_chars does not accept a plus.
    if (begin != end && (*begin == '+' || *begin == '-')) {
        negative = *begin == '-';
        ++begin;
    }
    double v = 0;
    auto r = std::from_chars(begin, end, v, std::chars_format::fixed);
    // Behind a sign the number may begin with its period ("-.5"); a bare
    // ".5" never gets here, the scanner refuses it.
    const bool startsWell = begin != end && (IsDigit(*begin) || (*begin == '.' && end - begin > 1 && IsDigit(begin[1])));
    // Requires that from_chars used up the whole text: for "1.2.3" it stops at the second period,
    // so Value is not assigned. The check of the start keeps out a second minus and words such as
    // inf, which from_chars itself would read.
    if (startsWell && r.ec == std::errc() && r.ptr == end)
        Value = negative ? -v : v;
}

// Writes the value with the decimals it was typed with, so 12.50 keeps its last zero.
String TjqExpNumLit::OwnText() const { return Trim(FormatFixedText(Value, 20, Decimals)); }

void TjqExpNumLit::Evaluate(Variant& value, Byte& type)
{
    value = Value;
    type = jqtNumber;
}

TjqExpDateLit::TjqExpDateLit(const String& text) : TjqExpBaseObject(jqnDateLit)
{
    ValueType = jqtDate;
    Value = DBFDate().DBFTextToJulian(text);
}

String TjqExpDateLit::OwnText() const
{
    String s(1, '{');
    s += DBFDate().JulianToDisplayText(static_cast<Integer>(Value));
    return s + "}";
}

void TjqExpDateLit::Evaluate(Variant& value, Byte& type)
{
    value = Value;
    type = jqtDate;
}

// Any text but .T. is False; the tokenizer passes on nothing except .T. and .F.
TjqExpBlnLit::TjqExpBlnLit(const String& text) : TjqExpBaseObject(jqnBlnLit), Value(UpperCase(text) == ".T.")
{
    ValueType = jqtBoolean;
}

String TjqExpBlnLit::OwnText() const { return Value ? ".T." : ".F."; }

void TjqExpBlnLit::Evaluate(Variant& value, Byte& type)
{
    value = Value;
    type = jqtBoolean;
}

// The handler --------------------------------------------------------------------

TjqExpHandler::TjqExpHandler(TjqExpUserLink* link, bool sqlWildcards, const String& expression)
    : Link(link), WildcardAny(sqlWildcards ? '%' : '*'), WildcardOne(sqlWildcards ? '_' : '?')
{
    if (!expression.empty())
        SetExpression(expression);
}

TjqExpHandler::~TjqExpHandler() = default;

// Replaces the expression. The old tree and the figures gathered from it are dropped first, so
// when parsing raises, the handler is left without a tree and not with the old one.
void TjqExpHandler::SetExpression(const String& text)
{
    Root.reset();
    MaxWidth = 0;
    MaxDecimals = 0;
    OperandCount = 0;
    ResultType = jqtUnknown;
    // Stored before parsing because the depth errors quote it through ShownText.
    text_ = text;
    if (text.empty())
        return;
    String tokens = Tokenize(text);
    if (!tokens.empty())
        Root = BuildTree(tokens);
}

String TjqExpHandler::GetText() const { return Root ? Root->GetText() : String(); }

void TjqExpHandler::Evaluate(Variant& value)
{
    // Without a tree value keeps what the caller had in it, so ResultType has to be checked before
    // value is used.
    if (!Root) {
        ResultType = jqtUnknown;
        return;
    }
    Byte type = jqtUnknown;
    Root->Evaluate(value, type);
    ResultType = type;
}

// Evaluates and stores the result in the form an index key needs, chosen by ResultType. An empty
// result leaves the key as it was.
void TjqExpHandler::EvaluateKey(TjqVariant* key)
{
    if (!Root) {
        key->SetString(String());
        ResultType = jqtUnknown;
        return;
    }
    Variant value;
    Evaluate(value);
    if (IsEmptyValue(value))
        return;
    switch (ResultType) {
    case jqtText: key->SetString(VarToStr(value)); break;
    case jqtNumber:
    case jqtDateTime: key->SetFloat(value.AsDouble()); break;
    case jqtDate: {
        // The blank date (1.0E100) and anything else beyond the day numbers is no date.
        double day = std::trunc(value.AsDouble());
        // The range is checked before the cast, as converting a double that does not fit an
        // integer is undefined in C++. Day 0 stands for no date.
        key->SetDate(day > 0 && day <= INT_MAX ? static_cast<Integer>(day) : 0);
        break;
    }
    case jqtBoolean: key->SetLogical(value.AsBoolean()); break;
    // Types without a key form leave the key alone and are reported as jqtUnknown.
    default: ResultType = jqtUnknown; break;
    }
}

String TjqExpHandler::ListNames(int kind) const { return Root ? Root->ListNames(kind) : String(); }

// A global variable hides one of the same name in the link. The name must already be in upper
// case, as the registries compare it unchanged.
TjqUserDefFieldVar* TjqExpHandler::FindVariable(const String& upperName) const
{
    TjqUserDefFieldVar* variable = GlobalVariables() ? GlobalVariables()->Find(upperName) : nullptr;
    if (!variable && Link)
        variable = Link->FindVariable(upperName);
    return variable;
}

TjqUserDefFunction* TjqExpHandler::FindFunction(const String& name) const
{
    String upper = UpperCase(name);
    TjqUserDefFunction* function = GlobalFunctions() ? GlobalFunctions()->Find(upper) : nullptr;
    if (!function && Link)
        function = Link->FindFunction(upper);
    // The link may report the missing function in its own way first. The raise after it covers a
    // handler without a link and a link whose MissingFunction returns, so the result is not null.
    if (!function) {
        if (Link)
            Link->MissingFunction(name);
        Raise(Format(jq6_cnst::SNoFunction, name));
    }
    return function;
}

namespace {

// The tokenizer's readers. Each answers whether it took a token off the
// front of the rest of the text; the errors name what is missing. The rest
// is the text from a position on: taking a token moves the position, so a
// long expression is read in one pass rather than copied at every token.
class TTokenizer {
public:
    TTokenizer(TjqExpHandler& handler, String& tokens, String& text, std::size_t& pos)
        : handler_(handler), tokens_(tokens), text_(text), pos_(pos)
    {
    }

    // Handles a NOT in front of an operand, written as !, NOT or .NOT., and does nothing when
    // there is none. It answers nothing because an operand still has to follow.
    void ReadNot()
    {
        std::size_t length = 0;
        if (At(0) == '!') {
            length = 1;
        } else {
            std::size_t p = At(0) == '.' ? 1 : 0;
            std::size_t q = p;
            while (q < Size() && IsLetter(At(q)))
                ++q;
            // All letters in a row must make up the word, so a name like NOTE, with four of them,
            // is left for ReadIdentifier.
            if (q - p != 3 || UpperCase(Sub(p, 3)) != "NOT")
                return;
            if (q < Size() && At(q) == '.')
                ++q;
            else if (q < Size() && IsNameChar(At(q)))
                return; // a name such as NOT_SENT
            length = q;
        }
        // At the start of a text NOT becomes a token of its own. Further in, A .AND. NOT B .OR. C
        // has its rest rewritten to (NOT B .OR. C), which ReadGroup takes next; in the text of
        // that group NOT stands first and arrives here again.
        if (tokens_.empty()) {
            AppendToken(tokens_, jqoNot, String(1, static_cast<char>(PriorityOf(jqoNot))));
            Take(length);
            SkipBlanks();
        } else {
            // A NOT inside an expression governs everything after it: the
            // rest becomes a group (in the place of the text already read).
            if (pos_ > 0)
                text_[--pos_] = '(';
            else
                text_.insert(text_.begin(), '(');
            text_ += ')';
        }
    }

    // Takes the text up to the matching parenthesis as one token without looking into it. The
    // inside is tokenized when BuildTree creates the container.
    bool ReadGroup()
    {
        if (At(0) != '(')
            return false;
        int depth = 0;
        std::size_t i = 0;
        for (; i < Size(); ++i) {
            if (At(i) == '(')
                ++depth;
            else if (At(i) == ')' && --depth == 0)
                break;
        }
        if (i >= Size())
            Raise(jq6_cnst::SMissingParenthesis);
        AppendToken(tokens_, MarkGroup, Sub(1, i - 1));
        Take(i + 1);
        return true;
    }

    bool ReadLogical()
    {
        if (At(0) != '.')
            return false;
        std::size_t end = Find('.', 1);
        if (end == String::npos)
            Raise(jq6_cnst::SMissingPeriod);
        String word = UpperCase(Sub(0, end + 1));
        // At the place of an operand a period can only begin .T. or .F., so a number written as .5
        // ends in one of these two errors.
        if (word != ".T." && word != ".F.")
            Raise(jq6_cnst::SExpectingLogical);
        AppendToken(tokens_, MarkLogical, word);
        Take(end + 1);
        return true;
    }

    bool ReadIdentifier()
    {
        if (!IsLetter(At(0)) && At(0) != '_')
            return false;
        std::size_t end = NameEnd(text_, pos_) - pos_;
        // A parenthesis right behind the name makes it a function call; with a blank between them
        // the name is read as a variable.
        if (end < Size() && At(end) == '(') {
            std::size_t close = ScanArguments(text_, pos_ + end + 1, false) - pos_;
            if (close >= Size())
                Raise(jq6_cnst::SMissingParenthesis);
            AppendToken(tokens_, MarkFunction, Sub(0, close + 1));
            Take(close + 1);
            return true;
        }
        String name = Sub(0, end);
        const String firstName = name;
        Take(end);
        for (;;) {
            // Extends the name part by part until it is a known variable. In CUSTOMER->NAME the
            // first part is looked up as CUSTOMER; if that is not found, the arrow becomes a
            // period and the next round looks for CUSTOMER.NAME.
            TjqUserDefFieldVar* variable = handler_.FindVariable(UpperCase(name));
            if (!variable && text_.compare(pos_, 2, "->") == 0) {
                Take(1);
                text_[pos_] = '.';
            }
            bool dotFollows = Size() > 0 && At(0) == '.';
            // A known variable ends the name unless it is marked as a qualifier and a period
            // follows. So in A.AND.B the name stops at a plain variable A, and .AND. remains for
            // ReadWord.
            if (variable && (!variable->Qualifier || !dotFollows))
                break;
            if (!dotFollows)
                Raise(Format(jq6_cnst::SNoFunction, firstName));
            std::size_t next = NameEnd(text_, pos_ + 1) - pos_;
            name += Sub(0, next);
            Take(next);
        }
        AppendToken(tokens_, MarkFieldVar, name);
        return true;
    }

    bool ReadQuoted()
    {
        char open = At(0);
        char close;
        Byte marker = MarkText;
        switch (open) {
        case '"':
        case '\'': close = open; break;
        case '[': close = ']'; break;
        case '{': close = '}'; marker = MarkDate; break;
        default: return false;
        }
        // The literal ends at the first closing character, with no way to escape it. A text with
        // an apostrophe can be put in double quotes or brackets.
        std::size_t end = Find(close, 1);
        if (end == String::npos)
            Raise(Format(jq6_cnst::SMissingQuote, String(1, open)));
        AppendToken(tokens_, marker, Sub(1, end - 1));
        Take(end + 1);
        return true;
    }

    bool ReadNumber()
    {
        char c = At(0);
        // A sign is read as part of the number because an operand is due at this point. In 5-3 the
        // minus is met when an operator is due, and ReadSymbol takes it instead.
        if (c != '+' && c != '-' && !IsDigit(c))
            return false;
        std::size_t end = 1;
        while (end < Size() && (IsDigit(At(end)) || At(end) == '.'))
            ++end;
        AppendToken(tokens_, MarkNumber, Sub(0, end));
        Take(end);
        return true;
    }

    bool ReadSymbol()
    {
        char c = At(0);
        // strchr also finds the terminating zero of its list, so a zero character has to be
        // excluded first, here and in the loop below.
        if (c == 0 || !std::strchr("!#$*+-/<=>^", c))
            return false;
        std::size_t end = 1;
        // Plus and minus are missing from the characters that may continue a symbol, so 5--3 is
        // read as 5, minus and the number -3, and A=-1 as a comparison with -1.
        while (end < Size() && At(end) != 0 && std::strchr("*<=>", At(end)))
            ++end;
        String symbol = Sub(0, end);
        for (int i = FirstSymbolForm; i < OperatorFormCount; ++i) {
            if (symbol == OperatorForms[i]) {
                AppendOperator(OperatorFormCodes[i]);
                Take(end);
                return true;
            }
        }
        return false;
    }

    // Reads an operator written as a word; the periods around it are optional on either side. In
    // 1.AND.2 the number has already taken the first period, and AND. is still recognized.
    bool ReadWord()
    {
        std::size_t p = 0;
        if (At(0) == '.')
            p = 1;
        else if (!IsLetter(At(0)))
            return false;
        std::size_t q = p;
        while (q < Size() && IsLetter(At(q)))
            ++q;
        String word = UpperCase(Sub(p, q - p));
        std::size_t end = q < Size() && At(q) == '.' ? q + 1 : q;
        if (end >= Size())
            return false; // an operator must have something after it
        for (int i = 0; i < FirstSymbolForm; ++i) {
            if (word == OperatorForms[i]) {
                AppendOperator(OperatorFormCodes[i]);
                Take(end);
                return true;
            }
        }
        return false;
    }

    bool AtEnd() const { return pos_ >= text_.size(); }
    void SkipBlanks()
    {
        while (pos_ < text_.size() && IsBlank(text_[pos_]))
            ++pos_;
    }

private:
    // The rest of the text, from the position on.
    std::size_t Size() const { return text_.size() - pos_; }
    // Does not check the range. Tokenize calls the readers while text is left, so At(0) exists for
    // them; for further characters they compare with Size() first.
    char At(std::size_t i) const { return text_[pos_ + i]; }
    String Sub(std::size_t from, std::size_t count) const { return text_.substr(pos_ + from, count); }
    // Answers a position counted from the current one, like the other helpers, and passes npos on
    // unchanged.
    std::size_t Find(char c, std::size_t from) const
    {
        const std::size_t at = text_.find(c, pos_ + from);
        return at == String::npos ? at : at - pos_;
    }
    void Take(std::size_t count) { pos_ += count; }
    void AppendOperator(Byte code) { AppendToken(tokens_, code, String(1, static_cast<char>(PriorityOf(code)))); }

    TjqExpHandler& handler_;
    String& tokens_;
    String& text_;
    std::size_t& pos_;
};

} // namespace

// Reads operand and operator in turn and answers the token string, empty for a blank text. Names
// are checked against the registries here, while the insides of groups and function calls stay
// unread until their nodes are built.
String TjqExpHandler::Tokenize(const String& text)
{
    const String whole = Trim(text);
    // Parentheses are counted once, on the outermost text. The text of a group or argument is part
    // of what was counted then, so nested calls skip it.
    if (nesting_ == 0)
        CheckParenthesesDepth(whole);
    // A working copy, because the reader rewrites it for NOT and for arrows; the error messages
    // quote whole, which stays as it was.
    String rest = whole;
    std::size_t pos = 0;
    String tokens;
    TTokenizer reader(*this, tokens, rest, pos);
    bool operandExpected = true;
    while (!reader.AtEnd()) {
        if (operandExpected) {
            reader.ReadNot();
            if (reader.AtEnd())
                break; // the builder reports the missing operand
            if (!reader.ReadGroup() && !reader.ReadLogical() && !reader.ReadIdentifier() && !reader.ReadQuoted() &&
                !reader.ReadNumber())
                Raise(Format(jq6_cnst::SSyntaxError, whole));
        } else if (!reader.ReadSymbol() && !reader.ReadWord()) {
            Raise(Format(jq6_cnst::SSyntaxError, whole));
        }
        // A round takes one operand or one operator, so the two must alternate: "A B" fails
        // because the second name stands where an operator is due.
        operandExpected = !operandExpected;
        reader.SkipBlanks();
    }
    return tokens;
}

// Turns the tokens into nodes and then combines them into one tree. Creating a group or function
// node calls this again for its contents, so those are finished before the operators around them
// are combined. An empty token string raises, which is why callers test for it first.
std::unique_ptr<TjqExpBaseObject> TjqExpHandler::BuildTree(const String& tokens)
{
    std::vector<std::unique_ptr<TjqExpBaseObject>> list;
    std::size_t pos = 0;
    while (pos < tokens.size()) {
        std::size_t end = tokens.find(TokenEnd, pos);
        if (end == String::npos)
            end = tokens.size();
        // Converted to an unsigned byte first, as the markers lie above 0x7F and would compare as
        // negative where char is signed.
        const auto marker = static_cast<Byte>(tokens[pos]);
        const String content = tokens.substr(pos + 1, end - pos - 1);
        pos = end + 1;

        std::unique_ptr<TjqExpBaseObject> node;
        if ((marker >= 0x81 && marker <= 0x93) || marker == 0x9F) {
            Byte priority = content.empty() ? 0 : static_cast<Byte>(content[0]);
            node = std::make_unique<TjqExpOperator>(marker, priority, *this);
        } else {
            switch (marker) {
            case MarkFunction: node = std::make_unique<TjqExpFunction>(this, content); break;
            case MarkFieldVar: node = std::make_unique<TjqExpFieldvar>(this, content); break;
            case MarkGroup: node = std::make_unique<TjqExpContainer>(this, content); break;
            case MarkText: node = std::make_unique<TjqExpTextLit>(content); break;
            case MarkDate: node = std::make_unique<TjqExpDateLit>(content); break;
            case MarkNumber: node = std::make_unique<TjqExpNumLit>(content); break;
            case MarkLogical: node = std::make_unique<TjqExpBlnLit>(content); break;
            default: continue;
            }
            // A group is not counted as an operand because its contents were counted by the nested
            // call that built them. OperandCount and the maxima thus run over the whole
            // expression, arguments included.
            if (marker != MarkGroup)
                ++OperandCount;
            if (marker == MarkFieldVar || marker == MarkNumber) {
                MaxWidth = std::max(MaxWidth, node->Width);
                MaxDecimals = std::max(MaxDecimals, node->Decimals);
            }
        }
        list.push_back(std::move(node));
    }

    // Combine operators, tightest priority first, each priority left to
    // right: an operator takes the node after it as Right and (but NOT) the
    // node before it, combined already when an operator of the priority
    // stood there, as Left. One pass over the list per priority.
    std::vector<std::unique_ptr<TjqExpBaseObject>> combined;
    // For 2+3*4 the pass for priority 3 leaves 2, + and 3*4, and the pass for priority 4 joins
    // them. For 10-4-3 the second minus finds 10-4 at the end of combined and takes it as Left,
    // which gives 3. Power runs the same way, so 2^3^2 is 64.
    for (Byte priority = 2; priority <= 8 && list.size() > 1; ++priority) {
        combined.clear();
        combined.reserve(list.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            std::unique_ptr<TjqExpBaseObject>& node = list[i];
            if (node->Kind != jqnOperator || static_cast<TjqExpOperator*>(node.get())->Priority != priority) {
                combined.push_back(std::move(node));
                continue;
            }
            // Advancing i skips the node just taken. An operator at the end of the list gets no
            // Right, which Evaluate reports later.
            if (i + 1 < list.size())
                node->Right = std::move(list[++i]);
            // Priority 6 is NOT, which takes no left side; whatever stands before it stays in the
            // list.
            if (priority != 6 && !combined.empty()) {
                node->Left = std::move(combined.back());
                combined.pop_back();
            }
            node->Kind = jqnOperatorDone;
            // A chain such as A+B+C grows one level deeper with every operator even without
            // parentheses, so the depth is checked at each combination. GetText, ListNames and
            // Evaluate recurse along these levels.
            node->Depth = 1 + std::max(node->Left ? node->Left->Depth : 0, node->Right ? node->Right->Depth : 0);
            CheckDepth(*node);
            combined.push_back(std::move(node));
        }
        list.swap(combined);
    }
    // More than one node left means that some operand or operator was not joined to the rest.
    if (list.size() != 1)
        Raise(jq6_cnst::SCannotEvaluate);
    return std::move(list[0]);
}

String TjqExpHandler::ShownText() const
{
    // Keeps messages readable: a longer expression is cut to 120 characters with three dots added.
    constexpr std::size_t shown = 120;
    return text_.size() <= shown ? text_ : text_.substr(0, shown) + "...";
}

void TjqExpHandler::RaiseTextTooLong(Integer limit) const
{
    const int shown = static_cast<int>(limit);
    // Thrown as a type of its own, apart from the EPelmiraExpression that Raise throws. Source is
    // named in the message when it is set.
    throw EPelmiraTextTooLong(Source.empty() ? Format(jq6_cnst::STextTooLong, ShownText(), shown)
                                             : Format(jq6_cnst::STextTooLongIn, ShownText(), Source, shown));
}

void TjqExpHandler::RaiseTooDeep() const
{
    Raise(Source.empty() ? Format(jq6_cnst::SExpressionTooDeep, ShownText(), jqMaxExpressionDepth)
                         : Format(jq6_cnst::SExpressionTooDeepIn, ShownText(), Source, jqMaxExpressionDepth));
}

TjqExpHandler::TNesting::TNesting(TjqExpHandler& handler) : handler_(handler)
{
    // Counts the groups and function calls being built inside one another, and so limits the
    // recursion between Tokenize, BuildTree and the node constructors while they run, before any
    // Depth is known.
    if (++handler_.nesting_ > jqMaxExpressionDepth) {
        --handler_.nesting_; // no destructor runs for a constructor that raises
        handler_.RaiseTooDeep();
    }
}

// Refuses a text with too many open parentheses before any of it is tokenized. In ((A)+(B)) the
// depth reaches 2, not 3, because closing ones are taken off again.
void TjqExpHandler::CheckParenthesesDepth(const String& text) const
{
    // Counted as the argument scanner counts them: literals skipped.
    int depth = 0;
    char closer = 0;
    for (char c : text) {
        if (closer) {
            if (c == closer)
                closer = 0;
            continue;
        }
        switch (c) {
        case '"':
        case '\'': closer = c; break;
        case '[': closer = ']'; break;
        case '{': closer = '}'; break;
        case '(':
            if (++depth > jqMaxExpressionDepth)
                RaiseTooDeep();
            break;
        // A closing parenthesis without an opening one does not push the count below 0, where it
        // would hide one level of the parentheses after it.
        case ')': depth = std::max(0, depth - 1); break;
        default: break;
        }
    }
}
