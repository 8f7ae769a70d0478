// The built-in instruction: the rich text the main form's text carries in
// qvbReport2, prepared as a report page, drawn and printed.
#include <gtest/gtest.h>
#include <cstdlib>
#include <functional>
#include <vector>

#include "app/Unit1.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Menus.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/engine/qvbRich.h"
#include "report/engine/qvbRichEdit.h"
#include "report/engine/qvbRichEditor.h"
#include "report/engine/qvbUnicodeCtrls.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "tests/app/PreviewDriver.h"
#include "tests/app/Screenshot.h"
#include "tests/classlib/core/FileTestFolder.h"
#include "tests/report/model/HostTools.h"

namespace {

class InstructionTest : public FileTestFolder {
protected:
    void SetUp() override
    {
        FileTestFolder::SetUp();
        form = TCustomForm::Create<TForm1>(Application);
        form->SetSettingsFileName(StringToWide(Path("XMLTsavmiron.ini")));
        ASSERT_NE(form->qvbReport2, nullptr);
        rich = dynamic_cast<TqvbRichView*>(form->qvbReport2->FindObject("Rich1"));
        ASSERT_NE(rich, nullptr);
    }
    void TearDown() override
    {
        form->Free();
        FileTestFolder::TearDown();
    }

    String PlainText(TqvbRichView* view)
    {
        view->PlainTextWanted = true;
        WideString text;
        view->GetPlainText(text);
        view->PlainTextWanted = false;
        return WideToString(text);
    }

    // Opens the instruction's preview and closes it once the report is
    // prepared; the prepared pages stay with the report.
    TqvbPreviewPages* Prepare(const std::function<void(TqvbPreviewForm*)>& check = {})
    {
        ClosePreviewWhenPrepared(check);
        form->N1Click(form->N1);
        return static_cast<TqvbPreviewPages*>(form->qvbReport2->PreviewPages());
    }

    TForm1* form = nullptr;
    TqvbRichView* rich = nullptr;
};

} // namespace

TEST_F(InstructionTest, FormTextCarriesTheFormattedInstruction)
{
    String text = PlainText(rich);
    for (const char* words : {"Инструкция по работе с программой", "СЗВ-6-1, СЗВ-6-2 и СЗВ-6-4", "монопольный доступ",
                              "«Сверить»", "«выводить только переплаты»", "99 копеек", "«!ПЕРЕПЛАТА!»",
                              "itogi.txt", "GoodRegNums.txt"})
        EXPECT_NE(text.find(words), String::npos) << words;
    TVkRichEdit* edit = rich->RichEdit();
    // the body: Tahoma 10 point, paragraphs with a first-line indent
    String window = edit->Text();
    int body = static_cast<int>(window.find("Программа предназначена"));
    ASSERT_GT(body, 0);
    int pairs = 0;
    for (size_t i = 0; i + 1 < static_cast<size_t>(body); ++i)
        if (window[i] == '\r' && window[i + 1] == '\n')
            ++pairs;
    edit->SelectRange(body - pairs + 3, body - pairs + 4, false);
    EXPECT_EQ(edit->SelText(), "г");
    EXPECT_EQ(edit->SelAttributes()->FontName(), "Tahoma");
    EXPECT_EQ(edit->SelAttributes()->Size(), 10);
    // The property's bytes in the form text: RTF of the system code page with
    // justified paragraphs and first-line indents, ending as the control
    // streams it out (CR LF and a zero byte).
    TResourceStream res(0, "TFORM1", MAKEINTRESOURCEA(10));
    String form(static_cast<const char*>(res.Memory()), static_cast<size_t>(res.Size()));
    size_t start = form.find("RichEdit = {");
    ASSERT_NE(start, String::npos);
    size_t end = form.find('}', start);
    String bytes;
    String hex;
    for (size_t i = start + 12; i < end; ++i)
        if (isxdigit(static_cast<unsigned char>(form[i])))
            hex += form[i];
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(bytes.compare(0, 5, "{\\rtf"), 0);
    for (const char* word : {"\\ansicpg1251", "Tahoma", "\\qj", "\\fi567", "\\fs20"})
        EXPECT_NE(bytes.find(word), String::npos) << word;
    EXPECT_EQ(bytes.substr(bytes.size() - 4), String("}\r\n", 3) + '\0');
}

TEST_F(InstructionTest, PreparedAsAPageAndDrawn)
{
    TqvbPreviewPages* pages = Prepare();
    ASSERT_GE(pages->GetPageCount(), 1);
    String all;
    for (int i = 0; i < pages->GetPageCount(); ++i)
        for (TqvbComponent* c : pages->LoadPage(i)->GetAllObjects())
            if (auto* r = dynamic_cast<TqvbRichView*>(c))
                all += PlainText(r);
    EXPECT_NE(all.find("Инструкция по работе с программой"), String::npos);
    EXPECT_NE(all.find("GoodRegNums.txt"), String::npos);

    // the first page at 96 pixels per inch: A4 is 794 by 1123
    TBitmap bmp;
    bmp.SetWidth(794);
    bmp.SetHeight(1123);
    bmp.Canvas()->Brush()->SetColor(clWhite);
    bmp.Canvas()->FillRect(Rect(0, 0, 794, 1123));
    pages->PaintPage(0, bmp.Canvas(), 1, 1, 0, 0);
    HDC dc = bmp.Canvas()->Handle();
    auto dark = [&](int top, int bottom, int left, int right) {
        int n = 0;
        for (int y = top; y < bottom; y += 2)
            for (int x = left; x < right; x += 2)
                if (GetRValue(GetPixel(dc, x, y)) < 100)
                    ++n;
        return n;
    };
    EXPECT_GT(dark(30, 400, 76, 760), 500);   // text below the top margin, right of the left one
    EXPECT_EQ(dark(0, 1123, 0, 70), 0);       // nothing in the left margin (20 mm)
    if (const char* dir = std::getenv("XMLT_PICTURE_DIR"))
        bmp.SaveToFile(IncludeTrailingPathDelimiter(WinePath(dir)) + "instruction_page1.bmp");
}

// "Инструкция" shows the instruction in a modal, maximised preview with every
// button, whose first page holds the rich text; closing it returns.
TEST_F(InstructionTest, ShownInAModalMaximisedPreview)
{
    bool shown = false, modal = false, maximised = false;
    int pages = 0;
    String firstPage;
    std::vector<String> hidden;
    Prepare([&](TqvbPreviewForm* preview) {
        shown = true;
        modal = preview->Modal();
        maximised = preview->WindowState() == wsMaximized;
        for (TToolButton* b : {preview->PrintB, preview->OpenB, preview->SaveB, preview->FindB, preview->ZoomPlusB,
                               preview->ZoomMinusB, preview->OutlineB, preview->PageSettingsB, preview->FirstB,
                               preview->LastB})
            if (!b->Visible())
                hidden.push_back(b->Name());
        TqvbPreview* control = preview->Preview();
        pages = control->PageTotal();
        if (pages > 0)
            for (TqvbComponent* c : control->Pages()->LoadPage(0)->GetAllObjects())
                if (auto* r = dynamic_cast<TqvbRichView*>(c))
                    firstPage += PlainText(r);
        SaveScreenshot(preview->Handle(), "preview-instruction");
    });
    ASSERT_TRUE(shown) << "no preview was shown";
    EXPECT_TRUE(modal);
    EXPECT_TRUE(maximised);
    EXPECT_EQ(hidden, std::vector<String>{});
    EXPECT_GE(pages, 1);
    EXPECT_NE(firstPage.find("Инструкция по работе с программой"), String::npos) << firstPage;
    EXPECT_EQ(form->qvbReport2->PreviewForm(), nullptr) << "the preview is freed when it closes";
}

// The instruction opened in the rich-text editor: its text and formatting
// are in the edit box, and the tool bar shows the body's format.
TEST_F(InstructionTest, OpensInTheRichTextEditor)
{
    String text, fontName, fontSize;
    bool hasTahoma = false;
    int alignmentShown = 0;
    driver::Until([&] {
        HWND wnd = driver::FindThreadWindow("TqvbRichEditorForm");
        if (!wnd || !IsWindowVisible(wnd))
            return false;
        auto* editor = dynamic_cast<TqvbRichEditorForm*>(FindControl(wnd));
        TVkUnicodeRichEdit* box = editor->EditBox;
        text = box->Text();
        int body = static_cast<int>(text.find("Программа предназначена"));
        if (body > 0) {
            // the control counts a line break as one character
            int pairs = 0;
            for (size_t i = 0; i + 1 < static_cast<size_t>(body); ++i)
                if (text[i] == '\r' && text[i + 1] == '\n')
                    ++pairs;
            box->SelectRange(body - pairs + 3, body - pairs + 4, false);
            editor->SelectionChange(editor);
            fontName = editor->FontNameCB->Text();
            hasTahoma = editor->FontNameCB->Items()->IndexOf("Tahoma") >= 0;
            fontSize = editor->FontSizeCB->Text();
            // one alignment button down: the paragraph's
            int alignment = box->Paragraph()->Alignment();
            TToolButton* buttons[] = {editor->LeftAlignB, editor->RightAlignB, editor->CenterAlignB,
                                      editor->BlockAlignB};
            for (int i = 0; i < 4; ++i)
                alignmentShown += buttons[i]->Down() == (i == alignment) ? 1 : 0;
        }
        SaveScreenshot(editor->Handle(), "rich-editor");
        editor->CancelB->Click();
        return true;
    });
    TqvbRichEditor richEditor;
    richEditor.Component = rich;
    EXPECT_FALSE(richEditor.EditComponent());
    for (const char* words : {"Инструкция по работе с программой", "«!ПЕРЕПЛАТА!»", "GoodRegNums.txt"})
        EXPECT_NE(text.find(words), String::npos) << words;
    // the body's face, or a blank box where the system lacks it
    EXPECT_EQ(fontName, hasTahoma ? "Tahoma" : "");
    EXPECT_EQ(fontSize, "10");
    EXPECT_EQ(alignmentShown, 4);
}

// The test road's CUPS queue "PDF" writes what is printed to XMLT_PDF_DIR.
TEST_F(InstructionTest, PrintedToThePdfPrinter)
{
    PdfQueue queue = UsePdfPrinter();
    ASSERT_NE(queue.Printer, nullptr) << queue.Missing;
    TqvbPrinter* printer = queue.Printer;
    const String& dir = queue.Dir;
    TqvbPreviewPages* pages = Prepare();
    ASSERT_GE(pages->GetPageCount(), 1);
    String tag = Format("XMLT_instruction_%u", static_cast<unsigned>(GetTickCount()));
    printer->ApplyPrintSettings(9, poPortrait, 0, 0, 7, 1, 1);
    printer->Title = StringReplace(tag, "_", " ", rfReplaceAll);
    ASSERT_GT(printer->StartDocument(), 0);
    Extended scale = printer->Resolution.X / 96.0;
    for (int p = 0; p < pages->GetPageCount(); ++p) {
        printer->StartNewPage();
        pages->PaintPage(p, printer->Canvas, scale, scale, 0, 0);
        printer->FinishPage();
    }
    printer->FinishDocument();
    String pdf = WaitForPdf(dir, tag, 60000);
    ASSERT_FALSE(pdf.empty()) << "no PDF named after " << tag;
    String text = Utf8ToAnsi(RunHostTool("pdftotext", pdf + " -"));
    EXPECT_NE(text.find("Инструкция по работе с программой"), String::npos) << text;
    EXPECT_NE(text.find("монопольный"), String::npos) << text;
    EXPECT_NE(text.find("!ПЕРЕПЛАТА!"), String::npos) << text;
    EXPECT_NE(text.find("GoodRegNums.txt"), String::npos) << text;
}

#ifdef XMLT_PROGRAM
// The program links the instruction's rich-text object, so the object's
// editor and the editor's wide edit box come with it: their class names are
// in the built program's file.
TEST(InstructionProgram, HoldsTheRichTextEditorAndItsWideEditBox)
{
    String path = "Z:" + String(XMLT_PROGRAM);
    TFileStream file(path, fmOpenRead | fmShareDenyNone);
    String image(static_cast<size_t>(file.Size()), '\0');
    file.ReadBuffer(image.data(), static_cast<int>(image.size()));
    for (const char* name : {"TqvbRichView", "TqvbRichEditor", "TqvbRichEditorForm", "TVkUnicodeRichEdit"})
        EXPECT_TRUE(image.find(String(1, '\0') + name + String(1, '\0')) != String::npos) << name << " is missing";
}
#endif
