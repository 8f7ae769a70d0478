/*
 * Tests the shell item layer beneath the folder controls: item ID lists, folder objects, display
 * names, wildcards, column details and context menu verbs. Tests that need real items make them in
 * a scratch folder, parse the path to an ID list and build a folder object from it, with child
 * objects placed inside their parent's. Others use hand-filled shell records or a stub
 * IShellFolder, so the answer is known beforehand. ID lists are freed by hand, and child objects
 * are freed before their parents.
 */
#include <gtest/gtest.h>

#include "classlib/controls/Forms.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Files.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "skin/controls/vxShellCtrls.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/classlib/core/FileTestFolder.h"

#include <psapi.h>
#include <shlobj.h>

#include <cstring>
#include <memory>

namespace {

class ShellItemsTest : public FileTestFolder {};

// The folder object of an entry of a folder, as the tree makes it: inside
// its parent's object (both freed by the caller).
TvxShellFolder* ChildFolder(TvxShellFolder* parent, const String& path)
{
    // The full list is parsed from the path, but a parent folder understands just the item's own
    // last ID, so that part is split off for the binding and for the object.
    TItemIdList id = ParsePathToItemIdList(path);
    TItemIdList last = LastItemIdOf(id);
    IShellFolder* shell = BindShellFolder(parent->ShellFolder(), last, nullptr);
    auto* f = new TvxShellFolder(parent, shell, last);
    // Drops the reference this function got from the binding. Binding can give null, as for an
    // item that is no folder, and the object is then made without an interface.
    if (shell)
        shell->Release();
    FreeItemIdList(last);
    FreeItemIdList(id);
    return f;
}

// The folder object of a path (freed by the caller).
TvxShellFolder* FolderOfPath(const String& path)
{
    // A path the shell cannot parse gives null here, which the tests assert against before they
    // use the folder.
    TItemIdList id = ParsePathToItemIdList(path);
    if (!id)
        return nullptr;
    TvxShellFolder* f = CreateFolderFromItemIdList(id);
    FreeItemIdList(id);
    return f;
}

TEST_F(ShellItemsTest, ItemIdListsCountJoinAndCut)
{
    ASSERT_TRUE(CreateDir(Path("Один")));
    ASSERT_TRUE(CreateDir(Path("Один\\Два")));
    TItemIdList id = ParsePathToItemIdList(Path("Один\\Два"));
    ASSERT_NE(id, nullptr);
    const int n = CountItemIds(id);
    // The two folders made above and at least one item over them.
    ASSERT_GE(n, 3);
    // A list of n items has n prefixes, holding 0 to n - 1 items; for three items the counts are
    // 0, 1 and 2. The full list is not among them, which is why the last prefix lacks one item.
    std::vector<TItemIdList> prefixes = ItemIdListPrefixes(id);
    ASSERT_EQ(static_cast<int>(prefixes.size()), n) << "the empty list, then one item more each";
    EXPECT_EQ(CountItemIds(prefixes[0]), 0);
    // The terminator is a 16-bit zero length, hence two bytes. A null list has not even that and
    // counts as 0 below.
    EXPECT_EQ(ItemIdListSize(prefixes[0]), 2u) << "an empty list is its terminator";
    EXPECT_EQ(CountItemIds(prefixes.back()), n - 1);
    EXPECT_EQ(ItemIdListSize(nullptr), 0u);
    // The last prefix joined to the last item is the list again.
    TItemIdList last = LastItemIdOf(id);
    TItemIdList joined = JoinItemIdLists(prefixes.back(), last);
    EXPECT_TRUE(SameItemIdList(joined, id));
    EXPECT_EQ(ItemIdListSize(joined), ItemIdListSize(id));
    // The cut works in place, so it is done on a clone; the whole list is still needed and is
    // freed separately.
    TItemIdList cut = CloneItemIdList(id);
    RemoveLastItemId(cut);
    EXPECT_TRUE(SameItemIdList(cut, prefixes.back()));
    for (TItemIdList p : {last, joined, cut, id})
        FreeItemIdList(p);
    FreeItemIdListList(prefixes);
}

TEST_F(ShellItemsTest, FoldersTellTheirNamesAttributesAndIcons)
{
    ASSERT_TRUE(CreateDir(Path("Пачки")));
    // Gives the outer folder a child, without which SubFolders() would have nothing to report.
    ASSERT_TRUE(CreateDir(Path("Пачки\\2024")));
    WriteFile("Отчёт.txt", "x");
    TvxShellFolder* parent = FolderOfPath(dir_);
    ASSERT_NE(parent, nullptr);
    TvxShellFolder* folder = ChildFolder(parent, Path("Пачки"));
    EXPECT_TRUE(AnsiSameText(folder->PathName(), Path("Пачки"))) << folder->PathName();
    EXPECT_EQ(folder->DisplayName(seSystem), "Пачки");
    EXPECT_TRUE(folder->IsFolder());
    EXPECT_TRUE(folder->SubFolders());
    EXPECT_TRUE(folder->Properties() & (1u << 4)) << "a file-system item";
    EXPECT_TRUE(folder->Capabilities() & (1u << 4)) << "it can be renamed";
    EXPECT_GE(folder->ImageIndex(false), 0) << "the system's icon, through a record of the right size";
    // Freed before its parent, inside whose object it was made; the parent then serves the text
    // file next.
    folder->Free();
    TvxShellFolder* file = ChildFolder(parent, Path("Отчёт.txt"));
    EXPECT_FALSE(file->IsFolder());
    // The two modes differ in the extension alone: .txt is kept by the first and cut by the
    // second.
    EXPECT_EQ(file->DisplayName(seShow), "Отчёт.txt");
    EXPECT_EQ(file->DisplayName(seHide), "Отчёт");
    file->Free();
    parent->Free();
    // Without a parent folder to ask, a fixed text comes back and no interface is called.
    EXPECT_EQ(ItemDisplayName(nullptr, nullptr, 0, seSystem), "parentfolder = nil");
}

TEST_F(ShellItemsTest, AFolderWhoseParentHasNoShellFolderAnswersNothing)
{
    ASSERT_TRUE(CreateDir(Path("Пачки")));
    ASSERT_TRUE(CreateDir(Path("Пачки\\2024")));
    TvxShellFolder* root = FolderOfPath(dir_);
    ASSERT_NE(root, nullptr);
    // A parent whose folder interface could not be had.
    TItemIdList id = ParsePathToItemIdList(Path("Пачки\\2024"));
    TItemIdList last = LastItemIdOf(id);
    TItemIdList packsId = ParsePathToItemIdList(Path("Пачки"));
    TItemIdList packsLast = LastItemIdOf(packsId);
    // Stands for the middle folder, with null in place of its interface, between a working root
    // and the child.
    auto* hollow = new TvxShellFolder(root, nullptr, packsLast);
    ASSERT_EQ(hollow->ShellFolder(), nullptr);
    auto* child = new TvxShellFolder(hollow, nullptr, last);
    // The root does have an interface, but the child's last ID means something just to the folder
    // directly above it. Asking the root instead could name a wrong item, so the answer is a
    // question mark, and the attribute checks below expect nothing set.
    EXPECT_EQ(child->DisplayName(seSystem), "?") << "no other folder is asked in its parent's place";
    EXPECT_FALSE(child->IsFolder());
    EXPECT_EQ(child->Properties(), 0u);
    EXPECT_EQ(child->Capabilities(), 0u);
    EXPECT_TRUE(AnsiSameText(child->PathName(), Path("Пачки\\2024"))) << "its own list still names it";
    // The innermost object goes first, since each was made inside the next one in this list.
    for (TvxShellFolder* f : {child, hollow, root})
        f->Free();
    for (TItemIdList p : {id, last, packsId, packsLast})
        FreeItemIdList(p);
}

TEST_F(ShellItemsTest, RootFoldersByNameOrPath)
{
    EXPECT_EQ(RootFolderValue("rfMyComputer"), 1);
    EXPECT_EQ(RootFolderValue("RFPERSONAL"), 14) << "names match without regard to case";
    // A text that is no known root name gives -1, which tells a path apart from a name.
    EXPECT_EQ(RootFolderValue("C:\\"), -1);
    // The new root is passed by reference and is put into its full form by the call, so it has to
    // be a variable. The old root, rfDesktop, is not used here because the drive can be reached.
    String root = "C:";
    TvxShellFolder* f = CreateRootFolder(nullptr, "rfDesktop", root);
    EXPECT_EQ(root, "C:\\") << "a drive gets its backslash";
    EXPECT_EQ(f->PathName(), "C:\\");
    String bad;
    EXPECT_THROW(CreateRootFolder(f, String(), bad), Exception) << "no root and no old one";
    f->Free();
}

TEST(ShellNamesTest, StrRetTextReadsEveryKindAndFreesTheShellsText)
{
    // In this kind of record the text sits in the structure itself, so there is nothing to free.
    STRRET digits{};
    digits.uType = STRRET_CSTR;
    // Question marks in front of digits are dropped, so this becomes 12; the one before a letter
    // in the next case stays.
    std::strcpy(digits.cStr, "?1?2");
    EXPECT_EQ(StrRetText(nullptr, &digits), "12");
    std::strcpy(digits.cStr, "?a");
    EXPECT_EQ(StrRetText(nullptr, &digits), "?a");
    // A wide text the shell allocated is ours to free: a hundred thousand
    // of them leave the process no bigger.
    PROCESS_MEMORY_COUNTERS before{}, after{};
    // GetProcessMemoryInfo needs the structure's size filled in beforehand.
    before.cb = after.cb = sizeof before;
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    // Each text takes 1001 wide characters of 2 bytes, 2002 bytes with its terminator. A hundred
    // thousand of them make about 200 MB, far over the 50 MB of growth allowed below, so a leak
    // stands out from ordinary heap noise.
    const std::wstring text(1000, L'Я');
    for (int i = 0; i < 100000; ++i) {
        STRRET wide{};
        wide.uType = STRRET_WSTR;
        // The COM task allocator is the one a shell text comes from and the one its receiver must
        // free it with.
        wide.pOleStr = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
        std::memcpy(wide.pOleStr, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
        ASSERT_EQ(StrRetText(nullptr, &wide).size(), 1000u);
        // The pointer is expected to be cleared along with the release, so the record does not
        // keep an address that is no longer valid.
        EXPECT_EQ(wide.pOleStr, nullptr);
    }
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    EXPECT_LT(after.PagefileUsage, before.PagefileUsage + 50 * 1024 * 1024)
        << "200 MB of shell texts would be left behind";
}

// A folder whose items all answer with a parsing name, plain or not.
class ParsingNameFolder : public IShellFolder {
public:
    // Counts the name requests, which is how the test sees whether the caller asks again.
    int calls = 0;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The object lives on the test's stack, so references are not counted and Release deletes
    // nothing.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, PIDLIST_RELATIVE*, ULONG*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE EnumObjects(HWND, SHCONTF, IEnumIDList**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BindToObject(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE BindToStorage(PCUIDLIST_RELATIVE, IBindCtx*, REFIID, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CompareIDs(LPARAM, PCUIDLIST_RELATIVE, PCUIDLIST_RELATIVE) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE CreateViewObject(HWND, REFIID, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAttributesOf(UINT, PCUITEMID_CHILD_ARRAY, SFGAOF*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetUIObjectOf(HWND, UINT, PCUITEMID_CHILD_ARRAY, REFIID, UINT*, void**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayNameOf(PCUITEMID_CHILD, SHGDNF, STRRET* name) override
    {
        if (++calls > 100)
            return E_FAIL; // stops a runaway loop so that the test can tell
        name->uType = STRRET_CSTR;
        // The leading ::{ marks this as a parsing name. The same text is given whatever flags are
        // asked for, so a caller that kept asking until it got a readable name would go on until
        // the limit above.
        std::strcpy(name->cStr, "::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetNameOf(HWND, PCUITEMID_CHILD, LPCWSTR, SHGDNF, PITEMID_CHILD*) override
    {
        return E_NOTIMPL;
    }
};

TEST(ShellNamesTest, AParsingNameAsksForThePlainNameOnce)
{
    ParsingNameFolder folder;
    const String name = ItemDisplayName(&folder, nullptr, SHGDN_FORPARSING, seSystem);
    // The first answer begins with ::{ and leads to one more request. The second looks the same
    // and is accepted as it is, which is why the name still starts that way.
    EXPECT_EQ(folder.calls, 2) << "the parsing name, then the plain one; no more";
    EXPECT_EQ(name.substr(0, 3), "::{");
}

// One name, one mask and whether they should match.
struct WildcardCase {
    const char* name;
    const char* mask;
    bool match;
};

TEST(ShellNamesTest, WildcardsMatchWithoutRegardToCase)
{
    // The mask has to cover the whole name, so abc does not match abcd, and a star may stand for
    // nothing, so it matches an empty name. In a*b*b the name ab has no second b left to give. The
    // name with ё is there because that letter lies outside the run from а to я, where changing
    // case by one fixed offset would miss it.
    const WildcardCase cases[] = {
        {"Report.TXT", "*.txt", true}, {"abc", "a?c", true},     {"abc", "a?", false},  {"", "*", true},
        {"abc", "", false},            {"aXbXc", "a*b*c", true}, {"ab", "a*b*b", false}, {"ПАЧКА.XML", "пачка.xml", true},
        {"пачка", "П*А", true},        {"abc", "abc", true},     {"abcd", "abc", false}, {"ёлка", "Ё*", true},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(MatchesWildcard(c.name, c.mask, '?', '*'), c.match) << c.name << " / " << c.mask;
}

TEST(ShellDetailsTest, FindDataGivesSizeExtensionModifiedAndAttributes)
{
    WIN32_FIND_DATAW file{};
    file.dwFileAttributes = FILE_ATTRIBUTE_ARCHIVE;
    file.nFileSizeHigh = 2;
    file.nFileSizeLow = 5;
    std::wcscpy(file.cFileName, L"Отчёт.TXT");
    // The third value is the day of the week, which SystemTimeToFileTime ignores; the date is 15
    // March 2024, 10:30:42.
    SYSTEMTIME when{2024, 3, 0, 15, 10, 30, 42, 0};
    FILETIME local{};
    SystemTimeToFileTime(&when, &local);
    // File times are kept in UTC, so the local time is converted first. Reading it back as local
    // time then gives 10:30:42 in whatever zone the test runs.
    LocalFileTimeToFileTime(&local, &file.ftLastWriteTime);
    // A copy that differs in its attributes alone: it still carries a size and a time, so the -1
    // answers below come from the directory flag.
    WIN32_FIND_DATAW dir = file;
    dir.dwFileAttributes = FILE_ATTRIBUTE_DIRECTORY;
    EXPECT_EQ(FindDataSize(file), 2LL * 4294967296LL + 5) << "the high part counts above 4 GiB";
    EXPECT_EQ(FindDataSize(dir), -1);
    EXPECT_DOUBLE_EQ(FindDataModified(file), EncodeDate(2024, 3, 15) + EncodeTime(10, 30, 42, 0));
    EXPECT_EQ(FindDataModified(dir), -1.0);
    // Column 1 is the size, 2 the extension, 3 the time and 4 the attributes as a decimal number,
    // where the archive flag 0x20 reads 32. Columns 0 and 5 have no value here and must leave the
    // caller's text alone.
    const struct {
        const WIN32_FIND_DATAW* data;
        int column;
        String text;
    } cases[] = {{&file, 1, "8589934597"},
                 {&dir, 1, "-1"},
                 {&file, 2, ".TXT"},
                 {&file, 3, DateTimeToStr(EncodeDate(2024, 3, 15) + EncodeTime(10, 30, 42, 0))},
                 {&file, 4, "32"},
                 {&file, 5, "как было"},
                 {&file, 0, "как было"}};
    for (const auto& c : cases) {
        // Filled in beforehand so that an untouched text can be told from one that was set to
        // empty.
        String text = "как было";
        FindDataDetail(*c.data, c.column, text);
        EXPECT_EQ(text, c.text) << "column " << c.column;
    }
}

TEST_F(ShellItemsTest, ColumnDetailsComeFromTheRootFoldersDetails)
{
    WriteFile("данные.txt", "12345");
    // The root is declared before the item, so the item is destroyed first at the end of the test.
    std::unique_ptr<TvxShellFolder> root(FolderOfPath(ExcludeTrailingPathDelimiter(dir_)));
    ASSERT_TRUE(root);
    std::unique_ptr<TvxShellFolder> item(ChildFolder(root.get(), Path("данные.txt")));
    try {
        item->Details(1);
        ADD_FAILURE() << "details before any were read";
    } catch (const Exception& e) {
        EXPECT_NE(e.Message.find(": Missing call to LoadColumnDetails"), String::npos) << e.Message;
    }
    // Three columns are read for the item, numbered from 1, through the root that contains it.
    LoadColumnDetails(item.get(), root.get(), nullptr, 3);
    // What the root's own details interface says of the item, column by column.
    IShellFolder2* folder2 = nullptr;
    ASSERT_TRUE(SUCCEEDED(root->ShellFolder()->QueryInterface(IID_IShellFolder2, reinterpret_cast<void**>(&folder2))));
    for (int column = 1; column <= 3; ++column) {
        SHELLDETAILS d{};
        // The expected text is taken straight from the shell, because its wording and number
        // format depend on the system. A column the shell refuses counts as empty, and StrRetText
        // gets the item's ID since a returned name may lie inside it.
        const String expected = SUCCEEDED(folder2->GetDetailsOf(item->RelativeID(), column, &d))
                                    ? StrRetText(item->RelativeID(), &d.str)
                                    : String();
        EXPECT_EQ(item->Details(column), expected) << column;
    }
    folder2->Release();
    EXPECT_FALSE(item->Details(1).empty()) << "the size column";
    // Read once: a second call for no more columns keeps them.
    ASSERT_TRUE(DeleteFile(Path("данные.txt")));
    LoadColumnDetails(item.get(), root.get(), nullptr, 2);
    EXPECT_FALSE(item->Details(1).empty());
    // The file system's record of an item that is gone.
    try {
        WIN32_FIND_DATAW data;
        ReadFindData(item.get(), data);
        ADD_FAILURE() << "the item is gone";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message.find("Unable to retrieve folder details for \""), 0u) << e.Message;
        // The error code is written in hexadecimal after a dollar sign; 2 is the system's code for
        // a file not found.
        EXPECT_NE(e.Message.find("\". Error code $2"), String::npos) << e.Message;
    }
}

// A folder's details interface is bound once and kept: its IShellFolder2
// where it has one; an item with no folder of its own has none.
TEST_F(ShellItemsTest, TheDetailsInterfaceIsBoundOnceAndKept)
{
    WriteFile("данные.txt", "12345");
    std::unique_ptr<TvxShellFolder> root(FolderOfPath(ExcludeTrailingPathDelimiter(dir_)));
    ASSERT_TRUE(root);
    IUnknown* details = root->DetailsInterface();
    ASSERT_NE(nullptr, details);
    EXPECT_EQ(details, root->DetailsInterface());
    ASSERT_NE(nullptr, root->ShellFolder2()) << "a file-system folder answers for its columns";
    // The kept pointer is typed as IUnknown, so the other is cast to the same type before the two
    // are compared.
    EXPECT_EQ(static_cast<IUnknown*>(root->ShellFolder2()), details);
    std::unique_ptr<TvxShellFolder> item(ChildFolder(root.get(), Path("данные.txt")));
    EXPECT_EQ(nullptr, item->DetailsInterface());
    EXPECT_EQ(nullptr, item->ShellFolder2());
    EXPECT_EQ(nullptr, item->ShellDetails());
}

TEST_F(ShellItemsTest, VerbsOfTheContextMenuRunOnAScratchFolder)
{
    ASSERT_TRUE(CreateDir(Path("Черновик")));
    TvxShellFolder* parent = FolderOfPath(dir_);
    ASSERT_NE(parent, nullptr);
    TvxShellFolder* folder = ChildFolder(parent, Path("Черновик"));
    // The shell may ask before it deletes: the test says yes.
    const String scratch = Path("Черновик");
    static String asked;
    asked.clear();
    // Set up before the verb is run, because a confirmation box would hold up that call. The
    // watcher is done once it has answered a dialog or the folder has gone without one, and it
    // holds its own copy of the path.
    driver::Until([scratch] {
        // This is the window class of the system's standard dialog boxes.
        HWND box = driver::FindThreadWindow("#32770");
        if (!box)
            return !DirectoryExists(scratch);
        asked = driver::WindowText(box);
        // Posted, so the watcher returns before the dialog acts on the answer and closes.
        PostMessageA(box, WM_COMMAND, IDYES, 0);
        return true;
    });
    const long hr = InvokeFolderVerb(folder, "delete");
    EXPECT_EQ(hr, S_OK);
    // The folder may disappear a little after the verb has returned, so messages are pumped until
    // it has, or until the wait runs out and the check below fails.
    driver::PumpUntil([&] { return !DirectoryExists(Path("Черновик")); });
    EXPECT_FALSE(DirectoryExists(Path("Черновик"))) << "the shell's delete verb removed the folder";
    folder->Free();
    parent->Free();
    EXPECT_NE(InvokeFolderVerb(nullptr, "delete"), S_OK);
}

} // namespace
