#pragma once
// A form with a skin provider under the demo form skin, and what the frame
// tests read back: pictures from the window DC (what WM_NCPAINT and
// WM_ERASEBKGND put on the screen) and from PrintWindow, and message
// helpers at frame coordinates.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "classlib/controls/Menus.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/vxPNG.h"
#include "skin/forms/sSkinProvider.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"

// A form that notes what reaches its own handler: every message number and
// the system commands. The help command is only noted (the system's help
// mode would wait for a click).
class RecordingForm : public TForm {
    XMLT_CLASS(RecordingForm, TForm)
public:
    explicit RecordingForm(TComponent* owner) : TForm(owner) {}
    std::map<Cardinal, int> seen;
    std::vector<WPARAM> commands;
    // Told of every message the form's own procedure gets (under the
    // provider's), before the form handles it.
    std::function<void(const TMessage&)> onMessage;

protected:
    void WndProc(TMessage& m) override
    {
        ++seen[m.Msg];
        if (onMessage)
            onMessage(m);
        if (m.Msg == WM_SYSCOMMAND) {
            commands.push_back(m.WParam & 0xFFF0);
            if ((m.WParam & 0xFFF0) == SC_CONTEXTHELP)
                return;
        }
        TForm::WndProc(m);
    }
};

// What the window DC shows: the frame and client as painted on the screen.
inline WindowPicture ScreenPicture(HWND wnd) { return CapturePicture(wnd, true); }

inline std::unique_ptr<TBitmap> ToBitmap(const WindowPicture& p)
{
    std::unique_ptr<TBitmap> b(CreateBitmap32(p.width, p.height));
    for (int y = 0; y < p.height; ++y) {
        auto* row = static_cast<Cardinal*>(b->ScanLine(y));
        for (int x = 0; x < p.width; ++x)
            row[x] = p.At(x, y) | 0xFF000000;
    }
    return b;
}

inline void SavePng(const String& path, const WindowPicture& p) { WriteFileBytes(path, PngBytes(*ToBitmap(p))); }

// What the screen shows in a rectangle (windows over each other, menus).
inline WindowPicture ScreenArea(const RECT& r)
{
    WindowPicture p;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
    HDC screen = GetDC(nullptr);
    p.pixels.resize(static_cast<std::size_t>(p.width) * p.height);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, p.width, p.height);
    HGDIOBJ old = SelectObject(dc, bmp);
    BitBlt(dc, 0, 0, p.width, p.height, screen, r.left, r.top, SRCCOPY);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = p.width;
    info.bmiHeader.biHeight = -p.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    SelectObject(dc, old);
    GetDIBits(dc, bmp, 0, static_cast<UINT>(p.height), p.pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return p;
}

// Pictures side by side, for a reader to look at.
inline WindowPicture Beside(const std::vector<WindowPicture>& pictures)
{
    WindowPicture all;
    for (const WindowPicture& p : pictures) {
        all.width += p.width + 8;
        all.height = std::max(all.height, p.height);
    }
    all.pixels.assign(static_cast<std::size_t>(all.width) * all.height, 0xFFFFFF);
    int left = 0;
    for (const WindowPicture& p : pictures) {
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                all.pixels[static_cast<std::size_t>(y) * all.width + left + x] = p.At(x, y);
        left += p.width + 8;
    }
    return all;
}

// Where a picture for the reader lands (build/skin-form<suffix>).
inline String PicturePath(const char* suffix) { return String(XMLT_FORMS_PICTURE) + suffix; }

// A colour as six hex digits, for messages that compare pixels.
inline String Hex(Cardinal rgb)
{
    char text[9];
    std::snprintf(text, sizeof text, "%06X", rgb & 0xFFFFFF);
    return text;
}

// The first of 40 rows from top in column x where a disabled bar is not
// 40 % its own (enabled) look and 60 % behind(y), told as a message; empty
// when every row blends so.
template <class Behind>
String FirstUnblendedRow(const WindowPicture& enabled, const WindowPicture& disabled, int x, int top, Behind behind)
{
    for (int y = top; y < top + 40; ++y) {
        const Cardinal back = behind(y);
        const Cardinal own = enabled.At(x, y), shown = disabled.At(x, y);
        for (int c = 0; c < 3; ++c) {
            const int expected = static_cast<int>(((back >> (8 * c)) & 0xFF) * 0.6 + ((own >> (8 * c)) & 0xFF) * 0.4);
            if (std::abs(static_cast<int>((shown >> (8 * c)) & 0xFF) - expected) > 2)
                return "row " + std::to_string(y) + ": shown " + Hex(shown) + ", behind " + Hex(back) + ", own " +
                       Hex(own);
        }
    }
    return String();
}

inline LPARAM ScreenPoint(int x, int y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Sets a system switch for the life of the object and puts it back.
struct SystemSwitch {
    SystemSwitch(UINT get, UINT set, BOOL value) : set_(set)
    {
        SystemParametersInfoA(get, 0, &old_, 0);
        SystemParametersInfoA(set, static_cast<UINT>(value), nullptr, 0);
    }
    ~SystemSwitch() { SystemParametersInfoA(set_, static_cast<UINT>(old_), nullptr, 0); }
    SystemSwitch(const SystemSwitch&) = delete;
    SystemSwitch& operator=(const SystemSwitch&) = delete;

private:
    UINT set_;
    BOOL old_ = FALSE;
};

class SkinnedForm : public testing::Test {
protected:
    // The skin the form is shown under.
    virtual SkinEntries Skin() const { return DemoFormSkin(); }
    void SetUp() override
    {
        // Tests move the mouse over their form; the next test's form stands
        // at the same place, so the cursor goes back where it was found.
        GetCursorPos(&cursorFound);
        skin = std::make_unique<FormSkinManager>(Skin());
        skin->Activate();
        form = TCustomForm::Create<RecordingForm>(Application);
        form->SetBounds(120, 100, 420, 300);
        form->SetCaption("Сверка каталогов");
        provider = New<TsSkinProvider>(form);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(60);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        form = nullptr;
        skin.reset();
        SetCursorPos(cursorFound.x, cursorFound.y);
        PumpFor(10);
    }
    HWND Wnd() const { return form->Handle(); }
    // The class library makes the window anew for a new border style or
    // border icons and leaves it hidden: it is shown again here.
    void Restyle(TFormBorderStyle border, TBorderIcons icons)
    {
        form->SetBorderStyle(border);
        form->SetBorderIcons(icons);
        ShowWindow(form->Handle(), SW_SHOW);
        PumpFor(40);
    }
    // A point of the window (frame coordinates) on the screen.
    POINT OnScreen(int x, int y) const
    {
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        return POINT{r.left + x, r.top + y};
    }
    int HitAt(int x, int y) const
    {
        const POINT p = OnScreen(x, y);
        return static_cast<int>(SendMessageA(form->Handle(), WM_NCHITTEST, 0, ScreenPoint(p.x, p.y)));
    }
    static TPoint Centre(const TRect& r) { return TPoint{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2}; }
    // A main menu of two items on the form, handed to the skinned menus.
    TMainMenu* GiveMainMenu()
    {
        auto* main = New<TMainMenu>(form);
        for (const char* caption : {"&Файл", "&Справка"}) {
            auto* item = New<TMenuItem>(form);
            item->SetCaption(caption);
            main->Items()->Add(item);
        }
        form->SetMenu(main);
        provider->SetupFormMenus(true);
        return main;
    }

    std::unique_ptr<FormSkinManager> skin;
    RecordingForm* form = nullptr;
    TsSkinProvider* provider = nullptr;
    POINT cursorFound{};
};
