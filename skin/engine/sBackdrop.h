#pragma once
// What lies behind a rectangle being painted, and the question a skinned
// control sends its parent to learn it.
#include "classlib/controls/Messages.h"
#include "classlib/graphics/Colors.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TControl;

// Never owns Bmp. Ready: pixels come from Bmp at (X + x, Y + y); otherwise
// FillColor lies behind (0xFF00FF: nothing known).
struct TsBackdrop {
    TBitmap* Bmp = nullptr;
    Integer X = 0;
    Integer Y = 0;
    TColor FillColor = 0xFF00FF;
    bool Ready = false;
};

// Kind of answer: 0 none, 1 colour, 2 bitmap, 3 the parent is rebuilding
// its own image and must not be used.
struct TsBackdropQuery {
    TBitmap* Bmp = nullptr;
    TColor Color = 0;
    Integer X = 0;
    Integer Y = 0;
    TRect ClipRect;
    Byte Kind = 0;
    bool DrawRequested = false;
    HDC DC = nullptr;
};

// Ask a window (by handle) or a class-library control; true when it answered
// with a kind of its own. Without an answer the query holds a colour, or the
// window was painted into Q.DC when drawing was asked for.
bool QueryWindowBackdrop(TsBackdropQuery& query, HWND window, bool draw);
bool QueryControlBackdrop(TsBackdropQuery& query, TControl* control, bool draw);
void BackdropFromQuery(const TsBackdropQuery& query, TsBackdrop& backdrop);
