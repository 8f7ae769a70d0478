/*
 * Pins down which types may be assigned to which, and how declaration texts, literals, positions
 * and open-array values become typed data. Type and declaration questions go through a TkzScript,
 * so tests that use names first register the classes, types or constants meant; names left out on
 * purpose show what an unknown one yields. Literals, position texts and argument conversions need
 * no script.
 */
#include <gtest/gtest.h>

#include "classlib/core/Component.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "script/kz_itools.h"

TEST(ScriptTools, AssignmentCompatibilityByType)
{
    // Sources in type order: Integer Boolean Float Char String Class Array Variant Enum Constructor.
    const struct {
        // Each digit of accepts answers for the source type whose ordinal is its index. For
        // kvFloat, "1010000100" admits Integer (0), Float (2) and Variant (7).
        TkzVarType target;
        const char* accepts;
    } rows[] = {
        {kvInteger, "1000000110"},     {kvBoolean, "0100000100"}, {kvFloat, "1010000100"},
        {kvChar, "0001100100"},        {kvString, "0001100100"},  {kvArray, "0000001100"},
        {kvVariant, "1111111111"},     {kvConstructor, "0000000000"},
    };
    TkzScript script;
    for (const auto& row : rows)
        for (int s = 0; s <= kvConstructor; ++s) {
            // The cast relies on the enum's order being the column order given above; a kind
            // inserted in the middle would shift every later column.
            TkzTypeRecord target{row.target, ""}, source{static_cast<TkzVarType>(s), ""};
            // Columns 5 and 8 are therefore not compared in this loop: with an empty name, there
            // is no class or enum to look up.
            if (s == kvClass || s == kvEnum)
                continue; // named types below
            EXPECT_EQ(TypesCompatible(target, source, &script), row.accepts[s] == '1') << "target " << row.target << " source " << s;
        }
}

TEST(ScriptTools, NamedTypesCompareByName)
{
    TkzScript script;
    // Registered so that descent can be told from the names alone. TUnknown below is not added,
    // and it is refused rather than raising an error.
    script.AddClass(TPersistent::StaticClass());
    script.AddClass(TStrings::StaticClass());
    script.AddClass(TStringList::StaticClass());
    script.AddClass(TComponent::StaticClass());
    const TkzTypeRecord strings{kvClass, "TStrings"};
    EXPECT_TRUE(TypesCompatible(strings, {kvClass, "tstringlist"}, &script)); // a descendant
    EXPECT_TRUE(TypesCompatible(strings, {kvClass, "TStrings"}, &script));
    EXPECT_FALSE(TypesCompatible(strings, {kvClass, "TComponent"}, &script)); // unrelated
    EXPECT_FALSE(TypesCompatible(strings, {kvClass, "TUnknown"}, &script));
    EXPECT_FALSE(TypesCompatible({kvClass, "TStringList"}, {kvClass, "TStrings"}, &script)); // an ancestor
    EXPECT_TRUE(TypesCompatible(strings, {kvVariant, ""}, &script));
    EXPECT_FALSE(TypesCompatible(strings, {kvInteger, ""}, &script));

    const TkzTypeRecord colour{kvEnum, "TColorKind"};
    // Enum names match without regard to case, as class names do.
    EXPECT_TRUE(TypesCompatible(colour, {kvEnum, "tcolorkind"}, &script));
    EXPECT_FALSE(TypesCompatible(colour, {kvEnum, "TAlign"}, &script));
    // An enum and Integer convert both ways, but an enum does not go on to Float, although Integer
    // itself does. Compatibility is not transitive.
    EXPECT_TRUE(TypesCompatible(colour, {kvInteger, ""}, &script));
    EXPECT_TRUE(TypesCompatible({kvInteger, ""}, colour, &script));
    EXPECT_FALSE(TypesCompatible({kvFloat, ""}, colour, &script));

    script.AddType("Integer", kvInteger);
    EXPECT_EQ(TypeKindOfName("integer", &script), kvInteger);
    // A name the script does not know counts as a class, not as an error. The macro's result type
    // in RoutineDeclarations depends on this.
    EXPECT_EQ(TypeKindOfName("TNobody", &script), kvClass);
}

TEST(ScriptToolsLocale, LiteralsOfTheIntermediateProgram)
{
    // No text at all is Null, while a pair of quotes is an empty string; callers can tell the two
    // apart.
    EXPECT_TRUE(ParseLiteral("").IsNull());
    // Only the outer quotes are removed: the doubled quote and #13 come back as written.
    EXPECT_EQ(ParseLiteral("'it''s #13'").AsString(), "it''s #13"); // nothing inside is translated
    EXPECT_EQ(ParseLiteral("''").AsString(), "");
    const struct {
        // The type follows the size of the value: 2147483647 is the last that fits varInteger, and
        // one more gives varInt64. Hexadecimal obeys the same limit, so $100000000, which is 16 to
        // the 8th, is varInt64 too.
        const char* text;
        TVarType type;
        Int64 value;
    } integers[] = {
        {"0", varInteger, 0}, {"2147483647", varInteger, 2147483647LL}, {"2147483648", varInt64, 2147483648LL},
        {"$FF", varInteger, 255}, {"$100000000", varInt64, 4294967296LL},
    };
    for (const auto& c : integers) {
        Variant v = ParseLiteral(c.text);
        EXPECT_EQ(v.VarType(), c.type) << c.text;
        EXPECT_EQ(v.AsInt64(), c.value) << c.text;
    }
    // The fraction is written with "." whatever the locale's separator is.
    EXPECT_DOUBLE_EQ(ParseLiteral("1.25").AsDouble(), 1.25);
    EXPECT_DOUBLE_EQ(ParseLiteral("2.5e3").AsDouble(), 2500.0);
    EXPECT_THROW(ParseLiteral("abc"), EConvertError);
}

TEST(ScriptTools, PositionTexts)
{
    int line = -1, column = -1;
    ParsePositionText("12:7", line, column);
    EXPECT_EQ(line, 12);
    EXPECT_EQ(column, 7);
    // The variables still hold 12 and 7 here, so the zeros prove that an empty text overwrites
    // both.
    ParsePositionText("", line, column);
    EXPECT_EQ(line, 0);
    EXPECT_EQ(column, 0);
    EXPECT_THROW(ParsePositionText("x:1", line, column), EConvertError);
}

TEST(ScriptTools, RoutineDeclarations)
{
    TkzScript script;
    script.AddType("Integer", kvInteger);
    script.AddType("String", kvString);
    script.AddType("Boolean", kvBoolean);
    // Gives the default value of C below a constant to refer to.
    script.AddConst("True", "Boolean", Variant(true));

    TkzRoutineDeclaration inc = ParseRoutineDeclaration("procedure Inc(var i: Integer; incr: Integer = 1)", &script);
    EXPECT_EQ(inc.Name, "Inc");
    EXPECT_FALSE(inc.IsFunction);
    // ASSERT rather than EXPECT: a wrong count must end the test before Params is indexed.
    ASSERT_EQ(inc.Params.size(), 2u);
    EXPECT_TRUE(inc.Params[0].ByRef);
    EXPECT_FALSE(inc.Params[0].Optional);
    EXPECT_EQ(inc.Params[0].VarType, kvInteger);
    EXPECT_FALSE(inc.Params[1].ByRef);
    EXPECT_TRUE(inc.Params[1].Optional);
    EXPECT_EQ(inc.Params[1].Default.AsInteger(), 1);

    // Only the last name of a group gets the default.
    TkzRoutineDeclaration pair = ParseRoutineDeclaration("function Pick(A, B: String = 'x'; const C: Boolean = True; D: Integer = -2): Boolean", &script);
    EXPECT_TRUE(pair.IsFunction);
    EXPECT_EQ(pair.ResultTypeName, "Boolean");
    EXPECT_EQ(pair.ResultType, kvBoolean);
    // The group "A, B" spreads into two entries that share a type, so A, B, C and D sit at 0 to 3.
    ASSERT_EQ(pair.Params.size(), 4u);
    EXPECT_FALSE(pair.Params[0].Optional);
    EXPECT_EQ(pair.Params[0].TypeName, "String");
    EXPECT_TRUE(pair.Params[1].Optional);
    EXPECT_EQ(pair.Params[1].Default.AsString(), "x");
    // const does not make a parameter ByRef; var does, as for Inc above.
    EXPECT_FALSE(pair.Params[2].ByRef);
    EXPECT_TRUE(pair.Params[2].Default.AsBoolean());
    EXPECT_EQ(pair.Params[3].Default.AsInteger(), -2);

    TkzRoutineDeclaration macro = ParseRoutineDeclaration("macrofunction IIF(Cond: Boolean; A, B): Variant", &script);
    // The one keyword macrofunction sets both flags.
    EXPECT_TRUE(macro.IsMacro);
    EXPECT_TRUE(macro.IsFunction);
    EXPECT_EQ(macro.Name, "IIF");
    EXPECT_EQ(macro.ResultType, kvClass); // "Variant" is not a registered type here
    ASSERT_EQ(macro.Params.size(), 3u);
    EXPECT_EQ(macro.Params[2].VarType, kvVariant); // untyped

    TkzRoutineDeclaration bare = ParseRoutineDeclaration("procedure Beep", &script);
    EXPECT_EQ(bare.Name, "Beep");
    EXPECT_TRUE(bare.Params.empty());
    // Empty parentheses mean the same as none.
    EXPECT_TRUE(ParseRoutineDeclaration("procedure Nothing()", &script).Params.empty());
}

TEST(ScriptTools, OpenArrayArguments)
{
    EXPECT_EQ(TVarRecToVariant(TVarRec(42)).AsInteger(), 42);
    // A character has no kind of its own in a Variant and arrives as a string of length one.
    EXPECT_EQ(TVarRecToVariant(TVarRec('c')).AsString(), "c");
    EXPECT_EQ(TVarRecToVariant(TVarRec(String("text"))).AsString(), "text");
    EXPECT_TRUE(TVarRecToVariant(TVarRec(true)).AsBoolean());
    EXPECT_DOUBLE_EQ(TVarRecToVariant(TVarRec(2.5)).AsDouble(), 2.5);
    // An object travels as its address: one above 4 GiB keeps all its bits
    // (it is never dereferenced).
    const void* high = reinterpret_cast<const void*>(0xFFFF800012345678ull);
    Variant address = TVarRecToVariant(TVarRec(high));
    // The top bit is set, so the Int64 is negative; the cast back to UInt64 restores the same 64
    // bits.
    EXPECT_EQ(static_cast<UInt64>(address.AsInt64()), 0xFFFF800012345678ull);

    // Both bounds are inclusive, so 0 to 4 makes five elements.
    Variant values = VarArrayCreate({0, 4}, varVariant);
    values[0] = Variant(7);
    values[1] = Variant(String("abc"));
    values[2] = Variant(1.5);
    values[3] = Variant(true);
    values[4] = Variant::Null();
    TkzVarRecs args;
    VariantArrayToVarRecs(values, args);
    ASSERT_EQ(args.Args.size(), 5u);
    // Just the first three of the five arguments are passed, one for each format specifier. The
    // fraction follows the locale, unlike in ParseLiteral: with a comma the text is "7 abc 1,5".
    EXPECT_EQ(FormatV("%d %s %.1f", args.Args.data(), 3), "7 abc 1" + String(1, FormatSettings.DecimalSeparator) + "5");
    EXPECT_EQ(args.Args[3].kind, TVarRec::vtBoolean);
    EXPECT_EQ(args.Args[4].kind, TVarRec::vtInteger); // Null counts as 0
    EXPECT_EQ(args.Args[4].i, 0);
}
