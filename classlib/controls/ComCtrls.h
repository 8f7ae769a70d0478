#pragma once
// Common controls of comctl32 used by the application's windows.
#include <functional>
#include <memory>
#include <vector>

#include "Controls.h"
#include "CustomDrawTypes.h"
#include "StdCtrls.h"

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

class TChangeLink;
class TCustomImageList;
class TPopupMenu;
class TToolBar;
class TToolButton;

XMLT_ENUM(TToolButtonStyle, tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsDivider)
// Sides of a tool bar that show an edge, and how each edge looks.
XMLT_ENUM(TEdgeBorder, ebLeft, ebTop, ebRight, ebBottom)
XMLT_SET(TEdgeBorders, TEdgeBorder)
XMLT_ENUM(TEdgeStyle, esNone, esRaised, esLowered)

// Posted to a tool bar once the drop-down menu of one of its buttons has
// closed (a TBN_DROPDOWN notification told it that the menu opened).
inline constexpr Cardinal CN_DROPDOWNCLOSED = 0x0400 + 0x1000;

// Custom drawing of a tool bar: the handler paints on the bar's canvas in
// the bar's client coordinates; DefaultDraw false leaves the bar's own
// drawing out. Flags tell the own drawing what to leave out when it goes on.
using TTBAdvancedCustomDrawEvent =
    TMethod<void(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage, bool& DefaultDraw)>;
using TTBAdvancedCustomDrawBtnEvent =
    TMethod<void(TToolBar* Sender, TToolButton* Button, TCustomDrawState State, TCustomDrawStage Stage,
                 TTBCustomDrawFlags& Flags, bool& DefaultDraw)>;

// A button of a tool bar: drawn flat by the bar's look, with an image of
// the bar's image list and, when the bar shows captions, its caption.
// Check-style buttons stay down until clicked again (or, grouped, until
// another button of the group goes down).
class TToolButton : public TGraphicControl {
    XMLT_CLASS(TToolButton, TGraphicControl)

    explicit TToolButton(TComponent* owner);
    ~TToolButton() override;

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
    // Highlighted, to draw the user's eye to it.
    bool Marked() const { return marked_; }
    void SetMarked(bool value);
    // Neither on nor off: drawn grey, still enabled.
    bool Indeterminate() const { return indeterminate_; }
    void SetIndeterminate(bool value);
    // Place among the bar's buttons (-1 off a bar).
    int Index() const;
    TPopupMenu* DropdownMenu() const { return dropdownMenu_; }
    void SetDropdownMenu(TPopupMenu* value) { dropdownMenu_ = value; }
    void Click() override;
    // The size the bar gives the button.
    void AdjustSize();
    // Hot, pressed, checked and disabled, as custom drawing is told.
    TCustomDrawState CustomDrawState() const;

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
    bool marked_ = false;
    bool indeterminate_ = false;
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
    // The button images (not owned; a list freed elsewhere is let go).
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);
    // The images of the button under the mouse (not owned); none: Images.
    TCustomImageList* HotImages() const { return hotImages_; }
    void SetHotImages(TCustomImageList* value);
    // Captions right of the images instead of below them.
    bool List() const { return list_; }
    void SetList(bool value);
    // The sides that show an edge, outside the client area, and its look.
    TEdgeBorders EdgeBorders() const { return edgeBorders_; }
    void SetEdgeBorders(TEdgeBorders value);
    TEdgeStyle EdgeInner() const { return edgeInner_; }
    void SetEdgeInner(TEdgeStyle value);
    TEdgeStyle EdgeOuter() const { return edgeOuter_; }
    void SetEdgeOuter(TEdgeStyle value);
    // Flat: buttons show an edge only under the mouse or down; otherwise
    // they stand raised and do not follow the mouse.
    bool Flat() const { return flat_; }
    void SetFlat(bool value);
    // The buttons in placement order.
    int ButtonCount() const;
    TToolButton* Buttons(int index) const;
    // Places the controls again (after a change of visibility or size).
    void ArrangeControls();
    // Runs OnAdvancedCustomDrawButton for the button painting on this DC
    // (origin at the button); false when the handler drew it.
    bool CustomDrawButton(TToolButton* button, HDC dc, TTBCustomDrawFlags& flags);
    // Tells the window's subclassers (as a system tool bar does) through
    // CN_NOTIFY that the button's drop-down menu opens or the button goes.
    void NotifyButton(TToolButton* button, int code);

    TTBAdvancedCustomDrawEvent OnAdvancedCustomDraw;
    TTBAdvancedCustomDrawBtnEvent OnAdvancedCustomDrawButton;

    XMLT_PUBLISHED;

    ~TToolBar() override;

protected:
    void AlignControls(TControl* control, TRect& rect) override;
    void Paint() override;
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ImageListChange(TObject* sender);
    int EdgeWidth() const;
    void EdgesChanged();
    int buttonHeight_ = 22;
    int borderWidth_ = 0;
    bool showCaptions_ = false;
    bool flat_ = true;
    bool list_ = false;
    TEdgeBorders edgeBorders_;
    TEdgeStyle edgeInner_ = esRaised;
    TEdgeStyle edgeOuter_ = esLowered;
    TCustomImageList* images_ = nullptr;
    TCustomImageList* hotImages_ = nullptr;
    std::unique_ptr<TChangeLink> imageLink_;
    bool arranging_ = false;
};

XMLT_ENUM(TStatusPanelStyle, psText, psOwnerDraw)

class TStatusBar;

// A panel of a status bar: its width, text, alignment of the text, and
// whether the bar's OnDrawPanel paints it.
struct TStatusPanel {
    int Index = 0;
    int Width = 50;
    String Text;
    TAlignment Alignment = taLeftJustify;
    TStatusPanelStyle Style = psText;
};

using TDrawPanelEvent = TMethod<void(TStatusBar* StatusBar, TStatusPanel* Panel, const TRect& Rect)>;

// The status line at the bottom of a window: the system's status bar with
// panels of given widths, or one simple line.
class TStatusBar : public TWinControl {
    XMLT_CLASS(TStatusBar, TWinControl)

    explicit TStatusBar(TComponent* owner);
    ~TStatusBar() override;

    int PanelCount() const { return static_cast<int>(panels_.size()); }
    void SetPanelCount(int value);
    TStatusPanel* Panels(int index) { return &panels_.at(static_cast<std::size_t>(index)); }
    int PanelWidth(int index) const { return panels_.at(index).Width; }
    void SetPanelWidth(int index, int value);
    String PanelText(int index) const { return panels_.at(index).Text; }
    void SetPanelText(int index, const String& value);
    TAlignment PanelAlignment(int index) const { return panels_.at(index).Alignment; }
    void SetPanelAlignment(int index, TAlignment value);
    TStatusPanelStyle PanelStyle(int index) const { return panels_.at(index).Style; }
    void SetPanelStyle(int index, TStatusPanelStyle value);
    // One line across the bar instead of the panels.
    bool SimplePanel() const { return simplePanel_; }
    void SetSimplePanel(bool value);
    String SimpleText() const { return simpleText_; }
    void SetSimpleText(const String& value);
    // Space kept free around the panels, outside the client area.
    int BorderWidth() const { return borderWidth_; }
    void SetBorderWidth(int value);

    // Paints an owner-drawn panel on Canvas.
    TDrawPanelEvent OnDrawPanel;
    TCanvas* Canvas() const { return canvas_.get(); }

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    void UpdateParts();
    void UpdatePanel(int index);
    std::vector<TStatusPanel> panels_;
    bool simplePanel_ = false;
    String simpleText_;
    int borderWidth_ = 0;
    std::unique_ptr<TCanvas> canvas_;
};

class TTreeView;

// A node of a tree view; it keeps its texts and numbers whether or not the
// window exists. Data is the caller's (a tree that puts objects there frees
// them in its Delete notification).
class TTreeNode {
public:
    String Text;
    int ImageIndex = -1;
    int StateIndex = -1;
    int SelectedIndex = -1;
    int OverlayIndex = -1;
    void* Data = nullptr;
    TTreeNode* Parent() const { return parent_; }
    TTreeView* TreeView() const { return tree_; }
    int Count() const { return static_cast<int>(children_.size()); }
    TTreeNode* Item(int index) const { return children_.at(index).get(); }
    // Number of ancestors (0 for a top node).
    int Level() const;
    // The node after this one in tree order (children first), nil at the end.
    TTreeNode* GetNext() const;
    bool Expanded() const;
    void Expand(bool recurse);
    void Collapse(bool recurse);
    // Shows the expanding button even before children are added.
    bool HasChildren() const { return hasChildren_; }
    void SetHasChildren(bool value);
    void SetText(const String& value);
    // Hands texts, images and the button state to the window again.
    void Update();
    // Starts in-place editing of the label (the tree must allow it).
    void EditText();
    // Ends an edit running on this tree: the text is taken unless cancel.
    void EndEdit(bool cancel);
    bool Selected() const;
    void MakeVisible();
    // Removes the node and its children (the tree's Delete runs for each).
    void Delete();
    // Sorts the children by the compare routine (negative: first before second).
    void CustomSort(const std::function<int(TTreeNode*, TTreeNode*)>& compare);
    // The text's rectangle in the tree's client area (empty without a window).
    TRect DisplayRect(bool textOnly) const;

private:
    friend class TTreeView;
    TTreeView* tree_ = nullptr;
    TTreeNode* parent_ = nullptr;
    void* item_ = nullptr; // HTREEITEM
    bool expanded_ = false;
    bool hasChildren_ = false;
    std::vector<std::unique_ptr<TTreeNode>> children_;
};

using TTVChangingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowChange)>;
using TTVChangedEvent = TMethod<void(TObject* Sender, TTreeNode* Node)>;
using TTVExpandingEvent = TMethod<void(TObject* Sender, TTreeNode* Node, bool& AllowExpansion)>;
using TTVEditedEvent = TMethod<void(TObject* Sender, TTreeNode* Node, String& S)>;
// Custom drawing of the nodes: the handler paints on the tree's Canvas; a
// DefaultDraw left false keeps the window from drawing the node (before
// it is drawn) or is of no effect (after).
using TTVCustomDrawItemEvent = TMethod<void(TTreeView* Sender, TTreeNode* Node, TCustomDrawState State, bool& DefaultDraw)>;
using TTVAdvancedCustomDrawItemEvent = TMethod<void(TTreeView* Sender, TTreeNode* Node, TCustomDrawState State,
                                                    TCustomDrawStage Stage, bool& PaintImages, bool& DefaultDraw)>;

// The system's tree view over a tree of TTreeNode.
class TTreeView : public TWinControl {
    XMLT_CLASS(TTreeView, TWinControl)

    explicit TTreeView(TComponent* owner);
    ~TTreeView() override;

    TTreeNode* AddChild(TTreeNode* parent, const String& text);
    // The same, with the node's fields set by init before the window gets
    // its item: one message per node, whatever the node carries.
    TTreeNode* AddChild(TTreeNode* parent, const String& text, const std::function<void(TTreeNode&)>& init);
    // A new node placed before sibling (under sibling's parent).
    TTreeNode* Insert(TTreeNode* sibling, const String& text);
    void Clear();
    int Count() const { return static_cast<int>(roots_.size()); }
    TTreeNode* Item(int index) const { return roots_.at(index).get(); }
    // The first top node, nil for an empty tree.
    TTreeNode* GetFirstNode() const { return roots_.empty() ? nullptr : roots_.front().get(); }
    // Every node, parents before children.
    std::vector<TTreeNode*> AllNodes() const;
    void BeginUpdate();
    void EndUpdate();
    void FullExpand();
    void FullCollapse();
    TTreeNode* Selected() const;
    void SetSelected(TTreeNode* node);
    TTreeNode* TopItem() const;
    void SetTopItem(TTreeNode* node);
    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value) { hideSelection_ = value; }
    // Labels may be edited in place when not ReadOnly.
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool value);
    bool ShowRoot() const { return showRoot_; }
    void SetShowRoot(bool value);
    int Indent() const { return indent_; }
    void SetIndent(int value);
    // A right click selects the node under the mouse first.
    bool RightClickSelect() const { return rightClickSelect_; }
    void SetRightClickSelect(bool value) { rightClickSelect_ = value; }
    // The image list of the node pictures (HIMAGELIST, not owned).
    void* Images() const { return images_; }
    void SetImages(void* value);
    // The pictures a node's StateIndex chooses (HIMAGELIST, not owned).
    void* StateImages() const { return stateImages_; }
    void SetStateImages(void* value);
    // Milliseconds between a selection change and OnChange (0: at once);
    // the event then reports the node selected by that time.
    int ChangeDelay() const { return changeDelay_; }
    void SetChangeDelay(int value) { changeDelay_ = value; }
    // A label is being edited in place.
    bool IsEditing() const;
    // The node at a point of the client area, nil for none.
    TTreeNode* GetNodeAt(int x, int y) const;
    // The canvas over the window's DC while a custom-draw event runs.
    TCanvas* Canvas() const { return canvas_; }

    TTVChangingEvent OnChanging;
    TTVChangedEvent OnChange;
    TTVExpandingEvent OnExpanding;
    TTVChangedEvent OnDeletion;
    TTVEditedEvent OnEdited;
    TTVCustomDrawItemEvent OnCustomDrawItem;
    TTVAdvancedCustomDrawItemEvent OnAdvancedCustomDrawItem;
    // A node shown with its picture still to be found (see GetImageIndex).
    TTVChangedEvent OnGetImageIndex;
    TTVChangedEvent OnGetSelectedIndex;

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    // May the selection move to node? Asks OnChanging.
    virtual bool CanChange(TTreeNode* node);
    // The selection moved.
    virtual void Change(TTreeNode* node);
    // May node open? Asks OnExpanding.
    virtual bool CanExpand(TTreeNode* node);
    // A node is about to go (before its children are gone); raises OnDeletion.
    virtual void Delete(TTreeNode* node);
    // A label edit ended with a new text (not called for a cancelled edit);
    // true lets the window show the text.
    virtual bool Edit(TTreeNode* node, String& text);
    // A right click or the menu key over the tree, at client coordinates.
    virtual void DoContextPopup(TPoint pos, bool& handled);
    // The window shows a node whose ImageIndex is still -1 (to be asked
    // for): a tree whose pictures are dear to find sets them here, for the
    // nodes in sight only. The window keeps what the node then holds.
    // Raises OnGetImageIndex.
    virtual void GetImageIndex(TTreeNode* node);
    // The same for the picture of the selected node; raises OnGetSelectedIndex.
    virtual void GetSelectedIndex(TTreeNode* node);

private:
    friend class TTreeNode;
    void CustomDraw(TMessage& message);
    void InsertItem(TTreeNode* node, void* after = nullptr);
    void DeleteNode(TTreeNode* node);
    void NotifyDeletion(TTreeNode* node);
    TTreeNode* NodeOf(void* item) const;
    std::vector<std::unique_ptr<TTreeNode>>& Siblings(TTreeNode* node);
    std::vector<std::unique_ptr<TTreeNode>> roots_;
    TCanvas* canvas_;
    TTreeNode* selected_ = nullptr;
    void* images_ = nullptr;
    void* stateImages_ = nullptr;
    int changeDelay_ = 0;
    bool hideSelection_ = true;
    bool readOnly_ = true;
    bool showRoot_ = true;
    bool rightClickSelect_ = false;
    bool clearing_ = false;
    int indent_ = 19;
    int updateCount_ = 0;
};
