#include "engine/effect/math/effect_noise.h"

#include <cmath>

#include "engine/effect/math/effect_random.h"

namespace zeb2 {

namespace {

constexpr float kLatticeScale = 16.0f;
constexpr float kLatticeLimit = 1073741824.0f;  // 2^30

// One lattice coordinate: the cell index and the fraction inside it. False for a
// coordinate that is not finite or too large for the index.
bool Lattice(float fX, uint32_t* puCell, float* pfFraction) {
  const float u = fX * kLatticeScale;
  if (!(std::fabs(u) < kLatticeLimit)) return false;
  const float fFloor = std::floor(u);
  *puCell = static_cast<uint32_t>(static_cast<int32_t>(fFloor));
  *pfFraction = u - fFloor;
  return true;
}

uint32_t P(uint32_t h) { return kEffectPermutation[h & 255u]; }

float Smooth(float f) { return f * f * (3.0f - 2.0f * f); }

uint32_t ClampOctaves(uint32_t dwOctaves) { return dwOctaves < kEffectMaxOctaves ? dwOctaves : kEffectMaxOctaves; }

void Blend(S_VECTOR4* pOut, const S_VECTOR4& a, float fA, const S_VECTOR4& b, float fB) {
  pOut->x = a.x * fA + b.x * fB;
  pOut->y = a.y * fA + b.y * fB;
  pOut->z = a.z * fA + b.z * fB;
  pOut->w = a.w * fA + b.w * fB;
}

void AddScaled(S_VECTOR4* pSum, const S_VECTOR4& v, float fScale) {
  pSum->x += v.x * fScale;
  pSum->y += v.y * fScale;
  pSum->z += v.z * fScale;
  pSum->w += v.w * fScale;
}

S_VECTOR4 Scaled(const S_VECTOR4& p, float fScale) { return {p.x * fScale, p.y * fScale, p.z * fScale, p.w * fScale}; }

// The octave sums of the vector noises: term 0 always, then k = 1 .. octaves - 1.
template <typename F>
S_VECTOR4* OctaveSum(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves, F noise) {
  S_VECTOR4 sum;
  noise(&sum, *pP);
  sum = Scaled(sum, fAmplitude);
  const uint32_t dwCount = ClampOctaves(dwOctaves);
  float fFrequency = 1.0f;
  float fWeight = fAmplitude;
  for (uint32_t k = 1; k < dwCount; ++k) {
    fFrequency *= 2.0f;
    fWeight *= 0.5f;
    S_VECTOR4 term;
    noise(&term, Scaled(*pP, fFrequency));
    AddScaled(&sum, term, fWeight);
  }
  *pOut = sum;
  return pOut;
}

}  // namespace

float EffectValueNoise1(float fX) {
  uint32_t i = 0;
  float f = 0.0f;
  if (!Lattice(fX, &i, &f)) return 0.0f;
  const float* pV = EffectGetScalarTable();
  const float s = Smooth(f);
  return pV[P(i)] * (1.0f - s) + pV[P(i + 1)] * s;
}

float EffectValueNoiseSum1(float fX, uint32_t dwOctaves) {
  float fSum = 0.0f;
  float fFrequency = 1.0f;
  float fWeight = 1.0f;
  for (uint32_t k = 0, n = ClampOctaves(dwOctaves); k < n; ++k) {
    fSum += EffectValueNoise1(fX * fFrequency) * fWeight;
    fFrequency *= 2.0f;
    fWeight *= 0.5f;
  }
  return fSum;
}

float EffectSignedNoiseSum1(float fX, uint32_t dwOctaves) {
  float fSum = 0.0f;
  float fFrequency = 1.0f;
  float fWeight = 1.0f;
  for (uint32_t k = 0, n = ClampOctaves(dwOctaves); k < n; ++k) {
    fSum += (2.0f * EffectValueNoise1(fX * fFrequency) - 1.0f) * fWeight;
    fFrequency *= 2.0f;
    fWeight *= 0.5f;
  }
  return fSum;
}

S_VECTOR4* EffectVectorNoise1(S_VECTOR4* pOut, float fX, int32_t nOffset) {
  uint32_t i = 0;
  float f = 0.0f;
  if (!Lattice(fX, &i, &f)) {
    *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
    return pOut;
  }
  i += static_cast<uint32_t>(nOffset);
  const S_VECTOR4* pG = EffectGetVectorTable();
  const float s = Smooth(f);
  Blend(pOut, pG[P(i)], 1.0f - s, pG[P(i + 1)], s);
  return pOut;
}

S_VECTOR4* EffectVectorNoiseSum1(S_VECTOR4* pOut, float fX, uint32_t dwOctaves, int32_t nOffset) {
  const S_VECTOR4 p{fX, 0.0f, 0.0f, 0.0f};
  return OctaveSum(pOut, &p, 1.0f, dwOctaves,
                   [nOffset](S_VECTOR4* pTerm, const S_VECTOR4& q) { EffectVectorNoise1(pTerm, q.x, nOffset); });
}

S_VECTOR4* EffectVectorNoiseN(S_VECTOR4* pOut, const S_VECTOR4* pP, uint32_t dwDimensions) {
  *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
  if (dwDimensions < 1 || dwDimensions > 4) return pOut;
  const float afCoord[4] = {pP->x, pP->y, pP->z, pP->w};
  uint32_t auCell[4] = {};
  float afFraction[4] = {};
  for (uint32_t d = 0; d < dwDimensions; ++d) {
    if (!Lattice(afCoord[d], &auCell[d], &afFraction[d])) return pOut;
  }
  const S_VECTOR4* pG = EffectGetVectorTable();
  for (uint32_t uCorner = 0; uCorner < (1u << dwDimensions); ++uCorner) {
    float w = 1.0f;
    uint32_t h = 0;
    for (uint32_t d = 0; d < dwDimensions; ++d) {
      const bool bUpper = (uCorner >> d) & 1u;
      const uint32_t c = auCell[d] + (bUpper ? 1u : 0u);
      w *= bUpper ? afFraction[d] : 1.0f - afFraction[d];
      h = d == 0 ? c : P(h) + c;
    }
    AddScaled(pOut, pG[P(h)], w);
  }
  return pOut;
}

S_VECTOR4* EffectVectorNoiseSumN(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves,
                                 uint32_t dwDimensions) {
  return OctaveSum(pOut, pP, fAmplitude, dwOctaves, [dwDimensions](S_VECTOR4* pTerm, const S_VECTOR4& q) {
    EffectVectorNoiseN(pTerm, &q, dwDimensions);
  });
}

S_VECTOR4* EffectDifferenceNoise4(S_VECTOR4* pOut, const S_VECTOR4* pP) {
  *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
  const float afCoord[4] = {pP->x, pP->y, pP->z, pP->w};
  uint32_t i[4] = {};
  float afFraction[4] = {};
  for (uint32_t d = 0; d < 4; ++d) {
    if (!Lattice(afCoord[d], &i[d], &afFraction[d])) return pOut;
  }
  const float t = afFraction[3];
  const float* pV = EffectGetScalarTable();
  // H(a, b, c, d) with a, b, c, d the lattice x, y, z, w.
  auto value = [pV](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return pV[P(P(P(P(c) + b) + a) + d)]; };
  float afOut[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t a = i[0] + (k == 0 ? 1u : 0u);
    const uint32_t b = i[1] + (k == 1 ? 1u : 0u);
    const uint32_t c = i[2] + (k == 2 ? 1u : 0u);
    const float fLow = value(a, b, c, i[3]) - value(i[0], i[1], i[2], i[3]);
    const float fHigh = value(a, b, c, i[3] + 1) - value(i[0], i[1], i[2], i[3] + 1);
    afOut[k] = t * fHigh + (1.0f - t) * fLow;
  }
  pOut->x = afOut[0];
  pOut->y = afOut[1];
  pOut->z = afOut[2];
  return pOut;
}

S_VECTOR4* EffectDifferenceNoiseSum4(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves) {
  return OctaveSum(pOut, pP, fAmplitude, dwOctaves,
                   [](S_VECTOR4* pTerm, const S_VECTOR4& q) { EffectDifferenceNoise4(pTerm, &q); });
}

}  // namespace zeb2
