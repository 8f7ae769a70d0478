#include "sSkinManager.h"

#include "classlib/controls/Controls.h"
#include "classlib/core/StringList.h"
#include "classlib/graphics/Bitmap.h"
#include "sDrawUtils.h"

// The component's life as far as its tables go; loading a skin by name,
// activation and the broadcast of a change build on it.

TsSkinManager* DefaultManager = nullptr;
TBitmap* TsSkinManager::BuiltInShadowActive = nullptr;
TBitmap* TsSkinManager::BuiltInShadowInactive = nullptr;

TsSkinManager::TsSkinManager(TComponent* owner)
    : TComponent(owner), SkinData(new TsSkinData), commonSections_(new TStringList)
{
}

TsSkinManager::~TsSkinManager()
{
    if (DefaultManager == this)
        DefaultManager = nullptr;
    FreeMasks();
    FreePatterns();
    FreeShadowTemplates();
    delete SkinData;
    delete commonSections_;
}

void TsSkinManager::Notification(TComponent* component, TOperation operation)
{
    TComponent::Notification(component, operation);
    if (operation == opRemove && component == HotGraphicControl)
        HotGraphicControl = nullptr;
}

bool TsSkinManager::GetExtendedBorders() const { return ExtendedBorders && LayeredWindowsAvailable(); }

void TsSkinManager::CheckSkinVersion()
{
    // Stand-in: the version check belongs to loading a skin by name, which
    // decides what a skin older than the library means; the tables load
    // the same either way.
}
