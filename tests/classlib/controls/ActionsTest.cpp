// Actions and the controls linked to them: what an action shows reaches its
// controls when linked and at every change, a click runs the action, an
// update is told to the controls, and a freed action leaves no link behind.
#include <gtest/gtest.h>

#include <vector>

#include "classlib/controls/ActnList.h"
#include "classlib/controls/Forms.h"
#include "classlib/controls/ImgList.h"
#include "classlib/controls/Menus.h"
#include "classlib/controls/StdCtrls.h"
#include "classlib/core/WinApi.h"

namespace {

// Checks what passes between an action and whatever is linked to it. The fixture builds a form
// with one action in an action list, a recording button and a check box; the tests link them,
// change, run or free the action, and read the outcome from the linked object. The handlers bound
// to these counters only add one, so the counts tell whether the action's handler or the control's
// own one ran, and how often.
struct Calls {
    int executed = 0, clicked = 0, updated = 0;
    void Execute(TObject*) { ++executed; }
    void Click(TObject*) { ++clicked; }
    void Update(TObject*) { ++updated; }
};

// A button that keeps the action updates it hears of, and lets a test
// take an action the way loading does.
class UpdateListener : public TButton {
public:
    using TButton::TButton;
    // The LParam of every CM_ACTIONUPDATE in order of arrival, kept as a number and compared with
    // the action's address.
    std::vector<NativeInt> updates;
    // The second argument asks for the loading rules, under which a value the button already has
    // wins over the action's.
    void TakeAsLoading(TObject* action) { ActionChange(action, true); }

protected:
    void WndProc(TMessage& m) override
    {
        // Recorded first and still passed to TButton, so listening does not change how the button
        // behaves.
        if (m.Msg == CM_ACTIONUPDATE)
            updates.push_back(m.LParam);
        TButton::WndProc(m);
    }
};

class Actions : public testing::Test {
protected:
    // Caption and hint are given to the action before anything is linked, so a test can see that
    // linking alone carries them over.
    void SetUp() override
    {
        form = TCustomForm::Create<TForm>(Application);
        form->SetBounds(100, 100, 300, 200);
        list = New<TActionList>(form);
        action = New<TAction>(form);
        action->SetActionList(list);
        action->SetCaption("Сверить");
        action->SetHint("Сверить пачки");
        action->OnExecute = TNotifyEvent(&calls, &Calls::Execute);
        button = new UpdateListener(form);
        button->SetParent(form);
        box = new TCheckBox(form);
        box->SetParent(form);
        box->SetTop(40);
        form->Show();
    }
    // Everything else was made with the form as its owner, so only the form is freed. This runs
    // before the fixture's members are destroyed, so calls outlives the objects whose events point
    // to it.
    void TearDown() override { form->Free(); }

    Calls calls;
    TForm* form = nullptr;
    TActionList* list = nullptr;
    TAction* action = nullptr;
    UpdateListener* button = nullptr;
    TCheckBox* box = nullptr;
};

} // namespace

TEST_F(Actions, ALinkedControlShowsTheActionAndFollowsItsChanges)
{
    button->SetAction(action);
    EXPECT_EQ(action, button->Action());
    EXPECT_EQ("Сверить", button->Caption());
    EXPECT_EQ("Сверить пачки", button->Hint());
    // Each row changes one property and looks for it on the button. The lambdas capture nothing,
    // which lets them become plain function pointers.
    const struct {
        const char* what;
        void (*change)(TAction*);
        bool (*seen)(TControl*);
    } cases[] = {
        {"caption", [](TAction* a) { a->SetCaption("Пересчитать"); },
         [](TControl* c) { return c->Caption() == "Пересчитать"; }},
        {"enabled", [](TAction* a) { a->SetEnabled(false); }, [](TControl* c) { return !c->Enabled(); }},
        {"visible", [](TAction* a) { a->SetVisible(false); }, [](TControl* c) { return !c->Visible(); }},
        {"hint", [](TAction* a) { a->SetHint("Другая"); }, [](TControl* c) { return c->Hint() == "Другая"; }},
    };
    // The changes add up on the same action: from the second row on the button is disabled, from
    // the third also hidden. Each row therefore checks its own property only.
    for (const auto& c : cases) {
        c.change(action);
        EXPECT_TRUE(c.seen(button)) << c.what;
    }
    box->SetAction(action);
    action->SetChecked(true);
    EXPECT_TRUE(box->Checked()) << "a check box shows the action's checked state";
}

TEST_F(Actions, AClickRunsTheActionUnlessTheControlHasAHandlerOfItsOwn)
{
    button->SetAction(action);
    button->Click();
    EXPECT_EQ(1, calls.executed);
    // Now the button has a handler that is not the action's. The next click must take clicked from
    // 0 to 1 and leave executed at 1.
    button->OnClick = TNotifyEvent(&calls, &Calls::Click);
    button->Click();
    EXPECT_EQ(1, calls.executed);
    EXPECT_EQ(1, calls.clicked);
}

TEST_F(Actions, WhileLoadingOnlyWhatIsStillAtItsDefaultIsTaken)
{
    // The button gets its own caption and is disabled while the action is enabled, so taking over
    // everything would show in both. Only the hint is left empty.
    button->SetCaption("Своя");
    button->SetEnabled(false);
    button->TakeAsLoading(action);
    EXPECT_EQ("Своя", button->Caption()) << "a caption of its own stays";
    EXPECT_FALSE(button->Enabled()) << "a control disabled stays so";
    EXPECT_EQ("Сверить пачки", button->Hint()) << "an empty hint is the action's";
}

TEST_F(Actions, AnUpdateRunsOnUpdateAndIsToldToTheLinkedControls)
{
    EXPECT_FALSE(action->Update()) << "nothing to run without OnUpdate";
    action->OnUpdate = TNotifyEvent(&calls, &Calls::Update);
    button->SetAction(action);
    EXPECT_TRUE(action->Update());
    EXPECT_EQ(1, calls.updated);
    // An assertion that stops the test, because the next line reads the first element.
    ASSERT_EQ(1u, button->updates.size());
    EXPECT_EQ(reinterpret_cast<NativeInt>(action), button->updates[0]);
}

TEST_F(Actions, AFreedActionOrListLeavesNoLinkBehind)
{
    TImageList* images = New<TImageList>(form);
    list->SetImages(images);
    images->Free();
    EXPECT_EQ(nullptr, list->Images());
    button->SetAction(action);
    // Index 0 shows that the action stands in the list before it is freed; the count of 0 below
    // then shows that it was taken out.
    EXPECT_EQ(0, action->Index());
    action->Free();
    EXPECT_EQ(nullptr, button->Action());
    EXPECT_EQ(0, list->ActionCount());
}

// A menu item linked to an action shows it and runs it like a control; a
// menu asks the action to update before it shows the item.
TEST_F(Actions, AMenuItemShowsRunsAndUpdatesItsAction)
{
    auto* menu = New<TPopupMenu>(form);
    auto* item = New<TMenuItem>(menu);
    menu->Items()->Add(item);
    item->SetAction(action);
    EXPECT_EQ(action, item->Action());
    EXPECT_EQ("Сверить", item->Caption());
    action->SetEnabled(false);
    EXPECT_FALSE(item->Enabled());
    action->SetChecked(true);
    EXPECT_TRUE(item->Checked());
    // Enabled again so that the click below meets an enabled item.
    action->SetEnabled(true);
    item->Click();
    EXPECT_EQ(1, calls.executed) << "a click runs the action";
    item->OnClick = TNotifyEvent(&calls, &Calls::Click);
    item->Click();
    EXPECT_EQ(1, calls.executed) << "unless the item has a handler of its own";
    EXPECT_EQ(1, calls.clicked);

    // The answer follows the action's Update: false without OnUpdate, true once the handler has
    // run, and false again below when the action is gone.
    EXPECT_FALSE(item->InitiateAction()) << "nothing to run without OnUpdate";
    action->OnUpdate = TNotifyEvent(&calls, &Calls::Update);
    EXPECT_TRUE(item->InitiateAction());
    EXPECT_EQ(1, calls.updated);
    action->Free();
    EXPECT_EQ(nullptr, item->Action()) << "a freed action leaves no link behind";
    EXPECT_FALSE(item->InitiateAction());
}
