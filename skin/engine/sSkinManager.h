#pragma once
// The skin manager: owns the loaded skin's tables, loads a skin from a
// folder, a pack or a stored skin, applies, switches and removes it and
// tells every skinned window; the first manager is the default one, which
// also hooks window creation and talks to the skin editor.
#include <vector>

#include "classlib/core/Component.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sMaskData.h"

class TBitmap;
class TMemIniFile;
class TStringList;
class TStrings;
class TPNGGraphic;
class TsStoredSkins;
class TvxSkinConvertor;
class TvxSkinEffects;
class TvxAnimEffects;
class ThirdPartyList;
struct TMessage;

class TsSkinManager;
// The first manager created, or the last made default; none in this
// application, so every skinned control paints as its standard ancestor.
inline TsSkinManager* DefaultManager = nullptr;

XMLT_ENUM(TvxSkinningRule, srStdForms, srStdDialogs, srThirdParty)
XMLT_SET(TvxSkinningRules, TvxSkinningRule)

class TsSkinManager : public TComponent {
    XMLT_CLASS(TsSkinManager, TComponent)

    explicit TsSkinManager(TComponent* owner);
    ~TsSkinManager() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Loaded() override;

    // Published properties.
    TvxSkinEffects* Effects() const { return effects_; }
    bool GetExtendedBorders() const;
    void SetExtendedBorders(bool value);
    bool SkinnedPopups() const { return skinnedPopups_; }
    void SetSkinnedPopups(bool value);
    TvxAnimEffects* AnimEffects() const { return animEffects_; }
    bool GetIsDefault() const { return DefaultManager == this; }
    void SetIsDefault(bool value);
    bool Active() const { return active_; }
    void SetActive(bool value);
    TStringList* CommonSections() const { return commonSections_; }
    void SetCommonSections(TStringList* value);
    Integer Saturation() const { return saturation_; }
    void SetSaturation(Integer value);
    Integer HueOffset() const { return hueOffset_; }
    void SetHueOffset(Integer value);
    TsStoredSkins* InternalSkins() const { return internalSkins_; }
    void SetInternalSkins(TsStoredSkins* value);
    const String& SkinDirectory() const { return skinDirectory_; }
    void SetSkinDirectory(const String& value);
    const String& SkinName() const { return skinName_; }
    void SetSkinName(const String& value);
    String GetSkinInfo() const;
    void SetSkinInfo(const String&) {}
    TvxSkinningRules SkinningRules() const { return skinningRules_; }
    void SetSkinningRules(TvxSkinningRules value) { skinningRules_ = value; }
    ThirdPartyList* ThirdParty() const { return thirdParty_; }
    String GetVersion() const { return "8.14"; }
    void SetVersion(const String&) {}

    TNotifyEvent OnActivate, OnAfterChange, OnBeforeChange, OnDeactivate, OnSkinListChanged;

    // Loading, applying, switching.
    void LoadFolderSkin();
    void LoadPackedSkin();
    void CheckSkinVersion();
    void ActivateSkin(bool animate);
    void DeactivateSkin();
    void RepaintAll(bool animate);
    void UpdateSkin(bool animate);
    void BeginSkinUpdate() { UpdateHeld = true; }
    void EndSkinUpdate(bool animate, bool withSkinChangeAnimation);

    // Skin directory and the list of skins.
    String GetFullSkinDirectory() const;
    String GetSkinNames(TStrings* list, int kind) const;
    // The pack file of the current skin name.
    String PackFileName() const;

    // Hooks of the default manager.
    bool MainWindowHook(TMessage& message);
    void InstallCbtHook();
    void RemoveCbtHook();
    bool HookInstalled = false;

    // The skin's tables and its loaders, lookups and colours (with the
    // options file and the lookups).
    void LoadMasks();
    void LoadPatterns();
    void LoadSections();
    void FindWellKnownIndexes();
    Integer GetSkinIndex(const String& sectionName) const;
    Integer GetMaskIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    Integer GetTextureIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    bool IsValidSkinIndex(Integer index) const;
    bool IsValidImgIndex(Integer index) const;
    TColor GetGlobalColor() const;
    void SetActiveControl(HWND wnd);
    void PrepareShadowTemplates();

    HWND HotWindow = nullptr;
    TObject* HotGraphicControl = nullptr;
    bool UpdateHeld = false;
    Byte LastSysCommand = 0;
    TsSkinData* LoadedSkin;
    TsMaskArray Masks;
    TsPatternArray Patterns;
    TsGeneralDataArray Sections;
    TsWellKnownIndexes WellKnownIndexes;
    TBitmap* MasterBitmap = nullptr;
    bool FromPackedFile = false;
    TPNGGraphic* ShadowActive = nullptr;
    TPNGGraphic* ShadowInactive = nullptr;
    TRect ShadowMargins;
    TStringList* ThirdClassLists[21] = {};
    bool Removing = false;

    XMLT_PUBLISHED;

private:
    void ReloadForColours(bool shadows);
    void StoredSkinsChanged(TObject* sender);

    TvxSkinEffects* effects_;
    ThirdPartyList* thirdParty_;
    TsStoredSkins* internalSkins_ = nullptr;
    TStringList* commonSections_ = nullptr;
    TvxAnimEffects* animEffects_ = nullptr;
    TvxSkinningRules skinningRules_{srStdForms, srStdDialogs, srThirdParty};
    String skinDirectory_;
    String skinName_;
    Integer hueOffset_ = 0;
    Integer saturation_ = 0;
    bool active_ = true;
    bool skinnedPopups_ = true;
    bool extendedBorders_ = false;
    bool mainWindowHooked_ = false;
};

// The options and the pack being loaded (only while a skin loads).
extern TMemIniFile* CurrentSkinIni;
extern TvxSkinConvertor* CurrentPack;
// True while a skin is loaded or reloaded: state changes do not fade then.
extern bool SkinLoading;
extern bool IsNTPlatform;
// Set while sub-command 1 goes out; skinned combo edits read it.
extern bool SkinApplying;
