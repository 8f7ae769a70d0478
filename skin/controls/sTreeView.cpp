/*
 * Ties a standard tree view to the skin engine and to a bound caption label. The window procedure
 * answers skin commands first, then lets the skin and the base class handle a message, and finally
 * moves the label along. The selected node is painted through the tree's own custom-draw event,
 * which is taken over once construction or loading is done, with a handler found there kept and
 * called first. The scroll-bar wrapper depends on the skin link and is joined or undone as skins
 * come and go and the tree is shown.
 */
#include "sTreeView.h"

#include <memory>

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/controls/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxSBUtils.h"
#include "sTooledit.h"

#include <commctrl.h>

namespace {
constexpr Integer TreeViewKind = 96;
}

TsTreeView::TsTreeView(TComponent* owner)
    : TTreeView(owner), skinData_(new TsCtrlSkinData(this, true)), boundLabel_(new TsBoundLabel(this))
{
    // The section is defaulted only when it is empty, so one already set by the skin link is kept.
    skinData_->ControlKind = TreeViewKind;
    if (skinData_->SkinSection().empty())
        skinData_->SetSkinSection("EDIT");
}

// The wrapper was linked with skinData_, so it is undone while that still exists. The bound label
// goes before the base destructor runs, since it frees a label that this control owns.
TsTreeView::~TsTreeView()
{
    UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
    delete boundLabel_;
    delete skinData_;
}

void TsTreeView::AfterConstruction()
{
    TTreeView::AfterConstruction();
    skinData_->Loaded();
    // A tree made by code is never loaded: it takes the event now (a
    // handler its maker assigns later replaces the painter).
    if (!ComponentState().Contains(csLoading))
        InstallSelectionPainter();
}

// By now the stored properties have been read, so a draw handler assigned in the form is in place
// and InstallSelectionPainter can save it.
void TsTreeView::Loaded()
{
    TTreeView::Loaded();
    skinData_->Loaded();
    LinkWrapper();
    InstallSelectionPainter();
}

void TsTreeView::InstallSelectionPainter()
{
    if (ComponentState().Contains(csDesigning))
        return;
    const TTVAdvancedCustomDrawItemEvent own(this, &TsTreeView::PaintSelection);
    // The painter must not be saved as the earlier handler: PaintSelection calls savedDraw_ and
    // would call itself without end. The first handler saved is kept, and calling this again
    // changes nothing while the painter is installed.
    if (OnAdvancedCustomDrawItem && !savedDraw_ && OnAdvancedCustomDrawItem != own)
        savedDraw_ = OnAdvancedCustomDrawItem;
    OnAdvancedCustomDrawItem = own;
}

// With an active skin a tree-view wrapper paints the frame and scroll bars;
// without one a wrapper left over is freed. A tree not yet placed anywhere
// waits for its showing to be linked.
void TsTreeView::LinkWrapper()
{
    if (Parent() || ParentWindow() || HandleAllocated())
        LinkTreeViewWnd(skinData_, wrapper_);
}

// The label sits on the tree's parent, not on the tree, so a new parent means that AlignLabel has
// to move it there too.
void TsTreeView::SetParent(TWinControl* parent)
{
    TTreeView::SetParent(parent);
    boundLabel_->AlignLabel();
}

void TsTreeView::SetBounds(int left, int top, int width, int height)
{
    TTreeView::SetBounds(left, top, width, height);
    if (boundLabel_)
        boundLabel_->AlignLabel();
}

// A label freed by someone else is forgotten here; otherwise the bound label would keep a dangling
// pointer and free it a second time.
void TsTreeView::Notification(TComponent* component, TOperation operation)
{
    TTreeView::Notification(component, operation);
    if (operation == opRemove && boundLabel_ && component == boundLabel_->Label())
        boundLabel_->LabelGone();
}

// True means the command is finished and WndProc stops; false sends the message on its normal way.
// Apply, remove and refresh carry the address of a skin manager, and those meant for another
// manager are left alone.
bool TsTreeView::HandleSkinCommand(TMessage& message)
{
    const auto manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        if (message.LParam != manager)
            return false;
        CommonSkinWndProc(message, skinData_);
        return true;
    case SKC_REMOVESKIN:
        if (message.LParam != manager)
            return false;
        // The wrapper goes before the skin link handles the removal. Then the standard window
        // colours come back, except where the user set a custom colour or font.
        UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
        CommonSkinWndProc(message, skinData_);
        if (!skinData_->CustomColor())
            SetColor(clWindow);
        if (!skinData_->CustomFont())
            Font()->SetColor(clWindowText);
        return true;
    case SKC_REFRESH:
        if (message.LParam != manager)
            return false;
        if (skinData_->IsSkinned())
            skinData_->ApplySkinColors(true);
        LinkWrapper();
        return true;
    case SKC_PARENTUPDATED:
        // Matters only to a tree that held back its painting while its parent was being updated;
        // the frame is then painted at once.
        if (!skinData_->PaintSuspended())
            return false;
        skinData_->SetUpdating(false);
        Perform(WM_NCPAINT, 0, 0);
        return true;
    case SKC_ISHANDLED:
        message.Result = 1;
        return true;
    case SKC_GETAPPLICATION:
        message.Result = reinterpret_cast<NativeInt>(Application);
        return true;
    default:
        return false;
    }
}

// Reached for various nodes and stages, but it paints just the selected node after the window has
// drawn it. The saved handler runs before these tests, so it sees each call that arrives with
// defaultDraw set, and by clearing that flag it keeps this painter out.
void TsTreeView::PaintSelection(TTreeView* sender, TTreeNode* node, TCustomDrawState state, TCustomDrawStage stage,
                                bool& paintImages, bool& defaultDraw)
{
    if (ComponentState().Contains(csDesigning) || !defaultDraw)
        return;
    defaultDraw = true;
    if (savedDraw_)
        savedDraw_(sender, node, state, stage, paintImages, defaultDraw);
    TsSkinManager* manager = skinData_->GetSkinManager();
    // The handle is tested first because GetFocus can return null, which would equal the handle of
    // a tree without a window.
    const bool focused = handle_ && GetFocus() == handle_;
    if (!defaultDraw || !manager || !skinData_->IsSkinned() || !node || node != Selected() ||
        (!focused && HideSelection()) || stage != cdPostPaint)
        return;
    // Covers the node's text, not the whole row. An empty rectangle is left out, as no bitmap can
    // be made for it.
    const TRect r = node->DisplayRect(true);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return;
    // The node is composed off screen and copied in one step, so the half-drawn states do not
    // show. Coordinates in the bitmap start at 0, and r is needed again only for placing the
    // result.
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(r.Right - r.Left, r.Bottom - r.Top));
    TsBackdrop backdrop;
    backdrop.FillColor = ColorToRGB(Color());
    backdrop.Ready = true;
    const Integer index = manager->GetSkinIndex("SELECTION");
    const bool focusedState = state.Contains(cdsFocused);
    const TRect whole = Rect(0, 0, bmp->Width(), bmp->Height());
    // A skin without a "SELECTION" section still gives highlight colours, so the node is filled
    // plainly here and its text is drawn in the matching colour below.
    if (index < 0)
        FillSolidRect(bmp->Canvas()->Handle(), whole, manager->GetHighlightColor(focusedState));
    else
        PaintSectionState(index, "SELECTION", backdrop, false, focused ? 1 : 0, whole, Point(0, 0), bmp.get(), manager,
                          -1, -1);
    bmp->Canvas()->Font()->Assign(Canvas()->Font());
    // For a bitmap of 80 by 16 the text area runs from 2 to 79 across and over the full height,
    // where the flags centre a single line.
    TRect t = Rect(1, 0, bmp->Width() - 1, bmp->Height());
    t.Left += 1;
    const Cardinal flags = DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER;
    if (index < 0) {
        bmp->Canvas()->Font()->SetColor(manager->GetHighlightFontColor(focusedState));
        // The text is drawn on the bare DC: the canvas's font and colour
        // go into it first.
        HDC dc = bmp->Canvas()->Handle();
        const HGDIOBJ oldFont = SelectObject(dc, bmp->Canvas()->Font()->Handle());
        SetTextColor(dc, ColorToRGB(bmp->Canvas()->Font()->Color()));
        SetBkMode(dc, TRANSPARENT);
        DrawStringOnDC(dc, node->Text, t, flags);
        // The DC gets its former font back, since a font must not be deleted while it is selected.
        SelectObject(dc, oldFont);
        if (focused) {
            RECT fr{0, t.Top, bmp->Width(), t.Bottom};
            // The focus rectangle is drawn by XOR, so drawing it twice would erase it; the bitmap
            // is new on each call, which rules that out.
            DrawFocusRect(dc, &fr);
        }
    } else {
        WriteSectionText(bmp->Canvas(), node->Text, true, t, flags, index, focused ? 1 : 0, manager);
    }
    if (!Enabled()) {
        // Blended with what lies behind the tree.
        TsBackdrop parent;
        skinData_->GetParentBackdrop(parent);
        ApplyDisabledLook(bmp.get(), TsDisabledKind{dkBlended}, Parent(), Point(r.Left + 3, r.Top + 3), parent);
    }
    BitBlt(Canvas()->Handle(), r.Left, r.Top, bmp->Width(), bmp->Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    defaultDraw = false;
}

void TsTreeView::WndProc(TMessage& message)
{
    // Skin commands come before the test for a skinned tree, because they must also work while no
    // skin is active, for instance to apply one.
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    if (ControlReadyForPaint(this) && skinData_->IsSkinned()) {
        switch (message.Msg) {
        case WM_MOVE:
        case CM_VISIBLECHANGED:
        case CM_ENABLEDCHANGED:
            skinData_->BackgroundChanged = true;
            break;
        case WM_SETREDRAW:
            // A tree whose redrawing is off paints nothing of the skin meanwhile.
            skinData_->SetUpdating(message.WParam != 1);
            break;
        default:
            break;
        }
        CommonSkinWndProc(message, skinData_);
        TTreeView::WndProc(message);
        // Linked after the base class has handled the change, so the wrapper meets the window in
        // its new state.
        if (message.Msg == CM_SHOWINGCHANGED)
            LinkWrapper();
    } else {
        TTreeView::WndProc(message);
    }
    // The label follows last, when the base class has already taken over the new size or state
    // that the alignment reads. This also runs without a skin.
    switch (message.Msg) {
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
    case CM_VISIBLECHANGED:
    case CM_BIDIMODECHANGED:
        boundLabel_->FollowControl(message, Enabled());
        break;
    case CM_ENABLEDCHANGED:
        boundLabel_->ControlStateChanged();
        break;
    default:
        break;
    }
}

// Both are published without a setter: the objects made in the constructor stay with the tree, and
// it is their own properties that are changed.
void TsTreeView::Publish(TPublisher& p)
{
    p.Property("SkinData", &TsTreeView::SkinData);
    p.Property("BoundLabel", &TsTreeView::BoundLabel);
}

namespace {
void InitializeTreeView()
{
    RegisterClasses({TsTreeView::StaticClass()});
}
const TUnitRegistration registration("sTreeView", urSkin, &InitializeTreeView, nullptr);
} // namespace
