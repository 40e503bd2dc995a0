/*
 * Creates and destroys effects through a table of registered kinds, and gives them default
 * behaviour that derived classes override. A kind must be registered before Create can build it;
 * Load then fills the head from the record. Destroy finds the allocator again in the header in
 * front of the object. Parameter commands are routed to virtual methods, while visibility and
 * running are bits of the state word in the head.
 */
#include "engine/effect/object/effect.h"

#include <cstring>

#include "engine/system/math_values.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {

namespace {

// Zero-filled, so a null constructor marks a kind as unregistered; Create tests for that.
CEffect::S_KIND g_aKinds[kEffectKindCount] = {};

IMemoryAllocator** AllocatorSlot(CEffect* pEffect) {
  // Steps back from the object to its block. This holds only if the CEffect base lies at the very
  // start of the constructed object.
  return reinterpret_cast<IMemoryAllocator**>(reinterpret_cast<uint8_t*>(pEffect) - kEffectAllocationHeader);
}

}  // namespace

CEffect* CEffect::Create(uint32_t dwKind, IMemoryAllocator* pAllocator) {
  if (!pAllocator || dwKind >= kEffectKindCount) return nullptr;
  const S_KIND& kind = g_aKinds[dwKind];
  if (!kind.pfnConstruct) return nullptr;
  void* pBlock = pAllocator->Alloc(kEffectAllocationHeader + kind.nSize);
  if (!pBlock) return nullptr;
  *static_cast<IMemoryAllocator**>(pBlock) = pAllocator;
  return kind.pfnConstruct(static_cast<uint8_t*>(pBlock) + kEffectAllocationHeader, dwKind);
}

bool CEffect::RegisterKind(uint32_t dwKind, const S_KIND* pEntry, S_KIND* pPrevious) {
  if (dwKind >= kEffectKindCount) return false;
  // The old entry is copied out before it is overwritten, so a caller can put it back later.
  if (pPrevious) *pPrevious = g_aKinds[dwKind];
  g_aKinds[dwKind] = pEntry ? *pEntry : S_KIND{};
  return true;
}

CEffect::CEffect(uint32_t dwKind) : m_Head{kIdentity, 0.0f, 0.0f, -1.0f, kEffectStateVisible}, m_dwKind(dwKind) {}

const uint8_t* CEffect::Load(const uint8_t* pRecord, IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* /*pContext*/) {
  if (!pRecord) return nullptr;
  m_pAllocator = pAllocator;
  // Replaces the whole head, including the constructor's defaults and the visible bit, with the
  // stored bytes. The returned position is where a derived class reads on.
  std::memcpy(&m_Head, pRecord, sizeof m_Head);
  return pRecord + sizeof m_Head;
}

void CEffect::Destroy(uint32_t dwFlags) {
  // Allocator and block address are fetched before the destructor runs, because the object must
  // not be used after it. Without the free flag the memory stays with the caller.
  IMemoryAllocator* pAllocator = *AllocatorSlot(this);
  void* pBlock = AllocatorSlot(this);
  this->~CEffect();
  if ((dwFlags & kEffectDestroyFree) && pAllocator) pAllocator->Free(pBlock);
}

void CEffect::Reset() {
  // Other state bits, such as visible, survive a reset, as do start and duration.
  m_Head.dwState &= ~kEffectStateRunning;
  m_Head.fElapsed = 0.0f;
}

void CEffect::Prewarm() {}
void CEffect::Reserved4() {}
void CEffect::Reserved5() {}
void CEffect::Update(float /*fTimeStep*/) {}
void CEffect::Submit(IEffectEngine* /*pEngine*/, const CEffectCamera* /*pCamera*/) {}
void CEffect::GetStatistics(uint32_t* /*pParticles*/, uint32_t* /*pBytes*/) {}

void CEffect::SetParameter(uint32_t dwCommand, void* pBlock) {
  // Only element codes with bit 7 set are handled: 0x80 passes, 0x05 is ignored.
  if (!(GetEffectCommandElement(dwCommand) & 0x80u)) return;
  switch (GetEffectCommandKind(dwCommand)) {
    case kEffectCommandVisible:
      // The pointer serves as a flag here and is not dereferenced.
      SetVisible(pBlock != nullptr);
      break;
    case kEffectCommandReset:
      Reset();
      break;
    case kEffectCommandKind2:
      OnParameterKind2(pBlock);
      break;
    case kEffectCommandKind3:
      OnParameterKind3(pBlock);
      break;
    case kEffectCommandBurst:
      EmitBurst(EffectBlockFloat(pBlock));
      break;
    case kEffectCommandTransform:
      SetElementTransform(pBlock);
      break;
    case kEffectCommandValue:
      Reserved14(pBlock);
      break;
    default:
      break;
  }
}

void CEffect::OnParameterKind2(void* /*pBlock*/) {}
void CEffect::OnParameterKind3(void* /*pBlock*/) {}
void CEffect::EmitBurst(float /*fCount*/) {}
void CEffect::SetElementTransform(void* /*pBlock*/) {}
void CEffect::Reserved14(void* /*pBlock*/) {}
void CEffect::Stop() {}

S_EFFECT_WORK_CUTS CEffect::CollectWorkCuts() {
  S_EFFECT_WORK_CUTS cuts;
  cuts.dwWhat = m_WorkBudget.dwCutUntold;
  cuts.qwPieces = m_WorkBudget.qwCutPiecesUntold;
  cuts.qwMostAsked = m_WorkBudget.qwMostAskedUntold;
  cuts.dwAllowance = m_WorkBudget.dwAllowance;
  // Reading clears the three tallies, so each cut is told once and a second call straight away
  // reports nothing. The allowance is a setting and stays.
  m_WorkBudget.dwCutUntold = 0;
  m_WorkBudget.qwCutPiecesUntold = 0;
  m_WorkBudget.qwMostAskedUntold = 0;
  return cuts;
}

void CEffect::SetVisible(bool bOn) {
  if (bOn) {
    m_Head.dwState |= kEffectStateVisible;
  } else {
    m_Head.dwState &= ~kEffectStateVisible;
  }
}

}  // namespace zeb2
