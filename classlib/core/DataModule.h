#pragma once
// A container of non-visual components with a form text of its own: built,
// it reads the text linked under its class name (as forms do) and runs
// OnCreate; freed, it runs OnDestroy while its components still exist.
#include "Component.h"

class TDataModule : public TComponent {
    XMLT_CLASS(TDataModule, TComponent)
    explicit TDataModule(TComponent* owner);
    ~TDataModule() override;

    void AfterConstruction() override;
    void BeforeDestruction() override;

    TNotifyEvent OnCreate;
    TNotifyEvent OnDestroy;

    XMLT_PUBLISHED;

private:
    bool created_ = false;
    bool destroyed_ = false;
};

// The data modules alive, in the order they were made (main thread only):
// paths of other units ("Module.Component") find them by name.
int DataModuleCount();
TDataModule* DataModules(int index);
// The live data module of that name (ignoring case), or nil.
TDataModule* FindDataModule(const String& name);
