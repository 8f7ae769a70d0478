/*
 * Defines the shared flag and the listener pointer, both initially unset.
 */
#include "sSkinChange.h"

bool SkinChangeInProgress = false;
TControl* RefreshTargetControl = nullptr;
