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

#include <commctrl.h>
#include <shellapi.h>

namespace {

// One column of the gallery at x, its controls made with the default
// manager as it stands.
void AddColumn(TForm* form, int x, const char* title, const String& shellRoot)
{
    auto* heading = new TsLabel(form);
    heading->SetParent(form);
    heading->SetBounds(x, 8, 200, 16);
    heading->SetCaption(title);
    struct Box {
        const char* caption;
        TCheckBoxState state;
        bool enabled;
        bool readOnly;
        TAlignment alignment;
    } boxes[] = {
        {"Не отмечен", cbUnchecked, true, false, taRightJustify},
        {"Отмечен", cbChecked, true, false, taRightJustify},
        {"Неопределён", cbGrayed, true, false, taRightJustify},
        {"Недоступен", cbUnchecked, false, false, taRightJustify},
        {"Недоступен, отмечен", cbChecked, false, false, taRightJustify},
        {"Только чтение", cbChecked, true, true, taRightJustify},
        {"Текст слева", cbChecked, true, false, taLeftJustify},
    };
    int y = 32;
    for (const Box& b : boxes) {
        auto* box = New<TsCheckBox>(form);
        box->SetParent(form);
        box->SetLeft(x);
        box->SetTop(y);
        box->SetAllowGrayed(true);
        box->SetCaption(b.caption);
        box->SetState(b.state);
        box->SetEnabled(b.enabled);
        box->SetReadOnly(b.readOnly);
        box->SetAlignment(b.alignment);
        y += 26;
    }
    for (bool enabled : {true, false}) {
        auto* label = new TsLabel(form);
        label->SetParent(form);
        label->SetBounds(x, y, 200, 16);
        label->SetCaption(enabled ? "Метка" : "Метка недоступна");
        label->SetEnabled(enabled);
        y += 22;
    }
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(x, y + 18, 200, 21);
    edit->BoundLabel()->SetCaption("Каталог (связанная метка)");
    edit->BoundLabel()->SetLayout(sclTopLeft);
    edit->BoundLabel()->SetActive(true);
    y += 48;
    // Masked edits: plain, with a mask, disabled, with a password.
    struct Edit {
        const char* text;
        const char* mask;
        bool enabled;
        char password;
    } edits[] = {{"Правка", "", true, 0}, {"12-34", "00-00;1;_", true, 0}, {"Недоступна", "", false, 0},
                 {"секрет", "", true, '*'}};
    for (const Edit& e : edits) {
        auto* masked = New<TsMaskEdit>(form);
        masked->SetParent(form);
        masked->SetBounds(x, y, 200, 21);
        masked->SetEditMask(e.mask);
        masked->SetText(e.text);
        masked->SetEnabled(e.enabled);
        masked->SetPasswordChar(e.password);
        y += 26;
    }
    // Combo edits: the default glyph list's pictures, one disabled.
    for (int glyph : {1, 3, 4}) {
        auto* combo = New<TsCustomComboEdit>(form);
        combo->SetParent(form);
        combo->SetBounds(x, y, 200, 21);
        combo->SetDefaultGlyphIndex(glyph);
        combo->SetText(glyph == 1 ? "C:\\Отчёты" : glyph == 3 ? "Выбор..." : "Недоступна");
        combo->SetEnabled(glyph != 4);
        y += 26;
    }
    // Speed buttons: plain, flat, held down in a group, disabled, drop-down.
    struct Button {
        const char* caption;
        bool flat;
        bool down;
        bool enabled;
        TToolButtonStyle style;
    } buttons[] = {{"Кнопка", false, false, true, tbsButton}, {"Плоская", true, false, true, tbsButton},
                   {"Нажата", false, true, true, tbsButton},  {"Нет", false, false, false, tbsButton},
                   {"Меню", false, false, true, tbsDropDown}};
    int bx = x;
    for (const Button& b : buttons) {
        auto* button = New<TsSpeedButton>(form);
        button->SetParent(form);
        button->SetBounds(bx, y, 64, 24);
        button->SetCaption(b.caption);
        button->SetFlat(b.flat);
        button->SetGroupIndex(b.down ? 7 : 0);
        button->SetDown(b.down);
        button->SetEnabled(b.enabled);
        button->SetButtonStyle(b.style);
        bx += button->Width() + 4;
        if (bx > x + 160) {
            bx = x;
            y += 28;
        }
    }
    // A list view in report view with a selected row and a header.
    auto* list = New<TsListView>(form);
    list->SetParent(form);
    list->SetBounds(x, y + 36, 200, 110);
    list->SetViewStyle(vsReport);
    list->SetHideSelection(false);
    list->AddColumn("Страхователь", 110);
    list->AddColumn("Сумма", 70, taRightJustify);
    for (const char* name : {"Иванов", "Петрова", "Сидоров"})
        list->AddItem(name)->SubItems = {"1 200,00"};
    list->SetItemIndex(1);
    y += 36 + 110 + 8;
    // Extended combo boxes: indented items with the system's folder
    // pictures, one disabled; a shell combo box showing a folder chain.
    SHFILEINFOA info{};
    SHGetFileInfoA("C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON);
    for (bool enabled : {true, false}) {
        auto* combo = New<TsComboBoxEx>(form);
        combo->SetParent(form);
        combo->SetStyle(csExDropDownList);
        combo->SetBounds(x, y, 200, 24);
        combo->SetImages(ShellSmallImages());
        for (auto [caption, indent] : {std::pair{"Пачки", 0}, std::pair{"2024", 1}, std::pair{"Январь", 2}}) {
            TComboExItem item;
            item.Caption = caption;
            item.Indent = indent;
            item.ImageIndex = info.iIcon;
            combo->AddItem(item);
        }
        combo->SetItemIndex(enabled ? 2 : 0);
        combo->SetEnabled(enabled);
        y += 28;
    }
    auto* shell = New<TsShellComboBox>(form);
    shell->SetParent(form);
    shell->SetBounds(x, y, 200, 24);
    shell->SetRoot(shellRoot);
    TItemIdList chain = ParsePathToItemIdList(shellRoot + "\\Пачки\\2024\\Январь");
    if (chain)
        shell->ShowPath(chain);
    FreeItemIdList(chain);
}

} // namespace

TEST(Gallery, EveryControlUnskinnedAndUnderTheDemoSkin)
{
    const String folder = MakeTempFolder("xmlt-gallery");
    MakeFolderSkin(folder + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + DemoSkinSession::ComboSections()));
    for (const char* name : {"\\Отчёты", "\\Отчёты\\Пачки", "\\Отчёты\\Пачки\\2024", "\\Отчёты\\Пачки\\2024\\Январь"})
        CreateDir(folder + name);
    std::unique_ptr<TsSkinManager> manager;

    auto* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(20, 20, 240, 800);
    form->SetCaption("Галерея");
    AddColumn(form, 10, "Элементы", folder + "\\Отчёты");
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
