#include "tests/skin/engine/SkinMaker.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <memory>

#include "classlib/core/Files.h"
#include "classlib/core/IniFiles.h"
#include "classlib/core/Streams.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskData.h"
#include "skin/engine/sSkinHooks.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/vxSkinPack.h"
#include <wincodec.h>

namespace {

String LittleEndian(Cardinal v) { return String{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }
String BigEndian(Cardinal v) { return String{char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

String PngChunk(const String& type, const String& data)
{
    const String body = type + data;
    return BigEndian(static_cast<Cardinal>(data.size())) + body +
           BigEndian(static_cast<Cardinal>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

// ---- Pixel art ---------------------------------------------------------

using Bmp = std::unique_ptr<TBitmap>;

// Colour values (red low) to pixels (blue low), opaque.
Cardinal Px(TColor c) { return SwapRedBlue(static_cast<Cardinal>(c)) | 0xFF000000; }
Cardinal Mix(TColor a, TColor b, double k) { return Px(MixColors(a, b, 1 - k)); }

void Put(TBitmap& b, int x, int y, Cardinal v) { static_cast<Cardinal*>(b.ScanLine(y))[x] = v; }

// Distance of a pixel centre outside a rounded rectangle's corner arc (0
// inside); r 0 gives square corners.
double OutsideCorner(int x, int y, int w, int h, int r)
{
    if (r <= 0)
        return 0;
    const double cx = x < r ? r : x >= w - r ? w - r - 1 : x, cy = y < r ? r : y >= h - r ? h - r - 1 : y;
    if (cx == x || cy == y)
        return 0;
    return std::max(0.0, std::hypot(x - cx, y - cy) - (r - 0.5));
}

struct Palette {
    TColor face, faceDark, hot, hotDark, pressed, pressedDark, frame, text, editFace, panel1, panel2, accent, select;
    int radius;
    const char* author;
};

const Palette kDemo{0x7FC4FF, 0x1E7BE8, 0x9ED8FF, 0x2E95F5, 0x1464C8, 0x0A3C8C, 0x0A3070, 0x102040, 0xF0FAFF,
                    0xB8E0F8, 0x5AA0E0, 0x2040C0, 0x3060D0, 6, "XMLTsavmiron demo"};
const Palette kSecond{0xC8E6C8, 0x78B478, 0xDCF0DC, 0x8CC88C, 0x508C50, 0x285A28, 0x204020, 0x102010, 0xFAFFFA,
                      0xD2E6D2, 0x96BE96, 0x409040, 0x50A050, 0, "XMLTsavmiron second"};

// A state image with its mask layer below it: a vertical gradient in a
// rounded frame; outside the corners key pixels over a keeping layer, the
// arc's edge half kept.
void PaintButtonFrame(TBitmap& b, int x0, int y0, int w, int h, TColor top, TColor bottom, TColor frame, int radius)
{
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double out = OutsideCorner(x, y, w, h, radius);
            Cardinal image, layer;
            if (out >= 1) {
                image = KeyPixel;
                layer = 0xFFFFFFFF;
            } else {
                const bool edge = x == 0 || y == 0 || x == w - 1 || y == h - 1 || out > 0;
                image = edge ? Px(frame) : Mix(top, bottom, double(y) / (h - 1));
                layer = out > 0 ? 0xFF808080 : 0xFF000000;
            }
            Put(b, x0 + x, y0 + y, image);
            Put(b, x0 + x, y0 + y + h, layer);
        }
}

Bmp MasterBitmap(const Palette& p)
{
    Bmp b(CreateBitmap32(256, 96));
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 256; ++x)
            Put(*b, x, y, KeyPixel);
    // BUTTON: three states 32 x 24 over their layers, (0, 0, 96, 48).
    const TColor tops[3] = {p.face, p.hot, p.pressed}, bottoms[3] = {p.faceDark, p.hotDark, p.pressedDark};
    for (int s = 0; s < 3; ++s)
        PaintButtonFrame(*b, 32 * s, 0, 32, 24, tops[s], bottoms[s], p.frame, p.radius);
    // EDIT: three key-colour frames 20 x 20 at (96, 0).
    const TColor frames[3] = {p.frame, p.accent, p.faceDark};
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                const bool corner = OutsideCorner(x, y, 20, 20, p.radius / 2) > 0;
                const int d = std::min({x, y, 19 - x, 19 - y});
                Put(*b, 96 + 20 * s + x, y,
                    corner ? KeyPixel : d == 0 ? Px(frames[s]) : d < 3 ? Mix(frames[s], p.editFace, 0.7) : Px(p.editFace));
            }
    // A 32 x 32 texture of diagonal stripes at (160, 0).
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            Put(*b, 160 + x, y, ((x + y) / 4) % 2 ? Px(p.panel1) : Px(p.panel2));
    // Three 8 x 8 arrow glyphs on key at (192, 0).
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                Put(*b, 192 + 8 * s + x, y, (y >= 2 && y <= 5 && x >= y - 1 && x <= 8 - y) ? Px(frames[s]) : KeyPixel);
    // A masked texture cell 32 x 16 with its mask below, at (0, 48): dots.
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) {
            const bool dot = (x % 8 - 3) * (x % 8 - 3) + (y % 8 - 3) * (y % 8 - 3) < 6;
            Put(*b, x, 48 + y, dot ? Px(p.accent) : Px(p.panel1));
            Put(*b, x, 64 + y, dot ? 0xFF000000 : 0xFFC8C8C8);
        }
    return b;
}

// An own-image border mask: three frames over their layers.
Bmp PanelBitmap(const Palette& p)
{
    Bmp b(CreateBitmap32(54, 36));
    const TColor tops[3] = {p.panel1, p.hot, p.pressed};
    for (int s = 0; s < 3; ++s)
        PaintButtonFrame(*b, 18 * s, 0, 18, 18, tops[s], p.panel2, p.frame, p.radius / 2);
    return b;
}

// The caption: three states 40 x 30 over layers, with alpha.
Bmp CaptionBitmap(const Palette& p)
{
    Bmp b(CreateBitmap32(120, 60));
    const TColor tops[3] = {p.accent, p.hotDark, p.faceDark};
    for (int s = 0; s < 3; ++s)
        PaintButtonFrame(*b, 40 * s, 0, 40, 30, tops[s], p.face, p.frame, p.radius);
    return b;
}

// A glyph strip of three 16 x 16 boxes (unchecked, checked, grayed) over
// layers; the glyph's soft edge has alpha.
Bmp CheckStrip(const Palette& p, int frameSize)
{
    const int n = frameSize;
    Bmp b(CreateBitmap32(3 * n, 2 * n));
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double out = OutsideCorner(x, y, n, n, n / 4);
                const bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
                const bool tick = s > 0 && ((x >= 3 && x <= n / 2 && std::abs(y - (x + n / 3)) <= 1) ||
                                            (x > n / 2 && x <= n - 3 && std::abs(y - (n + n / 3 - x - 2)) <= 1));
                Cardinal image = edge ? Px(p.frame) : tick ? Px(s == 2 ? p.faceDark : p.accent) : Px(p.editFace);
                Cardinal layer = 0xFF000000;
                if (out >= 1) {
                    image = KeyPixel;
                    layer = 0xFFFFFFFF;
                } else if (out > 0) {
                    image = (image & 0x00FFFFFF) | 0x80000000;
                    layer = 0xFF808080;
                }
                Put(*b, n * s + x, y, image);
                Put(*b, n * s + x, y + n, layer);
            }
    return b;
}

// The check box's own boxes of GLOBALINFO: one strip per check state, three
// 16 x 16 frames (normal, hot, pressed) over their layers. The frame takes
// the state's colour; checked boxes hold a tick, grayed ones a square.
enum class BoxKind { Unchecked, Checked, Grayed };
Bmp BoxStrip(const Palette& p, BoxKind kind)
{
    const int n = 16;
    const TColor frames[3] = {p.frame, p.accent, p.pressedDark}, faces[3] = {p.editFace, p.hot, p.pressed};
    Bmp b(CreateBitmap32(3 * n, 2 * n));
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const bool edge = x <= 1 || y <= 1 || x >= n - 2 || y >= n - 2;
                const bool tick = kind == BoxKind::Checked &&
                                  ((x >= 3 && x <= 6 && std::abs(y - (x + 4)) <= 1) ||
                                   (x > 6 && x <= 12 && std::abs(y - (16 - x)) <= 1));
                const bool square = kind == BoxKind::Grayed && x >= 5 && x <= 10 && y >= 5 && y <= 10;
                Put(*b, n * s + x, y, Px(edge ? frames[s] : tick || square ? p.select : faces[s]));
                Put(*b, n * s + x, y + n, 0xFF000000);
            }
    return b;
}

// The radio button's own circles of GLOBALINFO, laid out as the boxes:
// a ring in the state's colour, a dot when checked, key colour outside.
Bmp RadioStrip(const Palette& p, bool checked)
{
    const int n = 16;
    const TColor frames[3] = {p.frame, p.accent, p.pressedDark}, faces[3] = {p.editFace, p.hot, p.pressed};
    Bmp b(CreateBitmap32(3 * n, 2 * n));
    for (int s = 0; s < 3; ++s)
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x) {
                const double d = std::hypot(x - 7.5, y - 7.5);
                const Cardinal image = d > 7.5  ? KeyPixel
                                       : d > 5.5 ? Px(frames[s])
                                       : checked && d < 3.5 ? Px(p.select)
                                                           : Px(faces[s]);
                Put(*b, n * s + x, y, image);
                Put(*b, n * s + x, y + n, d > 7.5 ? 0xFFFFFFFF : 0xFF000000);
            }
    return b;
}

Bmp Texture(const Palette& p, int w, int h)
{
    Bmp b(CreateBitmap32(w, h));
    for (int y = 0; y < h; ++y) {
        auto* row = static_cast<Cardinal*>(b->ScanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = Mix(p.panel1, p.panel2, 0.5 + 0.5 * std::sin(x / 7.0) * std::cos(y / 9.0));
    }
    return b;
}

String As24BitBmp(Bmp b)
{
    b->SetPixelFormat(pf24bit);
    return BmpBytes(*b);
}

String Hex(TColor c)
{
    char text[16];
    std::snprintf(text, sizeof text, "$%06X", static_cast<unsigned>(c) & 0xFFFFFF);
    return text;
}

// Fixed columns of a "^" value.
String Caret(int l, int t, int r, int b, int wl, int wt, int wr, int wb, int count, int type, int draw, int border)
{
    char text[64];
    std::snprintf(text, sizeof text, "^%04d %04d %04d %04d %04d %04d %04d %04d %d %d %d %d", l, t, r, b, wl, wt, wr, wb,
                  count, type, draw, border);
    return text;
}

String Options(const Palette& p)
{
    const String button = Caret(0, 0, 96, 48, 6, 6, 6, 6, 3, 1, 1, 0);
    const String slider = Caret(0, 0, 96, 48, 5, 5, 5, 5, 3, 1, 0, 0);
    const String vertical = "0;0;100;0;0";
    auto grad = [&](TColor a, TColor b, int mode) {
        return std::to_string(a) + ";" + std::to_string(b) + ";100;" + std::to_string(mode) + ";0";
    };
    String t;
    t += "[GLOBALINFO]\r\nVERSION=7.6\r\nAUTHOR=" + String(p.author) + "\r\nDESCRIPTION=Made by the tests\r\n";
    t += "MASTERBITMAP=MASTER.BMP\r\nCOLOR=" + Hex(p.face) + "\r\nFONTCOLOR=" + Hex(p.text) + "\r\nHOTCOLOR=" + Hex(p.hot) +
         "\r\n";
    t += "BORDERWIDTH=5\r\nTITLEHEIGHT=28\r\nSHADOW1COLOR=" + Hex(p.frame) + "\r\nSHADOW1OFFSET=2\r\nSHADOW1BLUR=3\r\n";
    t += "BICONCLOSEGLOW=3\r\nBORDERCOLOR=" + Hex(p.frame) + "\r\n";
    t += "SMALLUNCHECKED=!SMALLBOX.PNG!3!1!0\r\nSMALLCHECKED=!SMALLBOX.PNG!3!1!0\r\n";
    t += "BOXUNCHECKED=!BOXUNCHECKED.PNG!3!1!0\r\nBOXCHECKED=!BOXCHECKED.PNG!3!1!0\r\nBOXGRAYED=!BOXGRAYED.PNG!3!1!0\r\n";
    t += "RADIOUNCHECKED=!RADIOUNCHECKED.PNG!3!1!0\r\nRADIOCHECKED=!RADIOCHECKED.PNG!3!1!0\r\n";
    t += "[BUTTON]\r\nSTATES=4\r\nBORDERSMASK=" + button + "\r\nCOLOR=" + Hex(p.face) + "\r\nFONTCOLOR=" + Hex(p.text) +
         "\r\nGRADIENTDATA=" + grad(p.face, p.faceDark, 0) + "\r\nGRADIENTPERCENT=100\r\nHOTCOLOR=" + Hex(p.hot) +
         "\r\nHOTFONTCOLOR=" + Hex(p.frame) + "\r\nHOTGRADIENTDATA=" + grad(p.hot, p.hotDark, 0) +
         "\r\nHOTGRADIENTPERCENT=100\r\nGLOW=1\r\nGLOWMARGIN=3\r\nGIVEOWNFONT=1\r\nTCLEFT=" + Hex(p.editFace) + "\r\n";
    t += "[EDIT]\r\nSTATES=2\r\nBORDERSMASK=MASTER# (96,0,156,20) (3,0,4,4)\r\nCOLOR=" + Hex(p.editFace) +
         "\r\nFONTCOLOR=" + Hex(p.text) + "\r\nHOTCOLOR=" + Hex(p.editFace) + "\r\nHOTFONTCOLOR=" + Hex(p.accent) + "\r\n";
    t += "[CHECKBOX]\r\nTRANSPARENCY=100\r\nFONTCOLOR=" + Hex(p.text) + "\r\nGLYPHMASK=!CHECKS.PNG!3!1!0\r\n";
    t += "[PANEL]\r\nBORDERSMASK=PANEL.BMP\r\nCOLOR=" + Hex(p.panel1) + "\r\nPATTERN=TEXSMALL.JPG\r\nIMAGEPERCENT=50\r\n"
         "GRADIENTDATA=" + grad(p.panel1, p.panel2, 1) + "\r\nGRADIENTPERCENT=50\r\n";
    t += "[PANEL_LOW]\r\nPARENTCLASS=PANEL\r\nCOLOR=" + Hex(p.panel2) + "\r\n";
    t += "[FORM]\r\nCOLOR=" + Hex(p.face) + "\r\nPATTERN=~0160 0000 0192 0032 00 0\r\nIMAGEPERCENT=100\r\n";
    t += "[FORMTITLE]\r\nBORDERSMASK=!CAPTION.PNG!3!1!0!8!8!8!8!1\r\nGRADIENTDATA=" + std::to_string(p.accent) + ";" +
         std::to_string(p.face) + ";50;2;0;" + std::to_string(p.hot) + ";" + std::to_string(p.faceDark) +
         ";50;0;0\r\nGRADIENTPERCENT=100\r\nFONTCOLOR=" + Hex(p.editFace) + "\r\n";
    t += "[MAINFORM]\r\nPARENTCLASS=FORM\r\nPATTERN=TEXLARGE.JPG\r\n";
    t += "[SELECTION]\r\nSTATES=2\r\nCOLOR=" + Hex(p.select) + "\r\nFONTCOLOR=$FFFFFF\r\nHOTCOLOR=" + Hex(p.accent) +
         "\r\nHOTFONTCOLOR=$F0F0F0\r\n";
    t += "[MENUITEM]\r\nHOTCOLOR=" + Hex(p.hotDark) + "\r\nHOTFONTCOLOR=" + Hex(p.text) + "\r\n";
    t += "[SCROLLBTNTOP]\r\nBORDERSMASK=" + slider + "\r\nGLYPHMASK=@0192 0000 0216 0008 3 0\r\nCOLOR=" + Hex(p.face) + "\r\n";
    for (const char* s : {"SCROLLBTNBOTTOM", "SCROLLBTNLEFT", "SCROLLBTNRIGHT"})
        t += "[" + String(s) + "]\r\nPARENTCLASS=SCROLLBTNTOP\r\n";
    t += "[SCROLLSLIDERH]\r\nBORDERSMASK=" + slider + "\r\nCOLOR=" + Hex(p.hot) + "\r\n";
    t += "[SCROLLSLIDERV]\r\nPARENTCLASS=SCROLLSLIDERH\r\n";
    t += "[SCROLLBAR1H]\r\nCOLOR=" + Hex(p.panel1) + "\r\nGRADIENTDATA=" + vertical + "\r\nGRADIENTPERCENT=0\r\n";
    for (const char* s : {"SCROLLBAR1V", "SCROLLBAR2H", "SCROLLBAR2V"})
        t += "[" + String(s) + "]\r\nPARENTCLASS=SCROLLBAR1H\r\n";
    t += "[GROUPBOX]\r\nTRANSPARENCY=40\r\nCOLOR=" + Hex(p.panel2) + "\r\n";
    t += "[SPEEDBUTTON]\r\nPARENTCLASS=BUTTON\r\n[SPEEDBUTTON_SMALL]\r\nPARENTCLASS=BUTTON\r\n";
    t += "[BAR]\r\nCOLOR=" + Hex(p.panel1) + "\r\nPATTERN=~0000 0048 0032 0080 10 1\r\nIMAGEPERCENT=100\r\n";
    return t;
}

SkinEntries MakeSkin(const Palette& p)
{
    Bmp small = CheckStrip(p, 13), checks = CheckStrip(p, 16), caption = CaptionBitmap(p);
    Bmp texSmall = Texture(p, 64, 64), texLarge = Texture(p, 1000, 900);
    SkinEntries entries{{"Options.dat", Options(p)},
            {"MASTER.BMP", As24BitBmp(MasterBitmap(p))},
            {"PANEL.BMP", As24BitBmp(PanelBitmap(p))},
            {"CAPTION.PNG", PngBytes(*caption)},
            {"CHECKS.PNG", PngBytes(*checks)},
            {"SMALLBOX.PNG", PngBytes(*small)},
            {"TEXSMALL.JPG", JpegBytes(*texSmall)},
            {"TEXLARGE.JPG", JpegBytes(*texLarge)}};
    for (auto [name, kind] : {std::pair{"BOXUNCHECKED.PNG", BoxKind::Unchecked},
                              std::pair{"BOXCHECKED.PNG", BoxKind::Checked}, std::pair{"BOXGRAYED.PNG", BoxKind::Grayed}})
        entries.emplace_back(name, PngBytes(*BoxStrip(p, kind)));
    entries.emplace_back("RADIOUNCHECKED.PNG", PngBytes(*RadioStrip(p, false)));
    entries.emplace_back("RADIOCHECKED.PNG", PngBytes(*RadioStrip(p, true)));
    return entries;
}

template <class T>
struct ComRelease {
    void operator()(T* p) const { if (p) p->Release(); }
};
template <class T>
using Com = std::unique_ptr<T, ComRelease<T>>;

} // namespace

String ZlibBytes(const String& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    String out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
              static_cast<uLong>(raw.size()), 9);
    out.resize(size);
    return out;
}

String PackBytes(const SkinEntries& entries)
{
    String out = "Vxpk" + LittleEndian(static_cast<Cardinal>(entries.size()));
    for (const auto& [name, bytes] : entries)
        out += LittleEndian(static_cast<Cardinal>(name.size())) + name +
               LittleEndian(static_cast<Cardinal>(bytes.size())) + ZlibBytes(bytes);
    return out;
}

void WriteFileBytes(const String& fileName, const String& bytes)
{
    TFileStream file(fileName, fmCreate);
    file.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
}

String ReadFileBytes(const String& fileName)
{
    TMemoryStream stream;
    stream.LoadFromFile(fileName);
    return String(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

String MakeTempFolder(const String& prefix)
{
    static int serial = 0;
    const String folder =
        GetTempDirectory() + prefix + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial);
    RemoveFolder(folder);
    ForceDirectories(folder);
    return folder;
}

void RemoveFolder(const String& folder)
{
    TSearchRec rec;
    if (FindFirst(folder + "\\*.*", faAnyFile, rec) == 0) {
        do {
            if (rec.Name == "." || rec.Name == "..")
                continue;
            if (rec.Attr & faDirectory)
                RemoveFolder(folder + "\\" + rec.Name);
            else
                DeleteFile(folder + "\\" + rec.Name);
        } while (FindNext(rec) == 0);
        FindClose(rec);
    }
    RemoveDir(folder);
}

String PngBytes(TBitmap& bmp)
{
    String raw;
    for (int y = 0; y < bmp.Height(); ++y) {
        raw += '\0';
        const auto* row = static_cast<const Byte*>(bmp.ScanLine(y));
        for (int x = 0; x < bmp.Width(); ++x)
            raw += String{char(row[4 * x + 2]), char(row[4 * x + 1]), char(row[4 * x]), char(row[4 * x + 3])};
    }
    const String header = BigEndian(static_cast<Cardinal>(bmp.Width())) + BigEndian(static_cast<Cardinal>(bmp.Height())) +
                          String{8, 6, 0, 0, 0};
    return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", header) + PngChunk("IDAT", ZlibBytes(raw)) + PngChunk("IEND", "");
}

String BmpBytes(TBitmap& bmp)
{
    TMemoryStream stream;
    bmp.SaveToStream(&stream);
    return String(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

String JpegBytes(TBitmap& bmp)
{
    bmp.SetPixelFormat(pf24bit);
    const bool com = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    String result;
    {
        IWICImagingFactory* f = nullptr;
        CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                         reinterpret_cast<void**>(&f));
        Com<IWICImagingFactory> factory(f);
        IStream* s = nullptr;
        CreateStreamOnHGlobal(nullptr, TRUE, &s);
        Com<IStream> stream(s);
        IWICBitmapEncoder* e = nullptr;
        if (factory && stream && SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, &e))) {
            Com<IWICBitmapEncoder> encoder(e);
            IWICBitmapFrameEncode* fr = nullptr;
            encoder->Initialize(stream.get(), WICBitmapEncoderNoCache);
            encoder->CreateNewFrame(&fr, nullptr);
            Com<IWICBitmapFrameEncode> frame(fr);
            frame->Initialize(nullptr);
            frame->SetSize(static_cast<UINT>(bmp.Width()), static_cast<UINT>(bmp.Height()));
            WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
            frame->SetPixelFormat(&format);
            String rows;
            for (int y = 0; y < bmp.Height(); ++y)
                rows.append(static_cast<const char*>(bmp.ScanLine(y)), static_cast<std::size_t>(bmp.Width() * 3));
            frame->WritePixels(static_cast<UINT>(bmp.Height()), static_cast<UINT>(bmp.Width() * 3),
                               static_cast<UINT>(rows.size()), reinterpret_cast<BYTE*>(rows.data()));
            frame->Commit();
            encoder->Commit();
            HGLOBAL memory = nullptr;
            GetHGlobalFromStream(stream.get(), &memory);
            STATSTG stat{};
            stream->Stat(&stat, STATFLAG_NONAME);
            const auto* bytes = static_cast<const char*>(GlobalLock(memory));
            result.assign(bytes, static_cast<std::size_t>(stat.cbSize.QuadPart));
            GlobalUnlock(memory);
        }
    }
    if (com)
        CoUninitialize();
    return result;
}

// Made once per program: the large texture takes a while to code.
SkinEntries DemoSkin()
{
    static const SkinEntries skin = MakeSkin(kDemo);
    return skin;
}

SkinEntries SecondSkin()
{
    static const SkinEntries skin = MakeSkin(kSecond);
    return skin;
}

String OptionsOf(const SkinEntries& entries)
{
    for (const auto& [name, bytes] : entries)
        if (name == "Options.dat")
            return bytes;
    return "";
}

SkinEntries WithOptions(SkinEntries entries, const String& options)
{
    for (auto& [name, bytes] : entries)
        if (name == "Options.dat")
            bytes = options;
    return entries;
}

SkinEntries DamagedSkin(SkinDamage damage)
{
    String options = OptionsOf(DemoSkin());
    switch (damage) {
    case SkinDamage::LoopingParents:
        options += "[LOOPA]\r\nPARENTCLASS=LOOPB\r\nCOLOR=$0000FF\r\n[LOOPB]\r\nPARENTCLASS=LOOPA\r\nFONTCOLOR=$00FF00\r\n"
                   "[SELFISH]\r\nPARENTCLASS=SELFISH\r\n";
        break;
    case SkinDamage::MissingImage:
        options += "[GHOST]\r\nBORDERSMASK=!NOWHERE.PNG!3!1!0\r\nGLYPHMASK=absent.bmp\r\nPATTERN=NONE.JPG\r\nCOLOR=$123456\r\n";
        break;
    case SkinDamage::BadNumber:
        options += "[BROKEN]\r\nBORDERSMASK=^00x0 0000 0096 0048 0006 0006 0006 0006 3 1 1 0\r\n";
        break;
    case SkinDamage::BadGradient:
        options += "[ZZLAST]\r\nGRADIENTDATA=1;2;oops;0;0\r\nGRADIENTPERCENT=100\r\n";
        break;
    }
    return WithOptions(DemoSkin(), options);
}

String CutShort(const String& packBytes) { return packBytes.substr(0, packBytes.size() * 2 / 3); }

void MakeFolderSkin(const String& folder, const SkinEntries& entries)
{
    ForceDirectories(folder);
    for (const auto& [name, bytes] : entries)
        WriteFileBytes(folder + "\\" + name, bytes);
}

String MakePackedSkin(const String& folder, const String& name, const SkinEntries& entries)
{
    ForceDirectories(folder);
    const String file = folder + "\\" + name;
    WriteFileBytes(file, PackBytes(entries));
    return file;
}

void LoadSkinInto(TsSkinManager& manager, const String& folderOrPack)
{
    std::unique_ptr<TStringList> lines(new TStringList);
    std::unique_ptr<TvxSkinConvertor> pack;
    const bool packed = UpperCase(ExtractFileExt(folderOrPack)) == ".VDZ";
    if (packed) {
        TvxSkinConvertor* convertor = nullptr;
        LoadSkinPack(folderOrPack, convertor, true);
        pack.reset(convertor);
        if (!pack || !pack->Options)
            throw Exception("no skin pack " + folderOrPack);
        pack->Options->SetPosition(0);
        lines->LoadFromStream(pack->Options);
    } else {
        lines->LoadFromFile(folderOrPack + "\\Options.dat");
    }
    TMemIniFile ini("");
    ini.SetCaseSensitive(true);
    ini.SetStrings(lines.get());
    manager.CurrentSkinIni = &ini;
    manager.CurrentPack = pack.get();
    manager.FromPackedFile = packed;
    manager.SkinData->SkinFolder = packed ? String() : folderOrPack + "\\";
    try {
        manager.LoadSkinTables();
    } catch (...) {
        manager.CurrentSkinIni = nullptr;
        manager.CurrentPack = nullptr;
        throw;
    }
    manager.CurrentSkinIni = nullptr;
    manager.CurrentPack = nullptr;
    manager.SkinData->IsActive = true;
}

String EditorRecord(Integer tag, const String& name, const String& folder, const String& options)
{
    String record(EditorRecordSize, '\0');
    std::memcpy(&record[0], &tag, 4);
    std::memcpy(&record[4], name.data(), std::min<std::size_t>(name.size(), 127));
    std::memcpy(&record[132], folder.data(), std::min<std::size_t>(folder.size(), 512));
    std::memcpy(&record[645], options.data(), std::min<std::size_t>(options.size(), 30000));
    return record;
}
