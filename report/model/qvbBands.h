#pragma once
// Pages and bands: the printable report page with its paper in millimetres,
// margins, columns and background; the eighteen band kinds in the order the
// engine indexes them; the data band over a data set or a fixed number of
// rows; the dialog page; the subreport object and the data page.
#include "classlib/controls/Controls.h"
#include "classlib/controls/FormTypes.h"
#include "report/model/qvbDataSet.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbShapes.h"

class TStringList;

XMLT_ENUM(TqvbDuplexMode, dmNone, dmVertical, dmHorizontal, dmSimplex)

// One millimetre in report pixels.
inline constexpr Extended qvbMillimetre = 3.77953;

class TqvbChild;

class TqvbPage : public TqvbComponent {
    XMLT_CLASS(TqvbPage, TqvbComponent)
    explicit TqvbPage(TComponent* owner) : TqvbComponent(owner) {}
    XMLT_PUBLISHED;
};

class TqvbBand : public TqvbReportComponent {
    XMLT_CLASS(TqvbBand, TqvbReportComponent)

    explicit TqvbBand(TComponent* owner);
    String GetKindName() const override;

    bool AllowSplit() const { return allowSplit_; }
    void SetAllowSplit(bool value) { allowSplit_ = value; }
    TqvbChild* Child() const { return child_; }
    void SetChild(TqvbChild* value);
    bool KeepChild() const { return keepChild_; }
    void SetKeepChild(bool value) { keepChild_ = value; }
    const String& OutlineText() const { return outlineText_; }
    void SetOutlineText(const String& value) { outlineText_ = value; }
    bool Overflow() const { return overflow_; }
    void SetOverflow(bool value) { overflow_ = value; }
    bool StartNewPage() const { return startNewPage_; }
    void SetStartNewPage(bool value) { startNewPage_ = value; }
    bool Stretched() const { return stretched_; }
    void SetStretched(bool value) { stretched_ = value; }
    bool PrintChildIfInvisible() const { return printChildIfInvisible_; }
    void SetPrintChildIfInvisible(bool value) { printChildIfInvisible_ = value; }
    bool Vertical() const { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    TqvbNotifyEvent OnAfterCalcHeight;
    // The engine's working values for a band (sub-bands, header, footer and
    // group links, record counters, column state) are kept by the engine
    // for the run, beside the band, not in it: the design band carries
    // nothing of a past run into the next, nor into a saved report.

    // Index in the band-kind table, -1 for a band outside it.
    virtual int BandKind() const { return -1; }
    // On a dot-matrix page a band keeps to the character grid.
    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    void SetHeight(Extended value) override;
    void DrawOnCanvas(TCanvas*, Extended, Extended, Extended, Extended) override {}

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    bool allowSplit_ = false;
    TqvbChild* child_ = nullptr;
    bool keepChild_ = false;
    String outlineText_;
    bool overflow_ = false, startNewPage_ = false, stretched_ = false, printChildIfInvisible_ = false,
         vertical_ = false;
};

#define XMLT_QVB_BAND(Cls, Parent, Kind)                                   \
    class Cls : public Parent {                                            \
        XMLT_CLASS(Cls, Parent)                                            \
        explicit Cls(TComponent* owner) : Parent(owner) {}                 \
        int BandKind() const override { return Kind; }                     \
        XMLT_PUBLISHED;                                                    \
    };

XMLT_QVB_BAND(TqvbReportTitle, TqvbBand, 0)
XMLT_QVB_BAND(TqvbReportSummary, TqvbBand, 1)
XMLT_QVB_BAND(TqvbFooter, TqvbBand, 5)
XMLT_QVB_BAND(TqvbChild, TqvbBand, 14)
XMLT_QVB_BAND(TqvbColumnHeader, TqvbBand, 15)
XMLT_QVB_BAND(TqvbColumnFooter, TqvbBand, 16)

// Declares a band kind with one Boolean of its own.
#define XMLT_QVB_BAND_FLAG(Cls, Kind, Flag, Initial)                       \
    class Cls : public TqvbBand {                                          \
        XMLT_CLASS(Cls, TqvbBand)                                          \
        explicit Cls(TComponent* owner) : TqvbBand(owner) {}               \
        int BandKind() const override { return Kind; }                     \
        bool Flag = Initial;                                               \
        XMLT_PUBLISHED;                                                    \
    };

XMLT_QVB_BAND_FLAG(TqvbHeader, 4, ReprintOnNewPage, false)
XMLT_QVB_BAND_FLAG(TqvbGroupFooter, 13, HideIfSingleDataRecord, false)
XMLT_QVB_BAND_FLAG(TqvbOverlay, 17, PrintOnTop, false)

class TqvbPageHeader : public TqvbBand {
    XMLT_CLASS(TqvbPageHeader, TqvbBand)
    explicit TqvbPageHeader(TComponent* owner) : TqvbBand(owner) {}
    int BandKind() const override { return 2; }
    bool PrintOnFirstPage = true;
    XMLT_PUBLISHED;
};

class TqvbPageFooter : public TqvbBand {
    XMLT_CLASS(TqvbPageFooter, TqvbBand)
    explicit TqvbPageFooter(TComponent* owner) : TqvbBand(owner) {}
    int BandKind() const override { return 3; }
    bool PrintOnFirstPage = true;
    bool PrintOnLastPage = true;
    XMLT_PUBLISHED;
};

class TqvbGroupHeader : public TqvbBand {
    XMLT_CLASS(TqvbGroupHeader, TqvbBand)
    explicit TqvbGroupHeader(TComponent* owner) : TqvbBand(owner) {}
    int BandKind() const override { return 12; }
    String Condition;
    bool DrillDown = false, ExpandDrillDown = false, KeepTogether = false, ReprintOnNewPage = false,
         ResetPageNumbers = false, ShowFooterIfDrillDown = false;
    // Set by the engine: the number of the group in the whole run. A
    // drill-down header hands it to the prepared pages as its Tag.
    int RunningCounter = 0;
    void DiffAttributes(TqvbComponent* source, String& text) override;
    XMLT_PUBLISHED;
};

class TqvbNullBand : public TqvbBand {
    XMLT_CLASS(TqvbNullBand, TqvbBand)
    explicit TqvbNullBand(TComponent* owner) : TqvbBand(owner) {}
};

class TqvbDataBand : public TqvbBand {
    XMLT_CLASS(TqvbDataBand, TqvbBand)

    explicit TqvbDataBand(TComponent* owner);
    ~TqvbDataBand() override;
    String GetKindName() const override;

    Extended ColumnGap() const { return columnGap_; }
    void SetColumnGap(Extended value) { columnGap_ = value; }
    Extended ColumnWidth() const { return columnWidth_; }
    void SetColumnWidth(Extended value) { columnWidth_ = value; }
    int Columns() const { return columns_; }
    void SetColumns(int value) { columns_ = value; }
    TqvbDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TqvbDataSet* value);
    String GetDataSetName() const;
    void SetDataSetName(const String& value);
    int RowCount() const { return rowCount_; }
    void SetRowCount(int value);
    bool FooterAfterEach = false, KeepFooter = false, KeepHeader = false, KeepTogether = false,
         PrintIfDetailEmpty = false;
    TqvbNotifyEvent OnMasterDetail;
    // The column in work and the lowest point of its row are the engine's
    // working values like a band's other ones (its SelectColumn places the
    // band in a column), not fields of the band.
    // A data set of RowCount rows for bands without one.
    TqvbUserDataSet* VirtualDataSet() const { return virtualDataSet_; }

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    Extended columnGap_ = 0, columnWidth_ = 0;
    int columns_ = 0;
    TqvbDataSet* dataSet_ = nullptr;
    String dataSetName_;
    int rowCount_ = 0;
    TqvbUserDataSet* virtualDataSet_;
};

XMLT_QVB_BAND(TqvbMasterData, TqvbDataBand, 6)
XMLT_QVB_BAND(TqvbDetailData, TqvbDataBand, 7)
XMLT_QVB_BAND(TqvbSubdetailData, TqvbDataBand, 8)
XMLT_QVB_BAND(TqvbDataBand4, TqvbDataBand, 9)
XMLT_QVB_BAND(TqvbDataBand5, TqvbDataBand, 10)
XMLT_QVB_BAND(TqvbDataBand6, TqvbDataBand, 11)

class TqvbReportPage;

class TqvbSubreport : public TqvbView {
    XMLT_CLASS(TqvbSubreport, TqvbView)
    explicit TqvbSubreport(TComponent* owner);
    String GetKindName() const override;
    TqvbReportPage* Page() const { return page_; }
    void SetPage(TqvbReportPage* value);
    // The view, and the object's name in its font at its top left corner.
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    bool PrintOnParent = false;
    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    TqvbReportPage* page_ = nullptr;
};

class TqvbReportPage : public TqvbPage {
    XMLT_CLASS(TqvbReportPage, TqvbPage)

    explicit TqvbReportPage(TComponent* owner);
    ~TqvbReportPage() override;

    TPrinterOrientation Orientation() const { return orientation_; }
    void SetOrientation(TPrinterOrientation value);
    Extended PaperWidth() const { return paperWidth_; }
    virtual void SetPaperWidth(Extended value);
    Extended PaperHeight() const { return paperHeight_; }
    virtual void SetPaperHeight(Extended value);
    int PaperSize() const { return paperSize_; }
    // A paper code of the paper table takes its size (turned for
    // landscape); 256 keeps the current one as a custom size.
    virtual void SetPaperSize(int value);
    // Margins of 10 mm and the current printer's default paper. For a
    // report designer, or a program that builds a report page by code;
    // pages loaded from a report bring their own paper.
    virtual void TakePrinterDefaults();
    // The page's Width and Height become the whole paper in pixels.
    void SizeFromPaper();
    // Columns of equal width across the area inside the margins, with the
    // left edge of each in ColumnPositions.
    void SetColumns(int value);
    // The first band of the page of that class (or of a class derived
    // from it); null when there is none.
    TqvbBand* FirstBandOfClass(TClass bandClass) const;
    // Whether a subreport object prints this page inside another.
    bool HasSubreportOwner() const { return Subreport != nullptr; }
    String GetKindName() const override;
    Extended LeftMargin = 0, RightMargin = 0, TopMargin = 0, BottomMargin = 0;
    bool MirrorMargins = false;
    int Columns = 0;
    Extended ColumnWidth = 0;
    TStrings* ColumnPositions() const;
    void SetColumnPositions(TStrings* value);
    int Bin = 7, BinOtherPages = 7;
    TPicture* GetBackPicture() const;
    void SetBackPicture(TPicture* value);
    bool BackPictureVisible = true, BackPicturePrintable = true;
    int PageCount() const { return pageCount_; }
    void SetPageCount(int value);
    TColor GetColor() const;
    void SetColor(TColor value);
    TqvbDataSet* DataSet() const { return dataSet_; }
    void SetDataSet(TqvbDataSet* value);
    String GetDataSetName() const;
    void SetDataSetName(const String& value);
    TqvbDuplexMode Duplex = dmNone;
    TqvbFrame* GetFrame() const;
    void SetFrame(TqvbFrame* value);
    bool EndlessHeight = false, EndlessWidth = false, LargeDesignHeight = false;
    String OutlineText;
    bool PrintIfEmpty = true, PrintOnPreviousPage = false, ResetPageNumbers = false, TitleBeforeHeader = true;
    TStrings* HGuides() const;
    void SetHGuides(TStrings* value);
    TStrings* VGuides() const;
    void SetVGuides(TStrings* value);
    TqvbNotifyEvent OnAfterPrint, OnBeforePrint, OnManualBuild;
    // The page's lists of top-level data bands and vertical data bands are
    // the engine's, made for each run as a band's working values are.
    TqvbSubreport* Subreport = nullptr;
    TqvbPictureView* BackPictureView() const { return back_; }
    // The page's colour, frame and background picture over the area inside
    // the margins; nothing when hidden, or when printing and not printable.
    void PaintBackground(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY);

    // Page size in report pixels and the printable area inside the margins.
    Extended PageWidthPixels() const { return paperWidth_ * qvbMillimetre; }
    Extended PageHeightPixels() const { return paperHeight_ * qvbMillimetre; }
    void GetPrintableRect(TqvbFloatRect& rect) const;
    // Bands take the width of the area inside the margins; the other views
    // follow their Align.
    void ArrangeAlignedChildren() override;

    XMLT_PUBLISHED;

protected:
    // Stores a paper size in millimetres as it is, keeping the paper code.
    void SetPaperExtent(Extended width, Extended height);
    void Notification(TComponent* component, TOperation operation) override;

private:
    TPrinterOrientation orientation_ = poPortrait;
    Extended paperWidth_ = 210, paperHeight_ = 297;
    int paperSize_ = 9;
    TStringList* columnPositions_;
    TqvbPictureView* back_;
    int pageCount_ = 1;
    TqvbDataSet* dataSet_ = nullptr;
    String dataSetName_;
    TStringList* hGuides_;
    TStringList* vGuides_;
};

class TqvbDialogForm;

// A dialog shown before the report is built, in a form of its own; its
// form events run the page's script procedures.
class TqvbDialogPage : public TqvbPage {
    XMLT_CLASS(TqvbDialogPage, TqvbPage)

    explicit TqvbDialogPage(TComponent* owner);
    ~TqvbDialogPage() override;
    String GetKindName() const override;

    // Applied to the form by ShowModal.
    TFormBorderStyle BorderStyle = bsSizeable;
    const String& Caption() const { return caption_; }
    void SetCaption(const String& value);
    TColor Color() const { return color_; }
    void SetColor(TColor value);
    TPosition Position = poScreenCenter;
    TWindowState WindowState = wsNormal;
    TqvbNotifyEvent OnActivate, OnClick, OnDeactivate, OnHide, OnResize, OnShow;
    TqvbCloseQueryEvent OnCloseQuery;
    TqvbKeyEvent OnKeyDown, OnKeyUp;
    TqvbKeyPressEvent OnKeyPress;

    TqvbDialogForm* Form() const { return form_; }
    // Shows the form modally with the page's events bound; the modal result.
    int ShowModal();
    int GetModalResult() const;
    void SetModalResult(int value);

    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    void SetWidth(Extended value) override;
    void SetHeight(Extended value) override;

    XMLT_PUBLISHED;

protected:
    void HandleFontChange(TObject* sender) override;

private:
    void ApplyBounds();
    void RunEvent(const String& procName);
    void RunEventParams(const String& procName, Variant& params);
    void StoreFormBounds(TqvbDialogForm* form);
    void FormActivate(TObject* sender);
    void FormClick(TObject* sender);
    void FormDeactivate(TObject* sender);
    void FormHide(TObject* sender);
    void FormResize(TObject* sender);
    void FormShow(TObject* sender);
    void FormCloseQuery(TObject* sender, bool& canClose);
    void FormKeyDown(TObject* sender, Word& key, TShiftState shift);
    void FormKeyUp(TObject* sender, Word& key, TShiftState shift);
    void FormMouseMove(TObject* sender, TShiftState shift, int x, int y);
    void FormKeyPress(TObject* sender, char& key);

    String caption_;
    TColor color_ = static_cast<TColor>(0xFF00000F);
    bool forcedEvents_ = false;
    TqvbDialogForm* form_ = nullptr; // owned
};

// Holds the data components of a report.
class TqvbDataPage : public TqvbPage {
    XMLT_CLASS(TqvbDataPage, TqvbPage)
    explicit TqvbDataPage(TComponent* owner);
    String GetKindName() const override;
    XMLT_PUBLISHED;
};

// The shift state as the integer of its bits, as script event handlers
// (dialog-page keys, object clicks) take it.
int ShiftStateToInteger(TShiftState shift);

// The band's index in the kind table (report title 0 ... overlay 17); 0 for
// anything that is none of the table's kinds. For users of the library
// that hold any component; the engine asks a band's BandKind, which
// answers -1 for a band outside the table, since 0 would take a plain
// band for a report title.
int GetBandKind(TComponent* component);
