#pragma once
// The system's visual styles: elements (a push button, a tool-bar button,
// a separator...) drawn through the system's visual-style library, which is
// loaded on first use and may be missing altogether.
//
// Themes count as enabled when that library is there, a theme is active and
// applies to this program, and the program's windows are the common
// controls of version 6 (declared in its manifest): only then do the
// system's own controls draw themed, and a control that draws itself must
// look like them. Otherwise every control draws its classic look.
//
// Elements are named by the library's class list (L"BUTTON", L"TOOLBAR"),
// part and state, the numbers of the system's visual-style headers
// (vsstyle.h: BP_PUSHBUTTON, PBS_HOT, TP_BUTTON, TS_PRESSED...).
#include <map>

#include "classlib/core/Types.h"
#include "classlib/graphics/GraphicsTypes.h"

struct HWND__;
struct HDC__;
typedef HWND__* HWND;
typedef HDC__* HDC;

class TThemeServices {
public:
    TThemeServices() = default;
    ~TThemeServices();
    TThemeServices(const TThemeServices&) = delete;
    TThemeServices& operator=(const TThemeServices&) = delete;

    // The library is loaded (it may still have no active theme).
    bool ThemesAvailable();
    bool ThemesEnabled();
    // Nothing when themes are not enabled.
    void DrawElement(HDC dc, const wchar_t* classList, int part, int state, const TRect& rect,
                     const TRect* clip = nullptr);
    // The part of rect that holds the element's content (inside its edges);
    // rect itself when themes are not enabled.
    TRect ContentRect(HDC dc, const wchar_t* classList, int part, int state, const TRect& rect);
    // Whether the element lets what lies behind it show through somewhere.
    bool HasTransparentParts(const wchar_t* classList, int part, int state);
    // What the parent of wnd paints behind rect (the whole window without
    // one), into dc.
    void DrawParentBackground(HWND wnd, HDC dc, const TRect* rect);
    // The theme changed (WM_THEMECHANGED): the open element data is closed
    // and the state read anew at the next use.
    void ApplyThemeChange();

private:
    void Load();
    void* Data(const wchar_t* classList);
    void CloseData();

    bool loaded_ = false;
    void* library_ = nullptr;
    int enabled_ = -1; // not known yet
    std::map<std::wstring, void*> data_;
};

// The process's theme services (made on first use, freed at shut-down).
TThemeServices& ThemeServices();
