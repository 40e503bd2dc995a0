// Element records: the small records that emitters, units and vector sources of a
// particle-system image hold in place (shapes, frame animations, value curves,
// parameter tracks, value sources and falloffs). They lie 4-byte aligned inside the
// effect data and are read and written through the helpers below, never cast to
// structs: their layouts differ by kind.
//
// Records dispatched through a kind table (shapes, value sources, falloffs) carry a
// table word at +8 that holds the bound kind + 1: 0 means unbound, and an unbound
// record is bound on first use. Binding writes nothing else.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zeb2 {

// The four words that start shape, value-source and falloff records.
struct S_EFFECT_ELEMENT_HEAD {
  uint32_t dwSize;  // byte size of the record (not read by every family)
  uint32_t dwKind;
  uint32_t dwTable;  // bound kind + 1, 0 while unbound
  uint32_t dwReserved;
};
static_assert(sizeof(S_EFFECT_ELEMENT_HEAD) == 16);

constexpr size_t kEffectElementKindAt = 4;
constexpr size_t kEffectElementTableAt = 8;

// Deepest nesting of tracks in tracks and of value sources in combinators.
constexpr uint32_t kEffectElementMaxDepth = 8;

inline float EffectLoadFloat(const uint8_t* p, size_t nAt) {
  float f;
  std::memcpy(&f, p + nAt, sizeof f);
  return f;
}
inline void EffectStoreFloat(uint8_t* p, size_t nAt, float f) { std::memcpy(p + nAt, &f, sizeof f); }
inline uint32_t EffectLoadU32(const uint8_t* p, size_t nAt) {
  uint32_t v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}
inline void EffectStoreU32(uint8_t* p, size_t nAt, uint32_t v) { std::memcpy(p + nAt, &v, sizeof v); }
inline int32_t EffectLoadS32(const uint8_t* p, size_t nAt) {
  int32_t v;
  std::memcpy(&v, p + nAt, sizeof v);
  return v;
}

}  // namespace zeb2
