// Particle attributes: the operations that fill a new particle's attributes from its
// spawn (the initialisers) and write derived values back into their partners (the
// write-backs). A unit's list of S_ATTRIBUTE_OP entries selects them; both tables are
// indexed by the entry's kind.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

constexpr uint32_t kEffectAttributeOpKindCount = 17;
// The most operations a unit's list may hold, which the load check enforces: every spawn
// runs them all. The sample effects' lists hold at most 9.
constexpr uint32_t kEffectAttributeOpsMost = 64;

struct S_ATTRIBUTE_OP {
  int16_t nKind;      // 0 to 16
  int16_t nArgument;  // sub-table index, row, mode or attribute id by kind
};
static_assert(sizeof(S_ATTRIBUTE_OP) == 4);

// Attribute ids of the operations.
constexpr uint32_t kAttrColour = 1;
constexpr uint32_t kAttrWorldMatrix = 5;
constexpr uint32_t kAttrWorldPosition = 6;
constexpr uint32_t kAttrLocalMatrix = 7;
constexpr uint32_t kAttrPosition = 9;
constexpr uint32_t kAttrVelocity = 10;
constexpr uint32_t kAttrOffset = 11;
constexpr uint32_t kAttrSpawnFrame = 12;
constexpr uint32_t kAttrSizeVector = 14;
constexpr uint32_t kAttrOffsetVector = 15;
constexpr uint32_t kAttrMassVector = 16;
constexpr uint32_t kAttrParent = 26;
constexpr uint32_t kAttrMass = 27;
constexpr uint32_t kAttrSize0 = 30;
constexpr uint32_t kAttrRed = 33;

// The spawn link's expressions an initialiser may ask for.
enum EEffectSpawnExpression : uint32_t {
  kSpawnExprAttribute0 = 0,  // rows 0 to 4: attributes 4, 27, 28, 29, 37
  kSpawnExprSizeScale = 5,
  kSpawnExprColour0 = 6,  // 6 to 9: red, green, blue, alpha
  kSpawnExprCount = 10,
};

// What a spawn link gives its particles' initialisers; the spawn links implement it.
struct S_EFFECT_SPAWN_SOURCE {
  S_VECTOR4 (*pVelocity)(uint8_t* pLink);
  S_VECTOR4 (*pOffset)(uint8_t* pLink);
  S_MATRIX44 (*pOrientation)(uint8_t* pLink);
  float (*pExpression)(uint8_t* pLink, uint32_t dwWhich);
  uint32_t (*pTextureIndex)(uint8_t* pLink);  // the frame offset
  uint32_t (*pRandom)(uint8_t* pLink);        // the frame animation's start seed
};

// One spawn: the link, the spawn matrix M, the spawn point P and the parent link frame
// (null for none; its reference count at +8, its world matrix at +16).
struct S_EFFECT_SPAWN_CONTEXT {
  uint8_t* pLink;
  const S_EFFECT_SPAWN_SOURCE* pSource;
  const S_MATRIX44* pM;
  const S_VECTOR4* pP;
  uint8_t* pParent;
};

// The partner of each attribute id, -1 for none.
extern const int32_t EffectAttributePartnerTable[56];

using PFN_ATTRIBUTE_INIT = void (*)(uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& context,
                                    int32_t nArgument);
using PFN_ATTRIBUTE_WRITE_BACK = void (*)(uint8_t* pUnit, uint8_t* pParticle, int32_t nArgument);
extern const PFN_ATTRIBUTE_INIT EffectAttributeInitOpTable[kEffectAttributeOpKindCount];
extern const PFN_ATTRIBUTE_WRITE_BACK EffectAttributeWriteBackOpTable[kEffectAttributeOpKindCount];

// The unit's operation list (count, then entries); null when the unit has none.
const uint8_t* EffectUnitOpList(const uint8_t* pUnit);
// Each entry in order, with the spawn context.
void RunAttributeInitOps(const uint8_t* pList, uint8_t* pUnit, uint8_t* pParticle, const S_EFFECT_SPAWN_CONTEXT& context);
// Each entry's write-back, last entry first.
void RunAttributeWriteBackOps(const uint8_t* pList, uint8_t* pUnit, uint8_t* pParticle);

// The colour conversions of kinds 10: byte to 0..1 on a 12-bit scale, and back.
float EffectColourByteToFloat(uint8_t byValue);
uint8_t EffectColourFloatToByte(float fValue);
// Where an attribute is read from the template: past the gap start, less the gap.
int32_t EffectTemplateOffset(const uint8_t* pUnit, int32_t nOffset);

}  // namespace zeb2
