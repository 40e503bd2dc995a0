/*
 * Answers the battle state's ground queries from the near ground, taking the results into locals
 * first so that a failed query leaves the caller's values untouched.
 */
#include "view/battle_view_services_impl.h"

#include "view/terrain/landscape.h"

bool CBattleViewServices::GetGroundPlane(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) {
  if (g_pLandscape == nullptr || pfHeight == nullptr) return false;
  const S_VECTOR4 vAt{vPosition[0], vPosition[1], vPosition[2], vPosition[3]};
  float fHeight = 0.0f;
  S_VECTOR4 n{};
  if (!g_pLandscape->GetGroundPlane(vAt, &fHeight, &n)) return false;
  *pfHeight = fHeight;
  vNormal[0] = n.x;
  vNormal[1] = n.y;
  vNormal[2] = n.z;
  vNormal[3] = n.w;
  return true;
}

void RegisterBattleSceneServices() {
  // Static, so the registered object outlives this call.
  static CBattleViewServices s_services;
  RegisterBattleViewServices(&s_services);
}
