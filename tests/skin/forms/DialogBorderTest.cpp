// A system dialog under a skin asking for a wider border and a taller
// title, with the manager's extended borders on: the border window behind
// the dialog draws the skin's frame with its shadow, the dialog's own
// window keeps its client, and the frame answers the mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/forms/sWindowAnimations.h"
#include "skin/forms/vxBorderForm.h"
#include "skin/forms/vxDialogWnd.h"
#include "skin/forms/vxDials.h"
#include "skin/engine/sVclUtils.h"
#include "tests/skin/controls/ControlPictures.h"
#include "FormFixture.h"
#include "FormSkin.h"
#include "SystemDialogs.h"

using namespace sysdlg;

namespace {

constexpr int kBorderWidth = 12;
constexpr int kTitleHeight = 44;

TvxDialogWnd* DialogOf(HWND wnd) { return dynamic_cast<TvxDialogWnd*>(GetWrapper(wnd)); }

RECT RectOf(HWND wnd)
{
    RECT r{};
    GetWindowRect(wnd, &r);
    return r;
}

HWND BorderOf(HWND d)
{
    TvxDialogWnd* dialog = DialogOf(d);
    return dialog && dialog->BorderForm ? dialog->BorderForm->Handle() : nullptr;
}

bool BorderShown(HWND d)
{
    const HWND border = BorderOf(d);
    return border && IsWindowVisible(border);
}

class DialogBorder : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>(WideBorderSkin(kBorderWidth, kTitleHeight));
        skin->get()->SetExtendedBorders(true);
        skin->get()->PrepareShadowTemplates();
        skin->Activate();
        MouseTo(5, 5);
    }
    void TearDown() override
    {
        MouseButton(MOUSEEVENTF_LEFTUP);
        MouseTo(5, 5);
        skin.reset();
        PumpFor(20);
    }
    std::unique_ptr<FormSkinManager> skin;
};

} // namespace

// The border window lies behind the message box, larger by the shadow and
// by how much the skin's border and title exceed the system's; its frame
// on the screen is the dialog's rendered frame, the dialog's own window
// shows only its client. The look, beside the same dialog as the system
// draws it, is saved for a reader.
TEST_F(DialogBorder, AMessageBoxGetsTheSkinsWiderFrameAroundIt)
{
    RECT dialogRect{}, borderRect{};
    int d = -1, e = -1, frameWidth = 0, caption = 0, differing = -1, checked = 0;
    TRect s, region;
    WindowPicture framed;
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Until([](HWND d) { return BorderShown(d); }),
                                   [&](HWND w) {
                                       SetWindowPos(w, nullptr, 80, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                                       RedrawWindow(w, nullptr, nullptr,
                                                    RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                        RDW_ALLCHILDREN);
                                       PumpFor(60);
                                       TvxDialogWnd* dialog = DialogOf(w);
                                       dialogRect = RectOf(w);
                                       borderRect = RectOf(BorderOf(w));
                                       s = dialog->ShadowMargins();
                                       d = dialog->ExBorderWidthDelta();
                                       e = dialog->ExTitleHeightDelta();
                                       frameWidth = dialog->FrameWidth();
                                       caption = dialog->CaptionHeight();
                                       HRGN rgn = CreateRectRgn(0, 0, 0, 0);
                                       if (GetWindowRgn(w, rgn) != ERROR) {
                                           RECT box{};
                                           GetRgnBox(rgn, &box);
                                           region = TRect{box.left, box.top, box.right, box.bottom};
                                       }
                                       DeleteObject(rgn);
                                       // The frame as the screen shows it against the cache, inside
                                       // the shadow and outside the dialog's client.
                                       framed = ScreenArea(borderRect);
                                       TBitmap* cache = dialog->Cache();
                                       GdiFlush();
                                       TRect client;
                                       ClientRectInWindow(w, client);
                                       const int cx = dialog->ClientOffsetX(), cy = dialog->ClientOffsetY();
                                       differing = 0;
                                       for (int y = s.Top; y < cache->Height() - s.Bottom; y += 3)
                                           for (int x = s.Left; x < cache->Width() - s.Right; x += 3) {
                                               if (x >= cx && x < cx + client.Width() && y >= cy &&
                                                   y < cy + client.Height())
                                                   continue;
                                               const Cardinal want =
                                                   static_cast<const Cardinal*>(cache->ScanLine(y))[x];
                                               // The rounded corners show the shadow: left out.
                                               if ((want >> 24) != 0xFF)
                                                   continue;
                                               ++checked;
                                               differing += (want & 0xFFFFFF) != framed.At(x, y);
                                           }
                                       // The screen here shows the layered window whole, without the
                                       // hole its region leaves for the dialog: the client in the
                                       // reader's picture is what the dialog's window shows.
                                       const WindowPicture own = ScreenPicture(w);
                                       const int ox = dialogRect.left - borderRect.left, oy = dialogRect.top - borderRect.top;
                                       for (int y = client.Top; y < client.Bottom; ++y)
                                           for (int x = client.Left; x < client.Right; ++x)
                                               framed.pixels[static_cast<std::size_t>(oy + y) * framed.width + ox + x] =
                                                   own.At(x, y);
                                       return true;
                                   },
                                   Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran) << "the message box got no border window";
    EXPECT_EQ(kBorderWidth - frameWidth, d);
    EXPECT_EQ(kTitleHeight - caption - frameWidth, e);
    ASSERT_GT(d, 0) << "the skin's border is wider than the system's frame";
    ASSERT_GT(e, 0) << "the skin's title is taller than the system's";
    EXPECT_EQ(dialogRect.left - s.Left - d, borderRect.left);
    EXPECT_EQ(dialogRect.top - s.Top - e, borderRect.top);
    EXPECT_EQ(dialogRect.right + s.Right + d, borderRect.right);
    EXPECT_EQ(dialogRect.bottom + s.Bottom + d, borderRect.bottom);
    // The dialog's window is cut to its client: the frame is the border
    // window's.
    EXPECT_EQ(frameWidth, region.Left);
    EXPECT_EQ(frameWidth + caption, region.Top);
    EXPECT_GT(checked, 500);
    EXPECT_EQ(0, differing) << "of " << checked << " frame pixels the screen differs from the rendered frame";

    // The same message box as the system draws it, beside.
    skin.reset();
    PumpFor(20);
    WindowPicture plain;
    const bool plainRan = RunScript([] { Show(Message); },
                                    {
                                        [&](HWND w) {
                                            SetWindowPos(w, nullptr, 80, 80, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
                                            RedrawWindow(w, nullptr, nullptr,
                                                         RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW |
                                                             RDW_ALLCHILDREN);
                                            plain = ScreenPicture(w);
                                            return true;
                                        },
                                        Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
                                    });
    EXPECT_TRUE(plainRan);
    SavePng(String(XMLT_FORMS_PICTURE) + "-dialog-extended-border.png", Beside({framed, plain}));
}

// Screen points on the frame of a message box and of a sizable open
// dialog: the title buttons, the icon, the taller title above the dialog's
// window, the wider edges of the sizable one and the shadow.
TEST_F(DialogBorder, HitTestOfTheWiderFrame)
{
    struct Case {
        const char* what;
        int x, y; // in the border window's picture
        int hit;
    };
    std::vector<Case> cases;
    auto probe = [&](HWND w, const std::vector<Case>& wanted) {
        TvxDialogWnd* dialog = DialogOf(w);
        const RECT b = RectOf(BorderOf(w));
        for (const Case& c : wanted) {
            Case got = c;
            got.hit = dialog->BorderForm->HitTest(b.left + c.x, b.top + c.y);
            cases.push_back(got);
            EXPECT_EQ(c.hit, got.hit) << c.what;
        }
    };
    const bool message = RunScript([] { Show(Message); },
                                   {
                                       Until([](HWND d) { return BorderShown(d); }),
                                       [&](HWND w) {
                                           TvxDialogWnd* dialog = DialogOf(w);
                                           const TRect s = dialog->ShadowMargins();
                                           const TRect c = dialog->ButtonClose.Rect;
                                           const int width = RectOf(BorderOf(w)).right - RectOf(BorderOf(w)).left;
                                           const int windowTop = s.Top + dialog->ExTitleHeightDelta();
                                           probe(w, {
                                                        {"close button", (c.Left + c.Right) / 2, (c.Top + c.Bottom) / 2, HTCLOSE},
                                                        {"title above the window", width / 2, windowTop - 2, HTCAPTION},
                                                        {"title's last row", width / 2, dialog->TitleBottom() - 1, HTCAPTION},
                                                        {"left edge of a fixed dialog", s.Left + 1, windowTop + 60, -1},
                                                        {"shadow", s.Left / 2, windowTop + 60, -1},
                                                    });
                                           return true;
                                       },
                                       Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
                                   });
    EXPECT_TRUE(message);
    const bool open = RunScript([] { Show(Open); },
                                {
                                    Until([](HWND d) { return BorderShown(d); }),
                                    [&](HWND w) {
                                        TvxDialogWnd* dialog = DialogOf(w);
                                        const TRect s = dialog->ShadowMargins();
                                        const RECT b = RectOf(BorderOf(w));
                                        const int width = b.right - b.left, height = b.bottom - b.top;
                                        const int side = dialog->FrameWidth() + dialog->ExBorderWidthDelta();
                                        probe(w, {
                                                     {"wider left edge", s.Left + side - 1, height / 2, HTLEFT},
                                                     {"right edge", width - s.Right - 1, height / 2, HTRIGHT},
                                                     {"bottom-right corner", width - s.Right - 1, height - s.Bottom - 1,
                                                      HTBOTTOMRIGHT},
                                                     {"top edge", width / 2, s.Top + 1, HTTOP},
                                                 });
                                        return true;
                                    },
                                    Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
                                });
    EXPECT_TRUE(open);
}

// The system's mouse on the close button of the border window: it turns
// hot, pressed, and the release closes the message box (answered Cancel).
TEST_F(DialogBorder, TheRealMouseClosesTheDialogWithTheFramesCloseButton)
{
    auto closeCentre = [](HWND w) {
        TvxDialogWnd* dialog = DialogOf(w);
        const RECT b = RectOf(BorderOf(w));
        const TRect& c = dialog->ButtonClose.Rect;
        return POINT{b.left + (c.Left + c.Right) / 2, b.top + (c.Top + c.Bottom) / 2};
    };
    int answer = 0;
    bool hot = false, pressed = false;
    const bool ran = RunScript(
        [&] { answer = MessageBoxA(nullptr, "Сверка завершена", "Каталог пачек", MB_OKCANCEL); },
        {
            Until([](HWND d) { return BorderShown(d); }),
            Do([&](HWND w) {
                const POINT p = closeCentre(w);
                MouseTo(p.x, p.y);
            }),
            Until([&](HWND w) { return hot = DialogOf(w)->ButtonClose.State == 1; }),
            Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTDOWN); }),
            Until([&](HWND w) { return pressed = DialogOf(w)->ButtonClose.State == 2 && DialogButtonPressed; }),
            Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTUP); }),
        });
    EXPECT_TRUE(hot) << "the close button did not turn hot under the mouse";
    EXPECT_TRUE(pressed) << "the press did not reach the close button";
    EXPECT_TRUE(ran);
    EXPECT_EQ(IDCANCEL, answer) << "the release on the close button did not close the dialog";
}

// The picture a dialog with an extended border shows and hides with: its
// frame opaque, its client (the printed children) opaque, and the shadow
// around them soft and weighed by its alpha, as the layered window takes it.
TEST_F(DialogBorder, TheAnimationsPictureTheShadowSoft)
{
    Cardinal shadow = 0, frame = 0, client = 0;
    int width = 0, height = 0;
    RECT border{};
    WindowPicture shown;
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Until([](HWND d) { return BorderShown(d); }),
                                   [&](HWND w) {
                                       TvxDialogWnd* dialog = DialogOf(w);
                                       border = RectOf(BorderOf(w));
                                       std::unique_ptr<TBitmap> image(RenderDialogImage(dialog, true));
                                       if (!image)
                                           return true;
                                       const TRect s = dialog->ShadowMargins();
                                       width = image->Width();
                                       height = image->Height();
                                       GdiFlush();
                                       auto at = [&](int x, int y) {
                                           return static_cast<const Cardinal*>(image->ScanLine(y))[x];
                                       };
                                       shadow = at(s.Left / 2, height / 2);
                                       frame = at(s.Left + 2, height / 2);
                                       client = at(dialog->ClientOffsetX() + 10, dialog->ClientOffsetY() + 10);
                                       shown.width = width;
                                       shown.height = height;
                                       shown.pixels.resize(static_cast<std::size_t>(width) * height);
                                       for (int y = 0; y < height; ++y)
                                           for (int x = 0; x < width; ++x) {
                                               const Cardinal p = at(x, y), a = p >> 24;
                                               Cardinal rgb = 0;
                                               for (int k = 0; k < 3; ++k)
                                                   rgb |= std::min<Cardinal>(255, ((p >> (8 * k)) & 0xFF) + (255 - a))
                                                          << (8 * k);
                                               shown.pixels[static_cast<std::size_t>(y) * width + x] = rgb;
                                           }
                                       return true;
                                   },
                                   Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran);
    EXPECT_EQ(border.right - border.left, width) << "the picture is the border window's";
    EXPECT_EQ(border.bottom - border.top, height);
    const Cardinal a = shadow >> 24;
    EXPECT_GT(a, 0u);
    EXPECT_LT(a, 255u) << "the shadow is not made opaque";
    for (int k = 0; k < 3; ++k)
        EXPECT_LE((shadow >> (8 * k)) & 0xFF, a) << "weighed by its alpha";
    EXPECT_EQ(255u, frame >> 24);
    EXPECT_EQ(255u, client >> 24);
    SavePng(String(XMLT_FORMS_PICTURE) + "-dialog-extended-border-animation.png", shown);
}

// The mouse over the dialog's shadow: the pixel under it leaves the
// border window's region, so the click reaches the window below; the next
// hit test puts it back.
TEST_F(DialogBorder, AClickOnTheShadowFallsThrough)
{
    bool cut = false, kept = false, back = false;
    const bool ran = RunScript([] { Show(Message); },
                               {
                                   Until([](HWND d) { return BorderShown(d); }),
                                   [&](HWND w) {
                                       const HWND layered = BorderOf(w);
                                       const TRect s = DialogOf(w)->ShadowMargins();
                                       const RECT l = RectOf(layered);
                                       const int x = 1, y = (l.bottom - l.top) / 2;
                                       SendMessageA(layered, WM_MOUSEMOVE, 0, MAKELPARAM(x, y));
                                       HRGN region = CreateRectRgn(0, 0, 0, 0);
                                       if (GetWindowRgn(layered, region) != ERROR) {
                                           cut = !PtInRegion(region, x, y);
                                           kept = PtInRegion(region, s.Left + 2, y) != FALSE;
                                       }
                                       SendMessageA(layered, WM_NCHITTEST, 0, MAKELPARAM(l.left + x + 1, l.top + y));
                                       if (GetWindowRgn(layered, region) != ERROR)
                                           back = PtInRegion(region, x, y) != FALSE;
                                       DeleteObject(region);
                                       return true;
                                   },
                                   Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
                               });
    ASSERT_TRUE(ran);
    EXPECT_TRUE(cut) << "the pixel under the mouse is cut out";
    EXPECT_TRUE(kept) << "the frame stays";
    EXPECT_TRUE(back) << "the next mouse message puts it back";
}

// A topmost dialog that is active is raised to the top of the topmost
// windows when its border window is placed: another topmost window
// opened over it since does not cover it, and the border window stays
// among the topmost ones.
TEST_F(DialogBorder, AnActiveTopmostDialogComesAboveTheOtherTopmostWindows)
{
    const HWND other = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP,
                                       0, 0, 40, 40, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, other);
    auto above = [](HWND upper, HWND lower) {
        for (HWND w = GetWindow(lower, GW_HWNDPREV); w; w = GetWindow(w, GW_HWNDPREV))
            if (w == upper)
                return true;
        return false;
    };
    bool coveredBefore = false, coveredAfter = true, borderTopmost = false;
    const bool ran = RunScript(
        [] { MessageBoxA(nullptr, "Сверка завершена", "Каталог пачек", MB_OKCANCEL | MB_TOPMOST); },
        {
            Until([](HWND d) { return BorderShown(d) && GetActiveWindow() == d; }),
            [&](HWND w) {
                // (The system's message box is not always made topmost
                // for MB_TOPMOST.)
                SetWindowPos(w, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE);
                SetWindowPos(other, HWND_TOPMOST, 0, 0, 0, 0,
                             SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
                coveredBefore = above(other, w);
                DialogOf(w)->BorderForm->RepaintBorderWindow(true, 255);
                coveredAfter = above(other, w);
                borderTopmost = (GetWindowLongPtrA(BorderOf(w), GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
                return true;
            },
            Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
        });
    DestroyWindow(other);
    ASSERT_TRUE(ran);
    ASSERT_TRUE(coveredBefore) << "the other topmost window lies over the dialog";
    EXPECT_FALSE(coveredAfter) << "the active topmost dialog is raised above it";
    EXPECT_TRUE(borderTopmost);
}

// A caption drag with blending: the border window carries the whole dialog
// (no hole for the client) and fades while the dialog itself waits unseen;
// dropped, the dialog comes where its frame went and is opaque again, its
// border window around it.
TEST_F(DialogBorder, ADraggedDialogBlendsInItsBorderWindowAndFollows)
{
    TvxBlendOnMoving* blend = skin->get()->AnimEffects()->BlendOnMoving();
    blend->SetActive(true);
    blend->SetBlendValue(170);
    blend->SetTime(120);
    RECT before{}, after{}, borderAfter{};
    bool dialogUnseen = false, wholeImage = false, faded = false, layeredAfter = true;
    TPoint offset;
    POINT grip{};
    const int dx = 40, dy = 30;
    const bool ran = RunScript(
        [] { Show(Message); },
        {
            Until([](HWND d) { return BorderShown(d); }),
            Do([&](HWND w) {
                before = RectOf(w);
                TvxDialogWnd* dialog = DialogOf(w);
                offset = TPoint{dialog->BorderForm->OffsetX(), dialog->BorderForm->OffsetY()};
                // In the taller title, above the dialog's own window.
                grip = POINT{(before.left + before.right) / 2 - 30, before.top - dialog->ExTitleHeightDelta() / 2};
                MouseTo(grip.x, grip.y);
            }),
            Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTDOWN); }),
            Until([&](HWND w) {
                TvxDialogWnd* dialog = DialogOf(w);
                if (!(dialog->FormState & 0x80))
                    return false;
                BYTE alpha = 255;
                GetLayeredWindowAttributes(w, nullptr, &alpha, nullptr);
                dialogUnseen = (GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_LAYERED) && alpha == 0;
                HRGN region = CreateRectRgn(0, 0, 0, 0);
                wholeImage = GetWindowRgn(BorderOf(w), region) == ERROR;
                if (!wholeImage) {
                    const RECT l = RectOf(BorderOf(w));
                    wholeImage = PtInRegion(region, (l.right - l.left) / 2, (l.bottom - l.top) / 2) != FALSE;
                }
                DeleteObject(region);
                return true;
            }),
            Do([&](HWND) { MouseTo(grip.x + dx, grip.y + dy); }),
            Until([&](HWND w) { return faded = DialogOf(w)->BorderForm->ShownAlpha() < 255; }),
            Do([](HWND) { MouseButton(MOUSEEVENTF_LEFTUP); }),
            Until([](HWND w) { return !(DialogOf(w)->FormState & 0x80) && BorderShown(w); }),
            [&](HWND w) {
                PumpFor(40);
                after = RectOf(w);
                borderAfter = RectOf(BorderOf(w));
                layeredAfter = (GetWindowLongPtrA(w, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
                return true;
            },
            Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
        });
    ASSERT_TRUE(ran) << "the drag did not run to its end";
    EXPECT_TRUE(dialogUnseen) << "the dialog waits unseen under its border window";
    EXPECT_TRUE(wholeImage) << "the border window shows the whole dialog";
    EXPECT_TRUE(faded) << "the border window blends while dragged";
    EXPECT_EQ(before.left + dx, after.left);
    EXPECT_EQ(before.top + dy, after.top);
    EXPECT_FALSE(layeredAfter) << "the dialog is opaque again";
    EXPECT_EQ(after.left - offset.X, borderAfter.left) << "the border window is around the dialog";
    EXPECT_EQ(after.top - offset.Y, borderAfter.top);
}

// A dialog sized larger and smaller shows its frame at the new size around
// it at once, and its own window keeps its new client, which shows on the
// screen with its controls: a message box, whose frame is made anew as it
// is sized, and the file dialog, whose own controls have it made while
// they are moved.
TEST_F(DialogBorder, ASizedDialogShowsItsFrameAtTheNewSize)
{
    struct Step {
        const char* what;
        int dw, dh;
    };
    const Step steps[] = {{"larger", 40, 30}, {"smaller", -40, -30}};
    struct Seen {
        RECT dialog{}, border{}, region{}, client{};
        TPoint offset;
        int buttonPixels = 0, likeTheFrame = 0;
    };
    for (const Kind kind : {sysdlg::Message, sysdlg::Open}) {
        SCOPED_TRACE(Name(kind));
        Seen seen[2];
        const bool ran = RunScript(
            [kind] { Show(kind); },
            {
                Until([](HWND d) { return BorderShown(d); }),
                [&](HWND w) {
                    for (int i = 0; i < 2; ++i) {
                        const RECT r = RectOf(w);
                        SetWindowPos(w, nullptr, 0, 0, r.right - r.left + steps[i].dw, r.bottom - r.top + steps[i].dh,
                                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
                        seen[i].dialog = RectOf(w);
                        seen[i].border = RectOf(BorderOf(w));
                        // The dialog's own window keeps its client alone.
                        HRGN region = CreateRectRgn(0, 0, 0, 0);
                        GetWindowRgn(w, region);
                        GetRgnBox(region, &seen[i].region);
                        DeleteObject(region);
                        TRect client;
                        ClientRectInWindow(w, client);
                        seen[i].client = RECT{client.Left, client.Top, client.Right, client.Bottom};
                        TvxDialogWnd* dialog = DialogOf(w);
                        seen[i].offset = TPoint{dialog->BorderForm->OffsetX(), dialog->BorderForm->OffsetY()};
                        // The dialog's Cancel button shows on the screen, not
                        // the frame picture's client behind it.
                        PumpFor(100);
                        RECT button{};
                        GetWindowRect(GetDlgItem(w, IDCANCEL), &button);
                        const WindowPicture shown = ScreenArea(button);
                        TBitmap* cache = dialog->Cache();
                        GdiFlush();
                        const int x0 = button.left - (seen[i].dialog.left - seen[i].offset.X);
                        const int y0 = button.top - (seen[i].dialog.top - seen[i].offset.Y);
                        for (int y = 0; y < shown.height; ++y)
                            for (int x = 0; x < shown.width; ++x) {
                                ++seen[i].buttonPixels;
                                seen[i].likeTheFrame +=
                                    shown.At(x, y) ==
                                    (static_cast<const Cardinal*>(cache->ScanLine(y0 + y))[x0 + x] & 0xFFFFFF);
                            }
                    }
                    return true;
                },
                Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
            });
        ASSERT_TRUE(ran);
        const TRect s = skin->get()->ShadowMargins;
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(steps[i].what);
            EXPECT_EQ(seen[i].dialog.left - seen[i].offset.X, seen[i].border.left);
            EXPECT_EQ(seen[i].dialog.top - seen[i].offset.Y, seen[i].border.top);
            // Offset and shadow on the left and top; the wider border and
            // the shadow on the right and bottom.
            EXPECT_EQ(seen[i].dialog.right + seen[i].offset.X, seen[i].border.right + s.Left - s.Right);
            EXPECT_EQ(seen[i].dialog.bottom + seen[i].offset.X - s.Left + s.Bottom, seen[i].border.bottom);
            EXPECT_EQ(seen[i].client.right, seen[i].region.right) << "the dialog's region is its new client";
            EXPECT_EQ(seen[i].client.bottom, seen[i].region.bottom) << "the dialog's region is its new client";
            ASSERT_GT(seen[i].buttonPixels, 100);
            EXPECT_LT(seen[i].likeTheFrame, seen[i].buttonPixels / 2) << "the frame's picture lies over the dialog";
        }
    }
}

// A size the dialog hears outside a move of its window (its frame made
// anew, as when the frame has not followed a size yet) puts the border
// window right next to the dialog again: a window that came between them
// is left above both.
TEST_F(DialogBorder, AFrameMadeAnewOnASizeBringsTheBorderWindowNextToTheDialog)
{
    bool between = false, next = false;
    const bool ran = RunScript(
        [] { Show(Message); },
        {
            Until([](HWND d) { return BorderShown(d); }),
            [&](HWND w) {
                const HWND border = BorderOf(w);
                // Right under the upper of the two, whichever it is.
                bool borderAbove = false;
                for (HWND next = GetWindow(border, GW_HWNDNEXT); next; next = GetWindow(next, GW_HWNDNEXT))
                    borderAbove = borderAbove || next == w;
                const HWND upper = borderAbove ? border : w, lower = borderAbove ? w : border;
                const HWND other = CreateWindowExA(WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, "STATIC", "", WS_POPUP, 0, 0,
                                                   10, 10, nullptr, nullptr, nullptr, nullptr);
                SetWindowPos(other, upper, 0, 0, 0, 0,
                             SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
                between = GetWindow(upper, GW_HWNDNEXT) == other && GetWindow(other, GW_HWNDNEXT) == lower;
                TBitmap* cache = DialogOf(w)->Cache();
                cache->SetSize(cache->Width() - 1, cache->Height());
                RECT client{};
                GetClientRect(w, &client);
                SendMessageA(w, WM_SIZE, SIZE_RESTORED, MAKELPARAM(client.right, client.bottom));
                next = GetWindow(border, GW_HWNDNEXT) == w || GetWindow(w, GW_HWNDNEXT) == border;
                DestroyWindow(other);
                return true;
            },
            Do([](HWND w) { PostMessageA(w, WM_COMMAND, IDCANCEL, 0); }),
        });
    ASSERT_TRUE(ran);
    ASSERT_TRUE(between) << "the other window lies between the dialog and its border window";
    EXPECT_TRUE(next);
}
