/*
 * Stateless integer and bit rules: a class-to-kind mapping, a clamped shot count and tests on two
 * flag words.
 */
#include "actor/core/act_gauges.h"

#include <cmath>
#include <limits>

int32_t MapUnitClassToActorKind(int32_t nClass) {
  if (nClass >= 12 && nClass <= 16) return nClass - 2;
  switch (nClass) {
    case 9:
    case 10:
      return 9;
    case 11:
      return 8;
    case 5:
      return 0;
    case 4:
      return 1;
    case 6:
      return 2;
    case 7:
      return 3;
    case 8:
      return 5;
    default:
      return 6;
  }
}

int32_t GetTacticShotCount(int16_t nShotFactor, float fRadius) {
  const double fRadiusValue = std::isnan(fRadius) ? 0.0 : static_cast<double>(fRadius);
  // Truncation drops the fraction: factor 3 and radius 400 give 2.4, so 2 shots.
  const double fShots = std::trunc(static_cast<double>(nShotFactor) * fRadiusValue / 500.0);
  // The negated test also catches NaN, which factor 0 times an infinite radius produces.
  if (!(fShots >= 1.0)) return 1;
  // Casting a double beyond the int32_t range is undefined, so the cap comes first.
  constexpr double kMaxShots = static_cast<double>(std::numeric_limits<int32_t>::max());
  return fShots >= kMaxShots ? std::numeric_limits<int32_t>::max() : static_cast<int32_t>(fShots);
}

bool TestFlagMasks(const uint32_t (&adwWords)[2], uint32_t dwMaskA, uint32_t dwMaskB) {
  return (adwWords[0] & dwMaskA) != 0 || (adwWords[1] & dwMaskB) != 0;
}

bool TestFlagMaskLow(const uint32_t (&adwWords)[2], uint32_t dwWhich) {
  return (adwWords[0] & (dwWhich != 0 ? (1u << 21) : (1u << 20))) != 0;
}
