/*
 * Supplies the noise functions with a fixed byte permutation and two lookup tables, and effects
 * with single random values. Each table is filled at most once: its init function tests an atomic
 * flag, takes the effect lock, tests again, draws, and sets the flag last. The getters test
 * nothing, so the matching init call must have returned before their data is used.
 */
#include "engine/effect/math/effect_random.h"

#include <atomic>
#include <cmath>

#include "engine/effect/math/effect_lock.h"
#include "engine/system/debug_print.h"

namespace zeb2 {

const uint8_t kEffectPermutation[kEffectTableSize] = {
    225, 155, 210, 108, 175, 199, 221, 144, 203, 116, 70,  213, 69,  158, 33,  252, 5,   82,  173, 133, 222, 139,
    174, 27,  9,   71,  90,  246, 75,  130, 91,  191, 169, 138, 2,   151, 194, 235, 81,  7,   25,  113, 228, 159,
    205, 253, 134, 142, 248, 65,  224, 217, 22,  121, 229, 63,  89,  103, 96,  104, 156, 17,  201, 129, 36,  8,
    165, 110, 237, 117, 231, 56,  132, 211, 152, 20,  181, 111, 239, 218, 170, 163, 51,  172, 157, 47,  80,  212,
    176, 250, 87,  49,  99,  242, 136, 189, 162, 115, 44,  43,  124, 94,  150, 16,  141, 247, 32,  10,  198, 223,
    255, 72,  53,  131, 84,  57,  220, 197, 58,  50,  208, 11,  241, 28,  3,   192, 62,  202, 18,  215, 153, 24,
    76,  41,  15,  179, 39,  46,  55,  6,   128, 167, 23,  188, 106, 34,  187, 140, 164, 73,  112, 182, 244, 195,
    227, 13,  35,  77,  196, 185, 26,  200, 226, 119, 31,  123, 168, 125, 249, 68,  183, 230, 177, 135, 160, 180,
    12,  1,   243, 148, 102, 166, 38,  238, 251, 37,  240, 126, 64,  74,  161, 40,  184, 149, 171, 178, 101, 66,
    29,  59,  146, 61,  254, 107, 42,  86,  154, 4,   236, 232, 120, 21,  233, 209, 45,  98,  193, 114, 78,  19,
    206, 14,  118, 127, 48,  79,  147, 85,  30,  207, 219, 54,  88,  234, 190, 122, 95,  67,  143, 109, 137, 214,
    145, 93,  92,  100, 245, 0,   216, 186, 60,  83,  105, 97,  204, 52};

namespace {

constexpr float kRandScale = 1.0f / 32767.0f;

float g_afScalars[kEffectTableSize];
S_VECTOR4 g_avVectors[kEffectTableSize];
std::atomic<bool> g_bScalarsReady{false};
std::atomic<bool> g_bVectorsReady{false};

// Takes no lock itself: both table fills call it with the effect lock already held.
float Draw01() { return static_cast<float>(RandInt()) * kRandScale; }

}  // namespace

float EffectRandomSigned() {
  int r;
  {
    CEffectLockScope lock;
    r = RandInt();
  }
  return (static_cast<float>(r) * kRandScale - 0.5f) * 2.0f;
}

uint8_t EffectPermute(uint8_t byIndex) { return kEffectPermutation[byIndex]; }

float EffectCubeRoot(float fValue) {
  // For 0 the mantissa is 0 too, and the polynomial would return about 0.41 there.
  if (fValue == 0.0f) return 0.0f;
  int e = 0;
  // The magnitude is m 2^e with m in [0.5, 1). The polynomial gives cbrt(m), and e = 3q + k leaves
  // 2^q times a factor for 2^(k/3). For 8, m = 0.5 and e = 4, so q = 1, k = 1 and 0.7937 * 2 *
  // 1.26 gives 2.
  const float m = std::frexp(std::fabs(fValue), &e);
  const float t = m - 0.75f;
  const float c = 0.90856028f + t * (0.40380457f + t * (-0.17946871f + t * (0.13293977f + t * -0.11816869f)));
  // Floor division, so that k stays in 0..2 for negative exponents too.
  const int q = e >= 0 ? e / 3 : -((2 - e) / 3);
  const int k = e - 3 * q;
  static constexpr float kFactors[3] = {1.0f, 1.2599211f, 1.587401f};
  const float fRoot = std::ldexp(c, q) * kFactors[k];
  return fValue < 0.0f ? -fRoot : fRoot;
}

void EffectInitScalarTable() {
  if (g_bScalarsReady.load(std::memory_order_acquire)) return;
  CEffectLockScope lock;
  // Another thread may have filled the table while this one waited for the lock.
  if (g_bScalarsReady.load(std::memory_order_relaxed)) return;
  for (float& f : g_afScalars) f = Draw01();
  g_bScalarsReady.store(true, std::memory_order_release);
}

void EffectInitVectorTable() {
  if (g_bVectorsReady.load(std::memory_order_acquire)) return;
  CEffectLockScope lock;
  if (g_bVectorsReady.load(std::memory_order_relaxed)) return;
  S_VECTOR4 sum{0.0f, 0.0f, 0.0f, 0.0f};
  for (S_VECTOR4& v : g_avVectors) {
    // The cube root spreads the points evenly by volume; a plain draw would crowd them at the
    // centre.
    const float r = EffectCubeRoot(Draw01());
    const float fAngle = Draw01() * 6.2831855f;
    // Uniform z with a uniform angle spreads directions evenly over the sphere; s is the circle's
    // radius at height z.
    const float z = (Draw01() - 0.5f) * 2.0f;
    const float s = std::sqrt(1.0f - z * z);
    float fSine = 0.0f;
    float fCosine = 1.0f;
    SinCos(fAngle, &fSine, &fCosine);
    v = {s * fSine * r, s * fCosine * r, z * r, 0.0f};
    sum.x += v.x;
    sum.y += v.y;
    sum.z += v.z;
    sum.w += v.w;
  }
  constexpr float kMean = 1.0f / kEffectTableSize;
  for (S_VECTOR4& v : g_avVectors) {
    v.x -= sum.x * kMean;
    v.y -= sum.y * kMean;
    v.z -= sum.z * kMean;
    v.w -= sum.w * kMean;
  }
  // Set only after the mean is subtracted, so a thread that skips the lock finds finished vectors.
  g_bVectorsReady.store(true, std::memory_order_release);
}

const float* EffectGetScalarTable() { return g_afScalars; }
const S_VECTOR4* EffectGetVectorTable() { return g_avVectors; }

// NaN fails both comparisons, so the negated test sends it to 0 as well.
int32_t EffectTruncate(float fValue) {
  // Both ends are exact floats; every float strictly between them truncates into range.
  if (!(fValue > -2147483904.0f && fValue < 2147483648.0f)) return 0;
  return static_cast<int32_t>(fValue);
}

}  // namespace zeb2
