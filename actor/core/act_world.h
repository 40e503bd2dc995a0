// The actor world: every actor of a battle (or of a menu scene that shows models) in
// one preallocated block. Nothing is allocated during play: slots are reset, turned
// into a kind in place, activated, listed in the live lists and deactivated again.
#pragma once

#include <cstdint>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_list.h"

// Horse numbers: 0-331 the battle's named officers' horses, 465 and 466 the two
// players' horses, 467 a generic horse.
inline constexpr int16_t kHorseNumberNamedLast = 331;
inline constexpr int16_t kHorseNumberPlayer1 = 465;
inline constexpr int16_t kHorseNumberPlayer2 = 466;
inline constexpr int16_t kHorseNumberGeneric = 467;

// Actor numbers of the pools.
inline constexpr uint32_t kOfficerSlotCount = 150;  // actor numbers 0-149
inline constexpr uint32_t kFurtherActorCount = 50;  // actor numbers 250-299
inline constexpr int16_t kFurtherActorFirst = 250;
inline constexpr uint32_t kWorldWeaponCount = 300;
inline constexpr uint32_t kWorldHorseCount = 100;  // actor numbers 150-249
inline constexpr int16_t kHorseActorFirst = 150;
inline constexpr uint32_t kWorldItemCount = 100;
inline constexpr uint32_t kStageWeaponCount = 10;
// A player officer number that names no actor.
inline constexpr int16_t kPlayerOfficerNone = 600;

class CActWorld {
 public:
  CActWorld() = default;
  ~CActWorld() = default;
  CActWorld(const CActWorld&) = delete;
  CActWorld& operator=(const CActWorld&) = delete;

  // Battle start, restart and menu scene start: empties the lists, resets every slot of
  // every pool, numbers the items, clears the player officer numbers and numbers the
  // horses.
  void ResetAll();
  // Battle end, restart and menu scene end: empties the lists and deactivates every
  // active slot, in the same pool order as ResetAll.
  void DeactivateAll();
  // Every horse gets the generic number; in a battle slot 0 and 1 get the players'
  // numbers and the battle's named horses fill slots 2 onwards.
  void InitHorseNumbers();

  // Builds the officer slot n as the kind (0-6 human, 8 wolf, 9 tiger, 10-14 the siege
  // engines). Null when the slot is active or n is not an officer slot; for kind 7 and
  // kinds above 14 the slot comes back as it is.
  CActData* CreateKindInOfficerSlot(uint32_t dwSlot, int32_t nKind);
  // The first inactive further slot built as a human, its actor number (250 + index)
  // in *pnNumber; null, with *pnNumber left alone, when all 50 are active.
  CActData* AllocFurtherHuman(int16_t* pnNumber);
  // The horse slot for the horse number: the slot that carries a named or player
  // number, or the first inactive generic slot for any other number; its actor number
  // (150 + slot) in *pnNumber. Null with -1 when that slot is active or none is free.
  CActHorse* AllocHorseSlot(int32_t nNumber, int16_t* pnNumber);
  // The actor that carries the number: a player's when it equals that player's officer
  // number (players first; a free player field matches nothing), 250-299 the further
  // actors, 0-149 the officer slots; null for any other number.
  CActData* FindActorByNumber(int32_t nNumber);
  // The index of the active horse with the number; kWorldHorseCount when none.
  uint32_t FindHorseByNumber(int32_t nNumber) const;
  // The first active horse whose first (A) or second (B) owner byte is v; null if none.
  CActHorse* FindHorseByOwnerA(uint8_t byValue);
  CActHorse* FindHorseByOwnerB(uint8_t byValue);

  CActList<CActData, 600> m_ActorList;    // every live character actor, players included
  CActList<CActHorse, 100> m_HorseList;   // the live horses ticked each frame
  CActList<CActHorse, 100> m_HorseList2;  // the riderless horses
  CActList<CActItem, 100> m_ItemList;
  CActPlayer m_aPlayer[2];
  CActData m_aOfficer[kOfficerSlotCount];
  CActData m_aFurther[kFurtherActorCount];
  CActWeapon m_aWeapon[kWorldWeaponCount];
  CActHorse m_aHorse[kWorldHorseCount];
  CActItem m_aItem[kWorldItemCount];
  CActWeapon m_aStageWeapon[kStageWeaponCount];  // weapons carried by stage objects
  int16_t m_anPlayerOfficer[2] = {kPlayerOfficerNone, kPlayerOfficerNone};
  int16_t m_nSpare = 1;

 private:
  void ClearLists();
  CActHorse* FindHorseByOwner(uint32_t dwIndex, uint8_t byValue);
};

// Builds the actor slot as a plain CActData in place and points it at the kind's
// table (GetActKindOps); the slot is left as it is when the kind has no table.
// Shared by the actor world's factories and the reserve's.
CActData* BuildActKindInPlace(CActData* pSlot, int32_t nKind);

// The active manager's live actor with the number (the world's actor numbers, and
// 150-249 for the horses); null when there is none.
CActData* FindLiveActorByNumber(uint32_t dwActor);
