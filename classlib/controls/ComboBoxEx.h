#pragma once
// The extended combo box: the system's "ComboBoxEx32" control, a combo box
// whose items carry an image, a selected image, an overlay and an indent.
// The items are kept in the control and handed to the window whenever
// either is made; the selection is read from the window while there is one.
// The combo box inside the control (its "inner" window, the one that draws
// the edit line and drops the list) has its procedure replaced by the
// control's ComboWndProc, so that descendants can see its messages.
#include <vector>

#include "Controls.h"

XMLT_ENUM(TComboBoxExStyle, csExDropDown, csExSimple, csExDropDownList)

struct TComboExItem {
    String Caption;
    int ImageIndex = -1;
    int SelectedImageIndex = -1;
    int OverlayImageIndex = -1;
    int Indent = 0; // in steps of 10 pixels
    void* Data = nullptr; // the caller's
};

class TCustomComboBoxEx : public TWinControl {
    XMLT_CLASS(TCustomComboBoxEx, TWinControl)

    explicit TCustomComboBoxEx(TComponent* owner);
    ~TCustomComboBoxEx() override;

    int ItemCount() const { return static_cast<int>(items_.size()); }
    // Raise EListError "List index out of bounds (%d)" outside the items.
    const TComboExItem& Item(int index) const;
    void SetItem(int index, const TComboExItem& item);
    int AddItem(const TComboExItem& item);
    // index = ItemCount() appends.
    void InsertItem(int index, const TComboExItem& item);
    void DeleteItem(int index);
    void ClearItems();
    // Redrawing stops while an update runs (updates nest).
    void BeginUpdate();
    void EndUpdate();

    // -1 when no item is selected; an index out of range selects none.
    int ItemIndex() const;
    void SetItemIndex(int value);
    TComboBoxExStyle Style() const { return style_; }
    void SetStyle(TComboBoxExStyle value);
    // HIMAGELIST of the item images (not owned).
    void* Images() const { return images_; }
    void SetImages(void* value);
    bool DroppedDown() const;
    void SetDroppedDown(bool value);
    int DropDownCount() const { return dropDownCount_; }
    void SetDropDownCount(int value);
    // Height of one item of the list.
    int ItemHeight() { return GetItemHeight(); }
    // The combo box inside the control and its edit line (nil without).
    HWND ComboHandle() const { return comboHandle_; }
    HWND EditHandle() const;

    TNotifyEvent OnChange;
    TNotifyEvent OnDropDown;
    TNotifyEvent OnCloseUp;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    String GetText() const override;
    virtual void Change();
    virtual int GetItemHeight();
    // The inner combo box's messages; the default hands them to its own
    // procedure (CallComboProc).
    virtual void ComboWndProc(TMessage& message);
    void CallComboProc(TMessage& message);
    // The properties a published extended combo box shows, for the
    // published classes of this family.
    static void PublishCommon(TPublisher& p);

private:
    struct InnerLink;
    void FillWindow();
    void SendItem(int index, bool insert);
    void CheckIndex(int index) const;
    void HookCombo();
    void UnhookCombo();

    std::vector<TComboExItem> items_;
    int itemIndex_ = -1; // while there is no window
    TComboBoxExStyle style_ = csExDropDown;
    void* images_ = nullptr;
    int dropDownCount_ = 8;
    int updateCount_ = 0;
    bool byCode_ = false; // the window's notices come from a change by code
    HWND comboHandle_ = nullptr;
    InnerLink* inner_ = nullptr;
};

class TComboBoxEx : public TCustomComboBoxEx {
    XMLT_CLASS(TComboBoxEx, TCustomComboBoxEx)
    explicit TComboBoxEx(TComponent* owner) : TCustomComboBoxEx(owner) {}

    XMLT_PUBLISHED;
};
