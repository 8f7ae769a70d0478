// The control adapter on a skinned form: the form's plain controls are
// wrapped by the manager's class-name lists, at any depth, the excluded
// ones are left alone, and removing the skin gives every window back.
#include <gtest/gtest.h>

#include <memory>

#include "classlib/controls/Buttons.h"
#include "classlib/controls/ComCtrls.h"
#include "classlib/controls/ExtCtrls.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/StringList.h"
#include "classlib/core/WinApi.h"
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
#include "skin/subclass/vxSpeedButtonHandler.h"
#include "skin/subclass/vxComboWnd.h"
#include "skin/subclass/vxEditWnd.h"
#include "skin/subclass/vxListWnd.h"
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

TEST_F(AdaptedForm, LabelsTakeTheSkinsFontColourUnlessTagged98)
{
    const TColor skinColour = (*skin)->GetGlobalFontColor();
    ASSERT_NE(skinColour, clRed);
    EXPECT_EQ(label->Font()->Color(), skinColour);
    EXPECT_FALSE(label->ControlStyle().Contains(csOpaque));
    EXPECT_EQ(keeper->Font()->Color(), clRed) << "Tag 98 keeps the label's colour";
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
