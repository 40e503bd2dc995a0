// A model object that changes the scroll speed of its model's animated textures
// smoothly: the speed blends from the old to the new value over one second of steps,
// and while it does the scroll offset is rewritten so the texture's visible position
// (speed × time + offset) carries on from where it stood instead of jumping.
//
// The model's texture-animation list is the model's shader parameters named "tx…"
// (the texture-animation accessories' inputs) whose value holds four floats: speed u,
// speed v, offset u, offset v. Only the colour-layer-0 entries ("txC0") are driven
// here; the object writes their speeds and offsets in the model data, which every
// object drawing that model shares.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/scene/model/model_object.h"

namespace zeb2 {
class CModelData;
class CDX9TexContext;
}  // namespace zeb2

// One entry of a model's texture-animation list.
struct S_TEX_ANIMATION_ENTRY {
  const char* pszName;
  float* pfValues;  // speed u, speed v, offset u, offset v
};

// The model's texture-animation list in model order: the entry count, and up to
// dwCapacity entries written to pEntries (which may be null to count only).
uint32_t GetTexAnimationEntries(const zeb2::CModelData* pModel, S_TEX_ANIMATION_ENTRY* pEntries, uint32_t dwCapacity);

struct S_TEX_ANIMATION_SLOT {
  float* pfSpeed = nullptr;   // the model's live speed pair; null: slot not animated
  float* pfOffset = nullptr;  // the offset pair after it
  float afShift[2] = {};      // live speed integrated over the object's clock
  float afBase[2] = {};       // speed at set-up
  float afTarget[2] = {};     // speed heading for
  float afPrevious[2] = {};   // speed the current change started from
  float fBlendWeight = 0.0f;  // progress of the current change, 0 to 1
};

class CTexAnimationObject final : public zeb2::CModelObject {
 public:
  static constexpr uint32_t kSlotCount = 4;

  CTexAnimationObject() = default;
  ~CTexAnimationObject() override;

  // Lives in a 16-byte aligned block of the game heap; new throws std::bad_alloc when
  // the heap has no room.
  static void* operator new(size_t nSize);
  static void operator delete(void* p);

  // Holds the model and material set and finds the animated entries. Entries past the
  // four slots are counted but never animated.
  void Setup(zeb2::CModelData* pModel, zeb2::CDX9TexContext* pMaterials);
  // Advances the clock by dt seconds, blending every changing slot towards its target.
  void Step(float dt);
  // A new target for every animated slot: its set-up speed × fStrength, starting from
  // the old target. A change under way continues from its mirrored weight, so turning
  // back half-way does not jump.
  void SetSpeedScale(float fStrength);
  // Sets every animated slot's offset pair to (0, 0).
  void ClearOffsets();

  const S_TEX_ANIMATION_SLOT& GetSlot(uint32_t k) const { return m_aSlots[k]; }
  float GetClock() const { return m_fClock; }
  uint32_t GetListCount() const { return m_dwSlotCount; }
  float GetPhase() const { return m_fPhase; }

 private:
  uint32_t UsedSlots() const { return m_dwSlotCount < kSlotCount ? m_dwSlotCount : kSlotCount; }

  S_TEX_ANIMATION_SLOT m_aSlots[kSlotCount];
  float m_fClock = 0.0f;
  uint32_t m_dwSlotCount = 0;  // entries of the model's list; may exceed the slots
  float m_fPhase = 0.0f;
};
