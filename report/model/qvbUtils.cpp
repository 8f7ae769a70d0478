/*
 * Gathers the free functions the report library shares, in groups that work as pairs or chains.
 * GetComponentPath writes the paths that FindComponentByPath resolves, StreamToHex the text that
 * HexToStream decodes, and WriteReportCollection the two stream forms that ReadReportCollection
 * tells apart by the next value in the stream. Both bracket scanners are thin wrappers around one
 * template, whose 1-based positions callers use to replace the scanned part. DrawGraphic hands
 * pictures that need good scaling to StretchBitmapDIB.
 */
#include "report/model/qvbUtils.h"

#include <algorithm>
#include <cmath>

#include <zlib.h>
#include "classlib/core/Conversions.h"
#include "classlib/core/DataModule.h"
#include "classlib/core/Filer.h"
#include "classlib/core/TypInfo.h"
#include "classlib/core/Variant.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/Format.h"
#include "classlib/core/HexText.h"
#include "classlib/core/Files.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/controls/Forms.h"
#include "report/model/qvbClass.h"
#include "report/model/qvbImageList.h"
#include "report/model/qvbRes.h"
#include "report/model/qvbReport.h"
#include "report/model/qvbXMLSerializer.h"

namespace {
// Absorbs rounding in computed edges, so that objects which merely touch do not count as
// overlapping.
constexpr Extended Tolerance = 0.0001;
} // namespace

// --- areas ------------------------------------------------------------------

TqvbRectArea::TqvbRectArea(const TqvbComponent* component)
    : Left(component->GetAbsLeft()), Top(component->GetAbsTop()), Right(Left + component->Width()),
      Bottom(Top + component->Height())
{
}

bool TqvbRectArea::OverlapsHorizontally(const TqvbRectArea* other) const
{
    // An area from 0 to 10 does not overlap one from 9.99995 to 20, since 9.99995 is not below
    // 9.9999. An area of no width at 5 does overlap 0 to 10, but not another one of no width at 5.
    return other->Left < Right - Tolerance && other->Right > Left + Tolerance;
}

bool TqvbRectArea::OverlapsVertically(const TqvbRectArea* other) const
{
    return other->Top < Bottom - Tolerance && other->Bottom > Top + Tolerance;
}

TqvbRectArea* TqvbRectArea::HorizontalIntersection(const TqvbRectArea* other) const
{
    if (!OverlapsHorizontally(other))
        return nullptr;
    // The larger left and the smaller right edge bound the overlap: 0 to 10 with 6 to 15 gives 6
    // to 10. The overlap test before it keeps the result from having its edges reversed.
    return new TqvbRectArea(std::max(Left, other->Left), 0, std::min(Right, other->Right), 0);
}

void MakeRect(TqvbFloatRect& rect, Extended left, Extended top, Extended right, Extended bottom)
{
    rect = TqvbFloatRect{left, top, right, bottom};
}

// --- component paths ------------------------------------------------------

namespace {

// By class name: the report, data-module and frame classes are not linked
// into every program.
bool IsA(const TComponent* c, std::initializer_list<const char*> names)
{
    // Climbs from the object's own class to the root, so a descendant of a named class matches
    // too. A null component has no class to start from and matches nothing.
    for (TClass cls = c ? c->ClassType() : nullptr; cls; cls = cls->ClassParent())
        for (const char* name : names)
            if (SameText(cls->ClassName(), name))
                return true;
    return false;
}

// A form or a data module by name.
TComponent* FindGlobalComponent(const String& name)
{
    // Forms come first, so a form hides a data module of the same name. Without a Screen object
    // the data modules alone are searched.
    if (Screen)
        for (int i = 0; i < Screen->FormCount(); ++i)
            if (SameText(Screen->Forms(i)->Name(), name))
                return Screen->Forms(i);
    return FindDataModule(name);
}

} // namespace

TComponent* FindComponentByPath(TComponent* owner, const String& path)
{
    try {
        // The first two dots split the path: "Form1.Frame1.Memo1" looks for Form1, then Frame1 in
        // it, then Memo1 in that. A further dot would stay part of the last name.
        std::size_t dot = path.find('.');
        if (dot != String::npos) {
            TComponent* form = FindGlobalComponent(path.substr(0, dot));
            if (!form)
                return nullptr;
            // At most 255 characters after the first dot take part in the lookup.
            String rest = path.substr(dot + 1, 255);
            std::size_t second = rest.find('.');
            if (second == String::npos)
                return form->FindComponent(rest);
            TComponent* c = form->FindComponent(rest.substr(0, second));
            return c ? c->FindComponent(rest.substr(second + 1)) : nullptr;
        }
        TComponent* c = owner ? owner->FindComponent(path) : nullptr;
        // GetComponentPath writes a bare name also for components of the report's owner, and this
        // second search is what finds them again. The report's own components win when both have
        // the name.
        if (!c && owner && IsA(owner, {"TqvbReport"}) && owner->Owner())
            c = owner->Owner()->FindComponent(path);
        return c;
    } catch (const Exception&) {
        // A plain miss returns null above; this turns an exception raised during the lookup into
        // one that carries the whole path.
        throw EClassNotFound("Missing " + path);
    }
}

String GetComponentPath(TComponent* report, TComponent* component)
{
    if (!component)
        return String();
    TComponent* owner = component->Owner();
    // These owners need no prefix because FindComponentByPath searches them for a bare name. A
    // component without an owner gets its bare name as well.
    if (!owner || owner == report || (report && owner == report->Owner()))
        return component->Name();
    if (dynamic_cast<TCustomForm*>(owner) || IsA(owner, {"TDataModule"}))
        return owner->Name() + "." + component->Name();
    if (IsA(owner, {"TCustomFrame", "TFrame"})) {
        // The frame's owner supplies the first part, giving the three-part form that
        // FindComponentByPath splits at two dots. A frame without an owner leaves two parts.
        if (owner->Owner())
            return owner->Owner()->Name() + "." + owner->Name() + "." + component->Name();
        return owner->Name() + "." + component->Name();
    }
    return String();
}

// --- streams ----------------------------------------------------------------

Cardinal StreamCRC32(TMemoryStream* stream)
{
    // Called with a null buffer, zlib's crc32 answers the starting value, which is also the result
    // for an empty stream.
    uLong crc = crc32(0L, Z_NULL, 0);
    const auto* p = static_cast<const Bytef*>(stream->Memory());
    for (Int64 left = stream->Size(); left > 0;) {
        // zlib takes the length as a 32-bit uInt, so a large stream is fed in pieces of at most 1
        // GiB while crc carries the running sum. A stream of 2.5 GiB takes three rounds.
        uInt chunk = static_cast<uInt>(std::min<Int64>(left, 1 << 30));
        crc = crc32(crc, p, chunk);
        p += chunk;
        left -= chunk;
    }
    return static_cast<Cardinal>(crc);
}

String StreamToHex(TMemoryStream* stream)
{
    // Reads the stream's memory directly instead of through its read position, which therefore
    // does not move.
    return BytesToHex(std::string_view(static_cast<const char*>(stream->Memory()),
                                       static_cast<std::size_t>(stream->Size())));
}

void HexToStream(const String& hex, TMemoryStream* stream)
{
    String bytes;
    // Decodes into a separate string first, so bad hex raises EConvertError before the stream is
    // touched.
    if (!HexToBytes(hex, bytes))
        throw EConvertError(Format(SysConst::SInvalidInteger, hex));
    stream->SetPosition(0);
    if (!bytes.empty())
        stream->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

// --- texts ------------------------------------------------------------------

void SplitText(const String& text, TStrings* list, char delimiter)
{
    list->Clear();
    std::size_t start = 0;
    // With a comma as delimiter "a,,b" gives "a", an empty piece and "b". For "a," start becomes
    // 2, the text's size, and the loop ends without an empty last piece. Empty text leaves the
    // list empty.
    while (start < text.size()) {
        std::size_t end = text.find(delimiter, start);
        if (end == String::npos)
            end = text.size();
        list->Add(text.substr(start, end - start));
        start = end + 1;
    }
}

Extended TextToFloat(const String& text)
{
    String s;
    for (char c : text) {
        if (c == ' ')
            continue;
        // Since both characters become the decimal separator, grouping of thousands is not
        // understood: "1,234.5" turns into a text with two decimal separators. Blanks may group
        // digits, as in "1 234,5".
        s += (c == ',' || c == '.') ? FormatSettings.DecimalSeparator : c;
    }
    return StrToFloat(s);
}

String FloatToText(Extended value)
{
    // Tested without a cast: past the 64-bit integers, and for values that
    // are no number, a cast has no defined result.
    if (!std::isfinite(value) || value == std::trunc(value))
        return FloatToStr(value);
    // Decimals are kept even when rounding makes them zero: 2.999 comes out as 3 with two zero
    // decimals, while an exact 3 took the branch above.
    return Format("%2.2f", value);
}

namespace {

// The two overloads let ScanBracketed ask the same question of either character type; this one
// answers for the system's ANSI code page.
bool LeadByte(char c)
{
    return IsDBCSLeadByte(static_cast<BYTE>(c)) != 0;
}

// Wide text has no lead bytes, so the scanner moves one unit at a time through it.
bool LeadByte(wchar_t)
{
    return false;
}

// Walks from startPos and counts nested delimiters until the depth is back at 0. In "[a[b]]c" from
// position 1 the depth goes 1, 2, 1, 0, so endPos stops at 6 and the expression is "a[b]". If
// startPos is on neither delimiter, the depth stays 0 and the loop ends after one round.
template <class S>
void ScanBracketed(const S& text, const S& open, const S& close, S& expression, int& endPos, int& startPos)
{
    using Ch = typename S::value_type;
    expression.clear();
    // These results stand for the early return too: empty text, or a startPos outside 1 to len,
    // gives an empty expression with endPos equal to startPos.
    endPos = startPos;
    const int len = static_cast<int>(text.size());
    if (len == 0 || len < startPos || startPos < 1)
        return;
    auto at = [&](int pos, const S& what) {
        // Turns the 1-based position into an index. An empty delimiter must be refused, because
        // comparing zero characters would match everywhere.
        return !what.empty() && text.compare(static_cast<std::size_t>(pos - 1), what.size(), what) == 0;
    };
    bool inSingle = false;
    bool inDouble = false;
    int depth = 0;
    // The loop advances before it looks, so it has to begin one position earlier.
    endPos = startPos - 1;
    do {
        ++endPos;
        // Skip both bytes of a double-byte character of the code page.
        if (LeadByte(text[endPos - 1]))
            endPos = std::min(endPos + 2, len);
        if (!inSingle && !inDouble) {
            if (at(endPos, open)) {
                // The outermost open delimiter alone sets startPos; nested ones just raise the
                // depth.
                if (depth == 0)
                    startPos = endPos;
                ++depth;
            } else if (at(endPos, close)) {
                --depth;
            }
        }
        Ch c = text[endPos - 1];
        // Each kind of quote is an ordinary character inside the other, so the apostrophe in
        // "it's" does not open a quoted part.
        if (c == Ch('"') && !inSingle)
            inDouble = !inDouble;
        else if (c == Ch('\'') && !inDouble)
            inSingle = !inSingle;
    } while (depth != 0 && endPos < len);

    const int from = startPos + static_cast<int>(open.size());
    if (depth > 0) {
        // Never closed: the rest of the text, its last character included,
        // is the expression; nothing of the text is lost.
        expression = text.substr(std::min<std::size_t>(from - 1, text.size()));
        endPos = len;
        return;
    }
    // endPos is on the first character of close here. For "[ab]" that gives 4 - 1 - 1 = 2
    // characters; "[]" gives 0 and leaves the expression empty.
    int count = endPos - startPos - static_cast<int>(open.size());
    if (count > 0)
        expression = text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(count));
    // Moves endPos from the first to the last character of close: with "%>" it goes one further.
    // Equal positions mean that no expression was found, and endPos has to stay.
    if (startPos != endPos)
        endPos += static_cast<int>(close.size()) - 1;
}

} // namespace

void ScanBracketedExpression(const String& text, const String& open, const String& close, String& expression,
                             int& endPos, int& startPos)
{
    ScanBracketed(text, open, close, expression, endPos, startPos);
}

void ScanBracketedExpression(const WideString& text, const WideString& open, const WideString& close,
                             WideString& expression, int& endPos, int& startPos)
{
    ScanBracketed(text, open, close, expression, endPos, startPos);
}

void ParsePageRanges(const String& text, TStrings* list, int lastPage)
{
    list->Clear();
    String s;
    for (char c : text)
        if (c != ' ')
            s += c;
    if (s.empty())
        return;
    // Completes an open range before the parsing starts: "7-" with a last page of 9 becomes "7-9".
    if (s.back() == '-')
        s += IntToStr(lastPage);
    // Each piece is finished by a comma, so this added one makes the loop handle the last piece
    // too.
    s += ',';
    String number;
    int rangeStart = 0;
    bool inRange = false;
    for (char c : s) {
        // For "5-7" the dash stored 5 in rangeStart and cleared number, which now holds "7"; the
        // pages 5, 6 and 7 are added.
        if (c == ',') {
            int n = StrToInt(number);
            if (inRange) {
                // A range typed past the end ("1-999999999") stops at the
                // last page instead of listing every number.
                for (int page = rangeStart; page <= std::min(n, lastPage); ++page)
                    list->Add(IntToStr(page));
                inRange = false;
            } else {
                // A single number is added as typed, without the limit to lastPage that ranges
                // have.
                list->Add(IntToStr(n));
            }
            number.clear();
        } else if (c == '-') {
            rangeStart = StrToInt(number);
            inRange = true;
            number.clear();
        } else {
            number += c;
        }
    }
}

void ShowErrorBox(const String& text)
{
    // Without an application object the system's box is shown directly, with no owner window, so
    // the error still reaches the user.
    if (Application)
        Application->MessageBox(text, GetText("mbError"), MB_ICONERROR);
    else
        MessageBoxA(nullptr, text.c_str(), GetText("mbError").c_str(), MB_ICONERROR);
}

void ShowReportError(TqvbReport* report, const String& text)
{
    // The report is read at once and must not be null. The exception raised in the last mode
    // carries the text alone, not the class of an earlier exception.
    switch (report->EngineOptions()->NewSilentMode) {
    case simMessageBoxes: ShowErrorBox(text); break;
    case simSilent: break;
    case simReThrow: throw Exception(text);
    }
}

// --- images -----------------------------------------------------------------

void AddImagesFromStrip(TBitmap* strip, int cellWidth, int cellHeight, TqvbImageList* disabledList,
                        TqvbImageList* mainList)
{
    // A step of zero would keep the loops below from ending.
    if (cellWidth <= 0 || cellHeight <= 0)
        return;
    // The mask colour is taken once from the whole strip, so each cell uses the same one.
    TColor mask = strip->TransparentColor();
    TBitmap cell(cellWidth, cellHeight);
    auto take = [&](int x, int y, TqvbImageList* list) {
        cell.Canvas()->CopyRect(Rect(0, 0, cellWidth, cellHeight), strip->Canvas(),
                                Rect(x, y, x + cellWidth, y + cellHeight));
        list->AddMasked(&cell, mask);
    };
    for (int y = 0; y < strip->Height(); y += cellHeight) {
        for (int x = 0; x < strip->Width(); x += cellWidth) {
            take(x, y, mainList);
            // Moves x on within the loop body, so one turn uses two cells: with a width of 16,
            // cell 0 goes to mainList, cell 16 to disabledList, and the next turn starts at 32.
            // Lists that start equally long therefore keep a picture and its disabled form at the
            // same index.
            if (disabledList) {
                x += cellWidth;
                take(x, y, disabledList);
            }
        }
    }
}

void DrawTransparentBitmap(TCanvas* canvas, int x, int y, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty())
        return;
    // A temporary list of one image does the masking; its image 0 is the bitmap itself.
    TqvbImageList list(bitmap->Width(), bitmap->Height());
    list.AddMasked(bitmap, bitmap->TransparentColor());
    list.Draw(canvas, x, y, 0);
}

void StretchBitmapDIB(TCanvas* canvas, const TRect& rect, TBitmap* bitmap)
{
    if (!bitmap || bitmap->Empty())
        return;
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof(header);
    header.biWidth = bitmap->Width();
    header.biHeight = bitmap->Height();
    header.biPlanes = 1;
    header.biBitCount = 32;
    header.biCompression = BI_RGB;
    // Four bytes per pixel keep each row a multiple of four bytes, as device-independent bitmaps
    // require, so no padding is added: 100 by 50 pixels need 20000 bytes.
    const SIZE_T bitsSize = static_cast<SIZE_T>(bitmap->Width()) * 4 * static_cast<SIZE_T>(bitmap->Height());
    // Header and bits in one movable block, as the device-independent form
    // is handed around on the clipboard too.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, sizeof(header) + bitsSize);
    if (!block)
        throw EOutOfMemory("Out of memory");
    auto* info = static_cast<BITMAPINFO*>(GlobalLock(block));
    // GetDIBits reads the wanted size and format from this header, so it has to be in the block
    // before the call.
    info->bmiHeader = header;
    // The pixels follow the header directly, because a 32-bit BI_RGB bitmap has no colour table.
    void* bits = reinterpret_cast<Byte*>(info) + sizeof(header);
    HDC screen = GetDC(nullptr);
    GetDIBits(screen, bitmap->Handle(), 0, static_cast<UINT>(bitmap->Height()), bits, info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    HDC dc = canvas->Handle();
    int oldMode = SetStretchBltMode(dc, HALFTONE);
    // Windows requires the brush origin to be set after choosing HALFTONE; without it the brush
    // patterns would be misaligned.
    SetBrushOrgEx(dc, 0, 0, nullptr);
    StretchDIBits(dc, rect.Left, rect.Top, rect.Right - rect.Left, rect.Bottom - rect.Top, 0, 0, bitmap->Width(),
                  bitmap->Height(), bits, info, DIB_RGB_COLORS, SRCCOPY);
    SetStretchBltMode(dc, oldMode);
    GlobalUnlock(block);
    GlobalFree(block);
}

void DrawGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic, bool highQuality)
{
    if (!graphic || graphic->Empty())
        return;
    // A metafile is replayed at the target size, which keeps its lines sharp; turning it into
    // pixels first would lose that.
    if (!highQuality || dynamic_cast<TMetafile*>(graphic)) {
        canvas->StretchDraw(rect, graphic);
        return;
    }
    // Draws the picture at its own size into a 32-bit bitmap, so that all the scaling is left to
    // the HALFTONE stretch.
    TBitmap bitmap(graphic->Width(), graphic->Height());
    bitmap.SetPixelFormat(pf32bit);
    bitmap.Canvas()->Draw(0, 0, graphic);
    StretchBitmapDIB(canvas, rect, &bitmap);
}

// --- files ------------------------------------------------------------------

String GetTempFile(const String& folder, const char* prefix)
{
    String dir = folder;
    if (dir.empty()) {
        char path[MAX_PATH + 1] = {};
        GetTempPathA(sizeof(path), path);
        dir = path;
    }
    dir = IncludeTrailingBackslash(dir);
    char name[MAX_PATH + 1] = {};
    // With 0 as the number, Windows picks an unused name and creates the file itself, so the name
    // is taken when the function returns. Removing the file is left to the caller. Windows uses no
    // more than the first three characters of the prefix.
    if (GetTempFileNameA(dir.c_str(), prefix, 0, name) == 0)
        throw EFCreateError(Format(SysConst::SFCreateError, dir + prefix + "*.tmp"));
    return name;
}

String GetModuleFileName()
{
    char name[MAX_PATH + 1] = {};
    // A null module handle means the program's executable, even when this code runs inside a
    // library.
    DWORD n = GetModuleFileNameA(nullptr, name, MAX_PATH);
    return String(name, n);
}

String GetModuleFolder()
{
    return ExtractFilePath(GetModuleFileName());
}

// Report collections -------------------------------------------------------------------------

void WriteReportCollection(TCollection* collection, TWriter* writer, TqvbReport* report)
{
    if (!report || !report->WritingFlag()) {
        writer->WriteCollection(collection);
        return;
    }
    TqvbXMLSerializer serializer(nullptr);
    serializer.Owner = report->GetReport() ? report->GetReport() : report;
    // Each item becomes a list of its own holding one string, inside an outer list.
    // ReadReportCollection expects exactly this nesting.
    writer->WriteListBegin();
    for (int i = 0; i < collection->Count(); ++i) {
        String text;
        serializer.GetPropertiesText(collection->Items(i), "", text, nullptr);
        writer->WriteListBegin();
        writer->WriteString(text);
        writer->WriteListEnd();
    }
    writer->WriteListEnd();
}

namespace {
// Older writers stored a character above 127 as code 1 and the code less 128.
String UnescapeHighChars(const String& s)
{
    if (s.find('\x01') == String::npos)
        return s;
    String out;
    out.reserve(s.size());
    // Code 1 followed by 72 becomes 72 + 128 = 200. A code 1 that ends the text has nothing to
    // combine with and is kept.
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '\x01' && i + 1 < s.size())
            out += static_cast<char>(static_cast<unsigned char>(s[++i]) + 128);
        else
            out += s[i];
    return out;
}

void UnescapeItemStrings(TCollectionItem* item)
{
    // Covers the published properties only, and among them 8-bit strings and variants that hold a
    // string.
    for (const TPropInfo* info : GetPropList(item->ClassType())) {
        if (!info->Writable())
            continue;
        if (info->Kind() == tkString || info->Kind() == tkLString) {
            String v = GetStrProp(item, info);
            String u = UnescapeHighChars(v);
            // The setter is skipped when nothing changed, so its side effects do not run
            // needlessly.
            if (u != v)
                SetStrProp(item, info, u);
        } else if (info->Kind() == tkVariant) {
            Variant v = GetVariantProp(item, info);
            if (v.IsString()) {
                String s = v.AsString();
                String u = UnescapeHighChars(s);
                if (u != s)
                    SetVariantProp(item, info, Variant(u));
            }
        }
    }
}
} // namespace

void ReadReportCollection(TCollection* collection, TReader* reader, TqvbReport* report)
{
    if (reader->NextValue() == vaCollection) {
        reader->ReadCollection(collection);
        for (int i = 0; i < collection->Count(); ++i)
            UnescapeItemStrings(collection->Items(i));
        return;
    }
    // Items already in the collection are replaced by those read, not added to.
    collection->Clear();
    reader->ReadListBegin();
    while (!reader->EndOfList()) {
        reader->ReadListBegin();
        TCollectionItem* item = collection->Add();
        String text = reader->ReadString();
        // A loading report lends its own serializer to all items, instead of the separate one made
        // for each item below.
        if (report && report->LoadingSerializer) {
            report->LoadingSerializer->ReadProperties(text, item);
        } else {
            // Read on its own: references are resolved at once.
            TqvbXMLSerializer serializer(nullptr);
            serializer.ReadPersistentStr(report, item, text);
        }
        reader->ReadListEnd();
    }
    reader->ReadListEnd();
}
