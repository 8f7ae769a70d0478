/*
 * Implements the base of the report object tree: parent links, font inheritance, unique names, XML
 * load and save, attribute differences and the alignment of child views. SetParent keeps an
 * object's parent pointer and its parent's child list in step, and the walks up to the report and
 * down to the descendants rely on that. Copying an object is a save to memory followed by a load,
 * and a load clears the target first. Printable objects add a save and restore of their bounds
 * around printing, and dialog components draw themselves as a fixed-size icon.
 */
#include "report/model/qvbClass.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

#include "classlib/core/Scoped.h"
#include "classlib/core/SyncObjs.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Lists.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbXML.h"
#include "report/model/qvbXMLSerializer.h"

namespace {
// The library-wide critical section: thread-safe loading and the
// destruction of dialog pages.
TCriticalSection& ClassLock()
{
    static TCriticalSection lock;
    return lock;
}

String RemoveFirst(const String& s, const String& part)
{
    // The match may lie anywhere in the text, and text without a match comes back unchanged.
    std::size_t p = s.find(part);
    return p == String::npos ? s : s.substr(0, p) + s.substr(p + part.size());
}
} // namespace

// Takes the same section as LoadFromStream in thread-safe mode. A caller must reach qvbUnlockClass
// on every way out, exceptions included, or such loads in other threads block.
void qvbLockClass() { ClassLock().lock(); }
void qvbUnlockClass() { ClassLock().unlock(); }

// Scales, rounds to a whole number and scales back: 0.123456789 becomes 12345678.9, then 12345679,
// then 0.12345679. Ties go to even only under the default floating-point rounding mode, which
// nearbyint follows.
Extended RoundTo8Decimals(Extended x) { return std::nearbyint(x * 1e8) / 1e8; }

bool FloatsDiffer(Extended a, Extended b) { return std::fabs(a - b) > 0.0001; }

// TqvbComponent --------------------------------------------------------------

TComponent* TqvbComponent::OwnerFor(TComponent* owner)
{
    // A report object that is not inside a report gives a null owner; the new object then depends
    // on its parent's child list to be freed.
    if (auto* c = dynamic_cast<TqvbComponent*>(owner))
        return c->GetReport();
    return owner;
}

namespace {
// Set by CreateWithFlags for the one object it builds; taken (and cleared)
// by the first report-object constructor that runs, so the objects that
// constructor builds in turn are not designing ones.
thread_local bool buildDesigning = false;
} // namespace

TqvbComponent::TqvbComponent(TComponent* owner) : TComponent(OwnerFor(owner))
{
    designing_ = std::exchange(buildDesigning, false);
    font_ = new TFont();
    font_->SetPixelsPerInch(96); // heights are stored for 96 pixels per inch, whatever the screen
    font_->SetName("Arial");
    font_->SetSize(10);
    font_->SetColor(clBlack);
    font_->SetCharset(DEFAULT_CHARSET);
    // Hooked up after the defaults are set, so that setting them does not run HandleFontChange.
    font_->OnChange = TNotifyEvent(this, &TqvbComponent::HandleFontChange);
    // There is no parent yet, so this sets just the flag; SetParent below finds it on and copies
    // the parent's font.
    SetParentFont(true);
    if (auto* c = dynamic_cast<TqvbComponent*>(owner))
        SetParent(c);
}

TqvbComponent::~TqvbComponent()
{
    // Leaving the parent comes first, and it is what lets the parent's own loops end: they free a
    // child and count on it having taken itself out of children_.
    SetParent(nullptr);
    Clear();
    // Children an ancestor introduced survive Clear; they go with us.
    while (!children_.empty())
        children_.back()->Free();
    font_->OnChange = TNotifyEvent();
    delete font_;
}

String TqvbComponent::NameStem() const
{
    // For a class called TqvbMemoView the inner call leaves MemoView and the outer one Memo.
    return nameStem_.empty() ? RemoveFirst(RemoveFirst(ClassName(), "Tqvb"), "View") : nameStem_;
}

TqvbComponent* TqvbComponent::CreateWithFlags(TClass cls, TComponent* owner, Word flags)
{
    if (!cls)
        throw EInvalidOperation("Not a report object class: nil");
    // This check is what makes the static_cast below valid.
    if (!cls->InheritsFrom(TqvbComponent::StaticClass()))
        throw EInvalidOperation("Not a report object class: " + cls->ClassName());
    buildDesigning = true;
    // Clears the flag even if creation throws before a constructor has taken it; otherwise the
    // next unrelated object built on this thread would come out designing.
    TScopeExit reset([] { buildDesigning = false; });
    auto* c = static_cast<TqvbComponent*>(CreateComponent(cls, owner));
    c->ApplyPaletteFlags(flags);
    return c;
}

void TqvbComponent::SetParent(TqvbComponent* value)
{
    if (value == parent_)
        return;
    // Walks from the new parent up to the root. Meeting this object on the way means the move
    // would close a ring, in which GetReport, GetAbsLeft and AddAll would not end. The test
    // precedes any change, so a refused move leaves the tree as it was.
    for (TqvbComponent* p = value; p; p = p->parent_)
        if (p == this)
            throw EInvalidOperation("A report object cannot be placed inside itself");
    if (parent_) {
        auto& list = parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    if (value)
        value->children_.push_back(this);
    parent_ = value;
    // Runs after parent_ is updated: an object that follows its parent's font copies it from the
    // new parent, and one with its own font keeps it.
    if (value)
        SetParentFont(parentFont_);
}

void TqvbComponent::SetParentComponent(TComponent* value)
{
    if (auto* c = dynamic_cast<TqvbComponent*>(value))
        SetParent(c);
}

void TqvbComponent::SetChildIndex(TqvbComponent* child, int index)
{
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end())
        return;
    children_.erase(it);
    // The index counts places in the list without the child. Moving A to 5 in A, B, C leaves B, C,
    // clamps 5 to 2 and gives B, C, A. An object that is not a child here is ignored above.
    index = std::clamp(index, 0, static_cast<int>(children_.size()));
    children_.insert(children_.begin() + index, child);
}

void TqvbComponent::SetLeft(Extended value)
{
    // The restriction binds only while the object is designing, and a refused value is dropped
    // silently. At run time alignment still moves such an object.
    if (!(designing_ && restrictions_.Contains(rfDontMove)))
        left_ = value;
}

void TqvbComponent::SetTop(Extended value)
{
    if (!(designing_ && restrictions_.Contains(rfDontMove)))
        top_ = value;
}

void TqvbComponent::SetWidth(Extended value)
{
    if (!(designing_ && restrictions_.Contains(rfDontSize)))
        width_ = value;
}

void TqvbComponent::SetHeight(Extended value)
{
    if (!(designing_ && restrictions_.Contains(rfDontSize)))
        height_ = value;
}

// Each value passes its own setter, so overrides take part and restrictions apply separately: with
// rfDontMove alone, a designing object keeps its position but takes the new size.
void TqvbComponent::SetBounds(Extended aLeft, Extended aTop, Extended aWidth, Extended aHeight)
{
    SetLeft(aLeft);
    SetTop(aTop);
    SetWidth(aWidth);
    SetHeight(aHeight);
}

void TqvbComponent::SetFont(TFont* value)
{
    font_->Assign(value);
    // Cleared here as well as in HandleFontChange, so the flag is off even when the assignment
    // raises no change event.
    parentFont_ = false;
}

void TqvbComponent::SetParentFont(bool value)
{
    if (value && parent_)
        SetFont(parent_->Font());
    // Written last because SetFont has just cleared the flag.
    parentFont_ = value;
}

void TqvbComponent::HandleFontChange(TObject*)
{
    // An edit made directly on Font() also turns the font into the object's own. Children that
    // still follow copy it again, which carries the change down level by level; a child with its
    // own font ends it for its branch.
    parentFont_ = false;
    for (TqvbComponent* c : children_)
        if (c->parentFont_)
            c->SetParentFont(true);
}

TqvbReport* TqvbComponent::GetReport() const
{
    // The search starts at the object itself, so a report answers with itself. The result is null
    // for an object in no report.
    for (const TqvbComponent* c = this; c; c = c->parent_)
        if (auto* r = dynamic_cast<const TqvbReport*>(c))
            return const_cast<TqvbReport*>(r);
    return nullptr;
}

TqvbPage* TqvbComponent::GetPage() const
{
    for (const TqvbComponent* c = this; c; c = c->parent_)
        if (auto* p = dynamic_cast<const TqvbPage*>(c))
            return const_cast<TqvbPage*>(p);
    return nullptr;
}

Extended TqvbComponent::GetAbsLeft() const
{
    // A dialog page ends the sum without adding its own position, so its controls are measured
    // from the page. Elsewhere the lefts add up: a view at 10 in a band at 5 on a page at 0 gives
    // 15.
    if (!parent_ || dynamic_cast<TqvbDialogPage*>(parent_))
        return left_;
    return left_ + parent_->GetAbsLeft();
}

Extended TqvbComponent::GetAbsTop() const
{
    if (!parent_ || dynamic_cast<TqvbDialogPage*>(parent_))
        return top_;
    return top_ + parent_->GetAbsTop();
}

void TqvbComponent::AddAll(std::vector<TqvbComponent*>& list) const
{
    for (TqvbComponent* c : children_) {
        list.push_back(c);
        c->AddAll(list);
    }
}

const std::vector<TqvbComponent*>& TqvbComponent::GetAllObjects()
{
    // The result is this object's own buffer, refilled by every call. A loop over it must not call
    // GetAllObjects, FindObject or ScriptObjects(true) on the same object, nor free objects still
    // ahead in the list.
    all_.clear();
    AddAll(all_);
    return all_;
}

TList* TqvbComponent::ScriptObjects(bool all)
{
    // Children and descendants have separate lists, so reading one leaves the other intact. Both
    // belong to this object, and a caller must not free them.
    std::unique_ptr<TList>& list = all ? scriptAll_ : scriptChildren_;
    if (!list)
        list = std::make_unique<TList>();
    list->Clear();
    for (TqvbComponent* item : all ? GetAllObjects() : children_)
        list->Add(item);
    return list.get();
}

TqvbComponent* TqvbComponent::FindObject(const String& name)
{
    // The comparison ignores case and the first match in depth-first order wins. The object itself
    // is not searched.
    for (TqvbComponent* c : GetAllObjects())
        if (CompareText(c->Name(), name) == 0)
            return c;
    return nullptr;
}

void TqvbComponent::CreateUniqueName()
{
    // Outside a report the names need to be unique only below the parent; with neither, the first
    // number is taken at once.
    TqvbComponent* scope = GetReport();
    if (!scope)
        scope = parent_;
    TStringList names;
    names.SetSorted(true);
    // Repeated names, such as several empty ones, are dropped instead of raising an error.
    names.SetDuplicates(dupIgnore);
    if (scope)
        for (TqvbComponent* c : scope->GetAllObjects())
            names.Add(c->Name());
    int n = 1;
    const String stem = NameStem();
    // Takes the lowest free number: with Memo1, Memo2 and Memo4 in use the result is Memo3. The
    // object's own present name counts as used too.
    while (names.IndexOf(stem + IntToStr(n)) >= 0)
        ++n;
    SetName(stem + IntToStr(n));
}

void TqvbComponent::SetName(const String& newName)
{
    // A name that differs only in case counts as unchanged, so the old spelling stays.
    if (CompareText(newName, Name()) == 0)
        return;
    if (!newName.empty()) {
        // Both checks apply only inside a report; an empty name or an object outside a report goes
        // straight to the base class.
        if (TqvbReport* report = GetReport()) {
            TqvbComponent* other = report->FindObject(newName);
            if (other && other != this)
                throw EComponentError(GetText("prDupl"));
            if (IsAncestorObject())
                throw EComponentError("Could not rename " + Name() + ", it was introduced in the ancestor report");
        }
    }
    TComponent::SetName(newName);
}

bool TqvbComponent::IsLoading() const { return loading_ || ComponentState().Contains(csLoading); }

bool TqvbComponent::IsAncestorObject() const { return ComponentState().Contains(csAncestor) || ancestor_; }

TqvbDataSet* TqvbComponent::FindDataSet(TqvbDataSet* current, const String& name)
{
    TqvbReport* report = GetReport();
    // Without a report, or with the global search option on, the global list decides. If there is
    // no such list, a non-empty name keeps the current data set and an empty one gives null.
    // Otherwise only the report's own data sets are searched and current plays no part.
    if (!report || report->EngineOptions()->SearchGlobalDataSets) {
        if (TqvbGlobalDataSetList* list = qvbGlobalDataSets())
            return list->Find(current, name, report);
        return name.empty() ? nullptr : current;
    }
    TqvbDataSetItem* item = report->DataSets()->FindByName(name);
    return item ? item->DataSet() : nullptr;
}

void TqvbComponent::LinkDataSet(TqvbDataSet*& link, String& linkName, TqvbDataSet* value)
{
    // An unchanged link keeps its name: a loaded name whose data set is not
    // found yet must survive the nil reference read after it.
    if (link == value)
        return;
    Relink(link, value);
    linkName = value ? value->UserName() : String();
}

void TqvbComponent::Clear()
{
    std::size_t i = 0;
    // The index moves only past children that stay, since freeing one shifts the next into its
    // place. With A, B, C and B from the ancestor: A goes at 0, B stays at 0, C goes at 1.
    while (i < children_.size()) {
        TqvbComponent* c = children_[i];
        if (c->ComponentState().Contains(csAncestor)) {
            c->Clear();
            ++i;
        } else {
            c->Free(); // leaves the list through SetParent(nil)
        }
    }
}

void TqvbComponent::LoadFromStream(TStream* stream)
{
    Clear();
    TqvbReport* report = GetReport();
    TqvbXMLSerializer serializer(stream);
    serializer.Owner = report ? static_cast<TComponent*>(report) : this;
    if (report)
        report->LoadingSerializer = &serializer;
    // Declared after the serializer and therefore destroyed before it, also when reading throws,
    // so the report is not left pointing at a dead stack object.
    struct Reset {
        TqvbReport* r;
        ~Reset()
        {
            if (r)
                r->LoadingSerializer = nullptr;
        }
    } reset{report};
    // Errors of the reading itself are collected in either case; a syntax
    // error of the XML propagates.
    auto collect = [&] {
        if (report)
            for (int i = 0; i < serializer.Errors()->Count(); ++i)
                report->AddError(serializer.Errors()->Strings(i));
    };
    {
        // Runs on normal and failed reads alike, so messages gathered before a syntax error still
        // reach the report. The class lock has been released by then.
        TScopeExit cleanUp([&] { collect(); });
        if (report && report->EngineOptions()->ThreadSafeMode) {
            std::lock_guard<TCriticalSection> guard(ClassLock());
            serializer.ReadRootComponent(this, nullptr);
        } else {
            serializer.ReadRootComponent(this, nullptr);
        }
    }
}

void TqvbComponent::SaveToStream(TStream* stream, bool saveChildren, bool keepClassNamesOfInherited,
                                 bool writeAllValues)
{
    TqvbReport* report = GetReport();
    TqvbXMLSerializer serializer(stream);
    serializer.Owner = report ? static_cast<TComponent*>(report) : this;
    serializer.WriteAllValues = writeAllValues;
    // Only a report that is itself being saved supplies the ancestor lookup; a part of a report
    // saved alone is written without one.
    if (auto* self = dynamic_cast<TqvbReport*>(this))
        serializer.OnFindAncestor = [self](const String& name) { return self->FindAncestorObject(name); };
    serializer.WriteRootComponent(this, saveChildren, keepClassNamesOfInherited, nullptr);
}

void TqvbComponent::Assign(TPersistent* source)
{
    auto* src = dynamic_cast<TqvbComponent*>(source);
    if (!src) {
        TComponent::Assign(source);
        return;
    }
    TMemoryStream stream;
    // The children are left out of the copy, yet the load begins with Clear, so the target also
    // loses its own children apart from those of the ancestor.
    src->SaveToStream(&stream, false, false, true);
    stream.SetPosition(0);
    LoadFromStream(&stream);
}

void TqvbComponent::CloneFrom(TqvbComponent* source, bool keepClassNamesOfInherited)
{
    TMemoryStream stream;
    source->SaveToStream(&stream, true, keepClassNamesOfInherited, true);
    // Writing leaves the position at the end; without the rewind the load would find nothing to
    // read.
    stream.SetPosition(0);
    LoadFromStream(&stream);
}

void TqvbComponent::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    // Only source_ is cleared here. A descendant that holds a link made with Relink has to clear
    // it in its own override.
    if (operation == opRemove && component == source_)
        source_ = nullptr;
}

void TqvbComponent::Loaded()
{
    TComponent::Loaded();
    loading_ = false;
}

void TqvbComponent::GetChildren(TGetChildProc proc, TComponent*)
{
    // With StoreInDFM off, a report hides its children from component streaming; the XML route
    // does not depend on this test here.
    if (auto* report = dynamic_cast<TqvbReport*>(this); report && !report->StoreInDFM)
        return;
    for (TqvbComponent* c : children_)
        proc(c);
}

void TqvbComponent::DiffCommonAttributes(TqvbComponent* source, String& text)
{
    // Values are not escaped here, so free text must pass through EscapeXMLText first, as the font
    // name does. A left moved from 5 to 10 appends l="10" after a space.
    auto add = [&](const char* name, const String& value) { text += String(" ") + name + "=\"" + value + "\""; };
    bool band = dynamic_cast<TqvbBand*>(this) != nullptr;
    if (FloatsDiffer(left_, source->left_))
        add("l", FloatToStr(left_));
    // A band's top is written even when it equals the design object's.
    if (band || FloatsDiffer(top_, source->top_))
        add("t", FloatToStr(top_));
    bool autoWidth = false;
    if (auto* m = dynamic_cast<TqvbCustomMemoView*>(this))
        autoWidth = m->AutoWidth();
    // With AutoWidth on, the width is left out however much it differs.
    if (!autoWidth && FloatsDiffer(width_, source->width_))
        add("w", FloatToStr(width_));
    if (FloatsDiffer(height_, source->height_))
        add("h", FloatToStr(height_));
    if (visible_ != source->visible_)
        add("Visible", visible_ ? "1" : "0");
    // Font details are compared only for an object with its own font; for one that follows its
    // parent, the ParentFont flag below is enough.
    if (!parentFont_) {
        TFont* f = font_;
        TFont* s = source->font_;
        if (f->Name() != s->Name())
            add("Font.Name", EscapeXMLText(f->Name()));
        if (f->Size() != s->Size())
            add("Font.Size", IntToStr(f->Size()));
        if (f->Color() != s->Color())
            add("Font.Color", IntToStr(f->Color()));
        if (f->Style().Mask() != s->Style().Mask())
            add("Font.Style", IntToStr(static_cast<int>(f->Style().Mask())));
        if (f->Charset() != s->Charset())
            add("Font.Charset", IntToStr(f->Charset()));
    }
    if (parentFont_ != source->parentFont_)
        add("ParentFont", parentFont_ ? "1" : "0");
    if (Tag() != source->Tag())
        add("Tag", IntToStr(static_cast<Int64>(Tag())));
}

void TqvbComponent::DiffAttributes(TqvbComponent* source, String& text) { DiffCommonAttributes(source, text); }

void TqvbComponent::FullAttributeText(TqvbComponent* source, String& text)
{
    // No stream is needed because the serializer only builds text. Without a source the result is
    // the properties alone; with one, the common differences follow them.
    TqvbXMLSerializer serializer(nullptr);
    serializer.Owner = GetReport();
    String own;
    serializer.GetPropertiesText(this, "", own, nullptr);
    text += own;
    if (source)
        DiffCommonAttributes(source, text);
}

// Alignment --------------------------------------------------------------------

namespace {
// Sort key of a view by its Left: negative positions first by their size,
// then the others ascending, to two decimals. Kept as numbers rather than
// formatted text, so the order is the same under every locale.
std::pair<int, Int64> AlignKey(Extended left)
{
    // A left of -5 gives {0, 500}, -20 gives {0, 2000} and 12 gives {1, 1200}, so the order is -5,
    // -20, 12.
    return {left >= 0 ? 1 : 0, std::llround(std::fabs(left) * 100)};
}

bool Overlap(TqvbComponent* a, TqvbComponent* b)
{
    // Compares vertical extents only. The tolerance keeps views that merely touch apart: with a at
    // 0 and 20 high, b at 20 does not overlap, b at 19 does.
    return !(a->GetAbsTop() >= b->GetAbsTop() + b->Height() - 0.0001 ||
             b->GetAbsTop() >= a->GetAbsTop() + a->Height() - 0.0001);
}
} // namespace

// Works in three passes: left edges from left to right, right edges and widths from right to left,
// then the alignments that depend on the container alone. The sort is done once, so moves made by
// a pass do not change the order used by the next.
void TqvbComponent::ArrangeAlignedChildren()
{
    std::vector<std::pair<std::pair<int, Int64>, TqvbView*>> sorted;
    for (TqvbComponent* c : children_)
        if (auto* v = dynamic_cast<TqvbView*>(c))
            sorted.emplace_back(AlignKey(v->Left()), v);
    // Views on the same edge keep their child order: a sorted string list
    // would put each after-comer before its equals, reversing them for no
    // reason the designer shows.
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int n = static_cast<int>(sorted.size());

    // Finds the nearest view on the same rows, before i in sort order for d = 1 and after it for d
    // = -1. Alignment is not tested, so unaligned views count as neighbours too.
    auto neighbour = [&](int i, int d) -> TqvbView* {
        TqvbView* v = sorted[i].second;
        for (int j = i - d; j >= 0 && j < n; j -= d) {
            TqvbView* c = sorted[j].second;
            if (c == v || !Overlap(c, v))
                continue;
            // A stretching view accepts a left neighbour only if that one starts no further right
            // than itself, and a right neighbour only if that one ends no further left.
            if (v->Align() == baWidth) {
                if (d > 0 && c->Left() > v->Left())
                    continue;
                if (d < 0 && v->Left() + v->Width() > c->Left() + c->Width())
                    continue;
            }
            return c;
        }
        return nullptr;
    };
    // In a container 200 wide, take A (baLeft, width 50), B (baWidth, left 60, width 30) and C
    // (baRight, left 150, width 40) on one row. The first pass puts A at 0 and B at 50; the second
    // puts C at 160 and makes B 110 wide.
    auto place = [&](int i, int d) {
        TqvbView* v = sorted[i].second;
        TqvbView* nb = neighbour(i, d);
        if (d > 0 && (v->Align() == baLeft || v->Align() == baWidth))
            v->SetLeft(nb ? nb->Left() + nb->Width() : 0);
        else if (v->Align() == baRight)
            v->SetLeft((nb ? nb->Left() : Width()) - v->Width());
        else if (d < 0 && v->Align() == baWidth)
            v->SetWidth((nb ? nb->Left() : Width()) - v->Left());
    };
    for (int i = 0; i < n; ++i)
        if (sorted[i].second->Align() == baLeft || sorted[i].second->Align() == baWidth)
            place(i, 1);
    // Must follow the left pass, because the width of a baWidth view is measured from the left
    // edge set there.
    for (int i = n - 1; i >= 0; --i)
        if (sorted[i].second->Align() == baRight || sorted[i].second->Align() == baWidth)
            place(i, -1);
    // These need only the container's size. In the passes above, such views still counted as
    // neighbours at their earlier position.
    for (TqvbComponent* c : children_) {
        auto* v = dynamic_cast<TqvbView*>(c);
        if (!v)
            continue;
        switch (v->Align()) {
        case baCenter: v->SetLeft((Width() - v->Width()) / 2); break;
        case baBottom: v->SetTop(Height() - v->Height()); break;
        case baClient: v->SetBounds(0, 0, Width(), Height()); break;
        default: break;
        }
    }
}

// TqvbReportComponent ------------------------------------------------------------

void TqvbReportComponent::PrepareForPrint()
{
    // Right and Bottom hold the width and height here, not edges, and RestoreAfterPrint reads them
    // so. There is one slot: a second call before the restore overwrites the first bounds.
    saved_ = {Left(), Top(), Width(), Height()};
}

void TqvbReportComponent::RestoreAfterPrint()
{
    // Needs an earlier PrepareForPrint; without one the saved values are zeros and the object
    // would shrink to nothing at the origin.
    SetBounds(saved_.Left, saved_.Top, saved_.Right, saved_.Bottom);
}

void TqvbReportComponent::GetAbsBounds(TqvbFloatRect& rect) const
{
    MakeRect(rect, GetAbsLeft(), GetAbsTop(), GetAbsLeft() + Width(), GetAbsTop() + Height());
}

// TqvbDialogComponent ------------------------------------------------------------

TqvbDialogComponent::TqvbDialogComponent(TComponent* owner) : TqvbReportComponent(owner)
{
    SetShownInPreview(false);
    SetWidth(28);
    SetHeight(28);
}

TqvbDialogComponent::~TqvbDialogComponent()
{
    if (component_)
        component_->Free();
}

void TqvbDialogComponent::DrawOnCanvas(TCanvas* canvas, Extended, Extended, Extended, Extended)
{
    // Scale and offset are ignored: the icon is 28 by 28 pixels at the rounded position, and any
    // other size is reset on drawing.
    SetWidth(28);
    SetHeight(28);
    TRect r(static_cast<int>(std::lround(Left())), static_cast<int>(std::lround(Top())), 0, 0);
    r.Right = r.Left + 28;
    r.Bottom = r.Top + 28;
    canvas->Brush()->SetColor(clBtnFace);
    canvas->FillRect(r);
    RECT edge{r.Left, r.Top, r.Right, r.Bottom};
    DrawEdge(canvas->Handle(), &edge, EDGE_RAISED, BF_RECT);
    // The picture the object registry gives this class, from the objects'
    // images of the resource store.
    TqvbObjectCollection* registry = GetObjectRegistry();
    for (int i = 0; i < registry->Count(); ++i) {
        TqvbObjectItem* item = registry->GetItem(i);
        // The class must match exactly and have an image. Without such an entry only the raised
        // box and the name are drawn.
        if (item->ClassRef == ClassType() && item->ButtonImageIndex >= 0) {
            GetResourceStore()->GetObjectImages()->Draw(canvas, r.Left + 6, r.Top + 6, item->ButtonImageIndex);
            break;
        }
    }
    canvas->Brush()->SetColor(clWindow);
    canvas->Font()->SetName("Tahoma");
    canvas->Font()->SetSize(8);
    canvas->Font()->SetColor(clBlack);
    canvas->Font()->SetStyle(TFontStyles());
    int w = canvas->TextWidth(Name());
    // Centres the name under the box: a text 40 wide starts 6 pixels left of the box edge, since
    // 14 - 20 = -6.
    canvas->TextOut(r.Left + 14 - w / 2, r.Bottom + 4, Name());
}

void TqvbDialogComponent::DefineProperties(TFiler* filer)
{
    TqvbReportComponent::DefineProperties(filer);
    // The position is stored in whole pixels, so a left of 10.6 is written as 11.
    bool has = GetReport() != nullptr;
    filer->DefineProperty(
        "pLeft", [this](TReader* r) { SetLeft(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(std::lround(Left())); }, has);
    filer->DefineProperty(
        "pTop", [this](TReader* r) { SetTop(r->ReadInteger()); },
        [this](TWriter* w) { w->WriteInteger(std::lround(Top())); }, has);
}

void TqvbComponent::Publish(TPublisher&) {}

void TqvbReportComponent::Publish(TPublisher& p)
{
    // The value lives in the base class but is published from this level down.
    p.Property("Description", &TqvbReportComponent::Description, &TqvbReportComponent::SetDescription);
}
