// Scripts reaching graphics, forms, controls and dialogs, checked against
// the class library called directly; a scripted form on screen.
#include <gtest/gtest.h>

#include <vector>

#include "ScriptRunUtil.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Files.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/common/ChildRun.h"

namespace {

// Finds the script variable called name and casts the object in its value to T. The result is null
// both when there is no such variable and when its object is of another class, so a wrong type in
// the script shows up as a null pointer. The caller gets the script's own object, not a copy.
template <class T>
T* ScriptObject(TkzScript& script, const char* name)
{
    TkzCustomVariable* v = script.Find(name);
    return v ? dynamic_cast<T*>(kzObjectOf(v->GetValue())) : nullptr;
}

} // namespace

TEST(ScriptGraphicsBinding, ConstantsAsScriptsSeeThem)
{
    const char* names = "a=;b=;c=;d=;e=;f=;g=;h=;i=;j=";
    // The keys are those of names, in the same order, with the values filled in. The two system
    // colours differ by 15, the index of COLOR_BTNFACE counted from COLOR_SCROLLBAR: -16777216 +
    // 15 = -16777201. crSize and crSizeAll must give the same cursor, and mbYes or mbNo joins two
    // bits into 3.
    const char* expected = "a=-16777201;b=536870911;c=-22;d=-22;e=113;f=114;g=-16777216;h=255;i=6;j=3";
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "var a, b, c, d, e, f, g, h, i, j: Integer;\n"
                         "begin a := clBtnFace; b := clNone; c := crSize; d := crSizeAll; e := VK_F2; f := VK_F3;\n"
                         "  g := clScrollBar; h := clRed; i := mrYes; j := mbYes or mbNo end.",
                         names),
              expected);
    // The same expected string serves both languages. So || between two integers has to work on
    // their bits here: mbYes || mbNo gives 3, not a logical 1.
    EXPECT_EQ(RunProgram("JScript",
                         "var a = clBtnFace, b = clNone, c = crSize, d = crSizeAll, e = VK_F2, f = VK_F3, g = clScrollBar, "
                         "h = clRed, i = mrYes, j = mbYes || mbNo;",
                         names),
              expected);
}

TEST(ScriptGraphicsBinding, DrawingOnABitmapMatchesTheLibrary)
{
    // The same figures drawn by the library directly.
    TBitmap direct;
    direct.SetWidth(40);
    direct.SetHeight(30);
    TCanvas* c = direct.Canvas();
    // The order of calls counts and the script below repeats it: the rectangle is filled white but
    // outlined with the pen the canvas starts with, because the pen turns red only afterwards. A
    // colour set earlier or later would change the pixels compared.
    c->Brush()->SetColor(clWhite);
    c->Rectangle(0, 0, 40, 30);
    c->Pen()->SetColor(clRed);
    c->MoveTo(2, 2);
    c->LineTo(30, 2);
    c->Ellipse(5, 5, 25, 25);
    c->SetPixels(35, 25, clBlue);
    // Measured rather than written as a number, since the width depends on the font the canvas has
    // on this machine.
    const int width = c->TextWidth("Abc");

    // px is read at (10, 2), on the red line from (2, 2) to (30, 2) and above the ellipse, which
    // starts at y = 5. g is declared as TGraphic but holds a TBitmap, so w becomes 1 only if the
    // is operator looks at the object's real class. b.Height is read after g.Free to show that b
    // is a separate object.
    auto script = NewScript("ZivavaVazivi",
                            "var b: TBitmap; px, w, h, tw: Integer; g: TGraphic;\n"
                            "begin b := TBitmap.Create; b.Width := 40; b.Height := 30;\n"
                            "  b.Canvas.Brush.Color := clWhite; b.Canvas.Rectangle(0, 0, 40, 30);\n"
                            "  b.Canvas.Pen.Color := clRed; b.Canvas.MoveTo(2, 2); b.Canvas.LineTo(30, 2);\n"
                            "  b.Canvas.Ellipse(5, 5, 25, 25); b.Canvas.Pixels[35, 25] := clBlue;\n"
                            "  px := b.Canvas.Pixels[10, 2]; tw := b.Canvas.TextWidth('Abc');\n"
                            "  g := TBitmap.Create; if g is TBitmap then w := 1; g.Free; h := b.Height\n"
                            "end.");
    ASSERT_EQ(CompileAndRun(*script), "ok");
    auto* bitmap = ScriptObject<TBitmap>(*script, "b");
    ASSERT_NE(bitmap, nullptr);
    // Compares all 40 x 30 pixels and stops at the first that differs, naming its x,y, instead of
    // reporting up to 1200 failures.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            ASSERT_EQ(bitmap->Canvas()->Pixels(x, y), direct.Canvas()->Pixels(x, y)) << x << "," << y;
    EXPECT_EQ(VariablesOf(*script, "px=;tw=;w=;h="), "px=" + IntToStr(clRed) + ";tw=" + IntToStr(width) + ";w=1;h=30");
    // The script frees g but leaves b alive so that its pixels can be read after the run; freeing
    // it falls to the test.
    bitmap->Free();
}

TEST(ScriptFormsBinding, ControlsListsAndCombosAgainstTheLibrary)
{
    auto script = NewScript("ZivavaVazivi",
                            "var f: TForm; l: TListBox; c: TComboBox; e: TEdit; i, n, k: Integer; s: Boolean; p: String;\n"
                            "begin f := TForm.Create(nil); f.SetBounds(10, 10, 300, 200);\n"
                            "  l := TListBox.Create(f); l.Parent := f; l.Items.Add('a'); l.Items.Add('b'); l.Items.Add('c');\n"
                            "  l.ItemIndex := 2; i := l.ItemIndex; n := l.SelCount; s := l.Selected[2];\n"
                            "  c := TComboBox.Create(f); c.Parent := f; c.Items.CommaText := 'x,y'; c.ItemIndex := 1; k := c.ItemIndex;\n"
                            "  e := TEdit.Create(f); e.Parent := f; e.SetBounds(5, 6, 70, 21); e.Text := 'typed'; e.Hide;\n"
                            "  p := TForm(e.Parent).ClassName + ':' + e.Text + ':' + IntToStr(e.Left + e.Width);\n"
                            "  if e.Visible then p := p + ':1' else p := p + ':0'\n"
                            "end.");
    ASSERT_EQ(CompileAndRun(*script), "ok");
    auto* form = ScriptObject<TForm>(*script, "f");
    auto* list = ScriptObject<TListBox>(*script, "l");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->ItemIndex(), 2);
    EXPECT_TRUE(list->Selected(2));
    // n is compared with what the library's own SelCount returns, so the test asks for agreement
    // and not for a certain number. In p, 75 is Left 5 + Width 70 of the edit, and the closing 0
    // is the Visible flag after Hide.
    EXPECT_EQ(VariablesOf(*script, "i=;n=;s=;k=;p="),
              "i=2;n=" + IntToStr(list->SelCount()) + ";s=True;k=1;p=TForm:typed:75:0");
    // The form was created with nil as its owner, so the test frees it. The list, the combo box
    // and the edit were created with the form as theirs.
    form->Free();
}

TEST(ScriptDialogsBinding, MessageBoxAndInputQueryDrivenByTheTest)
{
    auto script = NewScript("ZivavaVazivi",
                            "var r: Integer; ok: Boolean; v, w: String;\n"
                            "begin r := MessageDlg('Продолжить?', mtConfirmation, mbYes or mbNo, 0);\n"
                            "  v := 'start'; ok := InputQuery('Ввод', 'Имя:', v); w := InputBox('Ввод', 'Имя:', 'def')\n"
                            "end.");
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    // Counts the dialogs answered: 0 waits for the message box, 1 for InputQuery, 2 for InputBox.
    // The steps are handed to the driver before Execute, because Execute stays inside each modal
    // dialog until it is answered. Returning false asks for another call later, true ends the
    // driving.
    int step = 0;
    driver::Until([&]() -> bool {
        HWND wnd = GetActiveWindow();
        if (!wnd)
            return false;
        auto* form = dynamic_cast<TForm*>(FindControl(wnd));
        if (!form)
            return false;
        if (step == 0) {
            // Exactly the two buttons asked for; No is pressed.
            auto* no = dynamic_cast<TButton*>(form->FindComponent("No"));
            // A box with another set of buttons is not answered: step stays 0 and No is not
            // pressed.
            if (!no || !form->FindComponent("Yes") || form->FindComponent("OK") || form->FindComponent("Cancel"))
                return false;
            step = 1;
            no->Click();
            return false;
        }
        // Only the input dialogs have a component named Value. While the message box is still the
        // active window this is null and the step waits.
        auto* edit = dynamic_cast<TEdit*>(form->FindComponent("Value"));
        if (!edit)
            return false;
        if (step == 1) {
            EXPECT_EQ(edit->Text(), "start");
            edit->SetText("Иван");
            dynamic_cast<TButton*>(form->FindComponent("OK"))->Click();
            step = 2;
            return false;
        }
        // Tells the second input dialog from the first: a first one still on its way out shows the
        // name just typed, not the default def, and is passed over.
        if (edit->Text() != "def")
            return false;
        // Text typed before Cancel must be dropped, so w has to come back as def and not as
        // ignored.
        edit->SetText("ignored");
        dynamic_cast<TButton*>(form->FindComponent("Cancel"))->Click();
        return true;
    });
    script->Execute();
    // 7 is the Windows result for No (IDNO), next to 6 for Yes. v holds the text confirmed with
    // OK, which shows that InputQuery writes back to the script's variable.
    EXPECT_EQ(VariablesOf(*script, "r=;ok=;v=;w="), "r=7;ok=True;v=Иван;w=def");
}

TEST(ScriptDialogsBinding, FontDialogCancelledThenConfirmed)
{
    auto script = NewScript("ZivavaVazivi",
                            "var d: TFontDialog; first, second: Boolean; size: Integer;\n"
                            "begin d := TFontDialog.Create(nil); d.Font.Size := 14;\n"
                            "  first := d.Execute; second := d.Execute; size := d.Font.Size; d.Free\n"
                            "end.");
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    int presses = 0;
    String shown; // the size the dialog shows when OK is pressed
    driver::Until([&]() -> bool {
        // #32770 is the window class Windows gives to its dialogs. The font dialog belongs to the
        // system, so it is driven by messages to its control ids and not through TForm components.
        HWND dialog = driver::FindThreadWindow("#32770");
        if (!dialog)
            return false;
        // Read on the second showing only, and before OK is sent, since the box is gone once the
        // dialog closes.
        if (presses == 1) {
            char text[32] = {};
            GetDlgItemTextA(dialog, 0x472, text, sizeof(text)); // the size box
            shown = text;
        }
        SendMessageA(dialog, WM_COMMAND, presses == 0 ? IDCANCEL : IDOK, 0);
        // The first showing is cancelled and makes presses 1, which returns false; the second is
        // confirmed, makes it 2 and ends the driving.
        return ++presses == 2;
    });
    script->Execute();
    // Without this check a size box that was never read would leave the expected text below
    // without a number.
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(VariablesOf(*script, "first=;second=;size="), "first=False;second=True;size=" + shown);
}

namespace {

// The printer box: cmb4 in the print dialog, cmb1 in the set-up one.
HWND PrinterBox(HWND dialog)
{
    // 0x473 is tried first, and 0x470 only where the dialog lacks it. Null means neither exists,
    // which the set-up test takes as a sign that its dialog is not there yet.
    HWND box = GetDlgItem(dialog, 0x473);
    return box ? box : GetDlgItem(dialog, 0x470);
}

// The names in the printer box of a print dialog.
String PrinterChoices(HWND dialog)
{
    HWND box = PrinterBox(dialog);
    String names;
    const int count = static_cast<int>(SendMessageA(box, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char name[256] = {};
        // The length reported leaves out the closing zero, so only names of up to 255 characters
        // fit the buffer. A longer one is not fetched and leaves an empty entry.
        if (SendMessageA(box, CB_GETLBTEXTLEN, i, 0) < static_cast<LRESULT>(sizeof(name)))
            SendMessageA(box, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(name));
        // Each name is closed by a semicolon, so boxes holding A and PDF give "A;PDF;" and a
        // search for "PDF;" cannot stop at a name that merely begins with PDF.
        names += String(name) + ";";
    }
    return names;
}

} // namespace

TEST(ScriptDialogsBinding, PrintDialogCancelledThenConfirmed)
{
    auto script = NewScript("ZivavaVazivi",
                            "var d: TPrintDialog; first, second: Boolean; copies, pageFrom, pageTo, range, opts: Integer;\n"
                            "begin d := TPrintDialog.Create(nil);\n"
                            "  d.Options := poPageNums; d.MinPage := 1; d.MaxPage := 9; d.FromPage := 1; d.ToPage := 9;\n"
                            "  first := d.Execute; second := d.Execute;\n"
                            "  copies := d.Copies; pageFrom := d.FromPage; pageTo := d.ToPage; range := d.PrintRange;\n"
                            "  opts := d.Options; d.Free\n"
                            "end.");
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    int presses = 0;
    String printers;
    driver::Until([&]() -> bool {
        HWND dialog = driver::FindThreadWindow("#32770");
        // Waits for the copies box too, so that another dialog of the same window class is not
        // answered by mistake.
        if (!dialog || !GetDlgItem(dialog, 0x482))
            return false;
        if (presses == 0) {
            // Cancel after typing: nothing typed may come back.
            SetDlgItemTextA(dialog, 0x482, "5");
            SendMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        } else {
            printers = PrinterChoices(dialog);
            SetDlgItemTextA(dialog, 0x482, "3");               // copies
            CheckRadioButton(dialog, 0x420, 0x422, 0x422);     // page range
            // CheckRadioButton only moves the mark. The click notice tells the dialog that the
            // page range was chosen, as a user's click would.
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(0x422, BN_CLICKED), 0);
            SetDlgItemTextA(dialog, 0x480, "2");               // from
            SetDlgItemTextA(dialog, 0x481, "4");               // to
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        }
        return ++presses == 2;
    });
    script->Execute();
    EXPECT_NE(printers.find("PDF;"), String::npos) << printers;
    // The values are those of the confirmed showing: 3 copies, not the 5 typed before Cancel, and
    // pages 2 to 4 in place of the 1 to 9 the script set. Both pages lie within MinPage 1 and
    // MaxPage 9.
    EXPECT_EQ(VariablesOf(*script, "first=;second=;copies=;pageFrom=;pageTo=;range=;opts="),
              "first=False;second=True;copies=3;pageFrom=2;pageTo=4;range=2;opts=2");
}

TEST(ScriptDialogsBinding, PrinterSetupDialogConfirmedKeepsThePrinter)
{
    auto script = NewScript("ZivavaVazivi", "var d: TPrinterSetupDialog; ok: Boolean;\n"
                                            "begin d := TPrinterSetupDialog.Create(nil); ok := d.Execute; d.Free end.");
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    String printers;
    driver::Until([&]() -> bool {
        HWND dialog = driver::FindThreadWindow("#32770");
        if (!dialog || !PrinterBox(dialog))
            return false;
        printers = PrinterChoices(dialog);
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    script->Execute();
    EXPECT_NE(printers.find("PDF;"), String::npos) << printers;
    EXPECT_EQ(VariablesOf(*script, "ok="), "ok=True");

    // The class library side: the confirmed printer is remembered.
    TPrinterSetupDialog direct(nullptr);
    // Checked before the dialog is shown, so that the name found afterwards must come from
    // confirming it.
    EXPECT_EQ(direct.PrinterName(), "");
    driver::Until([]() -> bool {
        HWND dialog = driver::FindThreadWindow("#32770");
        if (!dialog)
            return false;
        SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    });
    ASSERT_TRUE(direct.Execute());
    EXPECT_EQ(direct.PrinterName(), "PDF");
}

// Application.ExeName names the running program: the whole path where the
// code page spells it, and a path the narrow file calls open where it
// cannot spell a name in it. It runs here and in the copies the test below
// places in folders of such names.
TEST(ScriptFormsBindingChild, ExeNameNamesTheRunningCopy)
{
    const String got = RunProgram("ZivavaVazivi", "var exe: String; begin exe := Application.ExeName end.", "exe=");
    ASSERT_EQ(got.substr(0, 4), "exe=") << got;
    const String exe = got.substr(4);
    const std::wstring self = ProgramFileName();
    const String narrow = WideToString(self);
    // Converting to the code page and back shows whether it can spell the path. If every character
    // survives, ExeName must equal the whole path; otherwise the checks below ask only for a path
    // that opens this same file.
    if (StringToWide(narrow) == self) {
        EXPECT_EQ(exe, narrow);
        return;
    }
    EXPECT_EQ(exe.find('?'), String::npos) << exe;
    const HANDLE file = CreateFileA(exe.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << exe;
    BY_HANDLE_FILE_INFORMATION named{}, running{};
    GetFileInformationByHandle(file, &named);
    CloseHandle(file);
    const HANDLE own = CreateFileW(self.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(own, INVALID_HANDLE_VALUE);
    GetFileInformationByHandle(own, &running);
    CloseHandle(own);
    // The two paths may be spelled differently, so the files are compared instead: the low and
    // high halves of the index together identify a file on its volume.
    EXPECT_EQ(named.nFileIndexLow, running.nFileIndexLow) << exe;
    EXPECT_EQ(named.nFileIndexHigh, running.nFileIndexHigh) << exe;
}

TEST(ScriptFormsBinding, ExeNameFromFoldersOfCyrillicAndForeignNames)
{
    wchar_t temp[MAX_PATH + 1] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // GetTempPathW ends its result with a backslash, so none is added. The process id keeps runs
    // at the same time out of each other's folders.
    const std::wstring root = std::wstring(temp) + L"xmlt-exename-" + std::to_wstring(GetCurrentProcessId());
    // Cyrillic names the code page spells, Greek ones it cannot. (The
    // platform here starts no program from a folder past MAX_PATH, so the
    // length is not tried.)
    const std::wstring cyrillic = root + L"\\" + std::wstring(40, L'д');
    // Each list goes from the outermost folder inwards, because CreateDirectoryW makes one level
    // at a time. The last entry is where the copy is put.
    const std::vector<std::wstring> folders[] = {{root, cyrillic, cyrillic + L"\\" + std::wstring(40, L'ы')},
                                                 {root, root + L"\\λόγος"}};
    for (const auto& levels : folders) {
        for (const std::wstring& level : levels)
            CreateDirectoryW(level.c_str(), nullptr);
        const std::wstring copy = levels.back() + L"\\script_tests_copy.exe";
        ASSERT_TRUE(CopyFileW(ProgramFileName().c_str(), copy.c_str(), FALSE)) << "error " << GetLastError();
        // The filter matches the child suite alone. This test's suite has a different name, so the
        // copy does not run it and start further copies.
        const ChildRun child = RunWithFilter(copy, "ScriptFormsBindingChild.*");
        DeleteFileW(copy.c_str());
        // Innermost first, since a folder must be empty to be removed. Cleaning up comes before
        // the checks because a failed ASSERT leaves the test at once.
        for (auto level = levels.rbegin(); level != levels.rend(); ++level)
            RemoveDirectoryW(level->c_str());
        ASSERT_TRUE(child.Started) << "error " << child.StartError;
        EXPECT_TRUE(child.Ended) << "the copy did not end";
        EXPECT_EQ(child.ExitCode, 0u) << "the copy's checks failed, or it did not end cleanly";
    }
}

TEST(ScriptFormsBinding, ScrollBoxPaintAndExeNameFromAScript)
{
    // The wait for the first paint is capped at 100000 rounds, so a form that is never painted
    // fails the paints check below instead of hanging the test. Increment is set to 10 here for
    // the line-down step at the end.
    auto script = NewScript("ZivavaVazivi",
                            "var f: TForm; b: TScrollBox; e: TEdit; paints, range, top1, pos2, top2, i: Integer;\n"
                            "  exe: String;\n"
                            "procedure Painted(Sender: TObject);\n"
                            "begin paints := paints + 1; TForm(Sender).Canvas.TextOut(250, 2, 'painted') end;\n"
                            "begin f := TForm.Create(nil); f.SetBounds(40, 40, 400, 300); f.OnPaint := @Painted;\n"
                            "  b := TScrollBox.Create(f); b.Parent := f; b.SetBounds(0, 0, 200, 150);\n"
                            "  e := TEdit.Create(f); e.Parent := b; e.SetBounds(20, 400, 120, 24);\n"
                            "  f.Show; i := 0;\n"
                            "  while (paints = 0) and (i < 100000) do begin Application.ProcessMessages; i := i + 1 end;\n"
                            "  range := b.VertScrollBar.Range; b.VertScrollBar.Position := 100; top1 := e.Top;\n"
                            "  b.VertScrollBar.Increment := 10; b.VertScrollBar.Position := 1000000;\n"
                            "  pos2 := b.VertScrollBar.Position; top2 := e.Top;\n"
                            "  exe := Application.ExeName\n"
                            "end.");
    ASSERT_EQ(CompileAndRun(*script), "ok");
    auto* form = ScriptObject<TForm>(*script, "f");
    auto* box = ScriptObject<TScrollBox>(*script, "b");
    auto* edit = ScriptObject<TEdit>(*script, "e");
    ASSERT_TRUE(form && box && edit);
    char exe[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, exe, sizeof(exe));
    // The range is the bottom of the edit, 400 + 24 = 424, and the last position leaves one client
    // height in view. With a client height of 150, position 1000000 would be cut to 274 and the
    // edit's Top would be 400 - 274 = 126.
    const int last = 424 - box->ClientHeight();
    EXPECT_EQ(VariablesOf(*script, "range=;top1=;pos2=;top2=;exe="),
              "range=424;top1=300;pos2=" + IntToStr(last) + ";top2=" + IntToStr(400 - last) + ";exe=" + exe);
    // Windows may ask for more than one paint, so only a count of zero is ruled out.
    EXPECT_NE(VariablesOf(*script, "paints="), "paints=0");

    // The window's own bar, as a click on its arrows sends it.
    SendMessageA(box->Handle(), WM_VSCROLL, SB_TOP, 0);
    // The script left the bar at its last position, so it is sent to the top first. One line down
    // then moves it by the Increment of 10, and the edit goes from 400 to 390.
    SendMessageA(box->Handle(), WM_VSCROLL, SB_LINEDOWN, 0);
    EXPECT_EQ(box->VertScrollBar()->Position(), 10);
    EXPECT_EQ(edit->Top(), 390);
    form->Free();
}
