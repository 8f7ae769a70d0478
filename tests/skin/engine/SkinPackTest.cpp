// Packed skins written by the project's skin maker and read back, damaged
// packs refused whole, the decompression stream, and the skin list of a
// directory with folder, packed and stored skins.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/Streams.h"
#include "skin/engine/sStoredSkins.h"
#include "skin/engine/vxSkinPack.h"
#include "skin/engine/vxZLibEx.h"
#include "tests/skin/engine/SkinMaker.h"

#include <psapi.h>

namespace {

String StreamBytes(TMemoryStream* s)
{
    return s ? String(static_cast<const char*>(s->Memory()), static_cast<std::size_t>(s->Size())) : "<none>";
}

// Reads a pack from memory; the message of the refusal, or "".
String ReadPack(const String& bytes, TvxSkinConvertor*& convertor)
{
    // Passed by reference because a refusal changes it: the reader leaves the caller's pointer
    // null, which the tests check afterwards.
    convertor = new TvxSkinConvertor;
    auto* source = new TMemoryStream;
    source->WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    // From here the convertor owns the stream, so it is not deleted here. The write left the
    // position at the end; the reader has to start from the first byte by itself.
    convertor->TakeSource(source);
    try {
        ReadSkinPack(convertor);
    } catch (const Exception& e) {
        // An exception without a text still has to count as a refusal, since "" means that the
        // pack was read.
        return e.Message.empty() ? "raised" : e.Message;
    }
    return "";
}

// The options entry stands in the middle on purpose: it is taken out of the items, so "b.png", the
// third entry, must come back as Items[1]. The mixed case of the names tests that matching ignores
// case.
const SkinEntries kEntries = {{"a.BMP", "bitmap bytes"}, {"oPTIONS.dAT", "[GLOBALINFO]\r\nVERSION=1\r\n"}, {"b.png", String(5000, 'x')}};

} // namespace

TEST(SkinPack, EntriesComeBackWhole)
{
    const String folder = MakeTempFolder("xmlt-pack");
    WriteFileBytes(folder + "\\demo.vdz", PackBytes(kEntries));
    TvxSkinConvertor* c = nullptr;
    LoadSkinPack(folder + "\\demo.vdz", c, true);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2, c->ItemCount);
    ASSERT_EQ(2u, c->Items.size());
    EXPECT_EQ("a.BMP", c->Items[0].Name);
    // The data is the plain text "bitmap bytes", not a real image, so the flag can only come from
    // the name's extension.
    EXPECT_TRUE(c->Items[0].IsBitmap);
    EXPECT_FALSE(c->Items[1].IsBitmap);
    for (const TvxImageItem& item : c->Items)
        EXPECT_EQ(nullptr, item.Stream) << item.Name << ": an image is inflated when it is used";
    // Data inflates the entry on the first call and keeps the stream in the item, so the pointer
    // compared below must be the same one.
    EXPECT_EQ("bitmap bytes", StreamBytes(c->Data(c->Items[0])));
    EXPECT_EQ(String(5000, 'x'), StreamBytes(c->Data(c->Items[1])));
    EXPECT_EQ(c->Items[1].Stream, c->Data(c->Items[1])) << "and once";
    EXPECT_EQ(kEntries[1].second, StreamBytes(c->Options)) << "the options entry in any case";
    EXPECT_EQ(nullptr, c->Source) << "freed when asked";

    // A missing file leaves the convertor as it was.
    TvxSkinConvertor* before = c;
    LoadSkinPack(folder + "\\none.vdz", c, true);
    EXPECT_EQ(before, c);
    EXPECT_EQ(2u, c->Items.size());
    delete c;
    RemoveFolder(folder);
}

TEST(SkinPack, ASourceSetDirectlyStaysItsSetters)
{
    const String bytes = PackBytes(kEntries);
    // The stream lives on the stack, so a convertor that deleted it would corrupt memory.
    // Assigning Source leaves ownership with the caller, while TakeSource hands it over.
    TMemoryStream source;
    source.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    auto* c = new TvxSkinConvertor;
    c->Source = &source;
    ReadSkinPack(c);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(2u, c->Items.size());
    c->Clear();
    EXPECT_EQ(nullptr, c->Source);
    delete c;
    EXPECT_EQ(Int64(bytes.size()), source.Size()) << "neither Clear nor the convertor freed it";
}

TEST(SkinPack, DamagedPacksLoadNothing)
{
    const String good = PackBytes(kEntries);
    String wrongSize = PackBytes({{"x.png", "abcdef"}});
    // The offset skips the magic, the entry count, the name length (4 bytes each) and the 5
    // letters of "x.png", so index 17 is the low byte of the unpacked size, which is 6.
    wrongSize[4 + 4 + 4 + 5] = 4; // stores 4 for 6 bytes
    String biggerSize = PackBytes({{"x.png", "abcdef"}});
    biggerSize[4 + 4 + 4 + 5] = 9;
    String hugeName = good;
    hugeName[8] = '\x7F';
    String negativeSize = PackBytes({{"x.png", "abcdef"}});
    // Three bytes further lies the top byte of the same little-endian size; 0x80 sets its sign
    // bit.
    negativeSize[4 + 4 + 4 + 5 + 3] = '\x80';
    String moreEntries = good;
    // The low byte of the count, which is 3 in the good pack. With 4 the reader runs out of data,
    // and with 2 a whole entry is left over; both must be refused.
    moreEntries[4] = 4;
    String fewerEntries = good;
    fewerEntries[4] = 2;
    String hugeCount = good;
    // The top byte of the count: 3 becomes 0x10000003, about 268 million entries.
    hugeCount[7] = '\x10';
    const struct {
        const char* what;
        String bytes;
    } cases[] = {
        {"name length past the end", hugeName},
        {"negative size", negativeSize},
        {"count above the entries", moreEntries},
        {"count below the entries", fewerEntries},
        {"count past the end", hugeCount},
        {"size below the data", wrongSize},
        {"size above the data", biggerSize},
        {"truncated in a name", good.substr(0, 14)},
        {"truncated in data", good.substr(0, good.size() - 7)},
        {"corrupt data", good.substr(0, 40) + String(good.size() - 40, '\x55')},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        TvxSkinConvertor* convertor = nullptr;
        EXPECT_NE("", ReadPack(c.bytes, convertor)) << c.what;
        EXPECT_EQ(nullptr, convertor) << c.what;
        // Null after a refusal, so this matters only when an expectation failed and the pack was
        // read after all.
        delete convertor;
    }
    for (int i = 0; i < 4; ++i) {
        String magic = good;
        // Flips the case of one letter, such as "Vxpk" to "vxpk", so each of the four magic bytes
        // is shown to be compared exactly.
        magic[static_cast<std::size_t>(i)] ^= 0x20;
        TvxSkinConvertor* convertor = nullptr;
        EXPECT_EQ("Загруженные данные не являются упакованным файлом скина", ReadPack(magic, convertor)) << i;
        EXPECT_EQ(nullptr, convertor);
    }
    TvxSkinConvertor* convertor = nullptr;
    // The undamaged pack goes through the same helper, which shows that the refusals above come
    // from the damage.
    EXPECT_EQ("", ReadPack(good, convertor));
    delete convertor;
}

// A pack may claim any unpacked size up to what its real size allows; the
// claim is checked against what inflates, never allocated beforehand.
TEST(SkinPack, AClaimedSizeIsNotAllocatedBeforeTheDataArrives)
{
    // 2 MB of bytes that do not compress, in two entries; the first claims
    // 2,000,000,000 bytes, about what 2 MB may hold, and gives 1 MB.
    String noise(1 << 20, '\0');
    // A fixed seed gives the same noise on every run. The top byte is taken because the low bits
    // of such a generator repeat after short periods, which deflate could compress.
    std::uint32_t seed = 12345;
    for (char& ch : noise) {
        seed = seed * 1664525u + 1013904223u;
        ch = static_cast<char>(seed >> 24);
    }
    const auto le32 = [](std::uint32_t v) {
        return String{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                      static_cast<char>(v >> 24)};
    };
    // Deflate reaches at most about 1032 to 1, so 2,097,152 bytes could hold some 2.16 billion and
    // the claim of 2,000,000,000 stays plausible. The second entry supplies half of those bytes;
    // without it the claim would be too large for the pack.
    const String bytes = "Vxpk" + le32(2) + le32(7) + "big.bmp" + le32(2000000000u) + ZlibBytes(noise) + le32(5) +
                         "b.png" + le32(1 << 20) + ZlibBytes(noise);
    PROCESS_MEMORY_COUNTERS before{};
    before.cb = sizeof before;
    GetProcessMemoryInfo(GetCurrentProcess(), &before, sizeof before);
    TvxSkinConvertor* convertor = nullptr;
    const String refusal = ReadPack(bytes, convertor);
    PROCESS_MEMORY_COUNTERS after{};
    after.cb = sizeof after;
    GetProcessMemoryInfo(GetCurrentProcess(), &after, sizeof after);
    EXPECT_NE(String::npos, refusal.find("повреждён")) << refusal;
    EXPECT_NE(String::npos, refusal.find("big.bmp")) << "the message names the entry: " << refusal;
    EXPECT_EQ(nullptr, convertor);
    // The peak also records memory already released when the reader returned, and it never falls,
    // so the unsigned difference can't wrap.
    EXPECT_LT(after.PeakPagefileUsage - before.PeakPagefileUsage, SIZE_T(64) << 20)
        << "memory grew by " << ((after.PeakPagefileUsage - before.PeakPagefileUsage) >> 20) << " MB";
}

TEST(SkinPack, DecompressionStreamsFollowEachOther)
{
    TMemoryStream source;
    const String one = ZlibBytes("first entry"), two = ZlibBytes(String(70000, 'q'));
    const String bytes = "head" + one + two + "tail";
    source.WriteBuffer(bytes.data(), static_cast<Int64>(bytes.size()));
    source.SetPosition(4);
    String text(11, '\0');
    {
        TZDecompressionStream z(&source);
        EXPECT_EQ(11, z.Read(text.data(), 100));
        EXPECT_EQ("first entry", text);
        // Inflating reads its input in blocks, so bytes taken beyond the end of the first zlib
        // stream must be given back for the next one to be found.
        EXPECT_EQ(Int64(4 + one.size()), source.Position()) << "just after the first zlib stream";
        EXPECT_THROW(z.Write("x", 1), EZDecompressionError);
        try {
            // After the read the stream stands at 11, so 3 lies behind it. Going back to a middle
            // position is refused, while a return to 0 is accepted below.
            z.Seek(3, soBeginning);
            ADD_FAILURE() << "a seek forward from the start raised nothing";
        } catch (const EZDecompressionError& e) {
            EXPECT_EQ("Invalid ZStream operation!", e.Message);
        }
        EXPECT_EQ(0, z.Seek(0, soBeginning));
        EXPECT_EQ(Int64(4), source.Position()) << "back to where its stream began";
        EXPECT_EQ(5, z.Seek(5, soCurrent));
        // The length is not stored anywhere, so seeking to the end inflates everything and returns
        // the count.
        EXPECT_EQ(11, z.Seek(0, soEnd));
        // Forward past the end: the seek stops where the data ends.
        EXPECT_EQ(0, z.Seek(0, soBeginning));
        EXPECT_EQ(11, z.Seek(50, soCurrent));
        EXPECT_EQ(0, z.Seek(0, soBeginning));
        EXPECT_EQ(11, z.Seek(70000, soBeginning));
        EXPECT_EQ(Int64(4 + one.size()), source.Position()) << "and the source stays just after its stream";
    }
    // Starts where the first stream left the source, with no repositioning in between, and must
    // stop before the 4 bytes of "tail".
    TZDecompressionStream z2(&source);
    EXPECT_EQ(70000, z2.Seek(0, soEnd));
    EXPECT_EQ(Int64(bytes.size() - 4), source.Position());

    EXPECT_EQ("data error", EZDecompressionError(-3).Message);
    EXPECT_EQ(-3, EZDecompressionError(-3).ErrorCode);
    // A positive zlib code that still means failure here; the text follows from the code.
    EXPECT_EQ("need dictionary", EZDecompressionError(2).Message);
}

TEST(SkinDirectory, FullDirectory)
{
    const struct {
        const char* dir;
        const char* full;
    } cases[] = {
        {"..\\Skins", "C:\\App\\Skins"}, {"./Skins", "C:\\App\\Bin\\Skins"}, {".\\Skins", "C:\\App\\Bin\\Skins"},
        {"Skins", "C:\\App\\Bin\\Skins"}, {"D:\\Skins", "D:\\Skins"},        {"\\\\server\\skins", "\\\\server\\skins"},
        {"..", "C:\\App\\"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.full, FullSkinDirectory(c.dir, "C:\\App\\Bin\\")) << c.dir;
    // The relative part comes back alone, without the drive.
    EXPECT_EQ("Skins", FullSkinDirectory("..\\Skins", "C:\\")) << "no parent: nothing to climb";
}

TEST(SkinDirectory, ListOfFolderPackedAndStoredSkins)
{
    const String dir = MakeTempFolder("xmlt-skins");
    MakeFolderSkin(dir + "\\Zeta", DemoSkin());
    MakeFolderSkin(dir + "\\Alpha", DemoSkin());
    // Has no options entry, so it must not be listed as a skin; neither must the folder below,
    // whose name begins with a dot.
    MakeFolderSkin(dir + "\\NoOptions", {{"button.bmp", "x"}});
    MakeFolderSkin(dir + "\\.hidden", DemoSkin());
    WriteFileBytes(dir + "\\Alpha.vdz", PackBytes(DemoSkin()));
    // A pack is listed by its name up to the first dot, here "Blue". "Caps.VDZ" is missing from
    // the expected names, so the extension is matched by case.
    WriteFileBytes(dir + "\\Blue.Dark.vdz", PackBytes(DemoSkin()));
    WriteFileBytes(dir + "\\Caps.VDZ", PackBytes(DemoSkin()));

    TsStoredSkins stored(nullptr);
    static_cast<TsStoredSkin*>(stored.Add())->SetName("Stored");
    static_cast<TsStoredSkin*>(stored.Add())->SetName("another");
    EXPECT_EQ(1, stored.IndexOf("another"));
    EXPECT_EQ(-1, stored.IndexOf("Another"));

    TStringList list;
    const struct {
        int kind;
        const char* names;
    } cases[] = {
        {skFolders, "Alpha,another,Stored,Zeta"},
        {skPacks, "Alpha,another,Blue,Stored"},
        {skBoth, "Alpha,Alpha,another,Blue,Stored,Zeta"},
    };
    for (const auto& c : cases) {
        // The result is the first name found, not the first of the sorted list: "Stored" is
        // returned although "Alpha" heads the list. Names are sorted without regard to case, and a
        // folder and a pack of the same name both stay.
        EXPECT_EQ("Stored", GetSkinNames(&list, c.kind, dir, &stored)) << "stored skins come first";
        EXPECT_EQ(c.names, list.CommaText()) << c.kind;
    }
    const String first = GetSkinNames(&list, skFolders, dir, nullptr);
    // The order in which the system lists a directory is not guaranteed, so either skin folder may
    // come first.
    EXPECT_TRUE(first == "Alpha" || first == "Zeta") << first;
    EXPECT_EQ("", GetSkinNames(&list, skBoth, dir + "\\missing", nullptr));
    // The names of the previous call are gone: the list is cleared even when nothing is found.
    EXPECT_EQ(0, list.Count());
    EXPECT_EQ("Stored", GetSkinNames(&list, skBoth, dir + "\\missing", &stored));
    RemoveFolder(dir);
}

TEST(SkinDirectory, StoredSkinsCopyTheirPack)
{
    TsStoredSkins stored(nullptr), other(nullptr);
    auto* skin = static_cast<TsStoredSkin*>(stored.Add());
    EXPECT_EQ(-1, skin->Shadow1Blur());
    EXPECT_EQ(0xFF00FF, skin->BorderColor());
    skin->SetName("Demo");
    skin->SetAuthor("XMLTsavmiron");
    const String pack = PackBytes(DemoSkin());
    skin->PackData()->WriteBuffer(pack.data(), static_cast<Int64>(pack.size()));
    auto* copy = static_cast<TsStoredSkin*>(other.Add());
    copy->Assign(skin);
    EXPECT_EQ("Demo", copy->Name());
    EXPECT_EQ("XMLTsavmiron", copy->Author());
    // The write left the source's position at its end, so Assign must copy the whole pack and not
    // just what follows the position.
    EXPECT_EQ(pack, StreamBytes(copy->PackData()));

    // The copied bytes are a pack the reader takes.
    TvxSkinConvertor* c = new TvxSkinConvertor;
    auto* source = new TMemoryStream;
    copy->PackData()->SetPosition(0);
    source->LoadFromStream(copy->PackData());
    c->TakeSource(source);
    ReadSkinPack(c);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ(static_cast<Integer>(DemoSkin().size()) - 1, c->ItemCount) << "entries minus one";
    delete c;

    TsStoredSkins empty(nullptr);
    empty.Assign(&stored);
    // The assigned collection holds one skin, so a copy would have given 1.
    EXPECT_EQ(0, empty.Count()) << "assigning a collection changes nothing";
}
