// The range test of a value read from a save, before the game uses it as an index, a
// count, an id or a mode.
#pragma once

#include <cstdint>

// Whether iValue lies outside iLow to iHigh (both included).
constexpr bool IsOutsideRange(int32_t iValue, int32_t iLow, int32_t iHigh) { return iValue < iLow || iValue > iHigh; }
