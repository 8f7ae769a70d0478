#pragma once
// The control adapter of a skin provider: under the manager's rule
// srThirdParty it skins the form's controls that are not skinned controls
// of the library by wrapping their windows. A control is chosen by its
// class name in the manager's 21 class-name lists (case-sensitive, the
// list's index is the wrapper kind, vxWrapperKinds.h); plain labels become
// transparent and take the skin's font colour, forms placed inside
// controls get a provider of their own. The provider's OnSkinItem event
// may veto any item and rename its section. Controls with Tag -98 are
// never touched; labels with Tag 98 keep their colour.
#include <vector>

#include "classlib/core/Persistent.h"

class TComponent;
class TControl;
class TWinControl;
class TsCommonData;
class TsSkinProvider;
class TvxCtrlAdapter;
class TvxMainWnd;
struct TMessage;

// The tag that keeps a label's own colour when labels are recoloured.
inline constexpr NativeInt KeepColorTag = 98;
// The tag of controls the library never skins.
inline constexpr NativeInt NeverSkinTag = -98;

class TvxAdapterItem : public TPersistent {
    XMLT_CLASS(TvxAdapterItem, TPersistent)
public:
    explicit TvxAdapterItem(TvxCtrlAdapter* adapter);
    ~TvxAdapterItem() override;
    // Wraps the control's window by the first list that names its class.
    virtual void AttachWrapper(TWinControl* control);
    bool Alive() const;

    TWinControl* Control = nullptr;
    TsCommonData* SkinData = nullptr; // owned
    TvxCtrlAdapter* Adapter = nullptr;
    TvxMainWnd* Wrapper = nullptr; // owned
};

// A graphic control (a speed button named by a list) and its handler. The
// handler is made by the maker the speed-button unit registers; without
// one no graphic item survives.
class TvxGraphItem : public TPersistent {
    XMLT_CLASS(TvxGraphItem, TPersistent)
public:
    explicit TvxGraphItem(TvxCtrlAdapter* adapter);
    ~TvxGraphItem() override;
    virtual void AttachWrapper(TControl* control);
    bool Alive() const;

    TControl* Control = nullptr;
    TsCommonData* SkinData = nullptr; // owned
    TvxCtrlAdapter* Adapter = nullptr;
    TObject* Handler = nullptr; // owned
};

// What makes the handler of a graphic speed button: (button, repaint,
// section, manager, skin data); the handler is freed with Free. Its
// Destroyed flag is read through the second function.
struct TvxGraphicHandlerMaker {
    TObject* (*Make)(TControl* button, bool repaint, const String& section, TsCommonData* skinData) = nullptr;
    bool (*IsDestroyed)(TObject* handler) = nullptr;
    void (*ForgetControl)(TObject* handler) = nullptr;
};
extern TvxGraphicHandlerMaker GraphicHandlerMaker;

class TvxCtrlAdapter : public TPersistent {
    XMLT_CLASS(TvxCtrlAdapter, TPersistent)
public:
    explicit TvxCtrlAdapter(TsSkinProvider* provider);
    ~TvxCtrlAdapter() override;

    // The walk over the parent's components and child controls; null is
    // the provider's form.
    void AdaptChildren(TWinControl* parent);
    virtual bool CanAdapt(TComponent* component);
    virtual void AdaptControl(TWinControl* control, const String& section);
    void AddControl(TWinControl* control) { AdaptControl(control, String()); }
    virtual void AdaptGraphicControl(TControl* control);
    void BroadcastToItems(TMessage& message);

    TvxAdapterItem* GetItem(int index) const;
    int Count() const { return static_cast<int>(items_.size()); }
    void RemoveItem(int index);
    int GraphCount() const { return static_cast<int>(graphItems_.size()); }
    TvxGraphItem* GetGraphItem(int index) const;
    // The windowed item of the control; null when none.
    TvxAdapterItem* ItemOf(const TControl* control) const;
    void PurgeDeadItems();
    void ClearItems();

    TsSkinProvider* Provider() const { return provider_; }
    // Asks the provider's OnSkinItem; CanBeAdded starts true.
    bool AskSkinItem(TComponent* item, String& section) const;

private:
    void RecolorLabel(TControl* label, bool keepTagged);
    TsSkinProvider* provider_;
    // Owned: the windowed items (TvxAdapterItems) and the graphic ones
    // (TvxGraphItems).
    std::vector<TvxAdapterItem*> items_;
    std::vector<TvxGraphItem*> graphItems_;
};

// The skin left: the labels under the parent take the window text colour
// back and paint their background again unless transparent.
void RestoreLabelColors(TWinControl* parent);

// The index of the first list (0..20) naming the class exactly; -1 none.
int ThirdListIndexOf(TsCommonData* skinData, const String& className);
