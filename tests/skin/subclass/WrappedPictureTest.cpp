// One picture of the system's controls as they are and wrapped under the
// demo skin, side by side: an edit, a list box with its scroll bar, a
// drop-down combo box and a list view with its header. It lands in
// build/skin-subclass.png for a reader to look at.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxListWnd.h"
#include "SubclassFixtures.h"

#include <commctrl.h>

namespace {

struct Panel {
    HWND parent = nullptr;
    HWND edit = nullptr, list = nullptr, combo = nullptr, view = nullptr;

    explicit Panel(int x)
    {
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_GRAYRECT, x, 40, 280, 420, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        auto child = [&](DWORD ex, const char* cls, const char* text, DWORD style, int top, int height) {
            return CreateWindowExA(ex, cls, text, WS_CHILD | WS_VISIBLE | style, 10, top, 260, height, parent, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        };
        edit = child(WS_EX_CLIENTEDGE, "EDIT", "Поле ввода", ES_AUTOHSCROLL, 10, 24);
        list = child(WS_EX_CLIENTEDGE, "LISTBOX", "", WS_VSCROLL | LBS_NOINTEGRALHEIGHT, 44, 120);
        for (int i = 0; i < 40; ++i)
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("Строка списка " + std::to_string(i)).c_str()));
        combo = child(0, "COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 174, 200);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Выбранный пункт"));
        SendMessageA(combo, CB_SETCURSEL, 0, 0);
        view = child(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", LVS_REPORT, 210, 200);
        FillListView(view, {"Папка", "Размер"}, 30, "Элемент");
    }
    ~Panel() { DestroyWindow(parent); }
};

} // namespace

TEST(WrappedPicture, StandardAndSkinnedSideBySide)
{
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
    for (Panel* p : {&standard, &skinned})
        RedrawWindow(p->parent, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);

    std::unique_ptr<TBitmap> picture(CreateBitmap32(2 * 280 + 8, 420));
    FillRect32(picture.get(), TRect{0, 0, picture->Width(), 420}, clWhite, 255);
    int half = 0;
    for (Panel* p : {&standard, &skinned}) {
        HDC dc = GetWindowDC(p->parent);
        BitBlt(picture->Canvas()->Handle(), half++ * 288, 0, 280, 420, dc, 0, 0, SRCCOPY);
        ReleaseDC(p->parent, dc);
    }
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[x] |= 0xFF000000;
    WriteFileBytes(XMLT_SUBCLASS_PICTURE, PngBytes(*picture));

    // The list box's scroll bar differs between the halves, the text area
    // of the edit keeps the edit's text.
    int differing = 0;
    for (int y = 50; y < 160; ++y)
        differing += GetPixel(picture->Canvas()->Handle(), 260, y) != GetPixel(picture->Canvas()->Handle(), 288 + 260, y);
    EXPECT_GT(differing, 50) << "the wrapped list box shows the skin's scroll bar";

    for (TvxMainWnd* w : wrappers)
        UnlinkScrollWnd(w->Handle, true, false, w);
}
