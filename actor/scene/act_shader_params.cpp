/*
 * Appends shader values to a model entry's fixed-size list, chiefly the pair of colour entries
 * built from the stage's tint. The default colour uses the tint as it is, while a fade first
 * scales it by a factor worked out from the time left. Both then go through one helper that adds
 * the whole pair or nothing.
 */
#include "actor/scene/act_shader_params.h"

#include "actor/services/actor_effect_services.h"
#include "app/save/game_data.h"

namespace {
// The two colour entries, both or neither.
bool AddColourPair(S_ACT_SHADER_PARAM_LIST* pList, const float (&vColour)[4]) {
  // Room for two is checked before the first append: at 99 entries one would still fit, but the
  // shaders would get half a pair.
  if (pList->byCount + 2u > kActShaderParamCapacity) return false;
  AddShaderParam(pList, kActShaderParamFadeColourA, kActShaderParamKindColour, vColour);
  AddShaderParam(pList, kActShaderParamFadeColourB, kActShaderParamKindColour, vColour);
  return true;
}
}  // namespace

bool AddShaderParam(S_ACT_SHADER_PARAM_LIST* pList, uint16_t wId, uint8_t byKind, const float (&vValue)[4]) {
  if (pList->byCount >= kActShaderParamCapacity) return false;
  S_ACT_SHADER_PARAM& entry = pList->aEntry[pList->byCount];
  entry.wId = wId;
  entry.byKind = byKind;
  for (uint32_t i = 0; i < 4; ++i) entry.afValue[i] = vValue[i];
  ++pList->byCount;
  return true;
}

void GetActorStageTint(float (&vColour)[4]) {
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pEffects != nullptr && pEffects->GetStageTint(vColour)) return;
  for (float& f : vColour) f = 1.0f;
}

bool AddFadeColourParams(S_ACT_SHADER_PARAM_LIST* pList, const S_ACT_FADE& fade) {
  // The same two settings that stop the actors' flashes leave models unfaded.
  const CGameData* pGame = GetGameData();
  if (pGame != nullptr && (pGame->m_Settings.m_iModelDetail != 0 || pGame->m_Settings.m_iReducedShaders != 0)) {
    return false;
  }
  // Mode 1 passes even at time 0, where its factor is 1 and the full tint is appended.
  if (fade.fTime <= 0.0f && fade.byMode != 1) return false;
  float fFactor = 0.0f;
  // In mode 0 with 7 frames left, fading out gives 1 and fading in gives 0; mode 1 gives 0.5 at 5
  // frames. Other combinations keep factor 0.
  if (fade.byMode == 0 && fade.byDirection == 0) {
    fFactor = fade.fTime / 7.0f;
  } else if (fade.byMode == 0 && fade.byDirection == 1) {
    fFactor = 1.0f - fade.fTime / 7.0f;
  } else if (fade.byMode == 1) {
    fFactor = 1.0f - fade.fTime / 10.0f;
  }
  float vColour[4];
  GetActorStageTint(vColour);
  // The fourth component is scaled along with the other three.
  for (float& f : vColour) f *= fFactor;
  return AddColourPair(pList, vColour);
}

bool AddDefaultColourParams(S_ACT_SHADER_PARAM_LIST* pList) {
  float vColour[4];
  GetActorStageTint(vColour);
  return AddColourPair(pList, vColour);
}
