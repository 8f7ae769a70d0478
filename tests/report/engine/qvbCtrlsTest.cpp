// The preview's small controls: colour mixing and the font box with its
// recent fonts kept in the registry.
#include <gtest/gtest.h>
#include <vector>
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/Messages.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "classlib/core/Filer.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "report/engine/qvbCtrls.h"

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

// The font box draws its items itself and shows the highlighted font in a
// popup beside it while its list is open.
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

    const int w = 150, h = 16;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bmp = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ old = SelectObject(dc, bmp);
    DRAWITEMSTRUCT item{};
    item.CtlType = ODT_COMBOBOX;
    item.itemID = 1;
    item.itemAction = ODA_DRAWENTIRE;
    item.itemState = ODS_SELECTED;
    item.hwndItem = box->Handle();
    item.hDC = dc;
    item.rcItem = {0, 0, w, h};
    box->Perform(CN_DRAWITEM, 0, reinterpret_cast<NativeInt>(&item));
    String name = box->Items()->Strings(1);
    EXPECT_EQ(box->SamplePopup->SamplePanel->Caption(), name);
    EXPECT_EQ(box->SamplePopup->SamplePanel->Font()->Name(), name);
    // Room for a glyph, then the name in the highlight's text colour.
    COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    bool glyphRoomEmpty = true, textDrawn = false;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < 16; ++x)
            glyphRoomEmpty = glyphRoomEmpty && GetPixel(dc, x, y) == highlight;
        for (int x = 17; x < w; ++x)
            textDrawn = textDrawn || GetPixel(dc, x, y) != highlight;
    }
    EXPECT_TRUE(glyphRoomEmpty);
    EXPECT_TRUE(textDrawn);
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);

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
    void ZoomCBChange(TObject*) { ++changes; }
    XMLT_PUBLISHED;
};

void TComboHost::Publish(TPublisher& p)
{
    p.Field("ZoomCB", &TComboHost::ZoomCB);
    p.Method("ZoomCBChange", &TComboHost::ZoomCBChange);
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
    box->OnChange(box);
    EXPECT_EQ(host->changes, 1);
    const String written = ComponentToText(host);
    for (const char* line : {"ListWidth = 120", "ReadOnly = True", "ItemIndex = 1", "DropDownCount = 6"})
        EXPECT_NE(written.find(line), String::npos) << line << "\n" << written;
    host->Free();
}
