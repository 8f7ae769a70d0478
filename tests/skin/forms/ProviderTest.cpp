// The skin provider as a component: passive without a skin manager (the form
// looks and behaves exactly as without it), its construction rules, the
// giving back of the form's procedure, and removing a skin from a skinned
// form.
#include <gtest/gtest.h>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Scoped.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/forms/vxTitleBar.h"
#include "FormFixture.h"

// A form whose published handlers a form text names for the provider's
// events.
class TProviderEventsHost : public TForm {
    XMLT_CLASS(TProviderEventsHost, TForm)
    using TForm::TForm;
    std::vector<String> heard;
    void AfterAnimation(TvxAnimEvent type) { heard.push_back("animation " + std::to_string(static_cast<int>(type))); }
    void ExtHitTest(TMessage& m)
    {
        m.Result = HTCAPTION;
        heard.push_back("hit test");
    }
    void SkinItem(TComponent*, bool& canBeAdded, String& section)
    {
        canBeAdded = false;
        section = "PANEL_LOW";
        heard.push_back("item");
    }
    XMLT_PUBLISHED;
};
void TProviderEventsHost::Publish(TPublisher& p)
{
    p.Method("AfterAnimation", &TProviderEventsHost::AfterAnimation);
    p.Method("ExtHitTest", &TProviderEventsHost::ExtHitTest);
    p.Method("SkinItem", &TProviderEventsHost::SkinItem);
}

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

// A designed form holds one provider: a second one is refused and leaves
// the form with the first.
TEST(SkinProvider, ADesignedFormTakesOneProviderOnly)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    TScopeExit freeForm([form] { form->Free(); });
    form->SetDesigning(true);
    const TWndMethod own = form->WindowProc();
    auto* first = New<TsSkinProvider>(form);
    EXPECT_TRUE(form->WindowProc() == own) << "the designer keeps the form's procedure";
    try {
        New<TsSkinProvider>(form);
        ADD_FAILURE() << "no exception";
    } catch (const EAbort& e) {
        EXPECT_EQ(String("Only one instance of the TsSkinProvider component is allowed!"), e.Message);
    }
    ASSERT_EQ(1, form->ComponentCount());
    EXPECT_EQ(first, form->Components(0));
}

// A skinned form whose section is seen through (wholly or half) has no
// parent colour to show: its link answers the button face, never the colour
// of a parent it does not have.
TEST(SkinProvider, ASeeThroughFormSectionGivesTheButtonFace)
{
    for (const char* transparency : {"100", "50"}) {
        SCOPED_TRACE(transparency);
        SkinEntries entries = DemoFormSkin();
        String options = OptionsOf(entries);
        const String section = "[FORM]\r\n";
        options.insert(options.find(section) + section.size(), String("TRANSPARENCY=") + transparency + "\r\n");
        FormSkinManager skin(WithOptions(entries, options));
        skin.Activate();
        RecordingForm* form = MakeForm(bsSizeable, 60);
        TScopeExit freeForm([form] { form->Free(); });
        auto* provider = New<TsSkinProvider>(form);
        form->Show();
        ASSERT_TRUE(provider->SkinData()->IsSkinned());
        EXPECT_EQ(clBtnFace, provider->SkinData()->GetBgColor(0, nullptr));
    }
}

// A form's painting waits for the control it is placed in, and for
// nothing else: a top-level form's link says it need not wait even while
// the form is held for an update of its own (its provider holds the frame).
TEST(SkinProvider, AFormsPaintingWaitsOnlyForItsParent)
{
    FormSkinManager skin;
    skin.Activate();
    RecordingForm* form = MakeForm(bsSizeable, 60);
    TScopeExit freeForm([form] { form->Free(); });
    auto* provider = New<TsSkinProvider>(form);
    form->Show();
    TsCommonData* link = provider->SkinData();
    ASSERT_TRUE(link->IsSkinned());
    const Word state = link->PaintState;
    const bool updating = link->UpdatingNow;
    TScopeExit back([&] {
        link->PaintState = state;
        link->UpdatingNow = updating;
    });
    link->PaintState &= static_cast<Word>(~psPlain); // painted through its cache
    link->UpdatingNow = true;
    EXPECT_FALSE(link->PaintSuspended());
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

namespace {

// The skin editor, played by a window of this test: it is found by its
// title, takes the form's handle only at the third asking and sends its
// skin back by WM_COPYDATA.
struct EditorWindow {
    static inline std::vector<HWND> announced;
    static inline int askings = 0;
    HWND wnd = nullptr;

    static LRESULT CALLBACK Proc(HWND w, UINT msg, WPARAM wp, LPARAM lp)
    {
        if (msg == EditorLinkMessage && wp == 3) {
            announced.push_back(reinterpret_cast<HWND>(lp));
            return ++askings >= 3 ? 1 : 0;
        }
        return DefWindowProcA(w, msg, wp, lp);
    }
    EditorWindow()
    {
        announced.clear();
        askings = 0;
        WNDCLASSA wc{};
        wc.lpfnWndProc = &Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "XmltEditorPlay";
        RegisterClassA(&wc);
        wnd = CreateWindowExA(0, wc.lpszClassName, EditorWindowTitle, WS_POPUP, 0, 0, 20, 20, nullptr, nullptr,
                              wc.hInstance, nullptr);
    }
    ~EditorWindow() { DestroyWindow(wnd); }
    NativeInt SendSkin(HWND to, const String& record) const
    {
        COPYDATASTRUCT data{};
        data.cbData = static_cast<DWORD>(record.size());
        data.lpData = const_cast<char*>(record.data());
        return SendMessageA(to, WM_COPYDATA, EditorCopyDataKind, reinterpret_cast<LPARAM>(&data));
    }
};

} // namespace

// Started for the editor's preview, the first form shown tells the editor
// its window (asking again until the editor takes it), shows without its
// fade, and takes the skin the editor sends; other forms take none.
TEST_F(SkinnedForm, SkinEditorPreviewLink)
{
    ASSERT_EQ(nullptr, Application->MainForm());
    EditorWindow editor;
    ASSERT_NE(nullptr, editor.wnd);
    skin->get()->AnimEffects()->FormShow()->SetActive(true);
    skin->get()->AnimEffects()->FormShow()->SetTime(120);
    auto* previewed = TCustomForm::Create<RecordingForm>(Application);
    previewed->SetBounds(300, 200, 300, 200);
    auto* previewProvider = New<TsSkinProvider>(previewed);
    ASSERT_FALSE(PreviewMode) << "the test program was not started with the switch";
    PreviewMode = true;
    PreviewFormHandle = nullptr;
    previewed->Show();
    const HWND handle = previewed->Handle();
    EXPECT_EQ(handle, PreviewFormHandle);
    EXPECT_FALSE(PreviewMode) << "announced once per run";
    EXPECT_EQ((std::vector<HWND>{handle, handle, handle}), EditorWindow::announced);
    EXPECT_FALSE(previewProvider->AnimationRunning()) << "the previewed form shows at once";

    const String options = OptionsOf(DemoFormSkin()) + "\r\n[EDITORONLY]\r\nCOLOR=1\r\n";
    const String record = EditorRecord(EditorRecordTag, "demo", skin->get()->SkinDirectory(), options);
    EXPECT_EQ(0, editor.SendSkin(Wnd(), record)) << "a form the editor was not told of";
    EXPECT_LT(skin->get()->GetSkinIndex("EDITORONLY"), 0);
    EXPECT_EQ(1, editor.SendSkin(handle, record));
    EXPECT_GE(skin->get()->GetSkinIndex("EDITORONLY"), 0) << "the editor's own options are applied";
    EXPECT_FALSE(PreviewDataBusy);
    EXPECT_TRUE(previewProvider->Skinned());

    // A second form shown later announces nothing.
    previewed->Hide();
    previewed->Show();
    EXPECT_EQ(3u, EditorWindow::announced.size());
    previewed->Free();
    PreviewFormHandle = nullptr;
}

// The editor's commands to the form: 1 closes it, 3 reaches the form, 4 is
// answered, any other does nothing.
TEST_F(SkinnedForm, SkinEditorCommands)
{
    const struct {
        WPARAM command;
        NativeInt answer;
        bool reachesForm, closes;
    } cases[] = {{2, 0, false, false}, {3, 0, true, false}, {4, 1, false, false}, {1, 0, false, true}};
    for (const auto& c : cases) {
        form->seen.clear();
        EXPECT_EQ(c.answer, SendMessageA(Wnd(), EditorLinkMessage, c.command, 0)) << c.command;
        EXPECT_EQ(c.reachesForm ? 1 : 0, form->seen[EditorLinkMessage]) << c.command;
        EXPECT_EQ(!c.closes, IsWindowVisible(Wnd())) << c.command;
    }
}

namespace {

// A provider whose memory becomes unreadable when it is freed: any read of
// it afterwards faults at once instead of finding stale values.
class TGuardedProvider : public TsSkinProvider {
    XMLT_CLASS(TGuardedProvider, TsSkinProvider)
public:
    explicit TGuardedProvider(TComponent* owner) : TsSkinProvider(owner) {}
    static void* operator new(std::size_t size)
    {
        void* p = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    // Kept reserved, so the address is never given to anything else.
    static void operator delete(void* p, std::size_t size) noexcept
    {
        DWORD old = 0;
        VirtualProtect(p, size, PAGE_NOACCESS, &old);
    }
};

class FreeOnCloseForm : public TForm {
    XMLT_CLASS(FreeOnCloseForm, TForm)
public:
    explicit FreeOnCloseForm(TComponent* owner) : TForm(owner) {}
    static inline bool destroyed = false;
    ~FreeOnCloseForm() override { destroyed = true; }

protected:
    void DoClose(TCloseAction& action) override { action = caFree; }
};

} // namespace

// A skinned form closed with caFree is freed, provider and all, while its
// CM_RELEASE passes to the form's own handler; the provider's handler reads
// nothing of itself after that.
TEST(SkinProvider, AFormFreedByItsOwnHandlerIsNotReadAfterwards)
{
    FormSkinManager skin;
    skin.Activate();
    FreeOnCloseForm::destroyed = false;
    auto* form = TCustomForm::Create<FreeOnCloseForm>(Application);
    form->SetBounds(80, 80, 300, 200);
    auto* provider = New<TGuardedProvider>(form);
    form->Show();
    PumpFor(40);
    ASSERT_TRUE(provider->Skinned());
    form->Close();
    EXPECT_TRUE(PumpUntil(3000, [] { return FreeOnCloseForm::destroyed; }));
}

// A form closed with caFree while it is dragged translucent (by a timer,
// inside the system's move loop) is freed there with its provider: the
// provider that started the drag reads nothing of itself when the loop
// ends.
TEST(SkinProvider, AFormFreedDuringATranslucentDragIsNotReadAfterwards)
{
    FormSkinManager skin;
    TvxBlendOnMoving* blend = skin->AnimEffects()->BlendOnMoving();
    blend->SetActive(true);
    blend->SetBlendValue(170);
    blend->SetTime(120);
    skin.Activate();
    FreeOnCloseForm::destroyed = false;
    static TForm* closing;
    closing = TCustomForm::Create<FreeOnCloseForm>(Application);
    closing->SetBounds(80, 80, 300, 200);
    auto* provider = New<TGuardedProvider>(closing);
    closing->Show();
    PumpFor(40);
    ASSERT_TRUE(provider->Skinned());
    // The first tick closes the form; once it is freed the loop is ended
    // as the Enter key ends it (a thread message: the window is gone).
    const UINT_PTR timer = SetTimer(nullptr, 0, 30, [](HWND, UINT, UINT_PTR, DWORD) {
        if (closing) {
            closing->Close();
            closing = nullptr;
        } else if (FreeOnCloseForm::destroyed) {
            PostThreadMessageA(GetCurrentThreadId(), WM_KEYDOWN, VK_RETURN, 0);
        }
    });
    ASSERT_NE(0u, timer);
    provider->BeginBlendMove();
    KillTimer(nullptr, timer);
    EXPECT_TRUE(FreeOnCloseForm::destroyed) << "the form was freed inside the move loop";
    EXPECT_EQ(nullptr, FindWindowA("TsFormAnimationCover", nullptr)) << "no cover is left";
    PumpFor(20);
}

namespace {
struct SelfPainter {
    void Paint(TObject*) {}
};

// Sub-commands sent to a window, seen by a thread hook before any window
// procedure of the form.
std::vector<Word> sentCommands;
HWND watched = nullptr;
LRESULT CALLBACK WatchSent(int code, WPARAM wParam, LPARAM lParam)
{
    const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && m->hwnd == watched && m->message == SkinCommandMessage)
        sentCommands.push_back(SkinSubCommand(m->wParam));
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
} // namespace

// The provider's skin link answers for the form: its plain state, its
// colour, its repaints and its update bracket reach the form.
TEST_F(SkinnedForm, TheProvidersLinkAnswersForItsForm)
{
    SelfPainter painter;
    TsCommonData* link = provider->SkinData();
    auto plainState = [&] {
        return static_cast<Word>(
            SendMessageA(Wnd(), SkinCommandMessage, SkinCommandWParam(SKC_PLAINSTATE), 0));
    };
    EXPECT_EQ(0, plainState() & (psPlain | psNotComputed)) << "a textured form is computed, and not plain";

    // A form has no hot look, even holding the focus itself.
    link->HasFocus = true;
    EXPECT_FALSE(link->IsHot());
    link->HasFocus = false;

    link->SetSkinSection("SELECTION"); // a plain colour
    EXPECT_EQ(psPlain, plainState() & (psPlain | psNotComputed));
    form->OnPaint = TNotifyEvent(&painter, &SelfPainter::Paint);
    link->UpdatePlainState(false);
    EXPECT_EQ(0, plainState() & psPlain) << "a form that paints itself is not plain";
    form->OnPaint = TNotifyEvent();

    link->SetCustomColor(true);
    form->SetColor(0x00336699);
    EXPECT_EQ(TColor(0x00336699), link->GetBgColor(0, nullptr));
    TsBackdropQuery query;
    link->AnswerBackdropQuery(query, 0, nullptr);
    EXPECT_EQ(1, query.Kind);
    EXPECT_EQ(TColor(0x00336699), query.Color);

    PumpFor(30);
    link->BackgroundChanged = false;
    link->Invalidate(false);
    EXPECT_TRUE(link->BackgroundChanged);
    RECT pending{};
    EXPECT_TRUE(GetUpdateRect(Wnd(), &pending, FALSE)) << "the form is to be painted again";

    watched = Wnd();
    sentCommands.clear();
    HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, &WatchSent, nullptr, GetCurrentThreadId());
    link->BeginUpdate();
    link->EndUpdate(false);
    UnhookWindowsHookEx(hook);
    EXPECT_EQ((std::vector<Word>{SKC_BEGINUPDATE, SKC_ENDUPDATE}), sentCommands) << "the update bracket reaches the form";
}

// The provider's three events are read from the form's text, reach the
// form's handlers, and are written back under the handlers' names.
TEST(SkinProvider, ItsEventsStreamWithTheForm)
{
    const String text = "object EventsHost: TProviderEventsHost\n"
                        "  object sSkinProvider1: TsSkinProvider\n"
                        "    OnAfterAnimation = AfterAnimation\n"
                        "    OnExtHitTest = ExtHitTest\n"
                        "    OnSkinItem = SkinItem\n"
                        "  end\n"
                        "end\n";
    auto* host = new TProviderEventsHost(Application);
    TScopeExit freeHost([host] { host->Free(); });
    ReadComponentText(text, host);
    auto* provider = dynamic_cast<TsSkinProvider*>(host->FindComponent("sSkinProvider1"));
    ASSERT_NE(nullptr, provider);
    ASSERT_TRUE(provider->OnAfterAnimation);
    ASSERT_TRUE(provider->OnExtHitTest);
    ASSERT_TRUE(provider->OnSkinItem);
    provider->OnAfterAnimation(aeHiding);
    TMessage hit{};
    provider->OnExtHitTest(hit);
    EXPECT_EQ(HTCAPTION, hit.Result);
    bool canBeAdded = true;
    String section;
    provider->OnSkinItem(host, canBeAdded, section);
    EXPECT_FALSE(canBeAdded);
    EXPECT_EQ("PANEL_LOW", section);
    EXPECT_EQ((std::vector<String>{"animation 1", "hit test", "item"}), host->heard);
    const String written = ComponentToText(host);
    for (const char* line : {"OnAfterAnimation = AfterAnimation", "OnExtHitTest = ExtHitTest", "OnSkinItem = SkinItem"})
        EXPECT_NE(String::npos, written.find(line)) << line << " in\n" << written;
}

// A title bar taken off the form and put back serves the provider again.
TEST(SkinProvider, ATitleBarPutOnTheFormServesAProviderWithoutOne)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    TScopeExit freeForm([form] { form->Free(); });
    auto* provider = New<TsSkinProvider>(form);
    auto* bar = New<TsTitleBar>(form);
    EXPECT_EQ(bar, provider->TitleBar()) << "made after the provider";
    form->RemoveComponent(bar);
    EXPECT_EQ(nullptr, provider->TitleBar()) << "taken off the form";
    form->InsertComponent(bar);
    EXPECT_EQ(bar, provider->TitleBar()) << "put back";
    auto* second = New<TsTitleBar>(form);
    EXPECT_EQ(bar, provider->TitleBar()) << "a provider keeps the bar it has";
    second->Free();
}
