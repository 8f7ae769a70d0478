#pragma once
// File dialogs of the platform and the class library's message dialogs.
#include "classlib/core/StringList.h"
#include "Forms.h"

XMLT_ENUM(TOpenOption, ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate,
          ofAllowMultiSelect, ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware,
          ofNoReadOnlyReturn, ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog,
          ofNoDereferenceLinks, ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden)
XMLT_SET(TOpenOptions, TOpenOption)

// A dialog of the system: Execute runs it modally and answers whether the
// user confirmed it.
class TCommonDialog : public TComponent {
    XMLT_CLASS(TCommonDialog, TComponent)
    explicit TCommonDialog(TComponent* owner) : TComponent(owner) {}
    virtual bool Execute() = 0;
};

class TOpenDialog : public TCommonDialog {
    XMLT_CLASS(TOpenDialog, TCommonDialog)

    explicit TOpenDialog(TComponent* owner);
    ~TOpenDialog() override;

    // Runs the dialog; true when the user chose a file.
    bool Execute() override;

    const String& FileName() const { return fileName_; }
    void SetFileName(const String& value) { fileName_ = value; }
    // The chosen files (more than one with ofAllowMultiSelect).
    TStrings* Files() const { return files_; }
    // "Text files (*.txt)|*.txt|All files|*.*"
    const String& Filter() const { return filter_; }
    void SetFilter(const String& value) { filter_ = value; }
    int FilterIndex() const { return filterIndex_; }
    void SetFilterIndex(int value) { filterIndex_ = value; }
    const String& InitialDir() const { return initialDir_; }
    void SetInitialDir(const String& value) { initialDir_ = value; }
    const String& DefaultExt() const { return defaultExt_; }
    void SetDefaultExt(const String& value) { defaultExt_ = value; }
    const String& Title() const { return title_; }
    void SetTitle(const String& value) { title_ = value; }
    TOpenOptions Options() const { return options_; }
    void SetOptions(TOpenOptions value) { options_ = value; }

    XMLT_PUBLISHED;

protected:
    bool DoExecute(bool save);

private:
    String fileName_;
    TStrings* files_;
    String filter_;
    int filterIndex_ = 1;
    String initialDir_;
    String defaultExt_;
    String title_;
    TOpenOptions options_ = TOpenOptions{ofHideReadOnly, ofEnableSizing};
};

// The system's colour chooser; Color is the colour shown first and, once
// confirmed, the one chosen.
XMLT_ENUM(TColorDialogOption, cdFullOpen, cdPreventFullOpen, cdShowHelp, cdSolidColor, cdAnyColor)
XMLT_SET(TColorDialogOptions, TColorDialogOption)

class TColorDialog : public TCommonDialog {
    XMLT_CLASS(TColorDialog, TCommonDialog)
    explicit TColorDialog(TComponent* owner) : TCommonDialog(owner) {}
    bool Execute() override;
    TColor Color() const { return color_; }
    void SetColor(TColor value) { color_ = value; }
    TColorDialogOptions Options() const { return options_; }
    void SetOptions(TColorDialogOptions value) { options_ = value; }
    XMLT_PUBLISHED;

private:
    TColor color_ = 0;
    TColorDialogOptions options_;
    unsigned long custom_[16] = {}; // the user's custom colours, kept between runs
};

// The system's font chooser over Font: filled from it, and on OK the chosen
// face, size, style and colour are written back.
XMLT_ENUM(TFontDialogOption, fdAnsiOnly, fdTrueTypeOnly, fdEffects, fdFixedPitchOnly, fdForceFontExist, fdNoFaceSel,
          fdNoOEMFonts, fdNoSimulations, fdNoSizeSel, fdNoStyleSel, fdNoVectorFonts, fdShowHelp, fdWysiwyg, fdLimitSize,
          fdScalableOnly, fdApplyButton)
XMLT_SET(TFontDialogOptions, TFontDialogOption)

class TFontDialog : public TCommonDialog {
    XMLT_CLASS(TFontDialog, TCommonDialog)
    explicit TFontDialog(TComponent* owner);
    ~TFontDialog() override;
    bool Execute() override;
    TFont* Font() const { return font_; }
    void SetFont(TFont* value);
    TFontDialogOptions Options() const { return options_; }
    void SetOptions(TFontDialogOptions value) { options_ = value; }
    XMLT_PUBLISHED;

private:
    TFont* font_;
    TFontDialogOptions options_ = TFontDialogOptions{fdEffects};
};

class TSaveDialog : public TOpenDialog {
    XMLT_CLASS(TSaveDialog, TOpenDialog)
    explicit TSaveDialog(TComponent* owner) : TOpenDialog(owner) {}
    bool Execute() override;
};

XMLT_ENUM(TMsgDlgType, mtWarning, mtError, mtInformation, mtConfirmation, mtCustom)
XMLT_ENUM(TMsgDlgBtn, mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp)
XMLT_SET(TMsgDlgButtons, TMsgDlgBtn)

inline const TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};
inline const TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
inline const TMsgDlgButtons mbAbortRetryIgnore{mbAbort, mbRetry, mbIgnore};

// The message dialog form: window class "TMessageForm", the text in a label
// named "Message", one button per kind named after it ("OK", "Cancel",
// "Yes"...).
class TMessageForm : public TForm {
    XMLT_CLASS(TMessageForm, TForm)
    explicit TMessageForm(TComponent* owner);
};

// Builds (not shows) the dialog; the caller shows and frees it.
TMessageForm* CreateMessageDialog(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons);
// Shows the dialog and returns the modal result of the button pressed.
int MessageDlg(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx);
// The message with an OK button, titled by the application's title.
void ShowMessage(const String& msg);
// A small modal form with the prompt, an edit holding value, OK and
// Cancel. True and value changed only when the user pressed OK.
bool InputQuery(const String& caption, const String& prompt, String& value);
// The text entered, or def when the user cancelled.
String InputBox(const String& caption, const String& prompt, const String& def);
