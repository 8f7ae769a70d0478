// The gallery: one form with every control of the skin library's controls
// built so far, in each state, once without a skin manager and once with the
// demo skin as the default manager. The picture is written beside the build
// for a reader to look at; the test checks only that both halves were drawn.
#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sListView.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sComboBoxes.h"
#include "skin/controls/vxShellCombo.h"
#include "skin/controls/sCustomComboEdit.h"
#include "skin/controls/sMaskEdit.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/controls/sLabel.h"
#include "skin/controls/sTooledit.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/skin/engine/SkinMaker.h"
#include "DemoSkinSession.h"
#include "GalleryForm.h"

#include <commctrl.h>
#include <shellapi.h>

TEST(Gallery, EveryControlUnskinnedAndUnderTheDemoSkin)
{
    const String folder = MakeTempFolder("xmlt-gallery");
    MakeFolderSkin(folder + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + DemoSkinSession::ComboSections()));
    for (const char* name : {"\\Отчёты", "\\Отчёты\\Пачки", "\\Отчёты\\Пачки\\2024", "\\Отчёты\\Пачки\\2024\\Январь"})
        CreateDir(folder + name);
    std::unique_ptr<TsSkinManager> manager;

    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(20, 20, 460, 800);
    form->SetCaption("Галерея");
    gallery::AddColumn(form, 10, "Элементы", folder + "\\Отчёты");
    gallery::AddSecondColumn(form, 240);
    form->Show();

    // The same form painted without a manager, then with the demo skin as
    // the default manager, side by side.
    RECT r{};
    GetWindowRect(form->Handle(), &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    std::unique_ptr<TBitmap> picture(CreateBitmap32(2 * w + 8, h));
    FillRect32(picture.get(), TRect{0, 0, picture->Width(), h}, clWhite, 255);
    for (int half = 0; half < 2; ++half) {
        if (half) {
            // The skin comes to the form as it stands, the way a manager
            // placed in a program applies its skin.
            manager.reset(new TsSkinManager(nullptr));
            LoadSkinInto(*manager, folder + "\\demo");
            DefaultManager = manager.get();
            manager->ActivateSkin(false);
            manager->RepaintAll(false);
        }
        RedrawWindow(form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        Application->ProcessMessages();
        HDC dc = GetWindowDC(form->Handle());
        BitBlt(picture->Canvas()->Handle(), half * (w + 8), 0, w, h, dc, 0, 0, SRCCOPY);
        ReleaseDC(form->Handle(), dc);
    }
    for (int y = 0; y < picture->Height(); ++y)
        for (int x = 0; x < picture->Width(); ++x)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[x] |= 0xFF000000;
    WriteFileBytes(XMLT_GALLERY_PICTURE, PngBytes(*picture));

    // Both halves hold drawn boxes: more than the face colour in each.
    auto colours = [&](int x0, int x1) {
        std::set<COLORREF> seen;
        for (int y = 60; y < 200; ++y)
            for (int x = x0; x < x1; ++x)
                seen.insert(GetPixel(picture->Canvas()->Handle(), x, y));
        return seen.size();
    };
    EXPECT_GT(colours(10, w - 10), 3u);
    EXPECT_GT(colours(w + 18, 2 * w), 3u);

    manager->DeactivateSkin();
    DefaultManager = nullptr;
    form->Free();
    manager.reset();
    RemoveFolder(folder);
}
