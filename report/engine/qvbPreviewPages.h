#pragma once
// The prepared report: output pages kept as one XML tree in which every
// object is stored under the short name of the design object it was made
// from, holding only the attributes in which it differs; the copies of the
// report pages those objects refer to; logical page numbers; and the
// unloading of pages to a temporary file once the tree grows too large.
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>
#include "classlib/controls/Controls.h"
#include "classlib/core/Exceptions.h"
#include "report/engine/qvbPictureCache.h"
#include "report/model/qvbEngineIntf.h"

class TBitmap;
class TCanvas;
class TStream;
class TqvbXMLDocument;
class TqvbXMLItem;
class TqvbReportPage;
class TqvbBand;
class TqvbCustomExportFilter;
class TStrings;

// A print run that cannot go ahead as chosen (the text says why).
XMLT_EXCEPTION(EqvbPrintError, Exception);
// A prepared-report file that is damaged or of another kind.
XMLT_EXCEPTION(EqvbFileError, Exception);

enum TqvbPageAddMode { pamOverwrite, pamAppend };

// Short names (m1, b2) of source objects and the paths they stand for.
class TqvbDictionary {
public:
    void Reset();
    void Register(const String& shortName, const String& sourcePath, TqvbComponent* object);
    String RegisterUnique(const String& stem, const String& sourcePath, TqvbComponent* object);
    String NextFreeName(const String& stem) const;
    TqvbComponent* SourceObject(const String& shortName) const;
    String SourcePath(const String& shortName) const;
    int Count() const { return static_cast<int>(paths_.size()); }
    // The short names as registered, in registration order.
    const std::vector<String>& Names() const { return shortNames_; }

private:
    std::map<String, int> names_; // lower-cased short name -> index in paths_
    std::vector<std::pair<String, TqvbComponent*>> paths_;
    std::vector<String> shortNames_;
};

class TqvbPreviewPages;

// Headings beside the pages: a tree of "item" elements (text, page, top)
// under "outline"; Position is the item new ones go under.
class TqvbOutline : public TqvbCustomOutline {
    XMLT_CLASS(TqvbOutline, TqvbCustomOutline)

    explicit TqvbOutline(TqvbPreviewPages* pages);
    TqvbXMLItem* Position = nullptr;
    int GetChildCount() const override;
    void AddItem(const String& text, int top) override;
    void EnterChild(int index) override;
    void LevelRoot() override;
    void LevelUp() override;
    void ReadItem(int index, String& text, int& page, int& top) const override;
    // Moves the item after item, with everything under it, to the next page.
    void ShiftItemsAfter(TqvbXMLItem* item, int newTop) override;
    TqvbXMLItem* GetLastChild() const override;

private:
    TqvbPreviewPages* pages_;
};

// How many lengths b cover the length a (millimetres): a remainder below
// 11 mm is left off the sheet's margins, a larger one takes one more.
int SheetGrid(Extended a, Extended b);
// Columns and rows of B laid over A, upright or turned by 90 degrees; the
// turned layout only when it has fewer cells.
void ChooseSheetGrid(Extended aWidth, Extended aHeight, Extended bWidth, Extended bHeight, int& columns, int& rows,
                     bool& turned);

// The file dialogs of the preview's save and open commands for ".qp3"
// files: the name chosen (the save road's with the extension ".qp3"), empty
// when the user cancelled. Each dialog is freed on every way out.
String ExecuteSavePreparedDialog();
String ExecuteOpenPreparedDialog();

class TqvbPreviewPages : public TqvbCustomPreviewPages {
public:
    explicit TqvbPreviewPages(TqvbReport* report);
    ~TqvbPreviewPages() override;

    TqvbPageAddMode PageAddMode = pamOverwrite;
    int CurrentPageIndex = -1;

    void Clear() override;
    int Count() const override { return GetPageCount(); }
    int GetLogicalPageNumber() override;
    int GetLogicalPageTotal() override;
    int AddPicture(TObject* picture) override;
    TqvbCustomOutline* GetOutline() override { return &outline_; }

    int GetPageCount() const override;
    void StartGeneration() override;
    void FinishGeneration() override;
    void StoreSourcePage(TqvbReportPage* page) override;
    void StoreSourceObject(TqvbComponent* object) override;
    void CachePicture(TqvbPictureView* view) override;
    void StartOutputPage(TqvbReportPage* page) override;
    void AppendObject(TqvbComponent* object) override;
    void MarkPassStart() override;
    void DiscardFirstPass() override;
    void AddLogicalPage() override;
    void CloseLogicalPageRun() override;
    void DetachObjects(int fromIndex) override;
    void ReattachObjects(Extended newLeft, Extended newTop) override;
    // DetachObjects into a store of its own name, so that several pages'
    // objects move at once; AttachStoredObjects puts a store's objects on
    // the current page moved by dx, dy, and drops the store. CutObjectsPlace
    // answers the left and top of the first object DetachObjects put aside
    // (false when there is none); HasStoredObjects whether a store holds any.
    void DetachObjectsInto(int fromIndex, const String& store);
    void AttachStoredObjects(const String& store, Extended dx, Extended dy);
    bool CutObjectsPlace(Extended& left, Extended& top);
    bool HasStoredObjects(const String& store);
    bool PageHasBand(TqvbBand* band) override;
    int GetObjectCount() override;
    Extended GetLowestBandBottom() override;
    void SetSourcePageSize(TqvbReportPage* page, Extended width, Extended height);
    void SetCurrentPage(int index);

    // The page object of an output page (owned by the page cache); nil
    // when there are no pages.
    TqvbReportPage* LoadPage(int index) override;
    void GetPageExtent(int index, int& width, int& height) override;
    void PaintPage(int index, TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    void ClearPageCache();

    TqvbXMLDocument* Document() const { return document_.get(); }
    const TqvbDictionary& ShortNames() const { return shortNames_; }
    // The source copy that stands for a report object, nil when none.
    TqvbComponent* Counterpart(TqvbComponent* object) const;
    // A copy made during the run is written as the object it copies.
    void ShareSource(TqvbComponent* copy, TqvbComponent* original);
    void Forget(TqvbComponent* copy) { counterparts_.erase(copy); }
    int SourcePageCount() const { return static_cast<int>(sourcePageList_.size()); }
    TqvbReportPage* SourcePage(int index) const { return sourcePageList_.at(index).get(); }
    TqvbOutline* Outline() { return &outline_; }
    TqvbPictureCache* Pictures() { return &pictures_; }
    void AddAnchor(const String& text);
    TqvbXMLItem* FindAnchor(const String& text);
    int GetAnchorPage(const String& text);
    int GetLastAnchorIndex() override;
    void MoveAnchorsDown(int index, int newTop) override;

    // Editing the page list and acting on the object under the mouse (the
    // preview's side).
    void InsertEmptyPage(int index) override;
    void RemovePage(int index) override;
    void ReplacePage(int index, TqvbReportPage* page) override;
    void AppendFrom(TqvbReport* other) override;
    void HitTestObject(int index, int x, int y, TMouseButton button, TShiftState shift, Extended scale,
                       Extended offsetX, Extended offsetY, bool isClick, TCursor& cursor, bool isDoubleClick) override;
    void JumpToAnchor(const String& text);
    // Hands the pages, or those the filter's page list names, to the
    // filter; false when its dialog was cancelled or an error was reported.
    bool ExportTo(TqvbCustomExportFilter* filter) override;

    // The XML text of the prepared pages (indented).
    String SaveToText();

    // Printing (qvbPreviewPagesPrint.cpp): offers the print dialog when the
    // report's PrintOptions ask for it, then prints the pages as they say;
    // false when there is no printer or the dialog was cancelled.
    bool Print() override;
    // The copy being printed (1-based); 0 outside printing.
    int CurrentCopy = 0;
    // How much pages are shrunk or grown onto the sheet while printing.
    Extended SheetScale = 1;
    // The page the preview shows (1-based), for printing the current page.
    int ShownPageNumber = 0;

    // ".qp3" files (qvbPreviewPagesFile.cpp). A load reads into a separate
    // store first: a document that does not read leaves these pages as they
    // were and raises its error.
    void SaveToFile(const String& fileName) override;
    void SaveToStream(TStream* stream) override;
    // False when the file does not exist (raising instead with raiseIfMissing).
    bool LoadFromFile(const String& fileName, bool raiseIfMissing = false) override;
    // With partial loading, pages after the second are read from stream when
    // first needed: a successful partial load takes the stream over (the
    // store frees it); after a failed one it is still the caller's. The
    // store reads from it until it is cleared, loaded again or freed, which
    // the caller cannot tell: a stream the caller freed before would leave
    // the pages still out unreadable.
    void LoadFromStream(TStream* stream, bool allowPartialLoading = false) override;
    // The stream a save is writing to while it runs; otherwise, after a
    // partial load, the stream the pages not read yet come from (the
    // document's now). Nil after a full load and after Clear.
    TStream* IOStream() const { return ioStream_; }
    // Whether the pages came from a partial load.
    bool PartialLoad() const { return partialLoad_; }

private:
    struct SourceEntry {
        TqvbComponent* Copy = nullptr;
        String ShortName;
    };
    TqvbXMLItem* PagesElement();
    TqvbXMLItem* CurrentPageElement();
    TqvbXMLItem* NumbersElement();
    // Answers what the object and its children will cost when the page
    // is loaded again (LoadCost).
    Int64 AppendTo(TqvbXMLItem* parent, TqvbComponent* object);
    // What building a stored item and its children as objects costs: its
    // text with its source object's, and the objects themselves.
    Int64 LoadCost(const String& name, std::size_t textSize) const;
    Int64 SubtreeLoadCost(const TqvbXMLItem* item) const;
    // With freshName the copies are named anew, unique on their source page.
    void CopyChildren(TqvbComponent* from, TqvbComponent* to, int sourceIndex, bool freshName = false);
    void CopySourceObject(TqvbComponent* object, TqvbComponent* to, int sourceIndex, bool freshName = false);
    void BuildObjects(TqvbXMLItem* item, TqvbComponent* parent);
    void CheckUnload();
    void ExportPage(TqvbCustomExportFilter* filter, TStrings* pageList, int index, TBitmap* work);
    bool FinalPass() const;
    // Source pages, dictionary and pictures from a document just read.
    void RebuildFromDocument();

    std::unique_ptr<TqvbXMLDocument> document_;
    std::vector<std::unique_ptr<TqvbReportPage>> sourcePageList_;
    std::unordered_map<TqvbComponent*, SourceEntry> counterparts_; // report object -> copy
    std::unordered_map<TqvbComponent*, String> baseTexts_;         // copy -> class and attributes
    TqvbDictionary shortNames_;
    std::vector<std::pair<int, std::unique_ptr<TqvbReportPage>>> openPages_;
    TqvbPictureCache pictures_;
    TqvbOutline outline_{this};
    int passStartPage_ = -1;
    int passStartObject_ = 0;
    int logicalRunLength_ = 0;
    Int64 pendingXmlBytes_ = 0;
    // What each output page of this run has taken, as pendingXmlBytes_
    // reckons it: a page is held to a bound (AppendObject).
    std::unordered_map<const TqvbXMLItem*, Int64> pageBytes_;
    TStream* ioStream_ = nullptr;
    bool partialLoad_ = false;
};

// Elements of the prepared pages: "page12" is an output page built on
// source page 12 (-1 for any other name); a page stored whole is named by
// its class, a report page class (nullptr for any other name).
int SourceIndexOfPageElement(const String& name);
TClass WholePageClass(const String& name);
