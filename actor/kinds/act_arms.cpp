/*
 * Gives the siege engines their operations on top of the character layer's: crew handling, launch
 * aim, collision pieces and body shape. An engine's kind is not stored but recognised by the
 * operations table it runs, and the kind selects the constants that the other functions work from.
 * Queuing a motion on an engine passes a matching motion to its crew, and each full-update check
 * moves the crew back to their stations. The code keeps no changing state of its own; pose, aim
 * point and crew record belong to the actor.
 */
#include "actor/kinds/act_arms.h"

#include <cmath>
#include <cstring>

#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/bullets/bullet_data.h"
#include "actor/bullets/launch_solvers.h"
#include "actor/core/pad_command.h"
#include "actor/core/unit_motion_data.h"
#include "engine/scene/motion/motion_data.h"
#include "stage/world/register_pieces_manager.h"
#include "view/terrain/landscape.h"

namespace {

constexpr S_ARMS_BODY kCatapultBody = {650.0f, 300.0f, 650.0f, 1000.0f, true, true, 12, 1,
                                       {{-48.0f, 0.0f, -213.0f, 1.0f}}};
// The four stations form a rectangle 160 wide (x from -80 to 80) and 138 long (z from -123 to 15),
// centred sideways on the ram.
constexpr S_ARMS_BODY kBatteringRamBody = {400.0f,
                                           250.0f,
                                           400.0f,
                                           400.0f,
                                           true,
                                           true,
                                           13,
                                           4,
                                           {{-80.0f, 0.0f, 15.0f, 1.0f},
                                            {80.0f, 0.0f, 15.0f, 1.0f},
                                            {80.0f, 0.0f, -123.0f, 1.0f},
                                            {-80.0f, 0.0f, -123.0f, 1.0f}}};
constexpr S_ARMS_BODY kSpreadBowBody = {300.0f, 450.0f, 450.0f, 400.0f, true, true, 14, 1,
                                        {{397.0f, 0.0f, -51.0f, 1.0f}}};
// With both flags false the ballista counts as a small body without an ellipse, so its extent is
// 300 in every direction.
constexpr S_ARMS_BODY kBallistaBody = {300.0f, 300.0f, 300.0f, 300.0f, false, false, 15, 1,
                                       {{49.5f, 35.0f, -216.0f, 1.0f}}};
// Without stations, PlaceArmsCrew moves nobody for this kind.
constexpr S_ARMS_BODY kTigerTankBody = {250.0f, 150.0f, 250.0f, 500.0f, true, true, 16, 0, {}};

// The launchers' muzzle (an offset on the engine's axis), launch pitch and bullet row.
struct S_ARMS_LAUNCH {
  float fMuzzleY;
  float fMuzzleZ;
  float fPitch;
  uint32_t dwBulletRow;
};
// In degrees the pitches are -36 for the catapult and -7 for the ballista.
constexpr S_ARMS_LAUNCH kCatapultLaunch = {935.0f, 114.0f, -0.62831855f, 2};
constexpr S_ARMS_LAUNCH kBallistaLaunch = {192.0f, 124.0f, -0.12217305f, 3};

constexpr float kSpreadBowSpeed = 100.0f;

// The engine kind (10 to 14) of the table the actor runs, or -1.
int32_t GetArmsKind(const CActData* pActor) {
  // Tables are compared by address, so an actor running a copy of one of them would not be
  // recognised as an engine.
  const S_ACT_BASE_OPS* pOps = pActor->GetOps();
  if (pOps == &g_ActCatapultOps) return kActKindCatapult;
  if (pOps == &g_ActBatteringRamOps) return kActKindBatteringRam;
  if (pOps == &g_ActSpreadBowOps) return kActKindSpreadBow;
  if (pOps == &g_ActBallistaOps) return kActKindBallista;
  if (pOps == &g_ActTigerTankOps) return kActKindTigerTank;
  return -1;
}

// The frame count of a motion in the member's unit-data rows; 0 without one.
float GetCrewMotionLength(const CActData* pMember, int16_t nMotion) {
  const CUnitMotionData* pUnit = pMember->GetUnitData();
  const zeb2::CMotionData* pMotion = pUnit != nullptr ? pUnit->GetRowMotion(nMotion) : nullptr;
  return pMotion != nullptr ? pMotion->GetLength() : 0.0f;
}

// The crew of the engine: members in use, never more than the record holds.
uint32_t GetCrewCount(const S_CARRIED_GROUP* pCrew) {
  if (pCrew == nullptr || pCrew->nCount <= 0) return 0;
  return pCrew->nCount > static_cast<int16_t>(kArmsMaxCrew) ? kArmsMaxCrew : static_cast<uint32_t>(pCrew->nCount);
}

// Gives how far the ellipse reaches along a direction, which is not the distance to its edge on
// that ray. Angle 0 gives the half length and a quarter turn the half width. Semi-axes of 400 and
// 200 at 45 degrees give sqrt(80000 + 20000), about 316, where the edge itself lies at about 253.
float EllipseExtent(const S_ARMS_BODY& body, float fAngle) {
  const float fA = body.fHalfLength * std::cos(fAngle);
  const float fB = body.fHalfWidth * std::sin(fAngle);
  return std::sqrt(fA * fA + fB * fB);
}

// Body queries must return something, so an actor of no known kind gets the catapult's constants.
// Code that should skip such an actor calls GetArmsBody and tests for null instead.
const S_ARMS_BODY& BodyOf(const CActData* pActor) {
  const S_ARMS_BODY* pBody = GetArmsBody(pActor);
  return pBody != nullptr ? *pBody : kCatapultBody;
}

}  // namespace

const S_ARMS_BODY* GetArmsBody(const CActData* pActor) {
  switch (GetArmsKind(pActor)) {
    case kActKindCatapult:
      return &kCatapultBody;
    case kActKindBatteringRam:
      return &kBatteringRamBody;
    case kActKindSpreadBow:
      return &kSpreadBowBody;
    case kActKindBallista:
      return &kBallistaBody;
    case kActKindTigerTank:
      return &kTigerTankBody;
    default:
      return nullptr;
  }
}

// Works in two steps: the engine motion picks a row, then kind and row pick the crew motion. A
// ballista playing 152 lands in row 5 and gets 188 + 1 = 189. A motion of -1 means the crew is
// left alone, which is the answer for each motion of the tiger tank.
S_ARMS_CREW_CUE GetArmsCrewCue(int32_t nKind, int32_t nEngineMotion) {
  constexpr S_ARMS_CREW_CUE kNone = {-1, false, false};
  // Rows: motion 0, then 144, 145, 146, 147, 148/152, 149/153, 320-322.
  int32_t nRow;
  switch (nEngineMotion) {
    case 0: nRow = 0; break;
    case 144: nRow = 1; break;
    case 145: nRow = 2; break;
    case 146: nRow = 3; break;
    case 147: nRow = 4; break;
    case 148:
    case 152: nRow = 5; break;
    case 149:
    case 153: nRow = 6; break;
    case 320:
    case 321:
    case 322: nRow = 7; break;
    default: return kNone;
  }
  // Per kind: the first of its crew motions (fired engines: start, 144, 145, attack);
  // the battering ram has its own rows.
  switch (nKind) {
    case kActKindCatapult:
    case kActKindBallista:
    case kActKindSpreadBow: {
      const int16_t nBase = nKind == kActKindCatapult ? 180 : nKind == kActKindBallista ? 188 : 184;
      // Only the ballista sets the skip flag, for its first and third crew motions, so a member
      // already playing one of them is not restarted.
      const bool bBallista = nKind == kActKindBallista;
      switch (nRow) {
        case 0: return {nBase, bBallista, false};
        case 1:
        case 5: return {static_cast<int16_t>(nBase + 1), false, false};
        case 2:
        case 6: return {static_cast<int16_t>(nBase + 2), bBallista, false};
        case 7: return {static_cast<int16_t>(nBase + 3), false, false};
        default: return kNone;
      }
    }
    case kActKindBatteringRam:
      switch (nRow) {
        case 0: return {166, false, false};
        case 1:
        // Engine motions 144 and 147 share crew motion 167. The skip flag lets a member play on
        // when the engine changes from one to the other.
        case 4: return {167, true, false};
        case 2: return {168, false, true};
        case 3: return {169, false, false};
        default: return kNone;
      }
    default:
      return kNone;
  }
}

void PlaceArmsCrew(CActData* pEngine) {
  const S_ARMS_BODY* pBody = GetArmsBody(pEngine);
  if (pBody == nullptr) return;
  S_CARRIED_GROUP* pCrew = pEngine->m_pCrew;
  const uint32_t dwCount = GetCrewCount(pCrew);
  const float fCos = std::cos(pEngine->m_fYaw);
  const float fSin = std::sin(pEngine->m_fYaw);
  // Stops at the shorter of crew and station list; members beyond the last station stay where they
  // are.
  for (uint32_t i = 0; i < dwCount && i < pBody->dwStationCount; ++i) {
    CActData* pMember = pCrew->apMember[i];
    // The engine itself in its crew would be moved off its own position.
    if (pMember == nullptr || pMember == pEngine) continue;
    const float(&s)[4] = pBody->avStation[i];
    // The station is turned by the yaw alone, so a pitched engine does not lift or lower its crew.
    // At a yaw of a quarter turn, the station (80, 0, 15) ends up 15 along x and -80 along z from
    // the engine.
    const float vWorld[4] = {pEngine->m_vPos[0] + s[0] * fCos + s[2] * fSin, pEngine->m_vPos[1] + s[1],
                             pEngine->m_vPos[2] + s[2] * fCos - s[0] * fSin, s[3]};
    pMember->WarpTo(vWorld);
    pMember->m_fPitch = pEngine->m_fPitch;
    pMember->m_fYaw = pEngine->m_fYaw;
    pMember->m_fRoll = pEngine->m_fRoll;
    pMember->m_fRotSpare = pEngine->m_fRotSpare;
  }
}

void CueArmsCrew(CActData* pEngine, int16_t nEngineMotion) {
  const S_ARMS_CREW_CUE cue = GetArmsCrewCue(GetArmsKind(pEngine), nEngineMotion);
  if (cue.nMotion < 0) return;
  S_CARRIED_GROUP* pCrew = pEngine->m_pCrew;
  const uint32_t dwCount = GetCrewCount(pCrew);
  // Stations do not limit this loop: a member without one is still cued.
  for (uint32_t i = 0; i < dwCount; ++i) {
    CActData* pMember = pCrew->apMember[i];
    // The engine itself in its crew would cue itself without end.
    if (pMember == nullptr || pMember == pEngine) continue;
    if (cue.bSkipWhenPlaying && pMember->m_nMotion == cue.nMotion) continue;
    const float fFrame = pMember->m_fMotionFrame;
    if (cue.bTimed) {
      // Carries the member's progress through 167 over to the same point of 168.
      const float fFrom = GetCrewMotionLength(pMember, 167);
      const float fTo = GetCrewMotionLength(pMember, 168);
      // Scales the frame by the ratio of the two lengths. At frame 30 of a 60-frame 167, a member
      // enters a 40-frame 168 at frame 20. When 167 is missing or has no length, 168 starts from
      // its beginning, which also avoids a division by zero.
      const float fStart = fFrom > 0.0f ? fFrame * (fTo / fFrom) : 0.0f;
      pMember->QueueMotion(cue.nMotion, 180.0f, fFrame, fStart, 4);
    } else {
      pMember->QueueMotion(cue.nMotion, -1.0f, fFrame, 0.0f, 1);
    }
  }
}

// The answer is the character layer's own. The crew is placed whatever that answer is, so it keeps
// to the engine even when no full update is needed.
bool CActArmsOps::NeedsFullUpdate(CActBase* pBase) {
  CActData* pActor = static_cast<CActData*>(pBase);
  const bool bResult = g_ActDataOps.pfnNeedsFullUpdate(pBase);
  PlaceArmsCrew(pActor);
  return bResult;
}

// Only the motion number reaches the crew. Blend, frames and flags apply to the engine, and
// CueArmsCrew chooses its own for the members.
void CActArmsOps::QueueMotion(CActData* pActor, int16_t nMotion, float fBlend, float fEndFrame, float fStartFrame,
                              uint8_t byBlendFlags) {
  g_ActDataOps.pfnQueueMotion(pActor, nMotion, fBlend, fEndFrame, fStartFrame, byBlendFlags);
  // The character layer's queue always takes the motion as the next one.
  CueArmsCrew(pActor, nMotion);
}

void CActArmsOps::RegisterCollisionPieces(CActData* pActor) {
  const S_ARMS_BODY* pBody = GetArmsBody(pActor);
  // An actor that is no engine, or a stage without a landscape, registers nothing and reports
  // nothing.
  if (pBody == nullptr || g_pLandscape == nullptr) return;
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  if (pPieces == nullptr) return;
  const S_VECTOR4 vPosition = {pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], pActor->m_vPos[3]};
  const S_VECTOR4 vRotation = {pActor->m_fPitch, pActor->m_fYaw, pActor->m_fRoll, pActor->m_fRotSpare};
  // A full manager refuses; the engine goes without debris.
  pPieces->AddPiece(pBody->dwPieceKind, vPosition, vRotation);
}

// The pitch is fixed per engine, so a shot is brought onto the aim point by turning the yaw and,
// for bullets under gravity, by solving for the speed. Each output pointer may be null, and the
// result is always true.
bool CActArmsOps::ComputeLaunchAim(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed) {
  // Every kind other than the ballista takes the catapult's launch values.
  const S_ARMS_LAUNCH& launch = GetArmsKind(pActor) == kActKindBallista ? kBallistaLaunch : kCatapultLaunch;
  const float fSin = std::sin(pActor->m_fYaw);
  const float fCos = std::cos(pActor->m_fYaw);
  // The muzzle lies on the engine's axis, so only its forward distance needs turning. A catapult
  // at yaw 0 fires from 935 up and 114 along z; after a quarter turn the 114 lies along x.
  const float vMuzzle[3] = {pActor->m_vPos[0] + launch.fMuzzleZ * fSin, pActor->m_vPos[1] + launch.fMuzzleY,
                            pActor->m_vPos[2] + launch.fMuzzleZ * fCos};
  const float dx = pActor->m_vAimPoint[0] - vMuzzle[0];
  const float dy = pActor->m_vAimPoint[1] - vMuzzle[1];
  const float dz = pActor->m_vAimPoint[2] - vMuzzle[2];
  const float dw = pActor->m_vAimPoint[3] - pActor->m_vPos[3];
  float afAngles[4];
  DirectionToAngles(S_VECTOR4{dx, dy, dz, dw}, afAngles);

  const S_BULLET_DATA_ROW* pShot = GetBulletData(launch.dwBulletRow);
  const uint32_t dwFlags = pShot != nullptr ? pShot->dwFlags : 0;
  float fSpeed = pShot != nullptr ? static_cast<float>(pShot->bySpeed) : 0.0f;
  // A bullet without gravity keeps the speed of its row, and a missing row leaves the speed at 0.
  if ((dwFlags & kBulletFlagGravity) != 0) {
    const float fGravity = (dwFlags & kBulletFlagHalfGravity) != 0 ? 0.5f : 1.0f;
    // Out of reach gives the solver's 200.
    SolveLaunchSpeed(launch.fPitch, fGravity, std::sqrt(dx * dx + dz * dz), dy, &fSpeed);
  }
  if (pfPitch != nullptr) *pfPitch = launch.fPitch;
  // Only the yaw is taken from the direction to the target; the pitch has to be the one the speed
  // was solved for.
  if (pfYaw != nullptr) *pfYaw = afAngles[1];
  if (pfSpeed != nullptr) *pfSpeed = fSpeed;
  return true;
}

// Ignores the aim point: the shot leaves level, along the engine's own yaw, so the engine must be
// turned to aim it.
bool CActArmsOps::ComputeFixedAim(CActData* pActor, float* pfPitch, float* pfYaw, float* pfSpeed) {
  if (pfPitch != nullptr) *pfPitch = 0.0f;
  if (pfYaw != nullptr) *pfYaw = pActor->m_fYaw;
  if (pfSpeed != nullptr) *pfSpeed = kSpreadBowSpeed;
  return true;
}

bool CActArmsOps::IsLargeBody(CActData* pActor) { return BodyOf(pActor).bLarge; }

float CActArmsOps::GetBodyParamA(CActData* pActor) { return BodyOf(pActor).fParamA; }

float CActArmsOps::GetBodyParamB(CActData* pActor, float fAngle) {
  const S_ARMS_BODY& body = BodyOf(pActor);
  // Without a valid ellipse the angle does not matter and the body acts as a circle of radius
  // fParamA.
  return body.bShapeValid ? EllipseExtent(body, fAngle) : body.fParamA;
}

float CActArmsOps::GetBodyParamC(CActData* pActor, float fAngle) {
  const S_ARMS_BODY& body = BodyOf(pActor);
  if (!body.bShapeValid) return body.fParamA;
  // Turns a world angle into one relative to the engine, so a direction equal to the yaw gives the
  // half length.
  return EllipseExtent(body, WrapActAngle(fAngle - pActor->m_fYaw));
}

float CActArmsOps::GetBodyParamD(CActData* pActor) { return BodyOf(pActor).fHeight; }

uint32_t CActArmsOps::GetPushWeight(CActData*) { return kArmsPushWeight; }

// The centre is the engine's own position, with no offset.
void CActArmsOps::GetBodyVolume(CActData* pActor, S_BODY_SHAPE* pShape) {
  if (pShape == nullptr) return;
  const S_ARMS_BODY& body = BodyOf(pActor);
  std::memcpy(pShape->vCentre, pActor->m_vPos, sizeof(pShape->vCentre));
  pShape->fHeight = body.fHeight;
  pShape->fHalfWidth = body.fHalfWidth;
  if (body.bShapeValid) {
    pShape->fHalfLength = body.fHalfLength;
    pShape->fYaw = pActor->m_fYaw;
    pShape->byValid = 1;
  } else {
    // Height and half width are filled in here too, so a reader has to test byValid before using
    // the length and yaw.
    pShape->fHalfLength = 0.0f;
    pShape->fYaw = 0.0f;
    pShape->byValid = 0;
  }
}
