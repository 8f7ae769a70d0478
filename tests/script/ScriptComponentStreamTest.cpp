// A script component placed on a form: its program text, language and
// events come from the form text and go back into it unchanged.
#include <gtest/gtest.h>

#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/TypInfo.h"
#include "script/kz_iinterpreter.h"

namespace {

// Script1 starts null and is never assigned in this class, so a non-null value after reading shows
// that the form text created the script. The two strings record what the handlers were called
// with.
class TScriptHost : public TComponent {
    XMLT_CLASS(TScriptHost, TComponent)
    explicit TScriptHost(TComponent* owner) : TComponent(owner) {}
    TkzScript* Script1 = nullptr;
    String Ran;
    String Requested;
    void ScriptRunLine(TkzScript*, const String&, const String& sourcePos) { Ran += sourcePos + ";"; }
    // Every unit name gets the same text, so only Requested can show which name the script asked
    // for. The unit's own main block is empty; all it contributes is Twice.
    void ScriptGetUnit(TkzScript*, const String& unitName, String& unitText)
    {
        Requested += unitName + ";";
        unitText = "function Twice(X: Integer): Integer; begin Result := X * 2 end; begin end.";
    }
    XMLT_PUBLISHED;
};

// The names given here are the ones kHostText uses: the object name Script1 selects the field, and
// the values of OnGetUnit and OnRunLine select the methods. Renaming one side alone breaks the
// link.
void TScriptHost::Publish(TPublisher& p)
{
    p.Field("Script1", &TScriptHost::Script1);
    p.Method("ScriptRunLine", &TScriptHost::ScriptRunLine);
    p.Method("ScriptGetUnit", &TScriptHost::ScriptGetUnit);
}

// Also the expected output of the write test, so indentation, property order and line ends all
// count. Quotes inside a string are doubled: the first program line reads uses 'helpers.pas';
const char* const kHostText = "object Host: TScriptHost\r\n"
                              "  object Script1: TkzScript\r\n"
                              "    Lines.Strings = (\r\n"
                              "      'uses ''helpers.pas'';'\r\n"
                              "      'var X: Integer;'\r\n"
                              "      'begin'\r\n"
                              "      '  X := Twice(21)'\r\n"
                              "      'end.')\r\n"
                              "    SyntaxType = 'ZivavaVazivi'\r\n"
                              "    OnGetUnit = ScriptGetUnit\r\n"
                              "    OnRunLine = ScriptRunLine\r\n"
                              "  end\r\n"
                              "end\r\n";

struct ScriptComponentStream : ::testing::Test {
    void SetUp() override { RegisterClasses({TScriptHost::StaticClass()}); }
};

} // namespace

TEST_F(ScriptComponentStream, FormTextGivesTheScriptItsTextLanguageAndEvents)
{
    TScriptHost host(nullptr);
    ReadComponentText(kHostText, &host);
    ASSERT_NE(host.Script1, nullptr);
    EXPECT_EQ(host.Script1->Owner(), &host);
    EXPECT_EQ(host.Script1->Lines()->Count(), 5);
    EXPECT_EQ(host.Script1->SyntaxType(), "ZivavaVazivi");
    // The host gives it the binding modules, as for any script it makes.
    host.Script1->AddRTTI();
    ASSERT_TRUE(host.Script1->Compile()) << host.Script1->ErrorText();
    // The used unit came from the handler the form text named.
    EXPECT_EQ(host.Requested, "helpers.pas;");
    host.Script1->Execute();
    // Twice exists only in the unit text the handler supplied: 21 * 2 = 42.
    EXPECT_EQ(host.Script1->Find("X")->GetValue().AsInteger(), 42);
    // The assignment to X is the fourth of the five program lines, so its reported position starts
    // with 4.
    EXPECT_NE(host.Ran.find("4:"), String::npos) << host.Ran;
}

TEST_F(ScriptComponentStream, WrittenTextReadsBackTheSame)
{
    TScriptHost host(nullptr);
    ReadComponentText(kHostText, &host);
    EXPECT_EQ(ComponentToText(&host), kHostText);

    // Another language and no handlers: neither is written.
    host.Script1->SetSyntaxType("JScript");
    host.Script1->OnRunLine = {};
    host.Script1->OnGetUnit = {};
    // A fresh host has the same published methods, so a handler name left in the text could still
    // be bound here.
    TScriptHost copy(nullptr);
    ReadComponentText(ComponentToText(&host), &copy);
    EXPECT_EQ(copy.Script1->SyntaxType(), "JScript");
    EXPECT_FALSE(copy.Script1->OnRunLine);
    EXPECT_EQ(copy.Script1->Lines()->Text(), host.Script1->Lines()->Text());
}
