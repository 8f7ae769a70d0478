#pragma once
// A container of non-visual components with a form text of its own: built,
// it reads the text linked under its class name (as forms do) and runs
// OnCreate; freed, it runs OnDestroy while its components still exist.
#include "Component.h"

class TDataModule : public TComponent {
    XMLT_CLASS(TDataModule, TComponent)
    explicit TDataModule(TComponent* owner) : TComponent(owner) {}

    void AfterConstruction() override;
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    XMLT_PUBLISHED;

private:
    bool created_ = false;
    bool destroyed_ = false;
};
