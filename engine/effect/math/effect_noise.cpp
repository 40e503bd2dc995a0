/*
 * Computes lattice noise from shared random tables. Coordinates are split into cells and
 * fractions, the cell numbers are hashed through nd::P to pick table entries, and the entries are
 * blended or differenced. The sum functions repeat this over octaves. A coordinate that
 * nd::Lattice refuses gives zero.
 */
#include "engine/effect/math/effect_noise.h"

#include <cmath>

#include "engine/effect/math/effect_random.h"

namespace zeb2 {

namespace nd = effect_noise_detail;

float EffectValueNoise1(float fX) {
  uint32_t i = 0;
  float f = 0.0f;
  if (!nd::Lattice(fX, &i, &f)) return 0.0f;
  const float* pV = EffectGetScalarTable();
  const float s = nd::Smooth(f);
  // Blends the values at both ends of the cell: 0.2 and 0.6 with s at 0.25 give 0.3.
  return pV[nd::P(i)] * (1.0f - s) + pV[nd::P(i + 1)] * s;
}

float EffectValueNoiseSum1(float fX, uint32_t dwOctaves) {
  float fSum = 0.0f;
  float fFrequency = 1.0f;
  float fWeight = 1.0f;
  for (uint32_t k = 0, n = nd::ClampOctaves(dwOctaves); k < n; ++k) {
    fSum += EffectValueNoise1(fX * fFrequency) * fWeight;
    // Each octave doubles the frequency and halves the weight, and the sum is not normalised:
    // three octaves weigh 1.75 in total.
    fFrequency *= 2.0f;
    fWeight *= 0.5f;
  }
  return fSum;
}

float EffectSignedNoiseSum1(float fX, uint32_t dwOctaves) {
  float fSum = 0.0f;
  float fFrequency = 1.0f;
  float fWeight = 1.0f;
  for (uint32_t k = 0, n = nd::ClampOctaves(dwOctaves); k < n; ++k) {
    // Each octave is mapped from 0..1 to -1..1 before weighting, so adding octaves does not shift
    // the middle away from 0.
    fSum += (2.0f * EffectValueNoise1(fX * fFrequency) - 1.0f) * fWeight;
    fFrequency *= 2.0f;
    fWeight *= 0.5f;
  }
  return fSum;
}

S_VECTOR4* EffectVectorNoise1(S_VECTOR4* pOut, float fX, int32_t nOffset) {
  *pOut = nd::VectorNoise1(EffectGetVectorTable(), fX, nOffset);
  return pOut;
}

S_VECTOR4* EffectVectorNoiseN(S_VECTOR4* pOut, const S_VECTOR4* pP, uint32_t dwDimensions) {
  *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
  if (dwDimensions < 1 || dwDimensions > 4) return pOut;
  // pOut must not be pP, because the output is already cleared when the coordinates are read.
  const float afCoord[4] = {pP->x, pP->y, pP->z, pP->w};
  uint32_t auCell[4] = {};
  float afFraction[4] = {};
  for (uint32_t d = 0; d < dwDimensions; ++d) {
    if (!nd::Lattice(afCoord[d], &auCell[d], &afFraction[d])) return pOut;
  }
  const S_VECTOR4* pG = EffectGetVectorTable();
  for (uint32_t uCorner = 0; uCorner < (1u << dwDimensions); ++uCorner) {
    float w = 1.0f;
    uint32_t h = 0;
    for (uint32_t d = 0; d < dwDimensions; ++d) {
      // Bit d of the corner number selects the upper side in dimension d: in three dimensions
      // corner 5 is upper in x and z, lower in y. The corner weights add up to 1.
      const bool bUpper = (uCorner >> d) & 1u;
      const uint32_t c = auCell[d] + (bUpper ? 1u : 0u);
      w *= bUpper ? afFraction[d] : 1.0f - afFraction[d];
      // Chains the hash one dimension at a time; with the last lookup below, two dimensions give
      // P(P(x) + y).
      h = d == 0 ? c : nd::P(h) + c;
    }
    nd::AddScaled(pOut, pG[nd::P(h)], w);
  }
  return pOut;
}

S_VECTOR4* EffectVectorNoiseSumN(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves,
                                 uint32_t dwDimensions) {
  return nd::OctaveSum(pOut, pP, fAmplitude, dwOctaves, [dwDimensions](S_VECTOR4* pTerm, const S_VECTOR4& q) {
    EffectVectorNoiseN(pTerm, &q, dwDimensions);
  });
}

S_VECTOR4* EffectDifferenceNoise4(S_VECTOR4* pOut, const S_VECTOR4* pP) {
  *pOut = {0.0f, 0.0f, 0.0f, 0.0f};
  const float afCoord[4] = {pP->x, pP->y, pP->z, pP->w};
  uint32_t i[4] = {};
  float afFraction[4] = {};
  for (uint32_t d = 0; d < 4; ++d) {
    if (!nd::Lattice(afCoord[d], &i[d], &afFraction[d])) return pOut;
  }
  const float t = afFraction[3];
  const float* pV = EffectGetScalarTable();
  // H(a, b, c, d) with a, b, c, d the lattice x, y, z, w.
  auto value = [pV](uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return pV[nd::P(nd::P(nd::P(nd::P(c) + b) + a) + d)]; };
  float afOut[3];
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t a = i[0] + (k == 0 ? 1u : 0u);
    const uint32_t b = i[1] + (k == 1 ? 1u : 0u);
    const uint32_t c = i[2] + (k == 2 ? 1u : 0u);
    // The step to the next lattice point along axis k, taken at the lower w cell. The x, y and z
    // fractions are not used, so the result changes only with w inside a cell.
    const float fLow = value(a, b, c, i[3]) - value(i[0], i[1], i[2], i[3]);
    const float fHigh = value(a, b, c, i[3] + 1) - value(i[0], i[1], i[2], i[3] + 1);
    // Linear in w: 0.4 below and 0.8 above with t at 0.25 give 0.5.
    afOut[k] = t * fHigh + (1.0f - t) * fLow;
  }
  pOut->x = afOut[0];
  pOut->y = afOut[1];
  pOut->z = afOut[2];
  return pOut;
}

S_VECTOR4* EffectDifferenceNoiseSum4(S_VECTOR4* pOut, const S_VECTOR4* pP, float fAmplitude, uint32_t dwOctaves) {
  return nd::OctaveSum(pOut, pP, fAmplitude, dwOctaves,
                   [](S_VECTOR4* pTerm, const S_VECTOR4& q) { EffectDifferenceNoise4(pTerm, &q); });
}

}  // namespace zeb2
