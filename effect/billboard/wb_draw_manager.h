// The extra pass that draws one actor's model, with its cloth, into the second colour
// texture of the capture targets, so that the billboard noise and shimmer shaders can
// read the actor's image there. It has a cloth coordinator of its own so the pass never
// disturbs the main scene's coordinators. A member of the effect hub: made at the
// battle's set-up, released at its end.
#pragma once

#include <cstdint>

#include "actor/scene/act_scene_coordinators.h"
#include "engine/scene/model/scene_coordinator.h"

class CActData;

namespace zeb2 {
class CBattleLightSet;
class IMemoryAllocator;
}  // namespace zeb2

namespace Effect {

class CWBDrawManager {
 public:
  // The words the pass reserves ahead of its entry; the second holds their count and the
  // word after them is 0. The cursor steps over that word too, so the entry behind
  // stays 8-byte aligned as every block of the list must.
  static constexpr uint32_t kReservedWords = 3;
  static constexpr uint32_t kReservedStep = kReservedWords + 1;
  // The scratch list: its count word, the reserved step and one model's entry with its
  // draw record.
  static constexpr uint32_t kScratchWords =
      1 + kReservedStep + zeb2::kPrimSetEntryWords + zeb2::kPrimSetDrawRecordWords;
  // The coordinator: its distance buckets, one model object, fifteen meshes.
  static constexpr uint32_t kBuckets = 128;
  static constexpr uint32_t kModelCapacity = 1;
  static constexpr uint32_t kDrawEntryCapacity = 15;
  // The capture target the model is drawn into, and its clear.
  static constexpr uint32_t kTarget = 1;
  static constexpr uint32_t kClearFlags = 0x1F;

  CWBDrawManager() = default;
  virtual ~CWBDrawManager();
  CWBDrawManager(const CWBDrawManager&) = delete;
  CWBDrawManager& operator=(const CWBDrawManager&) = delete;

  // The coordinator's buffer and the scratch list from the game heap's engine
  // allocator (none while it is not ready); a scratch list that cannot be had leaves
  // count and capacity 0. True.
  bool Create();
  bool Create(zeb2::IMemoryAllocator* pAllocator);
  // The scratch list and the coordinator's buffer back to their allocators. True.
  bool Release();
  // Draws the actor's body model into the capture texture for the view (0 or 1): the
  // texture cleared with the current depth surface, the model through the battle scene
  // with the view's camera, fog record and light environment. True; nothing is drawn
  // for another view, an actor without a body model, without the texture or when the
  // clear fails.
  bool DrawModel(uint32_t dwView, CActData* pActor);

  // The battle's light set, whose per-view records the scene begins with (null: none).
  void SetViewLightSet(const zeb2::CBattleLightSet* pLights) { m_pViewLights = pLights; }

  const zeb2::S_SG_ENTRY_BUFFER& GetScratch() const { return m_Scratch; }
  CSceneCoordinatorCloth& GetCoordinator() { return m_Coordinator; }

 private:
  // The scene's part of the draw, into the cleared texture: the model world's actor
  // states, then the coordinator (its frame abandoned when the scene will not begin).
  void DrawIntoScene(uint32_t dwView);

  CSceneCoordinatorCloth m_Coordinator;
  zeb2::S_SG_ENTRY_BUFFER m_Scratch;
  void* m_pScratchBlock = nullptr;
  zeb2::IMemoryAllocator* m_pScratchAllocator = nullptr;
  const zeb2::CBattleLightSet* m_pViewLights = nullptr;
};

}  // namespace Effect
