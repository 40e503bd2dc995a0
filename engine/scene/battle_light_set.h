// The lights of a battle's views: two per-view light records for the views' shadow
// passes and two light environments (an ambient colour and two directional lights each)
// that the battle's drawing hands to a scene's light environment before each part of
// the picture.
//
// The game's settings reach it as plain values (the view distance), so the engine does
// not depend on the game data.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

class CSceneContext;

class CBattleLightSet {
 public:
  static constexpr uint32_t kViewCount = 2;
  static constexpr uint32_t kEnvironmentCount = 2;
  static constexpr uint32_t kDirectionalCount = 2;
  // View distances: 0 far, 1 middle, 2 near; larger values count as near.
  static constexpr uint32_t kViewDistanceNear = 2;

  struct S_ENVIRONMENT {
    S_VECTOR4 vAmbient;
    S_VECTOR4 avDirectional[kDirectionalCount][2];  // direction, colour
    uint32_t dwDirectionalCount;
  };

  // Both view records empty, both environments zeroed.
  CBattleLightSet();

  // Writes the battle's defaults: both environments and the two view records, whose
  // ranges follow the view distance setting.
  void Setup(uint32_t dwViewDistance);
  // Hands environment dwEnvironment (0 or 1) to the context: its ambient colour, its
  // directional lights (as many as the context has room for) and no point, spot or
  // hemisphere lights. Nothing for another index or without a context.
  void ApplyToScene(CSceneContext* pContext, uint32_t dwEnvironment) const;

  // The 64-byte view light record of a view (four float4), or null for another index.
  const S_VECTOR4* GetViewLight(uint32_t dwView) const {
    return dwView < kViewCount ? m_aavViewLight[dwView] : nullptr;
  }
  // The stage environment's writes. A view record's vectors 2 and 3 (byte offsets 0x20
  // and 0x30) and its value (the last float of vector 1); an environment's ambient
  // colour (x, y, z; w kept) and directional light i's direction and colour. Other
  // indices are ignored.
  void SetViewLightVector(uint32_t dwView, uint32_t dwVector, const S_VECTOR4& v);
  void SetViewLightValue(uint32_t dwView, float fValue);
  void SetAmbient(uint32_t dwEnvironment, float fR, float fG, float fB);
  void SetDirectional(uint32_t dwEnvironment, uint32_t dwLight, const S_VECTOR4& vDirection,
                      const S_VECTOR4& vColour);

  const S_ENVIRONMENT* GetEnvironment(uint32_t dwIndex) const {
    return dwIndex < kEnvironmentCount ? &m_aEnvironment[dwIndex] : nullptr;
  }

 private:
  S_VECTOR4 m_aavViewLight[kViewCount][4];
  S_ENVIRONMENT m_aEnvironment[kEnvironmentCount];
};

}  // namespace zeb2
