#pragma once
// The system's list view: columns, items with sub-items and images, four
// view styles, and the custom-draw events through which a descendant paints
// items itself. Items are kept here whether or not the window exists; an
// owner-data list keeps only a count and asks OnData (or the virtual
// FetchItem) for each item the window shows.
#include <memory>
#include <vector>

#include "classlib/controls/Controls.h"
#include "classlib/controls/CustomDrawTypes.h"
#include "classlib/controls/StdCtrls.h"

class TCanvas;
class TCustomListView;

XMLT_ENUM(TViewStyle, vsIcon, vsSmallIcon, vsList, vsReport)

class TListColumn {
public:
    String Caption;
    int Width = 50;
    TAlignment Alignment = taLeftJustify;
};

// One item. In an owner-data list it is a scratch record filled for the
// item the window asks about.
class TListItem {
public:
    String Caption;
    std::vector<String> SubItems;
    std::vector<int> SubItemImages;
    int ImageIndex = -1;
    int StateIndex = -1;
    bool Checked = false;
    void* Data = nullptr;
    int Index = -1;
    TCustomListView* Owner = nullptr;
    // The rectangle of a part (LVIR_BOUNDS 0, ICON 1, LABEL 2) in client
    // coordinates; empty without a window.
    TRect DisplayRect(int part) const;
    bool Selected() const;
};

using TLVCustomDrawEvent = TMethod<void(TCustomListView* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                        bool& DefaultDraw)>;
using TLVCustomDrawItemEvent = TMethod<void(TCustomListView* Sender, TListItem* Item, TCustomDrawState State,
                                            TCustomDrawStage Stage, bool& DefaultDraw)>;
using TLVCustomDrawSubItemEvent = TMethod<void(TCustomListView* Sender, TListItem* Item, int SubItem,
                                               TCustomDrawState State, TCustomDrawStage Stage, bool& DefaultDraw)>;
using TLVSimpleSubItemEvent = TMethod<void(TCustomListView* Sender, TListItem* Item, int SubItem,
                                           TCustomDrawState State, bool& DefaultDraw)>;
using TLVDrawItemEvent = TMethod<void(TCustomListView* Sender, TListItem* Item, const TRect& Rect)>;
using TLVOwnerDataEvent = TMethod<void(TObject* Sender, TListItem* Item)>;
using TLVEditedEvent = TMethod<void(TObject* Sender, TListItem* Item, String& S)>;

class TCustomListView : public TWinControl {
    XMLT_CLASS(TCustomListView, TWinControl)

    explicit TCustomListView(TComponent* owner);
    ~TCustomListView() override;

    // Columns.
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    TListColumn& Column(int index) { return columns_.at(index); }
    void AddColumn(const String& caption, int width, TAlignment alignment = taLeftJustify);
    void ClearColumns();
    // Sends a changed column to the window again.
    void UpdateColumn(int index);

    // Items of a list that is not owner-data.
    TListItem* AddItem(const String& caption);
    void ClearItems();
    int ItemCount() const;
    // An item: the stored one, or in an owner-data list the scratch record
    // filled for index.
    TListItem* Item(int index);
    // Owner data: the count the window shows.
    bool OwnerData() const { return ownerData_; }
    void SetOwnerData(bool value);
    void SetItemCount(int value);
    void BeginUpdate();
    void EndUpdate();

    int ItemIndex() const;
    void SetItemIndex(int value);
    TListItem* Selected() { return ItemIndex() < 0 ? nullptr : Item(ItemIndex()); }

    TViewStyle ViewStyle() const { return viewStyle_; }
    virtual void SetViewStyle(TViewStyle value);
    bool RowSelect() const { return rowSelect_; }
    void SetRowSelect(bool value);
    bool GridLines() const { return gridLines_; }
    void SetGridLines(bool value);
    bool Checkboxes() const { return checkboxes_; }
    void SetCheckboxes(bool value);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    // Columns may be dragged to another place by their header sections.
    bool FullDrag() const { return fullDrag_; }
    void SetFullDrag(bool value);
    bool ColumnClick() const { return columnClick_; }
    void SetColumnClick(bool value) { columnClick_ = value; }
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value) { readOnly_ = value; }
    // Image lists (HIMAGELIST, not owned).
    void* SmallImages() const { return smallImages_; }
    void SetSmallImages(void* value);
    void* LargeImages() const { return largeImages_; }
    void SetLargeImages(void* value);
    void* StateImages() const { return stateImages_; }
    void SetStateImages(void* value);

    // The canvas over the window's DC while a custom-draw event runs.
    TCanvas* Canvas() const { return canvas_; }

    TLVCustomDrawEvent OnAdvancedCustomDraw;
    TLVCustomDrawItemEvent OnAdvancedCustomDrawItem;
    TLVCustomDrawSubItemEvent OnAdvancedCustomDrawSubItem;
    TLVSimpleSubItemEvent OnCustomDrawSubItem;
    TLVDrawItemEvent OnDrawItem;
    TLVOwnerDataEvent OnData;
    TLVEditedEvent OnEdited;
    TNotifyEvent OnChange;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    // The list's background and text background from Color.
    void ApplyColors();
    // Fills item (its Index set) for the window; OnData by default.
    virtual void FetchItem(TListItem* item);
    // An incremental search of the window (owner data); -1 for none.
    virtual int FindItem(const String& text, int start, bool wrap);
    virtual void DblClick();
    // A label edit ended with text; true keeps it.
    virtual bool Edit(TListItem* item, String& text);
    // A right click or the menu key; handled stops the window's own menu.
    virtual void DoContextPopup(TPoint pos, bool& handled);

private:
    void InsertColumnWindow(int index);
    void InsertItemWindow(int index);
    void CustomDraw(TMessage& message);
    unsigned StyleBits() const;
    unsigned ExStyleBits() const;
    void ApplyExStyle();

    std::vector<TListColumn> columns_;
    std::vector<std::unique_ptr<TListItem>> items_;
    TListItem scratch_;
    TCanvas* canvas_;
    void* smallImages_ = nullptr;
    void* largeImages_ = nullptr;
    void* stateImages_ = nullptr;
    TViewStyle viewStyle_ = vsIcon;
    int count_ = 0;
    int itemIndex_ = -1;
    int updateCount_ = 0;
    bool ownerData_ = false;
    bool rowSelect_ = false;
    bool gridLines_ = false;
    bool fullDrag_ = false;
    bool checkboxes_ = false;
    bool hideSelection_ = true;
    bool columnClick_ = true;
    bool readOnly_ = false;
};

class TListView : public TCustomListView {
    XMLT_CLASS(TListView, TCustomListView)
    explicit TListView(TComponent* owner) : TCustomListView(owner) {}

    XMLT_PUBLISHED;
};
