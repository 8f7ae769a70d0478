// The reader's and writer's per-object calls used by a serializer with a
// file format of its own, and a report-shaped tree (form, report, page,
// band) whose bands the report owns while the pages parent them.
#include <gtest/gtest.h>

#include <map>

#include "classlib/core/Exceptions.h"
#include "classlib/core/Filer.h"

namespace {
class TSvcPage;

// Owns its pages and bands; lists its pages as children.
class TSvcReport : public TComponent {
    XMLT_CLASS(TSvcReport, TComponent)
    explicit TSvcReport(TComponent* owner) : TComponent(owner) {}
    void GetChildren(TGetChildProc proc, TComponent* root) override;
    // Makes the reader give the report ownership of what is nested in it, pages and bands alike,
    // so they are found by name on the report and not on the form.
    TComponent* GetChildOwner() override { return this; }
};

class TSvcPage : public TComponent {
    XMLT_CLASS(TSvcPage, TComponent)
    explicit TSvcPage(TComponent* owner) : TComponent(owner) {}
    ~TSvcPage() override;
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return report_; }
    // Null or a parent of another class leaves the page without a report. The page does not enter
    // itself in a list, as the report finds its pages among the components it owns.
    void SetParentComponent(TComponent* parent) override { report_ = dynamic_cast<TSvcReport*>(parent); }
    // Every band it parents, whoever owns it.
    void GetChildren(TGetChildProc proc, TComponent*) override
    {
        for (TComponent* band : bands)
            proc(band);
    }
    // Pointers only, not owned. TSvcBand::SetParentComponent adds and removes the entries, so
    // nothing else should change the list.
    std::vector<TComponent*> bands;

private:
    TSvcReport* report_ = nullptr;
};

class TSvcBand : public TComponent {
    XMLT_CLASS(TSvcBand, TComponent)
    explicit TSvcBand(TComponent* owner) : TComponent(owner) {}
    // Takes the band off its page's list, so that the page is not left with a pointer to a
    // destroyed band.
    ~TSvcBand() override { SetParentComponent(nullptr); }
    bool HasParent() const override { return true; }
    TComponent* GetParentComponent() const override { return page_; }
    void SetParentComponent(TComponent* parent) override
    {
        // The old page lets go first, so a band stands in one list at a time; setting the same
        // page again moves the band to the end and adds no duplicate.
        if (page_)
            std::erase(page_->bands, this);
        page_ = dynamic_cast<TSvcPage*>(parent);
        if (page_)
            page_->bands.push_back(this);
    }
    TSvcPage* Page() const { return page_; }

    int Height() const { return height_; }
    void SetHeight(int value) { height_ = value; }
    TSvcBand* Link() const { return link_; }
    void SetLink(TSvcBand* value) { link_ = value; }
    std::vector<int> Columns; // a defined property

    void DefineProperties(TFiler* filer) override
    {
        TComponent::DefineProperties(filer);
        // The last argument says whether there is anything to write, so an empty list leaves no
        // Columns entry. Reading clears the old values first and tests for the end before each
        // number, so an empty list is accepted too.
        filer->DefineProperty(
            "Columns",
            [this](TReader* r) {
                Columns.clear();
                r->ReadListBegin();
                while (!r->EndOfList())
                    Columns.push_back(r->ReadInteger());
                r->ReadListEnd();
            },
            [this](TWriter* w) {
                w->WriteListBegin();
                for (int c : Columns)
                    w->WriteInteger(c);
                w->WriteListEnd();
            },
            !Columns.empty());
    }
    XMLT_PUBLISHED;

private:
    TSvcPage* page_ = nullptr;
    int height_ = 0;
    TSvcBand* link_ = nullptr;
};

TSvcPage::~TSvcPage()
{
    // Walks a copy, because each call erases the band from the page's own list. The report owns
    // both page and bands, so the page may go first, and a band still pointing to it would touch
    // freed memory in its own destructor.
    for (TComponent* band : std::vector<TComponent*>(bands))
        band->SetParentComponent(nullptr);
}

void TSvcReport::GetChildren(TGetChildProc proc, TComponent*)
{
    // Lists pages only. The report owns the bands as well, but they are listed by the page that
    // parents them and would otherwise appear twice.
    for (int i = 0; i < ComponentCount(); ++i)
        if (auto* page = dynamic_cast<TSvcPage*>(Components(i)))
            proc(page);
}

// Height is left out of the text while it is 0. Link is written as the name of the component it
// points to, and read back through the reference fix-up.
void TSvcBand::Publish(TPublisher& p)
{
    p.Property("Height", &TSvcBand::Height, &TSvcBand::SetHeight).Default(0);
    p.Property("Link", &TSvcBand::Link, &TSvcBand::SetLink);
}

class StreamingService : public testing::Test {
protected:
    void SetUp() override
    {
        // The reader makes nested objects from the class names in the text, so the classes must be
        // registered before a read.
        RegisterClasses({TSvcReport::StaticClass(), TSvcPage::StaticClass(), TSvcBand::StaticClass()});
    }
    void TearDown() override
    {
        for (TClass c : {TSvcReport::StaticClass(), TSvcPage::StaticClass(), TSvcBand::StaticClass()})
            UnRegisterClass(c);
    }

    // form > report > page > bands, the bands owned by the report.
    static TComponent* BuildForm()
    {
        // The caller frees the form, which takes everything owned below it along.
        auto* form = new TComponent(nullptr);
        form->SetName("Form1");
        auto* report = New<TSvcReport>(form);
        report->SetName("Report1");
        auto* page = New<TSvcPage>(report);
        page->SetName("Page1");
        // Naming the report as owner did not make it the parent; that takes this call.
        page->SetParentComponent(report);
        auto* header = New<TSvcBand>(report);
        header->SetName("Header");
        header->SetParentComponent(page);
        header->SetHeight(40);
        header->Columns = {10, 20};
        auto* data = New<TSvcBand>(report);
        data->SetName("Data");
        data->SetParentComponent(page);
        data->SetLink(header);
        return form;
    }
};
} // namespace

TEST_F(StreamingService, ReportShapedTreeIsWrittenAndReadBackEqual)
{
    TComponent* form = BuildForm();
    String text = ComponentToText(form);
    EXPECT_NE(text.find("object Header: TSvcBand"), String::npos) << text;
    EXPECT_NE(text.find("object Data: TSvcBand"), String::npos) << text;

    TComponent copy(nullptr);
    ReadComponentText(text, &copy);
    EXPECT_EQ(ComponentToText(&copy), text);

    auto* report = dynamic_cast<TSvcReport*>(copy.FindComponent("Report1"));
    ASSERT_NE(report, nullptr);
    auto* page = dynamic_cast<TSvcPage*>(report->FindComponent("Page1"));
    auto* header = dynamic_cast<TSvcBand*>(report->FindComponent("Header"));
    auto* data = dynamic_cast<TSvcBand*>(report->FindComponent("Data"));
    ASSERT_TRUE(page && header && data) << "pages and bands owned by the report";
    EXPECT_EQ(header->Page(), page);
    EXPECT_EQ(data->Page(), page);
    EXPECT_EQ(header->Height(), 40);
    EXPECT_EQ(header->Columns, (std::vector<int>{10, 20}));
    EXPECT_EQ(data->Link(), header);
    form->Free();
}

TEST_F(StreamingService, ChildrenAreWhatGetChildrenListsWhoeverOwnsThem)
{
    TComponent* form = BuildForm();
    auto* page = static_cast<TSvcPage*>(form->FindComponent("Report1")->FindComponent("Page1"));
    // A band the form owns but the report's page parents.
    auto* stray = New<TSvcBand>(form);
    stray->SetName("Stray");
    // The page lists the band without asking for its owner, so it is written even though the form
    // owns it.
    stray->SetParentComponent(page);
    String text = ComponentToText(form);
    EXPECT_NE(text.find("object Stray: TSvcBand"), String::npos) << text;
    form->Free();
}

TEST_F(StreamingService, OneObjectAtATimeWithoutAFormText)
{
    TComponent* form = BuildForm();
    TComponent* report = form->FindComponent("Report1");

    // A serializer of its own keeps each object's properties as name=text.
    std::map<String, std::map<String, String>> stored;
    TWriter writer;
    // The second argument is the root that names are relative to, which is why Link comes out as
    // plain Header.
    for (const char* name : {"Header", "Data"})
        for (const TFormProperty& p : writer.WriteProperties(report->FindComponent(name), report))
            stored[name][p.Name] = FormatFormValue(p.Value);
    EXPECT_EQ(stored["Header"]["Height"], "40");
    EXPECT_EQ(stored["Header"]["Columns"], "(\r\n  10\r\n  20)");
    EXPECT_EQ(stored["Data"]["Link"], "Header");
    form->Free();

    // Read back in the order the file holds them: Data refers to Header,
    // which does not exist yet when Data's properties are set.
    TSvcReport target(nullptr);
    TReader reader;
    reader.BeginReferences(&target);
    for (const char* name : {"Data", "Header"}) {
        auto* band = New<TSvcBand>(&target);
        band->SetName(name);
        std::vector<TFormProperty> props;
        for (const auto& [prop, value] : stored[name])
            props.push_back(TFormProperty{prop, ParseFormValue(value), 0});
        reader.ReadProperties(band, props);
    }
    auto* header = static_cast<TSvcBand*>(target.FindComponent("Header"));
    auto* data = static_cast<TSvcBand*>(target.FindComponent("Data"));
    EXPECT_EQ(data->Link(), nullptr) << "references wait for the fix-up";
    // Looks up the noted names below the root given to BeginReferences. Both bands must exist and
    // be named by now, since Data's Link was read before there was a Header.
    reader.FixupReferences();
    EXPECT_EQ(data->Link(), header);
    EXPECT_EQ(header->Height(), 40);
    EXPECT_EQ(header->Columns, (std::vector<int>{10, 20}));
}

TEST_F(StreamingService, PerObjectErrorsNameTheObjectAndProperty)
{
    TSvcReport target(nullptr);
    auto* band = New<TSvcBand>(&target);
    band->SetName("B1");
    // Text that parses can still fail on the object: 'tall' is a good string but does not fit an
    // int, and Width is no published property of the band.
    struct Case {
        const char* prop;
        const char* value;
        const char* message;
    } cases[] = {
        {"Height", "'tall'", "Error reading B1.Height: Invalid property value"},
        {"Width", "1", "Error reading B1.Width: Property Width does not exist"},
    };
    for (const Case& c : cases) {
        // A fresh reader for each case keeps a failed read from affecting the next.
        TReader reader;
        reader.BeginReferences(&target);
        try {
            reader.ReadProperties(band, {TFormProperty{c.prop, ParseFormValue(c.value), 0}});
            ADD_FAILURE() << c.prop << ": no error";
        } catch (const EReadError& e) {
            EXPECT_EQ(e.Message, c.message);
        }
    }
    TReader reader;
    reader.BeginReferences(&target);
    // Reading succeeds, as the missing name is only noted; the error comes at the fix-up and still
    // names object and property.
    reader.ReadProperties(band, {TFormProperty{"Link", ParseFormValue("Nowhere"), 0}});
    try {
        reader.FixupReferences();
        ADD_FAILURE() << "unresolved reference: no error";
    } catch (const EReadError& e) {
        EXPECT_EQ(e.Message, "Error reading B1.Link: Unresolved reference to Nowhere");
    }
    EXPECT_THROW(ParseFormValue("'open"), EParserError);
}
