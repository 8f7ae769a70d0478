#pragma once
// The report object that prints formatted text given as RTF. Its content
// lives in a hidden rich-edit control, which does everything: loading and
// saving, replacing bracketed expressions, measuring, splitting across pages
// and drawing. Report lengths are pixels at 96 per inch, the control's are
// twips: one pixel is 15 twips.
#include "report/model/qvbMemo.h"

class TVkRichEdit;
class TMemoryStream;
class TMetafile;

class TqvbRichView : public TqvbStretcheable {
    XMLT_CLASS(TqvbRichView, TqvbStretcheable)

    explicit TqvbRichView(TComponent* owner);
    ~TqvbRichView() override;

    TVkRichEdit* RichEdit() const { return richEdit_; }

    bool AllowExpressions() const { return allowExpressions_; }
    void SetAllowExpressions(bool value) { allowExpressions_ = value; }
    const String& ExpressionDelimiters() const { return expressionDelimiters_; }
    void SetExpressionDelimiters(const String& value) { expressionDelimiters_ = value; }
    bool IsExpressionDelimitersStored() const { return expressionDelimiters_ != "[,]"; }
    TqvbRichView* FlowTo() const { return flowTo_; }
    void SetFlowTo(TqvbRichView* value);
    Extended GapX() const { return gapX_; }
    void SetGapX(Extended value) { gapX_ = value; }
    Extended GapY() const { return gapY_; }
    void SetGapY(Extended value) { gapY_ = value; }
    bool Wysiwyg() const { return wysiwyg_; }
    void SetWysiwyg(bool value) { wysiwyg_ = value; }

    String GetKindName() const override;
    void DrawOnCanvas(TCanvas* canvas, Extended scaleX, Extended scaleY, Extended offsetX, Extended offsetY) override;
    void PrepareForPrint() override;
    void FetchData() override;
    void RestoreAfterPrint() override;
    void GetPlainText(WideString& text) override;
    Extended CalcHeight() override;
    void BeginSplit() override;
    Extended TakeNextPart() override;

    // The object's content rendered at the reference device's resolution;
    // the caller frees it.
    TMetafile* CreateMetafile();

    XMLT_PUBLISHED;

protected:
    void DefineProperties(TFiler* filer) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    void ReadRichEdit(TStream* stream);
    void WriteRichEdit(TStream* stream);
    void ExpandRichExpressions();
    bool UsesPrinterCanvas() const;
    // GapX and GapY as the object lays out and paints with them.
    Extended UsedGapX() const;
    Extended UsedGapY() const;

    TVkRichEdit* richEdit_;
    bool allowExpressions_ = true;
    String expressionDelimiters_ = "[,]";
    TqvbRichView* flowTo_ = nullptr;
    Extended gapX_ = 2;
    Extended gapY_ = 1;
    bool wysiwyg_ = true;
    // The text being output while the object is split. It is kept in a
    // control of its own rather than as RTF reloaded per part, and parts
    // are read from it at splitTaken_, so a long text is streamed and laid
    // out about once, not once per part. Made on the first split.
    TVkRichEdit* SplitRemainder();
    // Copies the first count characters of what is left of the split text
    // into the object's own control, all of it when count is -1.
    void TakeFromSplitRemainder(int count);
    // The text left after the last part taken, as RTF.
    void SaveSplitRemainder(TStream* stream);

    TMemoryStream* savedContent_;
    TVkRichEdit* splitRemainder_ = nullptr;
    int splitTaken_ = 0; // characters of the split text already output
    bool continuesParagraph_ = false;
    int lastPartLength_ = 0;
};

// Copies the whole content of one rich-edit control into another.
void CopyRichContent(TVkRichEdit* source, TVkRichEdit* target);
// The position of text (1-based) in the control's characters: CR LF pairs
// of the window text count one character each.
int CountLineBreakChars(const String& text, int n);
// Sub in text from position from (1-based) on; 0 when absent.
int FindFrom(const String& sub, const String& text, int from);
