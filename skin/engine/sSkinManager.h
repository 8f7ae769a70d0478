#pragma once
// The skin manager: owns the loaded skin's tables (sMaskData.h), loads a
// skin by name from a folder, a pack or a stored skin, applies, switches and
// removes it and tells every skinned window; the first manager is the
// default one, which also hooks window creation and takes the skin
// editor's records.
//
// The tables are filled by four loaders run in a fixed order over the
// current options text and pack (sSkinLoader.cpp); LoadSkinTables runs them
// as one step, so a skin is loaded whole or the tables stay as they were.
// Lookups by name and index, the global colours, the hot control and the
// recolouring live in sSkinLookups.cpp; hooks and the editor's record in
// sSkinHooks.cpp.
#include <memory>
#include <vector>

#include "classlib/core/Component.h"
#include "sMaskData.h"
#include "sMenuSupport.h"

class TBitmap;
class TControl;
class TMemIniFile;
class TStringList;
class TStrings;
class TvxSkinConvertor;
class TsStoredSkins;
class TvxSkinEffects;
class TvxAnimEffects;
class ThirdPartyList;
struct TMessage;

class TsSkinManager;
// The loaded skin's version as text ("N/A" while none is applied).
using TvxSkinInfo = String;
// The manager that skinned controls without their own one use: the first
// manager created, or the last one made default. None in this application,
// so every skinned control paints as its standard ancestor.
extern TsSkinManager* DefaultManager;
// True while a skin's tables are read or read again. Skinned controls hold
// their fades through SkinChangeInProgress (sSkinChange.h), which the
// manager keeps set for the whole change around this.
extern bool SkinLoading;
extern bool IsNTPlatform;
// Set while sub-command 1 goes out; skinned combo edits read it.
extern bool SkinApplying;

XMLT_ENUM(TvxSkinningRule, srStdForms, srStdDialogs, srThirdParty)
XMLT_SET(TvxSkinningRules, TvxSkinningRule)

// A system dialog the window-creation hook is about to skin.
struct TvxSysDlgData {
    HWND DlgHandle = nullptr;
};
// Asked once per system dialog; a handler that clears allowSkinning (it
// starts true) leaves the dialog as the system draws it.
using TvxSysDlgInit = TMethod<void(TvxSysDlgData dlgData, bool& allowSkinning)>;

class TsSkinManager : public TComponent {
    XMLT_CLASS(TsSkinManager, TComponent)

    explicit TsSkinManager(TComponent* owner);
    ~TsSkinManager() override;
    void AfterConstruction() override;
    void BeforeDestruction() override;
    void Loaded() override;

    // --- Published properties ---
    TvxSkinEffects* Effects() const { return effects_; }
    void SetExtendedBorders(bool value);
    bool SkinnedPopups() const { return skinnedPopups_; }
    void SetSkinnedPopups(bool value);
    TvxAnimEffects* AnimEffects() const { return animEffects_; }
    bool GetIsDefault() const { return DefaultManager == this; }
    void SetIsDefault(bool value);
    bool Active() const { return active_; }
    void SetActive(bool value);
    void SetActiveFlag(bool value) { active_ = value; }
    // Sections merged into every skin; ini text (owned).
    TStringList* CommonSections() const { return commonSections_; }
    void SetCommonSections(TStringList* value);
    void SetSaturation(Integer value);
    void SetHueOffset(Integer value);
    TsStoredSkins* InternalSkins() const { return internalSkins_; }
    void SetInternalSkins(TsStoredSkins* value);
    const String& SkinDirectory() const { return skinDirectory_; }
    void SetSkinDirectory(const String& value);
    const String& SkinName() const { return skinName_; }
    void SetSkinName(const String& value);
    TvxSkinInfo GetSkinInfo() const;
    void SetSkinInfo(const String&) {}
    TvxSkinningRules SkinningRules() const { return skinningRules_; }
    void SetSkinningRules(TvxSkinningRules value) { skinningRules_ = value; }
    ThirdPartyList* ThirdParty() const { return thirdParty_; }
    String GetVersion() const { return "8.14"; }
    void SetVersion(const String&) {}

    // How skinned popup windows look beyond their items; read by the menu
    // skinner of the form-skinning library.
    TvxMenuSupport* MenuSupport() const { return menuSupport_; }
    TNotifyEvent OnActivate, OnAfterChange, OnBeforeChange, OnDeactivate, OnSkinListChanged;
    // Fired by the menu skinner: a popup's extra line, an item's font.
    TvxGetExtraLineData OnGetMenuExtraLineData;
    TvxGetPopupItemData OnGetPopupItemData;
    TvxSysDlgInit OnSysDlgInit;

    // --- Loading by name, applying, switching ---
    void LoadFolderSkin();
    void LoadPackedSkin();
    void ActivateSkin(bool animate);
    void DeactivateSkin();
    void RepaintAll(bool animate);
    void UpdateSkin(bool animate);
    void BeginSkinUpdate() { UpdateHeld = true; }
    void EndSkinUpdate(bool animate, bool withSkinChangeAnimation);
    bool UpdateHeld = false;
    Byte LastSysCommand = 0; // 0 none, 1 restore, 2 minimize
    bool Removing = false;

    // --- Skin directory and the list of skins ---
    String GetFullSkinDirectory() const;
    String GetSkinNames(TStrings* list, int kind) const;
    // The pack file of the current skin name.
    String PackFileName() const;

    // --- Hooks of the default manager ---
    bool MainWindowHook(TMessage& message);
    // The application window's minimise and restore of the main form;
    // true when handled here.
    bool MinimizeMainForm();
    bool RestoreMainForm();
    void InstallCbtHook();
    void RemoveCbtHook();
    bool HookInstalled = false;

    // --- The loaded skin ---
    TsMaskArray Masks;
    TsPatternArray Patterns;
    TsGeneralDataArray Sections;
    TBitmap* MasterBitmap = nullptr; // owned
    TsSkinData* SkinData = nullptr;   // owned; the loaded skin's global values
    TsSkinData* LoadedSkin() const { return SkinData; }
    TsWellKnownIndexes WellKnownIndexes;

    // --- What the loaders read ---
    TMemIniFile* CurrentSkinIni = nullptr;  // owned while a skin loads by name
    TvxSkinConvertor* CurrentPack = nullptr; // owned while a skin loads by name from a pack
    bool FromPackedFile = false;
    Integer HueOffset = 0;
    Integer Saturation = 0;

    bool ExtendedBorders = false;
    // ExtendedBorders, when the system has layered windows.
    bool GetExtendedBorders() const;
    TStringList* ThirdClassLists[21] = {};

    // --- Loading (the options text and images into the tables) ---
    void LoadMasks();
    void LoadPatterns();
    void LoadSections();
    void FindWellKnownIndexes();
    // The four loaders in their order, as one step: on an exception the
    // half-built tables are freed, the previous ones put back, and the
    // exception passed on.
    void LoadSkinTables();
    void FreeMasks();
    void FreePatterns();
    // A key of a section of the current options, inherited through
    // PARENTCLASS when missing ("?" and -1 count as missing).
    String ReadSectionString(const String& section, const String& key, const String& def);
    Integer ReadSectionInteger(const String& section, const String& key, Integer def);
    void FindSectionIndexes();
    // The version check of a newly read skin: a newer skin warns, an older
    // one tells so in the designer or with "/vxtest". Once per load. The
    // check only notes the notice; ShowVersionNotice shows it once the
    // tables are loaded and the loading objects freed, since a message
    // handled in the notice's loop (the skin editor's) may load a skin.
    void CheckSkinVersion();
    void ShowVersionNotice();

    // --- Lookups ---
    // By name through indexes of the tables (first match, exact case), so
    // a skin of tens of thousands of sections is looked up without scans.
    // The indexes follow the tables' storage; whoever changes names in a
    // table without refilling it calls InvalidateLookups.
    void InvalidateLookups() const;
    Integer GetSkinIndex(const String& sectionName) const;
    Integer GetMaskIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    Integer FindMask(const String& sectionName, const String& key) const;
    Integer GetPatternIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    Integer GetTextureIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    // The first texture (a mask of kind 1) of the section and key, without
    // inheritance; -1 when none.
    Integer FindTexture(const String& sectionName, const String& key) const;
    // GetMaskIndex (or, with textures, GetTextureIndex) of the key for every
    // section at once, each PARENTCLASS chain walked once.
    std::vector<Integer> InheritedMaskIndexes(const String& key, bool textures) const;
    bool IsValidImgIndex(Integer index) const { return index >= 0 && index < static_cast<Integer>(Masks.size()); }
    bool IsValidSkinIndex(Integer index) const
    {
        return SkinData && index >= 0 && index < static_cast<Integer>(Sections.size());
    }
    Integer MaskWidthLeft(Integer index);
    Integer MaskWidthTop(Integer index);
    Integer MaskWidthRight(Integer index);
    Integer MaskWidthBottom(Integer index);

    // --- Colours ---
    TColor GetGlobalColor() const;
    TColor GetGlobalFontColor() const;
    TColor GetGlobalHotColor() const;
    TColor GetEditFontColor() const;
    TColor GetHighlightColor(bool hot) const;
    TColor GetHighlightFontColor(bool hot) const;

    // --- The hot control ---
    HWND HotWindow = nullptr;
    TControl* HotGraphicControl = nullptr;
    void SetActiveControl(HWND wnd);
    void SetActiveGraphControl(TControl* control);

    // --- Recolouring and shadows ---
    void ChangeHue(Integer degrees);
    void ChangeSaturation(Integer amount);
    void PrepareShadowTemplates();
    // The extended border's pictures, their colours weighed by their alpha
    // as layered windows take them.
    TBitmap* ShadowActive = nullptr;   // owned
    TBitmap* ShadowInactive = nullptr; // owned
    TRect ShadowMargins;
    // The built-in shadow pictures used without an EXBORDER mask; none until
    // start-up loads them.
    static TBitmap* BuiltInShadowActive;
    static TBitmap* BuiltInShadowInactive;

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    enum class TVersionNotice { none, newer, older } versionNotice_ = TVersionNotice::none;
    void FreeShadowTemplates();
    void LoadMaskValue(const String& section, const String& key, const String& value);
    void LoadCommonMasks();
    void LoadCommonSections();
    void ReadSection(const String& name, TsGeneralData& data);
    void ReloadForColours(bool shadows);
    void SetColourShift(Integer& field, Integer value);
    void StoredSkinsChanged(TObject* sender);
    void FreeLoadingObjects();
    void LoadFromOptions(TMemIniFile* options);

    struct TLookupIndex;
    struct TLookupIndexFree {
        void operator()(TLookupIndex* index) const;
    };
    const TLookupIndex& Lookups() const;
    mutable std::unique_ptr<TLookupIndex, TLookupIndexFree> lookups_;
    TStringList* commonSections_ = nullptr;
    bool active_ = true;
    TvxSkinEffects* effects_ = nullptr;
    ThirdPartyList* thirdParty_ = nullptr;
    TsStoredSkins* internalSkins_ = nullptr;
    TvxAnimEffects* animEffects_ = nullptr;
    TvxMenuSupport* menuSupport_ = nullptr; // owned
    TvxSkinningRules skinningRules_{srStdForms, srStdDialogs, srThirdParty};
    String skinDirectory_;
    String skinName_;
    bool skinnedPopups_ = true;
    bool mainWindowHooked_ = false;
};
