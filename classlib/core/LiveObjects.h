#pragma once
// How many objects of the library were destroyed so far. An address that
// IsLiveObject found live stays live while this count has not changed, so
// a caller that checks the same address again and again can keep the
// count beside it and skip the check while it holds.
#include <atomic>
#include "classlib/core/Types.h"

namespace LiveObjectsDetail {
// Raised by every TObject's destructor; constant-initialised, so it is
// there before any object is made. Inline: its readers ask per call.
inline std::atomic<UInt64> destroyedCount{0};
} // namespace LiveObjectsDetail

inline UInt64 DestroyedObjectCount() { return LiveObjectsDetail::destroyedCount.load(std::memory_order_acquire); }
