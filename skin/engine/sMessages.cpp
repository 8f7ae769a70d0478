#include "sMessages.h"

#include "classlib/core/Units.h"

Cardinal SkinCommandMessage = 0;

namespace {

void InitializeSkinMessages() { SkinCommandMessage = DefaultSkinCommandMessage; }
void FinalizeSkinMessages() {}

// Before every other unit of the skin library, which may create windows.
const TUnitRegistration registration("sMessages", urSkin - 1, &InitializeSkinMessages, &FinalizeSkinMessages);

} // namespace
