/*
 * Wraps the system's button, edit, list box and combo box windows as controls, and lays out and
 * paints a label that has no window. CreateParams picks the window class and styles, and CreateWnd
 * puts state kept in fields into the new window; edits, lists and combo boxes read state back in
 * DestroyWnd, so it survives a recreated window. Setters therefore store a value and, if a handle
 * exists, send it on, or recreate the window when a style is fixed at creation. User actions come
 * back to WndProc as CN_COMMAND and turn into Click or Change. The list controls refill their
 * window whenever their string list reports a change.
 */
#include "StdCtrls.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"

#include <commctrl.h>

#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/controls/ActnList.h"
#include "classlib/controls/Forms.h"

namespace {
bool IsClicked(const TMessage& message)
{
    // The notification code is in the high word; other codes from the button are no click.
    return HIWORD(message.WParam) == BN_CLICKED;
}

// A button control's colour question: a control that lets its parent be
// seen paints over what the parent shows behind it (a texture, a picture),
// not over a colour of its own.
bool AnswerWithParentBackground(TWinControl* control, TMessage& message)
{
    // Answers only while the control has a parent and is marked csParentBackground. False means
    // the message is still unanswered and the caller has to pass it on.
    if ((message.Msg != CN_CTLCOLORSTATIC && message.Msg != CN_CTLCOLORBTN) ||
        !control->ControlStyle().Contains(csParentBackground) || !control->Parent())
        return false;
    auto dc = reinterpret_cast<HDC>(message.WParam);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(control->Font()->Color())));
    // The result is the brush the system fills the control's ground with; transparent text mode
    // keeps the caption from painting a box over it.
    message.Result = reinterpret_cast<LRESULT>(control->ParentBackgroundBrush());
    return true;
}
} // namespace

// ------------------------------------------------------------------ TButton

TButton::TButton(TComponent* owner) : TWinControl(owner)
{
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks});
    SetBounds(0, 0, 75, 25);
    SetTabStop(true);
}

void TButton::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    // Only the starting look. Once the window exists, SetButtonStyle changes it as the focus
    // moves.
    params.Style |= default_ ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

void TButton::SetDefault(bool value)
{
    if (default_ == value)
        return;
    // Stored before the form is told, because the CM_FOCUSCHANGED handler below works out the look
    // from default_.
    default_ = value;
    if (!HandleAllocated())
        return;
    // Which button looks default depends on where the focus is.
    if (TCustomForm* form = GetParentForm(this))
        form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<NativeInt>(form->ActiveControl()));
    else
        SetButtonStyle(value);
}

void TButton::SetButtonStyle(bool isDefault)
{
    if (!HandleAllocated())
        return;
    // Changes only how the button looks, never default_. The style is compared first, so a focus
    // change that alters nothing causes no redraw.
    const LONG_PTR style = isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
    if ((GetWindowLongPtrA(handle_, GWL_STYLE) & BS_TYPEMASK) != style)
        SendMessageA(handle_, BM_SETSTYLE, static_cast<WPARAM>(style), 1);
}

void TButton::Click()
{
    // The modal result is set before the inherited click, so code run by that click can still
    // replace it.
    if (modalResult_ != mrNone)
        if (TCustomForm* form = GetParentForm(this))
            form->SetModalResult(modalResult_);
    TWinControl::Click();
}

void TButton::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CN_COMMAND:
        if (IsClicked(message))
            Click();
        return;
    case CM_FOCUSCHANGED: {
        // The focused button looks default; with the focus elsewhere, the
        // form's default button does.
        auto* focused = reinterpret_cast<TControl*>(message.LParam);
        // Suppose OK is the default button. With the focus on Cancel, Cancel alone looks default;
        // when the focus goes to an edit, OK does again. A null focus counts as no button.
        SetButtonStyle(dynamic_cast<TButton*>(focused) ? focused == this : default_);
        break;
    }
    case CM_DIALOGKEY: {
        TCustomForm* form = GetParentForm(this);
        TWinControl* focused = form ? form->ActiveControl() : nullptr;
        // Enter belongs to the focused button. The default button takes it only while no button
        // has the focus, so two buttons do not both react.
        bool active = Focused() || (default_ && !dynamic_cast<TButton*>(focused));
        // Escape reaches a cancel button wherever the focus is. A button that cannot take the
        // focus reacts to neither key.
        if (((message.WParam == VK_RETURN && active) || (message.WParam == VK_ESCAPE && cancel_)) && CanFocus()) {
            Click();
            // Tells the sender that the key has been used; otherwise Result stays as it came.
            message.Result = 1;
        }
        return;
    }
    default:
        break;
    }
    TWinControl::WndProc(message);
}

// ---------------------------------------------------------------- TCheckBox

TCheckBox::TCheckBox(TComponent* owner) : TWinControl(owner)
{
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csParentBackground});
    SetBounds(0, 0, 97, 17);
    SetTabStop(true);
}

void TCheckBox::ActionChange(TObject* sender, bool checkDefaults)
{
    TWinControl::ActionChange(sender, checkDefaults);
    // With checkDefaults set, a box that is already checked keeps its state; otherwise it follows
    // the action.
    if (auto* action = dynamic_cast<TCustomAction*>(sender))
        if (!checkDefaults || !Checked())
            SetChecked(action->Checked());
}

void TCheckBox::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    // The system does not change a BS_3STATE box by itself on a click. Toggle picks the next state
    // and SetState sends it.
    params.Style |= BS_3STATE;
    if (alignment_ == taLeftJustify)
        params.Style |= BS_LEFTTEXT;
}

void TCheckBox::CreateWnd()
{
    TWinControl::CreateWnd();
    // The state is sent as a plain number, so the enumeration has to run like the system's: 0
    // unchecked, 1 checked, 2 grayed.
    SendMessageA(handle_, BM_SETCHECK, static_cast<WPARAM>(state_), 0);
}

void TCheckBox::SetState(TCheckBoxState value)
{
    if (state_ == value)
        return;
    state_ = value;
    if (HandleAllocated())
        SendMessageA(handle_, BM_SETCHECK, static_cast<WPARAM>(value), 0);
    // The notice of a new state, for whoever draws the box.
    Perform(CM_CHANGED, 0, reinterpret_cast<NativeInt>(this));
    // A state set from code clicks just as the user's does. Only loading is quiet, so that reading
    // a form runs no click.
    if (!ComponentState().Contains(csLoading))
        Click();
}

void TCheckBox::SetAlignment(TAlignment value)
{
    if (alignment_ == value)
        return;
    alignment_ = value;
    // The side of the text is a window style chosen in CreateParams, so the window is made anew;
    // CreateWnd puts the state back.
    RecreateWnd();
}

void TCheckBox::Toggle()
{
    // With grayed allowed the round is unchecked, grayed, checked, unchecked. Without it,
    // unchecked and checked alternate, and a box grayed from code goes to checked.
    switch (state_) {
    case cbUnchecked:
        SetState(allowGrayed_ ? cbGrayed : cbChecked);
        break;
    case cbChecked:
        SetState(cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbChecked);
        break;
    }
}

void TCheckBox::WndProc(TMessage& message)
{
    // Commands end here whether or not they were clicks; none reaches the base.
    if (message.Msg == CN_COMMAND) {
        if (IsClicked(message))
            Toggle();
        return;
    }
    if (AnswerWithParentBackground(this, message))
        return;
    TWinControl::WndProc(message);
}

// ------------------------------------------------------------- TRadioButton

TRadioButton::TRadioButton(TComponent* owner) : TWinControl(owner)
{
    SetControlStyle(TControlStyle{csSetCaption, csDoubleClicks, csParentBackground});
    SetBounds(0, 0, 113, 17);
}

void TRadioButton::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    // Not the automatic style: SetChecked unchecks the rest of the group, which keeps checked_ and
    // the windows in agreement.
    params.Style |= BS_RADIOBUTTON;
}

void TRadioButton::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageA(handle_, BM_SETCHECK, checked_ ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TRadioButton::SetChecked(bool value)
{
    if (checked_ == value)
        return;
    checked_ = value;
    // Only the checked button of a group is a tab stop, so Tab enters the group at the current
    // choice.
    SetTabStop(value);
    if (HandleAllocated())
        SendMessageA(handle_, BM_SETCHECK, value ? BST_CHECKED : BST_UNCHECKED, 0);
    // Unchecking neither clicks nor touches the others. This also ends the recursion, since the
    // loop below calls SetChecked(false) on the siblings.
    if (!value)
        return;
    // The group is the set of radio buttons directly on the same parent; a second group needs a
    // container of its own.
    if (TWinControl* parent = Parent())
        for (int i = 0; i < parent->ControlCount(); ++i)
            if (auto* other = dynamic_cast<TRadioButton*>(parent->Controls(i)); other && other != this)
                other->SetChecked(false);
    // The click comes last, so its handler finds the other buttons already unchecked.
    if (!ComponentState().Contains(csLoading))
        Click();
}

void TRadioButton::WndProc(TMessage& message)
{
    if (AnswerWithParentBackground(this, message))
        return;
    if (message.Msg == CN_COMMAND) {
        // Clicking a button that is already checked changes nothing and raises no further click.
        if (IsClicked(message))
            SetChecked(true);
        return;
    }
    TWinControl::WndProc(message);
}

// -------------------------------------------------------------- TCustomEdit

namespace {

// The characters a new edit window takes before EM_LIMITTEXT.
constexpr std::size_t kFirstEditLimit = 30000;

} // namespace

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner)
{
    SetControlStyle(TControlStyle{csClickEvents, csSetCaption, csDoubleClicks});
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
}

void TCustomEdit::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "EDIT");
    params.Style |= ES_AUTOHSCROLL | ES_AUTOVSCROLL;
    if (readOnly_)
        params.Style |= ES_READONLY;
    if (borderStyle_ == TBorderStyle::bsSingle)
        params.ExStyle |= WS_EX_CLIENTEDGE;
    // A caption longer than a new edit's first limit makes no window: the
    // text follows once the limit is the control's (CreateWnd).
    if (text_.size() > kFirstEditLimit)
        params.Caption.clear();
}

void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    // The limit comes before the long text that CreateParams held back. A maxLength_ of 0 asks the
    // system for its largest limit.
    SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    if (text_.size() > kFirstEditLimit)
        SetWindowTextA(handle_, text_.c_str());
    // Cast through unsigned char, because a character above 127 would otherwise be sign-extended:
    // 0x95 has to arrive as 0x95.
    if (passwordChar_)
        SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(passwordChar_), 0);
    // Sent last, so that the text put in above cannot change the flag.
    SendMessageA(handle_, EM_SETMODIFY, modified_ ? 1 : 0, 0);
}

void TCustomEdit::DestroyWnd()
{
    // Asked while the window still exists; CreateWnd hands the flag to the next one.
    modified_ = SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0;
    TWinControl::DestroyWnd();
}

void TCustomEdit::SetReadOnly(bool value)
{
    readOnly_ = value;
    if (HandleAllocated())
        SendMessageA(handle_, EM_SETREADONLY, value ? 1 : 0, 0);
}

void TCustomEdit::SetBorderStyle(TBorderStyle value)
{
    if (value == borderStyle_)
        return;
    borderStyle_ = value;
    // The edge is an extended style set in CreateParams, so the window has to be made again.
    RecreateWnd();
}

void TCustomEdit::SetMaxLength(int value)
{
    // The window applies the limit to what the user enters; a longer text already there is not
    // cut.
    maxLength_ = value;
    if (HandleAllocated())
        SendMessageA(handle_, EM_LIMITTEXT, static_cast<WPARAM>(value), 0);
}

void TCustomEdit::SetPasswordChar(char value)
{
    if (passwordChar_ == value)
        return;
    passwordChar_ = value;
    if (HandleAllocated()) {
        SendMessageA(handle_, EM_SETPASSWORDCHAR, static_cast<unsigned char>(value), 0);
        Invalidate();
    }
}

int TCustomEdit::SelStart()
{
    DWORD start = 0, end = 0;
    // The positions come back through pointers, because the packed return value has only 16 bits
    // for each.
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(start);
}

void TCustomEdit::SetSelStart(int value)
{
    // Start and end are the same, so this places the caret and empties the selection.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(value), value);
}

int TCustomEdit::SelLength()
{
    DWORD start = 0, end = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return static_cast<int>(end - start);
}

void TCustomEdit::SetSelLength(int value)
{
    int start = SelStart();
    // The start stays where it is and the end moves: start 4 and length 3 select characters 4, 5
    // and 6.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + value);
}

String TCustomEdit::SelText()
{
    String text = Text();
    // substr throws when the start lies beyond the text, hence the limit; a length that reaches
    // too far is cut by substr itself.
    int start = std::min(SelStart(), static_cast<int>(text.size()));
    return text.substr(static_cast<size_t>(start), static_cast<size_t>(SelLength()));
}

void TCustomEdit::SetSelText(const String& value)
{
    // The 0 makes the replacement one that the user cannot undo. With nothing selected the text
    // goes in at the caret.
    SendMessageA(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

void TCustomEdit::SelectAll()
{
    SendMessageA(Handle(), EM_SETSEL, 0, -1);
}

bool TCustomEdit::Modified()
{
    // While a window exists it holds the true flag, because typing changes it there; the field
    // counts only between windows.
    if (HandleAllocated())
        return SendMessageA(handle_, EM_GETMODIFY, 0, 0) != 0;
    return modified_;
}

void TCustomEdit::SetModified(bool value)
{
    modified_ = value;
    if (HandleAllocated())
        SendMessageA(handle_, EM_SETMODIFY, value ? 1 : 0, 0);
}

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomEdit::WndProc(TMessage& message)
{
    if (message.Msg == CN_COMMAND) {
        // The text a new window starts with is no edit by the user, so notifications during
        // creation are ignored.
        if (HIWORD(message.WParam) == EN_CHANGE && !ControlState().Contains(csCreating))
            Change();
        return;
    }
    if (message.Msg == CM_TEXTCHANGED && !HandleAllocated()) {
        // Without a window nothing else reports the change.
        Change();
        return;
    }
    TWinControl::WndProc(message);
}

// -------------------------------------------------------------- TCustomMemo

namespace {

// The memo's text seen as lines. Lines are the text's own (split at line
// breaks), not the wrapped rows the window shows, so that writing back what
// was read never joins or splits a line.
class TMemoStrings : public TStrings {
    XMLT_CLASS(TMemoStrings, TStrings)
    explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}

    // The lines are not cached: each access splits the whole text again. They cannot go stale, but
    // a loop over many lines is better run on a copy.
    int Count() const override { return static_cast<int>(Split().size()); }
    String Strings(int index) const override
    {
        // Error has to leave by an exception, since the line after the check uses the index.
        auto lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            Error("List index out of bounds (%d)", index);
        return lines[static_cast<size_t>(index)];
    }
    void SetStrings(int index, const String& s) override
    {
        auto lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            Error("List index out of bounds (%d)", index);
        lines[static_cast<size_t>(index)] = s;
        // One changed line means a new text for the whole memo, as every change here goes through
        // the memo's SetText.
        Join(lines);
    }
    void Clear() override { memo_->SetText(""); }
    void Delete(int index) override
    {
        auto lines = Split();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            Error("List index out of bounds (%d)", index);
        lines.erase(lines.begin() + index);
        Join(lines);
    }
    void Insert(int index, const String& s) override
    {
        auto lines = Split();
        // An index equal to the count is allowed and appends; the other methods refuse it.
        if (index < 0 || index > static_cast<int>(lines.size()))
            Error("List index out of bounds (%d)", index);
        lines.insert(lines.begin() + index, s);
        Join(lines);
    }
    void SetText(const String& text) override
    {
        // A string list does the splitting and Join puts "\r\n" between the lines, so the stored
        // text has one kind of line break.
        TStringList list;
        list.SetText(text);
        std::vector<String> lines;
        for (int i = 0; i < list.Count(); ++i)
            lines.push_back(list.Strings(i));
        Join(lines);
    }

private:
    // Lines are separated by line breaks, so "a\r\n" holds "a" and an empty
    // last line, as the window counts them; an empty text has none.
    std::vector<String> Split() const
    {
        std::vector<String> lines;
        String text = memo_->Text();
        if (text.empty())
            return lines;
        size_t pos = 0;
        for (;;) {
            size_t end = text.find_first_of("\r\n", pos);
            if (end == String::npos) {
                lines.push_back(text.substr(pos));
                return lines;
            }
            lines.push_back(text.substr(pos, end - pos));
            // "\r\n" counts as one break, a lone "\r" or "\n" as one each. "a\r\nb" is cut at 1
            // and goes on at 3; "a\n\rb" holds an empty line between "a" and "b".
            pos = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
        }
    }
    void Join(const std::vector<String>& lines)
    {
        String text;
        for (size_t i = 0; i < lines.size(); ++i) {
            // Breaks go between lines, not after the last: "a" and an empty line give "a\r\n",
            // which Split reads back as the same two lines.
            if (i)
                text += "\r\n";
            text += lines[i];
        }
        memo_->SetText(text);
    }

    // Not owned. The memo owns this object and deletes it in its destructor.
    TCustomMemo* memo_;
};

} // namespace

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(new TMemoStrings(this))
{
    SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo()
{
    delete lines_;
}

void TCustomMemo::SetLines(TStrings* value)
{
    // The lines are copied into the memo's own list; value stays the caller's.
    lines_->Assign(value);
}

void TCustomMemo::CreateParams(TCreateParams& params)
{
    TCustomEdit::CreateParams(params);
    params.Style |= ES_MULTILINE;
    // A multiline edit with ES_AUTOHSCROLL does not wrap, so the flag set by TCustomEdit is taken
    // off for word wrap.
    params.Style &= ~static_cast<Cardinal>(wordWrap_ ? ES_AUTOHSCROLL : 0);
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
        params.Style |= WS_HSCROLL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
        params.Style |= WS_VSCROLL;
    if (!wordWrap_)
        params.Style |= ES_AUTOHSCROLL;
}

void TCustomMemo::DefaultHandler(TMessage& message)
{
    // The system edit control keeps its text in UTF-16 whichever procedure
    // made the window, but only a window made by the wide one takes and
    // gives its buffer as it is (TakeWideText): through the narrow one a
    // narrow copy of the whole text would stand beside it and be brought
    // up to date at every message. So the window is made by the wide
    // procedure; every later message still goes through the narrow one,
    // which converts texts as before. A descendant on another system class
    // is left to it.
    if (message.Msg == WM_NCCREATE && HandleAllocated() && message.LParam) {
        WNDCLASSA narrowClass{};
        WNDCLASSW wideClass{};
        // The wide procedure is used only if the one behind this control is the narrow EDIT
        // procedure itself.
        if (GetClassInfoA(nullptr, "EDIT", &narrowClass) &&
            reinterpret_cast<void*>(narrowClass.lpfnWndProc) == DefWndProc() &&
            GetClassInfoW(nullptr, L"EDIT", &wideClass)) {
            const auto* narrow = reinterpret_cast<const CREATESTRUCTA*>(message.LParam);
            CREATESTRUCTW wide{};
            static_assert(sizeof(wide) == sizeof(*narrow));
            // Both structures have the same layout and differ only in what their string pointers
            // point to, so the copy is followed by replacing the name and the class.
            std::memcpy(&wide, narrow, sizeof(wide));
            // This string has to live until CallWindowProcW returns, as the structure only points
            // to it.
            const WideString name = narrow->lpszName ? StringToWide(narrow->lpszName) : WideString();
            wide.lpszName = name.c_str();
            wide.lpszClass = L"EDIT";
            message.Result = CallWindowProcW(wideClass.lpfnWndProc, Handle(), message.Msg, message.WParam,
                                             reinterpret_cast<LPARAM>(&wide));
            // Set only if creation succeeded; TakeWideText relies on it.
            wideBuffer_ = message.Result != 0;
            return;
        }
    }
    // A window made the ordinary way must not inherit the flag of an earlier one.
    if (message.Msg == WM_NCCREATE)
        wideBuffer_ = false;
    TCustomEdit::DefaultHandler(message);
}

bool TCustomMemo::TakeWideText(void* text)
{
    // On false nothing has been taken and the memory is still the caller's. On true the window
    // owns it and frees it.
    if (!HandleAllocated() || !wideBuffer_ || !text)
        return false;
    const HWND window = Handle();
    // EM_SETHANDLE does not free the buffer it replaces, so the old handle is fetched first and
    // freed after the exchange.
    const auto former = reinterpret_cast<HLOCAL>(SendMessageA(window, EM_GETHANDLE, 0, 0));
    SendMessageA(window, EM_SETHANDLE, reinterpret_cast<WPARAM>(text), 0);
    if (former && former != text)
        LocalFree(former);
    takenText_ = text;
    takenWindow_ = window;
    // Counted in UTF-16 units. ReadWideText compares it with the window's current length to notice
    // that the text has been replaced.
    takenLength_ = static_cast<std::size_t>(GetWindowTextLengthW(window));
    return true;
}

bool TCustomMemo::ReadWideText(std::size_t start, std::size_t length, String& text)
{
    // The window frees the buffer when it goes, and a text set anew
    // changes its length (the window is read-only where this is used); the
    // buffer is never asked for by EM_GETHANDLE, which would leave it to
    // this program to free.
    if (!takenText_ || !HandleAllocated() || Handle() != takenWindow_ || start > takenLength_ ||
        length > takenLength_ - start ||
        static_cast<std::size_t>(GetWindowTextLengthW(takenWindow_)) != takenLength_)
        return false;
    // The pointer holds only while the memory is locked, so each way out below unlocks it. The
    // range was checked by subtraction, which cannot overflow: of 100 characters, start 90 leaves
    // 10, and a length of 20 is refused.
    const auto* wide = static_cast<const WCHAR*>(LocalLock(takenText_));
    if (!wide)
        return false;
    // LocalSize gives bytes. The block itself has to hold the range, whatever length the window
    // reports.
    if (LocalSize(takenText_) / sizeof(WCHAR) < start + length) {
        LocalUnlock(takenText_);
        return false;
    }
    // start and length count UTF-16 units; the narrow result may have another length.
    text = WideToString(WideString(wide + start, length));
    LocalUnlock(takenText_);
    return true;
}

void TCustomMemo::SetScrollBars(TScrollStyle value)
{
    if (scrollBars_ == value)
        return;
    scrollBars_ = value;
    RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool value)
{
    if (wordWrap_ == value)
        return;
    wordWrap_ = value;
    // Wrapping depends on styles fixed when the window is made.
    RecreateWnd();
}

bool TCustomMemo::WantsKey(Word key) const
{
    if (key == VK_TAB)
        return wantTabs_;
    if (key == VK_RETURN)
        return wantReturns_;
    // Escape is never the memo's, whatever the options say, so it stays available as a dialog key.
    if (key == VK_ESCAPE)
        return false;
    return TCustomEdit::WantsKey(key);
}

// ------------------------------------------------------------------- TLabel

TLabel::TLabel(TComponent* owner) : TGraphicControl(owner)
{
    // Opaque from the start, to match a label that fills its own ground; SetTransparent takes the
    // style off again.
    SetControlStyle(ControlStyle() + TControlStyle{csOpaque, csReplicatable});
    SetBounds(0, 0, 65, 17);
    SetParentColor(true);
}

namespace {

// A caption laid out in lines, each with the advance of every character as
// the font's metrics give it. Painting passes these advances to ExtTextOut:
// left to itself, a renderer may place glyphs a little wider than the
// metrics that measured them (several pixels over a long line), and an
// auto-sized label then loses its last letter.
struct TLaidLine {
    String Text;
    // One entry for each character of Text. ExtTextOut reads the two side by side, so they have to
    // be cut and extended together.
    std::vector<int> Advances;
    int Width = 0;
    int Start = 0; // where Text begins in the laid-out text
};

struct TTextLayout {
    std::vector<TLaidLine> Lines;
    int LineHeight = 0;

    int Width() const
    {
        int width = 0;
        for (const TLaidLine& line : Lines)
            width = std::max(width, line.Width);
        return width;
    }
    // Each line counts in full, an empty one too.
    int Height() const { return static_cast<int>(Lines.size()) * LineHeight; }
};

// One paragraph (no line breaks) in lines no wider than wrapWidth, breaking
// at blanks; 0 means no wrapping. Tabs advance to the next stop of eight
// average characters and are drawn as blanks.
void LayoutParagraph(HDC dc, const String& text, int offset, int wrapWidth, int tabStop, TTextLayout& layout)
{
    const int n = static_cast<int>(text.size());
    std::vector<int> advances(static_cast<std::size_t>(n));
    if (n > 0) {
        std::vector<int> ends(static_cast<std::size_t>(n));
        SIZE size{};
        // Gives the running widths from the start of the text. With no pointer for the fitting
        // count, the 0 passed as the greatest width is ignored.
        GetTextExtentExPointA(dc, text.data(), n, 0, nullptr, ends.data(), &size);
        // Running widths 7, 12, 20 become advances 7, 5, 8.
        for (int i = 0; i < n; ++i)
            advances[i] = ends[i] - (i > 0 ? ends[i - 1] : 0);
    }
    int start = 0;
    while (true) {
        TLaidLine line;
        line.Start = offset + start;
        int x = 0, end = start, breakAt = -1;
        for (; end < n; ++end) {
            int advance = advances[end];
            // With stops every 40 pixels, a tab at x = 55 advances 25, to 80. It depends on the
            // place in the line, so it is worked out here and not with the other advances.
            if (text[end] == '\t')
                advance = tabStop > 0 ? tabStop - x % tabStop : advance;
            // A blank only marks a place to break and never forces one, so blanks may hang over
            // the edge. A word with no blank after the line's first character to break at runs
            // past wrapWidth instead of being split.
            if (text[end] == ' ' || text[end] == '\t')
                breakAt = end;
            else if (wrapWidth > 0 && x + advance > wrapWidth && breakAt > start)
                break;
            x += advance;
            line.Text.push_back(text[end] == '\t' ? ' ' : text[end]);
            line.Advances.push_back(advance);
        }
        if (end < n) {
            // Cut at the last blank; the blanks at the break belong to no line.
            const auto keep = static_cast<std::size_t>(breakAt - start);
            line.Text.resize(keep);
            line.Advances.resize(keep);
            end = breakAt;
            while (end < n && (text[end] == ' ' || text[end] == '\t'))
                ++end;
        }
        // Summed after the cut, so that dropped characters do not count towards the width.
        for (int advance : line.Advances)
            line.Width += advance;
        // Reached for an empty paragraph too: a blank line in the caption takes up its height, and
        // a layout has at least one line.
        layout.Lines.push_back(std::move(line));
        if (end >= n)
            break;
        start = end;
    }
}

// The font must be selected into dc.
TTextLayout LayoutText(HDC dc, const String& text, int wrapWidth)
{
    TTextLayout layout;
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    layout.LineHeight = tm.tmHeight;
    std::size_t start = 0;
    while (true) {
        std::size_t end = text.find_first_of("\r\n", start);
        // The start is passed on so that each line knows its place in the whole text, which is how
        // the accelerator is found again when painting.
        LayoutParagraph(dc, text.substr(start, end == String::npos ? String::npos : end - start),
                        static_cast<int>(start), wrapWidth, 8 * tm.tmAveCharWidth, layout);
        if (end == String::npos)
            break;
        // A text that ends in a break goes round once more and gets an empty last line.
        start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return layout;
}

// The caption as shown: "&&" is one "&", a single "&" marks the character
// after it as the accelerator (its place in the result, -1 for none).
String StripAccelerator(const String& text, int& accelerator)
{
    // "Save && E&xit" becomes "Save & Exit" with the accelerator at 8, the "x".
    accelerator = -1;
    String shown;
    shown.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            shown.push_back(text[i]);
            continue;
        }
        // A single "&" at the very end marks nothing and is dropped.
        if (++i >= text.size())
            break;
        // The first marked character wins; later marks are removed but not underlined.
        if (text[i] != '&' && accelerator < 0)
            accelerator = static_cast<int>(shown.size());
        shown.push_back(text[i]);
    }
    return shown;
}

unsigned EllipsisFlags(TEllipsisPosition position)
{
    switch (position) {
    case epPathEllipsis:
        return DT_PATH_ELLIPSIS;
    case epEndEllipsis:
        return DT_END_ELLIPSIS;
    case epWordEllipsis:
        return DT_WORD_ELLIPSIS;
    default:
        return 0;
    }
}

} // namespace

void TLabel::SetShowAccelChar(bool value)
{
    if (showAccelChar_ == value)
        return;
    showAccelChar_ = value;
    // Whether "&" is shown changes the text's width. AdjustBounds does nothing without auto size,
    // so the repaint is asked for separately.
    AdjustBounds();
    Invalidate();
}

void TLabel::SetEllipsisPosition(TEllipsisPosition value)
{
    if (ellipsisPosition_ == value)
        return;
    // No new bounds: measuring takes the full caption, and the ellipsis only matters when
    // painting.
    ellipsisPosition_ = value;
    Invalidate();
}

// Lines are laid out with the advances of the font's metrics (see above);
// a caption cut with an ellipsis is the platform's DrawText's to shorten.
void TLabel::DoDrawText(TRect& rect, unsigned flags)
{
    HDC dc = Canvas()->Handle();
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    String text = Caption();
    // When measuring, a caption that would show nothing is given a blank, so the rectangle keeps
    // some width.
    if ((flags & DT_CALCRECT) && (text.empty() || (showAccelChar_ && text == "&")))
        text += ' ';
    if (!showAccelChar_)
        flags |= DT_NOPREFIX;
    int accelerator = -1;
    const String shown = flags & DT_NOPREFIX ? text : StripAccelerator(text, accelerator);
    const TTextLayout layout = LayoutText(dc, shown, flags & DT_WORDBREAK ? rect.Width() : 0);
    if (flags & DT_CALCRECT) {
        // A measuring call draws nothing. It keeps the corner and sets the far edges from the
        // widest line and the sum of the line heights.
        rect = Rect(rect.Left, rect.Top, rect.Left + layout.Width(), rect.Top + layout.Height());
        // The former font goes back on each way out, so that the label's font does not stay
        // selected in the device context.
        SelectObject(dc, oldFont);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, Enabled() ? ColorToRGB(Font()->Color()) : GetSysColor(COLOR_GRAYTEXT));
    RECT clip{rect.Left, rect.Top, rect.Right, rect.Bottom};
    const unsigned ellipsis = flags & (DT_PATH_ELLIPSIS | DT_END_ELLIPSIS | DT_WORD_ELLIPSIS);
    // Shortening applies only to an unwrapped caption that is too wide. Otherwise the lines are
    // drawn below, even if an ellipsis was asked for.
    if (ellipsis && !(flags & DT_WORDBREAK) && layout.Width() > rect.Width()) {
        // Gets text, not shown, because DrawText handles the "&" marks itself unless DT_NOPREFIX
        // is set.
        DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &clip,
                  (flags & (DT_CENTER | DT_RIGHT | DT_NOPREFIX | DT_RTLREADING)) | ellipsis | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        return;
    }
    int y = rect.Top;
    for (const TLaidLine& line : layout.Lines) {
        int x = rect.Left;
        if (flags & DT_CENTER)
            x += (rect.Width() - line.Width) / 2;
        else if (flags & DT_RIGHT)
            x += rect.Width() - line.Width;
        ExtTextOutA(dc, x, y, ETO_CLIPPED, &clip, line.Text.data(), static_cast<UINT>(line.Text.size()),
                    line.Advances.data());
        // The accelerator is an index into the whole text; less the line's start it is one into
        // this line, and outside the line's length it belongs to another.
        const int at = accelerator - line.Start;
        if (accelerator >= 0 && at >= 0 && at < static_cast<int>(line.Text.size())) {
            // The accelerator's underline, under its character's advance.
            int left = x;
            for (int i = 0; i < at; ++i)
                left += line.Advances[static_cast<std::size_t>(i)];
            TEXTMETRICA tm{};
            GetTextMetricsA(dc, &tm);
            // One pixel high, just under the baseline, and as wide as the character's advance.
            RECT under{left, y + tm.tmAscent + 1, left + line.Advances[static_cast<std::size_t>(at)],
                       y + tm.tmAscent + 2};
            // FillRect does not know the clip rectangle given to ExtTextOut, so the underline is
            // cut to it here.
            IntersectRect(&under, &under, &clip);
            // Made from the colour set above, so a disabled label gets a grey underline with its
            // grey text.
            HBRUSH ink = CreateSolidBrush(GetTextColor(dc));
            FillRect(dc, &under, ink);
            DeleteObject(ink);
        }
        y += layout.LineHeight;
    }
    SelectObject(dc, oldFont);
}

void TLabel::Paint()
{
    TCanvas* canvas = Canvas();
    // A transparent label leaves whatever is behind it and draws only the text.
    if (!transparent_) {
        canvas->Brush()->SetColor(Color());
        canvas->FillRect(Rect(0, 0, Width(), Height()));
    }
    TRect rect = Rect(0, 0, Width(), Height());
    unsigned flags = alignment_ == taCenter ? DT_CENTER : alignment_ == taRightJustify ? DT_RIGHT : DT_LEFT;
    if (wordWrap_)
        flags |= DT_WORDBREAK;
    if (!showAccelChar_)
        flags |= DT_NOPREFIX;
    flags |= EllipsisFlags(ellipsisPosition_);
    DoDrawText(rect, flags);
}

void TLabel::AdjustBounds()
{
    // While a form loads, caption, font and alignment come one by one, and sizes computed in
    // between would move the label about.
    if (!autoSize_ || ComponentState().Contains(csLoading))
        return;
    // The screen's device context is enough for measuring, so the label needs no parent window for
    // it.
    HDC dc = GetDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, Font()->Handle());
    int accelerator = -1;
    // An empty caption is measured as one blank, so the label keeps a line's height and does not
    // vanish.
    const String caption = Caption().empty() ? String(" ") : Caption();
    const TTextLayout layout =
        LayoutText(dc, showAccelChar_ ? StripAccelerator(caption, accelerator) : caption, wordWrap_ ? Width() : 0);
    SelectObject(dc, oldFont);
    ReleaseDC(nullptr, dc);
    const int width = layout.Width();
    // The edge that the alignment holds on to stays in place. From left 10 and width 65 to a new
    // width of 40, a right-aligned label moves to 35 and still ends at 75; a centred one moves by
    // 25 / 2 = 12, to 22.
    int left = Left();
    if (alignment_ == taRightJustify)
        left += Width() - width;
    else if (alignment_ == taCenter)
        left += (Width() - width) / 2;
    SetBounds(left, Top(), width, layout.Height());
}

void TLabel::SetAlignment(TAlignment value)
{
    if (alignment_ == value)
        return;
    alignment_ = value;
    Invalidate();
}

void TLabel::SetAutoSize(bool value)
{
    // Switching it off leaves the present size as it is.
    autoSize_ = value;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool value)
{
    if (wordWrap_ == value)
        return;
    wordWrap_ = value;
    // With wrapping on, the present width is the limit for the lines and the height follows from
    // it.
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool value)
{
    if (transparent_ == value)
        return;
    transparent_ = value;
    // csOpaque has to mirror the field, because Paint fills the ground only when transparent_ is
    // false.
    if (value)
        SetControlStyle(ControlStyle() - TControlStyle{csOpaque});
    else
        SetControlStyle(ControlStyle() + TControlStyle{csOpaque});
    Invalidate();
}

void TLabel::WndProc(TMessage& message)
{
    if (message.Msg == CM_TEXTCHANGED || message.Msg == CM_FONTCHANGED) {
        // Caption and font both decide the measured size, so either change measures again before
        // the repaint.
        AdjustBounds();
        Invalidate();
        return;
    }
    TGraphicControl::WndProc(message);
}

// ---------------------------------------------------------------- published

void TButton::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    // A default has to equal what a new button holds: a value that matches it counts as unchanged.
    p.Property("Caption", &TButton::Caption, &TButton::SetCaption);
    p.Property("Default", &TButton::Default, &TButton::SetDefault).Default(false);
    p.Property("Cancel", &TButton::Cancel, &TButton::SetCancel).Default(false);
    p.Property("ModalResult", &TButton::ModalResult, &TButton::SetModalResult).Default(0);
}

void TCheckBox::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("Caption", &TCheckBox::Caption, &TCheckBox::SetCaption);
    p.Property("Alignment", &TCheckBox::Alignment, &TCheckBox::SetAlignment).Default(taRightJustify);
    p.Property("AllowGrayed", &TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed).Default(false);
    p.Property("Checked", &TCheckBox::Checked, &TCheckBox::SetChecked).Default(false);
    p.Property("State", &TCheckBox::State, &TCheckBox::SetState).Default(cbUnchecked);
}

void TRadioButton::Publish(TPublisher& p)
{
    // TabStop is not declared anew here as it is for the button and the check box, because
    // SetChecked drives it.
    p.Property("Caption", &TRadioButton::Caption, &TRadioButton::SetCaption);
    p.Property("Checked", &TRadioButton::Checked, &TRadioButton::SetChecked).Default(false);
}

void TEdit::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("Text", &TEdit::Text, &TEdit::SetText);
    p.Property("ReadOnly", &TEdit::ReadOnly, &TEdit::SetReadOnly).Default(false);
    p.Property("BorderStyle", &TEdit::BorderStyle, &TEdit::SetBorderStyle).Default(TBorderStyle::bsSingle);
    p.Property("MaxLength", &TEdit::MaxLength, &TEdit::SetMaxLength).Default(0);
    p.Property("PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar).Default('\0');
    p.Property("OnChange", &TEdit::OnChange);
}

// The scroll bar default is a parameter, so a descendant that starts with other bars can share the
// rest of the list.
void TCustomMemo::PublishMemoProperties(TPublisher& p, TScrollStyle scrollBarsDefault)
{
    using M = TCustomMemo;
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("ReadOnly", &M::ReadOnly, &M::SetReadOnly).Default(false);
    p.Property("MaxLength", &M::MaxLength, &M::SetMaxLength).Default(0);
    p.Property("ScrollBars", &M::ScrollBars, &M::SetScrollBars).Default(scrollBarsDefault);
    p.Property("WordWrap", &M::WordWrap, &M::SetWordWrap).Default(true);
    p.Property("WantTabs", &M::WantTabs, &M::SetWantTabs).Default(false);
    p.Property("WantReturns", &M::WantReturns, &M::SetWantReturns).Default(true);
    p.Property("OnChange", &M::OnChange);
}

void TMemo::Publish(TPublisher& p)
{
    PublishMemoProperties(p, ssNone);
}

void TLabel::Publish(TPublisher& p)
{
    // A label shows its parent's colour from the start: one of its own is
    // the value written.
    p.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
    p.Property("Caption", &TLabel::Caption, &TLabel::SetCaption);
    p.Property("Alignment", &TLabel::Alignment, &TLabel::SetAlignment).Default(taLeftJustify);
    p.Property("AutoSize", &TLabel::AutoSize, &TLabel::SetAutoSize).Default(true);
    p.Property("WordWrap", &TLabel::WordWrap, &TLabel::SetWordWrap).Default(false);
    p.Property("Transparent", &TLabel::Transparent, &TLabel::SetTransparent).Default(false);
    p.Property("ShowAccelChar", &TLabel::ShowAccelChar, &TLabel::SetShowAccelChar).Default(true);
    p.Property("EllipsisPosition", &TLabel::EllipsisPosition, &TLabel::SetEllipsisPosition).Default(epNone);
}

// ---------------------------------------------------------------- TGroupBox

TGroupBox::TGroupBox(TComponent* owner) : TWinControl(owner)
{
    SetControlStyle(TControlStyle{csAcceptsControls, csCaptureMouse, csClickEvents, csSetCaption, csDoubleClicks,
                                    csParentBackground});
    SetBounds(0, 0, 185, 105);
    // The box shows its parent's face, and so do the labels inside it.
    SetParentColor(true);
}

TGroupBox::~TGroupBox()
{
    // The window goes first, because it may still ask for the brush while it exists.
    DestroyHandle();
    if (brush_)
        DeleteObject(static_cast<HBRUSH>(brush_));
}

void TGroupBox::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "BUTTON");
    // The frame is a BUTTON window too, which is why its colour questions can go through
    // AnswerWithParentBackground.
    params.Style |= BS_GROUPBOX;
}

void TGroupBox::WndProc(TMessage& message)
{
    if (ParentColor()) {
        if (message.Msg == WM_ERASEBKGND) {
            PerformEraseBackground(this, reinterpret_cast<HDC>(message.WParam));
            // A result of 1 says that the ground has been painted, so the system does not erase it
            // again.
            message.Result = 1;
            return;
        }
        if (AnswerWithParentBackground(this, message))
            return;
    } else if (message.Msg == WM_ERASEBKGND || message.Msg == CN_CTLCOLORSTATIC) {
        // A colour of its own: the box paints it, caption ground included.
        const TColor color = Color();
        // The brush is kept between messages and made again only when the colour changes; the old
        // one is deleted first.
        if (!brush_ || brushColor_ != color) {
            if (brush_)
                DeleteObject(static_cast<HBRUSH>(brush_));
            brush_ = CreateSolidBrush(static_cast<COLORREF>(ColorToRGB(color)));
            brushColor_ = color;
        }
        auto dc = reinterpret_cast<HDC>(message.WParam);
        if (message.Msg == WM_ERASEBKGND) {
            RECT r;
            GetClientRect(Handle(), &r);
            FillRect(dc, &r, static_cast<HBRUSH>(brush_));
            message.Result = 1;
        } else {
            // The colour behind the caption's letters has to match the brush, or the caption would
            // stand in a patch of another shade.
            SetBkColor(dc, static_cast<COLORREF>(ColorToRGB(color)));
            SetTextColor(dc, static_cast<COLORREF>(ColorToRGB(Font()->Color())));
            // The system uses this brush but does not delete it; it stays the box's until the
            // colour changes or the box goes.
            message.Result = reinterpret_cast<LRESULT>(brush_);
        }
        return;
    }
    TWinControl::WndProc(message);
}

void TGroupBox::Publish(TPublisher& p)
{
    // The box shows its parent's face from the start: a colour of its own
    // is the value written.
    p.Property("ParentColor", &TControl::ParentColor, &TControl::SetParentColor).Default(true);
    p.Property("Caption", &TGroupBox::Caption, &TGroupBox::SetCaption);
}

// ----------------------------------------------------------- TCustomListBox

TCustomListBox::TCustomListBox(TComponent* owner) : TWinControl(owner), items_(new TStringList)
{
    SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csDoubleClicks});
    SetBounds(0, 0, 121, 97);
    SetTabStop(true);
    // Any change to the list, from whichever method, reaches the window through this event.
    items_->OnChange = TNotifyEvent(this, &TCustomListBox::ItemsChanged);
}

TCustomListBox::~TCustomListBox()
{
    // The window has to go before the items, because DestroyWnd counts them while saving the
    // selection.
    DestroyHandle();
    delete items_;
}

TStrings* TCustomListBox::Items() const { return items_; }

void TCustomListBox::SetItems(TStrings* value) { items_->Assign(value); }

void TCustomListBox::Clear() { items_->Clear(); }

void TCustomListBox::CheckItem(int index) const
{
    if (index < 0 || index >= items_->Count())
        throw EListError(Format(SysConst::SListIndexError, index));
}

void TCustomListBox::CreateParams(TCreateParams& params)
{
    TWinControl::CreateParams(params);
    CreateSubClass(params, "LISTBOX");
    // Without LBS_NOTIFY the window would send no LBN_SELCHANGE and there would be no Click.
    // LBS_NOINTEGRALHEIGHT keeps the height as set instead of rounding it to whole lines.
    params.Style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | (multiSelect_ ? LBS_EXTENDEDSEL : 0);
    params.ExStyle |= WS_EX_CLIENTEDGE;
}

// Puts the items and the kept selection into the window.
void TCustomListBox::FillWindow()
{
    // This empties the window's selection as well, so callers have to bring itemIndex_ and
    // selected_ up to date first.
    SendMessageA(handle_, LB_RESETCONTENT, 0, 0);
    for (int i = 0; i < items_->Count(); ++i)
        SendMessageA(handle_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_->Strings(i).c_str()));
    if (multiSelect_) {
        // selected_ may be shorter than the list; lines beyond its end count as not selected.
        for (int i = 0; i < items_->Count() && i < static_cast<int>(selected_.size()); ++i)
            if (selected_[i])
                SendMessageA(handle_, LB_SETSEL, TRUE, i);
        if (itemIndex_ >= 0)
            SendMessageA(handle_, LB_SETCARETINDEX, itemIndex_, FALSE);
    } else {
        // An index of -1 clears the selection.
        SendMessageA(handle_, LB_SETCURSEL, itemIndex_, 0);
    }
}

void TCustomListBox::CreateWnd()
{
    TWinControl::CreateWnd();
    FillWindow();
}

void TCustomListBox::DestroyWnd()
{
    // The selection outlives the window.
    itemIndex_ = ItemIndex();
    selected_.assign(items_->Count(), false);
    if (multiSelect_)
        for (int i = 0; i < items_->Count(); ++i)
            selected_[i] = SendMessageA(handle_, LB_GETSEL, i, 0) > 0;
    TWinControl::DestroyWnd();
}

void TCustomListBox::ItemsChanged(TObject*)
{
    int count = items_->Count();
    if (!HandleAllocated()) {
        // Without a window the fields are the only record, so they are trimmed here.
        if (itemIndex_ >= count)
            itemIndex_ = -1;
        selected_.resize(count, false);
        return;
    }
    // Lines kept by index: a selection past the end is dropped.
    itemIndex_ = ItemIndex() < count ? ItemIndex() : -1;
    // A line that the window does not have yet answers with an error below 0, so it counts as not
    // selected.
    selected_.assign(count, false);
    if (multiSelect_)
        for (int i = 0; i < count; ++i)
            selected_[i] = SendMessageA(handle_, LB_GETSEL, i, 0) > 0;
    FillWindow();
}

int TCustomListBox::ItemIndex() const
{
    if (!HandleAllocated())
        return itemIndex_;
    // With multiple selection this is the line with the caret, which need not be a selected one;
    // an empty list gives -1 without asking the window.
    if (multiSelect_)
        return items_->Count() ? static_cast<int>(SendMessageA(handle_, LB_GETCARETINDEX, 0, 0)) : -1;
    return static_cast<int>(SendMessageA(handle_, LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int value)
{
    // An index outside the list means no selection rather than an error. Setting it raises no
    // Click, as the window notifies only of the user's choice.
    if (value < 0 || value >= items_->Count())
        value = -1;
    if (!HandleAllocated()) {
        itemIndex_ = value;
        return;
    }
    if (multiSelect_)
        SendMessageA(handle_, LB_SETCARETINDEX, value, FALSE);
    else
        SendMessageA(handle_, LB_SETCURSEL, value, 0);
}

void TCustomListBox::SetMultiSelect(bool value)
{
    if (multiSelect_ == value)
        return;
    if (HandleAllocated()) {
        // Index and flags are read while the old mode still holds, because the mode decides which
        // messages are used.
        int index = ItemIndex();
        std::vector<bool> keep(items_->Count(), false);
        for (int i = 0; i < items_->Count(); ++i)
            keep[i] = Selected(i);
        multiSelect_ = value;
        DestroyHandle();
        // DestroyHandle has run DestroyWnd under the new mode, overwriting both fields, so the
        // values read before it are put back ahead of the new window.
        itemIndex_ = index;
        selected_ = keep;
        HandleNeeded();
    } else {
        multiSelect_ = value;
    }
}

// As the system answers: -1 for a list box that selects one item only.
int TCustomListBox::SelCount()
{
    if (!multiSelect_)
        return -1;
    if (HandleAllocated())
        return static_cast<int>(SendMessageA(handle_, LB_GETSELCOUNT, 0, 0));
    // Without a window the kept flags are counted.
    return static_cast<int>(std::count(selected_.begin(), selected_.end(), true));
}

bool TCustomListBox::Selected(int index)
{
    CheckItem(index);
    if (HandleAllocated())
        return SendMessageA(handle_, LB_GETSEL, index, 0) > 0;
    // Without a window, multiple selection looks at the flags, where a missing one counts as not
    // selected, and single selection compares the index.
    return multiSelect_ ? index < static_cast<int>(selected_.size()) && selected_[index] : index == itemIndex_;
}

void TCustomListBox::SetSelected(int index, bool value)
{
    CheckItem(index);
    if (HandleAllocated()) {
        if (multiSelect_)
            SendMessageA(handle_, LB_SETSEL, value ? TRUE : FALSE, index);
        else if (value)
            SendMessageA(handle_, LB_SETCURSEL, index, 0);
        else if (ItemIndex() == index)
            SendMessageA(handle_, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return;
    }
    if (multiSelect_) {
        // The flags may be fewer than the items, so they are extended before the index is used.
        selected_.resize(items_->Count(), false);
        selected_[index] = value;
    } else if (value) {
        itemIndex_ = index;
    } else if (itemIndex_ == index) {
        itemIndex_ = -1;
    }
}

void TCustomListBox::WndProc(TMessage& message)
{
    if (message.Msg == CN_COMMAND) {
        // Only a change made by the user is announced this way; a selection set by message stays
        // silent.
        if (HIWORD(message.WParam) == LBN_SELCHANGE)
            Click();
        return;
    }
    TWinControl::WndProc(message);
}

void TListBox::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("Style", &TListBox::Style, &TListBox::SetStyle).Default(lbStandard);
    p.Property("MultiSelect", &TListBox::MultiSelect, &TListBox::SetMultiSelect).Default(false);
    p.Property("Items", &TListBox::Items, &TListBox::SetItems);
}

// ---------------------------------------------------------- TCustomComboBox

TCustomComboBox::TCustomComboBox(TComponent* owner) : TWinControl(owner), items_(new TStringList)
{
    SetControlStyle(TControlStyle{csCaptureMouse, csSetCaption, csDoubleClicks});
    SetBounds(0, 0, 145, 21);
    SetTabStop(true);
    items_->OnChange = TNotifyEvent(this, &TCustomComboBox::ItemsChanged);
}

TCustomComboBox::~TCustomComboBox()
{
    // As in the list box, the window goes first: DestroyWnd and the edit line's subclass procedure
    // still use this object.
    DestroyHandle();
    delete items_;
    delete canvas_;
}

TCanvas* TCustomComboBox::Canvas()
{
    // Made at the first drawing and then kept; the destructor deletes it.
    if (!canvas_)
        canvas_ = new TCanvas;
    return canvas_;
}

void TCustomComboBox::DrawItem(const void* data)
{
    const auto* item = static_cast<const DRAWITEMSTRUCT*>(data);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    // A handler may change anything in the device context, which belongs to the system, so its
    // state is saved and put back.
    const int saved = SaveDC(item->hDC);
    TCanvas* canvas = Canvas();
    canvas->SetHandle(item->hDC);
    canvas->SetFont(Font());
    canvas->Brush()->SetColor(selected ? clHighlight : Color());
    canvas->Font()->SetColor(selected ? clHighlightText : Font()->Color());
    const TRect rect(item->rcItem.left, item->rcItem.top, item->rcItem.right, item->rcItem.bottom);
    // Undoes the setup on each way out, also when OnDrawItem throws. The canvas lets go of the
    // device context before its state is restored.
    struct Restore {
        TCanvas* canvas;
        HDC dc;
        int saved;
        ~Restore()
        {
            canvas->SetHandle(nullptr);
            RestoreDC(dc, saved);
        }
    } restore{canvas, item->hDC, saved};
    // The system passes all bits set when there is no item, for example in an empty closed box;
    // that becomes -1 here, and only the ground is filled.
    const int index = static_cast<int>(item->itemID);
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, selected);
    } else {
        canvas->FillRect(rect);
        if (index >= 0 && index < items_->Count())
            canvas->TextOut(rect.Left + 2, rect.Top, items_->Strings(index));
    }
    // Drawn after the item, whoever painted it, so that the item's ground does not cover it.
    if (item->itemState & ODS_FOCUS)
        DrawFocusRect(item->hDC, &item->rcItem);
}

TStrings* TCustomComboBox::Items() const { return items_; }

void TCustomComboBox::SetItems(TStrings* value) { items_->Assign(value); }

void TCustomComboBox::Clear()
{
    items_->Clear();
    // A typed text is not part of the list and has to be cleared separately.
    SetText("");
}

void TCustomComboBox::CreateParams(TCreateParams& params)
{
    // The open list's share is added below: a height of 21 with a drop-down count of 8 asks for 21
    // + 168 = 189.
    TWinControl::CreateParams(params);
    CreateSubClass(params, "COMBOBOX");
    params.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
    switch (style_) {
    case csSimple: params.Style |= CBS_SIMPLE; break;
    case csDropDownList: params.Style |= CBS_DROPDOWNLIST; break;
    // Lines drawn by the control (DrawItem), the text kept for the system.
    case csOwnerDrawFixed: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS; break;
    case csOwnerDrawVariable: params.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS; break;
    default: params.Style |= CBS_DROPDOWN; break;
    }
    // The window's height is that of the open list; the closed box keeps
    // the height of its edit line.
    if (style_ != csSimple)
        params.Height += params.Height * std::max(dropDownCount_, 1);
}

void TCustomComboBox::FillWindow(const String& text)
{
    // Emptying the list empties the edit line too.
    SendMessageA(handle_, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < items_->Count(); ++i)
        SendMessageA(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(items_->Strings(i).c_str()));
    // Choosing an item fills the edit line by itself. Only without one is the given text put back,
    // and a plain drop-down list has no edit line for it.
    if (itemIndex_ >= 0)
        SendMessageA(handle_, CB_SETCURSEL, itemIndex_, 0);
    else if (style_ != csDropDownList)
        SetWindowTextA(handle_, text.c_str());
}

// The edit line of a drop-down combo box is the system's own window inside
// the box: its focus makes the box the form's active control, and a key typed
// into it goes through the box's key-press handling (the form's preview
// first), as a key typed into any other control does.
struct TComboEditLink {
    static LRESULT CALLBACK Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id, DWORD_PTR data)
    {
        // The pointer given to SetWindowSubclass. The box has to outlive its edit line, which its
        // destructor ensures by destroying the window first.
        auto* combo = reinterpret_cast<TCustomComboBox*>(data);
        switch (msg) {
        case WM_SETFOCUS:
            if (TCustomForm* form = GetParentForm(combo); form && form->ActiveControl() != combo)
                combo->FocusEntered();
            break;
        case WM_KILLFOCUS: {
            // Leaving the box, not going from its edit line to the box.
            HWND to = reinterpret_cast<HWND>(wp);
            // When the focus goes to another program's window, to is null, which counts as
            // leaving.
            if (to != combo->Handle() && !IsChild(combo->Handle(), to))
                combo->Perform(CM_EXIT, 0, 0);
            break;
        }
        case WM_CHAR: {
            // A subclassed window may be handed its characters in UTF-16;
            // the key handlers take the code page's characters.
            const bool wide = IsWindowUnicode(wnd) != FALSE;
            char key = static_cast<char>(wp);
            // Codes below 0x80 are the same in both encodings and need no conversion.
            if (wide && wp >= 0x80) {
                const wchar_t ch = static_cast<wchar_t>(wp);
                BOOL lost = FALSE;
                // The buffer has room for one byte. A character that needs two, or that the code
                // page lacks, goes on to the edit line unchanged and without asking the handlers.
                if (WideCharToMultiByte(CP_ACP, 0, &ch, 1, &key, 1, nullptr, &lost) != 1 || lost)
                    break; // no such character in the code page: nobody's key
            }
            // Remembered because DoKeyPress may replace the key.
            const char typed = key;
            // Returning 0 without passing the message on keeps a key that has been used up out of
            // the text.
            if (combo->DoKeyPress(key))
                return 0;
            if (key != typed) {
                // The cast keeps a character above 127 from turning into a negative value. A wide
                // window then gets the proper UTF-16 code instead.
                wchar_t ch = static_cast<unsigned char>(key);
                if (wide)
                    MultiByteToWideChar(CP_ACP, 0, &key, 1, &ch, 1);
                wp = static_cast<WPARAM>(ch);
            }
            break;
        }
        case WM_NCDESTROY:
            // A subclass has to be removed before its window is gone, and this is the last message
            // it gets; DefSubclassProc below still passes it on.
            RemoveWindowSubclass(wnd, &Proc, id);
            break;
        default:
            break;
        }
        return DefSubclassProc(wnd, msg, wp, lp);
    }
};

void TCustomComboBox::CreateWnd()
{
    // The text given before the window (a form text's) goes to the edit
    // line here: the system gives a drop-down box's caption to the box, and
    // its edit line starts empty.
    const String text = Text();
    TWinControl::CreateWnd();
    // Only styles with an edit line have this child; for a drop-down list none is found and
    // nothing is subclassed.
    if (HWND edit = FindWindowExA(handle_, nullptr, "Edit", nullptr))
        SetWindowSubclass(edit, &TComboEditLink::Proc, 1, reinterpret_cast<DWORD_PTR>(this));
    // Comes after the window exists and takes the text read before it, because filling the list
    // empties the edit line.
    FillWindow(text);
}

void TCustomComboBox::DestroyWnd()
{
    // Read before the window goes; FillWindow selects the item again in the next one.
    itemIndex_ = ItemIndex();
    TWinControl::DestroyWnd();
}

void TCustomComboBox::ItemsChanged(TObject*)
{
    // The window still has its old lines at this point. FillWindow gets the present text as an
    // argument, so it is read before the reset wipes it.
    int index = ItemIndex();
    itemIndex_ = index < items_->Count() ? index : -1;
    if (HandleAllocated())
        FillWindow(Text());
}

int TCustomComboBox::ItemIndex() const
{
    if (!HandleAllocated())
        return itemIndex_;
    return static_cast<int>(SendMessageA(handle_, CB_GETCURSEL, 0, 0));
}

void TCustomComboBox::SetItemIndex(int value)
{
    if (value < 0 || value >= items_->Count())
        value = -1;
    itemIndex_ = value;
    if (HandleAllocated())
        SendMessageA(handle_, CB_SETCURSEL, value, 0);
    else if (value >= 0)
        SetText(items_->Strings(value));
}

void TCustomComboBox::SetStyle(TComboBoxStyle value)
{
    if (style_ == value)
        return;
    style_ = value;
    // The style is part of CreateParams; without a window the stored value is enough.
    if (HandleAllocated())
        RecreateWnd();
}

bool TCustomComboBox::DroppedDown() const
{
    return HandleAllocated() && SendMessageA(handle_, CB_GETDROPPEDSTATE, 0, 0) != 0;
}

void TCustomComboBox::SetDroppedDown(bool value)
{
    SendMessageA(Handle(), CB_SHOWDROPDOWN, value ? TRUE : FALSE, 0);
}

void TCustomComboBox::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomComboBox::WndProc(TMessage& message)
{
    // The focus going from the box to its own edit line does not leave the
    // box: no CM_EXIT (the edit line reports the real leaving).
    if (message.Msg == WM_KILLFOCUS && message.WParam &&
        IsChild(handle_, reinterpret_cast<HWND>(message.WParam))) {
        // The system's own handling still has to run; only the base's processing of the lost focus
        // is skipped.
        DefaultHandler(message);
        return;
    }
    if (message.Msg == CN_DRAWITEM) {
        DrawItem(reinterpret_cast<const void*>(message.LParam));
        message.Result = 1;
        return;
    }
    if (message.Msg != CN_COMMAND) {
        TWinControl::WndProc(message);
        return;
    }
    switch (HIWORD(message.WParam)) {
    case CBN_SELCHANGE: {
        // The edit line shows the chosen item only after this notification.
        int index = ItemIndex();
        // Set by hand so that an OnChange handler reading Text gets the chosen line and not the
        // former one.
        if (index >= 0 && style_ != csDropDownList)
            SetWindowTextA(handle_, items_->Strings(index).c_str());
        // Change comes before Click, and both run with the new index and text in place.
        Change();
        Click();
        break;
    }
    case CBN_EDITCHANGE:
        // Filling a new window's edit line is not the user's typing.
        if (!ControlState().Contains(csCreating))
            Change();
        break;
    case CBN_DROPDOWN:
        if (OnDropDown)
            OnDropDown(this);
        break;
    case CBN_CLOSEUP:
        if (OnCloseUp)
            OnCloseUp(this);
        break;
    }
}

void TComboBox::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("Style", &TComboBox::Style, &TComboBox::SetStyle).Default(csDropDown);
    p.Property("DropDownCount", &TComboBox::DropDownCount, &TComboBox::SetDropDownCount).Default(8);
    p.Property("Text", &TComboBox::Text, &TComboBox::SetText);
    p.Property("Items", &TComboBox::Items, &TComboBox::SetItems);
    // Listed after Items, because SetItemIndex turns an index beyond the list into -1: set in this
    // order, the index finds its line.
    p.Property("ItemIndex", &TComboBox::ItemIndex, &TComboBox::SetItemIndex).Default(-1);
    p.Property("OnChange", &TComboBox::OnChange);
    p.Property("OnDropDown", &TComboBox::OnDropDown);
    p.Property("OnCloseUp", &TComboBox::OnCloseUp);
    p.Property("OnDrawItem", &TComboBox::OnDrawItem);
}
