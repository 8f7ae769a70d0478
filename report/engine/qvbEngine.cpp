#include "report/engine/qvbEngine.h"
#include "report/engine/qvbPreview.h"
#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_set>
#include "classlib/core/Scoped.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbClassRTTI.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbDialogControl.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"

namespace {
template <class T>
T* As(TqvbComponent* c) { return dynamic_cast<T*>(c); }

bool IsDataBand(TqvbComponent* c) { return dynamic_cast<TqvbDataBand*>(c) != nullptr; }

TqvbDataSet* BandDataSet(TqvbBand* band)
{
    auto* d = As<TqvbDataBand>(band);
    return d ? d->DataSet() : nullptr;
}

// Bands are ordered by their position to two decimals, as text, so that
// bands equal to two decimals count as one place.
String PositionKey(Extended value) { return Format("%9.2f", value); }

// A complaint about a band: the table's text takes the name where it has a
// place for it, else the name follows after a blank.
String BandComplaint(const char* resource, TqvbBand* band)
{
    String text = GetText(resource);
    if (text.find("%s") != String::npos)
        return Format(text, band->Name());
    return text + " " + band->Name();
}
} // namespace

TqvbBand* FindPageBand(TqvbReportPage* page, TClass cls) { return page ? page->FirstBandOfClass(cls) : nullptr; }

TqvbEngine::TqvbEngine(TqvbReport* report)
    : TqvbCustomEngine(report), aggregates_(std::make_unique<TqvbAggregateList>(report))
{
}

TqvbEngine::~TqvbEngine() = default;

bool TqvbEngine::DoublePass() const { return Report->EngineOptions()->DoublePass; }

Variant TqvbEngine::CalcAggregate(const String& name, const String& expression, TqvbComponent* band, int flags)
{
    return aggregates_->Lookup(activeBand_, CurVColumn, name, expression, As<TqvbBand>(band), flags);
}

bool TqvbEngine::SplitAggregateCall(const String& expression, String& name, std::vector<String>& args) const
{
    String e = Trim(expression);
    std::size_t open = e.find('(');
    if (open == String::npos || e.empty() || e.back() != ')')
        return false;
    name = UpperCase(Trim(e.substr(0, open)));
    if (name != "SUM" && name != "AVG" && name != "MIN" && name != "MAX" && name != "COUNT")
        return false;
    std::size_t close = 0;
    args = TqvbAggregateList::SplitAggregateArguments(e, open, close);
    if (close + 1 != e.size())
        return false; // the call is only part of the expression
    args.resize(3);
    return true;
}

void TqvbEngine::RunScript(const String& procedure, TObject* sender)
{
    Report->RunScriptEvent(sender, procedure, false);
}

void TqvbEngine::FetchObject(TqvbReportComponent* object)
{
    object->FetchData();
    RunScript(object->OnAfterData, object);
}

// Run and passes ------------------------------------------------------------------------------

bool TqvbEngine::Run()
{
    bool result = false;
    bool began = false;
    {
        TScopeExit endRun([&] { EndRun(); });
        began = BeginRun();
        if (began) {
            {
                // Armed before the data sets are prepared: a data set that
                // cannot be prepared still lets the stop procedure run.
                TScopeExit stopScript([&] { RunScript(Report->OnStopReport, Report); });
                Report->DataSets()->InitializeAll();
                RunScript(Report->OnStartReport, Report);
                if (ExecuteDialogs()) {
                    for (int i = 0; i < Report->GetPageCount(); ++i)
                        if (auto* page = As<TqvbReportPage>(Report->GetPage(i))) {
                            currentReportPage_ = page;
                            Pages()->StoreSourcePage(page);
                            aggregates_->CollectPage(page, this);
                        }
                    FinalPass = !DoublePass();
                    TotalPages = 0;
                    Pages()->MarkPassStart();
                    ProcessReportPages();
                    if (DoublePass()) {
                        TotalPages = Pages()->GetPageCount();
                        Pages()->DiscardFirstPass();
                        aggregates_->ResetAll();
                        FinalPass = true;
                        ProcessReportPages();
                    }
                    result = true;
                }
            }
        }
    }
    return result;
}

// The cells moved into vertical bands stay there after the run, so their
// host bands are kept for the next run; an entry goes once its cell or its
// host is no longer in the report (deleted, or the report reloaded).
void TqvbEngine::ForgetHostsOfGoneCells()
{
    if (hostBand_.empty())
        return;
    std::unordered_set<TqvbComponent*> present;
    for (int i = 0; i < Report->GetPageCount(); ++i)
        if (TqvbComponent* page = Report->GetPage(i))
            for (TqvbComponent* c : page->GetAllObjects())
                present.insert(c);
    std::erase_if(hostBand_, [&](const auto& entry) {
        return !present.count(entry.first) || !present.count(entry.second);
    });
}

bool TqvbEngine::BeginRun()
{
    ForgetHostsOfGoneCells();
    carriedFooterHeight_ = 0;
    sectionPages_.clear();
    sectionPageStarts_.clear();
    Pages()->StartGeneration();
    StartDate = Date();
    StartTime = Time();
    Running = true;
    keepActive_ = false;
    CurVColumn = 0;
    // No record is in work yet: what an earlier run left would show in the
    // bands printed before the first record.
    RecordNo = 0;
    RunningRecordNo = 0;
    outlineEntries_.clear();
    aggregates_->Clear();
    for (int i = 0; i < Report->GetPageCount(); ++i)
        if (auto* page = As<TqvbReportPage>(Report->GetPage(i))) {
            currentReportPage_ = page;
            LinkPageBands(false);
            LinkPageBands(true);
        }
    TqvbDataSet* reportDs = Report->DataSet();
    for (int i = 0; i < Report->GetPageCount(); ++i) {
        auto* page = As<TqvbReportPage>(Report->GetPage(i));
        if (!page)
            continue;
        if (reportDs && page->DataSet() == reportDs) {
            Report->AddError("Cannot use the same dataset for Report.DataSet and Page.DataSet");
            break;
        }
        for (TqvbBand* band : links_[page].DetailBands) {
            TqvbDataSet* ds = BandDataSet(band);
            if (reportDs && ds == reportDs) {
                Report->AddError("Cannot use the same dataset for Report.DataSet and Band.DataSet");
                break;
            }
            if (page->DataSet() && ds == page->DataSet()) {
                Report->AddError("Cannot use the same dataset for Page.DataSet and Band.DataSet");
                break;
            }
        }
    }
    return Report->ErrorList()->Count() == 0;
}

// The data sets are released also after a run that failed its checks and
// never prepared them: releasing is harmless then, and a run that stopped
// half way gets them released in the same place. When releasing raises,
// the run is still finished before the error goes on.
void TqvbEngine::EndRun()
{
    TScopeExit finish([this] {
        Pages()->FinishGeneration();
        // The internal rows were the run's: the band is saved and run again
        // without a data set, with whatever RowCount it has then.
        for (TqvbDataBand* d : rowCountBands_)
            if (d->DataSet() == d->VirtualDataSet())
                d->SetDataSet(nullptr);
        rowCountBands_.clear();
        Running = false;
        currentReportPage_ = nullptr; // the page may go with a reload after the run
        buildingPage_ = false;
        // Objects may go with a reload after the run, and their addresses
        // come again for new ones: nothing of the run stays keyed by them.
        links_.clear();
        shiftDependents_.clear();
        stretchDelta_.clear();
        remainingHeight_.clear();
        hasVerticalCells_.clear();
        designObjectCount_.clear();
        columnFootersPlaced_.clear();
        verticalHost_ = nullptr;
        ForgetHostsOfGoneCells();
    });
    Report->DataSets()->FinalizeAll();
}

bool TqvbEngine::ExecuteDialogs()
{
    // A script procedure that runs the dialogs itself answers through its
    // one by-reference parameter.
    if (!Trim(Report->OnRunDialogs).empty()) {
        Variant params = VarArrayOf({Variant(true)});
        Report->RunScriptEventParams(Report->OnRunDialogs, params, false);
        return params[0].AsBoolean();
    }
    for (int i = 0; i < Report->GetPageCount(); ++i) {
        auto* page = As<TqvbDialogPage>(Report->GetPage(i));
        if (!page || !page->Visible())
            continue;
        page->Form()->SetBorderStyle(page->BorderStyle);
        if (page->Form()->ControlCount() == 0)
            continue;
        if (DialogHandler)
            DialogHandler(page);
        else
            page->ShowModal();
        if (page->GetModalResult() == mrCancel)
            return false;
    }
    return true;
}

void TqvbEngine::ProcessReportPages()
{
    onFirstReportPage_ = true;
    auto pageLoop = [&] {
        for (int i = 0; i < Report->GetPageCount(); ++i) {
            auto* page = As<TqvbReportPage>(Report->GetPage(i));
            if (!page)
                continue;
            currentReportPage_ = page;
            if (!page->HasSubreportOwner() && page->Visible())
                ProcessPage(page);
            if (Report->Terminated())
                break;
            onFirstReportPage_ = false;
        }
    };
    if (TqvbDataSet* ds = Report->DataSet()) {
        for (ds->First(); !ds->Eof() && !Report->Terminated(); ds->Next())
            pageLoop();
    } else {
        pageLoop();
    }
}

void TqvbEngine::ProcessPage(TqvbReportPage* page)
{
    if (page->HasSubreportOwner()) {
        IterateDataBands(page);
        return;
    }
    atFirstBand_ = true;
    RunScript(page->OnBeforePrint, page);
    if (TqvbDataSet* ds = page->DataSet()) {
        for (ds->First(); !ds->Eof() && !Report->Terminated(); ds->Next())
            ProcessPageRun();
    } else {
        for (int i = 0; i < page->PageCount(); ++i)
            ProcessPageRun();
    }
    RunScript(page->OnAfterPrint, page);
}

void TqvbEngine::EmitPageObjects()
{
    // Objects placed on the page outside bands print as the objects of a
    // band: a temporary one as large as the printable area, at its top left
    // corner, so they keep their places and get the band road's events,
    // after-data step, aligned layout and stretching. They are lent to it
    // and go back to the page, in their order, whatever happens.
    TqvbReportPage* page = currentReportPage_;
    const std::vector<TqvbComponent*> order(page->GetChildList());
    std::vector<TqvbComponent*> objects;
    for (TqvbComponent* c : order)
        if (!As<TqvbBand>(c) && As<TqvbReportComponent>(c))
            objects.push_back(c);
    // A page without such objects prints no band: an empty one would only
    // write an empty element into every output page and raise the print
    // events of a band nobody placed.
    if (objects.empty())
        return;
    auto* band = new TqvbNullBand(nullptr);
    band->SetParent(page);
    band->SetParentFont(true);
    band->SetBounds(0, 0, PageWidth, PageHeight);
    const Extended savedY = CurY;
    TqvbScopeExit giveBack([&] {
        CurY = savedY;
        for (TqvbComponent* c : objects)
            c->SetParent(page);
        for (std::size_t i = 0; i < order.size(); ++i)
            page->SetChildIndex(order[i], static_cast<int>(i));
        band->SetParent(nullptr);
        // The band's address may come again: nothing of it may stay.
        links_.erase(band);
        shiftDependents_.erase(band);
        stretchDelta_.erase(band);
        remainingHeight_.erase(band);
        hasVerticalCells_.erase(band);
        designObjectCount_.erase(band);
        Pages()->Forget(band);
        band->Free();
    });
    for (TqvbComponent* c : objects)
        c->SetParent(band);
    band->ArrangeAlignedChildren();
    ShowBand(band);
}

void TqvbEngine::ProcessPageRun()
{
    TqvbReportPage* page = currentReportPage_;
    if (!RecordHasOutput(page, Report->EngineOptions()->PrintIfEmpty))
        return;
    // From here to the page's finish an output page is being built; before
    // (the start procedure, the dialogs, a page's before-print) and after
    // it there is none to break or to print on.
    const bool wasBuilding = buildingPage_;
    buildingPage_ = true;
    TqvbScopeExit building([&] { buildingPage_ = wasBuilding; });
    OpenPage();
    EmitPageObjects();
    if (Report->OnManualBuild)
        Report->OnManualBuild(page);
    else if (!page->OnManualBuild.empty())
        RunScript(page->OnManualBuild, page);
    else
        IterateDataBands(page);
    onLastOutputPage_ = true;
    if (page->EndlessHeight || page->EndlessWidth) {
        Extended width = page->EndlessWidth
                             ? page->LeftMargin * qvbMillimetre + PageWidth + page->RightMargin * qvbMillimetre
                             : page->PaperWidth() * qvbMillimetre;
        Extended height = page->PaperHeight() * qvbMillimetre;
        if (page->EndlessHeight) {
            PageHeight = GetPageFooterHeight() + CurY;
            height = page->TopMargin * qvbMillimetre + PageHeight + page->BottomMargin * qvbMillimetre;
        }
        Pages()->SetSourcePageSize(page, width, height);
    }
    FinishPage();
    onLastOutputPage_ = false;
}

// Band linking --------------------------------------------------------------------------------

void TqvbEngine::LinkPageBands(bool vertical)
{
    TqvbReportPage* page = currentReportPage_;
    page->ArrangeAlignedChildren();
    (vertical ? links_[page].TopVerticalBands : links_[page].DetailBands).clear();
    std::vector<std::pair<String, TqvbBand*>> sorted;
    for (TqvbComponent* c : page->GetChildList()) {
        auto* band = As<TqvbBand>(c);
        if (!band || band->Vertical() != vertical)
            continue;
        shiftDependents_.erase(band);
        TqvbBandLinks& l = links_[band];
        l = TqvbBandLinks();
        hasVerticalCells_[band] = false;
        if (!vertical && !As<TqvbOverlay>(band))
            MoveCellsIntoVerticalBands(band);
        if (auto* d = As<TqvbDataBand>(band); d && !d->DataSet() && d->RowCount() > 0) {
            d->SetDataSet(d->VirtualDataSet());
            rowCountBands_.push_back(d);
            d->VirtualDataSet()->SetRangeEnd(reCount);
            d->VirtualDataSet()->SetRangeEndCount(d->RowCount());
        }
        int kind = band->BandKind();
        if (kind < 4 || kind > 13)
            continue;
        String key = PositionKey(vertical ? band->Left() : band->Top());
        auto at = std::lower_bound(sorted.begin(), sorted.end(), key,
                                   [](const auto& e, const String& k) { return e.first < k; });
        if (at != sorted.end() && at->first == key)
            continue; // a second band in one place is left out
        sorted.insert(at, {key, band});
    }
    std::vector<TqvbBand*> list;
    for (auto& e : sorted)
        list.push_back(e.second);
    auto kindOf = [](TqvbBand* b) { return b ? b->BandKind() : -1; };
    // Groups: runs of group headers belong to the data band that follows.
    for (std::size_t i = 0; i < list.size();) {
        if (kindOf(list[i]) != 12) {
            ++i;
            continue;
        }
        std::size_t j = i;
        std::vector<TqvbBand*> chain;
        while (j < list.size() && kindOf(list[j]) == 12)
            chain.push_back(list[j++]);
        links_[chain[0]].DetailBands = chain;
        std::size_t k = j;
        while (k < list.size() && !(kindOf(list[k]) >= 6 && kindOf(list[k]) <= 11))
            ++k;
        if (k < list.size())
            links_[list[k]].GroupBand = chain[0];
        else
            Report->AddError(BandComplaint("enUnconnGroup", chain[0]));
        i = j;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (kindOf(list[i]) != 13)
            continue;
        for (std::size_t k = i; k-- > 0;)
            if (kindOf(list[k]) == 12) {
                links_[list[k]].FooterBand = list[i];
                list[k] = nullptr;
                list[i] = nullptr;
                break;
            }
    }
    for (auto& b : list)
        if (kindOf(b) == 12)
            b = nullptr;
    for (auto& b : list)
        if (kindOf(b) == 13) {
            Report->AddError(BandComplaint("enUnconnGFooter", b));
            b = nullptr;
        }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!IsDataBand(list[i]))
            continue;
        if (i > 0 && kindOf(list[i - 1]) == 4) {
            links_[list[i]].HeaderBand = list[i - 1];
            list[i - 1] = nullptr;
        }
        if (i + 1 < list.size() && kindOf(list[i + 1]) == 5) {
            links_[list[i]].FooterBand = list[i + 1];
            list[i + 1] = nullptr;
        }
    }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    for (auto& b : list)
        if (kindOf(b) == 4 || kindOf(b) == 5) {
            Report->AddError(BandComplaint("enUnconnHeader", b));
            b = nullptr;
        }
    list.erase(std::remove(list.begin(), list.end(), nullptr), list.end());
    // Levels: a master, then the bands of the next kind under it.
    std::function<void(std::size_t&, TqvbBand*)> linkLevel = [&](std::size_t& pos, TqvbBand* master) {
        int kind = master->BandKind();
        while (pos < list.size()) {
            TqvbBand* b = list[pos];
            if (!b) {
                ++pos;
                continue;
            }
            int k = b->BandKind();
            if (k <= kind)
                return;
            if (k > kind + 1) {
                ++pos;
                continue;
            }
            if (BandDataSet(b))
                links_[master].DetailBands.push_back(b);
            list[pos++] = nullptr;
            if (!As<TqvbDataBand6>(b)) {
                std::size_t next = pos;
                linkLevel(next, b);
            }
        }
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!list[i] || !As<TqvbMasterData>(list[i]))
            continue;
        TqvbBand* master = list[i];
        if (BandDataSet(master))
            (vertical ? links_[page].TopVerticalBands : links_[page].DetailBands).push_back(master);
        list[i] = nullptr;
        std::size_t pos = i + 1;
        linkLevel(pos, master);
    }
    for (TqvbBand* b : list)
        if (b)
            Report->AddError(BandComplaint("enBandPos", b));
}

// The data-band loop --------------------------------------------------------------------------

bool TqvbEngine::RecordHasOutput(TqvbComponent* owner, bool flag)
{
    if (flag)
        return true;
    const std::vector<TqvbBand*> details = links_[owner].DetailBands;
    bool result = As<TqvbBand>(owner) && details.empty();
    for (TqvbBand* d : details) {
        TqvbDataSet* ds = BandDataSet(d);
        if (!ds)
            continue;
        RunScript(As<TqvbDataBand>(d)->OnMasterDetail, d);
        for (ds->First(); !ds->Eof(); ds->Next())
            if (RecordHasOutput(d, As<TqvbDataBand>(d)->PrintIfDetailEmpty)) {
                result = true;
                break;
            }
    }
    return result;
}

void TqvbEngine::SelectColumn(TqvbDataBand* band, int column)
{
    TqvbBandLinks& l = links_[band];
    if (column > band->Columns() || column < 1)
        column = 1;
    // A new row of columns starts with nothing below it, also when the
    // former row was never closed (the band was hidden at its end).
    if (column == 1)
        l.RowBottom = 0;
    l.ColumnNo = column;
    // A vertical band keeps its design place: its cells print at CurX, and
    // its Left orders the vertical bands and picks its cells when the
    // report runs again. A band of one column keeps its Left too: the run
    // works on the design band, and zeroing it would lose the place the
    // band was given. The column's place goes through the band's setter:
    // on a dot-matrix page it keeps to the character grid, as the band's
    // copy in the prepared pages does when the page is read back.
    if (band->Columns() > 1 && !band->Vertical())
        band->SetLeft((column - 1) * (band->ColumnWidth() + band->ColumnGap()));
}

void TqvbEngine::CloseColumnRow(TqvbDataBand* band, int rowStartIndex, Extended rowTopY)
{
    if (band->Columns() <= 1)
        return;
    TqvbBandLinks& l = links_[band];
    l.RowBottom = std::max(l.RowBottom, CurY);
    if (l.ColumnNo < band->Columns()) {
        CurY = rowTopY;
    } else if (l.RowBottom > PageHeight - GetPageFooterHeight() && !currentReportPage_->EndlessHeight) {
        if (keepActive_) {
            NewColumn();
        } else {
            Extended rowHeight = l.RowBottom - rowTopY;
            Pages()->DetachObjects(rowStartIndex);
            NewColumn();
            Pages()->ReattachObjects(CurX, CurY);
            CurY += rowHeight;
        }
    } else {
        CurY = l.RowBottom;
    }
    if (band->Visible())
        SelectColumn(band, l.ColumnNo + 1);
}

void TqvbEngine::ClearRepeatMemory(TqvbBand* band)
{
    for (TqvbComponent* c : band->GetChildList())
        if (auto* memo = As<TqvbCustomMemoView>(c))
            memo->ResetRepeatMemory();
}

void TqvbHeaderList::RemoveBand(TqvbBand* band)
{
    auto it = std::find_if(items_.begin(), items_.end(), [&](const TqvbHeaderListItem& i) { return i.Band == band; });
    if (it != items_.end())
        items_.erase(it);
}

namespace {
bool ReprintedOnNewPage(TqvbBand* band)
{
    if (auto* h = As<TqvbHeader>(band))
        return h->ReprintOnNewPage;
    if (auto* g = As<TqvbGroupHeader>(band))
        return g->ReprintOnNewPage;
    return false;
}
} // namespace

void TqvbEngine::RememberHeader(TqvbBand* band)
{
    if (ReprintedOnNewPage(band))
        reprintList_.Add(band, keepActive_, originX_);
}

void TqvbEngine::ForgetHeader(TqvbBand* band)
{
    if (band)
        reprintList_.RemoveBand(band);
}

void TqvbEngine::RememberVHeader(TqvbBand* band)
{
    if (ReprintedOnNewPage(band) &&
        std::find(verticalReprintList_.begin(), verticalReprintList_.end(), band) == verticalReprintList_.end())
        verticalReprintList_.push_back(band);
}

void TqvbEngine::ForgetVHeader(TqvbBand* band)
{
    if (band)
        std::erase(verticalReprintList_, band);
}

void TqvbEngine::NotifyListeners(TqvbBand* band)
{
    for (TqvbComponent* c : NotifyList)
        if (c)
            c->HandleEngineNotify(band);
}

bool TqvbEngine::BandBegunAfterStop() const
{
    return bandsBegunStopped_.empty() ? Report->Terminated() : bandsBegunStopped_.back().second;
}

bool TqvbEngine::StopAsked()
{
    // Pumped at most every 50 ms: asking the queue for every record costs
    // more than the record itself, and Cancel still answers at once.
    DWORD now = GetTickCount();
    if (Application && now - lastPump_ >= 50) {
        lastPump_ = now;
        Application->ProcessMessages();
    }
    // The progress window's Cancel stops the run here, not only at the
    // next page's notice.
    if (!Report->Terminated() && Report->CancelPressed())
        Report->SetTerminated(true);
    return Report->Terminated();
}

void TqvbEngine::IterateDataBands(TqvbComponent* owner)
{
    if (StopAsked())
        return;
    int footerKeepStart = 0, rowStart = 0;
    TKeepStart footerKeep;
    Extended rowTopY = CurY;
    const std::vector<TqvbBand*> details = links_[owner].DetailBands;
    for (TqvbBand* b : details) {
        auto* band = As<TqvbDataBand>(b);
        TqvbDataSet* ds = band ? band->DataSet() : nullptr;
        if (!ds)
            continue;
        TqvbBandLinks& l = links_[band];
        ds->First();
        l.RecordCounter = 1;
        l.RunningCounter = 1;
        SelectColumn(band, 1);
        bool first = true;
        ClearRepeatMemory(band);
        std::vector<TqvbBand*> chain;
        if (l.GroupBand)
            chain = links_[l.GroupBand].DetailBands;
        while (!ds->Eof()) {
            if (RecordHasOutput(band, band->PrintIfDetailEmpty)) {
                if (first) {
                    if (band->KeepTogether)
                        BeginKeepBlock(band);
                    if (band->KeepHeader && l.HeaderBand)
                        BeginKeepBlock(band);
                    RememberHeader(l.HeaderBand);
                    ShowBand(l.HeaderBand);
                } else if (!l.GroupBand && band->KeepTogether) {
                    BeginKeepBlock(band);
                }
                if (l.GroupBand) {
                    if (first)
                        EmitGroupHeaders(band, chain, true, 0);
                    else
                        DetectGroupBreak(band, chain, rowStart, rowTopY);
                }
                if (band->KeepFooter) {
                    footerKeepStart = Pages()->GetObjectCount();
                    footerKeep = KeepStartNow();
                }
                if (band->Columns() > 1 && l.ColumnNo == 1)
                    rowStart = Pages()->GetObjectCount();
                rowTopY = CurY;
                RecordNo = l.RecordCounter;
                RunningRecordNo = l.RunningCounter;
                ShowBand(band);
                NotifyListeners(band);
                if (first && band->KeepHeader && l.HeaderBand)
                    EndKeepBlock(band);
                first = false;
                ++l.RecordCounter;
                ++l.RunningCounter;
                CloseColumnRow(band, rowStart, rowTopY);
                OutlineEnterBand(band);
                IterateDataBands(band);
                OutlineLeaveBand(band);
            }
            atFirstBand_ = false;
            if (band->FooterAfterEach)
                ShowBand(l.FooterBand);
            if (!l.GroupBand && band->KeepTogether)
                EndKeepBlock(band);
            ds->Next();
            if ((band->RowCount() != 0 && l.RecordCounter > band->RowCount()) || Report->Terminated())
                break;
        }
        SelectColumn(band, band->Columns());
        CloseColumnRow(band, rowStart, rowTopY);
        if (!first) {
            if (l.GroupBand)
                EmitGroupFooters(chain, 0, band);
            if (!band->FooterAfterEach) {
                if (band->KeepFooter)
                    BeginKeepBlock(band, footerKeepStart, &footerKeep);
                printingDataFooter_ = true;
                {
                    TScopeExit undoOnError([&] { printingDataFooter_ = false; });
                    ShowBand(l.FooterBand);
                    undoOnError.Dismiss();
                }
                if (band->KeepFooter)
                    EndKeepBlock(band);
                printingDataFooter_ = false;
            }
            ForgetHeader(l.HeaderBand);
            if (l.GroupBand && band->KeepTogether)
                EndKeepBlock(band);
        }
        if (Report->Terminated())
            break;
        atFirstBand_ = false;
    }
}

void TqvbEngine::EmitGroupHeaders(TqvbBand* dataBand, const std::vector<TqvbBand*>& chain, bool initial,
                                  std::size_t from)
{
    for (std::size_t i = from; i < chain.size(); ++i) {
        TqvbBandLinks& l = links_[chain[i]];
        if (initial) {
            l.RecordCounter = 1;
            l.RunningCounter = 1;
            ClearRepeatMemory(chain[i]);
        } else {
            ++l.RecordCounter;
            if (i + 1 < chain.size())
                links_[chain[i + 1]].RecordCounter = 0;
            ++l.RunningCounter;
        }
    }
    ApplyDrillDown(dataBand, chain);
    for (std::size_t i = from; i < chain.size(); ++i) {
        auto* h = static_cast<TqvbGroupHeader*>(chain[i]);
        TqvbBandLinks& l = links_[h];
        RecordNo = l.RecordCounter;
        RunningRecordNo = l.RunningCounter;
        Report->CurrentObjectName = h->Name();
        l.LastConditionValue = Report->Calc(h->Condition);
        if (h->KeepTogether)
            BeginKeepBlock(h);
        ShowBand(h);
        OutlineEnterBand(h);
        if (h->Vertical())
            RememberVHeader(h);
        else
            RememberHeader(h);
    }
}

void TqvbEngine::DetectGroupBreak(TqvbBand* dataBand, const std::vector<TqvbBand*>& chain, int rowStart,
                                  Extended rowTopY)
{
    ApplyDrillDown(dataBand, chain);
    for (std::size_t i = 0; i < chain.size(); ++i) {
        auto* h = static_cast<TqvbGroupHeader*>(chain[i]);
        Report->CurrentObjectName = h->Name();
        if (Report->Calc(h->Condition) != links_[h].LastConditionValue) {
            // A row of columns left unfinished ends here: the footers go
            // below it and the next group starts in the first column.
            if (auto* db = As<TqvbDataBand>(dataBand); db && !db->Vertical() && db->Columns() > 1 && links_[db].ColumnNo > 1) {
                SelectColumn(db, db->Columns());
                CloseColumnRow(db, rowStart, rowTopY);
            }
            TqvbDataSet* ds = BandDataSet(dataBand);
            bool stepped = true;
            try {
                ds->Prior();
            } catch (const Exception&) {
                stepped = false; // the footers then show the current record
            }
            EmitGroupFooters(chain, i, dataBand);
            if (stepped)
                ds->Next();
            EmitGroupHeaders(dataBand, chain, false, i);
            links_[dataBand].RecordCounter = 1;
            ClearRepeatMemory(dataBand);
            return;
        }
    }
}

void TqvbEngine::EmitGroupFooters(const std::vector<TqvbBand*>& chain, std::size_t from, TqvbBand* dataBand)
{
    for (std::size_t i = chain.size(); i-- > from;) {
        auto* h = static_cast<TqvbGroupHeader*>(chain[i]);
        if (TqvbBand* footer = links_[h].FooterBand) {
            auto* gf = As<TqvbGroupFooter>(footer);
            if (gf && gf->HideIfSingleDataRecord && links_[dataBand].RecordCounter <= 2)
                aggregates_->ResetFor(footer);
            else
                ShowBand(footer);
        }
        OutlineLeaveBand(h);
        if (h->Vertical())
            ForgetVHeader(h);
        else
            ForgetHeader(h);
        if (h->KeepTogether)
            EndKeepBlock(h);
    }
}

void TqvbEngine::ApplyDrillDown(TqvbBand* dataBand, const std::vector<TqvbBand*>& chain)
{
    // A drill-down group shows what lies inside it only when expanded: by
    // its ExpandDrillDown, inverted for the groups the user toggled.
    TStringList* keys = Report->ExpandedGroupKeys();
    for (std::size_t i = 0; i < chain.size(); ++i) {
        auto* h = static_cast<TqvbGroupHeader*>(chain[i]);
        if (!h->DrillDown)
            continue;
        h->RunningCounter = links_[h].RunningCounter;
        bool expanded = keys->IndexOf(h->Name() + "." + IntToStr(h->RunningCounter)) >= 0;
        if (h->ExpandDrillDown)
            expanded = !expanded;
        for (std::size_t j = i + 1; j < chain.size(); ++j) {
            chain[j]->SetVisible(expanded);
            if (TqvbBand* footer = links_[chain[j]].FooterBand)
                footer->SetVisible(expanded);
        }
        dataBand->SetVisible(expanded);
        if (TqvbBand* footer = links_[h].FooterBand; footer && !h->ShowFooterIfDrillDown)
            footer->SetVisible(expanded);
        if (!expanded)
            return;
    }
}

// Pages, columns, keep-together ---------------------------------------------------------------

Extended TqvbEngine::GetPageHeaderHeight()
{
    Extended h = 0;
    for (TClass cls : {TqvbColumnHeader::StaticClass(), TqvbPageHeader::StaticClass()})
        for (TqvbBand* b = FindPageBand(currentReportPage_, cls); b; b = b->Child())
            h += b->Height();
    return h;
}

Extended TqvbEngine::GetPageFooterHeight()
{
    Extended h = 0;
    for (TClass cls : {TqvbColumnFooter::StaticClass(), TqvbPageFooter::StaticClass()})
        if (TqvbBand* b = FindPageBand(currentReportPage_, cls))
            h += b->Height();
    return h;
}

Extended TqvbEngine::FreeSpace()
{
    // A script may ask before or after a run: no page in work has no room.
    if (!currentReportPage_)
        return 0;
    if (currentReportPage_->EndlessHeight)
        return 1000000;
    return PageHeight - (useCarriedFooter_ ? carriedFooterHeight_ : GetPageFooterHeight()) - CurY;
}

void TqvbEngine::OpenPage()
{
    TqvbReportPage* page = currentReportPage_;
    reprintList_.Clear();
    columnFootersPlaced_.clear();
    TqvbBand* title = FindPageBand(page, TqvbReportTitle::StaticClass());
    TqvbBand* header = FindPageBand(page, TqvbPageHeader::StaticClass());
    for (TqvbBand* b : page->TitleBeforeHeader ? std::vector<TqvbBand*>{title, header}
                                               : std::vector<TqvbBand*>{header, title})
        if (b)
            reprintList_.Add(b, false, 0);
    PageHeight = page->PaperHeight() * qvbMillimetre - page->TopMargin * qvbMillimetre -
                 page->BottomMargin * qvbMillimetre;
    PageWidth = page->PaperWidth() * qvbMillimetre - page->LeftMargin * qvbMillimetre -
                page->RightMargin * qvbMillimetre;
    CurX = 0;
    CurY = 0;
    CurColumn = 1;
    originX_ = 0;
    verticalHost_ = nullptr;
    onFirstOutputPage_ = true;
    onLastOutputPage_ = false;
    OutlineToRoot();
    if (page->ResetPageNumbers)
        Pages()->CloseLogicalPageRun();
    if (Pages()->GetPageCount() > 0 && page->PrintOnPreviousPage) {
        useCarriedFooter_ = carriedFooterHeight_ != 0;
        Pages()->SetCurrentPage(Pages()->GetPageCount() - 1);
        CurY = Pages()->GetLowestBandBottom();
        reprintList_.RemoveBand(title);
        ShowBand(title);
    } else {
        BeginOutputPage();
    }
    if (onFirstReportPage_)
        Pages()->NumberingBase = Pages()->CurrentPageIndex;
    columnTopY_ = CurY;
    TqvbBand* columnHeader = FindPageBand(page, TqvbColumnHeader::StaticClass());
    ShowBand(columnHeader);
    if (columnHeader)
        reprintList_.Add(columnHeader, false, 0);
    reprintList_.RemoveBand(title);
    OutlinePageEntry();
}

void TqvbEngine::OutlineEnterBand(TqvbBand* band)
{
    if (band->OutlineText().empty())
        return;
    Report->CurrentObjectName = band->Name();
    Extended printed = band->Stretched() ? links_[band].PrintedHeight : band->Height();
    int top = static_cast<int>(std::lround(CurY - printed));
    const bool added = band->Visible();
    if (added)
        Pages()->Outline()->AddItem(Report->Calc(band->OutlineText()).AsString(), top);
    outlineEntries_.emplace_back(band, added);
}

void TqvbEngine::OutlineLeaveBand(TqvbBand* band)
{
    if (band->OutlineText().empty())
        return;
    // Up only from a heading the band entered: a band hidden when it
    // printed (the rows of a collapsed group) entered none, and going up
    // for it would put the later headings a level too high.
    bool added = true;
    auto entry = std::find_if(outlineEntries_.rbegin(), outlineEntries_.rend(),
                              [band](const auto& e) { return e.first == band; });
    if (entry != outlineEntries_.rend()) {
        added = entry->second;
        outlineEntries_.erase(std::next(entry).base());
    }
    if (added)
        Pages()->Outline()->LevelUp();
}

void TqvbEngine::OutlinePageEntry()
{
    if (currentReportPage_->OutlineText.empty())
        return;
    OutlineToRoot();
    Report->CurrentObjectName = currentReportPage_->Name();
    Pages()->Outline()->AddItem(Report->Calc(currentReportPage_->OutlineText).AsString(), 0);
}

void TqvbEngine::OutlineToRoot() { Pages()->Outline()->LevelRoot(); }

void TqvbEngine::BeginOutputPage()
{
    ++changingPage_;
    TqvbScopeExit leave([this] { --changingPage_; });
    useCarriedFooter_ = false;
    Pages()->StartOutputPage(currentReportPage_);
    CurY = 0;
    TqvbBand* overlay = FindPageBand(currentReportPage_, TqvbOverlay::StaticClass());
    if (overlay && !static_cast<TqvbOverlay*>(overlay)->PrintOnTop) {
        ShowBand(overlay);
        CurY = 0;
    }
    Extended savedX = CurX;
    columnTopY_ = 0;
    const TqvbHeaderList items = reprintList_;
    const int startPage = Pages()->CurrentPageIndex;
    for (const TqvbHeaderListItem& item : items) {
        // A title that ran on to another page had that page's headers
        // printed by the break: the rest of this list belongs to a page
        // left behind.
        if (Pages()->CurrentPageIndex != startPage)
            break;
        CurX = item.Left;
        TqvbBand* b = item.Band;
        if (b == pageBreakBand_)
            continue;
        if (auto* ph = As<TqvbPageHeader>(b); ph && onFirstOutputPage_ && !ph->PrintOnFirstPage)
            b = ph->PrintChildIfInvisible() ? b->Child() : nullptr;
        if (!b)
            continue;
        if (keepActive_ && item.InKeepBlock && !printingDataFooter_)
            continue;
        if (As<TqvbHeader>(b) && (suppressHeaderReprint_ || b == breakingBand_))
            continue;
        // A header whose columns go on over further pages is writing them
        // now: the next part of it is what comes onto this page.
        if (std::find(writingSections_.begin(), writingSections_.end(), b) != writingSections_.end())
            continue;
        b->SetOverflow(true);
        const int savedNo = RecordNo, savedRunning = RunningRecordNo;
        TakeRecordNumbers(b);
        reprintingHeaders_ = true;
        reprintDepth_ = subreportPages_.size();
        // On the page already when it or a child printed in its place is.
        reprintedHeaderOnPage_ = false;
        for (TqvbBand* c = b; c && !reprintedHeaderOnPage_; c = c->Child())
            reprintedHeaderOnPage_ = Pages()->PageHasBand(c);
        reprintingTitle_ = As<TqvbReportTitle>(b) != nullptr;
        if (As<TqvbReportTitle>(b))
            reprintList_.RemoveBand(b);
        if (As<TqvbPageHeader>(b))
            columnTopY_ = b->Height();
        {
            TScopeExit reprinted([&] {
                reprintingHeaders_ = false;
                b->SetOverflow(false);
                RecordNo = savedNo;
                RunningRecordNo = savedRunning;
            });
            ShowBand(b);
        }
        if (atFirstBand_ && As<TqvbReportTitle>(b))
            atFirstBand_ = false;
    }
    CurX = savedX;
}

void TqvbEngine::FinishPage()
{
    ++changingPage_;
    TqvbScopeExit leave([this] { --changingPage_; });
    TqvbReportPage* page = currentReportPage_;
    const bool summaryFollows = onLastOutputPage_ && !finishingPage_ && !finishingSectionPage_ &&
                                FindPageBand(page, TqvbReportSummary::StaticClass());
    // Before this page's footers restart the totals the section pages show.
    // When the summary follows, which may write its later columns onto
    // these pages too, their top overlay waits for it: drawn over everything.
    std::vector<int> rowPages;
    if (!sectionPages_.empty()) {
        deferTopOverlay_ = summaryFollows;
        TScopeExit undefer([this] { deferTopOverlay_ = false; });
        rowPages = FinishSectionPages();
    }
    if (!finishingPage_)
        EmitColumnFooter();
    if (!onLastOutputPage_) {
        CurX = originX_;
        CurColumn = 1;
    }
    if (onLastOutputPage_ && !finishingPage_ && !finishingSectionPage_) {
        finishingPage_ = true;
        {
            TScopeExit cleanUp([&] { finishingPage_ = false; });
            TqvbBand* summary = FindPageBand(page, TqvbReportSummary::StaticClass());
            Extended before = CurY;
            ShowBand(summary);
            if (summary && page->EndlessHeight) {
                PageHeight += CurY - before;
                Pages()->SetSourcePageSize(
                    page, page->LeftMargin * qvbMillimetre + PageWidth + page->RightMargin * qvbMillimetre,
                    page->TopMargin * qvbMillimetre + PageHeight + page->BottomMargin * qvbMillimetre);
            }
            // A summary row wider than the page wrote pages of its own:
            // finished as pages the summary breaks are, without a column
            // footer or a summary of their own.
            if (!sectionPages_.empty())
                FinishSectionPages();
            EmitTopOverlayOn(rowPages);
        }
    }
    if (auto* footer = static_cast<TqvbPageFooter*>(FindPageBand(page, TqvbPageFooter::StaticClass()))) {
        CurY = PageHeight - footer->Height();
        carriedFooterHeight_ = onLastOutputPage_ && footer->PrintOnLastPage ? footer->Height() : 0;
        EmitFooterBand(footer);
    }
    if (!(finishingSectionPage_ && deferTopOverlay_))
        EmitTopOverlay();
    onFirstOutputPage_ = false;
}

void TqvbEngine::EmitTopOverlay()
{
    if (auto* overlay = static_cast<TqvbOverlay*>(FindPageBand(currentReportPage_, TqvbOverlay::StaticClass()));
        overlay && overlay->PrintOnTop) {
        CurY = 0;
        EmitFooterBand(overlay); // once a page
    }
}

void TqvbEngine::EmitTopOverlayOn(const std::vector<int>& pages)
{
    const int base = Pages()->CurrentPageIndex;
    const Extended savedY = CurY;
    for (int index : pages) {
        Pages()->SetCurrentPage(index);
        EmitTopOverlay();
    }
    Pages()->SetCurrentPage(base);
    CurY = savedY;
}

void TqvbEngine::EmitFooterBand(TqvbBand* band)
{
    if (!band)
        return;
    MeasureBand(band);
    bool restart = true;
    {
        TScopeExit cleanUp([&] { ReleaseBand(band); });
        if (band->Visible()) {
            band->SetLeft(0);
            band->SetTop(CurY);
            auto* pf = As<TqvbPageFooter>(band);
            if (pf && ((onFirstOutputPage_ && !pf->PrintOnFirstPage) || (onLastOutputPage_ && !pf->PrintOnLastPage))) {
                restart = false; // its totals run on into the next page
            } else {
                if (!Pages()->PageHasBand(band))
                    Pages()->AppendObject(band);
                CurY += band->Height();
            }
        }
    }
    if (restart && !finishingSectionPage_)
        aggregates_->ResetFor(band);
}

void TqvbEngine::NewPage()
{
    // Outside a page in work there is no page to finish (a host may still call).
    if (!PageInWork())
        return;
    // A kept block of rows wider than the page moves with its later
    // columns: they leave the section pages of this page before those are
    // finished, and go onto the new page's, at the heights its rows move to.
    // A section page the block itself began stays, with its page bands
    // only: its start has run the page events and taken a page number.
    std::vector<String> keptSections;
    const int keptFrom = Pages()->CurrentPageIndex;
    if (keepActive_) {
        if (printingDataFooter_ && keepTakesRecord_)
            aggregates_->Retract(keepOwner_);
        std::sort(keepSectionMarks_.begin(), keepSectionMarks_.end());
        for (const auto& [page, mark] : keepSectionMarks_) {
            keptSections.push_back("keptsection" + IntToStr(static_cast<int>(keptSections.size()) + 1));
            Pages()->SetCurrentPage(page);
            Pages()->DetachObjectsInto(mark, keptSections.back());
        }
        Pages()->SetCurrentPage(keptFrom);
        Pages()->DetachObjects(keepObjectIndex_);
        CurY = Pages()->GetLowestBandBottom();
    }
    breakingBand_ = activeBand_;
    FinishPage();
    BeginOutputPage();
    breakingBand_ = nullptr;
    if (keepActive_) {
        aggregates_->CloseKeep();
        Extended cutLeft = 0, cutTop = 0;
        const bool cut = Pages()->CutObjectsPlace(cutLeft, cutTop);
        Pages()->ReattachObjects(0, CurY);
        MoveKeptSections(keptSections, cut ? -cutLeft : 0, cut ? CurY - cutTop : 0);
        int top = static_cast<int>(std::lround(CurY));
        // The new page lies past the old page's section pages, if it had
        // any: the items go on a page at a time (the top is theirs after the
        // first step).
        for (int step = std::max(1, Pages()->CurrentPageIndex - keptFrom); step > 0; --step) {
            Pages()->Outline()->ShiftItemsAfter(keepOutlineMark_, top);
            Pages()->MoveAnchorsDown(keepAnchorMark_, top);
        }
        CurY = Pages()->GetLowestBandBottom();
        if (printingDataFooter_ && keepTakesRecord_)
            aggregates_->Accumulate(keepOwner_, 0);
    }
    keepActive_ = false;
    keepSectionMarks_.clear();
    OutlinePageEntry();
}

void TqvbEngine::NewColumn()
{
    if (!PageInWork())
        return;
    if (CurColumn >= currentReportPage_->Columns)
        NewPage();
    else {
        EmitColumnFooter();
        AdvanceColumn();
    }
}

Extended TqvbEngine::ColumnX(int column)
{
    TStrings* positions = currentReportPage_->ColumnPositions();
    if (column - 1 < positions->Count()) {
        // Millimetres written with either separator; anything else fails
        // the run with the text that is wrong.
        String text = Trim(positions->Strings(column - 1));
        for (char& ch : text)
            if (ch == '.' || ch == ',')
                ch = FormatSettings.DecimalSeparator;
        return StrToFloat(text) * qvbMillimetre;
    }
    // A report saved with more columns than position texts: the missing
    // columns sit one column width apart instead of failing the run.
    return (column - 1) * currentReportPage_->ColumnWidth * qvbMillimetre;
}

void TqvbEngine::AdvanceColumn()
{
    ++CurColumn;
    Extended x = ColumnX(CurColumn);
    CurY = columnTopY_;
    for (const TqvbHeaderListItem& item : TqvbHeaderList(reprintList_)) {
        CurX = item.Left + x;
        if (!As<TqvbPageHeader>(item.Band))
            EmitChain(item.Band);
    }
    CurX = originX_ + x;
}

void TqvbEngine::EmitChain(TqvbBand* band)
{
    // A header printed again in the next column shows its numbers there as
    // it does at the top of a new page.
    const int savedNo = RecordNo, savedRunning = RunningRecordNo;
    TScopeExit restore([&] {
        RecordNo = savedNo;
        RunningRecordNo = savedRunning;
    });
    TakeRecordNumbers(band);
    for (TqvbBand* b = band; b;) {
        b->SetOverflow(true);
        MeasureBand(b);
        if (b->Visible()) {
            b->SetLeft(CurX);
            b->SetTop(CurY);
            Pages()->AppendObject(b);
            CurY += b->Height();
        }
        ReleaseBand(b);
        b->SetOverflow(false);
        if (!b->Visible() && !b->PrintChildIfInvisible())
            break;
        b = b->Child();
    }
}

void TqvbEngine::EmitColumnFooter()
{
    TqvbBand* footer = FindPageBand(currentReportPage_, TqvbColumnFooter::StaticClass());
    if (!footer)
        return;
    MeasureBand(footer);
    if (footer->Visible()) {
        footer->SetLeft(CurX - originX_);
        footer->SetTop(CurY);
        // A page that a subreport beside another writes over was finished
        // already: each of its columns keeps the one footer it has, as the
        // page keeps its page footer.
        if (columnFootersPlaced_.insert({Pages()->CurrentPageIndex, CurColumn}).second)
            Pages()->AppendObject(footer);
        CurY += footer->Height();
    }
    ReleaseBand(footer);
    if (!finishingSectionPage_)
        aggregates_->ResetFor(footer);
}

void TqvbEngine::BeginKeepBlock(TqvbBand* band, int objectIndex, const TKeepStart* start)
{
    if (keepActive_ || atFirstBand_)
        return;
    // Where the record the block began with broke the page, its objects
    // and marks belong to the page before: the block starts here, and the
    // record, which stays, keeps its place in the page's totals.
    keepTakesRecord_ = true;
    if (start && start->Page != Pages()->CurrentPageIndex) {
        objectIndex = 0;
        start = nullptr;
        keepTakesRecord_ = false;
    }
    keepActive_ = true;
    keepOwner_ = band;
    keepObjectIndex_ = objectIndex == 0 ? Pages()->GetObjectCount() : objectIndex;
    const TKeepStart from = start ? *start : KeepStartNow();
    keepOutlineMark_ = from.Outline;
    keepAnchorMark_ = from.Anchor;
    keepSectionMarks_ = from.Sections;
    if (start) {
        // A block that began before its first band (a footer kept with the
        // last record): the record's heading, anchors and later columns
        // are the block's too. Section pages begun since then hold nothing
        // of it but what their start put there.
        for (const auto& begun : sectionPageStarts_)
            if (std::none_of(start->Sections.begin(), start->Sections.end(),
                             [&](const auto& mark) { return mark.first == begun.first; }))
                keepSectionMarks_.push_back(begun);
        for (int page : sectionPages_)
            MarkKeptSectionPage(page);
    }
    aggregates_->OpenKeep();
}

TqvbEngine::TKeepStart TqvbEngine::KeepStartNow()
{
    TKeepStart start;
    start.Page = Pages()->CurrentPageIndex;
    start.Outline = Pages()->Outline()->GetLastChild();
    start.Anchor = Pages()->GetLastAnchorIndex();
    for (int page : sectionPages_)
        start.Sections.emplace_back(page, ObjectCountOf(page));
    return start;
}

void TqvbEngine::MarkKeptSectionPage(int page)
{
    for (const auto& mark : keepSectionMarks_)
        if (mark.first == page)
            return;
    keepSectionMarks_.emplace_back(page, ObjectCountOf(page));
}

int TqvbEngine::ObjectCountOf(int page)
{
    const int current = Pages()->CurrentPageIndex;
    Pages()->SetCurrentPage(page);
    const int count = Pages()->GetObjectCount();
    Pages()->SetCurrentPage(current);
    return count;
}

void TqvbEngine::EndKeepBlock(TqvbBand* band)
{
    if (band != keepOwner_)
        return;
    keepActive_ = false;
    keepOwner_ = nullptr;
    keepSectionMarks_.clear();
    aggregates_->CloseKeep();
}

// Band output ---------------------------------------------------------------------------------

void TqvbEngine::ShowBand(TqvbBand* band)
{
    if (!band || !PageInWork())
        return;
    showing_.push_back(band);
    TqvbScopeExit shown([this] { showing_.pop_back(); });
    if (band->KeepChild())
        BeginKeepBlock(band);
    EmitBand(band);
    if (band->Child() && (band->Visible() || band->PrintChildIfInvisible()))
        ShowBand(band->Child());
    if (band->KeepChild())
        EndKeepBlock(band);
    if (IsDataBand(band))
        aggregates_->Accumulate(band, 0);
}

void TqvbEngine::ShowBandOfClass(TClass cls) { ShowBand(FindPageBand(currentReportPage_, cls)); }

bool TqvbEngine::AlreadyOnThePage(TqvbBand* band)
{
    // The bands of a subreport held by a header being reprinted print one
    // record after another onto the same page, unless that header is on the
    // page already (a page written over again by a row's later columns).
    if (!reprintingHeaders_)
        return false;
    if (subreportPages_.size() > reprintDepth_)
        return reprintedHeaderOnPage_;
    return Pages()->PageHasBand(band);
}

void TqvbEngine::EmitBand(TqvbBand* band)
{
    bandsBegunStopped_.push_back({band, Report->Terminated()});
    TScopeExit begun([this] { bandsBegunStopped_.pop_back(); });
    // A header with cells reprinted on a page that holds its part already
    // (a later page of its columns) is not run again.
    bool host = hasVerticalCells_[band] && !AlreadyOnThePage(band);
    if (band->Vertical()) {
        EmitVerticalBand(band);
        return;
    }
    auto* dataBand = As<TqvbDataBand>(band);
    bool multiColumn = dataBand && dataBand->Columns() > 1;
    // The page breaks before the host's vertical run: its record is then
    // fetched on the page it prints on (page numbers in its cells).
    if (!reprintingHeaders_ && band->Visible() && band->StartNewPage() && !inlineSink_ &&
        ((!IsDataBand(band) && !As<TqvbGroupHeader>(band)) || links_[band].RecordCounter != 1)) {
        pageBreakBand_ = band;
        if (auto* g = As<TqvbGroupHeader>(band); g && g->ResetPageNumbers)
            Pages()->CloseLogicalPageRun();
        NewPage();
        pageBreakBand_ = nullptr;
    }
    {
        // A host printed while another host waits for its output (a header
        // reprinted by the other's page break) gives the other's vertical
        // run back when it is done.
        std::optional<VerticalState> outerRun;
        TScopeExit cleanUp([&] {
            ReleaseBand(band);
            if (outerRun)
                RestoreVerticalState(std::move(*outerRun));
        });
        if (host) {
            outerRun = SaveVerticalState();
            verticalSavedX_ = CurX;
            // The host's own objects are fetched next: their totals are
            // those shown in the host.
            activeBand_ = band;
            Report->CurrentObjectName = band->Name();
            band->PrepareForPrint();
            Report->FireBeforePrint(band);
            PrepareVerticalRun(band);
            CurX = 0;
            Pages()->PageAddMode = pamAppend;
        }
        MeasureBand(band);
        links_[band].PrintedHeight = band->Height();
        if (band->Visible()) {
            bool split = false;
            if (!multiColumn && !As<TqvbOverlay>(band) && !As<TqvbNullBand>(band) && !inlineSink_ &&
                !(reprintingHeaders_ && !As<TqvbReportTitle>(band) &&
                  !(reprintingTitle_ && subreportPages_.size() > reprintDepth_)) &&
                band->Height() > FreeSpace()) {
                // A header reprinted on a new page goes there whatever its
                // height (and overruns the page), and so do the bands of a
                // subreport it holds: breaking the page again would only
                // reprint it again. The title is printed once and may still
                // split or move on, and so may its subreport's bands.
                if (band->AllowSplit() && !keepActive_) {
                    SplitAcrossPages(band);
                    split = true;
                } else {
                    bool wasKeeping = keepActive_;
                    if (!keepActive_)
                        RefetchBand(band);
                    NewColumn();
                    if (wasKeeping && band->Height() > FreeSpace()) {
                        activeBand_ = band;
                        NewColumn();
                    }
                }
            }
            if (!split) {
                // The page's own objects keep their places on the page.
                if (!As<TqvbNullBand>(band)) {
                    band->SetLeft(multiColumn ? band->Left() + CurX : CurX);
                    band->SetTop(CurY);
                }
                if (host)
                    EmitVerticalPages();
                else if (inlineSink_)
                    CopyIntoInlineSink(band);
                else if (!AlreadyOnThePage(band))
                    Pages()->AppendObject(band);
                CurY += band->Height();
            }
        }
    }
    aggregates_->ResetFor(band);
    if (band->Visible())
        EmitSubreports(band);
}

void TqvbEngine::EmitSubreports(TqvbBand* band)
{
    // Subreports printed on their parent (PrintOnParent) are not run yet:
    // only those that print beside each other below the band are.
    struct Place {
        int Page, Column;
        Extended Y;
    };
    int savedPage = Pages()->CurrentPageIndex, savedColumn = CurColumn;
    Extended savedX = CurX, savedY = CurY, savedOrigin = originX_;
    Place furthest{savedPage, savedColumn, savedY};
    bool ran = false;
    for (TqvbComponent* c : std::vector<TqvbComponent*>(band->GetChildList())) {
        auto* sub = As<TqvbSubreport>(c);
        if (!sub || !sub->Visible() || sub->PrintOnParent || !sub->Page() || RefuseSubreport(sub))
            continue;
        Pages()->SetCurrentPage(savedPage);
        originX_ = savedOrigin + sub->Left();
        CurColumn = savedColumn;
        CurX = savedX + sub->Left();
        CurY = savedY - links_[band].PrintedHeight + sub->Top();
        RunSubreportPage(sub->Page());
        ran = true;
        Place end{Pages()->CurrentPageIndex, CurColumn, CurY};
        if (end.Page > furthest.Page || (end.Page == furthest.Page && end.Column > furthest.Column) ||
            (end.Page == furthest.Page && end.Column == furthest.Column && end.Y > furthest.Y))
            furthest = end;
    }
    if (!ran)
        return;
    Pages()->SetCurrentPage(furthest.Page);
    CurColumn = furthest.Column;
    CurX = savedOrigin + (CurColumn > 1 ? ColumnX(CurColumn) : 0);
    CurY = furthest.Y;
    originX_ = savedOrigin;
}

namespace {
// The bottom of a band's lowest object, with room for the frame line of a
// dot-matrix text object there.
Extended ContentBottom(TqvbBand* band)
{
    Extended bottom = 0;
    TqvbComponent* lowest = nullptr;
    for (TqvbComponent* c : band->GetChildList())
        if (c->Top() + c->Height() > bottom) {
            bottom = c->Top() + c->Height();
            lowest = c;
        }
    return lowest ? bottom + DotMatrixBottomAllowance(lowest) : bottom;
}
} // namespace

void TqvbEngine::EmitInlineSubreports(TqvbBand* band)
{
    // Subreports inside a subreport printed on its parent do not run; a
    // band measured again keeps the copies it already holds.
    if (inlineSink_)
        return;
    if (auto count = designObjectCount_.find(band); count != designObjectCount_.end() && count->second >= 0)
        return;
    std::vector<TqvbSubreport*> subs;
    for (TqvbComponent* c : band->GetChildList())
        if (auto* sub = As<TqvbSubreport>(c);
            sub && sub->Visible() && sub->PrintOnParent && sub->Page() && !RefuseSubreport(sub))
            subs.push_back(sub);
    if (subs.empty())
        return;
    designObjectCount_[band] = band->ChildCount();
    const Extended savedX = CurX, savedY = CurY, savedOrigin = originX_;
    TqvbBand* savedActive = activeBand_;
    inlineSink_ = band;
    auto restore = [&] {
        inlineSink_ = nullptr;
        CurX = savedX;
        CurY = savedY;
        originX_ = savedOrigin;
        activeBand_ = savedActive;
    };
    {
        TScopeExit cleanUp([&] { restore(); });
        for (TqvbSubreport* sub : subs) {
            originX_ = savedOrigin + sub->Left();
            CurX = sub->Left();
            CurY = sub->Top();
            RunSubreportPage(sub->Page());
        }
    }
}

bool TqvbEngine::RefuseSubreport(TqvbSubreport* sub)
{
    if (std::find(subreportPages_.begin(), subreportPages_.end(), sub->Page()) == subreportPages_.end())
        return false;
    Report->AddError(Format("Подотчёт %s не печатается: его страница %s уже печатается", sub->Name(),
                            sub->Page()->Name()));
    return true;
}

void TqvbEngine::RunSubreportPage(TqvbReportPage* page)
{
    subreportPages_.push_back(page);
    {
        TScopeExit cleanUp([&] { subreportPages_.pop_back(); });
        ProcessPage(page);
    }
}

void TqvbEngine::CopyIntoInlineSink(TqvbBand* band)
{
    // The band printed by the subreport sits at (CurX, CurY) inside the
    // sink; its objects become the sink's, fixed in size where they are.
    for (TqvbComponent* c : band->GetChildList()) {
        auto* view = As<TqvbView>(c);
        if (!view || As<TqvbSubreport>(view))
            continue;
        auto* copy = static_cast<TqvbView*>(CreateComponent(view->ClassType(), inlineSink_));
        copy->Assign(view);
        copy->SetLeft(band->Left() + view->Left());
        copy->SetTop(band->Top() + view->Top());
        copy->SetParentFont(false);
        if (auto* s = As<TqvbStretcheable>(copy))
            s->SetStretchMode(smDontStretch);
        Pages()->ShareSource(copy, view);
    }
}

void TqvbEngine::MeasureBand(TqvbBand* band)
{
    // A band output on its own road (a page or column footer, an overlay,
    // a header reprinted in the next column) while another is output has
    // its own beginning.
    const bool ownBeginning = bandsBegunStopped_.empty() || bandsBegunStopped_.back().first != band;
    if (ownBeginning)
        bandsBegunStopped_.push_back({band, Report->Terminated()});
    TScopeExit begun([this, ownBeginning] {
        if (ownBeginning)
            bandsBegunStopped_.pop_back();
    });
    activeBand_ = band;
    bool host = band == verticalHost_;
    // The cells of a host are new objects on every print: what they push
    // down is worked out again.
    if (host)
        shiftDependents_.erase(band);
    BuildOverlapTree(band);
    Report->CurrentObjectName = band->Name();
    if (!host) {
        band->PrepareForPrint();
        // A script may hide the band here.
        Report->FireBeforePrint(band);
    }
    bool stretched = false;
    for (TqvbComponent* c : band->GetChildList()) {
        auto* o = As<TqvbReportComponent>(c);
        if (!o)
            continue;
        // The host's objects and cells were prepared and filled by the
        // vertical run; they only stretch here.
        if (!host) {
            Report->CurrentObjectName = o->Name();
            o->PrepareForPrint();
        }
        if (!band->Visible())
            continue;
        if (!host) {
            Report->FireBeforePrint(o);
            if (o->Visible())
                FetchObject(o);
        }
        auto* s = As<TqvbStretcheable>(o);
        if (s && o->Visible() && s->StretchMode() != smDontStretch) {
            Extended h = s->CalcHeight();
            if (h > s->Height()) {
                stretchDelta_[s] = h - s->Height();
                s->SetHeight(h);
                stretched = true;
            } else {
                stretchDelta_[s] = 0;
            }
        }
    }
    if (!band->Visible())
        return;
    if (stretched)
        ShiftOverlapped(band, 0);
    EmitInlineSubreports(band);
    if (band->Stretched())
        band->SetHeight(ContentBottom(band));
    Report->CurrentObjectName = band->Name();
    RunScript(band->OnAfterCalcHeight, band);
    for (TqvbComponent* c : band->GetChildList())
        if (auto* s = As<TqvbStretcheable>(c); s && s->StretchMode() == smMaxHeight)
            s->SetHeight(band->Height() - s->Top() - DotMatrixBottomAllowance(s));
}

void TqvbEngine::BuildOverlapTree(TqvbBand* band)
{
    if (shiftDependents_.count(band))
        return;
    std::vector<TqvbComponent*> objects(band->GetChildList());
    std::stable_sort(objects.begin(), objects.end(),
                     [](TqvbComponent* a, TqvbComponent* b) { return PositionKey(a->Top()) < PositionKey(b->Top()); });
    struct Box {
        TqvbComponent* Object;
        Extended L, T, R, B;
    };
    std::vector<Box> boxes;
    // A strip just above the band: what hangs from it has nothing above.
    boxes.push_back({nullptr, band->GetAbsLeft(), band->GetAbsTop() - 2, band->GetAbsLeft() + band->Width(),
                     band->GetAbsTop() - 1});
    for (TqvbComponent* o : objects) {
        shiftDependents_[o].clear();
        boxes.push_back(
            {o, o->GetAbsLeft(), o->GetAbsTop(), o->GetAbsLeft() + o->Width(), o->GetAbsTop() + o->Height()});
    }
    auto overlapV = [](const Box& a, const Box& b) { return std::min(a.B, b.B) - std::max(a.T, b.T) > 0.0001; };
    auto overlapH = [](Extended l1, Extended r1, Extended l2, Extended r2) {
        return std::min(r1, r2) - std::max(l1, l2) > 0.0001;
    };
    std::vector<TqvbComponent*> top;
    for (std::size_t i = 0; i < boxes.size(); ++i)
        for (std::size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            if (overlapV(a, b) || !(a.T < b.T) || !overlapH(a.L, a.R, b.L, b.R))
                continue;
            Extended il = std::max(a.L, b.L), ir = std::min(a.R, b.R);
            bool blocked = false;
            for (std::size_t k = j - 1; k > i && !blocked; --k)
                blocked = overlapH(boxes[k].L, boxes[k].R, il, ir) && !overlapV(boxes[k], a) && !overlapV(boxes[k], b);
            if (blocked)
                continue;
            if (a.Object)
                shiftDependents_[a.Object].push_back(b.Object);
            else
                top.push_back(b.Object);
        }
    shiftDependents_[band] = top;
}

void TqvbEngine::ShiftOverlapped(TqvbComponent* parent, Extended offset)
{
    for (TqvbComponent* d : shiftDependents_[parent]) {
        auto* view = As<TqvbView>(d);
        TqvbShiftMode mode = view ? view->ShiftMode() : smAlways;
        Extended delta = stretchDelta_[d];
        if (mode == smAlways) {
            d->SetTop(d->Top() + offset);
            ShiftOverlapped(d, offset + delta);
        } else if (mode == smWhenOverlapped) {
            if (As<TqvbBand>(parent) || d->Top() >= parent->Top() + parent->Height()) {
                ShiftOverlapped(d, delta);
            } else {
                Extended move = parent->Top() + parent->Height() - d->Top();
                d->SetTop(parent->Top() + parent->Height());
                ShiftOverlapped(d, move + delta);
            }
        } else {
            ShiftOverlapped(d, offset + delta);
        }
        stretchDelta_[d] = 0;
    }
}

void TqvbEngine::ReleaseBand(TqvbBand* band)
{
    for (TqvbComponent* c : band->GetChildList()) {
        auto* o = As<TqvbReportComponent>(c);
        if (!o)
            continue;
        Report->CurrentObjectName = o->Name();
        if (band->Visible())
            Report->FireAfterPrint(o);
        o->RestoreAfterPrint();
    }
    Report->CurrentObjectName = band->Name();
    Report->FireAfterPrint(band);
    band->RestoreAfterPrint();
    auto count = designObjectCount_.find(band);
    if (count != designObjectCount_.end() && count->second >= 0) {
        // Copies made for this print (vertical cells) go again.
        while (band->ChildCount() > count->second) {
            TqvbComponent* copy = band->GetChildList().back();
            Pages()->Forget(copy);
            shiftDependents_.erase(copy);
            stretchDelta_.erase(copy);
            copy->Free();
        }
        count->second = -1;
        if (band == verticalHost_)
            verticalHost_ = nullptr;
    }
}

void TqvbEngine::TakeRecordNumbers(TqvbBand* band)
{
    // Only data bands and group headers count records: any other band,
    // whose own numbers would be 0, shows the record in work instead, as
    // where it printed first.
    if (!IsDataBand(band) && !As<TqvbGroupHeader>(band))
        return;
    RecordNo = links_[band].RecordCounter;
    RunningRecordNo = links_[band].RunningCounter;
}

void TqvbEngine::RefetchBand(TqvbBand* band)
{
    bool any = false;
    for (TqvbComponent* c : band->GetChildList())
        if (auto* memo = As<TqvbCustomMemoView>(c); memo && memo->SuppressRepeated()) {
            memo->ResetRepeatMemory();
            any = true;
        }
    if (!any)
        return;
    TakeRecordNumbers(band);
    SecondScriptCall = true;
    TScopeExit cleanUp([&] { SecondScriptCall = false; });
    if (band == verticalHost_) {
        // The cells came from the vertical run of this record, which cannot
        // run again (their events would fire and the column totals count
        // twice): they stay as they are, the host's own objects are
        // filled again and everything is measured anew.
        for (TqvbComponent* c : band->GetChildList())
            if (auto* o = As<TqvbReportComponent>(c)) {
                o->RestoreAfterPrint();
                o->PrepareForPrint();
            }
        band->RestoreAfterPrint();
        band->PrepareForPrint();
        FetchHostObjects(band);
        MeasureBand(band);
        return;
    }
    ReleaseBand(band);
    MeasureBand(band);
}

namespace {
// Makes objects the band's whole object list.
void SetBandObjects(TqvbBand* band, const std::vector<TqvbComponent*>& objects)
{
    for (TqvbComponent* o : std::vector<TqvbComponent*>(band->GetChildList()))
        o->SetParent(nullptr);
    for (TqvbComponent* o : objects)
        o->SetParent(band);
}
} // namespace

// Rest: the objects still to print, in the band's order; Part: those of the
// part being built; Pushed: those moved down in this part already (each
// moves once per part); Space: the room this part has.
struct TqvbEngine::SplitState {
    std::vector<TqvbComponent*> Rest, Part, Pushed;
    Extended Space = 0;
    // Nothing but headers above: no later part gets more room than this one.
    bool FreshPage = false;
};

void TqvbEngine::SplitAcrossPages(TqvbBand* band)
{
    std::vector<TqvbComponent*> all(band->GetChildList());
    SplitState split;
    for (TqvbComponent* o : all)
        if (!As<TqvbSubreport>(o))
            split.Rest.push_back(o);
    for (TqvbComponent* o : split.Rest)
        if (auto* s = As<TqvbStretcheable>(o)) {
            s->BeginSplit();
            remainingHeight_[s] = s->Height();
        }
    // The band's object list is rebuilt for every part and put back last.
    SetBandObjects(band, {});
    split.Space = FreeSpace();
    split.FreshPage = CurY <= columnTopY_ + 0.0001;
    while (!split.Rest.empty()) {
        split.Part.clear();
        split.Pushed.clear();
        const Extended space = split.Space;
        const bool freshPage = split.FreshPage;
        std::vector<TqvbComponent*>& rest = split.Rest;
        for (TqvbComponent* o : std::vector<TqvbComponent*>(rest)) {
            auto* s = As<TqvbStretcheable>(o);
            if (space >= o->Top() + o->Height()) {
                split.Part.push_back(o);
                Extended spare = s ? s->TakeNextPart() : 0;
                // A height estimate too small for the content left: the
                // rest continues in the next part instead of being lost,
                // with at least this part's room when not even a line fitted.
                if (s && s->TracksParts() && s->HasMoreParts())
                    remainingHeight_[s] = spare > o->Height() - 0.0001 ? std::max(o->Height(), space) : o->Height();
                else
                    std::erase(rest, o);
            } else if (s && o->Top() < space) {
                o->SetHeight(space - o->Top());
                // Nothing gets more room than a fresh page: there the object
                // takes at least its first line, clipped.
                Extended spare = freshPage ? s->TakeNextPartForced() : s->TakeNextPart();
                // Some objects answer a little more than their height when
                // nothing fitted (rich text adds a margin): anything from
                // the height on means nothing, or the guard below never acts.
                bool nothingFitted = spare > o->Height() - 0.0001;
                PushDownBelow(split, o, spare);
                if (nothingFitted && !freshPage) {
                    o->SetTop(space);
                    o->SetHeight(remainingHeight_[s]);
                } else {
                    // On a fresh page a part that never fits would loop for
                    // ever: it prints clipped to the page and the rest goes on.
                    split.Part.push_back(o);
                    if (nothingFitted)
                        remainingHeight_[s] = std::max<Extended>(0, remainingHeight_[s] - o->Height());
                    else
                        remainingHeight_[s] = remainingHeight_[s] - o->Height() + spare;
                    // Heights are an estimate (leading, gaps): an object
                    // with nothing left ends here rather than printing an
                    // empty part on the next page.
                    if (remainingHeight_[s] <= 0.0001 || (s->TracksParts() && !s->HasMoreParts()))
                        std::erase(rest, o);
                }
            } else if (!s && o->Top() < space) {
                if (freshPage && o->Top() <= 0.0001) {
                    // Taller than a whole free page, it can never fit a
                    // part (it cannot be split): moving it on would start
                    // pages for ever, so it prints clipped to this page.
                    split.Part.push_back(o);
                    std::erase(rest, o);
                    continue;
                }
                PushDownBelow(split, o, space - o->Top());
                o->SetTop(space);
            }
        }
        SetBandObjects(band, split.Part);
        FitPartHeight(band, split);
        EmitSplitPart(band, split);
        split.Space = FreeSpace();
        // A long text takes many parts within one record: Cancel is heard
        // between them too.
        if (StopAsked())
            break;
    }
    SetBandObjects(band, all);
}

void TqvbEngine::PushDownBelow(SplitState& split, TqvbComponent* o, Extended amount)
{
    for (TqvbComponent* q : split.Rest) {
        if (q == o || std::find(split.Pushed.begin(), split.Pushed.end(), q) != split.Pushed.end())
            continue;
        bool below = q->Top() >= o->Top() + o->Height();
        bool overlap = !(q->Left() >= o->Left() + o->Width() || o->Left() >= q->Left() + q->Width());
        if (below && overlap) {
            q->SetTop(q->Top() + amount);
            split.Pushed.push_back(q);
        }
    }
}

void TqvbEngine::FitPartHeight(TqvbBand* band, const SplitState& split)
{
    Extended height = 0;
    for (TqvbComponent* o : split.Part)
        height = std::max(height, o->Top() + o->Height());
    band->SetHeight(height);
    if (!split.Rest.empty())
        return;
    for (TqvbComponent* o : split.Part) {
        if (auto* v = As<TqvbView>(o); v && v->Align() == baBottom)
            o->SetTop(height - o->Height());
        if (auto* s = As<TqvbStretcheable>(o); s && s->StretchMode() == smMaxHeight)
            o->SetHeight(height - o->Top());
    }
}

void TqvbEngine::EmitSplitPart(TqvbBand* band, SplitState& split)
{
    band->SetLeft(CurX);
    band->SetTop(CurY);
    Pages()->AppendObject(band);
    CurY += band->Height();
    if (!split.Rest.empty()) {
        NewColumn();
        for (TqvbComponent* o : split.Rest) {
            o->SetTop(o->Top() - split.Space);
            if (auto* s = As<TqvbStretcheable>(o)) {
                if (o->Top() < 0)
                    o->SetTop(0);
                o->SetHeight(remainingHeight_[s]);
            }
        }
        // Nothing of the part fitted into a whole free page: the next part
        // prints clipped rather than waiting for ever.
        split.FreshPage = split.Part.empty() || FreeSpace() <= split.Space + 0.0001;
    }
    SetBandObjects(band, {});
}

// Vertical bands --------------------------------------------------------------------------------

void TqvbEngine::MoveCellsIntoVerticalBands(TqvbBand* band)
{
    for (TqvbComponent* c : currentReportPage_->GetChildList()) {
        auto* v = As<TqvbBand>(c);
        if (!v || !v->Vertical())
            continue;
        for (TqvbComponent* o : std::vector<TqvbComponent*>(band->GetChildList()))
            if (o->Left() >= v->Left() - 0.0001 && v->Left() + v->Width() + 0.0001 >= o->Left() + o->Width()) {
                o->SetParent(v);
                o->SetLeft(o->Left() - v->Left());
                hostBand_[o] = band;
                hasVerticalCells_[band] = true;
            }
        // Cells moved by an earlier run stay in their vertical band (a
        // report run again without being reloaded): the band still hosts them.
        for (TqvbComponent* o : v->GetChildList())
            if (auto found = hostBand_.find(o); found != hostBand_.end() && found->second == band)
                hasVerticalCells_[band] = true;
    }
}

void TqvbEngine::FetchHostObjects(TqvbBand* host)
{
    // Outside the columns: totals shown here are those of the whole row.
    CurVColumn = 0;
    int count = designObjectCount_[host];
    for (int i = 0; i < count && i < host->ChildCount(); ++i)
        if (auto* o = As<TqvbReportComponent>(host->GetChildList()[i])) {
            Report->CurrentObjectName = o->Name();
            if (host->Visible() && o->Visible())
                FetchObject(o);
        }
}

void TqvbEngine::PrepareVerticalRun(TqvbBand* host)
{
    verticalHost_ = host;
    designObjectCount_[host] = host->ChildCount();
    // The host's own objects outside the vertical bands show this record
    // too; measuring the host leaves them alone.
    for (TqvbComponent* c : host->GetChildList())
        if (auto* o = As<TqvbReportComponent>(c)) {
            Report->CurrentObjectName = o->Name();
            o->PrepareForPrint();
        }
    FetchHostObjects(host);
    host->SetAllowSplit(false);
    verticalReprintList_.clear();
    verticalBreaks_ = {0};
    CurVColumn = 0;
    // The vertical bands of the host's own page: a host on a subreport's
    // page runs that page's, not those of the page the subreport sits on.
    auto* page = As<TqvbReportPage>(host->Parent());
    IterateVerticalBands(links_[page ? page : currentReportPage_].TopVerticalBands);
    verticalBreaks_.push_back(host->ChildCount());
}

TqvbEngine::VerticalState TqvbEngine::SaveVerticalState() const
{
    return {verticalHost_, verticalReprintList_, verticalBreaks_, verticalSavedX_, CurVColumn};
}

void TqvbEngine::RestoreVerticalState(VerticalState state)
{
    verticalHost_ = state.Host;
    verticalReprintList_ = std::move(state.ReprintList);
    verticalBreaks_ = std::move(state.Breaks);
    verticalSavedX_ = state.SavedX;
    CurVColumn = state.VColumn;
}

void TqvbEngine::IterateVerticalBands(const std::vector<TqvbBand*>& list)
{
    for (TqvbBand* b : list) {
        auto* band = As<TqvbDataBand>(b);
        TqvbDataSet* ds = band ? band->DataSet() : nullptr;
        if (!ds || Report->Terminated())
            continue;
        TqvbBandLinks& l = links_[band];
        ds->First();
        l.RecordCounter = 1;
        l.RunningCounter = 1;
        SelectColumn(band, 1);
        ClearRepeatMemory(band);
        bool first = true;
        std::vector<TqvbBand*> chain;
        if (l.GroupBand)
            chain = links_[l.GroupBand].DetailBands;
        while (!ds->Eof()) {
            if (first && l.HeaderBand) {
                ShowBand(l.HeaderBand);
                RememberVHeader(l.HeaderBand);
            }
            if (l.GroupBand) {
                if (first)
                    EmitGroupHeaders(band, chain, true, 0);
                else
                    DetectGroupBreak(band, chain, 0, 0); // no rows of columns across a host
            }
            first = false;
            RecordNo = l.RecordCounter;
            RunningRecordNo = l.RunningCounter;
            ShowBand(band);
            NotifyListeners(band);
            ++l.RecordCounter;
            ++l.RunningCounter;
            IterateVerticalBands(l.DetailBands);
            if (band->FooterAfterEach)
                ShowBand(l.FooterBand);
            ds->Next();
            if ((band->RowCount() != 0 && l.RecordCounter > band->RowCount()) || Report->Terminated())
                break;
        }
        if (l.GroupBand)
            EmitGroupFooters(chain, 0, band);
        if (!first) {
            ForgetVHeader(l.HeaderBand);
            if (!band->FooterAfterEach)
                ShowBand(l.FooterBand);
        }
        if (Report->Terminated())
            break;
    }
}

void TqvbEngine::EmitVerticalBand(TqvbBand* band)
{
    TqvbBand* host = verticalHost_;
    if (!host)
        return; // a vertical band prints only across a horizontal one
    if (IsDataBand(band))
        ++CurVColumn;
    activeBand_ = (As<TqvbFooter>(band) || As<TqvbGroupFooter>(band)) ? band : host;
    Report->CurrentObjectName = band->Name();
    band->PrepareForPrint();
    Report->FireBeforePrint(band);
    if (band->Visible()) {
        if (CurX + band->Width() > PageWidth) {
            if (currentReportPage_->EndlessWidth) {
                PageWidth += band->Width();
            } else {
                CurX = 0;
                verticalBreaks_.push_back(host->ChildCount());
                for (TqvbBand* h : std::vector<TqvbBand*>(verticalReprintList_))
                    ShowBand(h);
            }
        }
        for (TqvbComponent* c : std::vector<TqvbComponent*>(band->GetChildList())) {
            auto found = hostBand_.find(c);
            auto* o = As<TqvbReportComponent>(c);
            if (!o || found == hostBand_.end() || found->second != host)
                continue;
            Report->CurrentObjectName = o->Name();
            o->PrepareForPrint();
            Report->FireBeforePrint(o);
            FetchObject(o);
            auto* copy = static_cast<TqvbReportComponent*>(CreateComponent(o->ClassType(), host));
            copy->Assign(o);
            copy->SetLeft(copy->Left() + CurX);
            // Measuring the host again puts the cell back to this first.
            copy->PrepareForPrint();
            Pages()->ShareSource(copy, o);
            o->RestoreAfterPrint();
        }
        CurX += band->Width();
    }
    Report->CurrentObjectName = band->Name();
    Report->FireAfterPrint(band);
    band->RestoreAfterPrint();
    if (IsDataBand(band))
        aggregates_->Accumulate(host, CurVColumn);
    else if (As<TqvbFooter>(band) || As<TqvbGroupFooter>(band))
        aggregates_->ResetFor(band);
}

void TqvbEngine::EmitVerticalPages()
{
    TqvbBand* host = verticalHost_;
    writingSections_.push_back(host);
    TScopeExit written([this] { writingSections_.pop_back(); });
    int savedPage = Pages()->CurrentPageIndex;
    Extended savedY = CurY;
    Pages()->PageAddMode = pamOverwrite;
    std::vector<TqvbComponent*> all(host->GetChildList());
    const std::vector<int> breaks = verticalBreaks_;
    auto setObjects = [&](int from, int to) {
        for (TqvbComponent* o : std::vector<TqvbComponent*>(host->GetChildList()))
            o->SetParent(nullptr);
        for (int i = from; i < to; ++i)
            all[i]->SetParent(host);
    };
    // The host gets all its objects back in their order, and the run its
    // page and place, also when a section fails (the page's size bound, the
    // page events of a section page begun): its design objects would
    // otherwise be left outside it.
    TScopeExit giveBack([&] {
        setObjects(0, static_cast<int>(all.size()));
        Pages()->SetCurrentPage(savedPage);
        CurY = savedY;
        CurX = verticalSavedX_;
        Pages()->PageAddMode = pamAppend;
    });
    for (std::size_t i = 0; i + 1 < breaks.size(); ++i) {
        // The design objects outside every vertical band print once, in the
        // first section.
        int from = breaks[i], to = breaks[i + 1];
        setObjects(from, to);
        Pages()->AppendObject(host);
        // The next section goes on the next page, written over when an
        // earlier row made it. No page is finished here: finishing the
        // row's pages at every row would put the column footer over each
        // row and restart the page footer's totals per row; they are
        // finished with the page the rows start on (FinishSectionPages).
        if (i + 2 < breaks.size())
            NextSectionPage();
    }
}

void TqvbEngine::NextSectionPage()
{
    int next = Pages()->CurrentPageIndex + 1;
    if (next < Pages()->GetPageCount()) {
        Pages()->SetCurrentPage(next);
    } else {
        // A new page, with the page's headers but not the data headers,
        // while the page the rows start on goes on. The later columns
        // continue that page at the same heights: a page header kept off
        // the first page stays off its section pages, or it would cover the
        // rows there.
        const Extended savedColumnTop = columnTopY_;
        const bool savedCarried = useCarriedFooter_;
        suppressHeaderReprint_ = true;
        TScopeExit restore([&] {
            suppressHeaderReprint_ = false;
            columnTopY_ = savedColumnTop;
            useCarriedFooter_ = savedCarried;
        });
        BeginOutputPage();
        next = Pages()->CurrentPageIndex;
        sectionPageStarts_.emplace_back(next, Pages()->GetObjectCount());
    }
    if (std::find(sectionPages_.begin(), sectionPages_.end(), next) == sectionPages_.end())
        sectionPages_.push_back(next);
    // A page first written during a keep block holds nothing of it yet.
    if (keepActive_)
        MarkKeptSectionPage(next);
}

void TqvbEngine::MoveKeptSections(const std::vector<String>& stores, Extended dx, Extended dy)
{
    size_t used = stores.size();
    while (used > 0 && !Pages()->HasStoredObjects(stores[used - 1]))
        --used;
    const int base = Pages()->CurrentPageIndex;
    const Extended savedY = CurY, savedX = CurX;
    const TqvbPageAddMode savedMode = Pages()->PageAddMode;
    Pages()->PageAddMode = pamOverwrite;
    for (size_t i = 0; i < stores.size(); ++i) {
        // No page is made for the empty stores at the end: attaching one
        // only drops it.
        if (i < used)
            NextSectionPage();
        Pages()->AttachStoredObjects(stores[i], dx, dy);
    }
    Pages()->SetCurrentPage(base);
    Pages()->PageAddMode = savedMode;
    CurY = savedY;
    CurX = savedX;
}

std::vector<int> TqvbEngine::FinishSectionPages()
{
    std::vector<int> pages;
    pages.swap(sectionPages_);
    sectionPageStarts_.clear();
    const int base = Pages()->CurrentPageIndex, savedColumn = CurColumn;
    const Extended savedX = CurX, savedY = CurY;
    const bool savedFirst = onFirstOutputPage_;
    finishingSectionPage_ = true;
    TScopeExit restore([&] {
        finishingSectionPage_ = false;
        onFirstOutputPage_ = savedFirst;
        Pages()->SetCurrentPage(base);
        CurX = savedX;
        CurY = savedY;
        CurColumn = savedColumn;
    });
    // Each keeps the first-page rule of the page the rows start on, as its
    // header did.
    for (int index : pages) {
        Pages()->SetCurrentPage(index);
        onFirstOutputPage_ = savedFirst;
        CurX = originX_;
        CurY = Pages()->GetLowestBandBottom();
        FinishPage();
    }
    return pages;
}

void RegisterReportEngine()
{
    RegisterReportScriptBindings();
    SetReportEngineFactories([](TqvbReport* r) { return new TqvbEngine(r); },
                             [](TqvbReport* r) { return new TqvbPreviewPages(r); });
    RegisterReportPreview();
}
