#pragma once
// A second text in a skinned form's title, drawn after the caption in a
// font of its own; ShowMainCaption off leaves the form's own caption out.
#include "classlib/core/Component.h"

class TFont;
class TsSkinProvider;

class TvxAddedTitle : public TPersistent {
    XMLT_CLASS(TvxAddedTitle, TPersistent)

    explicit TvxAddedTitle(TsSkinProvider* owner = nullptr);
    ~TvxAddedTitle() override;

    bool ShowMainCaption() const { return showMainCaption_; }
    void SetShowMainCaption(bool value);
    const String& Text() const { return text_; }
    void SetText(const String& value);
    // Colour clDefault (as made) or clWindowText: the title's own colour.
    TFont* Font() const { return font_; }
    void SetFont(TFont* value);

    XMLT_PUBLISHED;

private:
    // Repaints the owner's frame, unless the owner is being loaded.
    void Changed();
    void FontChanged(TObject* sender);

    bool showMainCaption_ = true;
    String text_;
    TFont* font_ = nullptr; // owned
    TsSkinProvider* owner_ = nullptr;
};
