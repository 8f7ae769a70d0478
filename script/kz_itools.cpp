/*
 * Keeps the registry of script languages and supplies the conversions and checks that stand
 * between script text, Variants and the class library's argument records. The registry is one
 * shared list of name=grammar entries that exists only between InitializeTools and FinalizeTools;
 * outside that span registering does nothing and a lookup throws. Routine declarations are read
 * group by group, with type names resolved through the script and default values turned into
 * Variants by the same literal reader that serves the intermediate program. For formatting, a
 * Variant array becomes records that point into texts kept beside them, so both must live and be
 * cleared together.
 */
#include "script/kz_itools.h"

#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "script/kz_iconst.h"
#include "script/kz_iparser.h"

namespace {

// Owned here and null outside the unit's lifetime. ScriptLanguages hands out this same pointer, so
// its callers must not delete it and must expect null.
TStringList* languages = nullptr;

int IndexOfLanguage(const String& name)
{
    if (!languages)
        return -1;
    for (int i = 0; i < languages->Count(); ++i)
        if (AnsiSameText(languages->Names(i), name))
            return i;
    return -1;
}

void InitializeTools() { languages = new TStringList; }

void FinalizeTools()
{
    delete languages;
    languages = nullptr;
}

} // namespace

const TUnitRegistration kz_itoolsUnit("kz_itools", urScript, &InitializeTools, &FinalizeTools);

// The language units are referenced from nowhere else: naming their
// registrations here keeps the linker from dropping them.
extern const TUnitRegistration kz_ijsUnit, kz_ibasicUnit, kz_icppUnit, kz_ipascalUnit;
// A const object at namespace scope has internal linkage by default; this extern declaration gives
// the array external linkage, so the compiler cannot discard it as unused.
extern const TUnitRegistration* const kz_languageUnits[4];
const TUnitRegistration* const kz_languageUnits[4] = {&kz_ijsUnit, &kz_ibasicUnit, &kz_icppUnit, &kz_ipascalUnit};

TStringList* ScriptLanguages() { return languages; }

void RegisterScriptLanguage(const String& name, const String& grammar)
{
    if (!languages)
        return;
    int i = IndexOfLanguage(name);
    // A name registered again, in whatever case, has its entry replaced in place, so it keeps its
    // index. The name must not contain "=", which separates it from the grammar.
    if (i >= 0)
        languages->SetStrings(i, name + "=" + grammar);
    else
        languages->Add(name + "=" + grammar);
}

String GetLanguageGrammar(const String& name)
{
    int i = IndexOfLanguage(name);
    if (i < 0)
        throw Exception(Format(SLangNotFound, name));
    return languages->ValueFromIndex(i);
}

// --- types ------------------------------------------------------------------------

TkzVarType TypeKindOfName(const String& typeName, TkzScript* script)
{
    // kvClass is also the answer for an unknown name and for a null script, not only for a real
    // class, so this result does not prove that the class exists.
    TkzCustomVariable* v = script ? script->Find(typeName) : nullptr;
    return v && !dynamic_cast<TkzClassVariable*>(v) ? v->VarType() : kvClass;
}

bool ClassCompatible(const String& targetClass, const String& sourceClass, TkzScript* script)
{
    if (!script)
        return false;
    TkzClassVariable* target = script->FindClass(targetClass);
    TkzClassVariable* source = script->FindClass(sourceClass);
    // The source must be the target class or a descendant of it, and both must be known to the
    // script. The reverse direction is refused.
    return target && source && source->ClassRef()->InheritsFrom(target->ClassRef());
}

bool TypesCompatible(const TkzTypeRecord& target, const TkzTypeRecord& source, TkzScript* script)
{
    const TkzVarType s = source.VarType;
    // The relation is not symmetric: an integer may go into a float, but a float may not go into
    // an integer. A Variant source passes for every target kind except kvConstructor, as its real
    // type shows only at run time.
    switch (target.VarType) {
    case kvInteger: return s == kvInteger || s == kvVariant || s == kvEnum;
    case kvBoolean: return s == kvBoolean || s == kvVariant;
    case kvFloat: return s == kvInteger || s == kvFloat || s == kvVariant;
    case kvChar:
    case kvString: return s == kvChar || s == kvString || s == kvVariant;
    case kvClass: return s == kvVariant || (s == kvClass && ClassCompatible(target.TypeName, source.TypeName, script));
    case kvArray: return s == kvArray || s == kvVariant;
    case kvVariant: return true;
    case kvEnum: return s == kvInteger || s == kvVariant || (s == kvEnum && AnsiSameText(target.TypeName, source.TypeName));
    case kvConstructor: return false;
    }
    return false;
}

// --- open-array arguments ------------------------------------------------------------

Variant TVarRecToVariant(const TVarRec& arg)
{
    // The class library's argument records also carry 64-bit integers and
    // wide characters and texts: they give their values rather than Null,
    // which would drop an argument without a word.
    switch (arg.kind) {
    case TVarRec::vtInteger: return Variant(static_cast<int>(arg.i));
    case TVarRec::vtInt64: return Variant(static_cast<long long>(arg.i));
    case TVarRec::vtBoolean: return Variant(arg.i != 0);
    case TVarRec::vtChar: return Variant(String(1, static_cast<char>(arg.i)));
    case TVarRec::vtWideChar: return Variant(WideString(1, static_cast<wchar_t>(arg.i))).AsString();
    case TVarRec::vtExtended: return Variant(arg.d);
    // The fixed-point amount keeps its value instead of being read as a float's bits.
    case TVarRec::vtCurrency: return Variant(static_cast<double>(arg.i) / 10000.0);
    case TVarRec::vtString:
        // A length of -1 marks a zero-terminated text; a stated length is used as it is, so such a
        // text may contain zero characters.
        return Variant(arg.slen == static_cast<size_t>(-1) ? String(arg.s) : String(arg.s, arg.slen));
    case TVarRec::vtWideString:
        return Variant(arg.slen == static_cast<size_t>(-1) ? WideString(arg.w) : WideString(arg.w, arg.slen)).AsString();
    // Objects travel as their address in an integer.
    case TVarRec::vtPointer: return Variant(static_cast<long long>(reinterpret_cast<NativeInt>(arg.p)));
    }
    return Variant::Null();
}

namespace {

void AddVarRec(const Variant& v, TkzVarRecs& out)
{
    switch (v.VarType() & varTypeMask) {
    case varSmallint:
    case varInteger:
    case varShortInt:
    case varByte:
    case varWord:
    case varLongWord: out.Args.emplace_back(static_cast<int>(v.AsInt64())); break;
    case varCurrency: out.Args.emplace_back(v.AsCurrency()); break; // formats as currency
    case varSingle:
    case varDouble:
    case varDate: out.Args.emplace_back(v.AsDouble()); break;
    case varOleStr:
    case varString:
        // The text goes whole: the class library's Format takes texts of any
        // length, and a cut at 255 characters would drop the end of a long
        // value from the result without a word.
        out.Texts.push_back(v.AsString());
        // The record points to the stored copy, so Texts has to be a container that leaves its
        // elements in place when more are added.
        out.Args.emplace_back(out.Texts.back());
        break;
    case varBoolean: out.Args.emplace_back(v.AsBoolean()); break;
    case varInt64: out.Args.emplace_back(static_cast<long long>(v.AsInt64())); break;
    // Null, objects and other kinds become the integer 0, so the arguments after them keep their
    // positions in the format.
    default: out.Args.emplace_back(0);
    }
}

} // namespace

void FreeVarRecs(TkzVarRecs& recs)
{
    // The arguments first: they point into the texts.
    recs.Args.clear();
    recs.Texts.clear();
}

void VariantArrayToVarRecs(const Variant& values, TkzVarRecs& out)
{
    FreeVarRecs(out);
    if (!(values.VarType() & varArray))
        return;
    for (int i = VarArrayLowBound(values, 1); i <= VarArrayHighBound(values, 1); ++i) {
        Variant element = values.GetElement({i});
        // A Variant element holding a Variant counts as what it holds.
        AddVarRec(element, out);
    }
}

// --- texts of the intermediate program ------------------------------------------------

Variant ParseLiteral(const String& text)
{
    if (text.empty())
        return Variant::Null();
    // The outer quotes are cut off and the rest is taken as it stands; a lone quote gives an empty
    // text.
    if (text[0] == '\'')
        return Variant(text.size() >= 2 ? text.substr(1, text.size() - 2) : String());
    Int64 value = 0;
    if (TryStrToInt64(text, value)) {
        // Values within 32 bits become an int and larger ones a 64-bit integer: 2147483647 is
        // still an int, 2147483648 is not.
        if (value > 2147483647LL || value < -2147483647LL - 1)
            return Variant(static_cast<long long>(value));
        return Variant(static_cast<int>(value));
    }
    // Literals are written with a dot, but StrToFloat expects the separator of the current
    // settings: with a comma set, 1.5 is converted as 1,5.
    String number = text;
    size_t dot = number.find('.');
    if (dot != String::npos)
        number[dot] = FormatSettings.DecimalSeparator;
    return Variant(static_cast<double>(StrToFloat(number)));
}

void ParsePositionText(const String& text, int& line, int& column)
{
    line = column = 0;
    if (text.empty())
        return;
    size_t colon = text.find(':');
    line = StrToInt(text.substr(0, colon));
    column = StrToInt(colon == String::npos ? String() : text.substr(colon + 1));
}

// --- routine declarations ----------------------------------------------------------------

namespace {

Variant ReadDefault(TkzParser& p, TkzScript* script)
{
    String literal = p.ReadNumber();
    if (literal.empty())
        literal = p.ReadString();
    if (literal.empty()) {
        const int before = p.Position();
        p.SkipBlanks();
        // A minus sign counts only with a number behind it. Otherwise the parser goes back to
        // where it stood, so that the name of a constant can be read instead.
        if (p.ReadPunctuation() == "-" && !(literal = p.ReadNumber()).empty()) {
            literal = "-" + literal;
        } else {
            p.MoveTo(before);
            literal.clear();
        }
    }
    if (!literal.empty())
        return ParseLiteral(literal);
    String name = p.ReadWord();
    // A known name such as True gives its current value; an unknown one gives Null, which the
    // caller treats as no default.
    TkzCustomVariable* known = script && !name.empty() ? script->Find(name) : nullptr;
    return known ? known->GetValue() : Variant::Null();
}

// A parameter without a type name takes any value.
TkzVarType ParamType(const String& typeName, TkzScript* script)
{
    return typeName.empty() ? kvVariant : TypeKindOfName(typeName, script);
}

} // namespace

TkzRoutineDeclaration ParseRoutineDeclaration(const String& text, TkzScript* script)
{
    TkzRoutineDeclaration r;
    TkzParser p;
    p.SetSource(text);
    String word = p.ReadWord();
    // The prefix is cut from the word itself: "macrofunction" leaves "function".
    if (LowerCase(word).rfind("macro", 0) == 0) {
        r.IsMacro = true;
        word.erase(0, 5);
    }
    r.IsFunction = AnsiSameText(word, "function");
    r.Name = p.ReadWord();
    if (r.IsFunction) {
        // The result type follows the last colon, after those of the parameters: "function
        // Pos(substr, s: String): Integer" gives Integer. A second parser reads it, so p stays
        // just behind the name.
        size_t colon = text.rfind(':');
        if (colon != String::npos) {
            TkzParser type;
            type.SetSource(text.substr(colon + 1));
            r.ResultTypeName = type.ReadWord();
            r.ResultType = TypeKindOfName(r.ResultTypeName, script);
        }
        // A function without a result type returns a Variant.
    }
    p.SkipBlanks();
    if (p.ReadPunctuation() != "(")
        return r;
    // Each pass reads one group of names sharing a type. "Date: TDateTime; var Year, Month, Day:
    // Word" takes two passes and gives four parameters, the last three by reference.
    for (bool done = false; !done;) {
        bool byRef = false;
        std::vector<String> names;
        String typeName;
        Variant def = Variant::Null();
        String ch;
        for (;;) {
            String name = p.ReadWord();
            while (AnsiSameText(name, "var") || AnsiSameText(name, "const")) {
                byRef = byRef || AnsiSameText(name, "var");
                name = p.ReadWord();
            }
            if (!name.empty())
                names.push_back(name);
            p.SkipBlanks();
            ch = p.ReadPunctuation();
            if (ch != ",")
                break;
        }
        if (ch == ":") {
            typeName = p.ReadWord();
            p.SkipBlanks();
            // Looking for "=" consumes the next sign, so the position is restored when another
            // one, such as ";" or ")", was found.
            const int before = p.Position();
            if (p.ReadPunctuation() == "=")
                def = ReadDefault(p, script);
            else
                p.MoveTo(before);
            p.SkipBlanks();
            ch = p.ReadPunctuation();
        }
        for (size_t i = 0; i < names.size(); ++i) {
            TkzParamDeclaration param;
            param.Name = names[i];
            param.ByRef = byRef;
            param.TypeName = typeName;
            param.VarType = ParamType(typeName, script);
            // A default belongs to the last name of its group only: in "a, b: Integer = 1" just b
            // is optional.
            if (i + 1 == names.size()) {
                param.Default = def;
                param.Optional = !VarIsNull(def);
            }
            r.Params.push_back(param);
        }
        done = ch != ";"; // ")" ends the list; anything else cannot be followed
    }
    return r;
}

String kzUpperName(const String& name)
{
    String upper = name;
    for (char& c : upper) {
        // The loop below handles ASCII only. At the first other byte the whole original name goes
        // to AnsiUpperCase, and the partly converted copy is dropped.
        if (static_cast<unsigned char>(c) >= 0x80)
            return AnsiUpperCase(name);
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}
