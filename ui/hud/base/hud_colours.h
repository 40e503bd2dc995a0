// The battle HUD's side colours: each side record names a colour slot 0 to 3, and the
// HUD elements colour a side's texts, rings, bars and segments from two tables of
// four entries indexed by it. Ring slot 3 shows the same colour as text slot 0.
#pragma once

#include <cstdint>

constexpr uint32_t kHudColourSlotCount = 4;
// The slot of a side that takes no part, or of a side index out of range.
constexpr uint32_t kHudColourSlotNone = 3;

// 0xAABBGGRR words, red first in memory.
extern const uint32_t g_adwHudTextColour[kHudColourSlotCount];
extern const uint32_t g_adwHudRingColour[kHudColourSlotCount];

// The colour of a slot; slots above 3 read slot 3.
uint32_t GetHudTextColour(uint32_t dwSlot);
uint32_t GetHudRingColour(uint32_t dwSlot);

// The colour slot of side 0 to 2 of the battle state (its team word); slot 3 without a
// battle state, for side 3 or above, and for a side record whose slot is out of range.
uint32_t GetHudSideColourSlot(uint32_t dwSide);
