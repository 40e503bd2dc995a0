// The trail manager: every battle frame it reads each officer's current attack, starts
// the trails, effect instances and particle emitters that fit the weapon while the
// motion frame lies in an attack entry's trail window, moves them, fades them out when
// the window closes, and draws the ribbons. It lives in the effect hub, which drives
// it: set-up and end with the battle, the update first in the hub's update, the
// vertices once per player view and the draw in each view after the weather.
//
// A slot holds one (officer, attack entry) pair: up to 4 ribbons, 10 effect instances
// and a chain of emitter points. Every shortage (slots, ribbons, emitter points,
// instances) silently leaves that part out; an entry that claimed no slot tries again
// on the next frame.
#pragma once

#include <cstdint>

#include "effect/trails/locus_effect.h"
#include "effect/trails/trail_hub_services.h"
#include "engine/system/math_helpers.h"

class CActData;
struct S_ATTACK_ROW;

namespace zeb2 {
class CModelObject;
}

namespace Effect {

inline constexpr uint32_t kLocusSlotCount = 30;
inline constexpr uint32_t kLocusEmitterCount = 30;
inline constexpr uint32_t kLocusLineTrailCount = 30;
inline constexpr uint32_t kLocusChainTrailCount = 5;
inline constexpr uint32_t kLocusSlotHandles = 10;
inline constexpr uint32_t kLocusSlotTrails = 4;
inline constexpr uint32_t kLocusEmitterFree = 128;
inline constexpr uint32_t kLocusTrailKindCount = 28;
inline constexpr uint32_t kLocusColourKindCount = 7;
inline constexpr uint32_t kLocusOfficerCount = 150;

struct S_LOCUS_EMITTER {
  uint32_t dwNode;        // model node; kLocusEmitterFree for a free emitter
  S_VECTOR4 vLocal;       // in the node's space (w 1)
  S_VECTOR4 vLast;        // world position when last moved (w 1 when free)
  S_LOCUS_EMITTER* pNext; // next emitter of the same slot
};

struct S_LOCUS_SLOT {
  CActData* pOwner;                 // null: free
  uint32_t dwEntry;                 // attack entry 0 or 1
  zeb2::CModelObject* pNodeSource;  // the model the slot's trails and emitters follow
  // The model-world entry that holds the node source: what the actors name when they
  // release a model.
  const void* pSourceEntry;
  uint32_t adwHandles[kLocusSlotHandles];  // kTrailHandleNone: none
  S_LOCUS_EMITTER* pEmitters;
  CLocusEffect* apTrails[kLocusSlotTrails];
};

// A model the trails follow and the model-world entry that holds it.
struct S_LOCUS_MODEL {
  zeb2::CModelObject* pModel;
  const void* pEntry;
};

// Where the manager finds the officers and their models: the battle's officer entries
// and actor world, and the actors' model-world entries in the running game; tests
// give their own.
struct S_LOCUS_ACTOR_SOURCE {
  // The actor of officer n while its entry is in the battle; null otherwise.
  CActData* (*pfnFindOfficer)(uint32_t dwOfficer);
  // The actor's body model; none without one.
  S_LOCUS_MODEL (*pfnGetBodyModel)(const CActData* pActor);
  // The model of the actor's first (0) or second (1) weapon; none without one.
  S_LOCUS_MODEL (*pfnGetWeaponModel)(const CActData* pActor, uint32_t dwWhich);
};
const S_LOCUS_ACTOR_SOURCE& GetRunningLocusActorSource();

class CLocusEffectManager {
 public:
  // Null actors: the running game's.
  explicit CLocusEffectManager(ITrailHubServices* pHub, const S_LOCUS_ACTOR_SOURCE* pActors = nullptr);
  virtual ~CLocusEffectManager();
  CLocusEffectManager(const CLocusEffectManager&) = delete;
  CLocusEffectManager& operator=(const CLocusEffectManager&) = delete;

  // Every slot and emitter free, the fit matrices built, the 30 line trails with 4
  // rows and the 5 chain trails with 7 rows made. A trail whose buffers could not be
  // made is never started.
  void Initialize();
  // The same clearing, then every trail's buffers released.
  void Release();
  void Update();
  void UpdateActor(CActData* pActor);
  void StartAttackTrail(CActData* pActor, uint32_t dwEntry);
  // 3 for a flag-13 attack, 2 for flag 6, else by charge level (0-2: 0, 3: 1); -1
  // outside an attack.
  static int32_t GetTrailColourKind(const CActData* pActor);
  bool StartLineTrail(S_LOCUS_SLOT* pSlot, int32_t nKind, zeb2::CModelObject* pSource, uint32_t dwNode,
                      const S_VECTOR4& vPoint, float fLength, float fFlare);
  bool StartMultiJointTrail(S_LOCUS_SLOT* pSlot, int32_t nKind, zeb2::CModelObject* pSource,
                            const uint32_t* pdwNodes, float fFlare);
  void AddEmitterPoints(S_LOCUS_SLOT* pSlot, zeb2::CModelObject* pSource, uint32_t dwCount,
                        const uint32_t* pdwNodes, const S_VECTOR4& vLocal);
  void UpdateEmitters(S_LOCUS_SLOT* pSlot);
  void StopSlot(S_LOCUS_SLOT* pSlot, bool bFade);
  bool StopSlotOf(const CActData* pOwner, uint32_t dwEntry);
  void BuildVertices();
  void Draw();
  // Stops, without fade, every slot whose owner, node source or source entry is the
  // argument, and every trail that follows that model: what the hub's stop of an
  // owner's effects means for the trails (it is given an actor, a model or a
  // model-world entry).
  void StopTrailsOfModel(const void* pOwner);

  // What the tests and the benchmark read.
  S_LOCUS_SLOT* FindSlot(const CActData* pOwner, uint32_t dwEntry);
  const S_LOCUS_SLOT& GetSlot(uint32_t i) const { return m_aSlots[i]; }
  const S_LOCUS_EMITTER& GetEmitter(uint32_t i) const { return m_aEmitters[i]; }
  CLineLocusEffect& GetLineTrail(uint32_t i) { return m_aLineTrails[i]; }
  CMultiJointLocusEffect& GetChainTrail(uint32_t i) { return m_aChainTrails[i]; }

 private:
  void ClearSlots();
  void FreeSlot(S_LOCUS_SLOT* pSlot);
  S_LOCUS_SLOT* TakeFreeSlot();
  void StartBodyTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind);
  void StartWeaponTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind, uint32_t dwType,
                        const float* pfBox);
  void StartBladeTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind, uint32_t dwType, float fA, float fB);
  void StartTwinBlades(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwKind, float fA, float fB);
  void StartBladeInstances(S_LOCUS_SLOT* pSlot, CActData* pActor, int32_t nColourKind, float fA, float fB);
  // The element trail and the emitter that go with a line trail.
  void StartElementTrail(S_LOCUS_SLOT* pSlot, CActData* pActor, uint32_t dwNode, float fX, float fLength,
                         float fFlare);
  void AddEmitter(S_LOCUS_SLOT* pSlot, uint32_t dwNode, float fX);
  void TintInstance(uint32_t dwHandle, int32_t nColourKind);
  void StoreHandle(S_LOCUS_SLOT* pSlot, uint32_t dwHandle);

  ITrailHubServices* m_pHub;
  const S_LOCUS_ACTOR_SOURCE* m_pActors;
  S_LOCUS_SLOT m_aSlots[kLocusSlotCount];
  S_LOCUS_EMITTER m_aEmitters[kLocusEmitterCount];
  CLineLocusEffect m_aLineTrails[kLocusLineTrailCount];
  CMultiJointLocusEffect m_aChainTrails[kLocusChainTrailCount];
};

}  // namespace Effect
