#pragma once
// Geometry records and GDI handle types shared by the graphics and control
// classes. The records have the layout of their Win32 counterparts (POINT,
// RECT, SIZE) so a .cpp may pass them to the API by pointer; the handles are
// declared the way the Windows headers declare them, without including them.
#include "classlib/core/Types.h"

struct HDC__;
struct HFONT__;
struct HPEN__;
struct HBRUSH__;
struct HBITMAP__;
struct HPALETTE__;
struct HICON__;
struct HENHMETAFILE__;
typedef HDC__* HDC;
typedef HFONT__* HFONT;
typedef HPEN__* HPEN;
typedef HBRUSH__* HBRUSH;
typedef HBITMAP__* HBITMAP;
typedef HPALETTE__* HPALETTE;
typedef HICON__* HICON;
typedef HENHMETAFILE__* HENHMETAFILE;

struct TPoint {
    Integer X = 0;
    Integer Y = 0;

    friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

struct TSize {
    Integer cx = 0;
    Integer cy = 0;

    friend bool operator==(const TSize& a, const TSize& b) { return a.cx == b.cx && a.cy == b.cy; }
};

// Right and Bottom are exclusive, as everywhere in GDI.
struct TRect {
    Integer Left = 0;
    Integer Top = 0;
    Integer Right = 0;
    Integer Bottom = 0;

    Integer Width() const { return Right - Left; }
    Integer Height() const { return Bottom - Top; }
    TPoint TopLeft() const { return {Left, Top}; }
    TPoint BottomRight() const { return {Right, Bottom}; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool Contains(const TPoint& p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }

    friend bool operator==(const TRect& a, const TRect& b)
    {
        return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
    }
};

inline TPoint Point(Integer x, Integer y) { return {x, y}; }
inline TRect Rect(Integer left, Integer top, Integer right, Integer bottom) { return {left, top, right, bottom}; }
inline TRect Bounds(Integer left, Integer top, Integer width, Integer height)
{
    return {left, top, left + width, top + height};
}
