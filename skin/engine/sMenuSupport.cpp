/*
 * Ties the extra line's font to the lifetime of the settings object and registers the popup
 * settings by name, each through its getter and setter.
 */
#include "sMenuSupport.h"

#include "classlib/graphics/GraphicsObjects.h"

TvxMenuSupport::TvxMenuSupport() : extraLineFont_(new TFont) {}
TvxMenuSupport::~TvxMenuSupport() { delete extraLineFont_; }
// Copies into the owned font instead of taking the pointer, so the caller keeps its own object.
void TvxMenuSupport::SetExtraLineFont(TFont* value) { extraLineFont_->Assign(value); }

void TvxMenuSupport::Publish(TPublisher& p)
{
    // The defaults stated here (255, false, 32) match the field initialisers in the class; change
    // both together.
    p.Property("AlphaBlend", &TvxMenuSupport::AlphaBlend, &TvxMenuSupport::SetAlphaBlend).Default(Byte(255));
    p.Property("IcoLineSkin", &TvxMenuSupport::IcoLineSkin, &TvxMenuSupport::SetIcoLineSkin);
    p.Property("UseExtraLine", &TvxMenuSupport::UseExtraLine, &TvxMenuSupport::SetUseExtraLine).Default(false);
    p.Property("ExtraLineWidth", &TvxMenuSupport::ExtraLineWidth, &TvxMenuSupport::SetExtraLineWidth)
        .Default(Integer(32));
    p.Property("ExtraLineFont", &TvxMenuSupport::ExtraLineFont, &TvxMenuSupport::SetExtraLineFont);
}
