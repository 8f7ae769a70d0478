// Tables written by an independent DBF reader open here, and tables the
// engine writes read back there. The reader is a Linux program, started
// through Wine's launcher of host programs.
#include "tests/common/HostPath.h"
#include "classlib/core/Format.h"
#include "classlib/core/Strings.h"
#include "classlib/core/WinApi.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_date.h"
#include "dbase/jq6_dbf.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

// Trades table files with a reader outside the engine, in both directions. RunReader starts the
// script in one of three modes and answers the text of its outcome file, so a failing test prints
// the reason. For make and upper the script runs first and the engine opens what it left in the
// test folder; for check the engine writes its tables first and has them closed before the script
// starts. kMemo, 1003 characters long, is the memo text both directions compare.
const String kMemo = [] {
    String s;
    for (int i = 0; i < 100; ++i)
        s += "Memo text ";
    return s + "end";
}();


class DbfCrossRead : public DbfFolder {
protected:
    // Runs the reader's script in mode on the test folder; answers its outcome.
    String RunReader(const String& mode)
    {
        const String folder = HostPath(ExcludeTrailingPathDelimiter(Path("")));
        // Z: is the drive Wine maps to the host's root by default. Without it or without python3
        // the caller gets a readable reason at once instead of waiting for an outcome file.
        if (folder.empty() || !FileExists("Z:\\usr\\bin\\python3"))
            return "no host reader";
        String command = "start.exe /wait /unix /usr/bin/python3 " + String(XMLT_TEST_DATA) + "/dbf_cross.py " +
                         mode + " " + folder;
        STARTUPINFOA si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        // CreateProcess takes the command line through a non-const pointer, so it gets the buffer
        // of a local string.
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                            &si, &pi))
            return "the launcher did not start";
        // The launcher does not wait for a host program: wait for its outcome file.
        WaitForSingleObject(pi.hProcess, 10000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        // At most 600 sleeps of 50 ms, 30 seconds in all; the loop ends as soon as the outcome
        // file exists.
        for (int waited = 0; !FileExists(Path(mode + ".txt")) && waited < 30000; waited += 50)
            Sleep(50);
        if (!FileExists(Path(mode + ".txt")))
            return "the reader left no outcome: " + command;
        return ReadFile(mode + ".txt");
    }
    static String Oem(const String& ansi, std::size_t width)
    {
        String s = AnsiToOemString(ansi);
        // TextByName answers a character field with its trailing blanks, so the expected text is
        // padded to the same width: a name of 6 letters becomes 6 OEM bytes and 14 blanks.
        s.resize(width, ' ');
        return s;
    }
};

TEST_F(DbfCrossRead, TablesOfTheIndependentWriterOpenHere)
{
    ASSERT_EQ("OK", RunReader("make"));
    {
        JQO_dBaseFld t(Path("p3.dbf"), false, false);
        EXPECT_EQ(0x83, t.Version);
        ASSERT_EQ(2, t.RecordCount);
        t.GotoRecord(1);
        EXPECT_EQ(Oem("Иванов", 20), t.TextByName("NAME"));
        EXPECT_DOUBLE_EQ(1234.56, t.NumberByName("AMOUNT"));
        EXPECT_EQ(DBFDate().DBFTextToJulian("19800131"), t.DateByName("BORN"));
        EXPECT_TRUE(t.LogicalByName("OK"));
        EXPECT_EQ(kMemo, t.ReadMemoText(5));
        t.GotoRecord(2);
        EXPECT_EQ(Oem("Пётр", 20), t.TextByName("NAME"));
        EXPECT_DOUBLE_EQ(-7.5, t.NumberByName("AMOUNT"));
        // The second record holds the empty values: a missing date reads as 0 and a missing memo
        // as an empty text, and neither raises.
        EXPECT_EQ(0, t.DateByName("BORN"));
        EXPECT_FALSE(t.LogicalByName("OK"));
        EXPECT_EQ("", t.ReadMemoText(5));
    }
    {
        JQO_dBaseFld t(Path("pf.dbf"), false, false);
        EXPECT_EQ(0xF5, t.Version);
        EXPECT_EQ(2, t.FieldCount) << "the area behind the descriptors holds no fields";
        t.GotoRecord(1);
        EXPECT_EQ(kMemo, t.DisplayTextByName("NOTE"));
        t.GotoRecord(2);
        EXPECT_EQ("x", t.ReadMemoText(2));
    }
    {
        JQO_dBaseFld t(Path("pv.dbf"), false, false);
        EXPECT_EQ(0x30, t.Version);
        EXPECT_EQ(5, t.FieldCount);
        t.GotoRecord(1);
        EXPECT_EQ(kMemo, t.ReadMemoText(5));
        EXPECT_DOUBLE_EQ(-123456, t.NumberByName("CNT"));
        EXPECT_DOUBLE_EQ(3.25, t.NumberByName("PRICE"));
        EXPECT_DOUBLE_EQ(12.5, t.NumberByNumber(t.FieldNumber("MONEY")));
        const double day = DBFDate().DBFTextToJulian("20100331");
        // A time stamp reads as milliseconds counted from Julian day 1721425. The time 12:30:15 is
        // 43200 + 1800 + 15 = 45015 seconds, so it adds 45015000.
        EXPECT_DOUBLE_EQ((day - 1721425) * 86400000.0 + (12 * 3600 + 30 * 60 + 15) * 1000.0,
                         t.NumberByNumber(t.FieldNumber("STAMP")));
    }
}

TEST_F(DbfCrossRead, TablesTheEngineWritesReadThere)
{
    WriteFile("e3.dbf", MakeDbf(0x83, {{"NAME", 'C', 20, 0}, {"AMOUNT", 'N', 10, 2}, {"BORN", 'D', 8, 0},
                                       {"OK", 'L', 1, 0}, {"NOTE", 'M', 10, 0}}));
    WriteFile("e3.dbt", MakeMemo(0x83));
    WriteFile("ev.dbf", MakeDbf(0x30, {{"CNT", 'I', 4, 0}, {"PRICE", 'B', 8, 2}, {"MONEY", 'Y', 8, 4},
                                       {"STAMP", 'T', 8, 0}, {"NOTE", 'M', 4, 0}},
                                {}, 0x02));
    WriteFile("ev.fpt", MakeMemo(0x30, 64));
    {
        // The inner block destroys the table before the reader starts: an exclusive table keeps
        // its header and collected appends back until it is closed.
        JQO_dBaseFld t(Path("e3.dbf"), true, false);
        for (int i = 1; i <= 3; ++i) {
            t.BlankRecord();
            t.PutTextByName("NAME", AnsiToOemString(Format("запись %d", i)));
            t.PutNumberByName("AMOUNT", 1.25 * i);
            t.PutDateByName("BORN", DBFDate().DBFTextToJulian("20240229"));
            t.PutLogicalByName("OK", i % 2 == 1);
            String memo;
            // Record 1 gets one copy of the text, record 2 two copies (2006 characters), and
            // record 3 none, so an empty memo is written as well.
            for (int k = 0; k < i && i < 3; ++k)
                memo += kMemo;
            t.WriteMemoText(5, memo);
            t.Append();
        }
    }
    {
        JQO_dBaseFld t(Path("ev.dbf"), true, false);
        t.BlankRecord();
        t.PutNumberByName("CNT", 77);
        t.PutNumberByName("PRICE", -0.5);
        t.PutNumberByNumber(3, 99.9999);
        const double day = DBFDate().DBFTextToJulian("20240229");
        // The time 23:59:58 is 86398 seconds, two short of a full day, so a carry into the day
        // part would show as the wrong date.
        t.PutNumberByNumber(4, (day - 1721425) * 86400000.0 + (23 * 3600 + 59 * 60 + 58) * 1000.0);
        t.WriteMemoText(5, kMemo);
        t.Append();
    }
    EXPECT_EQ("OK", RunReader("check"));
}

// A table whose header names code page 1251 folds case by that code page:
// the keys of UPPER(NAME) are the other writer's upper-cased names.
TEST_F(DbfCrossRead, CaseFoldingFollowsTheTablesCodePage)
{
    ASSERT_EQ("OK", RunReader("upper"));
    JQO_dBHandler table(Path("u.dbf"), true, false);
    EXPECT_FALSE(table.TranslateOEM()) << "a 1251 table keeps ANSI text";
    JQobjCDXFile cdx(&table, Path("u.cdx"), true, true, false, true);
    ASSERT_EQ(1, cdx.AddTag("U", "UPPER(NAME)", false, true, ""));
    String keys;
    // Builds one line per key, the key without its padding and then the record number, in the
    // order of the tag walk. The comparison therefore checks sorting and record numbers as well as
    // the folded letters.
    for (const auto& [key, record] : WalkTag(*static_cast<JQobjCDXTag*>(cdx.TagAt(0))).Keys)
        keys += TrimRight(key) + Format(" %d\n", record);
    EXPECT_EQ(ReadFile("upper.keys"), keys);
}

} // namespace
