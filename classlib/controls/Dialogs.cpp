/*
 * Runs the system's file, colour, font and print dialogs, and builds message and input boxes as
 * forms of its own. Each system dialog's Execute fills a Win32 record from the object's fields,
 * shows the dialog modally and copies the choices back to the published properties only after
 * success. The print dialogs share TPrintDevice, which keeps the printer's memory handles from one
 * run to the next. The message and input boxes lay out their controls by hand from measured label
 * sizes and answer with the form's modal result.
 */
#include "Dialogs.h"

#include <algorithm>

#include "classlib/core/WinApi.h"
#include <commdlg.h>
#include <cderr.h>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "StdCtrls.h"
#include "classlib/controls/Forms.h"

// -------------------------------------------------------------- TOpenDialog

TOpenDialog::TOpenDialog(TComponent* owner) : TCommonDialog(owner), files_(new TStringList())
{
}

TOpenDialog::~TOpenDialog()
{
    // The list is made in the constructor and belongs to the dialog.
    delete files_;
}

bool TOpenDialog::Execute()
{
    return DoExecute(false);
}

bool TSaveDialog::Execute()
{
    return DoExecute(true);
}

// Serves both file dialogs: save picks the system call and the buffer size. On false, FileName,
// FilterIndex and the file list keep their earlier values.
bool TOpenDialog::DoExecute(bool save)
{
    // "a|b|c|d" becomes "a\0b\0c\0d\0\0".
    String filter = filter_;
    std::replace(filter.begin(), filter.end(), '|', '\0');
    // An empty filter is left empty so that the record gets a null pointer below instead of a list
    // without entries.
    if (!filter.empty())
        filter.append(2, '\0');
    // The buffer carries the initial name in and the result out. Opening gets 64 KB because a
    // multiple selection returns many names in it. The zero fill ends the copied name, which is
    // cut to leave room for that NUL: a save keeps at most 259 characters.
    std::vector<char> buffer(save ? MAX_PATH : 64 * 1024, '\0');
    std::copy_n(fileName_.begin(), std::min(fileName_.size(), buffer.size() - 1), buffer.begin());
    String ext = defaultExt_;
    // The system puts in the dot itself, so ".txt" is passed as "txt".
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof(ofn);
    // GetActiveWindow sees only this thread's windows and may give null; the application's window
    // then stands in, so that the dialog still has an owner to disable.
    ofn.hwndOwner = GetActiveWindow();
    if (!ofn.hwndOwner && Application)
        ofn.hwndOwner = Application->Handle();
    // The record only points at these strings, so filter, ext and buffer must outlive the system
    // call.
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    // Filters count from 1 in the system record.
    ofn.nFilterIndex = static_cast<DWORD>(filterIndex_);
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrInitialDir = initialDir_.empty() ? nullptr : initialDir_.c_str();
    ofn.lpstrTitle = title_.empty() ? nullptr : title_.c_str();
    ofn.lpstrDefExt = ext.empty() ? nullptr : ext.c_str();
    // Indexed by the option's ordinal, so the order must follow TOpenOption. The 0 entry adds no
    // flag for its option.
    static const DWORD flagOf[] = {OFN_READONLY, OFN_OVERWRITEPROMPT, OFN_HIDEREADONLY, OFN_NOCHANGEDIR, OFN_SHOWHELP,
                                   OFN_NOVALIDATE, OFN_ALLOWMULTISELECT, OFN_EXTENSIONDIFFERENT, OFN_PATHMUSTEXIST,
                                   OFN_FILEMUSTEXIST, OFN_CREATEPROMPT, OFN_SHAREAWARE, OFN_NOREADONLYRETURN,
                                   OFN_NOTESTFILECREATE, OFN_NONETWORKBUTTON, OFN_NOLONGNAMES, 0,
                                   OFN_NODEREFERENCELINKS, OFN_ENABLEINCLUDENOTIFY, OFN_ENABLESIZING,
                                   OFN_DONTADDTORECENT, OFN_FORCESHOWHIDDEN};
    // Explorer style is always on; the NUL-separated list parsed below depends on it, since the
    // old style separates names by spaces.
    DWORD flags = OFN_EXPLORER;
    for (int i = 0; i <= static_cast<int>(ofForceShowHidden); ++i)
        if (options_.Contains(static_cast<TOpenOption>(i)))
            flags |= flagOf[i];
    ofn.Flags = flags;

    // The dialog runs its own message loop; the application's windows stay
    // disabled meanwhile as they do under a modal form.
    BOOL ok = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    // Cancelling and failing to open both end here.
    if (!ok)
        return false;
    filterIndex_ = static_cast<int>(ofn.nFilterIndex);
    files_->Clear();
    if (options_.Contains(ofAllowMultiSelect)) {
        // Folder, then names, each ended by NUL; one name gives the full path.
        String dir = buffer.data();
        // For "C:\Docs", NUL, "a.txt", NUL, "b.txt", NUL, NUL, dir is "C:\Docs" and p starts at
        // "a.txt". With a single file dir is already the whole path and p stands on the closing
        // NUL.
        const char* p = buffer.data() + dir.size() + 1;
        if (!*p)
            files_->Add(dir);
        // Each step skips a name and its NUL until an empty name ends the list. A root folder such
        // as "C:\" already ends in a backslash, so no second one is added.
        for (; *p; p += strlen(p) + 1)
            files_->Add(dir + (dir.empty() || dir.back() == '\\' ? "" : "\\") + p);
    } else
        files_->Add(buffer.data());
    fileName_ = files_->Count() > 0 ? files_->Strings(0) : String();
    return true;
}

void TOpenDialog::Publish(TPublisher& p)
{
    p.Property("DefaultExt", &TOpenDialog::DefaultExt, &TOpenDialog::SetDefaultExt);
    p.Property("FileName", &TOpenDialog::FileName, &TOpenDialog::SetFileName);
    p.Property("Filter", &TOpenDialog::Filter, &TOpenDialog::SetFilter);
    p.Property("FilterIndex", &TOpenDialog::FilterIndex, &TOpenDialog::SetFilterIndex).Default(1);
    p.Property("InitialDir", &TOpenDialog::InitialDir, &TOpenDialog::SetInitialDir);
    p.Property("Options", &TOpenDialog::Options, &TOpenDialog::SetOptions)
        .Default(TOpenOptions{ofHideReadOnly, ofEnableSizing});
    p.Property("Title", &TOpenDialog::Title, &TOpenDialog::SetTitle);
}

// ----------------------------------------------------------- message dialog

namespace {

// Indexed by TMsgDlgType, as is kIcons. The empty caption belongs to mtCustom, which takes the
// application's title instead.
const char* const kCaptions[] = {"Warning", "Error", "Information", "Confirm", ""};
// The names, captions and results are parallel tables indexed by TMsgDlgBtn; a change to that
// enumeration must be made in all three.
const char* const kButtonNames[] = {"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All", "NoToAll",
                                    "YesToAll", "Help"};
const char* const kButtonCaptions[] = {"&Yes", "&No", "OK", "Cancel", "&Abort", "&Retry", "&Ignore", "&All",
                                       "N&o to All", "Yes to &All", "&Help"};
// Help has mrNone because it is not an answer to the question.
const TModalResult kResults[] = {mrYes, mrNo, mrOk, mrCancel, mrAbort, mrRetry, mrIgnore, mrAll, mrNoToAll,
                                 mrYesToAll, mrNone};
// The null entry means no icon: the text then starts at the left margin.
const LPCSTR kIcons[] = {reinterpret_cast<LPCSTR>(IDI_WARNING), reinterpret_cast<LPCSTR>(IDI_ERROR),
                         reinterpret_cast<LPCSTR>(IDI_INFORMATION), reinterpret_cast<LPCSTR>(IDI_QUESTION), nullptr};

// The type's icon, drawn by the form's window.
class TMessageIcon : public TGraphicControl {
    XMLT_CLASS(TMessageIcon, TGraphicControl)
    TMessageIcon(TComponent* owner, LPCSTR icon) : TGraphicControl(owner), icon_(LoadIconA(nullptr, icon)) {}

protected:
    // The control paints only when the message brings a device context in WParam, and it draws at
    // that context's origin. Other messages, and a WM_PAINT without a context, go to the base
    // class.
    void WndProc(TMessage& message) override
    {
        if (message.Msg == WM_PAINT && message.WParam) {
            DrawIcon(reinterpret_cast<HDC>(message.WParam), 0, 0, icon_);
            return;
        }
        TGraphicControl::WndProc(message);
    }

private:
    // A shared system icon from LoadIcon, which must not be destroyed; hence no destructor.
    HICON icon_;
};

} // namespace

TMessageForm::TMessageForm(TComponent* owner) : TForm(owner)
{
    SetBorderStyle(bsDialog);
    SetPosition(poScreenCenter);
    SetKeyPreview(true);
}

// The caller owns the returned form and must free it. Until release at the end, owned holds the
// form, so an exception during the layout frees it along with the controls it owns.
TMessageForm* CreateMessageDialog(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons)
{
    // Built by New: AfterConstruction runs now, BeforeDestruction when freed.
    TOwned<TMessageForm> owned = MakeOwned<TMessageForm>(Application);
    TMessageForm* form = owned.get();
    form->SetCaption(dlgType == mtCustom ? (Application ? Application->Title() : String()) : kCaptions[dlgType]);
    const int margin = 8, spacing = 10, buttonWidth = 75, buttonHeight = 25, buttonGap = 4;
    int textLeft = margin;
    if (kIcons[dlgType]) {
        auto* icon = new TMessageIcon(form, kIcons[dlgType]);
        icon->SetName("Image");
        icon->SetBounds(margin, margin, 32, 32);
        icon->SetParent(form);
        textLeft += 32 + spacing;
    }
    auto* label = new TLabel(form);
    label->SetName("Message");
    label->SetParent(form);
    label->SetLeft(textLeft);
    label->SetTop(margin);
    // The caption must be set before the label's width and height are read below, as they decide
    // the size of the form.
    label->SetCaption(msg);

    // Buttons appear in the order of the enumeration; a set keeps no order of its own.
    std::vector<TMsgDlgBtn> kinds;
    for (int i = 0; i <= static_cast<int>(mbHelp); ++i)
        if (buttons.Contains(static_cast<TMsgDlgBtn>(i)))
            kinds.push_back(static_cast<TMsgDlgBtn>(i));
    // The last button has no gap after it: three buttons take 3 * 79 - 4 = 233. With no buttons
    // this is -4, and the text alone decides the width.
    int buttonsWidth = static_cast<int>(kinds.size()) * (buttonWidth + buttonGap) - buttonGap;
    // With an icon the text starts at 8 + 32 + 10 = 50. A label 200 wide then needs 258, more than
    // the 170 of two buttons, so the row of 154 starts at x = 52.
    int clientWidth = std::max(textLeft + label->Width() + margin, buttonsWidth + 2 * margin);
    // Text shorter than the icon still reserves 32 pixels, which keeps the buttons clear of the
    // icon.
    int textHeight = std::max(label->Height(), kIcons[dlgType] ? 32 : 0);
    int buttonTop = margin + textHeight + spacing;
    // The client area is sized, not the outer form, so the frame and caption take nothing from the
    // layout.
    form->SetClientWidth(clientWidth);
    form->SetClientHeight(buttonTop + buttonHeight + margin);

    bool defaultSet = false;
    int x = (clientWidth - buttonsWidth) / 2;
    for (TMsgDlgBtn kind : kinds) {
        auto* button = new TButton(form);
        button->SetName(kButtonNames[kind]);
        button->SetCaption(kButtonCaptions[kind]);
        button->SetModalResult(kResults[kind]);
        button->SetBounds(x, buttonTop, buttonWidth, buttonHeight);
        button->SetParent(form);
        // OK or Yes by default; Esc means Cancel, else No, else the only button.
        if (!defaultSet && (kind == mbOK || kind == mbYes)) {
            // Only the first match becomes the default; Yes comes before OK in the enumeration and
            // wins if both are present.
            button->SetDefault(true);
            form->SetActiveControl(button);
            defaultSet = true;
        }
        if (kind == mbCancel || (kind == mbNo && !buttons.Contains(mbCancel)) ||
            (kinds.size() == 1 && kind == mbOK))
            button->SetCancel(true);
        x += buttonWidth + buttonGap;
    }
    // A set such as Abort, Retry, Ignore has no default button; the first one, Abort, just gets
    // the focus. It is found by the component name given in the loop.
    if (!defaultSet && !kinds.empty())
        form->SetActiveControl(dynamic_cast<TButton*>(form->FindComponent(kButtonNames[kinds.front()])));
    return owned.release();
}

// Returns the modal result of the button that closed the form; the form is freed on the way out,
// also after an exception.
int MessageDlg(const String& msg, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpCtx)
{
    TOwned<TMessageForm> form(CreateMessageDialog(msg, dlgType, buttons));
    // The help context travels in the form's Tag.
    form->SetTag(helpCtx);
    return form->ShowModal();
}

void ShowMessage(const String& msg)
{
    // mtCustom gives the application's title and no icon, and the lone OK button answers both
    // Enter and Esc.
    MessageDlg(msg, mtCustom, TMsgDlgButtons{mbOK}, 0);
}

// --- colour dialog ----------------------------------------------------------------

bool TColorDialog::Execute()
{
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof(cc);
    cc.hwndOwner = GetActiveWindow();
    if (!cc.hwndOwner && Application)
        cc.hwndOwner = Application->Handle();
    // The dialog understands only real RGB values, so a system colour is resolved first.
    cc.rgbResult = ColorToRGB(color_);
    // The dialog reads and writes the custom colours directly in this array, so they carry over to
    // the next run. The system expects room for 16 entries.
    cc.lpCustColors = custom_;
    static const DWORD flagOf[] = {CC_FULLOPEN, CC_PREVENTFULLOPEN, CC_SHOWHELP, CC_SOLIDCOLOR, CC_ANYCOLOR};
    // Without CC_RGBINIT the dialog ignores rgbResult as the starting colour.
    cc.Flags = CC_RGBINIT;
    for (int i = 0; i <= static_cast<int>(cdAnyColor); ++i)
        if (options_.Contains(static_cast<TColorDialogOption>(i)))
            cc.Flags |= flagOf[i];
    if (!ChooseColorA(&cc))
        return false;
    // After OK the property holds plain RGB, even if it named a system colour before and the user
    // changed nothing.
    color_ = static_cast<TColor>(cc.rgbResult);
    return true;
}

void TColorDialog::Publish(TPublisher& p)
{
    p.Property("Color", &TColorDialog::Color, &TColorDialog::SetColor);
    p.Property("Options", &TColorDialog::Options, &TColorDialog::SetOptions);
}

// --- font dialog ------------------------------------------------------------------

TFontDialog::TFontDialog(TComponent* owner) : TCommonDialog(owner), font_(new TFont()) {}

TFontDialog::~TFontDialog() { delete font_; }

// The settings go through Assign and the pointer is not stored, so the destructor deletes only the
// font made in the constructor.
void TFontDialog::SetFont(TFont* value) { font_->Assign(value); }

bool TFontDialog::Execute()
{
    LOGFONTA lf{};
    // Describes the current font to the dialog; CF_INITTOLOGFONTSTRUCT below makes it the initial
    // selection. The colour is passed apart because LOGFONT has no field for it.
    GetObjectA(font_->Handle(), sizeof(lf), &lf);
    CHOOSEFONTA cf{};
    cf.lStructSize = sizeof(cf);
    cf.hwndOwner = GetActiveWindow();
    if (!cf.hwndOwner && Application)
        cf.hwndOwner = Application->Handle();
    cf.lpLogFont = &lf;
    cf.rgbColors = ColorToRGB(font_->Color());
    // The printer's fonts are never offered here, so fdWysiwyg adds nothing.
    static const DWORD flagOf[] = {CF_ANSIONLY,      CF_TTONLY,        CF_EFFECTS,        CF_FIXEDPITCHONLY,
                                   CF_FORCEFONTEXIST, CF_NOFACESEL,     CF_NOOEMFONTS,     CF_NOSIMULATIONS,
                                   CF_NOSIZESEL,      CF_NOSTYLESEL,    CF_NOVECTORFONTS,  CF_SHOWHELP,
                                   0,                 CF_LIMITSIZE,     CF_SCALABLEONLY,   CF_APPLY};
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT;
    for (int i = 0; i <= static_cast<int>(fdApplyButton); ++i)
        if (options_.Contains(static_cast<TFontDialogOption>(i)))
            cf.Flags |= flagOf[i];
    if (!ChooseFontA(&cf))
        return false;
    const TColor color = static_cast<TColor>(cf.rgbColors);
    // The handle comes first, so that size and colour are then applied to the new font. iPointSize
    // counts tenths of a point and is rounded to whole points: 105 gives (105 + 5) / 10 = 11.
    font_->SetHandle(CreateFontIndirectA(&lf));
    // The size as the user chose it, in points, whatever height the
    // dialog left in the record.
    if (cf.iPointSize > 0)
        font_->SetSize((cf.iPointSize + 5) / 10);
    // The colour can be chosen only when the effects are shown; otherwise the font keeps its own.
    if (options_.Contains(fdEffects))
        font_->SetColor(color);
    return true;
}

void TFontDialog::Publish(TPublisher& p)
{
    p.Property("Font", &TFontDialog::Font, &TFontDialog::SetFont);
    p.Property("Options", &TFontDialog::Options, &TFontDialog::SetOptions);
}

// --- print dialogs ----------------------------------------------------------------

TPrintDevice::~TPrintDevice()
{
    // Both handles are global memory blocks that this object owns between runs.
    if (devMode_)
        GlobalFree(static_cast<HGLOBAL>(devMode_));
    if (devNames_)
        GlobalFree(static_cast<HGLOBAL>(devNames_));
}

// The record must be a PRINTDLGW in which the caller has set the flags and pages; size, owner and
// handles are filled in here. Returns true for OK with the choices left in the record, false for
// cancel, and throws if the dialog failed.
bool TPrintDevice::Run(void* record)
{
    auto* pd = static_cast<PRINTDLGW*>(record);
    pd->lStructSize = sizeof(PRINTDLGW);
    pd->hwndOwner = GetActiveWindow();
    if (!pd->hwndOwner && Application)
        pd->hwndOwner = Application->Handle();
    // Null handles on the first run make the dialog start from the default printer. Later runs
    // pass the previous ones, so the chosen printer and its settings are kept.
    pd->hDevMode = static_cast<HGLOBAL>(devMode_);
    pd->hDevNames = static_cast<HGLOBAL>(devNames_);
    const bool ok = PrintDlgW(pd) != 0;
    // The dialog may have replaced the handles even when cancelled; what it
    // hands back is ours to free from now on.
    devMode_ = pd->hDevMode;
    // Both handles are stored before the result is examined, so that the throws below cannot lose
    // them or leave stale ones for the destructor.
    devNames_ = pd->hDevNames;
    if (ok)
        return true;
    // PrintDlg returns zero for cancel as well as for failure; only an extended error of 0 means
    // the user cancelled.
    const DWORD error = CommDlgExtendedError();
    if (error == 0)
        return false;
    if (error == PDERR_NODEFAULTPRN || error == PDERR_NODEVICES || error == PDERR_PRINTERNOTFOUND)
        throw EInvalidOperation("Не установлен ни один принтер");
    throw EInvalidOperation("Диалог печати не открылся (код ошибки " + IntToStr(static_cast<int>(error)) + ")");
}

String TPrintDevice::PrinterName() const
{
    if (!devNames_)
        return String();
    const auto* names = static_cast<const DEVNAMES*>(GlobalLock(static_cast<HGLOBAL>(devNames_)));
    if (!names)
        return String();
    // The offset counts characters, not bytes, so the pointer is cast before the addition: an
    // offset of 30 lies 60 bytes in. The name is converted while the block is still locked.
    const String name = WideToString(reinterpret_cast<const wchar_t*>(names) + names->wDeviceOffset);
    GlobalUnlock(static_cast<HGLOBAL>(devNames_));
    return name;
}

// Returns 0 when the number is unknown: no device mode yet, a failed lock, or a driver that does
// not mark dmCopies as valid.
int TPrintDevice::DeviceCopies() const
{
    if (!devMode_)
        return 0;
    const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(static_cast<HGLOBAL>(devMode_)));
    if (!mode)
        return 0;
    const int copies = (mode->dmFields & DM_COPIES) ? mode->dmCopies : 0;
    GlobalUnlock(static_cast<HGLOBAL>(devMode_));
    return copies;
}

bool TPrintDevice::DeviceCollate() const
{
    if (!devMode_)
        return false;
    const auto* mode = static_cast<const DEVMODEW*>(GlobalLock(static_cast<HGLOBAL>(devMode_)));
    if (!mode)
        return false;
    // dmCollate means something only when the driver sets DM_COLLATE in dmFields.
    const bool collate = (mode->dmFields & DM_COLLATE) && mode->dmCollate == DMCOLLATE_TRUE;
    GlobalUnlock(static_cast<HGLOBAL>(devMode_));
    return collate;
}

bool TPrinterSetupDialog::Execute()
{
    PRINTDLGW pd{};
    // This flag brings up the printer setup dialog; its outcome lives only in device_.
    pd.Flags = PD_PRINTSETUP;
    return device_.Run(&pd);
}

bool TPrintDialog::Execute()
{
    PRINTDLGW pd{};
    // The record's field has 16 bits: without the clamp 70000 copies would turn into 4464, and 0
    // is raised to 1.
    pd.nCopies = static_cast<WORD>(std::clamp(copies_, 1, 0xFFFF));
    // The system dialog refuses page numbers outside the allowed range
    // (and an empty range), so they are brought inside it first.
    const int minPage = std::clamp(minPage_, 0, 0xFFFF);
    // A maximum below the minimum is raised to it: 5 and 0 give the range 5 to 5, and a first page
    // of 0 then becomes 5. The MinPage and MaxPage properties themselves are not changed.
    const int maxPage = std::clamp(std::max(maxPage_, minPage), minPage, 0xFFFF);
    pd.nMinPage = static_cast<WORD>(minPage);
    pd.nMaxPage = static_cast<WORD>(maxPage);
    pd.nFromPage = static_cast<WORD>(std::clamp(fromPage_, minPage, maxPage));
    pd.nToPage = static_cast<WORD>(std::clamp(toPage_, minPage, maxPage));
    pd.Flags = 0;
    if (collate_)
        pd.Flags |= PD_COLLATE;
    if (printToFile_)
        pd.Flags |= PD_PRINTTOFILE;
    // All pages needs no flag, as PD_ALLPAGES is zero.
    if (printRange_ == prSelection)
        pd.Flags |= PD_SELECTION;
    else if (printRange_ == prPageNums)
        pd.Flags |= PD_PAGENUMS;
    // The system flags for these four options take a feature away, so they are set when the option
    // is absent. Help and the disabled file box below work the other way round.
    if (!options_.Contains(poPrintToFile))
        pd.Flags |= PD_HIDEPRINTTOFILE;
    if (!options_.Contains(poPageNums))
        pd.Flags |= PD_NOPAGENUMS;
    if (!options_.Contains(poSelection))
        pd.Flags |= PD_NOSELECTION;
    if (!options_.Contains(poWarning))
        pd.Flags |= PD_NOWARNING;
    if (options_.Contains(poHelp))
        pd.Flags |= PD_SHOWHELP;
    if (options_.Contains(poDisablePrintToFile))
        pd.Flags |= PD_DISABLEPRINTTOFILE;
    if (!device_.Run(&pd))
        return false;
    // A driver that makes the copies itself takes them into its device
    // mode and leaves 1 here.
    const int deviceCopies = device_.DeviceCopies();
    // With 3 in the record the result is 3; with 1 there and 5 in the device mode it is 5; with 1
    // and an unknown device count of 0 it stays 1.
    copies_ = pd.nCopies > 1 || deviceCopies < 1 ? pd.nCopies : deviceCopies;
    // Collating, too, may be reported in either place.
    collate_ = (pd.Flags & PD_COLLATE) != 0 || device_.DeviceCollate();
    printToFile_ = (pd.Flags & PD_PRINTTOFILE) != 0;
    printRange_ = (pd.Flags & PD_PAGENUMS) ? prPageNums : (pd.Flags & PD_SELECTION) ? prSelection : prAllPages;
    fromPage_ = pd.nFromPage;
    toPage_ = pd.nToPage;
    return true;
}

void TPrintDialog::Publish(TPublisher& p)
{
    p.Property("Collate", &TPrintDialog::Collate, &TPrintDialog::SetCollate);
    p.Property("Copies", &TPrintDialog::Copies, &TPrintDialog::SetCopies);
    p.Property("FromPage", &TPrintDialog::FromPage, &TPrintDialog::SetFromPage);
    p.Property("MinPage", &TPrintDialog::MinPage, &TPrintDialog::SetMinPage);
    p.Property("MaxPage", &TPrintDialog::MaxPage, &TPrintDialog::SetMaxPage);
    p.Property("Options", &TPrintDialog::Options, &TPrintDialog::SetOptions);
    p.Property("PrintToFile", &TPrintDialog::PrintToFile, &TPrintDialog::SetPrintToFile);
    p.Property("PrintRange", &TPrintDialog::PrintRange, &TPrintDialog::SetPrintRange);
    p.Property("ToPage", &TPrintDialog::ToPage, &TPrintDialog::SetToPage);
}

// --- input query ------------------------------------------------------------------

bool InputQuery(const String& caption, const String& prompt, String& value)
{
    TOwned<TForm> owned = MakeOwned<TForm>(Application);
    TForm* form = owned.get();
    TModalResult result = mrCancel;
    // Holds the text past the life of the form, since the edit is freed with it.
    String entered;
    form->SetBorderStyle(bsDialog);
    form->SetPosition(poScreenCenter);
    form->SetCaption(caption);
    const int margin = 8, buttonWidth = 75, buttonHeight = 25;
    const int width = 4 * buttonWidth;
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetLeft(margin);
    label->SetTop(margin);
    label->SetCaption(prompt);
    auto* edit = new TEdit(form);
    edit->SetName("Value");
    edit->SetParent(form);
    // The edit sits below the measured label, so the prompt has to be set first.
    edit->SetBounds(margin, label->Top() + label->Height() + 4, width, 21);
    edit->SetText(value);
    form->SetActiveControl(edit);
    const int buttonTop = edit->Top() + edit->Height() + 12;
    const char* const names[] = {"OK", "Cancel"};
    for (int i = 0; i < 2; ++i) {
        auto* button = new TButton(form);
        button->SetName(names[i]);
        button->SetCaption(i == 0 ? "OK" : "Отмена");
        button->SetModalResult(i == 0 ? mrOk : mrCancel);
        button->SetDefault(i == 0);
        button->SetCancel(i == 1);
        // Right-aligns the pair with the edit: OK starts at 8 + 300 - 158 + 4 = 154 and Cancel at
        // 233, ending at 308 where the edit ends.
        button->SetBounds(margin + width - (2 - i) * (buttonWidth + 4) + 4, buttonTop, buttonWidth, buttonHeight);
        button->SetParent(form);
    }
    form->SetClientWidth(width + 2 * margin);
    form->SetClientHeight(buttonTop + buttonHeight + margin);
    result = form->ShowModal();
    // Must come before the reset, after which form and edit point to freed objects.
    entered = edit->Text();
    owned.reset();
    // Any result but mrOk leaves the caller's value as it was.
    if (result != mrOk)
        return false;
    value = entered;
    return true;
}

String InputBox(const String& caption, const String& prompt, const String& def)
{
    String value = def;
    // Cancelling returns def, so the caller cannot tell it from accepting the default text;
    // InputQuery makes that distinction.
    return InputQuery(caption, prompt, value) ? value : def;
}
