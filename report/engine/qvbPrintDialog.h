#pragma once
// The print dialog: printer, print to a ".prn" file, pages (all, the
// current one, a range text), copies and collation, odd/even pages, order,
// duplex, and the print mode with the paper of its sheets. On OK it writes
// the choices into the report's PrintOptions and keeps the duplex choice.
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "report/model/qvbBands.h"

class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TRadioButton;
class TSaveDialog;
class TBitmap;
class TCanvas;
class TqvbReport;
class TqvbImageList;

// A list-only combo box whose lines its OnDrawItem handler draws on Canvas,
// all of ItemHeight, the closed box's line too: the printer list and the
// print modes with their pictures.
class TqvbPictureComboBox : public TComboBox {
    XMLT_CLASS(TqvbPictureComboBox, TComboBox)
    explicit TqvbPictureComboBox(TComponent* owner);
    ~TqvbPictureComboBox() override;

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int value);

    XMLT_PUBLISHED;

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void WndProc(TMessage& message) override;

private:
    void ApplyItemHeight();
    int itemHeight_ = 0;
};

// A place its OnPaint handler draws on Canvas: the copies picture.
class TqvbPaintBox : public TGraphicControl {
    XMLT_CLASS(TqvbPaintBox, TGraphicControl)
    explicit TqvbPaintBox(TComponent* owner);

    TNotifyEvent OnPaint;

    XMLT_PUBLISHED;

protected:
    void Paint() override;
};

class TqvbPrintDialog : public TForm {
    XMLT_CLASS(TqvbPrintDialog, TForm)

    explicit TqvbPrintDialog(TComponent* owner) : TForm(owner) {}
    ~TqvbPrintDialog() override;

    TButton* OkB = nullptr;
    TButton* CancelB = nullptr;
    TGroupBox* Label12 = nullptr;
    TLabel* NameL = nullptr;
    TqvbPictureComboBox* PrintersCB = nullptr;
    TButton* PropButton = nullptr;
    TLabel* WhereL = nullptr;
    TLabel* WhereL1 = nullptr;
    TCheckBox* FileCB = nullptr;
    TGroupBox* Label1 = nullptr;
    TRadioButton* AllRB = nullptr;
    TRadioButton* CurPageRB = nullptr;
    TRadioButton* PageNumbersRB = nullptr;
    TEdit* PageNumbersE = nullptr;
    TLabel* DescrL = nullptr;
    TGroupBox* Label2 = nullptr;
    TLabel* CopiesL = nullptr;
    TEdit* CopiesE = nullptr;
    TCheckBox* CollateCB = nullptr;
    TqvbPaintBox* CopiesPB = nullptr;
    // The pictures of collated and uncollated copies and the 64 x 32
    // pictures of the four print modes: program resources, owned by the
    // dialog (the class library has no picture control to hold them).
    TBitmap* CollateImg = nullptr;
    TBitmap* NonCollateImg = nullptr;
    TqvbImageList* PrintModeIL = nullptr;
    TGroupBox* ScaleGB = nullptr;
    TqvbPictureComboBox* PrintModeCB = nullptr;
    TLabel* PagSizeL = nullptr;
    TComboBox* PagPageSizeCB = nullptr;
    TGroupBox* OtherGB = nullptr;
    TLabel* PrintL = nullptr;
    TComboBox* PrintPagesCB = nullptr;
    TLabel* OrderL = nullptr;
    TComboBox* OrderCB = nullptr;
    TLabel* DuplexL = nullptr;
    TComboBox* DuplexCB = nullptr;
    TSaveDialog* FileDlg = nullptr;
    // The system's up-down arrows of CopiesE (1 and up); a child window of
    // the copies group, gone with it.
    void* UpDown1 = nullptr;

    // Set by the caller before ShowModal.
    TqvbReport* TargetReport = nullptr;
    // The caller's duplex override; replaced by the user's choice on OK.
    TqvbDuplexMode ChosenDuplexMode = dmNone;
    int InitialPrinterIndex = -1;

    void FormCreate(TObject* sender);
    void FormShow(TObject* sender);
    void FormHide(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void PrintersCBClick(TObject* sender);
    void PropButtonClick(TObject* sender);
    void PageNumbersEEnter(TObject* sender);
    void PageNumbersRBClick(TObject* sender);
    void CollateCBClick(TObject* sender);
    void CollateLClick(TObject* sender);
    void PrintModeCBClick(TObject* sender);
    void PrintersCBDrawItem(TWinControl* control, int index, TRect rect, bool selected);
    void PrintModeCBDrawItem(TWinControl* control, int index, TRect rect, bool selected);
    void CopiesPBPaint(TObject* sender);

    XMLT_PUBLISHED;

private:
    // PagPageSizeCB lists the printer's papers without the custom one and
    // with "По умолчанию" first: its index of a paper code.
    int SheetIndexOf(int code) const;
};

// Runs the print dialog for the report's PrintOptions; false when the user
// cancelled. duplex is the caller's override in and the user's choice out.
bool ExecutePrintDialog(TqvbReport* report, TqvbDuplexMode& duplex);
