#pragma once
// The main form: two folders to reconcile, the run button and the report
// area. Its components come from the form text linked as resource "TFORM1";
// the two folder paths live in the settings file beside the program.
#include <vector>

#include "classlib/controls/Forms.h"

class TsDirectoryEdit;
class TsCheckBox;
class TsSaveDialog;
class TButton;
class TCheckBox;
class TLabel;
class TMemo;
class TProgressBar;
class TMainMenu;
class TMenuItem;
class TStrings;
class TStringList;

// Registration numbers of employers, each at most 14 characters.
using TRegNoms = std::vector<String>;

class TForm1 : public TForm {
    XMLT_CLASS(TForm1, TForm)

    explicit TForm1(TComponent* owner);
    ~TForm1() override;

    // Components of the form text.
    TsDirectoryEdit* sDirectoryEdit2 = nullptr; // earlier reporting periods
    TsCheckBox* sCheckBox1 = nullptr;
    TsDirectoryEdit* sDirectoryEdit1 = nullptr; // folder under check
    TsCheckBox* sCheckBox2 = nullptr;
    TButton* Button2 = nullptr;                 // "Сверить"
    TCheckBox* CheckBox1 = nullptr;             // only overpayments
    TLabel* Label2 = nullptr;                   // pack being read
    TMemo* Memo1 = nullptr;
    TButton* Button4 = nullptr;                 // "Итоги"
    TButton* Button1 = nullptr;                 // "Сохранить"
    TButton* Button3 = nullptr;                 // "Открыть"
    TProgressBar* ProgressBar1 = nullptr;
    TMainMenu* MainMenu1 = nullptr;
    TMenuItem* N1 = nullptr;                    // "Инструкция"
    TMenuItem* L1 = nullptr;                    // "Обратная связь"
    TsSaveDialog* sSaveDialog1 = nullptr;

    // Handlers bound by name in the form text.
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void sDirectoryEdit1Change(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Button2Click(TObject* Sender);

    // Appends to RegNoms the numbers in the names of the files that the
    // masks find in folder (sub-folders first, depth first, when asked).
    void CollectRegNumbers(const String& folder, TStrings* masks, bool subFolders);

    // "XMLTsavmiron.ini" beside the executable unless set otherwise.
    String SettingsFileName() const;
    void SetSettingsFileName(const String& value) { settingsFileName_ = value; }

    // State of a reconciliation run.
    TRegNoms RegNoms;
    String EarlierDir;
    String CheckDir;
    int FileCount = 0;
    String TagStack[31];
    Byte TagDepth = 0;
    String Slots[15];
    TStringList* PersonLines = nullptr;
    TStringList* OutLines = nullptr;
    TStringList* GoodNums = nullptr;
    TStringList* BadNums = nullptr; // sorted
    TStringList* ItogiLines = nullptr;

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;

private:
    void FreeLists();

    String settingsFileName_;
};

extern TForm1* Form1;

// Settings file keys.
inline constexpr const char* kSettingsSection = "Pathes";
inline constexpr const char* kEarlierDirKey = "2010_1";
inline constexpr const char* kCheckDirKey = "20x";
// What both folder edits show when the settings file has no path.
inline constexpr const char* kChooseFolder = "выберите папку";
