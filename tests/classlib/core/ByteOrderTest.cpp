/*
 * Reads and writes integers of 1, 2, 3, 4 and 8 bytes in both byte orders, through the functions
 * that take a width and through the fixed ones for 16 and 32 bits. Reading is checked against a
 * constant byte row with results worked out by hand. Writing is then checked by reading back, so
 * it leans on the readers being right, and by looking at single bytes.
 */
#include <gtest/gtest.h>

#include "classlib/core/ByteOrder.h"

namespace {

// The fourth and eighth bytes have their high bit set, so little-endian reads of 4 and 8 bytes
// come out negative when signed, while those of 1, 2 and 3 bytes stay positive.
const Byte kBytes[8] = {0x01, 0x02, 0x03, 0x84, 0x05, 0x06, 0x07, 0xF8};

} // namespace

TEST(ByteOrder, ReadsBothOrdersAtEveryWidth)
{
    struct Case {
        int bytes;
        UInt64 little;
        UInt64 big;
        Int64 littleSigned;
    };
    // The 4-byte signed value is 0x84030201 less 2 to the 32nd, which is -0x7BFCFDFF.
    const Case cases[] = {
        {1, 0x01, 0x01, 1},
        {2, 0x0201, 0x0102, 0x0201},
        {3, 0x030201, 0x010203, 0x030201},
        {4, 0x84030201, 0x01020384, -0x7BFCFDFF}, // high bit set: negative when signed
        {8, 0xF807060584030201ull, 0x01020384050607F8ull, static_cast<Int64>(0xF807060584030201ull)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.little, GetLE(kBytes, c.bytes)) << c.bytes << " bytes";
        EXPECT_EQ(c.big, GetBE(kBytes, c.bytes)) << c.bytes << " bytes";
        EXPECT_EQ(c.littleSigned, GetLESigned(kBytes, c.bytes)) << c.bytes << " bytes";
    }
    EXPECT_EQ(0x0201u, GetLE16(kBytes));
    EXPECT_EQ(0x84030201u, GetLE32(kBytes));
    EXPECT_EQ(0x0102u, GetBE16(kBytes));
    EXPECT_EQ(0x01020384u, GetBE32(kBytes));
}

TEST(ByteOrder, WritesOnlyItsWidthAndReadsBack)
{
    for (const int bytes : {1, 2, 3, 4, 8}) {
        Byte le[10] = {}, be[10] = {};
        le[bytes] = be[bytes] = 0xEE; // the byte after the field stays
        const UInt64 value = 0x8877665544332211ull;
        PutLE(le, bytes, value);
        PutBE(be, bytes, value);
        // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask apart. For 3
        // bytes the mask is 0xFFFFFF and the value read back is 0x332211.
        const UInt64 mask = bytes == 8 ? ~UInt64(0) : (UInt64(1) << (8 * bytes)) - 1;
        EXPECT_EQ(value & mask, GetLE(le, bytes)) << bytes << " bytes";
        EXPECT_EQ(value & mask, GetBE(be, bytes)) << bytes << " bytes";
        EXPECT_EQ(0x11, le[0]) << "little-endian starts with the low byte";
        // With 3 bytes the big-endian field holds 33 22 11, so 0x11 is at index 2.
        EXPECT_EQ(0x11, be[bytes - 1]) << "big-endian ends with the low byte";
        EXPECT_EQ(0xEE, le[bytes]);
        EXPECT_EQ(0xEE, be[bytes]);
    }
    Byte b[4];
    PutLE32(b, 0xA1B2C3D4);
    EXPECT_EQ(0xD4, b[0]);
    PutBE32(b, 0xA1B2C3D4);
    EXPECT_EQ(0xA1, b[0]);
    PutLE16(b, 0x1234);
    EXPECT_EQ(0x34, b[0]);
    EXPECT_EQ(0x12, b[1]);
}
