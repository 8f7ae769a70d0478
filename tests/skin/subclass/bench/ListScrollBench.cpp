// Prints the time to scroll a list box of 100,000 items wrapped under the
// demo skin beside the same list box unwrapped, in the same run: line
// steps, page steps and thumb jumps, each step painted at once.
#include <cstdio>
#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxEditWnd.h"
#include "tests/skin/engine/SkinMaker.h"
#include "tests/skin/engine/bench/BestTime.h"

namespace {

// Used for filling the lists and for the jump targets, so the two always fit together.
constexpr int Items = 100000;

// Both lists are made here with the same size, style and contents, so a difference in time comes
// from the wrapper.
HWND MakeList(HWND parent, int x)
{
    HWND list = CreateWindowExA(WS_EX_CLIENTEDGE, "LISTBOX", "",
                                WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS, x, 10, 300,
                                560, parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    // Reserves room for all items at once, 16 bytes of text each, so the list does not keep
    // growing its storage while it is filled.
    SendMessageA(list, LB_INITSTORAGE, Items, Items * 16);
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    char text[32];
    for (int i = 0; i < Items; ++i) {
        std::snprintf(text, sizeof text, "Запись %06d", i);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    return list;
}

// UpdateWindow paints at once. Left to the message queue, many steps would merge into a single
// paint and the time would mean little.
void Step(HWND list, WPARAM code)
{
    SendMessageA(list, WM_VSCROLL, code, 0);
    UpdateWindow(list);
}

// Going back to the top first makes each repeated run scroll over the same rows.
void Lines(HWND list)
{
    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    for (int i = 0; i < 300; ++i)
        Step(list, SB_LINEDOWN);
}

void Pages(HWND list)
{
    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    for (int i = 0; i < 150; ++i)
        Step(list, SB_PAGEDOWN);
}

void Jumps(HWND list)
{
    // Across the whole list in 150 jumps, as a dragged thumb moves it.
    for (int i = 0; i <= 150; ++i) {
        // The targets run from 0 through 49985 at i = 75 to 99970 at i = 150, leaving 30 items
        // below the last one. The first jump goes to the top, so no separate reset is needed.
        SendMessageA(list, LB_SETTOPINDEX, static_cast<WPARAM>(static_cast<long long>(Items - 30) * i / 150), 0);
        UpdateWindow(list);
    }
}

// The last figure is wrapped time over plain time: 0.2 s and 0.3 s print as 1.50x.
void Row(const char* what, void (*run)(HWND), HWND plain, HWND wrapped)
{
    const double a = Seconds([&] { run(plain); });
    const double b = Seconds([&] { run(wrapped); });
    std::printf("%-34s %8.3f s %8.3f s  %5.2fx (aim 2x)\n", what, a, b, b / a);
}

} // namespace

int main()
{
    InitializeUnits();
    const String folder = MakeTempFolder("xmlt-bench");
    MakeFolderSkin(folder + "\\demo", DemoSkin());
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    LoadSkinInto(*manager, folder + "\\demo");
    manager->SkinData->IsActive = true;
    DefaultManager = manager.get();

    // The lists cover x 10 to 309 and 330 to 629, both inside the 640 wide parent. They must be
    // visible, because hidden windows are not painted.
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 640, 580, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    HWND plain = MakeList(parent, 10);
    HWND wrapped = MakeList(parent, 330);
    TvxMainWnd* wrapper = New<TvxEditWnd>(wrapped, nullptr, manager.get(), "EDIT", true);
    // Works off the messages left from creating and wrapping the windows, so they do not count in
    // the first timing.
    Application->ProcessMessages();

    std::printf("List box of %d items, each step painted at once (best of three)\n", Items);
    std::printf("%-34s %10s %10s\n", "", "unwrapped", "wrapped");
    Row("300 line steps", &Lines, plain, wrapped);
    Row("150 page steps", &Pages, plain, wrapped);
    Row("150 jumps across the list", &Jumps, plain, wrapped);

    // The wrapper goes while its window and the manager still exist. DefaultManager is cleared
    // before the manager is deleted, so it does not point to a dead object.
    UnlinkScrollWnd(wrapped, true, false, wrapper);
    DestroyWindow(parent);
    DefaultManager = nullptr;
    manager.reset();
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
