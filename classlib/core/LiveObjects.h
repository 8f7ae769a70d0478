#pragma once
// How many objects of the library were destroyed so far. An address that
// IsLiveObject found live stays live while this count has not changed, so
// a caller that checks the same address again and again can keep the
// count beside it and skip the check while it holds.
#include "classlib/core/Types.h"

UInt64 DestroyedObjectCount();
