// The dialog wrapper on a real system dialog ("#32770" made from a
// template) that the window-creation hook wraps: frame geometry, the
// brush it hands the dialog, its title buttons, its system menu and its
// end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/forms/sTitleButtonAnim.h"
#include "skin/forms/sWindowAnimations.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxPanelWnd.h"
#include "skin/subclass/vxSpinWnd.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormSkin.h"

namespace {

// Messages as the dialog's outermost procedure hears them.
std::map<UINT, int> heard;
std::vector<WPARAM> commands;
WNDPROC beneath = nullptr;

LRESULT CALLBACK Outermost(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam)
{
    ++heard[msg];
    if (msg == WM_SYSCOMMAND) {
        commands.push_back(wParam & 0xFFF0);
        return 0; // noted only: the dialog stays
    }
    return CallWindowProcA(beneath, wnd, msg, wParam, lParam);
}

// The thread's visible top-level windows, in handle order.
std::vector<HWND> TopLevelWindows()
{
    std::vector<HWND> found;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND wnd, LPARAM list) {
            if (IsWindowVisible(wnd))
                reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    std::sort(found.begin(), found.end());
    return found;
}

// While set, the test dialog closes (hides) on IDOK, IDCANCEL and IDYES and
// notes the hide picture its wrapper kept at that moment.
bool DialogCloses = false;
HWND CoverWhenClosing = nullptr;

INT_PTR CALLBACK DialogProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM)
{
    if (msg == WM_COMMAND && DialogCloses && (wParam == IDOK || wParam == IDCANCEL || wParam == IDYES)) {
        auto* dialog = dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd));
        CoverWhenClosing = dialog ? dialog->CoverForm : nullptr;
        ShowWindow(wnd, SW_HIDE);
        return TRUE;
    }
    return msg == WM_INITDIALOG;
}

// A child of a dialog template, in dialog units.
struct Item {
    const wchar_t* cls;
    DWORD style;
    short x, y, cx, cy;
    WORD id;
    const wchar_t* text = L"";
    bool visible = true;
};

// A dialog template: style, a caption, 200 x 100 units, the items.
std::vector<WORD> Template(DWORD style, DWORD exStyle, const std::wstring& title = L"Выбор каталога",
                           const std::vector<Item>& items = {})
{
    std::vector<WORD> t(sizeof(DLGTEMPLATE) / sizeof(WORD), 0);
    auto* d = reinterpret_cast<DLGTEMPLATE*>(t.data());
    d->style = style;
    d->dwExtendedStyle = exStyle;
    d->cdit = static_cast<WORD>(items.size());
    d->x = 10;
    d->y = 10;
    d->cx = 200;
    d->cy = 100;
    t.push_back(0); // no menu
    t.push_back(0); // the dialog class
    auto text = [&](const std::wstring& s) {
        for (const wchar_t c : s)
            t.push_back(static_cast<WORD>(c));
        t.push_back(0);
    };
    text(title);
    for (const Item& item : items) {
        if (t.size() % 2)
            t.push_back(0); // items start on a DWORD
        const std::size_t at = t.size();
        t.resize(at + sizeof(DLGITEMTEMPLATE) / sizeof(WORD));
        auto* i = reinterpret_cast<DLGITEMTEMPLATE*>(t.data() + at);
        i->style = item.style | WS_CHILD | (item.visible ? WS_VISIBLE : 0);
        i->x = item.x;
        i->y = item.y;
        i->cx = item.cx;
        i->cy = item.cy;
        i->id = item.id;
        text(item.cls);
        text(item.text);
        t.push_back(0); // no creation data
    }
    return t;
}

class HookedDialog : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        skin->Activate();
        heard.clear();
        commands.clear();
    }
    void TearDown() override
    {
        if (wnd && IsWindow(wnd))
            DestroyWindow(wnd);
        skin.reset();
        PumpFor(10);
    }
    TvxDialogWnd* Open(DWORD style, DWORD exStyle = 0, const std::wstring& title = L"Выбор каталога",
                       const std::vector<Item>& items = {})
    {
        const std::vector<WORD> t = Template(style, exStyle, title, items);
        wnd = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<const DLGTEMPLATE*>(t.data()),
                                         nullptr, &DialogProc, 0);
        if (!wnd)
            return nullptr;
        ShowWindow(wnd, SW_SHOW);
        SetForegroundWindow(wnd);
        PumpFor(60);
        return dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd));
    }
    // A procedure put in front after the wrapper, as another program's
    // code might: the wrapper's stub then stays in the chain.
    void ListenOutermost()
    {
        beneath = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Outermost)));
    }
    POINT OnScreen(const TRect& r) const
    {
        RECT w{};
        GetWindowRect(wnd, &w);
        return POINT{w.left + (r.Left + r.Right) / 2, w.top + (r.Top + r.Bottom) / 2};
    }
    std::unique_ptr<FormSkinManager> skin;
    HWND wnd = nullptr;
};

constexpr DWORD kCaptioned = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;

} // namespace

TEST_F(HookedDialog, TheClientOffsetIsWhereTheClientStarts)
{
    struct Case {
        const char* name;
        DWORD style;
    };
    const Case cases[] = {
        {"modal frame with caption", kCaptioned},
        {"sizeable with caption", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME},
        {"bordered, no caption", WS_POPUP | WS_BORDER | DS_MODALFRAME},
        {"sizeable, no caption", WS_POPUP | WS_BORDER | WS_THICKFRAME},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvxDialogWnd* dialog = Open(c.style);
        ASSERT_NE(dialog, nullptr);
        RECT w{}, client{};
        GetWindowRect(wnd, &w);
        GetClientRect(wnd, &client);
        const int nonClientHeight = (w.bottom - w.top) - client.bottom;
        const int sideFrame = ((w.right - w.left) - client.right) / 2;
        // Without a caption the frame above the client is one side's width,
        // not the whole non-client height.
        const int expectedTop = dialog->CaptionHeight() ? nonClientHeight - sideFrame : sideFrame;
        EXPECT_EQ(dialog->ClientOffsetY(), expectedTop);
        EXPECT_EQ(dialog->ClientOffsetX(), sideFrame);
        const NativeInt answer = SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETCLIENTOFFSET), 0);
        EXPECT_EQ(HIWORD(answer), expectedTop);
        DestroyWindow(wnd);
        wnd = nullptr;
    }
}

// A child asking for what lies behind it gets the dialog's cache at the
// client's place: the cache holds the whole window, frame and title too.
TEST_F(HookedDialog, ChildrenGetTheBackgroundAtTheClientsPlaceInTheCache)
{
    TvxDialogWnd* dialog = Open(kCaptioned);
    ASSERT_NE(dialog, nullptr);
    TsBackdropQuery query;
    SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&query));
    ASSERT_EQ(2, query.Kind) << "the demo dialog section is a picture: the answer is the cache";
    EXPECT_EQ(dialog->Cache(), query.Bmp);
    EXPECT_EQ(dialog->ClientOffsetX(), query.X);
    EXPECT_EQ(dialog->ClientOffsetY(), query.Y) << "the title would show behind the children";
}

// The title is written by the section's text writer: a skin whose title
// sections outline their text in green shows the outline around a
// dialog's wide title too.
TEST_F(HookedDialog, TheTitleKeepsTheSkinsTextContours)
{
    SkinEntries entries = DemoFormSkin();
    String options = OptionsOf(entries);
    int outlined = 0;
    for (const char* section : {"[FORMTITLE]\r\n", "[DIALOGTITLE]\r\n", "[CAPTION]\r\n"}) {
        const std::size_t at = options.find(section);
        if (at == String::npos)
            continue;
        String keys;
        for (const char* side : {"TCLEFT", "TCTOP", "TCRIGHT", "TCBOTTOM", "HOTTCLEFT", "HOTTCTOP", "HOTTCRIGHT",
                                 "HOTTCBOTTOM"})
            keys.append(side).append("=$00FF00\r\n");
        options.insert(at + std::strlen(section), keys);
        ++outlined;
    }
    ASSERT_GT(outlined, 0);
    skin = std::make_unique<FormSkinManager>(WithOptions(entries, options));
    skin->Activate();
    const std::wstring title = L"Выбор каталога ΑΩ";
    TvxDialogWnd* dialog = Open(kCaptioned, 0, title);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(title == dialog->DrawnCaption()) << "the title is read wide";
    TBitmap* cache = dialog->Cache();
    ASSERT_NE(nullptr, cache);
    const TRect r = dialog->CaptionTextRect();
    ASSERT_FALSE(r.IsEmpty());
    int green = 0;
    for (int y = std::max(0, r.Top - 1); y < std::min(cache->Height(), r.Bottom + 1); ++y)
        for (int x = std::max(0, r.Left - 1); x < std::min(cache->Width(), r.Right + 1); ++x) {
            const Cardinal c = static_cast<const Cardinal*>(cache->ScanLine(y))[x];
            green += ((c >> 8) & 0xFF) > 200 && (c & 0xFF) < 60 && ((c >> 16) & 0xFF) < 60;
        }
    EXPECT_GT(green, 20) << "the outline around the title";
}

TEST_F(HookedDialog, OneDialogBrushLivesAsLongAsTheWrapper)
{
    ASSERT_NE(Open(kCaptioned), nullptr);
    const auto first = reinterpret_cast<HBRUSH>(SendMessageA(wnd, WM_CTLCOLORDLG, 0, 0));
    const auto second = reinterpret_cast<HBRUSH>(SendMessageA(wnd, WM_CTLCOLORDLG, 0, 0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second) << "a new brush for every message is never freed";
    EXPECT_EQ(GetObjectType(first), static_cast<DWORD>(OBJ_BRUSH));
    LOGBRUSH lb{};
    GetObjectA(first, sizeof lb, &lb);
    EXPECT_EQ(lb.lbColor, static_cast<COLORREF>(ColorToRGB((*skin)->GetGlobalColor())));
    DestroyWindow(wnd);
    wnd = nullptr;
    FreeFinishedProviders();
    EXPECT_EQ(GetObjectType(first), 0u) << "the brush outlived its wrapper";
}

TEST_F(HookedDialog, TheDialogHearsItsDestructionOnce)
{
    ASSERT_NE(Open(kCaptioned), nullptr);
    ListenOutermost();
    DestroyWindow(wnd);
    wnd = nullptr;
    EXPECT_EQ(heard[WM_DESTROY], 1);
    EXPECT_EQ(heard[WM_NCDESTROY], 1);
    FreeFinishedProviders();
    EXPECT_TRUE(!HookedWindows || HookedWindows->empty());
}

TEST_F(HookedDialog, FrameIsPaintedFromTheSkinAndGivenBackWithoutIt)
{
    TvxDialogWnd* dialog = Open(kCaptioned | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(GetWindowLongPtrA(wnd, GWL_STYLE) & WS_SYSMENU) << "the system would draw its own buttons";
    SendMessageA(wnd, WM_NCPAINT, 1, 0);
    const WindowPicture screen = CapturePicture(wnd, true);
    TBitmap* cache = dialog->Cache();
    ASSERT_NE(cache, nullptr);
    ASSERT_EQ(cache->Width(), screen.width);
    int same = 0, total = 0;
    for (int y = 0; y < dialog->ClientOffsetY(); ++y)
        for (int x = 8; x < screen.width - 8; x += 2, ++total)
            same += (static_cast<const Cardinal*>(cache->ScanLine(y))[x] & 0xFFFFFF) == screen.At(x, y);
    EXPECT_GT(same, total * 95 / 100) << same << " of " << total;
    // The close button sits in the title, its hit code where it is drawn.
    const POINT close = OnScreen(dialog->ButtonClose.Rect);
    EXPECT_EQ(SendMessageA(wnd, WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)), HTCLOSE);
    // Without the skin the dialog's own frame and system menu come back.
    skin.reset();
    EXPECT_EQ(GetWrapper(wnd), nullptr);
    EXPECT_TRUE(GetWindowLongPtrA(wnd, GWL_STYLE) & WS_SYSMENU);
}

TEST_F(HookedDialog, TitleButtonsActOnlyWhenReleasedOnThemselves)
{
    TvxDialogWnd* dialog = Open(kCaptioned);
    ASSERT_NE(dialog, nullptr);
    ListenOutermost();
    const POINT close = OnScreen(dialog->ButtonClose.Rect);
    const LPARAM at = MAKELPARAM(close.x, close.y);
    SendMessageA(wnd, WM_NCLBUTTONDOWN, HTCLOSE, at);
    EXPECT_EQ(dialog->ButtonClose.State, 2);
    SendMessageA(wnd, WM_NCLBUTTONUP, HTCAPTION, MAKELPARAM(close.x - 60, close.y));
    EXPECT_TRUE(commands.empty()) << "released elsewhere: nothing happens";
    EXPECT_EQ(dialog->ButtonClose.State, 0);
    SendMessageA(wnd, WM_NCLBUTTONDOWN, HTCLOSE, at);
    SendMessageA(wnd, WM_NCLBUTTONUP, HTCLOSE, at);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
    // A double click on the icon area closes, one on the caption of a
    // dialog that cannot maximize does nothing.
    commands.clear();
    SendMessageA(wnd, WM_NCLBUTTONDBLCLK, HTCAPTION, at);
    EXPECT_TRUE(commands.empty());
    SendMessageA(wnd, WM_NCLBUTTONDBLCLK, HTSYSMENU, at);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
}

// Where the skin lets buttons glow, every title button's change fades on
// a window of its own, the help button's too.
TEST_F(HookedDialog, EveryTitleButtonFadesTheHelpButtonToo)
{
    (*skin)->AnimEffects()->Buttons()->SetEvents(TvxBtnEvents{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp});
    TvxDialogWnd* dialog = Open(kCaptioned, WS_EX_CONTEXTHELP);
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE((*skin)->Effects()->GetAllowGlowing());
    const struct {
        const char* what;
        int code;
        TvxFrameButton* button;
    } cases[] = {{"close", HTCLOSE, &dialog->ButtonClose}, {"help", HTHELP, &dialog->ButtonHelp}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.button->Rect.Left, c.button->Rect.Right) << "the button is shown";
        dialog->SetHotButton(c.code, true);
        ASSERT_NE(nullptr, c.button->Anim) << "the hot look fades in";
        EXPECT_NE(nullptr, c.button->Anim->Window());
        dialog->SetHotButton(0, true);
    }
}

TEST_F(HookedDialog, SystemMenuFollowsTheDialogsFrameAndState)
{
    struct Case {
        const char* name;
        DWORD style;
        bool restoreVisible, sizeVisible, sizeEnabled, maxVisible, maxEnabled, minVisible;
    };
    const Case cases[] = {
        {"modal frame", kCaptioned, false, false, true, false, false, false},
        {"sizeable with boxes", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX | WS_MINIMIZEBOX,
         true, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvxDialogWnd* dialog = Open(c.style);
        ASSERT_NE(dialog, nullptr);
        TvxSystemMenu* menu = dialog->SystemMenu;
        menu->RefreshItems();
        EXPECT_EQ(menu->ItemRestore->Visible(), c.restoreVisible);
        EXPECT_FALSE(menu->ItemRestore->Enabled()) << "nothing to restore yet";
        EXPECT_EQ(menu->ItemSize->Visible(), c.sizeVisible);
        EXPECT_EQ(menu->ItemSize->Enabled(), c.sizeEnabled);
        EXPECT_EQ(menu->ItemMaximize->Visible(), c.maxVisible);
        EXPECT_EQ(menu->ItemMaximize->Enabled(), c.maxEnabled);
        EXPECT_EQ(menu->ItemMinimize->Visible(), c.minVisible);
        EXPECT_TRUE(menu->ItemMove->Enabled());
        EXPECT_TRUE(menu->ItemClose->Visible());
        EXPECT_TRUE(menu->ItemClose->Enabled());
        EXPECT_EQ(ShortCutToText(menu->ItemClose->ShortCut()), "Alt+F4");
        if (c.maxVisible) {
            SendMessageA(wnd, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
            menu->RefreshItems();
            EXPECT_TRUE(menu->ItemRestore->Enabled());
            EXPECT_FALSE(menu->ItemMove->Enabled()) << "a maximized dialog does not move";
            SendMessageA(wnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        ListenOutermost();
        menu->ItemClose->Click();
        ASSERT_EQ(commands.size(), 1u);
        EXPECT_EQ(commands[0], static_cast<WPARAM>(SC_CLOSE));
        commands.clear();
        DestroyWindow(wnd);
        wnd = nullptr;
    }
}

// A minimize or maximize press acts only when it is released over the
// pressed button itself.
TEST_F(HookedDialog, MinimizeAndMaximizeActOnlyWhenReleasedOverThemselves)
{
    struct Case {
        const char* name;
        int hit;
        WPARAM command;
    };
    const Case cases[] = {{"minimize", HTMINBUTTON, SC_MINIMIZE}, {"maximize", HTMAXBUTTON, SC_MAXIMIZE}};
    TvxDialogWnd* dialog = Open(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
    ASSERT_NE(dialog, nullptr);
    ListenOutermost();
    RECT client{};
    GetClientRect(wnd, &client);
    POINT away{client.right / 2, client.bottom / 2};
    ClientToScreen(wnd, &away);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        commands.clear();
        const POINT on = OnScreen(dialog->ButtonByHit(c.hit)->Rect);
        SendMessageA(wnd, WM_NCLBUTTONDOWN, c.hit, MAKELPARAM(on.x, on.y));
        EXPECT_EQ(2, dialog->ButtonByHit(c.hit)->State);
        SetCursorPos(away.x, away.y);
        SendMessageA(wnd, WM_NCLBUTTONUP, c.hit, MAKELPARAM(on.x, on.y));
        EXPECT_TRUE(commands.empty()) << "released away from the button";
        SendMessageA(wnd, WM_NCLBUTTONDOWN, c.hit, MAKELPARAM(on.x, on.y));
        SetCursorPos(on.x, on.y);
        SendMessageA(wnd, WM_NCLBUTTONUP, c.hit, MAKELPARAM(on.x, on.y));
        ASSERT_EQ(1u, commands.size());
        EXPECT_EQ(c.command, commands[0]);
    }
}

namespace {

// The title strip of a dialog's frame image.
std::vector<Cardinal> TitleStrip(TvxDialogWnd* dialog)
{
    TBitmap* cache = dialog->Cache();
    std::vector<Cardinal> strip;
    for (int y = 0; y < dialog->TitleHeight(); ++y)
        for (int x = 0; x < cache->Width(); ++x)
            strip.push_back(static_cast<const Cardinal*>(cache->ScanLine(y))[x] & 0xFFFFFF);
    return strip;
}

} // namespace

// A title with characters outside the program's code page keeps them: the
// frame reads and draws it in UTF-16, so it does not look like the
// question marks the code page would make of it.
TEST_F(HookedDialog, TitlesOutsideTheCodePageKeepTheirCharacters)
{
    struct Case {
        const char* name;
        std::wstring title;
    };
    const Case cases[] = {{"Greek", L"Διάλογος αρχείων"}, {"CJK", L"文件对话框"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TvxDialogWnd* dialog = Open(kCaptioned, 0, c.title);
        ASSERT_NE(dialog, nullptr);
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
        EXPECT_TRUE(dialog->DrawnCaption() == c.title);
        const std::vector<Cardinal> drawn = TitleStrip(dialog);
        DestroyWindow(wnd);
        TvxDialogWnd* plain = Open(kCaptioned, 0, std::wstring(c.title.size(), L'?'));
        ASSERT_NE(plain, nullptr);
        SendMessageA(wnd, WM_NCPAINT, 1, 0);
        EXPECT_NE(drawn, TitleStrip(plain)) << "the title was drawn as question marks";
        DestroyWindow(wnd);
        wnd = nullptr;
    }
}

namespace {

LRESULT CALLBACK PlainWindowProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

HWND MakeActivePlainWindow()
{
    WNDCLASSA wc{};
    wc.lpfnWndProc = &PlainWindowProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "XmltPlainTestWindow";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP | WS_VISIBLE, 600, 400, 50, 50, nullptr, nullptr,
                             wc.hInstance, nullptr);
    SetForegroundWindow(w);
    SetActiveWindow(w);
    return w;
}

} // namespace

// Freeing a finished dialog's provider may destroy a window and so hand the
// activation to a form the hook then skins: the hook's list grows while it
// is being tidied. Every provider is freed once and the form's stays.
TEST_F(HookedDialog, FreeingAFinishedProviderMayGiveTheHookNewWork)
{
    (*skin)->SetSkinningRules(TvxSkinningRules{srStdDialogs});
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 200);
    form->Show();
    PumpFor(30);
    ASSERT_EQ(0, SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0));
    (*skin)->SetSkinningRules(TvxSkinningRules{srStdForms, srStdDialogs});
    TvxDialogWnd* first = Open(kCaptioned);
    ASSERT_NE(first, nullptr);
    const HWND firstWnd = wnd;
    TvxDialogWnd* second = Open(kCaptioned);
    ASSERT_NE(second, nullptr);
    const HWND secondWnd = wnd;
    wnd = nullptr;
    // The first dialog's wrapper holds the active window: freeing it hands
    // the activation on to the form.
    first->CoverForm = MakeActivePlainWindow();
    DestroyWindow(firstWnd);
    HookedWindows->shrink_to_fit(); // the form's provider will not fit in
    DestroyWindow(secondWnd);
    FreeFinishedProviders();
    EXPECT_NE(0, SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0))
        << "the form the activation went to was skinned";
    ASSERT_NE(HookedWindows, nullptr);
    ASSERT_EQ(1u, HookedWindows->size());
    auto* left = dynamic_cast<TvxProvider*>(HookedWindows->front());
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(form, left->Owner());
    form->Free();
    FreeFinishedProviders();
    EXPECT_TRUE(HookedWindows->empty()) << "the form took its provider along";
}

// Cancel and Yes keep the dialog's picture as it is on the screen for its
// hide fade; OK does not (the fade prints the children instead).
// IDCANCEL and IDYES keep the dialog's picture for its hide: a dialog that
// closes on them fades from that picture; one that ignores them (Esc in a
// Yes/No box) stays open with no picture left over it. IDOK keeps none.
TEST_F(HookedDialog, CancelAndYesKeepTheDialogsPictureForItsHide)
{
    TvxFormAnimation* hide = (*skin)->AnimEffects()->DialogHide();
    hide->SetActive(true);
    hide->SetTime(120);
    struct Case {
        WPARAM command;
        bool closes;
        bool kept;
    };
    const Case cases[] = {{IDOK, true, false},     {IDCANCEL, true, true},   {IDYES, true, true},
                          {IDCANCEL, false, false}, {IDYES, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << (c.closes ? " closing" : " ignored"));
        TvxDialogWnd* dialog = Open(kCaptioned, 0, L"Выбор каталога",
                                    {{L"Static", SS_LEFT, 10, 10, 150, 12, 100, L"Каталог пачек"}});
        ASSERT_NE(dialog, nullptr);
        DialogCloses = c.closes;
        CoverWhenClosing = nullptr;
        std::vector<HWND> before = TopLevelWindows();
        SendMessageA(wnd, WM_COMMAND, c.command, 0);
        DialogCloses = false;
        if (!c.closes) {
            EXPECT_TRUE(IsWindowVisible(wnd));
            EXPECT_EQ(nullptr, dialog->CoverForm);
            EXPECT_EQ(before, TopLevelWindows()) << "no picture left over the open dialog";
            ShowWindow(wnd, SW_HIDE);
        } else {
            EXPECT_FALSE(IsWindowVisible(wnd));
            EXPECT_EQ(c.kept, CoverWhenClosing != nullptr);
            if (c.kept) {
                RECT k{}, w{};
                GetWindowRect(CoverWhenClosing, &k);
                GetWindowRect(wnd, &w);
                EXPECT_TRUE(EqualRect(&k, &w)) << "the cover lay over the dialog";
            }
        }
        ASSERT_TRUE(HideAnimationRunning()) << "the hidden dialog fades";
        EXPECT_EQ(wnd, HideTimer->Source());
        if (c.kept) {
            EXPECT_EQ(CoverWhenClosing, HideTimer->Window()) << "the fade took the kept cover over";
        }
        const HWND fading = HideTimer->Window();
        DestroyWindow(wnd);
        wnd = nullptr;
        FreeFinishedProviders();
        EXPECT_TRUE(IsWindow(fading)) << "the fade outlives the dialog";
        ASSERT_TRUE(PumpUntil(30000, [] { return !HideAnimationRunning(); }));
        EXPECT_FALSE(IsWindow(fading));
    }
}

// The children of a system dialog get their wrappers by class and style
// bits; an owner-drawn button (its type has the low bits 3) the check-box
// one, which leaves its face to its owner.
TEST_F(HookedDialog, ChildrenAreWrappedByClassAndStyle)
{
    std::vector<Item> items;
    for (WORD type = 0; type <= 0xF; ++type)
        items.push_back({L"Button", type, static_cast<short>(4 + (type % 4) * 48), static_cast<short>(4 + (type / 4) * 14),
                         44, 12, static_cast<WORD>(100 + type), L"Кнопка"});
    items.push_back({L"msctls_updown32", UDS_ALIGNRIGHT, 4, 62, 12, 14, 200, L""});
    items.push_back({L"Edit", ES_LEFT, 20, 62, 60, 12, 201, L"", false});
    items.push_back({L"Static", SS_LEFT, 90, 62, 60, 12, 202, L"Текст"});
    ASSERT_NE(Open(kCaptioned, 0, L"Выбор каталога", items), nullptr);
    enum Expected { Push, Check, Group };
    for (WORD type = 0; type <= 0xF; ++type) {
        SCOPED_TRACE(type);
        const Expected e = (type & 7) == 7 ? Group : (type == 0 || type == 1 || type == 8) ? Push : Check;
        TvxMainWnd* w = GetWrapper(GetDlgItem(wnd, 100 + type));
        ASSERT_NE(w, nullptr);
        switch (e) {
        case Push:
            EXPECT_NE(nullptr, dynamic_cast<TvxBtnWnd*>(w)) << w->ClassName();
            break;
        case Check:
            EXPECT_NE(nullptr, dynamic_cast<TvxCheckBoxWnd*>(w)) << w->ClassName();
            break;
        case Group:
            EXPECT_NE(nullptr, dynamic_cast<TvxGroupBoxWnd*>(w)) << w->ClassName();
            break;
        }
    }
    auto* spin = dynamic_cast<TvxSpinWnd*>(GetWrapper(GetDlgItem(wnd, 200)));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(2, spin->LeftOffset) << "the dialog's buddy edge is left as the control paints it";
    EXPECT_EQ(nullptr, GetWrapper(GetDlgItem(wnd, 201))) << "a hidden edit is left alone";
    EXPECT_NE(nullptr, GetWrapper(GetDlgItem(wnd, 202)));
}

// Printing a dialog's children draws each at its place as the screen
// shows it.
TEST_F(HookedDialog, ChildWindowsPrintAsTheyShow)
{
    TvxDialogWnd* dialog = Open(kCaptioned, 0, L"Выбор каталога",
                                {{L"Button", BS_PUSHBUTTON, 20, 20, 60, 16, 100, L"Сверить"},
                                 {L"Button", BS_AUTOCHECKBOX, 20, 44, 80, 12, 101, L"Подкаталоги"}});
    ASSERT_NE(dialog, nullptr);
    RedrawWindow(wnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT client{};
    GetClientRect(wnd, &client);
    std::unique_ptr<TBitmap> printed(CreateBitmap32(client.right, client.bottom));
    TvxProvider::PrintChildWindows(wnd, printed->Canvas()->Handle());
    const WindowPicture screen = CapturePicture(wnd, true);
    for (int id : {100, 101}) {
        SCOPED_TRACE(id);
        RECT r{};
        GetWindowRect(GetDlgItem(wnd, id), &r);
        MapWindowPoints(nullptr, wnd, reinterpret_cast<POINT*>(&r), 2);
        int same = 0, total = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x, ++total)
                same += (static_cast<const Cardinal*>(printed->ScanLine(y))[x] & 0xFFFFFF) ==
                        screen.At(x + dialog->ClientOffsetX(), y + dialog->ClientOffsetY());
        EXPECT_GT(same, total * 95 / 100) << same << " of " << total;
    }
}
