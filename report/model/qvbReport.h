#pragma once
// The report component: its pages (children), usable data sets, variables,
// styles, options, script text, engine and prepared pages; the lookup of
// names and expressions; report XML files and streams with their stored
// password; report inheritance through ParentReport; and the form-text
// collections "Datasets", "Variables" and "Style".
#include <memory>
#include "report/model/qvbBands.h"
#include "report/model/qvbEngineIntf.h"
#include "report/model/qvbOptions.h"
#include "report/model/qvbVariables.h"

class TStringList;
class TCustomIniFile;
class TqvbReport;
class TqvbXMLSerializer;
class TqvbExpressionCache;
class TkzScript;
class TTimer;
class TqvbCustomPreview;
class TqvbCustomPreviewForm;
class TqvbCustomProgress;
class TqvbDrawText;

class TqvbDataSetItem : public TCollectionItem {
    XMLT_CLASS(TqvbDataSetItem, TCollectionItem)

    explicit TqvbDataSetItem(TCollection* collection) : TCollectionItem(collection) {}

    TqvbDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TqvbDataSet* value);
    String GetDataSetName() const;
    void SetDataSetName(const String& value);

    XMLT_PUBLISHED;

private:
    TqvbDataSet* dataSet_ = nullptr;
    String dataSetName_;
};

class TqvbReportDataSets : public TCollection {
    XMLT_CLASS(TqvbReportDataSets, TCollection)

    explicit TqvbReportDataSets(TqvbReport* report = nullptr);

    TqvbReport* Report() const { return report_; }
    TqvbDataSetItem* Add() { return static_cast<TqvbDataSetItem*>(TCollection::Add()); }
    TqvbDataSetItem* GetItem(int index) const { return static_cast<TqvbDataSetItem*>(Items(index)); }
    void InitializeAll();
    void FinalizeAll();
    TqvbDataSetItem* FindByDataSet(TComponent* ds) const;
    TqvbDataSetItem* FindByName(const String& name) const;

private:
    TqvbReport* report_;
};

XMLT_ENUM(TqvbProgressType, ptRunning, ptExporting, ptPrinting)

using TqvbProgressEvent = TMethod<void(TqvbReport* Sender, TqvbProgressType ProgressType, int Progress)>;
using TqvbBeforePrintEvent = TMethod<void(TqvbReportComponent* Sender)>;
using TqvbLoadTemplateEvent = TMethod<void(TqvbReport* Report, const String& TemplateName)>;
using TqvbPrintPageEvent = TMethod<void(TqvbReportPage* Page, int CopyNo)>;
using TqvbClickObjectEvent =
    TMethod<void(TqvbView* Sender, TMouseButton Button, TShiftState Shift, bool& Modified)>;
using TqvbManualBuildEvent = TMethod<void(TqvbPage* Page)>;
using TqvbUserFunctionEvent = TMethod<Variant(const String& MethodName, Variant& Params)>;
using TqvbMouseOverObjectEvent = TMethod<void(TqvbView* Sender)>;
using TqvbBeforeConnectEvent = TMethod<void(TqvbCustomDatabase* Sender, bool& Connected)>;

class TqvbReport : public TqvbComponent {
    XMLT_CLASS(TqvbReport, TqvbComponent)

    explicit TqvbReport(TComponent* owner);
    ~TqvbReport() override;

    static inline const char* const ReportVersion = "4.6.8";

    const String& Version() const { return version_; }
    void SetVersion(const String&) { version_ = ReportVersion; }
    const String& ParentReport() const { return parentReport_; }
    void SetParentReport(const String& value);
    TqvbDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TqvbDataSet* value);
    String GetDataSetName() const;
    void SetDataSetName(const String& value);
    bool DotMatrixReport = false;
    TqvbEngineOptions* EngineOptions() const { return engineOptions_.get(); }
    void SetEngineOptions(TqvbEngineOptions* value) { engineOptions_->Assign(value); }
    String IniFile = "\\Software\\Larquents";
    bool OldStyleProgress = false;
    TqvbPreviewOptions* PreviewOptions() const { return previewOptions_.get(); }
    void SetPreviewOptions(TqvbPreviewOptions* value) { previewOptions_->Assign(value); }
    TqvbPrintOptions* PrintOptions() const { return printOptions_.get(); }
    void SetPrintOptions(TqvbPrintOptions* value) { printOptions_->Assign(value); }
    TqvbReportOptions* ReportOptions() const { return reportOptions_.get(); }
    void SetReportOptions(TqvbReportOptions* value) { reportOptions_->Assign(value); }
    String ScriptLanguage = "ZivavaVazivi";
    TStrings* ScriptText() const;
    void SetScriptText(TStrings* value);
    bool ShowProgress = true;
    bool StoreInDFM = true;

    TqvbNotifyEvent OnRunDialogs, OnStartReport, OnStopReport, OnReportPrint;
    TqvbBeforePrintEvent OnBeforePrint, OnAfterPrint;
    TNotifyEvent OnBeginDoc, OnEndDoc, OnPreview;
    TqvbGetValueEvent OnGetValue;
    TqvbLoadTemplateEvent OnLoadTemplate;
    TqvbProgressEvent OnProgressStart, OnProgress, OnProgressStop;
    // Raised with the preview window when it closes.
    TNotifyEvent OnClosePreview;
    // Raised by the preview with the view under the mouse.
    TqvbMouseOverObjectEvent OnMouseOverObject;
    // Builds a report page instead of its data bands when assigned.
    TqvbManualBuildEvent OnManualBuild;
    // Answers the script functions declared with AddFunction.
    TqvbUserFunctionEvent OnUserFunction;
    // For connection components; this system has none, so nothing raises it.
    TqvbBeforeConnectEvent OnBeforeConnect;
    TNotifyEvent OnPrintReport, OnAfterPrintReport;
    TqvbPrintPageEvent OnPrintPage;
    TqvbClickObjectEvent OnClickObject, OnDblClickObject;

    TqvbReportDataSets* DataSets() const { return dataSets_.get(); }
    TqvbVariables* Variables() const { return variables_.get(); }
    TqvbStyles* Styles() const { return styles_.get(); }
    TStringList* ErrorList() const { return errors_.get(); }
    // True while GeneratePages runs (the engine holds the report's objects).
    bool Generating() const { return generating_; }
    TStringList* SystemVariables() const { return systemVariables_.get(); }
    TqvbCustomEngine* Engine() const { return engine_.get(); }
    // The report's own text drawer: its text objects lay out with it.
    TqvbDrawText* Drawer() const { return drawer_.get(); }
    TkzScript* Script() const { return script_.get(); }
    TqvbExpressionCache* ExpressionCache() const { return exprCache_.get(); }
    TqvbCustomPreviewPages* PreviewPages() const { return previewPages_.get(); }
    const String& FileName() const { return fileName_; }
    bool Terminated() const { return terminated_; }
    void SetTerminated(bool value);
    // The progress window's Cancel was pressed (the run hears it at its
    // next progress notice, or sooner where it asks).
    bool CancelPressed() const;
    // The stop a script asks for: the procedure that asked goes no further,
    // but the scripts the run still owes (the stop procedure) run; a stop
    // by the user cancels every script.
    void StopFromScript();
    // The name of the object the engine works on, put before expression errors.
    String CurrentObjectName;
    // Drill-down groups whose state the user toggled: group header name,
    // "." and the group's running number.
    TStringList* ExpandedGroupKeys() const { return expandedGroupKeys_.get(); }
    // The parent-report copy, nil without ParentReport.
    TqvbReport* ParentReportCopy() const { return parentCopy_.get(); }
    bool Reloading() const { return reloading_; }
    TqvbXMLSerializer* LoadingSerializer = nullptr;

    String GetKindName() const override;
    void Clear() override;
    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream, bool saveChildren = true, bool keepClassNamesOfInherited = false,
                      bool writeAllValues = false) override;
    bool LoadFromFile(const String& fileName, bool forceLoad = false);
    void SaveToFile(const String& fileName);
    void EnsureDataPage();
    TqvbComponent* FindAncestorObject(const String& name);
    static String GetApplicationFolder();
    void DefineProperties(TFiler* filer) override;

    // Declares a script function ("function Twice(X: Variant): Variant")
    // that every preparation registers again; OnUserFunction answers its
    // calls with the function's name and its arguments as a Variant array.
    void AddFunction(const String& declaration);
    TStrings* UserFunctions() const;

    TqvbDataSet* GetDataset(const String& name) const;
    // A component named in the report's streams: one of the report's
    // objects, or one of its owner's by plain name or "Owner.Name".
    TComponent* FindReaderComponent(const String& name);
    TqvbComponent* GetPage(int index) const { return Child(index); }
    int GetPageCount() const { return ChildCount(); }

    // Prepares the pages; true when they were built. Errors are collected
    // and reported once at the end.
    bool GeneratePages(bool clearLastReport);
    bool CheckDataSets();
    // Registers the report's objects, "Report", "Engine", "Outline", the
    // variable "Value" and the routines Get, Set, IIF and the aggregates
    // with the report script and compiles it; false (with "clScrError" in
    // the errors) when it does not compile.
    bool SetUpScript();
    // Value of a name or expression, evaluated in Script (the report's
    // when none); errors raise with the object's name.
    Variant Calc(const String& expression, TkzScript* script = nullptr);
    bool LookupValue(const String& name, Variant& value);
    // Customers."Name" gives the data set Customers of the report's list and
    // the field Name; a name not of that form gives none and an empty field.
    void SplitDataSetField(const String& name, TqvbDataSet*& dataSet, String& fieldName) const;
    void SetValueVariable(const Variant& value);
    const Variant& ValueVariable() const { return valueVariable_; }
    // Script events: the procedure named runs (with Sender, or with Params
    // written back) when Force is set or the engine is running.
    void RunScriptEvent(TObject* sender, const String& procName, bool force);
    void RunScriptEventParams(const String& procName, Variant& params, bool force);
    void FireBeforePrint(TqvbReportComponent* sender);
    void FireAfterPrint(TqvbReportComponent* sender);
    void FireObjectClick(TqvbView* sender, TMouseButton button, TShiftState shift, bool& modified,
                         bool doubleClick);
    // Adds a text to the error list (kept once, sorted).
    void AddError(const String& text);
    // "clErrors" and the collected errors, through ShowReportError.
    void ShowErrors();

    // The control the prepared pages are shown in; the report links itself
    // and its pages to it.
    TqvbCustomPreview* Preview() const { return preview_; }
    void SetPreview(TqvbCustomPreview* value);
    // The open preview window of the report, nil when none.
    TqvbCustomPreviewForm* PreviewForm() const { return previewForm_; }
    TTimer* PreparationTimer() const { return preparationTimer_; }
    // Opens the preview; the report is prepared on the first tick of the
    // preparation timer inside the preview's message loop (at once with
    // OldStyleProgress). Returns when a modal preview has been closed.
    void ShowReport(bool clearLastReport = true);
    void ShowPreparedPages();
    // A status text for the progress window or the preview's status bar.
    void ShowProgressMessage(const String& text, bool isHint);
    // Makes the printer named in PrintOptions current when the list knows it.
    void UsePrintOptionsPrinter();
    // A new store of the user's settings (the caller frees it): registry
    // keys when IniFile begins with "\Software\", else that ini file.
    TCustomIniFile* OpenSettingsStore();
    // Open the registered report designer on this report's pages; without
    // one nothing opens and no page counts as changed.
    void OpenDesigner(bool modal, bool mdiChild);
    bool OpenDesignerForPage();

    virtual void NotifyProgressStart(TqvbProgressType type);
    virtual void NotifyProgress(TqvbProgressType type, int progress);
    virtual void NotifyProgressStop(TqvbProgressType type);

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    // Called by running scripts every so many statements: keeps the
    // progress window answering, so its Cancel can stop a script that never
    // ends; a terminated run cancels the script.
    void ScriptPoll(TkzScript* sender);
    Variant ScriptGetHandler(TObject*, TClass, const String& name, Variant& params);
    Variant ScriptSetHandler(TObject*, TClass, const String& name, Variant& params);
    Variant ScriptMacroHandler(TObject*, TClass, const String& name, Variant& params);
    // The engine's total for an aggregate call given as its argument texts:
    // the band and the flags are worked out with Calc in that script.
    Variant CalcAggregateCall(const String& name, const String& expression, const String& bandText,
                              const String& flagsText, TkzScript* script);
    // The script whose statement called a handler: a running routine's,
    // whose locals and parameters its arguments may name.
    TkzScript* CallingScript() const;
    Variant ScriptUserFunctionHandler(TObject*, TClass, const String& name, Variant& params);
    // The component-level read of a load; its errors join the error list.
    void ReadReportStream(TStream* stream);
    void ReadDataSets(TReader* reader);
    void WriteDataSets(TWriter* writer);
    void ReadVariables(TReader* reader);
    void WriteVariables(TWriter* writer);
    void ReadStyles(TReader* reader);
    void WriteStyles(TWriter* writer);
    void SetAncestorFlags(bool value);
    void CreatePreparationTimer();
    void ReleasePreviewLinks();
    void PreviewRemoved(TComponent* component);
    // Links kept again after a load, when the file linked another preview.
    void PutBackPreview(TqvbCustomPreview* kept);
    void PreparationTimerTick(TObject* sender);
    bool UsesProgressWindow(TqvbProgressType type) const;
    void FreeProgressWindow();

    String version_ = ReportVersion;
    String parentReport_;
    TqvbDataSet* dataSet_ = nullptr;
    String dataSetName_;
    std::unique_ptr<TqvbReportDataSets> dataSets_;
    std::unique_ptr<TqvbEngineOptions> engineOptions_;
    std::unique_ptr<TqvbPreviewOptions> previewOptions_;
    std::unique_ptr<TqvbPrintOptions> printOptions_;
    std::unique_ptr<TqvbReportOptions> reportOptions_;
    std::unique_ptr<TStringList> errors_;
    std::unique_ptr<TStringList> expandedGroupKeys_;
    std::unique_ptr<TStringList> scriptText_;
    std::unique_ptr<TqvbStyles> styles_;
    std::unique_ptr<TStringList> systemVariables_;
    std::unique_ptr<TStringList> userFunctions_;
    std::unique_ptr<TqvbVariables> variables_;
    std::unique_ptr<TqvbReport> parentCopy_;
    std::unique_ptr<TkzScript> script_;
    std::unique_ptr<TqvbExpressionCache> exprCache_;
    std::unique_ptr<TqvbDrawText> drawer_;
    std::unique_ptr<TqvbCustomEngine> engine_;
    std::unique_ptr<TqvbCustomPreviewPages> previewPages_;
    String fileName_;
    bool terminated_ = false;
    bool stoppedByScript_ = false;
    bool reloading_ = false;
    bool generating_ = false; // inside GeneratePages: the script's own ShowReport asks for nothing new
    Variant valueVariable_ = Variant::Null();
    TqvbCustomPreview* preview_ = nullptr;
    TqvbCustomPreview* keptPreview_ = nullptr; // during a load: the preview to put back, nil if freed meanwhile
    TqvbCustomPreviewForm* previewForm_ = nullptr;
    TqvbCustomProgress* progress_ = nullptr;
    unsigned long long mainBlockStart_ = 0; // while the main block runs: when it started
    TTimer* preparationTimer_ = nullptr;
};

// A stored password: every byte lowered by 10 (raised back on loading).
String EncodePassword(const String& password);
String DecodePassword(const String& stored);
// Registers the report classes for streaming (done once at start-up).
void RegisterReportClasses();
