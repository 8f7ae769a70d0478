#pragma once
// Glow halos: a soft halo around a hot control (or a title button), shown
// as a small layered window laid around it and painted from the skin's
// "GLOW" mask of the control's section. Halos are addressed by an integer
// id, -1 for none. Ids are never given twice in a run, so an id kept by a
// control after the list was cleared is stale and removes nothing.
#include "classlib/controls/Controls.h"
#include "classlib/graphics/GraphicsTypes.h"

class TBitmap;
class TForm;
class TsSkinManager;

class TvxGlowEffect : public TObject {
    XMLT_CLASS(TvxGlowEffect, TObject)

    explicit TvxGlowEffect(TsSkinManager* manager);
    ~TvxGlowEffect() override;

    TsSkinManager* Manager() const { return manager_; }
    TForm* GlowWindow() const { return window_; }
    int MaskIndex = -1;
    int Margin = 0;

    // The halo's picture, W x H, from the mask's normal state.
    virtual void Render(int width, int height);
    // Lays the halo around R (screen), cut to Clip (control coordinates),
    // next to Wnd in the z-order.
    void Show(const TRect& r, const TRect& clip, HWND wnd);
    // Gives the window its procedure back and frees it now.
    void FreeWindow();

private:
    void WndProc(TMessage& message);

    TsSkinManager* manager_;
    TForm* window_ = nullptr;
    TWndMethod savedProc_;
    TBitmap* alpha_ = nullptr;
};

// True while a glow window is being freed.
extern bool FreeingGlowWindow;

// The glow id, -1 when layered windows are missing or the section has no
// mask MaskName + "0". Alpha is not used (the halo is always opaque).
int AddGlowEffect(const TRect& r, const TRect& clip, const String& section, const String& maskName, int margin,
                  Byte alpha, HWND wnd, TsSkinManager* manager);
// Nothing for an id that names no halo; sets it to -1 otherwise.
void RemoveGlowEffect(int& id);
void ClearGlowEffects(bool restoreProcedures);
// The halo of an id, nullptr when none.
TvxGlowEffect* GlowEffectOf(int id);
int GlowEffectCount();
