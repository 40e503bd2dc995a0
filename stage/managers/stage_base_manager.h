// The stage's side of the battle's bases: for each of the 20 bases, the placed objects
// that make it up on the stage (main building, up to four gates, up to four objects
// that bear the owner's side, up to five further parts). The battle rules and the AI
// open, close and break gates, hand the side objects to a new owner and switch a
// base's objects on and off through it. It has no per-frame step. Main thread only.
#pragma once

#include <cstdint>

#include "stage/managers/stage_action_manager.h"
#include "stage/world/stage_object.h"

struct S_STAGE_BASE_ENTRY {
  static constexpr uint32_t kGateCount = 4;
  static constexpr uint32_t kSideObjectCount = 4;
  static constexpr uint32_t kPartCount = 5;

  S_COLL_PIECE* m_pMainObject;  // type kind 19
  uint32_t m_nGateCount;
  S_COLL_PIECE* m_apGates[kGateCount];  // gimmick index k in slot k - 1
  uint32_t m_nSideObjectCount;
  S_COLL_PIECE* m_apSideObjects[kSideObjectCount];  // registration order
  uint8_t m_bUsed;  // a main object, gate or side object was registered
  S_COLL_PIECE* m_apParts[kPartCount];
  uint32_t m_nPartCount;
};

// Object type kinds the manager sorts by.
inline constexpr int32_t kStageKindBaseMain = 19;

class CStageBaseManager : public CStageAction {
 public:
  static constexpr uint32_t kBaseCount = 20;

  static CStageBaseManager* Create();
  static CStageBaseManager* Get();
  // Frees the entry block and returns the manager to the heap.
  static void Destroy();

  // At the stage build: a zeroed block of m_nEntryCount entries; false when the heap
  // has no room (or the count is 0).
  bool AllocateEntries();
  // At the stage tear-down.
  void ReleaseEntries();

  // Sorts one placed object into the entry of its gimmick group by its type's kind.
  // Objects with no room in their entry (gate number outside 1 to 4 or a taken slot,
  // a fifth side object, a sixth further part) are refused with a diagnostic.
  void RegisterObject(S_COLL_PIECE* pObject);

  // The entry of a base when the block exists and the entry is in use; else null.
  S_STAGE_BASE_ENTRY* GetUsedEntry(uint32_t dwBase) const;
  // The gate in slot dwSlot (0 to 3) of a used entry; null otherwise.
  S_COLL_PIECE* GetGate(uint32_t dwBase, uint32_t dwSlot) const;

  // The gate's world angles and position from its placement group and instance.
  bool GetGatePose(uint32_t dwBase, uint32_t dwSlot, S_VECTOR4* pAngles, S_VECTOR4* pPosition) const;
  // Maximum life, life and third word each only when not negative; the repair
  // counter cleared; the side always.
  bool SetGateState(uint32_t dwBase, uint32_t dwSlot, float fMaxLife, float fLife, float fThird, uint32_t dwSide);
  // While the gate's life is above 1.0: its opening or closing motion, or its break.
  bool OpenGate(uint32_t dwBase, uint32_t dwSlot);
  bool CloseGate(uint32_t dwBase, uint32_t dwSlot);
  bool BreakGate(uint32_t dwBase, uint32_t dwSlot);
  // Gives every side object of the base the side; false when it has none.
  bool SetSideObjectsSide(uint32_t dwBase, uint32_t dwSide);
  // Sets the effect switch of the base's main object, gates, side objects and every
  // placed object of the stage scene with the base's gimmick group and gimmick index
  // 10. The further parts are left as they are.
  bool SetBaseEnabled(uint32_t dwBase, bool bOn);
  // Whether the main object, a gate or a side object has its effect switch on.
  bool IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) const;

  uint32_t m_nEntryCount = kBaseCount;
  S_STAGE_BASE_ENTRY* m_pEntries = nullptr;
};
