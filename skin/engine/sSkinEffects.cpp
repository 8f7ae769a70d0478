/*
 * Declares the skin manager's effect, animation and class-list settings to a publisher, which
 * reads and writes them by name through getter and setter pointers. The animation classes share
 * one set of fields in their base, and each Publish chooses which of them appear and with what
 * default. One container creates and frees the animation objects and exposes them as read-only
 * properties. The class lists are kept as text by kind index, and two free functions copy them to
 * and from the manager's string lists.
 */
#include "sSkinEffects.h"

#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "sDrawUtils.h"

// Returns the effective setting, not the stored one: with allowGlowing_ true it still reads false
// where glowing cannot work. The setter changes only the stored wish.
bool TvxSkinEffects::GetAllowGlowing() const
{
    // Without a Manager the object counts as not being designed. The designer stands in for
    // layered windows only; Wow64NoComposition turns glowing off there too.
    const bool designing = Manager && Manager->ComponentState().Contains(csDesigning);
    return allowGlowing_ && (LayeredWindowsAvailable() || designing) && !Wow64NoComposition;
}

void TvxSkinEffects::Publish(TPublisher& p)
{
    // The property reads through the filtered getter, so its value can differ from the one last
    // set.
    p.Property("AllowGlowing", &TvxSkinEffects::GetAllowGlowing, &TvxSkinEffects::SetAllowGlowing).Default(true);
    p.Property("AllowAeroBluring", &TvxSkinEffects::AllowAeroBluring, &TvxSkinEffects::SetAllowAeroBluring)
        .Default(true);
}

void TvxBtnEffects::Publish(TPublisher& p)
{
    // The default repeats the initial value of events_; change both together.
    p.Property("Events", &TvxBtnEffects::Events, &TvxBtnEffects::SetEvents)
        .Default(TvxBtnEvents{beMouseEnter, beMouseLeave, beMouseDown, beMouseUp});
}

void TvxFormAnimation::Publish(TPublisher& p)
{
    p.Property("Active", &TvxFormAnimation::Active, &TvxFormAnimation::SetActive).Default(true);
    p.Property("Time", &TvxFormAnimation::Time, &TvxFormAnimation::SetTime).Default(0);
}

TvxBlendOnMoving::TvxBlendOnMoving()
{
    // Inherited fields cannot go in this class's initialiser list, so they are set here, after the
    // base has given them true and 0. Both values must match the defaults declared in Publish.
    active_ = false;
    time_ = 1000;
}

// Each animation class inherits TvxFormAnimation's published list and adds
// its own properties; this one publishes Active and Time again, with its own
// defaults, which replace the inherited entries.
void TvxBlendOnMoving::Publish(TPublisher& p)
{
    p.Property("Active", &TvxBlendOnMoving::Active, &TvxBlendOnMoving::SetActive).Default(false);
    p.Property("BlendValue", &TvxBlendOnMoving::BlendValue, &TvxBlendOnMoving::SetBlendValue).Default(170);
    p.Property("Time", &TvxBlendOnMoving::Time, &TvxBlendOnMoving::SetTime).Default(1000);
}

void TvxMinimizing::Publish(TPublisher& p)
{
    // Replaces the inherited default of 0 with 200, the value the constructor sets; Active stays
    // as inherited.
    p.Property("Time", &TvxMinimizing::Time, &TvxMinimizing::SetTime).Default(200);
}

void TvxFormShow::Publish(TPublisher& p)
{
    p.Property("Mode", &TvxFormShow::Mode, &TvxFormShow::SetMode).Default(atAero);
}

void TvxFormHide::Publish(TPublisher& p)
{
    p.Property("Mode", &TvxFormHide::Mode, &TvxFormHide::SetMode).Default(atAero);
}

// Adds nothing, so only the inherited Active and Time are published; Mode exists in the base but
// is not offered here.
void TvxPageChange::Publish(TPublisher&) {}

void TvxDialogShow::Publish(TPublisher& p)
{
    p.Property("Time", &TvxDialogShow::Time, &TvxDialogShow::SetTime).Default(0);
    p.Property("Mode", &TvxDialogShow::Mode, &TvxDialogShow::SetMode).Default(atAero);
}

void TvxSkinChanging::Publish(TPublisher& p)
{
    // Both defaults mirror the constructor's 100 and atFading, which differ from the base's 0 and
    // atAero.
    p.Property("Time", &TvxSkinChanging::Time, &TvxSkinChanging::SetTime).Default(100);
    p.Property("Mode", &TvxSkinChanging::Mode, &TvxSkinChanging::SetMode).Default(atFading);
}

// Form hiding and dialog hiding use the same class but separate objects, so their settings are
// independent.
TvxAnimEffects::TvxAnimEffects()
    : blendOnMoving_(new TvxBlendOnMoving), buttons_(new TvxBtnEffects), dialogShow_(new TvxDialogShow),
      formShow_(new TvxFormShow), formHide_(new TvxFormHide), dialogHide_(new TvxFormHide),
      minimizing_(new TvxMinimizing), pageChange_(new TvxPageChange), skinChanging_(new TvxSkinChanging)
{
}

// The container owns all nine objects; one added to the constructor must be added to this list as
// well.
TvxAnimEffects::~TvxAnimEffects()
{
    for (TPersistent* p : std::initializer_list<TPersistent*>{blendOnMoving_, buttons_, dialogShow_, formShow_,
                                                              formHide_, dialogHide_, minimizing_, pageChange_,
                                                              skinChanging_})
        p->Free();
}

void TvxAnimEffects::Publish(TPublisher& p)
{
    // Read-only applies to the reference: the object cannot be replaced, but its own properties
    // can still be changed.
    p.ReadOnly("BlendOnMoving", &TvxAnimEffects::BlendOnMoving);
    p.ReadOnly("Buttons", &TvxAnimEffects::Buttons);
    p.ReadOnly("DialogShow", &TvxAnimEffects::DialogShow);
    p.ReadOnly("FormShow", &TvxAnimEffects::FormShow);
    p.ReadOnly("FormHide", &TvxAnimEffects::FormHide);
    p.ReadOnly("DialogHide", &TvxAnimEffects::DialogHide);
    p.ReadOnly("Minimizing", &TvxAnimEffects::Minimizing);
    p.ReadOnly("PageChange", &TvxAnimEffects::PageChange);
    p.ReadOnly("SkinChanging", &TvxAnimEffects::SkinChanging);
}

String ThirdPartyList::GetList(int index) const
{
    return index >= 0 && index < ThirdKindCount ? lists_[index] : String();
}

void ThirdPartyList::SetList(int index, const String& text)
{
    if (index >= 0 && index < ThirdKindCount)
        lists_[index] = text;
}

void ThirdPartyList::Publish(TPublisher& p)
{
    // Published in this order; the index is the kind of ThirdKindNames.
    struct Entry {
        const char* name;
        int index;
    };
    // The order here differs from the index order: ThirdGroupBoxes comes fifth but has index 6.
    // Each index from 0 to 20 appears once.
    static const Entry entries[] = {
        {"ThirdEdits", 0},        {"ThirdButtons", 1},      {"ThirdBitBtns", 2},       {"ThirdCheckBoxes", 3},
        {"ThirdGroupBoxes", 6},   {"ThirdListViews", 7},    {"ThirdPanels", 8},        {"ThirdGrids", 5},
        {"ThirdTreeViews", 9},    {"ThirdComboBoxes", 4},   {"ThirdWWEdits", 10},      {"ThirdVirtualTrees", 12},
        {"ThirdGridEh", 11},      {"ThirdPageControl", 13}, {"ThirdTabControl", 14},   {"ThirdToolBar", 15},
        {"ThirdStatusBar", 16},   {"ThirdSpeedButton", 17}, {"ThirdScrollControl", 18}, {"ThirdUpDown", 19},
        {"ThirdScrollBar", 20},
    };
    using Getter = String (ThirdPartyList::*)() const;
    using Setter = void (ThirdPartyList::*)(const String&);
    // A property accessor takes no index, so each kind needs its own instantiation. Position must
    // equal the template argument: ThirdGrids has index 5, takes getters[5], which is Get<5>, and
    // so reads lists_[5]. If ThirdKindCount grows without new entries here, the tail is filled
    // with null pointers.
    static const Getter getters[ThirdKindCount] = {
        &ThirdPartyList::Get<0>,  &ThirdPartyList::Get<1>,  &ThirdPartyList::Get<2>,  &ThirdPartyList::Get<3>,
        &ThirdPartyList::Get<4>,  &ThirdPartyList::Get<5>,  &ThirdPartyList::Get<6>,  &ThirdPartyList::Get<7>,
        &ThirdPartyList::Get<8>,  &ThirdPartyList::Get<9>,  &ThirdPartyList::Get<10>, &ThirdPartyList::Get<11>,
        &ThirdPartyList::Get<12>, &ThirdPartyList::Get<13>, &ThirdPartyList::Get<14>, &ThirdPartyList::Get<15>,
        &ThirdPartyList::Get<16>, &ThirdPartyList::Get<17>, &ThirdPartyList::Get<18>, &ThirdPartyList::Get<19>,
        &ThirdPartyList::Get<20>};
    static const Setter setters[ThirdKindCount] = {
        &ThirdPartyList::Set<0>,  &ThirdPartyList::Set<1>,  &ThirdPartyList::Set<2>,  &ThirdPartyList::Set<3>,
        &ThirdPartyList::Set<4>,  &ThirdPartyList::Set<5>,  &ThirdPartyList::Set<6>,  &ThirdPartyList::Set<7>,
        &ThirdPartyList::Set<8>,  &ThirdPartyList::Set<9>,  &ThirdPartyList::Set<10>, &ThirdPartyList::Set<11>,
        &ThirdPartyList::Set<12>, &ThirdPartyList::Set<13>, &ThirdPartyList::Set<14>, &ThirdPartyList::Set<15>,
        &ThirdPartyList::Set<16>, &ThirdPartyList::Set<17>, &ThirdPartyList::Set<18>, &ThirdPartyList::Set<19>,
        &ThirdPartyList::Set<20>};
    for (const Entry& e : entries)
        p.Property(e.name, getters[e.index], setters[e.index]);
}

// Overwrites the lists, so edits made in them must go through StoreThirdLists first or they are
// lost.
void UpdateThirdLists(ThirdPartyList* third, TStringList* const* lists, bool force)
{
    for (int i = 0; i < ThirdKindCount; ++i) {
        // Without force, a property emptied on purpose is indistinguishable from one never set and
        // gets its default again.
        if (force || third->GetList(i).empty())
            third->SetList(i, DefaultThirdLists[i]);
        // Runs for every kind, defaulted or not; a null array or a null entry is skipped, while
        // the property is still updated.
        if (lists && lists[i])
            lists[i]->SetText(third->GetList(i));
    }
}

// The reverse of UpdateThirdLists, without defaults: an empty text is stored as it is, and the
// next update fills it again. A kind without a list keeps its property.
void StoreThirdLists(ThirdPartyList* third, TStringList* const* lists)
{
    for (int i = 0; i < ThirdKindCount; ++i)
        if (lists && lists[i])
            third->SetList(i, lists[i]->Text());
}
