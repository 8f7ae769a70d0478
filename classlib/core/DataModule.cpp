#include "DataModule.h"

#include "Filer.h"
#include "Strings.h"
#include "WinApi.h"

void TDataModule::AfterConstruction()
{
    if (created_)
        return;
    created_ = true;
    inherited::AfterConstruction();
    // A data module made in code without a linked text is simply empty.
    if (FindResourceA(nullptr, AnsiUpperCase(ClassName()).c_str(), MAKEINTRESOURCEA(10)))
        InitInheritedComponent(this);
    if (OnCreate)
        OnCreate(this);
}

void TDataModule::BeforeDestruction()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    Destroying();
    if (OnDestroy)
        OnDestroy(this);
    inherited::BeforeDestruction();
}

void TDataModule::Publish(TPublisher& p)
{
    p.Property("OnCreate", &TDataModule::OnCreate);
    p.Property("OnDestroy", &TDataModule::OnDestroy);
}
