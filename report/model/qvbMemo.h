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
    void GetPlainText(WideString& text) override;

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
