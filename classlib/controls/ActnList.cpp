/*
 * Carries a change in a shared command out to the controls linked to it, and a request to run the
 * command back to its event handler. A property setter that really alters a value calls Change,
 * which goes through the registered links, and a control's link passes it on to the control's
 * ActionChange. Links and actions point at each other, so SetAction and the destructors undo both
 * sides. Lists and their actions also hold pointers to each other, kept in step by AddAction and
 * RemoveAction.
 */
#include "ActnList.h"

#include <algorithm>

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"
#include "Controls.h"
#include "ImgList.h"

// ------------------------------------------------------------ action links

TBasicActionLink::~TBasicActionLink()
{
    if (action_)
        action_->UnRegisterChanges(this);
}

void TBasicActionLink::SetAction(TBasicAction* value)
{
    if (value == action_)
        return;
    // The old action forgets the link before the pointer to it is overwritten; otherwise it would
    // go on calling a link that now serves another action.
    if (action_)
        action_->UnRegisterChanges(this);
    action_ = value;
    if (value)
        value->RegisterChanges(this);
}

bool TBasicActionLink::Execute() { return action_ && action_->Execute(); }

bool TBasicActionLink::Update() { return action_ && action_->Update(); }

void TBasicActionLink::Change()
{
    if (OnChange)
        OnChange(action_);
}

TControlActionLink::TControlActionLink(TControl* client) : TBasicActionLink(client), control_(client) {}

void TControlActionLink::Change()
{
    TBasicActionLink::Change();
    // OnChange has just run and may have cleared the link, so the action is read again here.
    if (Action())
        control_->ActionChange(Action(), false);
}

// ------------------------------------------------------------ TBasicAction

TBasicAction::~TBasicAction()
{
    // The clients keep no pointer to a freed action.
    while (!links_.empty())
        links_.back()->SetAction(nullptr);
}

bool TBasicAction::Execute()
{
    if (!OnExecute)
        return false;
    OnExecute(this);
    return true;
}

bool TBasicAction::Update()
{
    // Without a handler the linked controls get no CM_ACTIONUPDATE either.
    if (!OnUpdate)
        return false;
    OnUpdate(this);
    // A copy: a control may drop its link while it hears of the update.
    const std::vector<TBasicActionLink*> links = links_;
    for (TBasicActionLink* link : links)
        if (auto* control = dynamic_cast<TControlActionLink*>(link))
            if (std::find(links_.begin(), links_.end(), link) != links_.end())
                control->Control()->Perform(CM_ACTIONUPDATE, 0, reinterpret_cast<NativeInt>(this));
    return true;
}

void TBasicAction::RegisterChanges(TBasicActionLink* link)
{
    // A link is held once, so registering it again does not make it hear each change twice.
    if (std::find(links_.begin(), links_.end(), link) == links_.end())
        links_.push_back(link);
}

void TBasicAction::UnRegisterChanges(TBasicActionLink* link)
{
    links_.erase(std::remove(links_.begin(), links_.end(), link), links_.end());
}

void TBasicAction::Change()
{
    // The round runs over a copy because a link's Change may add or drop links, which would upset
    // a loop over links_ itself. Each pointer is looked up in the live list before it is used, so
    // a link dropped earlier in the round is skipped. One added during the round is not told.
    const std::vector<TBasicActionLink*> links = links_;
    for (TBasicActionLink* link : links)
        if (std::find(links_.begin(), links_.end(), link) != links_.end())
            link->Change();
}

// ------------------------------------------------------------ TContainedAction

TContainedAction::~TContainedAction() { SetActionList(nullptr); }

void TContainedAction::SetActionList(TCustomActionList* value)
{
    if (value == actionList_)
        return;
    // Leaving the old list comes first, because AddAction neither detaches the action nor looks
    // for duplicates. A null value only detaches.
    if (actionList_)
        actionList_->RemoveAction(this);
    if (value)
        value->AddAction(this);
}

int TContainedAction::Index() const
{
    if (!actionList_)
        return -1;
    const auto& actions = actionList_->actions_;
    const auto at = std::find(actions.begin(), actions.end(), this);
    return at == actions.end() ? -1 : static_cast<int>(at - actions.begin());
}

TComponent* TContainedAction::GetParentComponent() const { return actionList_; }

void TContainedAction::SetParentComponent(TComponent* value)
{
    // A null parent or one of another class fails the cast and leaves the action in the list it
    // has.
    if (auto* list = dynamic_cast<TCustomActionList*>(value))
        SetActionList(list);
}

// ------------------------------------------------------------ TCustomAction

namespace {
// Returns true only when the field really changed, and the setters call Change only then. Setting
// Enabled to true on an enabled action returns false, and no link is told.
template <class T>
bool Store(T& field, const T& value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}
} // namespace

void TCustomAction::SetCaption(const String& value)
{
    if (Store(caption_, value))
        Change();
}

void TCustomAction::SetChecked(bool value)
{
    if (Store(checked_, value))
        Change();
}

void TCustomAction::SetEnabled(bool value)
{
    if (Store(enabled_, value))
        Change();
}

void TCustomAction::SetHint(const String& value)
{
    if (Store(hint_, value))
        Change();
}

void TCustomAction::SetImageIndex(int value)
{
    if (Store(imageIndex_, value))
        Change();
}

void TCustomAction::SetVisible(bool value)
{
    if (Store(visible_, value))
        Change();
}

// ------------------------------------------------------------ TCustomActionList

TCustomActionList::~TCustomActionList()
{
    SetImages(nullptr);
    // The actions are only detached, not deleted. RemoveAction takes each one out of the vector,
    // which is what ends the loop.
    while (!actions_.empty())
        RemoveAction(actions_.back());
}

void TCustomActionList::AddAction(TContainedAction* action)
{
    actions_.push_back(action);
    action->actionList_ = this;
    action->FreeNotification(this);
}

void TCustomActionList::RemoveAction(TContainedAction* action)
{
    actions_.erase(std::remove(actions_.begin(), actions_.end(), action), actions_.end());
    action->actionList_ = nullptr;
}

void TCustomActionList::SetImages(TCustomImageList* value)
{
    if (value == images_)
        return;
    // The new list is in place before ImagesChanged, so a control that reads Images during the
    // notification gets the new one.
    images_ = value;
    if (value)
        value->FreeNotification(this);
    ImagesChanged();
}

void TCustomActionList::ImagesChanged()
{
    if (ComponentState().Contains(csDestroying))
        return;
    for (TContainedAction* action : actions_)
        action->Change();
}

void TCustomActionList::GetChildren(TGetChildProc proc, TComponent* root)
{
    // Actions in this list that belong to another owner are not reported as children of this root.
    for (TContainedAction* action : actions_)
        if (action->Owner() == root)
            proc(action);
}

void TCustomActionList::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation != opRemove)
        return;
    if (component == images_)
        SetImages(nullptr);
    // The list check keeps the removal of an action from another list from touching this one.
    if (auto* action = dynamic_cast<TContainedAction*>(component); action && action->actionList_ == this)
        RemoveAction(action);
}

// ------------------------------------------------------------ publishing

void TBasicAction::Publish(TPublisher& p)
{
    p.Property("OnExecute", &TBasicAction::OnExecute);
    p.Property("OnUpdate", &TBasicAction::OnUpdate);
}

void TContainedAction::Publish(TPublisher& p)
{
    p.Property("Category", &TContainedAction::Category, &TContainedAction::SetCategory);
}

void TCustomAction::Publish(TPublisher&) {}

void TAction::Publish(TPublisher& p)
{
    p.Property("Caption", &TAction::Caption, &TAction::SetCaption);
    // The defaults here repeat the initial values of the fields in the class, so the two must
    // change together.
    p.Property("Checked", &TAction::Checked, &TAction::SetChecked).Default(false);
    p.Property("Enabled", &TAction::Enabled, &TAction::SetEnabled).Default(true);
    p.Property("Hint", &TAction::Hint, &TAction::SetHint);
    p.Property("ImageIndex", &TAction::ImageIndex, &TAction::SetImageIndex).Default(-1);
    p.Property("Visible", &TAction::Visible, &TAction::SetVisible).Default(true);
}

void TCustomActionList::Publish(TPublisher&) {}

void TActionList::Publish(TPublisher& p) { p.Property("Images", &TActionList::Images, &TActionList::SetImages); }

namespace {
void InitializeActions() { RegisterClasses({TAction::StaticClass(), TActionList::StaticClass()}); }
const TUnitRegistration registration("ActnList", urGraphics + 10, &InitializeActions, nullptr);
} // namespace
