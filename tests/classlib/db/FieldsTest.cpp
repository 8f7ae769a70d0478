/*
 * Checks how field objects convert, store and show values of each native type, using an in-memory
 * table. Most tests write through one accessor and read back through another, so a value passes
 * through the record buffer's native format in between. The fixture leaves a fresh record in
 * insert state, where unset fields are null. The later tests post, cancel and reread records to
 * follow memo texts, calculated fields and field events over a record's whole life.
 */
#include <cstring>
#include <memory>

#include "DataSetFixture.h"
#include "classlib/core/DateTime.h"
#include "classlib/core/FormatSettings.h"

namespace {

// One table with a column of every native type.
class FieldsTest : public testing::Test {
protected:
    // The closing Append puts the data set in insert state, so tests can assign fields without
    // calling Edit first. Nothing is posted, and each test starts with every field null.
    void SetUp() override
    {
        form = std::make_unique<TComponent>(nullptr);
        ds = new TMemDataSet(form.get());
        ds->AddColumn("S", ftString, 8);
        ds->AddColumn("SM", ftSmallint);
        ds->AddColumn("I", ftInteger);
        ds->AddColumn("W", ftWord);
        ds->AddColumn("L", ftLargeint);
        ds->AddColumn("F", ftFloat);
        ds->AddColumn("C", ftCurrency);
        ds->AddColumn("B", ftBoolean);
        ds->AddColumn("D", ftDate);
        ds->AddColumn("T", ftTime);
        ds->AddColumn("DT", ftDateTime);
        ds->AddColumn("M", ftMemo);
        ds->Open();
        ds->Append();
    }
    TField* F(const char* name) { return ds->FieldByName(name); }

    std::unique_ptr<TComponent> form;
    TMemDataSet* ds = nullptr;
};

// T must be the field's exact native type: GetData copies DataSize bytes into v, whatever the size
// of T. A null field makes GetData return false and fails the check.
template <class T>
T Native(TField* f)
{
    T v{};
    EXPECT_EQ(f->DataSize(), static_cast<int>(sizeof(T))) << f->FieldName();
    EXPECT_TRUE(f->GetData(&v)) << f->FieldName();
    return v;
}

} // namespace

TEST_F(FieldsTest, ValuesTravelInTheNativeBufferFormats)
{
    F("SM")->SetAsInteger(-2);
    F("I")->SetAsInteger(-70000);
    F("W")->SetAsInteger(65535);
    F("L")->SetAsLargeInt(5000000000LL);
    F("F")->SetAsFloat(2.5);
    F("C")->SetAsCurrency(Currency::FromRaw(12345678)); // 1234,5678
    F("B")->SetAsBoolean(true);
    F("D")->SetAsDateTime(EncodeDate(1, 1, 1));
    F("T")->SetAsDateTime(EncodeTime(1, 0, 0, 5));
    F("DT")->SetAsDateTime(0.5); // noon of day 0

    EXPECT_EQ(Native<std::int16_t>(F("SM")), -2);
    EXPECT_EQ(Native<std::int32_t>(F("I")), -70000);
    EXPECT_EQ(Native<std::uint16_t>(F("W")), 65535);
    EXPECT_EQ(Native<std::int64_t>(F("L")), 5000000000LL);
    EXPECT_EQ(Native<double>(F("F")), 2.5);
    // Currency counts in ten-thousandths, so raw 12345678 is 1234.5678, but the record buffer
    // holds it as a double.
    EXPECT_EQ(Native<double>(F("C")), 1234.5678);
    // True fills both bytes of the 16-bit boolean with ones, so it reads as 0xFFFF and not as 1.
    EXPECT_EQ(Native<std::uint16_t>(F("B")), 0xFFFF);
    EXPECT_EQ(Native<std::int32_t>(F("D")), 1) << "1 January of year 1 is day 1";
    // Times are stored as milliseconds since midnight: one hour is 3600000, plus the 5 ms given
    // above.
    EXPECT_EQ(Native<std::int32_t>(F("T")), 3600005);
    // A date and time is one count of milliseconds in a double. Day 0 has day number 693594 when 1
    // January of year 1 is day 1. That times 86400000 ms a day, plus 43200000 for the half day,
    // gives noon.
    EXPECT_EQ(Native<double>(F("DT")), 693594.0 * 86400000.0 + 43200000.0);

    char text[9] = {};
    F("S")->SetAsString("абвгдежзий"); // longer than the field
    // The width of 8 plus one byte for the terminating zero. Each letter takes one char, so ten
    // letters are cut to eight and text[9] is just large enough.
    EXPECT_EQ(F("S")->DataSize(), 9);
    EXPECT_TRUE(F("S")->GetData(text));
    EXPECT_STREQ(text, "абвгдежз");
}

TEST_F(FieldsTest, VariantsCarryTheFieldsTypes)
{
    F("SM")->SetAsInteger(7);
    F("I")->SetAsInteger(8);
    F("L")->SetAsLargeInt(9);
    F("F")->SetAsFloat(1.25);
    F("C")->SetAsFloat(3.5);
    F("B")->SetAsBoolean(false);
    F("DT")->SetAsDateTime(EncodeDate(2024, 3, 5));
    F("S")->SetAsString("x");
    struct Case {
        const char* field;
        TVarType type;
        Variant value;
    } cases[] = {
        {"SM", varSmallint, 7}, {"I", varInteger, 8}, {"L", varInt64, 9LL}, {"F", varDouble, 1.25},
        {"C", varCurrency, Currency(3.5)}, {"B", varBoolean, false}, {"DT", varDate, Variant::FromDate(EncodeDate(2024, 3, 5))},
        {"S", varString, "x"}, {"W", varNull, Variant::Null()}, {"M", varNull, Variant::Null()},
    };
    for (auto& c : cases) {
        Variant v = F(c.field)->AsVariant();
        EXPECT_EQ(v.VarType(), c.type) << c.field;
        // W and M were given no value above, so for them only the type varNull is compared.
        if (!c.value.IsNull()) {
            EXPECT_EQ(v, c.value) << c.field;
        }
    }
    // Assigning a null variant clears the field. A text variant is converted as if typed, so "42"
    // becomes the integer 42.
    F("I")->SetAsVariant(Variant::Null());
    EXPECT_TRUE(F("I")->IsNull());
    F("I")->SetAsVariant("42");
    EXPECT_EQ(F("I")->AsInteger(), 42);
    F("F")->SetValue(Variant(2));
    EXPECT_EQ(F("F")->AsFloat(), 2.0);
}

TEST_F(FieldsTest, TextConversionsUnderRussianSettings)
{
    F("F")->SetAsString("1234,5");
    EXPECT_EQ(F("F")->AsFloat(), 1234.5);
    EXPECT_EQ(F("F")->AsString(), "1234,5");
    F("C")->SetAsString("10,1");
    // 10.1 times 10000 is the raw amount 101000.
    EXPECT_EQ(F("C")->AsCurrency(), Currency::FromRaw(101000));
    F("D")->SetAsString("05.03.2024");
    EXPECT_EQ(F("D")->AsDateTime(), EncodeDate(2024, 3, 5));
    EXPECT_EQ(F("D")->AsString(), "05.03.2024");
    F("DT")->SetAsDateTime(EncodeDateTime(2024, 3, 5, 13, 7, 9, 0));
    EXPECT_EQ(F("DT")->AsString(), "05.03.2024 13:07:09");
    static_cast<TDateTimeField*>(F("DT"))->SetDisplayFormat("yyyymmdd");
    EXPECT_EQ(F("DT")->DisplayText(), "20240305");
    EXPECT_EQ(F("DT")->Text(), "05.03.2024 13:07:09") << "the display format is for display only";
    F("S")->SetAsString("123");
    EXPECT_EQ(F("S")->AsInteger(), 123);
    // The first letter of "True" is enough for a text to read as a boolean.
    F("S")->SetAsString("T");
    EXPECT_TRUE(F("S")->AsBoolean());
}

// Runs under the English locale too: the expected texts follow the active one.
class FieldsLocaleTest : public FieldsTest {};

TEST_F(FieldsLocaleTest, DecimalSeparatorInFloatTexts)
{
    // The separator comes from the active settings, so the same test works with a comma and with a
    // point.
    const String sep(1, FormatSettings.DecimalSeparator);
    F("F")->SetAsString("2" + sep + "75");
    EXPECT_EQ(F("F")->AsFloat(), 2.75);
    EXPECT_EQ(F("F")->AsString(), "2" + sep + "75");
    F("C")->SetAsFloat(0.1);
    // As doubles, 0.1 + 0.2 is slightly more than 0.3. Storing the sum in a currency field rounds
    // it to four places, which gives exactly 3000 raw units.
    F("C")->SetAsFloat(F("C")->AsFloat() + 0.2);
    EXPECT_EQ(F("C")->AsCurrency(), Currency::FromRaw(3000)) << "the amount is exact to four places";
    EXPECT_EQ(F("I")->AsString(), "") << "no value, no text";
    F("S")->SetAsFloat(0.5);
    EXPECT_EQ(F("S")->AsString(), "0" + sep + "5");
}

TEST_F(FieldsTest, BadInputIsRefusedWithTheFieldsName)
{
    struct Case {
        const char* field;
        const char* text;
        const char* message;
    } cases[] = {
        {"I", "abc", "'abc' is not a valid integer value for field 'I'"},
        {"SM", "40000", "40000 is not a valid value for field 'SM'. The allowed range is -32768 to 32767"},
        {"W", "-1", "-1 is not a valid value for field 'W'. The allowed range is 0 to 65535"},
        {"F", "1.2.3", "'1.2.3' is not a valid floating point value for field 'F'"},
        {"B", "может", "'может' is not a valid boolean value for field 'B'"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(MessageOf<EDatabaseError>([&] { F(c.field)->SetAsString(c.text); }), c.message) << c.field;
        // Each field was null from SetUp, so still being null shows that the exception came before
        // anything reached the record buffer.
        EXPECT_TRUE(F(c.field)->IsNull()) << c.field << ": a refused value writes nothing";
    }
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { F("B")->AsDateTime(); }), "Cannot access field 'B' as type DateTime");
    // February 2024 has 29 days. This failure comes as the general conversion error and not as the
    // database error of the cases above.
    EXPECT_THROW(F("D")->SetAsString("31.02.2024"), EConvertError);
}

TEST_F(FieldsTest, BooleanTextsFollowDisplayValues)
{
    auto* b = static_cast<TBooleanField*>(F("B"));
    b->SetAsString("t");
    EXPECT_EQ(b->AsString(), "True");
    // The true text comes before the semicolon and the false text after it. From here they replace
    // True and False for both reading and writing, without regard to case.
    b->SetDisplayValues("Да;Нет");
    b->SetAsString("нет");
    EXPECT_FALSE(b->AsBoolean());
    EXPECT_EQ(b->AsString(), "Нет");
    b->SetAsString("Д");
    EXPECT_TRUE(b->AsBoolean());
    // An empty text clears the field instead of being refused as a bad boolean.
    b->SetAsString("");
    EXPECT_TRUE(b->IsNull());
}

TEST_F(FieldsTest, MemoTravelsThroughBlobStreams)
{
    TField* memo = F("M");
    EXPECT_TRUE(memo->IsNull());
    memo->SetAsString("первая строка\r\nвторая");
    EXPECT_FALSE(memo->IsNull());
    ds->Post();
    // StoredBlob reads the stored row and not the record buffer, so the post has to come first.
    // Column 11 is M, the twelfth column counted from 0.
    EXPECT_EQ(ds->StoredBlob(0, 11), "первая строка\r\nвторая");

    std::unique_ptr<TStream> read(ds->CreateBlobStream(memo, bmRead));
    // Six chars back from the end is the start of the last word. The seventh byte of tail stays
    // zero and ends the string.
    read->Seek(-6, soEnd);
    char tail[7] = {};
    EXPECT_EQ(read->Read(tail, 6), 6);
    EXPECT_STREQ(tail, "вторая");
    read.reset();
    // The record was posted, so the data set is browsing and the stream's constructor refuses the
    // write mode.
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { std::unique_ptr<TStream>(ds->CreateBlobStream(memo, bmWrite)); }),
              "Dataset not in edit or insert mode");

    ds->Edit();
    memo->SetAsString("другое");
    ds->Cancel();
    EXPECT_EQ(memo->AsString(), "первая строка\r\nвторая") << "a cancelled edit keeps the old text";
    EXPECT_EQ(memo->DisplayText(), "(MEMO)");

    ds->Edit();
    TStringStream source("из потока");
    // The whole source stream replaces the old text, and the post then carries it from the buffer
    // into the stored row.
    static_cast<TBlobField*>(memo)->LoadFromStream(&source);
    ds->Post();
    TStringStream saved;
    static_cast<TBlobField*>(memo)->SaveToStream(&saved);
    EXPECT_EQ(saved.DataString(), "из потока");
    ds->Edit();
    memo->Clear();
    ds->Post();
    EXPECT_TRUE(memo->IsNull());
    EXPECT_EQ(memo->AsString(), "");
}

TEST_F(DataSetTest, CalculatedFieldsAreComputedPerRecord)
{
    // Persistent fields: the data fields are declared too.
    auto* id = new TIntegerField(form.get());
    id->SetFieldName("ID");
    id->SetDataSet(people);
    auto* name = new TStringField(form.get());
    name->SetFieldName("NAME");
    name->SetDataSet(people);
    auto* full = new TStringField(form.get());
    full->SetFieldName("FULL");
    full->SetSize(30);
    // A calculated value lives in its own area of the record buffer and never reaches the stored
    // row.
    full->SetFieldKind(fkCalculated);
    full->SetDataSet(people);
    struct Calc {
        void Run(TDataSet* ds)
        {
            ds->FieldByName("FULL")->SetAsString(ds->FieldByName("ID")->AsString() + ". " +
                                                 ds->FieldByName("NAME")->AsString());
        }
    } calc;
    // The event keeps the address of calc, so calc has to outlive the calls made while the table
    // is open.
    people->OnCalcFields = TDataSetNotifyEvent(&calc, &Calc::Run);
    people->Open();
    EXPECT_EQ(people->FieldCount(), 3) << "persistent fields only";
    EXPECT_FALSE(people->DefaultFields());
    people->AppendRecord({1, "Анна"});
    people->AppendRecord({2, "Борис"});
    people->First();
    EXPECT_EQ(full->AsString(), "1. Анна");
    people->Next();
    EXPECT_EQ(full->AsString(), "2. Борис");
    people->Edit();
    name->SetAsString("Б.");
    EXPECT_EQ(full->AsString(), "2. Б.") << "recomputed when a data field changes";
    // Drops the edit, so closing does not have to deal with a changed record.
    people->Cancel();
    people->Close();
    EXPECT_EQ(people->FieldCount(), 3) << "persistent fields stay after close";
}

TEST_F(DataSetTest, FieldEventsValidateChangeAndShowText)
{
    struct Events {
        std::vector<String> heard;
        void Validate(TField* f)
        {
            // The field reads the value about to be stored.
            heard.push_back("validate " + f->AsString());
            if (f->AsString() == "стоп")
                throw EDatabaseError("refused");
        }
        void Change(TField* f) { heard.push_back("change " + f->AsString()); }
        void GetText(TField* f, String& text, bool display) { text = (display ? "[" : "(") + f->AsString() + (display ? "]" : ")"); }
        void SetText(TField* f, const String& text) { f->SetAsString(text + "!"); }
    } ev;
    Fill({{1, "а"}});
    TField* name = people->FieldByName("NAME");
    name->OnValidate = TFieldNotifyEvent(&ev, &Events::Validate);
    name->OnChange = TFieldNotifyEvent(&ev, &Events::Change);
    name->OnGetText = TFieldGetTextEvent(&ev, &Events::GetText);
    name->OnSetText = TFieldSetTextEvent(&ev, &Events::SetText);
    people->Edit();
    EXPECT_EQ(MessageOf<EDatabaseError>([&] { name->SetAsString("стоп"); }), "refused");
    // Validation runs before the buffer is written, so the exception leaves the old value in
    // place.
    EXPECT_EQ(name->AsString(), "а");
    // The refused attempt was heard too, as "validate стоп", and would spoil the exact list
    // compared below.
    ev.heard.clear();
    // SetText goes through the OnSetText handler, which adds "!" before storing. Validate and
    // Change therefore both see "да!" and not "да".
    name->SetText("да");
    EXPECT_EQ(ev.heard, (std::vector<String>{"validate да!", "change да!"}));
    EXPECT_EQ(name->DisplayText(), "[да!]");
    EXPECT_EQ(name->Text(), "(да!)");
    // The old value is read from the stored row, which changes only with the post. After the post
    // both values are "да!".
    EXPECT_EQ(name->OldValue(), Variant("а")) << "until the post";
    people->Post();
    EXPECT_EQ(name->OldValue(), Variant("да!"));
}
