#pragma once
// The skin library's extended combo box. With a skin it paints its frame,
// edit area, current item and drop-down button from its section
// ("COMBOBOX", the button from "COMBOBTN") into the cache of its skin link,
// draws the list's items itself and wraps the dropped list window; in every
// case it offers a read-only mode and a bound caption label. Without a skin
// it is the class library's extended combo box.
#include "classlib/controls/ComboBoxEx.h"
#include "skin/engine/sMaskPaint.h"

class TsCtrlSkinData;
class TsCommonData;
class TsBoundLabel;
class TvxMainWnd;

// Flags of DrawSkinItem.
inline constexpr unsigned sdiSelected = 1;
inline constexpr unsigned sdiDisabled = 4;
inline constexpr unsigned sdiFocused = 16;
inline constexpr unsigned sdiEditArea = 4096;

class TsCustomComboBoxEx : public TCustomComboBoxEx {
    XMLT_CLASS(TsCustomComboBoxEx, TCustomComboBoxEx)

    explicit TsCustomComboBoxEx(TComponent* owner);
    ~TsCustomComboBoxEx() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCtrlSkinData* SkinData() const { return skinData_; }
    TsDisabledKind DisabledKind() const { return disabledKind_; }
    void SetDisabledKind(TsDisabledKind value);
    bool ShowButton() const { return showButton_; }
    void SetShowButton(bool value);
    // Keys, pasting and dropping the list do nothing; a click still focuses.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    TsBoundLabel* BoundLabel() const { return boundLabel_; }
    // The wrapper of the dropped list while skinned (nil before it first
    // asked for its colours).
    TvxMainWnd* ListWrapper() const { return listWrapper_; }

    void SetBounds(int left, int top, int width, int height) override;

    // Geometry of the closed control.
    int ButtonWidth() const;
    TRect ButtonRect() const;
    int ClosedHeight() const;
    // Rebuilds the cache: section, button and current item.
    void RebuildCache();

    // Draws item Index (or, with sdiEditArea, the edit area) into the
    // rectangle of dc; nil dc draws into the cache.
    virtual void DrawSkinItem(int index, const TRect& rect, HDC dc, unsigned flags);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;
    void ComboWndProc(TMessage& message) override;
    // WM_DRAWITEM: true when the item was drawn from the skin.
    virtual bool DrawItemSkinned(TMessage& message);

private:
    bool HandleSkinCommand(TMessage& message);
    bool HandleReadOnly(TMessage& message);
    bool HandleSkinned(TMessage& message);
    void AfterSkinned(TMessage& message);
    void PaintButton(TBitmap* cache);
    void PaintToDC(HDC dc, HWND target);
    void PaintInner();
    void FocusChanged(bool focused, bool closeList);
    void MouseChanged(TMessage& message, bool enter);
    void ListColorRequest(TMessage& message);
    void FreeListWrapper(bool restoreStyle);
    void FollowWithLabel(const TMessage& message);
    TColor ListColor() const;
    HBRUSH EditBrush(TColor color);

    TsCtrlSkinData* skinData_;
    TsBoundLabel* boundLabel_;
    TsCommonData* listSkinData_;
    TsDisabledKind disabledKind_{dkBlended};
    bool showButton_ = true;
    bool readOnly_ = false;
    bool buttonPressed_ = false;
    bool inFocusChange_ = false;
    HWND listWindow_ = nullptr;
    TvxMainWnd* listWrapper_ = nullptr;
    HBRUSH editBrush_ = nullptr;
    TColor editBrushColor_ = 0;
};

class TsComboBoxEx : public TsCustomComboBoxEx {
    XMLT_CLASS(TsComboBoxEx, TsCustomComboBoxEx)
    explicit TsComboBoxEx(TComponent* owner) : TsCustomComboBoxEx(owner) {}

    XMLT_PUBLISHED;
};
