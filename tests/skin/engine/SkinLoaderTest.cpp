// The options text of a skin loaded into the manager's tables: the demo
// skin from its folder and from its pack, the value syntaxes, inheritance
// through PARENTCLASS, common sections and damaged texts.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Jpeg.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinBitmaps.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// Each test gets its own temporary folder, made before the body and removed after it. The managers
// are locals of the test bodies, so they are gone before TearDown deletes the files they were
// loaded from.
class SkinLoader : public ::testing::Test {
protected:
    // The member is set here and not in a constructor, so RemoveFolder in TearDown gets the path
    // this test made.
    void SetUp() override { folder_ = MakeTempFolder("xmlt-load"); }
    void TearDown() override { RemoveFolder(folder_); }

    // The entries as a folder skin loaded into a new manager.
    std::unique_ptr<TsSkinManager> Load(const SkinEntries& entries, const String& common = "")
    {
        // The counter gives each call a new subfolder (s1, s2 and so on), so one test can load
        // several skins side by side without mixing their files.
        const String dir = folder_ + "\\s" + std::to_string(++serial_);
        MakeFolderSkin(dir, entries);
        std::unique_ptr<TsSkinManager> m(new TsSkinManager(nullptr));
        // The common text has to be in place before LoadSkinInto, because the load is what merges
        // it into the tables.
        m->CommonSections()->SetText(common);
        LoadSkinInto(*m, dir);
        return m;
    }
    // The demo skin with these lines added to its options text.
    std::unique_ptr<TsSkinManager> LoadWith(const String& extra, const String& common = "")
    {
        // The extra lines go after the demo's own text, so they should open with a [SECTION] line;
        // keys without one would fall into the last section of the demo.
        return Load(WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + extra), common);
    }
    // Looks a section up by its exact name and returns a reference into the manager's table, so
    // the manager must outlive the result and must not load another skin meanwhile.
    static const TsGeneralData& Section(TsSkinManager& m, const char* name)
    {
        const Integer i = m.GetSkinIndex(name);
        EXPECT_GE(i, 0) << name;
        // A missing name has already been recorded as a failure, so entry 0 stands in for it and
        // the test runs on. With an empty table at() throws instead of reading past the end.
        return m.Sections.at(static_cast<std::size_t>(i < 0 ? 0 : i));
    }
    // Uses FindMask, which does not follow PARENTCLASS: the key has to be written in the named
    // section itself. An inherited mask needs GetMaskIndex or the section's resolved index.
    static const TsMaskData& Mask(TsSkinManager& m, const char* section, const char* key)
    {
        const Integer i = m.FindMask(section, key);
        EXPECT_GE(i, 0) << section << "/" << key;
        return m.Masks.at(static_cast<std::size_t>(i < 0 ? 0 : i));
    }

    String folder_;
    int serial_ = 0;
};

// Compares names, rectangles, borders, colours and mask indexes of two managers. Patterns are
// compared by count only, and bitmaps not at all, since each manager decodes its own and the
// pointers differ.
void ExpectSameTables(TsSkinManager& a, TsSkinManager& b)
{
    // The sizes are asserted first because the loops below index both tables by the size of one. A
    // failed ASSERT leaves only this function; the calling test goes on.
    ASSERT_EQ(a.Sections.size(), b.Sections.size());
    ASSERT_EQ(a.Masks.size(), b.Masks.size());
    ASSERT_EQ(a.Patterns.size(), b.Patterns.size());
    for (std::size_t i = 0; i < a.Masks.size(); ++i) {
        EXPECT_EQ(a.Masks[i].PropertyName, b.Masks[i].PropertyName);
        EXPECT_EQ(a.Masks[i].R, b.Masks[i].R);
        EXPECT_EQ(a.Masks[i].WL, b.Masks[i].WL);
    }
    for (std::size_t i = 0; i < a.Sections.size(); ++i) {
        EXPECT_EQ(a.Sections[i].SectionName, b.Sections[i].SectionName);
        EXPECT_EQ(a.Sections[i].Color, b.Sections[i].Color);
        EXPECT_EQ(a.Sections[i].BorderMaskIndex, b.Sections[i].BorderMaskIndex);
    }
}

} // namespace

// The expected numbers follow from the demo skin's text and images, so a change to DemoSkin has to
// be carried over here.
TEST_F(SkinLoader, DemoSkinFillsEveryTable)
{
    auto m = Load(DemoSkin());
    // Globals.
    EXPECT_DOUBLE_EQ(7.6, m->SkinData->SkinVersion);
    EXPECT_EQ("XMLTsavmiron demo", m->SkinData->AuthorText);
    EXPECT_EQ(5, m->SkinData->FormBorderWidth);
    EXPECT_EQ(28, m->SkinData->TitleHeight);
    EXPECT_EQ(28, m->SkinData->MaxTitleHeight) << "MAXHEIGHT 0 takes the title height";
    EXPECT_EQ(2, m->SkinData->Shadow1Offset);
    EXPECT_EQ(3, m->SkinData->Shadow1Blur);
    EXPECT_EQ(3, m->SkinData->CloseGlow);
    ASSERT_NE(nullptr, m->MasterBitmap);
    EXPECT_EQ(pf32bit, m->MasterBitmap->PixelFormat());
    EXPECT_EQ(KeyPixel, PixelAt(*m->MasterBitmap, 0, 0)) << "key pixels keep alpha 0";
    // The top byte of a pixel is its alpha, hence the shift by 24.
    EXPECT_EQ(0xFFu, PixelAt(*m->MasterBitmap, 10, 10) >> 24) << "other pixels are opaque";

    // Sections in the text's order, colours, gradients and states.
    EXPECT_EQ("GLOBALINFO", m->Sections[0].SectionName);
    const TsGeneralData& button = Section(*m, "BUTTON");
    EXPECT_EQ(4, button.States);
    EXPECT_EQ(0x7FC4FF, button.Color);
    EXPECT_EQ(0x9ED8FF, button.HotColor);
    // Props[0] holds the normal look and Props[1] the hot one, so the section's hot colour has to
    // turn up again in Props[1].
    EXPECT_EQ(0x9ED8FF, button.Props[1].Color);
    EXPECT_EQ(100, button.GradientPercent);
    ASSERT_EQ(1u, button.GradientSteps->size());
    EXPECT_EQ(0, (*button.GradientSteps)[0].Mode);
    // The pointers are compared, not the contents: section and normal look must hold the same
    // list, so that recolouring it once is right for both.
    EXPECT_EQ(button.GradientSteps.get(), button.Props[0].GradientSteps.get()) << "shared with the normal look";
    EXPECT_TRUE(button.GiveOwnFont);
    EXPECT_EQ(1, button.Glow);
    EXPECT_EQ(0xF0FAFF, button.ContourLeft);
    EXPECT_EQ(-1, button.ContourTop);
    EXPECT_EQ(1, (*Section(*m, "PANEL").GradientSteps)[0].Mode);
    EXPECT_EQ(2, (*Section(*m, "FORMTITLE").GradientSteps)[0].Mode);
    EXPECT_EQ(2u, Section(*m, "FORMTITLE").GradientSteps->size());
    EXPECT_EQ(100, Section(*m, "CHECKBOX").Transparency);
    EXPECT_EQ(40, Section(*m, "GROUPBOX").Transparency);
    const TsGeneralData& edit = Section(*m, "EDIT");
    EXPECT_EQ(2, edit.States);
    EXPECT_EQ(edit.HotFontColor, edit.Props[1].FontColor);

    // Masks of every syntax.
    const TsMaskData& caret = Mask(*m, "BUTTON", "BORDERSMASK");
    // The rectangle covers the frames of both rows: 96 wide with 3 images gives frames of 32, and
    // 48 high with mask type 1, meaning two rows, gives rows of 24.
    EXPECT_EQ((TRect{0, 0, 96, 48}), caret.R);
    EXPECT_EQ(3, caret.ImageCount);
    EXPECT_EQ(1, caret.MaskType);
    EXPECT_EQ(1, caret.DrawMode);
    EXPECT_EQ(6, caret.WL);
    EXPECT_EQ(1, caret.CornerType) << "rounded corners hold key pixels";
    // The index resolved during the load has to agree with a lookup by name made afterwards.
    EXPECT_EQ(button.BorderMaskIndex, m->FindMask("BUTTON", "BORDERSMASK"));
    const TsMaskData& hash = Mask(*m, "EDIT", "BORDERSMASK");
    EXPECT_EQ((TRect{96, 0, 156, 20}), hash.R);
    EXPECT_EQ(4, hash.BorderWidth);
    EXPECT_EQ(4, hash.WT);
    EXPECT_EQ(4, hash.DrawMode);
    EXPECT_EQ(0, hash.MaskType);
    const TsMaskData& plain = Mask(*m, "PANEL", "BORDERSMASK");
    ASSERT_NE(nullptr, plain.Bmp);
    EXPECT_EQ((TRect{0, 0, 54, 36}), plain.R);
    EXPECT_EQ(3, plain.ImageCount);
    // The image is 54 x 36, so 54 div 9 = 6 is a third of one of the three 18 pixel frames, and 36
    // div 6 = 6 gives the top border.
    EXPECT_EQ(6, plain.WL) << "width div 9";
    EXPECT_EQ(6, plain.WT) << "height div 6";
    const TsMaskData& png = Mask(*m, "FORMTITLE", "BORDERSMASK");
    ASSERT_NE(nullptr, png.Bmp);
    EXPECT_EQ(120, png.Bmp->Width());
    EXPECT_EQ(8, png.WR);
    EXPECT_EQ(1, png.DrawMode);
    const TsMaskData& glyphs = Mask(*m, "CHECKBOX", "GLYPHMASK");
    EXPECT_EQ(16, MaskFrameWidth(glyphs));
    EXPECT_EQ(16, MaskStateHeight(glyphs));
    // The frames checked above are 16 wide and 16 div 3 = 5; the remainder is dropped.
    EXPECT_EQ(5, glyphs.WL) << "borders a third of a frame without fields 5 to 8";
    const TsMaskData& tilde = Mask(*m, "FORM", "PATTERN");
    // Image type 1 marks a texture. GetTextureIndex accepts only such entries, so a wrong type
    // here would hide the pattern from it.
    EXPECT_EQ(1, tilde.ImgType);
    EXPECT_EQ((TRect{160, 0, 192, 32}), tilde.R);
    const TsMaskData& at = Mask(*m, "SCROLLBTNTOP", "GLYPHMASK");
    EXPECT_EQ(2, at.ImgType);
    EXPECT_EQ(3, at.ImageCount);
    // JPEG textures on both sides of 900,000 pixels.
    const TsMaskData& small = Mask(*m, "PANEL", "PATTERN");
    // The small JPEG becomes a mask entry of type 1 with a decoded bitmap, while the large one
    // becomes an entry of Patterns. Code that looks for a section's texture therefore has two
    // tables to ask.
    EXPECT_EQ(1, small.ImgType);
    ASSERT_NE(nullptr, small.Bmp);
    EXPECT_EQ(64, small.Bmp->Width());
    ASSERT_EQ(1u, m->Patterns.size());
    EXPECT_EQ("MAINFORM", m->Patterns[0].SectionName);
    EXPECT_EQ(1000, m->Patterns[0].Image->Width());
    EXPECT_EQ(0, m->GetPatternIndex(m->GetSkinIndex("MAINFORM"), "MAINFORM", "PATTERN"));

    // Inheritance and the resolved indexes.
    const TsGeneralData& low = Section(*m, "PANEL_LOW");
    // PANEL_LOW gets no mask entry of its own for this; its index leads to the entry made for
    // PANEL, which is why the same bitmap comes back.
    EXPECT_EQ(plain.Bmp, m->Masks[static_cast<std::size_t>(low.BorderMaskIndex)].Bmp) << "PANEL's mask";
    EXPECT_EQ(0x5AA0E0, low.Props[0].Color);
    EXPECT_EQ(50, low.ImagePercent) << "inherited from PANEL";
    EXPECT_EQ(m->FindMask("PANEL", "PATTERN"), low.TextureIndex);
    const TsWellKnownIndexes& k = m->WellKnownIndexes;
    EXPECT_EQ(0, k.SecGlobalInfo);
    EXPECT_EQ(m->GetSkinIndex("SCROLLBTNBOTTOM"), k.SecScrollBtnBottom);
    // The well-known indexes are resolved through inheritance as well: the masks wanted for the
    // bottom and right scroll buttons are the ones written under SCROLLBTNTOP.
    EXPECT_EQ(m->FindMask("SCROLLBTNTOP", "BORDERSMASK"), k.MskScrollBtnBottomBordersMask);
    EXPECT_EQ(m->FindMask("SCROLLBTNTOP", "GLYPHMASK"), k.MskScrollBtnRightGlyphMask);
    EXPECT_EQ(m->FindMask("GLOBALINFO", "SMALLCHECKED"), k.MskGlobalInfoSmallChecked);
    // A key or section the skin does not have gives -1, which users of these indexes must check
    // before indexing a table.
    EXPECT_EQ(-1, k.MskGlobalInfoSmallGrayed);
    EXPECT_EQ(-1, k.SecComboBtn);
    // The two unfilled values differ, 0 here and -1 for TopLeftIndex, so a 0 in this section does
    // not mean that mask 0 is its border.
    EXPECT_EQ(0, Section(*m, "GLOBALINFO").BorderMaskIndex) << "GLOBALINFO's own indexes stay unfilled";
    EXPECT_EQ(-1, Section(*m, "GLOBALINFO").TopLeftIndex);
}

TEST_F(SkinLoader, PackAndFolderGiveTheSameTables)
{
    auto fromFolder = Load(DemoSkin());
    const String pack = MakePackedSkin(folder_, "Demo.vdz", DemoSkin());
    TsSkinManager fromPack(nullptr);
    LoadSkinInto(fromPack, pack);
    ExpectSameTables(*fromFolder, fromPack);
    // ExpectSameTables does not look at pixels, so one pixel of the master bitmap is compared
    // separately.
    EXPECT_EQ(PixelAt(*fromFolder->MasterBitmap, 40, 10), PixelAt(*fromPack.MasterBitmap, 40, 10));
}

// An image named by many keys is decoded once, from a folder and from a
// pack: the masks (and large patterns) of those keys share it, and the
// colours of a shared image are shifted once.
TEST_F(SkinLoader, AnImageNamedByManyKeysIsDecodedOnce)
{
    // Each of the 2000 sections names four images. The first three keys end up in Masks and
    // HOTPATTERN, a large JPEG, in Patterns, so both kinds of sharing are covered.
    String extra;
    for (int i = 0; i < 2000; ++i)
        extra += "[ZZ" + std::to_string(i) + "]\r\nGLYPHMASK=!CAPTION.PNG!3!1!0\r\nBORDERSMASK=PANEL.BMP\r\n"
                 "PATTERN=TEXSMALL.JPG\r\nHOTPATTERN=TEXLARGE.JPG\r\n";
    const SkinEntries skin = WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + extra);
    const String pack = MakePackedSkin(folder_, "Many.vdz", skin);
    // The folder is loaded first and the pack second; both hold the same entries, so the same
    // checks apply to each.
    for (const bool packed : {false, true}) {
        std::unique_ptr<TsSkinManager> m;
        if (packed) {
            m.reset(new TsSkinManager(nullptr));
            LoadSkinInto(*m, pack);
        } else {
            m = Load(skin);
        }
        EXPECT_EQ(Mask(*m, "GLOBALINFO", "SMALLUNCHECKED").Bmp, Mask(*m, "GLOBALINFO", "SMALLCHECKED").Bmp) << packed;
        // HOTPATTERN is left out here because its image is in Patterns, which are checked by the
        // set below.
        for (const char* key : {"GLYPHMASK", "BORDERSMASK", "PATTERN"}) {
            const TBitmap* first = Mask(*m, "ZZ0", key).Bmp;
            // Without this check 2000 null bitmaps would compare equal and the loop would prove
            // nothing.
            ASSERT_NE(nullptr, first) << key;
            for (int i = 1; i < 2000; ++i)
                ASSERT_EQ(first, Mask(*m, ("ZZ" + std::to_string(i)).c_str(), key).Bmp) << key << " " << i << " " << packed;
        }
        // Collects the distinct image pointers of the ZZ sections; the prefix test keeps out
        // patterns of the demo itself. A size of 1 means that there are entries and that they
        // share one image.
        std::set<const TGraphic*> large;
        for (const TsPatternData& p : m->Patterns)
            if (p.SectionName.compare(0, 2, "ZZ") == 0)
                large.insert(p.Image);
        EXPECT_EQ(1u, large.size()) << packed;
    }
    // A shift of hue changes an image two keys share as much as the same
    // image under another name that one key names.
    SkinEntries hued = WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + "[ZZ]\r\nGLYPHMASK=!BOXGRAYED.PNG!3!1!0\r\n"
                                                                       "BORDERSMASK=!SOLO.PNG!3!1!0\r\n");
    // Adds the bytes of BOXGRAYED.PNG again under a second name. Only one key names SOLO.PNG, so
    // its bitmap shows what a single shift gives.
    for (const auto& [name, bytes] : DemoSkin())
        if (name == "BOXGRAYED.PNG")
            hued.emplace_back("SOLO.PNG", bytes);
    const String dir = folder_ + "\\hue";
    MakeFolderSkin(dir, hued);
    TsSkinManager m(nullptr);
    // The hue has to be set before the load, so the manager is built by hand here and not by Load.
    m.HueOffset = 90;
    LoadSkinInto(m, dir);
    TBitmap& shared = *Mask(m, "ZZ", "GLYPHMASK").Bmp;
    TBitmap& solo = *Mask(m, "ZZ", "BORDERSMASK").Bmp;
    // If the demo stopped using this image for BOXGRAYED, only one key would name it and the pixel
    // comparison would no longer test sharing.
    ASSERT_EQ(&shared, Mask(m, "GLOBALINFO", "BOXGRAYED").Bmp) << "fixture: two keys name the image";
    ASSERT_NE(&shared, &solo);
    // A second shift of the shared image would turn it by 180 in place of 90, and coloured pixels
    // would then differ from those of the solo image.
    for (int y = 0; y < solo.Height(); ++y)
        for (int x = 0; x < solo.Width(); ++x)
            ASSERT_EQ(PixelAt(solo, x, y), PixelAt(shared, x, y)) << x << "," << y;
}

// The form of a value is told by its marks: ^ and ~ start fixed columns of numbers, ! encloses a
// file name followed by its fields, and # stands before bracketed lists. The spacing of the fixed
// columns is part of the syntax.
TEST_F(SkinLoader, ValueSyntaxes)
{
    auto m = LoadWith("[SYN]\r\n"
                      "A=^0000 0000 0060 0020 0003 0003 0003 0003 3 1 0 0\r\n"
                      "B=^0000 0000 0060 0020 0000 0000 0000 0000 3 1 0 0\r\n"
                      "C=~0000 0000 0032 0032 05 \r\n"
                      "D=~0000 0000 0032 0032 05 2\r\n"
                      "E=!CHECKS.PNG!3!1!0\r\n"
                      "F=!checks.png!3!1!0\r\n"
                      "G=x# (10,20,30,40) (3,1)\r\n"
                      "H=!CHECKS.PNG!3!1!9\r\n");
    // In the ^ form four numbers give the rectangle and four the borders, followed by the image
    // count, the mask type, the draw mode and the border width.
    const TsMaskData& a = Mask(*m, "SYN", "A");
    EXPECT_EQ((TRect{0, 0, 60, 20}), a.R);
    EXPECT_EQ(3, a.WL);
    EXPECT_EQ(3, a.ImageCount);
    EXPECT_EQ(1, a.MaskType);
    EXPECT_EQ(0, a.DrawMode);
    EXPECT_EQ(0, a.BorderWidth);
    // Border fields of zero are filled in from the frame size: 60 / 3 images = 20 and 20 div 3 = 6
    // across, 20 / 2 rows = 10 and 10 div 3 = 3 down.
    const TsMaskData& b = Mask(*m, "SYN", "B");
    EXPECT_EQ(6, b.WL);
    EXPECT_EQ(6, b.WR);
    EXPECT_EQ(3, b.WT);
    EXPECT_EQ(3, b.WB);
    // C ends with the space after its draw mode, so there is no mask type to read and it stays 0.
    // D has the digit 2 as its 25th character. The space at the end of C's text therefore matters.
    EXPECT_EQ(0, Mask(*m, "SYN", "C").MaskType) << "24 characters";
    EXPECT_EQ(2, Mask(*m, "SYN", "D").MaskType) << "25 characters";
    EXPECT_EQ(5, Mask(*m, "SYN", "D").DrawMode);
    const TsMaskData& e = Mask(*m, "SYN", "E");
    EXPECT_EQ(3, e.ImageCount);
    EXPECT_EQ(0, e.ImgType);
    EXPECT_EQ(1, e.DrawMode);
    EXPECT_EQ(-1, m->FindMask("SYN", "F")) << "a file name without a capital extension is ignored";
    // The second bracket of G stops after the image count and mask type, so the border width falls
    // back to 0 and the draw mode to 1.
    const TsMaskData& g = Mask(*m, "SYN", "G");
    EXPECT_EQ((TRect{10, 20, 30, 40}), g.R);
    EXPECT_EQ(3, g.ImageCount);
    EXPECT_EQ(1, g.MaskType);
    EXPECT_EQ(0, g.BorderWidth);
    EXPECT_EQ(1, g.DrawMode);
    EXPECT_EQ(4, Mask(*m, "SYN", "H").ImgType) << "kinds above 4 count as 4";
}

TEST_F(SkinLoader, OldSkinsGetTheStretchBitForAOnePixelCentre)
{
    // 3 frames of 10 x 10 with borders 4, 4, 5, 5: the centre is 1 x 1.
    String options = OptionsOf(DemoSkin());
    // VERSION=7.6 is 11 characters long. If the demo no longer holds that text, find gives npos
    // and replace throws, so the test cannot go on with the wrong version unnoticed.
    options.replace(options.find("VERSION=7.6"), 11, "VERSION=7.3");
    // M asks for draw mode 0 and has a centre of 10 - 4 - 5 = 1 pixel each way. N asks for draw
    // mode 1 and has a centre of 10 - 3 - 3 = 4, so each must come out with the opposite of what
    // it wrote.
    options += "[OLD]\r\nM=^0000 0000 0030 0020 0004 0004 0005 0005 3 1 0 0\r\nN=^0000 0000 0030 0020 0003 0003 0003 0003 3 1 1 0\r\n";
    auto m = Load(WithOptions(DemoSkin(), options));
    // Only the lowest bit is looked at, since that is the stretch bit; other bits of the draw mode
    // are not part of this rule.
    EXPECT_EQ(1, Mask(*m, "OLD", "M").DrawMode & 1);
    EXPECT_EQ(0, Mask(*m, "OLD", "N").DrawMode & 1) << "cleared when the centre is larger";
}

TEST_F(SkinLoader, InheritanceMarkersAndHexadecimalNumbers)
{
    auto m = LoadWith("[BASE]\r\nCOLOR=$00FF8040\r\nFONTCOLOR=0x123456\r\nGLOW=7\r\nGRADIENTDATA=?\r\n"
                      "[CHILD]\r\nPARENTCLASS=BASE\r\nGLOW=-1\r\nTRANSPARENCY=250\r\nIMAGEPERCENT=-20\r\n"
                      "[SELF]\r\nPARENTCLASS=SELF\r\n"
                      "[NUMBERS]\r\nCOLOR=99999999999\r\nFONTCOLOR=12abc\r\n");
    // CHILD writes neither colour, so both come from BASE, which also shows that the $ and 0x
    // spellings are read alike.
    const TsGeneralData& child = Section(*m, "CHILD");
    EXPECT_EQ(0xFF8040, child.Color);
    EXPECT_EQ(0x123456, child.FontColor);
    EXPECT_EQ(7, child.Glow) << "-1 counts as missing";
    EXPECT_EQ(100, child.Transparency) << "percentages are kept within 0..100";
    // A negative percentage is a value and not a marker for a missing one: -20 is raised to 0,
    // just as 250 is lowered to 100 above.
    EXPECT_EQ(0, child.ImagePercent);
    EXPECT_EQ(" ", Section(*m, "BASE").GradientText) << "\"?\" counts as missing";
    EXPECT_EQ(0xFFFFFF, Section(*m, "SELF").Color) << "a section naming itself reads the defaults";
    EXPECT_EQ(0xFFFFFF, Section(*m, "NUMBERS").Color) << "out of range: the default";
    // 12abc is not read as far as its digits go, which would have given 12.
    EXPECT_EQ(0, Section(*m, "NUMBERS").FontColor);
}

// Skins of many sections and a long PARENTCLASS chain load in full: every
// link takes its values and masks from the chain's root, read as the root
// writes them; sections of their own keep theirs.
TEST_F(SkinLoader, ManySectionsAndALongChainLoadWhole)
{
    // The chain runs from LINK0 to LINK1999 and the plain sections from PLAIN0 to PLAIN4999.
    const int plain = 5000, chain = 2000;
    String extra = "[LINK0]\r\nCOLOR=$C08040\r\nTRANSPARENCY=30\r\nGLOW=2\r\nGRADIENTDATA=255;65280;100;1;0\r\n"
                   "BORDERSMASK=MASTER# (96,0,156,20) (3,0,4,4)\r\nPATTERN=TEXSMALL.JPG\r\n";
    // Each link holds nothing but the name of the one before it, so LINK1999 is 1999 steps away
    // from the values it must show.
    for (int i = 1; i < chain; ++i)
        extra += "[LINK" + std::to_string(i) + "]\r\nPARENTCLASS=LINK" + std::to_string(i - 1) + "\r\n";
    // The chain's middle link says otherwise about one value.
    extra += "[PLAINMID]\r\nPARENTCLASS=LINK1000\r\nTRANSPARENCY=0\r\n";
    for (int i = 0; i < plain; ++i)
        extra += "[PLAIN" + std::to_string(i) + "]\r\nCOLOR=" + std::to_string(i) + "\r\nSTATES=2\r\n";
    auto m = LoadWith(extra);
    // The sum is the demo's own sections, 5000 plain ones, 2000 links and one for PLAINMID, so no
    // section may be dropped or merged.
    EXPECT_EQ(static_cast<std::size_t>(Load(DemoSkin())->Sections.size() + plain + chain + 1), m->Sections.size());

    const Integer rootMask = m->FindMask("LINK0", "BORDERSMASK");
    // TEXSMALL.JPG is below the size limit for patterns, so it is looked up as a texture in Masks.
    const Integer rootTexture = m->GetTextureIndex(m->GetSkinIndex("LINK0"), "LINK0", "PATTERN");
    ASSERT_GE(rootMask, 0);
    ASSERT_GE(rootTexture, 0);
    // The root, its first child, a middle link, the last link and the branch off LINK1000 stand
    // for the whole chain.
    for (const char* name : {"LINK0", "LINK1", "LINK999", "LINK1999", "PLAINMID"}) {
        const TsGeneralData& link = Section(*m, name);
        EXPECT_EQ(0xC08040, link.Color) << name;
        // PLAINMID writes TRANSPARENCY=0. Zero is a value of its own here, so it has to win over
        // the inherited 30.
        EXPECT_EQ(String(name) == "PLAINMID" ? 0 : 30, link.Transparency) << name;
        EXPECT_EQ(2, link.Glow) << name;
        EXPECT_EQ("255;65280;100;1;0", link.GradientText) << name;
        EXPECT_EQ(rootMask, link.BorderMaskIndex) << name;
        EXPECT_EQ(rootTexture, link.TextureIndex) << name;
        // Asks again by lookup, which climbs the chain at the time of the call, and has to arrive
        // at the index that the load resolved.
        EXPECT_EQ(rootMask, m->GetMaskIndex(m->GetSkinIndex(name), name, "BORDERSMASK")) << name;
    }
    for (int i : {0, 2500, plain - 1}) {
        const String name = "PLAIN" + std::to_string(i);
        const TsGeneralData& s = Section(*m, name.c_str());
        // Each plain section has its own number as its colour, so a value that slipped into a
        // neighbouring section would show.
        EXPECT_EQ(i, s.Color) << name;
        EXPECT_EQ(2, s.States) << name;
        EXPECT_EQ(-1, s.BorderMaskIndex) << name;
        // The position of s in the table is worked out from its address, which holds because
        // Section returns a reference into the vector and not a copy.
        EXPECT_EQ(static_cast<Integer>(&s - m->Sections.data()), m->GetSkinIndex(name)) << name;
    }
}

TEST_F(SkinLoader, LoopingParentClassChainsEndWithoutTheLink)
{
    // LOOPA and LOOPB take values from each other. Each can still use what the other writes
    // itself, but the way back to the starting section has to be cut.
    auto m = Load(DamagedSkin(SkinDamage::LoopingParents));
    const TsGeneralData& a = Section(*m, "LOOPA");
    const TsGeneralData& b = Section(*m, "LOOPB");
    EXPECT_EQ(0x0000FF, a.Color);
    EXPECT_EQ(0x00FF00, a.FontColor) << "taken from B";
    EXPECT_EQ(0x0000FF, b.Color) << "taken from A";
    // A section that is its own parent has nothing to take over and shows the default colour.
    EXPECT_EQ(0xFFFFFF, Section(*m, "SELFISH").Color);
    // Lookups over the loop answer -1 instead of going round.
    EXPECT_EQ(-1, m->GetMaskIndex(m->GetSkinIndex("LOOPA"), "LOOPA", "BORDERSMASK"));
    EXPECT_EQ(-1, m->GetTextureIndex(m->GetSkinIndex("LOOPB"), "LOOPB", "PATTERN"));
}

TEST_F(SkinLoader, MissingImagesLeaveTheSectionWithoutThem)
{
    // An image that cannot be found costs only the entries naming it: no mask is added, the index
    // stays -1 and the section's other values are still read.
    auto m = Load(DamagedSkin(SkinDamage::MissingImage));
    EXPECT_EQ(-1, m->FindMask("GHOST", "BORDERSMASK"));
    EXPECT_EQ(-1, m->FindMask("GHOST", "GLYPHMASK"));
    EXPECT_EQ(0x123456, Section(*m, "GHOST").Color);
    EXPECT_EQ(-1, Section(*m, "GHOST").BorderMaskIndex);
    EXPECT_GE(m->FindMask("BUTTON", "BORDERSMASK"), 0) << "the rest loads";
}

TEST_F(SkinLoader, AFailingTextLeavesThePreviousSkin)
{
    struct Case {
        SkinDamage damage;
        const char* what;
    };
    // The two damages stop the load at different kinds of value, a mask's fixed column and a
    // gradient; what is only there for the failure messages.
    for (const Case& c : {Case{SkinDamage::BadNumber, "a fixed column"}, Case{SkinDamage::BadGradient, "a gradient word"}}) {
        // Each case starts from a newly loaded skin, so nothing the first failure might leave
        // behind can affect the second.
        auto m = Load(SecondSkin());
        const std::size_t sections = m->Sections.size(), masks = m->Masks.size();
        // The pointer is kept to show that the very same bitmap object is still in use after the
        // failure, not an equal one built again.
        TBitmap* master = m->MasterBitmap;
        const TColor colour = m->Sections[1].Color;
        const String dir = folder_ + "\\bad";
        MakeFolderSkin(dir, DamagedSkin(c.damage));
        // The load has to throw before it replaces any table, as the checks below compare with the
        // state from before the call.
        EXPECT_THROW(LoadSkinInto(*m, dir), EConvertError) << c.what;
        EXPECT_EQ(sections, m->Sections.size()) << c.what;
        EXPECT_EQ(masks, m->Masks.size()) << c.what;
        EXPECT_EQ(master, m->MasterBitmap) << c.what;
        EXPECT_EQ(colour, m->Sections[1].Color) << c.what;
        EXPECT_EQ("XMLTsavmiron second", m->SkinData->AuthorText) << c.what;
        // Both cases write to the same folder, so the files of the first have to go before the
        // second is made.
        RemoveFolder(dir);
    }
}

TEST_F(SkinLoader, APackCutShortLoadsNothing)
{
    const String file = folder_ + "\\Cut.vdz";
    WriteFileBytes(file, CutShort(PackBytes(DemoSkin())));
    TsSkinManager m(nullptr);
    // Which exception comes is left open; what counts is that the load fails and that the new
    // manager's tables stay empty.
    EXPECT_ANY_THROW(LoadSkinInto(m, file));
    EXPECT_TRUE(m.Sections.empty());
    EXPECT_TRUE(m.Masks.empty());
}

TEST_F(SkinLoader, CommonSectionsAreMergedAfterTheSkinsOwn)
{
    // The names BUTTON and button differ only in case, and the two colours differ as well, so the
    // checks can tell which of the sections a value came from.
    const String common = "; shared by every skin\r\n"
                          "[BUTTON]\r\nCOLOR=$0000FF\r\n"
                          "[button]\r\nCOLOR=$00FF00\r\n"
                          "[TOOLBTN]\r\nPARENTCLASS=button\r\nglow=-1\r\nFontColor=0x102030\r\nGRADIENTDATA=1;2;100;1;0\r\n";
    auto m = LoadWith("", common);
    EXPECT_EQ(0x7FC4FF, Section(*m, "BUTTON").Color) << "an existing section is left alone";
    EXPECT_EQ(0x00FF00, Section(*m, "button").Color) << "different in case only: a new section";
    const TsGeneralData& tool = Section(*m, "TOOLBTN");
    // The parent's name is stored in capitals although the text says button. TOOLBTN therefore
    // inherits from the skin's BUTTON, 0x7FC4FF, and not from the common section button with
    // 0x00FF00.
    EXPECT_EQ("BUTTON", tool.ParentClass);
    EXPECT_EQ(0x7FC4FF, tool.Color) << "the parent's value";
    EXPECT_EQ(1, tool.Glow) << "-1 takes the parent's";
    EXPECT_EQ(0x102030, tool.FontColor) << "key names without case, 0x numbers";
    // BUTTON has 4 states, so this number is not taken from the parent.
    EXPECT_EQ(3, tool.States);
    EXPECT_EQ(tool.HotColor, tool.Props[1].Color);
    EXPECT_EQ(1, (*tool.GradientSteps)[0].Mode);
}
