/*
 * Checks the field and index definition lists and the link between a data source and its data set,
 * all on the fixture's people table. Definitions are filled by Update from the storage's columns
 * while the table stays closed. The last test opens the table with rows and follows an edit
 * request from a data link through its source to the data set.
 */
#include "DataSetFixture.h"

TEST_F(DataSetTest, FieldDefinitionsDescribeTheStorage)
{
    TFieldDefs* defs = people->FieldDefs();
    defs->Update();
    ASSERT_EQ(defs->Count(), 4);
    EXPECT_EQ(defs->Items(1)->Name(), "NAME");
    EXPECT_EQ(defs->Items(1)->DataType(), ftString);
    EXPECT_EQ(defs->Items(1)->Size(), 20);
    // Items counts from 0 and FieldNo from 1, so the fourth definition has index 3 and number 4.
    EXPECT_EQ(defs->Items(3)->FieldNo(), 4);
    EXPECT_EQ(defs->Items(3)->FieldClass(), TMemoField::StaticClass());
    EXPECT_EQ(defs->IndexOf("note"), 3);
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs->Find("X"); }), "Field 'X' not found");
    // Names are compared without case: "name" clashes with the column NAME.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs->Add("name", ftInteger); }), "Duplicate field name 'name'");
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs->Add("", ftInteger); }), "Field name missing");
    EXPECT_FALSE(people->Active()) << "describing the storage does not open it";
}

TEST_F(DataSetTest, IndexDefinitionsAreOverFieldsOrAnExpression)
{
    TIndexDefs defs(people);
    defs.Add("ID", "ID", TIndexOptions{ixUnique});
    defs.Add("BYNAME", "UPPER(NAME)+STR(ID)", TIndexOptions{ixExpression});
    EXPECT_EQ(defs.Find("byname")->Expression(), "UPPER(NAME)+STR(ID)");
    EXPECT_EQ(defs.Find("byname")->Fields(), "");
    EXPECT_TRUE(defs.Items(1)->Options().Contains(ixExpression));
    defs.Items(1)->SetFields("NAME;ID");
    EXPECT_EQ(defs.Items(1)->Expression(), "") << "fields replace the expression";
    EXPECT_FALSE(defs.Items(1)->Options().Contains(ixExpression));
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { defs.Find("NONE"); }), "Index 'NONE' not found");

    TIndexDefs copy(people);
    copy.Assign(&defs);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy.Items(0)->Name(), "ID");
    EXPECT_TRUE(copy.Items(0)->Options().Contains(ixUnique));
    EXPECT_EQ(copy.Items(1)->Fields(), "NAME;ID");
}

TEST_F(DataSetTest, RefreshRereadsAndDataSourceEditFollowsAutoEdit)
{
    Fill({{1, "a"}, {2, "b"}});
    people->Next();
    people->Refresh();
    // A refresh that fell back to the first row would read 1 here.
    EXPECT_EQ(Id(), 2) << "refresh keeps the current record";
    TDataSource source(form.get());
    source.SetDataSet(people);
    TDataLink link;
    link.SetDataSource(&source);
    source.SetAutoEdit(false);
    EXPECT_FALSE(link.Edit());
    EXPECT_EQ(people->State(), dsBrowse);
    source.SetAutoEdit(true);
    EXPECT_TRUE(link.Edit());
    EXPECT_EQ(people->State(), dsEdit);
    link.SetReadOnly(true);
    // The data set is still in dsEdit, so the link alone gives the refusal.
    EXPECT_FALSE(link.Editing()) << "a read-only link does not edit";
    people->Cancel();
}
