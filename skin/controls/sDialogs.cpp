#include "sDialogs.h"

#include "classlib/core/Units.h"

TsSaveDialog::TsSaveDialog(TComponent* owner) : TSaveDialog(owner) {}

TsSaveDialog::~TsSaveDialog() = default;

namespace {
void InitializeDialogs()
{
    RegisterClass(TsSaveDialog::StaticClass());
}
const TUnitRegistration registration("sDialogs", urSkin, &InitializeDialogs, nullptr);
} // namespace
