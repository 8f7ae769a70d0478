#pragma once
// The demo skin as the form tests use it: the demo skin of SkinMaker.h plus
// caption-button glyph strips (big close, maximize, restore, minimize and
// help images of three states over their layers, and a bare face for the
// program's own title buttons), a size grip and a border
// mask of the form section whose rounded corners cut the window region.
#include <functional>
#include <memory>

#include "classlib/controls/Forms.h"
#include "skin/engine/sSkinManager.h"
#include "tests/skin/engine/SkinMaker.h"

// Width and height of one caption-button frame in the strips.
inline constexpr int kFormButtonWidth = 25;
inline constexpr int kFormButtonHeight = 18;

SkinEntries DemoFormSkin();
// The demo form skin asking for an extended border of the given width and
// a title (frame and caption) of the given height.
SkinEntries WideBorderSkin(int borderWidth, int titleHeight);

// A manager with the demo form skin loaded and active, made the default one
// while it lives (a skin folder of its own, removed at the end).
class FormSkinManager {
public:
    FormSkinManager() : FormSkinManager(DemoFormSkin()) {}
    // The same with a skin of the caller's (the demo form skin changed).
    explicit FormSkinManager(const SkinEntries& entries);
    ~FormSkinManager();
    TsSkinManager* operator->() const { return manager_.get(); }
    TsSkinManager* get() const { return manager_.get(); }
    // Applies the skin to every open form, as loading a skin does.
    void Activate(bool animate = false);

private:
    String folder_;
    std::unique_ptr<TsSkinManager> manager_;
};

// Runs the message loop for ms milliseconds (timers and posted messages).
void PumpFor(int ms);
// Runs the message loop until done() holds or ms passed; returns done().
bool PumpUntil(int ms, const std::function<bool()>& done);
// Moves the system's mouse to (x, y) on the screen, as real input.
void MouseTo(int x, int y);
// Moves the system's mouse to (x, y) on the screen and runs the message loop
// until the system has it there; returns whether it got there.
bool MouseToAndWait(int x, int y);
