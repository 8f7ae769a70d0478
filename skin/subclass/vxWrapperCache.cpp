// The cache image of a wrapped window: its section painted over what lies
// behind it, and the corners of its border mask given back to the parent's
// background.
#include <algorithm>

#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sTextDraw.h"
#include "skin/engine/sVclUtils.h"
#include "vxSBUtils.h"

namespace {

bool WindowFocusedOrHot(HWND wnd, TsCommonData* data)
{
    // The system's focus is asked as well as the data's own flags, so either one is enough.
    if (GetFocus() == wnd || data->MouseInside || data->HasFocus)
        return true;
    // The default manager holds a single hot window, so this counts a window as hot even while its
    // own flags are clear; with no default manager nothing more is hot.
    return DefaultManager && DefaultManager->HotWindow == wnd;
}

// Text of a disabled single-line edit, which the cache shows alone.
void WriteDisabledEditText(TsCommonData* data, HWND wnd, TCustomEdit* edit)
{
    const LONG style = GetWindowLongA(wnd, GWL_STYLE), exStyle = GetWindowLongA(wnd, GWL_EXSTYLE);
    const bool bordered = (style & WS_BORDER) || (exStyle & WS_EX_CLIENTEDGE);
    // The margin by the window's own edges; the class library's edit has
    // no bevels of its own to add to it.
    const int m = !bordered ? 0 : (exStyle & WS_EX_CLIENTEDGE) ? 2 : 1;
    // With a client edge m is 2 and s is 1, so a 100 by 21 edit gets the text rectangle (3, 3, 97,
    // 19); with a plain border it is (2, 2, 98, 20), and without any border the whole control.
    const int s = bordered ? 1 : 0;
    TCanvas* canvas = data->CacheBitmap->Canvas();
    canvas->Font()->Assign(edit->Font());
    String text = edit->Text();
    // Every character is replaced before drawing, so the cache image shows the password's length
    // but not its text.
    if (edit->PasswordChar())
        text.assign(text.size(), edit->PasswordChar());
    Cardinal flags = DT_NOPREFIX | DT_SINGLELINE;
    TRect r(m + s, m + s, edit->Width() - m - s, edit->Height() - m);
    if (exStyle & WS_EX_RTLREADING) {
        flags |= DT_RTLREADING | DT_RIGHT;
        r.Right -= 1;
    }
    WriteControlText(canvas, text, false, r, flags, data, data->IsHot());
}

} // namespace

void RebuildWrapperCache(TsCommonData* data, HWND wnd, bool plainFrame)
{
    // BackgroundChanged is the request to rebuild: while it is clear the present cache stays as it
    // is, and only a run to the end clears it.
    if (!data || !wnd || !data->BackgroundChanged)
        return;
    RECT wr{};
    GetWindowRect(wnd, &wr);
    data->PrepareCache();
    TsBackdrop backdrop = EmptyBackdrop;
    const HWND parent = GetParent(wnd);
    if (parent) {
        TsBackdropQuery query;
        QueryWindowBackdrop(query, parent, false);
        // This answer puts the rebuild off. BackgroundChanged stays set, so a later call starts
        // again instead of taking the unpainted cache as finished.
        if (query.Kind == 3) {
            data->SetUpdating(true);
            return;
        }
        BackdropFromQuery(query, backdrop);
    }
    const int width = std::max<int>(0, wr.right - wr.left), height = std::max<int>(0, wr.bottom - wr.top);
    TBitmap* cache = data->CacheBitmap;
    if (cache->Width() != width || cache->Height() != height)
        cache->SetSize(width, height);
    const TRect whole(0, 0, width, height);
    TsSkinManager* manager = data->GetSkinManager();
    // The plain frame needs a real border colour from the default manager. If its low 24 bits
    // equal KeyColor, the section is painted below instead, even though plainFrame was asked for.
    if (plainFrame && DefaultManager && DefaultManager->SkinData &&
        (DefaultManager->SkinData->BorderColor & 0xFFFFFF) != KeyColor) {
        FillRect32(cache, whole, ColorToRGB(clWindow), 0xFF);
        HDC dc = cache->Canvas()->Handle();
        HBRUSH frame = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(DefaultManager->SkinData->BorderColor)));
        const RECT fr{0, 0, width, height};
        FrameRect(dc, &fr, frame);
        DeleteObject(frame);
    } else if (manager && manager->IsValidSkinIndex(data->SectionIndex)) {
        // A window without a parent gets its section too, over the empty
        // backdrop at its screen place: a wrapped popup or top-level edit
        // would otherwise show nothing of the skin.
        POINT p{wr.left, wr.top};
        // With a parent, p is turned from screen into the parent's client coordinates, matching
        // the parent's backdrop; without one the call is skipped and p stays a screen position. If
        // the conversion fails, no section is painted.
        if (!parent || ScreenToClient(parent, &p)) {
            const int state = WindowFocusedOrHot(wnd, data) && HasHotLook(data) ? 1 : 0;
            PaintControlSection(data, backdrop, state, whole, TPoint(p.x, p.y), cache, !plainFrame);
        }
    }
    TControl* owner = data->HostControl;
    auto* edit = dynamic_cast<TEdit*>(owner);
    // The text goes in before the disabled look below, so that the look is applied to the finished
    // picture, text included.
    if (edit && !IsWindowEnabled(wnd))
        WriteDisabledEditText(data, wnd, edit);
    if (owner && !owner->Enabled()) {
        // Blended is the preset. The command carries the address of this local, so a handler can
        // overwrite it with another mask, and without an answer the preset stands.
        Byte kind = static_cast<Byte>(TsDisabledKind{dkBlended}.Mask());
        SendSkinCommand(wnd, SKC_GETDISABLEDKIND, reinterpret_cast<NativeInt>(&kind));
        TsBackdrop parentBackdrop;
        data->GetParentBackdrop(parentBackdrop);
        ApplyDisabledLook(cache, TsDisabledKind::FromMask(kind), owner->Parent(),
                          TPoint(owner->Left(), owner->Top()), parentBackdrop);
    }
    data->BackgroundChanged = false;
}

void RestoreWrapperCorners(TsCommonData* data, int state, TvxMainWnd* wrapper)
{
    TsSkinManager* manager = data ? data->GetSkinManager() : nullptr;
    if (!manager || wrapper->InDialog || !manager->IsValidImgIndex(data->BorderMaskIndex) || !data->CacheBitmap ||
        wrapper->Width <= 1 || wrapper->Height <= 1)
        return;
    TsBackdrop backdrop;
    GetWindowParentBackdrop(wrapper->Handle, backdrop);
    // This is a copy, so the count, type and rectangle filled in below do not reach the manager's
    // own mask entry.
    TsMaskData mask = manager->Masks[data->BorderMaskIndex];
    TBitmap* source = mask.Bmp ? mask.Bmp : manager->MasterBitmap;
    if (mask.Bmp && mask.ImageCount == 0) {
        // An own image without a count holds the usual three states.
        mask.ImageCount = 3;
        mask.MaskType = 1;
        mask.R = TRect(0, 0, mask.Bmp->Width(), mask.Bmp->Height());
    }
    const int frameWidth = MaskFrameWidth(mask), frameHeight = MaskStateHeight(mask);
    if (!source || frameWidth <= 0 || frameHeight <= 0)
        return;
    // A state beyond the last image takes the last one: state 5 of 3 images becomes 2. The inner
    // max keeps the range valid when the count is 0.
    state = std::clamp(state, 0, std::max(0, mask.ImageCount - 1));
    const int imageLeft = mask.R.Left + frameWidth * state, imageTop = mask.R.Top;
    TColor fill = 0xFF00FF;
    if (backdrop.Bmp) {
        // Moves the backdrop's origin to the wrapper's place in its parent, so that cache
        // coordinates can simply be added to it in the loop.
        backdrop.X += wrapper->PosInParent.X;
        backdrop.Y += wrapper->PosInParent.Y;
    } else {
        fill = ColorToRGB(backdrop.FillColor);
    }
    // Neither a picture nor a usable colour lies behind the window, so the corners stay as
    // painted.
    if (!backdrop.Bmp && (fill & 0xFFFFFF) == KeyColor)
        return;
    TBitmap* cache = data->CacheBitmap;
    const int w = cache->Width(), h = cache->Height();
    const int wl = mask.WL, wt = mask.WT, wr = mask.WR, wb = mask.WB;
    // Each corner: its place in the cache and in the mask image.
    struct Corner {
        int cx, cy, mx, my, cw, ch;
    };
    // Cache and mask image can differ in size, so each corner is measured from its own edge. With
    // WR 4, a cache 100 wide and a frame 12 wide, the right corners start at 96 in the cache and
    // at 8 in the frame.
    const Corner corners[] = {
        {0, 0, 0, 0, wl, wt},
        {0, h - wb, 0, frameHeight - wb, wl, wb},
        {w - wr, h - wb, frameWidth - wr, frameHeight - wb, wr, wb},
        {w - wr, 0, frameWidth - wr, 0, wr, wt},
    };
    for (const Corner& c : corners) {
        for (int y = 0; y < c.ch; ++y) {
            for (int x = 0; x < c.cw; ++x) {
                const int tx = c.cx + x, ty = c.cy + y;
                const int mx = imageLeft + c.mx + x, my = imageTop + c.my + y;
                // Borders may be larger than a small window or the image, so each pixel is checked
                // against both. The last two tests also stop at the state's own frame, since the
                // next state's image may follow it in the same bitmap.
                if (tx < 0 || ty < 0 || tx >= w || ty >= h || mx < 0 || my < 0 || mx >= source->Width() ||
                    my >= source->Height() || c.mx + x >= frameWidth || c.my + y >= frameHeight)
                    continue;
                const Cardinal pixel = GetPixel32(source, mx, my);
                // Key-coloured in the image: the mask's transparent part
                // (whatever alpha byte a 32-bit image carries there).
                if ((pixel & 0xFFFFFF) != KeyColor)
                    continue;
                Cardinal value;
                if (backdrop.Bmp) {
                    const int bx = tx + backdrop.X, by = ty + backdrop.Y;
                    // The backdrop's picture does not reach this place, so the cache keeps its
                    // pixel.
                    if (bx < 0 || by < 0 || bx >= backdrop.Bmp->Width() || by >= backdrop.Bmp->Height())
                        continue;
                    value = GetPixel32(backdrop.Bmp, bx, by);
                } else {
                    const auto c = static_cast<Cardinal>(fill);
                    // A colour value holds red in its lowest byte, a bitmap pixel blue, so the
                    // outer bytes change places: 0x112233 becomes 0x332211.
                    value = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
                }
                // Alpha is forced to opaque whatever the backdrop's pixel carried. The write takes
                // the cache as four bytes a pixel.
                static_cast<Cardinal*>(cache->ScanLine(ty))[tx] = value | 0xFF000000;
            }
        }
    }
}

bool WrapperCacheStale(TvxMainWnd* wrapper)
{
    // The bounds are read afresh first, because the size comparison below relies on the wrapper's
    // Width and Height.
    ReadChildWindowBounds(wrapper->Handle, wrapper);
    TsCommonData* data = wrapper->SkinData;
    TBitmap* cache = data->CacheBitmap;
    if (!data->BackgroundChanged && cache && cache->Width() == wrapper->Width && cache->Height() == wrapper->Height)
        return false;
    // The cache may not exist before this call, so the pointer is read again after it.
    data->PrepareCache();
    cache = data->CacheBitmap;
    if (cache->Width() != wrapper->Width || cache->Height() != wrapper->Height)
        cache->SetSize(wrapper->Width, wrapper->Height);
    // The cache now has the right size but not its picture: the caller has to paint it, and
    // BackgroundChanged is left for the caller to clear.
    return true;
}
