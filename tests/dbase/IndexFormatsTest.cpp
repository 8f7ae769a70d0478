// What the ".ntx", ".ndx" and ".mdx" indexes have in common, run once per
// format: the trees the builder writes, the trees that appends, changes and
// deletions leave, seeks, damaged files, reindex, and the files read in
// another reader. Each format brings its own key
// cases, walker and damages; what only one format has stays in its own file.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <map>
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexModel.h"
#include "tests/dbase/IndexTestFiles.h"
#include "tests/dbase/IndexWalks.h"

namespace {

// A tag to build, and the field whose text the tag orders.
struct BuiltCase {
    TagDef tag;
    const char* field;
    std::size_t keys;
};

struct SeekCase {
    const char* tag;
    const char* key;
    bool exact, soft;
    bool found;
    Integer record; // 0: at the end
};

// A tag rebuilt by reindex, and its first and last keys afterwards (no
// last key: not checked).
struct ReindexCase {
    TagDef tag;
    const char* first;
    Integer firstRecord;
    const char* last;
    Integer lastRecord;
};

// One random change run: the tag's order and the sequence's seed.
struct ChangeRun {
    bool ascending;
    unsigned seed;
};

unsigned ItemOffset(const String& f, unsigned page)
{
    return static_cast<unsigned char>(f[page + 2]) | (static_cast<unsigned char>(f[page + 3]) << 8);
}

struct Ntx {
    using File = JQobjNTXFile;
    static constexpr const char* Ext = ".ntx";
    static constexpr bool SingleOrder = true;
    static std::vector<ReindexCase> Reindexed() { return {{{"r", "NAME", nullptr, false, true}, "00001", 300, "99999", 1}}; }
    static void ExpectReindexed(const String&) {}
    // Reindex of an empty table leaves a header and one empty root page.
    static void ExpectEmptied(const String& file)
    {
        EXPECT_EQ(2048u, file.size());
        EXPECT_EQ(1024u, GetLE32(file, 4));
    }
    // Another reader of the engine's files: the files holding the NAMES and
    // SUMS tags, the reader's arguments for each (the names with a key to
    // find when the reader can), and whether equal keys come in record order.
    static constexpr const char* CrossFiles = "names.ntx;sums.ntx";
    static constexpr const char* CrossNames = "names.ntx C - K0150";
    static constexpr const char* CrossSums = "sums.ntx N -";
    static constexpr bool CrossFinds = true;
    static constexpr bool EqualKeysInRecordOrder = true;
    static IndexWalk Walk(JQobjIndexFile& file, const String&) { return WalkNtx(file); }
    static std::vector<BuiltCase> Built()
    {
        return {{{"a", "NAME", nullptr, false, true}, "NAME", 2000},
                {{"u", "NAME", nullptr, true, true}, "NAME", 1500},
                {{"d", "NAME", nullptr, false, false}, "NAME", 2000},
                {{"f", "NAME", "RECNO() <= 700", false, true}, "NAME", 700},
                {{"s", "SUM", nullptr, false, true}, "SUM", 2000}};
    }
    static bool InOrder(const BuiltCase& c, const String& a, const String& b)
    {
        return String(c.field) == "SUM" ? std::stod(a) <= std::stod(b) : (c.tag.ascending ? a <= b : a >= b);
    }
    static constexpr const char* ChangeCondition = "!DELETED()";
    static std::vector<ChangeRun> Changes() { return {{true, 13}, {false, 17}}; }
    static std::vector<DbfFieldSpec> SeekFields() { return {{"NAME", 'C', 10, 0}}; }
    static String SeekRecord(int i) { return Format(" K%.4d", i * 2); }
    static std::vector<TagDef> SeekTags() { return {{"s", "NAME", nullptr, false, true}}; }
    static std::vector<SeekCase> Seeks()
    {
        return {{"s", "K0500", true, false, true, 250}, {"s", "K0501", true, false, false, 0},
                {"s", "K0501", true, true, false, 251},  {"s", "K05", false, false, true, 250},
                {"s", "K05", true, true, false, 250},    {"s", "K1001", true, true, false, 0},
                {"s", "A", true, true, false, 1},        {"s", "K1000", true, false, true, 500},
                {"s", "K0002", true, false, true, 1}};
    }
    static TagDef DamageTag() { return {"t", "NAME", nullptr, false, true}; }
    static constexpr const char* DamageSelect = "T";
    static std::vector<IndexDamage> Damages(const String& good)
    {
        const unsigned root = GetLE32(good, 4);
        return {
            {"signature", [](String& f) { f[0] = 9; }, 0},
            {"key length 0", [](String& f) { f[14] = 0; f[12] = 8; }, 0},
            {"maximum keys beyond the page", [](String& f) { f[18] = '\x7F'; }, 0},
            {"root off the page grid", [](String& f) { PutLE32(f, 4, 1500); }, 0},
            {"root past the end", [](String& f) { PutLE32(f, 4, 0x100000); }, 0},
            {"key count beyond the maximum", [root](String& f) { f[root] = 60; }, root},
            {"item offset outside the page", [root](String& f) { f[root + 2] = '\xF0'; f[root + 3] = 3; }, root},
            {"child past the end", [root](String& f) { PutLE32(f, root + ItemOffset(f, root), 0x7FFFFC00); }, root},
            {"child is the page itself", [root](String& f) { PutLE32(f, root + ItemOffset(f, root), root); }, root},
        };
    }
};

struct Ndx {
    using File = JQobjNDXFile;
    static constexpr const char* Ext = ".ndx";
    static constexpr bool SingleOrder = true;
    static std::vector<ReindexCase> Reindexed() { return {{{"r", "NAME", nullptr, false, true}, "00001", 300, "99999", 1}}; }
    static void ExpectReindexed(const String& file)
    {
        EXPECT_EQ(file.size() / 512, GetLE32(file, 4)) << "next free block";
    }
    static void ExpectEmptied(const String& file)
    {
        EXPECT_EQ(1024u, file.size());
        EXPECT_EQ(1u, GetLE32(file, 0));
        EXPECT_EQ(2u, GetLE32(file, 4));
    }
    static constexpr const char* CrossFiles = "names.ndx;sums.ndx";
    static constexpr const char* CrossNames = "names.ndx C - K0150";
    static constexpr const char* CrossSums = "sums.ndx N -";
    static constexpr bool CrossFinds = true;
    static constexpr bool EqualKeysInRecordOrder = false;
    static IndexWalk Walk(JQobjIndexFile& file, const String&) { return WalkNdx(file); }
    static std::vector<BuiltCase> Built()
    {
        return {{{"a", "NAME", nullptr, false, true}, "NAME", 2000},
                {{"u", "NAME", nullptr, true, true}, "NAME", 1500},
                {{"d", "NAME", nullptr, false, false}, "NAME", 2000},
                {{"s", "SUM", nullptr, false, true}, "SUM", 2000},
                {{"t", "DAY", nullptr, false, true}, "DAY", 2000}};
    }
    // Empty dates sort after every real one; a descending request is still ascending.
    static bool InOrder(const BuiltCase& c, const String& a, const String& b)
    {
        return String(c.field) == "SUM"   ? std::stod(a) <= std::stod(b)
               : String(c.field) == "DAY" ? (Trim(b).empty() || (!Trim(a).empty() && a <= b))
                                          : a <= b;
    }
    // The format has no FOR condition: deleted records stay in the tag, so
    // the model's tag is kept by a condition of the table instead.
    static constexpr const char* ChangeCondition = nullptr;
    static std::vector<ChangeRun> Changes() { return {{true, 23}}; }
    static std::vector<DbfFieldSpec> SeekFields() { return {{"NAME", 'C', 10, 0}, {"SUM", 'N', 8, 2}}; }
    static String SeekRecord(int i) { return Format(" K%.4d     ", i * 2) + FormatFixedText(i * 2.5, 8, 2); }
    static std::vector<TagDef> SeekTags()
    {
        return {{"s", "NAME", nullptr, false, true}, {"n", "SUM", nullptr, false, true}};
    }
    static std::vector<SeekCase> Seeks()
    {
        return {{"s", "K0500", true, false, true, 250}, {"s", "K0501", true, false, false, 0},
                {"s", "K0501", true, true, false, 251},  {"s", "K05", false, false, true, 250},
                {"s", "K1001", true, true, false, 0},    {"s", "A", true, true, false, 1},
                {"s", "K1000", true, false, true, 500},  {"n", "250", true, true, true, 100},
                {"n", "251", true, true, false, 101}};
    }
    static TagDef DamageTag() { return {"t", "NAME", nullptr, false, true}; }
    static constexpr const char* DamageSelect = "T";
    static std::vector<IndexDamage> Damages(const String& good)
    {
        const unsigned root = GetLE32(good, 0) * 512;
        return {
            {"root block 0", [](String& f) { PutLE32(f, 0, 0); }, 0},
            {"root past the end", [](String& f) { PutLE32(f, 0, 5000); }, 0},
            {"key length 0", [](String& f) { f[12] = 0; }, 0},
            {"entry shorter than the key", [](String& f) { f[18] = 12; }, 0},
            {"maximum keys beyond the block", [](String& f) { f[14] = 60; }, 0},
            {"numeric type with a long key", [](String& f) { f[16] = 1; }, 0},
            {"key count beyond the block", [root](String& f) { f[root] = 60; }, root},
            {"child past the end", [root](String& f) { PutLE32(f, root + 4, 0x00FFFFFF); }, root},
            {"child is the node itself", [root](String& f) { PutLE32(f, root + 4, root / 512); }, root},
        };
    }
};

struct Mdx {
    using File = JQobjMDXFile;
    static constexpr const char* Ext = ".mdx";
    static constexpr bool SingleOrder = false;
    static std::vector<ReindexCase> Reindexed()
    {
        return {{{"NAME", "NAME", nullptr, false, true}, "00001", 300, "99999", 1},
                {{"SUM", "SUM", nullptr, false, false}, "299.00", 300, nullptr, 0}};
    }
    static void ExpectReindexed(const String&) {}
    // Reindex of an empty table leaves each tag a whole empty root node.
    static void ExpectEmptied(const String& file) { EXPECT_EQ(2048u + 2 * (1024 + 1024), file.size()); }
    static constexpr const char* CrossFiles = "t.mdx";
    static constexpr const char* CrossNames = "t.mdx C NAMES";
    static constexpr const char* CrossSums = "t.mdx P SUMS";
    static constexpr bool CrossFinds = false;
    static constexpr bool EqualKeysInRecordOrder = false;
    static IndexWalk Walk(JQobjIndexFile& file, const String& tag) { return WalkMdx(file, tag); }
    static std::vector<BuiltCase> Built()
    {
        return {{{"A", "NAME", nullptr, false, true}, "NAME", 2000},
                {{"U", "NAME", nullptr, true, true}, "NAME", 1500},
                {{"D", "NAME", nullptr, false, false}, "NAME", 2000},
                {{"F", "NAME", "RECNO() <= 700", false, true}, "NAME", 700},
                {{"S", "SUM", nullptr, false, true}, "SUM", 2000},
                {{"SD", "SUM", nullptr, false, false}, "SUM", 2000},
                {{"T", "DAY", nullptr, false, true}, "DAY", 2000}};
    }
    // The order of every tag, descending ones and dates included, is
    // checked by the walk over the file.
    static bool InOrder(const BuiltCase&, const String&, const String&) { return true; }
    static constexpr const char* ChangeCondition = "!DELETED()";
    static std::vector<ChangeRun> Changes() { return {{true, 29}, {false, 31}}; }
    static std::vector<DbfFieldSpec> SeekFields() { return {{"NAME", 'C', 10, 0}, {"SUM", 'N', 8, 2}}; }
    static String SeekRecord(int i) { return Format(" K%.4d     ", i * 2) + FormatFixedText(i * 2.5 - 300, 8, 2); }
    static std::vector<TagDef> SeekTags()
    {
        return {{"NAME", "NAME", nullptr, false, true}, {"SUM", "SUM", nullptr, false, true}};
    }
    static std::vector<SeekCase> Seeks()
    {
        return {{"NAME", "K0500", true, false, true, 250}, {"NAME", "K0501", true, false, false, 0},
                {"NAME", "K0501", true, true, false, 251},  {"NAME", "K05", false, false, true, 250},
                {"NAME", "K1001", true, true, false, 0},    {"NAME", "A", true, true, false, 1},
                {"SUM", "-50", true, false, true, 100},     {"SUM", "-49", true, true, false, 101},
                {"SUM", "950", true, false, true, 500},     {"SUM", "951", true, true, false, 0}};
    }
    static TagDef DamageTag() { return {"NAME", "NAME", nullptr, false, true}; }
    static constexpr const char* DamageSelect = "NAME";
    static std::vector<IndexDamage> Damages(const String& good)
    {
        const unsigned header = GetLE32(good, 544) * 512;
        const unsigned root = GetLE32(good, header) * 512;
        return {
            {"block size", [](String& f) { f[22] = 1; }, 0},
            {"tags in use beyond the table", [](String& f) { f[28] = 60; }, 0},
            {"tag header past the end", [](String& f) { PutLE32(f, 544, 0x100000); }, 544},
            {"tag header inside the file header", [](String& f) { PutLE32(f, 544, 2); }, 544},
            {"key type", [header](String& f) { f[header + 9] = 'X'; }, header},
            {"entry shorter than the key", [header](String& f) { f[header + 18] = 8; }, header},
            {"root past the end", [header](String& f) { PutLE32(f, header, 0x100000); }, header},
            {"key count beyond the node", [root](String& f) { f[root] = 90; }, root},
            {"child past the end", [root](String& f) { PutLE32(f, root + 8, 0x00FFFFFF); }, root},
            {"child is the node itself", [root](String& f) { PutLE32(f, root + 8, root / 512); }, root},
        };
    }
};

template <class F>
class IndexFormat : public IndexFolder {
protected:
    // A single-order format keeps each tag in a table and index file of the
    // tag's name; a multiple-index one keeps the tags in one file of the
    // table's name.
    static String FileOf(const String& table, const String& tag) { return F::SingleOrder ? tag : table; }

    void MakeTagged(const String& table, const std::vector<DbfFieldSpec>& fields, const std::vector<String>& records,
                    const std::vector<TagDef>& tags)
    {
        for (std::size_t at = 0; at < tags.size(); at = F::SingleOrder ? at + 1 : tags.size()) {
            const String name = FileOf(table, tags[at].name);
            WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
            JQO_dBHandler handler(Path(name + ".dbf"), true, false);
            typename F::File index(&handler, Path(name + F::Ext), true, true, false, true);
            for (std::size_t i = at; i < (F::SingleOrder ? at + 1 : tags.size()); ++i)
                ASSERT_EQ(1, index.AddTag(tags[i].name, tags[i].key, tags[i].unique, tags[i].ascending,
                                          tags[i].condition ? tags[i].condition : ""));
        }
    }

    std::unique_ptr<JQO_dBHandler> OpenTag(const String& table, const String& tag)
    {
        const String name = FileOf(table, tag);
        auto handler = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, false);
        EXPECT_EQ(0, handler->OpenIndexFile(name + F::Ext));
        handler->SelectTag(tag, false);
        return handler;
    }

};

using Formats = ::testing::Types<Ntx, Ndx, Mdx>;
// The runs are named by the format's file extension.
struct FormatName {
    template <class F>
    static std::string GetName(int) { return F::Ext + 1; }
};
TYPED_TEST_SUITE(IndexFormat, Formats, FormatName);

TYPED_TEST(IndexFormat, BuiltTagsHoldTheRecordsInKeyOrder)
{
    using F = TypeParam;
    std::vector<String> records;
    for (int i = 0; i < 2000; ++i) {
        const String day =
            i % 97 == 0 ? String("        ") : DBFDate().JulianToDBFText(DBFDate().DBFTextToJulian("20240101") + (i * 37) % 900);
        records.push_back(Format(" K%.5d    ", (i * 7919) % 1500) + FormatFixedText((i % 50 - 25) * 1.5, 6, 1) + day);
    }
    const std::vector<BuiltCase> cases = F::Built();
    std::vector<TagDef> tags;
    for (const auto& c : cases)
        tags.push_back(c.tag);
    this->MakeTagged("b", {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}}, records, tags);
    for (const auto& c : cases) {
        auto table = this->OpenTag("b", c.tag.name);
        const IndexWalk walk = F::Walk(*table->IndexFileAt(1), c.tag.name);
        EXPECT_EQ("", walk.Fault) << c.tag.name;
        EXPECT_EQ(c.keys, walk.Keys.size()) << c.tag.name;
        EXPECT_GE(walk.Depth, 2) << c.tag.name;
        std::vector<std::pair<String, Integer>> forwards, backwards;
        for (table->GotoRecord(grFirst); !table->AtEOF; table->GotoRecord(grNext))
            forwards.push_back({table->TextByName(c.field), table->RecordNumber});
        for (table->GotoRecord(grLast); !table->AtBOF; table->GotoRecord(grPrior))
            backwards.push_back({table->TextByName(c.field), table->RecordNumber});
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_EQ(c.keys, forwards.size()) << c.tag.name;
        EXPECT_TRUE(forwards == backwards) << c.tag.name;
        for (std::size_t i = 1; i < forwards.size(); ++i)
            ASSERT_TRUE(F::InOrder(c, forwards[i - 1].first, forwards[i].first))
                << c.tag.name << " at " << i << ": " << forwards[i - 1].first << " " << forwards[i].first;
    }
}

// A walk reads its records ahead by peeking at the tag: from every entry it
// stands on, stepped to with or without its key read (interior keys among
// them, in a tree of three levels and more), each way, the peek hands over
// the records the moves then reach, and the tag stays where it stood. A
// key changed halfway leaves the path changed in memory when the next
// peeks come.
TYPED_TEST(IndexFormat, PeeksAheadGiveTheRecordsTheMovesReach)
{
    using F = TypeParam;
    std::vector<String> records;
    for (int i = 0; i < 900; ++i) {
        const String day =
            i % 97 == 0 ? String("        ") : DBFDate().JulianToDBFText(DBFDate().DBFTextToJulian("20240101") + (i * 37) % 900);
        const String name = Format("K%.5d", (i * 7919) % 300);
        records.push_back(" " + name + String(40 - name.size(), ' ') + FormatFixedText((i % 50 - 25) * 1.5, 6, 1) + day);
    }
    const std::vector<BuiltCase> cases = F::Built();
    std::vector<TagDef> tags;
    for (const auto& c : cases)
        tags.push_back(c.tag);
    this->MakeTagged("p", {{"NAME", 'C', 40, 0}, {"SUM", 'N', 6, 1}, {"DAY", 'D', 8, 0}}, records, tags);
    constexpr int ahead = 24;
    for (const auto& c : cases) {
        auto table = this->OpenTag("p", c.tag.name);
        JQobjIndexTag* tag = table->CurrentTag;
        ASSERT_NE(nullptr, tag);
        if (String(c.field) == "NAME" && !c.tag.unique) {
            EXPECT_GE(F::Walk(*table->IndexFileAt(1), c.tag.name).Depth, 3) << c.tag.name;
        }
        // The peeks each way against the moves, which come back to the entry.
        const auto check = [&](int at) {
            const Integer here = tag->CurrentKey.EntryLink;
            for (const Integer code : {mvNext, mvPrior}) {
                std::vector<Integer> peeked, moved;
                tag->PeekRecords(code, ahead, peeked);
                ASSERT_EQ(here, tag->CurrentKey.EntryLink) << c.tag.name << " " << at;
                for (int k = 0; k < ahead; ++k) {
                    const Integer record = tag->Move(code);
                    if (record == 0)
                        break;
                    moved.push_back(record);
                }
                ASSERT_EQ(moved, peeked) << c.tag.name << " at " << at << (code == mvNext ? " next" : " prior");
                // Back to the entry; a move that ran off the end left the
                // tag behind the last entry.
                const std::size_t back = moved.size() == static_cast<std::size_t>(ahead) ? moved.size() : moved.size() + 1;
                Integer record = here;
                for (std::size_t k = 0; k < back; ++k)
                    record = tag->Move(code == mvNext ? mvPrior : mvNext);
                ASSERT_EQ(here, record) << c.tag.name << " " << at;
            }
        };
        int at = 0;
        for (Integer record = tag->Move(mvTop); record != 0; ++at) {
            check(at);
            if (at == 300 && String(c.field) == "NAME") {
                table->GotoRecord(record);
                table->PutTextByName("NAME", "K00150A");
                table->WriteRecordAt(record);
                ASSERT_EQ(record, tag->CurrentKey.EntryLink) << c.tag.name;
                check(at);
            }
            record = at % 2 == 0 ? tag->StepRecord(mvNext) : tag->Move(mvNext);
        }
        EXPECT_GE(at, 300) << c.tag.name;
    }
}

// Appends, key changes, deletions and recalls against an ordered model:
// after every step the pages hold exactly the model's keys in order; a
// record appended after all were deleted is the only one the tag shows.
TYPED_TEST(IndexFormat, RandomChangesKeepTheTreeEqualToAnOrderedModel)
{
    using F = TypeParam;
    for (const ChangeRun& run : F::Changes()) {
        this->MakeTagged("m", {{"NAME", 'C', 40, 0}}, {}, {{"m", "NAME", F::ChangeCondition, false, run.ascending}});
        auto table = this->OpenTag("m", "m");
        JQobjIndexFile* file = table->IndexFileAt(1);
        if (!F::ChangeCondition)
            table->UseDeleted = false;
        RunRandomChanges(*table, *file, run.seed, 1500, [&] {
            IndexWalk walk = F::Walk(*file, "M");
            if (!F::ChangeCondition) {
                // Keys of deleted records are in the file; the model counts live ones.
                std::vector<std::pair<String, Integer>> live;
                for (const auto& k : walk.Keys) {
                    table->GotoRecord(k.second);
                    if (!table->IsDeleted())
                        live.push_back(k);
                }
                walk.Keys = live;
            }
            return walk;
        }, [&](const String& key) { IndexFolder::Append(*table, {{"NAME", key}}); });
        IndexFolder::Append(*table, {{"NAME", "NEW"}});
        EXPECT_EQ((std::vector<Integer>{table->RecordCount}), this->Order(*table)) << run.seed;
    }
}

TYPED_TEST(IndexFormat, SeeksExactAndSoft)
{
    using F = TypeParam;
    std::vector<String> records;
    for (int i = 1; i <= 500; ++i)
        records.push_back(F::SeekRecord(i));
    this->MakeTagged("s", F::SeekFields(), records, F::SeekTags());
    // One open table a file: the tags of one file are selected in turn.
    std::map<String, std::unique_ptr<JQO_dBHandler>> tables;
    for (const auto& c : F::Seeks()) {
        auto& table = tables[TestFixture::FileOf("s", c.tag)];
        if (!table)
            table = this->OpenTag("s", c.tag);
        table->SelectTag(c.tag, false);
        table->ExactMatch = c.exact;
        table->SoftSeek = c.soft;
        EXPECT_EQ(c.found, table->SeekKey(c.key)) << c.tag << " " << c.key;
        if (c.record == 0)
            EXPECT_TRUE(table->AtEOF) << c.key;
        else
            EXPECT_EQ(c.record, table->RecordNumber) << c.key;
    }
}

TYPED_TEST(IndexFormat, SeeksPastADeletedMatchFindOnlyTheSameKey)
{
    this->MakeTagged("d", {{"NAME", 'C', 10, 0}}, this->SeeksPastDeletedRecords(), {{"d", "NAME", nullptr, false, true}});
    auto table = this->OpenTag("d", "d");
    this->ExpectSeeksPastDeleted(*table);
}

TYPED_TEST(IndexFormat, DamagedFilesRaiseTheEngineErrorAndAreNotWritten)
{
    using F = TypeParam;
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    const TagDef tag = F::DamageTag();
    this->MakeTagged("t", {{"NAME", 'C', 10, 0}}, records, {tag});
    const String file = String("t") + F::Ext;
    this->ExpectDamageRefused(file, F::DamageSelect, F::Damages(this->ReadFile(file)));
}

// Reindex rebuilds every tag from the table, a key changed before it
// included; an emptied table's reindex leaves empty trees that take new
// records in the tag's order.
TYPED_TEST(IndexFormat, ReindexRebuildsFromTheTable)
{
    using F = TypeParam;
    const std::vector<DbfFieldSpec> fields = {{"NAME", 'C', 10, 0}, {"SUM", 'N', 6, 0}};
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d     ", 300 - i) + FormatFixedText(i, 6, 0));
    const std::vector<ReindexCase> cases = F::Reindexed();
    std::vector<TagDef> tags;
    for (const auto& c : cases)
        tags.push_back(c.tag);
    this->MakeTagged("r", fields, records, tags);
    const String first = tags.front().name;
    const String file = TestFixture::FileOf("r", first) + F::Ext;
    {
        auto table = this->OpenTag("r", first);
        table->GotoRecord(1);
        table->PutTextByName("NAME", "99999");
        table->WriteRecordAt(1);
        table->Reindex();
        for (const auto& c : cases) {
            const IndexWalk walk = F::Walk(*table->IndexFileAt(1), c.tag.name);
            EXPECT_EQ("", walk.Fault) << c.tag.name;
            ASSERT_EQ(300u, walk.Keys.size()) << c.tag.name;
            EXPECT_EQ(std::make_pair(String(c.first), c.firstRecord), walk.Keys.front()) << c.tag.name;
            if (c.last) {
                EXPECT_EQ(std::make_pair(String(c.last), c.lastRecord), walk.Keys.back()) << c.tag.name;
            }
        }
    }
    F::ExpectReindexed(this->ReadFile(file));
    this->WriteFile(TestFixture::FileOf("r", first) + ".dbf", MakeDbf(0x03, fields, {}));
    this->OpenTag("r", first)->Reindex();
    F::ExpectEmptied(this->ReadFile(file));
    const TagDef& last = tags.back();
    auto emptied = this->OpenTag("r", last.name);
    IndexFolder::Append(*emptied, {{"NAME", "A"}, {"SUM", "5"}});
    IndexFolder::Append(*emptied, {{"NAME", "B"}, {"SUM", "7"}});
    emptied->GotoRecord(grFirst);
    EXPECT_EQ(last.ascending ? 1 : 2, emptied->RecordNumber);
}

// A rebuild whose key no longer makes a tag (the key's field grew past the
// longest key the format holds) names the index and the tag and keeps the
// former file: the tag is not dropped from a new file in silence.
TYPED_TEST(IndexFormat, ReindexOfAKeyThatFailsKeepsTheFormerFile)
{
    using F = TypeParam;
    this->MakeTagged("e", {{"NAME", 'C', 10, 0}}, {" A         ", " B         "}, {{"k", "NAME", nullptr, false, true}});
    const String name = TestFixture::FileOf("e", "k");
    const String former = this->ReadFile(name + F::Ext);
    this->WriteFile(name + ".dbf", MakeDbf(0x03, {{"NAME", 'C', 254, 0}}, {" " + String(254, 'A')}));
    const String message = MessageOf<EPelmiraError>([&] {
        JQO_dBHandler table(this->Path(name + ".dbf"), true, false);
        table.OpenIndexFile(name + F::Ext);
        table.Reindex();
    });
    EXPECT_NE(String::npos, message.find(this->Path(name + F::Ext))) << message;
    EXPECT_NE(String::npos, message.find("тега K")) << message;
    EXPECT_NE(String::npos, message.find("не перестроен")) << message;
    EXPECT_TRUE(former == this->ReadFile(name + F::Ext));
    EXPECT_FALSE(FileExists(this->Path(name + F::Ext + ".new")));
}

// Files the engine wrote, and then changed through its trees, read in order
// in an independent reader (which writes no files of these formats).
TYPED_TEST(IndexFormat, FilesOfTheEngineReadInOrderInAnotherReader)
{
    using F = TypeParam;
    std::vector<String> records;
    auto sum = [](int i) { return FormatFixedText((i - 150) * 1.5, 10, 2); };
    for (int i = 1; i <= 300; ++i)
        records.push_back(Format(" K%.4d     ", (i * 7) % 300) + sum(i));
    this->WriteFile("t.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 10, 2}}, records));
    {
        JQO_dBHandler table(this->Path("t.dbf"), true, false);
        if constexpr (F::SingleOrder) {
            typename F::File names(&table, this->Path(String("names") + F::Ext), true, true, false, true);
            ASSERT_EQ(1, names.AddTag("NAMES", "NAME", false, true, ""));
            typename F::File sums(&table, this->Path(String("sums") + F::Ext), true, true, false, true);
            ASSERT_EQ(1, sums.AddTag("SUMS", "SUMMA", false, true, ""));
        } else {
            typename F::File both(&table, this->Path(String("t") + F::Ext), true, true, false, true);
            ASSERT_EQ(1, both.AddTag("NAMES", "NAME", false, true, ""));
            ASSERT_EQ(1, both.AddTag("SUMS", "SUMMA", false, true, ""));
        }
    }
    {
        JQO_dBHandler table(this->Path("t.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFiles(F::CrossFiles, "NAMES"));
        IndexFolder::Append(table, {{"NAME", "K0150"}, {"SUMMA", "-1000"}});
        table.GotoRecord(2);
        table.PutValueTextByName("NAME", "K9999");
        table.WriteRecordAt(2);
    }
    std::vector<std::pair<String, int>> names;
    std::vector<String> expectedNames, expectedSums;
    for (int i = 1; i <= 301; ++i) {
        names.push_back({i == 301 ? String("K0150") : (i == 2 ? String("K9999") : Format("K%.4d", (i * 7) % 300)), i});
        expectedSums.push_back(Format("%s %d", i == 301 ? String("-1000.00") : Trim(sum(i)), i));
    }
    std::sort(names.begin(), names.end());
    for (const auto& [key, record] : names)
        expectedNames.push_back(Format("%s %d", key, record));
    expectedNames.push_back("OK");
    expectedSums.push_back("OK");
    auto sorted = [](std::vector<String> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    std::vector<String> gotNames = RunHostReader(this->Path(""), "index_cross.pl", "names", F::CrossNames);
    if (F::CrossFinds) {
        // (150 * 7) mod 300 = 150: the key of record 150, and of the appended 301.
        ASSERT_GE(gotNames.size(), 2u);
        EXPECT_EQ("FIND K0150 150", gotNames[gotNames.size() - 2]);
        gotNames.erase(gotNames.end() - 2);
    }
    // Equal keys of a file that is not record-ordered come in any order; the
    // order itself is checked by the engine's own walks and the sums below.
    if (F::EqualKeysInRecordOrder)
        EXPECT_EQ(expectedNames, gotNames);
    else
        EXPECT_EQ(sorted(expectedNames), sorted(gotNames));
    const std::vector<String> gotSums = RunHostReader(this->Path(""), "index_cross.pl", "sums", F::CrossSums);
    EXPECT_EQ(sorted(expectedSums), sorted(gotSums));
    std::vector<double> order;
    for (const String& line : gotSums)
        if (line != "OK")
            order.push_back(std::stod(line.substr(0, line.find(' '))));
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

} // namespace
