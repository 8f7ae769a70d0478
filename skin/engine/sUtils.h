#pragma once
// Small stateless routines shared by the skin library: rectangles, words of
// texts, in-memory ini sections, published properties of foreign controls,
// paths and files, system parameters. Text positions count from 1.
#include <bitset>

#include "classlib/controls/Messages.h"
#include "classlib/core/Files.h"
#include "classlib/graphics/GraphicsTypes.h"
#include "sBackdrop.h"

class TBitmap;
class TIcon;
class TStrings;
class TStringList;

using TSysCharSet = std::bitset<256>;
TSysCharSet MakeCharSet(const char* chars);

Integer RectWidth(const TRect& r, bool nonNegative = false);
Integer RectHeight(const TRect& r, bool nonNegative = false);
bool RectsOverlap(const TRect& r1, const TRect& r2);
// Inner's corners may lie on Outer's right and bottom edges.
bool RectInsideRect(const TRect& outer, const TRect& inner);
bool IsInRange(Integer value, Integer bound1, Integer bound2);
inline Integer LargerOf(Integer a, Integer b) { return a > b ? a : b; }
inline Integer SmallerOf(Integer a, Integer b) { return a < b ? a : b; }
inline void SwapInts(Integer& a, Integer& b) { const Integer t = a; a = b; b = t; }
inline Integer ChooseInt(bool condition, Integer a, Integer b) { return condition ? a : b; }
inline void ChooseText(bool condition, const String& a, const String& b, String& result) { result = condition ? a : b; }

TMessage MakeMessage(Cardinal msg, NativeUInt wParam, NativeInt lParam, NativeInt result);
TsBackdrop MakeBackdrop(TBitmap* bmp, Integer x, Integer y);

inline bool IsCharInSet(char ch, const TSysCharSet& set) { return set[static_cast<unsigned char>(ch)]; }
int WordCount(const String& text, const TSysCharSet& delimiters);
inline int WordCountInText(const String& text, const TSysCharSet& delimiters) { return WordCount(text, delimiters); }
// 0 when the text has fewer than n words.
int WordPosition(int n, const String& text, const TSysCharSet& delimiters);
void WordAt(int n, const String& text, const TSysCharSet& delimiters, String& word);
// The characters from pos to the next delimiter; pos moves past it.
void NextWord(const String& text, int& pos, const TSysCharSet& delimiters, String& word);
void RemoveChar(const String& text, char ch, String& result);
// Replacements are not searched again; an empty pattern replaces nothing.
void ReplaceAllText(const String& text, const String& pattern, const String& replacement, String& result);
void FillString(String& s, int count, char ch);

// Sections: each name with a TStringList of its lines (owned by Sections).
void ParseIniSections(const TStrings* lines, TStringList* sections);
void ReadIniText(const TStrings* lines, const TStringList* sections, const String& section, String& value,
                 const String& defaultValue, const String& name);
// "0x1F" reads as hexadecimal.
Integer ReadIniInt(const TStrings* lines, const TStringList* sections, const String& section, Integer defaultValue,
                   const String& name);

bool HasPublishedProperty(const TObject* obj, const String& name);
TObject* GetObjectPropertyByName(const TObject* obj, const String& name);
Int64 GetOrdPropertyByName(const TObject* obj, const String& name);
void SetOrdPropertyByName(TObject* obj, const String& name, Int64 value);
bool PropertyHasSetElement(const TObject* obj, const String& name, const String& element);
bool ChangeSetProperty(TObject* obj, const String& name, const String& element, bool add);

void NormalizeDirectory(const String& dir, String& result);
bool DirExists(const String& dir);
void ToLongPathName(const String& path, String& result);
void ToShortPathName(const String& path, String& result);
inline int FindFirstEntry(const String& path, int attr, TSearchRec& rec) { return FindFirst(path, attr, rec); }
inline int FindNextEntry(TSearchRec& rec) { return FindNext(rec); }
inline void FindCloseEntry(TSearchRec& rec) { FindClose(rec); }
void GetAppPath(String& result);
// Flags 1: the small icon. nullptr when the shell gives none; the caller owns it.
TIcon* GetFileIcon(const String& fileName, Cardinal flags);
// The same for a name that may hold characters outside the code page.
TIcon* GetFileIcon(const WideString& fileName, Cardinal flags);

int GetCaptionFontHeight();
// Caption fonts take the platform's default character set (true; nothing
// in the program changes it), so that titles of any language show.
extern bool CaptionDefaultCharset;
HFONT CreateCaptionFont();
// The character set caption texts are drawn in: while CaptionDefaultCharset
// holds, the one the screen reports for the class library's stock font
// (DEFAULT_CHARSET when it cannot be read), else the given font's.
Byte CaptionCharset(Byte fontCharset);
bool GetMinimizeAnimation();
void SetMinimizeAnimation(bool on);
bool IsWinXPOrLater();
// Version 6 or later.
bool IsWinVistaOrLater();
bool IsDebuggerAttached();
bool IsWow64();
void WaitWithMessages(Cardinal milliseconds);
// The text with every control character but line breaks written as its
// code ("\x00"), so that nothing of it is hidden or cut where it is shown.
String ShowControlChars(const String& text);
// A modal error box with an OK button: the skinned message box of the
// skinned controls when that library is linked (it installs itself in
// ErrorMessageBox when it starts), else the system's. A text too long for
// a message box is cut; control characters are shown by their codes.
void ShowErrorMessage(const String& text);
extern void (*ErrorMessageBox)(const String& text);
