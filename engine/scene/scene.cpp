/*
 * Runs the drawing side of a scene: which lights, shaders, render target and layers are in force
 * between Begin and End, and how their references are held and given back. Create places a scene
 * and its heap in one allocation, and CreateSceneContext takes light contexts from that heap, so a
 * context has to go before its scene. Begin installs a replace-mode context and hands the scene's
 * light set to the shader state manager. ApplyContext then switches lights by replacing them or
 * adding to them, and End undoes an added context and drops the references. Draw records and range
 * starts are handled by small helpers at the end.
 */
#include "engine/scene/scene.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/render/dx9_graphics_device.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "engine/shader/shader.h"
#include "engine/shader/shader_state_manager.h"
#include "engine/shader/shadow_mapper.h"

namespace zeb2 {

namespace {

constexpr size_t kVec4 = sizeof(S_VECTOR4);
constexpr size_t kHeapAlignment = 16;

// The alignment must be a power of two, since the mask clears the low bits: 20 aligned to 16 gives
// 35 & ~15 = 32.
constexpr size_t AlignUp(size_t n, size_t a) { return (n + a - 1) & ~(a - 1); }

// Layer names are hashed over at most this many characters.
constexpr uint32_t kLayerNameLength = 16;

const S_VECTOR4 kZero{0.0f, 0.0f, 0.0f, 0.0f};

}  // namespace

// Characters are sign-extended, so bytes above 127 hash as negative values. The first character
// counts twice, with weight 1 and again with weight 31: "A" gives 65 + 65 × 31 = 2080. Names alike
// in their first 16 characters get the same hash, and a name that long needs no terminator.
uint32_t HashLayerName(const char* pszName) {
  if (pszName == nullptr) return 0;
  uint32_t h = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(pszName[0])));
  uint32_t w = 1;
  for (uint32_t i = 0; i < kLayerNameLength; ++i) {
    const auto c = static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(pszName[i])));
    w *= 31u;
    h += c * w;
    if (c == 0) break;
  }
  return h;
}

// --- light environments ------------------------------------------------------------------

namespace {

// float4 units of the records of the groups before dwGroup (dwGroup = 4: all groups).
size_t UnitsBefore(uint32_t dwConfig, uint32_t dwGroup) {
  size_t n = 0;
  // The second bound keeps a group number past the end from indexing outside the tables; it gives
  // the total instead.
  for (uint32_t k = 0; k < dwGroup && k < kLightGroupCount; ++k)
    n += ((dwConfig >> CSceneContext::kCountShift[k]) & CSceneContext::kCountMask[k]) * kLightRecordSize[k];
  return n;
}

size_t RecordUnits(uint32_t dwConfig) {
  return UnitsBefore(dwConfig, kLightGroupCount) + ((dwConfig & CSceneContext::kAmbientBit) != 0 ? 1 : 0);
}

}  // namespace

// Must match the layout CreateSceneContext uses: records first, then the object. Records are whole
// vectors, so the object after them stays on a 16-byte boundary.
size_t CSceneContext::BlockSize(uint32_t dwConfig) {
  return RecordUnits(dwConfig) * kVec4 + AlignUp(sizeof(CSceneContext), kHeapAlignment);
}

void CSceneContext::MakeDirectionalLight(S_VECTOR4* pRecord, float fR, float fG, float fB,
                                         const S_VECTOR4& vDirection) {
  // Only x, y and z of the second vector are written below; its w keeps whatever the caller had
  // there.
  pRecord[0] = vDirection;
  pRecord[1].x = fR;
  pRecord[1].y = fG;
  pRecord[1].z = fB;
}

// Fills vectors 1 to 3 and leaves vector 0 as it was. The w of both vector arguments is dropped,
// and fD and fE take those places.
void CSceneContext::MakePointLight(S_VECTOR4* pRecord, float fA, float fB, float fC, const S_VECTOR4& vFirst,
                                   float fD, const S_VECTOR4& vSecond, float fE) {
  const uint32_t dwKind = 4;
  // Copied as raw bits, because an assignment would convert the integer 4 to the float 4.0.
  std::memcpy(&pRecord[1].x, &dwKind, sizeof dwKind);
  pRecord[1].y = fA;
  pRecord[1].z = fB;
  pRecord[1].w = fC;
  pRecord[2] = S_VECTOR4{vFirst.x, vFirst.y, vFirst.z, fD};
  pRecord[3] = S_VECTOR4{vSecond.x, vSecond.y, vSecond.z, fE};
}

void CSceneContext::Destroy() {
  // The object lies inside the block it frees, so the owner and the block's start are read before
  // the destructor runs.
  CScene* pOwner = m_pOwner;
  void* pBlock = m_pRecords;
  this->~CSceneContext();
  pOwner->GetHeap()->Free(pBlock);
}

// Room reserved at creation. GetCount reads the same bit layout from m_wSet for the lights set
// now, which SetGroupLights keeps at or below this number.
uint32_t CSceneContext::GetConfiguredCount(uint32_t dwGroup) const {
  return dwGroup < kLightGroupCount ? (m_dwConfig >> kCountShift[dwGroup]) & kCountMask[dwGroup] : 0;
}

uint32_t CSceneContext::GetCount(uint32_t dwGroup) const {
  return dwGroup < kLightGroupCount ? (uint32_t{m_wSet} >> kCountShift[dwGroup]) & kCountMask[dwGroup] : 0;
}

S_VECTOR4* CSceneContext::GetGroupRecords(uint32_t dwGroup) const {
  // The offset comes from the configured counts, not the set ones, so a group's records stay in
  // place when fewer lights are set.
  return dwGroup < kLightGroupCount ? m_pRecords + UnitsBefore(m_dwConfig, dwGroup) : nullptr;
}

S_VECTOR4* CSceneContext::GetAmbientRecord() const {
  return HasAmbientConfigured() ? m_pRecords + UnitsBefore(m_dwConfig, kLightGroupCount) : nullptr;
}

// Lights beyond the configured room are dropped: three lights for a group with room for two copy
// two and store a count of 2. Null records empty the group. The group number must be valid, as the
// tables are indexed with it directly.
void CSceneContext::SetGroupLights(uint32_t dwGroup, uint32_t dwCount, const S_VECTOR4* pRecords) {
  uint32_t n = std::min(dwCount, GetConfiguredCount(dwGroup));
  if (pRecords == nullptr) n = 0;
  if (n != 0) std::memcpy(GetGroupRecords(dwGroup), pRecords, n * kLightRecordSize[dwGroup] * kVec4);
  const uint32_t dwMask = kCountMask[dwGroup] << kCountShift[dwGroup];
  // Replaces this group's count bits only; the other groups and the ambient bit share the word and
  // must survive.
  m_wSet = static_cast<uint16_t>((m_wSet & ~dwMask) | (n << kCountShift[dwGroup]));
}

void CSceneContext::SetDirectionalLights(uint32_t dwCount, const S_VECTOR4* pRecords) {
  SetGroupLights(kLightGroupDirectional, dwCount, pRecords);
}

void CSceneContext::SetPointLights(uint32_t dwCount, const S_VECTOR4* pRecords) {
  SetGroupLights(kLightGroupPoint, dwCount, pRecords);
}

void CSceneContext::SetAmbientColor(const S_VECTOR4& vColor) {
  S_VECTOR4* pAmbient = GetAmbientRecord();
  // A context configured without ambient has no vector to hold the colour, so the call does
  // nothing.
  if (pAmbient == nullptr) return;
  *pAmbient = vColor;
  m_wSet = static_cast<uint16_t>(m_wSet | kAmbientBit);
}

// The summary gets pointers into this context's records, not copies, so the context must outlive
// its use. Begin holds a reference for that reason.
void CSceneContext::GetLightSummary(S_SCENE_LIGHT_SUMMARY* pSummary) const {
  for (uint32_t k = 0; k < kLightGroupCount; ++k) {
    pSummary->adwCount[k] = GetCount(k);
    pSummary->apGroup[k] = GetGroupRecords(k);
  }
  pSummary->vAmbient = HasAmbient() ? *GetAmbientRecord() : kZero;
}

void CSceneContext::UploadLights(S_SCENE_LIGHT_SUMMARY* pSummary, CShaderStateManager* pManager,
                                 const CSceneContext* pPrevious) const {
  for (uint32_t k = 0; k < kLightGroupCount; ++k) {
    const uint32_t n = GetCount(k);
    // A group is skipped only when neither context uses it. If the previous one had two lights and
    // this has none, the group is still passed on with count 0, so the old count does not linger.
    if (n == 0 && (pPrevious == nullptr || pPrevious->GetCount(k) == 0)) continue;
    pSummary->adwCount[k] = n;
    pSummary->apGroup[k] = GetGroupRecords(k);
    pManager->PrepareLightGroup(k, 0, n);
  }
  if (HasAmbient() || (pPrevious != nullptr && pPrevious->HasAmbient())) {
    pSummary->vAmbient = HasAmbient() ? *GetAmbientRecord() : kZero;
    pManager->SetAmbient(pSummary->vAmbient);
  }
}

// Adds this context on top of the base. Group counts and pointers in the summary stay those of the
// base; only the ambient colour is summed into it, so ClearLights must run before another context
// is applied.
void CSceneContext::ApplyLights(S_SCENE_LIGHT_SUMMARY* pSummary, CShaderStateManager* pManager) const {
  for (uint32_t k = 0; k < kLightGroupCount; ++k) {
    const uint32_t n = GetCount(k);
    if (n != 0) pManager->SetLightGroup(k, n, GetGroupRecords(k));
  }
  if (HasAmbient()) {
    const S_VECTOR4& a = *GetAmbientRecord();
    S_VECTOR4& s = pSummary->vAmbient;
    s = S_VECTOR4{s.x + a.x, s.y + a.y, s.z + a.z, s.w + a.w};
    pManager->SetAmbient(s);
  }
}

void CSceneContext::ClearLights(S_SCENE_LIGHT_SUMMARY* pSummary, CShaderStateManager* pManager,
                                const CSceneContext* pBase) const {
  for (uint32_t k = 0; k < kLightGroupCount; ++k) {
    if (GetCount(k) != 0) pManager->SetLightGroup(k, 0, GetGroupRecords(k));
  }
  // The ambient is copied back from the base rather than subtracted, so repeated adding and
  // clearing leaves no rounding error.
  pSummary->vAmbient = (pBase != nullptr && pBase->HasAmbient()) ? *pBase->GetAmbientRecord() : kZero;
  pManager->SetAmbient(pSummary->vAmbient);
}

// --- the scene -----------------------------------------------------------------------------

CScene* CScene::Create(CDX9GraphicsDevice* pDevice, uint32_t dwHeapSize, IMemoryAllocator* pAllocator) {
  // A scene may be made without a device if an allocator is given; with neither, creation fails.
  if (pAllocator == nullptr) {
    if (pDevice == nullptr) return nullptr;
    pAllocator = pDevice->GetDeviceAllocator();
  }
  const size_t cbHeap = std::max(dwHeapSize, kMinHeapSize);
  const size_t cbObject = AlignUp(sizeof(CScene), kHeapAlignment);
  // One allocation holds the scene and, after it, the heap's memory, so freeing the scene's
  // address frees both.
  auto* pMemory = static_cast<uint8_t*>(pAllocator->CallocAligned(cbObject + cbHeap, kHeapAlignment));
  if (pMemory == nullptr) return nullptr;

  CScene* pScene = new (pMemory) CScene();
  pScene->m_pOwnerAllocator = pAllocator;
  pScene->m_pDevice = pDevice;
  CDX9System::AddRefResource(pDevice);
  pScene->m_LightSet.pCamera = &pScene->m_Camera;
  // Destroy handles the failure and uses the owner allocator and the device, so both are stored
  // before this point.
  if (!pScene->m_Heap.Initialize(pMemory + cbObject, cbHeap, 4, 4, 16)) {
    pScene->Destroy();
    return nullptr;
  }
  return pScene;
}

void CScene::Destroy() {
  if (IsDrawing()) End();
  // The manager reads the light set through its pointer until the next scene begins;
  // it must not outlive the scene.
  CShaderStateManager* pManager = CShaderStateManager::Get();
  if (pManager != nullptr && pManager->GetLightSet() == &m_LightSet) pManager->SetLightSet(nullptr);
  EndCurrentShader();
  ReleaseRenderTarget();
  SetExtraResource(nullptr);
  for (CShader*& pShader : m_apLayerShader) {
    CDX9System::ReleaseResource(pShader);
    pShader = nullptr;
  }
  // Comes after the shaders, target and extra resource are released, and before the memory under
  // the heap is freed.
  m_Heap.Detach();
  CDX9System::ReleaseResource(m_pDevice);
  // Kept in a local because the member is gone once the destructor has run.
  IMemoryAllocator* pAllocator = m_pOwnerAllocator;
  this->~CScene();
  pAllocator->Free(this);
}

void CScene::SetLayerName(uint32_t dwIndex, const char* pszName) {
  if (dwIndex < kLayerCount) m_adwLayerHash[dwIndex] = HashLayerName(pszName);
}

int32_t CScene::FindLayer(const char* pszName) const { return FindLayerHash(HashLayerName(pszName)); }

// The lowest index wins when several layers share a hash; -1 means no match.
int32_t CScene::FindLayerHash(uint32_t dwHash) const {
  for (uint32_t i = 0; i < kLayerCount; ++i) {
    if (m_adwLayerHash[i] == dwHash) return static_cast<int32_t>(i);
  }
  return -1;
}

void CScene::SetLayerList(uint32_t dwIndex, CShader* pShader) {
  // Runs even when the index turns out to be out of range, so the call always closes the current
  // shader.
  EndCurrentShader();
  if (dwIndex >= kLayerCount) return;
  // The new reference is taken before the old one is released, so setting the same shader again
  // cannot drop its last reference.
  CDX9System::AddRefResource(pShader);
  CShader* pOld = m_apLayerShader[dwIndex];
  m_apLayerShader[dwIndex] = pShader;
  CDX9System::ReleaseResource(pOld);
}

void CScene::SetCurrentShader(CShader* pShader) {
  if (pShader == m_pCurrentShader) return;
  EndCurrentShader();
  m_pCurrentShader = pShader;
}

void CScene::EndCurrentShader() {
  CShader* pShader = m_pCurrentShader;
  // Cleared before End is called, so a call back into the scene from there finds no current shader
  // to end twice.
  m_pCurrentShader = nullptr;
  if (pShader != nullptr) pShader->End();
}

void CScene::SetLayerCallback(PFN_LAYER_CALLBACK pfnCallback, void* pArgument) {
  m_pfnLayerCallback = pfnCallback;
  m_pLayerCallbackArgument = pArgument;
}

bool CScene::OfferUnknownLayer(const void* pNameRecord, uint32_t dwGroupKind) {
  if (m_pfnLayerCallback == nullptr) return false;
  m_pfnLayerCallback(pNameRecord, dwGroupKind, m_pLayerCallbackArgument);
  // True says that a callback was called, not what it did with the layer.
  return true;
}

void CScene::SetExtraResource(CResource* pResource) {
  CDX9System::AddRefResource(pResource);
  CResource* pOld = m_LightSet.pExtra;
  m_LightSet.pExtra = pResource;
  CDX9System::ReleaseResource(pOld);
}

bool CScene::SetRenderTarget(CShadowMapper* pTarget, CDX9Surface* pDepth, uint32_t dwPass, uint32_t dwClearFlags) {
  // One target at a time: a second call fails until ReleaseRenderTarget or End. References are
  // taken only after the pass is bound, so a failed call changes no scene field.
  if (m_pRenderTarget != nullptr || pTarget == nullptr) return false;
  if (!pTarget->BindPass(m_pDevice, dwPass)) return false;
  CDX9System::AddRefResource(pTarget);
  m_pRenderTarget = pTarget;
  // With a depth surface the caller's clear flags are ignored: a fixed set is stored and no clear
  // is requested.
  if (pDepth == nullptr) {
    m_dwClearRequest = 1;
    m_dwClearFlags = dwClearFlags;
  } else {
    m_dwClearRequest = 0;
    m_dwClearFlags = kDepthTargetClearFlags;
    CDX9System::AddRefResource(pDepth);
    m_pDepthSurface = pDepth;
  }
  m_nPassIndex = -1;
  return true;
}

void CScene::ReleaseRenderTarget() {
  if (CShadowMapper* pTarget = m_pRenderTarget) {
    m_pRenderTarget = nullptr;
    // Unbinding needs the target alive, so it comes before the release, which may destroy it.
    pTarget->UnbindPass(m_pDevice);
    CDX9System::ReleaseResource(pTarget);
  }
  if (CDX9Surface* pDepth = m_pDepthSurface) {
    m_pDepthSurface = nullptr;
    CDX9System::ReleaseResource(pDepth);
  }
  m_nPassIndex = 0;
}

// Fails while another drawing is open, or for a context that is not in replace mode, since added
// lights need a base. A null camera keeps the scene's last one; null pass constants reset only the
// fog entry and leave the others as they were.
bool CScene::Begin(const S_CAMERA* pCamera, const uint32_t* pPassConstants, CSceneContext* pContext) {
  if (m_pCurrentContext != nullptr || pContext == nullptr || pContext->GetMode() != CSceneContext::kModeReplace)
    return false;
  CShaderStateManager* pManager = CShaderStateManager::Get();
  if (pManager == nullptr) return false;
  pManager->RequestFullRebind();
  pManager->AddRef();
  CDX9System::AddRefResource(pContext);
  m_pStateManager = pManager;

  if (pCamera != nullptr) m_Camera = *pCamera;
  pContext->GetLightSummary(&m_LightSet.summary);
  if (pPassConstants != nullptr)
    std::memcpy(m_LightSet.adwPassConstants, pPassConstants, sizeof m_LightSet.adwPassConstants);
  else
    m_LightSet.adwPassConstants[kPassFogWanted] = 0;
  m_LightSet.pCamera = &m_Camera;

  m_pCurrentContext = pContext;
  m_pAppliedContext = pContext;
  // The current context is what a null ApplyContext returns to, the applied one is the latest
  // applied, and the base is the latest replace-mode one. They differ only after ApplyContext.
  m_pBaseContext = pContext;
  pManager->SetLightSet(&m_LightSet);
  // Overwrites the clear settings of an earlier SetRenderTarget, so those last only if the target
  // is set after Begin.
  m_dwClearRequest = 1;
  m_dwClearFlags = 0;
  return true;
}

void CScene::End() {
  EndCurrentShader();
  // Added lights are taken off first, while the manager and the base context are still known.
  if (m_pAppliedContext != nullptr && m_pAppliedContext->GetMode() == CSceneContext::kModeAdd &&
      m_pStateManager != nullptr)
    m_pAppliedContext->ClearLights(&m_LightSet.summary, m_pStateManager, m_pBaseContext);
  CSceneContext* pContext = m_pCurrentContext;
  CShaderStateManager* pManager = m_pStateManager;
  m_pCurrentContext = nullptr;
  m_pAppliedContext = nullptr;
  m_pBaseContext = nullptr;
  m_pStateManager = nullptr;
  CDX9System::ReleaseResource(pContext);
  CDX9System::ReleaseResource(pManager);
  // The target's pass ends with the picture, so the next picture can bind it again.
  ReleaseRenderTarget();
}

// Takes no reference, so a context applied here must live until it is neither applied nor base.
// For example, with base A, applying added B and then null clears B and returns to A without an
// upload; applying replace-mode C then uploads C against A and makes it the base.
void CScene::ApplyContext(CSceneContext* pContext) {
  if (m_pCurrentContext == nullptr || m_pStateManager == nullptr) return;
  if (pContext == nullptr) pContext = m_pCurrentContext;
  if (pContext == m_pAppliedContext) return;
  S_SCENE_LIGHT_SUMMARY* pSummary = &m_LightSet.summary;
  if (m_pAppliedContext->GetMode() == CSceneContext::kModeAdd)
    m_pAppliedContext->ClearLights(pSummary, m_pStateManager, m_pBaseContext);
  if (pContext->GetMode() == CSceneContext::kModeAdd) {
    pContext->ApplyLights(pSummary, m_pStateManager);
  } else if (pContext != m_pBaseContext) {
    pContext->UploadLights(pSummary, m_pStateManager, m_pBaseContext);
    m_pBaseContext = pContext;
  }
  m_pAppliedContext = pContext;
}

CSceneContext* CScene::CreateSceneContext(uint32_t dwConfig) {
  const size_t cbRecords = RecordUnits(dwConfig) * kVec4;
  // The records start the block and the object follows them, which is why Destroy frees the
  // address of the records and not its own.
  auto* pBlock = static_cast<uint8_t*>(m_Heap.CallocAligned(CSceneContext::BlockSize(dwConfig), kHeapAlignment));
  if (pBlock == nullptr) return nullptr;
  return new (pBlock + cbRecords) CSceneContext(this, reinterpret_cast<S_VECTOR4*>(pBlock), dwConfig);
}

// --- utilities ------------------------------------------------------------------------------

void ReleaseSceneHolder(void** ppBlock, CMemoryAllocator* pAllocator, CScene** ppScene, CSceneContext** ppContext,
                        PFN_FREE_HEAP_BLOCK pfnFree, void* pFreeArgument) {
  // The context goes first because its Destroy frees its block through the scene's heap.
  if (ppContext != nullptr && *ppContext != nullptr) {
    CDX9System::ReleaseResource(*ppContext);
    *ppContext = nullptr;
  }
  if (ppScene != nullptr && *ppScene != nullptr) {
    CDX9System::ReleaseResource(*ppScene);
    *ppScene = nullptr;
  }
  if (pAllocator != nullptr) pAllocator->Detach();
  if (ppBlock != nullptr && *ppBlock != nullptr) {
    // Without a free function the block is not freed here; only the caller's pointer is cleared.
    if (pfnFree != nullptr) pfnFree(*ppBlock, pFreeArgument);
    *ppBlock = nullptr;
  }
}

S_DRAW_RECORD* CDrawRecordCache::Find(const void* pOwnerId) const {
  for (S_DRAW_RECORD* p = m_pHead; p != nullptr; p = p->pNext) {
    if (p->pOwnerId == pOwnerId) return p;
  }
  return nullptr;
}

// Puts the record at the front without looking for duplicates, so Find returns the newest one for
// an owner. The record must not be on a list already, as its link is overwritten.
void CDrawRecordCache::Add(const void* pOwnerId, S_DRAW_RECORD* pRecord) {
  pRecord->pOwnerId = pOwnerId;
  pRecord->pNext = m_pHead;
  pRecord->ppList = &m_pHead;
  pRecord->pCache = this;
  m_pHead = pRecord;
}

void CDrawRecordCache::Remove(const void* pOwnerId) {
  // Walks the links rather than the records, so the head and later records are unlinked the same
  // way. Only the first match is removed.
  for (S_DRAW_RECORD** pp = &m_pHead; *pp != nullptr; pp = &(*pp)->pNext) {
    S_DRAW_RECORD* p = *pp;
    if (p->pOwnerId != pOwnerId) continue;
    *pp = p->pNext;
    p->pNext = nullptr;
    p->ppList = nullptr;
    p->pCache = nullptr;
    return;
  }
}

// Gives each slot the running total before its own count. With the counter at 10 and counts 3, 0,
// 5, the starts are 10, 13, 13 and the total reaches 18; an empty slot shares the next one's
// start. The 16-bit total wraps past 65535.
void AssignRangeStarts(const uint16_t* pCounts, uint16_t* pStarts, uint16_t* pCounter) {
  uint16_t w = *pCounter;
  for (uint32_t i = 0; i < S_DRAW_RECORD::kSlotCount; ++i) {
    pStarts[i] = w;
    w = static_cast<uint16_t>(w + pCounts[i]);
  }
  *pCounter = w;
}

}  // namespace zeb2
