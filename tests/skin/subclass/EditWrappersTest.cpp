// Edit, list-box and combo-box wrappers on the system's own controls, with
// the demo skin and without it.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sBackdrop.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinManager.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxEditWnd.h"
#include "tests/classlib/controls/Driver.h"
#include "ControlHost.h"
#include "SubclassFixtures.h"

namespace {

// Fixture for tests on raw system controls. A visible popup holds them; a test makes its control
// with Child, puts a wrapper on the handle and then compares pixels or object state. DestroyWindow
// on the parent also destroys its children, so tests leave their controls to TearDown and only
// release the wrapper.
class PlainControls : public testing::Test {
protected:
    void SetUp() override
    {
        // WS_VISIBLE matters because the tests repaint and read back real pixels. SS_WHITERECT
        // gives the children a plain one-colour background.
        parent = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE | SS_WHITERECT, 60, 60, 420, 300, nullptr,
                                 nullptr, GetModuleHandleA(nullptr), nullptr);
        SetForegroundWindow(parent);
    }
    void TearDown() override { DestroyWindow(parent); }
    HWND Child(const char* cls, const char* text, DWORD style, DWORD exStyle, int x, int y, int w, int h)
    {
        // WS_CHILD and WS_VISIBLE are added here, so callers pass only the styles of the control's
        // own class. Positions are relative to the parent's client area.
        return CreateWindowExA(exStyle, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
    }
    // RDW_UPDATENOW has the paint messages handled before the call returns, so a picture can be
    // taken on the next line. RDW_FRAME adds the non-client area, where the border lies, and works
    // only together with RDW_INVALIDATE.
    static void Repaint(HWND wnd) { RedrawWindow(wnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); }

    HWND parent = nullptr;
};

// Clears the caller's pointer before the object goes, so it never points at a freed wrapper; null
// is accepted. A derived pointer cannot bind to this reference, which is why tests first copy
// theirs into a TvxMainWnd* variable.
void Free(TvxMainWnd*& w)
{
    TvxMainWnd* t = w;
    w = nullptr;
    if (t)
        t->Free();
}

} // namespace

TEST_F(PlainControls, AnEditGetsTheSkinsFrameAndGivesItBack)
{
    HWND edit = Child("EDIT", "текст", 0, WS_EX_CLIENTEDGE, 20, 20, 200, 26);
    Repaint(edit);
    // The reference picture has to be taken before the wrapper exists; everything later is
    // measured against it.
    const WindowPicture standard = FramePicture(edit);
    TvxMainWnd* w = nullptr;
    {
        // The inner scope ends the demo skin after the wrapper is unlinked but before the last
        // repaint, so the final picture is made with no skin manager of this test left.
        DemoManager demo;
        w = New<TvxEditWnd>(edit, nullptr, demo.manager.get(), "EDIT", true);
        Repaint(edit);
        const WindowPicture skinned = FramePicture(edit);
        int differing = 0;
        // Counts the columns of the topmost row, which belongs to the frame, whose colour changed.
        // With a picture 200 pixels wide at least 101 must differ, so a few changed corner pixels
        // are not enough.
        for (int x = 0; x < skinned.width; ++x)
            differing += skinned.At(x, 0) != standard.At(x, 0);
        EXPECT_GT(differing, skinned.width / 2) << "the frame comes from the skin's EDIT border mask";
        SetWindowTextA(edit, "другой");
        char text[32] = {};
        GetWindowTextA(edit, text, sizeof text);
        EXPECT_STREQ("другой", text) << "the edit still works through its wrapper";
        // The reference picture was taken with this text, and the final comparison covers the text
        // as well as the frame.
        SetWindowTextA(edit, "текст");

        UnlinkScrollWnd(edit, true, true, w);
    }
    Repaint(edit);
    EXPECT_TRUE(FramePicture(edit) == standard) << "the standard look is back exactly";
}

TEST_F(PlainControls, WithoutASkinTheWrappedEditLooksStandard)
{
    HWND edit = Child("EDIT", "текст", 0, WS_EX_CLIENTEDGE, 20, 20, 200, 26);
    Repaint(edit);
    const WindowPicture standard = FramePicture(edit);
    // The second null is the manager: the wrapper is attached but has no skin to paint from.
    TvxMainWnd* w = New<TvxEditWnd>(edit, nullptr, nullptr, "EDIT", true);
    Repaint(edit);
    EXPECT_TRUE(FramePicture(edit) == standard) << "no manager: every message passes on";
    Free(w);
}

TEST_F(PlainControls, TheComboListIsWrappedWhenShownAndGoesWithTheSkin)
{
    DemoManager demo;
    // For a drop-down combo the height of 200 takes in the dropped list, not just the closed box.
    HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 20, 60, 200, 200);
    for (int i = 0; i < 30; ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("строка " + std::to_string(i)).c_str()));
    auto* w = New<TvxComboBoxWnd>(combo, nullptr, demo.manager.get(), "EDIT", true);
    EXPECT_EQ(nullptr, w->ListWrapper) << "no list wrapper before the list shows";

    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    // Messages must be pumped for the wrapper to appear. The assertion ends the test on a timeout,
    // because the lines below dereference ListWrapper.
    ASSERT_TRUE(driver::PumpUntil([&] { return w->ListWrapper != nullptr; }, 30000));
    EXPECT_EQ(w->ListWrapper, GetWrapper(w->ListWindow));
    // Combo and list wrapper share one skin data object. The combo holds ownership, so the list
    // wrapper must not free it too.
    EXPECT_EQ(w->ListSkinData, w->ListWrapper->SkinData);
    EXPECT_FALSE(w->ListWrapper->OwnsSkinData) << "the list paints from the combo's skin data";
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);

    // The handle is copied first, so the checks after the removal do not depend on what the
    // wrapper's field holds by then.
    const HWND list = w->ListWindow;
    SendMessageA(combo, SkinCommandMessage, SkinCommandWParam(SKC_REMOVESKIN),
                 reinterpret_cast<LPARAM>(demo.manager.get()));
    EXPECT_EQ(nullptr, w->ListWrapper) << "removing the skin frees the list wrapper";
    EXPECT_EQ(nullptr, GetWrapper(list));
    EXPECT_NE(0, GetWindowLongA(list, GWL_STYLE) & WS_BORDER) << "the list gets its standard frame back";
    TvxMainWnd* base = w;
    Free(base);
}

TEST_F(PlainControls, TheListBrushIsMadeOnceAndTheSkinDataFreedOnce)
{
    DemoManager demo;
    HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 20, 60, 200, 200);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("одна"));
    auto* w = New<TvxComboBoxWnd>(combo, nullptr, demo.manager.get(), "EDIT", true);
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    ASSERT_TRUE(driver::PumpUntil([&] { return w->ListWrapper != nullptr; }, 30000));
    HDC dc = GetDC(w->ListWindow);
    // The answer to this message is a brush handle. The system asks again for each paint of the
    // list, so a new brush per request would use up GDI handles.
    const LRESULT first = SendMessageA(combo, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                       reinterpret_cast<LPARAM>(w->ListWindow));
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(first, SendMessageA(combo, WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(dc),
                                      reinterpret_cast<LPARAM>(w->ListWindow)))
            << "every colour request answers with the one brush of the list";
    ReleaseDC(w->ListWindow, dc);
    // Shows that the handle is a live brush now, which gives the zero expected after the free its
    // meaning.
    EXPECT_EQ(OBJ_BRUSH, GetObjectType(reinterpret_cast<HGDIOBJ>(first)));
    SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);

    // Read before Free, since w must not be touched afterwards.
    TsCommonData* listData = w->ListSkinData;
    TvxMainWnd* base = w;
    Free(base);
    EXPECT_FALSE(IsLiveObject(listData)) << "the combo frees its list's skin data";
    EXPECT_EQ(0, GetObjectType(reinterpret_cast<HGDIOBJ>(first))) << "and the brush";
}

// The counterpart of the combo's list: here the skin data comes from the caller, and the wrapper
// may use it but not free it.
TEST_F(PlainControls, AListWrapperLeavesTheSkinDataItWasGiven)
{
    DemoManager demo;
    HWND list = Child("LISTBOX", "", WS_VSCROLL | WS_BORDER, 0, 20, 20, 200, 120);
    auto* data = new TsCommonData(nullptr, true);
    TvxMainWnd* w = TvxComboListWnd::CreateForList(list, data, demo.manager.get(), "EDIT", false, true);
    UnlinkScrollWnd(list, true, false, w);
    EXPECT_TRUE(IsLiveObject(data)) << "a caller's skin data outlives the wrapper";
    delete data;
}

TEST_F(PlainControls, ComboTextOfAnyLength)
{
    DemoManager demo;
    HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 0, 20, 60, 200, 200);
    // Far longer than a usual fixed text buffer, so a cut-off would show in the comparison.
    const String longText(5000, 'ж');
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("короткая"));
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(longText.c_str()));
    auto* w = New<TvxComboBoxWnd>(combo, nullptr, demo.manager.get(), "EDIT", true);
    // Without CBS_SORT the items keep the order they were added in: index 0 is the short text,
    // index 1 the long one.
    SendMessageA(combo, CB_SETCURSEL, 1, 0);
    EXPECT_EQ(longText, w->ComboText()) << "the buffer comes from the item's own length";
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    EXPECT_EQ("короткая", w->ComboText());
    // An index of -1 clears the selection, so there is no item to take a length from and the text
    // must come back empty.
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_EQ("", w->ComboText());
    TvxMainWnd* base = w;
    Free(base);
}

namespace {
// Makes the origin that EnterClientPart sets visible to the test.
struct ProbeEdit : TvxEditWnd {
    XMLT_CLASS(ProbeEdit, TvxEditWnd)
    using TvxEditWnd::TvxEditWnd;
    POINT ClientOrigin(HDC dc)
    {
        // EnterClientPart returns a saved DC state. The origin has to be read before RestoreDC,
        // which puts the former one back.
        const int state = EnterClientPart(dc);
        POINT origin{};
        GetViewportOrgEx(dc, &origin);
        RestoreDC(dc, state);
        return origin;
    }
};
} // namespace

TEST_F(PlainControls, PrintingTheEditPutsItsClientBelowTheTopEdge)
{
    DemoManager demo;
    HWND edit = Child("EDIT", "строка", ES_MULTILINE, WS_EX_CLIENTEDGE, 20, 20, 200, 80);
    auto* w = New<ProbeEdit>(edit, nullptr, demo.manager.get(), "EDIT", true);
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC on purpose: a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    HBITMAP bmp = CreateCompatibleBitmap(screen, 200, 80);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bmp);
    SendMessageA(edit, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT);
    // A frame thicker at the top than at the left shows which edge is used.
    w->TopEdge = w->LeftEdge + 5;
    // If LeftEdge is 2, TopEdge is now 7 and the origin must be (2, 7). Taking the left edge for
    // both would give (2, 2), which equal edges would have hidden.
    const POINT origin = w->ClientOrigin(dc);
    EXPECT_EQ(w->LeftEdge, origin.x);
    EXPECT_EQ(w->TopEdge, origin.y) << "Y comes from the top edge";
    // A bitmap cannot be deleted while selected into a DC, so the old one goes back in first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    TvxMainWnd* base = w;
    UnlinkScrollWnd(edit, true, false, base);
}

namespace {

// These fixtures run the wrappers on class library controls instead of bare handles; the tests use
// the control, data and wrapper members from the base.
class SkinnedListBox : public WrappedControlTest<TListBox> {};
class SkinnedEdit : public WrappedControlTest<TEdit> {};

} // namespace

TEST_F(SkinnedListBox, TakesTheSkinsColoursAndGivesItsOwnBack)
{
    DemoManager demo;
    data->UpdateIndexes();
    // A known colour of its own, set before linking, to compare with once the wrapper is gone.
    control->SetColor(clWindow);
    LinkEditWnd(data, wrapper);
    // The cast also gives null for a null wrapper, so the assertion guards the calls through it
    // below.
    ASSERT_NE(nullptr, dynamic_cast<TvxEditWnd*>(wrapper));
    wrapper->ApplySkinLook();
    const TsGeneralData& edit = demo.manager->Sections[data->SectionIndex];
    EXPECT_EQ(edit.Color, control->Color()) << "the EDIT section's colour";
    // The list may or may not be hot while the test runs, so the expected colour follows its
    // current state.
    EXPECT_EQ(data->IsHot() ? edit.HotFontColor : edit.FontColor, control->Font()->Color())
        << "the section's font colour of the list's state";

    EXPECT_EQ(-1, SendMessageA(control->Handle(), LB_GETTOPINDEX, 0, 0)) << "an empty wrapped list has no top item";
    control->Items()->Add("первая");
    EXPECT_EQ(0, SendMessageA(control->Handle(), LB_GETTOPINDEX, 0, 0));

    UnlinkScrollWnd(control->Handle(), true, false, wrapper);
    EXPECT_EQ(clWindow, control->Color()) << "its own colour is back";
}

TEST_F(PlainControls, ASkinWithoutAComboButtonStillShowsWhereTheBoxDrops)
{
    DemoManager demo;
    HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST, 0, 20, 60, 200, 200);
    auto* w = New<TvxComboBoxWnd>(combo, nullptr, demo.manager.get(), "EDIT", true);
    // A reference into the live manager: writing through k changes what the combo paints with. The
    // copy below keeps the original indexes.
    TsWellKnownIndexes& k = demo.manager->WellKnownIndexes;
    const TsWellKnownIndexes saved = k;
    struct Case {
        bool section, glyph;
        const char* what;
    };
    for (const Case c : {Case{false, false, "neither the button nor its arrow"}, Case{true, false, "no arrow"}}) {
        // Each case starts from the saved indexes, so the section removed in the first is present
        // again in the second.
        k = saved;
        if (!c.section)
            k.SecComboBtn = -1;
        if (!c.glyph)
            k.MskComboBoxGlyphMask = -1;
        // Marks the cached picture as stale, so the repaint draws with the changed indexes.
        w->SkinData->BackgroundChanged = true;
        Repaint(combo);
        const TRect b = w->ButtonRect();
        HDC dc = GetWindowDC(combo);
        int dark = 0; // the arrow's pixels in the button's text colour
        // GetPixel gives a real colour value, so the system colour constant is resolved by
        // ColorToRGB before comparing. The loop uses a window DC, whose origin is the window's
        // corner rather than the client's.
        for (int y = b.Top; y < b.Bottom; ++y)
            for (int x = b.Left; x < b.Right; ++x)
                dark += GetPixel(dc, x, y) == static_cast<COLORREF>(ColorToRGB(clBtnText));
        ReleaseDC(combo, dc);
        EXPECT_GE(dark, 6) << c.what;
    }
    k = saved;
    TvxMainWnd* base = w;
    Free(base);
}

TEST_F(PlainControls, AGlyphMaskWithoutRowsOrFramesDividesByNothing)
{
    DemoManager demo;
    HWND combo = Child("COMBOBOX", "", CBS_DROPDOWNLIST, 0, 20, 60, 200, 200);
    auto* w = New<TvxComboBoxWnd>(combo, nullptr, demo.manager.get(), "EDIT", true);
    TsSkinManager& m = *demo.manager;
    // front() on an empty table would be undefined.
    ASSERT_FALSE(m.Masks.empty());
    // A mask of no rows (type -1) and no frames as the combo's glyph and as
    // the edit's border: nothing is painted from it, nothing divides by it.
    TsMaskData empty = m.Masks.front();
    empty.Bmp = nullptr; // a rectangle of the master bitmap: the table owns no copy
    empty.MaskType = -1;
    empty.ImageCount = 0;
    m.Masks.push_back(empty);
    // The index of the mask just appended: with 10 masks before, the table now has 11 and this is
    // 10.
    m.WellKnownIndexes.MskComboBoxGlyphMask = static_cast<Integer>(m.Masks.size() - 1);
    EXPECT_EQ(0, w->GlyphHeight());
    w->SkinData->BorderMaskIndex = static_cast<Integer>(m.Masks.size() - 1);
    // These calls and the print below have no expectation of their own. An integer division by
    // zero would raise an exception, so getting through them is the check.
    ReadChildWindowBounds(combo, w);
    RestoreWrapperCorners(w->SkinData, 1, w);
    HDC dc = GetWindowDC(combo);
    SendMessageA(combo, WM_PRINT, reinterpret_cast<WPARAM>(dc), PRF_NONCLIENT | PRF_CLIENT);
    ReleaseDC(combo, dc);
    TvxMainWnd* base = w;
    Free(base);
}

// A simple combo's list ends above the combo's bottom when the combo's
// height is not a whole number of items: the strip between shows what lies
// behind the combo, not the combo's own white.
TEST_F(PlainControls, TheStripBelowASimpleCombosListShowsWhatLiesBehind)
{
    DemoManager demo;
    // The list of a CBS_SIMPLE combo is always visible, so its wrapper is awaited below without
    // dropping anything down.
    HWND combo = Child("COMBOBOX", "", CBS_SIMPLE, 0, 20, 20, 200, 157);
    for (int i = 0; i < 30; ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("строка " + std::to_string(i)).c_str()));
    auto* w = New<TvxComboBoxWnd>(combo, nullptr, demo.manager.get(), "EDIT", true);
    Repaint(combo);
    ASSERT_TRUE(driver::PumpUntil([&] { return w->ListWrapper != nullptr; }, 30000));
    RECT cr{}, lr{};
    GetWindowRect(combo, &cr);
    GetWindowRect(w->ListWindow, &lr);
    // Both rectangles are in screen coordinates. Without a gap the pixels checked below would
    // belong to the list.
    ASSERT_LT(lr.bottom, cr.bottom) << "the list fills the combo: no strip to show";
    Repaint(w->ListWindow);
    // What the skin says lies behind the combo: its parent's answer.
    TsBackdropQuery query;
    QueryWindowBackdrop(query, parent, false);
    ASSERT_EQ(1, query.Kind) << "the plain parent answers with a colour";
    const WindowPicture shown = TakePicture(combo, true);
    // The last row of the combo in window coordinates: a height of 157 gives row 156, inside the
    // strip.
    const int y = cr.bottom - cr.top - 1;
    // One point near the left edge and one in the middle: 2 and 100 for a width of 200.
    for (int x : {2, static_cast<int>(cr.right - cr.left) / 2})
        EXPECT_EQ(Rgb(static_cast<TColor>(ColorToRGB(query.Color))), shown.At(x, y)) << "at " << x << ", " << y;
    TvxMainWnd* base = w;
    Free(base);
}

// A wrapped window whose link keeps its own colour still takes its frame
// colour from the skin.
TEST_F(PlainControls, AnEditKeepingItsColourTakesTheSkinsFrameColour)
{
    DemoManager demo;
    // A distinctive value, so a match with it later can hardly come from a default colour.
    demo.manager->SkinData->BorderColor = static_cast<TColor>(0x123456);
    HWND edit = Child("EDIT", "текст", 0, WS_EX_CLIENTEDGE, 20, 20, 200, 26);
    // Declared after the demo and therefore destroyed before it. The wrapper uses this object, so
    // it is unlinked before the scope ends.
    TsCommonData link(nullptr, true);
    link.SetSkinSection("EDIT");
    link.SetCustomColor(true);
    auto* w = New<TvxEditWnd>(edit, &link, demo.manager.get(), "EDIT", true);
    w->SkinLookApplied = false;
    w->ApplySkinLook();
    EXPECT_EQ(static_cast<TColor>(0x123456), w->EditFrameColor);
    TvxMainWnd* base = w;
    UnlinkScrollWnd(edit, true, false, base);
}

TEST_F(SkinnedEdit, ADisabledEditShowsNewTextAtOnce)
{
    DemoManager demo;
    data->UpdateIndexes();
    control->SetBounds(10, 10, 180, 24);
    control->SetText("первый");
    control->SetEnabled(false);
    LinkEditWnd(data, wrapper);
    ASSERT_NE(nullptr, dynamic_cast<TvxEditWnd*>(wrapper));
    const HWND edit = control->Handle();
    const auto repaint = [edit] { RedrawWindow(edit, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW); };
    repaint();
    // Taken with the first text; it serves below to prove that the text reaches the picture at
    // all.
    const WindowPicture before = FramePicture(edit);

    control->SetText("совсем другой текст");
    // UpdateWindow paints only what is already invalid. A forced redraw here would hide a SetText
    // that failed to ask for a repaint.
    UpdateWindow(edit);
    const WindowPicture shown = FramePicture(edit);
    // What the wrapper shows once its cache is made again from scratch.
    data->BackgroundChanged = true;
    repaint();
    const WindowPicture fresh = FramePicture(edit);
    // If the text were not painted, the old and new pictures would be alike and the next check
    // would pass without proving anything.
    ASSERT_FALSE(fresh == before) << "the text is part of the disabled edit's picture";
    EXPECT_TRUE(shown == fresh) << "the new text shows as soon as it is set";
    UnlinkScrollWnd(edit, true, false, wrapper);
}
