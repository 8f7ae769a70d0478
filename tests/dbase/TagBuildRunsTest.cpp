// Tags built from tables whose keys fill the build's sort several times
// over, so that the tag's order comes from merging sorted runs: the
// order and the record a unique tag keeps must be those of a build whose
// keys fit one run, in every format and direction.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <numeric>
#include <random>
#include "classlib/core/Format.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_dbsy.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ntx.h"
#include "dbase/jq6_sort.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

// Bytes a key of keyBytes takes in the sort's arena; a run ends when
// the arena is full.
constexpr Integer ArenaShare(Integer keyBytes)
{
    return 2 + keyBytes + 4 + static_cast<Integer>(sizeof(Integer));
}

constexpr Integer ArenaBytes = TjqSort::BlockSize * TjqSort::MaxBlocks;

struct Format_ {
    const char* ext;
    // One tag a file: each tag gets a table and file of its own.
    bool singleOrder;
    // Of equal keys, a descending tag shows the later record first.
    bool descendingTiesReversed;
    std::function<std::unique_ptr<JQobjIndexFile>(JQO_dBHandler*, const String&)> make;
};

const Format_ kFormats[] = {
    {".cdx", false, true, [](JQO_dBHandler* t, const String& p) { return std::make_unique<JQobjCDXFile>(t, p, true, true, false, true); }},
    {".ntx", true, false, [](JQO_dBHandler* t, const String& p) { return std::make_unique<JQobjNTXFile>(t, p, true, true, false, true); }},
    {".mdx", false, false, [](JQO_dBHandler* t, const String& p) { return std::make_unique<JQobjMDXFile>(t, p, true, true, false, true); }},
};

class TagBuildRuns : public IndexFolder {
protected:
    // A table "name" of the records and, beside it, an index file of the
    // format with the tags, built from the records.
    void MakeTagged(const Format_& format, const String& name, const std::vector<DbfFieldSpec>& fields,
                    const std::vector<String>& records, const std::vector<TagDef>& tags)
    {
        WriteFile(name + ".dbf", MakeDbf(0x03, fields, records));
        JQO_dBHandler table(Path(name + ".dbf"), true, false);
        const auto file = format.make(&table, Path(name + format.ext));
        for (const auto& t : tags)
            ASSERT_EQ(1, file->AddTag(t.name, t.key, t.unique, t.ascending, t.condition ? t.condition : ""))
                << format.ext << " " << t.name;
    }

    // The records in the order of the tag, walked over its pages.
    std::vector<Integer> TagOrder(const Format_& format, const String& name, const String& tag)
    {
        JQO_dBHandler table(Path(name + ".dbf"), false, false);
        EXPECT_EQ(0, table.OpenIndexFile(name + format.ext));
        table.SelectTag(format.singleOrder ? name : tag, false); // a one-tag file's tag has the file's name
        std::vector<Integer> order;
        if (!table.CurrentTag)
            return order;
        for (Integer r = table.CurrentTag->Move(mvTop); r != 0; r = table.CurrentTag->Move(mvNext))
            order.push_back(r);
        return order;
    }
};

// A unique descending tag over keys that repeat all over the table: of a
// key's records the tag keeps the one a build of few records keeps, and
// the one a tag fed record by record keeps: the first. With 40,000 keys
// of 100 bytes, a key's records lie in four runs.
TEST_F(TagBuildRuns, AUniqueDescendingTagKeepsTheFirstRecordOfAKeyWhateverRunsItsRecordsLieIn)
{
    const std::vector<DbfFieldSpec> fields = {{"NAME", 'C', 100, 0}};
    const auto keyOf = [](int value) {
        String key = Format("K%.5d", value);
        return key + String(100 - key.size(), static_cast<char>('a' + value % 26));
    };
    struct Case {
        int records, keys;
    } cases[] = {{60, 7}, {40000, 1500}};
    ASSERT_GT(40000 * ArenaShare(100), 3 * ArenaBytes);
    for (const Format_& format : kFormats) {
        for (const Case& c : cases) {
            SCOPED_TRACE(Format("%s, %d records", format.ext, c.records));
            // Every key as often as the next, in shuffled records.
            std::vector<int> values(static_cast<std::size_t>(c.records));
            for (int i = 0; i < c.records; ++i)
                values[static_cast<std::size_t>(i)] = i % c.keys;
            std::shuffle(values.begin(), values.end(), std::mt19937(3));
            std::vector<String> records;
            std::map<int, Integer, std::greater<int>> first; // key -> its first record, keys descending
            for (int i = 0; i < c.records; ++i) {
                String record = " "; // appended, not " " + key: the compiler's copy bound check misfires on that form
                record += keyOf(values[static_cast<std::size_t>(i)]);
                records.push_back(record);
                first.emplace(values[static_cast<std::size_t>(i)], i + 1);
            }
            std::vector<Integer> expected;
            for (const auto& [value, record] : first)
                expected.push_back(record);
            const std::vector<TagDef> tags = {{"UD", "NAME", nullptr, true, false}};
            const String built = Format("b%d", c.records);
            MakeTagged(format, built, fields, records, tags);
            EXPECT_EQ(expected, TagOrder(format, built, "UD"));
            if (c.records > 100)
                continue;
            // The same records appended to the tag one at a time.
            const String added = Format("a%d", c.records);
            MakeTagged(format, added, fields, {}, tags);
            {
                JQO_dBHandler table(Path(added + ".dbf"), true, false);
                ASSERT_EQ(0, table.OpenIndexFile(added + format.ext));
                for (int i = 0; i < c.records; ++i)
                    Append(table, {{"NAME", keyOf(values[static_cast<std::size_t>(i)])}});
            }
            EXPECT_EQ(expected, TagOrder(format, added, "UD")) << "appended";
        }
    }
}

// Numbers and dates (stored as binary keys in one format, as numbers in
// another, as text in the third) ordered over several runs, each way:
// the tag's records in the order their values give, equal values in the
// order the format keeps for them. Values repeat, are negative and zero;
// 300,000 keys of at least 5 bytes fill the sort three times over.
TEST_F(TagBuildRuns, NumbersAndDatesOverSeveralRunsComeInTheOrderOfTheirValues)
{
    constexpr int kRecords = 300000;
    ASSERT_GT(kRecords * ArenaShare(5), 3 * ArenaBytes);
    const std::vector<DbfFieldSpec> fields = {{"SUM", 'N', 12, 2}, {"DAY", 'D', 8, 0}};
    std::mt19937 random(19);
    std::vector<long long> cents(kRecords);
    std::vector<Integer> days(kRecords);
    std::vector<String> records;
    records.reserve(kRecords);
    const Integer firstDay = DBFDate().DBFTextToJulian("19000101");
    for (int i = 0; i < kRecords; ++i) {
        // Both signs, zero, values alike in their leading bytes and values
        // far apart; every day of two centuries about four times.
        const int shape = static_cast<int>(random() % 4);
        long long c = static_cast<long long>(random() % 2000001) - 1000000;
        if (shape == 0)
            c = static_cast<long long>(random() % 201) - 100;
        else if (shape == 1)
            c *= 1000;
        cents[static_cast<std::size_t>(i)] = c;
        days[static_cast<std::size_t>(i)] = firstDay + static_cast<Integer>(random() % 73000);
        String record = " "; // appended, as above
        record += FormatFixedText(static_cast<double>(c) / 100, 12, 2);
        record += DBFDate().JulianToDBFText(days[static_cast<std::size_t>(i)]);
        records.push_back(record);
    }
    const std::vector<TagDef> tags = {{"SUMUP", "SUM", nullptr, false, true},
                                      {"SUMDOWN", "SUM", nullptr, false, false},
                                      {"DAYUP", "DAY", nullptr, false, true},
                                      {"DAYDOWN", "DAY", nullptr, false, false}};
    for (const Format_& format : kFormats) {
        if (!format.singleOrder)
            MakeTagged(format, "v", fields, records, tags);
        for (const TagDef& tag : tags) {
            SCOPED_TRACE(Format("%s %s", format.ext, tag.name));
            const bool bySum = String(tag.key) == "SUM";
            const auto value = [&](Integer record) {
                const std::size_t i = static_cast<std::size_t>(record - 1);
                return bySum ? static_cast<double>(cents[i]) : static_cast<double>(days[i]);
            };
            std::vector<Integer> expected(kRecords);
            std::iota(expected.begin(), expected.end(), 1);
            const bool reversedTies = !tag.ascending && format.descendingTiesReversed;
            std::sort(expected.begin(), expected.end(), [&](Integer a, Integer b) {
                if (value(a) != value(b))
                    return tag.ascending ? value(a) < value(b) : value(a) > value(b);
                return reversedTies ? a > b : a < b;
            });
            const String name = format.singleOrder ? String(tag.name) : String("v");
            if (format.singleOrder)
                MakeTagged(format, name, fields, records, {tag});
            const std::vector<Integer> got = TagOrder(format, name, tag.name);
            ASSERT_EQ(expected.size(), got.size());
            const auto wrong = std::mismatch(expected.begin(), expected.end(), got.begin());
            EXPECT_TRUE(wrong.first == expected.end())
                << "first out of place at " << (wrong.first - expected.begin()) << ": record " << *wrong.second
                << " (" << value(*wrong.second) << ") where " << *wrong.first << " (" << value(*wrong.first)
                << ") belongs";
        }
    }
}

} // namespace
