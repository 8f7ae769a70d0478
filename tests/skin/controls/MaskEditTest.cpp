// The skin library's masked edit: without a skin the platform's edit (and
// its graphic children painted into it through the cache); under the demo
// skin its frame and background from the "EDIT" section in every state,
// compared with golden pictures, and the platform's look back when the skin
// goes; its bound label following it; a password never shown.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/core/Filer.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sMaskEdit.h"
#include "skin/controls/sTooledit.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "ControlPictures.h"
#include "skin/engine/sStyleSimply.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"

namespace {

// A graphic child that paints itself red, as a button inside the edit would.
class RedSquare : public TGraphicControl {
public:
    using TGraphicControl::TGraphicControl;

protected:
    void Paint() override
    {
        RECT r{0, 0, Width(), Height()};
        HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
        FillRect(Canvas()->Handle(), &r, brush);
        DeleteObject(brush);
    }
};

} // namespace

// A form whose handler the form text binds by name.
class TChangeHost : public TForm {
    XMLT_CLASS(TChangeHost, TForm)
    using TForm::TForm;
    int changes = 0;
    void Edit1Change(TObject*) { ++changes; }
    XMLT_PUBLISHED;
};
void TChangeHost::Publish(TPublisher& p) { p.Method("Edit1Change", &TChangeHost::Edit1Change); }

namespace {

class SkinMaskEdit : public testing::Test {
protected:
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 360, 200);
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(250, 140, 60, 21);
        edit = New<TsMaskEdit>(form);
        edit->SetParent(form);
        edit->SetBounds(10, 30, 150, 21);
        edit->SetText("Текст правки");
        form->Show();
        SetForegroundWindow(form->Handle());
        other->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        form->Free();
    }
    void Skin() { skin.Apply(); }
    WindowPicture Picture()
    {
        RedrawWindow(edit->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
        return TakePicture(edit->Handle());
    }

    DemoSkinSession skin{"xmlt-maskedit"};
    TForm* form = nullptr;
    TEdit* other = nullptr;
    TsMaskEdit* edit = nullptr;
};

} // namespace

TEST_F(SkinMaskEdit, WithoutASkinItIsThePlatformsEdit)
{
    auto* standard = new TMaskEdit(form);
    standard->SetParent(form);
    standard->SetBounds(10, 80, 150, 21);
    standard->SetText("Текст правки");
    Application->ProcessMessages();
    EXPECT_EQ(-1, edit->SkinData()->SectionIndex);
    EXPECT_EQ("EDIT", edit->SkinData()->SkinSection());
    EXPECT_TRUE(TakePicture(standard->Handle()) == TakePicture(edit->Handle()));
    EXPECT_EQ(GetWindowLongPtrA(standard->Handle(), GWL_STYLE), GetWindowLongPtrA(edit->Handle(), GWL_STYLE));
    EXPECT_EQ(GetWindowLongPtrA(standard->Handle(), GWL_EXSTYLE), GetWindowLongPtrA(edit->Handle(), GWL_EXSTYLE));
}

TEST_F(SkinMaskEdit, UnskinnedAGraphicChildIsPaintedInsideTheFrame)
{
    auto* square = new RedSquare(form);
    square->SetParent(edit);
    square->SetBounds(edit->ClientWidth() - 16, 0, 16, edit->ClientHeight());
    // WM_PAINT is sent straight: the platform's own paint would do the same
    // for an edit without the child.
    InvalidateRect(edit->Handle(), nullptr, TRUE);
    UpdateWindow(edit->Handle());
    HDC dc = GetWindowDC(edit->Handle());
    EXPECT_EQ(RGB(255, 0, 0), GetPixel(dc, edit->Width() - 2 - 8, edit->Height() / 2)) << "the child";
    int ink = 0;
    for (int x = 3; x < 60; ++x)
        for (int y = 3; y < edit->Height() - 3; ++y)
            ink += GetPixel(dc, x, y) != static_cast<COLORREF>(ColorToRGB(edit->Color()));
    EXPECT_GT(ink, 10) << "the text, written from the cache";
    EXPECT_NE(RGB(255, 0, 0), GetPixel(dc, 0, 0)) << "the frame stays the platform's";
    ReleaseDC(edit->Handle(), dc);
}

TEST_F(SkinMaskEdit, EveryStateIsPaintedFromTheEditSection)
{
    const WindowPicture plain = TakePicture(edit->Handle());
    Skin();
    ASSERT_TRUE(edit->SkinData()->IsSkinned(true));
    struct Case {
        const char* name;
        void (*enter)(TsMaskEdit*, TEdit*);
    } cases[] = {
        {"edit-normal", [](TsMaskEdit*, TEdit*) {}},
        {"edit-hot",
         [](TsMaskEdit* e, TEdit*) {
             POINT p{5, 5};
             ClientToScreen(e->Handle(), &p);
             SetCursorPos(p.x, p.y);
             SendMessageA(e->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
         }},
        {"edit-focused", [](TsMaskEdit* e, TEdit*) { e->SetFocus(); }},
        {"edit-disabled", [](TsMaskEdit* e, TEdit* o) { o->SetFocus(); e->SetEnabled(false); }},
        {"edit-password", [](TsMaskEdit* e, TEdit*) { e->SetPasswordChar('*'); }},
    };
    for (const Case& c : cases) {
        c.enter(edit, other);
        const WindowPicture picture = Picture();
        EXPECT_FALSE(plain == picture) << c.name << ": skinned";
        const String failure = CompareWithGolden(picture, c.name);
        EXPECT_TRUE(failure.empty()) << failure;
        SendMessageA(edit->Handle(), WM_MOUSELEAVE, 0, 0);
        edit->SetEnabled(true);
        edit->SetPasswordChar(0);
    }
    // A password is never written: the picture is that of its stars.
    edit->SetText("секрет");
    edit->SetPasswordChar('*');
    const WindowPicture hidden = Picture();
    edit->SetPasswordChar(0);
    edit->SetText("******");
    EXPECT_TRUE(hidden == Picture());
}

TEST_F(SkinMaskEdit, RemovingTheSkinGivesBackThePlatformLook)
{
    const WindowPicture plain = TakePicture(edit->Handle());
    const LONG_PTR style = GetWindowLongPtrA(edit->Handle(), GWL_STYLE);
    Skin();
    EXPECT_FALSE(plain == Picture());
    skin.Manager()->DeactivateSkin();
    Application->ProcessMessages();
    EXPECT_TRUE(plain == Picture());
    EXPECT_EQ(style, GetWindowLongPtrA(edit->Handle(), GWL_STYLE));
}

TEST_F(SkinMaskEdit, TheBoundLabelFollowsAndIsDisabledOnlyWhenBlended)
{
    edit->BoundLabel()->SetCaption("Подпись");
    edit->BoundLabel()->SetLayout(sclTopLeft);
    edit->BoundLabel()->SetActive(true);
    TLabel* label = edit->BoundLabel()->Label();
    ASSERT_NE(nullptr, label);
    edit->SetBounds(40, 60, 150, 21);
    EXPECT_EQ(40, label->Left());
    EXPECT_EQ(60 - label->Height(), label->Top());
    edit->SetDisabledKind(TsDisabledKind{dkGrayed});
    edit->SetEnabled(false);
    EXPECT_TRUE(label->Enabled()) << "grayed: the label stays enabled";
    edit->SetEnabled(true);
    edit->SetDisabledKind(TsDisabledKind{dkBlended});
    edit->SetEnabled(false);
    EXPECT_FALSE(label->Enabled()) << "blended: disabled with the edit";
    edit->SetVisible(false);
    EXPECT_FALSE(label->Visible());
}

TEST_F(SkinMaskEdit, StreamingTheTextRaisesNoChangeAndTheMaskHolds)
{
    const String text = "object ChangeHost: TChangeHost\n"
                        "  object Edit1: TsMaskEdit\n"
                        "    Left = 8\n"
                        "    Top = 8\n"
                        "    Width = 120\n"
                        "    Height = 21\n"
                        "    EditMask = '00-00;1;_'\n"
                        "    Text = '12-34'\n"
                        "    OnChange = Edit1Change\n"
                        "  end\n"
                        "end\n";
    auto* host = new TChangeHost(Application);
    ReadComponentText(AnsiToUtf8(text), host);
    auto* loaded = dynamic_cast<TsMaskEdit*>(host->FindComponent("Edit1"));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ("12-34", loaded->EditText());
    EXPECT_EQ(0, host->changes) << "the streamed text is no change";
    loaded->SetParent(host);
    loaded->SetText("5678");
    EXPECT_EQ("56-78", loaded->EditText());
    EXPECT_EQ(1, host->changes) << "a change after loading is reported";
    host->Free();
}

// While a skin change is animated a skinned edit leaves its frame alone:
// the change paints it at its end.
TEST_F(SkinMaskEdit, ASkinChangeAnimationLeavesTheFrameAlone)
{
    Skin();
    ASSERT_TRUE(edit->SkinData()->IsSkinned(true));
    for (const bool animating : {true, false}) {
        SkinChangeAnimating = animating;
        const bool kept = FrameMarkKeptByNcPaint(edit->Handle());
        SkinChangeAnimating = false;
        EXPECT_EQ(animating, kept) << (animating ? "left alone" : "painted");
    }
}

// Under the skin a borderless edit is the section's ground to its edges,
// with no frame, and its text starts at the edge; a bordered one keeps its
// frame and the text inside it. With the focus the platform's edit paints
// the text, and the skin no more than the frame, if there is one.
TEST_F(SkinMaskEdit, WithoutABorderTheSkinnedEditHasNoFrameAndItsTextReachesTheEdge)
{
    Skin();
    const auto shot = [&](const char* text) {
        edit->SetText(text);
        Application->ProcessMessages();
        RedrawWindow(edit->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
        return TakePicture(edit->Handle(), true);
    };
    struct Case {
        TBorderStyle style;
        bool focused;
        bool frame;
        int firstInkFrom, firstInkTo; // unfocused only: the caret is no text
    } cases[] = {
        {TBorderStyle::bsSingle, false, true, 3, 5},
        {TBorderStyle::bsNone, false, false, 0, 2},
        {TBorderStyle::bsSingle, true, true, 0, 0},
        {TBorderStyle::bsNone, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        const String what = String(c.style == TBorderStyle::bsNone ? "borderless" : "bordered") +
                            (c.focused ? ", focused" : "");
        edit->SetBorderStyle(c.style);
        TWinControl* focus = c.focused ? static_cast<TWinControl*>(edit) : other;
        focus->SetFocus();
        ASSERT_TRUE(driver::PumpUntil([&] { return focus->Focused(); })) << what;
        const WindowPicture empty = shot("");
        const WindowPicture p = shot("ШШ");
        const std::uint32_t ground = p.At(p.width - 6, p.height / 2);
        const bool framed = p.At(0, p.height / 2) != ground || p.At(p.width / 2, 0) != ground ||
                            p.At(p.width - 1, p.height / 2) != ground || p.At(p.width / 2, p.height - 1) != ground;
        EXPECT_EQ(c.frame, framed) << what;
        if (c.focused)
            continue;
        // Where the text begins: the first column the text changed.
        const int ink = FirstDifferingColumn(empty, p, p.width);
        EXPECT_GE(ink, c.firstInkFrom) << what;
        EXPECT_LE(ink, c.firstInkTo) << what;
    }
}
