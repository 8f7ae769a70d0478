#pragma once
// Reports for character printers: a page and text, line and command
// objects on a grid of character cells, 9.6 pixels wide (10 characters per
// inch) and 17 pixels high (one line), with printer font styles in place of
// a free font.
#include "report/model/qvbBands.h"
#include "report/model/qvbShapes.h"

inline constexpr Extended qvbCharX = 9.6;
inline constexpr Extended qvbCharY = 17;

XMLT_ENUM(TqvbDMPFontStyle, fsxBold, fsxItalic, fsxUnderline, fsxSuperScript, fsxSubScript, fsxCondensed, fsxWide,
          fsx12cpi, fsx15cpi)
XMLT_SET(TqvbDMPFontStyles, TqvbDMPFontStyle)

class TqvbDMPMemoView : public TqvbCustomMemoView {
    XMLT_CLASS(TqvbDMPMemoView, TqvbCustomMemoView)

    explicit TqvbDMPMemoView(TComponent* owner);

    TqvbDMPFontStyles FontStyle() const { return fontStyle_; }
    void SetFontStyle(TqvbDMPFontStyles value);
    bool TruncOutboundText() const { return truncOutboundText_; }
    void SetTruncOutboundText(bool value) { truncOutboundText_ = value; }
    bool IsFontStyleStored() const { return !ParentFont(); }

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

    explicit TqvbDMPLineView(TComponent* owner);

    TqvbDMPFontStyles FontStyle() const { return fontStyle_; }
    void SetFontStyle(TqvbDMPFontStyles value);
    bool IsFontStyleStored() const { return !ParentFont(); }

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

class TqvbDMPCommand : public TqvbView {
    XMLT_CLASS(TqvbDMPCommand, TqvbView)

    explicit TqvbDMPCommand(TComponent* owner) : TqvbView(owner) {}

    // Text sent to the printer as it stands.
    String Command;

    void SetLeft(Extended value) override;
    void SetTop(Extended value) override;
    String GetKindName() const override;
    void DiffAttributes(TqvbComponent* source, String& text) override;

    XMLT_PUBLISHED;
};

class TqvbDMPPage : public TqvbReportPage {
    XMLT_CLASS(TqvbDMPPage, TqvbReportPage)

    explicit TqvbDMPPage(TComponent* owner);

    TqvbDMPFontStyles FontStyle() const { return fontStyle_; }
    // Objects that take their font from the page take this one too.
    void SetFontStyle(TqvbDMPFontStyles value);

    void SetPaperWidth(Extended value) override;
    void SetPaperHeight(Extended value) override;
    void SetPaperSize(int value) override;
    void TakePrinterDefaults() override;
    // Objects are read after the page's own style: they take it now.
    void Loaded() override;

    XMLT_PUBLISHED;

private:
    void ResetFont();
    void PassFontStyle();
    void SnapPaper(Extended (*cells)(Extended, Extended));

    TqvbDMPFontStyles fontStyle_;
};

// Registers the page class for streaming and the three objects with the
// object registry; the reverse at shut-down.
void RegisterDotMatrixClasses();
void UnregisterDotMatrixClasses();
// What a band's content gains at its bottom, and what a text object that
// fills the band gives up, for the bottom frame line of a dot-matrix text
// object: it is drawn half a line below the text.
Extended DotMatrixBottomAllowance(TqvbComponent* object);
