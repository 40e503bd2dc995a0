/*
 * Fills two light environments and two view light records with fixed defaults, lets single values
 * be overwritten, and hands a chosen environment to a scene context. Setup overwrites both
 * environments, so setter calls that should last must follow it. ApplyToScene reads the
 * environments only; the view records are read through GetViewLight.
 */
#include "engine/scene/battle_light_set.h"

#include <algorithm>

#include "engine/scene/scene.h"

namespace zeb2 {

namespace {

// Ranges of the view light records by view distance (far, middle, near).
constexpr float kViewRanges[3][2] = {{0.0f, 45000.0f}, {1000.0f, 20000.0f}, {1000.0f, 10000.0f}};

constexpr S_VECTOR4 kAmbient{0.20320313f, 0.24835938f, 0.33867186f, 1.0f};
constexpr S_VECTOR4 kSunDirection{-0.21949098f, -0.5299192f, -0.8191515f, 0.0f};

constexpr S_VECTOR4 kViewLightFirst{0.2f, 0.2f, 0.2f, 0.0f};
constexpr S_VECTOR4 kViewLightSecond{0.54785156f, 0.6972656f, 0.99609375f, 0.0f};

}  // namespace

// The zeroed counts make ApplyToScene pass no directional lights until Setup has run, even after
// SetDirectional.
CBattleLightSet::CBattleLightSet() : m_aavViewLight{}, m_aEnvironment{} {}

void CBattleLightSet::Setup(uint32_t dwViewDistance) {
  S_ENVIRONMENT& e0 = m_aEnvironment[0];
  e0.vAmbient = kAmbient;
  e0.avDirectional[0][0] = kSunDirection;
  e0.avDirectional[0][1] = S_VECTOR4{1.1953125f, 1.1654297f, 1.0160156f, 1.0f};
  e0.avDirectional[1][0] = S_VECTOR4{0.12940952f, -0.8660253f, 0.4829629f, 0.0f};
  e0.avDirectional[1][1] = S_VECTOR4{0.25f, 0.3f, 0.4f, 0.0f};
  e0.dwDirectionalCount = kDirectionalCount;

  S_ENVIRONMENT& e1 = m_aEnvironment[1];
  e1.vAmbient = kAmbient;
  e1.avDirectional[0][0] = kSunDirection;
  e1.avDirectional[0][1] = S_VECTOR4{0.99609375f, 0.9711914f, 0.8466797f, 1.0f};
  e1.avDirectional[1][0] = S_VECTOR4{0.85f, -0.257107f, -0.457107f, 0.0f};
  // Black, but still counted below, so SetDirectional can light it later without touching the
  // count.
  e1.avDirectional[1][1] = S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
  e1.dwDirectionalCount = kDirectionalCount;

  // The clamp keeps the index inside the table: a distance of 5 reads row 2, the range 1000 to
  // 10000.
  const float* pRanges = kViewRanges[std::min(dwViewDistance, kViewDistanceNear)];
  for (auto& avRecord : m_aavViewLight)
    CSceneContext::MakePointLight(avRecord, pRanges[0], pRanges[1], 0.8f, kViewLightFirst, 10.0f, kViewLightSecond,
                                  0.5f);
}

void CBattleLightSet::ApplyToScene(CSceneContext* pContext, uint32_t dwEnvironment) const {
  if (pContext == nullptr || dwEnvironment >= kEnvironmentCount) return;
  const S_ENVIRONMENT& e = m_aEnvironment[dwEnvironment];
  // With room for one light, min(2, 1) passes just the first. The count then replaces the low 15
  // bits of the set word and bit 15 survives: 0x8123 with two lights becomes 0x8002.
  const uint32_t dwCount = std::min(e.dwDirectionalCount, pContext->GetConfiguredCount(kLightGroupDirectional));
  // Only directional lights: the point, spot and hemisphere counts are cleared.
  pContext->SetSetWord(static_cast<uint16_t>((pContext->GetSetWord() & ~0x7FFFu) | dwCount));
  pContext->SetAmbientColor(e.vAmbient);
  // Directions and colours alternate in memory, so the first vector's address reaches every pair.
  pContext->SetDirectionalLights(dwCount, &e.avDirectional[0][0]);
  pContext->SetPointLights(0, nullptr);
}

// Writing vector 1 also replaces the w that SetViewLightValue sets.
void CBattleLightSet::SetViewLightVector(uint32_t dwView, uint32_t dwVector, const S_VECTOR4& v) {
  if (dwView < kViewCount && dwVector < 4) m_aavViewLight[dwView][dwVector] = v;
}

void CBattleLightSet::SetViewLightValue(uint32_t dwView, float fValue) {
  if (dwView < kViewCount) m_aavViewLight[dwView][1].w = fValue;
}

void CBattleLightSet::SetAmbient(uint32_t dwEnvironment, float fR, float fG, float fB) {
  if (dwEnvironment >= kEnvironmentCount) return;
  S_VECTOR4& v = m_aEnvironment[dwEnvironment].vAmbient;
  v.x = fR;
  v.y = fG;
  v.z = fB;
}

void CBattleLightSet::SetDirectional(uint32_t dwEnvironment, uint32_t dwLight, const S_VECTOR4& vDirection,
                                     const S_VECTOR4& vColour) {
  if (dwEnvironment >= kEnvironmentCount || dwLight >= kDirectionalCount) return;
  m_aEnvironment[dwEnvironment].avDirectional[dwLight][0] = vDirection;
  m_aEnvironment[dwEnvironment].avDirectional[dwLight][1] = vColour;
}

}  // namespace zeb2
