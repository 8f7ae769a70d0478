// Controls whose own colour is a system colour (clInfoBk) under a skin: a
// wrapped list view whose column headers are half see-through over the
// list's colour, and an edit that keeps its own colour with a frame wider
// than its skin border. Both are golden pictures; the system colour must
// show as the colour the system gives it wherever it reaches the pixels.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ListViews.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxListWnd.h"
#include "tests/skin/controls/GoldenPictures.h"
#include "tests/skin/engine/SkinMaker.h"

#include <commctrl.h>

namespace {

// The demo skin with column headers half see-through, and an edit section
// of its own colour with a thin border.
const char* const kExtra = "[COLHEADER]\r\nCOLOR=$4080C0\r\nTRANSPARENCY=50\r\nFONTCOLOR=0\r\nSTATES=1\r\n";

struct ColourFixture {
    String folder = MakeTempFolder("xmlt-syscolour");
    std::unique_ptr<TsSkinManager> manager{new TsSkinManager(nullptr)};
    TForm* form = nullptr;
    TListView* list = nullptr;
    TPanel* panel = nullptr;
    TEdit* edit = nullptr;

    ColourFixture()
    {
        MakeFolderSkin(folder + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + kExtra));
        LoadSkinInto(*manager, folder + "\\demo");
        manager->SkinData->IsActive = true;
        DefaultManager = manager.get();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(60, 60, 360, 260);
        list = new TListView(form);
        list->SetParent(form);
        list->SetBounds(10, 10, 320, 110);
        list->SetViewStyle(vsReport);
        list->SetColor(clInfoBk);
        list->AddColumn("Имя", 150);
        list->AddColumn("Размер", 120);
        for (int i = 0; i < 3; ++i)
            list->AddItem("строка " + std::to_string(i));
        panel = new TPanel(form);
        panel->SetParent(form);
        panel->SetBounds(10, 130, 320, 80);
        edit = new TEdit(panel);
        edit->SetParent(panel);
        edit->SetBounds(20, 20, 200, 30);
        edit->SetColor(clInfoBk);
        form->Show();
    }
    ~ColourFixture()
    {
        form->Free();
        DefaultManager = nullptr;
        manager.reset();
        RemoveFolder(folder);
    }
};

void ExpectGolden(const WindowPicture& picture, const char* name)
{
    const String error = CompareWithGolden(picture, name);
    EXPECT_TRUE(error.empty()) << error;
}

} // namespace

TEST(SystemColours, HalfSeeThroughHeadersOverTheListsOwnColour)
{
    ColourFixture f;
    const Integer section = f.manager->GetSkinIndex("COLHEADER");
    ASSERT_GE(section, 0);
    ASSERT_EQ(50, f.manager->Sections[static_cast<std::size_t>(section)].Transparency);
    // The list keeps its own colour: the skin's edit colour is not put in.
    std::unique_ptr<TsCommonData> link(new TsCommonData(f.list, true));
    link->SetCustomColor(true);
    auto* list = New<TvxListViewWnd>(f.list->Handle(), link.get(), f.manager.get(), "EDIT", true);
    TvxMainWnd* wrapper = list;
    const HWND header = list->HeaderWindow;
    ASSERT_NE(nullptr, header);
    RedrawWindow(f.list->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Application->ProcessMessages();
    const WindowPicture picture = CapturePicture(header, true);
    // Half the header colour, half the list's: never near black.
    const COLORREF info = ColorToRGB(clInfoBk);
    const std::uint32_t expected = (((0xC0 + GetRValue(info)) / 2) << 16) | (((0x80 + GetGValue(info)) / 2) << 8) |
                                   ((0x40 + GetBValue(info)) / 2);
    const std::uint32_t seen = picture.At(picture.width - 4, picture.height / 2);
    for (int shift : {0, 8, 16})
        EXPECT_NEAR(static_cast<int>((expected >> shift) & 0xFF), static_cast<int>((seen >> shift) & 0xFF), 1)
            << std::hex << "header 0x" << seen << ", expected 0x" << expected;
    ExpectGolden(picture, "syscolour-header");
    UnlinkScrollWnd(f.list->Handle(), true, false, wrapper);
}

TEST(SystemColours, AFrameInTheEditsOwnColour)
{
    ColourFixture f;
    std::unique_ptr<TsCommonData> link(new TsCommonData(f.edit, true));
    link->SetSkinSection("EDIT");
    link->SetCustomColor(true);
    ASSERT_TRUE(link->IsSkinned());
    Application->ProcessMessages();
    const TRect whole{0, 0, f.edit->Width(), f.edit->Height()};
    TRect client;
    HDC dc = GetWindowDC(f.edit->Handle());
    // A frame of 6 pixels: the skin's border, then strips of the edit's colour.
    PaintControlBorder(dc, whole, 6, link.get(), 0, client);
    ReleaseDC(f.edit->Handle(), dc);
    const WindowPicture picture = CapturePicture(f.edit->Handle(), true);
    EXPECT_EQ(ColorToRGB(clInfoBk) & 0xFFFFFF,
              ((picture.At(5, picture.height / 2) & 0xFF) << 16) | (picture.At(5, picture.height / 2) & 0xFF00) |
                  ((picture.At(5, picture.height / 2) >> 16) & 0xFF))
        << "the strip beyond the skin's border";
    ExpectGolden(picture, "syscolour-edit");
}
