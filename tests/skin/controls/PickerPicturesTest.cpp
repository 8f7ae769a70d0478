// The folder picker as the directory edit's button shows it, once without a
// skin manager and once with the demo skin as the default manager, side by
// side in one picture beside the build for a reader to look at.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sDialogPath.h"
#include "skin/controls/sScrollBox.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/controls/sTooledit.h"
#include "skin/controls/vxShellTree.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"

TEST(PickerPictures, ThePickerUnskinnedAndUnderTheDemoSkin)
{
    const String folder = MakeTempFolder("xmlt-picker");
    // The dialog section the picker's skin provider paints its frame from.
    MakeFolderSkin(folder + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + "[DIALOG]\r\nPARENTCLASS=FORM\r\n"));
    // CreateDir makes one level at a time, so a parent must stand before its subfolders in this
    // list.
    for (const char* name : {"\\Пачки", "\\Пачки\\2023", "\\Пачки\\2024", "\\Архив", "\\Отчёты"})
        CreateDir(folder + name);
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    LoadSkinInto(*manager, folder + "\\demo");

    auto* form = TCustomForm::Create<TForm>(Application);
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetParent(form);
    edit->SetRoot("rfMyComputer");
    edit->SetNoChangeDir(true);
    edit->SetDialogText("Проверяемый каталог");
    edit->SetShowRootBtns(true);
    edit->SetText(folder + "\\Пачки");
    form->Show();

    // Stays null unless the step below has run, which is what the assertion after the click
    // checks.
    std::unique_ptr<TBitmap> picture;
    int w = 0, h = 0;
    driver::Until([&] {
        TPathDialogForm* picker = PathDialogForm;
        // The global may be set before the form has a window or is shown, and only a visible
        // window can be copied.
        if (!picker || !picker->HandleAllocated() || !IsWindowVisible(picker->Handle()))
            return false;
        // Opens one level only, so the year folders appear in the picture.
        picker->sShellTreeView1->Selected()->Expand(false);
        RECT r{};
        GetWindowRect(picker->Handle(), &r);
        w = r.right - r.left;
        h = r.bottom - r.top;
        // Two shots with a white gap of 8 pixels: a picker 400 wide gives a picture 808 wide, with
        // the second shot starting at 408.
        picture.reset(CreateBitmap32(2 * w + 8, h));
        FillRect32(picture.get(), TRect{0, 0, picture->Width(), h}, clWhite, 255);
        for (int half = 0; half < 2; ++half) {
            // The same open window is painted twice, first with no default manager and then with
            // the skinned one, so the halves differ only by the skin. The frame is redrawn as
            // well, because the window DC copied below includes it.
            DefaultManager = half ? manager.get() : nullptr;
            RedrawWindow(picker->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
            Application->ProcessMessages();
            HDC dc = GetWindowDC(picker->Handle());
            BitBlt(picture->Canvas()->Handle(), half * (w + 8), 0, w, h, dc, 0, 0, SRCCOPY);
            ReleaseDC(picker->Handle(), dc);
        }
        // Cleared before the picker closes, so the global does not keep pointing at a manager that
        // is freed at the end of the test.
        DefaultManager = nullptr;
        // Ends the picker, which lets the click that opened it return.
        SendMessageA(picker->sBitBtn2->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    driver::Click(edit->Button());
    ASSERT_TRUE(picture);
    // GDI copying leaves the alpha byte unset, and the PNG would come out see-through; each pixel
    // is made opaque first.
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[x] |= 0xFF000000;
    WriteFileBytes(XMLT_PICKER_PICTURE, PngBytes(*picture));
    // The skinned buttons look unlike the unskinned ones.
    auto row = [&](int x0, int y) {
        std::vector<COLORREF> out;
        for (int x = x0; x < x0 + 60; ++x)
            out.push_back(GetPixel(picture->Canvas()->Handle(), x, y));
        return out;
    };
    const int buttonY = h - 40;
    EXPECT_NE(row(w - 150, buttonY), row(2 * w + 8 - 150, buttonY));
    form->Free();
    manager.reset();
    RemoveFolder(folder);
}

// Buttons a control or the picker makes for itself while a skin is active are
// opaque from the start: the skin paints their whole face, so the parent is
// not painted under them first.
TEST(PickerPictures, ButtonsMadeUnderAnActiveSkinAreOpaqueAtOnce)
{
    const String folder = MakeTempFolder("xmlt-opaque");
    MakeFolderSkin(folder + "\\demo", DemoSkin());
    std::unique_ptr<TsSkinManager> manager(new TsSkinManager(nullptr));
    LoadSkinInto(*manager, folder + "\\demo");
    // Set before the edit is created, since the check is about the style a button has from its
    // creation, not after a later skin change.
    DefaultManager = manager.get();

    auto* form = TCustomForm::Create<TForm>(Application);
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetParent(form);
    edit->SetShowRootBtns(true);
    EXPECT_TRUE(edit->Button()->ControlStyle().Contains(csOpaque)) << "the edit's own button";
    form->Show();

    std::vector<bool> opaque;
    driver::Until([&] {
        TPathDialogForm* picker = PathDialogForm;
        if (!picker || !picker->HandleAllocated() || !IsWindowVisible(picker->Handle()))
            return false;
        // The scroll box may hold other controls; only the speed buttons are recorded.
        for (int i = 0; i < picker->sScrollBox1->ControlCount(); ++i)
            if (auto* b = dynamic_cast<TsSpeedButton*>(picker->sScrollBox1->Controls(i)))
                opaque.push_back(b->ControlStyle().Contains(csOpaque));
        SendMessageA(picker->sBitBtn2->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    driver::Click(edit->Button());
    // Comparing with a list of four also fails when a button is missing or one too many, and when
    // the step never ran.
    EXPECT_EQ(opaque, std::vector<bool>(4, true)) << "the picker's four root buttons";

    // The form goes while its manager is still alive; then the global is cleared before the
    // manager it points to is destroyed, and the skin's folder is removed last.
    form->Free();
    DefaultManager = nullptr;
    manager.reset();
    RemoveFolder(folder);
}
