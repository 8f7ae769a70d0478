// Dialog-page objects: controls wrapped by report objects follow their
// bounds, parent, font and name; the dialog page keeps its form in step.
#include <gtest/gtest.h>
#include "ProbeControl.h"
#include "classlib/core/Filer.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Colors.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbReport.h"

namespace {

struct DialogControlTest : ::testing::Test {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbDialogPage* page = new TqvbDialogPage(report);
    ~DialogControlTest() override { report->Free(); }
};

} // namespace

TEST_F(DialogControlTest, BaseNameDropsTheLibraryPrefixAndControl)
{
    auto* probe = New<TqvbProbeControl>(page);
    probe->CreateUniqueName();
    EXPECT_EQ(probe->Name(), "Probe1");
}

TEST_F(DialogControlTest, BoundsReachTheControlRounded)
{
    auto* probe = new TqvbProbeControl(page);
    probe->SetBounds(10.4, 20.6, 75.5, 24.49);
    TControl* c = probe->Control();
    EXPECT_EQ(c->Left(), 10);
    EXPECT_EQ(c->Top(), 21);
    EXPECT_EQ(c->Width(), 76); // halves go to the even neighbour
    EXPECT_EQ(c->Height(), 24);
    EXPECT_DOUBLE_EQ(probe->Width(), 75.5) << "the object keeps its own value";
    probe->SetVisible(false);
    EXPECT_FALSE(c->Visible());
}

TEST_F(DialogControlTest, ControlsLiveOnThePageFormOrOnTheHiddenForm)
{
    auto* probe = new TqvbProbeControl(page);
    EXPECT_EQ(probe->Control()->Parent(), page->Form());
    probe->SetParent(nullptr);
    EXPECT_EQ(probe->Control()->Parent(), GetDialogParentForm());
    probe->SetParent(page);
    EXPECT_EQ(page->Form()->ControlCount(), 1);
    EXPECT_EQ(GetDialogParentForm()->ControlCount(), 0);
}

TEST_F(DialogControlTest, ACaptionShowingTheNameFollowsARename)
{
    // An object being read (as a component text reads it: loading flag
    // only) keeps the caption read for it.
    struct Case {
        const char* caption;
        bool loading;
        const char* expected;
    } cases[] = {{"Probe1", false, "OkButton"}, {"Готово", false, "Готово"}, {"Probe1", true, "Probe1"}};
    for (const Case& c : cases) {
        auto* probe = new TqvbProbeControl(page);
        probe->SetName("Probe1");
        probe->SetCaption(c.caption);
        probe->SetLoadingFlag(c.loading);
        probe->SetName("OkButton");
        EXPECT_EQ(probe->Caption(), c.expected) << c.caption << (c.loading ? ", loading" : "");
        probe->Free();
    }
}

TEST_F(DialogControlTest, FontAndControlPropertiesPassThrough)
{
    auto* probe = new TqvbProbeControl(page);
    probe->SetParentFont(false);
    probe->Font()->SetSize(14);
    EXPECT_EQ(probe->Control()->Font()->Size(), 14);
    probe->SetEnabled(false);
    probe->SetHint("Подсказка");
    probe->SetShowHint(true);
    EXPECT_FALSE(probe->Control()->Enabled());
    EXPECT_EQ(probe->Control()->Hint(), "Подсказка");
    EXPECT_TRUE(probe->Control()->ShowHint());
}

TEST_F(DialogControlTest, PageKeepsItsFormInStep)
{
    page->SetBounds(100.4, 50, 320.5, 240);
    page->SetCaption("Параметры");
    page->SetColor(clWindow);
    TqvbDialogForm* form = page->Form();
    EXPECT_EQ(form->Left(), 100);
    EXPECT_EQ(form->Width(), 320);
    EXPECT_EQ(form->Caption(), "Параметры");
    EXPECT_EQ(form->Color(), clWindow);
    EXPECT_TRUE(form->KeyPreview());
    // Until the page binds its events the form cannot be closed.
    EXPECT_FALSE(form->CloseQuery());
}

// A page made for a report prepared away from the user interface gets a
// form that reads no form text, so no stored window state reaches it.
TEST_F(DialogControlTest, ThreadSafeReportsGetFormsThatReadNoFormText)
{
    for (bool threadSafe : {false, true}) {
        SCOPED_TRACE(threadSafe ? "thread-safe" : "interactive");
        report->EngineOptions()->ThreadSafeMode = threadSafe;
        auto* made = new TqvbDialogPage(report);
        TqvbDialogForm* form = made->Form();
        EXPECT_EQ(form->ThreadSafe(), threadSafe);
        const int width = form->ClientWidth();
        ReadComponentText("object F: TqvbDialogForm\n"
                          "  Caption = 'Stored'\n"
                          "  ClientWidth = 300\n"
                          "end\n",
                          form);
        EXPECT_EQ(form->Caption(), threadSafe ? " " : "Stored");
        EXPECT_EQ(form->ClientWidth(), threadSafe ? width : 300);
        made->Free();
    }
}

TEST_F(DialogControlTest, DesignerPictureIsTheControlAtItsPlace)
{
    auto* probe = new TqvbProbeControl(page);
    probe->SetBounds(10, 20, 80, 25);
    TBitmap target;
    target.SetSize(200, 100);
    target.Canvas()->Brush()->SetColor(clWhite);
    target.Canvas()->FillRect(TRect(0, 0, 200, 100));
    probe->DrawOnCanvas(target.Canvas(), 1, 1, 0, 0);
    TColor white = static_cast<TColor>(0xFFFFFF);
    EXPECT_NE(target.Canvas()->Pixels(50, 32), white) << "the button's face";
    EXPECT_NE(target.Canvas()->Pixels(11, 21), white) << "inside the top left corner";
    EXPECT_EQ(target.Canvas()->Pixels(9, 32), white) << "left of the control";
    EXPECT_EQ(target.Canvas()->Pixels(50, 46), white) << "below the control";
}

// A data component's design picture: a raised button face with the image
// the object registry names for its class, its name below.
TEST_F(DialogControlTest, DataComponentIsARaisedBoxWithItsRegisteredImage)
{
    auto* rows = new TqvbUserDataSet(report);
    rows->SetName("Rows");
    rows->SetBounds(20, 10, 50, 50);
    const TColor face = static_cast<TColor>(ColorToRGB(clBtnFace));
    const TColor dark = static_cast<TColor>(GetSysColor(COLOR_3DDKSHADOW));
    for (bool registered : {false, true}) {
        if (registered)
            GetObjectRegistry()->AddObjectClass(TqvbUserDataSet::StaticClass(), nullptr, 0, 2);
        TBitmap target;
        target.SetSize(100, 80);
        target.Canvas()->Brush()->SetColor(clWhite);
        target.Canvas()->FillRect(TRect(0, 0, 100, 80));
        rows->DrawOnCanvas(target.Canvas(), 1, 1, 0, 0);
        EXPECT_EQ(rows->Width(), 28);
        TCanvas* c = target.Canvas();
        EXPECT_EQ(c->Pixels(47, 24), dark) << "the right edge is raised";
        EXPECT_EQ(c->Pixels(34, 37), dark) << "the bottom edge is raised";
        EXPECT_EQ(c->Pixels(23, 35), face) << "the face";
        int image = 0;
        for (int y = 16; y < 32; ++y)
            for (int x = 26; x < 42; ++x)
                image += c->Pixels(x, y) != face;
        EXPECT_EQ(image > 0, registered) << "registered " << registered;
    }
    GetObjectRegistry()->RemoveObjectClass(TqvbUserDataSet::StaticClass());
}

namespace {
// Tells whether its control was still alive when the object went.
struct TNestedProbe : TqvbProbeControl {
    static inline bool controlAliveAtFree = false;
    using TqvbProbeControl::TqvbProbeControl;
    ~TNestedProbe() override { controlAliveAtFree = IsLiveObject(Control()); }
};
} // namespace

// A control placed inside another's goes with its object, not with the
// outer control: each control is freed once, whichever object goes first.
TEST_F(DialogControlTest, NestedControlsAreFreedOnce)
{
    for (bool outerFirst : {true, false}) {
        auto* outer = new TqvbProbeControl(page);
        auto* inner = new TNestedProbe(outer);
        ASSERT_EQ(inner->Control()->Parent(), outer->Control());
        TNestedProbe::controlAliveAtFree = false;
        TControl* outerControl = outer->Control();
        if (outerFirst) {
            outer->Free();
        } else {
            inner->Free();
            EXPECT_TRUE(IsLiveObject(outerControl));
            EXPECT_EQ(static_cast<TWinControl*>(outerControl)->ControlCount(), 0);
            outer->Free();
        }
        EXPECT_TRUE(TNestedProbe::controlAliveAtFree) << (outerFirst ? "outer first" : "inner first");
        EXPECT_FALSE(IsLiveObject(outerControl));
    }
}
