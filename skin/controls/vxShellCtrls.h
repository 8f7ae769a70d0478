#pragma once
// The shell layer under the folder tree: item id lists, one shell item with
// its parent folder (TvxShellFolder), display names and attributes, the
// special root folders, the shell's context menu and its verbs, and a
// wildcard matcher.
//
// Item id lists are the shell's own format: a run of items, each opening with
// a 16-bit byte count that includes the count itself, ended by a count of 0.
// A relative list names an item inside its parent folder, an absolute list
// names it from the desktop. Every list made here comes from the shell's
// allocator and goes back to it (FreeItemIdList).
//
// The shell's COM interfaces stay out of this header: they travel as
// IUnknown-derived pointers declared forward.
#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"

struct _ITEMIDLIST;
struct _WIN32_FIND_DATAW;
struct IShellFolder;
struct IShellFolder2;
struct IShellDetails;
struct IUnknown;
class TWinControl;
class TsAlphaImageList;

using TItemIdList = _ITEMIDLIST*;

XMLT_EXCEPTION(EOleError, Exception);

XMLT_ENUM(TvxRootFolder, rfDesktop, rfMyComputer, rfNetwork, rfRecycleBin, rfAppData, rfCommonDesktopDirectory,
          rfCommonPrograms, rfCommonStartMenu, rfCommonStartup, rfControlPanel, rfDesktopDirectory, rfFavorites,
          rfFonts, rfInternet, rfPersonal, rfPrinters, rfPrintHood, rfPrograms, rfRecent, rfSendTo, rfStartMenu,
          rfStartup, rfTemplates)
// A root-folder name (any case) or a folder path.
using TvxRoot = String;
XMLT_ENUM(TvxShellObjectType, otFolders, otNonFolders, otHidden)
XMLT_SET(TvxShellObjectTypes, TvxShellObjectType)
XMLT_ENUM(TvxShowExtension, seSystem, seShow, seHide)

// The special folder number of a root folder.
int RootFolderCsidl(TvxRootFolder folder);
// The ordinal of a root-folder name, -1 for anything else.
int RootFolderValue(const String& name);
inline bool IsRootFolderName(const String& name) { return RootFolderValue(name) >= 0; }
// The enumeration flags of a set of object types.
unsigned ObjectTypeFlags(TvxShellObjectTypes types);

// Item id lists.
TItemIdList AllocItemIdList(unsigned size);
TItemIdList NextItemId(TItemIdList list);
void RemoveLastItemId(TItemIdList list);
int CountItemIds(TItemIdList list);
unsigned ItemIdListSize(TItemIdList list);
TItemIdList CloneItemIdList(TItemIdList list);
TItemIdList JoinItemIdLists(TItemIdList a, TItemIdList b);
void FreeItemIdList(TItemIdList list);
TItemIdList LastItemIdOf(TItemIdList list);
// Copies of the prefixes of list, shortest first: the empty list, the first
// item, the first two items... up to but not including list itself.
std::vector<TItemIdList> ItemIdListPrefixes(TItemIdList list);
void FreeItemIdListList(std::vector<TItemIdList>& prefixes);
bool SameItemIdList(TItemIdList a, TItemIdList b);
TItemIdList DesktopItemIdList();
// The absolute list of a path (expanded to a full one); nil when the shell
// cannot parse it. Paths beyond 260 characters are parsed folder by folder;
// with deepestReachable, a folder beyond the shell's reach gives the list of
// its deepest ancestor the shell reaches.
TItemIdList ParsePathToItemIdList(const String& path, bool deepestReachable = false);
// The desktop's IShellFolder, referenced for the caller (Release it).
IShellFolder* GetDesktopShellFolder();

// Attributes of one item of a folder.
bool IsFolderItem(IShellFolder* parent, TItemIdList relative);
bool HasSubFolderItems(IShellFolder* parent, TItemIdList relative);
// Bits: 0 copy, 1 delete, 2 link, 3 move, 4 rename, 5 drop target, 6 property sheet.
unsigned GetFolderCapabilities(IShellFolder* parent, TItemIdList relative);
// Bits: 0 ghosted, 1 link, 2 read-only, 3 shared, 4 file system,
// 5 file-system ancestor, 6 removable, 7 validate.
unsigned GetFolderProperties(IShellFolder* parent, TItemIdList relative);
// Whether folder lists at least one item of flags (no critical-error box).
bool HasEnumerableItems(IShellFolder* folder, unsigned flags);
int GetShellImageIndex(TItemIdList absolute, bool large, bool open);
// A file-system directory that is neither read-only nor a system folder nor
// a reparse point and holds no desktop.ini: one the shell gives no pictures
// of its own.
bool IsPlainFileSystemFolder(IShellFolder* parent, TItemIdList relative);
// The shared image list over the system's small-icon list (the system's
// own: never destroyed by us), nil when the shell gives none.
TsAlphaImageList* ShellImageList();
// Its handle, for the controls that take a system list (HIMAGELIST).
void* ShellSmallImages();

// IShellFolder of an item (referenced for the caller), nil when none.
IShellFolder* BindShellFolder(IShellFolder* parent, TItemIdList id, void* window);
// The column-details interfaces of an item, asked the same ways; referenced
// for the caller, nil when none.
IShellDetails* BindShellDetails(IShellFolder* parent, TItemIdList id, void* window);
IShellFolder2* BindShellFolder2(IShellFolder* parent, TItemIdList id, void* window);

// Names.
String StrRetText(TItemIdList id, void* strRet);
String ItemDisplayName(IShellFolder* parent, TItemIdList id, unsigned flags, TvxShowExtension showExt);

// One shell item with the folder it lies in. The lists given to the
// constructor stay the caller's; the object keeps its own copies.
class TvxShellFolder : public TObject {
    XMLT_CLASS(TvxShellFolder, TObject)

    // folder is the item's own IShellFolder (may be nil); it is referenced.
    TvxShellFolder(TvxShellFolder* parent, IShellFolder* folder, TItemIdList relative);
    ~TvxShellFolder() override;

    TItemIdList RelativeID() const { return relativeID_; }
    TItemIdList AbsoluteID() const { return absoluteID_; }
    TvxShellFolder* Parent() const { return parent_; }
    // The item's own folder; one made to bind on demand binds now.
    IShellFolder* ShellFolder() const;
    // A folder made without its IShellFolder binds it when first asked:
    // listing a folder of thousands binds none of them.
    void BindOnDemand() { bindPending_ = shellFolder_ == nullptr; }
    int Level() const { return level_; }
    // The window the folder's details interfaces are bound for.
    void SetViewHandle(void* handle) { viewHandle_ = handle; }

    // The folder the item lies in (the desktop's for a top item).
    IShellFolder* ParentShellFolder() const;
    String DisplayName(TvxShowExtension showExt) const;
    // A file-system path, or the parsing name of a virtual item.
    String PathName() const;
    unsigned Properties() const;
    unsigned Capabilities() const;
    bool SubFolders() const;
    bool IsFolder(const String& name = String(), bool openZipFiles = true) const;
    int ImageIndex(bool large) const;
    // Runs the item's default verb.
    bool ExecuteDefault() const;
    // Renames through the shell; false without the rename capability; a
    // refusal raises "Rename to %s failed".
    bool Rename(const WideString& newName);
    // Column text `index` (1-based) as LoadColumnDetails read it; raises
    // "<name>: Missing call to LoadColumnDetails" before any was read.
    String Details(int index) const;
    // The interface that gives the item's column texts: its IShellFolder2
    // when it has one, else its IShellDetails; bound on first use (with
    // the window LoadColumnDetails last gave) and kept; asked again while it
    // gave neither. Nil without either.
    IUnknown* DetailsInterface() const;
    IShellFolder2* ShellFolder2() const;
    IShellDetails* ShellDetails() const;

private:
    TItemIdList relativeID_;
    TItemIdList absoluteID_ = nullptr;
    TvxShellFolder* parent_;
    mutable IShellFolder* shellFolder_;
    mutable bool bindPending_ = false;
    int level_ = 0;
    void* viewHandle_ = nullptr;
    mutable IShellFolder2* shellFolder2_ = nullptr;
    mutable IShellDetails* shellDetails_ = nullptr;
    std::vector<String> details_;
    friend void LoadColumnDetails(TvxShellFolder*, TvxShellFolder*, void*, int);
};

// Column details of folder, the item of rootFolder shown in a list: columns
// 1 to columnCount from rootFolder's details interface, or, for a
// file-system root without one, from the item's find data. Nothing when
// folder already holds that many.
void LoadColumnDetails(TvxShellFolder* folder, TvxShellFolder* rootFolder, void* handle, int columnCount);
// The file system's record of folder's path; raises "Unable to retrieve
// folder details for "<name>". Error code $<code>" when there is none.
void ReadFindData(TvxShellFolder* folder, _WIN32_FIND_DATAW& data);
// -1 for a directory, else the full 64-bit size.
long long FindDataSize(const _WIN32_FIND_DATAW& data);
// The last write in local time as a date-time; -1 for a directory or a
// time that does not convert.
double FindDataModified(const _WIN32_FIND_DATAW& data);
// Column 1 size, 2 extension, 3 modified, 4 attributes; other columns leave
// text as it is.
void FindDataDetail(const _WIN32_FIND_DATAW& data, int column, String& text);

// The desktop's folder object (made when the unit starts).
TvxShellFolder* DesktopShellFolder();
// A folder object for an absolute list (parent: the desktop object).
TvxShellFolder* CreateFolderFromItemIdList(TItemIdList absolute);
// The root folder for newRoot (a root-folder name or a path). An unusable
// root falls back to oldRoot (newRoot becomes it) with a message box, or
// raises "Error Setting Path : %s" when that fails too. oldRootFolder is freed.
TvxShellFolder* CreateRootFolder(TvxShellFolder* oldRootFolder, const String& oldRoot, String& newRoot);

// Told of a context-menu verb before and after it runs.
class IShellVerbHandler {
public:
    virtual void BeforeVerb(const String& verb, bool& handled) = 0;
    virtual void AfterVerb(const String& verb, bool succeeded) = 0;

protected:
    ~IShellVerbHandler() = default;
};

// Shows the shell's context menu of folder at client point (x, y) of owner
// and runs the chosen command. An owner that is an IShellVerbHandler hears
// of the verb.
void ShowShellContextMenu(TWinControl* owner, TvxShellFolder* folder, int x, int y);
// Runs one verb ("delete", "open"...) of folder's context menu; the shell's
// answer.
long InvokeFolderVerb(TvxShellFolder* folder, const String& verb);
// Forwards a menu message to the context menu being tracked; false when
// none is.
bool HandleContextMenuMessage(unsigned msg, unsigned long long wParam, long long lParam);

// Name against Mask: anyChar stands for one character, wildcard for any run;
// letters compare without regard to case (code page 1251).
bool MatchesWildcard(const String& name, const String& mask, char anyChar, char wildcard);

// The lock the folder watchers take around their notification handles.
void LockShellWatchers();
void UnlockShellWatchers();
