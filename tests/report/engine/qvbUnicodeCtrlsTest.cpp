// The wide rich-edit control: a Unicode window under a control that trades
// 8-bit strings, with the trap between them.
#include <gtest/gtest.h>
#include <vector>
#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbUnicodeCtrls.h"

namespace {

struct KeyLog : TObject {
    std::vector<int> keys;
    bool raise = false;
    char replaceWith = 0;
    void KeyPress(TObject*, char& key)
    {
        keys.push_back(static_cast<unsigned char>(key));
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
        edit->Free();
        DestroyWindow(parent);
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
    // key handlers see 255 for every code beyond 255; the window gets them all
    EXPECT_EQ(log.keys, (std::vector<int>{'a', 255, 255}));
    EXPECT_EQ(WindowText(), WideString(L"aЖ") + wchar_t(0x4E2D));
    // a key a handler changes reaches the window changed
    log.replaceWith = '\xC1'; // Б in 1251
    SendMessageW(edit->Handle(), WM_CHAR, L'x', 1);
    EXPECT_EQ(WindowText(), WideString(L"aЖ") + wchar_t(0x4E2D) + L"Б");
}

TEST_F(UnicodeEditFixture, NewWindowReusesTheTrapAndKeepsTheText)
{
    SendMessageW(edit->Handle(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"текст \x4E2D"));
    TWinControlTrap* trap = edit->Trap();
    int hooks = trap->Hooks;
    edit->SetSelectionBar(false); // a new window
    EXPECT_EQ(edit->Trap(), trap);
    EXPECT_EQ(trap->Hooks, hooks + 1);
    EXPECT_TRUE(trap->IsHooked());
    EXPECT_TRUE(IsWindowUnicode(edit->Handle()));
    EXPECT_EQ(WindowText(), L"текст \x4E2D");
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
