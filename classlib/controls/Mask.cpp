/*
 * Turns an edit mask into a row of slots, one per shown character, and keeps the text of an edit
 * control in step with it. The mask string is split into fields and parsed into places and
 * literals; from then on an index in the masked text is also an index in slots_. Whole values are
 * laid into the mask from the left, while typed, deleted, cut and pasted text is handled place by
 * place in the key and message handlers, ahead of the platform's edit. An empty slot list means no
 * mask, and the text then goes to TCustomEdit unchanged.
 */
#include "Mask.h"

#include <algorithm>

#include "classlib/core/FormatSettings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"

namespace {

// The mask's fields: characters, keep literals, blank. A ";" after "\" is
// a literal of the characters.
void SplitMask(const String& mask, String& characters, bool& keep, char& blank)
{
    // Positions of the unescaped separators. "00;0;*" gives cuts 2 and 4: characters "00", keep
    // field "0" (so keep is false) and blank '*'.
    std::vector<std::size_t> cuts;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        // The extra step, with the loop's own, passes both the backslash and the character after
        // it.
        if (mask[i] == '\\') {
            ++i;
            continue;
        }
        if (mask[i] == ';')
            cuts.push_back(i);
    }
    keep = true;
    blank = '_';
    // Only the last two separators part fields: earlier ones are literals.
    const std::size_t n = cuts.size();
    // With "a;b;0;_" the cuts are 1, 3 and 5, so the characters end at 3 and are "a;b".
    const std::size_t first = n >= 2 ? cuts[n - 2] : n == 1 ? cuts[0] : mask.size();
    characters = mask.substr(0, first);
    if (n >= 1) {
        const String keepField = n >= 2 ? mask.substr(cuts[n - 2] + 1, cuts[n - 1] - cuts[n - 2] - 1)
                                        : mask.substr(cuts[0] + 1);
        // Any field but exactly "0" keeps the literals, an empty one too.
        keep = keepField != "0";
        if (n >= 2 && cuts[n - 1] + 1 < mask.size())
            blank = mask[cuts[n - 1] + 1];
    }
}

// The system decides what a letter is, so letters of the ANSI code page beyond A to Z count as
// well.
bool IsLetter(char c) { return IsCharAlphaA(c) != FALSE; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Fold(char c, char fold)
{
    char buffer[2] = {c, 0};
    if (fold == '>')
        CharUpperBuffA(buffer, 1);
    else if (fold == '<')
        CharLowerBuffA(buffer, 1);
    return buffer[0];
}

using TMaskSlots = std::vector<TCustomMaskEdit::Slot>;

// The places and literals of a mask, with its other two fields.
TMaskSlots ParseMask(const String& mask, bool& keep, char& blank)
{
    TMaskSlots slots;
    String characters;
    SplitMask(mask, characters, keep, blank);
    // The case in force is carried along and stored in each place that follows: ">L<l" gives an
    // upper-case place, then a lower-case one.
    char fold = 0;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        const char c = characters[i];
        TCustomMaskEdit::Slot slot;
        switch (c) {
        case '!':
            continue;
        case '>':
            // The "<" is consumed together with the ">", or the next round would read it as the
            // start of lower case.
            if (i + 1 < characters.size() && characters[i + 1] == '<') {
                fold = 0;
                ++i;
            } else {
                fold = '>';
            }
            continue;
        case '<':
            fold = '<';
            continue;
        case '\\':
            // A backslash that ends the characters has nothing to escape and makes no slot; this
            // continue goes on with the for loop.
            if (++i >= characters.size())
                continue;
            slot.literal = characters[i];
            break;
        case '_':
            slot.literal = ' ';
            break;
        case ':':
            slot.literal = FormatSettings.TimeSeparator;
            break;
        case '/':
            slot.literal = FormatSettings.DateSeparator;
            break;
        case 'L': case 'l': case 'A': case 'a': case 'C': case 'c': case '0': case '9': case '#':
            slot.kind = c;
            slot.fold = fold;
            break;
        default:
            slot.literal = c;
            break;
        }
        slots.push_back(slot);
    }
    return slots;
}

String BlankText(const TMaskSlots& slots, char blank)
{
    // One character per slot: this equal length is what lets the other methods use a slot's index
    // as a text position.
    String s;
    for (const TCustomMaskEdit::Slot& slot : slots)
        s += slot.literal ? slot.literal : blank;
    return s;
}

// Fills the places in order from the characters of text that fit them;
// with literals kept, a literal of text that stands where the mask has one
// is passed over.
String FormatSlots(const TMaskSlots& slots, bool keepLiterals, char blank, const String& text)
{
    String shown = BlankText(slots, blank);
    // source moves apart from i, since literals of the mask need not be in text. For "00-00" the
    // text "1234" stops at '3' while i passes the hyphen, giving "12-34".
    std::size_t source = 0;
    for (std::size_t i = 0; i < slots.size() && source < text.size(); ++i) {
        const TCustomMaskEdit::Slot& slot = slots[i];
        if (slot.literal) {
            if (keepLiterals && text[source] == slot.literal)
                ++source;
            continue;
        }
        const char c = Fold(text[source], slot.fold);
        // A space or blank uses up its place, so text from GetText, where empty places are spaces,
        // comes back to the same positions.
        if (c == ' ' || c == blank) {
            ++source; // a place left empty
            continue;
        }
        if (TCustomMaskEdit::Accepts(slot, c))
            shown[i] = c;
        // A character that does not fit is used up too and its place stays blank: "1x34" in
        // "00-00" shows "1_-34".
        ++source;
    }
    return shown;
}

} // namespace

String FormatMaskText(const String& editMask, const String& value)
{
    bool keep = true;
    char blank = '_';
    const TMaskSlots slots = ParseMask(editMask, keep, blank);
    return slots.empty() ? value : FormatSlots(slots, keep, blank, value);
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

bool TCustomMaskEdit::Accepts(const Slot& slot, char c)
{
    // Upper and lower case kinds accept the same characters; they differ only in Slot::Required. A
    // literal has kind 0 and so accepts nothing.
    switch (slot.kind) {
    case 'L':
    case 'l':
        return IsLetter(c);
    case 'A':
    case 'a':
        return IsLetter(c) || IsDigit(c);
    case 'C':
    case 'c':
        // The cast matters where char is signed: letters above 127 would be negative and fail the
        // comparison.
        return static_cast<unsigned char>(c) >= ' ';
    case '0':
    case '9':
        return IsDigit(c);
    case '#':
        return IsDigit(c) || c == '+' || c == '-';
    default:
        return false;
    }
}

void TCustomMaskEdit::SetEditMask(const String& value)
{
    if (editMask_ == value)
        return;
    // Without a mask any more the edit keeps what it showed.
    const String text = value.empty() ? EditText() : GetText();
    editMask_ = value;
    // An empty mask gives no slots, and also puts keepLiterals_ and blank_ back to true and '_'.
    slots_ = ParseMask(value, keepLiterals_, blank_);
    // The text already there is placed into the new mask.
    TCustomEdit::SetTextValue(Masked() ? Format(text) : text);
}

String TCustomMaskEdit::Blank() const { return BlankText(slots_, blank_); }

String TCustomMaskEdit::Format(const String& text) const { return FormatSlots(slots_, keepLiterals_, blank_, text); }

String TCustomMaskEdit::EditText() const { return TCustomEdit::GetText(); }

void TCustomMaskEdit::SetEditText(const String& value)
{
    if (!Masked()) {
        SetText(value);
        return;
    }
    // Unlike Format, this goes position by position: value[i] belongs to slot i, characters over
    // literals are ignored, and those that do not fit leave the blank.
    String shown = Blank();
    for (std::size_t i = 0; i < slots_.size() && i < value.size(); ++i)
        if (!slots_[i].literal) {
            const char c = Fold(value[i], slots_[i].fold);
            if (Accepts(slots_[i], c))
                shown[i] = c;
        }
    // Text that comes out the same is not set again and raises no change message.
    if (shown != EditText()) {
        TCustomEdit::SetTextValue(shown);
        Perform(CM_TEXTCHANGED, 0, 0);
    }
}

String TCustomMaskEdit::GetText() const
{
    if (!Masked())
        return TCustomEdit::GetText();
    const String shown = EditText();
    String text;
    for (std::size_t i = 0; i < slots_.size() && i < shown.size(); ++i) {
        if (slots_[i].literal) {
            if (keepLiterals_)
                text += shown[i];
        } else {
            // Blanks turn into spaces instead of being dropped, so later characters keep their
            // order of places: "1_-34" reads as "1 -34", or "1 34" without literals.
            text += shown[i] == blank_ ? ' ' : shown[i];
        }
    }
    return text;
}

void TCustomMaskEdit::SetTextValue(const String& value)
{
    // Methods that already hold laid-out text call the base version directly. Formatting it again
    // would spoil it when literals are not kept: "12-34" would become "12-_3".
    TCustomEdit::SetTextValue(Masked() ? Format(value) : value);
}

void TCustomMaskEdit::ValidateEdit()
{
    if (!Masked())
        return;
    const String shown = EditText();
    // Optional places may stay blank; a required place beyond the end of the text counts as empty.
    // The position in the message starts at 1.
    for (std::size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].Required() && (i >= shown.size() || shown[i] == blank_))
            throw EMaskError("Значение не заполнено по маске: позиция " + std::to_string(i + 1) + " пуста");
}

int TCustomMaskEdit::NextPlace(int from) const
{
    // The search includes from itself; -1 means that no place is left on that side.
    for (int i = std::max(from, 0); i < static_cast<int>(slots_.size()); ++i)
        if (!slots_[static_cast<std::size_t>(i)].literal)
            return i;
    return -1;
}

int TCustomMaskEdit::PriorPlace(int from) const
{
    // from is cut down to the last slot, so a caret behind the text is allowed; a negative one
    // gives -1.
    for (int i = std::min(from, static_cast<int>(slots_.size()) - 1); i >= 0; --i)
        if (!slots_[static_cast<std::size_t>(i)].literal)
            return i;
    return -1;
}

void TCustomMaskEdit::SetCaret(int position)
{
    // Equal start and end make an empty selection, which is the caret.
    SendMessageA(Handle(), EM_SETSEL, static_cast<WPARAM>(position), position);
}

void TCustomMaskEdit::ClearRange(int start, int end)
{
    // Clears the half-open range start to end. Characters are replaced by blanks, not taken out,
    // so nothing shifts and literals stay. The caret is left to the caller.
    String shown = EditText();
    for (int i = start; i < end && i < static_cast<int>(shown.size()); ++i)
        if (!slots_[static_cast<std::size_t>(i)].literal)
            shown[static_cast<std::size_t>(i)] = blank_;
    if (shown != EditText()) {
        TCustomEdit::SetTextValue(shown);
        Perform(CM_TEXTCHANGED, 0, 0);
    }
}

bool TCustomMaskEdit::TypeChar(char c)
{
    DWORD start = 0, end = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // A caret on a literal moves on to the next place to the right.
    const int place = NextPlace(static_cast<int>(start));
    if (place < 0)
        return false;
    const Slot& slot = slots_[static_cast<std::size_t>(place)];
    const char folded = Fold(c, slot.fold);
    // Checked before the selection is cleared, so a refused character deletes nothing.
    if (!Accepts(slot, folded))
        return false;
    if (end > start)
        ClearRange(static_cast<int>(start), static_cast<int>(end));
    String shown = EditText();
    shown[static_cast<std::size_t>(place)] = folded;
    TCustomEdit::SetTextValue(shown);
    // Setting the text from code resets the edit's modified flag, but this change is the user's.
    SendMessageA(Handle(), EM_SETMODIFY, TRUE, 0);
    Perform(CM_TEXTCHANGED, 0, 0);
    // The caret jumps over literals: after position 1 of "00-00" it stands at 3. After the last
    // place it goes behind the text.
    const int next = NextPlace(place + 1);
    SetCaret(next < 0 ? static_cast<int>(slots_.size()) : next);
    return true;
}

void TCustomMaskEdit::KeyDown(Word& key, TShiftState shift)
{
    // The base runs first, so a key changed or zeroed there is respected below.
    TCustomEdit::KeyDown(key, shift);
    if (key != VK_DELETE || !Masked() || !HandleAllocated() || ReadOnly())
        return;
    DWORD start = 0, end = 0;
    SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    // Without a selection the one character at the caret is cleared: start and end 3 become the
    // range 3 to 4.
    ClearRange(static_cast<int>(start), static_cast<int>(std::max(end, start + 1)));
    SetCaret(static_cast<int>(start));
    key = 0;
}

void TCustomMaskEdit::KeyPress(char& key)
{
    TCustomEdit::KeyPress(key);
    // A character typed with Alt is a command (a menu's, an accelerator),
    // and one with Ctrl an editing key: the platform's edit has them.
    if (key == 0 || !Masked() || !HandleAllocated() || ReadOnly() || GetKeyState(VK_MENU) < 0 ||
        (GetKeyState(VK_CONTROL) < 0 && key != '\b'))
        return;
    if (key == '\b') {
        DWORD start = 0, end = 0;
        SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        if (end > start) {
            ClearRange(static_cast<int>(start), static_cast<int>(end));
            // The nearest place left of the caret is cleared, past any literal: with the caret at
            // 3 in "12-34" the '2' goes and the caret stands at 1. At position 0 there is none.
            SetCaret(static_cast<int>(start));
        } else if (const int place = PriorPlace(static_cast<int>(start) - 1); place >= 0) {
            ClearRange(place, place + 1);
            SetCaret(place);
        }
        // Zeroed even when nothing was cleared, or the platform's edit would delete a character by
        // itself and shift the text.
        key = 0;
        return;
    }
    if (static_cast<unsigned char>(key) < ' ')
        return;
    if (!TypeChar(key))
        MessageBeep(0);
    // A refused character is used up as well; otherwise the edit would insert it beside the mask.
    key = 0;
}

void TCustomMaskEdit::WndProc(TMessage& message)
{
    if (!Masked() || !HandleAllocated()) {
        TCustomEdit::WndProc(message);
        return;
    }
    switch (message.Msg) {
    case WM_PASTE:
        if (!ReadOnly() && OpenClipboard(Handle())) {
            String pasted;
            if (HANDLE data = GetClipboardData(CF_TEXT))
                if (const char* text = static_cast<const char*>(GlobalLock(data))) {
                    // Copied while the clipboard is open, since the memory belongs to the
                    // clipboard and not to this code.
                    pasted = text;
                    GlobalUnlock(data);
                }
            CloseClipboard();
            // The first character that fits replaces the selection; the rest follow the caret.
            // Pasting "12-34" into "00-00" drops the hyphen as no digit and still shows "12-34".
            for (char c : pasted)
                TypeChar(c); // characters that fit no place are left out
        }
        return;
    case WM_CUT:
        if (!ReadOnly()) {
            // Copied before the range is cleared. The message comes back through this procedure
            // and takes the default branch to the platform's edit.
            SendMessageA(Handle(), WM_COPY, 0, 0);
            DWORD start = 0, end = 0;
            SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            ClearRange(static_cast<int>(start), static_cast<int>(end));
        }
        return;
    case WM_CLEAR:
        if (!ReadOnly()) {
            DWORD start = 0, end = 0;
            SendMessageA(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
            ClearRange(static_cast<int>(start), static_cast<int>(end));
        }
        return;
    default:
        break;
    }
    TCustomEdit::WndProc(message);
}

void TMaskEdit::Publish(TPublisher& p)
{
    // It starts in the tab order: one taken out of it is the value written.
    p.Property("TabStop", &TWinControl::TabStop, &TWinControl::SetTabStop).Default(true);
    p.Property("EditMask", &TMaskEdit::EditMask, &TMaskEdit::SetEditMask);
    p.Property("Text", &TMaskEdit::Text, &TMaskEdit::SetText);
    p.Property("BorderStyle", &TMaskEdit::BorderStyle, &TMaskEdit::SetBorderStyle).Default(TBorderStyle::bsSingle);
    p.Property("ReadOnly", &TMaskEdit::ReadOnly, &TMaskEdit::SetReadOnly).Default(false);
    p.Property("MaxLength", &TMaskEdit::MaxLength, &TMaskEdit::SetMaxLength).Default(0);
    p.Property("PasswordChar", &TMaskEdit::PasswordChar, &TMaskEdit::SetPasswordChar).Default('\0');
    p.Property("OnChange", &TMaskEdit::OnChange);
}

namespace {
void InitializeMask()
{
    RegisterClasses({TMaskEdit::StaticClass()});
}
const TUnitRegistration registration("Mask", urGraphics + 10, &InitializeMask, nullptr);
} // namespace
