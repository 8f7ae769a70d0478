/*
 * Paints a masked edit from an off-screen picture of its whole window, frame included. WndProc
 * offers a message first to the skin commands, then, once the edit is skinned and ready, to the
 * paint handlers and the shared skin procedure, and last to the class library. RebuildCache draws
 * section, text and disabled look into CacheBitmap; the skinned painters only copy from it. The
 * flag BackgroundChanged ties the two sides together: whatever alters the picture sets it, and the
 * next skinned painter rebuilds before copying.
 */
#include "sMaskEdit.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "sTooledit.h"

namespace {
constexpr Integer EditKind = 3;
// The platform's sunken frame around the client area.

struct WindowDC {
    // Kept because ReleaseDC needs the window beside its DC.
    HWND wnd;
    HDC dc;
    // A window DC has its origin at the window's corner, not the client's, so cache coordinates
    // fit it unchanged.
    explicit WindowDC(HWND w) : wnd(w), dc(GetWindowDC(w)) {}
    // A copy of this object would release the same DC twice; build it in place and pass it by
    // reference.
    ~WindowDC() { ReleaseDC(wnd, dc); }
};
} // namespace

TsMaskEdit::TsMaskEdit(TComponent* owner)
    : TMaskEdit(owner), skinData_(new TsCtrlSkinData(this, true)), boundLabel_(new TsBoundLabel(this))
{
    TControlStyle style = ControlStyle();
    // With csSetCaption the class library would let the text follow the component's name, and a
    // new edit would open with its own name in it.
    style.Exclude(csSetCaption);
    SetControlStyle(style);
    skinData_->ControlKind = EditKind;
    // A section that is already chosen is kept; the default fills only an empty one.
    if (skinData_->SkinSection().empty())
        skinData_->SetSkinSection("EDIT");
}

TsMaskEdit::~TsMaskEdit()
{
    delete boundLabel_;
    delete skinData_;
}

void TsMaskEdit::AfterConstruction()
{
    // An edit created in code gets no Loaded call from streaming, so the skin data is made ready
    // here as well. A streamed edit passes through both places.
    TMaskEdit::AfterConstruction();
    skinData_->Loaded();
}

void TsMaskEdit::Loaded()
{
    TMaskEdit::Loaded();
    skinData_->Loaded();
}

void TsMaskEdit::Change()
{
    // A streamed text is no change of the user's.
    if (!ComponentState().Contains(csLoading))
        TMaskEdit::Change();
}

void TsMaskEdit::SetDisabledKind(TsDisabledKind value)
{
    // An unchanged value leaves the cache alone and causes no repaint.
    if (disabledKind_ == value)
        return;
    disabledKind_ = value;
    skinData_->Invalidate(false);
}

bool TsMaskEdit::HotState() const { return skinData_->IsHot(); }

// Hidden children count too; PaintUnskinnedWithChildren skips them when it draws.
bool TsMaskEdit::HasGraphicChildren() const
{
    for (int i = 0; i < ControlCount(); ++i)
        if (dynamic_cast<TGraphicControl*>(Controls(i)))
            return true;
    return false;
}

void TsMaskEdit::RebuildCache()
{
    // Comes before CacheBitmap is read, since the bitmap drawn on below is the one prepared here.
    skinData_->PrepareCache();
    TBitmap* cache = skinData_->CacheBitmap;
    const TRect whole{0, 0, Width(), Height()};
    if (!skinData_->IsSkinned()) {
        FillSolidRect(cache->Canvas()->Handle(), whole, Color());
        PaintText();
        // BackgroundChanged is left as it was: the unskinned painter does not ask for it and
        // rebuilds on each paint.
        return;
    }
    TsBackdrop backdrop;
    skinData_->GetParentBackdrop(backdrop);
    // The section is drawn in state 1 while the edit is hot, otherwise in state 0. Without a
    // border only the background is drawn.
    if (BorderStyle() == TBorderStyle::bsSingle)
        PaintControlSection(skinData_, backdrop, HotState() ? 1 : 0, whole, TPoint{Left(), Top()}, cache, true);
    else
        PaintControlBackground(skinData_, backdrop, HotState() ? 1 : 0, whole, TPoint{Left(), Top()}, cache);
    PaintText();
    // Comes after the text, so that the disabled look covers the text as well as the background.
    if (!Enabled())
        ApplyDisabledLook(cache, disabledKind_, Parent(), TPoint{Left(), Top()}, backdrop);
    skinData_->BackgroundChanged = false;
}

void TsMaskEdit::PaintText()
{
    // EditText, not Text: the picture shows the mask's literals and blanks as the user sees them
    // while editing.
    String text = EditText();
    if (text.empty())
        return;
    TCanvas* canvas = skinData_->CacheBitmap->Canvas();
    canvas->Font()->Assign(Font());
    const int b = FrameWidth();
    // One line at the top of the frame's inside. With a border, a width of 100 and a text height
    // of 13 the rectangle is 3, 3, 97, 18: the margin of 3 on three sides, and 3 + 13 + 2 below.
    TRect r{b, b, Width() - b, b + canvas->TextHeight(text) + 2};
    Cardinal flags = TextAlignFlags(this, taLeftJustify) | DT_NOPREFIX;
    if (PasswordChar())
        text = String(text.size(), PasswordChar()); // never the text itself
    else
        flags |= DT_EXTERNALLEADING;
    // ColorToRGB turns a system colour index into a real colour, which GDI needs.
    SetTextColor(canvas->Handle(), static_cast<COLORREF>(ColorToRGB(Font()->Color())));
    WriteControlText(canvas, text, true, r, flags, skinData_, HotState());
}

// A window made anew (a border style changed) shows a picture made anew.
void TsMaskEdit::CreateWnd()
{
    TMaskEdit::CreateWnd();
    skinData_->BackgroundChanged = true;
}

bool TsMaskEdit::BorderPaintable() const
{
    // PaintBorder asks this before it touches the window's handle or the cache.
    return Parent() && Visible() && Parent()->Visible() && !ControlState().Contains(csCreating) &&
           !skinData_->PaintSuspended();
}

void TsMaskEdit::PaintBorder(HDC given)
{
    if (BorderStyle() == TBorderStyle::bsNone || !BorderPaintable())
        return;
    // Stays empty when the caller gave a DC. Otherwise it holds the window DC until the method
    // ends, which is after RestoreDC has used it.
    std::unique_ptr<WindowDC> own;
    HDC dc = given;
    if (!dc) {
        own.reset(new WindowDC(Handle()));
        dc = own->dc;
    }
    const int saved = SaveDC(dc);
    if (skinData_->BackgroundChanged)
        RebuildCache();
    RestoreControlCorners(skinData_, 0, 15);
    // Only the strips of the frame are copied, 2 pixels wide, so the client area the platform has
    // painted for a focused edit stays untouched.
    CopyFrameStrips(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, ClientOffset());
    RestoreDC(dc, saved);
}

// The client area from the cache; the client's origin lies inside the
// sunken frame, so the cache is read from there.
// The window is validated also while a skin change is animated: left
// invalid it would be sent WM_PAINT again and again until the change ends.
void TsMaskEdit::PaintSkinned(HDC given)
{
    PAINTSTRUCT ps{};
    // BeginPaint is called only when no DC is given, and EndPaint below follows the same test; the
    // two must stay paired.
    HDC dc = given ? given : BeginPaint(Handle(), &ps);
    const int saved = SaveDC(dc);
    // While painting is suspended nothing is copied, yet the window is validated.
    // SKC_PARENTUPDATED invalidates it again later.
    skinData_->SetUpdating(skinData_->PaintSuspended());
    if (!skinData_->UpdatingNow) {
        // PartlyVisible still holds the answer of the last paint here. An edit that was cut off
        // then is rebuilt now, and the next lines work out the value for the paint after this one.
        if (skinData_->PartlyVisible || (Parent() && QuerySkinCommand(Parent(), SKC_ISHALFVISIBLE) == 1))
            skinData_->BackgroundChanged = true;
        if (Parent())
            skinData_->PartlyVisible =
                !RectInsideRect(Parent()->ClientRect(), TRect{Left(), Top(), Left() + Width(), Top() + Height()});
        if (skinData_->BackgroundChanged)
            RebuildCache();
        RestoreControlCorners(skinData_, 0, 15);
        for (int i = 0; i < ControlCount(); ++i) {
            TControl* child = Controls(i);
            // Windowed children paint themselves, so their places are cut out of the copy. Graphic
            // children have no window and are drawn over it afterwards.
            if (child->Visible() && !dynamic_cast<TGraphicControl*>(child))
                ExcludeClipRect(dc, child->Left(), child->Top(), child->Left() + child->Width(),
                                child->Top() + child->Height());
        }
        const int o = ClientOffset();
        // With a border, a 100 by 21 edit copies 96 by 17 pixels from (2, 2) in the cache to (0,
        // 0) in the client area.
        BitBlt(dc, 0, 0, Width() - 2 * o, Height() - 2 * o, skinData_->CacheBitmap->Canvas()->Handle(), o, o, SRCCOPY);
        if (ControlCount() > 0)
            PaintGraphicChildren(dc, this, TPoint{0, 0}, true);
    }
    RestoreDC(dc, saved);
    if (!given)
        EndPaint(Handle(), &ps);
}

// The application's road: an unfocused edit with a graphic child paints
// its colour, its text and the child through the cache, inside the frame.
void TsMaskEdit::PaintUnskinnedWithChildren()
{
    PAINTSTRUCT ps{};
    // Called to validate the window; its DC is not used. The copy below goes through a window DC,
    // which is not limited to the update region.
    BeginPaint(Handle(), &ps);
    RebuildCache();
    HDC cacheDC = skinData_->CacheBitmap->Canvas()->Handle();
    const int o = ClientOffset();
    for (int i = 0; i < ControlCount(); ++i) {
        auto* child = dynamic_cast<TGraphicControl*>(Controls(i));
        if (!child || !child->Visible())
            continue;
        const int saved = SaveDC(cacheDC);
        POINT old;
        // Moves the origin so that the child draws from (0, 0). A child at Left 80, Top 0 in a
        // bordered edit gets the origin (-82, -2), and its corner lands on cache pixel (82, 2).
        SetWindowOrgEx(cacheDC, -(child->Left() + o), -(child->Top() + o), &old);
        // Set after the origin, because the clip rectangle is given in the child's own
        // coordinates.
        IntersectClipRect(cacheDC, 0, 0, child->Width(), child->Height());
        child->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(cacheDC), 0);
        RestoreDC(cacheDC, saved);
    }
    {
        WindowDC window(Handle());
        // Leaves out the outer 2 pixels of a bordered edit, where the platform's own frame stands.
        BitBlt(window.dc, o, o, Width() - 2 * o, Height() - 2 * o, cacheDC, o, o, SRCCOPY);
    }
    EndPaint(Handle(), &ps);
}

bool TsMaskEdit::HandleSkinCommand(TMessage& message)
{
    const NativeInt manager = reinterpret_cast<NativeInt>(skinData_->GetSkinManager());
    // A skin command carries its manager in LParam. An edit without a manager matches none, even
    // when LParam is 0.
    const bool own = manager != 0 && message.LParam == manager;
    switch (SkinSubCommand(message.WParam)) {
    case SKC_APPLYSKIN:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        // A blank theme name switches the platform's visual style off for this window, so that it
        // does not draw a themed frame over the skin's. SKC_REMOVESKIN gives the style back with
        // null names.
        if (HandleAllocated() && !ComponentState().Contains(csDesigning) && UxThemeLib && SetWindowThemeProc)
            SetWindowThemeProc(Handle(), L" ", L" ");
        return true;
    case SKC_REMOVESKIN:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        skinData_->SetUpdating(false);
        if (HandleAllocated() && !ComponentState().Contains(csDesigning) && UxThemeLib && SetWindowThemeProc)
            SetWindowThemeProc(Handle(), nullptr, nullptr);
        Invalidate();
        return true;
    case SKC_REFRESH:
        if (!own)
            return false;
        CommonSkinWndProc(message, skinData_);
        // Frame and client area are painted by separate messages: this one brings the frame,
        // Repaint the rest.
        if (HandleAllocated())
            SendMessageA(Handle(), WM_NCPAINT, 0, 0);
        Repaint();
        return true;
    case SKC_PARENTUPDATED:
        // With nothing suspended the command is left to the later handlers in WndProc.
        if (!skinData_->PaintSuspended())
            return false;
        skinData_->SetUpdating(false);
        if (HandleAllocated()) {
            InvalidateRect(Handle(), nullptr, TRUE);
            SendMessageA(Handle(), WM_NCPAINT, 0, 0);
        }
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

// Painting of a skinned edit that is ready to paint; true when the message
// is done.
bool TsMaskEdit::HandleSkinnedPaint(TMessage& message)
{
    switch (message.Msg) {
    case WM_PAINT:
        if (Focused()) {
            // The platform paints the text it edits inside the skinned frame.
            TMaskEdit::WndProc(message);
            // Follows the platform's paint, so the skin's frame is the last thing drawn.
            PaintBorder(nullptr);
        } else {
            PaintSkinned(reinterpret_cast<HDC>(message.WParam));
        }
        return true;
    case WM_ERASEBKGND:
    case CN_BASE + WM_DRAWITEM:
        // The skin change paints the edit at its end.
        if (SkinChangeAnimating)
            return true;
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (!skinData_->UpdatingNow)
            TMaskEdit::WndProc(message);
        return true;
    case WM_NCPAINT:
        if (SkinChangeAnimating)
            return true;
        skinData_->SetUpdating(skinData_->PaintSuspended());
        if (!skinData_->UpdatingNow)
            PaintBorder(nullptr);
        return true;
    case WM_PRINT: {
        // A print has to deliver its picture at once, so the updating state is cleared and not
        // asked for again.
        skinData_->SetUpdating(false);
        HDC dc = reinterpret_cast<HDC>(message.WParam);
        if (skinData_->BackgroundChanged)
            RebuildCache();
        RestoreControlCorners(skinData_, 0, 15);
        BitBlt(dc, 0, 0, Width(), Height(), skinData_->CacheBitmap->Canvas()->Handle(), 0, 0, SRCCOPY);
        // The print DC starts at the window's corner while children are placed in the client area,
        // hence the shift by the frame.
        if (ControlCount() > 0)
            PaintGraphicChildren(dc, this, TPoint{ClientOffset(), ClientOffset()}, true);
        return true;
    }
    case WM_SETTEXT:
    case CM_TEXTCHANGED:
    case CM_COLORCHANGED:
    case CM_CHANGED:
        // The cache holds the text and the colour.
        skinData_->BackgroundChanged = true;
        // Marks the cache only; the class library must still get the message to store the new text
        // or colour.
        return false;
    default:
        return false;
    }
}

void TsMaskEdit::SetBounds(int left, int top, int width, int height)
{
    TMaskEdit::SetBounds(left, top, width, height);
    if (boundLabel_)
        boundLabel_->AlignLabel();
}

void TsMaskEdit::FollowWithLabel(const TMessage& message)
{
    // The second argument is false only for a disabled edit whose DisabledKind holds dkBlended.
    boundLabel_->FollowControl(message, Enabled() || !disabledKind_.Contains(dkBlended));
}

void TsMaskEdit::WndProc(TMessage& message)
{
    // Asked before the skinned test, since the command that brings a skin reaches an edit that has
    // none yet.
    if (message.Msg == SkinCommandMessage && HandleSkinCommand(message))
        return;
    const bool ready = ControlReadyForPaint(this);
    if (ready && skinData_->IsSkinned()) {
        if (HandleSkinnedPaint(message))
            return;
        if (CommonSkinWndProc(message, skinData_))
            return;
        // The class library goes first, so the repaints below already see the new focus, font or
        // enabled state.
        TMaskEdit::WndProc(message);
        switch (message.Msg) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // Focus decides who paints the client area, the platform or the cache, so a change of
            // focus needs a fresh paint.
            Invalidate();
            break;
        case WM_SETFONT:
        case CM_VISIBLECHANGED:
        case CM_ENABLEDCHANGED:
            skinData_->Invalidate(false);
            break;
        default:
            break;
        }
    } else if (ready && message.Msg == WM_PAINT && !message.WParam && !Focused() && HasGraphicChildren()) {
        // Only the window's own WM_PAINT: one carrying a DC asks for a
        // picture in that DC, which the class library's paint handler
        // makes (the platform's edit, then the graphic children over it);
        // BeginPaint and the window DC would paint the screen instead.
        PaintUnskinnedWithChildren();
        return;
    } else {
        TMaskEdit::WndProc(message);
    }
    // Messages finished by one of the returns above do not reach the label.
    FollowWithLabel(message);
}

void TsMaskEdit::Publish(TPublisher& p)
{
    p.Property("SkinData", &TsMaskEdit::SkinData);
    // The default repeats the initial value of disabledKind_ in the class; change the two
    // together.
    p.Property("DisabledKind", &TsMaskEdit::DisabledKind, &TsMaskEdit::SetDisabledKind)
        .Default(TsDisabledKind{dkBlended});
    p.Property("BoundLabel", &TsMaskEdit::BoundLabel);
}

namespace {
void InitializeMaskEdit()
{
    // Registered so that a streamed form can create the edit from its class name.
    RegisterClasses({TsMaskEdit::StaticClass()});
}
const TUnitRegistration registration("sMaskEdit", urSkin, &InitializeMaskEdit, nullptr);
} // namespace
