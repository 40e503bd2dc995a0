// The billboard objects of a battle's playing phases: five of each kind (noise,
// shimmer, concentration), made from the hub heap when the battle enters the phases
// and freed when it leaves them. Nothing drives them yet; they provide their step and
// draw.
#pragma once

#include <cstdint>

#include "effect/billboard/bb_effect_object.h"
#include "effect/shaders/effect_draw_resources.h"

namespace Effect {

class CBBEffectManager {
 public:
  static constexpr uint32_t kPerKind = 5;
  static constexpr uint32_t kObjectCount = kBBKindCount * kPerKind;

  CBBEffectManager() = default;
  virtual ~CBBEffectManager();
  CBBEffectManager(const CBBEffectManager&) = delete;
  CBBEffectManager& operator=(const CBBEffectManager&) = delete;

  // For kind k and index j (in the order k x 5 + j): the object from the hub heap and
  // its set-up. An object whose set-up failed is kept (its draw does nothing); a slot
  // whose allocation failed stays null. Objects held from before are released first.
  void CreateObjects(const S_EFFECT_DRAW_RESOURCES& resources);
  // Each object's resources, then the object back to the hub heap; the table cleared.
  void ReleaseObjects();

  CBBEffectObject* GetObject(uint32_t dwKind, uint32_t j) const {
    return dwKind < kBBKindCount && j < kPerKind ? m_apObject[dwKind * kPerKind + j] : nullptr;
  }

 private:
  CBBEffectObject* m_apObject[kObjectCount] = {};
  zeb2::IMemoryAllocator* m_pHeap = nullptr;  // where the objects came from
};

}  // namespace Effect
