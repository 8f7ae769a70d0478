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

// The system's print dialog (and, with the set-up variant, its printer
// set-up dialog). The printer the user picks is kept for the next run.
XMLT_ENUM(TPrintRange, prAllPages, prSelection, prPageNums)
XMLT_ENUM(TPrintDialogOption, poPrintToFile, poPageNums, poSelection, poWarning, poHelp, poDisablePrintToFile)
XMLT_SET(TPrintDialogOptions, TPrintDialogOption)

// The printer device the user last confirmed in a print dialog (the
// system's device-mode and device-name memory), handed to the next run.
class TPrintDevice {
public:
    TPrintDevice() = default;
    TPrintDevice(const TPrintDevice&) = delete;
    TPrintDevice& operator=(const TPrintDevice&) = delete;
    ~TPrintDevice();
    // Runs the system dialog over a prepared PRINTDLGW record; on OK keeps
    // the device chosen, on Cancel the one before. A failure of the dialog
    // itself (no printer installed, say) raises EInvalidOperation.
    bool Run(void* record);
    String PrinterName() const;
    // The copies and collation the printer driver took over from the
    // dialog, when it did (0 / false otherwise).
    int DeviceCopies() const;
    bool DeviceCollate() const;

private:
    void* devMode_ = nullptr;
    void* devNames_ = nullptr;
};

class TPrinterSetupDialog : public TCommonDialog {
    XMLT_CLASS(TPrinterSetupDialog, TCommonDialog)
    explicit TPrinterSetupDialog(TComponent* owner) : TCommonDialog(owner) {}
    bool Execute() override;
    // The printer of the last confirmed run ("" before any).
    String PrinterName() const { return device_.PrinterName(); }

private:
    TPrintDevice device_;
};

class TPrintDialog : public TCommonDialog {
    XMLT_CLASS(TPrintDialog, TCommonDialog)
    explicit TPrintDialog(TComponent* owner) : TCommonDialog(owner) {}
    bool Execute() override;
    String PrinterName() const { return device_.PrinterName(); }

    bool Collate() const { return collate_; }
    void SetCollate(bool value) { collate_ = value; }
    int Copies() const { return copies_; }
    void SetCopies(int value) { copies_ = value; }
    int FromPage() const { return fromPage_; }
    void SetFromPage(int value) { fromPage_ = value; }
    int ToPage() const { return toPage_; }
    void SetToPage(int value) { toPage_ = value; }
    int MinPage() const { return minPage_; }
    void SetMinPage(int value) { minPage_ = value; }
    int MaxPage() const { return maxPage_; }
    void SetMaxPage(int value) { maxPage_ = value; }
    TPrintDialogOptions Options() const { return options_; }
    void SetOptions(TPrintDialogOptions value) { options_ = value; }
    TPrintRange PrintRange() const { return printRange_; }
    void SetPrintRange(TPrintRange value) { printRange_ = value; }
    bool PrintToFile() const { return printToFile_; }
    void SetPrintToFile(bool value) { printToFile_ = value; }
    XMLT_PUBLISHED;

private:
    bool collate_ = false;
    int copies_ = 1;
    int fromPage_ = 0;
    int toPage_ = 0;
    int minPage_ = 0;
    int maxPage_ = 0;
    TPrintDialogOptions options_;
    TPrintRange printRange_ = prAllPages;
    bool printToFile_ = false;
    TPrintDevice device_;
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
