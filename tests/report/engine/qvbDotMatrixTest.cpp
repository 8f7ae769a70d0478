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
        ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
        TqvbXMLItem* item = BandItem();
        EXPECT_EQ(item->GetAttribute("h"), c.bandHeight) << "bottom line " << c.bottomLine;
        EXPECT_EQ(item->Items(1)->GetAttribute("h"), c.fillHeight) << "bottom line " << c.bottomLine;
        band->Free();
    }
}

// A printer command with control characters goes into the prepared pages'
// file as character references, so the file is XML, and comes back whole.
TEST_F(DotMatrixBand, PreparedCommandsStayXML)
{
    SetRows(1, [](int) { return std::map<String, Variant>{}; });
    auto* band = AddBand<TqvbMasterData>("MasterData1", 0, 17);
    band->SetDataSet(ds);
    auto* command = new TqvbDMPCommand(band);
    command->SetName("Condensed");
    const String code("\x1B" "x\0\x0F", 4);
    command->Command = code;
    ASSERT_TRUE(Prepare()) << report->ErrorList()->Text();
    TMemoryStream saved;
    Pages()->SaveToStream(&saved);
    String bytes(static_cast<const char*>(saved.Memory()), static_cast<std::size_t>(saved.Size()));
    ASSERT_NE(bytes.find("&#27;x&#0;&#15;"), String::npos) << bytes;
    for (char c : bytes)
        EXPECT_FALSE(static_cast<unsigned char>(c) < 32 && c != '\t' && c != '\r' && c != '\n')
            << "a raw control character " << static_cast<int>(c);
    Pages()->Clear();
    saved.SetPosition(0);
    Pages()->LoadFromStream(&saved);
    ASSERT_EQ(Pages()->GetPageCount(), 1);
    TqvbDMPCommand* read = nullptr;
    for (TqvbComponent* c : Pages()->LoadPage(0)->GetAllObjects())
        if (auto* cmd = dynamic_cast<TqvbDMPCommand*>(c))
            read = cmd;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->Command, code);
}
