#include "sBackdrop.h"

#include "classlib/controls/Controls.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "sMessages.h"
#include "sSkinManager.h"
#include "sUtils.h"
#include "sVclUtils.h"

namespace {

// Paints the window (or control) that gave no answer into the query's DC,
// its origin moved to the child's and clipped to the wanted area.
template <class Send>
void PaintInto(TsBackdropQuery& query, Send send)
{
    // The DC's state comes back also when a painter raises.
    const int saved = SaveDC(query.DC);
    const TScopeExit restore([&] { RestoreDC(query.DC, saved); });
    POINT old;
    OffsetViewportOrgEx(query.DC, -query.X, -query.Y, &old);
    query.ClipRect.Left += query.X;
    query.ClipRect.Right += query.X;
    query.ClipRect.Top += query.Y;
    query.ClipRect.Bottom += query.Y;
    IntersectClipRect(query.DC, query.ClipRect.Left, query.ClipRect.Top, query.ClipRect.Right,
                      query.ClipRect.Bottom);
    send(WM_ERASEBKGND);
    send(WM_PAINT);
}

} // namespace

bool QueryWindowBackdrop(TsBackdropQuery& query, HWND window, bool draw)
{
    const bool drawAsked = query.DrawRequested;
    query.Kind = 0;
    query.DrawRequested = draw;
    SendMessageA(window, SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&query));
    if (query.Kind != 0)
        return true;
    if (drawAsked) {
        PaintInto(query, [&](UINT msg) { SendMessageA(window, msg, reinterpret_cast<WPARAM>(query.DC), 0); });
        return false;
    }
    // A window of no skin shows the skin's background colour.
    query.Color = DefaultManager ? DefaultManager->GetGlobalColor() : clBtnFace;
    query.Kind = 1;
    return false;
}

bool QueryControlBackdrop(TsBackdropQuery& query, TControl* control, bool draw)
{
    query.Kind = 0;
    query.DrawRequested = draw;
    if (!control) {
        query.Kind = 1;
        query.Color = DefaultManager ? DefaultManager->GetGlobalColor() : clBtnFace;
        return false;
    }
    auto* win = dynamic_cast<TWinControl*>(control);
    if (win && win->HandleAllocated())
        SendMessageA(win->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG),
                     reinterpret_cast<LPARAM>(&query));
    else
        control->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<NativeInt>(&query));
    if (query.Kind != 0)
        return true;
    if (draw) {
        PaintInto(query,
                  [&](UINT msg) { control->Perform(msg, reinterpret_cast<NativeUInt>(query.DC), 0); });
        return false;
    }
    // No answer and no drawing asked: what shows behind the asker is this
    // control's colour (a skinned control's colour answer, black included,
    // else its own Color). Kind 0 never leaves here, so a caller always gets
    // something to paint over and none needs a fallback of its own.
    query.Kind = 1;
    query.Color = static_cast<TColor>(GetControlBackColor(control));
    return false;
}

void BackdropFromQuery(const TsBackdropQuery& query, TsBackdrop& backdrop)
{
    if (query.Kind == 2) {
        backdrop = MakeBackdrop(query.Bmp, query.X, query.Y);
        return;
    }
    backdrop.X = query.X;
    backdrop.Y = query.Y;
    backdrop.Ready = false;
    backdrop.FillColor = static_cast<TColor>(ColorToRGB(query.Color));
    backdrop.Bmp = nullptr;
}
