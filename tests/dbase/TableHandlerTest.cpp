// The table handler: seeks, tag selection, navigation with deleted and
// filtered records hidden, zap and reindex, locate, keys from values, the
// read-ahead cache and the index-file limit.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "dbase/jq6_glbl.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

const std::vector<DbfFieldSpec> kFields = {{"REGNOM", 'C', 6, 0}, {"SNILS", 'C', 5, 0}, {"SUMMA", 'N', 8, 2}};

class TableHandler : public IndexFolder {
protected:
    // Records 1..n: REGNOM, SNILS, SUMMA as given.
    void MakeStatements(const std::vector<std::vector<String>>& rows,
                        const std::vector<TagDef>& tags = {{"ID", "REGNOM+SNILS", nullptr, false, true}})
    {
        std::vector<String> records;
        for (const auto& r : rows) {
            String rec = " " + r[0];
            rec.resize(7, ' ');
            rec += r[1];
            rec.resize(12, ' ');
            String sum = r.size() > 2 ? r[2] : String("0");
            rec += String(8 - sum.size(), ' ') + sum;
            records.push_back(rec);
        }
        MakeIndexedTable("s", kFields, records, tags);
    }
    static String Reg(JQO_dBHandler& t) { return TrimRight(t.TextByName("REGNOM")); }
    static std::vector<String> Walk(JQO_dBHandler& t)
    {
        std::vector<String> out;
        for (t.GotoRecord(grFirst); !t.AtEOF; t.GotoRecord(grNext))
            out.push_back(Reg(t));
        return out;
    }
};

// A record image goes back where it was read, or to a new record past the
// end; written over another record it would leave that record's key behind,
// so that is refused and the table and its tag stay as they were.
TEST_F(TableHandler, AnImageIsWrittenBackOnlyWhereItWasRead)
{
    struct Case {
        Integer at;
        bool refused;
        std::vector<String> byKey, byNumber;
    };
    const Case cases[] = {
        {1, false, {"B", "C", "Z"}, {"Z", "B", "C"}},
        {3, true, {"A", "B", "C"}, {"A", "B", "C"}},
        {2, true, {"A", "B", "C"}, {"A", "B", "C"}},
        {4, false, {"A", "B", "C", "Z"}, {"A", "B", "C", "Z"}},
        {0, false, {"A", "B", "C", "Z"}, {"A", "B", "C", "Z"}},
    };
    for (const Case& c : cases) {
        MakeStatements({{"A", ""}, {"B", ""}, {"C", ""}});
        auto t = OpenTable("s");
        t->SelectTag("ID", false);
        t->GotoRecord(1);
        t->PutTextByName("REGNOM", "Z");
        if (c.refused)
            EXPECT_THROW(t->WriteRecordAt(c.at), EPelmiraError) << c.at;
        else
            EXPECT_NO_THROW(t->WriteRecordAt(c.at)) << c.at;
        EXPECT_EQ(c.byKey, Walk(*t)) << c.at;
        t->SelectTag("", false);
        EXPECT_EQ(c.byNumber, Walk(*t)) << c.at;
    }
}

// A walk that runs off an end and turns comes back to the record it last
// stood on: at the end the tag is not put back on that record, from which
// the turn would pass over it.
TEST_F(TableHandler, ATurnAtAnEndComesBackToTheRecordLastRead)
{
    MakeStatements({{"C", ""}, {"A", ""}, {"B", ""}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    t->GotoRecord(grLast);
    t->GotoRecord(grNext);
    ASSERT_TRUE(t->AtEOF);
    t->GotoRecord(grPrior);
    EXPECT_FALSE(t->AtBOF || t->AtEOF);
    EXPECT_EQ("C", Reg(*t));
    t->GotoRecord(grFirst);
    t->GotoRecord(grPrior);
    ASSERT_TRUE(t->AtBOF);
    t->GotoRecord(grNext);
    EXPECT_FALSE(t->AtBOF || t->AtEOF);
    EXPECT_EQ("A", Reg(*t));
}

TEST_F(TableHandler, SeekFindsExactSoftAndPartialKeys)
{
    MakeStatements({{"C", ""}, {"A", ""}, {"AB", "x"}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    struct Case {
        const char* key;
        bool exact, soft;
        bool found;
        const char* standsOn; // "" at end of table
    } cases[] = {
        {"B", true, false, false, ""},   {"B", true, true, false, "C"},  {"C", true, false, true, "C"},
        {"A", true, false, true, "A"},   {"AB", true, false, false, ""}, {"AB", false, false, true, "AB"},
        {"D", false, true, false, ""},   {"", true, false, false, ""},
    };
    for (const auto& c : cases) {
        t->ExactMatch = c.exact;
        t->SoftSeek = c.soft;
        EXPECT_EQ(c.found, t->SeekKey(c.key)) << c.key << " exact " << c.exact << " soft " << c.soft;
        EXPECT_EQ(String(c.standsOn), t->AtEOF ? String() : Reg(*t)) << c.key << " exact " << c.exact;
    }
}

TEST_F(TableHandler, KeysAreFoundInANamedTagWithoutMoving)
{
    MakeStatements({{"C", ""}, {"A", ""}, {"AB", ""}, {"DE", ""}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    t->GotoRecord(grFirst);
    const struct {
        bool tableExact; // the table's seeks match whole keys
        const char* key;
        const char* tag;
        Integer record;
    } cases[] = {{true, "C", "id", 1},     {true, "AB", "ID", 3},  {true, "B", "ID", 0},
                 {true, "A", "NONE", -1},  {true, "D", "ID", 0},   {false, "D", "ID", 0},
                 {false, "AB", "ID", 3}};
    for (const auto& c : cases) {
        t->ExactMatch = c.tableExact;
        EXPECT_EQ(c.record, t->FindKeyInTag(c.key, c.tag)) << c.key << " exact " << c.tableExact;
        EXPECT_EQ(c.tableExact, t->ExactMatch) << "the table's matching changed";
        EXPECT_EQ(2, t->RecordNumber) << "the table moved";
    }
    // The tag itself matches as the table's seeks do.
    JQobjIndexKeyData wanted(256);
    wanted.SetString("D");
    wanted.EntryLink = AnyRecord;
    for (const bool exact : {true, false}) {
        t->ExactMatch = exact;
        EXPECT_EQ(exact ? 0 : 4, t->CurrentTag->FindKeepingPosition(&wanted)) << "exact " << exact;
    }
    t->GotoRecord(grNext);
    EXPECT_EQ("AB", Reg(*t)) << "the tag's position moved";
}

TEST_F(TableHandler, APasswordEnciphersTableAndIndexAndCanBeTakenAway)
{
    MakeStatements({{"B", "1"}, {"A", "2"}});
    {
        auto t = OpenTable("s");
        t->SelectTag("ID", false);
        t->SetPassword("secret");
        EXPECT_TRUE(t->Encrypted);
        Append(*t, {{"REGNOM", "C"}});
        EXPECT_EQ((std::vector<String>{"A", "B", "C"}), Walk(*t));
    }
    EXPECT_EQ(String::npos, ReadFile("s.dbf").find("SNILS")) << "descriptors left plain";
    {
        EXPECT_EQ("No Password for encrypted file " + Path("s.dbf"),
                  MessageOf<EPelmiraEncryption>([&] { JQO_dBHandler plain(Path("s.dbf"), true, false); }));
        JQO_dBHandler t(Path("s.dbf"), true, false, "secret");
        ASSERT_EQ(0, t.OpenIndexFile("s.cdx"));
        t.SelectTag("ID", false);
        EXPECT_EQ((std::vector<String>{"A", "B", "C"}), Walk(t));
        t.ExactMatch = true;
        EXPECT_TRUE(t.SeekKey("B     1"));
        t.SetPassword("");
        EXPECT_FALSE(t.Encrypted);
    }
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    EXPECT_EQ((std::vector<String>{"A", "B", "C"}), Walk(*t));
    t.reset();
    auto shared = std::make_unique<JQO_dBHandler>(Path("s.dbf"), false, true);
    EXPECT_EQ("SetPassword requires full access to file " + Path("s.dbf"),
              MessageOf<EPelmiraError>([&] { shared->SetPassword("x"); }));
}

TEST_F(TableHandler, APasswordSetDuringAWalkLeavesEachRecordReadable)
{
    // Long enough for the walk to have read records ahead before the password.
    constexpr int n = 3000;
    std::vector<std::vector<String>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({Format("%.6d", (i * 7919) % 10007), "", Format("%d", i)});
    // Read ahead in batches; and, with a small budget and far enough in, laid
    // out in runs.
    struct Case {
        Integer budget;
        int steps;
    } cases[] = {{4 * 1024 * 1024, 100}, {2048, 100}, {2048, 600}};
    for (const Case& c : cases) {
        MakeStatements(rows);
        SCOPED_TRACE(Format("walk budget %d, %d steps", c.budget, c.steps));
        auto t = OpenTable("s");
        t->WalkBytes = c.budget;
        t->SelectTag("ID", false);
        t->GotoRecord(grFirst);
        for (int step = 0; step < c.steps; ++step)
            t->GotoRecord(grNext);
        t->SetPassword("secret");
        int wrong = 0;
        for (int step = 0; step < 50 && !t->AtEOF && wrong == 0; ++step, t->GotoRecord(grNext))
            if (Format("%d", t->RecordNumber) != Trim(t->TextByName("SUMMA"))) {
                ++wrong;
                ADD_FAILURE() << "step " << step << ": record " << t->RecordNumber << " reads "
                              << t->TextByName("SUMMA");
            }
    }
}

TEST_F(TableHandler, SeekSkipsDeletedRecordsAndComparesTheNextKey)
{
    MakeStatements({{"A", ""}, {"A", ""}, {"B", ""}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    t->GotoRecord(1);
    t->DeleteRecord();
    t->WriteRecordAt(1);
    t->ExactMatch = true;
    EXPECT_TRUE(t->SeekKey("A"));
    EXPECT_EQ(2, t->RecordNumber);
    t->GotoRecord(2);
    t->DeleteRecord();
    t->WriteRecordAt(2);
    EXPECT_FALSE(t->SeekKey("A"));
    EXPECT_TRUE(t->AtEOF);
    t->UseDeleted = true;
    EXPECT_TRUE(t->SeekKey("A"));
    EXPECT_EQ(1, t->RecordNumber);
}

// Looked up in the tag alone, a key gives the record SeekKey stands on,
// without moving; that holds while no record is hidden, which the table
// tells by reading its records through.
TEST_F(TableHandler, ARecordIsFoundInTheTagAloneAsSeekFindsIt)
{
    MakeStatements({{"C", ""}, {"A", "1"}, {"AB", "x"}, {"A", "1"}, {"B", ""}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    EXPECT_TRUE(t->ShowsEveryRecord());
    for (const char* key : {"A", "A     1", "AB", "B", "BA", "C", "D", ""})
        for (bool exact : {false, true}) {
            t->ExactMatch = exact;
            t->SoftSeek = false;
            t->GotoRecord(5);
            const Integer alone = t->SeekKeyRecord(key);
            EXPECT_EQ(5, t->RecordNumber) << key << ": the table moved";
            EXPECT_EQ("B", Reg(*t)) << key << ": the image changed";
            const Integer sought = t->SeekKey(key) ? t->RecordNumber : 0;
            EXPECT_EQ(sought, alone) << key << " exact " << exact;
        }

    t->GotoRecord(2);
    t->DeleteRecord();
    t->WriteRecordAt(2);
    EXPECT_FALSE(t->ShowsEveryRecord()) << "a deleted record is hidden";
    t->UseDeleted = true;
    EXPECT_TRUE(t->ShowsEveryRecord()) << "deleted records shown";
    t->SetFilterExpression("SUMMA > 1.5", false, false);
    t->SetFilterActive(true);
    EXPECT_FALSE(t->ShowsEveryRecord()) << "a filter is on";
}

// Records rewritten in order, near ones through one piece read and written
// back, leave the table and its tag as the same edits made one record at a
// time do: a record twice, a key changed, neighbours and far ones, a table
// shared or opened exclusively, numbers out of order.
TEST_F(TableHandler, RecordsRewrittenInOrderAreWrittenAsOneByOne)
{
    constexpr int n = 20000; // 400 KB of records: several pieces
    std::vector<std::vector<String>> rows;
    for (int i = 1; i <= n; ++i)
        rows.push_back({Format("R%.5d", i), "", "0"});
    struct Case {
        const char* what;
        bool shared;
        std::vector<Integer> records;
    } cases[] = {
        {"exclusive", false, {1, 2, 2, 700, 5000, 5001, 19999, 20000}},
        {"shared", true, {1, 2, 2, 700, 5000, 5001, 19999, 20000}},
        {"out of order", false, {5000, 1, 20000, 2}},
    };
    const auto edit = [](JQO_dBHandler& t, int call) {
        t.PutTextByName("SUMMA", Format("%d", call + 1));
        // The first edit of a record met twice: the second is to find its key.
        if (call == 1)
            t.PutTextByName("REGNOM", "ZZZ");
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::map<String, String> files[2];
        for (int road = 0; road < 2; ++road) {
            MakeStatements(rows);
            {
                auto t = OpenTable("s", c.shared);
                int call = 0;
                if (road == 0) {
                    t->RewriteRecords(c.records, [&] { edit(*t, call++); });
                } else {
                    for (Integer r : c.records) {
                        t->GotoRecord(r);
                        edit(*t, call++);
                        t->WriteRecordAt(r);
                    }
                }
                EXPECT_EQ(static_cast<int>(c.records.size()), call);
            }
            for (const char* file : {"s.dbf", "s.cdx"})
                files[road][file] = ReadFile(file);
        }
        // The header stamps each session of changes (bytes 16-19) and its date.
        files[0]["s.dbf"].erase(0, 32);
        files[1]["s.dbf"].erase(0, 32);
        EXPECT_TRUE(files[0] == files[1]) << "the files differ";
        auto t = OpenTable("s");
        t->SelectTag("ID", false);
        t->ExactMatch = false;
        EXPECT_TRUE(t->SeekKey("ZZZ"));
    }
}

// An edit that fails stops the rewrite; the records written before it in
// its piece reach the file.
TEST_F(TableHandler, ARewriteStoppedByAnErrorKeepsTheRecordsWrittenBeforeIt)
{
    std::vector<std::vector<String>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back({Format("R%d", i), "", "0"});
    MakeStatements(rows);
    {
        auto t = OpenTable("s");
        int call = 0;
        EXPECT_THROW(t->RewriteRecords({2, 3, 4}, [&] {
            if (++call == 3)
                throw EPelmiraError("stop");
            t->PutTextByName("SUMMA", "7");
        }),
                     EPelmiraError);
    }
    auto t = OpenTable("s");
    std::vector<String> sums;
    for (Integer r = 1; r <= 5; ++r) {
        t->GotoRecord(r);
        sums.push_back(Trim(t->TextByName("SUMMA")));
    }
    EXPECT_EQ((std::vector<String>{"0", "7", "7", "0", "0"}), sums);
}

TEST_F(TableHandler, TagsAreSelectedByTrimmedNameAndUnknownNamesRaise)
{
    MakeStatements({{"B", ""}, {"A", ""}});
    auto t = OpenTable("s");
    EXPECT_EQ(1, t->SelectTag(" id ", false));
    EXPECT_EQ("ID", t->CurrentTagName);
    EXPECT_EQ((std::vector<String>{"A", "B"}), Walk(*t));
    EXPECT_EQ("Cannot find index tag NAME", MessageOf<EPelmiraError>([&] { t->SelectTag("NAME", false); }));
    EXPECT_EQ(0, t->SelectTag("", false));
    EXPECT_EQ((std::vector<String>{"B", "A"}), Walk(*t));
    EXPECT_EQ(-1, t->OpenIndexFile("S.CDX")) << "the same file twice";
    EXPECT_EQ("File " + Path("s.ntx") + " could not be found",
              MessageOf<EPelmiraError>([&] { t->OpenIndexFile("s.ntx"); }));
}

// An index file that is there but held alone by another program is named
// as refused, not as missing; once let go it opens.
TEST_F(TableHandler, AnIndexFileHeldByAnotherIsRefusedNotMissing)
{
    MakeStatements({{"A", ""}});
    JQO_dBHandler t(Path("s.dbf"), true, false);
    {
        JQO_DiskFile holder(Path("s.cdx"), true, false);
        holder.Open();
        EXPECT_EQ("Access denied to file " + Path("s.cdx"),
                  MessageOf<EPelmiraError>([&] { t.OpenIndexFile("s.cdx"); }));
    }
    EXPECT_EQ(0, t.OpenIndexFile("s.cdx"));
    EXPECT_EQ(1, t.SelectTag("ID", false));
}

// Tag and index file names are matched without case in the user's locale:
// a Cyrillic name is found in either case, as a Latin one is.
TEST_F(TableHandler, CyrillicTagAndFileNamesAreFoundInEitherCase)
{
    WriteFile("сверка.dbf", MakeDbf(0x03, kFields, {" B     " "2    " "       0", " A     " "1    " "       0"}));
    {
        JQO_dBHandler table(Path("сверка.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("сверка.cdx"), true, true, false, true);
        ASSERT_EQ(1, cdx.AddTag("счёт", "REGNOM", false, true, ""));
    }
    JQO_dBHandler t(Path("сверка.dbf"), true, false);
    ASSERT_EQ(0, t.OpenIndexFile("сверка.cdx"));
    EXPECT_EQ(-1, t.OpenIndexFile("СВЕРКА.CDX")) << "the same file in other letters' case";
    for (const char* name : {"счёт", "СЧЁТ", " Счёт "}) {
        EXPECT_EQ(0, t.SelectTag("", false));
        EXPECT_EQ(1, t.SelectTag(name, false)) << name;
        EXPECT_EQ("СЧЁТ", t.CurrentTagName) << name;
        EXPECT_EQ((std::vector<String>{"A", "B"}), Walk(t)) << name;
    }
    EXPECT_EQ("Cannot find index tag итог", MessageOf<EPelmiraError>([&] { t.SelectTag("итог", false); }));
}

// A walk of a shared index file reads its path under the index lock: while
// another program holds that lock past the wait, the walk raises, and once
// the lock is let go the same walk goes through.
TEST_F(TableHandler, ASharedWalkThatCannotGetTheIndexLockRaises)
{
    MakeStatements({{"B", ""}, {"A", ""}});
    auto t = OpenTable("s", true);
    ASSERT_EQ(1, t->SelectTag("ID", false));
    {
        JQO_DiskFile holder(Path("s.cdx"), true, true);
        holder.Open();
        ASSERT_TRUE(holder.LockRange(0x7FFFFFFD, 1)) << "the index lock of the default protocol";
        EXPECT_EQ("Can not Lock file " + Path("s.cdx"),
                  MessageOf<EPelmiraError>([&] { t->GotoRecord(grFirst); }));
    }
    EXPECT_EQ((std::vector<String>{"A", "B"}), Walk(*t));
}

TEST_F(TableHandler, AppendsAndChangesKeepEveryOpenTagInOrder)
{
    MakeStatements({{"B", "2"}}, {{"ID", "REGNOM+SNILS", nullptr, false, true},
                                  {"SUM", "SUMMA", nullptr, false, true}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    Append(*t, {{"REGNOM", "C"}, {"SNILS", "1"}, {"SUMMA", "-5"}});
    Append(*t, {{"REGNOM", "A"}, {"SNILS", "1"}, {"SUMMA", "7"}});
    t->GotoRecord(1);
    t->PutValueTextByName("REGNOM", "D");
    t->PutNumberByName("SUMMA", -5.25);
    t->WriteRecordAt(1);
    EXPECT_EQ((std::vector<String>{"A", "C", "D"}), Walk(*t));
    t->SelectTag("SUM", false);
    EXPECT_EQ((std::vector<String>{"D", "C", "A"}), Walk(*t));
    t->ExactMatch = true;
    EXPECT_TRUE(t->SeekKey("-5"));
    EXPECT_EQ("C", Reg(*t));
    EXPECT_TRUE(t->SeekKey("-5.25"));
    EXPECT_EQ("D", Reg(*t));
    // The same order after the tags are built anew.
    t->Reindex();
    EXPECT_EQ("SUM", t->CurrentTagName);
    EXPECT_EQ((std::vector<String>{"D", "C", "A"}), Walk(*t));
}

TEST_F(TableHandler, FiltersHideRecordsInBothOrders)
{
    MakeStatements({{"A", "", "1"}, {"B", "", "5"}, {"C", "", "2"}, {"D", "", "9"}});
    auto t = OpenTable("s");
    t->SetFilterExpression("SUMMA > 1.5", false, false);
    t->SetFilterActive(true);
    EXPECT_TRUE(t->FilterActive);
    EXPECT_EQ((std::vector<String>{"B", "C", "D"}), Walk(*t));
    t->GotoRecord(grLast);
    EXPECT_EQ("D", Reg(*t));
    t->GotoRecord(grPrior);
    EXPECT_EQ("C", Reg(*t));
    t->SelectTag("ID", false);
    EXPECT_EQ((std::vector<String>{"B", "C", "D"}), Walk(*t));
    // A written record is judged again.
    t->GotoRecord(4);
    t->PutValueTextByName("SUMMA", "0");
    t->WriteRecordAt(4);
    EXPECT_EQ((std::vector<String>{"B", "C"}), Walk(*t));
    t->SetFilterActive(false);
    EXPECT_EQ((std::vector<String>{"A", "B", "C", "D"}), Walk(*t));
    EXPECT_EQ("Filter expression must return boolean result",
              MessageOf<EPelmiraError>([&] { t->SetFilterExpression("SUMMA + 1", false, false); }));
}

// Read again after a write took it out of the filter, a record gives way to
// the next passing one, or to the end of the table when none follows.
TEST_F(TableHandler, ARecordLeavingTheFilterGivesWayUpward)
{
    const struct {
        Integer changed;
        const char* standsOn; // "" at the end
    } cases[] = {{2, "C"}, {4, ""}};
    for (const auto& c : cases) {
        MakeStatements({{"A", "", "1"}, {"B", "", "5"}, {"C", "", "2"}, {"D", "", "9"}});
        auto t = OpenTable("s");
        t->SetFilterExpression("SUMMA > 1.5", false, false);
        t->SetFilterActive(true);
        t->GotoRecord(c.changed);
        t->PutValueTextByName("SUMMA", "0");
        t->WriteRecordAt(c.changed);
        t->GotoRecord(grCurrent);
        EXPECT_FALSE(t->AtBOF) << c.changed;
        EXPECT_EQ(*c.standsOn == 0, t->AtEOF) << c.changed;
        if (!t->AtEOF) {
            EXPECT_EQ(c.standsOn, Reg(*t)) << c.changed;
        }
    }
}

TEST_F(TableHandler, ZapEmptiesTableAndIndexesAndNeedsFullAccess)
{
    MakeStatements({{"A", ""}, {"B", ""}});
    {
        auto shared = OpenTable("s", true);
        EXPECT_EQ("Zap requires full access to file " + Path("s.dbf"), MessageOf<EPelmiraError>([&] { shared->Zap(); }));
    }
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    const Integer headerLength = t->HeaderLength;
    t->Zap();
    EXPECT_EQ(0, t->RecordCount);
    EXPECT_TRUE(t->AtEOF);
    EXPECT_EQ(headerLength + 1, t->FileSize());
    Byte last = 0;
    t->ReadAt(headerLength, &last, 1);
    EXPECT_EQ(0x1A, last);
    EXPECT_FALSE(t->SeekKey("A"));
    Append(*t, {{"REGNOM", "Z"}});
    Append(*t, {{"REGNOM", "Y"}});
    EXPECT_EQ((std::vector<String>{"Y", "Z"}), Walk(*t));
    t.reset();
    // What the file says after closing is what the next opening sees.
    auto again = OpenTable("s");
    again->SelectTag("ID", false);
    EXPECT_EQ((std::vector<String>{"Y", "Z"}), Walk(*again));
}

// Index pages kept in memory reach the file at program end, before the
// registry of open files closes the handles.
TEST_F(TableHandler, MaintainedKeysReachTheIndexFileByTheEnd)
{
    MakeStatements({{"B", ""}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    for (const char* r : {"A", "C", "E", "D"})
        Append(*t, {{"REGNOM", r}});
    ReleaseOpenFiles();
    auto again = OpenTable("s");
    again->SelectTag("ID", false);
    EXPECT_EQ((std::vector<String>{"A", "B", "C", "D", "E"}), Walk(*again));
}

TEST_F(TableHandler, RangesLimitTheTagOrder)
{
    MakeStatements({{"E", ""}, {"B", ""}, {"D", ""}, {"A", ""}, {"C", ""}, {"CA", ""}});
    auto t = OpenTable("s");
    EXPECT_FALSE(t->SetRange("B", "D", false, true, true)) << "no tag, no range";
    t->SelectTag("ID", false);
    const struct {
        const char* low;
        const char* high;
        bool partial;
        std::vector<String> expected;
    } cases[] = {
        {"B", "D", true, {"B", "C", "CA", "D"}},
        {"C", "C", true, {"C", "CA"}},
        {"C", "C", false, {"C"}},
        {"", "B", true, {"A", "B"}},
        {"D", "", true, {"D", "E"}},
        {"F", "", true, {}},
    };
    for (const auto& c : cases) {
        t->SetRange(c.low, c.high, c.partial, true, true);
        EXPECT_EQ(c.expected, Walk(*t)) << c.low << ".." << c.high << " partial " << c.partial;
        t->GotoRecord(grLast);
        EXPECT_EQ(c.expected.empty() ? String() : c.expected.back(), t->AtEOF || t->AtBOF ? String() : Reg(*t))
            << "last of " << c.low << ".." << c.high;
    }
    t->SetRange("", "", false, true, true);
    EXPECT_EQ(6u, Walk(*t).size()) << "an empty range is none";
}

// A key outside the tag's range is not found, by a seek in either order nor
// by a search that keeps the position.
TEST_F(TableHandler, SeeksAndSearchesKeepToTheRange)
{
    MakeStatements({{"E", ""}, {"B", ""}, {"D", ""}, {"A", ""}, {"C", ""}},
                   {{"UP", "REGNOM+SNILS", nullptr, false, true}, {"DOWN", "REGNOM+SNILS", nullptr, false, false}});
    auto t = OpenTable("s");
    const struct {
        const char* key;
        Integer record; // 0 outside the range
    } cases[] = {{"A", 0}, {"B", 2}, {"C", 5}, {"D", 3}, {"E", 0}};
    for (const char* tag : {"UP", "DOWN"}) {
        t->SelectTag(tag, false);
        t->SetRange("B", "D", true, true, true);
        t->ExactMatch = false;
        t->SoftSeek = false;
        for (const auto& c : cases) {
            EXPECT_EQ(c.record != 0, t->SeekKey(c.key)) << tag << " seek " << c.key;
            EXPECT_EQ(c.record, t->AtEOF ? 0 : t->RecordNumber) << tag << " seek " << c.key;
            t->GotoRecord(2);
            EXPECT_EQ(c.record, t->FindKeyInTag(c.key, tag)) << tag << " search " << c.key;
            EXPECT_EQ(2, t->RecordNumber) << "the table moved";
        }
    }
}

// Rebuilding reports its two phases to the table: reading the records, then writing the keys.
TEST_F(TableHandler, ReindexReportsItsPhases)
{
    struct ReportingTable : JQO_dBHandler {
        using JQO_dBHandler::JQO_dBHandler;
        void StatusReport(Integer a, Integer b, Integer c) override { Calls.push_back(Format("%d,%d,%d", a, b, c)); }
        std::vector<String> Calls;
    };
    MakeStatements({{"B", ""}, {"A", ""}});
    ReportingTable t(Path("s.dbf"), true, false);
    ASSERT_EQ(0, t.OpenIndexFile("s.cdx"));
    t.Reindex();
    EXPECT_EQ((std::vector<String>{"-1,1,2", "1,1,0", "1,2,0", "0,0,0", "-1,2,2", "2,1,0", "2,2,0", "0,0,0"}),
              t.Calls);
}

// Keys of records appended and written while index upkeep is deferred are
// in every tag, in the order upkeep record by record gives (equal keys by
// record number), however the deferral ends.
TEST_F(TableHandler, DeferredKeysAreInEveryTagWhenTheTagsAreReadAgain)
{
    using Ending = std::function<void(std::unique_ptr<JQO_dBHandler>& t)>;
    const struct {
        const char* name;
        Ending end;
    } endings[] = {
        {"switched off", [](std::unique_ptr<JQO_dBHandler>& t) { t->DeferIndexUpkeep(false); }},
        {"tag selected", [](std::unique_ptr<JQO_dBHandler>& t) { t->SelectTag("SUM", false); }},
        {"key searched in a tag",
         [](std::unique_ptr<JQO_dBHandler>& t) { EXPECT_EQ(1, t->FindKeyInTag("D     1", "ID")); }},
        {"table closed",
         [this](std::unique_ptr<JQO_dBHandler>& t) {
             t.reset();
             t = OpenTable("s");
         }},
        {"index files closed",
         [](std::unique_ptr<JQO_dBHandler>& t) {
             t->CloseIndexFiles();
             ASSERT_EQ(0, t->OpenIndexFile("s.cdx"));
         }},
    };
    const auto order = [](JQO_dBHandler& t, const char* tag) {
        t.SelectTag(tag, false);
        std::vector<Integer> records;
        for (t.GotoRecord(grFirst); !t.AtEOF; t.GotoRecord(grNext))
            records.push_back(t.RecordNumber);
        return records;
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        MakeStatements({{"B", "1", "0"}}, {{"ID", "REGNOM+SNILS", nullptr, false, true},
                                           {"SUM", "SUMMA", nullptr, false, true}});
        auto t = OpenTable("s");
        t->SelectTag("ID", false);
        t->DeferIndexUpkeep(true);
        EXPECT_TRUE(t->IndexUpkeepDeferred());
        EXPECT_EQ(nullptr, t->CurrentTag);
        Append(*t, {{"REGNOM", "C"}, {"SNILS", "1"}, {"SUMMA", "3"}});
        Append(*t, {{"REGNOM", "A"}, {"SNILS", "2"}, {"SUMMA", "1"}});
        Append(*t, {{"REGNOM", "C"}, {"SNILS", "1"}, {"SUMMA", "3"}});
        Append(*t, {{"REGNOM", "A"}, {"SNILS", "1"}, {"SUMMA", "-2"}});
        t->GotoRecord(1);
        t->PutValueTextByName("REGNOM", "D");
        t->WriteRecordAt(1);
        ending.end(t);
        EXPECT_FALSE(t->IndexUpkeepDeferred());
        EXPECT_EQ((std::vector<Integer>{5, 3, 2, 4, 1}), order(*t, "ID"));
        EXPECT_EQ((std::vector<Integer>{5, 1, 3, 2, 4}), order(*t, "SUM"));
        t->SelectTag("ID", false);
        t->ExactMatch = true;
        EXPECT_TRUE(t->SeekKey("C     1"));
        EXPECT_EQ(2, t->RecordNumber);
        t.reset();
        ReleaseOpenFiles();
    }
}

// Released caches are written first and filled again from the files.
TEST_F(TableHandler, ReleasedCachesAreWrittenAndFilledAgain)
{
    MakeStatements({{"B", "1"}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    Append(*t, {{"REGNOM", "A"}});
    Append(*t, {{"REGNOM", "C"}});
    JQO_DiskFile& index = *t->IndexFileAt(1)->DiskFile;
    const Integer tableReads = t->SystemReads();
    const Integer indexReads = index.SystemReads();
    t->ReleaseCaches();
    EXPECT_EQ(3, t->RecordNumber) << "the table stays where it stands";
    EXPECT_TRUE(t->SeekKey("A"));
    EXPECT_EQ(2, t->RecordNumber);
    EXPECT_GT(t->SystemReads(), tableReads);
    EXPECT_GT(index.SystemReads(), indexReads);
    EXPECT_EQ((std::vector<String>{"A", "B", "C"}), Walk(*t));
    Append(*t, {{"REGNOM", "D"}});
    t.reset();
    ReleaseOpenFiles();
    auto again = OpenTable("s");
    again->SelectTag("ID", false);
    EXPECT_EQ((std::vector<String>{"A", "B", "C", "D"}), Walk(*again));
}

// While upkeep is deferred a locate does not trust the tags' old keys: it
// finds the records as they are, and the tags keep waiting.
TEST_F(TableHandler, ALocateWhileUpkeepIsDeferredScansTheRecords)
{
    MakeStatements({{"A", "1"}, {"B", "1"}});
    auto t = OpenTable("s");
    t->DeferIndexUpkeep(true);
    t->GotoRecord(1);
    t->PutValueTextByName("REGNOM", "B");
    t->WriteRecordAt(1);
    EXPECT_TRUE(t->LocateRecord("REGNOM;SNILS", VarArrayOf({Variant("B"), Variant("1")}), 0, false, false));
    EXPECT_EQ(1, t->RecordNumber);
    EXPECT_TRUE(t->IndexUpkeepDeferred());
}

// Others read the indexes of a shared table: its keys are never deferred.
TEST_F(TableHandler, ASharedTableKeepsItsKeysUpToDate)
{
    MakeStatements({{"B", ""}});
    auto first = OpenTable("s", true);
    auto second = OpenTable("s", true);
    first->DeferIndexUpkeep(true);
    EXPECT_FALSE(first->IndexUpkeepDeferred());
    Append(*first, {{"REGNOM", "A"}});
    second->SelectTag("ID", false);
    EXPECT_EQ((std::vector<String>{"A", "B"}), Walk(*second));
}

// Two users of one table opened shared see each other's keys.
TEST_F(TableHandler, SharedUsersSeeEachOthersKeys)
{
    MakeStatements({{"B", ""}});
    auto first = OpenTable("s", true);
    auto second = OpenTable("s", true);
    first->SelectTag("ID", false);
    second->SelectTag("ID", false);
    second->ExactMatch = true;
    EXPECT_FALSE(second->SeekKey("Z"));
    EXPECT_FALSE(second->IndexFileAt(1)->ChangedByOthers());
    Append(*first, {{"REGNOM", "Z"}});
    EXPECT_TRUE(second->IndexFileAt(1)->ChangedByOthers());
    EXPECT_TRUE(second->SeekKey("Z"));
    EXPECT_EQ(2, second->RecordNumber);
    second->GotoRecord(1);
    second->LockRecord();
    second->PutValueTextByName("REGNOM", "A");
    second->WriteRecordAt(1);
    second->ReleaseLock();
    EXPECT_EQ((std::vector<String>{"A", "Z"}), Walk(*first));
}

TEST_F(TableHandler, SkipRunsOffTheEndWithDeletedRecordsVisible)
{
    MakeStatements({{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}});
    auto t = OpenTable("s");
    t->UseDeleted = true;
    for (const char* tag : {"", "ID"}) {
        t->SelectTag(tag, false);
        t->GotoRecord(3);
        t->Skip(3);
        EXPECT_TRUE(t->AtEOF) << "tag '" << tag << "'";
        EXPECT_EQ("D", Reg(*t));
        t->Skip(-2);
        EXPECT_FALSE(t->AtBOF);
        EXPECT_EQ("B", Reg(*t));
        t->Skip(-5);
        EXPECT_TRUE(t->AtBOF);
        EXPECT_EQ("A", Reg(*t));
    }
}

TEST_F(TableHandler, SeekKeysBuiltFromValuesEqualTheRecordsKeys)
{
    MakeStatements({{"R1", "S1"}, {"R1", "S2"}, {"R2", "S1"}});
    auto t = OpenTable("s");
    t->SelectTag("ID", false);
    const String both = t->BuildSeekKey(VarArrayOf({Variant("R1"), Variant("S2")}), 1, "REGNOM+SNILS");
    EXPECT_EQ("R1    S2   ", both);
    EXPECT_EQ("R1         ", t->BuildSeekKey(VarArrayOf({Variant("R1"), Variant("S2")}), 0, "REGNOM+SNILS"));
    // Another expression after it, and the first again.
    EXPECT_EQ("S2   R1    ", t->BuildSeekKey(VarArrayOf({Variant("S2"), Variant("R1")}), 1, "SNILS+REGNOM"));
    EXPECT_EQ(both, t->BuildSeekKey(VarArrayOf({Variant("R1"), Variant("S2")}), 1, "REGNOM+SNILS"));
    t->ExactMatch = true;
    EXPECT_TRUE(t->SeekKey(both));
    EXPECT_EQ(2, t->RecordNumber);
}

TEST_F(TableHandler, LocateUsesAMatchingTagOrScans)
{
    MakeStatements({{"R1", "ab"}, {"R2", "AB"}, {"R2", "cd"}},
                   {{"ID", "REGNOM+SNILS+STR(SUMMA)", nullptr, false, true}});
    auto t = OpenTable("s");
    struct Case {
        const char* fields;
        std::vector<Variant> values;
        bool partial, caseInsensitive;
        Integer record; // 0: not found
    } cases[] = {
        {"REGNOM;SNILS", {"R2", "AB"}, false, false, 2},
        {"regnom; snils", {"R2", "ab"}, false, true, 2}, // case folded: scans, and finds R2/AB
        {"REGNOM;SNILS", {"R1", "AB"}, false, false, 0},
        {"REGNOM;SNILS", {"R1", "AB"}, false, true, 1},
        {"SNILS;REGNOM", {"cd", "R2"}, false, false, 3},
        {"REGNOM;SNILS", {"R2", "c"}, true, false, 3},
    };
    for (const auto& c : cases) {
        t->ExactMatch = false;
        t->SoftSeek = true;
        const bool found = t->LocateRecord(c.fields, VarArrayOf(c.values), 0, c.partial, c.caseInsensitive);
        EXPECT_EQ(c.record != 0, found) << c.fields << " " << c.values[1].AsString();
        if (found) {
            EXPECT_EQ(c.record, t->RecordNumber) << c.fields;
        }
        EXPECT_FALSE(t->ExactMatch) << "the table's options come back";
        EXPECT_TRUE(t->SoftSeek);
    }
}

TEST_F(TableHandler, ReadAheadCacheTakesOnlyWhatLiesInsideIt)
{
    MakeStatements({{"A", ""}, {"B", ""}, {"C", ""}});
    auto t = OpenTable("s");
    t->SelectTag("", false);
    ASSERT_TRUE(t->ReadAhead);
    t->GotoRecord(2);
    // A write that starts inside the cache and runs on beyond its end.
    const Integer end = t->CacheEnd;
    String tail(64, 'Q');
    t->WriteAt(end - 1, tail.data(), static_cast<Integer>(tail.size()));
    EXPECT_EQ(end, t->CacheEnd);
    EXPECT_NE('Q', static_cast<char>(t->CacheBuffer[static_cast<std::size_t>(end - t->CacheStart)]))
        << "bytes beyond the cached span were taken in";
    EXPECT_EQ('Q', static_cast<char>(t->CacheBuffer[static_cast<std::size_t>(end - 1 - t->CacheStart)]));
    // Records appended behind the cached span are read from the file.
    Append(*t, {{"REGNOM", "D"}});
    t->GotoRecord(grLast);
    EXPECT_EQ("D", Reg(*t));
}

TEST_F(TableHandler, AWalkInTagOrderReadsWhatEachRecordHolds)
{
    // Long enough for the walk to read ahead in batches; keys in no file order.
    constexpr int n = 4000;
    std::vector<std::vector<String>> rows;
    std::vector<std::pair<String, int>> byKey;
    for (int i = 1; i <= n; ++i) {
        const String key = Format("%.6d", (i * 7919) % 10007);
        rows.push_back({key, "", Format("%d", i)});
        byKey.push_back({key, i});
    }
    std::sort(byKey.begin(), byKey.end());
    // Batches read from the table; and with a budget of a few records, a
    // table many budgets long, whose walk lays its records out in runs;
    // with one of eight records, in more runs than a byte numbers (0).
    for (const Integer budget : {Integer{4 * 1024 * 1024}, Integer{2048}, Integer{0}}) {
        MakeStatements(rows, {{"ID", "REGNOM+SNILS", nullptr, false, true}, {"DID", "REGNOM", nullptr, false, false}});
        SCOPED_TRACE(Format("walk budget %d", budget));
        auto t = OpenTable("s");
        t->WalkBytes = budget > 0 ? budget : 8 * t->RecordLength;
        // Each step's record, and that it holds what reading it alone gives.
        const auto walk = [&](Integer from, Integer step, const std::function<void(int)>& during) {
            std::vector<Integer> records;
            for (t->GotoRecord(from); !t->AtEOF && !t->AtBOF; t->GotoRecord(step)) {
                records.push_back(t->RecordNumber);
                EXPECT_EQ(t->RecordNumber, std::stoi(Trim(t->TextByName("SUMMA")))) << "step " << records.size();
                if (during)
                    during(static_cast<int>(records.size()));
            }
            return records;
        };
        std::vector<Integer> ascending;
        for (const auto& [key, record] : byKey)
            ascending.push_back(record);
        std::vector<Integer> descending(ascending.rbegin(), ascending.rend());
        t->SelectTag("ID", false);
        EXPECT_EQ(ascending, walk(grFirst, grNext, nullptr));
        EXPECT_EQ(descending, walk(grLast, grPrior, nullptr));
        t->SelectTag("DID", false);
        EXPECT_EQ(descending, walk(grFirst, grNext, nullptr));
        // Records ahead changed during the walk: a sum rewritten, a record
        // deleted, a record appended with a key ahead.
        t->SelectTag("ID", false);
        const Integer rewritten = ascending[150];
        const Integer deleted = ascending[160];
        std::vector<Integer> seen;
        for (t->GotoRecord(grFirst); !t->AtEOF; t->GotoRecord(grNext)) {
            seen.push_back(t->RecordNumber);
            EXPECT_EQ(t->RecordNumber == rewritten ? -1 : t->RecordNumber, std::stoi(Trim(t->TextByName("SUMMA"))));
            if (seen.size() == 100) {
                const Integer at = t->RecordNumber;
                t->GotoRecord(rewritten);
                t->PutTextByName("SUMMA", "-1");
                t->WriteRecordAt(rewritten);
                t->GotoRecord(deleted);
                t->DeleteRecord();
                Append(*t, {{"REGNOM", byKey[170].first}, {"SNILS", "z"}, {"SUMMA", Format("%d", n + 1)}});
                t->GotoRecord(at);
            }
        }
        std::vector<Integer> expected = ascending;
        expected.erase(std::find(expected.begin(), expected.end(), deleted));
        expected.insert(std::find(expected.begin(), expected.end(), ascending[171]), n + 1);
        EXPECT_EQ(expected, seen);
        // A walk that rewrites each record it stands on, as the merge adds up
        // its sums, reads on what each record holds.
        t->GotoRecord(rewritten);
        t->PutTextByName("SUMMA", Format("%d", rewritten));
        t->WriteRecordAt(rewritten);
        walk(grFirst, grNext, [&](int) {
            t->PutTextByName("SUMMA", Format("%d", -t->RecordNumber));
            t->WriteRecordAt(t->RecordNumber);
        });
        std::vector<Integer> negated;
        for (t->GotoRecord(grFirst); !t->AtEOF; t->GotoRecord(grNext))
            if (std::stoi(Trim(t->TextByName("SUMMA"))) != -t->RecordNumber)
                negated.push_back(t->RecordNumber);
        EXPECT_EQ(std::vector<Integer>{}, negated) << "records whose rewrite was lost";
        // Stepping back and forth over a record just rewritten reads it anew.
        t->GotoRecord(grFirst);
        for (int i = 0; i < 200; ++i)
            t->GotoRecord(grNext);
        const Integer at = t->RecordNumber;
        t->PutTextByName("SUMMA", "7");
        t->WriteRecordAt(at);
        t->GotoRecord(grPrior);
        t->GotoRecord(grNext);
        EXPECT_EQ(at, t->RecordNumber);
        EXPECT_EQ(7, std::stoi(Trim(t->TextByName("SUMMA"))));
        for (t->GotoRecord(grFirst); !t->AtEOF; t->GotoRecord(grNext)) {
            t->PutTextByName("SUMMA", Format("%d", t->RecordNumber));
            t->WriteRecordAt(t->RecordNumber);
        }
        // A range bounds the batches read ahead as it bounds the walk.
        t->SetRange(byKey[1000].first, byKey[2999].first, true, true, true);
        const std::vector<Integer> ranged = walk(grFirst, grNext, nullptr);
        ASSERT_EQ(2000u, ranged.size());
        EXPECT_EQ(ascending[1000], ranged.front());
        EXPECT_EQ(ascending[2999], ranged.back());
    }
}

// A walk laid out in runs longer than the part of a run it orders at a
// time, passing records of the layout unread where a filter hides them (a
// few at a time, or so many that the next one read lies far on), reads
// each record it stands on in tag order, each way.
TEST_F(TableHandler, ALaidOutWalkThatPassesRecordsReadsEachInTagOrder)
{
    constexpr int n = 16000;
    std::vector<std::vector<String>> rows;
    std::vector<std::pair<String, int>> byKey;
    for (int i = 1; i <= n; ++i) {
        const String key = Format("%.6d", (i * 7919) % 100003);
        rows.push_back({key, "", Format("%d", i)});
        byKey.push_back({key, i});
    }
    std::sort(byKey.begin(), byKey.end());
    MakeStatements(rows);
    struct Case {
        const char* filter;
        int below; // records kept: those numbered above it
        int above; // and below it
    };
    for (const Case& c : {Case{nullptr, 0, n + 1}, Case{"SUMMA > 10000", 10000, n + 1}, Case{"SUMMA <= 150", 0, 151}}) {
        SCOPED_TRACE(c.filter ? c.filter : "no filter");
        auto t = OpenTable("s");
        // Runs of 3000 records: the walk orders each in parts.
        t->WalkBytes = 3000 * t->RecordLength;
        if (c.filter) {
            t->SetFilterExpression(c.filter, false, false);
            t->SetFilterActive(true);
        }
        t->SelectTag("ID", false);
        std::vector<Integer> expected;
        for (const auto& [key, record] : byKey)
            if (record > c.below && record < c.above)
                expected.push_back(record);
        for (const bool forward : {true, false}) {
            std::vector<Integer> seen;
            for (t->GotoRecord(forward ? grFirst : grLast); !t->AtEOF && !t->AtBOF;
                 t->GotoRecord(forward ? grNext : grPrior)) {
                seen.push_back(t->RecordNumber);
                ASSERT_EQ(t->RecordNumber, std::stoi(Trim(t->TextByName("SUMMA")))) << "step " << seen.size();
            }
            if (!forward)
                std::reverse(seen.begin(), seen.end());
            EXPECT_EQ(expected, seen) << (forward ? "forward" : "backward");
        }
    }
}

TEST_F(TableHandler, ASixtyFourthIndexFileIsRefusedAndLeftClosed)
{
    MakeStatements({{"A", ""}});
    for (int i = 1; i <= 64; ++i) {
        JQO_dBHandler table(Path("s.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path(Format("i%d.cdx", i)), true, true, false, true);
    }
    JQO_dBHandler t(Path("s.dbf"), true, false);
    for (int i = 1; i <= 63; ++i)
        ASSERT_EQ(0, t.OpenIndexFile(Format("i%d.cdx", i)));
    EXPECT_NE("", MessageOf<EPelmiraError>([&] { t.OpenIndexFile("i64.cdx"); }));
    // Nobody holds the file open.
    JQO_DiskFile probe(Path("i64.cdx"), true, false);
    EXPECT_NO_THROW(probe.Open());
}

} // namespace
