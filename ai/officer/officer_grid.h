// Grid and heading helpers of the officer action AI. The cell conversions themselves
// live with the area grid (GetAreaCellOfPosition, GetNavCellCoords, GetNavCellCenter)
// and the heading wrap with the battle geometry (WrapHeading); what is the AI's own
// sits here.
#pragma once

#include <cstdint>

#include "engine/system/math_values.h"

// The facing wish and headings that mean "none": 2 pi, never 0.
inline constexpr float kNoHeading = zeb2::kTwoPi;

// Number of AI level bands, the columns of the AI parameter table.
inline constexpr uint32_t kAiLevelBandCount = 4;

// The AI parameter table's column for an officer's AI level: five levels a band, every
// level from 15 up in the last band.
uint32_t GetAiLevelBand(uint32_t dwLevel);
