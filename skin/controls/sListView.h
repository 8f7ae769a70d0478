#pragma once
// The skin library's list view. While a skin is active an edit wrapper
// paints its frame and scroll bars, the list subclasses its column header
// and paints its sections itself (section "COLHEADER", else "BUTTON", with
// hot and pressed states and sort arrows), and the list
// takes over the custom-draw events to paint its items: the selected (and
// hot) item from the section "SELECTION" or in the manager's highlight
// colours, check boxes and state images, images, texts, grid lines, and
// large-icon captions shortened with "...". Without a skin it is the
// standard list view; the column-resize and measure-item events work in
// both cases.
#include "classlib/controls/ListViews.h"

class TBitmap;
class TsCommonData;
class TsBoundLabel;
class TvxMainWnd;
class TvxSubclassLink;

using TColumnResizeEvent = TMethod<void(TObject* Sender, int ColumnIndex, int ColumnWidth)>;
using TMeasureItemEvent = TMethod<void(TObject* Control, int Index, int& Height)>;

class TsCustomListView : public TCustomListView {
    XMLT_CLASS(TsCustomListView, TCustomListView)

    explicit TsCustomListView(TComponent* owner);
    ~TsCustomListView() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCommonData* SkinData() const { return skinData_; }
    TsBoundLabel* BoundLabel() const { return boundLabel_; }
    bool HighlightHeaders() const { return highlightHeaders_; }
    void SetHighlightHeaders(bool value) { highlightHeaders_ = value; }
    TvxMainWnd* Wrapper() const { return wrapper_; }
    int HotItem() const { return hotItem_; }
    // The header section under the mouse (-2 none, -1 the space right of
    // the sections) and the one pressed with the left button (-1 none).
    int HotSection() const { return hotSection_; }
    int PressedSection() const { return pressedSection_; }
    HWND HeaderHandle() const { return headerHandle_; }
    int HeaderHeight() const { return headerHeight_; }
    // The window takes the system's "explorer" visual style when themes
    // are enabled (set when the window is made).
    bool ExplorerTheme() const { return explorerTheme_; }
    void SetExplorerTheme(bool value) { explorerTheme_ = value; }

    void SetViewStyle(TViewStyle value) override;
    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;

    // Takes the custom-draw events over (true) or gives them back.
    virtual void HookCustomDraw(bool enable);
    // The sum of the widths of the columns before column n.
    int ColumnsWidth(int n) const;

    TColumnResizeEvent OnBeginColumnResize;
    TColumnResizeEvent OnEndColumnResize;
    TColumnResizeEvent OnColumnResize;
    TMeasureItemEvent OnMeasureItem;

    XMLT_PUBLISHED;

protected:
    // The skinned wrapper reads the scroll bars again.
    void RefreshScrollInfo();
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    virtual void DoBeginColumnResize(int columnIndex, int columnWidth);
    virtual void DoEndColumnResize(int columnIndex, int columnWidth);
    virtual void DoColumnResize(int columnIndex, int columnWidth);
    // SmallImages in every view style but vsIcon, which shows LargeImages.
    virtual void* GetImageList() const;

    void CustomDrawList(TCustomListView* sender, const TRect& rect, TCustomDrawStage stage, bool& defaultDraw);
    void CustomDrawItem(TCustomListView* sender, TListItem* item, TCustomDrawState state, TCustomDrawStage stage,
                        bool& defaultDraw);
    void CustomDrawSubItem(TListItem* item, TBitmap* rowBitmap, bool& defaultDraw, TCustomDrawStage stage,
                           TCustomDrawState state, int subItem);

private:
    bool HandleSkinCommand(TMessage& message);
    void HeaderNotify(TMessage& message);
    void LinkWrapper();
    void PrepareBackground();
    void PaintRowSelected(TListItem* item, const TRect& bounds, TCustomDrawState state, int section, bool hot);
    void PaintIconStyleItem(TListItem* item, const TRect& bounds, TCustomDrawState state, int section, bool hot,
                            bool selected);
    // iconStyles: the item painter of the views other than a report row.
    void DrawCaption(HDC dc, TListItem* item, TRect rect, unsigned flags, int section, bool selected, bool hot,
                     bool focusedItem, bool iconStyles);
    // The fixed text flags, with right-to-left reading where it applies.
    unsigned ItemFlags() const;
    int CaptionRight(const TRect& bounds) const;
    void DrawGridAndSubItems(TListItem* item, TBitmap* rowBitmap, TCustomDrawStage stage, TCustomDrawState state,
                             const TRect& bounds);
    // onSelection: the cell stands on a selection painted there, which
    // shows behind it; otherwise it takes the list's colour first.
    bool PaintStateCell(HDC dc, TListItem* item, int left, int top, int height, bool stateImage = true,
                        bool onSelection = false);
    // The item's bounds invalidated, by index.
    void InvalidateItem(int index);
    // Selected as shown: with HideSelection only while the list has the focus.
    bool ShownSelected(TListItem* item);
    // The scroll bars' thumb dragged: the items follow at once.
    bool ThumbTrack(TMessage& message);
    // The picture of an item dragged: its look on the screen.
    NativeInt CreateDragImage(int index);
    void PrintHeader(HDC dc);
    void PrintHeaderInClient(HDC dc);

    // The column header, subclassed from its creation notice to its end.
    void SubclassHeader(HWND header);
    void UnsubclassHeader();
    void HeaderProc(TMessage& message);
    NativeInt PassToHeader(TMessage& message);
    // The section under a screen point (WM_NCHITTEST's), -2 for none.
    int HeaderSectionAt(NativeInt lParam) const;
    // The header item rectangle at a display position; empty without one.
    TRect HeaderItemRect(int position) const;
    void PaintHeader();
    void PaintHeaderSection(HDC dc, const TRect& rect, int index);
    void MouseLeave(TMessage& message);

    TsCommonData* skinData_;
    TsBoundLabel* boundLabel_;
    HWND headerHandle_ = nullptr;
    TvxSubclassLink* headerLink_ = nullptr;
    NativeInt(__stdcall* headerOldProc_)(HWND, unsigned, NativeUInt, NativeInt) = nullptr;
    int pressedSection_ = -1;
    int hotSection_ = -2;
    int headerHeight_ = 0;
    bool headerTracking_ = false;
    // clBtnFace as RGB, refreshed with the wrapper.
    TColor buttonFaceColor_ = 0;
    TvxMainWnd* wrapper_ = nullptr;
    TLVCustomDrawEvent savedCustomDraw_;
    TLVCustomDrawItemEvent savedCustomDrawItem_;
    int hotItem_ = -1;
    int selectionIndex_ = -1;
    bool highlightHeaders_ = true;
    bool explorerTheme_ = true;
    bool changingStyle_ = false;
    bool headerPaintDeferred_ = false; // the header asked to be painted before the cache existed
    bool loading_ = true;
};

class TsListView : public TsCustomListView {
    XMLT_CLASS(TsListView, TsCustomListView)
    explicit TsListView(TComponent* owner) : TsCustomListView(owner) {}

    XMLT_PUBLISHED;
};

// Text as far as it fits in width and height (the lines DT_WORDBREAK
// makes), followed by "..."; "..." alone when no character fits.
String ShortenCaption(HDC dc, const String& text, int width, unsigned flags, int height);
