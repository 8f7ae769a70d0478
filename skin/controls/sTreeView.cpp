#include "sTreeView.h"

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
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/subclass/vxSBUtils.h"
#include "sTooledit.h"

#include <commctrl.h>

namespace {
constexpr Integer TreeViewKind = 96;
}

TsTreeView::TsTreeView(TComponent* owner)
    : TTreeView(owner), skinData_(new TsCtrlSkinData(this, true)), boundLabel_(new TsBoundLabel(this))
{
    skinData_->ControlKind = TreeViewKind;
    if (skinData_->SkinSection().empty())
        skinData_->SetSkinSection("EDIT");
}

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
}

void TsTreeView::Loaded()
{
    TTreeView::Loaded();
    skinData_->Loaded();
    LinkWrapper();
}

// With an active skin a tree-view wrapper paints the frame and scroll bars;
// without one a wrapper left over is freed. A tree not yet placed anywhere
// waits for its showing to be linked.
void TsTreeView::LinkWrapper()
{
    if (Parent() || ParentWindow() || HandleAllocated())
        LinkTreeViewWnd(skinData_, wrapper_);
}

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

void TsTreeView::Notification(TComponent* component, TOperation operation)
{
    TTreeView::Notification(component, operation);
    if (operation == opRemove && boundLabel_ && component == boundLabel_->Label())
        boundLabel_->LabelGone();
}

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

bool TsTreeView::PaintSelection(void* customDraw)
{
    auto* cd = static_cast<NMTVCUSTOMDRAW*>(customDraw);
    TsSkinManager* manager = skinData_->GetSkinManager();
    if (!manager || !skinData_->IsSkinned())
        return false;
    auto* node = reinterpret_cast<TTreeNode*>(cd->nmcd.lItemlParam);
    const bool focused = handle_ && GetFocus() == handle_;
    if (!node || node != Selected() || (!focused && HideSelection()))
        return false;
    const TRect r = node->DisplayRect(true);
    if (r.Right <= r.Left || r.Bottom <= r.Top)
        return false;
    TBitmap* bmp = CreateBitmap32(r.Right - r.Left, r.Bottom - r.Top);
    TsBackdrop backdrop;
    backdrop.FillColor = ColorToRGB(Color());
    backdrop.Ready = true;
    const Integer index = manager->GetSkinIndex("SELECTION");
    const TRect whole = Rect(0, 0, bmp->Width(), bmp->Height());
    if (index < 0)
        FillSolidRect(bmp->Canvas()->Handle(), whole, manager->GetHighlightColor(focused));
    else
        PaintSectionState(index, "SELECTION", backdrop, false, focused ? 1 : 0, whole, Point(0, 0), bmp, manager, -1,
                          -1);
    bmp->Canvas()->Font()->Assign(Font());
    TRect t = Rect(1, 0, bmp->Width() - 1, bmp->Height());
    t.Left += 1;
    const Cardinal flags = DT_NOPREFIX | DT_NOCLIP | DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER;
    if (index < 0) {
        bmp->Canvas()->Font()->SetColor(manager->GetHighlightFontColor(focused));
        SetBkMode(bmp->Canvas()->Handle(), TRANSPARENT);
        DrawStringOnDC(bmp->Canvas()->Handle(), node->Text, t, flags);
        if (focused) {
            RECT fr{0, 0, bmp->Width(), bmp->Height()};
            DrawFocusRect(bmp->Canvas()->Handle(), &fr);
        }
    } else {
        WriteSectionText(bmp->Canvas(), node->Text, true, t, flags, index, focused ? 1 : 0, manager);
    }
    BitBlt(cd->nmcd.hdc, r.Left, r.Top, bmp->Width(), bmp->Height(), bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    delete bmp;
    return true;
}

void TsTreeView::WndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    if (message.Msg == CN_NOTIFY && reinterpret_cast<NMHDR*>(message.LParam)->code == NM_CUSTOMDRAW &&
        skinData_->IsSkinned()) {
        auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(message.LParam);
        switch (cd->nmcd.dwDrawStage) {
        case CDDS_PREPAINT:
            message.Result = CDRF_NOTIFYITEMDRAW;
            return;
        case CDDS_ITEMPREPAINT:
            message.Result = CDRF_NOTIFYPOSTPAINT;
            return;
        case CDDS_ITEMPOSTPAINT:
            PaintSelection(cd);
            message.Result = CDRF_DODEFAULT;
            return;
        default:
            break;
        }
    }
    if (skinData_->IsSkinned()) {
        if (message.Msg == WM_MOVE || message.Msg == CM_VISIBLECHANGED || message.Msg == CM_ENABLEDCHANGED)
            skinData_->BackgroundChanged = true;
        CommonSkinWndProc(message, skinData_);
    }
    TTreeView::WndProc(message);
    switch (message.Msg) {
    case CM_SHOWINGCHANGED:
        if (skinData_->IsSkinned())
            LinkWrapper();
        break;
    case WM_SIZE:
    case WM_WINDOWPOSCHANGED:
        boundLabel_->AlignLabel();
        break;
    case CM_VISIBLECHANGED:
    case CM_ENABLEDCHANGED:
        boundLabel_->ControlStateChanged();
        break;
    default:
        break;
    }
}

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
