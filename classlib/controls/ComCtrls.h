#pragma once
// Common controls of comctl32 used by the application's windows.
#include <memory>
#include <vector>

#include "Controls.h"

class TProgressBar : public TWinControl {
    XMLT_CLASS(TProgressBar, TWinControl)

    explicit TProgressBar(TComponent* owner);

    int Min() const { return min_; }
    void SetMin(int value) { SetRange(value, max_); }
    int Max() const { return max_; }
    void SetMax(int value) { SetRange(min_, value); }
    // Reads the window's position while it has one.
    int Position() const;
    void SetPosition(int value);
    int Step() const { return step_; }
    void SetStep(int value);
    void StepIt();
    void StepBy(int delta);
    bool Smooth() const { return smooth_; }
    void SetSmooth(bool value);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;

private:
    void SetRange(int min, int max);

    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    int step_ = 10;
    bool smooth_ = false;
};

class TPopupMenu;
class TToolBar;

XMLT_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider)

// A button of a tool bar: drawn flat by the bar's look, with an image of
// the bar's image list and, when the bar shows captions, its caption.
// Check-style buttons stay down until clicked again (or, grouped, until
// another button of the group goes down).
class TToolButton : public TGraphicControl {
    XMLT_CLASS(TToolButton, TGraphicControl)

    explicit TToolButton(TComponent* owner);

    TToolButtonStyle Style() const { return style_; }
    void SetStyle(TToolButtonStyle value);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    bool Down() const { return down_; }
    void SetDown(bool value);
    bool Grouped() const { return grouped_; }
    void SetGrouped(bool value) { grouped_ = value; }
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool value) { allowAllUp_ = value; }
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* value) { dropdownMenu_ = value; }
    void Click() override;
    // The size the bar gives the button.
    void AdjustSize();

    XMLT_PUBLISHED;

protected:
    void Paint() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void WndProc(TMessage& message) override;
    void SetTextValue(const String& value) override;

private:
    TToolBar* Bar() const;
    TToolButtonStyle style_ = tbsButton;
    int imageIndex_ = -1;
    bool down_ = false;
    bool grouped_ = false;
    bool allowAllUp_ = false;
    bool pressed_ = false;
    bool hot_ = false;
    TPopupMenu* dropdownMenu_ = nullptr;
};

// A strip of tool buttons and other controls placed left to right in the
// order they were put on it, all as high as ButtonHeight.
class TToolBar : public TCustomControl {
    XMLT_CLASS(TToolBar, TCustomControl)

    explicit TToolBar(TComponent* owner);

    int ButtonHeight() const { return buttonHeight_; }
    void SetButtonHeight(int value);
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);
    bool ShowCaptions() const { return showCaptions_; }
    void SetShowCaptions(bool value);
    // HIMAGELIST of the button images (not owned).
    void* Images() const { return images_; }
    void SetImages(void* value);
    // The buttons in placement order.
    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    // Places the controls again (after a change of visibility or size).
    void ArrangeControls();

    XMLT_PUBLISHED;

protected:
    void AlignControls(TControl* control, TRect& rect) override;
    void Paint() override;

private:
    int buttonHeight_ = 22;
    int borderWidth_ = 0;
    bool showCaptions_ = false;
    void* images_ = nullptr;
    bool arranging_ = false;
};

// The status line at the bottom of a window: the system's status bar with
// panels of given widths.
class TStatusBar : public TWinControl {
    XMLT_CLASS(TStatusBar, TWinControl)

    explicit TStatusBar(TComponent* owner);

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    void SetPanelCount(int value);
    int PanelWidth(int index) const { return panels_.at(index).Width; }
    void SetPanelWidth(int index, int value);
    String PanelText(int index) const { return panels_.at(index).Text; }
    void SetPanelText(int index, const String& value);

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;

private:
    struct Panel {
        int Width = 50;
        String Text;
    };
    void UpdateParts();
    std::vector<Panel> panels_;
};

class TTreeView;

// A node of a tree view; it keeps its texts and numbers whether or not the
// window exists.
class TTreeNode {
public:
    String Text;
    int ImageIndex = -1;
    int StateIndex = -1;
    TTreeNode* Parent() const { return parent_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int index) const { return children_.at(index).get(); }
    bool Expanded() const;
    void Expand(bool recurse);
    void Collapse(bool recurse);

private:
    friend class TTreeView;
    TTreeView* tree_ = nullptr;
    TTreeNode* parent_ = nullptr;
    void* item_ = nullptr; // HTREEITEM
    bool expanded_ = false;
    std::vector<std::unique_ptr<TTreeNode>> children_;
};

// The system's tree view over a tree of TTreeNode.
class TTreeView : public TWinControl {
    XMLT_CLASS(TTreeView, TWinControl)

    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;

    TTreeNode* AddChild(TTreeNode* parent, const String& text);
    void Clear();
    int Count() const { return static_cast<int>(roots_.size()); }
    TTreeNode* Item(int index) const { return roots_.at(index).get(); }
    // Every node, parents before children.
    std::vector<TTreeNode*> AllNodes() const;
    void BeginUpdate();
    void EndUpdate();
    void FullExpand();
    void FullCollapse();
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    void SetTopItem(TTreeNode* node);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value) { hideSelection_ = value; }

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;

private:
    friend class TTreeNode;
    void InsertItem(TTreeNode* node);
    TTreeNode* NodeOf(void* item) const;
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    TTreeNode* selected_ = nullptr;
    bool hideSelection_ = true;
    int updateCount_ = 0;
};
