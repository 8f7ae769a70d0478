// Memo files of the three formats: texts across block boundaries, reuse of
// blocks, emptying and damaged files.
#include <cstring>
#include <limits>

#include "classlib/core/Format.h"
#include "dbase/jq6_cdx.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_dbf.h"
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_memo.h"
#include "tests/dbase/DbfTestFiles.h"

namespace {

class MemoFiles : public DbfFolder {
protected:
    // A table with one memo field of the version's layout and its memo file.
    std::unique_ptr<JQO_dBaseFld> Open(unsigned char version, int blockSize = 512, const String& password = String())
    {
        const int width = version == 0x30 ? 4 : 10;
        WriteFile("m.dbf", MakeDbf(version, {{"NOTE", 'M', width, 0}, {"ID", 'N', 3, 0}}, {}, 0x02, password));
        WriteFile(version == 0x30 || version == 0xF5 ? "m.fpt" : "m.dbt", MakeMemo(version, blockSize));
        auto t = std::make_unique<JQO_dBaseFld>(Path("m.dbf"), true, false, password);
        return t;
    }
    // The same table through the handler, with a tag on ID selected.
    std::unique_ptr<JQO_dBaseFld> OpenWithTag(unsigned char version, const String& password = String())
    {
        Open(version, 512, password);
        auto h = std::make_unique<JQO_dBHandler>(Path("m.dbf"), true, false, password);
        {
            JQobjCDXFile cdx(h.get(), Path("m.cdx"), true, true, false, true);
            EXPECT_EQ(1, cdx.AddTag("ID", "ID", false, true, ""));
        }
        EXPECT_EQ(0, h->OpenIndexFile("m.cdx"));
        h->SelectTag("ID", false);
        return h;
    }
    static String Text(std::size_t length, char seed)
    {
        String s(length, ' ');
        for (std::size_t i = 0; i < length; ++i)
            s[i] = static_cast<char>('a' + (seed + i) % 26);
        return s;
    }
    // Appends records holding the texts; answers their memo blocks.
    static std::vector<Integer> AppendMemos(JQO_dBaseFld& t, const std::vector<String>& texts)
    {
        std::vector<Integer> blocks;
        for (const String& text : texts) {
            t.BlankRecord();
            EXPECT_TRUE(t.WriteMemoText(1, text));
            t.Append();
            blocks.push_back(static_cast<Integer>(t.NumberByNumber(1)));
        }
        return blocks;
    }
};

TEST_F(MemoFiles, TextsAcrossBlockBoundariesReadBackInEveryFormat)
{
    struct Case {
        unsigned char version;
        int blockSize;
        String password;
    };
    const Case cases[] = {{0x83, 512, ""}, {0x83, 512, "key"}, {0x8B, 512, ""}, {0x8B, 1024, ""}, {0x8B, 64, ""},
                          {0xF5, 64, ""},  {0xF5, 512, ""},    {0x30, 32, "key"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("version %.2x block %d password '%s'", c.version, c.blockSize, c.password));
        const std::vector<String> texts = {Text(1, 0),   Text(c.blockSize - 8, 1), Text(c.blockSize - 7, 2),
                                           Text(3000, 3), String("\xC0\xFF\x00\x01 end", 8)};
        {
            auto t = Open(c.version, c.blockSize, c.password);
            AppendMemos(*t, texts);
        }
        auto t = std::make_unique<JQO_dBaseFld>(Path("m.dbf"), false, false, c.password);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            t->GotoRecord(static_cast<Integer>(i + 1));
            EXPECT_EQ(static_cast<Integer>(texts[i].size()), t->MemoLength(1)) << i;
            EXPECT_EQ(texts[i], t->ReadMemoText(1)) << i;
        }
        const bool plainIII = c.version == 0x83 && c.password.empty();
        if (!plainIII) { // a plain dBase III memo ends at its first 0x1A, so binary text is not kept there
            EXPECT_EQ(texts[4], t->DisplayTextByNumber(1));
        }
    }
}

TEST_F(MemoFiles, MemoSizeCountsTheBlockHeaderWhereThereIsOne)
{
    struct Case {
        unsigned char version;
        Integer size; // of a 10-byte text; 0: found by scanning
    };
    for (const Case& c : {Case{0x83, 0}, Case{0x8B, 18}, Case{0xF5, 18}, Case{0x30, 18}}) {
        SCOPED_TRACE(Format("version %.2x", c.version));
        auto t = Open(c.version);
        const Integer block = AppendMemos(*t, {Text(10, 0)})[0];
        JQobjMemo* memo = t->MemoFileFor();
        EXPECT_EQ(c.size, memo->MemoSize(block));
        EXPECT_EQ(0, memo->MemoSize(0));
        EXPECT_EQ(10, memo->MemoLengthAt(block)) << "the text length, header or not";
    }
}

TEST_F(MemoFiles, DBase3BlockCountsAndPlacement)
{
    auto t = Open(0x83);
    const std::vector<Integer> blocks = AppendMemos(*t, {Text(510, 0), Text(511, 1), Text(5, 2)});
    EXPECT_EQ((std::vector<Integer>{1, 2, 4}), blocks) << "510 bytes and the end marks fill one block";
    t->GotoRecord(2);
    t->WriteMemoText(1, Text(1000, 3)); // still two blocks: stays in place
    EXPECT_EQ(2, t->NumberByNumber(1));
    t->WriteMemoText(1, Text(1100, 4)); // three blocks: moves to the next free one
    EXPECT_EQ(5, t->NumberByNumber(1));
    t->WriteRecordAt(2);
    EXPECT_EQ(Text(1100, 4), t->ReadMemoText(1));
    t.reset();
    const String memo = ReadFile("m.dbt");
    EXPECT_EQ(8u, GetLE32(memo, 0));
    EXPECT_EQ("\x1A\x1A", memo.substr(512 + 510, 2));
}

TEST_F(MemoFiles, DBase4FreedBlocksAreReused)
{
    auto t = Open(0x8B);
    const std::vector<Integer> blocks = AppendMemos(*t, {Text(1000, 0), Text(100, 1)});
    EXPECT_EQ((std::vector<Integer>{1, 3}), blocks);
    t->GotoRecord(1);
    t->WriteMemoText(1, Text(1500, 2)); // frees blocks 1-2, needs 3: goes to the end
    EXPECT_EQ(4, t->NumberByNumber(1));
    t->WriteRecordAt(1);
    t->GotoRecord(2);
    t->WriteMemoText(1, Text(900, 3)); // block 3 freed, then the freed run 1-2 fits
    EXPECT_EQ(1, t->NumberByNumber(1));
    t->WriteRecordAt(2);
    t->BlankRecord();
    t->WriteMemoText(1, Text(10, 4)); // the remaining free block 3
    EXPECT_EQ(3, t->NumberByNumber(1));
    t->Append();
    const String expected[] = {Text(1500, 2), Text(900, 3), Text(10, 4)};
    for (Integer r = 1; r <= 3; ++r) {
        t->GotoRecord(r);
        EXPECT_EQ(expected[r - 1], t->ReadMemoText(1)) << r;
    }
    t.reset();
    const String memo = ReadFile("m.dbt");
    EXPECT_EQ(7u, GetLE32(memo, 0)) << "the free list ends at the file's end";
    EXPECT_EQ(String("\xFF\xFF\x08\x00", 4), memo.substr(512, 4));
    EXPECT_EQ(908u, GetLE32(memo, 516));
}

// A freed memo's run is as long as the blocks its text and block header
// took: one block longer and the next memo written there would take a
// neighbour's first block for a free run's header. A 504-byte text fills a
// 512-byte block with its header; a byte more needs a second block.
TEST_F(MemoFiles, DBase4FreedBlocksAtABlockBoundaryAreReusedExactly)
{
    for (const Integer length : {504, 505}) {
        SCOPED_TRACE(Format("%d bytes", length));
        auto t = Open(0x8B);
        const Integer blocks = length <= 504 ? 1 : 2;
        EXPECT_EQ((std::vector<Integer>{1, 1 + blocks}), AppendMemos(*t, {Text(length, 0), Text(100, 1)}));
        t->GotoRecord(1);
        t->WriteMemoText(1, Text(2000, 2)); // moves to the end, freeing the first memo's blocks
        t->WriteRecordAt(1);
        const Integer size = t->MemoFileFor()->FileSize();
        EXPECT_EQ((std::vector<Integer>{1}), AppendMemos(*t, {Text(length, 3)})) << "the freed run is taken";
        EXPECT_EQ(size, t->MemoFileFor()->FileSize()) << "the file does not grow";
        const String expected[] = {Text(2000, 2), Text(100, 1), Text(length, 3)};
        for (Integer r = 1; r <= 3; ++r) {
            t->GotoRecord(r);
            EXPECT_EQ(expected[r - 1], t->ReadMemoText(1)) << r;
        }
        // Nothing else was free: the next memo goes to the end.
        EXPECT_EQ((std::vector<Integer>{size / 512}), AppendMemos(*t, {Text(10, 4)}));
        t->GotoRecord(2);
        EXPECT_EQ(Text(100, 1), t->ReadMemoText(1)) << "the neighbour stays whole";
    }
}

// A dBase IV block header's stored size counts the header itself: a size
// below its 8 bytes is damage, named at the size, whether the memo is read
// or freed to make room for a new text.
TEST_F(MemoFiles, DBase4StoredSizeBelowTheBlockHeaderIsDamage)
{
    for (const int stored : {0, 7}) {
        SCOPED_TRACE(Format("stored size %d", stored));
        auto t = Open(0x8B);
        AppendMemos(*t, {Text(100, 0)});
        const Byte size[4] = {static_cast<Byte>(stored), 0, 0, 0};
        t->MemoFileFor()->WriteAt(512 + 4, size, 4);
        const String bad = Format("Memo record is bad in %s (смещение 516)", Path("m.dbt"));
        t->GotoRecord(1);
        EXPECT_EQ(bad, MessageOf<EPelmiraError>([&] { t->ReadMemoText(1); }));
        EXPECT_EQ(bad, MessageOf<EPelmiraError>([&] { t->WriteMemoText(1, Text(2000, 1)); }));
    }
    // The header alone is an empty text.
    auto t = Open(0x8B);
    AppendMemos(*t, {Text(100, 0)});
    const Byte size[4] = {8, 0, 0, 0};
    t->MemoFileFor()->WriteAt(512 + 4, size, 4);
    t->GotoRecord(1);
    EXPECT_EQ(8, t->MemoFileFor()->MemoSize(1));
    EXPECT_EQ(String(), t->ReadMemoText(1));
}

// A record image goes back where it was read, or to a new record past the
// end. Written over another record it would give that record the memo
// blocks of the one read: a later edit of either memo, rewritten in place,
// would change both. Such a write is refused and each record keeps its own.
TEST_F(MemoFiles, AnImageIsWrittenBackOnlyWhereItWasRead)
{
    struct Case {
        Integer at;
        bool refused;
        std::vector<double> ids; // by record number afterwards
    } cases[] = {
        {1, false, {7, 0}},
        {2, true, {0, 0}},
        {3, false, {0, 0, 7}}, // appended
        {0, false, {0, 0, 7}}, // appended
    };
    for (const unsigned char version : {0x83, 0xF5}) {
        for (const Case& c : cases) {
            const auto label = Format("version %.2x, read 1, written at %d", version, c.at);
            auto t = Open(version);
            const std::vector<String> texts = {Text(100, 0), Text(100, 1)};
            AppendMemos(*t, texts);
            t->GotoRecord(1);
            t->PutNumberByNumber(2, 7);
            if (c.refused) {
                EXPECT_EQ(Format(jq6_cnst::SWriteNotRead, c.at, t->FileName()),
                          MessageOf<EPelmiraError>([&] { t->WriteRecordAt(c.at); }))
                    << label;
            } else {
                EXPECT_NO_THROW(t->WriteRecordAt(c.at)) << label;
            }
            t->GotoRecord(2);
            t->WriteMemoText(1, Text(20, 9)); // fits the blocks it has: rewritten in place
            t->WriteRecordAt(2);
            ASSERT_EQ(static_cast<Integer>(c.ids.size()), t->RecordCount) << label;
            for (Integer r = 1; r <= t->RecordCount; ++r) {
                t->GotoRecord(r);
                EXPECT_EQ(c.ids[static_cast<std::size_t>(r - 1)], t->NumberByNumber(2)) << label << ", record " << r;
                EXPECT_EQ(r == 2 ? Text(20, 9) : texts[0], t->ReadMemoText(1)) << label << ", record " << r;
            }
        }
    }
}

// An image read from a record and appended (by Append, or written at 0 or
// past the end) gets copies of that record's memos in blocks of its own:
// a later edit of either memo, rewritten in place, leaves the other's text
// as it was. Through the table and through the handler with a tag; an
// enciphered memo is copied enciphered.
TEST_F(MemoFiles, AnImageAppendedFromARecordCopiesItsMemos)
{
    enum Way { byAppend, atZero, pastTheEnd };
    struct Layout {
        unsigned char version;
        const char* password;
    } layouts[] = {{0x83, ""}, {0x83, "key"}, {0x8B, ""}, {0xF5, ""}, {0x30, ""}, {0x30, "key"}};
    for (const Layout& layout : layouts) {
        for (const bool handler : {false, true}) {
            for (const Way way : {byAppend, atZero, pastTheEnd}) {
                for (const Integer edited : {1, 3}) {
                    const auto label = Format("version %.2x, password '%s', %s, way %d, record %d edited",
                                              layout.version, layout.password, handler ? "handler" : "table",
                                              static_cast<int>(way), edited);
                    auto t = handler ? OpenWithTag(layout.version, layout.password)
                                     : Open(layout.version, 512, layout.password);
                    const std::vector<String> texts = {Text(100, 0), Text(100, 1)};
                    const std::vector<Integer> blocks = AppendMemos(*t, texts);
                    t->GotoRecord(1);
                    t->PutNumberByNumber(2, -1);
                    if (way == byAppend)
                        t->Append();
                    else
                        t->WriteRecordAt(way == atZero ? 0 : 3);
                    ASSERT_EQ(3, t->RecordCount) << label;
                    const Integer copy = static_cast<Integer>(t->NumberByNumber(1));
                    EXPECT_NE(blocks[0], copy) << label;
                    t->GotoRecord(edited);
                    const Integer before = static_cast<Integer>(t->NumberByNumber(1));
                    t->WriteMemoText(1, Text(20, 9));
                    ASSERT_EQ(before, t->NumberByNumber(1)) << label << ": rewritten in place";
                    t->WriteRecordAt(edited);
                    // A memo written afterwards goes past every one of them.
                    AppendMemos(*t, {Text(700, 5)});
                    if (handler) {
                        std::vector<Integer> order;
                        for (t->GotoRecord(grFirst); !t->AtEOF; t->GotoRecord(grNext))
                            order.push_back(t->RecordNumber);
                        EXPECT_EQ((std::vector<Integer>{3, 1, 2, 4}), order) << label;
                    }
                    t.reset();
                    JQO_dBaseFld read(Path("m.dbf"), false, false, layout.password);
                    const String expected[] = {edited == 1 ? Text(20, 9) : texts[0], texts[1],
                                               edited == 3 ? Text(20, 9) : texts[0], Text(700, 5)};
                    for (Integer r = 1; r <= 4; ++r) {
                        read.GotoRecord(r);
                        EXPECT_EQ(expected[r - 1], read.ReadMemoText(1)) << label << ", record " << r;
                    }
                }
            }
        }
    }
}

// The copy is of the memo as stored: a picture's block keeps its type.
TEST_F(MemoFiles, ACopiedMemoKeepsItsBlockType)
{
    {
        auto t = Open(0xF5, 64);
        AppendMemos(*t, {Text(100, 0)});
    }
    String memo = ReadFile("m.fpt");
    ASSERT_EQ(1u, GetBE32(memo, 8 * 64));
    PutBE32(memo, 8 * 64, 0); // block 8, the first past the header: a picture
    WriteFile("m.fpt", memo);
    {
        JQO_dBaseFld t(Path("m.dbf"), true, false);
        t.GotoRecord(1);
        t.Append();
    }
    Integer copy = 0;
    {
        JQO_dBaseFld t(Path("m.dbf"), false, false);
        t.GotoRecord(2);
        copy = static_cast<Integer>(t.NumberByNumber(1));
        EXPECT_EQ(Text(100, 0), t.ReadMemoText(1));
    }
    EXPECT_EQ(10, copy) << "behind the 2 blocks of the memo copied";
    EXPECT_EQ(0u, GetBE32(ReadFile("m.fpt"), static_cast<std::size_t>(copy) * 64));
}

// A copy holds the memo's blocks as stored, whatever the length: a memo
// of no text, one that fills its blocks exactly, and one longer than a
// plain dBase III memo is read (that one runs to its end mark). It goes
// at the next free block, which then lies right behind it.
TEST_F(MemoFiles, ACopyHoldsTheWholeMemoAsStored)
{
    struct Case {
        unsigned char version;
        int blockSize;
        std::size_t length;
    } cases[] = {{0x83, 512, 0},   {0x83, 512, 510}, {0x83, 512, 70000},
                 {0x8B, 512, 504}, {0xF5, 64, 56},   {0xF5, 64, 70000}};
    for (const Case& c : cases) {
        const auto label = Format("version %.2x, block %d, %u bytes", c.version, c.blockSize,
                                  static_cast<unsigned>(c.length));
        const bool fox = c.version == 0xF5;
        const String name = fox ? "m.fpt" : "m.dbt";
        const auto nextFree = [&](const String& memo) { return fox ? GetBE32(memo, 0) : GetLE32(memo, 0); };
        const Integer original = 512 / c.blockSize;
        const String text = Text(c.length, 3);
        {
            auto t = Open(c.version, c.blockSize);
            AppendMemos(*t, {c.length > 0 ? text : String("x")});
            ASSERT_EQ(original, t->NumberByNumber(1)) << label;
            if (c.length == 0) { // a memo of no text in its block, as other writers leave it
                ASSERT_EQ(original, t->MemoFileFor()->WriteMemo("", original, 0)) << label;
            }
        }
        const unsigned next = nextFree(ReadFile(name));
        Integer copy = 0;
        {
            JQO_dBaseFld t(Path("m.dbf"), true, false);
            t.GotoRecord(1);
            t.Append();
            copy = static_cast<Integer>(t.NumberByNumber(1));
        }
        // Plain dBase III: the text, then two end marks; the others: an
        // 8-byte block header, then the text.
        const std::size_t front = c.version == 0x83 ? 0 : 8;
        const std::size_t stored = c.length + (c.version == 0x83 ? 2 : 8);
        const unsigned blocks = static_cast<unsigned>((stored + c.blockSize - 1) / c.blockSize);
        const String memo = ReadFile(name);
        EXPECT_EQ(next, static_cast<unsigned>(copy)) << label;
        EXPECT_EQ(next + blocks, nextFree(memo)) << label;
        ASSERT_EQ(static_cast<std::size_t>(next + blocks) * c.blockSize, memo.size()) << label;
        const std::size_t span = static_cast<std::size_t>(blocks) * c.blockSize;
        EXPECT_TRUE(memo.substr(static_cast<std::size_t>(original) * c.blockSize, span) ==
                    memo.substr(static_cast<std::size_t>(copy) * c.blockSize, span))
            << label << ": the copy's blocks against the original's";
        EXPECT_TRUE(text == memo.substr(static_cast<std::size_t>(copy) * c.blockSize + front, c.length))
            << label << ": the text in the copy";
    }
}

// Only the blocks the record read holds are copied: an image made blank,
// or whose memo field was emptied before a text was given to it, is
// appended with the blocks it has (none, or the ones that text went to),
// and the record read keeps its memo.
TEST_F(MemoFiles, AnImageWithMemosOfItsOwnIsAppendedAsItIs)
{
    enum Start { blank, emptied };
    struct Case {
        Start start;
        const char* text; // given to the image before the append
    } cases[] = {{blank, "new"}, {emptied, "new"}, {emptied, ""}};
    for (const unsigned char version : {0x83, 0x8B, 0xF5, 0x30}) {
        for (const bool handler : {false, true}) {
            for (const Case& c : cases) {
                const auto label = Format("version %.2x, %s, %s, text '%s'", version, handler ? "handler" : "table",
                                          c.start == blank ? "blank" : "emptied", c.text);
                auto t = handler ? OpenWithTag(version) : Open(version);
                const std::vector<String> texts = {Text(100, 0), Text(100, 1)};
                AppendMemos(*t, texts);
                t->GotoRecord(1);
                if (c.start == blank)
                    t->BlankRecord();
                else
                    t->PutTextByNumber(1, String());
                t->WriteMemoText(1, c.text);
                const double given = t->NumberByNumber(1);
                t->Append();
                EXPECT_EQ(given, t->NumberByNumber(1)) << label;
                t.reset();
                JQO_dBaseFld read(Path("m.dbf"), false, false);
                const String expected[] = {texts[0], texts[1], c.text};
                for (Integer r = 1; r <= 3; ++r) {
                    read.GotoRecord(r);
                    EXPECT_EQ(expected[r - 1], read.ReadMemoText(1)) << label << ", record " << r;
                }
            }
        }
    }
}

TEST_F(MemoFiles, EmptyTextKeepsTheBlocksAndClearsTheField)
{
    auto t = Open(0xF5, 64);
    AppendMemos(*t, {Text(100, 0)});
    t->GotoRecord(1);
    EXPECT_TRUE(t->WriteMemoText(1, ""));
    EXPECT_EQ(0, t->NumberByNumber(1));
    EXPECT_EQ(String(10, ' '), t->TextByNumber(1)) << "no memo is a blank field";
    EXPECT_EQ("", t->ReadMemoText(1));
    t.reset();
    const String memo = ReadFile("m.fpt");
    EXPECT_EQ(0u, GetBE32(memo, 512 + 4)) << "a memo of length 0 in the old blocks";
}

TEST_F(MemoFiles, EmptyingLeavesTheNextFreeBlockPastTheHeader)
{
    struct Case {
        unsigned char version;
        int blockSize;
        unsigned nextFree;
    };
    const Case cases[] = {{0xF5, 1, 512}, {0xF5, 32, 16}, {0xF5, 64, 8},  {0xF5, 512, 1},
                          {0xF5, 4096, 1}, {0x83, 512, 1}, {0x8B, 1024, 1}, {0x8B, 64, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("version %.2x block %d", c.version, c.blockSize));
        auto t = Open(c.version, c.blockSize);
        AppendMemos(*t, {Text(2000, 0)});
        JQobjMemo* memo = t->MemoFileFor();
        memo->Empty();
        EXPECT_EQ(512, memo->FileSize());
        t.reset();
        const String file = ReadFile(c.version == 0xF5 ? "m.fpt" : "m.dbt");
        EXPECT_EQ(c.nextFree, c.version == 0xF5 ? GetBE32(file, 0) : GetLE32(file, 0));
        if (c.version == 0xF5) {
            EXPECT_EQ(c.blockSize, (static_cast<unsigned char>(file[6]) << 8) | static_cast<unsigned char>(file[7]));
        }
        t = std::make_unique<JQO_dBaseFld>(Path("m.dbf"), true, false);
        t->GotoRecord(1);
        t->PutNumberByNumber(1, 0);
        t->WriteMemoText(1, Text(300, 5));
        EXPECT_EQ(static_cast<double>(c.nextFree), t->NumberByNumber(1)) << "the header is not overwritten";
        EXPECT_EQ(Text(300, 5), t->ReadMemoText(1));
    }
}

TEST_F(MemoFiles, DamagedMemosRaiseTheEngineError)
{
    auto t = Open(0xF5, 64);
    AppendMemos(*t, {Text(100, 0)});
    const String name = Path("m.fpt");
    const String bad = Format("Memo record is bad in %s", name);
    // A block number out of range is the table's damage: the memo file's
    // offset is named only for a damaged field of the memo file.
    const auto at = [&](int offset) { return offset < 0 ? bad : bad + Format(" (смещение %d)", offset); };
    struct Case {
        const char* what;
        const char* fieldText; // block number stored in the field
        unsigned offset, value; // a big-endian word patched into the file (offset 0: none)
        int at;                 // offset the message names, -1 for none
    };
    const Case cases[] = {
        {"block past the end", "999", 0, 0, -1},
        {"block inside the header", "  1", 0, 0, -1},
        {"length past the end", "  8", 516, 100000, 516},
        {"block type 2", "  8", 512, 2, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        t->GotoRecord(1);
        t->PutTextByNumber(1, String(7, ' ') + c.fieldText);
        if (c.offset) {
            Byte word[4] = {static_cast<Byte>(c.value >> 24), static_cast<Byte>(c.value >> 16),
                            static_cast<Byte>(c.value >> 8), static_cast<Byte>(c.value)};
            t->MemoFileFor()->WriteAt(static_cast<Integer>(c.offset), word, 4);
        }
        EXPECT_EQ(at(c.at), MessageOf<EPelmiraError>([&] { t->ReadMemoText(1); }));
        EXPECT_EQ(at(c.at), MessageOf<EPelmiraError>([&] { t->WriteMemoText(1, "x"); }));
    }
    // A next free block inside the header would let a memo overwrite it.
    Byte inside[4] = {0, 0, 0, 7};
    t->MemoFileFor()->WriteAt(0, inside, 4);
    t->PutNumberByNumber(1, 0);
    EXPECT_EQ(at(0), MessageOf<EPelmiraError>([&] { t->WriteMemoText(1, "x"); }));
}

// A header naming a next free block past the file's end (as a write that
// put the header out before its blocks leaves it when the disk is full,
// or far past it): nothing is stored there, so a new memo goes at the
// file's end, without a gap, and the header follows it.
TEST_F(MemoFiles, ANextFreeBlockPastTheFileEndIsTakenAsTheEnd)
{
    for (const unsigned char version : {0x83, 0xF5}) {
        for (const unsigned past : {1u, 40u, 0x10000000u}) {
            const auto label = Format("version %.2x, %u blocks past the end", version, past);
            const bool fox = version == 0xF5;
            const String name = fox ? "m.fpt" : "m.dbt";
            const int blockSize = fox ? 64 : 512;
            auto t = Open(version, blockSize);
            AppendMemos(*t, {Text(700, 0)});
            t.reset();
            String memo = ReadFile(name);
            const unsigned end = static_cast<unsigned>(memo.size() / blockSize);
            ASSERT_EQ(end, fox ? GetBE32(memo, 0) : GetLE32(memo, 0)) << label;
            if (fox)
                PutBE32(memo, 0, end + past);
            else
                PutLE32(memo, 0, end + past);
            WriteFile(name, memo);

            t = std::make_unique<JQO_dBaseFld>(Path("m.dbf"), true, false);
            AppendMemos(*t, {Text(300, 1)});
            EXPECT_EQ(static_cast<double>(end), t->NumberByNumber(1)) << label;
            t.reset();
            memo = ReadFile(name);
            const unsigned blocks = fox ? (300 + 8 + 63) / 64 : 1;
            EXPECT_EQ(end + blocks, fox ? GetBE32(memo, 0) : GetLE32(memo, 0)) << label;
            EXPECT_EQ(static_cast<std::size_t>(end + blocks) * blockSize, memo.size()) << label;
            JQO_dBaseFld read(Path("m.dbf"), false, false);
            const String expected[] = {Text(700, 0), Text(300, 1)};
            for (Integer r = 1; r <= 2; ++r) {
                read.GotoRecord(r);
                EXPECT_EQ(expected[r - 1], read.ReadMemoText(1)) << label << ", record " << r;
            }
        }
    }
}

// A text whose blocks would reach past the 32-bit offsets (with one-byte
// blocks the block count itself passes the integer range) is refused with
// the engine's write error before anything is taken, in place of an old
// memo or as a new one, and the file is left as it was.
TEST_F(MemoFiles, ATextTooLongForTheFileIsRefusedBeforeAnythingIsTaken)
{
    struct Case {
        unsigned char version;
        int blockSize;
    };
    const Case cases[] = {{0x83, 512}, {0x8B, 64}, {0xF5, 64}, {0xF5, 1}};
    const Integer tooLong = std::numeric_limits<Integer>::max() - 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("version %.2x block %d", c.version, c.blockSize));
        const String name = c.version == 0xF5 ? "m.fpt" : "m.dbt";
        auto t = Open(c.version, c.blockSize);
        const Integer block = AppendMemos(*t, {Text(300, 0)})[0];
        JQobjMemo* memo = t->MemoFileFor();
        const auto bytes = [&] {
            String all(static_cast<std::size_t>(memo->FileSize()), '\0');
            memo->ReadAt(0, all.data(), static_cast<Integer>(all.size()));
            return all;
        };
        const String before = bytes();
        const char text[16] = {};
        for (const Integer at : {Integer(0), block}) {
            String error;
            try {
                memo->WriteMemo(text, at, tooLong);
            } catch (const EPelmiraError& e) {
                error = e.Message;
            } catch (const std::exception& e) {
                error = String("not the engine's error: ") + e.what();
            }
            EXPECT_EQ(Format("Error writing to %s", Path(name)), error) << "at block " << at;
            EXPECT_TRUE(before == bytes()) << "at block " << at;
        }
        EXPECT_EQ(Text(300, 0), memo->ReadMemoText(block));
    }
}

// A new key rewrites every memo with the whole text as stored: a plain
// dBase III memo is read for display only up to 65519 bytes.
TEST_F(MemoFiles, ANewKeyKeepsLongMemosWhole)
{
    struct Case {
        unsigned char version;
        String from, to;
    };
    const Case cases[] = {{0x83, "", "key"}, {0x83, "key", "other"}, {0x8B, "", "key"}};
    const String text = Text(70000, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("version %.2x from '%s' to '%s'", c.version, c.from, c.to));
        // A character field with a text behind the memo: only memo fields
        // are read as block numbers.
        WriteFile("m.dbf", MakeDbf(c.version, {{"NOTE", 'M', 10, 0}, {"NAME", 'C', 3, 0}}, {}, 0x02, c.from));
        WriteFile("m.dbt", MakeMemo(c.version));
        {
            JQO_dBaseFld t(Path("m.dbf"), true, false, c.from);
            t.BlankRecord();
            EXPECT_TRUE(t.WriteMemoText(1, text));
            t.PutTextByNumber(2, "abc");
            t.Append();
        }
        {
            JQO_dBHandler h(Path("m.dbf"), true, false, c.from);
            h.SetPassword(c.to);
        }
        JQO_dBaseFld t(Path("m.dbf"), false, false, c.to);
        t.GotoRecord(1);
        const String read = t.ReadMemoText(1);
        EXPECT_EQ(text.size(), read.size());
        EXPECT_TRUE(text == read);
        EXPECT_EQ(t.TextByNumber(2), "abc");
    }
}

// In a 0x30 table a B field holds a binary number: a new key leaves it as
// it is, even when its low bytes read like a memo's block number.
TEST_F(MemoFiles, ANewKeyLeavesBinaryNumbersOfA30TableAlone)
{
    WriteFile("m.dbf", MakeDbf(0x30, {{"NOTE", 'M', 4, 0}, {"AMOUNT", 'B', 8, 4}}, {}, 0x02));
    WriteFile("m.fpt", MakeMemo(0x30, 64));
    double amount = 0;
    {
        JQO_dBaseFld t(Path("m.dbf"), true, false);
        t.BlankRecord();
        EXPECT_TRUE(t.WriteMemoText(1, "the note"));
        const UInt64 block = static_cast<UInt64>(t.NumberByNumber(1));
        const UInt64 bits = 0x4000000000000000ULL | block;
        std::memcpy(&amount, &bits, sizeof amount);
        t.PutNumberByNumber(2, amount);
        t.Append();
    }
    {
        JQO_dBHandler h(Path("m.dbf"), true, false);
        h.SetPassword("key");
    }
    JQO_dBaseFld t(Path("m.dbf"), false, false, "key");
    t.GotoRecord(1);
    EXPECT_EQ(t.ReadMemoText(1), "the note");
    EXPECT_EQ(t.NumberByNumber(2), amount);
}

// A new key is given only to a table whose records and memos all read: a
// damaged memo (here a record naming a block past the memo file's end)
// stops it with the engine's error before anything is rewritten, and the
// table stays as it was, readable with its old key.
TEST_F(MemoFiles, ANewKeyStopsBeforeAnyRewriteWhenAMemoIsDamaged)
{
    struct Case {
        unsigned char version;
        String from, to;
    };
    const Case cases[] = {{0x83, "", "key"}, {0x83, "key", "other"}, {0x83, "key", ""},
                          {0x8B, "", "key"}, {0xF5, "key", ""}};
    for (const Case& c : cases) {
        const auto label = Format("version %.2x from '%s' to '%s'", c.version, c.from, c.to);
        const String memoName = c.version == 0xF5 ? "m.fpt" : "m.dbt";
        {
            auto t = Open(c.version, 512, c.from);
            AppendMemos(*t, {Text(100, 0), Text(700, 1), Text(100, 2)});
            t->GotoRecord(2);
            t->PutNumberByNumber(1, 999);
            t->WriteRecordAt(2);
        }
        const String table = ReadFile("m.dbf");
        const String memo = ReadFile(memoName);
        {
            JQO_dBHandler h(Path("m.dbf"), true, false, c.from);
            EXPECT_EQ(Format("Memo record is bad in %s", Path(memoName)),
                      MessageOf<EPelmiraError>([&] { h.SetPassword(c.to); }))
                << label;
            EXPECT_EQ(!c.from.empty(), h.Encrypted) << label;
            EXPECT_EQ(c.from, h.ReadPassword) << label;
            EXPECT_EQ(c.from, h.WritePassword) << label;
            h.GotoRecord(3);
            EXPECT_EQ(Text(100, 2), h.ReadMemoText(1)) << label;
        }
        EXPECT_TRUE(table == ReadFile("m.dbf")) << label;
        EXPECT_TRUE(memo == ReadFile(memoName)) << label;
        JQO_dBaseFld t(Path("m.dbf"), false, false, c.from);
        t.GotoRecord(1);
        EXPECT_EQ(Text(100, 0), t.ReadMemoText(1)) << label;
        t.GotoRecord(2);
        EXPECT_EQ(999, t.NumberByNumber(1)) << label;
    }
}

// A new key reaches every field whose value is a memo block: M, G and B
// (B outside 0x30 tables) alike, in each memo format; an empty key stores
// them plain again.
TEST_F(MemoFiles, ANewKeyReachesTheMemosOfEveryMemoFieldType)
{
    struct Case {
        unsigned char version;
        String from, to;
    };
    const Case cases[] = {{0x83, "", "key"}, {0x83, "key", ""}, {0x8B, "", "key"},
                          {0x8B, "key", ""}, {0xF5, "", "key"}, {0xF5, "key", ""}};
    const std::vector<DbfFieldSpec> fields = {
        {"NOTE", 'M', 10, 0}, {"PIC", 'G', 10, 0}, {"BIN", 'B', 10, 0}, {"ID", 'N', 3, 0}};
    for (const Case& c : cases) {
        const auto label = Format("version %.2x from '%s' to '%s'", c.version, c.from, c.to);
        const String memoName = c.version == 0xF5 ? "m.fpt" : "m.dbt";
        WriteFile("m.dbf", MakeDbf(c.version, fields, {}, 0x02, c.from));
        WriteFile(memoName, MakeMemo(c.version));
        const auto text = [](Integer record, Integer field) { return Text(300, static_cast<char>(record * 3 + field)); };
        {
            JQO_dBaseFld t(Path("m.dbf"), true, false, c.from);
            for (Integer r = 1; r <= 2; ++r) {
                t.BlankRecord();
                for (Integer f = 1; f <= 3; ++f)
                    EXPECT_TRUE(t.WriteMemoText(f, text(r, f))) << label;
                t.PutNumberByNumber(4, r);
                t.Append();
            }
        }
        {
            JQO_dBHandler h(Path("m.dbf"), true, false, c.from);
            h.SetPassword(c.to);
        }
        const String memo = ReadFile(memoName);
        JQO_dBaseFld t(Path("m.dbf"), false, false, c.to);
        for (Integer r = 1; r <= 2; ++r) {
            t.GotoRecord(r);
            EXPECT_EQ(r, t.NumberByNumber(4)) << label;
            for (Integer f = 1; f <= 3; ++f) {
                EXPECT_EQ(text(r, f), t.ReadMemoText(f)) << label << ", record " << r << ", field " << f;
                EXPECT_EQ(c.to.empty(), memo.find(text(r, f)) != String::npos)
                    << label << ", record " << r << ", field " << f << ": the text stored plain";
            }
        }
    }
}

TEST_F(MemoFiles, DamagedMemoHeadersRaise)
{
    struct Case {
        const char* what;
        unsigned char version;
        String memo;
        int at; // offset the message names, -1 for none
    };
    String zeroBlock = MakeMemo(0xF5, 64);
    zeroBlock[7] = 0;
    String tinyBlock = MakeMemo(0x8B, 512);
    PutLE32(tinyBlock, 20, 4);
    String cyclic = MakeMemo(0x8B, 512) + String(1024, '\0');
    PutLE32(cyclic, 0, 1);       // head: run at block 1
    PutLE32(cyclic, 512, 2);     // run 1 -> run 2
    PutLE32(cyclic, 516, 1);
    PutLE32(cyclic, 1024, 1);    // run 2 -> run 1: a cycle
    PutLE32(cyclic, 1028, 1);
    String emptyRun = MakeMemo(0x8B, 512) + String(1024, '\0');
    PutLE32(emptyRun, 0, 1);     // head: run at block 1, 0 blocks long
    PutLE32(emptyRun, 512, 3);
    const Case cases[] = {
        {"FoxPro block size 0", 0xF5, zeroBlock, 6},
        {"dBase IV block size 4", 0x8B, tinyBlock, 20},
        // Which link closes a cycle cannot be told: no offset.
        {"dBase IV free runs in a cycle", 0x8B, cyclic, -1},
        {"dBase IV free run of no blocks", 0x8B, emptyRun, 516},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("d.dbf", MakeDbf(c.version, {{"NOTE", 'M', 10, 0}}, {}, 0x02));
        const String memo = c.version == 0xF5 ? "d.fpt" : "d.dbt";
        WriteFile(memo, c.memo);
        const String bad = Format("Memo record is bad in %s", Path(memo));
        const String message = MessageOf<EPelmiraError>([&] {
            JQO_dBaseFld t(Path("d.dbf"), true, false);
            t.BlankRecord();
            t.WriteMemoText(1, String(600, 'x'));
        });
        EXPECT_EQ(c.at < 0 ? bad : bad + Format(" (смещение %d)", c.at), message);
    }
}

TEST_F(MemoFiles, MissingMemoFileRaisesOnFirstUse)
{
    WriteFile("x.dbf", MakeDbf(0x83, {{"NOTE", 'M', 10, 0}}, {}, 0));
    JQO_dBaseFld t(Path("x.dbf"), true, false);
    EXPECT_EQ(Format("File %s could not be found", Path("x.dbt")),
              MessageOf<EPelmiraError>([&] { t.OpenMemoFile(); }));
}

TEST_F(MemoFiles, SharedMemoWriteWaitsForTheMemoLock)
{
    WriteFile("m.dbf", MakeDbf(0x83, {{"NOTE", 'M', 10, 0}}, {}, 0x02));
    WriteFile("m.dbt", MakeMemo(0x83));
    JQO_dBaseFld t(Path("m.dbf"), true, true);
    JQO_DiskFile other(Path("m.dbt"), true, true);
    other.Open();
    ASSERT_TRUE(other.LockRange(0x7FFFFFFD, 1));
    t.BlankRecord();
    EXPECT_EQ(Format("Can not Lock file %s", Path("m.dbt")),
              MessageOf<EPelmiraError>([&] { t.WriteMemoText(1, "text"); }));
    other.Unlock();
    EXPECT_TRUE(t.WriteMemoText(1, "text"));
    EXPECT_EQ("text", t.ReadMemoText(1));
}

TEST_F(MemoFiles, RenameCarriesTheMemoFileAndItsName)
{
    auto t = Open(0x83);
    AppendMemos(*t, {Text(20, 0)});
    ASSERT_TRUE(t->Rename(Path("renamed.dbf")));
    EXPECT_TRUE(FileExists(Path("renamed.dbt")));
    EXPECT_FALSE(FileExists(Path("m.dbt")));
    t->GotoRecord(1);
    EXPECT_EQ(Text(20, 0), t->ReadMemoText(1));
    t.reset();
    EXPECT_EQ(String("renamed\0", 8), ReadFile("renamed.dbt").substr(8, 8));
}

TEST_F(MemoFiles, RenameBeforeFirstUseFindsTheMemoUnderTheOldName)
{
    for (unsigned char version : {0x83, 0x8B, 0xF5}) {
        SCOPED_TRACE(Format("version %.2x", version));
        const String memoExt = version == 0xF5 ? ".fpt" : ".dbt";
        {
            auto t = Open(version);
            AppendMemos(*t, {Text(600, 3)});
        }
        JQO_dBaseFld t(Path("m.dbf"), true, false); // its memo file is not open yet
        ASSERT_TRUE(t.Rename(Path("moved.dbf")));
        EXPECT_TRUE(FileExists(Path("moved" + memoExt)));
        EXPECT_FALSE(FileExists(Path("m" + memoExt))) << "the old memo file is left behind";
        t.GotoRecord(1);
        EXPECT_EQ(Text(600, 3), t.ReadMemoText(1));
        ASSERT_TRUE(t.Rename(Path("m.dbf")));
    }
}

TEST_F(MemoFiles, MemoFieldsWithoutTheHeaderFlagStillReadTheirMemos)
{
    {
        auto t = Open(0x30);
        AppendMemos(*t, {Text(100, 1)});
    }
    String image = ReadFile("m.dbf");
    image[28] = 0; // as other writers leave it
    WriteFile("m.dbf", image);
    {
        JQO_dBaseFld t(Path("m.dbf"), true, false);
        EXPECT_TRUE(t.HasMemoFile);
        t.GotoRecord(1);
        EXPECT_EQ(Text(100, 1), t.ReadMemoText(1));
        t.BlankRecord();
        t.Append();
    }
    EXPECT_EQ(0x02, ReadFile("m.dbf")[28]) << "the next header names the memo file";

    // Without the memo file the table still opens and has no memos.
    DeleteFile(Path("m.fpt"));
    WriteFile("m.dbf", image);
    JQO_dBaseFld t(Path("m.dbf"), true, false);
    EXPECT_FALSE(t.HasMemoFile);
}

} // namespace
