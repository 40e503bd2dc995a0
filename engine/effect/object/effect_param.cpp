/*
 * Reads one parameter value in the form the caller asks for. A getter prefers the record's
 * callback, run through FromCallback; without one it converts the stored number or copies through
 * the stored pointer.
 */
#include "engine/effect/object/effect_param.h"

#include "engine/effect/math/effect_random.h"

namespace zeb2 {

namespace {

template <typename T>
T FromCallback(S_EFFECT_PARAM* pRecord, uint16_t wSize, uint16_t wType) {
  // The request overwrites the record's own size and type, so its earlier type is lost.
  pRecord->wSize = wSize;
  pRecord->wType = wType;
  // Zeroed, so a callback that writes nothing yields zero.
  T value{};
  pRecord->pfnCallback(pRecord, &value);
  return value;
}

}  // namespace

uint8_t S_EFFECT_PARAM::GetU8() {
  if (pfnCallback) return FromCallback<uint8_t>(this, 1, kEffectParamByte);
  // Integer 300 gives 44 (300 - 256).
  return static_cast<uint8_t>(wType == kEffectParamInt ? dwValue : static_cast<uint32_t>(EffectTruncate(fValue)));
}

uint16_t S_EFFECT_PARAM::GetU16() {
  if (pfnCallback) return FromCallback<uint16_t>(this, 2, kEffectParamU16);
  return static_cast<uint16_t>(wType == kEffectParamInt ? dwValue : static_cast<uint32_t>(EffectTruncate(fValue)));
}

int32_t S_EFFECT_PARAM::GetInt() {
  if (pfnCallback) return FromCallback<int32_t>(this, 4, kEffectParamInt);
  return wType == kEffectParamInt ? nValue : EffectTruncate(fValue);
}

float S_EFFECT_PARAM::GetFloat() {
  if (pfnCallback) return FromCallback<float>(this, 4, kEffectParamFloat);
  return wType == kEffectParamInt ? static_cast<float>(nValue) : fValue;
}

uint32_t S_EFFECT_PARAM::GetU32() {
  if (pfnCallback) return FromCallback<uint32_t>(this, 4, kEffectParamWord);
  // No conversion: a stored float 1.0 reads as 0x3F800000.
  return dwValue;
}

S_VECTOR4 S_EFFECT_PARAM::GetVector() {
  if (pfnCallback) return FromCallback<S_VECTOR4>(this, 16, kEffectParamVector);
  S_VECTOR4 v{};
  // wType is not checked, and pValue shares storage with the numbers, so the record must really
  // hold a pointer.
  if (pValue) std::memcpy(&v, pValue, sizeof v);
  return v;
}

S_MATRIX44 S_EFFECT_PARAM::GetMatrix() {
  if (pfnCallback) return FromCallback<S_MATRIX44>(this, 64, kEffectParamMatrix);
  S_MATRIX44 m{};
  if (pValue) std::memcpy(&m, pValue, sizeof m);
  return m;
}

}  // namespace zeb2
