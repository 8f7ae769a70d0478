#pragma once
// The page settings dialog: paper size, orientation and margins of one page
// object, shown in the unit the designer's settings name (centimetres or
// inches) and stored in millimetres.
#include "classlib/controls/Forms.h"
#include "report/model/qvbPrinter.h"

class TButton;
class TComboBox;
class TEdit;
class TGroupBox;
class TImage;
class TLabel;
class TRadioButton;
class TqvbReport;
class TqvbReportPage;

class TqvbPageSettingsForm : public TForm {
    XMLT_CLASS(TqvbPageSettingsForm, TForm)

    explicit TqvbPageSettingsForm(TComponent* owner) : TForm(owner) {}
    // After the form text: the sheet pictures from the program's resources.
    void AfterConstruction() override;

    TButton* OKB = nullptr;
    TButton* CancelB = nullptr;
    TGroupBox* SizeL = nullptr;
    TComboBox* SizeCB = nullptr;
    TLabel* WidthL = nullptr;
    TEdit* WidthE = nullptr;
    TLabel* UnitL1 = nullptr;
    TLabel* HeightL = nullptr;
    TEdit* HeightE = nullptr;
    TLabel* UnitL2 = nullptr;
    TGroupBox* OrientationL = nullptr;
    TRadioButton* PortraitRB = nullptr;
    TRadioButton* LandscapeRB = nullptr;
    // Pictures of a sheet standing and lying; the one of the chosen
    // orientation is shown.
    TImage* PortraitImg = nullptr;
    TImage* LandscapeImg = nullptr;
    TGroupBox* MarginsL = nullptr;
    TLabel* LeftL = nullptr;
    TEdit* MarginLeftE = nullptr;
    TLabel* TopL = nullptr;
    TEdit* MarginTopE = nullptr;
    TLabel* RightL = nullptr;
    TEdit* MarginRightE = nullptr;
    TLabel* BottomL = nullptr;
    TEdit* MarginBottomE = nullptr;
    TLabel* UnitL3 = nullptr;
    TLabel* UnitL4 = nullptr;
    TLabel* UnitL5 = nullptr;
    TLabel* UnitL6 = nullptr;
    TGroupBox* OtherL = nullptr;
    TRadioButton* ApplyToCurRB = nullptr;
    TRadioButton* ApplyToAllRB = nullptr;

    // Set by the caller before ShowModal (not owned).
    TqvbReportPage* EditedPage = nullptr;
    TqvbReport* OwnerReport = nullptr;
    // 0 centimetres, 1 inches, 2 and 3 as centimetres, others no unit.
    Byte UnitKind = 0;
    bool Syncing = false;

    bool AppliesToAllPages() const;
    Extended MillimetresToUnits(Extended x) const;
    Extended UnitsToMillimetres(Extended x) const;

    void FormShow(TObject* sender);
    void FormHide(TObject* sender);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void PortraitRBClick(TObject* sender);
    void SizeCBClick(TObject* sender);
    void WidthEChange(TObject* sender);

    XMLT_PUBLISHED;

private:
    TPrinterOrientation ChosenOrientation() const;
    // The orientation the size fields show; a custom sheet's two sizes are
    // exchanged only when the orientation really changes.
    TPrinterOrientation shownOrientation_ = poPortrait;
};
