/*
 * Prepares the bases at battle load in two steps that must run in order: first the stage set-up
 * and the gates, then the garrisons. The action points of the placed objects become spawn points,
 * positions and generated points, with each point's yaw travelling in w until the set-up has
 * filled the base record, after which it moves into a separate heading word. The garrison step
 * relies on those filled slots. Both steps work on the shared battle state and return early when
 * the load is asked to stop, and the game mode flags decide how much of each one runs.
 */
#include "ai/unit/base_start.h"

#include <algorithm>
#include <bit>

#include "app/core/background_job.h"
#include "ai/troop/base_gate_ops.h"
#include "ai/unit/troop_setup.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/records/base_record.h"
#include "battle/troops/record_operations.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"

namespace {

constexpr uint32_t kBaseStartInPlay = 2;
constexpr uint32_t kBaseStartGeneratedCount = 2;
constexpr uint32_t kBaseStartNoNode = kAreaNodeCount;

// Action point n of the object as a place: x, y, z and the point's yaw in w.
bool GetBaseStartPlace(const S_COLL_PIECE* pObject, uint32_t n, float (&vOut)[4]) {
  // The index is checked against the object's own action count, so callers can count n upwards and
  // take the first false as the end of the list.
  if (pObject == nullptr || n >= static_cast<uint32_t>(GetPlacedObjectActionCount(pObject))) return false;
  S_VECTOR4 vPoint, vAngles;
  if (!GetPlacedObjectActionPoint(pObject, n, &vPoint, &vAngles, nullptr)) return false;
  vOut[0] = vPoint.x, vOut[1] = vPoint.y, vOut[2] = vPoint.z, vOut[3] = WrapHeading(vAngles.y);
  return true;
}

// w of a place written by the stage set-up is its heading: into the heading word, w
// back to 1.
void MoveBaseStartHeading(float (&vPos)[4], uint32_t* pdwHeading) {
  *pdwHeading = std::bit_cast<uint32_t>(vPos[3]);
  vPos[3] = 1.0f;
}

bool IsBaseStartStopped() { return IsBackgroundJobStopRequested(); }

// Some troop in play of a side that fights the owner has its leader on the node.
bool IsHostileLeaderOnNode(const CBattleState& state, uint32_t dwOwner, uint32_t dwNode) {
  // Rejected before the scan, so that a leader reported at the same out-of-range value cannot
  // count as a match.
  if (dwNode >= kAreaNodeCount) return false;
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    const S_TROOP& troop = state.m_Troop[t];
    // Skips troops without a valid side and those not yet placed (bit 0) or already finished (bit
    // 2).
    if (troop.m_dwSide >= kSideCount || (troop.m_wFlags & 0x5u) != 0) continue;
    if (state.IsSideHostile(troop.m_dwSide, dwOwner) && GetTroopLeaderArea(troop) == dwNode) return true;
  }
  return false;
}

}  // namespace

S_BASE_STAGE_PLACES CollectBaseStagePlaces(const S_BASE& base) {
  S_BASE_STAGE_PLACES places;
  const CStageBaseManager* pManager = CStageBaseManager::Get();
  const S_STAGE_BASE_ENTRY* pEntry = pManager != nullptr ? pManager->GetUsedEntry(base.m_dwIndex) : nullptr;
  if (pEntry == nullptr) return places;
  const S_COLL_PIECE* pMain = pEntry->m_pMainObject;
  const uint32_t dwMainPoints = pMain != nullptr ? static_cast<uint32_t>(GetPlacedObjectActionCount(pMain)) : 0;
  // Bases of kinds 0 and 2 keep the building's last two points for their two extra
  // points; the points before them are the spawn points.
  const bool bGenerated = base.m_dwPlaceKind == 0 || base.m_dwPlaceKind == 2;
  const uint32_t dwGenerated = bGenerated ? std::min(dwMainPoints, kBaseStartGeneratedCount) : 0;
  // With 6 main points on a kind 0 base, 2 are held back as generated points and 4 become spawn
  // points. With a single point, that one is generated and no spawn point is left.
  const uint32_t dwSpawns = std::min(dwMainPoints - dwGenerated, S_BASE_STAGE_PLACES::kSpawnPointCount);
  // Stops at the first point that can't be read, so the filled entries stay contiguous and the
  // count is also the next free index.
  while (places.dwSpawnPointCount < dwSpawns &&
         GetBaseStartPlace(pMain, places.dwSpawnPointCount, places.avSpawnPoint[places.dwSpawnPointCount])) {
    ++places.dwSpawnPointCount;
  }
  const uint32_t dwParts = std::min(pEntry->m_nPartCount, S_STAGE_BASE_ENTRY::kPartCount);
  for (uint32_t p = 0; p < dwParts; ++p) {
    // The position count runs on across the parts, and it is tested before the write so that a
    // full array is never written past.
    for (uint32_t n = 0; places.dwPositionCount < S_BASE_STAGE_PLACES::kPositionCount &&
                         GetBaseStartPlace(pEntry->m_apParts[p], n, places.avPosition[places.dwPositionCount]);
         ++n) {
      ++places.dwPositionCount;
    }
  }
  if (bGenerated) {
    const uint32_t dwFirst = dwMainPoints - dwGenerated;
    // Captures the object pointer, not the points: they are read when the set-up asks, so the main
    // object must still exist then. With 6 points, requests 0 and 1 read points 4 and 5.
    places.generatePoint = [pMain, dwFirst, dwGenerated](const S_BASE&, uint32_t dwWhich, float (&vPoint)[4]) {
      return dwWhich < dwGenerated && GetBaseStartPlace(pMain, dwFirst + dwWhich, vPoint);
    };
  }
  return places;
}

bool SetUpBaseStage(S_BASE* pBase) {
  if (pBase == nullptr) return false;
  S_BASE_STAGE_PLACES places = CollectBaseStagePlaces(*pBase);
  // Count the generated points the set-up takes, to know how many slots it fills.
  uint32_t dwGenerated = 0;
  if (places.generatePoint) {
    // The original callback is copied into the wrapper before being replaced, otherwise the
    // wrapper would call itself. The counter is captured by reference, so this callback must not
    // outlive the function.
    places.generatePoint = [inner = places.generatePoint, &dwGenerated](const S_BASE& base, uint32_t dwWhich,
                                                                        float (&vPoint)[4]) {
      const bool bMade = inner(base, dwWhich, vPoint);
      if (bMade) ++dwGenerated;
      return bMade;
    };
  }
  if (!SetupBaseFromStage(pBase, places)) return false;

  S_BASE& base = *pBase;
  const bool bKind0or2 = base.m_dwPlaceKind == 0 || base.m_dwPlaceKind == 2;
  const uint32_t dwPositions = std::min(places.dwPositionCount, S_BASE::kPositionCount);
  // Adds up the slots in use: 4 spawn points, 2 generated, 1 for a first post with a state and 2
  // of 3 positions on a kind 0 base make 9, before the cap. Only these carry a heading in w.
  const uint32_t dwFilled =
      std::min(S_BASE::kPointCount, std::min(places.dwSpawnPointCount, S_BASE_STAGE_PLACES::kSpawnPointCount) +
                                        dwGenerated + (base.m_Post[0].m_dwState != 0 ? 1u : 0u) +
                                        (bKind0or2 ? std::min(dwPositions, 2u) : 0u));
  for (uint32_t i = 0; i < dwFilled; ++i) MoveBaseStartHeading(base.m_Point[i].m_vPos, &base.m_Point[i].m_dwWord);
  for (uint32_t i = 0; i < dwPositions; ++i) MoveBaseStartHeading(base.m_vPosition[i], &base.m_dwPositionWord[i]);
  base.m_dwWord3 = dwPositions;
  return true;
}

void InitBaseGatesAtStart() {
  if (IsBaseStartStopped()) return;
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // Runs before the mode checks, so the bases are set up in challenge mode and on resume as well.
  for (S_BASE& base : pState->m_Base) {
    if (base.m_dwKind < kBaseStartInPlay) SetUpBaseStage(&base);
  }
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagChallenge)) return;
  CStageBaseManager* pManager = CStageBaseManager::Get();
  if (mode.TestFlags(kGameModeFlagResume)) {
    for (const S_BASE& base : pState->m_Base) {
      if (base.m_dwSide2 < kSideCount && pManager != nullptr) pManager->SetBaseEnabled(base.m_dwIndex, true);
    }
    return;
  }
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    S_BASE& base = pState->m_Base[b];
    for (uint32_t g = 0; g < S_BASE::kPostCount; ++g) {
      S_BASE::S_POST& post = base.m_Post[g];
      if (post.m_dwState == kGateNone || !IsHostileLeaderOnNode(*pState, base.m_dwSide, post.m_dwAreaNode)) continue;
      // Links and state change even without a gate object; only the motion depends on the stage
      // manager.
      SetGateLinksClosed(b, g);
      post.m_dwState = kGateClosed;
      // Lowering the gate from its placed pose; quiet, as the load plays no sound.
      if (S_COLL_PIECE* pGate = pManager != nullptr ? pManager->GetGate(base.m_dwIndex, g) : nullptr) {
        BeginStageObjectMotionQuiet(pGate);
      }
    }
  }
}

void InitBaseGarrisonsAtStart() {
  if (IsBaseStartStopped()) return;
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagChallenge | kGameModeFlagResume)) return;
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    if (pState->m_Base[b].m_dwKind >= kBaseStartInPlay) continue;
    // The slots are brought up to date before the garrison is created at them. No position is
    // passed, and the node is the out-of-range value that stands for none.
    UpdateGarrisonSlots(b);
    SetUpBaseGarrison(b, nullptr, 0.0f, kBaseStartNoNode);
  }
}
