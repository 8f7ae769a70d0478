#pragma once
// Globals of the skin engine that the skinned controls read while they
// change state: whether the manager is changing the skin (no fades then),
// and a control that wants to hear of every painted fade step.
class TControl;

// True while the manager changes the skin name, hue, saturation or
// extended borders.
extern bool SkinChangeInProgress;
// None unless the application assigns one; sent SKC_REFRESH after every
// painted fade or animation step.
extern TControl* RefreshTargetControl;
