/*
 * Draws a halo from a skin mask into a 32-bit bitmap and shows it once, as a layered form laid
 * around a control. AddGlowEffect looks up the mask, enters a new effect in the id map and has
 * Show build the window, backing out if that throws. Removing and clearing take effects off the
 * map before freeing them, so the map holds no half-freed effect. The engine reaches these
 * functions through hook pointers that StartGlow sets and StopGlow resets.
 */
#include "vxGlow.h"

#include <map>

#include "classlib/core/Scoped.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"

bool FreeingGlowWindow = false;

namespace {

// The halos by id (TvxGlowEffects), kept as a map rather than a growing
// array with empty slots. The ids run on across clears (never given twice), so a
// control that still holds an id from before a clear cannot remove a halo
// made since.
std::map<int, TvxGlowEffect*>& GlowList()
{
    // A function-local static is built on first use, so the map does not depend on the order in
    // which static objects start up.
    static std::map<int, TvxGlowEffect*> list;
    return list;
}
int nextGlowId = 0;

// AC_SRC_ALPHA takes the bitmap's alpha pixel by pixel; the constant alpha of 255 adds no further
// fading.
BLENDFUNCTION GlowBlend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// Lowers the flag even when deleting the form throws. It does not count, so scopes must not be
// nested.
struct FreeingScope {
    FreeingScope() { FreeingGlowWindow = true; }
    ~FreeingScope() { FreeingGlowWindow = false; }
};

} // namespace

TvxGlowEffect::TvxGlowEffect(TsSkinManager* manager) : manager_(manager) {}

TvxGlowEffect::~TvxGlowEffect()
{
    delete alpha_;
    if (!window_)
        return;
    // Messages sent while the form goes away must not reach WndProc of an effect that is itself
    // being destroyed.
    window_->SetWindowProc(savedProc_);
    // Release leaves the freeing to the message loop, so the form can finish a message it is
    // handling. With the manager going or the application ending, that loop may not run again, so
    // the form is deleted at once.
    const bool now = (manager_ && manager_->ComponentState().Contains(csDestroying)) || !Application ||
                     Application->Terminated();
    if (now) {
        FreeingScope scope;
        delete window_;
    } else {
        window_->Release();
    }
    window_ = nullptr;
}

void TvxGlowEffect::FreeWindow()
{
    if (!window_)
        return;
    window_->SetWindowProc(savedProc_);
    FreeingScope scope;
    delete window_;
    // A null window_ makes the destructor skip its own window part.
    window_ = nullptr;
}

void TvxGlowEffect::Render(int width, int height)
{
    delete alpha_;
    alpha_ = CreateBitmap32(width, height);
    // Starts fully transparent, so an invalid mask index leaves an invisible picture.
    FillRect32(alpha_, TRect{0, 0, width, height}, 0, 0);
    if (manager_ && manager_->IsValidImgIndex(MaskIndex))
        PaintMaskRect(alpha_, TRect{0, 0, width, height}, false, manager_, false, 0, manager_->Masks[MaskIndex],
                      EmptyBackdrop);
}

void TvxGlowEffect::WndProc(TMessage& message)
{
    // HTTRANSPARENT passes the hit test on to the window below in the same thread, so the halo
    // does not take the mouse from its control.
    if (message.Msg == WM_NCHITTEST) {
        message.Result = HTTRANSPARENT;
        return;
    }
    savedProc_(message);
}

void TvxGlowEffect::Show(const TRect& r, const TRect& clip, HWND wnd)
{
    // An effect shows one window at a time. The manager must not be null here, which AddGlowEffect
    // ensures.
    if (window_)
        return;
    const int l = manager_->MaskWidthLeft(MaskIndex), t = manager_->MaskWidthTop(MaskIndex);
    const int rt = manager_->MaskWidthRight(MaskIndex), b = manager_->MaskWidthBottom(MaskIndex);
    const int m = Margin;
    window_ = new TForm(nullptr);
    window_->SetTag(-98);
    savedProc_ = window_->WindowProc();
    window_->SetWindowProc(TWndMethod(this, &TvxGlowEffect::WndProc));
    window_->SetControlStyle(TControlStyle(window_->ControlStyle()).Exclude(csCaptureMouse));
    window_->SetBorderStyle(bsNone);
    window_->SetVisible(false);

    // The halo reaches past R by the mask's border less the margin. With borders of 10, a margin
    // of 4 and R of 100 x 20 that is 6 pixels on each side, so 112 x 32.
    int w = r.Width() + l + rt - 2 * m;
    int h = r.Height() + t + b - 2 * m;
    GlowBlend.SourceConstantAlpha = 255;
    Render(w, h);

    int x0 = 0, y0 = 0;
    // A side loses its halo where the clip stops short of R. With the numbers above and a clip
    // from 20 to 100 across, x0 is 10 + 20 - 4 = 26 and rightCut is 0, so w becomes 86: 80 pixels
    // of control and 6 of halo on the right.
    if (!(clip.Width() == r.Width() && clip.Height() == r.Height())) {
        x0 = clip.Left != 0 ? l + clip.Left - m : 0;
        y0 = clip.Top != 0 ? t + clip.Top - m : 0;
        const int rightCut = r.Width() == clip.Right ? 0
                             : x0 != 0               ? w - x0 - clip.Width()
                                                     : r.Width() + rt - clip.Width() - m;
        const int bottomCut = r.Height() == clip.Bottom ? 0
                              : y0 != 0                 ? h - y0 - clip.Height()
                                                        : r.Height() + b - clip.Height() - m;
        w -= x0 + rightCut;
        h -= y0 + bottomCut;
        // A cut at the right or bottom just needs a smaller size, since the update reads from the
        // picture's top left. A cut at the left or top needs the picture moved there.
        if (x0 != 0 || y0 != 0) {
            TBitmap* cropped = CreateBitmap32(w, h);
            BitBlt(cropped->Canvas()->Handle(), 0, 0, w, h, alpha_->Canvas()->Handle(), x0, y0, SRCCOPY);
            delete alpha_;
            alpha_ = cropped;
        }
    }

    window_->SetBounds(0, 0, w, h);
    HWND after = HWND_TOPMOST;
    if (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        window_->SetFormStyle(fsStayOnTop);
    } else {
        // SetWindowPos puts a window behind the one it is given, so naming the neighbour above Wnd
        // lands the halo directly over Wnd.
        after = wnd ? GetWindow(wnd, GW_HWNDPREV) : nullptr;
        if (!after)
            after = wnd;
    }
    const int x = r.Left + m + x0 - l, y = r.Top + m + y0 - t;
    HWND glow = window_->Handle();
    SetWindowLongPtrA(glow, GWL_EXSTYLE,
                      GetWindowLongPtrA(glow, GWL_EXSTYLE) | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW |
                          WS_EX_TRANSPARENT);
    SetWindowPos(glow, after, x, y, 0, 0, SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
    window_->SetBounds(x, y, w, h);

    HDC screen = GetDC(nullptr);
    SIZE size{w, h};
    POINT source{0, 0};
    // The null position keeps the place set above. The system keeps its own copy of the picture,
    // so alpha_ can be freed afterwards.
    UpdateLayeredWindow(glow, screen, nullptr, &size, alpha_->Canvas()->Handle(), &source, 0, &GlowBlend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
    ShowWindow(glow, SW_SHOWNOACTIVATE);
    delete alpha_;
    alpha_ = nullptr;
}

int AddGlowEffect(const TRect& r, const TRect& clip, const String& section, const String& maskName, int margin,
                  Byte, HWND wnd, TsSkinManager* manager)
{
    if (!LayeredWindowsAvailable())
        return -1;
    if (!manager)
        manager = DefaultManager;
    if (!manager)
        return -1;
    const Integer mask = manager->FindMask(section, maskName + "0");
    if (mask < 0)
        return -1;
    auto* effect = new TvxGlowEffect(manager);
    effect->Margin = margin;
    effect->MaskIndex = mask;
    const int id = nextGlowId++;
    GlowList()[id] = effect;
    {
        // The effect is already in the map when Show runs, so a throw must take it out again. Its
        // id is then skipped.
        TScopeExit undoOnError([&] {
            GlowList().erase(id);
            delete effect;
        });
        effect->Show(r, clip, wnd);
        undoOnError.Dismiss();
    }
    return id;
}

void RemoveGlowEffect(int& id)
{
    auto it = GlowList().find(id);
    if (id < 0 || it == GlowList().end())
        return;
    TvxGlowEffect* effect = it->second;
    // Off the map first, so a call that comes back here during the freeing cannot free the effect
    // twice.
    GlowList().erase(it);
    effect->FreeWindow();
    delete effect;
    id = -1;
}

void ClearGlowEffects(bool restoreProcedures)
{
    std::map<int, TvxGlowEffect*> list = std::move(GlowList());
    GlowList().clear();
    for (auto& [id, effect] : list) {
        // The saved procedure is given back either way. True deletes the form at once; false lets
        // the destructor choose between that and Release.
        if (restoreProcedures)
            effect->FreeWindow();
        delete effect;
    }
}

TvxGlowEffect* GlowEffectOf(int id)
{
    auto it = GlowList().find(id);
    return it == GlowList().end() ? nullptr : it->second;
}

int GlowEffectCount() { return static_cast<int>(GlowList().size()); }

namespace {
int AddFromLink(const TRect& rect, const TRect& clip, const String& section, TsSkinManager* manager, HWND owner,
                int alpha, int margin, const String& maskName)
{
    return AddGlowEffect(rect, clip, section, maskName, margin, static_cast<Byte>(alpha), owner, manager);
}

// The index is a copy, so the caller's own id does not become -1.
void RemoveFromLink(int index) { RemoveGlowEffect(index); }

void StartGlow()
{
    GlowHooks.Add = &AddFromLink;
    GlowHooks.Remove = &RemoveFromLink;
    // The manager clears the halos when a skin comes or goes and when it is freed.
    FormSkinningHooks.ClearGlowEffects = static_cast<void (*)(bool)>(&ClearGlowEffects);
}

void StopGlow()
{
    // Halos still open go first, since the engine cannot reach them once the hooks are reset.
    ClearGlowEffects(false);
    FormSkinningHooks.ClearGlowEffects = nullptr;
    GlowHooks = TsGlowHooks{};
}
const TUnitRegistration registration("vxGlow", urSkin + 1, &StartGlow, &StopGlow);
} // namespace
