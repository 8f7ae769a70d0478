/*
 * Holds the small helpers the skin engine shares: rectangle and range tests, word splitting, ini
 * lookup, access to published properties by name, path and icon queries, caption font data,
 * Windows version checks and error boxes. Most stand alone, but some depend on state kept here.
 * InitializeUtils looks up two system functions that IsDebuggerAttached and IsWow64 use until
 * FinalizeUtils drops them. ParseIniSections builds the lists that ReadIniText and ReadIniInt
 * search, so it has to run first. CaptionDefaultCharset steers both caption font functions, and
 * ErrorMessageBox can replace the standard box.
 */
#include "sUtils.h"

#include "classlib/controls/Forms.h"
#include "classlib/core/ShortPath.h"
#include "classlib/core/Conversions.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "classlib/core/Files.h"
#include "classlib/core/WinApi.h"
#include <shellapi.h>
#include "classlib/graphics/Icon.h"
#include "sConst.h"

namespace {

HMODULE kernelLib = nullptr;
using IsDebuggerPresentFn = BOOL(WINAPI*)();
using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
IsDebuggerPresentFn isDebuggerPresent = nullptr;
IsWow64ProcessFn isWow64Process = nullptr;

// The form unit answers the same publicly; the engine sits below it.
bool CompositionEnabled()
{
    // Loaded at run time, so that a system without this library gets the answer false instead of
    // failing to start the program.
    HMODULE dwm = LoadLibraryA("dwmapi.dll");
    if (!dwm)
        return false;
    using Fn = HRESULT(WINAPI*)(BOOL*);
    const auto fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(dwm, "DwmIsCompositionEnabled")));
    BOOL on = FALSE;
    // The result is worked out before FreeLibrary, since fn points into the library.
    const bool result = fn && SUCCEEDED(fn(&on)) && on;
    FreeLibrary(dwm);
    return result;
}

void InitializeUtils()
{
    if (!kernelLib)
        kernelLib = LoadLibraryA("kernel32.dll");
    if (kernelLib) {
        isDebuggerPresent = reinterpret_cast<IsDebuggerPresentFn>(
            reinterpret_cast<void*>(GetProcAddress(kernelLib, "IsDebuggerPresent")));
        isWow64Process =
            reinterpret_cast<IsWow64ProcessFn>(reinterpret_cast<void*>(GetProcAddress(kernelLib, "IsWow64Process")));
    }
    // This has to follow the lookups above, because IsWow64 answers false while its function
    // pointer is null. The flag is only raised here, not lowered.
    if (IsWow64() && !CompositionEnabled())
        Wow64NoComposition = true;
}

void FinalizeUtils()
{
    // The pointers are cleared before the library is released, so that a later call takes the
    // fallback answer and does not jump through a stale address.
    isDebuggerPresent = nullptr;
    isWow64Process = nullptr;
    if (kernelLib)
        FreeLibrary(kernelLib);
    kernelLib = nullptr;
}

// Hands both functions to the class library's unit list, which is what gets them called.
const TUnitRegistration registration("sUtils", urSkin, &InitializeUtils, &FinalizeUtils);

// 0-based index of the first character of the n-th word, npos when none.
std::size_t WordStart(int n, const String& text, const TSysCharSet& delimiters)
{
    int count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsCharInSet(text[i], delimiters))
            ++i;
        // Words count from 1, and a run of delimiters counts as one gap: in ",a,,b" with a comma
        // as delimiter, word 2 starts at index 4. An n of 0 or less matches nothing.
        if (i < text.size() && ++count == n)
            return i;
        while (i < text.size() && !IsCharInSet(text[i], delimiters))
            ++i;
    }
    return String::npos;
}

} // namespace

TSysCharSet MakeCharSet(const char* chars)
{
    TSysCharSet set;
    // The cast keeps characters above 127 from becoming negative indexes. The terminating zero
    // cannot be put into the set this way.
    for (; *chars; ++chars)
        set.set(static_cast<unsigned char>(*chars));
    return set;
}

Integer RectWidth(const TRect& r, bool nonNegative)
{
    const Integer w = r.Right - r.Left;
    return nonNegative && w < 0 ? 0 : w;
}

Integer RectHeight(const TRect& r, bool nonNegative)
{
    const Integer h = r.Bottom - r.Top;
    return nonNegative && h < 0 ? 0 : h;
}

// Edges that merely touch do not overlap: 0 to 10 and 10 to 20 share no pixel. An empty r2 gives
// false wherever it lies.
bool RectsOverlap(const TRect& r1, const TRect& r2)
{
    return !(r1.Top >= r2.Bottom || r1.Left >= r2.Right || r2.Left >= r1.Right || r2.Top >= r1.Bottom ||
             r2.IsEmpty());
}

bool RectInsideRect(const TRect& outer, const TRect& inner)
{
    const auto inside = [&](Integer x, Integer y) {
        // The + 1 lets a corner lie on outer's right or bottom edge, so a rectangle counts as
        // inside an equal one.
        return x >= outer.Left && x < outer.Right + 1 && y >= outer.Top && y < outer.Bottom + 1;
    };
    return inside(inner.Left, inner.Top) && inside(inner.Right, inner.Bottom);
}

// Both bounds belong to the range and may come in either order: 5 is in range for (5, 1) as for
// (1, 5).
bool IsInRange(Integer value, Integer bound1, Integer bound2)
{
    if (bound1 > bound2)
        SwapInts(bound1, bound2);
    return value >= bound1 && value <= bound2;
}

TMessage MakeMessage(Cardinal msg, NativeUInt wParam, NativeInt lParam, NativeInt result)
{
    TMessage m;
    m.Msg = msg;
    m.WParam = wParam;
    m.LParam = lParam;
    m.Result = result;
    return m;
}

// The backdrop is marked ready even when bmp is null; FillMaskedTexture therefore tests the bitmap
// as well and then falls back on the colour given here.
TsBackdrop MakeBackdrop(TBitmap* bmp, Integer x, Integer y) { return TsBackdrop{bmp, x, y, 0xFF00FF, true}; }

int WordCount(const String& text, const TSysCharSet& delimiters)
{
    int count = 0;
    bool inWord = false;
    for (const char ch : text) {
        const bool delimiter = IsCharInSet(ch, delimiters);
        // A word is counted where it begins, so leading, trailing and repeated delimiters add
        // nothing. This agrees with the numbering of WordStart.
        if (!delimiter && !inWord)
            ++count;
        inWord = !delimiter;
    }
    return count;
}

// Turns the 0-based index into a 1-based position, which leaves 0 free to mean that there is no
// such word: word 2 of "ab cd" is at 4.
int WordPosition(int n, const String& text, const TSysCharSet& delimiters)
{
    const std::size_t start = WordStart(n, text, delimiters);
    return start == String::npos ? 0 : static_cast<int>(start) + 1;
}

void WordAt(int n, const String& text, const TSysCharSet& delimiters, String& word)
{
    // Clearing first means a missing word gives an empty result; it also means that word must not
    // be the same string as text.
    word.clear();
    std::size_t i = WordStart(n, text, delimiters);
    if (i == String::npos)
        return;
    while (i < text.size() && !IsCharInSet(text[i], delimiters))
        word += text[i++];
}

// Reads one field from the 1-based pos and moves pos on for the next call. Unlike WordAt it does
// not skip leading delimiters, so two in a row yield an empty word. For "a,b", pos goes from 1 to
// 3 and then to 5, and a caller can stop once pos is greater than the length.
void NextWord(const String& text, int& pos, const TSysCharSet& delimiters, String& word)
{
    word.clear();
    std::size_t i = pos > 0 ? static_cast<std::size_t>(pos - 1) : 0;
    while (i < text.size() && !IsCharInSet(text[i], delimiters))
        word += text[i++];
    pos = static_cast<int>(i) + 2; // past the delimiter, or past the end
}

void RemoveChar(const String& text, char ch, String& result)
{
    result.clear();
    for (const char c : text)
        if (c != ch)
            result += c;
}

void ReplaceAllText(const String& text, const String& pattern, const String& replacement, String& result)
{
    // An empty pattern would be found at every position without moving forward, so the loop would
    // not end.
    if (pattern.empty()) {
        result = text;
        return;
    }
    String out;
    std::size_t from = 0;
    // The search goes on behind each match and never looks into the replacement: "aaa" with "aa"
    // replaced by "b" becomes "ba". Building in out lets result be the same string as text.
    for (std::size_t at; (at = text.find(pattern, from)) != String::npos; from = at + pattern.size())
        out.append(text, from, at - from).append(replacement);
    out.append(text, from, String::npos);
    result = std::move(out);
}

void FillString(String& s, int count, char ch) { s.assign(count > 0 ? static_cast<std::size_t>(count) : 0, ch); }

// Fills sections with one entry per header, its object being the list of that section's lines.
// Lines before the first header, empty lines and those starting with ';' are dropped. Nothing is
// trimmed, so a header with a space before its bracket is taken as an ordinary line.
void ParseIniSections(const TStrings* lines, TStringList* sections)
{
    // Ownership is set before Clear, so that the lists of an earlier parse are freed along with
    // their entries.
    sections->SetOwnsObjects(true);
    sections->Clear();
    TStringList* current = nullptr;
    for (int i = 0; i < lines->Count(); ++i) {
        const String line = lines->Strings(i);
        if (!line.empty() && line.front() == '[' && line.back() == ']' && line.size() >= 2) {
            current = new TStringList;
            sections->AddObject(line.substr(1, line.size() - 2), current);
        } else if (current && !line.empty() && line.front() != ';') {
            current->Add(line);
        }
    }
}

// The default is stored first and stays when either the section or the name is not found. The line
// list is not used; the lookup relies on sections as filled by ParseIniSections.
void ReadIniText(const TStrings*, const TStringList* sections, const String& section, String& value,
                 const String& defaultValue, const String& name)
{
    value = defaultValue;
    const int s = sections->IndexOf(section);
    if (s < 0)
        return;
    const auto* list = static_cast<const TStringList*>(sections->Objects(s));
    const int i = list ? list->IndexOfName(name) : -1;
    if (i >= 0)
        value = list->ValueFromIndex(i);
}

Integer ReadIniInt(const TStrings* lines, const TStringList* sections, const String& section, Integer defaultValue,
                   const String& name)
{
    String text;
    // The empty default makes a missing name arrive as a text that is no number, which StrToIntDef
    // turns into defaultValue.
    ReadIniText(lines, sections, section, text, String(), name);
    // StrToIntDef knows hexadecimal by a leading '$', so "0x1F" becomes "$1F" and gives 31. A bare
    // "0x" has no digits and is left alone.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
        text.replace(0, 2, 1, '$');
    return StrToIntDef(text, defaultValue);
}

bool HasPublishedProperty(const TObject* obj, const String& name) { return obj && GetPropInfo(obj, name); }

TObject* GetObjectPropertyByName(const TObject* obj, const String& name)
{
    const TPropInfo* info = obj ? GetPropInfo(obj, name) : nullptr;
    return info && info->Kind() == tkClass ? GetObjectProp(obj, info) : nullptr;
}

// A missing object or property gives -1, which a property may also hold; HasPublishedProperty
// tells the two apart.
Int64 GetOrdPropertyByName(const TObject* obj, const String& name)
{
    const TPropInfo* info = obj ? GetPropInfo(obj, name) : nullptr;
    return info ? GetOrdProp(obj, info) : -1;
}

void SetOrdPropertyByName(TObject* obj, const String& name, Int64 value)
{
    if (const TPropInfo* info = obj ? GetPropInfo(obj, name) : nullptr)
        SetOrdProp(obj, info, value);
}

// Each set bit is turned into the text of a set with that one element and compared as a whole,
// case included. Bit 2, for instance, is asked for as the value 4. Other property kinds give
// false.
bool PropertyHasSetElement(const TObject* obj, const String& name, const String& element)
{
    const TPropInfo* info = obj ? GetPropInfo(obj, name) : nullptr;
    if (!info || info->Kind() != tkSet)
        return false;
    const Int64 value = GetOrdProp(obj, info);
    for (int bit = 0; bit < 32; ++bit)
        if ((value >> bit) & 1)
            if (SetToString(info, Int64(1) << bit) == element)
                return true;
    return false;
}

bool ChangeSetProperty(TObject* obj, const String& name, const String& element, bool add)
{
    const TPropInfo* info = obj ? GetPropInfo(obj, name) : nullptr;
    if (!info || info->Kind() != tkSet)
        return false;
    String text = GetSetProp(obj, info, false);
    if (add) {
        if (text.find(element) == String::npos) {
            text += "," + element;
            SetSetProp(obj, info, text);
        }
        return false;
    }
    // One comma has to go with the element. From "akLeft,akTop", akTop is cut with the comma
    // before it and akLeft with the one after it; the bare form serves an element that stands
    // alone.
    for (const String& cut : {"," + element, element + ",", element}) {
        const std::size_t at = text.find(cut);
        if (at != String::npos) {
            text.erase(at, cut.size());
            break;
        }
    }
    SetSetProp(obj, info, text);
    return false;
}

// Makes the text end in a backslash. An empty text stays empty, so it does not turn into the root
// folder; a single letter is taken as a drive, "C" becoming "C:\"; a final '/' is replaced.
void NormalizeDirectory(const String& dir, String& result)
{
    if (dir.empty() || dir.back() == '\\')
        result = dir;
    else if (dir.back() == '/')
        result = dir.substr(0, dir.size() - 1) + "\\";
    else if (dir.size() == 1)
        result = dir + ":\\";
    else
        result = dir + "\\";
}

bool DirExists(const String& dir) { return DirectoryExists(dir); }

namespace {

// Works from the last part to the first, looking up each one with its full path in front and
// putting the name found before what is already built. For long names, "C:\PROGRA~1\App" first
// yields "\App", then "\Program Files\App", and the remaining "C:" is put in front unchanged.
void RebuildPath(const String& path, String& result, bool shortNames)
{
    String rest = path;
    String built;
    // Both separators count, and each is given back as it was: a path
    // written with '/' would otherwise be looked up as one name and lost.
    for (std::size_t cut; (cut = rest.find_last_of("\\/")) != String::npos; rest.resize(cut)) {
        const String part = rest.substr(cut + 1);
        String name;
        if (part == "." || part == "..") {
            // The system would answer with the folder's own name, not the step.
            name = part;
        } else if (!part.empty() && part.find_first_of("*?") == String::npos) {
            // An empty part (a trailing separator) or a wildcard names no
            // single entry, so nothing is looked up for it.
            WIN32_FIND_DATAA data{};
            const HANDLE find = FindFirstFileA(rest.c_str(), &data);
            if (find != INVALID_HANDLE_VALUE) {
                const String longName = data.cFileName, shortName = data.cAlternateFileName;
                // The alternate name is empty when an entry has no separate short form, so its
                // ordinary name serves then.
                name = shortNames ? (shortName.empty() ? longName : shortName) : (longName.empty() ? shortName : longName);
                FindClose(find);
            }
        }
        built = rest[cut] + name + built;
    }
    result = rest + built;
}

} // namespace

void ToLongPathName(const String& path, String& result) { RebuildPath(path, result, false); }
void ToShortPathName(const String& path, String& result) { RebuildPath(path, result, true); }

void GetAppPath(String& result)
{
    // The executable's own name (ParamStr(0)) as the system has it, of any
    // length. Its folder goes to the narrow file calls that read skins:
    // named outside the code page, it is given by its short form where the
    // volume keeps one, which those calls can open.
    const WideString program = ProgramFileName();
    // Without any separator find_last_of gives npos, and adding 1 wraps to 0, so the folder is
    // empty. Otherwise the separator itself is kept at the end.
    WideString folder = program.substr(0, program.find_last_of(L"\\/:") + 1);
    // A folder that does not survive the trip to the code page and back holds characters the
    // narrow form cannot express.
    if (StringToWide(WideToString(folder)) != folder) {
        const WideString shortForm = ShortPathForm(folder);
        if (!shortForm.empty())
            folder = shortForm;
    }
    result = WideToString(folder);
}

TIcon* GetFileIcon(const String& fileName, Cardinal flags)
{
    return GetFileIcon(StringToWide(fileName), flags);
}

// Answers with a new icon that the caller must delete, or null for a missing file, a folder or a
// failed shell query.
TIcon* GetFileIcon(const WideString& fileName, Cardinal flags)
{
    const DWORD attributes = GetFileAttributesW(fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return nullptr;
    // The shell is asked in its wide form: a path with characters outside
    // the code page (the narrow overload widens it) names the file exactly.
    SHFILEINFOW info{};
    // SHGFI_ICON is added whatever the caller passes, because without it the shell does not fill
    // in hIcon.
    if (!SHGetFileInfoW(fileName.c_str(), 0, &info, sizeof info, flags | SHGFI_ICON) || !info.hIcon)
        return nullptr;
    auto* icon = new TIcon;
    icon->SetHandle(info.hIcon);
    if (icon->Empty()) {
        delete icon;
        return nullptr;
    }
    return icon;
}

namespace {

bool ReadNonClientMetrics(NONCLIENTMETRICSA& metrics)
{
    metrics = NONCLIENTMETRICSA{};
    // The system call goes by this size and fails when it is not set.
    metrics.cbSize = sizeof metrics;
    return SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
}

} // namespace

// The value keeps its sign: a negative lfHeight is a character height, a positive one a cell
// height. 0 means that the metrics could not be read.
int GetCaptionFontHeight()
{
    NONCLIENTMETRICSA metrics;
    return ReadNonClientMetrics(metrics) ? metrics.lfCaptionFont.lfHeight : 0;
}

// While true, captions follow the system's character set; when false, CaptionCharset returns the
// font's own and CreateCaptionFont keeps the one in the metrics.
bool CaptionDefaultCharset = true;

Byte CaptionCharset(Byte fontCharset)
{
    if (!CaptionDefaultCharset)
        return fontCharset;
    HDC screen = GetDC(nullptr);
    if (!screen)
        return DEFAULT_CHARSET;
    HGDIOBJ old = SelectObject(screen, GetStockObject(DEFAULT_GUI_FONT));
    const int charset = GetTextCharset(screen);
    // The former font goes back before the DC is released. The stock font needs no deleting.
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    return charset < 0 ? static_cast<Byte>(DEFAULT_CHARSET) : static_cast<Byte>(charset);
}

// The caller owns the font and frees it with DeleteObject; null means that the metrics or the
// creation failed.
HFONT CreateCaptionFont()
{
    NONCLIENTMETRICSA metrics;
    if (!ReadNonClientMetrics(metrics))
        return nullptr;
    if (CaptionDefaultCharset)
        metrics.lfCaptionFont.lfCharSet = DEFAULT_CHARSET;
    return CreateFontIndirectA(&metrics.lfCaptionFont);
}

bool GetMinimizeAnimation()
{
    ANIMATIONINFO info{};
    info.cbSize = sizeof info;
    return SystemParametersInfoA(SPI_GETANIMATION, sizeof info, &info, 0) && info.iMinAnimate != 0;
}

// This changes a setting of the whole desktop, not just of this program, so a caller that switches
// it for a moment should read GetMinimizeAnimation first and put that value back. The final 0
// keeps the change out of the user's profile.
void SetMinimizeAnimation(bool on)
{
    ANIMATIONINFO info{};
    info.cbSize = sizeof info;
    info.iMinAnimate = on ? -1 : 0;
    SystemParametersInfoA(SPI_SETANIMATION, sizeof info, &info, 0);
}

bool IsWinXPOrLater()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (!GetVersionExA(&info))
        return false;
    // Version 5.0 is Windows 2000 and 5.1 is XP, hence the test for a minor number above 0.
    return info.dwMajorVersion > 5 || (info.dwMajorVersion == 5 && info.dwMinorVersion > 0);
}

bool IsWinVistaOrLater()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    return GetVersionExA(&info) && info.dwMajorVersion >= 6;
}

// Without the looked-up function, and so also before InitializeUtils and after FinalizeUtils, the
// answer is true.
bool IsDebuggerAttached() { return isDebuggerPresent ? isDebuggerPresent() != FALSE : true; }

bool IsWow64()
{
    BOOL wow = FALSE;
    return isWow64Process && isWow64Process(GetCurrentProcess(), &wow) && wow;
}

// Messages are handled at least once, even for a wait of 0. Their handlers run inside this call,
// so the caller must expect its windows and data to have changed on return.
void WaitWithMessages(Cardinal milliseconds)
{
    // Sleeps until a message comes or the time is up, so that a wait takes
    // no processor; the messages that came are handled at once.
    const DWORD start = GetTickCount();
    for (;;) {
        Application->ProcessMessages();
        // The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10
        // it gives 32.
        const DWORD passed = GetTickCount() - start;
        if (passed >= milliseconds)
            return;
        // The test above guarantees that the remaining time is greater than 0. The flag makes the
        // wait return also for input that was already seen but not removed from the queue.
        MsgWaitForMultipleObjectsEx(0, nullptr, milliseconds - passed, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// When set, this receives the text already prepared by ShowErrorMessage; when null, the
// application's own box appears.
void (*ErrorMessageBox)(const String& text) = nullptr;

String ShowControlChars(const String& text)
{
    String shown;
    shown.reserve(text.size());
    for (const char c : text) {
        // As a signed char, a byte above 127 would be negative and pass for a control character.
        const auto code = static_cast<unsigned char>(c);
        // Line breaks stay as they are so that messages keep their layout; a tab is shown as
        // "\x09" and a zero byte as "\x00".
        if ((code < 0x20 && c != '\r' && c != '\n') || code == 0x7F) {
            static const char digits[] = "0123456789ABCDEF";
            shown += "\\x";
            shown += digits[code >> 4];
            shown += digits[code & 15];
        } else {
            shown += c;
        }
    }
    return shown;
}

void ShowErrorMessage(const String& text)
{
    // The system's message box does not survive texts of many thousand
    // characters; no message of the library is meant to be that long.
    // A name of a damaged file may hold any byte: a zero would end the
    // box's text there, so control characters are shown by their codes.
    constexpr std::size_t kLongest = 2000;
    String shown = ShowControlChars(text);
    // The cut comes after the conversion, because one control character grows to four: 1000 zero
    // bytes would become 4000 characters. With the dots, at most 2003 are shown.
    if (shown.size() > kLongest)
        shown = shown.substr(0, kLongest) + "...";
    if (ErrorMessageBox)
        ErrorMessageBox(shown);
    else
        Application->MessageBox(shown, Application->Title(), MB_OK | MB_ICONERROR);
}
