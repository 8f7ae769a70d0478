#pragma once
// The skin manager: the component that owns the loaded skin's tables
// (sMaskData.h) and answers the painters' questions about them.
//
// The tables are filled by four loaders run in a fixed order over the
// current options text and pack (sSkinLoader.cpp); LoadSkinTables runs them
// as one step, so a skin is loaded whole or the tables stay as they were.
// Lookups by name and index, the global colours, the hot control and the
// recolouring live in sSkinLookups.cpp.
#include "classlib/core/Component.h"
#include "sMaskData.h"

class TBitmap;
class TControl;
class TMemIniFile;
class TStringList;
class TvxSkinConvertor;

class TsSkinManager;
// The manager that skinned controls without their own one use; none until a
// manager makes itself the default.
extern TsSkinManager* DefaultManager;

class TsSkinManager : public TComponent {
    XMLT_CLASS(TsSkinManager, TComponent)

    explicit TsSkinManager(TComponent* owner);
    ~TsSkinManager() override;

    // --- The loaded skin ---
    TsMaskArray Masks;
    TsPatternArray Patterns;
    TsGeneralDataArray Sections;
    TBitmap* MasterBitmap = nullptr; // owned
    TsSkinData* SkinData = nullptr;   // owned; the loaded skin's global values
    TsSkinData* LoadedSkin() const { return SkinData; }
    TsWellKnownIndexes WellKnownIndexes;

    // --- What the loaders read ---
    TMemIniFile* CurrentSkinIni = nullptr;  // not owned; set by whoever loads
    TvxSkinConvertor* CurrentPack = nullptr; // not owned; set when loading from a pack
    bool FromPackedFile = false;
    // Sections merged into every skin; ini text (owned).
    TStringList* CommonSections() const { return commonSections_; }
    Integer HueOffset = 0;
    Integer Saturation = 0;

    bool Active() const { return active_; }
    void SetActiveFlag(bool value) { active_ = value; }
    bool ExtendedBorders = false;
    // Whether skinned controls may show glow halos (the manager's effect
    // settings decide; on until they exist).
    bool AllowGlowing = true;
    // ExtendedBorders, when the system has layered windows.
    bool GetExtendedBorders() const;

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
    // The version check of a newly read skin; the component's loading
    // decides what an old skin means.
    void CheckSkinVersion();

    // --- Lookups ---
    Integer GetSkinIndex(const String& sectionName) const;
    Integer GetMaskIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    Integer FindMask(const String& sectionName, const String& key) const;
    Integer GetPatternIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
    Integer GetTextureIndex(Integer sectionIndex, const String& sectionName, const String& key) const;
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
    TBitmap* ShadowActive = nullptr;   // owned
    TBitmap* ShadowInactive = nullptr; // owned
    TRect ShadowMargins;
    // The built-in shadow pictures used without an EXBORDER mask; none until
    // start-up loads them.
    static TBitmap* BuiltInShadowActive;
    static TBitmap* BuiltInShadowInactive;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void FreeShadowTemplates();
    void LoadMaskValue(const String& section, const String& key, const String& value);
    void LoadCommonMasks();
    void LoadCommonSections();
    void ReadSection(const String& name, TsGeneralData& data);

    TStringList* commonSections_ = nullptr;
    bool active_ = true;
};
