// The compound index format: leaf layouts and their bit fields, key
// encodings, the tree the builder writes and the tree that appends,
// changes and deletions leave, damaged files.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <thread>
#include "classlib/core/Format.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/Strings.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_sql.h"
#include "classlib/core/WinApi.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

class CdxIndex : public IndexFolder {
protected:
    // A bare compound file without table, and a character tag of keyLength on it.
    std::unique_ptr<JQobjCDXFile> BareFile()
    {
        return std::make_unique<JQobjCDXFile>(nullptr, Path("bare.cdx"), true, true, false, true);
    }
    static std::unique_ptr<JQobjCDXTag> CharacterTag(JQobjCDXFile& file, Integer keyLength)
    {
        auto tag = std::make_unique<JQobjCDXTag>(&file, -1, "T");
        tag->KeyType = 'C';
        tag->KeyLength = keyLength;
        tag->EntryLength = keyLength + 8;
        tag->MaxKeys = 500 / tag->EntryLength;
        return tag;
    }
    static std::vector<std::unique_ptr<JQobjIndexKeyData>> Keys(const std::vector<std::pair<String, Integer>>& list)
    {
        std::vector<std::unique_ptr<JQobjIndexKeyData>> keys;
        for (const auto& [text, record] : list) {
            auto k = std::make_unique<JQobjIndexKeyData>();
            k->SetString(text);
            k->EntryRecord = k->EntryLink = record;
            keys.push_back(std::move(k));
        }
        return keys;
    }
    static std::vector<const JQobjIndexKeyData*> Pointers(const std::vector<std::unique_ptr<JQobjIndexKeyData>>& keys)
    {
        std::vector<const JQobjIndexKeyData*> p;
        for (const auto& k : keys)
            p.push_back(k.get());
        return p;
    }
    static std::vector<std::pair<String, Integer>> Records(JQO_dBHandler& table, const String& tagName)
    {
        std::vector<std::pair<String, Integer>> out;
        table.SelectTag(tagName, false);
        for (; !table.AtEOF; table.GotoRecord(grNext))
            out.push_back({TrimRight(table.TextByName("NAME")), table.RecordNumber});
        return out;
    }
};

TEST_F(CdxIndex, SeeksPastADeletedMatchFindOnlyTheSameKey)
{
    MakeIndexedTable("d", {{"NAME", 'C', 10, 0}}, SeeksPastDeletedRecords(), {{"NAME", "NAME", nullptr, false, true}});
    auto table = OpenTable("d");
    table->SelectTag("NAME", false);
    ExpectSeeksPastDeleted(*table);
}

TEST_F(CdxIndex, LeafLayoutGrowsWithKeyLengthAndRecordCount)
{
    struct Case {
        Integer keyLength, records;
        bool builder;
        Integer bytes, recordBits, countBits;
    } cases[] = {
        {1, 100, false, 2, 14, 1},       {3, 255, false, 2, 12, 2},     {6, 255, false, 2, 10, 3},
        {10, 255, false, 2, 8, 4},       {10, 256, false, 3, 16, 4},    {10, 65535, true, 3, 16, 4},
        {10, 65536, true, 4, 24, 4},     {20, 1000, false, 3, 14, 5},   {40, 1000, false, 3, 12, 6},
        {100, 100, false, 3, 10, 7},     {128, 1, false, 3, 8, 8},      {240, 300, true, 4, 16, 8},
        {240, 16777216, true, 6, 32, 8},
    };
    auto file = BareFile();
    for (const auto& c : cases) {
        auto tag = CharacterTag(*file, c.keyLength);
        const auto layout = tag->LayoutFor(c.records, c.builder);
        EXPECT_EQ(c.bytes, layout.Bytes) << "key length " << c.keyLength << ", " << c.records << " records";
        EXPECT_EQ(c.recordBits, layout.RecordBits) << "key length " << c.keyLength;
        EXPECT_EQ(c.countBits, layout.CountBits) << "key length " << c.keyLength;
    }
}

TEST_F(CdxIndex, LeafStoresSharedPrefixAndTrailingCountsBitPacked)
{
    auto file = BareFile();
    auto tag = CharacterTag(*file, 3);
    const auto keys = Keys({{"ABC", 1}, {"ABD", 2}, {"ABD", 3}, {"A", 4}, {"", 5}});
    Byte page[512] = {};
    const auto layout = tag->LayoutFor(5, false); // B = 2, R = 12, D = T = 2
    ASSERT_TRUE(tag->EncodeLeaf(Pointers(keys), layout, page));
    // entry = record | duplicates << 12 | trailing << 14, two bytes little-endian
    const unsigned expected[] = {1 | 0 << 12 | 0 << 14, 2 | 2 << 12 | 0 << 14, 3 | 3 << 12 | 0 << 14,
                                 4 | 1 << 12 | 2 << 14, 5 | 0 << 12 | 3 << 14};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(expected[i], page[24 + 2 * i] | page[25 + 2 * i] << 8u) << "entry " << i;
    // Stored bytes from the end of the page backwards: "ABC", "D", then nothing.
    EXPECT_EQ("DABC", String(reinterpret_cast<char*>(page) + 508, 4));
    EXPECT_EQ(488 - 5 * 2 - 4, page[12] | page[13] << 8);
    EXPECT_EQ(12, page[20]);
    EXPECT_EQ(2, page[21]);
    EXPECT_EQ(2, page[22]);
    EXPECT_EQ(2, page[23]);
    EXPECT_EQ(0x0FFFu, page[14] | page[15] << 8u | page[16] << 16u);
    EXPECT_EQ(3, page[18]);
}

TEST_F(CdxIndex, LeavesOfEveryKeyLengthClassDecodeToWhatWasEncoded)
{
    auto file = BareFile();
    std::mt19937 random(3);
    for (Integer keyLength : {1, 3, 6, 10, 20, 40, 100, 200, 240}) {
        for (Integer records : {200, 70000, 20000000}) {
            auto tag = CharacterTag(*file, keyLength);
            std::vector<std::pair<String, Integer>> list;
            String text;
            for (int used = 0; used < 300;) {
                // Keys sharing prefixes, with blanks inside and at the end.
                text = text.substr(0, random() % (text.size() + 1));
                while (static_cast<Integer>(text.size()) < keyLength && random() % 4 != 0)
                    text += "AB C"[random() % 4];
                String key = TrimRight(text);
                if (!list.empty() && key < list.back().first)
                    key = list.back().first;
                list.push_back({key, static_cast<Integer>(random() % records) + 1});
                used += 4 + keyLength;
            }
            std::sort(list.begin(), list.end());
            auto keys = Keys(list);
            auto layout = tag->LayoutFor(records, false);
            std::vector<const JQobjIndexKeyData*> fitting;
            for (const auto& k : keys) {
                fitting.push_back(k.get());
                if (tag->LeafBytes(fitting, layout) > 487) {
                    fitting.pop_back();
                    break;
                }
            }
            Byte page[512] = {};
            page[0] = 3;
            page[2] = static_cast<Byte>(fitting.size());
            std::memset(page + 4, 0xFF, 8);
            ASSERT_TRUE(tag->EncodeLeaf(fitting, layout, page));
            const Integer at = file->AllocatePage();
            file->WritePage(at, page, 512);
            JQobjIndexKey node(tag.get(), 0, nullptr);
            ASSERT_TRUE(tag->ReadNode(at, &node)) << "key length " << keyLength;
            ASSERT_EQ(static_cast<int>(fitting.size()), node.Count());
            for (int i = 0; i < node.Count(); ++i) {
                EXPECT_EQ(fitting[i]->AsString(), node.Entry(i)->AsString()) << "key length " << keyLength << " key " << i;
                EXPECT_EQ(fitting[i]->EntryLink, node.Entry(i)->EntryLink) << "key length " << keyLength;
            }
        }
    }
}

TEST_F(CdxIndex, NumericKeysOrderAsBytesAndTrimOnlyZeros)
{
    auto file = BareFile();
    JQobjCDXTag tag(file.get(), -1, "N");
    tag.KeyType = 'N';
    tag.KeyLength = 8;
    struct Case {
        double value;
        bool trim;
        const char* hex;
    } cases[] = {
        {0, false, "8000000000000000"}, {0, true, "80"}, {-1, true, "400FFFFFFFFFFFFF"},
        {1, true, "BFF0"},             {-0.5, true, "401FFFFFFFFFFFFF"}, {-2, true, "3FFFFFFFFFFFFFFF"},
        {2, true, "C0"},
    };
    for (const auto& c : cases) {
        JQobjIndexKeyData key;
        key.SetFloat(c.value);
        tag.ToIndexForm(&key, c.trim);
        String hex;
        for (Integer i = 0; i < key.Size; ++i)
            hex += Format("%.2X", key.Data[i]);
        EXPECT_EQ(c.hex, hex) << c.value;
    }
}

TEST_F(CdxIndex, GeneralCollationWeighsLettersBeforeCaseAndAccents)
{
    const struct {
        const char* text;
        const char* hex;
    } cases[] = {
        {"a", "60"},     {"A", "60"},         {"ab", "6061"}, {"e\xE9", "6666F0F1"}, {"\xC6", "6066"},
        {"\xDF", "7676"}, {"\x8C", "7266"}, {"1 ", "5711"},  {"\xC9", "66F1"},
    };
    for (const auto& c : cases) {
        String hex;
        for (char ch : JQobjCDXTag::GeneralCollationKey(c.text))
            hex += Format("%.2X", static_cast<Byte>(ch));
        EXPECT_EQ(c.hex, hex) << c.text;
    }
    // A tag of that collation (as other writers make them) orders and seeks by it.
    MakeIndexedTable("g", {{"NAME", 'C', 10, 0}}, {" b", " A", " \xE9", " a", " e"},
                     {{"NAME", "NAME", nullptr, false, true}});
    {
        JQO_dBHandler table(Path("g.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("g.cdx"), false, false, false, true);
        auto* tag = static_cast<JQobjCDXTag*>(cdx.TagByName("NAME"));
        tag->Collation = 2;
        tag->Rebuild();
    }
    auto table = OpenTable("g");
    EXPECT_EQ(2, static_cast<JQobjCDXTag*>(table->IndexFileAt(1)->TagByName("NAME"))->Collation);
    EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"A", 2}, {"a", 4}, {"b", 1}, {"e", 5}, {"\xE9", 3}}),
              Records(*table, "NAME"));
    table->ExactMatch = true;
    EXPECT_TRUE(table->SeekKey("\xC9"));
    EXPECT_EQ(3, table->RecordNumber);
    EXPECT_TRUE(table->SeekKey("a"));
    EXPECT_EQ(2, table->RecordNumber);
}

TEST_F(CdxIndex, BuiltTagsHoldTheRecordsInKeyOrder)
{
    std::vector<String> records;
    const char* names[] = {"Петров", "Иванов", "Сидоров", "Иванов", "Абрамов"};
    for (const char* n : names)
        records.push_back(" " + AnsiToOemString(n));
    MakeIndexedTable("t", {{"NAME", 'C', 20, 0}}, records,
                     {{"NAME", "NAME", nullptr, false, true},
                      {"UNAME", "NAME", nullptr, true, true},
                      {"DNAME", "NAME", nullptr, false, false},
                      {"FNAME", "NAME", "RECNO() <> 2 .AND. RECNO() <> 4", false, true}});
    EXPECT_EQ(1, ReadFile("t.dbf")[28] & 1) << "a file of the table's name is its production index";
    auto table = OpenTable("t");
    auto oem = [](const char* s) { return AnsiToOemString(s); };
    using Rows = std::vector<std::pair<String, Integer>>;
    EXPECT_EQ((Rows{{oem("Абрамов"), 5}, {oem("Иванов"), 2}, {oem("Иванов"), 4}, {oem("Петров"), 1},
                    {oem("Сидоров"), 3}}),
              Records(*table, "NAME"));
    EXPECT_EQ((Rows{{oem("Абрамов"), 5}, {oem("Иванов"), 2}, {oem("Петров"), 1}, {oem("Сидоров"), 3}}),
              Records(*table, "uname"));
    // A descending tag is walked from the end of its ascending keys: equal
    // keys come in falling record order, as other programs give them.
    EXPECT_EQ((Rows{{oem("Сидоров"), 3}, {oem("Петров"), 1}, {oem("Иванов"), 4}, {oem("Иванов"), 2},
                    {oem("Абрамов"), 5}}),
              Records(*table, "DNAME"));
    EXPECT_EQ((Rows{{oem("Абрамов"), 5}, {oem("Петров"), 1}, {oem("Сидоров"), 3}}), Records(*table, "FNAME"));
}

// Keys that join character fields are copied from the record: they equal
// what the expression evaluates to, record for record, built or appended,
// and the tags walk in their byte order. Keys of other shapes evaluate.
TEST_F(CdxIndex, KeysJoiningFieldsAreTheExpressionsValue)
{
    const std::vector<String> records = {" Иванов Мск 12", " Ив     Спб  3", "        Мск  7", " Ivanov    100",
                                         " Иванов      5", " Ян     Мск999", " ИВАНОВ мск  1"};
    const struct {
        const char* tag;
        const char* key;
    } cases[] = {{"NC", "NAME+CITY"}, {"CNC", "CITY+NAME+CITY"}, {"N", "NAME"}, {"NU", "NAME+UPPER(CITY)"},
                 {"NS", "NAME+STR(NUM,3)"}};
    std::vector<TagDef> tags;
    for (const auto& c : cases)
        tags.push_back({c.tag, c.key, nullptr, false, true});
    MakeIndexedTable("t", {{"NAME", 'C', 6, 0}, {"CITY", 'C', 4, 0}, {"NUM", 'N', 3, 0}}, records, tags);
    auto table = OpenTable("t");
    Append(*table, {{"NAME", "Аб"}, {"CITY", "Тмн"}, {"NUM", "4"}});
    Append(*table, {{"NAME", "Ивано"}, {"NUM", "40"}});
    for (const auto& c : cases) {
        auto* tag = table->IndexFileAt(1)->TagByName(c.tag);
        ASSERT_NE(nullptr, tag) << c.tag;
        std::vector<std::pair<String, Integer>> model;
        for (Integer r = 1; r <= table->RecordCount; ++r) {
            table->GotoRecord(r);
            JQobjIndexKeyData key, evaluated;
            bool ok = false;
            tag->EvaluateKey(&key, ok);
            tag->KeyHandler->EvaluateKey(&evaluated);
            EXPECT_EQ(evaluated.AsString(), key.AsString()) << c.tag << ", record " << r;
            EXPECT_EQ(evaluated.Kind, key.Kind) << c.tag << ", record " << r;
            model.push_back({evaluated.AsString(), r});
        }
        std::sort(model.begin(), model.end());
        std::vector<Integer> expected;
        for (const auto& m : model)
            expected.push_back(m.second);
        table->SelectTag(c.tag, false);
        EXPECT_EQ(expected, Order(*table)) << c.tag;
    }
}

// Tags that take fewer keys than there are records still end their leaf
// chain on a written page.
TEST_F(CdxIndex, BuiltTagsOfSomeRecordsLinkOnlyWrittenLeaves)
{
    std::vector<String> records;
    for (int i = 0; i < 3000; ++i)
        records.push_back(Format(" %.6d", i % 1000));
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, records,
                     {{"U", "NAME", nullptr, true, true}, {"F", "NAME", "RECNO() <= 1500", false, true},
                      {"A", "NAME", nullptr, false, true}});
    auto table = OpenTable("t");
    const struct {
        const char* tag;
        std::size_t keys;
    } cases[] = {{"U", 1000}, {"F", 1500}, {"A", 3000}};
    for (const auto& c : cases) {
        auto* tag = static_cast<JQobjCDXTag*>(table->IndexFileAt(1)->TagByName(c.tag));
        const TreeWalk walk = WalkTag(*tag);
        EXPECT_EQ("", walk.Fault) << c.tag;
        EXPECT_EQ(c.keys, walk.Keys.size()) << c.tag;
        EXPECT_GE(walk.Depth, 2) << c.tag;
        // The order backwards is the order forwards reversed.
        table->SelectTag(c.tag, false);
        std::vector<std::pair<String, Integer>> backwards;
        for (table->GotoRecord(grLast); !table->AtBOF; table->GotoRecord(grPrior))
            backwards.push_back({TrimRight(table->TextByName("NAME")), table->RecordNumber});
        std::reverse(backwards.begin(), backwards.end());
        EXPECT_TRUE(walk.Keys == backwards) << c.tag;
    }
}

// Appends, key changes and deletions against an ordered model: after every
// step the tree on disk holds exactly the model's keys in order and every
// structural invariant holds.
TEST_F(CdxIndex, RandomChangesKeepTheTreeEqualToAnOrderedModel)
{
    MakeIndexedTable("m", {{"NAME", 'C', 40, 0}}, {}, {{"ID", "NAME", "!DELETED()", false, true}});
    auto table = OpenTable("m");
    table->SelectTag("ID", false);
    std::mt19937 random(11);
    std::map<Integer, String> live; // record -> key (visible to the tag)
    std::map<Integer, String> all;
    auto randomKey = [&] {
        String s;
        const int n = 5 + random() % 30;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('A' + random() % (i < 2 ? 3 : 26));
        return s;
    };
    JQobjCDXFile* file = static_cast<JQobjCDXFile*>(table->IndexFileAt(1));
    auto* tag = static_cast<JQobjCDXTag*>(file->TagByName("ID"));
    int maxDepth = 0;
    for (int step = 0; step < 1500; ++step) {
        const int op = all.empty() ? 0 : random() % 10;
        if (op < 5) {
            const String key = randomKey();
            Append(*table, {{"NAME", key}});
            all[table->RecordCount] = key;
            live[table->RecordCount] = key;
        } else {
            const Integer n = 1 + static_cast<Integer>(random() % all.size());
            table->GotoRecord(n);
            if (op < 8) {
                const String key = randomKey();
                table->PutTextByName("NAME", key);
                all[n] = key;
                if (live.count(n))
                    live[n] = key;
            } else if (live.count(n)) {
                table->DeleteRecord();
                live.erase(n);
            } else {
                table->RecallRecord();
                live[n] = all[n];
            }
            table->WriteRecordAt(n);
        }
        table->Flush();
        tag->Release();
        const TreeWalk walk = WalkTag(*tag);
        ASSERT_EQ("", walk.Fault) << "step " << step;
        std::vector<std::pair<String, Integer>> expected;
        for (const auto& [record, key] : live)
            expected.push_back({key, record});
        std::sort(expected.begin(), expected.end());
        ASSERT_EQ(expected, walk.Keys) << "step " << step;
        maxDepth = std::max(maxDepth, walk.Depth);
        // The record just written is found by its key (or not at all once deleted).
        const Integer touched = op < 5 ? table->RecordCount : table->RecordNumber;
        table->ExactMatch = true;
        if (live.count(touched)) {
            ASSERT_TRUE(table->SeekKey(live[touched])) << "step " << step;
            EXPECT_EQ(live[touched], TrimRight(table->TextByName("NAME")));
        }
    }
    EXPECT_GE(maxDepth, 3) << "the sequence should grow the tree to three levels";
    // Every live record is found by its key.
    table->ExactMatch = true;
    for (const auto& [record, key] : live) {
        ASSERT_TRUE(table->SeekKey(key)) << key;
        EXPECT_EQ(key, TrimRight(table->TextByName("NAME")));
    }
    // Deleting everything leaves an empty root leaf.
    for (const auto& [record, key] : live) {
        table->GotoRecord(record);
        table->DeleteRecord();
        table->WriteRecordAt(record);
    }
    table->Flush();
    tag->Release();
    const TreeWalk empty = WalkTag(*tag);
    EXPECT_EQ("", empty.Fault);
    EXPECT_TRUE(empty.Keys.empty());
    EXPECT_EQ(1, empty.Depth);
}

// A key put into a tag stands at the tree's first or last entry only when
// its path runs along that edge in every node, root to leaf; a descending
// tag (stored ascending) turns the two round.
TEST_F(CdxIndex, AnInsertedKeyStandsAtTheEdgesItsPathRunsAlong)
{
    std::vector<String> records;
    for (int i = 1; i <= 600; ++i)
        records.push_back(Format(" K%.4d", 2 * i));
    MakeIndexedTable("e", {{"NAME", 'C', 10, 0}}, records,
                     {{"UP", "NAME", nullptr, false, true}, {"DOWN", "NAME", nullptr, false, false}});
    auto table = OpenTable("e");
    auto* file = static_cast<JQobjCDXFile*>(table->IndexFileAt(1));
    // The first leaf's last key, as the root's first separator names it.
    String firstLeafEnd;
    {
        JQobjIndexTag* up = file->TagByName("UP");
        JQobjIndexKey root(up, up->RootPage, nullptr);
        ASSERT_FALSE(root.IsLeaf()) << "the keys should take more than one leaf";
        firstLeafEnd = TrimRight(root.Entry(0)->AsString());
    }
    struct Case {
        const char* tag;
        String key;
        bool atTop, atEnd;
    };
    const Case cases[] = {
        {"UP", "K0000", true, false},       {"UP", "K9999", false, true},   {"UP", "K0601", false, false},
        // After the equal key that ends the first leaf: first in the next
        // leaf, not first in the tree.
        {"UP", firstLeafEnd, false, false},
        {"DOWN", "K0000", false, true},     {"DOWN", "K9999", true, false}, {"DOWN", "K0603", false, false},
    };
    Integer record = 1000;
    for (const Case& c : cases) {
        SCOPED_TRACE(Format("%s %s", c.tag, c.key));
        JQobjIndexTag* tag = file->TagByName(c.tag);
        JQobjIndexKeyData key;
        key.SetString(c.key);
        key.EntryLink = ++record;
        ASSERT_TRUE(tag->InsertKey(&key));
        EXPECT_EQ(c.atTop, tag->AtTop);
        EXPECT_EQ(c.atEnd, tag->AtEnd);
        tag->Release();
    }
    // Last in its leaf, not in the tree: only a split leaves a new key
    // there (a key past a leaf's last one goes to the next leaf). Ten keys
    // put into the first leaf after its 48th overfill it; the tenth is the
    // last the split moves to the new left leaf.
    MakeIndexedTable("s", {{"NAME", 'C', 10, 0}}, records,
                     {{"UP", "NAME", nullptr, false, true}, {"DOWN", "NAME", nullptr, false, false}});
    table = OpenTable("s");
    file = static_cast<JQobjCDXFile*>(table->IndexFileAt(1));
    for (const char* name : {"UP", "DOWN"}) {
        SCOPED_TRACE(name);
        JQobjIndexTag* tag = file->TagByName(name);
        for (int i = 0; i < 10; ++i) {
            JQobjIndexKeyData key;
            key.SetString(Format("K0097%.2d", i));
            key.EntryLink = 1001 + i;
            ASSERT_TRUE(tag->InsertKey(&key));
            EXPECT_FALSE(tag->AtTop) << i;
            EXPECT_FALSE(tag->AtEnd) << i;
        }
        const JQobjIndexKey* leaf = tag->Leaf();
        ASSERT_EQ(leaf->Count() - 1, leaf->Position) << "the last key put in should end its leaf";
        ASSERT_NE(-1, leaf->RightPage) << "a leaf with a right neighbour";
        tag->Release();
    }
    // The first key of an empty tree goes behind every other one: it ends
    // the order and does not begin it.
    MakeIndexedTable("z", {{"NAME", 'C', 10, 0}}, {},
                     {{"UP", "NAME", nullptr, false, true}, {"DOWN", "NAME", nullptr, false, false}});
    table = OpenTable("z");
    file = static_cast<JQobjCDXFile*>(table->IndexFileAt(1));
    for (const Case& c : {Case{"UP", "K0001", false, true}, Case{"DOWN", "K0001", true, false}}) {
        SCOPED_TRACE(Format("%s into an empty tree", c.tag));
        JQobjIndexTag* tag = file->TagByName(c.tag);
        JQobjIndexKeyData key;
        key.SetString(c.key);
        key.EntryLink = 1;
        ASSERT_TRUE(tag->InsertKey(&key));
        EXPECT_EQ(c.atTop, tag->AtTop);
        EXPECT_EQ(c.atEnd, tag->AtEnd);
        tag->Release();
    }
}

// A leaf left changed in memory between appends is written in the layout
// the table's count asks for at write time: when the count passes what the
// record field held (255, 1023, 63 … by key length), a leaf filled under the
// narrower layout is split rather than refused as damaged.
TEST_F(CdxIndex, AFullLeafSplitsWhenTheRecordCountWidensItsLayout)
{
    struct Case {
        Integer keyLength;
        int boundary; // the highest record the narrower layout holds
    };
    for (const Case c : {Case{10, 255}, Case{12, 255}, Case{15, 255}, Case{5, 1023}, Case{20, 63}}) {
        for (unsigned seed = 1; seed <= 4; ++seed) {
            const String name = Format("w%d_%u", static_cast<int>(c.keyLength), seed);
            MakeIndexedTable(name, {{"NAME", 'C', c.keyLength, 0}}, {}, {{"K", "NAME", nullptr, false, true}});
            std::mt19937 random(seed);
            std::vector<String> keys;
            for (int i = 0; i < c.boundary; ++i) {
                String s(static_cast<std::size_t>(c.keyLength), ' ');
                for (auto& ch : s)
                    ch = static_cast<char>('B' + random() % 24);
                keys.push_back(s);
            }
            std::sort(keys.begin(), keys.end());
            auto table = OpenTable(name);
            table->SelectTag("K", false);
            std::vector<std::pair<String, Integer>> expected;
            // Ascending keys leave the rightmost leaf changed and as full as
            // its layout allows; the last record's key goes to another leaf.
            for (const String& key : keys) {
                Append(*table, {{"NAME", key}});
                expected.push_back({key, table->RecordCount});
            }
            const String first(static_cast<std::size_t>(c.keyLength), 'A');
            ASSERT_NO_THROW(Append(*table, {{"NAME", first}})) << name;
            expected.push_back({first, table->RecordCount});
            ASSERT_NO_THROW(table->Flush()) << name;
            std::sort(expected.begin(), expected.end());
            auto* tag = static_cast<JQobjCDXTag*>(static_cast<JQobjCDXFile*>(table->IndexFileAt(1))->TagByName("K"));
            tag->Release();
            const TreeWalk walk = WalkTag(*tag);
            ASSERT_EQ("", walk.Fault) << name;
            ASSERT_EQ(expected, walk.Keys) << name;
        }
    }
}

TEST_F(CdxIndex, ARootLeafWidenedWithoutANewKeySplitsWhenWritten)
{
    // Only the count grows (a unique tag refuses the key, a condition
    // leaves the record out), yet the root leaf is written one byte wider
    // an entry: it must split in place, not be dropped.
    struct Case {
        const char* name;
        TagDef tag;
        bool duplicate; // the extra records repeat a key, or fail the condition
    };
    const Case cases[] = {
        {"unique", {"K", "NAME", nullptr, true, true}, true},
        {"condition", {"K", "NAME", "KEEP = 'Y'", false, true}, false},
    };
    constexpr int narrowLimit = 63; // records a 20-byte key's narrowest leaf layout holds
    for (const Case& c : cases) {
        int overflowed = 0;
        for (unsigned letters = 4; letters <= 7; ++letters) {
            const String name = Format("%s%u", c.name, letters);
            MakeIndexedTable(name, {{"NAME", 'C', 20, 0}, {"KEEP", 'C', 1, 0}}, {}, {c.tag});
            std::mt19937 random(letters);
            std::set<String> names;
            while (names.size() < static_cast<std::size_t>(narrowLimit)) {
                String s(20, ' ');
                for (unsigned i = 0; i < letters; ++i)
                    s[i] = static_cast<char>('B' + random() % 24);
                names.insert(s);
            }
            std::vector<String> shuffled(names.begin(), names.end());
            std::shuffle(shuffled.begin(), shuffled.end(), random);
            auto table = OpenTable(name);
            table->SelectTag("K", false);
            std::vector<std::pair<String, Integer>> expected;
            for (const String& key : shuffled) {
                Append(*table, {{"NAME", key}, {"KEEP", "Y"}});
                expected.push_back({TrimRight(key), table->RecordCount});
            }
            auto* tag = static_cast<JQobjCDXTag*>(static_cast<JQobjCDXFile*>(table->IndexFileAt(1))->TagByName("K"));
            if (!tag->Root || !tag->Root->IsLeaf())
                continue; // the keys did not fit one leaf: no root leaf to widen
            for (int i = 0; i < 8; ++i) {
                String key = shuffled[i];
                if (!c.duplicate)
                    key[0] = 'A'; // a new key, left out by the condition
                Append(*table, {{"NAME", key}, {"KEEP", "N"}});
            }
            ASSERT_NO_THROW(table->Flush()) << name;
            tag->Release();
            const TreeWalk walk = WalkTag(*tag);
            overflowed += walk.Depth > 1;
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ("", walk.Fault) << name;
            ASSERT_EQ(expected, walk.Keys) << name;
        }
        EXPECT_GT(overflowed, 0) << c.name << ": no case filled the root leaf";
    }
}

TEST_F(CdxIndex, ASmallPageCacheWritesTheSameFileAsALargeOne)
{
    // With a cache of a few pages, pages leave it all the time and dirty
    // ones are written on the way out (with their dirty neighbours): after
    // the same changes the file is the same byte for byte as when every
    // page stayed in memory, and the tree holds what the changes left.
    String files[2];
    Integer writes[2] = {};
    const std::size_t pages[2] = {JQobjIndexFile::DefaultCachePages, 6};
    for (int run = 0; run < 2; ++run) {
        const String name = run == 0 ? "big" : "small";
        MakeIndexedTable(name, {{"NAME", 'C', 40, 0}}, {}, {{"ID", "NAME", "!DELETED()", false, true}});
        auto table = OpenTable(name);
        table->SelectTag("ID", false);
        JQobjIndexFile* file = table->IndexFileAt(1);
        file->CachePages = pages[run];
        const std::map<Integer, String> keys = RandomNameChanges(*table, 5, 3000);
        table->Flush();
        auto* tag = file->TagByName("ID");
        tag->Release();
        const TreeWalk walk = WalkTag(*static_cast<JQobjCDXTag*>(tag));
        ASSERT_EQ("", walk.Fault) << name;
        std::vector<std::pair<String, Integer>> expected;
        for (const auto& [record, key] : keys)
            expected.push_back({key, record});
        std::sort(expected.begin(), expected.end());
        ASSERT_TRUE(expected == walk.Keys) << name;
        EXPECT_GE(walk.Depth, 3) << name;
        writes[run] = file->PageWrites();
        table.reset();
        files[run] = ReadFile(name + ".cdx");
    }
    EXPECT_GT(writes[1], 10 * writes[0]) << "pages should have left the small cache dirty";
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(CdxIndex, LeavesChangedInTheirBytesWriteWhatDecodingThemWholeWrites)
{
    // The same random appends, key changes, deletions and recalls, once
    // with leaves searched and changed in their page bytes and once with
    // every leaf decoded whole: the files are the same byte for byte and
    // the tags walk the same. The keys share prefixes, hold blanks and a
    // byte below the blank, some are empty, one tag's come in key order;
    // the record numbers outgrow the narrow leaf layouts of each tag.
    const std::vector<TagDef> tags = {{"ID", "NAME", "!DELETED()", false, true},
                                      {"NUM", "N", "", false, true},
                                      {"HEAD", "LEFT(NAME,6)", "", true, false},
                                      {"ORDER", "STR(RECNO(),8)", "", false, true}};
    String files[2];
    std::vector<std::pair<String, Integer>> orders[2][4];
    for (int run = 0; run < 2; ++run) {
        const String name = run == 0 ? "packed" : "decoded";
        MakeIndexedTable(name, {{"NAME", 'C', 40, 0}, {"N", 'N', 10, 0}}, {}, tags);
        auto table = OpenTable(name);
        auto* file = static_cast<JQobjCDXFile*>(table->IndexFileAt(1));
        file->PackedLeaves = run == 0;
        table->SelectTag("ID", false);
        std::mt19937 random(23);
        auto randomName = [&] {
            String key;
            for (int i = 0, n = static_cast<int>(random() % 31); i < n; ++i)
                key += "AAB C\x1F"[random() % 6];
            return key;
        };
        auto randomNumber = [&] { return String(std::to_string(static_cast<int>(random() % 2001) - 1000)); };
        for (int step = 0; step < 2500; ++step) {
            const unsigned op = table->RecordCount == 0 ? 0 : random() % 20;
            if (op < 12) {
                Append(*table, {{"NAME", randomName()}, {"N", randomNumber()}});
                continue;
            }
            const Integer n = 1 + static_cast<Integer>(random() % table->RecordCount);
            table->GotoRecord(n);
            if (op < 17) {
                table->PutTextByName("NAME", randomName());
                table->PutTextByName("N", randomNumber());
            } else if (op < 19) {
                table->DeleteRecord();
            } else {
                table->RecallRecord();
            }
            table->WriteRecordAt(n);
        }
        table->Flush();
        for (std::size_t t = 0; t < tags.size(); ++t) {
            table->SelectTag(tags[t].name, false);
            for (table->GotoRecord(grFirst); !table->AtEOF; table->GotoRecord(grNext))
                orders[run][t].push_back({table->TextByName("NAME") + table->TextByName("N"), table->RecordNumber});
        }
        auto* id = static_cast<JQobjCDXTag*>(file->TagByName("ID"));
        id->Release();
        const TreeWalk walk = WalkTag(*id);
        ASSERT_EQ("", walk.Fault) << name;
        EXPECT_GE(walk.Depth, 3) << name;
        id->ForgetNodes(); // the leaf sought is read from its page
        table->SelectTag("ID", false);
        table->ExactMatch = false;
        table->SeekKey("AB");
        EXPECT_EQ(run == 0, id->Leaf() && id->Leaf()->Packed) << name << ": how the leaf sought is held";
        table.reset();
        files[run] = ReadFile(name + ".cdx");
    }
    for (std::size_t t = 0; t < tags.size(); ++t) {
        EXPECT_GT(orders[0][t].size(), 1000u) << tags[t].name;
        EXPECT_TRUE(orders[0][t] == orders[1][t]) << tags[t].name;
    }
    EXPECT_TRUE(files[0] == files[1]);
}

TEST_F(CdxIndex, HeadersOfDirectoryAndTagsAreLaidOutByteForByte)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}, {"SUMMA", 'N', 8, 2}}, {" a", " b"},
                     {{"name", "NAME", "SUMMA > 0", true, false}});
    const String f = ReadFile("t.cdx");
    auto le16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<Byte>(f[at]) | static_cast<Byte>(f[at + 1]) << 8);
    };
    // The directory: two pages at 0, its root leaf behind them.
    EXPECT_EQ(1024u, GetLE32(f, 0));
    EXPECT_EQ(0u, GetLE32(f, 4));
    EXPECT_EQ(10u, le16(12));
    EXPECT_EQ(0xE0, static_cast<Byte>(f[14]));
    EXPECT_EQ(1, f[15]);
    EXPECT_EQ(0u, le16(502));
    EXPECT_EQ(0u, le16(504));
    EXPECT_EQ(1u, le16(506));
    EXPECT_EQ(1u, le16(510));
    // The tag's header right behind: unique, FOR, descending, both expressions.
    const std::size_t tag = 1536;
    EXPECT_EQ(0u, GetLE32(f, tag + 4));
    EXPECT_EQ(10u, le16(tag + 12));
    EXPECT_EQ(0x69, static_cast<Byte>(f[tag + 14]));
    EXPECT_EQ(1, f[tag + 15]);
    EXPECT_EQ(String(8, '\0'), f.substr(tag + 494, 8));
    EXPECT_EQ(1u, le16(tag + 502));
    EXPECT_EQ(5u, le16(tag + 504));
    EXPECT_EQ(10u, le16(tag + 506));
    EXPECT_EQ(5u, le16(tag + 510));
    EXPECT_EQ(String("NAME\0SUMMA > 0\0", 16), f.substr(tag + 512, 16));
    EXPECT_EQ(String(478, '\0'), f.substr(tag + 16, 478));
    // The directory's leaf holds the tag's name and header offset.
    EXPECT_EQ(3, f[1024]);
    EXPECT_EQ(1u, le16(1024 + 2));
    EXPECT_EQ("NAME", f.substr(1536 - 4, 4));
}

TEST_F(CdxIndex, TheDirectoryChangeCounterCountsEveryRecordWrite)
{
    // A shared file shows each change to others at once; an exclusive one
    // (which nobody else can open meanwhile) at the latest when it closes.
    for (const bool shared : {false, true}) {
        SCOPED_TRACE(shared ? "shared" : "exclusive");
        MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" a"}, {{"name", "NAME", nullptr, false, true}});
        const Cardinal before = GetLE32(ReadFile("t.cdx"), 8);
        {
            auto table = OpenTable("t", shared);
            for (const char* name : {"b", "c", "d"})
                Append(*table, {{"NAME", name}});
            if (shared) {
                EXPECT_EQ(before + 3, GetLE32(ReadFile("t.cdx"), 8));
            }
            table->GotoRecord(1);
            table->PutValueTextByName("NAME", "e");
            table->WriteRecordAt(1);
        }
        EXPECT_EQ(before + 4, GetLE32(ReadFile("t.cdx"), 8));
        auto table = OpenTable("t");
        EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"b", 2}, {"c", 3}, {"d", 4}, {"e", 1}}),
                  Records(*table, "NAME"));
    }
}

TEST_F(CdxIndex, SmallFilesGetANewDirectoryAndDamagedHeadersAreRefused)
{
    WriteFile("t.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {" A"}));
    WriteFile("t.cdx", String(512, '\0'));
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFile("t.cdx"));
        EXPECT_EQ(0, table.IndexFileAt(1)->TagCount());
    }
    EXPECT_EQ(1536, static_cast<int>(ReadFile("t.cdx").size())); // directory header and its empty root
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("t.cdx"), false, false, false, true);
        EXPECT_EQ(1, cdx.AddTag("name", "NAME", false, true, ""));
        EXPECT_EQ(0, cdx.AddTag("bad", "NAME + 1", false, true, "")); // no key: no tag
    }
    String damaged = ReadFile("t.cdx");
    damaged[0] = 7; // the directory's root offset no longer a page
    WriteFile("t.cdx", damaged);
    JQO_dBHandler table(Path("t.dbf"), true, false);
    EXPECT_EQ("Index file " + Path("t.cdx") + " is corrupted (смещение 0)",
              MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); }));
    EXPECT_EQ(nullptr, table.IndexFileAt(1));
}

// A damaged tag header, or a directory entry linking to no header, is
// refused at opening with the offset of the header or of the directory's
// node that holds the bad link.
TEST_F(CdxIndex, DamagedHeadersAndDirectoryEntriesNameTheirOffset)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" A", " B"}, {{"NAME", "NAME", nullptr, false, true}});
    const String good = ReadFile("t.cdx");
    const unsigned directoryRoot = GetLE32(good, 0);
    const unsigned header = 1536; // the tag's header follows the directory's header and root
    ASSERT_EQ(3u, static_cast<unsigned>(good[directoryRoot])); // the directory is a single leaf, its root
    const struct {
        const char* what;
        std::function<void(String&)> damage;
        unsigned at;
    } cases[] = {
        {"tag root off the page grid", [&](String& f) { PutLE32(f, header, 3000); }, header},
        {"tag root past the end", [&](String& f) { PutLE32(f, header, 0x7FFFFE00); }, header},
        {"tag key length 0", [&](String& f) { f[header + 12] = f[header + 13] = 0; }, header},
        // The first directory entry's record bits hold the header's offset.
        {"header link off the page grid", [&](String& f) { f[directoryRoot + 24] |= 1; }, directoryRoot},
        {"directory root past the end", [&](String& f) { PutLE32(f, 0, 0x7FFFFE00); }, 0},
    };
    for (const auto& c : cases) {
        String damaged = good;
        c.damage(damaged);
        WriteFile("t.cdx", damaged);
        JQO_dBHandler table(Path("t.dbf"), true, false);
        EXPECT_EQ("Index file " + Path("t.cdx") + " is corrupted (смещение " + std::to_string(c.at) + ")",
                  MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); }))
            << c.what;
        EXPECT_EQ(nullptr, table.IndexFileAt(1)) << c.what;
    }
}

TEST_F(CdxIndex, DamagedNodesRaiseTheEngineErrorAndAreNotWritten)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, records, {{"NAME", "NAME", nullptr, false, true}});
    const String good = ReadFile("t.cdx");
    // The damaged page: the root (an interior node) or its first child (a leaf).
    enum Place { Root, Leaf };
    struct Case {
        const char* what;
        std::function<void(String&, unsigned root)> damage;
        Place at;
    } cases[] = {
        // A bad link is damage of the node holding it, not of where it points.
        {"child offset off the page grid", [](String& f, unsigned root) { PutBE32(f, root + 12 + 10 + 4, 0x801); }, Root},
        {"child offset past the end", [](String& f, unsigned root) { PutBE32(f, root + 12 + 10 + 4, 0x7FFFFE00); }, Root},
        {"child pointing at its parent", [](String& f, unsigned root) { PutBE32(f, root + 12 + 10 + 4, root); }, Root},
        {"key count beyond the page", [](String& f, unsigned root) { f[root + 2] = '\x7F'; }, Root},
        {"leaf bit fields too wide", [](String& f, unsigned root) {
             const unsigned leaf = GetBE32(f, root + 12 + 10 + 4);
             f[leaf + 23] = 9;
         }, Leaf},
        {"leaf key bytes beyond the area", [](String& f, unsigned root) {
             const unsigned leaf = GetBE32(f, root + 12 + 10 + 4);
             f[leaf + 2] = '\x70';
         }, Leaf},
        {"leaf right sibling off the page grid", [](String& f, unsigned root) {
             const unsigned leaf = GetBE32(f, root + 12 + 10 + 4);
             PutLE32(f, leaf + 8, 0x801);
         }, Leaf},
        {"interior node without keys", [](String& f, unsigned root) { f[root + 2] = f[root + 3] = 0; }, Root},
        {"leaf key count lowered", [](String& f, unsigned root) {
             const unsigned leaf = GetBE32(f, root + 12 + 10 + 4);
             f[leaf + 2] = static_cast<char>(f[leaf + 2] - 1);
         }, Leaf},
        {"leaf record mask narrower than its bits", [](String& f, unsigned root) {
             const unsigned leaf = GetBE32(f, root + 12 + 10 + 4);
             f[leaf + 15] = 0;
         }, Leaf},
        {"leaf duplicate mask wrong", [](String& f, unsigned root) {
             const unsigned leaf = GetBE32(f, root + 12 + 10 + 4);
             f[leaf + 18] = static_cast<char>(f[leaf + 18] >> 1);
         }, Leaf},
    };
    for (const auto& c : cases) {
        String damaged = good;
        // The tag's header is the first directory entry: its root is an interior node.
        const unsigned header = 1536;
        const unsigned root = GetLE32(damaged, header);
        const unsigned at = c.at == Root ? root : GetBE32(good, root + 12 + 10 + 4);
        c.damage(damaged, root);
        WriteFile("t.cdx", damaged);
        {
            auto table = OpenTable("t");
            table->SelectTag("", false);
            EXPECT_EQ("Index file " + Path("t.cdx") + " is corrupted (смещение " + std::to_string(at) + ")",
                      MessageOf<EPelmiraError>([&] {
                          table->SelectTag("NAME", false);
                          table->SeekKey("00150");
                          table->GotoRecord(5);
                          table->PutTextByName("NAME", "zzz");
                          table->WriteRecordAt(5);
                      })) << c.what;
        }
        EXPECT_TRUE(damaged == ReadFile("t.cdx")) << c.what << ": the damaged file was written to";
    }
}

// An index file found damaged while the table is written misses that
// change and every later one: the table stays marked, so that the next
// open refuses the file when shared and rebuilds it alone.
TEST_F(CdxIndex, AnIndexDamagedDuringAWriteLeavesTheTableMarked)
{
    std::vector<String> records;
    for (int i = 0; i < 300; ++i)
        records.push_back(Format(" %.5d", i));
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, records, {{"NAME", "NAME", nullptr, false, true}});
    String damaged = ReadFile("t.cdx");
    const unsigned root = GetLE32(damaged, 1536);
    damaged[GetBE32(damaged, root + 12 + 10 + 4) + 23] = 9; // the first leaf's bit fields too wide
    WriteFile("t.cdx", damaged);
    {
        auto table = OpenTable("t");
        table->SelectTag("", false);
        table->GotoRecord(5);
        table->PutTextByName("NAME", "zzz");
        EXPECT_THROW(table->WriteRecordAt(5), EPelmiraError);
        // Its key goes to an undamaged leaf, and is dropped with the file's changes.
        Append(*table, {{"NAME", "zzy"}});
    }
    {
        JQO_dBHandler shared(Path("t.dbf"), false, true);
        EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDateFlag, Path("t.cdx"), Path("t.dbf")),
                  MessageOf<EPelmiraError>([&] { shared.OpenIndexFile("t.cdx"); }));
    }
    auto table = OpenTable("t");
    const auto listed = Records(*table, "NAME");
    ASSERT_EQ(301u, listed.size());
    EXPECT_EQ((std::pair<String, Integer>{"zzy", 301}), listed[299]);
    EXPECT_EQ((std::pair<String, Integer>{"zzz", 5}), listed[300]);
}

// An index file closed while this table object went on writing records,
// then opened again, misses those records however close its date is to
// the table's: rebuilt when alone, refused when shared.
TEST_F(CdxIndex, AnIndexReopenedAfterWritesWithoutItIsNotUsedAsItIs)
{
    for (const bool shared : {false, true}) {
        const String name = shared ? "shared" : "alone";
        MakeIndexedTable(name, {{"NAME", 'C', 10, 0}}, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
        JQO_dBHandler table(Path(name + ".dbf"), true, shared);
        ASSERT_EQ(0, table.OpenIndexFile(name + ".cdx"));
        table.CloseIndexFiles();
        Append(table, {{"NAME", "a"}});
        if (shared) {
            EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDate, Path(name + ".cdx"), Path(name + ".dbf")),
                      MessageOf<EPelmiraError>([&] { table.OpenIndexFile(name + ".cdx"); }));
            continue;
        }
        ASSERT_EQ(0, table.OpenIndexFile(name + ".cdx"));
        table.SelectTag("NAME", false);
        table.GotoRecord(grFirst);
        EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"a", 3}, {"b", 1}, {"c", 2}}), Records(table, "NAME"));
    }
}

// A shared table opened clean, then left unclean by another writer stopped
// meanwhile (a record past the count, or the flag of changes under way):
// an index file opened afterwards is judged by the header as it is then.
TEST_F(CdxIndex, AnIndexOpenedLaterIsJudgedByTheTableAsItIsThen)
{
    const std::vector<DbfFieldSpec> fields = {{"NAME", 'C', 10, 0}};
    const int headerLength = 32 + 32 + 1;
    const struct {
        const char* what;
        int offset; // where the stopped writer's bytes go; -1 for none
        String bytes;
        const char* message;
    } cases[] = {
        {"nothing changed", -1, "", nullptr},
        {"a record past the count", headerLength + 2 * RecordLengthOf(fields), " zz        ", jq6_cnst::SIndexOutOfDate},
        {"the flag of changes under way", 30, "\x01", jq6_cnst::SIndexOutOfDateFlag},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeIndexedTable("t", fields, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
        JQO_dBHandler table(Path("t.dbf"), true, true);
        if (c.offset >= 0) {
            TFileStream f(Path("t.dbf"), fmOpenReadWrite | fmShareDenyNone);
            f.Seek(c.offset, soBeginning);
            f.WriteBuffer(c.bytes.data(), static_cast<Int64>(c.bytes.size()));
        }
        const String message = MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); });
        EXPECT_EQ(c.message ? Format(c.message, Path("t.cdx"), Path("t.dbf")) : String(), message);
    }
}

// A writer whose append stops between its keys and its header (with the
// header lock held) until told to go on.
class PausedAppender : public JQO_dBHandler {
public:
    using JQO_dBHandler::JQO_dBHandler;
    void StatusUpdate(int code, Integer value) override
    {
        JQO_dBHandler::StatusUpdate(code, value);
        if (code != stAfterWrite)
            return;
        SetEvent(midAppend);
        WaitForSingleObject(goOn, 30000);
    }
    HANDLE midAppend = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE goOn = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ~PausedAppender() override
    {
        CloseHandle(midAppend);
        CloseHandle(goOn);
    }
};

// A shared handle holding a record lock opens an index file while another
// writer is amid an append: it waits for that writer's header lock only,
// and finds the table clean once the append is done.
TEST_F(CdxIndex, AnIndexOpenedUnderARecordLockWaitsOnlyForAnotherWritersAppend)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
    JQO_dBHandler table(Path("t.dbf"), true, true);
    table.GotoRecord(1);
    ASSERT_TRUE(table.LockRecord());
    PausedAppender other(Path("t.dbf"), true, true);
    ASSERT_EQ(0, other.OpenIndexFile("t.cdx"));
    std::thread appender([&] { Append(other, {{"NAME", "a"}}); });
    TScopeExit joined([&] {
        SetEvent(other.goOn);
        appender.join();
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(other.midAppend, 30000));
    // The other writer goes on a moment after the open has begun.
    std::thread release([&] {
        Sleep(500);
        SetEvent(other.goOn);
    });
    const DWORD started = GetTickCount();
    const String message = MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); });
    const DWORD took = GetTickCount() - started;
    release.join();
    EXPECT_EQ("", message);
    EXPECT_LT(took, static_cast<DWORD>(LockWaitMs)) << "waited for its own record lock";
    ASSERT_EQ("", message);
    table.ReleaseLock();
    table.SelectTag("NAME", false);
    EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"a", 3}, {"b", 1}, {"c", 2}}), Records(table, "NAME"));
}

// A writer under its table lock appends while another shared writer waits
// to append: that one waits for the header holding no index lock, so the
// first goes on at once, and the second appends once the table lock goes.
TEST_F(CdxIndex, AWriterWaitingToAppendHoldsNoIndexLockTheTableLockHolderNeeds)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
    {
        JQO_dBHandler holder(Path("t.dbf"), true, true);
        ASSERT_EQ(0, holder.OpenIndexFile("t.cdx"));
        JQO_dBHandler waiter(Path("t.dbf"), true, true);
        ASSERT_EQ(0, waiter.OpenIndexFile("t.cdx"));
        ASSERT_TRUE(holder.LockTable());
        String waiterError = "did not append";
        std::thread second([&] { waiterError = MessageOf<EPelmiraError>([&] { Append(waiter, {{"NAME", "w"}}); }); });
        TScopeExit joined([&] {
            if (holder.FileLocked)
                holder.ReleaseLock();
            second.join();
        });
        Sleep(300); // the other writer is waiting by now
        const DWORD started = GetTickCount();
        EXPECT_EQ("", MessageOf<EPelmiraError>([&] { Append(holder, {{"NAME", "a"}}); }));
        const DWORD took = GetTickCount() - started;
        EXPECT_LT(took, static_cast<DWORD>(LockWaitMs / 2)) << "the table lock's holder waited for an index lock";
        holder.ReleaseLock();
        second.join();
        joined.Dismiss();
        EXPECT_EQ("", waiterError);
    }
    JQO_dBHandler shared(Path("t.dbf"), false, true);
    ASSERT_EQ(0, shared.OpenIndexFile("t.cdx"));
    shared.SelectTag("NAME", false);
    EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"a", 3}, {"b", 1}, {"c", 2}, {"w", 4}}),
              Records(shared, "NAME"));
}

// A writer that takes its index lock first and then waits for the header
// (as other programs do) meets one of this engine about to append: that
// one holds neither lock while it waits, so the first gets the header at
// once, and the append goes on when it is done.
class IndexLockFirstWriter : public JQO_dBHandler {
public:
    using JQO_dBHandler::JQO_dBHandler;
    using JQO_dBaseDBF::LockHeaderForAppend;
    using JQO_dBaseDBF::ReleaseHeaderForAppend;
};

TEST_F(CdxIndex, AWriterWaitingToAppendHoldsNoHeaderLockAWriterHoldingItsIndexLockNeeds)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
    {
        JQO_dBHandler writer(Path("t.dbf"), true, true);
        ASSERT_EQ(0, writer.OpenIndexFile("t.cdx"));
        IndexLockFirstWriter other(Path("t.dbf"), true, true);
        ASSERT_EQ(0, other.OpenIndexFile("t.cdx"));
        other.IndexFileAt(1)->LockIndexFile();
        TScopeExit indexUnlocked([&] { other.IndexFileAt(1)->UnlockIndexFile(); });
        String writerError = "did not append";
        std::thread appender([&] { writerError = MessageOf<EPelmiraError>([&] { Append(writer, {{"NAME", "a"}}); }); });
        TScopeExit joined([&] { appender.join(); });
        Sleep(300); // the writer is waiting by now
        const DWORD started = GetTickCount();
        EXPECT_EQ("", MessageOf<EPelmiraError>([&] { other.ReleaseHeaderForAppend(other.LockHeaderForAppend()); }));
        const DWORD took = GetTickCount() - started;
        EXPECT_LT(took, static_cast<DWORD>(LockWaitMs / 2)) << "the writer waited holding the header";
        indexUnlocked.Dismiss();
        other.IndexFileAt(1)->UnlockIndexFile();
        joined.Dismiss();
        appender.join();
        EXPECT_EQ("", writerError);
    }
    JQO_dBHandler shared(Path("t.dbf"), false, true);
    ASSERT_EQ(0, shared.OpenIndexFile("t.cdx"));
    EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"a", 3}, {"b", 1}, {"c", 2}}), Records(shared, "NAME"));
}

// A shared writer holding its table lock long after its last change: the
// header waits for the lock's release, a flush or the close, and is dated
// then; on each of those roads the index files are dated after it, so
// that no later open finds them older than the table.
TEST_F(CdxIndex, ATableLockHeldLongAfterTheLastChangeLeavesTheIndexCurrent)
{
    const struct {
        const char* road;
        std::function<void(std::unique_ptr<JQO_dBHandler>&)> end;
    } cases[] = {
        {"the lock released", [](auto& table) { table->ReleaseLock(); }},
        {"a flush, then the release",
         [](auto& table) {
             table->Flush();
             table->ReleaseLock();
         }},
        {"index files closed, then the table (as the data set closes)",
         [](auto& table) {
             table->CloseIndexFiles();
             table->Close();
         }},
        {"the table closed with its index files", [](auto& table) { table->Close(); }},
        {"the table destroyed", [](auto& table) { table.reset(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.road);
        MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
        {
            auto table = std::make_unique<JQO_dBHandler>(Path("t.dbf"), true, true);
            ASSERT_EQ(0, table->OpenIndexFile("t.cdx"));
            ASSERT_TRUE(table->LockTable());
            Append(*table, {{"NAME", "a"}});
            // The lock held ten seconds since: the index file dated as then.
            FILETIME now{};
            GetSystemTimeAsFileTime(&now);
            ULARGE_INTEGER then{};
            then.LowPart = now.dwLowDateTime;
            then.HighPart = now.dwHighDateTime;
            then.QuadPart -= 10ull * 10000000u;
            const FILETIME dated{then.LowPart, then.HighPart};
            HANDLE index = CreateFileA(Path("t.cdx").c_str(), FILE_WRITE_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(INVALID_HANDLE_VALUE, index);
            EXPECT_TRUE(SetFileTime(index, nullptr, nullptr, &dated));
            CloseHandle(index);
            c.end(table);
        }
        JQO_dBHandler shared(Path("t.dbf"), false, true);
        const String message = MessageOf<EPelmiraError>([&] { shared.OpenIndexFile("t.cdx"); });
        EXPECT_EQ("", message);
        if (!message.empty())
            continue;
        shared.SelectTag("NAME", false);
        EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"a", 3}, {"b", 1}, {"c", 2}}), Records(shared, "NAME"));
    }
}

// A shared writer under its table lock appends, its header waiting for
// the lock's release, and opens another index file: that file missed the
// append and is refused, but the waiting header is the writer's own, not
// another's stopped one, so the file it kept up is taken again later.
TEST_F(CdxIndex, AWritersOwnWaitingHeaderIsNoUncleanTableToItsIndexOpens)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" b", " c"}, {{"NAME", "NAME", nullptr, false, true}});
    ASSERT_TRUE(CopyFileA(Path("t.cdx").c_str(), Path("u.cdx").c_str(), FALSE));
    {
        JQO_dBHandler table(Path("t.dbf"), true, true);
        ASSERT_EQ(0, table.OpenIndexFile("t.cdx"));
        ASSERT_TRUE(table.LockTable());
        Append(table, {{"NAME", "a"}});
        EXPECT_EQ(Format(jq6_cnst::SIndexOutOfDate, Path("u.cdx"), Path("t.dbf")),
                  MessageOf<EPelmiraError>([&] { table.OpenIndexFile("u.cdx"); }));
        table.ReleaseLock();
        table.CloseIndexFiles();
        EXPECT_EQ("", MessageOf<EPelmiraError>([&] { table.OpenIndexFile("t.cdx"); }));
    }
    JQO_dBHandler shared(Path("t.dbf"), false, true);
    ASSERT_EQ("", MessageOf<EPelmiraError>([&] { shared.OpenIndexFile("t.cdx"); }));
    EXPECT_EQ((std::vector<std::pair<String, Integer>>{{"a", 3}, {"b", 1}, {"c", 2}}), Records(shared, "NAME"));
}

// A tag header whose key or FOR expression is damaged, or cannot be
// evaluated, gives the engine's error naming the index file.
TEST_F(CdxIndex, DamagedHeaderExpressionsNameTheIndexFile)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 0}}, {" A         1"},
                     {{"NAME", "NAME", nullptr, false, true}});
    const String good = ReadFile("t.cdx");
    const unsigned expression = 1536 + 512; // the first tag's header follows the directory's
    ASSERT_EQ("NAME", good.substr(expression, 4));
    for (const char* text : {"NAME+", "(NAME", "N/0", "NAME+1"}) {
        String damaged = good;
        std::memset(damaged.data() + expression, 0, 8);
        std::memcpy(damaged.data() + expression, text, std::strlen(text));
        WriteFile("t.cdx", damaged);
        JQO_dBHandler table(Path("t.dbf"), true, false);
        // A text that does not parse or whose operands do not fit is damage
        // of the header; one that fails only on the record's values is not.
        const bool damage = std::strcmp(text, "N/0") != 0;
        EXPECT_EQ("Index file " + Path("t.cdx") + " is corrupted" + (damage ? " (смещение 1536)" : ""),
                  MessageOf<Exception>([&] { table.OpenIndexFile("t.cdx"); }))
            << text;
    }
}

// A descending tag as other programs write it (keys ascending, the flag in
// its header) walks, seeks and takes updates here without stale keys.
TEST_F(CdxIndex, DescendingTagsOfOtherProgramsWalkSeekAndUpdate)
{
    std::vector<String> records;
    for (int i = 1; i <= 200; ++i)
        records.push_back(Format(" K%.4d", (i * 37) % 100));
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, records, {{"NAME", "NAME", nullptr, false, true}});
    String file = ReadFile("t.cdx");
    const unsigned header = 1536; // the first tag's header
    ASSERT_EQ(0, file[header + 502]);
    file[header + 502] = 1; // what the other program writes for a descending tag
    WriteFile("t.cdx", file);

    auto table = OpenTable("t");
    std::vector<String> values(201);
    for (int i = 1; i <= 200; ++i)
        values[static_cast<std::size_t>(i)] = Format("K%.4d", (i * 37) % 100);
    auto expected = [&] {
        std::vector<std::pair<String, Integer>> rows;
        for (int i = 1; i <= 200; ++i)
            rows.push_back({values[static_cast<std::size_t>(i)], i});
        std::sort(rows.rbegin(), rows.rend()); // from the end of the ascending order
        return rows;
    };
    EXPECT_EQ(expected(), Records(*table, "NAME"));
    table->ExactMatch = true;
    ASSERT_TRUE(table->SeekKey("K0050"));
    EXPECT_EQ("K0050", TrimRight(table->TextByName("NAME")));
    EXPECT_FALSE(table->SeekKey("K0050X"));
    for (int step = 0; step < 1500; ++step) {
        const int record = 1 + (step * 53) % 200;
        values[static_cast<std::size_t>(record)] = Format("K%.4d", (step * 31 + 7) % 150);
        table->GotoRecord(record);
        table->PutValueTextByName("NAME", values[static_cast<std::size_t>(record)]);
        table->WriteRecordAt(record);
    }
    EXPECT_EQ(expected(), Records(*table, "NAME")) << "stale or missing keys after the updates";
    table.reset();
    String after = ReadFile("t.cdx");
    EXPECT_EQ(1, after[header + 502]) << "the tag stays descending";
}

// Built at once or key by key, a unique descending tag keeps the same
// record of equal keys: the first.
TEST_F(CdxIndex, AUniqueDescendingTagKeepsTheSameRecordBuiltOrAppended)
{
    const std::vector<String> names = {"B", "A", "B", "C", "A", "C"};
    std::vector<String> records;
    for (const String& n : names)
        records.push_back(" " + n);
    const std::vector<TagDef> tags = {{"UD", "NAME", nullptr, true, false}};
    MakeIndexedTable("built", {{"NAME", 'C', 10, 0}}, records, tags);
    MakeIndexedTable("added", {{"NAME", 'C', 10, 0}}, {}, tags);
    auto built = OpenTable("built");
    auto added = OpenTable("added");
    for (const String& n : names)
        Append(*added, {{"NAME", n}});
    using Rows = std::vector<std::pair<String, Integer>>;
    EXPECT_EQ((Rows{{"C", 4}, {"B", 1}, {"A", 2}}), Records(*built, "UD"));
    EXPECT_EQ(Records(*built, "UD"), Records(*added, "UD"));
}

// Expressions longer than the tag header holds are refused, not cut.
TEST_F(CdxIndex, ExpressionsLongerThanTheHeaderHoldsAreRefused)
{
    WriteFile("t.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {" A"}));
    JQO_dBHandler table(Path("t.dbf"), true, false);
    JQobjCDXFile cdx(&table, Path("t.cdx"), true, true, false, true);
    String key = "NAME";
    while (key.size() < 250)
        key += "+NAME";
    key = "LEFT(" + key + ", 10)";
    ASSERT_GT(key.size(), 255u);
    EXPECT_EQ("Key expression of tag LONG is longer than 255 characters",
              MessageOf<EPelmiraError>([&] { cdx.AddTag("long", key, false, true, ""); }));
    String condition = "NAME <> \"";
    condition += String(600, 'x') + "\"";
    EXPECT_EQ("FOR expression of tag COND is longer than 506 characters",
              MessageOf<EPelmiraError>([&] { cdx.AddTag("cond", "NAME", false, true, condition); }));
    EXPECT_EQ(0, cdx.TagCount());
    EXPECT_EQ(1, cdx.AddTag("short", "NAME", false, true, "NAME <> \"x\""));
}

TEST_F(CdxIndex, ReplacingAndDeletingTags)
{
    MakeIndexedTable("t", {{"NAME", 'C', 10, 0}}, {" b", " a"},
                     {{"NAME", "NAME", nullptr, false, true}, {"REV", "NAME", nullptr, false, false}});
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("t.cdx"), false, false, false, true);
        ASSERT_EQ(2, cdx.TagCount());
        EXPECT_EQ(1, cdx.AddTag("name", "UPPER(NAME)", true, true, ""));
        ASSERT_EQ(2, cdx.TagCount());
        EXPECT_EQ("UPPER(NAME)", cdx.TagByName("NAME")->KeyExpression);
        EXPECT_TRUE(cdx.DeleteTag("rev"));
        EXPECT_FALSE(cdx.DeleteTag("rev"));
    }
    {
        JQO_dBHandler table(Path("t.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("t.cdx"), false, false, false, true);
        ASSERT_EQ(1, cdx.TagCount());
        EXPECT_TRUE(cdx.TagByName("name")->Unique);
        EXPECT_TRUE(cdx.DeleteTag("NAME"));
    }
    EXPECT_EQ(1536u, ReadFile("t.cdx").size()); // the directory alone
}

// A compound index file is the table's production index when it lies
// beside the table under the table's name: opening it marks the table's
// header (byte 28, bit 0). One of another name, or of the table's name in
// another folder, leaves the mark as it was.
TEST_F(CdxIndex, OnlyTheFileBesideTheTableUnderItsNameIsItsProductionIndex)
{
    ASSERT_TRUE(CreateDir(ExcludeTrailingPathDelimiter(Path("sub"))));
    struct Case {
        const char* file;
        bool production;
    };
    for (const String ext : {"cdx", "mdx"}) {
        for (const Case c : {Case{"p.", true}, Case{"other.", false}, Case{"sub\\p.", false}}) {
            SCOPED_TRACE(String(c.file) + ext);
            WriteFile("p.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {" A"}));
            const String path = Path(c.file + ext);
            DeleteFile(path);
            {
                JQO_dBHandler table(Path("p.dbf"), true, false);
                if (ext == "cdx")
                    JQobjCDXFile{&table, path, true, true, false, true};
                else
                    JQobjMDXFile{&table, path, true, true, false, true};
            }
            EXPECT_EQ(c.production ? 1 : 0, ReadFile("p.dbf")[28] & 1);
        }
    }
}

} // namespace
