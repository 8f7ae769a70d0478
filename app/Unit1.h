#pragma once
// The main form: two folders to reconcile, the run button and the report
// area. Its components come from the form text linked as resource "TFORM1";
// the two folder paths live in the settings file beside the program.
#include <memory>
#include <string_view>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Currency.h"
#include "PackReader.h"
#include "ReportLines.h"
#include "ResultFiles.h"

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
class TPelmiraDataSet;
class TZVXMLDocument;
class TqvbReport;
class TqvbUserDataSet;
class Variant;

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
    TPelmiraDataSet* ishd = nullptr;  // initial statements
    TPelmiraDataSet* korr = nullptr;  // corrective and cancelling statements
    TPelmiraDataSet* temp1 = nullptr; // sums per person and period
    TZVXMLDocument* ZVXMLDocument = nullptr;
    TqvbReport* qvbReport1 = nullptr;           // report lines
    TqvbReport* qvbReport2 = nullptr;           // the instruction
    TqvbReport* qvbReport3 = nullptr;           // totals per employer and period
    TqvbUserDataSet* qvbUserDataSet1 = nullptr; // rows of OutLines
    TqvbUserDataSet* qvbUserDataSet2 = nullptr; // rows of ItogiLines

    // Handlers bound by name in the form text.
    void FormCreate(TObject* Sender);
    void FormActivate(TObject* Sender);
    void sDirectoryEdit1Change(TObject* Sender);
    void FormCloseQuery(TObject* Sender, bool& CanClose);
    void Button2Click(TObject* Sender);
    void Button1Click(TObject* Sender);
    void Button3Click(TObject* Sender);
    void Button4Click(TObject* Sender);
    void N1Click(TObject* Sender);
    void L1Click(TObject* Sender);
    void ZVXMLDocumentParseStartElement(TObject* Sender, const String& Name, TStrings* Attributes);
    void ZVXMLDocumentParseText(TObject* Sender, const String& Text);
    void ZVXMLDocumentParseEndElement(TObject* Sender, const String& Name);
    // Value events of the reports: "element" is the line of the current row.
    void qvbReport1GetValue(const String& VarName, Variant& Value);
    void qvbReport3GetValue(const String& VarName, Variant& Value);

    // Appends to RegNoms the numbers in the names of the files that the
    // masks find in folder (sub-folders first, depth first, when asked).
    void CollectRegNumbers(const String& folder, TStrings* masks, bool subFolders);
    // Parses every pack the masks find in folder (sub-folders first when asked).
    void ScanFolderForPacks(const String& folder, TStrings* masks, bool subFolders);
    // Parses one pack the scan's reader gives; a failing pack is skipped.
    // (The reader names it by its folder and name and reads it ahead.)
    void ParsePackFile(const TPackReader::TPack& pack);
    // The bytes of packs a scan reads ahead of their parse, on a thread of
    // its own; a pack larger than this is read from its file in its turn.
    std::size_t PackReadAhead = 2 * 1024 * 1024;
    void AppendStatementRecord(TPelmiraDataSet* table);

    void OpenAndZapTables();
    void CloseTables();

    void MergeCorrectionsAndTotal();
    void BuildReconciliationReport();
    bool HasOverpayment() const;
    void AddBadRegNumber(const String& regNom);
    void FlushPersonLines();

    // Fills ItogiLines from temp1 and writes "itogi.txt".
    void BuildTotalsReport();

    // True while Button2Click runs a reconciliation.
    bool Running() const { return running_; }

    // "XMLTsavmiron.ini" beside the executable unless set otherwise.
    WideString SettingsFileName() const;
    void SetSettingsFileName(const WideString& value) { settingsFileName_ = value; }

    // State of a reconciliation run.
    TRegNoms RegNoms;
    String EarlierDir;
    String CheckDir;
    int FileCount = 0;
    // The open elements by the codes the scan gives the names it tells
    // apart (0 for any other name), outermost first.
    Byte TagStack[31] = {};
    Byte TagDepth = 0;
    String Slots[15];
    TStringList* PersonLines = nullptr;
    // Held once: after a run the lines are read back from Memo1's window.
    TReportLines* OutLines = nullptr;
    TStringList* GoodNums = nullptr;
    TStringList* BadNums = nullptr; // sorted
    TStringList* ItogiLines = nullptr;

    // The packs the last run left out, with why, in the order it met them.
    struct TUnreadPack {
        String Path;
        String Reason;
        bool Partly = false; // its statements before the failure are in the run
        bool Folder = false; // a folder that could not be listed
    };
    std::vector<TUnreadPack> UnreadPacks;
    // Folders the collection of registration numbers could not list: told
    // with the run's own, since their employers are not looked for.
    std::vector<TUnreadPack> RegNumFoldersLeftOut;
    // The amounts of statements that are no numbers, as the scan met them
    // (the merge, which stops at the first it adds up, names their pack).
    struct TBadAmount {
        String Pack;
        String Snils;
        String RegNom;
        int Field; // 0 to 3: nachiss, nachisn, uplachs, uplachn
        String Text;
    };
    std::vector<TBadAmount> BadAmounts;

    // Running sums of the person being reported (accrued insurance, accrued
    // funded, paid insurance, paid funded) and the person's counters.
    Currency Sums[4];
    Byte PeriodCount = 0;
    Byte MarkCount = 0;

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;

private:
    void FreeLists();
    // The folder checks and the run; true when the run came to its end.
    bool CheckFoldersAndRun();
    // The run after its folder checks; false when it ended with an error.
    bool RunReconciliation(const String& earlierDir, const String& checkDir, bool earlierSub, bool checkSub);
    void ResetTagStack();
    // Counts and shows a pack about to be parsed and lets the window answer.
    void StartPack(const String& path);
    // Notes a pack left out for the reason of the error being handled.
    void LeavePackOut(const String& path);
    void LeavePackOut(const String& path, const String& reason);
    // Notes a folder whose packs the scan could not list.
    void LeaveFolderOut(const String& path, const String& reason);
    // Notes the amounts of the statement in Slots that are no numbers.
    void NoteBadAmounts();
    // Writes BadRegNums.txt, GoodRegNums.txt and the list of the packs
    // left out; EReconciliationError says which were written and which not.
    void WriteRunResults();
    // What the end of a run tells: that it is done, and what it left out.
    String RunEndMessage() const;
    // The error of an amount of the sums that is no number, for the merge.
    [[noreturn]] void BadAmountError(int field, std::string_view text, std::string_view snils,
                                     std::string_view regnom, std::string_view fio, std::string_view period) const;
    void AppendTotalsPeriodLines(const String& previousKey, bool employerEnds, const Currency* periodSums,
                                 const Currency* employerSums);

    WideString settingsFileName_;
    bool running_ = false;
    bool closePending_ = false;
    // Elements open below the deepest place of TagStack.
    int tagOverflow_ = 0;
    // The statement tables' field places in their record images, taken
    // once a pack rather than for every statement (Unit1Scan.cpp).
    struct TStatementPlaces;
    std::shared_ptr<TStatementPlaces> statementPlaces_;
    // The pack being parsed, and the statements it has given so far.
    String currentPack_;
    int packStatements_ = 0;
};

// The mask of an employer's packs in the folders a run scans.
String PackMask(const String& regNom);

// An amount of a pack, written with "." as decimal mark whatever the
// system's separator; empty text is 0. EConvertError when it is no number.
Currency DotTextToCurrency(std::string_view text);

// Four amounts, each as Format("%<width>.2f") writes it, between separators.
String Amounts(int width, const Currency* sums, const char* separator);

extern TForm1* Form1;

// Settings file keys.
inline constexpr const char* kSettingsSection = "Pathes";
inline constexpr const char* kEarlierDirKey = "2010_1";
inline constexpr const char* kCheckDirKey = "20x";
// What both folder edits show when the settings file has no path.
inline constexpr const char* kChooseFolder = "выберите папку";
// Files the run and the totals write into the working directory.
inline constexpr const char* kBadRegNumsFile = "BadRegNums.txt";
inline constexpr const char* kGoodRegNumsFile = "GoodRegNums.txt";
inline constexpr const char* kItogiFile = "itogi.txt";
// The packs a run could not read, one a line: the path, a tab and the reason.
inline constexpr const char* kUnreadPacksFile = "UnreadPacks.txt";
inline constexpr const char* kOverpaymentMark = " !ПЕРЕПЛАТА!";
