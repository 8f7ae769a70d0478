/*
 * Runs a modal form that edits a report's print options. Creation loads the pictures, captions and
 * lists and selects the current printer; showing copies the report's options into the controls;
 * hiding reads them back, and only when the result is OK. The printer choice works differently:
 * picking one changes the shared printer list at once, so closing with Cancel puts back the index
 * noted at creation. Each printer has its own papers, so the sheet choice is carried over by paper
 * code and its list position is worked out anew.
 */
#include "report/engine/qvbPrintDialog.h"
#include "classlib/core/Scoped.h"
#include "classlib/controls/Dialogs.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include <memory>
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Units.h"
#include "classlib/controls/Messages.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "report/engine/qvbPreviewPages.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"

// The class library has no picture control: the copies and print-mode
// pictures are program resources the dialog loads itself. The copies
// arrows are the system's up-down control, made here beside the copies box.

TqvbPictureComboBox::TqvbPictureComboBox(TComponent* owner) : TComboBox(owner) { SetStyle(csOwnerDrawFixed); }

TqvbPictureComboBox::~TqvbPictureComboBox()
{
    // The window goes while the object is still a TqvbPictureComboBox; in the base destructor
    // virtual calls would no longer reach the WndProc here.
    DestroyHandle();
}

void TqvbPictureComboBox::SetItemHeight(int value)
{
    // The height is kept even when there is no window yet; CreateWnd applies it later. With zero
    // or less the system's own height stays.
    itemHeight_ = value;
    ApplyItemHeight();
}

void TqvbPictureComboBox::ApplyItemHeight()
{
    if (!HandleAllocated() || itemHeight_ <= 0)
        return;
    // -1 is the selection field, 0 the lines of the list.
    SendMessageA(static_cast<HWND>(Handle()), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), itemHeight_);
    SendMessageA(static_cast<HWND>(Handle()), CB_SETITEMHEIGHT, 0, itemHeight_);
}

void TqvbPictureComboBox::CreateParams(TCreateParams& params)
{
    TComboBox::CreateParams(params);
    // An owner-drawn box keeps the text of its items only with CBS_HASSTRINGS; without it the
    // strings the draw handlers output would not be stored in the control.
    params.Style = (params.Style & ~(CBS_SIMPLE | CBS_DROPDOWN)) | CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED |
                   CBS_HASSTRINGS;
}

void TqvbPictureComboBox::CreateWnd()
{
    // The base call comes first because the height is sent to the window it makes. A window
    // created anew gets the height again in this way.
    TComboBox::CreateWnd();
    ApplyItemHeight();
}

void TqvbPictureComboBox::WndProc(TMessage& message)
{
    // The system measures the lines, and the closed box's line again after
    // each new font: every one is ItemHeight high, or the chosen picture
    // would show cut to a line of text.
    if (message.Msg == CN_MEASUREITEM && itemHeight_ > 0) {
        reinterpret_cast<MEASUREITEMSTRUCT*>(message.LParam)->itemHeight = static_cast<UINT>(itemHeight_);
        // A result of 1 tells the system that the message was handled; the base class does not see
        // it, so it cannot replace the height.
        message.Result = 1;
        return;
    }
    TComboBox::WndProc(message);
    if (message.Msg == WM_SETFONT || message.Msg == CM_FONTCHANGED)
        ApplyItemHeight();
}

void TqvbPictureComboBox::Publish(TPublisher& p)
{
    using C = TqvbPictureComboBox;
    // It starts drawn by its owner: another style is the value written.
    p.Property("Style", &TComboBox::Style, &TComboBox::SetStyle).Default(csOwnerDrawFixed);
    p.Property("ItemHeight", &C::ItemHeight, &C::SetItemHeight).Default(0);
}

TqvbPaintBox::TqvbPaintBox(TComponent* owner) : TGraphicControl(owner) { SetBounds(0, 0, 105, 105); }

void TqvbPaintBox::Paint()
{
    // Without a handler nothing is drawn.
    if (OnPaint)
        OnPaint(this);
}

void TqvbPaintBox::Publish(TPublisher& p) { p.Property("OnPaint", &TqvbPaintBox::OnPaint); }

namespace {
// The dialog's form text places both.
void RegisterPrintDialogClasses()
{
    RegisterClasses({TqvbPictureComboBox::StaticClass(), TqvbPaintBox::StaticClass()});
}
// An object at namespace scope, so the registration is set up during static initialization and
// needs no call from the dialog's code.
const TUnitRegistration printDialogUnit("qvbPrintDialog", urReport + 6, &RegisterPrintDialogClasses, nullptr);
} // namespace

namespace {
TBitmap* LoadPicture(const char* name)
{
    // The caller owns the bitmap and gets one even when loading fails, so a missing resource shows
    // as Empty() and not as a null pointer.
    auto* picture = new TBitmap;
    try {
        picture->LoadFromResourceName(reinterpret_cast<NativeUInt>(GetModuleHandleA(nullptr)), name);
    } catch (const Exception&) {
        // Without the picture the place stays empty.
    }
    return picture;
}
} // namespace

TqvbPrintDialog::~TqvbPrintDialog()
{
    // The pointers are null until FormCreate has run, and deleting null does nothing. UpDown1 is
    // not destroyed here because its parent window takes it along.
    delete CollateImg;
    delete NonCollateImg;
    delete PrintModeIL;
}

void TqvbPrintDialog::FormCreate(TObject*)
{
    // This handler uses no report data: TargetReport is first read in FormShow.
    CollateImg = LoadPicture("QVBCOLLATE");
    NonCollateImg = LoadPicture("QVBNOCOLLATE");
    PrintModeIL = new TqvbImageList(64, 32);
    {
        // The strip is only a source for PrintModeIL and is freed at the end of the block.
        std::unique_ptr<TBitmap> strip(LoadPicture("QVBPRINTMODES"));
        if (!strip->Empty())
            AddImagesFromStrip(strip.get(), 64, 32, nullptr, PrintModeIL);
    }
    struct Caption {
        TControl* control;
        int number;
    };
    SetCaption(GetResourceTextByNumber(200));
    // Pairs controls with the numbers of their texts. Each control is used without a test, so all
    // of them must have been set from the form before this runs.
    for (const Caption& c : {Caption{Label12, 201}, {DescrL, 9}, {Label1, 202}, {CopiesL, 203}, {CollateCB, 204},
                             {Label2, 205}, {PrintL, 206}, {WhereL, 208}, {OkB, 1}, {CancelB, 2}, {PropButton, 209},
                             {AllRB, 3}, {CurPageRB, 4}, {PageNumbersRB, 5}, {FileCB, 210}, {NameL, 212},
                             {ScaleGB, 213}, {PagSizeL, 214}, {DuplexL, 216}, {OtherGB, 207}, {OrderL, 211}})
        c.control->SetCaption(GetResourceTextByNumber(c.number));
    // Replaces the lines of a box with looked-up texts. The order of the names matters: FormShow
    // and FormHide cast between a line's index and the enum value, so a name moved or inserted
    // here changes the option that is stored.
    auto fill = [](TComboBox* box, std::initializer_list<const char*> names) {
        box->Items()->Clear();
        for (const char* name : names)
            box->Items()->Add(::GetText(name));
    };
    fill(OrderCB, {"poDirect", "poReverse"});
    fill(PrintPagesCB, {"ppAll", "ppOdd", "ppEven"});
    PrintPagesCB->SetItemIndex(0);
    fill(DuplexCB, {"dupDefault", "dupVert", "dupHorz", "dupSimpl"});
    DuplexCB->SetItemIndex(0);
    fill(PrintModeCB, {"pmDefault", "pmSplit", "pmJoin", "pmScale"});
    HWND copies = static_cast<HWND>(CopiesE->Handle());
    // ES_NUMBER limits typed characters to digits, since FormHide turns the text into a number.
    SetWindowLongPtrA(copies, GWL_STYLE, GetWindowLongPtrA(copies, GWL_STYLE) | ES_NUMBER);
    if (ScreenPixelsPerInch() > 96)
        PrintersCB->SetItemHeight(19);
    // The up-down window class must be registered before CreateWindowExA can use it.
    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_UPDOWN_CLASS};
    InitCommonControlsEx(&controls);
    // Created without a size: UDS_ALIGNRIGHT places the arrows at the right edge of the copies box
    // once it becomes their buddy. UDS_SETBUDDYINT writes the position into the box, and
    // UDS_NOTHOUSANDS keeps 1000 as "1000", plain digits for StrToInt.
    HWND arrows = CreateWindowExA(0, UPDOWN_CLASSA, "",
                                  WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS |
                                      UDS_NOTHOUSANDS,
                                  0, 0, 0, 0, GetParent(copies), nullptr, GetModuleHandleA(nullptr), nullptr);
    UpDown1 = arrows;
    // The buddy is set first so that the later position reaches the copies box, and the range
    // comes before the position, which the control keeps within it.
    SendMessageA(arrows, UDM_SETBUDDY, reinterpret_cast<WPARAM>(copies), 0);
    SendMessageA(arrows, UDM_SETRANGE32, 1, 9999);
    SendMessageA(arrows, UDM_SETPOS32, 0, 1);

    TqvbPrinters* printers = GetPrinterList();
    PrintersCB->Items()->Assign(printers->Printers());
    PrintersCB->SetItemIndex(printers->PrinterIndex());
    // Fills the port and the papers through the same handler as a user's choice. It reads
    // PrintersCB's index, so the selection above must come first.
    PrintersCBClick(nullptr);
    InitialPrinterIndex = printers->PrinterIndex();
    CollateCBClick(nullptr);
    if (UseRightToLeftAlignment())
        FlipChildren(true);
}

int TqvbPrintDialog::SheetIndexOf(int code) const
{
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    // The list differs from PaperList by one line removed and one put in front. With the custom
    // paper at 2, paper 5 moves to 4 and back to 5, while paper 1 becomes 2. The code -1 and a
    // paper this printer lacks give 0, the default line.
    int index = printer->PaperIndex(code);
    if (code == -1 || index == -1)
        return 0;
    // the custom paper is not listed: entries after it stand one place earlier
    return printer->PaperIndex(qvbCustomPaper) < index ? index : index + 1;
}

void TqvbPrintDialog::PrintersCBClick(TObject*)
{
    TqvbPrinters* printers = GetPrinterList();
    // The chosen paper is read as a code before the printer changes, because its name belongs to
    // the old printer's list. The first line, or no selection, leaves -1 and so selects the
    // default line again.
    int code = -1;
    if (PagPageSizeCB->ItemIndex() > 0 && printers->GetCurrentPrinter())
        code = printers->GetCurrentPrinter()->PaperNameToCode(PagPageSizeCB->Items()->Strings(PagPageSizeCB->ItemIndex()));
    printers->SetPrinterIndex(PrintersCB->ItemIndex());
    TqvbCustomPrinter* printer = printers->GetCurrentPrinter();
    if (!printer)
        return;
    WhereL1->SetCaption(printer->Port);
    TStrings* papers = PagPageSizeCB->Items();
    papers->Assign(printer->PaperList);
    // PaperIndex counts in the printer's own list, so the custom paper is deleted before the
    // default line is inserted; the other way round the index would point one line too early.
    int custom = printer->PaperIndex(qvbCustomPaper);
    if (custom >= 0)
        papers->Delete(custom);
    papers->Insert(0, ::GetText("pgDefault"));
    PagPageSizeCB->SetItemIndex(SheetIndexOf(code));
}

void TqvbPrintDialog::PropButtonClick(TObject*)
{
    if (TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter())
        printer->ShowPropertiesDialog();
}

void TqvbPrintDialog::PageNumbersEEnter(TObject*) { PageNumbersRB->SetChecked(true); }

void TqvbPrintDialog::PageNumbersRBClick(TObject*)
{
    // A control cannot take the focus while its form is hidden, so a check made before the form is
    // shown only marks the button. Afterwards the focus goes to the edit, whose enter handler
    // checks the button that is already checked.
    if (Visible())
        PageNumbersE->SetFocus();
}

void TqvbPrintDialog::CollateCBClick(TObject*)
{
    // Only asks for a repaint; CopiesPBPaint reads the check box when it draws.
    if (CopiesPB)
        CopiesPB->Invalidate();
}

void TqvbPrintDialog::CopiesPBPaint(TObject*)
{
    TCanvas* canvas = CopiesPB->Canvas();
    canvas->Brush()->SetColor(Color());
    // The background is filled first because the picture is drawn with transparent parts, through
    // which the previous one would still show.
    canvas->FillRect(TRect(0, 0, CopiesPB->Width(), CopiesPB->Height()));
    DrawTransparentBitmap(canvas, 0, 0, CollateCB->Checked() ? CollateImg : NonCollateImg);
}

void TqvbPrintDialog::PrintersCBDrawItem(TWinControl*, int index, TRect rect, bool)
{
    TCanvas* canvas = PrintersCB->Canvas();
    // The line is cleared before the index is tested, so a closed box with nothing selected is
    // left blank.
    canvas->FillRect(rect);
    if (index < 0 || index >= PrintersCB->Items()->Count())
        return;
    GetResourceStore()->GetPreviewButtonImages()->Draw(canvas, rect.Left + 2, rect.Top, 2);
    canvas->TextOut(rect.Left + 24, rect.Top + 1, PrintersCB->Items()->Strings(index));
}

void TqvbPrintDialog::PrintModeCBDrawItem(TWinControl*, int index, TRect rect, bool)
{
    TCanvas* canvas = PrintModeCB->Canvas();
    canvas->FillRect(rect);
    if (index < 0 || index >= PrintModeCB->Items()->Count())
        return;
    // The picture has the same index as the line, so the strip must hold the modes in the order
    // FormCreate lists them. The text starts at 74: 2 of margin, 64 of picture and 8 of gap.
    PrintModeIL->Draw(canvas, rect.Left + 2, rect.Top + 1, index);
    canvas->TextOut(rect.Left + 74, rect.Top + 10, PrintModeCB->Items()->Strings(index));
}

void TqvbPrintDialog::CollateLClick(TObject*) { CollateCB->SetChecked(!CollateCB->Checked()); }

void TqvbPrintDialog::PrintModeCBClick(TObject*)
{
    // The first mode, or none, has no sheet of its own: the paper goes back to the default line
    // and cannot be changed.
    if (PrintModeCB->ItemIndex() <= 0) {
        PagPageSizeCB->SetItemIndex(0);
        PagPageSizeCB->SetEnabled(false);
        return;
    }
    PagPageSizeCB->SetEnabled(true);
    // Another mode needs a real sheet. A paper already picked stays; otherwise code 9 is chosen,
    // or the default line when the printer does not have it.
    if (PagPageSizeCB->ItemIndex() <= 0)
        PagPageSizeCB->SetItemIndex(SheetIndexOf(9));
}

void TqvbPrintDialog::FormShow(TObject*)
{
    TqvbPrintOptions* p = TargetReport->PrintOptions();
    CopiesE->SetText(IntToStr(p->Copies));
    // The arrows keep their own position beside the text, so both are set. A count below 1 is
    // raised to 1 to fit the range.
    SendMessageA(static_cast<HWND>(UpDown1), UDM_SETPOS32, 0, std::max(p->Copies, 1));
    CollateCB->SetChecked(p->Collate);
    PageNumbersE->SetText(p->PageNumbers);
    // A stored range selects its button; an empty one leaves the buttons as they are. A current
    // page chosen earlier was stored as its number, so it comes back here as a range.
    if (!p->PageNumbers.empty())
        PageNumbersRB->SetChecked(true);
    PrintPagesCB->SetItemIndex(static_cast<int>(p->PrintPages));
    OrderCB->SetItemIndex(p->Reverse ? 1 : 0);
    PrintModeCB->SetItemIndex(static_cast<int>(p->PrintMode));
    // Must follow the mode selection it reads and precede the stored sheet, because it may itself
    // select a paper.
    PrintModeCBClick(nullptr);
    if (p->PrintMode != pmDefault)
        PagPageSizeCB->SetItemIndex(SheetIndexOf(p->PrintOnSheet));
}

void TqvbPrintDialog::FormHide(TObject*)
{
    TqvbPrinters* printers = GetPrinterList();
    TqvbCustomPrinter* printer = printers->GetCurrentPrinter();
    if (ModalResult() == mrOk) {
        // Cleared on each OK, so that a file chosen for an earlier print is not used again.
        printer->FileName.clear();
        if (FileCB->Checked()) {
            // The extension is replaced, so "out.txt" becomes "out.prn". Cancelling the file
            // dialog turns OK into Cancel, and the options stay untouched.
            if (FileDlg->Execute())
                printer->FileName = ChangeFileExt(FileDlg->FileName(), ".prn");
            else
                SetModalResult(mrCancel);
        }
    } else {
        printers->SetPrinterIndex(InitialPrinterIndex);
    }
    // Asked again because the file dialog above may have changed the result.
    if (ModalResult() != mrOk)
        return;
    TqvbPrintOptions* p = TargetReport->PrintOptions();
    p->Copies = StrToInt(CopiesE->Text());
    p->Collate = CollateCB->Checked();
    if (AllRB->Checked())
        p->PageNumbers.clear();
    else if (CurPageRB->Checked()) {
        // The cast gives null for absent pages or another page class, and then page 1 is taken.
        auto* pages = dynamic_cast<TqvbPreviewPages*>(TargetReport->PreviewPages());
        p->PageNumbers = IntToStr(pages ? pages->ShownPageNumber : 1);
    } else
        p->PageNumbers = PageNumbersE->Text();
    // An index of -1, nothing selected, becomes 0, the first value; the other boxes below are read
    // in the same way.
    p->PrintPages = static_cast<TqvbPrintPages>(std::max(PrintPagesCB->ItemIndex(), 0));
    ChosenDuplexMode = static_cast<TqvbDuplexMode>(std::max(DuplexCB->ItemIndex(), 0));
    p->Reverse = OrderCB->ItemIndex() == 1;
    p->PrintMode = static_cast<TqvbPrintMode>(std::max(PrintModeCB->ItemIndex(), 0));
    int sheet = PagPageSizeCB->ItemIndex();
    // The code is found by name, not by position, because the lines do not stand where PaperList
    // has them.
    p->PrintOnSheet = printer->PaperNameToCode(sheet >= 0 ? PagPageSizeCB->Items()->Strings(sheet) : String());
}

void TqvbPrintDialog::FormKeyDown(TObject*, Word& key, TShiftState)
{
    if (key == VK_F1)
        OpenHelpTopic(this);
}

void TqvbPrintDialog::Publish(TPublisher& p)
{
    using D = TqvbPrintDialog;
    // The strings are the names by which the form text finds the fields, so they must agree with
    // it. The pictures, PrintModeIL and UpDown1 are left out because FormCreate makes them.
    p.Field("OkB", &D::OkB);
    p.Field("CancelB", &D::CancelB);
    p.Field("Label12", &D::Label12);
    p.Field("NameL", &D::NameL);
    p.Field("PrintersCB", &D::PrintersCB);
    p.Field("PropButton", &D::PropButton);
    p.Field("WhereL", &D::WhereL);
    p.Field("WhereL1", &D::WhereL1);
    p.Field("FileCB", &D::FileCB);
    p.Field("Label1", &D::Label1);
    p.Field("AllRB", &D::AllRB);
    p.Field("CurPageRB", &D::CurPageRB);
    p.Field("PageNumbersRB", &D::PageNumbersRB);
    p.Field("PageNumbersE", &D::PageNumbersE);
    p.Field("DescrL", &D::DescrL);
    p.Field("Label2", &D::Label2);
    p.Field("CopiesL", &D::CopiesL);
    p.Field("CopiesE", &D::CopiesE);
    p.Field("CollateCB", &D::CollateCB);
    p.Field("CopiesPB", &D::CopiesPB);
    p.Field("ScaleGB", &D::ScaleGB);
    p.Field("PrintModeCB", &D::PrintModeCB);
    p.Field("PagSizeL", &D::PagSizeL);
    p.Field("PagPageSizeCB", &D::PagPageSizeCB);
    p.Field("OtherGB", &D::OtherGB);
    p.Field("PrintL", &D::PrintL);
    p.Field("PrintPagesCB", &D::PrintPagesCB);
    p.Field("OrderL", &D::OrderL);
    p.Field("OrderCB", &D::OrderCB);
    p.Field("DuplexL", &D::DuplexL);
    p.Field("DuplexCB", &D::DuplexCB);
    p.Field("FileDlg", &D::FileDlg);
    // Handlers are bound by name too: a new one has to be listed here before the form text can
    // refer to it.
    p.Method("FormCreate", &D::FormCreate);
    p.Method("FormShow", &D::FormShow);
    p.Method("FormHide", &D::FormHide);
    p.Method("FormKeyDown", &D::FormKeyDown);
    p.Method("PrintersCBClick", &D::PrintersCBClick);
    p.Method("PropButtonClick", &D::PropButtonClick);
    p.Method("PageNumbersEEnter", &D::PageNumbersEEnter);
    p.Method("PageNumbersRBClick", &D::PageNumbersRBClick);
    p.Method("CollateCBClick", &D::CollateCBClick);
    p.Method("CollateLClick", &D::CollateLClick);
    p.Method("PrintModeCBClick", &D::PrintModeCBClick);
    p.Method("PrintersCBDrawItem", &D::PrintersCBDrawItem);
    p.Method("PrintModeCBDrawItem", &D::PrintModeCBDrawItem);
    p.Method("CopiesPBPaint", &D::CopiesPBPaint);
}

bool ExecutePrintDialog(TqvbReport* report, TqvbDuplexMode& duplex)
{
    auto* dialog = TCustomForm::Create<TqvbPrintDialog>(Application);
    bool ok = false;
    {
        // Frees the dialog at the end of the block, after the duplex choice has been read, and
        // also when ShowModal throws.
        TScopeExit cleanUp([&] { dialog->Free(); });
        // Both values must be in place before ShowModal, since FormShow reads the report's
        // options. On Cancel the caller's duplex keeps its value.
        dialog->TargetReport = report;
        dialog->ChosenDuplexMode = duplex;
        ok = dialog->ShowModal() == mrOk;
        if (ok)
            duplex = dialog->ChosenDuplexMode;
    }
    return ok;
}
