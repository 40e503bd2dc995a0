// Stage 2 of the normal strategy: the command bits turned into actions (jumps, ladders,
// mounting and dismounting, boats, guard, stance, aim, the gauge charge and the kind
// actions), with the finders of what the context action reaches.
#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_placement_services.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/action/actor_ground_query.h"
#include "actor/action/update_action_normal.h"
#include "engine/system/math_values.h"
#include "engine/system/yaw_wrap.h"
#include "stage/managers/stage_action_manager.h"
#include "view/terrain/landscape.h"
#include "stage/world/stage_object.h"

namespace {
// The search radius is wider than the reach on purpose of the two tests: the first only finds the
// object, while the reach is then measured to the ladder's ends.
constexpr float kStage2LadderSearch = 500.0f;
constexpr float kStage2LadderReach = 100.0f;
constexpr float kStage2LadderRise = 150.0f;
constexpr float kStage2HorseReach = 250.0f;
constexpr float kStage2HorseRise = 220.0f;
constexpr float kStage2BoatReach = 100.0f;
// A step shorter than this has no usable direction, and StartJump then skips the division by its
// length.
constexpr float kStage2Degenerate = 0.0000119209f;
// Attack-order bit of the officer AI: jump straight ahead.
constexpr uint16_t kStage2OrderStraightJump = 1u << 5;
// Attack-flag bit that picks motion 56 over 57.
constexpr uint8_t kStage2AttackFlag56 = 1u << 1;

// Height is left out, so a caller that cares about it must test it separately, as FindBoatLanding
// does against the water.
float FlatDistance(const S_VECTOR4& a, const float (&b)[4]) {
  const float dx = a.x - b[0];
  const float dz = a.z - b[2];
  return std::sqrt(dx * dx + dz * dz);
}

// Whether an end of a ladder is in reach of the actor: near enough and ahead.
bool IsLadderEndInReach(const CActData* pActor, const S_VECTOR4& vEnd) {
  const float dx = vEnd.x - pActor->m_vPos[0];
  const float dz = vEnd.z - pActor->m_vPos[2];
  if (std::sqrt(dx * dx + dz * dz) > kStage2LadderReach) return false;
  if (std::fabs(vEnd.y - pActor->m_vPos[1]) > kStage2LadderRise) return false;
  // The bearing uses the same convention as the yaw, 0 along +z, and the wrap keeps the difference
  // right across the half turn. An end up to 90 degrees to either side counts as ahead.
  return std::fabs(WrapYaw(std::atan2(dx, dz) - pActor->m_fYaw)) <= zeb2::kHalfPi;
}
}  // namespace

// --- finders ----------------------------------------------------------------------------

bool CUpdateActionNormal::FindLadder(S_COLL_PIECE** ppLadder, bool* pbLower, S_VECTOR4* pvPoint) {
  CActData* pActor = m_pActor;
  CStageActionManager* pManager = CStageActionManager::Get();
  if (g_pLandscape == nullptr || pManager == nullptr) return false;
  const S_VECTOR4 vPos{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
  S_COLL_PIECE* pObject = nullptr;
  // Only the single nearest object is examined. If it turns out to have no usable ladder, a
  // farther one is not tried.
  if (!pManager->FindNearestObject(vPos, &pObject, kStage2LadderSearch) || pObject == nullptr) return false;
  S_VECTOR4 vLower{}, vUpper{}, vDirection{};
  if (!TransformOplRecordPoints(pObject, &vLower, &vUpper, &vDirection)) return false;
  const float dx = vUpper.x - vLower.x, dy = vUpper.y - vLower.y, dz = vUpper.z - vLower.z;
  // Both ends in the same place give no ladder to climb, so such a record is refused.
  if (std::sqrt(dx * dx + dy * dy + dz * dz) < 0.01f) return false;
  // The lower end is tried first and wins when both are in reach. The outputs are written only on
  // success, which lets FindContextTarget pass its own point straight through.
  for (const bool bLower : {true, false}) {
    const S_VECTOR4& vEnd = bLower ? vLower : vUpper;
    if (!IsLadderEndInReach(pActor, vEnd)) continue;
    *ppLadder = pObject;
    *pbLower = bLower;
    *pvPoint = vEnd;
    return true;
  }
  return false;
}

// Picks the nearest active horse without a rider whose current motion row has bit 7, within 250 on
// the flat and 220 in height. It changes nothing, so it serves both the context query and the
// mounting itself.
CActHorse* CUpdateActionNormal::FindMountableHorse() {
  CActData* pActor = m_pActor;
  CActionMgrState* pManager = GetActiveActionMgrState();
  CActWorld* pWorld = pManager != nullptr ? pManager->m_pActWorld : nullptr;
  if (pWorld == nullptr) return nullptr;
  // An actor with neither player flag counts as computer-controlled and passes over horse rows 11
  // and 12.
  const bool bComputer = (pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2)) == 0;
  CActHorse* pBest = nullptr;
  float fBest = 10000.0f;
  for (CActHorse& horse : pWorld->m_aHorse) {
    // A horse that already carries someone is not free to mount.
    if (horse.m_bActive == 0 || horse.m_pRider != nullptr) continue;
    if (bComputer && (horse.m_nHorseRow == 11 || horse.m_nHorseRow == 12)) continue;
    const S_MOTION_ROW* pRow = GetActMotionRow(&horse, horse.m_nMotion);
    if (pRow == nullptr || !TestRowBit(pRow->adwFlags, 7)) continue;
    if (std::fabs(horse.m_vPos[1] - pActor->m_vPos[1]) > kStage2HorseRise) continue;
    const float dx = horse.m_vPos[0] - pActor->m_vPos[0];
    const float dz = horse.m_vPos[2] - pActor->m_vPos[2];
    const float fDistance = std::sqrt(dx * dx + dz * dz);
    // The comparison is strict, so of two horses at the same distance the earlier one in the array
    // is kept.
    if (fDistance > kStage2HorseReach || !(fDistance < fBest)) continue;
    fBest = fDistance;
    pBest = &horse;
  }
  return pBest;
}

// The outputs are filled only after all tests have passed, so on failure the caller's values stay
// as they were.
bool CUpdateActionNormal::FindBoatLanding(S_VECTOR4* pvPoint, float* pfYaw, uint8_t* pbySlot) {
  CActData* pActor = m_pActor;
  const S_VECTOR4 vPos{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
  uint8_t bySlot = 0;
  S_VECTOR4 vPoint{}, vAngles{};
  if (!FindBoatEdgePoint(vPos, &bySlot, &vPoint, &vAngles)) return false;
  // The landing's height is measured from the water at the actor, not from the actor itself, and
  // may differ by up to 100 either way.
  const float fRise = vPoint.y - pActor->m_fWaterHeight;
  if (fRise < -100.0f || fRise > 100.0f || FlatDistance(vPoint, pActor->m_vPos) > kStage2BoatReach) return false;
  *pvPoint = vPoint;
  *pfYaw = vAngles.y;
  *pbySlot = bySlot;
  return true;
}

// Reports what is in reach without acting on it. The order of ladder, horse, boat is the one
// DecideStage2 uses for an actor in the water, so the two should change together.
int32_t CUpdateActionNormal::FindContextTarget(S_VECTOR4* pvPoint) {
  if (m_pActor == nullptr) return kContextNone;
  S_COLL_PIECE* pLadder = nullptr;
  bool bLower = false;
  if (FindLadder(&pLadder, &bLower, pvPoint)) return kContextLadder;
  if (CActHorse* pHorse = FindMountableHorse()) {
    *pvPoint = {pHorse->m_vPos[0], pHorse->m_vPos[1], pHorse->m_vPos[2], pHorse->m_vPos[3]};
    return kContextHorse;
  }
  float fYaw = 0.0f;
  uint8_t bySlot = 0;
  if (FindBoatLanding(pvPoint, &fYaw, &bySlot)) return kContextBoat;
  return kContextNone;
}

// --- the commanded actions ----------------------------------------------------------------

bool CUpdateActionNormal::TestLeaveLadderCommand() { return HasCommand(2) && HasRowBit(4); }
bool CUpdateActionNormal::TestLadderGuardCommand() { return HasCommand(24) && HasRowBit(3); }
// Command 2 is shared by several actions and the row bit tells them apart: 4 leaves a ladder, 5
// grabs one, 7 mounts, 8 dismounts and 48 jumps to a boat.
bool CUpdateActionNormal::TestDismountCommand() {
  return HasCommand(2) && HasRowBit(8) && IsRiding() && HasRowBit(18);
}

bool CUpdateActionNormal::TryGrabLadder() {
  if (!HasCommand(2) || !HasRowBit(5)) return false;
  S_COLL_PIECE* pLadder = nullptr;
  bool bLower = false;
  S_VECTOR4 vEnd{};
  if (!FindLadder(&pLadder, &bLower, &vEnd)) return false;
  S_VECTOR4 vLower{}, vUpper{}, vDirection{};
  // FindLadder hands back only the chosen end, so the points are computed again for the direction.
  // The same call has already succeeded inside FindLadder for this object.
  TransformOplRecordPoints(pLadder, &vLower, &vUpper, &vDirection);
  CActData* pActor = m_pActor;
  ClearTurnTargets();
  const float fFlat = std::sqrt(vDirection.x * vDirection.x + vDirection.z * vDirection.z);
  // The actor leans to match the ladder over 8 frames. ChooseLadderExit takes this lean away
  // again.
  pActor->m_fTurnPitchTarget = WrapYaw(std::atan2(vDirection.y, fFlat));
  pActor->m_fTurnPitchTime = 8.0f;
  // The actor faces against the ladder's direction at once, without a turn. A direction along +z
  // has bearing 0, and adding half a turn makes the actor face -z.
  pActor->m_fYaw = WrapYaw(std::atan2(vDirection.x, vDirection.z) + zeb2::kPi);
  m_nChosenMotion = bLower ? 42 : 43;
  // Stage 1 watches this pointer during the climb and makes the actor leave the ladder when the
  // object's state no longer allows it.
  pActor->m_pStageObject = pLadder;
  return true;
}

bool CUpdateActionNormal::TryMountHorse() {
  if (!HasCommand(2) || !HasRowBit(7)) return false;
  CActData* pActor = m_pActor;
  CActHorse* pHorse = FindMountableHorse();
  if (pHorse == nullptr) return false;
  const S_VECTOR4 vFrom{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
  const S_VECTOR4 vTo{pHorse->m_vPos[0], pHorse->m_vPos[1], pHorse->m_vPos[2], 1.0f};
  S_VECTOR4 vStop{}, vNormal{};
  uint8_t byMoveKind = 0;
  bool bStopped = false;
  // The straight line to the horse is tested first, and a move that would be stopped on the way
  // refuses the mount before any state has changed.
  if (GetActorGroundQuery()->TestActorMoveSegment(pActor, vFrom, vTo, -1.0f, &vStop, &vNormal, &byMoveKind,
                                                  &bStopped) &&
      bStopped) {
    return false;
  }
  ClearTurnTargets();
  const float fBearing = std::atan2(vTo.x - vFrom.x, vTo.z - vFrom.z);
  // This is the bearing from the horse to the actor, seen from the horse's own facing. For a horse
  // at yaw 0 with the actor on its +x side it is a quarter turn, so motion 64 and the +100 offset
  // are used and the actor mounts from the side it stands on.
  const float fSide = WrapYaw(fBearing - zeb2::kPi - pHorse->m_fYaw);
  m_nChosenMotion = fSide > 0.0f ? 64 : 65;
  pActor->m_fYaw = pHorse->m_fYaw;
  // The mount point beside the horse, turned by its yaw (+z turns towards +x).
  const float fLocalX = m_nChosenMotion == 64 ? 100.0f : -100.0f;
  const float fLocalZ = 15.0f;
  const float fCos = std::cos(pHorse->m_fYaw), fSin = std::sin(pHorse->m_fYaw);
  const float vAt[4] = {pHorse->m_vAnchorPos[0] + fLocalX * fCos + fLocalZ * fSin, pHorse->m_vAnchorPos[1],
                        pHorse->m_vAnchorPos[2] - fLocalX * fSin + fLocalZ * fCos, 1.0f};
  pActor->WarpTo(vAt);
  // The ground height still belongs to the place just left. Setting it to the new height leaves no
  // gap that could look like a ledge.
  pActor->m_fGroundHeight = vAt[1];
  // Both sides of the link are set together. Once the horse has a rider, FindMountableHorse passes
  // over it, so no second actor can take it.
  pActor->m_pMount = pHorse;
  pHorse->m_pRider = pActor;
  pHorse->TakeReins();
  return true;
}

bool CUpdateActionNormal::TryJumpToBoat() {
  if (!HasCommand(2) || !HasRowBit(48)) return false;
  S_VECTOR4 vPoint{};
  float fYaw = 0.0f;
  uint8_t bySlot = 0;
  if (!FindBoatLanding(&vPoint, &fYaw, &bySlot)) return false;
  CActData* pActor = m_pActor;
  // The slot is kept on the actor so that the boat found here is still known after this call.
  pActor->m_bShipSlot = bySlot;
  KnockRise() = 18.0f;
  KnockSpeed() = 7.0f;
  // Flight and facing both take the yaw supplied with the landing point, not the bearing towards
  // it. The launch itself is fixed at a speed of 7 and a rise of 18.
  KnockYaw() = WrapYaw(fYaw);
  pActor->m_fYaw = WrapYaw(fYaw);
  ClearTurnTargets();
  m_nChosenMotion = 22;
  return true;
}

bool CUpdateActionNormal::TryAction56() {
  const int32_t nMotion = m_pActor->m_nMotion;
  // While 56 or 57 is running the command is ignored, so holding it does not restart the motion.
  if (!HasCommand(17) || nMotion == 56 || nMotion == 57) return false;
  m_nChosenMotion = (m_pActor->m_bAttackFlags & kStage2AttackFlag56) != 0 ? 56 : 57;
  return true;
}

// Kinds 1 and 2 share command 18, and the row bits choose the action. The first match wins: a kind
// 2 row with both bits 39 and 40 gives 156.
bool CUpdateActionNormal::TryKindAction() {
  const int32_t nKind = m_pActor->m_nActKind;
  const int32_t nMotion = m_pActor->m_nMotion;
  if (nKind == 1 && HasCommand(37) && HasRowBit(37)) {
    m_nChosenMotion = 171;
  } else if (nKind == 1 && HasCommand(18) && HasRowBit(38)) {
    m_nChosenMotion = (nMotion == 173 || nMotion == 175) ? 177 : 176;
  } else if (nKind == 2 && HasCommand(18) && HasRowBit(39)) {
    m_nChosenMotion = 156;
  } else if (nKind == 2 && HasCommand(18) && HasRowBit(40)) {
    m_nChosenMotion = 164;
  } else {
    return false;
  }
  return true;
}

bool CUpdateActionNormal::TryStartCharge() {
  CActData* pActor = m_pActor;
  // A full gauge refuses the charge, so the command can fall through without starting a motion.
  if (!HasCommand(22) || !(pActor->m_fRavokGauge < pActor->m_fRavokGaugeMax)) return false;
  if (HasRowBit(13) || HasRowBit(kRowBitOnStageObject)) return false;
  const bool bRiding = HasRowBit(18);
  // The row must allow the charge, through bit 0 for a riding motion and bit 4 on foot.
  if (!(bRiding ? HasRowBit(0) : HasRowBit(4))) return false;
  ChooseChargeStart();
  // The charge timer counts the charge from its start.
  pActor->m_fChargeTimer = 0.0f;
  return true;
}

bool CUpdateActionNormal::TryAimStance() {
  if (!HasCommand(33) || !HasRowBit(35)) return false;
  CActData* pActor = m_pActor;
  float fPitch = 0.0f, fYaw = 0.0f, fSpeed = 0.0f;
  pActor->ComputeAim(&fPitch, &fYaw, &fSpeed);
  m_nChosenMotion = 148;
  // A level aim needs no overlay, so the layer left by an earlier aim is removed. Otherwise the
  // sign picks the overlay and the size picks its frame, with 45 degrees as 1: a pitch of 22.5
  // degrees gives frame 0.5.
  if (fPitch == 0.0f) {
    pActor->m_nLayerMotion = -1;
    pActor->m_pLayerMotion = nullptr;
    pActor->m_fLayerWeight = -1.0f;
  } else {
    m_nOverlayMotion = fPitch > 0.0f ? 152 : 144;
    m_fOverlayFrame = std::fabs(fPitch) / (zeb2::kPi * 0.25f);
  }
  // The aim block: pitch, launch speed, yaw.
  pActor->m_afSpare2[0] = WrapYaw(fPitch);
  pActor->m_afSpare2[1] = fSpeed;
  pActor->m_afSpare2[2] = fYaw;
  return true;
}

// Sets up the flight for motion 22. An ordered jump has fixed values along the facing, while the
// others carry over the actor's last step together with the drift of what it stands on.
void CUpdateActionNormal::StartJump() {
  CActData* pActor = m_pActor;
  if ((pActor->m_wMotionFlags & kStage2OrderStraightJump) != 0) {
    KnockYaw() = pActor->m_fYaw;
    KnockSpeed() = 5.0f;
    KnockRise() = 15.0f;
  } else {
    const float* pFrom = pActor->m_nMotion == 0 ? pActor->m_vAnchorPos : pActor->m_vMovedPos;
    const float fCarrierX = pActor->m_afShipDrift[0];
    const float fCarrierZ = pActor->m_afShipDrift[1];
    // The drift is taken out first so that only the actor's own movement is scaled below. It is
    // then added back in full, which keeps a jump on a moving ship in step with it.
    const float fOwnX = pFrom[0] - pActor->m_vRootStart[0] - fCarrierX;
    const float fOwnZ = pFrom[2] - pActor->m_vRootStart[2] - fCarrierZ;
    const float d = std::sqrt(fOwnX * fOwnX + fOwnZ * fOwnZ);
    float fX = fCarrierX, fZ = fCarrierZ;
    if (d >= kStage2Degenerate) {
      // Steps under 10 add nothing, steps up to 24 add half and longer ones add 12. A step of 16
      // gives 8, and with a drift of 3 the same way the jump speed is 11.
      const float k = d < 10.0f ? 0.0f : d <= 24.0f ? d * 0.5f : 12.0f;
      fX += fOwnX * k / d;
      fZ += fOwnZ * k / d;
    }
    const float fLength = std::sqrt(fX * fX + fZ * fZ);
    // With no movement at all there is no direction to take, so the former yaw stays.
    if (fLength != 0.0f) KnockYaw() = std::atan2(fX, fZ);
    KnockSpeed() = fLength;
    KnockRise() = pActor->GetSpeedC();
  }
  KnockRise() = std::clamp(KnockRise(), -20.0f, 64.0f);
  m_nChosenMotion = 22;
}

// The current motion row selects one branch: ladder, riding, water, air or ground. The first four
// return on their own, so the ground actions at the end are reached only by an actor in none of
// these states.
bool CUpdateActionNormal::DecideStage2() {
  CActData* pActor = m_pActor;
  if (pActor == nullptr || pActor->GetUnitData() == nullptr) return false;
  // An active stick counts even without a command, because steering in the air below needs nothing
  // else.
  if ((HasNoCommand() && !IsStickActive()) || pActor->m_nActKind == 0 || HasRowBit(49)) return false;
  const int32_t nMotion = pActor->m_nMotion;

  if (HasRowBit(kRowBitOnStageObject)) {
    if (TestLeaveLadderCommand()) {
      ChooseLadderExit();
    } else if (TestLadderGuardCommand()) {
      m_nChosenMotion = nMotion == 44 ? 94 : 95;
    } else {
      return false;
    }
    return StartChosenMotion();
  }

  if (HasRowBit(18)) {
    // The command is ignored while 59 or 90 runs, so it cannot restart them. A rider gets 90 here
    // and an actor on foot gets 59 further down.
    if (HasCommand(16) && nMotion != 59 && nMotion != 90) {
      m_nChosenMotion = 90;
    } else if (TestDismountCommand()) {
      m_nChosenMotion = 66;
    } else if (!TryGuardCommand() && !TryStanceCommand() && !TryStartCharge()) {
      return false;
    }
    return StartChosenMotion();
  }

  if (HasRowBit(17)) {
    if (TryGrabLadder() || TryMountHorse() || TryJumpToBoat()) return StartChosenMotion();
    return false;
  }

  if (HasRowBit(14)) {
    // Rows with bit 57 and knocked rows, bit 22, cannot be steered.
    if (!HasRowBit(57) && !HasRowBit(22) && IsStickActive()) {
      const float fMove = GetMoveDirection();
      // A push of 0.15 towards the stick is added to the flight as a vector. Straight against a
      // speed of 10 it leaves 9.85, while from the side it mostly turns the flight. The result is
      // capped at 24.
      const float fX = KnockSpeed() * std::sin(KnockYaw()) + 0.15f * std::sin(fMove);
      const float fZ = KnockSpeed() * std::cos(KnockYaw()) + 0.15f * std::cos(fMove);
      const float fLength = std::sqrt(fX * fX + fZ * fZ);
      if (fLength != 0.0f) KnockYaw() = std::atan2(fX, fZ);
      KnockSpeed() = std::clamp(fLength, 0.0f, 24.0f);
    }
    // Steering changes the flight values only. No motion is chosen, so the stage reports that it
    // started nothing.
    return false;
  }

  // The first action that succeeds blocks the rest, because each of them writes the same chosen
  // motion. Ladder, horse and aim therefore go before the jump, and the gauge charge comes last.
  bool bActed = TryGrabLadder() || TryMountHorse() || TryAimStance();
  if (!bActed && TestJumpCommand()) {
    StartJump();
    bActed = true;
  }
  if (!bActed) bActed = TryGuardCommand() || TryStanceCommand();
  if (!bActed && HasCommand(16) && nMotion != 59 && nMotion != 90) {
    m_nChosenMotion = 59;
    bActed = true;
  }
  if (!bActed) bActed = TryAction56() || TryKindAction() || TryStartCharge();
  return bActed && StartChosenMotion();
}
