#pragma once
// The skin link of one skinned control, window wrapper or form provider:
// the section it paints from resolved in the manager's tables, its cache
// bitmap, its hot, focus and update state, and its answers to what its
// children ask (the colour or picture behind them, a plain background,
// whether painting must wait). Without a skin manager every link reports
// itself unskinned and its owner paints as its class-library ancestor.
#include "classlib/core/Persistent.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"

class TBitmap;
class TControl;
class TsSkinManager;
struct TsGenState;

// PaintState bits.
inline constexpr Word psPlain = 0x1;       // the background is a plain colour or exactly the parent's
inline constexpr Word psNotComputed = 0x2; // the plain bit is not known yet
inline constexpr Word psPrinting = 0x200;  // painting into PrintTarget
inline constexpr Word psMenuPending = 0x400;
inline constexpr Word psInUpdate = 0x800;
// No bit marks the extended combo box's focus change here: the combo box
// alone reads it, so it keeps that guard in a field of its own.

// Glow halos belong to form skinning; it installs these when it starts.
// Without them a link never shows a halo.
struct TsGlowHooks {
    int (*Add)(const TRect& rect, const TRect& clip, const String& section, TsSkinManager* manager, HWND owner,
               int alpha, int margin, const String& maskName) = nullptr;
    void (*Remove)(int index) = nullptr;
};
extern TsGlowHooks GlowHooks;

// Control kinds of the owning controls.
bool IsEditKind(Integer kind);
bool IsWithoutHotKind(Integer kind);
bool IsWithoutGlowKind(Integer kind);
// The section a control of this kind paints from when none is named; empty
// for kinds that take their class name.
String DefaultSectionOfKind(Integer kind);

class TCustomForm;

class TsCommonData : public TPersistent {
    XMLT_CLASS(TsCommonData, TPersistent)

    TsCommonData(TPersistent* owner, bool createCache);
    ~TsCommonData() override;

    // Published.
    const String& SkinSection() const { return skinSection_; }
    void SetSkinSection(const String& value);
    bool CustomFont() const { return customFont_; }
    void SetCustomFont(bool value);
    bool CustomColor() const { return customColor_; }
    void SetCustomColor(bool value);
    TsSkinManager* SkinManager() const { return skinManager_; }
    void SetSkinManager(TsSkinManager* value);
    Integer HUEOffset() const { return hueOffset_; }
    void SetHUEOffset(Integer value);
    Integer Saturation() const { return saturation_; }
    void SetSaturation(Integer value);

    Integer UpdateDepth = 0;
    Integer GlowIndex = -1;
    // Painting is on hold (what the skinned controls call Updating).
    bool UpdatingNow = false;
    Integer BorderMaskIndex = -1;
    Integer SectionIndex = -1;
    Integer TextureIndex = -1;
    Integer HotTextureIndex = -1;
    bool UrgentPaint = false;
    bool BackgroundChanged = true;
    bool PartlyVisible = true;
    // The owner when it is a control (the controls' OwnerControl).
    TControl* HostControl = nullptr;
    TObject* Host = nullptr;
    // The form of a skin provider that hosts this link; none for a link of
    // a control or a window wrapper.
    TCustomForm* ProviderForm() const;
    TBitmap* CacheBitmap = nullptr; // owned
    // The control-type code (ControlType) a skinned control's constructor
    // sets: it picks the default section and the hot-state rules.
    Integer ControlKind = 0;
    bool HasFocus = false;
    bool MouseInside = false;
    Word PaintState = psNotComputed;
    std::int16_t BackgroundKind = 0;
    // The DC of SKC_PRINTDC (the wrappers' PrintDC) while psPrinting is set.
    HDC PrintTarget = nullptr;

    void Loaded();
    TsSkinManager* GetSkinManager() const;
    // A manager on its way out is dropped without a word: the removal
    // that tells the host is already under way.
    void ForgetSkinManager() { skinManager_ = nullptr; }
    bool IsSkinned(bool checkActive = false) const;
    bool IsHot() const;
    bool NeedsCachePaint() const;
    bool PaintSuspended() const;
    bool RepaintIfMoved() const;
    bool ParentIsTransparent() const;
    Integer GetBorderWidth() const;

    TsCommonData* SetUpdating(bool value);
    void BeginUpdate();
    void EndUpdate(bool repaint);

    void SetDefaultSection();
    void UpdateIndexes();
    void UpdateBackgroundKind();
    Integer ComputePlainState() const;
    void UpdatePlainState(bool recurse);
    void ApplySkinColors(bool repaint);
    TColor GetBgColor(Integer hot, HWND wnd) const;

    void PrepareCache();
    void Invalidate(bool updateNow);
    void UpdateGlow(bool remove, HWND wnd);
    void RemoveGlow();
    void GetParentBackdrop(TsBackdrop& backdrop) const;
    void AnswerBackdropQuery(TsBackdropQuery& query, Integer hot, HWND wnd);

    XMLT_PUBLISHED;

private:
    // An empty 32-bit cache whose drawing notifies nobody.
    static TBitmap* NewCache();
    void SendUpdateCommand(Word subCommand);
    bool HostDestroying() const;
    // The section's normal (0) or hot (1) look; nullptr when not skinned.
    const TsGenState* Look(Integer hot) const;

    String skinSection_;
    bool customFont_ = false;
    bool customColor_ = false;
    TsSkinManager* skinManager_ = nullptr;
    Integer hueOffset_ = 0;
    Integer saturation_ = 0;
};

// The same link with the hue and saturation published; the SkinData of
// most skinned controls.
class TsCtrlSkinData : public TsCommonData {
    XMLT_CLASS(TsCtrlSkinData, TsCommonData)
    using TsCommonData::TsCommonData;
    XMLT_PUBLISHED;
};

// The section whose font colours a control should take.
Integer GetFontSourceIndex(TControl* control, Integer def, TsSkinManager* manager, Integer hot);
void GetWindowParentBackdrop(HWND wnd, TsBackdrop& backdrop);
