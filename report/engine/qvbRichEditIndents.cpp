// A paragraph's indents in the RTF the system's control writes. RTF gives a
// paragraph's left indent (\li, every line) and its first line's indent
// relative to it (\fi); the control keeps the first line's indent from the
// margin and the other lines' offset from the first line. Wine's control
// reads RTF by that rule but writes the two values it keeps as they are,
// the offset as \li and the first line's indent as \fi, so every save and
// load moves the indents of a paragraph (\fi567 is read as a first line
// indented 567, written as \li-567\fi567, read back as lines at -567, ...)
// and a report saved and opened again is not the report saved. Where the
// control writes so (asked once), its RTF is put right before anyone sees it.
#include "qvbRichEdit.h"

#include <string>
#include <vector>

#include "classlib/core/Conversions.h"
#include "classlib/core/WinApi.h"
#include <richedit.h>

namespace {

// One control word of RTF at a backslash: "\name", an optional number, and
// the blank that may end it, which belongs to the word.
struct RtfWord {
    std::size_t Begin = 0;
    std::size_t End = 0; // after the word and its blank
    String Name;
    long long Param = 0;
    bool Blank = false;
};

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool ReadWord(const String& s, std::size_t at, RtfWord& word)
{
    if (at + 1 >= s.size() || s[at] != '\\' || !IsAsciiLetter(s[at + 1]))
        return false;
    std::size_t i = at + 1;
    while (i < s.size() && IsAsciiLetter(s[i]))
        ++i;
    word.Begin = at;
    word.Name.assign(s, at + 1, i - at - 1);
    word.Param = 0;
    std::size_t digits = i + (i < s.size() && s[i] == '-' ? 1 : 0);
    if (digits < s.size() && IsDigit(s[digits])) {
        std::size_t j = digits;
        while (j < s.size() && IsDigit(s[j])) {
            if (j - digits < 12) // beyond that the number means nothing to anyone
                word.Param = word.Param * 10 + (s[j] - '0');
            ++j;
        }
        if (digits > i)
            word.Param = -word.Param;
        i = j;
    }
    word.Blank = i < s.size() && s[i] == ' ';
    word.End = i + (word.Blank ? 1 : 0);
    return true;
}

// The indents a paragraph's properties (the control words after \pard, up
// to its text) write, with where each was found.
struct WrittenIndents {
    long long Li = 0;
    long long Fi = 0;
    std::vector<RtfWord> Words;
};

// The control words of one paragraph's properties from `from` on; the
// position of the first thing that is not one of them.
std::size_t ReadParagraphProperties(const String& rtf, std::size_t from, WrittenIndents& indents)
{
    std::size_t i = from;
    RtfWord word;
    while (i < rtf.size()) {
        if (rtf[i] == '\r' || rtf[i] == '\n') {
            ++i;
            continue;
        }
        if (!ReadWord(rtf, i, word) || word.Name == "pard" || word.Name == "par")
            break;
        if (word.Name == "li")
            indents.Li = word.Param;
        if (word.Name == "fi")
            indents.Fi = word.Param;
        if (word.Name == "li" || word.Name == "fi")
            indents.Words.push_back(word);
        i = word.End;
    }
    return i;
}

// The words for a paragraph's indents; none for 0, as the control writes.
String IndentWords(long long left, long long first)
{
    String words;
    if (left != 0)
        words += "\\li" + IntToStr(left);
    if (first != 0)
        words += "\\fi" + IntToStr(first);
    return words;
}

// Asks a window of the control what it writes for a paragraph whose first
// line stands 300 twips in and whose other lines 500 twips further.
bool ProbeSwappedIndents()
{
    HWND wnd = CreateWindowExA(0, RichEditLevel() == 1 ? "RICHEDIT" : "RichEdit20A", "x", WS_POPUP | ES_MULTILINE,
                               0, 0, 100, 20, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!wnd)
        return false;
    PARAFORMAT2 pf{};
    pf.cbSize = RichEditLevel() == 1 ? sizeof(PARAFORMAT) : sizeof(PARAFORMAT2);
    pf.dwMask = PFM_STARTINDENT | PFM_OFFSET;
    pf.dxStartIndent = 300;
    pf.dxOffset = 500;
    SendMessageA(wnd, EM_SETSEL, 0, -1);
    SendMessageA(wnd, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    String rtf;
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&rtf);
    es.pfnCallback = [](DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* count) -> DWORD {
        reinterpret_cast<String*>(cookie)->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
        *count = size;
        return 0;
    };
    SendMessageA(wnd, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es));
    DestroyWindow(wnd);
    std::size_t pard = rtf.find("\\pard");
    if (pard == String::npos)
        return false;
    WrittenIndents indents;
    ReadParagraphProperties(rtf, pard + 5, indents);
    // Written right, it says \li800\fi-500.
    return indents.Li == 500 && indents.Fi == 300;
}

int swappedIndents = -1; // unknown until first asked

} // namespace

bool RichEditSwapsWrittenIndents()
{
    if (swappedIndents < 0)
        swappedIndents = ProbeSwappedIndents() ? 1 : 0;
    return swappedIndents == 1;
}

String MendWrittenIndents(const String& rtf)
{
    String out;
    out.reserve(rtf.size() + 64);
    std::size_t copied = 0;
    RtfWord pard;
    for (std::size_t at = rtf.find("\\pard"); at != String::npos; at = rtf.find("\\pard", at + 1)) {
        if (!ReadWord(rtf, at, pard) || pard.Name != "pard")
            continue;
        WrittenIndents indents;
        ReadParagraphProperties(rtf, pard.End, indents);
        if (indents.Words.empty())
            continue;
        // Written: \li the other lines' offset from the first line, \fi the
        // first line's indent. Meant: \li where the other lines stand, \fi
        // where the first stands from there.
        const long long first = indents.Fi, offset = indents.Li;
        out.append(rtf, copied, indents.Words.front().Begin - copied);
        out += IndentWords(first + offset, -offset);
        for (std::size_t k = 1; k < indents.Words.size(); ++k)
            out.append(rtf, indents.Words[k - 1].End, indents.Words[k].Begin - indents.Words[k - 1].End);
        // The blank that ended the last word may part the words from text;
        // one the word before already has does the same.
        const RtfWord& last = indents.Words.back();
        if (last.Blank && (out.empty() || out.back() != ' '))
            out += ' ';
        copied = last.End;
        at = copied - 1;
    }
    out.append(rtf, copied, String::npos);
    return out;
}
