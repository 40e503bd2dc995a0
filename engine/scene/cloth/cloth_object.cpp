// The cloth base object: root frame, input records, collision bindings, group mask; and
// the work-buffer stack.
#include "engine/scene/cloth/cloth_object.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/system/dx9_system.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"
#include "engine/scene/model_attachment.h"
#include "engine/scene/model/model_data.h"
#include "engine/scene/model/model_object.h"

namespace zeb2 {

namespace {


// Leaves the square root out because both acceleration limits are stored as squares; w takes no
// part.
float Length3Sq(const S_VECTOR4& v) { return v.x * v.x + v.y * v.y + v.z * v.z; }
S_VECTOR4 TranslationOf(const S_MATRIX44& m) { return {m.m[12], m.m[13], m.m[14], m.m[15]}; }

// The bytes of the movable part for a capacity: the table and the binding pointers.
size_t TableBytes(uint32_t dwCapacity) {
  // The two arrays are rounded up separately, so the pointer array also starts on a 16-byte
  // boundary. The constructor and GrowTable place it at the same rounded offset, so a change here
  // must be made there too.
  return Align16(size_t{dwCapacity} * sizeof(S_CLOTH_COLLISION_BINDING)) +
         Align16(size_t{dwCapacity} * sizeof(const S_MATRIX44*));
}

// The fixed part of the tail: lock and input records.
size_t FixedTailBytes(bool bThreaded) {
  // Must match the constructor's layout piece by piece. An unthreaded object has no lock and needs
  // one record, since both slots of m_apInput then point to it.
  return (bThreaded ? Align16(sizeof(plat::CRITICAL_SECTION)) : 0) +
         (bThreaded ? 2 : 1) * Align16(sizeof(S_CLOTH_INPUT));
}

}  // namespace

// --- work buffer ----------------------------------------------------------------------------

bool ReserveWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer, uint32_t nSize) {
  if (pBuffer == nullptr) return false;
  if (pBuffer->pBlock != nullptr && pBuffer->dwCapacity >= nSize) return true;
  // Without an allocator the block can't grow. True then means only that a block exists; a push
  // that doesn't fit still gets null from PushWorkBuffer.
  if (pBuffer->pAllocator == nullptr) return pBuffer->pBlock != nullptr;
  uint32_t dwCapacity = nSize;
  // The old block goes before the new one is taken, so its contents are lost and every pushed
  // pointer dies. A first request of 1000 bytes allocates 65536; a later one of 70000 allocates
  // exactly 70000.
  if (pBuffer->pBlock != nullptr) {
    pBuffer->pAllocator->Free(pBuffer->pBlock);
  } else if (dwCapacity <= 65535) {
    dwCapacity = 65536;
  }
  pBuffer->pBlock = static_cast<uint8_t*>(pBuffer->pAllocator->AllocAligned(dwCapacity, 16));
  // A failed allocation leaves block and top null with capacity 0, so pushes return null and the
  // next reserve starts as if for the first time.
  pBuffer->dwCapacity = pBuffer->pBlock != nullptr ? dwCapacity : 0;
  pBuffer->pTop = pBuffer->pBlock;
  return pBuffer->pBlock != nullptr;
}

bool AcquireWorkBuffer(S_CLOTH_WORK_BUFFER_HANDLE* pHandle, uint32_t nSize) {
  // The user is counted only after the reserve succeeded, so a failed acquire needs no matching
  // release.
  if (pHandle == nullptr || !ReserveWorkBuffer(pHandle->pBuffer, nSize)) return false;
  ++pHandle->dwUsers;
  return true;
}

void ReleaseWorkBufferUse(S_CLOTH_WORK_BUFFER_HANDLE* pHandle) {
  if (pHandle != nullptr && pHandle->dwUsers > 0) --pHandle->dwUsers;
}

void* PushWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer, uint32_t nSize) {
  // Testing nSize before rounding matters: 0xFFFFFFF0 + 19 would wrap, and the push size would
  // come out as 0.
  if (pBuffer == nullptr || pBuffer->pBlock == nullptr || nSize > pBuffer->dwCapacity) return nullptr;
  const uint32_t dwUsed = static_cast<uint32_t>(pBuffer->pTop - pBuffer->pBlock);
  const uint32_t dwTake = WorkBufferPushSize(nSize);
  // Compares with the remaining space instead of adding to dwUsed, so the sum can't overflow.
  if (dwTake > pBuffer->dwCapacity - dwUsed) return nullptr;
  uint8_t* p = pBuffer->pTop;
  // The last 4 bytes of each push store the previous top as an offset. On an empty stack a push of
  // 100 takes 112 bytes and stores 0 at offset 108; a following push of 16 takes 32 and stores 112
  // at offset 140. Popping reads 112, then 0.
  std::memcpy(p + dwTake - 4, &dwUsed, 4);
  pBuffer->pTop = p + dwTake;
  return p;
}

void PopWorkBuffer(S_CLOTH_WORK_BUFFER* pBuffer) {
  // An empty stack has no back link in front of its top, so a pop there must stop before reading 4
  // bytes ahead of the block.
  if (pBuffer == nullptr || pBuffer->pTop == nullptr || pBuffer->pTop == pBuffer->pBlock) return;
  uint32_t dwPrevious = 0;
  std::memcpy(&dwPrevious, pBuffer->pTop - 4, 4);
  pBuffer->pTop = pBuffer->pBlock + dwPrevious;
}

// --- helpers ----------------------------------------------------------------------------------

S_VECTOR4 RotationVector(const S_MATRIX44& m) {
  const float* M = m.m;
  // For a rotation by angle t, the trace plus one is s = 2 + 2·cos t = 4·cos²(t/2), and q below is
  // the axis times 2·sin t. The three branches differ only in how they scale q to approximate t
  // without a trigonometric call.
  const float s = M[0] + M[5] + M[10] + 1.0f;
  const S_VECTOR4 q = {M[6] - M[9], M[8] - M[2], M[1] - M[4], 0.0f};
  // Close to a half turn both s and q approach zero, and the middle branch would divide by almost
  // nothing. If q still has a usable direction, it is simply stretched to length π.
  if (s < 1e-6f) {
    const float fLen = std::sqrt(Length3Sq(q));
    if (fLen > 1e-6f) return Scale(q, kPi / fLen);
    // An exact half turn: M = 2·a·aᵀ − I, so the largest diagonal element names the
    // axis component that is surely not zero.
    int i = 0;
    if (M[5] > M[i * 5]) i = 1;
    if (M[10] > M[i * 5]) i = 2;
    float a[3];
    // fmax keeps a rounding error from reaching the square root. The other components follow from
    // M[i][j] + M[j][i] = 4·a[i]·a[j]. A half turn about x has the diagonal (1, -1, -1), so i = 0,
    // a = (1, 0, 0) and the result is (π, 0, 0).
    a[i] = std::sqrt(std::fmax(0.0f, (M[i * 5] + 1.0f) * 0.5f));
    for (int j = 0; j < 3; ++j) {
      if (j != i) a[j] = a[i] > 0.0f ? (M[i * 4 + j] + M[j * 4 + i]) / (4.0f * a[i]) : 0.0f;
    }
    return {a[0] * kPi, a[1] * kPi, a[2] * kPi, 0.0f};
  }
  // sqrt(s·(4 - s)) equals 2·sin t, the length of q, so the result has length π - 2·cos(t/2),
  // which tends to t as t nears π.
  if (s < 2.478f) {
    const float r = std::sqrt(s);
    return Scale(q, (kPi - r) / std::sqrt(s * (4.0f - s)));
  }
  // Gives the length 2·tan(t/2), close to t for small turns. At s = 2.478, about 76 degrees, both
  // this and the branch above give about 1.567, so the result doesn't jump where they meet.
  return Scale(q, 2.0f / s);
}

void OrthonormalizePlane(S_MATRIX44* pM) {
  float* m = pM->m;
  S_VECTOR4 z = {m[8], m[9], m[10], 0.0f};
  const S_VECTOR4 y0 = {m[4], m[5], m[6], 0.0f};
  Vec4NormalizeXYZ(&z, &z);
  S_VECTOR4 x;
  Vec3Cross(&x, &y0, &z);
  Vec4NormalizeXYZ(&x, &x);
  S_VECTOR4 y;
  // z and x are already unit length and perpendicular, so y needs no normalizing.
  Vec3Cross(&y, &z, &x);
  const float r[12] = {x.x, x.y, x.z, 0.0f, y.x, y.y, y.z, 0.0f, z.x, z.y, z.z, 0.0f};
  // Copies 12 floats, the first three rows only; the translation in m[12] to m[14] stays as it
  // was.
  std::memcpy(m, r, sizeof(r));
  m[15] = 1.0f;
}

// --- construction -------------------------------------------------------------------------------

size_t CClothBaseObject::ComputeTailSize(uint32_t dwCapacity, bool bThreaded) {
  // Covers only what lies behind the derived object. The block must also hold the object size
  // rounded up to 16, because the constructor starts the tail there.
  return FixedTailBytes(bThreaded) + TableBytes(dwCapacity);
}

uint32_t CClothBaseObject::CountCollisionShapes(const CModelData* pData, uint32_t dwCount, const uint32_t* pdwList) {
  if (pData == nullptr || pdwList == nullptr) return 0;
  // Summed in 64 bits so that large counts can't wrap before the cap at 0xFFFF. A set listed twice
  // counts twice, and an index without a set adds nothing.
  uint64_t nTotal = 0;
  for (uint32_t i = 0; i < dwCount; ++i) {
    const S_MODEL_LOCATOR_ENTRY* pSet = pData->GetCollisionSet(pdwList[i]);
    if (pSet != nullptr) nTotal += pSet->dwCount;
  }
  return nTotal > 0xFFFFu ? 0xFFFFu : static_cast<uint32_t>(nTotal);
}

CClothBaseObject::CClothBaseObject(uint32_t dwBlockSize, uint32_t dwObjectSize, S_CLOTH_WORK_BUFFER_HANDLE* pHandle,
                                   CModelData* pModelData, const IModelAttachment* pNodeSource, uint32_t dwRootNode,
                                   CModelData* pParentModelData, bool bThreaded)
    : m_dwBlockSize(dwBlockSize),
      m_RootMatrix(kIdentity),
      m_RootInverse(kIdentity),
      m_dwRootNode(dwRootNode),
      m_pNodeSource(pNodeSource),
      m_pModelData(pModelData),
      m_pParentModelData(pParentModelData),
      m_pWorkBuffer(pHandle) {
  CDX9System::AddRefResource(m_pModelData);
  CDX9System::AddRefResource(m_pParentModelData);

  // The tail: lock, input records, then the table with its binding pointers.
  uint8_t* pBase = reinterpret_cast<uint8_t*>(this);
  // From here on, each piece advances nOffset by the same rounded size that FixedTailBytes counts.
  size_t nOffset = Align16(dwObjectSize);
  if (bThreaded) {
    m_pLock = new (pBase + nOffset) plat::CRITICAL_SECTION();
    plat::InitializeCriticalSection(m_pLock);
    nOffset += Align16(sizeof(plat::CRITICAL_SECTION));
  }
  m_apInput[0] = new (pBase + nOffset) S_CLOTH_INPUT();
  nOffset += Align16(sizeof(S_CLOTH_INPUT));
  if (bThreaded) {
    m_apInput[1] = new (pBase + nOffset) S_CLOTH_INPUT();
    nOffset += Align16(sizeof(S_CLOTH_INPUT));
  } else {
    // With one shared record, the flips in PushInput and AcquireInput have no effect: writer and
    // reader meet in the same record whatever the bits say.
    m_apInput[1] = m_apInput[0];
  }
  uint32_t dwCapacity = 0;
  if (nOffset < dwBlockSize) {
    const size_t nRest = dwBlockSize - nOffset;
    // This quotient ignores the padding between and after the two arrays, so it can be too high;
    // the loop below steps down until the rounded table fits.
    dwCapacity = static_cast<uint32_t>(nRest / (sizeof(S_CLOTH_COLLISION_BINDING) + sizeof(void*)));
    while (dwCapacity > 0 && TableBytes(dwCapacity) > nRest) --dwCapacity;
  }
  m_dwBindingCapacity = dwCapacity;
  m_dwInitialCapacity = dwCapacity;
  m_pBindings = reinterpret_cast<S_CLOTH_COLLISION_BINDING*>(pBase + nOffset);
  m_ppBindingMatrices = reinterpret_cast<const S_MATRIX44**>(
      pBase + nOffset + Align16(size_t{dwCapacity} * sizeof(S_CLOTH_COLLISION_BINDING)));
  // Kept so that ClearCollisionBindings can return to this table after GrowTable has moved the
  // bindings elsewhere.
  m_pInitialBindings = m_pBindings;
  m_ppInitialBindingMatrices = m_ppBindingMatrices;
  m_apInput[0]->ppBindingMatrices = m_ppBindingMatrices;
  m_apInput[1]->ppBindingMatrices = m_ppBindingMatrices;
}

CClothBaseObject::~CClothBaseObject() {
  // The grown table came from the handle's allocator, so the handle must outlive the object.
  if (m_pGrownBlock != nullptr && m_pWorkBuffer != nullptr && m_pWorkBuffer->pAllocator != nullptr) {
    m_pWorkBuffer->pAllocator->Free(m_pGrownBlock);
  }
  m_pGrownBlock = nullptr;
  CDX9System::ReleaseResource(m_pModelData);
  CDX9System::ReleaseResource(m_pParentModelData);
  m_pModelData = nullptr;
  m_pParentModelData = nullptr;
  if (m_pLock != nullptr) plat::DeleteCriticalSection(m_pLock);
  m_pLock = nullptr;
}

void CClothBaseObject::Destroy() {
  // Handle and allocator are copied to locals first, because the members can't be read once the
  // destructor has run, and the allocator is needed after that to free the block.
  S_CLOTH_WORK_BUFFER_HANDLE* pHandle = m_pWorkBuffer;
  IMemoryAllocator* pAllocator = pHandle != nullptr ? pHandle->pAllocator : nullptr;
  if (m_bWorkBufferAcquired) ReleaseWorkBufferUse(pHandle);
  m_bWorkBufferAcquired = false;
  this->~CClothBaseObject();
  if (pAllocator != nullptr) pAllocator->Free(this);
}

bool CClothBaseObject::AcquireScratch(uint32_t dwSize) {
  // After the first success only the size is checked, so the object counts as one user however
  // often its steps reserve, and Destroy gives back exactly one use.
  if (m_bWorkBufferAcquired) return ReserveWorkBuffer(m_pWorkBuffer->pBuffer, dwSize);
  m_bWorkBufferAcquired = AcquireWorkBuffer(m_pWorkBuffer, dwSize);
  return m_bWorkBufferAcquired;
}

S_CLOTH_WORK_BUFFER* CClothBaseObject::GetWorkBuffer() const {
  return m_pWorkBuffer != nullptr ? m_pWorkBuffer->pBuffer : nullptr;
}

// --- locking and flags ------------------------------------------------------------------------------

void CClothBaseObject::Lock() const {
  if (m_pLock != nullptr) plat::EnterCriticalSection(m_pLock);
}

void CClothBaseObject::Unlock() const {
  if (m_pLock != nullptr) plat::LeaveCriticalSection(m_pLock);
}

void CClothBaseObject::SetFlags(uint32_t dwBits) {
  // The bits are atomic, so GetFlags needs no lock. Changes take it to stay out of ResetRoot's
  // locked section: a request arriving during the recompute waits, is set after the clear and so
  // isn't lost.
  Lock();
  m_dwFlags.fetch_or(dwBits, std::memory_order_acq_rel);
  Unlock();
}

void CClothBaseObject::ClearFlags(uint32_t dwBits) {
  Lock();
  m_dwFlags.fetch_and(~dwBits, std::memory_order_acq_rel);
  Unlock();
}

void CClothBaseObject::RequestReset() { SetFlags(kFlagResetRequested); }

void CClothBaseObject::SetLimitCheck(bool bOn) {
  if (bOn) {
    SetFlags(kFlagLimitCheck);
  } else {
    ClearFlags(kFlagLimitCheck);
  }
}

void CClothBaseObject::SetWind(const S_VECTOR4& v) {
  // Four floats can't be stored in one step; the lock keeps ComputeFrameMotion from copying a
  // half-written wind.
  Lock();
  m_vWind = {v.x, v.y, v.z, 0.0f};
  Unlock();
}

void CClothBaseObject::SetParentModelData(CModelData* pData) {
  if (pData == m_pParentModelData) return;
  // The new reference is taken before the old one is dropped, so data kept alive only through the
  // old parent can't vanish in between.
  CDX9System::AddRefResource(pData);
  CDX9System::ReleaseResource(m_pParentModelData);
  m_pParentModelData = pData;
  RequestReset();
  BuildGroupMask();
}

// --- group mask ---------------------------------------------------------------------------------------

void CClothBaseObject::ExcludeNodeFromSets(uint32_t dwNode) {
  const CModelData* pData = (dwNode & kClothParentBit) != 0 ? m_pParentModelData : m_pModelData;
  if (pData == nullptr) return;
  const uint32_t dwIndex = dwNode & ~kClothParentBit;
  const uint32_t dwSets = pData->GetNodeSetCount();
  uint32_t dwBits = 0;
  // The mask has 32 bits, so sets from 32 up are left out; shifting by 32 or more would be
  // undefined. With three sets and a node missing only from set 1, dwBits becomes 2.
  for (uint32_t g = 0; g < dwSets && g < 32; ++g) {
    const S_MODEL_SKELETON* pSet = pData->GetNodeSet(g);
    if (pSet == nullptr || dwIndex >= pSet->wBoneMapLength || pSet->pnBoneMap[dwIndex] < 0) dwBits |= 1u << g;
  }
  m_dwGroupMask.fetch_or(dwBits, std::memory_order_relaxed);
}

void CClothBaseObject::BuildGroupMask() {
  // SetCollisionSets doesn't call this method, so shapes of a new list affect the mask only when
  // it runs again afterwards.
  ExcludeNodeFromSets(m_dwRootNode);
  if (m_pModelData == nullptr || m_pdwCollisionSets == nullptr) return;
  for (uint32_t i = 0; i < m_dwCollisionSetCount; ++i) {
    const S_MODEL_LOCATOR_ENTRY* pSet = m_pModelData->GetCollisionSet(m_pdwCollisionSets[i]);
    if (pSet == nullptr || pSet->dwKind != kClothOwnCollisionKind) continue;
    for (uint32_t s = 0; s < pSet->dwCount; ++s) ExcludeNodeFromSets(pSet->pRecords[s].dwNode);
  }
}

// --- input records ----------------------------------------------------------------------------------------

void CClothBaseObject::PushInput(const S_MODEL_OBJECT& object) {
  Lock();
  // Bit 0 picks the record to write, bit 1 the one to read. From 0, a push fills record 0 and
  // leaves 1; the matching AcquireInput reads record 0 and leaves 3; the next push fills record 1.
  // This holds only while pushes and acquires come in pairs.
  const uint32_t w = m_dwInputBits & 1u;
  m_dwInputBits ^= 1u;
  Unlock();
  // The record is filled outside the lock, which guards just the bits, so the matching
  // AcquireInput must come after this call has returned.
  S_CLOTH_INPUT* pRecord = m_apInput[w];
  // Only pointers are stored, so the matrices and remap tables must stay valid until the worker
  // has finished its step.
  pRecord->pNodeMatrices = object.pNodeMatrices;
  const S_MODEL_SKELETON* pSkeleton = object.GetSkeleton();
  pRecord->pnRemap = pSkeleton != nullptr ? pSkeleton->pnBoneMap : nullptr;
  pRecord->dwRemapLength = pSkeleton != nullptr ? pSkeleton->wBoneMapLength : 0;
  pRecord->dwOtherCount = pSkeleton != nullptr ? pSkeleton->wAnimatedCount : 0;
  const S_MODEL_OBJECT* pParent = object.pParent;
  const S_MODEL_SKELETON* pParentSkeleton = pParent != nullptr ? pParent->GetSkeleton() : nullptr;
  // Without a parent the fields are overwritten with null and zero; otherwise the reused record
  // would still show the parent from an earlier push.
  pRecord->pParentNodeMatrices = pParent != nullptr ? pParent->pNodeMatrices : nullptr;
  pRecord->pnParentRemap = pParentSkeleton != nullptr ? pParentSkeleton->pnBoneMap : nullptr;
  pRecord->dwParentRemapLength = pParentSkeleton != nullptr ? pParentSkeleton->wBoneMapLength : 0;
  pRecord->dwParentOtherCount = pParentSkeleton != nullptr ? pParentSkeleton->wAnimatedCount : 0;
  pRecord->pRootMatrix = m_pNodeSource != nullptr ? m_pNodeSource->GetNodeMatrixPointer(m_dwRootNode) : nullptr;
  Lock();
  RefreshBindingPointers();
  Unlock();
}

S_CLOTH_INPUT* CClothBaseObject::AcquireInput() {
  Lock();
  // Reads bit 1 and then flips it, so consecutive calls alternate between the records in the same
  // order as the pushes.
  const uint32_t r = (m_dwInputBits >> 1) & 1u;
  m_dwInputBits ^= 2u;
  Unlock();
  S_CLOTH_INPUT* pRecord = m_apInput[r];
  // A record never pushed holds nothing to read; the node source is read instead.
  return pRecord->pNodeMatrices != nullptr ? pRecord : nullptr;
}

// Call with the lock held: the pointers are shared by both records and the worker may be reading
// them. They are fetched anew from each source, in the order of the bindings.
void CClothBaseObject::RefreshBindingPointers() {
  for (uint32_t i = 0; i < m_dwBindingCount; ++i) {
    const S_CLOTH_COLLISION_BINDING& b = m_pBindings[i];
    m_ppBindingMatrices[i] = b.pSource != nullptr ? b.pSource->GetNodeMatrixPointer(b.pShape->dwNode) : nullptr;
  }
  m_apInput[0]->ppBindingMatrices = m_ppBindingMatrices;
  m_apInput[1]->ppBindingMatrices = m_ppBindingMatrices;
}

void CClothBaseObject::GetCurrentNodeMatrix(uint32_t dwNode, const S_CLOTH_INPUT* pInput, S_MATRIX44* pOut) const {
  if (pInput == nullptr) {
    if (m_pNodeSource != nullptr) {
      // The node number goes on with its parent bit still set; telling the two models apart is
      // left to the source.
      m_pNodeSource->GetNodeMatrix(dwNode, pOut);
    } else {
      *pOut = kIdentity;
    }
    return;
  }
  const bool bParent = (dwNode & kClothParentBit) != 0;
  const uint32_t dwIndex = dwNode & ~kClothParentBit;
  const S_MATRIX44* pMatrices = bParent ? pInput->pParentNodeMatrices : pInput->pNodeMatrices;
  const int16_t* pnRemap = bParent ? pInput->pnParentRemap : pInput->pnRemap;
  const uint32_t dwLength = bParent ? pInput->dwParentRemapLength : pInput->dwRemapLength;
  // The length is checked before the remap entry is read. Node 0x80000003 means index 3 of the
  // parent: if its remap entry 3 is 1, the result is the parent's matrix 1.
  if (pMatrices == nullptr || pnRemap == nullptr || dwIndex >= dwLength || pnRemap[dwIndex] < 0) {
    *pOut = kIdentity;
    return;
  }
  *pOut = pMatrices[pnRemap[dwIndex]];
}

// --- root frame -------------------------------------------------------------------------------------------

void CClothBaseObject::ReadRootMatrix(const S_CLOTH_INPUT* pInput, S_MATRIX44* pOut) const {
  if (pInput != nullptr && pInput->pRootMatrix != nullptr) {
    *pOut = *pInput->pRootMatrix;
    // The last column is overwritten because the root code treats the matrix as a plain affine
    // transform.
    pOut->m[3] = pOut->m[7] = pOut->m[11] = 0.0f;
    pOut->m[15] = 1.0f;
  } else if (m_pNodeSource != nullptr) {
    m_pNodeSource->GetNodeMatrix(m_dwRootNode, pOut);
  } else {
    *pOut = kIdentity;
  }
}

void CClothBaseObject::ResetRootFrame(const S_CLOTH_INPUT* pInput) {
  m_vRootVelocity = {};
  m_vRootAngularVelocity = {};
  ReadRootMatrix(pInput, &m_RootMatrix);
  m_RootInverse = InverseOrIdentity(m_RootMatrix);
  // The velocities were just zeroed, so the next frame's motion would look like a huge
  // acceleration. The flag makes ComputeFrameMotion drop it once.
  SetFlags(kFlagRootJustReset);
}

void CClothBaseObject::UpdateRootFrame(float fDt, const S_CLOTH_INPUT* pInput) {
  const S_VECTOR4 vOld = TranslationOf(m_RootMatrix);
  S_MATRIX44 n;
  ReadRootMatrix(pInput, &n);
  // Without elapsed time there is no velocity to measure: the old velocities and the just-reset
  // flag stay, but the frame still moves to the new matrix.
  if (fDt > 0.0f) {
    const float k = 1.0f / fDt;
    m_vRootVelocity = Scale(Sub(TranslationOf(n), vOld), k);
    // The old inverse followed by the new matrix is the turn between the two frames, expressed in
    // world space like the linear velocity.
    m_vRootAngularVelocity = Scale(RotationVector(Then(m_RootInverse, n)), k);
    ClearFlags(kFlagRootJustReset);
  }
  m_RootMatrix = n;
  m_RootInverse = InverseOrIdentity(n);
}

bool CClothBaseObject::ComputeFrameMotion(S_CLOTH_FRAME_MOTION* pOut, float fDt, float fInvDt,
                                          const S_CLOTH_INPUT* pInput) {
  S_MATRIX44 n;
  ReadRootMatrix(pInput, &n);
  const float k2 = fInvDt * fInvDt;
  const S_VECTOR4 vDelta = Sub(TranslationOf(n), TranslationOf(m_RootMatrix));
  // Acceleration is the movement the old velocity doesn't explain, over dt². With dt = 0.02,
  // velocity 100 and a move of 3, it is (3 - 2) / 0.0004 = 2500, and the update below gives 100 +
  // 2500·0.02 = 150, which is 3 / 0.02.
  S_VECTOR4 a = Scale(Sub(vDelta, Scale(m_vRootVelocity, fDt)), k2);
  S_VECTOR4 alpha = Scale(Sub(RotationVector(Then(m_RootInverse, n)), Scale(m_vRootAngularVelocity, fDt)), k2);
  a.w = 0.0f;
  alpha.w = 0.0f;

  // Saved before the update below, since the output wants the velocities at the frame's start.
  const S_VECTOR4 u0 = m_vRootVelocity;
  const S_VECTOR4 w0 = m_vRootAngularVelocity;
  m_RootMatrix = n;
  m_RootInverse = InverseOrIdentity(n);
  Vec4ScaleAdd(&m_vRootVelocity, &m_vRootVelocity, &a, fDt);
  Vec4ScaleAdd(&m_vRootAngularVelocity, &m_vRootAngularVelocity, &alpha, fDt);

  // Only the reported accelerations are cleared. The velocities above have already taken them in,
  // so the next frame compares against the real motion.
  if ((GetFlags() & kFlagRootJustReset) != 0) {
    ClearFlags(kFlagRootJustReset);
    a = {};
    alpha = {};
  } else if ((GetFlags() & kFlagLimitCheck) != 0) {
    // Written as a negated <= so that a NaN also fails. At 60 frames per second, a jump of 100
    // units from rest gives 360000, beyond the limit of 180000; 40 units give 144000 and pass. On
    // failure pOut is untouched, though the root has already moved on.
    if (!(Length3Sq(a) <= m_fLinearLimitSq) || !(Length3Sq(alpha) <= m_fAngularLimitSq)) return false;
  }

  Lock();
  const S_VECTOR4 vWind = m_vWind;
  Unlock();
  const S_VECTOR4 vWorld[6] = {u0, a, w0, alpha, Sub(m_vGravity, a), Sub(vWind, u0)};
  S_VECTOR4* apOut[6] = {&pOut->vVelocity, &pOut->vAcceleration, &pOut->vAngularVelocity,
                          &pOut->vAngularAcceleration, &pOut->vGravity, &pOut->vAir};
  for (int i = 0; i < 6; ++i) {
    // m_RootInverse already belongs to the new matrix, so all six vectors are given in the root's
    // space at the frame's end. They are directions, so the translation must not act on them.
    Vec4TransformNormal(apOut[i], &m_RootInverse, &vWorld[i]);
    apOut[i]->w = 0.0f;
  }
  return true;
}

void CClothBaseObject::ResetRoot(const S_CLOTH_INPUT* pInput) {
  // Must come first: the recompute below uses the m_RootInverse it sets. It also takes the lock
  // itself through SetFlags.
  ResetRootFrame(pInput);
  Lock();
  if ((m_dwFlags.load(std::memory_order_acquire) & kFlagResetRequested) != 0) {
    RecomputeBindingMatrices();
    m_dwFlags.fetch_and(~kFlagResetRequested, std::memory_order_acq_rel);
  }
  Unlock();
}

void CClothBaseObject::CheckAcceleration(const S_VECTOR4& v) {
  // Only raises the request; the bindings are recomputed when ResetRoot next runs. A NaN in v
  // counts as too large.
  if ((GetFlags() & kFlagLimitCheck) != 0 && !(Length3Sq(v) <= m_fLinearLimitSq)) RequestReset();
}

// --- collision bindings ----------------------------------------------------------------------------------------

bool CClothBaseObject::HasActiveCollision() const {
  for (uint32_t i = 0; i < m_dwBindingCount; ++i) {
    if (m_pBindings[i].dwActive != 0) return true;
  }
  return false;
}

void CClothBaseObject::ComputeBindingMatrix(S_CLOTH_COLLISION_BINDING* pBinding, const S_MATRIX44& rootInverse) const {
  S_MATRIX44 node = kIdentity;
  if (pBinding->pSource != nullptr) pBinding->pSource->GetBoneMatrix(pBinding->pShape->dwNode, &node);
  // Applied left to right: shape to node, node to world, world to root-local. Without a source the
  // node matrix is identity.
  pBinding->shapeMatrix = Then(pBinding->pShape->matrix, Then(node, rootInverse));
  if (pBinding->pShape->dwType == 3) OrthonormalizePlane(&pBinding->shapeMatrix);
}

void CClothBaseObject::RecomputeBindingMatrices() {
  for (uint32_t i = 0; i < m_dwBindingCount; ++i) ComputeBindingMatrix(&m_pBindings[i], m_RootInverse);
}

bool CClothBaseObject::GrowTable(uint32_t dwCapacity) {
  if (dwCapacity <= m_dwBindingCapacity) return true;
  IMemoryAllocator* pAllocator = m_pWorkBuffer != nullptr ? m_pWorkBuffer->pAllocator : nullptr;
  if (pAllocator == nullptr) return false;
  // Nothing changes until the new block exists, so a failed growth leaves the old table fully
  // usable.
  void* pBlock = pAllocator->AllocAligned(TableBytes(dwCapacity), 16);
  if (pBlock == nullptr) return false;
  auto* pBindings = static_cast<S_CLOTH_COLLISION_BINDING*>(pBlock);
  auto* ppMatrices = reinterpret_cast<const S_MATRIX44**>(
      static_cast<uint8_t*>(pBlock) + Align16(size_t{dwCapacity} * sizeof(S_CLOTH_COLLISION_BINDING)));
  if (m_dwBindingCount > 0) {
    std::memcpy(static_cast<void*>(pBindings), m_pBindings, m_dwBindingCount * sizeof(S_CLOTH_COLLISION_BINDING));
    std::memcpy(static_cast<void*>(ppMatrices), m_ppBindingMatrices, m_dwBindingCount * sizeof(*ppMatrices));
  }
  // The worker reads the table and the binding pointers only under the lock the caller
  // holds, so the old block can go at once.
  void* pOld = m_pGrownBlock;
  m_pBindings = pBindings;
  m_ppBindingMatrices = ppMatrices;
  m_apInput[0]->ppBindingMatrices = ppMatrices;
  m_apInput[1]->ppBindingMatrices = ppMatrices;
  m_dwBindingCapacity = dwCapacity;
  m_pGrownBlock = pBlock;
  // On the first growth pOld is null: the initial table is part of the object's own block and must
  // not be freed separately.
  if (pOld != nullptr) pAllocator->Free(pOld);
  return true;
}

bool CClothBaseObject::BindShape(const S_MODEL_LOCATOR* pShape, const IModelAttachment* pSource,
                                 const S_MATRIX44* pRootInverse) {
  for (uint32_t i = 0; i < m_dwBindingCount; ++i) {
    if (m_pBindings[i].pShape == pShape && m_pBindings[i].pSource == pSource) return true;
  }
  if (m_dwBindingCount == m_dwBindingCapacity) {
    // Doubles, with a floor of 16: 0 and 8 both grow to 16, 20 grows to 40.
    const uint32_t dwNew = m_dwBindingCapacity * 2 > 16 ? m_dwBindingCapacity * 2 : 16;
    if (!GrowTable(dwNew)) return false;
  }
  // Taken only after a possible GrowTable, which moves the table and would leave an earlier
  // reference dangling.
  S_CLOTH_COLLISION_BINDING& b = m_pBindings[m_dwBindingCount];
  b.pShape = pShape;
  b.pSource = pSource;
  b.dwActive = 1;
  b.shapeMatrix = kIdentity;
  // Without a root inverse the matrix stays identity until ResetRoot recomputes it on a pending
  // reset.
  if (pRootInverse != nullptr) ComputeBindingMatrix(&b, *pRootInverse);
  m_ppBindingMatrices[m_dwBindingCount] = pSource != nullptr ? pSource->GetNodeMatrixPointer(pShape->dwNode) : nullptr;
  ++m_dwBindingCount;
  return true;
}

void CClothBaseObject::SetCollisionSets(uint32_t dwCount, const uint32_t* pdwList) {
  Lock();
  m_dwCollisionSetCount = pdwList != nullptr ? dwCount : 0;
  // The list is not copied, so the caller's array must outlive its use here. Existing bindings
  // stay, and RemoveCollisionSets searches only the current list, so bindings of the old list
  // should be removed before it is replaced.
  m_pdwCollisionSets = pdwList;
  const uint32_t dwTotal = CountCollisionShapes(m_pModelData, m_dwCollisionSetCount, m_pdwCollisionSets);
  // A failure here needs no handling: BindShape tries to grow again when the table is full and
  // otherwise leaves the shape out.
  if (dwTotal > m_dwBindingCapacity) GrowTable(dwTotal);
  if (m_pNodeSource != nullptr && m_pModelData != nullptr) {
    for (uint32_t i = 0; i < m_dwCollisionSetCount; ++i) {
      const S_MODEL_LOCATOR_ENTRY* pSet = m_pModelData->GetCollisionSet(m_pdwCollisionSets[i]);
      if (pSet == nullptr || pSet->dwKind != kClothOwnCollisionKind) continue;
      for (uint32_t s = 0; s < pSet->dwCount; ++s) BindShape(&pSet->pRecords[s], m_pNodeSource, nullptr);
    }
  }
  Unlock();
}

void CClothBaseObject::AddCollisionSets(const IModelAttachment* pSource, uint32_t dwKind) {
  if (m_pModelData == nullptr) return;
  // While a reset is pending, ResetRoot will compute every shape matrix anyway, so the root isn't
  // read and the new bindings start with identity.
  const bool bPending = IsResetRequested();
  S_MATRIX44 rootInverse = kIdentity;
  if (!bPending && m_pNodeSource != nullptr) {
    S_MATRIX44 root;
    m_pNodeSource->GetBoneMatrix(m_dwRootNode, &root);
    rootInverse = InverseOrIdentity(root);
  }
  Lock();
  for (uint32_t i = 0; i < m_dwCollisionSetCount; ++i) {
    const S_MODEL_LOCATOR_ENTRY* pSet = m_pModelData->GetCollisionSet(m_pdwCollisionSets[i]);
    if (pSet == nullptr || pSet->dwKind != dwKind) continue;
    // Room for the whole set is made first, so a failed allocation skips the set instead of
    // binding part of it.
    if (!GrowTable(m_dwBindingCount + pSet->dwCount)) continue;
    for (uint32_t s = 0; s < pSet->dwCount; ++s) BindShape(&pSet->pRecords[s], pSource, bPending ? nullptr : &rootInverse);
  }
  RefreshBindingPointers();
  Unlock();
}

void CClothBaseObject::RemoveCollisionSets(uint32_t dwKind) {
  if (m_pModelData == nullptr) return;
  Lock();
  for (uint32_t i = 0; i < m_dwCollisionSetCount; ++i) {
    const S_MODEL_LOCATOR_ENTRY* pSet = m_pModelData->GetCollisionSet(m_pdwCollisionSets[i]);
    if (pSet == nullptr || pSet->dwKind != dwKind) continue;
    const S_MODEL_LOCATOR* pBegin = pSet->pRecords;
    const S_MODEL_LOCATOR* pEnd = pSet->pRecords + pSet->dwCount;
    uint32_t dwKept = 0;
    for (uint32_t b = 0; b < m_dwBindingCount; ++b) {
      const S_MODEL_LOCATOR* p = m_pBindings[b].pShape;
      // The set's records are contiguous, so a pointer range test finds its shapes. The source
      // isn't compared: bindings of the shape to any attachment go.
      if (p >= pBegin && p < pEnd) continue;
      // Moves the survivors forward in order. Removing B from A, B, C, D puts C in slot 1 and D in
      // slot 2 and leaves a count of 3; the matrix pointers are rebuilt afterwards to match.
      if (dwKept != b) m_pBindings[dwKept] = m_pBindings[b];
      ++dwKept;
    }
    m_dwBindingCount = dwKept;
  }
  RefreshBindingPointers();
  Unlock();
}

void CClothBaseObject::ClearCollisionBindings() {
  Lock();
  IMemoryAllocator* pAllocator = m_pWorkBuffer != nullptr ? m_pWorkBuffer->pAllocator : nullptr;
  if (m_pGrownBlock != nullptr && pAllocator != nullptr) pAllocator->Free(m_pGrownBlock);
  m_pGrownBlock = nullptr;
  // Back to the table inside the object's block.
  m_pBindings = m_pInitialBindings;
  m_ppBindingMatrices = m_ppInitialBindingMatrices;
  m_dwBindingCapacity = m_dwInitialCapacity;
  m_dwBindingCount = 0;
  // With a count of zero the loop does nothing; the call is needed to point both input records
  // back at the initial pointer array, since the grown one has been freed.
  RefreshBindingPointers();
  Unlock();
}

}  // namespace zeb2
