#include "EngineFixture.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include <psapi.h>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Picture.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbShapes.h"
#include <set>

namespace {
std::map<String, Variant> NumberRow(int i) { return {{"N", Variant(i + 1)}}; }

String TempPath(const char* name)
{
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof(dir), dir);
    return String(dir) + name;
}

String FileText(const String& path)
{
    TFileStream file(path, fmOpenRead);
    String text(static_cast<std::size_t>(file.Size()), '\0');
    file.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    return text;
}

void WriteFileText(const String& path, const String& text)
{
    TFileStream file(path, fmCreate);
    file.WriteBuffer(text.data(), static_cast<Int64>(text.size()));
}

double PrivateMB()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.PagefileUsage) / (1024.0 * 1024.0);
}
} // namespace

// A prepared list of five pages with a picture, saved and read back into
// another report: the same pages, texts and settings.
struct PreparedFileFixture : EngineFixture {
    void Build(int rows = 20)
    {
        SetRows(rows, NumberRow);
        auto* header = AddBand<TqvbPageHeader>("PageHeader1", 0, 20);
        AddMemo(header, "HeaderMemo", L"Стр. [Page#] из [TotalPages#]");
        auto* picture = new TqvbPictureView(header);
        picture->SetName("Logo");
        picture->SetBounds(200, 0, 16, 16);
        TBitmap bitmap;
        bitmap.SetSize(4, 4);
        bitmap.Canvas()->Brush()->SetColor(clRed);
        bitmap.Canvas()->FillRect(Rect(0, 0, 4, 4));
        picture->Picture()->Assign(&bitmap);
        auto* master = AddBand<TqvbMasterData>("MasterData1", 40, 20);
        master->SetDataSet(ds);
        AddMemo(master, "RowMemo", L"Строка [Rows.\"N\"] «итог»");
        report->EngineOptions()->DoublePass = true;
        report->PreviewOptions()->OutlineWidth = 200;
        report->ReportOptions()->Name = "Сверка & итоги";
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        ASSERT_GE(Pages()->GetPageCount(), 3);
    }
};

TEST_F(PreparedFileFixture, SavedAndLoadedAgain)
{
    Build();
    TMemoryStream saved;
    Pages()->SaveToStream(&saved);
    String text(static_cast<const char*>(saved.Memory()), static_cast<std::size_t>(saved.Size()));
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("<picturecache>"), String::npos);
    EXPECT_NE(text.find("ld=\"0\""), String::npos) << "pages from the third on are marked unloadable";
    EXPECT_NE(text.find("ReportOptions.Name=\"Сверка &#38; итоги\""), String::npos) << "escaped";

    ReportSetup other;
    TqvbPreviewPages* loaded = other.Pages();
    for (bool partial : {false, true}) {
        auto* stream = new TMemoryStream;
        stream->LoadFromStream(&saved);
        stream->SetPosition(0);
        loaded->LoadFromStream(stream, partial);
        if (!partial)
            delete stream; // a partial load keeps the stream for the pages still on it
        ASSERT_EQ(loaded->GetPageCount(), Pages()->GetPageCount()) << partial;
        EXPECT_EQ(other.report->ReportOptions()->Name, "Сверка & итоги");
        EXPECT_EQ(other.report->PreviewOptions()->OutlineWidth, 200);
        EXPECT_EQ(other.report->DataSets()->Count(), 1) << "the rest of the report stays as it was";
        for (int i = 0; i < Pages()->GetPageCount(); ++i)
            EXPECT_EQ(other.PageTexts(i), PageTexts(i)) << "page " << i << (partial ? " partial" : "");
        TqvbReportPage* first = loaded->LoadPage(0);
        auto* logo = dynamic_cast<TqvbPictureView*>(first->FindObject("Logo"));
        ASSERT_NE(logo, nullptr);
        ASSERT_NE(logo->Picture()->Graphic(), nullptr) << "the picture comes back from the file's cache";
        EXPECT_EQ(logo->Picture()->Width(), 4);
    }
    // saving what was loaded gives the same document again
    TMemoryStream again;
    loaded->SaveToStream(&again);
    EXPECT_EQ(String(static_cast<const char*>(again.Memory()), static_cast<std::size_t>(again.Size())), text);
}

// Objects a host makes while the pages are prepared may have no name or a
// name a stored object already has; their copies get names of their own,
// so that a saved file finds each of them again.
TEST_F(PreparedFileFixture, ObjectsMadeDuringTheRunAreFoundInTheSavedFile)
{
    auto* master = AddBand<TqvbMasterData>("MasterData1", 0, 20);
    TqvbMemoView* first = AddMemo(master, "A", L"fixed");
    Pages()->StoreSourcePage(page);
    first->SetName("Renamed");
    TqvbMemoView* sameName = AddMemo(master, "A", L"same name", 100, 50);
    TqvbMemoView* unnamed = AddMemo(master, "", L"no name", 200, 50);
    auto* lateBand = AddBand<TqvbChild>("", 40, 20);
    AddMemo(lateBand, "", L"inner");
    for (TqvbComponent* object : {static_cast<TqvbComponent*>(sameName), static_cast<TqvbComponent*>(unnamed),
                                  static_cast<TqvbComponent*>(lateBand)})
        Pages()->StoreSourceObject(object);
    std::set<String> paths;
    for (const char* shortName : {"m1", "m2", "m3", "m4", "b1", "b2"})
        paths.insert(AnsiLowerCase(Pages()->ShortNames().SourcePath(shortName)));
    EXPECT_EQ(paths.size(), 6u) << "every copy has a path of its own";
    EXPECT_EQ(Pages()->Counterpart(first)->Name(), "A") << "objects stored with the page keep their names";

    Pages()->StartOutputPage(page);
    Pages()->AppendObject(master);
    Pages()->AppendObject(lateBand);
    TMemoryStream saved;
    Pages()->SaveToStream(&saved);
    saved.SetPosition(0);
    ReportSetup other;
    ASSERT_NO_THROW(other.Pages()->LoadFromStream(&saved));
    EXPECT_EQ(other.PageTexts(0), (std::vector<String>{"fixed", "same name", "no name", "inner"}));
}

// After a partial load the pages from the third on are still read from
// the stream. Saving into that very stream reads them all first and then
// writes the whole document over it, as a save elsewhere does; the pages
// still show. A full load keeps no stream.
TEST_F(PreparedFileFixture, PartialLoadKeepsReadingItsStream)
{
    Build(60);
    const int last = Pages()->GetPageCount() - 1;
    ASSERT_GT(last + 1, 3) << "pages from the third on are read on demand";
    TMemoryStream saved;
    Pages()->SaveToStream(&saved);
    const String text(static_cast<const char*>(saved.Memory()), static_cast<std::size_t>(saved.Size()));
    ReportSetup other;
    TqvbPreviewPages* loaded = other.Pages();

    TMemoryStream whole;
    whole.LoadFromStream(&saved);
    whole.SetPosition(0);
    loaded->LoadFromStream(&whole, false);
    EXPECT_FALSE(loaded->PartialLoad());
    EXPECT_EQ(loaded->IOStream(), nullptr);

    auto* source = new TMemoryStream; // the pages own it once loaded
    source->LoadFromStream(&saved);
    source->SetPosition(0);
    loaded->LoadFromStream(source, true);
    EXPECT_TRUE(loaded->PartialLoad());
    EXPECT_EQ(loaded->IOStream(), source);
    TqvbXMLItem* pages = loaded->Document()->Root()->FindOrAddItem("previewpages");
    for (int i = 2; i <= last; ++i)
        ASSERT_FALSE(pages->Items(i)->Loaded()) << "page " << i << " not read yet";
    source->SetPosition(0);
    loaded->SaveToStream(source);
    EXPECT_EQ(String(static_cast<const char*>(source->Memory()), static_cast<std::size_t>(source->Size())), text);
    for (int i = 0; i <= last; ++i)
        EXPECT_EQ(other.PageTexts(i), PageTexts(i)) << "page " << i;

    TMemoryStream copy;
    loaded->SaveToStream(&copy);
    EXPECT_EQ(String(static_cast<const char*>(copy.Memory()), static_cast<std::size_t>(copy.Size())), text);
    EXPECT_EQ(loaded->IOStream(), source) << "a save elsewhere leaves the source as it was";
    loaded->Clear();
    EXPECT_FALSE(loaded->PartialLoad());
    EXPECT_EQ(loaded->IOStream(), nullptr);
}

// A file that does not read as a prepared report (cut short, another XML
// document, a page or name that points nowhere) raises a clear error and
// leaves the pages being shown untouched.
TEST_F(PreparedFileFixture, DamagedOrForeignFileLeavesPagesUntouched)
{
    Build();
    TMemoryStream good;
    Pages()->SaveToStream(&good);
    String text(static_cast<const char*>(good.Memory()), static_cast<std::size_t>(good.Size()));
    String before = Pages()->SaveToText();
    int pages = Pages()->GetPageCount();

    auto replaced = [&](const String& from, const String& to) {
        String s = text;
        std::size_t at = s.find(from);
        EXPECT_NE(at, String::npos) << from;
        return at == String::npos ? s : s.replace(at, from.size(), to);
    };
    auto nested = [](const char* open, const char* close, int depth) {
        String s;
        for (int i = 0; i < depth; ++i)
            s += open;
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    String deepObjects = text, deepOutline = text;
    deepObjects.insert(deepObjects.find("<page0>") + 7, nested("<m1>", "</m1>", 10000));
    deepOutline.replace(deepOutline.find("<outline/>"), 10,
                        "<outline>" + nested("<item text=\"x\" page=\"0\" top=\"0\">", "</item>", 10000) + "</outline>");
    struct Case {
        const char* what;
        String file;
    } cases[] = {
        {"page objects nested 10,000 deep", deepObjects},
        {"outline nested 10,000 deep", deepOutline},
        {"cut short", text.substr(0, text.size() / 2)},
        {"empty", String()},
        {"another document", "<?xml version=\"1.0\"?>\n<settings a=\"1\"/>\n"},
        {"page of an unknown source page", replaced("<page0", "<page7")},
        {"name of a missing object", replaced("Page0.RowMemo", "Page0.Nothing")},
        {"object of no known name", replaced("<m1 ", "<zz9 ")},
        {"picture bytes not hexadecimal", replaced("stream=\"", "stream=\"ZZ")},
    };
    for (const Case& c : cases) {
        TMemoryStream bad;
        bad.Write(c.file.data(), static_cast<Int64>(c.file.size()));
        bad.SetPosition(0);
        try {
            Pages()->LoadFromStream(&bad);
            ADD_FAILURE() << c.what << " was loaded";
        } catch (const EqvbFileError& e) {
            EXPECT_NE(e.Message.find("не является подготовленным отчётом"), String::npos) << c.what << ": "
                                                                                         << e.Message;
        }
        EXPECT_EQ(Pages()->GetPageCount(), pages) << c.what;
        EXPECT_EQ(Pages()->SaveToText(), before) << c.what;
        EXPECT_EQ(PageTexts(0).front(), "Стр. 1 из " + IntToStr(pages)) << c.what;
    }
}

TEST_F(PreparedFileFixture, FilesMissingOrPresent)
{
    Build();
    String path = TempPath("xmlt_prepared.qp3");
    Pages()->SaveToFile(path);
    ReportSetup other;
    EXPECT_TRUE(other.Pages()->LoadFromFile(path));
    EXPECT_EQ(other.Pages()->GetPageCount(), Pages()->GetPageCount());
    DeleteFileA(path.c_str());

    // missing: false and untouched, or the file error when asked for
    EXPECT_FALSE(other.Pages()->LoadFromFile(path));
    EXPECT_EQ(other.Pages()->GetPageCount(), Pages()->GetPageCount());
    EXPECT_THROW(other.Pages()->LoadFromFile(path, true), EFOpenError);
    EXPECT_EQ(other.Pages()->GetPageCount(), Pages()->GetPageCount());
}

TEST_F(PreparedFileFixture, WholeDotMatrixPageReplacesAPageAndSurvivesTheFile)
{
    Build();
    auto* dmp = new TqvbDMPPage(nullptr);
    dmp->SetName("Page1");
    dmp->SetPaperWidth(210);
    dmp->SetPaperHeight(297);
    Pages()->ReplacePage(1, dmp);
    dmp->Free();
    auto check = [&](const char* road) {
        int w = 0, h = 0;
        Pages()->GetPageExtent(1, w, h);
        EXPECT_GT(w, 0) << road;
        EXPECT_GT(h, 0) << road;
        TqvbReportPage* loaded = Pages()->LoadPage(1);
        ASSERT_NE(loaded, nullptr) << road;
        EXPECT_EQ(loaded->ClassName(), "TqvbDMPPage") << road;
    };
    check("replaced");
    TMemoryStream file;
    Pages()->SaveToStream(&file);
    file.SetPosition(0);
    Pages()->LoadFromStream(&file);
    check("saved and loaded");
}

// A partial load takes its stream over only when it succeeds; loading again
// from the stream the pages already read from keeps that stream alive; a
// source page of a class this program does not know is read as a report page.
TEST_F(PreparedFileFixture, PartialLoadsLeaveStreamsWithTheirOwners)
{
    Build(60);
    TMemoryStream saved;
    Pages()->SaveToStream(&saved);
    const String text(static_cast<const char*>(saved.Memory()), static_cast<std::size_t>(saved.Size()));
    const int count = Pages()->GetPageCount();
    ReportSetup other;
    TqvbPreviewPages* loaded = other.Pages();
    auto streamOf = [](const String& s) {
        auto* stream = new TMemoryStream;
        stream->Write(s.data(), static_cast<Int64>(s.size()));
        stream->SetPosition(0);
        return stream;
    };

    String damaged = text;
    damaged.replace(damaged.find("Page0.RowMemo"), 13, "Page0.Nothing");
    TMemoryStream* callers = streamOf(damaged);
    EXPECT_THROW(loaded->LoadFromStream(callers, true), EqvbFileError);
    ASSERT_TRUE(IsLiveObject(callers)) << "a failed load leaves the stream to its caller";
    EXPECT_EQ(loaded->IOStream(), nullptr);
    callers->Free();

    TMemoryStream* source = streamOf(text);
    loaded->LoadFromStream(source, true);
    source->SetPosition(0);
    loaded->LoadFromStream(loaded->IOStream(), true);
    ASSERT_TRUE(IsLiveObject(source));
    EXPECT_EQ(loaded->IOStream(), source);
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(other.PageTexts(i), PageTexts(i)) << "page " << i;

    String future = text;
    for (std::size_t at; (at = future.find("TqvbReportPage")) != String::npos;)
        future.replace(at, 14, "TqvbFuturePage");
    TMemoryStream unknown;
    unknown.Write(future.data(), static_cast<Int64>(future.size()));
    unknown.SetPosition(0);
    loaded->LoadFromStream(&unknown, false);
    EXPECT_EQ(loaded->GetPageCount(), count);
    EXPECT_EQ(other.PageTexts(count - 1), PageTexts(count - 1));
}

// A saved file whose second page is made to hold more than any run could
// put on a page, while the file stays small: many bare items each of
// which builds a whole object, or items that each stand for a source object
// whose text was made long. Showing that page is refused with the user's
// message before one of its objects is built; the other pages of the file
// still read and paint, and the process takes no memory for the refused one.
TEST_F(PreparedFileFixture, PageTooCostlyToBuildIsRefusedAndTheOthersStillShow)
{
    Build();
    const int count = Pages()->GetPageCount();
    std::vector<std::vector<String>> sound;
    for (int i = 0; i < count; ++i)
        sound.push_back(PageTexts(i));
    const String path = TempPath("xmlt_costly_page.qp3");
    Pages()->SaveToFile(path);
    const String saved = FileText(path);
    DeleteFileA(path.c_str());

    // The second output page, its items put first; the source object the
    // row text objects are built from, its text replaced.
    auto damaged = [&](int items, std::size_t sourceText) {
        String text = saved;
        std::size_t page = text.find("<page0", text.find("<page0") + 1);
        EXPECT_NE(page, String::npos);
        String run;
        for (int i = 0; i < items; ++i)
            run += "<m2/>";
        text.insert(text.find('>', page) + 1, run);
        if (sourceText) {
            const String key = "<TqvbMemoView Name=\"RowMemo\"";
            std::size_t from = text.find("Text=\"", text.find(key)) + 6, to = text.find('"', from);
            text.replace(from, to - from, String(sourceText, 'x'));
        }
        return text;
    };
    // An object built from a stored item is reckoned at no less than 4 KB;
    // 2 * 128 MB is the most a page may cost.
    const struct {
        const char* what;
        int items;
        std::size_t sourceText;
    } cases[] = {
        {"70,000 bare items", 70000, 0},
        {"1,100 items of a 256 KB source text", 1100, 256 * 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const String file = damaged(c.items, c.sourceText);
        ASSERT_LT(file.size(), 1u << 20) << "the file itself is small";
        WriteFileText(path, file);
        ReportSetup other;
        TqvbPreviewPages* loaded = other.Pages();
        ASSERT_TRUE(loaded->LoadFromFile(path));
        DeleteFileA(path.c_str());
        ASSERT_EQ(loaded->GetPageCount(), count);

        TBitmap bitmap;
        bitmap.SetSize(200, 150);
        // Asked again once the other pages are open: refused again.
        for (int round = 0; round < 2; ++round) {
            const double before = PrivateMB();
            try {
                loaded->PaintPage(1, bitmap.Canvas(), 0.25, 0.25, 0, 0);
                ADD_FAILURE() << "the page was shown";
            } catch (const EqvbFileError&) {
                ADD_FAILURE() << "refused as a damaged file, not as a page too large";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message, "Страница 2 отчёта больше 256 МБ: она не показывается");
            }
            EXPECT_LT(PrivateMB() - before, 32.0) << "round " << round << ": objects were built";
            // the other pages read, paint and keep their texts
            for (int i : {0, count - 1}) {
                EXPECT_NO_THROW(loaded->PaintPage(i, bitmap.Canvas(), 0.25, 0.25, 0, 0)) << "page " << i;
                EXPECT_EQ(other.PageTexts(i), sound[static_cast<std::size_t>(i)]) << "page " << i;
            }
        }
    }
}
