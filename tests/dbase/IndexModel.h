#pragma once
// A random sequence of appends, key changes, deletions and recalls on a
// table whose current tag is over the character field NAME with the
// condition "!DELETED()", checked after every step against an ordered model
// by a walk over the pages as they are in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_indx.h"

// What a walk over a tree in a file found: keys (as text) and records in the
// tree's order, the depth of the leaves, and the first fault met.
struct IndexWalk {
    std::vector<std::pair<String, Integer>> Keys;
    int Depth = 0;
    String Fault;
};

// walk: reads the tree from the file (after the tag's path is written);
// append: adds a record of that NAME.
inline void RunRandomChanges(JQO_dBHandler& table, JQobjIndexFile& file, unsigned seed, int steps,
                             const std::function<IndexWalk()>& walk,
                             const std::function<void(const String&)>& append)
{
    std::mt19937 random(seed);
    std::map<Integer, String> live, all;
    auto randomKey = [&] {
        String s;
        const int n = 3 + random() % 30;
        for (int i = 0; i < n; ++i)
            s += static_cast<char>('A' + random() % (i < 2 ? 3 : 26));
        return s;
    };
    int maxDepth = 0;
    for (int step = 0; step < steps; ++step) {
        const int op = all.empty() ? 0 : random() % 10;
        if (op < 5) {
            const String key = randomKey();
            append(key);
            all[table.RecordCount] = live[table.RecordCount] = key;
        } else {
            const Integer n = 1 + static_cast<Integer>(random() % all.size());
            table.GotoRecord(n);
            if (op < 8) {
                const String key = randomKey();
                table.PutTextByName("NAME", key);
                all[n] = key;
                if (live.count(n))
                    live[n] = key;
            } else if (live.count(n)) {
                table.DeleteRecord();
                live.erase(n);
            } else {
                table.RecallRecord();
                live[n] = all[n];
            }
            table.WriteRecordAt(n);
        }
        table.Flush();
        file.Tags[0]->Release();
        IndexWalk found = walk();
        ASSERT_EQ("", found.Fault) << "step " << step;
        std::vector<std::pair<String, Integer>> expected;
        for (const auto& [record, key] : live)
            expected.push_back({key, record});
        // Equal keys of a file that is not record-ordered may stand in any order.
        std::sort(expected.begin(), expected.end());
        std::sort(found.Keys.begin(), found.Keys.end());
        ASSERT_EQ(expected, found.Keys) << "step " << step;
        maxDepth = std::max(maxDepth, found.Depth);
    }
    EXPECT_GE(maxDepth, 3) << "the sequence should grow the tree to three levels";
    table.ExactMatch = true;
    for (const auto& [record, key] : live) {
        ASSERT_TRUE(table.SeekKey(key)) << key;
        EXPECT_EQ(key, TrimRight(table.TextByName("NAME")));
    }
    // Deleting everything leaves a tree without keys.
    for (const auto& [record, key] : live) {
        table.GotoRecord(record);
        table.DeleteRecord();
        table.WriteRecordAt(record);
    }
    table.Flush();
    file.Tags[0]->Release();
    const IndexWalk empty = walk();
    EXPECT_EQ("", empty.Fault);
    EXPECT_TRUE(empty.Keys.empty());
}
