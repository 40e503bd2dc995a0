// The wind that sways the actors' cloth: a base direction whose length is the strength,
// and the current vector made from it each update by a slowly turning phase with
// random gusts per axis. The actor manager keeps one record, sets it up at battle start
// and for the menu scenes, and hands the current vector to the model world's cloth
// whenever a step reports one.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_CLOTH_SWAY {
  S_VECTOR4 vBase{};     // its length carries the strength
  S_VECTOR4 vCurrent{};  // this update's wind
  float fPhase = 0.0f;   // radians, in (-pi, pi]
  float fPhaseSpeed = 2.0f;   // degrees per update
  float fPhaseJitter = 3.0f;
  float fGust = 2.0f;
  float fGustJitter = 4.0f;
  uint8_t byEnabled = 0;
};

// The direction the battle start and the menu scenes give the wind.
inline constexpr S_VECTOR4 kDefaultClothSwayDirection = {10.2f, 4.4f, 7.1f, 0.0f};

// A direction at least 0.0000119209 long becomes the base and enables the wind; a
// shorter one leaves the base zero and the wind off. The current vector and the phase
// become 0 either way.
void InitClothSway(S_CLOTH_SWAY* pWind, const S_VECTOR4& vDirection);
// One update: advances the phase by the jittered speed (one draw of the game
// generator) and makes the current vector from the base with a gust factor for each of
// x, y and z (three more draws). False, nothing drawn or changed, while disabled.
bool StepClothSway(S_CLOTH_SWAY* pWind);
