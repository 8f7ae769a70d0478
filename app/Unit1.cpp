#include "Unit1.h"

#include <algorithm>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sDialogs.h"
#include "skin/controls/sTooledit.h"

TForm1* Form1 = nullptr;

namespace {

// Closes a directory search however the walk ends.
struct TSearch {
    TSearchRec rec;
    ~TSearch() { FindClose(rec); }
};

// The registration number inside a pack name: 14 characters from the 20th,
// after "KVT-700-Y-<year>-ORG-".
constexpr int kRegNomStart = 20;
constexpr int kRegNomLength = 14;

} // namespace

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
    PersonLines = OutLines = BadNums = GoodNums = nullptr;
}

String TForm1::SettingsFileName() const
{
    if (!settingsFileName_.empty())
        return settingsFileName_;
    char path[MAX_PATH + 1] = {};
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return ExtractFilePath(path) + "XMLTsavmiron.ini";
}

void TForm1::FormCreate(TObject*)
{
    PersonLines = new TStringList;
    OutLines = new TStringList;
    BadNums = new TStringList;
    BadNums->SetSorted(true);
    GoodNums = new TStringList;
}

// Runs on every activation: coming back from any other window puts the
// stored paths back into both edits.
void TForm1::FormActivate(TObject*)
{
    {
        TIniFile ini(SettingsFileName());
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
    try {
        TIniFile ini(SettingsFileName());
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

void TForm1::Button2Click(TObject*)
{
    Button4->SetEnabled(false);
    EarlierDir = sDirectoryEdit2->Text();
    CheckDir = sDirectoryEdit1->Text();
    if (!DirectoryExists(EarlierDir)) {
        ShowMessage("Директория " + EarlierDir + " не существует");
        return;
    }
    if (!DirectoryExists(CheckDir)) {
        ShowMessage("Директория " + CheckDir + " не существует");
        return;
    }
    const String checkText = sDirectoryEdit1->Text();
    if (checkText.empty() || sDirectoryEdit2->Text().empty()) {
        ShowMessage("Каталог для сверки не задан");
        sDirectoryEdit1->SetFocus();
        return;
    }
    if (checkText == sDirectoryEdit2->Text()) {
        ShowMessage("Каталоги для сверки не должны совпадать");
        sDirectoryEdit1->SetFocus();
        return;
    }
    if (!DirectoryExists(checkText)) {
        ShowMessage("Каталог " + checkText + " не существует");
        sDirectoryEdit1->SetFocus();
        return;
    }
    RegNoms.clear();
    TStringList masks;
    masks.Add("KVT-700-Y-*.xml");
    CollectRegNumbers(checkText, &masks, true);
    if (RegNoms.empty()) {
        ShowMessage("Нет файлов для сверки");
        return;
    }
    // Stand-in: the run stops here until the working tables, the pack
    // parser and the report join the form. It goes on with the busy cursor,
    // opening and emptying the tables, one mask per registration number and
    // the scans of EarlierDir and CheckDir.
}

void TForm1::CollectRegNumbers(const String& folder, TStrings* masks, bool subFolders)
{
    if (subFolders) {
        // Hidden and system folders are not listed, so not walked into.
        TSearch dirs;
        for (int r = FindFirst(folder + "\\*.*", faDirectory, dirs.rec); r == 0; r = FindNext(dirs.rec)) {
            if (dirs.rec.Name == "." || dirs.rec.Name == "..")
                continue;
            if (dirs.rec.Attr & faDirectory)
                CollectRegNumbers(folder + "\\" + dirs.rec.Name, masks, true);
        }
    }
    for (int m = 0; m < masks->Count(); ++m) {
        TSearch files;
        for (int r = FindFirst(folder + "\\" + masks->Strings(m), faAnyFile, files.rec); r == 0;
             r = FindNext(files.rec)) {
            String number = Copy(files.rec.Name, kRegNomStart, kRegNomLength);
            // A name too short to hold a number gives none: an empty number
            // would become a mask that takes in every pack.
            if (number.empty())
                continue;
            if (std::find(RegNoms.begin(), RegNoms.end(), number) == RegNoms.end())
                RegNoms.push_back(number);
        }
    }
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
    p.Method("Button2Click", &TForm1::Button2Click);
}

namespace {
// The form text names the skinned classes; naming them here also keeps their
// units (and their start-up) in the program.
void InitializeUnit1()
{
    RegisterClasses({TsDirectoryEdit::StaticClass(), TsCheckBox::StaticClass(), TsSaveDialog::StaticClass()});
}
const TUnitRegistration registration("Unit1", urApplication, &InitializeUnit1, nullptr);
} // namespace
