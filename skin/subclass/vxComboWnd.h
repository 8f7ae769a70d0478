#pragma once
// Combo-box wrappers: the combo box with its skinned frame, button and text
// (TvxComboBoxWnd), and the list it drops down or shows (TvxComboListWnd),
// wrapped the first time the list asks for its colours.
//
// Ownership: the combo wrapper makes ListSkinData and the list wrapper; the
// list wrapper paints from ListSkinData but never frees it. The combo
// wrapper lets the list go and frees it before it frees ListSkinData.
#include "vxEditWnd.h"

class TCustomListBox;
class TvxComboListWnd;

class TvxComboBoxWnd : public TvxEditWnd {
    XMLT_CLASS(TvxComboBoxWnd, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    ~TvxComboBoxWnd() override;

    void HandleMessage(TMessage& message) override;
    virtual TRect ButtonRect() const;
    int GlyphHeight() const;
    // The item's text of a selection, else the window's text; any length.
    String ComboText() const;

    HWND ListWindow = nullptr;
    TsCommonData* ListSkinData = nullptr; // owned
    TvxMainWnd* ListWrapper = nullptr;    // owned
    bool InListColorRequest = false;

protected:
    void PaintButton(HDC dc);
    void PaintText();
    void PaintSimpleFrame();
    void RepaintButton();
    void RefreshControl();
    void CreateListWrapper(TMessage& m);
    void FreeList();

private:
    // The list's background brush; one, made again only for a new colour.
    HBRUSH listBrush_ = nullptr;
    TColor listBrushColor_ = 0;
};

class TvxComboListWnd : public TvxEditWnd {
    XMLT_CLASS(TvxComboListWnd, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    // A dropped list gets one pixel wider so that its new frame is laid out.
    static TvxComboListWnd* CreateForList(HWND wnd, TsCommonData* skinData, TsSkinManager* manager,
                                          const String& section, bool repaint, bool simple);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(TMessage& message) override;

    bool ListTracking = false;
    bool IsSimpleList = false;

protected:
    bool IsListOfCombo() const override { return true; }
    bool KeepsCaptureOnRelease() const override;
    bool SwallowsRelease() const override;
    void PrepareFrameCache();
};

// Another library's combo box (kind "wwEdit"): its list is a class-library
// list-box child, wrapped as an edit-like window when the combo makes it,
// and its button depends on its style.
//
// Ownership: this wrapper owns the list box's skin data and its wrapper;
// it frees the wrapper before the skin data, and both when the list box's
// window goes, so nothing paints from freed skin data.
class TvxWWComboBoxWnd : public TvxComboBoxWnd {
    XMLT_CLASS(TvxWWComboBoxWnd, TvxComboBoxWnd)
    using TvxComboBoxWnd::TvxComboBoxWnd;
    // The control's window is made when it has none yet.
    static TvxWWComboBoxWnd* CreateForCombo(TWinControl* combo, bool repaint, const String& section,
                                            TsSkinManager* manager, TsCommonData* skinData);
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void HandleMessage(TMessage& message) override;
    TRect ButtonRect() const override;

    TCustomListBox* ListBox = nullptr;
    TvxMainWnd* ListBoxWrapper = nullptr;  // owned
    TsCommonData* ListBoxSkinData = nullptr; // owned
    bool ShowsButton = false;

private:
    void LinkListBox(TCustomListBox* listBox);
    void FreeListBox();
};

// False for a class-library combo box of a style without a drop-down
// button (simple or owner-drawn); true for any other control.
bool ComboShowsButton(TControl* control);
