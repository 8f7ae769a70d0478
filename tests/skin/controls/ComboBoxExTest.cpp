// The skinned extended combo box: without a skin the platform's control to
// the pixel, its read-only mode, and under the demo skin (with the combo
// box's sections) its frame, button and current item painted from the skin
// in each state, its list items drawn by the control with their indents, the
// dropped list wrapped, and the platform's look given back when the skin
// goes.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "skin/controls/sComboBoxes.h"
#include "skin/controls/vxShellCombo.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sDrawUtils.h"
#include "skin/engine/sSkinManager.h"
#include "tests/classlib/controls/Driver.h"
#include "tests/common/ClassIdentity.h"
#include "ControlPictures.h"
#include "DemoSkinSession.h"
#include "GoldenPictures.h"

#include <commctrl.h>

namespace {

// Compares pictures of the control with a standard one beside it, with golden pictures, or by
// looking for these solid colours, which mark where an item's image was painted. The fixture fills
// a combo box with four items, selects the third and parks the focus on another control; a test
// then applies the skin itself, if it needs one. Input goes to the inner combo box, while pictures
// are taken of the outer control or of the separate list window. Pointer, focus and style all
// change the look, so tests put them back between pictures.
constexpr std::uint32_t kImageColours[] = {0xD02020, 0x20A020, 0x2040D0};

// Solid 16 x 16 pictures, one per colour.
HIMAGELIST MakeImages()
{
    // The caller owns the returned list and has to destroy it.
    HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 3, 0);
    for (std::uint32_t colour : kImageColours) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 16;
        info.bmiHeader.biHeight = -16;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP bmp = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        auto* p = static_cast<std::uint32_t*>(bits);
        // 256 is 16 x 16 pixels; the top byte makes each one opaque in a 32-bit image list.
        for (int i = 0; i < 256; ++i)
            p[i] = 0xFF000000 | colour;
        // The image list keeps its own copy of the pixels, so the bitmap can be deleted right
        // after.
        ImageList_Add(list, bmp, nullptr);
        DeleteObject(bmp);
    }
    return list;
}

// Tests rely on this order: item 1 is "2024" and item 2 has image 2 and indent 2, while item 0 has
// image 0 and no indent.
void Fill(TCustomComboBoxEx* combo)
{
    const struct {
        const char* caption;
        int image, indent;
    } items[] = {{"Пачки", 0, 0}, {"2024", 1, 1}, {"Январь", 2, 2}, {"Архив", 0, 0}};
    for (const auto& i : items) {
        TComboExItem item;
        item.Caption = i.caption;
        item.ImageIndex = i.image;
        item.Indent = i.indent;
        combo->AddItem(item);
    }
}

// The first column, from left, holding the colour in the row; -1 for none.
int FirstColumnOf(const WindowPicture& p, int y, std::uint32_t colour)
{
    // The match is exact, so a pixel blended with a highlight is passed over.
    for (int x = 0; x < p.width; ++x)
        if (p.At(x, y) == colour)
            return x;
    return -1;
}

// Counts the pixels that differ, or gives -1 when the sizes do. A check for 0 therefore covers the
// size too, and a check for "not 0" also passes on a mere change of size.
int Differing(const WindowPicture& a, const WindowPicture& b)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += a.At(x, y) != b.At(x, y);
    return n;
}

class SkinnedComboBoxEx : public testing::Test {
protected:
    void SetUp() override
    {
        // The images come first because Make hands them to the combo box.
        images = MakeImages();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(80, 80, 420, 300);
        other = new TEdit(form);
        other->SetParent(form);
        other->SetBounds(10, 200, 80, 21);
        combo = Make<TsComboBoxEx>(10, 10);
        form->Show();
        SetForegroundWindow(form->Handle());
        // With the focus elsewhere, the first pictures show the combo box unfocused.
        other->SetFocus();
        Application->ProcessMessages();
    }
    void TearDown() override
    {
        // The form goes before the image list, because its combo boxes still use the handle.
        form->Free();
        ImageList_Destroy(images);
    }
    // Builds the skinned and the standard control by the same steps, so a difference between their
    // pictures comes from the class and not from the setup.
    template <class C>
    C* Make(int x, int y)
    {
        auto* c = New<C>(form);
        c->SetParent(form);
        c->SetStyle(csExDropDownList);
        c->SetBounds(x, y, 180, 24);
        c->SetImages(images);
        Fill(c);
        // The selection follows Fill, since item 2 has to exist before it can be selected.
        c->SetItemIndex(2);
        return c;
    }
    WindowPicture Picture(TWinControl* c)
    {
        // The control is made of nested windows, so the children and the frame are repainted along
        // with it; the messages pumped afterwards let posted work finish before the capture.
        RedrawWindow(c->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        Application->ProcessMessages();
        return CapturePicture(c->Handle(), true);
    }
    // The dropped list's picture (the list left open).
    WindowPicture DroppedList(HWND& list)
    {
        // The open list follows the mouse: keep it away.
        SetCursorPos(1, 1);
        combo->SetDroppedDown(true);
        Application->ProcessMessages();
        COMBOBOXINFO info{};
    // GetComboBoxInfo fails unless the structure's size is filled in.
    info.cbSize = sizeof info;
        GetComboBoxInfo(combo->ComboHandle(), &info);
        // The list is a window of its own, so its handle is passed back for the tests to question.
        // They close the list themselves.
        list = info.hwndList;
        RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ERASE | RDW_UPDATENOW);
        Application->ProcessMessages();
        return CapturePicture(list, true);
    }

    // As a member the skin session outlives the form, which TearDown frees first.
    DemoSkinSession skin{"xmlt-comboex"};
    HIMAGELIST images = nullptr;
    TForm* form = nullptr;
    TEdit* other = nullptr;
    TsComboBoxEx* combo = nullptr;
};

} // namespace

TEST(SkinnedComboBoxExClasses, FormTextsFindThemByTheirOwnNames)
{
    for (TClass cls : {TsComboBoxEx::StaticClass(), TsShellComboBox::StaticClass(), TComboBoxEx::StaticClass()}) {
        ExpectClassIdentity(cls);
        EXPECT_EQ(cls, GetClass(cls->ClassName()));
    }
    // The two base classes are checked for their identity alone, not looked up by name.
    ExpectClassIdentity(TsCustomComboBoxEx::StaticClass());
    ExpectClassIdentity(TvxCustomShellComboBox::StaticClass());
}

TEST_F(SkinnedComboBoxEx, WithoutASkinItIsThePlatformsControl)
{
    auto* standard = Make<TComboBoxEx>(200, 10);
    Application->ProcessMessages();
    EXPECT_FALSE(combo->SkinData()->IsSkinned());
    const WindowPicture mine = Picture(combo), theirs = Picture(standard);
    EXPECT_EQ(0, Differing(mine, theirs)) << "the same pixels as the standard control beside it";
    EXPECT_EQ(nullptr, combo->ListWrapper());

    // Dropped, its list is the platform's too: the pictures keep their colours.
    HWND list = nullptr;
    const WindowPicture dropped = DroppedList(list);
    EXPECT_EQ(nullptr, combo->ListWrapper()) << "no wrapper without a skin";
    // Row 11 has to cross the 16-pixel picture of the first item; its colour would be missing if
    // the list were drawn without images.
    EXPECT_NE(-1, FirstColumnOf(dropped, 3 + 8, kImageColours[0])) << "the first item's picture";
    combo->SetDroppedDown(false);
}

TEST_F(SkinnedComboBoxEx, ReadOnlyIgnoresKeysPastingAndDroppingButTakesTheFocus)
{
    // The keys and clicks go to the inner combo box, the window that handles them.
    HWND inner = combo->ComboHandle();
    ASSERT_NE(nullptr, inner);
    const RECT button{combo->ButtonRect().Left, 2, combo->ButtonRect().Right, combo->ClosedHeight() - 2};
    // The middle of the button, packed as the mouse message carries it.
    const LPARAM onButton = MAKELPARAM((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    struct Action {
        const char* name;
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    } actions[] = {
        {"down arrow", WM_KEYDOWN, VK_DOWN, 0},
        {"page up", WM_KEYDOWN, VK_PRIOR, 0},
        {"home", WM_KEYDOWN, VK_HOME, 0},
        {"a letter", WM_CHAR, 'A', 0},
        {"F4", WM_KEYDOWN, VK_F4, 0},
        {"Alt+Down", WM_SYSKEYDOWN, VK_DOWN, 1 << 29},
        {"paste", WM_PASTE, 0, 0},
        {"a click on the button", WM_LBUTTONDOWN, MK_LBUTTON, onButton},
    };
    // Writable, each action changes the selection or drops the list.
    for (const Action& a : actions) {
        // Item 2 of four leaves room to move both up and down, so an action that works shows as a
        // change.
        combo->SetItemIndex(2);
        SendMessageA(inner, a.msg, a.wParam, a.lParam);
        const bool changed = combo->ItemIndex() != 2 || combo->DroppedDown();
        // The paste and the letter are sent as well, but need not change a writable list.
        if (a.msg != WM_PASTE && a.msg != WM_CHAR) {
            EXPECT_TRUE(changed) << a.name << " works on a writable box";
        }
        combo->SetDroppedDown(false);
        // The press gets its release, so it does not carry over into the next round.
        if (a.msg == WM_LBUTTONDOWN)
            SendMessageA(inner, WM_LBUTTONUP, 0, a.lParam);
        Application->ProcessMessages();
    }
    // The focus is moved away first. The click comes last in the table, so finding the focus on
    // the inner window afterwards shows that a read-only box still accepts it.
    other->SetFocus();
    combo->SetReadOnly(true);
    for (const Action& a : actions) {
        combo->SetItemIndex(2);
        SendMessageA(inner, a.msg, a.wParam, a.lParam);
        Application->ProcessMessages();
        EXPECT_EQ(2, combo->ItemIndex()) << a.name;
        EXPECT_FALSE(combo->DroppedDown()) << a.name;
    }
    EXPECT_EQ(inner, GetFocus()) << "the click still focused the control";

    // The drop-down style's edit line takes no typing either.
    combo->SetStyle(csExDropDown);
    combo->SetItemIndex(1);
    // Asked for after the change of style, because a drop-down list has no edit line.
    HWND edit = combo->EditHandle();
    ASSERT_NE(nullptr, edit);
    SetFocus(edit);
    SendMessageA(edit, WM_CHAR, 'x', 0);
    EXPECT_EQ("2024", combo->Text());
}

TEST_F(SkinnedComboBoxEx, UnderTheDemoSkinAndBack)
{
    // Taken before the skin is applied, to serve at the end as the look that must come back.
    const WindowPicture plain = Picture(combo);
    skin.Apply(nullptr, true);
    ASSERT_TRUE(combo->SkinData()->IsSkinned(true));
    struct Case {
        const char* name;
        void (*enter)(TsComboBoxEx*);
    } cases[] = {
        {"comboex-normal", [](TsComboBoxEx*) {}},
        {"comboex-focused", [](TsComboBoxEx* c) { c->SetFocus(); }},
        {"comboex-hot",
         [](TsComboBoxEx* c) {
             POINT p{20, 10};
             ClientToScreen(c->Handle(), &p);
             // The real pointer is moved as well as the message sent, so the two agree if the
             // control asks where the pointer is.
             SetCursorPos(p.x, p.y);
             SendMessageA(c->ComboHandle(), WM_MOUSEMOVE, 0, MAKELPARAM(20, 10));
         }},
        {"comboex-disabled", [](TsComboBoxEx* c) { c->SetEnabled(false); }},
        {"comboex-dropdown", [](TsComboBoxEx* c) { c->SetStyle(csExDropDown); }},
    };
    for (const Case& c : cases) {
        c.enter(combo);
        const WindowPicture picture = Picture(combo);
        EXPECT_NE(0, Differing(plain, picture)) << c.name;
        const String failure = CompareWithGolden(picture, c.name);
        EXPECT_TRUE(failure.empty()) << failure;
        // Each state is undone before the next case, otherwise a disabled or focused look would
        // add to the following picture.
        combo->SetEnabled(true);
        other->SetFocus();
        combo->SetStyle(csExDropDownList);
        SetCursorPos(1, 1);
        // Tells the control directly that the mouse left, without waiting for the system to
        // notice.
        combo->Perform(CM_MOUSELEAVE, 0, 0);
        Application->ProcessMessages();
        EXPECT_FALSE(combo->SkinData()->MouseInside) << c.name << ": the mouse has left";
    }
    skin.Manager()->DeactivateSkin();
    Application->ProcessMessages();
    EXPECT_EQ(0, Differing(plain, Picture(combo))) << "the platform's look again";
}

TEST_F(SkinnedComboBoxEx, SkinnedListItemsAreDrawnByTheControlWithTheirIndents)
{
    skin.Apply(nullptr, true);
    HWND list = nullptr;
    const WindowPicture dropped = DroppedList(list);
    ASSERT_NE(nullptr, combo->ListWrapper()) << "the dropped list is wrapped";
    RECT r0{}, r2{};
    SendMessageA(list, LB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&r0));
    SendMessageA(list, LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&r2));
    POINT origin{0, 0};
    ClientToScreen(list, &origin);
    RECT wr{};
    GetWindowRect(list, &wr);
    // Item rectangles count from the client area, the picture from the window's corner. With the
    // window at (100, 200) and its client area at (101, 201), both offsets are 1 and item row 8 is
    // picture row 9.
    const int dx = origin.x - wr.left, dy = origin.y - wr.top;
    const int x0 = FirstColumnOf(dropped, dy + (r0.top + r0.bottom) / 2, kImageColours[0]);
    const int x2 = FirstColumnOf(dropped, dy + (r2.top + r2.bottom) / 2, kImageColours[2]);
    ASSERT_NE(-1, x0);
    ASSERT_NE(-1, x2);
    EXPECT_EQ(dx, x0) << "the picture at the item's left";
    // The pictures are solid, so their first columns are their left edges; 20 pixels for indent 2
    // makes 10 for each level.
    EXPECT_EQ(20, x2 - x0) << "indent 2 moves the item 20 pixels right";
    const String failure = CompareWithGolden(dropped, "comboex-list");
    EXPECT_TRUE(failure.empty()) << failure;
    combo->SetDroppedDown(false);
    Application->ProcessMessages();

    skin.Manager()->DeactivateSkin();
    // Checked without pumping messages: the wrapper must be gone by the time DeactivateSkin
    // returns.
    EXPECT_EQ(nullptr, combo->ListWrapper()) << "the wrapper goes with the skin";
}

// The edit area the system asks the control to draw stands on the control's
// own picture, as it does in the cache, not on the list's colour.
TEST_F(SkinnedComboBoxEx, TheEditAreaDrawnForTheSystemStandsOnTheCache)
{
    skin.Apply(nullptr, true);
    ASSERT_TRUE(combo->SkinData()->IsSkinned());
    combo->SkinData()->BackgroundChanged = true;
    // Rebuilt before the mark is painted, since a rebuild afterwards would wipe the mark out.
    combo->RebuildCache();
    const TRect area{4, 4, 60, 18};
    // A mark in the cache where the edit area lies.
    FillSolidRect(combo->SkinData()->CacheBitmap->Canvas()->Handle(), area, 0x563412);
    const WindowPicture drawn = DrawnPicture(combo->Width(), combo->Height(), [&](HDC dc) {
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_COMBOBOX;
        di.itemID = static_cast<UINT>(-1); // no item: the area's ground alone
        di.itemState = ODS_COMBOBOXEDIT;
        di.hwndItem = combo->ComboHandle();
        di.hDC = dc;
        di.rcItem = {area.Left, area.Top, area.Right, area.Bottom};
        // The answer 1 tells the system that the item was drawn.
        EXPECT_EQ(1, combo->Perform(WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&di)));
    });
    // The mark was given as a COLORREF, blue in the high byte: 0x563412 is red 0x12, green 0x34,
    // blue 0x56, which a picture reads as 0x123456. The point tested, (14, 9), lies inside the
    // area.
    EXPECT_EQ(0x123456u, drawn.At(area.Left + 10, area.Top + 5));
}

TEST_F(SkinnedComboBoxEx, TheSimpleStyleHasNoButton)
{
    skin.Apply(nullptr, true);
    combo->SetStyle(csExSimple);
    // The simple style keeps its list open below the edit line, hence the height of 120.
    combo->SetBounds(10, 10, 180, 120);
    Application->ProcessMessages();
    EXPECT_EQ(0, combo->ButtonWidth());
    combo->SkinData()->BackgroundChanged = true;
    combo->RebuildCache();
    // The cache covers the edit part and not the list: an item height of 16 gives 24, not 120.
    EXPECT_EQ(combo->ItemHeight() + 8, combo->SkinData()->CacheBitmap->Height());
    combo->SetStyle(csExDropDownList);
    combo->SetShowButton(false);
    EXPECT_EQ(0, combo->ButtonWidth());
    combo->SetShowButton(true);
    // The button is as wide as the system's vertical scroll bar, so the expected value follows the
    // user's settings.
    EXPECT_EQ(GetSystemMetrics(SM_CXVSCROLL), combo->ButtonWidth());
}
