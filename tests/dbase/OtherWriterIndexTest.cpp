// Single-order (".ndx", ".ntx") and multiple-index (".mdx") files as
// another writer lays them out, written byte by byte here (the test road
// has no program that writes them): every node packed as full as the
// format allows, the tree built from the leaves up with its root last, and
// what a block does not use left as the writer left it rather than zeroed.
// This engine changes keys in them and appends records; its walks, the
// independent reader and a reindex then agree on every key.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/HostReader.h"
#include "tests/dbase/IndexTestFiles.h"
#include "tests/dbase/IndexWalks.h"

namespace {

using index_walks::WalkMdx;
using index_walks::WalkNdx;
using index_walks::WalkNtx;

constexpr std::size_t kKeyLength = 10;

struct Key {
    String Name; // unpadded
    Integer Record;
};

// The tree of another writer over keys in order: leaves of leafKeys keys,
// interior nodes of up to fanout children (a key for each but the last,
// the last key of that child). Node n of the list is written by put(n,
// keys and their links, leaf), leaves first and the root last; answers the
// root's number.
struct Node {
    std::vector<Key> Entries; // leaf: key and record; interior: key and child node
    bool Leaf = true;
};

std::vector<Node> BuildTree(const std::vector<Key>& keys, std::size_t leafKeys, std::size_t fanout)
{
    std::vector<Node> nodes;
    std::vector<std::pair<String, Integer>> level; // last key, node number
    for (std::size_t at = 0; at < keys.size(); at += leafKeys) {
        Node leaf;
        leaf.Entries.assign(keys.begin() + static_cast<std::ptrdiff_t>(at),
                            keys.begin() + static_cast<std::ptrdiff_t>(std::min(keys.size(), at + leafKeys)));
        level.push_back({leaf.Entries.back().Name, static_cast<Integer>(nodes.size())});
        nodes.push_back(std::move(leaf));
    }
    while (level.size() > 1) {
        std::vector<std::pair<String, Integer>> above;
        for (std::size_t at = 0; at < level.size(); at += fanout) {
            Node interior;
            interior.Leaf = false;
            for (std::size_t i = at; i < std::min(level.size(), at + fanout); ++i)
                interior.Entries.push_back({level[i].first, level[i].second});
            above.push_back({interior.Entries.back().Name, static_cast<Integer>(nodes.size())});
            nodes.push_back(std::move(interior));
        }
        level = std::move(above);
    }
    return nodes;
}

void Put(String& file, std::size_t at, int width, UInt64 value)
{
    for (int i = 0; i < width; ++i)
        file[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

String Padded(const String& name)
{
    return name + String(kKeyLength - name.size(), ' ');
}

// What the writer left in a block's unused bytes: a key of an earlier
// state of the block, again and again.
void Leftovers(String& file, std::size_t from, std::size_t to)
{
    static const char bytes[] = "\x01\x02\x00\x00OLD-KEY-XX\xEE\xEE";
    const String stale(bytes, sizeof bytes - 1);
    for (std::size_t i = from; i < to; ++i)
        file[i] = stale[(i - from) % stale.size()];
}

// NDX: 512-byte blocks, block 0 the header; entries of 20 bytes (child,
// record, key, two bytes of padding), 25 keys to a leaf, 24 keys and the
// rightmost child to an interior block (25 entries fill 504 of its bytes).
String OtherWriterNdx(const std::vector<Key>& keys)
{
    const std::vector<Node> nodes = BuildTree(keys, 25, 25);
    String file((nodes.size() + 1) * 512, '\0');
    const auto block = [](Integer node) { return static_cast<UInt64>(node + 1); };
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const Node& node = nodes[n];
        const std::size_t at = (n + 1) * 512;
        const std::size_t count = node.Leaf ? node.Entries.size() : node.Entries.size() - 1;
        Put(file, at, 4, count);
        for (std::size_t i = 0; i < node.Entries.size(); ++i) {
            const std::size_t entry = at + 4 + i * 20;
            const Key& k = node.Entries[i];
            Put(file, entry, 4, node.Leaf ? 0 : block(k.Record));
            Put(file, entry + 4, 4, node.Leaf ? static_cast<UInt64>(k.Record) : 0);
            if (node.Leaf || i + 1 < node.Entries.size())
                file.replace(entry + 8, kKeyLength, Padded(k.Name));
            else // the rightmost child's key bytes: what was there before
                Leftovers(file, entry + 8, entry + 20);
        }
        Leftovers(file, at + 4 + node.Entries.size() * 20, at + 512);
    }
    Put(file, 0, 4, block(static_cast<Integer>(nodes.size()) - 1));
    Put(file, 4, 4, nodes.size() + 1);
    Put(file, 12, 2, kKeyLength);
    Put(file, 14, 2, 25);
    Put(file, 16, 2, 0);
    Put(file, 18, 2, 20);
    file.replace(24, 4, "NAME");
    return file;
}

// MDX: 512-byte blocks, nodes of two; the file header and tag table in
// blocks 0 to 3, tag NAME's header in 4 and 5, its nodes from block 6.
// Entries of 16 bytes (pointer, key, two bytes of padding), 62 keys to a
// leaf and to an interior node (which has a 63rd pointer, its rightmost
// child); the word after a leaf's last entry is 0. The writer chains its
// nodes in the order it wrote them.
String OtherWriterMdx(const std::vector<Key>& keys)
{
    const std::vector<Node> nodes = BuildTree(keys, 62, 63);
    String file(2048 + 1024 + nodes.size() * 1024, '\0');
    const auto block = [](Integer node) { return static_cast<UInt64>(6 + 2 * node); };
    for (std::size_t n = 0; n < nodes.size(); ++n) {
        const Node& node = nodes[n];
        const std::size_t at = 3072 + n * 1024;
        const std::size_t count = node.Leaf ? node.Entries.size() : node.Entries.size() - 1;
        Put(file, at, 4, count);
        Put(file, at + 4, 4, n == 0 ? 0 : block(static_cast<Integer>(n) - 1));
        for (std::size_t i = 0; i < node.Entries.size(); ++i) {
            const std::size_t entry = at + 8 + i * 16;
            const Key& k = node.Entries[i];
            Put(file, entry, 4, node.Leaf ? static_cast<UInt64>(k.Record) : block(k.Record));
            if (node.Leaf || i + 1 < node.Entries.size())
                file.replace(entry + 4, kKeyLength, Padded(k.Name));
            else
                Leftovers(file, entry + 4, entry + 16);
        }
        const std::size_t used = at + 8 + node.Entries.size() * 16;
        if (node.Leaf)
            Put(file, used, 4, 0);
        Leftovers(file, used + (node.Leaf ? 4 : 0), at + 1024);
    }
    file[0] = 2;
    file.replace(4, 1, "F");
    Put(file, 20, 2, 2);
    Put(file, 22, 2, 1024);
    file[24] = 1;
    file[25] = 48;
    Put(file, 26, 2, 32);
    Put(file, 28, 2, 1);
    Put(file, 32, 4, file.size() / 512);
    file[512 + 17] = 1;
    Put(file, 544, 4, 4);
    file.replace(548, 4, "NAME");
    file[544 + 19] = 2;
    file[544 + 20] = 'C';
    Put(file, 2048, 4, block(static_cast<Integer>(nodes.size()) - 1));
    file[2048 + 8] = 0x10;
    file[2048 + 9] = 'C';
    Put(file, 2048 + 12, 2, kKeyLength);
    Put(file, 2048 + 14, 2, 62);
    Put(file, 2048 + 18, 2, 16);
    file.replace(2048 + 24, 4, "NAME");
    file[2048 + 246] = 1;
    Put(file, 2048 + 248, 4, block(0));
    Put(file, 2048 + 252, 4, block(static_cast<Integer>(nodes.size()) - 1));
    return file;
}

// NTX: 1,024-byte pages, page 0 the header; a page holds a key count, 51
// item offsets and 51 items of 18 bytes (child, record, key), 50 keys at
// most. Interior pages hold real keys (no leaf repeats them): here a root
// of 50 keys over 51 leaves of 50, the item at slot 50 of the root
// carrying only the rightmost leaf. The writer has moved items about: the
// slots point at them in a shuffled order.
String OtherWriterNtx(const std::vector<Key>& keys)
{
    constexpr std::size_t kPage = 1024, kMax = 50, kItem = 18, kLeaves = kMax + 1;
    const std::size_t root = kLeaves + 1;
    String file((root + 1) * kPage, '\0');
    const auto page = [&](std::size_t at, const std::vector<Key>& entries, const std::vector<std::size_t>& children) {
        Put(file, at, 2, entries.size());
        for (std::size_t slot = 0; slot <= kMax; ++slot) {
            const std::size_t item = 2 + (kMax + 1) * 2 + (slot * 7 % (kMax + 1)) * kItem;
            Put(file, at + 2 + 2 * slot, 2, item);
            const std::size_t child = slot < children.size() ? children[slot] * kPage : 0;
            Put(file, at + item, 4, child);
            if (slot < entries.size()) {
                Put(file, at + item + 4, 4, static_cast<UInt64>(entries[slot].Record));
                file.replace(at + item + 8, kKeyLength, Padded(entries[slot].Name));
            } else { // no record; the key bytes as an earlier state of the page left them
                Put(file, at + item + 4, 4, 0);
                Leftovers(file, at + item + 8, at + item + kItem);
            }
        }
        Leftovers(file, at + 2 + (kMax + 1) * (2 + kItem), at + kPage);
    };
    std::vector<Key> separators;
    std::vector<std::size_t> leaves;
    for (std::size_t leaf = 0; leaf < kLeaves; ++leaf) {
        const auto first = keys.begin() + static_cast<std::ptrdiff_t>(leaf * (kMax + 1));
        page((leaf + 1) * kPage, std::vector<Key>(first, first + kMax), {});
        leaves.push_back(leaf + 1);
        if (leaf + 1 < kLeaves)
            separators.push_back(*(first + kMax));
    }
    page(root * kPage, separators, leaves);
    Put(file, 0, 2, 6);
    Put(file, 2, 2, 1);
    Put(file, 4, 4, root * kPage);
    Put(file, 12, 2, kItem);
    Put(file, 14, 2, kKeyLength);
    Put(file, 18, 2, kMax);
    Put(file, 20, 2, kMax / 2);
    file.replace(22, 4, "NAME");
    return file;
}

class OtherWriterIndex : public IndexFolder {};

TEST_F(OtherWriterIndex, FullNodesTheOtherWriterLaidOutChangeHere)
{
    struct Case {
        const char* kind;
        int records; // a tree of full nodes, the root full too
        String (*make)(const std::vector<Key>&);
        const char* crossArguments;
        const char* tag; // a single-order file's one tag is named after the file
    };
    for (const Case& c : {Case{"ndx", 25 * 25, OtherWriterNdx, "f.ndx C -", "F"},
                          Case{"ntx", 51 * 50 + 50, OtherWriterNtx, "f.ntx C -", "F"},
                          Case{"mdx", 63 * 62, OtherWriterMdx, "f.mdx C NAME", "NAME"}}) {
        SCOPED_TRACE(c.kind);
        // Distinct names, not in record order.
        const auto nameOf = [&](int i) { return Format("K%.5d", (i * 7919) % 100000); };
        std::vector<String> records;
        std::vector<Key> keys;
        for (int i = 1; i <= c.records; ++i) {
            records.push_back(" " + Padded(nameOf(i)));
            keys.push_back({nameOf(i), i});
        }
        std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.Name < b.Name; });
        WriteFile("f.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, records));
        const String file = String("f.") + c.kind;
        WriteFile(file, c.make(keys));
        std::map<Integer, String> tagged;
        for (int i = 1; i <= c.records; ++i)
            tagged[i] = nameOf(i);
        {
            JQO_dBHandler table(Path("f.dbf"), true, false);
            ASSERT_EQ(0, table.OpenIndexFile(file));
            table.SelectTag(c.tag, false);
            const auto walkFile = [&] {
                const String kind = c.kind;
                return kind == "ndx"   ? WalkNdx(*table.IndexFileAt(1))
                       : kind == "ntx" ? WalkNtx(*table.IndexFileAt(1))
                                       : WalkMdx(*table.IndexFileAt(1), "NAME");
            };
            const int depth = walkFile().Depth;
            {
                std::vector<Integer> read;
                for (const Key& k : keys)
                    read.push_back(k.Record);
                ASSERT_EQ(read, Order(table)) << "the fixture as this engine reads it";
            }
            // Keys leave full leaves and come into others (the last key of
            // a leaf among them: its parent's key changes), then appends
            // into full leaves split them and their full parents.
            for (int step = 0; step < 120; ++step) {
                const Integer n = 1 + (step * 37) % c.records;
                const String name = step % 3 == 0 ? TrimRight(keys[static_cast<std::size_t>(step * 25 % c.records)].Name) + "Z"
                                                   : Format("M%.5d", step);
                table.GotoRecord(n);
                table.PutTextByName("NAME", name);
                table.WriteRecordAt(n);
                tagged[n] = name;
            }
            for (int i = 0; i < 200; ++i) {
                const String name = Format("K%.5dA", (i * 4817) % 100000);
                Append(table, {{"NAME", name}});
                tagged[table.RecordCount] = name;
            }
            table.Flush();
            const IndexWalk walk = walkFile();
            EXPECT_EQ("", walk.Fault);
            EXPECT_GT(walk.Depth, depth) << "the full root was not split";
        }
        std::vector<std::pair<String, Integer>> sorted;
        for (const auto& [record, name] : tagged)
            sorted.push_back({Padded(name), record});
        std::sort(sorted.begin(), sorted.end());
        std::vector<String> expected;
        for (const auto& [name, record] : sorted)
            expected.push_back(Format("%s %d", TrimRight(name), record));
        expected.push_back("OK");
        std::vector<String> there = RunHostReader(Path(""), "index_cross.pl", "list", c.crossArguments);
        // Equal keys come in any order there.
        std::vector<String> sortedThere = there, sortedExpected = expected;
        std::sort(sortedThere.begin(), sortedThere.end());
        std::sort(sortedExpected.begin(), sortedExpected.end());
        EXPECT_EQ(sortedExpected, sortedThere);
        JQO_dBHandler table(Path("f.dbf"), true, false);
        ASSERT_EQ(0, table.OpenIndexFile(file));
        table.SelectTag(c.tag, false);
        const std::vector<Integer> order = Order(table);
        ASSERT_EQ(sorted.size(), order.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(sorted[i].first, Padded(tagged[order[i]])) << "at " << i;
        table.Reindex();
        std::vector<String> rebuilt;
        for (Integer record : Order(table))
            rebuilt.push_back(tagged[record]);
        std::vector<String> walked;
        for (Integer record : order)
            walked.push_back(tagged[record]);
        EXPECT_EQ(rebuilt, walked);
    }
}

} // namespace
