/*
 * Keeps a report page and its objects on whole character cells and gives them printer styles
 * instead of free fonts. Position and size setters snap a value first and then hand it to the base
 * setter, so what is stored already lies on the grid. Styles travel from the page down: the page
 * calls SetParentFont(true) on objects whose ParentFont is on, and text and line objects then read
 * the style back from the page. Giving such an object its own style turns ParentFont off, which
 * cuts it off from later page changes.
 */
#include "report/model/qvbDMPClass.h"

#include <cmath>

#include "classlib/core/Strings.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbDsgnIntf.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbXML.h"

namespace {
// Whole cells: to the nearest (ties to even) or cut toward zero.
Extended RoundCells(Extended value, Extended cell) { return std::nearbyint(value / cell) * cell; }
// With 9.6 pixel cells, 25 is about 2.6 cells: RoundCells gives 28.8 and TruncCells 19.2.
Extended TruncCells(Extended value, Extended cell) { return std::trunc(value / cell) * cell; }

// Courier New 12 with the styles a character printer shares with a font.
void ResetPrinterFont(TFont* font, TqvbDMPFontStyles styles)
{
    // The handler is taken off while the font is rebuilt, so the name, size and style changes
    // below notify nobody; it goes back on at the end.
    const TNotifyEvent onChange = font->OnChange;
    font->OnChange = TNotifyEvent();
    font->SetName("Courier New");
    font->SetSize(12);
    // Only bold, italic and underline reach the font. The other printer styles, such as
    // fsxCondensed, live in the style set alone and change nothing here.
    TFontStyles s;
    if (styles.Contains(fsxBold))
        s.Include(fsBold);
    if (styles.Contains(fsxItalic))
        s.Include(fsItalic);
    if (styles.Contains(fsxUnderline))
        s.Include(fsUnderline);
    font->SetStyle(s);
    font->OnChange = onChange;
}

TqvbDMPPage* DotMatrixPageOf(TqvbComponent* object)
{
    // Null when the object is on no page or on an ordinary one; callers then keep the style they
    // have.
    return dynamic_cast<TqvbDMPPage*>(object->GetPage());
}

void AddFontStyle(TqvbDMPFontStyles own, TqvbComponent* source, TqvbDMPFontStyles theirs, String& text)
{
    // The style is written as the set's bit mask, and only when there is no source to compare with
    // or the source's mask differs.
    if (!source || own.Mask() != theirs.Mask())
        text += " FontStyle=\"" + IntToStr(static_cast<Int64>(own.Mask())) + "\"";
}

// A source of another class counts as having no styles, so an object without styles then writes no
// FontStyle attribute.
template <class T>
TqvbDMPFontStyles SourceFontStyle(TqvbComponent* source)
{
    auto* s = dynamic_cast<T*>(source);
    return s ? s->FontStyle() : TqvbDMPFontStyles();
}
} // namespace

// TqvbDMPMemoView ------------------------------------------------------------------------------

TqvbDMPMemoView::TqvbDMPMemoView(TComponent* owner) : TqvbCustomMemoView(owner)
{
    // The base constructors took the parent's font before this class's
    // SetParentFont could run: the page's printer styles are taken here.
    SetParentFont(true);
    // Must follow SetParentFont: the font is built from fontStyle_, which that call may just have
    // taken from the page.
    ResetFont();
}

void TqvbDMPMemoView::ResetFont()
{
    ResetPrinterFont(Font(), fontStyle_);
    // Extra spacing or inner gaps would push the characters off the cell grid.
    SetCharSpacing(0);
    SetLineSpacing(1);
    SetGapX(0);
    SetGapY(0);
}

void TqvbDMPMemoView::SetFontStyle(TqvbDMPFontStyles value)
{
    // SetParentFont(false) leaves fontStyle_ alone, so the new value survives it. ResetFont comes
    // last because it builds the font from that value.
    fontStyle_ = value;
    SetParentFont(false);
    ResetFont();
}

void TqvbDMPMemoView::SetLeft(Extended value)
{
    // A right-aligned object is cut to the cell on its left, so that snapping does not push it
    // further right: 105 becomes 96, where rounding would give 105.6.
    TqvbCustomMemoView::SetLeft(Align() == baRight ? TruncCells(value, qvbCharX) : RoundCells(value, qvbCharX));
}

void TqvbDMPMemoView::SetTop(Extended value) { TqvbCustomMemoView::SetTop(RoundCells(value, qvbCharY)); }
void TqvbDMPMemoView::SetWidth(Extended value) { TqvbCustomMemoView::SetWidth(RoundCells(value, qvbCharX)); }
void TqvbDMPMemoView::SetHeight(Extended value) { TqvbCustomMemoView::SetHeight(RoundCells(value, qvbCharY)); }

void TqvbDMPMemoView::SetParentFont(bool value)
{
    TqvbCustomMemoView::SetParentFont(value);
    // Only switching on copies the page's style. Switching off keeps the current one as the
    // object's own starting point.
    if (value)
        if (TqvbDMPPage* page = DotMatrixPageOf(this))
            fontStyle_ = page->FontStyle();
}

String TqvbDMPMemoView::GetKindName() const { return ::GetText("obDMPText"); }

void TqvbDMPMemoView::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbCustomMemoView::DiffAttributes(source, text);
    AddFontStyle(fontStyle_, source, SourceFontStyle<TqvbDMPMemoView>(source), text);
}

void TqvbDMPMemoView::PaintFrame()
{
    // The frame runs through the middle of the cells around the text.
    const int x = X, y = Y, x1 = X1, y1 = Y1;
    // The corner fields are moved out by half a cell for the base call only. At scale 1 and offset
    // 0, a text at left 96 with width 192 gets X = 91 (from 91.2) and X1 = 293 (from 292.8).
    X = static_cast<int>(std::nearbyint((GetAbsLeft() - qvbCharX / 2) * ScaleX + OffsetX));
    Y = static_cast<int>(std::nearbyint((GetAbsTop() - qvbCharY / 2) * ScaleY + OffsetY));
    X1 = static_cast<int>(std::nearbyint((GetAbsLeft() + Width() + qvbCharX / 2) * ScaleX + OffsetX));
    Y1 = static_cast<int>(std::nearbyint((GetAbsTop() + Height() + qvbCharY / 2) * ScaleY + OffsetY));
    TqvbCustomMemoView::PaintFrame();
    // The object's own corners come back, so that code running after the frame does not see the
    // widened ones.
    X = x;
    Y = y;
    X1 = x1;
    Y1 = y1;
}

// Calculated sizes are rounded as the setters round them, so a result can be stored without
// changing again: 45 becomes 51, three lines.
Extended TqvbDMPMemoView::CalcHeight() { return RoundCells(TqvbCustomMemoView::CalcHeight(), qvbCharY); }
Extended TqvbDMPMemoView::CalcWidth() { return RoundCells(TqvbCustomMemoView::CalcWidth(), qvbCharX); }

void TqvbDMPMemoView::Publish(TPublisher& p)
{
    using M = TqvbDMPMemoView;
    p.Property("AutoWidth", &M::AutoWidth, &M::SetAutoWidth).Default(false);
    p.Property("AllowExpressions", &M::AllowExpressions, &M::SetAllowExpressions).Default(true);
    p.Property("DataField", &M::DataField, &M::SetDataField);
    p.Property("DataSet", &M::DataSet, &M::SetDataSet);
    p.Property("DataSetName", &M::GetDataSetName, &M::SetDataSetName);
    p.Property("DisplayFormat", &M::DisplayFormat, &M::SetDisplayFormat);
    p.Property("ExpressionDelimiters", &M::ExpressionDelimiters, &M::SetExpressionDelimiters)
        .Stored(&M::IsExpressionDelimitersStored);
    p.Property("FlowTo", &M::FlowTo, &M::SetFlowTo);
    // Stored only while ParentFont is off. Reading it goes through SetFontStyle, which turns
    // ParentFont off as well, so the two properties agree after loading.
    p.Property("FontStyle", &M::FontStyle, &M::SetFontStyle).Stored(&M::IsFontStyleStored);
    p.Property("Frame", &M::Frame, &M::SetFrame);
    p.Property("HAlign", &M::HAlign, &M::SetHAlign).Default(haLeft);
    p.Property("HideZeros", &M::HideZeros, &M::SetHideZeros).Default(false);
    p.Property("Memo", &M::Memo, &M::SetMemo);
    p.Property("ParentFont", &TqvbComponent::ParentFont, &TqvbComponent::SetParentFont).Default(true);
    p.Property("RTLReading", &M::RTLReading, &M::SetRTLReading).Default(false);
    p.Property("SuppressRepeated", &M::SuppressRepeated, &M::SetSuppressRepeated).Default(false);
    p.Property("TruncOutboundText", &M::TruncOutboundText, &M::SetTruncOutboundText).Default(false);
    p.Property("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
    p.Property("VAlign", &M::VAlign, &M::SetVAlign).Default(vaTop);
}

// TqvbDMPLineView ------------------------------------------------------------------------------

TqvbDMPLineView::TqvbDMPLineView(TComponent* owner) : TqvbCustomLineView(owner)
{
    // A new line runs through the middle of its first cell at once: left at
    // the band's corner it would be off the grid, and would move when the
    // report is read back, since every setter snaps.
    SetLeft(Left());
    SetTop(Top());
    SetWidth(Width());
    // As for the text: the page's printer styles, which the base
    // constructors could not take yet.
    SetParentFont(true);
}

void TqvbDMPLineView::SetFontStyle(TqvbDMPFontStyles value)
{
    // Unlike the text object, a line rebuilds no font here; the style set is all that changes.
    fontStyle_ = value;
    SetParentFont(false);
}

void TqvbDMPLineView::SetLeft(Extended value)
{
    // A line runs through the middle of a cell.
    const Extended half = qvbCharX / 2;
    // Three cases, shown with 9.6 cells. A negative value is cut toward zero and moved half a cell
    // left: -12 gives -14.4. A right-aligned line is rounded and moved half a cell left: 105 gives
    // 100.8. Otherwise the value is cut and moved half a cell right: 20 gives 24, and 24 gives 24
    // again, so saving and loading does not shift the line.
    if (value < 0)
        value = TruncCells(value, qvbCharX) - half;
    else if (Align() == baRight)
        value = RoundCells(value, qvbCharX) - half;
    else
        value = TruncCells(value, qvbCharX) + half;
    TqvbCustomLineView::SetLeft(value);
}

void TqvbDMPLineView::SetTop(Extended value)
{
    // Cutting before adding the half keeps a line in the row it was put in: 20 gives 25.5, and
    // 25.5 stays 25.5.
    TqvbCustomLineView::SetTop(TruncCells(value, qvbCharY) + qvbCharY / 2);
}

void TqvbDMPLineView::SetWidth(Extended value)
{
    // A line stretched to the full width is cut, since rounding up could carry it past the room it
    // was given: 105 becomes 96 rather than 105.6.
    TqvbCustomLineView::SetWidth(Align() == baWidth ? TruncCells(value, qvbCharX) : RoundCells(value, qvbCharX));
}

void TqvbDMPLineView::SetParentFont(bool value)
{
    TqvbCustomLineView::SetParentFont(value);
    if (value)
        if (TqvbDMPPage* page = DotMatrixPageOf(this))
            fontStyle_ = page->FontStyle();
}

String TqvbDMPLineView::GetKindName() const { return ::GetText("obDMPLine"); }

void TqvbDMPLineView::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbCustomLineView::DiffAttributes(source, text);
    AddFontStyle(fontStyle_, source, SourceFontStyle<TqvbDMPLineView>(source), text);
}

void TqvbDMPLineView::Publish(TPublisher& p)
{
    using L = TqvbDMPLineView;
    p.Property("FontStyle", &L::FontStyle, &L::SetFontStyle).Stored(&L::IsFontStyleStored);
    p.Property("ParentFont", &TqvbComponent::ParentFont, &TqvbComponent::SetParentFont).Default(true);
}

// TqvbDMPCommand -------------------------------------------------------------------------------

void TqvbDMPCommand::SetLeft(Extended value) { TqvbView::SetLeft(RoundCells(value, qvbCharX)); }
// Only the position snaps; this class leaves width and height to the base setters.
void TqvbDMPCommand::SetTop(Extended value) { TqvbView::SetTop(RoundCells(value, qvbCharY)); }

String TqvbDMPCommand::GetKindName() const { return ::GetText("obDMPCmd"); }

void TqvbDMPCommand::DiffAttributes(TqvbComponent* source, String& text)
{
    TqvbView::DiffAttributes(source, text);
    // Null for a missing source and for one of another class; the command is then written even if
    // it is empty.
    auto* s = dynamic_cast<TqvbDMPCommand*>(source);
    if (!s || s->Command != Command)
        text += " Command=\"" + EscapeXMLText(Command) + "\"";
}

void TqvbDMPCommand::Publish(TPublisher& p)
{
    p.Property("Command", &TqvbDMPCommand::Command, &TqvbDMPCommand::Command);
}

// TqvbDMPPage ----------------------------------------------------------------------------------

TqvbDMPPage::TqvbDMPPage(TComponent* owner) : TqvbReportPage(owner)
{
    // No styles are set yet, so this gives the page plain Courier New 12.
    ResetFont();
    // The base constructor chose its paper before this page could snap it.
    SnapPaper(&RoundCells);
}

void TqvbDMPPage::ResetFont() { ResetPrinterFont(Font(), fontStyle_); }

void TqvbDMPPage::SetFontStyle(TqvbDMPFontStyles value)
{
    // The order matters: objects ask the page for its style while PassFontStyle runs, so the new
    // value has to be in place before that.
    fontStyle_ = value;
    ResetFont();
    PassFontStyle();
}

void TqvbDMPPage::Loaded()
{
    TqvbReportPage::Loaded();
    PassFontStyle();
}

void TqvbDMPPage::PassFontStyle()
{
    // Calling SetParentFont(true) on an object where it is already on is deliberate: the call
    // makes text and line objects read the page's style again. Objects with ParentFont off keep
    // their own.
    for (TqvbComponent* c : GetAllObjects())
        if (c != this && c->ParentFont())
            c->SetParentFont(true);
}

// The function passed in picks the rounding: to the nearest cell for sizes that are set, cut for
// the printer's defaults. Both extents go through SetPaperExtent because SetPaperWidth and
// SetPaperHeight call this method and would recurse without end.
void TqvbDMPPage::SnapPaper(Extended (*cells)(Extended, Extended))
{
    // Whole cells across and down, kept in millimetres. Setting one extent
    // snaps both: a page turned by its orientation holds extents of the
    // other cell size, and the page stays whole cells either way.
    SetPaperExtent(cells(PaperWidth() * qvbMillimetre, qvbCharX) / qvbMillimetre,
                   cells(PaperHeight() * qvbMillimetre, qvbCharY) / qvbMillimetre);
    // The page's size is taken from the paper again, now that the extents have changed.
    SizeFromPaper();
}

void TqvbDMPPage::SetPaperWidth(Extended value)
{
    TqvbReportPage::SetPaperWidth(value);
    SnapPaper(&RoundCells);
}

void TqvbDMPPage::SetPaperHeight(Extended value)
{
    TqvbReportPage::SetPaperHeight(value);
    SnapPaper(&RoundCells);
}

void TqvbDMPPage::SetPaperSize(int value)
{
    // The chosen paper is snapped as well, so its extents can differ a little from the nominal
    // ones.
    TqvbReportPage::SetPaperSize(value);
    SnapPaper(&RoundCells);
}

void TqvbDMPPage::TakePrinterDefaults()
{
    TqvbReportPage::TakePrinterDefaults();
    // The base call comes first because its margins are replaced here: one cell at each side and
    // one line at top and bottom, converted to millimetres.
    LeftMargin = RightMargin = qvbCharX / qvbMillimetre;
    TopMargin = BottomMargin = qvbCharY / qvbMillimetre;
    // Cut rather than rounded, so the page never comes out larger than the paper the printer
    // reported.
    SnapPaper(&TruncCells);
}

void TqvbDMPPage::Publish(TPublisher& p)
{
    p.Property("FontStyle", &TqvbDMPPage::FontStyle, &TqvbDMPPage::SetFontStyle);
}

// Registration ---------------------------------------------------------------------------------

void RegisterDotMatrixClasses()
{
    // The page is registered as a class only; it does not join the object registry as the three
    // objects below do.
    RegisterClass(TqvbDMPPage::StaticClass());
    // Category 8: the dot-matrix objects of the designer's palette.
    TqvbObjectCollection* registry = GetObjectRegistry();
    registry->AddObjectClass(TqvbDMPMemoView::StaticClass(), nullptr, 8, 2);
    registry->AddObjectClass(TqvbDMPLineView::StaticClass(), nullptr, 8, 5);
    registry->AddObjectClass(TqvbDMPCommand::StaticClass(), nullptr, 8, 21);
}

void UnregisterDotMatrixClasses()
{
    TqvbObjectCollection* registry = GetObjectRegistry();
    // Undone in the reverse order of registration, the page class last.
    registry->RemoveObjectClass(TqvbDMPCommand::StaticClass());
    registry->RemoveObjectClass(TqvbDMPLineView::StaticClass());
    registry->RemoveObjectClass(TqvbDMPMemoView::StaticClass());
    UnRegisterClass(TqvbDMPPage::StaticClass());
}

Extended DotMatrixBottomAllowance(TqvbComponent* object)
{
    auto* memo = dynamic_cast<TqvbDMPMemoView*>(object);
    // A full line of 17, not the half line the frame needs, so that heights stay whole lines.
    // Null, other objects and texts without a bottom frame line give 0.
    return memo && memo->Frame()->Typ().Contains(ftBottom) ? qvbCharY : 0;
}
