#pragma once
// The skin library's tree view: the class library's tree view with a skin
// link and a bound label. With an active skin it takes its colours from its
// section (default "EDIT") and paints the selected node from the section
// "SELECTION"; without one (the application's case) it is the standard tree
// view, its bound label included.
#include "classlib/controls/ComCtrls.h"

class TsCommonData;
class TsBoundLabel;
class TvxMainWnd;

class TsTreeView : public TTreeView {
    XMLT_CLASS(TsTreeView, TTreeView)

    explicit TsTreeView(TComponent* owner);
    ~TsTreeView() override;
    void AfterConstruction() override;
    void Loaded() override;

    TsCommonData* SkinData() const { return skinData_; }
    TsBoundLabel* BoundLabel() const { return boundLabel_; }
    // The wrapper painting frame and scroll bars while a skin is active.
    TvxMainWnd* Wrapper() const { return wrapper_; }

    void SetParent(TWinControl* parent) override;
    void SetBounds(int left, int top, int width, int height) override;

    // The handler of OnAdvancedCustomDrawItem the tree found when it took
    // the event for its selection painter (empty for none).
    const TTVAdvancedCustomDrawItemEvent& SavedDrawHandler() const { return savedDraw_; }
    // With an active skin a tree-view wrapper paints the frame and scroll
    // bars (made anew when the window changed); without one it goes.
    void LinkWrapper();

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // The selection painter: the selected node from the skin section
    // "SELECTION" (or the skin's highlight colours) after the window drew
    // it; a handler found before runs first.
    void PaintSelection(TTreeView* sender, TTreeNode* node, TCustomDrawState state, TCustomDrawStage stage,
                        bool& paintImages, bool& defaultDraw);

private:
    bool HandleSkinCommand(TMessage& message);
    // Takes OnAdvancedCustomDrawItem for the selection painter, keeping a
    // handler assigned before.
    void InstallSelectionPainter();

    TsCommonData* skinData_;
    TsBoundLabel* boundLabel_;
    TvxMainWnd* wrapper_ = nullptr;
    TTVAdvancedCustomDrawItemEvent savedDraw_;
};
