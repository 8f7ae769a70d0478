// The common window procedure of controls with a skin link: its answer to
// every sub-command of the internal skin message for an unskinned control
// (no manager) and for one skinned by the demo skin, and the link's flags
// kept by window messages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/Colors.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonWndProc.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/sUtils.h"
#include "tests/skin/engine/SkinMaker.h"

namespace {

// A control that passes its messages through the common procedure first.
class Linked : public TCustomControl {
public:
    // Each control makes and owns its link, with the control itself as host, so the two live and
    // die together.
    explicit Linked(TComponent* owner) : TCustomControl(owner), link(new TsCommonData(this, true)) {}
    // The link goes before the base destructor runs. From then on virtual calls no longer reach
    // this class's WndProc, so messages sent while the base class winds down do not touch the
    // deleted link.
    ~Linked() override { delete link; }
    TsCommonData* link;

protected:
    // A true result from the common procedure ends the message. A skin message stops here in
    // either case, so what Send returns is the common procedure's answer alone and nothing
    // TCustomControl might put in its place.
    void WndProc(TMessage& m) override
    {
        if (CommonSkinWndProc(m, link))
            return;
        if (m.Msg == SkinCommandMessage)
            return; // answered or not, the result stands
        TCustomControl::WndProc(m);
    }
};

// Builds a form with one linked control, with or without a loaded skin. The manager comes first,
// so that the section set at the end can be resolved at once.
struct Fixture {
    explicit Fixture(bool skinned)
    {
        if (skinned) {
            dir = MakeTempFolder("wndproc");
            SkinEntries skin = DemoSkin();
            // The first entry holds the options text, to which three sections are added: half
            // see-through black, solid black and fully see-through.
            skin[0].second += "[HALF]\r\nCOLOR=0\r\nTRANSPARENCY=50\r\n[BLACK]\r\nCOLOR=0\r\n"
                              "[CLEAR]\r\nTRANSPARENCY=100\r\n";
            MakeFolderSkin(dir + "\\Demo", skin);
            // Nothing here sets DefaultManager, yet the links name no manager of their own: they
            // rely on this one having become the default when it was created.
            manager = New<TsSkinManager>(nullptr);
            // The directory has to be known before the name, since the skin is looked up as a
            // folder inside it.
            manager->SetSkinDirectory(dir);
            manager->SetSkinName("Demo");
        }
        form = TCustomForm::Create<TForm>(Application);
        form->SetColor(clWhite);
        form->SetBounds(0, 0, 200, 100);
        control = new Linked(form);
        control->SetParent(form);
        control->SetBounds(10, 10, 60, 24);
        control->SetColor(0x00112233);
        control->link->SetSkinSection("BUTTON");
        form->Handle();
    }
    // The form goes first and takes the control and its link along while the manager is still
    // alive. The folder is removed last, when no manager can be using its files.
    ~Fixture()
    {
        delete form;
        if (manager)
            manager->Free();
        if (!dir.empty())
            RemoveFolder(dir);
    }
    // Packs the sub-command and its small argument into wParam and sends the message through the
    // window handle. SendMessage returns only when the control has answered, so flags can be
    // checked right after the call.
    NativeInt Send(Word sub, NativeInt lParam = 0, Word arg = 0)
    {
        return SendMessageA(control->Handle(), SkinCommandMessage, SkinCommandWParam(sub, arg), lParam);
    }
    String dir;
    TsSkinManager* manager = nullptr;
    TForm* form = nullptr;
    Linked* control = nullptr;
};

} // namespace

TEST(CommonWndProc, AnswersOfAnUnskinnedAndASkinnedControl)
{
    for (const bool skinned : {false, true}) {
        Fixture f(skinned);
        TsCommonData* d = f.control->link;
        EXPECT_EQ(skinned, d->IsSkinned()) << skinned;
        const NativeInt linkValue = reinterpret_cast<NativeInt>(d);
        NativeInt buttonColour = 0, skinnedTransparent = 0;
        if (skinned) {
            const TsGeneralData& button = f.manager->Sections[static_cast<std::size_t>(d->SectionIndex)];
            buttonColour = ColorToRGB(button.Color);
            // The expected answer is worked out from the loaded section rather than fixed: any
            // share of gradient or image makes the control count as transparent, and so does a
            // link that must repaint when moved.
            skinnedTransparent = button.GradientPercent + button.ImagePercent > 0 || d->RepaintIfMoved();
            // Only an opaque section answers with its bare COLOR; with any transparency the
            // parent's colour would be mixed in and buttonColour would be wrong.
            ASSERT_EQ(0, button.Transparency);
        }
        const struct {
            Word sub;
            NativeInt unskinned, skinnedResult;
        } cases[] = {
            {SKC_ISHANDLED, 1, 1},
            {SKC_ISUPDATING, 1, 1}, // the background is stale until painted
            {SKC_ISHALFVISIBLE, 1, 1},
            {SKC_ISTRANSPARENT, 0, skinnedTransparent},
            {SKC_GETBGCOLOR, 0x112233, buttonColour}, // own colour / the section's COLOR
            {SKC_GETSKINDATA, linkValue, linkValue},
            {SKC_PRINTDC, 1, 1},
            {SKC_GETPROVIDER, 0, 0},
            {SKC_GETCAPTIONHEIGHT, 0, 0},
            {SKC_REPAINT, 0, 0},
            {SKC_SCROLLSTEP, 0, 0},
            {SKC_GETCLIENTOFFSET, 0, 0},
        };
        for (const auto& c : cases)
            EXPECT_EQ(skinned ? c.skinnedResult : c.unskinned, f.Send(c.sub))
                << "sub-command " << c.sub << (skinned ? " skinned" : " unskinned");
        EXPECT_EQ(reinterpret_cast<NativeInt>(Application), f.Send(SKC_GETAPPLICATION));

        TvxSectionInfo info;
        // The result says only that the question was answered, so it is 1 in both cases. The index
        // itself comes back in the record, as -1 for the unskinned control.
        EXPECT_EQ(1, f.Send(SKC_GETSKININDEX, reinterpret_cast<NativeInt>(&info)));
        EXPECT_EQ(skinned ? f.manager->GetSkinIndex("BUTTON") : -1, info.SkinIndex);

        // The whole state is overwritten, so that the answer can be compared with this one flag.
        d->PaintState = psPlain;
        EXPECT_EQ(psPlain, f.Send(SKC_PLAINSTATE));

        TsBackdropQuery q;
        EXPECT_EQ(1, f.Send(SKC_GETBG, reinterpret_cast<NativeInt>(&q)));
        // A kind of 0 would mean that nobody filled in the query.
        EXPECT_NE(0, q.Kind);
        if (!skinned) {
            EXPECT_EQ(0x112233, q.Color) << "an unskinned link answers its own colour";
        }

        // Flags set by sub-commands.
        f.Send(SKC_SETUPDATING, 0, 1);
        EXPECT_TRUE(d->UpdatingNow);
        f.Send(SKC_SETUPDATING, 0, 0);
        EXPECT_FALSE(d->UpdatingNow);
        f.Send(SKC_SETURGENT, 0, 1);
        EXPECT_TRUE(d->UrgentPaint);
        // The flag is first put in the opposite state, since otherwise the check would pass even
        // if the sub-command did nothing. BackgroundChanged below is treated the same way.
        d->PartlyVisible = false;
        f.Send(SKC_SETHALFVISIBLE);
        EXPECT_TRUE(d->PartlyVisible);
        d->BackgroundChanged = false;
        f.Send(SKC_BGCHANGED);
        EXPECT_TRUE(d->BackgroundChanged);
        // The screen's device context serves only as a valid handle. A non-zero lParam starts
        // printing and is remembered as the target; a zero one ends it.
        HDC dc = GetDC(nullptr);
        f.Send(SKC_PRINTDC, reinterpret_cast<NativeInt>(dc));
        EXPECT_TRUE(d->PaintState & psPrinting);
        EXPECT_EQ(dc, d->PrintTarget);
        f.Send(SKC_PRINTDC, 0);
        EXPECT_FALSE(d->PaintState & psPrinting);
        ReleaseDC(nullptr, dc);
        TvxSectionInfo section;
        section.SectionName = "panel";
        f.Send(SKC_SETSECTION, reinterpret_cast<NativeInt>(&section));
        EXPECT_EQ("PANEL", d->SkinSection());
        // With no record to read a name from, the section set just before has to stay.
        f.Send(SKC_SETSECTION, 0);
        EXPECT_EQ("PANEL", d->SkinSection());

        // The cache empties on sub-command 33 and on hiding.
        d->CacheBitmap->SetSize(10, 10);
        // Lowered first, so that the raised flag below is the work of SKC_CLEARCACHE, which
        // empties the bitmap and holds painting back until there is a new image.
        d->UpdatingNow = false;
        f.Send(SKC_CLEARCACHE);
        EXPECT_EQ(0, d->CacheBitmap->Width());
        EXPECT_TRUE(d->UpdatingNow);
        d->CacheBitmap->SetSize(10, 10);
        // UpdatingNow is still set from the cleared cache, and hiding empties the refilled bitmap
        // again. Showing the control then has a hold to release.
        f.control->SetVisible(false);
        EXPECT_EQ(0, d->CacheBitmap->Width());
        f.control->SetVisible(true);
        EXPECT_FALSE(d->UpdatingNow) << "shown again, it only leaves the hold";

        // A manager-bearing sub-command of another manager is not taken.
        if (skinned) {
            const Integer index = d->SectionIndex;
            // The lParam of this sub-command names the manager that is leaving. A value that is
            // not the link's own manager must leave the section index as it was.
            f.Send(SKC_REMOVESKIN, 12345);
            EXPECT_EQ(index, d->SectionIndex);
            f.Send(SKC_REMOVESKIN, reinterpret_cast<NativeInt>(f.manager));
            EXPECT_EQ(-1, d->SectionIndex);
            EXPECT_TRUE(d->UpdatingNow);
            // Removing the skin dropped the index but not the section name, so applying it again
            // finds PANEL without a new SetSkinSection.
            f.Send(SKC_APPLYSKIN, reinterpret_cast<NativeInt>(f.manager));
            EXPECT_EQ(f.manager->GetSkinIndex("PANEL"), d->SectionIndex);
        }
    }
}

TEST(CommonWndProc, BackgroundColourWeighsTransparencyOutOf256)
{
    Fixture f(true);
    // Each channel comes to 50 x 255 = 12750, and 12750 shr 8 is 49, or 0x31. A percentage would
    // have given about 0x80.
    f.control->link->SetSkinSection("HALF");
    // Section colour black, the form white behind, TRANSPARENCY 50: a
    // weight of 50 out of 256 toward the parent, (50 x 255 + 0) shr 8.
    EXPECT_EQ(0x313131, f.Send(SKC_GETBGCOLOR));
}

// A skinned parent whose background is black answers 0: that is its
// colour, not "no answer".
TEST(CommonWndProc, ABlackParentIsBlack)
{
    Fixture f(true);
    f.control->link->SetSkinSection("BLACK");
    auto* child = new Linked(f.control);
    child->SetParent(f.control);
    child->SetBounds(2, 2, 20, 10);
    // Neither this colour nor the form's white is 0, so a child that fell back to itself or looked
    // past its parent would be noticed.
    child->SetColor(0x00445566);
    child->link->SetSkinSection("CLEAR");
    EXPECT_EQ(0, f.Send(SKC_GETBGCOLOR));
    EXPECT_EQ(0, SendMessageA(child->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETBGCOLOR), 0))
        << "a see-through child shows its parent's black";
}

TEST(CommonWndProc, WindowMessagesKeepTheLinksFlags)
{
    {
    // The inner block ends this fixture, and with it the default manager, before the unskinned one
    // is built. With the manager still there, the second control would count as skinned.
    Fixture f(true);
    TsCommonData* d = f.control->link;
    // The kind must be one with a mouse hot state; a panel kind would ignore the mouse.
    d->ControlKind = 2; // edit-like, shows a hot state
    f.control->Perform(CM_MOUSEENTER, 0, 0);
    EXPECT_TRUE(d->MouseInside);
    EXPECT_EQ(f.control->Handle(), f.manager->HotWindow);
    f.control->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(d->MouseInside);
    // Both flags are raised by hand so that one change, disabling the control, can be seen to
    // clear them together.
    d->MouseInside = d->HasFocus = true;
    f.control->SetEnabled(false);
    EXPECT_FALSE(d->MouseInside);
    EXPECT_FALSE(d->HasFocus);
    d->BackgroundChanged = false;
    // The message is sent directly with 80 by 30 packed into lParam, so only the reaction to
    // WM_SIZE is tested and the control's bounds do not change.
    SendMessageA(f.control->Handle(), WM_SIZE, 0, MAKELPARAM(80, 30));
    EXPECT_TRUE(d->BackgroundChanged) << "a skinned control's image is rebuilt when sized";
    }
    Fixture plain(false); // no manager at all now
    ASSERT_FALSE(plain.control->link->IsSkinned());
    plain.control->link->BackgroundChanged = false;
    SendMessageA(plain.control->Handle(), WM_SIZE, 0, MAKELPARAM(80, 30));
    EXPECT_FALSE(plain.control->link->BackgroundChanged) << "unskinned: WM_SIZE changes nothing";
}

// Focus-cue changes: a skinned control drops them (its look is its own);
// an unskinned one passes them on and, under visual styles, gets its theme
// back.
TEST(CommonWndProc, UIStateIsDroppedOnlyBySkinnedControls)
{
    // Static because the replacement below must convert to a plain function pointer, which rules
    // out a lambda that captures anything.
    static std::vector<HWND> themed;
    const TSetWindowThemeProc saved = SetWindowThemeProc;
    // Notes only the calls with both names null, which is how SetWindowTheme is asked to give a
    // window its normal theme back.
    SetWindowThemeProc = [](HWND wnd, const wchar_t* app, const wchar_t* ids) -> long {
        if (!app && !ids)
            themed.push_back(wnd);
        return 0;
    };
    for (const bool skinned : {true, false}) {
        SCOPED_TRACE(skinned ? "skinned" : "unskinned");
        themed.clear();
        Fixture f(skinned);
        ASSERT_EQ(skinned, f.control->link->IsSkinned());
        TMessage m = MakeMessage(WM_UPDATEUISTATE, MAKEWPARAM(UIS_SET, UISF_HIDEFOCUS), 0, 0);
        // The procedure is called directly because its return value is the point: true means that
        // the message ends here, false that it goes on to the control.
        EXPECT_EQ(skinned, CommonSkinWndProc(m, f.control->link));
        // Without visual styles there is no theme to give back, so even the unskinned control must
        // make no call then.
        if (skinned || !VisualThemesInUse())
            EXPECT_TRUE(themed.empty());
        else
            EXPECT_EQ(std::vector<HWND>{f.control->Handle()}, themed);
    }
    // The pointer is global, so the real function is put back for whatever runs later.
    SetWindowThemeProc = saved;
}

TEST(CommonWndProc, CacheCopiedAroundGraphicChildren)
{
    Fixture f(false);
    TsCommonData* d = f.control->link;
    d->CacheBitmap->SetSize(60, 24);
    // A pixel is alpha, red, green, blue from the high byte down, so 0xFF0000FF is opaque blue,
    // unlike the colour values elsewhere, where blue is the high byte.
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            static_cast<Cardinal*>(d->CacheBitmap->ScanLine(y))[x] = 0xFF0000FF; // blue
    // A graphic child at (10, 5)-(30, 15) keeps what is under it.
    class Mark : public TGraphicControl {
    public:
        explicit Mark(TComponent* owner) : TGraphicControl(owner) {}
    };
    // The form owns the mark but the linked control is its parent, and it is the parent's children
    // that are left out of the copy.
    auto* child = new Mark(f.form);
    child->SetParent(f.control);
    child->SetBounds(10, 5, 20, 10);
    // The target starts out white, so a pixel that the copy skips stays recognisable.
    std::unique_ptr<TBitmap> out(CreateBitmap32(60, 24));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 60; ++x)
            static_cast<Cardinal*>(out->ScanLine(y))[x] = 0xFFFFFFFF;
    CopyCacheExcludingControls(f.control, d, TRect{0, 0, 60, 24}, 0, 0, false, out->Canvas()->Handle(),
                               TRect{0, 0, 60, 24});
    // GDI may hold drawing calls back in a batch. They must be carried out before the bitmap's
    // memory is read through ScanLine.
    GdiFlush();
    // The alpha byte is masked off, because GDI calls do not keep it reliably and only the colour
    // matters.
    const auto at = [&](int x, int y) { return static_cast<const Cardinal*>(out->ScanLine(y))[x] & 0xFFFFFF; };
    EXPECT_EQ(0x0000FFu, at(2, 2));
    EXPECT_EQ(0x0000FFu, at(45, 20));
    EXPECT_EQ(0xFFFFFFu, at(15, 8)) << "the graphic child's area is left out";
    // The second copy goes onto the same bitmap, where (15, 8) is still white from the first, so
    // blue there can only come from this call.
    child->SetVisible(false);
    CopyCacheExcludingControls(f.control, d, TRect{0, 0, 60, 24}, 0, 0, false, out->Canvas()->Handle(),
                               TRect{0, 0, 60, 24});
    GdiFlush();
    EXPECT_EQ(0x0000FFu, at(15, 8)) << "a hidden child is painted over";
}

// Windows over a skinned control are left out of its cache copy; a group
// box only as its frame, whether the system's button or the class
// library's group box, while another window with the same style bits is
// left out whole.
TEST(CommonWndProc, CacheCopiedAroundWindowsAndIntoGroupBoxes)
{
    Fixture f(true);
    ASSERT_NE(nullptr, DefaultManager);
    f.control->SetBounds(10, 10, 120, 80);
    // To the system a child window is visible only if all its ancestors are, so the form has to be
    // on screen for the windows created below to count.
    f.form->Show();
    TsCommonData* d = f.control->link;
    d->CacheBitmap->SetSize(120, 80);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 120; ++x)
            static_cast<Cardinal*>(d->CacheBitmap->ScanLine(y))[x] = 0xFF0000FF; // blue
    // The name serves both as the window class to create and as the label of a failure; TGroupBox
    // is the one case built through the class library.
    struct Case {
        const char* what;
        bool painted; // the middle of the window takes the cache
    };
    const Case cases[] = {{"TGroupBox", true}, {"Button", true}, {"Edit", false}};
    for (const Case& c : cases) {
        HWND child = nullptr;
        TGroupBox* box = nullptr;
        if (String(c.what) == "TGroupBox") {
            box = new TGroupBox(f.form);
            box->SetParent(f.control);
            box->SetBounds(20, 10, 60, 50);
            child = box->Handle();
        } else {
            // ES_CENTER, ES_RIGHT and ES_MULTILINE are 1, 2 and 4, together 7, the same value as
            // BS_GROUPBOX. The edit box thus looks like a group box by its style bits, and only
            // its window class tells them apart.
            const DWORD bits = String(c.what) == "Button" ? BS_GROUPBOX : ES_CENTER | ES_RIGHT | ES_MULTILINE;
            child = CreateWindowExA(0, c.what, "", WS_CHILD | WS_VISIBLE | bits, 20, 10, 60, 50, f.control->Handle(),
                                    nullptr, nullptr, nullptr);
        }
        ASSERT_NE(nullptr, child) << c.what;
        // Makes sure that every case really carries the value 7 in its low three bits, without
        // which the edit box would prove nothing.
        ASSERT_EQ(BS_GROUPBOX, GetWindowLongPtrA(child, GWL_STYLE) & 7) << c.what;
        std::unique_ptr<TBitmap> out(CreateBitmap32(120, 80));
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 120; ++x)
                static_cast<Cardinal*>(out->ScanLine(y))[x] = 0xFFFFFFFF;
        CopyCacheExcludingWindows(f.control->Handle(), d, TRect{0, 0, 120, 80}, 0, 0, false,
                                  out->Canvas()->Handle(), TRect{0, 0, 120, 80});
        GdiFlush();
        const auto at = [&](int x, int y) { return static_cast<const Cardinal*>(out->ScanLine(y))[x] & 0xFFFFFF; };
        // The window covers (20, 10) to (80, 60). The point (5, 5) lies outside it and always
        // takes the cache, while (50, 40) lies well inside the frame.
        EXPECT_EQ(0x0000FFu, at(5, 5)) << c.what << ": beside the window";
        EXPECT_EQ(c.painted ? 0x0000FFu : 0xFFFFFFu, at(50, 40)) << c.what << ": its middle";
        // Each window goes before the next turn, or it would still cover the same area. The class
        // library's box is freed as an object, the bare window through the system.
        if (box)
            box->Free();
        else
            DestroyWindow(child);
    }
}

TEST(CommonWndProc, ALinkOfAHostOnItsWayOutIsNotSkinned)
{
    Fixture f(true);
    ASSERT_TRUE(f.control->link->IsSkinned());
    // A host on its way out counts as unskinned.
    f.control->Destroying();
    // The section and the manager are the same as in the assertion above; the host's state alone
    // makes the difference.
    EXPECT_FALSE(f.control->link->IsSkinned());
    TsCommonData orphan(nullptr, false);
    orphan.SetSkinSection("BUTTON");
    EXPECT_TRUE(orphan.IsSkinned()) << "no host: the section and the manager decide";
}

// A link that names a manager of its own forgets it when that manager is
// freed, applied or not: it falls back to the default manager instead of
// keeping a freed one.
TEST(CommonWndProc, ALinkForgetsItsOwnManagerWhenThatIsFreed)
{
    Fixture f(true);
    TsCommonData* d = f.control->link;
    for (const bool applied : {true, false}) {
        auto* own = New<TsSkinManager>(nullptr);
        // The fixture's manager is the default already, so a second one does not take its place.
        // That is what makes the fallback below visible.
        ASSERT_FALSE(own->GetIsDefault());
        own->SetSkinDirectory(f.dir);
        // One turn gives the manager a loaded skin, the other leaves it inactive and without one.
        // The link has to hear of its end in both, although it is skinned only in the first.
        if (applied)
            own->SetSkinName("Demo");
        else
            own->SetActive(false);
        d->SetSkinManager(own);
        ASSERT_EQ(own, d->GetSkinManager());
        EXPECT_EQ(applied, d->IsSkinned());
        // The manager is freed while the link still names it, which is the moment the link must
        // let go of the pointer.
        own->Free();
        EXPECT_EQ(f.manager, d->GetSkinManager()) << (applied ? "applied" : "inactive");
        // Falling back to the default manager does not look the section up there: the index stays
        // at -1 although that manager's skin has the section.
        EXPECT_EQ(-1, d->SectionIndex);
    }
}

// A skinned control whose window comes up again is loaded again: its form
// hears that it changed. Hiding it tells the form nothing.
TEST(CommonWndProc, AControlShownAgainTellsItsForm)
{
    Fixture f(true);
    // Stands in front of the form's window procedure, notes the control named by each
    // SKC_CONTROLCHANGED and passes every message on, so the form works as before.
    struct Ear : TObject {
        TWndMethod saved;
        std::vector<NativeInt> changed;
        void Proc(TMessage& m)
        {
            if (m.Msg == SkinCommandMessage && SkinSubCommand(m.WParam) == SKC_CONTROLCHANGED)
                changed.push_back(m.LParam);
            saved(m);
        }
    } ear;
    ear.saved = f.form->WindowProc();
    f.form->SetWindowProc(TWndMethod(&ear, &Ear::Proc));
    ASSERT_TRUE(f.control->link->IsSkinned());
    f.control->SetVisible(false);
    EXPECT_TRUE(ear.changed.empty()) << "hidden";
    f.control->SetVisible(true);
    // The pointer is converted to TWinControl before it becomes a number, because the message
    // carries the address of that base part, which need not equal the address of the whole object.
    EXPECT_EQ((std::vector<NativeInt>{reinterpret_cast<NativeInt>(static_cast<TWinControl*>(f.control))}), ear.changed) << "shown";
    // The ear is destroyed before the fixture, whose destructor still frees the form. The old
    // procedure must be back by then, or the form's last messages would go to an object that is
    // gone.
    f.form->SetWindowProc(ear.saved);
}
