/*
 * Exercises one data set through its public calls: opening, walking, editing, deleting, bookmarks,
 * filtering, searching and the record cache. Most tests call Fill, which opens the table, appends
 * rows and leaves the first one current, then move the cursor and read fields of whichever record
 * is current. Walk moves the cursor too and ends at Eof, so a test that needs a position
 * afterwards must set it again. Error texts are compared exactly through MessageOf, which lets
 * exceptions of other types escape and fail the test.
 */
#include <functional>

#include "DataSetFixture.h"
#include "classlib/core/StringList.h"

TEST_F(DataSetTest, ClosedDataSetRefusesWork)
{
    // The name goes into the failure message, as the loop below runs every operation through the
    // same check. A call that throws nothing yields "(no exception)" and fails the comparison just
    // as a wrong message does.
    struct Case {
        const char* what;
        std::function<void()> op;
    } cases[] = {
        {"First", [&] { people->First(); }},
        {"Next", [&] { people->Next(); }},
        {"Last", [&] { people->Last(); }},
        {"Edit", [&] { people->Edit(); }},
        {"Append", [&] { people->Append(); }},
        {"Delete", [&] { people->Delete(); }},
        {"RecordCount", [&] { people->RecordCount(); }},
        {"Locate", [&] { people->Locate("ID", 1, TLocateOptions()); }},
    };
    for (auto& c : cases)
        EXPECT_EQ(MessageOf<EDatabaseError>(c.op), "Cannot perform this operation on a closed dataset")
            << c.what;
}

TEST_F(DataSetTest, OpenMakesDefaultFieldsFromTheStorage)
{
    // SetUp adds only storage columns, so Open has to build one field per column, in column order.
    people->Open();
    ASSERT_EQ(people->FieldCount(), 4);
    EXPECT_EQ(people->Fields(1)->FieldName(), "NAME");
    EXPECT_EQ(people->Fields(1)->ClassName(), "TStringField");
    EXPECT_EQ(people->Fields(1)->Size(), 20);
    // Names are matched without regard to case: "sum" finds the column added as "SUM".
    EXPECT_EQ(people->FieldByName("sum")->ClassName(), "TCurrencyField");
    EXPECT_EQ(people->FieldByName("NOTE")->ClassName(), "TMemoField");
    // FieldByNumber counts from 1 and Fields from 0, so number 1 is ID while Fields(1) is NAME.
    EXPECT_EQ(people->FieldByNumber(1)->FieldName(), "ID");
    // An unknown name gives null from FindField but an error from FieldByName.
    EXPECT_EQ(people->FindField("MISSING"), nullptr);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->FieldByName("MISSING"); }), "Field 'MISSING' not found");
    EXPECT_TRUE(people->IsEmpty());
    EXPECT_TRUE(people->Bof() && people->Eof());
    TStringList names;
    people->GetFieldNames(&names);
    EXPECT_EQ(names.CommaText(), "ID,NAME,SUM,NOTE");
    people->Close();
    EXPECT_EQ(people->FieldCount(), 0) << "default fields end with the cursor";
}

TEST_F(DataSetTest, AppendPostAndWalk)
{
    Fill({{1, "Анна"}, {2, "Борис"}, {3, "Вера"}});
    EXPECT_EQ(Walk(), (Ids{1, 2, 3}));
    EXPECT_EQ(people->RecordCount(), 3);
    // Walk has left the cursor at Eof, so it must go back before Bof and RecNo are checked.
    people->First();
    EXPECT_TRUE(people->Bof());
    EXPECT_FALSE(people->Eof());
    EXPECT_EQ(people->RecNo(), 1);
    EXPECT_EQ(people->FieldByName("NAME")->AsString(), "Анна");
    // Five steps are asked for from row 1 of 3. Only two are possible, so 2 is returned, Eof is
    // set and row 3 stays current.
    EXPECT_EQ(people->MoveBy(5), 2);
    EXPECT_TRUE(people->Eof());
    EXPECT_EQ(Id(), 3);
    // Eof is not a place of its own behind the last row: one step back from row 3 gives row 2.
    people->Prior();
    EXPECT_EQ(Id(), 2);
    people->Last();
    EXPECT_EQ(people->RecNo(), 3);
    people->SetRecNo(2);
    EXPECT_EQ(Id(), 2);

    people->Append();
    EXPECT_EQ(people->State(), dsInsert);
    people->FieldByName("ID")->SetAsInteger(4);
    people->Post();
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(Id(), 4) << "the posted record is current";
    EXPECT_EQ(Walk(), (Ids{1, 2, 3, 4}));
}

TEST_F(DataSetTest, EditPostsOrCancels)
{
    Fill({{1, "Анна"}, {2, "Борис"}});
    people->Next();
    people->Edit();
    // Entering edit state is not a change in itself; setting a field is.
    EXPECT_FALSE(people->Modified());
    people->FieldByName("NAME")->SetAsString("Борислав");
    EXPECT_TRUE(people->Modified());
    people->Post();
    people->Edit();
    people->FieldByName("NAME")->SetAsString("Другое");
    people->Cancel();
    EXPECT_EQ(people->FieldByName("NAME")->AsString(), "Борислав");
    // Leaves the row and comes back, so that the check does not rest on the record left over from
    // the cancelled edit.
    people->First();
    people->Next();
    EXPECT_EQ(people->FieldByName("NAME")->AsString(), "Борислав");
    EXPECT_EQ(people->StoredRows(), 2);

    // Moving away from a modified record posts it.
    people->Edit();
    people->FieldByName("NAME")->SetAsString("Б.");
    // First leaves row 2 with its edit unposted and Last returns to it, so the new name is there
    // only if the move posted it.
    people->First();
    people->Last();
    EXPECT_EQ(people->FieldByName("NAME")->AsString(), "Б.");
}

TEST_F(DataSetTest, InsertGoesBeforeTheCurrentRecordAndCancelReturnsToIt)
{
    Fill({{1, "a"}, {2, "b"}, {3, "c"}});
    people->Next();
    people->Insert();
    EXPECT_TRUE(people->FieldByName("ID")->IsNull());
    people->Cancel();
    EXPECT_EQ(Id(), 2);
    // Row 2 is current again after the cancel, so row 9 lands between 1 and 2.
    people->Insert();
    people->FieldByName("ID")->SetAsInteger(9);
    people->Post();
    EXPECT_EQ(Id(), 9);
    EXPECT_EQ(Walk(), (Ids{1, 9, 2, 3}));

    people->Last();
    // A cancelled append returns to the row that was current, here 3, and stores nothing: the four
    // rows are the three from Fill and row 9.
    people->Append();
    people->Cancel();
    EXPECT_EQ(Id(), 3);
    EXPECT_EQ(people->StoredRows(), 4);
}

TEST_F(DataSetTest, DeleteMovesToTheNextRecordOrBackAtTheEnd)
{
    Fill({{1, "a"}, {2, "b"}, {3, "c"}});
    // Starting from row 2, the first delete moves on to 3. Row 3 has no successor, so the second
    // falls back to 1, and the third empties the table.
    people->Next();
    people->Delete();
    EXPECT_EQ(Id(), 3);
    people->Delete();
    EXPECT_EQ(Id(), 1) << "the last one gone, the previous one is current";
    people->Delete();
    EXPECT_TRUE(people->IsEmpty());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Delete(); }),
              "Cannot perform this operation on an empty dataset");
    // The table is still empty, yet Delete is accepted now because the state is dsInsert.
    people->Append();
    people->Delete(); // deleting a new record cancels it
    EXPECT_EQ(people->State(), dsBrowse);
    EXPECT_EQ(people->StoredRows(), 0);
}

TEST_F(DataSetTest, EditOfAnEmptyDataSetInserts)
{
    people->Open();
    // There is no record to edit, so Edit starts a new one, and the post adds it as the only row.
    people->Edit();
    EXPECT_EQ(people->State(), dsInsert);
    people->FieldByName("ID")->SetAsInteger(5);
    people->Post();
    EXPECT_EQ(Walk(), (Ids{5}));
}

TEST_F(DataSetTest, WrongStateErrors)
{
    Fill({{1, "a"}});
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Post(); }), "Dataset not in edit or insert mode");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->FieldByName("ID")->SetAsInteger(2); }),
              "Dataset not in edit or insert mode");
    people->FieldByName("NAME")->SetReadOnly(true);
    // Edit comes first so that the state is no longer a reason to refuse, and the field's own
    // read-only flag is what gets tested.
    people->Edit();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->FieldByName("NAME")->SetAsString("x"); }),
              "Field 'NAME' cannot be modified");
    // Back to dsBrowse before the whole table becomes read-only: both refusals below start from
    // that state and must leave it unchanged.
    people->Cancel();
    people->ReadOnly = true;
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Edit(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Append(); }), "Cannot modify a read-only dataset");
    EXPECT_EQ(people->State(), dsBrowse);
}

TEST_F(DataSetTest, RequiredFieldMustHaveAValue)
{
    people->Open();
    // Default fields exist only while the table is open, so the flag can be set only after Open.
    people->FieldByName("NAME")->SetRequired(true);
    people->Append();
    people->FieldByName("ID")->SetAsInteger(1);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Post(); }), "Field 'NAME' must have a value");
    EXPECT_EQ(people->State(), dsInsert) << "a refused post keeps the edit";
    // The refused record is still being inserted with its ID kept, so filling in NAME and posting
    // again is enough; no second Append is needed.
    people->FieldByName("NAME")->SetAsString("x");
    people->Post();
    EXPECT_EQ(people->StoredRows(), 1);
}

TEST_F(DataSetTest, PostErrorEventDecidesWhatHappens)
{
    // Answers a failed post with a fixed action, handed back through the reference parameter, and
    // counts how often it was asked.
    struct Handler {
        TDataAction action;
        int calls = 0;
        void OnError(TDataSet*, EDatabaseError&, TDataAction& a)
        {
            ++calls;
            a = action;
        }
    };
    Fill({{1, "a"}});
    Handler retry{daRetry};
    people->OnPostError = TDataSetErrorEvent(&retry, &Handler::OnError);
    people->Edit();
    people->FieldByName("NAME")->SetAsString("b");
    // Makes one post fail with this text. The handler answers daRetry and the second try succeeds,
    // so it is called once and "b" is kept.
    people->FailNextPost = "disk full";
    people->Post();
    EXPECT_EQ(retry.calls, 1);
    EXPECT_EQ(people->FieldByName("NAME")->AsString(), "b");

    Handler abort{daAbort};
    people->OnPostError = TDataSetErrorEvent(&abort, &Handler::OnError);
    people->Edit();
    people->FailNextPost = "disk full";
    // With daAbort, Post ends in EAbort instead of the storage's own error.
    EXPECT_THROW(people->Post(), EAbort);

    Handler fail{daFail};
    people->OnPostError = TDataSetErrorEvent(&fail, &Handler::OnError);
    // No Edit is needed, as the aborted post left the table in dsEdit. With daFail the original
    // error comes through, and that state is kept again.
    people->FailNextPost = "disk full";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Post(); }), "disk full");
    EXPECT_EQ(people->State(), dsEdit);
}

TEST_F(DataSetTest, BookmarksComeBackAndCompareInOrder)
{
    Fill({{1, "a"}, {2, "b"}, {3, "c"}});
    people->Next();
    TBookmarkStr second = people->Bookmark();
    ASSERT_EQ(second.size(), sizeof(int));
    people->Last();
    TBookmarkStr third = people->Bookmark();
    people->GotoBookmark(second);
    EXPECT_EQ(Id(), 2);
    // Only the sign of the result matters: the bookmark of the earlier row counts as less.
    EXPECT_LT(people->CompareBookmarks(second, third), 0);
    EXPECT_GT(people->CompareBookmarks(third, second), 0);
    EXPECT_EQ(people->CompareBookmarks(second, second), 0);
    EXPECT_LT(people->CompareBookmarks("", second), 0) << "no bookmark sorts first";
    EXPECT_EQ(people->CompareBookmarks("", ""), 0);
    EXPECT_TRUE(people->BookmarkValid(second));
    // GotoBookmark made row 2 current, so this removes the very row the bookmark marks. The
    // bookmark must then be refused, not lead to a neighbouring row.
    people->Delete();
    EXPECT_FALSE(people->BookmarkValid(second));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->GotoBookmark(second); }), "Record not found");
    people->Append();
    EXPECT_EQ(people->Bookmark(), "") << "a new record has no bookmark";
    people->Cancel();
}

TEST_F(DataSetTest, FilterEventHidesRecords)
{
    // Accepts even ids, or nothing once reject is set, so one handler serves both the partial and
    // the empty result.
    struct EvenOnly {
        bool reject = false;
        void Filter(TDataSet* ds, bool& accept)
        {
            accept = !reject && ds->FieldByName("ID")->AsInteger() % 2 == 0;
        }
    } filter;
    Fill({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}});
    people->OnFilterRecord = TFilterRecordEvent(&filter, &EvenOnly::Filter);
    EXPECT_EQ(Walk(), (Ids{1, 2, 3, 4})) << "the event acts only while Filtered";
    people->SetFiltered(true);
    EXPECT_EQ(Walk(), (Ids{2, 4}));
    // RecordCount counts the accepted rows, 2 and 4, not the four stored ones.
    EXPECT_EQ(people->RecordCount(), 2);
    people->Last();
    EXPECT_EQ(Id(), 4);
    // The table is not told that the handler now answers differently; First asks it again and
    // finds no row.
    filter.reject = true;
    people->First();
    EXPECT_TRUE(people->Eof()) << "nothing accepted: the first request ends the data";
    EXPECT_TRUE(people->IsEmpty());
    filter.reject = false;
    people->SetFiltered(false);
    EXPECT_EQ(people->RecordCount(), 4);
}

TEST_F(DataSetTest, LocateAndLookup)
{
    Fill({{1, "Иванов"}, {2, "Петров"}, {3, "петрович"}});
    // Several field names are joined by semicolons and take their values from an array in the same
    // order. Case counts unless loCaseInsensitive is given: with loPartialKey, "Пет" finds row 2
    // and "петр" finds row 3.
    struct Case {
        const char* fields;
        Variant values;
        TLocateOptions options;
        int found; // 0: not found
    } cases[] = {
        {"NAME", "Петров", {}, 2},
        {"NAME", "ПЕТРОВИЧ", {loCaseInsensitive}, 3},
        {"NAME", "ПЕТРОВИЧ", {}, 0},
        {"NAME", "Пет", {loPartialKey}, 2},
        {"NAME", "петр", {loPartialKey}, 3},
        {"ID;NAME", VarArrayOf({3, "ПЕТ"}), {loPartialKey, loCaseInsensitive}, 3},
        {"ID;NAME", VarArrayOf({2, "Пет"}), {}, 0},
        {"ID", 7, {}, 0},
    };
    for (auto& c : cases) {
        // Each search starts on row 2. Finding row 2 leaves the same id as failing, so the
        // returned flag is needed to tell the two apart.
        people->First();
        people->Next(); // a failed search stays here
        EXPECT_EQ(people->Locate(c.fields, c.values, c.options), c.found != 0) << c.fields << " " << VarToStr(c.values);
        EXPECT_EQ(Id(), c.found ? c.found : 2) << c.fields;
    }
    people->First();
    EXPECT_EQ(people->Lookup("ID", 3, "NAME"), Variant("петрович"));
    EXPECT_TRUE(people->Lookup("ID", 9, "NAME").IsNull());
    // Several result fields come back as an array in the order of their names, so element 0 is the
    // ID.
    Variant both = people->Lookup("NAME", "Петров", "ID;NAME");
    EXPECT_EQ(both[0], Variant(2));
    EXPECT_EQ(Id(), 1) << "lookup does not move";
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Locate("NOPE", 1, TLocateOptions()); }),
              "Field 'NOPE' not found");
}

TEST_F(DataSetTest, InsertAndAppendRecordPostWholeRecords)
{
    Fill({{1, "a"}, {3, "c"}});
    people->Next();
    // Values fill the fields in order: 2 to ID, "b" to NAME, 5 to SUM, and none for NOTE. Row 3 is
    // current, so the new row goes before it.
    people->InsertRecord({2, "b", Currency(5)});
    EXPECT_EQ(Id(), 2);
    EXPECT_EQ(people->FieldByName("SUM")->AsCurrency(), Currency(5));
    EXPECT_EQ(people->FieldValues("ID;NAME")[1], Variant("b"));
    EXPECT_EQ(Walk(), (Ids{1, 2, 3}));
}

TEST_F(DataSetTest, RecordCacheFollowsTheWidestLink)
{
    TDataSource source(form.get());
    TDataLink grid;
    // The link asks for three records, and the table keeps as many in its cache as this link
    // needs.
    grid.SetBufferCount(3);
    grid.SetDataSource(&source);
    source.SetDataSet(people);
    Fill({{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}});
    EXPECT_EQ(people->BufferCount(), 3);
    EXPECT_EQ(grid.RecordCount(), 3);
    // Reads the cached rows by making each one active in turn, then restores the active record so
    // that the moves below start from the real position.
    auto rows = [&] {
        std::vector<int> ids;
        int saved = grid.ActiveRecord();
        for (int i = 0; i < grid.RecordCount(); ++i) {
            grid.SetActiveRecord(i);
            ids.push_back(Id());
        }
        grid.SetActiveRecord(saved);
        return ids;
    };
    EXPECT_EQ(rows(), (Ids{1, 2, 3}));
    // Three steps from row 1 lead to row 4. The window shifts only as far as needed, from rows 1-3
    // to 2-4, which makes the active record its last, index 2.
    people->MoveBy(3);
    EXPECT_EQ(Id(), 4);
    EXPECT_EQ(grid.ActiveRecord(), 2);
    EXPECT_EQ(rows(), (Ids{2, 3, 4}));
    people->Last();
    EXPECT_EQ(rows(), (Ids{3, 4, 5}));
    // Four steps back from row 5 pull the window to the start of the data.
    people->MoveBy(-4);
    EXPECT_EQ(Id(), 1);
    EXPECT_EQ(rows(), (Ids{1, 2, 3}));
    people->SetRecNo(3);
    EXPECT_EQ(Id(), 3);
    people->Delete();
    EXPECT_EQ(Walk(), (Ids{1, 2, 4, 5}));
    // With the only link detached, the cache shrinks to one record.
    grid.SetDataSource(nullptr);
    EXPECT_EQ(people->BufferCount(), 1);
}
