/*
 * Exercises TPicture, TIcon and TMetafile through files, streams and drawing. A tiny graphic class
 * defined here lets the format registry be tested without relying on a built-in format. Icons and
 * metafiles are written to memory, read back and drawn on a one-colour backdrop, so that single
 * pixels tell painted from see-through areas. Truncated data must be refused with EInvalidGraphic.
 * Metafile recording ends when its canvas is destroyed, which is why those canvases live in inner
 * blocks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Icon.h"
#include "classlib/graphics/Metafile.h"
#include "classlib/graphics/Picture.h"

namespace {
// A picture format of the test's own: a stream of "PIC" and two size bytes.
class TTinyGraphic : public TGraphic {
    XMLT_CLASS(TTinyGraphic, TGraphic)
    bool Empty() const override { return w_ == 0; }
    int Width() const override { return w_; }
    void SetWidth(int v) override { w_ = v; }
    int Height() const override { return h_; }
    void SetHeight(int v) override { h_ = v; }
    void Draw(TCanvas*, const TRect&) override {}
    void LoadFromStream(TStream* s) override
    {
        char b[5];
        s->ReadBuffer(b, 5);
        // The signature is checked before the members are set, so a foreign stream leaves the old
        // size alone.
        if (std::memcmp(b, "PIC", 3) != 0)
            throw EInvalidGraphic("not tiny");
        w_ = b[3];
        h_ = b[4];
    }
    void SaveToStream(TStream* s) override
    {
        char b[5] = {'P', 'I', 'C', char(w_), char(h_)};
        s->WriteBuffer(b, 5);
    }
    void Assign(TPersistent* src) override
    {
        auto* t = dynamic_cast<TTinyGraphic*>(src);
        w_ = t->w_;
        h_ = t->h_;
    }

private:
    int w_ = 0, h_ = 0;
};

String TempName(const char* name)
{
    char dir[MAX_PATH];
    GetTempPathA(MAX_PATH, dir);
    // GetTempPathA returns a path that ends in a backslash, so the name can be appended directly.
    return String(dir) + name;
}

// A 16x16 icon: red, with its left half see-through.
HICON MakeIcon()
{
    BITMAPINFO bi{};
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), 16, 16, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP color = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto* px = static_cast<Cardinal*>(bits);
    for (int i = 0; i < 256; ++i)
        px[i] = 0x00FF0000; // red, as BGRA in memory
    // One bit per pixel makes two bytes per row, and CreateBitmap expects rows aligned to two
    // bytes, so no padding is needed.
    Byte maskBits[16 * 2];
    for (int row = 0; row < 16; ++row) {
        maskBits[row * 2] = 0xFF; // the left 8 pixels show what is below
        maskBits[row * 2 + 1] = 0x00;
    }
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, maskBits);
    // TRUE asks for an icon and not a cursor; the two zeros are the hot spot, which icons ignore.
    ICONINFO info{TRUE, 0, 0, mask, color};
    HICON icon = CreateIconIndirect(&info);
    // CreateIconIndirect makes its own copies of both bitmaps, so these must be deleted here. The
    // icon itself goes to the caller.
    DeleteObject(color);
    DeleteObject(mask);
    return icon;
}

// The caller owns the returned bitmap; the tests hold it in a unique_ptr.
TBitmap* Backdrop(int w, int h, TColor color)
{
    auto* bmp = new TBitmap;
    bmp->SetPixelFormat(pf32bit);
    bmp->SetSize(w, h);
    bmp->Canvas()->Brush()->SetColor(color);
    bmp->Canvas()->FillRect(Rect(0, 0, w, h));
    return bmp;
}

struct FoundText {
    WideString text;
};

// Gathers the text of all text records in a metafile into the FoundText passed through data. Both
// the wide and the ANSI record are handled, so the result does not depend on which one the drawing
// call left behind.
int CALLBACK CollectText(HDC, HANDLETABLE*, const ENHMETARECORD* rec, int, LPARAM data)
{
    auto* found = reinterpret_cast<FoundText*>(data);
    if (rec->iType == EMR_EXTTEXTOUTW) {
        auto* r = reinterpret_cast<const EMREXTTEXTOUTW*>(rec);
        // offString counts bytes from the start of the record, so it is added to a Byte pointer
        // before the cast to wchar_t.
        auto* chars = reinterpret_cast<const wchar_t*>(reinterpret_cast<const Byte*>(rec) + r->emrtext.offString);
        // The length comes from nChars, as the string need not end in a zero.
        found->text.append(chars, r->emrtext.nChars);
    } else if (rec->iType == EMR_EXTTEXTOUTA) {
        auto* r = reinterpret_cast<const EMREXTTEXTOUTA*>(rec);
        auto* chars = reinterpret_cast<const char*>(rec) + r->emrtext.offString;
        wchar_t wide[256];
        // Returns the number of characters written, or 0 if the text does not fit into 256, in
        // which case nothing is appended.
        int n = MultiByteToWideChar(CP_ACP, 0, chars, int(r->emrtext.nChars), wide, 256);
        found->text.append(wide, n);
    }
    // A non-zero result keeps the enumeration going.
    return 1;
}
} // namespace

TEST(Picture, RegistryChoosesTheClassByExtension)
{
    TPicture::RegisterFileFormat("tny", "Tiny pictures", TTinyGraphic::StaticClass());
    // The extension is in capitals while the format is registered as "tny", so the lookup has to
    // ignore case.
    String file = TempName("g1_picture.TNY");
    {
        TFileStream f(file, fmCreate);
        // The signature, then the width 7 and the height 3.
        f.WriteBuffer("PIC\x07\x03", 5);
    }
    TPicture picture;
    picture.LoadFromFile(file);
    ASSERT_NE(dynamic_cast<TTinyGraphic*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Width(), 7);
    EXPECT_EQ(picture.Height(), 3);
    EXPECT_NE(TPicture::GraphicFilter(TGraphic::StaticClass()).find("Tiny pictures (*.tny)|*.tny"), String::npos);

    // The registry is shared by all pictures in the program, so the test format is taken out
    // again, which also sets up the failing load below.
    TPicture::UnregisterGraphicClass(TTinyGraphic::StaticClass());
    EXPECT_EQ(TPicture::GraphicClassOf("tny"), nullptr);
    EXPECT_THROW(picture.LoadFromFile(file), EInvalidGraphic);
    EXPECT_EQ(picture.Width(), 7) << "a failed load keeps the old picture";
    DeleteFileA(file.c_str());

    // The extension may come with or without its dot and in either case.
    EXPECT_EQ(TPicture::GraphicClassOf(".BMP"), TBitmap::StaticClass());
    EXPECT_EQ(TPicture::GraphicClassOf("ico"), TIcon::StaticClass());
    EXPECT_EQ(TPicture::GraphicClassOf("emf"), TMetafile::StaticClass());
}

TEST(Picture, LoadsABitmapFileAndHoldsCopies)
{
    TPicture picture;
    picture.LoadFromFile(XMLT_TEST_DATA "/corners.bmp");
    ASSERT_NE(dynamic_cast<TBitmap*>(picture.Graphic()), nullptr);
    EXPECT_EQ(picture.Bitmap()->Canvas()->Pixels(0, 0), clRed);

    TPicture other;
    other.Assign(&picture);
    EXPECT_NE(other.Graphic(), picture.Graphic());
    // Read before Icon is called below, as that call throws the bitmap away.
    EXPECT_EQ(other.Bitmap()->Canvas()->Pixels(2, 1), clBlue);
    EXPECT_TRUE(other.Icon()->Empty()) << "asking for another class replaces the picture";
    EXPECT_EQ(other.Width(), 0);
}

TEST(Icon, StreamRoundTripKeepsPictureAndMask)
{
    TIcon icon;
    icon.SetHandle(MakeIcon());
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Height(), 16);
    TMemoryStream stream;
    icon.SaveToStream(&stream);
    stream.SetPosition(0);
    TIcon back;
    back.LoadFromStream(&stream);
    EXPECT_EQ(back.Width(), 16);
    // An icon's size is fixed by its image, so setting it is an error.
    EXPECT_THROW(back.SetWidth(32), EInvalidGraphicOperation);

    std::unique_ptr<TBitmap> target(Backdrop(16, 16, clBlue));
    target->Canvas()->Draw(0, 0, &back);
    // Column 12 is in the opaque right half and column 3 in the see-through left half, where the
    // backdrop stays visible.
    EXPECT_EQ(target->Canvas()->Pixels(12, 8), clRed);
    EXPECT_EQ(target->Canvas()->Pixels(3, 8), clBlue);

    // Saved again, an icon read from a stream writes the same bytes.
    TMemoryStream again;
    back.SaveToStream(&again);
    ASSERT_EQ(again.Size(), stream.Size());
    EXPECT_EQ(std::memcmp(again.Memory(), stream.Memory(), size_t(stream.Size())), 0);

    TMemoryStream bad;
    // An icon header that announces one image (type 1, count 1) and then ends. The length is given
    // explicitly because the data contains zero bytes.
    bad.WriteBuffer("\0\0\1\0\1\0", 6);
    bad.SetPosition(0);
    EXPECT_THROW(TIcon().LoadFromStream(&bad), EInvalidGraphic);
}

TEST(Metafile, CanvasRecordsTextThatPlaysBack)
{
    TMetafile mf;
    {
        TMetafileCanvas canvas(&mf, nullptr);
        canvas.Brush()->SetColor(clRed);
        canvas.FillRect(Rect(0, 0, 50, 50));
        canvas.TextOut(5, 60, String("Итого 42"));
        // The metafile is still without a picture here, although drawing calls have already been
        // made.
        EXPECT_TRUE(mf.Empty()) << "recording completes when the canvas goes";
    }
    ASSERT_FALSE(mf.Empty());
    EXPECT_GT(mf.MMWidth(), 0);
    EXPECT_GT(mf.Width(), 0);

    FoundText found;
    // No device context or rectangle is passed, because the callback reads the records and plays
    // none of them.
    EnumEnhMetaFile(nullptr, mf.Handle(), CollectText, &found, nullptr);
    EXPECT_NE(found.text.find(L"Итого 42"), WideString::npos);

    TMemoryStream stream;
    mf.SaveToStream(&stream);
    stream.SetPosition(0);
    TMetafile back;
    back.LoadFromStream(&stream);
    EXPECT_EQ(back.MMWidth(), mf.MMWidth());
    EXPECT_EQ(stream.Position(), stream.Size());

    // White, so that red at (10, 10) can come from the recorded rectangle alone.
    std::unique_ptr<TBitmap> target(Backdrop(back.Width(), back.Height(), clWhite));
    target->Canvas()->Draw(0, 0, &back);
    EXPECT_EQ(target->Canvas()->Pixels(10, 10), clRed);

    TMemoryStream bad;
    // 60 bytes are fewer than the 88 of the smallest enhanced metafile header.
    bad.WriteBuffer(stream.Memory(), 60);
    bad.SetPosition(0);
    EXPECT_THROW(TMetafile().LoadFromStream(&bad), EInvalidGraphic);
}

TEST(Metafile, FixedFrameIsKept)
{
    TMetafile mf;
    // The frame has to be set before the canvas is created, since recording starts with it.
    mf.SetMMWidth(5000);
    mf.SetMMHeight(2000);
    {
        TMetafileCanvas canvas(&mf, nullptr, "Test", "Frame");
        canvas.Rectangle(0, 0, 10, 10);
    }
    // The drawing is just 10 units wide, so this value cannot come from its bounds. The tolerance
    // of 1 allows for rounding to device units.
    EXPECT_NEAR(mf.MMWidth(), 5000, 1);
    EXPECT_NEAR(mf.MMHeight(), 2000, 1);
}

TEST(Metafile, ARecordingTakesOnlyARealDeviceContextForItsReference)
{
    // A number that is no device context would reach the platform's own
    // recording calls, which do not all check it.
    TMetafile mf;
    // Written out with try and catch because the message is compared as well, which EXPECT_THROW
    // does not do.
    try {
        TMetafileCanvas canvas(&mf, reinterpret_cast<HDC>(static_cast<NativeUInt>(0x12345678)));
        ADD_FAILURE() << "a number was taken for a device context";
    } catch (const EInvalidGraphicOperation& e) {
        // The message gives the refused value in hex, with the $ prefix.
        EXPECT_EQ(e.Message, "Значение $12345678 не является контекстом устройства");
    }
    // The refused recording must leave no picture behind.
    EXPECT_TRUE(mf.Empty());
    // A real one, the screen's.
    const HDC screen = GetDC(nullptr);
    {
        TMetafileCanvas canvas(&mf, screen);
        canvas.Rectangle(0, 0, 10, 10);
    }
    // Released after the block has ended, because the canvas was given this DC as its reference
    // and must be gone first.
    ReleaseDC(nullptr, screen);
    EXPECT_FALSE(mf.Empty());
}
