/*
 * Keeps the records for a stage's moving and destructible objects and drives them from set-up to
 * teardown. Allocate sizes one zeroed block per kind, from object counts and the stage number, and
 * must run before RegisterObject, which sorts each placed object into a record. Update then steps
 * the records, while RunCommand and TestCommand route numbered commands and queries to the method
 * for a kind. The life and side accessors go through the registered objects to their shared group
 * entries. A null block pointer means the stage lacks that kind, so most paths test the pointer as
 * well as the index.
 */
#include "stage/managers/stage_gimmick_manager.h"

#include <bit>
#include <cstdio>

#include "battle/core/game_mode_state.h"
#include "stage/collision/cell_maps.h"
#include "stage/collision/coll_segment.h"
#include "stage/managers/tex_animation_object.h"
#include "stage/world/opl.h"
#include "stage/world/stage_heap_object.h"

namespace {

CStageGimmickManager* g_pStageGimmickManager = nullptr;

// Every record starts zeroed: state 0 is each kind's start.
template <typename T>
T* AllocateBlock(uint32_t nCount, bool& bAll) {
  // A null result counts as a failure only when records were asked for. A kind the stage lacks has
  // a count of 0 and leaves bAll as it was, so one flag can gather the outcome of many calls.
  T* p = AllocateZeroedStageArray<T>(nCount);
  if (p == nullptr && nCount != 0) bAll = false;
  return p;
}

// Only reports: the caller returns afterwards and the object stays out of the gimmick records. The
// object is dereferenced, so it must not be null; RegisterObject has already tested that.
void Refuse(const S_COLL_PIECE* pObject, const char* pszWhy) {
  std::fprintf(stderr, "stage gimmicks: object of type %u (group 0x%x, number %d) refused: %s\n", pObject->dwType,
               static_cast<unsigned>(pObject->nGimmickGroup), pObject->nGimmickIndex, pszWhy);
}

bool IsShipRole(int32_t r) {
  // Role 0x0f falls between the two ranges on purpose of the sorting below, where it marks the
  // vessel's hull; 0x12 to 0x14 are likewise left to the gates.
  return r == 8 || (r >= 0x0a && r <= 0x0e) || r == 0x29 || (r >= 0x15 && r <= 0x24);
}

}  // namespace

CStageGimmickManager* CStageGimmickManager::Create() { return CreateStageSingleton(g_pStageGimmickManager); }
CStageGimmickManager* CStageGimmickManager::Get() { return g_pStageGimmickManager; }
// Deleting null is harmless, so a second call does nothing. Clearing the pointer makes Get return
// null instead of a dead manager.
void CStageGimmickManager::Destroy() {
  delete g_pStageGimmickManager;
  g_pStageGimmickManager = nullptr;
}

CStageGimmickManager::CStageGimmickManager() = default;
CStageGimmickManager::~CStageGimmickManager() {
  Release();
  // The cell maps stop reading a water level that no longer exists.
  g_StageWaterLevel = S_STAGE_WATER_LEVEL{};
}

bool CStageGimmickManager::Allocate(uint32_t nStage, const S_STAGE_OBJECT_COUNTS& counts) {
  // Frees the previous stage's blocks before the counts change, because Release walks the old
  // hazard block using the old m_nHazardCount. Release leaves the guardian pointer alone, so it is
  // cleared separately.
  Release();
  m_pGuardian = nullptr;
  m_nGateCount = counts.dwGates;
  // The vessel count is reduced to a yes or no, and any ship at all brings the full set of
  // kShipCount records. With dwGimmickShips at 1, m_nShipCount still becomes kShipCount, which is
  // why other code can use either as the bound once ships exist.
  m_nVesselCount = counts.dwVessels != 0 ? 1 : 0;
  m_nShipCount = counts.dwGimmickShips != 0 ? kShipCount : 0;
  m_nTurretCount = counts.dwTurrets;
  m_anCartCount[0] = counts.dwCartsA;
  m_anCartCount[1] = counts.dwCartsB;
  m_nHazardCount = counts.dwHazards;
  m_nAppearCount = counts.dwAppearing;
  m_nMoverCount = counts.dwMovers;
  m_nBreakableCount = counts.dwDestructibles;
  m_nVariantCount = counts.dwVariants;
  m_nMarkerCount = 0;
  m_nGroupSwitchCount = 0;
  m_nBaseSwitchCount = 0;
  m_bWaterLevel = 0;
  m_nWaterMode = 0;
  m_fWaterShift = 0.0f;
  bool bVolley = false;
  // These kinds are sized by stage number, not by the object counts. Stage 13, for example, gets 8
  // markers, 1 group switch and 2 base switches, while stage 2 gets only a water level with a
  // shift of 400. Stages not listed keep the zeros set above.
  switch (nStage) {
    case 0: m_nMarkerCount = 2; break;
    case 2: m_bWaterLevel = 1, m_fWaterShift = 400.0f; break;
    case 4: m_nBaseSwitchCount = 1; break;
    case 5: m_nGroupSwitchCount = 1; break;
    case 7: m_nGroupSwitchCount = 3, m_nBaseSwitchCount = 3; break;
    case 12: m_bWaterLevel = 1, m_fWaterShift = 500.0f; break;
    case 13: m_nMarkerCount = 8, m_nGroupSwitchCount = 1, m_nBaseSwitchCount = 2; break;
    case 16: bVolley = true; break;
    default: break;
  }

  // A failed block does not stop the others from being tried. The caller gets false at the end,
  // and the blocks that were obtained stay in place until Release.
  bool bAll = true;
  m_pGates = AllocateBlock<S_GIMMICK_GATE>(m_nGateCount, bAll);
  m_pVessel = AllocateBlock<S_GIMMICK_VESSEL>(m_nVesselCount, bAll);
  m_pShips = AllocateBlock<S_GIMMICK_SHIP>(m_nShipCount, bAll);
  m_pTurrets = AllocateBlock<S_GIMMICK_TURRET>(m_nTurretCount, bAll);
  for (uint32_t k = 0; k < kCartBlockCount; ++k) m_apCarts[k] = AllocateBlock<S_GIMMICK_CART>(m_anCartCount[k], bAll);
  m_pHazard = AllocateBlock<S_GIMMICK_HAZARD>(m_nHazardCount, bAll);
  m_pAppear = AllocateBlock<S_GIMMICK_SWITCH>(m_nAppearCount, bAll);
  m_pMovers = AllocateBlock<S_GIMMICK_SWITCH>(m_nMoverCount, bAll);
  m_pBreakables = AllocateBlock<S_GIMMICK_SWITCH>(m_nBreakableCount, bAll);
  m_pMarkers = AllocateBlock<S_GIMMICK_MARKER>(m_nMarkerCount, bAll);
  m_pGroupSwitches = AllocateBlock<uint32_t>(m_nGroupSwitchCount, bAll);
  m_pBaseSwitches = AllocateBlock<S_GIMMICK_BASE_SWITCH>(m_nBaseSwitchCount, bAll);
  m_pVariants = AllocateBlock<S_GIMMICK_VARIANT>(m_nVariantCount, bAll);
  // This block has no count of its own; a non-null m_pVolley is the only sign that the stage has
  // one.
  if (bVolley) m_pVolley = AllocateBlock<S_GIMMICK_VOLLEY>(1, bAll);
  // The marked movers know their own numbers.
  if (m_pMarkers != nullptr)
    for (uint32_t i = 0; i < m_nMarkerCount; ++i) m_pMarkers[i].m_nIndex = i;

  m_nStage = nStage;
  m_nVariantUsed = 0;
  // Has to follow the assignments above, so that what is published belongs to the new stage and
  // not the last one.
  PublishWaterLevel();
  if (!bAll) std::fprintf(stderr, "stage gimmicks: a gimmick block could not be had\n");
  return bAll;
}

// The tests run from most to least specific and the first match claims the object, so their order
// matters: a gate role wins over any dwType, and the group alone decides only for what is left.
// Some mismatches return silently because the object simply is not a gimmick part; others are
// reported through Refuse.
void CStageGimmickManager::RegisterObject(S_COLL_PIECE* pObject) {
  if (pObject == nullptr) return;
  // An object without a type entry gets kind 0 and role 0, so it can still be claimed by its
  // dwType or its group.
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  const int32_t k = pType != nullptr ? pType->kind : 0;
  const int32_t r = pType != nullptr ? pType->role : 0;
  const uint32_t t = pObject->dwType;
  const int32_t G = pObject->nGimmickGroup;
  // The cast turns a negative number into a huge one, so -1 becomes 4294967295 and fails each
  // upper-bound test below without a separate check for negatives.
  const auto N = static_cast<uint32_t>(pObject->nGimmickIndex);

  // 1. Gate parts.
  if (k == 6 || r == 0x12 || r == 0x13 || r == 0x14) {
    // A wrong group or a number beyond kGateCapacity is passed over in silence. A number within
    // the capacity but past this stage's count is reported, since the object asks for a gate that
    // was not allocated.
    if (G != static_cast<int32_t>(kGimmickGate) || N >= kGateCapacity) return;
    if (m_pGates == nullptr || N >= m_nGateCount) return Refuse(pObject, "no such gate");
    if (!RegisterGateObject(pObject, N)) Refuse(pObject, "no gate slot for it");
    return;
  }
  // 2. Ship parts and attached objects.
  if (t == 3 || IsShipRole(r)) {
    // Testing N against kShipCount is enough to keep it inside the block, because m_pShips is
    // allocated with exactly that many records or none.
    if (G != static_cast<int32_t>(kGimmickShip) || N >= kShipCount) return;
    if (m_pShips == nullptr) return Refuse(pObject, "the stage has no ships");
    if (!RegisterShipObject(pObject, N)) Refuse(pObject, "no room on the ship");
    return;
  }
  // 3. The large vessel.
  if (t == 4 || r == 0x0f || r == 0x2a) {
    // There is one vessel at most, so the object's number is not looked at.
    if (G != static_cast<int32_t>(kGimmickVessel)) return;
    if (m_pVessel == nullptr) return Refuse(pObject, "the stage has no vessel");
    // dwType takes priority over role: type 4 is an attached object whatever its role. Of the
    // rest, role 0x0f is the hull and what remains here can only be role 0x2a.
    bool bDone = t == 4 ? RegisterVesselAttached(pObject)
                        : (r == 0x0f ? RegisterVesselHull(pObject) : RegisterVesselPart(pObject));
    if (!bDone) Refuse(pObject, "no room on the vessel");
    return;
  }
  // 4. Turrets.
  if (t == 5) {
    if (G != static_cast<int32_t>(kGimmickTurret) || m_pTurrets == nullptr || N >= m_nTurretCount) return;
    if (!RegisterTurretObject(pObject, N)) Refuse(pObject, "no room for the turret");
    return;
  }
  // 5. Cart bodies, turrets and wheels.
  if (t == 6 || t == 7 || t == 8) {
    if (G != static_cast<int32_t>(kGimmickCartA) && G != static_cast<int32_t>(kGimmickCartB)) return;
    // Maps the two cart groups to block 0 and block 1, which relies on kGimmickCartB being
    // kGimmickCartA plus one. The life helpers further down use the same subtraction.
    const uint32_t nBlock = static_cast<uint32_t>(G) - kGimmickCartA;
    if (m_apCarts[nBlock] == nullptr || N >= m_anCartCount[nBlock]) return;
    if (!RegisterCartObject(pObject, nBlock, N)) Refuse(pObject, "no room for the cart part");
    return;
  }
  // 6. The hazard's surface.
  if (t == 9) {
    // Neither group nor number is checked for this type; having a hazard block is the only
    // condition.
    if (m_pHazard == nullptr) return;
    if (!RegisterHazardSurface(pObject)) Refuse(pObject, "the hazard surface could not be set up");
    return;
  }
  // 7. The guardian and the volley launchers.
  if (t == 11) {
    // One pointer serves the whole stage, so a later object of this type replaces the earlier one.
    // It is stored even without a hazard block, and the life helpers test that block before using
    // it.
    m_pGuardian = pObject;
    return;
  }
  if (t == 10) {
    if (m_pVolley == nullptr) return Refuse(pObject, "the stage has no volley block");
    if (!RegisterVolleyLauncher(pObject)) Refuse(pObject, "all six volley launchers are taken");
    return;
  }
  // 8. By group.
  switch (G) {
    case kGimmickMover:
      // A mover group object of another kind is not refused here. It leaves the switch and can
      // still be taken as the hazard's moving part, which needs kind 18.
      if (k != 20) break;
      if (m_pMovers == nullptr || N >= m_nMoverCount) return Refuse(pObject, "mover number out of range");
      // The number picks the record, so two objects with the same number leave only the later one
      // registered. The appearing and destructible objects work the same way.
      m_pMovers[N].m_pObject = pObject;
      return;
    case kGimmickAppear:
      if (m_pAppear == nullptr || N >= m_nAppearCount) return Refuse(pObject, "appearing object number out of range");
      m_pAppear[N].m_pObject = pObject;
      return;
    case kGimmickBreakable:
      if (m_pBreakables == nullptr || N >= m_nBreakableCount)
        return Refuse(pObject, "destructible object number out of range");
      m_pBreakables[N].m_pObject = pObject;
      return;
    case kGimmickMarker:
      if (m_pMarkers == nullptr || N >= m_nMarkerCount) return Refuse(pObject, "marked mover number out of range");
      if (!RegisterMarkerObject(pObject, N)) Refuse(pObject, "no slot in the marked mover");
      return;
    case kGimmickVariant:
      if (m_pVariants == nullptr || m_nVariantUsed >= m_nVariantCount)
        return Refuse(pObject, "no room for another variant selector");
      // Variant selectors are filled in order of registration, not by the object's own number. The
      // first one registered gets record 0, and m_nVariantUsed goes back to 0 in Allocate.
      m_pVariants[m_nVariantUsed++] = S_GIMMICK_VARIANT{pObject, 0, 0};
      return;
    default: break;
  }
  if (r == 0x28 && k == 18) {
    if (m_pHazard == nullptr) return Refuse(pObject, "the stage has no hazard for its moving part");
    if (!RegisterHazardMover(pObject)) Refuse(pObject, "the hazard's moving part could not be set");
  }
}

bool CStageGimmickManager::Update() {
  // While the battle-over flag is set, these commands are sent again on each update. They go out
  // before the step calls, so the steps of this same update already see their effect. The 0 is
  // ignored, as these kinds take only the last argument.
  if (GetGameModeState().TestFlags(kGameModeFlagBattleOver)) {
    RunCommand(kGimmickTurret, 0, 1);
    RunCommand(kGimmickHazard, 0, 1);
    RunCommand(kGimmickCartA, 0, 1);
    RunCommand(kGimmickCartB, 0, 1);
  }
  if (m_pGates != nullptr)
    for (uint32_t i = 0; i < m_nGateCount; ++i) StepGate(i);
  // The vessel is stepped after the ships and only on stages that have them, so a vessel without
  // ships is not moved from here.
  if (m_nShipCount != 0 && m_pShips != nullptr) {
    for (uint32_t s = 0; s < kShipCount; ++s) StepShip(s, kShipSpeed);
    if (m_nVesselCount != 0 && m_pVessel != nullptr) StepVessel();
  }
  if (m_pTurrets != nullptr)
    for (uint32_t i = 0; i < m_nTurretCount; ++i) StepTurret(i);
  for (uint32_t k = 0; k < kCartBlockCount; ++k)
    if (m_apCarts[k] != nullptr)
      for (uint32_t i = 0; i < m_anCartCount[k]; ++i) StepCart(k, i, m_fCartSpeed);
  if (m_pHazard != nullptr) StepHazard();
  // The movers, breakables, markers, switches and variants are stepped without a pointer test
  // here, so their step methods are entered on every stage.
  StepMovers();
  StepBreakables();
  if (m_bWaterLevel != 0) StepWaterLevel();
  if (m_pVolley != nullptr) StepVolley();
  StepMarkers();
  StepGroupSwitches();
  StepBaseSwitches();
  StepVariants();
  return true;
}

// Frees the records but not the stage objects they point to, which are not owned here. The counts
// are left unchanged, so GetValue goes on reporting them until the next Allocate.
void CStageGimmickManager::Release() {
  FreeStageArray(m_pVolley);
  FreeStageArray(m_pBaseSwitches);
  FreeStageArray(m_pGroupSwitches);
  FreeStageArray(m_pMarkers);
  FreeStageArray(m_pVariants);
  FreeStageArray(m_pBreakables);
  FreeStageArray(m_pMovers);
  FreeStageArray(m_pAppear);
  // Each hazard record owns its texture animation, so these must be deleted while the array
  // holding the pointers still exists.
  if (m_pHazard != nullptr) {
    for (uint32_t i = 0; i < m_nHazardCount; ++i) {
      delete m_pHazard[i].m_pTexAnim;
      m_pHazard[i].m_pTexAnim = nullptr;
    }
  }
  FreeStageArray(m_pHazard);
  FreeStageArray(m_apCarts[1]);
  FreeStageArray(m_apCarts[0]);
  FreeStageArray(m_pTurrets);
  FreeStageArray(m_pShips);
  FreeStageArray(m_pVessel);
  FreeStageArray(m_pGates);
}

void CStageGimmickManager::ResetMovers() {
  if (m_pMovers == nullptr) return;
  // Only the state goes back to the start value. The object pointers stay, so the movers need no
  // new registration.
  for (uint32_t i = 0; i < m_nMoverCount; ++i) m_pMovers[i].m_nState = 0;
}

// The selectors have their own numbering, unrelated to the kGimmick values. An unknown selector
// gives 0, which a caller cannot tell from a kind the stage does not have.
uint32_t CStageGimmickManager::GetValue(uint32_t nSelector) const {
  switch (nSelector) {
    case 0: return m_nGateCount;
    case 1: return m_nMarkerCount;
    case 2: return m_nBreakableCount;
    case 3: return m_bWaterLevel != 0 ? 1 : 0;
    case 4: return m_nGroupSwitchCount;
    case 5: return m_nVesselCount;
    case 6: return m_nShipCount;
    case 7: return m_nMoverCount;
    case 8: return m_nAppearCount;
    case 9: return m_nTurretCount;
    case 10: return m_anCartCount[0];
    case 11: return m_anCartCount[1];
    case 12: return m_nHazardCount;
    case 13: return m_nVariantCount;
    default: return 0;
  }
}

namespace {

// The objects whose group entries the life and side family reads and writes.
template <typename F>
bool ForEachLifeObject(const CStageGimmickManager& m, uint32_t nKind, bool bSide, F&& f) {
  // The result says whether the kind is supported, not whether anything was visited: gates give
  // true even with no gate block. The callback may receive null for a record that has no object
  // yet, so it must test for that.
  switch (nKind) {
    case kGimmickGate:
      if (m.m_pGates != nullptr)
        for (uint32_t i = 0; i < m.m_nGateCount; ++i) f(m.m_pGates[i].m_pMain);
      return true;
    case kGimmickBreakable:
      if (m.m_pBreakables != nullptr)
        for (uint32_t i = 0; i < m.m_nBreakableCount; ++i) f(m.m_pBreakables[i].m_pObject);
      return true;
    case kGimmickMover:
      if (m.m_pMovers != nullptr)
        for (uint32_t i = 0; i < m.m_nMoverCount; ++i) f(m.m_pMovers[i].m_pObject);
      return true;
    case kGimmickCartA:
    case kGimmickCartB: {
      const uint32_t k = nKind - kGimmickCartA;
      if (m.m_apCarts[k] != nullptr)
        for (uint32_t i = 0; i < m.m_anCartCount[k]; ++i) f(m.m_apCarts[k][i].m_pBody);
      return true;
    }
    case kGimmickHazard:
      // The hazard's life belongs to the guardian, not to the surface record. For the side, the
      // volley launchers are included as well, so they change together with it.
      if (m.m_pHazard != nullptr && m.m_nHazardCount != 0) f(m.m_pGuardian);
      if (bSide && m.m_pVolley != nullptr)
        for (S_COLL_PIECE* p : m.m_pVolley->m_apLaunchers) f(p);
      return true;
    case kGimmickTurret:
      // Turrets take part for the side only, so a request to set their life returns false.
      if (!bSide) return false;
      if (m.m_pTurrets != nullptr)
        for (uint32_t i = 0; i < m.m_nTurretCount; ++i) f(m.m_pTurrets[i].m_pObject);
      return true;
    default: return false;
  }
}

// Record nIndex's life-bearing object; null when the kind has no such record.
const S_STAGE_GROUP_STATE* LifeGroup(const CStageGimmickManager& m, uint32_t nKind, uint32_t nIndex,
                                            bool bSide) {
  // Looks up one record where ForEachLifeObject visits them all, and must agree with it on which
  // object stands for a kind. The result is null for an unknown kind, a number out of range, a
  // record without an object or an object without a group entry.
  const S_COLL_PIECE* pObject = nullptr;
  switch (nKind) {
    case kGimmickGate:
      if (m.m_pGates != nullptr && nIndex < m.m_nGateCount) pObject = m.m_pGates[nIndex].m_pMain;
      break;
    case kGimmickBreakable:
      if (m.m_pBreakables != nullptr && nIndex < m.m_nBreakableCount) pObject = m.m_pBreakables[nIndex].m_pObject;
      break;
    case kGimmickMover:
      if (m.m_pMovers != nullptr && nIndex < m.m_nMoverCount) pObject = m.m_pMovers[nIndex].m_pObject;
      break;
    case kGimmickCartA:
    case kGimmickCartB: {
      const uint32_t k = nKind - kGimmickCartA;
      if (m.m_apCarts[k] != nullptr && nIndex < m.m_anCartCount[k]) pObject = m.m_apCarts[k][nIndex].m_pBody;
      break;
    }
    case kGimmickHazard:
      // The index is ignored, as the guardian is the only object asked. The volley launchers are
      // not reachable through this lookup.
      if (m.m_pHazard != nullptr && m.m_nHazardCount != 0) pObject = m.m_pGuardian;
      break;
    case kGimmickTurret:
      if (bSide && m.m_pTurrets != nullptr && nIndex < m.m_nTurretCount) pObject = m.m_pTurrets[nIndex].m_pObject;
      break;
    default: break;
  }
  return pObject != nullptr ? pObject->pGroup : nullptr;
}

}  // namespace

// On false the output is left untouched. A null pfLife is allowed and turns the call into a plain
// test of whether such a record exists.
bool CStageGimmickManager::GetGimmickLife(uint32_t nKind, uint32_t nIndex, float* pfLife) const {
  const S_STAGE_GROUP_STATE* pGroup = LifeGroup(*this, nKind, nIndex, false);
  if (pGroup == nullptr) return false;
  if (pfLife != nullptr) *pfLife = pGroup->fHitPoints;
  return true;
}

bool CStageGimmickManager::GetGimmickMaxLife(uint32_t nKind, uint32_t nIndex, float* pfMaxLife) const {
  const S_STAGE_GROUP_STATE* pGroup = LifeGroup(*this, nKind, nIndex, false);
  if (pGroup == nullptr) return false;
  if (pfMaxLife != nullptr) *pfMaxLife = pGroup->fMaxHitPoints;
  return true;
}

bool CStageGimmickManager::GetGimmickSide(uint32_t nKind, uint32_t nIndex, int32_t* pnSide) const {
  // Passing true lets turrets answer, which the two life getters above do not allow.
  const S_STAGE_GROUP_STATE* pGroup = LifeGroup(*this, nKind, nIndex, true);
  if (pGroup == nullptr) return false;
  if (pnSide != nullptr) *pnSide = static_cast<int32_t>(pGroup->dwSide);
  return true;
}

// Writes the same value to each registered object of the kind, skipping those without a group
// entry. The maximum is neither read nor changed, so no clamping happens here.
bool CStageGimmickManager::SetGimmickLife(uint32_t nKind, float fValue) {
  return ForEachLifeObject(*this, nKind, false, [&](S_COLL_PIECE* p) {
    if (p != nullptr && p->pGroup != nullptr) p->pGroup->fHitPoints = fValue;
  });
}

bool CStageGimmickManager::SetGimmickMaxLife(uint32_t nKind, float fValue) {
  return ForEachLifeObject(*this, nKind, false, [&](S_COLL_PIECE* p) {
    if (p != nullptr && p->pGroup != nullptr) p->pGroup->fMaxHitPoints = fValue;
  });
}

bool CStageGimmickManager::SetGimmickWord5(uint32_t nKind, float fValue) {
  return ForEachLifeObject(*this, nKind, false, [&](S_COLL_PIECE* p) {
    // Stores the float's bit pattern, not its rounded value: 1.0f becomes 0x3F800000. A reader has
    // to cast the bits back the same way.
    if (p != nullptr && p->pGroup != nullptr) p->pGroup->dwThird = std::bit_cast<uint32_t>(fValue);
  });
}

bool CStageGimmickManager::SetGimmickSide(uint32_t nKind, int32_t nSide) {
  return ForEachLifeObject(*this, nKind, true, [&](S_COLL_PIECE* p) {
    // A negative side survives the unsigned field: -1 is stored as 0xFFFFFFFF and GetGimmickSide
    // casts it back to -1.
    if (p != nullptr && p->pGroup != nullptr) p->pGroup->dwSide = static_cast<uint32_t>(nSide);
  });
}

// Returns the first hit in search order, not the nearest one: ships by number, then cart block 0,
// then block 1. If the line crosses a ship's trigger and a closer cart, the trigger is reported.
// On a miss *ppObject keeps its old value.
bool CStageGimmickManager::TestAttackLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo,
                                          S_COLL_PIECE** ppObject) const {
  auto hit = [&](S_COLL_PIECE* p) {
    if (p == nullptr) return false;
    S_VECTOR4 vPoint;
    // Exactly 0 from the segment test means no hit. The point is required by the call but not used
    // further.
    if (SegmentVsPieceBoxRaised50(vFrom, vTo, p, &vPoint) == 0.0f) return false;
    if (ppObject != nullptr) *ppObject = p;
    return true;
  };
  if (m_pShips != nullptr)
    for (uint32_t s = 0; s < m_nShipCount; ++s)
      if (hit(m_pShips[s].m_pTrigger)) return true;
  for (uint32_t k = 0; k < kCartBlockCount; ++k) {
    if (m_apCarts[k] == nullptr) continue;
    for (uint32_t i = 0; i < m_anCartCount[k]; ++i) {
      S_COLL_PIECE* pBody = m_apCarts[k][i].m_pBody;
      // A removed cart keeps its body pointer in the record, so its kind has to be checked or it
      // would still stop the line.
      if (pBody != nullptr && pBody->dwKind != kStageKindRemoved && hit(pBody)) return true;
    }
  }
  return false;
}

uint32_t CStageGimmickManager::GetShipAttachedCount(uint32_t nShip) const {
  // A missing block or a number out of range gives 0, the same as a ship with nothing attached, so
  // a loop over the count simply does not run.
  if (m_pShips == nullptr || nShip >= m_nShipCount) return 0;
  return m_pShips[nShip].m_nAttachedCount;
}

uint32_t CStageGimmickManager::GetVesselAttachedCount() const {
  if (m_pVessel == nullptr || m_nVesselCount == 0) return 0;
  return m_pVessel->m_nAttachedCount;
}

bool CStageGimmickManager::RunCommand(uint32_t nCommand, uint32_t a, uint32_t b) {
  // Command numbers below the limit are themselves base switch numbers, so this test must come
  // before the kinds are matched, and a is not used for them.
  if (nCommand < kGimmickBaseSwitchLimit) return RunBaseSwitch(nCommand, b);
  // No block is tested before the call, unlike in TestCommand. Update sends the turret, hazard and
  // cart commands on any stage, so those methods are also entered where the stage has no such
  // records.
  switch (nCommand) {
    case kGimmickGate: return RunGate(a, b);
    case kGimmickMarker: return RunMarker(a, b);
    case kGimmickBreakable: return RunBreakable(a, b);
    case kGimmickWaterLevel: return RunWaterLevel(b);
    case kGimmickGroupSwitch: return RunGroupSwitch(a, b);
    case kGimmickVessel: return RunVessel(b);
    case kGimmickShip: return RunShip(a, b);
    case kGimmickMover: return RunMover(a, b);
    case kGimmickAppear: return RunAppear(a, b);
    case kGimmickTurret: return RunTurrets(b);
    case kGimmickCartA: return RunCarts(0, b);
    case kGimmickCartB: return RunCarts(1, b);
    case kGimmickHazard: return RunHazard(b);
    case kGimmickVariant: return RunVariant(a, b);
    default: return false;
  }
}

bool CStageGimmickManager::TestCommand(uint32_t nCommand, uint32_t a, uint32_t b) const {
  // Base switches always test as true without any state being read, so a caller waiting on one
  // goes straight on.
  if (nCommand < kGimmickBaseSwitchLimit) return true;
  switch (nCommand) {
    // The short-circuit order matters: the block and its count are tested first, so the kind's own
    // test runs only when there are records to look at. A kind the stage lacks therefore tests as
    // false.
    case kGimmickGate: return m_pGates != nullptr && m_nGateCount != 0 && TestGate(a, b);
    case kGimmickMarker: return m_pMarkers != nullptr && m_nMarkerCount != 0 && TestMarker(a, b);
    case kGimmickBreakable: return m_pBreakables != nullptr && m_nBreakableCount != 0 && TestBreakable(a, b);
    case kGimmickWaterLevel: return m_bWaterLevel != 0 && TestWaterLevel(b);
    case kGimmickGroupSwitch: return m_pGroupSwitches != nullptr && m_nGroupSwitchCount != 0 && TestGroupSwitch(a, b);
    case kGimmickVessel: return m_pVessel != nullptr && m_nVesselCount != 0 && TestVessel(b);
    case kGimmickShip: return m_pShips != nullptr && m_nShipCount != 0 && TestShip(a, b);
    case kGimmickMover: return m_pMovers != nullptr && m_nMoverCount != 0 && TestMover(a, b);
    case kGimmickAppear: return m_pAppear != nullptr && m_nAppearCount != 0 && TestAppear(a, b);
    case kGimmickTurret: return m_pTurrets != nullptr && m_nTurretCount != 0 && TestTurrets(b);
    case kGimmickCartA: return m_apCarts[0] != nullptr && m_anCartCount[0] != 0 && TestCarts(0, b);
    case kGimmickCartB: return m_apCarts[1] != nullptr && m_anCartCount[1] != 0 && TestCarts(1, b);
    case kGimmickHazard: return m_pHazard != nullptr && m_nHazardCount != 0 && TestHazard(b);
    // The exception among the kinds: neither the block nor the count is tested before this call.
    case kGimmickVariant: return TestVariant(a, b);
    default: return false;
  }
}
