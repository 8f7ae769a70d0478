#pragma once
// Which state changes of a skinned control fade (the fade timers themselves
// come with the skinned painting).
#include "classlib/core/Sets.h"
#include "classlib/core/TypInfo.h"

// aeGlobalDef: as the skin manager's button animation settings say.
XMLT_ENUM(TvxAnimatEvent, aeMouseEnter, aeMouseLeave, aeMouseDown, aeMouseUp, aeGlobalDef)
XMLT_SET(TvxAnimatEvents, TvxAnimatEvent)
