// The table as a data set: opening, the application's road (zap, append,
// tags, seeks, walks, field texts), bookmarks, counts, filters, locate,
// lookup, master and detail, memos, locks and a data set from a form text.
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string_view>

#include "classlib/core/DateTime.h"
#include "classlib/core/Filer.h"
#include "classlib/core/FormatSettings.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Strings.h"
#include "classlib/db/DataSource.h"
#include "classlib/db/FieldDefs.h"
#include "classlib/db/Fields.h"
#include "dbase/Pelmr6db.h"
#include "dbase/SysPelm.h"
#include "dbase/jq6_cnst.h"
#include "dbase/jq6_glbl.h"
#include "dbase/jq6_memo.h"
#include "dbase/jq6_sql.h"
#include "tests/dbase/AllocationLimit.h"
#include "tests/dbase/IndexTestFiles.h"

namespace {

using Names = std::vector<String>;

const std::vector<DbfFieldSpec> kPeople = {
    {"ID", 'C', 4, 0}, {"NAME", 'C', 12, 0}, {"SUMMA", 'N', 10, 2}, {"BORN", 'D', 8, 0}};

String PersonRecord(const String& id, const String& name, const String& sum = "0", const String& born = "")
{
    String rec = " " + id;
    rec.resize(5, ' ');
    rec += name;
    rec.resize(17, ' ');
    rec += String(10 - sum.size(), ' ') + sum;
    rec += born.empty() ? String(8, ' ') : born;
    return rec;
}

class PelmiraDataSetTest : public IndexFolder {
protected:
    void SetUp() override
    {
        IndexFolder::SetUp();
        form = std::make_unique<TComponent>(nullptr);
    }
    void TearDown() override
    {
        form.reset();
        IndexFolder::TearDown();
    }
    // "people" with tags ID and NAME (upper-cased), the rows as records;
    // with "rich" also tag RICH, the IDs of those whose SUMMA is over 100.
    void MakePeople(const std::vector<std::vector<String>>& rows, bool rich = false)
    {
        std::vector<String> records;
        for (const auto& r : rows)
            records.push_back(PersonRecord(r[0], r[1], r.size() > 2 ? r[2] : "0", r.size() > 3 ? r[3] : ""));
        std::vector<TagDef> tags = {{"ID", "ID", nullptr, false, true}, {"NAME", "UPPER(NAME)", nullptr, false, true}};
        if (rich)
            tags.push_back({"RICH", "ID", "SUMMA > 100", false, true});
        MakeIndexedTable("people", kPeople, records, tags);
    }
    // An empty table "notes" (ID, NOTE memo) of the version, with its memo
    // file, whose name is returned.
    String MakeNotes(unsigned char version)
    {
        // A 0x30 table keeps block numbers in 4 binary bytes and says in its
        // header that it has a memo file.
        const bool binary = version == 0x30;
        const String memoName = version == 0xF5 || binary ? "notes.fpt" : "notes.dbt";
        WriteFile("notes.dbf", MakeDbf(version, {{"ID", 'C', 2, 0}, {"NOTE", 'M', binary ? 4 : 10, 0}}, {},
                                       binary ? 0x02 : 0));
        WriteFile(memoName, MakeMemo(version));
        return memoName;
    }
    // Gives "notes" an index file "notes.cdx" with a tag of the key, which
    // the data set then opens.
    void IndexNotes(TPelmiraDataSet* ds, const char* key)
    {
        {
            JQO_dBHandler table(Path("notes.dbf"), true, false);
            JQobjCDXFile cdx(&table, Path("notes.cdx"), true, true, false, true);
            ASSERT_EQ(1, cdx.AddTag("K", key, false, true, ""));
        }
        ds->IndexFiles()->Add("notes.cdx");
    }
    // A data set over a table of the folder, set up as the application does.
    TPelmiraDataSet* Table(const String& name, bool withIndex = true)
    {
        auto* ds = new TPelmiraDataSet(form.get());
        ds->SetDatabaseName(Path(""));
        ds->SetTableName(name);
        ds->SetExclusive(true);
        ds->SetTranslateASCII(false);
        if (withIndex)
            ds->IndexFiles()->Add(name + ".cdx");
        return ds;
    }
    // Locate answers whether a record holds the values; the cursor ends on
    // the one with ID found ("" for none), or stays on the one with ID
    // stayed. With lookUp, Lookup answers that ID, or Null.
    static void ExpectLocated(TPelmiraDataSet* ds, const char* fields, const Variant& wanted, TLocateOptions options,
                              const String& found, const char* stayed, bool lookUp)
    {
        EXPECT_EQ(ds->Locate(fields, wanted, options), !found.empty());
        EXPECT_EQ(ds->FieldByName("ID")->AsString(), found.empty() ? String(stayed) : found);
        if (!lookUp)
            return;
        const Variant looked = ds->Lookup(fields, wanted, "ID");
        EXPECT_EQ(looked.IsNull() ? String() : looked.AsString(), found);
    }
    static Names Walk(TDataSet* ds, const char* field = "ID")
    {
        Names out;
        for (ds->First(); !ds->Eof(); ds->Next())
            out.push_back(ds->FieldByName(field)->AsString());
        return out;
    }

    std::unique_ptr<TComponent> form;
};

} // namespace

TEST_F(PelmiraDataSetTest, OpeningNeedsATableThatExists)
{
    auto* ds = new TPelmiraDataSet(form.get());
    ds->SetName("Ishd");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->Open(); }), "Table name missing");
    ds->SetDatabaseName(Path(""));
    ds->SetTableName("nothere");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->Open(); }), "Cannot find file " + Path("nothere.DBF"));
    EXPECT_FALSE(ds->Active());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->RecordCount(); }),
              "Cannot perform this operation on a closed dataset");
    MakePeople({});
    ds->SetTableName("people");
    ds->Open();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SetTableName("other"); }),
              "Cannot perform this operation on an open dataset");
}

// The folder may be set again to what it is while the data set is open; a
// new one needs it closed and makes the field definitions be read again.
TEST_F(PelmiraDataSetTest, ANewFolderNeedsAClosedDataSet)
{
    MakePeople({});
    TPelmiraDataSet* ds = Table("people", false);
    const String folder = ds->DatabaseName();
    ds->FieldDefs()->Update();
    ds->Open();
    EXPECT_NO_THROW(ds->SetDatabaseName(folder));
    EXPECT_TRUE(ds->FieldDefs()->Updated()) << "an equal value changes nothing";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SetDatabaseName(Path("sub")); }),
              "Cannot perform this operation on an open dataset");
    EXPECT_EQ(ds->DatabaseName(), folder);
    ds->Close();
    ds->SetDatabaseName(Path("sub") + "\\");
    EXPECT_EQ(ds->DatabaseName(), Path("sub")) << "stored without its trailing backslash";
    EXPECT_FALSE(ds->FieldDefs()->Updated());
}

// Only the folder, the table and the key need a closed data set; the
// sharing and the type of long whole numbers are taken at the next open.
TEST_F(PelmiraDataSetTest, SharingAndLongNumbersAreSetWhileOpenForTheNextOpen)
{
    WriteFile("big.dbf", MakeDbf(0x03, {{"BIG", 'N', 12, 0}}, {" " + String(11, ' ') + "7"}));
    TPelmiraDataSet* ds = Table("big", false);
    ds->Open();
    EXPECT_NO_THROW(ds->SetExclusive(false));
    EXPECT_NO_THROW(ds->SetLargeIntegerAs(asLargeInt));
    EXPECT_FALSE(ds->Exclusive());
    EXPECT_EQ(ds->LargeIntegerAs(), asLargeInt);
    EXPECT_EQ(ds->FieldByName("BIG")->DataType(), ftInteger) << "the open fields keep their type";
    EXPECT_EQ(ds->FieldByName("BIG")->AsInteger(), 7);
    for (const auto& write : std::vector<std::function<void()>>{[&] { ds->SetTableName("other"); },
                                                                [&] { ds->SetEncryptionKey("key"); },
                                                                [&] { ds->SetDatabaseName(Path("sub")); }})
        EXPECT_EQ(MessageOf<EDatabaseError>(write), "Cannot perform this operation on an open dataset");
    ds->Close();
    ds->Open();
    EXPECT_EQ(ds->FieldByName("BIG")->DataType(), ftLargeint);
    EXPECT_EQ(ds->FieldByName("BIG")->AsInteger(), 7);
    TPelmiraDataSet* other = Table("big", false);
    other->SetExclusive(false);
    EXPECT_NO_THROW(other->Open()) << "the first one now shares the table";
}

TEST_F(PelmiraDataSetTest, TheApplicationsRoad)
{
    MakePeople({{"0009", "Old"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    ds->Zap();
    EXPECT_EQ(ds->RecordCount(), 0);
    EXPECT_TRUE(ds->IsEmpty());
    const char* rows[][3] = {{"0003", "Vera", "10,50"}, {"0001", "Anna", "1234,56"}, {"0002", "Boris", "0,01"}};
    for (auto& r : rows) {
        ds->Append();
        ds->FieldByName("ID")->SetAsString(r[0]);
        ds->FieldByName("NAME")->SetAsString(r[1]);
        ds->FieldByName("SUMMA")->SetAsString(r[2]);
        ds->Post();
    }
    EXPECT_EQ(ds->RecordCount(), 3);
    EXPECT_EQ(Walk(ds), (Names{"0003", "0001", "0002"})) << "natural order";
    ds->SetIndexName("ID");
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003"}));
    ds->SetIndexName("NAME");
    EXPECT_EQ(Walk(ds, "NAME"), (Names{"Anna", "Boris", "Vera"}));
    ds->SetIndexName("ID");
    ASSERT_TRUE(ds->SeekKeyValues({Variant("0002")}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Boris");
    EXPECT_EQ(ds->FieldByName("SUMMA")->AsCurrency(), Currency::FromRaw(100));
    EXPECT_EQ(ds->FieldByName("SUMMA")->AsVariant(), Variant(0.01));
    EXPECT_TRUE(ds->SeekKeyValues({Variant("000")})) << "a prefix of a key finds it";
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0001");
    ds->Next();
    EXPECT_FALSE(ds->SeekKeyValues({Variant("0009")}));
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0002") << "a failed seek stays";
    ds->Edit();
    ds->FieldByName("SUMMA")->SetAsString("2,5");
    ds->Post();
    ds->Close();

    ds->Open();
    ds->SetIndexName("ID");
    ASSERT_TRUE(ds->SeekKeyValues({Variant("0002")}));
    EXPECT_EQ(ds->FieldByName("SUMMA")->AsString(), "2,5");
    EXPECT_EQ(ds->RecordCount(), 3);
}

// Appends and edits without index upkeep: natural order meanwhile, every
// tag right once one is selected, and right on disk when the table closes.
TEST_F(PelmiraDataSetTest, DeferredIndexUpkeep)
{
    MakePeople({{"0009", "Old"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    ds->SetIndexName("ID");
    ds->Zap();
    ds->DeferIndexUpkeep(true);
    EXPECT_EQ(ds->IndexName(), "");
    TBookmarkStr vera;
    for (const char* row : {"0003 Vera", "0001 Anna", "0002 Boris"}) {
        ds->Append();
        ds->FieldByName("ID")->SetAsString(String(row, 4));
        ds->FieldByName("NAME")->SetAsString(String(row + 5));
        ds->Post();
        if (vera.empty())
            vera = ds->Bookmark();
    }
    ds->GotoBookmark(vera);
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("Zoe");
    ds->Post();
    EXPECT_EQ(Walk(ds), (Names{"0003", "0001", "0002"}));
    ds->SetIndexName("NAME");
    EXPECT_EQ(Walk(ds, "NAME"), (Names{"Anna", "Boris", "Zoe"}));

    ds->SetIndexName("");
    ds->DeferIndexUpkeep(true);
    ds->Append();
    ds->FieldByName("ID")->SetAsString("0000");
    ds->FieldByName("NAME")->SetAsString("Yuri");
    ds->Post();
    ds->Close();
    ds->Open();
    ds->SetIndexName("ID");
    EXPECT_EQ(Walk(ds), (Names{"0000", "0001", "0002", "0003"}));
    ASSERT_TRUE(ds->SeekKeyValues({Variant("0000")}));
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "Yuri");
}

// Loops that move, append and write on the handler itself tell the data
// set so: its next move starts from its own record, and what the handler
// wrote is read again.
TEST_F(PelmiraDataSetTest, MovesAndWritesOfTheHandlerAreTakenUp)
{
    MakePeople({{"0001", "Anna"}, {"0002", "Boris"}, {"0003", "Vera"}, {"0004", "Gleb"}, {"0005", "Dina"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    TField* id = ds->FieldByName("ID");
    TField* name = ds->FieldByName("NAME");
    ds->First();
    ds->Next();
    ASSERT_EQ(id->AsString(), "0002");
    DBFObject* h = ds->Handler();
    h->GotoRecord(4);
    ds->HandlerMoved();
    ds->Next();
    EXPECT_EQ(id->AsString(), "0003") << "the move starts from the data set's record, not the handler's";

    h->BlankRecord();
    h->PutTextBytes(h->FindField("ID"), "0006", 4);
    h->PutTextBytes(h->FindField("NAME"), "Egor", 4);
    h->Append();
    ds->HandlerMoved();
    EXPECT_EQ(id->AsString(), "0003") << "the buffers show what they showed";
    EXPECT_EQ(ds->RecordCount(), 6);
    ds->Last();
    EXPECT_EQ(name->AsString(), "Egor");

    ds->Edit();
    name->SetAsString("Eva");
    ds->Post();
    h->GotoRecord(6);
    h->PutTextBytes(h->FindField("NAME"), "Emil", 4);
    h->WriteRecordAt(6);
    h->GotoRecord(1);
    ds->HandlerMoved();
    ds->Refresh();
    EXPECT_EQ(id->AsString(), "0006");
    EXPECT_EQ(name->AsString(), "Emil") << "a refresh reads what the handler wrote over the posted record";
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003", "0004", "0005", "0006"}));
}

TEST_F(PelmiraDataSetTest, FieldDefinitionsFollowTheDescriptors)
{
    WriteFile("kinds.dbf", MakeDbf(0x30, {{"S", 'C', 7, 0}, {"SMALL", 'N', 4, 0}, {"MID", 'N', 9, 0},
                                          {"BIG", 'N', 12, 0}, {"DEC", 'N', 8, 2}, {"F", 'F', 6, 1},
                                          {"I", 'I', 4, 0}, {"L", 'L', 1, 0}, {"D", 'D', 8, 0},
                                          {"T", 'T', 8, 0}, {"Y", 'Y', 8, 0}, {"M", 'M', 4, 0},
                                          {"B", 'B', 8, 0}}));
    WriteFile("kinds.fpt", MakeMemo(0x30));
    struct Case {
        TjqIntFields largeAs;
        std::vector<TFieldType> types;
    } cases[] = {
        {asInteger, {ftString, ftSmallint, ftInteger, ftInteger, ftFloat, ftFloat, ftInteger, ftBoolean, ftDate,
                     ftDateTime, ftCurrency, ftMemo, ftFloat}},
        {asLargeInt, {ftString, ftSmallint, ftInteger, ftLargeint, ftFloat, ftFloat, ftInteger, ftBoolean, ftDate,
                      ftDateTime, ftCurrency, ftMemo, ftFloat}},
        {asFloat, {ftString, ftSmallint, ftInteger, ftFloat, ftFloat, ftFloat, ftInteger, ftBoolean, ftDate,
                   ftDateTime, ftCurrency, ftMemo, ftFloat}},
    };
    for (auto& c : cases) {
        TPelmiraDataSet* ds = Table("kinds", false);
        ds->SetLargeIntegerAs(c.largeAs);
        TFieldDefs* defs = ds->FieldDefs();
        defs->Update(); // closed: read from a temporary handler
        ASSERT_EQ(defs->Count(), 13);
        for (int i = 0; i < defs->Count(); ++i)
            EXPECT_EQ(defs->Items(i)->DataType(), c.types[i]) << defs->Items(i)->Name() << " as " << c.largeAs;
        EXPECT_EQ(defs->Items(0)->Size(), 7);
        EXPECT_FALSE(defs->Items(0)->Required());
        delete ds;
    }
    // Outside 0x30 tables a B field names memo blocks.
    for (unsigned char version : {0x83, 0x8B, 0xF5}) {
        WriteFile("bin.dbf", MakeDbf(version, {{"B", 'B', 10, 0}}));
        WriteFile(version == 0xF5 ? "bin.fpt" : "bin.dbt", MakeMemo(version));
        std::unique_ptr<TPelmiraDataSet> ds(Table("bin", false));
        ds->FieldDefs()->Update();
        ASSERT_EQ(ds->FieldDefs()->Count(), 1);
        EXPECT_EQ(ds->FieldDefs()->Items(0)->DataType(), ftBlob) << int(version);
    }
}

// A B field of a 0x30 table is a float field: a value written through the
// data set is the double the table handler reads, bit for bit, and the
// other way round; no memo is written for it.
TEST_F(PelmiraDataSetTest, ABinaryNumberOfA30TableTravelsAsAFloat)
{
    WriteFile("sums.dbf", MakeDbf(0x30, {{"ID", 'C', 2, 0}, {"AMOUNT", 'B', 8, 4}, {"NOTE", 'M', 4, 0}}, {}, 0x02));
    WriteFile("sums.fpt", MakeMemo(0x30));
    const double values[] = {0.1, -1.0 / 3, 1e300, 5e-324, 123456789.0625, -0.0};
    const auto bits = [](double v) {
        UInt64 b = 0;
        std::memcpy(&b, &v, sizeof b);
        return b;
    };
    std::unique_ptr<TPelmiraDataSet> ds(Table("sums", false));
    ds->Open();
    TField* amount = ds->FieldByName("AMOUNT");
    EXPECT_EQ(amount->DataType(), ftFloat);
    for (double v : values) {
        ds->Append();
        amount->SetAsFloat(v);
        ds->Post();
    }
    ds->Close();
    EXPECT_TRUE(ReadFile("sums.fpt") == MakeMemo(0x30)) << "nothing went to the memo file";
    {
        JQO_dBaseFld t(Path("sums.dbf"), true, false);
        for (Integer r = 1; r <= static_cast<Integer>(std::size(values)); ++r) {
            t.GotoRecord(r);
            EXPECT_EQ(bits(t.NumberByNumber(2)), bits(values[r - 1])) << values[r - 1];
            // Written back by the handler as its negation, for the data set to read.
            t.PutNumberByNumber(2, -values[r - 1]);
            t.WriteRecordAt(r);
        }
    }
    ds->Open();
    amount = ds->FieldByName("AMOUNT");
    for (double v : values) {
        EXPECT_EQ(bits(amount->AsFloat()), bits(-v)) << -v;
        EXPECT_EQ(amount->AsVariant(), Variant(-v));
        ds->Next();
    }
    // Located and looked up by the number, every digit of it.
    const struct {
        Variant wanted;
        bool found;
        double at; // the record's value when found
    } located[] = {
        {Variant(1.0 / 3), true, 1.0 / 3},
        {Variant(-123456789.0625), true, -123456789.0625},
        {Variant(-5e-324), true, -5e-324},
        {Variant(-0.0), true, 0.0},
        {Variant(1.0 / 3 + 1e-16), false, 0},
        {Variant(7.0), false, 0},
    };
    for (const auto& c : located) {
        ds->First();
        EXPECT_EQ(ds->Locate("AMOUNT", c.wanted, TLocateOptions()), c.found) << VarToStr(c.wanted);
        EXPECT_EQ(bits(amount->AsFloat()), bits(c.found ? c.at : -values[0])) << VarToStr(c.wanted);
        const Variant looked = ds->Lookup("AMOUNT", c.wanted, "AMOUNT");
        EXPECT_EQ(looked.IsNull(), !c.found) << VarToStr(c.wanted);
        if (c.found) {
            EXPECT_EQ(bits(looked.AsDouble()), bits(c.at)) << VarToStr(c.wanted);
        }
    }
}

// The integer and currency fields of a 0x30 table hold binary numbers:
// Locate and Lookup find a record by the number, given as a number or as
// its text, never by the bytes of the text or by bytes that differ only
// in case.
TEST_F(PelmiraDataSetTest, IntegerAndCurrencyFieldsOfA30TableAreFoundByTheNumber)
{
    WriteFile("stock.dbf", MakeDbf(0x30, {{"ID", 'C', 2, 0}, {"QTY", 'I', 4, 0}, {"PRICE", 'Y', 8, 4}}));
    std::unique_ptr<TPelmiraDataSet> ds(Table("stock", false));
    ds->Open();
    const struct {
        const char* id;
        int qty;
        Int64 price; // in ten-thousandths
    } rows[] = {{"1", 7, 123456}, {"2", -300000, 5000}, {"3", 65, -999999999}, {"4", 2147483646, 0}};
    for (const auto& r : rows) {
        ds->Append();
        ds->FieldByName("ID")->SetAsString(r.id);
        ds->FieldByName("QTY")->SetAsInteger(r.qty);
        ds->FieldByName("PRICE")->SetAsCurrency(Currency::FromRaw(r.price));
        ds->Post();
    }
    const struct {
        const char* fields;
        Variant wanted;
        TLocateOptions options;
        const char* found; // "" when none
    } cases[] = {
        {"QTY", Variant(7), {}, "1"},
        {"QTY", Variant(-300000), {}, "2"},
        {"QTY", Variant("65"), {}, "3"},
        {"QTY", Variant(8), {}, ""},
        {"QTY", Variant(97), {loCaseInsensitive}, ""}, // 'a' against the 'A' of 65
        {"QTY", Variant(7.5), {}, ""},                  // no integer holds a fraction
        {"QTY", Variant(std::nextafter(7.0, 8.0)), {}, "1"}, // a computed 7, a little above
        {"QTY", Variant(std::nextafter(7.0, 0.0)), {}, "1"}, // or below
        {"QTY", Variant(2147483646.00002), {}, ""},         // no fraction, however small
        {"QTY", Variant(2147483646.0), {}, "4"},
        {"QTY", Variant("7,9"), {}, ""},
        {"PRICE", Variant(12.34564), {}, ""},           // rounds to row 1's 12.3456
        {"PRICE", Variant(1.1 - 0.6), {}, "2"},           // 0.5000000000000001
        {"PRICE", Variant(Currency::FromRaw(123456)), {}, "1"},
        {"PRICE", Variant(0.5), {}, "2"},
        {"PRICE", Variant(12.3457), {}, ""},
        {"QTY;PRICE", VarArrayOf({Variant(65), Variant(-99999.9999)}), {}, "3"},
        {"QTY;PRICE", VarArrayOf({Variant(7), Variant(0.5)}), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Format("%s %s", c.fields, c.wanted.IsArray() ? "(values)" : VarToStr(c.wanted).c_str()));
        ds->Last();
        ExpectLocated(ds.get(), c.fields, c.wanted, c.options, c.found, "4", !c.options.Contains(loCaseInsensitive));
    }
}

TEST_F(PelmiraDataSetTest, BookmarksAreRightAlignedRecordNumbers)
{
    std::vector<std::vector<String>> rows;
    for (int i = 1; i <= 42; ++i)
        rows.push_back({Format("%.4d", i), "n"});
    MakePeople(rows);
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    ds->SetRecNo(42);
    EXPECT_EQ(ds->Bookmark(), String("        42\0", 11));
    ds->SetRecNo(9);
    TBookmarkStr nine = ds->Bookmark();
    ds->SetRecNo(10);
    TBookmarkStr ten = ds->Bookmark();
    EXPECT_LT(ds->CompareBookmarks(nine, ten), 0);
    EXPECT_GT(ds->CompareBookmarks(ten, nine), 0);
    EXPECT_EQ(ds->CompareBookmarks(ten, ds->Bookmark()), 0);
    ds->GotoBookmark(nine);
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0009");
    EXPECT_EQ(ds->RecNo(), 9);
    EXPECT_FALSE(ds->BookmarkValid(String("        43\0", 11)));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->GotoBookmark(String("      abc\0\0", 11)); }),
              "Bookmark is invalid for table people");
}

TEST_F(PelmiraDataSetTest, ExactCountSkipsDeletedRecords)
{
    std::vector<std::vector<String>> rows;
    for (int i = 1; i <= 10; ++i)
        rows.push_back({Format("%.4d", i), "n"});
    MakePeople(rows);
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    ds->SetRecNo(4);
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0005") << "the next visible record";
    EXPECT_EQ(ds->RecordCount(), 10);
    ds->SetExactCount(true);
    EXPECT_EQ(ds->RecordCount(), 9);
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0005") << "counting does not move";
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0009") << "the last one gone, the one before";
    ds->SetUseDeleted(true);
    EXPECT_EQ(ds->RecordCount(), 10);
    ds->SetRecNo(4);
    ds->RecallCurrent();
    ds->SetUseDeleted(false);
    EXPECT_EQ(ds->RecordCount(), 9);
}

TEST_F(PelmiraDataSetTest, AnExactCountDuringAnEditLeavesTheEditToItsTags)
{
    // The count reads every record through the table, as a post's reads
    // would: the edit's new key must still reach the tags, shared or not,
    // and so must a change that takes the record into or out of a tag's
    // condition. Counted in such a tag, the count is of the records it holds.
    struct Case {
        const char* index; // the order the record is found and counted in
        const char* id;    // of the record edited
        const char* summa; // its new SUMMA, or none
        int count;
        Names byName;
        Names rich;
    } cases[] = {
        {"", "0002", nullptr, 5, {"0001", "0003", "0004", "0005", "0002"}, {"0003", "0004"}},
        {"", "0002", "300", 5, {"0001", "0003", "0004", "0005", "0002"}, {"0002", "0003", "0004"}},
        {"RICH", "0003", "0", 2, {"0001", "0002", "0004", "0005", "0003"}, {"0004"}},
    };
    for (const Case& c : cases) {
        for (const bool exclusive : {true, false}) {
            const auto label = Format("%s in \"%s\", SUMMA %s, exclusive %d", c.id, c.index,
                                      c.summa ? c.summa : "kept", int(exclusive));
            MakePeople({{"0001", "a"}, {"0002", "b"}, {"0003", "c", "500"}, {"0004", "d", "200"}, {"0005", "e"}},
                       true);
            TPelmiraDataSet* ds = Table("people");
            ds->SetExclusive(exclusive);
            ds->Open();
            ds->SetIndexName(c.index);
            for (ds->First(); !ds->Eof() && ds->FieldByName("ID")->AsString() != c.id; ds->Next()) {
            }
            ASSERT_FALSE(ds->Eof()) << label;
            ds->Edit();
            ds->FieldByName("NAME")->SetAsString("zz");
            if (c.summa)
                ds->FieldByName("SUMMA")->SetAsString(c.summa);
            ds->SetExactCount(true);
            EXPECT_EQ(ds->RecordCount(), c.count) << label;
            ds->Post();
            ds->SetIndexName("NAME");
            EXPECT_EQ(Walk(ds), c.byName) << label;
            ds->SetIndexName("RICH");
            EXPECT_EQ(Walk(ds), c.rich) << label;
            ds->Close();
            delete ds;
        }
    }
}

TEST_F(PelmiraDataSetTest, PostInPlaceKeepsTheHeaderCount)
{
    MakePeople({{"0001", "a"}, {"0002", "b"}});
    TPelmiraDataSet* ds = Table("people");
    ds->SetExclusive(false);
    ds->Open();
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("changed");
    ds->Post();
    EXPECT_EQ(GetLE32(ReadFile("people.dbf"), 4), 2u);
    ds->Insert();
    ds->FieldByName("ID")->SetAsString("0003");
    ds->Post();
    EXPECT_EQ(GetLE32(ReadFile("people.dbf"), 4), 3u) << "an insert appends";
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003"}));
    ds->First();
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "changed");
}

TEST_F(PelmiraDataSetTest, SeekErrors)
{
    MakePeople({});
    TPelmiraDataSet* ds = Table("people");
    const String closed = "Cannot perform this operation on a closed dataset";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SeekKeyText("1", true, false); }), closed);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SelectIndexTag("ID", false); }), closed);
    ds->Open();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SeekKeyValues({Variant("1")}); }),
              "No index is assigned for Find operation");
    ds->SetIndexName("ID");
    EXPECT_FALSE(ds->SeekKeyValues({Variant("1")})) << "an empty table finds nothing";
    EXPECT_EQ(MessageOf<EPelmiraError>([&] { ds->SetIndexName("NOPE"); }), "Cannot find index tag NOPE");
}

TEST_F(PelmiraDataSetTest, DatesTravelAsDates)
{
    MakePeople({{"0001", "a", "0", "20240305"}, {"0002", "b", "0", "20230231"}, {"0003", "c"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    TField* born = ds->FieldByName("BORN");
    EXPECT_EQ(born->AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(born->AsString(), "05.03.2024");
    ds->Next();
    EXPECT_TRUE(born->IsNull()) << "a date that does not exist";
    ds->Next();
    EXPECT_TRUE(born->IsNull());
    ds->Edit();
    born->SetAsDateTime(EncodeDate(1999, 12, 31));
    ds->Post();
    ds->Close();
    EXPECT_NE(ReadFile("people.dbf").find("19991231"), String::npos);
    ds->Open();
    ds->Last();
    born = ds->FieldByName("BORN");
    EXPECT_EQ(born->AsDateTime(), EncodeDate(1999, 12, 31));
    ds->Edit();
    born->Clear();
    ds->Post();
    EXPECT_TRUE(born->IsNull());
}

// Trailing NUL bytes, as some writers pad with, count as blanks: a field of
// nothing else has no value.
TEST_F(PelmiraDataSetTest, NulPaddedTextsEndWhereTheirBlanksBegin)
{
    const struct {
        String name;
        bool null;
        const char* text;
    } cases[] = {
        {String(6, '\0'), true, ""},
        {String("ab") + String(4, '\0'), false, "ab"},
        {String("ab  ") + String(2, '\0'), false, "ab"},
        {"      ", true, ""},
        {"abcdef", false, "abcdef"},
    };
    std::vector<String> records;
    for (const auto& c : cases)
        records.push_back(" " + c.name);
    WriteFile("pad.dbf", MakeDbf(0x03, {{"NAME", 'C', 6, 0}}, records));
    TPelmiraDataSet* ds = Table("pad", false);
    ds->Open();
    TField* name = ds->FieldByName("NAME");
    for (const auto& c : cases) {
        ASSERT_FALSE(ds->Eof());
        EXPECT_EQ(name->IsNull(), c.null) << c.text;
        EXPECT_EQ(name->AsString(), c.text);
        ds->Next();
    }
}

TEST_F(PelmiraDataSetTest, CurrencyFieldsStoreWhatIsWritten)
{
    WriteFile("money.dbf", MakeDbf(0x30, {{"ID", 'C', 2, 0}, {"AMOUNT", 'Y', 8, 0}}));
    TPelmiraDataSet* ds = Table("money", false);
    ds->Open();
    ds->Append();
    ds->FieldByName("AMOUNT")->SetAsCurrency(Currency::FromRaw(12345678));
    ds->Post();
    ds->Close();
    ds->Open();
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsCurrency(), Currency::FromRaw(12345678));
    EXPECT_EQ(ds->FieldByName("AMOUNT")->AsVariant().VarType(), varCurrency);
}

TEST_F(PelmiraDataSetTest, FiltersByExpressionAndEvent)
{
    MakePeople({{"0001", "a", "5"}, {"0002", "b", "50"}, {"0003", "c", "500"}});
    TPelmiraDataSet* ds = Table("people");
    ds->SetFilter("SUMMA > 10");
    ds->SetFiltered(true);
    ds->Open();
    EXPECT_EQ(Walk(ds), (Names{"0002", "0003"}));
    ds->SetFilter("SUMMA < 100");
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002"}));
    struct Reject {
        bool all = false;
        void Filter(TDataSet* d, bool& accept) { accept = !all && d->FieldByName("ID")->AsString() != "0001"; }
    } reject;
    ds->OnFilterRecord = TFilterRecordEvent(&reject, &Reject::Filter);
    EXPECT_EQ(Walk(ds), (Names{"0002"})) << "the event first, then the expression";
    reject.all = true;
    ds->First();
    EXPECT_TRUE(ds->Eof()) << "nothing accepted: the first request ends the table";
    ds->SetFiltered(false);
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003"}));
    EXPECT_EQ(MessageOf<EPelmiraError>([&] {
                  ds->SetFilter("SUMMA + 1");
                  ds->SetFiltered(true);
              }),
              "Filter expression must return boolean result");
}

// A filter nested deeper than an expression may be is refused, naming the
// table, before its levels take the program's stack.
TEST_F(PelmiraDataSetTest, AFilterNestedTooDeepIsRefused)
{
    MakePeople({{"0001", "a", "5"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    const String filter = String(60000, '(') + "SUMMA > 1" + String(60000, ')');
    EXPECT_EQ(Format(jq6_cnst::SExpressionTooDeepIn, filter.substr(0, 120) + "...", ds->Handler()->FileName(),
                     jqMaxExpressionDepth),
              MessageOf<EPelmiraExpression>([&] {
                  ds->SetFilter(filter);
                  ds->SetFiltered(true);
              }));
}

// A tag whose tree is damaged: choosing it is refused, and a walk in it
// afterwards still names the damaged file, not only that a record could
// not be had.
TEST_F(PelmiraDataSetTest, AWalkInADamagedTagNamesTheIndexFile)
{
    std::vector<std::vector<String>> rows;
    for (int i = 1; i <= 300; ++i)
        rows.push_back({Format("%.4d", i), Format("n%d", i)});
    MakePeople(rows);
    Integer root = 0;
    {
        JQO_dBHandler table(Path("people.dbf"), true, false);
        JQobjCDXFile cdx(&table, Path("people.cdx"), false, false, false, true);
        root = cdx.TagByName("ID")->RootPage;
    }
    String file = ReadFile("people.cdx");
    file[static_cast<std::size_t>(root) + 2] = '\x7F'; // more keys than the page holds
    WriteFile("people.cdx", file);
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    const String corrupted = Format("Index file %s is corrupted (смещение %d)", Path("people.cdx"), static_cast<int>(root));
    EXPECT_EQ(corrupted, MessageOf<EPelmiraError>([&] { ds->SetIndexName("ID"); }));
    EXPECT_EQ(String(jq6_cnst::SRecordRangeError) + ": " + corrupted, MessageOf<EDatabaseError>([&] { ds->First(); }));
}

// With an expression filter and natural order, reading the current record
// again stays on it.
TEST_F(PelmiraDataSetTest, AFilteredTableInNaturalOrderStaysOnItsRecord)
{
    MakePeople({{"0001", "a", "5"}, {"0002", "b", "50"}, {"0003", "c", "500"}, {"0004", "d", "5000"}});
    TPelmiraDataSet* ds = Table("people", false);
    ds->SetFilter("SUMMA > 10");
    ds->SetFiltered(true);
    ds->Open();
    ASSERT_TRUE(ds->Locate("ID", "0002", {}));
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0002") << "Locate";
    ds->Next();
    const TBookmarkStr third = ds->Bookmark();
    ds->First();
    ds->GotoBookmark(third);
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0003") << "GotoBookmark";
    ds->Edit();
    ds->FieldByName("NAME")->SetAsString("cc");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0003") << "Post";
    ds->Refresh();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0003") << "Refresh";
    EXPECT_EQ(ds->FieldByName("NAME")->AsString(), "cc");
}

TEST_F(PelmiraDataSetTest, LocateAndLookup)
{
    MakePeople({{"0001", "Petrov", "1"}, {"0002", "Petrova", "2"}, {"0003", "Ivanov", "3"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        const char* found; // "" when not found
    } cases[] = {
        {"NAME", "Petrova", {}, "0002"},
        {"NAME", "petrov", {loCaseInsensitive}, "0001"},
        {"NAME", "Ivan", {loPartialKey}, "0003"},
        {"NAME", "Ivan", {}, ""},
        {"ID;NAME", VarArrayOf({"0002", "PETR"}), {loPartialKey, loCaseInsensitive}, "0002"},
    };
    for (auto& c : cases) {
        ds->First();
        ds->Next();
        EXPECT_EQ(ds->Locate(c.fields, c.values, c.options), *c.found != 0) << c.fields << " " << VarToStr(c.values);
        EXPECT_EQ(ds->FieldByName("ID")->AsString(), *c.found ? c.found : "0002") << c.fields;
    }
    ds->First();
    EXPECT_EQ(ds->Lookup("ID", "0003", "NAME"), Variant("Ivanov"));
    EXPECT_TRUE(ds->Lookup("ID", "0009", "NAME").IsNull());
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0001") << "lookup does not move";
}

// A scroll its handler refuses leaves the data set where it was, table and
// all: the next move starts from the record shown.
TEST_F(PelmiraDataSetTest, ALocateWhoseScrollIsRefusedStaysOnTheRecordShown)
{
    MakePeople({{"0001", "a"}, {"0002", "b"}, {"0003", "c"}, {"0004", "d"}, {"0005", "e"}, {"0006", "f"},
                {"0007", "g"}, {"0008", "h"}});
    struct Refuser {
        bool refuse = false;
        void BeforeScroll(TDataSet*)
        {
            if (refuse)
                Abort();
        }
    } refuser;
    TPelmiraDataSet* ds = Table("people");
    ds->BeforeScroll = TDataSetNotifyEvent(&refuser, &Refuser::BeforeScroll);
    ds->Open();
    ds->Next();
    ASSERT_EQ(ds->FieldByName("ID")->AsString(), "0002");
    refuser.refuse = true;
    EXPECT_THROW(ds->Locate("ID", Variant("0007"), {}), EAbort);
    refuser.refuse = false;
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0002");
    EXPECT_EQ(ds->Handler()->RecordNumber, 2);
    ds->Next();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0003");
}

// A record that cannot be read while a grid's rows are filled around the
// one found: the data set shows what it could, and the table stands on it.
TEST_F(PelmiraDataSetTest, ALocateFailingAroundTheRecordFoundLeavesTheTableOnTheRecordShown)
{
    MakePeople({{"0001", "a"}, {"0002", "b"}, {"0003", "c"}, {"0004", "d"}, {"0005", "e"}, {"0006", "f"},
                {"0007", "g"}, {"0008", "h"}});
    struct Unreadable {
        String id;
        void Filter(TDataSet* dataSet, bool& accept)
        {
            accept = true;
            if (!id.empty() && dataSet->FieldByName("ID")->AsString() == id)
                // A foreign error passes the fetch as it is: the error seen
                // is the filter's, not another the data set makes of it.
                throw std::runtime_error("unreadable");
        }
    } unreadable;
    TPelmiraDataSet* ds = Table("people");
    TDataSource source(form.get());
    TDataLink grid;
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    source.SetDataSet(ds);
    ds->OnFilterRecord = TFilterRecordEvent(&unreadable, &Unreadable::Filter);
    ds->SetFiltered(true);
    ds->Open();
    ds->Next();
    ASSERT_EQ(ds->FieldByName("ID")->AsString(), "0002");
    unreadable.id = "0006";
    EXPECT_THROW(ds->Locate("ID", Variant("0007"), {}), std::runtime_error);
    unreadable.id.clear();
    const String shown = ds->FieldByName("ID")->AsString();
    EXPECT_EQ(shown, "0007") << "the record found is shown, its neighbours were not";
    EXPECT_EQ(Trim(ds->Handler()->TextByName("ID")), shown);
    EXPECT_EQ(ds->Handler()->RecordNumber, StrToInt(shown));
    ds->OnFilterRecord.Clear();
}

// A search for a value no record of the table can hold (a number wider
// than its field or beyond its binary range, a fraction finer than its
// decimals, a text longer than its field, a day the date field cannot
// show or a time of day it has no room for) finds nothing, and the cursor
// stays; a value that is no value of the field's type at all is refused,
// as seeks refuse it. A computed number a few units in its last place from
// what the field shows is that number.
TEST_F(PelmiraDataSetTest, LocateForAValueNoFieldCanHoldFindsNothing)
{
    WriteFile("ranges.dbf", MakeDbf(0x30, {{"ID", 'C', 2, 0},
                                           {"QTY", 'N', 5, 0},
                                           {"NAME", 'C', 6, 0},
                                           {"BORN", 'D', 8, 0},
                                           {"COUNT", 'I', 4, 0},
                                           {"PRICE", 'Y', 8, 4},
                                           {"RATE", 'F', 5, 1}}));
    std::unique_ptr<TPelmiraDataSet> ds(Table("ranges", false));
    ds->Open();
    ds->AppendRecord({Variant("1"), Variant(12), Variant("Petrov"), Variant::FromDate(EncodeDate(2024, 3, 5)),
                      Variant(7), Variant(1.1), Variant(0.3)});
    ds->AppendRecord({Variant("2"), Variant(99999), Variant("Ivan"), Variant::Null(), Variant(-5), Variant(0),
                      Variant(-2.5)});
    // A number's text with the locale's decimal separator.
    const auto numberText = [](const char* text) {
        String s = text;
        std::replace(s.begin(), s.end(), '.', FormatSettings.DecimalSeparator);
        return Variant(s);
    };
    const char* const refused = nullptr;
    const struct {
        const char* fields;
        Variant wanted;
        TLocateOptions options;
        const char* found; // "" when none, refused when the value is
    } cases[] = {
        {"QTY", Variant(99999), {}, "2"},
        {"QTY", Variant(100000), {}, ""},
        {"QTY", Variant("-99999"), {}, ""},
        {"QTY", Variant(1e300), {}, ""},
        {"QTY", Variant("abc"), {}, refused},
        {"NAME", Variant("Petrov"), {}, "1"},
        {"NAME", Variant("Petrov   "), {}, "1"}, // trailing blanks are no part of a text
        {"NAME", Variant("PetrovX"), {}, ""},
        {"NAME", Variant("PetrovX"), {loPartialKey}, ""},
        {"NAME", Variant("petrovx"), {loCaseInsensitive}, ""},
        {"BORN", Variant::FromDate(EncodeDate(2024, 3, 5)), {}, "1"},
        {"BORN", Variant("20240305"), {}, "1"},
        {"BORN", Variant::FromDate(EncodeDate(2024, 3, 5) + 0.5), {}, ""},
        {"BORN", Variant::FromDate(EncodeDate(9999, 12, 31) + 1), {}, ""},
        {"BORN", Variant::FromDate(EncodeDate(1, 1, 1) - 1), {}, ""},
        {"BORN", Variant::FromDate(1e12), {}, ""},
        {"BORN", Variant("20240231"), {}, ""}, // no such day, not an empty date
        {"BORN", Variant("abc"), {}, refused},
        {"COUNT", Variant(2147483648.0), {}, ""},
        {"COUNT", Variant("-1e12"), {}, ""},
        {"COUNT", Variant("abc"), {}, refused},
        {"PRICE", Variant(1e16), {}, ""},
        {"PRICE", VarAsType(Variant(1.1), varSingle), {}, "1"},
        {"QTY", Variant(12.0), {}, "1"},
        {"QTY", Variant(11.5), {}, ""}, // not the 12 it would be rounded to
        {"QTY", numberText("12.4"), {}, ""},
        {"QTY", numberText("12.0"), {}, "1"},
        {"RATE", Variant(0.1 + 0.2), {}, "1"},
        {"RATE", numberText("0.30000000000000004"), {}, "1"},
        {"RATE", Variant(0.31), {}, ""},
        {"RATE", VarAsType(Variant(0.3), varSingle), {}, "1"}, // as many digits as a single keeps
        {"RATE", numberText("0.34"), {}, ""},
        {"RATE", numberText("-2.50"), {}, "2"},
        {"RATE", Variant(-2.549), {}, ""},
        {"RATE", Variant(0.31), {loPartialKey}, ""},
        {"QTY;NAME", VarArrayOf({Variant(12), Variant("Petrov")}), {}, "1"},
        {"QTY;NAME", VarArrayOf({Variant(12), Variant("PetrovX")}), {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Format("%s %s", c.fields, c.wanted.IsArray() ? "(values)" : VarToStr(c.wanted).c_str()));
        ds->Last();
        // Refused, the search leaves the table where it was too, its image
        // the record's, not the one the search was building.
        const auto handlerOnTheRecordShown = [&] {
            EXPECT_EQ(ds->Handler()->RecordNumber, 2);
            EXPECT_EQ(Trim(ds->Handler()->TextByName("ID")), "2");
        };
        if (c.found == refused) {
            EXPECT_THROW(ds->Locate(c.fields, c.wanted, c.options), EPelmiraError);
            EXPECT_EQ(ds->FieldByName("ID")->AsString(), "2");
            handlerOnTheRecordShown();
            EXPECT_THROW(ds->Lookup(c.fields, c.wanted, "ID"), EPelmiraError);
            handlerOnTheRecordShown();
            continue;
        }
        ExpectLocated(ds.get(), c.fields, c.wanted, c.options, c.found, "2", !c.options.Contains(loCaseInsensitive));
    }
}

// A T field of a 0x30 table keeps a day and the milliseconds of its time
// in binary: Locate and Lookup find a record by the date-time it holds,
// given as a date-time or as its text, to the millisecond; an empty value
// finds the record whose field is empty.
TEST_F(PelmiraDataSetTest, DateTimeFieldsOfA30TableAreFoundByTheirValue)
{
    WriteFile("stamps.dbf", MakeDbf(0x30, {{"ID", 'C', 2, 0}, {"STAMP", 'T', 8, 0}}));
    std::unique_ptr<TPelmiraDataSet> ds(Table("stamps", false));
    ds->Open();
    const TDateTime stamp = EncodeDateTime(2024, 3, 5, 10, 30, 15, 250);
    const TDateTime day = EncodeDate(2024, 3, 5);
    const TDateTime early = -1.25; // 29.12.1899 06:00: the day counts back, the time forward
    ds->AppendRecord({Variant("1"), Variant::FromDate(stamp)});
    ds->AppendRecord({Variant("2"), Variant::FromDate(early)});
    // Its day's bytes are zeros and a blank, its time's all zeros: trimmed
    // as a text it is nothing, yet it holds a day. It comes before the
    // empty one.
    const TDateTime zerosAtTheEnd = EncodeDate(1029, 9, 15);
    ds->AppendRecord({Variant("5"), Variant::FromDate(zerosAtTheEnd)});
    ds->AppendRecord({Variant("3"), Variant::Null()});
    ds->AppendRecord({Variant("4"), Variant::FromDate(day)});
    const char* const refused = nullptr;
    const struct {
        Variant wanted;
        TLocateOptions options;
        const char* found; // "" when none, refused when the value is
    } cases[] = {
        {Variant::FromDate(stamp), {}, "1"},
        {Variant::FromDate(stamp), {loCaseInsensitive}, "1"},
        {Variant::FromDate(early), {}, "2"},
        {Variant::Null(), {}, "3"},
        {Variant::FromDate(zerosAtTheEnd), {}, "5"},
        {Variant::FromDate(day), {}, "4"},
        {Variant("05.03.2024"), {}, "4"},
        {Variant("05.03.2024 10:30:15"), {}, ""}, // a quarter second before record 1
        {Variant::FromDate(stamp + 1.0 / MSecsPerDay), {}, ""},
        {Variant::FromDate(day + 1), {}, ""},
        {Variant::FromDate(1e10), {}, ""},
        {Variant("abc"), {}, refused},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(VarToStr(c.wanted));
        ds->First();
        if (c.found == refused) {
            EXPECT_THROW(ds->Locate("STAMP", c.wanted, c.options), EPelmiraError);
            EXPECT_EQ(ds->FieldByName("ID")->AsString(), "1");
            continue;
        }
        ExpectLocated(ds.get(), "STAMP", c.wanted, c.options, c.found, "1", true);
    }
    EXPECT_EQ(ds->FieldByName("STAMP")->AsDateTime(), stamp) << "the values read as written";
}

// Locate and Lookup on a memo field compare the record's text with the one
// searched for, and read the memo file only: it is the same afterwards,
// and a table opened for reading is searched as well.
TEST_F(PelmiraDataSetTest, ASearchOnAMemoFieldComparesItsTextAndWritesNothing)
{
    const String longText(700, 'x'); // more than one block
    // Longer than a plain memo reads for display; the other differs from it
    // only past that length.
    const String hugeText(70000, 'y');
    String hugeOther = hugeText;
    hugeOther.back() = 'z';
    for (unsigned char version : {0x83, 0x8B, 0xF5, 0x30}) {
        const String memoFile = MakeNotes(version);
        {
            std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
            ds->Open();
            ds->AppendRecord({Variant("1"), Variant("first text")});
            ds->AppendRecord({Variant("2"), Variant(longText)});
            ds->AppendRecord({Variant("3"), Variant::Null()});
            ds->AppendRecord({Variant("4"), Variant(hugeText)});
        }
        const String memo = ReadFile(memoFile);
        const struct {
            const char* fields;
            Variant wanted;
            TLocateOptions options;
            const char* found; // "" when none
        } cases[] = {
            {"NOTE", Variant("first text"), {}, "1"},
            {"NOTE", Variant("first"), {}, ""},
            {"NOTE", Variant("first"), {loPartialKey}, "1"},
            {"NOTE", Variant("FIRST TEXT"), {loCaseInsensitive}, "1"},
            {"NOTE", Variant(longText), {}, "2"},
            {"NOTE", Variant::Null(), {}, "3"},
            {"NOTE", Variant("no such text"), {}, ""},
            {"NOTE", Variant(hugeText), {}, "4"},
            {"NOTE", Variant(hugeOther), {}, ""},
            {"ID;NOTE", VarArrayOf({Variant("2"), Variant(longText)}), {}, "2"},
            {"ID;NOTE", VarArrayOf({Variant("1"), Variant(longText)}), {}, ""},
        };
        for (const bool readOnly : {false, true}) {
            std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
            ds->SetReadOnly(readOnly);
            ds->Open();
            for (const auto& c : cases) {
                SCOPED_TRACE(Format("%.2x%s %s %s", int(version), readOnly ? " read-only" : "", c.fields,
                                    c.wanted.IsArray() ? "(values)" : VarToStr(c.wanted).substr(0, 12).c_str()));
                ds->First();
                ExpectLocated(ds.get(), c.fields, c.wanted, c.options, c.found, "1", c.options.Empty());
            }
            ds->Close();
            EXPECT_TRUE(ReadFile(memoFile) == memo) << int(version) << (readOnly ? " read-only" : "")
                                                    << ": a search wrote into the memo file";
        }
    }
}

TEST_F(PelmiraDataSetTest, DetailFollowsItsMasterThroughTheTag)
{
    MakePeople({{"0001", "a"}, {"0002", "b"}});
    MakeIndexedTable("orders", {{"PERSON", 'C', 4, 0}, {"NO", 'C', 3, 0}},
                     {" 0002001", " 0001002", " 0002003", " 0001004"}, {{"PERSON", "PERSON", nullptr, false, true}});
    TPelmiraDataSet* people = Table("people");
    TPelmiraDataSet* orders = Table("orders");
    TDataSource source(form.get());
    source.SetDataSet(people);
    people->Open();
    orders->SetIndexName("PERSON");
    orders->SetMasterFields("ID");
    orders->SetMasterSource(&source);
    orders->Open();
    EXPECT_EQ(Walk(orders, "NO"), (Names{"002", "004"}));
    people->Next();
    EXPECT_EQ(Walk(orders, "NO"), (Names{"001", "003"}));
    people->Append();
    EXPECT_EQ(Walk(orders, "NO"), (Names{"001", "003"})) << "a master being inserted sets no range";
    people->Cancel();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->SetMasterSource(&source); }),
              "Circular datalinks are not allowed");
    orders->SetIndexName("");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->First(); }),
              "Master/Detail relation failed, no index open for orders");
}

// The three cases of each memo format: a cancelled edit, a second record and
// a posted edit.
TEST_F(PelmiraDataSetTest, CancelledMemoEditKeepsTheSavedText)
{
    for (unsigned char version : {0x83, 0x8B, 0xF5}) {
        MakeNotes(version);
        TPelmiraDataSet* ds = Table("notes", false);
        ds->Open();
        TField* note = ds->FieldByName("NOTE");
        ds->Append();
        ds->FieldByName("ID")->SetAsString("1");
        note->SetAsString("first text");
        ds->Post();
        ds->Edit();
        note->SetAsString(String(700, 'x')); // more than one block
        ds->Cancel();
        EXPECT_EQ(note->AsString(), "first text") << int(version);
        ds->Append();
        ds->FieldByName("ID")->SetAsString("2");
        note->SetAsString("second record");
        ds->Post();
        ds->First();
        EXPECT_EQ(note->AsString(), "first text") << int(version) << ": the saved record's blocks were kept";
        ds->Edit();
        note->SetAsString("changed");
        ds->Post();
        ds->Close();
        ds->Open();
        EXPECT_EQ(Walk(ds, "NOTE"), (Names{"changed", "second record"})) << int(version);
        delete ds;
    }
}

// A memo field cleared is empty until the edit is cancelled, and once
// posted the record keeps no memo; a dBase IV memo file takes the freed
// blocks for the next memo.
TEST_F(PelmiraDataSetTest, AClearedMemoFieldHoldsNoMemo)
{
    for (unsigned char version : {0x83, 0x8B, 0xF5}) {
        SCOPED_TRACE(int(version));
        const String memoFile = MakeNotes(version);
        TPelmiraDataSet* ds = Table("notes", false);
        ds->Open();
        TField* note = ds->FieldByName("NOTE");
        ds->Append();
        note->SetAsString(String(700, 'x'));
        ds->Post();
        ds->Edit();
        note->Clear();
        EXPECT_TRUE(note->IsNull());
        ds->Cancel();
        EXPECT_EQ(note->AsString(), String(700, 'x'));
        ds->Edit();
        note->Clear();
        ds->Post();
        ds->Close();
        const std::size_t size = ReadFile(memoFile).size();
        ds->Open(); // with fields of its own
        note = ds->FieldByName("NOTE");
        EXPECT_TRUE(note->IsNull());
        ds->Append();
        note->SetAsString(String(600, 'y'));
        ds->Post();
        ds->Close();
        if (version == 0x8B)
            EXPECT_EQ(ReadFile(memoFile).size(), size) << "the cleared memo's blocks were not taken again";
        else
            EXPECT_GT(ReadFile(memoFile).size(), size);
        delete ds;
    }
}

// Clearing all fields of a record being edited or added takes its memo as
// a field's clear does: empty until the edit is cancelled, which keeps the
// saved text; at the post the blocks of the saved text and of any text
// stored in the edit before the clear are given back (a dBase IV memo file
// takes them for the next memos), and another record's memo stays whole.
TEST_F(PelmiraDataSetTest, ClearedFieldsLeaveNoMemoBlocksBehind)
{
    const String kept(700, 'k'), saved(700, 's'), stored(700, 'e'), next(700, 'n');
    const struct {
        const char* what;
        bool insert;     // a new record, else an edit of one holding the saved text
        bool storeFirst; // a text stored in the field before the clear
        int freed;       // memos the post gives back
    } cases[] = {
        {"an edit that stored a text", false, true, 2},
        {"an edit that left the memo alone", false, false, 1},
        {"a new record that stored a text", true, true, 1},
    };
    for (unsigned char version : {0x83, 0x8B, 0xF5, 0x30}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Format("%.2x %s", int(version), c.what));
            const String memoFile = MakeNotes(version);
            std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
            ds->Open();
            TField* note = ds->FieldByName("NOTE");
            const auto add = [&](const char* id, const String& text) {
                ds->Append();
                ds->FieldByName("ID")->SetAsString(id);
                ds->FieldByName("NOTE")->SetAsString(text);
                ds->Post();
            };
            add("1", kept);
            if (!c.insert) {
                add("2", saved);
                ds->Edit();
                if (c.storeFirst)
                    note->SetAsString(stored);
                ds->ClearFields();
                EXPECT_TRUE(note->IsNull());
                ds->Cancel();
                EXPECT_EQ(note->AsString(), saved) << "the cancel keeps the saved text";
                ds->Edit();
            } else
                ds->Append();
            if (c.storeFirst)
                note->SetAsString(stored);
            ds->ClearFields();
            ds->FieldByName("ID")->SetAsString("2");
            ds->Post();
            ds->Close();
            const std::size_t size = ReadFile(memoFile).size();
            ds->Open();
            for (int i = 0; i < c.freed; ++i)
                add("3", next);
            Names notes = {kept, ""};
            notes.resize(notes.size() + static_cast<std::size_t>(c.freed), next);
            EXPECT_EQ(Walk(ds.get(), "NOTE"), notes);
            ds->Close();
            if (version == 0x8B) {
                EXPECT_EQ(ReadFile(memoFile).size(), size) << "the next memos took the freed blocks";
            }
        }
    }
}

// The memo texts stored for a record belong to it alone: those of a record
// appended with its values are its own once it is appended; a record
// deleted during its edit is written as edited, with its mark, and keeps
// the texts of the edit, its saved ones freed; and those of a record whose
// values failed before it was appended are no one's. None is taken by a
// later edit (which would free it with its own texts, or free what it
// replaced in their place). The dBase IV memo file shows it: what was given
// back takes the next memos, and every record reads its own text.
TEST_F(PelmiraDataSetTest, MemoTextsStayWithTheirOwnRecord)
{
    using Step = std::function<void(TPelmiraDataSet*)>;
    const auto text = [](char c) { return String(700, c); };
    // Too long for the blocks of one text given back during the same edit.
    const auto longText = [](char c) { return String(1500, c); };
    const auto add = [](TPelmiraDataSet* ds, const String& note) {
        ds->Append();
        ds->FieldByName("ID")->SetAsString("1");
        ds->FieldByName("NOTE")->SetAsString(note);
        ds->Post();
    };
    // A post fails after its record is written when the key of a record
    // whose ID is 5 is evaluated.
    const char* failingKey = "MOD(10, VAL(ID) - 5)";
    const auto failingPost = [](TPelmiraDataSet* ds) {
        ds->FieldByName("ID")->SetAsString("5");
        EXPECT_NE("", MessageOf<Exception>([&] { ds->Post(); }));
        ds->Cancel();
    };
    const struct {
        const char* what;
        Step steps;
        Names notes; // every record's, the deleted ones too
        int freed;   // memos given back
        const char* key = nullptr; // of a tag of the table's index file
    } cases[] = {
        {"appended with its values, then another record cancelled",
         [&](TPelmiraDataSet* ds) {
             ds->AppendRecord({Variant("1"), Variant(text('a'))});
             ds->Append();
             ds->FieldByName("NOTE")->SetAsString(text('b'));
             ds->Cancel();
         },
         {text('a')}, 1},
        {"deleted during its edit, then another record edited",
         [&](TPelmiraDataSet* ds) {
             add(ds, text('a'));
             add(ds, text('b'));
             ds->First();
             ds->Edit();
             ds->FieldByName("NOTE")->SetAsString(text('e'));
             ds->Delete();
             ds->Last();
             ds->Edit();
             ds->FieldByName("NOTE")->SetAsString(longText('f'));
             ds->Post();
         },
         {text('e'), longText('f')}, 2},
        {"appended with values that failed, then another record edited",
         [&](TPelmiraDataSet* ds) {
             add(ds, text('a'));
             ds->FieldByName("ID")->SetRequired(true);
             EXPECT_NE("", MessageOf<EDatabaseError>([&] { ds->AppendRecord({Variant(), Variant(text('n'))}); }));
             ds->First();
             ds->Edit();
             ds->FieldByName("NOTE")->SetAsString(longText('e'));
             ds->Post();
         },
         {longText('e')}, 2},
        {"deleted, then edited and deleted again",
         [&](TPelmiraDataSet* ds) {
             add(ds, text('a'));
             ds->Delete();
             ds->SetUseDeleted(true);
             ds->First();
             ds->Edit();
             ds->FieldByName("NOTE")->SetAsString(text('e'));
             ds->Delete();
         },
         {text('a')}, 1},
        {"edited, its post failing after the write, then cancelled",
         [&](TPelmiraDataSet* ds) {
             add(ds, text('a'));
             ds->Edit();
             ds->FieldByName("NOTE")->SetAsString(text('e'));
             failingPost(ds);
         },
         {text('e')}, 1, failingKey},
        // The record stays: taking it back fails on its key too.
        {"appended, its post failing after the write, then cancelled, then another record appended",
         [&](TPelmiraDataSet* ds) {
             add(ds, text('a'));
             ds->Append();
             ds->FieldByName("NOTE")->SetAsString(text('n'));
             failingPost(ds);
             add(ds, text('b'));
         },
         {text('a'), text('n'), text('b')}, 0, failingKey},
        {"appended, its post failing after the write, then posted again and its memo edited",
         [&](TPelmiraDataSet* ds) {
             add(ds, text('a'));
             ds->Append();
             ds->FieldByName("ID")->SetAsString("5");
             ds->FieldByName("NOTE")->SetAsString(text('n'));
             EXPECT_NE("", MessageOf<Exception>([&] { ds->Post(); }));
             ds->FieldByName("ID")->SetAsString("1");
             ds->Post();
             ds->Edit();
             ds->FieldByName("NOTE")->SetAsString(text('e'));
             ds->Post();
         },
         {text('a'), text('n'), text('e')}, 1, failingKey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const String memoFile = MakeNotes(0x8B);
        std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
        if (c.key) {
            {
                JQO_dBHandler table(Path("notes.dbf"), true, false);
                JQobjCDXFile cdx(&table, Path("notes.cdx"), true, true, false, true);
                ASSERT_EQ(1, cdx.AddTag("K", c.key, false, true, ""));
            }
            ds->IndexFiles()->Add("notes.cdx");
        }
        ds->Open();
        c.steps(ds.get());
        ds->Close();
        // The tag missed the record its key failed for.
        ds->IndexFiles()->Clear();
        const std::size_t size = ReadFile(memoFile).size();
        ds->Open();
        for (int i = 0; i < c.freed; ++i)
            add(ds.get(), text('y'));
        ds->SetUseDeleted(true);
        Names notes = c.notes;
        notes.resize(notes.size() + static_cast<std::size_t>(c.freed), text('y'));
        EXPECT_EQ(Walk(ds.get(), "NOTE"), notes);
        ds->Close();
        EXPECT_EQ(ReadFile(memoFile).size(), size) << "the next memos took the freed blocks";
    }
}

// A record appended with its values whose post fails after the record was
// written goes with its buffer: the written record keeps its texts, and no
// copies are made for an append that is not open any more. Memo files that
// never take blocks back show it in their size, against the same record
// appended without a failure.
TEST_F(PelmiraDataSetTest, AFailedAppendOfValuesLeavesNoCopiesOfItsTexts)
{
    const String first(700, 'a'), second(700, 'n');
    for (unsigned char version : {0x83, 0xF5, 0x30}) {
        for (const bool insert : {false, true}) {
            SCOPED_TRACE(Format("%.2x %s", int(version), insert ? "InsertRecord" : "AppendRecord"));
            std::size_t sizes[2] = {};
            for (const bool failing : {false, true}) {
                const String memoFile = MakeNotes(version);
                std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
                // The post fails after its record is written when the key of
                // a record whose ID is 5 is evaluated.
                IndexNotes(ds.get(), "MOD(10, VAL(ID) - 5)");
                ds->Open();
                ds->AppendRecord({Variant("1"), Variant(first)});
                const std::vector<Variant> values = {Variant(failing ? "5" : "2"), Variant(second)};
                const String failure = MessageOf<Exception>([&] {
                    if (insert)
                        ds->InsertRecord(values);
                    else
                        ds->AppendRecord(values);
                });
                EXPECT_EQ(failure.empty(), !failing) << failure;
                ds->Close();
                ds->IndexFiles()->Clear();
                ds->Open();
                EXPECT_EQ(Walk(ds.get(), "NOTE"), (Names{first, second})) << "the written record reads its text";
                ds->Close();
                sizes[failing] = ReadFile(memoFile).size();
            }
            EXPECT_EQ(sizes[1], sizes[0]) << "the failed append left copies of its texts in the memo file";
        }
    }
}

// An append open again after its post failed past the write gets copies of
// its texts; a copy that runs out of memory leaves the field as one whose
// text failed to be stored: empty, naming none of the written record's
// blocks, and the next post raises the failure. The written record keeps
// its text whatever the open append does next.
TEST_F(PelmiraDataSetTest, AMemoCopyOutOfMemoryLeavesTheOpenAppendNoBlocksOfTheWrittenRecord)
{
    const String first(700, 'a'), large(1 << 20, 'n'), edited(700, 'e'), next(1500, 'y');
    MakeNotes(0x8B);
    std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
    IndexNotes(ds.get(), "MOD(10, VAL(ID) - 5)");
    ds->Open();
    ds->AppendRecord({Variant("1"), Variant(first)});
    ds->Append();
    ds->FieldByName("ID")->SetAsString("5");
    ds->FieldByName("NOTE")->SetAsString(large);
    {
        // The copy asks for the text's blocks at once; nothing else does.
        TAllocationLimit limit(large.size() / 4);
        EXPECT_THROW(ds->Post(), Exception) << "the key's error is the one heard of";
    }
    EXPECT_TRUE(ds->FieldByName("NOTE")->IsNull());
    ds->FieldByName("ID")->SetAsString("1");
    EXPECT_THROW(ds->Post(), std::bad_alloc) << "the copy's failure comes with the next post";
    ds->Post();
    ds->Edit();
    ds->FieldByName("NOTE")->SetAsString(edited);
    ds->Post();
    ds->Close();
    ds->IndexFiles()->Clear();
    ds->Open();
    ds->AppendRecord({Variant("1"), Variant(next)});
    EXPECT_EQ(Walk(ds.get(), "NOTE"), (Names{first, large, edited, next}));
}

// Two users of one dBase IV memo file: while one edits a memo the other
// stores one of its own; the blocks the edit then gives back must not take
// the other user's memo into the free list.
TEST_F(PelmiraDataSetTest, MemoBlocksFreedAfterAnotherUsersWriteKeepItsMemo)
{
    const auto text = [](std::size_t length, char c) { return String(length, c); };
    for (const bool posted : {true, false}) {
        SCOPED_TRACE(posted ? "posted" : "cancelled");
        WriteFile("notes.dbf", MakeDbf(0x8B, {{"ID", 'C', 2, 0}, {"NOTE", 'M', 10, 0}}, {}, 0));
        WriteFile("notes.dbt", MakeMemo(0x8B));
        std::unique_ptr<TPelmiraDataSet> a(Table("notes", false)), b(Table("notes", false));
        for (TPelmiraDataSet* ds : {a.get(), b.get()}) {
            ds->SetExclusive(false);
            ds->Open();
        }
        a->Append();
        a->FieldByName("ID")->SetAsString("a");
        a->FieldByName("NOTE")->SetAsString(text(700, 'a'));
        a->Post();
        a->Edit();
        a->FieldByName("NOTE")->SetAsString(text(700, 'e'));
        b->Append();
        b->FieldByName("ID")->SetAsString("b");
        b->FieldByName("NOTE")->SetAsString(text(700, 'b'));
        b->Post();
        if (posted)
            a->Post();
        else
            a->Cancel();
        b->Append();
        b->FieldByName("ID")->SetAsString("c");
        EXPECT_EQ("", MessageOf<Exception>([&] {
            b->FieldByName("NOTE")->SetAsString(text(1500, 'c'));
            b->Post();
        }));
        a.reset();
        b.reset();
        TPelmiraDataSet* ds = Table("notes", false);
        ds->Open();
        Names notes; // each as its letter and length
        for (const String& note : Walk(ds, "NOTE"))
            notes.push_back(note.empty() ? String() : note.substr(0, 1) + IntToStr(static_cast<int>(note.size())));
        EXPECT_EQ(notes, (Names{posted ? "e700" : "a700", "b700", "c1500"}));
        delete ds;
    }
}

// A memo text the memo file refuses (its header names a next free block
// inside the header) fails the post, however the edit is left, instead of
// the record being saved without it; the edit stays, and a cancel leaves
// the table as it was. The failure is raised once, and belongs to its own
// record only.
TEST_F(PelmiraDataSetTest, AMemoThatCannotBeStoredFailsThePost)
{
    using Step = std::function<void(TPelmiraDataSet*)>;
    const auto note = [](TPelmiraDataSet* ds) { ds->FieldByName("NOTE")->SetAsString("a text that finds no room"); };
    const struct {
        const char* what;
        Step failing;   // raises the memo's failure
        Names afterCancel;
    } cases[] = {
        {"a new record posted",
         [&](TPelmiraDataSet* ds) {
             ds->Append();
             ds->FieldByName("ID")->SetAsString("1");
             note(ds);
             ds->Post();
         },
         {"0"}},
        {"only the memo of a record edited, then moving on",
         [&](TPelmiraDataSet* ds) {
             ds->First();
             ds->Edit();
             note(ds);
             ds->Next();
         },
         {"0"}},
        {"a record appended with its values",
         [](TPelmiraDataSet* ds) { ds->AppendRecord({Variant("1"), Variant("a text that finds no room")}); }, {"0"}},
    };
    for (unsigned char version : {0x83, 0xF5}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Format("%.2x %s", int(version), c.what));
            WriteFile("notes.dbf", MakeDbf(version, {{"ID", 'C', 2, 0}, {"NOTE", 'M', 10, 0}}, {String(" 0 ") + String(10, ' ')}, 0));
            String memo = MakeMemo(version);
            memo.replace(0, 4, 4, '\0');
            WriteFile(version == 0xF5 ? "notes.fpt" : "notes.dbt", memo);
            std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
            ds->Open();
            EXPECT_NE("", MessageOf<Exception>([&] { c.failing(ds.get()); }));
            if (ds->State() != dsBrowse) {
                EXPECT_TRUE(ds->State() == dsInsert || ds->State() == dsEdit);
                ds->Cancel();
            }
            EXPECT_EQ(Walk(ds.get(), "ID"), c.afterCancel);
            // Raised once: the next record's post goes on.
            ds->Append();
            ds->FieldByName("ID")->SetAsString("2");
            ds->Post();
            EXPECT_EQ(ds->RecordCount(), static_cast<Integer>(c.afterCancel.size()) + 1);
        }
        // A record deleted during its failed edit takes the failure with it.
        std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
        ds->Open();
        ds->First();
        ds->Edit();
        note(ds.get());
        ds->Delete();
        ds->Append();
        ds->FieldByName("ID")->SetAsString("3");
        EXPECT_EQ("", MessageOf<Exception>([&] { ds->Post(); })) << int(version);
    }
}

// A plain dBase III memo is read for display up to 65519 bytes. A stream
// whose text may be written back (any stream made during an edit) starts
// from the whole text as stored, so an edit keeps what lies past that
// limit; one opened for reading before the edit shows the text as read,
// and a write into it anyway still keeps the rest.
TEST_F(PelmiraDataSetTest, AMemoStreamWrittenBackKeepsALongMemoWhole)
{
    String stored(70000, ' ');
    for (std::size_t i = 0; i < stored.size(); ++i)
        stored[i] = static_cast<char>('a' + i % 26);
    const struct {
        const char* what;
        TBlobStreamMode mode;
        bool beforeEdit; // the stream made before the edit began
        Int64 size;      // the stream's when opened
        Int64 at;
        TSeekOrigin origin;
        const char* written;
        String expected;
    } cases[] = {
        {"appended to", bmReadWrite, false, 70000, 0, soEnd, "tail", stored + "tail"},
        {"its last byte changed", bmReadWrite, false, 70000, -1, soEnd, "Z", stored.substr(0, 69999) + "Z"},
        {"read only, made during the edit, appended to", bmRead, false, 70000, 0, soEnd, "tail", stored + "tail"},
        {"read only, made before the edit, written past the text read", bmRead, true, 65519, 69999, soBeginning,
         "Z", stored.substr(0, 69999) + "Z"},
        {"read only, made before the edit, appended to", bmRead, true, 65519, 0, soEnd, "tail", stored + "tail"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile("notes.dbf", MakeDbf(0x83, {{"ID", 'C', 2, 0}, {"NOTE", 'M', 10, 0}}, {}, 0));
        WriteFile("notes.dbt", MakeMemo(0x83));
        std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
        ds->Open();
        TField* note = ds->FieldByName("NOTE");
        ds->Append();
        note->SetAsString(stored);
        ds->Post();
        EXPECT_EQ(65519u, note->AsString().size()) << "a field's text is read as displayed";
        {
            if (!c.beforeEdit)
                ds->Edit();
            std::unique_ptr<TStream> s(ds->CreateBlobStream(note, c.mode));
            EXPECT_EQ(c.size, s->Size());
            if (c.beforeEdit)
                ds->Edit();
            s->Seek(c.at, c.origin);
            s->WriteBuffer(c.written, static_cast<Int64>(std::strlen(c.written)));
        }
        ds->Post();
        ds.reset();
        JQO_dBaseFld t(Path("notes.dbf"), false, false);
        t.GotoRecord(1);
        const String text = t.MemoFileFor()->ReadStoredText(static_cast<Integer>(t.NumberByNumber(2)));
        EXPECT_EQ(c.expected.size(), text.size());
        EXPECT_TRUE(c.expected == text);
    }
}

// A memo text the memo file refused fails the post only while it is the
// field's text: once the fields are cleared, or the field is given a text
// that is stored, the post goes on; a text stored in another field leaves
// the failure in place.
TEST_F(PelmiraDataSetTest, AFailedMemoStoreGoesWithTheTextThatFailed)
{
    using Step = std::function<void(TPelmiraDataSet*)>;
    const struct {
        const char* what;
        Step then;
        bool fails;
        Names notes; // after the post, or the cancel when it failed
    } cases[] = {
        {"the fields cleared", [](TPelmiraDataSet* ds) { ds->ClearFields(); }, false, {""}},
        {"the field stored again", [](TPelmiraDataSet* ds) { ds->FieldByName("NOTE")->SetAsString("second"); },
         false, {"second"}},
        {"another field stored", [](TPelmiraDataSet* ds) { ds->FieldByName("MORE")->SetAsString("more"); }, true,
         {"first"}},
    };
    for (unsigned char version : {0x83, 0xF5}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(Format("%.2x %s", int(version), c.what));
            WriteFile("notes.dbf",
                      MakeDbf(version, {{"ID", 'C', 2, 0}, {"NOTE", 'M', 10, 0}, {"MORE", 'M', 10, 0}}, {}, 0));
            WriteFile(version == 0xF5 ? "notes.fpt" : "notes.dbt", MakeMemo(version));
            std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
            ds->Open();
            ds->Append();
            ds->FieldByName("ID")->SetAsString("1");
            ds->FieldByName("NOTE")->SetAsString("first");
            ds->Post();
            ds->Edit();
            // A next free block inside the header: the memo file refuses the text.
            JQobjMemo* memo = ds->Handler()->MemoFileFor();
            Byte header[4] = {};
            memo->ReadAt(0, header, 4);
            const Byte inside[4] = {};
            memo->WriteAt(0, inside, 4);
            ds->FieldByName("NOTE")->SetAsString("a text that finds no room");
            memo->WriteAt(0, header, 4);
            c.then(ds.get());
            EXPECT_EQ(c.fails, !MessageOf<Exception>([&] { ds->Post(); }).empty());
            if (ds->State() != dsBrowse)
                ds->Cancel();
            EXPECT_EQ(Walk(ds.get(), "NOTE"), c.notes);
        }
    }
}

// A memo text whose store runs out of memory before the edit has taken it
// up leaves the field as it was: the post raises the failure once, and
// posted again the record keeps its former text there.
TEST_F(PelmiraDataSetTest, AMemoStoreOutOfMemoryLeavesTheFieldAsItWas)
{
    // So many memo fields that the edit's list of stored texts grows past
    // the limit below at the last one, while storing a short text stays
    // under it.
    const int count = 129;
    std::vector<String> names;
    for (int i = 1; i <= count; ++i)
        names.push_back(Format("M%.3d", i));
    std::vector<DbfFieldSpec> fields = {{"ID", 'C', 2, 0}};
    for (const String& name : names)
        fields.push_back({name.c_str(), 'M', 4, 0});
    WriteFile("notes.dbf", MakeDbf(0x30, fields, {}, 0x02));
    WriteFile("notes.fpt", MakeMemo(0x30, 64));
    std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
    ds->Open();
    ds->Append();
    ds->FieldByName("ID")->SetAsString("1");
    for (const String& name : names)
        ds->FieldByName(name)->SetAsString("old");
    ds->Post();
    ds->Edit();
    for (int i = 0; i + 1 < count; ++i)
        ds->FieldByName(names[i])->SetAsString("new");
    TField* last = ds->FieldByName(names.back());
    {
        TAllocationLimit limit(1024);
        last->SetAsString("new");
    }
    EXPECT_EQ(last->AsString(), "old") << "the field names a text the edit does not know of";
    EXPECT_THROW(ds->Post(), std::bad_alloc);
    ds->Post();
    EXPECT_EQ(ds->FieldByName(names.front())->AsString(), "new");
    EXPECT_EQ(last->AsString(), "old");
}

// Plain dBase III and FoxPro memo files never take blocks back: leaving an
// edit of a memo gives them nothing, so it does not wait for their lock,
// which another user may hold for a while.
TEST_F(PelmiraDataSetTest, LeavingAMemoEditDoesNotWaitForTheMemoLock)
{
    for (unsigned char version : {0x83, 0xF5}) {
        for (const bool posted : {true, false}) {
            SCOPED_TRACE(Format("%.2x %s", int(version), posted ? "posted" : "cancelled"));
            const String memoName = MakeNotes(version);
            std::unique_ptr<TPelmiraDataSet> ds(Table("notes", false));
            ds->SetExclusive(false);
            ds->Open();
            ds->Append();
            ds->FieldByName("ID")->SetAsString("1");
            ds->FieldByName("NOTE")->SetAsString("first");
            ds->Post();
            ds->Edit();
            ds->FieldByName("NOTE")->SetAsString("second");
            JQO_DiskFile other(Path(memoName), true, true);
            other.Open();
            ASSERT_TRUE(other.LockRange(0x7FFFFFFD, 1));
            EXPECT_EQ("", MessageOf<Exception>([&] {
                if (posted)
                    ds->Post();
                else
                    ds->Cancel();
            }));
            other.Unlock();
            EXPECT_EQ(Walk(ds.get(), "NOTE"), (Names{posted ? "second" : "first"}));
        }
    }
}

// A delete whose record could not be written (another user holds the
// header lock) leaves the record as it was, not deleted, in browse state
// and during an edit alike: a delete again deletes it.
TEST_F(PelmiraDataSetTest, AFailedDeleteLeavesTheRecordToBeDeletedAgain)
{
    for (const bool editing : {false, true}) {
        SCOPED_TRACE(editing ? "during an edit" : "browsing");
        MakePeople({{"0001", "a"}, {"0002", "b"}});
        std::unique_ptr<TPelmiraDataSet> ds(Table("people", false));
        ds->SetExclusive(false);
        ds->Open();
        if (editing) {
            ds->Edit();
            ds->FieldByName("NAME")->SetAsString("e");
        }
        {
            JQO_DiskFile other(Path("people.dbf"), true, true);
            other.Open();
            ASSERT_TRUE(other.LockRange(ds->Handler()->LockTop, 1));
            EXPECT_NE("", MessageOf<EDatabaseError>([&] { ds->Delete(); }));
            other.Unlock();
        }
        ds->Delete();
        EXPECT_EQ(Walk(ds.get()), (Names{"0002"})) << "the delete again deleted nothing";
        ds->SetUseDeleted(true);
        EXPECT_EQ(Walk(ds.get(), "NAME"), (Names{editing ? "e" : "a", "b"}));
    }
}

// A recall that fails, whatever stops it (another user's lock refusing the
// write, memory running out while the keys are built), leaves the data set
// hiding deleted records as before.
TEST_F(PelmiraDataSetTest, AFailedRecallStillHidesDeletedRecords)
{
    const auto deleted = [](String record) {
        record[0] = '*';
        return record;
    };
    for (const bool outOfMemory : {false, true}) {
        SCOPED_TRACE(outOfMemory ? "out of memory" : "header locked");
        // The tag's key passes through a long text: memory runs out there
        // under the limit below, and nowhere else in a recall.
        MakeIndexedTable("people", kPeople,
                         {PersonRecord("0001", "a"), deleted(PersonRecord("0002", "b")),
                          deleted(PersonRecord("0003", "c"))},
                         {{"WIDE", "LEFT(NAME + SPACE(100000), 4)", nullptr, false, true}});
        std::unique_ptr<TPelmiraDataSet> ds(Table("people"));
        ds->SetExclusive(false);
        ds->Open();
        // On a deleted record, shown no longer.
        ds->SetUseDeleted(true);
        ds->SetRecNo(2);
        ds->SetUseDeleted(false);
        ASSERT_EQ(ds->FieldByName("ID")->AsString(), "0002");
        if (outOfMemory) {
            TAllocationLimit limit(50000);
            EXPECT_THROW(ds->RecallCurrent(), std::bad_alloc);
        } else {
            JQO_DiskFile other(Path("people.dbf"), true, true);
            other.Open();
            ASSERT_TRUE(other.LockRange(ds->Handler()->LockTop, 1));
            EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->RecallCurrent(); }), "Cannot recall the record");
            other.Unlock();
        }
        // Tried again where it failed, the recall takes.
        ds->RecallCurrent();
        const Names shown = Walk(ds.get());
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "0002"), 1) << "the recall tried again did not take";
        EXPECT_EQ(std::count(shown.begin(), shown.end(), "0003"), 0) << "a deleted record is shown";
    }
}

TEST_F(PelmiraDataSetTest, PostReleasesATableLockTakenDuringTheEdit)
{
    MakePeople({{"0001", "a"}});
    TPelmiraDataSet* ds = Table("people");
    ds->SetExclusive(false);
    ds->Open();
    DBFObject* h = ds->Handler();
    ASSERT_TRUE(h->LockTable());
    ds->Edit();
    h->ReleaseLock(); // the table lock is given back while the record lock is held
    EXPECT_TRUE(h->FileLocked);
    ds->FieldByName("NAME")->SetAsString("b");
    ds->Post();
    EXPECT_FALSE(h->FileLocked) << "the last release ends the table lock";
    EXPECT_EQ(h->LockCount(), 0);
    auto other = std::make_unique<JQO_dBHandler>(Path("people.dbf"), true, true);
    EXPECT_TRUE(other->LockTable()) << "another user can lock the table";
    other->ReleaseLock();
    ds->Edit();
    ds->Cancel();
    EXPECT_EQ(h->LockCount(), 0);
}

TEST_F(PelmiraDataSetTest, OemTablesAreReadAndWrittenAsAnsiText)
{
    MakePeople({});
    TPelmiraDataSet* ds = Table("people");
    ds->SetTranslateASCII(true);
    ds->Open();
    ds->Append();
    ds->FieldByName("ID")->SetAsString("0001");
    ds->FieldByName("NAME")->SetAsString("Иванов");
    ds->Post();
    ds->Append();
    ds->FieldByName("ID")->SetAsString("0002");
    ds->FieldByName("NAME")->SetAsString("Абрамов");
    ds->Post();
    ds->Close();
    String oem(6, '\0');
    AnsiToOemBytes("Иванов", oem.data(), 6);
    EXPECT_NE(ReadFile("people.dbf").find(oem), String::npos) << "the table holds OEM text";
    ds->Open();
    ds->SetIndexName("NAME");
    EXPECT_EQ(Walk(ds, "NAME"), (Names{"Абрамов", "Иванов"}));
    ASSERT_TRUE(ds->SeekKeyValues({Variant("ИВАН")}));
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0001");
    EXPECT_TRUE(ds->Locate("NAME", "иванов", TLocateOptions{loCaseInsensitive}));
    EXPECT_EQ(ds->Lookup("ID", "0002", "NAME"), Variant("Абрамов"));
}

// The in-place texts of a record agree with AsString and SetAsString, on
// a table that keeps ANSI text and on one that translates to OEM: each case
// is written both ways into two records, which must hold the same bytes.
TEST_F(PelmiraDataSetTest, FieldTextsInPlaceAreTheFieldsTexts)
{
    struct Case {
        const char* name;
        std::string_view text;
    };
    using namespace std::string_view_literals;
    const Case cases[] = {
        {"NAME", ""sv},          {"NAME", "ab"sv},       {"NAME", "Иванов"sv},         {"NAME", "a  b"sv},
        {"NAME", "ab   "sv},     {"NAME", "ab\0cd"sv},   {"NAME", "длиннее поля!!"sv}, {"SUMMA", "12"sv},
    };
    for (const bool oem : {false, true}) {
        SCOPED_TRACE(oem ? "OEM table" : "ANSI table");
        MakePeople({});
        TPelmiraDataSet* ds = Table("people", false);
        ds->SetTranslateASCII(oem);
        ds->Open();
        for (const Case& c : cases)
            for (const bool inPlace : {false, true}) {
                ds->Append();
                TField* field = ds->FieldByName(c.name);
                if (inPlace)
                    ds->SetFieldText(field, c.text);
                else
                    field->SetAsString(String(c.text));
                ds->Post();
            }
        EXPECT_THROW(ds->SetFieldText(ds->FieldByName("NAME"), "x"), EDatabaseError) << "only while editing";
        String scratch, previous;
        int record = 0;
        for (ds->First(); !ds->Eof(); ds->Next(), ++record) {
            ASSERT_LT(record / 2, static_cast<int>(std::size(cases)));
            const Case& c = cases[record / 2];
            TField* field = ds->FieldByName(c.name);
            EXPECT_EQ(ds->FieldText(field, scratch), field->AsString()) << c.text;
            const String stored = ds->Handler()->TextByNumber(field->FieldNo());
            if (record % 2 == 1) {
                EXPECT_EQ(stored, previous) << "\"" << c.text << "\" is stored as SetAsString stores it";
            }
            previous = stored;
        }
        EXPECT_EQ(record, 2 * static_cast<int>(std::size(cases)));
        ds->Free();
    }
}

TEST_F(PelmiraDataSetTest, IndexFilesAndTheirTags)
{
    MakePeople({{"0002", "b"}, {"0001", "a"}});
    TPelmiraDataSet* ds = Table("people", false);
    ds->Open();
    EXPECT_EQ(ds->TagCount(), 0);
    TStringList list;
    list.Add("people");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SetIndexFiles(&list); }),
              "Cannot find file " + Path("people.ndx"));
    list.Clear();
    list.Add("people.cdx");
    ds->SetIndexFiles(&list);
    ASSERT_EQ(ds->TagCount(), 2);
    EXPECT_EQ(ds->TagName(2), "NAME");
    EXPECT_EQ(ds->TagExpression(2), "UPPER(NAME)");
    ASSERT_EQ(ds->IndexDefs()->Count(), 2);
    EXPECT_EQ(ds->IndexDefs()->Items(0)->Fields(), "ID");
    EXPECT_EQ(ds->IndexDefs()->Items(1)->Expression(), "UPPER(NAME)");
    ds->SetIndexName("ID");
    EXPECT_TRUE(ds->FieldByName("ID")->IsIndexField());
    EXPECT_FALSE(ds->FieldByName("NAME")->IsIndexField());
    EXPECT_FALSE(ds->IsSequenced());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->IndexFiles()->Add("people.cdx"); }),
              "Index file " + Path("people.cdx") + " already open");
    ds->SetIndexName("");
    EXPECT_EQ(Walk(ds), (Names{"0002", "0001"})) << "natural order again";
}

TEST_F(PelmiraDataSetTest, ReadFromAFormText)
{
    MakePeople({{"0002", "b"}, {"0001", "a"}});
    RegisterClasses({TPelmiraDataSet::StaticClass()});
    TComponent* root = new TComponent(form.get());
    ReadComponentText("object Form1: TComponent\n"
                      "  object Ishd: TPelmiraDataSet\n"
                      "    DatabaseName = '" + ExcludeTrailingPathDelimiter(Path("")) + "'\n"
                      "    Exclusive = True\n"
                      "    IndexFiles.Strings = (\n"
                      "      'people.cdx')\n"
                      "    IndexName = 'ID'\n"
                      "    LockProtocol = lpFoxLock\n"
                      "    TableName = 'people'\n"
                      "    TranslateASCII = False\n"
                      "    UserID = 7\n"
                      "    Active = True\n"
                      "  end\n"
                      "end",
                      root);
    auto* ds = static_cast<TPelmiraDataSet*>(root->FindComponent("Ishd"));
    ASSERT_TRUE(ds->Active());
    EXPECT_TRUE(ds->Exclusive());
    EXPECT_EQ(ds->LockProtocol(), lpFoxLock);
    EXPECT_EQ(ds->UserID(), 7);
    EXPECT_FALSE(ds->TranslateASCII());
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002"})) << "tag order from the start";
}

TEST_F(PelmiraDataSetTest, KeyRangesRestrictTheCurrentTag)
{
    MakePeople({{"0004", "d"}, {"0002", "b"}, {"0001", "a"}, {"0003", "c"}});
    TPelmiraDataSet* ds = Table("people");
    ds->Open();
    ds->SetIndexName("ID");
    ds->SetKeyRange("0002", "0003");
    EXPECT_EQ(Walk(ds), (Names{"0002", "0003"}));
    ds->ApplyKeyRange("000", "000", true, true, true);
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003", "0004"})) << "a partial key covers its whole prefix";
    ds->SetKeyRange("", "");
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003", "0004"}));
    ds->SetKeyRange("0003", "0004");
    ds->First();
    ds->SetIndexName("");
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0004") << "natural order from its first record";
    EXPECT_EQ(Walk(ds), (Names{"0004", "0002", "0001", "0003"}));
}

TEST_F(PelmiraDataSetTest, IndexBuildingReportsItsProgress)
{
    MakePeople({{"0001", "a"}, {"0002", "b"}});
    TPelmiraDataSet* ds = Table("people");
    struct Progress {
        std::vector<std::vector<Integer>> calls;
        void Report(Integer a, Integer b, Integer c) { calls.push_back({a, b, c}); }
    } progress;
    ds->OnStatus = TjqStatusReport(&progress, &Progress::Report);
    ds->Open();
    ds->Handler()->Reindex();
    ASSERT_FALSE(progress.calls.empty());
    EXPECT_EQ(progress.calls.front(), (std::vector<Integer>{-1, 1, 2})) << "a build announces its records";
    EXPECT_EQ(progress.calls.back(), (std::vector<Integer>{0, 0, 0}));
}

TEST_F(PelmiraDataSetTest, EncipheredTableOpensWithItsKey)
{
    WriteFile("secret.dbf", MakeDbf(0x03, {{"ID", 'C', 4, 0}}, {" 0007"}, 0, "pass"));
    TPelmiraDataSet* ds = Table("secret", false);
    EXPECT_THROW(ds->Open(), EPelmiraEncryption);
    EXPECT_FALSE(ds->Active());
    ds->SetEncryptionKey("pass");
    ds->Open();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0007");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { ds->SetEncryptionKey("other"); }),
              "Cannot perform this operation on an open dataset");
}

// A grid shows several records at once: the cache of the data set then holds
// a window of them, and inserts and appends move inside it.
TEST_F(PelmiraDataSetTest, EditingUnderAGridOfThreeRows)
{
    MakePeople({{"0001", "a"}, {"0002", "b"}, {"0003", "c"}, {"0004", "d"}, {"0005", "e"}});
    TPelmiraDataSet* ds = Table("people");
    TDataSource source(form.get());
    TDataLink grid;
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    source.SetDataSet(ds);
    ds->Open();
    auto rows = [&] {
        Names ids;
        const int saved = grid.ActiveRecord();
        for (int i = 0; i < grid.RecordCount(); ++i) {
            grid.SetActiveRecord(i);
            ids.push_back(ds->FieldByName("ID")->AsString());
        }
        grid.SetActiveRecord(saved);
        return ids;
    };
    EXPECT_EQ(rows(), (Names{"0001", "0002", "0003"}));
    ds->Last();
    EXPECT_EQ(rows(), (Names{"0003", "0004", "0005"}));
    ds->Prior();
    ds->Insert();
    ds->FieldByName("ID")->SetAsString("0009");
    ds->Post();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0009");
    ds->Append();
    ds->FieldByName("ID")->SetAsString("0010");
    ds->Post();
    EXPECT_EQ(rows(), (Names{"0005", "0009", "0010"})) << "natural order: both went to the end";
    ds->MoveBy(-3);
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0004");
    ds->Append();
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("ID")->AsString(), "0010") << "a cancelled append leaves the cursor at the end";
    ds->SetIndexName("ID");
    EXPECT_EQ(Walk(ds), (Names{"0001", "0002", "0003", "0004", "0005", "0009", "0010"}));
    ds->Last();
    ds->Prior();
    ds->Delete();
    EXPECT_EQ(rows(), (Names{"0004", "0005", "0010"}));
    EXPECT_EQ(ds->RecordCount(), 7) << "the file's count includes the deleted record";
}
