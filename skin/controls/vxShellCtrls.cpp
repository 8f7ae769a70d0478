/*
 * Wraps the shell namespace for the shell controls: item id lists as blocks of memory, folder
 * objects built on them, and the names, attributes, columns and context menus the shell gives for
 * an item. A folder object holds two lists, one relative to its parent and one counted from the
 * desktop; questions about an item go to the parent's interface with the relative list, while
 * paths, icons and execution use the absolute one. The desktop object is shared by nearly all of
 * this, as default parent and as parser of paths, so the start-up function at the end has to run
 * before folders are made. Interfaces of a folder are bound late and kept until its destructor.
 * Wildcard matching at the end stands apart and works on plain names.
 */
#include "vxShellCtrls.h"

#include "classlib/core/Scoped.h"
#include "classlib/controls/Controls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Files.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "skin/engine/sUtils.h"
#include "skin/engine/vxAlphaImageList.h"

#include <ole2.h>
#include <shlobj.h>
#include <shellapi.h>

#include <cstring>

namespace {

// Indexed by the numeric value of a TvxRootFolder, so the order here must be the order of that
// enumeration: value 1 gives CSIDL_DRIVES. An entry added or moved in one place must be added or
// moved in the other.
const int kCsidl[] = {CSIDL_DESKTOP,
                      CSIDL_DRIVES,
                      CSIDL_NETWORK,
                      CSIDL_BITBUCKET,
                      CSIDL_APPDATA,
                      CSIDL_COMMON_DESKTOPDIRECTORY,
                      CSIDL_COMMON_PROGRAMS,
                      CSIDL_COMMON_STARTMENU,
                      CSIDL_COMMON_STARTUP,
                      CSIDL_CONTROLS,
                      CSIDL_DESKTOPDIRECTORY,
                      CSIDL_FAVORITES,
                      CSIDL_FONTS,
                      CSIDL_INTERNET,
                      CSIDL_PERSONAL,
                      CSIDL_PRINTERS,
                      CSIDL_PRINTHOOD,
                      CSIDL_PROGRAMS,
                      CSIDL_RECENT,
                      CSIDL_SENDTO,
                      CSIDL_STARTMENU,
                      CSIDL_STARTUP,
                      CSIDL_TEMPLATES};

// Null until start-up has got the desktop from the shell, and null again after the finish; code
// that reaches for it through DesktopFolderInterface tests for that.
TvxShellFolder* desktopFolder = nullptr;
TsAlphaImageList* smallImages = nullptr;
// Borrowed, not counted: set only while ShowShellContextMenu has its popup open, and read by
// HandleContextMenuMessage in that time.
IContextMenu2* trackedMenu = nullptr;
CRITICAL_SECTION watcherLock;
// Remembers that OleInitialize succeeded, because only a successful call may be paired with
// OleUninitialize.
bool oleStarted = false;

// The caller gets a counted reference and must release it. Failure throws, so callers use the
// result without a null test.
IMalloc* ShellMalloc()
{
    IMalloc* m = nullptr;
    if (FAILED(SHGetMalloc(&m)) || !m)
        throw EOleError("The shell's allocator is not available");
    return m;
}

USHORT ItemSize(TItemIdList id)
{
    // Copied bytewise because items are packed one after another and may start at an odd address.
    // The size counts its own two bytes; a size of 0 is the terminator that ends a list.
    USHORT cb = 0;
    std::memcpy(&cb, id, sizeof cb);
    return cb;
}

// Releases a COM reference when it goes out of scope.
template <class T>
struct TComRef {
    T* p = nullptr;
    TComRef() = default;
    // A copy would hold the same pointer without a reference of its own, and the two destructors
    // would release it twice.
    TComRef(const TComRef&) = delete;
    TComRef& operator=(const TComRef&) = delete;
    ~TComRef()
    {
        if (p)
            p->Release();
    }
    T* operator->() const { return p; }
    // Gives the address of the pointer for a call that fills it. What p held before is not
    // released, so use it once, on an empty object.
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// The desktop's folder interface (owned by the desktop object).
IShellFolder* DesktopFolderInterface()
{
    // The result is borrowed. Code that passes it on as a counted reference must call AddRef
    // first, as CreateFolderFromItemIdList does.
    return desktopFolder ? desktopFolder->ShellFolder() : nullptr;
}

String ExtensionOf(const String& name)
{
    return ExtractFileExt(name);
}

} // namespace

int RootFolderCsidl(TvxRootFolder folder)
{
    // The value is used as an index without a range check, so it must be a real member of the
    // enumeration.
    return kCsidl[static_cast<int>(folder)];
}

int RootFolderValue(const String& name)
{
    // RootItemIdList relies on a negative result for a name that is no member: it then reads the
    // text as a path.
    return GetEnumValue(GetTypeInfo(static_cast<const TvxRootFolder*>(nullptr)), name);
}

unsigned ObjectTypeFlags(TvxShellObjectTypes types)
{
    unsigned flags = 0;
    // Member i of the enumeration becomes bit 0x20 << i: values 0, 1 and 2 give 0x20, 0x40 and
    // 0x80, and a set of all three gives 0xE0. Reordering the enumeration would change the flags.
    for (int i = 0; i < 3; ++i)
        if (types.Contains(static_cast<TvxShellObjectType>(i)))
            flags |= 0x20u << i;
    return flags;
}

// ------------------------------------------------------------ item id lists

TItemIdList AllocItemIdList(unsigned size)
{
    // The memory comes from the shell's allocator so that FreeItemIdList can free our lists and
    // those the shell hands out alike.
    IMalloc* m = ShellMalloc();
    void* p = m->Alloc(size);
    m->Release();
    // The zero fill already writes the terminator, so callers such as LastItemIdOf copy just the
    // items. A failed allocation is returned as null.
    if (p)
        std::memset(p, 0, size);
    return static_cast<TItemIdList>(p);
}

TItemIdList NextItemId(TItemIdList list)
{
    // Must not be called on the terminator: its size is 0, the same address would come back and a
    // walk would never advance.
    return reinterpret_cast<TItemIdList>(reinterpret_cast<BYTE*>(list) + ItemSize(list));
}

void RemoveLastItemId(TItemIdList list)
{
    if (!list || ItemSize(list) == 0)
        return;
    // Finds the last item and zeroes its size, which turns it into the terminator. With items of
    // 20 and 14 bytes the list then ends at offset 20; the block keeps its allocated size. An
    // empty list stays as it is.
    TItemIdList last = list;
    for (TItemIdList p = list; ItemSize(p) != 0; p = NextItemId(p))
        last = p;
    std::memset(last, 0, sizeof(USHORT));
}

int CountItemIds(TItemIdList list)
{
    // Null and the empty list both count as 0.
    int n = 0;
    if (list)
        for (TItemIdList p = list; ItemSize(p) != 0; p = NextItemId(p))
            ++n;
    return n;
}

unsigned ItemIdListSize(TItemIdList list)
{
    if (!list)
        return 0;
    // Starts with the two bytes of the terminator: items of 20 and 14 bytes give 36, an empty list
    // 2, and null 0.
    unsigned size = sizeof(USHORT);
    for (TItemIdList p = list; ItemSize(p) != 0; p = NextItemId(p))
        size += ItemSize(p);
    return size;
}

TItemIdList CloneItemIdList(TItemIdList list)
{
    // Size 0 means null, which is copied as null; an empty list still gets a two-byte copy of its
    // own.
    const unsigned size = ItemIdListSize(list);
    if (!size)
        return nullptr;
    TItemIdList copy = AllocItemIdList(size);
    if (copy)
        std::memcpy(copy, list, size);
    return copy;
}

TItemIdList JoinItemIdLists(TItemIdList a, TItemIdList b)
{
    // The first list goes in without its terminator, the second with it: lists of 36 and 16 bytes
    // make 34 + 16 = 50. When b is null its share is just the terminator, which the zeroed block
    // already holds, so two null lists give a new empty list. Neither input is freed.
    const unsigned sa = a ? ItemIdListSize(a) - sizeof(USHORT) : 0;
    const unsigned sb = b ? ItemIdListSize(b) : sizeof(USHORT);
    TItemIdList out = AllocItemIdList(sa + sb);
    if (!out)
        return nullptr;
    if (sa)
        std::memcpy(out, a, sa);
    if (b)
        std::memcpy(reinterpret_cast<BYTE*>(out) + sa, b, sb);
    return out;
}

void FreeItemIdList(TItemIdList list)
{
    // Null is accepted, so callers can free a list that was never made without testing it.
    if (!list)
        return;
    IMalloc* m = ShellMalloc();
    m->Free(list);
    m->Release();
}

TItemIdList LastItemIdOf(TItemIdList list)
{
    // An empty or null list yields a new empty list and not null, so null here means that the
    // allocation failed. The caller owns the result in either case.
    if (!list || ItemSize(list) == 0)
        return AllocItemIdList(sizeof(USHORT));
    TItemIdList last = list;
    for (TItemIdList p = list; ItemSize(p) != 0; p = NextItemId(p))
        last = p;
    const USHORT cb = ItemSize(last);
    TItemIdList out = AllocItemIdList(cb + sizeof(USHORT));
    if (out)
        std::memcpy(out, last, cb);
    return out;
}

std::vector<TItemIdList> ItemIdListPrefixes(TItemIdList list)
{
    std::vector<TItemIdList> out;
    // Builds one list per ancestor, from the empty list down to the parent of the last item; the
    // full list is not among them. Items of 20, 14 and 10 bytes give prefixes with 0, 20 and 34
    // bytes of items. The caller frees them with FreeItemIdListList.
    const int n = CountItemIds(list);
    unsigned bytes = 0;
    TItemIdList p = list;
    for (int i = 0; i < n; ++i) {
        TItemIdList prefix = AllocItemIdList(bytes + sizeof(USHORT));
        if (bytes)
            std::memcpy(prefix, list, bytes);
        out.push_back(prefix);
        // Grown only after the prefix is stored, so that prefix i holds the i items before this
        // one.
        bytes += ItemSize(p);
        p = NextItemId(p);
    }
    return out;
}

void FreeItemIdListList(std::vector<TItemIdList>& prefixes)
{
    for (TItemIdList p : prefixes)
        FreeItemIdList(p);
    // Emptied so that the freed pointers cannot be used or freed again through the vector.
    prefixes.clear();
}

bool SameItemIdList(TItemIdList a, TItemIdList b)
{
    // Both lists must be absolute, as the desktop compares them. The shell is asked because two
    // lists with different bytes can name the same item.
    IShellFolder* desktop = DesktopFolderInterface();
    if (!desktop || !a || !b)
        return false;
    const HRESULT hr = desktop->CompareIDs(0, a, b);
    // The code part of the result is the order of the two, 0 for equal. A comparison that fails
    // counts as different.
    return SUCCEEDED(hr) && HRESULT_CODE(hr) == 0;
}

TItemIdList DesktopItemIdList()
{
    LPITEMIDLIST id = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &id)))
        throw EOleError("The desktop's item list is not available");
    return id;
}

// Tries the whole path in one call and walks it folder by folder only when the shell refuses. The
// caller owns the absolute list that comes back. If the walk stops at a part that cannot be opened
// or parsed, deepestReachable returns the list reached so far; otherwise that list is freed and
// null returned.
TItemIdList ParsePathToItemIdList(const String& path, bool deepestReachable)
{
    IShellFolder* desktop = DesktopFolderInterface();
    if (!desktop)
        return nullptr;
    // ExpandFileName stops at 260 characters: a longer full path is taken
    // as it is.
    const bool absolute = path.size() > 2 && path[1] == ':' && path[2] == '\\';
    WideString full = StringToWide(absolute && path.size() >= MAX_PATH ? path : ExpandFileName(path));
    LPITEMIDLIST id = nullptr;
    ULONG eaten = 0;
    if (SUCCEEDED(desktop->ParseDisplayName(nullptr, nullptr, full.data(), &eaten, &id, nullptr)) && id)
        return id;
    // The whole path is too long for the shell's parser: the drive first,
    // then each folder inside the one before.
    if (full.size() < 3 || full[1] != L':')
        return nullptr;
    // The walk needs a root such as "C:\", the first three characters; a path without a drive
    // letter has already been turned away.
    WideString drive = full.substr(0, 3);
    if (FAILED(desktop->ParseDisplayName(nullptr, nullptr, drive.data(), &eaten, &id, nullptr)) || !id)
        return nullptr;
    // For "C:\ab\cd" the first part runs from 3 to 5 and gives "ab", the second from 6 to 8 and
    // gives "cd"; pos then becomes 9 and ends the loop.
    std::size_t pos = 3;
    while (pos < full.size()) {
        std::size_t end = full.find(L'\\', pos);
        if (end == WideString::npos)
            end = full.size();
        WideString part = full.substr(pos, end - pos);
        pos = end + 1;
        // A doubled backslash leaves an empty part between the two, which names no folder and is
        // passed over.
        if (part.empty())
            continue;
        IShellFolder* folder = nullptr;
        // Bound from the desktop each time, since id is the absolute list of the folder reached so
        // far. That way no parent interface has to be held from one round to the next.
        if (FAILED(desktop->BindToObject(id, nullptr, IID_IShellFolder, reinterpret_cast<void**>(&folder))) ||
            !folder) {
            if (deepestReachable)
                return id;
            FreeItemIdList(id);
            return nullptr;
        }
        LPITEMIDLIST child = nullptr;
        const HRESULT hr = folder->ParseDisplayName(nullptr, nullptr, part.data(), &eaten, &child, nullptr);
        folder->Release();
        if (FAILED(hr) || !child) {
            if (deepestReachable)
                return id;
            FreeItemIdList(id);
            return nullptr;
        }
        // The parser returns child relative to the folder that parsed it, so it is appended to
        // that folder's absolute list before the next round.
        TItemIdList joined = JoinItemIdLists(id, child);
        FreeItemIdList(id);
        FreeItemIdList(child);
        id = joined;
    }
    return id;
}

IShellFolder* GetDesktopShellFolder()
{
    IShellFolder* f = nullptr;
    if (FAILED(SHGetDesktopFolder(&f)) || !f)
        throw EOleError("The desktop folder is not available");
    // A counted reference, which the caller must release.
    return f;
}

// --------------------------------------------------------------- attributes

namespace {
ULONG AttributesOf(IShellFolder* parent, TItemIdList relative, ULONG mask)
{
    if (!parent || !relative)
        return 0;
    LPCITEMIDLIST ids[1] = {relative};
    // The variable carries the mask in and the answer out. The shell may set bits that were not
    // asked for, so callers mask the result again. A refusal returns 0, which reads as having none
    // of the attributes.
    ULONG attr = mask;
    if (FAILED(parent->GetAttributesOf(1, ids, &attr)))
        return 0;
    return attr;
}
} // namespace

bool IsFolderItem(IShellFolder* parent, TItemIdList relative)
{
    return (AttributesOf(parent, relative, SFGAO_FOLDER) & SFGAO_FOLDER) != 0;
}

bool HasSubFolderItems(IShellFolder* parent, TItemIdList relative)
{
    return (AttributesOf(parent, relative, SFGAO_HASSUBFOLDER) & SFGAO_HASSUBFOLDER) != 0;
}

unsigned GetFolderCapabilities(IShellFolder* parent, TItemIdList relative)
{
    // 0x177 is the sum of the seven SFGAO bits in the table below.
    const ULONG a = AttributesOf(parent, relative, 0x177);
    // The place in this table is the bit in the result, whatever the shell's own value:
    // SFGAO_CANRENAME stands at index 4 and becomes 1u << 4, the bit Rename tests. Reordering the
    // table breaks that test.
    static const ULONG bits[] = {SFGAO_CANCOPY, SFGAO_CANDELETE,  SFGAO_CANLINK,    SFGAO_CANMOVE,
                                 SFGAO_CANRENAME, SFGAO_DROPTARGET, SFGAO_HASPROPSHEET};
    unsigned out = 0;
    for (unsigned i = 0; i < 7; ++i)
        if (a & bits[i])
            out |= 1u << i;
    return out;
}

unsigned GetFolderProperties(IShellFolder* parent, TItemIdList relative)
{
    if (!parent)
        return 0;
    const ULONG a = AttributesOf(parent, relative, 0xF0000);
    const ULONG b = AttributesOf(parent, relative, 0);
    unsigned out = 0;
    static const ULONG first[] = {SFGAO_GHOSTED, SFGAO_LINK, SFGAO_READONLY, SFGAO_SHARE};
    static const ULONG second[] = {SFGAO_FILESYSTEM, SFGAO_FILESYSANCESTOR, SFGAO_REMOVABLE, SFGAO_VALIDATE};
    for (unsigned i = 0; i < 4; ++i) {
        if (a & first[i])
            out |= 1u << i;
        if (b & second[i])
            out |= 1u << (i + 4);
    }
    return out;
}

bool HasEnumerableItems(IShellFolder* folder, unsigned flags)
{
    if (!folder)
        return false;
    // Keeps the system from showing its message box when the folder lies on a drive without a
    // disk. The mode belongs to the whole process, so the old one is put back before returning.
    const UINT saved = SetErrorMode(SEM_FAILCRITICALERRORS);
    bool result = false;
    IEnumIDList* list = nullptr;
    // Tested against S_OK itself: S_FALSE is also a success code, but means that there is nothing
    // to enumerate and no enumerator came back.
    if (folder->EnumObjects(nullptr, flags, &list) == S_OK && list) {
        LPITEMIDLIST item = nullptr;
        ULONG fetched = 0;
        // One item is enough for the answer, so the rest is never enumerated. That item belongs to
        // us and is freed.
        if (list->Next(1, &item, &fetched) == S_OK) {
            result = true;
            FreeItemIdList(item);
        }
        list->Release();
    }
    SetErrorMode(saved);
    return result;
}

int GetShellImageIndex(TItemIdList absolute, bool large, bool open)
{
    SHFILEINFOW info{};
    UINT flags = SHGFI_PIDL | SHGFI_SYSICONINDEX;
    if (open)
        flags |= SHGFI_OPENICON;
    if (!large)
        flags |= SHGFI_SMALLICON;
    // With SHGFI_PIDL the first argument is the item list in place of a path. The zeroed structure
    // makes the index 0 if the call fails.
    SHGetFileInfoW(reinterpret_cast<LPCWSTR>(absolute), 0, &info, sizeof info, flags);
    return info.iIcon;
}

// Decides whether a folder has nothing that could give it an icon of its own, going from the
// cheaper questions to the dearer ones. Any question the shell refuses to answer makes the result
// false.
bool IsPlainFileSystemFolder(IShellFolder* parent, TItemIdList relative)
{
    const ULONG wanted = SFGAO_FILESYSTEM | SFGAO_FOLDER;
    if ((AttributesOf(parent, relative, wanted) & wanted) != wanted)
        return false;
    WIN32_FIND_DATAW found{};
    if (FAILED(SHGetDataFromIDListW(parent, relative, SHGDFIL_FINDDATA, &found, sizeof found)))
        return false;
    // The read-only and system attributes are how the shell marks a folder whose desktop.ini it
    // should read; links to other places are ruled out too.
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT)))
        return false;
    // Some shells read a folder's own icon whatever its attributes say.
    STRRET sr{};
    if (FAILED(parent->GetDisplayNameOf(relative, SHGDN_FORPARSING, &sr)) || sr.uType != STRRET_WSTR || !sr.pOleStr)
        return false;
    // Copied first, because the shell's text is freed on the next line.
    WideString ini = sr.pOleStr;
    CoTaskMemFree(sr.pOleStr);
    ini += L"\\desktop.ini";
    // A drive path of 260 characters or more is accepted by the file functions only with this
    // prefix.
    if (ini.size() >= MAX_PATH && ini.size() > 2 && ini[1] == L':')
        ini = L"\\\\?\\" + ini;
    return GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES;
}

TsAlphaImageList* ShellImageList()
{
    // Null when start-up got no image list from the system.
    return smallImages;
}

void* ShellSmallImages()
{
    return smallImages ? smallImages->Handle() : nullptr;
}

namespace {

// Interface iid of item id: bound by the parent, else one of the parent's
// objects for it, else the parent's view object, else bound by the desktop.
template <class I>
I* BindItemInterface(IShellFolder* parent, TItemIdList id, void* window, REFIID iid)
{
    // Each refused attempt sets this back to null, because the next one is made only while it is
    // null. The caller owns the reference returned.
    I* out = nullptr;
    if (parent) {
        if (FAILED(parent->BindToObject(id, nullptr, iid, reinterpret_cast<void**>(&out))))
            out = nullptr;
        // An interface the item's UI object gave is kept: asking the view
        // object as well would drop it for a second one.
        if (!out) {
            LPCITEMIDLIST ids[1] = {id};
            if (FAILED(parent->GetUIObjectOf(static_cast<HWND>(window), 1, ids, iid, nullptr,
                                             reinterpret_cast<void**>(&out))))
                out = nullptr;
        }
        // The view object belongs to the parent folder itself; id plays no part in this attempt.
        if (!out && FAILED(parent->CreateViewObject(static_cast<HWND>(window), iid, reinterpret_cast<void**>(&out))))
            out = nullptr;
    }
    if (!out && DesktopFolderInterface())
        if (FAILED(DesktopFolderInterface()->BindToObject(id, nullptr, iid, reinterpret_cast<void**>(&out))))
            out = nullptr;
    return out;
}

// Systems before 2000 have no IShellFolder2.
bool HasShellFolder2()
{
    // The lowest byte of the version is the major number, which is 5 for Windows 2000.
    return LOBYTE(LOWORD(GetVersion())) >= 5;
}

} // namespace

IShellFolder* BindShellFolder(IShellFolder* parent, TItemIdList id, void* window)
{
    return BindItemInterface<IShellFolder>(parent, id, window, IID_IShellFolder);
}

IShellDetails* BindShellDetails(IShellFolder* parent, TItemIdList id, void* window)
{
    return BindItemInterface<IShellDetails>(parent, id, window, IID_IShellDetails);
}

IShellFolder2* BindShellFolder2(IShellFolder* parent, TItemIdList id, void* window)
{
    if (!HasShellFolder2())
        return nullptr;
    IShellFolder2* out = nullptr;
    // The desktop is asked first here, where BindItemInterface asks it last; the parent is tried
    // only if that gives nothing.
    if (DesktopFolderInterface() &&
        SUCCEEDED(DesktopFolderInterface()->BindToObject(id, nullptr, IID_IShellFolder2, reinterpret_cast<void**>(&out))) &&
        out)
        return out;
    out = nullptr;
    if (!parent)
        return nullptr;
    LPCITEMIDLIST ids[1] = {id};
    if (FAILED(parent->GetUIObjectOf(static_cast<HWND>(window), 1, ids, IID_IShellFolder2, nullptr,
                                     reinterpret_cast<void**>(&out))))
        out = nullptr;
    // As for the other bindings, an interface the UI object gave is kept:
    // binding the item as well would drop it for a second one.
    if (!out && FAILED(parent->BindToObject(id, nullptr, IID_IShellFolder2, reinterpret_cast<void**>(&out))))
        out = nullptr;
    return out;
}

// -------------------------------------------------------------------- names

String StrRetText(TItemIdList id, void* strRet)
{
    // Takes over what the structure holds: for STRRET_WSTR the text is freed here, so the caller
    // must not free it as well.
    auto* sr = static_cast<STRRET*>(strRet);
    String out;
    switch (sr->uType) {
    case STRRET_WSTR:
        if (sr->pOleStr) {
            out = WideToString(sr->pOleStr);
            // The shell allocated the text for us.
            CoTaskMemFree(sr->pOleStr);
            // Cleared so that a second call with the same structure neither reads nor frees that
            // memory again.
            sr->pOleStr = nullptr;
        }
        break;
    case STRRET_OFFSET:
        if (id) {
            // The text lies inside the item, so id must be the one the name was asked for. With an
            // item of 20 bytes and an offset of 14, at most 6 characters are read; an offset at or
            // past the size gives an empty name.
            const USHORT cb = ItemSize(id);
            if (sr->uOffset < cb) {
                // The name ends at its zero within the item: the bytes after
                // it are the item's other data, no part of the name.
                const char* text = reinterpret_cast<const char*>(id) + sr->uOffset;
                out.assign(text, strnlen(text, cb - sr->uOffset));
            }
        }
        break;
    case STRRET_CSTR:
        // The length is bounded because a name that fills the buffer need not have a zero after
        // it.
        out.assign(sr->cStr, strnlen(sr->cStr, sizeof sr->cStr));
        break;
    default:
        break;
    }
    // A name of "?"-marked digits (as some shells hand out drive numbers).
    if (out.size() >= 2 && out[0] == '?' && out[1] >= '0' && out[1] <= '9') {
        // Every question mark is dropped, not just the first: "?12" becomes "12" and "?1?2"
        // becomes "12" too.
        String clean;
        for (char c : out)
            if (c != '?')
                clean += c;
        out = clean;
    }
    return out;
}

String ItemDisplayName(IShellFolder* parent, TItemIdList id, unsigned flags, TvxShowExtension showExt)
{
    if (!parent)
        return "parentfolder = nil";
    STRRET sr{};
    // A zeroed structure reads as STRRET_WSTR with a null text, so StrRetText turns a refusal into
    // an empty name.
    if (FAILED(parent->GetDisplayNameOf(id, flags, &sr)))
        sr = STRRET{};
    String result = StrRetText(id, &sr);
    if (showExt == seShow || showExt == seHide) {
        const String e1 = ExtensionOf(result);
        STRRET pr{};
        if (FAILED(parent->GetDisplayNameOf(id, SHGDN_FORPARSING, &pr)))
            pr = STRRET{};
        const String parsing = StrRetText(id, &pr);
        // The extension is taken from the parsing name only if a file exists there, so a dot in
        // the name of something else adds nothing.
        const String e2 = FileExists(parsing) ? ExtensionOf(parsing) : String();
        // For a file "a.b.txt" that the shell shows as "a.b", e1 is ".b" and e2 ".txt"; they
        // differ and the name becomes "a.b.txt". If the shell already shows the full name both are
        // ".txt" and nothing is added. For seHide, "a.b.txt" loses its last four characters.
        if (showExt == seShow && e1 != e2)
            result += e2;
        else if (showExt == seHide && !e1.empty())
            result.resize(result.size() - e1.size());
    }
    // A virtual item's parsing name: its plain name instead. Asked once: the
    // plain name may itself be a parsing name, which is then kept.
    if (flags != SHGDN_NORMAL && result.compare(0, 3, "::{") == 0)
        return ItemDisplayName(parent, id, SHGDN_NORMAL, showExt);
    return result;
}

// ----------------------------------------------------------- TvxShellFolder

TvxShellFolder::TvxShellFolder(TvxShellFolder* parent, IShellFolder* folder, TItemIdList relative)
    : relativeID_(nullptr), parent_(parent ? parent : desktopFolder), shellFolder_(nullptr)
{
    // The absolute list first: the desktop's own list may be refused, and a
    // constructor that throws runs no destructor to free what it held.
    if (parent) {
        // relative must be a list the parent's interface understands, as it is kept and later
        // passed to that interface.
        absoluteID_ = JoinItemIdLists(parent->AbsoluteID(), relative);
        // Adds one for each folder above the parent, up to the one whose Parent() is null. A
        // folder directly below the desktop adds nothing.
        if (parent != desktopFolder)
            for (TvxShellFolder* p = parent->Parent(); p; p = p->Parent())
                ++level_;
    } else {
        // Without a parent the list is taken as counted from the desktop. The scope exit frees the
        // desktop's list even if joining throws.
        TItemIdList desktop = DesktopItemIdList();
        TScopeExit freeDesktop([desktop] { FreeItemIdList(desktop); });
        absoluteID_ = JoinItemIdLists(desktop, relative);
    }
    // A copy, so the caller keeps its own list and must free it.
    relativeID_ = CloneItemIdList(relative);
    shellFolder_ = folder;
    // The object takes a reference of its own; the caller still releases the one it holds.
    if (shellFolder_)
        shellFolder_->AddRef();
}

TvxShellFolder::~TvxShellFolder()
{
    // Each interface here was counted once for this object. The parent is only borrowed and is not
    // freed, so it has to outlive the folders that point to it.
    if (shellFolder2_)
        shellFolder2_->Release();
    if (shellDetails_)
        shellDetails_->Release();
    if (shellFolder_)
        shellFolder_->Release();
    FreeItemIdList(relativeID_);
    FreeItemIdList(absoluteID_);
}

IShellFolder* TvxShellFolder::ShellFolder() const
{
    // Binding waits for the first request. The flag is cleared before the attempt, so a refusal
    // leaves null for good and the shell is not asked at each call.
    if (bindPending_) {
        bindPending_ = false;
        shellFolder_ = BindShellFolder(ParentShellFolder(), relativeID_, nullptr);
    }
    return shellFolder_;
}

IUnknown* TvxShellFolder::DetailsInterface() const
{
    // Bound on first use and kept; a folder that gave none is asked again.
    if (!shellFolder2_ && !shellDetails_) {
        IShellFolder* own = ShellFolder();
        if (!own)
            return nullptr;
        // IShellDetails is tried first, and IShellFolder2 only if that gave nothing, so at most
        // one of the two fields is ever set. The last resort is to ask the folder's own interface
        // directly. viewHandle_ is used in these calls and must be set before them.
        shellDetails_ = BindShellDetails(own, absoluteID_, viewHandle_);
        if (!shellDetails_ && HasShellFolder2()) {
            shellFolder2_ = BindShellFolder2(own, absoluteID_, viewHandle_);
            if (!shellFolder2_ &&
                FAILED(own->QueryInterface(IID_IShellFolder2, reinterpret_cast<void**>(&shellFolder2_))))
                shellFolder2_ = nullptr;
        }
    }
    if (shellFolder2_)
        return shellFolder2_;
    return shellDetails_;
}

IShellFolder2* TvxShellFolder::ShellFolder2() const
{
    // Called for its effect, the binding on first use. The result is null also when the folder
    // answered with IShellDetails instead, so callers have to check both getters.
    DetailsInterface();
    return shellFolder2_;
}

IShellDetails* TvxShellFolder::ShellDetails() const
{
    DetailsInterface();
    return shellDetails_;
}

// A parent without its folder interface has none to lend: the desktop
// would answer for an item of its own that bears the same relative list.
IShellFolder* TvxShellFolder::ParentShellFolder() const
{
    if (parent_ && parent_ != this)
        return parent_->ShellFolder();
    return DesktopFolderInterface();
}

String TvxShellFolder::DisplayName(TvxShowExtension showExt) const
{
    IShellFolder* parent = ParentShellFolder();
    if (!parent)
        return "?";
    return ItemDisplayName(parent, relativeID_, SHGDN_INFOLDER, showExt);
}

String TvxShellFolder::PathName() const
{
    // The absolute list goes to the desktop, which can resolve it whatever the parent. The text is
    // not always a file path: a virtual folder whose parsing name starts with "::{" gives its
    // plain name.
    return ItemDisplayName(DesktopFolderInterface(), absoluteID_, SHGDN_FORPARSING, seSystem);
}

unsigned TvxShellFolder::Properties() const
{
    return GetFolderProperties(ParentShellFolder(), relativeID_);
}

unsigned TvxShellFolder::Capabilities() const
{
    return GetFolderCapabilities(ParentShellFolder(), relativeID_);
}

bool TvxShellFolder::SubFolders() const
{
    return HasSubFolderItems(ParentShellFolder(), relativeID_);
}

bool TvxShellFolder::IsFolder(const String& name, bool openZipFiles) const
{
    // The shell can report a zip archive as a folder, so the name decides before the attribute is
    // read. An empty name skips this test.
    if (!openZipFiles && !name.empty() && AnsiLowerCase(ExtractFileExt(name)) == ".zip")
        return false;
    return IsFolderItem(ParentShellFolder(), relativeID_);
}

int TvxShellFolder::ImageIndex(bool large) const
{
    return GetShellImageIndex(absoluteID_, large, false);
}

bool TvxShellFolder::ExecuteDefault() const
{
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.hwnd = Application ? Application->Handle() : nullptr;
    // Lets the shell take the verb from the item's context menu; as no verb is set, it runs the
    // default one.
    info.fMask = SEE_MASK_INVOKEIDLIST;
    info.lpIDList = absoluteID_;
    info.nShow = SW_SHOW;
    return ShellExecuteExW(&info) != FALSE;
}

bool TvxShellFolder::Rename(const WideString& newName)
{
    // Bit 4 is the place of SFGAO_CANRENAME in GetFolderCapabilities. An item that may not be
    // renamed gives false, while a rename the shell refuses throws.
    if (!(Capabilities() & (1u << 4)))
        return false;
    IShellFolder* parent = ParentShellFolder();
    LPITEMIDLIST newId = nullptr;
    if (!parent || FAILED(parent->SetNameOf(nullptr, relativeID_, newName.c_str(), SHGDN_NORMAL, &newId)) || !newId)
        throw Exception(Format("Rename to %s failed", WideToString(newName)));
    // The old lists go only after the shell has accepted the name, so a failed rename leaves the
    // object as it was. A new name means a new item list, which newId hands over; it is kept, not
    // copied, and the absolute list is built again from it.
    FreeItemIdList(relativeID_);
    FreeItemIdList(absoluteID_);
    relativeID_ = newId;
    absoluteID_ = JoinItemIdLists(parent_ ? parent_->AbsoluteID() : nullptr, newId);
    return true;
}

TvxShellFolder* DesktopShellFolder()
{
    return desktopFolder;
}

TvxShellFolder* CreateFolderFromItemIdList(TItemIdList absolute)
{
    IShellFolder* folder = BindShellFolder(DesktopFolderInterface(), absolute, nullptr);
    // If the folder cannot be bound, the desktop's interface stands in. Its extra reference
    // balances the Release below, which runs in both cases.
    if (!folder && DesktopFolderInterface()) {
        folder = DesktopFolderInterface();
        folder->AddRef();
    }
    // The parent is the desktop however deep the folder lies, so here the relative list is the
    // whole absolute one.
    auto* result = new TvxShellFolder(desktopFolder, folder, absolute);
    if (folder)
        folder->Release();
    return result;
}

namespace {
// The item list of a root: a special folder's, or the parsed path's (root
// becomes the path with its trailing backslash). Nil when unusable.
TItemIdList RootItemIdList(String& root)
{
    // The names of special folders come first; only text that is none of them is read as a path.
    const int value = RootFolderValue(root);
    if (value >= 0) {
        LPITEMIDLIST id = nullptr;
        if (FAILED(SHGetSpecialFolderLocation(nullptr, kCsidl[value], &id)))
            return nullptr;
        return id;
    }
    if (root.empty() || !DesktopFolderInterface())
        return nullptr;
    String normal;
    NormalizeDirectory(root, normal);
    // "C:" alone means the current directory of that drive, so it is made into "C:\".
    if (!normal.empty() && normal.back() == ':')
        normal += '\\';
    root = normal;
    return ParsePathToItemIdList(root);
}
} // namespace

TvxShellFolder* CreateRootFolder(TvxShellFolder* oldRootFolder, const String& oldRoot, String& newRoot)
{
    TItemIdList id = RootItemIdList(newRoot);
    if (!id) {
        // Composed before newRoot is overwritten, so that it names the root that was refused.
        const String message = Format("Error Setting Path : %s", newRoot);
        // On return newRoot tells which root is really in use. When the old one is unusable too,
        // the function throws and oldRootFolder is still the caller's.
        newRoot = oldRoot;
        id = RootItemIdList(newRoot);
        if (!id)
            throw Exception(message);
        ShowErrorMessage(message);
    }
    TvxShellFolder* result = nullptr;
    {
        TScopeExit cleanUp([&] { FreeItemIdList(id); });
        result = CreateFolderFromItemIdList(id);
    }
    // Freed last, once the new folder exists; an exception before this leaves the old one in
    // place.
    if (oldRootFolder)
        oldRootFolder->Free();
    return result;
}


// ------------------------------------------------------------ column details

String TvxShellFolder::Details(int index) const
{
    // Column texts are not fetched on demand: LoadColumnDetails has to fill them first. Index 1 is
    // the first entry; an index outside the loaded range gives an empty text.
    if (details_.empty())
        throw Exception(Format("%s: Missing call to LoadColumnDetails", DisplayName(seSystem)));
    if (index < 1 || index > static_cast<int>(details_.size()))
        return String();
    return details_[static_cast<std::size_t>(index - 1)];
}

void ReadFindData(TvxShellFolder* folder, WIN32_FIND_DATAW& data)
{
    data = WIN32_FIND_DATAW{};
    // FindFirstFileW, given the exact path, returns the entry of that one item. Drive paths of 260
    // characters or more need the prefix added below.
    WideString path = StringToWide(folder->PathName());
    if (path.size() >= MAX_PATH && path.size() > 2 && path[1] == L':')
        path = L"\\\\?\\" + path;
    HANDLE h = FindFirstFileW(path.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) {
        // Read at once, because the calls that build the message may change the thread's last
        // error.
        const DWORD code = GetLastError();
        throw Exception(Format("Unable to retrieve folder details for \"%s\". Error code $%x",
                               folder->DisplayName(seSystem), static_cast<int>(code)));
    }
    FindClose(h);
}

long long FindDataSize(const WIN32_FIND_DATAW& data)
{
    // A directory has no size of its own; -1 keeps it apart from an empty file with size 0.
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return -1;
    // Widened before the shift, which would not fit 32 bits: a high part of 1 and a low part of 5
    // give 4294967301.
    return (static_cast<long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

double FindDataModified(const WIN32_FIND_DATAW& data)
{
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return -1.0;
    FILETIME local{};
    WORD date = 0, time = 0;
    // The DOS form counts years from 1980 in steps of two seconds, so the time is rounded, and one
    // it cannot hold gives -1.
    if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToDosDateTime(&local, &date, &time))
        return -1.0;
    // The date goes in the high word and the time in the low one: midnight of 1 January 2000 is
    // date 0x2821 and time 0, packed as 0x28210000.
    return FileDateToDateTime(static_cast<int>((static_cast<unsigned>(date) << 16) | time));
}

void FindDataDetail(const WIN32_FIND_DATAW& data, int column, String& text)
{
    switch (column) {
    case 1:
        text = IntToStr(FindDataSize(data));
        break;
    case 2:
        text = ExtractFileExt(WideToString(data.cFileName));
        break;
    case 3:
        text = DateTimeToStr(FindDataModified(data));
        break;
    case 4:
        text = IntToStr(static_cast<long long>(data.dwFileAttributes));
        break;
    default:
        break;
    }
}

void LoadColumnDetails(TvxShellFolder* folder, TvxShellFolder* rootFolder, void* handle, int columnCount)
{
    // Texts already loaded for at least this many columns are kept; a larger count loads all of
    // them again from the first.
    if (!folder || !rootFolder || static_cast<int>(folder->details_.size()) >= columnCount)
        return;
    folder->details_.clear();
    folder->viewHandle_ = handle;
    // The window matters only while the interfaces are being bound, so a root that already has one
    // keeps the handle it was bound with.
    if (!rootFolder->shellFolder2_ && !rootFolder->shellDetails_)
        rootFolder->viewHandle_ = handle;
    // At most one of these two is set; with neither, columns come from the find data, if the
    // root's bit 4 says so.
    IShellFolder2* folder2 = rootFolder->ShellFolder2();
    IShellDetails* details = rootFolder->ShellDetails();
    bool found = false;
    WIN32_FIND_DATAW data{};
    // Starts at 1, since column 0 of the shell is the name, which DisplayName supplies.
    for (int column = 1; column <= columnCount; ++column) {
        SHELLDETAILS d{};
        if (folder2) {
            // A refused column still adds an empty text. Without it the later columns would move
            // up and Details would return the wrong one.
            folder->details_.push_back(SUCCEEDED(folder2->GetDetailsOf(folder->RelativeID(), column, &d))
                                           ? StrRetText(folder->RelativeID(), &d.str)
                                           : String());
        } else if (details) {
            folder->details_.push_back(SUCCEEDED(details->GetDetailsOf(folder->RelativeID(), column, &d))
                                           ? StrRetText(folder->RelativeID(), &d.str)
                                           : String());
        } else if (rootFolder->Properties() & (1u << 4)) {
            // One read serves all columns of the folder, and it is made only if this branch is
            // reached.
            if (!found) {
                ReadFindData(folder, data);
                found = true;
            }
            String text;
            FindDataDetail(data, column, text);
            folder->details_.push_back(text);
        }
    }
}

// ------------------------------------------------------------- context menu

void ShowShellContextMenu(TWinControl* owner, TvxShellFolder* folder, int x, int y)
{
    if (!folder || !owner)
        return;
    IShellFolder* parent = folder->ParentShellFolder();
    if (!parent)
        return;
    HWND wnd = owner->Handle();
    TComRef<IContextMenu> menu;
    LPCITEMIDLIST ids[1] = {folder->RelativeID()};
    if (FAILED(parent->GetUIObjectOf(wnd, 1, ids, IID_IContextMenu, nullptr, menu.Out())) || !menu.p)
        return;
    // x and y are relative to the owner's client area, while the popup is placed in screen
    // coordinates.
    POINT pt{x, y};
    ClientToScreen(wnd, &pt);
    HMENU popup = CreatePopupMenu();
    // Null when the owner does not implement the interface; the verb then runs without the calls
    // before and after it.
    auto* handler = dynamic_cast<IShellVerbHandler*>(owner);
    {
        // Runs only if something below throws, such as the handler's own code; the normal way out
        // dismisses it and destroys the menu itself.
        TScopeExit undoOnError([&] {
            trackedMenu = nullptr;
            DestroyMenu(popup);
        });
        // Ids start at 1 because TrackPopupMenu returns 0 when nothing is chosen.
        menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_EXPLORE | CMF_CANRENAME);
        TComRef<IContextMenu2> menu2;
        // May stay null: a menu without this interface needs no messages passed on.
        menu->QueryInterface(IID_IContextMenu2, menu2.Out());
        // While the popup is open, its messages arrive at the owner's window, and
        // HandleContextMenuMessage passes them on through this pointer. It is cleared right
        // afterwards, before menu2 drops its reference.
        trackedMenu = menu2.p;
        const int command = TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, pt.x, pt.y, 0, wnd, nullptr);
        trackedMenu = nullptr;
        if (command > 0) {
            // The shell counts commands from 0 and our ids from 1: command 1 is offset 0.
            const UINT offset = static_cast<UINT>(command - 1);
            char verbBuffer[256] = {};
            // An item need not have a verb name; the handler then gets an empty string.
            if (FAILED(menu->GetCommandString(offset, GCS_VERBA, nullptr, verbBuffer, sizeof verbBuffer)))
                verbBuffer[0] = '\0';
            const String verb = verbBuffer;
            bool handled = false;
            HRESULT result = S_OK;
            if (handler)
                handler->BeforeVerb(verb, handled);
            // A handler that sets handled takes the command over. Nothing is invoked, result stays
            // S_OK and AfterVerb is told of success.
            if (!handled) {
                CMINVOKECOMMANDINFO info{};
                info.cbSize = sizeof info;
                info.hwnd = wnd;
                info.lpVerb = MAKEINTRESOURCEA(offset);
                info.nShow = SW_SHOWNORMAL;
                result = menu->InvokeCommand(&info);
            }
            if (handler)
                handler->AfterVerb(verb, result == S_OK);
        }
        undoOnError.Dismiss();
    }
    DestroyMenu(popup);
}

long InvokeFolderVerb(TvxShellFolder* folder, const String& verb)
{
    // No folder gives S_FALSE, which still passes SUCCEEDED; a missing parent interface gives a
    // real failure.
    if (!folder)
        return S_FALSE;
    IShellFolder* parent = folder->ParentShellFolder();
    if (!parent)
        return E_FAIL;
    TComRef<IContextMenu> menu;
    LPCITEMIDLIST ids[1] = {folder->RelativeID()};
    HRESULT hr = parent->GetUIObjectOf(nullptr, 1, ids, IID_IContextMenu, nullptr, menu.Out());
    if (FAILED(hr) || !menu.p)
        return FAILED(hr) ? hr : E_FAIL;
    // Some shells only know the verbs of a menu they have filled.
    HMENU popup = CreatePopupMenu();
    menu->QueryContextMenu(popup, 0, 1, 0x7FFF, CMF_NORMAL);
    CMINVOKECOMMANDINFO info{};
    info.cbSize = sizeof info;
    // The shell may finish the work after the call returns, so a success can mean that the verb
    // has only been started.
    info.fMask = CMIC_MASK_ASYNCOK;
    info.lpVerb = verb.c_str();
    info.nShow = SW_SHOWNORMAL;
    hr = menu->InvokeCommand(&info);
    // Destroyed only after the verb has run, as the menu object was filled through it.
    DestroyMenu(popup);
    return hr;
}

bool HandleContextMenuMessage(unsigned msg, unsigned long long wParam, long long lParam)
{
    if (!trackedMenu)
        return false;
    // The result says that a shell menu is open and got the message, not what the menu made of it.
    trackedMenu->HandleMenuMsg(msg, static_cast<WPARAM>(wParam), static_cast<LPARAM>(lParam));
    return true;
}

// ---------------------------------------------------------------- wildcards

namespace {
// Upper case of code page 1251: Latin a-z, Cyrillic а-я, ё and the few
// letters of the other Cyrillic alphabets the page holds.
struct TUpper1251 {
    unsigned char map[256];
    TUpper1251()
    {
        // Every byte first maps to itself, and the steps below overwrite only the lower-case
        // letters.
        for (int i = 0; i < 256; ++i)
            map[i] = static_cast<unsigned char>(i);
        for (int c = 'a'; c <= 'z'; ++c)
            map[c] = static_cast<unsigned char>(c - 32);
        // 0xE0 to 0xFF become 0xC0 to 0xDF. The counter is an int because an unsigned char could
        // never pass 0xFF and the loop would not end.
        for (int c = 0xE0; c <= 0xFF; ++c)
            map[c] = static_cast<unsigned char>(c - 32);
        // Lower case first, upper case second, for letters whose two forms are not 32 apart: 0xB8
        // and 0xA8 differ by 16.
        const unsigned char pairs[][2] = {{0xB8, 0xA8}, {0x90, 0x80}, {0x83, 0x81}, {0x9A, 0x8A}, {0x9C, 0x8C},
                                          {0x9D, 0x8D}, {0x9E, 0x8E}, {0x9F, 0x8F}, {0xA2, 0xA1}, {0xBC, 0xA3},
                                          {0xB4, 0xA5}, {0xBA, 0xAA}, {0xBF, 0xAF}, {0xB3, 0xB2}, {0xBE, 0xBD}};
        for (const auto& p : pairs)
            map[p[0]] = p[1];
    }
};
const TUpper1251 upper1251;

bool CharMatches(char name, char mask, char anyChar)
{
    // The casts matter: a plain char may be negative above 0x7F and would index before the table.
    return name == mask || mask == anyChar ||
           upper1251.map[static_cast<unsigned char>(name)] == upper1251.map[static_cast<unsigned char>(mask)];
}

// Whether segment matches name at position at.
bool SegmentAt(const String& name, std::size_t at, const String& segment, char anyChar)
{
    // Tested before any character is read, so a segment that does not fit is no match. An empty
    // segment matches at every position up to the end.
    if (at + segment.size() > name.size())
        return false;
    for (std::size_t i = 0; i < segment.size(); ++i)
        if (!CharMatches(name[at + i], segment[i], anyChar))
            return false;
    return true;
}
} // namespace

bool MatchesWildcard(const String& name, const String& mask, char anyChar, char wildcard)
{
    // Without a wildcard the lengths must agree, and an empty mask matches nothing. Otherwise the
    // head is fixed to the start, the tail to the end, and the segments between are found from
    // left to right. For "report.txt" and "r*o*t" the head takes "r", "o" is found at 3, and the
    // tail "t" fits at 9.
    const std::size_t first = mask.find(wildcard);
    if (first == String::npos)
        return !mask.empty() && mask.size() == name.size() && SegmentAt(name, 0, mask, anyChar);
    const String head = mask.substr(0, first);
    const std::size_t last = mask.rfind(wildcard);
    const String tail = mask.substr(last + 1);
    if (!SegmentAt(name, 0, head, anyChar))
        return false;
    std::size_t pos = head.size();
    // The literal segments between the first and the last wildcard run.
    std::size_t i = first;
    while (i < last) {
        while (i < last && mask[i] == wildcard)
            ++i;
        // Always finds one, because i is at most last and a wildcard stands there. A run of
        // wildcards ending at last gives an empty segment.
        const std::size_t end = mask.find(wildcard, i);
        const String segment = mask.substr(i, end - i);
        i = end;
        if (segment.empty())
            continue;
        bool found = false;
        // The leftmost match is enough: it leaves the most room for what follows, so no later one
        // could succeed where it fails.
        for (; pos + segment.size() <= name.size(); ++pos)
            if (SegmentAt(name, pos, segment, anyChar)) {
                found = true;
                pos += segment.size();
                break;
            }
        if (!found)
            return false;
    }
    // The tail must not reuse characters already matched: for "aba" and "ab*ba" the head takes
    // two, one is left, and the tail needs two. pos never passes the end of the name, so the
    // subtraction cannot wrap.
    if (tail.size() > name.size() - pos)
        return false;
    return SegmentAt(name, name.size() - tail.size(), tail, anyChar);
}

void LockShellWatchers()
{
    // The same thread may enter again, but each call needs its own UnlockShellWatchers.
    EnterCriticalSection(&watcherLock);
}

void UnlockShellWatchers()
{
    LeaveCriticalSection(&watcherLock);
}

// ------------------------------------------------------------------ start-up

namespace {
// OLE is started first and ended last: the system image list and the
// desktop folder are the shell's objects, made and let go inside it.
void InitializeShellCtrls()
{
    oleStarted = SUCCEEDED(OleInitialize(nullptr));
    SHFILEINFOW info{};
    // The return value is the system's image list and not the icon of this path, which merely
    // gives the call something to look up.
    const auto system = reinterpret_cast<HIMAGELIST>(
        SHGetFileInfoW(L"C:\\", 0, &info, sizeof info, SHGFI_SYSICONINDEX | SHGFI_SMALLICON));
    if (system && !smallImages) {
        smallImages = New<TsAlphaImageList>(nullptr);
        smallImages->SetHandle(system); // the list made for it goes
        smallImages->SetShareImages(true); // the system's: it outlives us
        smallImages->EndChanging(true);
        smallImages->SetBkColor(clNone);
    }
    LPITEMIDLIST id = nullptr;
    // If either step fails, desktopFolder stays null; parsing a path then returns null and
    // comparing two lists returns false.
    if (SUCCEEDED(SHGetSpecialFolderLocation(nullptr, CSIDL_DESKTOP, &id)) && id) {
        IShellFolder* desktop = nullptr;
        if (SUCCEEDED(SHGetDesktopFolder(&desktop)) && desktop) {
            // Its parent is itself: nothing lies above the desktop.
            desktopFolder = new TvxShellFolder(nullptr, desktop, id);
            // The folder object took its own reference and copies of the list, so both originals
            // are let go here.
            desktop->Release();
        }
        CoTaskMemFree(id);
    }
    InitializeCriticalSection(&watcherLock);
}

void FinalizeShellCtrls()
{
    if (desktopFolder) {
        desktopFolder->Free();
        // Cleared so that DesktopFolderInterface answers null from here on and does not read the
        // freed object.
        desktopFolder = nullptr;
    }
    DeleteCriticalSection(&watcherLock);
    // The system's image list itself stays: the shared list only lets it go.
    if (smallImages)
        smallImages->Free();
    smallImages = nullptr;
    if (oleStarted)
        OleUninitialize();
}

// Hands over the start-up and finish functions as a pair; nothing else here calls them.
const TUnitRegistration registration("vxShellCtrls", urSkin, &InitializeShellCtrls, &FinalizeShellCtrls);
} // namespace
