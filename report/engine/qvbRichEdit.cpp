#include "qvbRichEdit.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "classlib/core/Scoped.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/TextAttributes.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include <richedit.h>

namespace {

int richEditLevel = 1;
HMODULE richEditModule = nullptr;

void InitializeRichEdit()
{
    richEditLevel = 1;
    UINT oldMode = SetErrorMode(SEM_NOOPENFILEERRORBOX);
    richEditModule = LoadLibraryA("RICHED20.DLL");
    if (richEditModule) {
        richEditLevel = 2;
        OSVERSIONINFOA info{};
        info.dwOSVersionInfoSize = sizeof(info);
        if (GetVersionExA(&info) && info.dwPlatformId == VER_PLATFORM_WIN32_NT && info.dwMajorVersion >= 5)
            richEditLevel = 3;
    } else {
        richEditModule = LoadLibraryA("RICHED32.DLL");
    }
    SetErrorMode(oldMode);
    // Kept for the embedded objects: the formats the control's clipboard uses.
    RegisterClipboardFormatA("Embedded Object");
    RegisterClipboardFormatA("Link Source");
    RegisterClipboardFormatA("Rich Text Format");
    RegisterClipboardFormatA("Rich Text Format Without Objects");
}

void FinalizeRichEdit()
{
    if (richEditModule)
        FreeLibrary(richEditModule);
    richEditModule = nullptr;
}

const TUnitRegistration richEditUnit("qvbRichEdit", urReport + 20, &InitializeRichEdit, &FinalizeRichEdit);

UINT CharFormatSize()
{
    return richEditLevel == 1 ? sizeof(CHARFORMATA) : sizeof(CHARFORMAT2A);
}

UINT ParaFormatSize()
{
    return richEditLevel == 1 ? sizeof(PARAFORMAT) : sizeof(PARAFORMAT2);
}

LRESULT Send(TVkCustomRichEdit* control, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0)
{
    return SendMessageA(control->Handle(), msg, wParam, lParam);
}

// What a streaming call needs in its callback. An exception raised by the
// stream or the conversion is kept here and raised again once the control
// has returned, so that it never unwinds through the control's frames.
// Watches RTF on its way into the control for what the system's control
// cannot take: groups nested deeper than kMaxRtfDepth (fields in fields
// count too, each two groups deep) bring its reader down, and with it the
// program. The offending bytes are never handed over; the load ends with
// the library's error instead.
constexpr int kMaxRtfDepth = 32;
// The system's control reads and lays out a paragraph in time and memory
// growing with the square of its length (Wine's takes 4 s and 70 MB for
// 10,000 characters, 17 s and 270 MB for 20,000, 40 s and a gigabyte for
// 30,000): a paragraph of a rich text holds at most this many characters,
// a longer one is refused.
constexpr Int64 kMaxRtfParagraph = 16000;

class TRtfGuard {
public:
    // binaryRunsRead: the control takes the bytes after \binN as data, so
    // their braces open and close nothing; a control that does not (Wine's)
    // counts them like any other.
    explicit TRtfGuard(bool active, bool binaryRunsRead = RichEditReadsBinaryRuns())
        : active_(active), binaryRunsRead_(binaryRunsRead)
    {
    }
    void Feed(const char* data, size_t count)
    {
        for (size_t i = 0; i < count && active_; ++i)
            Take(data[i]);
    }
    // A wide text: only its ASCII characters can open or close a group.
    void Feed(const wchar_t* data, size_t count)
    {
        for (size_t i = 0; i < count && active_; ++i)
            Take(data[i] < 0x80 ? static_cast<char>(data[i]) : 'x');
    }

private:
    void Take(char c)
    {
        if (head_.size() < 6) {
            head_ += c;
            // Only text the control reads as RTF is its business.
            if (head_.size() == 5 && head_ != "{\\rtf" && head_ != "{\\urt")
                active_ = false;
        }
        switch (state_) {
        case kBinary: // the payload of \binN: bytes, no braces
            if (--binaryLeft_ == 0)
                state_ = kText;
            return;
        case kBackslash:
            if (IsLetter(c)) {
                word_.assign(1, c);
                state_ = kWord;
            } else {
                state_ = kText; // "\{", "\}", "\\", "\'" and the like are text
                if (c == '*' && groupOpened_)
                    SkipGroup();
                else if (c != '\r' && c != '\n')
                    Count(c == '\'' ? -1 : 1); // \'xx: one character, its two digits follow as text
                groupOpened_ = false;
            }
            return;
        case kWord:
            if (IsLetter(c)) {
                if (word_.size() < 32)
                    word_ += c;
                return;
            }
            if (c == '-' || (c >= '0' && c <= '9')) {
                negative_ = c == '-';
                parameter_ = negative_ ? 0 : c - '0';
                state_ = kParameter;
                return;
            }
            state_ = kText;
            WordDone();
            if (c == ' ')
                return; // the blank ends the word
            break;
        case kParameter:
            if (c >= '0' && c <= '9') {
                if (parameter_ < (Int64(1) << 40))
                    parameter_ = parameter_ * 10 + (c - '0');
                return;
            }
            state_ = kText;
            WordDone();
            if (binaryRunsRead_ && word_ == "bin" && !negative_ && parameter_ > 0) {
                binaryLeft_ = parameter_;
                state_ = kBinary;
                if (c == ' ')
                    return; // the blank ends the word; the payload follows
                Take(c);    // no blank: this byte is the payload's first
                return;
            }
            if (c == ' ')
                return;
            break;
        case kText:
            break;
        }
        if (c == '\\') {
            state_ = kBackslash;
            return;
        }
        groupOpened_ = false;
        if (c == '{') {
            if (++depth_ > kMaxRtfDepth)
                Refuse("группы вложены глубже " + IntToStr(kMaxRtfDepth) + " уровней");
            groupOpened_ = true;
        } else if (c == '}' && depth_ > 0) {
            if (depth_ == skipDepth_)
                skipDepth_ = 0;
            --depth_;
        } else if (c != '\r' && c != '\n') {
            Count(1);
        }
    }
    // A control word ended: a paragraph's end starts the count anew, a tab
    // or line break counts (\uN counts by the character after it), a
    // table, picture or field instruction group is no paragraph's text.
    void WordDone()
    {
        const bool opens = groupOpened_;
        groupOpened_ = false;
        if (word_ == "par" || word_ == "sect" || word_ == "page" || word_ == "cell" || word_ == "row" ||
            word_ == "nestcell" || word_ == "nestrow") {
            paragraph_ = 0;
        } else if (word_ == "tab" || word_ == "line") {
            Count(1);
        } else if (opens && (word_ == "fonttbl" || word_ == "colortbl" || word_ == "stylesheet" || word_ == "info" ||
                             word_ == "pict" || word_ == "object" || word_ == "listtable" ||
                             word_ == "listoverridetable" || word_ == "fldinst")) {
            SkipGroup();
        }
    }
    void SkipGroup()
    {
        if (skipDepth_ == 0)
            skipDepth_ = depth_;
    }
    void Count(int n)
    {
        if (skipDepth_ != 0)
            return;
        paragraph_ += n;
        if (paragraph_ > kMaxRtfParagraph)
            throw EReadError("Абзац текста RTF длиннее " + IntToStr(static_cast<int>(kMaxRtfParagraph)) +
                             " знаков: такой текст не загружается");
    }
    static bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    [[noreturn]] static void Refuse(const String& why) { throw EReadError("Текст RTF поврежден: " + why); }

    enum State { kText, kBackslash, kWord, kParameter, kBinary };
    bool active_;
    bool binaryRunsRead_;
    State state_ = kText;
    String word_;
    Int64 parameter_ = 0;
    bool negative_ = false;
    Int64 binaryLeft_ = 0;
    int depth_ = 0;
    String head_;
    // Characters of the paragraph so far; the depth of a group whose text
    // is no paragraph's (0: none); whether a group has just opened.
    Int64 paragraph_ = 0;
    int skipDepth_ = 0;
    bool groupOpened_ = false;
};

// A text on its way into the control in one piece (a window text, a
// replaced selection): the control reads it as RTF when it starts as RTF.
void GuardRtfText(const char* text)
{
    if (text)
        TRtfGuard(true).Feed(text, std::strlen(text));
}

void GuardRtfText(const wchar_t* text)
{
    if (text)
        TRtfGuard(true).Feed(text, std::wcslen(text));
}

// Replaces the selection while the lines edit the text: not undoable and
// without selecting the new text.
void ReplaceLineText(TVkCustomRichEdit* control, const char* text)
{
    GuardRtfText(text);
    control->ReplacingLines = true;
    {
        TScopeExit cleanUp([&] { control->ReplacingLines = false; });
        Send(control, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(text));
    }
}

struct StreamCookie {
    TConversion* Conversion = nullptr;
    TStream* Stream = nullptr;
    // Set for RTF loads: checks the bytes before the control sees them.
    TRtfGuard* Guard = nullptr;
    // Its stop question is asked before each piece a load hands over;
    // Stopped once it said yes.
    TVkCustomRichEdit* Control = nullptr;
    bool Stopped = false;
    // A CR that ended the last chunk: held back until the next chunk shows
    // whether an LF follows, so that no line break is lost or doubled.
    bool PendingCR = false;
    // An error of the stream itself (a disk gone, a file cut short): kept
    // here and raised again once the control returns, so the caller learns
    // what went wrong. Reading again in the other format would only fail
    // the same way and hide the cause behind "Failed to Load Stream".
    std::exception_ptr Error;
    // Set for RTF saves whose indents are put right: the control's bytes
    // are gathered here first (qvbRichEditIndents.cpp).
    String* Written = nullptr;
};

// CR, LF and CR LF become CR LF while copying; a CR at the end of the input
// is left to the caller (PendingCR).
size_t ExpandLineBreaks(const char* src, size_t count, char* dst, bool& pendingCR)
{
    size_t out = 0;
    size_t i = 0;
    if (pendingCR) {
        dst[out++] = '\r';
        dst[out++] = '\n';
        if (count > 0 && src[0] == '\n')
            i = 1;
        pendingCR = false;
    }
    for (; i < count; ++i) {
        char c = src[i];
        if (c == '\r') {
            if (i + 1 == count) {
                pendingCR = true;
                break;
            }
            dst[out++] = '\r';
            dst[out++] = '\n';
            if (src[i + 1] == '\n')
                ++i;
        } else if (c == '\n') {
            dst[out++] = '\r';
            dst[out++] = '\n';
        } else {
            dst[out++] = c;
        }
    }
    return out;
}

DWORD CALLBACK StreamLoadCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* count)
{
    auto* c = reinterpret_cast<StreamCookie*>(cookie);
    *count = 0;
    try {
        if (c->Control && c->Control->StopAsked()) {
            c->Stopped = true;
            return 1;
        }
        // Expanding at most doubles the bytes; two more for a held-back CR.
        LONG want = (size - 2) / 2;
        if (want <= 0)
            return 0;
        std::vector<char> chunk(static_cast<size_t>(want));
        int got = c->Conversion->ConvertReadStream(c->Stream, chunk.data(), want);
        if (got > 0 && c->Guard)
            c->Guard->Feed(chunk.data(), static_cast<size_t>(got));
        if (got <= 0) {
            if (c->PendingCR) {
                buffer[0] = '\r';
                buffer[1] = '\n';
                *count = 2;
                c->PendingCR = false;
            }
            return 0;
        }
        *count = static_cast<LONG>(
            ExpandLineBreaks(chunk.data(), static_cast<size_t>(got), reinterpret_cast<char*>(buffer), c->PendingCR));
        return 0;
    } catch (...) {
        c->Error = std::current_exception();
        return 1;
    }
}

DWORD CALLBACK StreamSaveCallback(DWORD_PTR cookie, LPBYTE buffer, LONG size, LONG* count)
{
    auto* c = reinterpret_cast<StreamCookie*>(cookie);
    *count = 0;
    try {
        if (c->Written) {
            c->Written->append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(size));
            *count = size;
        } else {
            *count = c->Conversion->ConvertWriteStream(c->Stream, reinterpret_cast<const char*>(buffer), size);
        }
        return 0;
    } catch (...) {
        c->Error = std::current_exception();
        return 2;
    }
}

// The conversion formats of files, by extension: the conversion that moves
// the file's bytes and whether they are plain text. A fixed list, looked
// up in order: plain text first.
struct TRichConversionFormat {
    // The class's accessor: the list then needs no start-up order.
    TClass (*ConversionClass)();
    const char* Extension;
    bool PlainText;
};
const TRichConversionFormat kConversionFormats[] = {{&TConversion::StaticClass, "txt", true},
                                                    {&TConversion::StaticClass, "rtf", false}};

} // namespace

int RichEditLevel()
{
    return richEditLevel;
}

namespace {
// Whether the system's control reads the bytes of a binary run as data:
// the run's one byte is a closing brace, which ends the group early only
// for a control that does not (the text then shows "AB", else "AC").
bool ProbeBinaryRuns()
{
    HWND wnd = CreateWindowExA(0, richEditLevel == 1 ? "RICHEDIT" : "RichEdit20A", "", WS_POPUP, 0, 0, 100, 20,
                               nullptr, nullptr, nullptr, nullptr);
    if (!wnd)
        return false;
    SendMessageA(wnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("{\\rtf1\\ansi A{\\*\\xmltprobe\\bin1 }B}C}"));
    char text[16] = {};
    GetWindowTextA(wnd, text, sizeof(text));
    DestroyWindow(wnd);
    return std::strcmp(text, "AC") == 0;
}
int binaryRunsRead = -1;
} // namespace

bool RichEditReadsBinaryRuns()
{
    if (binaryRunsRead < 0)
        binaryRunsRead = ProbeBinaryRuns() ? 1 : 0;
    return binaryRunsRead == 1;
}

void CheckRtfNesting(const String& text, bool binaryRunsRead)
{
    TRtfGuard(true, binaryRunsRead).Feed(text.data(), text.size());
}

// ------------------------------------------------------------ TConversion

int TConversion::ConvertReadStream(TStream* stream, char* buffer, int count)
{
    return static_cast<int>(stream->Read(buffer, count));
}

int TConversion::ConvertWriteStream(TStream* stream, const char* buffer, int count)
{
    return static_cast<int>(stream->Write(buffer, count));
}

// ------------------------------------------------------ TVkTextAttributes

namespace {
WPARAM CharFormatFlag(int kind)
{
    switch (kind) {
    case 0:
        return SCF_DEFAULT;
    case 2:
        return SCF_SELECTION | SCF_WORD;
    default:
        return SCF_SELECTION;
    }
}
} // namespace

void TVkTextAttributes::Read(void* format) const
{
    auto* cf = static_cast<CHARFORMAT2A*>(format);
    std::memset(cf, 0, sizeof(CHARFORMAT2A));
    cf->cbSize = CharFormatSize();
    if (control_ && control_->HandleAllocated())
        SendMessageA(control_->Handle(), EM_GETCHARFORMAT, CharFormatFlag(kind_), reinterpret_cast<LPARAM>(cf));
}

void TVkTextAttributes::Write(void* format) const
{
    auto* cf = static_cast<CHARFORMAT2A*>(format);
    cf->cbSize = CharFormatSize();
    if (control_ && control_->HandleAllocated())
        SendMessageA(control_->Handle(), EM_SETCHARFORMAT, CharFormatFlag(kind_), reinterpret_cast<LPARAM>(cf));
}

TFontCharset TVkTextAttributes::Charset() const
{
    CHARFORMAT2A cf;
    Read(&cf);
    return cf.bCharSet;
}

void TVkTextAttributes::SetCharset(TFontCharset value)
{
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_CHARSET;
    cf.bCharSet = value;
    Write(&cf);
}

namespace {
TColor ColorOf(const CHARFORMAT2A& cf)
{
    if (cf.dwEffects & CFE_AUTOCOLOR)
        return clWindowText;
    return static_cast<TColor>(cf.crTextColor);
}

// The window's text colour and the default one are the control's automatic
// colour, which follows the system's.
void PutColor(CHARFORMAT2A& cf, TColor value)
{
    if (value == clWindowText || value == clDefault)
        cf.dwEffects |= CFE_AUTOCOLOR;
    else
        cf.crTextColor = ColorToRGB(value);
}

TFontPitch PitchOf(const CHARFORMAT2A& cf)
{
    switch (cf.bPitchAndFamily & 3) {
    case FIXED_PITCH:
        return fpFixed;
    case VARIABLE_PITCH:
        return fpVariable;
    default:
        return fpDefault;
    }
}

BYTE PitchBits(TFontPitch pitch)
{
    return pitch == fpVariable ? VARIABLE_PITCH : pitch == fpFixed ? FIXED_PITCH : DEFAULT_PITCH;
}
} // namespace

TColor TVkTextAttributes::Color() const
{
    CHARFORMAT2A cf;
    Read(&cf);
    return ColorOf(cf);
}

void TVkTextAttributes::SetColor(TColor value)
{
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_COLOR;
    PutColor(cf, value);
    Write(&cf);
}

String TVkTextAttributes::FontName() const
{
    CHARFORMAT2A cf;
    Read(&cf);
    return String(cf.szFaceName);
}

void TVkTextAttributes::SetFontName(const String& value)
{
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_FACE;
    lstrcpynA(cf.szFaceName, value.c_str(), LF_FACESIZE);
    Write(&cf);
}

namespace {
TFontStyles EffectsToStyle(DWORD effects)
{
    TFontStyles s;
    if (effects & CFE_BOLD)
        s.Include(fsBold);
    if (effects & CFE_ITALIC)
        s.Include(fsItalic);
    if (effects & CFE_UNDERLINE)
        s.Include(fsUnderline);
    if (effects & CFE_STRIKEOUT)
        s.Include(fsStrikeOut);
    return s;
}

DWORD StyleToEffects(TFontStyles s)
{
    DWORD e = 0;
    if (s.Contains(fsBold))
        e |= CFE_BOLD;
    if (s.Contains(fsItalic))
        e |= CFE_ITALIC;
    if (s.Contains(fsUnderline))
        e |= CFE_UNDERLINE;
    if (s.Contains(fsStrikeOut))
        e |= CFE_STRIKEOUT;
    return e;
}
} // namespace

TFontStyles TVkTextAttributes::Style() const
{
    CHARFORMAT2A cf;
    Read(&cf);
    return EffectsToStyle(cf.dwEffects);
}

void TVkTextAttributes::SetStyle(TFontStyles value)
{
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT;
    cf.dwEffects = StyleToEffects(value);
    Write(&cf);
}

int TVkTextAttributes::Size() const
{
    CHARFORMAT2A cf;
    Read(&cf);
    return static_cast<int>(cf.yHeight / 20);
}

void TVkTextAttributes::SetSize(int value)
{
    CHARFORMAT2A cf{};
    cf.dwMask = CFM_SIZE;
    cf.yHeight = value * 20;
    Write(&cf);
}

TFontPitch TVkTextAttributes::Pitch() const
{
    CHARFORMAT2A cf;
    Read(&cf);
    return PitchOf(cf);
}

void TVkTextAttributes::SetPitch(TFontPitch value)
{
    // The pitch travels with the face name: a write of the pitch alone names
    // no attribute and so changes nothing, as the control defines it.
    CHARFORMAT2A cf{};
    cf.bPitchAndFamily = PitchBits(value);
    Write(&cf);
}

void TVkTextAttributes::Assign(TPersistent* source)
{
    if (auto* font = dynamic_cast<TFont*>(source)) {
        CHARFORMAT2A cf{};
        cf.dwMask = CFM_SIZE | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_FACE | CFM_COLOR |
                    CFM_CHARSET;
        cf.yHeight = font->Size() * 20;
        cf.dwEffects = StyleToEffects(font->Style());
        PutColor(cf, font->Color());
        lstrcpynA(cf.szFaceName, font->Name().c_str(), LF_FACESIZE);
        cf.bCharSet = font->Charset();
        cf.bPitchAndFamily = PitchBits(font->Pitch());
        LOGFONTA lf{};
        if (richEditLevel > 1 && GetObjectA(font->Handle(), sizeof(lf), &lf) == sizeof(lf)) {
            cf.dwMask |= CFM_WEIGHT;
            cf.wWeight = static_cast<WORD>(lf.lfWeight);
        }
        Write(&cf);
        return;
    }
    if (auto* other = dynamic_cast<TVkTextAttributes*>(source)) {
        CHARFORMAT2A cf;
        other->Read(&cf);
        Write(&cf);
        return;
    }
    if (auto* attributes = dynamic_cast<TTextAttributes*>(source)) {
        // One write: the pitch takes effect with the face it travels with.
        // An unnamed face leaves the face (and so the pitch) as it is.
        CHARFORMAT2A cf{};
        cf.dwMask = CFM_CHARSET | CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT | CFM_COLOR;
        cf.bCharSet = attributes->Charset();
        cf.dwEffects = StyleToEffects(attributes->Style());
        PutColor(cf, attributes->Color());
        if (!attributes->Name().empty()) {
            cf.dwMask |= CFM_FACE;
            lstrcpynA(cf.szFaceName, attributes->Name().c_str(), LF_FACESIZE);
            cf.bPitchAndFamily = PitchBits(attributes->Pitch());
        }
        Write(&cf);
        return;
    }
    TPersistent::Assign(source);
}

void TVkTextAttributes::AssignTo(TPersistent* dest)
{
    if (auto* font = dynamic_cast<TFont*>(dest)) {
        font->SetColor(Color());
        font->SetName(FontName());
        font->SetCharset(Charset());
        font->SetStyle(Style());
        font->SetSize(Size());
        font->SetPitch(Pitch());
        return;
    }
    if (auto* attributes = dynamic_cast<TTextAttributes*>(dest)) {
        CHARFORMAT2A cf;
        Read(&cf);
        attributes->SetColor(ColorOf(cf));
        attributes->SetName(String(cf.szFaceName));
        attributes->SetCharset(cf.bCharSet);
        attributes->SetStyle(EffectsToStyle(cf.dwEffects));
        attributes->SetPitch(PitchOf(cf));
        return;
    }
    throw EConvertError(::Format("Cannot assign a %s to a %s", String(ClassName()),
                                 dest ? String(dest->ClassName()) : String("nil")));
}

// ------------------------------------------------------ TVkParaAttributes

void TVkParaAttributes::Read(void* format) const
{
    auto* pf = static_cast<PARAFORMAT2*>(format);
    std::memset(pf, 0, sizeof(PARAFORMAT2));
    pf->cbSize = ParaFormatSize();
    if (control_ && control_->HandleAllocated())
        SendMessageA(control_->Handle(), EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(pf));
}

void TVkParaAttributes::Write(void* format) const
{
    auto* pf = static_cast<PARAFORMAT2*>(format);
    pf->cbSize = ParaFormatSize();
    if (!control_)
        return;
    HWND wnd = control_->Handle(); // a paragraph write makes the window
    if ((pf->dwMask & PFM_ALIGNMENT) && (GetWindowLongPtrA(wnd, GWL_EXSTYLE) & WS_EX_RTLREADING)) {
        if (pf->wAlignment == PFA_LEFT)
            pf->wAlignment = PFA_RIGHT;
        else if (pf->wAlignment == PFA_RIGHT)
            pf->wAlignment = PFA_LEFT;
    }
    SendMessageA(wnd, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(pf));
}

int TVkParaAttributes::Alignment() const
{
    PARAFORMAT2 pf;
    Read(&pf);
    return pf.wAlignment - 1;
}

void TVkParaAttributes::SetAlignment(int value)
{
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = static_cast<WORD>(value + 1);
    Write(&pf);
}

int TVkParaAttributes::FirstIndent() const
{
    PARAFORMAT2 pf;
    Read(&pf);
    return pf.dxStartIndent / 20;
}

void TVkParaAttributes::SetFirstIndent(int value)
{
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_STARTINDENT;
    pf.dxStartIndent = value * 20;
    Write(&pf);
}

int TVkParaAttributes::LeftIndent() const
{
    PARAFORMAT2 pf;
    Read(&pf);
    return pf.dxOffset / 20;
}

void TVkParaAttributes::SetLeftIndent(int value)
{
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_OFFSET;
    pf.dxOffset = value * 20;
    Write(&pf);
}

int TVkParaAttributes::RightIndent() const
{
    PARAFORMAT2 pf;
    Read(&pf);
    return pf.dxRightIndent / 20;
}

void TVkParaAttributes::SetRightIndent(int value)
{
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_RIGHTINDENT;
    pf.dxRightIndent = value * 20;
    Write(&pf);
}

namespace {
int NumberingOf(const PARAFORMAT2& pf)
{
    int n = pf.wNumbering & 0xFF;
    if (richEditLevel == 1 && n != 0)
        n = 1;
    return n;
}
} // namespace

int TVkParaAttributes::Numbering() const
{
    PARAFORMAT2 pf;
    Read(&pf);
    return NumberingOf(pf);
}

void TVkParaAttributes::SetNumbering(int value)
{
    if (richEditLevel == 1 && value != 0)
        value = 1;
    if (value == 0)
        SetLeftIndent(0);
    else if (LeftIndent() < 10)
        SetLeftIndent(10);
    PARAFORMAT2 pf{};
    pf.dwMask = PFM_NUMBERING;
    pf.wNumbering = static_cast<WORD>(value);
    Write(&pf);
}

int TVkParaAttributes::Tab(int index) const
{
    PARAFORMAT2 pf;
    Read(&pf);
    if (index < 0 || index >= MAX_TAB_STOPS)
        return 0;
    return pf.rgxTabs[index] / 20;
}

void TVkParaAttributes::SetTab(int index, int value)
{
    if (index < 0 || index >= MAX_TAB_STOPS)
        return;
    PARAFORMAT2 pf;
    Read(&pf);
    pf.dwMask = PFM_TABSTOPS;
    pf.rgxTabs[index] = value * 20;
    if (pf.cTabCount < index + 1)
        pf.cTabCount = static_cast<SHORT>(index + 1);
    Write(&pf);
}

void TVkParaAttributes::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TVkParaAttributes*>(source)) {
        PARAFORMAT2 pf;
        other->Read(&pf);
        // Not PFM_OFFSETINDENT, which PFM_ALL2 holds: it reads the start
        // indent as a step from the indent already there.
        pf.dwMask = richEditLevel == 1 ? (PFM_ALIGNMENT | PFM_STARTINDENT | PFM_OFFSET | PFM_RIGHTINDENT |
                                          PFM_NUMBERING | PFM_TABSTOPS)
                                       : PFM_ALL2 & ~static_cast<DWORD>(PFM_OFFSETINDENT);
        Write(&pf);
        return;
    }
    if (auto* attributes = dynamic_cast<TParaAttributes*>(source)) {
        // One write of every value as it stands: written one by one, the
        // numbering would move the left indent written before it.
        PARAFORMAT2 pf{};
        pf.dwMask = PFM_ALIGNMENT | PFM_STARTINDENT | PFM_OFFSET | PFM_RIGHTINDENT | PFM_NUMBERING | PFM_TABSTOPS;
        pf.wAlignment = static_cast<WORD>(attributes->Alignment() + 1);
        pf.dxStartIndent = attributes->FirstIndent() * 20;
        pf.dxOffset = attributes->LeftIndent() * 20;
        pf.dxRightIndent = attributes->RightIndent() * 20;
        int numbering = attributes->Numbering();
        pf.wNumbering = static_cast<WORD>(richEditLevel == 1 && numbering != 0 ? 1 : numbering);
        pf.cTabCount = static_cast<SHORT>(std::min(attributes->TabCount(), MAX_TAB_STOPS));
        for (int i = 0; i < pf.cTabCount; ++i)
            pf.rgxTabs[i] = attributes->Tab(i) * 20;
        Write(&pf);
        return;
    }
    TPersistent::Assign(source);
}

void TVkParaAttributes::AssignTo(TPersistent* dest)
{
    auto* attributes = dynamic_cast<TParaAttributes*>(dest);
    if (!attributes) {
        TPersistent::AssignTo(dest);
        return;
    }
    PARAFORMAT2 pf;
    Read(&pf);
    attributes->SetAlignment(pf.wAlignment - 1);
    attributes->SetFirstIndent(pf.dxStartIndent / 20);
    attributes->SetLeftIndent(pf.dxOffset / 20);
    attributes->SetRightIndent(pf.dxRightIndent / 20);
    attributes->SetNumbering(NumberingOf(pf));
    const int count = std::clamp(static_cast<int>(pf.cTabCount), 0, MAX_TAB_STOPS);
    attributes->SetTabCount(count);
    for (int i = 0; i < TParaAttributes::kMaxTabs; ++i)
        attributes->SetTab(i, i < count ? pf.rgxTabs[i] / 20 : 0);
}

// ------------------------------------------------------- TRichEditStrings

TRichEditStrings::~TRichEditStrings()
{
    delete conversion_;
}

void TRichEditStrings::SetConversionObject(TConversion* value)
{
    if (conversion_ != value)
        delete conversion_;
    conversion_ = value;
}

int TRichEditStrings::Count() const
{
    int n = static_cast<int>(Send(control_, EM_GETLINECOUNT));
    if (n > 0) {
        int start = static_cast<int>(Send(control_, EM_LINEINDEX, static_cast<WPARAM>(n - 1)));
        if (Send(control_, EM_LINELENGTH, static_cast<WPARAM>(start)) == 0)
            --n;
    }
    return n;
}

String TRichEditStrings::Strings(int index) const
{
    constexpr int kBufferSize = 4096;
    std::vector<char> buffer(kBufferSize + 2, 0);
    *reinterpret_cast<WORD*>(buffer.data()) = kBufferSize;
    int len = static_cast<int>(
        Send(control_, EM_GETLINE, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data())));
    if (len < 0)
        len = 0;
    String s(buffer.data(), static_cast<size_t>(std::min(len, kBufferSize)));
    if (s.size() >= 2 && s.compare(s.size() - 2, 2, "\r\n") == 0)
        s.resize(s.size() - 2);
    else if (richEditLevel >= 2 && !s.empty() && s.back() == '\r')
        s.pop_back();
    return s;
}

void TRichEditStrings::SetStrings(int index, const String& s)
{
    if (index < 0)
        return;
    int start = static_cast<int>(Send(control_, EM_LINEINDEX, static_cast<WPARAM>(index)));
    if (start < 0)
        return;
    int len = static_cast<int>(Send(control_, EM_LINELENGTH, static_cast<WPARAM>(start)));
    control_->SelectRange(start, start + len, false);
    ReplaceLineText(control_, s.c_str());
}

void TRichEditStrings::Insert(int index, const String& s)
{
    if (index < 0)
        return;
    int start = static_cast<int>(Send(control_, EM_LINEINDEX, static_cast<WPARAM>(index)));
    String text;
    if (start >= 0) {
        text = richEditLevel == 1 ? s + "\r\n" : s + "\r";
    } else {
        if (index == 0)
            return;
        start = static_cast<int>(Send(control_, EM_LINEINDEX, static_cast<WPARAM>(index - 1)));
        if (start < 0)
            return;
        int len = static_cast<int>(Send(control_, EM_LINELENGTH, static_cast<WPARAM>(start)));
        if (len == 0)
            return;
        start += len;
        text = richEditLevel == 1 ? "\r\n" + s : "\r" + s;
    }
    control_->SelectRange(start, start, false);
    ReplaceLineText(control_, text.c_str());
    if (richEditLevel == 1 && control_->SelStart() != start + static_cast<int>(text.size()))
        throw EOutOfResources("RichEdit line insertion error");
}

void TRichEditStrings::Delete(int index)
{
    int start = static_cast<int>(Send(control_, EM_LINEINDEX, static_cast<WPARAM>(index)));
    if (start < 0)
        return;
    int end = static_cast<int>(Send(control_, EM_LINEINDEX, static_cast<WPARAM>(index + 1)));
    if (end < 0)
        end = start + static_cast<int>(Send(control_, EM_LINELENGTH, static_cast<WPARAM>(start)));
    control_->SelectRange(start, end, false);
    ReplaceLineText(control_, "");
}

void TRichEditStrings::Clear()
{
    control_->Clear();
}

void TRichEditStrings::SetUpdateState(bool updating)
{
    if (control_->Showing())
        Send(control_, WM_SETREDRAW, updating ? 0 : 1);
    if (!updating) {
        if (control_->Showing())
            control_->Refresh();
        control_->Perform(CM_TEXTCHANGED, 0, 0);
    }
}

void TRichEditStrings::SetText(const String& text)
{
    // The control reads a text that starts as RTF as RTF.
    GuardRtfText(text.c_str());
    LRESULT mask = Send(control_, EM_GETEVENTMASK);
    Send(control_, EM_SETEVENTMASK, 0, mask & ~static_cast<LRESULT>(ENM_CHANGE));
    {
        TScopeExit cleanUp([&] { Send(control_, EM_SETEVENTMASK, 0, mask); });
        control_->SetText(text);
    }
}

void TRichEditStrings::AddStrings(TStrings* strings)
{
    TNotifyEvent saved = control_->OnSelectionChange;
    control_->OnSelectionChange = TNotifyEvent();
    {
        TScopeExit cleanUp([&] { control_->OnSelectionChange = saved; });
        TStrings::AddStrings(strings);
    }
}

namespace {
// The conversion object of one streaming call.
struct ConversionFor {
    explicit ConversionFor(TConversion* kept, TClass cls)
    {
        if (kept) {
            Conversion = kept;
        } else {
            owned.reset(static_cast<TConversion*>(cls ? cls->Create() : new TConversion));
            Conversion = owned.get();
        }
    }
    TConversion* Conversion;

private:
    struct FreeObject {
        void operator()(TObject* o) const { o->Free(); }
    };
    std::unique_ptr<TConversion, FreeObject> owned;
};
} // namespace

namespace {
// A text this long, loaded with a stop question set, is laid out in steps.
constexpr Int64 kStepLoadBytes = 4096;
// What one step may lay out, counted as the squares of its paragraphs'
// lengths (the control's layout of a paragraph costs about that): about a
// tenth of a second in a window a few hundred pixels wide. A step holds at
// least one paragraph, and a paragraph at most kMaxRtfParagraph characters.
constexpr Int64 kLayoutStepCost = Int64(4000) * 4000;
// A right indent (twips) that leaves a paragraph room for its whole text on
// one line: laid out at this width, a paragraph costs next to nothing.
// Kept well inside what the control's 32-bit twips-to-pixels sums hold at
// any resolution.
constexpr LONG kRoomForAnyLine = -2000000;

void SetRightIndent(TVkCustomRichEdit* control, int from, int to, LONG indent)
{
    CHARRANGE range{from, to};
    Send(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    PARAFORMAT2 pf{};
    pf.cbSize = ParaFormatSize();
    pf.dwMask = PFM_RIGHTINDENT;
    pf.dxRightIndent = indent;
    Send(control, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
}

// The right indent the paragraphs from..to share; false when they differ.
bool SharedRightIndent(TVkCustomRichEdit* control, int from, int to, LONG& indent)
{
    CHARRANGE range{from, to};
    Send(control, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    PARAFORMAT2 pf{};
    pf.cbSize = ParaFormatSize();
    Send(control, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
    indent = pf.dxRightIndent;
    return (pf.dwMask & PFM_RIGHTINDENT) != 0;
}
} // namespace

bool TVkCustomRichEdit::StopAsked()
{
    // Asked again while the question lets messages through: the outer
    // question answers.
    if (!stopQuestion_ || asking_)
        return false;
    asking_ = true;
    TScopeExit asked([this] { asking_ = false; });
    return stopQuestion_();
}

bool TVkCustomRichEdit::StoppedBefore() const
{
    return stoppedBefore_ && stoppedBefore_();
}

bool TVkCustomRichEdit::RelayOut(const std::function<void()>& change)
{
    if (!HasStopQuestion() || !WordWrap() || TextLength() <= kStepLoadBytes || StoppedBefore()) {
        change();
        return true;
    }
    return LayOutInSteps(change);
}

// Every paragraph gets room for its whole text on one line (cheap to lay
// out at any width), the change is made, and then the paragraphs get their
// own right indents back a step at a time, each step laying out only its
// own paragraphs: the result is the layout the change gives in one go.
bool TVkCustomRichEdit::LayOutInSteps(const std::function<void()>& change)
{
    const bool wasStepping = stepping_;
    stepping_ = true;
    TScopeExit stepped([this, wasStepping] { stepping_ = wasStepping; });
    GETTEXTLENGTHEX lengthOf{GTL_DEFAULT | GTL_NUMCHARS, 1200};
    const LRESULT length = Send(this, EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&lengthOf));
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 0)) + 1, L'\0');
    GETTEXTEX get{};
    get.cb = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    get.flags = GT_DEFAULT;
    get.codepage = 1200;
    text.resize(static_cast<std::size_t>(
        Send(this, EM_GETTEXTEX, reinterpret_cast<WPARAM>(&get), reinterpret_cast<LPARAM>(text.data()))));

    struct Step {
        int From, To;
        LONG RightIndent;
    };
    std::vector<Step> steps;
    auto addStep = [&](int from, int to) {
        LONG indent = 0;
        if (SharedRightIndent(this, from, to, indent)) {
            steps.push_back({from, to, indent});
            return;
        }
        // Paragraphs of different indents: one step each.
        int start = from;
        for (int i = from; i < to; ++i)
            if (i + 1 == to || text[static_cast<std::size_t>(i)] == L'\r') {
                SharedRightIndent(this, start, i + 1, indent);
                steps.push_back({start, i + 1, indent});
                start = i + 1;
            }
    };
    // What a step changes is no edit of the user's: no notices, no change
    // to the modified flag, nothing to undo.
    const LRESULT mask = Send(this, EM_GETEVENTMASK);
    const LRESULT modified = Send(this, EM_GETMODIFY);
    Send(this, EM_SETEVENTMASK, 0, 0);
    TScopeExit putBack([&] {
        Send(this, EM_EMPTYUNDOBUFFER);
        Send(this, EM_SETMODIFY, modified);
        Send(this, EM_SETEVENTMASK, 0, mask);
    });
    // The last paragraph runs to the end, its mark past the text.
    const int end = static_cast<int>(text.size()) + 1;
    int stepFrom = 0, paragraphFrom = 0;
    Int64 cost = 0;
    for (int i = 0; i < end; ++i) {
        if (i + 1 < end && text[static_cast<std::size_t>(i)] != L'\r')
            continue;
        const Int64 paragraph = i + 1 - paragraphFrom;
        if (cost > 0 && cost + paragraph * paragraph > kLayoutStepCost) {
            addStep(stepFrom, paragraphFrom);
            stepFrom = paragraphFrom;
            cost = 0;
        }
        cost += paragraph * paragraph;
        paragraphFrom = i + 1;
    }
    addStep(stepFrom, end);

    SetRightIndent(this, 0, -1, kRoomForAnyLine);
    change();
    try {
        for (const Step& step : steps) {
            if (StopAsked()) {
                EmptyUnwrapped();
                return false;
            }
            SetRightIndent(this, step.From, step.To, step.RightIndent);
        }
    } catch (...) {
        // Paragraphs still wide would keep the indent of a step.
        EmptyUnwrapped();
        throw;
    }
    return true;
}

// The control gives its text up unwrapped, which costs nothing, and wraps
// again as it did.
void TVkCustomRichEdit::EmptyUnwrapped()
{
    if (!WordWrap()) {
        // told not to wrap: its text costs nothing to give up as it is
        Send(this, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        return;
    }
    Send(this, EM_SETTARGETDEVICE, 0, 1);
    Send(this, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
    Send(this, EM_SETTARGETDEVICE, 0, 0);
}

void TRichEditStrings::LoadFromStream(TStream* stream)
{
    ConversionFor conv(conversion_, control_->ConverterClass());
    WPARAM format = format_ == sfRichText   ? SF_RTF
                    : format_ == sfPlainText ? SF_TEXT
                    : control_->PlainText()  ? SF_TEXT
                                             : SF_RTF;
    if (format == SF_RTF && mode_.Contains(smPlainRtf))
        format |= SFF_PLAINRTF;
    if (format == SF_TEXT && mode_.Contains(smUnicode) && richEditLevel >= 2)
        format |= SF_UNICODE;
    if (mode_.Contains(smSelection))
        format |= SFF_SELECTION;
    Int64 position = stream->Position();
    if (format & SF_RTF) {
        // The whole text is checked before the control reads any of it: a
        // paragraph past the bound is refused at once, not after the
        // control spent seconds on the characters before it.
        TRtfGuard guard(true);
        std::vector<char> buffer(65536);
        for (Int64 got; (got = stream->Read(buffer.data(), static_cast<Int64>(buffer.size()))) > 0;)
            guard.Feed(buffer.data(), static_cast<size_t>(got));
        stream->SetPosition(position);
    }
    // Read unwrapped and laid out in steps only where the control wraps to
    // its window (a control told not to wrap lays out a text at once
    // anyway) and the whole text is replaced.
    const bool mayStop = control_->HasStopQuestion() && !control_->StoppedBefore();
    const bool inSteps = mayStop && !(format & SFF_SELECTION) && control_->WordWrap() &&
                         stream->Size() - position > kStepLoadBytes;
    // Work on this control that the question's message pumping brings
    // about while the control reads takes the plain road.
    const bool wasStepping = control_->stepping_;
    control_->stepping_ = control_->stepping_ || mayStop;
    TScopeExit stepped([this, wasStepping] { control_->stepping_ = wasStepping; });
    bool stopped = false;
    auto run = [&](WPARAM flags) {
        StreamCookie cookie;
        cookie.Conversion = conv.Conversion;
        cookie.Stream = stream;
        TRtfGuard guard((flags & SF_RTF) != 0);
        cookie.Guard = &guard;
        cookie.Control = mayStop ? control_ : nullptr;
        EDITSTREAM es{};
        es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
        es.pfnCallback = &StreamLoadCallback;
        Send(control_, EM_STREAMIN, flags, reinterpret_cast<LPARAM>(&es));
        if (cookie.Error)
            std::rethrow_exception(cookie.Error);
        stopped = cookie.Stopped;
        return es.dwError == 0;
    };
    {
        if (inSteps)
            Send(control_, EM_SETTARGETDEVICE, 0, 1);
        bool wrapped = false;
        TScopeExit wrapAgain([&] {
            if (inSteps && !wrapped)
                Send(control_, EM_SETTARGETDEVICE, 0, 0);
        });
        bool ok = run(format);
        if (!ok && !stopped) {
            // Not RTF after all (or not text): the same bytes in the other format.
            stream->SetPosition(position);
            WPARAM other = (format & SF_RTF) ? SF_TEXT : SF_RTF;
            if (!run(other) && !stopped)
                throw EOutOfResources("Failed to Load Stream");
        }
        if (stopped) {
            control_->EmptyUnwrapped();
            wrapped = true;
        } else if (inSteps) {
            wrapped = true;
            control_->LayOutInSteps([this] { Send(control_, EM_SETTARGETDEVICE, 0, 0); });
        }
    }
    control_->SelectRange(0, 0, false);
    Send(control_, EM_SCROLLCARET);
}

void TRichEditStrings::SaveToStream(TStream* stream)
{
    ConversionFor conv(conversion_, control_->ConverterClass());
    WPARAM format = format_ == sfRichText   ? SF_RTF
                    : format_ == sfPlainText ? SF_TEXT
                    : control_->PlainText()  ? SF_TEXT
                                             : SF_RTF;
    if (format == SF_RTF && mode_.Contains(smNoObjects))
        format = SF_RTFNOOBJS;
    if ((format == SF_RTF || format == SF_RTFNOOBJS) && mode_.Contains(smPlainRtf))
        format |= SFF_PLAINRTF;
    if (format == SF_TEXT && mode_.Contains(smUnicode) && richEditLevel >= 2)
        format |= SF_UNICODE;
    if (mode_.Contains(smSelection))
        format |= SFF_SELECTION;
    StreamCookie cookie;
    cookie.Conversion = conv.Conversion;
    cookie.Stream = stream;
    String written;
    if ((format & SF_RTF) != 0 && RichEditSwapsWrittenIndents())
        cookie.Written = &written;
    EDITSTREAM es{};
    es.dwCookie = reinterpret_cast<DWORD_PTR>(&cookie);
    es.pfnCallback = &StreamSaveCallback;
    Send(control_, EM_STREAMOUT, format, reinterpret_cast<LPARAM>(&es));
    if (cookie.Error)
        std::rethrow_exception(cookie.Error);
    if (es.dwError != 0)
        throw EOutOfResources("Failed to Save Stream");
    if (cookie.Written) {
        const String rtf = MendWrittenIndents(written);
        for (std::size_t done = 0; done < rtf.size();) {
            const int chunk = static_cast<int>(std::min<std::size_t>(rtf.size() - done, 1 << 20));
            const int put = conv.Conversion->ConvertWriteStream(stream, rtf.data() + done, chunk);
            if (put <= 0)
                throw EOutOfResources("Failed to Save Stream");
            done += static_cast<std::size_t>(put);
        }
    }
}

namespace {
// Runs a file load or save with the stream format the file's extension asks
// for, restored afterwards.
template <class Fn>
void WithFileFormat(TRichEditStrings* lines, const String& fileName, Fn fn)
{
    String ext = LowerCase(ExtractFileExt(fileName));
    if (!ext.empty() && ext[0] == '.')
        ext.erase(0, 1);
    const TRichConversionFormat* found = nullptr;
    for (const TRichConversionFormat& f : kConversionFormats)
        if (ext == f.Extension)
            found = &f;
    TRichStreamFormat saved = lines->StreamFormat();
    if (found) {
        if (!lines->ConversionObject())
            lines->SetConversionObject(static_cast<TConversion*>(found->ConversionClass()->Create()));
        lines->SetStreamFormat(found->PlainText ? sfPlainText : sfRichText);
    }
    {
        TScopeExit undoOnError([&] {
            lines->SetStreamFormat(saved);
            lines->SetConversionObject(nullptr);
        });
        fn();
        undoOnError.Dismiss();
    }
    lines->SetStreamFormat(saved);
}
} // namespace

void TRichEditStrings::LoadFromFile(const String& fileName)
{
    WithFileFormat(this, fileName, [&] {
        TFileStream file(fileName, fmOpenRead | fmShareDenyWrite);
        LoadFromStream(&file);
    });
}

void TRichEditStrings::SaveToFile(const String& fileName)
{
    WithFileFormat(this, fileName, [&] {
        TFileStream file(fileName, fmCreate);
        SaveToStream(&file);
    });
}

// ------------------------------------------------------ TVkCustomRichEdit

TVkCustomRichEdit::TVkCustomRichEdit(TComponent* owner)
    : TCustomMemo(owner), lines_(new TRichEditStrings(this)), selectionFormat_(new TVkTextAttributes(this, 1)),
      defaultFormat_(new TVkTextAttributes(this, 0)), wordFormat_(new TVkTextAttributes(this, 2)),
      paragraphFormat_(new TVkParaAttributes(this)), converterClass_(TConversion::StaticClass())
{
    SetControlStyle(ControlStyle() - TControlStyle{csSetCaption});
    SetTabStop(true);
    SetBounds(Left(), Top(), 185, 89);
    SetScrollBars(ssBoth);
    CreateOleCallback();
    Perform(CM_PARENTBIDIMODECHANGED, 0, 0);
}

TVkCustomRichEdit::~TVkCustomRichEdit()
{
    // The window goes first, while this object still answers it: its
    // destroy handler closes the embedded objects and lets go of the OLE
    // interface, and the window releases the callback freed below.
    if (HandleAllocated())
        DestroyHandle();
    delete selectionFormat_;
    delete defaultFormat_;
    delete wordFormat_;
    delete paragraphFormat_;
    delete lines_;
    delete keptContent_;
    delete verbMenu_;
    FreeOleCallback();
}

void TVkCustomRichEdit::SetLines(TStrings* value)
{
    lines_->Assign(value);
}

void TVkCustomRichEdit::CreateParams(TCreateParams& params)
{
    TCustomMemo::CreateParams(params);
    CreateSubClass(params, richEditLevel == 1 ? "RICHEDIT" : "RichEdit20A");
    params.Style &= ~static_cast<Cardinal>(WS_VSCROLL | WS_HSCROLL);
    params.Style |= ES_SAVESEL | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
    if (ScrollBars() == ssVertical || ScrollBars() == ssBoth)
        params.Style |= WS_VSCROLL;
    if ((ScrollBars() == ssHorizontal || ScrollBars() == ssBoth) && !WordWrap())
        params.Style |= WS_HSCROLL;
    if (!hideScrollBars_)
        params.Style |= ES_DISABLENOSCROLL;
    if (selectionBar_)
        params.Style |= ES_SELECTIONBAR;
    if (!hideSelection_)
        params.Style |= ES_NOHIDESEL;
    params.WindowClassStyle &= ~static_cast<Cardinal>(CS_HREDRAW | CS_VREDRAW);
}

void TVkCustomRichEdit::CreateWindowHandle(const TCreateParams& params)
{
    // The inherited creation may move the control; the bounds stay.
    TRect bounds = BoundsRect();
    TCustomMemo::CreateWindowHandle(params);
    if (HandleAllocated())
        SetWindowPos(handle_, nullptr, bounds.Left, bounds.Top, bounds.Right - bounds.Left, bounds.Bottom - bounds.Top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
}

void TVkCustomRichEdit::CreateWnd()
{
    // In a Far-East locale other than the Japanese one the control picks
    // the script of its text itself.
    if (GetSystemMetrics(SM_DBCSENABLED) && PRIMARYLANGID(GetUserDefaultLangID()) != LANG_JAPANESE)
        Font()->SetCharset(DEFAULT_CHARSET);
    TCustomMemo::CreateWnd();
    HWND wnd = handle_;
    // Kept content is the whole text: what the creation put in the window
    // from the caption would stay beside content loaded at the selection.
    // Emptied before changes are reported and the text mode is set (which
    // an empty window alone takes).
    if (keptContent_)
        SetWindowTextA(wnd, "");
    LPARAM mask = ENM_CHANGE | ENM_SELCHANGE | ENM_REQUESTRESIZE | ENM_PROTECTED;
    if (richEditLevel >= 2)
        mask |= ENM_LINK;
    SendMessageA(wnd, EM_SETEVENTMASK, 0, mask);
    SendMessageA(wnd, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
    DoSetMaxLength(MaxLength());
    SetWordSelection(wordSelection_);
    if (richEditLevel >= 2) {
        SendMessageA(wnd, EM_AUTOURLDETECT, autoURLDetect_ ? 1 : 0, 0);
        SendMessageA(wnd, EM_SETTYPOGRAPHYOPTIONS, TO_ADVANCEDTYPOGRAPHY, TO_ADVANCEDTYPOGRAPHY);
        LRESULT limit = SendMessageA(wnd, EM_SETUNDOLIMIT, static_cast<WPARAM>(undoLimit_), 0);
        undoLimit_ = static_cast<int>(limit);
        SetTextMode();
        SetLangOptions(langOptions_);
    }
    if (allowObjects_)
        SetupOle();
    if (keptContent_) {
        keptContent_->SetPosition(0);
        char flag = 0;
        keptContent_->Read(&flag, 1);
        std::unique_ptr<TMemoryStream> kept(keptContent_);
        keptContent_ = nullptr;
        TRichStreamSettings settings(lines_, flag == 1 ? sfPlainText : sfRichText, TRichStreamModes());
        lines_->LoadFromStream(kept.get());
        SetModified(keptModified_);
    }
}

void TVkCustomRichEdit::DestroyWnd()
{
    if (!ComponentState().Contains(csDestroying) && !droppingContent_) {
        // The content survives the window, whole: as plain text while the
        // control is designed or holds plain text, else as RTF. Not in the
        // format and modes set for the caller's streams: a selection mode
        // would keep only the selection, and a plain-text format would drop
        // the formatting of a rich control. CreateWnd reads it back as it
        // was written.
        delete keptContent_;
        keptContent_ = new TMemoryStream;
        const bool plain = ComponentState().Contains(csDesigning) || plainText_;
        char flag = plain ? 1 : 0;
        keptContent_->Write(&flag, 1);
        TRichStreamSettings settings(lines_, plain ? sfPlainText : sfRichText, TRichStreamModes());
        lines_->SaveToStream(keptContent_);
        keptModified_ = Modified();
    }
    TCustomMemo::DestroyWnd();
}

void TVkCustomRichEdit::DoSetMaxLength(int value)
{
    if (HandleAllocated())
        SendMessageA(handle_, EM_EXLIMITTEXT, 0, value == 0 ? 0xFFFFFF : value);
}

void TVkCustomRichEdit::SetHideSelection(bool value)
{
    if (hideSelection_ == value)
        return;
    hideSelection_ = value;
    if (HandleAllocated())
        SendMessageA(handle_, EM_HIDESELECTION, value ? 1 : 0, 1);
}

void TVkCustomRichEdit::SetHideScrollBars(bool value)
{
    if (hideScrollBars_ == value)
        return;
    hideScrollBars_ = value;
    RecreateWnd();
}

void TVkCustomRichEdit::SetSelectionBar(bool value)
{
    if (selectionBar_ == value)
        return;
    selectionBar_ = value;
    RecreateWnd();
}

void TVkCustomRichEdit::SetAllowObjects(bool value)
{
    if (allowObjects_ == value)
        return;
    allowObjects_ = value;
    RecreateWnd();
}

bool TVkCustomRichEdit::AutoURLDetect() const
{
    if (handle_ && richEditLevel >= 2 && !ComponentState().Contains(csDesigning))
        return SendMessageA(handle_, EM_GETAUTOURLDETECT, 0, 0) != 0;
    return autoURLDetect_;
}

void TVkCustomRichEdit::SetAutoURLDetect(bool value)
{
    if (autoURLDetect_ == value)
        return;
    autoURLDetect_ = value;
    if (handle_ && richEditLevel >= 2)
        SendMessageA(handle_, EM_AUTOURLDETECT, value ? 1 : 0, 0);
}

bool TVkCustomRichEdit::WordSelection() const
{
    if (handle_)
        return (SendMessageA(handle_, EM_GETOPTIONS, 0, 0) & ECO_AUTOWORDSELECTION) != 0;
    return wordSelection_;
}

void TVkCustomRichEdit::SetWordSelection(bool value)
{
    wordSelection_ = value;
    if (!handle_)
        return;
    LRESULT options = SendMessageA(handle_, EM_GETOPTIONS, 0, 0);
    if (value)
        options |= ECO_AUTOWORDSELECTION;
    else
        options &= ~static_cast<LRESULT>(ECO_AUTOWORDSELECTION);
    SendMessageA(handle_, EM_SETOPTIONS, ECOOP_SET, options);
}

TRichLangOptions TVkCustomRichEdit::LangOptions() const
{
    if (!handle_ || richEditLevel < 2 || ComponentState().Contains(csDesigning))
        return langOptions_;
    LRESULT bits = SendMessageA(handle_, EM_GETLANGOPTIONS, 0, 0);
    TRichLangOptions result;
    if (bits & IMF_AUTOKEYBOARD)
        result.Include(rlAutoKeyboard);
    if (bits & IMF_AUTOFONT)
        result.Include(rlAutoFont);
    if (bits & IMF_IMECANCELCOMPLETE)
        result.Include(rlImeCancelComplete);
    if (bits & IMF_IMEALWAYSSENDNOTIFY)
        result.Include(rlImeAlwaysSendNotify);
    return result;
}

void TVkCustomRichEdit::SetLangOptions(TRichLangOptions value)
{
    langOptions_ = value;
    if (!handle_ || richEditLevel < 2)
        return;
    LPARAM bits = 0;
    if (value.Contains(rlAutoKeyboard))
        bits |= IMF_AUTOKEYBOARD;
    if (value.Contains(rlAutoFont))
        bits |= IMF_AUTOFONT;
    if (value.Contains(rlImeCancelComplete))
        bits |= IMF_IMECANCELCOMPLETE;
    if (value.Contains(rlImeAlwaysSendNotify))
        bits |= IMF_IMEALWAYSSENDNOTIFY;
    SendMessageA(handle_, EM_SETLANGOPTIONS, 0, bits);
}

void TVkCustomRichEdit::SetUndoLimit(int value)
{
    if (undoLimit_ == value)
        return;
    undoLimit_ = value;
    if (richEditLevel >= 2 && handle_)
        undoLimit_ = static_cast<int>(SendMessageA(handle_, EM_SETUNDOLIMIT, static_cast<WPARAM>(value), 0));
}

void TVkCustomRichEdit::SetTextMode()
{
    if (richEditLevel < 2 || !handle_)
        return;
    WPARAM mode = plainText_ ? TM_PLAINTEXT : TM_RICHTEXT;
    mode |= undoLimit_ > 1 ? TM_MULTILEVELUNDO : TM_SINGLELEVELUNDO;
    SendMessageA(handle_, EM_SETTEXTMODE, mode, 0);
}

void TVkCustomRichEdit::SetPlainText(bool value)
{
    if (plainText_ == value)
        return;
    // The text mode changes only on an empty control: the content goes out
    // in the format of the new mode (plain text also while designing) and
    // comes back in it, so a plain text that reads like RTF stays text.
    if (handle_ && richEditLevel >= 2) {
        const bool plain = value || ComponentState().Contains(csDesigning);
        TRichStreamSettings settings(lines_, plain ? sfPlainText : sfRichText, TRichStreamModes());
        TMemoryStream content;
        lines_->SaveToStream(&content);
        bool modified = Modified();
        LRESULT mask = SendMessageA(handle_, EM_GETEVENTMASK, 0, 0);
        SendMessageA(handle_, EM_SETEVENTMASK, 0, mask & ~static_cast<LRESULT>(ENM_CHANGE));
        {
            TScopeExit notify([&] { SendMessageA(handle_, EM_SETEVENTMASK, 0, mask); });
            SendMessageA(handle_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
            plainText_ = value;
            SetTextMode();
        }
        content.SetPosition(0);
        lines_->LoadFromStream(&content);
        SetModified(modified);
    } else {
        // Without a window, or at level 1 (which has no text modes), only
        // the flag changes.
        plainText_ = value;
    }
}

void TVkCustomRichEdit::SetTextValue(const String& value)
{
    // Checked before the window (or, without one, its creation) takes it.
    GuardRtfText(value.c_str());
    TCustomMemo::SetTextValue(value);
}

void TVkCustomRichEdit::SetTitle(const String& value)
{
    if (title_ == value)
        return;
    title_ = value;
    SetOleHostNames();
}

void TVkCustomRichEdit::GetSelectionRange(int& start, int& end)
{
    CHARRANGE range{};
    SendMessageA(Handle(), EM_EXGETSEL, 0, reinterpret_cast<LPARAM>(&range));
    start = range.cpMin;
    end = range.cpMax;
}

int TVkCustomRichEdit::SelStart()
{
    int start, end;
    GetSelectionRange(start, end);
    return start;
}

int TVkCustomRichEdit::SelLength()
{
    int start, end;
    GetSelectionRange(start, end);
    return end - start;
}

String TVkCustomRichEdit::SelText()
{
    int start, end;
    GetSelectionRange(start, end);
    return TextBetween(start, end);
}

void TVkCustomRichEdit::SelectRange(int start, int end, bool scroll)
{
    CHARRANGE range{start, end};
    SendMessageA(Handle(), EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    if (scroll)
        SendMessageA(handle_, EM_SCROLLCARET, 0, 0);
}

void TVkCustomRichEdit::SetSelStart(int value)
{
    SelectRange(value, value, false);
}

void TVkCustomRichEdit::SetSelLength(int value)
{
    int start, end;
    GetSelectionRange(start, end);
    SelectRange(start, start + value, true);
}

void TVkCustomRichEdit::SetSelText(const String& value)
{
    GuardRtfText(value.c_str());
    SendMessageA(Handle(), EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(value.c_str()));
}

String TVkCustomRichEdit::TextBetween(int start, int end)
{
    if (end < start)
        return String();
    HWND wnd = Handle();
    // A Unicode window answers in wide characters, whatever the call says.
    if (IsWindowUnicode(wnd))
        return WideToString(WideTextBetween(start, end));
    std::vector<char> buffer(static_cast<size_t>(end - start) + 1, 0);
    TEXTRANGEA range{{start, end}, buffer.data()};
    int n = static_cast<int>(SendMessageA(wnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)));
    return String(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

WideString TVkCustomRichEdit::WideTextBetween(int start, int end)
{
    if (end < start)
        return WideString();
    HWND wnd = Handle();
    if (!IsWindowUnicode(wnd))
        return StringToWide(TextBetween(start, end));
    std::vector<wchar_t> buffer(static_cast<size_t>(end - start) + 1, 0);
    TEXTRANGEW range{{start, end}, buffer.data()};
    int n = static_cast<int>(SendMessageW(wnd, EM_GETTEXTRANGE, 0, reinterpret_cast<LPARAM>(&range)));
    return WideString(buffer.data(), static_cast<size_t>(std::max(n, 0)));
}

int TVkCustomRichEdit::GetSelTextBuf(char* buffer, int size)
{
    String s = SelText();
    int n = std::min(size, static_cast<int>(s.size()));
    if (n > 0)
        std::memcpy(buffer, s.data(), static_cast<size_t>(n));
    return n;
}

int TVkCustomRichEdit::LineStart(int line)
{
    return static_cast<int>(SendMessageA(Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0));
}

int TVkCustomRichEdit::LineLength(int charIndex)
{
    return static_cast<int>(SendMessageA(Handle(), EM_LINELENGTH, static_cast<WPARAM>(charIndex), 0));
}

int TVkCustomRichEdit::LineOfChar(int charIndex)
{
    return static_cast<int>(SendMessageA(Handle(), EM_EXLINEFROMCHAR, 0, charIndex));
}

TPoint TVkCustomRichEdit::GetCaretPos()
{
    int start, end;
    GetSelectionRange(start, end);
    TPoint p;
    p.Y = LineOfChar(end);
    p.X = end - LineStart(-1);
    return p;
}

TRichSelectionKinds TVkCustomRichEdit::SelectionKinds()
{
    TRichSelectionKinds kinds;
    if (!handle_)
        return kinds;
    LRESULT t = SendMessageA(handle_, EM_SELECTIONTYPE, 0, 0);
    if (t & SEL_TEXT)
        kinds.Include(stText);
    if (t & SEL_OBJECT)
        kinds.Include(stObject);
    if (t & SEL_MULTICHAR)
        kinds.Include(stMultiChar);
    if (t & SEL_MULTIOBJECT)
        kinds.Include(stMultiObject);
    return kinds;
}

int TVkCustomRichEdit::TextLength()
{
    GETTEXTLENGTHEX ex{GTL_NUMCHARS | GTL_PRECISE, 1200};
    return static_cast<int>(SendMessageA(Handle(), EM_GETTEXTLENGTHEX, reinterpret_cast<WPARAM>(&ex), 0));
}

void TVkCustomRichEdit::Clear()
{
    CloseOleObjects();
    SetText("");
    SetModified(false);
}

void TVkCustomRichEdit::DropContent()
{
    CloseOleObjects();
    if (HandleAllocated()) {
        droppingContent_ = true;
        TScopeExit done([this] { droppingContent_ = false; });
        DestroyHandle();
    }
    delete keptContent_;
    keptContent_ = nullptr;
    SetText(""); // not the old window's text as the new one's caption
    SetModified(false);
}

void TVkCustomRichEdit::ResizeRequested(const TRect& rect)
{
    if (OnResizeRequest)
        OnResizeRequest(this, rect);
}

void TVkCustomRichEdit::TextNotFound(const String& findText)
{
    if (OnTextNotFound)
        OnTextNotFound(this, findText);
}

void TVkCustomRichEdit::FindDialogClosed(TComponent* dialog)
{
    if (OnCloseFindDialog)
        OnCloseFindDialog(this, dialog);
}

void TVkCustomRichEdit::SelectionChanged()
{
    if (OnSelectionChange)
        OnSelectionChange(this);
}

bool TVkCustomRichEdit::ProtectChanging(Cardinal message, int start, int end)
{
    bool allow = false;
    if (OnProtectChangeEx)
        OnProtectChangeEx(this, message, start, end, allow);
    else if (OnProtectChange)
        OnProtectChange(this, start, end, allow);
    return allow;
}

bool TVkCustomRichEdit::SavingClipboard(int numObjects, int numChars)
{
    bool save = true;
    if (OnSaveClipboard)
        OnSaveClipboard(this, numObjects, numChars, save);
    return save;
}

void TVkCustomRichEdit::LinkClicked(const String& text, TMouseButton button)
{
    if (OnURLClick)
        OnURLClick(this, text, button);
}

void TVkCustomRichEdit::HandleNotify(TMessage& message)
{
    auto* hdr = reinterpret_cast<NMHDR*>(message.LParam);
    switch (hdr->code) {
    case EN_REQUESTRESIZE: {
        auto* r = reinterpret_cast<REQRESIZE*>(hdr);
        ResizeRequested(Rect(r->rc.left, r->rc.top, r->rc.right, r->rc.bottom));
        break;
    }
    case EN_SELCHANGE:
        SelectionChanged();
        break;
    case EN_PROTECTED: {
        auto* p = reinterpret_cast<ENPROTECTED*>(hdr);
        message.Result = ProtectChanging(p->msg, p->chrg.cpMin, p->chrg.cpMax) ? 0 : 1;
        break;
    }
    case EN_SAVECLIPBOARD: {
        auto* s = reinterpret_cast<ENSAVECLIPBOARD*>(hdr);
        message.Result = SavingClipboard(s->cObjectCount, s->cch) ? 0 : 1;
        break;
    }
    case EN_LINK: {
        auto* l = reinterpret_cast<ENLINK*>(hdr);
        const TRichCharRange range{l->chrg.cpMin, l->chrg.cpMax};
        if (l->msg == WM_LBUTTONDOWN || l->msg == WM_RBUTTONDOWN) {
            linkPressRange_ = range;
            linkPressButton_ = l->msg == WM_LBUTTONDOWN ? mbLeft : mbRight;
        } else if (l->msg == WM_LBUTTONUP || l->msg == WM_RBUTTONUP) {
            bool matches = linkPressRange_ == range && ((l->msg == WM_LBUTTONUP && linkPressButton_ == mbLeft) ||
                                                        (l->msg == WM_RBUTTONUP && linkPressButton_ == mbRight));
            linkPressRange_ = TRichCharRange();
            if (matches)
                LinkClicked(TextBetween(l->chrg.cpMin, l->chrg.cpMax),
                            l->msg == WM_LBUTTONUP ? mbLeft : mbRight);
        }
        break;
    }
    default:
        break;
    }
}

void TVkCustomRichEdit::WndProc(TMessage& message)
{
    switch (message.Msg) {
    case CN_NOTIFY:
        HandleNotify(message);
        return;
    case WM_SETTEXT:
    case EM_SETTEXTEX:
        // Whoever sends the text: RTF the control cannot read is refused
        // (the window procedure hands the error to the application).
        GuardSentText(message);
        TCustomMemo::WndProc(message);
        return;
    case EM_REPLACESEL: {
        GuardSentText(message);
        int start, end;
        GetSelectionRange(start, end);
        if (richEditLevel >= 2 && undoLimit_ > 1 && !ReplacingLines)
            message.WParam = 1;
        TCustomMemo::WndProc(message);
        if (!ReplacingLines && message.LParam) {
            int len = static_cast<int>(IsWindowUnicode(handle_)
                                           ? std::wcslen(reinterpret_cast<const wchar_t*>(message.LParam))
                                           : std::strlen(reinterpret_cast<const char*>(message.LParam)));
            SelectRange(start, start + len, true);
        }
        return;
    }
    case WM_SETFONT:
        // The first control version's own handling of WM_SETFONT and of
        // WM_PAINT (a font-less message after creation, a strip at the
        // right edge painted again) is not repeated here: that version is
        // used only where the newer library is missing, which no system the
        // program runs on lacks.
        defaultFormat_->Assign(Font());
        return;
    case EM_LIMITTEXT:
        // The edit's limit message, sent by the edit base: the control's own.
        DoSetMaxLength(static_cast<int>(message.WParam));
        return;
    case CM_FONTCHANGED:
        TCustomMemo::WndProc(message);
        if (HandleAllocated())
            defaultFormat_->Assign(Font());
        return;
    case CM_COLORCHANGED:
        TCustomMemo::WndProc(message);
        if (HandleAllocated())
            SendMessageA(handle_, EM_SETBKGNDCOLOR, 0, static_cast<LPARAM>(ColorToRGB(Color())));
        return;
    // CM_BIDIMODECHANGED writes no paragraph alignment again: the class
    // library's memo has no alignment of its own to write, and its window
    // takes no right-to-left reading style for a paragraph write to swap
    // left and right by, so the paragraphs keep what they have.
    case WM_DESTROY:
        CloseOleObjects();
        ReleaseOle();
        TCustomMemo::WndProc(message);
        return;
    case CM_DOCWINDOWACTIVATE:
        if (message.WParam == 0)
            OleDocumentDeactivated();
        return;
    case CM_UIDEACTIVATE:
        return; // told to its own control: nothing to give up here
    case WM_CONTEXTMENU:
        // The system's control may answer the button's release with a
        // context-menu request of its own (some of its versions do), after
        // the one sent for the click: the click opens one menu.
        if (rightClickMenuSent_) {
            message.Result = 1;
            return;
        }
        if (TPopupMenu* menu = GetPopupMenu()) {
            POINT p{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))};
            menu->SetPopupComponent(this);
            menu->Popup(p.x, p.y);
            message.Result = 1;
            return;
        }
        TCustomMemo::WndProc(message);
        return;
    case WM_RBUTTONUP: {
        POINT p{static_cast<short>(LOWORD(message.LParam)), static_cast<short>(HIWORD(message.LParam))};
        ::ClientToScreen(handle_, &p);
        SendMessageA(handle_, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(handle_), MAKELPARAM(p.x, p.y));
        rightClickMenuSent_ = true;
        TScopeExit sent([this] { rightClickMenuSent_ = false; });
        TCustomMemo::WndProc(message);
        return;
    }
    default:
        TCustomMemo::WndProc(message);
    }
}

void TVkCustomRichEdit::GuardSentText(const TMessage& message)
{
    if (!message.LParam)
        return;
    bool wide = IsWindowUnicode(handle_) != FALSE;
    if (message.Msg == EM_SETTEXTEX && message.WParam)
        wide = reinterpret_cast<const SETTEXTEX*>(message.WParam)->codepage == 1200;
    if (wide)
        GuardRtfText(reinterpret_cast<const wchar_t*>(message.LParam));
    else
        GuardRtfText(reinterpret_cast<const char*>(message.LParam));
}

void TVkRichEdit::Publish(TPublisher& p)
{
    using R = TVkRichEdit;
    // The memo's properties ahead of the control's own; the scroll bars
    // default to both, as the control is made.
    PublishMemoProperties(p, ssBoth);
    // The class library's controls have no text alignment of their own
    // (the rich text aligns its paragraphs), no inner border width, no
    // input-method settings and no context-popup or mouse-wheel events:
    // Alignment, BorderWidth, ImeMode, ImeName, OnContextPopup and
    // OnMouseWheel, OnMouseWheelDown, OnMouseWheelUp are not published.
    p.Property("BiDiMode", &R::BiDiMode, &R::SetBiDiMode).Stored(&R::IsBiDiModeStored);
    p.Property("ParentBiDiMode", &R::ParentBiDiMode, &R::SetParentBiDiMode).Default(true);
    p.Property("BorderStyle", &R::BorderStyle, &R::SetBorderStyle).Default(TBorderStyle::bsSingle);
    p.Property("Ctl3D", &R::Ctl3D, &R::SetCtl3D).Stored(&R::IsCtl3DStored);
    p.Property("ParentCtl3D", &R::ParentCtl3D, &R::SetParentCtl3D).Default(true);
    p.Property("AutoURLDetect", &R::AutoURLDetect, &R::SetAutoURLDetect).Default(true);
    p.Property("AutoVerbMenu", &R::AutoVerbMenu, &R::SetAutoVerbMenu).Default(true);
    p.Property("AllowObjects", &R::AllowObjects, &R::SetAllowObjects).Default(true);
    p.Property("AllowInPlace", &R::AllowInPlace, &R::SetAllowInPlace).Default(true);
    p.Property("HideSelection", &R::HideSelection, &R::SetHideSelection).Default(true);
    p.Property("HideScrollBars", &R::HideScrollBars, &R::SetHideScrollBars).Default(true);
    p.Property("Title", &R::Title, &R::SetTitle);
    p.Property("LangOptions", &R::LangOptions, &R::SetLangOptions).Default(TRichLangOptions{rlAutoFont});
    p.Property("Lines", &R::Lines, &R::SetLines);
    p.Property("PlainText", &R::PlainText, &R::SetPlainText).Default(false);
    p.Property("SelectionBar", &R::SelectionBar, &R::SetSelectionBar).Default(true);
    p.Property("StreamFormat", &R::StreamFormat, &R::SetStreamFormat).Default(sfDefault);
    p.Property("StreamMode", &R::StreamMode, &R::SetStreamMode).Default(TRichStreamModes());
    p.Property("UndoLimit", &R::UndoLimit, &R::SetUndoLimit).Default(100);
    p.Property("WordSelection", &R::WordSelection, &R::SetWordSelection).Default(true);
    p.Property("OnProtectChange", &R::OnProtectChange);
    p.Property("OnProtectChangeEx", &R::OnProtectChangeEx);
    p.Property("OnResizeRequest", &R::OnResizeRequest);
    p.Property("OnSaveClipboard", &R::OnSaveClipboard);
    p.Property("OnSelectionChange", &R::OnSelectionChange);
    p.Property("OnURLClick", &R::OnURLClick);
    p.Property("OnTextNotFound", &R::OnTextNotFound);
    p.Property("OnCloseFindDialog", &R::OnCloseFindDialog);
}
