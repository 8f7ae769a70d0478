/*
 * Keeps whole skins inside a component and finds skins by name. Each collection item owns one
 * skin's picture and a block of raw bytes, which travel through streaming as published properties
 * plus one binary entry, while the collection reports its changes through a single handler. Two
 * free functions serve the manager's directory and list queries: one turns a configured directory
 * into a full path, the other merges stored names with the folders and packs found there.
 */
#include "sStoredSkins.h"

#include "classlib/core/Files.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/TypInfo.h"
#include "classlib/graphics/Bitmap.h"

TsStoredSkin::TsStoredSkin(TCollection* collection)
    : TCollectionItem(collection), masterBitmap_(new TBitmap), data_(new TMemoryStream)
{
}

TsStoredSkin::~TsStoredSkin()
{
    delete masterBitmap_;
    delete data_;
}

// Copies into the item's own bitmap, so the caller keeps ownership of the value and the destructor
// has just one bitmap to free.
void TsStoredSkin::SetMasterBitmap(TBitmap* value) { masterBitmap_->Assign(value); }

// Makes a deep copy: bytes and picture are duplicated, so either item can be freed first. Sources
// of another type go to the base class.
void TsStoredSkin::Assign(TPersistent* source)
{
    auto* skin = dynamic_cast<TsStoredSkin*>(source);
    if (!skin) {
        TCollectionItem::Assign(source);
        return;
    }
    data_->Clear();
    skin->data_->SetPosition(0);
    data_->LoadFromStream(skin->data_);
    name_ = skin->name_;
    masterBitmap_->Assign(skin->masterBitmap_);
    shadow1Color_ = skin->shadow1Color_;
    shadow1Offset_ = skin->shadow1Offset_;
    shadow1Blur_ = skin->shadow1Blur_;
    shadow1Transparency_ = skin->shadow1Transparency_;
    borderColor_ = skin->borderColor_;
    version_ = skin->version_;
    author_ = skin->author_;
    description_ = skin->description_;
}

void TsStoredSkin::ReadData(TStream* stream)
{
    data_->LoadFromStream(stream);
}

void TsStoredSkin::WriteData(TStream* stream)
{
    // Loading or an earlier write can leave the position at the end, and the copy starts from the
    // current position.
    data_->SetPosition(0);
    stream->CopyFrom(data_, data_->Size());
}

void TsStoredSkin::DefineProperties(TFiler* filer)
{
    TCollectionItem::DefineProperties(filer);
    // The final true declares that there is data to write, whatever the block's size.
    filer->DefineBinaryProperty(
        "Data", [this](TStream* s) { ReadData(s); }, [this](TStream* s) { WriteData(s); }, true);
}

void TsStoredSkin::Publish(TPublisher& p)
{
    p.Property("Name", &TsStoredSkin::Name, &TsStoredSkin::SetName);
    p.Property("MasterBitmap", &TsStoredSkin::MasterBitmap, &TsStoredSkin::SetMasterBitmap);
    p.Property("Shadow1Color", &TsStoredSkin::Shadow1Color, &TsStoredSkin::SetShadow1Color);
    p.Property("Shadow1Offset", &TsStoredSkin::Shadow1Offset, &TsStoredSkin::SetShadow1Offset);
    p.Property("Shadow1Blur", &TsStoredSkin::Shadow1Blur, &TsStoredSkin::SetShadow1Blur).Default(-1);
    p.Property("Shadow1Transparency", &TsStoredSkin::Shadow1Transparency, &TsStoredSkin::SetShadow1Transparency);
    p.Property("BorderColor", &TsStoredSkin::BorderColor, &TsStoredSkin::SetBorderColor).Default(0xFF00FF);
    p.Property("Version", &TsStoredSkin::Version, &TsStoredSkin::SetVersion);
    p.Property("Author", &TsStoredSkin::Author, &TsStoredSkin::SetAuthor);
    p.Property("Description", &TsStoredSkin::Description, &TsStoredSkin::SetDescription);
}

TsStoredSkins::TsStoredSkins(TPersistent* owner) : TCollection(TsStoredSkin::StaticClass(), owner) {}

TsStoredSkins::~TsStoredSkins()
{
    // Clearing the items triggers Update, so the handler is dropped first to keep it from being
    // called during destruction.
    OnOwnerSkinListChanged = TNotifyEvent();
    Clear();
}

// Returns the first exact, case-sensitive match, or -1.
int TsStoredSkins::IndexOf(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->Name() == name)
            return i;
    return -1;
}

void TsStoredSkins::Update(TCollectionItem* item)
{
    TCollection::Update(item);
    // The handler receives the collection rather than the changed item, so a listener has to read
    // the list again.
    if (OnOwnerSkinListChanged)
        OnOwnerSkinListChanged(this);
}

// Expects exeFolder to end with a delimiter. With "C:\App\Bin\", "..\Skins" loses "Bin" and
// becomes "C:\App\Skins", while ".\Skins" becomes "C:\App\Bin\Skins".
String FullSkinDirectory(const String& skinDirectory, const String& exeFolder)
{
    const String& d = skinDirectory;
    if (d.compare(0, 2, "..") == 0) {
        String p = exeFolder.empty() ? String() : exeFolder.substr(0, exeFolder.size() - 1);
        while (!p.empty() && p.back() != '/' && p.back() != '\\')
            p.pop_back();
        // The length test keeps substr from starting past the end of a bare "..".
        return p + (d.size() > 3 ? d.substr(3) : String());
    }
    if (d.compare(0, 2, ".\\") == 0 || d.compare(0, 2, "./") == 0)
        return exeFolder + d.substr(2);
    // Without a drive colon or a double backslash the path counts as relative; an empty one yields
    // the program folder itself.
    if (d.find(':') == String::npos && d.find("\\\\") == String::npos)
        return exeFolder + d;
    return d;
}

// Returns the first name met, not the first in sorted order: stored "Zinc" and "Amber" return
// "Zinc" though the list begins with "Amber". Names from disk supply the result only while it is
// still empty.
String GetSkinNames(TStrings* list, int kind, const String& fullDirectory, const TsStoredSkins* stored)
{
    String result;
    list->Clear();
    TStringList names;
    for (int i = 0; stored && i < stored->Count(); ++i) {
        names.Add(stored->GetItem(i)->Name());
        if (i == 0)
            result = stored->GetItem(i)->Name();
    }
    // A directory that is not there is not walked; "." and ".." are skipped
    // with every other name that starts with a dot.
    if (!fullDirectory.empty() && DirectoryExists(fullDirectory)) {
        const String dir = IncludeTrailingPathDelimiter(fullDirectory);
        TSearchRec rec;
        if (FindFirst(dir + "*.*", faAnyFile, rec) == 0) {
            TScopeExit close([&] { FindClose(rec); }); // also when a name cannot be added
            do {
                // In this do-while, continue still evaluates FindNext, so skipping an entry moves
                // on to the next one.
                if (rec.Name.empty() || rec.Name[0] == '.')
                    continue;
                String name;
                if (rec.Attr & faDirectory) {
                    // A folder counts as a skin only when it holds the options file. Kinds other
                    // than skPacks and skFolders accept both forms.
                    if (kind != skPacks && FileExists(dir + rec.Name + "\\Options.dat"))
                        name = rec.Name;
                } else if (kind != skFolders && ExtractFileExt(rec.Name) == ".vdz") {
                    name = rec.Name.substr(0, rec.Name.find('.'));
                }
                if (name.empty())
                    continue;
                names.Add(name);
                if (result.empty())
                    result = name;
            } while (FindNext(rec) == 0);
        }
    }
    names.Sort();
    list->Assign(&names);
    return result;
}
