// Source positions of compiled objects are kept packed in one word when they
// fit; any other text is kept whole, so positions read back exactly.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"
#include "script/kz_iexpression.h"
#include "script/kz_istatement.h"

TEST(ScriptSourcePositions, PackedWhenTheyFitKeptWholeOtherwise)
{
    struct Case {
        const char* text;
        bool packs;
    } cases[] = {
        {"", true},
        {"1:1", true},
        {"12:5", true},
        {"1:0", true},
        {"1048575:4094", true},
        {"1048574:4095", true},
        {"1048575:4095", false}, // all ones is no packed position
        {"1048576:1", false}, // line past 20 bits
        {"1:4096", false},    // column past 12 bits
        {"0:0", false},       // line 0 would read as no position
        {"007:1", false},     // leading zeros would not come back
        {"12:", false},
        {":5", false},
        {"12-5", false},
        {"99999999:1", false},
    };
    for (const Case& c : cases) {
        std::uint32_t packed = 0;
        EXPECT_EQ(kzPackPosition(c.text, packed), c.packs) << c.text;
        if (c.packs) {
            EXPECT_EQ(kzPositionText(packed), c.text);
        }
        // Either way an object gives back the text it was given.
        TkzCustomVariable v;
        v.SetSourcePos(c.text);
        EXPECT_EQ(v.SourcePos(), c.text);
        TkzCustomVariable copy;
        copy.CopySourcePos(v);
        EXPECT_EQ(copy.SourcePos(), c.text);
        TkzDesignatorItem item(nullptr, c.text);
        EXPECT_EQ(item.SourcePos(), c.text);
        TkzStatement statement(nullptr, c.text, "Unit1");
        EXPECT_EQ(statement.SourcePos(), c.text);
        EXPECT_EQ(statement.UnitName(), "Unit1");
    }
}

TEST(ScriptSourcePositions, ErrorsFarOutOnALongLineKeepTheirColumn)
{
    const String pad(5000, ' ');
    struct Case {
        String source;
        const char* error;
    } cases[] = {
        // An operator node's position.
        {"var i: Integer;\nbegin\n" + pad + "i := 1 + 'a'\nend.", "Incompatible types at 3:5009"},
        // A designator element's position.
        {"function F(a: Integer): Integer; begin end;\nvar r: Integer;\nbegin\n" + pad + "r := F\nend.",
         "Not enough actual parameters at 4:5007"},
    };
    for (const Case& c : cases) {
        auto script = NewScript("ZivavaVazivi", c.source);
        EXPECT_FALSE(script->Compile());
        EXPECT_EQ(script->ErrorText() + " at " + script->ErrorLocation(), c.error);
    }
}
