/*
 * Keeps one list of the live data modules and runs each module's start and end events once. The
 * constructor adds the module to the list and the destructor takes it out, so lookups by index or
 * name follow creation order. AfterConstruction loads the linked components before OnCreate, so
 * the handler can use them; BeforeDestruction runs OnDestroy ahead of the inherited teardown.
 */
#include "DataModule.h"

#include "Filer.h"
#include "Strings.h"
#include "WinApi.h"

#include <algorithm>
#include <vector>

namespace {
std::vector<TDataModule*>& LiveModules()
{
    static std::vector<TDataModule*> modules;
    return modules;
}
} // namespace

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) { LiveModules().push_back(this); }

TDataModule::~TDataModule() { std::erase(LiveModules(), this); }

int DataModuleCount() { return static_cast<int>(LiveModules().size()); }

// at() throws std::out_of_range on a bad index; a negative one becomes a huge unsigned value and
// throws too.
TDataModule* DataModules(int index) { return LiveModules().at(static_cast<std::size_t>(index)); }

TDataModule* FindDataModule(const String& name)
{
    for (TDataModule* m : LiveModules())
        if (SameText(m->Name(), name))
            return m;
    return nullptr;
}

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
