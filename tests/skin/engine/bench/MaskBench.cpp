// Prints how fast the demo skin's BUTTON, EDIT and FORMTITLE masks paint as
// nine-part frames (centre included) at three sizes, opaque and keeping alpha, beside GDI's
// StretchBlt and AlphaBlend of the same mask frame over the same rectangle,
// and how long skins take to load from a folder and from a pack (the demo
// skin and one of 150 images).
#include <cstdio>
#include <functional>
#include <memory>

#include "classlib/core/Units.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMaskPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sUtils.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// The start of this clock is arbitrary, so only the difference between two readings means
// anything.
double Now()
{
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Runs op repeatedly for about a quarter of a second; seconds per run.
double PerRun(const std::function<void()>& op)
{
    // A first run outside the timing, so that one-off costs such as first use of memory are not
    // counted.
    op();
    int runs = 0;
    const double start = Now();
    double now = start;
    // The body runs before the time is checked, so runs is at least 1 and the division below is
    // valid. An operation of 10 ms runs about 25 times, one of a second just once.
    do {
        op();
        ++runs;
        now = Now();
    } while (now - start < 0.25);
    return (now - start) / runs;
}

// Keeps the shortest run, the one least disturbed by other work on the machine. times must be at
// least 1, or the starting 1e30 comes back.
double Best(const std::function<void()>& op, int times)
{
    double best = 1e30;
    for (int i = 0; i < times; ++i) {
        const double start = Now();
        op();
        best = std::min(best, Now() - start);
    }
    return best;
}

// seconds is the time of one run and must be above zero. For 300 x 200 in 0.001 s it prints 1000
// ops/s and 0.06 / 0.001 = 60.0 MP/s.
void Row(const char* what, int w, int h, double seconds)
{
    std::printf("  %-34s %9.0f ops/s %9.1f MP/s\n", what, 1 / seconds, double(w) * h / 1e6 / seconds);
}

// A skin of count own images of 32 x 24 plus its options text.
SkinEntries ManyImages(int count)
{
    // 96 x 48 has room for three columns and two rows of 32 x 24. The pixel values stay within a
    // byte: x * 2 reaches 190 and y * 5 reaches 235, so green and blue do not run into each other.
    std::unique_ptr<TBitmap> image(CreateBitmap32(96, 48));
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 96; ++x)
            static_cast<Cardinal*>(image->ScanLine(y))[x] = 0xFF000000 | Cardinal(x * 2) << 8 | Cardinal(y * 5);
    // Must come after the loop, which writes four bytes per pixel and would overrun rows of three.
    image->SetPixelFormat(pf24bit);
    const String bytes = BmpBytes(*image);
    String options = "[GLOBALINFO]\r\nVERSION=7.6\r\n";
    // Options.dat takes the first place while still empty; its text is put in after the loop, once
    // every section has been added.
    SkinEntries entries{{"Options.dat", ""}};
    for (int i = 0; i < count; ++i) {
        const String name = "IMG" + std::to_string(i) + ".BMP";
        // Each section names its own image file, so the loader has count separate files to read
        // although their bytes are the same.
        options += "[SEC" + std::to_string(i) + "]\r\nCOLOR=$" + std::to_string(100000 + i) + "\r\nBORDERSMASK=!" + name +
                   "!3!1!0!4!4!4!4!0\r\n";
        entries.push_back({name, bytes});
    }
    entries[0].second = options;
    return entries;
}

// what also serves as the folder and pack name, so it must be a valid file name. Both forms hold
// the same entries and are loaded into the same manager, which leaves the storage as the main
// difference between the two times.
void LoadTimes(const char* what, const SkinEntries& entries, const String& folder)
{
    MakeFolderSkin(folder + "\\" + what, entries);
    const String pack = MakePackedSkin(folder, String(what) + ".vdz", entries);
    TsSkinManager m(nullptr);
    std::size_t masks = 0;
    // The mask count is taken inside the timed operation, after the load; it costs next to nothing
    // there.
    const double fromFolder = Best([&] { LoadSkinInto(m, folder + "\\" + what); masks = m.Masks.size(); }, 5);
    const double fromPack = Best([&] { LoadSkinInto(m, pack); }, 5);
    std::printf("  %-18s %4zu masks: folder %7.1f ms, pack %7.1f ms\n", what, masks, fromFolder * 1e3, fromPack * 1e3);
}

} // namespace

int main()
{
    // The class library's units are set up before anything else here uses them.
    InitializeUnits();
    const String folder = MakeTempFolder("xmlt-bench");
    TsSkinManager m(nullptr);
    MakeFolderSkin(folder + "\\Demo", DemoSkin());
    LoadSkinInto(m, folder + "\\Demo");

    std::printf("Nine-part mask painting (state 1), against GDI on the same frame and rectangle\n");
    const int sizes[3][2] = {{64, 24}, {300, 200}, {1920, 1080}};
    for (const char* section : {"BUTTON", "EDIT", "FORMTITLE"}) {
        // Neither index is checked, so the demo skin has to define all three sections, each with a
        // border mask.
        const Integer index = m.Sections[static_cast<std::size_t>(m.GetSkinIndex(section))].BorderMaskIndex;
        // A reference into the manager's own list: the draw mode set below is what the paint calls
        // see. LoadTimes uses a manager of its own, so this list is not reloaded meanwhile.
        TsMaskData& mask = m.Masks[static_cast<std::size_t>(index)];
        TBitmap* source = MaskSource(mask);
        const int fw = MaskFrameWidth(mask), fh = MaskStateHeight(mask);
        // As the skin gives it, and with the centre (every pixel painted).
        for (const int drawMode : {mask.DrawMode & ~4, mask.DrawMode | 4}) {
        // Bit 4 of the draw mode stands for the centre, and the other bits stay as the skin set
        // them. A mode of 1 is timed as 1 and then as 5.
        mask.DrawMode = static_cast<SmallInt>(drawMode);
        std::printf("%s: frame %d x %d, mask type %d, draw mode %d (%s)\n", section, fw, fh, mask.MaskType, mask.DrawMode,
                    drawMode & 4 ? "with the centre" : "the frame alone");
        for (const auto& s : sizes) {
            const int w = s[0], h = s[1];
            std::unique_ptr<TBitmap> target(CreateBitmap32(w, h));
            // Gives the paint calls a backdrop of the target's size; the benchmark itself draws
            // nothing into it.
            std::unique_ptr<TBitmap> behind(CreateBitmap32(w, h));
            const TRect r{0, 0, w, h};
            char label[80];
            std::printf(" %d x %d\n", w, h);
            std::snprintf(label, sizeof label, "PaintMaskRect");
            Row(label, w, h, PerRun([&] {
                    PaintMaskRect(target.get(), r, false, &m, true, 1, mask, MakeBackdrop(behind.get(), 0, 0));
                }));
            Row("PaintMaskRectAlpha", w, h, PerRun([&] {
                    PaintMaskRectAlpha(target.get(), r, false, &m, 1, mask, MakeBackdrop(behind.get(), 0, 0));
                }));
            const HDC to = target->Canvas()->Handle(), from = source->Canvas()->Handle();
            // COLORONCOLOR drops or repeats pixels without averaging them, so GDI is timed at its
            // simple stretch. The source starts one frame width in, which is state 1 counted from
            // 0, the same state the mask calls paint.
            SetStretchBltMode(to, COLORONCOLOR);
            Row("GDI StretchBlt of the frame", w, h,
                PerRun([&] { StretchBlt(to, 0, 0, w, h, from, mask.R.Left + fw, mask.R.Top, fw, fh, SRCCOPY); }));
            // A constant alpha of 255 leaves the weight to each pixel's own alpha.
            BLENDFUNCTION perPixel{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            Row("GDI AlphaBlend of the frame", w, h, PerRun([&] {
                    AlphaBlend(to, 0, 0, w, h, from, mask.R.Left + fw, mask.R.Top, fw, fh, perPixel);
                }));
        }
        }
    }
    std::printf("Loading (best of 5)\n");
    LoadTimes("demo", DemoSkin(), folder);
    LoadTimes("150 images", ManyImages(150), folder);
    RemoveFolder(folder);
    FinalizeUnits();
    return 0;
}
