/*
 * Keeps what a form adds to its skinned title: an icon, and buttons held in a collection. A button
 * reaches the provider through its collection, and both icon and button ask the provider to redraw
 * the frame when their visibility changes. Both own a glyph bitmap and assign pictures into it; a
 * button also listens to that bitmap and drops a running fade when the picture changes. The
 * Publish methods list the properties, and a unit registration makes the three classes known.
 */
#include "sTitleButtons.h"

#include "classlib/controls/HintWindow.h"

#include "classlib/core/Units.h"
#include "classlib/graphics/Bitmap.h"
#include "sSkinProvider.h"
#include "sTitleButtonAnim.h"

// ---- TsTitleIcon ------------------------------------------------------------

TsTitleIcon::TsTitleIcon(TsSkinProvider* provider) : provider_(provider), glyph_(new TBitmap) {}

TsTitleIcon::~TsTitleIcon() { delete glyph_; }

void TsTitleIcon::SetGlyph(TBitmap* value) { glyph_->Assign(value); }

void TsTitleIcon::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    // No redraw while the form loads or is being designed; the button's SetVisible has no such
    // check.
    if (provider_ && !provider_->ComponentState().Contains(csLoading) &&
        !provider_->ComponentState().Contains(csDesigning))
        provider_->RedrawProviderFrame();
}

void TsTitleIcon::Publish(TPublisher& p)
{
    // The declared defaults equal the initial values in the class, so the two must change
    // together.
    p.Property("Glyph", &TsTitleIcon::Glyph, &TsTitleIcon::SetGlyph);
    p.Property("Height", &TsTitleIcon::Height, &TsTitleIcon::SetHeight).Default(Integer(0));
    p.Property("Width", &TsTitleIcon::Width, &TsTitleIcon::SetWidth).Default(Integer(0));
    p.Property("Visible", &TsTitleIcon::Visible, &TsTitleIcon::SetVisible).Default(true);
}

// ---- TsTitleButton ------------------------------------------------------------

TsTitleButton::TsTitleButton(TCollection* collection)
    : TCollectionItem(collection), name_("TsTitleButton"), glyph_(new TBitmap), data_(new TvxFrameButton)
{
    // Hooked to the bitmap itself, so a change made through Glyph() is noticed as well as one
    // through SetGlyph.
    glyph_->OnChange = TNotifyEvent(this, &TsTitleButton::GlyphChanged);
}

TsTitleButton::~TsTitleButton()
{
    FreeAndNil(hintWindow_);
    // Unhooked first, so nothing that happens to the bitmap from here on can call GlyphChanged on
    // a button being destroyed.
    glyph_->OnChange = nullptr;
    delete glyph_;
    if (data_->Anim)
        data_->Anim->Free(); // it clears the record's link, which dies next
    delete data_;
}

TsSkinProvider* TsTitleButton::Provider() const
{
    // Null when the button lies in no collection or in one of another class; callers must test for
    // it.
    auto* buttons = dynamic_cast<TsTitleButtons*>(Collection());
    return buttons ? buttons->Provider() : nullptr;
}

void TsTitleButton::SetName(const String& value)
{
    if (value != name_)
        name_ = value;
}

void TsTitleButton::SetGlyph(TBitmap* value) { glyph_->Assign(value); }

void TsTitleButton::GlyphChanged(TObject*)
{
    hasAnimation_ = false;
    // A fade under way shows the old glyph: the next state change draws anew.
    if (data_->Anim)
        data_->Anim->Free();
}

void TsTitleButton::SetVisible(bool value)
{
    if (value == visible_)
        return;
    visible_ = value;
    // At once, even while the form loads.
    if (TsSkinProvider* provider = Provider())
        provider->RedrawProviderFrame();
}

void TsTitleButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseDown)
        OnMouseDown(this, button, shift, x, y);
}

void TsTitleButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    if (OnMouseUp)
        OnMouseUp(this, button, shift, x, y);
}

void TsTitleButton::AssignTo(TPersistent* dest)
{
    // A target of another class goes to the base class. The glyph is assigned into the target's
    // own bitmap, so the two buttons never share one to free.
    auto* target = dynamic_cast<TsTitleButton*>(dest);
    if (!target) {
        TCollectionItem::AssignTo(dest);
        return;
    }
    target->SetEnabled(enabled_);
    target->SetGlyph(glyph_);
    target->SetHint(hint_);
    target->SetName(name_);
    target->SetUseSkinData(useSkinData_);
    target->OnMouseDown = OnMouseDown;
    target->OnMouseUp = OnMouseUp;
}

void TsTitleButton::Publish(TPublisher& p)
{
    p.Property("Enabled", &TsTitleButton::Enabled, &TsTitleButton::SetEnabled).Default(true);
    p.Property("Glyph", &TsTitleButton::Glyph, &TsTitleButton::SetGlyph);
    p.Property("Hint", &TsTitleButton::Hint, &TsTitleButton::SetHint);
    p.Property("Name", &TsTitleButton::Name, &TsTitleButton::SetName);
    p.Property("UseSkinData", &TsTitleButton::UseSkinData, &TsTitleButton::SetUseSkinData).Default(true);
    p.Property("Visible", &TsTitleButton::Visible, &TsTitleButton::SetVisible).Default(true);
    p.Property("OnMouseDown", &TsTitleButton::OnMouseDown);
    p.Property("OnMouseUp", &TsTitleButton::OnMouseUp);
}

// ---- TsTitleButtons ------------------------------------------------------------

TsTitleButtons::TsTitleButtons(TsSkinProvider* provider)
    : TCollection(TsTitleButton::StaticClass(), provider), provider_(provider)
{
}

// The cast holds because the constructor gives the collection TsTitleButton as its item class.
TsTitleButton* TsTitleButtons::GetItem(int index) const { return static_cast<TsTitleButton*>(Items(index)); }

namespace {
void InitializeTitleButtons()
{
    RegisterClasses({TsTitleIcon::StaticClass(), TsTitleButton::StaticClass(), TsTitleButtons::StaticClass()});
}
const TUnitRegistration registration("sTitleButtons", urSkin + 1, &InitializeTitleButtons, nullptr);
} // namespace
