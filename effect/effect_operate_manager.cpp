/*
 * Records calls on normal effect instances and makes them later, in the order they were queued. A
 * Queue method takes a free record, which is linked at the tail at once, and then copies its
 * arguments into the union member that belongs to the command. Execute walks the list from the
 * head, turns each eligible record back into the matching instance call and returns the whole pool
 * to the free state. Arguments passed by reference or pointer are copied by value, except the
 * attachment owner, which is kept as a pointer and must still be valid at replay.
 */
#include "effect/effect_operate_manager.h"

#include "effect/normal_effect_object.h"

namespace Effect {

CEffectOperateManager::CEffectOperateManager() { Reset(); }

CEffectOperateManager::~CEffectOperateManager() = default;

namespace {

// Clearing the record leaves the command at 0, which is kOperateStart, so it must then be set to
// -1 or the record would look taken. The link is wiped as well, so a caller walking the list has
// to read it first.
void Free(S_OPERATE_REQUEST* pRequest) {
  *pRequest = S_OPERATE_REQUEST{};
  pRequest->nCommand = kOperateFree;
}

// The command alone says which union member is live, so each case must read the member its Queue
// method wrote. The instance is used without a test; Execute has already ruled out null.
void Replay(const S_OPERATE_REQUEST& r) {
  CNormalEffectObject* p = r.pInstance;
  switch (r.nCommand) {
    case kOperateStart:
      p->Start(r.start.vPosition, r.start.fScale, r.start.dwOptions);
      break;
    case kOperateStartWithMatrix:
      p->StartWithMatrix(r.startMatrix.mMatrix, r.startMatrix.fScale, r.startMatrix.dwOptions);
      break;
    case kOperateStop:
      p->Stop(r.finish.byLetFinish != 0);
      break;
    case kOperateStartAtEmitter:
      // The optional second point was stored as a flag and a copy. It becomes a pointer into the
      // record again, valid only until Execute frees that record after the call.
      p->StartAtEmitter(r.emitter.dwValue, r.emitter.vPoint, r.emitter.bySecond != 0 ? &r.emitter.vSecond : nullptr,
                        r.emitter.dwOptions);
      break;
    case kOperateStartAtEmitterMatrix:
      p->StartAtEmitterMatrix(r.emitterMatrix.dwValue, r.emitterMatrix.mMatrix,
                              r.emitterMatrix.bySecond != 0 ? &r.emitterMatrix.mSecond : nullptr,
                              r.emitterMatrix.dwOptions);
      break;
    case kOperateAttachToNode:
      p->AttachToNode(r.attach.pOwner, r.attach.dwNode, &r.attach.vLocal, r.attach.fScale, r.attach.dwOptions);
      break;
    case kOperateAttachToNodeWithMatrix:
      p->AttachToNodeWithMatrix(r.attachMatrix.pOwner, r.attachMatrix.dwNode, r.attachMatrix.mLocal,
                                r.attachMatrix.fScale, r.attachMatrix.dwOptions);
      break;
    case kOperateDetach:
      p->Detach(r.finish.byLetFinish != 0);
      break;
    case kOperateSetTranslation:
      p->SetTranslation(r.vVector);
      break;
    case kOperateSetMatrix:
      p->SetMatrix(r.mMatrix);
      break;
    case kOperateSetScale:
      p->SetScale(r.fScale);
      break;
    case kOperateSetColour:
      p->SetColour(r.vVector);
      break;
    default:  // an unknown command is freed without a call
      break;
  }
}

}  // namespace

// Requests still waiting are discarded, not replayed.
bool CEffectOperateManager::Reset() {
  for (S_OPERATE_REQUEST& r : m_aRequests) Free(&r);
  m_pHead = m_pTail = nullptr;
  m_byExecuting = 0;
  return true;
}

S_OPERATE_REQUEST* CEffectOperateManager::Take(CNormalEffectObject* pInstance, int32_t nCommand) {
  // Refusing here keeps a replayed call from appending to the list while Execute is walking and
  // freeing it. The Queue method then returns false and nothing is stored.
  if (m_byExecuting != 0) return nullptr;
  for (S_OPERATE_REQUEST& r : m_aRequests) {
    if (r.nCommand != kOperateFree) continue;
    // Writing the command is what marks the record as taken. The union still holds zeros at this
    // point although the record is about to be linked, so the caller has to fill in the arguments
    // before Execute runs.
    r.nCommand = nCommand;
    r.pInstance = pInstance;
    r.pNext = nullptr;
    if (m_pTail != nullptr) {
      m_pTail->pNext = &r;
    } else {
      // An empty list has no tail, so the first record becomes the head too.
      m_pHead = &r;
    }
    m_pTail = &r;
    return &r;
  }
  return nullptr;
}

bool CEffectOperateManager::Execute() {
  m_byExecuting = 1;
  S_OPERATE_REQUEST* pRequest = m_pHead;
  for (uint32_t i = 0; i < kRequestCount && pRequest != nullptr; ++i) {
    // The link is saved before the replay and before Free clears it.
    S_OPERATE_REQUEST* pNext = pRequest->pNext;
    // A link outside the pool ends the walk: the list was damaged.
    const bool bNextInPool = pNext == nullptr || (pNext >= m_aRequests && pNext < m_aRequests + kRequestCount);
    CNormalEffectObject* pInstance = pRequest->pInstance;
    // A request for an instance that is still posted is dropped, not kept for the next run. The
    // unsigned cast folds both range ends into one test: -1 becomes 4294967295, which is above 11,
    // so negative commands fail as well.
    if (pInstance != nullptr && (pInstance->m_dwFlags & kNormalEffectPosted) == 0 &&
        static_cast<uint32_t>(pRequest->nCommand) <= kOperateSetColour) {
      Replay(*pRequest);
    }
    Free(pRequest);
    pRequest = bNextInPool ? pNext : nullptr;
  }
  // Whatever a damaged list left unreached is dropped too.
  for (S_OPERATE_REQUEST& r : m_aRequests) {
    if (r.nCommand != kOperateFree || r.pInstance != nullptr) Free(&r);
  }
  m_pHead = m_pTail = nullptr;
  // Lowered only after the pool and both list ends are clean, so the next Take starts from an
  // empty list.
  m_byExecuting = 0;
  return true;
}

bool CEffectOperateManager::QueueStart(CNormalEffectObject* pInstance, const S_VECTOR4& vPosition, float fScale,
                                       uint32_t dwOptions) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateStart);
  if (r == nullptr) return false;
  // The braces follow the field order of the struct, scale and options first, not the parameter
  // order of this method.
  r->start = {fScale, dwOptions, vPosition};
  return true;
}

bool CEffectOperateManager::QueueStartWithMatrix(CNormalEffectObject* pInstance, const S_MATRIX44& mMatrix,
                                                 float fScale, uint32_t dwOptions) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateStartWithMatrix);
  if (r == nullptr) return false;
  r->startMatrix = {fScale, dwOptions, mMatrix};
  return true;
}

bool CEffectOperateManager::QueueStop(CNormalEffectObject* pInstance, bool bLetFinish) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateStop);
  if (r == nullptr) return false;
  // Stop and detach share this member; the command tells them apart at replay.
  r->finish = {static_cast<uint8_t>(bLetFinish ? 1 : 0)};
  return true;
}

bool CEffectOperateManager::QueueStartAtEmitter(CNormalEffectObject* pInstance, uint32_t dwValue,
                                                const S_VECTOR4& vPoint, const S_VECTOR4* pSecond,
                                                uint32_t dwOptions) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateStartAtEmitter);
  if (r == nullptr) return false;
  // The second point is copied because the caller's pointer may be gone by replay. Without one,
  // the flag is 0 and the zero vector is only filler that Replay does not pass on.
  r->emitter = {dwValue, dwOptions, static_cast<uint8_t>(pSecond != nullptr ? 1 : 0), vPoint,
                pSecond != nullptr ? *pSecond : S_VECTOR4{}};
  return true;
}

bool CEffectOperateManager::QueueStartAtEmitterMatrix(CNormalEffectObject* pInstance, uint32_t dwValue,
                                                      const S_MATRIX44& mMatrix, const S_MATRIX44* pSecond,
                                                      uint32_t dwOptions) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateStartAtEmitterMatrix);
  if (r == nullptr) return false;
  r->emitterMatrix = {dwValue, dwOptions, static_cast<uint8_t>(pSecond != nullptr ? 1 : 0), mMatrix,
                      pSecond != nullptr ? *pSecond : S_MATRIX44{}};
  return true;
}

bool CEffectOperateManager::QueueAttachToNode(CNormalEffectObject* pInstance, zeb2::IModelAttachment* pOwner,
                                              uint32_t dwNode, const S_VECTOR4* pLocal, float fScale,
                                              uint32_t dwOptions) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateAttachToNode);
  if (r == nullptr) return false;
  // A missing local point is replaced here by the origin with w 1, so Replay can pass the address
  // of the stored point without a flag.
  r->attach = {pOwner, dwNode, fScale, dwOptions, pLocal != nullptr ? *pLocal : S_VECTOR4{0.0f, 0.0f, 0.0f, 1.0f}};
  return true;
}

bool CEffectOperateManager::QueueAttachToNodeWithMatrix(CNormalEffectObject* pInstance,
                                                        zeb2::IModelAttachment* pOwner, uint32_t dwNode,
                                                        const S_MATRIX44& mLocal, float fScale, uint32_t dwOptions) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateAttachToNodeWithMatrix);
  if (r == nullptr) return false;
  r->attachMatrix = {pOwner, dwNode, fScale, dwOptions, mLocal};
  return true;
}

bool CEffectOperateManager::QueueDetach(CNormalEffectObject* pInstance, bool bLetFinish) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateDetach);
  if (r == nullptr) return false;
  r->finish = {static_cast<uint8_t>(bLetFinish ? 1 : 0)};
  return true;
}

bool CEffectOperateManager::QueueSetTranslation(CNormalEffectObject* pInstance, const S_VECTOR4& vPosition) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateSetTranslation);
  if (r == nullptr) return false;
  // Translation and colour use the same vector member, and only the command decides which setter
  // receives it.
  r->vVector = vPosition;
  return true;
}

bool CEffectOperateManager::QueueSetMatrix(CNormalEffectObject* pInstance, const S_MATRIX44& mMatrix) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateSetMatrix);
  if (r == nullptr) return false;
  r->mMatrix = mMatrix;
  return true;
}

bool CEffectOperateManager::QueueSetScale(CNormalEffectObject* pInstance, float fScale) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateSetScale);
  if (r == nullptr) return false;
  r->fScale = fScale;
  return true;
}

bool CEffectOperateManager::QueueSetColour(CNormalEffectObject* pInstance, const S_VECTOR4& vColour) {
  S_OPERATE_REQUEST* r = Take(pInstance, kOperateSetColour);
  if (r == nullptr) return false;
  r->vVector = vColour;
  return true;
}

}  // namespace Effect
