/*
 * Checks what passes between a data set, the sources that show it, and the links, detail tables
 * and lookup fields that depend on it. A change goes from the data set to its TDataSource, which
 * tells a link first and then fires its own event; Listener writes both into one list so that the
 * order can be compared. Further tests build tables, fields and sources from form text. Sources
 * and listeners on the stack are destroyed before TearDown frees the form and what it still owns.
 */
#include "DataSetFixture.h"
#include "classlib/core/Filer.h"

namespace {

// Records what a data source and one of its links hear.
struct Listener : TDataLink {
    // One list for both kinds of message keeps their relative order. Tests clear it to drop the
    // messages of their preparation.
    std::vector<String> heard;
    // The cast is unchecked, so this handler may be attached only to the event of a TDataSource.
    // The state is written as a number: 1 after Open, 2 after Edit, 0 when the source has no
    // active data.
    void OnState(TObject* sender) { heard.push_back("state " + IntToStr(static_cast<TDataSource*>(sender)->State())); }
    // A null field means the whole record, not one value; RecordChanged follows the same rule.
    void OnData(TObject*, TField* field) { heard.push_back(field ? "data " + field->FieldName() : String("data")); }

protected:
    void ActiveChanged() override { heard.push_back(Active() ? "link active" : "link inactive"); }
    void EditingChanged() override { heard.push_back(Editing() ? "link editing" : "link browsing"); }
    void RecordChanged(TField* field) override { heard.push_back(field ? "record " + field->FieldName() : String("record")); }
};

} // namespace

TEST_F(DataSetTest, DataSourceTellsStateAndDataChanges)
{
    TDataSource source(form.get());
    // Serves as event handler and as link at once. Being declared after the source, it is
    // destroyed before it.
    Listener l;
    source.OnStateChange = TNotifyEvent(&l, &Listener::OnState);
    source.OnDataChange = TDataChangeEvent(&l, &Listener::OnData);
    l.SetDataSource(&source);
    source.SetDataSet(people);
    people->Open();
    EXPECT_EQ(l.heard, (std::vector<String>{"link active", "state 1", "data", "record", "data"}));
    people->AppendRecord({1, "a"});
    l.heard.clear();
    people->Edit();
    people->FieldByName("NAME")->SetAsString("b");
    people->Post();
    // Edit gives the first four messages, setting the field gives the two with NAME, and Post
    // gives the last four. In each pair the link hears of the change before the event does.
    EXPECT_EQ(l.heard, (std::vector<String>{"link editing", "state 2", "record", "data", "record NAME", "data NAME",
                                            "link browsing", "state 1", "record", "data"}));
    l.heard.clear();
    // To its listeners a disabled source looks like a closed data set, and the move made by First
    // adds nothing to the list.
    source.SetEnabled(false);
    people->First();
    EXPECT_EQ(l.heard, (std::vector<String>{"link inactive", "state 0"})) << "a disabled source passes nothing on";
    source.SetEnabled(true);
    l.heard.clear();
    // The source still points to the table here, so it must drop the pointer and report the same
    // messages as for a closed one. The fixture's own pointer is cleared because it no longer
    // leads to an object.
    delete people;
    people = nullptr;
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(l.heard, (std::vector<String>{"link inactive", "state 0"}));
}

TEST_F(DataSetTest, DisabledControlsHearOnceWhenEnabled)
{
    TDataSource source(form.get());
    Listener l;
    // The listener is not linked to the source and only this event is attached, so the list can
    // hold nothing but data messages.
    source.OnDataChange = TDataChangeEvent(&l, &Listener::OnData);
    source.SetDataSet(people);
    Fill({{1, "a"}, {2, "b"}, {3, "c"}});
    l.heard.clear();
    people->DisableControls();
    // The calls nest, so two disables need two enables. The first enable reports nothing; the
    // second reports both moves as one change.
    people->DisableControls();
    people->Next();
    people->Next();
    people->EnableControls();
    EXPECT_TRUE(l.heard.empty());
    people->EnableControls();
    EXPECT_EQ(l.heard, (std::vector<String>{"data"}));
    EXPECT_FALSE(people->ControlsDisabled());
}

TEST_F(DataSetTest, DetailFollowsItsMaster)
{
    Fill({{1, "Анна"}, {2, "Борис"}, {3, "Вера"}});
    TDataSource masterSource(form.get());
    masterSource.SetDataSet(people);
    auto* orders = new TMemDataSet(form.get());
    orders->SetName("Orders");
    orders->AddColumn("ID", ftInteger);
    orders->AddColumn("PERSON", ftInteger);
    orders->Open();
    // Person 1 has orders 10, 12 and 14, person 2 has 11 and person 3 has 13; the expected walks
    // below follow from this.
    for (auto [id, person] : {std::pair{10, 1}, {11, 2}, {12, 1}, {13, 3}, {14, 1}})
        orders->AppendRecord({id, person});
    // Pairs PERSON in the detail with ID in the master. The master stands on row 1 after Fill, so
    // setting the source narrows the already open table to three orders.
    orders->DetailFields = "PERSON";
    orders->SetMasterFields("ID");
    orders->SetMasterSource(&masterSource);
    EXPECT_EQ(Walk(orders), (Ids{10, 12, 14}));
    people->Next();
    EXPECT_EQ(Walk(orders), (Ids{11}));
    people->Last();
    EXPECT_EQ(Walk(orders), (Ids{13}));
    EXPECT_EQ(orders->RecordCount(), 1);

    // While the master's controls are off, the detail is not told; it is
    // told once when they are on again.
    int changes = orders->MasterChanges;
    people->DisableControls();
    people->First();
    people->Next();
    EXPECT_EQ(orders->MasterChanges, changes);
    people->EnableControls();
    EXPECT_EQ(orders->MasterChanges, changes + 1);
    // Brings the master back from person 2 to person 1, so that order 10 is in range and can be
    // edited.
    people->First();

    // A detail being edited is posted before the master moves.
    orders->First();
    orders->Edit();
    orders->FieldByName("ID")->SetAsInteger(20);
    // Moving the master takes the edited order out of range, so the edit must be posted first.
    // Back on person 1, the order shows its new id 20 in its old place.
    people->Next();
    EXPECT_EQ(orders->State(), dsBrowse);
    people->First();
    EXPECT_EQ(Walk(orders), (Ids{20, 12, 14}));

    // Closing the master lifts the range.
    people->Close();
    EXPECT_EQ(Walk(orders), (Ids{20, 11, 12, 13, 14}));
}

TEST_F(DataSetTest, CircularLinksAreRefused)
{
    TDataSource own(form.get());
    own.SetDataSet(people);
    // The shortest loop: people would become its own master through own.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->SetMasterSource(&own); }),
              "Circular datalinks are not allowed");
    auto* detail = new TMemDataSet(form.get());
    TDataSource detailSource(form.get());
    detailSource.SetDataSet(detail);
    detail->SetMasterSource(&own);
    // A loop through two tables: detail already follows people, so people may not follow detail.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->SetMasterSource(&detailSource); }),
              "Circular datalinks are not allowed");
    // Neither refused assignment may leave a master source behind.
    EXPECT_EQ(people->MasterSource(), nullptr);
}

class DataSetStreamingTest : public DataSetTest {
protected:
    void SetUp() override
    {
        // This override replaces the fixture's SetUp, so form and people exist only because the
        // base version is called here.
        DataSetTest::SetUp();
        // The reader creates objects from the class names in the form text, so those classes must
        // be registered first. The texts use TComponent only for the root, which the tests create
        // themselves.
        RegisterClasses({TMemDataSet::StaticClass(), TDataSource::StaticClass(), TStringField::StaticClass(),
                         TIntegerField::StaticClass(), TCurrencyField::StaticClass()});
    }
};

TEST_F(DataSetStreamingTest, DataSetAndFieldsAreReadFromAFormText)
{
    TComponent* root = new TComponent(form.get());
    ReadComponentText("object Form1: TComponent\n"
                      "  object Table1: TMemDataSet\n"
                      "    Filter = 'ID > 1'\n"
                      "    Filtered = True\n"
                      "    FilterOptions = [foCaseInsensitive]\n"
                      "    DetailFields = 'ID'\n"
                      "    object Table1ID: TIntegerField\n"
                      "      FieldName = 'ID'\n"
                      "      Required = True\n"
                      "    end\n"
                      "    object Table1NAME: TStringField\n"
                      "      DisplayLabel = 'Фамилия'\n"
                      "      FieldName = 'NAME'\n"
                      "      Size = 20\n"
                      "    end\n"
                      "  end\n"
                      "  object DataSource1: TDataSource\n"
                      "    DataSet = Table1\n"
                      "    AutoEdit = False\n"
                      "  end\n"
                      "end",
                      root);
    auto* table = dynamic_cast<TMemDataSet*>(root->FindComponent("Table1"));
    auto* source = dynamic_cast<TDataSource*>(root->FindComponent("DataSource1"));
    // Stops the test before the pointers are used if either object is missing or of another type.
    ASSERT_TRUE(table && source);
    EXPECT_EQ(table->Filter(), "ID > 1");
    EXPECT_TRUE(table->Filtered());
    EXPECT_TRUE(table->FilterOptions().Contains(foCaseInsensitive));
    EXPECT_EQ(table->DetailFields, "ID");
    // The text gives the table by name only; after reading, the source must point to the object
    // itself.
    EXPECT_EQ(source->DataSet(), table);
    EXPECT_FALSE(source->AutoEdit());
    ASSERT_EQ(table->FieldCount(), 2);
    EXPECT_EQ(table->Fields(0)->Name(), "Table1ID");
    EXPECT_TRUE(table->Fields(0)->Required());
    EXPECT_EQ(table->FieldByName("NAME")->DisplayName(), "Фамилия");

    // The columns arrive after the fields were read, and Open matches the two by name. EXTRA has
    // no declared field and gets none, since default fields are not added to declared ones.
    table->AddColumn("ID", ftInteger);
    table->AddColumn("NAME", ftString, 20);
    table->AddColumn("EXTRA", ftFloat);
    table->Open();
    EXPECT_EQ(table->FieldCount(), 2) << "the declared fields, not the storage's";
    EXPECT_EQ(source->State(), dsBrowse);

    // Writing the form back names the fields inside their data set.
    String text = ComponentToText(root);
    // The leading spaces are part of the check: two put the table under the form, four put the
    // field inside the table.
    EXPECT_NE(text.find("  object Table1: TMemDataSet"), String::npos) << text;
    EXPECT_NE(text.find("    object Table1NAME: TStringField"), String::npos) << text;
    table->Close();
}

TEST_F(DataSetStreamingTest, PersistentFieldOfTheWrongTypeStopsTheOpen)
{
    // A field attached before Open is kept instead of a default one, so its type has to agree with
    // the column: Integer here, against the Currency column SUM.
    auto* sum = new TIntegerField(form.get());
    sum->SetFieldName("SUM");
    sum->SetDataSet(people);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { people->Open(); }),
              "Type mismatch for field 'SUM', expecting: Integer actual: Currency");
    // A failed open must leave the table closed, not half open.
    EXPECT_FALSE(people->Active());
    EXPECT_EQ(people->State(), dsInactive);
}

TEST_F(DataSetStreamingTest, ActiveFromAFormTextOpensWhenTheFormIsRead)
{
    TComponent* root = new TComponent(form.get());
    // Active stands before Columns. Opening as soon as it is read would find no columns, so the
    // table has to wait for the rest. In Columns, "NAME:S10" makes a string column of size 10.
    ReadComponentText("object Form1: TComponent\n"
                      "  object Table1: TMemDataSet\n"
                      "    Active = True\n"
                      "    Columns = 'ID:I,NAME:S10'\n"
                      "  end\n"
                      "end",
                      root);
    auto* table = static_cast<TMemDataSet*>(root->FindComponent("Table1"));
    ASSERT_TRUE(table->Active()) << "opened once every property was read";
    EXPECT_EQ(table->FieldByName("NAME")->Size(), 10);

    // The declared field NAME has no column behind it, so the delayed open fails and its error
    // comes out of ReadComponentText.
    TComponent* broken = new TComponent(form.get());
    EXPECT_EQ(MessageOf<EDatabaseError>([&] {
                  ReadComponentText("object Form2: TComponent\n"
                                    "  object Table2: TMemDataSet\n"
                                    "    Active = True\n"
                                    "    Columns = 'ID:I'\n"
                                    "    object Table2NAME: TStringField\n"
                                    "      FieldName = 'NAME'\n"
                                    "    end\n"
                                    "  end\n"
                                    "end",
                                    broken);
              }),
              "Field 'NAME' not found");
}

TEST_F(DataSetTest, LookupFieldShowsTheValueOfAnotherDataSet)
{
    Fill({{1, "Анна"}, {2, "Борис"}});
    auto* orders = new TMemDataSet(form.get());
    orders->AddColumn("ID", ftInteger);
    orders->AddColumn("PERSON", ftInteger);
    // Declaring WHO means Open adds no default fields, so ID and PERSON must be declared too.
    auto* id = new TIntegerField(form.get());
    id->SetFieldName("ID");
    id->SetDataSet(orders);
    auto* person = new TIntegerField(form.get());
    person->SetFieldName("PERSON");
    person->SetDataSet(orders);
    auto* who = new TStringField(form.get());
    who->SetFieldName("WHO");
    // WHO has no column in orders. Its value comes from taking PERSON, finding the row of people
    // with that ID and reading NAME there: PERSON 2 gives "Борис".
    who->SetFieldKind(fkLookup);
    who->SetLookupDataSet(people);
    who->SetKeyFields("PERSON");
    who->SetLookupKeyFields("ID");
    who->SetLookupResultField("NAME");
    who->SetDataSet(orders);
    orders->Open();
    orders->AppendRecord({10, 2});
    orders->AppendRecord({11, 1});
    // No person has the id 7, so WHO reads as empty text and raises no error.
    orders->AppendRecord({12, 7});
    std::vector<String> names;
    for (orders->First(); !orders->Eof(); orders->Next())
        names.push_back(who->AsString());
    EXPECT_EQ(names, (std::vector<String>{"Борис", "Анна", ""}));
    EXPECT_EQ(Id(), 1) << "the looked-up data set does not move";
    orders->First();
    orders->Edit();
    // The key is changed but not posted, and the name must already be the new one.
    person->SetAsInteger(1);
    EXPECT_EQ(who->AsString(), "Анна") << "follows its key while edited";
    orders->Cancel();
    // The lookup field must forget the deleted table while orders is still open, or it would keep
    // a pointer to a freed object.
    delete people;
    people = nullptr;
    EXPECT_EQ(who->LookupDataSet(), nullptr);
    orders->Close();
}
