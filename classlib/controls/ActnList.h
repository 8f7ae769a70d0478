#pragma once
// Actions: named commands that controls link to. A control whose Action is
// set shows what the action says (caption, enabled state, hint, visibility,
// and what its own class shows of it: a check box its checked state, a
// button with an image its image) and runs the action when clicked. A
// change to the action reaches every linked control at once through the
// control's action link.
//
// An action list groups actions and gives them their images; in a form
// text the actions are written inside their list.
#include <vector>

#include "classlib/core/Component.h"

class TBasicAction;
class TCustomActionList;
class TCustomImageList;
class TControl;

// One client's registration with an action: the action tells it of every
// change, and it runs the action for its client.
class TBasicActionLink : public TObject {
public:
    explicit TBasicActionLink(TObject* client) : client_(client) {}
    ~TBasicActionLink() override;

    TBasicAction* Action() const { return action_; }
    void SetAction(TBasicAction* value);
    TObject* Client() const { return client_; }
    // Runs the action for the client; false when it has nothing to run.
    virtual bool Execute();
    // Asks the action to update itself (its OnUpdate).
    virtual bool Update();

    TNotifyEvent OnChange;

protected:
    friend class TBasicAction;
    virtual void Change();

private:
    TObject* client_;
    TBasicAction* action_ = nullptr;
};

class TBasicAction : public TComponent {
    XMLT_CLASS(TBasicAction, TComponent)

    explicit TBasicAction(TComponent* owner) : TComponent(owner) {}
    ~TBasicAction() override;

    // Runs OnExecute; false when there is none.
    virtual bool Execute();
    // Runs OnUpdate, then tells every linked control (CM_ACTIONUPDATE with
    // the action in LParam); false when there is no OnUpdate.
    virtual bool Update();

    void RegisterChanges(TBasicActionLink* link);
    void UnRegisterChanges(TBasicActionLink* link);
    int ClientCount() const { return static_cast<int>(links_.size()); }

    // Tells every link that the action changed.
    void Change();

    TNotifyEvent OnExecute;
    TNotifyEvent OnUpdate;

    XMLT_PUBLISHED;

private:
    std::vector<TBasicActionLink*> links_;
};

// An action that belongs to an action list.
class TContainedAction : public TBasicAction {
    XMLT_CLASS(TContainedAction, TBasicAction)

    explicit TContainedAction(TComponent* owner) : TBasicAction(owner) {}
    ~TContainedAction() override;

    TCustomActionList* ActionList() const { return actionList_; }
    void SetActionList(TCustomActionList* value);
    const String& Category() const { return category_; }
    void SetCategory(const String& value) { category_ = value; }
    // Its place in its list; -1 without a list.
    int Index() const;

    bool HasParent() const override { return actionList_ != nullptr; }
    TComponent* GetParentComponent() const override;
    void SetParentComponent(TComponent* value) override;

    XMLT_PUBLISHED;

private:
    friend class TCustomActionList;
    TCustomActionList* actionList_ = nullptr;
    String category_;
};

// An action with the properties controls show.
class TCustomAction : public TContainedAction {
    XMLT_CLASS(TCustomAction, TContainedAction)

    explicit TCustomAction(TComponent* owner) : TContainedAction(owner) {}

    const String& Caption() const { return caption_; }
    void SetCaption(const String& value);
    bool Checked() const { return checked_; }
    void SetChecked(bool value);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    const String& Hint() const { return hint_; }
    void SetHint(const String& value);
    // The image in the action list's Images; -1 for none.
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value);
    bool Visible() const { return visible_; }
    void SetVisible(bool value);

    XMLT_PUBLISHED;

private:
    String caption_;
    String hint_;
    int imageIndex_ = -1;
    bool checked_ = false;
    bool enabled_ = true;
    bool visible_ = true;
};

class TAction : public TCustomAction {
    XMLT_CLASS(TAction, TCustomAction)
    explicit TAction(TComponent* owner) : TCustomAction(owner) {}
    XMLT_PUBLISHED;
};

class TCustomActionList : public TComponent {
    XMLT_CLASS(TCustomActionList, TComponent)

    explicit TCustomActionList(TComponent* owner) : TComponent(owner) {}
    ~TCustomActionList() override;

    int ActionCount() const { return static_cast<int>(actions_.size()); }
    TContainedAction* Actions(int index) const { return actions_.at(static_cast<std::size_t>(index)); }
    TCustomImageList* Images() const { return images_; }
    void SetImages(TCustomImageList* value);

    void GetChildren(TGetChildProc proc, TComponent* root) override;

    XMLT_PUBLISHED;

protected:
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TContainedAction;
    void AddAction(TContainedAction* action);
    void RemoveAction(TContainedAction* action);
    // Tells the list's actions (and through them their controls) that the
    // images changed.
    void ImagesChanged();

    std::vector<TContainedAction*> actions_;
    TCustomImageList* images_ = nullptr;
};

class TActionList : public TCustomActionList {
    XMLT_CLASS(TActionList, TCustomActionList)
    explicit TActionList(TComponent* owner) : TCustomActionList(owner) {}
    XMLT_PUBLISHED;
};

// A control's link to its action: a change of the action reaches the
// control's ActionChange.
class TControlActionLink : public TBasicActionLink {
public:
    explicit TControlActionLink(TControl* client);
    TControl* Control() const { return control_; }

protected:
    void Change() override;

private:
    TControl* control_;
};
