// Index files made to harm the program that opens them, of every format:
// key and FOR expressions in their headers that would build texts of
// gigabytes, and trees or directories that list one page or header twice.
// Each is refused with the engine's error naming the file, and none makes
// the program ask for more memory than a sound file would (large requests
// fail while the tests run, as they do when memory runs out).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "classlib/core/Format.h"
#include "classlib/core/StringList.h"
#include "dbase/Pelmr6db.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/AllocationLimit.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

constexpr std::size_t kLargestRequest = 64 << 20;

class HostileIndex : public IndexFolder {
protected:
    // "t.dbf" of 400 records (ID and NAME), and "t.<ext>" with tag T on ID.
    void MakeIndexed(const String& ext)
    {
        std::vector<String> records;
        for (int i = 1; i <= 400; ++i)
            records.push_back(Format(" %.5d     N%.5d", (i * 37) % 1000, i));
        WriteFile("t.dbf", MakeDbf(0x03, {{"ID", 'C', 10, 0}, {"NAME", 'C', 10, 0}}, records));
        JQO_dBHandler table(Path("t.dbf"), true, false);
        ASSERT_EQ(1, NewIndex(table, ext)->AddTag("T", "ID", false, true, ""));
    }
    std::unique_ptr<JQobjIndexFile> NewIndex(JQO_dBHandler& table, const String& ext) const
    {
        const String path = Path("t." + ext);
        if (ext == "cdx")
            return std::make_unique<JQobjCDXFile>(&table, path, true, true, false, true);
        if (ext == "ntx")
            return std::make_unique<JQobjNTXFile>(&table, path, true, true, false, true);
        if (ext == "ndx")
            return std::make_unique<JQobjNDXFile>(&table, path, true, true, false, true);
        return std::make_unique<JQobjMDXFile>(&table, path, true, true, false, true);
    }
    // Puts the key and FOR expressions into the header of tag T as the
    // format keeps them there.
    void PutExpressions(const String& ext, const String& key, const String& condition)
    {
        String file = ReadFile("t." + ext);
        const auto put = [&](std::size_t at, std::size_t room, const String& text) {
            std::memset(file.data() + at, 0, room);
            std::memcpy(file.data() + at, text.data(), text.size());
        };
        if (ext == "cdx") {
            const std::size_t header = 1536; // the first tag's, behind the directory's
            put(header + 512, 512, key + String(1, '\0') + condition);
            const auto length = [&](std::size_t at, std::size_t n) {
                file[header + at] = static_cast<char>(n & 0xFF);
                file[header + at + 1] = static_cast<char>(n >> 8);
            };
            length(504, key.size() + 1);
            length(506, condition.size() + 1);
            length(510, key.size() + 1);
            if (!condition.empty())
                file[header + 14] = static_cast<char>(file[header + 14] | 0x08);
        } else if (ext == "ntx") {
            put(22, 256, key);
        } else if (ext == "ndx") {
            put(24, 488, key);
        } else {
            put(GetLE32(file, 544) * 512 + 24, 221, key);
        }
        WriteFile("t." + ext, file);
    }
};

// The texts a stored expression builds are held to the bound of every
// expression, and its key to the format's longest key: past either the
// index is refused by a message naming the expression and the file,
// before the text is made.
TEST_F(HostileIndex, StoredExpressionsThatBuildHugeTextsAreRefusedByName)
{
    struct Case {
        const char* ext;
        const char* key;
        const char* condition;
        Integer limit;
    };
    const Case cases[] = {
        {"cdx", "SPACE(2000000000)+ID", "", jqMaxTextLength},
        {"cdx", "SPACE(100000000)+ID", "", jqMaxTextLength},
        {"cdx", "PADL(ID,2000000000)", "", jqMaxTextLength},
        {"cdx", "STR(1,2000000000)", "", jqMaxTextLength},
        {"cdx", "ID", "LEN(SPACE(2000000000))>0", jqMaxTextLength},
        {"cdx", "SPACE(300)+ID", "", JQobjCDXTag::MaxKeyLength},
        {"ntx", "SPACE(2000000000)+ID", "", jqMaxTextLength},
        {"ntx", "PADL(ID,251)", "", JQobjNTXTag::MaxKeyLength},
        {"ndx", "PADR(NAME,2000000000)", "", jqMaxTextLength},
        {"ndx", "PADR(NAME,101)", "", JQobjNDXTag::MaxKeyLength},
        {"mdx", "SPACE(2000000000)+ID", "", jqMaxTextLength},
        {"mdx", "SPACE(100)+ID", "", 100},
    };
    const TAllocationLimit limit(kLargestRequest);
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("%s %s %s", c.ext, c.key, c.condition));
        MakeIndexed(c.ext);
        PutExpressions(c.ext, c.key, c.condition);
        const String file = String("t.") + c.ext;
        const String expected = Format(jq6_cnst::STextTooLongIn, *c.condition ? c.condition : c.key, Path(file),
                                       static_cast<int>(c.limit));
        {
            JQO_dBHandler table(Path("t.dbf"), true, false);
            EXPECT_EQ(expected, MessageOf<EPelmiraTextTooLong>([&] { table.OpenIndexFile(file); }));
        }
        // The data set opens the file the same way, and stays closed.
        TComponent owner(nullptr);
        auto* ds = new TPelmiraDataSet(&owner);
        ds->SetDatabaseName(Path(""));
        ds->SetTableName("t.dbf");
        ds->IndexFiles()->Add(file);
        EXPECT_EQ(expected, MessageOf<EPelmiraTextTooLong>([&] { ds->Open(); }));
        EXPECT_FALSE(ds->Active());
    }
}

// A page of a tag's tree that two entries of its parent list: the walk
// that meets it a second time refuses the file, naming the page, instead of
// giving its records again (and again, below every page listed twice).
TEST_F(HostileIndex, APageListedTwiceIsRefusedByTheWalk)
{
    const TAllocationLimit limit(kLargestRequest);
    for (const char* ext : {"cdx", "ntx", "ndx", "mdx"}) {
        SCOPED_TRACE(ext);
        MakeIndexed(ext);
        const String file = String("t.") + ext;
        Int64 listedTwice = 0;
        std::size_t page = 0;
        std::size_t entry = 0;
        std::size_t keyLength = 0;
        {
            JQO_dBHandler table(Path("t.dbf"), true, false);
            ASSERT_EQ(0, table.OpenIndexFile(file));
            JQobjIndexTag* tag = table.IndexFileAt(1)->TagByName("T");
            JQobjIndexKey root(tag, tag->RootPage, nullptr);
            ASSERT_FALSE(root.IsLeaf()) << "the keys should take more than one leaf";
            listedTwice = tag->PageOffset(root.Entry(0)->EntryLink);
            page = static_cast<std::size_t>(tag->PageOffset(tag->RootPage));
            entry = static_cast<std::size_t>(tag->EntryLength);
            keyLength = static_cast<std::size_t>(tag->KeyLength);
        }
        String f = ReadFile(file);
        // Where the root's page keeps the child of its entry i.
        const auto childAt = [&](std::size_t i) -> std::size_t {
            if (String(ext) == "cdx")
                return page + 12 + i * entry + keyLength + 4;
            if (String(ext) == "ntx")
                return page + (static_cast<unsigned char>(f[page + 2 + 2 * i]) |
                               static_cast<unsigned char>(f[page + 3 + 2 * i]) << 8);
            return page + (String(ext) == "ndx" ? 4 : 8) + i * entry;
        };
        std::memcpy(f.data() + childAt(1), f.data() + childAt(0), 4);
        WriteFile(file, f);
        JQO_dBHandler table(Path("t.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFile(file));
        Integer records = 0;
        const String message = MessageOf<EPelmiraError>([&] {
            table.SelectTag("T", false);
            for (; !table.AtEOF && records <= 1000; table.GotoRecord(grNext))
                ++records;
        });
        EXPECT_EQ(Format("Index file %s is corrupted (смещение %d)", Path(file), static_cast<int>(listedTwice)),
                  message)
            << records << " records walked";
    }
}

// A compound file's directory that names one tag header twice would make
// two tags of one: the file is refused, naming the header.
TEST_F(HostileIndex, ADirectoryNamingAHeaderTwiceIsRefused)
{
    WriteFile("t.dbf", MakeDbf(0x03, {{"ID", 'C', 10, 0}}));
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("t.cdx"), true, true, false, true);
        ASSERT_EQ(1, cdx.AddTag("A", "ID", false, true, ""));
        ASSERT_EQ(1, cdx.AddTag("B", "ID", false, true, ""));
    }
    String f = ReadFile("t.cdx");
    const std::size_t leaf = GetLE32(f, 0); // the directory's root, a leaf of two entries
    ASSERT_EQ(3, f[leaf]) << "a root leaf";
    // The leaf's entries are 3 bytes each, the record (the tag's header) in
    // the low 16 bits for a key of 10 bytes.
    ASSERT_EQ(3, f[leaf + 23]);
    const unsigned header = (static_cast<unsigned char>(f[leaf + 24]) | static_cast<unsigned char>(f[leaf + 25]) << 8);
    f[leaf + 27] = f[leaf + 24];
    f[leaf + 28] = f[leaf + 25];
    WriteFile("t.cdx", f);
    JQO_dBHandler table(Path("t.dbf"), true, false);
    EXPECT_EQ(Format("Index file %s is corrupted (смещение %d)", Path("t.cdx"), static_cast<int>(header)),
              MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); }));
}

// A compound file's directory of many tags, one of whose pages its root
// lists twice: the tags of that page would come twice (and again below
// every page listed twice). Opening the file refuses it, naming the page.
TEST_F(HostileIndex, ADirectoryListingAPageTwiceIsRefused)
{
    WriteFile("t.dbf", MakeDbf(0x03, {{"ID", 'C', 10, 0}}));
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("t.cdx"), true, true, false, true);
        for (int i = 1; i <= 150; ++i)
            ASSERT_EQ(1, cdx.AddTag(Format("T%.9d", (i * 7919) % 100003), "ID", false, true, ""));
    }
    String f = ReadFile("t.cdx");
    const std::size_t root = GetLE32(f, 0);
    ASSERT_EQ(1, f[root]) << "an interior root: the tags should take more than one leaf";
    // Interior entries: the key (10 bytes), the record and the child, big-endian.
    const std::size_t first = root + 12 + 14, second = root + 12 + 18 + 14;
    const unsigned listedTwice = GetBE32(f, first);
    std::memcpy(f.data() + second, f.data() + first, 4);
    WriteFile("t.cdx", f);
    JQO_dBHandler table(Path("t.dbf"), true, false);
    EXPECT_EQ(Format("Index file %s is corrupted (смещение %d)", Path("t.cdx"), static_cast<int>(listedTwice)),
              MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); }));
}

} // namespace
