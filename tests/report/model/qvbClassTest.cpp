/*
 * Builds small report trees and checks how their objects behave: who owns and holds them, how they
 * are named, what designing forbids, how fonts pass down, what assigning copies, and where
 * alignment puts views. Every test starts from Objects, whose report, page and band stand one
 * inside the other, then changes properties and reads them back. The alignment tests set sizes and
 * aligns first and call ArrangeAlignedChildren last, because the positions they read come from
 * that call.
 */
#include <gtest/gtest.h>
#include "classlib/core/Exceptions.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "report/model/qvbReport.h"

namespace {
// Members are initialised in the order they are declared, so report must stay ahead of page and
// page ahead of band. Only the report is freed, since it owns the objects made under it.
struct Objects {
    TqvbReport* report = new TqvbReport(nullptr);
    TqvbReportPage* page = new TqvbReportPage(report);
    TqvbMasterData* band = new TqvbMasterData(page);
    ~Objects() { report->Free(); }
    TqvbMemoView* Memo(const String& name, Extended left = 0, Extended top = 0, Extended w = 10, Extended h = 10)
    {
        auto* m = new TqvbMemoView(band);
        if (!name.empty())
            m->SetName(name);
        m->SetBounds(left, top, w, h);
        return m;
    }
};

// A text object that notes, while it is being built, whether it is a
// designing one, and builds a text object of its own.
class TDesignProbe : public TqvbMemoView {
    XMLT_CLASS(TDesignProbe, TqvbMemoView)
    explicit TDesignProbe(TComponent* owner) : TqvbMemoView(owner), designingWhenBuilt(IsDesigning())
    {
        // Made inside the probe's constructor to show whether the designing state reaches objects
        // built along with it.
        inner = new TqvbMemoView(this);
    }
    // Read in the initialiser list, so a flag set only after construction would leave this false.
    bool designingWhenBuilt;
    TqvbMemoView* inner;
};
} // namespace

TEST(ReportObjects, OwnerIsTheReportAndParentTheContainer)
{
    Objects o;
    TqvbMemoView* m = o.Memo("Memo1");
    EXPECT_EQ(m->Owner(), o.report);
    EXPECT_EQ(m->Parent(), o.band);
    EXPECT_EQ(m->GetReport(), o.report);
    EXPECT_EQ(m->GetPage(), o.page);
    ASSERT_EQ(o.report->GetAllObjects().size(), 3u); // depth first, without the report
    EXPECT_EQ(o.report->GetAllObjects()[2], m);
    EXPECT_EQ(o.report->FindObject("MEMO1"), m);

    m->SetParent(o.page);
    EXPECT_EQ(o.band->ChildCount(), 0);
    EXPECT_EQ(o.page->GetChildList().back(), m);
    m->Free();
    EXPECT_EQ(o.page->ChildCount(), 1);
    EXPECT_THROW(o.page->SetParent(o.band), EInvalidOperation); // no cycles in the tree
}

TEST(ReportObjects, NamingRules)
{
    Objects o;
    TqvbMemoView* m1 = o.Memo("Memo1");
    o.Memo("Memo3");
    m1->SetName("MEMO1");
    EXPECT_EQ(m1->Name(), "Memo1"); // a change of case alone is ignored
    EXPECT_THROW(m1->SetName("memo3"), EComponentError);
    EXPECT_EQ(m1->Name(), "Memo1");

    TqvbMemoView* fresh = o.Memo("");
    // Memo1 and Memo3 are taken, so the lowest free number, 2, is used rather than one past the
    // highest.
    fresh->CreateUniqueName();
    EXPECT_EQ(fresh->Name(), "Memo2");
    auto* shape = new TqvbShapeView(o.band);
    shape->CreateUniqueName();
    EXPECT_EQ(shape->Name(), "Shape1");
    auto* page = new TqvbReportPage(o.report);
    page->CreateUniqueName();
    EXPECT_EQ(page->Name(), "Page1");

    m1->SetAncestorFlag(true);
    EXPECT_THROW(m1->SetName("Other"), EComponentError);
}

// The report is an object of its report too: it takes no name one of its
// objects has, and once an ancestor report introduced it, it keeps its own.
TEST(ReportObjects, TheReportItselfKeepsTheNamingRules)
{
    Objects o;
    o.Memo("Memo1");
    o.report->SetName("Report1");
    EXPECT_THROW(o.report->SetName("MEMO1"), EComponentError);
    EXPECT_EQ(o.report->Name(), "Report1");
    o.report->SetName("Totals");
    EXPECT_EQ(o.report->Name(), "Totals");
    // Totals was accepted a moment ago, so it is the flag, not a clash, that has the equally free
    // Other refused.
    o.report->SetAncestorFlag(true);
    EXPECT_THROW(o.report->SetName("Other"), EComponentError);
    EXPECT_EQ(o.report->Name(), "Totals");
}

TEST(ReportObjects, RestrictionsBindWhileDesigning)
{
    Objects o;
    TqvbMemoView* m = o.Memo("Memo1", 5, 5);
    m->SetRestrictions(TqvbRestrictions().Include(rfDontMove));
    // The restriction binds only with the designing flag set: 50 is taken before it, 70 is dropped
    // after it without an exception. It covers the position alone, so the width still changes to
    // 33.
    m->SetLeft(50);
    EXPECT_EQ(m->Left(), 50);
    m->SetDesigningFlag(true);
    m->SetLeft(70);
    m->SetWidth(33);
    EXPECT_EQ(m->Left(), 50);
    EXPECT_EQ(m->Width(), 33);
}

TEST(ReportObjects, PaletteObjectsAreDesigningFromTheirConstructorOn)
{
    Objects o;
    auto* probe = static_cast<TDesignProbe*>(TqvbComponent::CreateWithFlags(TDesignProbe::StaticClass(), o.band, 0));
    EXPECT_TRUE(probe->designingWhenBuilt);
    EXPECT_TRUE(probe->IsDesigning());
    EXPECT_FALSE(probe->inner->IsDesigning()); // only the object the palette asked for
    EXPECT_EQ(probe->Parent(), o.band);
    EXPECT_FALSE((new TqvbMemoView(o.band))->IsDesigning());

    auto* line = static_cast<TqvbLineView*>(TqvbComponent::CreateWithFlags(TqvbLineView::StaticClass(), o.band, 4));
    EXPECT_TRUE(line->IsDesigning());
    EXPECT_TRUE(line->ArrowStart() && line->ArrowEnd()); // the palette's kind
    EXPECT_THROW(TqvbComponent::CreateWithFlags(TComponent::StaticClass(), o.band, 0), EInvalidOperation);
    EXPECT_THROW(TqvbComponent::CreateWithFlags(nullptr, o.band, 0), EInvalidOperation);
    // The two refused calls must not leave the designing state on for the next object made.
    EXPECT_FALSE((new TqvbMemoView(o.band))->IsDesigning());
}

TEST(ReportObjects, FontFlowsDownToChildrenWithParentFont)
{
    Objects o;
    TqvbMemoView* inherits = o.Memo("Memo1");
    TqvbMemoView* own = o.Memo("Memo2");
    own->Font()->SetName("Tahoma"); // its own font from now on
    EXPECT_FALSE(own->ParentFont());
    o.band->Font()->SetName("Courier New");
    EXPECT_FALSE(o.band->ParentFont());
    EXPECT_EQ(inherits->Font()->Name(), "Courier New");
    EXPECT_TRUE(inherits->ParentFont());
    EXPECT_EQ(own->Font()->Name(), "Tahoma");
}

TEST(ReportObjects, AssignTakesPropertiesAndDropsChildren)
{
    Objects o;
    TqvbMemoView* src = o.Memo("Memo1", 12.5, 3);
    src->SetText(L"Текст");
    auto* target = new TqvbMasterData(o.page);
    new TqvbMemoView(target);
    // The target has a child and the band it copies has one too; a count of 0 means the old child
    // is removed and the other is not copied.
    target->Assign(o.band);
    EXPECT_EQ(target->ChildCount(), 0);
    auto* copy = new TqvbMemoView(o.page);
    copy->Assign(src);
    EXPECT_EQ(copy->Left(), 12.5);
    // GetText ends the text with a line break that SetText was not given; an empty text gets none.
    EXPECT_EQ(copy->GetText(), L"Текст\r\n");
    // An empty text is taken too, not left as the copy had it.
    copy->Assign(o.Memo("Memo2", 0, 0));
    EXPECT_EQ(copy->GetText(), L"");

    auto* clone = new TqvbReport(nullptr);
    clone->CloneFrom(o.report);
    EXPECT_EQ(clone->GetAllObjects().size(), o.report->GetAllObjects().size() + 1); // plus its data page
    EXPECT_EQ(clone->FindObject("Memo1")->Left(), 12.5);
    clone->Free();
}

TEST(ReportObjects, AbsolutePositionStopsAtDialogPage)
{
    Objects o;
    o.band->SetTop(100);
    TqvbMemoView* m = o.Memo("Memo1", 4, 6);
    // Tops add up along the parents, 100 + 6; the dialog page's 300 and 200 are left out for its
    // child.
    EXPECT_EQ(m->GetAbsTop(), 106);
    auto* dialog = new TqvbDialogPage(o.report);
    dialog->SetBounds(300, 200, 100, 100);
    auto* ds = new TqvbUserDataSet(dialog);
    ds->SetBounds(10, 20, 28, 28);
    EXPECT_EQ(ds->GetAbsLeft(), 10);
    EXPECT_EQ(ds->GetAbsTop(), 20);
}

// The sort keys of alignment do not depend on the decimal separator.
TEST(ReportAlignmentLocale, ViewsLineUpByTheirLeftEdges)
{
    struct Case {
        Extended leftA, leftB;
        TqvbAlign alignA, alignB;
        Extended wantA, wantB;
    };
    // The views are 20 wide in a band of 200, so from the left they land at 0 and 20, from the
    // right at 180 and 160. In the third row 999.75 must come before 1000.25, although as text it
    // would sort after it.
    const Case cases[] = {
        {30, 10, baLeft, baLeft, 20, 0},       // B is first, A follows it
        {-1, -5, baLeft, baLeft, 0, 20},       // -5 sorts after -1
        {1000.25, 999.75, baLeft, baLeft, 20, 0},
        {10, 50, baRight, baRight, 160, 180},  // both pushed to the right edge
    };
    for (const Case& c : cases) {
        Objects o;
        o.band->SetWidth(200);
        // Heights 0 to 10 and 5 to 15 overlap, so the two views share a row and one has to make
        // way for the other.
        TqvbMemoView* a = o.Memo("A", c.leftA, 0, 20, 10);
        TqvbMemoView* b = o.Memo("B", c.leftB, 5, 20, 10);
        a->SetAlign(c.alignA);
        b->SetAlign(c.alignB);
        o.band->ArrangeAlignedChildren();
        EXPECT_EQ(a->Left(), c.wantA) << c.leftA << " " << c.leftB;
        EXPECT_EQ(b->Left(), c.wantB) << c.leftA << " " << c.leftB;
    }
}

TEST(ReportAlignment, LeftWidthAndRightFillTheRow)
{
    Objects o;
    o.band->SetBounds(0, 0, 200, 40);
    TqvbMemoView* lone = o.Memo("Lone", 80, 30, 10, 5);
    lone->SetAlign(baLeft); // shares no height with the others
    TqvbMemoView* v1 = o.Memo("V1", 7, 0, 30, 20);
    v1->SetAlign(baLeft);
    TqvbMemoView* w = o.Memo("W", 60, 0, 10, 20);
    w->SetAlign(baWidth);
    TqvbMemoView* v3 = o.Memo("V3", 150, 0, 20, 20);
    v3->SetAlign(baRight);
    // V1 ends at 30 and V3 starts at 200 - 20 = 180, so W gets the 150 between them. Lone spans 30
    // to 35, below the others' 0 to 20, so both it and V1 reach 0.
    o.band->ArrangeAlignedChildren();
    EXPECT_EQ(lone->Left(), 0);
    EXPECT_EQ(v1->Left(), 0);
    EXPECT_EQ(w->Left(), 30);
    EXPECT_EQ(w->Width(), 150);
    EXPECT_EQ(v3->Left(), 180);
}

TEST(ReportAlignment, CenterBottomAndClient)
{
    Objects o;
    o.band->SetBounds(0, 0, 200, 40);
    TqvbMemoView* c = o.Memo("C", 0, 0, 50, 10);
    c->SetAlign(baCenter);
    TqvbMemoView* b = o.Memo("B", 0, 0, 50, 10);
    b->SetAlign(baBottom);
    TqvbMemoView* client = o.Memo("Client", 3, 3, 1, 1);
    client->SetAlign(baClient);
    // The centred view lands at (200 - 50) / 2 = 75 and the bottom one at 40 - 10 = 30; the client
    // view takes the whole band in spite of the other two.
    o.band->ArrangeAlignedChildren();
    EXPECT_EQ(c->Left(), 75);
    EXPECT_EQ(b->Top(), 30);
    EXPECT_EQ(client->Left(), 0);
    EXPECT_EQ(client->Width(), 200);
    EXPECT_EQ(client->Height(), 40);
}
