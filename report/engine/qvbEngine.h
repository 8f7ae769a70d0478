#pragma once
// The report engine: links the bands of every report page, walks the data
// sets, prints bands onto output pages with page and column breaks, groups,
// keep-together blocks, stretching and splitting, keeps the aggregates, and
// runs the report once or twice (two passes learn the page total).
#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <vector>
#include "report/engine/qvbAggregate.h"
#include "report/engine/qvbPreviewPages.h"

class TqvbStretcheable;
class TqvbDialogPage;

// Links the engine keeps for a band (or, DetailBands only, a report page).
// What a run works out for the model's objects (these links and counters,
// and in the engine's maps the shift lists, stretch deltas, remaining
// heights, host bands, vertical cells and design object counts) is kept
// here, not in members of the bands and views: the model library holds
// what the designer set, nothing of it but the engine reads them, and a
// run's state ends with the run instead of staying in the report. The one
// exception is the host band of each cell moved into a vertical band: the
// cell stays there after the run, and the next run needs its host; such an
// entry goes as soon as its cell or its host has left the report.
struct TqvbBandLinks {
    std::vector<TqvbBand*> DetailBands;
    std::vector<TqvbBand*> TopVerticalBands; // of a report page
    TqvbBand* HeaderBand = nullptr;
    TqvbBand* FooterBand = nullptr;
    TqvbBand* GroupBand = nullptr;
    Variant LastConditionValue = Variant::Null();
    int RecordCounter = 0, RunningCounter = 0;
    int ColumnNo = 1;
    Extended RowBottom = 0;
    Extended PrintedHeight = 0;
};

// A header to reprint at the top of a new page or column: the X origin it
// was printed at, and whether it was remembered inside a keep-together block
// (such a header is not reprinted while that block moves on).
struct TqvbHeaderListItem {
    TqvbBand* Band;
    Extended Left;
    bool InKeepBlock;
};

// The headers to reprint, in the order they were printed. A copy is a
// snapshot: reprinting a header may change the list being walked.
class TqvbHeaderList {
public:
    void Clear() { items_.clear(); }
    int Count() const { return static_cast<int>(items_.size()); }
    const TqvbHeaderListItem& Items(int index) const { return items_.at(static_cast<std::size_t>(index)); }
    void Add(TqvbBand* band, bool inKeepBlock, Extended left) { items_.push_back({band, left, inKeepBlock}); }
    // Removes the first item of the band; nothing when it is not there.
    void RemoveBand(TqvbBand* band);
    std::vector<TqvbHeaderListItem>::const_iterator begin() const { return items_.begin(); }
    std::vector<TqvbHeaderListItem>::const_iterator end() const { return items_.end(); }

private:
    std::vector<TqvbHeaderListItem> items_;
};

// The first band of that class on the page, nil when none.
TqvbBand* FindPageBand(TqvbReportPage* page, TClass cls);

class TqvbEngine : public TqvbCustomEngine {
    XMLT_CLASS(TqvbEngine, TqvbCustomEngine)

    explicit TqvbEngine(TqvbReport* report);
    ~TqvbEngine() override;

    bool Run() override;
    Variant CalcAggregate(const String& name, const String& expression, TqvbComponent* band, int flags) override;
    // Split as the aggregates are found in the texts, so that the call
    // names the expression of the item counted for it.
    bool SplitAggregateCall(const String& expression, String& name, std::vector<String>& args) const override;

    void FinishPage() override;
    void NewColumn() override;
    void NewPage() override;
    void ShowBand(TqvbBand* band) override;
    void ShowBandOfClass(TClass cls) override;
    Extended GetPageHeaderHeight() override;
    Extended GetPageFooterHeight() override;
    Extended FreeSpace() override;
    // True while a page is being finished or a new one begun (footers,
    // the summary, reprinted headers): a script may not break the page then.
    bool ChangingPage() const { return changingPage_ > 0; }
    // An output page of a report page is being built: pages, columns and
    // bands can be output.
    bool PageInWork() const { return buildingPage_ && currentReportPage_ != nullptr; }
    // Whether the band is being shown (its events and objects are running).
    bool Showing(TqvbBand* band) const { return std::find(showing_.begin(), showing_.end(), band) != showing_.end(); }

    bool DoublePass() const;
    TqvbPreviewPages* Pages() const { return static_cast<TqvbPreviewPages*>(PreviewPages); }
    TqvbAggregateList* AggregateStore() const { return aggregates_.get(); }
    // Called with each dialog page to show instead of showing it modally;
    // the page's modal result answers as the dialog's would.
    TMethod<void(TqvbDialogPage* Page)> DialogHandler;
    const TqvbBandLinks& Links(TqvbComponent* object) { return links_[object]; }
    // The horizontal band a cell of a vertical band came from; nil for
    // other objects.
    TqvbBand* HostBand(TqvbComponent* object) const
    {
        auto found = hostBand_.find(object);
        return found == hostBand_.end() ? nullptr : found->second;
    }
    // Lets the queue's messages through now and then (Cancel among them);
    // answers whether the run is to stop. Also asked by objects whose own
    // work takes long (a long rich text loading).
    bool StopAsked();
    // Whether the band being output began after the run was stopped: the
    // run is unwinding (footers, the summary) and its objects' work runs
    // whole. Outside a band: whether the run is stopped. The engine stops
    // between records, so a band of the record a stop came into that
    // begins after it (a data band after a group header whose object heard
    // the stop) is output whole, as the rest of that record is.
    bool BandBegunAfterStop() const;

private:
    bool BeginRun();
    void EndRun();
    void ForgetHostsOfGoneCells();
    bool ExecuteDialogs();
    void ProcessReportPages();
    void ProcessPage(TqvbReportPage* page);
    void ProcessPageRun();
    void EmitPageObjects();
    void RunScript(const String& procedure, TObject* sender);
    // FetchData and the object's OnAfterData script procedure.
    void FetchObject(TqvbReportComponent* object);

    void LinkPageBands(bool vertical);
    bool RecordHasOutput(TqvbComponent* owner, bool flag);
    void IterateDataBands(TqvbComponent* owner);
    void EmitGroupHeaders(TqvbBand* dataBand, const std::vector<TqvbBand*>& chain, bool initial, std::size_t from);
    void EmitGroupFooters(const std::vector<TqvbBand*>& chain, std::size_t from, TqvbBand* dataBand);
    // rowStart/rowTopY: the first object and the top of the current row of
    // a multi-column band, closed before the group's footers.
    void DetectGroupBreak(TqvbBand* dataBand, const std::vector<TqvbBand*>& chain, int rowStart, Extended rowTopY);
    void ApplyDrillDown(TqvbBand* dataBand, const std::vector<TqvbBand*>& chain);
    void CloseColumnRow(TqvbDataBand* band, int rowStartIndex, Extended rowTopY);
    void SelectColumn(TqvbDataBand* band, int column);
    void ClearRepeatMemory(TqvbBand* band);
    void OutlineEnterBand(TqvbBand* band);
    void OutlineLeaveBand(TqvbBand* band);
    void OutlinePageEntry();
    void OutlineToRoot();
    // Objects that asked for it learn of every record a data band printed.
    void NotifyListeners(TqvbBand* band);
    // Headers with ReprintOnNewPage: horizontal ones are reprinted on every
    // new page or column, vertical ones at the start of every page section
    // of the vertical run.
    void RememberHeader(TqvbBand* band);
    void ForgetHeader(TqvbBand* band);
    void RememberVHeader(TqvbBand* band);
    void ForgetVHeader(TqvbBand* band);

    void OpenPage();
    void BeginOutputPage();
    void EmitFooterBand(TqvbBand* band);
    void AdvanceColumn();
    // Left of a page column from the page's column positions (pixels).
    Extended ColumnX(int column);
    void EmitChain(TqvbBand* band);
    void EmitColumnFooter();
    // Where a keep block that begins later is to start: the outline's last
    // heading, the last anchor and each section page of the page in work
    // with its object count, as they are now.
    struct TKeepStart {
        int Page = -1;
        TqvbXMLItem* Outline = nullptr;
        int Anchor = -1;
        std::vector<std::pair<int, int>> Sections;
    };
    TKeepStart KeepStartNow();
    // objectIndex (not 0): the block began earlier, at that object of the
    // page, where the rest of start says.
    void BeginKeepBlock(TqvbBand* band, int objectIndex = 0, const TKeepStart* start = nullptr);
    void EndKeepBlock(TqvbBand* band);

    bool AlreadyOnThePage(TqvbBand* band);
    void EmitBand(TqvbBand* band);
    void MeasureBand(TqvbBand* band);
    void BuildOverlapTree(TqvbBand* band);
    void ShiftOverlapped(TqvbComponent* parent, Extended offset);
    void ReleaseBand(TqvbBand* band);
    // The record numbers ("Line", "Line#") of a band printed again, or
    // measured again before it moves on.
    void TakeRecordNumbers(TqvbBand* band);
    void RefetchBand(TqvbBand* band);
    // A band taller than the room left prints in parts, one per page or
    // column: each part takes the objects that fit, cut where they can be.
    struct SplitState;
    void SplitAcrossPages(TqvbBand* band);
    // Objects below o that overlap it horizontally move down by amount.
    void PushDownBelow(SplitState& split, TqvbComponent* o, Extended amount);
    void FitPartHeight(TqvbBand* band, const SplitState& split);
    void EmitSplitPart(TqvbBand* band, SplitState& split);
    void EmitSubreports(TqvbBand* band);
    // Runs the band's subreports printed on their parent and takes what
    // they print into the band as copies of their objects.
    void EmitInlineSubreports(TqvbBand* band);
    void CopyIntoInlineSink(TqvbBand* band);
    // A subreport whose page is being printed already (it would print
    // itself for ever) is refused with an error.
    bool RefuseSubreport(TqvbSubreport* sub);
    void RunSubreportPage(TqvbReportPage* page);

    void MoveCellsIntoVerticalBands(TqvbBand* band);
    // The host's own objects (those outside every vertical band) show the
    // host's record; the cells were filled by the vertical run.
    void FetchHostObjects(TqvbBand* host);
    void PrepareVerticalRun(TqvbBand* host);
    void IterateVerticalBands(const std::vector<TqvbBand*>& list);
    void EmitVerticalBand(TqvbBand* band);
    void EmitVerticalPages();
    void NextSectionPage();
    // Finishes the section pages written so far and answers them.
    std::vector<int> FinishSectionPages();
    void EmitTopOverlay();
    void EmitTopOverlayOn(const std::vector<int>& pages);
    int ObjectCountOf(int page);
    void MarkKeptSectionPage(int page);
    void MoveKeptSections(const std::vector<String>& stores, Extended dx, Extended dy);

    std::unique_ptr<TqvbAggregateList> aggregates_;
    TqvbHeaderList reprintList_;
    std::unordered_map<TqvbComponent*, TqvbBandLinks> links_;
    std::unordered_map<TqvbComponent*, std::vector<TqvbComponent*>> shiftDependents_;
    std::unordered_map<TqvbComponent*, Extended> stretchDelta_;
    std::unordered_map<TqvbComponent*, Extended> remainingHeight_;
    // Cells moved from horizontal bands into vertical ones, and their bands.
    std::unordered_map<TqvbComponent*, TqvbBand*> hostBand_;
    std::unordered_map<TqvbBand*, bool> hasVerticalCells_;
    std::unordered_map<TqvbBand*, int> designObjectCount_;
    TqvbBand* verticalHost_ = nullptr;
    // The band that receives the output of subreports printed on it, while
    // they run; nil otherwise.
    TqvbBand* inlineSink_ = nullptr;
    // Pages of the subreports being printed, outermost first.
    std::vector<TqvbReportPage*> subreportPages_;
    std::size_t reprintDepth_ = 0; // subreport depth of the headers being reprinted
    bool reprintedHeaderOnPage_ = false; // the header being reprinted was on the page already
    bool reprintingTitle_ = false;       // the band being printed as a header is the title
    std::vector<TqvbBand*> verticalReprintList_;
    std::vector<int> verticalBreaks_;
    Extended verticalSavedX_ = 0;
    // The vertical run of one host print. A host row that breaks the page
    // reprints headers that may host cells themselves: their runs come
    // between the row's run and its output, and give the row's state back.
    struct VerticalState {
        TqvbBand* Host;
        std::vector<TqvbBand*> ReprintList;
        std::vector<int> Breaks;
        Extended SavedX;
        int VColumn;
    };
    VerticalState SaveVerticalState() const;
    // Hosts writing their parts onto the pages of their columns.
    std::vector<TqvbBand*> writingSections_;
    void RestoreVerticalState(VerticalState state);
    // Bands given their own rows of RowCount for the run; they have no data
    // set again after it.
    std::vector<TqvbDataBand*> rowCountBands_;
    unsigned long lastPump_ = 0;

    TqvbReportPage* currentReportPage_ = nullptr;
    bool buildingPage_ = false;
    TqvbBand* activeBand_ = nullptr;
    TqvbBand* breakingBand_ = nullptr;
    TqvbBand* pageBreakBand_ = nullptr;
    Extended originX_ = 0, columnTopY_ = 0, carriedFooterHeight_ = 0;
    bool useCarriedFooter_ = false;
    // Pages the later columns of wide rows were written on; they are
    // finished with the page the rows started on, with its totals (its
    // footers' totals restart only after that page's own footers).
    std::vector<int> sectionPages_;
    // The objects the section pages begun for it held once begun.
    std::vector<std::pair<int, int>> sectionPageStarts_;
    bool finishingSectionPage_ = false;
    // The page indexes and columns of this report-page run's output pages
    // that have their column footer.
    std::set<std::pair<int, int>> columnFootersPlaced_;
    bool deferTopOverlay_ = false; // the summary comes onto the section pages first
    bool keepActive_ = false;
    bool keepTakesRecord_ = true; // a kept data footer moves its last record too
    TqvbBand* keepOwner_ = nullptr;
    int keepObjectIndex_ = 0;
    TqvbXMLItem* keepOutlineMark_ = nullptr;
    int keepAnchorMark_ = -1;
    // The section pages of the page in work with the objects each held
    // when the keep block began: the block's later columns lie beyond.
    std::vector<std::pair<int, int>> keepSectionMarks_;
    int changingPage_ = 0;
    std::vector<TqvbBand*> showing_; // bands being shown, outermost first
    // For each band being output, innermost last: whether the run was
    // stopped when its output began.
    std::vector<std::pair<TqvbBand*, bool>> bandsBegunStopped_;
    // The bands whose headings are open, innermost last, and whether each
    // added one (a band hidden when it printed adds none).
    std::vector<std::pair<TqvbBand*, bool>> outlineEntries_;
    bool printingDataFooter_ = false, reprintingHeaders_ = false, finishingPage_ = false,
         suppressHeaderReprint_ = false;
    bool onFirstReportPage_ = false, onFirstOutputPage_ = false, onLastOutputPage_ = false, atFirstBand_ = false;
};

// Installs the engine and the prepared pages as the factories of reports
// created from now on.
void RegisterReportEngine();
