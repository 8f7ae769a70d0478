/*
 * Keeps a report's data sets, variables, styles and script, reads and writes it as a stream, and
 * runs it. GeneratePages leads a run: it checks the data sets, lets SetUpScript register names and
 * compile, executes the main block and hands over to the engine. During the run the script's Get,
 * Set, IIF and aggregate calls return here and are answered by LookupValue, Calc and
 * CalcAggregateCall. Loading, compiling and running share one error list, which each load or run
 * clears first. Loading rebuilds the report in place, so state that must survive is saved
 * beforehand and put back.
 */
#include "report/model/qvbReport.h"

#include <exception>
#include <new>
#include <algorithm>
#include <vector>

#include "classlib/core/Scoped.h"
#include "classlib/controls/Forms.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Filer.h"
#include "classlib/core/Format.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "report/model/qvbCursors.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbDrawText.h"
#include "report/model/qvbExprCache.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbRes.h"
#include "classlib/core/WinApi.h"
#include "report/model/qvbPreviewIntf.h"
#include "script/kz_iinterpreter.h"
#include "script/kz_istatement.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbUtils.h"
#include "report/model/qvbXMLSerializer.h"

namespace {
// Parent-report files being loaded on this thread, outermost first.
thread_local std::vector<String> parentChain;
} // namespace

// Lowers each byte by 10, wrapping within a byte: 'A' (65) is stored as '7' (55), and a byte of 3
// becomes 249. SaveToStream writes this form, and DecodePassword must stay its exact inverse or
// files already saved would no longer accept their password.
String EncodePassword(const String& password)
{
    String s = password;
    for (char& c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) - 10);
    return s;
}

// Adds the 10 back with the same wrap: 55 becomes 65 again, and 249 becomes 3. LoadFromStream
// applies it once to the value just read, so the report in memory holds the plain form.
String DecodePassword(const String& stored)
{
    String s = stored;
    for (char& c : s)
        c = static_cast<char>(static_cast<unsigned char>(c) + 10);
    return s;
}

// TqvbDataSetItem / TqvbReportDataSets -------------------------------------------------

void TqvbDataSetItem::SetDataSet(TqvbDataSet* value)
{
    // The report hears of the data set's end and drops this item then.
    if (auto* sets = dynamic_cast<TqvbReportDataSets*>(Collection()); sets && sets->Report() && value)
        value->FreeNotification(sets->Report());
    dataSet_ = value;
    // The name is copied as well as the pointer; a null value empties both.
    dataSetName_ = value ? value->UserName() : String();
}

// A linked data set answers with its present user name, so a later rename shows through. The
// stored text serves while nothing is linked, which lets CheckDataSets name what is missing.
String TqvbDataSetItem::GetDataSetName() const { return dataSet_ ? dataSet_->UserName() : dataSetName_; }

void TqvbDataSetItem::SetDataSetName(const String& value)
{
    // Kept even when the lookup below finds nothing, so the unresolved name is still there for the
    // error message and for saving.
    dataSetName_ = value;
    auto* sets = dynamic_cast<TqvbReportDataSets*>(Collection());
    TqvbDataSet* ds = nullptr;
    if (!value.empty() && sets && sets->Report())
        ds = sets->Report()->FindDataSet(dataSet_, value);
    // The notification makes TqvbReport::Notification run when the data set is destroyed; without
    // it dataSet_ would be left pointing at freed memory.
    if (ds && sets->Report())
        ds->FreeNotification(sets->Report());
    // Also reached with null: an empty name, an unknown one, or an item outside a report's
    // collection clears an earlier link.
    dataSet_ = ds;
}

void TqvbDataSetItem::Publish(TPublisher& p)
{
    p.Property("DataSet", &TqvbDataSetItem::DataSet, &TqvbDataSetItem::SetDataSet);
    p.Property("DataSetName", &TqvbDataSetItem::GetDataSetName, &TqvbDataSetItem::SetDataSetName);
}

TqvbReportDataSets::TqvbReportDataSets(TqvbReport* report)
    : TCollection(TqvbDataSetItem::StaticClass(), nullptr), report_(report)
{
}

void TqvbReportDataSets::InitializeAll()
{
    for (int i = 0; i < Count(); ++i)
        if (TqvbDataSet* ds = GetItem(i)->DataSet()) {
            // The report is set first so that the data set already knows it while preparing. Items
            // without a data set are passed over.
            ds->SetReport(report_);
            ds->PrepareForReport();
        }
}

void TqvbReportDataSets::FinalizeAll()
{
    for (int i = 0; i < Count(); ++i)
        if (TqvbDataSet* ds = GetItem(i)->DataSet())
            ds->ReleaseAfterReport();
}

// Compares addresses and does not touch the object behind ds, so it can be asked about a component
// that is being destroyed. A null argument would match the first item that has no data set.
TqvbDataSetItem* TqvbReportDataSets::FindByDataSet(TComponent* ds) const
{
    for (int i = 0; i < Count(); ++i)
        if (GetItem(i)->DataSet() == ds)
            return GetItem(i);
    return nullptr;
}

// Ignores case and returns the first match. Only linked items count: an item that merely stores a
// matching name without a data set is skipped.
TqvbDataSetItem* TqvbReportDataSets::FindByName(const String& name) const
{
    for (int i = 0; i < Count(); ++i)
        if (TqvbDataSet* ds = GetItem(i)->DataSet(); ds && CompareText(ds->UserName(), name) == 0)
            return GetItem(i);
    return nullptr;
}

// TqvbReport -----------------------------------------------------------------------------

TqvbReport::TqvbReport(TComponent* owner)
    : TqvbComponent(owner), dataSets_(std::make_unique<TqvbReportDataSets>(this)),
      engineOptions_(std::make_unique<TqvbEngineOptions>()), previewOptions_(std::make_unique<TqvbPreviewOptions>()),
      printOptions_(std::make_unique<TqvbPrintOptions>()),
      reportOptions_(std::make_unique<TqvbReportOptions>(this)), errors_(std::make_unique<TStringList>()),
      expandedGroupKeys_(std::make_unique<TStringList>()),
      scriptText_(std::make_unique<TStringList>()), styles_(std::make_unique<TqvbStyles>(this)),
      systemVariables_(std::make_unique<TStringList>()), userFunctions_(std::make_unique<TStringList>()),
      variables_(std::make_unique<TqvbVariables>())
{
    // dupIgnore takes effect in a sorted list, so both settings are needed. An error repeated for
    // every record is then listed once, and the list reads in sorted order rather than in order of
    // occurrence.
    errors_->SetSorted(true);
    errors_->SetDuplicates(dupIgnore);
    script_ = std::make_unique<TkzScript>(nullptr);
    script_->SetEightBitIdentifiers(true);
    script_->AddRTTI();
    script_->OnPoll = TkzPollEvent(this, &TqvbReport::ScriptPoll);
    // The cache is given a raw pointer to the script, so the script has to be created first.
    exprCache_ = std::make_unique<TqvbExpressionCache>(script_.get());
    drawer_ = std::make_unique<TqvbDrawText>();
    // The engine and the preview pages refer to each other through plain pointers, so both are
    // created before they are linked. Either factory may return null, which is why later uses test
    // for it.
    engine_.reset(CreateReportEngine(this));
    previewPages_.reset(CreateReportPreviewPages(this));
    if (engine_)
        engine_->PreviewPages = previewPages_.get();
    if (previewPages_)
        previewPages_->Engine = engine_.get();
    CreatePreparationTimer();
    // Comes last because it reaches the lists, options and script text created above. It also
    // gives a new report its default script and the system variable names.
    Clear();
}

TqvbReport::~TqvbReport()
{
    // Children go first, while the lists they may reach still exist.
    TqvbComponent::Clear();
    // Relies on each freed child leaving the child list; working from the end avoids shifting the
    // ones that remain.
    while (ChildCount() > 0)
        Child(ChildCount() - 1)->Free();
    ReleasePreviewLinks();
}

String TqvbReport::GetKindName() const { return GetText("obReport"); }

// Puts the report back to the state of a new one, apart from members it does not touch, such as
// fileName_, IniFile and StoreInDFM. LoadFromFile calls it before reading.
void TqvbReport::Clear()
{
    TqvbComponent::Clear();
    dataSets_->Clear();
    variables_->Clear();
    engineOptions_->Clear();
    previewOptions_->Clear();
    printOptions_->Clear();
    reportOptions_->Clear();
    styles_->Clear();
    SetDataSet(nullptr);
    dataSetName_.clear();
    DotMatrixReport = false;
    // An empty name loads nothing: it drops the parent copy and takes the ancestor flags off. This
    // is also why SetParentReport must set its own name again after loading a parent.
    SetParentReport(String());
    ScriptLanguage = "ZivavaVazivi";
    scriptText_->SetText("begin\r\n\r\nend.");
    systemVariables_->Clear();
    // LookupValue switches on the position in this list, from 0 for Date to 8 for CopyName#.
    // Inserting, removing or sorting names here would make it answer with the wrong value unless
    // its cases change too.
    for (const char* n : {"Date", "Time", "Page", "Page#", "TotalPages", "TotalPages#", "Line", "Line#", "CopyName#"})
        systemVariables_->Add(n);
    OnRunDialogs.clear();
    OnStartReport.clear();
    OnStopReport.clear();
}

TStrings* TqvbReport::ScriptText() const { return scriptText_.get(); }
void TqvbReport::SetScriptText(TStrings* value) { scriptText_->Assign(value); }

void TqvbReport::SetDataSet(TqvbDataSet* value) { LinkDataSet(dataSet_, dataSetName_, value); }

String TqvbReport::GetDataSetName() const { return dataSet_ ? dataSet_->UserName() : dataSetName_; }

void TqvbReport::SetDataSetName(const String& value)
{
    TqvbDataSet* ds = FindDataSet(dataSet_, value);
    SetDataSet(ds);
    // Stored after SetDataSet, which passes dataSetName_ on to LinkDataSet and can change it. The
    // requested name thus stays even when no data set was found.
    dataSetName_ = value;
}

void TqvbReport::ScriptPoll(TkzScript*)
{
    // The main block runs before the engine opens the progress window: a
    // block still running after half a second gets the window now, so it
    // can be cancelled too.
    if (mainBlockStart_ != 0 && GetTickCount64() - mainBlockStart_ > 500 && !progress_ &&
        !engineOptions_->ThreadSafeMode && UsesProgressWindow(ptRunning)) {
        // Owned by the application object, as in NotifyProgressStart.
        progress_ = CreateReportProgress(Application);
        if (progress_) {
            progress_->FreeNotification(this);
            progress_->Start(0, String(), true, false);
        }
    }
    // Handles waiting window messages so that a click on the progress window's cancel button can
    // arrive while the script keeps this thread busy. In thread-safe mode no window is opened and
    // no messages are handled here.
    if (!engineOptions_->ThreadSafeMode && Application)
        Application->ProcessMessages();
    // A press of cancel marks the run as terminated and cancels the script. A stop requested from
    // elsewhere cancels it too, but one the script asked for itself does not: SetTerminated has
    // already told the script to end, and GeneratePages would otherwise treat it as a user's
    // cancel.
    if (progress_ && progress_->Cancelled()) {
        SetTerminated(true);
        script_->Cancel();
    } else if (terminated_ && !stoppedByScript_) {
        script_->Cancel();
    }
}

bool TqvbReport::CancelPressed() const
{
    return progress_ && progress_->Cancelled();
}

// The first stop decides the kind: if the run is already terminated, a user's cancel is not turned
// into a script stop. The flag is set before SetTerminated so that ScriptPoll can tell the two
// apart from the start.
void TqvbReport::StopFromScript()
{
    if (terminated_)
        return;
    stoppedByScript_ = true;
    SetTerminated(true);
}

// True passes the stop on to the script and to a running engine. False lowers only this flag; the
// script's own cancel state is reset by GeneratePages.
void TqvbReport::SetTerminated(bool value)
{
    terminated_ = value;
    // A script that asked for the stop goes no further either.
    if (value)
        script_->Terminate();
    if (value && engine_ && engine_->Running)
        engine_->StopReport();
}

// Resolves a component name met while reading form text. The report's own objects come first, then
// those of its owner. With an owner named Form1, both "Table1" and "Form1.Table1" find its Table1,
// while "Form2.Table1" gives null.
TComponent* TqvbReport::FindReaderComponent(const String& name)
{
    if (TComponent* c = FindObject(name))
        return c;
    TComponent* owner = Owner();
    if (!owner)
        return nullptr;
    std::size_t dot = name.find('.');
    if (dot == String::npos)
        return owner->FindComponent(name);
    if (SameText(name.substr(0, dot), owner->Name()))
        return owner->FindComponent(name.substr(dot + 1));
    return nullptr;
}

TqvbDataSet* TqvbReport::GetDataset(const String& name) const
{
    TqvbDataSetItem* item = dataSets_->FindByName(name);
    return item ? item->DataSet() : nullptr;
}

void TqvbReport::Notification(TComponent* component, TOperation operation)
{
    TqvbComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    // Compared by address: a component being destroyed is no longer of its
    // own class here.
    if (dataSets_)
        while (TqvbDataSetItem* item = dataSets_->FindByDataSet(component))
            item->Free();
    // The name is left in dataSetName_, so GetDataSetName still answers after the data set has
    // gone.
    if (component == dataSet_)
        dataSet_ = nullptr;
    PreviewRemoved(component);
}

void TqvbReport::AddError(const String& text) { errors_->Add(text); }

// Does not empty the list after showing it; the next load or run does that.
void TqvbReport::ShowErrors()
{
    if (errors_->Count() == 0)
        return;
    ShowReportError(this, GetText("clErrors") + "\r\n" + errors_->Text());
}

// Files, streams and passwords ----------------------------------------------------------

void TqvbReport::LoadFromStream(TStream* stream)
{
    // What the report held before, to put back when the password is refused:
    // clearing it instead would lose a report its user may not have saved
    // for a mistyped password. The protected report is dropped either way.
    // LoadFromFile has cleared the report already, so a refused file still
    // leaves it empty.
    std::unique_ptr<TMemoryStream> backup;
    // SaveToStream below overwrites AcceptedPassword with the report's own password, so the
    // caller's value is taken first and put back after the backup is written.
    String accepted = reportOptions_->AcceptedPassword;
    // A reload from the report's own copy makes no further copy. This ends the recursion when a
    // refused password makes the method call itself.
    if (!reloading_ && !engineOptions_->ThreadSafeMode) {
        backup = std::make_unique<TMemoryStream>();
        try {
            SaveToStream(backup.get());
        } catch (const Exception&) {
            // A report the writer refuses has no copy: the load still reads
            // the stream, and a refused password then clears the report.
            backup.reset();
        }
        reportOptions_->AcceptedPassword = accepted;
    }
    errors_->Clear();
    // Engine settings belong to the host program, not to the file. They are copied here and put
    // back after reading; of the file's values only ConvertNulls and DoublePass are taken over.
    TqvbEngineOptions engineCopy;
    engineCopy.Assign(engineOptions_.get());
    // Held apart and set again after Assign, so they survive whether or not Assign carries them.
    bool keepThreadSafe = engineOptions_->ThreadSafeMode, keepDestroy = engineOptions_->DestroyForms,
         keepGlobal = engineOptions_->SearchGlobalDataSets;
    TqvbPreviewOptions previewCopy;
    previewCopy.Assign(previewOptions_.get());
    String iniFile = IniFile;
    bool oldStyle = OldStyleProgress, showProgress = ShowProgress, storeInDFM = StoreInDFM;
    // The preview shown stays this report's, whatever the file links.
    TScopeExit outerKept([this, outer = keptPreview_]() noexcept { keptPreview_ = outer; });
    keptPreview_ = preview_;
    ReadReportStream(stream);
    PutBackPreview(keptPreview_);
    // Runs after reading, when it is known whether the stream brought a data page of its own.
    EnsureDataPage();
    bool convertNulls = engineOptions_->ConvertNulls, doublePass = engineOptions_->DoublePass;
    engineOptions_->Assign(&engineCopy);
    engineOptions_->ConvertNulls = convertNulls;
    engineOptions_->DoublePass = doublePass;
    engineOptions_->ThreadSafeMode = keepThreadSafe;
    engineOptions_->DestroyForms = keepDestroy;
    engineOptions_->SearchGlobalDataSets = keepGlobal;
    // The same exchange the other way round: the file's preview options move to a temporary, the
    // host's are put back, and then five settings (three for the outline, the page cache and the
    // thumbnails) are taken from the file.
    TqvbPreviewOptions read;
    read.Assign(previewOptions_.get());
    previewOptions_->Assign(&previewCopy);
    previewOptions_->OutlineVisible = read.OutlineVisible;
    previewOptions_->OutlineWidth = read.OutlineWidth;
    previewOptions_->OutlineExpand = read.OutlineExpand;
    previewOptions_->PagesInCache = read.PagesInCache;
    previewOptions_->ThumbnailVisible = read.ThumbnailVisible;
    IniFile = iniFile;
    OldStyleProgress = oldStyle;
    ShowProgress = showProgress;
    StoreInDFM = storeInDFM;
    // SaveToStream wrote the password encoded, so it has to be decoded before CheckPassword runs.
    reportOptions_->Password = DecodePassword(reportOptions_->Password);
    // A password once typed right stays accepted for the next load.
    reportOptions_->AcceptedPassword = accepted;

    // The conditions are tested in order, so CheckPassword is not called for a reload or in
    // thread-safe mode. This is also the exit for a damaged stream: its error is already in the
    // list and is shown here.
    if (reloading_ || engineOptions_->ThreadSafeMode || reportOptions_->CheckPassword()) {
        ShowErrors();
        return;
    }
    // A refused password leaves the report as it was before this load (see
    // the backup above).
    String kept = errors_->Text();
    if (backup) {
        backup->SetPosition(0);
        // With the flag set, the nested load neither makes a backup nor asks for a password, and
        // it returns at the branch above. The scope exit lowers the flag even if that load throws.
        reloading_ = true;
        {
            TScopeExit cleanUp([&] { reloading_ = false; });
            LoadFromStream(backup.get());
        }
    } else {
        Clear();
    }
    reportOptions_->AcceptedPassword = accepted;
    // The nested load cleared the list and may have added errors of its own; the refused file's
    // errors are put back in their place.
    errors_->SetText(kept);
}

// Turns an exception of the reader into an entry in the error list and returns normally, so
// LoadFromStream still restores the host's options. What was read before the error stays in the
// report.
void TqvbReport::ReadReportStream(TStream* stream)
{
    // The load clears and rebuilds the report; the designer's value stays.
    TScopeExit keepDesignInfo([this, info = DesignInfo()]() noexcept { SetDesignInfo(info); });
    try {
        TqvbComponent::LoadFromStream(stream);
    } catch (const Exception& e) {
        // A damaged file is reported with the other errors of the load.
        AddError(e.Message);
    }
}

void TqvbReport::SaveToStream(TStream* stream, bool saveChildren, bool keepClassNamesOfInherited,
                              bool writeAllValues)
{
    String password = reportOptions_->Password;
    // The password being saved becomes the accepted one, so loading the same report again need not
    // ask for it.
    reportOptions_->AcceptedPassword = password;
    // The encoded form is in the options only while the stream is written. The scope exit below
    // puts back the plain password and the preview link, also when writing throws.
    reportOptions_->Password = EncodePassword(password);
    {
        // No link to a preview control is written: it belongs to a form,
        // not to the report.
        TScopeExit cleanUp([&, preview = preview_] {
            reportOptions_->Password = password;
            preview_ = preview;
        });
        preview_ = nullptr;
        TqvbComponent::SaveToStream(stream, saveChildren, keepClassNamesOfInherited, writeAllValues);
    }
}

// Returns whether the file existed, not whether its content could be read; errors in the content
// go to the list. With forceLoad a missing file is opened anyway, so the failure to open reaches
// the caller instead of a plain false.
bool TqvbReport::LoadFromFile(const String& fileName, bool forceLoad)
{
    CheckNotDeviceName(fileName);
    // The report is emptied before the file is looked for, so after a false result it is empty and
    // has no file name.
    Clear();
    fileName_.clear();
    bool exists = FileExists(fileName);
    if (exists || forceLoad) {
        TFileStream stream(fileName, fmOpenRead | fmShareDenyWrite);
        // Set before reading because a ParentReport property in the stream is resolved against
        // this file's folder.
        fileName_ = fileName;
        // Files being read on this thread: a parent report that names one
        // of them again would be read without end.
        parentChain.push_back(ExpandFileName(fileName));
        // Takes the entry off on every way out. Left behind after an exception, it would make a
        // later load on this thread see a parent loop that is not there.
        struct Pop {
            ~Pop() { parentChain.pop_back(); }
        } pop;
        LoadFromStream(&stream);
    }
    return exists;
}

void TqvbReport::SaveToFile(const String& fileName)
{
    // A parent path with a drive letter is made relative to the target's folder, so the two files
    // can move together: saving to C:\Rep\a.xml with parent C:\Rep\base.xml stores base.xml.
    // Network paths and relative ones stay as they are.
    if (parentReport_.size() >= 2 && parentReport_[1] == ':')
        parentReport_ = ExtractRelativePath(ExtractFilePath(ExpandFileName(fileName)), parentReport_);
    TFileStream stream(fileName, fmCreate);
    SaveToStream(&stream);
}

// Always the program's folder: no designer runs inside this program, so a
// report is never in design state, where the current folder would count.
String TqvbReport::GetApplicationFolder()
{
    return ExtractFilePath(GetModuleFileName());
}

void TqvbReport::SetAncestorFlags(bool value)
{
    SetAncestorFlag(value);
    for (TqvbComponent* c : GetAllObjects())
        c->SetAncestorFlag(value);
}

// Loads the parent into this same report, keeps a clone of it for FindAncestorObject and marks
// what was loaded as inherited. When called while a stream is being read, the rest of that stream
// is then applied on top. A parent naming its own parent comes back here recursively, so the
// outermost ancestor is loaded first.
void TqvbReport::SetParentReport(const String& value)
{
    parentReport_ = value;
    parentCopy_.reset();
    if (value.empty()) {
        SetAncestorFlags(false);
        return;
    }
    // The nested load replaces the file name and can replace the serializer in use. The outer load
    // still needs both, so they are put back at the end and also on an exception.
    String keepFile = fileName_;
    TqvbXMLSerializer* keepSerializer = LoadingSerializer;
    if (OnLoadTemplate) {
        OnLoadTemplate(this, value);
    } else {
        String path = value;
        // A name with neither a drive letter nor a leading double backslash is relative. It is
        // looked for beside the report first and then in the program's folder, so base.xml next to
        // the report wins over one beside the program.
        if (value.size() >= 2 && value[1] != ':' && value.compare(0, 2, "\\\\") != 0) {
            path = ExtractFilePath(fileName_) + value;
            if (!FileExists(path))
                path = GetApplicationFolder() + value;
        }
        String full = ExpandFileName(path);
        // Full paths are compared without regard to case. If A names B and B names A, the chain
        // holds A and B when A is asked for again, and the load stops with an exception instead of
        // recursing without end.
        for (const String& open : parentChain)
            if (AnsiSameText(open, full)) {
                parentReport_.clear();
                throw EInvalidOperation("Parent report chain loops: " + value);
            }
        {
            TScopeExit undoOnError([&] {
                fileName_ = keepFile;
                LoadingSerializer = keepSerializer;
            });
            // With false, a parent file that is not there raises nothing and leaves the report
            // cleared.
            LoadFromFile(path, false);
            undoOnError.Dismiss();
        }
    }
    fileName_ = keepFile;
    // Cloned at this point because the report now holds exactly the parent's content; later
    // changes would blur what was inherited.
    parentCopy_ = std::make_unique<TqvbReport>(nullptr);
    parentCopy_->CloneFrom(this);
    for (TqvbComponent* c : parentCopy_->GetAllObjects())
        if (auto* page = dynamic_cast<TqvbReportPage*>(c))
            page->SetPaperSize(qvbCustomPaper);
    SetAncestorFlags(true);
    // Loading the parent cleared the report, and with it parentReport_, or left the name of the
    // parent's own parent there. The name asked for is therefore stored once more.
    parentReport_ = value;
    LoadingSerializer = keepSerializer;
}

// Gives the parent's counterpart of an object, or null without a parent or a match. The report's
// own name stands for the parent copy as a whole.
TqvbComponent* TqvbReport::FindAncestorObject(const String& name)
{
    if (!parentCopy_)
        return nullptr;
    if (name == Name())
        return parentCopy_.get();
    return parentCopy_->FindObject(name);
}

// Ensures the report has a data page and moves dialog components lying directly on the report onto
// a new one. It does nothing when a data page exists, so calling it again is harmless.
void TqvbReport::EnsureDataPage()
{
    for (TqvbComponent* c : GetChildList())
        if (dynamic_cast<TqvbDataPage*>(c))
            return;
    auto* page = new TqvbDataPage(this);
    // An object of the report may already be called Data; the page then gets a generated name
    // instead of a duplicate.
    if (FindObject("Data"))
        page->CreateUniqueName();
    else
        page->SetName("Data");
    SetChildIndex(page, 0);
    // Gathered first and moved afterwards, because SetParent takes a component out of the child
    // list being walked.
    std::vector<TqvbComponent*> loose;
    for (TqvbComponent* c : GetChildList())
        if (dynamic_cast<TqvbDialogComponent*>(c))
            loose.push_back(c);
    // The components are laid out in one row at top 20, 64 apart: 60, 124, 188 and so on.
    Extended left = 60;
    for (TqvbComponent* c : loose) {
        c->SetParent(page);
        c->SetLeft(left);
        c->SetTop(20);
        left += 64;
    }
}

// Form-text collections --------------------------------------------------------------------

void TqvbReport::DefineProperties(TFiler* filer)
{
    TqvbComponent::DefineProperties(filer);
    // Applies to writing alone: the collections are still read from a form text that has them,
    // whatever StoreInDFM says.
    if (ComponentState().Contains(csWriting) && !StoreInDFM)
        return;
    // An empty list is not written: every read starts from a report whose
    // lists are empty (a new one, or one cleared by its load), so it reads
    // back the same, and form texts and report files carry no empty entries.
    filer->DefineProperty(
        "Datasets", [this](TReader* r) { ReadDataSets(r); }, [this](TWriter* w) { WriteDataSets(w); },
        dataSets_->Count() > 0);
    filer->DefineProperty(
        "Variables", [this](TReader* r) { ReadVariables(r); }, [this](TWriter* w) { WriteVariables(w); },
        variables_->Count() > 0);
    filer->DefineProperty(
        "Style", [this](TReader* r) { ReadStyles(r); }, [this](TWriter* w) { WriteStyles(w); }, styles_->Count() > 0);
    // While reading, references to components outside the report, such as a data set on the owner
    // form, are resolved through FindReaderComponent.
    if (auto* reader = dynamic_cast<TReader*>(filer))
        reader->OnFindComponentInstance = [this](TReader*, const String& name) -> TComponent* {
            return FindReaderComponent(name);
        };
}

void TqvbReport::ReadDataSets(TReader* reader) { ReadReportCollection(dataSets_.get(), reader, this); }
void TqvbReport::WriteDataSets(TWriter* writer) { WriteReportCollection(dataSets_.get(), writer, this); }
void TqvbReport::ReadVariables(TReader* reader) { ReadReportCollection(variables_.get(), reader, this); }
void TqvbReport::WriteVariables(TWriter* writer) { WriteReportCollection(variables_.get(), writer, this); }
void TqvbReport::ReadStyles(TReader* reader) { ReadReportCollection(styles_.get(), reader, this); }
void TqvbReport::WriteStyles(TWriter* writer) { WriteReportCollection(styles_.get(), writer, this); }

// Preparation and lookup ------------------------------------------------------------------

bool TqvbReport::CheckDataSets()
{
    for (int i = 0; i < dataSets_->Count(); ++i)
        if (!dataSets_->GetItem(i)->DataSet())
            AddError(Format(GetText("clDSNotExist"), dataSets_->GetItem(i)->GetDataSetName()));
    return errors_->Count() == 0;
}

// Runs the report and returns true when the engine ran through and no error was recorded. Failures
// caught below become list entries, so a caller learns of them from the result and the shown list,
// not from an exception.
bool TqvbReport::GeneratePages(bool clearLastReport)
{
    if (clearLastReport && previewPages_)
        previewPages_->Clear();
    // State of the previous run has to go first: an old error would fail CheckDataSets, and an
    // earlier stop or cancel would carry over into this run.
    errors_->Clear();
    terminated_ = false;
    stoppedByScript_ = false;
    script_->ResetCancel();
    bool result = false;
    // The previous value is put back rather than false, so a run started inside another one does
    // not end the outer one's generating state.
    const bool outerGenerating = generating_;
    generating_ = true;
    struct Restore {
        bool& flag;
        bool value;
        ~Restore() { flag = value; }
    } restore{generating_, outerGenerating};
    if (CheckDataSets()) {
        String password = reportOptions_->Password;
        std::unique_ptr<TMemoryStream> copy;
        // With DestroyForms the report is saved to memory before the run and read back after it,
        // which undoes whatever scripts and handlers changed in its objects. The copy is written
        // without the password, which is put back right away and again after the reload.
        if (engineOptions_->DestroyForms) {
            copy = std::make_unique<TMemoryStream>();
            reportOptions_->Password.clear();
            SaveToStream(copy.get());
            reportOptions_->Password = password;
        }
        // The scope exit inside the block runs before the catch handlers and before the copy is
        // reloaded, so the flows end on the very objects that took part in the run.
        try {
            // Flow targets whose bands never printed still hold flowed text.
            TScopeExit endFlows([this] {
                for (TqvbComponent* c : GetAllObjects())
                    if (auto* memo = dynamic_cast<TqvbCustomMemoView*>(c))
                        memo->EndFlow();
            });
            // Called before SetUpScript, so a handler can still change the script text or add
            // functions and have them compiled.
            if (OnBeginDoc)
                OnBeginDoc(this);
            // The compile error is already in the list. The exception has an empty text and its
            // handler adds nothing, so the error is not reported twice.
            if (!SetUpScript())
                throw EAbort(String());
            if (script_->MainBlock() && script_->MainBlock()->Count() > 0) {
                // a window the main block opened is the engine's to open again
                mainBlockStart_ = GetTickCount64();
                TScopeExit closeProgress([this] {
                    mainBlockStart_ = 0;
                    FreeProgressWindow();
                });
                script_->Execute();
            }
            if (!engine_)
                throw Exception(GetText("clErrors") + ": no report engine");
            // The engine prepares the data sets once its checks passed and
            // releases them when the run ends, also a failed one.
            bool ran = engine_->Run();
            if (ran) {
                if (OnEndDoc)
                    OnEndDoc(this);
                result = true;
            } else if (previewForm_) {
                // Nothing was built (a dialog cancelled, bands that do not
                // link): the empty preview goes. A run stopped by the user
                // (Terminated) does not come here: once past its dialog
                // stage the engine unwinds a stop like an end, runs the
                // report's stop handlers and answers true, so the pages
                // built so far stay in the preview.
                previewForm_->Close();
            }
        } catch (const EAbort&) {
            // the script did not compile: its error is in the list
        } catch (const EkzScriptCancelled&) {
            // stopped from the progress window: the run is cancelled
            terminated_ = true;
        } catch (const Exception& e) {
            AddError(e.Message);
        } catch (const std::bad_alloc&) {
            // Reported like any other failure of the run: the list shows it
            // and the report is put back as it was below.
            AddError(GetText("clOutOfMemory"));
        } catch (const std::exception& e) {
            // A standard library refusal (a length past its limit) from
            // code that took damaged input: the same road.
            AddError(Format(GetText("clInternalError"), String(e.what())));
        }
        // The reload clears the error list, so the run's errors are set aside and put back for the
        // check below. With reloading_ raised, no password is asked for and no second backup is
        // made.
        if (copy) {
            String kept = errors_->Text();
            copy->SetPosition(0);
            reloading_ = true;
            {
                TScopeExit cleanUp([&] {
                    reloading_ = false;
                    reportOptions_->Password = password;
                });
                LoadFromStream(copy.get());
            }
            errors_->SetText(kept);
        }
    }
    // Any recorded error makes the result false, even when the engine reached the end and pages
    // were built.
    if (errors_->Count() > 0) {
        result = false;
        ShowErrors();
    }
    return result;
}

// Builds the script's surroundings anew for a run and compiles the report's script. Names must be
// registered before Compile, since the script text refers to them. Returns false after adding the
// error with its location to the list.
bool TqvbReport::SetUpScript()
{
    // Cached expressions belong to the previous run's names, which are removed and registered
    // again below.
    exprCache_->Clear();
    exprCache_->ScriptLanguage = ScriptLanguage;
    if (engine_)
        engine_->NotifyList.clear();
    // Everything registered here is tagged with the report, so the next
    // set-up removes exactly these symbols.
    script_->ClearItems(this);
    script_->SetRegistrationOwner(this);
    // Ends the tagging on every way out. Symbols that others register later would otherwise count
    // as the report's and vanish at its next set-up.
    struct Reset {
        TkzScript* s;
        ~Reset() { s->SetRegistrationOwner(nullptr); }
    } reset{script_.get()};
    script_->SetTopLevel(true);
    // The root class, which event handlers name as their Sender's type,
    // until the class library's script bindings provide it with its members.
    if (!script_->FindClass("TObject"))
        script_->AddClass(TObject::StaticClass());
    // Each object is prepared before the script can reach it. Objects without a name are prepared
    // too but not registered, as a script could not refer to them.
    for (TqvbComponent* c : GetAllObjects()) {
        c->SetDesigningFlag(false);
        c->PrepareForRun();
        if (auto* picture = dynamic_cast<TqvbPictureView*>(c))
            picture->SetPictureChanged(true);
        if (!c->Name().empty())
            script_->AddObject(c->Name(), c);
    }
    script_->AddObject("Report", this);
    if (engine_)
        script_->AddObject("Engine", engine_.get());
    if (TqvbCustomOutline* outline = previewPages_ ? previewPages_->GetOutline() : nullptr)
        script_->AddObject("Outline", outline);
    // Starts as Null and is filled later through SetValueVariable.
    script_->AddVariable("Value", "Variant", Variant::Null());
    const TkzCallMethodArgsEvent macro(this, &TqvbReport::ScriptMacroHandler);
    script_->AddMethodArgs("function Get(Name: String): Variant",
                           TkzCallMethodArgsEvent(this, &TqvbReport::ScriptGetHandler));
    script_->AddMethodArgs("procedure Set(Name: String; Value: Variant)",
                           TkzCallMethodArgsEvent(this, &TqvbReport::ScriptSetHandler));
    // Macro functions pass the source text of their arguments instead of values. IIF can thus
    // compute just the branch it needs, and an aggregate can hand its expression to the engine
    // unevaluated.
    script_->AddMethodArgs("macrofunction IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", macro);
    for (const char* name : {"SUM", "AVG", "MIN", "MAX"})
        script_->AddMethodArgs(String("macrofunction ") + name +
                                   "(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant",
                               macro);
    // COUNT has no expression, so its band comes first. ScriptMacroHandler shifts its argument
    // positions to match.
    script_->AddMethodArgs("macrofunction COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", macro);
    const TkzCallMethodArgsEvent user(this, &TqvbReport::ScriptUserFunctionHandler);
    // All user declarations share one handler, which receives the function's name to tell them
    // apart.
    for (int i = 0; i < userFunctions_->Count(); ++i)
        script_->AddMethodArgs(userFunctions_->Strings(i), user);
    script_->Lines()->Assign(scriptText_.get());
    script_->SetSyntaxType(ScriptLanguage);
    if (script_->Compile())
        return true;
    AddError(Format(GetText("clScrError"), script_->ErrorLocation(), script_->ErrorText()));
    return false;
}

namespace {
// Compares exactly, so the name must already be in upper case; ScriptGetHandler converts it first.
bool IsAggregateName(const String& name)
{
    return name == "SUM" || name == "AVG" || name == "MIN" || name == "MAX" || name == "COUNT";
}
} // namespace

// Chooses the script whose names an expression should see: the one running now, or the report's
// own when none is.
TkzScript* TqvbReport::CallingScript() const
{
    TkzScript* running = kzRunningScript();
    if (!running)
        return script_.get();
    // A compiled expression runs in the cache's own script: its names are
    // those of the script it was evaluated for.
    if (exprCache_->Owns(running))
        return exprCache_->EvaluatingScript() ? exprCache_->EvaluatingScript() : script_.get();
    return running;
}

// Tries the text as a name first, then as an aggregate call: "Sum (x)" is cut at the parenthesis,
// trimmed and raised to SUM, and goes to Calc. An unknown name returns Null and lets the script go
// on, but its entry in the error list makes the run's result false.
Variant TqvbReport::ScriptGetHandler(TObject*, TClass, const String&, Variant& params)
{
    String name = params[0].AsString();
    Variant value;
    if (LookupValue(name, value))
        return value;
    std::size_t open = name.find('(');
    if (open != String::npos && IsAggregateName(UpperCase(Trim(name.substr(0, open)))))
        return Calc(name, CallingScript());
    AddError(GetText("clUnknownVar") + " " + name);
    return Variant::Null();
}

// Creates or changes a variable of the report. A string set here without a line break goes through
// Evaluate when LookupValue reads it, not back as it stands.
Variant TqvbReport::ScriptSetHandler(TObject*, TClass, const String&, Variant& params)
{
    variables_->SetVariable(params[0].AsString(), params[1]);
    return Variant::Null();
}

Variant TqvbReport::ScriptMacroHandler(TObject*, TClass, const String& name, Variant& params)
{
    // Each argument arrives as its source text; a missing optional one as
    // its default value.
    auto text = [&](int i) {
        // An index past the last argument gives an empty text, which CalcAggregateCall takes as
        // band 0 or flags 0.
        return i <= VarArrayHighBound(params, 1) ? Trim(VarToStr(params[i])) : String();
    };
    TkzScript* const script = CallingScript();
    // Only the chosen branch is evaluated, so IIF(x <> 0, y / x, 0) does not divide when x is 0. A
    // condition that is not true, Null included, takes the last branch.
    if (name == "IIF")
        return Calc(text(0), script) == Variant(true) ? Calc(text(1), script) : Calc(text(2), script);
    if (!IsAggregateName(name))
        return Variant::Null();
    // For SUM(expr, band, flags) the texts 0, 1 and 2 are used; for COUNT(band, flags) the
    // expression is empty and the texts 0 and 1 serve as band and flags.
    const bool count = name == "COUNT";
    return CalcAggregateCall(name, count ? String() : text(0), text(count ? 0 : 1), text(count ? 1 : 2), script);
}

// Evaluates band and flags here but passes the expression on as text for the engine. The band may
// come as an object or as an object's name; anything else, such as the default 0, reaches the
// engine as a null band.
Variant TqvbReport::CalcAggregateCall(const String& name, const String& expression, const String& bandText,
                                      const String& flagsText, TkzScript* script)
{
    if (!engine_)
        return Variant::Null();
    Variant band = bandText.empty() ? Variant(0) : Calc(bandText, script);
    int flags = flagsText.empty() ? 0 : Calc(flagsText, script).AsInteger();
    TqvbComponent* bandObject = nullptr;
    if (band.IsObject())
        bandObject = dynamic_cast<TqvbComponent*>(band.AsObject());
    else if (band.IsString())
        bandObject = FindObject(band.AsString());
    return engine_->CalcAggregate(name, expression, bandObject, flags);
}

void TqvbReport::OpenDesigner(bool modal, bool mdiChild)
{
    if (TqvbReportDesigner* designer = GetReportDesigner())
        designer->Open(this, modal, mdiChild);
}

bool TqvbReport::OpenDesignerForPage()
{
    TqvbReportDesigner* designer = GetReportDesigner();
    return designer && designer->EditPage(this);
}

// A declaration already in the list is not added again. A new one becomes callable at the next
// SetUpScript, which registers the list.
void TqvbReport::AddFunction(const String& declaration)
{
    if (userFunctions_->IndexOf(declaration) < 0)
        userFunctions_->Add(declaration);
}

TStrings* TqvbReport::UserFunctions() const { return userFunctions_.get(); }

Variant TqvbReport::ScriptUserFunctionHandler(TObject*, TClass, const String& name, Variant& params)
{
    if (!OnUserFunction)
        return Variant::Null();
    return OnUserFunction(name, params);
}

// Keeps the value in the report and in the script's Value variable. Before the first SetUpScript
// that variable need not exist, and only the report's copy changes.
void TqvbReport::SetValueVariable(const Variant& value)
{
    valueVariable_ = value;
    if (TkzCustomVariable* v = script_->FindLocal("Value"))
        v->SetValue(value);
}

// Splits DataSet."Field" at the first dot followed by a quote. For Orders."Price" p is 6 and the
// size 14, so the field is the 5 characters from position 8. The last character is taken to be the
// closing quote and dropped. Without the separator both results stay empty; an unknown data set
// gives null with the field still filled.
void TqvbReport::SplitDataSetField(const String& name, TqvbDataSet*& dataSet, String& fieldName) const
{
    dataSet = nullptr;
    fieldName.clear();
    std::size_t p = name.find(".\"");
    if (p == String::npos)
        return;
    dataSet = GetDataset(name.substr(0, p));
    if (name.size() > p + 2)
        fieldName = name.substr(p + 2, name.size() - p - 3);
}

// Answers a whole name, not an expression. The first source that knows it wins: data set field,
// system variable, the OnGetValue handler, the report's variables, global variables, then the
// script's own. Returns false with value Null when none does, and Calc then treats the text as an
// expression.
bool TqvbReport::LookupValue(const String& name, Variant& value)
{
    value = Variant::Null();
    TqvbDataSet* ds;
    String field;
    SplitDataSetField(name, ds, field);
    if (ds && !field.empty()) {
        value = ds->GetValue(field);
        // With ConvertNulls a Null field becomes 0, an empty string or false according to its
        // type, so that expressions can compute with it.
        if (engineOptions_->ConvertNulls && value.IsNull()) {
            switch (ds->GetFieldType(field)) {
            case fftNumeric: value = Variant(0); break;
            case fftString: value = Variant(String()); break;
            case fftBoolean: value = Variant(false); break;
            }
        }
        return true;
    }
    int sys = systemVariables_->IndexOf(name);
    // Case 8 reads a global variable and needs no engine, so it is let through without one.
    if (sys >= 0 && (engine_ || sys == 8)) {
        switch (sys) {
        case 0: value = Variant::FromDate(engine_->StartDate); break;
        case 1: value = Variant::FromDate(engine_->StartTime); break;
        case 2: value = previewPages_ ? Variant(previewPages_->GetLogicalPageNumber()) : Variant(0); break;
        case 3: value = previewPages_ ? Variant(previewPages_->OutputPageIndex + 1) : Variant(0); break;
        case 4: value = previewPages_ ? Variant(previewPages_->GetLogicalPageTotal()) : Variant(0); break;
        case 5: value = Variant(engine_->TotalPages); break;
        case 6: value = Variant(engine_->RecordNo); break;
        case 7: value = Variant(engine_->RunningRecordNo); break;
        case 8: value = qvbGlobalVariables()->GetVariable("CopyName0"); break;
        }
        return true;
    }
    if (OnGetValue) {
        Variant v;
        OnGetValue(name, v);
        // An untouched Variant is Empty and means the handler does not know the name. Null is not
        // Empty, so a handler can deliberately answer Null.
        if (!v.IsEmpty()) {
            value = v;
            return true;
        }
    }
    int i = variables_->IndexOf(name);
    if (i >= 0) {
        Variant v = variables_->Items(i)->Value();
        if (v.IsString()) {
            String s = v.AsString();
            // Text with a line break is returned as it stands. Other text is evaluated through
            // Calc, which looks names up first, so one variable may hold the name of another.
            if (s.find("\r\n") != String::npos)
                value = v;
            else
                value = variables_->Evaluate(name, [this](const Variant& expr) { return Calc(expr.AsString()); });
        } else {
            value = v;
        }
        return true;
    }
    if (qvbGlobalVariables()->IndexOf(name) >= 0) {
        value = qvbGlobalVariables()->GetVariable(name);
        return true;
    }
    if (TkzCustomVariable* v = script_->FindLocal(name)) {
        value = v->GetValue();
        return true;
    }
    return false;
}

// Looks the text up as a name, then tries it as an aggregate call, and finally has it compiled by
// the cache. A null script stands for the report's own.
Variant TqvbReport::Calc(const String& expression, TkzScript* script)
{
    Variant value;
    if (LookupValue(expression, value))
        return value;
    // A whole aggregate call of a run is answered as the script's SUM would
    // answer it, but without compiling it: its expression is mostly a field
    // written DataSet."Field", which the script languages cannot read.
    String aggregate;
    std::vector<String> args;
    if (engine_ && engine_->Running && engine_->SplitAggregateCall(expression, aggregate, args)) {
        // The positions match those in ScriptMacroHandler. SplitAggregateCall must therefore
        // supply omitted arguments too: three entries for SUM and its kind, two for COUNT.
        const bool count = aggregate == "COUNT";
        return CalcAggregateCall(aggregate, count ? String() : args[0], args[count ? 0 : 1], args[count ? 1 : 2],
                                 script ? script : script_.get());
    }
    String error;
    exprCache_->Calc(expression, error, value, script ? script : script_.get());
    if (error.empty())
        return value;
    if (!CurrentObjectName.empty())
        error = CurrentObjectName + ": " + error;
    // Recorded before it is thrown, so the error is kept even if a caller swallows the exception.
    // When it reaches GeneratePages the same text is added again, and the list drops the
    // duplicate.
    AddError(error);
    throw Exception(error);
}

// Script events -----------------------------------------------------------------------------

void TqvbReport::RunScriptEvent(TObject* sender, const String& procName, bool force)
{
    if (procName.empty() || !(force || (engine_ && engine_->Running)))
        return;
    script_->CallFunction(procName, VarArrayOf({Variant::FromObject(sender)}));
}

void TqvbReport::RunScriptEventParams(const String& procName, Variant& params, bool force)
{
    if (procName.empty() || !(force || (engine_ && engine_->Running)))
        return;
    // Passed by reference: values the procedure assigns to its var parameters come back in params.
    script_->CallFunctionByRef(procName, params);
}

// The host program's handler goes first, so the script procedure sees its changes and has the last
// word.
void TqvbReport::FireBeforePrint(TqvbReportComponent* sender)
{
    if (OnBeforePrint)
        OnBeforePrint(sender);
    RunScriptEvent(sender, sender->OnBeforePrint, false);
}

void TqvbReport::FireAfterPrint(TqvbReportComponent* sender)
{
    if (OnAfterPrint)
        OnAfterPrint(sender);
    RunScriptEvent(sender, sender->OnAfterPrint, false);
}

void TqvbReport::FireObjectClick(TqvbView* sender, TMouseButton button, TShiftState shift, bool& modified,
                                 bool doubleClick)
{
    Variant params = VarArrayOf({Variant::FromObject(sender), Variant(static_cast<int>(button)),
                                 Variant(ShiftStateToInteger(shift)), Variant(modified)});
    // Forced, because a click in the preview can come when the engine is no longer running.
    RunScriptEventParams(doubleClick ? sender->OnPreviewDblClick : sender->OnPreviewClick, params, true);
    // Position 3 of the array is the modified flag, which the script may have changed. It is read
    // back before the host's handler runs, so the handler starts from the script's answer.
    modified = params[3].AsBoolean();
    TqvbClickObjectEvent& handler = doubleClick ? OnDblClickObject : OnClickObject;
    if (handler)
        handler(sender, button, shift, modified);
}

void TqvbReport::Publish(TPublisher& p)
{
    using R = TqvbReport;
    p.Property("Version", &R::Version, &R::SetVersion);
    // Assigning this property clears the report and loads the parent, so values that follow it in
    // a stream override the parent's.
    p.Property("ParentReport", &R::ParentReport, &R::SetParentReport);
    p.Property("DataSet", &R::DataSet, &R::SetDataSet);
    p.Property("DataSetName", &R::GetDataSetName, &R::SetDataSetName);
    p.Property("DotMatrixReport", &R::DotMatrixReport, &R::DotMatrixReport).Default(false);
    p.Property("EngineOptions", &R::EngineOptions, &R::SetEngineOptions);
    p.Property("IniFile", &R::IniFile, &R::IniFile);
    p.Property("OldStyleProgress", &R::OldStyleProgress, &R::OldStyleProgress).Default(false);
    p.Property("PreviewOptions", &R::PreviewOptions, &R::SetPreviewOptions);
    p.Property("PrintOptions", &R::PrintOptions, &R::SetPrintOptions);
    p.Property("ReportOptions", &R::ReportOptions, &R::SetReportOptions);
    p.Property("ScriptLanguage", &R::ScriptLanguage, &R::ScriptLanguage);
    p.Property("ScriptText", &R::ScriptText, &R::SetScriptText);
    p.Property("ShowProgress", &R::ShowProgress, &R::ShowProgress).Default(true);
    p.Property("StoreInDFM", &R::StoreInDFM, &R::StoreInDFM).Default(true);
    p.Property("OnAfterPrint", &R::OnAfterPrint, &R::OnAfterPrint);
    p.Property("OnBeforePrint", &R::OnBeforePrint, &R::OnBeforePrint);
    p.Property("OnBeginDoc", &R::OnBeginDoc, &R::OnBeginDoc);
    p.Property("OnEndDoc", &R::OnEndDoc, &R::OnEndDoc);
    p.Property("OnGetValue", &R::OnGetValue, &R::OnGetValue);
    p.Property("OnLoadTemplate", &R::OnLoadTemplate, &R::OnLoadTemplate);
    p.Property("OnPreview", &R::OnPreview, &R::OnPreview);
    p.Property("OnProgress", &R::OnProgress, &R::OnProgress);
    p.Property("OnProgressStart", &R::OnProgressStart, &R::OnProgressStart);
    p.Property("OnProgressStop", &R::OnProgressStop, &R::OnProgressStop);
    p.Property("OnRunDialogs", &R::OnRunDialogs, &R::OnRunDialogs);
    p.Property("OnStartReport", &R::OnStartReport, &R::OnStartReport);
    p.Property("OnStopReport", &R::OnStopReport, &R::OnStopReport);
    p.Property("OnReportPrint", &R::OnReportPrint, &R::OnReportPrint);
    p.Property("OnPrintReport", &R::OnPrintReport, &R::OnPrintReport);
    p.Property("OnAfterPrintReport", &R::OnAfterPrintReport, &R::OnAfterPrintReport);
    p.Property("OnPrintPage", &R::OnPrintPage, &R::OnPrintPage);
    p.Property("Preview", &R::Preview, &R::SetPreview);
    p.Property("OnBeforeConnect", &R::OnBeforeConnect, &R::OnBeforeConnect);
    p.Property("OnClickObject", &R::OnClickObject, &R::OnClickObject);
    p.Property("OnDblClickObject", &R::OnDblClickObject, &R::OnDblClickObject);
    p.Property("OnClosePreview", &R::OnClosePreview, &R::OnClosePreview);
    p.Property("OnManualBuild", &R::OnManualBuild, &R::OnManualBuild);
    p.Property("OnMouseOverObject", &R::OnMouseOverObject, &R::OnMouseOverObject);
    p.Property("OnUserFunction", &R::OnUserFunction, &R::OnUserFunction);
}

void RegisterReportClasses()
{
    // Guards against a second registration: both the static registrar and StartReportUnit call
    // this function.
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterClasses({TqvbChild::StaticClass(), TqvbColumnFooter::StaticClass(), TqvbColumnHeader::StaticClass(),
                     TqvbCustomMemoView::StaticClass(), TqvbMasterData::StaticClass(), TqvbDetailData::StaticClass(),
                     TqvbSubdetailData::StaticClass(), TqvbDataBand4::StaticClass(), TqvbDataBand5::StaticClass(),
                     TqvbDataBand6::StaticClass(), TqvbDialogPage::StaticClass(), TqvbFooter::StaticClass(),
                     TqvbFrame::StaticClass(), TqvbGroupFooter::StaticClass(), TqvbGroupHeader::StaticClass(),
                     TqvbHeader::StaticClass(), TqvbHighlight::StaticClass(), TqvbLineView::StaticClass(),
                     TqvbMemoView::StaticClass(), TqvbOverlay::StaticClass(), TqvbPageFooter::StaticClass(),
                     TqvbPageHeader::StaticClass(), TqvbPictureView::StaticClass(), TqvbReport::StaticClass(),
                     TqvbReportPage::StaticClass(), TqvbReportSummary::StaticClass(),
                     TqvbReportTitle::StaticClass(), TqvbShapeView::StaticClass(), TqvbSubreport::StaticClass(),
                     TqvbSysMemoView::StaticClass(), TqvbStyleItem::StaticClass(), TqvbNullBand::StaticClass(),
                     TqvbCustomLineView::StaticClass(), TqvbDataPage::StaticClass(),
                     TqvbUserDataSet::StaticClass()});
}

namespace {
// The library's classes are known to streaming from the start.
struct Registrar {
    Registrar() { RegisterReportClasses(); }
} registrar;

const TUnitRegistration cursorsUnit("qvbCursors", urReport, &InstallReportCursors, &RemoveReportCursors, {"Controls"});
const TUnitRegistration dotMatrixUnit("qvbDMPClass", urReport + 2, &RegisterDotMatrixClasses,
                                      &UnregisterDotMatrixClasses, {"qvbDsgnIntf"});

// Once the classes are known, the script engine takes its messages from the
// text table again: a language file loaded since may have changed them.
void StartReportUnit()
{
    // Returns at once when the registrar below has already done the work, which leaves the script
    // messages as the real task of this step.
    RegisterReportClasses();
    GetResourceStore()->UpdateScriptMessages();
}
const TUnitRegistration reportUnit("qvbReport", urReport + 3, &StartReportUnit, nullptr, {"qvbrcClass"});
} // namespace
