// Yaw angles kept within one turn, (−π, π]. The actors' movement, motion and damage
// code store every yaw through these so that turning never lets the angle grow.
#pragma once

// The single-precision π, widened; the wrap compares and corrects in double precision.
constexpr double kYawPi = 3.1415927410125732;
constexpr double kYawTwoPi = 6.2831854820251465;

// a − 2π above π, a + 2π at or below −π, else a. One correction at most: an angle more
// than a turn out of range comes back only partly.
inline float WrapYaw(float a) {
  const double d = a;
  if (d > kYawPi) return static_cast<float>(d - kYawTwoPi);
  if (d <= -kYawPi) return static_cast<float>(d + kYawTwoPi);
  return a;
}

// Stores a wrapped into the yaw.
inline void SetYawWrapped(float* pfYaw, float a) { *pfYaw = WrapYaw(a); }
// Adds d to the yaw (the sum rounded to single precision) and stores it wrapped.
inline void AddYawWrapped(float* pfYaw, float d) { *pfYaw = WrapYaw(*pfYaw + d); }

