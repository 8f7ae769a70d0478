// The registry of forms with a skin provider and the broadcasts over forms
// and controls: each form taken once and forgotten when freed, forms freed
// by a handler in the middle of a broadcast, and the freeze around a skin
// change answered by a provider of the form.
#include <gtest/gtest.h>

#include <map>

#include "classlib/controls/Forms.h"
#include "classlib/controls/MDIForms.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/sVclUtils.h"

namespace {

// Drives the form registry, the broadcasts and the freeze around a skin change with forms that
// have real windows and record what reaches them. Counting tallies kTestCommand and answers
// SKC_GETPROVIDER with a FakeProvider, which in turn records the calls that freezing and finishing
// make on it. The tests share process-wide state: the registry, the forms owned by Application,
// SkinChangeAnimating and FormAnimationRunning. So the forms and managers a test makes are gone
// before it ends, and a freeze that took hold is paired with a finish.
constexpr Word kTestCommand = 40; // unused by the library

// A form that counts the test's broadcast and may free others when it
// gets it; it answers sub-command 4 with a provider when it has one.
class Counting : public TForm {
    XMLT_CLASS(Counting, TForm)
public:
    explicit Counting(TComponent* owner) : TForm(owner) {}
    int got = 0;
    int redrawOff = 0, redrawOn = 0;
    std::vector<bool> heldAtRefresh; // the painters' hold at each SKC_REFRESH
    // Forms to delete at the next test command; the list is used up by that one message.
    std::vector<TForm*> freeOnMessage;
    // Not owned: it points at a provider on the test's stack, so the form must be deleted before
    // that provider goes out of scope.
    TsSkinChangeProvider* provider = nullptr;

protected:
    void WndProc(TMessage& m) override
    {
        // Only counted here; the message still goes on to TForm, so redrawing really is switched.
        if (m.Msg == WM_SETREDRAW)
            ++(m.WParam ? redrawOn : redrawOff);
        if (m.Msg == SkinCommandMessage) {
            if (SkinSubCommand(m.WParam) == kTestCommand) {
                ++got;
                std::vector<TForm*> victims;
                // The list is emptied before the first delete, so a command arriving again
                // meanwhile finds nothing to delete twice.
                victims.swap(freeOnMessage);
                for (TForm* f : victims)
                    delete f;
                return;
            }
            if (SkinSubCommand(m.WParam) == SKC_REFRESH)
                heldAtRefresh.push_back(FormAnimationRunning);
            if (SkinSubCommand(m.WParam) == SKC_GETPROVIDER) {
                // The provider interface is a second base of FakeProvider, so its address is not
                // the object's TObject address; the dynamic_cast finds the right one. With no
                // provider the answer is null.
                m.Result = reinterpret_cast<NativeInt>(dynamic_cast<TObject*>(provider));
                return;
            }
        }
        TForm::WndProc(m);
    }
};

class FakeProvider : public TObject, public TsSkinChangeProvider {
    XMLT_CLASS(FakeProvider, TObject)
public:
    FakeProvider() = default;
    // Handed out by reference through ProviderState, so the frozen bit is set and cleared right in
    // this field, where the test reads it.
    Cardinal state = 0;
    bool animating = false;
    int shows = 0;
    bool framed = false; // draws its frame, on an extended-border window
    // -1 is outside the range of a Byte, so "never called" differs from a call with alpha 0.
    int coverAlpha = -1, showAlpha = -1;
    // With no manager named, the form goes with the default manager: the freeze test sees it
    // frozen for that one and passed over for another.
    TsSkinManager* ProviderManager() const override { return nullptr; }
    bool DrawNonClientArea() const override { return framed; }
    Cardinal& ProviderState() override { return state; }
    void SetAnimating(bool value) override { animating = value; }
    bool HasBorderWindow() const override { return framed; }
    void RenderCover() override {}
    void ShowCover(Byte alpha) override { coverAlpha = alpha; }
    void AnimateShow(Word, Byte alpha, TvxAnimType) override
    {
        ++shows;
        showAlpha = alpha;
    }
    int MaximizedTitleHeight() const override { return 0; }
    void ApplyRegion() override {}
    void RepaintBorderWindow() override {}
};

// A form that says it is skinned.
class Skinned : public Counting {
    XMLT_CLASS(Skinned, Counting)
public:
    explicit Skinned(TComponent* owner) : Counting(owner) {}

protected:
    void WndProc(TMessage& m) override
    {
        // Just this query is answered here; the rest goes to Counting, so the test command is
        // still tallied.
        if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_ISHANDLED) {
            m.Result = 1;
            return;
        }
        Counting::WndProc(m);
    }
};

// Application owns the form, which is how BroadcastToForms finds it without any registration.
Counting* NewForm()
{
    auto* f = TCustomForm::Create<Counting>(Application);
    f->SetBounds(0, 0, 80, 60);
    // Asking for the handle creates the window, so messages can reach the form though it is not
    // shown yet.
    f->Handle();
    return f;
}

TMessage TestMessage() { return MakeMessage(SkinCommandMessage, SkinCommandWParam(kTestCommand), 0, 0); }

} // namespace

TEST(SkinnedForms, RegistryTakesAFormOnceAndForgetsItWhenFreed)
{
    Counting* a = NewForm();
    Counting* b = NewForm();
    Counting* c = NewForm();
    RegisterSkinnedForm(a);
    RegisterSkinnedForm(b);
    RegisterSkinnedForm(c);
    RegisterSkinnedForm(b);
    EXPECT_EQ((std::vector<TCustomForm*>{a, b, c}), SkinnedForms()) << "a form is taken once";
    // Slot 0 is filled by the last entry: {a, b, c} becomes {c, b}, so the order of registration
    // is not kept.
    UnregisterSkinnedForm(a);
    EXPECT_EQ((std::vector<TCustomForm*>{c, b}), SkinnedForms()) << "the last entry takes the freed place";
    // Taking out a form that is no longer registered changes nothing.
    UnregisterSkinnedForm(a);
    EXPECT_EQ((std::vector<TCustomForm*>{c, b}), SkinnedForms());
    delete c; // freed without unregistering
    EXPECT_EQ((std::vector<TCustomForm*>{b}), SkinnedForms());
    BroadcastToSkinnedForms(TestMessage());
    EXPECT_EQ(1, b->got);
    UnregisterSkinnedForm(b);
    EXPECT_TRUE(SkinnedForms().empty());
    delete a;
    delete b;
}

TEST(SkinnedForms, FormsFreedDuringABroadcastAreNotVisited)
{
    Counting* first = NewForm();
    Counting* second = NewForm();
    Counting* third = NewForm();
    for (Counting* f : {first, second, third})
        RegisterSkinnedForm(f);
    // The first form to get it frees the other two.
    first->freeOnMessage = {second, third};
    // Two of the three entries vanish while the first is being served; the walk must notice this
    // or it would send to deleted forms.
    BroadcastToSkinnedForms(TestMessage());
    EXPECT_EQ(1, first->got);
    EXPECT_EQ((std::vector<TCustomForm*>{first}), SkinnedForms());
    delete first;

    // The walk over the application's forms ends when forms go.
    Counting* x = NewForm();
    Counting* y = NewForm();
    Counting* z = NewForm();
    z->freeOnMessage = {x, y}; // z is the last component: visited first
    BroadcastToForms(TestMessage());
    EXPECT_EQ(1, z->got);
    // Its handler has already deleted x and y, so z is the only one left to free.
    delete z;
}

TEST(SkinnedForms, ASkinnedFormGetsABroadcastOnce)
{
    auto* skinned = TCustomForm::Create<Skinned>(Application);
    skinned->Handle();
    Counting* plain = NewForm();
    // Now the form can be reached two ways, through Application and through the registry; its
    // SKC_ISHANDLED answer tells the two apart.
    RegisterSkinnedForm(skinned);
    BroadcastToForms(TestMessage());
    EXPECT_EQ(1, skinned->got) << "as a registered form only";
    EXPECT_EQ(1, plain->got);
    delete skinned;
    delete plain;
}

TEST(SkinnedForms, FreezeAndFinishAroundASkinChange)
{
    auto* manager = New<TsSkinManager>(nullptr);
    // Needed because the provider names no manager: with another default the form would be passed
    // over and the counts below would stay 0.
    ASSERT_TRUE(manager->GetIsDefault());
    Counting* form = NewForm();
    form->Show();
    FakeProvider provider;
    form->provider = &provider;
    RegisterSkinnedForm(form);

    FreezeFormsForSkinChange(manager);
    EXPECT_TRUE(SkinChangeAnimating);
    EXPECT_EQ(1, form->redrawOff);
    EXPECT_TRUE(provider.state & TsSkinChangeProvider::StateFrozen);
    EXPECT_TRUE(provider.animating);
    FinishSkinChange(manager, true);
    EXPECT_FALSE(SkinChangeAnimating);
    EXPECT_EQ(1, form->redrawOn);
    EXPECT_EQ(1, provider.shows);
    EXPECT_FALSE(provider.state & TsSkinChangeProvider::StateFrozen);
    EXPECT_FALSE(provider.animating);

    // A form whose provider belongs to another manager is left alone.
    auto* other = New<TsSkinManager>(nullptr);
    // The form keeps its single redraw-off from the first freeze, so no second one was sent.
    FreezeFormsForSkinChange(other);
    EXPECT_EQ(1, form->redrawOff);
    FinishSkinChange(other, false);
    other->Free();

    // Minimised, nothing is frozen and nothing animates.
    SkinChangeAnimating = false;
    Application->Minimize();
    FreezeFormsForSkinChange(manager);
    EXPECT_FALSE(SkinChangeAnimating);
    EXPECT_EQ(1, form->redrawOff);
    Application->Restore();
    delete form;
    manager->Free();
}

// While an animated repaint goes out, the painters are held; they are let
// go when it is finished, and a repaint without the animation holds nothing.
TEST(SkinnedForms, PaintersAreHeldWhileASkinChangeGoesOut)
{
    auto* manager = New<TsSkinManager>(nullptr);
    Counting* form = NewForm();
    form->Show();
    FakeProvider provider;
    form->provider = &provider;
    RegisterSkinnedForm(form);
    ASSERT_FALSE(FormAnimationRunning);
    for (const bool animate : {true, false}) {
        form->heldAtRefresh.clear();
        // One call runs the whole sequence: freeze, refresh sent to the forms, finish. The form
        // notes the hold at the moment each refresh arrives.
        manager->RepaintAll(animate);
        // With no refresh recorded, the loop below would check nothing and pass.
        ASSERT_FALSE(form->heldAtRefresh.empty());
        for (const bool held : form->heldAtRefresh)
            EXPECT_EQ(animate, held) << (animate ? "animated" : "not animated");
        EXPECT_FALSE(FormAnimationRunning);
    }
    // One for both rounds together: the round without animation never switched redrawing off.
    EXPECT_EQ(1, form->redrawOff);

    // Minimised in the middle: the hold still ends.
    FreezeFormsForSkinChange(manager);
    EXPECT_TRUE(FormAnimationRunning);
    Application->Minimize();
    FinishSkinChange(manager, true);
    EXPECT_FALSE(FormAnimationRunning);
    Application->Restore();
    delete form;
    manager->Free();
}

TEST(SkinnedForms, ASkinChangeCoversAndShowsAFormAsOpaqueAsItIs)
{
    auto* manager = New<TsSkinManager>(nullptr);
    manager->AnimEffects()->SkinChanging()->SetActive(true);
    struct Case {
        bool blend;
        Byte value;
        int alpha;
    };
    // With blending off the value 100 is ignored and the form counts as opaque, 255; with blending
    // on, the same 100 is the expected alpha.
    for (const Case& c : {Case{false, 100, 255}, Case{true, 100, 100}}) {
        Counting* form = NewForm();
        form->SetAlphaBlendValue(c.value);
        form->SetAlphaBlend(c.blend);
        form->Show();
        EXPECT_EQ((GetWindowLongPtrA(form->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED) != 0, c.blend);
        FakeProvider provider;
        // Makes the provider report a drawn frame and a border window, the case in which a cover
        // is shown.
        provider.framed = true;
        form->provider = &provider;
        RegisterSkinnedForm(form);
        FreezeFormsForSkinChange(manager);
        EXPECT_EQ(provider.coverAlpha, c.alpha) << "the cover over the extended border";
        FinishSkinChange(manager, true);
        EXPECT_EQ(provider.showAlpha, c.alpha) << "the fade ends at the form's own opacity";
        delete form;
    }
    manager->Free();
}

TEST(SkinnedForms, WaitForASkinChangeAnimationIsBounded)
{
    SkinChangeAnimating = true; // an animation that never ends
    const DWORD start = GetTickCount();
    EXPECT_FALSE(WaitForSkinChangeAnimation(150));
    const DWORD spent = GetTickCount() - start;
    // Slightly under 150 because GetTickCount advances in coarse steps, so a full wait can measure
    // a little short.
    EXPECT_GE(spent, 140u);
    EXPECT_LT(spent, 2000u);
    SkinChangeAnimating = false;
    // With the flag down the wait reports success.
    EXPECT_TRUE(WaitForSkinChangeAnimation(150));
}

namespace {
int clientGot = 0;
// The client's former procedure. It is a global because a window procedure is a plain function and
// cannot carry the test's data.
WNDPROC clientProc = nullptr;
LRESULT CALLBACK CountingClient(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    if (msg == SkinCommandMessage && SkinSubCommand(wParam) == kTestCommand)
        ++clientGot;
    // Counted messages are passed on too, so the client goes on working as before.
    return CallWindowProcA(clientProc, wnd, msg, wParam, lParam);
}
} // namespace

TEST(SkinnedForms, AnMDIMainFormsClientHearsTheBroadcastsToo)
{
    auto* frame = TCustomForm::Create<Counting>(Application);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(0, 0, 300, 200);
    frame->Handle();
    const HWND client = MDIClientHandle(frame);
    ASSERT_TRUE(client);
    clientGot = 0;
    clientProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingClient)));
    BroadcastToForms(TestMessage());
    EXPECT_EQ(1, frame->got);
    EXPECT_EQ(1, clientGot) << "not yet skinned";
    RegisterSkinnedForm(frame);
    // The count goes from 1 to 2, so registering the frame neither loses the client nor has it
    // served twice.
    BroadcastToSkinnedForms(TestMessage());
    EXPECT_EQ(2, clientGot) << "as a registered form";
    // Put back before the frame is deleted, so the client window is destroyed under its own
    // procedure.
    SetWindowLongPtrA(client, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(clientProc));
    delete frame;
}
