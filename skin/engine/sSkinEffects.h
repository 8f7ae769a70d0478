#pragma once
// The skin manager's published settings: visual effects (glow, aero blur),
// animations of forms, dialogs, pages, skin changes and buttons, and the
// lists of other vendors' control classes skinned as one of the known kinds.
// Plain persistent objects owned by the manager.
#include "classlib/core/Component.h"
#include "sConst.h"

class TStringList;

class TvxSkinEffects : public TPersistent {
    XMLT_CLASS(TvxSkinEffects, TPersistent)

    TvxSkinEffects() = default;
    // Glowing also needs layered windows (or the designer) and no WOW64
    // process without desktop composition.
    bool GetAllowGlowing() const;
    void SetAllowGlowing(bool value) { allowGlowing_ = value; }
    bool AllowAeroBluring() const { return allowAeroBluring_; }
    void SetAllowAeroBluring(bool value) { allowAeroBluring_ = value; }

    TComponent* Manager = nullptr;

    XMLT_PUBLISHED;

private:
    bool allowGlowing_ = true;
    bool allowAeroBluring_ = true;
};

class TvxBtnEffects : public TPersistent {
    XMLT_CLASS(TvxBtnEffects, TPersistent)

    TvxBtnEffects() = default;
    TvxBtnEvents Events() const { return events_; }
    void SetEvents(TvxBtnEvents value) { events_ = value; }

    TComponent* Manager = nullptr;

    XMLT_PUBLISHED;

private:
    TvxBtnEvents events_{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp};
};

// Time in milliseconds, Active, Mode; each descendant publishes its own
// selection of them with its own defaults.
class TvxFormAnimation : public TPersistent {
    XMLT_CLASS(TvxFormAnimation, TPersistent)

    TvxFormAnimation() = default;
    Word Time() const { return time_; }
    void SetTime(Word value) { time_ = value; }
    bool Active() const { return active_; }
    void SetActive(bool value) { active_ = value; }
    TvxAnimType Mode() const { return mode_; }
    void SetMode(TvxAnimType value) { mode_ = value; }

    XMLT_PUBLISHED;

protected:
    Word time_ = 0;
    bool active_ = true;
    TvxAnimType mode_ = atAero;
};

class TvxBlendOnMoving : public TvxFormAnimation {
    XMLT_CLASS(TvxBlendOnMoving, TvxFormAnimation)

    TvxBlendOnMoving();
    Byte BlendValue() const { return blendValue_; }
    void SetBlendValue(Byte value) { blendValue_ = value; }

    XMLT_PUBLISHED;

private:
    Byte blendValue_ = 170;
};

class TvxMinimizing : public TvxFormAnimation {
    XMLT_CLASS(TvxMinimizing, TvxFormAnimation)
    TvxMinimizing() { time_ = 200; }
    XMLT_PUBLISHED;
};

class TvxFormShow : public TvxFormAnimation {
    XMLT_CLASS(TvxFormShow, TvxFormAnimation)
    TvxFormShow() = default;
    XMLT_PUBLISHED;
};

class TvxFormHide : public TvxFormAnimation {
    XMLT_CLASS(TvxFormHide, TvxFormAnimation)
    TvxFormHide() = default;
    XMLT_PUBLISHED;
};

class TvxPageChange : public TvxFormAnimation {
    XMLT_CLASS(TvxPageChange, TvxFormAnimation)
    TvxPageChange() = default;
    XMLT_PUBLISHED;
};

class TvxDialogShow : public TvxFormAnimation {
    XMLT_CLASS(TvxDialogShow, TvxFormAnimation)
    TvxDialogShow() = default;
    XMLT_PUBLISHED;
};

class TvxSkinChanging : public TvxFormAnimation {
    XMLT_CLASS(TvxSkinChanging, TvxFormAnimation)
    TvxSkinChanging()
    {
        time_ = 100;
        mode_ = atFading;
    }
    XMLT_PUBLISHED;
};

class TvxAnimEffects : public TPersistent {
    XMLT_CLASS(TvxAnimEffects, TPersistent)

    TvxAnimEffects();
    ~TvxAnimEffects() override;

    TvxBlendOnMoving* BlendOnMoving() const { return blendOnMoving_; }
    TvxBtnEffects* Buttons() const { return buttons_; }
    TvxDialogShow* DialogShow() const { return dialogShow_; }
    TvxFormShow* FormShow() const { return formShow_; }
    TvxFormHide* FormHide() const { return formHide_; }
    TvxFormHide* DialogHide() const { return dialogHide_; }
    TvxMinimizing* Minimizing() const { return minimizing_; }
    TvxPageChange* PageChange() const { return pageChange_; }
    TvxSkinChanging* SkinChanging() const { return skinChanging_; }

    TComponent* Manager = nullptr;

    XMLT_PUBLISHED;

private:
    TvxBlendOnMoving* blendOnMoving_;
    TvxBtnEffects* buttons_;
    TvxDialogShow* dialogShow_;
    TvxFormShow* formShow_;
    TvxFormHide* formHide_;
    TvxFormHide* dialogHide_;
    TvxMinimizing* minimizing_;
    TvxPageChange* pageChange_;
    TvxSkinChanging* skinChanging_;
};

// 21 class-name lists (one name per line) by kind index; see ThirdKindNames.
class ThirdPartyList : public TPersistent {
    XMLT_CLASS(ThirdPartyList, TPersistent)

    ThirdPartyList() = default;
    // Indexes outside 0..20 read empty and change nothing.
    String GetList(int index) const;
    void SetList(int index, const String& text);

    XMLT_PUBLISHED;

private:
    template <int Index>
    String Get() const { return lists_[Index]; }
    template <int Index>
    void Set(const String& text) { lists_[Index] = text; }

    String lists_[ThirdKindCount];
};

// Each property that is empty (or every one when forced) gets its default;
// then each of the manager's lists takes the property's text.
void UpdateThirdLists(ThirdPartyList* third, TStringList* const* lists, bool force);
// Each property takes its list's text back.
void StoreThirdLists(ThirdPartyList* third, TStringList* const* lists);
