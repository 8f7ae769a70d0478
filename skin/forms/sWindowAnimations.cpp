/*
 * Fades windows by laying a picture of them on a separate layered window and changing its opacity
 * in 12 ms steps. Hiding is handed to one shared timer, which takes over window and picture and
 * frees both at the end, so the caller need not wait. Showing a dialog blocks instead: its cover
 * fades in, the dialog paints underneath, and the cover then goes. A skin change is left to the
 * provider where layered windows exist; otherwise old and new pictures are blended on a plain
 * output window. FormAnimationRunning is set during the blocking parts and must be cleared on
 * every way out.
 */
#include "sWindowAnimations.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"
#include "sSkinProvider.h"
#include "vxBorderForm.h"
#include "vxDialogWnd.h"
#include "vxCtrlAdapter.h"
#include "vxDials.h"

// One timer serves the whole program: RunHideAnimation makes it when first needed and keeps it for
// later hides, so two hides never run side by side.
TvxHideTimer* HideTimer = nullptr;
// Window and bitmap of the skin change without layered windows. PrepareOutputCover makes them, and
// AnimateSkinChange frees both at its end.
TOutputWindow* AnimCoverWindow = nullptr;
TBitmap* AnimCoverBitmap = nullptr;

namespace {

// Step counts come from whole division by this: 200 ms gives 16 steps, and less than 12 ms gives
// none.
constexpr int kStepMs = 12;
// Desktop composition puts a window on the screen a little later.
constexpr int kCompositionWaitMs = 48;
const char* const kCoverClass = "TsFormAnimationCover";

// The picture on a layered window with a constant alpha over its own.
void ShowLayered(HWND wnd, TBitmap* bmp, Byte alpha)
{
    UpdateLayeredImage(wnd, bmp, alpha, nullptr);
}

void MakeOpaque(TBitmap* bmp)
{
    // GDI may still hold batched drawing, which must reach the bitmap before its pixels are
    // changed directly. Alpha is then forced to 255, since GDI drawing does not leave it
    // dependable and a layered window would show the picture see-through.
    GdiFlush();
    SetRectAlpha(bmp, TRect{0, 0, bmp->Width(), bmp->Height()}, 255, false);
}

// Where a cover goes in z-order: over the window's neighbour above it, or
// topmost with a topmost window.
HWND InsertAfterFor(HWND wnd)
{
    if (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST)
        return HWND_TOPMOST;
    // GW_HWNDPREV is the window just above; inserting after that one puts the cover between it and
    // wnd. With nothing above, the top is the right place.
    const HWND above = GetWindow(wnd, GW_HWNDPREV);
    return above ? above : HWND_TOP;
}

} // namespace

HWND CoverInsertAfter(HWND wnd) { return InsertAfterFor(wnd); }

// ---- The hide timer --------------------------------------------------------------

TvxHideTimer::TvxHideTimer(TComponent* owner) : TvxThreadedTimer(owner, false) {}

TvxHideTimer::~TvxHideTimer()
{
    FreeWindow();
    FreePictures();
    // Only the timer the global points at clears it; another instance leaves it alone.
    if (HideTimer == this)
        HideTimer = nullptr;
}

void TvxHideTimer::FreeWindow()
{
    // The handle may have been destroyed elsewhere during the fade, hence the IsWindow test.
    // Source goes with the window, as it only names whose hide is running.
    if (window_ && IsWindow(window_))
        DestroyWindow(window_);
    window_ = nullptr;
    source_ = nullptr;
}

void TvxHideTimer::FreePictures()
{
    delete image_;
    image_ = nullptr;
    delete work_;
    work_ = nullptr;
}

void TvxHideTimer::Finish()
{
    // The handler and the timer are switched off before window and pictures are freed. The object
    // itself stays for the next hide.
    SetInterval(65535);
    SetOnTimer(TNotifyEvent());
    SetEnabled(false);
    FreeWindow();
    FreePictures();
}

void TvxHideTimer::Step(TObject*)
{
    if (!window_)
        return;
    // Frames 0 to stepCount_ are drawn and the call after them finishes, so 16 steps give 17
    // frames.
    if (stepIndex_ > stepCount_) {
        Finish();
        return;
    }
    // Lowered before drawing, so the first frame is already one step down. From 255 in 16 steps
    // each takes 15.94: frame 0 shows 239 and frame 15 shows 0. The lower bound keeps frame 16 at
    // 0 as well.
    alpha_ = std::max(0.0, alpha_ - alphaStep_);
    if (mode_ == atAero) {
        DrawZoomFrame(work_, image_, left_, top_, right_, bottom_);
    } else if (stepIndex_ == 0) {
        // Without zoom the picture is copied once; later frames change only the opacity.
        BitBlt(work_->Canvas()->Handle(), 0, 0, size_.cx, size_.cy, image_->Canvas()->Handle(), 0, 0, SRCCOPY);
        GdiFlush();
    }
    ShowLayered(window_, work_, static_cast<Byte>(std::lround(alpha_)));
    // The rectangle shrinks after the frame is drawn, so the first one has the full size.
    left_ += dx_;
    top_ += dy_;
    right_ -= dx_;
    bottom_ -= dy_;
    ++stepIndex_;
}

bool HideAnimationRunning() { return HideTimer && HideTimer->Running(); }

void StopHideAnimation(HWND source)
{
    // A null source stops whatever hide is running; otherwise only the hide of that very window is
    // ended, and another window's fade goes on.
    if (HideTimer && HideTimer->Running() && (!source || HideTimer->Source() == source))
        HideTimer->Finish();
}

void RunHideAnimation(HWND window, TBitmap* image, Word time, TvxAnimType mode, Byte startAlpha, HWND source)
{
    // Window and image belong to this function from here on, whatever happens: the image is freed
    // and the window destroyed on the early return too, so the caller must not touch either again.
    std::unique_ptr<TBitmap> picture(image);
    if (HideTimer && HideTimer->Running())
        HideTimer->Finish(); // the earlier hide's window goes at once
    const int steps = time / kStepMs;
    if (steps == 0 || !window || !picture || picture->Width() <= 0 || picture->Height() <= 0) {
        if (window && IsWindow(window))
            DestroyWindow(window);
        return;
    }
    if (!HideTimer)
        HideTimer = New<TvxHideTimer>(Application);
    TvxHideTimer& t = *HideTimer;
    t.stepIndex_ = 0;
    // Pictures left from an earlier hide go before the pointer is overwritten.
    t.FreePictures();
    t.image_ = picture.release();
    t.startAlpha_ = startAlpha;
    t.window_ = window;
    t.source_ = source;
    t.mode_ = mode;
    t.SetInterval(kStepMs);
    t.size_ = TSize{t.image_->Width(), t.image_->Height()};
    t.stepCount_ = steps;
    // The style has to be there before ShowLayered, since only a layered window takes such a
    // picture. WS_EX_NOACTIVATE keeps the fading window from taking the activation.
    SetWindowLongPtrA(window, GWL_EXSTYLE,
                      GetWindowLongPtrA(window, GWL_EXSTYLE) | WS_EX_LAYERED | WS_EX_NOACTIVATE);
    ShowLayered(window, t.image_, startAlpha);
    ShowWindow(window, SW_SHOWNOACTIVATE);
    RECT r{};
    GetWindowRect(window, &r);
    // Keeps the window's place but gives it the size of the picture, which may differ from the
    // size it had.
    SetWindowPos(window, HWND_TOPMOST, r.left, r.top, t.size_.cx, t.size_.cy,
                 SWP_NOOWNERZORDER | SWP_NOCOPYBITS | SWP_NOACTIVATE | SWP_NOREDRAW);
    t.work_ = CreateBitmap32(t.size_.cx, t.size_.cy);
    t.alpha_ = startAlpha;
    t.alphaStep_ = static_cast<double>(startAlpha) / steps;
    if (mode == atAero) {
        t.left_ = t.top_ = 0;
        t.right_ = t.size_.cx;
        t.bottom_ = t.size_.cy;
        // Each edge moves in by an eighth of the size over the whole fade. With a width of 400 and
        // 16 steps that is 3.125 per step, 50 on each side at the end, leaving 300 or 75 %.
        t.dx_ = static_cast<double>(t.size_.cx) / (8.0 * steps);
        t.dy_ = static_cast<double>(t.size_.cy) / (8.0 * steps);
    } else {
        t.left_ = t.top_ = t.right_ = t.bottom_ = t.dx_ = t.dy_ = 0;
    }
    if (Application && Application->Terminated()) {
        // No timer message comes any more: the fade runs here.
        while (HideTimer && HideTimer->Running()) {
            HideTimer->Step();
            Sleep(kStepMs);
        }
        return;
    }
    t.SetOnTimer(TNotifyEvent(&t, &TvxHideTimer::Step));
    // The first frame is drawn at once instead of one interval later, and the timer is enabled
    // only after it.
    t.Step();
    t.SetEnabled(true);
}

void DrawZoomFrame(TBitmap* work, TBitmap* image, double left, double top, double right, double bottom, bool clear)
{
    GdiFlush();
    const int ww = work->Width(), wh = work->Height(), iw = image->Width(), ih = image->Height();
    // With clear, everything outside the rectangle becomes fully transparent. Without it the
    // former pixels of work stay there.
    if (clear)
        for (int y = 0; y < wh; ++y)
            std::fill_n(static_cast<Cardinal*>(work->ScanLine(y)), ww, 0u);
    const int l = static_cast<int>(std::lround(left)), t = static_cast<int>(std::lround(top));
    const int r = static_cast<int>(std::lround(right)), b = static_cast<int>(std::lround(bottom));
    // An empty rectangle draws nothing, which also keeps the divisions below from dividing by
    // zero.
    if (r <= l || b <= t || iw <= 0 || ih <= 0)
        return;
    // Nearest pixels, alpha and all: a picture with a soft shadow keeps it
    // (the system's stretching is not sure to carry the alpha along).
    for (int y = std::max(0, t); y < std::min(wh, b); ++y) {
        // Maps a target row back to a source row. An image 100 high drawn from 10 to 85 gives row
        // 47 the source row 37 * 100 / 75 = 49. The product is taken in 64 bits so that it cannot
        // overflow. The loops are clipped to work while the mapping uses the unclipped edges, so a
        // part hanging outside is cut off, not squeezed.
        const int sy = std::min(ih - 1, static_cast<int>(static_cast<long long>(y - t) * ih / (b - t)));
        const auto* src = static_cast<const Cardinal*>(image->ScanLine(sy));
        auto* dst = static_cast<Cardinal*>(work->ScanLine(y));
        for (int x = std::max(0, l); x < std::min(ww, r); ++x)
            dst[x] = src[std::min(iw - 1, static_cast<int>(static_cast<long long>(x - l) * iw / (r - l)))];
    }
}

// ---- Covers ---------------------------------------------------------------------

HWND CreateCoverForm(HWND wnd)
{
    // Returns a topmost window showing wnd as it looks now, which the caller must destroy. Null
    // comes back without layered windows, for an empty window or when creation fails.
    if (!wnd || !LayeredWindowsAvailable())
        return nullptr;
    RECT r{};
    GetWindowRect(wnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0)
        return nullptr;
    HWND cover = CreateAnimationWindow(kCoverClass, TRect{r.left, r.top, r.right, r.bottom});
    if (!cover)
        return nullptr;
    std::unique_ptr<TBitmap> picture(CreateBitmap32(w, h));
    // The window DC starts at the window's top-left corner, frame included, so the copy lines up
    // with the rectangle read above.
    if (HDC dc = GetWindowDC(wnd)) {
        BitBlt(picture->Canvas()->Handle(), 0, 0, w, h, dc, 0, 0, SRCCOPY);
        ReleaseDC(wnd, dc);
    }
    MakeOpaque(picture.get());
    const TPoint at{r.left, r.top};
    // The picture is set before SWP_SHOWWINDOW, so the cover never appears empty.
    UpdateLayeredImage(cover, picture.get(), 255, &at);
    SetWindowPos(cover, HWND_TOPMOST, r.left, r.top, 0, 0,
                 SWP_NOSIZE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW | SWP_NOOWNERZORDER |
                     SWP_NOSENDCHANGING);
    return cover;
}

void ChangeUnderCover(HWND wnd, const std::function<void()>& change)
{
    // The change runs even when no cover could be made; it is then merely visible as it happens.
    const HWND cover = CreateCoverForm(wnd);
    change();
    if (cover)
        DestroyWindow(cover);
}

bool ToggleLayeredForShow(HWND wnd, bool on)
{
    const LONG_PTR ex = GetWindowLongPtrA(wnd, GWL_EXSTYLE);
    // True only when this call made the window layered, so a caller can tell whether it has
    // something to take back. An opacity of 1 out of 255 leaves the window shown but practically
    // unseen.
    if (on && LayeredWindowsAvailable()) {
        if (ex & WS_EX_LAYERED)
            return false;
        SetWindowLongPtrA(wnd, GWL_EXSTYLE, ex | WS_EX_LAYERED);
        SetLayeredWindowAttributes(wnd, 0, 1, LWA_ALPHA);
        return true;
    }
    // Reached for off, and also for on without layered windows. Clearing WS_VISIBLE by hand makes
    // the system take the window for hidden without a hide message, so a later ShowWindow really
    // shows it.
    SetWindowLongPtrA(wnd, GWL_STYLE, GetWindowLongPtrA(wnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_VISIBLE));
    SetWindowLongPtrA(wnd, GWL_EXSTYLE, ex & ~static_cast<LONG_PTR>(WS_EX_LAYERED));
    return false;
}

// ---- Dialogs ------------------------------------------------------------------------

void CaptureDialogImage(TvxDialogWnd* dialog, TBitmap* image, bool fromScreen)
{
    if (!dialog || !image || !dialog->Handle)
        return;
    const HWND wnd = dialog->Handle;
    TRect client;
    ClientRectInWindow(wnd, client);
    // Where the client starts within the image. This can differ from client.Left and client.Top,
    // which count from the window's own corner and serve as the source position below.
    const int cx = dialog->ClientOffsetX(), cy = dialog->ClientOffsetY();
    if (fromScreen) {
        if (HDC dc = GetWindowDC(wnd)) {
            BitBlt(image->Canvas()->Handle(), cx, cy, client.Width(), client.Height(), dc, client.Left, client.Top,
                   SRCCOPY);
            ReleaseDC(wnd, dc);
        }
        // Cut to the image, as the client may reach past its edges.
        const TRect r{cx, cy, std::min(image->Width(), cx + client.Width()), std::min(image->Height(), cy + client.Height())};
        GdiFlush();
        SetRectAlpha(image, r, 255, false);
        return;
    }
    HDC dc = image->Canvas()->Handle();
    // The origin moves to the client's corner and the clip keeps the children off the frame;
    // RestoreDC undoes both, so later drawing on this canvas is not shifted.
    const int saved = SaveDC(dc);
    OffsetViewportOrgEx(dc, cx, cy, nullptr);
    IntersectClipRect(dc, 0, 0, client.Width(), client.Height());
    TvxProvider::PrintChildWindows(wnd, dc);
    RestoreDC(dc, saved);
    // Around the client of a dialog with an extended border lies its
    // shadow, which keeps its own alpha.
    if (dialog->BorderForm) {
        GdiFlush();
        SetRectAlpha(image, TRect{cx, cy, std::min(image->Width(), cx + client.Width()),
                                  std::min(image->Height(), cy + client.Height())}, 255, false);
    } else {
        MakeOpaque(image);
    }
}

TBitmap* RenderDialogImage(TvxDialogWnd* dialog, bool withChildren)
{
    // A null dialog or an empty cache gives null. Otherwise the caller owns the returned bitmap.
    TBitmap* cache = dialog ? dialog->Cache() : nullptr;
    if (!cache || cache->Width() <= 0 || cache->Height() <= 0)
        return nullptr;
    // A copy, because the children are printed into it and the dialog's cache must stay without
    // them.
    TBitmap* image = CreateBitmap32(cache->Width(), cache->Height());
    BitBlt(image->Canvas()->Handle(), 0, 0, image->Width(), image->Height(), cache->Canvas()->Handle(), 0, 0, SRCCOPY);
    GdiFlush();
    if (withChildren)
        CaptureDialogImage(dialog, image, false);
    // With a border window the frame is opaque and the shadow soft, its
    // picture weighed by its alpha already, as the layered window takes it.
    if (!dialog->BorderForm)
        MakeOpaque(image);
    return image;
}

// The picture fades in on a cover of its own, also with a border window:
// the frame's repaint at the end (RDW_FRAME) makes the border window's image
// and the dialog's region anew, and the dialog paints itself meanwhile.
void AnimateDialogShow(TvxDialogWnd* dialog, Word time, Byte target, TvxAnimType mode)
{
    if (!dialog || !dialog->Handle || !LayeredWindowsAvailable())
        return;
    const HWND wnd = dialog->Handle;
    FormAnimationRunning = true;
    // Marks the background stale before RenderFrame, and the cache is fetched only afterwards, so
    // the picture is taken from the newly rendered frame.
    dialog->SkinData->BackgroundChanged = true;
    dialog->RenderFrame();
    TBitmap* cache = dialog->Cache();
    RECT r{};
    GetWindowRect(wnd, &r);
    if (!cache || cache->Width() <= 0 || cache->Height() <= 0) {
        FormAnimationRunning = false;
        return;
    }
    std::unique_ptr<TBitmap> image(RenderDialogImage(dialog, true));
    const bool topmost = (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
    HWND cover = CreateAnimationWindow(kCoverClass, TRect{r.left, r.top, r.right, r.bottom}, topmost);
    if (!cover) {
        FormAnimationRunning = false;
        return;
    }
    // The cache's top-left: past the window's with an extended border.
    const TPoint at = dialog->AnimHostOrigin();
    SetWindowPos(cover, InsertAfterFor(wnd), at.X, at.Y, image->Width(), image->Height(),
                 SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    const int steps = time / kStepMs;
    std::unique_ptr<TBitmap> work(CreateBitmap32(image->Width(), image->Height()));
    const double w = image->Width(), h = image->Height();
    // With no steps the single frame already has the full opacity.
    double alpha = steps == 0 ? target : 0;
    for (int k = 0; k <= steps; ++k) {
        TBitmap* frame = image.get();
        if (mode == atAero && steps > 0) {
            // From 75 % of the size, centred, to the whole.
            const double inset = static_cast<double>(steps - k) / steps;
            // The inset runs from 1 down to 0. At a width of 400 the first of 16 steps cuts 50
            // from each side, the eighth 25 and the last none.
            DrawZoomFrame(work.get(), image.get(), w * inset / 8, h * inset / 8, w - w * inset / 8, h - h * inset / 8);
            frame = work.get();
        }
        ShowLayered(cover, frame, static_cast<Byte>(std::lround(std::min<double>(alpha, target))));
        // Shown only once it has its first picture.
        if (k == 0)
            ShowWindow(cover, SW_SHOWNOACTIVATE);
        // Divided by steps + 1, so the loop ends just short of the target: to 255 in 16 steps each
        // adds 15 and the last frame shows 240. The ShowLayered after the loop brings the rest.
        alpha = std::min<double>(target, alpha + static_cast<double>(target) / (steps + 1));
        Sleep(kStepMs);
    }
    SetWindowRgn(cover, nullptr, FALSE);
    ShowLayered(cover, image.get(), target);
    // Cleared before the repaint, so the dialog paints itself with the flag off, still hidden by
    // the full cover.
    FormAnimationRunning = false;
    // (No WM_SETREDRAW to give back: the dialog's redrawing was never
    // switched off for the show, its cover hides it meanwhile.)
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    // The new painting has to reach the screen before the cover goes, or the dialog would flash.
    if (DesktopCompositionOn())
        Sleep(kCompositionWaitMs);
    // Moved below the dialog first, so destroying it uncovers nothing.
    SetWindowPos(cover, wnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    DestroyWindow(cover);
}

void AnimateDialogHide(TvxDialogWnd* dialog)
{
    if (!dialog || !dialog->Handle)
        return;
    FormAnimationRunning = true;
    if (FormSkinningHooks.ClearGlowEffects)
        FormSkinningHooks.ClearGlowEffects(false);
    const HWND wnd = dialog->Handle;
    TsSkinManager* manager = dialog->SkinData->GetSkinManager();
    TvxFormAnimation* hide = manager ? manager->AnimEffects()->DialogHide() : nullptr;
    TBitmap* cache = dialog->Cache();
    // A cover kept by the dialog is taken over and its pointer cleared at once. From here it is
    // either destroyed below or handed to RunHideAnimation, never left for the dialog to free
    // again.
    HWND window = dialog->CoverForm;
    const bool prepared = window != nullptr;
    dialog->CoverForm = nullptr;
    if (!hide || !cache || cache->Width() <= 0) {
        if (window && IsWindow(window))
            DestroyWindow(window);
        FormAnimationRunning = false;
        return;
    }
    // A window of its own, also with a border window: the picture holds the
    // frame and the shadow, and the border window goes with its dialog.
    if (!window) {
        const TPoint at = dialog->AnimHostOrigin();
        window = CreateAnimationWindow(kCoverClass, TRect{at.X, at.Y, at.X + cache->Width(), at.Y + cache->Height()});
    }
    // Without the picture kept when the dialog was cancelled, its children
    // are printed in: the dialog does not fade as an empty frame.
    TBitmap* image = RenderDialogImage(dialog, !prepared);
    // Passing wnd as the source lets StopHideAnimation end this fade by the dialog's handle. A
    // null image is allowed: the window is then destroyed without a fade. The timer usually goes
    // on after this returns, so the flag cleared next does not mean that the fade is over.
    RunHideAnimation(window, image, hide->Time(), hide->Mode(), 255, wnd);
    FormAnimationRunning = false;
}

// ---- The non-layered skin change --------------------------------------------------------

TOutputWindow::TOutputWindow(TComponent* owner) : TCustomControl(owner)
{
    SetText("vxOutputWindow");
    SetVisible(false);
    SetColor(static_cast<TColor>(0xFF00FF));
    SetTag(NeverSkinTag);
}

void TOutputWindow::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    // Only a cover without a parent becomes a bare popup. It follows its owner's topmost style, as
    // it would otherwise lie beneath a topmost form and hide nothing.
    if (!Parent() && !ParentWindow()) {
        params.Style = WS_POPUP;
        if (auto* owner = dynamic_cast<TWinControl*>(Owner());
            owner && owner->HandleAllocated() && (GetWindowLongPtrA(owner->Handle(), GWL_EXSTYLE) & WS_EX_TOPMOST))
            params.ExStyle |= WS_EX_TOPMOST;
        params.WndParent = Application ? Application->Handle() : nullptr;
    }
}

void TOutputWindow::WndProc(TMessage& message)
{
    // Erasing is reported as done and frame painting is swallowed, so the system does not wipe the
    // pixels drawn straight onto the window's DC.
    if (message.Msg == WM_ERASEBKGND) {
        message.Result = 1;
        return;
    }
    if (message.Msg == WM_NCPAINT) {
        message.Result = 0;
        return;
    }
    TCustomControl::WndProc(message);
}

void PrepareOutputCover(TCustomForm* form)
{
    if (!form || !form->HandleAllocated())
        return;
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    // An existing picture is kept. It is copied from the screen, so this must run while the form
    // still shows its old look.
    if (!AnimCoverBitmap) {
        AnimCoverBitmap = CreateBitmap32(form->Width(), form->Height());
        HDC screen = GetDC(nullptr);
        BitBlt(AnimCoverBitmap->Canvas()->Handle(), 0, 0, form->Width(), form->Height(), screen, r.left, r.top, SRCCOPY);
        ReleaseDC(nullptr, screen);
    }
    // The form becomes the owner, which is where CreateParams reads the topmost style.
    if (!AnimCoverWindow)
        AnimCoverWindow = New<TOutputWindow>(form);
    // A form inside a parent gets its cover as a sibling, placed in the parent's coordinates; a
    // top-level form's cover uses screen coordinates.
    if (TWinControl* parent = form->Parent()) {
        AnimCoverWindow->SetParent(parent);
        PlaceControlAfter(AnimCoverWindow, form);
        const TRect b = form->BoundsRect();
        AnimCoverWindow->SetBounds(b.Left, b.Top, b.Width(), b.Height());
        ShowWindow(AnimCoverWindow->Handle(), SW_SHOWNA);
    } else {
        AnimCoverWindow->SetBounds(r.left, r.top, r.right - r.left, r.bottom - r.top);
        SetWindowPos(AnimCoverWindow->Handle(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOACTIVATE | SWP_NOZORDER | SWP_SHOWWINDOW);
    }
}

void AnimateSkinChange(TCustomForm* form, Word time, Byte target, TvxAnimType mode)
{
    if (!form || !form->HandleAllocated())
        return;
    // The form's window is asked for its provider and answers with an object pointer. A zero
    // answer or an object of another class ends here without animation.
    const NativeInt answer =
        SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    auto* provider = dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer));
    if (!provider)
        return;
    if (LayeredWindowsAvailable()) {
        // The provider lays its former look over the form and fades it out
        // over the whole time: under it the form paints its new look live,
        // controls included, which a picture grown on a window of its own
        // would not show (nor could it follow the form's own repaints).
        provider->AnimateShow(time, target, mode);
        return;
    }
    FormAnimationRunning = true;
    if (!AnimCoverWindow)
        PrepareOutputCover(form);
    const int w = form->Width(), h = form->Height();
    std::unique_ptr<TBitmap> fresh(CreateBitmap32(w, h));
    {
        HDC dc = fresh->Canvas()->Handle();
        const int saved = SaveDC(dc);
        // No border offsets: without layered windows no form has a border
        // window around it.
        PaintControlToBitmap(fresh.get(), form, 0, 0, nullptr);
        RestoreDC(dc, saved);
    }
    std::unique_ptr<TBitmap> work(CreateBitmap32(w, h));
    if (!provider->BorderForm()) {
        // The cover takes the outline of the form, so a form with shaped corners does not show a
        // full rectangle during the blend.
        provider->CollectRegionRects();
        // After a successful SetWindowRgn the system owns the region; it may be deleted only when
        // the call failed.
        if (HRGN outline = provider->BuildOutlineRegion(0, 0))
            if (!SetWindowRgn(AnimCoverWindow->Handle(), outline, FALSE))
                DeleteObject(outline);
    }
    const int steps = time / kStepMs;
    if (HDC dc = GetWindowDC(AnimCoverWindow->Handle())) {
        int weight = 255;
        for (int k = 0; k <= steps && AnimCoverBitmap; ++k) {
            BlendBitmapsInto(work.get(), AnimCoverBitmap, fresh.get(), nullptr, static_cast<Byte>(weight));
            BitBlt(dc, 0, 0, w, h, work->Canvas()->Handle(), 0, 0, SRCCOPY);
            // In 16 steps the weight falls by 15 each time and the last blended frame still has
            // 15. The plain copy of the new picture after the loop removes that remainder.
            weight = std::max(0, weight - (steps > 0 ? 255 / steps : 255));
            Sleep(kStepMs);
        }
        BitBlt(dc, 0, 0, w, h, fresh->Canvas()->Handle(), 0, 0, SRCCOPY);
        ReleaseDC(AnimCoverWindow->Handle(), dc);
    }
    FormAnimationRunning = false;
    const HWND wnd = form->Handle();
    if (IsWindowVisible(wnd)) {
        // Gives redrawing back and repaints the form while the cover still lies over it, so the
        // form's own painting is not seen piece by piece.
        SendMessageA(wnd, WM_SETREDRAW, 1, 0);
        RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
        if (!(GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_LAYERED))
            SetWindowPos(AnimCoverWindow->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    // Both globals are emptied, so the next skin change takes a new picture instead of blending
    // from this one.
    FreeAndNil(AnimCoverWindow);
    delete AnimCoverBitmap;
    AnimCoverBitmap = nullptr;
}
