// The sparkles that mark items lying on the battlefield: when an item is placed the
// manager plays its sound once, then re-launches the sparkle effect at the item every
// eighth frame while a player camera is near, until the item goes. A member of the
// effect hub; main thread only.
#pragma once

#include <cstdint>

#include "effect/stage/effect_manager_host.h"

class CActItem;

namespace Effect {

inline constexpr uint32_t kItemEffectRecordCount = 60;
inline constexpr uint32_t kItemEffectType = 183;
inline constexpr uint32_t kItemEffectSound = 7;
// A record's type above this is free.
inline constexpr uint32_t kItemEffectTypeLast = 290;

struct S_ITEM_EFFECT {
  const CActItem* pOwner;  // the item, or null
  uint32_t dwType;         // 183 in use; above 290 free
  uint32_t dwHandle;       // an instance the record holds; a type part above 290 is none
  uint32_t dwCounter;      // frames since the record was taken
};

class CItemEffectManager {
 public:
  // Records free; without a host (null) the manager plays nothing.
  explicit CItemEffectManager(IEffectManagerHost* pHost = GetEffectManagerHost());
  virtual ~CItemEffectManager() = default;
  CItemEffectManager(const CItemEffectManager&) = delete;
  CItemEffectManager& operator=(const CItemEffectManager&) = delete;

  void SetHost(IEffectManagerHost* pHost) { m_pHost = pHost; }

  // Every record free.
  void Reset();
  // Takes a record for the item (replacing the one it had) and plays sound 7 at it;
  // false when all 60 are in use.
  bool PlayItemEffect(const CActItem* pItem);
  // Frees the item's record, letting an instance it holds finish; false when the item
  // has none.
  bool StopItemEffect(const CActItem* pItem);
  // The frame, while the battle's time runs.
  void Update();

  const S_ITEM_EFFECT& GetRecord(uint32_t i) const { return m_aRecord[i]; }

 private:
  S_ITEM_EFFECT* Find(const CActItem* pItem);

  IEffectManagerHost* m_pHost;
  S_ITEM_EFFECT m_aRecord[kItemEffectRecordCount];
};

}  // namespace Effect
