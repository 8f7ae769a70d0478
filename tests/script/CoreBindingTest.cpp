// Scripts reaching the class library's core classes and ini files, checked
// against the same operations called directly.
#include <gtest/gtest.h>

#include "ScriptRunUtil.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "script/kz_ixml.h"
#include "tests/classlib/core/FileTestFolder.h"

namespace {

// Runs script programs that drive string lists, lists, streams, components, XML trees and ini
// files, and compares the final values of their variables with one expected text. That text has
// the form name=value;name=value and does double duty: RunCases cuts the names out of it to learn
// which variables to ask RunProgram for. Where the result depends on library rules, the test first
// does the same work in C++ and builds the expected text from it. The ini tests run on a fixture
// that supplies file paths, and the last test looks for error texts instead of values.
struct Case {
    const char* language;
    const char* source;
    const char* expected; // variables as RunProgram gives them
};

// Turns each expected text into the list of names RunProgram wants, so that a case states its
// variables once. From "s=ab;n=2" the loop makes "s=;n=;", and dropping the last semicolon leaves
// "s=;n=".
void RunCases(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        String vars;
        const String expected = c.expected;
        for (size_t at = 0; at < expected.size();) {
            // The first '=' after the start of a piece ends the name, so a value may hold more of
            // them, as "v=a=1" does. A ';' inside a value would be taken for the start of the next
            // variable, so expected values must not contain one.
            const size_t eq = expected.find('=', at);
            size_t end = expected.find(';', eq);
            if (end == String::npos)
                end = expected.size();
            vars += expected.substr(at, eq - at + 1) + ";";
            at = end + 1;
        }
        // Relies on at least one variable being named: with an empty expected text there would be
        // no character to remove.
        vars.pop_back();
        EXPECT_EQ(RunProgram(c.language, c.source, vars), expected) << c.source;
    }
}

// The text goes between the quotes as it stands, so it must not hold a quote itself.
String Quoted(const String& s) { return "'" + s + "'"; }

} // namespace

TEST(ScriptCoreBinding, StringListsAgainstTheLibrary)
{
    TStringList direct;
    // Both settings come before the first Add. The second "apple" is then dropped and the list is
    // apple, fig, pear, plum, so Count is 4 and Find reports plum at index 3.
    direct.SetSorted(true);
    direct.SetDuplicates(dupIgnore);
    for (const char* s : {"pear", "apple", "plum", "apple", "fig"})
        direct.Add(s);
    int index = 0;
    const bool found = direct.Find("plum", index);
    int missing = 0;
    // The result is not kept because kiwi is not in the list. What counts is the index Find leaves
    // behind, which the script has to receive through its own variable m.
    direct.Find("kiwi", missing);
    TStringList values;
    values.SetCommaText("a=1,b=2,c=3");
    values.SetValues("b", "20");

    // The names must match variables of both scripts. The Boolean is spelled out by hand since the
    // script side shows it as True or False.
    const String expected = "c=" + direct.CommaText() + ";n=" + IntToStr(direct.Count()) + ";f=" +
                            (found ? "True" : "False") + ";i=" + IntToStr(index) + ";m=" + IntToStr(missing) +
                            ";v=" + values.Text() + ";k=" + values.Names(2) + ";d=" + IntToStr(values.IndexOfName("c"));
    // Both languages make the same calls and share one expected text. The pointers from c_str stay
    // valid because expected outlives the call.
    RunCases({
        {"ZivavaVazivi",
         "var l, w: TStringList; c, v, k: String; n, i, m, d: Integer; f: Boolean;\n"
         "begin l := TStringList.Create; l.Sorted := True; l.Duplicates := dupIgnore;\n"
         "  l.Add('pear'); l.Add('apple'); l.Add('plum'); l.Add('apple'); l.Add('fig');\n"
         "  c := l.CommaText; n := l.Count; f := l.Find('plum', i); l.Find('kiwi', m); l.Free;\n"
         "  w := TStringList.Create; w.CommaText := 'a=1,b=2,c=3'; w.Values['b'] := '20';\n"
         "  v := w.Text; k := w.Names[2]; d := w.IndexOfName('c'); w.Free\n"
         "end.",
         expected.c_str()},
        {"JScript",
         "var l = new TStringList(), w, c, v, k, n, i, m, d, f;\n"
         "l.Sorted = true; l.Duplicates = dupIgnore;\n"
         "l.Add(\"pear\"); l.Add(\"apple\"); l.Add(\"plum\"); l.Add(\"apple\"); l.Add(\"fig\");\n"
         "c = l.CommaText; n = l.Count; f = l.Find(\"plum\", i); l.Find(\"kiwi\", m); l.Free();\n"
         "w = new TStringList(); w.CommaText = \"a=1,b=2,c=3\"; w.Values[\"b\"] = \"20\";\n"
         "v = w.Text; k = w.Names[2]; d = w.IndexOfName(\"c\"); w.Free();",
         expected.c_str()},
    });
}

TEST(ScriptCoreBinding, ListsObjectsAndDefaultProperties)
{
    // In the first program the list is zero, one, TWO before Move(0, 2) and one, TWO, zero after
    // it. Object a then sits at indexes 0 and 1, and IndexOfObject gives the first, so io is 0. In
    // the TList, s is inserted ahead of a and b, which puts b at 2. The count after Remove is 2,
    // and n becomes 2 * 10 + 0 once the list is cleared.
    RunCases({
        // Strings[] is the default property, Objects[] holds references
        // that come back as the same objects.
        {"ZivavaVazivi",
         "var s: TStringList; o: TList; a, b: TStringList; n, i, r, io: Integer; t, cn: String; same: Boolean;\n"
         "begin s := TStringList.Create; a := TStringList.Create; b := TStringList.Create;\n"
         "  s.AddObject('one', a); s.Add('two'); s.InsertObject(0, 'zero', b); s[2] := 'TWO';\n"
         "  s.Move(0, 2); t := s[0] + ',' + s.Strings[1] + ',' + s[2];\n"
         "  same := (s.Objects[2] = b) and (s.IndexOfObject(a) = 0); s.Objects[1] := a; io := s.IndexOfObject(a);\n"
         "  o := TList.Create; o.Add(a); o.Add(b); o.Insert(0, s); i := o.IndexOf(b);\n"
         "  r := o.Remove(a); n := o.Count; o[1] := a; same := same and (o.Items[1] = a);\n"
         "  cn := o.ClassName + '/' + TObject(s).ClassName; o.Delete(0); o.Clear; n := n * 10 + o.Count;\n"
         "  o.Free; s.Free; a.Free; b.Free\n"
         "end.",
         "t=one,TWO,zero;same=True;io=0;i=2;r=0;n=20;cn=TList/TStringList"},
        {"DoradEruriv",
         "Dim s, t, n\ns = New TStringList\ns.Add(\"x\")\ns.Insert(0, \"w\")\nt = s.Text\nn = s.Count\n"
         "s.Delete(0)\nt = t & s[0]\ns.Free",
         "t=w\r\nx\r\nx;n=2"},
    });
}

TEST(ScriptCoreBinding, StreamsReadWriteSeekAndCopy)
{
    // Two results are packed into one number to keep the variables few. The writes take 5 and 1
    // characters, so w is 5 * 100 + 1 = 501 and the stream holds "hello!", 6 long. Three back from
    // the end is position 3, from where "lo!" is read. Reading 2 and then copying 4 gives k = 204,
    // and the copy holds "hell".
    RunCases({
        // Read past the end gives the shorter text and its length; Write
        // never takes more than the string holds.
        {"ZivavaVazivi",
         "var m, c: TMemoryStream; s, t: String; n, w, p, z, k: Integer;\n"
         "begin m := TMemoryStream.Create; w := m.Write('hello world', 5); w := w * 100 + m.Write('!', 40);\n"
         "  z := m.Size; p := m.Seek(-3, soFromEnd); n := m.Read(s, 100);\n"
         "  m.Position := 1; k := m.Read(t, 2);\n"
         "  c := TMemoryStream.Create; m.Position := 0; k := k * 100 + c.CopyFrom(m, 4); c.Position := 0; c.Read(t, 10);\n"
         "  m.Free; c.Free\n"
         "end.",
         "s=lo!;t=hell;n=3;w=501;p=3;z=6;k=204"},
        {"JScript",
         "var m = new TMemoryStream(), s, n; m.Write(\"abc\", 3); m.Position = 0; n = m.Read(s, 2); m.Free();",
         "s=ab;n=2"},
    });
}

TEST(ScriptCoreBinding, ComponentsOwnersAndXmlTrees)
{
    // The same small tree as the script's document d, built directly, so that its saved text can
    // be compared with what the script reads back from its stream.
    TkzXMLDocument direct;
    direct.Root()->SetName("doc");
    TkzXMLItem* item = direct.Root()->Add();
    item->SetName("row");
    item->SetText("a=\"1\"");
    item->SetProp("id", "7");
    const String text = direct.SaveToText();
    // k is 1 for the right owner, then 1 * 10 + 1 for the single child of the loaded root. x adds
    // index 0 of "row" to the Data of the loaded item: the 5 set before saving is not in the
    // stream, so x stays 0. The string built in the row is a temporary that lives until RunCases
    // returns.
    RunCases({
        {"ZivavaVazivi",
         "var o, c: TComponent; d, e: TkzXMLDocument; i, j: TkzXMLItem; m: TMemoryStream; s, n: String; k, x: Integer;\n"
         "begin o := TComponent.Create(nil); c := TComponent.Create(o); if c.Owner = o then k := 1; o.Free;\n"
         "  d := TkzXMLDocument.Create; d.Root.Name := 'doc'; i := d.Root.Add; i.Name := 'row'; i.Text := 'a=\"1\"'; i.Prop['id'] := '7';\n"
         "  i.Data := 5; m := TMemoryStream.Create; d.SaveToStream(m); m.Position := 0; m.Read(s, m.Size);\n"
         "  e := TkzXMLDocument.Create; m.Position := 0; e.LoadFromStream(m);\n"
         "  j := e.Root.FindItem('row'); n := j.Prop['id'] + j.Prop['a'] + j.Parent.Name; x := e.Root.Find('row') + j.Data;\n"
         "  k := k * 10 + e.Root.Count; j := TkzXMLItem.Create; j.Name := 'first'; e.Root.InsertItem(0, j);\n"
         "  n := n + '/' + e.Root[0].Name + '/' + e.Root.Items[1].Name; d.Free; e.Free; m.Free\n"
         "end.",
         ("s=" + text + ";n=71" + direct.Root()->Name() + "/first/row;k=11;x=0").c_str()},
    });
}

class ScriptIniBinding : public FileTestFolder {};

TEST_F(ScriptIniBinding, StringListsRoundTripAndSectionValues)
{
    const String mem = Path("mem.ini");
    const String file = Path("file.ini");
    // The False passed to ReadTStrings keeps what r already holds, so "old" stays in front of
    // a,b,c. ReadSectionValuesEx replaces the contents with the bare values 1,2. The section names
    // are read after N is erased and before B is written, which leaves L,S. The variable n serves
    // for the stream size in between and is read from the ini file again at the end, giving 42.
    const String source =
        "var m: TMemIniFile; f: TIniFile; l, r: TStringList; s: TMemoryStream; v, c: String; n, k: Integer; "
        "b, ok: Boolean; d: Double;\n"
        "begin l := TStringList.Create; l.CommaText := 'a,b,c'; r := TStringList.Create; r.Add('old');\n"
        "  m := TMemIniFile.Create(" + Quoted(mem) + "); m.WriteTStrings('L', l); m.ReadTStrings('L', r, False);\n"
        "  v := r.CommaText; m.WriteString('S', 'a', '1'); m.WriteString('S', 'b', '2');\n"
        "  m.ReadSectionValuesEx('S', r); v := v + '|' + r.CommaText;\n"
        "  m.WriteInteger('N', 'i', 42); m.WriteBool('N', 'b', True); m.WriteFloat('N', 'f', 2.5);\n"
        "  n := m.ReadInteger('N', 'i', 0); b := m.ReadBool('N', 'b', False); d := m.ReadFloat('N', 'f', 0);\n"
        "  ok := m.SectionExists('L') and m.ValueExists('L', 'Items2') and not m.ValueExists('L', 'Items3');\n"
        "  s := TMemoryStream.Create; m.SaveIniFileToStream(s);\n"
        "  f := TIniFile.Create(" + Quoted(file) + "); c := f.ClassName; s.Position := 0; f.LoadIniFileFromStream(s);\n"
        "  k := f.ReadInteger('L', 'Count', -1); f.EraseSection('N'); f.ReadSections(r); v := v + '|' + r.CommaText;\n"
        "  n := s.Size; f.WriteBinaryStream('B', 'data', s); s.Clear; ok := ok and (f.ReadBinaryStream('B', 'data', s) = n);\n"
        "  ok := ok and (s.Size = n) and (f.FileName = " + Quoted(file) + ");\n"
        "  n := m.ReadInteger('N', 'i', 0); m.Free; f.Free; l.Free; r.Free; s.Free\n"
        "end.";
    EXPECT_EQ(RunProgram("ZivavaVazivi", source, "v=;n=;b=;d=;ok=;c=;k="),
              "v=old,a,b,c|1,2|L,S;n=42;b=True;d=2,5;ok=True;c=TIniFile;k=3");
    // The file the script wrote, read by the library.
    TIniFile direct(file);
    // A list is stored as a Count and entries numbered from 0, so Items1 is the second one, "b". N
    // was erased from this file only; the script's other ini object still had it.
    EXPECT_EQ(direct.ReadString("L", "Items1", ""), "b");
    EXPECT_FALSE(direct.SectionExists("N"));
    EXPECT_TRUE(direct.SectionExists("S"));
}

// Copying an ini file into a stream and back needs both: without either
// nothing is read or written.
TEST_F(ScriptIniBinding, StreamCopiesWithoutAnIniFileOrAStreamDoNothing)
{
    const char* source = "var m: TMemIniFile; s: TMemoryStream; n: Integer;\n"
                         "begin\n"
                         "  s := TMemoryStream.Create; s.Write('x', 1);\n"
                         "  m := nil; m.SaveIniFileToStream(s); m.LoadIniFileFromStream(s);\n"
                         "  m := TMemIniFile.Create(''); m.SaveIniFileToStream(nil); m.LoadIniFileFromStream(nil);\n"
                         "  n := s.Size; m.Free; s.Free\n"
                         "end.";
    // The one byte written at the start is still the whole stream. A save that went ahead without
    // an ini object would have changed the size, and a call that raised an error would have given
    // an error text in place of n.
    EXPECT_EQ(RunProgram("ZivavaVazivi", source, "n="), "n=1");
}

TEST(ScriptCoreBinding, BadObjectsAndArgumentsAreScriptErrors)
{
    // Values typed Variant pass the compiler's checks and reach the bindings.
    const char* decl = "var s: TStringList; l: TList; a: TStringList; n: Integer; v: Variant;\n"
                       "begin s := TStringList.Create; l := TList.Create;\n";
    // The error is a fragment to be found anywhere in the result, since a run error carries its
    // position after the message.
    struct {
        const char* body;
        const char* error;
    } cases[] = {
        // An integer that is no object, a dead object, an object of another
        // class, nil where an object is needed, a typecast that lies.
        {"  v := 12345; s.AddObject('x', v)", "TStrings.AddObject: an object of class TObject expected"},
        {"  a := TStringList.Create; a.Free; l.Add(a)", "TList.Add: an object of class TObject expected"},
        {"  v := l; s.LoadFromStream(v)", "TStrings.LoadFromStream: an object of class TStream expected"},
        {"  s.SaveToStream(nil)", "TStrings.SaveToStream: an object of class TStream expected"},
        {"  TStringList(l).Add('x')", "TStrings.Add: an object of class TStrings expected"},
        {"  n := s.Find('x')", "compile error: Not enough actual parameters"},
        {"  s.Add('x', 'y')", "compile error: Too many actual parameters"},
    };
    for (const auto& c : cases) {
        // The declarations and the opening of the program take two lines, so the body under test
        // stands on the third.
        const String result = RunProgram("ZivavaVazivi", String(decl) + c.body + "\nend.", "n=");
        EXPECT_NE(result.find(c.error), String::npos) << c.body << " gave " << result;
        // Tests whether the result starts with "run error". Only those are held to end in the
        // bracket that closes a position; the two rows about the number of arguments fail in the
        // compiler and skip this check.
        if (result.rfind("run error", 0) == 0) {
            EXPECT_EQ(result.back(), ')') << "no position: " << result;
        }
    }
}
