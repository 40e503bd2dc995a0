// Divisions whose zero divisor has a meaning: 1 / x and a / b giving what the division
// gives for a zero divisor (the infinity of the quotient's sign; NaN for 0 / 0 and for a
// NaN over 0), answered without dividing by zero. For code whose callers rely on those
// results, such as a projection without a field of view or an inverse of a singular
// matrix; a divisor of 0 that has no such meaning wants its own fallback instead.
#pragma once

#include <cmath>
#include <limits>

inline double Reciprocal(double dValue) {
  return dValue != 0.0 ? 1.0 / dValue : std::copysign(std::numeric_limits<double>::infinity(), dValue);
}

inline float Quotient(float fNumerator, float fDenominator) {
  if (fDenominator != 0.0f) return fNumerator / fDenominator;
  if (fNumerator == 0.0f || std::isnan(fNumerator)) return std::numeric_limits<float>::quiet_NaN();
  return std::copysign(std::numeric_limits<float>::infinity(), fNumerator) * std::copysign(1.0f, fDenominator);
}
