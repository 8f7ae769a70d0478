#pragma once
// The locale unit: the engine-wide collation table for key comparisons,
// which the index layer hands to its searches and rebuild sorts. It is never
// assigned, so index keys compare as unsigned bytes.
#include "classlib/core/Types.h"

inline constexpr const Byte* CollationTable = nullptr;
