// The per-control skin link: unskinned without a manager (answering as its
// control's ancestor would), resolving its section, colours, cache and
// plain state once a manager with a loaded skin is there.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sGraphUtils.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sUtils.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// A panel that keeps the sub-commands of the skin message it is sent.
class TProbePanel : public TPanel {
    // SectionNames depends on this class's name: a link of kind 0 on this control gets the section
    // TPROBEPANEL.
    XMLT_CLASS(TProbePanel, TPanel)
    using TPanel::TPanel;
    std::vector<int> Received;
    // Records only the sub-command and then hands every message on to TPanel, so watching the
    // traffic does not change how the control behaves.
    void WndProc(TMessage& message) override
    {
        if (message.Msg == SkinCommandMessage)
            Received.push_back(SkinSubCommand(message.WParam));
        TPanel::WndProc(message);
    }
};

// Owns the controls and, after LoadDemo, the manager and its folder. The links under test are
// locals of each test, so they are gone before TearDown frees the control they point at.
class SkinLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_ = New<TPanel>(nullptr);
        // Colours are stored as blue, green, red from the high byte down: the parent's 0xFF0000 is
        // pure blue and the control's 0x00FF00 pure green, so a test can tell from an answer which
        // of the two it came from.
        parent_->SetColor(0xFF0000);
        control_ = New<TProbePanel>(parent_);
        control_->SetParent(parent_);
        control_->SetColor(0x00FF00);
        control_->SetBounds(3, 4, 50, 20);
    }
    void TearDown() override
    {
        // The global pointer is cleared first, because manager_ is destroyed only with the
        // fixture, after this method, and nothing may reach it through DefaultManager from then
        // on.
        DefaultManager = nullptr;
        // The parent owns the control, so this one call frees both.
        parent_->Free();
        // The folder name stays empty in tests that never call LoadDemo, and then there is nothing
        // to remove.
        if (!folder_.empty())
            RemoveFolder(folder_);
    }
    // The demo skin with extra sections, as the default manager.
    void LoadDemo(const String& extra = "")
    {
        folder_ = MakeTempFolder("xmlt-link");
        // The extra text is appended to the skin's options as it stands, so it has to consist of
        // whole sections, each line ending in CR LF.
        MakeFolderSkin(folder_ + "\\demo", WithOptions(DemoSkin(), OptionsOf(DemoSkin()) + extra));
        manager_.reset(new TsSkinManager(nullptr));
        LoadSkinInto(*manager_, folder_ + "\\demo");
        // Links that name no manager of their own find the skin through this pointer. It is set
        // after loading, so a test must call LoadDemo before it gives a link its section.
        DefaultManager = manager_.get();
    }

    TPanel* parent_ = nullptr;
    TProbePanel* control_ = nullptr;
    std::unique_ptr<TsSkinManager> manager_;
    String folder_;
};

} // namespace

TEST_F(SkinLink, WithoutAManagerTheLinkIsUnskinned)
{
    TsCommonData link(control_, true);
    link.SetSkinSection("EDIT");
    EXPECT_EQ(nullptr, link.GetSkinManager());
    EXPECT_FALSE(link.IsSkinned());
    EXPECT_FALSE(link.PaintSuspended());
    EXPECT_EQ(-1, link.SectionIndex);
    EXPECT_EQ(0x00FF00, link.GetBgColor(0, nullptr)) << "the control's own colour";
    EXPECT_EQ(0, link.GetBorderWidth());
    TsBackdropQuery query;
    // Without a section the query is still answered: kind 1 comes with a plain colour, here the
    // control's own green.
    link.AnswerBackdropQuery(query, 0, nullptr);
    EXPECT_EQ(1, query.Kind);
    EXPECT_EQ(0x00FF00, query.Color);
    TsBackdrop behind;
    link.GetParentBackdrop(behind);
    EXPECT_FALSE(behind.Ready);
    EXPECT_EQ(0x00FF00, behind.FillColor);
    EXPECT_TRUE(link.RepaintIfMoved());
    ASSERT_NE(nullptr, link.CacheBitmap);
    // The cache takes the control's size, so the width of 50 comes from SetBounds in SetUp.
    link.PrepareCache();
    EXPECT_EQ(50, link.CacheBitmap->Width());
    EXPECT_EQ(pf32bit, link.CacheBitmap->PixelFormat());
    // Painting into the cache is no change anybody hears of.
    struct Counter {
        int changes = 0;
        void Changed(TObject*) { ++changes; }
    } counter;
    // The handler is attached only after PrepareCache, so the count covers the FillRect alone and
    // not the sizing of the bitmap.
    link.CacheBitmap->OnChange = TNotifyEvent(&counter, &Counter::Changed);
    link.CacheBitmap->Canvas()->FillRect(TRect{0, 0, 10, 10});
    EXPECT_EQ(0, counter.changes);
}

TEST_F(SkinLink, SectionNames)
{
    TsCommonData link(control_, false);
    // Names are kept in upper case, and an empty name is stored as UNKNOWN rather than as an empty
    // string.
    link.SetSkinSection("edit");
    EXPECT_EQ("EDIT", link.SkinSection());
    link.SetSkinSection("");
    EXPECT_EQ("UNKNOWN", link.SkinSection());
    link.SetSkinSection("edit");
    // The count is taken after "edit" has been stored as EDIT. Setting "EDIT" then matches the
    // stored name, so no further message may reach the control.
    const std::size_t sent = control_->Received.size();
    link.SetSkinSection("EDIT");
    EXPECT_EQ(sent, control_->Received.size()) << "the same name again does nothing";

    TsCommonData byClass(control_, false);
    byClass.SetDefaultSection();
    EXPECT_EQ("TPROBEPANEL", byClass.SkinSection()) << "kind 0 takes the class name";
    struct Case {
        Integer kind;
        const char* section;
    };
    for (const Case& c : {Case{7, "EDIT"}, Case{93, "BUTTON"}, Case{52, "PANEL_LOW"}, Case{165, "TRACKBAR"}}) {
        TsCommonData link2(control_, false);
        // The kind has to be set before SetDefaultSection, which reads it to choose the name; 7
        // gives EDIT and 93 gives BUTTON, whatever the control's class is called.
        link2.ControlKind = c.kind;
        link2.SetDefaultSection();
        EXPECT_EQ(c.section, link2.SkinSection()) << c.kind;
    }
}

TEST_F(SkinLink, ResolvesSectionsOfTheLoadedSkin)
{
    LoadDemo("[HALF]\r\nTRANSPARENCY=50\r\nCOLOR=$0000FF\r\n"
             "[SEE]\r\nTRANSPARENCY=100\r\n"
             "[WIDE]\r\nBORDERSMASK=^0000 0000 0096 0048 0016 0002 0015 0002 3 1 0 0\r\n");
    TsCommonData link(control_, true);
    link.SetSkinSection("PANEL");
    TsSkinManager& m = *manager_;
    const Integer panel = m.GetSkinIndex("PANEL");
    EXPECT_TRUE(link.IsSkinned());
    EXPECT_EQ(panel, link.SectionIndex);
    EXPECT_EQ(m.FindMask("PANEL", "BORDERSMASK"), link.BorderMaskIndex);
    EXPECT_EQ(m.FindMask("PANEL", "PATTERN"), link.TextureIndex);
    EXPECT_EQ(-1, link.HotTextureIndex);
    EXPECT_EQ(4 | 1, link.BackgroundKind) << "a texture and a horizontal gradient";
    EXPECT_EQ(6, link.GetBorderWidth());
    ASSERT_FALSE(control_->Received.empty());
    // The refresh must be the last message received, so the control hears of it once the link's
    // other notices are out.
    EXPECT_EQ(SKC_REFRESH, control_->Received.back()) << "the control is told to take its section";
    EXPECT_EQ(0, link.PaintState & psPlain) << "a textured panel is not plain";

    // GetBgColor takes TRANSPARENCY as a percentage. The section's red 0x0000FF and the parent's
    // blue 0xFF0000 each count for 50 of 100, which gives 0x80 in both channels and so 0x800080.
    // The answer to SKC_GETBGCOLOR, tested in CommonWndProcTest.cpp, weighs the same entry out of
    // 256 instead.
    TsCommonData half(control_, false);
    half.SetSkinSection("HALF");
    EXPECT_EQ(0x800080, half.GetBgColor(0, nullptr)) << "half the section's red, half the parent's blue";
    // A link may have no control at all. With no parent to ask for a colour, the see-through half
    // is not mixed in and the system's button face colour is the answer.
    TsCommonData loose(nullptr, false);
    loose.SetSkinSection("HALF");
    EXPECT_EQ(clBtnFace, loose.GetBgColor(0, nullptr)) << "no control or window: nothing to see through to";

    // The state must equal psNotComputed exactly, with no other flag beside it: whether the area
    // is plain depends on the parent, which cannot be asked yet.
    TsCommonData see(control_, false);
    see.SetSkinSection("SEE");
    EXPECT_EQ(psNotComputed, see.PaintState) << "a transparent section over a parent without a handle";

    TsCommonData wide(control_, false);
    wide.SetSkinSection("WIDE");
    EXPECT_EQ(0, wide.ComputePlainState()) << "left and right borders of 31";

    // ComputePlainState reports its finding twice, as the return value 1 and as the psPlain bit in
    // PaintState, and the two have to agree.
    TsCommonData plain(control_, false);
    plain.SetSkinSection("SELECTION");
    EXPECT_EQ(1, plain.ComputePlainState());
    EXPECT_EQ(psPlain, plain.PaintState & psPlain);
    TsBackdropQuery query;
    plain.AnswerBackdropQuery(query, 0, nullptr);
    EXPECT_EQ(1, query.Kind);
    // The control itself is green, so this colour can only have come through the section.
    EXPECT_EQ(0x3060D0, query.Color);

    TsCommonData unknown(control_, false);
    unknown.SetSkinSection("NOSUCH");
    EXPECT_FALSE(unknown.IsSkinned());
    // EDIT does exist in the loaded skin, so the index of -1 below is due to the inactive manager
    // and not to an unknown name.
    manager_->SetActiveFlag(false);
    unknown.SetSkinSection("EDIT");
    EXPECT_EQ(-1, unknown.SectionIndex) << "an inactive manager resolves nothing";
}

TEST_F(SkinLink, UpdatesNestAndTellTheControlOnce)
{
    TsCommonData link(control_, false);
    // Two begins bring the depth to 2. The first end lowers it to 1 and changes nothing else; the
    // second reaches 0, and only then are the flags dropped.
    link.BeginUpdate();
    link.BeginUpdate();
    EXPECT_TRUE(link.UpdatingNow);
    EXPECT_EQ(psInUpdate, link.PaintState & psInUpdate);
    link.EndUpdate(false);
    EXPECT_TRUE(link.UpdatingNow) << "the outer update still holds the painting";
    EXPECT_EQ(psInUpdate, link.PaintState & psInUpdate);
    link.EndUpdate(false);
    EXPECT_FALSE(link.UpdatingNow);
    std::vector<int> updates;
    for (int c : control_->Received)
        if (c == SKC_BEGINUPDATE || c == SKC_ENDUPDATE)
            updates.push_back(c);
    // Each begin is passed on to the control, but only the end that closes the outermost update
    // is, hence two begins and one end.
    EXPECT_EQ((std::vector<int>{SKC_BEGINUPDATE, SKC_BEGINUPDATE, SKC_ENDUPDATE}), updates);
    EXPECT_EQ(0, link.PaintState & psInUpdate);
    // An end without a begin does not leave a debt for the next update.
    link.EndUpdate(false);
    // The depth must still be 0 after the surplus end. Had it dropped to -1, this begin would only
    // bring it back to 0 and the next end would leave it at -1.
    link.BeginUpdate();
    link.EndUpdate(false);
    EXPECT_EQ(0, link.UpdateDepth);
    EXPECT_FALSE(link.UpdatingNow);
}

TEST_F(SkinLink, HotStateAndControlKinds)
{
    TsCommonData link(control_, false);
    link.MouseInside = true;
    link.ControlKind = 93;
    EXPECT_TRUE(link.IsHot());
    // MouseInside is still true here, so the change of kind alone turns the hot state off. Focus
    // then brings it back even for a panel, and disabling the control overrides both.
    link.ControlKind = 51;
    EXPECT_FALSE(link.IsHot()) << "panels have no mouse hot state";
    link.HasFocus = true;
    EXPECT_TRUE(link.IsHot());
    control_->SetEnabled(false);
    EXPECT_FALSE(link.IsHot());
    EXPECT_TRUE(IsEditKind(2));
    EXPECT_TRUE(IsEditKind(140));
    EXPECT_FALSE(IsEditKind(19));
    EXPECT_TRUE(IsWithoutGlowKind(93));
    EXPECT_FALSE(IsWithoutGlowKind(300));
}

TEST_F(SkinLink, EditKindsTakeTheSectionsColours)
{
    LoadDemo();
    TForm* form = New<TForm>(nullptr);
    auto* edit = New<TPanel>(form);
    edit->SetParent(form);
    edit->HandleNeeded();
    TsCommonData link(edit, false);
    // ApplySkinColors recolours edit kinds only, so the kind must be set before it is called; the
    // panel link at the end, of kind 51, leaves the colour alone.
    link.ControlKind = 2;
    link.SetSkinSection("EDIT");
    link.ApplySkinColors(false);
    EXPECT_EQ(0xF0FAFF, edit->Color());
    EXPECT_EQ(0x102040, edit->Font()->Color());
    // Setting the offset recolours the control without another ApplySkinColors call. The shift
    // starts from the section's own 0xF0FAFF and not from the colour the control has at the time.
    link.SetHUEOffset(120);
    EXPECT_EQ(ShiftColorHue(120, 0xF0FAFF), edit->Color()) << "the link's own hue shift";
    // The flag protects the background colour only. The font colour has a flag of its own,
    // CustomFont, which is not set here.
    link.SetCustomColor(true);
    edit->SetColor(0x123456);
    link.ApplySkinColors(false);
    EXPECT_EQ(0x123456, edit->Color()) << "a custom colour is kept";
    EXPECT_EQ(ShiftColorHue(120, 0x102040), edit->Font()->Color()) << "the font colour still follows";

    TsCommonData panel(edit, false);
    panel.ControlKind = 51;
    panel.SetSkinSection("PANEL");
    edit->SetColor(0x000001);
    panel.ApplySkinColors(false);
    EXPECT_EQ(0x000001, edit->Color()) << "not an edit kind";
    form->Free();
}

namespace {
// The hooks are plain function pointers and cannot carry state, so what they see is kept in these
// variables. GlowHalosGoThroughFormSkinning counts from the initial 0, so no other test may
// install AddGlow.
int glowCalls = 0;
String glowMask;
int glowMargin = 0;
int AddGlow(const TRect&, const TRect&, const String&, TsSkinManager*, HWND, int, int margin, const String& mask)
{
    ++glowCalls;
    glowMargin = margin;
    glowMask = mask;
    // The returned number becomes the link's GlowIndex and is what Remove is given later; 7 cannot
    // be mistaken for the -1 that means no halo.
    return 7;
}
int removed = -1;
void RemoveGlow(int index) { removed = index; }
} // namespace

TEST_F(SkinLink, GlowHalosGoThroughFormSkinning)
{
    LoadDemo();
    TForm* form = New<TForm>(nullptr);
    auto* button = New<TPanel>(form);
    button->SetParent(form);
    button->HandleNeeded();
    TsCommonData link(button, false);
    link.SetSkinSection("BUTTON");
    link.MouseInside = true;
    // The mouse is already inside, so the missing hooks are the only reason why no halo appears.
    link.UpdateGlow(false, nullptr);
    EXPECT_EQ(-1, link.GlowIndex) << "no halos without form skinning";
    GlowHooks.Add = AddGlow;
    GlowHooks.Remove = RemoveGlow;
    link.UpdateGlow(false, nullptr);
    EXPECT_EQ(1, glowCalls);
    EXPECT_EQ(7, link.GlowIndex);
    EXPECT_EQ("GLOW", glowMask);
    EXPECT_EQ(3, glowMargin) << "the section's GLOWMARGIN";
    // GlowIndex still holds 7, which keeps Add from being called a second time.
    link.UpdateGlow(false, nullptr);
    EXPECT_EQ(1, glowCalls) << "one halo at a time";
    link.MouseInside = false;
    link.UpdateGlow(false, nullptr);
    EXPECT_EQ(7, removed);
    EXPECT_EQ(-1, link.GlowIndex);
    // The hooks are global, so they are emptied again before other tests run.
    GlowHooks = TsGlowHooks{};
    form->Free();
}

namespace {
HWND glowOwner = nullptr;
int AddGlowOwned(const TRect&, const TRect&, const String&, TsSkinManager*, HWND owner, int, int, const String&)
{
    glowOwner = owner;
    return 8;
}
} // namespace

TEST_F(SkinLink, AnMdiChildsHaloBelongsToItsSkinnedMainForm)
{
    LoadDemo();
    // Kept so that it can be put back before the frame is freed; Application would otherwise hold
    // on to a form that is gone.
    TCustomForm* formerMain = Application->MainForm();
    TForm* frame = TCustomForm::Create<TForm>(Application);
    frame->SetFormStyle(fsMDIForm);
    frame->SetBounds(50, 50, 500, 350);
    // The frame has to be the MDI main form, and shown, before a child form is created, because
    // MDI children live inside the main form's client window.
    Application->SetMainForm(frame);
    frame->Show();
    TForm* child = TCustomForm::Create<TForm>(Application);
    child->SetFormStyle(fsMDIChild);
    child->Show();
    auto* button = New<TPanel>(child);
    button->SetParent(child);
    button->HandleNeeded();
    GlowHooks.Add = AddGlowOwned;
    GlowHooks.Remove = RemoveGlow;
    struct Case {
        bool mainSkinned;
        HWND owner;
        const char* what;
    } cases[] = {
        {false, child->Handle(), "an unskinned main form: the child owns it"},
        {true, frame->Handle(), "a skinned main form owns it"},
    };
    // The unskinned case must come first: once registered, the frame stays a skinned form until
    // after the loop.
    for (const Case& c : cases) {
        if (c.mainSkinned)
            RegisterSkinnedForm(frame);
        // A new link in each turn starts without a halo, so Add is called again and reports the
        // owner.
        TsCommonData link(button, false);
        link.SetSkinSection("BUTTON");
        link.MouseInside = true;
        // Cleared so that the previous turn's owner cannot pass for this one's answer.
        glowOwner = nullptr;
        link.UpdateGlow(false, nullptr);
        EXPECT_EQ(c.owner, glowOwner) << c.what;
        // The halo is taken away before the link goes out of scope at the end of the turn.
        link.MouseInside = false;
        link.UpdateGlow(false, nullptr);
    }
    UnregisterSkinnedForm(frame);
    GlowHooks = TsGlowHooks{};
    Application->SetMainForm(formerMain);
    child->Free();
    frame->Free();
}

TEST_F(SkinLink, PublishedProperties)
{
    TsCtrlSkinData data(control_, false);
    for (const char* name : {"SkinSection", "CustomFont", "CustomColor", "SkinManager", "HUEOffset", "Saturation"})
        EXPECT_TRUE(HasPublishedProperty(&data, name)) << name;
    TsCommonData plain(control_, false);
    EXPECT_FALSE(HasPublishedProperty(&plain, "HUEOffset")) << "only the control's skin data publishes the hue";
}
