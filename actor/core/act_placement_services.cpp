/*
 * Answers placement and rule questions from state held elsewhere: the boats, the landscape, the
 * game mode and the stage scene. The boat search settles on one boat, measures the position
 * against its four boarding lines and writes its outputs only once a line has won. The two stage
 * questions share one gate, so both are false without an attached battle state or the challenge
 * flag, whatever the stage number.
 */
#include "actor/core/act_placement_services.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/action_mgr_state.h"
#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "engine/system/yaw_wrap.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/stage_scene.h"
#include "view/terrain/landscape.h"

namespace {
// Shorter vectors count as no direction.
constexpr float kEdgeNearZero = 1.1920929e-05f;
// The first bound of the nearest-edge search.
constexpr float kEdgeFarAway = 1000000.0f;
constexpr float kRingDegreesToRadians = 0.017453292f;

bool IsChallengeBattle() {
  return GetActBattleState() != nullptr && GetGameModeState().TestFlags(kGameModeFlagChallenge);
}
}  // namespace

bool FindBoatEdgePoint(const S_VECTOR4& vPosition, uint8_t* pbyGroundKind, S_VECTOR4* pvPoint,
                       S_VECTOR4* pvAngles) {
  if (g_pLandscape == nullptr) return false;
  const CStageBoatManager* pBoats = CStageBoatManager::Get();
  uint32_t dwBoat = 0;
  // The search finds launched boats only, and none on a stage without water.
  if (pBoats == nullptr || !pBoats->FindNearestBoat(vPosition, &dwBoat, kBoatEdgeSearchRange)) return false;
  const CBoat* pBoat = pBoats->GetBoat(dwBoat);
  // A reference holds six bits of index, and all six set mean "none".
  if (pBoat == nullptr || pBoat->m_nMode != CBoat::kModeLaunched || dwBoat >= kShipSlotNone) return false;

  float fBest = kEdgeFarAway;
  bool bFound = false;
  S_VECTOR4 vBest{};
  S_VECTOR4 vDirection{};
  for (uint32_t k = 0; k < 4; ++k) {
    S_VECTOR4 a{};
    S_VECTOR4 b{};
    if (!GetBoatBoardingLine(pBoat->m_pObject, k, &a, &b)) continue;
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    const float dz = b.z - a.z;
    const float fLengthSq = dx * dx + dy * dy + dz * dz;
    // A degenerate edge has no projection.
    if (!(std::sqrt(fLengthSq) >= kEdgeNearZero)) continue;
    // t is how far along the edge the position projects, 0 at a and 1 at b. With a = (0,0,0), b =
    // (10,0,0) and the position at (4,0,3), t = 40 / 100 = 0.4, the edge point is (4,0,0) and the
    // distance 3.
    const float t = ((vPosition.x - a.x) * dx + (vPosition.y - a.y) * dy + (vPosition.z - a.z) * dz) / fLengthSq;
    // A projection beyond either corner drops the edge instead of snapping to the corner. The
    // negated test also drops a NaN.
    if (!(t >= 0.0f && t <= 1.0f)) continue;
    const S_VECTOR4 c = {a.x + t * dx, a.y + t * dy, a.z + t * dz, a.w + t * (b.w - a.w)};
    const float ex = vPosition.x - c.x;
    const float ey = vPosition.y - c.y;
    const float ez = vPosition.z - c.z;
    const float fDistance = std::sqrt(ex * ex + ey * ey + ez * ez);
    // Strictly nearer wins, so on a tie the edge with the lower index stays.
    if (!(fDistance < fBest)) continue;
    fBest = fDistance;
    vBest = c;
    // up x edge: the edge's horizontal normal.
    vDirection = {dz, 0.0f, -dx, 0.0f};
    bFound = true;
  }
  if (!bFound) return false;

  const float fLength = std::sqrt(vDirection.x * vDirection.x + vDirection.z * vDirection.z);
  float fYaw = 0.0f;
  // With x as the first argument, yaw 0 points along +z. A vertical edge has no horizontal normal
  // and keeps yaw 0.
  if (fLength >= kEdgeNearZero) fYaw = WrapYaw(std::atan2(vDirection.x / fLength, vDirection.z / fLength));
  *pbyGroundKind = MakeCarrierRef(kCarrierKindBoat, static_cast<uint8_t>(dwBoat));
  *pvPoint = vBest;
  *pvAngles = {0.0f, fYaw, 0.0f, 0.0f};
  return true;
}

void RandomPointInRing(const S_VECTOR4& vCentre, float fInner, float fOuter, S_VECTOR4* pvPoint) {
  // The draws stand in separate statements because their order decides which one becomes the
  // angle. A first draw of 16384 gives 180 - 90 = 90 degrees, which is +x; a second draw of 32768
  // with radii 100 and 200 gives a distance of 150.
  const float fDegrees = 180.0f - static_cast<float>(DrawRandom()) * 360.0f / 65536.0f;
  const float fDistance = fInner + (fOuter - fInner) * static_cast<float>(DrawRandom()) / 65536.0f;
  const float fAngle = fDegrees * kRingDegreesToRadians;
  *pvPoint = vCentre;
  pvPoint->x = vCentre.x + fDistance * std::sin(fAngle);
  pvPoint->z = vCentre.z + fDistance * std::cos(fAngle);
}

bool IsTimedStage22() { return IsChallengeBattle() && GetGameModeState().m_nStage == 22; }

// Not the opposite of the stage 22 test: on stage 22 both hold, and outside a challenge battle
// neither does.
bool IsTimedStageNot20() { return IsChallengeBattle() && GetGameModeState().m_nStage != 20; }

void RequestModeFlag20() {
  if (IsActBattleRunning()) GetGameModeState().PostSetRequest(kGameModeFlagTimeStop);
}

// A landscape without a stage scene gives false, unlike a missing landscape.
bool IsStageSceneFlagSet() {
  if (g_pLandscape == nullptr) return true;
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byStageShadow != 0;
}
