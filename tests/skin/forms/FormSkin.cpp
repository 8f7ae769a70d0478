#include "FormSkin.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinEffects.h"

namespace {

using Bmp = std::unique_ptr<TBitmap>;

void Put(TBitmap& b, int x, int y, Cardinal v) { static_cast<Cardinal*>(b.ScanLine(y))[x] = v; }

// Glyph kinds.
enum Glyph { gClose, gMax, gNorm, gMin, gHelp, gNone };

bool GlyphPixel(Glyph g, int x, int y)
{
    const int cx = kFormButtonWidth / 2, cy = kFormButtonHeight / 2;
    const int dx = x - cx, dy = y - cy;
    switch (g) {
    case gClose:
        return std::abs(dx) <= 4 && std::abs(dy) <= 4 && (std::abs(dx - dy) <= 1 || std::abs(dx + dy) <= 1);
    case gMax:
        return std::abs(dx) <= 5 && std::abs(dy) <= 4 && (std::abs(dx) == 5 || std::abs(dy) == 4 || dy == -3);
    case gNorm:
        return (std::abs(dx + 1) <= 3 && std::abs(dy - 1) <= 3 && (std::abs(dx + 1) == 3 || std::abs(dy - 1) == 3)) ||
               (dx >= 0 && dx <= 4 && dy >= -4 && dy <= 0 && (dx == 4 || dy == -4));
    case gMin:
        return std::abs(dx) <= 4 && dy >= 3 && dy <= 4;
    case gHelp:
        return (dy >= -4 && dy <= -3 && std::abs(dx) <= 2) || (dx >= 2 && dx <= 3 && dy >= -3 && dy <= -1) ||
               (std::abs(dx) <= 1 && dy >= 0 && dy <= 1) || (std::abs(dx) <= 1 && dy >= 3 && dy <= 4);
    case gNone: // the program's buttons carry glyphs of their own
        return false;
    }
    return false;
}

// Three states side by side (normal, hot, pressed), each over its layer:
// a rounded face with a glyph; outside the corners the layer keeps what
// lies behind.
Bmp ButtonStrip(Glyph g, Cardinal accent)
{
    const int w = kFormButtonWidth, h = kFormButtonHeight;
    Bmp b(CreateBitmap32(3 * w, 2 * h));
    const Cardinal faces[3] = {0xFF3070D0, 0xFF60A8F8, 0xFF103880};
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int ox = x < 3 ? 3 - x : x > w - 4 ? x - (w - 4) : 0;
                const int oy = y < 3 ? 3 - y : y > h - 4 ? y - (h - 4) : 0;
                const bool outside = ox * ox + oy * oy > 9;
                const bool edge = !outside && (x == 0 || y == 0 || x == w - 1 || y == h - 1 || ox * ox + oy * oy > 4);
                Cardinal image = edge ? 0xFF0A3070 : faces[s];
                if (!outside && GlyphPixel(g, x, y))
                    image = s == 0 ? accent : 0xFFFFFFFF;
                Put(*b, s * w + x, y, outside ? 0xFFFF00FF : image);
                Put(*b, s * w + x, y + h, outside ? 0xFFFFFFFF : 0xFF000000);
            }
    return b;
}

// A 12 x 12 grip of dots, one state over its layer.
Bmp Grip()
{
    Bmp b(CreateBitmap32(12, 24));
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool dot = x + y >= 11 && x % 3 == 1 && y % 3 == 1;
            Put(*b, x, y, dot ? 0xFF0A3070 : 0xFFFF00FF);
            Put(*b, x, y + 12, dot ? 0xFF000000 : 0xFFFFFFFF);
        }
    return b;
}

// The form's border: 16 x 16, one state over its layer, a dark outer line
// and a warm band, its corners rounded by key pixels (the window region
// follows them); no centre is drawn. Kept as a 24-bit BMP, as the master
// bitmap is: the key colour survives there.
Bmp FormBorder()
{
    const int n = 16, radius = 5;
    Bmp b(CreateBitmap32(n, 2 * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const int ox = x < radius ? radius - x : x > n - 1 - radius ? x - (n - 1 - radius) : 0;
            const int oy = y < radius ? radius - y : y > n - 1 - radius ? y - (n - 1 - radius) : 0;
            const int d2 = ox * ox + oy * oy;
            const bool outside = d2 > radius * radius;
            const int edge = std::min({x, y, n - 1 - x, n - 1 - y});
            const Cardinal image = outside ? KeyPixel : edge == 0 || d2 > (radius - 1) * (radius - 1) ? 0xFF703010
                                                      : edge == 1 ? 0xFFF0A050 : 0xFFE08030;
            Put(*b, x, y, image);
            Put(*b, x, y + n, outside ? 0xFFFFFFFF : 0xFF000000);
        }
    return b;
}

} // namespace

SkinEntries DemoFormSkin()
{
    SkinEntries entries = DemoSkin();
    String options = OptionsOf(entries);
    const String global = "[GLOBALINFO]\r\n";
    options.insert(options.find(global) + global.size(),
                   "BICONCLOSE=!BTNCLOSE.PNG!3!1!0\r\nBICONMAX=!BTNMAX.PNG!3!1!0\r\nBICONNORM=!BTNNORM.PNG!3!1!0\r\n"
                   "BICONMIN=!BTNMIN.PNG!3!1!0\r\nBICONHELP=!BTNHELP.PNG!3!1!0\r\nGRIPIMAGE=!GRIP.PNG!1!1!0\r\n"
                   "TITLEBUTTON=!BTNUSER.PNG!3!1!0\r\n"
                   "BISPACE=2\r\nBIRIGHT=2\r\nBILEFT=2\r\n");
    const String form = "[FORM]\r\n";
    options.insert(options.find(form) + form.size(), "BORDERSMASK=!FORMBORDER.BMP!1!1!0!4!4!4!4!1\r\n");
    // The title: pale while inactive, strong while active (the demo's own
    // title has no active look of its own, and the form's client keeps one
    // look in both states).
    const std::size_t title = options.find("[FORMTITLE]"), next = options.find("[", title + 1);
    auto gradient = [](TColor a, TColor b) { return std::to_string(a) + ";" + std::to_string(b) + ";100;0;0"; };
    options.replace(title, next - title,
                    "[FORMTITLE]\r\nBORDERSMASK=!CAPTION.PNG!3!1!0!8!8!8!8!1\r\nGRADIENTDATA=" +
                        gradient(0x9ED8FF, 0x7FC4FF) + "\r\nGRADIENTPERCENT=100\r\nFONTCOLOR=$403020\r\n"
                        "HOTGRADIENTDATA=" + gradient(0x2040C0, 0x1E7BE8) +
                        "\r\nHOTGRADIENTPERCENT=100\r\nHOTFONTCOLOR=$FFFFFF\r\n");
    options.insert(options.find(form) + form.size(), "STATES=1\r\n");
    // System dialogs wear the form's look.
    options += "[DIALOG]\r\nPARENTCLASS=FORM\r\n";
    // Title-bar buttons and tabs look like buttons; menu buttons keep the
    // library's built-in look.
    options += "[TB_BTN]\r\nPARENTCLASS=BUTTON\r\n[TB_TAB]\r\nPARENTCLASS=BUTTON\r\n";
    // Popup menus: a pale face in the form's rounded border (its key-colour
    // corners cut the popup window's region); items show the face through
    // until they are hot.
    options += "[MAINMENU]\r\nCOLOR=$D8ECFF\r\nBORDERSMASK=!FORMBORDER.BMP!1!1!0!4!4!4!4!1\r\n";
    const String item = "[MENUITEM]\r\n";
    options.insert(options.find(item) + item.size(), "TRANSPARENCY=100\r\n");
    entries = WithOptions(entries, options);
    entries.push_back({"BTNCLOSE.PNG", PngBytes(*ButtonStrip(gClose, 0xFFFFD0D0))});
    entries.push_back({"BTNMAX.PNG", PngBytes(*ButtonStrip(gMax, 0xFFF0FAFF))});
    entries.push_back({"BTNNORM.PNG", PngBytes(*ButtonStrip(gNorm, 0xFFF0FAFF))});
    entries.push_back({"BTNMIN.PNG", PngBytes(*ButtonStrip(gMin, 0xFFF0FAFF))});
    entries.push_back({"BTNHELP.PNG", PngBytes(*ButtonStrip(gHelp, 0xFFF0FAFF))});
    entries.push_back({"BTNUSER.PNG", PngBytes(*ButtonStrip(gNone, 0xFFF0FAFF))});
    entries.push_back({"GRIP.PNG", PngBytes(*Grip())});
    Bmp border = FormBorder();
    border->SetPixelFormat(pf24bit);
    entries.push_back({"FORMBORDER.BMP", BmpBytes(*border)});
    return entries;
}

FormSkinManager::FormSkinManager(const SkinEntries& entries)
    : folder_(MakeTempFolder("xmlt-formskin")), manager_(new TsSkinManager(nullptr))
{
    MakeFolderSkin(folder_ + "\\demo", entries);
    // Named as well as loaded, so that settings which reload the skin
    // (extended borders, colours) find it; naming it while inactive only
    // stores the name.
    manager_->SetSkinDirectory(folder_);
    manager_->SetActiveFlag(false);
    manager_->SetSkinName("demo");
    manager_->SetActiveFlag(true);
    LoadSkinInto(*manager_, folder_ + "\\demo");
    // The frame tests read a hot or pressed button from the frame itself;
    // the caption-button fade tests switch the fades on.
    manager_->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{});
    DefaultManager = manager_.get();
}

FormSkinManager::~FormSkinManager()
{
    if (DefaultManager == manager_.get())
        DefaultManager = nullptr;
    manager_.reset();
    RemoveFolder(folder_);
}

void FormSkinManager::Activate(bool animate) { manager_->ActivateSkin(animate); }

bool PumpUntil(int ms, const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return done();
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        Sleep(2);
    }
    return true;
}

void MouseTo(int x, int y)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    in.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &in, sizeof in);
}

bool MouseToAndWait(int x, int y)
{
    MouseTo(x, y);
    const bool there = PumpUntil(5000, [&] {
        POINT p{};
        GetCursorPos(&p);
        return p.x == x && p.y == y;
    });
    PumpFor(50);
    return there;
}

void PumpFor(int ms)
{
    PumpUntil(ms, [] { return false; });
}

SkinEntries WideBorderSkin(int borderWidth, int titleHeight)
{
    SkinEntries entries = DemoFormSkin();
    String options = OptionsOf(entries);
    auto set = [&](const String& key, int value) {
        const std::size_t at = options.find(key + "=");
        options.replace(at, options.find("\r\n", at) - at, key + "=" + std::to_string(value));
    };
    set("BORDERWIDTH", borderWidth);
    set("TITLEHEIGHT", titleHeight);
    return WithOptions(entries, options);
}
