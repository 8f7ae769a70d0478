#pragma once
// Small routines the report library shares: overlap tests of areas, the
// scanner of bracketed expressions, number and text conversions, page
// ranges, stream checksums and hex forms, image strips, temporary files and
// the program's own path. None keeps state.
#include "classlib/core/Files.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Types.h"
#include "classlib/graphics/GraphicsTypes.h"
#include <utility>

class TStrings;
class TMemoryStream;
class TBitmap;
class TCanvas;
class TGraphic;
class TqvbImageList;
class TComponent;
class TqvbComponent;
class TqvbReport;
class TCollection;
class TReader;
class TWriter;

// The report library's name of the class library's scope guard.
template <class F>
using TqvbScopeExit = TScopeExit<F>;

// An area in report pixels for overlap tests, for users of the library.
// The engine's tree of objects that move down together does not use it: it
// asks for an intersection more than 0.0001 deep, so a horizontal line
// (no height) overlaps nothing there, where the two-sided tests here have
// it overlap the box it crosses.
class TqvbRectArea : public TObject {
public:
    // The area a report object covers: its absolute bounds.
    explicit TqvbRectArea(const TqvbComponent* component);
    TqvbRectArea(Extended left, Extended top, Extended right, Extended bottom)
        : Left(left), Top(top), Right(right), Bottom(bottom) {}

    // Overlaps by more than 0.0001.
    bool OverlapsHorizontally(const TqvbRectArea* other) const;
    bool OverlapsVertically(const TqvbRectArea* other) const;
    // A new area (the caller frees it) spanning the horizontal overlap with
    // Top and Bottom 0, or nil when there is none.
    TqvbRectArea* HorizontalIntersection(const TqvbRectArea* other) const;

    Extended Left, Top, Right, Bottom;
};

struct TqvbFloatRect {
    Extended Left, Top, Right, Bottom;
};

void MakeRect(TqvbFloatRect& rect, Extended left, Extended top, Extended right, Extended bottom);

// A component by path: "Form.Component", "Form.Component.Sub" through the
// application's forms, or a name among owner's components (then among the
// components of a report's owner). Nil when missing; a failing lookup
// raises EClassNotFound "Missing <path>".
TComponent* FindComponentByPath(TComponent* owner, const String& path);
// The path FindComponentByPath reads back: the bare name for a component
// of the report or its owner, "Form.Name" on a form or data module,
// "Form.Frame.Name" inside a frame; empty for nil or another owner.
String GetComponentPath(TComponent* report, TComponent* component);

// Standard CRC-32 of the whole stream; its position is kept.
Cardinal StreamCRC32(TMemoryStream* stream);
// Two upper-case hex digits per byte of the whole stream.
String StreamToHex(TMemoryStream* stream);
// Writes the bytes encoded in hex at position 0; longer old content stays.
void HexToStream(const String& hex, TMemoryStream* stream);

// Cuts text at each delimiter; a delimiter at the very end adds no empty
// last piece. For users of the library: the printer list it once split
// (ports of a printer, on spoolers without names-only listing) is not
// made on 64-bit systems.
void SplitText(const String& text, TStrings* list, char delimiter);

// "," and "." both stand for the decimal separator, blanks are dropped.
// Bad text raises EConvertError.
Extended TextToFloat(const String& text);
// Whole numbers as they are, others with exactly two decimals.
String FloatToText(Extended value);

// startPos (1-based) stands on an occurrence of open; answers the text up to
// the matching close in expression, with endPos on the last character of
// close and startPos on the open delimiter. Nested open delimiters count;
// delimiters inside '...' or "..." do not. An expression never closed runs
// to the end of the text. When startPos is not on an open delimiter,
// expression is empty and endPos equals startPos.
void ScanBracketedExpression(const String& text, const String& open, const String& close, String& expression,
                             int& endPos, int& startPos);
void ScanBracketedExpression(const WideString& text, const WideString& open, const WideString& close,
                             WideString& expression, int& endPos, int& startPos);

// "1,3,5-12" lists 1, 3, 5 ... 12; "7-" runs to lastPage; a descending
// range adds nothing. A piece that is not a number raises EConvertError.
void ParsePageRanges(const String& text, TStrings* list, int lastPage);

// The application's message box with the resource caption "mbError" and the
// error icon.
void ShowErrorBox(const String& text);
// Reports text as the report's EngineOptions.NewSilentMode says: an error
// box, nothing, or an Exception raised to the caller.
void ShowReportError(TqvbReport* report, const String& text);

// Cuts a strip into cells row by row and adds them masked by the strip's
// transparent colour; with disabledList, each cell's right neighbour goes
// there as its disabled image.
void AddImagesFromStrip(TBitmap* strip, int cellWidth, int cellHeight, TqvbImageList* disabledList,
                        TqvbImageList* mainList);
void DrawTransparentBitmap(TCanvas* canvas, int x, int y, TBitmap* bitmap);
// Stretches the bitmap's device-independent form into rect (HALFTONE).
void StretchBitmapDIB(TCanvas* canvas, const TRect& rect, TBitmap* bitmap);
void DrawGraphic(TCanvas* canvas, const TRect& rect, TGraphic* graphic, bool highQuality);

// A report's collection in a form text. While the report writes itself as
// XML (its writing flag) each item is one string of XML attributes in a
// list of lists; otherwise the class library's collection form.
void WriteReportCollection(TCollection* collection, TWriter* writer, TqvbReport* report);
// Reads either form. Strings of the collection form come back with the
// old escape of high characters undone (code 1, then the code less 128).
void ReadReportCollection(TCollection* collection, TReader* reader, TqvbReport* report);
// A new empty file "qv*.tmp" (prefix*.tmp) in folder (the system's
// temporary folder when empty); its full name. EFCreateError names the
// folder when none can be made there.
String GetTempFile(const String& folder, const char* prefix = "qv");
String GetModuleFileName();
// With a trailing backslash.
String GetModuleFolder();
