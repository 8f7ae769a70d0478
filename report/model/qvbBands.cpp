/*
 * Implements the pages and bands of the report model: the property lists they publish, the links
 * between them, the paper arithmetic of a report page and the live form behind a dialog page.
 * Paper and margins are held in millimetres; SizeFromPaper turns the paper into the page's pixel
 * size after a setter changes it. Links to a child band, data set or subreport page are plain
 * pointers, and Notification clears them when the other end goes. A dialog page pushes its bounds
 * to its form, takes them back when the form moves, and hands form events to the report as script
 * calls by name.
 */
#include "report/model/qvbBands.h"

#include <cmath>

#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/graphics/Picture.h"
#include "report/model/qvbDMPClass.h"
#include "report/model/qvbDialogControl.h"
#include "report/model/qvbPrinter.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbRes.h"
#include "classlib/controls/Forms.h"

// TqvbPage ----------------------------------------------------------------------------

void TqvbPage::Publish(TPublisher& p)
{
    // A Default value is one that isn't written out, so it has to equal what a fresh object holds;
    // otherwise a property left out of the stored text would come back changed. Stored asks a
    // method instead, for values that can't be compared with a constant here.
    p.Property("Font", &TqvbPage::Font, &TqvbPage::SetFont).Stored(&TqvbPage::IsFontStored);
    p.Property("Visible", &TqvbPage::Visible, &TqvbPage::SetVisible).Default(true);
}

// TqvbBand ----------------------------------------------------------------------------

TqvbBand::TqvbBand(TComponent* owner) : TqvbReportComponent(owner) {}

// Links the band printed along with this one. Nil simply clears the link, since the walk below
// then has nothing to visit. A refused value leaves the old child in place, because the exception
// comes before Relink.
void TqvbBand::SetChild(TqvbChild* value)
{
    // A chain that leads back here would make the engine print for ever.
    // The walk is bounded by the page's band count in case a chain already
    // loops without passing this band.
    std::size_t steps = 0, limit = Owner() ? static_cast<std::size_t>(Owner()->ComponentCount()) + 1 : 64;
    // Follows the chain from the new child down. If A leads to B and B to C, giving C the child A
    // visits A, B and then C itself, and throws there. A band offered as its own child is caught
    // at the first step.
    for (TqvbBand* b = value; b && steps <= limit; b = b->child_, ++steps)
        if (b == this)
            throw Exception("Circular child reference is not allowed");
    Relink(child_, value);
}

void TqvbBand::Notification(TComponent* component, TOperation operation)
{
    TqvbReportComponent::Notification(component, operation);
    // Without this, child_ would point at a freed band, and the next SetChild walk through this
    // band would follow it.
    if (operation == opRemove && component == child_)
        child_ = nullptr;
}

// Lists the properties common to bands. Publish bodies in the derived bands name just what those
// classes add and don't call this one, so a common property belongs here and not in each band.
void TqvbBand::Publish(TPublisher& p)
{
    using B = TqvbBand;
    p.Property("Font", &B::Font, &B::SetFont).Stored(&B::IsFontStored);
    p.Property("Height", &TqvbComponent::Height, &TqvbComponent::SetHeight);
    p.Property("Left", &TqvbComponent::Left, &TqvbComponent::SetLeft);
    p.Property("ParentFont", &B::ParentFont, &B::SetParentFont).Default(true);
    p.Property("Restrictions", &B::Restrictions, &B::SetRestrictions).Default(TqvbRestrictions());
    p.Property("Top", &TqvbComponent::Top, &TqvbComponent::SetTop);
    p.Property("Vertical", &B::Vertical, &B::SetVertical).Default(false);
    p.Property("Visible", &B::Visible, &B::SetVisible).Default(true);
    p.Property("Width", &B::Width, &B::SetWidth);
    p.Property("OnAfterCalcHeight", &B::OnAfterCalcHeight, &B::OnAfterCalcHeight);
    p.Property("OnAfterPrint", &B::OnAfterPrint, &B::OnAfterPrint);
    p.Property("OnBeforePrint", &B::OnBeforePrint, &B::OnBeforePrint);
}

namespace {
// The Publish helpers below take the concrete band class, so the member pointers are looked up in
// that class. A band lacking one of the members fails to compile instead of publishing something
// it doesn't have. They exist so that a name and its default are written once for the bands
// sharing them.
template <class B>
void PublishSplit(TPublisher& p)
{
    p.Property("AllowSplit", &B::AllowSplit, &B::SetAllowSplit).Default(false);
}
template <class B>
void PublishChild(TPublisher& p)
{
    p.Property("Child", &B::Child, &B::SetChild);
}
template <class B>
void PublishKeepChild(TPublisher& p)
{
    p.Property("KeepChild", &B::KeepChild, &B::SetKeepChild).Default(false);
}
template <class B>
void PublishPrintChild(TPublisher& p)
{
    // Unlike KeepChild, this concerns a band that isn't itself visible; both default to false, so
    // a band that stores neither reads back with both off.
    p.Property("PrintChildIfInvisible", &B::PrintChildIfInvisible, &B::SetPrintChildIfInvisible).Default(false);
}
template <class B>
void PublishNewPage(TPublisher& p)
{
    p.Property("StartNewPage", &B::StartNewPage, &B::SetStartNewPage).Default(false);
}
template <class B>
void PublishStretched(TPublisher& p)
{
    p.Property("Stretched", &B::Stretched, &B::SetStretched).Default(false);
}
// The title's set: AllowSplit, Child, KeepChild, PrintChildIfInvisible,
// StartNewPage, Stretched.
template <class B>
void PublishTitleSet(TPublisher& p)
{
    PublishSplit<B>(p);
    PublishChild<B>(p);
    PublishKeepChild<B>(p);
    PublishPrintChild<B>(p);
    PublishNewPage<B>(p);
    PublishStretched<B>(p);
}
} // namespace

// Title, summary and child band have exactly the same published set. A property added to
// PublishTitleSet therefore appears in all three; one meant for a single band has to be listed in
// that band's own Publish.
void TqvbReportTitle::Publish(TPublisher& p) { PublishTitleSet<TqvbReportTitle>(p); }
void TqvbReportSummary::Publish(TPublisher& p) { PublishTitleSet<TqvbReportSummary>(p); }
void TqvbChild::Publish(TPublisher& p) { PublishTitleSet<TqvbChild>(p); }

void TqvbPageHeader::Publish(TPublisher& p)
{
    using B = TqvbPageHeader;
    PublishChild<B>(p);
    PublishPrintChild<B>(p);
    // Naming the same member twice, as here, publishes it without a separate setter: the value is
    // stored and nothing else happens. Properties with a Set method do further work or checks on
    // assignment.
    p.Property("PrintOnFirstPage", &B::PrintOnFirstPage, &B::PrintOnFirstPage).Default(true);
    PublishStretched<B>(p);
}

void TqvbPageFooter::Publish(TPublisher& p)
{
    using B = TqvbPageFooter;
    p.Property("PrintOnFirstPage", &B::PrintOnFirstPage, &B::PrintOnFirstPage).Default(true);
    p.Property("PrintOnLastPage", &B::PrintOnLastPage, &B::PrintOnLastPage).Default(true);
}

void TqvbHeader::Publish(TPublisher& p)
{
    using B = TqvbHeader;
    PublishSplit<B>(p);
    PublishChild<B>(p);
    PublishKeepChild<B>(p);
    PublishPrintChild<B>(p);
    p.Property("ReprintOnNewPage", &B::ReprintOnNewPage, &B::ReprintOnNewPage).Default(false);
    PublishNewPage<B>(p);
    PublishStretched<B>(p);
}

void TqvbFooter::Publish(TPublisher& p)
{
    using B = TqvbFooter;
    PublishSplit<B>(p);
    PublishChild<B>(p);
    PublishKeepChild<B>(p);
    PublishPrintChild<B>(p);
    PublishStretched<B>(p);
}

namespace {
// A value in whole cells when the band lies on a dot-matrix page.
Extended OnGrid(const TqvbBand* band, Extended value, Extended cell)
{
    // Rounds to the nearest whole cell, with halves going to the even one. For a cell of 10, 26
    // becomes 30, while 25 and 35 become 20 and 40. The test looks at the direct parent at the
    // time of the call: with no parent yet, or another kind of page, the value passes unchanged
    // and isn't snapped later by this function.
    return dynamic_cast<TqvbDMPPage*>(band->Parent()) ? std::nearbyint(value / cell) * cell : value;
}
} // namespace

// Horizontal positions snap to the character width, vertical positions and heights to the
// character height, so the two constants mustn't be exchanged.
void TqvbBand::SetLeft(Extended value) { TqvbReportComponent::SetLeft(OnGrid(this, value, qvbCharX)); }
void TqvbBand::SetTop(Extended value) { TqvbReportComponent::SetTop(OnGrid(this, value, qvbCharY)); }
void TqvbBand::SetHeight(Extended value) { TqvbReportComponent::SetHeight(OnGrid(this, value, qvbCharY)); }

// Writes the attributes in which this header differs from source. A header without DrillDown takes
// the ordinary way; one with it must also carry RunningCounter, for which the Tag attribute is
// used. In that case source is read directly and must not be nil.
void TqvbGroupHeader::DiffAttributes(TqvbComponent* source, String& text)
{
    if (!DrillDown) {
        TqvbBand::DiffAttributes(source, text);
        return;
    }
    // The running number stands in the Tag's place.
    const auto own = Tag();
    // While the base class compares, both objects show the same Tag, so the Tag makes no
    // difference of its own and can't appear twice. With own Tag 5, source Tag 0 and counter 3,
    // the base sees 0 against 0, the text gains Tag="3", and the header has its 5 back.
    SetTag(source->Tag());
    TqvbBand::DiffAttributes(source, text);
    SetTag(own);
    // Appended whatever the counter is, even when it equals source's Tag. The leading space parts
    // it from the attributes already in text.
    text += " Tag=\"" + IntToStr(RunningCounter) + "\"";
}

void TqvbGroupHeader::Publish(TPublisher& p)
{
    using B = TqvbGroupHeader;
    PublishSplit<B>(p);
    PublishChild<B>(p);
    p.Property("Condition", &B::Condition, &B::Condition);
    p.Property("DrillDown", &B::DrillDown, &B::DrillDown).Default(false);
    p.Property("ExpandDrillDown", &B::ExpandDrillDown, &B::ExpandDrillDown).Default(false);
    PublishKeepChild<B>(p);
    p.Property("KeepTogether", &B::KeepTogether, &B::KeepTogether).Default(false);
    p.Property("ReprintOnNewPage", &B::ReprintOnNewPage, &B::ReprintOnNewPage).Default(false);
    p.Property("OutlineText", &B::OutlineText, &B::SetOutlineText);
    PublishPrintChild<B>(p);
    p.Property("ResetPageNumbers", &B::ResetPageNumbers, &B::ResetPageNumbers).Default(false);
    p.Property("ShowFooterIfDrillDown", &B::ShowFooterIfDrillDown, &B::ShowFooterIfDrillDown).Default(false);
    PublishNewPage<B>(p);
    PublishStretched<B>(p);
}

void TqvbGroupFooter::Publish(TPublisher& p)
{
    using B = TqvbGroupFooter;
    PublishSplit<B>(p);
    PublishChild<B>(p);
    p.Property("HideIfSingleDataRecord", &B::HideIfSingleDataRecord, &B::HideIfSingleDataRecord).Default(false);
    PublishKeepChild<B>(p);
    PublishPrintChild<B>(p);
    PublishStretched<B>(p);
}

void TqvbColumnHeader::Publish(TPublisher& p)
{
    PublishChild<TqvbColumnHeader>(p);
    PublishStretched<TqvbColumnHeader>(p);
}

void TqvbColumnFooter::Publish(TPublisher&) {}

void TqvbOverlay::Publish(TPublisher& p)
{
    p.Property("PrintOnTop", &TqvbOverlay::PrintOnTop, &TqvbOverlay::PrintOnTop).Default(false);
}

// TqvbDataBand --------------------------------------------------------------------------

TqvbDataBand::TqvbDataBand(TComponent* owner) : TqvbBand(owner), virtualDataSet_(new TqvbUserDataSet(nullptr))
{
    // The built-in data set ends its range by a count, and SetRowCount supplies that count. It is
    // created without an owner, so the destructor has to free it.
    virtualDataSet_->SetRangeEnd(reCount);
}

TqvbDataBand::~TqvbDataBand() { virtualDataSet_->Free(); }

void TqvbDataBand::SetRowCount(int value)
{
    // The count is kept twice, here for the property and in the built-in data set for the run.
    // Writing rowCount_ alone would let the two drift apart.
    rowCount_ = value;
    virtualDataSet_->SetRangeEndCount(value);
}

void TqvbDataBand::SetDataSet(TqvbDataSet* value) { LinkDataSet(dataSet_, dataSetName_, value); }

// A linked data set answers with its present user name, so renaming it shows here at once. The
// remembered text is used only while nothing is linked.
String TqvbDataBand::GetDataSetName() const { return dataSet_ ? dataSet_->UserName() : dataSetName_; }

// Links by name. The link is made first and the text stored last, so whatever linking does to
// dataSetName_, the name asked for is what remains. If no data set ends up linked, GetDataSetName
// still gives that name back and it isn't lost on the next save.
void TqvbDataBand::SetDataSetName(const String& value)
{
    SetDataSet(FindDataSet(dataSet_, value));
    dataSetName_ = value;
}

void TqvbDataBand::Notification(TComponent* component, TOperation operation)
{
    TqvbBand::Notification(component, operation);
    // Only the pointer is dropped. dataSetName_ stays, so the band still reports the last
    // remembered name after its data set has gone.
    if (operation == opRemove && component == dataSet_)
        dataSet_ = nullptr;
}

void TqvbDataBand::Publish(TPublisher& p)
{
    using B = TqvbDataBand;
    PublishSplit<B>(p);
    PublishChild<B>(p);
    p.Property("ColumnGap", &B::ColumnGap, &B::SetColumnGap);
    p.Property("ColumnWidth", &B::ColumnWidth, &B::SetColumnWidth);
    p.Property("Columns", &B::Columns, &B::SetColumns).Default(0);
    p.Property("DataSet", &B::DataSet, &B::SetDataSet);
    p.Property("DataSetName", &B::GetDataSetName, &B::SetDataSetName);
    p.Property("FooterAfterEach", &B::FooterAfterEach, &B::FooterAfterEach).Default(false);
    PublishKeepChild<B>(p);
    p.Property("KeepFooter", &B::KeepFooter, &B::KeepFooter).Default(false);
    p.Property("KeepHeader", &B::KeepHeader, &B::KeepHeader).Default(false);
    p.Property("KeepTogether", &B::KeepTogether, &B::KeepTogether).Default(false);
    p.Property("OutlineText", &B::OutlineText, &B::SetOutlineText);
    PublishPrintChild<B>(p);
    p.Property("PrintIfDetailEmpty", &B::PrintIfDetailEmpty, &B::PrintIfDetailEmpty).Default(false);
    // Goes through SetRowCount and not straight to the field, so that a count read from a stored
    // report reaches the built-in data set too.
    p.Property("RowCount", &B::RowCount, &B::SetRowCount).Default(0);
    PublishNewPage<B>(p);
    PublishStretched<B>(p);
    p.Property("OnMasterDetail", &B::OnMasterDetail, &B::OnMasterDetail);
}

// These levels add no properties to those of TqvbDataBand; the empty bodies say just that. What
// tells the levels apart isn't published.
void TqvbMasterData::Publish(TPublisher&) {}
void TqvbDetailData::Publish(TPublisher&) {}
void TqvbSubdetailData::Publish(TPublisher&) {}
void TqvbDataBand4::Publish(TPublisher&) {}
void TqvbDataBand5::Publish(TPublisher&) {}
void TqvbDataBand6::Publish(TPublisher&) {}

// TqvbSubreport ------------------------------------------------------------------------------

TqvbSubreport::TqvbSubreport(TComponent* owner) : TqvbView(owner)
{
    // The subreport's page prints in its place: the object itself never
    // goes into the prepared pages.
    SetShownInPreview(false);
    // Frame, small font and grey fill give the object a visible box to draw its name in, as
    // DrawOnCanvas does.
    Frame()->SetTyp(TqvbFrameTypes{ftLeft, ftRight, ftTop, ftBottom});
    Font()->SetName("Tahoma");
    Font()->SetSize(8);
    SetColor(static_cast<TColor>(0xC0C0C0));
}

String TqvbSubreport::GetKindName() const { return ::GetText("obSubRep"); }

void TqvbSubreport::DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                 Extended offsetY)
{
    // The base draws first, so the name lands on top of the fill and frame. The clear brush keeps
    // the text from painting a background rectangle over them. The font is assigned as it is,
    // without scaleX or scaleY being applied to it here.
    TqvbView::DrawOnCanvas(canvas, scaleX, scaleY, offsetX, offsetY);
    canvas->Font()->Assign(Font());
    canvas->Brush()->SetStyle(bsClear);
    canvas->TextOut(X + 2, Y + 2, Name());
}

// Keeps both ends of the link in step: page_ here and Subreport on the page. The old page is
// released completely before the new one is taken, and nil just releases it. Setting page_
// directly would leave the other end pointing here.
void TqvbSubreport::SetPage(TqvbReportPage* value)
{
    if (page_ == value)
        return;
    if (page_) {
        page_->RemoveFreeNotification(this);
        page_->Subreport = nullptr;
    }
    page_ = value;
    if (page_) {
        // Asks the page to announce its removal, which is what brings Notification below into
        // play. The request is withdrawn above when the page is exchanged, so an old page no
        // longer reports here.
        page_->FreeNotification(this);
        page_->Subreport = this;
    }
}

void TqvbSubreport::Notification(TComponent* component, TOperation operation)
{
    TqvbView::Notification(component, operation);
    // Clears the pointer alone. SetPage(nullptr) would call back into the page, which is on its
    // way out at this point.
    if (operation == opRemove && component == page_)
        page_ = nullptr;
}

void TqvbSubreport::Publish(TPublisher& p)
{
    using S = TqvbSubreport;
    p.Property("Page", &S::Page, &S::SetPage);
    p.Property("PrintOnParent", &S::PrintOnParent, &S::PrintOnParent).Default(false);
}

// TqvbReportPage ------------------------------------------------------------------------------

TqvbReportPage::TqvbReportPage(TComponent* owner)
    : TqvbPage(owner), columnPositions_(new TStringList()), back_(new TqvbPictureView(nullptr)),
      hGuides_(new TStringList()), vGuides_(new TStringList())
{
    // The background view carries the page's picture, colour and frame, as the accessors further
    // down show. Without a kept aspect ratio the picture fills the whole area inside the margins.
    // It has no owner, so the page frees it.
    back_->SetKeepAspectRatio(false);
    back_->SetColor(clNone);
    SetNameStem("Page");
    // The same code that Publish gives as the default for PaperSize. A page stored without that
    // property thus starts from the right paper, and this call also sets the first pixel size.
    SetPaperSize(9);
}

TqvbReportPage::~TqvbReportPage()
{
    // Comes first, while the page is still whole: SetPage calls back into this page to withdraw
    // its notification and to clear Subreport. The subreport object itself lives on, now without a
    // page.
    if (Subreport)
        Subreport->SetPage(nullptr);
    back_->Free();
    delete columnPositions_;
    delete hGuides_;
    delete vGuides_;
}

// Turns the paper. Setting the orientation it already has must do nothing, because each pass
// through the body swaps width and height: a second poLandscape would otherwise put the sizes back
// to portrait.
void TqvbReportPage::SetOrientation(TPrinterOrientation value)
{
    if (value == orientation_)
        return;
    orientation_ = value;
    std::swap(paperWidth_, paperHeight_);
    // The margins turn with the paper; a stored page brings its own.
    if (!IsLoading()) {
        // The four margins are copied first, since each assignment below overwrites one that is
        // still needed. Left 10, right 20, top 30, bottom 40 become left 30, right 40, top 20,
        // bottom 10 in landscape. The other branch is the exact reverse, so turning back gives 10,
        // 20, 30, 40 again.
        Extended left = LeftMargin, right = RightMargin, top = TopMargin, bottom = BottomMargin;
        if (value == poLandscape) {
            LeftMargin = top;
            RightMargin = bottom;
            TopMargin = right;
            BottomMargin = left;
        } else {
            LeftMargin = bottom;
            RightMargin = top;
            TopMargin = left;
            BottomMargin = right;
        }
    }
    SizeFromPaper();
}

// A width set by hand no longer belongs to a named paper, so the code turns custom, even if the
// number equals the current width. SetPaperHeight follows the same rule.
void TqvbReportPage::SetPaperWidth(Extended value)
{
    paperWidth_ = RoundTo8Decimals(value);
    // Not while loading: the default paper code (A4) is not written, so a
    // stored A4 page brings only its sizes and would turn custom.
    if (!IsLoading())
        paperSize_ = qvbCustomPaper;
    SizeFromPaper();
}

void TqvbReportPage::SetPaperHeight(Extended value)
{
    paperHeight_ = RoundTo8Decimals(value);
    if (!IsLoading())
        paperSize_ = qvbCustomPaper;
    SizeFromPaper();
}

void TqvbReportPage::SetPaperSize(int value)
{
    paperSize_ = value;
    Extended w, h;
    // The looked-up size is treated as upright and swapped for a landscape page: A4 gives 210 by
    // 297, or 297 by 210 in landscape. If the lookup fails, the code is kept and the present sizes
    // stay; w and h are then never read. The custom code also leaves the sizes alone, as they come
    // from the width and height setters.
    if (value != qvbCustomPaper && LookupPaperSize(value, w, h)) {
        if (orientation_ == poLandscape)
            std::swap(w, h);
        paperWidth_ = RoundTo8Decimals(w);
        paperHeight_ = RoundTo8Decimals(h);
    }
    if (value < qvbCustomPaper)
        SizeFromPaper();
}

// Writes the fields directly on purpose of order: SetPaperWidth would turn the paper code custom,
// and SetOrientation would swap sizes that the printer already gives to match its orientation.
// With no current printer only the margins change, to 10 mm each, and paper and orientation stay.
void TqvbReportPage::TakePrinterDefaults()
{
    LeftMargin = RightMargin = TopMargin = BottomMargin = 10;
    if (TqvbCustomPrinter* printer = GetPrinterList()->GetCurrentPrinter()) {
        paperSize_ = printer->DefaultPaper;
        paperWidth_ = printer->DefaultPaperWidth;
        paperHeight_ = printer->DefaultPaperHeight;
        orientation_ = printer->DefaultOrientation;
    }
    SizeFromPaper();
}

// Changes the millimetres alone. The paper code isn't turned custom, and Width and Height keep
// their old pixels until SizeFromPaper next runs.
void TqvbReportPage::SetPaperExtent(Extended width, Extended height)
{
    paperWidth_ = RoundTo8Decimals(width);
    paperHeight_ = RoundTo8Decimals(height);
}

// Whole pixels, rounded half to even (A4: 794 by 1123), as the page's own
// paper rules have it; the engine and the preview take the paper's exact
// extent from the millimetres (PageWidthPixels, PageHeightPixels).
void TqvbReportPage::SizeFromPaper()
{
    SetWidth(std::nearbyint(paperWidth_ * qvbMillimetre));
    SetHeight(std::nearbyint(paperHeight_ * qvbMillimetre));
}

void TqvbReportPage::SetColumns(int value)
{
    // Divides the width between the margins equally. Paper 210 wide with margins of 10 and two
    // columns gives a ColumnWidth of 95 and the positions 0 and 95, counted from the left margin.
    // Zero or less empties the positions and leaves ColumnWidth as it was.
    Columns = value;
    columnPositions_->Clear();
    if (value <= 0)
        return;
    // Worked out at this moment only. Margins are plain fields and the paper setters don't come
    // back here, so after changing either the columns must be set again to fit.
    ColumnWidth = (paperWidth_ - LeftMargin - RightMargin) / value;
    for (int i = 0; i < value; ++i)
        columnPositions_->Add(FloatToStr(i * ColumnWidth));
}

// Gives the first match in child-list order, which need not be the topmost band on the page.
// Descendants count as well, so asking for a base band class finds the first band of any class
// derived from it. Nil means there is no such band, or no class was given.
TqvbBand* TqvbReportPage::FirstBandOfClass(TClass bandClass) const
{
    if (!bandClass)
        return nullptr;
    for (TqvbComponent* c : GetChildList())
        if (auto* band = dynamic_cast<TqvbBand*>(c); band && band->ClassType()->InheritsFrom(bandClass))
            return band;
    return nullptr;
}

String TqvbReportPage::GetKindName() const { return ::GetText("obRepPage"); }

void TqvbReportPage::SetPageCount(int value)
{
    // Values below 1 are ignored without an error, so the previous count stays in force.
    if (value >= 1)
        pageCount_ = value;
}

TStrings* TqvbReportPage::ColumnPositions() const { return columnPositions_; }
// Like the guide setters below, this copies the lines into the page's own list. The caller keeps
// its list, and the page's destructor deletes only those it made itself.
void TqvbReportPage::SetColumnPositions(TStrings* value) { columnPositions_->Assign(value); }
TStrings* TqvbReportPage::HGuides() const { return hGuides_; }
void TqvbReportPage::SetHGuides(TStrings* value) { hGuides_->Assign(value); }
TStrings* TqvbReportPage::VGuides() const { return vGuides_; }
void TqvbReportPage::SetVGuides(TStrings* value) { vGuides_->Assign(value); }
void TqvbReportPage::PaintBackground(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                                     Extended offsetY)
{
    // The background's size is refreshed before the visibility test, so it follows the paper even
    // on a call that draws nothing. A4 with margins of 10 gives an area of 190 by 277 mm.
    back_->SetWidth((PaperWidth() - LeftMargin - RightMargin) * qvbMillimetre);
    back_->SetHeight((PaperHeight() - TopMargin - BottomMargin) * qvbMillimetre);
    // The picture switches cover colour and frame too, because one view draws all three.
    // BackPicturePrintable matters only while printing; on screen BackPictureVisible alone
    // decides.
    if (!BackPictureVisible || (PrintingFlag() && !BackPicturePrintable))
        return;
    // The offsets are already in canvas units, while the margins are not, so only the margins are
    // multiplied by the scale.
    back_->DrawOnCanvas(canvas, scaleX, scaleY, offsetX + LeftMargin * qvbMillimetre * scaleX,
                        offsetY + TopMargin * qvbMillimetre * scaleY);
}

TPicture* TqvbReportPage::GetBackPicture() const { return back_->Picture(); }
void TqvbReportPage::SetBackPicture(TPicture* value) { back_->SetPicture(value); }
TColor TqvbReportPage::GetColor() const { return back_->Color(); }
void TqvbReportPage::SetColor(TColor value) { back_->SetColor(value); }
TqvbFrame* TqvbReportPage::GetFrame() const { return back_->Frame(); }
void TqvbReportPage::SetFrame(TqvbFrame* value) { back_->SetFrame(value); }

void TqvbReportPage::SetDataSet(TqvbDataSet* value) { LinkDataSet(dataSet_, dataSetName_, value); }

String TqvbReportPage::GetDataSetName() const { return dataSet_ ? dataSet_->UserName() : dataSetName_; }

void TqvbReportPage::SetDataSetName(const String& value)
{
    SetDataSet(FindDataSet(dataSet_, value));
    dataSetName_ = value;
}

void TqvbReportPage::Notification(TComponent* component, TOperation operation)
{
    TqvbPage::Notification(component, operation);
    if (operation == opRemove) {
        // Both pointers are cleared in place. A Subreport left behind here would be called by the
        // page's destructor after it was freed.
        if (component == dataSet_)
            dataSet_ = nullptr;
        if (component == Subreport)
            Subreport = nullptr;
    }
}

void TqvbReportPage::GetPrintableRect(TqvbFloatRect& rect) const
{
    // Right and Bottom are edges measured from the paper's corner, not extents. A4 with margins of
    // 10 runs from 10, 10 to 200, 287 mm before the conversion to pixels.
    MakeRect(rect, LeftMargin * qvbMillimetre, TopMargin * qvbMillimetre,
             (paperWidth_ - RightMargin) * qvbMillimetre, (paperHeight_ - BottomMargin) * qvbMillimetre);
}

void TqvbReportPage::ArrangeAlignedChildren()
{
    // Objects on the page align within the area inside the margins; bands
    // reach from where they stand to its far edge (a band of a second page
    // column keeps its place), then the page is whole paper again.
    TqvbFloatRect area;
    GetPrintableRect(area);
    // For the time of the alignment the page pretends to be as large as its printable area, so
    // that the inherited code and the band sums below measure against the margins and not the
    // paper edge.
    TqvbComponent::SetWidth(area.Right - area.Left);
    TqvbComponent::SetHeight(area.Bottom - area.Top);
    TqvbPage::ArrangeAlignedChildren();
    for (TqvbComponent* c : GetChildList())
        if (auto* band = dynamic_cast<TqvbBand*>(c)) {
            // A vertical band grows downwards, the others to the right. In an area 700 wide, a
            // band at left 0 becomes 700 wide and one at left 350 becomes 350.
            if (band->Vertical())
                band->SetHeight(Height() - band->Top());
            else
                band->SetWidth(Width() - band->Left());
            // Must follow the resizing, because the band's own children align to the size it has
            // just been given.
            band->ArrangeAlignedChildren();
        }
    SizeFromPaper();
}

void TqvbReportPage::Publish(TPublisher& p)
{
    using P = TqvbReportPage;
    // Stands before the sizes because SetOrientation swaps width and height: sizes applied earlier
    // would end up exchanged. PaperSize follows them, since a known paper code replaces both with
    // the looked-up values.
    p.Property("Orientation", &P::Orientation, &P::SetOrientation).Default(poPortrait);
    p.Property("PaperWidth", &P::PaperWidth, &P::SetPaperWidth);
    p.Property("PaperHeight", &P::PaperHeight, &P::SetPaperHeight);
    p.Property("PaperSize", &P::PaperSize, &P::SetPaperSize).Default(9);
    // The margins have no setter, so assigning one moves no objects and recomputes no columns.
    // Readers such as GetPrintableRect pick up the new value on their next call.
    p.Property("LeftMargin", &P::LeftMargin, &P::LeftMargin);
    p.Property("RightMargin", &P::RightMargin, &P::RightMargin);
    p.Property("TopMargin", &P::TopMargin, &P::TopMargin);
    p.Property("BottomMargin", &P::BottomMargin, &P::BottomMargin);
    p.Property("MirrorMargins", &P::MirrorMargins, &P::MirrorMargins).Default(false);
    p.Property("Columns", &P::Columns, &P::SetColumns).Default(0);
    p.Property("ColumnWidth", &P::ColumnWidth, &P::ColumnWidth);
    p.Property("ColumnPositions", &P::ColumnPositions, &P::SetColumnPositions);
    p.Property("Bin", &P::Bin, &P::Bin).Default(7);
    p.Property("BinOtherPages", &P::BinOtherPages, &P::BinOtherPages).Default(7);
    p.Property("BackPicture", &P::GetBackPicture, &P::SetBackPicture);
    p.Property("BackPictureVisible", &P::BackPictureVisible, &P::BackPictureVisible).Default(true);
    p.Property("BackPicturePrintable", &P::BackPicturePrintable, &P::BackPicturePrintable).Default(true);
    p.Property("PageCount", &P::PageCount, &P::SetPageCount).Default(1);
    // Matches the clNone given to the background view in the constructor. The page has no colour
    // field of its own; the value lives in that view.
    p.Property("Color", &P::GetColor, &P::SetColor).Default(clNone);
    p.Property("DataSet", &P::DataSet, &P::SetDataSet);
    p.Property("DataSetName", &P::GetDataSetName, &P::SetDataSetName);
    p.Property("Duplex", &P::Duplex, &P::Duplex).Default(dmNone);
    p.Property("Frame", &P::GetFrame, &P::SetFrame);
    p.Property("EndlessHeight", &P::EndlessHeight, &P::EndlessHeight).Default(false);
    p.Property("EndlessWidth", &P::EndlessWidth, &P::EndlessWidth).Default(false);
    p.Property("LargeDesignHeight", &P::LargeDesignHeight, &P::LargeDesignHeight).Default(false);
    p.Property("OutlineText", &P::OutlineText, &P::OutlineText);
    p.Property("PrintIfEmpty", &P::PrintIfEmpty, &P::PrintIfEmpty).Default(true);
    p.Property("PrintOnPreviousPage", &P::PrintOnPreviousPage, &P::PrintOnPreviousPage).Default(false);
    p.Property("ResetPageNumbers", &P::ResetPageNumbers, &P::ResetPageNumbers).Default(false);
    p.Property("TitleBeforeHeader", &P::TitleBeforeHeader, &P::TitleBeforeHeader).Default(true);
    p.Property("HGuides", &P::HGuides, &P::SetHGuides);
    p.Property("VGuides", &P::VGuides, &P::SetVGuides);
    p.Property("OnAfterPrint", &P::OnAfterPrint, &P::OnAfterPrint);
    p.Property("OnBeforePrint", &P::OnBeforePrint, &P::OnBeforePrint);
    p.Property("OnManualBuild", &P::OnManualBuild, &P::OnManualBuild);
}

// TqvbDialogPage --------------------------------------------------------------------------------

TqvbDialogPage::TqvbDialogPage(TComponent* owner) : TqvbPage(owner)
{
    TqvbReport* report = GetReport();
    // The form exists for the page's whole life, not just while shown, so the setters below can
    // use form_ without a test. It has no owner and the page frees it. Without a report, the
    // second argument is false.
    form_ = New<TqvbDialogForm>(nullptr, report && report->EngineOptions()->ThreadSafeMode);
    // Lets the form see keys before the focused control does, so the page's key events run
    // wherever the focus is.
    form_->SetKeyPreview(true);
    form_->SetBorderStyle(bsSizeable);
    form_->SetPosition(poScreenCenter);
    form_->SetWindowState(wsNormal);
    form_->SetColor(color_);
    form_->SetShowHint(true);
    // Touched only after the form exists, because HandleFontChange copies a changed font into
    // form_.
    TFont* f = Font();
    f->SetName("Tahoma");
    f->SetSize(8);
}

TqvbDialogPage::~TqvbDialogPage()
{
    // What the inherited destruction does to other objects (freeing the
    // children, leaving the parent) is done here, inside the unit lock, and
    // the form goes last: the page's controls live on it. The bases' own
    // destructors run after this body, outside the lock: they free the
    // page's own font and lists and take it out of its owner.
    qvbLockClass();
    // Runs as the body is left, thus after form_->Free, which keeps the whole teardown inside the
    // lock.
    TScopeExit unlock([] { qvbUnlockClass(); });
    // A freed child leaves the list, and that is what ends the loop. Taking the last one each time
    // leaves the places of the others unchanged.
    while (ChildCount() > 0)
        Child(ChildCount() - 1)->Free();
    SetParent(nullptr);
    form_->Free();
}

void TqvbDialogPage::SetCaption(const String& value)
{
    caption_ = value;
    form_->SetCaption(value);
}

void TqvbDialogPage::SetColor(TColor value)
{
    color_ = value;
    form_->SetColor(value);
}

void TqvbDialogPage::ApplyBounds()
{
    auto round = [](Extended v) { return static_cast<int>(std::nearbyint(v)); };
    form_->SetBounds(round(Left()), round(Top()), round(Width()), round(Height()));
}

void TqvbDialogPage::SetLeft(Extended value)
{
    // The page's own value has to be stored first, as ApplyBounds reads it back from the page. The
    // three setters below keep the same order.
    TqvbPage::SetLeft(value);
    ApplyBounds();
}

void TqvbDialogPage::SetTop(Extended value)
{
    TqvbPage::SetTop(value);
    ApplyBounds();
}

void TqvbDialogPage::SetWidth(Extended value)
{
    TqvbPage::SetWidth(value);
    ApplyBounds();
}

void TqvbDialogPage::SetHeight(Extended value)
{
    TqvbPage::SetHeight(value);
    ApplyBounds();
}

void TqvbDialogPage::HandleFontChange(TObject* sender)
{
    TqvbPage::HandleFontChange(sender);
    form_->Font()->Assign(Font());
}

int TqvbDialogPage::GetModalResult() const { return form_->ModalResult(); }
void TqvbDialogPage::SetModalResult(int value) { form_->SetModalResult(value); }

int TqvbDialogPage::ShowModal()
{
    TqvbReport* report = GetReport();
    // Remembered for the run, since RunEvent and RunEventParams hand it to the report with each
    // script call. It is true when there is a report that doesn't destroy its forms.
    forcedEvents_ = report && !report->EngineOptions()->DestroyForms;
    // A form that is already visible can't be shown modally; the class library raises an exception
    // for it.
    if (form_->Visible())
        form_->Hide();
    // Position, window state and border style are plain fields on the page and reach the form only
    // here. A script that changes them while the dialog is open sees the effect at the next
    // ShowModal.
    form_->SetPosition(Position);
    form_->SetWindowState(WindowState);
    form_->OnActivate = TNotifyEvent(this, &TqvbDialogPage::FormActivate);
    form_->OnClick = TNotifyEvent(this, &TqvbDialogPage::FormClick);
    form_->OnCloseQuery = TCloseQueryEvent(this, &TqvbDialogPage::FormCloseQuery);
    form_->OnDeactivate = TNotifyEvent(this, &TqvbDialogPage::FormDeactivate);
    form_->OnHide = TNotifyEvent(this, &TqvbDialogPage::FormHide);
    form_->OnKeyDown = TKeyEvent(this, &TqvbDialogPage::FormKeyDown);
    form_->OnKeyPress = TKeyPressEvent(this, &TqvbDialogPage::FormKeyPress);
    form_->OnKeyUp = TKeyEvent(this, &TqvbDialogPage::FormKeyUp);
    form_->OnShow = TNotifyEvent(this, &TqvbDialogPage::FormShow);
    form_->OnResize = TNotifyEvent(this, &TqvbDialogPage::FormResize);
    form_->OnMouseMove = TMouseMoveEvent(this, &TqvbDialogPage::FormMouseMove);
    form_->SetBorderStyle(BorderStyle);
    form_->SetFormStyle(fsNormal);
    // From here on, moving or sizing the form writes its bounds back into the page, so they
    // outlast the dialog.
    form_->OnBoundsChanged = TqvbFormBoundsEvent(this, &TqvbDialogPage::StoreFormBounds);
    // The destructor makes the form stay on top once ShowModal has returned, and also if it
    // throws. The modal result is already taken by then, so the change of style can't alter it.
    struct StayOnTop {
        TqvbDialogForm* form;
        ~StayOnTop() { form->SetFormStyle(fsStayOnTop); }
    } after{form_};
    return form_->ShowModal();
}

void TqvbDialogPage::RunEvent(const String& procName)
{
    // Without a report there is no script to run, and the event passes without effect. Here the
    // page is given as the sender; in RunEventParams the caller puts it into params itself.
    if (TqvbReport* report = GetReport())
        report->RunScriptEvent(this, procName, forcedEvents_);
}

// The parameters go both ways: callers read params after the call to see what the script changed.
// With no report they come back as they were, so the form's default behaviour stands.
void TqvbDialogPage::RunEventParams(const String& procName, Variant& params)
{
    if (TqvbReport* report = GetReport())
        report->RunScriptEventParams(procName, params, forcedEvents_);
}

// Calls the setters of TqvbPage by name. This class's own SetLeft would call ApplyBounds at once
// and push the old top, width and height back onto the form before they had been read.
void TqvbDialogPage::StoreFormBounds(TqvbDialogForm* form)
{
    // Stored as they are: the form already has them.
    TqvbPage::SetLeft(form->Left());
    TqvbPage::SetTop(form->Top());
    TqvbPage::SetWidth(form->Width());
    TqvbPage::SetHeight(form->Height());
}

void TqvbDialogPage::FormActivate(TObject*)
{
    // Taken before the script runs, so that it finds the place and size the form really has, for
    // instance after it was centred.
    StoreFormBounds(form_);
    RunEvent(OnActivate);
    // Walks over a copy of the list, because a script handler may add or remove children and that
    // would upset a loop over the list itself. The handlers receive the page as sender, not their
    // own control.
    for (TqvbComponent* c : std::vector<TqvbComponent*>(GetChildList()))
        if (auto* control = dynamic_cast<TqvbDialogControl*>(c); control && control->OnActivate)
            control->OnActivate(this);
}

void TqvbDialogPage::FormClick(TObject*) { RunEvent(OnClick); }
void TqvbDialogPage::FormDeactivate(TObject*) { RunEvent(OnDeactivate); }
void TqvbDialogPage::FormHide(TObject*) { RunEvent(OnHide); }
void TqvbDialogPage::FormResize(TObject*) { RunEvent(OnResize); }

// The preview's hint belongs to the object the mouse left.
void TqvbDialogPage::FormMouseMove(TObject*, TShiftState, int, int)
{
    if (TqvbReport* report = GetReport())
        report->ShowProgressMessage(String(), true);
}

void TqvbDialogPage::FormShow(TObject*)
{
    // Announces the form's active control as the focused one, or 0 if there is none, before the
    // script's OnShow runs.
    form_->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<NativeInt>(form_->ActiveControl()));
    RunEvent(OnShow);
}

void TqvbDialogPage::FormCloseQuery(TObject*, bool& canClose)
{
    // The script gets the page and the proposed answer. Setting the second element to false keeps
    // the dialog open; if it is left alone, canClose returns as it came.
    Variant params = VarArrayOf({Variant::FromObject(this), Variant(canClose)});
    RunEventParams(OnCloseQuery, params);
    canClose = params[1].AsBoolean();
}

void TqvbDialogPage::FormKeyDown(TObject*, Word& key, TShiftState shift)
{
    Variant params = VarArrayOf({Variant::FromObject(this), Variant(static_cast<int>(key)),
                                 Variant(ShiftStateToInteger(shift))});
    RunEventParams(OnKeyDown, params);
    // Only the key is read back; a changed shift state is ignored. A script that sets the key to 0
    // swallows it.
    key = static_cast<Word>(params[1].AsInteger());
}

void TqvbDialogPage::FormKeyUp(TObject*, Word& key, TShiftState shift)
{
    Variant params = VarArrayOf({Variant::FromObject(this), Variant(static_cast<int>(key)),
                                 Variant(ShiftStateToInteger(shift))});
    RunEventParams(OnKeyUp, params);
    key = static_cast<Word>(params[1].AsInteger());
}

void TqvbDialogPage::FormKeyPress(TObject*, char& key)
{
    // The character travels as a string of length one. If the script returns "ab", only the a is
    // used; an empty string becomes the null character, which cancels the key press.
    Variant params = VarArrayOf({Variant::FromObject(this), Variant(String(1, key))});
    RunEventParams(OnKeyPress, params);
    const String typed = VarToStr(params[1]);
    key = typed.empty() ? '\0' : typed[0];
}

void TqvbDialogPage::Publish(TPublisher& p)
{
    using D = TqvbDialogPage;
    p.Property("BorderStyle", &D::BorderStyle, &D::BorderStyle).Default(bsSizeable);
    p.Property("Caption", &D::Caption, &D::SetCaption);
    p.Property("Color", &D::Color, &D::SetColor).Default(static_cast<TColor>(0xFF00000F));
    p.Property("Left", &D::Left, &TqvbComponent::SetLeft);
    p.Property("Top", &D::Top, &TqvbComponent::SetTop);
    p.Property("Width", &D::Width, &TqvbComponent::SetWidth);
    p.Property("Height", &D::Height, &TqvbComponent::SetHeight);
    p.Property("Position", &D::Position, &D::Position).Default(poScreenCenter);
    p.Property("WindowState", &D::WindowState, &D::WindowState).Default(wsNormal);
    // The events hold script procedure names as text and not method pointers. The form's real
    // events are wired in ShowModal and look these names up when they fire.
    p.Property("OnActivate", &D::OnActivate, &D::OnActivate);
    p.Property("OnClick", &D::OnClick, &D::OnClick);
    p.Property("OnDeactivate", &D::OnDeactivate, &D::OnDeactivate);
    p.Property("OnHide", &D::OnHide, &D::OnHide);
    p.Property("OnResize", &D::OnResize, &D::OnResize);
    p.Property("OnShow", &D::OnShow, &D::OnShow);
    p.Property("OnCloseQuery", &D::OnCloseQuery, &D::OnCloseQuery);
    p.Property("OnKeyDown", &D::OnKeyDown, &D::OnKeyDown);
    p.Property("OnKeyUp", &D::OnKeyUp, &D::OnKeyUp);
    p.Property("OnKeyPress", &D::OnKeyPress, &D::OnKeyPress);
}

TqvbDataPage::TqvbDataPage(TComponent* owner) : TqvbPage(owner)
{
    SetWidth(1000);
    SetHeight(1000);
}

String TqvbDataPage::GetKindName() const { return ::GetText("obDataPage"); }

void TqvbDataPage::Publish(TPublisher& p)
{
    p.Property("Left", &TqvbComponent::Left, &TqvbComponent::SetLeft);
    p.Property("Top", &TqvbComponent::Top, &TqvbComponent::SetTop);
    p.Property("Width", &TqvbComponent::Width, &TqvbComponent::SetWidth);
    p.Property("Height", &TqvbComponent::Height, &TqvbComponent::SetHeight);
}

String TqvbBand::GetKindName() const { return ::GetText("obBand"); }
String TqvbDataBand::GetKindName() const { return ::GetText("obDataBand"); }
String TqvbDialogPage::GetKindName() const { return ::GetText("obDlgPage"); }

// Hands the set over as its bare bit mask, the form in which the key events pass it to scripts.
int ShiftStateToInteger(TShiftState shift) { return static_cast<int>(shift.Mask()); }

// Gives 0 for nil, for anything that isn't a band and for a band whose kind is negative. A result
// of 0 therefore doesn't prove that component is a band; callers that need to know must test the
// type.
int GetBandKind(TComponent* component)
{
    auto* band = dynamic_cast<TqvbBand*>(component);
    return band && band->BandKind() >= 0 ? band->BandKind() : 0;
}
