#pragma once
// Objects for character printers: a page and text, line and command objects
// that live on a grid of character cells and carry printer font styles
// instead of a free font.
#include "report/model/qvbBands.h"
#include "report/model/qvbMemo.h"
#include "report/model/qvbShapes.h"

// One character cell in report pixels.
inline constexpr Extended qv1CharX = 9.6;
inline constexpr Extended qv1CharY = 17;
// Palette category of the dot-matrix objects.
inline constexpr Byte qvbCategoryDMP = 8;

XMLT_ENUM(TqvbDMPFontStyle, fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide,
          fsx12cpi, fsx15cpi)
XMLT_SET(TqvbDMPFontStyles, TqvbDMPFontStyle)

class TqvbDMPMemoView : public TqvbCustomMemoView {
    XMLT_CLASS(TqvbDMPMemoView, TqvbCustomMemoView)

    explicit TqvbDMPMemoView(TComponent* owner);

    TqvbDMPFontStyles FontStyle() const { return fontStyle_; }
    // Leaves the page's styles and takes the printer font of these.
    void SetFontStyle(TqvbDMPFontStyles value);
    bool IsFontStyleStored() const { return !ParentFont(); }
    bool TruncOutboundText() const { return truncOutboundText_; }
    void SetTruncOutboundText(bool value) { truncOutboundText_ = value; }

    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    void SetWidth(Extended value) override;
    void SetHeight(Extended value) override;
    void SetParentFont(bool value) override;
    String GetKindName() const override;
    void DiffAttributes(TqvbComponent* source, String& text) override;
    void PaintFrame() override;
    Extended CalcHeight() override;
    Extended CalcWidth() override;

    XMLT_PUBLISHED;

private:
    void ResetFont();

    TqvbDMPFontStyles fontStyle_;
    bool truncOutboundText_ = false;
};

class TqvbDMPLineView : public TqvbCustomLineView {
    XMLT_CLASS(TqvbDMPLineView, TqvbCustomLineView)

    explicit TqvbDMPLineView(TComponent* owner) : TqvbCustomLineView(owner) {}

    TqvbDMPFontStyles FontStyle() const { return fontStyle_; }
    void SetFontStyle(TqvbDMPFontStyles value);
    bool IsFontStyleStored() const { return !ParentFont(); }

    // A line runs through the middle of its cells.
    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    void SetWidth(Extended value) override;
    void SetParentFont(bool value) override;
    String GetKindName() const override;
    void DiffAttributes(TqvbComponent* source, String& text) override;

    XMLT_PUBLISHED;

private:
    TqvbDMPFontStyles fontStyle_;
};

// Text sent to the printer as it stands, at its place on the grid.
class TqvbDMPCommand : public TqvbView {
    XMLT_CLASS(TqvbDMPCommand, TqvbView)

    explicit TqvbDMPCommand(TComponent* owner) : TqvbView(owner) {}

    const String& Command() const { return command_; }
    void SetCommand(const String& value) { command_ = value; }

    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    String GetKindName() const override;
    void DiffAttributes(TqvbComponent* source, String& text) override;

    XMLT_PUBLISHED;

private:
    String command_;
};

// Paper sized in whole character cells.
class TqvbDMPPage : public TqvbReportPage {
    XMLT_CLASS(TqvbDMPPage, TqvbReportPage)

    explicit TqvbDMPPage(TComponent* owner);

    TqvbDMPFontStyles FontStyle() const { return fontStyle_; }
    // Also hands the new page font to every object that follows it.
    void SetFontStyle(TqvbDMPFontStyles value);

    void SetPaperWidth(Extended value) override;
    void SetPaperHeight(Extended value) override;
    void SetPaperSize(int value) override;
    // Cell-sized margins and the printer's paper cut to whole cells.
    void TakePrinterDefaults() override;
    void Loaded() override;

    XMLT_PUBLISHED;

private:
    void ResetFont();
    void ApplyPageFont();
    static Extended Snap(Extended mm, Extended cell, bool truncate);
    void SnapPaper(bool truncate);

    TqvbDMPFontStyles fontStyle_;
};

// How much a dot-matrix text object adds below a band's content: one cell
// for the bottom frame line, which is drawn in the cell under the text.
Extended qvbDMPBottomAllowance(const TqvbComponent* object);

// Registers the page for streaming and the three objects with the object
// registry; the unit's start-up does it too.
void RegisterDMPClasses();
