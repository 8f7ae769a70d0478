/*
 * Tests the registries of object classes and property editors, and the editors themselves, on
 * small classes made for the purpose. An editor is pointed at a property by name with SetTarget;
 * GetValue and SetValue then carry it as text, GetValues fills the list of choices, and Edit moves
 * to the next choice or opens a dialog. The last test has editors paint their items into a bitmap
 * and checks single pixels. The font dialog test opens a real window, which a timer callback
 * confirms.
 */
#include <gtest/gtest.h>
#include <vector>
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/Messages.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDsgnIntf.h"

namespace {

// Stand-ins for object kinds of the three categories.
class TqvbDataSet : public TComponent {
    XMLT_CLASS(TqvbDataSet, TComponent)
    explicit TqvbDataSet(TComponent* owner) : TComponent(owner) {}
};
// Registered in place of its base, so the data category has to be found through an ancestor.
// TTestView below descends from neither category's base and falls to the report category.
class TTestUserDataSet : public TqvbDataSet {
    XMLT_CLASS(TTestUserDataSet, TqvbDataSet)
    explicit TTestUserDataSet(TComponent* owner) : TqvbDataSet(owner) {}
};
class TqvbDialogControl : public TComponent {
    XMLT_CLASS(TqvbDialogControl, TComponent)
    explicit TqvbDialogControl(TComponent* owner) : TComponent(owner) {}
};
class TTestView : public TComponent {
    XMLT_CLASS(TTestView, TComponent)
    explicit TTestView(TComponent* owner) : TComponent(owner) {}
};

// The object whose properties the editors change. SetTarget finds a property by its published
// name, so the names below must match those used in the tests. The font is created with the
// object, deleted by it and published read-only.
class TEdited : public TComponent {
    XMLT_CLASS(TEdited, TComponent)
    explicit TEdited(TComponent* owner) : TComponent(owner) {}
    ~TEdited() override { delete Font; }
    int Color = clRed;
    int Result = 0;
    double When = 0;
    int Key = 0;
    int Cursor = 0;
    TFont* Font = new TFont;
    XMLT_PUBLISHED
    {
        p.Property("Color", &TEdited::Color);
        p.Property("Result", &TEdited::Result);
        p.Property("When", &TEdited::When);
        p.Property("Key", &TEdited::Key);
        p.Property("Cursor", &TEdited::Cursor);
        p.ReadOnly("Font", &TEdited::Font);
    }
};

// Set by the timer callback, so the test can tell that a dialog really came up.
HWND fontDialog = nullptr;
// Presses OK in the font dialog once it is up.
void CALLBACK ConfirmFontDialog(HWND, UINT, UINT_PTR id, DWORD)
{
    // The callback runs on the test's own thread, inside the dialog's message loop, so the active
    // window is the dialog once it is shown. Until then the function returns and the timer simply
    // fires again; #32770 is the window class of standard dialogs.
    HWND dlg = GetActiveWindow();
    char cls[32] = {};
    if (!dlg || !GetClassNameA(dlg, cls, sizeof(cls)) || String(cls) != "#32770")
        return;
    // Stopped before OK is posted, so a second tick cannot press it again.
    KillTimer(nullptr, id);
    fontDialog = dlg;
    PostMessageA(dlg, WM_COMMAND, IDOK, 0);
}

} // namespace

TEST(ReportRegistries, ObjectClassesWithDerivedCategories)
{
    TqvbObjectCollection reg;
    reg.AddObjectClass(TTestUserDataSet::StaticClass(), nullptr);
    reg.AddObjectClass(TqvbDialogControl::StaticClass(), nullptr);
    reg.AddObjectClass(TTestView::StaticClass(), nullptr, 0, 3, 0, "", "Вид");
    reg.AddObjectClass(TTestView::StaticClass(), nullptr);        // same class and flags: ignored
    reg.AddObjectClass(TTestView::StaticClass(), nullptr, 0, -1, 1); // other flags: a second entry
    // Five calls leave four entries, since the repeated one was ignored. Removing the class below
    // drops both of its entries and leaves two.
    ASSERT_EQ(reg.Count(), 4);
    EXPECT_EQ(reg.GetItem(0)->Category, qvbCategoryData);
    EXPECT_EQ(reg.GetItem(1)->Category, qvbCategoryDialog);
    EXPECT_EQ(reg.GetItem(2)->Category, qvbCategoryReport);
    EXPECT_EQ(reg.GetItem(2)->ButtonHint, "Вид");
    EXPECT_EQ(GetClass("TTestView"), TTestView::StaticClass()); // registered for streaming
    reg.RemoveObjectClass(TTestView::StaticClass());
    EXPECT_EQ(reg.Count(), 2);
}

TEST(ReportRegistries, GlobalRegistriesAndStandardEditors)
{
    EXPECT_EQ(GetExportFilterRegistry()->Count(), 0); // no export filters in this system
    TqvbPropertyEditorCollection* r = GetPropertyEditorRegistry();
    // The order of registration is part of the check: the first two entries are looked up by
    // index.
    ASSERT_GE(r->Count(), 8);
    EXPECT_EQ(r->GetItem(0)->PropertyName, "Name");
    EXPECT_EQ(r->GetItem(1)->EditorClass, TqvbColorProperty::StaticClass());
    EXPECT_EQ(r->EventEditorIndex, -1);
}

TEST(ReportPropertyEditors, ValuesAndCycling)
{
    TEdited obj(nullptr);
    TqvbColorProperty color;
    color.SetTarget({&obj}, "Color");
    EXPECT_EQ(color.GetValue(), "clRed");
    color.SetValue("clBlue");
    EXPECT_EQ(obj.Color, clBlue);
    // A colour keeps red in its low byte, so the number 255 is the same value as clRed.
    color.SetValue("255");
    EXPECT_EQ(obj.Color, clRed);
    color.GetValues();
    EXPECT_GE(color.Values()->IndexOf("clBtnFace"), 0);
    EXPECT_TRUE(color.Values()->Sorted() == false);

    TqvbModalResultProperty mr;
    mr.SetTarget({&obj}, "Result");
    EXPECT_EQ(mr.GetValue(), "mrNone");
    EXPECT_TRUE(mr.Edit()); // the next name of the list
    EXPECT_EQ(obj.Result, 1);
    mr.SetValue("MRYESTOALL");
    EXPECT_EQ(obj.Result, 10);
    EXPECT_TRUE(mr.Edit()); // after the last comes the first
    EXPECT_EQ(obj.Result, 0);
    // A value that has no name in the list is shown as its number.
    obj.Result = 42;
    EXPECT_EQ(mr.GetValue(), "42");

    TqvbDateProperty date;
    date.SetTarget({&obj}, "When");
    EXPECT_EQ(date.GetValue(), "");
    // The date goes out as text and back in, so the test holds whatever date format the system
    // uses. Zero stands for no date and is shown as an empty string.
    obj.When = EncodeDate(2024, 3, 5);
    date.SetValue(date.GetValue());
    EXPECT_EQ(obj.When, EncodeDate(2024, 3, 5));
    date.SetValue("");
    EXPECT_EQ(obj.When, 0);

    TqvbPropertyEditor base;
    EXPECT_EQ(base.GetValue(), "(Unknown)");
    EXPECT_FALSE(base.Edit());
}

TEST(ReportPropertyEditors, ShortCutsAndCursors)
{
    EXPECT_EQ(StandardShortCuts().size(), 108u);
    // The low byte is the key code and the high bits are the modifiers: 0x2000 Shift, 0x4000 Ctrl,
    // 0x8000 Alt. So 0xC05A is Ctrl and Alt with 0x5A, the letter Z. Each row is checked in both
    // directions.
    struct Case {
        Word value;
        const char* text;
    } keys[] = {
        {0x4041, "Ctrl+A"}, {0xC05A, "Ctrl+Alt+Z"}, {0x0070, "F1"}, {0x607B, "Shift+Ctrl+F12"},
        {0x002D, "Ins"}, {0x202E, "Shift+Del"}, {0x8008, "Alt+BkSp"}, {0xA008, "Shift+Alt+BkSp"},
    };
    for (const Case& c : keys) {
        EXPECT_EQ(ShortCutToText(c.value), c.text);
        EXPECT_EQ(TextToShortCut(c.text), c.value) << c.text;
    }
    EXPECT_EQ(StandardShortCuts().front(), 0x4041);
    EXPECT_EQ(StandardShortCuts().back(), 0xA008);

    TEdited obj(nullptr);
    TqvbShortCutProperty sc;
    sc.SetTarget({&obj}, "Key");
    EXPECT_EQ(sc.GetValue(), "(None)");
    sc.SetValue("ctrl+s");
    EXPECT_EQ(obj.Key, 0x4053);
    EXPECT_EQ(sc.GetValue(), "Ctrl+S");
    sc.SetValue("(none)");
    EXPECT_EQ(obj.Key, 0);
    sc.GetValues();
    // The 108 standard shortcuts and "(None)".
    EXPECT_EQ(sc.Values()->Count(), 109);

    TqvbCursorProperty cur;
    cur.SetTarget({&obj}, "Cursor");
    EXPECT_EQ(cur.GetValue(), "crDefault");
    cur.SetValue("crHandPoint");
    EXPECT_EQ(obj.Cursor, -21);
    cur.SetValue("5");
    EXPECT_EQ(cur.GetValue(), "5");
}

TEST(ReportPropertyEditors, FontDialog)
{
    TEdited obj(nullptr);
    obj.Font->SetName("Arial");
    obj.Font->SetSize(14);
    TqvbFontProperty font;
    font.SetTarget({&obj}, "Font");
    EXPECT_EQ(font.GetValue(), "(TFont)");
    fontDialog = nullptr;
    // Edit does not return until the dialog closes, so the timer has to be running beforehand; the
    // dialog's message loop delivers its ticks.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &ConfirmFontDialog);
    EXPECT_TRUE(font.Edit()); // confirmed unchanged
    // Needed if no dialog was ever confirmed; otherwise the callback has already stopped the
    // timer.
    KillTimer(nullptr, timer);
    EXPECT_NE(fontDialog, nullptr);
    EXPECT_EQ(obj.Font->Name(), "Arial");
    EXPECT_EQ(obj.Font->Size(), 14);
}

TEST(ReportComponentEditors, MenuItems)
{
    TPopupMenu menu(nullptr);
    TqvbComponentEditor editor;
    editor.Menu = &menu;
    TMenuItem* item = editor.AddMenuItem("Правка", 7, true);
    EXPECT_EQ(menu.Items()->Count(), 1);
    EXPECT_EQ(item->Tag(), 7);
    EXPECT_TRUE(item->Checked());
    EXPECT_EQ(item->Owner(), &menu);
    // The base editor carries out no menu command of its own, so the result is false even for the
    // item just added.
    EXPECT_FALSE(editor.ExecuteMenuItem(7, true));
}

namespace {
// The columns of a drawn item row that hold anything but the background.
std::vector<int> InkedColumns(TCanvas* canvas, const TRect& rect, TColor background)
{
    // A column is added once, at its first differing pixel, and from left to right, so front() is
    // where the drawing begins.
    std::vector<int> columns;
    for (int x = rect.Left; x < rect.Right; ++x)
        for (int y = rect.Top; y < rect.Bottom; ++y)
            if (canvas->Pixels(x, y) != background) {
                columns.push_back(x);
                break;
            }
    return columns;
}
} // namespace

// A drop-down item and the inspector's value: the text after the room of
// ItemHeight, and for colours a framed square of the colour in that room.
// The drop-down item is drawn the way the list draws it: an owner-drawn
// combo box given the item's device context, calling the editor from its
// OnDrawItem.
TEST(ReportPropertyEditors, OwnerDrawnItems)
{
    TEdited obj(nullptr);
    TqvbColorProperty color;
    color.SetTarget({&obj}, "Color");
    color.GetValues();
    TqvbModalResultProperty result;
    result.SetTarget({&obj}, "Result");
    result.GetValues();
    result.ItemHeight = 24; // a wider room than the default
    const TColor gray = static_cast<TColor>(0x808080);

    // Passes the combo box's draw event on to the editor of the current case, whose method takes
    // the same values in another order.
    struct ListOf {
        TqvbPropertyEditor* editor;
        void Draw(TWinControl* control, int index, TRect rect, bool selected)
        {
            editor->DrawListBoxItem(control, index, selected, rect);
        }
    } list{nullptr};
    TComboBox* combo = New<TComboBox>(nullptr);
    combo->SetStyle(csOwnerDrawFixed);
    combo->SetColor(clWhite);
    combo->Font()->SetColor(clBlack);
    combo->OnDrawItem = TDrawItemEvent(&list, &ListOf::Draw);

    struct Case {
        const char* what;
        TqvbPropertyEditor* editor;
        String item; // empty: the inspector's value (DrawItem)
        TColor square; // clWhite: none
        int textFrom;
    } cases[] = {
        {"colour list item", &color, "clLime", clLime, color.ItemHeight + 4},
        {"colour value", &color, "", clRed, color.ItemHeight - 2},
        {"plain list item", &result, "mrCancel", clWhite, result.ItemHeight + 4},
        {"plain value", &result, "", clWhite, result.ItemHeight - 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A row 14 high: a square of 10 from (2, 2), clear of the text.
        const TRect rect{0, 0, 160, 14};
        TBitmap bitmap(rect.Width(), rect.Height());
        TCanvas* canvas = bitmap.Canvas();
        canvas->Brush()->SetColor(clWhite);
        canvas->FillRect(rect);
        canvas->Font()->SetColor(clBlack);
        if (c.item.empty()) {
            c.editor->DrawItem(canvas, rect);
        } else {
            // Perform runs the handler before it returns, so the editor must be in place by now.
            // The item is drawn on the bitmap because the structure carries the bitmap's device
            // context, and the zeroed state means not selected.
            list.editor = c.editor;
            DRAWITEMSTRUCT di{};
            di.CtlType = ODT_COMBOBOX;
            di.itemID = static_cast<UINT>(c.editor->Values()->IndexOf(c.item));
            di.hDC = canvas->Handle();
            di.rcItem = {rect.Left, rect.Top, rect.Right, rect.Bottom};
            combo->Perform(CN_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di));
        }
        EXPECT_EQ(canvas->Pixels(6, 6), c.square);
        if (c.square != clWhite) {
            EXPECT_EQ(canvas->Pixels(2, 2), gray) << "the square's frame";
            EXPECT_EQ(canvas->Pixels(11, 11), gray) << "a square of the row's height less 4";
            // With a row height of 14 the square is 10 wide and covers columns 2 to 11, so column
            // 12 is already background.
            EXPECT_EQ(canvas->Pixels(12, 6), clWhite);
        }
        std::vector<int> text = InkedColumns(canvas, TRect{12, 0, rect.Right, rect.Bottom}, clWhite);
        ASSERT_FALSE(text.empty()) << "no text drawn";
        // List items begin 4 pixels after the room of ItemHeight and the inspector's value 2
        // pixels before its end. Up to 3 more pixels are allowed for the blank margin of the first
        // letter.
        EXPECT_GE(text.front(), c.textFrom);
        EXPECT_LE(text.front(), c.textFrom + 3);
    }
    // Made without an owner, so nothing else frees it.
    combo->Free();

    // A control that draws no items of its own has no canvas for them.
    TListBox* box = New<TListBox>(nullptr);
    EXPECT_THROW(color.DrawListBoxItem(box, 0, false, TRect{0, 0, 160, 14}), EInvalidOperation);
    box->Free();
}
