// Rectangles, words, ini sections, paths and properties of the skin
// library's shared routines.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Icon.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sUtils.h"
#include "tests/common/ChildRun.h"
#include "tests/classlib/controls/Driver.h"

// Checks the skin library's helper routines with fixed inputs and exact results, and against
// Windows itself where the answer depends on the machine. Several routines return their text
// through a reference parameter, so strings are reused or filled beforehand to show that old
// contents are replaced. The path tests make real folders under the temporary directory, with the
// process id in the name to keep parallel runs apart, and remove them from the inside out. The
// message box and waiting tests depend on messages being handled on the test's own thread while
// the call under test blocks.
TEST(SkinUtils, RangesAndRectangles)
{
    // The two bounds may come in either order, and both belong to the range: 10 is in 1..10, 11 is
    // not.
    EXPECT_TRUE(IsInRange(5, 10, 1));
    EXPECT_TRUE(IsInRange(5, 1, 10));
    EXPECT_TRUE(IsInRange(10, 1, 10));
    EXPECT_FALSE(IsInRange(11, 10, 1));
    // The width is right minus left, 4 - 10 = -6; passing true turns a negative size into 0.
    EXPECT_EQ(-6, RectWidth(TRect{10, 0, 4, 0}));
    EXPECT_EQ(0, RectWidth(TRect{10, 0, 4, 0}, true));
    EXPECT_EQ(-3, RectHeight(TRect{0, 5, 0, 2}));
    EXPECT_TRUE(RectsOverlap(TRect{0, 0, 10, 10}, TRect{9, 9, 20, 20}));
    // Right and bottom edges are exclusive: the first rectangle covers x from 0 to 9 and the
    // second starts at 10, so touching is no overlap. Above, the pixel at 9, 9 is shared.
    EXPECT_FALSE(RectsOverlap(TRect{0, 0, 10, 10}, TRect{10, 0, 20, 10}));
    EXPECT_FALSE(RectsOverlap(TRect{0, 0, 10, 10}, TRect{5, 5, 5, 5})) << "an empty second rectangle";
    EXPECT_TRUE(RectInsideRect(TRect{0, 0, 10, 10}, TRect{2, 2, 10, 10})) << "corners on the right and bottom edges";
    EXPECT_FALSE(RectInsideRect(TRect{0, 0, 10, 10}, TRect{2, 2, 11, 10}));
}

TEST(SkinUtils, Words)
{
    const TSysCharSet blank = MakeCharSet(" ");
    // Positions count from 1, so "a" is at 2 and "b" at 5. The double blank between them makes no
    // empty word.
    const String text = " a  b ";
    EXPECT_EQ(2, WordCount(text, blank));
    EXPECT_EQ(2, WordPosition(1, text, blank));
    EXPECT_EQ(5, WordPosition(2, text, blank));
    // 0 means there is no such word; as positions start at 1, it cannot be a real one.
    EXPECT_EQ(0, WordPosition(3, text, blank));
    // Filled beforehand to show that a missing word clears the result.
    String word = "x";
    WordAt(3, text, blank, word);
    EXPECT_EQ("", word);
    WordAt(2, "one two three", blank, word);
    EXPECT_EQ("two", word);

    int pos = 1;
    // The position is moved past the delimiter: "ab" takes 1 and 2, ";" is 3, so the next word
    // starts at 4.
    NextWord("ab;cd", pos, MakeCharSet(";"), word);
    EXPECT_EQ("ab", word);
    EXPECT_EQ(4, pos);
    NextWord("ab;cd", pos, MakeCharSet(";"), word);
    EXPECT_EQ("cd", word);
    // The text is 5 long, yet the position becomes 7, as if a delimiter stood at 6. A loop should
    // therefore test for a position greater than the length, not equal to length + 1.
    EXPECT_EQ(7, pos) << "past the end when no delimiter follows";
}

TEST(SkinUtils, TextEditing)
{
    String result;
    // The first two letters become "a" and the third is copied, giving "aa"; searching the result
    // again would shrink it to "a".
    ReplaceAllText("aaa", "aa", "a", result);
    EXPECT_EQ("aa", result) << "a replacement is not searched again";
    // An empty search text matches nothing and leaves the text as it was.
    ReplaceAllText("abc", "", "x", result);
    EXPECT_EQ("abc", result);
    ReplaceAllText("a.b.c", ".", "::", result);
    EXPECT_EQ("a::b::c", result);
    RemoveChar("a-b-c-", '-', result);
    EXPECT_EQ("abc", result);
    FillString(result, 3, 'z');
    EXPECT_EQ("zzz", result);
    // A negative count is taken as zero and still clears the old "zzz".
    FillString(result, -2, 'z');
    EXPECT_EQ("", result);
}

TEST(SkinUtils, NormalizeDirectory)
{
    // A lone letter is taken as a drive and becomes its root. A closing slash is replaced by a
    // backslash while inner slashes stay, an existing backslash is not doubled, and an empty name
    // stays empty.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"C", "C:\\"}, {"C:/x/", "C:/x\\"}, {"", ""}, {"C:\\a\\", "C:\\a\\"}, {"C:\\a", "C:\\a\\"}};
    for (const auto& c : cases) {
        String result = "junk";
        NormalizeDirectory(c.in, result);
        EXPECT_EQ(c.out, result) << c.in;
    }
}

TEST(SkinUtils, IniSectionsInMemory)
{
    TStringList lines;
    lines.SetText("orphan=1\n[GLOBALINFO]\nVERSION=7\n;COMMENT=1\n\nHEX=0x1F\nBADHEX=0x\n[BUTTON]\nCOLOR=255\n");
    TStringList sections;
    // Each section name gets its own list of lines as the object beside it; the readers below are
    // given both lists.
    ParseIniSections(&lines, &sections);
    ASSERT_EQ(2, sections.Count());
    EXPECT_EQ("GLOBALINFO", sections.Strings(0));
    // VERSION, HEX and BADHEX remain.
    EXPECT_EQ(3, static_cast<TStringList*>(sections.Objects(0))->Count()) << "comments and empty lines dropped";

    String value;
    // The default comes before the key in both readers; swapping them still compiles for the text
    // reader.
    ReadIniText(&lines, &sections, "BUTTON", value, "none", "COLOR");
    EXPECT_EQ("255", value);
    ReadIniText(&lines, &sections, "BUTTON", value, "none", "orphan");
    EXPECT_EQ("none", value) << "lines before the first section are dropped";
    ReadIniText(&lines, &sections, "MISSING", value, "none", "COLOR");
    EXPECT_EQ("none", value);
    // 0x1F is 1 * 16 + 15 = 31. The prefix with no digits after it, in the next check, gives the
    // default.
    EXPECT_EQ(31, ReadIniInt(&lines, &sections, "GLOBALINFO", -1, "HEX"));
    EXPECT_EQ(-1, ReadIniInt(&lines, &sections, "GLOBALINFO", -1, "BADHEX"));
    EXPECT_EQ(7, ReadIniInt(&lines, &sections, "GLOBALINFO", -1, "VERSION"));
    EXPECT_EQ(-1, ReadIniInt(&lines, &sections, "GLOBALINFO", -1, "COMMENT"));
}

TEST(SkinUtils, PublishedPropertiesOfForeignObjects)
{
    TStringList list;
    // An object without the property is answered with false, -1 or null, so callers can ask any
    // object without knowing its class.
    EXPECT_FALSE(HasPublishedProperty(&list, "Style"));
    EXPECT_EQ(-1, GetOrdPropertyByName(&list, "Style"));
    EXPECT_EQ(nullptr, GetObjectPropertyByName(&list, "Font"));

    TFont font;
    ASSERT_TRUE(HasPublishedProperty(&font, "Style"));
    SetOrdPropertyByName(&font, "Color", 0x123456);
    EXPECT_EQ(0x123456, GetOrdPropertyByName(&font, "Color"));
    ChangeSetProperty(&font, "Style", "fsBold", true);
    ChangeSetProperty(&font, "Style", "fsItalic", true);
    ChangeSetProperty(&font, "Style", "fsUnderline", true);
    EXPECT_TRUE(PropertyHasSetElement(&font, "Style", "fsItalic"));
    EXPECT_FALSE(PropertyHasSetElement(&font, "Style", "fsStrikeOut"));
    // Bold, italic and underline are set at this point; dropping italic must leave its neighbours
    // on both sides. Afterwards italic returns and underline goes, which tries the end of the set.
    ChangeSetProperty(&font, "Style", "fsItalic", false);
    EXPECT_EQ(TFontStyles({fsBold, fsUnderline}), font.Style()) << "a middle element";
    ChangeSetProperty(&font, "Style", "fsItalic", true);
    ChangeSetProperty(&font, "Style", "fsUnderline", false);
    EXPECT_EQ(TFontStyles({fsBold, fsItalic}), font.Style()) << "the last element";
}

TEST(SkinUtils, SystemValues)
{
    // Compared with zero rather than tested for being positive, since Windows font heights may be
    // negative.
    EXPECT_NE(0, GetCaptionFontHeight());
    HFONT font = CreateCaptionFont();
    EXPECT_NE(nullptr, font);
    // The caller owns the font handle and has to delete it.
    DeleteObject(font);
    EXPECT_FALSE(IsWow64()) << "a 64-bit process";
    EXPECT_FALSE(Wow64NoComposition);
    String app;
    GetAppPath(app);
    // The closing backslash lets a file name be appended directly, as the missing-file check below
    // does.
    EXPECT_EQ('\\', app.back());
    EXPECT_TRUE(DirExists(app));
    EXPECT_EQ(nullptr, GetFileIcon(app + "no such file.txt", 1));
    // The icon belongs to the caller, hence the unique_ptr.
    std::unique_ptr<TIcon> icon(GetFileIcon(ProgramFileName(), 1));
    ASSERT_NE(nullptr, icon) << "the shell's icon of the program itself";
    EXPECT_FALSE(icon->Empty());
}

// A program kept in a folder named outside the code page still finds its
// own folder (skins named relative to it) and its icon: a copy of this
// program started from such a folder runs the checks above. The folder's
// short form is longer than its name, as short forms of such names are.
TEST(SkinUtils, SystemValuesOfAProgramInAFolderNamedOutsideTheCodePage)
{
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"xmlt-\u03A9-" + std::to_wstring(GetCurrentProcessId());
    const std::wstring copy = folder + L"\\copy.exe";
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    ASSERT_TRUE(CopyFileW(ProgramFileName().c_str(), copy.c_str(), FALSE));
    // The filter has no wildcard, so it names SystemValues alone and not this test, whose name
    // begins the same; otherwise the copy would start copies of its own.
    const ChildRun run = RunWithFilter(copy, "SkinUtils.SystemValues", 120000);
    // Cleaned up before the checks, because a failing ASSERT leaves the test at once and would
    // leave the folder behind.
    DeleteFileW(copy.c_str());
    RemoveDirectoryW(folder.c_str());
    ASSERT_TRUE(run.Started) << run.StartError;
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0u) << "the copy's own checks failed (see its output above)";
}

TEST(SkinConstants, TextsAndRecords)
{
    EXPECT_EQ("Invalid date", TextInvalidDate) << "the program has no string-table entry for it";
    EXPECT_EQ("OK", TextOk);
    EXPECT_EQ("Root :", SkinLibraryText(-1));
    EXPECT_EQ("Root :", TextRootLabel);
    EXPECT_FALSE(EmptyBackdrop.Ready);
    EXPECT_EQ(nullptr, EmptyBackdrop.Bmp);
    EXPECT_EQ(0xFF00FF, EmptyBackdrop.FillColor);
    EXPECT_EQ(-99, EmptyBackdrop.X);
    EXPECT_GT(ScrollBarWidth, 0);
    // The place is checked as well as the name: an entry inserted earlier in either list would
    // shift it.
    EXPECT_STREQ("TButton", DefaultThirdLists[1]);
    EXPECT_STREQ("ScrollBar", ThirdKindNames[20]);
    const TsBackdrop b = MakeBackdrop(nullptr, 10, 20);
    // Ready is set even with a null bitmap, so it does not promise that there is a picture.
    EXPECT_TRUE(b.Ready);
    EXPECT_EQ(0xFF00FF, b.FillColor);
    EXPECT_EQ(20, b.Y);
}

TEST(SkinUtils, LongAndShortPathNames)
{
    const String root = GetTempDirectory() + "xmlt long folder name " + std::to_string(GetCurrentProcessId());
    ForceDirectories(root + "\\inner directory");
    const String file = root + "\\inner directory\\a long file name.txt";
    // An empty file is enough: the system gives short and long names only for something that
    // exists.
    FileClose(FileCreate(file));
    char shortBuffer[MAX_PATH];
    ASSERT_GT(GetShortPathNameA(file.c_str(), shortBuffer, MAX_PATH), 0u);
    String longName, shortName;
    ToLongPathName(shortBuffer, longName);
    EXPECT_TRUE(SameText(file, longName)) << longName;
    ToShortPathName(file, shortName);
    EXPECT_TRUE(SameText(shortBuffer, shortName)) << shortName;
    String longRoot;
    // The temporary directory may itself be given in short form, so the expected text below is
    // built from the long form of the root.
    ToLongPathName(root, longRoot);
    ToLongPathName(root + "\\missing\\x.txt", longName);
    EXPECT_TRUE(longName.find("\\\\x.txt") == String::npos) << "only names the file system gives";
    // A part the file system does not know leaves its separator and no name.
    EXPECT_EQ(longRoot + "\\\\", longName);
    // The file goes first, then the folders from the inside out, as a folder can be removed only
    // when empty.
    DeleteFile(file);
    RemoveDir(root + "\\inner directory");
    RemoveDir(root);
}

TEST(SkinUtils, ErrorMessageBoxIsModalWithOk)
{
    String shown;
    // Set up before the box is opened, because ShowErrorMessage does not return until the box is
    // closed; the closure returns false until it finds the box.
    driver::Until([&] {
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return false;
        char text[256] = {};
        // In a message box the control with id 0xFFFF holds the text.
        GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
        shown = text;
        // Posted, not sent, so this closure finishes before the box acts on the button.
        PostMessageA(box, WM_COMMAND, IDOK, 0);
        return true;
    });
    ShowErrorMessage("Скин не загружен");
    EXPECT_EQ("Скин не загружен", shown);
    const DWORD start = GetTickCount();
    WaitWithMessages(30);
    EXPECT_GE(GetTickCount() - start, 30u);
}

// The wait lets the program's messages be handled (a timer fires within it)
// but sleeps between them: a waiting program takes no processor.
TEST(SkinUtils, WaitingWithMessagesHandlesThemWithoutSpinning)
{
    // Static because the timer procedure is a lambda without captures; set to 0 again so that a
    // repeated run starts afresh.
    static int fired = 0;
    fired = 0;
    // With no window the system chooses the timer's id and ignores the 0 passed. The procedure
    // stops its own timer, so one firing is expected although the wait is ten times the interval.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, [](HWND, UINT, UINT_PTR id, DWORD) {
        ++fired;
        KillTimer(nullptr, id);
    });
    ASSERT_NE(0u, timer);
    const auto busy = [] {
        // Thread times come in units of 100 ns, split into two 32-bit halves; 10000 units make a
        // millisecond.
        FILETIME created{}, ended{}, kernel{}, user{};
        GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
        const auto ticks = [](const FILETIME& t) {
            return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
        };
        return (ticks(kernel) + ticks(user)) / 10000; // milliseconds
    };
    const unsigned long long busyBefore = busy();
    const DWORD start = GetTickCount();
    WaitWithMessages(500);
    const DWORD waited = GetTickCount() - start;
    const unsigned long long spent = busy() - busyBefore;
    // Covers a wait in which the timer never fired and so did not stop itself.
    KillTimer(nullptr, timer);
    EXPECT_GE(waited, 500u);
    EXPECT_EQ(1, fired) << "the timer's message was handled during the wait";
    // A wait that polled without sleeping would use close to the full 500 ms of processor time.
    EXPECT_LT(spent, 100u) << "processor time over a wait of " << waited << " ms";
}

// The long name of a path must be what the system itself gives for the same
// path, whether or not the path ends in a backslash.
TEST(SkinUtils, LongPathNameMatchesTheSystem)
{
    const String root = GetTempDirectory() + "xmlt long path " + std::to_string(GetCurrentProcessId());
    const String cyrillic = root + "\\Папка с длинным именем";
    const String deep = cyrillic + "\\вложенная папка";
    ForceDirectories(deep);
    char shortBuffer[MAX_PATH] = {};
    ASSERT_GT(GetShortPathNameA(deep.c_str(), shortBuffer, MAX_PATH), 0u);
    const String shortDeep = shortBuffer;
    // Covers closing backslashes, the first three characters of the root path, a short form, a
    // doubled backslash, "." and ".." parts, and forward slashes.
    const String cases[] = {
        root, root + "\\", cyrillic, cyrillic + "\\", deep, deep + "\\", shortDeep, shortDeep + "\\",
        root.substr(0, 3), root + "\\\\", deep + "\\.", cyrillic + "\\..\\" + "Папка с длинным именем",
        root + "/Папка с длинным именем/вложенная папка/",
    };
    for (const String& path : cases) {
        wchar_t expected[MAX_PATH * 2] = {};
        // The system's answer is the expected value; it fails for a path that does not exist, so
        // every case must name something created above.
        ASSERT_GT(GetLongPathNameW(StringToWide(path).c_str(), expected, MAX_PATH * 2), 0u) << path;
        String longName;
        ToLongPathName(path, longName);
        EXPECT_TRUE(SameText(WideToString(expected), longName)) << path << " -> " << longName;
    }
    // A part the system does not know keeps its place, without a name.
    String missing;
    // The unknown part contributes no name but both separators stay, so the result ends in two
    // backslashes.
    ToLongPathName(cyrillic + "\\нет такой\\", missing);
    EXPECT_TRUE(SameText(cyrillic + "\\\\", missing)) << missing;
    // A wildcard names no one folder, though the system would match one.
    ToLongPathName(root + "\\Пап*", missing);
    EXPECT_TRUE(SameText(root + "\\", missing)) << missing;
    RemoveDir(deep);
    RemoveDir(cyrillic);
    RemoveDir(root);
}
