/*
 * Answers the AI's questions about single points by combining stage collision, landscape, scene
 * water and the gimmick, ship and boat managers. The small height helpers turn a missing source, a
 * failed query and a height not above 0 into the same 0, and the public probes build on them:
 * IsOverWater compares three such heights, GetWaterFlow starts from IsOverWater, and IsDropAhead
 * joins the area links with the top surface. Managers are looked up on each call and may be
 * absent.
 */
#include "ai/route/stage_probes.h"

#include <cmath>

#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/math_helpers.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_hash.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/stage_coll_world.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "view/terrain/landscape.h"

namespace {

// BurnedCell: the cell has stage collision ground to stand on.
constexpr uint32_t kCellFlagCollisionGround = 1;
constexpr uint32_t kGameModeMovingFloors = 1u << 15;
// Exclusive end of x and z: 384 navigation cells of 250 each.
constexpr float kMapEnd = 96000.0f;
constexpr float kActionSpotRange = 1000.0f;
constexpr float kFlowStrengthMin = 50.0f;
constexpr int32_t kStatusWater = 3;
constexpr uint32_t kGimmickState2 = 2;

S_VECTOR4 Vec(const float (&v)[4]) { return S_VECTOR4{v[0], v[1], v[2], v[3]}; }

// A NaN coordinate fails these comparisons and so counts as off the map.
bool IsOnMap(const float (&v)[4]) { return v[0] >= 0.0f && v[0] < kMapEnd && v[2] >= 0.0f && v[2] < kMapEnd; }

bool IsInsideForHeights(const float (&v)[4]) { return IsOnMap(v) && v[1] >= 0.0f; }

bool HasMovingFloors() { return GetGameModeState().TestFlags(kGameModeMovingFloors); }

void HighProbe(const float (&v)[4], float (&vOut)[4]) {
  vOut[0] = v[0];
  vOut[1] = kHighProbeHeight;
  vOut[2] = v[2];
  vOut[3] = v[3];
}

// The stage collision ground where the cell maps say there is some; 0 otherwise.
float CollisionGround(const S_VECTOR4& v) {
  // The cell flag is tested first, so a cell without collision ground is answered without a
  // collision query.
  if (g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlag(kCellFlagCollisionGround, v)) return 0.0f;
  StageCollAdvanceStamp();
  float fHeight = 0.0f;
  // The ground query writes the normal of what it finds: it needs somewhere to put it.
  S_VECTOR4 vNormal{};
  // Written as not-greater so that a NaN height also becomes 0.
  if (!StageCollFindGround(v, &fHeight, &vNormal, nullptr) || !(fHeight > 0.0f)) return 0.0f;
  return fHeight;
}

// Terrain at height 0 and no terrain at all give the same answer.
float TerrainHeight(const S_VECTOR4& v) {
  float fHeight = 0.0f;
  if (g_pLandscape == nullptr || !g_pLandscape->GetHeightAt(v, &fHeight) || !(fHeight > 0.0f)) return 0.0f;
  return fHeight;
}

float WaterHeight(const S_VECTOR4& v) {
  CStageScene* pScene = CStageScene::Get();
  float fHeight = 0.0f;
  if (pScene == nullptr || !pScene->GetWaterHeight(v, &fHeight) || !(fHeight > 0.0f)) return 0.0f;
  return fHeight;
}

// The link mask of node n in the cell: the first part's when n is its first-part node,
// else the main node's.
uint8_t CellLinkMask(const S_AREA_CELL& cell, uint32_t dwNode) {
  // Bytes 2 and 3 of the cell record: the link-slot masks of the first-part node and
  // of the main node.
  return cell.m_byFirstNode == dwNode ? cell.m_byFileByte : cell.m_byFlags;
}

// Yaw runs from +z toward +x: (0, 1) gives 0 and (1, 0) gives pi / 2. The zero vector has no
// direction and gives 0.
float YawOf(float fX, float fZ) {
  if (fX == 0.0f && fZ == 0.0f) return 0.0f;
  return static_cast<float>(std::atan2(static_cast<double>(fX), static_cast<double>(fZ)));
}

}  // namespace

// Starts from the collision ground, which is at least 0, and lets a further source replace the
// result only when it is found and strictly higher. Collision 120, gimmick floor 300, terrain 150
// and water 80 give 300. fHeight is reused between the sources, so each query's result must be
// tested before its height is read.
float GetTopSurfaceHeight(const float (&vPosition)[4]) {
  if (!IsInsideForHeights(vPosition)) return 0.0f;
  const S_VECTOR4 v = Vec(vPosition);
  float fTop = CollisionGround(v);
  float fHeight = 0.0f;
  uint32_t dwGimmick = 0;
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks != nullptr && pGimmicks->GetFloorHeight(v, &fHeight, &dwGimmick) && fHeight > fTop) fTop = fHeight;
  if (g_pLandscape != nullptr && g_pLandscape->GetHeightAt(v, &fHeight) && fHeight > fTop) fTop = fHeight;
  CStageScene* pScene = CStageScene::Get();
  if (pScene != nullptr && pScene->GetWaterHeight(v, &fHeight) && fHeight > fTop) fTop = fHeight;
  return fTop;
}

float GetTerrainHeightAt(const float (&vPosition)[4]) {
  return IsInsideForHeights(vPosition) ? TerrainHeight(Vec(vPosition)) : 0.0f;
}

float GetCollisionGroundHeightAt(const float (&vPosition)[4]) {
  return IsInsideForHeights(vPosition) ? CollisionGround(Vec(vPosition)) : 0.0f;
}

float GetWaterHeightAt(const float (&vPosition)[4]) {
  return IsInsideForHeights(vPosition) ? WaterHeight(Vec(vPosition)) : 0.0f;
}

// The y of the position has no influence, because the heights are asked at the high probe. Equal
// heights are not water, and a point off the map gets 0 three times and so false.
bool IsOverWater(const float (&vPosition)[4]) {
  float vProbe[4];
  HighProbe(vPosition, vProbe);
  const float fWater = GetWaterHeightAt(vProbe);
  return fWater > GetTerrainHeightAt(vProbe) && fWater > GetCollisionGroundHeightAt(vProbe);
}

// Between two different nodes the links are judged first: the step must be open on the way out,
// and a way back that is missing or masked makes it a one-way drop whatever the heights. Within
// one node, or with both ways open, the height alone decides.
bool IsDropAhead(const float (&vOrigin)[4], float fYaw, float fDistance) {
  float vProbe[4];
  OffsetPositionByAngle(vOrigin, fYaw, fDistance, vProbe);
  // Raised so that the surface search ahead starts above the ground there, even where it is higher
  // than the origin.
  vProbe[1] = kHighProbeHeight;
  const uint32_t dwA = GetAreaNodeOfRecord(vOrigin);
  const uint32_t dwB = GetAreaNodeOfRecord(vProbe);
  // A point under no node has no links to judge by.
  if (dwA >= kAreaNodeCount || dwB >= kAreaNodeCount) return false;
  if (dwA != dwB) {
    const uint32_t dwOut = FindAreaNodeLink(dwA, dwB);
    if (dwOut >= S_AREA_NODE::kLinkCount) return false;
    const S_AREA_CELL& origin = GetAreaCell(GetAreaCellOfPosition(vOrigin));
    // The mask has one bit per link slot: slot 3 is tested with 1 << 3 = 8. A clear bit means this
    // cell does not offer the link.
    if ((CellLinkMask(origin, dwA) & (1u << dwOut)) == 0) return false;
    const uint32_t dwBack = FindAreaNodeLink(dwB, dwA);
    if (dwBack >= S_AREA_NODE::kLinkCount) return true;
    const S_AREA_CELL& ahead = GetAreaCell(GetAreaCellOfPosition(vProbe));
    if ((CellLinkMask(ahead, dwB) & (1u << dwBack)) == 0) return true;
  }
  const double dSurface = GetTopSurfaceHeight(vProbe);
  // With distance 200 and an origin at 1000, a surface at 790 is a drop (1000 > 990) and one at
  // 800 is not. Where no surface is found the height is 0, so an origin above the distance reports
  // a drop.
  return static_cast<double>(vOrigin[1]) > static_cast<float>(dSurface + fDistance);
}

// The point checked lies 200 ahead, or 300 ahead with bFromAhead, where the origin itself moves
// 100 forward.
bool TestPositionAhead(const float (&vPosition)[4], float fYaw, bool bFromAhead) {
  if (!bFromAhead) return IsDropAhead(vPosition, fYaw, 200.0f);
  float vBase[4];
  OffsetPositionByAngle(vPosition, fYaw, 100.0f, vBase);
  return IsDropAhead(vBase, fYaw, 200.0f);
}

bool ProbeStageAhead(const float (&vPosition)[4], float fYaw, float fDistance) {
  const double dYaw = fYaw;
  // Sine goes to x and cosine to z, the same yaw convention as YawOf. Both ends share one y, so
  // the tested line is level.
  const S_VECTOR4 vTo{static_cast<float>(vPosition[0] + std::sin(dYaw) * fDistance), vPosition[1],
                      static_cast<float>(vPosition[2] + std::cos(dYaw) * fDistance), 1.0f};
  return StageCollTestPosition(Vec(vPosition), vTo);
}

bool IsCellCenterInSoukaArea(uint32_t dwCellX, uint32_t dwCellZ) {
  if (g_pLandscape == nullptr || g_pCellMaps == nullptr) return false;
  // Cell (2, 0) has its centre at x = 2 * 250 + 125 = 625 and z = 125.
  const S_VECTOR4 v{static_cast<float>(dwCellX) * 250.0f + 125.0f, 0.0f,
                    static_cast<float>(dwCellZ) * 250.0f + 125.0f, 1.0f};
  return !g_pCellMaps->IsSoukaCellClear(v);
}

void GetWaterFlow(const float (&vPosition)[4], float* pfHeading, float* pfStrength) {
  *pfHeading = kAiNoHeading;
  *pfStrength = 0.0f;
  // Both outputs already hold their absent values, so the early returns need no clean-up. Passing
  // this test also means the position is on the map for the cell lookup below.
  if (!IsOverWater(vPosition)) return;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // The cell's main node, read without the split test.
  const uint32_t dwNode = GetAreaCell(GetAreaCellOfPosition(vPosition)).m_byDefaultNode;
  if (dwNode >= kAreaNodeCount || pState->m_AreaNode[dwNode].m_nStatus != kStatusWater) return;
  CStageScene* pScene = CStageScene::Get();
  S_VECTOR4 vFlow{0.0f, 0.0f, 0.0f, 0.0f};
  float fStrength = 0.0f;
  if (pScene == nullptr || !pScene->GetWaterPlane(Vec(vPosition), &vFlow, &fStrength)) return;
  // A current weaker than 50 is reported as none, with strength 0 and no heading.
  if (fStrength < kFlowStrengthMin) return;
  *pfStrength = fStrength;
  if (vFlow.x == 0.0f && vFlow.z == 0.0f) return;
  *pfHeading = static_cast<float>(std::atan2(static_cast<double>(vFlow.x), static_cast<double>(vFlow.z)));
}

float ProbeWaterInStatus3Node(const float (&vPosition)[4]) {
  float fHeading = kAiNoHeading;
  float fStrength = 0.0f;
  GetWaterFlow(vPosition, &fHeading, &fStrength);
  return fHeading;
}

bool GetStageActionSpotPosition(const float (&vPosition)[4], float (&vSpot)[4], float* pfFacing) {
  const CStageActionManager* pActions = CStageActionManager::Get();
  S_COLL_PIECE* pObject = nullptr;
  if (pActions == nullptr || !pActions->FindNearestObject(Vec(vPosition), &pObject, kActionSpotRange)) return false;
  S_VECTOR4 vA{}, vB{}, vC{};
  // The outputs are written only after both lookups succeed; on false the caller's values stay as
  // they were.
  if (!TransformOplRecordPoints(pObject, &vA, &vB, &vC)) return false;
  const float vPoint[4] = {vA.x, 0.0f, vA.z, 1.0f};
  ClampVec4Components(vSpot, vPoint, 0.0f, kMapClampMax);
  vSpot[3] = 1.0f;
  *pfFacing = YawOf(vC.x, vC.z);
  return true;
}

uint32_t FindGimmickUnderPosition(const float (&vPosition)[4]) {
  if (!HasMovingFloors()) return kNoGimmick;
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  float vProbe[4];
  HighProbe(vPosition, vProbe);
  float fHeight = 0.0f;
  uint32_t dwGimmick = kNoGimmick;
  // Asked from the high probe, so the height of the position does not affect which gimmick is
  // found.
  if (pGimmicks == nullptr || !pGimmicks->GetFloorHeight(Vec(vProbe), &fHeight, &dwGimmick)) return kNoGimmick;
  return dwGimmick;
}

// The facing passes through sine and cosine, which folds the ship's yaw into -pi to pi: 3 pi / 2
// comes out as -pi / 2.
void GetGimmickShipPose(uint32_t dwGimmick, float* pfFacing, float (&vPosition)[4], uint32_t* pdwNode) {
  *pfFacing = 0.0f;
  vPosition[0] = vPosition[1] = vPosition[2] = 0.0f;
  vPosition[3] = 1.0f;
  *pdwNode = kAreaNodeCount;
  const CStageShipManager* pShips = CStageShipManager::Get();
  S_VECTOR4 vPos{}, vAngles{};
  if (!HasMovingFloors() || pShips == nullptr || !pShips->GetShipPose(dwGimmick, &vPos, &vAngles)) return;
  const float vRaw[4] = {vPos.x, vPos.y, vPos.z, vPos.w};
  ClampVec4Components(vPosition, vRaw, 0.0f, kMapClampMax);
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  // The first-part node is preferred; 0 or an id of 128 or more means the cell has none, and the
  // main node is taken.
  const uint32_t dwFirst = cell.m_byFirstNode;
  *pdwNode = (dwFirst == 0 || dwFirst >= kAreaNodeCount) ? cell.m_byDefaultNode : dwFirst;
  // The ship's pose carries its yaw as the y angle; its direction is (sin y, 0, cos y).
  const double dYaw = vAngles.y;
  *pfFacing = YawOf(static_cast<float>(std::sin(dYaw)), static_cast<float>(std::cos(dYaw)));
}

bool IsGimmickInState2(uint32_t dwGimmick) {
  if (!HasMovingFloors() || dwGimmick == kNoGimmick) return false;
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  return pGimmicks != nullptr && pGimmicks->GetGimmickProgress(dwGimmick, nullptr) == kGimmickState2;
}

bool IsOnBoatDeck(const float (&vPosition)[4]) {
  if (!IsInsideForHeights(vPosition)) return false;
  const CStageBoatManager* pBoats = CStageBoatManager::Get();
  uint32_t dwBoat = 0;
  float fDeck = 0.0f;
  if (pBoats == nullptr || !pBoats->FindDeckUnder(Vec(vPosition), &dwBoat, &fDeck) || !(fDeck > 0.0f)) return false;
  // Ground level with the deck still counts as on the boat: deck 150 with ground 150 is true, with
  // ground 160 false.
  return !(GetCollisionGroundHeightAt(vPosition) > fDeck);
}

// The free values are the ones S_BATTLE_SPOT gets from empty-brace initialization.
void ResetBattleSpot(S_BATTLE_SPOT* pSpot) { *pSpot = S_BATTLE_SPOT{}; }
