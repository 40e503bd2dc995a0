// Parameter commands: the command word every parameter command of the engine and the
// game carries, the value record element handlers read their values from, and the
// spawn block of the transform command. The records here never reach a file: they are
// laid out for 64 bits, their fields in order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/system/math_helpers.h"

namespace zeb2 {

// --- the command word -----------------------------------------------------------------
// bits 0-7 command kind, 8-15 element code, 16-23 255 in every command the engine
// builds, 24-31 element index within the addressed list (255: all).

// Element codes: the effect itself, and the element lists of a particle effect.
constexpr uint32_t kEffectElementSelf = 128;
constexpr uint32_t kEffectElementEmitters = 145;
constexpr uint32_t kEffectElementSpawnLinks = 146;
constexpr uint32_t kEffectElementUnitTemplates = 147;
constexpr uint32_t kEffectElementVectorSources = 148;
constexpr uint32_t kEffectElementUnits = 149;  // units with their live particles
constexpr uint32_t kEffectElementIndexAll = 255;

// Command kinds the base effect handles (CEffect::SetParameter).
constexpr uint32_t kEffectCommandVisible = 0;    // block null: hide, else show
constexpr uint32_t kEffectCommandReset = 1;
constexpr uint32_t kEffectCommandKind2 = 2;
constexpr uint32_t kEffectCommandKind3 = 3;
constexpr uint32_t kEffectCommandBurst = 4;      // the block word is the count, a float
constexpr uint32_t kEffectCommandTransform = 5;  // block: S_EFFECT_SPAWN_BLOCK
constexpr uint32_t kEffectCommandValue = 6;      // block: S_EFFECT_PARAM
constexpr uint32_t kEffectCommandBaseCount = 7;

constexpr uint32_t MakeEffectCommand(uint32_t dwKind, uint32_t dwElementCode, uint32_t dwIndex = kEffectElementIndexAll) {
  return (dwKind & 0xFFu) | (dwElementCode & 0xFFu) << 8 | 0xFFu << 16 | (dwIndex & 0xFFu) << 24;
}
constexpr uint32_t GetEffectCommandKind(uint32_t dwCommand) { return dwCommand & 0xFFu; }
constexpr uint32_t GetEffectCommandElement(uint32_t dwCommand) { return (dwCommand >> 8) & 0xFFu; }
constexpr uint32_t GetEffectCommandIndex(uint32_t dwCommand) { return dwCommand >> 24; }

// Command kind 4 passes its count in the block word itself: the float's bits in the
// low 32 bits of the pointer-sized argument.
inline void* EffectFloatBlock(float fValue) {
  uint32_t dwBits;
  std::memcpy(&dwBits, &fValue, sizeof dwBits);
  return reinterpret_cast<void*>(static_cast<uintptr_t>(dwBits));
}
inline float EffectBlockFloat(const void* pBlock) {
  const auto dwBits = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pBlock));
  float fValue;
  std::memcpy(&fValue, &dwBits, sizeof fValue);
  return fValue;
}

// --- the value record -----------------------------------------------------------------

// Value types of S_EFFECT_PARAM::wType.
constexpr uint16_t kEffectParamInt = 0;
constexpr uint16_t kEffectParamFloat = 1;
constexpr uint16_t kEffectParamWord = 2;    // a raw 32-bit word
constexpr uint16_t kEffectParamVector = 3;  // points to 4 floats
constexpr uint16_t kEffectParamMatrix = 4;  // points to 16 floats
constexpr uint16_t kEffectParamByte = 5;
constexpr uint16_t kEffectParamU16 = 7;

// The block of command kind 6 and the form of the values element handlers read. A
// handler takes the value in the form it needs through a typed reader: with a callback
// the reader writes the size and type it wants into the record and lets the callback
// produce the value into its output; without one it converts the stored value.
struct S_EFFECT_PARAM {
  using PFN_CALLBACK = void (*)(S_EFFECT_PARAM* pRecord, void* pOut);

  uint32_t dwId;  // parameter id, meaning given by the element
  uint16_t wSize;
  uint16_t wType;  // kEffectParam...
  union {
    int32_t nValue;
    float fValue;
    uint32_t dwValue;
    const void* pValue;  // vector or matrix
  };
  PFN_CALLBACK pfnCallback;  // null: the stored value

  // Size and type given to a callback: 1/5, 2/7, 4/0, 4/1, 4/2, 16/3, 64/4.
  // Without one: the low byte (low 16 bits, the value) when the type is an integer,
  // else the float truncated (EffectTruncate: 0 when out of range).
  uint8_t GetU8();
  uint16_t GetU16();
  int32_t GetInt();
  // The integer converted when the type is an integer, else the float.
  float GetFloat();
  // The stored word whatever the type.
  uint32_t GetU32();
  // Copied from the pointer (zeros for a null pointer).
  S_VECTOR4 GetVector();
  S_MATRIX44 GetMatrix();
};
static_assert(sizeof(S_EFFECT_PARAM) == 24);
static_assert(offsetof(S_EFFECT_PARAM, wSize) == 4);
static_assert(offsetof(S_EFFECT_PARAM, wType) == 6);
static_assert(offsetof(S_EFFECT_PARAM, nValue) == 8);
static_assert(offsetof(S_EFFECT_PARAM, pfnCallback) == 16);

// --- the spawn block ------------------------------------------------------------------

// Bits of S_EFFECT_SPAWN_BLOCK::dwMode (the word in the place of a value record's id).
constexpr uint32_t kEffectSpawnPosition = 0x1;       // pA: four floats, the frame's row 3
constexpr uint32_t kEffectSpawnMatrix = 0x2;         // pA: a matrix, the frame
constexpr uint32_t kEffectSpawnDirection = 0x4;      // pC: four floats, the direction
constexpr uint32_t kEffectSpawnDirectionRow3 = 0x8;  // pC: a matrix whose row 3 is the direction

// The block of command kind 5: spawn at given transforms.
struct S_EFFECT_SPAWN_BLOCK {
  uint32_t dwCount;
  uint32_t dwMode;
  const void* pA;
  const void* pC;
};
static_assert(sizeof(S_EFFECT_SPAWN_BLOCK) == 24);
static_assert(offsetof(S_EFFECT_SPAWN_BLOCK, dwMode) == 4);
static_assert(offsetof(S_EFFECT_SPAWN_BLOCK, pA) == 8);
static_assert(offsetof(S_EFFECT_SPAWN_BLOCK, pC) == 16);

}  // namespace zeb2
