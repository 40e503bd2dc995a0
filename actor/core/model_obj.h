// An actor's entry in the model world: what the actor core reads of it (whether it is
// drawn, its per-view sizes and levels, its view flags) and the update flags that the
// model worker shares with the main thread under the entry's lock.
#pragma once

#include <cstdint>

#include "platform/os.h"

class CActData;

class CModelObj {
 public:
  enum : uint8_t { kViewFlagHidden = 1u << 3 };
  enum : uint32_t { kUpdateFlagDirty = 1u << 0 };

  // True when view 0 or view 1 shows it: its hide bit is clear and its screen size in
  // that view is above 0.
  bool IsVisible() const;
  // The smaller of its two per-view level bytes.
  uint8_t GetMinViewLevel() const;

  CActData* m_pOwner = nullptr;
  uint16_t m_wFlags = 0;  // bit 0 in use
  uint8_t m_abViewFlags[2] = {};
  float m_afScreenSize[2] = {};
  float m_afDetail[2] = {};
  uint8_t m_abViewLevel[2] = {};
  int8_t m_cLevelOfDetail = 0;
  uint8_t m_bKind = 0;       // 0 body, 1 horse, 2 siege engine, 3 weapon
  uint8_t m_bShipSlot = 0x3f;
  // Shared with the model worker: the update flags, and the worker's two counters,
  // which it moves under the lock while it works on the entry. Entries without a
  // worker have no lock.
  plat::CRITICAL_SECTION* m_pLock = nullptr;
  int32_t m_anWorkerCount[2] = {};
  uint32_t m_dwUpdateFlags = 0;
};

// Marks the entry for the model worker's next update (update flag bit 0).
void MarkModelObjectDirty(CModelObj* pObject);
