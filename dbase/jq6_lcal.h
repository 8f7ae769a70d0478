#pragma once
// The engine-wide collation table for key comparisons. It is never assigned,
// so index keys compare as unsigned bytes; TjqVariant::Compare takes it as
// its table argument.
#include "classlib/core/Types.h"

inline const Byte* const CollationTable = nullptr;
