// The wide rich-edit control: a Unicode window under a control that trades
// 8-bit strings, with the trap between them.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbUnicodeCtrls.h"

namespace {

struct KeyLog : TObject {
    std::vector<int> keys;
    bool raise = false;
    char replaceWith = 0;
    // A character typed into this window from inside the handler, once.
    HWND typeInto = nullptr;
    wchar_t typeInside = 0;
    void KeyPress(TObject*, char& key)
    {
        keys.push_back(static_cast<unsigned char>(key));
        if (typeInside) {
            const wchar_t inner = typeInside;
            typeInside = 0;
            SendMessageW(typeInto, WM_CHAR, inner, 1);
        }
        if (replaceWith)
            key = replaceWith;
        if (raise)
            throw EInvalidOperation("Ошибка в обработчике клавиш");
    }
};

struct ExceptionLog : TObject {
    std::vector<String> messages;
    void Handle(TObject*, const Exception& e) { messages.push_back(e.Message); }
};

struct UnicodeEditFixture : ::testing::Test {
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    TVkUnicodeRichEdit* edit = New<TVkUnicodeRichEdit>(nullptr);
    KeyLog log;

    UnicodeEditFixture()
    {
        edit->SetParentWindow(parent);
        edit->SetBounds(0, 0, 380, 280);
        edit->OnKeyPress = TKeyPressEvent(&log, &KeyLog::KeyPress);
        edit->HandleNeeded();
    }
    ~UnicodeEditFixture() override
    {
        if (edit)
            edit->Free();
        DestroyWindow(parent);
        // every trap goes with its control
        EXPECT_EQ(PendingTrapCount(), 0);
    }

    WideString WindowText()
    {
        int n = GetWindowTextLengthW(edit->Handle());
        std::vector<wchar_t> buffer(static_cast<size_t>(n) + 1, 0);
        GetWindowTextW(edit->Handle(), buffer.data(), n + 1);
        return WideString(buffer.data());
    }
};

} // namespace

TEST_F(UnicodeEditFixture, WindowIsUnicodeAndTheControlTradesCodePageText)
{
    EXPECT_TRUE(IsWindowUnicode(edit->Handle()));
    EXPECT_EQ(FindControl(edit->Handle()), edit);
    edit->SetText("Сверка пачек");
    EXPECT_EQ(edit->Text(), "Сверка пачек");
    EXPECT_EQ(WindowText(), L"Сверка пачек");
    EXPECT_EQ(edit->Perform(WM_GETTEXTLENGTH, 0, 0), 12);
    edit->Lines()->SetText("первая\r\nвторая");
    EXPECT_EQ(edit->Lines()->Count(), 2);
    EXPECT_EQ(edit->Lines()->Strings(1), "вторая");
    edit->SelectRange(0, 6, false);
    EXPECT_EQ(edit->SelText(), "первая");
}

TEST_F(UnicodeEditFixture, TypedCharacterBeyondTheCodePageReachesTheWindow)
{
    edit->SetText("");
    SendMessageW(edit->Handle(), WM_CHAR, L'a', 1);
    SendMessageW(edit->Handle(), WM_CHAR, L'Ж', 1);
    SendMessageW(edit->Handle(), WM_CHAR, 0x4E2D, 1); // not in code page 1251
    SendMessageW(edit->Handle(), WM_CHAR, 0xE9, 1);   // é: 0xE9 is й in 1251
    // key handlers see 255 for every code beyond 255; the window gets them all
    EXPECT_EQ(log.keys, (std::vector<int>{'a', 255, 255, 0xE9}));
    const WideString typed = WideString(L"aЖ") + wchar_t(0x4E2D) + wchar_t(0xE9);
    EXPECT_EQ(WindowText(), typed);
    // a key a handler changes reaches the window changed
    log.replaceWith = '\xC1'; // Б in 1251
    SendMessageW(edit->Handle(), WM_CHAR, L'x', 1);
    EXPECT_EQ(WindowText(), typed + L"Б");
}

// A key the program hands the control itself is a code-page character; a
// key typed from inside a key handler leaves the outer key as typed.
TEST_F(UnicodeEditFixture, KeysSentByTheProgramAndFromInsideAHandler)
{
    edit->SetText("");
    edit->Perform(WM_CHAR, 0xC1, 1); // Б in 1251
    EXPECT_EQ(WindowText(), L"Б");
    log.typeInto = edit->Handle();
    log.typeInside = L'z';
    SendMessageW(edit->Handle(), WM_CHAR, 0xE9, 1); // é
    EXPECT_EQ(WindowText(), WideString(L"Бz") + wchar_t(0xE9));
    log.typeInside = 0x4E2D;
    SendMessageW(edit->Handle(), WM_CHAR, L'Ж', 1);
    EXPECT_EQ(WindowText(), WideString(L"Бz") + wchar_t(0xE9) + wchar_t(0x4E2D) + L"Ж");
}

// A window made again after its parent's went (the control never saw its
// own window go) shows the control's text.
TEST_F(UnicodeEditFixture, WindowMadeAgainAfterItsParentWentKeepsTheText)
{
    edit->SetText("Сверка");
    DestroyWindow(parent);
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    ASSERT_FALSE(edit->HandleAllocated());
    edit->SetParentWindow(parent);
    edit->HandleNeeded();
    EXPECT_EQ(WindowText(), L"Сверка");
}

TEST_F(UnicodeEditFixture, NewWindowReusesTheTrapAndKeepsTheText)
{
    SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"текст \x4E2D"));
    TWinControlTrap* trap = edit->Trap();
    ASSERT_NE(trap, nullptr);
    int hooks = trap->Hooks;
    edit->SetSelectionBar(false); // a new window
    EXPECT_EQ(edit->Trap(), trap);
    EXPECT_EQ(trap->Hooks, hooks + 1);
    EXPECT_TRUE(trap->IsHooked());
    EXPECT_EQ(PendingTrapCount(), 0);
    EXPECT_TRUE(IsWindowUnicode(edit->Handle()));
    EXPECT_EQ(WindowText(), L"текст \x4E2D");
}

TEST_F(UnicodeEditFixture, NonLatinTextGoesInAndComesBackIntact)
{
    const WideString texts[] = {
        L"Сверка пачек №5",                          // Cyrillic, all in code page 1251
        L"\x4E2D\x6587 \x65E5\x672C\x8A9E",          // CJK, none of it in 1251
        L"Ёлка \x4E2D \x0394\x03B1 \x05D0 \x20AC",   // mixed scripts
    };
    for (const WideString& text : texts) {
        SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
        EXPECT_EQ(WindowText(), text);
        EXPECT_EQ(SendMessageW(edit->Handle(), WM_GETTEXTLENGTH, 0, 0), static_cast<LRESULT>(text.size()));
    }
    // The class library's own 8-bit road: what the code page lacks reads as '?'.
    SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"Ж\x4E2D"));
    EXPECT_EQ(edit->Text(), "Ж?");
}

TEST_F(UnicodeEditFixture, TrapWaitsBetweenWindowsAndIsFreedWithTheControl)
{
    TWinControlTrap* trap = edit->Trap();
    ASSERT_NE(trap, nullptr);
    edit->DestroyHandle();
    EXPECT_EQ(PendingTrapCount(), 1);
    EXPECT_EQ(edit->Trap(), trap);
    EXPECT_FALSE(trap->IsHooked());
    // the control has its own message entry and default procedure back
    EXPECT_TRUE(edit->WindowProc() == TWndMethod(static_cast<TControl*>(edit), &TControl::WndProc));
    edit->HandleNeeded();
    EXPECT_EQ(PendingTrapCount(), 0);
    EXPECT_EQ(edit->Trap(), trap);

    edit->Free();
    edit = nullptr;
    EXPECT_FALSE(IsLiveObject(trap));
    EXPECT_EQ(PendingTrapCount(), 0);
}

TEST_F(UnicodeEditFixture, FinalizationFreesTheWaitingTraps)
{
    // The parent goes first: the control keeps living without a window.
    TWinControlTrap* trap = edit->Trap();
    DestroyWindow(parent);
    parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    EXPECT_FALSE(edit->HandleAllocated());
    EXPECT_EQ(PendingTrapCount(), 1);

    FinalizeUnicodeCtrls();
    EXPECT_TRUE(UnicodeCtrlsFinalized());
    EXPECT_EQ(PendingTrapCount(), 0);
    EXPECT_FALSE(IsLiveObject(trap));
    EXPECT_EQ(edit->Trap(), nullptr);
    InitializeUnicodeCtrls();
    EXPECT_FALSE(UnicodeCtrlsFinalized());

    // a new window gets a new trap and is found by its control
    edit->SetParentWindow(parent);
    edit->HandleNeeded();
    EXPECT_TRUE(IsWindowUnicode(edit->Handle()));
    EXPECT_NE(edit->Trap(), nullptr);
    EXPECT_EQ(FindControl(edit->Handle()), edit);
}

TEST_F(UnicodeEditFixture, AfterFinalizationTheWindowOnlyLetsItsControlGo)
{
    TWinControlTrap* trap = edit->Trap();
    HWND wnd = edit->Handle();
    FinalizeUnicodeCtrls();
    EXPECT_TRUE(IsLiveObject(trap)); // a hooked trap belongs to its live control
    DestroyWindow(wnd);
    EXPECT_EQ(PendingTrapCount(), 0) << "nothing waits for a window once the unit is down";
    InitializeUnicodeCtrls();
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(edit->HandleAllocated());
    edit->Free();
    edit = nullptr;
    EXPECT_FALSE(IsLiveObject(trap));
}

namespace {
// A handler put in front of the control's message entry after the trap.
struct OuterHook : TObject {
    TWinControl* control = nullptr;
    TWndMethod previous;
    std::vector<Cardinal> seen;
    bool freeOnApp = false;
    void Proc(TMessage& message)
    {
        seen.push_back(message.Msg);
        if (freeOnApp && message.Msg == WM_APP) {
            control->Free();
            return;
        }
        previous(message);
    }
};
} // namespace

TEST_F(UnicodeEditFixture, HandlerHookedInFrontKeepsTheTrapInTheChain)
{
    TWinControlTrap* trap = edit->Trap();
    OuterHook outer;
    outer.control = edit;
    outer.previous = edit->WindowProc();
    edit->SetWindowProc(TWndMethod(&outer, &OuterHook::Proc));
    EXPECT_TRUE(trap->IsHooked()); // asked of the chain

    edit->SetText("");
    SendMessageW(edit->Handle(), WM_CHAR, 0x4E2D, 1);
    EXPECT_EQ(WindowText(), WideString(1, wchar_t(0x4E2D)));
    EXPECT_NE(std::find(outer.seen.begin(), outer.seen.end(), Cardinal(WM_CHAR)), outer.seen.end());
    // the trap did not put itself in front again
    EXPECT_TRUE(edit->WindowProc() == TWndMethod(&outer, &OuterHook::Proc));
    edit->SetWindowProc(outer.previous);
}

TEST_F(UnicodeEditFixture, ControlFreedInsideAMessageTakesItsTrapWhenTheMessageEnds)
{
    TWinControlTrap* trap = edit->Trap();
    OuterHook outer;
    outer.control = edit;
    outer.previous = edit->WindowProc();
    outer.freeOnApp = true;
    edit->SetWindowProc(TWndMethod(&outer, &OuterHook::Proc));
    HWND wnd = edit->Handle();
    edit = nullptr; // the handler frees it
    SendMessageW(wnd, WM_APP, 0, 0);
    EXPECT_FALSE(IsWindow(wnd));
    EXPECT_FALSE(IsLiveObject(trap));
    EXPECT_EQ(PendingTrapCount(), 0);
}

namespace {
// A form with two wide rich edits, the first of which a handler of its own
// keys frees: on the character freeChar or the key freeKey, or from the
// second key it types into the same window while the first is handled.
struct FreedByItsKey : TObject {
    TForm* form = New<TForm>(nullptr);
    TVkUnicodeRichEdit* doomed = New<TVkUnicodeRichEdit>(form);
    TVkUnicodeRichEdit* other = New<TVkUnicodeRichEdit>(form);
    TWinControlTrap* trap = nullptr;
    HWND window = nullptr;
    char freeChar = '1';
    Word freeKey = VK_F2;
    wchar_t innerKey = 0;
    std::vector<int> doomedKeys, otherKeys;
    bool freed = false;
    // Set when a handler call of the doomed control returns after the free
    // and finds its trap gone: the trap's code runs on once the handler
    // returns, so it must still be there.
    bool trapWentDuringKey = false;

    FreedByItsKey()
    {
        form->SetBounds(40, 40, 420, 300);
        doomed->SetBounds(10, 10, 190, 200);
        other->SetBounds(210, 10, 190, 200);
        doomed->SetParent(form);
        other->SetParent(form);
        doomed->OnKeyPress = TKeyPressEvent(this, &FreedByItsKey::DoomedKeyPress);
        doomed->OnKeyDown = TKeyEvent(this, &FreedByItsKey::DoomedKeyDown);
        other->OnKeyPress = TKeyPressEvent(this, &FreedByItsKey::OtherKeyPress);
        form->Show();
        trap = doomed->Trap();
        window = doomed->Handle();
    }
    ~FreedByItsKey() override { form->Free(); }

    void FreeDoomed()
    {
        doomed->Free();
        doomed = nullptr;
        freed = true;
    }
    void HandlerEnds()
    {
        if (freed && !IsLiveObject(trap))
            trapWentDuringKey = true;
    }
    void DoomedKeyPress(TObject*, char& key)
    {
        doomedKeys.push_back(static_cast<unsigned char>(key));
        if (innerKey) {
            const wchar_t inner = innerKey;
            innerKey = 0;
            SendMessageW(window, WM_CHAR, inner, 1);
        }
        if (doomed && key == freeChar)
            FreeDoomed();
        // Its control is gone: nothing may handle the key further.
        if (!doomed)
            key = 0;
        HandlerEnds();
    }
    void DoomedKeyDown(TObject*, Word& key, TShiftState)
    {
        if (key != freeKey)
            return;
        FreeDoomed();
        key = 0;
        HandlerEnds();
    }
    void OtherKeyPress(TObject*, char& key) { otherKeys.push_back(static_cast<unsigned char>(key)); }
};

// A key as the user's keyboard gives it: posted down, translated into its
// character and dispatched by the application's message loop.
void TypeKey(HWND wnd, Word key)
{
    const UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
    PostMessageW(wnd, WM_KEYDOWN, key, static_cast<LPARAM>(1 | (scan << 16)));
    Application->ProcessMessages();
}
} // namespace

// A key handler may free its control: the trap lives until the key is done
// with it and goes then with the window, and the form and its other
// controls go on.
TEST(UnicodeEditFreedByItsKey, TrapOutlivesTheKeyAndTheFormGoesOn)
{
    // Sent to the window, typed through the message loop, or performed by
    // the program on the control, past the window procedure.
    enum class Road { Sent, Typed, Performed };
    struct Case {
        const char* name;
        Road road;
        Cardinal msg; // WM_KEYDOWN typed is translated into its character
        Word code;
        wchar_t inner;
        std::vector<int> keys; // what the doomed control's OnKeyPress saw
    };
    const Case cases[] = {
        // Digits: typed, they give the same characters on the Latin and the
        // Cyrillic layouts the tests run under.
        {"character sent to the window", Road::Sent, WM_CHAR, '1', 0, {'1'}},
        {"key down sent to the window", Road::Sent, WM_KEYDOWN, VK_F2, 0, {}},
        {"character typed", Road::Typed, WM_KEYDOWN, '1', 0, {'1'}},
        {"key down typed", Road::Typed, WM_KEYDOWN, VK_F2, 0, {}},
        {"character performed by the program", Road::Performed, WM_CHAR, '1', 0, {'1'}},
        {"sent, a second key inside, then the free", Road::Sent, WM_CHAR, '1', L'2', {'1', '2'}},
        {"sent, the second key inside frees", Road::Sent, WM_CHAR, '3', L'1', {'3', '1'}},
        {"performed, the second key inside frees", Road::Performed, WM_CHAR, '3', L'1', {'3', '1'}},
    };
    ExceptionLog errors;
    Application->OnException = TExceptionEvent(&errors, &ExceptionLog::Handle);
    TScopeExit clear([] { Application->OnException.Clear(); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreedByItsKey host;
        ASSERT_NE(host.trap, nullptr);
        host.innerKey = c.inner;
        host.form->FocusControl(host.doomed);
        TVkUnicodeRichEdit* const doomed = host.doomed;
        switch (c.road) {
        case Road::Sent:
            SendMessageW(host.window, c.msg, c.code, 1);
            break;
        case Road::Typed:
            TypeKey(host.window, c.code);
            break;
        case Road::Performed:
            host.doomed->Perform(c.msg, c.code, 1);
            break;
        }
        ASSERT_TRUE(host.freed);
        EXPECT_EQ(host.doomedKeys, c.keys);
        EXPECT_FALSE(host.trapWentDuringKey) << "the trap went while a key of its control was still handled";
        EXPECT_FALSE(IsLiveObject(host.trap)) << "the trap stayed after the key";
        EXPECT_EQ(PendingTrapCount(), 0);
        EXPECT_FALSE(IsWindow(host.window));
        EXPECT_EQ(host.form->ControlCount(), 1);
        EXPECT_NE(host.form->ActiveControl(), doomed);

        // The other control takes the focus and the user's next key.
        host.form->FocusControl(host.other);
        EXPECT_EQ(GetFocus(), host.other->Handle());
        TypeKey(host.other->Handle(), '4');
        EXPECT_EQ(host.otherKeys, std::vector<int>{'4'});
        EXPECT_EQ(host.other->Text(), "4");
        EXPECT_TRUE(errors.messages.empty()) << errors.messages.front();
    }
}

TEST(UnicodeWindow, ControlWhoseWindowIsNotUnicodeIsRefused)
{
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
    TVkRichEdit* narrow = New<TVkRichEdit>(nullptr);
    narrow->SetParentWindow(parent);
    narrow->HandleNeeded();
    ASSERT_FALSE(IsWindowUnicode(narrow->Handle()));
    try {
        SubclassUnicodeControl(narrow);
        ADD_FAILURE() << "a narrow window was taken";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message, "Internal Error: SubClassUnicodeControl.Control is not Unicode.");
    }
    EXPECT_EQ(PendingTrapCount(), 0);
    narrow->Free();
    DestroyWindow(parent);
}

TEST(UnicodeWindow, ClassIsRegisteredOnceAndTakenBackFromAnotherProcedure)
{
    HWND parent = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, nullptr);
    TVkUnicodeRichEdit* first = New<TVkUnicodeRichEdit>(nullptr);
    TVkUnicodeRichEdit* second = New<TVkUnicodeRichEdit>(nullptr);
    for (TVkUnicodeRichEdit* e : {first, second}) {
        e->SetParentWindow(parent);
        e->HandleNeeded();
    }
    wchar_t name[64] = {};
    for (TVkUnicodeRichEdit* e : {first, second}) {
        GetClassNameW(e->Handle(), name, 64);
        EXPECT_EQ(WideString(name), L"TVkUnicodeRichEdit.UnicodeClass");
        EXPECT_EQ(GetClassLongPtrW(e->Handle(), GCLP_WNDPROC), reinterpret_cast<LONG_PTR>(&UnicodeInitWndProc));
    }
    EXPECT_NE(first->Trap(), second->Trap());
    first->Free();
    second->Free();

    // A class of the name under a foreign procedure is replaced; one that
    // still has a window cannot be, and says why.
    HINSTANCE inst = GetModuleHandleW(nullptr);
    struct Case {
        const char* control;
        bool busy;
    };
    for (const Case& c : {Case{"TProbeFree", false}, Case{"TProbeBusy", true}}) {
        TCreateParams params;
        params.WinClassName = c.control;
        const WideString wide = StringToWide(params.WinClassName) + L".UnicodeClass";
        WNDCLASSW foreign{};
        foreign.lpfnWndProc = &DefWindowProcW;
        foreign.hInstance = inst;
        foreign.lpszClassName = wide.c_str();
        ASSERT_NE(RegisterClassW(&foreign), 0);
        HWND holder = c.busy ? CreateWindowExW(0, wide.c_str(), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, inst,
                                               nullptr)
                             : nullptr;
        if (c.busy) {
            EXPECT_THROW(RegisterUnicodeClass(params), EOSError) << c.control;
            DestroyWindow(holder);
        } else {
            EXPECT_EQ(RegisterUnicodeClass(params), wide);
            WNDCLASSW now{};
            ASSERT_TRUE(GetClassInfoW(inst, wide.c_str(), &now));
            EXPECT_EQ(now.lpfnWndProc, &UnicodeInitWndProc) << c.control;
        }
        UnregisterClassW(wide.c_str(), inst);
    }
    DestroyWindow(parent);
}

TEST_F(UnicodeEditFixture, ErrorInAHandlerIsReportedNotRaisedThroughTheSystem)
{
    ExceptionLog errors;
    Application->OnException = TExceptionEvent(&errors, &ExceptionLog::Handle);
    log.raise = true;
    SendMessageW(edit->Handle(), WM_CHAR, L'a', 1);
    Application->OnException.Clear();
    ASSERT_EQ(errors.messages.size(), 1u);
    EXPECT_EQ(errors.messages[0], "Ошибка в обработчике клавиш");
}

TEST(UnicodeChars, StashAndRestore)
{
    struct Case {
        NativeUInt in, stashed;
    };
    const Case cases[] = {{0x41, 0x41}, {0xFF, 0xFF}, {0x4E2D, 0x4E2D00FF}, {0x0416, 0x041600FF}};
    for (const Case& c : cases) {
        EXPECT_EQ(StashWideChar(c.in), c.stashed);
        EXPECT_EQ(RestoreWideChar(c.stashed), c.in);
    }
}
