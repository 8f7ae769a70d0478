// Every index format through the table handler: two users of a table
// opened shared, and a table with a password.
#include <gtest/gtest.h>

#include <functional>
#include "classlib/core/Exceptions.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_cdx.h"
#include "dbase/jq6_mdx.h"
#include "dbase/jq6_ndx.h"
#include "dbase/jq6_ntx.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

// One row per index format, so that a test body runs unchanged over the formats by looping on the
// table below.
struct FormatCase {
    const char* file;
    const char* tag;
    // Builds the index object on a table the caller keeps open. The tests use the result as a
    // temporary, so it is destroyed at the end of the AddTag statement, before its table closes.
    std::function<std::unique_ptr<JQobjIndexFile>(JQO_dBHandler&, const String&)> make;
};

const FormatCase kFormats[] = {
    {"s.cdx", "S",
     [](JQO_dBHandler& t, const String& p) { return std::make_unique<JQobjCDXFile>(&t, p, true, true, false, true); }},
    {"s.ntx", "S",
     [](JQO_dBHandler& t, const String& p) { return std::make_unique<JQobjNTXFile>(&t, p, true, true, false, true); }},
    {"s.ndx", "S",
     [](JQO_dBHandler& t, const String& p) { return std::make_unique<JQobjNDXFile>(&t, p, true, true, false, true); }},
    {"s.mdx", "NAME",
     [](JQO_dBHandler& t, const String& p) { return std::make_unique<JQobjMDXFile>(&t, p, true, true, false, true); }},
};

class SingleIndex : public IndexFolder {};

// Every key one user adds, through splits that grow the file, is found by the other.
TEST_F(SingleIndex, SharedUsersSeeEachOthersKeysInEveryFormat)
{
    for (const auto& c : kFormats) {
        // The blank before B is the record's deletion mark. This one record takes number 1, so the
        // appends below start at record 2.
        WriteFile("s.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {" B"}));
        {
            JQO_dBHandler table(Path("s.dbf"), true, false);
            ASSERT_EQ(1, c.make(table, Path(c.file))->AddTag(c.tag, "NAME", false, true, ""));
        }
        auto open = [&] {
            auto t = std::make_unique<JQO_dBHandler>(Path("s.dbf"), true, true);
            // EXPECT rather than ASSERT, because a fatal assertion returns without a value and
            // this lambda returns the handler.
            EXPECT_EQ(0, t->OpenIndexFile(c.file));
            t->SelectTag(c.tag, false);
            t->ExactMatch = true;
            return t;
        };
        // Both handlers stay open through the appends, so neither can pick up the other's keys
        // merely by opening the files afresh.
        auto first = open();
        auto second = open();
        for (int i = 0; i < 600; ++i) {
            // 37 and 600 share no factor, so the 600 keys are distinct but arrive out of order: i
            // = 16 gives K0592 and i = 17 gives K0029.
            const String key = Format("K%.4d", (i * 37) % 600);
            Append(i % 2 ? *first : *second, {{"NAME", key}});
            // The user that did not append does the seek: for i = 1 the first appends K0037 and
            // the second looks for it.
            JQO_dBHandler& other = i % 2 ? *second : *first;
            ASSERT_TRUE(other.SeekKey(key)) << c.file << " " << key;
            // Record 1 is B, so the append at i = 0 makes record 2.
            ASSERT_EQ(i + 2, other.RecordNumber) << c.file;
        }
        const auto view = [](JQO_dBHandler& user) {
            std::vector<String> order;
            for (user.GotoRecord(grFirst); !user.AtEOF; user.GotoRecord(grNext))
                order.push_back(TrimRight(user.TextByName("NAME")));
            return order;
        };
        const std::vector<String> order = view(*first);
        // The 600 appended keys and the B the table began with.
        EXPECT_EQ(601u, order.size()) << c.file;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << c.file;
        EXPECT_EQ(order, view(*second)) << c.file << ": both users see one order";
    }
}

// The index of a table with a password is enciphered with it and reads
// back in order with it.
TEST_F(SingleIndex, APasswordEnciphersTheIndexInEveryFormat)
{
    for (const auto& c : kFormats) {
        // Stored as C, A, B, so key order is records 2, 3, 1 and cannot be mistaken for file
        // order.
        WriteFile("s.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}, {" SECRETKEYC", " SECRETKEYA", " SECRETKEYB"}));
        {
            // The scope closes the table before the index file's raw bytes are searched.
            JQO_dBHandler table(Path("s.dbf"), true, false);
            table.SetPassword("secret");
            ASSERT_EQ(1, c.make(table, Path(c.file))->AddTag(c.tag, "NAME", false, true, ""));
        }
        EXPECT_EQ(String::npos, ReadFile(c.file).find("SECRETKEY")) << c.file << ": keys left plain";
        JQO_dBHandler table(Path("s.dbf"), true, false, "secret");
        ASSERT_EQ(0, table.OpenIndexFile(c.file));
        table.SelectTag(c.tag, false);
        std::vector<Integer> order;
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            order.push_back(table.RecordNumber);
        EXPECT_EQ((std::vector<Integer>{2, 3, 1}), order) << c.file;
        table.ExactMatch = true;
        EXPECT_TRUE(table.SeekKey("SECRETKEYB")) << c.file;
        EXPECT_EQ(3, table.RecordNumber);
    }
}

// A password set while appended keys still wait in the index's page cache:
// every page is enciphered once, with the new key.
TEST_F(SingleIndex, APasswordSetAfterAppendsKeepsTheIndexInEveryFormat)
{
    for (const auto& c : kFormats) {
        // The table starts empty, so the tag's keys all come from the appends made before the
        // password is set.
        WriteFile("s.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}}));
        {
            JQO_dBHandler table(Path("s.dbf"), true, false);
            ASSERT_EQ(1, c.make(table, Path(c.file))->AddTag(c.tag, "NAME", false, true, ""));
        }
        {
            JQO_dBHandler table(Path("s.dbf"), true, false);
            ASSERT_EQ(0, table.OpenIndexFile(c.file));
            for (int i = 0; i < 300; ++i)
                Append(table, {{"NAME", Format("K%.4d", (i * 37) % 300)}});
            table.SetPassword("secret");
        }
        JQO_dBHandler table(Path("s.dbf"), true, false, "secret");
        ASSERT_EQ(0, table.OpenIndexFile(c.file));
        table.SelectTag(c.tag, false);
        std::vector<String> order;
        for (table.GotoRecord(grFirst); !table.AtEOF; table.GotoRecord(grNext))
            order.push_back(TrimRight(table.TextByName("NAME")));
        EXPECT_EQ(300u, order.size()) << c.file;
        EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << c.file;
        table.ExactMatch = true;
        // K0150 comes from i = 150, since 5550 leaves 150 when divided by 300.
        EXPECT_TRUE(table.SeekKey("K0150")) << c.file;
    }
}

// A header key expression that does not parse, cannot be evaluated or
// contradicts the header's key type gives the engine's error naming the file.
TEST_F(SingleIndex, DamagedHeaderExpressionsNameTheIndexFile)
{
    struct Case {
        int format; // into kFormats
        unsigned at; // where the header keeps the key expression
        // At most 6 characters, so that the 8 bytes cleared below leave a zero after it.
        const char* text;
    } cases[] = {
        {1, 22, "NAME+"}, {1, 22, "N/0"}, {1, 22, "NAME+1"}, {2, 24, "N/0"}, {2, 24, "N"}, {2, 24, "(NAME"},
    };
    for (const auto& c : cases) {
        const FormatCase& f = kFormats[c.format];
        // N holds 0 and NAME is text, so the replacements can name real fields and still fail by
        // their syntax, division or type.
        WriteFile("s.dbf", MakeDbf(0x03, {{"NAME", 'C', 10, 0}, {"N", 'N', 5, 0}}, {" A             0"}));
        {
            JQO_dBHandler table(Path("s.dbf"), true, false);
            ASSERT_EQ(1, f.make(table, Path(f.file))->AddTag(f.tag, "NAME", false, true, ""));
        }
        String damaged = ReadFile(f.file);
        // Proves the offset really holds the expression before the bytes there are overwritten.
        ASSERT_EQ("NAME", damaged.substr(c.at, 4)) << f.file;
        // Without the clearing, N/0 written over NAME would read N/0E, and N alone would leave
        // NAME as it was.
        std::memset(damaged.data() + c.at, 0, 8);
        std::memcpy(damaged.data() + c.at, c.text, std::strlen(c.text));
        WriteFile(f.file, damaged);
        JQO_dBHandler table(Path("s.dbf"), true, false);
        const String message = MessageOf<Exception>([&] { table.OpenIndexFile(f.file); });
        // The header is at the start of the file.
        const bool named = message == "Index file " + Path(f.file) + " is corrupted (смещение 0)" ||
                           message.find("Key expression of index file " + Path(f.file) + " cannot be evaluated: ") == 0;
        // Either message will do. The second is matched only by its beginning, as the reason after
        // the colon differs with the expression.
        EXPECT_TRUE(named) << f.file << " " << c.text << ": " << message;
    }
}

} // namespace
