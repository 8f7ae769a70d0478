// Whole reconciliation runs through the main window: generated folders of
// packs, the run started by its button, and the memo, the saved report and
// the files the run and the totals write compared with texts written out by
// hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>

#include "app/PackReader.h"
#include "app/Unit1.h"
#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_dbsy.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sDialogs.h"
#include "skin/controls/sTooledit.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/app/PreviewDriver.h"
#include "tests/app/Screenshot.h"
#include "tests/classlib/core/FileTestFolder.h"
#include "report/engine/qvbPreview.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "xml/ZVXmlFile.h"

namespace {

const char* const kInitial = "ИСХОДНАЯ";
const char* const kCorrective = "КОРРЕКТИРУЮЩАЯ";
const char* const kCancelling = "ОТМЕНЯЮЩАЯ";

// The element of a statement; packs of payments use the longer one.
const char* const kStatement = "СВЕДЕНИЯ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ";
const char* const kPaymentStatement = "СВЕДЕНИЯ_О_СУММЕ_ВЫПЛАТ_О_СТРАХОВЫХ_ВЗНОСАХ_И_СТРАХОВОМ_СТАЖЕ_ЗЛ";

const char* const kA = "073-001-000001";
const char* const kB = "073-002-000002";

struct Statement {
    const char* kind;
    const char* snils;
    const char* fm;
    const char* im;
    const char* ot;
    const char* regnom;
    const char* kateg;
    const char* quarter;
    const char* year;
    // Accrued insurance, accrued funded, paid insurance, paid funded.
    const char* amounts[4];
    const char* correctedQuarter = "";
    const char* correctedYear = "";
    const char* element = kStatement;
};

String Element(const String& name, const String& text) { return "<" + name + ">" + text + "</" + name + ">\r\n"; }

// A pack as employers file them, in code page 1251.
String PackText(const std::vector<Statement>& statements)
{
    String text = "<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<ФайлПФР>\r\n"
                  "<ИмяФайла>KVT</ИмяФайла>\r\n<ПачкаВходящихДокументов Окружение=\"В составе файла\">\r\n";
    for (const Statement& s : statements) {
        text.append("<").append(s.element).append(">\r\n");
        text += Element("ТипСведений", s.kind);
        text += Element("СтраховойНомер", s.snils);
        text += "<ФИО>\r\n" + Element("Фамилия", s.fm) + Element("Имя", s.im) + Element("Отчество", s.ot) +
                "</ФИО>\r\n";
        text += Element("РегистрационныйНомер", s.regnom);
        text += Element("КодКатегории", s.kateg);
        text += "<ОтчетныйПериод>\r\n" + Element("Квартал", s.quarter) + Element("Год", s.year) +
                "</ОтчетныйПериод>\r\n";
        if (*s.correctedYear)
            text += "<КорректируемыйОтчетныйПериод>\r\n" + Element("Квартал", s.correctedQuarter) +
                    Element("Год", s.correctedYear) + "</КорректируемыйОтчетныйПериод>\r\n";
        text += "<СуммаВзносовНаСтраховую>\r\n" + Element("Начислено", s.amounts[0]) +
                Element("Уплачено", s.amounts[2]) + "</СуммаВзносовНаСтраховую>\r\n";
        text += "<СуммаВзносовНаНакопительную>\r\n" + Element("Начислено", s.amounts[1]) +
                Element("Уплачено", s.amounts[3]) + "</СуммаВзносовНаНакопительную>\r\n";
        text += "</" + String(s.element) + ">\r\n";
    }
    return text + "</ПачкаВходящихДокументов>\r\n</ФайлПФР>\r\n";
}

// A pack file name of the employer; n keeps names of one folder apart.
String PackName(const char* regnom, int n)
{
    return "KVT-700-Y-2010-ORG-" + String(regnom) + "-DCK-0000" + IntToStr(n) + "-DPT-000000-DCK-00000.XML";
}

// Lines as the program writes them: each ends in CR LF.
String Lines(std::initializer_list<String> lines)
{
    String text;
    for (const String& line : lines)
        text += line + "\r\n";
    return text;
}

const String kRule(80, '-');

// A totals amount: right-aligned in 20 places.
String T(const String& amount) { return String(20 - amount.size(), ' ') + amount; }

// The built program's folder, where the build puts the empty working tables.
String ProgramFolder()
{
    String path = "Z:" + String(XMLT_PROGRAM);
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return ExtractFilePath(path);
}

String ReadText(const String& fileName)
{
    if (!FileExists(fileName))
        return "<нет файла>";
    TFileStream f(fileName, fmOpenRead);
    String text(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(text.data(), static_cast<Int64>(text.size()));
    return text;
}

class ReconciliationTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        for (const char* dir : {"work", "earlier", "check"})
            ASSERT_TRUE(CreateDir(Path(dir)));
        for (const char* table : {"ishd.dbf", "ishd.CDX", "korr.dbf", "temp1.dbf", "temp1.CDX"})
            ASSERT_TRUE(CopyFileA((ProgramFolder() + table).c_str(), Path(String("work\\") + table).c_str(), FALSE))
                << table;
        previousDir_ = GetCurrentDir();
        ASSERT_TRUE(SetCurrentDir(Path("work")));
        WriteFile("XMLTsavmiron.ini",
                  "[Pathes]\r\n2010_1=" + Path("earlier") + "\r\n20x=" + Path("check") + "\r\n");
        form = TCustomForm::Create<TForm1>(Application);
        form->SetSettingsFileName(StringToWide(Path("XMLTsavmiron.ini")));
        form->Show();
        ASSERT_TRUE(driver::PumpUntil([&] { return form->Active(); }));
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        SetCurrentDir(previousDir_);
        FileTestFolder::TearDown();
    }

    void Pack(const String& folder, const String& name, const std::vector<Statement>& statements)
    {
        WriteFile(folder + "\\" + name, PackText(statements));
    }

    // Presses "Сверить" and answers the dialogs the run shows, the last one
    // being the one expected to end it; answers what each said.
    std::vector<String> Run(size_t dialogs = 1, TWinControl* button = nullptr)
    {
        std::vector<String> shown;
        driver::Until([&, dialogs] {
            if (HWND wnd = driver::FindThreadWindow("TMessageForm")) {
                auto* dlg = dynamic_cast<TCustomForm*>(FindControl(wnd));
                shown.push_back(static_cast<TLabel*>(dlg->FindComponent("Message"))->Caption());
                SendMessageA(static_cast<TButton*>(dlg->FindComponent("OK"))->Handle(), BM_CLICK, 0, 0);
            } else if (HWND box = driver::FindThreadWindow("#32770")) {
                char text[1024] = {};
                GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
                const bool owned = GetWindow(box, GW_OWNER) == form->Handle();
                shown.push_back("[" + driver::WindowText(box) + (owned ? "" : ", не форма") + "] " + text);
                PostMessageA(box, WM_COMMAND, IDOK, 0);
            }
            return shown.size() >= dialogs;
        });
        SendMessageA((button ? button : form->Button2)->Handle(), BM_CLICK, 0, 0);
        return shown;
    }

    // A run that ends normally.
    void RunToTheEnd()
    {
        const auto shown = Run();
        ASSERT_EQ(shown, std::vector<String>{"[] Сверка завершена"});
        EXPECT_EQ(Screen->Cursor(), crDefault);
        EXPECT_EQ(form->ProgressBar1->Position(), form->ProgressBar1->Max());
    }

    String Memo() const { return form->Memo1->Lines()->Text(); }
    String Work(const char* name) const { return ReadText(Path(String("work\\") + name)); }

    // Presses "Итоги", closes the totals preview once its report is
    // prepared, and answers the contents of "itogi.txt".
    String Totals()
    {
        ClosePreviewWhenPrepared();
        SendMessageA(form->Button4->Handle(), BM_CLICK, 0, 0);
        return Work(kItogiFile);
    }

    TForm1* form = nullptr;
    String previousDir_;
};

// The mark needs more than 0.99 over; the list of all persons shows both.
TEST_F(ReconciliationTest, OverpaymentStartsAboveNinetyNineKopecks)
{
    form->CheckBox1->SetChecked(false);
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"100.00", "50.00", "100.99", "50.00"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "1", "2010",
           {"100.00", "50.00", "100.00", "51.00"}}});
    RunToTheEnd();
    EXPECT_EQ(Memo(), Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                             "  2010 г. 1 кв.     100,00;      50,00;     100,99;      50,00", kRule,
                             "Рег.№ 073-001-000001 СНИЛС: 222-222-222 22 ФИО: Петров Пётр Петрович",
                             "  2010 г. 1 кв.     100,00;      50,00;     100,00;      51,00 !ПЕРЕПЛАТА!"}));
    EXPECT_EQ(Work(kBadRegNumsFile), Lines({kA}));
    EXPECT_EQ(Work(kGoodRegNumsFile), "");
    EXPECT_TRUE(form->Button1->Enabled());
    EXPECT_TRUE(form->Button3->Enabled());
    ASSERT_TRUE(form->Button4->Enabled());
    EXPECT_EQ(Totals(), Lines({kA, "  2010 1" + T("200,00") + T("100,00") + T("200,99") + T("101,00"),
                               "Итого:  " + T("200,00") + T("100,00") + T("200,99") + T("101,00"), ""}));
}

// A statement without registration and insurance number makes no person
// change of its own: its period lines come first, under no header, and its
// empty number is a bad one.
TEST_F(ReconciliationTest, StatementsWithoutNumbersAreReportedFirst)
{
    form->CheckBox1->SetChecked(false);
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"100.00", "0.00", "100.00", "0.00"}},
          {kInitial, "", "Безномерный", "", "", "", "НР", "1", "2010", {"100.00", "0.00", "200.00", "0.00"}},
          {kInitial, "", "Безномерный", "", "", "", "НР", "2", "2010", {"10.00", "0.00", "10.00", "0.00"}}});
    RunToTheEnd();
    EXPECT_EQ(Memo(), Lines({"  2010 г. 1 кв.     100,00;       0,00;     200,00;       0,00 !ПЕРЕПЛАТА!",
                             "  2010 г. 2 кв.      10,00;       0,00;      10,00;       0,00",
                             "         Итого:     110,00;       0,00;     210,00;       0,00 !ПЕРЕПЛАТА!", kRule,
                             "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                             "  2010 г. 1 кв.     100,00;       0,00;     100,00;       0,00"}));
    EXPECT_EQ(Work(kBadRegNumsFile), Lines({""}));
    EXPECT_EQ(Work(kGoodRegNumsFile), Lines({kA}));
    EXPECT_TRUE(form->Button1->Enabled());
}

// Period lines test their own period first, totals lines the sums so far;
// with only overpayments shown a person without a mark is left out.
TEST_F(ReconciliationTest, RunningTotalsDecideFromTheSecondPeriodOn)
{
    ASSERT_TRUE(form->CheckBox1->Checked());
    Pack("earlier", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "4", "2009",
           {"100.00", "0.00", "95.00", "0.00"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "4", "2009",
           {"100.00", "0.00", "100.50", "0.00"}}});
    Pack("check", PackName(kA, 2),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"100.00", "0.00", "105.50", "0.00"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "1", "2010",
           {"100.00", "0.00", "100.60", "0.00"}}});
    RunToTheEnd();
    EXPECT_EQ(Memo(), Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 222-222-222 22 ФИО: Петров Пётр Петрович",
                             "  2009 г. 4 кв.     100,00;       0,00;     100,50;       0,00",
                             "  2010 г. 1 кв.     100,00;       0,00;     100,60;       0,00",
                             "         Итого:     200,00;       0,00;     201,10;       0,00 !ПЕРЕПЛАТА!"}));
    EXPECT_EQ(Work(kBadRegNumsFile), Lines({kA}));
    EXPECT_EQ(Work(kGoodRegNumsFile), "");
}

// Corrections replace the amounts of the statement they correct (the last
// one wins), stand alone under their corrected period when nothing matches,
// and cancellations leave zeros; an empty first name keeps its place.
TEST_F(ReconciliationTest, CorrectionsAndCancellations)
{
    form->CheckBox1->SetChecked(false);
    Pack("earlier", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"100.00", "50.00", "100.00", "50.00"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "ВЖНР", "3", "2009",
           {"5.00", "0.00", "5.00", "0.00"}},
          {kInitial, "333-333-333-33", "Сидорова", "", "Петровна", kA, "НР", "1", "2010",
           {"100.00", "50.00", "200.00", "50.00"}}});
    Pack("check", PackName(kA, 2),
         {{kCorrective, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "2", "2010",
           {"100.00", "50.00", "150.00", "50.00"}, "1", "2010", kPaymentStatement},
          {kCorrective, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "2", "2010",
           {"100.00", "50.00", "120.00", "50.00"}, "1", "2010"},
          {kCorrective, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "2", "2010",
           {"10.00", "0.00", "20.00", "0.00"}, "3", "2009"},
          {kCancelling, "333-333-333-33", "Сидорова", "", "Петровна", kA, "НР", "2", "2010",
           {"100.00", "50.00", "200.00", "50.00"}, "1", "2010"},
          {"ДОПОЛНЯЮЩАЯ", "444-444-444-44", "Кузнецов", "Илья", "Ильич", kA, "НР", "2", "2010",
           {"1.00", "1.00", "900.00", "900.00"}, "1", "2010"}});
    RunToTheEnd();
    EXPECT_EQ(Memo(), Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                             "  2010 г. 1 кв.     100,00;      50,00;     120,00;      50,00 !ПЕРЕПЛАТА!", kRule,
                             "Рег.№ 073-001-000001 СНИЛС: 222-222-222 22 ФИО: Петров Пётр Петрович",
                             "  2009 г. 3 кв.      15,00;       0,00;      25,00;       0,00 !ПЕРЕПЛАТА!", kRule,
                             "Рег.№ 073-001-000001 СНИЛС: 333-333-333 33 ФИО: Сидорова  Петровна",
                             "  2010 г. 1 кв.       0,00;       0,00;       0,00;       0,00"}));
    EXPECT_EQ(Work(kBadRegNumsFile), Lines({kA}));
    EXPECT_EQ(Totals(), Lines({kA, "  2009 3" + T("15,00") + T("0,00") + T("25,00") + T("0,00"),
                               "  2010 1" + T("100,00") + T("50,00") + T("120,00") + T("50,00"),
                               "Итого:  " + T("115,00") + T("50,00") + T("145,00") + T("50,00"), ""}));
    EXPECT_EQ(Totals(), Work(kItogiFile)) << "a second press builds the same file afresh";
}

// Statements of one person and period add up in one row however far apart
// they come, also for a period without a quarter (whose search key is
// shorter than the rows' keys) beside one with a quarter.
TEST_F(ReconciliationTest, StatementsOfAPeriodAddUpInOneRow)
{
    form->CheckBox1->SetChecked(false);
    Pack("earlier", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "", "2010",
           {"10.00", "0.00", "10.00", "0.00"}},
          {kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"100.00", "0.00", "100.00", "0.00"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "2", "2010",
           {"1.00", "0.00", "1.00", "0.00"}}});
    Pack("check", PackName(kA, 2),
         {{kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "ВЖНР", "2", "2010",
           {"2.00", "0.00", "2.00", "0.00"}},
          {kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "ВЖНР", "", "2010",
           {"20.00", "0.00", "20.00", "0.00"}},
          {kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "ВЖНР", "1", "2010",
           {"200.00", "0.00", "200.00", "0.00"}}});
    RunToTheEnd();
    EXPECT_EQ(Memo(), Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                             "  2010 г.  кв.      30,00;       0,00;      30,00;       0,00",
                             "  2010 г. 1 кв.     300,00;       0,00;     300,00;       0,00",
                             "         Итого:     330,00;       0,00;     330,00;       0,00", kRule,
                             "Рег.№ 073-001-000001 СНИЛС: 222-222-222 22 ФИО: Петров Пётр Петрович",
                             "  2010 г. 2 кв.       3,00;       0,00;       3,00;       0,00"}));
    EXPECT_EQ(Totals(), Lines({kA, "  2010  " + T("30,00") + T("0,00") + T("30,00") + T("0,00"),
                               "  2010 1" + T("300,00") + T("0,00") + T("300,00") + T("0,00"),
                               "  2010 2" + T("3,00") + T("0,00") + T("3,00") + T("0,00"),
                               "Итого:  " + T("333,00") + T("0,00") + T("333,00") + T("0,00"), ""}));
}

// The sums table keeps each amount as its number field writes the sum:
// whole kopecks of either sign and of many digits exactly, a part of a
// kopeck rounded half away from zero, and a period met twice the sum of
// what was stored and what came. The report reads them back as they are.
TEST_F(ReconciliationTest, SumsAreStoredAsTheirNumberFieldsWriteThem)
{
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"1.005", "-3.10", "1234567890123.45", "0"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "2", "2010",
           {"0.10", "-0.01", "2.0049", "7"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "ВЖНР", "2", "2010",
           {"0.20", "0.01", "0.0051", "0.5"}}});
    RunToTheEnd();
    EXPECT_EQ(Memo(), Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                             "  2010 г. 1 кв.       1,01;      -3,10; 1234567890123,45;       0,00 !ПЕРЕПЛАТА!", kRule,
                             "Рег.№ 073-001-000001 СНИЛС: 222-222-222 22 ФИО: Петров Пётр Петрович",
                             "  2010 г. 2 кв.       0,30;       0,00;       2,01;       7,50 !ПЕРЕПЛАТА!"}));
    JQO_dBaseFld sums(Path("work\\temp1.dbf"), false, false);
    ASSERT_EQ(sums.RecordCount, 2);
    const char* const expected[2][4] = {{"1.01", "-3.10", "1234567890123.45", "0.00"},
                                        {"0.30", "0.00", "2.01", "7.50"}};
    for (Integer r = 1; r <= 2; ++r) {
        sums.GotoRecord(r);
        for (int n = 0; n < 4; ++n) {
            const char* name[] = {"nachiss", "nachisn", "uplachs", "uplachn"};
            const String text = expected[r - 1][n];
            EXPECT_EQ(sums.TextByName(name[n]), String(17 - text.size(), ' ') + text) << r << " " << name[n];
        }
    }
}

// Two employers whose periods meet, none with an overpayment: nothing in the
// memo, both employers good, and the totals keep the employers apart.
TEST_F(ReconciliationTest, TwoEmployersSharingAPeriod)
{
    Pack("earlier", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "4", "2009",
           {"10.00", "1.00", "10.00", "1.00"}}});
    Pack("check", PackName(kA, 2),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"20.00", "2.00", "20.00", "2.00"}},
          {kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kA, "НР", "1", "2010",
           {"30.00", "3.00", "30.50", "3.00"}}});
    Pack("check", PackName(kB, 1),
         {{kInitial, "333-333-333-33", "Сидоров", "Олег", "Олегович", kB, "НР", "1", "2010",
           {"1234.56", "0.10", "1234.56", "0.10"}}});
    form->Button1->SetEnabled(true);
    RunToTheEnd();
    EXPECT_EQ(Memo(), "");
    EXPECT_FALSE(form->Button1->Enabled());
    EXPECT_FALSE(form->Button3->Enabled());
    EXPECT_EQ(Work(kBadRegNumsFile), "");
    EXPECT_EQ(Work(kGoodRegNumsFile), Lines({kA, kB}));
    ASSERT_TRUE(form->Button4->Enabled());
    EXPECT_EQ(Totals(), Lines({kA, "  2009 4" + T("10,00") + T("1,00") + T("10,00") + T("1,00"),
                               "  2010 1" + T("50,00") + T("5,00") + T("50,50") + T("5,00"),
                               "Итого:  " + T("60,00") + T("6,00") + T("60,50") + T("6,00"), "", kB,
                               "  2010 1" + T("1234,56") + T("0,10") + T("1234,56") + T("0,10"),
                               "Итого:  " + T("1234,56") + T("0,10") + T("1234,56") + T("0,10"), ""}));
}

} // namespace

namespace {

// Without an index file the first table does not open, the others stay
// closed, and the run ends at the merge: the error is shown, the cursor is
// back, and no file is written.
TEST_F(ReconciliationTest, MissingIndexFileEndsTheRunWithoutOutput)
{
    ASSERT_TRUE(DeleteFile(Path("work\\ishd.CDX")));
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"1.00", "1.00", "9.00", "1.00"}}});
    const auto shown = Run(2);
    EXPECT_EQ(shown, (std::vector<String>{"Не могу открыть файл .\\ishd.dbf",
                                          "[" + Application->Title() + "] Cannot perform this operation on a closed dataset."}));
    EXPECT_EQ(form->RegNoms, (TRegNoms{kA}));
    EXPECT_EQ(form->EarlierDir, Path("earlier"));
    EXPECT_EQ(form->CheckDir, Path("check"));
    EXPECT_EQ(Screen->Cursor(), crDefault);
    EXPECT_EQ(Work(kBadRegNumsFile), "<нет файла>");
    EXPECT_EQ(Work(kGoodRegNumsFile), "<нет файла>");
    EXPECT_FALSE(form->Button4->Enabled());
    EXPECT_FALSE(form->Running());
}

} // namespace

namespace {

String ToUtf8(const String& text)
{
    const int wide = MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(wide), L'\0');
    MultiByteToWideChar(1251, 0, text.data(), static_cast<int>(text.size()), w.data(), wide);
    const int size = WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, nullptr, 0, nullptr, nullptr);
    String utf8(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), wide, utf8.data(), size, nullptr, nullptr);
    return utf8;
}

String Nested(int depth, const String& inner)
{
    String open, close;
    for (int i = 0; i < depth; ++i) {
        open += "<w>";
        close += "</w>";
    }
    return open + inner + close;
}

Statement Person(const char* snils, const char* fm, const char* quarter, const char* year, const char* amount,
                 const char* small)
{
    return {kInitial, snils, fm, "Иван", "Иванович", kA, "НР", quarter, year, {amount, small, amount, small}};
}

struct FolderCase {
    const char* name;
    bool earlierSubFolders;
    String memo;
};

class PackScanTest : public ReconciliationTest, public testing::WithParamInterface<FolderCase> {};

// What is read and what is not: packs in sub-folders as the boxes say, not
// in hidden folders; a damaged pack keeps what it delivered and the scan
// goes on; a pack nested deeper than the stack of names still gives its
// statements; a UTF-8 pack and a name whose extension only starts with
// "XML" give nothing.
TEST_P(PackScanTest, ReadsTheRightPacks)
{
    const FolderCase& c = GetParam();
    form->CheckBox1->SetChecked(false);
    form->sCheckBox1->SetChecked(c.earlierSubFolders);
    for (const char* dir : {"earlier\\2009", "earlier\\2009\\half1", "check\\hidden"})
        ASSERT_TRUE(CreateDir(Path(dir)));
    ASSERT_EQ(FileSetAttr(Path("check\\hidden"), faHidden | faDirectory), 0);
    Pack("earlier\\2009\\half1", PackName(kA, 1), {Person("123-456-789-01", "Иванов", "4", "2009", "10.00", "1.00")});
    Pack("check", PackName(kA, 1), {Person("123-456-789-01", "Иванов", "1", "2010", "20.00", "2.00")});
    const String good = PackText({Person("222-222-222-22", "Петров", "1", "2010", "30.00", "3.00")});
    const String cut = PackText({Person("333-333-333-33", "Сидоров", "1", "2010", "40.00", "4.00")});
    // The second statement stops in its middle, inside deep open elements.
    WriteFile("check\\" + PackName(kA, 2), good.substr(0, good.find("</ПачкаВходящихДокументов>")) +
                                                cut.substr(cut.find("<СВЕДЕНИЯ"), 400) + Nested(40, "").substr(0, 120));
    WriteFile("check\\" + PackName(kA, 3) + "X", PackText({Person("444-444-444-44", "Зуев", "1", "2010", "1", "1")}));
    WriteFile("check\\" + PackName(kA, 4),
              ToUtf8(PackText({Person("555-555-555-55", "Лосев", "1", "2010", "1", "1")})).replace(30, 12, "UTF-8"));
    const String deep = PackText({Person("666-666-666-66", "Орлов", "1", "2010", "60.00", "6.00")});
    const auto at = deep.find("<СВЕДЕНИЯ");
    WriteFile("check\\" + PackName(kA, 5), deep.substr(0, at) + Nested(40, "<x>текст</x>") + deep.substr(at));
    Pack("check\\hidden", PackName(kB, 1), {Person("777-777-777-77", "Белов", "1", "2010", "70.00", "7.00")});

    RunToTheEnd();
    EXPECT_EQ(form->RegNoms, TRegNoms{kA}) << "a hidden folder is not walked into";
    EXPECT_EQ(Memo(), c.memo);
    EXPECT_EQ(Work(kGoodRegNumsFile), Lines({kA}));
    EXPECT_EQ(Work(kBadRegNumsFile), "");
}

const String kPetrov = Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 222-222-222 22 ФИО: Петров Иван Иванович",
                              "  2010 г. 1 кв.      30,00;       3,00;      30,00;       3,00"});
const String kOrlov = Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 666-666-666 66 ФИО: Орлов Иван Иванович",
                             "  2010 г. 1 кв.      60,00;       6,00;      60,00;       6,00"});

INSTANTIATE_TEST_SUITE_P(
    SubFolders, PackScanTest,
    testing::Values(
        FolderCase{"On", true,
                   Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 123-456-789 01 ФИО: Иванов Иван Иванович",
                          "  2009 г. 4 кв.      10,00;       1,00;      10,00;       1,00",
                          "  2010 г. 1 кв.      20,00;       2,00;      20,00;       2,00",
                          "         Итого:      30,00;       3,00;      30,00;       3,00"}) +
                       kPetrov + kOrlov},
        FolderCase{"Off", false,
                   Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 123-456-789 01 ФИО: Иванов Иван Иванович",
                          "  2010 г. 1 кв.      20,00;       2,00;      20,00;       2,00"}) +
                       kPetrov + kOrlov}),
    [](const testing::TestParamInfo<FolderCase>& info) { return String(info.param.name); });

// The scan reads its packs ahead of their parse and parses them in the
// folder's order: a pack that cannot be opened, a folder named like a pack
// and an empty pack are counted and skipped in their turn, a pack larger
// than the read-ahead is read from its file when its turn comes, and the
// statements reach the table in the order of the packs that hold them.
TEST_F(ReconciliationTest, PacksAreParsedInTheFoldersOrderHoweverTheyAreRead)
{
    enum Kind { kPack, kLocked, kFolder, kEmpty };
    struct Entry {
        int n;
        Kind kind;
        const char* fm;
        int statements;
    };
    const Entry entries[] = {
        {1, kPack, "Иванов", 1}, {2, kLocked, "Замков", 1}, {3, kPack, "Петров", 30},
        {4, kFolder, "", 0},     {5, kEmpty, "", 0},        {6, kPack, "Сидоров", 2},
    };
    form->PackReadAhead = 4096;
    std::optional<TFileStream> lock;
    std::map<String, const Entry*> byName;
    for (const Entry& e : entries) {
        const String name = PackName(kA, e.n);
        byName[name] = &e;
        std::vector<Statement> statements(static_cast<std::size_t>(e.statements),
                                          Person("111-111-111-11", e.fm, "1", "2010", "1.00", "1.00"));
        if (e.kind == kFolder)
            ASSERT_TRUE(CreateDir(Path("check\\" + name)));
        else
            WriteFile("check\\" + name, e.kind == kEmpty ? String() : PackText(statements));
        if (e.kind == kLocked)
            lock.emplace(Path("check\\" + name), fmOpenRead | fmShareExclusive);
    }
    ASSERT_GT(FileSizeByName(Path("check\\" + PackName(kA, 3))), static_cast<Int64>(form->PackReadAhead));
    // The walk's order is the system's listing of the folder.
    std::vector<String> expected;
    TSearchRec rec;
    for (int r = FindFirst(Path("check\\*"), faAnyFile, rec); r == 0; r = FindNext(rec))
        if (const auto found = byName.find(rec.Name); found != byName.end() && found->second->kind == kPack)
            expected.insert(expected.end(), static_cast<std::size_t>(found->second->statements), found->second->fm);
    FindClose(rec);

    TStringList masks;
    masks.Add(PackMask(kA));
    form->OpenAndZapTables();
    form->ScanFolderForPacks(Path("check"), &masks, false);
    form->CloseTables();
    EXPECT_EQ(form->FileCount, 6);
    EXPECT_EQ(TPackReader::LiveThreads(), 0);
    std::vector<String> stored;
    {
        JQO_dBHandler table(Path("work\\ishd.dbf"), false, false);
        for (Integer n = 1; n <= table.RecordCount; ++n) {
            table.GotoRecord(n);
            stored.push_back(TrimRight(String(reinterpret_cast<const char*>(table.CurrentBuffer) + table.FieldOffset(2),
                                              static_cast<std::size_t>(table.FieldWidth(2)))));
        }
    }
    EXPECT_EQ(stored, expected);
    // The packs left out are told in the walk's order, each with why.
    std::map<String, String> unread;
    for (const TForm1::TUnreadPack& pack : form->UnreadPacks)
        unread[pack.Path] = pack.Reason;
    EXPECT_EQ(unread, (std::map<String, String>{
                          {Path("check\\" + PackName(kA, 2)), "не удалось открыть: файл занят другой программой"},
                          {Path("check\\" + PackName(kA, 4)), "не пачка: папка или устройство, а не файл"}}));
    lock.reset();
    for (const Entry& e : entries) {
        if (e.kind != kFolder) {
            EXPECT_TRUE(DeleteFile(Path("check\\" + PackName(kA, e.n)))) << e.n << " was left open";
        }
    }
}

// A pack deep in nested folders, its full path past the 260 characters of
// the plain form, is read like any other: its overpayment is reported.
TEST_F(ReconciliationTest, APackWithALongPathIsRead)
{
    String folder = "check";
    while (Path(folder).size() < 260)
        folder += "\\" + String(40, 'п');
    for (String f = "check\\" + String(40, 'п'); f.size() <= folder.size(); f += "\\" + String(40, 'п'))
        ASSERT_TRUE(CreateDirectoryW(LongPathForm(Path(f)).c_str(), nullptr)) << f;
    const String pack = PackText({{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
                                   {"1.00", "1.00", "9.00", "1.00"}}});
    const String path = Path(folder + "\\" + PackName(kA, 1));
    ASSERT_GT(path.size(), 290u);
    HANDLE h = CreateFileW(LongPathForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ::WriteFile(h, pack.data(), static_cast<DWORD>(pack.size()), &written, nullptr);
    CloseHandle(h);
    RunToTheEnd();
    EXPECT_EQ(Work(kBadRegNumsFile), Lines({kA}));
    EXPECT_EQ(Work(kGoodRegNumsFile), "");
    EXPECT_TRUE(form->UnreadPacks.empty());
    DeleteFileW(LongPathForm(path).c_str());
    for (String f = folder; f != "check"; f = ExcludeTrailingPathDelimiter(ExtractFilePath(f)))
        RemoveDirectoryW(LongPathForm(Path(f)).c_str());
}

// Packs and folders a run leaves out are told apart by what they gave the
// run, and listed with why; a later run that leaves nothing out removes
// the list.
TEST_F(ReconciliationTest, WhatARunLeftOutIsToldByWhatItGave)
{
    form->CheckBox1->SetChecked(false);
    const Statement ivanov = {kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
                              {"1.00", "1.00", "1.00", "1.00"}};
    String broken = PackText({ivanov, ivanov});
    broken.insert(broken.rfind("<ТипСведений>"), "<Сломано b=1/>");
    WriteFile("check\\" + PackName(kA, 1), broken);
    WriteFile("check\\" + PackName(kA, 2), "<?xml version=\"1.0\"?>\r\n<ФайлПФР><Сломано b=1/>");
    const WideString foreign = L"Ωμέγα";
    const WideString foreignPath = L"\\\\?\\" + StringToWide(Path("check\\")) + foreign;
    ASSERT_TRUE(CreateDirectoryW(foreignPath.c_str(), nullptr));
    TScopeExit removeForeign([&] { RemoveDirectoryW(foreignPath.c_str()); });

    const auto shown = Run();
    EXPECT_EQ(shown, std::vector<String>{"[] Сверка завершена.\r\n"
                                         "Не прочитано пачек: 1 — их сведения в сверку не вошли.\r\n"
                                         "Прочитано не до конца пачек: 1 — в сверку вошли только их сведения до "
                                         "места ошибки.\r\n"
                                         "Не просмотрено папок: 1 — их пачки в сверку не вошли.\r\n"
                                         "Список с причинами записан в файл " + Path("work\\UnreadPacks.txt") +
                                         "."});
    const String listed = Work("UnreadPacks.txt");
    const String xmlError = "\tошибка в разметке XML (строка ";
    for (const String& expected :
         std::vector<String>{Path("check\\" + PackName(kA, 1)) + xmlError, "; сведения до места ошибки вошли в сверку\r\n",
          Path("check\\" + PackName(kA, 2)) + xmlError,
          Path("check\\") + WideToString(foreign) + "\tимя папки содержит знаки вне кодовой страницы Windows\r\n"})
        EXPECT_NE(listed.find(expected), String::npos) << expected << " in\n" << listed;
    EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 3) << listed;
    EXPECT_EQ(Memo(), Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                             "  2010 г. 1 кв.       1,00;       1,00;       1,00;       1,00"}))
        << "the statement before the damage is in the run";

    // Not scanned for packs, the folder under check is still walked for the
    // employers to look for: a folder of it that cannot be listed is told.
    form->sCheckBox2->SetChecked(false);
    Run();
    const String second = Work("UnreadPacks.txt");
    EXPECT_NE(second.find(Path("check\\") + WideToString(foreign) + "\t"), String::npos) << second;
    form->sCheckBox2->SetChecked(true);

    removeForeign.Dismiss();
    ASSERT_TRUE(RemoveDirectoryW(foreignPath.c_str()));
    ASSERT_TRUE(DeleteFile(Path("check\\" + PackName(kA, 1))));
    ASSERT_TRUE(DeleteFile(Path("check\\" + PackName(kA, 2))));
    Pack("check", PackName(kA, 3), {ivanov});
    RunToTheEnd();
    EXPECT_EQ(Work("UnreadPacks.txt"), "<нет файла>") << "a list of an earlier run does not stay";
}

// The report and the totals that cannot be written are told in Russian,
// and no file cut short stays to pass for a whole one.
TEST_F(ReconciliationTest, AReportOrTotalsThatCannotBeWrittenAreToldAndLeaveNoPart)
{
    form->CheckBox1->SetChecked(false);
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"1.00", "1.00", "1.00", "1.00"}}});
    RunToTheEnd();
    const String held = Path("отчёт.txt");
    {
        TFileStream holder(held, fmCreate);
        driver::ChooseFile(held);
        const auto shown = Run(1, form->Button1);
        EXPECT_EQ(shown, std::vector<String>{"Не удалось сохранить отчёт в файл " + held +
                                             ": файл занят другой программой. Отчёт не сохранён."});
    }
    {
        TFileStream holder(Path(String("work\\") + kItogiFile), fmCreate);
        const auto shown = Run(1, form->Button4);
        EXPECT_EQ(shown, std::vector<String>{"[" + Application->Title() + "] Не удалось записать файл " +
                                             Path(String("work\\") + kItogiFile) +
                                             ": файл занят другой программой. Итоги не показаны."});
    }
    const char* root = std::getenv("XMLT_FULL_DISK_DIR");
    if (!root || !*root)
        GTEST_SKIP() << "XMLT_FULL_DISK_DIR is not set: tools/test.sh mounts the small file system a full disk needs";
    String dir = "Z:" + String(root) + "\\app-" + IntToStr(static_cast<int>(GetCurrentProcessId()));
    for (char& c : dir)
        if (c == '/')
            c = '\\';
    ASSERT_TRUE(CreateDir(dir));
    const String filler = dir + "\\filler";
    const String target = dir + "\\отчёт.txt";
    TScopeExit cleanUp([&] {
        DeleteFile(filler);
        DeleteFile(target);
        RemoveDir(dir);
    });
    {
        // Fills the disk to its last byte.
        TFileStream fill(filler, fmCreate);
        const String block(65536, 'x');
        for (std::size_t size = block.size(); size > 0;)
            if (fill.Write(block.data(), static_cast<Int64>(size)) < static_cast<Int64>(size))
                size /= 2;
    }
    driver::ChooseFile(target);
    const auto shown = Run(1, form->Button1);
    EXPECT_EQ(shown, std::vector<String>{"Не удалось сохранить отчёт в файл " + target +
                                         ": не все данные записаны (возможно, диск заполнен); неполный файл удалён."
                                         " Отчёт не сохранён."});
    EXPECT_FALSE(FileExists(target)) << "the part written does not stay";
}

// A result file another program holds stops the writing there, and the
// message says in Russian which file, why, and what was written.
TEST_F(ReconciliationTest, AResultFileThatCannotBeWrittenIsNamed)
{
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"1.00", "1.00", "1.00", "1.00"}}});
    struct Case {
        const char* held;
        const char* said;
    } cases[] = {
        {kBadRegNumsFile, "Не записаны: BadRegNums.txt, GoodRegNums.txt."},
        {kGoodRegNumsFile, "Записаны: BadRegNums.txt. Не записаны: GoodRegNums.txt."},
    };
    for (const Case& c : cases) {
        DeleteFile(Path("work\\") + kGoodRegNumsFile);
        TFileStream held(Path(String("work\\") + c.held), fmCreate);
        const auto shown = Run();
        EXPECT_EQ(shown, std::vector<String>{"[" + Application->Title() + "] Не удалось записать файл " +
                                             Path(String("work\\") + c.held) +
                                             ": файл занят другой программой.\r\nСверка выполнена, отчёт показан "
                                             "в окне. " + c.said})
            << c.held;
        if (String(c.held) == kBadRegNumsFile) {
            EXPECT_EQ(Work(kGoodRegNumsFile), "<нет файла>") << "the writing stops at the first failure";
        }
    }
}

// An amount that is no number stops the run, as it always did, with a
// message that names it, its field, the person and the pack.
TEST_F(ReconciliationTest, AnAmountThatIsNoNumberIsNamedWithItsPack)
{
    Pack("earlier", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
           {"1.00", "1.00", "1,2.3x", "1.00"}}});
    Pack("check", PackName(kA, 2),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "2", "2010",
           {"1.00", "1.00", "1.00", "1.00"}}});
    const auto shown = Run();
    EXPECT_EQ(shown, std::vector<String>{"[" + Application->Title() +
                                         "] Сумма «1,2.3x» не является числом: поле uplachs (Уплачено в "
                                         "СуммаВзносовНаСтраховую), СНИЛС 111-111-111 11, Иванов Иван Иванович, "
                                         "рег. № 073-001-000001, период 2010 г. 1 кв., пачка " +
                                         Path("earlier\\" + PackName(kA, 1)) +
                                         ".\r\nСверка остановлена: отчёт не построен, файлы BadRegNums.txt и "
                                         "GoodRegNums.txt не записаны."});
    EXPECT_EQ(Work(kBadRegNumsFile), "<нет файла>");
    EXPECT_EQ(Screen->Cursor(), crDefault);
}

} // namespace

namespace {

// While a run reads its packs the window answers: a second "Сверить", the
// totals and a close come in, and the folders are put back from the
// settings file. None of them may touch the run: it reads the folders it
// started with, ends once, and the window closes after it.
TEST_F(ReconciliationTest, CommandsDuringARunWaitForIt)
{
    ASSERT_TRUE(CreateDir(Path("other")));
    // Enough packs that the run is still reading when the driver comes in.
    for (int n = 0; n < 200; ++n) {
        std::vector<Statement> statements;
        for (int i = 0; i < 10; ++i)
            statements.push_back(
                {kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010", {"1.00", "", "1.00", ""}});
        Pack("check", PackName(kA, n + 10), statements);
    }
    Pack("other", PackName(kB, 1),
         {{kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kB, "НР", "1", "2010", {"1", "", "9", ""}}});
    bool interfered = false;
    driver::Until([&] {
        if (!form->Running() || form->Label2->Caption().empty())
            return false;
        WriteFile("XMLTsavmiron.ini", "[Pathes]\r\n2010_1=" + Path("earlier") + "\r\n20x=" + Path("other") + "\r\n");
        form->FormActivate(form);
        SendMessageA(form->Button2->Handle(), BM_CLICK, 0, 0);
        form->Button4Click(form->Button4);
        form->Close();
        interfered = form->Visible() && form->Running();
        return true;
    });
    RunToTheEnd();
    EXPECT_TRUE(interfered) << "the run was still going and the window open after the commands";
    EXPECT_FALSE(form->Visible()) << "the close waited for the end of the run";
    EXPECT_EQ(TPackReader::LiveThreads(), 0) << "the run's reading thread outlived it";
    EXPECT_EQ(Work(kGoodRegNumsFile), Lines({kA})) << "the folder under check stayed the one the run began with";
    EXPECT_EQ(Work(kItogiFile), "<нет файла>");
    EXPECT_EQ(TIniFile(Path("XMLTsavmiron.ini")).ReadString(kSettingsSection, kCheckDirKey, ""), Path("other"));
}

// "Сохранить" writes the report lines as the memo shows them.
TEST_F(ReconciliationTest, SavedReportIsTheMemo)
{
    Pack("check", PackName(kA, 1),
         {{kInitial, "111-111-111-11", "Иванов", "Иван", "Иванович", kA, "НР", "2", "2010",
           {"1.00", "1.00", "3.50", "1.00"}}});
    RunToTheEnd();
    const String target = Path("отчёт.txt");
    driver::ChooseFile(target);
    SendMessageA(form->Button1->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(ReadText(target),
              Lines({kRule, "Рег.№ 073-001-000001 СНИЛС: 111-111-111 11 ФИО: Иванов Иван Иванович",
                     "  2010 г. 2 кв.       1,00;       1,00;       3,50;       1,00 !ПЕРЕПЛАТА!"}));
    EXPECT_EQ(ReadText(target), Memo());
}

// A long report reaches the memo whole, as the lines have it, shown from
// its top and unmodified, as a text set at once is; the window keeps it as
// the one wide buffer it was handed.
TEST_F(ReconciliationTest, LongReportReachesTheMemoWhole)
{
    form->CheckBox1->SetChecked(false);
    std::vector<String> snilses;
    for (int i = 0; i < 4000; ++i)
        snilses.push_back(Format("%.3d-%.3d-%.3d-%.2d", 100 + i / 1000, i % 1000, 300, i % 100));
    std::vector<Statement> statements;
    for (const String& snils : snilses)
        statements.push_back({kInitial, snils.c_str(), "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
                              {"100.00", "50.00", "100.00", "50.00"}});
    Pack("check", PackName(kA, 1), statements);
    RunToTheEnd();
    String lines = form->OutLines->Text();
    ASSERT_EQ(form->OutLines->Count(), 3 * 4000);
    lines.resize(lines.size() - 2);
    const HWND memo = form->Memo1->Handle();
    const int length = GetWindowTextLengthA(memo);
    String shown(static_cast<std::size_t>(length) + 1, '\0');
    shown.resize(static_cast<std::size_t>(GetWindowTextA(memo, shown.data(), length + 1)));
    EXPECT_TRUE(shown == lines) << "memo holds " << shown.size() << " characters, the lines " << lines.size();
    const auto buffer = reinterpret_cast<HLOCAL>(SendMessageA(memo, EM_GETHANDLE, 0, 0));
    EXPECT_EQ(LocalSize(buffer), (lines.size() + 1) * sizeof(WCHAR));
    DWORD start = 1, end = 1;
    SendMessageA(memo, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, 0u);
    EXPECT_EQ(SendMessageA(memo, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    EXPECT_FALSE(form->Memo1->Modified());
}

TEST_F(ReconciliationTest, FeedbackDialog)
{
    String caption, address;
    int width = 0, height = 0;
    driver::Until([&] {
        HWND wnd = driver::FindThreadWindow("TFeedBackForm");
        if (!wnd)
            return false;
        auto* dlg = dynamic_cast<TCustomForm*>(FindControl(wnd));
        caption = dlg->Caption();
        width = dlg->ClientWidth();
        height = dlg->ClientHeight();
        address = static_cast<TEdit*>(dlg->FindComponent("Edit1"))->Text();
        PostMessageA(wnd, WM_CLOSE, 0, 0);
        return true;
    });
    form->L1Click(form);
    EXPECT_EQ(caption, "Обратная связь");
    EXPECT_EQ(width, 466);
    EXPECT_EQ(height, 61);
    EXPECT_NE(address.find('@'), String::npos);
}

// Pack amounts always carry "."; whatever the machine's separator.
TEST(DotTextLocaleTest, AmountsConvertIndependentlyOfTheSystemSeparator)
{
    const struct {
        const char* text;
        Int64 raw;
    } cases[] = {{"", 0},          {"1234.56", 12345600},   {"0.5", 5000},
                 {"-3.10", -31000}, {"7", 70000},            {"-0.05", -500},
                 {"12.3456", 123456}, {"0012.5", 125000},    {"1,5", 15000},
                 {"99999999999999.99", 999999999999999900}};
    for (const auto& c : cases)
        EXPECT_EQ(DotTextToCurrency(c.text).Raw(), c.raw) << c.text;
    for (const char* bad : {"1.2.3", "12a", ".", "-", "1.2a"})
        EXPECT_THROW(DotTextToCurrency(bad), EConvertError) << bad;
}

} // namespace

namespace {

// What a preview shows: its pages, the texts of the first page, the size of
// that page and the state of the window and its buttons.
struct ShownPreview {
    int pages = -1;
    std::vector<String> texts;
    int pageWidth = 0, pageHeight = 0;
    bool maximised = false, modal = false;
    std::vector<String> hiddenButtons;
};

ShownPreview Look(TqvbPreviewForm* preview)
{
    ShownPreview shown;
    TqvbPreview* control = preview->Preview();
    shown.pages = control->PageTotal();
    shown.maximised = preview->WindowState() == wsMaximized;
    shown.modal = preview->Modal();
    for (TControl* b : std::initializer_list<TControl*>{preview->PrintB, preview->OpenB, preview->SaveB, preview->FindB, preview->ZoomPlusB,
                           preview->ZoomMinusB, preview->FullScreenBtn, preview->OutlineB, preview->ThumbB,
                           preview->PageSettingsB, preview->DesignerB, preview->FirstB, preview->PriorB,
                           preview->NextB, preview->LastB, preview->CancelB})
        if (!b->Visible())
            shown.hiddenButtons.push_back(b->Name());
    if (shown.pages == 0)
        return shown;
    auto* pages = control->Pages();
    pages->GetPageExtent(0, shown.pageWidth, shown.pageHeight);
    for (TqvbComponent* c : pages->LoadPage(0)->GetAllObjects())
        if (auto* m = dynamic_cast<TqvbCustomMemoView*>(c))
            shown.texts.push_back(TrimRight(WideToString(m->GetText())));
    return shown;
}

// The report's amount columns read as the general formatter writes them.
TEST(AmountColumnsTest, WrittenAsTheGeneralFormatterWrites)
{
    const Int64 raws[][4] = {
        {0, 100, -100, 12345600},
        {-5, 1, 50, -1234500},
        {999999999999900, -999999999999900, 99999900, -9900},
        {12345, -12355, 10050, 1234567899},
    };
    for (const auto& row : raws) {
        Currency sums[4];
        String expected10, expected20;
        for (int i = 0; i < 4; ++i) {
            sums[i] = Currency::FromRaw(row[i]);
            expected10 += (i ? "; " : "") + Format("%10.2f", sums[i]);
            expected20 += Format("%20.2f", sums[i]);
        }
        EXPECT_EQ(Amounts(10, sums, "; "), expected10);
        EXPECT_EQ(Amounts(20, sums, ""), expected20);
    }
}

} // namespace

// "Открыть" and "Итоги" after a run: each shows its report in a modal,
// maximised preview with every button, and returns when it is closed.
TEST_F(ReconciliationTest, PreviewsOfTheReportLinesAndTheTotals)
{
    form->CheckBox1->SetChecked(false);
    std::vector<Statement> statements;
    std::vector<String> snilses;
    for (int i = 0; i < 40; ++i)
        snilses.push_back(Format("%.3d-%.3d-%.3d-%.2d", 100 + i, 200 + i, 300 + i, i % 100));
    for (int i = 0; i < 40; ++i) {
        statements.push_back({kInitial, snilses[i].c_str(), "Иванов", "Иван", "Иванович", kA, "НР", "1", "2010",
                              {"100.00", "50.00", i % 3 == 0 ? "102.00" : "100.00", "50.00"}});
    }
    Pack("check", PackName(kA, 1), statements);
    Pack("check", PackName(kB, 2),
         {{kInitial, "222-222-222-22", "Петров", "Пётр", "Петрович", kB, "НР", "2", "2010",
           {"10.00", "5.00", "10.00", "5.00"}}});
    RunToTheEnd();
    ASSERT_TRUE(form->Button3->Enabled());

    ShownPreview lines;
    ClosePreviewWhenPrepared([&](TqvbPreviewForm* preview) {
        lines = Look(preview);
        SaveScreenshot(preview->Handle(), "preview-report-lines");
    });
    SendMessageA(form->Button3->Handle(), BM_CLICK, 0, 0);
    ASSERT_GT(lines.pages, 1) << "120 lines fill more than one A4 page";
    EXPECT_TRUE(lines.maximised);
    EXPECT_TRUE(lines.modal);
    EXPECT_EQ(lines.hiddenButtons, std::vector<String>{});
    // A4 portrait, one text object per line of the memo.
    EXPECT_LT(lines.pageWidth, lines.pageHeight);
    ASSERT_GE(lines.texts.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(lines.texts[i], TrimRight(form->OutLines->Strings(static_cast<int>(i)))) << i;
    EXPECT_EQ(form->qvbReport1->PreviewForm(), nullptr) << "the preview is freed when it closes";

    ShownPreview totals;
    ClosePreviewWhenPrepared([&](TqvbPreviewForm* preview) {
        totals = Look(preview);
        SaveScreenshot(preview->Handle(), "preview-totals");
    });
    SendMessageA(form->Button4->Handle(), BM_CLICK, 0, 0);
    EXPECT_EQ(totals.pages, 1);
    EXPECT_TRUE(totals.maximised);
    EXPECT_EQ(totals.hiddenButtons, std::vector<String>{});
    // A4 landscape, the lines of "itogi.txt".
    EXPECT_GT(totals.pageWidth, totals.pageHeight);
    TStringList itogi;
    itogi.LoadFromFile(Path("work\\itogi.txt"));
    ASSERT_EQ(totals.texts.size(), static_cast<size_t>(itogi.Count()));
    for (int i = 0; i < itogi.Count(); ++i)
        EXPECT_EQ(totals.texts[i], TrimRight(itogi.Strings(i))) << i;
    EXPECT_EQ(form->ItogiLines, nullptr) << "the totals lines go when the preview has closed";
}

// Without report lines "Открыть" still opens the preview, with no rows.
TEST_F(ReconciliationTest, PreviewOfAnEmptyReportHasNoRows)
{
    ASSERT_EQ(form->OutLines->Count(), 0);
    ShownPreview empty;
    ClosePreviewWhenPrepared([&](TqvbPreviewForm* preview) { empty = Look(preview); });
    form->Button3Click(form->Button3);
    EXPECT_NE(empty.pages, -1) << "no preview was shown";
    EXPECT_EQ(empty.texts, std::vector<String>{});
}
