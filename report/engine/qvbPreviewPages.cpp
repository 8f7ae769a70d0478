#include "report/engine/qvbPreviewPages.h"
#include "classlib/core/WinApi.h"
#include <cmath>
#include <optional>
#include <utility>
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbShapes.h"
#include "classlib/core/FormatSettings.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbXML.h"
#include "report/model/qvbXMLSerializer.h"

// Dictionary ---------------------------------------------------------------------------------

void TqvbDictionary::Reset()
{
    names_.clear();
    paths_.clear();
    shortNames_.clear();
}

void TqvbDictionary::Register(const String& shortName, const String& sourcePath, TqvbComponent* object)
{
    paths_.emplace_back(sourcePath, object);
    shortNames_.push_back(shortName);
    names_[AnsiLowerCase(shortName)] = static_cast<int>(paths_.size()) - 1;
}

String TqvbDictionary::NextFreeName(const String& stem) const
{
    auto taken = [&](int n) { return names_.count(AnsiLowerCase(stem + IntToStr(n))) != 0; };
    // Halving first finds the dense end of the names of a stem quickly.
    int n = 10000;
    while (n > 1 && !taken(n))
        n /= 2;
    while (taken(n))
        ++n;
    return stem + IntToStr(n);
}

String TqvbDictionary::RegisterUnique(const String& stem, const String& sourcePath, TqvbComponent* object)
{
    String name = NextFreeName(stem);
    Register(name, sourcePath, object);
    return name;
}

TqvbComponent* TqvbDictionary::SourceObject(const String& shortName) const
{
    auto it = names_.find(AnsiLowerCase(shortName));
    return it == names_.end() ? nullptr : paths_[it->second].second;
}

String TqvbDictionary::SourcePath(const String& shortName) const
{
    auto it = names_.find(AnsiLowerCase(shortName));
    return it == names_.end() ? String() : paths_[it->second].first;
}

// Prepared pages -----------------------------------------------------------------------------

TqvbPreviewPages::TqvbPreviewPages(TqvbReport* report)
    : TqvbCustomPreviewPages(report), document_(std::make_unique<TqvbXMLDocument>())
{
    document_->Root()->SetName("preparedreport");
    document_->AutoIndent = true;
}

TqvbPreviewPages::~TqvbPreviewPages()
{
    ClearPageCache();
}

bool TqvbPreviewPages::FinalPass() const { return !Engine || Engine->FinalPass; }

void TqvbPreviewPages::Clear()
{
    ClearPageCache();
    sourcePageList_.clear();
    counterparts_.clear();
    baseTexts_.clear();
    document_->Clear();
    // The outline's place was inside the document: new items start again
    // at its root.
    outline_.Position = nullptr;
    shortNames_.Reset();
    pictures_.Reset();
    CurrentPageIndex = -1;
    OutputPageIndex = -1;
    pendingXmlBytes_ = 0;
    pageBytes_.clear();
    ioStream_ = nullptr;
    partialLoad_ = false;
    passStartPage_ = -1;
    logicalRunLength_ = 0;
    NumberingBase = 0;
}

void TqvbPreviewPages::ClearPageCache() { openPages_.clear(); }

int TqvbPreviewPages::AddPicture(TObject* picture)
{
    return pictures_.StorePicture(dynamic_cast<TPicture*>(picture));
}

TqvbXMLItem* TqvbPreviewPages::PagesElement() { return document_->Root()->FindOrAddItem("previewpages"); }

TqvbXMLItem* TqvbPreviewPages::NumbersElement() { return document_->Root()->FindOrAddItem("logicalpagenumbers"); }

int TqvbPreviewPages::GetPageCount() const
{
    int i = document_->Root()->FindItemIndex("previewpages");
    return i < 0 ? 0 : document_->Root()->Items(i)->GetCount();
}

TqvbXMLItem* TqvbPreviewPages::CurrentPageElement()
{
    TqvbXMLItem* pages = PagesElement();
    if (CurrentPageIndex < 0 || CurrentPageIndex >= pages->GetCount())
        return nullptr;
    TqvbXMLItem* page = pages->Items(CurrentPageIndex);
    if (!page->Loaded())
        document_->LoadItem(page);
    return page;
}

void TqvbPreviewPages::SetCurrentPage(int index)
{
    CurrentPageIndex = index;
    OutputPageIndex = index;
}

void TqvbPreviewPages::StartGeneration()
{
    pageBytes_.clear();
    pictures_.SetFileMode(Report->PreviewOptions()->PictureCacheInFile);
    pictures_.SetFolder(Report->EngineOptions()->TempDir);
    document_->TempDir = Report->EngineOptions()->TempDir;
    Report->NotifyProgressStart(ptRunning);
}

void TqvbPreviewPages::FinishGeneration()
{
    ClearPageCache();
    counterparts_.clear();
    Report->NotifyProgressStop(ptRunning);
}

TqvbComponent* TqvbPreviewPages::Counterpart(TqvbComponent* object) const
{
    auto it = counterparts_.find(object);
    return it == counterparts_.end() ? nullptr : it->second.Copy;
}

void TqvbPreviewPages::ShareSource(TqvbComponent* copy, TqvbComponent* original)
{
    auto it = counterparts_.find(original);
    if (it != counterparts_.end())
        counterparts_[copy] = it->second;
}

void TqvbPreviewPages::CopyChildren(TqvbComponent* from, TqvbComponent* to, int sourceIndex, bool freshName)
{
    for (TqvbComponent* child : from->GetChildList())
        if (child->ShownInPreview())
            CopySourceObject(child, to, sourceIndex, freshName);
}

namespace {
// The object's stem followed by the first number no object of the source
// page has with it, as a report names a new object. The copy has no report,
// so the page it stands on is the scope, not the copy's parent alone.
void GiveUniqueName(TqvbComponent* copy, TqvbComponent* sourcePage)
{
    TStringList names;
    names.SetSorted(true);
    names.SetDuplicates(dupIgnore);
    names.Add(sourcePage->Name());
    for (TqvbComponent* c : sourcePage->GetAllObjects())
        if (c != copy)
            names.Add(c->Name());
    const String stem = copy->NameStem();
    int n = 1;
    while (names.IndexOf(stem + IntToStr(n)) >= 0)
        ++n;
    copy->SetName(stem + IntToStr(n));
}
} // namespace

void TqvbPreviewPages::CopySourceObject(TqvbComponent* object, TqvbComponent* to, int sourceIndex, bool freshName)
{
    auto* copy = static_cast<TqvbComponent*>(CreateComponent(object->ClassType(), to));
    {
        // The copy carries no picture: an output object without a picture
        // takes the one its ImageIndex names from the picture cache.
        auto* picture = dynamic_cast<TqvbPictureView*>(object);
        const bool stored = picture && picture->PictureStored();
        if (picture)
            picture->SetPictureStored(false);
        TScopeExit restore([&] {
            if (picture)
                picture->SetPictureStored(stored);
        });
        copy->Assign(object);
    }
    if (freshName)
        GiveUniqueName(copy, sourcePageList_[sourceIndex].get());
    else
        copy->SetName(object->Name());
    if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(copy)) {
        memo->SetDataSet(nullptr);
        memo->SetDataField(String());
    }
    String stem = dynamic_cast<TqvbBand*>(object) ? String("b") : AnsiLowerCase(object->NameStem().substr(0, 1));
    String shortName = shortNames_.RegisterUnique(stem, "Page" + IntToStr(sourceIndex) + "." + copy->Name(), copy);
    counterparts_[object] = {copy, shortName};
    TqvbXMLSerializer serializer(nullptr);
    baseTexts_[copy] =
        copy->WriteAllAttributes() ? String(copy->ClassName()) : serializer.ObjectToAttributeText(copy);
    CopyChildren(object, copy, sourceIndex, freshName);
}

// For hosts that add objects while the report runs (a script's or a
// program's own); no unit of the library calls it. The copy goes under its
// parent's copy when the parent has one, else onto the source page stored
// last; from then on the object is written as the differences from that
// copy. The copy and its children are named anew, unique on that page: an
// object made at run time may have no name or one a stored object already
// has, and a saved file finds its objects by the page and the name. A band
// takes the band stem and the children come along, as on a stored page, so
// that a band made during the run has its objects written as differences
// too rather than in full.
void TqvbPreviewPages::StoreSourceObject(TqvbComponent* object)
{
    if (!object || sourcePageList_.empty() || counterparts_.count(object) || !object->ShownInPreview())
        return;
    TqvbComponent* parent = object->Parent() ? Counterpart(object->Parent()) : nullptr;
    if (!parent)
        parent = sourcePageList_.back().get();
    CopySourceObject(object, parent, static_cast<int>(sourcePageList_.size()) - 1, true);
}

void TqvbPreviewPages::CachePicture(TqvbPictureView* view) { view->SetImageIndex(AddPicture(view->Picture())); }

void TqvbPreviewPages::StoreSourcePage(TqvbReportPage* page)
{
    auto copy = std::unique_ptr<TqvbReportPage>(
        static_cast<TqvbReportPage*>(CreateComponent(page->ClassType(), nullptr)));
    copy->Assign(page);
    copy->SetName(page->Name());
    int index = static_cast<int>(sourcePageList_.size());
    counterparts_[page] = {copy.get(), String()};
    TqvbReportPage* raw = copy.get();
    sourcePageList_.push_back(std::move(copy));
    CopyChildren(page, raw, index);
}

void TqvbPreviewPages::CheckUnload()
{
    const TqvbEngineOptions* options = Report->EngineOptions();
    if (!options->UseFileCache)
        return;
    if (pendingXmlBytes_ <= static_cast<Int64>(options->MaxMemSize) * 1048576)
        return;
    TqvbXMLItem* pages = PagesElement();
    for (int i = pages->GetCount() - 2; i >= 0; --i) {
        TqvbXMLItem* page = pages->Items(i);
        if (!page->Loaded())
            break;
        if (page->Unloadable())
            document_->UnloadItem(page);
    }
    pendingXmlBytes_ = 0;
}

void TqvbPreviewPages::StartOutputPage(TqvbReportPage* page)
{
    TqvbXMLItem* pages = PagesElement();
    CheckUnload();
    ++CurrentPageIndex;
    if (CurrentPageIndex < pages->GetCount() && PageAddMode != pamAppend) {
        OutputPageIndex = CurrentPageIndex;
        return;
    }
    int source = -1;
    for (int i = 0; i < static_cast<int>(sourcePageList_.size()); ++i)
        if (Counterpart(page) == sourcePageList_[i].get())
            source = i;
    TqvbXMLItem* item = pages->AddNewItem();
    item->SetName("page" + IntToStr(source));
    if (pages->GetCount() > 2)
        item->SetUnloadable(true);
    PageAddMode = pamOverwrite;
    // Told after the index moves to the page added: in the add mode the
    // index before it can name an earlier page, and the progress would
    // show that page's number.
    CurrentPageIndex = pages->GetCount() - 1;
    OutputPageIndex = CurrentPageIndex;
    Report->NotifyProgress(ptRunning, CurrentPageIndex + 1);
    AddLogicalPage();
}

Int64 TqvbPreviewPages::AppendTo(TqvbXMLItem* parent, TqvbComponent* object)
{
    if (!object->Visible() || !object->ShownInPreview())
        return 0;
    TqvbXMLItem* item = parent->AddNewItem();
    String text;
    auto it = counterparts_.find(object);
    if (it != counterparts_.end()) {
        TqvbComponent* source = it->second.Copy;
        item->SetName(it->second.ShortName);
        if (!FinalPass())
            object->DiffCommonAttributes(source, text);
        else if (object->WriteAllAttributes())
            object->FullAttributeText(source, text);
        else
            object->DiffAttributes(source, text);
    } else {
        item->SetName(object->ClassName());
        object->FullAttributeText(nullptr, text);
    }
    item->SetText(text);
    pendingXmlBytes_ += static_cast<Int64>(item->Name().size() + text.size() + 64);
    Int64 cost = LoadCost(item->Name(), text.size());
    for (TqvbComponent* child : object->GetChildList())
        cost += AppendTo(item, child);
    return cost;
}

namespace {
// What one object built from a stored item takes in memory beyond its
// text (its fonts, frame, lists and attributes).
constexpr Int64 kObjectLoadBytes = 4096;
} // namespace

Int64 TqvbPreviewPages::LoadCost(const String& name, std::size_t textSize) const
{
    // An object is built from its source object's full text followed by
    // its own differences: a few bytes stored may stand for a long text.
    Int64 cost = static_cast<Int64>(name.size() + textSize) + kObjectLoadBytes;
    if (TqvbComponent* source = shortNames_.SourceObject(name))
        if (auto it = baseTexts_.find(source); it != baseTexts_.end())
            cost += static_cast<Int64>(it->second.size());
    return cost;
}

Int64 TqvbPreviewPages::SubtreeLoadCost(const TqvbXMLItem* item) const
{
    // Iterative: a damaged file may nest items deeply.
    Int64 cost = 0;
    std::vector<const TqvbXMLItem*> pending{item};
    while (!pending.empty()) {
        const TqvbXMLItem* at = pending.back();
        pending.pop_back();
        for (int i = 0; i < at->GetCount(); ++i) {
            const TqvbXMLItem* child = at->Items(i);
            cost += LoadCost(child->Name(), child->Text().size());
            pending.push_back(child);
        }
    }
    return cost;
}

namespace {
// What one output page may take, as the pages reckon what loading it again
// costs: its text, the texts of the source objects its objects are built
// from, and the objects (about as much in memory). A printed page takes some kilobytes; an
// endless page or a page of bands of no height takes a band's worth a
// record, tens of thousands of records of a dozen objects before it is
// this full, more than a page is read or printed at. Subreports printed
// beside each other that lead on to each other (each level running two of
// the next) would write over the same page without end and take memory
// until none is left: the run stops with an error when a page is this
// full, whatever its bands hold.
constexpr Int64 kMaxPageBytes = Int64(128) << 20;
} // namespace

void TqvbPreviewPages::AppendObject(TqvbComponent* object)
{
    if (TqvbXMLItem* page = CurrentPageElement()) {
        Int64& taken = pageBytes_[page];
        if (taken >= kMaxPageBytes)
            throw Exception(Format("Страница %d отчёта больше %d МБ: отчёт не строится дальше", CurrentPageIndex + 1,
                                   static_cast<int>(kMaxPageBytes >> 20)));
        taken += AppendTo(page, object);
    }
}

// Passes and logical numbers -------------------------------------------------------------------

void TqvbPreviewPages::AddLogicalPage()
{
    if (Engine && Engine->FinalPass && Engine->GetDoublePass())
        return; // the first pass of two numbered the pages already
    ++logicalRunLength_;
    NumbersElement()->AddNewItem()->SetName("page");
    TqvbXMLItem* numbers = NumbersElement();
    numbers->Items(numbers->GetCount() - 1)->SetAttribute("n", IntToStr(logicalRunLength_));
}

void TqvbPreviewPages::CloseLogicalPageRun()
{
    if (Engine && Engine->FinalPass && Engine->GetDoublePass())
        return;
    TqvbXMLItem* numbers = NumbersElement();
    for (int i = CurrentPageIndex; i > passStartPage_ && i >= 0; --i) {
        if (i >= numbers->GetCount())
            continue;
        TqvbXMLItem* item = numbers->Items(i);
        item->SetAttribute("t", IntToStr(logicalRunLength_));
        if (item->GetAttribute("n") == "1")
            break;
    }
    logicalRunLength_ = 0;
}

int TqvbPreviewPages::GetLogicalPageNumber()
{
    TqvbXMLItem* numbers = NumbersElement();
    if (CurrentPageIndex >= 0 && CurrentPageIndex < numbers->GetCount())
        return StrToIntDef(numbers->Items(CurrentPageIndex)->GetAttribute("n"), 0);
    return CurrentPageIndex - NumberingBase + 1;
}

int TqvbPreviewPages::GetLogicalPageTotal()
{
    TqvbXMLItem* numbers = NumbersElement();
    if (CurrentPageIndex >= 0 && CurrentPageIndex < numbers->GetCount())
        return StrToIntDef(numbers->Items(CurrentPageIndex)->GetAttribute("t"), 0);
    return (Engine ? Engine->TotalPages : 0) - NumberingBase;
}

void TqvbPreviewPages::MarkPassStart()
{
    passStartPage_ = GetPageCount() - 1;
    if (passStartPage_ >= 0) {
        int saved = CurrentPageIndex;
        CurrentPageIndex = passStartPage_;
        passStartObject_ = GetObjectCount();
        CurrentPageIndex = saved;
    }
    CloseLogicalPageRun();
}

void TqvbPreviewPages::DiscardFirstPass()
{
    ClearPageCache();
    TqvbXMLItem* root = document_->Root();
    if (passStartPage_ == -1) {
        for (int i = 0; i < root->GetCount(); ++i) {
            TqvbXMLItem* item = root->Items(i);
            if (SameText(item->Name(), "anchors") || SameText(item->Name(), "logicalpagenumbers"))
                continue;
            item->Clear();
        }
        outline_.Position = nullptr; // the headings of the first pass are gone
    } else {
        TqvbXMLItem* pages = PagesElement();
        TqvbXMLItem* page = pages->Items(passStartPage_);
        if (!page->Loaded())
            document_->LoadItem(page);
        while (page->GetCount() > passStartObject_)
            delete page->Items(page->GetCount() - 1);
        while (pages->GetCount() > passStartPage_ + 1)
            delete pages->Items(pages->GetCount() - 1);
    }
    CloseLogicalPageRun();
    CurrentPageIndex = passStartPage_;
    OutputPageIndex = CurrentPageIndex;
    pendingXmlBytes_ = 0;
    pageBytes_.clear(); // the pages the first pass built are gone
}

// Keep-together ------------------------------------------------------------------------------

int TqvbPreviewPages::GetObjectCount()
{
    TqvbXMLItem* page = CurrentPageElement();
    return page ? page->GetCount() : 0;
}

namespace {
// The element DetachObjects puts a keep block's objects aside in.
const char* const kCutStore = "cutted";
} // namespace

void TqvbPreviewPages::DetachObjects(int fromIndex)
{
    DetachObjectsInto(fromIndex, kCutStore);
}

void TqvbPreviewPages::DetachObjectsInto(int fromIndex, const String& store)
{
    TqvbXMLItem* page = CurrentPageElement();
    if (!page)
        return;
    TqvbXMLItem* cut = document_->Root()->FindOrAddItem(store);
    while (page->GetCount() > fromIndex)
        cut->AddItem(page->Items(fromIndex));
}

namespace {
// Attribute numbers are written with the locale's separator; either reads.
Extended ReadFloatAttribute(const TqvbXMLItem* item, const char* name)
{
    String s = item->GetAttribute(name);
    if (s.empty())
        return 0;
    for (char& c : s)
        if (c == ',' || c == '.')
            c = FormatSettings.DecimalSeparator;
    return StrToFloatDef(s, 0);
}
} // namespace

void TqvbPreviewPages::ReattachObjects(Extended newLeft, Extended newTop)
{
    Extended left = newLeft, top = newTop; // kept when nothing was put aside
    CutObjectsPlace(left, top);
    AttachStoredObjects(kCutStore, newLeft - left, newTop - top);
}

void TqvbPreviewPages::AttachStoredObjects(const String& store, Extended dx, Extended dy)
{
    TqvbXMLItem* root = document_->Root();
    int i = root->FindItemIndex(store);
    if (i < 0)
        return;
    TqvbXMLItem* cut = root->Items(i);
    TqvbXMLItem* page = CurrentPageElement();
    if (page) {
        while (cut->GetCount() > 0) {
            TqvbXMLItem* item = cut->Items(0);
            item->SetAttribute("l", FloatToStr(ReadFloatAttribute(item, "l") + dx));
            item->SetAttribute("t", FloatToStr(ReadFloatAttribute(item, "t") + dy));
            page->AddItem(item);
        }
    }
    delete cut;
}

bool TqvbPreviewPages::HasStoredObjects(const String& store)
{
    TqvbXMLItem* root = document_->Root();
    int i = root->FindItemIndex(store);
    return i >= 0 && root->Items(i)->GetCount() > 0;
}

bool TqvbPreviewPages::CutObjectsPlace(Extended& left, Extended& top)
{
    TqvbXMLItem* root = document_->Root();
    int i = root->FindItemIndex(kCutStore);
    if (i < 0 || root->Items(i)->GetCount() == 0)
        return false;
    left = ReadFloatAttribute(root->Items(i)->Items(0), "l");
    top = ReadFloatAttribute(root->Items(i)->Items(0), "t");
    return true;
}

bool TqvbPreviewPages::PageHasBand(TqvbBand* band)
{
    TqvbXMLItem* page = CurrentPageElement();
    if (!page)
        return false;
    TqvbComponent* copy = Counterpart(band);
    for (int i = 0; i < page->GetCount(); ++i) {
        TqvbComponent* source = shortNames_.SourceObject(page->Items(i)->Name());
        if (!source)
            continue;
        if (source == copy)
            return true;
        if (dynamic_cast<TqvbPageFooter*>(band) && dynamic_cast<TqvbPageFooter*>(source))
            return true;
        if (dynamic_cast<TqvbColumnFooter*>(band) && dynamic_cast<TqvbColumnFooter*>(source))
            return true;
    }
    return false;
}

Extended TqvbPreviewPages::GetLowestBandBottom()
{
    TqvbXMLItem* page = CurrentPageElement();
    Extended result = 0;
    if (!page)
        return 0;
    for (int i = 0; i < page->GetCount(); ++i) {
        TqvbXMLItem* item = page->Items(i);
        TqvbComponent* source = shortNames_.SourceObject(item->Name());
        if (!dynamic_cast<TqvbBand*>(source) || dynamic_cast<TqvbPageFooter*>(source) ||
            dynamic_cast<TqvbOverlay*>(source))
            continue;
        Extended top = item->GetAttribute("t").empty() ? source->Top() : ReadFloatAttribute(item, "t");
        Extended height = item->GetAttribute("h").empty() ? source->Height() : ReadFloatAttribute(item, "h");
        result = std::max(result, top + height);
    }
    return result;
}

// The source page keeps no base text of its own to write the size into:
// output pages are rebuilt from the page object, which takes it here.
void TqvbPreviewPages::SetSourcePageSize(TqvbReportPage* page, Extended width, Extended height)
{
    auto* copy = dynamic_cast<TqvbReportPage*>(Counterpart(page));
    if (!copy)
        return;
    copy->SetPaperSize(256);
    copy->SetPaperWidth(width / qvbMillimetre);
    copy->SetPaperHeight(height / qvbMillimetre);
}

// Rebuilding pages -----------------------------------------------------------------------------

void TqvbPreviewPages::BuildObjects(TqvbXMLItem* item, TqvbComponent* parent)
{
    TqvbXMLSerializer serializer(nullptr);
    for (int i = 0; i < item->GetCount(); ++i) {
        TqvbXMLItem* child = item->Items(i);
        TqvbComponent* source = shortNames_.SourceObject(child->Name());
        TqvbComponent* object;
        if (source) {
            object = serializer.ReadComponentStr(parent, baseTexts_[source] + " " + child->Text(), false);
            object->SetName(source->Name());
            if (auto* picture = dynamic_cast<TqvbPictureView*>(object); picture && !picture->Picture()->Graphic())
                pictures_.RestorePicture(picture);
        } else {
            object = serializer.ReadComponentStr(parent, child->Name() + " " + child->Text(), false);
        }
        BuildObjects(child, object);
    }
}

// "page12" -> 12; -1 for anything else.
int SourceIndexOfPageElement(const String& name)
{
    if (name.size() < 5 || !SameText(name.substr(0, 4), "page"))
        return -1;
    for (std::size_t i = 4; i < name.size(); ++i)
        if (name[i] < '0' || name[i] > '9')
            return -1;
    return name.size() > 9 ? -1 : StrToInt(name.substr(4));
}

TClass WholePageClass(const String& name)
{
    TClass cls = GetClass(name);
    return cls && cls->InheritsFrom(TqvbReportPage::StaticClass()) ? cls : nullptr;
}

TqvbReportPage* TqvbPreviewPages::LoadPage(int index)
{
    if (GetPageCount() == 0)
        return nullptr;
    bool running = Engine && Engine->Running;
    if (!running) {
        for (std::size_t i = 0; i < openPages_.size(); ++i)
            if (openPages_[i].first == index) {
                std::swap(openPages_[i], openPages_[0]);
                return openPages_[0].second.get();
            }
    }
    TqvbXMLItem* item = PagesElement()->Items(index);
    if (!item->Loaded())
        document_->LoadItem(item);
    if (XMLItemDepth(item) > MaxObjectDepth)
        throw TqvbInvalidXMLException(SInvalidXMLFormat);
    // A page no run could have made (a damaged or hostile file) is refused
    // before its objects are built, not painted at any cost. A run stops
    // at the first band past the bound, so the page it keeps may hold that
    // band beyond it: twice the bound is none a run made.
    if (SubtreeLoadCost(item) > 2 * kMaxPageBytes)
        throw Exception(Format("Страница %d отчёта больше %d МБ: она не показывается", index + 1,
                               static_cast<int>(kMaxPageBytes >> 19)));
    std::unique_ptr<TqvbReportPage> page;
    if (TClass whole = WholePageClass(item->Name())) {
        page.reset(static_cast<TqvbReportPage*>(CreateComponent(whole, nullptr)));
        TqvbXMLSerializer serializer(nullptr);
        serializer.ReadRootComponent(page.get(), item);
    } else {
        int source = SourceIndexOfPageElement(item->Name());
        if (source < 0 || source >= SourcePageCount())
            throw TqvbInvalidXMLException(SInvalidXMLFormat);
        TqvbReportPage* from = sourcePageList_[static_cast<std::size_t>(source)].get();
        page.reset(static_cast<TqvbReportPage*>(CreateComponent(from->ClassType(), nullptr)));
        page->Assign(from);
        BuildObjects(item, page.get());
    }
    page->ArrangeAlignedChildren();
    TqvbReportPage* result = page.get();
    openPages_.insert(openPages_.begin(), {index, std::move(page)});
    int limit = Report->PreviewOptions()->PagesInCache;
    if (openPages_.size() > 1 && static_cast<int>(openPages_.size()) > limit) {
        int dropped = openPages_.back().first;
        if (Report->EngineOptions()->UseFileCache) {
            TqvbXMLItem* old = PagesElement()->Items(dropped);
            if (old->Unloadable() && old->Loaded())
                document_->UnloadItem(old);
        }
        openPages_.pop_back();
    }
    return result;
}

void TqvbPreviewPages::GetPageExtent(int index, int& width, int& height)
{
    width = height = 0;
    if (index < 0 || index >= GetPageCount())
        return;
    TqvbXMLItem* item = PagesElement()->Items(index);
    TqvbReportPage* page = nullptr;
    if (WholePageClass(item->Name()))
        page = LoadPage(index);
    else {
        int source = SourceIndexOfPageElement(item->Name());
        if (source >= 0 && source < SourcePageCount())
            page = sourcePageList_[source].get();
    }
    if (page) {
        width = static_cast<int>(std::lround(page->PageWidthPixels()));
        height = static_cast<int>(std::lround(page->PageHeightPixels()));
    }
}

namespace {
// Whether a view is to be drawn: its rectangle, widened by 20 pixels on
// every side, meets the canvas's clipping region (a metafile records
// everything); a printer takes only printable views.
bool IsObjectOnCanvas(TqvbView* view, TCanvas* canvas, bool printing, Extended scaleX, Extended scaleY,
                      Extended offsetX, Extended offsetY)
{
    if (printing && !view->Printable())
        return false;
    if (dynamic_cast<TMetafileCanvas*>(canvas))
        return true;
    const int dx = static_cast<int>(std::nearbyint(offsetX)), dy = static_cast<int>(std::nearbyint(offsetY));
    RECT r{static_cast<int>(std::nearbyint(view->GetAbsLeft() * scaleX)) - 20 + dx,
           static_cast<int>(std::nearbyint(view->GetAbsTop() * scaleY)) - 20 + dy,
           static_cast<int>(std::nearbyint((view->GetAbsLeft() + view->Width()) * scaleX + 20)) + dx,
           static_cast<int>(std::nearbyint((view->GetAbsTop() + view->Height()) * scaleY + 20)) + dy};
    return RectVisible(canvas->Handle(), &r) != FALSE;
}

// Narrows a canvas's clipping to a rectangle for its lifetime and then
// gives the canvas back the clipping it had (or none).
class TClipScope {
public:
    TClipScope(TCanvas* canvas, const RECT& r) : dc_(canvas->Handle()), saved_(CreateRectRgn(0, 0, 0, 0))
    {
        if (GetClipRgn(dc_, saved_) != 1) {
            DeleteObject(saved_);
            saved_ = nullptr;
        }
        IntersectClipRect(dc_, r.left, r.top, r.right, r.bottom);
    }
    ~TClipScope()
    {
        SelectClipRgn(dc_, saved_);
        if (saved_)
            DeleteObject(saved_);
    }
    TClipScope(const TClipScope&) = delete;
    TClipScope& operator=(const TClipScope&) = delete;

private:
    HDC dc_;
    HRGN saved_;
};

// Swaps a page's margins for its lifetime.
class TMirrorScope {
public:
    TMirrorScope(TqvbReportPage* page, bool mirror) : page_(mirror ? page : nullptr)
    {
        if (page_)
            std::swap(page_->LeftMargin, page_->RightMargin);
    }
    ~TMirrorScope()
    {
        if (page_)
            std::swap(page_->LeftMargin, page_->RightMargin);
    }
    TMirrorScope(const TMirrorScope&) = delete;
    TMirrorScope& operator=(const TMirrorScope&) = delete;

private:
    TqvbReportPage* page_;
};
} // namespace

void TqvbPreviewPages::PaintPage(int index, TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                 Extended offsetY)
{
    TqvbReportPage* page = LoadPage(index);
    if (!page)
        return;
    TMirrorScope mirror(page, page->MirrorMargins && index % 2 == 1);
    const bool printing = dynamic_cast<TqvbPrinterCanvas*>(canvas) != nullptr;
    // A printer clips to its paper by itself; a screen or bitmap canvas
    // must not be painted beyond the page.
    std::optional<TClipScope> clip;
    if (!printing)
        clip.emplace(canvas, RECT{static_cast<int>(std::nearbyint(offsetX)), static_cast<int>(std::nearbyint(offsetY)),
                                  static_cast<int>(std::nearbyint(page->PaperWidth() * qvbMillimetre * scaleX + offsetX)) - 1,
                                  static_cast<int>(std::nearbyint(page->PaperHeight() * qvbMillimetre * scaleY + offsetY)) - 1});
    page->SetPrintingFlag(printing);
    page->PaintBackground(canvas, scaleX, scaleY, offsetX, offsetY);
    offsetX += page->LeftMargin * qvbMillimetre * scaleX;
    offsetY += page->TopMargin * qvbMillimetre * scaleY;
    for (TqvbComponent* c : page->GetAllObjects()) {
        auto* view = dynamic_cast<TqvbView*>(c);
        if (!view || !IsObjectOnCanvas(view, canvas, printing, scaleX, scaleY, offsetX, offsetY))
            continue;
        view->SetPrintingFlag(printing);
        if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(view)) {
            memo->TotalPages = GetPageCount();
            memo->CopyNo = CurrentCopy;
            memo->OutputScale = SheetScale;
        }
        view->DrawOnCanvas(canvas, scaleX, scaleY, offsetX, offsetY);
        view->SetPrintingFlag(false);
    }
    page->SetPrintingFlag(false);
}

String TqvbPreviewPages::SaveToText()
{
    TStringStream s;
    document_->SaveToStream(&s);
    return s.DataString();
}

// Outline and anchors ----------------------------------------------------------------------------

namespace {
bool SameAnchorText(const String& a, const String& b)
{
    return CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                          static_cast<int>(b.size())) == CSTR_EQUAL;
}

void MoveDown(TqvbXMLItem* item, int delta)
{
    item->SetAttribute("page", IntToStr(StrToInt(item->GetAttribute("page")) + 1));
    item->SetAttribute("top", IntToStr(StrToInt(item->GetAttribute("top")) + delta));
    for (int i = 0; i < item->GetCount(); ++i)
        MoveDown(item->Items(i), delta);
}
} // namespace

TqvbOutline::TqvbOutline(TqvbPreviewPages* pages) : TqvbCustomOutline(pages), pages_(pages) {}

int TqvbOutline::GetChildCount() const { return Position ? Position->GetCount() : 0; }

void TqvbOutline::AddItem(const String& text, int top)
{
    if (!Position)
        LevelRoot();
    TqvbXMLItem* item = Position->AddNewItem();
    item->SetName("item");
    item->SetAttribute("text", text);
    item->SetAttribute("page", IntToStr(pages_->CurrentPageIndex));
    item->SetAttribute("top", IntToStr(top));
    Position = item;
}

void TqvbOutline::EnterChild(int index) { Position = Position->Items(index); }

void TqvbOutline::LevelRoot() { Position = pages_->Document()->Root()->FindOrAddItem("outline"); }

void TqvbOutline::LevelUp()
{
    if (Position && Position->Parent() && !SameText(Position->Name(), "outline"))
        Position = Position->Parent();
}

void TqvbOutline::ReadItem(int index, String& text, int& page, int& top) const
{
    TqvbXMLItem* item = Position->Items(index);
    text = item->GetAttribute("text");
    if (!item->GetAttribute("page").empty())
        page = StrToInt(item->GetAttribute("page"));
    if (!item->GetAttribute("top").empty())
        top = StrToInt(item->GetAttribute("top"));
}

TqvbXMLItem* TqvbOutline::GetLastChild() const
{
    return Position && Position->GetCount() > 0 ? Position->Items(Position->GetCount() - 1) : nullptr;
}

void TqvbOutline::ShiftItemsAfter(TqvbXMLItem* item, int newTop)
{
    if (!item || !item->Parent())
        return;
    TqvbXMLItem* parent = item->Parent();
    int i = parent->IndexOfItem(item);
    if (i < 0 || i + 1 >= parent->GetCount())
        return;
    TqvbXMLItem* next = parent->Items(i + 1);
    MoveDown(next, newTop - StrToInt(next->GetAttribute("top")));
}

void TqvbPreviewPages::AddAnchor(const String& text)
{
    TqvbXMLItem* item = document_->Root()->FindOrAddItem("anchors")->AddNewItem();
    item->SetName("item");
    item->SetAttribute("text", text);
    item->SetAttribute("page", IntToStr(CurrentPageIndex));
    item->SetAttribute("top", IntToStr(Engine ? static_cast<int>(std::lround(Engine->CurY)) : 0));
}

TqvbXMLItem* TqvbPreviewPages::FindAnchor(const String& text)
{
    int at = document_->Root()->FindItemIndex("anchors");
    if (at < 0)
        return nullptr;
    TqvbXMLItem* anchors = document_->Root()->Items(at);
    for (int i = anchors->GetCount() - 1; i >= 0; --i)
        if (SameAnchorText(anchors->Items(i)->GetAttribute("text"), text))
            return anchors->Items(i);
    return nullptr;
}

int TqvbPreviewPages::GetAnchorPage(const String& text)
{
    TqvbXMLItem* anchor = FindAnchor(text);
    return anchor ? StrToInt(anchor->GetAttribute("page")) + 1 : 1;
}

int TqvbPreviewPages::GetLastAnchorIndex()
{
    int at = document_->Root()->FindItemIndex("anchors");
    return at < 0 ? -1 : document_->Root()->Items(at)->GetCount() - 1;
}

void TqvbPreviewPages::MoveAnchorsDown(int index, int newTop)
{
    int at = document_->Root()->FindItemIndex("anchors");
    if (at < 0)
        return;
    TqvbXMLItem* anchors = document_->Root()->Items(at);
    if (index + 1 < 0 || index + 1 >= anchors->GetCount())
        return;
    int delta = newTop - StrToInt(anchors->Items(index + 1)->GetAttribute("top"));
    for (int i = index + 1; i < anchors->GetCount(); ++i) {
        TqvbXMLItem* a = anchors->Items(i);
        a->SetAttribute("page", IntToStr(StrToInt(a->GetAttribute("page")) + 1));
        a->SetAttribute("top", IntToStr(StrToInt(a->GetAttribute("top")) + delta));
    }
}
