/*
 * Holds the settings of a title's second text and funnels each effective change, edits inside the
 * font included, into Changed, which marks the owner's background stale and redraws its frame.
 */
#include "sAddedTitle.h"

#include "classlib/graphics/GraphicsObjects.h"
#include "skin/engine/sCommonData.h"
#include "sSkinProvider.h"

TvxAddedTitle::TvxAddedTitle(TsSkinProvider* owner) : owner_(owner)
{
    font_ = new TFont();
    font_->SetColor(clDefault);
    // Hooked up after the colour is set, so construction itself reports no change.
    font_->OnChange = TNotifyEvent(this, &TvxAddedTitle::FontChanged);
}

TvxAddedTitle::~TvxAddedTitle() { delete font_; }

void TvxAddedTitle::SetShowMainCaption(bool value)
{
    if (value == showMainCaption_)
        return;
    showMainCaption_ = value;
    Changed();
}

void TvxAddedTitle::SetText(const String& value)
{
    if (value == text_)
        return;
    text_ = value;
    Changed();
}

void TvxAddedTitle::SetFont(TFont* value)
{
    // The font object stays the same one, so its OnChange hook survives the assignment.
    font_->Assign(value);
    Changed();
}

void TvxAddedTitle::FontChanged(TObject*) { Changed(); }

void TvxAddedTitle::Changed()
{
    if (!owner_ || owner_->ComponentState().Contains(csLoading) || !owner_->Form() ||
        owner_->Form()->ComponentState().Contains(csLoading))
        return;
    // Set even for a hidden form, which gets no redraw here.
    owner_->SkinData()->BackgroundChanged = true;
    if (owner_->Skinned() && owner_->Form()->HandleAllocated() && owner_->Form()->Visible())
        owner_->RedrawProviderFrame();
}

void TvxAddedTitle::Publish(TPublisher& p)
{
    p.Property("Font", &TvxAddedTitle::Font, &TvxAddedTitle::SetFont);
    // The default must match showMainCaption_'s initial value.
    p.Property("ShowMainCaption", &TvxAddedTitle::ShowMainCaption, &TvxAddedTitle::SetShowMainCaption).Default(true);
    p.Property("Text", &TvxAddedTitle::Text, &TvxAddedTitle::SetText);
}
