#pragma once
// Where skins are found: sub-folders of the skin directory holding an
// "Options.dat", pack files ".vdz" in it, and skins stored inside the skin
// manager, each holding the bytes of a pack in its "Data" property.
#include "classlib/core/Component.h"
#include "classlib/graphics/Colors.h"

class TBitmap;
class TMemoryStream;
class TStream;
class TStrings;

class TsStoredSkin : public TCollectionItem {
    XMLT_CLASS(TsStoredSkin, TCollectionItem)

    explicit TsStoredSkin(TCollection* collection);
    ~TsStoredSkin() override;
    // Copies the pack bytes and the describing values; no source refuses.
    void Assign(TPersistent* source) override;

    const String& Name() const { return name_; }
    void SetName(const String& value) { name_ = value; }
    TBitmap* MasterBitmap() const { return masterBitmap_; }
    void SetMasterBitmap(TBitmap* value);
    TColor Shadow1Color() const { return shadow1Color_; }
    void SetShadow1Color(TColor value) { shadow1Color_ = value; }
    Integer Shadow1Offset() const { return shadow1Offset_; }
    void SetShadow1Offset(Integer value) { shadow1Offset_ = value; }
    Integer Shadow1Blur() const { return shadow1Blur_; }
    void SetShadow1Blur(Integer value) { shadow1Blur_ = value; }
    Integer Shadow1Transparency() const { return shadow1Transparency_; }
    void SetShadow1Transparency(Integer value) { shadow1Transparency_ = value; }
    TColor BorderColor() const { return borderColor_; }
    void SetBorderColor(TColor value) { borderColor_ = value; }
    double Version() const { return version_; }
    void SetVersion(double value) { version_ = value; }
    const String& Author() const { return author_; }
    void SetAuthor(const String& value) { author_ = value; }
    const String& Description() const { return description_; }
    void SetDescription(const String& value) { description_ = value; }

    // The pack bytes ("Data"), always streamed.
    TMemoryStream* PackData() const { return data_; }
    void ReadData(TStream* stream);
    void WriteData(TStream* stream);

    XMLT_PUBLISHED;

protected:
    void DefineProperties(TFiler* filer) override;

private:
    String name_;
    TBitmap* masterBitmap_;
    TColor shadow1Color_ = 0;
    Integer shadow1Offset_ = 0, shadow1Blur_ = -1, shadow1Transparency_ = 0;
    TColor borderColor_ = 0xFF00FF;
    double version_ = 0;
    String author_, description_;
    TMemoryStream* data_;
};

class TsStoredSkins : public TCollection {
    XMLT_CLASS(TsStoredSkins, TCollection)

    // The owner is the skin manager (none stands in until it exists).
    explicit TsStoredSkins(TPersistent* owner);
    ~TsStoredSkins() override;

    TsStoredSkin* GetItem(int index) const { return static_cast<TsStoredSkin*>(Items(index)); }
    // Exact, case-sensitive; -1 when none.
    int IndexOf(const String& name) const;
    // Assigning another collection changes nothing.
    void Assign(TPersistent*) override {}

    // Raised after every change, so the owner can tell its OnSkinListChanged.
    TNotifyEvent OnOwnerSkinListChanged;

protected:
    void Update(TCollectionItem* item) override;
};

// The skin directory made absolute against the program's folder (with its
// trailing backslash): "..\x", ".\x", "./x" and bare names are relative;
// anything with ':' or "\\" stays.
String FullSkinDirectory(const String& skinDirectory, const String& exeFolder);

// Skin kinds of the list (its SkinKind): folder skins, pack files, both.
enum TsSkinKind { skFolders = 0, skPacks = 1, skBoth = 2 };
// Fills list, sorted without regard to case, with the stored skins and what
// the absolute directory holds of the kind; returns the first name found
// (stored skins first). A missing directory lists stored skins only.
String GetSkinNames(TStrings* list, int kind, const String& fullDirectory, const TsStoredSkins* stored);
