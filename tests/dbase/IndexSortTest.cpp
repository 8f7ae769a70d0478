// The sort that index rebuilds feed: order, duplicates, direction, kinds,
// limits and runs beyond the bounded arena.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include "classlib/core/Files.h"
#include "classlib/core/Format.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_sort.h"
#include "tests/dbase/DbfTestFiles.h"

namespace {

struct Out {
    String key;
    Integer record;
    bool operator==(const Out& o) const { return key == o.key && record == o.record; }
};

std::vector<Out> Drain(TjqSort& sort)
{
    std::vector<Out> out;
    TjqVariant key;
    Integer record = 0;
    while (sort.NextKey(&key, record))
        out.push_back({key.AsString(), record});
    return out;
}

void AddText(TjqSort& sort, const String& text, Integer record)
{
    TjqVariant key;
    key.SetString(text);
    sort.AddKey(&key, record);
}

TEST(IndexSort, CharacterKeysComeOutInKeyThenRecordOrder)
{
    struct Case {
        bool ascending;
        bool unique;
        std::vector<Out> expected;
    } cases[] = {
        {true, false, {{"A", 7}, {"B", 1}, {"B", 3}, {"BA", 2}}},
        {true, true, {{"A", 7}, {"B", 1}, {"BA", 2}}},
        {false, false, {{"BA", 2}, {"B", 3}, {"B", 1}, {"A", 7}}},
        {false, true, {{"BA", 2}, {"B", 3}, {"A", 7}}},
    };
    for (const auto& c : cases) {
        TjqSort sort(10, nullptr, c.ascending, c.unique);
        AddText(sort, "B", 3);
        AddText(sort, "A  ", 7); // trailing blanks do not count
        AddText(sort, "BA", 2);
        AddText(sort, "B", 1);
        EXPECT_EQ(c.expected, Drain(sort)) << "ascending " << c.ascending << " unique " << c.unique;
    }
}

TEST(IndexSort, KeysSharingALongBeginningAreOrderedByWhatFollowsIt)
{
    // Decided within the eight bytes after the shared part, past them, and
    // by length where one key is the beginning of another; in one run, and
    // repeated over several runs that the merge orders the same way. Eight
    // 0xFF bytes there are what the merge also takes for a finished run.
    const String shared = "087-001-000001";
    const std::vector<String> tails = {"abcdefgh1", "", "abcdefgi", "\x01", "abcdefgh", "abcdefgh0", "a", "abcdefgh",
                                       "b", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01"};
    for (const int repeats : {1, 12000}) {
        for (const bool ascending : {true, false}) {
            TjqSort sort(40, nullptr, ascending, false);
            std::vector<Out> expected;
            Integer record = 0;
            for (int r = 0; r < repeats; ++r) {
                for (const String& tail : tails) {
                    AddText(sort, shared + tail, ++record);
                    expected.push_back({shared + tail, record});
                }
            }
            std::sort(expected.begin(), expected.end(), [&](const Out& a, const Out& b) {
                const auto order = std::tie(a.key, a.record) < std::tie(b.key, b.record);
                return ascending ? order : std::tie(b.key, b.record) < std::tie(a.key, a.record);
            });
            EXPECT_EQ(expected, Drain(sort)) << "ascending " << ascending << " repeats " << repeats;
            if (repeats > 1) {
                EXPECT_GT(sort.RunCount(), 1);
            }
        }
    }
}

TEST(IndexSort, NumericAndDateKeysDecodeToTheirValues)
{
    const double values[] = {3, -1.5, 0, -2, 1.0000000000000002, 1, 1e300, -1e-300};
    TjqSort sort(8, nullptr, true, false);
    Integer record = 1;
    for (double v : values) {
        TjqVariant key;
        key.SetFloat(v);
        sort.AddKey(&key, record++);
    }
    std::vector<double> expected(std::begin(values), std::end(values));
    std::sort(expected.begin(), expected.end());
    std::vector<double> got;
    TjqVariant key;
    Integer r = 0;
    while (sort.NextKey(&key, r)) {
        EXPECT_EQ(kvNumeric, key.Kind);
        got.push_back(key.AsFloat());
    }
    EXPECT_EQ(expected, got);

    TjqSort dates(4, nullptr, true, false);
    for (Integer day : {2460000, 2415021, 2451545}) {
        key.SetDate(day);
        dates.AddKey(&key, day % 100);
    }
    std::vector<Integer> days;
    while (dates.NextKey(&key, r)) {
        EXPECT_EQ(kvDate, key.Kind);
        days.push_back(key.AsDate());
    }
    EXPECT_EQ((std::vector<Integer>{2415021, 2451545, 2460000}), days);
}

TEST(IndexSort, KeysComeBackAsBytesWithTheirKind)
{
    // Character keys without their trailing blanks, binary ones whole (a
    // trailing blank included); a unique sort leaves out later records of a key.
    struct Case {
        bool unique;
        std::vector<std::tuple<String, Byte, Integer>> expected;
    } cases[] = {
        {false, {{"A", kvCharacter, 4}, {"AB", kvCharacter, 2}, {"AB", kvCharacter, 5}, {"B ", kvBinary, 3}}},
        {true, {{"A", kvCharacter, 4}, {"AB", kvCharacter, 2}, {"B ", kvBinary, 3}}},
    };
    for (const auto& c : cases) {
        TjqSort sort(10, nullptr, true, c.unique);
        AddText(sort, "AB  ", 5);
        AddText(sort, "AB", 2);
        TjqVariant binary;
        binary.SetBinary("B ", 2);
        sort.AddKey(&binary, 3);
        AddText(sort, "A", 4);
        std::vector<std::tuple<String, Byte, Integer>> got;
        const Byte* bytes = nullptr;
        Integer length = 0;
        Byte kind = kvEmpty;
        Integer record = 0;
        while (sort.NextEntry(bytes, length, kind, record))
            got.emplace_back(String(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)), kind,
                             record);
        EXPECT_EQ(c.expected, got) << "unique " << c.unique;
    }
    // Numbers in their encoded form, which orders them as bytes do.
    TjqSort numbers(8, nullptr, true, false);
    TjqVariant value;
    Integer added = 0;
    for (double v : {2.5, -7.0, 0.0}) {
        value.SetFloat(v);
        numbers.AddKey(&value, ++added);
    }
    std::vector<Integer> records;
    String before;
    const Byte* bytes = nullptr;
    Integer length = 0;
    Byte kind = kvEmpty;
    Integer record = 0;
    while (numbers.NextEntry(bytes, length, kind, record)) {
        const String encoded(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
        EXPECT_EQ(kvBinary, kind);
        EXPECT_EQ(8, length);
        EXPECT_LT(before, encoded);
        before = encoded;
        records.push_back(record);
    }
    EXPECT_EQ((std::vector<Integer>{2, 3, 1}), records);
}

TEST(IndexSort, LimitsAndMisuseRaiseTheEngineMessages)
{
    EXPECT_EQ("Sort key length must be 1-251 bytes, is 252",
              MessageOf<EPelmiraError>([] { TjqSort s(252, nullptr, true, false); }));
    TjqSort sort(251, nullptr, true, false);
    EXPECT_EQ("Sort key length must be 1-251 bytes, is 252",
              MessageOf<EPelmiraError>([&] { AddText(sort, String(252, 'x'), 1); }));
    AddText(sort, String(251, 'x'), 1);
    TjqVariant logical;
    logical.SetLogical(true);
    EXPECT_EQ("Variant type cannot be sorted", MessageOf<EPelmiraError>([&] { sort.AddKey(&logical, 2); }));
    ASSERT_EQ(1u, Drain(sort).size());
    EXPECT_EQ("Cannot add sort keys after beginning retrieval",
              MessageOf<EPelmiraError>([&] { AddText(sort, "a", 3); }));
}

TEST(IndexSort, KeysBeyondTheArenaAreMergedFromSeveralRuns)
{
    // 200,000 keys of 10 bytes overflow the 1.3 MB arena several times.
    std::mt19937 random(7);
    std::vector<Out> expected;
    TjqSort sort(10, nullptr, true, false);
    for (Integer n = 1; n <= 200000; ++n) {
        const String text = Format("%.10u", static_cast<unsigned>(random() % 50000));
        AddText(sort, text, n);
        expected.push_back({text, n});
    }
    std::sort(expected.begin(), expected.end(), [](const Out& a, const Out& b) {
        return a.key != b.key ? a.key < b.key : a.record < b.record;
    });
    const std::vector<Out> got = Drain(sort);
    EXPECT_GT(sort.RunCount(), 2);
    ASSERT_EQ(expected.size(), got.size());
    EXPECT_TRUE(expected == got);
}

TEST(IndexSort, RunsWhoseKeysShareBeginningsOfOtherLengthsMergeInOrder)
{
    // Stretches of 45,000 keys, so that runs end inside stretches and some
    // span two: keys alike for 20 bytes, keys that differ from their first
    // byte, keys of 4 bytes all alike, keys of 6 alike for their first 4,
    // and alike for 20 bytes again; a run that spans two stretches shares
    // less than either. What one run's keys share must not be taken for the
    // next run's.
    struct Stretch {
        const char* shared;
        int tail;
    } stretches[] = {{"LONGSHAREDBEGINNING:", 8}, {"", 24}, {"SHRT", 0}, {"SHRT", 2}, {"LONGSHAREDBEGINNING:", 8}};
    for (const bool ascending : {true, false}) {
        std::mt19937 random(11);
        TjqSort sort(40, nullptr, ascending, false);
        std::vector<Out> expected;
        Integer record = 0;
        for (const Stretch& s : stretches) {
            for (int n = 0; n < 45000; ++n) {
                String text = s.shared;
                for (int k = 0; k < s.tail; ++k)
                    text += static_cast<char>('0' + random() % 75);
                AddText(sort, text, ++record);
                expected.push_back({text, record});
            }
        }
        std::sort(expected.begin(), expected.end(), [&](const Out& a, const Out& b) {
            const auto order = std::tie(a.key, a.record) < std::tie(b.key, b.record);
            return ascending ? order : std::tie(b.key, b.record) < std::tie(a.key, a.record);
        });
        const std::vector<Out> got = Drain(sort);
        EXPECT_GT(sort.RunCount(), 3) << "ascending " << ascending;
        ASSERT_EQ(expected.size(), got.size()) << "ascending " << ascending;
        EXPECT_TRUE(expected == got) << "ascending " << ascending;
    }
}

int SpillFiles()
{
    int n = 0;
    TSearchRec rec;
    for (int r = FindFirst(GetTempDirectory() + "jqs*.tmp", faAnyFile, rec); r == 0; r = FindNext(rec))
        ++n;
    FindClose(rec);
    return n;
}

TEST(IndexSort, KeysUnderACollationTableMergeFromSeveralRunsInItsOrder)
{
    // A table that folds letter case and puts digits after letters: the
    // merge of several runs follows it, not the bytes, in both directions;
    // keys the table makes equal come out by record number. Such keys lie
    // in different runs as different bytes ("aA3", "Aa3"): a unique sort
    // keeps one of them, the first the order gives, as it does in one run.
    Byte table[256];
    for (int b = 0; b < 256; ++b)
        table[b] = static_cast<Byte>(b);
    for (int b = 'a'; b <= 'z'; ++b)
        table[b] = static_cast<Byte>(b - 'a' + 'A');
    for (int b = '0'; b <= '9'; ++b)
        table[b] = static_cast<Byte>(0xE0 + b - '0');
    const auto collated = [&](const String& a, const String& b) {
        for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (table[Byte(a[i])] != table[Byte(b[i])])
                return table[Byte(a[i])] < table[Byte(b[i])] ? -1 : 1;
        return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
    };
    struct Case {
        bool ascending;
        bool unique;
    } cases[] = {{true, false}, {false, false}, {true, true}, {false, true}};
    for (const auto& [ascending, unique] : cases) {
        std::mt19937 random(5);
        const char letters[] = "aA3c";
        TjqSort sort(10, table, ascending, unique);
        std::vector<Out> expected;
        for (Integer n = 1; n <= 150000; ++n) {
            String text(10, ' ');
            for (char& c : text)
                c = letters[random() % 4];
            AddText(sort, text, n);
            expected.push_back({text, n});
        }
        std::stable_sort(expected.begin(), expected.end(), [&](const Out& a, const Out& b) {
            const int r = collated(a.key, b.key);
            return ascending ? r < 0 : r > 0;
        });
        if (!ascending) // equal keys by record number, reversed with the rest
            for (auto i = expected.begin(); i != expected.end();) {
                auto j = std::find_if(i, expected.end(), [&](const Out& o) { return collated(o.key, i->key) != 0; });
                std::reverse(i, j);
                i = j;
            }
        if (unique) {
            std::vector<Out> kept;
            for (const Out& o : expected)
                if (kept.empty() || collated(kept.back().key, o.key) != 0)
                    kept.push_back(o);
            ASSERT_LT(kept.size(), expected.size()); // the keys do repeat under the table
            expected.swap(kept);
        }
        const std::vector<Out> got = Drain(sort);
        const auto label = Format("ascending %d unique %d", int(ascending), int(unique));
        EXPECT_GT(sort.RunCount(), 2) << label;
        ASSERT_EQ(expected.size(), got.size()) << label;
        EXPECT_TRUE(expected == got) << label;
    }
}

TEST(IndexSort, RunsBeyondTheMemoryBudgetGoToATemporaryFileAndMergeTheSame)
{
    // 200,000 keys make several runs; with no budget every run is spilled,
    // with three pages' worth the first runs stay in memory beside spilled ones.
    struct Case {
        Integer runMemory;
        bool ascending;
        bool unique;
    } cases[] = {
        {0, true, false},
        {0, false, true},
        {3 * TjqPageCollection::PageSize, true, true},
        {3 * TjqPageCollection::PageSize, false, false},
    };
    const int filesBefore = SpillFiles();
    for (const auto& c : cases) {
        std::mt19937 random(11);
        std::vector<Out> all;
        TjqSort sort(10, nullptr, c.ascending, c.unique);
        sort.RunMemory = c.runMemory;
        for (Integer n = 1; n <= 200000; ++n) {
            const String text = Format("%.10u", static_cast<unsigned>(random() % 60000));
            AddText(sort, text, n);
            all.push_back({text, n});
        }
        std::sort(all.begin(), all.end(), [&](const Out& a, const Out& b) {
            if (a.key != b.key)
                return c.ascending ? a.key < b.key : a.key > b.key;
            return c.ascending ? a.record < b.record : a.record > b.record;
        });
        std::vector<Out> expected;
        for (const Out& o : all)
            if (!c.unique || expected.empty() || expected.back().key != o.key)
                expected.push_back(o);
        const std::vector<Out> got = Drain(sort);
        const auto label = Format("budget %d ascending %d unique %d", c.runMemory, int(c.ascending), int(c.unique));
        EXPECT_GT(sort.RunCount(), 2) << label;
        EXPECT_GT(sort.SpilledRuns(), 0) << label;
        if (c.runMemory == 0) {
            EXPECT_EQ(sort.RunCount(), sort.SpilledRuns()) << label;
        } else {
            EXPECT_LT(sort.SpilledRuns(), sort.RunCount()) << label;
        }
        EXPECT_EQ(filesBefore + 1, SpillFiles()) << label;
        ASSERT_EQ(expected.size(), got.size()) << label;
        EXPECT_TRUE(expected == got) << label;
    }
    // The temporary file goes with its sort.
    EXPECT_EQ(filesBefore, SpillFiles());
}

} // namespace
