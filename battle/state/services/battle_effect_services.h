// What the battle state uses of the game's effects: the effect of an item dropped on
// the field and the effects of the stage's breaks. The effects sit above the battle state, so they implement this
// interface and register it at start-up; until then GetBattleEffectServices() is null
// and the call below does nothing and says so in the debug output.
#pragma once

#include <cstdint>

struct S_COLL_PIECE;

class IBattleEffectServices {
 public:
  virtual ~IBattleEffectServices() = default;

  // Starts a dropped item's effect and plays its sounds.
  virtual void PlayItemEffect(uint32_t dwItem) = 0;
  // Starts the first instance of an effect type (0 to 290) at a position, as the
  // stage's breaks and debris do; false when the type has no instance. Effects that do
  // not provide it start nothing.
  virtual bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]) {
    (void)dwType, (void)vPosition;
    return false;
  }
  // The stage sound (280 or 281) and the effect by the object's siege role when a
  // siege part's percentage crosses 34, 67 or 100 on its way from nOld to nNew.
  // Effects that do not provide it play nothing.
  virtual void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent, int32_t nNewPercent) {
    (void)pObject, (void)nOldPercent, (void)nNewPercent;
  }
  // The stage effect manager's 100 entries that the stage gimmicks place: the first
  // free entry takes the kind word, the point, the second vector, the effect number and
  // the lifetime (kStageEffectUntilEnded runs until ended); false when none is free.
  // Ending sets the lifetime of the entry with the effect number to kStageEffectEnded;
  // false when there is none. Effects that do not provide them place nothing.
  virtual bool AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4],
                                   uint32_t dwEffect, int32_t nLifetime) {
    (void)dwKind, (void)vPoint, (void)vSecond, (void)dwEffect, (void)nLifetime;
    return false;
  }
  virtual bool EndStageEffectEntry(uint32_t dwEffect) {
    (void)dwEffect;
    return false;
  }
  // The post-effect manager's tint: its colour and two flags, and its two tint
  // entries reset to (on or off, -1, 1.0) as bEntriesOn says; false when there is no
  // post-effect manager. Effects that do not provide it tint nothing.
  virtual bool SetPostEffectTint(const float (&vColour)[4], uint8_t byFlag0, uint8_t byFlag1, bool bEntriesOn) {
    (void)vColour, (void)byFlag0, (void)byFlag1, (void)bEntriesOn;
    return false;
  }
};

// Lifetimes of a stage effect entry.
inline constexpr int32_t kStageEffectUntilEnded = -2;
inline constexpr int32_t kStageEffectEnded = -1;

void RegisterBattleEffectServices(IBattleEffectServices* pServices);
IBattleEffectServices* GetBattleEffectServices();

// Calls through the registered services; without them no effect plays and the debug
// output says so.
void PlayItemEffect(uint32_t dwItem);
bool PlayEffect(uint32_t dwType, const float (&vPosition)[4]);
void PlaySiegeStageEffect(const S_COLL_PIECE* pObject, int32_t nOldPercent, int32_t nNewPercent);
bool AddStageEffectEntry(uint32_t dwKind, const float (&vPoint)[4], const float (&vSecond)[4], uint32_t dwEffect,
                         int32_t nLifetime);
bool EndStageEffectEntry(uint32_t dwEffect);
