#pragma once
// The preview: the page workspace (boxes of the prepared pages laid out in
// centred rows on a scrolling canvas), the preview control with its outline
// tree and thumbnail strip, its commands and text search, and the preview
// window with tool bar, status bar, menus and full-screen mode.
#include <vector>
#include "classlib/controls/ExtCtrls.h"
#include "report/engine/qvbCtrls.h"
#include "report/model/qvbOptions.h"
#include "report/model/qvbPreviewIntf.h"

class TMetafile;
class TPanel;
class TLabel;
class TButton;
class TEdit;
class TTreeView;
class TPopupMenu;
class TMenuItem;
class TImageList;
class TSplitter;
class TToolBar;
class TToolButton;
class TSpeedButton;
class TStatusBar;
class TqvbPreviewPages;
class TqvbPreview;
class TqvbTBPanel;
class TqvbReportPage;
class TqvbCustomExportFilter;

struct TqvbPageItem {
    int BoxHeight = 0, BoxWidth = 0, BoxLeft = 0, BoxTop = 0;
};

// One box per prepared page, in layout pixels at the current zoom.
class TqvbPageList {
public:
    int MaxRowWidth = 0;
    int Count() const { return static_cast<int>(items_.size()); }
    const TqvbPageItem& Item(int index) const { return items_.at(index); }
    void Clear() { items_.clear(); }
    void AddBox(int width, int height, Extended zoom);
    // Rows of boxes 10 pixels apart, each row centred in ClientWidth.
    void ArrangeRows(int clientWidth);
    // The last box whose top is at most Y (with X = 0 a page counts from a
    // fifth of its height on), or, with X, the box that holds the point;
    // -1 when none.
    int PageAt(int y, int x) const;
    TRect BoxRect(int index, int clientWidth, bool rightToLeft, Extended zoom) const;
    TPoint TotalExtent() const;

private:
    std::vector<TqvbPageItem> items_;
};

// The state of the text search, shared by every preview of the process.
struct TqvbSearchState {
    String SearchText;
    bool SearchMatchCase = false;
    // The last search step found a match (the mark is drawn while it holds).
    bool SearchFound = false;
    // The matching text record's bounds, in pixels of the page at 100 %.
    TRect FoundBounds;
    // The record the metafile walk is at.
    int MetafileRecordIndex = 0;
    // The record of the last match on the search page; -1 before the first.
    int LastMatchRecord = -1;
};
TqvbSearchState& PreviewSearchState();

class TqvbPreviewWorkspace : public TqvbScrollWin {
    XMLT_CLASS(TqvbPreviewWorkspace, TqvbScrollWin)

    explicit TqvbPreviewWorkspace(TComponent* owner);
    ~TqvbPreviewWorkspace() override;

    TColor ActiveFrameColor = static_cast<TColor>(0x804020);
    TColor BackColor = static_cast<TColor>(0x808080);
    TColor FrameColor = clBlack;
    TCursor IdleCursor = 150;
    bool KeepScrollPosition = false;
    bool DragActive = false;
    TPoint DragOrigin;
    TMetafile* SearchMetafile = nullptr;
    int SearchMetafilePage = 0;
    bool IsThumbnailStrip = false;
    int SearchPage = 0;
    bool PaintingSuspended = false;
    TPoint ScrollOffset;
    Cardinal LastClickTick = 0;
    TqvbPageList PageLayout;
    int CurrentPage = 0;
    TqvbPreview* OwnerPreview = nullptr;
    // The pages of the preview's report, nil when none is attached (asked
    // each time: the report may go while the window stays).
    TqvbPreviewPages* PreparedPages() const;
    Extended Zoom = 1.0;
    bool RightToLeft = false;

    void AppendPageBox(int width, int height) { PageLayout.AddBox(width, height, Zoom); }
    void ArrangePages(int width) { PageLayout.ArrangeRows(width); }
    void ClearPageBoxes() { PageLayout.Clear(); }
    void UpdateScrollExtent();
    TRect BoxRect(int index) const;
    void PaintView(bool framesOnly);
    void PaintOnePage(int index, const TRect& rect);
    void ScrollToPage(int pageNumber);
    void ScrollToPageOffset(int pageNumber, int top);
    // One search step from the search page and the last match on.
    void SearchForward();

protected:
    void Paint() override;
    void Resize() override;
    void HorzScrolled() override;
    void VertScrolled() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseMove(TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void KeyDown(Word& key, TShiftState shift) override;

private:
    void ForwardDblClick(TObject* sender);
    int PointToPage(int x, int y) const;
    int LayoutWidth() const;
};

using TqvbPageChangedEvent = TMethod<void(TObject* Sender, int PageNo)>;

class TqvbPreview : public TqvbCustomPreview {
    XMLT_CLASS(TqvbPreview, TqvbCustomPreview)

    explicit TqvbPreview(TComponent* owner);
    ~TqvbPreview() override;

    TqvbPreviewWorkspace* MainView = nullptr;
    TqvbPreviewWorkspace* ThumbnailStrip = nullptr;
    TTreeView* OutlineTree = nullptr;
    TPopupMenu* OutlineMenu = nullptr;
    TSplitter* SideSplitter = nullptr;
    TPanel* BusyPanel = nullptr;
    TLabel* BusyLabel = nullptr;
    TButton* BusyCancelButton = nullptr;
    int CurrentPage = 1;
    bool Generating = false;
    bool Rebuilding = false;
    bool PaintingSuspended = false;
    bool FindAgainEnabled = false;
    Cardinal ProgressInterval = 0;
    TqvbPageChangedEvent OnPageChanged;
    // bsSingle (the default): a sunken edge around the control, a plain
    // line without Ctl3D; the preview window shows the control without one.
    TBorderStyle BorderStyle() const { return borderStyle_; }
    void SetBorderStyle(TBorderStyle value);
    // A bevel frame (when BevelKind is not bkNone, on BevelEdges) and then a
    // band of BorderWidth pixels in the control's colour, inside the border
    // and outside the pages: the client area is smaller by them.
    TBevelKind BevelKind() const { return bevelKind_; }
    void SetBevelKind(TBevelKind value);
    TBevelCut BevelInner() const { return bevelInner_; }
    void SetBevelInner(TBevelCut value);
    TBevelCut BevelOuter() const { return bevelOuter_; }
    void SetBevelOuter(TBevelCut value);
    TBevelEdges BevelEdges() const { return bevelEdges_; }
    void SetBevelEdges(TBevelEdges value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);

    void AttachPages() override;
    void SuspendPainting() override;
    void ResumePainting() override;
    void Rebuild() override;
    void GenerationStarted(TqvbReport* report, TqvbProgressType kind, int progress) override;
    void GenerationProgress(TqvbReport* report, TqvbProgressType kind, int pageIndex) override;
    void GenerationStopped(TqvbReport* report, TqvbProgressType kind, int progress) override;

    TqvbPreviewPages* Pages() const;
    int PageTotal() const;
    // The colours of the main view.
    TColor ActiveFrameColor() const { return MainView->ActiveFrameColor; }
    void SetActiveFrameColor(TColor value) { MainView->ActiveFrameColor = value; }
    TColor BackColor() const { return MainView->BackColor; }
    void SetBackColor(TColor value) { MainView->BackColor = value; }
    TColor FrameColor() const { return MainView->FrameColor; }
    void SetFrameColor(TColor value) { MainView->FrameColor = value; }
    TColor OutlineColor() const { return outlineColor_; }
    void SetOutlineColor(TColor value);
    Extended Zoom() const { return zoom_; }
    void SetZoom(Extended value);
    TqvbZoomMode ZoomMode() const { return zoomMode_; }
    void SetZoomMode(TqvbZoomMode value);
    bool OutlineVisible() const;
    void SetOutlineVisible(bool value);
    bool ThumbnailVisible() const;
    void SetThumbnailVisible(bool value);
    int OutlineWidth() const;
    void SetOutlineWidth(int value);

    void GoToPage(int n);
    void GoToFirstPage() { GoToPage(1); }
    void GoToPriorPage() { GoToPage(CurrentPage - 1); }
    void GoToNextPage() { GoToPage(CurrentPage + 1); }
    void GoToLastPage() { GoToPage(PageTotal()); }
    void ShowPagePosition(int n, int top);
    void RaisePageChanged();
    void RelayoutPages();
    void RebuildOutlineTree();
    void CollapseOutline(TObject* sender = nullptr);
    void ExpandOutline(TObject* sender = nullptr);
    void OutlineNodeClick(TObject* sender);
    void ClearPreview();
    void CancelGeneration();
    void RequestStop(TObject* sender = nullptr);
    void ShowBusyMessage(const String& text);
    void HideBusyMessage();
    void WheelScroll(int delta, bool horizontal, bool zoomKey);
    // GoToPage is scrolling the views to the page it made current.
    bool Navigating() const { return navigating_; }
    // The preview's keys, typed on either page view; true when the key
    // was used.
    bool HandleKey(Word key, TShiftState shift);
    bool GetUseReportHints() const { return UseReportHints; }
    void SetUseReportHints(bool value) { UseReportHints = value; }

    XMLT_PUBLISHED;

    // Commands of the preview window.
    void PrintPrepared();
    void SaveWithDialog();
    void SavePreparedFile(const String& name);
    void OpenWithDialog();
    void OpenPreparedFile(const String& name);
    void ExportWith(TqvbCustomExportFilter* filter);
    void EditPageSettings();
    void EditCurrentPage();
    void ShowSourceTemplate();
    void InsertBlankPage();
    void RemoveCurrentPage();
    void ApplySettingsToAllPages(TqvbReportPage* edited);
    // Makes a copy of a prepared page editable as a report page: no data
    // bindings or restrictions, every object straight on the page at its
    // place, the bands gone.
    static void MakePageEditable(TqvbReportPage* page);
    void FindWithDialog();
    void FindAgain();

protected:
    void CreateParams(TCreateParams& params) override;
    void Resize() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    class TqvbPreviewForm* OwnerForm() const;
    void AddOutlineChildren(class TTreeNode* node);
    void SplitterMoved(TObject* sender);
    int ArrangeWidth(TqvbPreviewWorkspace* view) const;
    Extended zoom_ = 1.0;
    TqvbZoomMode zoomMode_ = zmDefault;
    bool navigating_ = false;
    TColor outlineColor_ = clWindow;
    TBorderStyle borderStyle_ = TBorderStyle::bsSingle;
    TBevelKind bevelKind_ = bkNone;
    TBevelCut bevelInner_ = bvRaised, bevelOuter_ = bvLowered;
    TBevelEdges bevelEdges_{beLeft, beTop, beRight, beBottom};
    int borderWidth_ = 0;
    TRect FrameWidths() const;
    void FrameChanged();
    void PaintFrame();
};

class TqvbPreviewForm : public TqvbCustomPreviewForm {
    XMLT_CLASS(TqvbPreviewForm, TqvbCustomPreviewForm)

    explicit TqvbPreviewForm(TComponent* owner);

    TToolBar* ToolBar = nullptr;
    TToolButton *PrintB = nullptr, *OpenB = nullptr, *SaveB = nullptr, *ExportB = nullptr, *PdfB = nullptr,
                *EmailB = nullptr, *FindB = nullptr, *Sep1 = nullptr, *ZoomPlusB = nullptr, *ZoomMinusB = nullptr,
                *FullScreenBtn = nullptr, *Sep2 = nullptr, *OutlineB = nullptr, *ThumbB = nullptr,
                *PageSettingsB = nullptr, *DesignerB = nullptr, *Sep5 = nullptr, *FirstB = nullptr,
                *PriorB = nullptr, *NextB = nullptr, *LastB = nullptr;
    TSpeedButton* CancelB = nullptr;
    TqvbTBPanel *Sep3 = nullptr, *Sep4 = nullptr, *qvTBPanel1 = nullptr;
    TqvbComboBox* ZoomCB = nullptr;
    TEdit* PageE = nullptr;
    TStatusBar* StatusBar = nullptr;
    TPopupMenu *ExportPopup = nullptr, *HiddenMenu = nullptr, *RightMenu = nullptr;
    TMenuItem *CollapseMI = nullptr, *ExpandMI = nullptr, *N1 = nullptr, *Showtemplate1 = nullptr;
    bool InFullScreen = false;
    TFormBorderStyle SavedBorderStyle = bsSizeable;
    TWindowState SavedWindowState = wsNormal;
    // The status bar's own window procedure, which StatusBarWindowProc
    // hands every message but WM_SYSCOLORCHANGE.
    TWndMethod StatusBarPrevProc;

    TqvbCustomPreview* PreviewControl() const override { return previewControl_; }
    TqvbPreview* Preview() const { return previewControl_; }
    TqvbReport* PreviewedReport() const;
    void ApplyPreviewOptions() override;
    void SetStatusText(const String& text, bool isHint) override;
    void RefreshCommandStates();
    void ShowZoomInBox();
    void ToggleFullScreen();
    void ShowPageInStatus(TObject* sender, int pageNo);

    void PrintBClick(TObject*);
    void OpenBClick(TObject*);
    void SaveBClick(TObject*);
    void FindBClick(TObject*);
    void ZoomPlusBClick(TObject*);
    void ZoomMinusBClick(TObject*);
    void ZoomCBClick(TObject*);
    void PageSettingsBClick(TObject*);
    void DesignerBClick(TObject*);
    void DesignerBMouseUp(TObject*, TMouseButton button, TShiftState, int, int);
    void Showtemplate1Click(TObject*);
    void FirstBClick(TObject*);
    void PriorBClick(TObject*);
    void NextBClick(TObject*);
    void LastBClick(TObject*);
    void PageEClick(TObject*);
    void NewPageBClick(TObject*);
    void DelPageBClick(TObject*);
    void CancelBClick(TObject*);
    void FullScreenBtnClick(TObject*);
    void OutlineBClick(TObject*);
    void ThumbBClick(TObject*);
    void CollapseAllClick(TObject*);
    void ExpandAllClick(TObject*);
    void LeaveFullScreen(TObject*);
    void StatusBarWindowProc(TMessage& message);

protected:
    void WndProc(TMessage& message) override;

private:
    void FormCloseQuery(TObject*, bool& canClose);
    void FormClose(TObject*, TCloseAction& action);
    void FormKeyDown(TObject*, Word& key, TShiftState shift);
    void FormKeyPress(TObject*, char& key);
    void FormResize(TObject*);
    void BuildControls();
    void FitZoomBox();
    TToolButton* AddButton(const char* name, int image, TNotifyEvent onClick);
    void SetCommandsEnabled(std::initializer_list<TToolButton*> buttons, bool enabled);
    void MirrorToolbarIntoMenu();
    // The tool bar's pictures as the menus' image list (owned by the form).
    TImageList* menuImages_ = nullptr;
    bool HasDrillDownGroups() const;
    void AddExportFilters(TqvbPreviewButtons buttons);
    void SetAllDrillDown(bool expand);
    void ExportMenuClick(TObject* sender);
    void PdfBClick(TObject*);
    void EmailBClick(TObject*);
    TqvbPreview* previewControl_ = nullptr;
    TqvbCustomExportFilter* pdfFilter_ = nullptr;
    TqvbCustomExportFilter* mailFilter_ = nullptr;
};

// Installs the preview window and progress window factories of the report
// library (done once at start-up by RegisterReportEngine).
void RegisterReportPreview();
