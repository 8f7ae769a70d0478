// The window-creation hook with the system's real dialogs: while a skin is
// applied every dialog opened gets its wrapper and is painted from the
// skin; once the manager is gone nothing stays hooked.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include <commdlg.h>
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/forms/sSkinProvider.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "skin/engine/vxPNG.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"
#include "SystemDialogs.h"

namespace {

// What one modal window showed while it was open.
struct Seen {
    HWND window = nullptr;
    bool wrapped = false;        // a dialog wrapper or a skin provider stood in front of it
    int titleFromSkin = 0;       // title pixels on the screen equal to the skin's frame image
    int titlePixels = 0;
};

// The frame image a skinned window paints from: the dialog wrapper's cache,
// else the skin provider's.
TBitmap* FrameImage(HWND wnd)
{
    if (auto* dialog = dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd)))
        return dialog->Cache();
    const NativeInt answer = SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    if (auto* provider = dynamic_cast<TsSkinProvider*>(reinterpret_cast<TObject*>(answer)))
        return provider->Cache();
    return nullptr;
}

void Look(Seen& seen)
{
    const HWND wnd = seen.window;
    seen.wrapped = dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd)) ||
                   SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0) != 0;
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    TBitmap* image = FrameImage(wnd);
    const WindowPicture screen = CapturePicture(wnd, true);
    if (!image || image->Width() != screen.width)
        return;
    // A row of the title strip between the icon and the buttons.
    const int y = GetSystemMetrics(SM_CYCAPTION) / 2;
    for (int x = 40; x < screen.width - 90; x += 3) {
        ++seen.titlePixels;
        const Cardinal c = static_cast<const Cardinal*>(image->ScanLine(y))[x] & 0xFFFFFF;
        if (c == screen.At(x, y))
            ++seen.titleFromSkin;
    }
}

// Opens a modal window with open(); a thread timer looks at the window of
// class className once it shows, then closes it with close().
Seen WhileOpen(const char* className, const std::function<void()>& open, const std::function<void(HWND)>& close)
{
    // Shared with the wait, which may outlive this call if the window never
    // shows (the test's end then cancels it).
    struct State {
        Seen seen;
        DWORD shown = 0;
    };
    auto state = std::make_shared<State>();
    driver::Until([state, className, close] {
        const HWND wnd = driver::FindThreadWindow(className);
        if (!wnd)
            return false;
        if (!state->seen.window) {
            state->seen.window = wnd; // a moment more to finish painting
            state->shown = GetTickCount();
            return false;
        }
        if (GetTickCount() - state->shown < 150)
            return false;
        Look(state->seen);
        close(wnd);
        return true;
    });
    open();
    return state->seen;
}

void Cancel(HWND wnd) { PostMessageA(wnd, WM_COMMAND, IDCANCEL, 0); }

void OpenFileDialog(BOOL(WINAPI* open)(OPENFILENAMEA*))
{
    char file[MAX_PATH] = {};
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.Flags = OFN_EXPLORER;
    open(&ofn);
}

class DialogHook : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
    }
    void TearDown() override
    {
        skin.reset();
        PumpFor(10);
    }
    std::unique_ptr<FormSkinManager> skin;
};

struct SystemDialog {
    const char* name;
    const char* className;
    std::function<void()> open;
};

} // namespace

TEST_F(DialogHook, EverySystemDialogGetsItsWrapperAndIsPaintedFromTheSkin)
{
    ASSERT_NE(CbtHookHandle(), nullptr);
    const SystemDialog dialogs[] = {
        {"file open", "#32770", [&] { OpenFileDialog(&GetOpenFileNameA); }},
        {"file save", "#32770", [&] { OpenFileDialog(&GetSaveFileNameA); }},
        {"font", "#32770",
         [] {
             LOGFONTA font{};
             CHOOSEFONTA cf{};
             cf.lStructSize = sizeof cf;
             cf.lpLogFont = &font;
             cf.Flags = CF_SCREENFONTS;
             ChooseFontA(&cf);
         }},
        {"colour", "#32770",
         [] {
             static COLORREF custom[16] = {};
             CHOOSECOLORA cc{};
             cc.lStructSize = sizeof cc;
             cc.lpCustColors = custom;
             ChooseColorA(&cc);
         }},
        {"message box", "#32770", [] { MessageBoxA(nullptr, "Сверка завершена", "XMLTsavmiron", MB_OKCANCEL); }},
        {"print", "#32770", [] { sysdlg::Show(sysdlg::Print); }},
        {"folder browser", "#32770", [] { sysdlg::Show(sysdlg::Folder); }},
        {"library message form", "TMessageForm",
         [] { MessageDlg("Сверка завершена", mtInformation, TMsgDlgButtons{mbOK, mbCancel}, 0); }},
    };
    for (const SystemDialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        const Seen seen = WhileOpen(d.className, d.open, [](HWND wnd) {
            char cls[64] = {};
            GetClassNameA(wnd, cls, sizeof cls);
            if (lstrcmpA(cls, "TMessageForm") == 0)
                PostMessageA(wnd, WM_CLOSE, 0, 0);
            else
                Cancel(wnd);
        });
        ASSERT_NE(seen.window, nullptr) << "the dialog never showed";
        EXPECT_TRUE(seen.wrapped);
        ASSERT_GT(seen.titlePixels, 10);
        EXPECT_GT(seen.titleFromSkin, seen.titlePixels * 9 / 10)
            << seen.titleFromSkin << " of " << seen.titlePixels << " title pixels come from the skin";
        EXPECT_FALSE(IsWindow(seen.window));
    }
    // The dialogs' providers went with their windows.
    FreeFinishedProviders();
    EXPECT_EQ(CountVisibleHookedDialogs(), 0);
}

TEST_F(DialogHook, NothingStaysHookedOnceTheManagerGoes)
{
    const Seen skinned =
        WhileOpen("#32770", [] { MessageBoxA(nullptr, "Текст", "Заголовок", MB_OK); }, [](HWND w) { Cancel(w); });
    EXPECT_TRUE(skinned.wrapped);
    skin.reset();
    EXPECT_EQ(CbtHookHandle(), nullptr);
    EXPECT_TRUE(!HookedWindows || HookedWindows->empty());
    const Seen plain =
        WhileOpen("#32770", [] { MessageBoxA(nullptr, "Текст", "Заголовок", MB_OK); }, [](HWND w) { Cancel(w); });
    ASSERT_NE(plain.window, nullptr);
    EXPECT_FALSE(plain.wrapped);
}

TEST_F(DialogHook, WindowsTheHookLeavesAlone)
{
    // The application's window and a utility window are no forms.
    EXPECT_FALSE(ProvideSkinForWindow(Application->Handle(), nullptr));
    const HWND util = AllocateHWnd(TWndMethod());
    EXPECT_FALSE(ProvideSkinForWindow(util, nullptr));
    DeallocateHWnd(util);

    struct Case {
        const char* name;
        NativeInt tag;
        bool messageForm;
        TvxSkinningRules rules;
        bool skinned;
    };
    const Case cases[] = {
        {"plain form", 0, false, {srStdForms, srStdDialogs}, true},
        {"form tagged -98", -98, false, {srStdForms, srStdDialogs}, false},
        {"forms not skinned by the rules", 0, false, {srStdDialogs}, false},
        {"message form under the dialog rule", 0, true, {srStdDialogs}, true},
        {"message form without it", 0, true, {srStdForms}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (*skin)->SetSkinningRules(c.rules);
        TCustomForm* form = c.messageForm ? static_cast<TCustomForm*>(CreateMessageDialog("Текст", mtInformation, {mbOK}))
                                          : TCustomForm::Create<TForm>(Application);
        form->SetTag(c.tag);
        form->Show();
        SetForegroundWindow(form->Handle());
        PumpFor(40);
        const NativeInt provider =
            SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
        EXPECT_EQ(provider != 0, c.skinned);
        form->Free();
    }
}

// A form class spelled like one the hook leaves alone ("TfcPopup") but in
// other letters' case is another class: it is skinned.
class TFCPOPUP : public TForm {
    XMLT_CLASS(TFCPOPUP, TForm)
public:
    using TForm::TForm;
};

TEST_F(DialogHook, ExcludedClassNamesCompareInTheirCase)
{
    (*skin)->SetSkinningRules({srStdForms, srStdDialogs});
    TCustomForm* form = TCustomForm::Create<TFCPOPUP>(Application);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(40);
    EXPECT_NE(0, SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0));
    form->Free();
}

// A program whose only skin code is a manager on its main form: the form
// and the file dialog it opens are skinned by the hook alone. The screen
// with both lands in build/skin-form-hooked-dialog.png.
TEST(DialogHookProgram, AManagerOnTheMainFormSkinsItsFormAndDialogs)
{
    const String folder = MakeTempFolder("xmlt-hookdemo");
    MakeFolderSkin(folder + "\\demo", DemoFormSkin());
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(40, 40, 520, 400);
    form->SetCaption("Сверка каталогов");
    auto* edit = New<TEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(20, 20, 300, 24);
    auto* manager = New<TsSkinManager>(form);
    manager->SetIsDefault(true);
    LoadSkinInto(*manager, folder + "\\demo");
    manager->ActivateSkin(false);
    form->Show();
    SetForegroundWindow(form->Handle());
    PumpFor(100);
    EXPECT_NE(SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0), 0)
        << "the hook gives the form a provider";
    char file[MAX_PATH] = {};
    const Seen seen = WhileOpen(
        "#32770",
        [&] {
            OPENFILENAMEA ofn{};
            ofn.lStructSize = sizeof ofn;
            ofn.hwndOwner = form->Handle();
            ofn.lpstrFile = file;
            ofn.nMaxFile = sizeof file;
            ofn.lpstrTitle = "Каталог пачек";
            ofn.Flags = OFN_EXPLORER;
            GetOpenFileNameA(&ofn);
        },
        [](HWND wnd) {
            SetWindowPos(wnd, nullptr, 200, 160, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
            RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            // Each window as its window DC shows it, laid out as on the screen
            // (the owner first, the dialog over it).
            std::unique_ptr<TBitmap> b(CreateBitmap32(760, 620));
            for (int y = 0; y < 620; ++y)
                for (int x = 0; x < 760; ++x)
                    static_cast<Cardinal*>(b->ScanLine(y))[x] = 0xFF3A6EA5;
            for (HWND w : {GetWindow(wnd, GW_OWNER), wnd}) {
                if (!w)
                    continue;
                RECT r{};
                GetWindowRect(w, &r);
                HRGN region = CreateRectRgn(0, 0, 0, 0);
                const bool shaped = GetWindowRgn(w, region) != ERROR;
                const WindowPicture p = CapturePicture(w, true);
                for (int y = 0; y < p.height; ++y)
                    for (int x = 0; x < p.width; ++x) {
                        const int sx = r.left + x - 20, sy = r.top + y - 20;
                        if (sx < 0 || sy < 0 || sx >= 760 || sy >= 620 || (shaped && !PtInRegion(region, x, y)))
                            continue;
                        static_cast<Cardinal*>(b->ScanLine(sy))[sx] = p.At(x, y) | 0xFF000000;
                    }
                DeleteObject(region);
            }
            WriteFileBytes(String(XMLT_FORMS_PICTURE) + "-hooked-dialog.png", PngBytes(*b));
            Cancel(wnd);
        });
    EXPECT_TRUE(seen.wrapped);
    EXPECT_GT(seen.titleFromSkin, seen.titlePixels * 9 / 10);
    form->Free();
    EXPECT_EQ(CbtHookHandle(), nullptr) << "the manager went with its form";
    RemoveFolder(folder);
}

namespace {

struct DialogVeto {
    HWND asked = nullptr;
    bool allow = false;
    void Ask(TvxSysDlgData data, bool& allowSkinning)
    {
        asked = data.DlgHandle;
        allowSkinning = allow;
    }
};

} // namespace

// The manager's OnSysDlgInit is asked for every system dialog the hook
// would skin; a handler that says no leaves the dialog as the system draws
// it, and the hook counts it as handled.
TEST_F(DialogHook, TheProgramMayKeepADialogUnskinned)
{
    for (bool allow : {false, true}) {
        SCOPED_TRACE(allow ? "allowed" : "refused");
        DialogVeto veto;
        veto.allow = allow;
        (*skin)->OnSysDlgInit = TvxSysDlgInit(&veto, &DialogVeto::Ask);
        const Seen seen =
            WhileOpen("#32770", [] { MessageBoxA(nullptr, "Текст", "Заголовок", MB_OK); }, [](HWND w) { Cancel(w); });
        (*skin)->OnSysDlgInit = TvxSysDlgInit();
        ASSERT_NE(seen.window, nullptr);
        EXPECT_EQ(seen.window, veto.asked) << "the handler is told the dialog";
        EXPECT_EQ(allow, seen.wrapped);
    }
}

// An MDI form found by the hook gives each of its MDI children a provider
// too; the children are found by their windows.
TEST_F(DialogHook, AnMDIFormsChildrenAreSkinnedWithIt)
{
    (*skin)->SetSkinningRules(TvxSkinningRules{srStdDialogs});
    TForm* main = TCustomForm::Create<TForm>(Application);
    main->SetFormStyle(fsMDIForm);
    main->SetBounds(40, 40, 500, 380);
    main->Show();
    PumpFor(30);
    TForm* children[2] = {};
    for (TForm*& child : children) {
        child = TCustomForm::Create<TForm>(Application);
        child->SetFormStyle(fsMDIChild);
        child->Show();
    }
    PumpFor(30);
    auto provider = [](TCustomForm* f) {
        return SendMessageA(f->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0);
    };
    for (TForm* child : children) {
        EXPECT_EQ(0, provider(child)) << "not skinned by the rules yet";
        EXPECT_EQ(child, FindFormOfWindow(child->Handle()));
    }
    (*skin)->SetSkinningRules(TvxSkinningRules{srStdForms, srStdDialogs});
    EXPECT_TRUE(ProvideSkinForWindow(main->Handle(), nullptr));
    EXPECT_NE(0, provider(main));
    for (TForm* child : children)
        EXPECT_NE(0, provider(child)) << "the MDI child came with its main form";
    main->Free();
}
