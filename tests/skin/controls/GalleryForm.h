/*
 * Fills a form the caller has made with sample controls and leaves showing, painting and freeing
 * to that caller. AddColumn and AddSecondColumn each work down from the top at their x, with a
 * running y that every block moves past its own controls, so a row added to a table pushes down
 * what follows. Each control gets the form as owner, so freeing the form ends them all.
 * AddSquareImage only serves the second column's image list. Controls are at most 200 wide where
 * bounds are given, which fits GalleryTest's columns at 10 and 240.
 */
#pragma once
// The gallery's form: every skinned control of the library, in its states,
// in two columns. The controls' tests paint it without a manager and under
// the demo skin; the themed tests paint it under the system's visual style.
#include <utility>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/controls/sBitBtn.h"
#include "skin/controls/sCheckBox.h"
#include "skin/controls/sComboBoxes.h"
#include "skin/controls/sCustomComboEdit.h"
#include "skin/controls/sLabel.h"
#include "skin/controls/sListView.h"
#include "skin/controls/sMaskEdit.h"
#include "skin/controls/sScrollBox.h"
#include "skin/controls/sSpeedButton.h"
#include "skin/controls/sTooledit.h"
#include "skin/controls/sTreeView.h"
#include "skin/controls/vxShellCombo.h"

#include <commctrl.h>
#include <shellapi.h>

namespace gallery {

// One column of the gallery at x, its controls made with the default
// manager as it stands.
inline void AddColumn(TForm* form, int x, const char* title, const String& shellRoot)
{
    auto* heading = new TsLabel(form);
    heading->SetParent(form);
    heading->SetBounds(x, 8, 200, 16);
    heading->SetCaption(title);
    // The alignment says on which side of the box the caption stands: taRightJustify puts it to
    // the right, and only the last row turns it round.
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
    // The top of the next control, carried through the whole function. Seven boxes at 26 each take
    // it from 32 to 214, and the shell combo box at the end starts at 726, so little of
    // GalleryTest's form height of 800 is left for further rows.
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
    // The bound label sits above the edit, so the edit starts 18 below y to leave it room. The
    // step of 48 is those 18, the edit's 21 and a gap of 9.
    auto* edit = New<TsDirectoryEdit>(form);
    edit->SetParent(form);
    edit->SetBounds(x, y + 18, 200, 21);
    edit->BoundLabel()->SetCaption("Каталог (связанная метка)");
    edit->BoundLabel()->SetLayout(sclTopLeft);
    edit->BoundLabel()->SetActive(true);
    y += 48;
    // Masked edits: plain, with a mask, disabled, with a password.
    struct Edit {
        // The text goes in after the mask and has to fit it: 00-00 asks for two digits, a dash and
        // two digits, and the 1 keeps the dash as part of the text, hence "12-34". A password
        // character of 0 shows the text plainly.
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
        // Only the button shown held down gets a group, and it gets it before SetDown, since a
        // speed button outside a group does not stay down. The number only has to differ from 0.
        button->SetGroupIndex(b.down ? 7 : 0);
        button->SetDown(b.down);
        button->SetEnabled(b.enabled);
        button->SetButtonStyle(b.style);
        bx += button->Width() + 4;
        // With buttons 64 wide, bx runs x + 68, x + 136, x + 204; the third passes x + 160 and
        // starts a new row, giving rows of three and two. After the loop y is still the top of the
        // second row, so the list below adds 36: 24 for the buttons and 12 of gap.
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
    // The list does not have the focus in a painted gallery; without this its selected row would
    // not be drawn as selected.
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
        // Chosen after the items exist. The enabled box shows the deepest item, with indent 2, and
        // the disabled one the first, with indent 0.
        combo->SetItemIndex(enabled ? 2 : 0);
        combo->SetEnabled(enabled);
        y += 28;
    }
    auto* shell = New<TsShellComboBox>(form);
    shell->SetParent(form);
    shell->SetBounds(x, y, 200, 24);
    shell->SetRoot(shellRoot);
    // The folders have to be on disk under shellRoot first, as GalleryTest arranges. With no chain
    // the combo box is left at its root. The chain belongs to this function and is freed once
    // ShowPath has returned.
    TItemIdList chain = ParsePathToItemIdList(shellRoot + "\\Пачки\\2024\\Январь");
    if (chain)
        shell->ShowPath(chain);
    FreeItemIdList(chain);
}


// A 16 x 16 picture for the buttons' glyphs: a square on a clear ground.
inline void AddSquareImage(TImageList* list, std::uint32_t colour)
{
    // Pixels are written as 32-bit words with alpha in the top byte, so the format is set before
    // any row is touched. The square covers 2 to 13 both ways, 12 x 12 and opaque: 0x2E7D32
    // becomes 0xFF2E7D32. The border of two pixels stays 0, wholly clear.
    TBitmap image;
    image.SetPixelFormat(pf32bit);
    image.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            static_cast<std::uint32_t*>(image.ScanLine(y))[x] =
                x >= 2 && x < 14 && y >= 2 && y < 14 ? 0xFF000000 | colour : 0;
    list->Add(&image);
}

// The second column at x: bit buttons in their states (with a glyph, held
// down, the default button, disabled), a scroll box with controls to scroll,
// a tree view with its selected node, labels with an accelerator and cut
// with an ellipsis.
inline void AddSecondColumn(TForm* form, int x)
{
    auto* heading = new TsLabel(form);
    heading->SetParent(form);
    heading->SetBounds(x, 8, 200, 16);
    heading->SetCaption("Кнопки, прокрутка, дерево");
    // Owned by the form, because the buttons go on using the list after this function returns.
    auto* images = new TImageList(form);
    AddSquareImage(images, 0x2E7D32);
    struct Button {
        const char* caption;
        bool glyph, down, isDefault, enabled;
    } buttons[] = {{"Обычная", false, false, false, true}, {"Со значком", true, false, false, true},
                   {"Нажата", false, true, false, true},   {"По умолчанию", false, false, true, true},
                   {"Недоступна", true, false, false, false}};
    int y = 32;
    for (const Button& b : buttons) {
        auto* button = New<TsBitBtn>(form);
        button->SetParent(form);
        button->SetBounds(x, y, 200, 28);
        button->SetCaption(b.caption);
        if (b.glyph) {
            button->SetImages(images);
            button->SetImageIndex(0);
        }
        button->SetDown(b.down);
        button->SetDefault(b.isDefault);
        button->SetEnabled(b.enabled);
        y += 32;
    }
    // The six boxes inside start at 6, 32, 58, 84, 110 and 136, so the last two lie below the 110
    // pixels of height and give the box something to scroll. Their parent is the scroll box,
    // though the form owns them.
    auto* box = New<TsScrollBox>(form);
    box->SetParent(form);
    box->SetBounds(x, y + 4, 200, 110);
    for (int i = 0; i < 6; ++i) {
        auto* inner = New<TsCheckBox>(form);
        inner->SetParent(box);
        inner->SetLeft(6);
        inner->SetTop(6 + i * 26);
        inner->SetCaption(String("Пачка ") + std::to_string(i + 1));
        inner->SetChecked(i % 2 == 0);
    }
    y += 4 + 110 + 8;
    auto* tree = New<TsTreeView>(form);
    tree->SetParent(form);
    tree->SetBounds(x, y, 200, 120);
    tree->SetHideSelection(false);
    TTreeNode* root = tree->AddChild(nullptr, "Отчёты");
    TTreeNode* packs = tree->AddChild(root, "Пачки");
    tree->AddChild(packs, "2024");
    tree->AddChild(root, "Итоги");
    // Expanding comes after all nodes are added, so that the selected node, a child of the root,
    // is in view.
    tree->FullExpand();
    tree->SetSelected(packs);
    y += 120 + 8;
    struct LabelCase {
        const char* caption;
        TEllipsisPosition ellipsis;
    } labels[] = {{"&Сверить пачки", epNone},
                  {"C:\\Отчёты\\Пачки\\2024\\Январь\\очень-длинное-имя.xml", epPathEllipsis},
                  {"Текст, слишком длинный для своей метки", epEndEllipsis}};
    for (const LabelCase& l : labels) {
        auto* label = new TsLabel(form);
        label->SetParent(form);
        // Automatic sizing goes off before the bounds are set; otherwise a label would take its
        // text's width and nothing would be cut. A path loses its middle and keeps the file name,
        // while plain text loses its end.
        label->SetAutoSize(false);
        label->SetBounds(x, y, 200, 16);
        label->SetCaption(l.caption);
        label->SetEllipsisPosition(l.ellipsis);
        y += 20;
    }
}

} // namespace gallery
