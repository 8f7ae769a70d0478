#pragma once
// What the wrapper tests share: the demo skin in a default manager, a
// window with the system's scroll bars that records the scroll messages it
// gets, the system's mouse input, and pictures of what a window shows.
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "tests/skin/engine/MouseInput.h"

#include <commctrl.h>

#include "skin/engine/sCommonData.h"
#include "skin/subclass/vxSBUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/controls/ControlPictures.h"
#include "tests/skin/engine/SkinMaker.h"

// The demo skin, loaded, active and the default manager while it lives.
struct DemoManager {
    String folder = MakeTempFolder("xmlt-wrapper");
    std::unique_ptr<TsSkinManager> manager{new TsSkinManager(nullptr)};
    DemoManager()
    {
        MakeFolderSkin(folder + "\\demo", DemoSkin());
        LoadSkinInto(*manager, folder + "\\demo");
        manager->SkinData->IsActive = true;
        DefaultManager = manager.get();
    }
    ~DemoManager()
    {
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
};

// A top-level window with both system scroll bars; it keeps every
// WM_HSCROLL and WM_VSCROLL (code and position) and, when asked to, says
// that it scrolls itself.
struct ScrollTarget {
    struct Entry {
        UINT msg;
        int code;
        int pos;
        ULONGLONG ms; // when it came
    };
    HWND wnd = nullptr;
    std::vector<Entry> entries;
    bool recording = false;
    bool scrollsItself = false;
    // Called inside each WM_HSCROLL and WM_VSCROLL, after it is recorded.
    std::function<void(UINT msg, int code)> onScroll;

    ScrollTarget(int x, int y, int w, int h)
    {
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "XmltScrollTarget";
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, "XmltScrollTarget", "Полосы", WS_POPUP | WS_BORDER | WS_VSCROLL | WS_HSCROLL, x, y, w,
                              h, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetWindowLongPtrA(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        ShowWindow(wnd, SW_SHOW);
        SetForegroundWindow(wnd);
        UpdateWindow(wnd);
    }
    ~ScrollTarget() { DestroyWindow(wnd); }
    void Record(bool on) { recording = on; entries.clear(); }
    int Count(UINT msg, int code) const
    {
        int n = 0;
        for (const Entry& e : entries)
            n += e.msg == msg && e.code == code;
        return n;
    }
    std::vector<int> Positions(UINT msg, int code) const
    {
        std::vector<int> out;
        for (const Entry& e : entries)
            if (e.msg == msg && e.code == code)
                out.push_back(e.pos);
        return out;
    }
    // Milliseconds between the first and the second of these messages.
    long long Gap(UINT msg, int code) const
    {
        std::vector<ULONGLONG> at;
        for (const Entry& e : entries)
            if (e.msg == msg && e.code == code)
                at.push_back(e.ms);
        return at.size() < 2 ? -1 : static_cast<long long>(at[1] - at[0]);
    }
    int LastPos(UINT msg, int code) const
    {
        const std::vector<int> p = Positions(msg, code);
        return p.empty() ? -1 : p.back();
    }

    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM w, LPARAM l)
    {
        auto* self = reinterpret_cast<ScrollTarget*>(GetWindowLongPtrA(wnd, GWLP_USERDATA));
        if (self && msg == SkinCommandMessage && SkinSubCommand(w) == SKC_SCROLLSTEP)
            return self->scrollsItself ? 1 : 0;
        if (self && (msg == WM_VSCROLL || msg == WM_HSCROLL)) {
            if (self->recording)
                self->entries.push_back(
                    {msg, LOWORD(w), self->scrollsItself ? static_cast<int>(l) : HIWORD(w), GetTickCount64()});
            if (self->onScroll)
                self->onScroll(msg, LOWORD(w));
            return 0;
        }
        return DefWindowProcA(wnd, msg, w, l);
    }
};


// What the window shows, frame included, read from its window DC.
inline WindowPicture FramePicture(HWND wnd) { return TakePicture(wnd, true); }

// A class-library control of class C on a shown form, with a skin link of
// section EDIT and a wrapper variable the test fills; freed in order.
template <class C>
class WrappedControlTest : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 260);
        control = New<C>(form);
        control->SetParent(form);
        control->SetBounds(10, 10, 180, 200);
        data = new TsCommonData(control, false);
        data->SetSkinSection("EDIT");
        if (ShowForm())
            form->Show();
    }
    // Shown unless a test needs the control without its window first.
    virtual bool ShowForm() const { return true; }
    void TearDown() override
    {
        if (TvxMainWnd* w = wrapper) {
            wrapper = nullptr;
            w->Free();
        }
        delete data;
        form->Free();
    }
    TForm* form = nullptr;
    C* control = nullptr;
    TsCommonData* data = nullptr;
    TvxMainWnd* wrapper = nullptr;
};

// Columns with these titles, 110 pixels wide, and Rows items "<prefix> n".
inline void FillListView(HWND view, std::initializer_list<const char*> titles, int rows, const String& prefix)
{
    int i = 0;
    for (const char* title : titles) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.cx = 110;
        column.pszText = const_cast<char*>(title);
        SendMessageA(view, LVM_INSERTCOLUMNA, i++, reinterpret_cast<LPARAM>(&column));
    }
    for (int r = 0; r < rows; ++r) {
        const String text = prefix + " " + std::to_string(r);
        LVITEMA item{};
        item.mask = LVIF_TEXT;
        item.iItem = r;
        item.pszText = const_cast<char*>(text.c_str());
        SendMessageA(view, LVM_INSERTITEMA, r, reinterpret_cast<LPARAM>(&item));
    }
}
