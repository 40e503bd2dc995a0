/*
 * Finds a base for an actor that has to be brought back and puts the actor down there.
 * ReturnActorToBase asks FindReturnBase for a base index, turns it into a point on the stage,
 * reads the ground height at that point and then places the actor. If no base or no spot is found,
 * the start point of the first troop serves instead. Pending turns and the request flag are
 * cleared last.
 */
#include "actor/action/act_return_to_base.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/act_ground_query.h"
#include "actor/motion/act_motion_player.h"
#include "battle/core/battle_state.h"
#include "stage/managers/stage_base_manager.h"

namespace {

// This is the starting distance of the search, so a base this far away or farther is not picked.
constexpr float kNoBaseDistance = 10000000.0f;
constexpr float kGroundProbeHeight = 10000.0f;
constexpr uint32_t kBaseKindSkipped = 4;
constexpr uint32_t kBaseStateOut = 2;  // capture state 2 and above take no part

// The base's free spot: the first spot of its main object on the stage.
bool GetBaseSpot(const S_BASE& base, float (&vPoint)[4]) {
  const CStageBaseManager* pBases = CStageBaseManager::Get();
  const S_STAGE_BASE_ENTRY* pEntry = pBases != nullptr ? pBases->GetUsedEntry(base.m_dwIndex) : nullptr;
  // On each failure the caller's point is left untouched, so its default survives.
  if (pEntry == nullptr || pEntry->m_pMainObject == nullptr) return false;
  S_VECTOR4 vAt{};
  S_VECTOR4 vAngles{};
  if (!GetObjectSpotA(pEntry->m_pMainObject, &vAt, &vAngles)) return false;
  vPoint[0] = vAt.x;
  vPoint[1] = vAt.y;
  vPoint[2] = vAt.z;
  vPoint[3] = 1.0f;
  return true;
}

}  // namespace

uint32_t FindReturnBase(const CBattleState& state, const float (&vPos)[4], uint32_t dwSideMask) {
  float fNearest = kNoBaseDistance;
  float fNearestOther = kNoBaseDistance;
  uint32_t dwNearest = kBaseCount;
  uint32_t dwNearestOther = kBaseCount;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = state.m_Base[b];
    if (base.m_dwPlaceKind == kBaseKindSkipped || base.m_dwKind >= kBaseStateOut) continue;
    // The node number is checked before it is used as an index, and a base without a valid node is
    // left out.
    if (base.m_dwPlaceNode >= kAreaNodeCount) continue;
    const float* pNode = state.m_AreaNode[base.m_dwPlaceNode].m_vPos;
    const float dx = pNode[0] - vPos[0];
    const float dy = pNode[1] - vPos[1];
    const float dz = pNode[2] - vPos[2];
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < fNearest) {
      fNearest = d;
      dwNearest = b;
    }
    // Sides of 32 and above are tested first, since such a shift would be undefined, and they
    // count as outside. With a mask of 2, side 1 is inside and side 3 outside.
    const bool bOutside = base.m_dwSide >= 32 || (dwSideMask & (1u << base.m_dwSide)) == 0;
    if (bOutside && d < fNearestOther) {
      fNearestOther = d;
      dwNearestOther = b;
    }
  }
  // A base outside the mask wins even when it is farther: at 900 it beats one inside the mask at
  // 100. With no candidates both values are still kBaseCount.
  return dwNearestOther < kBaseCount ? dwNearestOther : dwNearest;
}

void ReturnActorToBase(CActData* pActor) {
  const CBattleState* pState = GetActBattleState();
  if (pActor == nullptr || pState == nullptr) return;
  const uint32_t dwBase = FindReturnBase(*pState, pActor->m_vPos, pActor->GetSideRecordValue(0));
  const S_TROOP_TEMPLATE& start = pState->m_Army.m_Troop[0];
  float vPoint[4] = {static_cast<float>(start.m_nX), 0.0f, static_cast<float>(start.m_nZ), 1.0f};
  // The result can be ignored, because on failure the point still holds the start position.
  if (dwBase < kBaseCount) GetBaseSpot(pState->m_Base[dwBase], vPoint);

  // The probe starts high above the spot, so the height comes from the ground and not from the
  // spot's own y.
  const float vProbe[4] = {vPoint[0], kGroundProbeHeight, vPoint[2], 1.0f};
  S_GROUND_HIT hit{};
  GetGroundAt(vProbe, &hit);
  vPoint[1] = hit.fHeight;

  if (pActor->m_Life.m_fLife < 1.0f) {
    // A defeated actor keeps its down motion where it lands.
    pActor->WarpTo(vPoint);
  } else {
    PlaceOnGround(pActor, vPoint, pActor->m_pMount != nullptr);
  }
  // A timed turn still pending would otherwise go on turning the actor at its new place.
  pActor->m_fTurnYawTarget = 0.0f;
  pActor->m_fTurnYawTime = 0.0f;
  pActor->m_fTurnPitchTarget = 0.0f;
  pActor->m_fTurnPitchTime = 0.0f;
  pActor->m_fPitch = 0.0f;
  // The request is answered; left set it would bring the actor back every full tick.
  pActor->m_dwActFlags &= ~kActFlagStuck;
}
