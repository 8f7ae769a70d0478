// Hostile programs: each ends in a script error or a sound result, never
// in a crash, a hang or memory taken without a bound.
#include <gtest/gtest.h>

#include <cstring>

#include "ScriptRunUtil.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Format.h"
#include "classlib/core/LiveObjects.h"
#include "classlib/core/Scoped.h"
#include "script/kz_iconst.h"

namespace {

struct TRow {
    const char* language;
    const char* source;
    String result; // the start of CompileAndRun's answer, or of the variables
    const char* variables = nullptr;
};

void Check(const TRow& row)
{
    auto script = NewScript(row.language, row.source);
    String result = CompileAndRun(*script);
    if (result == "ok" && row.variables)
        result = VariablesOf(*script, row.variables);
    EXPECT_EQ(result.substr(0, row.result.size()), row.result) << row.language << ": " << row.source;
}

String RunError(const String& message) { return "run error: " + message; }

} // namespace

TEST(HostileScripts, AnObjectIsNotFreedWhileItsOwnEventRuns)
{
    // The form frees itself from the resize its SetBounds raises: SetBounds
    // goes on with the form after the handler. A list made and freed in the
    // handler is no such object.
    const String refused = RunError(Format(SFreeInOwnEvent, "TForm"));
    const TRow rows[] = {
        {"ZivavaVazivi",
         "var f: TForm; l: TStringList; n: Integer;\nprocedure Sized(Sender: TObject);\nbegin\n  n := n + 1; "
         "l := TStringList.Create; l.Free; f.Free\nend;\nbegin\n  f := TForm.Create(nil); f.OnResize := @Sized; f.SetBounds(0, 0, 300, 200)\nend.",
         refused},
        {"R++Urodav",
         "TForm f; int n;\nvoid Sized(TObject Sender)\n{\n  n++; TStringList l = new TStringList(); l.Free(); "
         "f.Free();\n}\n{\n  f = new TForm(nil); f.OnResize = &Sized; f.SetBounds(0, 0, 300, 200);\n}",
         refused},
        {"JScript",
         "var f, n = 0;\nfunction Sized(Sender)\n{\n  n++; var l = new TStringList(); l.Free(); f.Free();\n}\n"
         "f = new TForm(nil); f.OnResize = &Sized; f.SetBounds(0, 0, 300, 200);",
         refused},
        {"DoradEruriv",
         "Dim f, n, l\nn = 0\nSub Sized(Sender)\n  n = n + 1\n  l = New TStringList\n  l.Free\n  f.Free\nEnd Sub\n"
         "f = New TForm(nil)\nf.OnResize = AddressOf Sized\nf.SetBounds(0, 0, 300, 200)\n",
         refused},
    };
    for (const TRow& row : rows) {
        auto script = NewScript(row.language, row.source);
        const String result = CompileAndRun(*script);
        EXPECT_EQ(result.substr(0, row.result.size()), row.result) << row.language;
        EXPECT_EQ(VariablesOf(*script, "n="), "n=1") << row.language;
        // The form lived through its event; freed afterwards it goes.
        ASSERT_NE(script->Find("f"), nullptr) << row.language;
        TObject* form = kzObjectOf(script->Find("f")->GetValue());
        ASSERT_TRUE(IsLiveObject(form)) << row.language;
        form->Free();
    }
    // Freeing the owner of the object whose event runs frees that too.
    EXPECT_EQ(RunProgram("ZivavaVazivi",
                         "var f, p: TForm; n: Integer;\nprocedure Sized(Sender: TObject);\nbegin\n"
                         "  n := n + 1; try f.Free except n := n + 10 end\nend;\n"
                         "begin\n  f := TForm.Create(nil); p := TForm.Create(f); p.OnResize := @Sized;\n"
                         "  p.SetBounds(0, 0, 30, 20); f.Free\nend.",
                         "n="),
              "n=11");
}

TEST(HostileScripts, AnXmlItemRefusesToBeItsOwnDescendant)
{
    // Three refused adds (itself, its parent, its grandparent), then the
    // root is found and the tree freed once.
    const TRow rows[] = {
        {"ZivavaVazivi",
         "var i, c, g, r: TkzXMLItem; n: Integer;\nbegin\n  i := TkzXMLItem.Create; c := i.Add; g := c.Add;\n"
         "  try i.AddItem(i) except n := n + 1 end;\n  try g.AddItem(c) except n := n + 1 end;\n"
         "  try g.InsertItem(0, i) except n := n + 1 end;\n  c.AddItem(g); r := g.Root; i.Free\nend.",
         "n=3", "n="},
        {"R++Urodav",
         "TkzXMLItem i, c, g, r; int n;\n{\n  i = new TkzXMLItem(); c = i.Add(); g = c.Add();\n"
         "  try { i.AddItem(i); } except { n++; }\n  try { g.AddItem(c); } except { n++; }\n"
         "  try { g.InsertItem(0, i); } except { n++; }\n  c.AddItem(g); r = g.Root(); i.Free();\n}",
         "n=3", "n="},
        {"JScript",
         "var i, c, g, r, n = 0;\ni = new TkzXMLItem(); c = i.Add(); g = c.Add();\n"
         "try { i.AddItem(i); } except { n++; }\ntry { g.AddItem(c); } except { n++; }\n"
         "try { g.InsertItem(0, i); } except { n++; }\nc.AddItem(g); r = g.Root(); i.Free();",
         "n=3", "n="},
        {"DoradEruriv",
         "Dim i, c, g, r, n\nn = 0\ni = New TkzXMLItem\nc = i.Add\ng = c.Add\n"
         "Try\n  i.AddItem(i)\nCatch\n  n = n + 1\nEnd Try\nTry\n  g.AddItem(c)\nCatch\n  n = n + 1\nEnd Try\n"
         "Try\n  g.InsertItem(0, i)\nCatch\n  n = n + 1\nEnd Try\nc.AddItem(g)\nr = g.Root\ni.Free\n",
         "n=3", "n="},
    };
    for (const TRow& row : rows)
        Check(row);
    // The refusal says why.
    Check({"ZivavaVazivi", "var i: TkzXMLItem;\nbegin\n  i := TkzXMLItem.Create; i.AddItem(i)\nend.",
           RunError(SXMLItemCycle + " (3:")});
    // A document's root is freed by its document alone: neither freed by the
    // script nor given to a tree the script frees.
    const String documentRoot = RunError(SXMLDocumentRoot + " (3:");
    Check({"ZivavaVazivi",
           "var d: TkzXMLDocument; r: TkzXMLItem;\nbegin\n  d := TkzXMLDocument.Create; r := d.Root; r.Free\nend.",
           documentRoot});
    Check({"JScript", "var d, i;\nd = new TkzXMLDocument(); i = new TkzXMLItem();\ni.AddItem(d.Root); i.Free(); d.Free();",
           documentRoot});
    Check({"ZivavaVazivi",
           "var d: TkzXMLDocument; r: TkzXMLItem; n: Integer;\nbegin\n  d := TkzXMLDocument.Create; r := d.Root;"
           " try r.Free except n := 1 end;\n  r.Add; n := n * 10 + d.Root.Count; d.Free\nend.",
           "n=11", "n="});
}

TEST(HostileScripts, AChainOfXmlItemsHundredsOfThousandsDeepIsFreedAndRefusedByTheWriter)
{
    const TRow rows[] = {
        {"ZivavaVazivi",
         "var i, c: TkzXMLItem; k: Integer;\nbegin\n  i := TkzXMLItem.Create; c := i;\n"
         "  for k := 1 to 300000 do c := c.Add;\n  k := c.Root.Count; i.Free\nend.",
         "k=1", "k="},
        {"R++Urodav",
         "TkzXMLItem i, c; int k;\n{\n  i = new TkzXMLItem(); c = i;\n  for (k = 1; k <= 300000; k++) c = c.Add();\n"
         "  k = c.Root().Count; i.Free();\n}",
         "k=1", "k="},
        {"JScript",
         "var i, c, k;\ni = new TkzXMLItem(); c = i;\nfor (k = 1; k <= 300000; k++) c = c.Add();\n"
         "k = c.Root().Count; i.Free();",
         "k=1", "k="},
        {"DoradEruriv",
         "Dim i, c, k\ni = New TkzXMLItem\nc = i\nFor k = 1 To 300000\n  c = c.Add\nNext\nk = c.Root.Count\ni.Free\n",
         "k=1", "k="},
        // A document holding such a chain is not written, and is freed.
        {"ZivavaVazivi",
         "var d: TkzXMLDocument; c: TkzXMLItem; m: TMemoryStream; k: Integer;\nbegin\n"
         "  d := TkzXMLDocument.Create; m := TMemoryStream.Create; c := d.Root;\n"
         "  for k := 1 to 300000 do c := c.Add;\n  try d.SaveToStream(m) except k := -1 end;\n  d.Free; m.Free\nend.",
         "k=-1", "k="},
    };
    for (const TRow& row : rows)
        Check(row);
}

TEST(HostileScripts, SizesAreCheckedBeforeTheMemoryIsTaken)
{
    const String oom = RunError(SysConst::SOutOfMemory);
    const String badFormat = RunError(Format(SysConst::SInvalidFormat, "%*d").substr(0, 8));
    const TRow rows[] = {
        // Format fields of gigabytes
        {"ZivavaVazivi", "var s: String;\nbegin\n  s := Format('%*d', [2147483647, 1])\nend.", badFormat},
        {"ZivavaVazivi", "var s: String;\nbegin\n  s := Format('%999999999d', [1])\nend.", RunError("Format")},
        {"ZivavaVazivi", "var s: String;\nbegin\n  s := Format('%.999999999d', [1])\nend.", RunError("Format")},
        {"ZivavaVazivi", "var s: String;\nbegin\n  s := Format('%.999999999f', [1.5])\nend.", RunError("Format")},
        {"R++Urodav", "string s;\n{\n  s = Format(\"%*d\", [2147483647, 1]);\n}", badFormat},
        {"JScript", "var s = Format(\"%*d\", [2147483647, 1]);", badFormat},
        {"DoradEruriv", "Dim s\ns = Format(\"%*d\", [2147483647, 1])\n", badFormat},
        // and fields within the bound still pad
        {"ZivavaVazivi", "var s: String; n: Integer;\nbegin\n  s := Format('%*d', [100000, 1]); n := Length(s)\nend.",
         "n=100000", "n="},
        // SetLength of a string or an array
        {"ZivavaVazivi", "var s: String;\nbegin\n  SetLength(s, 2147483647)\nend.", oom + " (3:3)"},
        {"R++Urodav", "string s;\n{\n  SetLength(s, 2147483647);\n}", oom + " (3:3)"},
        {"JScript", "var s = \"\";\nSetLength(s, 2147483647);", oom + " (2:1)"},
        {"DoradEruriv", "Dim s\ns = \"\"\nSetLength(s, 2147483647)\n", oom + " (3:1)"},
        {"ZivavaVazivi",
         "var v: Variant;\nbegin\n  v := VarArrayCreate([0, 1], varVariant); SetLength(v, 2000000000)\nend.",
         oom + " (3:"},
        // the last dimension of one with more, whose others multiply it
        {"ZivavaVazivi",
         "var v: Variant;\nbegin\n  v := VarArrayCreate([0, 1, 0, 1], varVariant); SetLength(v, 4000000)\nend.",
         oom + " (3:"},
        // a text split into lines: a string and a list entry per line
        {"ZivavaVazivi",
         "var s: String; l: TStringList; i: Integer;\nbegin\n  s := #10; for i := 1 to 23 do s := s + s;\n"
         "  l := TStringList.Create;\n  try l.Text := s finally l.Free end\nend.",
         oom + " (5:"},
        {"ZivavaVazivi",
         "var s: String; l: TStringList; m: TMemoryStream; i: Integer;\nbegin\n  s := #13#10; "
         "for i := 1 to 23 do s := s + s;\n  l := TStringList.Create; m := TMemoryStream.Create; "
         "m.Write(s, Length(s)); m.Position := 0;\n  try l.LoadFromStream(m) finally l.Free; m.Free end\nend.",
         oom + " (5:"},
        {"ZivavaVazivi",
         "var s: String; l: TStringList; i: Integer;\nbegin\n  s := ','; for i := 1 to 23 do s := s + s;\n"
         "  l := TStringList.Create;\n  try l.CommaText := s finally l.Free end\nend.",
         oom + " (5:"},
        // a run-time array past the bound, within the library's own limit
        {"ZivavaVazivi", "var v: Variant;\nbegin\n  v := VarArrayCreate([0, 300000000], varVariant)\nend.",
         oom + " (3:3)"},
        {"JScript", "var v = VarArrayCreate([0, 300000000], varVariant);", oom + " (1:"},
        {"DoradEruriv", "Dim v\nv = VarArrayCreate([0, 300000000], varVariant)\n", oom + " (2:1)"},
        {"ZivavaVazivi", "var v: Variant;\nbegin\n  v := VarArrayCreate([0, 20000, 0, 20000], varVariant)\nend.",
         oom + " (3:3)"},
        // a memory stream read past its end, or written far past it
        {"ZivavaVazivi",
         "var m: TMemoryStream; s: String; n: Integer;\nbegin\n  m := TMemoryStream.Create; m.Write('abc', 3);"
         " m.Position := 1;\n  n := m.Read(s, 2147483647); m.Free\nend.",
         "s=bc;n=2", "s=;n="},
        {"ZivavaVazivi",
         "var m: TMemoryStream; n: Integer;\nbegin\n  m := TMemoryStream.Create;\n"
         "  try m.Seek(2147483647, 0); n := m.Write('x', 1) finally m.Free end\nend.",
         oom + " (4:"},
        {"R++Urodav",
         "TMemoryStream m; int n;\n{\n  m = new TMemoryStream();\n  m.Position = 2000000000; n = m.Write(\"x\", 1);\n}",
         oom + " (4:"},
        // declarations each under the bound, together past it
        {"ZivavaVazivi",
         "var a0, a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11: array[5000000] of Integer;\nbegin end.",
         "compile error: Out of memory at 1:"},
        {"R++Urodav",
         "int a0[5000000], a1[5000000], a2[5000000], a3[5000000], a4[5000000], a5[5000000], a6[5000000], "
         "a7[5000000];\n{ }",
         "compile error: Out of memory at 1:"},
        // a routine's local array saved by each level of a recursion
        {"ZivavaVazivi",
         "var depth: Integer;\nprocedure Dive(n: Integer);\nvar a: array[6000000] of Integer;\nbegin\n"
         "  a[0] := n; depth := n;\n  if n < 20 then Dive(n + 1)\nend;\nbegin\n  Dive(1)\nend.",
         oom + " (6:"},
        // and a local text, as large
        {"ZivavaVazivi",
         "var depth: Integer; s: String;\nprocedure Dive(n: Integer);\nvar t: String;\nbegin\n"
         "  t := s; depth := n;\n  if n < 8 then Dive(n + 1)\nend;\nbegin\n  SetLength(s, 100000000); Dive(1)\nend.",
         oom + " (6:"},
    };
    for (const TRow& row : rows)
        Check(row);
}

TEST(HostileScripts, ATextDoubledWithoutEndStopsAtItsBound)
{
    // Each pass doubles the text: without a bound the loop copies gigabytes
    // between two polls of Cancel.
    const String oom = RunError(SysConst::SOutOfMemory);
    const TRow rows[] = {
        {"ZivavaVazivi", "var s: String;\nbegin\n  s := 'x';\n  while true do s := s + s\nend.", oom + " (4:"},
        {"ZivavaVazivi", "var s: String;\nbegin\n  s := 'x';\n  repeat Insert(s, s, 1) until false\nend.", oom + " (4:"},
        {"R++Urodav", "string s;\n{\n  s = \"x\";\n  while (true) s += s;\n}", oom + " (4:"},
        {"JScript", "var s = \"x\";\nwhile (true) s = s + s;", oom + " (2:"},
        {"DoradEruriv", "Dim s\ns = \"x\"\nWhile True\n  s = s & s\nWend\n", oom + " (4:"},
    };
    for (const TRow& row : rows)
        Check(row);
}

TEST(HostileScripts, RoundAndTruncOfANumberWithoutAnIntegerAreErrors)
{
    // Into a Variant nothing else checks the value.
    const TRow rows[] = {
        {"ZivavaVazivi", "var r: Variant;\nbegin\n  r := Round(1e300)\nend.", RunError(Format(SNoIntegerValue, "1E300"))},
        {"ZivavaVazivi", "var r: Variant;\nbegin\n  r := Trunc(-1e19)\nend.", RunError(Format(SNoIntegerValue, "-1E19"))},
        {"R++Urodav", "Variant r;\n{\n  r = Trunc(Sqrt(-1));\n}", RunError(Format(SNoIntegerValue, "").substr(0, 6))},
        {"JScript", "var r = Round(1e300);", RunError(Format(SNoIntegerValue, "1E300"))},
        {"DoradEruriv", "Dim r\nr = Trunc(1e300)\n", RunError(Format(SNoIntegerValue, "1E300"))},
        // the edges of the range that have one
        {"ZivavaVazivi", "var r, t: Variant;\nbegin\n  r := Round(-9.2e18); t := Trunc(2.5)\nend.",
         "r=-9200000000000000000;t=2", "r=;t="},
    };
    for (const TRow& row : rows)
        Check(row);
}

namespace {

struct TCancelAtFirstPoll {
    int Polls = 0;
    void Poll(TkzScript* sender)
    {
        ++Polls;
        sender->Cancel();
    }
};

} // namespace

TEST(HostileScripts, ALongCompileHearsCancelAndTakesBackWhatItAdded)
{
    const struct {
        const char* language;
        const char* head;
        const char* declaration;
        const char* tail;
    } rows[] = {
        {"ZivavaVazivi", "var\r\n", "  v%d: Integer;\r\n", "begin v0 := 1 end.\r\n"},
        {"R++Urodav", "", "int v%d;\r\n", "{ v0 = 1; }\r\n"},
        {"JScript", "", "var v%d;\r\n", "v0 = 1;\r\n"},
        {"DoradEruriv", "", "Dim v%d\r\n", "v0 = 1\r\n"},
    };
    for (const auto& row : rows) {
        String source = row.head;
        for (int n = 0; n < 20000; ++n)
            source += Format(row.declaration, n);
        source += row.tail;
        auto script = NewScript(row.language, source);
        TCancelAtFirstPoll poll;
        script->OnPoll = TkzPollEvent(&poll, &TCancelAtFirstPoll::Poll);
        EXPECT_FALSE(script->Compile()) << row.language;
        EXPECT_EQ(script->ErrorText(), SScriptCancelled) << row.language;
        EXPECT_EQ(poll.Polls, 1) << row.language;
        EXPECT_EQ(script->Find("v0"), nullptr) << row.language << ": the compile was taken back";
        // Once the host clears the flag the same text compiles.
        script->OnPoll = TkzPollEvent();
        script->ResetCancel();
        EXPECT_TRUE(script->Compile()) << row.language << ": " << script->ErrorText();
    }
}

namespace {

// One used unit "u" of the given text, for every language's uses clause.
struct TOneUnit {
    String Text;
    void Get(TkzScript*, const String&, String& text) { text = Text; }
};

} // namespace

TEST(HostileScripts, TooDeepAUnitSaysWhereItIs)
{
    const String deep(100000, '(');
    const struct {
        const char* language;
        const char* main;
        String unit;
    } rows[] = {
        {"ZivavaVazivi", "uses 'u';\r\nbegin end.", "var x: Integer;\r\nbegin\r\n  x := " + deep + "1\r\nend."},
        {"R++Urodav", "#include \"u\"\r\n{ }", "int x;\r\n{\r\n  x = " + deep + "1;\r\n}"},
        {"JScript", "import \"u\"\r\n", "var x;\r\nx = " + deep + "1;\r\n"},
        {"DoradEruriv", "Imports \"u\"\r\n", "Dim x\r\nx = " + deep + "1\r\n"},
    };
    for (const auto& row : rows) {
        TOneUnit unit{row.unit};
        auto script = NewScript(row.language, row.main);
        script->OnGetUnit = TkzGetUnitEvent(&unit, &TOneUnit::Get);
        EXPECT_FALSE(script->Compile()) << row.language;
        EXPECT_EQ(script->ErrorText(), SNestingTooDeep) << row.language;
        EXPECT_EQ(script->ErrorUnitName(), "u") << row.language;
        // On the line of the deep expression, some way into it.
        const String where = script->ErrorLocation();
        const String line = row.language == String("JScript") || row.language == String("DoradEruriv") ? "2:" : "3:";
        EXPECT_EQ(where.substr(0, 2), line) << row.language << ": " << where;
        EXPECT_GT(StrToIntDef(where.substr(2), 0), 100) << row.language << ": " << where;
    }
}

TEST(HostileScripts, AControlIsNeverPutInsideItselfOrItsDescendant)
{
    // Made, the cycle would send the parents' notices round it until the
    // stack ends, and free each form of it twice. Refused, the control
    // stays where it was: freeing the first frees the second, its child.
    const String refused = "Элемент управления TGroupBox нельзя поместить в него самого или в его потомка";
    const String answer = "n=1;m=" + refused;
    const TRow rows[] = {
        {"ZivavaVazivi",
         "var g1, g2: TGroupBox; n, k: Integer; m: String;\nbegin\n  g1 := TGroupBox.Create(nil); "
         "g2 := TGroupBox.Create(nil); g2.Parent := g1;\n  try g1.Parent := g2 except n := 1; m := ExceptionMessage "
         "end;\n  g1.Free\nend.",
         answer, "n=;m="},
        {"R++Urodav",
         "TGroupBox g1, g2; int n; string m;\n{\n  g1 = new TGroupBox(nil); g2 = new TGroupBox(nil); "
         "g2.Parent = g1;\n  try { g1.Parent = g2; } except { n = 1; m = ExceptionMessage; }\n"
         "  g1.Free();\n}",
         answer, "n=;m="},
        {"JScript",
         "var n = 0, m, g1 = new TGroupBox(nil), g2 = new TGroupBox(nil);\ng2.Parent = g1;\n"
         "try { g1.Parent = g2; } except { n = 1; m = ExceptionMessage; }\ng1.Free();",
         answer, "n=;m="},
        {"DoradEruriv",
         "Dim g1, g2, n, m\ng1 = New TGroupBox(nil)\ng2 = New TGroupBox(nil)\ng2.Parent = g1\n"
         "Try\n  g1.Parent = g2\nCatch\n  n = 1\n  m = ExceptionMessage\nEnd Try\ng1.Free\n",
         answer, "n=;m="},
        // a grandchild, and the control itself
        {"ZivavaVazivi",
         "var a, b, c: TGroupBox;\nbegin\n  a := TGroupBox.Create(nil); b := TGroupBox.Create(nil); "
         "c := TGroupBox.Create(nil);\n  b.Parent := a; c.Parent := b;\n  try a.Parent := c finally a.Free end\nend.",
         RunError(refused + " (5:")},
        {"ZivavaVazivi",
         "var a: TGroupBox;\nbegin\n  a := TGroupBox.Create(nil);\n  try a.Parent := a finally a.Free end\nend.",
         RunError(refused + " (4:")},
        // two forms
        {"ZivavaVazivi",
         "var f1, f2: TForm; n: Integer;\nbegin\n  f1 := TForm.Create(nil); f2 := TForm.Create(nil); f2.Parent := f1;\n"
         "  try f1.Parent := f2 except n := 1 end;\n  f1.Free\nend.",
         "n=1", "n="},
    };
    for (const TRow& row : rows)
        Check(row);
}

TEST(HostileScripts, TheHostsObjectsAreNotFreedByAScript)
{
    // The next run's set-up would register the freed Application again.
    const String application = RunError(Format(SHostObjectFree, "TApplication"));
    const TRow rows[] = {
        {"ZivavaVazivi", "begin\n  Application.Free\nend.", application + " (2:"},
        {"R++Urodav", "{\n  delete Application;\n}", application + " (2:"},
        {"JScript", "var a = Application;\ndelete a;", application + " (2:"},
        {"DoradEruriv", "Dim a\na = Application\nDelete a\n", application + " (3:"},
        // reached through an owner the script was given
        {"ZivavaVazivi", "var f: TForm;\nbegin\n  f := TForm.Create(Application);\n  f.Owner.Free\nend.",
         application + " (4:"},
    };
    for (const TRow& row : rows) {
        Check(row);
        ASSERT_TRUE(IsLiveObject(Application)) << row.source;
    }

    // A host's form and its components, and what holds them; the script's
    // own objects, owned by the host's form, are the script's to free.
    TOwned<TForm> form(MakeOwned<TForm>(nullptr));
    form->SetName("Host");
    auto* button = New<TButton>(form.get());
    button->SetName("Go");
    button->SetParent(form.get());
    const struct {
        const char* source;
        String result;
    } hostRows[] = {
        {"begin\n  Host.Free\nend.", RunError(Format(SHostObjectFree, "TForm"))},
        {"begin\n  Host.Go.Free\nend.", RunError(Format(SHostObjectFree, "TButton"))},
        {"var p: TGroupBox; m: String;\nbegin\n  p := TGroupBox.Create(nil); Host.Go.Parent := p;\n"
         "  try p.Free except m := ExceptionMessage end;\n  Host.Go.Parent := Host; p.Free\nend.",
         "m=" + Format(SHostObjectFree, "TGroupBox")},
        {"var b: TButton;\nbegin\n  b := TButton.Create(Host); b.Parent := Host; b.Free\nend.", "ok"},
    };
    for (const auto& row : hostRows) {
        auto script = NewScript("ZivavaVazivi", row.source);
        script->AddForm(form.get());
        String result = CompileAndRun(*script);
        if (result == "ok" && row.result.substr(0, 2) == "m=")
            result = VariablesOf(*script, "m=");
        EXPECT_EQ(result.substr(0, row.result.size()), row.result) << row.source;
        ASSERT_TRUE(IsLiveObject(button)) << row.source;
        EXPECT_EQ(button->Parent(), form.get()) << row.source;
        EXPECT_EQ(form->ComponentCount(), 1) << row.source;
    }
}

TEST(HostileScripts, ADocumentIsNotReadFromADeviceNorWithoutEnd)
{
    // A device name, or a file that is a device whatever its name: refused
    // before anything is read.
    const TRow rows[] = {
        {"ZivavaVazivi", "var d: TkzXMLDocument;\nbegin\n  d := TkzXMLDocument.Create;\n  try d.LoadFromFile('Z:\\dev\\zero') finally d.Free end\nend.",
         RunError("Не удается открыть файл \"Z:\\dev\\zero\": это имя устройства, а не файла")},
        {"JScript", "var d = new TkzXMLDocument();\ntry { d.LoadFromFile(\"NUL\"); } finally { d.Free(); }",
         RunError("Не удается открыть файл \"NUL\": это имя устройства, а не файла")},
    };
    for (const TRow& row : rows)
        Check(row);

    // An endless stream handed over as a stream: the reader hears the
    // run's cancel between its reads.
    auto script = NewScript("ZivavaVazivi",
                            "var d: TkzXMLDocument; s: TFileStream;\nbegin\n  d := TkzXMLDocument.Create; "
                            "s := TFileStream.Create('Z:\\dev\\zero', fmOpenRead);\n"
                            "  try d.LoadFromStream(s) finally d.Free; s.Free end\nend.");
    ASSERT_TRUE(script->Compile()) << script->ErrorText();
    TCancelAtFirstPoll poll;
    script->OnPoll = TkzPollEvent(&poll, &TCancelAtFirstPoll::Poll);
    EXPECT_THROW(script->Execute(), EkzScriptCancelled);
}

TEST(HostileScripts, ANumberIsTakenForNoDeviceContext)
{
    // The platform's recording calls do not all check the handle they get.
    const TRow rows[] = {
        {"ZivavaVazivi",
         "var m: TMetafile; c: TMetafileCanvas;\nbegin\n  m := TMetafile.Create;\n"
         "  try c := TMetafileCanvas.Create(m, 305419896); c.Free finally m.Free end\nend.",
         RunError("Значение $12345678 не является контекстом устройства (4:")},
        // the screen's, named by 0
        {"ZivavaVazivi",
         "var m: TMetafile; c: TMetafileCanvas; w: Integer;\nbegin\n  m := TMetafile.Create;\n"
         "  c := TMetafileCanvas.Create(m, 0); c.Rectangle(0, 0, 10, 10); c.Free; w := m.Width; m.Free\nend.",
         "ok"},
    };
    for (const TRow& row : rows)
        Check(row);
}
