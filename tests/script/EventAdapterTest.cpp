// Script procedures bound to control events, fired by real window messages
// while the script shows its form modally.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "script/kz_ievents.h"
#include "tests/classlib/controls/Driver.h"

namespace {

// The window as the screen shows it, saved in the build tree whatever the
// folder the test program runs from.
void SaveWindowPicture(HWND wnd, const String& fileName)
{
    RECT r;
    // The rectangle is in screen coordinates, so its left and top can serve directly as the source
    // origin when copying from the screen's device context.
    GetWindowRect(wnd, &r);
    TBitmap bitmap;
    // The bitmap gets its size before its canvas is used, so that there is an area of the window's
    // size to copy into.
    bitmap.SetWidth(r.right - r.left);
    bitmap.SetHeight(r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    // The pixels come from the screen and not from the window itself, so another window lying on
    // top would show in the picture.
    BitBlt(bitmap.Canvas()->Handle(), 0, 0, bitmap.Width(), bitmap.Height(), screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    bitmap.SaveToFile(fileName);
}

template <class T>
T* ScriptObject(TkzScript& script, const char* name)
{
    // Gives null for a name the script does not have and for an object of another class. Callers
    // can therefore ask again and again while the script is still creating its controls.
    TkzCustomVariable* v = script.Find(name);
    return v ? dynamic_cast<T*>(kzObjectOf(v->GetValue())) : nullptr;
}

// Three counters and the text record what the handlers saw. AllowClose is not set by the script,
// so the close query refuses until the test changes it from outside. The text is read after
// ShowModal returns but before f is freed, because the edit belongs to the form.
const char* const DialogSource =
    "var f: TForm; e: TEdit; b: TButton; r, clicks, keys, queries: Integer; typed: String; AllowClose: Boolean;\n"
    "procedure ButtonClick(Sender: TObject);\n"
    "begin clicks := clicks + 1; TForm(TButton(Sender).Parent).ModalResult := mrOk end;\n"
    "procedure EditKeyPress(Sender: TObject; var Key: Char);\n"
    "begin if Key = 'a' then Key := 'A' end;\n"
    "procedure EditKeyDown(Sender: TObject; var Key: Integer; Shift: Integer);\n"
    "begin if Key = VK_DELETE then begin keys := keys + 1; Key := 0 end end;\n"
    "procedure FormCloseQuery(Sender: TObject; var CanClose: Boolean);\n"
    "begin queries := queries + 1; CanClose := AllowClose end;\n"
    "begin\n"
    "  f := TForm.Create(nil); f.Caption := 'Scripted dialog'; f.SetBounds(120, 120, 320, 140);\n"
    "  e := TEdit.Create(f); e.Parent := f; e.SetBounds(10, 10, 200, 24); e.OnKeyPress := @EditKeyPress;\n"
    "  e.OnKeyDown := @EditKeyDown;\n"
    "  b := TButton.Create(f); b.Parent := f; b.Caption := 'OK'; b.SetBounds(220, 10, 80, 26);\n"
    "  b.OnClick := @ButtonClick; f.OnCloseQuery := @FormCloseQuery;\n"
    "  r := f.ShowModal; typed := e.Text; f.Free\n"
    "end.";

} // namespace

TEST(ScriptEventAdapters, ModalScriptedDialogDrivenByWindowMessages)
{
    auto script = NewScript("ZivavaVazivi", DialogSource);
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    bool refusedKeptOpen = false;
    int step = 0;
    // Has to be set up before Execute, which does not return while ShowModal is running. The
    // function is called repeatedly until it answers true, and it works on locals that live until
    // the end of the test.
    driver::Until([&]() -> bool {
        auto* form = ScriptObject<TForm>(*script, "f");
        auto* edit = ScriptObject<TEdit>(*script, "e");
        auto* button = ScriptObject<TButton>(*script, "b");
        // The variables get their objects one at a time and the window appears last, so nothing is
        // sent until the form is visible.
        if (!form || !edit || !button || !form->HandleAllocated() || !IsWindowVisible(form->Handle()))
            return false;
        if (step == 0) {
            // Characters through WM_CHAR: the script turns 'a' into 'A'.
            SendMessageA(edit->Handle(), WM_CHAR, 'a', 0);
            SendMessageA(edit->Handle(), WM_CHAR, 'b', 0);
            // The script swallows Delete: the text keeps its first letter.
            SendMessageA(edit->Handle(), EM_SETSEL, 0, 0);
            // With the caret at the start, an unhandled Delete would remove the "A". The handler
            // sets Key to 0, and the text stays "Ab".
            SendMessageA(edit->Handle(), WM_KEYDOWN, VK_DELETE, 0);
            // Refused by the script's close query.
            SendMessageA(form->Handle(), WM_CLOSE, 0, 0);
            // Visibility is looked at on the next call, not right after WM_CLOSE, so that a form
            // that did close would have been noticed.
            step = 1;
            return false;
        }
        refusedKeptOpen = IsWindowVisible(form->Handle()) != FALSE;
        // Repaints at once, children and frame included, so that the picture does not catch a
        // half-drawn window.
        RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN | RDW_FRAME);
        SaveWindowPicture(form->Handle(), XMLT_SCRIPTED_FORM_PICTURE);
        // Lets the second close query through. Without it the click would be refused as WM_CLOSE
        // was, and ShowModal would not return.
        script->SetVariable("AllowClose", Variant(true));
        SendMessageA(button->Handle(), BM_CLICK, 0, 0);
        return true;
    });
    script->Execute();
    EXPECT_TRUE(refusedKeptOpen);
    // r is 1 for mrOk. Queries is 2: the refused WM_CLOSE and the close that follows the button
    // click.
    EXPECT_EQ(VariablesOf(*script, "r=;clicks=;keys=;queries=;typed="), "r=1;clicks=1;keys=1;queries=2;typed=Ab");
}

TEST(ScriptEventAdapters, BindingsAndUnbinding)
{
    auto script = NewScript("ZivavaVazivi",
                            "var n, w, h: Integer; act: Integer;\n"
                            "procedure Clicked(Sender: TObject); begin n := n + 1 end;\n"
                            "procedure Closing(Sender: TObject; var Action: Integer); begin act := Action; Action := caFree end;\n"
                            "procedure Sizing(Sender: TObject; var NewWidth, NewHeight: Integer; var Resize: Boolean);\n"
                            "begin w := NewWidth; h := NewHeight; NewWidth := 100; Resize := NewHeight <> 77 end;\n"
                            "begin B.OnClick := @Clicked; B.OnCanResize := @Sizing; F.OnClose := @Closing end.");
    // Declared after the script and so destroyed before it. The button is owned by the form and
    // needs no delete.
    TForm form(nullptr);
    auto* button = new TButton(&form);
    button->SetParent(&form);
    // Done before the script runs, so this sizing reaches no handler and leaves w and h alone.
    button->SetBounds(0, 0, 50, 20);
    script->AddObject("B", button);
    script->AddObject("F", &form);
    ASSERT_EQ(CompileAndRun(*script), "ok");

    button->Click();
    button->Click();
    // The procedure narrows the width and refuses a height of 77.
    button->SetBounds(0, 0, 300, 40);
    // The handler saw 300 by 40 and changed the width to 100; as 40 is not 77, the resize went
    // ahead with the changed width.
    EXPECT_EQ(button->Width(), 100);
    EXPECT_EQ(button->Height(), 40);
    button->SetBounds(0, 0, 300, 77);
    // The handler still noted 300 and 77 before refusing, which is why w and h below show a size
    // the button never took.
    EXPECT_EQ(button->Height(), 40);
    // The action goes in as caHide, which the script stores as 1, and comes back through the var
    // parameter as caFree.
    TCloseAction action = caHide;
    form.OnClose(&form, action);
    EXPECT_EQ(action, caFree);
    EXPECT_EQ(VariablesOf(*script, "n=;w=;h=;act="), "n=2;w=300;h=77;act=1");

    // Not a procedure, then 0 to clear.
    auto bad = NewScript("ZivavaVazivi", "var x: Integer;\nbegin B.OnClick := 'x' end.");
    bad->AddObject("B", button);
    EXPECT_NE(CompileAndRun(*bad).find("Event handler must be a procedure"), String::npos);
    auto cleared = NewScript("ZivavaVazivi", "procedure P(Sender: TObject); begin end;\nbegin B.OnClick := @P; B.OnClick := nil end.");
    cleared->AddObject("B", button);
    ASSERT_EQ(CompileAndRun(*cleared), "ok");
    EXPECT_FALSE(button->OnClick.Assigned());

    // A script freed before its component leaves no event behind.
    {
        // The inner block ends the script's life while the button lives on, so the check after it
        // sees what the script's destruction left in the event.
        auto gone = NewScript("ZivavaVazivi", "procedure P(Sender: TObject); begin end;\nbegin B.OnClick := @P end.");
        gone->AddObject("B", button);
        ASSERT_EQ(CompileAndRun(*gone), "ok");
        EXPECT_TRUE(button->OnClick.Assigned());
    }
    EXPECT_FALSE(button->OnClick.Assigned());
    // The form goes before the first script: its adapters find the
    // component gone and leave it alone.
}

TEST(ScriptEventAdapters, MouseMessagesReachTheProcedures)
{
    auto script = NewScript("JScript",
                            "var down = \"\", moves = 0;\n"
                            "function Pressed(Sender, Button, Shift, X, Y) { down = down + IntToStr(Button) + \":\" + IntToStr(Shift) + \":\" + IntToStr(X) + \",\" + IntToStr(Y) + \";\"; }\n"
                            "function Moved(Sender, Shift, X, Y) { moves = moves + X + Y; }\n"
                            "F.OnMouseDown = &Pressed; F.OnMouseMove = &Moved;");
    TForm form(nullptr);
    form.SetBounds(0, 0, 200, 100);
    script->AddObject("F", &form);
    ASSERT_EQ(CompileAndRun(*script), "ok");
    // SendMessage returns after the window has handled the message, so the variables are up to
    // date without a message loop.
    SendMessageA(form.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(12, 34));
    SendMessageA(form.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(12, 34));
    SendMessageA(form.Handle(), WM_RBUTTONDOWN, MK_RBUTTON | MK_SHIFT, MAKELPARAM(5, 6));
    SendMessageA(form.Handle(), WM_RBUTTONUP, 0, MAKELPARAM(5, 6));
    // No button or key is held, and 3 + 4 gives moves = 7. The text in down ends each entry with
    // its own semicolon, hence the two in a row in the expected result.
    SendMessageA(form.Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    // Buttons by ordinal (mbLeft 0, mbRight 1), shift states as bit masks
    // (ssShift 1, ssLeft 8, ssRight 16).
    EXPECT_EQ(VariablesOf(*script, "down=;moves="), "down=0:8:12,34;1:17:5,6;;moves=7");
}

