/*
 * Checks TStringList as a container, as a sorted list and as a converter to and from text, streams
 * and files. Many tests load a list with Fill, act on it and compare the whole result through
 * Items. Tracked objects count their destruction to show who owns them, and ChangeSpy records the
 * list's size at each change event. Settings such as sorting, duplicates and delimiter affect the
 * calls made after them, so the order of the setters matters. The sorting tests depend on the
 * active locale's collation.
 */
#include <gtest/gtest.h>
#include <memory>
#include <vector>
#include "FileTestFolder.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"

namespace {

using Lines = std::vector<String>;

// Returns a copy in list order, so one comparison covers count, order and text. The tests put
// expected values in extra parentheses because the macros would otherwise split Lines{...} at its
// commas.
Lines Items(const TStrings& list)
{
    Lines r;
    for (int i = 0; i < list.Count(); ++i)
        r.push_back(list[i]);
    return r;
}

// Empties the list but keeps its sorting mode: on a sorted list the lines end up in collation
// order, whatever order they are given in.
void Fill(TStrings& list, const Lines& lines)
{
    list.Clear();
    for (const auto& s : lines)
        list.Add(s);
}

// The counter is borrowed by pointer and must outlive the object, because the destructor writes to
// it.
struct Tracked : TObject {
    explicit Tracked(int* deaths) : deaths_(deaths) {}
    ~Tracked() override { ++*deaths_; }
    int* deaths_;
};

// Counts change events and remembers the list size each one saw.
struct ChangeSpy : TObject {
    // Both handlers append to countsSeen, so adding a line to an empty list leaves {0, 1}: the
    // size before, then the size after.
    int changing = 0, changed = 0;
    std::vector<int> countsSeen;
    void Changing(TObject* sender)
    {
        ++changing;
        countsSeen.push_back(static_cast<TStrings*>(sender)->Count());
    }
    void Changed(TObject* sender)
    {
        ++changed;
        countsSeen.push_back(static_cast<TStrings*>(sender)->Count());
    }
    void Reset()
    {
        changing = changed = 0;
        countsSeen.clear();
    }
    // The events are bound to this object, so it has to stay alive while the list can still fire
    // them.
    void Attach(TStringList& list)
    {
        list.OnChanging = TNotifyEvent(this, &ChangeSpy::Changing);
        list.OnChange = TNotifyEvent(this, &ChangeSpy::Changed);
    }
};

} // namespace

// --- sorting through the locale's collation ----------------------------------
// Latin words collate alike under every locale the tests use, unlike byte order.

TEST(StringListLocale, SortedListFollowsCollationNotBytes)
{
    TStringList list;
    Fill(list, {"banana", "Apple", "cherry", "apple", "Banana", "_x"});
    // Set first, so that the sort compares with case. SetSorted(true) then reorders the lines
    // already in the list.
    list.SetCaseSensitive(true);
    list.SetSorted(true);
    // Locale collation puts lower case before upper case of the same word;
    // byte order would put every capital first.
    EXPECT_EQ(Items(list), (Lines{"_x", "apple", "Apple", "banana", "Banana", "cherry"}));

    TStringList ci;
    ci.SetDuplicates(dupIgnore);
    ci.SetSorted(true);
    for (const char* s : {"banana", "Apple", "cherry", "APPLE", "Banana"})
        ci.Add(s);
    // Case-insensitive: the later spellings are duplicates of the first.
    EXPECT_EQ(Items(ci), (Lines{"Apple", "banana", "cherry"}));
    EXPECT_EQ(ci.IndexOf("CHERRY"), 2);

    list.SetCaseSensitive(false);
    // Two lines now equal the key and the search may stop at either, so the test accepts both
    // spellings and no fixed index.
    int found = list.IndexOf("BANANA");
    ASSERT_GE(found, 0);
    EXPECT_TRUE(list[found] == "banana" || list[found] == "Banana") << list[found];
}

TEST(StringListCyrillic, SortsByRussianCollation)
{
    TStringList list;
    // With "ё" weighed like "е", the later letters decide: "еда", "Ёж", then "ёлка" and "ель",
    // which share "л" and differ at "к" before "ь".
    Fill(list, {"жук", "ель", "ёлка", "еда", "Ёж", "Абрикос", "яблоко"});
    list.Sort();
    // "ё" sorts with "е" (byte order would put it before every other letter)
    // and case does not matter.
    EXPECT_EQ(Items(list), (Lines{"Абрикос", "еда", "Ёж", "ёлка", "ель", "жук", "яблоко"}));

    TStringList exact;
    exact.SetCaseSensitive(true);
    exact.SetSorted(true);
    for (const char* s : {"Ель", "ель", "ЕЛЬ"})
        exact.Add(s);
    EXPECT_EQ(Items(exact), (Lines{"ель", "Ель", "ЕЛЬ"}));
    EXPECT_EQ(exact.IndexOf("ЕЛЬ"), 2);
    EXPECT_EQ(exact.IndexOf("еЛь"), -1);
}

TEST(StringListLocale, FindReportsInsertionPoint)
{
    TStringList list;
    list.SetSorted(true);
    Fill(list, {"d", "b", "f"});
    // For a miss, index is where the string would have to be inserted: "c" falls between "b" at 0
    // and "d" at 1 and gives 1, while "z" gives 3, the count. Matching ignores case, so "D" finds
    // "d".
    struct Case {
        const char* s;
        bool found;
        int index;
    } cases[] = {{"a", false, 0}, {"b", true, 0}, {"c", false, 1}, {"D", true, 1},
                 {"e", false, 2}, {"f", true, 2}, {"z", false, 3}};
    for (const auto& c : cases) {
        int index = -1;
        EXPECT_EQ(list.Find(c.s, index), c.found) << c.s;
        EXPECT_EQ(index, c.index) << c.s;
    }
    int index = -1;
    TStringList empty;
    EXPECT_FALSE(empty.Find("x", index));
    EXPECT_EQ(index, 0);
}

TEST(StringListLocale, DuplicatesModes)
{
    {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(dupIgnore);
        Fill(list, {"b", "a", "c"});
        EXPECT_EQ(list.Add("B"), 1) << "dupIgnore answers the existing index";
        EXPECT_EQ(Items(list), (Lines{"a", "b", "c"}));
    }
    {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(dupAccept);
        int deaths = 0;
        Tracked first(&deaths), second(&deaths);
        list.Add("a");
        list.AddObject("b", &first);
        list.Add("c");
        // A new equal entry goes before the existing ones, so the latest is found.
        EXPECT_EQ(list.AddObject("b", &second), 1);
        EXPECT_EQ(Items(list), (Lines{"a", "b", "b", "c"}));
        // The first "b" has moved to index 2; only the objects tell the two equal lines apart.
        EXPECT_EQ(list.Objects(list.IndexOf("b")), &second);
    }
    {
        TStringList list;
        list.SetSorted(true);
        list.SetDuplicates(dupError);
        list.Add("b");
        try {
            list.Add("B");
            ADD_FAILURE() << "dupError accepted a duplicate";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, "String list does not allow duplicates");
        }
        EXPECT_EQ(list.Count(), 1);
    }
    {
        // Duplicates are only checked in a sorted list.
        TStringList list;
        list.SetDuplicates(dupError);
        list.Add("x");
        list.Add("x");
        EXPECT_EQ(list.Count(), 2);
    }
}

TEST(StringListLocale, SortedListRefusesPositionalEdits)
{
    TStringList list;
    Fill(list, {"b", "a"});
    list.SetSorted(true);
    EXPECT_EQ(Items(list), (Lines{"a", "b"}));
    // The unary plus turns each lambda into a plain function pointer, giving all three the one
    // type that the braced list needs. Both indexes of Move(0, 1) are valid here, so the error
    // comes from the sorting and not from a range check.
    for (auto call : {+[](TStringList& l) { l.Insert(0, "z"); }, +[](TStringList& l) { l.SetStrings(0, "z"); },
                      +[](TStringList& l) { l.Move(0, 1); }}) {
        try {
            call(list);
            ADD_FAILURE() << "a sorted list was edited by position";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, "Operation not allowed on sorted list");
        }
    }
    EXPECT_EQ(Items(list), (Lines{"a", "b"})) << "nothing lost";

    // Turning sorting off keeps the order and allows edits again.
    list.SetSorted(false);
    list.Insert(0, "z");
    EXPECT_EQ(Items(list), (Lines{"z", "a", "b"}));
}

TEST(StringList, CustomSortUsesTheGivenOrder)
{
    TStringList list;
    Fill(list, {"ccc", "a", "dddd", "bb", "", "eeeee", "ff"});
    int deaths = 0;
    Tracked marker(&deaths);
    list.SetObjects(0, &marker);
    // The callback gets positions, not strings, and looks the strings up in the list. A negative
    // result puts i first, which here means the longer line. The sizes are cast because an
    // unsigned subtraction would wrap instead of going negative.
    list.CustomSort([](TStringList* l, int i, int j) {
        return static_cast<int>(l->Strings(j).size()) - static_cast<int>(l->Strings(i).size());
    });
    Lines sorted = Items(list);
    // Compares neighbours by length only, since "bb" and "ff" tie and their order is left open.
    for (std::size_t i = 1; i < sorted.size(); ++i)
        EXPECT_GE(sorted[i - 1].size(), sorted[i].size()) << "at " << i;
    EXPECT_EQ(list.Objects(list.IndexOf("ccc")), &marker) << "objects travel with their strings";
}

// --- indexes ---------------------------------------------------------------------

TEST(StringList, IndexErrorsCarryTheIndex)
{
    TStringList list;
    list.Add("only");
    // With one line, 0 is the only valid index of an existing line. Insert also takes the count
    // itself, so 1 would be legal and 2 is the first value refused. Where a call has two indexes,
    // the message names the bad one: 7 for Exchange(0, 7).
    struct Case {
        const char* what;
        void (*call)(TStringList&);
        const char* message;
    } cases[] = {
        {"Strings(-1)", [](TStringList& l) { l.Strings(-1); }, "List index out of bounds (-1)"},
        {"Strings(1)", [](TStringList& l) { l[1]; }, "List index out of bounds (1)"},
        {"SetStrings(2)", [](TStringList& l) { l.SetStrings(2, "x"); }, "List index out of bounds (2)"},
        {"Objects(3)", [](TStringList& l) { l.Objects(3); }, "List index out of bounds (3)"},
        {"SetObjects(-5)", [](TStringList& l) { l.SetObjects(-5, nullptr); }, "List index out of bounds (-5)"},
        {"Delete(1)", [](TStringList& l) { l.Delete(1); }, "List index out of bounds (1)"},
        {"Insert(2)", [](TStringList& l) { l.Insert(2, "x"); }, "List index out of bounds (2)"},
        {"Exchange(0,7)", [](TStringList& l) { l.Exchange(0, 7); }, "List index out of bounds (7)"},
        {"Move(0,1)", [](TStringList& l) { l.Move(0, 1); }, "List index out of bounds (1)"},
    };
    for (const auto& c : cases) {
        try {
            c.call(list);
            ADD_FAILURE() << c.what << " did not raise";
        } catch (const EStringListError& e) {
            EXPECT_EQ(e.Message, c.message) << c.what;
        }
    }
    EXPECT_EQ(Items(list), (Lines{"only"}));
}

TEST(StringList, EditingAndSearching)
{
    TStringList list;
    int deaths = 0;
    Tracked obj(&deaths);
    list.Add("один");
    list.AddObject("два", &obj);
    list.Insert(0, "ноль");
    // Index 3 equals the count here, which makes this insert an append.
    list.InsertObject(3, "три", nullptr);
    EXPECT_EQ(Items(list), (Lines{"ноль", "один", "два", "три"}));
    EXPECT_EQ(list.IndexOf("ДВА"), 2) << "search ignores case by default";
    EXPECT_EQ(list.IndexOf("пять"), -1);
    EXPECT_EQ(list.IndexOfObject(&obj), 2);

    // The exchange gives "три", "один", "два", "ноль"; moving index 2 to the front then gives the
    // order expected below, and obj moves along with "два".
    list.Exchange(0, 3);
    list.Move(2, 0);
    EXPECT_EQ(Items(list), (Lines{"два", "три", "один", "ноль"}));
    EXPECT_EQ(list.Objects(0), &obj);

    TStringList copy;
    copy.Add("old");
    // Assign replaces "old" instead of adding to it, and carries the object references over too.
    copy.Assign(&list);
    EXPECT_TRUE(copy.Equals(&list));
    EXPECT_EQ(copy.Objects(0), &obj);
    copy.SetStrings(1, "ТРИ");
    EXPECT_FALSE(copy.Equals(&list)) << "Equals compares exactly";

    copy.AddStrings(&list);
    EXPECT_EQ(copy.Count(), 8);
    EXPECT_EQ(copy[4], "два");
}

// --- name=value lines -----------------------------------------------------------

TEST(StringList, NamesAndValues)
{
    TStringList list;
    Fill(list, {"Имя=Иван", "age=30", "plain", "path=a=b", "empty="});
    EXPECT_EQ(list.Names(0), "Имя");
    EXPECT_EQ(list.Names(2), "") << "a line without '=' has no name";
    EXPECT_EQ(list.Values("имя"), "Иван") << "names compare without case";
    EXPECT_EQ(list.Values("path"), "a=b") << "the value runs past later separators";
    EXPECT_EQ(list.Values("empty"), "");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.ValueFromIndex(3), "a=b");
    EXPECT_EQ(list.ValueFromIndex(2), "");
    EXPECT_EQ(list.IndexOfName("AGE"), 1);
    EXPECT_EQ(list.IndexOfName("plain"), -1);

    // A known name has its value replaced in place, an unknown one is appended as "new=1", an
    // empty value removes the whole "path" line, and setting by index keeps the name. The line
    // "empty=" stays, since no call touches it.
    list.SetValues("age", "31");
    list.SetValues("new", "1");
    list.SetValues("path", "");
    list.SetValueFromIndex(0, "Пётр");
    EXPECT_EQ(Items(list), (Lines{"Имя=Пётр", "age=31", "plain", "empty=", "new=1"}));

    // The new separator also applies to lines already in the list: "age=31" holds no ':' and so no
    // longer has a name.
    list.SetNameValueSeparator(':');
    list.Add("host:localhost");
    EXPECT_EQ(list.Values("HOST"), "localhost");
    EXPECT_EQ(list.Values("age"), "");
}

// --- single-string forms ----------------------------------------------------------

TEST(StringList, CommaTextRoundTrips)
{
    // Items with a space, a tab, a comma or a quote are quoted, and inner quotes are doubled: say
    // "hi" becomes "say ""hi""". An empty item between others needs no quotes, but a list of one
    // empty line is written as "" to keep it distinct from an empty list.
    struct Case {
        Lines items;
        const char* text;
    } cases[] = {
        {{"a", "b", "c"}, "a,b,c"},
        {{"a b", "say \"hi\"", "", "x,y"}, "\"a b\",\"say \"\"hi\"\"\",,\"x,y\""},
        {{"Иван Петров", "Пётр"}, "\"Иван Петров\",Пётр"},
        {{""}, "\"\""},
        {{}, ""},
        {{"tab\there"}, "\"tab\there\""},
    };
    for (const auto& c : cases) {
        TStringList list;
        Fill(list, c.items);
        EXPECT_EQ(list.CommaText(), c.text);
        TStringList back;
        back.SetCommaText(c.text);
        EXPECT_EQ(Items(back), c.items) << c.text;
    }
}

TEST(StringList, DelimitedTextParsing)
{
    // Without strict mode spaces separate too, so "x;y z" gives three items; in strict mode only
    // the delimiter does, and spaces belong to the items. A delimiter at the end adds an empty
    // last item, and an unclosed quote runs to the end of the text.
    struct Case {
        char delimiter;
        bool strict;
        const char* text;
        Lines items;
    } cases[] = {
        {',', false, "  a  b ,c", {"a", "b", "c"}},
        {',', false, "a,", {"a", ""}},
        {',', false, "\"a, b\" , \"c\"\"d\"", {"a, b", "c\"d"}},
        {',', false, "\"unclosed, rest", {"unclosed, rest"}},
        {';', false, "x;y z", {"x", "y", "z"}},
        {';', true, " x ;y z;", {" x ", "y z", ""}},
        {';', true, "\"a;b\";c", {"a;b", "c"}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetDelimiter(c.delimiter);
        list.SetStrictDelimiter(c.strict);
        list.SetDelimitedText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text;
    }

    TStringList list;
    list.SetDelimiter(';');
    list.SetQuoteChar('\'');
    // Each item tries one rule: it holds the delimiter, the quote character, a space, or a double
    // quote, which is an ordinary character once the quote character is an apostrophe.
    Fill(list, {"x;y", "it's", "a b", "\"q\""});
    EXPECT_EQ(list.DelimitedText(), "'x;y';'it''s';'a b';\"q\"");
    EXPECT_EQ(list.CommaText(), "x;y,it's,\"a b\",\"\"\"q\"\"\"") << "CommaText ignores the settings";
    list.SetStrictDelimiter(true);
    EXPECT_EQ(list.DelimitedText(), "'x;y';'it''s';a b;\"q\"") << "strict mode quotes only for ; and '";
}

TEST(StringList, TextLineBreaks)
{
    // CR LF, a lone LF and a lone CR each end a line. A break at the end starts no further line:
    // "\r\n" gives one empty line, and "a\r\nb\r\n" gives two lines, not three.
    struct Case {
        const char* text;
        Lines items;
    } cases[] = {
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\r\nb", {"a", "b"}},
        {"a\nb\rc", {"a", "b", "c"}},
        {"a\r\n\r\nb", {"a", "", "b"}},
        {"\r\n", {""}},
        {"", {}},
    };
    for (const auto& c : cases) {
        TStringList list;
        list.SetText(c.text);
        EXPECT_EQ(Items(list), c.items) << c.text;
    }
    TStringList list;
    Fill(list, {"a", "", "б"});
    EXPECT_EQ(list.Text(), "a\r\n\r\nб\r\n");
    list.Clear();
    EXPECT_EQ(list.Text(), "");
}

// --- change events -----------------------------------------------------------------

TEST(StringList, ChangeEventsAroundEachChange)
{
    TStringList list;
    ChangeSpy spy;
    spy.Attach(list);
    list.Add("a");
    EXPECT_EQ(spy.countsSeen, (std::vector<int>{0, 1})) << "OnChanging before, OnChange after";

    spy.Reset();
    list.SetStrings(0, "b");
    list.Delete(0);
    list.Clear(); // already empty: nothing to announce
    EXPECT_EQ(spy.changing, 2);
    EXPECT_EQ(spy.changed, 2);
}

TEST(StringList, BatchedChangesFireOnce)
{
    TStringList list;
    ChangeSpy spy;
    spy.Attach(list);
    list.BeginUpdate();
    list.BeginUpdate();
    list.Add("a");
    list.Add("b");
    list.EndUpdate();
    EXPECT_EQ(spy.changed, 0) << "inner EndUpdate does not fire";
    // Still inside the outer batch, so this stays silent. The one pair of events sees 0 lines at
    // the first BeginUpdate and 1 at the last EndUpdate.
    list.Delete(0);
    list.EndUpdate();
    EXPECT_EQ(spy.changing, 1);
    EXPECT_EQ(spy.changed, 1);
    EXPECT_EQ(spy.countsSeen, (std::vector<int>{0, 1}));
    EXPECT_EQ(list.UpdateCount(), 0);

    spy.Reset();
    list.SetText("x\r\ny\r\nz");
    list.SetCommaText("p,q");
    EXPECT_EQ(spy.changing, 2) << "whole-text setters fire once each";
    EXPECT_EQ(spy.changed, 2);

    // A batch is announced as a whole, even one that changed nothing.
    spy.Reset();
    list.BeginUpdate();
    list.EndUpdate();
    EXPECT_EQ(spy.changing, 1);
    EXPECT_EQ(spy.changed, 1);
}

TEST(StringList, ClearedAndFilledAgainHoldsOnlyTheNewLines)
{
    // Rounds of lines longer and shorter than the ones before them, more
    // and fewer of them, each with one inserted in front and one with an
    // object: nothing of an earlier round shows.
    Lines many;
    for (int i = 0; i < 20; ++i)
        many.push_back(String(static_cast<std::size_t>(i * 3), 'm') + std::to_string(i));
    const Lines rounds[] = {
        {"a line long enough to need a buffer of its own", "b", "c c c c c c c c c c c c c c c"},
        {"x"},
        {"a third line, longer than any line of the rounds before it", "дд", "e", "f", "g"},
        {},
        many,
        {"", "после многих строк"},
    };
    TStringList list;
    int deaths = 0;
    Tracked marker(&deaths);
    for (const Lines& lines : rounds) {
        list.Clear();
        for (const String& s : lines)
            list.Add(s);
        list.Insert(0, "front");
        list.AddObject("with object", &marker);
        Lines expected = {"front"};
        expected.insert(expected.end(), lines.begin(), lines.end());
        expected.push_back("with object");
        ASSERT_EQ(Items(list), expected);
        // The bound leaves out the last line, the only one with an object. In earlier rounds
        // marker sat at other indexes, so a slot reused without clearing its object would show
        // here.
        for (int i = 0; i + 1 < list.Count(); ++i)
            EXPECT_EQ(list.Objects(i), nullptr) << i;
        EXPECT_EQ(list.Objects(list.Count() - 1), &marker);
    }
}

// --- ownership ----------------------------------------------------------------------

TEST(StringList, OwnedObjectsAreFreed)
{
    int deaths = 0;
    {
        // Passing true makes the list own its objects, so they have to come from new.
        TStringList list(true);
        for (const char* s : {"a", "b", "c", "d", "e"})
            list.AddObject(s, new Tracked(&deaths));
        list.Delete(0);
        EXPECT_EQ(deaths, 1) << "Delete frees";
        list.Move(0, 3);
        list.Exchange(0, 1);
        EXPECT_EQ(deaths, 1) << "reordering frees nothing";
        list.SetSorted(true);
        // Frees the four that remain, 1 + 4 = 5; the one added next dies with the list and makes
        // 6.
        list.Clear();
        EXPECT_EQ(deaths, 5) << "Clear frees";
        list.AddObject("x", new Tracked(&deaths));
    }
    EXPECT_EQ(deaths, 6) << "destruction frees";

    deaths = 0;
    // Lives on the stack, so a list that freed it would cause a second destruction. The last check
    // runs while it is still alive, hence the expected 0.
    Tracked kept(&deaths);
    {
        TStringList list;
        EXPECT_FALSE(list.OwnsObjects());
        list.AddObject("k", &kept);
        list.Delete(0);
        list.AddObject("k", &kept);
    }
    EXPECT_EQ(deaths, 0) << "a list that owns nothing frees nothing";
}

// --- streams and files ------------------------------------------------------------------

TEST(StringList, StreamsKeepBytes)
{
    TStringList list;
    Fill(list, {"Привет", "", "\xFF\x01"});
    TStringStream out;
    list.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), "Привет\r\n\r\n\xFF\x01\r\n");

    TStringStream in("skip|first\nlast");
    // Skips the five bytes of "skip|". A memory stream's LoadFromStream takes the whole source,
    // but a string list reads from the current position on. The three old lines are replaced.
    in.SetPosition(5);
    list.LoadFromStream(&in);
    EXPECT_EQ(Items(list), (Lines{"first", "last"})) << "reading starts at the stream position";
}

class StringListFiles : public FileTestFolder {};

TEST_F(StringListFiles, SaveAndLoad)
{
    TStringList list;
    Fill(list, {"строка 1", "line 2"});
    list.SaveToFile(Path("a.txt"));
    // Reads the file through a stream and not through a list, so that the exact bytes and line
    // breaks are compared.
    TFileStream f(Path("a.txt"), fmOpenRead);
    String bytes(static_cast<std::size_t>(f.Size()), '\0');
    f.ReadBuffer(bytes.data(), f.Size());
    EXPECT_EQ(bytes, "строка 1\r\nline 2\r\n");

    WriteFile("b.txt", "no\nfinal break");
    TStringList loaded;
    loaded.LoadFromFile(Path("b.txt"));
    EXPECT_EQ(Items(loaded), (Lines{"no", "final break"}));

    EXPECT_THROW(loaded.LoadFromFile(Path("missing.txt")), EFOpenError);
}

TEST(StringListClass, IsAPersistentWithItsOwnClass)
{
    TStringList list;
    EXPECT_EQ(list.ClassName(), "TStringList");
    EXPECT_TRUE(list.InheritsFrom(TStrings::StaticClass()));
    EXPECT_TRUE(list.InheritsFrom(TPersistent::StaticClass()));

    // A list built through its class reference, as scripts and forms do.
    std::unique_ptr<TObject> made(TStringList::StaticClass()->Create());
    EXPECT_EQ(made->ClassName(), "TStringList");

    // Assigning something that is no string list is the class library's error.
    TPersistent other;
    // A plain TPersistent has no lines to copy, so Assign has to refuse it; the message names the
    // source class first and the target second.
    try {
        list.Assign(&other);
        FAIL() << "no error";
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, "Cannot assign a TPersistent to a TStringList");
    }
}
