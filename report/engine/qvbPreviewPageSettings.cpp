/*
 * Fills a dialog from one report page, keeps its size fields in step with the chosen paper and
 * orientation, and writes the result back when the dialog closes with OK. The edit fields hold
 * text in the display unit, while the page and the printer work in millimetres, so each size and
 * margin passes through the two conversion methods. EditedPage must be set before the dialog is
 * shown; OwnerReport may be null. Syncing is raised while code writes to the fields, so that the
 * change handlers do not answer their own updates.
 */
#include "report/engine/qvbPreviewPageSettings.h"
#include <memory>
#include "classlib/core/Scoped.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Picture.h"
#include "report/engine/qvbCtrls.h"
#include "report/model/qvbBands.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbUtils.h"

void TqvbPageSettingsForm::AfterConstruction()
{
    TForm::AfterConstruction();
    struct Sheet {
        TImage* image;
        const char* resource;
    };
    for (const Sheet& s : {Sheet{PortraitImg, "QVBPORTRAIT"}, Sheet{LandscapeImg, "QVBLANDSCAPE"}}) {
        // An image that already holds a graphic keeps it; the resource only fills an empty one.
        if (!s.image || s.image->Picture()->Graphic())
            continue;
        // A program without the picture leaves the place empty.
        std::unique_ptr<TBitmap> picture(LoadGlyphBitmap(s.resource));
        if (picture)
            s.image->Picture()->Assign(picture.get());
    }
}

// FormHide writes to EditedPage alone, so carrying the settings over to other pages is left to
// whoever asks here.
bool TqvbPageSettingsForm::AppliesToAllPages() const { return ApplyToAllRB->Checked(); }

// For example, a width of 210 mm gives 21 for kind 0 and about 8.27 for kind 1. UnitsToMillimetres
// must stay its exact inverse, kind by kind, or sizes would drift each time SizeCBClick reads the
// fields and writes them again.
Extended TqvbPageSettingsForm::MillimetresToUnits(Extended x) const
{
    switch (UnitKind) {
    case 0:
    case 2:
    case 3: return x / 10;
    case 1: return x / 25.4;
    default: return 0;
    }
}

Extended TqvbPageSettingsForm::UnitsToMillimetres(Extended x) const
{
    switch (UnitKind) {
    case 0:
    case 2:
    case 3: return x * 10;
    case 1: return x * 25.4;
    default: return 0;
    }
}

TPrinterOrientation TqvbPageSettingsForm::ChosenOrientation() const
{
    return PortraitRB->Checked() ? poPortrait : poLandscape;
}

void TqvbPageSettingsForm::FormShow(TObject*)
{
    // Held until the last line: without it, setting the width and height texts could run
    // WidthEChange and lose the paper selected just before.
    Syncing = true;
    struct Caption {
        TControl* control;
        int number;
    };
    SetCaption(GetResourceTextByNumber(400));
    for (const Caption& c : {Caption{WidthL, 401}, {HeightL, 402}, {SizeL, 403}, {OrientationL, 404}, {LeftL, 405},
                             {TopL, 406}, {RightL, 407}, {BottomL, 408}, {MarginsL, 409}, {PortraitRB, 410},
                             {LandscapeRB, 411}, {OKB, 1}, {CancelB, 2}, {OtherL, 412}, {ApplyToCurRB, 413},
                             {ApplyToAllRB, 414}})
        c.control->SetCaption(GetResourceTextByNumber(c.number));

    UnitKind = 0;
    // The unit has to be known before any size is converted below. Without a report it stays at
    // centimetres.
    if (OwnerReport) {
        std::unique_ptr<TCustomIniFile> store(OwnerReport->OpenSettingsStore());
        UnitKind = static_cast<Byte>(store->ReadInteger("Form.TqvbDesignerForm", "Units", 0));
    }
    String unit = UnitKind == 1 ? ::GetText("uInch") : UnitKind <= 3 ? ::GetText("uCm") : String();
    for (TLabel* label : {UnitL1, UnitL2, UnitL3, UnitL4, UnitL5, UnitL6})
        label->SetCaption(unit);

    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    // The combo box takes the printer's list in its own order, because the index from PaperIndex
    // is used directly as the item index.
    SizeCB->Items()->Assign(printer->PaperList);
    int index = printer->PaperIndex(EditedPage->PaperSize());
    // A paper size the current printer does not list is shown as the custom entry.
    SizeCB->SetItemIndex(index >= 0 ? index : printer->PaperIndex(qvbCustomPaper));

    WidthE->SetText(FloatToText(MillimetresToUnits(EditedPage->PaperWidth())));
    HeightE->SetText(FloatToText(MillimetresToUnits(EditedPage->PaperHeight())));
    PortraitRB->SetChecked(EditedPage->Orientation() == poPortrait);
    LandscapeRB->SetChecked(EditedPage->Orientation() == poLandscape);
    // The starting point for SizeCBClick, which exchanges custom sizes only when the choice
    // differs from this.
    shownOrientation_ = EditedPage->Orientation();
    MarginLeftE->SetText(FloatToText(MillimetresToUnits(EditedPage->LeftMargin)));
    MarginRightE->SetText(FloatToText(MillimetresToUnits(EditedPage->RightMargin)));
    MarginTopE->SetText(FloatToText(MillimetresToUnits(EditedPage->TopMargin)));
    MarginBottomE->SetText(FloatToText(MillimetresToUnits(EditedPage->BottomMargin)));
    // Syncing is still set, so this only picks the sheet picture; the nested SizeCBClick returns
    // at once and the page's own sizes stay in the fields.
    PortraitRBClick(nullptr);
    Syncing = false;
}

void TqvbPageSettingsForm::PortraitRBClick(TObject*)
{
    PortraitImg->SetVisible(PortraitRB->Checked());
    LandscapeImg->SetVisible(LandscapeRB->Checked());
    // The sizes depend on the orientation as well as on the paper, so they are worked out again.
    SizeCBClick(nullptr);
}

// Asks the current printer for the sheet that fits the chosen paper and orientation and shows its
// sizes. EditedPage is not touched here; that waits for FormHide.
void TqvbPageSettingsForm::SizeCBClick(TObject*)
{
    if (Syncing)
        return;
    Syncing = true;
    {
        // Clears the flag even when reading a number throws; otherwise the form would ignore every
        // later choice of paper or orientation.
        TScopeExit cleanUp([&] { Syncing = false; });
        TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
        int index = SizeCB->ItemIndex();
        // With nothing selected, the index is negative and an empty name is looked up instead of
        // reading outside the list.
        int code = printer->PaperNameToCode(index >= 0 ? SizeCB->Items()->Strings(index) : String());
        Extended w = UnitsToMillimetres(TextToFloat(WidthE->Text()));
        Extended h = UnitsToMillimetres(TextToFloat(HeightE->Text()));
        TPrinterOrientation orientation = ChosenOrientation();
        // A custom sheet turns with the orientation. Choosing the custom
        // entry again, or the orientation already chosen, keeps the sizes
        // as typed: turning them then would swap what the user just typed.
        if (code == qvbCustomPaper && orientation != shownOrientation_)
            std::swap(w, h);
        printer->SetPageFormat(code, orientation, w, h);
        shownOrientation_ = orientation;
        // Read back from the printer rather than from w and h, since a named paper brings its own
        // sizes.
        WidthE->SetText(FloatToText(MillimetresToUnits(printer->PaperWidth)));
        HeightE->SetText(FloatToText(MillimetresToUnits(printer->PaperHeight)));
    }
}

// Typed sizes no longer belong to the named paper, so the selection moves to the first entry. This
// relies on the printer's list having its custom paper at index 0.
void TqvbPageSettingsForm::WidthEChange(TObject*)
{
    if (!Syncing)
        SizeCB->SetItemIndex(0);
}

void TqvbPageSettingsForm::FormHide(TObject*)
{
    // Closing with any other result leaves the page as it was.
    if (ModalResult() != mrOk)
        return;
    TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter();
    EditedPage->SetOrientation(ChosenOrientation());
    // The fields already show the sheet as turned, so the sizes are stored as they stand, with no
    // exchange for landscape.
    EditedPage->SetPaperWidth(UnitsToMillimetres(TextToFloat(WidthE->Text())));
    EditedPage->SetPaperHeight(UnitsToMillimetres(TextToFloat(HeightE->Text())));
    int index = SizeCB->ItemIndex();
    EditedPage->SetPaperSize(printer->PaperNameToCode(index >= 0 ? SizeCB->Items()->Strings(index) : String()));
    EditedPage->LeftMargin = UnitsToMillimetres(TextToFloat(MarginLeftE->Text()));
    EditedPage->RightMargin = UnitsToMillimetres(TextToFloat(MarginRightE->Text()));
    EditedPage->TopMargin = UnitsToMillimetres(TextToFloat(MarginTopE->Text()));
    EditedPage->BottomMargin = UnitsToMillimetres(TextToFloat(MarginBottomE->Text()));
    // Comes last because the aligned objects have to be placed by the new paper size and margins.
    EditedPage->ArrangeAlignedChildren();
}

void TqvbPageSettingsForm::FormKeyDown(TObject*, Word& key, TShiftState)
{
    if (key == VK_F1)
        OpenHelpTopic(this);
}

// Each control and handler is registered under its member name, so a renamed or added one needs
// its line here changed too. EditedPage, OwnerReport, UnitKind and Syncing are set by code and are
// not registered.
void TqvbPageSettingsForm::Publish(TPublisher& p)
{
    using F = TqvbPageSettingsForm;
    p.Field("OKB", &F::OKB);
    p.Field("CancelB", &F::CancelB);
    p.Field("SizeL", &F::SizeL);
    p.Field("SizeCB", &F::SizeCB);
    p.Field("WidthL", &F::WidthL);
    p.Field("WidthE", &F::WidthE);
    p.Field("UnitL1", &F::UnitL1);
    p.Field("HeightL", &F::HeightL);
    p.Field("HeightE", &F::HeightE);
    p.Field("UnitL2", &F::UnitL2);
    p.Field("OrientationL", &F::OrientationL);
    p.Field("PortraitRB", &F::PortraitRB);
    p.Field("LandscapeRB", &F::LandscapeRB);
    p.Field("PortraitImg", &F::PortraitImg);
    p.Field("LandscapeImg", &F::LandscapeImg);
    p.Field("MarginsL", &F::MarginsL);
    p.Field("LeftL", &F::LeftL);
    p.Field("MarginLeftE", &F::MarginLeftE);
    p.Field("TopL", &F::TopL);
    p.Field("MarginTopE", &F::MarginTopE);
    p.Field("RightL", &F::RightL);
    p.Field("MarginRightE", &F::MarginRightE);
    p.Field("BottomL", &F::BottomL);
    p.Field("MarginBottomE", &F::MarginBottomE);
    p.Field("UnitL3", &F::UnitL3);
    p.Field("UnitL4", &F::UnitL4);
    p.Field("UnitL5", &F::UnitL5);
    p.Field("UnitL6", &F::UnitL6);
    p.Field("OtherL", &F::OtherL);
    p.Field("ApplyToCurRB", &F::ApplyToCurRB);
    p.Field("ApplyToAllRB", &F::ApplyToAllRB);
    p.Method("FormShow", &F::FormShow);
    p.Method("FormHide", &F::FormHide);
    p.Method("FormKeyDown", &F::FormKeyDown);
    p.Method("PortraitRBClick", &F::PortraitRBClick);
    p.Method("SizeCBClick", &F::SizeCBClick);
    p.Method("WidthEChange", &F::WidthEChange);
}
