/*
 * Makes the report library usable from report scripts: it declares constants, enumerations,
 * classes and routines to a script and runs the members the script then calls.
 * RegisterReportScriptBindings puts a factory into the list of script modules; the module it makes
 * declares everything in its constructor and hands the script three callbacks. A call comes back
 * through one of them with object, class and upper-case name, and its handler is looked up in a
 * static table. Declarations and tables are separate, so a new member needs an entry in both.
 * Handlers refuse to free or reload what a running report still uses.
 */
#include "report/engine/qvbClassRTTI.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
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

// One module serves one script, while the tables are static and shared by all modules. Handlers
// are plain function pointers without captures, so whatever they need has to come in through Call.
class TFunctions : public TkzRTTIModule {
public:
    explicit TFunctions(TkzScript* script);

    // One call of a bound member: the object, the class the member was
    // registered on, its upper-case name and, for methods, the call.
    struct Call {
        // Call holds references and raw pointers only: it is made on the stack for one dispatch
        // and must not be stored.
        TFunctions& module;
        // Handlers reach the object through Self, which raises an error naming the member when the
        // object is missing or of another class.
        TObject* instance;
        // The class the member was declared on, not the object's own: Clear of a memo arrives with
        // TqvbComponent. The tables are keyed by it.
        TClass cls;
        const String& name;
        // Carries the arguments. It is null for plain property reads and writes, so handlers in
        // Getters() and Setters() must not use it; index properties do come with one, as they are
        // handled as methods.
        TkzMethodHelper* caller;

        // "TqvbReport.Calc" for the errors that name the member.
        String Member() const { return kzMemberName(cls, caller ? caller->Name() : name); }
        // The object, which must be there and be of class T.
        template <class T>
        T* Self() const { return kzSelf<T>(instance, Member()); }
    };
    using Handler = Variant (*)(const Call&);
    using Setter = void (*)(const Call&, const Variant&);
    // The members of each class by upper-case name, built once: a call
    // finds its code by two look-ups instead of a chain of comparisons.
    template <class H>
    using Table = std::unordered_map<TClass, std::unordered_map<String, H>>;

private:
    Variant InvokeMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    Variant ReadProperty(TObject* instance, TClass cls, const String& name);
    void WriteProperty(TObject* instance, TClass cls, const String& name, const Variant& value);

    void RegisterConstants();
    void RegisterClasses();
    void RegisterFunctions();

    static const Table<Handler>& Methods();
    static const Table<Handler>& Getters();
    static const Table<Setter>& Setters();
    template <class H>
    static const H* Find(const Table<H>& table, TClass cls, const String& name);
};

TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    // The enumerations come first and the routines last, so type names such as TqvbFieldType are
    // known by the time a class declaration mentions them.
    RegisterConstants();
    RegisterClasses();
    RegisterFunctions();
}

void TFunctions::RegisterConstants()
{
    // All lengths follow one scale of 96 to the inch: 96 / 2.54 gives 37.7953 for a centimetre,
    // and the 01 entries are a tenth of that.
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
        // True for a type whose values are combined as bits, false for one that holds a single
        // value at a time.
        bool set;
        // Names only, without numbers: their order decides the values, so a name added in the
        // middle would shift the ones behind it.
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
    // The preview buttons are named as the library's own type names them,
    // so that a script's set holds the bits the preview options hold. The
    // names pbTree and pbRefresh, which no button of the preview has, are
    // not known: with them every later button would be a bit off.
    String buttons;
    // The null pointer only selects the type whose information is wanted. The names are joined
    // with commas into the form the literal lists above have.
    for (const String& name : GetTypeInfo(static_cast<TqvbPreviewButton*>(nullptr))->EnumNames)
        buttons += (buttons.empty() ? "" : ", ") + name;
    script_->AddEnumSet("TqvbPreviewButtons", buttons);
}

void TFunctions::RegisterClasses()
{
    // The callbacks hold this module's address, so it has to stay alive as long as the script can
    // call them. get and set serve plain properties; call serves methods, constructors and index
    // properties.
    const TkzCallMethodEvent call(this, &TFunctions::InvokeMethod);
    const TkzGetPropertyEvent get(this, &TFunctions::ReadProperty);
    const TkzSetPropertyEvent set(this, &TFunctions::WriteProperty);
    // The declaration text gives the script the parameters and their defaults. The call later
    // arrives under the bare upper-case name, which has to be a key of Methods().
    auto methods = [&](TkzClassVariable* c, std::initializer_list<const char*> list) {
        for (const char* m : list)
            c->AddMethod(m, call);
    };
    // For classes that add no members of their own here: registering them lets a script name the
    // type and use what the ancestor declares. Ancestors declared in this function go in before
    // their descendants.
    auto plain = [&](std::initializer_list<TClass> classes, const char* ancestor) {
        for (TClass cls : classes)
            script_->AddClass(cls, ancestor);
    };

    script_->AddClass(TJPEGImage::StaticClass(), "TGraphic");
    TkzClassVariable* c;
    // The wide list needs TPersistent, which is not declared here, so it is left out of a script
    // that lacks that class. The classes after this block are added without such a test.
    if (script_->FindClass("TPersistent")) {
        c = script_->AddClass(TWideStrings::StaticClass(), "TPersistent");
        c->AddConstructor("constructor Create", call);
        methods(c, {"function Add(const S: string): Integer",
                    "function AddObject(const S: string; AObject: TObject): Integer", "procedure Clear",
                    "procedure Delete(Index: Integer)", "function IndexOf(const S: string): Integer",
                    "procedure Insert(Index: Integer; const S: string)",
                    "procedure LoadFromFile(const FileName: string)", "procedure LoadFromStream(Stream: TStream)",
                    "procedure SaveToFile(const FileName: string)", "procedure SaveToStream(Stream: TStream)"});
        // Given a reader and no writer, so a script can read the count but not assign it; Text
        // below has both.
        c->AddProperty("Count", "Integer", get);
        c->AddIndexProperty("Objects", "Integer", "TObject", call);
        // The default property is what brackets on the object itself reach: L[0] reads Strings[0]
        // and is dispatched as the method STRINGS.GET with the index as argument 0. An assignment
        // goes to STRINGS.SET with the value as argument 1.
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
    // This property and the next three are looked up by field name and have only a GET entry in
    // Methods(), no SET.
    c->AddIndexProperty("DisplayText", "String", "String", call, true);
    c->AddIndexProperty("DisplayWidth", "String", "Integer", call, true);
    c->AddIndexProperty("FieldType", "String", "TqvbFieldType", call, true);
    c->AddIndexProperty("Value", "String", "Variant", call, true);
    plain({TqvbUserDataSet::StaticClass(), TqvbCustomDBDataSet::StaticClass()}, "TqvbDataSet");

    c = script_->AddClass(TqvbComponent::StaticClass(), "TComponent");
    // Declared once on the root class: pages, bands, views and the report itself descend from it
    // in the script and share these handlers.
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
    // Text exchanges the whole text at once, Lines the list object behind it. Value has no writer.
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
    // Indexed by variable name here, while TqvbArray below takes any Variant as its index and
    // TqvbStyles an integer.
    c->AddDefaultProperty("Variables", "String", "Variant", call);
    script_->AddClass(TqvbStyleItem::StaticClass(), "TCollectionItem");
    c = script_->AddClass(TqvbStyles::StaticClass(), "TCollection");
    // Unlike the other constructors declared here it takes a parameter, the report, which the
    // CREATE handler fetches as argument 0.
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
    // Declared on the custom engine, so the handlers get TqvbCustomEngine as the class even when
    // the object is the full one. WithEngine finds out which of the two it is.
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
    // The defaults let a script write SUM(x) alone: Band and Flags then arrive as 0. IIF and the
    // five aggregates have no handler in Methods(), so a call of theirs that landed in
    // InvokeMethod would yield 0.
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
    // No class is given, so these calls arrive with a null class, which is the key of the first
    // group in Methods().
    for (const auto& f : functions)
        script_->AddMethod(f.declaration, call, f.category);
}

// Members ------------------------------------------------------------------------------------

// The report being built that owns the object, if any.
TqvbReport* RunningReportOf(TComponent* object)
{
    // The object itself is tested first and then its owners one by one, so a running report handed
    // in is found at once. A report that is not being built does not end the search.
    for (TComponent* c = object; c; c = c->Owner())
        if (auto* report = dynamic_cast<TqvbReport*>(c); report && report->Generating())
            return report;
    // A report component can reach its report by another way than ownership, so GetReport is asked
    // as well.
    if (auto* qc = dynamic_cast<TqvbComponent*>(object))
        if (TqvbReport* report = qc->GetReport(); report && report->Generating())
            return report;
    return nullptr;
}

// A run holds the report's objects, data sets and engine: a script may not
// free them (nor clear or reload a report object) until the run has ended.
void RefuseWhileRunning(TComponent* object, const String& action)
{
    // Call this before the change, as all it does is throw. The message begins with the object and
    // the action, such as Memo1.Free, and says in Russian that a report object cannot be freed or
    // replaced while the report is being built. A null object passes.
    if (object && RunningReportOf(object))
        throw Exception(object->Name() + "." + action + ": объект отчёта нельзя освободить или заменить, пока отчёт строится");
}

// A date part of DayOf, MonthOf and YearOf.
Variant DatePart(const TFunctions::Call& c, int part)
{
    Word year, month, day;
    // part is 0 for the day, 1 for the month and anything else for the year; the table passes 2. A
    // TDateTime keeps the time in its fraction, which has no influence on these parts.
    DecodeDate(c.caller->GetParam(0).AsDouble(), year, month, day);
    return Variant(static_cast<int>(part == 0 ? day : part == 1 ? month : year));
}

// A member that only does something on its object.
template <class T, auto Member>
Variant Do(const TFunctions::Call& c)
{
    (c.Self<T>()->*Member)();
    // A script procedure has no result. 0 is handed back because a handler must return a Variant.
    return Variant(0);
}

// The lines of the wide list are wide text, so the argument is taken as such instead of as a
// String through kzStrArg.
WideString WideArg(const TFunctions::Call& c, int index) { return VarToWideStr(c.caller->GetParam(index)); }

// Lines of a text-object list read and written in the system code page, as
// the class library's lists.
Variant LoadWideStrings(const TFunctions::Call& c, bool fromFile)
{
    auto* list = c.Self<TqvbWideStringList>();
    // A narrow list does the reading; its text is then widened and replaces the whole contents. An
    // exception while reading leaves before SetText, so the old lines stay.
    TStringList lines;
    if (fromFile)
        lines.LoadFromFile(kzStrArg(c.caller, 0));
    else
        lines.LoadFromStream(kzArg<TStream>(c.caller, 0, true));
    list->SetText(StringToWide(lines.Text()));
    return Variant(0);
}

Variant SaveWideStrings(const TFunctions::Call& c, bool toFile)
{
    auto* list = c.Self<TqvbWideStringList>();
    TStringList lines;
    // The reverse way: the text is narrowed into a temporary list, and that list does the writing.
    // The script's own list is only read.
    lines.SetText(WideToString(list->Text()));
    if (toFile)
        lines.SaveToFile(kzStrArg(c.caller, 0));
    else
        lines.SaveToStream(kzArg<TStream>(c.caller, 0, true));
    return Variant(0);
}

// A member of a report object that a running report may not lose.
template <auto Member>
Variant Guarded(const TFunctions::Call& c, const char* action)
{
    // The type is checked first, then the run, and only then is the member called. With Free as
    // the member, component is gone after the call, so nothing may touch it on the way out.
    auto* component = c.Self<TqvbComponent>();
    RefuseWhileRunning(component, action);
    (component->*Member)();
    return Variant(0);
}

// The engine members that need the full engine (a custom one ignores them).
template <class F>
Variant WithEngine(const TFunctions::Call& c, F&& work)
{
    // Called for its check alone: it raises the error for a missing or wrong object. That makes
    // the static_cast on the next line valid, and dynamic_cast then tells whether this is the full
    // engine. If it is not, work is not run and the script gets 0.
    c.Self<TqvbCustomEngine>();
    auto* engine = dynamic_cast<TqvbEngine*>(static_cast<TqvbCustomEngine*>(c.instance));
    return engine ? work(engine) : Variant(0);
}

// The main block runs before the engine and click scripts after it: with
// no page in work there is nothing to break or to print on.
void RefuseOutsideARun(TqvbEngine* engine, const String& routine)
{
    // The caller names its routine, so the message tells the script's author which call came at
    // the wrong time, for example Engine.NewPage.
    if (!engine->PageInWork())
        throw Exception("Engine." + routine + ": страницы отчёта строятся только во время его подготовки");
}

// One path for both breaks, chosen by page, so that both pass the same two checks before the
// engine is told to move on. A call outside a run is reported before a page change under way.
Variant BreakPage(const TFunctions::Call& c, bool page)
{
    return WithEngine(c, [&](TqvbEngine* engine) {
        RefuseOutsideARun(engine, page ? "NewPage" : "NewColumn");
        // Footers, the summary and reprinted headers run while the page
        // changes: breaking it again from there would never end.
        if (engine->ChangingPage())
            throw Exception("Engine." + String(page ? "NewPage" : "NewColumn") +
                            ": нельзя начать новую страницу, пока заканчивается или начинается текущая");
        page ? engine->NewPage() : engine->NewColumn();
        return Variant(0);
    });
}

const TFunctions::Table<TFunctions::Handler>& TFunctions::Methods()
{
    using C = const Call&;
    // Built once, at the first call, and not changed afterwards, so pointers into it stay valid.
    // The keys are the declaring class and the upper-case member name; index properties add .GET
    // or .SET. A key that does not match its declaration raises no error: InvokeMethod just
    // returns 0.
    static const Table<Handler> table = {
        // Routines without a class. IIF and the aggregates: each report's
        // script set-up registers the working versions, which are found first.
        {nullptr,
         {
             {"DAYOF", [](C c) { return DatePart(c, 0); }},
             {"MONTHOF", [](C c) { return DatePart(c, 1); }},
             {"YEAROF", [](C c) { return DatePart(c, 2); }},
         }},
        {TWideStrings::StaticClass(),
         {
             {"CREATE", [](C) { return kzObjectValue(New<TWideStrings>()); }},
             {"ADD", [](C c) {
                  // The script's TWideStrings is worked on as a TqvbWideStringList: the handlers
                  // of this group, CREATE aside, ask Self for that type.
                  auto* list = c.Self<TqvbWideStringList>();
                  return Variant(list->Add(WideArg(c, 0)));
              }},
             {"ADDOBJECT", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  return Variant(list->AddObject(WideArg(c, 0), kzArg<TObject>(c.caller, 1)));
              }},
             {"CLEAR", Do<TqvbWideStringList, &TqvbWideStringList::Clear>},
             {"DELETE", [](C c) {
                  c.Self<TqvbWideStringList>()->Delete(kzIntArg(c.caller, 0));
                  return Variant(0);
              }},
             {"INDEXOF", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  const WideString s = WideArg(c, 0);
                  // The comparison is exact, so case counts: among the lines Alpha and Beta, beta
                  // gives -1. Of equal lines the first one is found, and indexes start at 0.
                  for (int i = 0; i < list->Count(); ++i)
                      if (list->Strings(i) == s)
                          return Variant(i);
                  return Variant(-1);
              }},
             {"INSERT", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  list->Insert(kzIntArg(c.caller, 0), WideArg(c, 1));
                  return Variant(0);
              }},
             {"LOADFROMFILE", [](C c) { return LoadWideStrings(c, true); }},
             {"LOADFROMSTREAM", [](C c) { return LoadWideStrings(c, false); }},
             {"SAVETOFILE", [](C c) { return SaveWideStrings(c, true); }},
             {"SAVETOSTREAM", [](C c) { return SaveWideStrings(c, false); }},
             {"OBJECTS.GET", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  return kzObjectValue(list->Objects(kzIntArg(c.caller, 0)));
              }},
             {"OBJECTS.SET", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  list->SetObjects(kzIntArg(c.caller, 0), kzArg<TObject>(c.caller, 1));
                  return Variant(0);
              }},
             {"STRINGS.GET", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  return Variant(list->Strings(kzIntArg(c.caller, 0)));
              }},
             {"STRINGS.SET", [](C c) {
                  auto* list = c.Self<TqvbWideStringList>();
                  list->SetStrings(kzIntArg(c.caller, 0), WideArg(c, 1));
                  return Variant(0);
              }},
         }},
        {TqvbDataSet::StaticClass(),
         {
             {"FREE", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  // Has to precede Free: the throw keeps the data set alive for the run that holds
                  // it.
                  RefuseWhileRunning(ds, "Free");
                  ds->Free();
                  return Variant(0);
              }},
             {"OPEN", Do<TqvbDataSet, &TqvbDataSet::Open>},
             {"CLOSE", Do<TqvbDataSet, &TqvbDataSet::Close>},
             {"FIRST", Do<TqvbDataSet, &TqvbDataSet::First>},
             {"NEXT", Do<TqvbDataSet, &TqvbDataSet::Next>},
             {"PRIOR", Do<TqvbDataSet, &TqvbDataSet::Prior>},
             {"EOF", [](C c) { return Variant(c.Self<TqvbDataSet>()->Eof()); }},
             {"FIELDSCOUNT", [](C c) { return Variant(c.Self<TqvbDataSet>()->FieldsCount()); }},
             {"RECORDCOUNT", [](C c) { return Variant(c.Self<TqvbDataSet>()->RecordCount()); }},
             {"ISBLOBFIELD", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  return Variant(ds->IsBlobField(kzStrArg(c.caller, 0)));
              }},
             {"HASFIELD", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  return Variant(ds->HasField(kzStrArg(c.caller, 0)));
              }},
             {"GETFIELDLIST", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  // The names go into a list the script passes in, so the script has to create one
                  // beforehand.
                  ds->GetFieldList(kzArg<TStrings>(c.caller, 0, true));
                  return Variant(0);
              }},
             {"DISPLAYTEXT.GET", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  return Variant(ds->GetDisplayText(kzStrArg(c.caller, 0)));
              }},
             {"DISPLAYWIDTH.GET", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  return Variant(ds->GetDisplayWidth(kzStrArg(c.caller, 0)));
              }},
             {"FIELDTYPE.GET", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  // The type goes out as a bare number, so the order of fftNumeric, fftString and
                  // fftBoolean in RegisterConstants has to match the library's enumeration.
                  return Variant(static_cast<int>(ds->GetFieldType(kzStrArg(c.caller, 0))));
              }},
             {"VALUE.GET", [](C c) {
                  auto* ds = c.Self<TqvbDataSet>();
                  return ds->GetValue(kzStrArg(c.caller, 0));
              }},
         }},
        {TqvbComponent::StaticClass(),
         {
             {"FREE", [](C c) { return Guarded<&TqvbComponent::Free>(c, "Free"); }},
             {"CLEAR", [](C c) { return Guarded<&TqvbComponent::Clear>(c, "Clear"); }},
             {"FINDOBJECT", [](C c) {
                  auto* component = c.Self<TqvbComponent>();
                  return kzObjectValue(component->FindObject(kzStrArg(c.caller, 0)));
              }},
             {"LOADFROMSTREAM", [](C c) {
                  auto* component = c.Self<TqvbComponent>();
                  // Refused during a run because loading would replace contents the engine still
                  // holds. Saving leaves them in place and has no such guard.
                  RefuseWhileRunning(component, "LoadFromStream");
                  component->LoadFromStream(kzArg<TStream>(c.caller, 0, true));
                  return Variant(0);
              }},
             {"SAVETOSTREAM", [](C c) {
                  auto* component = c.Self<TqvbComponent>();
                  // Argument 1 is there even when the script leaves it out, as the declaration
                  // gives SaveChildren the default True. The last two arguments are fixed to false
                  // and out of the script's reach.
                  component->SaveToStream(kzArg<TStream>(c.caller, 0, true), c.caller->GetParam(1).AsBoolean(),
                                          false, false);
                  return Variant(0);
              }},
             {"SETBOUNDS", [](C c) {
                  auto* component = c.Self<TqvbComponent>();
                  TkzMethodHelper* p = c.caller;
                  // In the declared order of left, top, width and height, read as doubles so that
                  // fractions are kept.
                  component->SetBounds(p->GetParam(0).AsDouble(), p->GetParam(1).AsDouble(),
                                       p->GetParam(2).AsDouble(), p->GetParam(3).AsDouble());
                  return Variant(0);
              }},
         }},
        {TqvbStretcheable::StaticClass(),
         {{"CALCHEIGHT", [](C c) { return Variant(c.Self<TqvbStretcheable>()->CalcHeight()); }}}},
        {TqvbCustomMemoView::StaticClass(),
         {{"CALCWIDTH", [](C c) { return Variant(c.Self<TqvbCustomMemoView>()->CalcWidth()); }}}},
        {TqvbDialogControl::StaticClass(), {{"SETFOCUS", Do<TqvbDialogControl, &TqvbDialogControl::SetFocus>}}},
        {TqvbDialogPage::StaticClass(),
         {{"SHOWMODAL", [](C c) { return Variant(c.Self<TqvbDialogPage>()->ShowModal()); }}}},
        {TqvbPictureView::StaticClass(),
         {{"LOADFROMFILE", [](C c) {
               c.Self<TqvbPictureView>()->Picture()->LoadFromFile(kzStrArg(c.caller, 0));
               return Variant(0);
           }}}},
        {TqvbVariables::StaticClass(),
         {
             {"CREATE", [](C) { return kzObjectValue(New<TqvbVariables>()); }},
             {"VARIABLES.GET", [](C c) {
                  auto* list = c.Self<TqvbVariables>();
                  return list->GetVariable(kzStrArg(c.caller, 0));
              }},
             {"VARIABLES.SET", [](C c) {
                  auto* list = c.Self<TqvbVariables>();
                  // With a script variable Vars of this class, Vars['Total'] := 5 lands here with
                  // the name as argument 0 and 5 as argument 1.
                  list->SetVariable(kzStrArg(c.caller, 0), c.caller->GetParam(1));
                  return Variant(0);
              }},
         }},
        {TqvbArray::StaticClass(),
         {
             {"CREATE", [](C) { return kzObjectValue(New<TqvbArray>()); }},
             {"VARIABLES.GET", [](C c) {
                  auto* array = c.Self<TqvbArray>();
                  // The index is passed on as the Variant it is, without being turned into a text
                  // or a number first.
                  return array->Get(c.caller->GetParam(0));
              }},
             {"VARIABLES.SET", [](C c) {
                  auto* array = c.Self<TqvbArray>();
                  array->Set(c.caller->GetParam(0), c.caller->GetParam(1));
                  return Variant(0);
              }},
         }},
        {TqvbStyles::StaticClass(),
         {
             {"CREATE", [](C c) { return kzObjectValue(New<TqvbStyles>(kzArg<TqvbReport>(c.caller, 0))); }},
             {"ITEMS.GET", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  return kzObjectValue(styles->Items(kzIntArg(c.caller, 0)));
              }},
             {"ADD", [](C c) { return kzObjectValue(c.Self<TqvbStyles>()->Add()); }},
             {"FIND", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  return kzObjectValue(styles->Find(kzStrArg(c.caller, 0)));
              }},
             {"APPLY", Do<TqvbStyles, &TqvbStyles::Apply>},
             {"GETLIST", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  styles->GetList(kzArg<TStrings>(c.caller, 0, true));
                  return Variant(0);
              }},
             {"LOADFROMFILE", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  styles->LoadFromFile(kzStrArg(c.caller, 0));
                  return Variant(0);
              }},
             {"LOADFROMSTREAM", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  styles->LoadFromStream(kzArg<TStream>(c.caller, 0, true));
                  return Variant(0);
              }},
             {"SAVETOFILE", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  styles->SaveToFile(kzStrArg(c.caller, 0));
                  return Variant(0);
              }},
             {"SAVETOSTREAM", [](C c) {
                  auto* styles = c.Self<TqvbStyles>();
                  styles->SaveToStream(kzArg<TStream>(c.caller, 0, true));
                  return Variant(0);
              }},
         }},
        {TqvbReport::StaticClass(),
         {
             {"CALC", [](C c) {
                  auto* report = c.Self<TqvbReport>();
                  return report->Calc(kzStrArg(c.caller, 0));
              }},
             {"GETDATASET", [](C c) {
                  auto* report = c.Self<TqvbReport>();
                  return kzObjectValue(report->GetDataset(kzStrArg(c.caller, 0)));
              }},
             {"LOADFROMFILE", [](C c) {
                  auto* report = c.Self<TqvbReport>();
                  // Loading would replace the objects the run is working with. Unlike the
                  // component's stream version, this one gives the script a Boolean result to
                  // test.
                  RefuseWhileRunning(report, "LoadFromFile");
                  return Variant(report->LoadFromFile(kzStrArg(c.caller, 0)));
              }},
             {"SAVETOFILE", [](C c) {
                  auto* report = c.Self<TqvbReport>();
                  report->SaveToFile(kzStrArg(c.caller, 0));
                  return Variant(0);
              }},
             {"SHOWREPORT", [](C c) {
                  c.Self<TqvbReport>()->ShowReport(true);
                  return Variant(0);
              }},
         }},
        {TqvbCustomEngine::StaticClass(),
         {
             {"FREE", [](C c) -> Variant {
                  // The explicit Variant result is needed: the body only throws, so the type would
                  // otherwise be deduced as void and the lambda would not fit Handler. Self comes
                  // first, so that a missing object still gets its own error.
                  c.Self<TqvbCustomEngine>();
                  // The engine belongs to its report and lives as long as the report.
                  throw Exception("Engine.Free: движок нельзя освободить отдельно от его отчёта");
              }},
             {"STOPREPORT", Do<TqvbCustomEngine, &TqvbCustomEngine::StopReport>},
             {"ADDANCHOR", [](C c) {
                  return WithEngine(c, [&](TqvbEngine* engine) {
                      // The lambda may capture c by reference because WithEngine runs it before it
                      // returns.
                      engine->Pages()->AddAnchor(kzStrArg(c.caller, 0));
                      return Variant(0);
                  });
              }},
             {"GETANCHORPAGE", [](C c) {
                  return WithEngine(c, [&](TqvbEngine* engine) {
                      // With a custom engine no anchor is looked up, and the script gets 0 from
                      // WithEngine instead.
                      return Variant(engine->Pages()->GetAnchorPage(kzStrArg(c.caller, 0)));
                  });
              }},
             {"NEWPAGE", [](C c) { return BreakPage(c, true); }},
             {"NEWCOLUMN", [](C c) { return BreakPage(c, false); }},
             {"SHOWBAND", [](C c) {
                  return WithEngine(c, [&](TqvbEngine* engine) {
                      RefuseOutsideARun(engine, "ShowBand");
                      auto* band = kzArg<TqvbBand>(c.caller, 0);
                      // A script run while a band is being shown could ask for the same band again
                      // and go round without end, so that is refused. A null band is not refused
                      // here and goes on to the engine's ShowBand.
                      if (band && engine->Showing(band))
                          throw Exception("Engine.ShowBand: полоса " + band->Name() + " уже выводится");
                      engine->ShowBand(band);
                      return Variant(0);
                  });
              }},
             {"FREESPACE", [](C c) {
                  // Unlike ShowBand and the page breaks, this is not refused outside a run.
                  return WithEngine(c, [](TqvbEngine* engine) { return Variant(engine->FreeSpace()); });
              }},
         }},
        {TqvbCustomOutline::StaticClass(),
         {
             {"ADDITEM", [](C c) {
                  auto* outline = c.Self<TqvbCustomOutline>();
                  // The entry records how far down the page the report has come. nearbyint rounds
                  // to the nearest integer, halves to the even one in the default rounding mode:
                  // 12.5 gives 12 and 13.5 gives 14. Without an engine the position is 0.
                  TqvbCustomEngine* engine = outline->PreviewPages->Report->Engine();
                  outline->AddItem(kzStrArg(c.caller, 0), engine ? static_cast<int>(std::nearbyint(engine->CurY)) : 0);
                  return Variant(0);
              }},
             {"LEVELROOT", Do<TqvbCustomOutline, &TqvbCustomOutline::LevelRoot>},
             {"LEVELUP", Do<TqvbCustomOutline, &TqvbCustomOutline::LevelUp>},
         }},
    };
    return table;
}

const TFunctions::Table<TFunctions::Handler>& TFunctions::Getters()
{
    using C = const Call&;
    // Keyed as Methods() is, but for plain properties, whose calls carry no caller: a handler here
    // that asked for an argument would follow a null pointer.
    static const Table<Handler> table = {
        {TWideStrings::StaticClass(),
         {
             {"COUNT", [](C c) { return Variant(c.Self<TqvbWideStringList>()->Count()); }},
             {"TEXT", [](C c) { return Variant(c.Self<TqvbWideStringList>()->Text()); }},
         }},
        {TqvbDataSet::StaticClass(), {{"RECNO", [](C c) { return Variant(c.Self<TqvbDataSet>()->RecNo()); }}}},
        {TqvbComponent::StaticClass(),
         {
             {"OBJECTS", [](C c) {
                  // One method serves both lists: false for Objects, true for AllObjects below.
                  return kzObjectValue(c.Self<TqvbComponent>()->ScriptObjects(false));
              }},
             {"ALLOBJECTS", [](C c) {
                  return kzObjectValue(c.Self<TqvbComponent>()->ScriptObjects(true));
              }},
             {"PARENT", [](C c) { return kzObjectValue(c.Self<TqvbComponent>()->Parent()); }},
             {"PAGE", [](C c) { return kzObjectValue(c.Self<TqvbComponent>()->GetPage()); }},
             {"ABSLEFT", [](C c) { return Variant(c.Self<TqvbComponent>()->GetAbsLeft()); }},
             {"ABSTOP", [](C c) { return Variant(c.Self<TqvbComponent>()->GetAbsTop()); }},
         }},
        {TqvbView::StaticClass(), {{"TAGSTR", [](C c) { return Variant(c.Self<TqvbView>()->TagStr()); }}}},
        {TqvbCustomMemoView::StaticClass(),
         {
             {"TEXT", [](C c) { return Variant(c.Self<TqvbCustomMemoView>()->GetText()); }},
             {"LINES", [](C c) { return kzObjectValue(c.Self<TqvbCustomMemoView>()->Memo()); }},
             {"VALUE", [](C c) { return c.Self<TqvbCustomMemoView>()->Value(); }},
         }},
        {TqvbBand::StaticClass(), {{"OVERFLOW", [](C c) { return Variant(c.Self<TqvbBand>()->Overflow()); }}}},
        {TqvbDialogPage::StaticClass(),
         {{"MODALRESULT", [](C c) { return Variant(c.Self<TqvbDialogPage>()->GetModalResult()); }}}},
        {TqvbReport::StaticClass(),
         {
             {"TERMINATED", [](C c) { return Variant(c.Self<TqvbReport>()->Terminated()); }},
             {"VARIABLES", [](C c) { return kzObjectValue(c.Self<TqvbReport>()->Variables()); }},
             {"STYLES", [](C c) { return kzObjectValue(c.Self<TqvbReport>()->Styles()); }},
         }},
        {TqvbEngineOptions::StaticClass(),
         {{"DESTROYFORMS", [](C c) { return Variant(c.Self<TqvbEngineOptions>()->DestroyForms); }}}},
    };
    return table;
}

const TFunctions::Table<TFunctions::Setter>& TFunctions::Setters()
{
    using C = const Call&;
    using V = const Variant&;
    // A property declared without a writer has no entry here. Values arrive as Variants, and each
    // handler converts its value to the type the object takes.
    static const Table<Setter> table = {
        {TWideStrings::StaticClass(),
         {{"TEXT", [](C c, V value) { c.Self<TqvbWideStringList>()->SetText(VarToWideStr(value)); }}}},
        {TqvbComponent::StaticClass(),
         {{"PARENT", [](C c, V value) {
               auto* component = c.Self<TqvbComponent>();
               // The member name goes along so that an error about an unsuitable value can say
               // which property was assigned.
               component->SetParent(kzValueObject<TqvbComponent>(value, c.Member()));
           }}}},
        {TqvbView::StaticClass(), {{"TAGSTR", [](C c, V value) { c.Self<TqvbView>()->SetTagStr(VarToStr(value)); }}}},
        {TqvbCustomMemoView::StaticClass(),
         {
             {"TEXT", [](C c, V value) { c.Self<TqvbCustomMemoView>()->SetText(VarToWideStr(value)); }},
             {"LINES", [](C c, V value) {
                  auto* memo = c.Self<TqvbCustomMemoView>();
                  // The lines take over the given list's contents: a text-object
                  // list or a list of the class library.
                  const String member = c.Member();
                  // A wide list is tried first and handed to the memo as it is; a TStrings holds
                  // narrow text, which has to be widened. Another kind of object ends in the error
                  // that names TWideStrings as the class expected.
                  TObject* source = kzValueObject<TObject>(value, member, true);
                  if (auto* wide = dynamic_cast<TqvbWideStringList*>(source))
                      memo->SetMemo(wide);
                  else if (auto* strings = dynamic_cast<TStrings*>(source))
                      memo->Memo()->SetText(StringToWide(strings->Text()));
                  else
                      kzWrongObject(member, TWideStrings::StaticClass());
              }},
         }},
        {TqvbDialogPage::StaticClass(),
         {{"MODALRESULT", [](C c, V value) { c.Self<TqvbDialogPage>()->SetModalResult(value.AsInteger()); }}}},
        {TqvbReport::StaticClass(),
         {{"TERMINATED", [](C c, V value) { c.Self<TqvbReport>()->SetTerminated(value.AsBoolean()); }}}},
        {TqvbEngineOptions::StaticClass(),
         {{"DESTROYFORMS", [](C c, V value) { c.Self<TqvbEngineOptions>()->DestroyForms = value.AsBoolean(); }}}},
    };
    return table;
}

template <class H>
const H* TFunctions::Find(const Table<H>& table, TClass cls, const String& name)
{
    // Two exact look-ups, with no search up the ancestors: cls is already the class that declared
    // the member. The pointer returned leads into a static table and stays valid after the call.
    const auto members = table.find(cls);
    if (members == table.end())
        return nullptr;
    const auto found = members->second.find(name);
    return found == members->second.end() ? nullptr : &found->second;
}

Variant TFunctions::InvokeMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    const Handler* handler = Find(Methods(), cls, name);
    // A name without a handler gives 0 instead of an error, so a declaration that lacks its table
    // entry shows itself only as a member that does nothing. The Call lives just for this
    // expression, which is long enough for its references.
    return handler ? (*handler)(Call{*this, instance, cls, name, caller}) : Variant(0);
}

Variant TFunctions::ReadProperty(TObject* instance, TClass cls, const String& name)
{
    const Handler* getter = Find(Getters(), cls, name);
    // With a null caller, Member() falls back on name for its error texts.
    return getter ? (*getter)(Call{*this, instance, cls, name, nullptr}) : Variant(0);
}

void TFunctions::WriteProperty(TObject* instance, TClass cls, const String& name, const Variant& value)
{
    // Assigning a property that has no setter changes nothing and raises no error.
    if (const Setter* setter = Find(Setters(), cls, name))
        (*setter)(Call{*this, instance, cls, name, nullptr}, value);
}

// Gives the caller a new module; nothing here keeps the pointer or deletes it. The address of this
// function is also the mark by which the registering and the finalizing function recognise their
// entry in the list.
TkzRTTIModule* CreateReportBindings(TkzScript* script) { return new TFunctions(script); }

void FinalizeClassRTTI()
{
    // The list is tested because GetRTTIModuleList may return null. Entries of other modules stay
    // where they are.
    if (std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList())
        list->erase(std::remove(list->begin(), list->end(), &CreateReportBindings), list->end());
}

// Constructed during static initialisation, it hands over the start and finish routines of this
// unit together with their place in the order of units.
const TUnitRegistration classRTTIUnit("qvbClassRTTI", urReport + 6, &RegisterReportScriptBindings,
                                      &FinalizeClassRTTI);

} // namespace

void RegisterReportScriptBindings()
{
    // May be called more than once: an entry already there is not added again, which keeps a
    // script from getting two of these modules.
    std::vector<TkzRTTIModuleFactory>* list = GetRTTIModuleList();
    if (list && std::find(list->begin(), list->end(), &CreateReportBindings) == list->end())
        list->push_back(&CreateReportBindings);
}
