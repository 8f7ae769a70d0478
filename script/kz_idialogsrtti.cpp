// Script binding of the common dialogs and the message and input boxes.
#include "classlib/controls/Dialogs.h"
#include "classlib/core/Units.h"
#include "script/kz_irttitools.h"

namespace {

// One module object serves one script. Its constructor declares the types, classes and functions
// to the script, and each call of a declared routine comes back to CallMethod, which finds the
// work by class and name.
class TFunctions : public TkzRTTIModule {
public:
    explicit TFunctions(TkzScript* script);

private:
    Variant CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller);
};

TFunctions::TFunctions(TkzScript* script) : TkzRTTIModule(script)
{
    // The same event goes into each declaration below and carries this object's address, so the
    // module must live as long as the script can call any of them.
    const TkzCallMethodEvent call(this, &TFunctions::CallMethod);
    // The value lists are kept as they have always been written.
    script->AddEnumSet("TOpenOptions",
                       "ofReadOnly, ofOverwritePrompt, ofHideReadOnly,ofNoChangeDir, ofShowHelp, ofNoValidate, "
                       "ofAllowMultiSelect,ofExtensionDifferent, ofPathMustExist, ofFileMustExist, "
                       "ofCreatePrompt,ofShareAware, ofNoReadOnlyReturn, ofNoTestFileCreate, "
                       "ofNoNetworkButton,ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks, "
                       "ofEnableIncludeNotify,ofEnableSizing");
    script->AddEnum("TFileEditStyle", "fsEdit, fsComboBox");
    script->AddEnumSet("TColorDialogOptions", "cdFullOpen, cdPreventFullOpen, cdShowHelp,cdSolidColor, cdAnyColor");
    script->AddEnumSet("TFontDialogOptions",
                       "fdAnsiOnly, fdTrueTypeOnly, fdEffects,fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel, "
                       "fdNoOEMFonts,fdNoSimulations, fdNoSizeSel, fdNoStyleSel,  fdNoVectorFonts,fdShowHelp, "
                       "fdWysiwyg, fdLimitSize, fdScalableOnly, fdApplyButton");
    script->AddEnum("TFontDialogDevice", "fdScreen, fdPrinter, fdBoth");
    script->AddEnum("TPrintRange", "prAllPages, prSelection, prPageNums");
    script->AddEnumSet("TPrintDialogOptions",
                       "poPrintToFile, poPageNums, poSelection,poWarning, poHelp, poDisablePrintToFile");
    // The list gives names without numbers, and CallMethod casts the script's number straight to
    // the library's TMsgDlgType. The names must therefore keep the library's order, with mtWarning
    // first and mtCustom last, which are also the bounds checked there.
    script->AddEnum("TMsgDlgType", "mtWarning, mtError, mtInformation, mtConfirmation, mtCustom");
    // Each name stands for one bit of the mask that CallMethod passes to FromMask, so order
    // matters here too. mbHelp has to remain the last button, because the mask there is cut just
    // above it.
    script->AddEnumSet("TMsgDlgButtons", "mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, "
                                         "mbNoToAll, mbYesToAll, mbHelp");

    // The base comes before the six dialogs because they name it as their ancestor. Execute is
    // declared here alone, and CallMethod tests for this class only.
    script->AddClass(TCommonDialog::StaticClass(), "TComponent")->AddMethod("function Execute: Boolean", call);
    for (TClass cls : {TOpenDialog::StaticClass(), TSaveDialog::StaticClass(), TColorDialog::StaticClass(),
                       TFontDialog::StaticClass(), TPrintDialog::StaticClass(), TPrinterSetupDialog::StaticClass()})
        script->AddClass(cls, "TCommonDialog");

    // CallMethod reads the arguments by position: Msg is 0, DlgType 1, Buttons 2 and HelpCtx 3. A
    // change of order here needs the same change there.
    script->AddMethod("function MessageDlg(Msg: string; DlgType: TMsgDlgType; Buttons: TMsgDlgButtons; "
                      "HelpCtx: Longint): Integer",
                      call, "ctOther");
    script->AddMethod("function InputBox(ACaption, APrompt, ADefault: string): string", call, "ctOther");
    // Value is declared var so that the text CallMethod stores into parameter 2 travels back to
    // the caller's variable after the call.
    script->AddMethod("function InputQuery(ACaption, APrompt: string; var Value: string): Boolean", call, "ctOther");
}

// A non-null cls means a method of a class, a null one a global function declared with AddMethod
// on the script.
Variant TFunctions::CallMethod(TObject* instance, TClass cls, const String& name, TkzMethodHelper* caller)
{
    if (cls == TCommonDialog::StaticClass()) {
        if (kzIs(name, "EXECUTE"))
            return Variant(kzSelf<TCommonDialog>(instance, kzMemberName(cls, caller->Name()))->Execute());
        return Variant(0);
    }
    // No other class has methods here; past this line the call is a global function.
    if (cls)
        return Variant(0);
    if (kzIs(name, "MESSAGEDLG")) {
        const int type = kzIntArg(caller, 1);
        // A type past the enumeration would pick the caption and the icon
        // of the message box from outside their tables.
        if (type < mtWarning || type > mtCustom)
            throw EkzScriptError("MessageDlg: invalid dialog type " + IntToStr(type), String());
        // Bits past the last button kind would index past the button tables.
        const UInt64 buttons = static_cast<UInt64>(caller->GetParam(2).AsInt64()) & ((UInt64(1) << (mbHelp + 1)) - 1);
        // Example for the button mask: with mbHelp at 10, its place in the declared list, bits 0
        // to 10 remain, so 4099 (4096 + 3) becomes 3, which is mbYes and mbNo.
        return Variant(MessageDlg(kzStrArg(caller, 0), static_cast<TMsgDlgType>(type),
                                  TMsgDlgButtons::FromMask(buttons), kzIntArg(caller, 3)));
    }
    if (kzIs(name, "INPUTBOX"))
        return Variant(InputBox(kzStrArg(caller, 0), kzStrArg(caller, 1), kzStrArg(caller, 2)));
    if (kzIs(name, "INPUTQUERY")) {
        // A local copy is needed because InputQuery edits its text by reference.
        String value = kzStrArg(caller, 2);
        const bool ok = InputQuery(kzStrArg(caller, 0), kzStrArg(caller, 1), value);
        // Stored whatever the answer was, so after False the caller's variable receives the text
        // as InputQuery left it.
        caller->SetParam(2, Variant(value));
        return Variant(ok);
    }
    // An unmatched name yields 0 and no error, so a function declared in the constructor but not
    // handled above would quietly return 0.
    return Variant(0);
}

} // namespace

// Nothing here keeps the new object: the caller takes it over.
TkzRTTIModule* kzCreateDialogsRTTI(TkzScript* script) { return new TFunctions(script); }

namespace {

// The list receives the factory and not a module, and the same address identifies the entry when
// it is removed.
void RegisterModule() { AddRTTIModule(&kzCreateDialogsRTTI); }
void UnregisterModule() { RemoveRTTIModule(&kzCreateDialogsRTTI); }

} // namespace

// The binding units start in the order ini files, core classes, dialogs,
// graphics, forms: each appends its module to the list scripts get.
extern const TUnitRegistration kz_idialogsrttiUnit;
const TUnitRegistration kz_idialogsrttiUnit("kz_idialogsrtti", urScript + 7, &RegisterModule, &UnregisterModule,
                                            {"kz_iinterpreter"});
