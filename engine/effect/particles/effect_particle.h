// The particle effect: the effect kind that runs a particle-system image (S_PARTICLE_SYSTEM,
// engine/effect/data/effect_file_format.h) in place. Load copies the image once from
// the effect's allocator; its four lists (emitters, spawn links, units, vector sources)
// are reached through the offsets stored in it.
//
// A step is split between two threads: the game thread's half (StepPosted: the ending
// phase, the emitters' frames, the vector sources, the units' triggers) runs when the
// effect is posted to its worker channel, the worker's half (StepWorker: the particles,
// then the emissions) later on the worker. StepSystem runs both in one call and does
// the same work.
//
// After Stop an image with an ending mode fades out, linearly or exponentially over its
// ending time T; once the fade has run out and nothing is alive the units give back
// their extra blocks and the effect hides itself. A T that is 0 or less, or not finite,
// ends the fade at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_write_gate.h"
#include "engine/effect/object/effect.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/effect/unit/effect_unit.h"

namespace zeb2 {

// The fade below which the ending phase may finish, and below which emitters no longer
// count as alive.
constexpr float kEffectFadeDone = 1.1920929e-05f;
constexpr float kEffectFadeEmittersAlive = 0.0011920929f;
// A prewarm runs the image's prewarm steps in one call: it ends early once its steps
// have done this much work, counted as a step each, its particles alive after it and
// its spawn tries, and once they have spent an update's terms (kEffectWorkPerUpdate;
// that end is noted as a cut step). The steps a file may ask for are bounded at load, but each may spawn
// and step tens of thousands of particles; a valid effect's step does a few hundred at
// most (the sample effects' units hold at most 96 particles), so even the most steps
// the load allows stay below the bound.
constexpr uint64_t kEffectPrewarmMostWork = uint64_t{1} << 21;

class CParticleEffect : public CEffect {
 public:
  // The factory entry of kind 1.
  static const S_KIND kKind;
  // Makes the particle effect the factory's kind 1 unless another class holds it.
  static void RegisterDefault();

  const uint8_t* Load(const uint8_t* pRecord, IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pSharedPool) override;
  void Destroy(uint32_t dwFlags) override;
  void Reset() override;
  void Prewarm() override;
  void Update(float fTimeStep) override;
  void Submit(IEffectEngine* pEngine, const CEffectCamera* pCamera) override;
  void GetStatistics(uint32_t* pParticles, uint32_t* pBytes) override;
  void SetParameter(uint32_t dwCommand, void* pBlock) override;
  void EmitBurst(float fCount) override;
  void SetElementTransform(void* pBlock) override;
  void Stop() override;
  bool IsAlive() override;

  // --- the image's operations ---
  void ResetSystem();
  void StepSystem(float fDt);
  void StepPosted(float fDt);
  void StepWorker(float fDt);
  void SubmitUnits(IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera);
  // Codes 145 to 149; index 255 reaches every element of the list, an index past the
  // list's end none.
  void SetElementParameter(uint32_t dwCommand, void* pBlock);
  bool IsSystemAlive();
  bool InitUnits(IMemoryAllocator* pAllocator, S_EFFECT_BUDDY_BLOCK* pSharedPool);
  void ReleaseUnits(IMemoryAllocator* pAllocator);
  void CountUnitParticles(uint32_t* pCount, uint32_t* pBytes);

  S_PARTICLE_SYSTEM* GetSystem() const { return reinterpret_cast<S_PARTICLE_SYSTEM*>(m_pImage); }
  uint8_t* GetImage() const { return m_pImage; }
  // The image as the definition holds it, which the copy was made from.
  const uint8_t* GetLoadedImage() const { return m_pLoaded; }
  // The gate of the copy: the classes of its bytes when the effect was built from a
  // checked definition (CEffectData through its containers), and the writes it refused.
  const S_EFFECT_WRITE_GATE& GetWriteGate() const { return m_Gate; }

 private:
  explicit CParticleEffect(uint32_t dwKind) : CEffect(dwKind) {}
  ~CParticleEffect() override = default;
  static CEffect* Construct(void* pMemory, uint32_t dwKind);
  void EndingStep(float fDt);
  // The image's part of the definition's costs, null when it has none.
  const S_EFFECT_IMAGE_WORK* WorkImage() const { return m_Work.pRecords ? &m_Work : nullptr; }
  // A new update of the work budget, the step of the image's own records taken from it;
  // false when that step is cut (then the whole update is).
  bool RenewWork();
  uint8_t* m_pImage = nullptr;
  const uint8_t* m_pLoaded = nullptr;
  S_EFFECT_WRITE_GATE m_Gate;
  S_EFFECT_IMAGE_WORK m_Work;
  uint32_t m_dwStepWork = 0;
  // StepPosted renewed the work budget for the StepWorker that follows; the step is cut.
  bool m_bWorkRenewed = false;
  bool m_bStepCut = false;
};

// Element i of a list of an image (EEffectImageList).
uint8_t* EffectImageElement(uint8_t* pImage, uint32_t dwList, uint32_t dwIndex);
uint32_t EffectImageCount(const uint8_t* pImage, uint32_t dwList);
// Clears an image's run-time words, its elements' too (pools, links' objects, contexts,
// the owner), as a copy from a file must be before its first reset.
void EffectImageClearRunWords(uint8_t* pImage);

// The particle-system image of nSize bytes at pImage (the payload of a kind-1 record):
// its size word equal to nSize and at least the head; the four offset tables inside the
// image, off the head, their counts bounded by the image; at most kEffectMaxPrewarmSteps
// prewarm steps; every unit, spawn link, emitter and vector source passing its family's
// check within the image, each that names an image naming this one; no unit reached from
// more than kEffectUnitMostReached places (the list, and the child tables of the groups
// reached, counted again for every place a group is reached from); what they write at
// run time apart from what they rely on; every emitter track's followed field checked
// and what it writes there values. With pClasses (EffectImageClassBytes(nSize) bytes),
// the classes of the image's bytes (element/effect_write_gate.h) on success. Last, what
// one particle's step, spawn try and batch and one step of its records cost at most
// (effect_image_work.h), each within what an update allows; with pWork, those costs
// appended, each record at its offset plus dwImageAt.
bool ValidateEffectParticleImage(const uint8_t* pImage, size_t nSize, uint8_t* pClasses = nullptr,
                                 std::vector<S_EFFECT_RECORD_WORK>* pWork = nullptr, uint32_t dwImageAt = 0);

}  // namespace zeb2
