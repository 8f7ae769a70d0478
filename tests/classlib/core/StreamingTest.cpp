/*
 * Checks that a component tree survives the way into form text and back, and that a bad text
 * leaves nothing behind. ReadComponentText creates the nested components, sets their properties,
 * resolves the references between them and then has Loaded called. The part and form classes
 * record what happens to them in two globals, a count of live parts and a log of Loaded calls. The
 * fixture registers the classes once and clears the log before each test, but not the count, so a
 * test must free every part it makes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/Streams.h"

namespace {
// Raised in TPart's constructor and lowered in its destructor. A read that fails must bring it
// back to its value before the read, or a part has leaked.
int gLiveParts = 0;
std::vector<String> gLoadLog;

XMLT_ENUM(TPartColor, pcRed, pcGreen, pcBlue)
XMLT_SET(TPartColors, TPartColor)

class TPartFont : public TPersistent {
    XMLT_CLASS(TPartFont, TPersistent)
    String Name = "Tahoma";
    int Size = 8;
    TPartColors Style;

    // A default must equal the value the constructor gives: a property at its default is not
    // written, and the reader then leaves the new object's own value. Size 8 is left out, Size 10
    // is written. Name has no default, so even Tahoma is written.
    XMLT_PUBLISHED
    {
        p.Property("Name", &TPartFont::Name);
        p.Property("Size", &TPartFont::Size).Default(8);
        p.Property("Style", &TPartFont::Style).Default(TPartColors());
    }
};

class TPartItem : public TCollectionItem {
    XMLT_CLASS(TPartItem, TCollectionItem)
    explicit TPartItem(TCollection* collection) : TCollectionItem(collection) {}
    String Caption;
    int Width = 0;

    XMLT_PUBLISHED
    {
        p.Property("Caption", &TPartItem::Caption);
        p.Property("Width", &TPartItem::Width).Default(0);
    }
};

// A component with one published property of every kind, two defined
// properties, a reference and an event; parts nest inside parts.
class TPart : public TComponent {
    XMLT_CLASS(TPart, TComponent)
    explicit TPart(TComponent* owner)
        : TComponent(owner), Font(new TPartFont), Lines(new TStringList),
          Items(new TCollection(TPartItem::StaticClass(), this))
    {
        ++gLiveParts;
    }
    // Unhooks the part on both sides. The parent's list must lose it, and the children, which
    // belong to their owner and not to this part, must forget it, or their own destructors would
    // later erase themselves from a freed list.
    ~TPart() override
    {
        if (parent_)
            parent_->children_.erase(std::find(parent_->children_.begin(), parent_->children_.end(), this));
        for (TPart* c : children_)
            c->parent_ = nullptr;
        delete Font;
        delete Lines;
        delete Items;
        --gLiveParts;
    }

    int Count() const { return count_; }
    void SetCount(int v)
    {
        count_ = v;
        // Keeps the state at the moment of the set, so a test can see afterwards that the reader
        // calls the setter while csLoading and csReading are on.
        stateWhenSet = ComponentState();
    }
    TPart* Buddy() const { return buddy_; }
    void SetBuddy(TPart* b)
    {
        buddy_ = b;
        // Asks the target to announce its end. Notification then clears buddy_, so it does not
        // dangle when the other part is freed first.
        if (b)
            b->FreeNotification(this);
    }

    TPartColor Color = pcRed;
    TPartColors Colors;
    double Ratio = 0;
    String Caption;
    WideString Hint;
    bool Enabled = true;
    char Letter = 'A';
    Int64 Big = 0;
    Variant Extra;
    // Published with Stored(false), so its value does not reach the text.
    int Secret = 0;
    // The part owns these three and makes them in its constructor. They are published read-only,
    // so the reader fills the existing object, as in Font.Name, and does not replace the pointer.
    TPartFont* Font;
    TStringList* Lines;
    TCollection* Items;
    TNotifyEvent OnChange;
    String Data;             // binary defined property
    std::vector<int> Points; // custom defined property
    TComponentState stateWhenSet;

    TPart* ParentPart() const { return parent_; }
    bool HasParent() const override { return parent_ != nullptr; }
    TComponent* GetParentComponent() const override { return parent_; }
    // A value that is no TPart, null included, changes nothing, so a part placed directly on the
    // form keeps a null parent.
    void SetParentComponent(TComponent* value) override
    {
        if (TPart* p = dynamic_cast<TPart*>(value)) {
            parent_ = p;
            p->children_.push_back(this);
        }
    }
    void GetChildren(TGetChildProc proc, TComponent* root) override
    {
        // Children owned by another component than the root are passed over here; being parented
        // is not enough.
        for (TPart* c : children_)
            if (c->Owner() == root)
                proc(c);
    }

    void Loaded() override
    {
        TComponent::Loaded();
        // The suffix would show up in the log if Loaded ran before reading was over, so the
        // expected plain names also prove the order.
        gLoadLog.push_back(Name() + (ComponentState().Contains(csReading) ? " reading" : ""));
    }

    void DefineProperties(TFiler* filer) override
    {
        TComponent::DefineProperties(filer);
        filer->DefineBinaryProperty(
            "Data",
            [this](TStream* s) {
                // The string must have the stream's full size before the read, as ReadBuffer fills
                // memory that is already there. Zero bytes are data like others.
                Data.resize(static_cast<std::size_t>(s->Size()));
                s->ReadBuffer(Data.data(), s->Size());
            },
            [this](TStream* s) { s->WriteBuffer(Data.data(), static_cast<Int64>(Data.size())); }, !Data.empty());
        filer->DefineProperty(
            "Points",
            [this](TReader* r) {
                // Replaces the old points instead of adding to them. Reading a value that is not
                // an integer raises here, and the reader reports it as an error of Points.
                Points.clear();
                r->ReadListBegin();
                while (!r->EndOfList())
                    Points.push_back(r->ReadInteger());
                r->ReadListEnd();
            },
            [this](TWriter* w) {
                w->WriteListBegin();
                for (int v : Points)
                    w->WriteInteger(v);
                w->WriteListEnd();
            },
            !Points.empty());
    }

    XMLT_PUBLISHED
    {
        p.Property("Count", &TPart::Count, &TPart::SetCount).Default(0);
        p.Property("Color", &TPart::Color).Default(pcRed);
        p.Property("Colors", &TPart::Colors).Default(TPartColors());
        p.Property("Ratio", &TPart::Ratio);
        p.Property("Caption", &TPart::Caption);
        p.Property("Hint", &TPart::Hint);
        p.Property("Enabled", &TPart::Enabled).Default(true);
        p.Property("Letter", &TPart::Letter).Default('A');
        p.Property("Big", &TPart::Big).Default(Int64(0));
        p.Property("Extra", &TPart::Extra);
        p.Property("Secret", &TPart::Secret).Stored(false);
        p.ReadOnly("Font", &TPart::Font);
        p.ReadOnly("Lines", &TPart::Lines);
        p.ReadOnly("Items", &TPart::Items);
        p.Property("Buddy", &TPart::Buddy, &TPart::SetBuddy);
        p.Property("OnChange", &TPart::OnChange);
    }

protected:
    void Notification(TComponent* c, TOperation op) override
    {
        // Only the removal of the buddy itself matters; the base class still gets each
        // notification.
        if (op == opRemove && c == buddy_)
            buddy_ = nullptr;
        TComponent::Notification(c, op);
    }

private:
    int count_ = 0;
    TPart* buddy_ = nullptr;
    TPart* parent_ = nullptr;
    // Not owned: the owner given to the constructor deletes the parts, while this list only says
    // what nests in what.
    std::vector<TPart*> children_;
};

// The root: published fields for its parts, a handler, a reference.
class TPartForm : public TComponent {
    XMLT_CLASS(TPartForm, TComponent)
    explicit TPartForm(TComponent* owner = nullptr) : TComponent(owner) {}

    // Set by the reader when it reads a component of that name, through the Field entries below. A
    // nested component counts too: Part2 is found although it lies inside Part1.
    TPart* Part1 = nullptr;
    TPart* Part2 = nullptr;
    String Caption;
    int changes = 0;
    TObject* lastSender = nullptr;

    // Published as a method, so that the text OnChange = PartChange can be bound by name to the
    // form being read.
    void PartChange(TObject* sender)
    {
        ++changes;
        lastSender = sender;
    }
    TPart* Buddy() const { return buddy_; }
    void SetBuddy(TPart* b)
    {
        buddy_ = b;
        if (b)
            b->FreeNotification(this);
    }
    void Loaded() override
    {
        TComponent::Loaded();
        gLoadLog.push_back(Name());
    }

    XMLT_PUBLISHED
    {
        p.Property("Caption", &TPartForm::Caption);
        p.Property("Buddy", &TPartForm::Buddy, &TPartForm::SetBuddy);
        p.Method("PartChange", &TPartForm::PartChange);
        p.Field("Part1", &TPartForm::Part1);
        p.Field("Part2", &TPartForm::Part2);
    }

protected:
    void Notification(TComponent* c, TOperation op) override
    {
        // The same rule as in TPart: without it the form would keep a pointer to a freed part.
        if (op == opRemove && c == buddy_)
            buddy_ = nullptr;
        TComponent::Notification(c, op);
    }

private:
    TPart* buddy_ = nullptr;
};

// Owns what is nested inside it, as a report owns its pages and bands.
class TPartBox : public TComponent {
    XMLT_CLASS(TPartBox, TComponent)
    explicit TPartBox(TComponent* owner) : TComponent(owner) {}
    // Components nested in the box are owned by it and not by the form, so from outside they are
    // named through it, as in Box1.Inner.
    TComponent* GetChildOwner() override { return this; }
};

// A form whose ReadState reads nothing while sealed.
class TSealedForm : public TPartForm {
    XMLT_CLASS(TSealedForm, TPartForm)
    explicit TSealedForm(TComponent* owner = nullptr) : TPartForm(owner) {}
    bool Sealed = false;
    void ReadState(TReader* reader) override
    {
        if (!Sealed)
            TPartForm::ReadState(reader);
    }
};

// Returns the message of an E thrown by f. An exception of another type is not caught and fails
// the test, and a call that does not throw gives a text that matches none of the expected
// messages.
template <class E, class F>
String MessageOf(F f)
{
    try {
        f();
    } catch (const E& e) {
        return e.Message;
    }
    return "<no exception>";
}

class Streaming : public testing::Test {
protected:
    // TSealedForm is left out, as its test passes in a root already made.
    static void SetUpTestSuite() { RegisterClasses({TPart::StaticClass(), TPartForm::StaticClass(), TPartBox::StaticClass()}); }
    void SetUp() override { gLoadLog.clear(); }

    // Looks only among what root owns directly, and gives null both for a missing name and for a
    // component that is no TPart.
    TPart* PartOf(TComponent* root, const char* name) { return dynamic_cast<TPart*>(root->FindComponent(name)); }

    // A form with a value in every property, references and three levels.
    void BuildTree(TPartForm& form)
    {
        form.SetName("Form1");
        form.Caption = "Главное окно 'сверки'";
        // The form owns all three parts, while the parents make a chain: Part3 lies in Part2 and
        // Part2 in Part1. Ownership decides where a name is found, parentage how the text nests.
        TPart* a = new TPart(&form);
        a->SetName("Part1");
        a->SetCount(-42);
        a->Color = pcBlue;
        a->Colors = TPartColors{pcRed, pcBlue};
        // Has no exact binary form, so the text must carry enough digits to give back the same
        // double.
        a->Ratio = 0.1;
        a->Caption = "Строка с\tтабуляцией и длинным хвостом, который не поместится в одну строку текста формы";
        // The last character lies beyond U+FFFF and takes two wchar_t units on Windows; both must
        // survive.
        a->Hint = L"漢字 и кириллица \U0001F600";
        a->Enabled = false;
        a->Letter = 'Ж';
        // Needs more than 32 bits, so a cut to int would show.
        a->Big = 0x123456789AB;
        a->Extra = Variant(12.5);
        a->Secret = 7;
        a->Font->Name = "Courier";
        a->Font->Size = 10;
        a->Font->Style = TPartColors{pcGreen};
        a->Lines->Add("первая");
        // An empty line and, next, a quote inside a line are the cases a list of quoted strings
        // could lose.
        a->Lines->Add("");
        a->Lines->Add("it's");
        static_cast<TPartItem*>(a->Items->Add())->Caption = "Столбец";
        static_cast<TPartItem*>(a->Items->Add())->Width = 25;
        // The explicit length 4 keeps the leading zero byte, at which a plain C string would end.
        // With the 40 letters the data is 44 bytes long.
        a->Data = String("\x00\x01\xFF\x7F", 4) + String(40, 'z');
        a->Points = {3, -1, 70000};
        a->OnChange = TNotifyEvent(&form, &TPartForm::PartChange);
        TPart* b = new TPart(&form);
        b->SetName("Part2");
        b->SetParentComponent(a);
        b->Extra = Variant("text");
        TPart* c = new TPart(&form);
        c->SetName("Part3");
        c->SetParentComponent(b);
        c->Extra = Variant(true);
        // Part3 comes later in the text than Part1, so this reference can be resolved only after
        // all parts are created.
        a->SetBuddy(c);
        form.SetBuddy(b);
    }
};

TEST_F(Streaming, TreeWrittenAndReadBackHasEqualValues)
{
    TPartForm source;
    BuildTree(source);
    String text = ComponentToText(&source);

    TPartForm copy;
    ReadComponentText(text, &copy);
    // Equal text covers every stored property at once; the checks below catch what writer and
    // reader might both get wrong in the same way.
    EXPECT_EQ(ComponentToText(&copy), text);

    EXPECT_EQ(copy.Name(), "Form1");
    EXPECT_EQ(copy.Caption, source.Caption);
    TPart* a = PartOf(&copy, "Part1");
    TPart* b = PartOf(&copy, "Part2");
    TPart* c = PartOf(&copy, "Part3");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(copy.ComponentCount(), 3);
    const TPart* s = PartOf(&source, "Part1");
    EXPECT_EQ(a->Count(), -42);
    EXPECT_EQ(a->Color, pcBlue);
    EXPECT_EQ(a->Colors, s->Colors);
    EXPECT_EQ(a->Ratio, 0.1);
    EXPECT_EQ(a->Caption, s->Caption);
    EXPECT_EQ(a->Hint, s->Hint);
    EXPECT_FALSE(a->Enabled);
    EXPECT_EQ(a->Letter, 'Ж');
    EXPECT_EQ(a->Big, 0x123456789AB);
    // The type is checked beside the value, since a variant has no declared type to restore it
    // from and the text alone must tell.
    EXPECT_EQ(a->Extra.VarType(), varDouble);
    EXPECT_EQ(a->Extra.AsDouble(), 12.5);
    EXPECT_EQ(a->Secret, 0) << "a property stored(false) is not written";
    EXPECT_EQ(a->Font->Name, "Courier");
    EXPECT_EQ(a->Font->Size, 10);
    EXPECT_EQ(a->Font->Style, TPartColors{pcGreen});
    EXPECT_TRUE(a->Lines->Equals(s->Lines));
    ASSERT_EQ(a->Items->Count(), 2);
    EXPECT_EQ(static_cast<TPartItem*>(a->Items->Items(0))->Caption, "Столбец");
    EXPECT_EQ(static_cast<TPartItem*>(a->Items->Items(1))->Width, 25);
    EXPECT_EQ(a->Data, s->Data);
    EXPECT_EQ(a->Points, s->Points);
    EXPECT_EQ(b->Extra.AsString(), "text");
    EXPECT_EQ(c->Extra.VarType(), varBoolean);

    // References, nesting, fields and handlers point into the new tree.
    EXPECT_EQ(a->Buddy(), c);
    EXPECT_EQ(copy.Buddy(), b);
    EXPECT_EQ(b->ParentPart(), a);
    EXPECT_EQ(c->ParentPart(), b);
    EXPECT_EQ(a->ParentPart(), nullptr);
    EXPECT_EQ(copy.Part1, a);
    EXPECT_EQ(copy.Part2, b);
    ASSERT_TRUE(a->OnChange.Assigned());
    // Calls through the event that was read: the new form must count the change, not the source
    // form.
    a->OnChange(a);
    EXPECT_EQ(copy.changes, 1);
    EXPECT_EQ(copy.lastSender, a);
}

TEST_F(Streaming, WriterStoresOnlyWhatDiffersFromDefaults)
{
    TPartForm form;
    form.SetName("Form1");
    TPart* p = new TPart(&form);
    p->SetName("Plain");
    p->Ratio = 1.5;
    String text = ComponentToText(&form);
    // Caption, Hint, Extra and the references are empty and do not appear, though they have no
    // default declared. Font.Name does, because Tahoma is not empty.
    EXPECT_EQ(text, "object Form1: TPartForm\r\n"
                    "  object Plain: TPart\r\n"
                    "    Ratio = 1.5\r\n"
                    "    Font.Name = 'Tahoma'\r\n"
                    "  end\r\n"
                    "end\r\n");
}

TEST_F(Streaming, HandWrittenTextUsesEveryValueForm)
{
    // The caption joins pieces over two lines: #13#10 is the line break, #1057 to #1072 spell the
    // Cyrillic word, ' ''' is a blank and one quote, and #39 is a second quote. $FF is 255, and
    // the reference is given both with the root's name in front and without it.
    const String text = "object Form1: TPartForm\n"
                        "  Caption = 'Line one'#13#10 +\n"
                        "    #1057#1074#1077#1088#1082#1072' '''#39\n"
                        "  Buddy = Form1.Part2\n"
                        "  object Part1: TPart\n"
                        "    Count = $FF\n"
                        "    Big = -9000000000\n"
                        "    Ratio = -2.5E-3\n"
                        "    Colors = [pcGreen, pcBlue]\n"
                        "    Color = pcGreen\n"
                        "    Hint = #20013'+'#1046\n"
                        "    Letter = #1046\n"
                        "    Extra = 'x'\n"
                        "    OnChange = PartChange\n"
                        "    Buddy = Part2\n"
                        "    Lines.Strings = (\n"
                        "      'a'\n"
                        "      'b')\n"
                        "    Items = <\n"
                        "      item\n"
                        "        Width = 3\n"
                        "      end>\n"
                        "    Data = {\n"
                        "      00ff\n"
                        "      10}\n"
                        "    Points = (1 2)\n"
                        "    object Part2: TPart\n"
                        "      Enabled = False\n"
                        "    end\n"
                        "  end\n"
                        "end\n";
    TPartForm form;
    ReadComponentText(text, &form);
    EXPECT_EQ(form.Caption, "Line one\r\nСверка ''");
    TPart* a = form.Part1;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Count(), 255);
    EXPECT_EQ(a->Big, -9000000000LL);
    EXPECT_DOUBLE_EQ(a->Ratio, -0.0025);
    EXPECT_EQ(a->Colors, (TPartColors{pcGreen, pcBlue}));
    EXPECT_EQ(a->Color, pcGreen);
    // #20013 is U+4E2D and #1046 is U+0416; the plus between them is inside quotes and so is text,
    // not a join.
    EXPECT_EQ(a->Hint, L"\u4E2D+\u0416");
    EXPECT_EQ(a->Letter, 'Ж');
    EXPECT_EQ(a->Lines->Text(), "a\r\nb\r\n");
    EXPECT_EQ(a->Items->Count(), 1);
    // The blanks and line breaks between the hex digits are skipped, leaving the three bytes 00,
    // FF and 10. The length is given because the first byte is zero.
    EXPECT_EQ(a->Data, String("\x00\xFF\x10", 3));
    EXPECT_EQ(a->Points, (std::vector<int>{1, 2}));
    EXPECT_EQ(a->Buddy(), form.Part2);
    EXPECT_EQ(form.Buddy(), form.Part2);
    EXPECT_FALSE(form.Part2->Enabled);
    EXPECT_EQ(form.Part2->ParentPart(), a);
    EXPECT_EQ(form.Part2->Owner(), &form);
}

// What is read goes through the component's ReadState: one that reads
// nothing keeps its properties and gets none of the nested components.
TEST_F(Streaming, ReadStateDecidesWhatIsRead)
{
    for (bool sealed : {false, true}) {
        SCOPED_TRACE(sealed ? "sealed" : "open");
        TSealedForm form;
        form.Sealed = sealed;
        form.Caption = "before";
        ReadComponentText("object F: TSealedForm\n"
                          "  Caption = 'read'\n"
                          "  object Part1: TPart\n"
                          "    Count = 3\n"
                          "  end\n"
                          "end\n",
                          &form);
        // The name is set in both runs, so it does not depend on ReadState.
        EXPECT_EQ(form.Name(), "F");
        EXPECT_EQ(form.Caption, sealed ? "before" : "read");
        EXPECT_EQ(form.ComponentCount(), sealed ? 0 : 1);
        EXPECT_EQ(form.Part1 != nullptr, !sealed);
        EXPECT_FALSE(form.ComponentState().Contains(csLoading));
    }
}

TEST_F(Streaming, RawTextInQuotesIsUtf8ElseSystemCodePage)
{
    // A u8 literal is UTF-8 whatever the compiler's own character set is, while the plain literals
    // are in that set.
    const String utf8 = reinterpret_cast<const char*>(u8"Сверка №1 — ok");
    const struct {
        String quoted;
        String expected;
    } cases[] = {
        {utf8, "Сверка №1 — ok"},
        {"Сверка №1 — ok", "Сверка №1 — ok"}, // the system code page's own bytes
        {"\xC0\x80", "\xC0\x80"},              // an overlong sequence is no UTF-8
    };
    for (const auto& c : cases) {
        TPartForm form;
        ReadComponentText("object F: TPartForm\n  Caption = '" + c.quoted + "'\nend", &form);
        EXPECT_EQ(form.Caption, c.expected);
    }
}

TEST_F(Streaming, LocaleFloatsUseAPointBothWays)
{
    TPartForm form;
    TPart* p = new TPart(&form);
    p->SetName("P");
    p->Ratio = -1234.0625;
    // Must be written as 3.0: a plain 3 would read as an integer, and the type check at the end
    // would fail.
    p->Extra = Variant(3.0);
    String text = ComponentToText(&form);
    EXPECT_NE(text.find("Ratio = -1234.0625\r\n"), String::npos) << text;
    EXPECT_NE(text.find("Extra = 3.0\r\n"), String::npos) << text;
    TPartForm copy;
    ReadComponentText(text, &copy);
    EXPECT_EQ(PartOf(&copy, "P")->Ratio, -1234.0625);
    EXPECT_EQ(PartOf(&copy, "P")->Extra.VarType(), varDouble);
}

TEST_F(Streaming, StatesWhileReadingAndLoadedOrder)
{
    TPartForm form;
    ReadComponentText("object Form1: TPartForm\n"
                      "  object B: TPart\n"
                      "    Count = 1\n"
                      "    object C: TPart\n"
                      "    end\n"
                      "  end\n"
                      "  object A: TPart\n"
                      "  end\n"
                      "end\n",
                      &form);
    TPart* b = PartOf(&form, "B");
    EXPECT_TRUE(b->stateWhenSet.Contains(csLoading));
    EXPECT_TRUE(b->stateWhenSet.Contains(csReading));
    // Loaded comes after reading ends: root first, then in creation order.
    EXPECT_EQ(gLoadLog, (std::vector<String>{"Form1", "B", "C", "A"}));
    for (TComponent* c : {static_cast<TComponent*>(&form), form.Components(0), form.Components(1), form.Components(2)}) {
        EXPECT_FALSE(c->ComponentState().Contains(csLoading)) << c->Name();
        EXPECT_FALSE(c->ComponentState().Contains(csReading)) << c->Name();
    }
}

TEST_F(Streaming, NilRootIsCreatedFromTheTextsClass)
{
    // With no root passed in, the root object is made from the class name in the text, and the
    // caller has to delete it.
    TComponent* root = ReadComponentText("object Made: TPartForm\n object P: TPart\n end\nend", nullptr);
    ASSERT_NE(dynamic_cast<TPartForm*>(root), nullptr);
    EXPECT_EQ(root->Name(), "Made");
    EXPECT_EQ(root->ComponentCount(), 1);
    delete root;
    EXPECT_EQ(gLiveParts, 0);
}

TEST_F(Streaming, ChildOwnerOwnsWhatIsNestedInIt)
{
    TPartForm source;
    source.SetName("Form1");
    TPartBox* box = new TPartBox(&source);
    box->SetName("Box1");
    TPart* inner = new TPart(box);
    inner->SetName("Inner");
    TPart* inner2 = new TPart(box);
    inner2->SetName("Inner2");
    inner->SetBuddy(inner2);
    TPart* outside = new TPart(&source);
    outside->SetName("Outside");
    // The target is not among the form's own components, so its name has to go through the box
    // that owns it. The reference inside the box, from Inner to Inner2, must be resolved too.
    outside->SetBuddy(inner);
    String text = ComponentToText(&source);
    EXPECT_NE(text.find("Buddy = Box1.Inner\r\n"), String::npos) << text;

    TPartForm copy;
    ReadComponentText(text, &copy);
    TComponent* copyBox = copy.FindComponent("Box1");
    ASSERT_NE(copyBox, nullptr);
    TPart* copyInner = dynamic_cast<TPart*>(copyBox->FindComponent("Inner"));
    ASSERT_NE(copyInner, nullptr);
    EXPECT_EQ(copyInner->Owner(), copyBox);
    EXPECT_EQ(copyInner->Buddy(), copyBox->FindComponent("Inner2"));
    EXPECT_EQ(PartOf(&copy, "Outside")->Buddy(), copyInner);
    EXPECT_EQ(ComponentToText(&copy), text);
}

struct BadText {
    const char* text;
    // Counted from 1, the line where the error is noticed, which can come after the line that
    // holds the cause.
    int line;
    const char* mentions;
};

TEST_F(Streaming, MalformedTextNamesTheLine)
{
    const BadText cases[] = {
        {"object F: TPartForm\n  Caption 'x'\nend", 2, "'=' expected"},
        {"object F: TPartForm\n  Caption = 'open\nend", 2, "Unterminated string"},
        {"object F: TPartForm\n\n  Caption = 'a' +\n  Tag\nend", 4, "String expected"},
        {"object F: TPartForm\n  Tag = 12abc\nend", 2, "Invalid number"},
        {"object F: TPartForm\n  Tag = 99999999999999999999\nend", 2, "Invalid number"},
        {"object F: TPartForm\n  object P: TPart\n    Data = {0A1}\n  end\nend", 3, "Invalid binary value"},
        {"object F: TPartForm\n  object P: TPart\n    Colors = [pcRed pcBlue]\n  end\nend", 3, "']' expected"},
        {"object F: TPartForm\n  Caption = #99999999\nend", 2, "Invalid character code"},
        {"object F: TPartForm\n  object P: TPart\n    Lines.Strings = (\n      'a'\n", 5, "')' expected"},
        {"object F: TPartForm\n  Caption = 'x'\n", 3, "'end' expected"},
        {"object F: TPartForm\n  object P: TPart\n  end\n  Caption = 'late'\nend", 4, "'end' expected"},
        {"object F: TPartForm\nend\nobject G: TPartForm\nend", 3, "End of text expected"},
        {"thing F: TPartForm\nend", 1, "'object' expected"},
        {"object F: TPartForm\n  Caption = ?\nend", 2, "Invalid property value"},
        // Values that parse but do not fit the property.
        {"object F: TPartForm\n  object P: TPart\n    Count = 'many'\n  end\nend", 3, "P.Count"},
        {"object F: TPartForm\n  object P: TPart\n    Color = pcPink\n  end\nend", 3, "pcPink"},
        {"object F: TPartForm\n  object P: TPart\n    Colors = [pcRed, pcPink]\n  end\nend", 3, "pcPink"},
        {"object F: TPartForm\n  object P: TPart\n    Letter = 'ab'\n  end\nend", 3, "P.Letter"},
        {"object F: TPartForm\n  object P: TPart\n    Points = (1 'two')\n  end\nend", 3, "P.Points"},
        {"object F: TPartForm\n  object P: TPart\n    Data = (1)\n  end\nend", 3, "P.Data"},
        {"object F: TPartForm\n  object P: TPart\n    OnChange = NoSuchHandler\n  end\nend", 3, "NoSuchHandler"},
        {"object F: TPartForm\n  object P: TPart\n\n    Buddy = Nobody\n  end\nend", 4, "Nobody"},
        {"object F: TPartForm\n  object P: TPart\n    Items = <\n      item\n        Wide = 1\n      end>\n  end\nend", 5,
         "Wide"},
        {"object F: TPartForm\n  object P: TPart\n  end\n  object P: TPart\n  end\nend", 4, "P already exists"},
        {"object F: TPartForm\n  object 9: TPart\n  end\nend", 2, "Identifier expected"},
    };
    for (const BadText& c : cases) {
        TPartForm form;
        // Syntax errors and misfitting values must both arrive as EReadError or a class derived
        // from it, as another type would escape MessageOf.
        String message = MessageOf<EReadError>([&] { ReadComponentText(c.text, &form); });
        String line = "Line " + std::to_string(c.line) + ": ";
        EXPECT_EQ(message.rfind(line, 0), 0u) << c.text << "\n-> " << message;
        EXPECT_NE(message.find(c.mentions), String::npos) << c.text << "\n-> " << message;
        EXPECT_EQ(form.ComponentCount(), 0) << c.text;
    }
    EXPECT_EQ(gLiveParts, 0);
}

TEST_F(Streaming, SyntaxErrorsAreParserErrors)
{
    TPartForm form;
    // The value is missing, so the parser meets the word end where it needs one.
    EXPECT_THROW(ReadComponentText("object F: TPartForm\n  Tag = \nend", &form), EParserError);
}

TEST_F(Streaming, UnknownClassAndPropertyNameThemselves)
{
    TPartForm form;
    String message = MessageOf<EReadError>([&] {
        ReadComponentText("object F: TPartForm\n  object P: TPart\n  end\n  object Q: TNoSuchPart\n  end\nend", &form);
    });
    EXPECT_EQ(message, "Line 4: Class TNoSuchPart not found");
    message = MessageOf<EReadError>([&] {
        ReadComponentText("object F: TPartForm\n  object P: TPart\n    Font.Colour = 3\n  end\nend", &form);
    });
    EXPECT_EQ(message, "Line 3: Error reading P.Font.Colour: Property Font.Colour does not exist");
    EXPECT_EQ(form.ComponentCount(), 0);
    EXPECT_EQ(gLiveParts, 0);
}

TEST_F(Streaming, FailedReadLeavesTheRootAsItWas)
{
    TPartForm form;
    TPart* own = new TPart(&form);
    own->SetName("Own");
    form.SetBuddy(own);
    // Counts the form's own part, which is alive before the read and must be the only one after
    // it.
    int liveBefore = gLiveParts;
    // Fails at the very end, in the fixups, after every part is built and
    // the root's own reference and fields were about to be set.
    const char* text = "object F: TPartForm\n"
                       "  Buddy = Part1\n"
                       "  object Part1: TPart\n"
                       "    object Part2: TPart\n"
                       "      Buddy = Part1\n"
                       "    end\n"
                       "  end\n"
                       "  object Part3: TPart\n"
                       "    Buddy = Missing\n"
                       "  end\n"
                       "end\n";
    EXPECT_EQ(MessageOf<EReadError>([&] { ReadComponentText(text, &form); }),
              "Line 9: Error reading Part3.Buddy: Unresolved reference to Missing");
    EXPECT_EQ(gLiveParts, liveBefore);
    ASSERT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(form.Components(0), own);
    // The text had a Buddy for the root that could be resolved, yet the old one stays: one missing
    // name must keep all of the root's references from being set.
    EXPECT_EQ(form.Buddy(), own);
    EXPECT_EQ(form.Part1, nullptr);
    EXPECT_EQ(form.Part2, nullptr);
    EXPECT_FALSE(form.ComponentState().Contains(csLoading));
    EXPECT_FALSE(form.ComponentState().Contains(csReading));
    EXPECT_TRUE(gLoadLog.empty());

    // A failing nil-root read frees the root it made too.
    EXPECT_THROW(ReadComponentText("object G: TPartForm\n  object A: TPart\n    Tag = x\n  end\nend", nullptr),
                 EReadError);
    EXPECT_EQ(gLiveParts, liveBefore);
}

TEST_F(Streaming, RootMustBeOfTheTextsClass)
{
    TPart part(nullptr);
    // The root may be of the named class or of one derived from it. TPart is neither for
    // TPartForm, but it does derive from TComponent, which is why the second text is read.
    EXPECT_EQ(MessageOf<EReadError>([&] { ReadComponentText("object F: TPartForm\nend", &part); }),
              "Line 1: Cannot read TPartForm into TPart");
    // An ancestor's text is fine.
    ReadComponentText("object F: TComponent\n  Tag = 5\nend", &part);
    EXPECT_EQ(part.Tag(), 5);
}

TEST_F(Streaming, FormReadsItsLinkedResource)
{
    TPartForm form;
    // Reads the form from a resource linked into the test program. The message expected below
    // shows that the resource is looked up by the class name in capitals, and that a class without
    // one raises EResNotFound.
    InitInheritedComponent(&form);
    EXPECT_EQ(form.Name(), "MainForm");
    EXPECT_EQ(form.Caption, "Сверка пачек");
    ASSERT_NE(form.Part1, nullptr);
    EXPECT_EQ(form.Part1->Lines->Text(), "Привет\r\nмир\r\n");
    EXPECT_EQ(form.Part1->Font->Style, TPartColors{pcBlue});
    EXPECT_EQ(form.Part2->ParentPart(), form.Part1);

    TPart part(nullptr);
    EXPECT_EQ(MessageOf<EResNotFound>([&] { InitInheritedComponent(&part); }), "Resource TPART not found");
}
} // namespace
