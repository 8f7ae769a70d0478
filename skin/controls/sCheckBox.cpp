#include "sCheckBox.h"

#include "classlib/core/TypInfo.h"
#include "classlib/core/Units.h"

TsCheckBox::TsCheckBox(TComponent* owner) : TCheckBox(owner) {}

void TsCheckBox::Toggle()
{
    if (!readOnly_)
        TCheckBox::Toggle();
}

void TsCheckBox::Publish(TPublisher& p)
{
    p.Property("ReadOnly", &TsCheckBox::ReadOnly, &TsCheckBox::SetReadOnly).Default(false);
}

namespace {
void InitializeCheckBox()
{
    RegisterClass(TsCheckBox::StaticClass());
}
const TUnitRegistration registration("sCheckBox", urSkin, &InitializeCheckBox, nullptr);
} // namespace
