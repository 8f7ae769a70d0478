/*
 * Google Test cases that load, save, run and draw reports and compare the outcome with fixed
 * texts, sizes and pixels. Most start from BuildSampleReport or a bare TqvbReport, and pick
 * through NewSilentMode whether a failure lands in ErrorList or is thrown. Password cases go
 * through LoadAnswering, which shares typedPassword and formSeen with a timer callback that fills
 * in the form while the load is waiting. Run cases create a RecordingEngineScope first and then
 * read from RecorderOf what reached the engine. Drawing cases paint a view on a small bitmap and
 * inspect its pixels.
 */
#include <gtest/gtest.h>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "report/model/qvbPreviewIntf.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbXML.h"
#include "RecordingEngine.h"
#include "ReportFixture.h"

namespace {
// A timer callback receives no argument of the caller's choosing, so the password to type and the
// sign that the form came up pass through these two variables. LoadAnswering sets both before each
// load.
String typedPassword;
bool formSeen = false;

// Types into the password form once it is up and presses OK.
void CALLBACK AnswerPasswordForm(HWND, UINT, UINT_PTR id, DWORD)
{
    // The form is recognised by its window title. While no such window exists the callback returns
    // with the timer still running, so it tries again at the next tick.
    HWND form = FindWindowA(nullptr, "5000");
    if (!form)
        return;
    // Stopped before the form is touched, so a later tick cannot answer a second time.
    KillTimer(nullptr, id);
    formSeen = true;
    HWND edit = nullptr;
    // The address of edit travels through the LPARAM, and the lambda stores the handle it finds
    // there.
    EnumChildWindows(
        form,
        [](HWND child, LPARAM out) -> BOOL {
            char cls[64] = {};
            GetClassNameA(child, cls, sizeof cls);
            // Matched on a lowered part of the class name, so both a plain Edit and a control
            // whose class name merely contains that word are accepted.
            if (LowerCase(cls).find("edit") != String::npos) {
                *reinterpret_cast<HWND*>(out) = child;
                // FALSE ends the enumeration, which keeps the first match; TRUE below moves on to
                // the next child.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&edit));
    SetWindowTextA(edit, typedPassword.c_str());
    // SendMessage returns only after the button has handled the click, and by then the password
    // must already be in the edit, hence the order of these two lines.
    SendMessageA(FindWindowExA(form, nullptr, nullptr, "ОК"), BM_CLICK, 0, 0);
}

// Loads xml into the report and answers a password form with the given text if one appears.
// Afterwards formSeen tells whether the load asked at all, which is how a test separates a refused
// password from one that was never requested.
void LoadAnswering(TqvbReport* report, const String& xml, const String& password)
{
    typedPassword = password;
    formSeen = false;
    // With no window and an id of 0 the system makes up an id and returns it. The callback is
    // dispatched by whatever message loop is running, so it fires inside the modal form while
    // LoadReportXML has not yet returned.
    UINT_PTR timer = SetTimer(nullptr, 0, 50, &AnswerPasswordForm);
    LoadReportXML(report, xml);
    // Needed when no form came up: the timer would otherwise keep ticking and could answer a form
    // of a later test. If the callback has already stopped it, this call merely fails.
    KillTimer(nullptr, timer);
}

// Gives a folder under the system's temporary path, with a closing backslash so that file names
// can be appended directly. The process id in its name keeps test runs going on at the same time
// apart.
String TempFolder()
{
    char buf[MAX_PATH] = {};
    GetTempPathA(sizeof buf, buf);
    String dir = String(buf) + "xmlt_reports_" + IntToStr(GetCurrentProcessId()) + "\\";
    // The result is ignored on purpose of repeated use: several tests ask for the folder, and from
    // the second call on it already exists.
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Writes the bytes as they are, with no conversion, so the text must already be in the encoding
// its XML header names. The stream is a local and is closed on return, before a test loads the
// file.
void WriteText(const String& path, const String& text)
{
    TFileStream f(path, fmCreate);
    f.Write(text.data(), static_cast<Int64>(text.size()));
}

const String Header = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
} // namespace

TEST(ReportPassword, StoredLoweredByTen)
{
    // Each byte is stored ten lower: 'a' is 97 and becomes 87, which is 'W'.
    EXPECT_EQ(EncodePassword("abc"), "WXY");
    EXPECT_EQ(DecodePassword("WXY"), "abc");
    // The byte 5 is less than ten, so lowering it has to wrap around, and decoding has to wrap
    // back to the same value. The Cyrillic letters check the same round trip for bytes above 127.
    EXPECT_EQ(DecodePassword(EncodePassword("Пароль\x05")), "Пароль\x05");
    EXPECT_EQ(EncodePassword(""), "");
}

TEST(ReportPassword, WrongPasswordLeavesTheReportAsItWas)
{
    TqvbReport* source = BuildSampleReport();
    source->ReportOptions()->Password = "секрет";
    String xml = ReportToXML(source);
    EXPECT_EQ(xml.find("секрет"), String::npos);
    // The stored form is compared after escaping, because encoded bytes go into an XML attribute
    // and may include characters that cannot stand there as they are.
    EXPECT_NE(xml.find("ReportOptions.Password=\"" + EscapeXMLText(EncodePassword("секрет")) + "\""), String::npos);
    EXPECT_EQ(source->ReportOptions()->Password, "секрет"); // saving keeps it readable in memory
    source->Free();

    auto* target = new TqvbReport(nullptr);
    // In silent mode the refused password becomes an entry in ErrorList, which is checked below,
    // rather than an exception or a message.
    target->EngineOptions()->NewSilentMode = simSilent;
    // A page that is not in the saved report marks the old contents: finding OldPage means the
    // load was undone, finding Memo1 means it went through.
    auto* old = new TqvbReportPage(target);
    old->SetName("OldPage");
    LoadAnswering(target, xml, "Секрет"); // letter case counts
    EXPECT_TRUE(formSeen);
    EXPECT_NE(target->FindObject("OldPage"), nullptr);
    EXPECT_EQ(target->FindObject("Memo1"), nullptr);
    EXPECT_GE(target->ErrorList()->IndexOf("Invalid password"), 0);

    // The same report object is used again, so this also shows that a refused load does not stop a
    // later one with the right password.
    LoadAnswering(target, xml, "секрет");
    EXPECT_TRUE(formSeen);
    EXPECT_EQ(target->FindObject("OldPage"), nullptr);
    EXPECT_NE(target->FindObject("Memo1"), nullptr);
    EXPECT_EQ(target->ReportOptions()->Password, "секрет");

    // Accepted once, not asked again.
    LoadAnswering(target, xml, "");
    // The target already holds the matching password from the load before. The empty text given
    // here would be refused if the form came up, so Memo1 being present confirms that the stored
    // password was used.
    EXPECT_FALSE(formSeen);
    EXPECT_NE(target->FindObject("Memo1"), nullptr);
    target->Free();
}

namespace {
// A text object the report writer cannot write: reading one of its
// properties fails.
class TUnwritableMemo : public TqvbMemoView {
    XMLT_CLASS(TUnwritableMemo, TqvbMemoView)
    explicit TUnwritableMemo(TComponent* owner) : TqvbMemoView(owner) {}
    // The writer reads published properties through their getters, so the exception leaves from
    // the middle of ReportToXML. Its type is the one that fill expects below.
    String Broken() const { throw EWriteError("Свойство не записывается"); }
    void SetBroken(const String&) {}
    XMLT_PUBLISHED { p.Property("Broken", &TUnwritableMemo::Broken, &TUnwritableMemo::SetBroken); }
};
} // namespace

// A load first keeps a copy of the report to put back for a refused
// password; a report that cannot be written that way is loaded over all
// the same, and a refused password then leaves it empty.
TEST(ReportLoad, AReportThatCannotBeWrittenIsStillLoadedOver)
{
    TqvbReport* source = BuildSampleReport();
    // Both texts come from one report, and the order matters: plain is taken before the password
    // is set and loads without a question, locked is taken after it.
    String plain = ReportToXML(source);
    source->ReportOptions()->Password = "секрет";
    String locked = ReportToXML(source);
    source->Free();

    auto* target = new TqvbReport(nullptr);
    // Frees the report however the test is left, including by an exception out of one of the
    // loads.
    TScopeExit freeTarget([target] { target->Free(); });
    target->EngineOptions()->NewSilentMode = simSilent;
    // Puts an unwritable report into target. It is called before each of the two loads, because
    // the first load leaves the report empty.
    auto fill = [target] {
        auto* page = new TqvbReportPage(target);
        page->SetName("OldPage");
        (new TUnwritableMemo(page))->SetName("Unwritable");
        // Checks the precondition: if this report could be written after all, the loads below
        // would take the ordinary path and prove nothing about this one.
        EXPECT_THROW(ReportToXML(target), EWriteError);
    };

    fill();
    LoadAnswering(target, locked, "не тот");
    EXPECT_TRUE(formSeen);
    // Neither the old page nor the new memo is there: with no copy to put back, the refusal ends
    // in an empty report. Compare WrongPasswordLeavesTheReportAsItWas, where OldPage survives.
    EXPECT_EQ(target->FindObject("OldPage"), nullptr);
    EXPECT_EQ(target->FindObject("Memo1"), nullptr);
    EXPECT_GE(target->ErrorList()->IndexOf("Invalid password"), 0);

    fill();
    LoadReportXML(target, plain);
    EXPECT_EQ(target->FindObject("OldPage"), nullptr);
    EXPECT_NE(target->FindObject("Memo1"), nullptr);
    // The "Invalid password" entry from the first load must be gone, so a load starts with an
    // empty list.
    EXPECT_EQ(target->ErrorList()->Count(), 0);
}

TEST(ReportParent, ChildKeepsOnlyItsDifferences)
{
    String dir = TempFolder();
    TqvbReport* base = BuildSampleReport();
    // The base has to be on disk before the child is loaded, since the child names it only as
    // base.xml and has it looked up during its own load.
    base->SaveToFile(dir + "base.xml");
    base->Free();
    // An inherited element points at an object of the base by name and carries only what differs,
    // here Left of Memo1. Extra has a class name as its element, so it is a new object added to
    // the inherited band.
    WriteText(dir + "child.xml", Header + "<TqvbReport ParentReport=\"base.xml\">"
                                          "<inherited Name=\"Page1\"><inherited Name=\"MasterData1\">"
                                          "<inherited Name=\"Memo1\" Left=\"5\"/>"
                                          "<TqvbMemoView Name=\"Extra\" Left=\"300\" Width=\"50\"/>"
                                          "</inherited></inherited></TqvbReport>");
    auto* child = new TqvbReport(nullptr);
    child->EngineOptions()->NewSilentMode = simSilent;
    ASSERT_TRUE(child->LoadFromFile(dir + "child.xml"));
    EXPECT_EQ(child->ErrorList()->Count(), 0) << child->ErrorList()->Text();
    EXPECT_EQ(child->ParentReport(), "base.xml");
    TqvbComponent* memo = child->FindObject("Memo1");
    ASSERT_NE(memo, nullptr);
    EXPECT_EQ(memo->Left(), 5);
    EXPECT_TRUE(memo->IsAncestorObject());
    ASSERT_NE(child->FindObject("Extra"), nullptr);
    EXPECT_FALSE(child->FindObject("Extra")->IsAncestorObject());
    // An inherited object is tied to its ancestor by name alone, as the file above shows, so a new
    // name would cut that tie and is refused.
    EXPECT_THROW(memo->SetName("Renamed"), EComponentError);

    String xml = ReportToXML(child);
    // Of all Memo1's properties only Left differs from the base, so the saved element is exactly
    // the one that was loaded.
    EXPECT_NE(xml.find("<inherited Name=\"Memo1\" Left=\"5\"/>"), String::npos) << xml;
    EXPECT_NE(xml.find("<TqvbMemoView Name=\"Extra\""), String::npos);
    EXPECT_EQ(xml.find("Courier New"), String::npos); // equal to the ancestor: not written
    child->Free();
}

TEST(ReportParent, ChainThatLoopsIsRefused)
{
    String dir = TempFolder();
    // Two kinds of loop are laid out: a.xml and b.xml name each other, and self.xml names itself.
    WriteText(dir + "a.xml", Header + "<TqvbReport ParentReport=\"b.xml\"><TqvbReportPage Name=\"PA\"/></TqvbReport>");
    WriteText(dir + "b.xml", Header + "<TqvbReport ParentReport=\"a.xml\"><TqvbReportPage Name=\"PB\"/></TqvbReport>");
    WriteText(dir + "self.xml", Header + "<TqvbReport ParentReport=\"self.xml\"><TqvbReportPage Name=\"PS\"/></TqvbReport>");
    for (const char* file : {"a.xml", "self.xml"}) {
        auto* r = new TqvbReport(nullptr);
        r->EngineOptions()->NewSilentMode = simSilent;
        // A refused parent does not make the load itself fail: LoadFromFile still returns true and
        // the refusal is reported in ErrorList.
        EXPECT_TRUE(r->LoadFromFile(dir + file)) << file;
        bool refused = false;
        // The whole list is searched, because the entry about the loop need not be the first one.
        for (int i = 0; i < r->ErrorList()->Count(); ++i)
            refused = refused || r->ErrorList()->Strings(i).find("loops") != String::npos;
        EXPECT_TRUE(refused) << file << ": " << r->ErrorList()->Text();
        r->Free();
    }
    auto* r = new TqvbReport(nullptr);
    r->EngineOptions()->NewSilentMode = simSilent;
    // By contrast, a file that is not there at all makes LoadFromFile return false.
    EXPECT_FALSE(r->LoadFromFile(dir + "missing.xml"));
    r->Free();
}

// A designer keeps its own value in DesignInfo; a load rebuilds the report
// and must not leave behind whatever the reading did to that value, whether
// the load ends well or with an error in the list.
TEST(ReportLoad, DesignInfoSurvivesTheLoad)
{
    // Stands in for reading the parent report: it is handed the report being loaded, spoils its
    // DesignInfo as a real read might, and then ends normally or with an exception.
    struct Template {
        bool fail;
        void Load(TqvbReport* report, const String&)
        {
            report->SetDesignInfo(-1);
            if (fail)
                throw EInvalidOperation("template is gone");
        }
    };
    for (bool fail : {false, true}) {
        Template handler{fail};
        auto* r = new TqvbReport(nullptr);
        r->EngineOptions()->NewSilentMode = simSilent;
        // The event keeps the address of handler, which therefore has to live as long as the
        // report can call it. Both last for one turn of the loop.
        r->OnLoadTemplate = TqvbLoadTemplateEvent(&handler, &Template::Load);
        r->SetDesignInfo(0x00640032);
        LoadReportXML(r, Header + "<TqvbReport ParentReport=\"base.xml\"><TqvbReportPage Name=\"P\"/></TqvbReport>");
        // The exception text must be in the list in the failing turn and absent in the other, so
        // the handler really ran both ways before DesignInfo is compared.
        EXPECT_EQ(r->ErrorList()->IndexOf("template is gone") >= 0, fail) << r->ErrorList()->Text();
        EXPECT_EQ(r->DesignInfo(), 0x00640032) << (fail ? "failed load" : "load");
        r->Free();
    }
}

// A parent report that names a device is refused at once with the reason:
// reading one would wait on the device (a serial port) or read nothing.
TEST(ReportParent, DeviceNamesAreRefused)
{
    String dir = TempFolder();
    for (const char* parent : {"NUL", "nul.xml", "COM1", "LPT2.xml", "Aux", "CON", "sub\\prn.qv3", "\\\\.\\COM1"}) {
        WriteText(dir + "child.xml", Header + "<TqvbReport ParentReport=\"" + parent +
                                              "\"><TqvbReportPage Name=\"P1\"/></TqvbReport>");
        auto* r = new TqvbReport(nullptr);
        r->EngineOptions()->NewSilentMode = simSilent;
        EXPECT_TRUE(r->LoadFromFile(dir + "child.xml")) << parent;
        const String errors = r->ErrorList()->Text();
        // The child itself loads, so only the text in ErrorList shows that the parent was turned
        // down for being a device, and not merely for being absent.
        EXPECT_NE(errors.find("это имя устройства"), String::npos) << parent << ": " << errors;
        r->Free();
    }
    // not devices: names that only begin like one
    for (const char* name : {"CONSOLE.xml", "COM10.xml", "nullable", "LPT.xml"})
        EXPECT_NO_THROW(CheckNotDeviceName(dir + name)) << name;
    // Here the device name is the report file itself and NewSilentMode is left at its default, so
    // the refusal arrives as an exception.
    TqvbReport direct(nullptr);
    EXPECT_THROW(direct.LoadFromFile("COM2"), EFOpenError);
}

TEST(ReportRun, MissingDataSetStopsThePreparation)
{
    RecordingEngineScope engine;
    auto* r = new TqvbReport(nullptr);
    r->EngineOptions()->NewSilentMode = simSilent;
    // Adds a reference to a data set that exists nowhere, which makes preparation fail before the
    // engine starts; the run count of 0 below confirms it.
    r->DataSets()->Add()->SetDataSetName("Нет такого");
    EXPECT_FALSE(r->GeneratePages(true));
    EXPECT_EQ(RecorderOf(r)->runs, 0);
    ASSERT_EQ(r->ErrorList()->Count(), 1);
    EXPECT_NE(r->ErrorList()->Strings(0).find("Нет такого"), String::npos);

    // The same failure with the other mode: it leaves GeneratePages as an exception instead of a
    // false result and a list entry.
    r->EngineOptions()->NewSilentMode = simReThrow;
    EXPECT_THROW(r->GeneratePages(true), Exception);
    r->Free();
}

TEST(ReportRun, ScriptChangesDoNotOutliveTheRun)
{
    RecordingEngineScope engine;
    TqvbReport* r = BuildSampleReport();
    r->EngineOptions()->NewSilentMode = simReThrow;
    auto* rows = dynamic_cast<TqvbUserDataSet*>(r->FindObject("Rows"));
    // Two rows make the master band print twice, which is where the two recorded texts come from.
    rows->SetRangeEndCount(2);
    r->Variables()->SetVariable("element", Variant(String("x\r\ny")));
    // Conditions are script expressions, which this run does not compile.
    dynamic_cast<TqvbMemoView*>(r->FindObject("Memo1"))->Highlight()->SetCondition("");
    auto* pages = static_cast<TRecordingPages*>(r->PreviewPages());
    ASSERT_TRUE(r->GeneratePages(true));
    EXPECT_EQ(pages->cleared, 1);
    EXPECT_EQ(RecorderOf(r)->texts.size(), 2u);
    // The line break inside the value is kept and the text ends with one more, as the memo's own
    // text does.
    EXPECT_EQ(RecorderOf(r)->texts[0].Text, L"x\r\ny\r\n");
    // The report was saved before and reloaded after the run.
    EXPECT_NE(r->FindObject("Memo1"), nullptr);
    // Memo1 is looked up again because reloading builds the objects anew; a pointer taken before
    // the run must not be used here. The text is the expression again, not the value it had while
    // running.
    EXPECT_EQ(dynamic_cast<TqvbMemoView*>(r->FindObject("Memo1"))->GetText(), L"[element]\r\n");
    r->Free();
}

TEST(ReportLookup, NamesAreFoundInOrder)
{
    RecordingEngineScope engine;
    TqvbReport* r = BuildSampleReport();
    r->EngineOptions()->NewSilentMode = simSilent;
    auto* rows = dynamic_cast<TqvbUserDataSet*>(r->FindObject("Rows"));
    Variant v;
    // The first form names a data set and a quoted field; the plain names that follow are resolved
    // from the report, the engine and the global variables.
    ASSERT_TRUE(r->LookupValue("Rows.\"Name\"", v));
    EXPECT_EQ(v.AsInteger(), 0); // a Null numeric field reads as 0
    ASSERT_TRUE(r->LookupValue("Count", v));
    EXPECT_EQ(v.AsInteger(), 3);
    // LINE is read from the engine's record number at the time of the call, so setting 7 there is
    // enough. The capitals show that letter case does not matter.
    RecorderOf(r)->RecordNo = 7;
    ASSERT_TRUE(r->LookupValue("LINE", v));
    EXPECT_EQ(v.AsInteger(), 7);
    qvbGlobalVariables()->SetVariable("Отдел", Variant(String("ПФР")));
    // The name was stored with a capital letter, so ignoring case has to work for Cyrillic as well
    // as for Latin names.
    ASSERT_TRUE(r->LookupValue("отдел", v));
    EXPECT_EQ(v.AsString(), "ПФР");
    EXPECT_FALSE(r->LookupValue("nothing", v));
    (void)rows;
    r->Free();
}

TEST(ReportOptions, DefaultsCopiesAndClear)
{
    TqvbEngineOptions e;
    // SilentMode is a yes or no view of NewSilentMode: true selects simSilent, and simReThrow
    // reads back as false.
    e.SetSilentMode(true);
    EXPECT_EQ(e.NewSilentMode, simSilent);
    e.NewSilentMode = simReThrow;
    EXPECT_FALSE(e.SilentMode());
    TqvbEngineOptions other;
    other.DestroyForms = false;
    other.MaxMemSize = 42;
    // Assign copies only part of the options: MaxMemSize arrives as 42, while DestroyForms keeps
    // the target's own true.
    e.Assign(&other);
    EXPECT_TRUE(e.DestroyForms); // not carried over
    EXPECT_EQ(e.MaxMemSize, 42);
    e.ConvertNulls = false;
    // Clear is partial too: ConvertNulls returns to true but MaxMemSize stays at 42.
    e.Clear();
    EXPECT_TRUE(e.ConvertNulls);
    EXPECT_EQ(e.MaxMemSize, 42);

    TqvbPreviewOptions p;
    // 4095 is 0xFFF, the twelve lowest bits: these buttons are on by default, and pbNoClose is not
    // among them.
    EXPECT_EQ(p.Buttons.Mask(), 4095u);
    EXPECT_FALSE(p.Buttons.Contains(pbNoClose));
    auto* r = new TqvbReport(nullptr);
    // The version given here is ignored; reading it back yields the fixed version of the report
    // code.
    r->SetVersion("1.0");
    EXPECT_EQ(r->Version(), "4.6.8");
    EXPECT_EQ(r->ScriptText()->Text(), "begin\r\n\r\nend.\r\n");
    r->Free();
}

TEST(ReportStyles, NamesAreUniqueAndSheetsReapply)
{
    TqvbReport* r = BuildSampleReport();
    r->EngineOptions()->NewSilentMode = simSilent;
    TqvbStyleItem* second = r->Styles()->Add();
    // The sample report already has a style of this name in another letter case. After the refusal
    // the new item is still in the list and can be given a free name.
    EXPECT_THROW(second->SetName("BOLD"), EInvalidOperation);
    second->SetName("Italic");
    TStringStream sheet;
    r->Styles()->SaveToStream(&sheet);
    EXPECT_NE(sheet.DataString().find("<style Name=\"Styles\">"), String::npos);
    EXPECT_NE(sheet.DataString().find("<item Name=\"Italic\""), String::npos);

    TStringStream other(Header + "<style Name=\"New\"><item Name=\"Italic\"/></style>");
    // Loading a sheet replaces the styles instead of adding to them, so only Italic is left, and
    // the views are brought in line with the new set.
    r->Styles()->LoadFromStream(&other);
    EXPECT_EQ(r->Styles()->Count(), 1);
    EXPECT_EQ(dynamic_cast<TqvbMemoView*>(r->FindObject("Memo2"))->Style(), ""); // its style is gone
    TStringStream wrongRoot(Header + "<sheet/>");
    // A sheet with a foreign root raises nothing but still clears the list.
    r->Styles()->LoadFromStream(&wrongRoot);
    EXPECT_EQ(r->Styles()->Count(), 0);
    r->Free();
}

TEST(ReportPages, PaperAndBandsOnThePage)
{
    auto* r = new TqvbReport(nullptr);
    auto* page = new TqvbReportPage(r);
    EXPECT_EQ(page->PaperSize(), 9);
    EXPECT_EQ(page->PaperWidth(), 210);
    EXPECT_EQ(page->PaperHeight(), 297);
    page->SetOrientation(poLandscape);
    EXPECT_EQ(page->PaperWidth(), 297);
    // A page count below one is raised to one.
    page->SetPageCount(0);
    EXPECT_EQ(page->PageCount(), 1);
    page->LeftMargin = 30;
    page->RightMargin = 8;
    auto* band = new TqvbMasterData(page);
    band->SetBounds(0, 16, 10, 18.89765);
    auto* memo = new TqvbMemoView(band);
    memo->SetAlign(baClient);
    // The page goes first: it sets the band's width, and the band then fits the memo into that
    // width. In the other order the memo would be fitted to the 10 the band was created with. The
    // room is 297 - 30 - 8 = 259 mm.
    page->ArrangeAlignedChildren();
    band->ArrangeAlignedChildren();
    EXPECT_NEAR(band->Width(), (297 - 30 - 8) * qvbMillimetre, 1e-9);
    EXPECT_NEAR(memo->Width(), band->Width(), 1e-9);
    EXPECT_NEAR(memo->Height(), 18.89765, 1e-9);
    r->Free();
}

// A new page is the whole A4 paper in pixels; turning it turns the paper
// and its margins; columns share the room between the margins.
TEST(ReportPages, SizeOrientationMarginsAndColumns)
{
    auto* r = new TqvbReport(nullptr);
    auto* page = new TqvbReportPage(r);
    // At 96 pixels to the inch, 210 mm is 793.7 and 297 mm is 1122.5 pixels, rounded to 794 and
    // 1123.
    EXPECT_EQ(page->Width(), 794);
    EXPECT_EQ(page->Height(), 1123);
    page->LeftMargin = 20;
    page->RightMargin = 8;
    page->TopMargin = 5;
    page->BottomMargin = 12;
    page->SetOrientation(poLandscape);
    EXPECT_EQ(page->Width(), 1123);
    EXPECT_EQ(page->Height(), 794);
    // left <- top, right <- bottom, top <- right, bottom <- left
    EXPECT_EQ((std::vector<Extended>{page->LeftMargin, page->RightMargin, page->TopMargin, page->BottomMargin}),
              (std::vector<Extended>{5, 12, 8, 20}));
    // Turning back is the opposite quarter turn, not the same one again: left takes bottom, right
    // takes top, top takes left and bottom takes right. Repeating the first turn would give 8, 20,
    // 12, 5 instead of the starting 20, 8, 5, 12.
    page->SetOrientation(poPortrait);
    EXPECT_EQ((std::vector<Extended>{page->LeftMargin, page->RightMargin, page->TopMargin, page->BottomMargin}),
              (std::vector<Extended>{20, 8, 5, 12}));
    // A width set by hand no longer belongs to a listed paper, so the size code turns into 256,
    // the Windows code for a custom size. 100 mm is 377.95 pixels, rounded to 378.
    page->SetPaperWidth(100);
    EXPECT_EQ(page->PaperSize(), 256);
    EXPECT_EQ(page->Width(), 378);
    page->SetPaperSize(11); // A5
    EXPECT_EQ(page->Height(), 794);

    // Brings back the 210 mm width, on which the column sums below depend.
    page->SetPaperSize(9);
    page->SetColumns(3); // (210 - 20 - 8) / 3 = 60.666... mm
    EXPECT_NEAR(page->ColumnWidth, 182.0 / 3, 1e-9);
    // Positions are kept as texts in millimetres from the left margin: 0, then one and two column
    // widths, so the third is about 121.33.
    ASSERT_EQ(page->ColumnPositions()->Count(), 3);
    EXPECT_EQ(page->ColumnPositions()->Strings(0), "0");
    EXPECT_NEAR(StrToFloat(page->ColumnPositions()->Strings(2)), 2 * 182.0 / 3, 1e-9);
    page->SetColumns(0);
    EXPECT_EQ(page->ColumnPositions()->Count(), 0);

    // Kinds by the kind table, the first band of a class, subreport owner.
    auto* title = new TqvbReportTitle(page);
    auto* master = new TqvbMasterData(page);
    auto* detail = new TqvbDetailData(page);
    auto* overlay = new TqvbOverlay(page);
    auto* null = new TqvbNullBand(page);
    // 0 is the kind of a title and also the answer for a null band, a page and a null pointer, so
    // 0 alone does not prove that the object is a title.
    EXPECT_EQ((std::vector<int>{GetBandKind(title), GetBandKind(master), GetBandKind(detail), GetBandKind(overlay),
                                GetBandKind(null), GetBandKind(page), GetBandKind(nullptr)}),
              (std::vector<int>{0, 6, 7, 17, 0, 0, 0}));
    // Descendants count as well: the master band is asked for through its base class and is found
    // ahead of the detail band, which was created later.
    EXPECT_EQ(page->FirstBandOfClass(TqvbDataBand::StaticClass()), master);
    EXPECT_EQ(page->FirstBandOfClass(TqvbDetailData::StaticClass()), detail);
    EXPECT_EQ(page->FirstBandOfClass(TqvbPageFooter::StaticClass()), nullptr);
    EXPECT_FALSE(page->HasSubreportOwner());
    auto* sub = new TqvbSubreport(master);
    // Giving the subreport its page also makes the link back, which is what HasSubreportOwner
    // reports.
    sub->SetPage(new TqvbReportPage(r));
    EXPECT_TRUE(sub->Page()->HasSubreportOwner());
    EXPECT_EQ(sub->Font()->Name(), "Tahoma");
    EXPECT_EQ(sub->Color(), static_cast<TColor>(0xC0C0C0));
    EXPECT_EQ(sub->Frame()->Typ(), (TqvbFrameTypes{ftLeft, ftRight, ftTop, ftBottom}));
    auto* data = new TqvbDataPage(r);
    EXPECT_EQ(data->Width(), 1000);
    EXPECT_EQ(data->Height(), 1000);
    // Kind names: resource texts, their names where the table has none.
    EXPECT_EQ((std::vector<String>{master->GetKindName(), title->GetKindName(), page->GetKindName(),
                                   data->GetKindName(), sub->GetKindName()}),
              (std::vector<String>{GetText("obDataBand"), GetText("obBand"), GetText("obRepPage"),
                                   GetText("obDataPage"), GetText("obSubRep")}));
    r->Free();
}

TEST(ReportViews, LinesShapesAndPictures)
{
    struct LineCase {
        Extended w, h, wantW, wantH;
        TqvbFrameType side;
    };
    // Straightening drops the shorter side: 10 by 50 becomes an upright line of width 0 drawn as a
    // left side, and 50 by 10 a level one of height 0 drawn as a top side.
    for (const LineCase& c : {LineCase{10, 50, 0, 50, ftLeft}, LineCase{50, 10, 50, 0, ftTop}}) {
        TqvbLineView line(nullptr);
        line.SetBounds(0, 0, c.w, c.h);
        line.Straighten();
        EXPECT_EQ(line.Width(), c.wantW);
        EXPECT_EQ(line.Height(), c.wantH);
        EXPECT_EQ(line.Frame()->Typ(), TqvbFrameTypes().Include(c.side));
    }
    TqvbShapeView shape(nullptr);
    shape.SetBounds(0, 0, 40, 20);
    shape.SetShape(skRoundRectangle);
    // The corner is worked out along with the drawing rectangle, so this call has to come before
    // CornerSize is read. For 40 by 20 it is 5, a quarter of the shorter side.
    shape.ComputeDrawRect(nullptr, 1, 1, 0, 0);
    EXPECT_EQ(shape.CornerSize(), 5);

    TqvbPictureView pic(nullptr);
    TMemoryStream empty;
    // Failure is told by the returned code, not by an exception: 0x80070057 is the Windows code
    // for an invalid argument, and 0 means success.
    EXPECT_EQ(pic.LoadPictureFromStream(&empty, true), 0x80070057u);
    TMemoryStream five;
    five.Write("ABCDE", 5);
    EXPECT_EQ(pic.LoadPictureFromStream(&five, true), 0x80070057u);

    // A bitmap behind the 8-byte blob header loads; its size follows.
    TBitmap bmp;
    bmp.SetWidth(3);
    bmp.SetHeight(2);
    TMemoryStream raw;
    bmp.SaveToStream(&raw);
    TMemoryStream blob;
    // The header is two words and a four-byte length, 2 + 2 + 4 = 8 bytes, followed by the bitmap
    // file itself.
    Word w1 = 1, w2 = 0x0100;
    Cardinal len = static_cast<Cardinal>(raw.Size());
    blob.Write(&w1, 2);
    blob.Write(&w2, 2);
    blob.Write(&len, 4);
    // Saving leaves raw at its end, and copying starts from the current position. The finished
    // blob is not rewound in the same way, so LoadPictureFromStream has to go to the start itself.
    raw.SetPosition(0);
    blob.CopyFrom(&raw, raw.Size());
    // Set before the load, so that the view takes its size, 3 by 2, from the picture.
    pic.SetAutoSize(true);
    EXPECT_EQ(pic.LoadPictureFromStream(&blob, true), 0u);
    EXPECT_EQ(pic.Width(), 3);
    EXPECT_EQ(pic.Height(), 2);
    EXPECT_TRUE(pic.PictureChanged());

    // A JPEG (2 x 3 pixels, made by ImageMagick) is known by its first two
    // bytes; the same start followed by rubbish is refused.
    static const unsigned char jpeg[] = {
        0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
        0x00, 0x01, 0x00, 0x00, 0xFF, 0xDB, 0x00, 0x43, 0x00, 0x03, 0x02, 0x02, 0x03, 0x02, 0x02, 0x03,
        0x03, 0x03, 0x03, 0x04, 0x03, 0x03, 0x04, 0x05, 0x08, 0x05, 0x05, 0x04, 0x04, 0x05, 0x0A, 0x07,
        0x07, 0x06, 0x08, 0x0C, 0x0A, 0x0C, 0x0C, 0x0B, 0x0A, 0x0B, 0x0B, 0x0D, 0x0E, 0x12, 0x10, 0x0D,
        0x0E, 0x11, 0x0E, 0x0B, 0x0B, 0x10, 0x16, 0x10, 0x11, 0x13, 0x14, 0x15, 0x15, 0x15, 0x0C, 0x0F,
        0x17, 0x18, 0x16, 0x14, 0x18, 0x12, 0x14, 0x15, 0x14, 0xFF, 0xDB, 0x00, 0x43, 0x01, 0x03, 0x04,
        0x04, 0x05, 0x04, 0x05, 0x09, 0x05, 0x05, 0x09, 0x14, 0x0D, 0x0B, 0x0D, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14,
        0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0x14, 0xFF, 0xC0,
        0x00, 0x11, 0x08, 0x00, 0x03, 0x00, 0x02, 0x03, 0x01, 0x11, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
        0x01, 0xFF, 0xC4, 0x00, 0x14, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x08, 0xFF, 0xC4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xC4, 0x00,
        0x15, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x07, 0x09, 0xFF, 0xC4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01,
        0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3F, 0x00, 0x3A, 0x03, 0x15, 0x4D, 0xFF, 0xD9
    };
    TMemoryStream photo;
    photo.Write(jpeg, sizeof jpeg);
    EXPECT_EQ(pic.LoadPictureFromStream(&photo, true), 0u);
    EXPECT_EQ(pic.Width(), 2);
    EXPECT_EQ(pic.Height(), 3);
    TMemoryStream broken;
    // The two-byte mark is enough to choose the JPEG reader but not to satisfy it, and its failure
    // comes back as the same code as for unknown data.
    broken.Write(jpeg, 2);
    broken.Write("not a picture", 13);
    EXPECT_EQ(pic.LoadPictureFromStream(&broken, true), 0x80070057u);
}

namespace {
// Counts how often a run begins and ends. It derives from TObject because the notify events are
// bound to an object and one of its methods.
struct DocEvents : TObject {
    int begun = 0, ended = 0;
    void Begin(TObject*) { ++begun; }
    void End(TObject*) { ++ended; }
};
} // namespace

TEST(ReportScript, CompiledAndRunBeforeTheEngine)
{
    RecordingEngineScope engine;
    TqvbReport* r = BuildSampleReport();
    r->EngineOptions()->NewSilentMode = simSilent;
    r->EngineOptions()->DestroyForms = false; // keep what the script did
    dynamic_cast<TqvbMemoView*>(r->FindObject("Memo1"))->Highlight()->SetCondition("Get('Line') > 1");
    r->Variables()->SetVariable("element", Variant(String("a\r\nb")));
    DocEvents events;
    r->OnBeginDoc = TNotifyEvent(&events, &DocEvents::Begin);
    r->OnEndDoc = TNotifyEvent(&events, &DocEvents::End);
    r->ScriptText()->SetText("begin\r\n  Set('Started', Get('Count') + 1)\r\nend.");
    ASSERT_TRUE(r->GeneratePages(true)) << r->ErrorList()->Text();
    // Count is 3 in the sample report, so the script stores 4. It can be read after the run only
    // because DestroyForms is off; otherwise the report would be put back as it was before.
    EXPECT_EQ(r->Variables()->GetVariable("Started").AsInteger(), 4);
    EXPECT_EQ(RecorderOf(r)->runs, 1);
    EXPECT_EQ(events.ended, 1);

    // An assignment with nothing on its right side, which cannot be compiled.
    r->ScriptText()->SetText("begin\r\n  x := \r\nend.");
    EXPECT_FALSE(r->GeneratePages(true));
    EXPECT_EQ(RecorderOf(r)->runs, 1); // the engine did not run
    // The begin event comes before the script is compiled, so it has fired for both runs. The end
    // event belongs to a finished run and stays at 1.
    EXPECT_EQ(events.begun, 2);
    EXPECT_EQ(events.ended, 1);
    ASSERT_EQ(r->ErrorList()->Count(), 1);
    EXPECT_NE(r->ErrorList()->Strings(0).find(":"), String::npos) << r->ErrorList()->Strings(0);
    r->Free();
}

// Only the six hatch styles have a pattern: a clear brush adds nothing.
namespace {
// Paints the view at 5,5 with size 20 by 20 on a white 40 by 40 bitmap and returns the pixels row
// by row, so the pixel x,y is at y * 40 + x. The view keeps the bounds and brush style set here.
std::vector<TColor> Draw(TqvbView* view, TBrushStyle style)
{
    TBitmap bmp;
    bmp.SetWidth(40);
    bmp.SetHeight(40);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 40, 40));
    view->SetBounds(5, 5, 20, 20);
    view->SetBrushStyle(style);
    // A shape is drawn by its own method. For other views the base method is called by name, which
    // bypasses their override, so a memo yields background and frame without its text.
    if (dynamic_cast<TqvbShapeView*>(view))
        view->DrawOnCanvas(bmp.Canvas(), 1, 1, 0, 0);
    else
        view->TqvbView::DrawOnCanvas(bmp.Canvas(), 1, 1, 0, 0);
    std::vector<TColor> pixels;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            pixels.push_back(bmp.Canvas()->Pixels(x, y));
    return pixels;
}

// Counts pixels whose low byte, the red part of a TColor, is below 128. Black counts; white and
// pure red do not.
int Dark(const std::vector<TColor>& pixels)
{
    int dark = 0;
    for (TColor c : pixels)
        dark += (c & 0xFF) < 128;
    return dark;
}
} // namespace

TEST(ReportViews, ClearBrushPaintsNoHatch)
{
    TqvbMemoView memo(nullptr);
    EXPECT_EQ(Dark(Draw(&memo, bsClear)), 0);
    EXPECT_EQ(Dark(Draw(&memo, bsSolid)), 0);
    EXPECT_GT(Dark(Draw(&memo, bsCross)), 0);
    // A shape with a clear brush looks as with a solid one: outline only.
    TqvbShapeView shape(nullptr);
    // Whole bitmaps are compared, so a single differing pixel would show.
    EXPECT_EQ(Draw(&shape, bsClear), Draw(&shape, bsSolid));
    EXPECT_NE(Draw(&shape, bsDiagCross), Draw(&shape, bsSolid));
}

// A hatched background is outlined with the canvas's pen, though nothing
// has put that pen into the device yet.
TEST(ReportViews, HatchIsOutlinedWithTheCanvasPen)
{
    TBitmap bmp;
    bmp.SetSize(40, 40);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(TRect(0, 0, 40, 40));
    bmp.Canvas()->Pen()->SetColor(clRed);
    TqvbMemoView memo(nullptr);
    memo.SetBounds(5, 5, 20, 20);
    memo.SetBrushStyle(bsHorizontal);
    memo.TqvbView::DrawOnCanvas(bmp.Canvas(), 1, 1, 0, 0);
    // The view starts at 5 and is 20 wide, which puts the right side of the outline at column 25;
    // column 27 lies outside and keeps the ground colour.
    EXPECT_EQ(bmp.Canvas()->Pixels(5, 14), clRed);  // left side
    EXPECT_EQ(bmp.Canvas()->Pixels(25, 14), clRed); // right side, one past X1
    EXPECT_EQ(bmp.Canvas()->Pixels(27, 14), clWhite);
}

// A subreport shows its name inside its frame; a dashed diagonal line shows
// the object's colour in its gaps.
TEST(ReportViews, SubreportNameAndDiagonalLineGaps)
{
    // Draws a view on an 80 by 40 ground and returns the number of dark pixels and of pure lime
    // ones. Lime has no red part and so counts as dark too, which is why the subreport check uses
    // the first number and the line checks the second.
    auto darkInside = [](TqvbView* view, TColor ground) {
        TBitmap bmp;
        bmp.SetSize(80, 40);
        bmp.Canvas()->Brush()->SetColor(ground);
        bmp.Canvas()->FillRect(TRect(0, 0, 80, 40));
        view->DrawOnCanvas(bmp.Canvas(), 1, 1, 0, 0);
        int dark = 0, colour = 0;
        // Two pixels are left out along each edge, so the frame of a view that fills the bitmap is
        // not counted.
        for (int y = 2; y < 38; ++y)
            for (int x = 2; x < 78; ++x) {
                TColor c = bmp.Canvas()->Pixels(x, y);
                // The limit of 64 keeps a grey background of 0xC0, which is 192, out of the count
                // and leaves the letters in.
                dark += (c & 0xFF) < 64;
                colour += c == clLime;
            }
        return std::pair<int, int>{dark, colour};
    };
    TqvbSubreport sub(nullptr);
    sub.SetName("Subreport1");
    sub.SetBounds(0, 0, 80, 40);
    EXPECT_GT(darkInside(&sub, clWhite).first, 0) << "the name is written";

    TqvbLineView line(nullptr);
    line.SetBounds(4, 4, 70, 30);
    line.SetDiagonal(true);
    line.Frame()->SetStyle(fsDash);
    line.SetColor(clLime);
    EXPECT_GT(darkInside(&line, clWhite).second, 0) << "gaps in the object's colour";
    line.SetColor(clNone);
    EXPECT_EQ(darkInside(&line, clWhite).second, 0) << "no colour: the gaps show the ground";
}

// A dashed side is drawn with a pen of width 1, however wide its line: a
// wide dashed left side starts at the top edge, not a pixel above it.
TEST(ReportFrameSides, DashedWideLeftSideStartsAtTheTopEdge)
{
    TqvbMemoView view(nullptr);
    view.Frame()->SetTyp(TqvbFrameTypes{ftLeft});
    view.Frame()->SetStyle(fsDash);
    view.Frame()->SetWidth(2);
    // Draw places the view's top edge at row 5, so row 4 is just above it and row 6 is within the
    // side. Columns 3 to 8 take in the whole width of the line around column 5.
    std::vector<TColor> pixels = Draw(&view, bsSolid);
    int above = 0, side = 0;
    for (int x = 3; x < 9; ++x) {
        above += (pixels[4 * 40 + x] & 0xFF) < 128;
        side += (pixels[6 * 40 + x] & 0xFF) < 128;
    }
    // Guards the next check: with no side drawn at all, nothing would be found above the edge
    // either.
    EXPECT_GT(side, 0);
    EXPECT_EQ(above, 0);
}

// A bracketed expression in a view's tag or link whose value is Null puts
// nothing in its place, as it does in a text.
TEST(ReportViews, NullValuesInTagAndLinkBecomeEmptyTexts)
{
    auto* report = new TqvbReport(nullptr);
    TScopeExit freeReport([&] { report->Free(); });
    auto* page = new TqvbReportPage(report);
    auto* band = new TqvbMasterData(page);
    auto* view = new TqvbShapeView(band);
    // A variable that exists with a Null value, which is not the same as an unknown name.
    report->Variables()->SetVariable("Missing", Variant::Null());
    report->Variables()->SetVariable("Id", Variant(7));
    view->SetTagStr("id=[Missing];n=[Id]");
    view->SetURL("http://host/[Missing]");
    // Replaces the bracketed parts in place, so TagStr and URL afterwards return the results and
    // no longer the expressions.
    view->FetchData();
    EXPECT_EQ(view->TagStr(), "id=;n=7");
    EXPECT_EQ(view->URL(), "http://host/");
}

namespace {
// A preview control that only notes how often it was attached.
class TNotingPreview : public TqvbCustomPreview {
public:
    explicit TNotingPreview(TComponent* owner) : TqvbCustomPreview(owner) {}
    // The only override that does anything; the count lets a test see that a load attached the
    // preview once more.
    void AttachPages() override { ++attached; }
    void SuspendPainting() override {}
    void ResumePainting() override {}
    void Rebuild() override {}
    void GenerationStarted(TqvbReport*, TqvbProgressType, int) override {}
    void GenerationProgress(TqvbReport*, TqvbProgressType, int) override {}
    void GenerationStopped(TqvbReport*, TqvbProgressType, int) override {}
    int attached = 0;
};
} // namespace

// The preview a report shows in belongs to a form: a saved report names
// none, and a loaded one, even one whose file names a preview, stays shown
// in the one it had.
TEST(ReportLoad, PreviewIsNeitherWrittenNorTakenFromTheFile)
{
    // The form is the owner of both previews and of the report, so nothing is freed by hand, and a
    // name in the file could be resolved to a preview next to the report.
    TComponent form(nullptr);
    form.SetName("ReportForm");
    auto* shown = new TNotingPreview(&form);
    shown->SetName("ShownPreview");
    auto* named = new TNotingPreview(&form);
    named->SetName("NamedPreview");
    TqvbReport* r = BuildSampleReport(&form);
    r->SetPreview(shown);

    const String xml = ReportToXML(r);
    EXPECT_EQ(xml.find("ShownPreview"), String::npos) << xml;
    EXPECT_EQ(r->Preview(), shown);

    String linking = xml;
    const String open = "<TqvbReport";
    ASSERT_NE(linking.find(open), String::npos);
    // The attribute goes in right behind the first match, which is the root element. Page elements
    // begin with the same letters but come later in the text.
    linking.insert(linking.find(open) + open.size(), " Preview=\"NamedPreview\"");
    // Taken just before the load, since setting the preview may already have attached it; only the
    // growth from here on counts.
    const int attached = shown->attached;
    LoadReportXML(r, linking);
    EXPECT_EQ(r->Preview(), shown) << r->ErrorList()->Text();
    EXPECT_EQ(shown->Report, r);
    EXPECT_EQ(named->Report, nullptr) << "a preview the file names is let go";
    EXPECT_GT(shown->attached, attached) << "the kept preview is attached again";
}
