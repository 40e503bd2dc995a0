// Destructible objects, movers, appearing objects, group switches, variant
// selectors, base switches and the water level: each record keeps one small state,
// a command asks for a change and the frame step finishes it.
#include <algorithm>
#include <cstdint>

#include "stage/collision/cell_maps.h"
#include "stage/managers/stage_base_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_scene.h"
#include "stage/world/stage_water_surface.h"

namespace {

// Destructible object states.
enum : uint32_t { kBreakableRestore = 0, kBreakableStanding = 1, kBreakableBroken = 2 };
// Mover states follow the object's motion states.
enum : uint32_t { kMoverClosed = 0, kMoverOpening = 1, kMoverOpen = 2, kMoverClosing = 3 };
// Appearing object states.
enum : uint32_t { kAppearHidden = 0, kAppearShown = 1 };
// Group switch and base switch states.
enum : uint32_t { kSwitchIdle = 0, kSwitchOnRequested = 1, kSwitchOn = 2, kSwitchOffRequested = 3, kSwitchOff = 4 };
// Variant selector states.
enum : uint32_t { kVariantIdle = 0, kVariantChosen = 1, kVariantApplied = 2 };
// Water modes.
enum : uint32_t { kWaterLow = 0, kWaterRising = 1, kWaterHigh = 2, kWaterFalling = 3 };

// The gimmick index a placed object carries for group 0x44 and 0x4d.
bool HasIndex(const S_COLL_PIECE* pObject, uint32_t n) {
  // The sign test must come before the cast: an index of -1 would turn into 4294967295 and could
  // match an n of that value, so objects with a negative index answer to no number.
  return pObject->nGimmickIndex >= 0 && static_cast<uint32_t>(pObject->nGimmickIndex) == n;
}

// Calls f with a pointer into the scene's own array, so a callback can change the object in place.
// Without a scene or an object array f is not called at all, and callers get no sign of that.
template <typename F>
void ForEachPlacedObject(F&& f) {
  CStageScene* pScene = CStageScene::Get();
  if (pScene == nullptr || pScene->m_pPlacedObjects == nullptr) return;
  for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) f(&pScene->m_pPlacedObjects[i]);
}

// The world box of a water surface from its local box and matrix, with its centre and
// its size (the larger of its x and z extents).
void UpdateWaterSurfaceBounds(S_STAGE_WATER_SURFACE* pSurface) {
  const S_VECTOR4& lo = pSurface->vLocalMin;
  const S_VECTOR4& hi = pSurface->vLocalMax;
  S_VECTOR4 vMin{}, vMax{};
  // The bits of c pick the corner: bit 0 takes the high x, bit 1 the high y, bit 2 the high z, so
  // c = 5 is (hi.x, lo.y, hi.z). All eight are needed because a rotated box can have its world
  // extremes at corners other than lo and hi.
  for (int c = 0; c < 8; ++c) {
    const S_VECTOR4 vCorner{(c & 1) ? hi.x : lo.x, (c & 2) ? hi.y : lo.y, (c & 4) ? hi.z : lo.z, 1.0f};
    S_VECTOR4 v;
    Vec4Transform(&v, &pSurface->mtxWorld, &vCorner);
    // The first corner seeds both bounds. Starting from the zeroed vectors instead would stretch
    // each box to include the world origin.
    if (c == 0) {
      vMin = vMax = v;
      continue;
    }
    vMin = {std::min(vMin.x, v.x), std::min(vMin.y, v.y), std::min(vMin.z, v.z), 1.0f};
    vMax = {std::max(vMax.x, v.x), std::max(vMax.y, v.y), std::max(vMax.z, v.z), 1.0f};
  }
  vMin.w = vMax.w = 1.0f;
  S_WATER_REGION& region = pSurface->region;
  region.vMin = vMin;
  region.vMax = vMax;
  region.vCentre = {(vMin.x + vMax.x) * 0.5f, (vMin.y + vMax.y) * 0.5f, (vMin.z + vMax.z) * 0.5f, 1.0f};
  // A surface 300 wide in x and 500 deep in z gets the size 500; the height plays no part.
  region.fSize = std::max(vMax.x - vMin.x, vMax.z - vMin.z);
}

// Moves every water surface of the stage (one per water record) up by fShift.
void ShiftWaterSurfaces(float fShift) {
  CStageScene* pScene = CStageScene::Get();
  const COplw* pWater = COplw::Get();
  if (pScene == nullptr || pScene->m_pWaterSurfaces == nullptr || pWater == nullptr) return;
  for (uint32_t i = 0; i < pWater->m_nWaterCount; ++i) {
    S_STAGE_WATER_SURFACE& surface = pScene->m_pWaterSurfaces[i];
    surface.vPosition.y += fShift;
    // The matrix has to be rebuilt from the new position before the bounds are taken, since these
    // are computed from mtxWorld and would otherwise stay at the old height.
    ComposeRotateTranslate(&surface.mtxWorld, &surface.vRotation, &surface.vPosition);
    UpdateWaterSurfaceBounds(&surface);
  }
}

// Shows the group-0x43 objects of one water level and removes the other level's:
// objects whose type starts in state nShown stand, those in state nHidden leave.
void SwapWaterObjects(int32_t nShown, int32_t nHidden) {
  ForEachPlacedObject([&](S_COLL_PIECE* pObject) {
    if (pObject->nGimmickGroup != static_cast<int32_t>(kGimmickWaterLevel)) return;
    const S_OPL_TYPE* pType = GetStageObjectType(pObject);
    // An object without a type counts as start state 0. The callers pass only 1 and 2, so such an
    // object, like one with any other start state, keeps its present kind.
    const int32_t nStart = pType != nullptr ? pType->startState : 0;
    if (nStart == nHidden) pObject->dwKind = kStageKindRemoved;
    if (nStart == nShown) pObject->dwKind = kStageKindStanding;
  });
}

}  // namespace

// ---- Destructible objects ----

void CStageGimmickManager::StepBreakables() {
  if (m_pBreakables == nullptr) return;
  for (uint32_t i = 0; i < m_nBreakableCount; ++i) {
    S_GIMMICK_SWITCH& rec = m_pBreakables[i];
    if (rec.m_pObject == nullptr) continue;
    // The branches are exclusive, so a record in the restore state becomes standing in this frame
    // and has its hit points looked at in the next frame at the earliest.
    if (rec.m_nState == kBreakableRestore) {
      if (rec.m_pObject->dwDamageState != 0) RestoreStageObject(rec.m_pObject);
      rec.m_nState = kBreakableStanding;
    } else if (rec.m_nState == kBreakableStanding) {
      // Catches objects destroyed by damage rather than by command. Anything below one full point
      // counts as broken, so 0.5 left is already enough; an object without a group entry can only
      // be broken through RunBreakable.
      if (rec.m_pObject->pGroup != nullptr && rec.m_pObject->pGroup->fHitPoints < 1.0f) rec.m_nState = kBreakableBroken;
    }
  }
}

// Command 0 breaks a standing object and command 1 restores a broken one, both at once. The result
// is true only if the state changed, so repeating a command returns false.
bool CStageGimmickManager::RunBreakable(uint32_t a, uint32_t b) {
  if (m_pBreakables == nullptr || a >= m_nBreakableCount) return false;
  S_GIMMICK_SWITCH& rec = m_pBreakables[a];
  if (rec.m_pObject == nullptr) return false;
  if (b == 0 && rec.m_nState == kBreakableStanding) {
    BreakStageObject(rec.m_pObject);
    rec.m_nState = kBreakableBroken;
    return true;
  }
  if (b == 1 && rec.m_nState == kBreakableBroken) {
    RestoreStageObject(rec.m_pObject);
    // The record goes to the restore state, not straight to standing: TestBreakable answers true
    // for b = 1 in this state, and StepBreakables then moves it on to standing.
    rec.m_nState = kBreakableRestore;
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestBreakable(uint32_t a, uint32_t b) const {
  if (m_pBreakables == nullptr || a >= m_nBreakableCount) return false;
  const uint32_t nState = m_pBreakables[a].m_nState;
  return (b == 0 && nState == kBreakableBroken) || (b == 1 && nState == kBreakableRestore);
}

// ---- Movers ----

void CStageGimmickManager::StepMovers() {
  if (m_pMovers == nullptr) return;
  for (uint32_t i = 0; i < m_nMoverCount; ++i) {
    S_GIMMICK_SWITCH& rec = m_pMovers[i];
    if (rec.m_pObject == nullptr) continue;
    // The object's own motion decides when the move is over; the record only follows it. Until
    // then the record stays in opening or closing, and RunMover refuses every command.
    if (rec.m_nState == kMoverOpening && rec.m_pObject->dwMotionState == kStageMotionOpen) rec.m_nState = kMoverOpen;
    if (rec.m_nState == kMoverClosing && rec.m_pObject->dwMotionState == kStageMotionClosed)
      rec.m_nState = kMoverClosed;
  }
}

// Commands 0 and 1 open and close at once and skip the moving states; 2 and 3 start a motion that
// StepMovers completes. Opening needs a fully closed mover and closing a fully open one.
bool CStageGimmickManager::RunMover(uint32_t a, uint32_t b) {
  if (m_pMovers == nullptr || a >= m_nMoverCount) return false;
  S_GIMMICK_SWITCH& rec = m_pMovers[a];
  if (rec.m_pObject == nullptr) return false;
  switch (b) {
    case 0:
      if (rec.m_nState != kMoverClosed) return false;
      SetStageObjectOpen(rec.m_pObject);
      rec.m_nState = kMoverOpen;
      return true;
    case 1:
      if (rec.m_nState != kMoverOpen) return false;
      SetStageObjectClosed(rec.m_pObject);
      rec.m_nState = kMoverClosed;
      return true;
    case 2:
      if (rec.m_nState != kMoverClosed) return false;
      BeginStageObjectMotion(rec.m_pObject, false);
      rec.m_nState = kMoverOpening;
      return true;
    case 3:
      if (rec.m_nState != kMoverOpen) return false;
      BeginStageObjectMotion(rec.m_pObject, true);
      rec.m_nState = kMoverClosing;
      return true;
    default: return false;
  }
}

bool CStageGimmickManager::TestMover(uint32_t a, uint32_t b) const {
  if (m_pMovers == nullptr || a >= m_nMoverCount) return false;
  const uint32_t nState = m_pMovers[a].m_nState;
  // The instant and the animated command share one end state, so the test for 2 turns true only
  // when the motion has finished, not when it starts.
  if (b == 0 || b == 2) return nState == kMoverOpen;
  if (b == 1 || b == 3) return nState == kMoverClosed;
  return false;
}

// ---- Appearing objects ----

bool CStageGimmickManager::RunAppear(uint32_t a, uint32_t b) {
  // There is no frame step for these records: the object's kind and the state change together
  // here, so TestAppear is true right after a successful command.
  if (m_pAppear == nullptr || a >= m_nAppearCount) return false;
  S_GIMMICK_SWITCH& rec = m_pAppear[a];
  if (rec.m_pObject == nullptr) return false;
  if (b == 0 && rec.m_nState == kAppearHidden) {
    rec.m_pObject->dwKind = kStageKindStanding;
    rec.m_nState = kAppearShown;
    return true;
  }
  if (b == 1 && rec.m_nState == kAppearShown) {
    rec.m_pObject->dwKind = kStageKindRemoved;
    rec.m_nState = kAppearHidden;
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestAppear(uint32_t a, uint32_t b) const {
  if (m_pAppear == nullptr || a >= m_nAppearCount) return false;
  const uint32_t nState = m_pAppear[a].m_nState;
  return (b == 0 && nState == kAppearShown) || (b == 1 && nState == kAppearHidden);
}

// ---- Group switches ----

void CStageGimmickManager::StepGroupSwitches() {
  if (m_pGroupSwitches == nullptr) return;
  for (uint32_t i = 0; i < m_nGroupSwitchCount; ++i) {
    // A reference, so that the assignment after the object walk changes the stored state. The
    // record's position i is also the index that objects must carry to belong to this switch.
    uint32_t& nState = m_pGroupSwitches[i];
    if (nState != kSwitchOnRequested && nState != kSwitchOffRequested) continue;
    const uint32_t dwSwitch = nState == kSwitchOnRequested ? 1 : 0;
    ForEachPlacedObject([&](S_COLL_PIECE* pObject) {
      if (pObject->nGimmickGroup == static_cast<int32_t>(kGimmickGroupSwitch) && HasIndex(pObject, i))
        SetPlacedObjectEffectSwitch(pObject, dwSwitch);
    });
    // The request is closed once, after the walk over all objects, and also when no object
    // matched. Setting it inside the walk would leave it unset for a switch without objects.
    nState = nState == kSwitchOnRequested ? kSwitchOn : kSwitchOff;
  }
}

bool CStageGimmickManager::RunGroupSwitch(uint32_t a, uint32_t b) {
  if (m_pGroupSwitches == nullptr || a >= m_nGroupSwitchCount) return false;
  uint32_t& nState = m_pGroupSwitches[a];
  // On is accepted only from idle and off only from on. A switch that has reached kSwitchOff
  // therefore takes neither command again.
  if (b == 0 && nState == kSwitchIdle) {
    nState = kSwitchOnRequested;
    return true;
  }
  if (b == 1 && nState == kSwitchOn) {
    nState = kSwitchOffRequested;
    return true;
  }
  return false;
}

bool CStageGimmickManager::TestGroupSwitch(uint32_t a, uint32_t b) const {
  if (m_pGroupSwitches == nullptr || a >= m_nGroupSwitchCount) return false;
  const uint32_t nState = m_pGroupSwitches[a];
  return (b == 0 && nState == kSwitchOn) || (b == 1 && nState == kSwitchOff);
}

// ---- Variant selectors ----

bool CStageGimmickManager::RunVariant(uint32_t a, uint32_t b) {
  if (m_pVariants == nullptr) return true;
  // Both limits apply: only the used records hold entries, and the used count is not trusted to
  // stay within the array's size.
  for (uint32_t i = 0; i < m_nVariantUsed && i < m_nVariantCount; ++i) {
    S_GIMMICK_VARIANT& rec = m_pVariants[i];
    // One command marks every idle record whose object has index a, so several alternatives are
    // chosen for together. A record already chosen or applied keeps its first choice.
    if (rec.m_pObject == nullptr || rec.m_nState != kVariantIdle || !HasIndex(rec.m_pObject, a)) continue;
    rec.m_nState = kVariantChosen;
    rec.m_nVariant = static_cast<int32_t>(b);
  }
  return true;
}

bool CStageGimmickManager::TestVariant(uint32_t, uint32_t b) const {
  if (m_pVariants == nullptr) return true;
  for (uint32_t i = 0; i < m_nVariantUsed && i < m_nVariantCount; ++i) {
    const S_GIMMICK_VARIANT& rec = m_pVariants[i];
    // The answer is false as long as a choice of b still waits for StepVariants, in whichever
    // record it stands. With nothing waiting it is true, even if b was never chosen.
    if (rec.m_nState == kVariantChosen && rec.m_nVariant == static_cast<int32_t>(b)) return false;
  }
  return true;
}

void CStageGimmickManager::StepVariants() {
  if (m_pVariants == nullptr) return;
  for (uint32_t i = 0; i < m_nVariantUsed && i < m_nVariantCount; ++i) {
    S_GIMMICK_VARIANT& rec = m_pVariants[i];
    if (rec.m_nState != kVariantChosen || rec.m_pObject == nullptr) continue;
    const S_OPL_TYPE* pType = GetStageObjectType(rec.m_pObject);
    const int32_t nVariant = pType != nullptr ? pType->variantNumber : 0;
    // Choices count from 0 and type numbers from 1: choice 2 leaves the object with variantNumber
    // 3 standing and removes the others. An object without a type has number 0, compares as -1 and
    // is removed for a choice of 0 or more.
    rec.m_pObject->dwKind = rec.m_nVariant == nVariant - 1 ? kStageKindStanding : kStageKindRemoved;
    rec.m_nState = kVariantApplied;
  }
}

// ---- Base switches ----

S_GIMMICK_BASE_SWITCH* CStageGimmickManager::FindBaseSwitch(uint32_t nBase) const {
  static constexpr uint32_t kStage7Bases[] = {6, 7, 8};
  static constexpr uint32_t kStage13Bases[] = {3, 6};
  if (m_pBaseSwitches == nullptr) return nullptr;
  // Record 0 is the starting value, which stage 4 uses for any base. In stage 7 base 8 sits at
  // position 2 of its list and gets record 2; a base that is not in the list keeps record 0.
  uint32_t nRecord = 0;
  auto find = [&](const auto& aBases) {
    for (uint32_t i = 0; i < std::size(aBases); ++i)
      if (aBases[i] == nBase) nRecord = i;
  };
  switch (m_nStage) {
    case 4: break;
    case 7: find(kStage7Bases); break;
    case 13: find(kStage13Bases); break;
    default: return nullptr;
  }
  return nRecord < m_nBaseSwitchCount ? &m_pBaseSwitches[nRecord] : nullptr;
}

bool CStageGimmickManager::RunBaseSwitch(uint32_t nBase, uint32_t b) {
  S_GIMMICK_BASE_SWITCH* pRec = FindBaseSwitch(nBase);
  if (pRec == nullptr) return false;
  if (b == 0 && pRec->m_nState == kSwitchIdle) {
    pRec->m_nState = kSwitchOnRequested;
    // The base is stored with the request because StepBaseSwitches sees only the record and could
    // not work the base out from its position.
    pRec->m_nBase = nBase;
    return true;
  }
  if (b == 1 && pRec->m_nState == kSwitchOn) {
    pRec->m_nState = kSwitchOffRequested;
    pRec->m_nBase = nBase;
    return true;
  }
  return false;
}

void CStageGimmickManager::StepBaseSwitches() {
  if (m_pBaseSwitches == nullptr) return;
  CStageBaseManager* pBases = CStageBaseManager::Get();
  for (uint32_t i = 0; i < m_nBaseSwitchCount; ++i) {
    S_GIMMICK_BASE_SWITCH& rec = m_pBaseSwitches[i];
    if (rec.m_nState != kSwitchOnRequested && rec.m_nState != kSwitchOffRequested) continue;
    const bool bOn = rec.m_nState == kSwitchOnRequested;
    if (pBases != nullptr) pBases->SetBaseEnabled(rec.m_nBase, bOn);
    // The state moves on even when there is no base manager, so a request is handled once and not
    // retried in later frames.
    rec.m_nState = bOn ? kSwitchOn : kSwitchOff;
  }
}

// ---- Water level ----

bool CStageGimmickManager::RunWaterLevel(uint32_t b) {
  if (m_bWaterLevel == 0) return false;
  if (b == 0 && m_nWaterMode == kWaterLow) {
    m_nWaterMode = kWaterRising;
  } else if (b == 1 && m_nWaterMode == kWaterHigh) {
    m_nWaterMode = kWaterFalling;
  } else {
    return false;
  }
  // Published already at the request, so readers of the global see the rising or falling mode
  // before the frame step moves the water.
  PublishWaterLevel();
  return true;
}

bool CStageGimmickManager::TestWaterLevel(uint32_t b) const {
  if (m_bWaterLevel == 0) return false;
  return (b == 0 && m_nWaterMode == kWaterHigh) || (b == 1 && m_nWaterMode == kWaterLow);
}

void CStageGimmickManager::StepWaterLevel() {
  if (m_nWaterMode == kWaterRising) {
    // The whole shift happens in one frame, and falling applies the same amount negated. With a
    // shift of 200 a surface at height 100 goes to 300 and back to 100.
    ShiftWaterSurfaces(m_fWaterShift);
    SwapWaterObjects(1, 2);
    m_nWaterMode = kWaterHigh;
  } else if (m_nWaterMode == kWaterFalling) {
    ShiftWaterSurfaces(-m_fWaterShift);
    SwapWaterObjects(2, 1);
    m_nWaterMode = kWaterLow;
  } else {
    // In a resting mode nothing has changed, so the global is not written again.
    return;
  }
  PublishWaterLevel();
}

void CStageGimmickManager::PublishWaterLevel() const {
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{m_bWaterLevel, static_cast<int32_t>(m_nWaterMode)};
}
