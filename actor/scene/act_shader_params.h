// The shader-parameter list of an actor's model entry: values the entry's shaders take
// when it is drawn, appended during the frame. The fade colours that make a model
// appear or vanish in the stage's tint are two such entries.
#pragma once

#include <cstdint>

inline constexpr uint32_t kActShaderParamCapacity = 100;
// The ids and kind of the two colour entries.
inline constexpr uint16_t kActShaderParamFadeColourA = 83;
inline constexpr uint16_t kActShaderParamFadeColourB = 76;
inline constexpr uint8_t kActShaderParamKindColour = 2;

struct S_ACT_SHADER_PARAM {
  uint16_t wId;
  uint8_t byKind;
  float afValue[4];
};

struct S_ACT_SHADER_PARAM_LIST {
  S_ACT_SHADER_PARAM aEntry[kActShaderParamCapacity];
  uint8_t byCount;
};

// A model's fade: the frames left, the mode (0 fade by 7 frames, 1 by 10) and, in mode
// 0, the direction (0 out, 1 in).
struct S_ACT_FADE {
  float fTime;
  uint8_t byMode;
  uint8_t byDirection;
};

// Appends an entry; false (the list unchanged) when it already holds 100.
bool AddShaderParam(S_ACT_SHADER_PARAM_LIST* pList, uint16_t wId, uint8_t byKind, const float (&vValue)[4]);
// The fade colour: the stage's tint times the fade's factor, as entries 83 and 76 of
// kind 2. False, nothing appended, while reduced model detail or reduced shaders are
// chosen, for a fade that has run out (time at most 0, except in mode 1), or when the
// list has no room for both.
bool AddFadeColourParams(S_ACT_SHADER_PARAM_LIST* pList, const S_ACT_FADE& fade);
// The stage's tint as entries 83 and 76 of kind 2; false when the list has no room for
// both.
bool AddDefaultColourParams(S_ACT_SHADER_PARAM_LIST* pList);
// The stage's tint from the effects, white while they have none.
void GetActorStageTint(float (&vColour)[4]);
