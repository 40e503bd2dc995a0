/*
 * Answers the effect code's questions about areas, players, views, tint and ground from the
 * running game's global state, with a fallback result where that state is absent. Ground queries
 * go through a replaceable table of functions: GetEffectGroundHeight picks among its answers, and
 * PlaceOnEffectGround builds on that. The random points take their draws from the game generator,
 * so the number and order of draws are part of their behaviour.
 */
#include "effect/effect_geometry.h"

#include <cmath>
#include <limits>

#include "actor/action/act_lookups.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "ai/route/area_node_lookup.h"
#include "app/core/game_random.h"
#include "app/game_flow.h"
#include "battle/core/battle_state.h"
#include "battle/troops/player_info.h"
#include "effect/effect_hub.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/stage_coll_world.h"
#include "view/core/view_set.h"
#include "view/terrain/landscape.h"

namespace Effect {

namespace {

constexpr float kAreaCellSize = 1000.0f;
constexpr float kPi = 3.14159265358979323846f;
// Cell-flag bit 1: the stage collision is the ground there.
constexpr uint32_t kCellFlagCollGround = 1;
// A per-side byte below this contests the node.
constexpr uint8_t kContestedBelow = 3;

bool RunningGetGimmickFloor(const S_VECTOR4& vPosition, float* pfHeight) {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  uint32_t dwGimmick = 0;
  return pGimmicks != nullptr && pGimmicks->GetFloorHeight(vPosition, pfHeight, &dwGimmick);
}

bool RunningTestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) {
  return g_pCellMaps != nullptr && g_pCellMaps->TestCellFlag(dwBit, vPosition);
}

bool RunningFindCollGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  if (g_pCellMaps == nullptr) return false;
  StageCollAdvanceStamp();
  S_COLL_PIECE* pPiece = nullptr;
  return StageCollFindGround(vPosition, pfHeight, pvNormal, &pPiece);
}

bool RunningGetTerrainPlane(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  return g_pLandscape != nullptr && g_pLandscape->GetGroundPlane(vPosition, pfHeight, pvNormal);
}

// The entries are matched to the struct's fields by position. Several share a signature, such as
// the gimmick floor and the water height, so swapping them would still compile.
const S_EFFECT_GROUND_SOURCE kRunningSource = {RunningGetGimmickFloor, StageGetWaterHeight, RunningTestCellFlag,
                                               RunningFindCollGround, RunningGetTerrainPlane};
const S_EFFECT_GROUND_SOURCE* g_pGroundSource = &kRunningSource;

}  // namespace

const S_EFFECT_GROUND_SOURCE& GetRunningEffectGroundSource() { return kRunningSource; }

void SetEffectGroundSource(const S_EFFECT_GROUND_SOURCE* pSource) {
  // Only the pointer is kept, so a replacement must stay alive until another is set.
  g_pGroundSource = pSource != nullptr ? pSource : &kRunningSource;
}

// --- areas, actors, views -------------------------------------------------------------

const S_AREA_NODE* GetAreaCellCenter(const S_VECTOR4& vPosition) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return nullptr;
  // Unsigned division of the rounded coordinates, as the area grid counts cells.
  const auto dwCellX = static_cast<uint32_t>(static_cast<int32_t>(std::lround(vPosition.x))) / 1000u;
  // A z of 2345.6 rounds to 2346, falls in cell 2 and gives the centre 2500. A coordinate of -1
  // turns into 4294967295 and lands in cell 4294967, so negative positions go far off the grid
  // instead of sharing cell 0.
  const auto dwCellZ = static_cast<uint32_t>(static_cast<int32_t>(std::lround(vPosition.z))) / 1000u;
  const float vCentre[4] = {static_cast<float>(dwCellX) * kAreaCellSize + kAreaCellSize / 2, vPosition.y,
                            static_cast<float>(dwCellZ) * kAreaCellSize + kAreaCellSize / 2, 1.0f};
  const uint32_t dwNode = GetAreaNodeOfRecord(vCentre);
  return dwNode < kAreaNodeCount ? &pState->m_AreaNode[dwNode] : nullptr;
}

bool IsAreaNodeContested(const CActData* pActor) {
  CBattleState* pState = GetBattleState();
  if (pActor == nullptr || pState == nullptr) return false;
  // The lookup uses the actor's exact position, not the cell centre that GetAreaCellCenter looks
  // up.
  const uint32_t dwNode = GetAreaNodeOfRecord(pActor->m_vPos);
  if (dwNode >= kAreaNodeCount) return false;
  for (uint8_t bySide : pState->m_AreaNode[dwNode].m_bySideByte) {
    if (bySide < kContestedBelow) return true;
  }
  return false;
}

bool IsEffectExemptActor(const CActData* pActor) {
  if (pActor == nullptr) return false;
  if ((pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) != 0) return true;
  if (pActor->m_nActKind != kActKindHorse) return false;
  const uint32_t dwPlayers = GetPlayerInfo().m_dwPlayerCount;
  for (uint32_t p = 0; p < dwPlayers && p < 2; ++p) {
    const CActPlayer* pPlayer = GetPlayerActor(p);
    // The mount is compared as its CActData base, the type of pActor. A player without a mount
    // gives null here, which cannot match because pActor was checked above.
    if (pPlayer != nullptr && static_cast<const CActData*>(pPlayer->m_pMount) == pActor) return true;
  }
  return false;
}

float GetNearestViewDistance(const S_VECTOR4& vPosition) {
  float fNearest = std::numeric_limits<float>::max();
  const uint32_t dwPlayers = GetPlayerInfo().m_dwPlayerCount;
  for (uint32_t p = 0; p < dwPlayers && p < 2; ++p) {
    const CView* pView = GetPlayerView(p);
    if (pView == nullptr) continue;
    const float fX = vPosition.x - pView->m_vEye.x;
    const float fY = vPosition.y - pView->m_vEye.y;
    const float fZ = vPosition.z - pView->m_vEye.z;
    // fmin returns the other operand when one is not a number, so a view with a broken eye
    // position does not spoil the result.
    fNearest = std::fmin(fNearest, std::sqrt(fX * fX + fY * fY + fZ * fZ));
  }
  return fNearest;
}

// --- colours ------------------------------------------------------------------------

S_VECTOR4 UnpackColor(uint32_t dwColor) {
  // The shift binds tighter than the mask. For 0xFF8040C0 the result is red 128/255, green 64/255,
  // blue 192/255 and alpha 1.
  return {static_cast<float>(dwColor >> 16 & 0xFFu) / 255.0f, static_cast<float>(dwColor >> 8 & 0xFFu) / 255.0f,
          static_cast<float>(dwColor & 0xFFu) / 255.0f, static_cast<float>(dwColor >> 24) / 255.0f};
}

S_VECTOR4 GetStageTint() {
  const CEffectHub* pHub = GetEffectHub();
  const CGameFlow* pFlow = GetGameFlow();
  if (pHub == nullptr || pFlow == nullptr || pFlow->m_iStage < 0 ||
      static_cast<uint32_t>(pFlow->m_iStage) >= kEffectStageCount)
    return {1.0f, 1.0f, 1.0f, 1.0f};
  return UnpackColor(pHub->GetTables().GetStageTint(static_cast<uint32_t>(pFlow->m_iStage)));
}

uint32_t ApplyStageTint(uint32_t dwColor) {
  const S_VECTOR4 vTint = GetStageTint();
  // Byte by byte in the packed layout: blue, green, red, alpha.
  const float afTint[4] = {vTint.z, vTint.y, vTint.x, vTint.w};
  uint32_t dwResult = 0;
  for (uint32_t k = 0; k < 4; ++k) {
    // The product is cut down to a whole number, not rounded: a byte of 200 under a tint of
    // 128/255 comes to about 100.4 and is stored as 100.
    const float fComponent = static_cast<float>(dwColor >> (8 * k) & 0xFFu) / 255.0f * afTint[k] * 255.0f;
    dwResult |= (static_cast<uint32_t>(fComponent) & 0xFFu) << (8 * k);
  }
  return dwResult;
}

// --- ground -------------------------------------------------------------------------

bool GetEffectGroundHeight(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvContact, bool bGimmickFloor) {
  const S_EFFECT_GROUND_SOURCE& source = *g_pGroundSource;
  const S_VECTOR4 vUp{0.0f, 1.0f, 0.0f, 0.0f};
  float fHeight = 0.0f;
  // A gimmick floor ends the query at once, so water above it is not considered.
  if (bGimmickFloor && source.pfnGetGimmickFloor(vPosition, &fHeight)) {
    *pfHeight = fHeight;
    if (pvContact != nullptr) *pvContact = vUp;
    return true;
  }
  float fWater = 0.0f;
  if (!source.pfnGetWaterHeight(vPosition, &fWater)) fWater = 0.0f;
  S_VECTOR4 vNormal = vUp;
  // The cell flag selects one source, and a miss there does not fall back to the other.
  const bool bFound = source.pfnTestCellFlag(kCellFlagCollGround, vPosition)
                          ? source.pfnFindCollGround(vPosition, &fHeight, &vNormal)
                          : source.pfnGetTerrainPlane(vPosition, &fHeight, &vNormal);
  // Water alone is not enough: without ground beneath it the query fails, before either output has
  // been written.
  if (!bFound) return false;
  // Ground at 120 under water at 150 gives 150 and an upright normal; at equal heights the ground
  // keeps its own normal.
  if (fWater > fHeight) {
    fHeight = fWater;
    vNormal = vUp;
  }
  *pfHeight = fHeight;
  if (pvContact != nullptr) *pvContact = vNormal;
  return true;
}

S_VECTOR4 PlaceOnEffectGround(const S_VECTOR4& vPosition, float fOffset, bool bGimmickFloor) {
  S_VECTOR4 vResult = vPosition;
  float fHeight = 0.0f;
  // When the query fails the offset is not applied either, so a caller cannot tell a miss from the
  // returned point alone.
  if (GetEffectGroundHeight(vPosition, &fHeight, nullptr, bGimmickFloor)) vResult.y = fHeight + fOffset;
  return vResult;
}

// --- random points ------------------------------------------------------------------

S_VECTOR4 RandomPointOnCircle(const S_VECTOR4& vCentre, float fRadius) {
  // The angle runs from the z axis towards x: a draw of 16384 is 90 degrees, which puts the point
  // at the centre's x plus the radius.
  const float fAngle = static_cast<float>(DrawRandom()) * 360.0f / 65536.0f * (kPi / 180.0f);
  return {vCentre.x + std::sin(fAngle) * fRadius, vCentre.y, vCentre.z + std::cos(fAngle) * fRadius, 1.0f};
}

S_VECTOR4 RandomPointInSphere(const S_VECTOR4& vCentre, float fRadius) {
  // Maps a draw to a signed component: 0 gives -1, 32768 gives 0 and 49152 gives 0.5.
  const auto Unit = [] { return static_cast<float>(DrawRandom()) * 2.0f / 65536.0f - 1.0f; };
  // Separate statements fix the draw order as z, y, x; reordering them would change the points a
  // given random sequence produces.
  const float fZ = Unit();  // the first draw
  const float fY = Unit();
  const float fX = Unit();  // the third
  // Drawn before the zero-length test, so four draws are used up even when the centre is returned.
  // The distance is spread evenly along the radius, which makes points denser near the centre than
  // an even fill of the volume.
  const float fDistance = static_cast<float>(DrawRandom()) * fRadius / 65536.0f;
  const float fLength = std::sqrt(fX * fX + fY * fY + fZ * fZ);
  // Three draws of 32768 give a zero direction, and dividing by its length would produce values
  // that are not finite.
  if (!(fLength > 0.0f)) return vCentre;
  const float fScale = fDistance / fLength;
  return {vCentre.x + fX * fScale, vCentre.y + fY * fScale, vCentre.z + fZ * fScale, vCentre.w};
}

}  // namespace Effect
