/*
 * Keeps the report's settings in four option classes and its named styles in a collection. The
 * option classes share one pattern: Clear puts starting values back, Assign copies from an object
 * of the same class, and Publish lists members to the class library by name. TqvbReportOptions
 * also owns a description list and a picture, and asks for the password. TqvbStyles saves and
 * loads through the same chain of file, stream and XML item, and loading from an XML item ends in
 * Apply, which hands the styles to the report's text objects.
 */
#include "report/model/qvbOptions.h"

#include <memory>

#include "classlib/core/Scoped.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbPassw.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbXML.h"
#include "report/model/qvbXMLSerializer.h"

// TqvbEngineOptions ----------------------------------------------------------------------

TqvbEngineOptions::TqvbEngineOptions() { Clear(); }

// Resets these two settings alone; the memory, cache and silent-mode settings keep what they had.
// The constructor calls this too, so a new object takes its other values from the initialisers in
// the class.
void TqvbEngineOptions::Clear()
{
    ConvertNulls = true;
    DoublePass = false;
}

// A null source or one of another class fails the cast and changes nothing, without an error.
// DestroyForms, ThreadSafeMode and SearchGlobalDataSets are not copied and stay as set on this
// object.
void TqvbEngineOptions::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbEngineOptions*>(source);
    if (!s)
        return;
    ConvertNulls = s->ConvertNulls;
    DoublePass = s->DoublePass;
    MaxMemSize = s->MaxMemSize;
    PrintIfEmpty = s->PrintIfEmpty;
    NewSilentMode = s->NewSilentMode;
    TempDir = s->TempDir;
    UseFileCache = s->UseFileCache;
}

// Where a Default is given it equals the member's initialiser in the class. Change the two
// together, or a setting left out because it equals its default would come back with another
// value.
void TqvbEngineOptions::Publish(TPublisher& p)
{
    using E = TqvbEngineOptions;
    p.Property("ConvertNulls", &E::ConvertNulls, &E::ConvertNulls).Default(true);
    p.Property("DoublePass", &E::DoublePass, &E::DoublePass).Default(false);
    p.Property("MaxMemSize", &E::MaxMemSize, &E::MaxMemSize).Default(10);
    p.Property("PrintIfEmpty", &E::PrintIfEmpty, &E::PrintIfEmpty).Default(true);
    p.Property("NewSilentMode", &E::NewSilentMode, &E::NewSilentMode).Default(simMessageBoxes);
    // A yes/no view of NewSilentMode, so storing it would keep one setting twice. It would also
    // lose a mode: with simReThrow it reads false, and setting false gives simMessageBoxes.
    p.Property("SilentMode", &E::SilentMode, &E::SetSilentMode).Stored(false);
    p.Property("TempDir", &E::TempDir, &E::TempDir);
    p.Property("UseFileCache", &E::UseFileCache, &E::UseFileCache).Default(false);
}

// TqvbPreviewOptions ---------------------------------------------------------------------

TqvbPreviewOptions::TqvbPreviewOptions() { Clear(); }

// Resets the outline, page cache and thumbnail settings; zoom, buttons and the state of the window
// stay as they are.
void TqvbPreviewOptions::Clear()
{
    OutlineExpand = true;
    OutlineVisible = false;
    OutlineWidth = 120;
    PagesInCache = 50;
    ThumbnailVisible = false;
}

// Copies member by member, so a member added to the class needs a line here too. A source of
// another class is ignored.
void TqvbPreviewOptions::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbPreviewOptions*>(source);
    if (!s)
        return;
    AllowEdit = s->AllowEdit;
    Buttons = s->Buttons;
    DoubleBuffered = s->DoubleBuffered;
    Maximized = s->Maximized;
    MDIChild = s->MDIChild;
    Modal = s->Modal;
    OutlineExpand = s->OutlineExpand;
    OutlineVisible = s->OutlineVisible;
    OutlineWidth = s->OutlineWidth;
    PagesInCache = s->PagesInCache;
    ShowCaptions = s->ShowCaptions;
    ThumbnailVisible = s->ThumbnailVisible;
    Zoom = s->Zoom;
    ZoomMode = s->ZoomMode;
    PictureCacheInFile = s->PictureCacheInFile;
    RightToLeftPreview = s->RightToLeftPreview;
}

// RightToLeftPreview is not listed: Assign passes it from object to object, but it is no published
// property.
void TqvbPreviewOptions::Publish(TPublisher& p)
{
    using O = TqvbPreviewOptions;
    p.Property("AllowEdit", &O::AllowEdit, &O::AllowEdit).Default(true);
    p.Property("Buttons", &O::Buttons, &O::Buttons).Default(TqvbPreviewButtons::FromMask(4095));
    p.Property("DoubleBuffered", &O::DoubleBuffered, &O::DoubleBuffered).Default(true);
    p.Property("Maximized", &O::Maximized, &O::Maximized).Default(true);
    p.Property("MDIChild", &O::MDIChild, &O::MDIChild).Default(false);
    p.Property("Modal", &O::Modal, &O::Modal).Default(true);
    p.Property("OutlineExpand", &O::OutlineExpand, &O::OutlineExpand).Default(true);
    p.Property("OutlineVisible", &O::OutlineVisible, &O::OutlineVisible).Default(false);
    p.Property("OutlineWidth", &O::OutlineWidth, &O::OutlineWidth).Default(120);
    p.Property("PagesInCache", &O::PagesInCache, &O::PagesInCache).Default(50);
    p.Property("ShowCaptions", &O::ShowCaptions, &O::ShowCaptions).Default(false);
    p.Property("ThumbnailVisible", &O::ThumbnailVisible, &O::ThumbnailVisible).Default(false);
    p.Property("Zoom", &O::Zoom, &O::Zoom);
    p.Property("ZoomMode", &O::ZoomMode, &O::ZoomMode).Default(zmDefault);
    p.Property("PictureCacheInFile", &O::PictureCacheInFile, &O::PictureCacheInFile).Default(false);
}

// TqvbPrintOptions ---------------------------------------------------------------------------

TqvbPrintOptions::TqvbPrintOptions() { Clear(); }

void TqvbPrintOptions::Clear()
{
    Copies = 1;
    Collate = true;
    PageNumbers.clear();
    // The default printer is held as this resource text, not as an empty string. IsPrinterStored
    // compares with the same key, so the two must change together.
    Printer = GetText("prDefault");
    PrintMode = pmDefault;
    PrintOnSheet = 0;
    PrintPages = ppAll;
    Reverse = false;
    ShowDialog = true;
}

// Compares with the text GetText gives at the time of the call, so a Printer filled in by Clear
// counts as not set while that text stays the same.
bool TqvbPrintOptions::IsPrinterStored() const { return Printer != GetText("prDefault"); }

void TqvbPrintOptions::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbPrintOptions*>(source);
    if (!s)
        return;
    Copies = s->Copies;
    Collate = s->Collate;
    PageNumbers = s->PageNumbers;
    Printer = s->Printer;
    PrintMode = s->PrintMode;
    PrintOnSheet = s->PrintOnSheet;
    PrintPages = s->PrintPages;
    Reverse = s->Reverse;
    ShowDialog = s->ShowDialog;
}

void TqvbPrintOptions::Publish(TPublisher& p)
{
    using O = TqvbPrintOptions;
    p.Property("Copies", &O::Copies, &O::Copies).Default(1);
    p.Property("Collate", &O::Collate, &O::Collate).Default(true);
    p.Property("PageNumbers", &O::PageNumbers, &O::PageNumbers);
    // The default here is a text looked up at run time, so a method decides whether the property
    // is stored, in place of a constant Default.
    p.Property("Printer", &O::Printer, &O::Printer).Stored(&O::IsPrinterStored);
    p.Property("PrintMode", &O::PrintMode, &O::PrintMode).Default(pmDefault);
    p.Property("PrintOnSheet", &O::PrintOnSheet, &O::PrintOnSheet).Default(0);
    p.Property("PrintPages", &O::PrintPages, &O::PrintPages).Default(ppAll);
    p.Property("Reverse", &O::Reverse, &O::Reverse).Default(false);
    p.Property("ShowDialog", &O::ShowDialog, &O::ShowDialog).Default(true);
}

// TqvbReportOptions -------------------------------------------------------------------------

TqvbReportOptions::TqvbReportOptions(TqvbReport* report)
    : CreateDate(Now()), LastChange(CreateDate), description_(new TStringList()), picture_(new TPicture()),
      report_(report)
{
}

// Frees the two objects the constructor made; report_ is only a link and is left alone.
TqvbReportOptions::~TqvbReportOptions()
{
    delete description_;
    delete picture_;
}

// The list and the picture live as long as this object. The setters copy content into them, so
// callers keep ownership of what they pass, and pointers handed out earlier stay valid.
TStrings* TqvbReportOptions::Description() const { return description_; }
void TqvbReportOptions::SetDescription(TStrings* value) { description_->Assign(value); }
void TqvbReportOptions::SetPicture(TPicture* value) { picture_->Assign(value); }

void TqvbReportOptions::Clear()
{
    Author.clear();
    Compressed = false;
    CreateDate = Now();
    description_->Clear();
    // Taken from CreateDate and not from a second Now(), so both dates of a cleared report are
    // exactly equal.
    LastChange = CreateDate;
    // Assigning null empties the picture but keeps the object, which the destructor still has to
    // delete.
    picture_->Assign(nullptr);
    VersionBuild.clear();
    VersionMajor.clear();
    VersionMinor.clear();
    VersionRelease.clear();
    ConnectionName.clear();
    InitString.clear();
    Name.clear();
    Password.clear();
    // Without this, a report loaded next with the same password as the last one would pass
    // CheckPassword without asking.
    AcceptedPassword.clear();
}

// AcceptedPassword and report_ are not copied: the target keeps its own report link and what was
// accepted on it. A copied password that differs from that makes CheckPassword show the form.
void TqvbReportOptions::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbReportOptions*>(source);
    if (!s)
        return;
    Author = s->Author;
    Compressed = s->Compressed;
    ConnectionName = s->ConnectionName;
    CreateDate = s->CreateDate;
    description_->Assign(s->description_);
    InitString = s->InitString;
    Name = s->Name;
    LastChange = s->LastChange;
    Password = s->Password;
    picture_->Assign(s->picture_);
    VersionBuild = s->VersionBuild;
    VersionMajor = s->VersionMajor;
    VersionMinor = s->VersionMinor;
    VersionRelease = s->VersionRelease;
}

// Shows the form at most once a call. Cancelling and typing a wrong password end alike: the result
// is false, and the error is added and shown if there is a report. A right password is remembered,
// so later calls return at once until Password changes.
bool TqvbReportOptions::CheckPassword()
{
    if (Password.empty() || Password == AcceptedPassword)
        return true;
    bool ok = false;
    auto* form = TCustomForm::Create<TqvbPasswordForm>(Application);
    {
        // Frees the form on every way out of the block, an exception from ShowModal included. The
        // edit control belongs to the form, so its text must be compared before the block ends.
        TScopeExit cleanUp([&] { form->Free(); });
        if (form->ShowModal() == mrOk && form->PasswordE->Text() == Password) {
            AcceptedPassword = Password;
            ok = true;
        }
    }
    if (!ok && report_) {
        report_->AddError("Invalid password");
        report_->ShowErrors();
    }
    return ok;
}

void TqvbReportOptions::Publish(TPublisher& p)
{
    using O = TqvbReportOptions;
    p.Property("Author", &O::Author, &O::Author);
    p.Property("Compressed", &O::Compressed, &O::Compressed).Default(false);
    p.Property("ConnectionName", &O::ConnectionName, &O::ConnectionName);
    p.Property("CreateDate", &O::CreateDate, &O::CreateDate);
    p.Property("Description", &O::Description, &O::SetDescription);
    p.Property("InitString", &O::InitString, &O::InitString);
    p.Property("Name", &O::Name, &O::Name);
    p.Property("LastChange", &O::LastChange, &O::LastChange);
    p.Property("Password", &O::Password, &O::Password);
    p.Property("Picture", &O::Picture, &O::SetPicture);
    p.Property("VersionBuild", &O::VersionBuild, &O::VersionBuild);
    p.Property("VersionMajor", &O::VersionMajor, &O::VersionMajor);
    p.Property("VersionMinor", &O::VersionMinor, &O::VersionMinor);
    p.Property("VersionRelease", &O::VersionRelease, &O::VersionRelease);
}

// Styles --------------------------------------------------------------------------------------

TqvbStyleItem::TqvbStyleItem(TCollection* collection)
    : TCollectionItem(collection), font_(new TFont()), frame_(new TqvbFrame())
{
    font_->SetName("Arial");
    font_->SetSize(10);
    font_->SetCharset(DEFAULT_CHARSET);
}

TqvbStyleItem::~TqvbStyleItem()
{
    delete font_;
    delete frame_;
}

// The check runs only inside a TqvbStyles; in another collection, or in none, any name is taken.
// On a duplicate the exception comes before name_ changes, so the old name stays.
void TqvbStyleItem::SetName(const String& value)
{
    if (auto* styles = dynamic_cast<TqvbStyles*>(Collection())) {
        TqvbStyleItem* other = styles->Find(value);
        // Find may return this very item, as when "Title" becomes "TITLE"; that is no duplicate
        // and must pass.
        if (other && other != this)
            throw EInvalidOperation("Duplicate name");
    }
    name_ = value;
}

void TqvbStyleItem::SetFont(TFont* value) { font_->Assign(value); }

// Unlike the option classes, a source of another type goes to the base class, which decides what
// to do with it.
void TqvbStyleItem::Assign(TPersistent* source)
{
    auto* s = dynamic_cast<TqvbStyleItem*>(source);
    if (!s) {
        TCollectionItem::Assign(source);
        return;
    }
    // The name goes first because it can raise. Assigning from a differently named item of the
    // same TqvbStyles stops here, before colour, font or frame has changed.
    SetName(s->name_);
    color_ = s->color_;
    font_->Assign(s->font_);
    frame_->Assign(s->frame_);
}

void TqvbStyleItem::Publish(TPublisher& p)
{
    using S = TqvbStyleItem;
    p.Property("Name", &S::Name, &S::SetName);
    p.Property("Color", &S::Color, &S::SetColor).Default(clNone);
    p.Property("Font", &S::Font, &S::SetFont);
    p.Property("Frame", &S::Frame, &S::SetFrame);
}

// The class passed to TCollection decides what Add creates; the casts in Add and Items count on it
// being TqvbStyleItem.
TqvbStyles::TqvbStyles(TqvbReport* report) : TCollection(TqvbStyleItem::StaticClass(), nullptr), report_(report) {}

// Returns the first match, ignoring case by the locale's rules, or null. The result belongs to the
// collection and is gone after Clear.
TqvbStyleItem* TqvbStyles::Find(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (AnsiSameText(Items(i)->Name(), name))
            return Items(i);
    return nullptr;
}

// Replaces what the list held. Names come in collection order, so a position in the list is also
// the index for Items.
void TqvbStyles::GetList(TStrings* list) const
{
    list->Clear();
    for (int i = 0; i < Count(); ++i)
        list->Add(Items(i)->Name());
}

// Walks all objects of the report and touches only the memo views. Without a report it does
// nothing.
void TqvbStyles::Apply()
{
    if (!report_)
        return;
    for (TqvbComponent* c : report_->GetAllObjects())
        if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(c)) {
            // Setting the name a memo already has looks pointless, but it makes the memo take the
            // style anew after the style's content changed. A name no longer in the collection
            // becomes empty.
            if (Find(memo->Style()))
                memo->SetStyle(memo->Style());
            else
                memo->SetStyle(String());
        }
}

// Writes the collection's own name as an attribute and one "item" child for each style, with its
// properties as the child's text. LoadFromXMLItem reads the same shape, so change both together.
void TqvbStyles::SaveToXMLItem(TqvbXMLItem* item)
{
    item->SetName("style");
    item->SetAttribute("Name", name_);
    TqvbXMLSerializer serializer(nullptr);
    serializer.Owner = report_;
    for (int i = 0; i < Count(); ++i) {
        TqvbXMLItem* child = item->AddNewItem();
        child->SetName("item");
        String text;
        serializer.GetPropertiesText(Items(i), "", text, nullptr);
        child->SetText(text);
    }
}

// Replaces the styles instead of merging: the old ones go first, then each "item" child becomes a
// new style.
void TqvbStyles::LoadFromXMLItem(TqvbXMLItem* item)
{
    Clear();
    name_ = item->GetAttribute("Name");
    TqvbXMLSerializer serializer(nullptr);
    serializer.Owner = report_;
    for (int i = 0; i < item->GetCount(); ++i) {
        TqvbXMLItem* child = item->Items(i);
        // Children of other names are passed over, so they neither stop the load nor leave an
        // unnamed style behind.
        if (!SameText(child->Name(), "item"))
            continue;
        serializer.ReadPersistentStr(report_, Add(), child->Text());
    }
    // Must come after the loop. Applied to a half-filled collection, it would blank the style of
    // every memo whose style had not been read yet.
    Apply();
}

void TqvbStyles::SaveToStream(TStream* stream)
{
    TqvbXMLDocument doc;
    doc.AutoIndent = true;
    SaveToXMLItem(doc.Root());
    doc.SaveToStream(stream);
}

// A document whose root is not "style" raises no error here: the collection is left empty, its
// name is unchanged and the memos are not touched.
void TqvbStyles::LoadFromStream(TStream* stream)
{
    Clear();
    TqvbXMLDocument doc;
    doc.LoadFromStream(stream);
    if (SameText(doc.Root()->Name(), "style"))
        LoadFromXMLItem(doc.Root());
}

void TqvbStyles::SaveToFile(const String& fileName)
{
    // fmCreate makes the file or empties an existing one, so the old content is gone before the
    // styles are written.
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

void TqvbStyles::LoadFromFile(const String& fileName)
{
    // Others may read the file during the load but not write to it.
    TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(&stream);
}
