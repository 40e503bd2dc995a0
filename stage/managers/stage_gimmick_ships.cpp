// The four ferry ships and the large vessel. A ship waits at one landing with some of
// its four ramps down, raises them all when it sets off, sails along one axis to the
// other landing and lowers the ramps that landing needs; its hull, trigger, deck,
// ramps, attached objects and the collision pairs that open and close the ramps'
// ends move with it. The vessel sails once, from its start to its end point.
#include <cmath>
#include <numbers>

#include "battle/services/battle_sound_services.h"
#include "engine/system/math_values.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_segment.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl_format.h"

namespace {

using zeb2::kHalfPi;
// A ramp turns this much per frame.
constexpr float kRampStep = std::numbers::pi_v<float> / 200.0f;
// Height shared by both ends of the ferry routes and by the vessel's route. The route table holds
// x and z alone, and PointA and PointB supply this as y.
constexpr float kRouteHeight = 2600.0f;

// Ship states.
enum : int32_t {
  // kShipPlace lasts a single StepShip call, which sets the ship up at landing A and leaves it in
  // kShipWaitA. From there the states run in a ring: wait A, raise A, sail B, lower B, wait B,
  // raise B, sail A, lower A and back to wait A. The two waits last until the trigger is struck or
  // RunShip is called; the other steps end by themselves.
  kShipPlace = 0,
  kShipWaitA = 1,
  kShipRaiseA = 2,
  kShipSailB = 3,
  kShipLowerB = 4,
  kShipWaitB = 5,
  kShipRaiseB = 6,
  kShipSailA = 7,
  kShipLowerA = 8,
};
// Vessel states.
enum : uint32_t { kVesselPlace = 0, kVesselWait = 1, kVesselSail = 2, kVesselArrived = 3, kVesselRemoved = 5 };

// Answers of the progress query.
enum : uint32_t { kProgressAtStart = 1, kProgressMoving = 2, kProgressWaiting = 4, kProgressNone = 5 };

// Sounds.
constexpr uint32_t kSoundTriggerHit = 285;
constexpr uint32_t kSoundRampMoving = 265;
constexpr uint32_t kSoundRampStop = 261;
constexpr uint32_t kSoundRampsDone = 281;

// One ship's ferry route: start A, end B (at route height), the unit direction from A
// to B, and which ramps rest down (tilt pi/2) at each landing (bit i = ramp i).
struct S_SHIP_ROUTE {
  // Start and end lie on the x-z plane. Length and direction below are derived from them and must
  // be changed with them: ship 1 goes from x 52000 to 41000, so its length is 11000 and its
  // direction -1 along x. A direction that points away from B makes the distance left negative,
  // and SailTowards would then jump to the target on its first step.
  float fAx, fAz, fBx, fBz;
  float fLength;
  float fDirX, fDirZ;
  // A set bit means the ramp stays at tilt pi/2 at that landing, a clear bit that it turns to 0
  // there and its collision objects are removed. With 0b1101, ramps 0, 2 and 3 stay at pi/2 and
  // ramp 1 goes to 0.
  uint8_t byDownAtA, byDownAtB;
};
// Indexed by ship number without a check against this table's size. The methods test the number
// against m_nShipCount, so that count must not exceed kShipCount.
constexpr S_SHIP_ROUTE kShipRoutes[CStageGimmickManager::kShipCount] = {
    {32000.0f, 12000.0f, 47000.0f, 12000.0f, 15000.0f, 1.0f, 0.0f, 0b1101, 0b1110},
    {52000.0f, 40000.0f, 41000.0f, 40000.0f, 11000.0f, -1.0f, 0.0f, 0b0101, 0b0110},
    {15000.0f, 44000.0f, 20000.0f, 44000.0f, 5000.0f, 1.0f, 0.0f, 0b0111, 0b0011},
    {29000.0f, 56000.0f, 29000.0f, 46000.0f, 10000.0f, 0.0f, -1.0f, 0b1011, 0b1010},
};

// The vessel's route.
constexpr S_VECTOR4 kVesselStart{58000.0f, kRouteHeight, 30500.0f, 1.0f};
constexpr S_VECTOR4 kVesselEnd{39000.0f, kRouteHeight, 30500.0f, 1.0f};
constexpr S_VECTOR4 kVesselDirection{-1.0f, 0.0f, 0.0f, 0.0f};
// Distance in x between the two points above, 58000 - 39000. Ratio divides by it, so it has to
// follow any change of either point.
constexpr float kVesselLength = 19000.0f;

constexpr S_VECTOR4 kAtRest{0.0f, 0.0f, 0.0f, 1.0f};

S_VECTOR4 PointA(uint32_t s) { return {kShipRoutes[s].fAx, kRouteHeight, kShipRoutes[s].fAz, 1.0f}; }
S_VECTOR4 PointB(uint32_t s) { return {kShipRoutes[s].fBx, kRouteHeight, kShipRoutes[s].fBz, 1.0f}; }
S_VECTOR4 Outbound(uint32_t s) { return {kShipRoutes[s].fDirX, 0.0f, kShipRoutes[s].fDirZ, 0.0f}; }
S_VECTOR4 Inbound(uint32_t s) { return {-kShipRoutes[s].fDirX, 0.0f, -kShipRoutes[s].fDirZ, 0.0f}; }
// The shift binds before the mask: for 0b1101 and ramp 1 the shift gives 0b110, whose lowest bit
// is 0, so the ramp is not marked.
bool IsDown(uint8_t byMarks, uint32_t i) { return (byMarks >> i & 1u) != 0; }

void SoundPosition(const S_VECTOR4& v, float (&a)[4]) { a[0] = v.x, a[1] = v.y, a[2] = v.z, a[3] = v.w; }

// Where the object sits in its placed group: its offset from the carrier's position.
S_VECTOR4 PlacementOffset(const S_COLL_PIECE* pObject) {
  // An object without a member record gets a zero offset and so sits exactly at the carrier's
  // position. The w of 0 in both answers marks an offset; callers write w 1 into the final
  // position themselves.
  if (pObject->pMember == nullptr) return {0.0f, 0.0f, 0.0f, 0.0f};
  const S_VECTOR4& v = pObject->pMember->vPosition;
  return {v.x, v.y, v.z, 0.0f};
}

// The object at the carrier's position plus its placement offset; with angles it takes
// them, else it keeps its own.
void PlaceAt(S_COLL_PIECE* pObject, const S_VECTOR4& vPosition, const S_VECTOR4* pAngles) {
  if (pObject == nullptr) return;
  const S_VECTOR4 o = PlacementOffset(pObject);
  // The offset is added as it stands, not turned by the carrier's yaw; PlaceRamp is the variant
  // that turns it. The result goes to vAltPosition, while vPosition keeps the built place that
  // TakeHullPose reads again when a ship or the vessel is put back to its start.
  pObject->vAltPosition = {vPosition.x + o.x, vPosition.y + o.y, vPosition.z + o.z, 1.0f};
  if (pAngles != nullptr) pObject->vAnimRotation = *pAngles;
  RefreshStageObjectTransform(pObject);
}

// A collision-only object: its matrix and collision box follow the carrier, its drawn
// box is not needed.
void PlaceCollisionAt(S_COLL_PIECE* pObject, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  if (pObject == nullptr) return;
  const S_VECTOR4 o = PlacementOffset(pObject);
  pObject->vAltPosition = {vPosition.x + o.x, vPosition.y + o.y, vPosition.z + o.z, 1.0f};
  pObject->vAnimRotation = vAngles;
  ComposeRotateTranslate(&pObject->mWorld, &pObject->vAnimRotation, &pObject->vAltPosition);
  UpdateStageObjectCollisionBounds(pObject);
}

void SetKind(S_COLL_PIECE* pObject, uint32_t dwKind) {
  if (pObject != nullptr) pObject->dwKind = dwKind;
}

// Ramp pair and landing pair objects of ramp i.
S_COLL_PIECE* PairA(S_GIMMICK_SHIP& ship, uint32_t i) { return ship.m_apRampPairs[i][0]; }
S_COLL_PIECE* PairD(S_GIMMICK_SHIP& ship, uint32_t i) { return ship.m_apRampPairs[i][1]; }
S_COLL_PIECE* PairB(S_GIMMICK_SHIP& ship, uint32_t i) { return ship.m_apLandingPairs[i][0]; }
S_COLL_PIECE* PairC(S_GIMMICK_SHIP& ship, uint32_t i) { return ship.m_apLandingPairs[i][1]; }

// Takes one of the Pair functions above as a selector and gives that object of all ramps the same
// kind. SetKind passes over slots for which no object was registered.
void SetEveryKind(S_GIMMICK_SHIP& ship, S_COLL_PIECE* (*pfnPair)(S_GIMMICK_SHIP&, uint32_t), uint32_t dwKind) {
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) SetKind(pfnPair(ship, i), dwKind);
}

// Ramp i at the ship: its placement offset turned by the ship's yaw, its own angles.
void PlaceRamp(S_GIMMICK_SHIP& ship, uint32_t i) {
  S_COLL_PIECE* pRamp = ship.m_apRamps[i];
  if (pRamp == nullptr) return;
  float fSin = 0.0f, fCos = 1.0f;
  SinCos(ship.m_vAngles.y, &fSin, &fCos);
  const S_VECTOR4 o = PlacementOffset(pRamp);
  // Rotation of the offset about the y axis. At yaw pi/2 (sine 1, cosine 0) an offset of 100 along
  // x becomes 0 in x and -100 in z, so the ramp stays at the same spot of the hull whichever way
  // the ship faces. The height offset is unaffected.
  pRamp->vAltPosition = {ship.m_vPosition.x + (o.x * fCos + o.z * fSin), ship.m_vPosition.y + o.y,
                         ship.m_vPosition.z + (o.z * fCos - o.x * fSin), 1.0f};
  pRamp->vAnimRotation = ship.m_avRampAngles[i];
  RefreshStageObjectTransform(pRamp);
}

S_VECTOR4 RampSoundPosition(const S_GIMMICK_SHIP& ship, uint32_t i) {
  return ship.m_apRamps[i] != nullptr ? ship.m_apRamps[i]->vAltPosition : ship.m_vPosition;
}

// Starts ramp i's moving sound unless it plays: tracked by the battle sound manager
// (it follows the listener mapping) or a plain positional sound.
void StartRampSound(S_GIMMICK_SHIP& ship, uint32_t i, bool bTracked) {
  // The flag guards the single handle slot of this ramp: starting a second sound would overwrite
  // the handle, and EndRampSounds could no longer stop the first.
  if (ship.m_abRampSound[i] != 0) return;
  float v[4];
  SoundPosition(RampSoundPosition(ship, i), v);
  uint32_t dwHandle = 0;
  bool bPlaying = false;
  if (bTracked) {
    bPlaying = PlaySE3DMapped(v, kSoundRampMoving, 0, &dwHandle, 1.0f, 0.0f);
    if (bPlaying) TrackSound(kSoundRampMoving, dwHandle, v);
  } else {
    bPlaying = PlaySEAt(kSoundRampMoving, v, &dwHandle, 1.0f, 0.0f, 0);
  }
  // A sound that did not start leaves the flag clear. EndRampSounds then neither stops a stale
  // handle nor plays a stop sound for this ramp, and a later call may try again.
  if (!bPlaying) return;
  ship.m_ahRampSound[i] = dwHandle;
  ship.m_abRampSound[i] = 1;
}

// Every moving sound stopped with its stop sound, then the ship's all-stopped sound.
void EndRampSounds(S_GIMMICK_SHIP& ship) {
  float v[4];
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
    if (ship.m_abRampSound[i] == 0) continue;
    StopSE(ship.m_ahRampSound[i]);
    ship.m_abRampSound[i] = 0;
    SoundPosition(RampSoundPosition(ship, i), v);
    PlaySE3DMapped(v, kSoundRampStop, 0, nullptr, 1.0f, 0.0f);
  }
  // Played at the ship's position whether or not a ramp had a moving sound, so it marks the end of
  // each raising or lowering phase.
  SoundPosition(ship.m_vPosition, v);
  PlaySE3DMapped(v, kSoundRampsDone, 0, nullptr, 1.0f, 0.0f);
}

// Setting off from a landing: the ramp ends open, the ramps still down start moving.
void SetOff(S_GIMMICK_SHIP& ship, int32_t nNextState, bool bTracked) {
  // Only the state, the collision kinds and the sounds change here; the ramps themselves start
  // turning at the next StepShip call. Callers have checked that the ship is waiting, and nothing
  // here tests it again.
  ship.m_nState = nNextState;
  SetEveryKind(ship, PairD, kStageKindMoved);
  SetEveryKind(ship, PairB, kStageKindMoved);
  SetEveryKind(ship, PairC, kStageKindMoved);
  // Ramps resting at pi/2 have nothing to turn and stay silent. The comparison works because the
  // placing and lowering steps store exactly kHalfPi for them. Ship 0 leaving A (0b1101) starts
  // the sound of ramp 1 alone.
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i)
    if (ship.m_avRampAngles[i].x < kHalfPi) StartRampSound(ship, i, bTracked);
}

// The trigger was struck (its life is no longer full).
bool TriggerHit(const S_GIMMICK_SHIP& ship) {
  const S_COLL_PIECE* pTrigger = ship.m_pTrigger;
  return pTrigger != nullptr && pTrigger->pGroup != nullptr &&
         pTrigger->pGroup->fHitPoints != pTrigger->pGroup->fMaxHitPoints;
}

// Reads the trigger without a null test, so it may be called only after TriggerHit has answered
// true.
void PlayTriggerSound(const S_GIMMICK_SHIP& ship) {
  float v[4];
  SoundPosition(ship.m_pTrigger->vAltPosition, v);
  PlaySE3DMapped(v, kSoundTriggerHit, 0, nullptr, 1.0f, 0.0f);
}

// Without this the trigger would still count as struck at the next landing, and the ship would set
// off again as soon as it began to wait.
void HealTrigger(S_GIMMICK_SHIP& ship) {
  if (ship.m_pTrigger != nullptr && ship.m_pTrigger->pGroup != nullptr)
    ship.m_pTrigger->pGroup->fHitPoints = ship.m_pTrigger->pGroup->fMaxHitPoints;
}

// Every ramp up by one step; true once all are at pi/2.
bool RaiseRamps(S_GIMMICK_SHIP& ship) {
  bool bAllUp = true;
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
    float& fTilt = ship.m_avRampAngles[i].x;
    // A ramp already at pi/2 is pushed past it and clamped back on the next line, which leaves it
    // unchanged. A ramp starting at 0 needs about 100 calls, since pi/2 divided by pi/200 is 100.
    if (fTilt <= kHalfPi) fTilt += kRampStep;
    if (fTilt > kHalfPi) fTilt = kHalfPi;
    if (fTilt < kHalfPi) bAllUp = false;
    PlaceRamp(ship, i);
  }
  return bAllUp;
}

// The ramps not resting down at the landing lowered by one step; true once all are
// at 0.
bool LowerRamps(S_GIMMICK_SHIP& ship, uint8_t byDown) {
  bool bAllDone = true;
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
    // Marked ramps are neither turned nor placed and do not hold up the result. They keep the pi/2
    // that RaiseRamps gave them before the ship sailed.
    if (IsDown(byDown, i)) continue;
    float& fTilt = ship.m_avRampAngles[i].x;
    fTilt -= kRampStep;
    if (fTilt < 0.0f) fTilt = 0.0f;
    if (fTilt > 0.0f) bAllDone = false;
    PlaceRamp(ship, i);
  }
  return bAllDone;
}

// The hull's pose as built; a ship without a hull starts at its route's start point.
void TakeHullPose(S_COLL_PIECE* pHull, const S_VECTOR4& vFallback, S_VECTOR4* pPosition, S_VECTOR4* pAngles,
                  S_MATRIX44* pMatrix) {
  // Reads the hull's built position and base rotation, not the alternate position and animated
  // rotation that sailing writes. That is why a ship sent back to kShipPlace returns to where it
  // was built, even from the far landing.
  if (pHull != nullptr) {
    *pPosition = pHull->vPosition;
    *pAngles = pHull->vBaseRotation;
    *pMatrix = pHull->mWorld;
    return;
  }
  *pPosition = vFallback;
  *pAngles = {0.0f, 0.0f, 0.0f, 0.0f};
  ComposeRotateTranslate(pMatrix, pAngles, pPosition);
}

// One moving step towards a target along a unit direction; true on arrival (the
// position is then the target). The distance left is measured along the route, so a
// hull placed above or below the route height still arrives.
bool SailTowards(S_VECTOR4* pPosition, const S_VECTOR4& vTarget, const S_VECTOR4& vDirection, float fSpeed) {
  // Dot product of the way left with the unit direction. Sailing along -x from 41500 to 41000
  // gives (-500) * (-1) = 500. A position already past the target gives a negative value and
  // counts as arrived.
  const float fLeft = (vTarget.x - pPosition->x) * vDirection.x + (vTarget.z - pPosition->z) * vDirection.z;
  // With 25 left and a speed of 10, two calls move the position and leave 15, then 5; the third
  // call snaps to the target, so it never overshoots. The snap also takes the target's height. A
  // speed of 0 would never arrive while any distance is left.
  if (fLeft > fSpeed) {
    pPosition->x += vDirection.x * fSpeed;
    pPosition->z += vDirection.z * fSpeed;
    return false;
  }
  *pPosition = vTarget;
  return true;
}

// Straight distance from the start over the route length, in three dimensions and without a clamp.
// Ship 0 at x 39500 on its route gives 7500 / 15000 = 0.5. A height off the route adds to the
// distance, so a ship built above or below it does not read exactly 0 at the start.
float Ratio(const S_VECTOR4& vPosition, const S_VECTOR4& vStart, float fLength) {
  return Vec3Distance(&vPosition, &vStart) / fLength;
}

// The ground a carried object offers under the position; removed objects offer none.
void TestFloor(const S_COLL_PIECE* pObject, const S_VECTOR4& vPosition, bool* pbFound, float* pfHeight) {
  if (pObject == nullptr || pObject->dwKind == kStageKindRemoved) return;
  float fHeight = 0.0f;
  S_VECTOR4 vNormal{};
  if (!PieceGroundTest(pObject, vPosition, &fHeight, &vNormal)) return;
  // The highest ground over several calls wins. The first hit is taken whatever its height, so
  // that ground below 0 is not lost against the initial 0 of the caller's variable.
  if (!*pbFound || fHeight > *pfHeight) *pfHeight = fHeight;
  *pbFound = true;
}

}  // namespace

// ---- Registration ----

bool CStageGimmickManager::RegisterShipObject(S_COLL_PIECE* pObject, uint32_t nShip) {
  // Objects can be registered only once the ship records exist; before that, or for a number
  // outside them, the object is refused.
  if (m_pShips == nullptr || nShip >= m_nShipCount) return false;
  S_GIMMICK_SHIP& ship = m_pShips[nShip];
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  // An object without a type counts as role 0 and ends up in the attached list. Each of the named
  // roles has a single slot, so a second object with the same role replaces the first.
  const int32_t r = pType != nullptr ? pType->role : 0;
  if (r == 0x0a) {
    ship.m_pHull = pObject;
  } else if (r == 8) {
    ship.m_pTrigger = pObject;
  } else if (r >= 0x0b && r <= 0x0e) {
    ship.m_apRamps[r - 0x0b] = pObject;
  } else if (r == 0x29) {
    ship.m_pDeck = pObject;
  } else if (r >= 0x15 && r <= 0x24) {
    // Per ramp four roles in a row: A, B, C, D.
    const auto i = static_cast<uint32_t>(r - 0x15) / 4;
    // Role 0x1a, for example, is 5 past 0x15: ramp 5 / 4 = 1 and remainder 1, so it is object B of
    // ramp 1. The last role, 0x24, is 15 past and becomes D of ramp 3.
    switch ((r - 0x15) % 4) {
      case 0: ship.m_apRampPairs[i][0] = pObject; break;
      case 1: ship.m_apLandingPairs[i][0] = pObject; break;
      case 2: ship.m_apLandingPairs[i][1] = pObject; break;
      default: ship.m_apRampPairs[i][1] = pObject; break;
    }
  } else {
    if (ship.m_nAttachedCount >= S_GIMMICK_SHIP::kAttachedCapacity) return false;
    ship.m_apAttached[ship.m_nAttachedCount++] = pObject;
  }
  return true;
}

bool CStageGimmickManager::RegisterVesselAttached(S_COLL_PIECE* pObject) {
  if (m_pVessel == nullptr || m_pVessel->m_nAttachedCount >= S_GIMMICK_VESSEL::kAttachedCapacity) return false;
  m_pVessel->m_apAttached[m_pVessel->m_nAttachedCount++] = pObject;
  return true;
}

bool CStageGimmickManager::RegisterVesselHull(S_COLL_PIECE* pObject) {
  if (m_pVessel == nullptr) return false;
  m_pVessel->m_pHull = pObject;
  return true;
}

bool CStageGimmickManager::RegisterVesselPart(S_COLL_PIECE* pObject) {
  if (m_pVessel == nullptr) return false;
  m_pVessel->m_pPart = pObject;
  return true;
}

// ---- Placing ----

void CStageGimmickManager::PlaceShipObjects(uint32_t nShip) {
  if (m_pShips == nullptr || nShip >= m_nShipCount) return;
  S_GIMMICK_SHIP& ship = m_pShips[nShip];
  // The trigger of ship 0 is taken out of the world by PlaceShipAtStart, so it is not carried
  // along. The hull is left out as well: callers place it themselves before this call.
  if (nShip != 0) PlaceAt(ship.m_pTrigger, ship.m_vPosition, &ship.m_vAngles);
  PlaceAt(ship.m_pDeck, ship.m_vPosition, &ship.m_vAngles);
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) PlaceRamp(ship, i);
  for (uint32_t i = 0; i < ship.m_nAttachedCount && i < S_GIMMICK_SHIP::kAttachedCapacity; ++i)
    PlaceAt(ship.m_apAttached[i], ship.m_vPosition, &ship.m_vAngles);
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i)
    for (S_COLL_PIECE* pPair : ship.m_apRampPairs[i]) PlaceCollisionAt(pPair, ship.m_vPosition, ship.m_vAngles);
}

void CStageGimmickManager::PlaceShipAtStart(uint32_t nShip) {
  if (m_pShips == nullptr || nShip >= m_nShipCount) return;
  S_GIMMICK_SHIP& ship = m_pShips[nShip];
  const uint8_t byDown = kShipRoutes[nShip].byDownAtA;
  TakeHullPose(ship.m_pHull, PointA(nShip), &ship.m_vPosition, &ship.m_vAngles, &ship.m_mtxWorld);
  ship.m_vVelocity = kAtRest;
  if (ship.m_pHull != nullptr) {
    ship.m_pHull->vAltPosition = ship.m_vPosition;
    ship.m_pHull->vAnimRotation = ship.m_vAngles;
    RefreshStageObjectTransform(ship.m_pHull);
  }
  // Ship 0 only sails on command: its trigger leaves the world.
  if (nShip == 0) SetKind(ship.m_pTrigger, kStageKindRemoved);
  for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
    S_VECTOR4& vRamp = ship.m_avRampAngles[i];
    const S_COLL_PIECE* pRamp = ship.m_apRamps[i];
    const S_VECTOR4 vOwn = pRamp != nullptr && pRamp->pMember != nullptr ? pRamp->pMember->vRotation
                                                                          : S_VECTOR4{0.0f, 0.0f, 0.0f, 0.0f};
    // The x part of this sum is overwritten below with pi/2 or 0, so the ramp's own rotation
    // counts only for y and z.
    vRamp = {ship.m_vAngles.x + vOwn.x, ship.m_vAngles.y + vOwn.y, ship.m_vAngles.z + vOwn.z, ship.m_vAngles.w};
    if (IsDown(byDown, i)) {
      vRamp.x = kHalfPi;
      SetKind(PairA(ship, i), kStageKindMoved);
      SetKind(PairB(ship, i), kStageKindMoved);
    } else {
      vRamp.x = 0.0f;
      // At landing A the B object of a ramp lying at 0 is removed, which opens its way to the
      // shore. The C objects belong to the other landing and are all put in place further down.
      SetKind(PairB(ship, i), kStageKindRemoved);
    }
  }
  // Has to follow the loop, because PlaceRamp reads the tilts set there.
  PlaceShipObjects(nShip);
  SetEveryKind(ship, PairC, kStageKindMoved);
  ship.m_nState = kShipWaitA;
}

void CStageGimmickManager::PlaceVesselObjects() {
  if (m_pVessel == nullptr) return;
  S_GIMMICK_VESSEL& vessel = *m_pVessel;
  PlaceAt(vessel.m_pPart, vessel.m_vPosition, &vessel.m_vAngles);
  for (uint32_t i = 0; i < vessel.m_nAttachedCount && i < S_GIMMICK_VESSEL::kAttachedCapacity; ++i)
    PlaceAt(vessel.m_apAttached[i], vessel.m_vPosition, &vessel.m_vAngles);
}

void CStageGimmickManager::PlaceVesselAtStart() {
  if (m_pVessel == nullptr) return;
  S_GIMMICK_VESSEL& vessel = *m_pVessel;
  TakeHullPose(vessel.m_pHull, kVesselStart, &vessel.m_vPosition, &vessel.m_vAngles, &vessel.m_mtxWorld);
  vessel.m_vVelocity = kAtRest;
  if (vessel.m_pHull != nullptr) {
    vessel.m_pHull->vAltPosition = vessel.m_vPosition;
    vessel.m_pHull->vAnimRotation = vessel.m_vAngles;
    RefreshStageObjectTransform(vessel.m_pHull);
  }
  PlaceVesselObjects();
  vessel.m_nState = kVesselWait;
}

// ---- Frame steps ----

void CStageGimmickManager::StepShip(uint32_t nShip, float fSpeed) {
  if (m_pShips == nullptr || nShip >= m_nShipCount) return;
  S_GIMMICK_SHIP& ship = m_pShips[nShip];
  const S_SHIP_ROUTE& route = kShipRoutes[nShip];
  const bool bHasTrigger = nShip != 0;

  // A moving step towards a landing; the state after arrival and the ramps that rest
  // down there.
  auto sail = [&](const S_VECTOR4& vTarget, const S_VECTOR4& vDirection, int32_t nArrived, uint8_t byDown) {
    // Kept so that the velocity below is the displacement really made in this step, including the
    // shorter last step and any height change on arrival.
    const S_VECTOR4 vOld = ship.m_vPosition;
    if (SailTowards(&ship.m_vPosition, vTarget, vDirection, fSpeed)) {
      ship.m_nState = nArrived;
      // The leg to B needs this, since kShipRaiseA removed the D objects when it ended. They stay
      // in place while the ramps turn and are removed again once lowering is done.
      SetEveryKind(ship, PairD, kStageKindMoved);
      for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i)
        if (!IsDown(byDown, i)) StartRampSound(ship, i, false);
    }
    ship.m_vVelocity = {ship.m_vPosition.x - vOld.x, ship.m_vPosition.y - vOld.y, ship.m_vPosition.z - vOld.z,
                        ship.m_vPosition.w - vOld.w};
    if (ship.m_pHull != nullptr) {
      // Copied before the hull is placed anew, so the ship's matrix holds the hull's pose from
      // before this step.
      ship.m_mtxWorld = ship.m_pHull->mWorld;
      PlaceAt(ship.m_pHull, ship.m_vPosition, nullptr);
    }
    PlaceShipObjects(nShip);
  };
  // Lowering the ramps at a landing: true once done.
  auto lower = [&](uint8_t byDown) {
    const bool bDone = LowerRamps(ship, byDown);
    ship.m_vVelocity = kAtRest;
    if (ship.m_pHull != nullptr) ship.m_mtxWorld = ship.m_pHull->mWorld;
    // Runs on each lowering call, the last one included. Hits taken while raising, sailing or
    // lowering are therefore wiped out before the ship waits again.
    if (bHasTrigger) HealTrigger(ship);
    return bDone;
  };

  switch (ship.m_nState) {
    case kShipPlace: PlaceShipAtStart(nShip); break;
    case kShipWaitA:
    case kShipWaitB:
      // Hits count in the two waiting states alone. Ship 0 has no trigger, so it leaves a landing
      // only through RunShip.
      if (bHasTrigger && TriggerHit(ship)) {
        PlayTriggerSound(ship);
        SetOff(ship, ship.m_nState == kShipWaitA ? kShipRaiseA : kShipRaiseB, true);
      }
      break;
    case kShipRaiseA:
      // Everything after this line runs once, in the call in which the last ramp reaches pi/2. The
      // ship starts to move in the following call.
      if (!RaiseRamps(ship)) break;
      ship.m_nState = kShipSailB;
      SetEveryKind(ship, PairA, kStageKindMoved);
      SetEveryKind(ship, PairD, kStageKindRemoved);
      SetEveryKind(ship, PairB, kStageKindMoved);
      SetEveryKind(ship, PairC, kStageKindMoved);
      EndRampSounds(ship);
      break;
    case kShipSailB: sail(PointB(nShip), Outbound(nShip), kShipLowerB, route.byDownAtB); break;
    case kShipLowerB:
      if (!lower(route.byDownAtB)) break;
      for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
        if (IsDown(route.byDownAtB, i)) {
          // Stores the exact resting values, on which the comparison in SetOff relies. For ship 0
          // at B (0b1110) ramps 1 to 3 get pi/2 and ramp 0 gets 0, with the A and C objects of
          // ramp 0 removed to open its way.
          ship.m_avRampAngles[i].x = kHalfPi;
          SetKind(PairC(ship, i), kStageKindMoved);
        } else {
          ship.m_avRampAngles[i].x = 0.0f;
          SetKind(PairA(ship, i), kStageKindRemoved);
          SetKind(PairC(ship, i), kStageKindRemoved);
        }
        PlaceRamp(ship, i);
      }
      ship.m_nState = kShipWaitB;
      SetEveryKind(ship, PairD, kStageKindRemoved);
      SetEveryKind(ship, PairB, kStageKindMoved);
      EndRampSounds(ship);
      break;
    case kShipRaiseB:
      if (!RaiseRamps(ship)) break;
      ship.m_nState = kShipSailA;
      SetEveryKind(ship, PairA, kStageKindMoved);
      SetEveryKind(ship, PairD, kStageKindMoved);
      EndRampSounds(ship);
      break;
    case kShipSailA: sail(PointA(nShip), Inbound(nShip), kShipLowerA, route.byDownAtA); break;
    case kShipLowerA:
      if (!lower(route.byDownAtA)) break;
      for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
        if (IsDown(route.byDownAtA, i)) {
          ship.m_avRampAngles[i].x = kHalfPi;
          // Mirror of the arrival at B: here the B objects decide which ways are open, and the C
          // objects of the far landing all stay in place.
          SetKind(PairB(ship, i), kStageKindMoved);
        } else {
          ship.m_avRampAngles[i].x = 0.0f;
          SetKind(PairA(ship, i), kStageKindRemoved);
          SetKind(PairB(ship, i), kStageKindRemoved);
        }
        PlaceRamp(ship, i);
      }
      ship.m_nState = kShipWaitA;
      SetEveryKind(ship, PairD, kStageKindRemoved);
      SetEveryKind(ship, PairC, kStageKindMoved);
      EndRampSounds(ship);
      break;
    default: break;
  }
}

void CStageGimmickManager::StepVessel() {
  if (m_pVessel == nullptr || m_nVesselCount == 0) return;
  S_GIMMICK_VESSEL& vessel = *m_pVessel;
  switch (vessel.m_nState) {
    case kVesselPlace: PlaceVesselAtStart(); break;
    case kVesselSail: {
      const S_VECTOR4 vOld = vessel.m_vPosition;
      // Covers the route at the fixed kShipSpeed, whereas the ships take their speed from the
      // caller of StepShip.
      if (SailTowards(&vessel.m_vPosition, kVesselEnd, kVesselDirection, kShipSpeed))
        vessel.m_nState = kVesselArrived;
      vessel.m_vVelocity = {vessel.m_vPosition.x - vOld.x, vessel.m_vPosition.y - vOld.y,
                            vessel.m_vPosition.z - vOld.z, vessel.m_vPosition.w - vOld.w};
      if (vessel.m_pHull != nullptr) {
        vessel.m_mtxWorld = vessel.m_pHull->mWorld;
        PlaceAt(vessel.m_pHull, vessel.m_vPosition, nullptr);
      }
      PlaceAt(vessel.m_pPart, vessel.m_vPosition, nullptr);
      for (uint32_t i = 0; i < vessel.m_nAttachedCount && i < S_GIMMICK_VESSEL::kAttachedCapacity; ++i)
        PlaceAt(vessel.m_apAttached[i], vessel.m_vPosition, nullptr);
      break;
    }
    case kVesselArrived:
      vessel.m_vVelocity = kAtRest;
      if (vessel.m_pHull != nullptr) {
        // The first call after arrival copies the hull's final pose, so the matrix, which lagged
        // one step behind during the voyage, catches up.
        vessel.m_mtxWorld = vessel.m_pHull->mWorld;
        PlaceAt(vessel.m_pHull, vessel.m_vPosition, nullptr);
      }
      PlaceAt(vessel.m_pPart, vessel.m_vPosition, nullptr);
      break;
    default: break;  // waiting or removed
  }
}

// ---- Commands ----

bool CStageGimmickManager::RunVessel(uint32_t b) {
  if (m_pVessel == nullptr || m_nVesselCount == 0) return false;
  S_GIMMICK_VESSEL& vessel = *m_pVessel;
  switch (b) {
    case 0:
      // The vessel sails only from its waiting state. Once it has arrived, command 1 or 2 must
      // first put it back to its start, and that takes effect at the next StepVessel call.
      if (vessel.m_nState != kVesselWait) return false;
      vessel.m_nState = kVesselSail;
      return true;
    case 1:
    case 2: vessel.m_nState = kVesselPlace; return true;
    case 3:
      SetKind(vessel.m_pHull, kStageKindRemoved);
      SetKind(vessel.m_pPart, kStageKindRemoved);
      for (uint32_t i = 0; i < vessel.m_nAttachedCount && i < S_GIMMICK_VESSEL::kAttachedCapacity; ++i)
        SetKind(vessel.m_apAttached[i], kStageKindRemoved);
      vessel.m_nState = kVesselRemoved;
      return true;
    default: return false;
  }
}

bool CStageGimmickManager::TestVessel(uint32_t b) const {
  if (m_pVessel == nullptr || m_nVesselCount == 0) return false;
  switch (b) {
    // True only while the vessel is under way, so it turns false again on arrival. For ships the
    // matching test in TestShip is true once landing B is reached and the ramps are done.
    case 0: return m_pVessel->m_nState == kVesselSail;
    case 1:
    case 2: return m_pVessel->m_nState == kVesselWait;
    case 3: return m_pVessel->m_nState == kVesselRemoved;
    default: return false;
  }
}

bool CStageGimmickManager::RunShip(uint32_t a, uint32_t b) {
  if (m_pShips == nullptr || a >= m_nShipCount) return false;
  S_GIMMICK_SHIP& ship = m_pShips[a];
  switch (b) {
    case 0:
      // A refused command changes nothing, so a caller may repeat it until the ship waits at the
      // right landing. Command 2 below is accepted in any state and breaks off a voyage.
      if (ship.m_nState != kShipWaitA) return false;
      SetOff(ship, kShipRaiseA, true);
      return true;
    case 1:
      if (ship.m_nState != kShipWaitB) return false;
      SetOff(ship, kShipRaiseB, false);
      return true;
    case 2: ship.m_nState = kShipPlace; return true;
    default: return false;
  }
}

bool CStageGimmickManager::TestShip(uint32_t a, uint32_t b) const {
  if (m_pShips == nullptr || a >= m_nShipCount) return false;
  switch (b) {
    case 0: return m_pShips[a].m_nState == kShipWaitB;
    case 1:
    case 2: return m_pShips[a].m_nState == kShipWaitA;
    default: return false;
  }
}

// ---- Queries ----

uint32_t CStageGimmickManager::GetGimmickProgress(uint32_t n, float* pfRatio) const {
  // Without ships the answer is "none" even when a vessel exists, and the caller's ratio is left
  // untouched.
  if (m_pShips == nullptr || m_nShipCount == 0) return kProgressNone;
  if (n < m_nShipCount) {
    const S_GIMMICK_SHIP& ship = m_pShips[n];
    if (pfRatio != nullptr) *pfRatio = Ratio(ship.m_vPosition, PointA(n), kShipRoutes[n].fLength);
    switch (ship.m_nState) {
      case kShipPlace:
      case kShipWaitA: return kProgressAtStart;
      case kShipWaitB: return kProgressWaiting;
      // Raising and lowering count as moving too, so a ship can report moving with a ratio of 0 or
      // 1.
      default: return kProgressMoving;
    }
  }
  // Past the ships the vessel answers; a stage without it has nothing to show.
  if (m_pVessel == nullptr || m_nVesselCount == 0) return kProgressNone;
  if (pfRatio != nullptr) *pfRatio = Ratio(m_pVessel->m_vPosition, kVesselStart, kVesselLength);
  switch (m_pVessel->m_nState) {
    case kVesselPlace: return kProgressAtStart;
    case kVesselArrived: return kProgressWaiting;
    // The state numbers double as answers here: waiting 1 is "at start", sailing 2 is "moving" and
    // removed 5 is "none". Renumbering either enum would break this; placing and arrived do not
    // match and are translated above.
    default: return m_pVessel->m_nState;
  }
}

bool CStageGimmickManager::GetRouteRatio(const S_VECTOR4& vPosition, uint32_t n, float* pfRatio) const {
  if (pfRatio == nullptr) return false;
  *pfRatio = n < kShipCount ? Ratio(vPosition, PointA(n), kShipRoutes[n].fLength)
                            : Ratio(vPosition, kVesselStart, kVesselLength);
  return true;
}

bool CStageGimmickManager::GetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight, uint32_t* pnGimmick) const {
  const bool bShips = m_pShips != nullptr && m_nShipCount != 0;
  const bool bVessel = m_pVessel != nullptr && m_nVesselCount != 0;
  if (!bShips && !bVessel) return false;
  // The cell flag is tested first, so positions in cells without it skip the ground tests of all
  // the objects.
  if (g_pCellMaps == nullptr || !g_pCellMaps->TestCellFlag(3, vPosition)) return false;

  auto answer = [&](uint32_t nGimmick, float fHeight) {
    if (pfHeight != nullptr) *pfHeight = fHeight;
    if (pnGimmick != nullptr) *pnGimmick = nGimmick;
    return true;
  };
  for (uint32_t s = 0; bShips && s < m_nShipCount; ++s) {
    const S_GIMMICK_SHIP& ship = m_pShips[s];
    bool bFound = false;
    float fHeight = 0.0f;
    TestFloor(ship.m_pHull, vPosition, &bFound, &fHeight);
    TestFloor(ship.m_pTrigger, vPosition, &bFound, &fHeight);
    TestFloor(ship.m_pDeck, vPosition, &bFound, &fHeight);
    for (uint32_t i = 0; i < S_GIMMICK_SHIP::kRampCount; ++i) {
      TestFloor(ship.m_apRamps[i], vPosition, &bFound, &fHeight);
      for (const S_COLL_PIECE* pPair : ship.m_apRampPairs[i]) TestFloor(pPair, vPosition, &bFound, &fHeight);
      for (const S_COLL_PIECE* pPair : ship.m_apLandingPairs[i]) TestFloor(pPair, vPosition, &bFound, &fHeight);
    }
    for (uint32_t i = 0; i < ship.m_nAttachedCount && i < S_GIMMICK_SHIP::kAttachedCapacity; ++i)
      TestFloor(ship.m_apAttached[i], vPosition, &bFound, &fHeight);
    // The first ship offering ground answers, with the highest of its own objects; later ships and
    // the vessel are not compared, even if they lie higher.
    if (bFound) return answer(s, fHeight);
  }
  if (bVessel) {
    const S_GIMMICK_VESSEL& vessel = *m_pVessel;
    bool bFound = false;
    float fHeight = 0.0f;
    TestFloor(vessel.m_pHull, vPosition, &bFound, &fHeight);
    TestFloor(vessel.m_pPart, vPosition, &bFound, &fHeight);
    for (uint32_t i = 0; i < vessel.m_nAttachedCount && i < S_GIMMICK_VESSEL::kAttachedCapacity; ++i)
      TestFloor(vessel.m_apAttached[i], vPosition, &bFound, &fHeight);
    // The vessel is reported as kShipCount, the number after the last possible ship, even when the
    // stage has fewer ships.
    if (bFound) return answer(kShipCount, fHeight);
  }
  return false;
}
