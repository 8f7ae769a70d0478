#pragma once
// What the report asks of its engine and of its prepared pages. The
// implementations belong to the generation and preview library, which
// installs its factories here; a report without them prepares nothing.
#include <functional>
#include <vector>
#include "classlib/controls/Controls.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Persistent.h"
#include "classlib/core/Variant.h"

class TqvbReport;
class TqvbComponent;
class TqvbBand;
class TqvbReportPage;
class TqvbXMLItem;
class TqvbCustomPreviewPages;
class TStream;
class TCanvas;
class TqvbCustomExportFilter;
class TqvbPictureView;

class TqvbCustomEngine : public TPersistent {
    XMLT_CLASS(TqvbCustomEngine, TPersistent)

    explicit TqvbCustomEngine(TqvbReport* report) : Report(report) {}

    int CurColumn = 0, CurVColumn = 0;
    // The record numbers of the band in work: the system variables "Line"
    // (within its group) and "Line#" (through the report).
    int RecordNo = 0, RunningRecordNo = 0;
    Extended CurX = 0, CurY = 0;
    bool FinalPass = true;
    // Objects told of engine events (HandleEngineNotify).
    std::vector<TqvbComponent*> NotifyList;
    Extended PageHeight = 0, PageWidth = 0;
    TqvbCustomPreviewPages* PreviewPages = nullptr;
    TqvbReport* Report;
    bool Running = false;
    TDateTime StartDate = 0, StartTime = 0;
    int TotalPages = 0;
    bool SecondScriptCall = false;

    // The operations below are the engine's; called on this base each
    // raises EAbstractError.
    // Ends the current output page: column footer, the summary on the
    // last page, page footer, top overlay.
    virtual void FinishPage();
    // The next page column, or a new page after the last one.
    virtual void NewColumn();
    virtual void NewPage();
    // A band with its child chain.
    virtual void ShowBand(TqvbBand* band);
    // The current page's first band of that class.
    virtual void ShowBandOfClass(TClass bandClass);
    // Column header and page header with their child chains.
    virtual Extended GetPageHeaderHeight();
    // Column footer and page footer.
    virtual Extended GetPageFooterHeight();
    // Room left above the footers; 1000000 on an endless page.
    virtual Extended FreeSpace();
    virtual Variant CalcAggregate(const String& name, const String& expression, TqvbComponent* band, int flags);
    // Lays the report out onto the prepared pages; false when stopped or
    // nothing was built.
    virtual bool Run();

    // Sets the report's Terminated (scripts' StopReport).
    void StopReport();
    // The report's EngineOptions.DoublePass.
    bool GetDoublePass() const;
    // Whether an expression is one whole aggregate call, "SUM(Expr, Band,
    // Flags)" and the like: then its upper-case name and its three argument
    // texts (empty where not given; COUNT's first is its band).
    virtual bool SplitAggregateCall(const String&, String&, std::vector<String>&) const { return false; }

    // Scripts read and set the position, pass and page fields by name.
    XMLT_PUBLISHED;
};

// The bookmarks of the prepared pages, which scripts reach as "Outline".
class TqvbCustomOutline : public TPersistent {
    XMLT_CLASS(TqvbCustomOutline, TPersistent)

    explicit TqvbCustomOutline(TqvbCustomPreviewPages* pages) : PreviewPages(pages) {}
    TqvbCustomPreviewPages* PreviewPages;
    // A bookmark under the current one, at Top of the current output page;
    // it becomes the current one.
    virtual void AddItem(const String& text, int top) = 0;
    virtual void LevelRoot() = 0;
    virtual void LevelUp() = 0;
    // The operations below raise EAbstractError on this base.
    virtual int GetChildCount() const;
    virtual void EnterChild(int index);
    virtual void ReadItem(int index, String& text, int& page, int& top) const;
    // The items after item move to the next page at top.
    virtual void ShiftItemsAfter(TqvbXMLItem* item, int top);
    virtual TqvbXMLItem* GetLastChild() const;
    // The engine of the prepared pages.
    TqvbCustomEngine* GetOwnerEngine() const;
};

class TqvbCustomPreviewPages : public TObject {
public:
    explicit TqvbCustomPreviewPages(TqvbReport* report) : Report(report) {}

    TqvbCustomEngine* Engine = nullptr;
    TqvbReport* Report;
    int OutputPageIndex = -1;
    int CurPreviewPage = 0;
    // The output page the report's pages count from (set by the engine at
    // the start of every pass): "Page" and "TotalPages" of a page that has
    // no logical number of its own.
    int NumberingBase = 0;

    virtual void Clear() = 0;
    virtual int Count() const = 0;
    virtual int GetLogicalPageNumber() = 0;
    virtual int GetLogicalPageTotal() = 0;
    // Keeps a picture once for the prepared pages; answers its index.
    virtual int AddPicture(TObject* picture) = 0;
    virtual TqvbCustomOutline* GetOutline() { return nullptr; }

    // The operations below are the prepared pages'; called on this base
    // each raises EAbstractError.
    virtual int GetPageCount() const;
    // An output page as objects, for drawing and printing.
    virtual TqvbReportPage* LoadPage(int index);
    virtual void GetPageExtent(int index, int& width, int& height);
    virtual void StartGeneration();
    virtual void AppendObject(TqvbComponent* object);
    virtual void StartOutputPage(TqvbReportPage* page);
    virtual void StoreSourcePage(TqvbReportPage* page);
    // An object made during the run joins the current source page.
    virtual void StoreSourceObject(TqvbComponent* object);
    virtual void MarkPassStart();
    virtual void DiscardFirstPass();
    virtual void DetachObjects(int fromIndex);
    virtual void FinishGeneration();
    virtual void AddLogicalPage();
    virtual void CloseLogicalPageRun();
    virtual void ReattachObjects(Extended newLeft, Extended newTop);
    virtual void MoveAnchorsDown(int index, int newTop);
    // Keeps the view's picture once and sets the view's ImageIndex to it.
    virtual void CachePicture(TqvbPictureView* view);
    virtual bool PageHasBand(TqvbBand* band);
    virtual int GetObjectCount();
    virtual int GetLastAnchorIndex();
    virtual Extended GetLowestBandBottom();
    virtual void InsertEmptyPage(int index);
    virtual void RemovePage(int index);
    virtual void ReplacePage(int index, TqvbReportPage* page);
    virtual void PaintPage(int index, TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                           Extended offsetY);
    // The object under the mouse on output page index: sets the cursor and
    // the hint, and with isClick fires the click events.
    virtual void HitTestObject(int index, int x, int y, TMouseButton button, TShiftState shift, Extended scale,
                               Extended offsetX, Extended offsetY, bool isClick, TCursor& cursor, bool isDoubleClick);
    virtual void AppendFrom(TqvbReport* other);
    virtual void LoadFromStream(TStream* stream, bool allowPartialLoading = false);
    virtual void SaveToStream(TStream* stream);
    virtual bool LoadFromFile(const String& fileName, bool raiseIfMissing = false);
    virtual void SaveToFile(const String& fileName);
    virtual bool Print();
    virtual bool ExportTo(TqvbCustomExportFilter* filter);
};

using TqvbEngineFactory = std::function<TqvbCustomEngine*(TqvbReport*)>;
using TqvbPreviewPagesFactory = std::function<TqvbCustomPreviewPages*(TqvbReport*)>;

// Installed by the generation library (or a test); reports created later
// get an engine and prepared pages from them.
void SetReportEngineFactories(const TqvbEngineFactory& engine, const TqvbPreviewPagesFactory& pages);
TqvbCustomEngine* CreateReportEngine(TqvbReport* report);
TqvbCustomPreviewPages* CreateReportPreviewPages(TqvbReport* report);
