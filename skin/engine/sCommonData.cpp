/*
 * Links a host (a control, or an object that provides a form) to a section of a skin manager and
 * answers what painting needs to know: colours, hot look, backdrop, and whether painting must
 * wait. UpdateIndexes looks the section up by name and derives the mask, textures, background kind
 * and plain state from it; the other methods rely on those stored indexes. Questions that depend
 * on what lies behind a control climb the parent chain through skin commands and backdrop queries.
 * BackgroundChanged marks the cache as outdated, and UpdatingNow holds painting back.
 */
#include "sCommonData.h"

#include <algorithm>
#include <cmath>

#include "classlib/controls/Controls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "sDrawUtils.h"
#include "sGraphUtils.h"
#include "sMessages.h"
#include "sSkinEffects.h"
#include "sSkinManager.h"
#include "sStyleSimply.h"
#include "sUtils.h"
#include "sVclUtils.h"

// The glow functions are plugged in from outside, so either one may be unset and is tested before
// it is called.
TsGlowHooks GlowHooks;

namespace {

bool InRange(Integer v, Integer a, Integer b) { return v >= a && v <= b; }

// A null component answers false in all three tests, so the result of a failed cast can be passed
// straight in.
bool IsDestroying(const TComponent* c) { return c && c->ComponentState().Contains(csDestroying); }
bool IsLoading(const TComponent* c) { return c && c->ComponentState().Contains(csLoading); }
bool IsDesigning(const TComponent* c) { return c && c->ComponentState().Contains(csDesigning); }

// Goes straight to the control without a window handle, so it reaches controls that have no window
// of their own.
NativeInt Perform(TControl* c, Word subCommand, NativeInt lParam)
{
    return c->Perform(SkinCommandMessage, SkinCommandWParam(subCommand), lParam);
}


} // namespace

// Decides in ApplySkinColors which controls get the section's colour and font colour. The ranges
// include both ends: 18 belongs to them, 19 does not.
bool IsEditKind(Integer k) { return InRange(k, 2, 18) || k == 41 || InRange(k, 76, 84) || k == 96 || InRange(k, 131, 140); }

// Switches off just the hot look that comes from the mouse; IsHot looks at the focus before it
// asks here.
bool IsWithoutHotKind(Integer k) { return k == 19 || InRange(k, 51, 74) || k == 110 || InRange(k, 141, 161); }

// Overlaps IsWithoutHotKind without matching it: 92 to 94 and 226 are listed here alone, 19 and 53
// there alone. A kind added to one list does not enter the other.
bool IsWithoutGlowKind(Integer k)
{
    switch (k) {
    case 51: case 52: case 54: case 56: case 57: case 58: case 59: case 60: case 68: case 73: case 74: case 110:
    case 141: case 143: case 151: case 161: case 226: case 92: case 93: case 94:
        return true;
    default:
        return false;
    }
}

// An empty answer is a valid one: SetDefaultSection then takes the host's class name. Kind 9 is
// such a gap, as 8 and 10 give EDIT and 11 gives COMBOBOX.
String DefaultSectionOfKind(Integer k)
{
    if (InRange(k, 2, 8) || k == 10 || k == 41 || k == 76 || k == 78 || InRange(k, 83, 85) || k == 96 || k == 131 ||
        k == 140 || k == 227)
        return "EDIT";
    if (InRange(k, 11, 18) || k == 81 || k == 82)
        return "COMBOBOX";
    switch (k) {
    case 19: return "BAR";
    case 20: return "BARTITLE";
    case 32: case 33: case 152: return "CHECKBOX";
    case 51: case 59: case 68: case 73: return "PANEL";
    case 52: case 58: return "PANEL_LOW";
    case 53: case 54: case 60: return "TOOLBAR";
    case 56: return "DRAGBAR";
    case 57: return "TABSHEET";
    case 74: case 226: return "GROUPBOX";
    case 75: return "SPLITTER";
    case 92: case 95: return "SPEEDBUTTON";
    case 93: case 94: return "BUTTON";
    case 98: return "TOOLBUTTON";
    case 141: case 143: return "PAGECONTROL";
    case 151: return "STATUSBAR";
    case 161: return "GAUGE";
    case 165: return "TRACKBAR";
    default: return "";
    }
}

void TsCommonData::Publish(TPublisher& p)
{
    p.Property("SkinSection", &TsCommonData::SkinSection, &TsCommonData::SetSkinSection);
    p.Property("CustomFont", &TsCommonData::CustomFont, &TsCommonData::SetCustomFont).Default(false);
    p.Property("CustomColor", &TsCommonData::CustomColor, &TsCommonData::SetCustomColor).Default(false);
    p.Property("SkinManager", &TsCommonData::SkinManager, &TsCommonData::SetSkinManager);
}

void TsCtrlSkinData::Publish(TPublisher& p)
{
    p.Property("HUEOffset", &TsCtrlSkinData::HUEOffset, &TsCtrlSkinData::SetHUEOffset).Default(0);
    p.Property("Saturation", &TsCtrlSkinData::Saturation, &TsCtrlSkinData::SetSaturation).Default(0);
}

TsCommonData::TsCommonData(TPersistent* owner, bool createCache) : Host(owner)
{
    // Stays null when the owner is no control. Host keeps the owner in either case, for its class
    // name and for the provider test.
    HostControl = dynamic_cast<TControl*>(owner);
    if (createCache)
        CacheBitmap = NewCache();
}

// The caller owns the new bitmap. It starts at 0 x 0, which AnswerBackdropQuery can tell from a
// painted cache by Empty().
TBitmap* TsCommonData::NewCache()
{
    // Painting the cache is not news for anyone: its canvas tells nobody.
    TBitmap* cache = CreateBitmap32(0, 0);
    cache->Canvas()->OnChange = TNotifyEvent();
    return cache;
}

TsCommonData::~TsCommonData()
{
    // The link is made to look unskinned and without a host before anything is freed. RemoveGlow
    // needs neither, just the glow's index and the hook.
    SectionIndex = BorderMaskIndex = TextureIndex = HotTextureIndex = -1;
    HostControl = nullptr;
    Host = nullptr;
    skinManager_ = nullptr;
    delete CacheBitmap;
    RemoveGlow();
}

void TsCommonData::RemoveGlow()
{
    if (GlowIndex >= 0 && GlowHooks.Remove)
        GlowHooks.Remove(GlowIndex);
    // -1 stands for no glow, so a second call does nothing.
    GlowIndex = -1;
}

bool TsCommonData::HostDestroying() const { return IsDestroying(HostControl); }

// Looked up at each call: a link without a manager of its own follows DefaultManager even when
// that changes later.
TsSkinManager* TsCommonData::GetSkinManager() const { return skinManager_ ? skinManager_ : DefaultManager; }

TCustomForm* TsCommonData::ProviderForm() const
{
    // A provider also gives its link the form as host control (see the
    // provider); every answer that differs for a provider host asks here
    // first.
    if (!Host)
        return nullptr;
    const auto* provider = dynamic_cast<const TsSkinChangeProvider*>(Host);
    return provider ? provider->ProvidedForm() : nullptr;
}

// The section has to be found first, because IsSkinned depends on its index. At run time the
// parent form is then told of a windowed control, and the colours are set without a repaint. The
// hue and saturation setters call this again to have the colours worked out anew.
void TsCommonData::Loaded()
{
    SetDefaultSection();
    if (IsSkinned() && HostControl && HostControl->Parent() && !ProviderForm() && !IsLoading(HostControl)) {
        if (auto* win = dynamic_cast<TWinControl*>(HostControl); win && !IsDesigning(win))
            if (TCustomForm* form = GetParentForm(win); form && form->HandleAllocated())
                SendSkinCommand(form->Handle(), SKC_CONTROLCHANGED, reinterpret_cast<NativeInt>(win));
        ApplySkinColors(false);
    }
}

// True guarantees a manager and a valid SectionIndex, and several methods index Sections on that
// promise without a check of their own. The manager's active flag is looked at only on request.
bool TsCommonData::IsSkinned(bool checkActive) const
{
    // Checked, not caught: no manager, a manager or host on its way out, or
    // a window that is already gone all mean "not skinned".
    const TsSkinManager* m = GetSkinManager();
    if (skinSection_.empty() || !m || IsDestroying(m) || !m->IsValidSkinIndex(SectionIndex))
        return false;
    if (auto* host = dynamic_cast<TComponent*>(Host); host && IsDestroying(host))
        return false;
    if (auto* win = dynamic_cast<TWinControl*>(HostControl); win && win->HandleAllocated() && !IsWindow(win->Handle()))
        return false;
    return !checkActive || m->SkinData->IsActive;
}

bool TsCommonData::IsHot() const
{
    // A form has no hot look: its provider's link is never hot.
    if (!HostControl || ProviderForm() || HostDestroying() || !HostControl->Enabled() || IsDesigning(HostControl))
        return false;
    if (HasFocus)
        return true;
    // Focus decides before the mouse does: a focused panel is not hot, even with the mouse inside.
    if (auto* win = dynamic_cast<TWinControl*>(HostControl); win && win->HandleAllocated() && GetFocus() == win->Handle())
        return !dynamic_cast<TCustomPanel*>(win);
    return MouseInside && !IsWithoutHotKind(ControlKind);
}

// A host found plain and not hot needs no cache; every other one is painted through it.
bool TsCommonData::NeedsCachePaint() const { return !(PaintState & psPlain) || IsHot(); }

// A host that needs no cache answers with its own flag. Otherwise its own update holds it back,
// and so does its parent's, which is asked by message. A manager in design mode never suspends
// painting.
bool TsCommonData::PaintSuspended() const
{
    const TsSkinManager* m = GetSkinManager();
    if (!m || IsDesigning(m))
        return false;
    if (!NeedsCachePaint())
        return UpdatingNow;
    // A form inside another control waits for that control, and only for
    // it (its provider's link has the form as host too).
    if (const TCustomForm* form = ProviderForm())
        return form->Parent() && SendSkinCommandTo(form->Parent(), SKC_ISUPDATING, 0) != 0;
    if (HostControl) {
        // While updating the answer is true without asking the parent; a host being destroyed does
        // not ask either and gives its own flag.
        if (HostDestroying() || UpdatingNow)
            return UpdatingNow;
        return HostControl->Parent() && SendSkinCommandTo(HostControl->Parent(), SKC_ISUPDATING, 0) != 0;
    }
    return false;
}

// Answers true wherever it cannot tell. An opaque section needs no repaint after a move, as its
// look does not depend on its place; a see-through one needs it when the parent is see-through as
// well.
bool TsCommonData::RepaintIfMoved() const
{
    // A provider's form is redrawn whole when it moves or scrolls.
    if (UrgentPaint || !IsSkinned() || !HostControl || ProviderForm() || !HostControl->Enabled())
        return true;
    if (GetSkinManager()->Sections[static_cast<std::size_t>(SectionIndex)].Transparency <= 0)
        return false;
    return ParentIsTransparent();
}

bool TsCommonData::ParentIsTransparent() const
{
    // Without a parent window there is nobody to ask, and the answer is false.
    TWinControl* parent = HostControl ? HostControl->Parent() : nullptr;
    return parent && parent->HandleAllocated() && SendSkinCommand(parent->Handle(), SKC_ISTRANSPARENT, 0) != 0;
}

Integer TsCommonData::GetBorderWidth() const
{
    const TsSkinManager* m = GetSkinManager();
    if (!m || !m->IsValidImgIndex(BorderMaskIndex))
        return 0;
    const TsMaskData& mask = m->Masks[static_cast<std::size_t>(BorderMaskIndex)];
    // A mask drawn only in the hot states (DrawMode bit 1) leaves the
    // normal look without a frame, and the content is not moved in by one
    // it does not show.
    if (mask.DrawMode & 2)
        return 0;
    // The widest side counts for all four: sides of 3, 4, 3 and 5 give 5.
    return std::max({mask.WL, mask.WT, mask.WR, mask.WB});
}

// Finds the new section's indexes before the control is told, so that its handler already meets
// the new state. The control gets a refresh when the section exists and a removal when it does
// not.
void TsCommonData::SetSkinSection(const String& value)
{
    if (value == skinSection_)
        return;
    // Once set, the name is never empty again: an empty value becomes UNKNOWN. SetDefaultSection
    // can therefore take an empty name to mean that none was ever chosen.
    skinSection_ = value.empty() ? String("UNKNOWN") : UpperCase(value);
    TsSkinManager* m = GetSkinManager();
    if (!m || m->Sections.empty())
        SectionIndex = -1;
    else
        UpdateIndexes();
    if (HostControl && HostControl->Parent() && !ProviderForm()) {
        const TComponentState s = HostControl->ComponentState();
        if (!s.Contains(csLoading) && !s.Contains(csReading) && !s.Contains(csDestroying)) {
            // During an update the message is left out, but the glow still goes, since it was made
            // for the old section.
            if (!UpdatingNow) {
                const bool skinned = m && !m->Sections.empty() && m->IsValidSkinIndex(SectionIndex);
                Perform(HostControl, skinned ? SKC_REFRESH : SKC_REMOVESKIN, reinterpret_cast<NativeInt>(m));
            }
            RemoveGlow();
            return;
        }
    }
    if (ProviderForm())
        BackgroundChanged = true; // the form renders its frame anew
}

// The manager is stored first, because UpdateIndexes reads it back through GetSkinManager.
void TsCommonData::SetSkinManager(TsSkinManager* value)
{
    if (value == skinManager_)
        return;
    // The default manager is stored as null, so the link keeps following DefaultManager instead of
    // holding on to this one.
    skinManager_ = value == DefaultManager ? nullptr : value;
    // While loading, the manager is just stored; Loaded looks the indexes up later.
    if (IsLoading(HostControl))
        return;
    const bool hasSections = value && !value->Sections.empty();
    if (hasSections)
        UpdateIndexes();
    else
        SectionIndex = -1;
    if (!HostControl || ProviderForm() || !HostControl->Parent() || HostDestroying())
        return;
    Perform(HostControl, hasSections && value->IsValidSkinIndex(SectionIndex) ? SKC_REFRESH : SKC_REMOVESKIN,
            reinterpret_cast<NativeInt>(value));
}

// Turning this on leaves the control's present colour alone. Turning it off lets ApplySkinColors
// put the section's colour back on the edit kinds.
void TsCommonData::SetCustomColor(bool value)
{
    if (value == customColor_)
        return;
    customColor_ = value;
    if (!IsLoading(HostControl))
        ApplySkinColors(true);
}

// Works like SetCustomColor, for the font colour.
void TsCommonData::SetCustomFont(bool value)
{
    if (value == customFont_)
        return;
    customFont_ = value;
    if (!IsLoading(HostControl))
        ApplySkinColors(true);
}

// Loaded works the colours out with the new offset but does not repaint; the Invalidate after it
// does.
void TsCommonData::SetHUEOffset(Integer value)
{
    if (value == hueOffset_)
        return;
    hueOffset_ = value;
    Loaded();
    Invalidate(false);
}

void TsCommonData::SetSaturation(Integer value)
{
    if (value == saturation_)
        return;
    saturation_ = value;
    Loaded();
    Invalidate(false);
}

// Sets the flag alone: UpdateDepth stays as it is and the control is not told. The link is
// returned so that calls can be chained.
TsCommonData* TsCommonData::SetUpdating(bool value)
{
    UpdatingNow = value;
    return this;
}

// A form is reached through its window and gets nothing before the handle exists; a control is
// called directly and needs no handle.
void TsCommonData::SendUpdateCommand(Word subCommand)
{
    if (TCustomForm* form = ProviderForm()) {
        if (form->HandleAllocated())
            SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(subCommand), 0);
    } else if (HostControl) {
        Perform(HostControl, subCommand, 0);
    }
}

// Every begin tells the control, nested or not: no control acts on the
// notice, so telling it again changes nothing, and the link's update rules
// send it at each begin. Only the end of the outermost update is told.
void TsCommonData::BeginUpdate()
{
    ++UpdateDepth;
    UpdatingNow = true;
    PaintState |= psInUpdate;
    SendUpdateCommand(SKC_BEGINUPDATE);
}

// Painting stays on hold until the outermost update ends: an inner end
// would otherwise let the control paint a state its outer update is still
// changing. An end without a begin leaves the depth at 0. Any end asked to
// repaint invalidates, inner ones too: what a control paints while the hold
// lasts is held back (PaintSuspended).
void TsCommonData::EndUpdate(bool repaint)
{
    if (--UpdateDepth <= 0) {
        UpdateDepth = 0;
        UpdatingNow = false;
        PaintState &= static_cast<Word>(~psInUpdate);
        SendUpdateCommand(SKC_ENDUPDATE);
    }
    if (repaint)
        Invalidate(false);
}

// A name already chosen is just looked up again. Otherwise the name comes from the control kind,
// then from the host's class, and SetSkinSection does the look-up.
void TsCommonData::SetDefaultSection()
{
    if (!skinSection_.empty()) {
        UpdateIndexes();
        return;
    }
    String section = DefaultSectionOfKind(ControlKind);
    if (section.empty() && Host)
        section = Host->ClassName();
    SetSkinSection(section);
}

// The order matters: SectionIndex comes first because the background kind and the textures are
// found through it, and BorderMaskIndex must be set before UpdatePlainState, which reads it.
void TsCommonData::UpdateIndexes()
{
    // (Components on a frame at design time stay unskinned; the class
    // library has no frames.)
    BackgroundChanged = true;
    TsSkinManager* m = GetSkinManager();
    // An inactive manager gives -1 too, so the link counts as unskinned until the indexes are
    // looked up again.
    SectionIndex = m && m->Active() ? m->GetSkinIndex(skinSection_) : -1;
    UpdateBackgroundKind();
    // The whole word starts over, so a plain bit found for the old section cannot outlive it.
    PaintState = psNotComputed;
    if (SectionIndex >= 0) {
        BorderMaskIndex = m->Sections[static_cast<std::size_t>(SectionIndex)].BorderMaskIndex;
        TextureIndex = m->GetTextureIndex(SectionIndex, skinSection_, "PATTERN");
        HotTextureIndex = m->GetTextureIndex(SectionIndex, skinSection_, "HOTPATTERN");
        UpdatePlainState(false);
        return;
    }
    TextureIndex = -1;
    HotTextureIndex = -1;
}

// Bit 2 stands for an image, the two low bits for the gradient by the mode of its first step: mode
// 0 gives 2, mode 1 gives 1, mode 2 gives 3. An image over a mode 2 gradient gives 4 + 3 = 7.
void TsCommonData::UpdateBackgroundKind()
{
    BackgroundKind = 0;
    const TsSkinManager* m = GetSkinManager();
    if (!m || !m->IsValidSkinIndex(SectionIndex))
        return;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(SectionIndex)];
    if (s.ImagePercent != 0)
        BackgroundKind |= 4;
    if (s.GradientPercent != 0 && s.GradientSteps && !s.GradientSteps->empty()) {
        switch ((*s.GradientSteps)[0].Mode) {
        case 0: BackgroundKind |= 2; break;
        case 1: BackgroundKind |= 1; break;
        case 2: BackgroundKind |= 3; break;
        default: break;
        }
    }
}

// 1 means a plain colour, 0 not plain, and 2 that it cannot be told yet because the parent has no
// window. Without a valid section the answer is 1.
Integer TsCommonData::ComputePlainState() const
{
    const TsSkinManager* m = GetSkinManager();
    if (!m || SectionIndex < 0 || !m->IsValidSkinIndex(SectionIndex))
        return 1;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(SectionIndex)];
    if (m->IsValidImgIndex(BorderMaskIndex)) {
        const TsMaskData& mask = m->Masks[static_cast<std::size_t>(BorderMaskIndex)];
        // A mask that paints its centre, or whose opposite borders take more than 30 pixels
        // together, covers too much for a plain fill: 16 + 15 = 31 is not plain, 15 + 15 still may
        // be.
        if ((mask.DrawMode & 4) || mask.WL + mask.WR > 30 || mask.WT + mask.WB > 30)
            return 0;
    }
    if (s.Transparency == 100) {
        if (m->IsValidImgIndex(s.TextureIndex) && m->Masks[static_cast<std::size_t>(s.TextureIndex)].DrawMode == 10)
            return 0;
        // A fully see-through control looks like what is behind it, so the parent's answer becomes
        // its own. Without a parent, or for a provider's form, the answer is not plain.
        if (HostControl && HostControl->Parent() && !ProviderForm()) {
            TWinControl* parent = HostControl->Parent();
            if (!parent->HandleAllocated())
                return 2;
            return static_cast<Integer>(SendSkinCommand(parent->Handle(), SKC_PLAINSTATE, 0));
        }
        return 0;
    }
    if (s.Transparency != 0 || s.ImagePercent != 0 || s.GradientPercent != 0)
        return 0;
    // A form that paints itself is not a plain colour whatever its section.
    if (const TCustomForm* form = ProviderForm(); form && form->OnPaint)
        return 0;
    // One valid corner image is enough to break the plain colour.
    for (Integer i : {s.TopLeftIndex, s.TopRightIndex, s.BottomLeftIndex, s.BottomRightIndex})
        if (m->IsValidImgIndex(i))
            return 0;
    return 1;
}

// Stores the outcome of ComputePlainState. When that gives 2 the method leaves at once, with the
// plain bit cleared, psNotComputed untouched and the children not told. Hosts other than forms,
// panels and scrolling controls are not computed and so do not become plain here.
void TsCommonData::UpdatePlainState(bool recurse)
{
    PaintState &= static_cast<Word>(~psPlain);
    if (const TCustomForm* form = ProviderForm()) {
        // An MDI main form's client is not the form's colour: it is never
        // plain. A form found not plain is computed all the same, so that
        // its see-through children compute theirs.
        const Integer r = ComputePlainState();
        if (r == 2)
            return;
        if ((r & 1) && form->FormStyle() != fsMDIForm)
            PaintState |= psPlain;
        PaintState &= static_cast<Word>(~psNotComputed);
    } else if (!HostControl) {
        return;
    } else if (dynamic_cast<TCustomPanel*>(HostControl) || dynamic_cast<TScrollingWinControl*>(HostControl)) {
        const Integer r = ComputePlainState();
        if (r == 2)
            return;
        if (r & 1)
            PaintState |= psPlain;
        else
            PaintState &= static_cast<Word>(~psPlain);
        PaintState &= static_cast<Word>(~psNotComputed);
    }
    // The children come last: a see-through child asks this control for its plain state, which
    // must be settled by then.
    if (auto* win = dynamic_cast<TWinControl*>(HostControl); win && recurse && !ProviderForm())
        for (int i = 0; i < win->ControlCount(); ++i)
            SendSkinCommandTo(win->Controls(i), SKC_PLAINSTATE, 1);
}

// Gives an edit kind the section's colour and font colour, each unless the control keeps its own.
// A windowed control without a handle is passed over.
void TsCommonData::ApplySkinColors(bool repaint)
{
    if (!IsSkinned() || !IsEditKind(ControlKind) || !HostControl)
        return;
    if (auto* win = dynamic_cast<TWinControl*>(HostControl); win && !win->HandleAllocated())
        return;
    const TsGeneralData& s = GetSkinManager()->Sections[static_cast<std::size_t>(SectionIndex)];
    // The hue is shifted first and the saturation changed on the result.
    auto skinColour = [&](TColor c) { return ChangeColorSaturation(ShiftColorHue(hueOffset_, c), saturation_); };
    if (!customColor_) {
        const TColor c = skinColour(s.Color);
        // Setting the colour just when it differs spares the control a needless change; the font
        // colour is handled the same way.
        if (c != HostControl->Color())
            HostControl->SetColor(c);
    }
    if (!customFont_) {
        const TColor c = skinColour(s.Props[0].FontColor);
        if (c != HostControl->Font()->Color())
            HostControl->Font()->SetColor(c);
    }
    if (repaint)
        Invalidate(false);
}

// Null means not skinned. The hot look is Props[1], but a section with a single state keeps
// Props[0] even when hot is asked for.
const TsGenState* TsCommonData::Look(Integer hot) const
{
    if (!IsSkinned())
        return nullptr;
    const TsGeneralData& s = GetSkinManager()->Sections[static_cast<std::size_t>(SectionIndex)];
    return &s.Props[hot > 0 && s.States > 1 ? 1 : 0];
}

// The look's transparency decides: 0 gives its own colour, 100 the parent's, anything between a
// mix of both. Without a look, or when the control keeps its own colour, the host's colour is
// used.
TColor TsCommonData::GetBgColor(Integer hot, HWND wnd) const
{
    // A control that keeps its own colour keeps it over a see-through
    // section too.
    if (const TsGenState* look = customColor_ ? nullptr : Look(hot)) {
        const Integer t = look->Transparency;
        const TColor c = look->Color;
        // A provider's link has its form as host only for the questions
        // that differ for a form: a form's parent is no backdrop of it.
        TControl* host = ProviderForm() ? nullptr : HostControl;
        auto parentColour = [&]() -> TColor {
            if (host)
                return static_cast<TColor>(GetControlBackColor(host->Parent()));
            if (wnd)
                return static_cast<TColor>(GetWindowBackColor(GetParent(wnd)));
            return clBtnFace;
        };
        if (t == 100)
            return parentColour();
        if (t != 0) {
            if (!host && !wnd)
                return clBtnFace; // half seen through to nothing known
            const TColor p = parentColour();
            // The parent's colour may be a system colour and is resolved to RGB before mixing; a
            // transparency of 30 is passed on as 0.3.
            return MixColors(static_cast<TColor>(ColorToRGB(p)), c, t / 100.0);
        }
        return c;
    }
    if (HostControl)
        return HostControl->Color();
    if (const TCustomForm* form = ProviderForm())
        return form->Color();
    return clBtnFace;
}

// Makes sure the cache exists, is device-independent and has the host's size, but paints nothing
// into it. The size is set just on a change, and a negative one counts as 0.
void TsCommonData::PrepareCache()
{
    if (!CacheBitmap)
        CacheBitmap = NewCache();
    if (CacheBitmap->HandleType() != bmDIB)
        CacheBitmap->SetHandleType(bmDIB);
    if (HostControl) {
        const int w = std::max(0, HostControl->Width()), h = std::max(0, HostControl->Height());
        if (CacheBitmap->Width() != w || CacheBitmap->Height() != h)
            CacheBitmap->SetSize(w, h);
    }
}

void TsCommonData::Invalidate(bool updateNow)
{
    // For a provider's form updateNow makes no difference; the window is redrawn with the same
    // flags either way.
    if (TCustomForm* form = ProviderForm()) {
        BackgroundChanged = true;
        if (form->HandleAllocated())
            RedrawWindow(form->Handle(), nullptr, nullptr, 0x485);
        return;
    }
    if (!HostControl || HostDestroying() || IsLoading(HostControl))
        return;
    // Marked before the test for readiness, so a control that cannot be painted now still renders
    // its background anew later.
    BackgroundChanged = true;
    if (!ControlReadyForPaint(HostControl))
        return;
    if (auto* win = dynamic_cast<TWinControl*>(HostControl)) {
        if (win->HandleAllocated())
            RedrawWindow(win->Handle(), nullptr, nullptr, updateNow ? 0x585 : 0x485);
    } else {
        HostControl->Repaint();
    }
}

// Adds a glow around a hovered control whose section asks for one, or takes it away. The screen
// rectangle, the part of it that is visible and the owner window are worked out first, then handed
// to the Add hook, whose result is kept for RemoveGlow.
void TsCommonData::UpdateGlow(bool remove, HWND wnd)
{
    TsSkinManager* m = GetSkinManager();
    if (!m || !m->Effects()->GetAllowGlowing() || !m->IsValidSkinIndex(SectionIndex) ||
        m->Sections[static_cast<std::size_t>(SectionIndex)].Glow < 1 || !GlowHooks.Add)
        return;
    const TsGeneralData& s = m->Sections[static_cast<std::size_t>(SectionIndex)];
    RECT rect{}, clip{};
    HWND owner = nullptr;
    if (HostControl) {
        // A negative key state means that the button is held down at this moment; a control being
        // pressed loses its glow.
        const bool buttonDown = GetAsyncKeyState(VK_LBUTTON) < 0 && MouseInside;
        if (!MouseInside || buttonDown || (remove && GlowIndex >= 0)) {
            RemoveGlow();
            return;
        }
        TCustomForm* form = GetParentForm(HostControl);
        // With a host there is one glow at a time: while the index is set, no second one is added.
        if (!form || GlowIndex >= 0)
            return;
        // A form placed inside another control hands the glow to that control's window, a free one
        // to its own. It stays null when neither has a handle.
        owner = form->Parent() && form->Parent()->HandleAllocated() ? form->Parent()->Handle()
                                                                      : form->HandleAllocated() ? form->Handle() : nullptr;
        // An MDI child's halo belongs to the MDI main form when that one is
        // skinned: the child window sits inside it.
        if (form->FormStyle() == fsMDIChild)
            if (TCustomForm* main = Application ? Application->MainForm() : nullptr;
                main && main->FormStyle() == fsMDIForm && main->HandleAllocated())
                for (TCustomForm* skinned : SkinnedForms())
                    if (skinned == main)
                        owner = main->Handle();
        if (auto* win = dynamic_cast<TWinControl*>(HostControl)) {
            if (!win->HandleAllocated() || !GetWindowRect(win->Handle(), &rect))
                return;
            HDC dc = GetWindowDC(win->Handle());
            const int ok = GetClipBox(dc, &clip);
            ReleaseDC(win->Handle(), dc);
            if (ok == ERROR)
                return;
        } else {
            TWinControl* parent = HostControl->Parent();
            if (!parent || !parent->HandleAllocated())
                return;
            // A control without a window has no window rectangle, so its screen place is worked
            // out from its position in the parent.
            POINT origin{HostControl->Left(), HostControl->Top()};
            ClientToScreen(parent->Handle(), &origin);
            rect = RECT{origin.x, origin.y, origin.x + HostControl->Width(), origin.y + HostControl->Height()};
            HDC dc = GetDC(parent->Handle());
            RECT box{};
            GetClipBox(dc, &box);
            ReleaseDC(parent->Handle(), dc);
            const int left = HostControl->Left(), top = HostControl->Top();
            // The clip is relative to the control. At left -5 the visible part starts at 5; at
            // left 80 with the parent's box ending at 100, a control 40 wide shows 20 pixels.
            clip.left = left < 0 ? -left : 0;
            clip.top = top < 0 ? -top : 0;
            clip.right = box.right - left < HostControl->Width() ? box.right - left : HostControl->Width();
            clip.bottom = box.bottom - top < HostControl->Height() ? box.bottom - top : HostControl->Height();
        }
    } else {
        if (!wnd || !GetWindowRect(wnd, &rect))
            return;
        HDC dc = GetWindowDC(wnd);
        GetClipBox(dc, &clip);
        ReleaseDC(wnd, dc);
        owner = FindTopParentWindow(wnd);
    }
    GlowIndex = GlowHooks.Add(TRect{rect.left, rect.top, rect.right, rect.bottom},
                              TRect{clip.left, clip.top, clip.right, clip.bottom}, skinSection_, m, owner, 255,
                              s.GlowMargin, "GLOW");
}

// Starts with the control's own background colour as the answer, which stands when there is no
// skin or nobody behind to ask. Otherwise the parent is queried and its answer turned into the
// backdrop.
void TsCommonData::GetParentBackdrop(TsBackdrop& b) const
{
    b = TsBackdrop{nullptr, 0, 0, GetBgColor(0, nullptr), false};
    if (!IsSkinned() || !HostControl)
        return;
    TsBackdropQuery q;
    if (HostControl->Parent()) {
        QueryControlBackdrop(q, HostControl->Parent(), false);
    } else if (auto* win = dynamic_cast<TWinControl*>(HostControl); win && win->HandleAllocated()) {
        QueryWindowBackdrop(q, GetParent(win->Handle()), false);
    } else {
        return;
    }
    // Kind 3 comes from a parent whose cache is still empty. The backdrop is marked as not ready,
    // so the caller can tell it from a real one.
    if (q.Kind == 3) {
        b.FillColor = static_cast<TColor>(0xFF00FF);
        b.Ready = false;
        return;
    }
    BackdropFromQuery(q, b);
}

// The same question for a bare window without a link; with no window or no parent the empty
// backdrop stands.
void GetWindowParentBackdrop(HWND wnd, TsBackdrop& b)
{
    b = EmptyBackdrop;
    HWND parent = wnd ? GetParent(wnd) : nullptr;
    if (!parent)
        return;
    TsBackdropQuery q;
    QueryWindowBackdrop(q, parent, false);
    BackdropFromQuery(q, b);
}

// Tells a child what lies behind it. Kind 1 is a colour, kind 2 the cache, given as a bitmap with
// an offset or already drawn when asked for, and kind 3 means not painted yet. Which one applies
// follows from the look's transparency, gradient and image.
void TsCommonData::AnswerBackdropQuery(TsBackdropQuery& q, Integer hot, HWND wnd)
{
    auto answerWithCache = [&]() {
        q.Kind = 2;
        // A requested draw copies the piece at q.X, q.Y into the asker's DC. Otherwise the bitmap
        // is handed out with offset 0, 0, and see-through levels on the way down add their own
        // positions.
        if (q.DrawRequested) {
            BitBlt(q.DC, q.ClipRect.Left, q.ClipRect.Top, q.ClipRect.Width(), q.ClipRect.Height(),
                   CacheBitmap->Canvas()->Handle(), q.X, q.Y, SRCCOPY);
        } else {
            q.Bmp = CacheBitmap;
            q.X = 0;
            q.Y = 0;
        }
    };
    const TsGenState* look = Look(hot);
    // An unskinned host, or one keeping its own colour, answers with that colour whatever the
    // section says.
    if (!look || customColor_) {
        q.Kind = 1;
        const TCustomForm* form = ProviderForm();
        q.Color = HostControl ? HostControl->Color() : form ? form->Color() : clBtnFace;
        return;
    }
    const Integer t = look->Transparency, g = look->GradientPercent, i = look->ImagePercent;
    // An opaque look without gradient or image is one colour, so no cache needs to exist.
    if (t == 0 && g <= 0 && i <= 0) {
        q.Kind = 1;
        q.Bmp = CacheBitmap;
        q.Color = GetBgColor(hot, nullptr);
        if (q.DrawRequested)
            FillSolidRect(q.DC, q.ClipRect, q.Color);
        return;
    }
    if (t == 0) {
        q.Color = GetSkinManager()->GetGlobalColor();
        if (!CacheBitmap) {
            q.Color = static_cast<TColor>(0xFF00FF);
            q.Kind = 1;
            return;
        }
        answerWithCache();
        return;
    }
    if (t == 100) {
        // As long as its own cache is missing, outdated or not needed, a fully see-through control
        // passes the question on to what is behind it.
        if ((PaintState & psPlain) || !CacheBitmap || BackgroundChanged) {
            // The control's parent, or the parent control of a provider's form.
            TControl* placed = HostControl ? HostControl : ProviderForm();
            TWinControl* parent = placed ? placed->Parent() : nullptr;
            if (parent) {
                QueryControlBackdrop(q, parent, q.DrawRequested);
                // The parent answers in its own coordinates, so the control's place is added: an
                // offset of 5, 5 and a control at 10, 20 give 15, 25.
                if (q.Kind == 2) {
                    q.X += placed->Left();
                    q.Y += placed->Top();
                }
            } else if (wnd) {
                QueryWindowBackdrop(q, GetParent(wnd), false);
                if (q.Kind == 2) {
                    RECT r{};
                    // A bare window has no Left and Top, so its place in the parent comes from the
                    // screen rectangle.
                    GetWindowRect(wnd, &r);
                    POINT p{r.left, r.top};
                    ScreenToClient(GetParent(wnd), &p);
                    q.X += p.x;
                    q.Y += p.y;
                }
            } else {
                q.Kind = 1;
                q.Color = DefaultManager ? DefaultManager->GetGlobalColor() : clBtnFace;
            }
            return;
        }
        answerWithCache();
        return;
    }
    if (!CacheBitmap) {
        q.Color = static_cast<TColor>(0xFF00FF);
        q.Kind = 1;
        return;
    }
    // A half see-through look needs its own painted cache. Until there is one the link holds its
    // painting back and answers kind 3, which GetParentBackdrop reports as not ready.
    if (CacheBitmap->Empty()) {
        UpdatingNow = true;
        q.Kind = 3;
        return;
    }
    answerWithCache();
}

// Climbs from the control's parent to the first section solid enough to be seen as the background
// and gives its index if it sets its own font, else def. A parent without a valid section ends the
// search with def.
Integer GetFontSourceIndex(TControl* control, Integer def, TsSkinManager* manager, Integer hot)
{
    if (!control || !control->Parent() || !manager)
        return def;
    for (TWinControl* parent = control->Parent(); parent;) {
        Integer index = -1;
        // A parent's link is found by its property name; a parent without one, or whose index is
        // out of range, is asked by message instead.
        auto* data = dynamic_cast<TsCommonData*>(GetObjectPropertyByName(parent, "SkinData"));
        if (data && data->SectionIndex >= 0 && data->SectionIndex < static_cast<Integer>(manager->Sections.size())) {
            index = data->SectionIndex;
        } else {
            TvxSectionInfo info;
            // Set beforehand, so a parent that does not answer the message counts as having no
            // section.
            info.SkinIndex = -1;
            SendSkinCommandTo(parent, SKC_GETSKININDEX, reinterpret_cast<NativeInt>(&info));
            index = info.SkinIndex;
        }
        if (!manager->IsValidSkinIndex(index))
            return def;
        const TsGeneralData& s = manager->Sections[static_cast<std::size_t>(index)];
        // Held to the states the section has: hot with 2 states gives 1, hot with 1 state gives 0.
        const int state = std::min(hot > 0 ? 1 : 0, std::max(s.States - 1, 0));
        // Above 50 percent the font is judged against what is further back, so the search goes on;
        // exactly 50 stops here. The topmost parent is taken whatever its transparency.
        if (s.Props[state].Transparency > 50 && parent->Parent()) {
            parent = parent->Parent();
            continue;
        }
        return s.GiveOwnFont ? index : def;
    }
    return def;
}
