// The control adapter on a skinned form: the form's plain controls are
// wrapped by the manager's class-name lists, at any depth, the excluded
// ones are left alone, and removing the skin gives every window back.
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
#include <utility>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/ListViews.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/Scoped.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
#include "classlib/core/WinHandles.h"
#include <commctrl.h>
#include "classlib/graphics/Bitmap.h"
#include "classlib/graphics/Canvas.h"
#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSkinEffects.h"
#include "skin/engine/sSkinManager.h"
#include "skin/forms/sSkinProvider.h"
#include "skin/forms/vxCtrlAdapter.h"
#include "skin/forms/vxDials.h"
#include "skin/forms/vxWrapperKinds.h"
#include "skin/subclass/vxBarWnd.h"
#include "skin/subclass/vxButtonWnd.h"
#include "skin/subclass/vxTabWnd.h"
#include "skin/subclass/vxSpeedButtonHandler.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxEditWnd.h"
#include "skin/subclass/vxListWnd.h"
#include "FormFixture.h"
#include "MenuSteps.h"
#include "FormSkin.h"

namespace {

class AdaptedForm : public testing::Test {
protected:
    void SetUp() override
    {
        skin = std::make_unique<FormSkinManager>();
        TsSkinManager* m = skin->get();
        m->ThirdParty()->SetList(0, "TEdit\r\nTListBox");
        m->ThirdParty()->SetList(4, "TComboBox");
        m->ThirdParty()->SetList(9, "tmemo"); // wrong case: never matches
        m->ThirdParty()->SetList(17, "TMemo\r\nTSpeedButton"); // the memo: listed without a wrapper
        UpdateThirdLists(m->ThirdParty(), m->ThirdClassLists, false);
        skin->Activate();
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 420, 300);
        edit = Place<TEdit>(form, 10, 10);
        list = Place<TListBox>(form, 10, 40);
        combo = Place<TComboBox>(form, 10, 150);
        memo = Place<TMemo>(form, 200, 150);
        untouchable = Place<TEdit>(form, 200, 10);
        untouchable->SetTag(NeverSkinTag);
        panel = Place<TPanel>(form, 200, 40);
        panel->SetBounds(200, 40, 180, 100);
        nested = Place<TEdit>(form, 10, 10);
        nested->SetParent(panel);
        label = Place<TLabel>(form, 10, 200);
        keeper = Place<TLabel>(form, 10, 230);
        keeper->SetTag(KeepColorTag);
        keeper->Font()->SetColor(clRed);
        label->Font()->SetColor(clRed);
        speed = Place<TSpeedButton>(form, 300, 240);
        speed->SetCaption("Пуск");
        vetoed = Place<TEdit>(form, 200, 240);
        vetoed->SetName("Vetoed");
        provider = New<TsSkinProvider>(form);
        provider->OnSkinItem = TAddItemEvent(this, &AdaptedForm::SkinItem);
        form->Show();
        PumpFor(60);
    }
    void TearDown() override
    {
        if (form)
            form->Free();
        skin.reset();
        PumpFor(10);
    }
    template <class T>
    T* Place(TWinControl* parent, int x, int y)
    {
        T* c = New<T>(form);
        c->SetParent(parent);
        c->SetLeft(x);
        c->SetTop(y);
        return c;
    }
    void SkinItem(TComponent* item, bool& canBeAdded, String& section)
    {
        if (item == vetoed)
            canBeAdded = false;
        if (item == list)
            section = "PANEL_LOW";
    }
    std::unique_ptr<FormSkinManager> skin;
    TForm* form = nullptr;
    TsSkinProvider* provider = nullptr;
    TEdit *edit = nullptr, *untouchable = nullptr, *nested = nullptr, *vetoed = nullptr;
    TListBox* list = nullptr;
    TComboBox* combo = nullptr;
    TMemo* memo = nullptr;
    TPanel* panel = nullptr;
    TLabel *label = nullptr, *keeper = nullptr;
    TSpeedButton* speed = nullptr;
};

} // namespace

TEST_F(AdaptedForm, ListedControlsGetTheirWrappersAndTheOthersAreLeftAlone)
{
    TvxCtrlAdapter* adapter = provider->Adapter();
    ASSERT_NE(adapter, nullptr);
    struct Case {
        const char* name;
        TWinControl* control;
        bool wrapped;
    };
    const Case cases[] = {
        {"edit", edit, true},
        {"list box", list, true},
        {"combo box", combo, true},
        {"edit inside a panel", nested, true},
        {"edit with Tag -98", untouchable, false},
        {"edit vetoed by OnSkinItem", vetoed, false},
        {"memo named in the wrong case and under a kind without wrapper", memo, false},
        {"panel (not listed)", panel, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetWrapper(c.control->Handle()) != nullptr, c.wrapped);
        EXPECT_EQ(adapter->ItemOf(c.control) != nullptr, c.wrapped);
    }
    EXPECT_TRUE(dynamic_cast<TvxComboBoxWnd*>(GetWrapper(combo->Handle())));
    EXPECT_TRUE(dynamic_cast<TvxEditWnd*>(GetWrapper(edit->Handle())));
    EXPECT_EQ(adapter->ItemOf(list)->SkinData->SkinSection(), "PANEL_LOW") << "OnSkinItem renames the section";
    EXPECT_EQ(adapter->Count(), 4);
    EXPECT_EQ(adapter->GetItem(-1), nullptr);
    EXPECT_EQ(adapter->GetItem(adapter->Count()), nullptr);
    adapter->RemoveItem(adapter->Count()); // outside: nothing happens
    EXPECT_EQ(adapter->Count(), 4);

    // A second walk makes nothing new.
    TvxMainWnd* first = GetWrapper(edit->Handle());
    adapter->AdaptChildren(nullptr);
    EXPECT_EQ(adapter->Count(), 4);
    EXPECT_EQ(GetWrapper(edit->Handle()), first);
}

// A control the form is told of while the form is being read waits for
// the form's end of loading: it is adapted when told once the form is whole.
TEST_F(AdaptedForm, AChangedControlOfALoadingFormWaitsForTheFormToBeWhole)
{
    TvxCtrlAdapter* adapter = provider->Adapter();
    ASSERT_NE(adapter, nullptr);
    for (int i = adapter->Count() - 1; i >= 0; --i)
        if (adapter->GetItem(i)->Control == nested)
            adapter->RemoveItem(i);
    ASSERT_EQ(nullptr, adapter->ItemOf(nested));
    // The panel changed: the adapter walks what it holds.
    const auto tell = [&] {
        SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_CONTROLCHANGED),
                     reinterpret_cast<LPARAM>(static_cast<TObject*>(panel)));
    };
    form->SetLoading(true);
    tell();
    form->SetLoading(false);
    EXPECT_EQ(nullptr, adapter->ItemOf(nested)) << "not while the form is read";
    tell();
    EXPECT_NE(nullptr, adapter->ItemOf(nested));
}

// A notification without its header (some programs send one) is passed
// on untouched instead of read.
TEST_F(AdaptedForm, ANotificationWithoutItsHeaderIsHarmless)
{
    ASSERT_NE(nullptr, provider->Adapter());
    EXPECT_EQ(0, SendMessageA(form->Handle(), WM_NOTIFY, 0, 0));
    EXPECT_NE(nullptr, provider->Adapter());
}

// Tag 98 keeps a label's colour only from the walk of its owner's
// components: the walk of the controls placed on the form recolours it.
TEST_F(AdaptedForm, LabelsOnTheFormTakeTheSkinsFontColourTagged98Too)
{
    const TColor skinColour = (*skin)->GetGlobalFontColor();
    ASSERT_NE(skinColour, clRed);
    for (TLabel* l : {label, keeper}) {
        EXPECT_EQ(l->Font()->Color(), skinColour) << l->Tag();
        EXPECT_FALSE(l->ControlStyle().Contains(csOpaque)) << l->Tag();
    }
}

TEST_F(AdaptedForm, RemovingTheSkinGivesEveryWindowBack)
{
    const WNDPROC editProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit->Handle(), GWLP_WNDPROC));
    ASSERT_NE(GetWrapper(edit->Handle()), nullptr);
    (*skin)->DeactivateSkin();
    PumpFor(20);
    EXPECT_EQ(provider->Adapter(), nullptr);
    for (TWinControl* c : {static_cast<TWinControl*>(edit), static_cast<TWinControl*>(list),
                           static_cast<TWinControl*>(combo), static_cast<TWinControl*>(nested)})
        EXPECT_EQ(GetWrapper(c->Handle()), nullptr) << c->ClassName();
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(edit->Handle(), GWLP_WNDPROC)), editProc);
}

// The skin gone, a recoloured label has the window text colour and its
// own background again, also one inside a panel.
TEST_F(AdaptedForm, LabelsGetTheWindowTextColourBackWhenTheSkinGoes)
{
    // One inside the panel, as the adapter leaves it.
    auto* inner = Place<TLabel>(panel, 5, 5);
    inner->Font()->SetColor(clRed);
    TControlStyle style = inner->ControlStyle();
    style.Exclude(csOpaque);
    inner->SetControlStyle(style);
    ASSERT_NE(label->Font()->Color(), clWindowText);
    ASSERT_FALSE(label->ControlStyle().Contains(csOpaque));
    (*skin)->DeactivateSkin();
    PumpFor(20);
    for (TLabel* l : {label, inner}) {
        EXPECT_EQ(l->Font()->Color(), clWindowText);
        EXPECT_TRUE(l->ControlStyle().Contains(csOpaque));
    }
}

TEST_F(AdaptedForm, ListedSpeedButtonsGetTheirHandlerUntilTheSkinGoes)
{
    TvxCtrlAdapter* adapter = provider->Adapter();
    ASSERT_EQ(adapter->GraphCount(), 1);
    auto* handler = dynamic_cast<TvxSpeedButtonHandler*>(adapter->GetGraphItem(0)->Handler);
    ASSERT_NE(handler, nullptr);
    EXPECT_EQ(handler->Control, speed);
    const TWndMethod own(handler, &TvxSpeedButtonHandler::HandleMessage);
    EXPECT_EQ(speed->WindowProc().Raw(), own.Raw()) << "the handler paints the button";
    (*skin)->DeactivateSkin();
    PumpFor(20);
    EXPECT_NE(speed->WindowProc().Raw(), own.Raw()) << "the button's own procedure is back";
}

namespace {
// Another library's combo box, as the adapter meets it by its class name.
class TOtherVendorCombo : public TEdit {
    XMLT_CLASS(TOtherVendorCombo, TEdit)
public:
    using TEdit::TEdit;
};
} // namespace

TEST(AdaptedBars, ToolBarsAndOtherVendorsCombosGetTheirWrappersUntilTheSkinGoes)
{
    FormSkinManager skin;
    skin->ThirdParty()->SetList(15, "TToolBar");
    skin->ThirdParty()->SetList(10, "TOtherVendorCombo");
    UpdateThirdLists(skin->ThirdParty(), skin->ThirdClassLists, false);
    skin.Activate();
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 120);
    auto* bar = New<TToolBar>(form);
    bar->SetParent(form);
    auto* button = New<TToolButton>(form);
    button->SetParent(bar);
    button->SetCaption("Открыть");
    auto* combo = New<TOtherVendorCombo>(form);
    combo->SetParent(form);
    combo->SetBounds(10, 50, 200, 22);
    New<TsSkinProvider>(form);
    form->Show();
    PumpFor(60);
    EXPECT_TRUE(dynamic_cast<TvxToolBarVCLWnd*>(GetWrapper(bar->Handle())));
    EXPECT_TRUE(bar->OnAdvancedCustomDraw) << "the wrapper draws the bar";
    EXPECT_TRUE(dynamic_cast<TvxWWComboBoxWnd*>(GetWrapper(combo->Handle())));
    skin->DeactivateSkin();
    PumpFor(20);
    EXPECT_EQ(GetWrapper(bar->Handle()), nullptr);
    EXPECT_FALSE(bar->OnAdvancedCustomDraw) << "the bar draws itself again";
    EXPECT_EQ(GetWrapper(combo->Handle()), nullptr);
    form->Free();
}

namespace {
// Another library's control that runs one of the system's controls under a
// window class of its own name.
class TOtherVendorControl : public TWinControl {
    XMLT_CLASS(TOtherVendorControl, TWinControl)
public:
    explicit TOtherVendorControl(TComponent* owner, const char* systemClass = UPDOWN_CLASSA)
        : TWinControl(owner), systemClass_(systemClass)
    {
    }

protected:
    void CreateParams(TCreateParams& params) override
    {
        TWinControl::CreateParams(params);
        CreateSubClass(params, systemClass_);
    }

private:
    const char* systemClass_;
};
} // namespace

// Named in the tool bar, status bar, up-down or scroll bar list, such a
// control gets that list's wrapper, though its window class names none.
TEST(AdaptedBars, AnotherLibrarysSystemControlsGetTheirListsWrapper)
{
    const struct {
        int list;
        const char* systemClass;
        const char* wrapper;
    } cases[] = {
        {15, TOOLBARCLASSNAMEA, "TvxToolBarWnd"},
        {16, STATUSCLASSNAMEA, "TvxStatusBarWnd"},
        {19, UPDOWN_CLASSA, "TvxSpinWnd"},
        {20, "SCROLLBAR", "TvxSBWnd"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wrapper);
        FormSkinManager skin;
        skin->ThirdParty()->SetList(c.list, "TOtherVendorControl");
        UpdateThirdLists(skin->ThirdParty(), skin->ThirdClassLists, false);
        skin.Activate();
        TForm* form = TCustomForm::Create<TForm>(Application);
        TScopeExit freeForm([form] { form->Free(); });
        form->SetBounds(100, 100, 300, 120);
        auto* control = New<TOtherVendorControl>(form, c.systemClass);
        control->SetParent(form);
        control->SetBounds(10, 40, 120, 22);
        New<TsSkinProvider>(form);
        form->Show();
        PumpFor(60);
        TvxMainWnd* wrapper = GetWrapper(control->Handle());
        ASSERT_NE(nullptr, wrapper);
        EXPECT_EQ(String(c.wrapper), wrapper->ClassName());
        skin->DeactivateSkin();
        PumpFor(20);
        EXPECT_EQ(nullptr, GetWrapper(control->Handle())) << "given back with the skin";
    }
}

TEST(WrapperKinds, ButtonStylesMapToTheirWrappers)
{
    using K = TvxWrapperKind;
    const struct {
        Cardinal style;
        K kind;
    } cases[] = {
        {BS_PUSHBUTTON, K::Button},      {BS_DEFPUSHBUTTON, K::Button},      {BS_CHECKBOX, K::CheckBox},
        {BS_AUTOCHECKBOX, K::CheckBox},  {BS_RADIOBUTTON, K::CheckBox},      {BS_3STATE, K::CheckBox},
        {BS_AUTO3STATE, K::CheckBox},    {BS_GROUPBOX, K::GroupBox},         {BS_USERBUTTON, K::None},
        {BS_AUTORADIOBUTTON, K::CheckBox}, {BS_OWNERDRAW, K::None},          {0xC /* split */, K::None},
        {0xE /* command link */, K::None},     {BS_AUTOCHECKBOX | BS_PUSHLIKE | WS_TABSTOP, K::CheckBox},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DialogButtonKind(c.style), c.kind) << "style " << c.style;
}

TEST(WrapperKinds, AKindPlugsInWithOneRegistration)
{
    const TvxWrapperMaker linked = WrapperMaker(TvxWrapperKind::Static);
    static int made = 0;
    RegisterWrapperMaker(TvxWrapperKind::Static, [](HWND, TsCommonData*, TsSkinManager*, const String&, bool) {
        ++made;
        return static_cast<TvxMainWnd*>(nullptr);
    });
    MakeWrapperOfKind(TvxWrapperKind::Static, nullptr, nullptr, nullptr, "CHECKBOX", true);
    EXPECT_EQ(made, 1);
    RegisterWrapperMaker(TvxWrapperKind::Static, nullptr);
    EXPECT_EQ(MakeWrapperOfKind(TvxWrapperKind::Static, nullptr, nullptr, nullptr, "CHECKBOX", true), nullptr);
    EXPECT_EQ(made, 1);
    RegisterWrapperMaker(TvxWrapperKind::Static, linked);
    EXPECT_NE(linked, nullptr) << "the static wrappers are linked";
}

// A form the window-creation hook finds only when it is activated (the main
// form is left alone while it is made): its provider comes after the form
// showed, and its controls are still adapted.
TEST(HookedFormAdapter, AFormFoundOnActivationGetsItsControlsAdapted)
{
    FormSkinManager skin;
    skin->ThirdParty()->SetList(0, "TEdit");
    skin->ThirdParty()->SetList(1, "TButton");
    UpdateThirdLists(skin->ThirdParty(), skin->ThirdClassLists, false);
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 360, 200);
    auto* edit = New<TEdit>(form);
    edit->SetParent(form);
    auto* button = New<TButton>(form);
    button->SetParent(form);
    button->SetTop(40);
    form->Show();
    PumpFor(30);
    skin.Activate(); // the hook comes only now
    ASSERT_TRUE(ProvideSkinForWindow(form->Handle(), nullptr));
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    PumpFor(60);
    auto* provider =
        reinterpret_cast<TsSkinProvider*>(SendMessageA(form->Handle(), SkinCommandMessage, SkinCommandWParam(SKC_GETPROVIDER), 0));
    ASSERT_NE(provider, nullptr);
    ASSERT_NE(provider->Adapter(), nullptr) << "no adapter for the form's controls";
    EXPECT_NE(GetWrapper(edit->Handle()), nullptr);
    EXPECT_NE(GetWrapper(button->Handle()), nullptr);
    form->Free();
}

namespace {
// Other vendors' controls, as the adapter meets them by their class names.
class TOtherVendorGridEh : public TWinControl {
    XMLT_CLASS(TOtherVendorGridEh, TWinControl)
public:
    using TWinControl::TWinControl;
};
class TOtherVendorVirtualTree : public TWinControl {
    XMLT_CLASS(TOtherVendorVirtualTree, TWinControl)
public:
    using TWinControl::TWinControl;
};
} // namespace

TEST(AdaptedGrids, OtherVendorsGridsAndTreesGetTheirWrappersUntilTheSkinGoes)
{
    FormSkinManager skin;
    skin->ThirdParty()->SetList(static_cast<int>(TvxWrapperKind::GridEh), "TOtherVendorGridEh");
    skin->ThirdParty()->SetList(static_cast<int>(TvxWrapperKind::VirtualTree), "TOtherVendorVirtualTree");
    UpdateThirdLists(skin->ThirdParty(), skin->ThirdClassLists, false);
    skin.Activate();
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, 300, 200);
    auto* grid = New<TOtherVendorGridEh>(form);
    grid->SetParent(form);
    grid->SetBounds(10, 10, 120, 120);
    auto* tree = New<TOtherVendorVirtualTree>(form);
    tree->SetParent(form);
    tree->SetBounds(140, 10, 120, 120);
    New<TsSkinProvider>(form);
    form->Show();
    PumpFor(60);
    EXPECT_TRUE(dynamic_cast<TvxGridEhWnd*>(GetWrapper(grid->Handle())));
    EXPECT_TRUE(dynamic_cast<TvxVirtualTreeViewWnd*>(GetWrapper(tree->Handle())));
    skin->DeactivateSkin();
    PumpFor(20);
    EXPECT_EQ(GetWrapper(grid->Handle()), nullptr);
    EXPECT_EQ(GetWrapper(tree->Handle()), nullptr);
    form->Free();
}

namespace {
// Another library's page control: the system's tab control under a window
// class of its own name, its pages child windows.
class TOtherVendorPageControl : public TWinControl {
    XMLT_CLASS(TOtherVendorPageControl, TWinControl)
public:
    using TWinControl::TWinControl;

protected:
    void CreateParams(TCreateParams& params) override
    {
        TWinControl::CreateParams(params);
        CreateSubClass(params, WC_TABCONTROLA);
        params.Style |= WS_CLIPCHILDREN;
    }
};
// Its tab control draws the images of a list it publishes.
class TOtherVendorTabControl : public TOtherVendorPageControl {
    XMLT_CLASS(TOtherVendorTabControl, TOtherVendorPageControl)
public:
    using TOtherVendorPageControl::TOtherVendorPageControl;
    TCustomImageList* Images = nullptr;
    XMLT_PUBLISHED;
};
void TOtherVendorTabControl::Publish(TPublisher& p) { p.Property("Images", &TOtherVendorTabControl::Images); }

// A form under the skin with class names listed by kind.
TForm* ListingForm(FormSkinManager& skin, std::initializer_list<std::pair<TvxWrapperKind, const char*>> lists,
                   int width, int height)
{
    for (const auto& [kind, names] : lists)
        skin->ThirdParty()->SetList(static_cast<int>(kind), names);
    UpdateThirdLists(skin->ThirdParty(), skin->ThirdClassLists, false);
    skin.Activate();
    TForm* form = TCustomForm::Create<TForm>(Application);
    form->SetBounds(100, 100, width, height);
    return form;
}

template <class T>
T* PlaceOn(TWinControl* parent, TForm* form, int x, int y, int width, int height)
{
    T* c = New<T>(form);
    c->SetParent(parent);
    c->SetBounds(x, y, width, height);
    return c;
}

// The form's provider comes once its controls are placed, as in a program.
void ShowSkinned(TForm* form)
{
    New<TsSkinProvider>(form);
    form->Show();
    PumpFor(60);
}

void AddTab(HWND tab, const char* text, int image = -1)
{
    TCITEMA item{};
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = const_cast<char*>(text);
    item.iImage = image;
    SendMessageA(tab, TCM_INSERTITEMA, static_cast<WPARAM>(SendMessageA(tab, TCM_GETITEMCOUNT, 0, 0)),
                 reinterpret_cast<LPARAM>(&item));
}
} // namespace

// A listed page control gets the page-control wrapper, its pages show the
// body painted under them; a listed tab control gets the tab wrapper.
TEST(AdaptedTabs, ListedPageAndTabControlsGetTheirWrappersAndThePagesShowTheBody)
{
    // The demo skin with a page-control body and tabs of its own.
    const SkinEntries demo = DemoFormSkin();
    FormSkinManager skin(WithOptions(demo, OptionsOf(demo) +
                                               "[PAGECONTROL]\r\nCOLOR=$60B0E0\r\nGRADIENTDATA=6336736;15786200;100;0;0"
                                               "\r\nGRADIENTPERCENT=100\r\n[TABTOP]\r\nPARENTCLASS=BUTTON\r\n"));
    TForm* form = ListingForm(skin,
                              {{TvxWrapperKind::PageControl, "TOtherVendorPageControl"},
                               {TvxWrapperKind::TabControl, "TOtherVendorTabControl"}},
                              560, 260);
    auto* pages = PlaceOn<TOtherVendorPageControl>(form, form, 10, 10, 260, 200);
    auto* tabs = PlaceOn<TOtherVendorTabControl>(form, form, 280, 10, 260, 200);
    // The tab control's first tab shows a red square from its own list.
    auto* images = New<TImageList>(form);
    images->SetWidth(12);
    images->SetHeight(12);
    auto red = MakeOwned<TBitmap>();
    red->SetPixelFormat(pf24bit);
    red->SetSize(12, 12);
    red->Canvas()->Brush()->SetColor(clRed);
    red->Canvas()->FillRect(TRect(0, 0, 12, 12));
    images->Add(red.get());
    tabs->Images = images;
    for (HWND h : {pages->Handle(), tabs->Handle()}) {
        AddTab(h, "Сверка", h == tabs->Handle() ? 0 : -1);
        AddTab(h, "Сведения");
    }
    RECT display{0, 0, 260, 200};
    SendMessageA(pages->Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    // The page leaves the body uncovered round it.
    auto* page = PlaceOn<TPanel>(pages, form, display.left + 20, display.top + 20, 120, 80);
    ShowSkinned(form);

    ASSERT_TRUE(dynamic_cast<TvxPageControlWnd*>(GetWrapper(pages->Handle())));
    EXPECT_EQ(nullptr, dynamic_cast<TvxPageControlWnd*>(GetWrapper(tabs->Handle())));
    EXPECT_TRUE(dynamic_cast<TvxTabControlWnd*>(GetWrapper(tabs->Handle())));
    EXPECT_TRUE(dynamic_cast<TvxPageWnd*>(GetWrapper(page->Handle()))) << "the page is painted over the body";

    // The page shows what the control paints where it lies.
    RedrawWindow(form->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    PumpFor(30);
    const WindowPicture shown = CapturePicture(page->Handle(), true);
    SavePng(String(XMLT_FORMS_PICTURE) + "-adapted-page-control.png", CapturePicture(pages->Handle(), true));
    page->Hide();
    PumpFor(30);
    const WindowPicture body = CapturePicture(pages->Handle(), true);
    ASSERT_GT(shown.width, 0);
    int differing = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x)
            differing += shown.At(x, y) != body.At(page->Left() + x, page->Top() + y);
    EXPECT_EQ(0, differing) << "pixels of the page that are not the body under it";
    const WindowPicture tabStrip = CapturePicture(tabs->Handle(), true);
    int redPixels = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < tabStrip.width; ++x)
            redPixels += tabStrip.At(x, y) == 0xFF0000;
    EXPECT_EQ(12 * 12, redPixels) << "the tab's image from the control's own list";

    skin->DeactivateSkin();
    PumpFor(20);
    EXPECT_EQ(GetWrapper(pages->Handle()), nullptr);
    EXPECT_EQ(GetWrapper(tabs->Handle()), nullptr);
    EXPECT_EQ(GetWrapper(page->Handle()), nullptr) << "the pages' wrappers go with their control's";
    form->Free();
}

// A bit button listed in the bit-button list is painted from the skin with
// its glyph, though the class library's button draws itself as an
// owner-drawn one.
TEST(AdaptedButtons, AListedBitButtonIsPaintedFromTheSkinWithItsGlyph)
{
    FormSkinManager skin;
    TForm* form = ListingForm(skin, {{TvxWrapperKind::BitBtn, "TBitBtn"}}, 300, 120);
    auto* button = PlaceOn<TBitBtn>(form, form, 20, 20, 140, 40);
    button->SetCaption("Сверить");
    // A red square on an olive ground; the bottom-left pixel is the
    // transparent colour of a glyph without an alpha channel.
    auto glyph = MakeOwned<TBitmap>();
    glyph->SetPixelFormat(pf24bit);
    glyph->SetSize(20, 20);
    glyph->Canvas()->Brush()->SetColor(clOlive);
    glyph->Canvas()->FillRect(TRect(0, 0, 20, 20));
    glyph->Canvas()->Brush()->SetColor(clRed);
    glyph->Canvas()->FillRect(TRect(2, 2, 18, 18));
    button->SetGlyph(glyph.get());
    ShowSkinned(form);

    auto* wrapper = dynamic_cast<TvxBitBtnWnd*>(GetWrapper(button->Handle()));
    ASSERT_NE(wrapper, nullptr) << "the listed bit button is left unskinned";
    RedrawWindow(button->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    const WindowPicture skinned = CapturePicture(button->Handle(), true);
    SavePng(String(XMLT_FORMS_PICTURE) + "-adapted-bit-button.png", skinned);
    const TRect g = wrapper->GlyphRect();
    EXPECT_EQ(20, g.Width()) << "the glyph's own size";
    EXPECT_EQ(20, g.Height());
    int red = 0, olive = 0;
    for (int y = 0; y < skinned.height; ++y)
        for (int x = 0; x < skinned.width; ++x) {
            red += skinned.At(x, y) == 0xFF0000;
            olive += skinned.At(x, y) == 0x808000;
        }
    EXPECT_EQ(16 * 16, red) << "the glyph's square";
    EXPECT_EQ(0, olive) << "the glyph's ground is transparent";

    // The form's default button shows so while the focus is on no other
    // button.
    POINT start{};
    GetCursorPos(&start);
    const POINT corner{GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1};
    MouseToAndWait(corner.x, corner.y); // not hot under the mouse
    auto* edit = PlaceOn<TEdit>(form, form, 180, 20, 100, 22);
    edit->SetFocus();
    for (bool isDefault : {true, false}) {
        button->SetDefault(isDefault);
        PumpFor(20);
        EXPECT_EQ(isDefault ? 1 : 0, wrapper->ButtonState()) << (isDefault ? "default" : "not default");
    }
    MouseToAndWait(start.x, start.y);

    skin->DeactivateSkin();
    PumpFor(20);
    EXPECT_EQ(GetWrapper(button->Handle()), nullptr);
    RedrawWindow(button->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_FALSE(skinned == CapturePicture(button->Handle(), true)) << "the button draws itself again";
    form->Free();
}

// Listed buttons and check boxes measure their captions in the font they
// write them in: a caption in a large font shows whole.
TEST(AdaptedButtons, CaptionsInALargeFontShowWhole)
{
    FormSkinManager skin;
    TForm* form = ListingForm(
        skin, {{TvxWrapperKind::Button, "TButton"}, {TvxWrapperKind::CheckBox, "TCheckBox"}}, 360, 200);
    auto* focus = PlaceOn<TEdit>(form, form, 10, 150, 100, 22); // keeps the focus off the buttons
    auto* button = PlaceOn<TButton>(form, form, 10, 10, 320, 50);
    auto* check = PlaceOn<TCheckBox>(form, form, 10, 80, 320, 50);
    const String caption = "Сверка данных";
    for (TControl* c : {static_cast<TControl*>(button), static_cast<TControl*>(check)}) {
        c->Font()->SetName("Arial");
        c->Font()->SetSize(20);
    }
    ShowSkinned(form);
    focus->SetFocus();
    PumpFor(20);
    struct Case {
        const char* what;
        TWinControl* control;
    } cases[] = {{"push button", button}, {"check box", check}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(GetWrapper(c.control->Handle()), nullptr);
        auto picture = [&](const String& text) {
            c.control->SetCaption(text);
            RedrawWindow(c.control->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
            return CapturePicture(c.control->Handle(), true);
        };
        const WindowPicture bare = picture(""), written = picture(caption);
        int left = written.width, right = -1;
        for (int y = 0; y < written.height; ++y)
            for (int x = 0; x < written.width; ++x)
                if (written.At(x, y) != bare.At(x, y)) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        SIZE text{};
        {
            const TWindowDC screen(nullptr);
            const TSelectObject font(screen.Get(), c.control->Font()->Handle());
            GetTextExtentPoint32A(screen.Get(), caption.c_str(), static_cast<int>(caption.size()), &text);
        }
        EXPECT_GE(right - left + 1, text.cx - 2) << "the caption's ink is cut short";
    }
    form->Free();
}

// A popup menu given to a wrapped control after the skin came is made a
// skinned one when the control is asked for its context menu.
TEST(AdaptedButtons, APopupMenuGivenLaterIsSkinnedWhenItsControlIsAskedForIt)
{
    FormSkinManager skin;
    TForm* form = ListingForm(skin, {{TvxWrapperKind::Button, "TButton"}}, 300, 120);
    auto* button = PlaceOn<TButton>(form, form, 20, 20, 140, 30);
    ShowSkinned(form);
    ASSERT_TRUE(dynamic_cast<TvxBtnWnd*>(GetWrapper(button->Handle())));
    auto* menu = New<TPopupMenu>(form);
    auto* item = New<TMenuItem>(form);
    item->SetCaption("Сведения");
    menu->Items()->Add(item);
    button->SetPopupMenu(menu);
    ASSERT_FALSE(menu->OwnerDraw());
    WithMenuOpen([&] { SendMessageA(button->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(button->Handle()),
                                    MAKELPARAM(150, 150)); },
                 {[](HWND) {}});
    EXPECT_TRUE(menu->OwnerDraw()) << "the menu is drawn by the skin";
    EXPECT_TRUE(item->OnAdvancedDrawItem);
    form->Free();
}

// A listed list view is wrapped and keeps its own control style: it paints
// its background itself.
TEST(AdaptedLists, AListedListViewKeepsItsOwnStyle)
{
    FormSkinManager skin;
    TForm* form = ListingForm(skin, {{TvxWrapperKind::ListView, "TListView"}}, 300, 200);
    auto* list = PlaceOn<TListView>(form, form, 10, 10, 260, 150);
    const bool opaque = list->ControlStyle().Contains(csOpaque);
    ShowSkinned(form);
    ASSERT_TRUE(dynamic_cast<TvxListViewWnd*>(GetWrapper(list->Handle())));
    EXPECT_EQ(opaque, list->ControlStyle().Contains(csOpaque));
    form->Free();
}
