// The manager's answers about the loaded skin: sections, masks, patterns
// and textures by name (exact, case-sensitive, first match), the global
// colours, the hot control, and the recolouring of a loaded skin.
#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "classlib/controls/Controls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "sCommonData.h"
#include "sGraphUtils.h"
#include "sMessages.h"
#include "sAlphaGraph.h"
#include "sSkinManager.h"
#include "sVclUtils.h"
#include "vxPNG.h"

namespace {

// Follows a section's PARENTCLASS chain, asking match at each step; a chain
// that comes back to a section already asked ends there.
template <class Match>
Integer Inherited(const TsSkinManager& m, Integer sectionIndex, String name, Match match)
{
    // The index serves only to read each ParentClass, while the first question uses the caller's
    // name, so the two should belong to the same section. An index out of range gives -1 without
    // asking match at all.
    std::set<Integer> visited;
    while (sectionIndex >= 0 && sectionIndex < static_cast<Integer>(m.Sections.size()) && !name.empty()) {
        // A section's own entry goes before an inherited one, key by key. If A inherits from B, a
        // key both hold gives A's index, and a key only B holds gives B's on the second turn.
        const Integer found = match(name);
        if (found >= 0)
            return found;
        visited.insert(sectionIndex);
        const String parent = m.Sections[static_cast<std::size_t>(sectionIndex)].ParentClass;
        if (parent.empty() || parent == name)
            return -1;
        // A parent that is not in Sections gives -1, which is not in the set, and the loop
        // condition then ends the walk. So match is not asked for such a parent, even if some mask
        // carries its name.
        sectionIndex = m.GetSkinIndex(parent);
        if (visited.count(sectionIndex))
            return -1;
        name = parent;
    }
    return -1;
}

// Both -1 and 0xFF00FF count as no colour; the highlight getters go on to their next source when
// they meet either.
bool NoColour(TColor c) { return c == -1 || c == static_cast<TColor>(0xFF00FF); }

} // namespace

// --- Name indexes of the tables -------------------------------------------

namespace {

// Lets a pair of strings be the key of an unordered map. The second hash is mixed with shifted
// bits of the first, so swapping section and key normally changes the result, which a plain XOR of
// the two would not. A collision costs only time, since the map still compares the strings.
struct PairHash {
    std::size_t operator()(const std::pair<String, String>& p) const
    {
        const std::size_t a = std::hash<String>()(p.first), b = std::hash<String>()(p.second);
        return a ^ (b + 0x9E3779B97F4A7C15ull + (a << 6) + (a >> 2));
    }
};

using TNamePairs = std::unordered_map<std::pair<String, String>, Integer, PairHash>;

// Where a table stood when its index was made: a table refilled, moved or
// resized since is indexed again before the next lookup.
template <class Table>
struct TableStamp {
    const void* data = nullptr;
    std::size_t size = 0;
    // Needed beside address and size, which cannot tell a table refilled in the same buffer with
    // as many entries: 40 sections replaced by 40 others may look unchanged.
    bool valid = false;
    bool Fits(const Table& t) const { return valid && data == t.data() && size == t.size(); }
    void Take(const Table& t)
    {
        data = t.data();
        size = t.size();
        valid = true;
    }
};

} // namespace

// The first index of every name (section, or section and key) in the three
// tables. A hit is checked against the table before it is answered.
struct TsSkinManager::TLookupIndex {
    // Each table has its own stamp, so a change of Masks does not cost a new index of Sections.
    // The mask stamp covers two maps, masks and textures, which are filled in one pass.
    TableStamp<TsGeneralDataArray> sectionStamp;
    TableStamp<TsMaskArray> maskStamp;
    TableStamp<TsPatternArray> patternStamp;
    std::unordered_map<String, Integer> sections;
    TNamePairs masks, textures, patterns;
};

void TsSkinManager::TLookupIndexFree::operator()(TLookupIndex* index) const { delete index; }

// Marks the indexes stale without freeing them; the next Lookups call refills the maps. Code that
// renames entries in place needs this call, because a name absent from the old map is answered
// with -1 without a look at the table.
void TsSkinManager::InvalidateLookups() const
{
    if (lookups_)
        lookups_->sectionStamp.valid = lookups_->maskStamp.valid = lookups_->patternStamp.valid = false;
}

const TsSkinManager::TLookupIndex& TsSkinManager::Lookups() const
{
    if (!lookups_)
        lookups_.reset(new TLookupIndex);
    TLookupIndex& x = *lookups_;
    if (!x.sectionStamp.Fits(Sections)) {
        x.sections.clear();
        x.sections.reserve(Sections.size());
        // emplace leaves a key that is already there alone, which is what makes the first entry
        // win: with one name at 3 and 9 the map keeps 3, where assigning through operator[] would
        // keep 9.
        for (std::size_t i = 0; i < Sections.size(); ++i)
            x.sections.emplace(Sections[i].SectionName, static_cast<Integer>(i));
        // Stamped after the fill, so a fill broken off by an exception leaves the table unindexed
        // and the next call starts again.
        x.sectionStamp.Take(Sections);
    }
    if (!x.maskStamp.Fits(Masks)) {
        x.masks.clear();
        x.textures.clear();
        x.masks.reserve(Masks.size());
        for (std::size_t i = 0; i < Masks.size(); ++i) {
            const std::pair<String, String> name(Masks[i].SectionName, Masks[i].PropertyName);
            x.masks.emplace(name, static_cast<Integer>(i));
            // A texture is a mask whose ImgType is 1. If the same section and key stand at 5 with
            // another type and at 8 with type 1, FindMask answers 5 and FindTexture 8.
            if (Masks[i].ImgType == 1)
                x.textures.emplace(name, static_cast<Integer>(i));
        }
        x.maskStamp.Take(Masks);
    }
    if (!x.patternStamp.Fits(Patterns)) {
        x.patterns.clear();
        for (std::size_t i = 0; i < Patterns.size(); ++i)
            x.patterns.emplace(std::make_pair(Patterns[i].SectionName, Patterns[i].PropertyName),
                               static_cast<Integer>(i));
        x.patternStamp.Take(Patterns);
    }
    return x;
}

namespace {

// The index a map gives for key when the table still holds that name
// there; an entry changed in place since the map was made sends the lookup
// to a fresh index once.
template <class Map, class Key, class Holds>
Integer Found(const TsSkinManager& m, const Map& (*mapOf)(const TsSkinManager&), const Key& key, Holds holds)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Asked again in each round, because this call is what rebuilds a stale index through
        // Lookups. The second round works on the table as it stands, so there is no need for a
        // third.
        const Map& map = mapOf(m);
        const auto at = map.find(key);
        if (at == map.end())
            return -1;
        if (holds(at->second))
            return at->second;
        m.InvalidateLookups();
    }
    return -1;
}

} // namespace

Integer TsSkinManager::GetSkinIndex(const String& sectionName) const
{
    if (sectionName.empty())
        return -1;
    // The unary plus turns the lambda into the plain function pointer Found expects; from the
    // closure type itself the compiler could not deduce Map.
    return Found(
        *this, +[](const TsSkinManager& m) -> const std::unordered_map<String, Integer>& { return m.Lookups().sections; },
        sectionName, [&](Integer i) {
            return i < static_cast<Integer>(Sections.size()) && Sections[static_cast<std::size_t>(i)].SectionName == sectionName;
        });
}

Integer TsSkinManager::FindMask(const String& sectionName, const String& key) const
{
    // An empty section name finds nothing, while an empty key is searched for like any other.
    if (sectionName.empty())
        return -1;
    return Found(
        *this, +[](const TsSkinManager& m) -> const TNamePairs& { return m.Lookups().masks; },
        std::make_pair(sectionName, key), [&](Integer i) {
            return i < static_cast<Integer>(Masks.size()) && Masks[static_cast<std::size_t>(i)].SectionName == sectionName &&
                   Masks[static_cast<std::size_t>(i)].PropertyName == key;
        });
}

Integer TsSkinManager::FindTexture(const String& sectionName, const String& key) const
{
    if (sectionName.empty())
        return -1;
    return Found(
        *this, +[](const TsSkinManager& m) -> const TNamePairs& { return m.Lookups().textures; },
        std::make_pair(sectionName, key), [&](Integer i) {
            if (i >= static_cast<Integer>(Masks.size()))
                return false;
            const TsMaskData& mask = Masks[static_cast<std::size_t>(i)];
            // The type is checked along with the names, as a mask whose ImgType was changed in
            // place no longer belongs in this map.
            return mask.ImgType == 1 && mask.SectionName == sectionName && mask.PropertyName == key;
        });
}

Integer TsSkinManager::GetMaskIndex(Integer sectionIndex, const String& sectionName, const String& key) const
{
    // The result may be a mask of an ancestor, so its SectionName need not equal the name passed
    // in.
    return Inherited(*this, sectionIndex, sectionName, [&](const String& name) { return FindMask(name, key); });
}

Integer TsSkinManager::GetPatternIndex(Integer sectionIndex, const String& sectionName, const String& key) const
{
    if (Patterns.empty())
        return -1;
    return Inherited(*this, sectionIndex, sectionName, [&](const String& name) {
        return Found(
            *this, +[](const TsSkinManager& m) -> const TNamePairs& { return m.Lookups().patterns; },
            std::make_pair(name, key), [&](Integer i) {
                return i < static_cast<Integer>(Patterns.size()) &&
                       Patterns[static_cast<std::size_t>(i)].SectionName == name &&
                       Patterns[static_cast<std::size_t>(i)].PropertyName == key;
            });
    });
}

Integer TsSkinManager::GetTextureIndex(Integer sectionIndex, const String& sectionName, const String& key) const
{
    if (Masks.empty())
        return -1;
    return Inherited(*this, sectionIndex, sectionName, [&](const String& name) { return FindTexture(name, key); });
}

std::vector<Integer> TsSkinManager::InheritedMaskIndexes(const String& key, bool textures) const
{
    // Inherited's rule for every section: its own entry, else its parent's
    // answer; a chain that comes back to a section on the way answers -1.
    // Answers are kept, so every section is asked once.
    constexpr Integer unknown = -2, onTheWay = -3;
    const std::size_t n = Sections.size();
    std::vector<Integer> answer(n, unknown);
    if (textures && Masks.empty()) {
        std::fill(answer.begin(), answer.end(), -1);
        return answer;
    }
    // The sections passed on this walk. They share the answer found at its end, since those before
    // the last have no entry of their own. If A inherits from B and B from C, and only C has the
    // mask, at 7, the walk from A stores 7 for all three.
    std::vector<std::size_t> path;
    for (std::size_t start = 0; start < n; ++start) {
        if (answer[start] != unknown)
            continue;
        path.clear();
        Integer result = -1;
        for (std::size_t i = start;;) {
            // Values from -1 up are finished answers, -1 being a finished miss, so a walk that
            // reaches a section settled earlier takes over its answer.
            if (answer[i] >= -1) {
                result = answer[i];
                break;
            }
            // The walk has come back to its own path. No section on it had an entry, or the walk
            // would have stopped there, so result is still -1 for all of them.
            if (answer[i] == onTheWay)
                break;
            answer[i] = onTheWay;
            path.push_back(i);
            const TsGeneralData& s = Sections[i];
            if (s.SectionName.empty())
                break;
            const Integer own = textures ? FindTexture(s.SectionName, key) : FindMask(s.SectionName, key);
            if (own >= 0) {
                result = own;
                break;
            }
            if (s.ParentClass.empty() || s.ParentClass == s.SectionName)
                break;
            const Integer parent = GetSkinIndex(s.ParentClass);
            if (parent < 0)
                break;
            i = static_cast<std::size_t>(parent);
        }
        for (std::size_t i : path)
            answer[i] = result;
    }
    return answer;
}

// The leading :: picks the free function of the same name; without it the member would hide it.
// The index is not checked in these four methods, so callers must pass one that is valid in Masks.
Integer TsSkinManager::MaskWidthLeft(Integer index) { return ::MaskWidthLeft(Masks[static_cast<std::size_t>(index)]); }
Integer TsSkinManager::MaskWidthTop(Integer index) { return ::MaskWidthTop(Masks[static_cast<std::size_t>(index)]); }
Integer TsSkinManager::MaskWidthRight(Integer index) { return ::MaskWidthRight(Masks[static_cast<std::size_t>(index)]); }
Integer TsSkinManager::MaskWidthBottom(Integer index)
{
    return ::MaskWidthBottom(Masks[static_cast<std::size_t>(index)]);
}

// --- Colours -----------------------------------------------------------

namespace {

const TsGeneralData* GlobalInfo(const TsSkinManager& m)
{
    // Checked at both ends, as the stored index may be -1 or may outlast the table it was found
    // in. The pointer returned leads into Sections and holds only until that table is refilled.
    const Integer i = m.WellKnownIndexes.SecGlobalInfo;
    return i >= 0 && i < static_cast<Integer>(m.Sections.size()) ? &m.Sections[static_cast<std::size_t>(i)] : nullptr;
}

const TsGeneralData* Named(const TsSkinManager& m, const char* name)
{
    const Integer i = m.GetSkinIndex(name);
    return i >= 0 ? &m.Sections[static_cast<std::size_t>(i)] : nullptr;
}

const TsGenState* SelectionLook(const TsSkinManager& m, bool hot)
{
    const TsGeneralData* s = Named(m, "SELECTION");
    if (!s)
        return nullptr;
    // A section with fewer than two states has no hot look to offer, so a hot request gets look 0
    // as well.
    return &s->Props[hot && s->States >= 2 ? 1 : 0];
}

} // namespace

TColor TsSkinManager::GetGlobalColor() const
{
    const TsGeneralData* g = GlobalInfo(*this);
    // ColorToRGB turns system colours such as clBtnFace into their present RGB value, so the
    // caller gets a colour it can calculate with.
    return static_cast<TColor>(ColorToRGB(g ? g->Color : clBtnFace));
}

TColor TsSkinManager::GetGlobalFontColor() const
{
    const TsGeneralData* g = GlobalInfo(*this);
    // Without the global section the answer is 0xFF00FF, one of the two values NoColour takes for
    // none, and not a system colour as in the neighbouring getters.
    return g ? static_cast<TColor>(ColorToRGB(g->FontColor)) : static_cast<TColor>(0xFF00FF);
}

TColor TsSkinManager::GetGlobalHotColor() const
{
    const TsGeneralData* g = GlobalInfo(*this);
    return static_cast<TColor>(ColorToRGB(g ? g->HotColor : clWindow));
}

TColor TsSkinManager::GetEditFontColor() const
{
    const TsGeneralData* edit = Named(*this, "EDIT");
    return edit ? static_cast<TColor>(ColorToRGB(edit->Props[0].FontColor)) : clWindowText;
}

TColor TsSkinManager::GetHighlightColor(bool hot) const
{
    if (const TsGenState* look = SelectionLook(*this, hot); look && !NoColour(look->Color))
        return static_cast<TColor>(ColorToRGB(look->Color));
    const TsGeneralData* item = Named(*this, "MENUITEM");
    // White is turned down here too, so a HotColor of 0xFFFFFF gives clHighlight. The font colour
    // getter has no such test and lets white text through.
    if (!item || NoColour(item->HotColor) || item->HotColor == 0xFFFFFF)
        return clHighlight;
    return static_cast<TColor>(ColorToRGB(item->HotColor));
}

TColor TsSkinManager::GetHighlightFontColor(bool hot) const
{
    if (const TsGenState* look = SelectionLook(*this, hot); look && !NoColour(look->FontColor))
        return look->FontColor;
    if (const TsGeneralData* item = Named(*this, "MENUITEM"); item && !NoColour(item->HotFontColor))
        return static_cast<TColor>(ColorToRGB(item->HotFontColor));
    return clHighlightText;
}

// --- The hot control ----------------------------------------------------

void TsSkinManager::SetActiveControl(HWND wnd)
{
    if (wnd == HotWindow)
        return;
    // A hot graphic control has to give way first. It may refuse while the mouse is inside it,
    // which shows in HotGraphicControl still being set; the hot window then stays as it was.
    if (HotWindow && HotGraphicControl) {
        SetActiveGraphControl(nullptr);
        if (HotGraphicControl)
            return;
    }
    const HWND old = HotWindow;
    if (old)
        SendSkinCommand(old, SKC_MOUSELEAVE, reinterpret_cast<NativeInt>(this));
    // Recorded between the two messages: the old window gets its leave while HotWindow still names
    // it, and the new one is already in place when its enter arrives.
    HotWindow = wnd;
    if (wnd)
        SendSkinCommand(wnd, SKC_MOUSEENTER, reinterpret_cast<NativeInt>(this));
}

void TsSkinManager::SetActiveGraphControl(TControl* control)
{
    if (control == HotGraphicControl)
        return;
    TControl* old = HotGraphicControl;
    if (!control && old) {
        auto* data = reinterpret_cast<TsCommonData*>(
            old->Perform(SkinCommandMessage, SkinCommandWParam(SKC_GETSKINDATA), 0));
        // Only a request to clear can be refused; a move to another graphic control skips this
        // question. The reply is a pointer passed as a number, so it is checked for a live object
        // before MouseInside is read.
        if (data && IsLiveObject(data) && data->MouseInside)
            return;
    }
    // The free notification follows the pointer from the old control to the new, so that
    // Notification can clear HotGraphicControl when the control is destroyed.
    if (old)
        old->RemoveFreeNotification(this);
    HotGraphicControl = control;
    if (control) {
        control->FreeNotification(this);
        HotWindow = nullptr;
    }
    if (old)
        old->Perform(SkinCommandMessage, SkinCommandWParam(SKC_MOUSELEAVE), reinterpret_cast<NativeInt>(this));
}

// --- Recolouring --------------------------------------------------------

namespace {

// Every colour a section carries, in its flat fields and its two looks;
// "optional" colours (-1: none) are left as they are.
template <class Change>
void RecolourSection(TsGeneralData& s, Change change)
{
    auto always = [&](TColor& c) { c = change(c); };
    auto optional = [&](TColor& c) {
        if (c != -1)
            c = change(c);
    };
    for (TColor* c : {&s.Color, &s.HotColor, &s.GlowColor, &s.HotGlowColor})
        always(*c);
    for (TColor* c : {&s.FontColor, &s.ContourLeft, &s.ContourTop, &s.ContourRight, &s.ContourBottom, &s.HotFontColor,
                      &s.HotContourLeft, &s.HotContourTop, &s.HotContourRight, &s.HotContourBottom})
        optional(*c);
    for (TsGenState& look : s.Props) {
        always(look.Color);
        always(look.GlowColor);
        for (TColor* c : {&look.FontColor, &look.ContourLeft, &look.ContourTop, &look.ContourRight, &look.ContourBottom})
            optional(*c);
    }
    // The looks share these arrays with the flat fields: each once.
    std::set<TsGradArray*> done;
    // Compared by address: one array reached through two references would otherwise be changed
    // twice, a hue shift of 30 ending as 60.
    for (const TsGradArrayRef& steps : {s.GradientSteps, s.HotGradientSteps, s.Props[0].GradientSteps, s.Props[1].GradientSteps}) {
        if (!steps || !done.insert(steps.get()).second)
            continue;
        for (TsGradPie& pie : *steps) {
            pie.Color1 = change(pie.Color1);
            pie.Color2 = change(pie.Color2);
        }
    }
}

} // namespace

void TsSkinManager::ChangeSaturation(Integer amount)
{
    if (amount == 0)
        return;
    // The remainder keeps the sign and stays within -100 to 100: 150 becomes 49 and -150 becomes
    // -49, while 101 becomes 0 and is dropped by the next test.
    amount %= 101;
    if (amount == 0)
        return;
    // Pictures and colours are rewritten in place, so a second call would build on the first. That
    // is why a new setting goes through a reload of the skin.
    ChangeBitmapSaturation(MasterBitmap, amount);
    // An image shared by several masks is changed once.
    for (TBitmap* image : DistinctImages(Masks))
        ChangeBitmapSaturation(image, amount);
    auto change = [amount](TColor c) { return ChangeColorSaturation(c, amount); };
    for (TsGeneralData& s : Sections)
        RecolourSection(s, change);
    SkinData->Shadow1Color = change(SkinData->Shadow1Color);
    SkinData->BorderColor = change(SkinData->BorderColor);
}

void TsSkinManager::ChangeHue(Integer degrees)
{
    if (degrees == 0)
        return;
    const SmallInt keepHue = SkinData->TitleButtonKeepHue;
    std::set<TBitmap*> keep;
    std::set<std::size_t> keptMasks;
    struct Copied {
        std::unique_ptr<TBitmap> bmp;
        TRect r;
    };
    std::vector<Copied> copies;
    if (keepHue != 0) {
        // A keepHue of 1 keeps the hue of all the title icons listed; any other value except 0
        // keeps the two close icons only.
        std::vector<const char*> icons = {"BICONCLOSE", "SICONCLOSE"};
        if (keepHue == 1)
            icons.insert(icons.end(), {"BICONMAX", "BICONMIN", "BICONNORM", "BICONHELP", "SICONMAX", "SICONMIN",
                                       "SICONNORM"});
        for (const char* icon : icons) {
            const Integer i = FindMask("GLOBALINFO", icon);
            if (i >= 0) {
                TsMaskData& m = Masks[static_cast<std::size_t>(i)];
                if (m.Bmp) {
                    keep.insert(m.Bmp);
                    keptMasks.insert(static_cast<std::size_t>(i));
                } else if (MasterBitmap && m.R.Width() > 0 && m.R.Height() > 0) {
                    // The master bitmap is shifted as a whole, so an icon drawn on it cannot be
                    // left out. Its rectangle is copied before the shift and put back afterwards.
                    Copied c{std::unique_ptr<TBitmap>(CreateBitmap32(m.R.Width(), m.R.Height())), m.R};
                    BitBlt(c.bmp->Canvas()->Handle(), 0, 0, m.R.Width(), m.R.Height(), MasterBitmap->Canvas()->Handle(),
                           m.R.Left, m.R.Top, SRCCOPY);
                    copies.push_back(std::move(c));
                }
            }
            const Integer glow = FindMask("GLOBALINFO", String(icon) + "GLOW0");
            if (glow >= 0 && Masks[static_cast<std::size_t>(glow)].Bmp) {
                keep.insert(Masks[static_cast<std::size_t>(glow)].Bmp);
                keptMasks.insert(static_cast<std::size_t>(glow));
            }
        }
    }
    // An image a kept icon shares with other keys keeps its hue for the
    // icon only: the other keys' masks get a copy of their own, which turns.
    std::map<TBitmap*, TBitmap*> turning;
    for (std::size_t i = 0; i < Masks.size(); ++i) {
        TsMaskData& m = Masks[i];
        if (!m.Bmp || !keep.count(m.Bmp) || keptMasks.count(i))
            continue;
        // The map gives null the first time a picture is met; later masks that share the picture
        // then get the same copy, so three of them cost one bitmap.
        TBitmap*& copy = turning[m.Bmp];
        if (!copy) {
            std::unique_ptr<TBitmap> made(new TBitmap);
            made->Assign(m.Bmp);
            copy = made.release();
        }
        // Must come before DistinctImages is called below: the copies are then among its images
        // and, not being in keep, are shifted.
        m.Bmp = copy;
    }
    if (MasterBitmap) {
        ShiftBitmapHue(MasterBitmap, degrees);
        for (const Copied& c : copies)
            BitBlt(MasterBitmap->Canvas()->Handle(), c.r.Left, c.r.Top, c.r.Width(), c.r.Height(),
                   c.bmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    // An image shared by several masks is shifted once.
    for (TBitmap* image : DistinctImages(Masks))
        if (!keep.count(image))
            ShiftBitmapHue(image, degrees);
    auto change = [degrees](TColor c) { return ShiftColorHue(degrees, c); };
    for (TsGeneralData& s : Sections)
        RecolourSection(s, change);
    SkinData->Shadow1Color = change(SkinData->Shadow1Color);
    SkinData->BorderColor = change(SkinData->BorderColor);
}

// --- Shadows of extended borders ------------------------------------------

void TsSkinManager::FreeShadowTemplates()
{
    delete ShadowActive;
    delete ShadowInactive;
    ShadowActive = ShadowInactive = nullptr;
}

void TsSkinManager::PrepareShadowTemplates()
{
    if (!Active() || !GetExtendedBorders()) {
        ShadowMargins = TRect{};
        return;
    }
    FreeShadowTemplates();
    ShadowActive = new TBitmap;
    ShadowInactive = new TBitmap;
    const Integer index = WellKnownIndexes.MskGlobalInfoExBorder;
    if (!IsValidImgIndex(index)) {
        // The built-in pair is used only when both are there. It is copied, so FreeShadowTemplates
        // deletes the copies and leaves the shared originals alone.
        if (BuiltInShadowActive && BuiltInShadowInactive) {
            ShadowActive->Assign(BuiltInShadowActive);
            ShadowInactive->Assign(BuiltInShadowInactive);
            // Kept weighed by their alpha, as the layered windows take them.
            PremultiplyBitmap(ShadowActive);
            PremultiplyBitmap(ShadowInactive);
            ShadowMargins = TRect{9, 9, 9, 9};
        }
        return;
    }
    const TsMaskData& m = Masks[static_cast<std::size_t>(index)];
    const int offset = SkinData->FormOffset;
    // With BorderMode 0, a FormOffset of 4 and a WL of 12, the left margin is 8; in the other
    // modes all four sides are 4.
    ShadowMargins = SkinData->BorderMode != 0 ? TRect{offset, offset, offset, offset}
                                              : TRect{m.WL - offset, m.WT - offset, m.WR - offset, m.WB - offset};
    if (!m.Bmp)
        return;
    const int w = MaskFrameWidth(m), h = MaskStateHeight(m);
    auto frame = [&](TBitmap* target, int x) {
        target->SetPixelFormat(pf32bit);
        target->SetHandleType(bmDIB);
        target->SetSize(w, h);
        BitBlt(target->Canvas()->Handle(), 0, 0, w, h, m.Bmp->Canvas()->Handle(), x, 0, SRCCOPY);
    };
    frame(ShadowInactive, 0);
    // The frames stand side by side, inactive first: with frames 40 wide the active one starts at
    // x = 40. A single frame serves for both.
    frame(ShadowActive, m.ImageCount == 1 ? 0 : w);
    // Version 7.4 gets both steps, 7.5 only the clearing and 7.6 neither. White is cleared before
    // the colours are weighed.
    if (SkinData->SkinVersion < 7.6) {
        ClearWhitePixels(ShadowActive);
        ClearWhitePixels(ShadowInactive);
    }
    // Older skins' pictures were read as they are: weighed by their alpha
    // here, as newer ones were when read.
    if (SkinData->SkinVersion <= 7.45) {
        PremultiplyBitmap(ShadowActive);
        PremultiplyBitmap(ShadowInactive);
    }
}
