// The preview's small controls: colour mixing and the font box with its
// recent fonts kept in the registry.
#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Messages.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include <commctrl.h>
#include "report/engine/qvbCtrls.h"
#include "report/engine/qvbDock.h"
#include "tests/report/model/HostTools.h"
#include "classlib/core/Format.h"
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include <cstdlib>
#include <functional>

TEST(PreviewControls, MixSystemColorsWeighsThePercentageOfTheFirst)
{
    struct Case {
        TColor a, b;
        int percent;
        TColor expected;
    } cases[] = {
        {clWhite, clBlack, 30, static_cast<TColor>(0x4D4D4D)},
        {clWhite, clBlack, 0, clBlack},
        {static_cast<TColor>(0x0000FF), static_cast<TColor>(0xFF0000), 50, static_cast<TColor>(0x800080)},
        // From 100 on the share is per mille.
        {clWhite, clBlack, 500, static_cast<TColor>(0x808080)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MixSystemColors(c.a, c.b, c.percent), c.expected) << c.percent;
    EXPECT_EQ(MixSystemColors(clWindow, clWindow, 30), static_cast<TColor>(ColorToRGB(clWindow)));
}

namespace {
// A picture of the screen's area from the top left of one window to the
// bottom right of another, taken by the host's screen grabber into the
// folder XMLT_PICTURE_DIR names (a Unix path), for looking at by eye.
void SavePicture(HWND first, HWND last, const char* file)
{
    const char* dir = std::getenv("XMLT_PICTURE_DIR");
    if (!dir)
        return;
    for (HWND w : {first, last})
        RedrawWindow(w, nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300);
    RECT a{}, b{};
    GetWindowRect(first, &a);
    GetWindowRect(last, &b);
    RunHostTool("import", Format("-window root -crop %dx%d+%d+%d ", static_cast<int>(b.right - a.left),
                                 static_cast<int>(b.bottom - a.top), static_cast<int>(a.left), static_cast<int>(a.top)) +
                              String(dir) + "/" + file);
}

const char* const kKey = "Software\\XMLTsavmironTests\\MRUFont";

String RegFont(int digit)
{
    char buffer[256] = {};
    DWORD size = sizeof(buffer) - 1;
    RegGetValueA(HKEY_CURRENT_USER, kKey, ("Font" + IntToStr(digit)).c_str(), RRF_RT_REG_SZ, nullptr, buffer, &size);
    return buffer;
}

void Choose(TqvbFontComboBox* box, int index)
{
    box->SetItemIndex(index);
    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), 0);
}
} // namespace

TEST(PreviewControls, FontBoxKeepsFiveRecentFontsNewestFirst)
{
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\XMLTsavmironTests");
    auto* box = New<TqvbFontComboBox>(nullptr);
    box->MRURegKey = String("\\") + kKey;
    box->ReloadFonts();
    ASSERT_GE(box->Items()->Count(), 6) << "too few fonts installed";
    EXPECT_EQ(box->RecentCount(), -1);
    std::vector<String> chosen;
    for (int i = 0; i < 6; ++i)
        chosen.push_back(box->Items()->Strings(i + 1));
    for (const String& name : chosen)
        Choose(box, box->Items()->IndexOf(name));
    EXPECT_EQ(box->RecentCount(), 4);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(box->Items()->Strings(i), chosen[5 - i]) << i;
        EXPECT_EQ(RegFont(i), chosen[5 - i]) << i;
    }
    // The third recent font moves to the top; the count stays.
    Choose(box, 2);
    EXPECT_EQ(box->RecentCount(), 4);
    EXPECT_EQ(box->Items()->Strings(0), chosen[3]);
    EXPECT_EQ(box->Items()->Strings(1), chosen[5]);
    EXPECT_EQ(box->Items()->Strings(2), chosen[4]);
    EXPECT_EQ(RegFont(0), chosen[3]);

    // A recent font that is not installed drops out on the next fill.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_WRITE, &key), ERROR_SUCCESS);
    const char missing[] = "Нет такого шрифта";
    RegSetValueExA(key, "Font4", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing), sizeof(missing));
    RegCloseKey(key);
    box->ReloadFonts();
    EXPECT_EQ(box->RecentCount(), 3);
    EXPECT_EQ(RegFont(4), "");
    EXPECT_EQ(box->Items()->Strings(0), chosen[3]);
    box->Free();
    RegDeleteTreeA(HKEY_CURRENT_USER, "Software\\XMLTsavmironTests");
}

namespace {
// Whether the 16 pixels wide room at (x, y) of dc shows glyph drawn at its
// left + 1 on background, or only background when glyph is nil.
bool ShowsGlyph(HDC dc, int x, int y, int height, TBitmap* glyph, COLORREF background)
{
    int top = glyph ? y + (height - glyph->Height()) / 2 : y;
    COLORREF clear = glyph ? ColorToRGB(glyph->TransparentColor()) : 0;
    for (int py = y; py < y + height; ++py)
        for (int px = x; px < x + 16; ++px) {
            COLORREF expected = background;
            int gx = px - x - 1, gy = py - top;
            if (glyph && gx >= 0 && gy >= 0 && gx < glyph->Width() && gy < glyph->Height()) {
                COLORREF g = GetPixel(glyph->Canvas()->Handle(), gx, gy);
                if (g != clear)
                    expected = g;
            }
            if (GetPixel(dc, px, py) != expected)
                return false;
        }
    return true;
}

// Draws item index of the box into a bitmap as the list does.
struct DrawnItem {
    static constexpr int w = 150, h = 16;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    DrawnItem(TqvbCustomComboBox* box, int index, bool selected)
    {
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_COMBOBOX;
        item.itemID = static_cast<UINT>(index);
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = selected ? ODS_SELECTED : 0;
        item.hwndItem = box->Handle();
        item.hDC = dc;
        item.rcItem = {0, 0, w, h};
        box->Perform(CN_DRAWITEM, 0, reinterpret_cast<NativeInt>(&item));
    }
    ~DrawnItem()
    {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
};
} // namespace

// The font box draws its items itself: a TrueType font behind its glyph,
// a font of neither kind behind an empty room of the same width, and shows
// the highlighted font in a popup beside it while its list is open.
TEST(PreviewControls, FontBoxDrawsItemsAndShowsTheSample)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(50, 50, 400, 200);
    auto* box = New<TqvbFontComboBox>(form);
    box->ShowMRU = false;
    box->SetBounds(10, 10, 150, 21);
    box->SetParent(form);
    form->Show();
    ASSERT_GT(box->Items()->Count(), 1);
    EXPECT_NE(GetWindowLongPtrA(box->Handle(), GWL_STYLE) & CBS_OWNERDRAWFIXED, 0);
    ASSERT_NE(box->TrueTypeGlyph, nullptr);
    ASSERT_NE(box->DeviceGlyph, nullptr);
    EXPECT_EQ(box->TrueTypeGlyph->Width(), 15);
    EXPECT_EQ(box->TrueTypeGlyph->Height(), 12);
    EXPECT_EQ(LoadGlyphBitmap("QVBNOSUCH_FNT"), nullptr);

    {
        DrawnItem drawn(box, 1, true);
        String name = box->Items()->Strings(1);
        EXPECT_EQ(box->SamplePopup->SamplePanel->Caption(), name);
        EXPECT_EQ(box->SamplePopup->SamplePanel->Font()->Name(), name);
    }
    struct Kind {
        const char* name;
        std::function<bool(int)> is;
        TBitmap* glyph;
    };
    const Kind kinds[] = {
        {"TrueType", [](int t) { return (t & TRUETYPE_FONTTYPE) != 0; }, box->TrueTypeGlyph},
        {"neither", [](int t) { return (t & (TRUETYPE_FONTTYPE | DEVICE_FONTTYPE)) == 0; }, nullptr},
    };
    for (const Kind& k : kinds) {
        int index = -1;
        for (int i = 0; i < box->Items()->Count() && index < 0; ++i)
            if (k.is(box->FontType(box->Items()->Strings(i))))
                index = i;
        if (index < 0) {
            // Every font may well be TrueType; there must be one of those.
            EXPECT_EQ(k.glyph, nullptr) << "no installed font of the kind " << k.name;
            continue;
        }
        for (bool selected : {false, true}) {
            DrawnItem drawn(box, index, selected);
            COLORREF background = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
            EXPECT_TRUE(ShowsGlyph(drawn.dc, 0, 0, DrawnItem::h, k.glyph, background)) << k.name << selected;
            bool textDrawn = false;
            for (int y = 0; y < DrawnItem::h; ++y)
                for (int x = 17; x < DrawnItem::w; ++x)
                    textDrawn = textDrawn || GetPixel(drawn.dc, x, y) != background;
            EXPECT_TRUE(textDrawn) << k.name << selected;
        }
    }

    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_DROPDOWN), 0);
    EXPECT_TRUE(IsWindowVisible(box->SamplePopup->Handle()));
    RECT popup, combo;
    GetWindowRect(box->SamplePopup->Handle(), &popup);
    GetWindowRect(box->Handle(), &combo);
    EXPECT_EQ(popup.left, combo.right + 1);
    EXPECT_EQ(popup.top, combo.bottom);
    box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_CLOSEUP), 0);
    EXPECT_FALSE(IsWindowVisible(box->SamplePopup->Handle()));
    form->Free();
}

// On screen the box shows the chosen font's glyph left of its name; a
// disabled box turns to the button face in a shadow frame with a grey
// arrow. A new font makes the lines as high as its text, or as the glyph
// and one pixel when the text is lower.
TEST(PreviewControls, FontBoxEditImageDisabledLookAndLineHeight)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(60, 60, 300, 120);
    auto* box = New<TqvbFontComboBox>(form);
    box->ShowMRU = false;
    box->SetBounds(10, 10, 150, 22);
    box->SetParent(form);
    form->Show();
    int trueType = -1;
    for (int i = 0; i < box->Items()->Count() && trueType < 0; ++i)
        if (box->FontType(box->Items()->Strings(i)) & TRUETYPE_FONTTYPE)
            trueType = i;
    ASSERT_GE(trueType, 0) << "no TrueType font installed";
    box->SetItemIndex(trueType);
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    HDC dc = GetWindowDC(box->Handle());
    EXPECT_TRUE(ShowsGlyph(dc, 3, 3, box->Height() - 6, box->TrueTypeGlyph, GetSysColor(COLOR_WINDOW)));
    ReleaseDC(box->Handle(), dc);

    box->SetEnabled(false);
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    dc = GetWindowDC(box->Handle());
    EXPECT_EQ(GetPixel(dc, 0, 0), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, box->Width() - 1, box->Height() - 1), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(GetPixel(dc, 1, 1), GetSysColor(COLOR_BTNFACE));
    int x = (box->ArrowWidth + 1) / 2 + box->Width() - box->ArrowWidth - 4, y = (box->Height() - 4) / 2 + 1;
    EXPECT_EQ(GetPixel(dc, x + 2, y + 2), GetSysColor(COLOR_GRAYTEXT));
    ReleaseDC(box->Handle(), dc);
    box->SetEnabled(true);

    struct Case {
        int fontHeight;
        bool textLower;
    };
    for (const Case& c : {Case{-6, true}, Case{-24, false}}) {
        box->Font()->SetHeight(c.fontHeight);
        int text = FontTextHeight(box->Font());
        ASSERT_EQ(text < box->TrueTypeGlyph->Height(), c.textLower) << c.fontHeight;
        int expected = c.textLower ? box->TrueTypeGlyph->Height() + 1 : text;
        EXPECT_EQ(box->ItemHeight(), expected) << c.fontHeight;
        EXPECT_EQ(SendMessageA(box->Handle(), CB_GETITEMHEIGHT, 0, 0), expected) << c.fontHeight;
    }
    // By eye: the glyphs before the names, the chosen one's in the box.
    box->Font()->SetHeight(-13);
    box->SetItemIndex(trueType);
    SendMessageA(box->Handle(), CB_SHOWDROPDOWN, TRUE, 0);
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(box->Handle(), &info);
    SavePicture(static_cast<HWND>(form->Handle()), info.hwndList, "font_box.png");
    SendMessageA(box->Handle(), CB_SHOWDROPDOWN, FALSE, 0);
    form->Free();
}

// The frame is hot while the edit line has the focus and normal once it
// goes; a new text repaints the box.
TEST(PreviewControls, FontBoxLooksHotWhileItsEditHasTheFocus)
{
    SetCursorPos(0, 0); // the mouse, away from the box, makes no hot look of its own
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(60, 60, 300, 120);
    auto* box = New<TqvbFontComboBox>(form);
    box->ShowMRU = false;
    box->SetBounds(10, 10, 150, 22);
    box->SetParent(form);
    auto* other = New<TqvbComboBox>(form);
    other->SetBounds(10, 50, 150, 22);
    other->SetParent(form);
    form->Show();
    SetForegroundWindow(static_cast<HWND>(form->Handle()));
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info) && info.hwndItem);
    auto frame = [&] {
        UpdateWindow(box->Handle());
        HDC dc = GetWindowDC(box->Handle());
        COLORREF c = GetPixel(dc, 0, 0);
        ReleaseDC(box->Handle(), dc);
        return c;
    };
    other->SetFocus();
    RedrawWindow(box->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    EXPECT_EQ(frame(), GetSysColor(COLOR_BTNFACE));
    SetFocus(info.hwndItem);
    EXPECT_EQ(frame(), GetSysColor(COLOR_HIGHLIGHT)) << "focused edit line";
    other->SetFocus();
    EXPECT_EQ(frame(), GetSysColor(COLOR_BTNFACE)) << "focus gone";

    ValidateRect(box->Handle(), nullptr);
    SetWindowTextA(box->Handle(), "Arial");
    RECT update{};
    EXPECT_TRUE(GetUpdateRect(box->Handle(), &update, FALSE)) << "a new text repaints the box";
    form->Free();
}

// The scroll window's bars: each scroll code moves the position by its
// step, within 0 .. extent - view; the thumb's codes take the position
// from the bar, whose 32 bits the message's 16 cannot carry; codes past
// SB_BOTTOM leave it.
TEST(PreviewControls, ScrollWindowMovesByTheScrollCodes)
{
    TForm* form = New<TForm>(nullptr);
    auto* view = New<TqvbScrollWin>(form);
    view->SetParent(form);
    view->SetBounds(0, 0, 200, 200);
    view->HandleNeeded();
    view->LineStep = 8;
    view->PageStep = 300;
    view->SetVertViewSize(200);
    view->SetVertExtent(100000);
    view->SetHorzViewSize(200);
    view->SetHorzExtent(1000);
    struct Case {
        unsigned msg;
        int code;
        int start;
        int thumb; // the bar's own position, set behind the window's back; -1 none
        int expected;
    } cases[] = {
        {WM_VSCROLL, SB_LINEUP, 1000, -1, 992},
        {WM_VSCROLL, SB_LINEDOWN, 1000, -1, 1008},
        {WM_VSCROLL, SB_PAGEUP, 1000, -1, 700},
        {WM_VSCROLL, SB_PAGEDOWN, 1000, -1, 1300},
        {WM_VSCROLL, SB_PAGEUP, 200, -1, 0},
        {WM_VSCROLL, SB_TOP, 1000, -1, 0},
        {WM_VSCROLL, SB_BOTTOM, 1000, -1, 99800},
        {WM_VSCROLL, SB_THUMBTRACK, 1000, 70000, 70000},
        {WM_VSCROLL, SB_THUMBPOSITION, 1000, 65536 + 300, 65536 + 300},
        {WM_VSCROLL, SB_ENDSCROLL, 1000, -1, 1000},
        {WM_HSCROLL, SB_PAGEDOWN, 600, -1, 800},
        {WM_HSCROLL, SB_THUMBTRACK, 100, 500, 500},
    };
    for (const Case& c : cases) {
        bool horz = c.msg == WM_HSCROLL;
        horz ? view->SetHorzPos(c.start) : view->SetVertPos(c.start);
        if (c.thumb >= 0)
            FlatSB_SetScrollPos(view->Handle(), horz ? SB_HORZ : SB_VERT, c.thumb, FALSE);
        // The message holds the low 16 bits of the thumb, as the system sends it.
        SendMessageA(view->Handle(), c.msg, MAKEWPARAM(c.code, static_cast<Word>(std::max(c.thumb, 0))), 0);
        int pos = horz ? view->HorzPos() : view->VertPos();
        EXPECT_EQ(pos, c.expected) << (horz ? "horizontal " : "vertical ") << c.code << " from " << c.start;
        EXPECT_EQ(FlatSB_GetScrollPos(view->Handle(), horz ? SB_HORZ : SB_VERT), c.expected) << "the bar follows";
    }
    form->Free();
}

// A tool-bar panel on a panel standing at the left or right lines up top
// to bottom, on any other panel left to right; off a panel it keeps its
// own alignment.
TEST(PreviewControls, ToolBarPanelLinesUpAcrossItsBar)
{
    TForm* form = New<TForm>(nullptr);
    struct Case {
        TAlign bar;
        bool onPanel;
        TAlign expected;
    };
    for (const Case& c : {Case{alLeft, true, alTop}, Case{alRight, true, alTop}, Case{alTop, true, alLeft},
                          Case{alBottom, true, alLeft}, Case{alNone, true, alLeft}, Case{alRight, false, alRight}}) {
        auto* bar = New<TPanel>(form);
        bar->SetAlign(c.bar);
        bar->SetParent(form);
        auto* panel = New<TqvbTBPanel>(form);
        panel->SetAlign(alRight);
        panel->SetParent(c.onPanel ? static_cast<TWinControl*>(bar) : form);
        EXPECT_EQ(panel->Align(), c.expected) << static_cast<int>(c.bar) << c.onPanel;
    }
    form->Free();
}

namespace {
HWND ListWindowOf(TqvbCustomComboBox* box)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(box->Handle(), &info);
    return info.hwndList;
}
} // namespace

// The list opens ListWidth wide, DropDownCount lines high, below the box or,
// when that passes the bottom of the screen, above it; the font sample
// popup follows the list.
TEST(PreviewControls, ListOpensWideAndUpwardNearTheScreenBottom)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBorderStyle(bsNone);
    auto* box = New<TqvbFontComboBox>(form);
    box->ShowMRU = false;
    box->SetBounds(4, 2, 49, 19);
    box->SetListWidth(100);
    box->SetDropDownCount(8);
    box->SetParent(form);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    struct Case {
        int formTop;
        bool upward;
    } cases[] = {{50, false}, {screenHeight - 60, true}};
    for (const Case& c : cases) {
        form->SetBounds(300, c.formTop, 200, 40);
        form->Show();
        Application->ProcessMessages();
        ASSERT_GT(box->Items()->Count(), 8);
        box->SetDroppedDown(true);
        Application->ProcessMessages();
        EXPECT_EQ(box->OpensUpward(), c.upward) << c.formTop;
        RECT list, combo;
        GetWindowRect(ListWindowOf(box), &list);
        GetWindowRect(box->Handle(), &combo);
        EXPECT_EQ(list.right - list.left, 100) << c.formTop;
        EXPECT_EQ(list.bottom - list.top, box->DropDownHeight()) << c.formTop;
        int itemHeight = static_cast<int>(SendMessageA(box->Handle(), CB_GETITEMHEIGHT, 0, 0));
        EXPECT_EQ(box->DropDownHeight(), itemHeight * 8 + 2);
        if (c.upward)
            EXPECT_EQ(list.bottom, combo.top);
        else
            EXPECT_GE(list.top, combo.bottom - 1);
        box->Perform(CN_COMMAND, MAKEWPARAM(0, CBN_DROPDOWN), 0);
        RECT popup;
        GetWindowRect(box->SamplePopup->Handle(), &popup);
        if (c.upward)
            EXPECT_EQ(popup.bottom, combo.top);
        else
            EXPECT_EQ(popup.top, combo.bottom);
        box->SetDroppedDown(false);
        box->SamplePopup->SetVisible(false);
        form->Hide();
    }
    form->Free();
}

// While the choice is on the list's first page the list keeps its top.
TEST(PreviewControls, ListKeepsItsTopWhileTheChoiceIsOnTheFirstPage)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(50, 50, 200, 60);
    auto* box = New<TqvbComboBox>(form);
    box->SetDropDownCount(8);
    box->SetParent(form);
    for (int i = 0; i < 30; ++i)
        box->Items()->Add(IntToStr(i));
    form->Show();
    HWND list = ListWindowOf(box);
    ASSERT_NE(list, nullptr);
    struct Case {
        int itemIndex;
        bool kept;
    } cases[] = {{-1, true}, {3, true}, {8, true}, {9, false}, {20, false}};
    for (const Case& c : cases) {
        box->SetItemIndex(c.itemIndex);
        auto before = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
        SendMessageA(list, LB_SETTOPINDEX, 15, 0);
        EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), c.kept ? before : 15) << c.itemIndex;
    }
    form->Free();
}

namespace {
class TComboHost : public TForm {
    XMLT_CLASS(TComboHost, TForm)
    explicit TComboHost(TComponent* owner) : TForm(owner) {}
    TqvbComboBox* ZoomCB = nullptr;
    int changes = 0;
    std::vector<String> drawn;
    void ZoomCBChange(TObject*) { ++changes; }
    void ZoomCBDrawItem(TWinControl* control, int index, TRect rect, bool selected)
    {
        auto* box = static_cast<TqvbComboBox*>(control);
        box->Canvas()->Brush()->SetColor(clRed);
        box->Canvas()->FillRect(rect);
        drawn.push_back(IntToStr(index) + (selected ? " selected" : ""));
    }
    XMLT_PUBLISHED;
};

void TComboHost::Publish(TPublisher& p)
{
    p.Field("ZoomCB", &TComboHost::ZoomCB);
    p.Method("ZoomCBChange", &TComboHost::ZoomCBChange);
    p.Method("ZoomCBDrawItem", &TComboHost::ZoomCBDrawItem);
}

bool EditIsReadOnly(TqvbComboBox* box)
{
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    GetComboBoxInfo(box->Handle(), &info);
    return (GetWindowLongPtrA(info.hwndItem, GWL_STYLE) & ES_READONLY) != 0;
}
} // namespace

// The flat combo box placed by a form text: its list, choice, list width,
// read-only edit line and change event come from the text and go back
// into it; ReadOnly follows on a live window and a window made anew.
TEST(PreviewControls, ComboBoxPublishesItsListAndReadOnlyEdit)
{
    RegisterClasses({TComboHost::StaticClass(), TqvbComboBox::StaticClass()});
    auto* host = TCustomForm::Create<TComboHost>(Application);
    const String text = "object ComboHost: TComboHost\r\n"
                        "  object ZoomCB: TqvbComboBox\r\n"
                        "    DropDownCount = 6\r\n"
                        "    Items.Strings = (\r\n"
                        "      '50%'\r\n"
                        "      '100%'\r\n"
                        "      '200%')\r\n"
                        "    ListWidth = 120\r\n"
                        "    ReadOnly = True\r\n"
                        "    ItemIndex = 1\r\n"
                        "    OnChange = ZoomCBChange\r\n"
                        "  end\r\n"
                        "end\r\n";
    ReadComponentText(text, host);
    TqvbComboBox* box = host->ZoomCB;
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->Parent(), host);
    EXPECT_EQ(box->DropDownCount(), 6);
    EXPECT_EQ(box->ListWidth(), 120);
    EXPECT_TRUE(box->ReadOnly());
    ASSERT_EQ(box->Items()->Count(), 3);
    EXPECT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(box->Text(), "100%");
    EXPECT_TRUE(EditIsReadOnly(box));
    box->SetReadOnly(false);
    EXPECT_FALSE(EditIsReadOnly(box));
    box->SetReadOnly(true);
    box->RecreateWnd();
    EXPECT_TRUE(EditIsReadOnly(box)) << "a new window keeps it";
    // The list's lines are as high as the font's text from the start.
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, box->Font()->Handle());
    TEXTMETRICA tm{};
    GetTextMetricsA(screen, &tm);
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    EXPECT_EQ(box->ItemHeight(), tm.tmHeight);
    EXPECT_EQ(SendMessageA(static_cast<HWND>(box->Handle()), CB_GETITEMHEIGHT, 0, 0), tm.tmHeight);
    box->OnChange(box);
    EXPECT_EQ(host->changes, 1);
    const String written = ComponentToText(host);
    for (const char* line : {"ListWidth = 120", "ReadOnly = True", "ItemIndex = 1", "DropDownCount = 6"})
        EXPECT_NE(written.find(line), String::npos) << line << "\n" << written;
    host->Free();
}

// Every property the box publishes goes into its form text and comes back
// from it; the edit limit and the sorted list reach the window.
TEST(PreviewControls, ComboBoxFormTextKeepsItsPublishedProperties)
{
    RegisterClasses({TComboHost::StaticClass(), TqvbComboBox::StaticClass()});
    auto* source = TCustomForm::Create<TComboHost>(Application);
    auto* box = New<TqvbComboBox>(source);
    box->SetName("ZoomCB");
    box->SetParent(source);
    box->SetBiDiMode(bdRightToLeft);
    box->SetDropDownCount(6);
    box->SetItemHeight(17);
    box->SetMaxLength(4);
    box->SetSorted(true);
    for (const char* item : {"200%", "100%", "50%"})
        box->Items()->Add(item);
    box->SetListWidth(120);
    box->SetReadOnly(true);
    box->SetItemIndex(1);
    const String text = ComponentToText(source);
    source->Free();

    auto* host = TCustomForm::Create<TComboHost>(Application);
    ReadComponentText(text, host);
    TqvbComboBox* read = host->ZoomCB;
    ASSERT_NE(read, nullptr) << text;
    EXPECT_EQ(read->BiDiMode(), bdRightToLeft);
    EXPECT_FALSE(read->ParentBiDiMode());
    EXPECT_EQ(read->DropDownCount(), 6);
    EXPECT_EQ(read->ItemHeight(), 17);
    EXPECT_EQ(read->MaxLength(), 4);
    EXPECT_TRUE(read->Sorted());
    ASSERT_EQ(read->Items()->Count(), 3);
    EXPECT_EQ(read->Items()->Strings(0), "100%");
    EXPECT_EQ(read->Items()->Strings(2), "50%");
    EXPECT_EQ(read->ListWidth(), 120);
    EXPECT_TRUE(read->ReadOnly());
    EXPECT_EQ(read->ItemIndex(), 1);
    EXPECT_EQ(read->Text(), "200%");

    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(read->Handle(), &info));
    EXPECT_EQ(SendMessageA(info.hwndItem, EM_GETLIMITTEXT, 0, 0), 4);
    char first[16] = {};
    SendMessageA(read->Handle(), CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(first));
    EXPECT_STREQ(first, "100%");
    // Turned off, the list keeps its order and takes new items at the end.
    read->SetSorted(false);
    read->Items()->Add("10%");
    EXPECT_EQ(read->Items()->Strings(3), "10%");
    host->Free();
}

// Whatever Style says, the box is a drop-down with an edit line whose list
// lines it draws itself: the text on the window colour or the highlight.
TEST(PreviewControls, ComboBoxIsAlwaysADropDownThatDrawsItsLines)
{
    TForm* form = New<TForm>(nullptr);
    form->SetBounds(50, 50, 300, 120);
    auto* box = New<TqvbComboBox>(form);
    box->SetBounds(10, 10, 100, 21);
    box->SetParent(form);
    box->Items()->Add("WWWW");
    form->Show();
    for (TComboBoxStyle style : {csSimple, csDropDown, csDropDownList}) {
        box->SetStyle(style);
        box->RecreateWnd();
        LONG_PTR bits = GetWindowLongPtrA(box->Handle(), GWL_STYLE);
        EXPECT_EQ(bits & (CBS_SIMPLE | CBS_DROPDOWN | CBS_DROPDOWNLIST), CBS_DROPDOWN) << static_cast<int>(style);
        EXPECT_NE(bits & CBS_OWNERDRAWFIXED, 0) << static_cast<int>(style);
        COMBOBOXINFO info{};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info));
        EXPECT_NE(info.hwndItem, box->Handle()) << "an edit line of its own";
    }
    for (bool selected : {false, true}) {
        DrawnItem drawn(box, 0, selected);
        const COLORREF back = GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
        const COLORREF ink = GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
        EXPECT_EQ(GetPixel(drawn.dc, DrawnItem::w - 1, 0), back) << selected;
        int inked = 0;
        for (int x = 0; x < 40; ++x)
            for (int y = 0; y < DrawnItem::h; ++y)
                inked += GetPixel(drawn.dc, x, y) == ink;
        EXPECT_GT(inked, 10) << "the text is drawn, selected " << selected;
    }
    form->Free();
}

// A handler bound in a form text draws the lines on the box's canvas.
TEST(PreviewControls, ComboBoxLinesDrawnByOnDrawItem)
{
    RegisterClasses({TComboHost::StaticClass(), TqvbComboBox::StaticClass()});
    auto* host = TCustomForm::Create<TComboHost>(Application);
    ReadComponentText("object ComboHost: TComboHost\r\n"
                      "  object ZoomCB: TqvbComboBox\r\n"
                      "    Items.Strings = (\r\n"
                      "      '100%')\r\n"
                      "    OnDrawItem = ZoomCBDrawItem\r\n"
                      "  end\r\n"
                      "end\r\n",
                      host);
    TqvbComboBox* box = host->ZoomCB;
    ASSERT_NE(box, nullptr);
    EXPECT_NE(ComponentToText(host).find("OnDrawItem = ZoomCBDrawItem"), String::npos);
    {
        DrawnItem drawn(box, 0, true);
        EXPECT_EQ(GetPixel(drawn.dc, DrawnItem::w - 1, DrawnItem::h - 1), RGB(255, 0, 0));
    }
    EXPECT_EQ(host->drawn, std::vector<String>{"0 selected"});
    host->Free();
}

namespace {
class TFontHost : public TForm {
    XMLT_CLASS(TFontHost, TForm)
    explicit TFontHost(TComponent* owner) : TForm(owner) {}
    TqvbFontComboBox* FontCB = nullptr;
    TPanel* Panel1 = nullptr;
    std::vector<String> clicks;
    void FontCBClick(TObject* sender) { clicks.push_back(static_cast<TqvbFontComboBox*>(sender)->Text()); }
    XMLT_PUBLISHED;
};

void TFontHost::Publish(TPublisher& p)
{
    p.Field("FontCB", &TFontHost::FontCB);
    p.Field("Panel1", &TFontHost::Panel1);
    p.Method("FontCBClick", &TFontHost::FontCBClick);
}
} // namespace

// The font box in a form text: its recent-font settings, text and click
// handler come from the text and go back into it. A choice by key raises
// the click as one by mouse does; the box's own refills do not. A change
// of the system's fonts, which only the form hears, refills the box even
// on a panel.
TEST(PreviewControls, FontBoxFormTextKeyboardChoiceAndFontChange)
{
    RegisterClasses({TFontHost::StaticClass(), TqvbFontComboBox::StaticClass(), TPanel::StaticClass()});
    auto* host = TCustomForm::Create<TFontHost>(Application);
    host->SetBounds(100, 100, 400, 200);
    const String text = "object FontHost: TFontHost\r\n"
                        "  object Panel1: TPanel\r\n"
                        "    Left = 10\r\n"
                        "    Top = 10\r\n"
                        "    Width = 300\r\n"
                        "    Height = 60\r\n"
                        "    object FontCB: TqvbFontComboBox\r\n"
                        "      Left = 10\r\n"
                        "      Top = 10\r\n"
                        "      ShowMRU = False\r\n"
                        "      MRURegKey = '\\Software\\XMLTsavmironTests\\Fonts'\r\n"
                        "      Text = 'Arial'\r\n"
                        "      OnClick = FontCBClick\r\n"
                        "    end\r\n"
                        "  end\r\n"
                        "end\r\n";
    ReadComponentText(text, host);
    TqvbFontComboBox* box = host->FontCB;
    ASSERT_NE(box, nullptr);
    // Read, the box has its fonts before it has a window.
    ASSERT_FALSE(box->HandleAllocated());
    EXPECT_GE(box->Items()->Count(), 3);
    EXPECT_FALSE(box->ShowMRU);
    EXPECT_EQ(box->MRURegKey, "\\Software\\XMLTsavmironTests\\Fonts");
    host->Show();
    ASSERT_GE(box->Items()->Count(), 3);
    EXPECT_TRUE(host->clicks.empty()) << "reading and the first fill raise no click";
    const String written = ComponentToText(host);
    for (const char* line : {"ShowMRU = False", "MRURegKey = ", "Text = 'Arial'", "OnClick = FontCBClick"})
        EXPECT_NE(written.find(line), String::npos) << line << "\n" << written;

    // the arrow key in the closed box chooses the next font
    box->SetItemIndex(0);
    box->SetFocus();
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    ASSERT_TRUE(GetComboBoxInfo(box->Handle(), &info));
    SendMessageA(info.hwndItem ? info.hwndItem : box->Handle(), WM_KEYDOWN, VK_DOWN, 0);
    ASSERT_EQ(box->ItemIndex(), 1);
    EXPECT_EQ(host->clicks, std::vector<String>{box->Items()->Strings(1)});

    // a font list made stale, then the system's notice to the form
    const String first = box->Items()->Strings(0);
    box->Items()->Delete(0);
    SendMessageA(host->Handle(), WM_FONTCHANGE, 0, 0);
    EXPECT_EQ(box->Items()->Strings(0), first);
    EXPECT_EQ(host->clicks.size(), 1u);
    host->Free();
}
