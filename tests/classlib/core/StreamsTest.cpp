/*
 * Exercises the stream classes on files in a test folder, on memory, on strings and on linked
 * resources. The tests write known bytes, move the position and read everything back through
 * ReadAll, which itself relies on SetPosition, Size and ReadBuffer. Expected failures run inside
 * MessageOf, which turns a raised exception into its message text. A file stream holds its share
 * mode until it is destroyed, so blocks and loop bodies are used to end one stream before the same
 * file is opened again.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <gtest/gtest.h>
#include "FileTestFolder.h"
#include "classlib/core/Exceptions.h"
#include "classlib/core/Files.h"
#include "classlib/core/Streams.h"

namespace {

// Every byte value, Cyrillic text and a zero byte in the middle.
String Payload()
{
    // With one byte per Cyrillic letter this makes 256 + 11 + 1 + 3 = 271 bytes. The round trip
    // test relies on the text ending in "end".
    String s;
    for (int i = 0; i < 256; ++i)
        s += static_cast<char>(i);
    s += "Привет, мир";
    s += '\0';
    s += "end";
    return s;
}

// Rewinds first, so the result does not depend on where the caller left the position, and leaves
// the stream at its end. ReadBuffer raises when fewer bytes arrive than Size promised, so too
// large a size shows up as an exception.
String ReadAll(TStream& s)
{
    s.SetPosition(0);
    String data(static_cast<std::size_t>(s.Size()), '\0');
    s.ReadBuffer(data.data(), static_cast<Int64>(data.size()));
    return data;
}

// E cannot be deduced from the argument, so callers name it. Exceptions of other types pass
// through and fail the test. When nothing is raised, the placeholder text comes back and matches
// no expected message.
template <class E>
String MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const E& e) {
        return e.Message;
    }
    return "(nothing raised)";
}

} // namespace

class Streams : public FileTestFolder {};

// The same write, seek and read sequence on every writable stream type.
TEST_F(Streams, RoundTripThroughEveryStream)
{
    // This handle outlives the THandleStream built on it; the test closes it itself after the
    // loop.
    NativeUInt raw = FileCreate(Path("handle.bin"));
    ASSERT_NE(raw, INVALID_FILE_HANDLE);
    const struct {
        const char* kind;
        std::function<std::unique_ptr<TStream>()> make;
    } kinds[] = {
        {"file", [&] { return std::make_unique<TFileStream>(Path("file.bin"), fmCreate); }},
        {"handle", [&] { return std::make_unique<THandleStream>(raw); }},
        {"memory", [] { return std::make_unique<TMemoryStream>(); }},
        {"string", [] { return std::make_unique<TStringStream>(); }},
    };
    const String payload = Payload();
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        std::unique_ptr<TStream> s = k.make();
        s->WriteBuffer(payload.data(), static_cast<Int64>(payload.size()));
        EXPECT_EQ(s->Position(), static_cast<Int64>(payload.size()));
        EXPECT_EQ(s->Size(), static_cast<Int64>(payload.size()));
        EXPECT_EQ(ReadAll(*s), payload);

        // With 271 bytes this lands on 268, so only 3 of the 8 bytes asked for next exist.
        EXPECT_EQ(s->Seek(-3, soEnd), static_cast<Int64>(payload.size()) - 3);
        char tail[8] = {};
        EXPECT_EQ(s->Read(tail, 8), 3) << "a read stops at the end";
        EXPECT_EQ(String(tail, 3), "end");
        EXPECT_EQ(s->Read(tail, 8), 0);

        s->SetPosition(10);
        EXPECT_EQ(s->Seek(5, soCurrent), 15);
        s->WriteBuffer("XY", 2);
        EXPECT_EQ(s->Size(), static_cast<Int64>(payload.size())) << "overwriting does not change the size";
        String expected = payload;
        // Seeking 5 on from 10 gives 15, so bytes 15 and 16 change. Both lie below 20 and must
        // survive the cut that follows.
        expected.replace(15, 2, "XY");
        EXPECT_EQ(ReadAll(*s), expected);

        s->SetSize(20);
        EXPECT_EQ(s->Size(), 20);
        EXPECT_EQ(ReadAll(*s), expected.substr(0, 20));
    }
    FileClose(raw);
    EXPECT_EQ(FileSizeByName(Path("file.bin")), 20);
    EXPECT_EQ(FileSizeByName(Path("handle.bin")), 20);
}

TEST_F(Streams, FileStreamCreatesAndOpens)
{
    const String name = Path("data.bin");
    {
        // The block matters: fmCreate without share bits shares nothing, so the next open would
        // fail while this stream lives.
        TFileStream f(name, fmCreate);
        EXPECT_EQ(f.FileName(), name);
        f.WriteBuffer("abcdef", 6);
    }
    {
        TFileStream f(name, fmOpenRead | fmShareDenyWrite);
        EXPECT_EQ(ReadAll(f), "abcdef");
        char c = 'x';
        try {
            f.WriteBuffer(&c, 1);
            FAIL() << "a file opened for reading must refuse writes";
        } catch (const EWriteError& e) {
            EXPECT_EQ(e.Message, SysConst::SWriteError);
        }
    }
    {
        TFileStream f(name, fmCreate | fmShareDenyWrite);
        EXPECT_EQ(f.Size(), 0) << "fmCreate replaces an existing file";
    }
    {
        // Puts three bytes back, so that size 0 below proves the open emptied the file.
        WriteFile("data.bin", "abc");
        TFileStream f(name, 0xFFFF);
        EXPECT_EQ(f.Size(), 0) << "the all-ones create mode of older callers creates too";
        EXPECT_THROW(TFileStream(name, fmOpenRead | fmShareDenyNone), EFOpenError) << "and shares nothing";
    }

    const String missing = Path("none.bin");
    EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(missing, fmOpenRead); }),
              "Cannot open file \"" + missing + "\"");
    // The folder is missing, so even creating fails, and with a different exception class than a
    // failed open.
    const String badFolder = Path("no\\such\\x.bin");
    EXPECT_EQ(MessageOf<EFCreateError>([&] { TFileStream f(badFolder, fmCreate); }),
              "Cannot create file \"" + badFolder + "\"");
}

TEST_F(Streams, ShareModesDecideASecondOpen)
{
    const String name = Path("shared.bin");
    WriteFile("shared.bin", "1234");
    // The first stream stays open while the second is tried, and each one's access has to be
    // permitted by the other's share mode. In the eighth row the first stream already has write
    // access, so a second that denies writing is refused although the first denies nothing.
    const struct {
        Word first;
        Word second;
        bool opens;
    } cases[] = {
        {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead, fmOpenRead | fmShareDenyNone, false}, // compatibility mode shares nothing
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenReadWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyNone, true},
        {fmOpenReadWrite | fmShareDenyNone, fmOpenRead | fmShareDenyWrite, false},
        {fmCreate | fmShareDenyWrite, fmOpenRead | fmShareDenyNone, true},
        {fmCreate, fmOpenRead | fmShareDenyNone, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "first 0x" << c.first << " second 0x" << c.second);
        TFileStream first(name, c.first);
        if (c.opens) {
            EXPECT_NO_THROW(TFileStream(name, c.second));
        } else {
            EXPECT_EQ(MessageOf<EFOpenError>([&] { TFileStream f(name, c.second); }),
                      "Cannot open file \"" + name + "\"");
        }
    }
    // Every stream above closed its file: an exclusive open succeeds now.
    EXPECT_NO_THROW(TFileStream(name, fmOpenReadWrite | fmShareExclusive));
}

TEST_F(Streams, CopyFrom)
{
    TStringStream source("0123456789");
    TMemoryStream target;
    // Starts away from 0, so a copy from the current position would return 3 instead of 10.
    source.SetPosition(7);
    EXPECT_EQ(target.CopyFrom(&source, 0), 10) << "count 0 copies the whole source from its start";
    EXPECT_EQ(ReadAll(target), "0123456789");

    source.SetPosition(2);
    // ReadAll left the target at its end; without Clear the next copy would be appended to the old
    // ten bytes.
    target.Clear();
    EXPECT_EQ(target.CopyFrom(&source, 3), 3);
    EXPECT_EQ(ReadAll(target), "234");
    EXPECT_EQ(source.Position(), 5);

    EXPECT_THROW(target.CopyFrom(&source, 20), EReadError) << "the source has only 5 bytes left";

    // Larger than the copy buffer, into a file and back.
    TMemoryStream big;
    String data;
    for (int i = 0; i < 200000; ++i)
        data += static_cast<char>('a' + i % 26);
    // Leaves big at its end, so the copy below works only because count 0 rewinds the source.
    big.WriteBuffer(data.data(), static_cast<Int64>(data.size()));
    {
        TFileStream f(Path("big.bin"), fmCreate);
        EXPECT_EQ(f.CopyFrom(&big, 0), static_cast<Int64>(data.size()));
    }
    TMemoryStream back;
    back.LoadFromFile(Path("big.bin"));
    EXPECT_EQ(ReadAll(back), data);
}

TEST_F(Streams, ReadBufferRaisesOnAShortRead)
{
    TStringStream s("abc");
    char buf[4];
    EXPECT_EQ(MessageOf<EReadError>([&] { s.ReadBuffer(buf, 4); }), SysConst::SReadError);
    s.SetPosition(0);
    s.ReadBuffer(buf, 3);
    EXPECT_EQ(String(buf, 3), "abc");
    EXPECT_NO_THROW(s.ReadBuffer(buf, 0)) << "nothing asked, nothing missing";
}

TEST(MemoryStream, GrowsByBlocksAndKeepsTheData)
{
    TMemoryStream s;
    EXPECT_EQ(s.Memory(), nullptr);
    for (int i = 0; i < 20000; ++i) {
        // The pattern repeats every 251 bytes, which does not divide the 0x2000 block size, so
        // data displaced by one block would not match.
        const char c = static_cast<char>(i % 251);
        s.WriteBuffer(&c, 1);
        ASSERT_GE(s.Capacity(), s.Size());
    }
    EXPECT_EQ(s.Size(), 20000);
    // 20000 bytes need three blocks of 8192, so the capacity is at least 24576.
    EXPECT_EQ(s.Capacity() % 0x2000, 0);
    const char* bytes = static_cast<const char*>(s.Memory());
    bool same = true;
    for (int i = 0; i < 20000 && same; ++i)
        same = bytes[i] == static_cast<char>(i % 251);
    EXPECT_TRUE(same) << "growing kept every byte";

    s.Clear();
    EXPECT_EQ(s.Size(), 0);
    EXPECT_EQ(s.Position(), 0);
    EXPECT_EQ(s.Memory(), nullptr);
}

TEST(MemoryStream, GapsReadBackAsZeros)
{
    TMemoryStream s;
    const String filler(16, '\xAA');
    s.WriteBuffer(filler.data(), 16);
    s.SetSize(4); // the old bytes stay in the buffer behind the end
    EXPECT_EQ(s.Position(), 4) << "shrinking pulls the position back to the end";

    // Seek may go past the end: 4 + 8 = 12. The write then makes the size 13, with bytes 4 to 11
    // as the gap that must not show the old filler.
    EXPECT_EQ(s.Seek(8, soEnd), 12);
    s.WriteBuffer("Z", 1);
    EXPECT_EQ(ReadAll(s), String(4, '\xAA') + String(8, '\0') + "Z");

    s.SetSize(2);
    s.SetSize(10);
    EXPECT_EQ(ReadAll(s), String(2, '\xAA') + String(8, '\0')) << "growing by SetSize zero-fills";
}

TEST_F(Streams, MemoryStreamLoadsAndSaves)
{
    const String payload = Payload();
    TMemoryStream m;
    m.WriteBuffer(payload.data(), static_cast<Int64>(payload.size()));
    m.SaveToFile(Path("m.bin"));
    EXPECT_EQ(FileSizeByName(Path("m.bin")), static_cast<Int64>(payload.size()));

    TMemoryStream loaded;
    loaded.WriteBuffer("old contents that are longer", 28);
    loaded.LoadFromFile(Path("m.bin"));
    EXPECT_EQ(ReadAll(loaded), payload);

    TStringStream text("from a string");
    text.SetPosition(5);
    loaded.LoadFromStream(&text);
    EXPECT_EQ(ReadAll(loaded), "from a string") << "a load takes the whole source";

    TStringStream out;
    // The stream is at its end after ReadAll, yet the save has to write the contents from the
    // start.
    loaded.SaveToStream(&out);
    EXPECT_EQ(out.DataString(), "from a string");

    EXPECT_THROW(loaded.LoadFromFile(Path("none.bin")), EFOpenError);
    EXPECT_THROW(m.SaveToFile(Path("no\\folder.bin")), EFCreateError);
}

TEST(StringStream, ReadAndWriteStrings)
{
    TStringStream s("Привет");
    EXPECT_EQ(s.DataString(), "Привет");
    EXPECT_EQ(s.Position(), 0);
    // The count is in bytes; these expectations hold with one byte per Cyrillic letter.
    EXPECT_EQ(s.ReadString(3), "При");
    EXPECT_EQ(s.ReadString(100), "вет") << "a read past the end gives what is left";
    EXPECT_EQ(s.ReadString(1), "");

    s.SetPosition(1);
    s.WriteString("ОК");
    EXPECT_EQ(s.DataString(), "ПОКвет") << "a write in the middle overwrites";
    s.Seek(0, soEnd);
    s.WriteString("!");
    EXPECT_EQ(s.DataString(), "ПОКвет!");

    // A memory stream accepts a position past its end, but this one clamps: 100 becomes the length
    // 7, and 7 - 100 becomes 0.
    EXPECT_EQ(s.Seek(100, soBeginning), 7) << "the position stays inside the string";
    EXPECT_EQ(s.Seek(-100, soCurrent), 0);
    s.SetSize(3);
    EXPECT_EQ(s.DataString(), "ПОК");
}

TEST(ResourceStream, ReadsLinkedData)
{
    const String expected = "Linked resource data: 0123456789\n";
    TResourceStream byName(0, "STREAMSTEST_TEXT", RT_RCDATA_TYPE);
    EXPECT_EQ(ReadAll(byName), expected);
    EXPECT_NE(byName.Memory(), nullptr);
    TResourceStream byId(0, 4711, RT_RCDATA_TYPE);
    EXPECT_EQ(ReadAll(byId), expected);

    // "Linked " takes bytes 0 to 6, so the 8 bytes from 7 on are "resource". They fill buf with no
    // room for a terminator, hence the explicit length below.
    byName.SetPosition(7);
    char buf[8] = {};
    EXPECT_EQ(byName.Read(buf, 8), 8);
    EXPECT_EQ(String(buf, 8), "resource");

    EXPECT_EQ(MessageOf<EStreamError>([&] { byName.WriteBuffer("x", 1); }),
              "Can't write to a read-only resource stream");
    EXPECT_EQ(ReadAll(byName), expected);
}

TEST(ResourceStream, MissingResourceRaises)
{
    EXPECT_EQ(MessageOf<EResNotFound>([] { TResourceStream s(0, "NO_SUCH_DATA", RT_RCDATA_TYPE); }),
              "Resource NO_SUCH_DATA not found");
    EXPECT_EQ(MessageOf<EResNotFound>([] { TResourceStream s(0, 999, RT_RCDATA_TYPE); }),
              "Resource 999 not found");
}
