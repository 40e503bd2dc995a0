// Volume triggers: a shape placed in a moving frame against which a unit tests its
// particles each step, acting on the answer. Record:
//   +4 kind 0-3, +8 test mask (0: every call; else a particle with a counter, attribute
//   52, is tested when (counter & mask) == 0, the counter counting calls), +16 an
//   embedded link frame, +256 placement matrix (link space to shape space), +320 the
//   test matrix (run time: world to shape space), +384 an embedded shape.
// Kinds: 0 a particle outside is freed; 1 and 2 copy inside into particle state bit 0
// or 1; 3 holds a particle while inside and releases it (the unit's write-backs) once
// when it leaves. The unit carries out what the test answers (ApplyVolumeTrigger).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeb2 {

class CEffectContainer;

constexpr uint32_t kEffectVolumeTriggerKindCount = 4;
constexpr size_t kEffectVolumeTriggerLinkAt = 16;
constexpr size_t kEffectVolumeTriggerPlacementAt = 256;
constexpr size_t kEffectVolumeTriggerTestAt = 320;
constexpr size_t kEffectVolumeTriggerShapeAt = 384;

// What the unit is to do with a tested particle.
enum class EVolumeTriggerAction : uint32_t {
  None,
  Free,     // return it to its block (its parent reference released)
  Hold,     // the unit's hold entry (state bit 0)
  Release,  // the unit's write-back entry, then state bit 0 cleared
};

void ResetVolumeTrigger(uint8_t* pTrigger, const CEffectContainer* pContext);
void StepVolumeTrigger(uint8_t* pTrigger, const CEffectContainer* pContext, float fDt);
// The per-particle test; kinds 1 and 2 write the state bit themselves.
EVolumeTriggerAction ApplyVolumeTrigger(uint8_t* pTrigger, const uint8_t* pUnit, uint8_t* pParticle);

}  // namespace zeb2
