// Unit kinds 0 to 2: particles drawn as one four-vertex primitive each. Kinds 0 and 1
// sit at a point with a width and a height; kind 2 carries two axes and a centre. Each
// particle is also its display item, from its byte 16 on.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/effect/unit/effect_unit_age.h"
#include "engine/scene/scene_effect_services.h"

namespace zeb2 {
namespace effect_billboard_detail {

constexpr size_t kItemAt = 16;
constexpr size_t kAlphaAt = 35;
constexpr size_t kWidthAt = 36;
constexpr size_t kHeightAt = 40;
constexpr size_t kRectAt = 48;
constexpr size_t kPositionAt = 64;  // kinds 0, 1
constexpr size_t kAxis1At = 64;     // kind 2
constexpr size_t kAxis2At = 80;
constexpr size_t kCentreAt = 112;

// Where a form keeps its frame-animation state (life and age are its last two words).
constexpr size_t kStateA = 80;
constexpr size_t kStateB = 128;

S_VECTOR4 LoadVector(const uint8_t* p, size_t nAt) {
  S_VECTOR4 v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}

// The walk of a submit: every live particle, the next one read before a kill.
template <typename F>
void ForEachParticle(uint8_t* pUnit, F&& f) {
  for (S_EFFECT_NODE_POOL* pBlock = EffectUnitFirstBlock(pUnit); pBlock; pBlock = pBlock->pNextPool) {
    for (S_EFFECT_NODE* pNode = pBlock->pUsedHead; pNode;) {
      S_EFFECT_NODE* pNext = pNode->pNext.get();
      f(pBlock, reinterpret_cast<uint8_t*>(pNode));
      pNode = pNext;
    }
  }
}

// What a step of the unit's particles reads of the unit once: the aging words, the
// frame animation and whether a volume trigger is bound.
struct SUnitStep {
  explicit SUnitStep(uint8_t* pUnit)
      : age(EffectUnitAgeOf(pUnit)),
        pAnimation(EffectUnitFrameAnimation(pUnit)),
        pAnimationOps(&EffectFrameAnimationOps(pAnimation)),
        bTrigger(EffectLoadS32(pUnit, kEffectUnitTriggerAt) != 0) {}
  S_EFFECT_UNIT_AGE age;
  const uint8_t* pAnimation;
  const S_EFFECT_FRAME_ANIMATION_OPS* pAnimationOps;
  bool bTrigger;
};

[[gnu::always_inline]] inline bool Update(const SUnitStep& step, uint8_t* pUnit, uint8_t* pParticle, float fDt,
                                          size_t nStateAt) {
  if (!EffectUnitAgeParticleWith(step.age, pUnit, pParticle, fDt, nStateAt, kAlphaAt)) return false;
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + nStateAt);
  step.pAnimationOps->pAdvance(step.pAnimation, pState);
  std::memcpy(pParticle + kRectAt, step.pAnimationOps->pFrameRect(step.pAnimation, pState->dwCurrentFrame), 16);
  // Most units have no trigger: no call for them.
  return !step.bTrigger || EffectUnitApplyTrigger(pUnit, pParticle);
}

// The unit's step of its particles (the common walk of EffectUnitUpdateParticles) with
// the unit's words read once.
template <size_t nStateAt>
void UpdateAll(uint8_t* pUnit, float fDt, bool bFull) {
  if (bFull) EffectUnitStepSources(pUnit, fDt);
  const SUnitStep step(pUnit);
  EffectUnitWalkParticles(pUnit, fDt, false,
                          [&](uint8_t* pParticle) { Update(step, pUnit, pParticle, fDt, nStateAt); });
}

// A submit's visible particles, filed in batches: a list that locks for each
// registration then locks once a batch. The order is the particles' own.
class CRegisterBatch {
 public:
  explicit CRegisterBatch(IEffectEngine* pEngine) : m_pEngine(pEngine) {}
  CRegisterBatch(const CRegisterBatch&) = delete;
  CRegisterBatch& operator=(const CRegisterBatch&) = delete;
  ~CRegisterBatch() { Flush(); }
  void Add(uint8_t* pParticle, float fDepth) {
    if (m_pEngine == nullptr) return;
    m_apItems[m_dwCount] = pParticle + kItemAt;
    m_afDepths[m_dwCount] = fDepth;
    if (++m_dwCount == kSize) Flush();
  }
  void Flush() {
    if (m_dwCount != 0) m_pEngine->AddEffects(m_apItems, m_afDepths, m_dwCount);
    m_dwCount = 0;
  }

 private:
  static constexpr uint32_t kSize = 64;
  IEffectEngine* m_pEngine;
  uint32_t m_dwCount = 0;
  void* m_apItems[kSize];
  float m_afDepths[kSize];
};

}  // namespace effect_billboard_detail

using namespace effect_billboard_detail;

bool EffectParticleUpdateA(uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  return Update(SUnitStep(pUnit), pUnit, pParticle, fDt, kStateA);
}
bool EffectParticleUpdateB(uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  return Update(SUnitStep(pUnit), pUnit, pParticle, fDt, kStateB);
}
void EffectUnitUpdateParticlesA(uint8_t* pUnit, float fDt, bool bFull) { UpdateAll<kStateA>(pUnit, fDt, bFull); }
void EffectUnitUpdateParticlesB(uint8_t* pUnit, float fDt, bool bFull) { UpdateAll<kStateB>(pUnit, fDt, bFull); }

void EffectUnitSubmitPoint(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera) {
  const bool bSum = EffectUnitKind(pUnit) == 1;
  const float sx = camera.fScaleX * 0.5f;
  const float sy = camera.fScaleY * 0.5f;
  const bool bKill = (pUnit[kEffectUnitLifeFlagsAt] & kEffectLifeKillCulled) != 0;
  CRegisterBatch batch(pEngine);
  ForEachParticle(pUnit, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* pParticle) {
    const S_VECTOR4 position = LoadVector(pParticle, kPositionAt);
    S_VECTOR4 p;
    Vec4Transform(&p, &camera.viewProjection, &position);
    const float d = std::fabs(p.w);
    const float fWidth = EffectLoadFloat(pParticle, kWidthAt);
    const float fHeight = EffectLoadFloat(pParticle, kHeightAt);
    const float rx = bSum ? (fWidth + fHeight) * std::fabs(sx) : std::fabs(fWidth * sx);
    const float ry = bSum ? (fWidth + fHeight) * std::fabs(sy) : std::fabs(fHeight * sy);
    // A w that is not finite makes every bound meaningless: such a particle is culled.
    const bool bVisible = std::isfinite(d) && -d < p.z && p.z < d && p.x + rx > -d && p.x - rx < d && p.y + ry > -d &&
                          p.y - ry < d;
    if (bVisible)
      batch.Add(pParticle, d);
    else if (bKill)
      EffectUnitKill(pUnit, pBlock, pParticle);
  });
}

void EffectUnitSubmitBox(uint8_t* pUnit, IEffectEngine* pEngine, const S_EFFECT_UNIT_CAMERA& camera) {
  const bool bKill = (pUnit[kEffectUnitLifeFlagsAt] & kEffectLifeKillCulled) != 0;
  const S_MATRIX44& m = camera.viewProjection;
  CRegisterBatch batch(pEngine);
  ForEachParticle(pUnit, [&](S_EFFECT_NODE_POOL* pBlock, uint8_t* pParticle) {
    const float h1 = EffectLoadFloat(pParticle, kWidthAt) * 0.5f;
    const float h2 = EffectLoadFloat(pParticle, kHeightAt) * 0.5f;
    S_VECTOR4 axis1 = LoadVector(pParticle, kAxis1At);
    const S_VECTOR4 axis2 = LoadVector(pParticle, kAxis2At);
    const S_VECTOR4 centre = LoadVector(pParticle, kCentreAt);
    axis1 = {axis1.x * h1, axis1.y * h1, axis1.z * h1, axis1.w * h1};
    S_VECTOR4 a, b, c;
    Vec4Transform(&a, &m, &axis1);
    Vec4Transform(&b, &m, &axis2);
    Vec4Transform(&c, &m, &centre);
    const S_VECTOR4 e{std::fabs(a.x) + h2 * std::fabs(b.x), std::fabs(a.y) + h2 * std::fabs(b.y),
                      std::fabs(a.z) + h2 * std::fabs(b.z), std::fabs(a.w) + h2 * std::fabs(b.w)};
    const float d = std::fabs(c.w) + e.w;
    const bool bVisible = std::isfinite(d) && e.z + c.z > -std::fabs(c.w - e.w) && d > c.z - e.z && -(e.x + d) < c.x &&
                          c.x < e.x + d && -(e.y + d) < c.y && c.y < e.y + d;
    if (bVisible)
      batch.Add(pParticle, std::min(d, kEffectOrientedMaxDepth));
    else if (bKill)
      EffectUnitKill(pUnit, pBlock, pParticle);
  });
}

}  // namespace zeb2
