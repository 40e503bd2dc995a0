/*
 * Answers ground and collision queries through one registered provider, which it does not own,
 * falling back to flat ground or no hit.
 */
#include "actor/services/act_ground_query.h"

#include <atomic>

namespace {
std::atomic<IActGroundQuery*> g_pQuery{nullptr};
}  // namespace

void SetActGroundQuery(IActGroundQuery* pQuery) { g_pQuery.store(pQuery, std::memory_order_release); }
IActGroundQuery* GetActGroundQuery() { return g_pQuery.load(std::memory_order_acquire); }

void GetGroundAt(const float (&vPos)[4], S_GROUND_HIT* pHit) {
  // Defaults go in before the provider is asked, so they stand without one; bMaterial gets none.
  pHit->fHeight = 0.0f;
  pHit->vNormal[0] = 0.0f;
  pHit->vNormal[1] = 1.0f;
  pHit->vNormal[2] = 0.0f;
  pHit->vNormal[3] = 0.0f;
  pHit->bKind |= 0x3f;
  if (IActGroundQuery* pQuery = GetActGroundQuery()) pQuery->GetGroundAt(vPos, pHit);
}

bool StageCollPushOut(CActData* pActor, const float (&vPrev)[4], const float (&vPos)[4], S_STAGE_PUSH_OUT* pOut) {
  IActGroundQuery* pQuery = GetActGroundQuery();
  // Without a provider pOut stays unwritten, so read it only after true.
  return pQuery != nullptr && pQuery->StageCollPushOut(pActor, vPrev, vPos, pOut);
}
