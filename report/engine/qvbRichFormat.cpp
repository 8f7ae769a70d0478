// Formatting rich text into a rectangle of a device. The system's library
// does it through EM_FORMATRANGE; where that message is left unimplemented
// (Wine's library answers it with 0 and changes nothing), the control does
// the same work in its own window: the window is given the rectangle's width,
// the library wraps the lines, their positions tell what fits, and the
// window paints itself into the device (WM_PRINTCLIENT). Layout is then the
// screen's, and the device receives it scaled from screen pixels.
#include "qvbRichEdit.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "classlib/core/Scoped.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Streams.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbPrinter.h"
#include <richedit.h>

namespace {

int systemFormats = -1; // unknown until first asked

// A rich-edit window of the library, made only to ask it one question.
bool ProbeSystemFormatting()
{
    HWND wnd = CreateWindowExA(0, RichEditLevel() == 1 ? "RICHEDIT" : "RichEdit20A", "x", WS_POPUP | ES_MULTILINE, 0,
                               0, 100, 100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!wnd)
        return false;
    HDC dc = GetDC(nullptr);
    FORMATRANGE fr{};
    fr.hdc = fr.hdcTarget = dc;
    fr.rc = fr.rcPage = {0, 0, 1440 * 5, 1440 * 5};
    fr.chrg = {0, -1};
    LRESULT fitted = SendMessageA(wnd, EM_FORMATRANGE, 0, reinterpret_cast<LPARAM>(&fr));
    SendMessageA(wnd, EM_FORMATRANGE, 0, 0);
    ReleaseDC(nullptr, dc);
    DestroyWindow(wnd);
    return fitted > 0;
}

// Catches the size the control asks for when told to report it.
class RequestedSize : public TObject {
public:
    TRect Rect{};
    bool Seen = false;
    void Handle(TObject*, const TRect& r)
    {
        Rect = r;
        Seen = true;
    }
};

// The window's place and formatting rectangle, put back when the layout
// work is done, so that a control on a form keeps its look.
class KeepWindowLayout {
public:
    explicit KeepWindowLayout(HWND wnd) : wnd_(wnd)
    {
        GetWindowRect(wnd, &window_);
        MapWindowPoints(nullptr, GetParent(wnd), reinterpret_cast<POINT*>(&window_), 2);
        SendMessageA(wnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format_));
    }
    ~KeepWindowLayout()
    {
        SetWindowPos(wnd_, nullptr, window_.left, window_.top, window_.right - window_.left,
                     window_.bottom - window_.top, SWP_NOZORDER | SWP_NOACTIVATE);
        SendMessageA(wnd_, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format_));
    }
    KeepWindowLayout(const KeepWindowLayout&) = delete;
    KeepWindowLayout& operator=(const KeepWindowLayout&) = delete;

private:
    HWND wnd_;
    RECT window_{};
    RECT format_{};
};

int TwipsToPixels(int twips, int dpi)
{
    return static_cast<int>(std::lround(static_cast<double>(twips) * dpi / 1440));
}

int PixelsToTwips(int pixels, int dpi)
{
    return static_cast<int>(std::lround(static_cast<double>(pixels) * 1440 / dpi));
}

// Only the lines that fit are shown: the window ends below them (a window
// is no taller than the system allows).
void FitWindowToLines(HWND wnd, int width, int fitted, int frameX, int frameY)
{
    int shown = std::clamp(fitted, 1, 30000);
    SetWindowPos(wnd, nullptr, 0, 0, width + frameX, shown + frameY,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOREDRAW);
    RECT rect{0, 0, width, shown};
    SendMessageA(wnd, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&rect));
    SendMessageA(wnd, WM_VSCROLL, SB_TOP, 0);
}

} // namespace

bool TVkCustomRichEdit::SystemFormatsRanges()
{
    if (systemFormats < 0)
        systemFormats = ProbeSystemFormatting() ? 1 : 0;
    return systemFormats == 1;
}

TVkCustomRichEdit::TLayout TVkCustomRichEdit::LayOut(int width, int height)
{
    HWND wnd = Handle();
    TLayout result;
    result.FirstOut = TextLength();
    if (result.FirstOut == 0)
        return result;
    // The window takes the layout's width (its frame around it), so that
    // the library wraps the lines as they will stand on the device.
    RECT window{}, client{};
    GetWindowRect(wnd, &window);
    GetClientRect(wnd, &client);
    int frameX = (window.right - window.left) - client.right;
    int frameY = (window.bottom - window.top) - client.bottom;
    int shown = std::clamp(height, 1, 30000);
    // A run's Cancel is heard while a long text is laid out at the width.
    if (!RelayOut([&] {
            SetWindowPos(wnd, nullptr, 0, 0, width + frameX, shown + frameY,
                         SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOREDRAW);
            RECT format{0, 0, width, shown};
            SendMessageA(wnd, EM_SETRECT, 0, reinterpret_cast<LPARAM>(&format));
            SendMessageA(wnd, WM_VSCROLL, SB_TOP, 0);
        }))
        return TLayout{};

    // The height of the whole text, as the control reports it.
    RequestedSize requested;
    TRichEditResizeEvent saved = OnResizeRequest;
    OnResizeRequest = TRichEditResizeEvent(&requested, &RequestedSize::Handle);
    LRESULT mask = SendMessageA(wnd, EM_GETEVENTMASK, 0, 0);
    SendMessageA(wnd, EM_SETEVENTMASK, 0, mask | ENM_REQUESTRESIZE);
    SendMessageA(wnd, EM_REQUESTRESIZE, 0, 0);
    SendMessageA(wnd, EM_SETEVENTMASK, 0, mask);
    OnResizeRequest = saved;

    // No limit: the whole text fits, as tall as the control reports it.
    if (height == kUnlimitedHeight && requested.Seen) {
        result.Fitted = requested.Rect.Bottom - requested.Rect.Top;
        if (!RelayOut([&] { FitWindowToLines(wnd, width, result.Fitted, frameX, frameY); }))
            return TLayout{};
        return result;
    }
    // Line tops from the first line's; a line fits when its bottom (the next
    // line's top, or the text's end) is within the height.
    int lines = static_cast<int>(SendMessageA(wnd, EM_GETLINECOUNT, 0, 0));
    std::vector<int> tops;
    std::vector<int> starts;
    int origin = 0;
    for (int i = 0; i < lines; ++i) {
        int start = static_cast<int>(SendMessageA(wnd, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        if (start < 0)
            break;
        POINTL p{};
        SendMessageA(wnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), start);
        if (i == 0)
            origin = p.y;
        tops.push_back(p.y - origin);
        starts.push_back(start);
        // The first line starting below the height ends the search: the
        // lines after it are out as well.
        if (tops.back() > height)
            break;
    }
    int total = requested.Seen ? requested.Rect.Bottom - requested.Rect.Top : 0;
    if (!tops.empty() && total < tops.back())
        total = tops.back();
    result.Fitted = total;
    for (size_t i = 0; i < tops.size(); ++i) {
        int bottom = i + 1 < tops.size() ? tops[i + 1] : total;
        if (bottom > height) {
            result.FirstOut = starts[i];
            result.Fitted = tops[i];
            break;
        }
    }
    if (!RelayOut([&] { FitWindowToLines(wnd, width, result.Fitted, frameX, frameY); }))
        return TLayout{};
    return result;
}

namespace {

// One character's format, compared to find runs.
bool SameFormat(const CHARFORMAT2W& a, const CHARFORMAT2W& b)
{
    return a.yHeight == b.yHeight && a.dwEffects == b.dwEffects && a.crTextColor == b.crTextColor &&
           a.bCharSet == b.bCharSet && a.wWeight == b.wWeight && lstrcmpW(a.szFaceName, b.szFaceName) == 0;
}

} // namespace

// Printers get the text itself, run by run, at the places the control's
// layout gives: some printer drivers misplace glyphs of a painting scaled
// from screen pixels, and text drawn at the device's own size stays text in
// what the printer makes of it.
void TVkCustomRichEdit::PaintRuns(HDC dc, const TRect& target, int width, int height, int firstOut)
{
    HWND wnd = Handle();
    double sx = static_cast<double>(target.Right - target.Left) / width;
    double sy = static_cast<double>(target.Bottom - target.Top) / height;
    int dpiY = ScreenPixelsPerInch();
    int lines = static_cast<int>(SendMessageW(wnd, EM_GETLINECOUNT, 0, 0));
    // Positions are the window's: the formatting rectangle is the origin.
    RECT format{};
    SendMessageW(wnd, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&format));
    POINTL origin{format.left, format.top};
    CHARRANGE savedSel{};
    SendMessageW(wnd, EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&savedSel));
    int savedDC = SaveDC(dc);
    IntersectClipRect(dc, target.Left, target.Top, target.Right, target.Bottom);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    auto formatAt = [&](int pos) {
        CHARFORMAT2W cf{};
        cf.cbSize = sizeof(cf);
        CHARRANGE r{pos, pos + 1};
        SendMessageW(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&r));
        SendMessageW(wnd, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
        return cf;
    };
    auto draw = [&](int from, int to, const CHARFORMAT2W& cf) {
        WideString text = WideTextBetween(from, to);
        while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
            text.pop_back();
        if (text.empty())
            return;
        POINTL p{};
        SendMessageW(wnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&p), from);
        LOGFONTW lf{};
        lf.lfHeight = -static_cast<LONG>(std::lround(cf.yHeight / 20.0 * dpiY / 72 * sy));
        lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : (cf.wWeight ? cf.wWeight : FW_NORMAL);
        lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
        lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
        lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
        lf.lfCharSet = cf.bCharSet;
        lstrcpynW(lf.lfFaceName, cf.szFaceName, LF_FACESIZE);
        HFONT font = CreateFontIndirectW(&lf);
        HGDIOBJ old = SelectObject(dc, font);
        SetTextColor(dc, (cf.dwEffects & CFE_AUTOCOLOR) ? GetSysColor(COLOR_WINDOWTEXT) : cf.crTextColor);
        // Each character where the layout puts it: the device's glyphs are
        // a little wider or narrower than the screen's.
        int n = static_cast<int>(text.size());
        std::vector<INT> dx(static_cast<size_t>(n), 0);
        LONG previous = p.x;
        for (int k = 1; k < n; ++k) {
            POINTL q{};
            SendMessageW(wnd, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&q), from + k);
            dx[static_cast<size_t>(k) - 1] = static_cast<INT>(std::lround((q.x - previous) * sx));
            previous = q.x;
        }
        SIZE last{};
        GetTextExtentPoint32W(dc, &text[static_cast<size_t>(n) - 1], 1, &last);
        dx[static_cast<size_t>(n) - 1] = last.cx;
        ExtTextOutW(dc, target.Left + static_cast<int>(std::lround((p.x - origin.x) * sx)),
                    target.Top + static_cast<int>(std::lround((p.y - origin.y) * sy)), 0, nullptr, text.data(), n,
                    dx.data());
        SelectObject(dc, old);
        DeleteObject(font);
    };
    for (int line = 0; line < lines; ++line) {
        int start = static_cast<int>(SendMessageW(wnd, EM_LINEINDEX, static_cast<WPARAM>(line), 0));
        if (start < 0 || start >= firstOut)
            break;
        int end = static_cast<int>(SendMessageW(wnd, EM_LINEINDEX, static_cast<WPARAM>(line + 1), 0));
        if (end < 0 || end > firstOut)
            end = firstOut;
        int runStart = start;
        CHARFORMAT2W runFormat = formatAt(start);
        for (int i = start + 1; i < end; ++i) {
            CHARFORMAT2W cf = formatAt(i);
            if (!SameFormat(cf, runFormat)) {
                draw(runStart, i, runFormat);
                runStart = i;
                runFormat = cf;
            }
        }
        draw(runStart, end, runFormat);
    }
    RestoreDC(dc, savedDC);
    SendMessageW(wnd, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&savedSel));
}

void TVkCustomRichEdit::PaintLayout(HDC dc, const TRect& target, int width, int height, int firstOut,
                                    bool transparent)
{
    if (height <= 0 || target.Right <= target.Left || target.Bottom <= target.Top)
        return;
    if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY) {
        PaintRuns(dc, target, width, height, firstOut);
        return;
    }
    if (transparent) {
        PaintOverBackground(dc, target, width, height);
        return;
    }
    int savedDC = SaveDC(dc);
    // Layout pixels onto the target rectangle of the device.
    IntersectClipRect(dc, target.Left, target.Top, target.Right, target.Bottom);
    SetGraphicsMode(dc, GM_ADVANCED);
    XFORM xf{};
    xf.eM11 = static_cast<FLOAT>(target.Right - target.Left) / width;
    xf.eM22 = static_cast<FLOAT>(target.Bottom - target.Top) / height;
    xf.eDx = static_cast<FLOAT>(target.Left);
    xf.eDy = static_cast<FLOAT>(target.Top);
    SetWorldTransform(dc, &xf);
    SendMessageA(Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    RestoreDC(dc, savedDC);
}

// The window paints its background with everything else. Painted once on
// black and once on white, a pixel is B = a*C over black and W = a*C +
// (1-a)*255 over white, C the content and a how much of it covers the
// pixel; over the device's own pixel D it is a*C + (1-a)*D = B + (W-B)*D/255.
// Only the part of the target the device shows is painted: an object
// reaching far past the page takes no more memory than the page.
void TVkCustomRichEdit::PaintOverBackground(HDC dc, const TRect& target, int width, int height)
{
    RECT shown{};
    if (GetClipBox(dc, &shown) == ERROR)
        return;
    const RECT whole{target.Left, target.Top, target.Right, target.Bottom};
    RECT part{};
    if (!IntersectRect(&part, &whole, &shown))
        return;
    const int w = part.right - part.left, h = part.bottom - part.top;
    struct Surface {
        HDC dc = nullptr;
        HBITMAP bitmap = nullptr;
        HGDIOBJ old = nullptr;
        Byte* bits = nullptr;
        Surface(HDC like, int w, int h)
        {
            BITMAPINFO bi{};
            bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
            bi.bmiHeader.biWidth = w;
            bi.bmiHeader.biHeight = -h;
            bi.bmiHeader.biPlanes = 1;
            bi.bmiHeader.biBitCount = 32;
            bi.bmiHeader.biCompression = BI_RGB;
            void* p = nullptr;
            dc = CreateCompatibleDC(like);
            bitmap = CreateDIBSection(like, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
            bits = static_cast<Byte*>(p);
            if (dc && bitmap)
                old = SelectObject(dc, bitmap);
        }
        ~Surface()
        {
            if (old)
                SelectObject(dc, old);
            if (bitmap)
                DeleteObject(bitmap);
            if (dc)
                DeleteDC(dc);
        }
        bool Ok() const { return old && bits; }
    };
    Surface black(dc, w, h), white(dc, w, h), below(dc, w, h);
    if (!black.Ok() || !white.Ok() || !below.Ok())
        RaiseLastOSError();
    HWND wnd = Handle();
    XFORM xf{};
    xf.eM11 = static_cast<FLOAT>(target.Right - target.Left) / width;
    xf.eM22 = static_cast<FLOAT>(target.Bottom - target.Top) / height;
    xf.eDx = static_cast<FLOAT>(target.Left - part.left);
    xf.eDy = static_cast<FLOAT>(target.Top - part.top);
    LRESULT savedColor = SendMessageA(wnd, EM_SETBKGNDCOLOR, 0, RGB(0, 0, 0));
    for (Surface* s : {&black, &white}) {
        SendMessageA(wnd, EM_SETBKGNDCOLOR, 0, s == &black ? RGB(0, 0, 0) : RGB(255, 255, 255));
        SetGraphicsMode(s->dc, GM_ADVANCED);
        SetWorldTransform(s->dc, &xf);
        SendMessageA(wnd, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(s->dc), PRF_CLIENT);
    }
    SendMessageA(wnd, EM_SETBKGNDCOLOR, 0, savedColor);
    BitBlt(below.dc, 0, 0, w, h, dc, part.left, part.top, SRCCOPY);
    GdiFlush();
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
    for (size_t i = 0; i < bytes; ++i) {
        int b = black.bits[i], shown = std::max(0, white.bits[i] - b);
        below.bits[i] = static_cast<Byte>(std::min(255, b + (shown * below.bits[i] + 127) / 255));
    }
    BitBlt(dc, part.left, part.top, w, h, below.dc, 0, 0, SRCCOPY);
}

int TVkCustomRichEdit::FormatRange(bool render, _formatrange* range)
{
    if (!range || SystemFormatsRanges())
        return static_cast<int>(
            SendMessageA(Handle(), EM_FORMATRANGE, render ? 1 : 0, reinterpret_cast<LPARAM>(range)));
    FORMATRANGE& fr = *range;
    int dpi = ScreenPixelsPerInch();
    int width = std::clamp(TwipsToPixels(fr.rc.right - fr.rc.left, dpi), 1, kMaxLayoutWidth);
    // A page taller than any window stands for "no limit": the whole text,
    // however tall (a measurement of the whole content asks so).
    LONG pageHeight = fr.rc.bottom - fr.rc.top;
    int height = pageHeight >= 1440 * 300 ? kUnlimitedHeight : TwipsToPixels(pageHeight, dpi);
    TLayout layout = LayOut(width, height);
    fr.rc.bottom = fr.rc.top + PixelsToTwips(layout.Fitted, dpi);
    if (render) {
        int devX = GetDeviceCaps(fr.hdc, LOGPIXELSX);
        int devY = GetDeviceCaps(fr.hdc, LOGPIXELSY);
        TRect target = Rect(TwipsToPixels(fr.rc.left, devX), TwipsToPixels(fr.rc.top, devY),
                            TwipsToPixels(fr.rc.left, devX) + MulDiv(width, devX, dpi),
                            TwipsToPixels(fr.rc.top, devY) + MulDiv(layout.Fitted, devY, dpi));
        PaintLayout(fr.hdc, target, width, layout.Fitted, layout.FirstOut);
    }
    return layout.FirstOut;
}

void TVkCustomRichEdit::PrintContent(const String& caption)
{
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    if (!printer)
        throw EInvalidOperation("Нет принтера для печати");
    printer->Title = caption;
    if (printer->StartDocument() <= 0)
        throw EInvalidOperation("Не удалось начать печать документа \"" + caption + "\"");
    printer->StartNewPage();
    HDC dc = printer->Canvas->Handle();
    int devX = GetDeviceCaps(dc, LOGPIXELSX), devY = GetDeviceCaps(dc, LOGPIXELSY);
    int pageWidth = GetDeviceCaps(dc, HORZRES), pageHeight = GetDeviceCaps(dc, VERTRES);
    {
        TScopeExit undoOnError([&] { printer->AbortPrinting(); });
        if (SystemFormatsRanges()) {
            RECT page{0, 0, pageWidth * 1440 / devX, pageHeight * 1440 / devY};
            GETTEXTLENGTHEX ex{GTL_DEFAULT, 0};
            int length = RichEditLevel() == 1 ? GetWindowTextLengthA(Handle())
                                               : static_cast<int>(SendMessageA(Handle(), EM_GETTEXTLENGTHEX,
                                                                                reinterpret_cast<WPARAM>(&ex), 0));
            int oldMode = SetMapMode(dc, MM_TEXT);
            FormatRange(false, nullptr);
            int position = 0;
            for (;;) {
                FORMATRANGE fr{};
                fr.hdc = fr.hdcTarget = dc;
                fr.rc = fr.rcPage = page;
                fr.chrg = {position, -1};
                position = FormatRange(true, &fr);
                if (position >= length || position == -1)
                    break;
                printer->FinishPage();
                printer->StartNewPage();
            }
            FormatRange(false, nullptr);
            SetMapMode(dc, oldMode);
        } else {
            // The window lays out from the first character only: each page
            // takes what fits, which is then cut from a copy of the content;
            // the content comes back at the end.
            TMemoryStream kept;
            lines_->SaveToStream(&kept);
            KeepWindowLayout keep(Handle());
            int dpi = ScreenPixelsPerInch();
            int width = MulDiv(pageWidth, dpi, devX), height = MulDiv(pageHeight, dpi, devY);
            {
                // The printed text is cut away page by page: it is put back
                // however printing ends.
                TScopeExit restoreText([&] {
                    ReplacingLines = false;
                    kept.SetPosition(0);
                    lines_->LoadFromStream(&kept);
                });
                for (bool first = true; TextLength() > 0; first = false) {
                    if (!first) {
                        printer->FinishPage();
                        printer->StartNewPage();
                    }
                    TLayout layout = LayOut(width, height);
                    PaintLayout(dc, Rect(0, 0, pageWidth, MulDiv(layout.Fitted, devY, dpi)), width, layout.Fitted,
                                layout.FirstOut);
                    // A first line taller than the page still goes: clipped.
                    int cut = layout.FirstOut > 0 ? layout.FirstOut : LineLength(0) + 1;
                    SelectRange(0, cut, false);
                    ReplacingLines = true;
                    SetSelText("");
                    ReplacingLines = false;
                }
            }
        }
        undoOnError.Dismiss();
    }
    printer->FinishPage();
    printer->FinishDocument();
}
