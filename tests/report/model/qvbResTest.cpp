/*
 * Checks how the report's texts and pictures are looked up: texts by name or number, XML tables
 * loaded one over another, messages handed on to the script engine, the list of language files,
 * button images and help topics. Some tests fill a TqvbResources of their own, others read the
 * shared one from GetResourceStore. The script message setter is shared by the whole process, so a
 * test that installs Receive clears the received list first and takes the setter out again
 * afterwards.
 */
#include <gtest/gtest.h>
#include <vector>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "script/kz_iconst.h"
#include "report/model/qvbUtils.h"

namespace {

// Derived straight from TObject and empty, it has only its class name in common with a dialog page
// of a report. HelpTopics thereby shows that the topic is chosen by class name.
class TqvbDialogPage : public TObject {
    XMLT_CLASS(TqvbDialogPage, TObject)
};

// codePage is a whole attribute with its leading space, so an empty string leaves the attribute
// out altogether.
String ResourceXml(const char* codePage, const char* body)
{
    return String("<?xml version=\"1.0\" encoding=\"utf-8\"?><Resources") + codePage + ">" + body + "</Resources>";
}

std::vector<String> received;
void Receive(const String& name, const String& text)
{
    received.push_back(name + "=" + text);
}

} // namespace

TEST(ReportResources, BuiltInRussianTable)
{
    // The rows cover the lookup rules: the case of a name does not matter, and a name without a
    // text comes back itself, less a leading "!".
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {
        {"clErrors", "Были обнаружены следующие ошибки:"},
        {"CLERRORS", "Были обнаружены следующие ошибки:"},
        {"mbError", "Ошибка"},
        {"prVirtual", "Виртуальный"},
        {"clScrError", "Ошибка в скрипте %s: %s"},
        {"clDSNotExist", "Набор данных \"%s\" не найден"}, // unescaped twice
        {"prRunningFirst", "Первый проход: страница %d"},
        {"SClassError", "Класс %s не содержит свойства по умолчанию"},
        {"obBand", "obBand"},           // not in the table: the name itself
        {"!Unknown", "Unknown"},
        {"5000", "5000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetText(c.name), c.text) << c.name;
    EXPECT_EQ(GetResourceTextByNumber(2), "Отмена");
    EXPECT_EQ(GetResourceTextByNumber(1), "ОК");
    EXPECT_EQ(GetResourceStore()->CodePage(), 1251u);
}

TEST(ReportResources, LanguageFileReplacesItsNamesOnly)
{
    TqvbResources res;
    // The text is unescaped twice: the XML reader turns &#38;#60; into &#60;, and the second pass
    // turns that into "<".
    res.LoadFromString(ResourceXml(" CodePage=\"1251\"",
                                   "<StrRes Name=\"clErrors\" Text=\"Ошибки\"/><StrRes Name=\"clExprError\" Text=\"Expr: &#38;#60;\"/>"));
    // CLERRORS must replace clErrors despite its case, while the element that is not a StrRes adds
    // nothing.
    res.LoadFromString(ResourceXml(" CodePage=\"1252\"",
                                   "<StrRes Name=\"CLERRORS\" Text=\"Errors &#38;#34;found&#38;#34;\"/><Other Name=\"x\" Text=\"y\"/>"));
    EXPECT_EQ(res.CodePage(), 1252u);
    EXPECT_EQ(res.GetText("clErrors"), "Errors \"found\"");
    EXPECT_EQ(res.GetText("x"), "x");
    EXPECT_EQ(res.GetText("clExprError"), "Expr: <"); // the earlier text stays
}

TEST(ReportResources, BadDocuments)
{
    TqvbResources res;
    // A missing code page and one that is not a number fail alike, and neither document leaves its
    // text behind.
    EXPECT_THROW(res.LoadFromString(ResourceXml("", "<StrRes Name=\"a\" Text=\"b\"/>")), EConvertError);
    EXPECT_THROW(res.LoadFromString(ResourceXml(" CodePage=\"x\"", "<StrRes Name=\"a\" Text=\"b\"/>")), EConvertError);
    EXPECT_EQ(res.GetText("a"), "a");

    received.clear();
    // The load itself sends the messages, so the setter has to be in place before it. This table
    // is empty, so each name arrives as its own text.
    SetScriptMessageSetter(&Receive);
    res.LoadFromString("<?xml?><Other><StrRes Name=\"SForError\" Text=\"z\"/></Other>");
    SetScriptMessageSetter(nullptr);
    EXPECT_EQ(res.GetText("SForError"), "SForError");
    ASSERT_EQ(received.size(), 17u); // the script messages are refreshed anyway
    EXPECT_EQ(received.front(), "SLangNotFound=SLangNotFound");
    EXPECT_EQ(received.back(), "SEventError=SEventError");
}

TEST(ReportResources, ScriptMessagesFromTheTable)
{
    received.clear();
    SetScriptMessageSetter(&Receive);
    GetResourceStore()->UpdateScriptMessages();
    SetScriptMessageSetter(nullptr);
    ASSERT_EQ(received.size(), 17u);
    EXPECT_EQ(received[0], "SLangNotFound=Язык '%s' не найден");
    EXPECT_EQ(received[9], "SClassError=Класс %s не содержит свойства по умолчанию");
}

TEST(ReportResources, ScriptEngineTakesTheMessagesByDefault)
{
    // With no setter installed the update writes into the script engine's own variables. The old
    // text is kept so that it can be put back at the end; the EXPECT checks let the test run on to
    // that line even when they fail.
    const String saved = SForError;
    GetResourceStore()->UpdateScriptMessages();
    EXPECT_EQ(SForError, GetText("SForError"));
    EXPECT_NE(SForError, "SForError") << "the built-in table has a text of its own";
    EXPECT_EQ(SLangNotFound, "Язык '%s' не найден");
    SForError = saved;
}

TEST(ReportResources, LanguageFiles)
{
    // Only the name of the temporary file is wanted: a file that holds it must go before a
    // directory can take it.
    String dir = GetTempFile("");
    DeleteFile(dir);
    ASSERT_TRUE(CreateDir(dir));
    for (const char* name : {"Config.xml", "english.xml", "users.xml", "Deutsch.XML", "notes.txt"}) {
        TStringList empty;
        // Empty files are enough, since the list is made from file names alone.
        empty.SaveToFile(dir + "\\" + name);
    }
    TqvbResources res;
    res.FillLanguageList(dir);
    // Config and users are left out, the extension matches in either case, and the names come
    // sorted with a capital first letter.
    EXPECT_EQ(res.Languages()->CommaText(), "Deutsch,English");
    for (const char* name : {"Config.xml", "english.xml", "users.xml", "Deutsch.XML", "notes.txt"})
        DeleteFile(dir + "\\" + name);
    // Windows removes only an empty directory, so the files go first.
    RemoveDir(dir);
}

TEST(ReportResources, ButtonImagesFromPackedStrips)
{
    TqvbResources* res = GetResourceStore();
    // As far as the highest picture in use: the password prompt's lock
    // (72), the preview's PDF button (24), the rich-text object (26).
    EXPECT_EQ(res->GetDesignButtonImages()->Count(), 73);
    EXPECT_EQ(res->DisabledButtonImages()->Count(), 73);
    EXPECT_EQ(res->GetPreviewButtonImages()->Count(), 25);
    EXPECT_EQ(res->GetObjectImages()->Count(), 27);
    EXPECT_EQ(res->GetObjectImages()->Count(), 27); // filled once
}

TEST(ReportResources, HelpTopics)
{
    // An object of another class and a null pointer both get the help file without a topic.
    TqvbDialogPage page;
    TStringList other;
    EXPECT_EQ(HelpTopicPath(&page), GetModuleFolder() + "ZEVova.zid::/Dialogue_forms.htm");
    EXPECT_EQ(HelpTopicPath(&other), GetModuleFolder() + "ZEVova.zid");
    EXPECT_EQ(HelpTopicPath(nullptr), GetModuleFolder() + "ZEVova.zid");
}
