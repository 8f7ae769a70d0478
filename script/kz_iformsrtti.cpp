// Script binding of forms, standard controls and the application object.
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/DataModule.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/core/Units.h"
#include "script/kz_ievents.h"
#include "script/kz_irttitools.h"

namespace {

// Offers forms, standard controls and the application object to scripts and carries out what
// scripts then do with them. The constructor registers constants, types, classes and members with
// a script and ties the methods and properties to three handlers of this object. Later a handler
// receives the instance, a class and the member's name, picks a branch by class and then by name,
// and calls the library object. A new method or property therefore needs two entries: a
// registration in the constructor and a branch in the matching handler, under the same class.
// Events need only the registration.
class TFunctions : public TkzRTTIModule {
public:
    // All registration happens here. The handlers passed on are bound to this object, so the
    // module has to live as long as the script may call them.
    explicit TFunctions(TkzScript* script);

private:
    // Serves the methods and also the indexed property Selected. Arguments are read from caller by
    // position, counted from 0 in the order of the registered prototype.
    Variant CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
    // A class and name without a branch give 0, so a forgotten branch looks like a property whose
    // value is 0.
    Variant GetProperty(TObject* instance, TClass cls, const String& name);
    // A class and name without a branch change nothing and raise nothing here.
    void SetProperty(TObject* instance, TClass cls, const String& name, const Variant& value);
};

struct Constant {
    const char* name;
    int value;
};

// Scripts see these as plain integers. The bs names go with TFormBorderStyle, which the
// constructor registers as an integer type, so no enumeration supplies them. The VK values are
// taken from the Windows header rather than written out as numbers.
const Constant Constants[] = {
    {"mrNone", 0}, {"mrOk", 1}, {"mrCancel", 2}, {"mrAbort", 3}, {"mrRetry", 4}, {"mrIgnore", 5},
    {"mrYes", 6}, {"mrNo", 7}, {"mrAll", 8}, {"mrNoToAll", 9}, {"mrYesToAll", 10},
    {"crDefault", 0}, {"crNone", -1}, {"crArrow", -2}, {"crCross", -3}, {"crIBeam", -4},
    // crSize has always shared crSizeAll's cursor.
    {"crSize", -22}, {"crSizeNESW", -6}, {"crSizeNS", -7}, {"crSizeNWSE", -8}, {"crSizeWE", -9},
    {"crUpArrow", -10}, {"crHourGlass", -11}, {"crDrag", -12}, {"crNoDrop", -13}, {"crHSplit", -14},
    {"crVSplit", -15}, {"crMultiDrag", -16}, {"crSQLWait", -17}, {"crNo", -18}, {"crAppStart", -19},
    {"crHelp", -20}, {"crHandPoint", -21}, {"crSizeAll", -22},
    {"bsNone", 0}, {"bsSingle", 1}, {"bsSizeable", 2}, {"bsDialog", 3}, {"bsToolWindow", 4}, {"bsSizeToolWin", 5},
    {"VK_RBUTTON", VK_RBUTTON}, {"VK_CANCEL", VK_CANCEL}, {"VK_MBUTTON", VK_MBUTTON}, {"VK_BACK", VK_BACK},
    {"VK_TAB", VK_TAB}, {"VK_RETURN", VK_RETURN}, {"VK_SHIFT", VK_SHIFT}, {"VK_CONTROL", VK_CONTROL},
    {"VK_MENU", VK_MENU}, {"VK_PAUSE", VK_PAUSE}, {"VK_CAPITAL", VK_CAPITAL}, {"VK_ESCAPE", VK_ESCAPE},
    {"VK_SPACE", VK_SPACE}, {"VK_PRIOR", VK_PRIOR}, {"VK_NEXT", VK_NEXT}, {"VK_END", VK_END}, {"VK_HOME", VK_HOME},
    {"VK_LEFT", VK_LEFT}, {"VK_UP", VK_UP}, {"VK_RIGHT", VK_RIGHT}, {"VK_DOWN", VK_DOWN}, {"VK_INSERT", VK_INSERT},
    {"VK_DELETE", VK_DELETE}, {"VK_HELP", VK_HELP}, {"VK_LWIN", VK_LWIN}, {"VK_RWIN", VK_RWIN}, {"VK_APPS", VK_APPS},
    {"VK_NUMPAD0", VK_NUMPAD0}, {"VK_NUMPAD1", VK_NUMPAD1}, {"VK_NUMPAD2", VK_NUMPAD2}, {"VK_NUMPAD3", VK_NUMPAD3},
    {"VK_NUMPAD4", VK_NUMPAD4}, {"VK_NUMPAD5", VK_NUMPAD5}, {"VK_NUMPAD6", VK_NUMPAD6}, {"VK_NUMPAD7", VK_NUMPAD7},
    {"VK_NUMPAD8", VK_NUMPAD8}, {"VK_NUMPAD9", VK_NUMPAD9}, {"VK_MULTIPLY", VK_MULTIPLY}, {"VK_ADD", VK_ADD},
    {"VK_SEPARATOR", VK_SEPARATOR}, {"VK_SUBTRACT", VK_SUBTRACT}, {"VK_DECIMAL", VK_DECIMAL}, {"VK_DIVIDE", VK_DIVIDE},
    {"VK_F1", VK_F1}, {"VK_F2", VK_F2}, {"VK_F3", VK_F3}, {"VK_F4", VK_F4}, {"VK_F5", VK_F5}, {"VK_F6", VK_F6},
    {"VK_F7", VK_F7}, {"VK_F8", VK_F8}, {"VK_F9", VK_F9}, {"VK_F10", VK_F10}, {"VK_F11", VK_F11}, {"VK_F12", VK_F12},
    {"VK_NUMLOCK", VK_NUMLOCK}, {"VK_SCROLL", VK_SCROLL},
};

// Ancestors are given by name, so a class registered here comes after its own ancestor: TControl
// before TWinControl, TScrollingWinControl before TCustomForm, TCustomForm before TForm. Keep that
// order when adding classes.
TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    // One set of handlers serves all the classes below; they tell members apart only by the class
    // and name they are given.
    const TkzCallMethodEvent call(this, &TFunctions::CallMethod);
    const TkzGetPropertyEvent get(this, &TFunctions::GetProperty);
    const TkzSetPropertyEvent set(this, &TFunctions::SetProperty);
    for (const Constant& c : Constants)
        script->AddConst(c.name, "Integer", Variant(c.value));
    // Registered as integers rather than enumerations, so that integer constants such as bsDialog
    // (3) or taCenter (2) can stand for their values.
    for (const char* type : {"TFormBorderStyle", "TBorderStyle", "TAlignment", "TLeftRight"})
        script->AddType(type, kvInteger);
    // TAlignment's values, given one by one because the type is an integer type. The numbers do
    // not run from left to right: the centre is 2, after the right side.
    script->AddConst("taLeftJustify", "Integer", Variant(0));
    script->AddConst("taRightJustify", "Integer", Variant(1));
    script->AddConst("taCenter", "Integer", Variant(2));

    // AddEnumSet is used where several names can hold at once, such as ssShift with ssLeft, and
    // AddEnum where one excludes the others. Only names are passed, no numbers, so their order in
    // the string matters and must not be rearranged.
    script->AddEnumSet("TShiftState", "ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble");
    script->AddEnum("TAlign", "alNone, alTop, alBottom, alLeft, alRight, alClient");
    script->AddEnum("TMouseButton", "mbLeft, mbRight, mbMiddle");
    script->AddEnumSet("TAnchors", "akLeft, akTop, akRight, akBottom");
    script->AddEnum("TBevelCut", "bvNone, bvLowered, bvRaised, bvSpace");
    script->AddEnum("TTextLayout", "tlTop, tlCenter, tlBottom");
    script->AddEnum("TEditCharCase", "ecNormal, ecUpperCase, ecLowerCase");
    script->AddEnum("TScrollStyle", "ssNone, ssHorizontal, ssVertical, ssBoth");
    script->AddEnum("TComboBoxStyle", "csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable");
    script->AddEnum("TCheckBoxState", "cbUnchecked, cbChecked, cbGrayed");
    script->AddEnum("TListBoxStyle", "lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable");
    script->AddEnum("TWindowState", "wsNormal, wsMinimized, wsMaximized");
    script->AddEnum("TFormStyle", "fsNormal, fsMDIChild, fsMDIForm, fsStayOnTop");
    script->AddEnumSet("TBorderIcons", "biSystemMenu, biMinimize, biMaximize, biHelp");
    // The two literals join into one list. The comma and blank that end the first half are needed,
    // or the last two names would run together as one.
    script->AddEnum("TPosition", "poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, "
                                 "poDesktopCenter");
    script->AddEnum("TCloseAction", "caNone, caHide, caFree, caMinimize");

    // TComponent is not registered by this constructor; it has to come from a binding that ran
    // earlier. The variable c is reused for each class that has members to add.
    TkzClassVariable* c = script->AddClass(TControl::StaticClass(), "TComponent");
    c->AddProperty("Parent", "TWinControl", get, set);
    c->AddMethod("procedure Hide", call);
    c->AddMethod("procedure Show", call);
    // The order of the parameters is what CallMethod relies on: ALeft is argument 0 and AHeight
    // argument 3.
    c->AddMethod("procedure SetBounds(ALeft, ATop, AWidth, AHeight: Integer)", call);
    // Events do not pass through the three handlers. Each gets a factory for the event class named
    // as template argument, which has to fit the parameters of that event: a mouse event differs
    // from a plain notification.
    c->AddEvent("OnCanResize", &kzMakeEvent<TkzCanResizeEvent>);
    c->AddEvent("OnClick", &kzMakeEvent<TkzNotifyEvent>);
    c->AddEvent("OnDblClick", &kzMakeEvent<TkzNotifyEvent>);
    c->AddEvent("OnMouseDown", &kzMakeEvent<TkzMouseEvent>);
    c->AddEvent("OnMouseMove", &kzMakeEvent<TkzMouseMoveEvent>);
    c->AddEvent("OnMouseUp", &kzMakeEvent<TkzMouseEvent>);
    c->AddEvent("OnResize", &kzMakeEvent<TkzNotifyEvent>);

    c = script->AddClass(TWinControl::StaticClass(), "TControl");
    c->AddMethod("procedure SetFocus", call);
    c->AddEvent("OnEnter", &kzMakeEvent<TkzNotifyEvent>);
    c->AddEvent("OnExit", &kzMakeEvent<TkzNotifyEvent>);
    c->AddEvent("OnKeyDown", &kzMakeEvent<TkzKeyEvent>);
    c->AddEvent("OnKeyPress", &kzMakeEvent<TkzKeyPressEvent>);
    c->AddEvent("OnKeyUp", &kzMakeEvent<TkzKeyEvent>);

    // These classes add no members of their own by hand. The ancestor decides what they offer:
    // TLabel and TGraphicControl stand under TControl, not TWinControl, so SetFocus and the key
    // events are not registered for them.
    script->AddClass(TCustomControl::StaticClass(), "TWinControl");
    script->AddClass(TGraphicControl::StaticClass(), "TControl");
    script->AddClass(TGroupBox::StaticClass(), "TWinControl");
    script->AddClass(TLabel::StaticClass(), "TControl");
    script->AddClass(TEdit::StaticClass(), "TWinControl");
    script->AddClass(TMemo::StaticClass(), "TWinControl");

    c = script->AddClass(TCustomComboBox::StaticClass(), "TWinControl");
    c->AddProperty("DroppedDown", "Boolean", get, set);
    c->AddProperty("ItemIndex", "Integer", get, set);
    c->AddEvent("OnChange", &kzMakeEvent<TkzNotifyEvent>);
    c->AddEvent("OnDropDown", &kzMakeEvent<TkzNotifyEvent>);
    c->AddEvent("OnCloseUp", &kzMakeEvent<TkzNotifyEvent>);

    script->AddClass(TComboBox::StaticClass(), "TCustomComboBox");
    script->AddClass(TButton::StaticClass(), "TWinControl");
    script->AddClass(TCheckBox::StaticClass(), "TWinControl");
    script->AddClass(TRadioButton::StaticClass(), "TWinControl");

    c = script->AddClass(TCustomListBox::StaticClass(), "TWinControl");
    c->AddProperty("ItemIndex", "Integer", get, set);
    // Without a setter the property is read-only, and SetProperty has no branch for it.
    c->AddProperty("SelCount", "Integer", get);
    // An indexed property goes through the method handler, not through get and set. CallMethod
    // sees it under two names, SELECTED.GET and SELECTED.SET.
    c->AddIndexProperty("Selected", "Integer", "Boolean", call);

    script->AddClass(TListBox::StaticClass(), "TCustomListBox");
    script->AddClass(TControlScrollBar::StaticClass(), "TPersistent");
    script->AddClass(TScrollingWinControl::StaticClass(), "TWinControl");
    script->AddClass(TScrollBox::StaticClass(), "TScrollingWinControl");

    c = script->AddClass(TCustomForm::StaticClass(), "TScrollingWinControl");
    // Hide and Show are registered for TControl as well. Registering them again here gives forms
    // their own branch in CallMethod, which makes the call through a TCustomForm pointer.
    for (const char* m : {"procedure Close", "procedure Hide", "procedure Show", "function ShowModal: Integer"})
        c->AddMethod(m, call);
    c->AddEvent("OnActivate", &kzMakeEvent<TkzNotifyEvent>);
    // Closing has two event classes of its own; the other form events here all use the plain
    // notification.
    c->AddEvent("OnClose", &kzMakeEvent<TkzCloseEvent>);
    c->AddEvent("OnCloseQuery", &kzMakeEvent<TkzCloseQueryEvent>);
    for (const char* e : {"OnCreate", "OnDestroy", "OnDeactivate", "OnHide", "OnPaint", "OnShow"})
        c->AddEvent(e, &kzMakeEvent<TkzNotifyEvent>);
    c->AddProperty("Canvas", "TCanvas", get);
    // An integer, so that a script can assign the mr constants, for example mrOk (1), and compare
    // ShowModal's result with them.
    c->AddProperty("ModalResult", "Integer", get, set);

    script->AddClass(TForm::StaticClass(), "TCustomForm");
    script->AddClass(TDataModule::StaticClass(), "TComponent");

    c = script->AddClass(TApplication::StaticClass(), "TComponent");
    for (const char* m : {"procedure Minimize", "procedure ProcessMessages", "procedure Restore"})
        c->AddMethod(m, call);
    c->AddProperty("ExeName", "String", get);

    // Scripts reach the application under this name. No constructor is registered for TApplication
    // here, so this binding gives them no way to make another.
    script->AddObject("Application", Application);
}

// The class is compared for equality, not for descent, so a method is found only under the class
// it was registered with. SetFocus on an edit box has its branch under TWinControl, not under
// TEdit.
Variant TFunctions::CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    // Handed to kzSelf along with the instance; it plays no part in choosing the branch.
    const String member = kzMemberName(cls, caller->Name());
    if (cls == TControl::StaticClass()) {
        auto* control = kzSelf<TControl>(instance, member);
        if (kzIs(name, "HIDE"))
            control->Hide();
        else if (kzIs(name, "SHOW"))
            control->Show();
        else if (kzIs(name, "SETBOUNDS"))
            control->SetBounds(kzIntArg(caller, 0), kzIntArg(caller, 1), kzIntArg(caller, 2), kzIntArg(caller, 3));
    } else if (cls == TWinControl::StaticClass()) {
        if (kzIs(name, "SETFOCUS"))
            kzSelf<TWinControl>(instance, member)->SetFocus();
    } else if (cls == TCustomListBox::StaticClass()) {
        auto* list = kzSelf<TCustomListBox>(instance, member);
        // Argument 0 is the index for both reading and writing. For writing, the new value follows
        // as argument 1: Selected[2] := True arrives with 2 and True.
        if (kzIs(name, "SELECTED.GET"))
            return Variant(list->Selected(kzIntArg(caller, 0)));
        if (kzIs(name, "SELECTED.SET"))
            list->SetSelected(kzIntArg(caller, 0), caller->GetParam(1).AsBoolean());
    } else if (cls == TCustomForm::StaticClass()) {
        auto* form = kzSelf<TCustomForm>(instance, member);
        // ShowModal is the only one of these that returns a value; the others go on to the common
        // return at the end.
        if (kzIs(name, "CLOSE"))
            form->Close();
        else if (kzIs(name, "HIDE"))
            form->Hide();
        else if (kzIs(name, "SHOW"))
            form->Show();
        else if (kzIs(name, "SHOWMODAL"))
            return Variant(form->ShowModal());
    } else if (cls == TApplication::StaticClass()) {
        auto* app = kzSelf<TApplication>(instance, member);
        if (kzIs(name, "MINIMIZE"))
            app->Minimize();
        else if (kzIs(name, "PROCESSMESSAGES"))
            app->ProcessMessages();
        else if (kzIs(name, "RESTORE"))
            app->Restore();
    }
    // The result of every procedure, and of a name no branch knows. A method registered without a
    // branch therefore does nothing and yields 0.
    return Variant(0);
}

// Answers the properties registered with get. As in CallMethod, the class must be exactly the
// registering one, so ItemIndex is handled twice, once for combo boxes and once for list boxes.
Variant TFunctions::GetProperty(TObject* instance, TClass cls, const String& name)
{
    const String member = kzMemberName(cls, name);
    if (cls == TControl::StaticClass()) {
        if (kzIs(name, "PARENT"))
            return kzObjectValue(kzSelf<TControl>(instance, member)->Parent());
    } else if (cls == TCustomComboBox::StaticClass()) {
        auto* combo = kzSelf<TCustomComboBox>(instance, member);
        if (kzIs(name, "DROPPEDDOWN"))
            return Variant(combo->DroppedDown());
        if (kzIs(name, "ITEMINDEX"))
            return Variant(combo->ItemIndex());
    } else if (cls == TCustomListBox::StaticClass()) {
        auto* list = kzSelf<TCustomListBox>(instance, member);
        if (kzIs(name, "ITEMINDEX"))
            return Variant(list->ItemIndex());
        if (kzIs(name, "SELCOUNT"))
            return Variant(list->SelCount());
    } else if (cls == TCustomForm::StaticClass()) {
        auto* form = kzSelf<TCustomForm>(instance, member);
        if (kzIs(name, "CANVAS"))
            return kzObjectValue(form->Canvas());
        if (kzIs(name, "MODALRESULT"))
            return Variant(form->ModalResult());
    } else if (cls == TApplication::StaticClass()) {
        if (kzIs(name, "EXENAME"))
            return Variant(kzSelf<TApplication>(instance, member)->ExeName());
    }
    return Variant(0);
}

// Mirrors GetProperty for the properties registered with set. SelCount, Canvas and ExeName are
// read-only and have no branch here.
void TFunctions::SetProperty(TObject* instance, TClass cls, const String& name, const Variant& value)
{
    const String member = kzMemberName(cls, name);
    if (cls == TControl::StaticClass()) {
        // The value is taken as a TWinControl, the type the property was registered with, because
        // only a windowed control can hold others.
        if (kzIs(name, "PARENT"))
            kzSelf<TControl>(instance, member)->SetParent(kzValueObject<TWinControl>(value, member));
    } else if (cls == TCustomComboBox::StaticClass()) {
        auto* combo = kzSelf<TCustomComboBox>(instance, member);
        if (kzIs(name, "DROPPEDDOWN"))
            combo->SetDroppedDown(value.AsBoolean());
        else if (kzIs(name, "ITEMINDEX"))
            combo->SetItemIndex(value.AsInteger());
    } else if (cls == TCustomListBox::StaticClass()) {
        if (kzIs(name, "ITEMINDEX"))
            kzSelf<TCustomListBox>(instance, member)->SetItemIndex(value.AsInteger());
    } else if (cls == TCustomForm::StaticClass()) {
        if (kzIs(name, "MODALRESULT"))
            kzSelf<TCustomForm>(instance, member)->SetModalResult(value.AsInteger());
    }
}

} // namespace

// TFunctions is local to this source file, so the outside gets a module through this function and
// sees only the base class.
TkzRTTIModule* kzCreateFormsRTTI(TkzScript* script) { return new TFunctions(script); }

namespace {

// Registering and unregistering pass the same function address, which is what identifies the entry
// to remove.
void RegisterModule() { AddRTTIModule(&kzCreateFormsRTTI); }
void UnregisterModule() { RemoveRTTIModule(&kzCreateFormsRTTI); }

} // namespace

// The binding units start in the order ini files, core classes, dialogs,
// graphics, forms: each appends its module to the list scripts get.
extern const TUnitRegistration kz_iformsrttiUnit;
// The extern declaration gives this constant external linkage; a const at namespace level would
// otherwise be private to the file. The place, urScript + 9, is one after the graphics binding,
// which registers the TCanvas that the form's Canvas property names.
const TUnitRegistration kz_iformsrttiUnit("kz_iformsrtti", urScript + 9, &RegisterModule, &UnregisterModule,
                                          {"kz_iinterpreter"});
