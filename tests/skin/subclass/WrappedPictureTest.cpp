// One picture of the system's controls as they are and wrapped under the
// demo skin, side by side: an edit, a list box with its scroll bar, a
// drop-down combo box and a list view with its header; below them push
// buttons (plain, default, disabled), check boxes and radio buttons in
// their check states, a group box around a button, a text static, a static
// with an edge and an icon static. It lands in build/skin-subclass.png for
// a reader to look at.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxListWnd.h"
#include "skin/subclass/vxStaticWnd.h"
#include "SubclassFixtures.h"

#include <commctrl.h>

namespace {

// Both panels and the picture share this height. The lowest control, the icon at top 658 and 32
// pixels high, ends at 690, so nothing is cut off.
constexpr int PanelHeight = 700;

// One popup holding a fixed set of controls. Two panels differ just in their x, so a pixel at a
// given place in one has its counterpart at the same place in the other, and the pixel comparisons
// rest on that.
struct Panel {
    HWND parent = nullptr;
    HWND edit = nullptr, list = nullptr, combo = nullptr, view = nullptr;
    std::vector<HWND> buttons;
    HWND text = nullptr, edge = nullptr, icon = nullptr;

    explicit Panel(int x)
    {
        // The popups are 280 wide and stand at x 20 and 320, so they cover 20 to 299 and 320 to
        // 599 and do not overlap. The picture is copied from the windows themselves, so neither
        // may hide the other.
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_GRAYRECT, x, 40, 280, PanelHeight, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        auto child = [&](DWORD ex, const char* cls, const char* text, DWORD style, int top, int height) {
            return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 10, top, 260, height, parent, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        };
        edit = child(WS_EX_CLIENTEDGE, "EDIT", "Поле ввода", ES_AUTOHSCROLL, 10, 24);
        // Without LBS_NOINTEGRALHEIGHT the list box would shrink to whole rows. Kept at 120 it
        // covers y 44 to 163, around the rows 50 to 159 compared later.
        list = child(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 44, 120);
        // Forty rows do not fit into 120 pixels, so the scroll bar appears. The list box keeps its
        // own copy of each string, so the temporary may die after the call.
        for (int i = 0; i < 40; ++i)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Строка списка " + std::to_string(i)).c_str()));
        // The 200 includes the dropped-down list. Closed, the combo box shows just its field and
        // stays clear of the list view at 210.
        combo = child(0, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 174, 200);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Выбранный пункт"));
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        view = child(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", LVS_REPORT, 210, 200);
        FillListView(view, {"Папка", "Размер"}, 30, "Элемент");
        // Keeps each button in creation order for the test to wrap. The font is set by hand
        // because a window made with CreateWindowEx starts with the old system font.
        auto button = [&](const char* caption, DWORD style, int left, int top, int w, int h) {
            HWND b = CreateWindowExA(0, "BUTTON", caption, WS_CHILD | WS_VISIBLE | style, left, top, w, h, parent, nullptr,
                                     GetModuleHandleA(nullptr), nullptr);
            SendMessageA(b, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
            buttons.push_back(b);
            return b;
        };
        button("Обычная", BS_PUSHBUTTON, 10, 420, 80, 28);
        button("Главная", BS_DEFPUSHBUTTON, 100, 420, 80, 28);
        EnableWindow(button("Недоступна", BS_PUSHBUTTON, 190, 420, 80, 28), FALSE);
        button("Флажок", BS_AUTOCHECKBOX, 10, 456, 120, 22);
        SendMessageA(button("Отмечен", BS_AUTOCHECKBOX, 140, 456, 120, 22), BM_SETCHECK, BST_CHECKED, 0);
        SendMessageA(button("Неопределён", BS_AUTO3STATE, 10, 482, 120, 22), BM_SETCHECK, BST_INDETERMINATE, 0);
        SendMessageA(button("Выбран", BS_AUTORADIOBUTTON | WS_GROUP, 140, 482, 120, 22), BM_SETCHECK, BST_CHECKED, 0);
        button("Не выбран", BS_AUTORADIOBUTTON, 140, 508, 120, 22);
        // The group box is a sibling of the button inside it, not its parent. They belong together
        // by position alone: the button's 558 to 585 lies within the box's 536 to 599.
        button("Группа", BS_GROUPBOX, 10, 536, 260, 64);
        button("В группе", BS_PUSHBUTTON, 20, 558, 100, 28);
        auto stat = [&](const char* caption, DWORD style, DWORD exStyle, int top, int w, int h) {
            HWND st = CreateWindowExA(exStyle, "STATIC", caption, WS_CHILD | WS_VISIBLE | style, 10, top, w, h, parent,
                                      nullptr, GetModuleHandleA(nullptr), nullptr);
            SendMessageA(st, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);
            return st;
        };
        text = stat("Надпись статического окна", SS_LEFT, 0, 608, 260, 18);
        edge = stat("Надпись в рамке", SS_LEFT, WS_EX_STATICEDGE, 630, 200, 22);
        icon = stat("", SS_ICON, 0, 658, 32, 32);
        SendMessageA(icon, STM_SETICON, reinterpret_cast<WPARAM>(LoadIconA(nullptr, reinterpret_cast<LPCSTR>(IDI_APPLICATION))), 0);
    }
    // Destroying the popup destroys its child controls too, so wrappers must have been unlinked
    // before a panel goes out of scope.
    ~Panel() { DestroyWindow(parent); }
};

} // namespace

// Builds the two panels alike, wraps the controls of the second alone, paints both and copies them
// into one bitmap. The picture is written before the comparisons, so it is there to look at when
// they fail.
TEST(WrappedPicture, StandardAndSkinnedSideBySide)
{
    // Registers the list view's window class. Without it, creating the list view in Panel could
    // fail and leave a null handle.
    INITCOMMONCONTROLSEX init{sizeof init, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&init);
    DemoManager demo;
    Panel standard(20), skinned(320);
    std::vector<TvxMainWnd*> wrappers{
        New<TvxEditWnd>(skinned.edit, nullptr, demo.manager.get(), "EDIT", true),
        New<TvxEditWnd>(skinned.list, nullptr, demo.manager.get(), "EDIT", true),
        New<TvxComboBoxWnd>(skinned.combo, nullptr, demo.manager.get(), "EDIT", true),
        New<TvxListViewWnd>(skinned.view, nullptr, demo.manager.get(), "EDIT", true),
    };
    // Kept apart from the list above because these are let go with UnlinkMainWnd, the others with
    // UnlinkScrollWnd.
    std::vector<TvxMainWnd*> plainWrappers;
    for (HWND b : skinned.buttons)
        plainWrappers.push_back(MakeButtonWrapper(b, nullptr, demo.manager.get(), "", true));
    plainWrappers.push_back(New<TvxStaticWnd>(skinned.text, nullptr, demo.manager.get(), "CHECKBOX", true));
    plainWrappers.push_back(New<TvxEdgeWnd>(skinned.edge, nullptr, demo.manager.get(), "EDIT", true));
    plainWrappers.push_back(New<TvxIconWnd>(skinned.icon, nullptr, demo.manager.get(), "PANEL", true));
    // RDW_UPDATENOW finishes the painting before the call returns, and RDW_FRAME includes borders
    // and scroll bars, so the copy below does not catch half-drawn controls.
    for (Panel* p : {&standard, &skinned})
        RedrawWindow(p->parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);

    // The width is 568: the standard half at 0 to 279, a white gap of 8, the skinned half at 288
    // to 567.
    std::unique_ptr<TBitmap> picture(CreateBitmap32(2 * 280 + 8, PanelHeight));
    FillRect32(picture.get(), TRect{0, 0, picture->Width(), PanelHeight}, clWhite, 255);
    int half = 0;
    for (Panel* p : {&standard, &skinned}) {
        HDC dc = GetWindowDC(p->parent);
        BitBlt(picture->Canvas()->Handle(), half++ * 288, 0, 280, PanelHeight, dc, 0, 0, SRCCOPY);
        ReleaseDC(p->parent, dc);
    }
    // GDI copying does not give a usable alpha byte, so each pixel is made opaque. Otherwise the
    // PNG could come out transparent.
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[x] |= 0xFF000000;
    WriteFileBytes(XMLT_SUBCLASS_PICTURE, PngBytes(*picture));

    // The list box's scroll bar differs between the halves, the text area
    // of the edit keeps the edit's text.
    int differing = 0;
    // Column 260 runs through the scroll bar, close to the list box's right edge at 269. Of its
    // 110 rows more than 50 must differ.
    for (int y = 50; y < 160; ++y)
        differing += GetPixel(picture->Canvas()->Handle(), 260, y) != GetPixel(picture->Canvas()->Handle(), 288 + 260, y);
    EXPECT_GT(differing, 50) << "the wrapped list box shows the skin's scroll bar";

    // The wrapped buttons and statics differ from the standard ones.
    differing = 0;
    // Each second pixel in both directions gives 140 by 140, or 19600 samples. The limit of 2000
    // is about a tenth, since the bare ground between the controls counts as well.
    for (int y = 420; y < PanelHeight; y += 2)
        for (int x = 0; x < 280; x += 2)
            differing += GetPixel(picture->Canvas()->Handle(), x, y) != GetPixel(picture->Canvas()->Handle(), 288 + x, y);
    EXPECT_GT(differing, 2000) << "the wrapped buttons and statics show the skin";

    // The wrappers go while the windows and the demo manager still exist. The locals die in
    // reverse order afterwards, the panels before the manager.
    for (TvxMainWnd* w : wrappers)
        UnlinkScrollWnd(w->Handle, true, false, w);
    for (TvxMainWnd* w : plainWrappers)
        UnlinkMainWnd(w->Handle, true, false, w);
}
