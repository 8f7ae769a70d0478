#pragma once
// The report library's own wrapper of the system rich-edit control: the
// control, its character and paragraph attributes, and its lines, which move
// the whole content or the selection in and out of streams and files as RTF
// or plain text. Everything goes through the rich-edit window's messages; the
// control only picks the library and the class, converts units and keeps its
// properties (and content) across re-creation of its window.
#include <functional>

#include "classlib/controls/StdCtrls.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Streams.h"

class TFont;
class TPopupMenu;
class TVkCustomRichEdit;
class TRichEditOleCallback;
struct IRichEditOle;
struct IRichEditOleCallback;
struct _formatrange;
struct tagOLEUIOBJECTPROPSA;

// An OLE call of an embedded object failed.
XMLT_EXCEPTION(EOleError, Exception);

XMLT_ENUM(TRichStreamFormat, sfDefault, sfRichText, sfPlainText)
XMLT_ENUM(TRichStreamMode, smSelection, smPlainRtf, smNoObjects, smUnicode)
XMLT_SET(TRichStreamModes, TRichStreamMode)
XMLT_ENUM(TRichLangOption, rlAutoKeyboard, rlAutoFont, rlImeCancelComplete, rlImeAlwaysSendNotify)
XMLT_SET(TRichLangOptions, TRichLangOption)
XMLT_ENUM(TRichSelectionKind, stText, stObject, stMultiChar, stMultiObject)
XMLT_SET(TRichSelectionKinds, TRichSelectionKind)

// 1 with the old library (or none), 2 with the newer one, 3 with it on NT 5
// and later. Set when the unit starts.
int RichEditLevel();
// Whether the system's control reads the bytes after \binN as data (probed
// once); Wine's reads them as text.
bool RichEditReadsBinaryRuns();
// Raises EReadError when RTF text (one starting "{\rtf") nests its groups
// deeper than the system's control reads; with binaryRunsRead the bytes of
// binary runs count for nothing. Every road text takes into the control
// checks this first, with what the control does.
void CheckRtfNesting(const String& text, bool binaryRunsRead);
// Whether the system's control writes a paragraph's indents as it keeps
// them (the other lines' offset as \li, the first line's indent as \fi)
// rather than as RTF means them, which it reads (probed once); Wine's does.
bool RichEditSwapsWrittenIndents();
// RTF such a control wrote, with every paragraph's \li and \fi as RTF
// means them (qvbRichEditIndents.cpp).
String MendWrittenIndents(const String& rtf);

// Moves bytes between a stream and the control; a descendant may convert.
class TConversion : public TObject {
    XMLT_CLASS(TConversion, TObject)
    TConversion() = default;
    virtual int ConvertReadStream(TStream* stream, char* buffer, int count);
    virtual int ConvertWriteStream(TStream* stream, const char* buffer, int count);
};
using TConversionClass = TClass;

class TVkTextAttributes : public TPersistent {
    XMLT_CLASS(TVkTextAttributes, TPersistent)
    // Kind 0: the default text, 1: the selection, 2: the selection and word.
    TVkTextAttributes(TVkCustomRichEdit* control = nullptr, int kind = 1) : control_(control), kind_(kind) {}

    TFontCharset Charset() const;
    void SetCharset(TFontCharset value);
    TColor Color() const;
    void SetColor(TColor value);
    String FontName() const;
    void SetFontName(const String& value);
    TFontStyles Style() const;
    void SetStyle(TFontStyles value);
    int Size() const;
    void SetSize(int value);
    TFontPitch Pitch() const;
    void SetPitch(TFontPitch value);

    // From a font, another control's attributes, or a detached set of text
    // attributes; to a font or a detached set (read in one message).
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* dest) override;

private:
    // The structure of the library level's size, filled by the control.
    void Read(void* format) const;
    void Write(void* format) const;
    TVkCustomRichEdit* control_;
    int kind_;
};

class TVkParaAttributes : public TPersistent {
    XMLT_CLASS(TVkParaAttributes, TPersistent)
    explicit TVkParaAttributes(TVkCustomRichEdit* control = nullptr) : control_(control) {}

    // 0 left, 1 right, 2 centre, 3 justified.
    int Alignment() const;
    void SetAlignment(int value);
    // Points.
    int FirstIndent() const;
    void SetFirstIndent(int value);
    int LeftIndent() const;
    void SetLeftIndent(int value);
    int RightIndent() const;
    void SetRightIndent(int value);
    int Numbering() const;
    void SetNumbering(int value);
    int Tab(int index) const;
    void SetTab(int index, int value);

    // From another control's paragraph or a detached set of paragraph
    // attributes, written in one message; to a detached set, read in one.
    void Assign(TPersistent* source) override;
    void AssignTo(TPersistent* dest) override;

private:
    void Read(void* format) const;
    void Write(void* format) const;
    TVkCustomRichEdit* control_;
};

// The control's Lines: its text line by line, and streaming.
class TRichEditStrings : public TStrings {
    XMLT_CLASS(TRichEditStrings, TStrings)
    explicit TRichEditStrings(TVkCustomRichEdit* control = nullptr) : control_(control) {}
    ~TRichEditStrings() override;

    int Count() const override;
    String Strings(int index) const override;
    void SetStrings(int index, const String& s) override;
    void Clear() override;
    void Delete(int index) override;
    void Insert(int index, const String& s) override;
    void SetText(const String& text) override;
    void AddStrings(TStrings* strings) override;

    void LoadFromStream(TStream* stream) override;
    void SaveToStream(TStream* stream) override;
    void LoadFromFile(const String& fileName) override;
    void SaveToFile(const String& fileName) override;

    TRichStreamFormat StreamFormat() const { return format_; }
    void SetStreamFormat(TRichStreamFormat value) { format_ = value; }
    TRichStreamModes StreamMode() const { return mode_; }
    void SetStreamMode(TRichStreamModes value) { mode_ = value; }
    TConversion* ConversionObject() const { return conversion_; }
    void SetConversionObject(TConversion* value);

protected:
    void SetUpdateState(bool updating) override;

private:
    TVkCustomRichEdit* control_;
    TRichStreamFormat format_ = sfDefault;
    TRichStreamModes mode_;
    TConversion* conversion_ = nullptr;
};

// Sets the stream format and mode of a control's lines for a while: the old
// ones come back when the object goes, also after an exception.
class TRichStreamSettings {
public:
    TRichStreamSettings(TRichEditStrings* lines, TRichStreamFormat format, TRichStreamModes mode)
        : lines_(lines), format_(lines->StreamFormat()), mode_(lines->StreamMode())
    {
        lines->SetStreamFormat(format);
        lines->SetStreamMode(mode);
    }
    ~TRichStreamSettings()
    {
        lines_->SetStreamFormat(format_);
        lines_->SetStreamMode(mode_);
    }
    TRichStreamSettings(const TRichStreamSettings&) = delete;
    TRichStreamSettings& operator=(const TRichStreamSettings&) = delete;

private:
    TRichEditStrings* lines_;
    TRichStreamFormat format_;
    TRichStreamModes mode_;
};

// A run of the control's characters, from Min up to Max (not included), as
// the control's notifications give it; (-1, -1) for none.
struct TRichCharRange {
    int Min = -1;
    int Max = -1;
    bool operator==(const TRichCharRange&) const = default;
};

using TRichEditURLClickEvent = TMethod<void(TObject* Sender, const String& URLText, TMouseButton Button)>;
using TRichEditProtectChangeEx =
    TMethod<void(TObject* Sender, Cardinal Message, int StartPos, int EndPos, bool& AllowChange)>;
using TRichEditProtectChange = TMethod<void(TObject* Sender, int StartPos, int EndPos, bool& AllowChange)>;
using TRichEditResizeEvent = TMethod<void(TObject* Sender, const TRect& Rect)>;
using TRichEditSaveClipboard = TMethod<void(TObject* Sender, int NumObjects, int NumChars, bool& SaveClipboard)>;
// The class library has no find dialog of its own: a host's find dialog
// hands its text, and itself as a component, to these.
using TRichEditFindErrorEvent = TMethod<void(TObject* Sender, const String& FindText)>;
using TRichEditFindCloseEvent = TMethod<void(TObject* Sender, TComponent* Dialog)>;

class TVkCustomRichEdit : public TCustomMemo {
    XMLT_CLASS(TVkCustomRichEdit, TCustomMemo)

    explicit TVkCustomRichEdit(TComponent* owner);
    ~TVkCustomRichEdit() override;

    TRichEditStrings* Lines() const { return lines_; }
    void SetLines(TStrings* value);
    TVkTextAttributes* SelAttributes() const { return selectionFormat_; }
    TVkTextAttributes* DefAttributes() const { return defaultFormat_; }
    TVkTextAttributes* WordAttributes() const { return wordFormat_; }
    TVkParaAttributes* Paragraph() const { return paragraphFormat_; }

    bool HideSelection() const { return hideSelection_; }
    void SetHideSelection(bool value);
    bool HideScrollBars() const { return hideScrollBars_; }
    void SetHideScrollBars(bool value);
    bool SelectionBar() const { return selectionBar_; }
    void SetSelectionBar(bool value);
    bool AutoURLDetect() const;
    void SetAutoURLDetect(bool value);
    bool WordSelection() const;
    void SetWordSelection(bool value);
    TRichLangOptions LangOptions() const;
    void SetLangOptions(TRichLangOptions value);
    int UndoLimit() const { return undoLimit_; }
    void SetUndoLimit(int value);
    bool PlainText() const { return plainText_; }
    virtual void SetPlainText(bool value);
    bool AllowObjects() const { return allowObjects_; }
    void SetAllowObjects(bool value);
    bool AllowInPlace() const { return allowInPlace_; }
    void SetAllowInPlace(bool value) { allowInPlace_ = value; }
    bool AutoVerbMenu() const { return autoVerbMenu_; }
    void SetAutoVerbMenu(bool value) { autoVerbMenu_ = value; }
    const String& Title() const { return title_; }
    void SetTitle(const String& value);
    TRichStreamFormat StreamFormat() const { return lines_->StreamFormat(); }
    void SetStreamFormat(TRichStreamFormat value) { lines_->SetStreamFormat(value); }
    TRichStreamModes StreamMode() const { return lines_->StreamMode(); }
    void SetStreamMode(TRichStreamModes value) { lines_->SetStreamMode(value); }
    TConversionClass ConverterClass() const { return converterClass_; }
    void SetConverterClass(TConversionClass value) { converterClass_ = value; }
    // Set while the lines replace text: replacing is then not undoable.
    bool ReplacingLines = false;

    // Selection in characters of the control (a paragraph break is one).
    int SelStart();
    void SetSelStart(int value);
    int SelLength();
    void SetSelLength(int value);
    String SelText();
    void SetSelText(const String& value);
    void SelectRange(int start, int end, bool scroll);
    void GetSelectionRange(int& start, int& end);
    String TextBetween(int start, int end);
    WideString WideTextBetween(int start, int end);
    int GetSelTextBuf(char* buffer, int size);
    TPoint GetCaretPos();
    int LineStart(int line);
    int LineLength(int charIndex);
    int LineOfChar(int charIndex);
    TRichSelectionKinds SelectionKinds();
    // Number of characters of the text as the control counts them.
    int TextLength();
    void Clear();
    // Empties the control by making its window anew, the content dropped
    // with the old one: the system's control takes a long text out one
    // paragraph (and, wrapped, one line) at a time, moving the offsets of
    // all that follows each time, so a clear takes the square of the
    // paragraphs. The window's state the control's properties hold comes
    // back with the new window; selection and scrolling start afresh.
    void DropContent();
    // EM_FORMATRANGE: measures (render false) or renders the content from
    // the range's first character into the record's rectangle and answers
    // the first character that did not fit, with rc.bottom moved up to the
    // bottom of what did. A null record frees the formatting cache. Where
    // the system's library leaves the message unimplemented, the control
    // lays the text out in its own window at the screen's resolution and
    // paints it from there (qvbRichFormat.cpp).
    int FormatRange(bool render, _formatrange* range);
    // Prints the whole content on the report library's current printer as
    // one document titled caption, as many pages as it takes.
    void PrintContent(const String& caption);
    // Whether the system's library formats ranges itself.
    static bool SystemFormatsRanges();
    // The window's own layout at a width in screen pixels: the first
    // character whose line does not fit the height, and the height of the
    // lines that do. The window is left showing just those lines.
    struct TLayout {
        int FirstOut = 0;
        int Fitted = 0;
    };
    // A height without limit: the whole text fits.
    static constexpr int kUnlimitedHeight = 0x7FFFFFFF;
    // The widest layout a window takes (a few metres of paper): the
    // system's window coordinates go no further.
    static constexpr int kMaxLayoutWidth = 32000;
    TLayout LayOut(int width, int height);
    // Asked now and then while the control loads or lays out a long text,
    // by a caller whose work can be stopped (a report run passes its Cancel
    // check). With a question set, a long text is laid out a few paragraphs
    // at a time and the question asked between them: the control itself
    // lays out a whole text in one go. Once it answers true the load or
    // layout ends at once and leaves the control empty. stoppedBefore
    // answers, without letting messages through, whether the caller has
    // stopped already: work begun then (a run unwinding after its Cancel:
    // the footers, the summary) runs whole, only the work a stop comes into
    // is cut. A Cancel pressed but not yet heard is heard by the question.
    void SetStopQuestion(std::function<bool()> question, std::function<bool()> stoppedBefore = nullptr)
    {
        stopQuestion_ = std::move(question);
        stoppedBefore_ = std::move(stoppedBefore);
    }
    // A question is set and no steps are under way: a load or layout the
    // question's own message pumping brings about takes the plain road.
    bool HasStopQuestion() const { return stopQuestion_ && !stepping_; }
    bool StopQuestionSet() const { return static_cast<bool>(stopQuestion_); }
    bool StopAsked();
    bool StoppedBefore() const;
    // Makes a change after which the control lays its whole text out again
    // (wrapping to a new width); with a stop question set and a long text,
    // in steps. False: stopped, the control is empty.
    bool RelayOut(const std::function<void()>& change);
    // The steps of RelayOut, once it knows the work may be cut.
    bool LayOutInSteps(const std::function<void()>& change);
    // Gives the text up unwrapped, which costs next to nothing.
    void EmptyUnwrapped();
    // Paints the laid-out lines (width x height layout pixels, characters
    // before firstOut) into the device rectangle, scaled to fill it. A
    // transparent painting leaves what the device holds between the
    // letters; otherwise the control's background colour fills the place.
    void PaintLayout(HDC dc, const TRect& target, int width, int height, int firstOut, bool transparent = false);

    // The link a mouse button went down on, and the button, until a button
    // comes up: on the same link with the same button that is a click.
    TRichCharRange LinkPressRange() const { return linkPressRange_; }
    int LinkPressButton() const { return linkPressButton_; }

    TRichEditURLClickEvent OnURLClick;
    TRichEditProtectChange OnProtectChange;
    TRichEditProtectChangeEx OnProtectChangeEx;
    TRichEditResizeEvent OnResizeRequest;
    TRichEditSaveClipboard OnSaveClipboard;
    TNotifyEvent OnSelectionChange;
    TRichEditFindErrorEvent OnTextNotFound;
    TRichEditFindCloseEvent OnCloseFindDialog;

    // Told by a host's find dialog: its text was not found; it was closed.
    virtual void TextNotFound(const String& findText);
    virtual void FindDialogClosed(TComponent* dialog);

    // OLE state (qvbRichEditOle.cpp).
    IRichEditOle* OleInterface() const { return oleInterface_; }
    // The callback the control's window asks about embedded objects.
    IRichEditOleCallback* OleCallback() const;
    // The context menu: the control's own popup menu, with the selected
    // object's verbs and its properties command when one object is
    // selected; nil when there is nothing to show.
    TPopupMenu* GetPopupMenu();
    // The system's object-properties dialog for the one selected object;
    // true when it ended with OK.
    bool ShowObjectProperties();
    // The dialog routine ShowObjectProperties calls: the system's, unless a
    // host (a test) puts a stand-in here that asks the object and link
    // information what the system's dialog asks. Answers the dialog's code.
    using TObjectPropertiesDialog = unsigned (*)(tagOLEUIOBJECTPROPSA* props);
    static TObjectPropertiesDialog PropertiesDialog;
    // Runs the verb a verb-menu item stands for (its Tag).
    void RunObjectVerb(TObject* sender);
    TPopupMenu* VerbMenu() const { return verbMenu_; }
    void CloseOleObjects();
    // The control holds (or no longer holds) its form's active in-place
    // object: another control of the form that held one gives it up, and
    // the focus comes here.
    void SetOleUIActive(bool active);
    // The form around lost the activation as an MDI child (CM_DOCWINDOWACTIVATE).
    void OleDocumentDeactivated();

protected:
    void CreateParams(TCreateParams& params) override;
    void CreateWindowHandle(const TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& message) override;
    // RTF the system's control cannot read never reaches it, whichever
    // road the text takes (EReadError).
    void SetTextValue(const String& value) override;
    void GuardSentText(const TMessage& message);
    virtual void ResizeRequested(const TRect& rect);
    virtual void SelectionChanged();
    virtual bool ProtectChanging(Cardinal message, int start, int end);
    virtual bool SavingClipboard(int numObjects, int numChars);
    virtual void LinkClicked(const String& text, TMouseButton button);
    void DoSetMaxLength(int value);
    void SetTextMode();
    // CHARFORMAT/PARAFORMAT messages in the window's own character width.
    friend class TVkTextAttributes;
    friend class TVkParaAttributes;
    friend class TRichEditStrings;

private:
    void HandleNotify(TMessage& message);
    void PaintRuns(HDC dc, const TRect& target, int width, int height, int firstOut);
    void PaintOverBackground(HDC dc, const TRect& target, int width, int height);
    void CreateOleCallback();
    void FreeOleCallback();
    void SetupOle();
    void ReleaseOle();
    void SetOleHostNames();

    std::function<bool()> stopQuestion_;
    std::function<bool()> stoppedBefore_;
    bool stepping_ = false;
    bool asking_ = false;
    TRichEditStrings* lines_;
    TVkTextAttributes* selectionFormat_;
    TVkTextAttributes* defaultFormat_;
    TVkTextAttributes* wordFormat_;
    TVkParaAttributes* paragraphFormat_;
    bool hideScrollBars_ = true;
    bool selectionBar_ = true;
    bool autoURLDetect_ = true;
    bool wordSelection_ = true;
    bool plainText_ = false;
    bool hideSelection_ = true;
    TRichLangOptions langOptions_{rlAutoFont};
    int undoLimit_ = 100;
    bool allowObjects_ = true;
    bool allowInPlace_ = true;
    bool autoVerbMenu_ = true;
    String title_;
    TMemoryStream* keptContent_ = nullptr;
    bool keptModified_ = false;
    bool droppingContent_ = false;
    TRichCharRange linkPressRange_;
    int linkPressButton_ = -1;
    bool rightClickMenuSent_ = false; // the release of a right click is being handled
    TConversionClass converterClass_;
    TRichEditOleCallback* oleCallback_ = nullptr;
    IRichEditOle* oleInterface_ = nullptr;
    TPopupMenu* verbMenu_ = nullptr;
    void ShowPropertiesClick(TObject*) { ShowObjectProperties(); }
};

class TVkRichEdit : public TVkCustomRichEdit {
    XMLT_CLASS(TVkRichEdit, TVkCustomRichEdit)
    explicit TVkRichEdit(TComponent* owner) : TVkCustomRichEdit(owner) {}

    // What the parent gives is not written; a control of its own is.
    bool IsBiDiModeStored() const { return !ParentBiDiMode(); }
    bool IsCtl3DStored() const { return !ParentCtl3D(); }

    XMLT_PUBLISHED;
};
