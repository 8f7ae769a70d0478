#include "sScrollBox.h"

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/forms/sSkinProvider.h"

namespace {
constexpr Integer ScrollBoxKind = 58;
bool inWheel = false;
} // namespace

TsScrollBox::TsScrollBox(TComponent* owner) : TScrollBox(owner), skinData_(new TsCommonData(this, true))
{
    skinData_->ControlKind = ScrollBoxKind;
}

TsScrollBox::~TsScrollBox()
{
    UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
    delete skinData_;
}

void TsScrollBox::AfterConstruction()
{
    TScrollBox::AfterConstruction();
    skinData_->Loaded();
}

void TsScrollBox::Loaded()
{
    TScrollBox::Loaded();
    skinData_->Loaded();
}

void TsScrollBox::SetBorderStyle(TsScrollBoxBorder value)
{
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    if (HandleAllocated())
        RecreateWnd();
}

void TsScrollBox::CreateParams(TCreateParams& params)
{
    TScrollBox::CreateParams(params);
    if (borderStyle_ == TsScrollBoxBorder::bsNone)
        params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

void TsScrollBox::FrameStyles(TCreateParams& params)
{
    TScrollBox::FrameStyles(params);
    if (borderStyle_ == TsScrollBoxBorder::bsNone)
        params.ExStyle &= ~static_cast<DWORD>(WS_EX_CLIENTEDGE);
}

bool TsScrollBox::DoMouseWheel(int delta)
{
    if (!autoMouseWheel_ || inWheel)
        return false;
    TCustomForm* form = GetParentForm(this);
    if (!form)
        return true;
    if (TWinControl* active = form->ActiveControl(); active && active != this && active->HandleAllocated()) {
        inWheel = true;
        const LRESULT r = SendMessageA(active->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), 0);
        inWheel = false;
        if (r != 0)
            return true;
    }
    if (OnBeforeScroll)
        OnBeforeScroll(this);
    TControlScrollBar* bar = VertScrollBar();
    bar->SetPosition(bar->Position() - (delta / 120) * bar->Increment());
    if (OnAfterScroll)
        OnAfterScroll(this);
    return true;
}

void TsScrollBox::WndProc(TMessage& message)
{
    if (message.Msg == SkinCommandMessage) {
        const Cardinal command = SkinSubCommand(message.WParam);
        if (command == SKC_ISHANDLED) {
            message.Result = 1;
            return;
        }
        // The scroll-bar wrapper lives while this box's own skin is active.
        const bool own = message.LParam == reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
        if (own && command == SKC_REMOVESKIN)
            UnlinkScrollWnd(HandleAllocated() ? Handle() : nullptr, true, false, wrapper_);
        CommonSkinWndProc(message, skinData_);
        // A fresh window carries nothing of the skin's doing (frame,
        // scroll-bar and theme state): the box is a plain one again.
        if (own && command == SKC_REMOVESKIN && HandleAllocated() && !ComponentState().Contains(csDestroying))
            RecreateWnd();
        if (own && command == SKC_REFRESH && HandleAllocated())
            LinkScrollWnd(skinData_, wrapper_);
        // The box answers for its children (it says it skins itself), so
        // the skin's coming and going reaches them through it.
        if (command == SKC_APPLYSKIN || (own && (command == SKC_REMOVESKIN || command == SKC_REFRESH))) {
            TMessage copy = message;
            BroadcastToControls(this, copy);
        }
        return;
    }
    switch (message.Msg) {
    case CM_MOUSEENTER:
        if (OnMouseEnter)
            OnMouseEnter(this);
        break;
    case CM_MOUSELEAVE:
        if (OnMouseLeave)
            OnMouseLeave(this);
        break;
    case WM_MOUSEWHEEL:
        if (DoMouseWheel(static_cast<short>(HIWORD(message.WParam)))) {
            message.Result = 1;
            return;
        }
        break;
    case WM_VSCROLL:
    case WM_HSCROLL:
        if (OnBeforeScroll)
            OnBeforeScroll(this);
        TScrollBox::WndProc(message);
        if (OnAfterScroll)
            OnAfterScroll(this);
        return;
    case WM_ERASEBKGND:
        if (skinData_->IsSkinned()) {
            // The section's normal look over the parent's background.
            skinData_->PrepareCache();
            if (TBitmap* cache = skinData_->CacheBitmap) {
                PaintWinControlSection(skinData_, Parent(), 0, Rect(0, 0, Width(), Height()), Point(Left(), Top()),
                                       cache, false);
                BitBlt(reinterpret_cast<HDC>(message.WParam), 0, 0, ClientWidth(), ClientHeight(),
                       cache->Canvas()->Handle(), 0, 0, SRCCOPY);
            }
            message.Result = 1;
            return;
        }
        break;
    default:
        break;
    }
    if (skinData_->IsSkinned())
        CommonSkinWndProc(message, skinData_);
    TScrollBox::WndProc(message);
    if (message.Msg == CM_SHOWINGCHANGED && skinData_->IsSkinned())
        LinkScrollWnd(skinData_, wrapper_);
}

void TsScrollBox::Publish(TPublisher& p)
{
    using S = TsScrollBox;
    p.Property("SkinData", &S::SkinData);
    p.Property("BorderStyle", &S::BorderStyle, &S::SetBorderStyle).Default(TsScrollBoxBorder::bsSingle);
    p.Property("AutoMouseWheel", &S::AutoMouseWheel, &S::SetAutoMouseWheel).Default(false);
    p.Property("OnBeforeScroll", &S::OnBeforeScroll);
    p.Property("OnAfterScroll", &S::OnAfterScroll);
    p.Property("OnMouseEnter", &S::OnMouseEnter);
    p.Property("OnMouseLeave", &S::OnMouseLeave);
}

namespace {
bool IsScrollBox(TWinControl* control) { return dynamic_cast<TsScrollBox*>(control) != nullptr; }

bool ScrollBoxWheel(TWinControl* box, Word, int delta, const TPoint&)
{
    auto* scrollBox = dynamic_cast<TsScrollBox*>(box);
    return scrollBox && scrollBox->HandleWheel(delta);
}

void InitializeScrollBox()
{
    RegisterClasses({TsScrollBox::StaticClass()});
    // A form's provider hands on a wheel nobody used to the box under the mouse.
    ScrollBoxHooks.IsScrollBox = &IsScrollBox;
    ScrollBoxHooks.Wheel = &ScrollBoxWheel;
}

void FinalizeScrollBox() { ScrollBoxHooks = TsScrollBoxHooks{}; }
const TUnitRegistration registration("sScrollBox", urSkin, &InitializeScrollBox, &FinalizeScrollBox);
} // namespace
