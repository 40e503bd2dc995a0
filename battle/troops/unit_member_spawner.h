// The unit member spawner. A unit stands for up to 32 fighters of one troop, its
// leader (member 0) and its soldiers, who exist on the battlefield as records only;
// the spawner gives a member a body (an officer entry and an actor) when a player
// comes near its unit, and takes the body away again when it is no longer worth
// keeping. A fixed budget of bodies per class (of a side the first player's side
// fights or not, plain or special) keeps the number of live actors bounded; within a class the members nearest to a
// player win. Bodies are placed on free, reachable ground out of the players'
// immediate reach, helped by three bit planes that record where the stage's solid
// objects offer a floor. The spawner also computes the fighting values of each new
// body.
//
// One spawner per battle, built in memory the battle set-up gives it (the battle's
// work block) and reached through GetUnitMemberSpawner(). Main thread, except the
// surface planes, which the battle load builds on its job thread while the main
// thread waits.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/services/battle_actor_services.h"
#include "battle/records/battle_records.h"
#include "battle/core/officer_entry.h"

class CPlayerInfo;

// The member classes: members of the sides the first player's side does not fight
// (its own side among them), plain and special, then members of the sides it fights,
// plain and special. A class and the class two apart are the same kind of member on
// the other footing.
inline constexpr uint32_t kSpawnClassOtherPlain = 0;
inline constexpr uint32_t kSpawnClassOtherSpecial = 1;
inline constexpr uint32_t kSpawnClassFoughtPlain = 2;
inline constexpr uint32_t kSpawnClassFoughtSpecial = 3;
inline constexpr uint32_t kSpawnClassCount = 4;
inline constexpr uint32_t kSpawnClassNone = 4;

// A class queue: entries of (officer entry in the low 16 bits, signed priority in the
// high 16 bits), kept in ascending priority (lower = more important).
struct S_SPAWN_QUEUE {
  uint32_t* m_pdwEntry;
  uint32_t m_dwCapacity;
  int32_t m_nCount;
  uint8_t m_bOwnsStorage;
};

inline uint32_t MakeSpawnQueueEntry(uint32_t dwEntry, int32_t nPriority) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(static_cast<int16_t>(nPriority))) << 16) | (dwEntry & 0xffffu);
}
inline uint32_t GetSpawnQueueOfficer(uint32_t dwQueueEntry) { return dwQueueEntry & 0xffffu; }
inline int32_t GetSpawnQueuePriority(uint32_t dwQueueEntry) {
  return static_cast<int16_t>(static_cast<uint16_t>(dwQueueEntry >> 16));
}

class CUnitMemberSpawner {
 public:
  // Surface planes: 960 x 960 samples of 100 units, sample (x, z) standing for the
  // point (100 x + 50, 100 z + 50); rows by z, 30 words a row.
  static constexpr uint32_t kPlaneSize = 960;
  static constexpr uint32_t kPlaneRowWords = kPlaneSize / 32;
  static constexpr uint32_t kPlaneWords = kPlaneSize * kPlaneRowWords;
  static constexpr uint32_t kPlaneCount = 3;
  static constexpr uint32_t kQueueCapacity = 150;
  static constexpr int32_t kPlayerPriority = -32768;
  static constexpr int32_t kPriorityMax = 32767;
  // How the surface test finds the height of a place.
  enum E_SURFACE_MODE : uint32_t { kSurfaceGround = 0, kSurfacePlanes = 1, kSurfaceLive = 2 };

  // The queues empty over their inline storage.
  CUnitMemberSpawner();
  ~CUnitMemberSpawner();
  CUnitMemberSpawner(const CUnitMemberSpawner&) = delete;
  CUnitMemberSpawner& operator=(const CUnitMemberSpawner&) = delete;

  // Battle set-up: planes cleared, class limits (20, 15, 50, 20), or (10, 5, 40, 10)
  // with two players, empty queues, spawn radius 20,000 in scenario 49 and 8,000
  // otherwise, the scan cursor at its start.
  void Init();
  // Frees queue storage the spawner owns.
  void Release();
  // The level factor: the highest level of the players' characters in the game data,
  // at least 19.
  void UpdateLevelFactor();
  // Samples the stage's floors into the three planes (plane 0 contact kind 0, plane 2
  // kind 2, plane 1 any other kind). Without the stage the planes stay clear.
  void BuildSurfaceKindBitmaps();

  // Every battle frame: each class queue re-sorted, then one spawn pass.
  void Update();
  // Unless the application is quitting, CheckUnitNearPlayer for every unit of a troop
  // whose flag bits 0 and 2 are clear.
  void CheckAllUnitsNearPlayers();
  // Tries each waiting member of the unit when a player's actor is within the spawn
  // radius + 1,500 of the unit.
  void CheckUnitNearPlayer(uint32_t dwUnit);
  // The player's officer: a free entry in class 0 with the players' priority, member 0
  // of the player's unit placed and spawned, the entry kept in the player record.
  // False, with nothing changed, when no entry is free or the player has no unit.
  bool SpawnPlayerOfficer(uint32_t dwPlayer);
  // Rebuilds the bodies of the saved officers of an interim save (entries whose unit
  // is below 300): first the leaders of units whose job places them, then the others;
  // then every queue is sorted again.
  void RestoreSavedOfficers(const S_OFFICER_SAVE (&aSaved)[kOfficerEntryCount]);
  // The officer's side changed: when the first player's side fights its new side and
  // its queue is one of the others' classes, or the other way round, it moves to the
  // end of the queue of the same kind on the other footing (two classes apart). A
  // player's own officer stays where it is.
  void OnOfficerSideChanged(uint32_t dwEntry, uint32_t dwNewSide);
  // The officer is taken off the field: out of its queue and despawned.
  void OnOfficerRemoved(uint32_t dwEntry);
  // Takes the body away: the unit gets the member's position or life back (or loses
  // the member when it was defeated), the actor is removed, the officer AI stopped,
  // the players forget it as their last hit, and the entry returns to the free ring.
  void DespawnOfficer(uint32_t dwEntry);

  // The steps, open to the AI's calls and to tests.
  // 2 when the first player's side fights the unit's troop's side (the side's bit in
  // its mask), else 0; plus 1 when the unit's job is special.
  uint32_t GetMemberClass(const S_UNIT& unit) const;
  // The priority bonus of a member of the unit (negative: more important).
  int32_t GetClassBonus(const S_UNIT& unit, uint32_t dwMember) const;
  // The ground distance from the position to the nearest player's actor, truncated,
  // plus the bonus, within -32,768..32,767; 32,767 when no player has an actor.
  int32_t GetPositionPriority(const float (&vPosition)[4], int32_t nBonus) const;
  // Recomputes the queue's priorities, sorts it, and despawns the trailing entries
  // whose priority is the spawn radius + 3,000 or more.
  void RequeueClass(uint32_t dwClass);
  // The class over its limit whose least important entry has the highest priority;
  // 4 when no class is over its limit.
  uint32_t PickEvictionClass() const;
  // Looks at up to 50 units from the scan cursor and tries at most five members.
  void SpawnPass();
  // Tries to give one waiting member a body.
  void TrySpawnMember(uint32_t dwUnit, uint32_t dwMember, uint32_t dwClass);
  // A place for the member and the area node there; false when none passes.
  bool FindMemberSpawnPosition(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, float (&vPlace)[4],
                               uint32_t* pdwNode);
  // Moves a position within 500 (a member of a side the first player's side fights,
  // bFought) or 1,500 (any other member) of the nearest player's actor out to that
  // distance plus a random 0 to 200.
  void KeepAwayFromPlayer(bool bFought, float (&vPosition)[4]) const;
  // The place test for a unit of area node dwNode: on the field, not blocked, in an
  // area fewer than 8 links from the node, with a surface. On success the position's
  // height is set (and x and z snapped to the planes' sample where they are used) and
  // the area found is written.
  bool IsSpawnPositionValid(uint32_t dwNode, float (&vPosition)[4], uint32_t* pdwFoundNode) const;
  // The height of a place by the mode; false when the place offers no footing.
  bool CheckSpawnSurface(E_SURFACE_MODE eMode, float (&vPosition)[4], bool bKind2Allowed, bool bFloorRequired) const;
  // Gives the member the body of the entry at the place.
  void SpawnMember(uint32_t dwUnit, uint32_t dwMember, uint32_t dwEntry, const float (&vPlace)[4], uint32_t dwNode,
                   uint32_t dwPlayer);
  // The fighting values of a computer officer of the unit type in a troop of the
  // level copy.
  void ComputeGenericOfficerStats(uint32_t dwUnitType, uint32_t dwLevelCopy, S_OFFICER_SPAWN_RECORD* pRecord) const;
  // Whether sample (x, z) of a plane is set.
  bool TestPlaneBit(uint32_t dwPlane, uint32_t dwX, uint32_t dwZ) const;

  uint32_t m_adwPlane[kPlaneCount][kPlaneWords];
  uint32_t m_adwQueueStorage[kSpawnClassCount][kQueueCapacity];
  S_SPAWN_QUEUE m_Queue[kSpawnClassCount];
  int32_t m_nLimit[kSpawnClassCount];
  float m_fLevelFactor;
  uint32_t m_dwCursorUnit;
  uint32_t m_dwCursorMember;
  uint16_t m_wRadius;
  // The planes have been sampled; until then places are tested on the ground.
  uint8_t m_bPlanesBuilt;

 private:
  // Inserts (entry, priority) just behind the last entry not above the priority;
  // false when the queue is full.
  bool InsertSorted(uint32_t dwClass, uint32_t dwEntry, int32_t nPriority);
  // Removes the entry from whichever queue holds it; false when none does.
  bool RemoveFromQueues(uint32_t dwEntry);
  // Recomputes the queue's priorities and sorts it.
  void SortClass(uint32_t dwClass);
  // The queue priority of an officer entry.
  int32_t GetOfficerPriority(uint32_t dwEntry) const;
  // The entry's value below 6 and skill bits for a player's character or a troop
  // leader.
  void SetUpEntryValues(S_OFFICER_ENTRY* pEntry, const S_UNIT& unit, uint32_t dwMember) const;
  // The fighting values of the entry's body.
  void ComputeSpawnValues(const S_OFFICER_ENTRY& entry, const S_UNIT& unit, S_OFFICER_SPAWN_RECORD* pRecord) const;
  // The unit is one of the players' own units.
  bool IsPlayersUnit(uint32_t dwUnit) const;
  // The spawn radius + 3,000: priorities at or beyond it are out of the players' range.
  int32_t GetRangeLimit() const { return static_cast<int32_t>(m_wRadius) + 3000; }
};

// The battle's spawner; null outside a battle.
CUnitMemberSpawner* GetUnitMemberSpawner();
// Builds the spawner in caller memory of at least sizeof(CUnitMemberSpawner) bytes,
// aligned for it, and makes it the battle's; null (nothing built) when the memory is
// too small or misaligned, or while a spawner exists.
CUnitMemberSpawner* CreateUnitMemberSpawner(void* pMemory, size_t nSize);
// Destroys the battle's spawner (its memory stays the caller's) and clears the
// pointer.
void DestroyUnitMemberSpawner();

// Spawns the players' officers (the member spawner's SpawnPlayerOfficer) unless the
// application is quitting or the battle resumes an interim save.
void EnterPlayerOfficers(CPlayerInfo* pInfo);
