#pragma once
// Tables with compound index files for the index and table-handler tests,
// a checker that walks a tag's tree on disk, and the damaged-file check
// every index format's tests run.
#include <functional>
#include <map>
#include <memory>
#include <random>
#include "classlib/core/Format.h"
#include "dbase/jq6_cdx.h"
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_glbl.h"
#include "tests/dbase/DbfTestFiles.h"

// One way of damaging an index file, and where the engine must say the
// damage is (the file offset of the header, tag table entry or page).
struct IndexDamage {
    const char* what;
    std::function<void(String&)> damage;
    unsigned at;
};

struct TagDef {
    const char* name;
    const char* key;
    const char* condition;
    bool unique;
    bool ascending;
};

class IndexFolder : public DbfFolder {
protected:
    // A table of the fields and records, and beside it a compound index
    // file of the same name with the tags, built from the records.
    void MakeIndexedTable(const String& name, const std::vector<DbfFieldSpec>& fields,
                          const std::vector<String>& records, const std::vector<TagDef>& tags)
    {
        WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
        JQO_dBHandler table(Path(name + ".dbf"), true, false);
        JQobjCDXFile cdx(&table, Path(name + ".cdx"), true, true, false, true);
        for (const auto& t : tags)
            ASSERT_EQ(1, cdx.AddTag(t.name, t.key, t.unique, t.ascending, t.condition ? t.condition : ""));
    }

    std::unique_ptr<JQO_dBHandler> OpenTable(const String& name, bool shared = false)
    {
        auto table = std::make_unique<JQO_dBHandler>(Path(name + ".dbf"), true, shared);
        EXPECT_EQ(0, table->OpenIndexFile(name + ".cdx"));
        return table;
    }

    // Each damage of the index file beside table "t" makes opening it,
    // seeking in tag and writing a record raise the engine's error naming
    // the file and the damage's offset, and leaves the file as it was.
    void ExpectDamageRefused(const String& indexFile, const String& tag, const std::vector<IndexDamage>& cases)
    {
        const String good = ReadFile(indexFile);
        for (const auto& c : cases) {
            String damaged = good;
            c.damage(damaged);
            WriteFile(indexFile, damaged);
            {
                JQO_dBHandler table(Path("t.dbf"), true, false);
                const String message = MessageOf<EPelmiraError>([&] {
                    table.OpenIndexFile(indexFile);
                    table.SelectTag(tag, false);
                    table.SeekKey("00150");
                    table.GotoRecord(5);
                    table.PutTextByName("NAME", "zzz");
                    table.WriteRecordAt(5);
                });
                EXPECT_EQ("Index file " + Path(indexFile) + " is corrupted (смещение " + std::to_string(c.at) + ")",
                          message)
                    << c.what;
            }
            EXPECT_TRUE(damaged == ReadFile(indexFile)) << c.what << ": the damaged file was written to";
        }
    }

    // Records for ExpectSeeksPastDeleted: NAME K1, K2 deleted, K3, K4
    // deleted, K4, K5.
    static std::vector<String> SeeksPastDeletedRecords()
    {
        std::vector<String> records;
        for (const char* row : {" K1", "*K2", " K3", "*K4", " K4", " K5"})
            records.push_back(Format("%-11s", row));
        return records;
    }

    // A seek whose match is a hidden deleted record steps on to the next
    // entry, and finds the key only when that entry has it: the step must
    // leave the tag on the new entry's key, not the deleted one's.
    static void ExpectSeeksPastDeleted(JQO_dBHandler& table)
    {
        struct Case {
            const char* key;
            bool soft;
            bool found;
            Integer record; // 0: at the end
        };
        table.UseDeleted = false;
        table.ExactMatch = true;
        for (const Case& c : std::vector<Case>{
                 {"K2", false, false, 0}, {"K2", true, false, 3}, {"K4", false, true, 5}, {"K1", false, true, 1}}) {
            table.SoftSeek = c.soft;
            EXPECT_EQ(c.found, table.SeekKey(c.key)) << c.key << (c.soft ? " soft" : "");
            if (c.record == 0)
                EXPECT_TRUE(table.AtEOF) << c.key;
            else
                EXPECT_EQ(c.record, table.RecordNumber) << c.key << (c.soft ? " soft" : "");
        }
    }

    // The records in the current tag's order.
    static std::vector<Integer> Order(JQO_dBHandler& table)
    {
        std::vector<Integer> order;
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            order.push_back(table.RecordNumber);
        return order;
    }

    static void Append(JQO_dBHandler& table, const std::vector<std::pair<String, String>>& values)
    {
        table.BlankRecord();
        for (const auto& [field, text] : values)
            table.PutValueTextByName(field, text);
        table.Append();
    }

    // Random appends (seven in ten) and rewrites of NAME, the same for a
    // seed; answers each record's last key.
    static std::map<Integer, String> RandomNameChanges(JQO_dBHandler& table, unsigned seed, int steps)
    {
        std::mt19937 random(seed);
        std::map<Integer, String> keys;
        for (int step = 0; step < steps; ++step) {
            String key;
            for (int i = 0, n = 5 + random() % 30; i < n; ++i)
                key += static_cast<char>('A' + random() % 26);
            if (keys.empty() || random() % 10 < 7) {
                Append(table, {{"NAME", key}});
                keys[table.RecordCount] = key;
            } else {
                const Integer n = 1 + static_cast<Integer>(random() % keys.size());
                table.GotoRecord(n);
                table.PutTextByName("NAME", key);
                table.WriteRecordAt(n);
                keys[n] = key;
            }
        }
        return keys;
    }
};

// What a walk over a tag's tree on disk found.
struct TreeWalk {
    std::vector<std::pair<String, Integer>> Keys; // leaf keys (as text) and records, in leaf order
    int Depth = 0;
    String Fault; // empty when every invariant holds
};

// Walks the tag from its root: keys in order within and across nodes,
// separators equal to their child's last key, all leaves at one depth,
// root and leaf attributes, and the leaf chain by right-sibling links
// equal to the leaves in tree order.
inline TreeWalk WalkTag(JQobjCDXTag& tag)
{
    TreeWalk walk;
    std::vector<Integer> leaves;
    std::vector<std::pair<Integer, Integer>> siblings; // leaf page -> right link
    int leafDepth = -1;
    std::function<const JQobjIndexKeyData*(Integer, int, std::vector<std::unique_ptr<JQobjIndexKey>>&)> visit;
    std::vector<std::unique_ptr<JQobjIndexKey>> keep;
    JQobjIndexKey dummyParent(&tag, 0, nullptr);
    visit = [&](Integer page, int depth, std::vector<std::unique_ptr<JQobjIndexKey>>& owned) -> const JQobjIndexKeyData* {
        auto node = std::make_unique<JQobjIndexKey>(&tag, 0, depth == 0 ? nullptr : &dummyParent);
        if (!tag.ReadNode(page, node.get())) {
            walk.Fault = Format("page %d does not decode", page);
            return nullptr;
        }
        Byte raw[512];
        tag.IndexFile->ReadPage(page, raw, 512);
        const int attributes = raw[0];
        const bool root = depth == 0;
        if (((attributes & 1) != 0) != root)
            walk.Fault = Format("page %d: root bit %d at depth %d", page, attributes, depth);
        for (int i = 1; i < node->Count(); ++i) {
            int position = 0;
            const int r = tag.CompareKeys(node->Entry(i - 1), node->Entry(i), -1);
            if (r > 0 || (r == 0 && node->Entry(i - 1)->EntryRecord >= node->Entry(i)->EntryRecord))
                walk.Fault = Format("page %d: entries %d and %d out of order", page, i - 1, i);
            (void)position;
        }
        if (node->IsLeaf()) {
            if (leafDepth < 0)
                leafDepth = depth;
            else if (leafDepth != depth)
                walk.Fault = "leaves at different depths";
            if (!root && node->Count() == 0)
                walk.Fault = Format("empty leaf %d below the root", page);
            leaves.push_back(page);
            siblings.push_back({page, node->RightPage});
            for (const auto& e : node->Entries)
                walk.Keys.push_back({e->AsString(), e->EntryLink});
        } else {
            if (node->Count() == 0)
                walk.Fault = Format("empty interior node %d", page);
            for (const auto& e : node->Entries) {
                const JQobjIndexKeyData* last = visit(e->EntryLink, depth + 1, owned);
                if (!last) {
                    if (walk.Fault.empty())
                        walk.Fault = Format("empty child %d", e->EntryLink);
                    continue;
                }
                int position = 0;
                if (last->Compare(e.get(), position, nullptr, -1) != 0 || last->EntryRecord != e->EntryRecord)
                    walk.Fault = Format("page %d: separator of child %d is not its last key", page, e->EntryLink);
            }
        }
        const JQobjIndexKeyData* last = node->Count() > 0 ? node->Last() : nullptr;
        owned.push_back(std::move(node));
        return last;
    };
    visit(tag.RootPage, 0, keep);
    walk.Depth = leafDepth + 1;
    for (std::size_t i = 0; i + 1 < siblings.size(); ++i)
        if (siblings[i].second != leaves[i + 1])
            walk.Fault = Format("leaf %d links to %d instead of %d", leaves[i], siblings[i].second, leaves[i + 1]);
    if (!siblings.empty() && siblings.back().second != -1)
        walk.Fault = Format("last leaf %d links to %d", siblings.back().first, siblings.back().second);
    for (std::size_t i = 1; i < walk.Keys.size(); ++i)
        if (walk.Keys[i - 1].first > walk.Keys[i].first ||
            (walk.Keys[i - 1].first == walk.Keys[i].first && walk.Keys[i - 1].second > walk.Keys[i].second))
            if (tag.Ascending && tag.KeyType == 'C')
                walk.Fault = Format("leaf keys out of order at %d", static_cast<int>(i));
    return walk;
}
