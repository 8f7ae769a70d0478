#include "Unit1.h"

#include <algorithm>

#include "FeedBackFormUnit.h"
#include "ReportLines.h"
#include "SettingsFile.h"
#include "Unit1Preview.h"

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Variant.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Scoped.h"
#include "dbase/Pelmr6db.h"
#include "report/engine/qvbEngine.h"
#include "report/engine/qvbRich.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbReport.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sDialogs.h"
#include "skin/controls/sTooledit.h"
#include "xml/ZVXmlDoc.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* owner) : TForm(owner) {}

TForm1::~TForm1()
{
    FreeLists();
    delete ItogiLines;
    if (Form1 == this)
        Form1 = nullptr;
}

void TForm1::FreeLists()
{
    delete PersonLines;
    delete OutLines;
    delete BadNums;
    delete GoodNums;
    PersonLines = BadNums = GoodNums = nullptr;
    OutLines = nullptr;
}

WideString TForm1::SettingsFileName() const
{
    return settingsFileName_.empty() ? DefaultSettingsFileName() : settingsFileName_;
}

void TForm1::FormCreate(TObject*)
{
    PersonLines = new TStringList;
    OutLines = new TReportLines;
    BadNums = new TStringList;
    BadNums->SetSorted(true);
    GoodNums = new TStringList;
}

// Runs on every activation: coming back from any other window puts the
// stored paths back into both edits.
void TForm1::FormActivate(TObject*)
{
    {
        const TSettingsFile ini(SettingsFileName());
        EarlierDir = ini.ReadString(kSettingsSection, kEarlierDirKey, kChooseFolder);
        CheckDir = ini.ReadString(kSettingsSection, kCheckDirKey, kChooseFolder);
    }
    sDirectoryEdit2->SetText(EarlierDir);
    sDirectoryEdit1->SetText(CheckDir);
    if (Button2->Enabled() && Button2->CanFocus())
        Button2->SetFocus();
}

// Logging off asks the close query first, which frees the run's lists; when
// another program refuses the end of the session, this one goes on running
// and needs them again.
void TForm1::WndProc(TMessage& message)
{
    TForm::WndProc(message);
    if (message.Msg == WM_ENDSESSION && !message.WParam && !PersonLines)
        FormCreate(this);
}

void TForm1::sDirectoryEdit1Change(TObject*)
{
    Button2->SetEnabled(true);
}

// The settings are written only here; a refused write keeps the window open.
void TForm1::FormCloseQuery(TObject*, bool& CanClose)
{
    // The run still uses the lists: the window closes when it has ended.
    if (running_) {
        closePending_ = true;
        CanClose = false;
        return;
    }
    try {
        TSettingsFile ini(SettingsFileName());
        ini.WriteString(kSettingsSection, kEarlierDirKey, sDirectoryEdit2->Text());
        ini.WriteString(kSettingsSection, kCheckDirKey, sDirectoryEdit1->Text());
    } catch (...) {
        Application->HandleException(this);
        CanClose = false;
        return;
    }
    FreeLists();
    CanClose = true;
}

namespace {

// Two folder texts name the same folder: "X", "x" and "X\" are one folder.
bool SameFolder(const String& a, const String& b)
{
    return AnsiSameText(ExcludeTrailingPathDelimiter(ExpandFileName(a)),
                        ExcludeTrailingPathDelimiter(ExpandFileName(b)));
}

} // namespace

String PackMask(const String& regNom)
{
    return "KVT-700-Y-\?\?\?\?-ORG-" + regNom + "*.xml";
}

void TForm1::Button2Click(TObject*)
{
    // The run lets the window process messages: a click that arrives then
    // must not start a second run over the first one's tables and lists.
    if (running_)
        return;
    running_ = true;
    {
        TScopeExit ended([this] { running_ = false; });
        // Owned by the form, not by the hidden application window: the box
        // stays above the form, which is disabled while it waits.
        if (CheckFoldersAndRun())
            MessageBoxA(Handle(), RunEndMessage().c_str(), "", MB_OK);
    }
    if (closePending_) {
        closePending_ = false;
        Close();
    }
}

bool TForm1::CheckFoldersAndRun()
{
    Button4->SetEnabled(false);
    EarlierDir = sDirectoryEdit2->Text();
    CheckDir = sDirectoryEdit1->Text();
    // Activation reloads the fields from the settings file: the run keeps
    // the folders it started with.
    const String earlier = EarlierDir;
    const String check = CheckDir;
    if (!DirectoryExists(earlier)) {
        ShowMessage("Директория " + earlier + " не существует");
        return false;
    }
    if (!DirectoryExists(check)) {
        ShowMessage("Директория " + check + " не существует");
        return false;
    }
    // The empty texts and the missing folder under check below were already
    // refused above; the checks stay in their order all the same.
    if (check.empty() || earlier.empty()) {
        ShowMessage("Каталог для сверки не задан");
        sDirectoryEdit1->SetFocus();
        return false;
    }
    if (SameFolder(check, earlier)) {
        ShowMessage("Каталоги для сверки не должны совпадать");
        sDirectoryEdit1->SetFocus();
        return false;
    }
    if (!DirectoryExists(check)) {
        ShowMessage("Каталог " + check + " не существует");
        sDirectoryEdit1->SetFocus();
        return false;
    }
    RegNoms.clear();
    TStringList masks;
    masks.Add("KVT-700-Y-*.xml");
    CollectRegNumbers(check, &masks, true);
    if (RegNoms.empty()) {
        ShowMessage("Нет файлов для сверки");
        return false;
    }
    // A run refused above leaves the earlier report to be saved and shown;
    // from here on nothing of it may be saved or shown as this run's.
    Button1->SetEnabled(false);
    Button3->SetEnabled(false);
    ProgressBar1->SetPosition(ProgressBar1->Min());
    return RunReconciliation(earlier, check, sCheckBox1->Checked(), sCheckBox2->Checked());
}

bool TForm1::RunReconciliation(const String& earlierDir, const String& checkDir, bool earlierSub, bool checkSub)
{
    Screen->SetCursor(crHourGlass);
    UnreadPacks.clear();
    BadAmounts.clear();
    for (const TUnreadPack& folder : RegNumFoldersLeftOut)
        LeaveFolderOut(folder.Path, folder.Reason);
    RegNumFoldersLeftOut.clear();
    try {
        TStringList masks;
        OpenAndZapTables();
        for (const String& number : RegNoms)
            masks.Add(PackMask(number));
        for (String& slot : Slots)
            slot.clear();
        ResetTagStack();
        ishd->SetIndexName("");
        ScanFolderForPacks(earlierDir, &masks, earlierSub);
        ResetTagStack();
        ScanFolderForPacks(checkDir, &masks, checkSub);
        Label2->SetCaption("");
        MergeCorrectionsAndTotal();
        ProgressBar1->SetPosition(ProgressBar1->Max());
        BuildReconciliationReport();
    } catch (...) {
        // Whatever failed, the window gets its cursor back and the tables
        // are released before the error is shown; nothing is written.
        Screen->SetCursor(crDefault);
        Label2->SetCaption("");
        CloseTables();
        Application->HandleException(this);
        return false;
    }
    Screen->SetCursor(crDefault);
    CloseTables();
    try {
        WriteRunResults();
    } catch (...) {
        Application->HandleException(this);
        return false;
    }
    return true;
}

namespace {

String JoinNames(const std::vector<String>& names)
{
    String text;
    for (const String& name : names)
        text += (text.empty() ? "" : ", ") + name;
    return text;
}

// What the packs left out mean for the run, one sentence per kind: a pack
// that failed part way has its statements before the failure in the run.
String UnreadPacksSummary(const std::vector<TForm1::TUnreadPack>& packs)
{
    int none = 0;
    int partly = 0;
    int folders = 0;
    for (const TForm1::TUnreadPack& pack : packs)
        ++(pack.Folder ? folders : pack.Partly ? partly : none);
    String text;
    if (none > 0)
        text += "\r\nНе прочитано пачек: " + IntToStr(none) + " — их сведения в сверку не вошли.";
    if (partly > 0)
        text += "\r\nПрочитано не до конца пачек: " + IntToStr(partly) +
                " — в сверку вошли только их сведения до места ошибки.";
    if (folders > 0)
        text += "\r\nНе просмотрено папок: " + IntToStr(folders) + " — их пачки в сверку не вошли.";
    return text;
}

} // namespace

// A file that cannot be written stops the writing there, as it always did,
// but the user is told in Russian which file, why, and which of the
// results were written and which were not.
void TForm1::WriteRunResults()
{
    TStringList unread;
    for (const TUnreadPack& pack : UnreadPacks)
        unread.Add(pack.Path + "\t" + pack.Reason +
                   (pack.Partly ? "; сведения до места ошибки вошли в сверку" : ""));
    std::vector<std::pair<String, TStrings*>> results = {{kBadRegNumsFile, BadNums}, {kGoodRegNumsFile, GoodNums}};
    if (!UnreadPacks.empty())
        results.emplace_back(kUnreadPacksFile, &unread);
    else
        // A list left by an earlier run must not stand beside these results.
        DeleteFile(kUnreadPacksFile);
    std::vector<String> written;
    for (std::size_t i = 0; i < results.size(); ++i) {
        String reason;
        if (WriteLinesFile(results[i].second, results[i].first, reason)) {
            written.push_back(results[i].first);
            continue;
        }
        std::vector<String> notWritten;
        for (std::size_t j = i; j < results.size(); ++j)
            notWritten.push_back(results[j].first);
        String text = "Не удалось записать файл " + ExpandFileName(results[i].first) + ": " + reason + ".\r\n" +
                      "Сверка выполнена, отчёт показан в окне. ";
        if (!written.empty())
            text += "Записаны: " + JoinNames(written) + ". ";
        text += "Не записаны: " + JoinNames(notWritten) + ".";
        text += UnreadPacksSummary(UnreadPacks);
        throw EReconciliationError(text);
    }
}

// A run that left packs out ends with more than "Сверка завершена": it
// would read as complete while packs were skipped.
String TForm1::RunEndMessage() const
{
    if (UnreadPacks.empty())
        return "Сверка завершена";
    return "Сверка завершена." + UnreadPacksSummary(UnreadPacks) + "\r\nСписок с причинами записан в файл " +
           ExpandFileName(kUnreadPacksFile) + ".";
}

// The class library's error would only say, in English, that the file
// cannot be created: the user is told which file, why, and that nothing
// was saved.
void TForm1::Button1Click(TObject*)
{
    if (running_)
        return;
    if (!sSaveDialog1->Execute())
        return;
    String reason;
    if (!WriteLinesFile(OutLines, sSaveDialog1->FileName(), reason))
        ShowMessage("Не удалось сохранить отчёт в файл " + ExpandFileName(sSaveDialog1->FileName()) + ": " + reason +
                    ". Отчёт не сохранён.");
}

void TForm1::Button3Click(TObject*)
{
    ShowLinesReport(qvbReport1, qvbUserDataSet1, OutLines);
}

void TForm1::N1Click(TObject*)
{
    if (qvbReport2)
        qvbReport2->ShowReport(true);
}

void TForm1::L1Click(TObject*)
{
    TFeedBackForm* form = TCustomForm::Create<TFeedBackForm>(nullptr);
    TScopeExit cleanup([&] { form->Free(); });
    form->ShowModal();
}

namespace {
// The line of lines at the data set's current row; other names and rows
// beyond the list stay unanswered for the report's other sources.
void AnswerElement(const String& name, Variant& value, TStrings* lines, TqvbUserDataSet* rows)
{
    if (!lines || !rows || !SameText(name, "element"))
        return;
    const int row = rows->RecNo();
    if (row >= 0 && row < lines->Count())
        value = Variant(lines->Strings(row));
}
} // namespace

void TForm1::qvbReport1GetValue(const String& VarName, Variant& Value)
{
    AnswerElement(VarName, Value, OutLines, qvbUserDataSet1);
}

void TForm1::qvbReport3GetValue(const String& VarName, Variant& Value)
{
    AnswerElement(VarName, Value, ItogiLines, qvbUserDataSet2);
}

void TForm1::Publish(TPublisher& p)
{
    p.Field("sDirectoryEdit2", &TForm1::sDirectoryEdit2);
    p.Field("sCheckBox1", &TForm1::sCheckBox1);
    p.Field("sDirectoryEdit1", &TForm1::sDirectoryEdit1);
    p.Field("sCheckBox2", &TForm1::sCheckBox2);
    p.Field("Button2", &TForm1::Button2);
    p.Field("CheckBox1", &TForm1::CheckBox1);
    p.Field("Label2", &TForm1::Label2);
    p.Field("Memo1", &TForm1::Memo1);
    p.Field("Button4", &TForm1::Button4);
    p.Field("Button1", &TForm1::Button1);
    p.Field("Button3", &TForm1::Button3);
    p.Field("ProgressBar1", &TForm1::ProgressBar1);
    p.Field("MainMenu1", &TForm1::MainMenu1);
    p.Field("N1", &TForm1::N1);
    p.Field("L1", &TForm1::L1);
    p.Field("sSaveDialog1", &TForm1::sSaveDialog1);
    p.Method("FormCreate", &TForm1::FormCreate);
    p.Method("FormActivate", &TForm1::FormActivate);
    p.Method("sDirectoryEdit1Change", &TForm1::sDirectoryEdit1Change);
    p.Method("FormCloseQuery", &TForm1::FormCloseQuery);
    p.Field("ishd", &TForm1::ishd);
    p.Field("korr", &TForm1::korr);
    p.Field("temp1", &TForm1::temp1);
    p.Field("ZVXMLDocument", &TForm1::ZVXMLDocument);
    p.Method("Button2Click", &TForm1::Button2Click);
    p.Method("Button1Click", &TForm1::Button1Click);
    p.Method("Button3Click", &TForm1::Button3Click);
    p.Method("Button4Click", &TForm1::Button4Click);
    p.Method("N1Click", &TForm1::N1Click);
    p.Method("L1Click", &TForm1::L1Click);
    p.Method("ZVXMLDocumentParseStartElement", &TForm1::ZVXMLDocumentParseStartElement);
    p.Method("ZVXMLDocumentParseText", &TForm1::ZVXMLDocumentParseText);
    p.Method("ZVXMLDocumentParseEndElement", &TForm1::ZVXMLDocumentParseEndElement);
    p.Field("qvbReport1", &TForm1::qvbReport1);
    p.Field("qvbReport2", &TForm1::qvbReport2);
    p.Field("qvbReport3", &TForm1::qvbReport3);
    p.Field("qvbUserDataSet1", &TForm1::qvbUserDataSet1);
    p.Field("qvbUserDataSet2", &TForm1::qvbUserDataSet2);
    p.Method("qvbReport1GetValue", &TForm1::qvbReport1GetValue);
    p.Method("qvbReport3GetValue", &TForm1::qvbReport3GetValue);
}

namespace {
// The form text names the skinned classes; naming them here also keeps their
// units (and their start-up) in the program.
void InitializeUnit1()
{
    RegisterClasses({TsDirectoryEdit::StaticClass(), TsCheckBox::StaticClass(), TsSaveDialog::StaticClass(),
                     TPelmiraDataSet::StaticClass(), TZVXMLDocument::StaticClass(), TFeedBackForm::StaticClass(),
                     TqvbReport::StaticClass(), TqvbUserDataSet::StaticClass(), TqvbRichView::StaticClass()});
    // The form's reports prepare their pages through the report engine.
    RegisterReportEngine();
}
const TUnitRegistration registration("Unit1", urApplication, &InitializeUnit1, nullptr);
} // namespace
