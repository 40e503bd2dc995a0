// The base of every effect instance an effect container holds. It fixes the order of
// the operations through which containers, the effect worker and the game drive an
// effect, the record head every effect reads from the effect file, the state word
// shared with the container, and the base handling of parameter commands.
//
// Effects live behind a 16-byte allocation header: CEffect::Create takes the object's
// size plus 16 bytes from the allocator, keeps the allocator in the first word and
// builds the object 16 bytes in; Destroy with bit 0 gives the block back to that
// allocator. The factory maps the kind word of an effect record to a class through a
// table that starts empty; each effect class registers its kind (RegisterKind).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/data/effect_file_format.h"
#include "engine/effect/memory/effect_buddy_heap.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/object/effect_spawn_budget.h"
#include "engine/effect/object/effect_work_budget.h"
#include "engine/system/math_helpers.h"

namespace zeb2 {

class IMemoryAllocator;
class IModelAttachment;
class IEffectEngine;
class CEffectContainer;
class CEffectCamera;

// Bytes in front of every effect (and of every container made outside an effect
// object): the allocator pointer in its first word.
constexpr size_t kEffectAllocationHeader = 16;
// Bit 0 of Destroy's flags: give the memory back as well.
constexpr uint32_t kEffectDestroyFree = 0x1;
// Kinds the factory table can hold.
constexpr uint32_t kEffectKindCount = 8;

class CEffect {
 public:
  // A factory table entry: the class's size and its constructor run on memory of that
  // size (the kind passed on to the base).
  struct S_KIND {
    size_t nSize;
    CEffect* (*pfnConstruct)(void* pMemory, uint32_t dwKind);
  };

  // A new effect of the record kind, behind its allocation header; null for a kind
  // without an entry or when the allocator has no room.
  static CEffect* Create(uint32_t dwKind, IMemoryAllocator* pAllocator);
  // Sets the entry of a kind (null clears it) and returns the one it replaces; false
  // for a kind outside the table. For start-up, before any effect is created.
  static bool RegisterKind(uint32_t dwKind, const S_KIND* pEntry, S_KIND* pPrevious = nullptr);

  CEffect(const CEffect&) = delete;
  CEffect& operator=(const CEffect&) = delete;

  // --- the seventeen operations, in order ---
  // 0: reads the record head (the record after its kind word) as stored and keeps the
  // allocator; returns the position after what was read (the payload), null on failure.
  // pContext is the creation context, the shared particle pool (a buddy heap block) or
  // null.
  virtual const uint8_t* Load(const uint8_t* pRecord, IMemoryAllocator* pAllocator,
                              S_EFFECT_BUDDY_BLOCK* pContext);
  // 1: ends the object; with kEffectDestroyFree gives the block back through the
  // allocation header.
  virtual void Destroy(uint32_t dwFlags);
  // 2: clears the running bit and the elapsed time.
  virtual void Reset();
  // 3-5: nothing.
  virtual void Prewarm();
  virtual void Reserved4();
  virtual void Reserved5();
  // 6: one time step; nothing here.
  virtual void Update(float fTimeStep);
  // 7: registers the effect's primitives; nothing here.
  virtual void Submit(IEffectEngine* pEngine, const CEffectCamera* pCamera);
  // 8: adds live particles and their bytes to the two counters; nothing here.
  virtual void GetStatistics(uint32_t* pParticles, uint32_t* pBytes);
  // 9: engine-level commands (element codes 128 to 255, command kinds below 7):
  //   0 SetVisible(block != null), 1 Reset, 2 OnParameterKind2(block),
  //   3 OnParameterKind3(block), 4 EmitBurst(the block word as a float),
  //   5 SetElementTransform(block), 6 Reserved14(block); anything else is ignored.
  // An effect that owns elements sends code 128 here and other codes to them.
  virtual void SetParameter(uint32_t dwCommand, void* pBlock);
  // 10-15: nothing here.
  virtual void OnParameterKind2(void* pBlock);
  virtual void OnParameterKind3(void* pBlock);
  virtual void EmitBurst(float fCount);
  virtual void SetElementTransform(void* pBlock);
  virtual void Reserved14(void* pBlock);
  virtual void Stop();
  // 16: whether anything of the effect is alive; every class answers it.
  virtual bool IsAlive() = 0;

  // Sets or clears the visible bit of the state word.
  void SetVisible(bool bOn);
  // The holding container, as owner and as attachment parent; set before Load.
  void SetOwner(CEffectContainer* pOwner, IModelAttachment* pParent) {
    m_pOwner = pOwner;
    m_pParent = pParent;
  }

  // The classes of the checked definition's bytes from the effect's record on, four to a
  // byte (element/effect_write_gate.h): set by the holding container before Load; null
  // when it has none.
  void SetRecordClasses(const uint8_t* pClasses) { m_pRecordClasses = pClasses; }
  const uint8_t* GetRecordClasses() const { return m_pRecordClasses; }

  IMemoryAllocator* GetAllocator() const { return m_pAllocator; }
  CEffectContainer* GetOwner() const { return m_pOwner; }
  IModelAttachment* GetParent() const { return m_pParent; }
  const S_EFFECT_HEAD& GetHead() const { return m_Head; }
  S_EFFECT_HEAD& GetHead() { return m_Head; }
  uint32_t GetState() const { return m_Head.dwState; }
  uint32_t GetKind() const { return m_dwKind; }
  // The spawn tries the effect may take between two updates (effect_spawn_budget.h):
  // its holder may allow fewer than kEffectSpawnsPerUpdate, from the next update on,
  // and may give the spawns it makes outside a step (bursts) a room of their own.
  const S_EFFECT_SPAWN_BUDGET& GetSpawnBudget() const { return m_SpawnBudget; }
  void SetSpawnAllowance(uint32_t n) { m_SpawnBudget.SetAllowance(n); }
  // What the checked definition's records cost (CEffectData::GetWork): set by the holding
  // container before Load; null when it has none (then the effect's work is not counted).
  void SetRecordWork(const S_EFFECT_DATA_WORK* pWork) { m_pRecordWork = pWork; }
  // The terms the effect may spend between two updates (effect_work_budget.h): its holder
  // may allow fewer than kEffectWorkPerUpdate, from the next update on. Since the last
  // update the budget says what was given and asked (the demand a holder shares by).
  const S_EFFECT_WORK_BUDGET& GetWorkBudget() const { return m_WorkBudget; }
  void SetWorkAllowance(uint32_t n) { m_WorkBudget.SetAllowance(n); }
  // What the effect cut since the last call (nothing: dwWhat 0), for its holder to tell.
  S_EFFECT_WORK_CUTS CollectWorkCuts();
  void SetSpawnRoom(uint32_t n) { m_SpawnBudget.SetRoom(n); }

 protected:
  // No owner, elapsed 0, start 0, duration -1, state visible, the given kind.
  explicit CEffect(uint32_t dwKind);
  // Run by Destroy; after the seventeen operations.
  virtual ~CEffect() = default;

  IMemoryAllocator* m_pAllocator = nullptr;
  CEffectContainer* m_pOwner = nullptr;
  IModelAttachment* m_pParent = nullptr;
  S_EFFECT_HEAD m_Head;  // local matrix, elapsed, start, duration, state word
  uint32_t m_dwKind;
  const uint8_t* m_pRecordClasses = nullptr;
  S_EFFECT_SPAWN_BUDGET m_SpawnBudget;
  const S_EFFECT_DATA_WORK* m_pRecordWork = nullptr;
  S_EFFECT_WORK_BUDGET m_WorkBudget;
};

}  // namespace zeb2
