#pragma once
// Text objects: wide lines filled from a data field or by replacing every
// bracketed expression with its value (with an optional " #" format
// suffix), a highlight switched by a condition, two-pass placeholders for
// the page total and the copy name.
#include "report/model/qvbDrawText.h"
#include "report/model/qvbUnicodeUtils.h"
#include "report/model/qvbView.h"

XMLT_ENUM(TqvbStretchMode, smDontStretch, smActualHeight, smMaxHeight)
XMLT_ENUM_INFO(TqvbHAlign, haLeft, haRight, haCenter, haBlock)
XMLT_ENUM_INFO(TqvbVAlign, vaTop, vaBottom, vaCenter)

class TqvbStyleItem;

// Views whose height can follow their content.
class TqvbStretcheable : public TqvbView {
    XMLT_CLASS(TqvbStretcheable, TqvbView)

    explicit TqvbStretcheable(TComponent* owner) : TqvbView(owner) {}

    TqvbStretchMode StretchMode() const { return stretchMode_; }
    void SetStretchMode(TqvbStretchMode value) { stretchMode_ = value; }

    virtual Extended CalcHeight() { return Height(); }
    virtual Extended TakeNextPart() { return 0; }
    virtual void BeginSplit() {}
    // As TakeNextPart, but the first unit of the content (a text line) is
    // taken even when it is taller than the object: on an otherwise empty
    // page nothing would ever fit better, so it prints clipped instead of
    // moving on for ever. Objects that cannot cut smaller take a plain part.
    virtual Extended TakeNextPartForced() { return TakeNextPart(); }
    // Objects that know what is left of their content after the parts taken
    // so far say so; for the others the engine goes by the heights alone.
    virtual bool TracksParts() const { return false; }
    virtual bool HasMoreParts() const { return false; }

private:
    TqvbStretchMode stretchMode_ = smDontStretch;
};

class TqvbCustomMemoView : public TqvbStretcheable {
    XMLT_CLASS(TqvbCustomMemoView, TqvbStretcheable)

    explicit TqvbCustomMemoView(TComponent* owner);
    ~TqvbCustomMemoView() override;

    bool AllowExpressions() const { return allowExpressions_; }
    void SetAllowExpressions(bool value) { allowExpressions_ = value; }
    bool AllowHTMLTags() const { return allowHTMLTags_; }
    void SetAllowHTMLTags(bool value) { allowHTMLTags_ = value; }
    bool AutoWidth() const { return autoWidth_; }
    void SetAutoWidth(bool value) { autoWidth_ = value; }
    Extended CharSpacing() const { return charSpacing_; }
    void SetCharSpacing(Extended value) { charSpacing_ = value; }
    bool Clipped() const { return clipped_; }
    void SetClipped(bool value) { clipped_ = value; }
    TqvbFormat* DisplayFormat() const { return displayFormat_; }
    void SetDisplayFormat(TqvbFormat* value) { displayFormat_->Assign(value); }
    const String& ExpressionDelimiters() const { return expressionDelimiters_; }
    void SetExpressionDelimiters(const String& value) { expressionDelimiters_ = value; }
    TqvbCustomMemoView* FlowTo() const { return flowTo_; }
    void SetFlowTo(TqvbCustomMemoView* value);
    bool FirstParaBreak() const { return firstParaBreak_; }
    void SetFirstParaBreak(bool value) { firstParaBreak_ = value; }
    Extended GapX() const { return gapX_; }
    void SetGapX(Extended value) { gapX_ = value; }
    Extended GapY() const { return gapY_; }
    void SetGapY(Extended value) { gapY_ = value; }
    TqvbHAlign HAlign() const { return hAlign_; }
    void SetHAlign(TqvbHAlign value) { hAlign_ = value; }
    bool HideZeros() const { return hideZeros_; }
    void SetHideZeros(bool value) { hideZeros_ = value; }
    TqvbHighlight* Highlight() const { return highlight_; }
    void SetHighlight(TqvbHighlight* value) { highlight_->Assign(value); }
    bool LastParaBreak() const { return lastParaBreak_; }
    void SetLastParaBreak(bool value) { lastParaBreak_ = value; }
    Extended LineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(Extended value) { lineSpacing_ = value; }
    TqvbWideStringList* Memo() const { return memo_; }
    void SetMemo(TqvbWideStringList* value) { memo_->Assign(value); }
    Extended ParagraphGap() const { return paragraphGap_; }
    void SetParagraphGap(Extended value) { paragraphGap_ = value; }
    int Rotation() const { return rotation_; }
    void SetRotation(int value) { rotation_ = value % 360; }
    bool RTLReading() const { return rtlReading_; }
    void SetRTLReading(bool value) { rtlReading_ = value; }
    const String& Style() const { return style_; }
    // Applies the named style of the report (colour, font, frame).
    void SetStyle(const String& value);
    bool SuppressRepeated() const { return suppressRepeated_; }
    void SetSuppressRepeated(bool value) { suppressRepeated_ = value; }
    bool Underlines() const { return underlines_; }
    void SetUnderlines(bool value) { underlines_ = value; }
    TqvbVAlign VAlign() const { return vAlign_; }
    void SetVAlign(TqvbVAlign value) { vAlign_ = value; }
    const Variant& Value() const { return value_; }
    void SetValue(const Variant& value) { value_ = value; }
    bool WordBreak() const { return wordBreak_; }
    void SetWordBreak(bool value) { wordBreak_ = value; }
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool value) { wordWrap_ = value; }
    bool Wysiwyg() const { return wysiwyg_; }
    void SetWysiwyg(bool value) { wysiwyg_ = value; }
    int TotalPages = 0;
    int CopyNo = 0;
    // Filled by ComputeDrawRect.
    TRect TextRect{};
    // Printer zoom; the printing code sets it while it prints.
    Extended OutputScale = 1;

    // The whole text, lines separated by CR LF.
    WideString GetText() const;
    void SetText(const WideString& value);

    bool IsExpressionDelimitersStored() const { return expressionDelimiters_ != "[,]"; }
    bool IsLineSpacingStored() const { return lineSpacing_ != 2; }
    bool IsGapXStored() const { return gapX_ != 2; }
    bool IsGapYStored() const { return gapY_ != 1; }
    bool IsParagraphGapStored() const { return paragraphGap_ != 0; }
    bool IsCharSpacingStored() const { return charSpacing_ != 0; }
    bool IsHighlightStored() const;

    void DiffAttributes(TqvbComponent* source, String& text) override;
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    void PrepareForPrint() override;
    void FetchData() override;
    void RestoreAfterPrint() override;
    // At the end of a run: a FlowTo target whose band never printed gets
    // back what the flow changed.
    void EndFlow();
    void GetPlainText(WideString& text) override;
    // Also computes TextRect: the area inside the frame lines and gaps.
    void ComputeDrawRect(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX,
                         Extended offsetY) override;
    // Height the text needs at the current width, gaps and frame included.
    Extended CalcHeight() override;
    // Keeps the lines that fit the current height; answers the height of
    // the object left unused by them, or Height when not even one line fits.
    Extended TakeNextPart() override;
    Extended TakeNextPartForced() override;
    void BeginSplit() override;
    bool TracksParts() const override { return true; }
    bool HasMoreParts() const override { return !partHead_.empty() || partStart_ < partText_.size(); }
    // Width the text needs on one line per paragraph, gaps and frame included.
    virtual Extended CalcWidth();

    void EvaluateExpression(const WideString& expression, WideString& result);
    void FormatValue(const Variant& value, TqvbFormat* format, WideString& result);
    // Puts the page total and copy name into their placeholders.
    void FillTwoPassTags(WideString& text) const;
    void ResetRepeatMemory() { lastValue_ = Variant(String()); }
    void ApplyStyleItem(TqvbStyleItem* item);

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ExpandText();
    WideString ValueToText(const Variant& value) const;
    TqvbDrawText* Drawer() const;
    // Font, options, gaps, AutoWidth and the two text rectangles, then the
    // text; the drawer must be locked.
    void PrepareDrawer(TqvbDrawText* drawer, const TqvbWideStringList* lines, TCanvas* canvas, Extended scaleX,
                       Extended scaleY, Extended offsetX, Extended offsetY);
    // Font (the highlight's while it is active, with its colour), options
    // and gaps.
    void SetDrawerOptions(TqvbDrawText* drawer);
    void DrawUnderlines(TqvbDrawText* drawer);
    Extended VerticalAllowance() const;
    Extended HorizontalAllowance() const;
    Extended TakePart(bool forced);
    // The text a split has still to output.
    WideString RemainingPartText() const;
    // The target of FlowTo keeps its design text, paragraph flags and
    // AllowExpressions through a print, whichever of the two objects is
    // prepared first. The flowed text starts inside a paragraph when the
    // source's cut fell inside one.
    void ReceiveFlow(const WideString& text, bool insideParagraph);

    bool allowExpressions_ = true;
    bool allowHTMLTags_ = false;
    bool autoWidth_ = false;
    Extended charSpacing_ = 0;
    bool clipped_ = true;
    TqvbFormat* displayFormat_;
    String expressionDelimiters_ = "[,]";
    TqvbCustomMemoView* flowTo_ = nullptr;
    bool firstParaBreak_ = false;
    Extended gapX_ = 2, gapY_ = 1;
    TqvbHAlign hAlign_ = haLeft;
    bool hideZeros_ = false;
    TqvbHighlight* highlight_;
    bool lastParaBreak_ = false;
    Extended lineSpacing_ = 2;
    TqvbWideStringList* memo_;
    Extended paragraphGap_ = 0;
    int rotation_ = 0;
    bool rtlReading_ = false;
    String style_;
    bool suppressRepeated_ = false;
    WideString savedText_;
    bool underlines_ = false;
    TqvbVAlign vAlign_ = vaTop;
    Variant value_;
    bool wordBreak_ = false, wordWrap_ = true, wysiwyg_ = true;
    Variant lastValue_ = Variant::Null();
    // The text being split: what is left of it is partHead_ (what the last
    // part laid out and could not keep) followed by partText_ from
    // partStart_ on. lastPartLength_ is how much the last part took.
    WideString partText_;
    std::size_t partStart_ = 0;
    WideString partHead_;
    std::size_t lastPartLength_ = 0;
    bool prepared_ = false;
    bool flowedBeforePrepare_ = false;
    WideString designTextBeforeFlow_;
    bool flowChangedAllow_ = false;
    bool allowBeforeFlow_ = true;
    bool designParaBreaksBeforeFlow_[2] = {false, false};
    bool savedParaBreaks_[2] = {false, false};
};

class TqvbMemoView : public TqvbCustomMemoView {
    XMLT_CLASS(TqvbMemoView, TqvbCustomMemoView)
    explicit TqvbMemoView(TComponent* owner) : TqvbCustomMemoView(owner) {}
    String GetKindName() const override;
    XMLT_PUBLISHED;
};

class TqvbSysMemoView : public TqvbCustomMemoView {
    XMLT_CLASS(TqvbSysMemoView, TqvbCustomMemoView)
    explicit TqvbSysMemoView(TComponent* owner) : TqvbCustomMemoView(owner) {}
    String GetKindName() const override;
    XMLT_PUBLISHED;
};
