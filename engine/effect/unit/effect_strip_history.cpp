// The history ring of strip and blade particles: the points age and fade each step, new
// points are laid at the spacing along a cubic fitted from the head point towards the
// current position, and the tail never grows older than the ring can span.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/unit/effect_strip.h"
#include "engine/system/heap_poison.h"

namespace zeb2 {
namespace effect_strip_history_detail {

constexpr float kFitEpsilon = 1.1920929e-05f;

// Where one kind keeps its ring and the fields the step reads.
struct SHistoryLayout {
  size_t nHeadAt, nTailAt, nColourAt, nOpacityAt;
  size_t nRingAt, nStride;
  uint32_t dwTracks;       // points per sample: 1, or 2 for base and tip
  size_t nSampleAgeAt, nSampleOpacityAt, nSampleColourAt;
  size_t nEstimatesAt;     // per track: velocity, then acceleration
};
constexpr SHistoryLayout kStripLayout{kEffectStripHeadAt, kEffectStripTailAt, kEffectStripColourAt,
                                      kEffectStripOpacityAt, kEffectStripRingAt, kEffectStripPointSize, 1, 16, 20, 24,
                                      kEffectStripVelocityAt};
constexpr SHistoryLayout kBladeLayout{kEffectBladeHeadAt, kEffectBladeTailAt, kEffectBladeColourAt,
                                      kEffectBladeOpacityAt, kEffectBladeRingAt, kEffectBladeSampleSize, 2, 32, 36, 40,
                                      kEffectBladeEstimatesAt};

struct V4 {
  float x, y, z, w;
};
V4 operator+(V4 a, V4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
V4 operator-(V4 a, V4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
V4 operator*(V4 a, float s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
float HistoryLength2(V4 a) { return a.x * a.x + a.y * a.y + a.z * a.z; }

V4 HistoryLoad(const uint8_t* p, size_t nAt) {
  V4 v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}
void HistoryStore(uint8_t* p, size_t nAt, V4 v) { std::memcpy(p + nAt, &v, sizeof v); }

// The alpha byte of a point: its opacity through the fade, to the nearest step of 255.
uint8_t HistoryAlpha(float fOpacity, float fFade) {
  const float f = fOpacity * fFade * 255.0f + 0.5f;
  if (!(f > 0.0f)) return 0;
  return f >= 255.0f ? uint8_t{255} : static_cast<uint8_t>(f);
}

class CRing {
 public:
  CRing(uint8_t* pParticle, const SHistoryLayout& layout, uint32_t n)
      : m_p(pParticle), m_L(layout), m_n(n) {}
  uint8_t* Sample(uint32_t i) const { return m_p + m_L.nRingAt + size_t{i} * m_L.nStride; }
  uint32_t Head() const { return m_p[m_L.nHeadAt]; }
  uint32_t Tail() const { return m_p[m_L.nTailAt]; }
  void SetHead(uint32_t i) const { m_p[m_L.nHeadAt] = static_cast<uint8_t>(i); }
  void SetTail(uint32_t i) const { m_p[m_L.nTailAt] = static_cast<uint8_t>(i); }
  uint32_t Back(uint32_t i) const { return i == 0 ? m_n - 1 : i - 1; }
  float Age(uint32_t i) const { return EffectLoadFloat(Sample(i), m_L.nSampleAgeAt); }
  void SetAge(uint32_t i, float f) const { EffectStoreFloat(Sample(i), m_L.nSampleAgeAt, f); }
  float Opacity(uint32_t i) const { return EffectLoadFloat(Sample(i), m_L.nSampleOpacityAt); }
  void SetOpacity(uint32_t i, float f, float fFade) const {
    EffectStoreFloat(Sample(i), m_L.nSampleOpacityAt, f);
    Sample(i)[m_L.nSampleColourAt + 3] = HistoryAlpha(f, fFade);
  }
  V4 Point(uint32_t i, uint32_t t) const { return HistoryLoad(Sample(i), 16 * t); }
  void SetPoint(uint32_t i, uint32_t t, V4 v) const { HistoryStore(Sample(i), 16 * t, v); }

 private:
  uint8_t* m_p;
  const SHistoryLayout& m_L;
  uint32_t m_n;
};

void HistoryStep(uint8_t* pUnit, uint8_t* pParticle, float fDt, const SHistoryLayout& L, const V4* pCurrent) {
  const uint32_t n = EffectLoadU32(pUnit, kEffectStripPointCountAt) & 0xFFFFu;
  if (n == 0) return;
  const float s = EffectLoadFloat(pUnit, kEffectStripSpacingAt);
  const float fDecay = EffectLoadFloat(pUnit, kEffectStripDecayAt);
  const float fSmoothing = EffectLoadFloat(pUnit, kEffectStripSmoothingAt);
  const float fFade = EffectStripFade(pUnit);
  const float fOpacity = EffectLoadFloat(pParticle, L.nOpacityAt);
  const CRing ring(pParticle, L, n);
  // Indexes outside the ring (a damaged particle) start it afresh.
  if (ring.Head() >= n || ring.Tail() >= n) {
    ring.SetHead(0);
    ring.SetTail(0);
  }

  if (ring.Head() == 0 && ring.Tail() == 0 && ring.Age(0) == 0.0f) {
    // A fresh particle's first point is where the particle is.
    for (uint32_t t = 0; t < L.dwTracks; ++t) ring.SetPoint(0, t, pCurrent[t]);
    EffectStoreU32(ring.Sample(0), L.nSampleColourAt, EffectLoadU32(pParticle, L.nColourAt));
    ring.SetOpacity(0, fOpacity / (fDecay * fDt + 1.0f), fFade);
    ring.SetAge(0, fDt);
  } else {
    const bool bWrapped = ring.Tail() < ring.Head();
    const uint32_t dwCount = bWrapped ? n : ring.Tail() + 1;
    for (uint32_t i = 0; i < dwCount; ++i) {
      ring.SetOpacity(i, ring.Opacity(i) / (fDecay * fDt + 1.0f), fFade);
      ring.SetAge(i, ring.Age(i) + fDt);
    }
  }

  // A head whose age is not finite leaves nothing to measure from: the history is
  // dropped and the current position becomes the only point.
  const float T = ring.Age(ring.Head());
  if (!std::isfinite(T)) {
    ring.SetHead(0);
    ring.SetTail(0);
    for (uint32_t t = 0; t < L.dwTracks; ++t) ring.SetPoint(0, t, pCurrent[t]);
    ring.SetAge(0, 0.0f);
    ring.SetOpacity(0, fOpacity, fFade);
  } else if (s > 0.0f && T > s) {
    const float fSteps = std::nearbyint(T / s);
    // Only the last n points of a long step can survive; earlier ones are not laid.
    const uint32_t m = fSteps > static_cast<float>(n) ? n : static_cast<uint32_t>(fSteps);
    const float fSpan = fSteps * s;
    const bool bOnePoint = ring.Head() == ring.Tail();
    V4 aP[2], aV[2], aC[2], aB[2];
    for (uint32_t t = 0; t < L.dwTracks; ++t) {
      const size_t nVAt = L.nEstimatesAt + 32 * t;
      const V4 P = ring.Point(ring.Head(), t);
      const V4 D = pCurrent[t] - P;
      aP[t] = P;
      if (bOnePoint) {
        aV[t] = D * (1.0f / T);
        aC[t] = aB[t] = V4{};
        HistoryStore(pParticle, nVAt, aV[t]);
        HistoryStore(pParticle, nVAt + 16, V4{});
        continue;
      }
      const V4 V = HistoryLoad(pParticle, nVAt);
      const V4 A = HistoryLoad(pParticle, nVAt + 16);
      const V4 E = V - D * (1.0f / T);
      const V4 Q = D + (V + A * ((T - fDt) * 0.5f)) * (fDt - T);
      const float q = HistoryLength2(Q) / (T * T);
      const float k = (1.0f / (T * T)) * (1.0f - q / (HistoryLength2(E) * fSmoothing + q + kFitEpsilon));
      const V4 B = E * k;
      const V4 C = E * (-1.0f / T) - B * T;
      aV[t] = V;
      aC[t] = C;
      aB[t] = B;
      HistoryStore(pParticle, nVAt, V + C * (2.0f * fSpan) + B * (3.0f * fSpan * fSpan));
      HistoryStore(pParticle, nVAt + 16, C * 2.0f + B * (3.0f * fSpan));
    }
    const uint32_t dwColour = EffectLoadU32(pParticle, L.nColourAt);
    for (uint32_t i = 0; i < m; ++i) {
      const float x = (fSteps - static_cast<float>(m - 1 - i)) * s;
      const float fAge = T - x;
      const uint32_t dwHead = ring.Back(ring.Head());
      if (dwHead == ring.Tail()) ring.SetTail(ring.Back(ring.Tail()));
      ring.SetHead(dwHead);
      for (uint32_t t = 0; t < L.dwTracks; ++t) {
        ring.SetPoint(dwHead, t, aP[t] + aV[t] * x + aC[t] * (x * x) + aB[t] * (x * x * x));
      }
      ring.SetAge(dwHead, fAge);
      EffectStoreU32(ring.Sample(dwHead), L.nSampleColourAt, dwColour);
      // A point laid ahead of the current time counts as new for its fade.
      ring.SetOpacity(dwHead, fOpacity / (fDecay * std::max(fAge, 0.0f) + 1.0f), fFade);
    }
  }

  // The tail is held within the time the ring can span.
  const float fMax = static_cast<float>(n - 1) * s;
  const uint32_t dwTail = ring.Tail();
  if (dwTail != ring.Head() && ring.Age(dwTail) > fMax) {
    const uint32_t dwPrev = ring.Back(dwTail);
    const float fPrevAge = ring.Age(dwPrev);
    const float fTailAge = ring.Age(dwTail);
    for (uint32_t t = 0; t < L.dwTracks; ++t) {
      const V4 prev = ring.Point(dwPrev, t);
      if (fPrevAge >= fMax) {
        ring.SetPoint(dwTail, t, prev);
      } else {
        const float w = (fMax - fPrevAge) / (fTailAge - fPrevAge);
        ring.SetPoint(dwTail, t, ring.Point(dwTail, t) * w + prev * (1.0f - w));
      }
    }
    ring.SetAge(dwTail, fMax);
  }

  const uint32_t dwUsed = ring.Tail() < ring.Head() ? n : ring.Tail() + 1;
  EffectStoreU32(pParticle, kEffectStripLengthAt, 112 + 32 * dwUsed);
}

}  // namespace effect_strip_history_detail

using namespace effect_strip_history_detail;

float EffectStripFade(const uint8_t* pUnit) {
  if ((pUnit[kEffectStripFlagsAt] & kEffectStripFollowFade) == 0) return 1.0f;
  const uint8_t* pImage = pUnit + kEffectUnitImageAt + EffectLoadS32(pUnit, kEffectUnitImageAt);
  return EffectLoadFloat(pImage, offsetof(S_PARTICLE_SYSTEM, fFade));
}

uint32_t EffectStripPointsInUse(uint32_t dwHead, uint32_t dwTail, uint32_t n) {
  if (n == 0) return 0;
  return (dwTail + n - dwHead) % n + 1;
}

void EffectStripHistoryStep(uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  V4 current = HistoryLoad(pParticle, kEffectStripPositionAt);
  current.w = EffectLoadFloat(pParticle, kEffectStripWidthAt);
  HistoryStep(pUnit, pParticle, fDt, kStripLayout, &current);
}

void EffectBladeHistoryStep(uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  const V4 base = HistoryLoad(pParticle, kEffectBladeBaseAt);
  const V4 direction = HistoryLoad(pParticle, kEffectBladeDirectionAt);
  V4 tip = base + direction * EffectLoadFloat(pParticle, kEffectBladeLengthAt);
  tip.w = base.w;
  const V4 current[2] = {base, tip};
  HistoryStep(pUnit, pParticle, fDt, kBladeLayout, current);
}


// --- the particle updates ----------------------------------------------------------------------

namespace effect_strip_update_detail {

struct SUpdateLayout {
  size_t nStateAt;     // frame-animation state: start, current, life, age
  size_t nAlphaAt;
  size_t nFrameInputAt, nFrameAt;
};
constexpr SUpdateLayout kStripUpdate{kEffectStripFrameStateAt, kEffectStripColourAt + 3, kEffectStripFrameInputAt,
                                     kEffectStripFrameAt};
constexpr SUpdateLayout kBladeUpdate{kEffectBladeFrameStateAt, kEffectBladeColourAt + 3, kEffectBladeFrameInputAt,
                                     kEffectBladeFrameAt};

bool Update(uint8_t* pUnit, uint8_t* pParticle, float fDt, const SUpdateLayout& L, bool bBlade) {
  if (!EffectUnitAgeParticle(pUnit, pParticle, fDt, L.nStateAt, L.nAlphaAt)) return false;
  auto* pState = reinterpret_cast<S_FRAME_ANIMATION_STATE*>(pParticle + L.nStateAt);
  // The line strip's step reads no frame animation (it may have none).
  if (bBlade || EffectUnitKind(pUnit) == 4) {
    const uint8_t* pAnimation = EffectUnitFrameAnimation(pUnit);
    EffectFrameAnimationOps(pAnimation).pAdvance(pAnimation, pState);
    const uint8_t* pStrip = EffectStripFrameAnimation(pUnit);
    const uint32_t dwFrame = EffectFrameAnimationOps(pStrip).pFrameAt(pStrip, pParticle[L.nFrameAt],
                                                                       pParticle[L.nFrameInputAt], pState->fAge,
                                                                       pState->fLife);
    pParticle[L.nFrameAt] = static_cast<uint8_t>(dwFrame);
  }
  if (bBlade)
    EffectBladeHistoryStep(pUnit, pParticle, fDt);
  else
    EffectStripHistoryStep(pUnit, pParticle, fDt);
  return EffectUnitApplyTrigger(pUnit, pParticle);
}

}  // namespace effect_strip_update_detail

bool EffectStripUpdate(uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  return effect_strip_update_detail::Update(pUnit, pParticle, fDt, effect_strip_update_detail::kStripUpdate, false);
}

bool EffectBladeUpdate(uint8_t* pUnit, uint8_t* pParticle, float fDt) {
  return effect_strip_update_detail::Update(pUnit, pParticle, fDt, effect_strip_update_detail::kBladeUpdate, true);
}

void EffectStripPrepareParticle(uint8_t* pUnit, uint8_t* pParticle) {
  // The item's words (kind, length, blend, format, texture, extras) from the template.
  std::memcpy(pParticle + kEffectStripItemAt, EffectUnitTemplate(pUnit) + kEffectStripItemAt, 16);
  EffectStripBindRoutine(pUnit, pParticle);
}

void EffectStripPrepareBlock(uint8_t* pUnit, S_EFFECT_NODE_POOL* pBlock) {
  if (pBlock == nullptr) return;
  const uint32_t dwSize = EffectLoadU32(EffectUnitTemplate(pUnit), 0);
  auto* pFirst = reinterpret_cast<uint8_t*>(EffectNodePoolFirstNode(pBlock));
  for (uint32_t i = pBlock->wFirstUse; i < pBlock->wNodeCount; ++i) {
    // Free nodes are the pool's (poisoned in sanitizer builds): the words are written
    // for the particle each will become, and the node is handed back as it was.
    uint8_t* pParticle = pFirst + size_t{i} * dwSize;
    const bool bPoisoned = heap_poison::IsPoisoned(pParticle + kEffectStripItemAt, 32);
    if (bPoisoned) heap_poison::Unpoison(pParticle + kEffectStripItemAt, 32);
    EffectStripPrepareParticle(pUnit, pParticle);
    if (bPoisoned) heap_poison::Poison(pParticle + kEffectStripItemAt, 32);
  }
  EffectNodePoolMarkUsed(pBlock);
}

}  // namespace zeb2
