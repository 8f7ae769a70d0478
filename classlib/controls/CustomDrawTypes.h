#pragma once
// The stages and states of custom drawing, shared by the controls that let
// their owner paint them (list views, tool bars).
#include "classlib/core/TypInfo.h"

XMLT_ENUM(TCustomDrawStage, cdPrePaint, cdPostPaint, cdPreErase, cdPostErase)
XMLT_ENUM(TCustomDrawStateItem, cdsSelected, cdsGrayed, cdsDisabled, cdsChecked, cdsFocused, cdsDefault, cdsHot)
XMLT_SET(TCustomDrawState, TCustomDrawStateItem)
// The state a system custom-draw notice gives an item (its CDIS_ bits).
TCustomDrawState CustomDrawStateOf(unsigned itemState);
// What a tool bar's own drawing of a button leaves out when custom drawing
// lets it go on.
XMLT_ENUM(TTBCustomDrawFlag, tbNoEdges, tbHiliteHotTrack, tbNoOffset, tbNoMark, tbNoEtchedEffect)
XMLT_SET(TTBCustomDrawFlags, TTBCustomDrawFlag)
