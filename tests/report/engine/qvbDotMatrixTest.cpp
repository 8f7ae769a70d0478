#include "EngineFixture.h"
#include "report/model/qvbDMPClass.h"

namespace {
struct DotMatrixBand : EngineFixture {
    TqvbXMLItem* BandItem() { return Pages()->Document()->Root()->FindOrAddItem("previewpages")->Items(0)->Items(0); }
};
} // namespace

// The bottom frame line of a dot-matrix text object is drawn half a line
// below its text: a stretched band keeps a line of room for it under its
// lowest object, and a text object filling the band leaves that line free.
TEST_F(DotMatrixBand, BottomFrameLineGetsALineOfItsOwn)
{
    struct Case {
        bool bottomLine;
        const char* bandHeight;
        const char* fillHeight;
    };
    for (const Case& c : {Case{true, "68", "51"}, Case{false, "51", "51"}}) {
        SetRows(1, [](int) { return std::map<String, Variant>{}; });
        auto* band = AddBand<TqvbMasterData>("MasterData1", 0, 17);
        band->SetDataSet(ds);
        band->SetStretched(true);
        auto* tall = new TqvbDMPMemoView(band);
        tall->SetName("Tall");
        tall->SetBounds(0, 0, 96, 51);
        auto* fill = new TqvbDMPMemoView(band);
        fill->SetName("Fill");
        fill->SetBounds(192, 0, 96, 17);
        fill->SetStretchMode(smMaxHeight);
        for (TqvbDMPMemoView* m : {tall, fill})
            m->Frame()->SetTyp(c.bottomLine ? TqvbFrameTypes().Include(ftBottom) : TqvbFrameTypes());
        ASSERT_TRUE(Prepare()) << report->Errors()->Text();
        TqvbXMLItem* item = BandItem();
        EXPECT_EQ(item->GetAttribute("h"), c.bandHeight) << "bottom line " << c.bottomLine;
        EXPECT_EQ(item->Items(1)->GetAttribute("h"), c.fillHeight) << "bottom line " << c.bottomLine;
        band->Free();
    }
}
