#pragma once
// An edit whose text follows an edit mask: placeholders the user fills and
// literals that stand fixed.
//
// A mask is "characters[;keep literals[;blank]]". Its characters:
//   L l   a letter (upper case: required, lower case: optional)
//   A a   a letter or digit          C c   any character
//   0 9   a digit                    #     a digit, "+" or "-" (optional)
//   > <   what follows is upper (>) or lower (<) case; "<>" ends both
//   \     the next character is a literal    _  a literal blank
//   : /   the locale's time and date separators     !  (no place of its own)
// Any other character is a literal. Keep literals "0" leaves literals out of
// Text; the blank (default "_") shows the places not yet filled.
#include <vector>

#include "classlib/core/Exceptions.h"
#include "StdCtrls.h"

XMLT_EXCEPTION(EMaskError, Exception);

// The text a masked edit with editMask shows for value: literals in place,
// the places filled from value's characters that fit them, the rest blank.
String FormatMaskText(const String& editMask, const String& value);

class TCustomMaskEdit : public TCustomEdit {
    XMLT_CLASS(TCustomMaskEdit, TCustomEdit)

    explicit TCustomMaskEdit(TComponent* owner);

    const String& EditMask() const { return editMask_; }
    void SetEditMask(const String& value);
    // The text as the edit shows it, literals and blanks included.
    String EditText() const;
    void SetEditText(const String& value);
    // Text: the filled places (and the literals when kept); blanks are spaces.
    String GetText() const override;
    void SetTextValue(const String& value) override;
    // Raises EMaskError when a required place is empty.
    virtual void ValidateEdit();

    // One place of the mask.
    struct Slot {
        char literal = 0; // a literal's character, 0 for a place to fill
        char kind = 0;    // the mask character of a place
        char fold = 0;    // '>' upper, '<' lower, 0 as typed
        bool Required() const { return kind == 'L' || kind == 'A' || kind == 'C' || kind == '0'; }
    };
    const std::vector<Slot>& Slots() const { return slots_; }
    // Whether the character may stand in the place (after case folding).
    static bool Accepts(const Slot& slot, char c);

protected:
    void WndProc(TMessage& message) override;
    // With a mask the edit types and deletes itself, after the events.
    void KeyDown(Word& key, TShiftState shift) override;
    void KeyPress(char& key) override;

private:
    bool Masked() const { return !slots_.empty(); }
    String Blank() const;
    String Format(const String& text) const;
    int NextPlace(int from) const;
    int PriorPlace(int from) const;
    // Types one character at the caret; false when it fits no place.
    bool TypeChar(char c);
    void ClearRange(int start, int end);
    void SetCaret(int position);

    String editMask_;
    std::vector<Slot> slots_;
    bool keepLiterals_ = true;
    char blank_ = '_';
};

class TMaskEdit : public TCustomMaskEdit {
    XMLT_CLASS(TMaskEdit, TCustomMaskEdit)
    explicit TMaskEdit(TComponent* owner) : TCustomMaskEdit(owner) {}

    XMLT_PUBLISHED;
};
