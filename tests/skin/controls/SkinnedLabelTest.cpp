// The skin library's labels under the demo skin: the font colour taken from
// the skin, a named section painted behind the text (not the skin's first
// section, which gives only its colour), the disabled text mixed with the
// background, and the class library's colour back when the skin goes.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "classlib/controls/Forms.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/controls/sLabel.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

class SkinnedLabel : public testing::Test {
protected:
    void SetUp() override
    {
        folder = MakeTempFolder("xmlt-skinlabel");
        MakeFolderSkin(folder + "\\demo", DemoSkin());
        manager.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager, folder + "\\demo");
        DefaultManager = manager.get();
        manager->ActivateSkin(false);
        form = TCustomForm::Create<TForm>(Application);
        label = new TsLabel(form);
        label->SetParent(form);
        label->SetBounds(10, 10, 120, 20);
        label->SetAutoSize(false);
        label->SetCaption("Метка");
        form->HandleNeeded(); // skin notices reach forms with a window
    }
    void TearDown() override
    {
        form->Free();
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
    // What the label paints over a filled background.
    std::unique_ptr<TBitmap> Paint()
    {
        std::unique_ptr<TBitmap> bmp(CreateBitmap32(label->Width(), label->Height()));
        HDC dc = bmp->Canvas()->Handle();
        HBRUSH brush = CreateSolidBrush(RGB(0x33, 0x66, 0x99));
        RECT r{0, 0, label->Width(), label->Height()};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        label->Perform(WM_PAINT, reinterpret_cast<NativeUInt>(dc), 0);
        return bmp;
    }
    static COLORREF Corner(TBitmap* bmp) { return GetPixel(bmp->Canvas()->Handle(), bmp->Width() - 2, 1); }
    // The colours the text was drawn in (the background's excepted).
    static std::set<COLORREF> Ink(TBitmap* bmp, COLORREF background)
    {
        std::set<COLORREF> ink;
        for (int y = 0; y < bmp->Height(); ++y)
            for (int x = 0; x < bmp->Width(); ++x)
                if (COLORREF c = GetPixel(bmp->Canvas()->Handle(), x, y); c != background)
                    ink.insert(c);
        return ink;
    }

    String folder;
    std::unique_ptr<TsSkinManager> manager;
    TForm* form = nullptr;
    TsLabel* label = nullptr;
};

} // namespace

TEST_F(SkinnedLabel, TakesTheSkinsFontColourAndPaintsANamedSectionBehindItsText)
{
    auto plain = Paint();
    EXPECT_EQ(RGB(0x33, 0x66, 0x99), Corner(plain.get())) << "no section named: transparent";
    EXPECT_EQ(manager->GetGlobalFontColor(), label->Font()->Color()) << "the skin's font colour";

    label->SetSkinSection("SELECTION");
    const TsGeneralData& selection = manager->Sections[manager->GetSkinIndex("SELECTION")];
    auto painted = Paint();
    EXPECT_EQ(static_cast<COLORREF>(ColorToRGB(selection.Props[0].Color)), Corner(painted.get()))
        << "the section's colour behind the text";
    EXPECT_EQ(selection.Props[0].FontColor, label->Font()->Color());

    // The skin's first section gives its colour and nothing behind.
    label->SetSkinSection(manager->Sections[0].SectionName);
    auto first = Paint();
    EXPECT_EQ(RGB(0x33, 0x66, 0x99), Corner(first.get()));
}

TEST_F(SkinnedLabel, DisabledTextIsMixedWithTheBackgroundAndTheColourGoesWithTheSkin)
{
    label->SetEnabled(false);
    form->SetColor(static_cast<TColor>(0x00FFFFFF));
    auto disabled = Paint();
    const TColor expected = MixColors(ColorToRGB(label->Font()->Color()), 0x00FFFFFF, 0.4);
    const auto ink = Ink(disabled.get(), RGB(0x33, 0x66, 0x99));
    EXPECT_TRUE(ink.count(static_cast<COLORREF>(ColorToRGB(expected)))) << "40 percent font over 60 percent background";

    manager->DeactivateSkin();
    EXPECT_EQ(clWindowText, label->Font()->Color()) << "the class library's colour again";
}
