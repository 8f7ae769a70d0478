// The rich-text editor: the modal form over a rich-text object's content,
// driven as its user would, and the designer's context-menu commands.
#include <gtest/gtest.h>
#include <cstdlib>
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "report/engine/qvbCtrls.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEditor.h"
#include "report/engine/qvbUnicodeCtrls.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "classlib/core/Format.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/report/model/HostTools.h"

namespace {

String Rtf(const String& body)
{
    return "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset204 Tahoma;}}\\pard\\f0\\fs20 " + body +
           "}";
}

String Content(TVkCustomRichEdit* edit)
{
    TStringStream s;
    edit->Lines()->SaveToStream(&s);
    return s.DataString();
}

// A left click on a tool button, given by the mouse to its bar.
void Press(TToolButton* button)
{
    HWND bar = button->Parent()->Handle();
    LPARAM at = MAKELPARAM(button->Left() + button->Width() / 2, button->Top() + button->Height() / 2);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageA(bar, WM_LBUTTONUP, 0, at);
}

// Picks a font from the open list as the user does: the selection moves,
// then the list closes.
void ChooseFont(TqvbFontComboBox* box, const String& name)
{
    box->SetItemIndex(box->Items()->IndexOf(name));
    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_SELCHANGE), 0);
    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), 0);
}

const char* const kRecentFontsKey = "Software\\Larquent\\MRUFont";

struct ExpressionSource : TObject {
    String answer;
    void Ask(TObject*, String& expression) { expression = answer; }
};

struct RichEditorFixture : ::testing::Test {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbReportPage* page = new TqvbReportPage(report);
    TqvbReportTitle* band = new TqvbReportTitle(page);
    TqvbRichView* rich = new TqvbRichView(band);
    ExpressionSource expressions;

    RichEditorFixture()
    {
        rich->SetName("Rich1");
        TStringStream s(Rtf("Текст отчёта\\par"));
        rich->RichEdit()->Lines()->LoadFromStream(&s);
    }
    ~RichEditorFixture() override { report->Free(); }

    // Opens the editor on the object as a designer does; action runs while
    // it is up and ends by pressing one of its buttons.
    bool Edit(const std::function<void(TqvbRichEditorForm*)>& action)
    {
        driver::Until([&] {
            HWND wnd = driver::FindThreadWindow("TqvbRichEditorForm");
            if (!wnd || !IsWindowVisible(wnd))
                return false;
            auto* form = dynamic_cast<TqvbRichEditorForm*>(FindControl(wnd));
            form->OnAskExpression = TqvbAskExpressionEvent(&expressions, &ExpressionSource::Ask);
            action(form);
            return true;
        });
        TqvbRichEditor editor;
        editor.Component = rich;
        return editor.EditComponent();
    }

    // A picture of the form as the screen shows it, taken by the host's
    // screen grabber, when XMLT_PICTURE_DIR names a folder for it.
    static void SavePicture(TqvbRichEditorForm* form)
    {
        const char* dir = std::getenv("XMLT_PICTURE_DIR");
        if (!dir)
            return;
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        driver::PumpUntil([] { return false; }, 300);
        RECT r{};
        GetWindowRect(form->Handle(), &r);
        RunHostTool("import", Format("-window root -crop %dx%d+%d+%d ", static_cast<int>(r.right - r.left),
                                     static_cast<int>(r.bottom - r.top), static_cast<int>(r.left),
                                     static_cast<int>(r.top)) +
                                  String(dir) + "/rich_editor.png");
    }
};

} // namespace

TEST_F(RichEditorFixture, OkTakesTheEditedContentWithItsFormatting)
{
    bool ok = Edit([](TqvbRichEditorForm* form) {
        EXPECT_EQ(form->EditBox->Lines()->Strings(0), "Текст отчёта");
        EXPECT_TRUE(IsWindowUnicode(form->EditBox->Handle()));
        form->EditBox->SelectRange(0, 5, false);
        Press(form->BoldB);
        EXPECT_TRUE(form->BoldB->Down());
        form->EditBox->SelectRange(6, 6, false);
        form->EditBox->SetSelText("нового ");
        SavePicture(form);
        Press(form->OkB);
    });
    EXPECT_TRUE(ok);
    TVkRichEdit* edit = rich->RichEdit();
    EXPECT_EQ(edit->Lines()->Strings(0), "Текст нового отчёта");
    edit->SelectRange(0, 5, false);
    EXPECT_TRUE(edit->SelAttributes()->Style().Contains(fsBold));
    edit->SelectRange(6, 12, false);
    EXPECT_FALSE(edit->SelAttributes()->Style().Contains(fsBold));
}

TEST_F(RichEditorFixture, CancelLeavesTheObjectAsItWas)
{
    String before = Content(rich->RichEdit());
    bool ok = Edit([](TqvbRichEditorForm* form) {
        form->EditBox->SelectRange(0, 0, false);
        form->EditBox->SetSelText("лишнее ");
        Press(form->CancelB);
    });
    EXPECT_FALSE(ok);
    EXPECT_EQ(Content(rich->RichEdit()), before);
}

TEST_F(RichEditorFixture, ButtonsFollowTheSelectionAndSetItsFormat)
{
    Edit([](TqvbRichEditorForm* form) {
        TVkUnicodeRichEdit* box = form->EditBox;
        box->SelectRange(0, 5, false);
        form->FontSizeCB->SetText("14");
        form->FontSizeCBChange(form);
        Press(form->CenterAlignB);
        box->SelectRange(1, 2, false);
        form->SelectionChange(form); // as the control reports a new selection
        EXPECT_EQ(form->FontSizeCB->Text(), "14");
        // the name box follows the selection's face; one the system lacks
        // leaves it blank
        bool hasTahoma = form->FontNameCB->Items()->IndexOf("Tahoma") >= 0;
        EXPECT_EQ(form->FontNameCB->Text(), hasTahoma ? "Tahoma" : "");
        box->SelectRange(2, 3, false);
        ChooseFont(form->FontNameCB, "Courier New");
        box->SelectRange(0, 1, false);
        form->SelectionChange(form);
        EXPECT_EQ(form->FontNameCB->Text(), hasTahoma ? "Tahoma" : "");
        box->SelectRange(2, 3, false);
        form->SelectionChange(form);
        EXPECT_EQ(form->FontNameCB->Text(), "Courier New");
        // the system's font families are offered, more than the form text's five
        EXPECT_GT(form->FontNameCB->Items()->Count(), 5);
        EXPECT_GE(form->FontNameCB->Items()->IndexOf("Courier New"), 0);
        EXPECT_TRUE(form->CenterAlignB->Down());
        EXPECT_FALSE(form->LeftAlignB->Down());
        EXPECT_FALSE(form->BoldB->Down());
        EXPECT_EQ(box->Paragraph()->Alignment(), 2);
        // an invalid size is the class library's conversion error
        form->FontSizeCB->SetText("abc");
        EXPECT_THROW(form->FontSizeCBChange(form), EConvertError);
        Press(form->OkB);
    });
    rich->RichEdit()->SelectRange(0, 1, false);
    EXPECT_EQ(rich->RichEdit()->SelAttributes()->Size(), 14);
}

TEST_F(RichEditorFixture, ExpressionFromTheDesignerIsInsertedAndSelected)
{
    struct Case {
        const char* delimiters;
        const char* answer;
        const char* inserted;
    };
    const Case cases[] = {{"[,]", "<Value>", "[Value]"}, {"[,]", "<a<b>", "[<a<b>]"}, {"<%,%>", "1+1", "<%1+1%>"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        rich->SetExpressionDelimiters(c.delimiters);
        expressions.answer = c.answer;
        Edit([&](TqvbRichEditorForm* form) {
            form->EditBox->SelectRange(0, 0, false);
            form->ExprBClick(form);
            EXPECT_EQ(form->EditBox->SelText(), c.inserted);
            Press(form->CancelB);
        });
    }
}

TEST_F(RichEditorFixture, EveryCaptionAndHintIsWords)
{
    Edit([](TqvbRichEditorForm* form) {
        auto words = [](const String& text) {
            return !text.empty() && text.find_first_not_of("0123456789") != String::npos;
        };
        EXPECT_TRUE(words(form->Caption())) << form->Caption();
        EXPECT_EQ(form->OkB->Hint(), GetResourceTextByNumber(1));
        EXPECT_EQ(form->BoldB->Hint(), "Полужирный");
        int images = GetResourceStore()->GetDesignButtonImages()->Count();
        int buttons = 0;
        for (int i = 0; i < form->ComponentCount(); ++i) {
            auto* control = dynamic_cast<TControl*>(form->Components(i));
            if (!control)
                continue;
            SCOPED_TRACE(control->Name());
            EXPECT_TRUE(control->Hint().empty() || words(control->Hint())) << control->Hint();
            auto* button = dynamic_cast<TToolButton*>(control);
            if (button && button->Style() != tbsSeparator) {
                ++buttons;
                EXPECT_TRUE(words(button->Hint()));
                EXPECT_EQ(button->Parent(), form->SpeedBar);
                // a picture of the design strip, or the caption in its place
                if (button->ImageIndex() < 0)
                    EXPECT_TRUE(words(button->Caption())) << button->Caption();
                else
                    EXPECT_LT(button->ImageIndex(), images);
            }
        }
        EXPECT_EQ(buttons, 15);
        EXPECT_TRUE(words(form->FontNameCB->Hint()));
        EXPECT_TRUE(words(form->FontSizeCB->Hint()));
        Press(form->CancelB);
    });
}

TEST_F(RichEditorFixture, FontBoxOffersTheRecentFontsFirst)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, kRecentFontsKey);
    Edit([](TqvbRichEditorForm* form) {
        TqvbFontComboBox* box = form->FontNameCB;
        EXPECT_EQ(box->RecentCount(), -1);
        form->EditBox->SelectRange(0, 5, false);
        ChooseFont(box, "Courier New");
        EXPECT_EQ(box->Items()->Strings(0), "Courier New");
        EXPECT_EQ(form->FontSizeCB->Items()->Count(), 19);
        Press(form->OkB);
    });
    rich->RichEdit()->SelectRange(0, 5, false);
    EXPECT_EQ(rich->RichEdit()->SelAttributes()->FontName(), "Courier New");
    rich->RichEdit()->SelectRange(6, 8, false);
    EXPECT_EQ(rich->RichEdit()->SelAttributes()->FontName(), "Tahoma");
    // the next editor offers it on top, ahead of the sorted families
    Edit([](TqvbRichEditorForm* form) {
        EXPECT_EQ(form->FontNameCB->RecentCount(), 0);
        EXPECT_EQ(form->FontNameCB->Items()->Strings(0), "Courier New");
        Press(form->CancelB);
    });
    RegDeleteTreeA(HKEY_CURRENT_USER, kRecentFontsKey);
}

TEST_F(RichEditorFixture, ContextMenuCommands)
{
    TPopupMenu menu(nullptr);
    TqvbRichEditor editor;
    editor.Component = rich;
    editor.Menu = &menu;
    editor.FillMenu();
    std::vector<std::pair<String, int>> items;
    for (int i = 0; i < menu.Items()->Count(); ++i)
        items.push_back({menu.Items()->Items(i)->Caption(), static_cast<int>(menu.Items()->Items(i)->Tag())});
    EXPECT_EQ(items, (std::vector<std::pair<String, int>>{{"mvExpr", 1},
                                                           {"-", -1},
                                                           {"mvStretch", 2},
                                                           {"mvStretchToMax", 3},
                                                           {"mvShift", 50},
                                                           {"mvShiftOver", 51},
                                                           {"mvVisible", 52},
                                                           {"mvPrintable", 53}}));
    EXPECT_TRUE(menu.Items()->Items(0)->Checked()); // expressions allowed

    struct Case {
        int tag;
        bool checked;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {1, false, [&] { return !rich->AllowExpressions(); }},
        {2, true, [&] { return rich->StretchMode() == smActualHeight; }},
        {3, true, [&] { return rich->StretchMode() == smMaxHeight; }},
        {3, false, [&] { return rich->StretchMode() == smDontStretch; }},
        {51, true, [&] { return rich->ShiftMode() == smWhenOverlapped; }},
        {53, false, [&] { return !rich->Printable(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_TRUE(editor.ExecuteMenuItem(c.tag, c.checked));
        EXPECT_TRUE(c.holds());
    }
    // an object that may not be modified stays as it is
    rich->SetRestrictions(TqvbRestrictions{rfDontModify});
    EXPECT_FALSE(editor.ExecuteMenuItem(52, false));
    EXPECT_TRUE(rich->Visible());
}

TEST(RichEditorRegistry, RichObjectsHaveTheirEditor)
{
    TqvbComponentEditorCollection* editors = GetComponentEditorRegistry();
    bool found = false;
    for (int i = 0; i < editors->Count(); ++i)
        if (editors->GetItem(i)->ComponentClass == TqvbRichView::StaticClass())
            found = editors->GetItem(i)->EditorClass == TqvbRichEditor::StaticClass();
    EXPECT_TRUE(found);
}
