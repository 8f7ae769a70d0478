// The skin provider as a component: passive without a skin manager (the form
// looks and behaves exactly as without it), its construction rules, the
// giving back of the form's procedure, and removing a skin from a skinned
// form.
#include <gtest/gtest.h>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/core/Exceptions.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sStyleSimply.h"
#include "FormFixture.h"

namespace {

struct Styles {
    LONG_PTR style, ex;
    bool operator==(const Styles&) const = default;
};
Styles StylesOf(HWND wnd) { return {GetWindowLongPtrA(wnd, GWL_STYLE), GetWindowLongPtrA(wnd, GWL_EXSTYLE)}; }

RecordingForm* MakeForm(TFormBorderStyle border, int left)
{
    auto* form = TCustomForm::Create<RecordingForm>(Application);
    form->SetBorderStyle(border);
    form->SetBounds(left, 120, 300, 200);
    form->SetCaption("Без оформления");
    auto* label = New<TLabel>(form);
    label->SetParent(form);
    label->SetCaption("Папка");
    label->SetBounds(10, 10, 80, 16);
    return form;
}

NativeInt SkinCommand(HWND wnd, Word sub) { return SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(sub), 0); }

} // namespace

// Without a manager a form with a provider keeps its styles and its pixels
// (compared with the same form without one), and every window message
// reaches the form's own handler.
TEST(SkinProvider, WithoutAManagerTheFormStaysExactlyAsItWas)
{
    ASSERT_EQ(nullptr, DefaultManager);
    for (TFormBorderStyle border : {bsSizeable, bsSingle, bsDialog, bsToolWindow, bsSizeToolWin, bsNone}) {
        SCOPED_TRACE(static_cast<int>(border));
        RecordingForm* plain = MakeForm(border, 40);
        RecordingForm* withProvider = MakeForm(border, 420);
        auto* provider = New<TsSkinProvider>(withProvider);
        plain->Show();
        withProvider->Show();
        PumpFor(40);
        EXPECT_EQ(StylesOf(plain->Handle()), StylesOf(withProvider->Handle()));
        EXPECT_FALSE(provider->Skinned());
        EXPECT_FALSE(provider->Passive());
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(ERROR, GetWindowRgn(withProvider->Handle(), region)) << "no region set";
        DeleteObject(region);
        SetActiveWindow(plain->Handle());
        PumpFor(20);
        const WindowPicture a = TakePicture(plain->Handle());
        SetActiveWindow(withProvider->Handle());
        PumpFor(20);
        const WindowPicture b = TakePicture(withProvider->Handle());
        EXPECT_TRUE(a == b) << "the provider changed the form's pixels";

        // The frame's messages reach the form's own handler unchanged.
        withProvider->seen.clear();
        SendMessageA(withProvider->Handle(), WM_NCPAINT, 1, 0);
        SendMessageA(withProvider->Handle(), WM_NCHITTEST, 0, ScreenPoint(430, 125));
        SendMessageA(withProvider->Handle(), WM_NCACTIVATE, 1, 0);
        SendMessageA(withProvider->Handle(), WM_INITMENUPOPUP, 0, 0);
        for (Cardinal msg : {WM_NCPAINT, WM_NCHITTEST, WM_NCACTIVATE, WM_INITMENUPOPUP})
            EXPECT_EQ(1, withProvider->seen[msg]) << msg;
        plain->Free();
        withProvider->Free();
    }
}

TEST(SkinProvider, AnswersTheSkinQuestionsThatNeedNoSkin)
{
    RecordingForm* form = MakeForm(bsSizeable, 60);
    auto* provider = New<TsSkinProvider>(form);
    form->Show();
    const HWND wnd = form->Handle();
    EXPECT_EQ(1, SkinCommand(wnd, SKC_ISHANDLED));
    EXPECT_EQ(reinterpret_cast<NativeInt>(static_cast<TObject*>(provider)), SkinCommand(wnd, SKC_GETPROVIDER));
    POINT client{0, 0};
    ClientToScreen(wnd, &client);
    RECT w{};
    GetWindowRect(wnd, &w);
    const NativeInt offsets = SkinCommand(wnd, SKC_GETCLIENTOFFSET);
    EXPECT_EQ(client.x - w.left, offsets & 0xFFFF);
    EXPECT_EQ(client.y - w.top, (offsets >> 16) & 0xFFFF);
    EXPECT_NE(SkinnedForms().end(), std::find(SkinnedForms().begin(), SkinnedForms().end(), form));
    form->Free();
}

TEST(SkinProvider, MayBePlacedOnFormsOnly)
{
    auto* panelOwner = New<TComponent>(nullptr);
    try {
        New<TsSkinProvider>(panelOwner);
        ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
        EXPECT_EQ(String("TsSkinProvider component may be used with forms only!"), e.Message);
    }
    EXPECT_EQ(0, panelOwner->ComponentCount());
    panelOwner->Free();
}

// Freeing the provider gives the form back its procedure; a second provider
// is passive and leaves the first one's hook and registration in place; a
// provider the hook made gives way to a placed one.
TEST(SkinProvider, LifeCycleOfTheFormsProcedure)
{
    RecordingForm* form = MakeForm(bsSizeable, 60);
    const TWndMethod own = form->WindowProc();
    auto* first = New<TsSkinProvider>(form);
    EXPECT_FALSE(form->WindowProc() == own);
    auto* second = New<TsSkinProvider>(form);
    EXPECT_TRUE(second->Passive());
    const TWndMethod hooked = form->WindowProc();
    second->Free();
    EXPECT_TRUE(form->WindowProc() == hooked) << "the passive provider left the working one's hook";
    EXPECT_NE(SkinnedForms().end(), std::find(SkinnedForms().begin(), SkinnedForms().end(), form));
    first->Free();
    EXPECT_TRUE(form->WindowProc() == own);
    EXPECT_EQ(SkinnedForms().end(), std::find(SkinnedForms().begin(), SkinnedForms().end(), form));

    TsSkinProvider* hooked2 = TsSkinProvider::CreateForHookedForm(form);
    EXPECT_TRUE(hooked2->HookCreated());
    auto* placed = New<TsSkinProvider>(form);
    EXPECT_FALSE(placed->Passive()) << "the hook's provider gave way";
    EXPECT_EQ(2, form->ComponentCount()) << "the label and the placed provider: the hook's provider was freed";
    form->Show();
    form->seen.clear();
    SendMessageA(form->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>("Новый заголовок"));
    EXPECT_EQ(1, form->seen[WM_SETTEXT]);
    placed->Free();
    EXPECT_TRUE(form->WindowProc() == own);
    form->Free();
}

TEST(SkinProvider, UseGlobalColorSwitchedOnWhileUnskinnedGivesBtnFace)
{
    RecordingForm* form = MakeForm(bsSizeable, 60);
    form->SetColor(clWindow);
    auto* provider = New<TsSkinProvider>(form);
    EXPECT_EQ(clWindow, form->Color()) << "constructing changes nothing";
    provider->SetUseGlobalColor(false);
    provider->SetUseGlobalColor(true);
    EXPECT_EQ(clBtnFace, form->Color());
    form->Free();
}

// A skin applied and removed again: the form's styles, region and pixels
// come back exactly, and only the form's own window is repainted (no other
// window gets an update region).
TEST(SkinProvider, RemovingTheSkinGivesBackTheStandardLook)
{
    RecordingForm* other = MakeForm(bsSizeable, 700);
    other->Show();
    RecordingForm* form = MakeForm(bsSizeable, 60);
    auto* provider = New<TsSkinProvider>(form);
    form->Show();
    PumpFor(40);
    const Styles before = StylesOf(form->Handle());
    const WindowPicture look = TakePicture(form->Handle());
    {
        FormSkinManager skin;
        skin.Activate();
        PumpFor(40);
        ASSERT_TRUE(provider->Skinned());
        EXPECT_FALSE(StylesOf(form->Handle()) == before) << "the system's caption buttons are switched off";
        EXPECT_FALSE(TakePicture(form->Handle()) == look);
        ValidateRect(other->Handle(), nullptr);
        skin->DeactivateSkin();
        RECT update{};
        EXPECT_FALSE(GetUpdateRect(other->Handle(), &update, FALSE)) << "another window was invalidated";
        PumpFor(40);
        EXPECT_FALSE(provider->Skinned());
    }
    EXPECT_EQ(before, StylesOf(form->Handle()));
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(ERROR, GetWindowRgn(form->Handle(), region));
    DeleteObject(region);
    EXPECT_EQ(nullptr, provider->Cache());
    EXPECT_TRUE(TakePicture(form->Handle()) == look);
    form->Free();
    other->Free();
}
