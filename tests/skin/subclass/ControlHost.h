#pragma once
// What the tests of the control wrappers share: the demo skin with the
// sections of tabs, bars, up-down controls, track bars and menus added in
// plain colours, and a shown host window that keeps the notifications its
// controls send.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/core/WinApi.h"

#include <commctrl.h>

#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxSBUtils.h"
#include "tests/skin/controls/ControlPictures.h"
#include "tests/skin/engine/SkinMaker.h"

// Plain colours of the added sections (as the skin writes them).
inline constexpr TColor BodyColor = 0x40C080;    // PAGECONTROL and its kin
inline constexpr TColor TabColor = 0xC06030;     // TABTOP, inactive
inline constexpr TColor StatusColor = 0x2090D0;  // STATUSBAR
inline constexpr TColor DividerColor = 0x0000E0; // DIVIDER
inline constexpr TColor TrackColor = 0x808000;   // TRACKBAR
inline constexpr TColor MenuColor = 0x70B0F0;    // MAINMENU
inline constexpr TColor ToolBarColor = 0xA0A040; // TOOLBAR

// 0x00RRGGBB, as pictures hold it.
inline std::uint32_t Rgb(TColor c)
{
    const auto v = static_cast<std::uint32_t>(c);
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
}

inline String HexColor(TColor c)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", static_cast<unsigned>(c) & 0xFFFFFF);
    return text;
}

// The added sections; with tabFirst the tab section comes before all others.
inline SkinEntries ControlsSkin(bool tabFirst = false)
{
    const String mask = "^0000 0000 0096 0048 0006 0006 0006 0006 3 1 1 0";
    const String tab = "[TABTOP]\r\nSTATES=3\r\nCOLOR=" + HexColor(TabColor) + "\r\nHOTCOLOR=" + HexColor(BodyColor) +
                       "\r\nFONTCOLOR=$FFFFFF\r\nHOTFONTCOLOR=$000000\r\nBORDERSMASK=" + mask + "\r\n";
    String extra;
    for (const char* s : {"TABBOTTOM", "TABLEFT", "TABRIGHT"})
        extra += String("[") + s + "]\r\nPARENTCLASS=TABTOP\r\n";
    extra += "[PAGECONTROL]\r\nCOLOR=" + HexColor(BodyColor) + "\r\n";
    for (const char* s : {"PAGECONTROLBOTTOM", "PAGECONTROLLEFT", "PAGECONTROLRIGHT"})
        extra += String("[") + s + "]\r\nPARENTCLASS=PAGECONTROL\r\n";
    extra += "[TOOLBUTTON]\r\nPARENTCLASS=BUTTON\r\n[UPDOWNBTN]\r\nPARENTCLASS=BUTTON\r\n";
    extra += "[DIVIDER]\r\nCOLOR=" + HexColor(DividerColor) + "\r\nBORDERSMASK=" + mask + "\r\n";
    extra += "[STATUSBAR]\r\nCOLOR=" + HexColor(StatusColor) + "\r\nFONTCOLOR=$000000\r\n";
    extra += "[TRACKBAR]\r\nCOLOR=" + HexColor(TrackColor) + "\r\nSLIDERMASK=@0192 0000 0216 0008 3 0\r\n"
             "SLIDERCHANNEL=" + mask + "\r\n";
    extra += "[MAINMENU]\r\nCOLOR=" + HexColor(MenuColor) + "\r\n";
    extra += "[TOOLBAR]\r\nCOLOR=" + HexColor(ToolBarColor) + "\r\n";
    const String options = OptionsOf(DemoSkin());
    return WithOptions(DemoSkin(), tabFirst ? tab + options + extra : options + tab + extra);
}

// The skin above, loaded, active and the default manager while it lives.
struct ControlsManager {
    String folder = MakeTempFolder("xmlt-controls");
    std::unique_ptr<TsSkinManager> manager{new TsSkinManager(nullptr)};
    explicit ControlsManager(bool tabFirst = false)
    {
        MakeFolderSkin(folder + "\\skin", ControlsSkin(tabFirst));
        LoadSkinInto(*manager, folder + "\\skin");
        manager->SkinData->IsActive = true;
        DefaultManager = manager.get();
    }
    ~ControlsManager()
    {
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
    TsSkinManager* operator->() const { return manager.get(); }
};

// A shown top-level window that keeps what its children notify.
struct ControlHost {
    struct Note {
        UINT msg;
        int code; // WM_NOTIFY code, WM_COMMAND id or scroll code
    };
    HWND wnd = nullptr;
    std::vector<Note> notes;

    ControlHost(int x, int y, int w, int h)
    {
        INITCOMMONCONTROLSEX init{sizeof init, ICC_WIN95_CLASSES | ICC_TAB_CLASSES | ICC_BAR_CLASSES};
        InitCommonControlsEx(&init);
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "XmltControlHost";
        wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "XmltControlHost", "", WS_POPUP | WS_CLIPCHILDREN, x, y, w, h, nullptr, nullptr,
                              GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(wnd, SW_SHOW);
        SetForegroundWindow(wnd);
        UpdateWindow(wnd);
    }
    ~ControlHost() { DestroyWindow(wnd); }
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    HWND Add(const char* cls, DWORD style, int x, int y, int w, int h, const char* text = "", DWORD ex = 0)
    {
        return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, wnd, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    int Count(UINT msg, int code) const
    {
        int n = 0;
        for (const Note& note : notes)
            n += note.msg == msg && note.code == code;
        return n;
    }

    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<ControlHost*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        if (self) {
            if (msg == WM_NOTIFY)
                self->notes.push_back({msg, static_cast<int>(reinterpret_cast<const NMHDR*>(l)->code)});
            else if (msg == WM_COMMAND)
                self->notes.push_back({msg, LOWORD(w)});
            else if (msg == WM_HSCROLL || msg == WM_VSCROLL)
                self->notes.push_back({msg, LOWORD(w)});
        }
        return DefWindowProcA(wnd, msg, w, l);
    }
};

// Everything repainted and the queue emptied.
inline void Settle(HWND wnd)
{
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    MSG msg;
    for (int i = 0; i < 50 && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
}

// What the window shows, frame included, after it settled.
inline WindowPicture Shows(HWND wnd)
{
    Settle(GetAncestor(wnd, GA_ROOT));
    return TakePicture(wnd, true);
}

// Where two pictures of one size differ: count and bounding box.
inline String Differences(const WindowPicture& a, const WindowPicture& b)
{
    if (a.width != b.width || a.height != b.height)
        return "sizes differ";
    int n = 0, l = a.width, t = a.height, r = -1, bt = -1;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                ++n;
                l = std::min(l, x), t = std::min(t, y), r = std::max(r, x), bt = std::max(bt, y);
            }
    char text[128];
    std::snprintf(text, sizeof text, "%d pixels differ in (%d,%d)-(%d,%d)", n, l, t, r, bt);
    return text;
}

inline int CountColor(const WindowPicture& p, std::uint32_t rgb, const RECT* within = nullptr)
{
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            if (within && (x < within->left || x >= within->right || y < within->top || y >= within->bottom))
                continue;
            n += p.At(x, y) == rgb;
        }
    return n;
}

// How many different colours the rectangle of the picture holds.
inline int CountColors(const WindowPicture& p, const RECT& r)
{
    std::vector<std::uint32_t> seen;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(p.height, static_cast<int>(r.bottom)); ++y)
        for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(p.width, static_cast<int>(r.right)); ++x)
            if (std::find(seen.begin(), seen.end(), p.At(x, y)) == seen.end())
                seen.push_back(p.At(x, y));
    return static_cast<int>(seen.size());
}

// Unlinked and freed, the window repainted as it is on its own.
inline void Unwrap(TvxMainWnd*& wrapper)
{
    if (wrapper)
        UnlinkMainWnd(wrapper->Handle, true, true, wrapper);
}
