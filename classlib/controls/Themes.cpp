/*
 * Draws themed elements through uxtheme.dll functions looked up by name at run time, so the
 * program also works where the library or one of its functions is missing. Drawing and measuring
 * calls first ask ThemesEnabled, directly or through Data, which loads the library once and caches
 * the answer. Data opens one handle for a class list and keeps it until the theme changes or the
 * object is destroyed. The function pointers are shared by the file, while handles and flags live
 * in the object that ThemeServices hands out and the finalizer frees.
 */
#include "Themes.h"

#include <cstring>
#include <memory>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"


namespace {

using HTHEME_ = void*;
using OpenThemeDataProc = HTHEME_(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataProc = HRESULT(WINAPI*)(HTHEME_);
using DrawThemeBackgroundProc = HRESULT(WINAPI*)(HTHEME_, HDC, int, int, const RECT*, const RECT*);
using GetThemeBackgroundContentRectProc = HRESULT(WINAPI*)(HTHEME_, HDC, int, int, const RECT*, RECT*);
using IsThemeBackgroundPartiallyTransparentProc = BOOL(WINAPI*)(HTHEME_, int, int);
using DrawThemeParentBackgroundProc = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
using IsThemeActiveProc = BOOL(WINAPI*)();

// Null until Load has run, and afterwards for a name the library lacks. Open, Close, Draw and
// Active are the minimum for themes; the others are tested where they are used.
struct Entries {
    OpenThemeDataProc Open = nullptr;
    CloseThemeDataProc Close = nullptr;
    DrawThemeBackgroundProc Draw = nullptr;
    GetThemeBackgroundContentRectProc Content = nullptr;
    IsThemeBackgroundPartiallyTransparentProc Transparent = nullptr;
    DrawThemeParentBackgroundProc DrawParent = nullptr;
    IsThemeActiveProc Active = nullptr;
    IsThemeActiveProc AppThemed = nullptr;
} entries;

template <class P>
void Resolve(HMODULE lib, P& proc, const char* name)
{
    // A missing name gives null, which is what the callers test for. The type comes from the
    // variable passed in, so its signature must be kept in step with the named function by hand.
    proc = reinterpret_cast<P>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
}

// Whether this program's windows are made of the version-6 common
// controls: only when its manifest asks for them, that is when its
// activation context sends comctl32.dll to the side-by-side assembly. A
// library of version 6 in its own right says so by its file version.
bool UsesVersion6Controls()
{
    ACTCTX_SECTION_KEYED_DATA data{};
    // The call fails unless the structure's size is filled in first.
    data.cbSize = sizeof data;
    if (FindActCtxSectionStringA(0, nullptr, ACTIVATION_CONTEXT_SECTION_DLL_REDIRECTION, "comctl32.dll", &data))
        return true;
    // Without a redirection the module already in the process is examined. GetModuleHandleA loads
    // nothing and adds no reference, so there is nothing to release.
    HMODULE lib = GetModuleHandleA("comctl32.dll");
    HRSRC found = lib ? FindResourceA(lib, MAKEINTRESOURCEA(VS_VERSION_INFO), MAKEINTRESOURCEA(16)) : nullptr;
    if (!found)
        return false;
    const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(lib, found)));
    const DWORD size = SizeofResource(lib, found);
    // The fixed part follows the record's header and key on a DWORD
    // boundary; its signature finds it.
    for (DWORD at = 0; bytes && at + sizeof(VS_FIXEDFILEINFO) <= size; at += 4) {
        // Copied out, so the read does not depend on how the resource bytes are aligned.
        VS_FIXEDFILEINFO fixed;
        std::memcpy(&fixed, bytes + at, sizeof fixed);
        // The major version is the high word: 0x0006000A gives 6 and passes, 0x00050052 gives 5
        // and does not.
        if (fixed.dwSignature == 0xFEEF04BD)
            return HIWORD(fixed.dwFileVersionMS) >= 6;
    }
    return false;
}

RECT ToRECT(const TRect& r) { return RECT{r.Left, r.Top, r.Right, r.Bottom}; }

std::unique_ptr<TThemeServices> services;

} // namespace

TThemeServices::~TThemeServices()
{
    // The handles are closed through a pointer into the library, so this must come before
    // FreeLibrary.
    CloseData();
    if (library_)
        FreeLibrary(static_cast<HMODULE>(library_));
    // The old pointers lead into the unloaded library; cleared, they read as missing until another
    // Load.
    entries = Entries{};
}

void TThemeServices::Load()
{
    if (loaded_)
        return;
    // Set before the attempt, so a system without the library is asked once and not at every draw.
    loaded_ = true;
    HMODULE lib = LoadLibraryA("uxtheme.dll");
    if (!lib)
        return;
    library_ = lib;
    Resolve(lib, entries.Open, "OpenThemeData");
    Resolve(lib, entries.Close, "CloseThemeData");
    Resolve(lib, entries.Draw, "DrawThemeBackground");
    Resolve(lib, entries.Content, "GetThemeBackgroundContentRect");
    Resolve(lib, entries.Transparent, "IsThemeBackgroundPartiallyTransparent");
    Resolve(lib, entries.DrawParent, "DrawThemeParentBackground");
    Resolve(lib, entries.Active, "IsThemeActive");
    Resolve(lib, entries.AppThemed, "IsAppThemed");
}

bool TThemeServices::ThemesAvailable()
{
    Load();
    return entries.Open && entries.Close && entries.Draw && entries.Active;
}

bool TThemeServices::ThemesEnabled()
{
    // ThemesAvailable must stand first: it loads the library and makes sure Active is not null
    // before it is called. A library without IsAppThemed does not count against themes. The answer
    // is kept until ApplyThemeChange.
    if (enabled_ < 0)
        enabled_ = ThemesAvailable() && entries.Active() && (!entries.AppThemed || entries.AppThemed()) &&
                           UsesVersion6Controls()
                       ? 1
                       : 0;
    return enabled_ == 1;
}

void* TThemeServices::Data(const wchar_t* classList)
{
    if (!ThemesEnabled())
        return nullptr;
    // The key is the text of the class list, so equal names at different addresses share one
    // handle.
    auto found = data_.find(classList);
    if (found != data_.end())
        return found->second;
    void* data = entries.Open(nullptr, classList);
    data_.emplace(classList, data); // a class the theme lacks stays null: asked once
    return data;
}

void TThemeServices::CloseData()
{
    // Null entries stand for classes the theme lacks and have nothing to close.
    for (auto& [name, data] : data_)
        if (data && entries.Close)
            entries.Close(data);
    data_.clear();
}

void TThemeServices::DrawElement(HDC dc, const wchar_t* classList, int part, int state, const TRect& rect,
                                 const TRect* clip)
{
    // Null also for a class the theme lacks, so nothing may be painted even while themes are
    // enabled.
    void* data = Data(classList);
    if (!data)
        return;
    const RECT r = ToRECT(rect);
    RECT c{};
    if (clip)
        c = ToRECT(*clip);
    entries.Draw(data, dc, part, state, &r, clip ? &c : nullptr);
}

TRect TThemeServices::ContentRect(HDC dc, const wchar_t* classList, int part, int state, const TRect& rect)
{
    void* data = Data(classList);
    if (!data || !entries.Content)
        return rect;
    const RECT r = ToRECT(rect);
    RECT content = r;
    if (FAILED(entries.Content(data, dc, part, state, &r, &content)))
        return rect;
    return Rect(content.left, content.top, content.right, content.bottom);
}

bool TThemeServices::HasTransparentParts(const wchar_t* classList, int part, int state)
{
    void* data = Data(classList);
    return data && entries.Transparent && entries.Transparent(data, part, state);
}

void TThemeServices::DrawParentBackground(HWND wnd, HDC dc, const TRect* rect)
{
    // No element class is involved, so the switch is asked directly and not through Data.
    if (!ThemesEnabled() || !entries.DrawParent)
        return;
    RECT r{};
    if (rect)
        r = ToRECT(*rect);
    entries.DrawParent(wnd, dc, rect ? &r : nullptr);
}

void TThemeServices::ApplyThemeChange()
{
    // Only what depends on the current theme is dropped; the library and its function pointers
    // stay loaded.
    CloseData();
    enabled_ = -1;
}

TThemeServices& ThemeServices()
{
    if (!services)
        services = std::make_unique<TThemeServices>();
    return *services;
}

namespace {
// Runs the destructor, which closes the handles and unloads the library. A later call of
// ThemeServices would make a new object.
void FinalizeThemes() { services.reset(); }
const TUnitRegistration registration("Themes", urGraphics + 10, nullptr, &FinalizeThemes);
} // namespace
