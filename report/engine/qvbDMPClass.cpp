/*
 * Keeps the objects of a dot-matrix report on a grid of character cells and gives them printer
 * styles in place of a free font. The setters round or cut a position or size to cells before the
 * base class stores it; lines are moved half a cell further, into the middle of one. Styles flow
 * down from the page: when they change there, or once a page is loaded, the objects that follow
 * the page font are told so again, and text and lines copy the set. Giving such an object styles
 * of its own ends that link. Start-up registers the classes and shut-down takes them out again.
 */
#include "report/engine/qvbDMPClass.h"
#include <cmath>
#include "classlib/core/Units.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbXML.h"

namespace {

// Cells are counted with ties to even (the default rounding mode) or cut
// toward zero, then turned back into pixels.
Extended RoundCells(Extended v, Extended cell) { return std::nearbyint(v / cell) * cell; }
// With a cell of 17, RoundCells turns both 25.5 (1.5 cells) and 42.5 (2.5 cells) into 34, the even
// count. TruncCells turns 33 into 17 and -20 into -17, so a negative value moves towards the
// origin.
Extended TruncCells(Extended v, Extended cell) { return std::trunc(v / cell) * cell; }
int RoundPixel(Extended v) { return static_cast<int>(std::nearbyint(v)); }

// Half a cell of each kind, where lines and frames sit.
constexpr Extended halfCharX = qv1CharX / 2;
// The cell is an Extended, so the half is 8.5 and not 8.
constexpr Extended halfCharY = qv1CharY / 2;

// The printer font of a set of styles: only bold, italic and underline show
// on the screen; the other styles are the printer's business.
void ApplyPrinterFont(TFont* font, TqvbDMPFontStyles styles)
{
    // At 96 dots per inch this face at 12 points advances 0.6 of 16 pixels for each character,
    // which is 9.6, the width of one cell. Another face or size would no longer fit the columns.
    font->SetName("Courier New");
    font->SetSize(12);
    TFontStyles fs;
    if (styles.Contains(fsxBold))
        fs.Include(fsBold);
    if (styles.Contains(fsxItalic))
        fs.Include(fsItalic);
    if (styles.Contains(fsxUnderline))
        fs.Include(fsUnderline);
    // The set was built from empty and replaces the font's styles as a whole, so a style that was
    // dropped also disappears from the screen.
    font->SetStyle(fs);
}

// The leading space lets the attribute be appended straight after earlier ones; equal sets add
// nothing.
void AddFontStyleDiff(TqvbDMPFontStyles own, TqvbDMPFontStyles source, String& text)
{
    if (own != source)
        text += " FontStyle=\"" + IntToStr(static_cast<Int64>(own.Mask())) + "\"";
}

// The page's styles when the object follows the page font.
bool PageFontStyle(const TqvbComponent* object, TqvbDMPFontStyles& styles)
{
    // On a page of another kind, or on none, the cast gives nil and the caller's styles stay
    // untouched.
    auto* page = dynamic_cast<TqvbDMPPage*>(object->GetPage());
    if (!page)
        return false;
    styles = page->FontStyle();
    return true;
}

} // namespace

// TqvbDMPMemoView ---------------------------------------------------------------------------

TqvbDMPMemoView::TqvbDMPMemoView(TComponent* owner) : TqvbCustomMemoView(owner) { ResetFont(); }

// Works from fontStyle_, so callers store the styles first. Each call also puts spacing and gaps
// back to the values below, whatever was set on the object before.
void TqvbDMPMemoView::ResetFont()
{
    // The printer font is not the user's choice: changing it must not
    // cut the object loose from its page.
    Font()->OnChange = TNotifyEvent();
    ApplyPrinterFont(Font(), fontStyle_);
    SetCharSpacing(0);
    SetLineSpacing(1);
    SetGapX(0);
    SetGapY(0);
}

void TqvbDMPMemoView::SetFontStyle(TqvbDMPFontStyles value)
{
    fontStyle_ = value;
    // With false the override does not fetch the page's styles, so the set just stored survives;
    // it does not rebuild the font either, hence the call that follows.
    SetParentFont(false);
    ResetFont();
}

void TqvbDMPMemoView::SetLeft(Extended value)
{
    // Cutting keeps a right-aligned object from moving right of a positive position: 105 becomes
    // 96, where rounding would give 105.6.
    TqvbCustomMemoView::SetLeft(Align() == baRight ? TruncCells(value, qv1CharX) : RoundCells(value, qv1CharX));
}

void TqvbDMPMemoView::SetTop(Extended value) { TqvbCustomMemoView::SetTop(RoundCells(value, qv1CharY)); }
void TqvbDMPMemoView::SetWidth(Extended value) { TqvbCustomMemoView::SetWidth(RoundCells(value, qv1CharX)); }
// Less than half a cell becomes 0, and so does exactly half: 8.5 gives 0, while 9 gives 17.
void TqvbDMPMemoView::SetHeight(Extended value) { TqvbCustomMemoView::SetHeight(RoundCells(value, qv1CharY)); }

void TqvbDMPMemoView::SetParentFont(bool value)
{
    TqvbCustomMemoView::SetParentFont(value);
    // The base class has run by now, so the printer font is what remains. Without a dot-matrix
    // page the object keeps its own styles and font.
    if (value && PageFontStyle(this, fontStyle_))
        ResetFont();
}

String TqvbDMPMemoView::GetKindName() const { return ::GetText("obDMPText"); }

void TqvbDMPMemoView::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbCustomMemoView::DiffAttributes(source, text);
    if (auto* s = dynamic_cast<TqvbDMPMemoView*>(source))
        AddFontStyleDiff(fontStyle_, s->fontStyle_, text);
}

void TqvbDMPMemoView::PaintFrame()
{
    // The frame is drawn in the half cells around the text.
    int x = X, y = Y, x1 = X1, y1 = Y1;
    // The base class draws the frame from these four members, so they are widened for that one
    // call. At scale 1 without offset, a text at 96 that is 48 wide gets its frame from 91 (91.2)
    // to 149 (148.8).
    X = RoundPixel((AbsLeft() - halfCharX) * ScaleX + OffsetX);
    Y = RoundPixel((AbsTop() - halfCharY) * ScaleY + OffsetY);
    X1 = RoundPixel((AbsLeft() + Width() + halfCharX) * ScaleX + OffsetX);
    Y1 = RoundPixel((AbsTop() + Height() + halfCharY) * ScaleY + OffsetY);
    TqvbCustomMemoView::PaintFrame();
    X = x, Y = y, X1 = x1, Y1 = y1;
}

// Rounded to the nearest cell, not up: a measured height of 45 gives 51, but 40 gives 34.
Extended TqvbDMPMemoView::CalcHeight() { return RoundCells(TqvbCustomMemoView::CalcHeight(), qv1CharY); }
Extended TqvbDMPMemoView::CalcWidth() { return RoundCells(TqvbCustomMemoView::CalcWidth(), qv1CharX); }

void TqvbDMPMemoView::Publish(TPublisher& p)
{
    using M = TqvbDMPMemoView;
    p.Property("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    p.Property("AllowExpressions", &M::AllowExpressions, &M::SetAllowExpressions).Default(true);
    p.Property("DataField", &M::DataField, &M::SetDataField);
    p.Property("DataSet", &M::DataSet, &M::SetDataSet);
    p.Property("DataSetName", &M::DataSetName, &M::SetDataSetName);
    p.Property("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat);
    p.Property("ExpressionDelimiters", &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
        .Stored(&M::IsExpressionDelimitersStored);
    p.Property("FlowTo", &M::FlowTo, &M::SetFlowTo);
    // Reading this property calls SetFontStyle, which turns ParentFont off. It is therefore
    // written only for objects that have left the page font; otherwise a follower would lose its
    // page on loading.
    p.Property("FontStyle", &M::FontStyle, &M::SetFontStyle).Stored(&M::IsFontStyleStored);
    p.Property("Frame", &M::Frame, &M::SetFrame);
    p.Property("HAlign", &M::HAlign, &M::SetHAlign).Default(haLeft);
    p.Property("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    p.Property("Memo", &M::Memo, &M::SetMemo);
    p.Property("ParentFont", &M::ParentFont, &TqvbComponent::SetParentFont).Default(true);
    p.Property("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    p.Property("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    p.Property("TruncOutboundText", &M::TruncOutboundText, &M::SetTruncOutboundText).Default(false);
    p.Property("VAlign", &M::VAlign, &M::SetVAlign).Default(vaTop);
    p.Property("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
}

// TqvbDMPLineView ---------------------------------------------------------------------------

void TqvbDMPLineView::SetFontStyle(TqvbDMPFontStyles value)
{
    fontStyle_ = value;
    SetParentFont(false);
}

// Cutting before adding the half cell makes the result stable: 30 becomes 33.6, and 33.6 stays
// 33.6. Negative values are cut towards zero, so the half is subtracted to stay on their side: -5
// becomes -4.8. A right-aligned line sits half a cell before the nearest cell edge: 105 becomes
// 100.8.
void TqvbDMPLineView::SetLeft(Extended value)
{
    Extended x;
    if (value < 0)
        x = TruncCells(value, qv1CharX) - halfCharX;
    else if (Align() == baRight)
        x = RoundCells(value, qv1CharX) - halfCharX;
    else
        x = TruncCells(value, qv1CharX) + halfCharX;
    TqvbCustomLineView::SetLeft(x);
}

void TqvbDMPLineView::SetTop(Extended value)
{
    // 40 becomes 34 + 8.5 = 42.5, and setting 42.5 again leaves it there.
    TqvbCustomLineView::SetTop(TruncCells(value, qv1CharY) + halfCharY);
}

void TqvbDMPLineView::SetWidth(Extended value)
{
    // A whole number of cells from a start in mid-cell also ends in mid-cell: from 33.6, a width
    // of 28.8 reaches 62.4, which is 6.5 cells. With baWidth the value is cut, so the line does
    // not grow beyond the width it was given.
    TqvbCustomLineView::SetWidth(Align() == baWidth ? TruncCells(value, qv1CharX) : RoundCells(value, qv1CharX));
}

void TqvbDMPLineView::SetParentFont(bool value)
{
    TqvbCustomLineView::SetParentFont(value);
    // The result can be ignored: a line has no font to rebuild here, and without a dot-matrix page
    // its own styles stay.
    if (value)
        PageFontStyle(this, fontStyle_);
}

String TqvbDMPLineView::GetKindName() const { return ::GetText("obDMPLine"); }

void TqvbDMPLineView::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbCustomLineView::DiffAttributes(source, text);
    if (auto* s = dynamic_cast<TqvbDMPLineView*>(source))
        AddFontStyleDiff(fontStyle_, s->fontStyle_, text);
}

void TqvbDMPLineView::Publish(TPublisher& p)
{
    using L = TqvbDMPLineView;
    p.Property("FontStyle", &L::FontStyle, &L::SetFontStyle).Stored(&L::IsFontStyleStored);
    p.Property("ParentFont", &L::ParentFont, &TqvbComponent::SetParentFont).Default(true);
}

// TqvbDMPCommand ----------------------------------------------------------------------------

void TqvbDMPCommand::SetLeft(Extended value) { TqvbView::SetLeft(RoundCells(value, qv1CharX)); }
// Only the position of a command is held to the grid; its width and height are left to the base
// class.
void TqvbDMPCommand::SetTop(Extended value) { TqvbView::SetTop(RoundCells(value, qv1CharY)); }

String TqvbDMPCommand::GetKindName() const { return ::GetText("obDMPCmd"); }

void TqvbDMPCommand::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbView::DiffAttributes(source, text);
    if (auto* s = dynamic_cast<TqvbDMPCommand*>(source); s && command_ != s->command_)
        text += " Command=\"" + EscapeXMLText(command_) + "\"";
}

void TqvbDMPCommand::Publish(TPublisher& p)
{
    p.Property("Command", &TqvbDMPCommand::Command, &TqvbDMPCommand::SetCommand);
}

// TqvbDMPPage -------------------------------------------------------------------------------

TqvbDMPPage::TqvbDMPPage(TComponent* owner) : TqvbReportPage(owner)
{
    ResetFont();
    // The base constructor took its paper before this object's setters
    // existed.
    SnapPaper(false);
}

void TqvbDMPPage::ResetFont() { ApplyPrinterFont(Font(), fontStyle_); }

void TqvbDMPPage::SetFontStyle(TqvbDMPFontStyles value)
{
    // Stored before the objects are told, because they read it back through PageFontStyle.
    fontStyle_ = value;
    ResetFont();
    ApplyPageFont();
}

// Setting ParentFont to true where it is already true is not idle: it makes the object fetch the
// page's styles again. Objects with styles of their own are passed over.
void TqvbDMPPage::ApplyPageFont()
{
    for (TqvbComponent* c : GetAllObjects())
        if (c->ParentFont())
            c->SetParentFont(true);
}

Extended TqvbDMPPage::Snap(Extended mm, Extended cell, bool truncate)
{
    // Cells are measured in report pixels and paper in millimetres, so the value is converted,
    // snapped and converted back.
    Extended px = mm * qvbMillimetre;
    return (truncate ? TruncCells(px, cell) : RoundCells(px, cell)) / qvbMillimetre;
}

void TqvbDMPPage::SnapPaper(bool truncate)
{
    SetPaperExtent(Snap(PaperWidth(), qv1CharX, truncate), Snap(PaperHeight(), qv1CharY, truncate));
}

void TqvbDMPPage::SetPaperWidth(Extended value)
{
    TqvbReportPage::SetPaperWidth(value);
    // Reads back what the base class stored and snaps that. Calling SetPaperWidth here instead
    // would come back into this method without end.
    SetPaperExtent(Snap(PaperWidth(), qv1CharX, false), PaperHeight());
}

void TqvbDMPPage::SetPaperHeight(Extended value)
{
    TqvbReportPage::SetPaperHeight(value);
    SetPaperExtent(PaperWidth(), Snap(PaperHeight(), qv1CharY, false));
}

void TqvbDMPPage::SetPaperSize(int value)
{
    TqvbReportPage::SetPaperSize(value);
    SnapPaper(false);
}

void TqvbDMPPage::Loaded()
{
    TqvbReportPage::Loaded();
    // The objects were read after the page's styles: those that follow the
    // page font take them now.
    ApplyPageFont();
}

void TqvbDMPPage::TakePrinterDefaults()
{
    TqvbReportPage::TakePrinterDefaults();
    LeftMargin = RightMargin = qv1CharX / qvbMillimetre;
    TopMargin = BottomMargin = qv1CharY / qvbMillimetre;
    // Cut, not rounded, so that the page does not become larger than the printer's paper.
    SnapPaper(true);
}

void TqvbDMPPage::Publish(TPublisher& p)
{
    p.Property("FontStyle", &TqvbDMPPage::FontStyle, &TqvbDMPPage::SetFontStyle)
        .Default(TqvbDMPFontStyles());
}

// Engine and registration -------------------------------------------------------------------

Extended qvbDMPBottomAllowance(const TqvbComponent* object)
{
    auto* memo = dynamic_cast<const TqvbDMPMemoView*>(object);
    // PaintFrame puts the bottom line half a cell below the text, and a whole cell is allowed for
    // it: with a text ending at 34, the line runs at 42.5 and the allowance reaches 51.
    return memo && memo->Frame()->Typ().Contains(ftBottom) ? qv1CharY : 0;
}

void RegisterDMPClasses()
{
    RegisterClasses({TqvbDMPPage::StaticClass()});
    TqvbObjectCollection* registry = GetObjectRegistry();
    registry->AddObjectClass(TqvbDMPMemoView::StaticClass(), nullptr, qvbCategoryDMP, 2);
    registry->AddObjectClass(TqvbDMPLineView::StaticClass(), nullptr, qvbCategoryDMP, 5);
    registry->AddObjectClass(TqvbDMPCommand::StaticClass(), nullptr, qvbCategoryDMP, 21);
}

namespace {

// Mirrors RegisterDMPClasses: a class added there has to be removed here as well.
void FinalizeDMPClasses()
{
    UnRegisterClass(TqvbDMPPage::StaticClass());
    TqvbObjectCollection* registry = GetObjectRegistry();
    registry->RemoveObjectClass(TqvbDMPMemoView::StaticClass());
    registry->RemoveObjectClass(TqvbDMPLineView::StaticClass());
    registry->RemoveObjectClass(TqvbDMPCommand::StaticClass());
}

const TUnitRegistration dmpClassUnit("qvbDMPClass", urReport + 6, &RegisterDMPClasses, &FinalizeDMPClasses);

} // namespace
