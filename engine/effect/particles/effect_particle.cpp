// The particle effect: load, the ending phase, the two halves of a step, submission and
// the element commands.
#include "engine/effect/particles/effect_particle.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/effect/camera/effect_camera.h"
#include "engine/effect/element/effect_element.h"
#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/vector/effect_vector_source.h"
#include "engine/system/debug_print.h"
#include "engine/system/memory_allocator.h"

namespace zeb2 {
namespace effect_particle_detail {

// The count is read once, before the first call, while each element's address is worked out again
// from the stored offsets. The callback may therefore write in an element, but must leave the
// image's counts and offset tables alone.
template <typename F>
void Each(uint8_t* pImage, uint32_t dwList, F&& f) {
  const uint32_t n = EffectImageCount(pImage, dwList);
  for (uint32_t i = 0; i < n; ++i) f(EffectImageElement(pImage, dwList, i));
}

const S_EFFECT_UNIT_OPS* Ops(const uint8_t* pUnit) { return EffectUnitOps(EffectUnitKind(pUnit)); }

}  // namespace effect_particle_detail

namespace pd = effect_particle_detail;

// --- the image ------------------------------------------------------------------------------

uint32_t EffectImageCount(const uint8_t* pImage, uint32_t dwList) {
  // The four counts stand side by side as 32-bit words, so list 2 is read 8 bytes past the first.
  // The list number is not tested here; callers pass one of the kEffectList values.
  return EffectLoadU32(pImage, offsetof(S_PARTICLE_SYSTEM, adwCount) + 4 * size_t{dwList});
}

// Every offset is signed and counts from the word that holds it, so the image can be copied
// elsewhere without fixing pointers up. For example, a table word at byte 40 holding 24 puts the
// table at 64; entry 2 is then at 72, and if it holds 100 the element starts at 172. The caller
// must keep dwIndex below EffectImageCount.
uint8_t* EffectImageElement(uint8_t* pImage, uint32_t dwList, uint32_t dwIndex) {
  uint8_t* pField = pImage + offsetof(S_PARTICLE_SYSTEM, anTable) + 4 * size_t{dwList};
  uint8_t* pEntry = pField + EffectLoadS32(pField, 0) + 4 * size_t{dwIndex};
  return pEntry + EffectLoadS32(pEntry, 0);
}

// A copied image carries whatever bytes the definition had in its run-time words, so this must run
// before anything follows a pointer or trusts a state kept there.
void EffectImageClearRunWords(uint8_t* pImage) {
  auto* pSystem = reinterpret_cast<S_PARTICLE_SYSTEM*>(pImage);
  pSystem->wEnding = 0;
  pSystem->fEndingSpent = 0.0f;
  pSystem->fFade = 1.0f;
  pSystem->pOwner = nullptr;
  pSystem->dwRunWord2 = 0;
  pd::Each(pImage, kEffectListUnits, EffectUnitClearRunWords);
  pd::Each(pImage, kEffectListEmitters, EffectEmitterClearRunWords);
  pd::Each(pImage, kEffectListSpawnLinks, EffectSpawnLinkClearRunWords);
}

// --- the factory ------------------------------------------------------------------------------

CEffect* CParticleEffect::Construct(void* pMemory, uint32_t dwKind) { return new (pMemory) CParticleEffect(dwKind); }

const CEffect::S_KIND CParticleEffect::kKind{sizeof(CParticleEffect), &CParticleEffect::Construct};

// Registering first is how the earlier holder is learned; if it was another class, it is put back
// at once. Calling this again changes nothing, because the previous constructor is then this
// class's own.
void CParticleEffect::RegisterDefault() {
  S_KIND previous{};
  CEffect::RegisterKind(kEffectKindParticle, &kKind, &previous);
  if (previous.pfnConstruct && previous.pfnConstruct != kKind.pfnConstruct)
    CEffect::RegisterKind(kEffectKindParticle, &previous);
}

// --- the seventeen operations -------------------------------------------------------------------

const uint8_t* CParticleEffect::Load(const uint8_t* pRecord, IMemoryAllocator* pAllocator,
                                     S_EFFECT_BUDDY_BLOCK* pSharedPool) {
  const uint8_t* pPayload = CEffect::Load(pRecord, pAllocator, pSharedPool);
  if (!pPayload || !pAllocator) return nullptr;
  // The payload's first word is its whole size in bytes. It sets the length of the copy and, at
  // the end, how far the returned pointer moves on.
  const uint32_t dwSize = EffectLoadU32(pPayload, 0);
  auto* pImage = static_cast<uint8_t*>(pAllocator->Alloc(dwSize));
  if (!pImage) return nullptr;
  std::memcpy(pImage, pPayload, dwSize);
  // Set before the steps that can still fail: if InitUnits refuses a unit, Load returns null with
  // the image in place, and Destroy then releases the units and frees it.
  m_pImage = pImage;
  m_pLoaded = pPayload;
  // The costs of the image's records, when the definition was checked.
  if (m_pRecordWork && m_pRecordWork->pFile && pPayload >= m_pRecordWork->pFile) {
    // The costs are looked up by the payload's offset in the file, while Find takes the address in
    // the copy. Without checked costs m_dwStepWork stays as it was and WorkImage gives null.
    m_Work = EffectImageWorkOf(m_pRecordWork, static_cast<uint32_t>(pPayload - m_pRecordWork->pFile), dwSize, pImage);
    if (const S_EFFECT_RECORD_WORK* p = m_Work.Find(pImage)) {
      m_dwStepWork = p->adwWork[0];
      m_WorkBudget.qwMost = p->adwWork[1];
    }
  }
  m_Gate.pImage = pImage;
  m_Gate.dwSize = dwSize;
  // One class entry covers four bytes of the record, hence the division: a payload 16 bytes into
  // the record has its classes from entry 4 on.
  m_Gate.pClasses = m_pRecordClasses ? m_pRecordClasses + (pPayload - pRecord) / 4 : nullptr;
  // The clear has to come before the owner is set, since it nulls pOwner. ResetSystem leaves
  // pOwner alone, and the units are initialised last, on cleared and reset words.
  EffectImageClearRunWords(pImage);
  GetSystem()->pOwner = this;
  ResetSystem();
  if (!InitUnits(pAllocator, pSharedPool)) return nullptr;
  // Points past the payload in the caller's record, not in the copy.
  return pPayload + dwSize;
}

void CParticleEffect::Destroy(uint32_t dwFlags) {
  if (m_pImage) {
    // The unit records lie inside the image, so they must be released before it is freed. Nulling
    // m_pImage afterwards makes a second call skip both.
    ReleaseUnits(m_pAllocator);
    if (m_pAllocator) m_pAllocator->Free(m_pImage);
    m_pImage = nullptr;
  }
  m_Work = {};
  m_dwStepWork = 0;
  if (const uint32_t dwRefused = m_Gate.dwRefused.load(std::memory_order_relaxed))
    DebugPrintf("CParticleEffect: %u track writes outside the image's values dropped\n", dwRefused);
  m_Gate.pImage = nullptr;
  m_Gate.pClasses = nullptr;
  CEffect::Destroy(dwFlags);
}

void CParticleEffect::Reset() {
  CEffect::Reset();
  if (!m_pImage) return;
  ResetSystem();
  GetSystem()->pOwner = this;
}

void CParticleEffect::Prewarm() {
  if (!m_pImage) return;
  const uint32_t n = GetSystem()->dwPrewarmCount;
  const float fStep = GetSystem()->fPrewarmStep;
  uint64_t nWork = 0;
  // The terms of the whole prewarm: each step is allowed what is left of one update's.
  const uint32_t dwAllowance = m_WorkBudget.dwAllowance;
  uint64_t nTerms = 0;
  // The bound is tested before a step, so the last step may pass it. A step that leaves 90
  // particles alive after 10 spawn tries adds 101, which ends the prewarm after 20764 steps if the
  // image asks for that many. The constant 1 makes steps count even when nothing spawns.
  for (uint32_t i = 0; i < n && nWork < kEffectPrewarmMostWork; ++i) {
    if (nTerms >= kEffectWorkPerUpdate) {
      m_WorkBudget.dwCutUntold |= kEffectWorkCutStep;
      ++m_WorkBudget.qwCutPiecesUntold;
      break;
    }
    // StepSystem renews the work budget on each call, so without this limit every prewarm step
    // could spend a full update's allowance. If an update allowed 1000 terms and 700 were spent,
    // the next step would get at most 300.
    m_WorkBudget.SetAllowance(static_cast<uint32_t>(std::min<uint64_t>(dwAllowance, kEffectWorkPerUpdate - nTerms)));
    StepSystem(fStep);
    nTerms += m_WorkBudget.qwGiven;
    uint32_t dwLive = 0, dwBytes = 0;
    CountUnitParticles(&dwLive, &dwBytes);
    uint64_t nSpawns = 0;
    pd::Each(m_pImage, kEffectListUnits, [&](uint8_t* p) { nSpawns += EffectUnitSpawnsSpent(p); });
    nWork += 1 + uint64_t{dwLive} + nSpawns;
  }
  // Both ways out of the loop come through here, so later updates get their usual allowance back.
  m_WorkBudget.SetAllowance(dwAllowance);
}

void CParticleEffect::Update(float fTimeStep) {
  if (m_pImage) StepSystem(fTimeStep);
}

void CParticleEffect::Submit(IEffectEngine* pEngine, const CEffectCamera* pCamera) {
  if (!m_pImage || !pCamera) return;
  S_EFFECT_UNIT_CAMERA camera;
  camera.viewProjection = pCamera->GetEffectViewProjection();
  // The first two diagonal entries of the projection matrix, its horizontal and vertical scale.
  camera.fScaleX = pCamera->GetEffectProjection().m[0];
  camera.fScaleY = pCamera->GetEffectProjection().m[5];
  SubmitUnits(pEngine, camera);
}

void CParticleEffect::GetStatistics(uint32_t* pParticles, uint32_t* pBytes) {
  if (m_pImage) CountUnitParticles(pParticles, pBytes);
}

void CParticleEffect::SetParameter(uint32_t dwCommand, void* pBlock) {
  if (GetEffectCommandElement(dwCommand) == kEffectElementSelf)
    CEffect::SetParameter(dwCommand, pBlock);
  else
    SetElementParameter(dwCommand, pBlock);
}

void CParticleEffect::EmitBurst(float fCount) {
  // Written as a negation so that a NaN count is turned away together with zero and negative ones.
  if (!m_pImage || !(fCount > 0.0f)) return;
  // Only whole particles are asked for: 2.7 becomes 2, and 0.5 becomes 0, which is still passed to
  // the emitters.
  const float fWhole = std::trunc(fCount);
  // Neither budget is renewed for a burst, so it draws on what the latest renewal left.
  CEffectSpawnBudgetScope budget(&m_SpawnBudget);
  CEffectWorkScope work(&m_WorkBudget, WorkImage());
  pd::Each(m_pImage, kEffectListEmitters, [&](uint8_t* pEmitter) { EffectEmitterEmit(pEmitter, fWhole, 0.0f); });
}

void CParticleEffect::SetElementTransform(void* pBlock) {
  if (!m_pImage) return;
  const uint32_t dwCommand = MakeEffectCommand(kEffectCommandTransform, kEffectElementSpawnLinks);
  CEffectSpawnBudgetScope budget(&m_SpawnBudget);
  CEffectWorkScope work(&m_WorkBudget, WorkImage());
  pd::Each(m_pImage, kEffectListSpawnLinks, [&](uint8_t* pLink) { EffectSpawnLinkSetParameter(pLink, dwCommand, pBlock); });
}

void CParticleEffect::Stop() {
  if (!m_pImage) return;
  S_PARTICLE_SYSTEM* s = GetSystem();
  // Ending mode 0 means the image has no ending phase, so Stop does nothing. A second Stop during
  // the fade is ignored too, or it would start the fade again from 1.
  if (s->wEndingMode == 0 || s->wEnding != 0) return;
  s->wEnding = 1;
  s->fEndingSpent = 0.0f;
  s->fFade = 1.0f;
}

bool CParticleEffect::IsAlive() { return m_pImage && IsSystemAlive(); }

// --- the image's operations ---------------------------------------------------------------------

void CParticleEffect::ResetSystem() {
  S_PARTICLE_SYSTEM* s = GetSystem();
  // Zero is replaced by 1; a value the image already holds survives the reset.
  if (s->dwRunWord == 0) s->dwRunWord = 1;
  pd::Each(m_pImage, kEffectListEmitters, EffectEmitterReset);
  pd::Each(m_pImage, kEffectListSpawnLinks, EffectSpawnLinkReset);
  pd::Each(m_pImage, kEffectListUnits, EffectUnitReset);
  pd::Each(m_pImage, kEffectListVectorSources, ResetVectorSource);
  m_SpawnBudget.Forget();
  m_WorkBudget.Renew();
  // Forgets a StepPosted made before the reset, so that the next StepWorker renews the work budget
  // itself instead of acting on an old result.
  m_bWorkRenewed = false;
  m_bStepCut = false;
  s->wEnding = 0;
  s->fEndingSpent = 0.0f;
  s->dwRunWord2 = 0;
  s->fFade = 1.0f;
}

void CParticleEffect::EndingStep(float fDt) {
  S_PARTICLE_SYSTEM* s = GetSystem();
  if (s->wEnding == 0) return;
  s->fEndingSpent += fDt;
  const float T = s->fEndingTime;
  // The negated test also catches NaN. In mode 1 with T = 2, 0.5 spent gives a fade of 0.75. Other
  // modes take off a share of what remains: with T = 2 and steps of 0.1 the fade goes 1, 0.85,
  // 0.7225. With small steps about 5% is left at T, and kEffectFadeDone is reached only near 3.8
  // T.
  if (!(T > 0.0f) || !std::isfinite(T))
    s->fFade = 0.0f;  // no time to fade over: done at once
  else if (s->wEndingMode == 1)
    s->fFade = s->fEndingSpent >= T ? 0.0f : (T - s->fEndingSpent) / T;
  else
    s->fFade = s->fFade - fDt * (3.0f * s->fFade) / T;
  // At so small a fade IsSystemAlive no longer asks the emitters, so only living units hold the
  // ending open. Afterwards fFade keeps its low value, which leaves the emitters out until a reset
  // or a new Stop sets it to 1.
  if (s->fFade < kEffectFadeDone && !IsSystemAlive()) {
    pd::Each(m_pImage, kEffectListUnits, EffectUnitReleaseExtraBlocks);
    SetVisible(false);
    s->wEnding = 0;
  }
}

bool CParticleEffect::RenewWork() {
  m_WorkBudget.Renew();
  return m_WorkBudget.Take(m_dwStepWork, kEffectWorkCutStep);
}

void CParticleEffect::StepSystem(float fDt) {
  m_SpawnBudget.Renew();
  CEffectSpawnBudgetScope budget(&m_SpawnBudget);
  m_bWorkRenewed = false;
  // A cut step does nothing at all: the ending phase does not advance either, so its time stands
  // still for that update.
  if (!RenewWork()) return;
  CEffectWorkScope work(&m_WorkBudget, WorkImage());
  EndingStep(fDt);
  pd::Each(m_pImage, kEffectListEmitters, [&](uint8_t* p) { EffectEmitterPreStep(p, fDt); });
  pd::Each(m_pImage, kEffectListVectorSources, [&](uint8_t* p) { StepVectorSource(p, fDt); });
  // True has the unit step its sources as well, since no StepPosted has done so for this step;
  // StepWorker passes false.
  pd::Each(m_pImage, kEffectListUnits, [&](uint8_t* p) { EffectUnitUpdate(p, fDt, true); });
  pd::Each(m_pImage, kEffectListEmitters, [&](uint8_t* p) { EffectEmitterStep(p, fDt, &m_Gate); });
  m_SpawnBudget.EndStep();
}

void CParticleEffect::StepPosted(float fDt) {
  if (!m_pImage) return;
  // The update's work starts here; the worker's half goes on with what is left.
  m_bStepCut = !RenewWork();
  // Set even when the step is cut. StepWorker would otherwise renew the budget and might run its
  // half without the game thread's half.
  m_bWorkRenewed = true;
  if (m_bStepCut) return;
  CEffectWorkScope work(&m_WorkBudget, WorkImage());
  EndingStep(fDt);
  pd::Each(m_pImage, kEffectListEmitters, [&](uint8_t* p) { EffectEmitterPreStep(p, fDt); });
  pd::Each(m_pImage, kEffectListVectorSources, [&](uint8_t* p) { StepVectorSource(p, fDt); });
  // The game thread's part of each enabled unit's update: a disabled unit's update
  // steps nothing, its sources included.
  pd::Each(m_pImage, kEffectListUnits, [&](uint8_t* p) {
    const S_EFFECT_UNIT_OPS* pOps = pd::Ops(p);
    if ((EffectUnitFlags(p) & kEffectUnitEnabled) && pOps && pOps->pStepSources) pOps->pStepSources(p, fDt);
  });
}

void CParticleEffect::StepWorker(float fDt) {
  if (!m_pImage) return;
  m_SpawnBudget.Renew();
  CEffectSpawnBudgetScope budget(&m_SpawnBudget);
  // Renews only when no StepPosted came before; otherwise the cut decided there stands and the
  // rest of that budget is used.
  if (!m_bWorkRenewed) m_bStepCut = !RenewWork();
  // Cleared before the early return, so one StepPosted serves one StepWorker.
  m_bWorkRenewed = false;
  if (m_bStepCut) return;
  CEffectWorkScope work(&m_WorkBudget, WorkImage());
  pd::Each(m_pImage, kEffectListUnits, [&](uint8_t* p) { EffectUnitUpdate(p, fDt, false); });
  pd::Each(m_pImage, kEffectListEmitters, [&](uint8_t* p) { EffectEmitterStep(p, fDt, &m_Gate); });
  m_SpawnBudget.EndStep();
}

void CParticleEffect::SubmitUnits(IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera) {
  pd::Each(m_pImage, kEffectListUnits, [&](uint8_t* p) {
    if (const S_EFFECT_UNIT_OPS* pOps = pd::Ops(p); pOps && pOps->pSubmit) pOps->pSubmit(p, pEngine, camera);
  });
}

void CParticleEffect::SetElementParameter(uint32_t dwCommand, void* pBlock) {
  if (!m_pImage) return;
  const uint32_t dwCode = GetEffectCommandElement(dwCommand);
  // The top byte of the command is the element index: a command of the form 0x03...... addresses
  // element 3, and 0xFF...... the whole list.
  const uint32_t dwIndex = dwCommand >> 24;
  uint32_t dwList;
  switch (dwCode) {
    case kEffectElementEmitters:
      dwList = kEffectListEmitters;
      break;
    case kEffectElementSpawnLinks:
      dwList = kEffectListSpawnLinks;
      break;
    case kEffectElementUnitTemplates:
    case kEffectElementUnits:
      dwList = kEffectListUnits;
      break;
    case kEffectElementVectorSources:
      dwList = kEffectListVectorSources;
      break;
    default:
      return;
  }
  // Bursts and spawns at given places count against the effect's budgets.
  CEffectSpawnBudgetScope budget(&m_SpawnBudget);
  CEffectWorkScope work(&m_WorkBudget, WorkImage());
  auto send = [&](uint8_t* p) {
    switch (dwList) {
      case kEffectListEmitters:
        EffectEmitterSetParameter(p, dwCommand, pBlock);
        break;
      case kEffectListSpawnLinks:
        EffectSpawnLinkSetParameter(p, dwCommand, pBlock);
        break;
      case kEffectListUnits:
        if (const S_EFFECT_UNIT_OPS* pOps = pd::Ops(p); pOps && pOps->pSetParameter) pOps->pSetParameter(p, dwCommand, pBlock);
        break;
      default:
        // Unlike the other families, a vector source gets only the command's kind, not the whole
        // command.
        SetVectorSourceParameter(p, GetEffectCommandKind(dwCommand), pBlock);
        break;
    }
  };
  if (dwIndex == kEffectElementIndexAll) {
    pd::Each(m_pImage, dwList, send);
  } else if (dwIndex < EffectImageCount(m_pImage, dwList)) {
    send(EffectImageElement(m_pImage, dwList, dwIndex));
  }
}

bool CParticleEffect::IsSystemAlive() {
  const uint32_t nUnits = EffectImageCount(m_pImage, kEffectListUnits);
  for (uint32_t i = 0; i < nUnits; ++i) {
    const uint8_t* p = EffectImageElement(m_pImage, kEffectListUnits, i);
    if (const S_EFFECT_UNIT_OPS* pOps = pd::Ops(p); pOps && pOps->pIsAlive && pOps->pIsAlive(p)) return true;
  }
  // Living units count at any fade, emitters only from this threshold up: at 0.5 they are asked,
  // at 0.001 they are not. The negated form makes a NaN fade count as run out.
  if (!(GetSystem()->fFade >= kEffectFadeEmittersAlive)) return false;
  const uint32_t nEmitters = EffectImageCount(m_pImage, kEffectListEmitters);
  for (uint32_t i = 0; i < nEmitters; ++i)
    if (EffectEmitterIsAlive(EffectImageElement(m_pImage, kEffectListEmitters, i))) return true;
  return false;
}

bool CParticleEffect::InitUnits(IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pSharedPool) {
  const uint32_t n = EffectImageCount(m_pImage, kEffectListUnits);
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t* p = EffectImageElement(m_pImage, kEffectListUnits, i);
    EffectUnitSetSharedPool(p, pSharedPool);
    const S_EFFECT_UNIT_OPS* pOps = pd::Ops(p);
    // The first failure stops the loop, leaving later units uninitialised. ReleaseUnits still
    // visits them, and relies on their run-time words having been cleared by Load.
    if (!pOps || !pOps->pInitialise || !pOps->pInitialise(p, pAllocator)) return false;
  }
  return true;
}

void CParticleEffect::ReleaseUnits(IMemoryAllocator*) {
  pd::Each(m_pImage, kEffectListUnits, [](uint8_t* p) {
    if (const S_EFFECT_UNIT_OPS* pOps = pd::Ops(p); pOps && pOps->pRelease) pOps->pRelease(p);
    // The pool is taken away only after pRelease, so the unit still has it while it releases.
    EffectUnitSetSharedPool(p, nullptr);
  });
}

void CParticleEffect::CountUnitParticles(uint32_t* pCount, uint32_t* pBytes) {
  // All units are handed the same two counters; Prewarm sets both to 0 before it calls this.
  pd::Each(m_pImage, kEffectListUnits, [&](uint8_t* p) { EffectUnitCountParticles(p, pCount, pBytes); });
}

}  // namespace zeb2
