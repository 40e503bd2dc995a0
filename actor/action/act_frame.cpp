/*
 * Moves characters and horses, finds the ground and water under them, pushes them out of walls and
 * turns them. Movement works on the anchor: ActDataMove adds ship, steering, push and drift to it,
 * then places the position from the anchor, or from the mount while riding, plus the motion's root
 * travel. Code that shifts an actor therefore has to shift the anchor too. ActDataUpdate stores
 * the ground, water and current that the next move uses. TickActors walks the world's lists, and
 * ActDataTick spaces out the wall check with a timer. Boat crews take a separate path and drive
 * their boat.
 */
#include "actor/action/act_frame.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "actor/core/act_base.h"
#include "actor/services/act_ground_query.h"
#include "actor/core/act_kinds.h"
#include "actor/motion/act_motion_commands.h"
#include "actor/motion/act_motion_player.h"
#include "actor/action/act_return_to_base.h"
#include "actor/motion/act_utility.h"
#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/motion/motion_node_sample.h"
#include "actor/core/pad_command.h"
#include "actor/core/unit_motion_data.h"
#include "engine/system/math_values.h"
#include "stage/stage_coll_world.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_ship_manager.h"

namespace {
// The mount's saddle node, whose turn the rider takes.
constexpr uint32_t kSaddleNode = 11;

// Without unit data the row is null, and RowA and RowB then answer false for any bit, so callers
// need no check of their own.
const S_MOTION_ROW* CurrentRow(const CActData* pActor) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? pUnit->GetMotionRow(pActor->m_nMotion) : nullptr;
}

// Row flag word A bit n is row bit n, word B bit n is row bit 32 + n.
bool RowA(const S_MOTION_ROW* pRow, uint32_t dwBit) { return pRow != nullptr && TestRowBit(pRow->adwFlags, dwBit); }
bool RowB(const S_MOTION_ROW* pRow, uint32_t dwBit) {
  return pRow != nullptr && TestRowBit(pRow->adwFlags, 32 + dwBit);
}

void AddAlong(float (&vVel)[2], float fSpeed, float fAngle) {
  vVel[0] += fSpeed * std::sin(fAngle);
  vVel[1] += fSpeed * std::cos(fAngle);
}

// kActTwoPi is stored to mean that no angle is set and is compared exactly. Code that turns an
// angle has to test for it first, as FollowShip does with the action angle.
bool HasPresetYaw(const CActData* pActor) { return pActor->m_fPresetYaw != kActTwoPi; }

// The steering speed of a row with flag A bits 10-13 (the ground walk).
void AddSteeringSpeed(CActData* pActor, const S_MOTION_ROW* pRow, float (&vVel)[2]) {
  const bool bPreset = HasPresetYaw(pActor);
  // With a preset yaw the walk goes along that yaw, and bit 10 is asked before bit 11. In the
  // plain case further down the order is 11, 10, 12 and the direction is the body's yaw.
  if (RowA(pRow, 13) && bPreset) {
    float fSpeed = 0.0f;
    if (RowA(pRow, 10)) {
      fSpeed = pActor->GetSpeedLimitA();
    } else if (RowA(pRow, 11)) {
      fSpeed = pActor->GetSpeedB();
    }
    AddAlong(vVel, pActor->ScaleSpeedBySlope(fSpeed), pActor->m_fPresetYaw);
    return;
  }
  if ((pActor->m_adwStateFlags[1] & 1u) != 0 && bPreset && pActor->m_nMotion >= 7 && pActor->m_nMotion <= 10) {
    AddAlong(vVel, pActor->ScaleSpeedBySlope(pActor->GetSpeedLimitA()), pActor->m_fPresetYaw);
    return;
  }
  float fSpeed = 0.0f;
  if (RowA(pRow, 11)) {
    fSpeed = pActor->GetSpeedA();
  } else if (RowA(pRow, 10)) {
    fSpeed = pActor->m_nMotion == 55 ? pActor->GetSpeedLimitB() : pActor->GetSpeedB();
  } else if (RowA(pRow, 12)) {
    fSpeed = pActor->GetSpeedAScaled();
  } else {
    return;
  }
  fSpeed = pActor->ScaleSpeedBySlope(fSpeed);
  // Motion 146 walks backwards: the body keeps its yaw and the speed changes sign.
  if (pActor->m_nMotion == 146) fSpeed = -fSpeed;
  AddAlong(vVel, fSpeed, pActor->m_fYaw);
}

// Carries the anchor with the ship the actor stands on; the anchor's move in x and z
// is kept as the ship drift.
void FollowShip(CActData* pActor) {
  if ((pActor->m_bShipSlot & kShipSlotNone) == kShipSlotNone) return;
  float vOut[4];
  float fTurn = 0.0f;
  if (!pActor->GetPositionOnShip(pActor->m_vAnchorPos, vOut, &fTurn)) return;
  // The drift is taken before the anchor is overwritten, since it is the difference between the
  // new place and the old one.
  pActor->m_afShipDrift[0] = vOut[0] - pActor->m_vAnchorPos[0];
  pActor->m_afShipDrift[1] = vOut[2] - pActor->m_vAnchorPos[2];
  std::memcpy(pActor->m_vAnchorPos, vOut, sizeof(vOut));
  pActor->m_fYaw = WrapActAngle(pActor->m_fYaw + fTurn);
  if (pActor->m_fActionAngle != kActTwoPi) pActor->m_fActionAngle = WrapActAngle(pActor->m_fActionAngle + fTurn);
}
// (x, z) turned by a yaw: +z turns towards +x.
void TurnByYaw(float fX, float fZ, float fYaw, float* pfX, float* pfZ) {
  const float fCos = std::cos(fYaw);
  const float fSin = std::sin(fYaw);
  *pfX = fX * fCos + fZ * fSin;
  *pfZ = -fX * fSin + fZ * fCos;
}

// Getting on (motions 64, 65) places the rider beside the mount; riding (motion 66 or
// rows with flag A bit 18) takes the mount's anchor, rotation and ground. True when
// the rider's place comes from the mount this frame.
bool FollowMount(CActData* pActor, const S_MOTION_ROW* pRow) {
  CActData* pMount = pActor->m_pMount;
  if (pActor->m_nMotion == 64 || pActor->m_nMotion == 65) {
    float fX = 0.0f;
    float fZ = 0.0f;
    // The rider stands 100 to one side for motion 64 and to the other for 65, and 15 forward, in
    // the mount's frame. At mount yaw 0, motion 64 gives an offset of x +100, z +15.
    TurnByYaw(pActor->m_nMotion == 64 ? 100.0f : -100.0f, 15.0f, pMount->m_fYaw, &fX, &fZ);
    const float vAt[4] = {pMount->m_vAnchorPos[0] + fX, pMount->m_vAnchorPos[1], pMount->m_vAnchorPos[2] + fZ,
                          pMount->m_vAnchorPos[3]};
    pActor->WarpTo(vAt);
    pActor->m_fGroundHeight = vAt[1];
    if (pMount->m_bUnitType == 64) {
      // The rider is eased up and forward until motion frame 10, then held there. At frame 5 the
      // share is 0.5, which gives 25.75 up and 4.6 forward along the rider's yaw. A mount whose
      // row has flag A bit 17 gives no rise.
      const float fShare = std::fmin(pActor->m_fMotionFrame, 10.0f) / 10.0f;
      const float fUp = RowA(CurrentRow(pMount), 17) ? 0.0f : 51.5f;
      TurnByYaw(0.0f, 9.2f * fShare, pActor->m_fYaw, &fX, &fZ);
      AddToAnchor(pActor, fX, fUp * fShare, fZ);
    }
    return false;
  }
  if (!RowA(pRow, 18) && pActor->m_nMotion != 66) return false;
  std::memcpy(pActor->m_vAnchorPos, pMount->m_vAnchorPos, sizeof(pActor->m_vAnchorPos));
  pActor->m_fPitch = pMount->m_fPitch;
  pActor->m_fYaw = pMount->m_fYaw;
  // The saddle (the mount's node 11) turns the rider with the mount's gait; a mount
  // without a pose has no saddle turn to give.
  if (pMount->m_pMotionData != nullptr) {
    const S_QUATERNION qSaddle = GetNodeRotation(pMount, kSaddleNode);
    const S_VECTOR4 vAxis{1.0f, 0.0f, 0.0f, 0.0f};
    S_VECTOR4 vTurned;
    QuatRotateVector(&vTurned, &qSaddle, &vAxis);
    // The heading of the saddle's turned x axis is added to the mount's yaw. When that axis points
    // along +z the angle is atan2(0, 1) = 0 and the rider faces exactly as the mount does.
    pActor->m_fYaw = WrapActAngle(pMount->m_fYaw + std::atan2(vTurned.x, vTurned.z));
  }
  pActor->m_fRoll = pMount->m_fRoll;
  pActor->m_fRotSpare = pMount->m_fRotSpare;
  pActor->m_fGroundHeight = pMount->m_fGroundHeight;
  pActor->m_fWaterHeight = pMount->m_fWaterHeight;
  // Motion 66 without bit 18 has copied the mount's anchor and rotation but still gets false, so
  // its position is then placed from its own anchor.
  return RowA(pRow, 18);
}
// The position is the motion's root travel at its real frame (the blend frame while
// blending) carried by the body's rotation from the anchor, or, riding, from the
// mount's rotation and position. A ground-free row takes its height from the anchor
// and the root height.
void PlaceAtRootTravel(CActData* pActor, const S_MOTION_ROW* pRow, bool bOnMount) {
  const CActData* pFrame = bOnMount ? pActor->m_pMount : pActor;
  const float* pOrigin = bOnMount ? pActor->m_pMount->m_vPos : pActor->m_vAnchorPos;
  const float fFrame = pActor->m_fMotionFrame < 0.0f ? pActor->m_fRealFrame : pActor->m_fMotionFrame;
  float vRoot[4];
  GetMotionRootDisplacement(pActor->m_pMotionData, fFrame, vRoot);
  const S_VECTOR4 vAngles{pFrame->m_fPitch, pFrame->m_fYaw, pFrame->m_fRoll, 0.0f};
  const S_VECTOR4 vAt{pOrigin[0], pOrigin[1], pOrigin[2], 1.0f};
  S_MATRIX44 m;
  ComposeRotateTranslate(&m, &vAngles, &vAt);
  const S_VECTOR4 vPoint{vRoot[0], vRoot[1], vRoot[2], 1.0f};
  S_VECTOR4 vOut;
  Vec4Transform(&vOut, &m, &vPoint);
  pActor->m_vPos[0] = vOut.x;
  pActor->m_vPos[1] = vOut.y;
  pActor->m_vPos[2] = vOut.z;
  pActor->m_vPos[3] = pOrigin[3];
  // This replaces the height from the matrix, so the body's pitch and roll do not tilt the root
  // height of such a row.
  if (RowA(pRow, 16)) pActor->m_vPos[1] = pActor->m_vAnchorPos[1] + GetMotionRootHeight(pActor->m_pMotionData, fFrame);
}

// A boat crew rides its boat and drives it: carried with the boat's move and turn, it
// hands the boat its own walking velocity (dropped where the path would enter a
// SoukaArea cell) and the turn towards its action angle.
void MoveBoatCrew(CActData* pActor, const S_MOTION_ROW* pRow) {
  float vCarried[4];
  float fTurn = 0.0f;
  if (pActor->GetPositionOnShip(pActor->m_vPos, vCarried, &fTurn)) {
    std::memcpy(pActor->m_vPos, vCarried, sizeof(vCarried));
    std::memcpy(pActor->m_vAnchorPos, vCarried, sizeof(vCarried));
    pActor->m_fYaw = WrapActAngle(pActor->m_fYaw + fTurn);
  }
  const bool bAngle = pActor->m_fActionAngle != kActTwoPi;
  float vVel[2] = {0.0f, 0.0f};
  // The walking speed is not added to the crew member. It goes to the boat below, and the crew
  // member is carried along by GetPositionOnShip.
  if (RowA(pRow, 11) && bAngle) AddAlong(vVel, pActor->GetSpeedA(), pActor->m_fActionAngle);
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  S_VECTOR4 vBoat{};
  S_VECTOR4 vAngles{};
  if (pBoats == nullptr || pActor->m_bBoatIndex == 0xff || !pBoats->GetBoatFrame(pActor->m_bBoatIndex, &vBoat, &vAngles)) {
    return;
  }
  const S_VECTOR4 vTo{vBoat.x + vVel[0], vBoat.y, vBoat.z + vVel[1], 1.0f};
  if (!IsPathClearOfSoukaArea(vBoat, vTo)) vVel[0] = vVel[1] = 0.0f;
  // The boat is given the turn relative to its own yaw, and 0 when no action angle is set. A
  // blocked path drops the velocity only, so the boat can still turn away.
  const float fRelative = bAngle ? WrapActAngle(pActor->m_fActionAngle - vAngles.y) : 0.0f;
  pBoats->MoveBoat(pActor->m_bBoatIndex, {vVel[0], 0.0f, vVel[1], 0.0f}, {0.0f, fRelative, 0.0f, 0.0f});
}

// A boat crew standing in rising water lifts its boat by the rise.
void LiftCrewBoat(CActData* pActor) {
  const S_VECTOR4 vAt{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
  float fWater = 0.0f;
  // Only a rise counts: water going from 100 to 130 lifts the boat by 30, while a fall to 120
  // changes nothing and keeps 130 as the stored height. The rise is stored even without a boat.
  if (!StageGetWaterHeight(vAt, &fWater) || fWater <= pActor->m_fWaterHeight) return;
  CStageBoatManager* pBoats = CStageBoatManager::Get();
  if (pBoats != nullptr && pActor->m_bBoatIndex != 0xff) {
    pBoats->MoveBoat(pActor->m_bBoatIndex, {0.0f, fWater - pActor->m_fWaterHeight, 0.0f, 0.0f}, {});
  }
  pActor->m_fWaterHeight = fWater;
}
}  // namespace

// The position is turned into the marker's frame, sideways and depth, and pushed along the
// marker's facing, weaker with depth. Kind 0 covers 1000 to each side from depth 0 to 3000, other
// kinds 500 from depth 1000. At depth 1500 the push is 32 for kind 0 and 48 for the others. The
// first active marker that contains the point decides; without one vPush is left unwritten.
bool TestAreaMarkers(const S_AREA_MARKER* pMarkers, uint32_t dwCount, const float (&vPos)[4], float (&vPush)[4]) {
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_AREA_MARKER& marker = pMarkers[i];
    if (marker.bActive == 0) continue;
    const float fCos = std::cos(marker.fAngle);
    const float fSin = std::sin(marker.fAngle);
    const float fDx = vPos[0] - marker.vPos[0];
    const float fDz = vPos[2] - marker.vPos[2];
    const float fLateral = fDx * fCos - fDz * fSin;
    const float fDepth = fDx * fSin + fDz * fCos;
    const float fHalfWidth = marker.bKind == 0 ? 1000.0f : 500.0f;
    const float fNear = marker.bKind == 0 ? 0.0f : 1000.0f;
    if (fLateral < -fHalfWidth || fLateral > fHalfWidth || fDepth < fNear || fDepth > 3000.0f) continue;
    const float fPush = 64.0f * (3000.0f - fDepth) / (3000.0f - fNear);
    vPush[0] = fPush * fSin;
    vPush[1] = 0.0f;
    vPush[2] = fPush * fCos;
    vPush[3] = 0.0f;
    return true;
  }
  return false;
}

void ActDataMove(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  if ((pActor->m_dwActFlags & kActFlagNoGroundStep) != 0) return;
  const S_MOTION_ROW* pRow = CurrentRow(pActor);
  if (pActor->m_nActKind == 0) {
    MoveBoatCrew(pActor, pRow);
    return;
  }
  pActor->m_afShipDrift[0] = 0.0f;
  pActor->m_afShipDrift[1] = 0.0f;
  const bool bOnMount = pActor->m_pMount != nullptr && FollowMount(pActor, pRow);
  // The start of this frame's travel is kept before the steps below move the anchor.
  std::memcpy(pActor->m_vRootStart, pActor->m_nMotion == 0 ? pActor->m_vAnchorPos : pActor->m_vPos,
              sizeof(pActor->m_vRootStart));

  float vVel[2] = {0.0f, 0.0f};
  if (RowA(pRow, 14)) {
    if (RowA(pRow, 22) && pActor->m_afActionValue[0] >= 15.0f) pActor->m_afActionValue[0] -= 0.4f;
    pActor->m_vAnchorPos[1] += pActor->m_afActionValue[1];
  } else if (RowA(pRow, 17)) {
    if (pActor->m_fSmoothedRate > 0.0f) AddAlong(vVel, pActor->m_fSmoothedRate, pActor->m_fSmoothedHeading);
    if (pActor->m_nMotion == 30) {
      pActor->m_vAnchorPos[1] += pActor->m_afActionValue[1];
      pActor->m_fSpeedLimit = pActor->GetSpeedBAdjusted();
    } else if (RowA(pRow, 10) || RowA(pRow, 11) || RowA(pRow, 12)) {
      const float fS = RowA(pRow, 11) ? pActor->GetSpeedBAdjusted() : 0.0f;
      // The speed decays slowly and is raised while state bit 2 is set, held between fS and 1.5
      // fS. With fS = 12 a frame takes off 0.096, the bit adds 2, and the limits are 12 and 18. A
      // row without bit 11 has fS = 0, which forces the limit to 0.
      float fLimit = pActor->m_fSpeedLimit - 0.008f * fS;
      if ((pActor->m_adwStateFlags[0] & (1u << 2)) != 0) fLimit += fS / 6.0f;
      fLimit = std::fmax(fS, std::fmin(fLimit, 1.5f * fS));
      pActor->m_fSpeedLimit = fLimit;
      // A motion pause halves the movement but not the stored limit, so full speed returns when
      // the pause ends.
      AddAlong(vVel, pActor->m_fMotionPause > 0.0f ? fLimit * 0.5f : fLimit, pActor->m_fYaw);
    } else {
      pActor->m_fSpeedLimit = pActor->GetSpeedBAdjusted();
    }
  } else if ((pActor->m_dwActFlags & kActFlagStuckDetection) != 0) {
    pActor->m_vAnchorPos[1] += pActor->m_afActionValue[1];
  } else if (!RowB(pRow, 17)) {
    pActor->m_fSpeedLimit = pActor->GetSpeedBAdjusted();
    FollowShip(pActor);
    if (IsActBattleRunning()) {
      float fPlatform = 0.0f;
      const S_VECTOR4 vAnchor{pActor->m_vAnchorPos[0], pActor->m_vAnchorPos[1], pActor->m_vAnchorPos[2], 1.0f};
      IActGroundQuery* pQuery = GetActGroundQuery();
      if (pQuery != nullptr && GetPlatformHeight(vAnchor, &fPlatform)) pQuery->ReactToPlatform(pActor, fPlatform);
    }
    // The push along the action angle is halved before it is used: a value of 40 moves the actor
    // 20 this frame, then 10, then 5 if these rows last, nearing 40 in all.
    pActor->m_afActionValue[0] *= 0.5f;
    AddSteeringSpeed(pActor, pRow, vVel);
  }
  if (pActor->m_afActionValue[0] > 0.0f) AddAlong(vVel, pActor->m_afActionValue[0], pActor->m_fActionAngle);

  if (CActionMgrState* pMgr = GetActiveActionMgrState()) {
    float vPush[4];
    if (TestAreaMarkers(pMgr->m_aAreaMarkers, kAreaMarkerCount, pActor->m_vPos, vPush)) {
      vVel[0] += vPush[0];
      vVel[1] += vPush[2];
    }
  }
  // A stage hazard's surface drifts whoever stands on it; the drift moves the anchor,
  // from which the position is placed below.
  if (IsActBattleRunning()) {
    if (CStageGimmickManager* pGimmicks = CStageGimmickManager::Get()) {
      const S_VECTOR4 vPos{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], pActor->m_vPos[3]};
      S_VECTOR4 vDrifted = vPos;
      if (pGimmicks->ApplyHazardDrift(vPos, &vDrifted)) vVel[1] += vDrifted.z - vPos.z;
    }
  }
  pActor->m_vAnchorPos[0] += vVel[0];
  pActor->m_vAnchorPos[2] += vVel[1];

  // The flag is good for one frame: it keeps the height the anchor has now, and clearing it lets
  // the next move set the height again.
  if ((pActor->m_dwActFlags & (1u << 17)) != 0) {
    pActor->m_dwActFlags &= ~(1u << 17);
  } else if (RowA(pRow, 17)) {
    // Motion 30 moves by its own vertical value and is only stopped at the ground. Other rows with
    // bit 17 are held 150 below the water surface.
    if (pActor->m_nMotion == 30) {
      if (pActor->m_vAnchorPos[1] < pActor->m_fGroundHeight) pActor->m_vAnchorPos[1] = pActor->m_fGroundHeight;
    } else {
      pActor->m_vAnchorPos[1] = pActor->m_fWaterHeight - 150.0f;
    }
  } else if (!RowB(pRow, 17) && !RowA(pRow, 16) && !RowA(pRow, 14) && pActor->m_nMotion != 64 &&
             pActor->m_nMotion != 65) {
    // Motions 64 and 65 are left out because FollowMount has already set their height from the
    // mount.
    pActor->m_vAnchorPos[1] = pActor->m_fGroundHeight;
  }

  PlaceAtRootTravel(pActor, pRow, bOnMount);
  std::memcpy(pActor->m_vMovedPos, pActor->m_vPos, sizeof(pActor->m_vMovedPos));
}

void ActDataUpdate(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  if ((pActor->m_dwActFlags & kActFlagNoGroundStep) != 0) return;
  if (pActor->m_nActKind == 0) {
    LiftCrewBoat(pActor);
    return;
  }
  const bool bOnDeck = CarrierIndex(pActor->m_bShipSlot) != kShipSlotNone &&
                       CarrierKind(pActor->m_bShipSlot) == kCarrierKindBoat;
  S_GROUND_HIT hit{};
  hit.bKind = pActor->m_bShipSlot & 0xc0;
  hit.bMaterial = pActor->m_bGroundAttribute;
  GetGroundAt(pActor->m_vPos, &hit);
  const S_VECTOR4 vAt{pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
  float fWater = 0.0f;
  const bool bWater = StageGetWaterHeight(vAt, &fWater) && fWater > hit.fHeight;
  // On a boat's deck with water above the ground found, the search is repeated from 200 above the
  // surface and its result replaces the first. bWater is not worked out again, so the water height
  // is still stored.
  if (bWater && bOnDeck) {
    float vAbove[4] = {pActor->m_vPos[0], fWater + 200.0f, pActor->m_vPos[2], pActor->m_vPos[3]};
    GetGroundAt(vAbove, &hit);
  }
  pActor->m_fGroundHeight = hit.fHeight;
  std::memcpy(pActor->m_vGroundNormal, hit.vNormal, sizeof(hit.vNormal));
  pActor->m_bShipSlot = hit.bKind;
  pActor->m_bGroundAttribute = hit.bMaterial;
  DirectionToYawZenith(hit.vNormal[0], hit.vNormal[1], hit.vNormal[2], &pActor->m_fSlopeDirection,
                       &pActor->m_fSlopeAngle);
  // Zero stands for no water above the ground.
  pActor->m_fWaterHeight = bWater ? fWater : 0.0f;
  S_VECTOR4 vFlow{};
  float fFlowSpeed = 0.0f;
  if ((pActor->m_nMotion == 31 || pActor->m_nMotion == 36) && StageGetWaterCurrent(vAt, &vFlow, &fFlowSpeed)) {
    const float fFlowYaw = std::atan2(vFlow.x, vFlow.z);
    // The flow turns the heading along the shorter way round.
    if (pActor->m_fSmoothedHeading == kActTwoPi) {
      pActor->m_fSmoothedHeading = fFlowYaw;
    } else {
      pActor->m_fSmoothedHeading =
          WrapActAngle(pActor->m_fSmoothedHeading + 0.02f * WrapActAngle(fFlowYaw - pActor->m_fSmoothedHeading));
    }
    // Heading and rate close 2 percent of the gap each frame. A flow speed of 600 adds 0.2 in the
    // first frame and the rate settles towards 10. ActDataMove applies both for rows with flag A
    // bit 17, and other motions clear them here.
    pActor->m_fSmoothedRate = 0.98f * pActor->m_fSmoothedRate + 0.02f * fFlowSpeed / 60.0f;
  } else {
    pActor->m_fSmoothedHeading = kActTwoPi;
    pActor->m_fSmoothedRate = 0.0f;
  }
}

bool ActDataNeedsFullUpdate(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  // The stuck flag describes the latest check only, so it is cleared before the early returns.
  pActor->m_dwActFlags &= ~kActFlagStuck;
  if (RowB(CurrentRow(pActor), 0) || pActor->m_nActKind == 0 || (pActor->m_dwActFlags & kActFlagNoGroundStep) != 0) {
    return false;
  }
  S_STAGE_PUSH_OUT hit{};
  // These starting values mean that no wall was reported. The wall reaction further down runs only
  // if the push-out has changed the weight and set a kind below 4.
  hit.bCollKind = 4;
  hit.fWeight = 1.0f;
  if (!StageCollPushOut(pActor, pActor->m_vPrevPos, pActor->m_vPos, &hit)) return false;
  const float fDx = hit.vCorrected[0] - pActor->m_vPos[0];
  const float fDy = hit.vCorrected[1] - pActor->m_vPos[1];
  const float fDz = hit.vCorrected[2] - pActor->m_vPos[2];
  // Anchor and position take the same correction. If the position alone moved, the next
  // ActDataMove would place the actor from the old anchor, back in the wall.
  AddToAnchor(pActor, fDx, fDy, fDz);
  pActor->m_vPos[0] += fDx;
  pActor->m_vPos[1] += fDy;
  pActor->m_vPos[2] += fDz;
  // Stuck means that a collision was reported yet moved the actor by practically nothing, with the
  // repeat count at 5 or more.
  if ((pActor->m_dwActFlags & kActFlagStuckDetection) != 0 &&
      std::sqrt(fDx * fDx + fDy * fDy + fDz * fDz) < 1.1920929e-05f && pActor->m_bRepeatCount >= 5) {
    pActor->m_dwActFlags |= kActFlagStuck;
  }
  if (hit.fWeight != 1.0f && (hit.bCollKind & 7) < 4) {
    if (IActGroundQuery* pQuery = GetActGroundQuery()) pQuery->ReactToWall(pActor, hit);
  }
  return true;
}

void ActDataUpdateTimers(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  AdvanceMotion(pActor);
  if (pActor->m_pWeapon != nullptr) pActor->m_pWeapon->UpdateTimers();
  if (pActor->m_pWeapon2 != nullptr) pActor->m_pWeapon2->UpdateTimers();
  StepFlashTimer(pActor, GetActFrameStep());
}

void ActDataStepTurn(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  const float fSpeed = pActor->m_fMotionSpeed;
  if (pActor->m_fTurnPitchTime > 0.0f) {
    const float fD = WrapActAngle(pActor->m_fTurnPitchTarget - pActor->m_fPitch);
    const float fStep = std::fmin(fSpeed, pActor->m_fTurnPitchTime);
    pActor->m_fPitch = WrapActAngle(pActor->m_fPitch + fStep * fD / pActor->m_fTurnPitchTime);
    pActor->m_fTurnPitchTime -= fStep;
  }
  if (pActor->m_fTurnYawTime > 0.0f) {
    const float fD = WrapActAngle(pActor->m_fTurnYawTarget - pActor->m_fYaw);
    const float fStep = std::fmin(fSpeed, pActor->m_fTurnYawTime);
    const float fApplied = fStep * fD / pActor->m_fTurnYawTime;
    pActor->m_fYaw = WrapActAngle(pActor->m_fYaw + fApplied);
    pActor->m_fTurnYawTime -= fStep;
    // Turning the anchor by the same angle keeps the position in place when the root travel is
    // next applied; otherwise the body would swing around the anchor. Motions 0 and 5 leave the
    // anchor alone.
    if (pActor->m_nMotion != 0 && pActor->m_nMotion != 5) {
      // The anchor turns about the position with the body.
      const float fCos = std::cos(fApplied);
      const float fSin = std::sin(fApplied);
      const float fX = pActor->m_vAnchorPos[0] - pActor->m_vPos[0];
      const float fZ = pActor->m_vAnchorPos[2] - pActor->m_vPos[2];
      pActor->m_vAnchorPos[0] = pActor->m_vPos[0] + fX * fCos + fZ * fSin;
      pActor->m_vAnchorPos[2] = pActor->m_vPos[2] - fX * fSin + fZ * fCos;
    }
  }
}

// Ground attribute 1 slides whatever the slope or water; attribute 2 and ground under water do
// not. The remaining ground slides from 0.6632251 radians, about 38 degrees.
bool ActDataIsOnSlideGround(const CActData* pActor) {
  if (pActor->m_bGroundAttribute == 1) return true;
  if (pActor->m_bGroundAttribute == 2 || pActor->m_fWaterHeight > pActor->m_fGroundHeight) return false;
  return pActor->m_fSlopeAngle >= 0.6632251f;
}

bool ActDataIsTurning(const CActData* pActor) {
  return pActor->m_fTurnPitchTime > 0.0f || pActor->m_fTurnYawTime > 0.0f;
}

// Only turns in progress are changed: the angle still left is spread over the new time. A time of
// 0 ends a turn where it stands.
void ActDataRetimeTurns(CActData* pActor, float fTime) {
  if (pActor->m_fTurnPitchTime > 0.0f) pActor->m_fTurnPitchTime = fTime;
  if (pActor->m_fTurnYawTime > 0.0f) pActor->m_fTurnYawTime = fTime;
}

// The position does not follow at once; the next ActDataMove places it from the new anchor.
void ActDataSetAnchor(CActData* pActor, const float (&vAnchor)[4]) {
  std::memcpy(pActor->m_vAnchorPos, vAnchor, sizeof(pActor->m_vAnchorPos));
}

void ActDataTick(CActData* pActor, bool bUrgent) {
  const S_MOTION_ROW* pRow = CurrentRow(pActor);
  if (bUrgent || pActor->m_fTickTimer < 0.0f || (pActor->m_nActKind >= 10 && pActor->m_nActKind <= 14) ||
      RowA(pRow, 14) || (pActor->m_dwActFlags & (kActFlagRider | kActFlagCarried)) != 0) {
    pActor->m_fTickTimer = 0.0f;
  }
  // While the timer runs, Update is all that happens: no wall check and no return to a base. With
  // a frame step of 1 and a timer of 3, three frames pass this way and the fourth does the full
  // work.
  if (pActor->m_fTickTimer > 0.0f) {
    pActor->m_fTickTimer = std::fmax(0.0f, pActor->m_fTickTimer - GetActFrameStep());
    pActor->Update();
    return;
  }
  const CModelObj* pModel = pActor->m_pModelObj;
  const bool bDrawn = pModel != nullptr && pModel->IsVisible();
  if (!bDrawn) {
    pActor->m_fTickTimer = 12.0f;
  } else {
    // The nearer of the two views decides, so an actor close to either player is checked more
    // often.
    pActor->m_fTickTimer = std::min(pModel->m_abDistance[0], pModel->m_abDistance[1]) < 80 ? 3.0f : 6.0f;
  }
  if (pActor->m_pMount == nullptr || pActor->m_nMotion == 66) {
    // NeedsFullUpdate stands first because it has to run for undrawn actors too. When it reports
    // true for a drawn actor, the timer is zeroed and the next frame checks again.
    if (pActor->NeedsFullUpdate() && bDrawn) pActor->m_fTickTimer = 0.0f;
  } else {
    // A mounted rider outside motion 66 gets no wall check here, and the zero timer brings the
    // rider back to this path each frame.
    pActor->m_fTickTimer = 0.0f;
  }
  pActor->Update();
  // The previous position is renewed only on full ticks, so the next wall check covers the whole
  // stretch moved in between.
  if (pActor->m_nMotion != 66) std::memcpy(pActor->m_vPrevPos, pActor->m_vPos, sizeof(pActor->m_vPrevPos));
  // Stuck, or restarting one of the return motions over and over: back to a base.
  if (GetActBattleState() != nullptr &&
      ((pActor->m_dwActFlags & kActFlagStuck) != 0 ||
       (pActor->m_bRepeatCount > 20 && pActor->m_nMotion >= 270 && pActor->m_nMotion <= 277))) {
    ReturnActorToBase(pActor);
  }
}

// An actor under a player's control, and a horse ridden by one, is ticked as urgent and so gets
// the full work each frame. Horses come after the actors.
void TickActors(CActWorld* pWorld) {
  for (CActData* pActor : pWorld->m_ActorList) {
    if (pActor != nullptr) ActDataTick(pActor, pActor->IsPlayerControlled() != 0);
  }
  for (CActHorse* pHorse : pWorld->m_HorseList) {
    if (pHorse == nullptr) continue;
    ActDataTick(pHorse, pHorse->m_pRider != nullptr && pHorse->m_pRider->IsPlayerControlled() != 0);
  }
}
