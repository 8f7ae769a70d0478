// A file of several tags rebuilt whole takes every tag's keys from one
// reading of the table: the trees are those the reading of each tag's own
// writes, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <utility>
#include "classlib/core/Format.h"
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_idxfmt.h"
#include "dbase/jq6_mdx.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

// A table that counts the readings of its records a rebuild announces.
struct CountingTable : JQO_dBHandler {
    using JQO_dBHandler::JQO_dBHandler;
    void StatusReport(Integer phase, Integer step, Integer count) override
    {
        if (phase == -1 && step == 1)
            ++Readings;
        JQO_dBHandler::StatusReport(phase, step, count);
    }
    int Readings = 0;
};

class ReindexKeysOnce : public IndexFolder {
protected:
    // Enough records that the longer keys fill more than one of a sort's
    // runs, so that runs are merged and some go to the sort's file.
    static constexpr int kRecords = 45000;

    static std::vector<String> Records()
    {
        std::vector<String> records;
        unsigned seed = 7;
        const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
        for (int i = 0; i < kRecords; ++i) {
            String name;
            for (int k = 0, n = 3 + static_cast<int>(next() % 16); k < n; ++k)
                name += static_cast<char>('A' + next() % 5);
            name.resize(20, ' ');
            const int cents = static_cast<int>(next() % 20001) - 10000;
            String sum = Format("%s%d.%.2d", cents < 0 ? "-" : "", std::abs(cents) / 100, std::abs(cents) % 100);
            sum = String(9 - std::min<std::size_t>(sum.size(), 9), ' ') + sum;
            const String day = Format("20%.2d%.2d%.2d", 10 + static_cast<int>(next() % 10),
                                      1 + static_cast<int>(next() % 12), 1 + static_cast<int>(next() % 28));
            String record = Format(" R%.5d", static_cast<int>(next() % 40));
            record.append(name).append(sum).append(day);
            records.push_back(std::move(record));
        }
        return records;
    }

    // The index file's bytes after the table, opened alone or shared,
    // rebuilt its tags from the index file as made (readings of the table
    // counted).
    String Rebuilt(const String& name, const String& made, bool shared, bool once, int& readings)
    {
        WriteFile(name, made);
        {
            CountingTable table(Path("k.dbf"), true, shared);
            EXPECT_EQ(0, table.OpenIndexFile(name));
            table.IndexFileAt(1)->GatherKeysOnce = once;
            table.Reindex();
            readings = table.Readings;
        }
        return ReadFile(name);
    }
};

TEST_F(ReindexKeysOnce, TagsFromOneReadingAreTheTagsOfAReadingEach)
{
    // Each key shape: character fields joined (taken from the records as
    // read), the same behind a function, a number, a date, a FOR
    // condition, descending and unique tags.
    const std::vector<TagDef> tags = {
        {"JOIN", "REG+NAME", nullptr, false, true},     {"UPPER", "UPPER(NAME)+REG", nullptr, false, true},
        {"SUM", "SUM", nullptr, false, true},           {"DAY", "DAY", nullptr, false, true},
        {"PAID", "NAME", "SUM > 0", false, true},       {"DOWN", "REG+DTOS(DAY)", nullptr, false, false},
        {"ONCE", "REG", nullptr, true, true},
    };
    const std::vector<DbfFieldSpec> fields = {
        {"REG", 'C', 6, 0}, {"NAME", 'C', 20, 0}, {"SUM", 'N', 9, 2}, {"DAY", 'D', 8, 0}};
    WriteFile("k.dbf", MakeDbf(0x03, fields, Records()));
    using Make = std::function<std::unique_ptr<JQobjIndexFile>(JQO_dBHandler*, const String&)>;
    const struct {
        const char* file;
        Make make;
    } formats[] = {
        {"k.cdx",
         [](JQO_dBHandler* t, const String& p) {
             return std::make_unique<JQobjCDXFile>(t, p, true, true, false, true);
         }},
        {"k.mdx",
         [](JQO_dBHandler* t, const String& p) {
             return std::make_unique<JQobjMDXFile>(t, p, true, true, false, true);
         }},
    };
    for (const auto& format : formats) {
        {
            JQO_dBHandler table(Path("k.dbf"), true, false);
            const auto file = format.make(&table, Path(format.file));
            for (const auto& t : tags)
                ASSERT_EQ(1, file->AddTag(t.name, t.key, t.unique, t.ascending, t.condition ? t.condition : ""))
                    << format.file << " " << t.name;
        }
        const String made = ReadFile(format.file);
        for (const bool shared : {false, true}) {
            SCOPED_TRACE(Format("%s %s", format.file, shared ? "shared, rebuilt in place" : "alone, rebuilt beside"));
            int eachReadings = 0, onceReadings = 0;
            const String each = Rebuilt(format.file, made, shared, false, eachReadings);
            const String once = Rebuilt(format.file, made, shared, true, onceReadings);
            EXPECT_EQ(static_cast<int>(tags.size()), eachReadings);
            // Seven tags: one reading for the first few, one for the rest.
            EXPECT_EQ(static_cast<int>((tags.size() + jq6_idxfmt::MaxGatheredTags - 1) / jq6_idxfmt::MaxGatheredTags),
                      onceReadings);
            ASSERT_EQ(each.size(), once.size());
            EXPECT_TRUE(each == once) << "the files differ first at byte "
                                      << std::mismatch(each.begin(), each.end(), once.begin()).first - each.begin();
        }
    }
}

} // namespace
