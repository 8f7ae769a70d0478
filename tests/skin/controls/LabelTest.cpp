// The skin library's labels without a skin manager: transparent class-library
// labels in look; the bound label's caption label and its life.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/controls/sLabel.h"
#include "skin/controls/sTooledit.h"
#include "skin/engine/sGraphUtils.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Filer.h"
#include "skin/forms/sFrameAdapter.h"
#include "tests/common/StartingValues.h"

namespace {

class MeasuringLabel : public TsLabel {
public:
    using TsLabel::TsLabel;
    TRect Measure()
    {
        std::unique_ptr<TBitmap> bmp(CreateBitmap32(10, 10));
        Canvas()->SetHandle(bmp->Canvas()->Handle());
        TRect r{0, 0, 200, 0};
        DoDrawText(r, DT_CALCRECT);
        Canvas()->SetHandle(nullptr);
        return r;
    }
};

// What a graphic control paints over a filled background.
std::unique_ptr<TBitmap> PaintOf(TControl* control)
{
    std::unique_ptr<TBitmap> bmp(CreateBitmap32(control->Width(), control->Height()));
    HDC dc = bmp->Canvas()->Handle();
    HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
    RECT r{0, 0, control->Width(), control->Height()};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    control->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
    return bmp;
}

bool SamePixels(TBitmap* a, TBitmap* b)
{
    for (int y = 0; y < a->Height(); ++y)
        for (int x = 0; x < a->Width(); ++x)
            if (GetPixel(a->Canvas()->Handle(), x, y) != GetPixel(b->Canvas()->Handle(), x, y))
                return false;
    return true;
}

} // namespace

TEST(Label, WithoutASkinItIsATransparentClassLibraryLabel)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* mine = new TsLabel(form);
    auto* standard = new TLabel(form);
    standard->SetTransparent(true);
    for (TLabel* l : {static_cast<TLabel*>(mine), standard}) {
        l->SetParent(form);
        l->SetCaption("Каталог с пачками");
    }
    EXPECT_TRUE(mine->Transparent());
    EXPECT_TRUE(mine->UseSkinColor());
    EXPECT_EQ(standard->Width(), mine->Width()) << "sized as the class library's";
    for (bool enabled : {true, false}) {
        mine->SetEnabled(enabled);
        standard->SetEnabled(enabled);
        auto a = PaintOf(mine), b = PaintOf(standard);
        EXPECT_TRUE(SamePixels(a.get(), b.get())) << "enabled " << enabled;
        EXPECT_EQ(RGB(0x33, 0x66, 0x99), GetPixel(a->Canvas()->Handle(), a->Width() - 1, 0)) << "nothing filled";
    }
    form->Free();
}

TEST(Label, MeasuringAnAmpersandMeasuresASpaceBesideIt)
{
    MeasuringLabel label(nullptr);
    label.SetCaption("&");
    const int withSpace = label.Measure().Right;
    label.SetCaption("& ");
    EXPECT_EQ(label.Measure().Right, withSpace);
    label.SetShowAccelChar(false);
    label.SetCaption("&");
    EXPECT_GT(label.Measure().Right, withSpace) << "the ampersand itself is measured";
}

TEST(Label, BoundLabelFollowsItsControlAndForgetsAFreedLabel)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(10, 40, 200, 21);
    edit->BoundLabel()->SetCaption("Проверяемый каталог");
    edit->BoundLabel()->SetLayout(sclTopLeft);
    edit->BoundLabel()->SetActive(true);
    auto* label = dynamic_cast<TsEditLabel*>(edit->BoundLabel()->Label());
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(edit->BoundLabel(), label->BoundLabel());
    EXPECT_EQ("Label", label->Name()) << "an unnamed control's label is named all the same";
    EXPECT_EQ(form, label->Parent());
    EXPECT_EQ(40 - label->Height(), label->Top());
    edit->SetBounds(30, 80, 200, 21);
    EXPECT_EQ(80 - label->Height(), label->Top()) << "the label moves with its control";
    EXPECT_EQ(30, label->Left());
    edit->SetEnabled(false);
    EXPECT_FALSE(label->Enabled());
    delete label;
    EXPECT_EQ(nullptr, edit->BoundLabel()->Label()) << "a freed label detaches itself";
    form->Free();
}

// A label freed elsewhere leaves its bound label inactive, and activating it
// again gives the control a new label beside it.
TEST(Label, BoundLabelWhoseLabelWasFreedElsewhereCanBeActivatedAgain)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetName("Edit1");
    edit->SetParent(form);
    edit->SetBounds(10, 40, 200, 21);
    edit->BoundLabel()->SetActive(true);
    ASSERT_NE(nullptr, edit->BoundLabel()->Label());
    edit->BoundLabel()->Label()->Free();
    EXPECT_FALSE(edit->BoundLabel()->Active());
    edit->BoundLabel()->SetActive(true);
    TControl* again = edit->BoundLabel()->Label();
    ASSERT_NE(nullptr, again);
    EXPECT_EQ(form, again->Parent());
    EXPECT_EQ("Edit1Label", again->Name());
    EXPECT_EQ("Edit1", again->Caption()) << "an empty caption takes the control's name";
    form->Free();
}

TEST(Label, BoundLabelOfAHiddenControlShowsOnlyAtDesignTime)
{
    for (const bool designing : {false, true}) {
        auto* form = TCustomForm::Create<TForm>(Application);
        auto* edit = New<TsDirectoryEdit>(form);
        edit->SetParent(form);
        edit->SetVisible(false);
        if (designing)
            edit->SetDesigning(true); // the label, owned by the control, is made designing too
        edit->BoundLabel()->SetActive(true);
        TControl* label = edit->BoundLabel()->Label();
        ASSERT_NE(nullptr, label);
        EXPECT_EQ(designing, label->Visible()) << (designing ? "designed" : "running");
        EXPECT_EQ(form, label->Parent()) << "placed beside its control, shown or not";
        edit->SetVisible(true);
        edit->SetVisible(false);
        EXPECT_EQ(designing, label->Visible()) << "after the control hid again";
        form->Free();
    }
}

TEST(Label, BoundLabelSettingsReachTheLabel)
{
    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(0, 0, 500, 200);
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(160, 40, 200, 21);
    TsBoundLabel* bound = edit->BoundLabel();

    // Without a label the font and the colour setting are the bound label's
    // own, and what is written is dropped.
    EXPECT_TRUE(bound->UseSkinColor());
    TFont* own = bound->Font();
    TFont big;
    big.SetSize(20);
    bound->SetFont(&big);
    EXPECT_NE(20, own->Size());
    bound->SetUseSkinColor(false);
    EXPECT_TRUE(bound->UseSkinColor());

    bound->SetCaption("Каталог со старыми пачками отчётности");
    bound->SetMaxWidth(100);
    bound->SetActive(true);
    auto* label = dynamic_cast<TsEditLabel*>(bound->Label());
    ASSERT_NE(nullptr, label);
    EXPECT_EQ(edit, label->FocusControl());
    EXPECT_EQ(100, label->Constraints()->MaxWidth());
    EXPECT_LE(label->Width(), 100);
    EXPECT_TRUE(label->WordWrap()) << "96 or more pixels wide under a maximum of 100";

    bound->SetUseSkinColor(false);
    EXPECT_FALSE(label->UseSkinColor());
    EXPECT_FALSE(bound->UseSkinColor());
    const int height = label->Height();
    bound->SetFont(&big);
    EXPECT_EQ(20, label->Font()->Size());
    EXPECT_EQ(label->Font(), bound->Font());
    EXPECT_GT(label->Height(), height) << "measured again in the new font";

    // Beside a control aligned to the left, the label aligns left too.
    bound->SetLayout(sclLeft);
    edit->SetAlign(alLeft);
    bound->AlignLabel();
    EXPECT_EQ(alLeft, label->Align());
    edit->SetAlign(alNone);
    bound->SetLayout(sclTopLeft);
    EXPECT_EQ(alNone, label->Align());

    delete edit;
    form->Free();
}

// A label starts transparent: an opaque one is written as such and read back
// opaque, a transparent one needs no line of its own.
TEST(Label, TransparencyGoesThroughAFormText)
{
    for (bool transparent : {false, true}) {
        auto* label = New<TsLabel>(nullptr);
        label->SetTransparent(transparent);
        const String text = ComponentToText(label);
        label->Free();
        EXPECT_EQ(!transparent, text.find("Transparent") != String::npos) << text;
        auto* copy = dynamic_cast<TsLabel*>(ReadComponentText(text, nullptr));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(transparent, copy->Transparent());
        copy->Free();
    }
}

// Every class of the skin library (and the class library beneath it)
// starts with the defaults it declares, so nothing is lost through a form
// text. Each is made on a form (the skin provider and the title bar live
// only there), the frame adapter on a frame.
TEST(SkinClasses, EveryRegisteredClassStartsWithItsDeclaredDefaults)
{
    auto* host = TCustomForm::Create<TForm>(nullptr);
    auto* frame = New<TFrame>(host);
    frame->SetParent(host);
    for (TClass cls : RegisteredClasses())
        ExpectStartsWithItsDefaults(cls, cls->InheritsFrom(TsFrameAdapter::StaticClass()) ? static_cast<TComponent*>(frame) : host);
    host->Free();
}
