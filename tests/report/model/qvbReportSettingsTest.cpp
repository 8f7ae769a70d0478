/*
 * Checks where report settings are stored and how the printer named in a report's options is
 * chosen. The registry store is written, read and listed under a key of the tests' own, then the
 * report is asked to open its store for a registry name and for a file name. The printer test
 * installs its own list in place of the program's and must put the former one back before deleting
 * its own.
 */
#include <gtest/gtest.h>
#include <memory>
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbReportSettings.h"

namespace {
const char* const TestKey = "\\Software\\XMLTsavmironTests\\Settings";
}

// The registry store reads what it wrote, values the registry typed itself
// (DWORD) as numbers, and lists and removes keys and sections.
TEST(ReportRegistryIniFile, ReadsWritesListsAndErases)
{
    TRegistryIniFile store(TestKey);
    // Values left by an interrupted run would defeat the default-value checks that follow, so the
    // store is erased before they run.
    store.EraseSection("");
    EXPECT_EQ(store.ReadString("Form.TqvbDesignerForm", "Units", "нет"), "нет");
    EXPECT_EQ(store.ReadInteger("Form.TqvbDesignerForm", "Units", 7), 7);

    store.WriteInteger("Form.TqvbDesignerForm", "Units", 1);
    store.WriteString("Form.TqvbDesignerForm", "Caption", "Дизайнер");
    store.WriteBool("Preview", "Outline", true);
    EXPECT_EQ(store.ReadInteger("Form.TqvbDesignerForm", "Units", 0), 1);
    EXPECT_EQ(store.ReadString("Form.TqvbDesignerForm", "Caption", ""), "Дизайнер");
    EXPECT_TRUE(store.ReadBool("Preview", "Outline", false));

    HKEY key = nullptr;
    // The path repeats TestKey without its leading backslash, which the Windows call does not
    // accept, plus the section name; the two must be changed together.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\XMLTsavmironTests\\Settings\\Preview", 0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    DWORD zoom = 150;
    RegSetValueExA(key, "Zoom", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&zoom), sizeof(zoom));
    RegCloseKey(key);
    EXPECT_EQ(store.ReadInteger("Preview", "Zoom", 0), 150);

    TStringList names;
    store.ReadSections(&names);
    // The registry promises no order when listing keys or values, so each list is sorted before it
    // is compared.
    names.Sort();
    EXPECT_EQ(names.CommaText(), "Form.TqvbDesignerForm,Preview");
    // The same list is used for every query; the expected texts hold only if each call replaces
    // the earlier content.
    store.ReadSection("Form.TqvbDesignerForm", &names);
    names.Sort();
    EXPECT_EQ(names.CommaText(), "Caption,Units");
    store.ReadSectionValues("Preview", &names);
    names.Sort();
    // The boolean was stored as 1, and the DWORD is listed as decimal text.
    EXPECT_EQ(names.CommaText(), "Outline=1,Zoom=150");

    store.DeleteKey("Form.TqvbDesignerForm", "Caption");
    EXPECT_FALSE(store.ValueExists("Form.TqvbDesignerForm", "Caption"));
    store.EraseSection("Preview");
    EXPECT_FALSE(store.SectionExists("Preview"));
    store.EraseSection("");
    store.ReadSections(&names);
    EXPECT_EQ(names.Count(), 0);
}

// A report's settings go to registry keys for "\Software\..." names and to
// an ini file otherwise.
TEST(ReportSettingsStore, RegistryOrIniFile)
{
    auto* report = new TqvbReport(nullptr);
    EXPECT_EQ(report->IniFile, "\\Software\\Larquents");
    char dir[MAX_PATH] = {};
    GetTempPathA(sizeof(dir), dir);
    struct Case {
        String iniFile;
        bool registry;
    } cases[] = {{TestKey, true}, {String(dir) + "xmlt_report_settings.ini", false}};
    for (const Case& c : cases) {
        report->IniFile = c.iniFile;
        {
            // The caller owns the store. Closing this one at the end of the block before opening
            // another means the 3 read below comes from the registry or the file, not from the
            // first object.
            std::unique_ptr<TCustomIniFile> store(report->OpenSettingsStore());
            EXPECT_EQ(dynamic_cast<TRegistryIniFile*>(store.get()) != nullptr, c.registry) << c.iniFile;
            EXPECT_EQ(dynamic_cast<TIniFile*>(store.get()) != nullptr, !c.registry) << c.iniFile;
            store->WriteInteger("Form.TqvbDesignerForm", "Units", 3);
        }
        std::unique_ptr<TCustomIniFile> again(report->OpenSettingsStore());
        EXPECT_EQ(again->ReadInteger("Form.TqvbDesignerForm", "Units", 0), 3) << c.iniFile;
        again->EraseSection("Form.TqvbDesignerForm");
    }
    DeleteFileA(cases[1].iniFile.c_str());
    TRegistryIniFile(TestKey).EraseSection("");
    report->Free();
}

namespace {
// A system with two printers of its own.
class TTwoPrinters : public TqvbPrinters {
public:
    void FillPrinters() override
    {
        Clear();
        AddPrinter(new TqvbVirtualPrinter("Бухгалтерия", ""), true);
        AddPrinter(new TqvbVirtualPrinter("Канцелярия", ""), true);
    }
};
} // namespace

// The printer named in the print options becomes current when the list
// knows it (by name, without regard to case); an unknown name changes
// nothing.
TEST(ReportPrinterChoice, PrintOptionsNameThePrinter)
{
    auto* two = new TTwoPrinters;
    two->Initialize();
    // The former list is returned and kept, since it has to be put back at the end.
    TqvbPrinters* real = ReplacePrinterList(two);
    auto* report = new TqvbReport(nullptr);
    struct Case {
        const char* printer;
        int current;
    } cases[] = {{"канцелярия", 1}, {"Нет такого", 1}, {"", 1}, {"БУХГАЛТЕРИЯ", 0}};
    // The rows depend on their order, because the index carries over: the first selects 1, the
    // middle two must leave it there, and the last moves it to 0.
    for (const Case& c : cases) {
        report->PrintOptions()->Printer = c.printer;
        report->UsePrintOptionsPrinter();
        EXPECT_EQ(two->PrinterIndex(), c.current) << c.printer;
    }
    report->Free();
    // The former list returns before the test's list is deleted, so the program is never left with
    // a pointer to a destroyed one.
    ReplacePrinterList(real);
    delete two;
}
