/*
 * Draws a tooltip-style popup with plain GDI calls. The constructor takes over the system's hint
 * font and colours, and measuring and painting use that same font and the same text flags, so
 * lines break alike in both. A caller measures the text, moves the resulting rectangle to its
 * place on the screen and then activates the window, which keeps the text for painting to read
 * back.
 */
#include "HintWindow.h"

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "Forms.h"

namespace {

// The system's tooltip font (its status font), in the screen's charset.
HFONT HintFont()
{
    NONCLIENTMETRICSA metrics{};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0))
        return nullptr;
    metrics.lfStatusFont.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectA(&metrics.lfStatusFont);
}

// DT_NOPREFIX shows an ampersand as itself instead of underlining the letter after it.
constexpr UINT kTextFlags = DT_LEFT | DT_NOPREFIX | DT_WORDBREAK;

} // namespace

THintWindow::THintWindow(TComponent* owner) : TCustomControl(owner)
{
    SetVisible(false);
    SetColor(clInfoBk);
    // Without a system font the control keeps the font it already has.
    if (HFONT font = HintFont())
        Font()->SetHandle(font);
    Font()->SetColor(clInfoText);
}

void THintWindow::CreateParams(TCreateParams& params)
{
    TCustomControl::CreateParams(params);
    params.Style = WS_POPUP | WS_BORDER;
    params.ExStyle |= WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
    params.WindowClassStyle |= CS_SAVEBITS;
    // The application's window becomes the owner, so the popup stays above it.
    if (!params.WndParent && Application)
        params.WndParent = Application->Handle();
}

TRect THintWindow::CalcHintRect(int maxWidth, const String& hint)
{
    // DT_CALCRECT draws nothing and only adjusts r. Text 100 pixels wide gives 106: two for the
    // border and two on either side.
    RECT r{0, 0, maxWidth, 0};
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    DrawTextA(dc, hint.c_str(), static_cast<int>(hint.size()), &r, kTextFlags | DT_CALCRECT);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    // The border and a margin of two pixels beside the text.
    return TRect{0, 0, r.right + 6, r.bottom + 2};
}

void THintWindow::ActivateHint(const TRect& rect, const String& hint)
{
    SetText(hint);
    SetBounds(rect.Left, rect.Top, rect.Width(), rect.Height());
    SetWindowPos(Handle(), HWND_TOPMOST, rect.Left, rect.Top, rect.Width(), rect.Height(),
                 SWP_SHOWWINDOW | SWP_NOACTIVATE);
    Invalidate();
}

void THintWindow::Paint()
{
    TCanvas* canvas = Canvas();
    RECT r{0, 0, ClientWidth(), ClientHeight()};
    HDC dc = canvas->Handle();
    HBRUSH brush = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(Color())));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    const String text = Text();
    r.left += 2;
    r.top += 1;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &r, kTextFlags);
    SelectObject(dc, old);
}
