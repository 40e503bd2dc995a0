// Volume triggers: reset, step and the per-particle test.
#include "engine/effect/motion/effect_volume_trigger.h"

#include <cstring>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/link/effect_link_frame.h"
#include "engine/effect/memory/effect_node_pool.h"
#include "engine/effect/motion/effect_motion_access.h"

namespace zeb2 {
namespace effect_volume_trigger_detail {

S_EFFECT_LINK_FRAME* Link(uint8_t* pTrigger) {
  return reinterpret_cast<S_EFFECT_LINK_FRAME*>(pTrigger + kEffectVolumeTriggerLinkAt);
}

// The product takes a world position through the link's inverse and then the placement, into shape
// space. It is a stored copy, so it must be recomputed whenever the link frame changes.
void ComputeTest(uint8_t* pTrigger) {
  S_MATRIX44 placement;
  std::memcpy(&placement, pTrigger + kEffectVolumeTriggerPlacementAt, sizeof placement);
  const S_MATRIX44 test = MotionThen(Link(pTrigger)->matInverse, placement);
  std::memcpy(pTrigger + kEffectVolumeTriggerTestAt, &test, sizeof test);
}

uint16_t& State(uint8_t* pParticle) { return reinterpret_cast<S_EFFECT_NODE*>(pParticle)->wState; }

}  // namespace effect_volume_trigger_detail

namespace vt = effect_volume_trigger_detail;

void ResetVolumeTrigger(uint8_t* pTrigger, const CEffectContainer* pContext) {
  BindShape(pTrigger + kEffectVolumeTriggerShapeAt);
  S_EFFECT_LINK_FRAME* pLink = vt::Link(pTrigger);
  // The frame is embedded in the trigger's record, and the count starts at one for that holder.
  pLink->dwRefCount = 1;
  pLink->Bind(pContext);
  vt::ComputeTest(pTrigger);
}

void StepVolumeTrigger(uint8_t* pTrigger, const CEffectContainer* pContext, float fDt) {
  S_EFFECT_LINK_FRAME* pLink = vt::Link(pTrigger);
  pLink->Bind(pContext);
  // The link must be updated before the test matrix is built, or particles would be tested against
  // the previous step's placement.
  pLink->Update(fDt);
  vt::ComputeTest(pTrigger);
}

EVolumeTriggerAction ApplyVolumeTrigger(uint8_t* pTrigger, const uint8_t* pUnit, uint8_t* pParticle) {
  const uint32_t dwMask = EffectLoadU32(pTrigger, 8);
  const int32_t nCounter = MotionAttributeAt(pUnit, kMotionAttrCounter);
  if (dwMask != 0 && nCounter >= 0) {
    // The counter is compared before its increment and advances on skipped calls too. Starting at
    // 0 with mask 3, calls 0, 4 and 8 are tested. With mask 0 the counter is left alone, and a
    // unit without the attribute tests on every call.
    const uint32_t c = EffectLoadU32(pParticle, static_cast<size_t>(nCounter));
    EffectStoreU32(pParticle, static_cast<size_t>(nCounter), c + 1);
    if ((c & dwMask) != 0) return EVolumeTriggerAction::None;
  }
  S_MATRIX44 test;
  std::memcpy(&test, pTrigger + kEffectVolumeTriggerTestAt, sizeof test);
  S_VECTOR4 world = MotionVector(pUnit, pParticle, kMotionAttrWorldPosition);
  // Makes the matrix's translation count, whatever the attribute holds in w.
  world.w = 1.0f;
  S_VECTOR4 p;
  Vec4Transform(&p, &test, &world);
  uint8_t* pShape = pTrigger + kEffectVolumeTriggerShapeAt;
  const bool bInside = EffectShapeOps(pShape).pContains(pShape, &p.x);
  uint16_t& wState = vt::State(pParticle);
  switch (EffectLoadU32(pTrigger, 4)) {
    case 0:
      return bInside ? EVolumeTriggerAction::None : EVolumeTriggerAction::Free;
    case 1:
      // Only this kind's own bit changes; the rest of the state word is kept.
      wState = static_cast<uint16_t>(bInside ? wState | 1u : wState & ~1u);
      return EVolumeTriggerAction::None;
    case 2:
      wState = static_cast<uint16_t>(bInside ? wState | 2u : wState & ~2u);
      return EVolumeTriggerAction::None;
    case 3:
      if (bInside) return EVolumeTriggerAction::Hold;
      // Bit 0 is only read here. The unit sets it on Hold and clears it on Release, so leaving is
      // answered once, and a particle that was never held gets None.
      if (wState & 1u) return EVolumeTriggerAction::Release;
      return EVolumeTriggerAction::None;
    default:
      return EVolumeTriggerAction::None;
  }
}

}  // namespace zeb2
