// One picture of the wrapped system controls, standard on the left and under
// a skin with plain-coloured sections on the right: a tool bar, a tab
// control with a page, an up-down control, a track bar, a status bar and a
// popup-menu window. It lands in build/skin-subclass-controls.png.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/subclass/vxControlWrappers.h"
#include "skin/subclass/vxMnuWnd.h"
#include "skin/subclass/vxTabWnd.h"
#include "ControlHost.h"

namespace {

// Draws the same set of real system controls twice, wraps the second set under a skin, and saves
// both as one PNG while counting section colours as the check. The GalleryPanel constructor builds
// a set inside a ControlHost, and Copy moves a window's pixels into the shared picture. The
// windows must be settled before they are copied, since the copy takes what they show at that
// moment. The wrappers are let go while the skin manager is still alive, and the shared MenuHooks
// are put back at the end.
constexpr int PanelWidth = 300, PanelHeight = 330;

// The panel owns the image list and destroys it itself, because a tool bar does not free a list it
// was given. The page is a child of the tab control; the other controls are children of the host.
struct GalleryPanel {
    ControlHost host;
    HWND toolBar, tab, page, spin, track, status;
    HIMAGELIST images;

    explicit GalleryPanel(int x) : host(x, 20, PanelWidth, PanelHeight)
    {
        toolBar = host.Add(TOOLBARCLASSNAMEA, CCS_NODIVIDER | CCS_NORESIZE, 0, 0, PanelWidth, 44);
        // The tool bar has to learn the structure size before buttons are added, or it cannot read
        // the TBBUTTON array.
        SendMessageA(toolBar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
        images = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
        for (COLORREF c : {RGB(200, 30, 30), RGB(30, 30, 200)}) {
            HDC screen = GetDC(nullptr);
            HBITMAP bmp = CreateCompatibleBitmap(screen, 16, 16);
            HDC dc = CreateCompatibleDC(screen);
            HGDIOBJ old = SelectObject(dc, bmp);
            HBRUSH brush = CreateSolidBrush(c);
            const RECT r{2, 2, 14, 14};
            FillRect(dc, &r, brush);
            DeleteObject(brush);
            SelectObject(dc, old);
            DeleteDC(dc);
            ReleaseDC(nullptr, screen);
            ImageList_Add(images, bmp, nullptr);
            DeleteObject(bmp);
        }
        SendMessageA(toolBar, TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images));
        // TB_ADDSTRINGA reads strings up to a double null: one is written in the literal, the
        // other is its own terminator. The returned index goes into the buttons below.
        const int open = static_cast<int>(SendMessageA(toolBar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Открыть\0")));
        const int save = static_cast<int>(SendMessageA(toolBar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Сохранить\0")));
        TBBUTTON buttons[] = {
            {0, 101, TBSTATE_ENABLED, BTNS_BUTTON, {}, 0, open},
            {0, 0, 0, BTNS_SEP, {}, 0, -1},
            {1, 102, TBSTATE_ENABLED | TBSTATE_CHECKED, BTNS_CHECK, {}, 0, save},
            {0, 103, 0, BTNS_BUTTON, {}, 0, open},
        };
        SendMessageA(toolBar, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(buttons));
        SendMessageA(toolBar, TB_AUTOSIZE, 0, 0);

        tab = host.Add(WC_TABCONTROLA, WS_CLIPCHILDREN, 10, 54, 280, 130);
        SendMessageA(tab, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
        int i = 0;
        for (const char* caption : {"Общие", "Папки", "Отчёт"}) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(caption);
            SendMessageA(tab, TCM_INSERTITEMA, i++, reinterpret_cast<LPARAM>(&item));
        }
        RECT display{0, 0, 280, 130};
        // Passing FALSE turns the window rectangle into the area left for a page beside the tabs,
        // in the coordinates the page needs as a child of the tab control.
        SendMessageA(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        page = CreateWindowExA(0, "XmltControlHost", "", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, display.left,
                               display.top, display.right - display.left, display.bottom - display.top, tab, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        spin = host.Add(UPDOWN_CLASSA, 0, 14, 200, 18, 40);
        track = host.Add(TRACKBAR_CLASSA, TBS_AUTOTICKS | TBS_BOTH, 44, 196, 246, 48);
        SendMessageA(track, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
        SendMessageA(track, TBM_SETPOS, TRUE, 4);
        status = host.Add(STATUSCLASSNAMEA, CCS_NORESIZE | CCS_NOPARENTALIGN, 0, PanelHeight - 26, PanelWidth, 26);
        SendMessageA(status, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
        // These are right edges, so the parts span 0 to 110, 110 to 210, and 210 to the window's
        // end, which -1 stands for.
        int parts[] = {110, 210, -1};
        SendMessageA(status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
        SendMessageA(status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Готово"));
        SendMessageA(status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("Строк: 12"));
    }
    ~GalleryPanel() { ImageList_Destroy(images); }
};

void Copy(TBitmap* picture, HWND wnd, int x, int y, int w, int h)
{
    HDC dc = GetWindowDC(wnd);
    BitBlt(picture->Canvas()->Handle(), x, y, w, h, dc, 0, 0, SRCCOPY);
    ReleaseDC(wnd, dc);
}

TEST(ControlGallery, StandardAndSkinnedSideBySide)
{
    GalleryPanel standard(20), skinned(340);
    HWND plainMenu = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_BORDER, 20, 370,
                                     140, 70, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    HWND skinnedMenu = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, "#32768", "", WS_POPUP | WS_BORDER, 340, 370,
                                       140, 70, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ControlsManager skin;
    MenuHooks.ItemsMeasured = [] { return true; };
    std::vector<TvxMainWnd*> owned;
    for (HWND w : {skinned.toolBar, skinned.spin, skinned.track, skinned.status})
        owned.push_back(MakeControlWrapper(w, nullptr, skin.manager.get(), "", true));
    owned.push_back(New<TvxPageControlWnd>(skinned.tab, nullptr, skin.manager.get(), "", true));
    MakeControlWrapper(skinnedMenu, nullptr, skin.manager.get(), "", true);
    for (HWND w : {plainMenu, skinnedMenu})
        ShowWindow(w, SW_SHOWNA);
    for (HWND w : {standard.host.wnd, skinned.host.wnd, plainMenu, skinnedMenu})
        Settle(w);

    std::unique_ptr<TBitmap> picture(CreateBitmap32(2 * PanelWidth + 8, PanelHeight + 90));
    FillRect32(picture.get(), TRect(0, 0, picture->Width(), picture->Height()), clWhite, 255);
    Copy(picture.get(), standard.host.wnd, 0, 0, PanelWidth, PanelHeight);
    Copy(picture.get(), skinned.host.wnd, PanelWidth + 8, 0, PanelWidth, PanelHeight);
    Copy(picture.get(), plainMenu, 0, PanelHeight + 10, 140, 70);
    Copy(picture.get(), skinnedMenu, PanelWidth + 8, PanelHeight + 10, 140, 70);
    // GDI does not keep the top byte as opacity, so it is set to 255 for each pixel; otherwise
    // copied areas could come out transparent.
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[x] |= 0xFF000000;
    String path = XMLT_SUBCLASS_PICTURE;
    // The last four characters, the extension, are replaced: a path ending in skin-subclass.png
    // then ends in skin-subclass-controls.png.
    path.replace(path.size() - 4, 4, "-controls.png");
    WriteFileBytes(path, PngBytes(*picture));

    // The two halves differ in every control; the skinned tab body and
    // status bar carry their sections' colours.
    const WindowPicture left = TakePicture(standard.host.wnd, true), right = TakePicture(skinned.host.wnd, true);
    // BodyColor 0x40C080 holds red in its low byte, so Rgb turns it into 0x80C040 before it is
    // compared with the picture.
    EXPECT_EQ(0, CountColor(left, Rgb(BodyColor)));
    EXPECT_GT(CountColor(right, Rgb(BodyColor)), 5000);
    // The bar covers 300 x 26 = 7800 pixels, so 3000 leaves room for its texts, dividers and
    // border.
    EXPECT_GT(CountColor(right, Rgb(StatusColor)), 3000);
    EXPECT_GT(CountColor(right, Rgb(TrackColor)), 3000);

    DestroyWindow(skinnedMenu);
    DestroyWindow(plainMenu);
    // Locals die in reverse order, so the manager would go before the panels' windows; the
    // wrappers are therefore unlinked here.
    for (TvxMainWnd* w : owned)
        Unwrap(w);
    MenuHooks = TvxMenuHooks();
}

} // namespace
