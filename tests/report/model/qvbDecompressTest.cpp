/*
 * Checks two unpackers: ZDecompressBuffer, which inflates a block of memory into a buffer it
 * allocates, and GUnzipResource, which unpacks a gzip-like stream and returns the name stored in
 * it. The input is made with zlib itself: Deflate compresses, Packed puts a header with the data's
 * Adler-32 in front, and Unpack runs the reader on the result. The last test unpacks one of the
 * program's resources and compares it with the file on disk.
 */
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <zlib.h>
#include "classlib/core/Streams.h"
#include "report/model/qvbGZip.h"
#include "report/model/qvbZLib.h"

namespace {

// A windowBits of 15 gives a zlib stream with an Adler-32 at its end, -15 bare deflate data
// without header or sum. deflateBound leaves room for the worst case, so one call with Z_FINISH is
// enough.
String Deflate(const String& data, int windowBits)
{
    z_stream s = {};
    deflateInit2(&s, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    String out(deflateBound(&s, data.size()) + 16, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = static_cast<uInt>(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = static_cast<uInt>(out.size());
    deflate(&s, Z_FINISH);
    out.resize(s.total_out);
    deflateEnd(&s);
    return out;
}

// A packed member as the build's packing tool writes it.
String Packed(const String& data, const char* storedName, uLong adler)
{
    String m = "\x1F\x8B\x08";
    m += storedName ? '\x08' : '\x00';
    // The four bytes that gzip keeps for the time carry the Adler-32, highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        m += static_cast<char>((adler >> shift) & 0xFF);
    m += String("\x00\x0B", 2);
    if (storedName)
        m += String(storedName) + '\0';
    m += Deflate(data, -15);
    m += String(8, '\0'); // CRC-32 and size: not read
    return m;
}

uLong Adler(const String& data)
{
    return adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

String Unpack(const String& member, String& storedName)
{
    TStringStream source(member);
    TMemoryStream target;
    GUnzipResource(&source, &target, storedName);
    return String(static_cast<const char*>(target.Memory()), static_cast<std::size_t>(target.Size()));
}

} // namespace

TEST(ReportInflate, GrowsToExactSize)
{
    String data;
    for (int i = 0; i < 5000; ++i)
        data += static_cast<char>('a' + i % 7);
    String packed = Deflate(data, 15);
    ASSERT_LT(packed.size(), 256u); // the output starts with 256 bytes of room
    void* out = nullptr;
    int outSize = 0;
    ZDecompressBuffer(packed.data(), static_cast<int>(packed.size()), out, 0, outSize);
    ASSERT_EQ(outSize, 5000);
    EXPECT_EQ(String(static_cast<char*>(out), 5000), data);
    // The caller owns the buffer and releases it with free.
    std::free(out);
}

TEST(ReportInflate, Errors)
{
    EXPECT_EQ(ZCheck(1), 1);
    try {
        ZCheck(-3);
        FAIL();
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message, "data error");
    }
    String packed = Deflate("some text to pack", 15);
    // The last byte belongs to the Adler-32, so the error comes only after the data has been
    // unpacked, and out must still be null.
    packed[packed.size() - 1] ^= 1; // the checksum no longer fits
    void* out = nullptr;
    int outSize = 0;
    EXPECT_THROW(ZDecompressBuffer(packed.data(), static_cast<int>(packed.size()), out, 0, outSize),
                 EZDecompressionError);
    EXPECT_EQ(out, nullptr);
    // Six bytes are the 2 of the zlib header and 4 of data, so the input ends before the stream
    // does.
    String cut = Deflate(String(3000, 'x') + "tail", 15).substr(0, 6);
    EXPECT_THROW(ZDecompressBuffer(cut.data(), static_cast<int>(cut.size()), out, 0, outSize), EZDecompressionError);
}

TEST(ReportGUnzip, StoredNameAndData)
{
    String data = "Отчёт\r\n" + String(700, 'z');
    String name;
    EXPECT_EQ(Unpack(Packed(data, "a.bmp", Adler(data)), name), data);
    EXPECT_EQ(name, "a.bmp");
    // name still holds a.bmp, so a member without one has to clear it.
    EXPECT_EQ(Unpack(Packed(data, nullptr, Adler(data)), name), data);
    EXPECT_EQ(name, "");
    // MTIME must carry the data's Adler-32
    try {
        Unpack(Packed(data, nullptr, Adler(data) + 1), name);
        FAIL();
    } catch (const EZDecompressionError& e) {
        EXPECT_EQ(e.Message, "data error");
    }
}

TEST(ReportGUnzip, PackedProgramResource)
{
    TResourceStream packed(0, "ObjectButtons", RT_RCDATA_TYPE);
    TMemoryStream unpacked;
    String name;
    GUnzipResource(&packed, &unpacked, name);
    EXPECT_EQ(name, "ObjectButtons.bmp");
    TMemoryStream original;
    original.LoadFromFile(XMLT_BUTTON_STRIPS "/ObjectButtons.bmp");
    // memcmp reads as many bytes from both, so the sizes must be equal first.
    ASSERT_EQ(unpacked.Size(), original.Size());
    EXPECT_EQ(std::memcmp(unpacked.Memory(), original.Memory(), static_cast<std::size_t>(original.Size())), 0);
}
