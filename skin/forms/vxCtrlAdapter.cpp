/*
 * Skins controls on a provider's form that do not answer for themselves. A walk over a parent's
 * components and child controls picks candidates, mostly by class name, and gives a windowed
 * control an item holding skin data and a wrapper, a speed button an item holding a handler. The
 * adapter owns the items in two vectors, and an item whose wrapper or handler is missing or
 * destroyed is purged when the next walk starts. The provider's methods at the end turn skin
 * commands and window messages into walks, broadcasts and teardown. The flags at file scope are
 * not per adapter: they hold for the whole program.
 */
#include "vxCtrlAdapter.h"

#include <algorithm>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/subclass/vxSpeedButtonHandler.h"
#include "skin/subclass/vxSBUtils.h"
#include "sFrameAdapter.h"
#include "sSkinProvider.h"
#include "vxWrapperKinds.h"

// Speed buttons are painted by the speed-button handler, which takes over
// their WindowProc while the skin is on.
TvxGraphicHandlerMaker GraphicHandlerMaker{
    [](TControl* button, bool repaint, const String& section, TsCommonData* skinData) -> TObject* {
        return New<TvxSpeedButtonHandler>(button, repaint, section, nullptr, skinData);
    },
    [](TObject* handler) { return static_cast<TvxSpeedButtonHandler*>(handler)->Destroyed; },
    [](TObject* handler) { static_cast<TvxSpeedButtonHandler*>(handler)->Control = nullptr; }};

namespace {

// A walk is running / the items are being freed / they are freed with
// their form, whose windows go anyway and are left as they are.
bool adaptingChildren = false;
bool clearingAdapterItems = false;
bool leavingWindows = false;

constexpr Integer kAdapterItemKind = 227;

// Compares names up the class chain, starting with the object's own class, so the class asked
// about need not be declared here. The object must not be null.
bool IsClassOrDescendant(const TObject* object, const char* name)
{
    for (TClass c = object->ClassType(); c; c = c->ClassParent())
        if (c->ClassName() == name)
            return true;
    return false;
}

// The library's own skinned labels paint themselves.
bool IsSkinnedLabel(const TObject* object) { return IsClassOrDescendant(object, "TsCustomLabel"); }

// Asks synchronously, so the answer comes from the window procedure installed at this moment.
// Callers test HandleAllocated first.
bool WindowSaysHandled(TWinControl* control)
{
    return SendMessageA(control->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_ISHANDLED), 0) != 0;
}

TsCommonData* NewItemSkinData(TPersistent* owner)
{
    auto* data = new TsCommonData(owner, true);
    data->ControlKind = kAdapterItemKind;
    return data;
}

} // namespace

// Without skin data the default manager's lists are searched. The lowest index wins: a class named
// in lists 3 and 7 gives 3, and with it wrapper kind 3.
int ThirdListIndexOf(TsCommonData* skinData, const String& className)
{
    TsSkinManager* manager = skinData ? skinData->GetSkinManager() : DefaultManager;
    if (!manager)
        return -1;
    for (int i = 0; i < ThirdListCount; ++i) {
        const TStringList* list = manager->ThirdClassLists[i];
        // An empty slot is skipped rather than ending the search, so later lists keep their index.
        if (!list)
            continue;
        for (int j = 0; j < list->Count(); ++j)
            if (list->Strings(j) == className) // case-sensitive on purpose
                return i;
    }
    return -1;
}

// ---- Items ------------------------------------------------------------------

TvxAdapterItem::TvxAdapterItem(TvxCtrlAdapter* adapter) : Adapter(adapter) { SkinData = NewItemSkinData(this); }

TvxAdapterItem::~TvxAdapterItem()
{
    // The wrapper was handed SkinData when it was made, so it must go first; in the other order it
    // would be destroyed holding a dangling pointer.
    FreeAndNil(Wrapper);
    delete SkinData;
}

bool TvxAdapterItem::Alive() const { return Wrapper && !Wrapper->Destroyed; }

// Reports failure only by leaving Wrapper null, which callers test afterwards. It overwrites
// Wrapper without freeing it, so an old one must be freed before the call.
void TvxAdapterItem::AttachWrapper(TWinControl* control)
{
    if (!control || control->Tag() == NeverSkinTag || !control->HandleAllocated() || !control->Parent() ||
        WindowSaysHandled(control))
        return;
    Control = control;
    SkinData->HostControl = control;
    SkinData->Host = control;
    TsSkinManager* manager = SkinData->GetSkinManager();
    if (!manager)
        return;
    const int index = ThirdListIndexOf(SkinData, control->ClassName());
    if (index < 0)
        return;
    // The index becomes the kind unchecked, so the order of the manager's lists and of the
    // enumerators must stay in step.
    const auto kind = static_cast<TvxWrapperKind>(index);
    // These defaults apply only when no section was chosen; a name given by OnSkinItem is kept.
    // Other kinds pass an empty section on as it is.
    if (kind == TvxWrapperKind::ScrollControl && SkinData->SkinSection().empty())
        SkinData->SetSkinSection("PANEL_LOW");
    else if (kind == TvxWrapperKind::ScrollBar && SkinData->SkinSection().empty())
        SkinData->SetSkinSection("CHECKBOX");
    Wrapper = MakeWrapperOfKind(kind, control->Handle(), SkinData, manager, SkinData->SkinSection(), true);
}

TvxGraphItem::TvxGraphItem(TvxCtrlAdapter* adapter) : Adapter(adapter) { SkinData = NewItemSkinData(this); }

TvxGraphItem::~TvxGraphItem()
{
    FreeAndNil(Handler);
    delete SkinData;
}

bool TvxGraphItem::Alive() const
{
    // If the maker supplies no IsDestroyed function, a handler counts as alive for as long as the
    // pointer is set.
    return Handler && !(GraphicHandlerMaker.IsDestroyed && GraphicHandlerMaker.IsDestroyed(Handler));
}

void TvxGraphItem::AttachWrapper(TControl* control)
{
    if (!control || control->Tag() == NeverSkinTag)
        return;
    Control = control;
    SkinData->HostControl = control;
    SkinData->Host = control;
    if (GraphicHandlerMaker.Make)
        Handler = GraphicHandlerMaker.Make(control, true, SkinData->SkinSection(), SkinData);
}

// ---- The adapter ------------------------------------------------------------

TvxCtrlAdapter::TvxCtrlAdapter(TsSkinProvider* provider) : provider_(provider) {}

TvxCtrlAdapter::~TvxCtrlAdapter()
{
    // Dead items go before ClearItems raises its flags, so the clearing proper deals with live
    // ones.
    PurgeDeadItems();
    ClearItems();
}

// The section goes in as a suggestion and comes back as the handler left it. With no handler the
// item is accepted and the section is unchanged.
bool TvxCtrlAdapter::AskSkinItem(TComponent* item, String& section) const
{
    bool canBeAdded = true;
    if (provider_ && provider_->OnSkinItem)
        provider_->OnSkinItem(item, canBeAdded, section);
    return canBeAdded;
}

bool TvxCtrlAdapter::CanAdapt(TComponent* c)
{
    if (!c || c->Tag() == NeverSkinTag)
        return false;
    auto* win = dynamic_cast<TWinControl*>(c);
    // (WindowCreated: the class library's HandleAllocated.)
    if (win && (!win->HandleAllocated() || WindowSaysHandled(win)))
        return false;
    // What the event writes here is dropped. AdaptControl and AdaptGraphicControl ask again, so
    // one walk can raise the event more than once for the same frame, form or speed button.
    String section;
    if (!win && dynamic_cast<TControl*>(c)) {
        if (dynamic_cast<TLabel*>(c))
            return AskSkinItem(c, section);
        // For a speed button the lists only decide whether it is skinned; which list names it
        // makes no difference.
        if (dynamic_cast<TSpeedButton*>(c))
            return ThirdListIndexOf(provider_->SkinData(), c->ClassName()) >= 0 && AskSkinItem(c, section);
        return false;
    }
    if (dynamic_cast<TCustomFrame*>(c))
        return AskSkinItem(c, section);
    if (dynamic_cast<TCustomForm*>(c)) {
        section = "FORM";
        return AskSkinItem(c, section);
    }
    // The event is not asked for these; AdaptControl does that. A component that is no control can
    // pass too if its class is listed, but the walk then does nothing with it.
    return ThirdListIndexOf(provider_->SkinData(), c->ClassName()) >= 0;
}

void TvxCtrlAdapter::RecolorLabel(TControl* control, bool keepTagged)
{
    auto* label = dynamic_cast<TLabel*>(control);
    // Tag 98 keeps a label's own colour in the component pass only: the
    // control pass recolours every label placed on the walked parent.
    if (!label || IsSkinnedLabel(label) || (keepTagged && label->Tag() == KeepColorTag) || !DefaultManager)
        return;
    TControlStyle style = label->ControlStyle();
    // An opaque control is expected to fill its own area. Without the flag the parent's skinned
    // background is painted behind the text.
    style.Exclude(csOpaque);
    label->SetControlStyle(style);
    label->Font()->SetColor(DefaultManager->GetGlobalFontColor());
}

void RestoreLabelColors(TWinControl* parent)
{
    // Goes down through windowed children at every depth; a null parent ends the loop at once.
    for (int i = 0; parent && i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (auto* label = dynamic_cast<TLabel*>(c); label && !IsSkinnedLabel(label)) {
            label->Font()->SetColor(clWindowText);
            if (!label->Transparent()) {
                TControlStyle style = label->ControlStyle();
                style.Include(csOpaque);
                label->SetControlStyle(style);
            }
        } else if (auto* win = dynamic_cast<TWinControl*>(c)) {
            RestoreLabelColors(win);
        }
    }
}

void TvxCtrlAdapter::AdaptChildren(TWinControl* parent)
{
    if (adaptingChildren || !provider_)
        return;
    TsSkinManager* manager = provider_->SkinData()->GetSkinManager();
    // Without this rule in the manager's set nothing is walked, and existing items stay as they
    // are.
    if (!manager || !manager->SkinningRules().Contains(srThirdParty))
        return;
    adaptingChildren = true;
    if (!parent)
        parent = provider_->Form();
    if (!parent) {
        adaptingChildren = false;
        return;
    }
    // A control whose wrapper was destroyed loses its old item here, so the walk can give it a new
    // one.
    PurgeDeadItems();
    // The nested call would stop at its own guard, so the flag is lowered around it and raised
    // again for the rest of this loop. The nested walk purges as well, so no item pointer may be
    // kept across this call. A window without a parent, such as a separate form owned by this one,
    // is not entered.
    auto descend = [this](TComponent* c) {
        auto* win = dynamic_cast<TWinControl*>(c);
        if (win && win->HandleAllocated() && win->Parent()) {
            adaptingChildren = false;
            AdaptChildren(win);
            adaptingChildren = true;
        }
    };
    for (int i = 0; i < parent->ComponentCount(); ++i) {
        TComponent* c = parent->Components(i);
        if (CanAdapt(c)) {
            if (auto* win = dynamic_cast<TWinControl*>(c))
                AdaptControl(win, String());
            else if (dynamic_cast<TLabel*>(c))
                RecolorLabel(static_cast<TControl*>(c), true);
        }
        // Done whatever CanAdapt said: a panel that is vetoed or already skinned may still hold
        // controls that need wrapping.
        descend(c);
    }
    // Owned components and placed controls overlap, so a control may be met in both passes; ItemOf
    // keeps it from getting a second item. Speed buttons are adapted in this pass only.
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (CanAdapt(c)) {
            if (auto* win = dynamic_cast<TWinControl*>(c))
                AdaptControl(win, String());
            else if (dynamic_cast<TLabel*>(c))
                RecolorLabel(c, false);
            else if (dynamic_cast<TSpeedButton*>(c))
                AdaptGraphicControl(c);
        }
        descend(c);
    }
    adaptingChildren = false;
}

void TvxCtrlAdapter::AdaptControl(TWinControl* c, const String& section)
{
    // Repeats tests of CanAdapt because AddControl comes here directly, without the walk.
    if (!c || c->Tag() == NeverSkinTag || !c->Parent() || !c->HandleAllocated() || WindowSaysHandled(c))
        return;
    String skinSection = section;
    if (!AskSkinItem(c, skinSection))
        return;
    if (auto* frame = dynamic_cast<TCustomFrame*>(c)) {
        // A frame paints itself through an adapter it owns; the event's
        // section is not used.
        auto* adapter = New<TsFrameAdapter>(frame);
        if (TsSkinManager* manager = provider_->SkinData()->SkinManager())
            adapter->SkinData()->SetSkinManager(manager);
        adapter->SkinData()->SetSkinSection("GROUPBOX");
        // Sent after the manager and section are set, since the refresh makes use of both.
        SendSkinCommand(frame->Handle(), SKC_REFRESH,
                        reinterpret_cast<NativeInt>(adapter->SkinData()->GetSkinManager()));
        return;
    }
    // Forms, like frames, return before an item is made, so Count and BroadcastToItems do not
    // cover them.
    if (auto* form = dynamic_cast<TCustomForm*>(c)) {
        auto* provider = New<TsSkinProvider>(form);
        provider->SkinData()->SetSkinSection(skinSection.empty() ? String("FORM") : skinSection);
        provider->InitSkinning();
        SetDwmTransitions(form->Handle(), true);
        return;
    }
    // A known control takes the new section even while its wrapper lives. If the wrapper is dead
    // and a new one cannot be attached, the item stays without one until the next purge.
    if (TvxAdapterItem* found = ItemOf(c)) {
        found->SkinData->SetSkinSection(skinSection);
        if (found->Wrapper && found->Wrapper->Destroyed) {
            FreeAndNil(found->Wrapper);
            found->AttachWrapper(c);
        }
        return;
    }
    auto* item = new TvxAdapterItem(this);
    item->Control = c;
    item->SkinData->SetSkinSection(skinSection);
    item->AttachWrapper(c);
    // Only an item that got a wrapper is kept. A control whose class is in no list ends here and
    // is tried again on the next walk.
    if (item->Wrapper)
        items_.push_back(item);
    else
        item->Free();
}

void TvxCtrlAdapter::AdaptGraphicControl(TControl* c)
{
    // A graphic control has no window of its own, so the question goes to the control instead of a
    // handle.
    if (!c || c->Tag() == NeverSkinTag || !c->Parent() || SendSkinCommandTo(c, SKC_ISHANDLED, 0) == 1)
        return;
    String skinSection = "SPEEDBUTTON";
    if (!AskSkinItem(c, skinSection))
        return;
    auto* button = dynamic_cast<TSpeedButton*>(c);
    // Only the event's veto counts here; the section follows the button. A flat one gets
    // SPEEDBUTTON_SMALL, any other SPEEDBUTTON.
    const String fixed = button && button->Flat() ? "SPEEDBUTTON_SMALL" : "SPEEDBUTTON";
    auto it = std::find_if(graphItems_.begin(), graphItems_.end(), [c](TvxGraphItem* g) { return g->Control == c; });
    if (it != graphItems_.end()) {
        TvxGraphItem* found = *it;
        found->SkinData->SetSkinSection(fixed);
        if (found->Handler && !found->Alive()) {
            FreeAndNil(found->Handler);
            found->AttachWrapper(c);
        }
        return;
    }
    auto* item = new TvxGraphItem(this);
    item->Control = c;
    item->SkinData->SetSkinSection(fixed);
    item->AttachWrapper(c);
    if (item->Handler)
        graphItems_.push_back(item);
    else
        item->Free();
}

TvxAdapterItem* TvxCtrlAdapter::ItemOf(const TControl* control) const
{
    for (TvxAdapterItem* item : items_)
        if (item->Control == control)
            return item;
    return nullptr;
}

TvxAdapterItem* TvxCtrlAdapter::GetItem(int index) const
{
    return index >= 0 && index < Count() ? items_[index] : nullptr;
}

TvxGraphItem* TvxCtrlAdapter::GetGraphItem(int index) const
{
    return index >= 0 && index < GraphCount() ? graphItems_[index] : nullptr;
}

// The last item fills the gap, so order is not kept: removing index 1 of four moves item 3 to
// place 1 and leaves three. A loop that removes while counting upwards would skip the moved item.
void TvxCtrlAdapter::RemoveItem(int index)
{
    if (index < 0 || index >= Count())
        return;
    TvxAdapterItem* item = items_[index];
    items_[index] = items_.back();
    items_.pop_back();
    item->Free();
}

void TvxCtrlAdapter::PurgeDeadItems()
{
    std::vector<TvxAdapterItem*> dead;
    // The predicate collects the dead item and yields true in one expression. Freeing waits until
    // the vector is whole again, so no destructor runs in the middle of the erase.
    std::erase_if(items_, [&dead](TvxAdapterItem* i) { return !i->Alive() && (dead.push_back(i), true); });
    for (TvxAdapterItem* i : dead)
        i->Free();
    std::vector<TvxGraphItem*> deadGraph;
    std::erase_if(graphItems_, [&deadGraph](TvxGraphItem* i) { return !i->Alive() && (deadGraph.push_back(i), true); });
    for (TvxGraphItem* i : deadGraph)
        i->Free();
}

void TvxCtrlAdapter::ClearItems()
{
    if (clearingAdapterItems)
        return;
    clearingAdapterItems = true;
    TCustomForm* form = provider_ ? provider_->Form() : nullptr;
    // Tells a form that is going away from a skin that is merely switched off; AdapterClearing
    // reports true only in the first case.
    leavingWindows = !form || form->ComponentState().Contains(csDestroying) ||
                     (Application && Application->Terminated());
    // Each item leaves the vector before it is freed, so a lookup made during its destruction
    // cannot find it.
    while (!items_.empty()) {
        TvxAdapterItem* item = items_.back();
        items_.pop_back();
        item->Free();
    }
    while (!graphItems_.empty()) {
        TvxGraphItem* item = graphItems_.back();
        graphItems_.pop_back();
        // At the end of the run the button may be gone already.
        if (Application && Application->Terminated()) {
            item->Control = nullptr;
            // Clears the handler's own pointer to the button as well, since the handler is freed
            // just after this.
            if (item->Handler && GraphicHandlerMaker.ForgetControl)
                GraphicHandlerMaker.ForgetControl(item->Handler);
        }
        item->Free();
    }
    clearingAdapterItems = false;
    leavingWindows = false;
}

void TvxCtrlAdapter::BroadcastToItems(TMessage& message)
{
    // Walks a copy, so an item added while a window handles the message does not upset the loop;
    // such an item does not get this message. The windows' results are not passed back.
    const std::vector<TvxAdapterItem*> items = items_;
    for (TvxAdapterItem* item : items)
        if (item->Alive() && item->Control && item->Control->Parent() && item->Control->HandleAllocated())
            SendMessageA(item->Control->Handle(), message.Msg, message.WParam, message.LParam);
}

// ---- The provider's side ----------------------------------------------------

void TsSkinProvider::AdaptChildControls()
{
    // May return without making an adapter, so callers have to test adapter_ again afterwards.
    if (ComponentState().Contains(csDesigning) || passive_ || !skinData_->IsSkinned(false))
        return;
    if (!adapter_)
        adapter_ = new TvxCtrlAdapter(this);
    adapter_->AdaptChildren(nullptr);
}

void TsSkinProvider::RemoveAdapter()
{
    if (!adapter_ || ComponentState().Contains(csDesigning))
        return;
    TMessage m{};
    m.Msg = SkinCommandMessage;
    m.WParam = SkinCommandWParam(SKC_REMOVESKIN);
    // The manager travels along so that a receiver can tell whose skin is leaving, as
    // AdapterSkinCommand does with its own test.
    m.LParam = reinterpret_cast<NativeInt>(Manager());
    // Must come before the adapter is freed: afterwards there are no items left through which to
    // reach the windows.
    adapter_->BroadcastToItems(m);
    FreeAndNil(adapter_);
}

void TsSkinProvider::AdapterSkinCommand(TMessage& message)
{
    const Word command = SkinSubCommand(message.WParam);
    // Means something only for the commands that carry a manager; with SKC_CONTROLCHANGED the same
    // parameter is an object pointer.
    const bool own = reinterpret_cast<TsSkinManager*>(message.LParam) == Manager();
    if ((command == SKC_APPLYSKIN || command == SKC_REFRESH) && own) {
        if (!adapter_)
            AdaptChildControls();
        else
            adapter_->AdaptChildren(nullptr);
        // The walk comes first, so controls wrapped just now get the refresh too. SKC_APPLYSKIN is
        // not passed on to the items.
        if (command == SKC_REFRESH && adapter_) {
            TMessage copy = message;
            adapter_->BroadcastToItems(copy);
        }
    } else if (command == SKC_REMOVESKIN && own) {
        RemoveAdapter();
    } else if (command == SKC_CONTROLCHANGED && adapter_ && !form_->ComponentState().Contains(csLoading)) {
        // A form being read walks its controls once it is whole.
        auto* control = dynamic_cast<TWinControl*>(reinterpret_cast<TObject*>(message.LParam));
        // An object that is not a windowed control becomes null here, which makes the walk cover
        // the whole form.
        adapter_->AdaptChildren(control);
    }
}

void TsSkinProvider::AdapterWindowMessage(const TMessage& message)
{
    const bool showing = (message.Msg == CM_VISIBLECHANGED || message.Msg == WM_SHOWWINDOW) && message.WParam == 1;
    // The first showing creates the adapter and walks the form in one go, hence the return.
    if (!adapter_ && showing) {
        AdaptChildControls();
        return;
    }
    if (!adapter_)
        return;
    // A child made while the form or this provider is being read waits
    // for the walk that follows the reading.
    const bool loading =
        ComponentState().Contains(csLoading) || form_->ComponentState().Contains(csLoading);
    if ((message.Msg == WM_PARENTNOTIFY && LOWORD(message.WParam) == WM_CREATE && !loading) ||
        (message.Msg == WM_NOTIFY && message.LParam &&
         reinterpret_cast<const NMHDR*>(message.LParam)->code == static_cast<UINT>(-551)) ||
        (message.Msg == CM_VISIBLECHANGED && message.WParam == 1)) {
        adapter_->AdaptChildren(nullptr);
    } else if (message.Msg == CM_CONTROLLISTCHANGE && message.LParam != 0) {
        // The parameter holds a TControl pointer, so it is cast to that first and then tested for
        // a window. Only the inserted control is adapted, not its children, and one without a
        // handle yet is left to a later walk.
        if (auto* win = dynamic_cast<TWinControl*>(reinterpret_cast<TControl*>(message.WParam)))
            adapter_->AddControl(win);
    }
}

namespace {
// False while a skin is removed from a form that stays open, since its windows live on.
bool AdapterClearing() { return clearingAdapterItems && leavingWindows; }
void InitializeCtrlAdapter() { ProviderHooks.AdapterClearing = &AdapterClearing; }
void FinalizeCtrlAdapter() { ProviderHooks.AdapterClearing = nullptr; }
const TUnitRegistration registration("vxCtrlAdapter", urSkin + 1, &InitializeCtrlAdapter, &FinalizeCtrlAdapter);
} // namespace
