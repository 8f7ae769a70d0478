#include "report/engine/qvbClassRTTI.h"

#include <algorithm>
#include <cmath>
#include "classlib/core/DateTime.h"
#include "classlib/core/Lists.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Picture.h"
#include "classlib/core/Units.h"
#include "classlib/graphics/Jpeg.h"
#include "report/engine/qvbEngine.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbDialogControl.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbReport.h"
#include "script/kz_irttitools.h"

namespace {

class TFunctions : public TkzRTTIModule {
public:
    explicit TFunctions(TkzScript* script);

private:
    Variant InvokeMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant ReadProperty(TObject* instance, TClass cls, const String& name);
    void WriteProperty(TObject* instance, TClass cls, const String& name, const Variant& value);

    void RegisterConstants();
    void RegisterClasses();
    void RegisterFunctions();

    Variant CallWideStrings(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallDataSet(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallComponent(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallReport(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallEngine(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallStyles(TObject* instance, const String& name, TkzMethodHelper* caller);
    Variant CallVariables(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant CallFunction(const String& name, TkzMethodHelper* caller);

    // Lists handed to scripts for Objects and AllObjects, refilled on
    // every read; they live as long as the script.
    TList objects_, allObjects_;
};

template <class T>
bool Is(TClass cls) { return cls == T::StaticClass(); }

TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    RegisterConstants();
    RegisterClasses();
    RegisterFunctions();
}

void TFunctions::RegisterConstants()
{
    const struct {
        const char* name;
        double value;
    } extents[] = {{"qv01cm", 3.77953}, {"qv1cm", 37.7953}, {"qv01in", 9.6},
                   {"qv1in", 96},       {"qv1CharX", 9.6},  {"qv1CharY", 17}};
    for (const auto& e : extents)
        script_->AddConst(e.name, "Extended", Variant(e.value));
    const struct {
        const char* name;
        int value;
    } integers[] = {{"clTransparent", 536870911}, {"crHand", 150}, {"crZoom", 151}, {"crFormat", 152}};
    for (const auto& i : integers)
        script_->AddConst(i.name, "Integer", Variant(i.value));

    // The script's lists of TqvbAlign and TqvbFrameStyle stop short of the
    // library's own types, as scripts have always seen them.
    const struct {
        const char* type;
        bool set;
        const char* values;
    } enums[] = {
        {"TqvbStretchMode", false, "smDontStretch, smActualHeight, smMaxHeight"},
        {"TqvbShiftMode", false, "smDontShift, smAlways, smWhenOverlapped"},
        {"TqvbDuplexMode", false, "dmNone, dmVertical, dmHorizontal, dmSimplex"},
        {"TqvbAlign", false, "baNone, baLeft, baRight, baCenter, baWidth, baBottom"},
        {"TqvbFrameStyle", false, "fsSolid, fsDash, fsDot, fsDashDot, fsDashDotDot, fsDouble"},
        {"TqvbFrameTypes", true, "ftLeft, ftRight, ftTop, ftBottom"},
        {"TqvbHAlign", false, "haLeft, haRight, haCenter, haBlock"},
        {"TqvbVAlign", false, "vaTop, vaBottom, vaCenter"},
        {"TqvbRestrictions", true, "rfDontModify, rfDontSize, rfDontMove, rfDontDelete"},
        {"TqvbShapeKind", false,
         "skRectangle, skRoundRectangle, skEllipse, skTriangle, skDiamond, skDiagonal1, skDiagonal2"},
        {"TqvbZoomMode", false, "zmDefault, zmWholePage, zmPageWidth, zmManyPages"},
        {"TqvbPrintPages", false, "ppAll, ppOdd, ppEven"},
        {"TqvbDMPFontStyles", true,
         "fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide, fsx12cpi, fsx15cpi"},
        {"TqvbRangeBegin", false, "rbFirst, rbCurrent"},
        {"TqvbRangeEnd", false, "reLast, reCurrent, reCount"},
        {"TqvbFieldType", false, "fftNumeric, fftString, fftBoolean"},
        {"TqvbFormatKind", false, "fkText, fkNumeric, fkDateTime, fkBoolean"},
    };
    for (const auto& e : enums)
        e.set ? script_->AddEnumSet(e.type, e.values) : script_->AddEnum(e.type, e.values);
    // The preview buttons are taken from the library's own type, so that a
    // script's set means the buttons the preview options hold.
    String buttons;
    for (const String& name : GetTypeInfo(static_cast<TqvbPreviewButton*>(nullptr))->EnumNames)
        buttons += (buttons.empty() ? "" : ", ") + name;
    script_->AddEnumSet("TqvbPreviewButtons", buttons);
}

void TFunctions::RegisterClasses()
{
    const TkzCallMethodEvent call(this, &TFunctions::InvokeMethod);
    const TkzGetPropertyEvent get(this, &TFunctions::ReadProperty);
    const TkzSetPropertyEvent set(this, &TFunctions::WriteProperty);
    auto methods = [&](TkzClassVariable* c, std::initializer_list<const char*> list) {
        for (const char* m : list)
            c->AddMethod(m, call);
    };
    auto plain = [&](std::initializer_list<TClass> classes, const char* ancestor) {
        for (TClass cls : classes)
            script_->AddClass(cls, ancestor);
    };

    script_->AddClass(TJPEGImage::StaticClass(), "TGraphic");
    TkzClassVariable* c;
    if (script_->FindClass("TPersistent")) {
        c = script_->AddClass(TWideStrings::StaticClass(), "TPersistent");
        c->AddConstructor("constructor Create", call);
        methods(c, {"function Add(const S: string): Integer",
                    "function AddObject(const S: string; AObject: TObject): Integer", "procedure Clear",
                    "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
                    "procedure Insert(Index: Integer; const S: string)",
                    "procedure LoadFromFile(const FileName: string)", "procedure LoadFromStream(Stream: TStream)",
                    "procedure SaveToFile(const FileName: string)", "procedure SaveToStream(Stream: TStream)"});
        c->AddProperty("Count", "Integer", get);
        c->AddIndexProperty("Objects", "Integer", "TObject", call);
        c->AddDefaultProperty("Strings", "Integer", "string", call);
        c->AddProperty("Text", "string", get, set);
    }

    c = script_->AddClass(TqvbDataSet::StaticClass(), "TComponent");
    methods(c, {"procedure Free", "procedure Open", "procedure Close", "procedure First", "procedure Next", "procedure Prior",
                "function Eof: Boolean", "function FieldsCount: Integer",
                "function HasField(const fName: String): Boolean",
                "function IsBlobField(const fName: String): Boolean", "function RecordCount: Integer",
                "procedure GetFieldList(List: TStrings)"});
    c->AddProperty("RecNo", "Integer", get);
    c->AddIndexProperty("DisplayText", "String", "String", call, true);
    c->AddIndexProperty("DisplayWidth", "String", "Integer", call, true);
    c->AddIndexProperty("FieldType", "String", "TqvbFieldType", call, true);
    c->AddIndexProperty("Value", "String", "Variant", call, true);
    plain({TqvbUserDataSet::StaticClass(), TqvbCustomDBDataSet::StaticClass()}, "TqvbDataSet");

    c = script_->AddClass(TqvbComponent::StaticClass(), "TComponent");
    methods(c, {"procedure Clear", "procedure Free", "function FindObject(s: String): TqvbComponent",
                "procedure LoadFromStream(Stream: TStream)",
                "procedure SaveToStream(Stream: TStream; SaveChildren: Boolean = True)",
                "procedure SetBounds(ALeft, ATop, AWidth, AHeight: Extended)"});
    c->AddProperty("Objects", "TList", get);
    c->AddProperty("AllObjects", "TList", get);
    c->AddProperty("Parent", "TqvbComponent", get, set);
    c->AddProperty("Page", "TqvbPage", get);
    c->AddProperty("AbsLeft", "Extended", get);
    c->AddProperty("AbsTop", "Extended", get);
    script_->AddClass(TqvbReportComponent::StaticClass(), "TqvbComponent");
    script_->AddClass(TqvbDialogComponent::StaticClass(), "TqvbReportComponent");
    c = script_->AddClass(TqvbDialogControl::StaticClass(), "TqvbReportComponent");
    methods(c, {"procedure SetFocus"});
    plain({TqvbFrameLine::StaticClass(), TqvbFrame::StaticClass()}, "TPersistent");
    c = script_->AddClass(TqvbView::StaticClass(), "TqvbReportComponent");
    c->AddProperty("TagStr", "String", get, set);
    script_->AddClass(TqvbShapeView::StaticClass(), "TqvbView");
    c = script_->AddClass(TqvbStretcheable::StaticClass(), "TqvbView");
    methods(c, {"function CalcHeight: Extended"});
    plain({TqvbHighlight::StaticClass(), TqvbFormat::StaticClass()}, "TPersistent");
    c = script_->AddClass(TqvbCustomMemoView::StaticClass(), "TqvbStretcheable");
    methods(c, {"function CalcWidth: Extended"});
    c->AddProperty("Text", "String", get, set);
    c->AddProperty("Lines", "TWideStrings", get, set);
    c->AddProperty("Value", "Variant", get);
    plain({TqvbMemoView::StaticClass(), TqvbSysMemoView::StaticClass(), TqvbDMPMemoView::StaticClass()},
          "TqvbCustomMemoView");
    script_->AddClass(TqvbCustomLineView::StaticClass(), "TqvbStretcheable");
    plain({TqvbLineView::StaticClass(), TqvbDMPLineView::StaticClass()}, "TqvbCustomLineView");
    script_->AddClass(TqvbDMPCommand::StaticClass(), "TqvbView");
    c = script_->AddClass(TqvbPictureView::StaticClass(), "TqvbView");
    methods(c, {"procedure LoadFromFile(filename: String)"});
    script_->AddClass(TqvbSubreport::StaticClass(), "TqvbView");
    c = script_->AddClass(TqvbBand::StaticClass(), "TqvbReportComponent");
    c->AddProperty("Overflow", "Boolean", get);
    plain({TqvbDataBand::StaticClass(), TqvbHeader::StaticClass(), TqvbFooter::StaticClass()}, "TqvbBand");
    plain({TqvbMasterData::StaticClass(), TqvbDetailData::StaticClass(), TqvbSubdetailData::StaticClass(),
           TqvbDataBand4::StaticClass(), TqvbDataBand5::StaticClass(), TqvbDataBand6::StaticClass()},
          "TqvbDataBand");
    plain({TqvbPageHeader::StaticClass(), TqvbPageFooter::StaticClass(), TqvbColumnHeader::StaticClass(),
           TqvbColumnFooter::StaticClass(), TqvbGroupHeader::StaticClass(), TqvbGroupFooter::StaticClass(),
           TqvbReportTitle::StaticClass(), TqvbReportSummary::StaticClass(), TqvbChild::StaticClass(),
           TqvbOverlay::StaticClass()},
          "TqvbBand");
    script_->AddClass(TqvbPage::StaticClass(), "TqvbComponent");
    script_->AddClass(TqvbReportPage::StaticClass(), "TqvbPage");
    c = script_->AddClass(TqvbDialogPage::StaticClass(), "TqvbPage");
    methods(c, {"function ShowModal: Integer"});
    c->AddProperty("ModalResult", "Integer", get, set);
    script_->AddClass(TqvbDMPPage::StaticClass(), "TqvbReportPage");
    script_->AddClass(TqvbDataPage::StaticClass(), "TqvbPage");
    c = script_->AddClass(TqvbEngineOptions::StaticClass(), "TPersistent");
    c->AddProperty("DestroyForms", "Boolean", get, set);
    plain({TqvbPrintOptions::StaticClass(), TqvbPreviewOptions::StaticClass(), TqvbReportOptions::StaticClass()},
          "TPersistent");
    script_->AddClass(TqvbVariable::StaticClass(), "TCollectionItem");
    c = script_->AddClass(TqvbVariables::StaticClass(), "TCollection");
    c->AddConstructor("constructor Create", call);
    c->AddDefaultProperty("Variables", "String", "Variant", call);
    script_->AddClass(TqvbStyleItem::StaticClass(), "TCollectionItem");
    c = script_->AddClass(TqvbStyles::StaticClass(), "TCollection");
    c->AddConstructor("constructor Create(AReport: TqvbReport)", call);
    c->AddDefaultProperty("Items", "Integer", "TqvbStyleItem", call);
    methods(c, {"function Add: TqvbStyleItem", "function Find(const Name: String): TqvbStyleItem", "procedure Apply",
                "procedure GetList(List: TStrings)", "procedure LoadFromFile(const FileName: String)",
                "procedure LoadFromStream(Stream: TStream)", "procedure SaveToFile(const FileName: String)",
                "procedure SaveToStream(Stream: TStream)"});
    c = script_->AddClass(TqvbArray::StaticClass(), "TCollection");
    c->AddConstructor("constructor Create", call);
    c->AddDefaultProperty("Variables", "Variant", "Variant", call);
    script_->AddObject("qvbGlobalVariables", qvbGlobalVariables());
    c = script_->AddClass(TqvbReport::StaticClass(), "TqvbComponent");
    methods(c, {"function Calc(const Expr: String): Variant", "function GetDataset(const Alias: String): TqvbDataset",
                "function LoadFromFile(const FileName: String): Boolean",
                "procedure SaveToFile(const FileName: String)", "procedure ShowReport"});
    c->AddProperty("Terminated", "Boolean", get, set);
    c->AddProperty("Variables", "TqvbVariables", get);
    c->AddProperty("Styles", "TqvbStyles", get);
    c = script_->AddClass(TqvbCustomEngine::StaticClass(), "TPersistent");
    methods(c, {"procedure AddAnchor(const Text: String)", "procedure Free", "procedure NewPage", "procedure NewColumn",
                "procedure ShowBand(Band: TqvbBand)", "procedure StopReport", "function FreeSpace: Extended",
                "function GetAnchorPage(const Text: String): Integer"});
    script_->AddClass(TqvbEngine::StaticClass(), "TqvbCustomEngine");
    c = script_->AddClass(TqvbCustomOutline::StaticClass(), "TPersistent");
    methods(c, {"procedure AddItem(const Text: String)", "procedure LevelRoot", "procedure LevelUp"});
    script_->AddClass(TqvbOutline::StaticClass(), "TqvbCustomOutline");
}

void TFunctions::RegisterFunctions()
{
    const TkzCallMethodEvent call(this, &TFunctions::InvokeMethod);
    const struct {
        const char* declaration;
        const char* category;
    } functions[] = {
        {"function DayOf(Date: TDateTime): Integer", "ctDate"},
        {"function MonthOf(Date: TDateTime): Integer", "ctDate"},
        {"function YearOf(Date: TDateTime): Integer", "ctDate"},
        {"function IIF(Expr: Boolean; TrueValue, FalseValue: Variant): Variant", "ctOther"},
        {"function SUM(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function AVG(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function MIN(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function MAX(Expr: Variant; Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
        {"function COUNT(Band: Variant = 0; Flags: Integer = 0): Variant", "ctAggregate"},
    };
    for (const auto& f : functions)
        script_->AddMethod(f.declaration, call, f.category, " ");
}

// Methods ------------------------------------------------------------------------------------

Variant TFunctions::InvokeMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(cls, caller->Name());
    if (!cls)
        return CallFunction(name, caller);
    if (Is<TWideStrings>(cls))
        return CallWideStrings(instance, name, caller);
    if (Is<TqvbDataSet>(cls))
        return CallDataSet(instance, name, caller);
    if (Is<TqvbComponent>(cls))
        return CallComponent(instance, name, caller);
    if (Is<TqvbStretcheable>(cls) && name == "CALCHEIGHT")
        return Variant(kzSelf<TqvbStretcheable>(instance, member)->CalcHeight());
    if (Is<TqvbCustomMemoView>(cls) && name == "CALCWIDTH")
        return Variant(kzSelf<TqvbCustomMemoView>(instance, member)->CalcWidth());
    if (Is<TqvbDialogControl>(cls) && name == "SETFOCUS") {
        kzSelf<TqvbDialogControl>(instance, member)->SetFocus();
        return Variant(0);
    }
    if (Is<TqvbDialogPage>(cls) && name == "SHOWMODAL")
        return Variant(kzSelf<TqvbDialogPage>(instance, member)->ShowModal());
    if (Is<TqvbPictureView>(cls) && name == "LOADFROMFILE") {
        kzSelf<TqvbPictureView>(instance, member)->Picture()->LoadFromFile(kzStrArg(caller, 0));
        return Variant(0);
    }
    if (Is<TqvbVariables>(cls) || Is<TqvbArray>(cls))
        return CallVariables(instance, cls, name, caller);
    if (Is<TqvbStyles>(cls))
        return CallStyles(instance, name, caller);
    if (Is<TqvbReport>(cls))
        return CallReport(instance, name, caller);
    if (Is<TqvbCustomEngine>(cls))
        return CallEngine(instance, name, caller);
    if (Is<TqvbCustomOutline>(cls)) {
        auto* outline = kzSelf<TqvbCustomOutline>(instance, member);
        if (name == "ADDITEM") {
            TqvbCustomEngine* engine = outline->PreviewPages->Report->Engine();
            outline->AddItem(kzStrArg(caller, 0), engine ? static_cast<int>(std::nearbyint(engine->CurY)) : 0);
        } else if (name == "LEVELROOT") {
            outline->LevelRoot();
        } else if (name == "LEVELUP") {
            outline->LevelUp();
        }
    }
    return Variant(0);
}

Variant TFunctions::CallWideStrings(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    if (name == "CREATE")
        return kzObjectValue(New<TWideStrings>());
    auto* list = kzSelf<TqvbWideStringList>(instance, kzMemberName(TWideStrings::StaticClass(), caller->Name()));
    auto wide = [&](int i) { return VarToWideStr(caller->GetParam(i)); };
    if (name == "ADD")
        return Variant(list->Add(wide(0)));
    if (name == "ADDOBJECT")
        return Variant(list->AddObject(wide(0), kzArg<TObject>(caller, 1)));
    if (name == "CLEAR") {
        list->Clear();
    } else if (name == "DELETE") {
        list->Delete(kzIntArg(caller, 0));
    } else if (name == "INDEXOF") {
        const WideString s = wide(0);
        for (int i = 0; i < list->Count(); ++i)
            if (list->Strings(i) == s)
                return Variant(i);
        return Variant(-1);
    } else if (name == "INSERT") {
        list->Insert(kzIntArg(caller, 0), wide(1));
    } else if (name == "LOADFROMFILE" || name == "LOADFROMSTREAM") {
        // Lines in the system code page, as the class library's lists.
        TStringList lines;
        if (name == "LOADFROMFILE")
            lines.LoadFromFile(kzStrArg(caller, 0));
        else
            lines.LoadFromStream(kzArg<TStream>(caller, 0, true));
        list->SetText(StringToWide(lines.Text()));
    } else if (name == "SAVETOFILE" || name == "SAVETOSTREAM") {
        TStringList lines;
        lines.SetText(WideToString(list->Text()));
        if (name == "SAVETOFILE")
            lines.SaveToFile(kzStrArg(caller, 0));
        else
            lines.SaveToStream(kzArg<TStream>(caller, 0, true));
    } else if (name == "OBJECTS.GET") {
        return kzObjectValue(list->Objects(kzIntArg(caller, 0)));
    } else if (name == "OBJECTS.SET") {
        list->SetObjects(kzIntArg(caller, 0), kzArg<TObject>(caller, 1));
    } else if (name == "STRINGS.GET") {
        return Variant(list->Strings(kzIntArg(caller, 0)));
    } else if (name == "STRINGS.SET") {
        list->SetStrings(kzIntArg(caller, 0), wide(1));
    }
    return Variant(0);
}

namespace {
// The report being built that owns the object, if any.
TqvbReport* RunningReportOf(TComponent* object)
{
    for (TComponent* c = object; c; c = c->Owner())
        if (auto* report = dynamic_cast<TqvbReport*>(c); report && report->Generating())
            return report;
    if (auto* qc = dynamic_cast<TqvbComponent*>(object))
        if (TqvbReport* report = qc->GetReport(); report && report->Generating())
            return report;
    return nullptr;
}

// A run holds the report's objects, data sets and engine: a script may not
// free them (nor clear or reload a report object) until the run has ended.
void RefuseWhileRunning(TComponent* object, const String& action)
{
    if (object && RunningReportOf(object))
        throw Exception(object->Name() + "." + action + ": объект отчёта нельзя освободить или заменить, пока отчёт строится");
}
} // namespace

Variant TFunctions::CallDataSet(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    auto* ds = kzSelf<TqvbDataSet>(instance, kzMemberName(TqvbDataSet::StaticClass(), caller->Name()));
    if (name == "FREE") {
        RefuseWhileRunning(ds, "Free");
        ds->Free();
        return Variant(0);
    }
    if (name == "OPEN")
        ds->Open();
    else if (name == "CLOSE")
        ds->Close();
    else if (name == "FIRST")
        ds->First();
    else if (name == "NEXT")
        ds->Next();
    else if (name == "PRIOR")
        ds->Prior();
    else if (name == "EOF")
        return Variant(ds->Eof());
    else if (name == "FIELDSCOUNT")
        return Variant(ds->FieldsCount());
    else if (name == "RECORDCOUNT")
        return Variant(ds->RecordCount());
    else if (name == "ISBLOBFIELD")
        return Variant(ds->IsBlobField(kzStrArg(caller, 0)));
    else if (name == "HASFIELD")
        return Variant(ds->HasField(kzStrArg(caller, 0)));
    else if (name == "GETFIELDLIST")
        ds->GetFieldList(kzArg<TStrings>(caller, 0, true));
    else if (name == "DISPLAYTEXT.GET")
        return Variant(ds->GetDisplayText(kzStrArg(caller, 0)));
    else if (name == "DISPLAYWIDTH.GET")
        return Variant(ds->GetDisplayWidth(kzStrArg(caller, 0)));
    else if (name == "FIELDTYPE.GET")
        return Variant(static_cast<int>(ds->GetFieldType(kzStrArg(caller, 0))));
    else if (name == "VALUE.GET")
        return ds->GetValue(kzStrArg(caller, 0));
    return Variant(0);
}

Variant TFunctions::CallComponent(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    auto* c = kzSelf<TqvbComponent>(instance, kzMemberName(TqvbComponent::StaticClass(), caller->Name()));
    if (name == "FREE" || name == "CLEAR" || name == "LOADFROMSTREAM")
        RefuseWhileRunning(c, name == "FREE" ? "Free" : name == "CLEAR" ? "Clear" : "LoadFromStream");
    if (name == "FREE")
        c->Free();
    else if (name == "CLEAR")
        c->Clear();
    else if (name == "FINDOBJECT")
        return kzObjectValue(c->FindObject(kzStrArg(caller, 0)));
    else if (name == "LOADFROMSTREAM")
        c->LoadFromStream(kzArg<TStream>(caller, 0, true));
    else if (name == "SAVETOSTREAM")
        c->SaveToStream(kzArg<TStream>(caller, 0, true), caller->GetParam(1).AsBoolean(), false, false);
    else if (name == "SETBOUNDS")
        c->SetBounds(caller->GetParam(0).AsDouble(), caller->GetParam(1).AsDouble(), caller->GetParam(2).AsDouble(),
                     caller->GetParam(3).AsDouble());
    return Variant(0);
}

Variant TFunctions::CallReport(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    auto* report = kzSelf<TqvbReport>(instance, kzMemberName(TqvbReport::StaticClass(), caller->Name()));
    if (name == "CALC")
        return report->Calc(kzStrArg(caller, 0));
    if (name == "GETDATASET")
        return kzObjectValue(report->GetDataset(kzStrArg(caller, 0)));
    if (name == "LOADFROMFILE") {
        RefuseWhileRunning(report, "LoadFromFile");
        return Variant(report->LoadFromFile(kzStrArg(caller, 0)));
    }
    if (name == "SAVETOFILE")
        report->SaveToFile(kzStrArg(caller, 0));
    else if (name == "SHOWREPORT")
        report->ShowReport(true);
    return Variant(0);
}

Variant TFunctions::CallEngine(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    auto* custom = kzSelf<TqvbCustomEngine>(instance, kzMemberName(TqvbCustomEngine::StaticClass(), caller->Name()));
    if (name == "FREE") {
        // The engine belongs to its report and lives as long as the report.
        throw Exception("Engine.Free: движок нельзя освободить отдельно от его отчёта");
    }
    if (name == "STOPREPORT") {
        custom->StopReport();
        return Variant(0);
    }
    auto* engine = dynamic_cast<TqvbEngine*>(custom);
    if (!engine)
        return Variant(0);
    if (name == "ADDANCHOR")
        engine->Pages()->AddAnchor(kzStrArg(caller, 0));
    else if (name == "GETANCHORPAGE")
        return Variant(engine->Pages()->GetAnchorPage(kzStrArg(caller, 0)));
    else if (name == "NEWPAGE" || name == "NEWCOLUMN") {
        // Footers, the summary and reprinted headers run while the page
        // changes: breaking it again from there would never end.
        if (engine->ChangingPage())
            throw Exception("Engine." + String(name == "NEWPAGE" ? "NewPage" : "NewColumn") +
                            ": нельзя начать новую страницу, пока заканчивается или начинается текущая");
        if (name == "NEWPAGE")
            engine->NewPage();
        else
            engine->NewColumn();
    } else if (name == "SHOWBAND") {
        auto* band = kzArg<TqvbBand>(caller, 0);
        if (band && engine->Showing(band))
            throw Exception("Engine.ShowBand: полоса " + band->Name() + " уже выводится");
        engine->ShowBand(band);
    }
    else if (name == "FREESPACE")
        return Variant(engine->FreeSpace());
    return Variant(0);
}

Variant TFunctions::CallStyles(TObject* instance, const String& name, TkzMethodHelper* caller)
{
    if (name == "CREATE")
        return kzObjectValue(New<TqvbStyles>(kzArg<TqvbReport>(caller, 0)));
    auto* styles = kzSelf<TqvbStyles>(instance, kzMemberName(TqvbStyles::StaticClass(), caller->Name()));
    if (name == "ITEMS.GET")
        return kzObjectValue(styles->Items(kzIntArg(caller, 0)));
    if (name == "ADD")
        return kzObjectValue(styles->Add());
    if (name == "FIND")
        return kzObjectValue(styles->Find(kzStrArg(caller, 0)));
    if (name == "APPLY")
        styles->Apply();
    else if (name == "GETLIST")
        styles->GetList(kzArg<TStrings>(caller, 0, true));
    else if (name == "LOADFROMFILE")
        styles->LoadFromFile(kzStrArg(caller, 0));
    else if (name == "LOADFROMSTREAM")
        styles->LoadFromStream(kzArg<TStream>(caller, 0, true));
    else if (name == "SAVETOFILE")
        styles->SaveToFile(kzStrArg(caller, 0));
    else if (name == "SAVETOSTREAM")
        styles->SaveToStream(kzArg<TStream>(caller, 0, true));
    return Variant(0);
}

Variant TFunctions::CallVariables(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const String member = kzMemberName(cls, caller->Name());
    if (Is<TqvbVariables>(cls)) {
        if (name == "CREATE")
            return kzObjectValue(New<TqvbVariables>());
        auto* list = kzSelf<TqvbVariables>(instance, member);
        if (name == "VARIABLES.GET")
            return list->Variables(kzStrArg(caller, 0));
        if (name == "VARIABLES.SET")
            list->SetVariables(kzStrArg(caller, 0), caller->GetParam(1));
        return Variant(0);
    }
    if (name == "CREATE")
        return kzObjectValue(New<TqvbArray>());
    auto* array = kzSelf<TqvbArray>(instance, member);
    if (name == "VARIABLES.GET")
        return array->Get(caller->GetParam(0));
    if (name == "VARIABLES.SET")
        array->Set(caller->GetParam(0), caller->GetParam(1));
    return Variant(0);
}

Variant TFunctions::CallFunction(const String& name, TkzMethodHelper* caller)
{
    if (name != "DAYOF" && name != "MONTHOF" && name != "YEAROF")
        // IIF and the aggregates: each report's script set-up registers
        // the working versions, which are found first.
        return Variant(0);
    Word year, month, day;
    DecodeDate(caller->GetParam(0).AsDouble(), year, month, day);
    return Variant(static_cast<int>(name == "DAYOF" ? day : name == "MONTHOF" ? month : year));
}

// Properties ---------------------------------------------------------------------------------

Variant TFunctions::ReadProperty(TObject* instance, TClass cls, const String& name)
{
    const String member = kzMemberName(cls, name);
    if (Is<TWideStrings>(cls)) {
        auto* list = kzSelf<TqvbWideStringList>(instance, member);
        if (name == "COUNT")
            return Variant(list->Count());
        if (name == "TEXT")
            return Variant(list->Text());
    } else if (Is<TqvbDataSet>(cls) && name == "RECNO") {
        return Variant(kzSelf<TqvbDataSet>(instance, member)->RecNo());
    } else if (Is<TqvbComponent>(cls)) {
        auto* c = kzSelf<TqvbComponent>(instance, member);
        auto fill = [](TList& list, const std::vector<TqvbComponent*>& items) {
            list.Clear();
            for (TqvbComponent* item : items)
                list.Add(item);
            return kzObjectValue(&list);
        };
        if (name == "OBJECTS")
            return fill(objects_, c->GetChildList());
        if (name == "ALLOBJECTS")
            return fill(allObjects_, c->GetAllObjects());
        if (name == "PARENT")
            return kzObjectValue(c->Parent());
        if (name == "PAGE")
            return kzObjectValue(c->GetPage());
        if (name == "ABSLEFT")
            return Variant(c->AbsLeft());
        if (name == "ABSTOP")
            return Variant(c->AbsTop());
    } else if (Is<TqvbView>(cls) && name == "TAGSTR") {
        return Variant(kzSelf<TqvbView>(instance, member)->TagStr());
    } else if (Is<TqvbCustomMemoView>(cls)) {
        auto* memo = kzSelf<TqvbCustomMemoView>(instance, member);
        if (name == "TEXT")
            return Variant(memo->GetText());
        if (name == "LINES")
            return kzObjectValue(memo->Memo());
        if (name == "VALUE")
            return memo->Value();
    } else if (Is<TqvbBand>(cls) && name == "OVERFLOW") {
        return Variant(kzSelf<TqvbBand>(instance, member)->Overflow());
    } else if (Is<TqvbDialogPage>(cls) && name == "MODALRESULT") {
        return Variant(kzSelf<TqvbDialogPage>(instance, member)->ModalResult());
    } else if (Is<TqvbReport>(cls)) {
        auto* report = kzSelf<TqvbReport>(instance, member);
        if (name == "TERMINATED")
            return Variant(report->Terminated());
        if (name == "VARIABLES")
            return kzObjectValue(report->Variables());
        if (name == "STYLES")
            return kzObjectValue(report->Styles());
    } else if (Is<TqvbEngineOptions>(cls) && name == "DESTROYFORMS") {
        return Variant(kzSelf<TqvbEngineOptions>(instance, member)->DestroyForms);
    }
    return Variant(0);
}

void TFunctions::WriteProperty(TObject* instance, TClass cls, const String& name, const Variant& value)
{
    const String member = kzMemberName(cls, name);
    if (Is<TWideStrings>(cls) && name == "TEXT") {
        kzSelf<TqvbWideStringList>(instance, member)->SetText(VarToWideStr(value));
    } else if (Is<TqvbComponent>(cls) && name == "PARENT") {
        kzSelf<TqvbComponent>(instance, member)->SetParent(kzValueObject<TqvbComponent>(value, member));
    } else if (Is<TqvbView>(cls) && name == "TAGSTR") {
        kzSelf<TqvbView>(instance, member)->SetTagStr(VarToStr(value));
    } else if (Is<TqvbCustomMemoView>(cls)) {
        auto* memo = kzSelf<TqvbCustomMemoView>(instance, member);
        if (name == "TEXT") {
            memo->SetText(VarToWideStr(value));
        } else if (name == "LINES") {
            // The lines take over the given list's contents: a text-object
            // list or a list of the class library.
            TObject* source = kzValueObject<TObject>(value, member, true);
            if (auto* wide = dynamic_cast<TqvbWideStringList*>(source))
                memo->SetMemo(wide);
            else if (auto* strings = dynamic_cast<TStrings*>(source))
                memo->Memo()->SetText(StringToWide(strings->Text()));
            else
                kzWrongObject(member, TWideStrings::StaticClass());
        }
    } else if (Is<TqvbDialogPage>(cls) && name == "MODALRESULT") {
        kzSelf<TqvbDialogPage>(instance, member)->SetModalResult(value.AsInteger());
    } else if (Is<TqvbReport>(cls) && name == "TERMINATED") {
        kzSelf<TqvbReport>(instance, member)->SetTerminated(value.AsBoolean());
    } else if (Is<TqvbEngineOptions>(cls) && name == "DESTROYFORMS") {
        kzSelf<TqvbEngineOptions>(instance, member)->DestroyForms = value.AsBoolean();
    }
}

TkzRTTIModule* CreateReportBindings(TkzScript* script) { return new TFunctions(script); }

void FinalizeClassRTTI()
{
    if (std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList())
        list->erase(std::remove(list->begin(), list->end(), &CreateReportBindings), list->end());
}

const TUnitRegistration classRTTIUnit("qvbClassRTTI", urReport + 6, &RegisterReportScriptBindings,
                                      &FinalizeClassRTTI);

} // namespace

void RegisterReportScriptBindings()
{
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    if (list && std::find(list->begin(), list->end(), &CreateReportBindings) == list->end())
        list->push_back(&CreateReportBindings);
}
