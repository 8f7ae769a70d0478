// The class library's tool bar wrapped: painted from the skin through the
// bar's custom-draw events, its own handlers kept, the mouse followed on a
// bar that is not flat, and the standard look back when the skin goes.
#include <gtest/gtest.h>

#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxBarWnd.h"
#include "skin/subclass/vxControlWrappers.h"
#include "ControlHost.h"
#include "tests/classlib/controls/Driver.h"

namespace {

// Two 16 x 16 images: a red and a blue square, see-through around them.
TImageList* MakeImages(TComponent* owner)
{
    auto* images = New<TImageList>(owner);
    // The words are alpha, red, green, blue from the top byte down, so 0xFFC81E1E is an opaque red
    // that a picture without alpha shows as 0xC81E1E.
    for (Cardinal c : {0xFFC81E1Eu, 0xFF1E1EC8u}) {
        TBitmap square;
        square.SetPixelFormat(pf32bit);
        square.SetSize(16, 16);
        // Coordinates 2 to 13 take the colour both ways, 12 x 12 = 144 opaque pixels. The painting
        // test counts exactly these, so the square's size and that count must change together.
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                static_cast<Cardinal*>(square.ScanLine(y))[x] = x >= 2 && x < 14 && y >= 2 && y < 14 ? c : 0;
        images->Add(&square);
    }
    return images;
}

// A shown form with a tool bar: "Открыть", a separator, "Сохранить" (a
// check button, down), "Печать" (disabled) and "Ещё" (a drop-down button).
struct BarForm {
    // The members are initialised in this order: the form has to exist before the images and the
    // bar, which take it as their owner.
    TForm* form = TCustomForm::Create<TForm>(Application);
    TImageList* images = MakeImages(form);
    TToolBar* bar = New<TToolBar>(form);
    TToolButton* buttons[5] = {};
    // Made at the end of the constructor and deleted in the destructor ahead of the form.
    TsCommonData* data = nullptr;

    // The left edge is a parameter so that two forms can stand side by side, as the gallery needs.
    explicit BarForm(int x, bool captions = true)
    {
        form->SetBounds(x, 100, 300, 120);
        bar->SetParent(form);
        bar->SetImages(images);
        bar->SetShowCaptions(captions);
        const char* captionsOf[] = {"Открыть", "", "Сохранить", "Печать", "Ещё"};
        for (int i = 0; i < 5; ++i) {
            TToolButton* b = New<TToolButton>(form);
            buttons[i] = b;
            b->SetParent(bar);
            b->SetCaption(captionsOf[i]);
            // Even buttons get image 0, the red square, and odd ones image 1, the blue one.
            // Buttons 0, 2 and 4 are therefore those in which the tests look for red.
            b->SetImageIndex(i % 2 == 0 ? 0 : 1);
        }
        buttons[1]->SetStyle(tbsSeparator);
        buttons[2]->SetStyle(tbsCheck);
        buttons[2]->SetDown(true);
        buttons[3]->SetEnabled(false);
        buttons[4]->SetStyle(tbsDropDown);
        // Arranged after styles, captions and images are all set, and before the form shows, so
        // that Place() gives final positions.
        bar->ArrangeControls();
        form->Show();
        data = new TsCommonData(bar, true);
    }
    ~BarForm()
    {
        // The link was made for the bar, so it goes first; freeing the form takes the components
        // it owns along.
        delete data;
        form->Free();
    }
    HWND Bar() const { return bar->Handle(); }
    // The bounds are relative to the bar, the buttons' parent, so the rectangle serves both for
    // counting in a picture of the bar and for mouse messages sent to it.
    RECT Place(int i) const
    {
        const TRect r = buttons[i]->BoundsRect();
        return RECT{r.Left, r.Top, r.Right, r.Bottom};
    }
};

void SkinCommand(HWND wnd, Word command, TsSkinManager* manager)
{
    // Sent, not posted: the command has been carried out when the call returns, and a test can
    // check its effect on the next line.
    SendMessageA(wnd, SkinCommandMessage, SkinCommandWParam(command), reinterpret_cast<LPARAM>(manager));
}

// Counts the custom-draw calls that reach the bar's own handlers.
struct OwnHandlers : TObject {
    // Both counters run on until a test sets them back to zero.
    int bar = 0, buttons = 0;
    void Bar(TToolBar*, const TRect&, TCustomDrawStage, bool&) { ++bar; }
    void Button(TToolBar*, TToolButton*, TCustomDrawState, TCustomDrawStage, TTBCustomDrawFlags&, bool&) { ++buttons; }
    // Builds a new event at each call. Two of them compare equal because object and method are the
    // same, which is how the tests recognise the bar's own handler.
    TTBAdvancedCustomDrawEvent BarEvent() { return TTBAdvancedCustomDrawEvent(this, &OwnHandlers::Bar); }
    TTBAdvancedCustomDrawBtnEvent ButtonEvent() { return TTBAdvancedCustomDrawBtnEvent(this, &OwnHandlers::Button); }
};

TEST(ToolBarVCLWrapper, PaintsBarAndButtonsFromTheSkinAndGivesTheStandardLookBack)
{
    BarForm f(100);
    // Taken before wrapping: this is the picture that removing the skin and unwrapping must
    // reproduce.
    const WindowPicture standard = Shows(f.Bar());
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, dynamic_cast<TvxToolBarVCLWnd*>(wrapper)) << "the class library's bar by its control";
    EXPECT_EQ(f.data->SkinSection(), "TOOLBAR");
    const WindowPicture skinned = Shows(f.Bar());
    EXPECT_FALSE(skinned == standard) << Differences(skinned, standard);
    // The standard look must hold none of the skin's bar colour, or the counts below would prove
    // nothing.
    EXPECT_EQ(0, CountColor(standard, Rgb(ToolBarColor)));
    // From the right edge of the last button to the end of the bar, at full height: no button
    // covers this part.
    const RECT behind{f.buttons[4]->Left() + f.buttons[4]->Width(), 0, skinned.width, skinned.height};
    // The count equals the area, so each pixel of the rectangle has to be the section's colour.
    EXPECT_EQ(CountColor(skinned, Rgb(ToolBarColor), &behind),
              (behind.right - behind.left) * (behind.bottom - behind.top))
        << "the bar's section behind the buttons";
    const RECT separator = f.Place(1);
    EXPECT_EQ(CountColor(skinned, Rgb(ToolBarColor), &separator),
              (separator.right - separator.left) * (separator.bottom - separator.top))
        << "a separator shows the bar behind it";
    for (int i : {0, 2, 3, 4}) {
        const RECT place = f.Place(i);
        // Less than four rows' worth of the bar's colour may remain: in a button 50 pixels wide,
        // fewer than 200 pixels.
        EXPECT_LT(CountColor(skinned, Rgb(ToolBarColor), &place), (place.right - place.left) * 4)
            << "button " << i << " painted from the tool-button section";
        if (i != 3) { // the disabled one is blended
            // All 144 pixels in the exact colour, so the image is neither cut, scaled nor blended,
            // on the pressed check button too.
            EXPECT_EQ(12 * 12, CountColor(skinned, 0xC81E1E, &place)) << "button " << i << " shows its red image";
        }
    }
    // The skin taken away as the manager does it, and given again.
    SkinCommand(f.Bar(), SKC_REMOVESKIN, skin.manager.get());
    // The bar had no handlers before it was wrapped, so empty events are what it gets back.
    EXPECT_FALSE(f.bar->OnAdvancedCustomDraw);
    EXPECT_FALSE(f.bar->OnAdvancedCustomDrawButton);
    EXPECT_TRUE(Shows(f.Bar()) == standard) << Differences(Shows(f.Bar()), standard);
    SkinCommand(f.Bar(), SKC_APPLYSKIN, skin.manager.get());
    EXPECT_TRUE(Shows(f.Bar()) == skinned) << Differences(Shows(f.Bar()), skinned);

    // The skin is applied again at this point, so unwrapping has to undo it by itself, without a
    // remove command before it.
    Unwrap(wrapper);
    EXPECT_TRUE(Shows(f.Bar()) == standard) << "unwrapped, exactly the standard look: " << Differences(Shows(f.Bar()), standard);
    EXPECT_FALSE(f.bar->OnAdvancedCustomDraw);
}

TEST(ToolBarVCLWrapper, KeepsTheBarsOwnCustomDrawHandlers)
{
    BarForm f(100);
    OwnHandlers own;
    // Set before wrapping, so that the wrapper finds them on the bar and has something to keep.
    f.bar->OnAdvancedCustomDraw = own.BarEvent();
    f.bar->OnAdvancedCustomDrawButton = own.ButtonEvent();
    ControlsManager skin;
    TvxMainWnd* wrapper = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_FALSE(f.bar->OnAdvancedCustomDraw == own.BarEvent()) << "the skin draws the bar";
    Settle(f.form->Handle());
    // Painting still due from showing and wrapping is settled first; counts from then on belong to
    // the picture taken next.
    own.bar = own.buttons = 0;
    Shows(f.Bar());
    EXPECT_EQ(0, own.bar);
    EXPECT_EQ(0, own.buttons);

    // While the skin is off, the bar's handlers draw as before.
    skin->SkinData->IsActive = false;
    // Just the flag has changed, no command was sent, so the calls counted here show that an
    // inactive skin lets the bar's handlers be reached.
    Shows(f.Bar());
    EXPECT_GT(own.bar, 0);
    EXPECT_GT(own.buttons, 0);
    skin->SkinData->IsActive = true;

    SkinCommand(f.Bar(), SKC_REMOVESKIN, skin.manager.get());
    EXPECT_TRUE(f.bar->OnAdvancedCustomDraw == own.BarEvent()) << "given back when the skin goes";
    EXPECT_TRUE(f.bar->OnAdvancedCustomDrawButton == own.ButtonEvent());
    SkinCommand(f.Bar(), SKC_APPLYSKIN, skin.manager.get());
    // This apply meets the wrapper's own event on the bar. Kept as the bar's, it would be given
    // back on unwrapping, and the bar would call a wrapper that is gone.
    SkinCommand(f.Bar(), SKC_APPLYSKIN, skin.manager.get());
    EXPECT_FALSE(f.bar->OnAdvancedCustomDraw == own.BarEvent());
    Unwrap(wrapper);
    EXPECT_TRUE(f.bar->OnAdvancedCustomDraw == own.BarEvent()) << "given back when the wrapper goes, a second apply "
                                                                  "not taken for the bar's own";
    EXPECT_TRUE(f.bar->OnAdvancedCustomDrawButton == own.ButtonEvent());
}

TEST(ToolBarVCLWrapper, CaptionsBelowImagesShowWhole)
{
    // The bar sizes its buttons for its captions in the system's dialog
    // font; a caption written in a larger font of the bar would be cut at
    // the button's edges ("Сохранить" lost its first and last letters).
    WindowPicture pictures[2];
    for (int i = 0; i < 2; ++i) {
        BarForm f(100);
        // The font size is the one difference between the two rounds, each of which has its own
        // form and skin.
        f.bar->Font()->SetSize(i == 0 ? 8 : 16);
        ControlsManager skin;
        TvxMainWnd* wrapper = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
        pictures[i] = Shows(f.Bar());
        Unwrap(wrapper);
    }
    // Equal pictures mean that the bar's font size has no say in the skinned look, neither in the
    // captions nor in the buttons' sizes.
    EXPECT_TRUE(pictures[0] == pictures[1]) << Differences(pictures[0], pictures[1]);
}

TEST(ToolBarVCLWrapper, LetsGoOfTheBarWhenItsWindowGoes)
{
    BarForm f(100);
    OwnHandlers own;
    f.bar->OnAdvancedCustomDraw = own.BarEvent();
    ControlsManager skin;
    auto* wrapper = dynamic_cast<TvxToolBarVCLWnd*>(MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true));
    ASSERT_NE(nullptr, wrapper);
    // A window made anew: the bar lives on with its own handler.
    f.bar->RecreateWnd();
    // Makes sure the new window exists, since the second half wraps the same bar again.
    f.bar->HandleNeeded();
    // The wrapper belonged to the old window. Its pointer is cleared although the bar itself still
    // lives.
    EXPECT_EQ(nullptr, wrapper->ToolBar);
    EXPECT_TRUE(f.bar->OnAdvancedCustomDraw == own.BarEvent());
    // Freed directly instead of through Unwrap, as the window it was put on no longer exists.
    wrapper->Free();

    // The bar freed before its wrapper: the wrapper touches it no more.
    wrapper = dynamic_cast<TvxToolBarVCLWnd*>(MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true));
    ASSERT_NE(nullptr, wrapper);
    // From here on neither f.bar nor f.Bar() may be used; the destructor of BarForm manages
    // without them.
    f.bar->Free();
    EXPECT_EQ(nullptr, wrapper->ToolBar);
    // The wrapper outlives the bar in a state marked as destroyed, and the test still has to free
    // it.
    EXPECT_TRUE(wrapper->Destroyed);
    wrapper->Free();
}

TEST(ToolBarVCLWrapper, KnowsTheButtonWhoseMenuIsOpen)
{
    BarForm f(100);
    auto* menu = New<TPopupMenu>(f.form);
    auto* item = New<TMenuItem>(menu);
    item->SetCaption("Пункт");
    menu->Items()->Add(item);
    f.buttons[4]->SetDropdownMenu(menu);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
    auto* wrapper = dynamic_cast<TvxToolBarVCLWnd*>(w);
    ASSERT_NE(nullptr, wrapper);
    TToolButton* whileOpen = nullptr;
    // Set up before the click, because Click() does not return while the menu is open. The
    // function answers false until a menu window, class #32768, is found, and is then tried again.
    driver::Until([&] {
        if (!FindWindowA("#32768", nullptr))
            return false;
        // The value is copied while the menu is open, since the wrapper clears it after closing;
        // the check itself waits until Click() is back.
        whileOpen = wrapper->DropDownButton;
        // Closes the menu, without which the click below would wait for a user.
        EndMenu();
        return true;
    });
    f.buttons[4]->Click();
    EXPECT_EQ(whileOpen, f.buttons[4]) << "told by TBN_DROPDOWN";
    // The field is cleared by a message that arrives later, so messages are pumped until it is
    // null.
    EXPECT_TRUE(driver::PumpUntil([&] { return wrapper->DropDownButton == nullptr; })) << "the closed message";

    // A skin change lets go of it too.
    NMTOOLBARA nm{};
    // Notification codes are negative numbers while the field is unsigned, hence the cast.
    nm.hdr.code = static_cast<UINT>(TBN_DROPDOWN);
    nm.iItem = 4;
    SendMessageA(f.Bar(), CN_NOTIFY, 0, reinterpret_cast<LPARAM>(&nm));
    // Checks that the field is set before the refresh; otherwise the null after it would say
    // nothing.
    EXPECT_EQ(wrapper->DropDownButton, f.buttons[4]);
    SkinCommand(f.Bar(), SKC_REFRESH, skin.manager.get());
    EXPECT_EQ(wrapper->DropDownButton, nullptr);
    Unwrap(w);
}

TEST(ToolBarVCLWrapper, ADeletedButtonTakesTheHotIndexWithIt)
{
    BarForm f(100);
    // On a flat bar the wrapper leaves HotIndex at -1, and there would be nothing to lose.
    f.bar->SetFlat(false);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
    auto* wrapper = dynamic_cast<TvxToolBarVCLWnd*>(w);
    ASSERT_NE(nullptr, wrapper);
    const RECT last = f.Place(4);
    // The middle of the button in the bar's client coordinates. The message alone sets the index;
    // the real cursor stays where it is.
    SendMessageA(f.Bar(), WM_MOUSEMOVE, 0, MAKELPARAM((last.left + last.right) / 2, (last.top + last.bottom) / 2));
    ASSERT_EQ(wrapper->HotIndex, 4);
    // The pointer in f.buttons[4] is dead after this, so Place(4) may not be called again; its
    // rectangle was read above.
    f.buttons[4]->Free();
    EXPECT_EQ(wrapper->HotIndex, -1);
    Unwrap(w);
}

TEST(ToolBarVCLWrapper, ChildrenAskForTheBackdropPastTheBarsEdges)
{
    BarForm f(100);
    TEdgeBorders edges;
    edges.Include(ebLeft);
    edges.Include(ebTop);
    f.bar->SetEdgeBorders(edges);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
    TsBackdropQuery plain, asked;
    // Asked of the link directly, this is the answer without the bar's edges. The same question
    // sent to the window shows what the wrapper adds: from 0, 0 it becomes 2, 2.
    f.data->AnswerBackdropQuery(plain, 0, f.Bar());
    SendMessageA(f.Bar(), SkinCommandMessage, SkinCommandWParam(SKC_GETBG), reinterpret_cast<LPARAM>(&asked));
    EXPECT_EQ(asked.X, plain.X + 2) << "the client area starts past a two-pixel edge";
    EXPECT_EQ(asked.Y, plain.Y + 2);
    Unwrap(w);
}

TEST(ToolBarVCLWrapper, MarkedAndIndeterminateButtonsLookPressedAndIndeterminateOnesDisabled)
{
    WindowPicture looks[3];
    for (int i = 0; i < 3; ++i) {
        BarForm f(100);
        // Round 0 leaves the button plain, round 1 marks it and round 2 makes it indeterminate, so
        // each picture differs from the others in one property.
        f.buttons[0]->SetMarked(i == 1);
        f.buttons[0]->SetIndeterminate(i == 2);
        ControlsManager skin;
        TvxMainWnd* w = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
        looks[i] = Shows(f.Bar());
        Unwrap(w);
    }
    EXPECT_FALSE(looks[1] == looks[0]) << "marked differs from plain";
    // Compared with the marked look, not the plain one: being pressed alone would already differ
    // from plain, and the blending is what is left to show.
    EXPECT_FALSE(looks[2] == looks[1]) << "indeterminate is pressed and blended";
}

TEST(ToolBarVCLWrapper, FollowsTheMouseOnlyOnABarThatIsNotFlat)
{
    struct Case {
        bool flat;
        int hot; // HotIndex over the first button
        const char* what;
    };
    const Case cases[] = {
        {false, 0, "not flat: the wrapper follows the mouse"},
        {true, -1, "flat: the bar's own buttons follow it"},
    };
    for (const Case& c : cases) {
        BarForm f(100);
        f.bar->SetFlat(c.flat);
        ControlsManager skin;
        TvxMainWnd* w = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
        auto* wrapper = dynamic_cast<TvxToolBarVCLWnd*>(w);
        ASSERT_NE(nullptr, wrapper);
        const RECT first = f.Place(0);
        // The corner of the screen lies outside the form, so the picture that follows has no
        // button under the mouse.
        SetCursorPos(0, 0);
        const WindowPicture before = Shows(f.Bar());
        // Moves the real cursor and sends the message for the same point, so that code asking for
        // either finds the mouse in one place. The message takes client coordinates, SetCursorPos
        // those of the screen.
        auto moveTo = [&](const RECT& r) {
            POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
            POINT screen = p;
            ClientToScreen(f.Bar(), &screen);
            SetCursorPos(screen.x, screen.y);
            SendMessageA(f.Bar(), WM_MOUSEMOVE, 0, MAKELPARAM(p.x, p.y));
        };
        moveTo(first);
        EXPECT_EQ(c.hot, wrapper->HotIndex) << c.what;
        if (c.hot >= 0) {
            EXPECT_FALSE(Shows(f.Bar()) == before) << c.what << ": the hot look";
        }
        moveTo(f.Place(3));
        // The index keeps its former value: on the bar that is not flat it stays 0, becoming
        // neither 3 nor -1.
        EXPECT_EQ(c.hot, wrapper->HotIndex) << c.what << ": a disabled button does not take it";
        moveTo(f.Place(1));
        EXPECT_EQ(-1, wrapper->HotIndex) << c.what << ": a separator is no button";
        // The separator has already cleared the index, so the mouse goes back to a button to give
        // the leave message something to clear.
        moveTo(first);
        // The cursor is moved off before the message, or a query for its position would still find
        // it over the bar.
        SetCursorPos(0, 0); // the mouse leaves the bar for good
        SendMessageA(f.Bar(), WM_MOUSELEAVE, 0, 0);
        EXPECT_EQ(-1, wrapper->HotIndex) << c.what;
        EXPECT_TRUE(Shows(f.Bar()) == before) << c.what << ": " << Differences(Shows(f.Bar()), before);
        Unwrap(w);
    }
}

// The class library's tool bar and another library's combo box, standard
// on the left and under the skin with plain-coloured sections on the
// right, land in build/skin-subclass-toolbar.png.
TEST(ToolBarVCLWrapper, GalleryStandardAndSkinned)
{
    BarForm standard(20), skinned(340);
    // Plain edits stand in for the other library's combo box.
    TEdit* combos[2] = {New<TEdit>(standard.form), New<TEdit>(skinned.form)};
    for (TEdit* combo : combos) {
        combo->SetParent(combo->Owner() == standard.form ? standard.form : skinned.form);
        combo->SetBounds(10, 50, 200, 22);
        combo->SetText("Пенсионный фонд");
    }
    ControlsManager skin;
    TvxMainWnd* bar = MakeControlWrapper(skinned.Bar(), skinned.data, skin.manager.get(), "", true);
    // Declared after the forms and the skin, so it is destroyed before them; the wrapper that uses
    // it is taken off at the end of the test.
    TsCommonData comboData(combos[1], true);
    TvxMainWnd* combo = TvxWWComboBoxWnd::CreateForCombo(combos[1], true, "EDIT", skin.manager.get(), &comboData);
    // The width is that of one form. A height of 90 takes in the bar and the edit, which ends at
    // 50 + 22 = 72.
    const int w = 300, h = 90;
    std::unique_ptr<TBitmap> picture(CreateBitmap32(2 * w + 8, h));
    FillRect32(picture.get(), TRect(0, 0, picture->Width(), picture->Height()), clWhite, 255);
    int x = 0;
    for (TForm* form : {standard.form, skinned.form}) {
        Settle(form->Handle());
        HDC dc = GetDC(form->Handle());
        BitBlt(picture->Canvas()->Handle(), x, 0, w, h, dc, 0, 0, SRCCOPY);
        ReleaseDC(form->Handle(), dc);
        // The second form starts at 300 + 8 = 308, leaving a white gap of 8 pixels.
        x += w + 8;
    }
    // GDI copies do not keep a meaningful alpha, so each pixel is made opaque before it goes into
    // the PNG.
    for (int y = 0; y < picture->Height(); ++y)
        for (int i = 0; i < picture->Width(); ++i)
            static_cast<std::uint32_t*>(picture->ScanLine(y))[i] |= 0xFF000000;
    String path = XMLT_SUBCLASS_PICTURE;
    // Replaces the last four characters, so the path has to end in a dot and a three-letter
    // extension.
    path.replace(path.size() - 4, 4, "-toolbar.png");
    WriteFileBytes(path, PngBytes(*picture));
    EXPECT_GT(CountColor(TakePicture(skinned.Bar(), true), Rgb(ToolBarColor)), 1000);
    Unwrap(combo);
    Unwrap(bar);
}

} // namespace

TEST(ToolBarVCLWrapper, MessagesItPassesOnKeepTheLinksFlags)
{
    // The bar's own handling is not all: the common skinned window
    // procedure sees what the wrapper passes on, and keeps the link right.
    BarForm f(100);
    ControlsManager skin;
    TvxMainWnd* w = MakeControlWrapper(f.Bar(), f.data, skin.manager.get(), "", true);
    ASSERT_NE(nullptr, dynamic_cast<TvxToolBarVCLWnd*>(w));
    // Both flags are set by hand, so that disabling the bar has something to clear.
    f.data->MouseInside = true;
    f.data->HasFocus = true;
    f.bar->SetEnabled(false);
    EXPECT_FALSE(f.data->MouseInside) << "disabling forgets the mouse";
    EXPECT_FALSE(f.data->HasFocus);
    f.bar->SetEnabled(true);
    // Cleared first, so that the true found below can come from hiding the bar alone.
    f.data->BackgroundChanged = false;
    f.bar->SetVisible(false);
    EXPECT_TRUE(f.data->BackgroundChanged) << "hidden: its picture is to be made again";
    Unwrap(w);
}
