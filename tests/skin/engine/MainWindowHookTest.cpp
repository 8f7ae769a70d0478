// The default manager's hook on the application window: the main form
// minimised and restored through its skin provider, the taskbar's system
// menu, the popup-border messages of the menu skinner; and what the
// manager hands the form-skinning library through its hooks (a control's
// popup menu, the menu skinner's resynchronisation).
#include <gtest/gtest.h>

#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Filer.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sUtils.h"

namespace {

// What the hook asks of the main form's provider, counted.
class HookProvider : public TObject, public TsSkinChangeProvider {
    XMLT_CLASS(HookProvider, TObject)
public:
    HookProvider() = default;
    TsSkinManager* manager = nullptr;
    // A reference to this goes out through ProviderState(), so the hook can change bits in place;
    // a test sets StateHidden here and later looks whether that bit is gone.
    Cardinal state = 0;
    // Each counter is raised by one override below and never reset, so an expected value covers
    // the whole test so far, not just the last command.
    int minimizes = 0, restores = 0, released = 0, releaseCleared = 0, menus = 0, cacheDrops = 0;
    TPoint menuAt;
    // The answer BeginRestoreAnimation() gives; false makes the hook bring the form back without
    // the animation.
    bool restoreAnimates = true;
    HWND cover = nullptr, formWnd = nullptr;
    bool formShown = false;
    TsSkinManager* ProviderManager() const override { return manager; }
    bool DrawNonClientArea() const override { return true; }
    Cardinal& ProviderState() override { return state; }
    void SetAnimating(bool) override {}
    bool HasBorderWindow() const override { return false; }
    void RenderCover() override {}
    void ShowCover(Byte) override {}
    void AnimateShow(Word, Byte, TvxAnimType) override {}
    int MaximizedTitleHeight() const override { return 0; }
    void ApplyRegion() override {}
    void RepaintBorderWindow() override {}
    void BeginMinimizeAnimation() override { ++minimizes; }
    // The call is counted before the answer is given, so a refused animation counts as well.
    bool BeginRestoreAnimation() override
    {
        ++restores;
        return restoreAnimates;
    }
    HWND CoverWindow() const override { return cover; }
    void FreeCoverWindow() override
    {
        // Visibility has to be sampled before the cover is destroyed: it records whether the form
        // was already showing at the moment the hook let the cover go.
        formShown = IsWindowVisible(formWnd) != FALSE;
        DestroyWindow(cover);
        // Cleared so that CoverWindow() no longer hands out a destroyed window, and so that the
        // test can tell the cover was freed.
        cover = nullptr;
    }
    void ReleaseBorderWindow() override { ++released; }
    void ClearBorderReleased() override { ++releaseCleared; }
    void DropFrameCache() override { ++cacheDrops; }
    bool WantsBorderWindow() const override { return true; }
    void ShowSystemMenuAt(int x, int y) override
    {
        ++menus;
        menuAt = TPoint(x, y);
    }
};

class ProviderForm : public TForm {
    XMLT_CLASS(ProviderForm, TForm)
public:
    explicit ProviderForm(TComponent* owner) : TForm(owner) {}
    // Held by value, so the pointer handed out by WndProc is good only as long as the form lives.
    HookProvider provider;

protected:
    // Answers the provider query itself and ends there; every other message takes the normal form
    // path.
    void WndProc(TMessage& m) override
    {
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_GETPROVIDER) {
            // The result travels as a plain integer, so it must hold the address of the TObject
            // part. HookProvider has two bases, and a cast straight from the derived pointer would
            // not promise that address.
            m.Result = reinterpret_cast<NativeInt>(static_cast<TObject*>(&provider));
            return;
        }
        TForm::WndProc(m);
    }
};

// A manager whose skin counts as applied, and a visible main form with a
// provider; the previous main form comes back at the end.
struct MainFormFixture {
    MainFormFixture()
    {
        manager = New<TsSkinManager>(nullptr);
        manager->SkinData->IsActive = true; // the hook acts only while a skin is applied
        form = TCustomForm::Create<ProviderForm>(Application);
        form->provider.manager = manager;
        form->SetBounds(40, 40, 200, 120);
        // Read before SetMainForm replaces it, or the destructor would put back this fixture's own
        // form.
        savedMain = Application->MainForm();
        Application->SetMainForm(form);
        form->Show();
        app = Application->Handle();
        // Taken before any command is sent, as the value the setting must have again after each
        // animated minimise or restore.
        systemAnimation = GetMinimizeAnimation();
    }
    // The order matters: the program is restored while the form and manager still exist, the old
    // main form is put back before this one is deleted so Application never points at a dead form,
    // and the skin mark is cleared before the manager is freed.
    ~MainFormFixture()
    {
        if (IsIconic(app))
            Application->Restore();
        Application->SetMainForm(savedMain);
        delete form;
        manager->SkinData->IsActive = false;
        manager->Free();
    }
    // SendMessage returns only after the window has handled the command, so a test can check the
    // results on the next line.
    NativeInt SysCommand(WPARAM command) { return SendMessageA(app, WM_SYSCOMMAND, command, 0); }
    TsSkinManager* manager = nullptr;
    ProviderForm* form = nullptr;
    TCustomForm* savedMain = nullptr;
    HWND app = nullptr;
    bool systemAnimation = false;
};

struct BorderCall {
    TsSkinManager* manager;
    TMenuItem* item;
    HWND popup;
};
// The recorders are free functions with no object to write to, so their records live at namespace
// scope; HooksReplaced empties them for each test that uses it.
std::vector<BorderCall> borderCalls;
void RecordBorder(TsSkinManager* manager, TMenuItem* item, HWND popup) { borderCalls.push_back({manager, item, popup}); }

struct AttachCall {
    TsSkinManager* manager;
    TPopupMenu* menu;
    bool activate;
};
std::vector<AttachCall> attachCalls;
void RecordAttach(TsSkinManager* manager, TPopupMenu* menu, bool activate)
{
    attachCalls.push_back({manager, menu, activate});
}
int syncs = 0;
void RecordSync(TsSkinManager*) { ++syncs; }

// The form-skinning library's hooks replaced for a test, put back after.
struct HooksReplaced {
    // The whole hook table is copied before the body overwrites three of its entries; the others
    // keep working as they were.
    HooksReplaced() : saved(FormSkinningHooks)
    {
        FormSkinningHooks.DrawPopupBorder = &RecordBorder;
        FormSkinningHooks.AttachPopupMenu = &RecordAttach;
        FormSkinningHooks.SyncMenus = &RecordSync;
        borderCalls.clear();
        attachCalls.clear();
        syncs = 0;
    }
    // Runs even when a failed ASSERT leaves the test early, so the recorders never stay installed
    // for later tests.
    ~HooksReplaced() { FormSkinningHooks = saved; }
    TsFormSkinningHooks saved;
};

} // namespace

TEST(MainWindowHook, TheMainFormMinimisesAndRestoresThroughItsProvider)
{
    MainFormFixture f;
    ASSERT_TRUE(f.manager->GetIsDefault());
    f.manager->AnimEffects()->Minimizing()->SetActive(true);

    f.SysCommand(SC_MINIMIZE);
    // LastSysCommand is 2 after a minimise, 1 after a restore and 0 after another command.
    EXPECT_EQ(2, f.manager->LastSysCommand);
    EXPECT_EQ(1, f.form->provider.minimizes);
    EXPECT_TRUE(IsIconic(f.app)) << "minimised here, with the system's animation off";
    EXPECT_EQ(f.systemAnimation, GetMinimizeAnimation()) << "and the setting put back";

    f.SysCommand(SC_RESTORE);
    EXPECT_EQ(1, f.manager->LastSysCommand);
    EXPECT_EQ(1, f.form->provider.restores);
    EXPECT_FALSE(IsIconic(f.app));
    EXPECT_EQ(f.systemAnimation, GetMinimizeAnimation());

    // Without the minimise animation the extended-border window is let go
    // and the program minimises as it would unskinned.
    f.manager->AnimEffects()->Minimizing()->SetActive(false);
    f.SysCommand(SC_MINIMIZE);
    // The count goes from 0 to 1 here, which also shows that the animated minimise above did not
    // release the border window.
    EXPECT_EQ(1, f.form->provider.released);
    EXPECT_EQ(1, f.form->provider.minimizes);
    EXPECT_TRUE(IsIconic(f.app));
    f.SysCommand(SC_RESTORE);
    EXPECT_FALSE(IsIconic(f.app));
    // Only a lower bound, because the count spans both restores made so far.
    EXPECT_GE(f.form->provider.releaseCleared, 1);
    EXPECT_EQ(1, f.form->provider.restores);

    // A form hidden by the final hide animation loses its hidden mark and
    // has its frame rendered anew.
    f.form->provider.state = TsSkinChangeProvider::StateHidden;
    f.SysCommand(SC_RESTORE);
    EXPECT_EQ(0u, f.form->provider.state & TsSkinChangeProvider::StateHidden);
    // Exactly one over three restores: the two earlier ones, made without the hidden mark, dropped
    // nothing.
    EXPECT_EQ(1, f.form->provider.cacheDrops);

    f.SysCommand(SC_ARRANGE); // any other command
    EXPECT_EQ(0, f.manager->LastSysCommand);
}

TEST(MainWindowHook, ARestoreWithoutItsAnimationBringsTheFormBackBehindItsCover)
{
    MainFormFixture f;
    f.manager->AnimEffects()->Minimizing()->SetActive(true);
    f.SysCommand(SC_MINIMIZE);
    ASSERT_TRUE(IsIconic(f.app));
    HookProvider& p = f.form->provider;
    p.restoreAnimates = false;
    p.formWnd = f.form->Handle();
    // A real window over the form's own rectangle, since FreeCoverWindow() passes it to
    // DestroyWindow. The hook is expected to free it through the provider, so the test does not.
    p.cover = CreateWindowExA(WS_EX_TOOLWINDOW, "STATIC", "", WS_POPUP | WS_VISIBLE, 40, 40, 200, 120, nullptr,
                              nullptr, nullptr, nullptr);
    ASSERT_TRUE(p.cover);
    f.SysCommand(SC_RESTORE);
    EXPECT_EQ(nullptr, p.cover) << "the cover is freed once the form is back";
    EXPECT_TRUE(p.formShown) << "the form is shown before the cover goes";
    EXPECT_FALSE(IsIconic(f.app));
}

TEST(MainWindowHook, WithoutAnAppliedSkinSystemCommandsAreLeftAlone)
{
    MainFormFixture f;
    f.manager->SkinData->IsActive = false;
    // The animation is left on so that the missing skin alone explains why the provider is not
    // asked.
    f.manager->AnimEffects()->Minimizing()->SetActive(true);
    f.SysCommand(SC_MINIMIZE);
    EXPECT_EQ(0, f.form->provider.minimizes);
    EXPECT_EQ(0, f.manager->LastSysCommand);
    EXPECT_TRUE(IsIconic(f.app));
}

TEST(MainWindowHook, TheTaskbarMenuIsTheMainFormsSystemMenu)
{
    MainFormFixture f;
    POINT before{};
    GetCursorPos(&before);
    SetCursorPos(300, 200);
    SendMessageA(f.app, 0x0313, 0, 0);
    POINT at{};
    // The position is read back rather than assumed to be 300, 200, because the system may confine
    // the cursor to the screen.
    GetCursorPos(&at);
    // The user's cursor is put back before the ASSERT, which could leave the test.
    SetCursorPos(before.x, before.y);
    ASSERT_EQ(1, f.form->provider.menus);
    EXPECT_EQ(TPoint(at.x, at.y), f.form->provider.menuAt);
}

TEST(MainWindowHook, PopupBorderMessagesReachTheMenuSkinner)
{
    MainFormFixture f;
    // Declared after the fixture and so destroyed first: the real hooks are back before the form
    // and manager go.
    HooksReplaced hooks;
    TMenuItem item(nullptr);
    const HWND popup = f.form->Handle();
    SendMessageA(f.app, kPopupBorderOfItem, 0, reinterpret_cast<LPARAM>(&item));
    SendMessageA(f.app, kPopupBorderOfWindow, 0, reinterpret_cast<LPARAM>(popup));
    SendMessageA(f.app, kPopupBorderOfWindow, 0, 0x12345); // no window: nothing to draw
    // Three messages give two calls; the one carrying a value that is no window is dropped.
    ASSERT_EQ(2u, borderCalls.size());
    EXPECT_EQ(f.manager, borderCalls[0].manager);
    EXPECT_EQ(&item, borderCalls[0].item);
    EXPECT_EQ(nullptr, borderCalls[1].item);
    EXPECT_EQ(popup, borderCalls[1].popup);

    f.manager->SetSkinnedPopups(false);
    SendMessageA(f.app, kPopupBorderOfWindow, 0, reinterpret_cast<LPARAM>(popup));
    EXPECT_EQ(2u, borderCalls.size()) << "only while popups are skinned";
    // Turning skinned popups off does not synchronise the menus; only turning them on again raises
    // the count to 1.
    EXPECT_EQ(0, syncs);
    f.manager->SetSkinnedPopups(true);
    EXPECT_EQ(1, syncs) << "turned on again, the menu skinner follows the skin";
}

TEST(SkinManager, DeactivatedItLeavesTheWellKnownIndexesUnset)
{
    auto* manager = New<TsSkinManager>(nullptr);
    manager->SetActive(false);
    // A reference into the manager, to be read only until Free().
    const TsWellKnownIndexes& k = manager->WellKnownIndexes;
    for (SmallInt index : {k.SecGlobalInfo, k.MskGlobalInfoExBorder, k.SecTabTop, k.SecScrollBtnTop,
                           k.MskScrollBtnTopGlyphMask, k.SecScrollSliderV, k.MskGlobalInfoBoxChecked})
        EXPECT_EQ(-1, index);
    EXPECT_FALSE(manager->IsValidImgIndex(k.MskGlobalInfoBoxChecked));
    manager->Free();
}

TEST(SkinManager, MenuSupportAndTheMenuEventsStreamWithTheManager)
{
    auto* manager = New<TsSkinManager>(nullptr);
    manager->MenuSupport()->SetUseExtraLine(true);
    manager->MenuSupport()->SetExtraLineWidth(40);
    manager->MenuSupport()->SetIcoLineSkin("");
    const String text = ComponentToText(manager);
    EXPECT_NE(String::npos, text.find("MenuSupport.UseExtraLine = True")) << text;
    EXPECT_NE(String::npos, text.find("MenuSupport.ExtraLineWidth = 40")) << text;
    // Builds a second manager with no owner from the text, so the test frees both.
    auto* read = static_cast<TsSkinManager*>(ReadComponentText(text, nullptr));
    EXPECT_TRUE(read->MenuSupport()->UseExtraLine());
    EXPECT_EQ(40, read->MenuSupport()->ExtraLineWidth());
    EXPECT_EQ("ICOLINE", read->MenuSupport()->IcoLineSkin()) << "an empty line section becomes ICOLINE once loaded";
    read->Free();
    manager->Free();
}

TEST(CommonWndProc, AControlsPopupMenuIsSkinnedWhenItOpens)
{
    HooksReplaced hooks;
    auto* manager = New<TsSkinManager>(nullptr);
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* menu = new TPopupMenu(form);
    auto* control = new TCustomControl(form);
    control->SetParent(form);
    // The link is given no manager, yet the recorded call below carries the one made above.
    TsCommonData link(control, false);
    TMessage m = MakeMessage(WM_CONTEXTMENU, 0, 0, 0);
    EXPECT_FALSE(CommonSkinWndProc(m, &link));
    EXPECT_TRUE(attachCalls.empty()) << "no popup menu, nothing to attach";
    control->SetPopupMenu(menu);
    CommonSkinWndProc(m, &link);
    ASSERT_EQ(1u, attachCalls.size());
    EXPECT_EQ(manager, attachCalls[0].manager);
    EXPECT_EQ(menu, attachCalls[0].menu);
    EXPECT_TRUE(attachCalls[0].activate);
    manager->SetActive(false);
    // The same message is sent a third time: no call without a menu, one with activate true, and
    // now a second with activate false.
    CommonSkinWndProc(m, &link);
    ASSERT_EQ(2u, attachCalls.size());
    EXPECT_FALSE(attachCalls[1].activate) << "an inactive manager gives the menu back";
    delete form;
    manager->Free();
}

TEST(SkinHooks, IconicBitmapsAreSwitchedForTheTaskbar)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    SetDwmIconicBitmaps(form->Handle(), true);
    EXPECT_TRUE(DwmIconicBitmapsSet);
    // On first and then off, so that the second check proves the flag was cleared and not merely
    // never set.
    SetDwmIconicBitmaps(form->Handle(), false);
    EXPECT_FALSE(DwmIconicBitmapsSet);
    delete form;
}
