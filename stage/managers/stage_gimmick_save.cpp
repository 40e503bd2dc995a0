#include "stage/managers/stage_gimmick_save.h"

#include <cmath>
#include <cstring>

#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "engine/system/math_values.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/tex_animation_object.h"
#include "stage/world/stage_object.h"

// ---- registration with the interim save -------------------------------------------------

namespace {

void CaptureGimmicks(uint8_t* pBytes, uint32_t dwSize) {
  if (const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get()) pGimmicks->SaveInterim(pBytes, dwSize);
}
void RestoreGimmicks(const uint8_t* pBytes, uint32_t dwSize) {
  if (CStageGimmickManager* pGimmicks = CStageGimmickManager::Get()) pGimmicks->RestoreInterim(pBytes, dwSize);
}
}  // namespace

bool RegisterStageManagerInterimSave() {
  // The base manager keeps nothing of its own (the base switches bring its effect
  // switches back), so its part stays empty; the ships and boats are the boat
  // manager's part (only the ships come back) and the gimmicks the further one.
  const bool bCarriers = RegisterInterimSaveHooks(
      kInterimSaveStageBoatManager, {&CaptureStageCarriers, &RestoreStageCarriers, kShipSaveSectionOffset,
                                     kCarrierSaveSize});
  const bool bGimmicks = RegisterInterimSaveHooks(
      kInterimSaveStageFurtherManager, {&CaptureGimmicks, &RestoreGimmicks, kGimmickSaveOffset, kGimmickSaveSize});
  return bCarriers && bGimmicks;
}

// ---- the briefing map's reads of the saved section --------------------------------------

namespace {

// The gimmick image of the game data's interim save; null while the save is not valid.
const uint8_t* SavedGimmickImage() {
  const CInterimSave& save = GetGameData()->m_InterimSave;
  return save.IsValid() ? save.m_abyStage + kGimmickSaveOffset : nullptr;
}

// One field of the saved image, read by value.
template <typename T>
T ReadSaved(const uint8_t* pImage, size_t nOffset) {
  T value;
  std::memcpy(&value, pImage + nOffset, sizeof(T));
  return value;
}

bool IsFiniteXYZ(const S_VECTOR4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

uint32_t GetSavedGimmickStateCount() { return SavedGimmickImage() != nullptr ? S_GIMMICK_SAVE::kGates : 0; }

int32_t GetSavedGimmickState(uint32_t i) {
  const uint8_t* pImage = SavedGimmickImage();
  if (pImage == nullptr || i >= S_GIMMICK_SAVE::kGates) return 0;
  return ReadSaved<int32_t>(pImage, offsetof(S_GIMMICK_SAVE, adwGateState) + 4 * i);
}

int32_t GetSavedGimmickValue(uint32_t i) {
  const uint8_t* pImage = SavedGimmickImage();
  if (pImage == nullptr || i > 1) return 0;
  return ReadSaved<int32_t>(pImage, i == 0 ? offsetof(S_GIMMICK_SAVE, dwWaterMode) : offsetof(S_GIMMICK_SAVE, dwAppearState));
}

bool GetSavedGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) {
  const uint8_t* pImage = SavedGimmickImage();
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pImage == nullptr || pGimmicks == nullptr || pfRatio == nullptr || pnState == nullptr) return false;
  // The running stage decides whether there are ships, as for the live progress.
  if (pGimmicks->m_nShipCount == 0 || pGimmicks->m_pShips == nullptr) {
    *pnState = 5;
    return true;
  }
  if (k < pGimmicks->m_nShipCount && k < S_GIMMICK_SAVE::kShips) {
    const size_t nShip = offsetof(S_GIMMICK_SAVE, aShip) + k * sizeof(S_GIMMICK_SAVE_SHIP);
    const S_VECTOR4 vPosition = ReadSaved<S_VECTOR4>(pImage, nShip + offsetof(S_GIMMICK_SAVE_SHIP, vPosition));
    const int32_t nState = ReadSaved<int32_t>(pImage, nShip + offsetof(S_GIMMICK_SAVE_SHIP, nState));
    if (!IsFiniteXYZ(vPosition) || !pGimmicks->GetRouteRatio(vPosition, k, pfRatio)) return false;
    *pnState = (nState == 0 || nState == 1) ? 1 : (nState == 5 ? 4 : 2);
    return true;
  }
  // Past the ships the vessel answers; a stage without it has nothing to show.
  if (pGimmicks->m_nVesselCount == 0 || pGimmicks->m_pVessel == nullptr) {
    *pnState = 5;
    return true;
  }
  const size_t nVessel = offsetof(S_GIMMICK_SAVE, vessel);
  const S_VECTOR4 vPosition = ReadSaved<S_VECTOR4>(pImage, nVessel + offsetof(S_GIMMICK_SAVE_VESSEL, vPosition));
  const uint32_t dwState = ReadSaved<uint32_t>(pImage, nVessel + offsetof(S_GIMMICK_SAVE_VESSEL, dwState));
  if (!IsFiniteXYZ(vPosition) || !pGimmicks->GetRouteRatio(vPosition, 4, pfRatio)) return false;
  *pnState = dwState == 0 ? 1 : (dwState == 3 ? 4 : static_cast<int32_t>(dwState));
  return true;
}

// ---- the gimmick image --------------------------------------------------------------------

namespace {

using zeb2::kHalfPi;

uint32_t Kept(uint32_t nCount, const void* pBlock, uint32_t nSlots) {
  if (pBlock == nullptr) return 0;
  return nCount < nSlots ? nCount : nSlots;
}

bool IsFinite(const S_VECTOR4& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool IsFinite(const S_MATRIX44& m) {
  for (float f : m.m)
    if (!std::isfinite(f)) return false;
  return true;
}
template <size_t N>
bool AllFinite(const S_VECTOR4 (&av)[N]) {
  for (const S_VECTOR4& v : av)
    if (!IsFinite(v)) return false;
  return true;
}

float WordToFloat(uint32_t dw) {
  float f;
  std::memcpy(&f, &dw, sizeof(f));
  return f;
}
uint32_t FloatToWord(float f) {
  uint32_t dw;
  std::memcpy(&dw, &f, sizeof(dw));
  return dw;
}

void SetKind(S_COLL_PIECE* pObject, uint32_t dwKind) {
  if (pObject != nullptr) pObject->dwKind = dwKind;
}

// Sides are 0 to 2: a target mask is built by shifting with the side.
constexpr uint32_t kSideCount = 3;

bool ReadSide(const S_COLL_PIECE* pObject, uint32_t* pdwSide) {
  if (pObject == nullptr || pObject->pGroup == nullptr) return false;
  *pdwSide = pObject->pGroup->dwSide;
  return true;
}
void WriteSide(S_COLL_PIECE* pObject, uint32_t dwSide) {
  if (pObject != nullptr && pObject->pGroup != nullptr && dwSide < kSideCount) pObject->pGroup->dwSide = dwSide;
}

// A mover that is opening stops where it is.
void StopOpeningMover(S_COLL_PIECE* pMover) {
  if (pMover == nullptr || pMover->dwMotionState != kStageMotionOpening) return;
  pMover->dwMotionState = kStageMotionClosed;
  if (pMover->pGroup != nullptr) pMover->pGroup->dwRequest = kStageRequestClosed;
}

}  // namespace

void CStageGimmickManager::SaveInterim(uint8_t* pBytes, uint32_t dwSize) const {
  if (pBytes == nullptr || dwSize < sizeof(S_GIMMICK_SAVE)) return;
  S_GIMMICK_SAVE save;
  // The image is rewritten as a whole; what no record writes keeps the save's bytes.
  std::memcpy(&save, pBytes, sizeof(save));

  for (uint32_t i = 0; i < Kept(m_nGateCount, m_pGates, S_GIMMICK_SAVE::kGates); ++i)
    save.adwGateState[i] = m_pGates[i].m_nState;

  if (m_nVesselCount != 0 && m_pVessel != nullptr) {
    const S_GIMMICK_VESSEL& vessel = *m_pVessel;
    save.vessel.mWorld = vessel.m_mtxWorld;
    save.vessel.vPosition = vessel.m_vPosition;
    save.vessel.vAngles = vessel.m_vAngles;
    save.vessel.vVelocity = vessel.m_vVelocity;
    save.vessel.dwState = vessel.m_nState;
  }

  for (uint32_t s = 0; s < Kept(m_nShipCount, m_pShips, S_GIMMICK_SAVE::kShips); ++s) {
    const S_GIMMICK_SHIP& ship = m_pShips[s];
    S_GIMMICK_SAVE_SHIP& out = save.aShip[s];
    out.mWorld = ship.m_mtxWorld;
    out.vPosition = ship.m_vPosition;
    out.vAngles = ship.m_vAngles;
    out.vVelocity = ship.m_vVelocity;
    for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) out.avRampAngles[r] = ship.m_avRampAngles[r];
    out.nState = ship.m_nState;
  }

  for (uint32_t t = 0; t < Kept(m_nTurretCount, m_pTurrets, S_GIMMICK_SAVE::kTurrets); ++t) {
    const S_GIMMICK_TURRET& turret = m_pTurrets[t];
    S_GIMMICK_SAVE_TURRET& out = save.aTurret[t];
    out.vTarget = turret.m_vTarget;
    out.vAngles = turret.m_vAngles;
    out.dwState = static_cast<uint32_t>(turret.m_nState);
    out.dwTimer = static_cast<uint32_t>(turret.m_nTimer);
    out.fTargetYaw = turret.m_fTargetYaw;
    ReadSide(turret.m_pObject, &out.dwSide);
  }

  for (uint32_t k = 0; k < kCartBlockCount; ++k) {
    for (uint32_t c = 0; c < Kept(m_anCartCount[k], m_apCarts[k], S_GIMMICK_SAVE::kCartsPerBlock); ++c) {
      const S_GIMMICK_CART& cart = m_apCarts[k][c];
      S_GIMMICK_SAVE_CART& out = save.aCart[k][c];
      out.vTarget = cart.m_vTarget;
      out.vPosition = cart.m_vPosition;
      out.vTurretAngles = cart.m_vTurretAngles;
      out.vWheelAngles = cart.m_vWheelAngles;
      out.vVelocity = cart.m_vVelocity;
      out.dwState = cart.m_nState;
      out.dwTimer = static_cast<uint32_t>(cart.m_nTimer);
      out.dwLeg = cart.m_nRouteIndex;
      out.fTargetYaw = cart.m_fTargetYaw;
      out.dwStopWait = static_cast<uint32_t>(cart.m_nStopWait);
    }
  }

  if (m_nHazardCount != 0 && m_pHazard != nullptr) {
    const S_GIMMICK_HAZARD& hazard = *m_pHazard;
    save.adwHazard[0] = hazard.m_nState;
    save.adwHazard[1] = hazard.m_nPrevState;
    save.adwHazard[2] = hazard.m_nLevel;
    save.adwHazard[3] = FloatToWord(hazard.m_fAmplitude);
    save.adwHazard[4] = FloatToWord(hazard.m_fDriftAmplitude);
    save.adwHazard[5] = hazard.m_nCounter;
    save.adwHazard[6] = hazard.m_anSaved[0];
    save.adwHazard[7] = hazard.m_anSaved[1];
  }

  for (uint32_t i = 0; i < Kept(m_nMoverCount, m_pMovers, S_GIMMICK_SAVE::kMovers); ++i)
    save.adwMoverState[i] = m_pMovers[i].m_nState;
  for (uint32_t i = 0; i < Kept(m_nBreakableCount, m_pBreakables, S_GIMMICK_SAVE::kBreakables); ++i)
    save.adwBreakableState[i] = m_pBreakables[i].m_nState;
  for (uint32_t i = 0; i < Kept(m_nMarkerCount, m_pMarkers, S_GIMMICK_SAVE::kMarkers); ++i)
    save.adwMarkerState[i] = m_pMarkers[i].m_nState;
  for (uint32_t i = 0; i < Kept(m_nGroupSwitchCount, m_pGroupSwitches, S_GIMMICK_SAVE::kGroupSwitches); ++i)
    save.adwGroupSwitchState[i] = m_pGroupSwitches[i];
  for (uint32_t i = 0; i < Kept(m_nBaseSwitchCount, m_pBaseSwitches, S_GIMMICK_SAVE::kBaseSwitches); ++i) {
    save.aBaseSwitch[i].dwState = m_pBaseSwitches[i].m_nState;
    save.aBaseSwitch[i].dwBase = m_pBaseSwitches[i].m_nBase;
  }

  if (m_pVolley != nullptr) {
    const S_GIMMICK_VOLLEY& volley = *m_pVolley;
    for (uint32_t i = 0; i < S_GIMMICK_SAVE::kLaunchers; ++i) {
      save.avLaunchPosition[i] = volley.m_avPosition[i];
      save.avLaunchDirection[i] = volley.m_avDirection[i];
    }
    save.adwVolley[0] = volley.m_nState;
    save.adwVolley[1] = volley.m_nCounter;
    save.adwVolley[2] = FloatToWord(volley.m_fSweep);
    ReadSide(volley.m_apLaunchers[0], &save.adwVolley[3]);
  }

  for (uint32_t i = 0; i < Kept(m_nVariantCount, m_pVariants, S_GIMMICK_SAVE::kVariants); ++i) {
    save.aVariant[i].dwState = m_pVariants[i].m_nState;
    save.aVariant[i].dwVariant = static_cast<uint32_t>(m_pVariants[i].m_nVariant);
  }

  if (m_bWaterLevel != 0) save.dwWaterMode = m_nWaterMode;
  if (m_nAppearCount != 0 && m_pAppear != nullptr) save.dwAppearState = m_pAppear[0].m_nState;

  std::memcpy(pBytes, &save, sizeof(save));
}

namespace {

// An object placed by a manager at a pose: its animated rotation and pivot are the pose.
void PlaceAt(S_COLL_PIECE* pObject, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles) {
  if (pObject == nullptr) return;
  pObject->vAltPosition = vPosition;
  pObject->vAnimRotation = vAngles;
  RefreshStageObjectTransform(pObject);
}

// The ramps each ship keeps lowered (tilt pi/2) at its start point A and at its end
// point B, bit r for ramp r.
constexpr uint8_t kRampsAtA[CStageGimmickManager::kShipCount] = {0b1101, 0b0101, 0b0111, 0b1011};
constexpr uint8_t kRampsAtB[CStageGimmickManager::kShipCount] = {0b1110, 0b0110, 0b0011, 0b1010};

bool IsRampMarked(const uint8_t (&aMarks)[CStageGimmickManager::kShipCount], uint32_t s, uint32_t r) {
  return ((aMarks[s] >> r) & 1u) != 0;
}

// Ramp r's pair and landing objects (A_r; B_r, C_r).
S_COLL_PIECE* RampA(S_GIMMICK_SHIP& ship, uint32_t r) { return ship.m_apRampPairs[r][0]; }
S_COLL_PIECE* LandingB(S_GIMMICK_SHIP& ship, uint32_t r) { return ship.m_apLandingPairs[r][0]; }
S_COLL_PIECE* LandingC(S_GIMMICK_SHIP& ship, uint32_t r) { return ship.m_apLandingPairs[r][1]; }

void SetEveryABC(S_GIMMICK_SHIP& ship, uint32_t dwKind) {
  for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) {
    SetKind(RampA(ship, r), dwKind);
    SetKind(LandingB(ship, r), dwKind);
    SetKind(LandingC(ship, r), dwKind);
  }
}

// The hull of a ship or the vessel takes the kept matrix and pose and is rebuilt.
void TakeKeptPose(S_COLL_PIECE* pHull, const S_MATRIX44& mWorld, const S_VECTOR4& vPosition,
                  const S_VECTOR4& vAngles) {
  if (pHull == nullptr) return;
  pHull->mWorld = mWorld;
  PlaceAt(pHull, vPosition, vAngles);
}

void RestoreShip(CStageGimmickManager& gimmicks, uint32_t s, const S_GIMMICK_SAVE_SHIP& saved) {
  if (saved.nState < 0 || saved.nState > 8 || !IsFinite(saved.mWorld) || !IsFinite(saved.vPosition) ||
      !IsFinite(saved.vAngles) || !IsFinite(saved.vVelocity) || !AllFinite(saved.avRampAngles)) {
    return;
  }
  S_GIMMICK_SHIP& ship = gimmicks.m_pShips[s];
  ship.m_nState = saved.nState;
  ship.m_vVelocity = saved.vVelocity;
  ship.m_vPosition = saved.vPosition;
  ship.m_vAngles = saved.vAngles;
  for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) ship.m_avRampAngles[r] = saved.avRampAngles[r];
  ship.m_mtxWorld = saved.mWorld;

  // Ship 0 is only set off by command: its trigger is out of the world.
  if (s == 0) SetKind(ship.m_pTrigger, kStageKindRemoved);
  if (ship.m_nState >= 3) {
    TakeKeptPose(ship.m_pHull, ship.m_mtxWorld, ship.m_vPosition, ship.m_vAngles);
    gimmicks.PlaceShipObjects(s);
  }

  const S_VECTOR4 vAtRest{0.0f, 0.0f, 0.0f, 1.0f};
  switch (ship.m_nState) {
    case 1:
      // Waiting at A: placed there again, as its first frame does.
      gimmicks.PlaceShipAtStart(s);
      break;
    case 2:
      // Turning its ramps at A: placed there again with every ramp down, sailing.
      gimmicks.PlaceShipAtStart(s);
      for (S_VECTOR4& vRamp : ship.m_avRampAngles) vRamp.x = kHalfPi;
      ship.m_nState = 3;
      SetEveryABC(ship, kStageKindMoved);
      break;
    case 3:
    case 7:
      SetEveryABC(ship, kStageKindMoved);
      break;
    case 4:
    case 5:
      // At B: the ramps not lowered there are up, and it waits.
      for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) {
        if (IsRampMarked(kRampsAtB, s, r)) continue;
        ship.m_avRampAngles[r].x = 0.0f;
        SetKind(LandingC(ship, r), kStageKindRemoved);
      }
      gimmicks.PlaceShipObjects(s);  // the raised ramps rebuilt
      ship.m_vVelocity = vAtRest;
      ship.m_nState = 5;
      for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) SetKind(LandingB(ship, r), kStageKindMoved);
      break;
    case 6:
      for (S_VECTOR4& vRamp : ship.m_avRampAngles) vRamp.x = kHalfPi;
      ship.m_nState = 7;
      SetEveryABC(ship, kStageKindMoved);
      break;
    case 8:
      // Back at A: the ramps not lowered there are up; the next step places it at A.
      for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) {
        if (IsRampMarked(kRampsAtA, s, r)) {
          SetKind(RampA(ship, r), kStageKindMoved);
          SetKind(LandingB(ship, r), kStageKindMoved);
        } else {
          ship.m_avRampAngles[r].x = 0.0f;
          SetKind(RampA(ship, r), kStageKindRemoved);
          SetKind(LandingB(ship, r), kStageKindRemoved);
        }
      }
      gimmicks.PlaceShipObjects(s);  // the raised ramps rebuilt
      ship.m_vVelocity = vAtRest;
      ship.m_nState = 0;
      for (uint32_t r = 0; r < S_GIMMICK_SHIP::kRampCount; ++r) SetKind(LandingC(ship, r), kStageKindMoved);
      break;
    default:
      break;
  }
}

void RestoreVessel(CStageGimmickManager& gimmicks, const S_GIMMICK_SAVE_VESSEL& saved) {
  if (gimmicks.m_nVesselCount == 0 || gimmicks.m_pVessel == nullptr) return;
  if (saved.dwState > 5 || !IsFinite(saved.mWorld) || !IsFinite(saved.vPosition) || !IsFinite(saved.vAngles) ||
      !IsFinite(saved.vVelocity)) {
    return;
  }
  S_GIMMICK_VESSEL& vessel = *gimmicks.m_pVessel;
  vessel.m_nState = saved.dwState;
  vessel.m_vVelocity = saved.vVelocity;
  vessel.m_vPosition = saved.vPosition;
  vessel.m_vAngles = saved.vAngles;
  vessel.m_mtxWorld = saved.mWorld;
  const uint32_t nAttached = vessel.m_nAttachedCount < S_GIMMICK_VESSEL::kAttachedCapacity
                                 ? vessel.m_nAttachedCount
                                 : S_GIMMICK_VESSEL::kAttachedCapacity;
  if (vessel.m_nState == 1) {
    // Waiting at its start: placed there again, as its first frame does.
    gimmicks.PlaceVesselAtStart();
  } else if (vessel.m_nState >= 2 && vessel.m_nState <= 4) {
    TakeKeptPose(vessel.m_pHull, vessel.m_mtxWorld, vessel.m_vPosition, vessel.m_vAngles);
    gimmicks.PlaceVesselObjects();
  } else if (vessel.m_nState == 5) {
    SetKind(vessel.m_pHull, kStageKindRemoved);
    SetKind(vessel.m_pPart, kStageKindRemoved);
    for (uint32_t i = 0; i < nAttached; ++i) SetKind(vessel.m_apAttached[i], kStageKindRemoved);
  }
}

}  // namespace

void CStageGimmickManager::RestoreInterim(const uint8_t* pBytes, uint32_t dwSize) {
  if (pBytes == nullptr || dwSize < sizeof(S_GIMMICK_SAVE)) return;
  S_GIMMICK_SAVE save;
  std::memcpy(&save, pBytes, sizeof(save));

  // 1. Gates: an open gate stands again, a falling one has fallen.
  for (uint32_t i = 0; i < Kept(m_nGateCount, m_pGates, S_GIMMICK_SAVE::kGates); ++i) {
    const uint32_t dwState = save.adwGateState[i];
    if (dwState > 4) continue;
    S_GIMMICK_GATE& gate = m_pGates[i];
    gate.m_nState = dwState;
    if (dwState == 1 || dwState == 2) {
      if (gate.m_pMain != nullptr) SetStageObjectOpen(gate.m_pMain);
      SetKind(gate.m_pStanding, kStageKindMoved);
      SetKind(gate.m_pFallen, kStageKindRemoved);
    } else if (dwState == 3) {
      if (gate.m_pMain != nullptr) SetStageObjectClosed(gate.m_pMain);
      gate.m_nState = 4;
      SetKind(gate.m_pFallen, kStageKindSwinging);
    }
  }

  // 2. Marked movers: a raised one puts its marker and effect down again and starts its
  // mover, through the step's raise, and stays raised. The step leaves state 0 alone,
  // so every other record sits it out there and gets its own state back afterwards.
  if (const uint32_t nMarkers = Kept(m_nMarkerCount, m_pMarkers, S_GIMMICK_SAVE::kMarkers); nMarkers != 0) {
    uint32_t adwAfter[S_GIMMICK_SAVE::kMarkers];
    bool bRaise = false;
    for (uint32_t i = 0; i < nMarkers; ++i) {
      const uint32_t dwSaved = save.adwMarkerState[i];
      adwAfter[i] = dwSaved <= 4 ? dwSaved : m_pMarkers[i].m_nState;
      bRaise = bRaise || dwSaved == 2;
    }
    if (bRaise) {
      for (uint32_t i = 0; i < nMarkers; ++i) m_pMarkers[i].m_nState = save.adwMarkerState[i] == 2 ? 1 : 0;
      StepMarkers();
    }
    for (uint32_t i = 0; i < nMarkers; ++i) m_pMarkers[i].m_nState = adwAfter[i];
  }

  // 3. Destructible objects.
  for (uint32_t i = 0; i < Kept(m_nBreakableCount, m_pBreakables, S_GIMMICK_SAVE::kBreakables); ++i) {
    if (save.adwBreakableState[i] <= 2) m_pBreakables[i].m_nState = save.adwBreakableState[i];
  }

  // 4. Water level: high water rises again through the step's rise.
  if (m_bWaterLevel != 0 && save.dwWaterMode <= 3) {
    if (save.dwWaterMode == 2) {
      m_nWaterMode = 1;
      StepWaterLevel();
    }
    m_nWaterMode = save.dwWaterMode;
  }

  // 5. Group switches: the switched groups get their effect switch again through the
  // step, which turns 1 into 2 (on) and 3 into 4 (off) and leaves 0 alone.
  if (const uint32_t nSwitches = Kept(m_nGroupSwitchCount, m_pGroupSwitches, S_GIMMICK_SAVE::kGroupSwitches);
      nSwitches != 0) {
    uint32_t adwAfter[S_GIMMICK_SAVE::kGroupSwitches];
    bool bApply = false;
    for (uint32_t i = 0; i < nSwitches; ++i) {
      const uint32_t dwSaved = save.adwGroupSwitchState[i];
      adwAfter[i] = dwSaved <= 4 ? dwSaved : m_pGroupSwitches[i];
      bApply = bApply || dwSaved == 2 || dwSaved == 4;
    }
    if (bApply) {
      for (uint32_t i = 0; i < nSwitches; ++i) {
        const uint32_t dwSaved = save.adwGroupSwitchState[i];
        m_pGroupSwitches[i] = (dwSaved == 2 || dwSaved == 4) ? dwSaved - 1 : 0;
      }
      StepGroupSwitches();
    }
    for (uint32_t i = 0; i < nSwitches; ++i) m_pGroupSwitches[i] = adwAfter[i];
  }

  // 6. Base switches: the bases' effect switches follow them again.
  for (uint32_t i = 0; i < Kept(m_nBaseSwitchCount, m_pBaseSwitches, S_GIMMICK_SAVE::kBaseSwitches); ++i) {
    const S_GIMMICK_SAVE_BASE_SWITCH& saved = save.aBaseSwitch[i];
    if (saved.dwState > 4 || saved.dwBase >= CStageBaseManager::kBaseCount) continue;
    m_pBaseSwitches[i].m_nState = saved.dwState;
    m_pBaseSwitches[i].m_nBase = saved.dwBase;
    CStageBaseManager* pBases = CStageBaseManager::Get();
    if (pBases == nullptr) continue;
    if (saved.dwState == 2) pBases->SetBaseEnabled(saved.dwBase, true);
    if (saved.dwState == 4) pBases->SetBaseEnabled(saved.dwBase, false);
  }

  // 7. Vessel.
  RestoreVessel(*this, save.vessel);

  // 8. Ships.
  for (uint32_t s = 0; s < Kept(m_nShipCount, m_pShips, S_GIMMICK_SAVE::kShips); ++s)
    RestoreShip(*this, s, save.aShip[s]);

  // 9. Movers: at rest in the pose they were moving to.
  for (uint32_t i = 0; i < Kept(m_nMoverCount, m_pMovers, S_GIMMICK_SAVE::kMovers); ++i) {
    const uint32_t dwState = save.adwMoverState[i];
    if (dwState > 3) continue;
    S_GIMMICK_SWITCH& mover = m_pMovers[i];
    if (dwState == 0 || dwState == 3) {
      if (mover.m_pObject != nullptr) SetStageObjectClosed(mover.m_pObject);
      mover.m_nState = 0;
    } else {
      if (mover.m_pObject != nullptr) SetStageObjectOpen(mover.m_pObject);
      mover.m_nState = 2;
    }
  }

  // 10. Appearing object 0.
  if (m_nAppearCount != 0 && m_pAppear != nullptr && save.dwAppearState <= 1) {
    m_pAppear[0].m_nState = save.dwAppearState;
    SetKind(m_pAppear[0].m_pObject, save.dwAppearState == 0 ? kStageKindRemoved : kStageKindStanding);
  }

  // 11. Turrets: back on their stand, with their side.
  for (uint32_t t = 0; t < Kept(m_nTurretCount, m_pTurrets, S_GIMMICK_SAVE::kTurrets); ++t) {
    const S_GIMMICK_SAVE_TURRET& saved = save.aTurret[t];
    if (saved.dwState > 6 || !IsFinite(saved.vTarget) || !IsFinite(saved.vAngles) ||
        !std::isfinite(saved.fTargetYaw)) {
      continue;
    }
    S_GIMMICK_TURRET& turret = m_pTurrets[t];
    turret.m_nState = static_cast<int32_t>(saved.dwState);
    turret.m_fTargetYaw = saved.fTargetYaw;
    turret.m_nTimer = static_cast<int32_t>(saved.dwTimer);
    turret.m_vTarget = saved.vTarget;
    turret.m_vAngles = saved.vAngles;
    WriteSide(turret.m_pObject, saved.dwSide);
    if (turret.m_pObject != nullptr) PlaceAt(turret.m_pObject, turret.m_pObject->vPosition, turret.m_vAngles);
  }

  // 12. Carts: the next driving step places their objects.
  for (uint32_t k = 0; k < kCartBlockCount; ++k) {
    for (uint32_t c = 0; c < Kept(m_anCartCount[k], m_apCarts[k], S_GIMMICK_SAVE::kCartsPerBlock); ++c) {
      const S_GIMMICK_SAVE_CART& saved = save.aCart[k][c];
      if (saved.dwState > 8 || saved.dwLeg > 31 || !IsFinite(saved.vTarget) || !IsFinite(saved.vPosition) ||
          !IsFinite(saved.vTurretAngles) || !IsFinite(saved.vWheelAngles) || !IsFinite(saved.vVelocity) ||
          !std::isfinite(saved.fTargetYaw)) {
        continue;
      }
      S_GIMMICK_CART& cart = m_apCarts[k][c];
      cart.m_vTarget = saved.vTarget;
      cart.m_vPosition = saved.vPosition;
      cart.m_vTurretAngles = saved.vTurretAngles;
      cart.m_vWheelAngles = saved.vWheelAngles;
      cart.m_vVelocity = saved.vVelocity;
      cart.m_nState = saved.dwState;
      cart.m_nTimer = static_cast<int32_t>(saved.dwTimer);
      cart.m_nRouteIndex = saved.dwLeg;
      cart.m_fTargetYaw = saved.fTargetYaw;
      cart.m_nStopWait = static_cast<int32_t>(saved.dwStopWait);
    }
  }

  // 13. Hazard: an ended hazard is quiet again. Its looping sound is not restarted.
  if (m_nHazardCount != 0 && m_pHazard != nullptr) {
    const float fAmplitude = WordToFloat(save.adwHazard[3]);
    const float fDrift = WordToFloat(save.adwHazard[4]);
    if (save.adwHazard[0] <= 10 && save.adwHazard[1] <= 10 && save.adwHazard[2] <= 3 && std::isfinite(fAmplitude) &&
        std::isfinite(fDrift)) {
      S_GIMMICK_HAZARD& hazard = *m_pHazard;
      hazard.m_nState = save.adwHazard[0];
      hazard.m_nPrevState = save.adwHazard[1];
      hazard.m_nLevel = save.adwHazard[2];
      hazard.m_fAmplitude = fAmplitude;
      hazard.m_fDriftAmplitude = fDrift;
      hazard.m_nCounter = save.adwHazard[5];
      hazard.m_anSaved[0] = save.adwHazard[6];
      hazard.m_anSaved[1] = save.adwHazard[7];
      if (hazard.m_nState == 10) {
        if (hazard.m_pTexAnim != nullptr) hazard.m_pTexAnim->SetSpeedScale(0.0f);
        hazard.m_nCounter = 0;
        hazard.m_fAmplitude = 0.0f;
        hazard.m_fDriftAmplitude = 0.0f;
        StopOpeningMover(hazard.m_pMover);
      }
    }
  }

  // 14. Volley block.
  if (m_pVolley != nullptr) {
    const float fSweep = WordToFloat(save.adwVolley[2]);
    if (save.adwVolley[0] <= 2 && std::isfinite(fSweep) && AllFinite(save.avLaunchPosition) &&
        AllFinite(save.avLaunchDirection)) {
      S_GIMMICK_VOLLEY& volley = *m_pVolley;
      volley.m_fSweep = fSweep;
      volley.m_nState = save.adwVolley[0];
      volley.m_nCounter = save.adwVolley[1];
      for (uint32_t i = 0; i < S_GIMMICK_SAVE::kLaunchers; ++i) {
        volley.m_avPosition[i] = save.avLaunchPosition[i];
        volley.m_avDirection[i] = save.avLaunchDirection[i];
      }
      for (S_COLL_PIECE* pLauncher : volley.m_apLaunchers) WriteSide(pLauncher, save.adwVolley[3]);
    }
  }

  // 15. Variant selectors (their objects keep the kind words the stage start gave).
  for (uint32_t i = 0; i < Kept(m_nVariantCount, m_pVariants, S_GIMMICK_SAVE::kVariants); ++i) {
    if (save.aVariant[i].dwState > 2) continue;
    m_pVariants[i].m_nState = save.aVariant[i].dwState;
    m_pVariants[i].m_nVariant = static_cast<int32_t>(save.aVariant[i].dwVariant);
  }
}
