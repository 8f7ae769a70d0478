// The rich-text editor: the modal form over a rich-text object's content,
// driven as its user would, and the designer's context-menu commands.
#include <gtest/gtest.h>
#include <cstdlib>
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEditor.h"
#include "report/engine/qvbUnicodeCtrls.h"
#include "report/model/qvbBands.h"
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
        form->BoldB->SetChecked(true); // the bold button pressed
        form->EditBox->SelectRange(6, 6, false);
        form->EditBox->SetSelText("нового ");
        SavePicture(form);
        SendMessageA(form->OkB->Handle(), BM_CLICK, 0, 0);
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
        SendMessageA(form->CancelB->Handle(), BM_CLICK, 0, 0);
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
        form->CenterAlignB->SetChecked(true);
        box->SelectRange(1, 2, false);
        form->SelectionChange(form); // as the control reports a new selection
        EXPECT_EQ(form->FontSizeCB->Text(), "14");
        EXPECT_EQ(form->FontNameCB->Text(), "Tahoma");
        // the system's font families are offered, more than the form text's five
        EXPECT_GT(form->FontNameCB->Items()->Count(), 5);
        EXPECT_GE(form->FontNameCB->Items()->IndexOf("Courier New"), 0);
        EXPECT_TRUE(form->CenterAlignB->Checked());
        EXPECT_FALSE(form->LeftAlignB->Checked());
        EXPECT_FALSE(form->BoldB->Checked());
        EXPECT_EQ(box->Paragraph()->Alignment(), 2);
        // an invalid size is the class library's conversion error
        form->FontSizeCB->SetText("abc");
        EXPECT_THROW(form->FontSizeCBChange(form), EConvertError);
        SendMessageA(form->OkB->Handle(), BM_CLICK, 0, 0);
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
            SendMessageA(form->CancelB->Handle(), BM_CLICK, 0, 0);
        });
    }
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
