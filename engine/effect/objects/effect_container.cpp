/*
 * Builds a group of effects from a file entry, places it by a local matrix that may hang below a
 * parent attachment, and passes time steps, draw submissions and parameter commands on to the
 * effects. Init fills the effect array; from then on AdvanceTime moves the clock and sets the
 * started bit that SubmitEffects waits for. The timing flags are the shared state: the enabled bit
 * lets time move, the started bit lets effects update and draw. The container owns its effects and
 * their array, so the allocator given to Init must outlive it.
 */
#include "engine/effect/objects/effect_container.h"

#include <cstring>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_param.h"
#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {

constexpr uint32_t kStarted = ISceneEffectServices::kContainerStarted;
constexpr uint32_t kEnabled = ISceneEffectServices::kContainerActive;

}  // namespace

CEffectContainer::CEffectContainer() : m_mLocal(kIdentity) {}

CEffectContainer::~CEffectContainer() { ReleaseEffects(); }

// Node numbers add up on the way to the parent: with a node index of 4 here, node 2 asks the
// parent for node 6. A parent that is itself a container resolves its own parent the same way.
void CEffectContainer::GetNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut) const {
  if (m_pParent == nullptr) {
    *pOut = m_mLocal;
    return;
  }
  m_pParent->MultiplyNodeMatrix(m_dwNodeIndex + dwNode, pOut, &m_mLocal);
}

void CEffectContainer::GetNodeInverseMatrix(uint32_t dwNode, S_MATRIX44* pOut) const {
  S_MATRIX44 mWorld;
  GetNodeMatrix(dwNode, &mWorld);
  Matrix44InverseAffine(pOut, &mWorld);
}

void CEffectContainer::MultiplyNodeMatrix(uint32_t dwNode, S_MATRIX44* pOut, const S_MATRIX44* pIn) const {
  S_MATRIX44 mWorld;
  GetNodeMatrix(dwNode, &mWorld);
  const S_MATRIX44 mIn = *pIn;  // pOut may be pIn
  Matrix44Multiply(pOut, &mIn, &mWorld);
}

const S_MATRIX44* CEffectContainer::GetNodeMatrixPointer(uint32_t) const {
  return m_pParent == nullptr ? &m_mLocal : nullptr;
}

// Needs a container that holds no effects: the array pointer is overwritten and the count goes on
// from its old value, so a second Init needs ReleaseEffects first. pEntry and pClasses are kept as
// pointers for GetByteClasses.
const uint8_t* CEffectContainer::Init(const uint8_t* pEntry, IMemoryAllocator* pAllocator,
                                      S_EFFECT_BUDDY_BLOCK* pContext, const uint8_t* pClasses,
                                      const S_EFFECT_DATA_WORK* pWork) {
  m_pAllocator = pAllocator;
  m_pEntry = pEntry;
  m_pEntryClasses = pClasses;
  m_apLinks[0] = this;
  S_EFFECT_CONTAINER_ENTRY entry;
  std::memcpy(&entry, pEntry, sizeof entry);
  m_mLocal = entry.mLocal;
  m_Timing = {entry.fElapsed, entry.fStartTime, entry.fDuration, entry.dwFlags};

  const uint8_t* pAt = pEntry + sizeof(S_EFFECT_CONTAINER_ENTRY);
  if (entry.dwEffectCount == 0) return pAt;
  m_ppEffects = static_cast<CEffect**>(pAllocator->Alloc(sizeof(CEffect*) * entry.dwEffectCount));
  if (m_ppEffects == nullptr) return nullptr;
  for (uint32_t i = 0; i < entry.dwEffectCount; ++i) {
    uint32_t dwKind;
    std::memcpy(&dwKind, pAt, sizeof dwKind);
    CEffect* pEffect = CEffect::Create(dwKind, pAllocator);
    const uint8_t* pNext = nullptr;
    if (pEffect != nullptr) {
      // Owner, classes and work record are set before Load, so they are in place while the payload
      // is read. The payload follows the four-byte kind; one that begins 8 bytes into the entry
      // takes its classes from byte 8 / 4 = 2 on.
      pEffect->SetOwner(this, this);
      pEffect->SetRecordClasses(GetByteClasses(pAt + sizeof dwKind));
      pEffect->SetRecordWork(pWork);
      pNext = pEffect->Load(pAt + sizeof dwKind, pAllocator, pContext);
      // The failed effect is not in the array yet, so ReleaseEffects below would miss it.
      if (pNext == nullptr) pEffect->Destroy(kEffectDestroyFree);
    }
    if (pNext == nullptr) {
      // Nothing half-built stays behind: the effects made so far go with the array.
      ReleaseEffects();
      return nullptr;
    }
    // The count rises only after a successful Load, so cleanup never reads an array place that has
    // not been filled.
    m_ppEffects[m_nEffectCount++] = pEffect;
    pAt = pNext;
  }
  return pAt;
}

void CEffectContainer::AdvanceTime(float fTimeStep) {
  if ((m_Timing.dwFlags & kEnabled) == 0) return;
  m_Timing.fTime += fTimeStep;
  // Nothing here clears the started bit again; Rewind does. With a start of 1.0, a time of 0.75
  // and a step of 0.5 the time becomes 1.25, and the effects get the whole 0.5, not just the 0.25
  // past the start.
  if (m_Timing.fStartTime <= m_Timing.fTime) m_Timing.dwFlags |= kStarted;
  if ((m_Timing.dwFlags & kStarted) == 0) return;
  for (int32_t i = 0; i < m_nEffectCount; ++i) m_ppEffects[i]->Update(fTimeStep);
}

void CEffectContainer::SubmitEffects(IEffectEngine* pEngine, const CEffectCamera* pCamera) {
  if ((m_Timing.dwFlags & kStarted) == 0 || (m_dwActive & 1) == 0) return;
  SubmitAllEffects(pEngine, pCamera);
}

void CEffectContainer::SubmitAllEffects(IEffectEngine* pEngine, const CEffectCamera* pCamera) {
  for (int32_t i = 0; i < m_nEffectCount; ++i) m_ppEffects[i]->Submit(pEngine, pCamera);
}

bool CEffectContainer::IsFinished() const {
  if ((m_Timing.dwFlags & kEnabled) == 0) return true;
  // Duration runs on the same clock as the start time, not from the start: start 2 and duration 5
  // finish at time 5. The default of -1 leaves the answer to the effects below.
  if (m_Timing.fDuration >= 0.0f) return m_Timing.fTime >= m_Timing.fDuration;
  for (int32_t i = 0; i < m_nEffectCount; ++i) {
    if ((m_ppEffects[i]->GetState() & kEffectStateVisible) != 0 && m_ppEffects[i]->IsAlive()) return false;
  }
  return true;
}

// The time goes to 0, not to the elapsed time stored in the entry, and the enabled bit stays as it
// was.
void CEffectContainer::Rewind() {
  m_Timing.fTime = 0.0f;
  m_Timing.dwFlags &= ~kStarted;
  for (int32_t i = 0; i < m_nEffectCount; ++i) m_ppEffects[i]->Reset();
}

void CEffectContainer::StopEffects() {
  for (int32_t i = 0; i < m_nEffectCount; ++i) m_ppEffects[i]->Stop();
}

// Time and the started bit are left alone, so a container enabled again goes on from where it
// paused.
void CEffectContainer::SetEnabled(bool bOn) {
  if (bOn) {
    m_Timing.dwFlags |= kEnabled;
  } else {
    m_Timing.dwFlags &= ~kEnabled;
  }
  for (int32_t i = 0; i < m_nEffectCount; ++i) m_ppEffects[i]->SetVisible(bOn);
}

CEffect* CEffectContainer::GetEffect(int32_t i) const {
  return i >= 0 && i < m_nEffectCount ? m_ppEffects[i] : nullptr;
}

void CEffectContainer::SetLinkedObject(uint32_t i, void* p) {
  if (i < kLinkCount) m_apLinks[i] = p;
}

void* CEffectContainer::GetLinkedObject(uint32_t i) const { return i < kLinkCount ? m_apLinks[i] : nullptr; }

// Pointer and count are cleared, so a repeated call does nothing; the destructor relies on this
// after an explicit release or a failed Init.
void CEffectContainer::ReleaseEffects() {
  for (int32_t i = 0; i < m_nEffectCount; ++i) {
    if (m_ppEffects[i] != nullptr) m_ppEffects[i]->Destroy(kEffectDestroyFree);
  }
  if (m_ppEffects != nullptr) m_pAllocator->Free(m_ppEffects);
  m_ppEffects = nullptr;
  m_nEffectCount = 0;
}

void CEffectContainer::SendToEffects(uint32_t dwCommand, void* pBlock) {
  for (int32_t i = 0; i < m_nEffectCount; ++i) m_ppEffects[i]->SetParameter(dwCommand, pBlock);
}

void CEffectContainer::SendSpawn(uint32_t dwMode, uint32_t a, const void* b, const void* c) {
  // The block's order is a, mode, b, c, unlike the parameters. It lives on this stack frame, so an
  // effect has to take what it needs from it during the call.
  S_EFFECT_SPAWN_BLOCK block{a, dwMode, b, c};
  SendToEffects(MakeEffectCommand(kEffectCommandTransform, kEffectElementEmitters), &block);
}

void CEffectContainer::SendValue(uint32_t dwId, float fValue) {
  S_EFFECT_PARAM value{};
  value.dwId = dwId;
  value.wSize = 4;
  value.wType = kEffectParamFloat;
  value.fValue = fValue;
  SendToEffects(MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters), &value);
}

void CEffectContainer::SetParameterKind5(uint32_t a, const void* b) { SendSpawn(1, a, b, nullptr); }
void CEffectContainer::SetParameterKind5Id2(uint32_t a, const void* b) { SendSpawn(2, a, b, nullptr); }
void CEffectContainer::SetParameterKind5Id5(uint32_t a, const void* b, const void* c) { SendSpawn(5, a, b, c); }
void CEffectContainer::SetParameterKind5Id10(uint32_t a, const void* b, const void* c) { SendSpawn(10, a, b, c); }
void CEffectContainer::SetParameterKind6(float fValue) { SendValue(3, fValue); }
void CEffectContainer::SetParameterKind6Id9(float fValue) { SendValue(9, fValue); }
void CEffectContainer::SetParameterKind6Id10(float fValue) { SendValue(10, fValue); }
void CEffectContainer::SetParameterKind6Id11(float fValue) { SendValue(11, fValue); }
void CEffectContainer::SetParameterKind6Id12(float fValue) { SendValue(12, fValue); }

void CEffectContainer::ClearParameters2And19() {
  const uint32_t dwCommand = MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters);
  for (int32_t i = 0; i < m_nEffectCount; ++i) {
    // SetParameter gets a mutable pointer, so the record is filled afresh for each effect and the
    // value is set again before id 19 goes out.
    S_EFFECT_PARAM value{};
    value.wSize = 4;
    value.wType = kEffectParamFloat;
    value.dwId = 2;
    value.fValue = 0.0f;
    m_ppEffects[i]->SetParameter(dwCommand, &value);
    value.dwId = 19;
    value.fValue = 0.0f;
    m_ppEffects[i]->SetParameter(dwCommand, &value);
  }
}

}  // namespace zeb2
