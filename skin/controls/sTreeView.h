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

    XMLT_PUBLISHED;

protected:
    void WndProc(TMessage& message) override;
    void Notification(TComponent* component, TOperation operation) override;
    // Paints the selected node from the skin; false leaves it to the window.
    bool PaintSelection(void* customDraw);

private:
    bool HandleSkinCommand(TMessage& message);
    void LinkWrapper();

    TsCommonData* skinData_;
    TsBoundLabel* boundLabel_;
    TvxMainWnd* wrapper_ = nullptr;
};
