/*
 * Keeps a table with one entry per base, whose slots point to the placed objects that make up that
 * base; the table does not own those objects. AllocateEntries has to come before RegisterObject,
 * which drops whatever arrives while there is no table, and an object's gimmick group is its index
 * into the table. Later requests look the base up through GetUsedEntry, the gate requests through
 * GetGate on top of it, so a base without a registered main object, gate or side object answers
 * false or null.
 */
#include "stage/managers/stage_base_manager.h"

#include <bit>

#include "engine/system/debug_print.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/world/opl.h"
#include "stage/world/stage_heap_object.h"
#include "stage/world/stage_scene.h"

namespace {
CStageBaseManager* g_pStageBaseManager = nullptr;

constexpr int32_t kEnableIndex = 10;  // gimmick index of a base's extra switched object

// A gate stands while its group keeps more than one hit point.
bool GateAlive(const S_COLL_PIECE* pGate) { return pGate->pGroup != nullptr && pGate->pGroup->fHitPoints > 1.0f; }
}  // namespace

CStageBaseManager* CStageBaseManager::Create() { return CreateStageSingleton(g_pStageBaseManager); }
CStageBaseManager* CStageBaseManager::Get() { return g_pStageBaseManager; }

void CStageBaseManager::Destroy() {
  if (g_pStageBaseManager == nullptr) return;
  g_pStageBaseManager->ReleaseEntries();
  delete g_pStageBaseManager;
  g_pStageBaseManager = nullptr;
}

bool CStageBaseManager::AllocateEntries() {
  // A count of 0 returns ahead of the release, so a block from an earlier call stays in place.
  if (m_nEntryCount == 0) return false;
  ReleaseEntries();
  // RegisterObject depends on the zeroing: a null gate slot means free, and the side and part
  // counts double as the next free index.
  m_pEntries = AllocateZeroedStageArray<S_STAGE_BASE_ENTRY>(m_nEntryCount);
  if (m_pEntries == nullptr) {
    zeb2::DebugPrintf("CStageBaseManager: no room for %u base entries\n", m_nEntryCount);
    return false;
  }
  return true;
}

void CStageBaseManager::ReleaseEntries() { FreeStageArray(m_pEntries); }

void CStageBaseManager::RegisterObject(S_COLL_PIECE* pObject) {
  if (pObject == nullptr || m_pEntries == nullptr) return;
  const int32_t g = pObject->nGimmickGroup, k = pObject->nGimmickIndex;
  const S_OPL_TYPE* pType = GetStageObjectType(pObject);
  // An object without a type gets kind -1 and ends in the last branch, where it can still become a
  // further part.
  const int32_t nKind = pType != nullptr ? pType->kind : -1;
  const bool bInRange = g >= 0 && static_cast<uint32_t>(g) < m_nEntryCount;
  // Gates and further parts must also lie in the first 20 groups, even if m_nEntryCount is raised;
  // main and side objects need only an existing entry.
  const bool bBaseGroup = bInRange && g <= static_cast<int32_t>(kBaseCount) - 1;

  if (nKind == kStageKindBaseMain) {
    if (!bInRange) return;
    S_STAGE_BASE_ENTRY& e = m_pEntries[g];
    // A second main object for the same base replaces the first, unlike a second gate, which is
    // refused.
    e.m_pMainObject = pObject;
    e.m_bUsed = 1;
  } else if (nKind == 22 || nKind == 23) {
    if (!bInRange) return;
    S_STAGE_BASE_ENTRY& e = m_pEntries[g];
    if (e.m_nSideObjectCount >= S_STAGE_BASE_ENTRY::kSideObjectCount) {
      zeb2::DebugPrintf("CStageBaseManager: base %d has no room for a fifth side object\n", g);
      return;
    }
    e.m_apSideObjects[e.m_nSideObjectCount++] = pObject;
    e.m_bUsed = 1;
  } else if (nKind == 1 || nKind == 25) {
    if (!bBaseGroup) return;
    S_STAGE_BASE_ENTRY& e = m_pEntries[g];
    // The index counts from 1 and the slot from 0, so gate 3 goes to slot 2. The range tests come
    // first because they guard the k - 1 access.
    if (k < 1 || k > static_cast<int32_t>(S_STAGE_BASE_ENTRY::kGateCount) || e.m_apGates[k - 1] != nullptr) {
      zeb2::DebugPrintf("CStageBaseManager: base %d refuses gate number %d\n", g, k);
      return;
    }
    e.m_apGates[k - 1] = pObject;
    ++e.m_nGateCount;
    e.m_bUsed = 1;
  } else {
    if (!bBaseGroup || GetObjectActionNumber(pObject) == 0) return;
    S_STAGE_BASE_ENTRY& e = m_pEntries[g];
    if (e.m_nPartCount >= S_STAGE_BASE_ENTRY::kPartCount) {
      zeb2::DebugPrintf("CStageBaseManager: base %d has no room for a sixth further part\n", g);
      return;
    }
    // m_bUsed is left alone here: a base that has nothing but further parts stays unused for
    // GetUsedEntry.
    e.m_apParts[e.m_nPartCount++] = pObject;
  }
}

S_STAGE_BASE_ENTRY* CStageBaseManager::GetUsedEntry(uint32_t dwBase) const {
  if (m_pEntries == nullptr || dwBase >= m_nEntryCount) return nullptr;
  S_STAGE_BASE_ENTRY* pEntry = &m_pEntries[dwBase];
  return pEntry->m_bUsed != 0 ? pEntry : nullptr;
}

S_COLL_PIECE* CStageBaseManager::GetGate(uint32_t dwBase, uint32_t dwSlot) const {
  const S_STAGE_BASE_ENTRY* pEntry = GetUsedEntry(dwBase);
  // Gates may be registered with gaps, so the slot returned below can still be null and callers
  // must test for it.
  if (pEntry == nullptr || pEntry->m_nGateCount == 0 || dwSlot >= S_STAGE_BASE_ENTRY::kGateCount) return nullptr;
  return pEntry->m_apGates[dwSlot];
}

bool CStageBaseManager::GetGatePose(uint32_t dwBase, uint32_t dwSlot, S_VECTOR4* pAngles,
                                    S_VECTOR4* pPosition) const {
  const S_COLL_PIECE* pGate = GetGate(dwBase, dwSlot);
  const COpl* pOpl = COpl::Get();
  // On failure neither output is written.
  if (pGate == nullptr || pGate->pGroup == nullptr || pGate->pInstance == nullptr || pOpl == nullptr) return false;
  const S_OPL_GROUP* pGroup = pOpl->GetGroup(pGate->pGroup->dwGroup);
  if (pGroup == nullptr) return false;
  const S_OPL_INSTANCE& inst = *pGate->pInstance;
  *pAngles = S_VECTOR4{inst.vRotation.x + pGroup->vRotation.x, inst.vRotation.y + pGroup->vRotation.y,
                       inst.vRotation.z + pGroup->vRotation.z, pGroup->vRotation.w};
  // The position comes from placing the instance inside its group, so both rotations and offsets
  // count; m[12] to m[14] hold the resulting translation. The inputs are placement data, so an
  // opening or closing motion does not change the answer.
  S_MATRIX44 mGroup, mInstance, mWorld;
  ComposeRotateTranslate(&mGroup, &pGroup->vRotation, &pGroup->vPosition);
  ComposeRotateTranslate(&mInstance, &inst.vRotation, &inst.vPosition);
  Matrix44Multiply(&mWorld, &mInstance, &mGroup);
  *pPosition = S_VECTOR4{mWorld.m[12], mWorld.m[13], mWorld.m[14], mWorld.m[15]};
  return true;
}

bool CStageBaseManager::SetGateState(uint32_t dwBase, uint32_t dwSlot, float fMaxLife, float fLife, float fThird,
                                     uint32_t dwSide) {
  S_COLL_PIECE* pGate = GetGate(dwBase, dwSlot);
  if (pGate == nullptr || pGate->pGroup == nullptr) return false;
  S_STAGE_GROUP_STATE& group = *pGate->pGroup;
  if (fMaxLife >= 0.0f) group.fMaxHitPoints = fMaxLife;
  if (fLife >= 0.0f) group.fHitPoints = fLife;
  // The third value is stored as the float's bit pattern, not converted: 1.0f becomes 0x3f800000,
  // not 1.
  if (fThird >= 0.0f) group.dwThird = std::bit_cast<uint32_t>(fThird);
  group.nPercent = 0;
  group.dwSide = dwSide;
  return true;
}

bool CStageBaseManager::OpenGate(uint32_t dwBase, uint32_t dwSlot) {
  S_COLL_PIECE* pGate = GetGate(dwBase, dwSlot);
  // The flag picks the direction: false opens, true closes. A gate at exactly 1.0 life no longer
  // counts as standing and starts no motion.
  return pGate != nullptr && GateAlive(pGate) && BeginStageObjectMotion(pGate, false);
}

bool CStageBaseManager::CloseGate(uint32_t dwBase, uint32_t dwSlot) {
  S_COLL_PIECE* pGate = GetGate(dwBase, dwSlot);
  return pGate != nullptr && GateAlive(pGate) && BeginStageObjectMotion(pGate, true);
}

bool CStageBaseManager::BreakGate(uint32_t dwBase, uint32_t dwSlot) {
  S_COLL_PIECE* pGate = GetGate(dwBase, dwSlot);
  if (pGate == nullptr || !GateAlive(pGate)) return false;
  BreakStageObject(pGate);
  return true;
}

bool CStageBaseManager::SetSideObjectsSide(uint32_t dwBase, uint32_t dwSide) {
  S_STAGE_BASE_ENTRY* pEntry = GetUsedEntry(dwBase);
  if (pEntry == nullptr || pEntry->m_nSideObjectCount == 0) return false;
  for (uint32_t i = 0; i < pEntry->m_nSideObjectCount; ++i) {
    S_COLL_PIECE* pObject = pEntry->m_apSideObjects[i];
    if (pObject != nullptr && pObject->pGroup != nullptr) pObject->pGroup->dwSide = dwSide;
  }
  return true;
}

bool CStageBaseManager::SetBaseEnabled(uint32_t dwBase, bool bOn) {
  S_STAGE_BASE_ENTRY* pEntry = GetUsedEntry(dwBase);
  if (pEntry == nullptr) return false;
  const uint32_t dwSwitch = bOn ? 1u : 0u;
  // Objects with the enable index have no slot of their own in the entry, so they are found by
  // scanning the scene. Without a scene the entry's own objects are still switched.
  if (const CStageScene* pScene = CStageScene::Get(); pScene != nullptr && pScene->m_pPlacedObjects != nullptr) {
    for (uint32_t i = 0; i < pScene->m_dwPlacedObjectCount; ++i) {
      S_COLL_PIECE& object = pScene->m_pPlacedObjects[i];
      if (object.nGimmickGroup == static_cast<int32_t>(dwBase) && object.nGimmickIndex == kEnableIndex)
        SetPlacedObjectEffectSwitch(&object, dwSwitch);
    }
  }
  SetPlacedObjectEffectSwitch(pEntry->m_pMainObject, dwSwitch);
  for (S_COLL_PIECE* pGate : pEntry->m_apGates) SetPlacedObjectEffectSwitch(pGate, dwSwitch);
  for (uint32_t i = 0; i < pEntry->m_nSideObjectCount; ++i) SetPlacedObjectEffectSwitch(pEntry->m_apSideObjects[i], dwSwitch);
  return true;
}

bool CStageBaseManager::IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) const {
  const S_STAGE_BASE_ENTRY* pEntry = GetUsedEntry(dwBase);
  if (pEntry == nullptr || pbEnabled == nullptr) return false;
  // One switched-on object is enough, so a partly enabled base reads as enabled. The return value
  // says only whether the answer was written.
  bool bOn = pEntry->m_pMainObject != nullptr && pEntry->m_pMainObject->dwEffectSwitch == 1;
  for (const S_COLL_PIECE* pGate : pEntry->m_apGates) bOn = bOn || (pGate != nullptr && pGate->dwEffectSwitch == 1);
  // Side slots below the count are filled, since RegisterObject turns null objects away, so no
  // null test is needed here.
  for (uint32_t i = 0; i < pEntry->m_nSideObjectCount; ++i)
    bOn = bOn || pEntry->m_apSideObjects[i]->dwEffectSwitch == 1;
  *pbEnabled = bOn;
  return true;
}
