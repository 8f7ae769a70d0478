// Prepared-report files (".qp3"): the XML tree of the prepared pages plus
// four elements the tree alone does not carry.
//
//   element (under "preparedreport")  content
//   "previewpages"        one element per output page: "page<N>" (objects
//                         stored as differences from source page N) or a
//                         whole page named by its class; ld="0" marks pages
//                         from the third on, read on demand after a
//                         partial load
//   "logicalpagenumbers"  "page" per output page: n = number, t = total
//   "outline", "anchors"  "item" trees: text, page (0-based), top (pixels)
//   "report"              one element named by the report's class:
//                         DotMatrixReport, PreviewOptions.OutlineVisible,
//                         PreviewOptions.OutlineWidth, ReportOptions.Name
//   "sourcepages"         the source pages as component trees (element
//                         name = class name)
//   "dictionary"          per short name (sorted) an element of that name
//                         whose one attribute name is the source path
//                         "Page<N>.<object name>"
//   "picturecache"        "item" per picture: stream = its bytes in hex
//
// A load builds a complete second store first and takes its contents over
// only when every part of it read: a damaged or foreign file leaves the
// pages being shown as they were.
#include <algorithm>
#include <memory>
#include "classlib/controls/Dialogs.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbOptions.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbXML.h"
#include "report/model/qvbXMLSerializer.h"

namespace {

const char* const NotAReportText = "Файл не является подготовленным отчётом или повреждён";

constexpr int MaxPreparedDepth = 256;

[[noreturn]] void Damaged(const String& detail)
{
    throw EqvbFileError(String(NotAReportText) + ": " + detail);
}

// Runs a file dialog for ".qp3" files and frees it, whatever happens.
String RunPreparedFileDialog(TOpenDialog* dialog, TOpenOptions options)
{
    std::unique_ptr<TOpenDialog, void (*)(TOpenDialog*)> owned(dialog, [](TOpenDialog* d) { d->Free(); });
    dialog->SetOptions(options);
    dialog->SetFilter(GetText("clQP3files") + " (*.qp3)|*.qp3");
    return dialog->Execute() ? dialog->FileName() : String();
}

// Every object element of a page (read so far) names a source object or a
// report class: anything else could not be built when the page is shown.
void CheckObjectElements(TqvbXMLItem* item, const TqvbDictionary& names, int page)
{
    for (int i = 0; i < item->GetCount(); ++i) {
        TqvbXMLItem* child = item->Items(i);
        if (!names.SourceObject(child->Name())) {
            TClass cls = FindClass(child->Name());
            if (!cls || !cls->InheritsFrom(TqvbComponent::StaticClass()))
                Damaged("на странице " + IntToStr(page + 1) + " неизвестный объект <" + child->Name() + ">");
        }
        CheckObjectElements(child, names, page);
    }
}

} // namespace

String ExecuteSavePreparedDialog()
{
    TOpenOptions options = TOpenOptions{ofHideReadOnly, ofEnableSizing, ofNoChangeDir};
    String name = RunPreparedFileDialog(New<TSaveDialog>(Application), options);
    return name.empty() ? name : ChangeFileExt(name, ".qp3");
}

String ExecuteOpenPreparedDialog()
{
    return RunPreparedFileDialog(New<TOpenDialog>(nullptr), TOpenOptions{ofHideReadOnly, ofNoChangeDir});
}

void TqvbPreviewPages::SaveToFile(const String& fileName)
{
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TqvbPreviewPages::SaveToStream(TStream* stream)
{
    // Pages not read yet are brought back from their stream while the
    // document is written. Written into that same stream they would be read
    // from what the save has already overwritten: they are all read first,
    // and the save starts where the caller put the stream.
    if (partialLoad_ && stream == ioStream_) {
        const Int64 start = stream->Position();
        TqvbXMLItem* pages = PagesElement();
        for (int i = 0; i < pages->GetCount(); ++i)
            if (!pages->Items(i)->Loaded())
                document_->LoadItem(pages->Items(i));
        stream->SetPosition(start);
    }
    TStream* const source = ioStream_;
    ioStream_ = stream;
    TScopeExit restore([&] { ioStream_ = source; });
    TqvbXMLItem* root = document_->Root();
    PagesElement();

    TqvbXMLItem* report = root->FindOrAddItem("report");
    report->Clear();
    TqvbXMLItem* settings = report->AddNewItem();
    settings->SetName(Report->ClassName());
    settings->SetAttribute("DotMatrixReport", VariantToXMLText(Report->DotMatrixReport));
    settings->SetAttribute("PreviewOptions.OutlineVisible",
                           VariantToXMLText(Report->PreviewOptions()->OutlineVisible));
    settings->SetAttribute("PreviewOptions.OutlineWidth", IntToStr(Report->PreviewOptions()->OutlineWidth));
    settings->SetAttribute("ReportOptions.Name", Report->ReportOptions()->Name);

    TqvbXMLItem* sources = root->FindOrAddItem("sourcepages");
    sources->Clear();
    TqvbXMLSerializer serializer(nullptr);
    for (const auto& page : sourcePageList_)
        serializer.WriteRootComponent(page.get(), true, false, sources->AddNewItem());

    TqvbXMLItem* dictionary = root->FindOrAddItem("dictionary");
    dictionary->Clear();
    std::vector<String> names = shortNames_.Names();
    std::sort(names.begin(), names.end());
    for (const String& name : names) {
        TqvbXMLItem* item = dictionary->AddNewItem();
        item->SetName(name);
        item->SetAttribute("name", shortNames_.SourcePath(name));
    }

    pictures_.WriteElement(root->FindOrAddItem("picturecache"));
    document_->SaveToStream(stream);
}

bool TqvbPreviewPages::LoadFromFile(const String& fileName, bool raiseIfMissing)
{
    CheckNotDeviceName(fileName);
    bool exists = FileExists(fileName);
    if (exists || raiseIfMissing) {
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(&stream, false);
    }
    return exists;
}

void TqvbPreviewPages::LoadFromStream(TStream* stream, bool allowPartialLoading)
{
    TqvbPreviewPages loaded(Report);
    loaded.document_->TempDir = Report->EngineOptions()->TempDir;
    // Until everything is read the stream stays the caller's: a failed
    // load must not free it with the store that read it.
    TScopeExit giveBack([&] { loaded.document_->ReleaseSourceStream(); });
    try {
        loaded.document_->LoadFromStream(stream, allowPartialLoading);
    } catch (const Exception& e) {
        Damaged(e.Message);
    }
    // Outlines nest a level per group, pages a few levels of objects: a
    // document nested far deeper is damaged.
    if (XMLItemDepth(loaded.document_->Root()) > MaxPreparedDepth)
        Damaged(SInvalidXMLFormat);
    if (!SameText(loaded.document_->Root()->Name(), "preparedreport"))
        Damaged("корневой элемент <" + loaded.document_->Root()->Name() + ">");
    try {
        loaded.RebuildFromDocument();
    } catch (const EqvbFileError&) {
        throw;
    } catch (const Exception& e) {
        Damaged(e.Message);
    }

    // Everything read: the loaded store becomes this one. Read again from
    // the stream this store holds, the stream now belongs to the new
    // document and must not go with the old one.
    giveBack.Dismiss();
    if (document_->SourceStream() == stream)
        document_->ReleaseSourceStream();
    Clear();
    std::swap(document_, loaded.document_);
    std::swap(sourcePageList_, loaded.sourcePageList_);
    std::swap(baseTexts_, loaded.baseTexts_);
    std::swap(shortNames_, loaded.shortNames_);
    pictures_.Swap(loaded.pictures_);
    document_->AutoIndent = true;
    ioStream_ = allowPartialLoading ? stream : nullptr;
    partialLoad_ = allowPartialLoading;
    outline_.Position = nullptr;
    CurrentPageIndex = -1;
    OutputPageIndex = -1;
    TqvbXMLItem* report = document_->Root()->FindOrAddItem("report");
    if (report->GetCount() > 0) {
        TqvbXMLSerializer serializer(nullptr);
        serializer.ReadRootComponent(Report, report->Items(0));
    }
}

void TqvbPreviewPages::RebuildFromDocument()
{
    TqvbXMLItem* root = document_->Root();
    TqvbXMLItem* pages = PagesElement();

    TqvbXMLItem* sources = root->FindOrAddItem("sourcepages");
    sourcePageList_.clear();
    for (int i = 0; i < sources->GetCount(); ++i) {
        TqvbXMLItem* element = sources->Items(i);
        // A page of a class not known here reads as a report page (the
        // element is dropped once read, so it may take that class's name).
        TClass cls = GetClass(element->Name());
        if (!cls || !cls->InheritsFrom(TqvbReportPage::StaticClass())) {
            cls = TqvbReportPage::StaticClass();
            element->SetName(cls->ClassName());
        }
        auto page = std::unique_ptr<TqvbReportPage>(static_cast<TqvbReportPage*>(CreateComponent(cls, nullptr)));
        TqvbXMLSerializer serializer(nullptr);
        serializer.Owner = page.get();
        serializer.ReadRootComponent(page.get(), element);
        for (TqvbComponent* object : page->GetAllObjects())
            baseTexts_[object] = serializer.ObjectToAttributeText(object);
        sourcePageList_.push_back(std::move(page));
    }
    sources->Clear();

    // Every output page must stand on a source page that is there.
    for (int i = 0; i < pages->GetCount(); ++i) {
        const String& name = pages->Items(i)->Name();
        if (WholePageClass(name))
            continue;
        int source = SourceIndexOfPageElement(name);
        if (source < 0 || source >= SourcePageCount())
            Damaged("страница " + IntToStr(i + 1) + " ссылается на неизвестную страницу <" + name + ">");
    }

    TqvbXMLItem* dictionary = root->FindOrAddItem("dictionary");
    shortNames_.Reset();
    for (int i = 0; i < dictionary->GetCount(); ++i) {
        TqvbXMLItem* item = dictionary->Items(i);
        // The path is the value of the one attribute the writer gives the
        // element: read as that attribute rather than cut out of the raw
        // text by position, it is the same for every file written here,
        // and an element written with other spacing, quotes or escapes still
        // names its object instead of a cut of its markup.
        String path = item->GetAttribute("name");
        std::size_t dot = path.find('.');
        int source = dot == String::npos ? -1 : SourceIndexOfPageElement(path.substr(0, dot));
        TqvbComponent* object = nullptr;
        if (source >= 0 && source < SourcePageCount())
            object = sourcePageList_[source]->FindObject(path.substr(dot + 1));
        if (!object)
            Damaged("объект " + path + " не найден");
        shortNames_.Register(item->Name(), path, object);
    }

    for (int i = 0; i < pages->GetCount(); ++i)
        if (pages->Items(i)->Loaded() && !WholePageClass(pages->Items(i)->Name()))
            CheckObjectElements(pages->Items(i), shortNames_, i);

    pictures_.ReadElement(root->FindOrAddItem("picturecache"));
}
