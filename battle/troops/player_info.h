// The human players of a battle: one record for each of at most two players that ties
// the player to the battle (side, troop, unit, officer entry, unit type), keeps the
// player's running battle statistics (KO counts, points by kind, item counters, the
// unit types of the officers the player defeated) and the player's current skill set
// and horse. The battle set-up fills the records, the rules here count KOs and award
// points, the AI asks which player is nearest to a position, the HUD and the results
// read the counts, and the interim save keeps a compact copy of each record.
//
// One program-wide object, made by the game-system start-up after the parameter
// tables. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/chara_record.h"
#include "battle/records/battle_limits.h"
#include "battle/records/battle_players.h"

inline constexpr uint32_t kMaxPlayers = 2;
inline constexpr int32_t kPlayerNone = 2;
inline constexpr uint32_t kDefeatedListCapacity = 50;
inline constexpr int32_t kKoCountMax = 9999;
inline constexpr int32_t kFlowPointsMax = 99999;

struct S_PLAYER_RECORD {
  // Skill bits read here.
  static constexpr uint32_t kSkillCallFaster = 13;  // troops are called sooner and kept longer
  static constexpr uint32_t kSkillKoItemDrop = 19;  // every third hundred KOs drops an item

  // List storage cleared, then reset.
  S_PLAYER_RECORD();
  // Frees list storage taken from the game heap.
  ~S_PLAYER_RECORD();
  S_PLAYER_RECORD(const S_PLAYER_RECORD&) = delete;
  S_PLAYER_RECORD& operator=(const S_PLAYER_RECORD&) = delete;

  uint64_t m_qwDefeatedMask;
  uint16_t m_awDefeatedStore[kDefeatedListCapacity];
  // The unit types of the officers this player defeated, each at most once.
  uint16_t* m_pDefeated;
  int32_t m_nDefeatedCapacity;
  int32_t m_nDefeatedCount;
  uint8_t m_bDefeatedOwned;  // the storage came from the game heap
  uint8_t m_abSkills[kAbilitySetBytes];  // 80 skill bits, bit n in byte n / 8
  S_CHARA_RECORD* m_pFlowPlayer;  // the player's block in the game flow
  int32_t m_nCharacter;    // 0 to 40; 41 none
  int32_t m_nPlayerNo;     // 0 or 1; 2 none
  int32_t m_nSide;         // 3 none
  int32_t m_nTroop;        // 80 none
  int32_t m_nUnit;         // 300 none
  int32_t m_nOfficer;      // 150 none
  int32_t m_nUnitType;     // 465 or 466 once set up; 467 none
  int32_t m_nLastHitOfficer;  // 150 none
  int32_t m_nDefeatedNamed;
  int32_t m_nKoCount;         // 0 to 9,999
  int32_t m_nMountedKoCount;  // 0 to 9,999
  int32_t m_nStat0;
  int32_t m_nPoints[3];  // by kind
  int32_t m_nItemCount12;  // 0 to 7
  int32_t m_nItemCount13;  // 0 to 4
  int32_t m_nStat1;
  int32_t m_nGaugeA;
  int32_t m_nGaugeAMax;
  int32_t m_nGaugeB;
  int32_t m_nGaugeBMax;
  int32_t m_nHomeSide;
  int32_t m_nStat2;
  int32_t m_nSubTroop[3];  // 80 none
};

class CPlayerInfo {
 public:
  // Both records reset, no players.
  CPlayerInfo();

  S_PLAYER_RECORD m_Player[kMaxPlayers];
  uint32_t m_dwPlayerCount;  // 1 or 2 in a battle; 0 before the first set-up
};

// The one player information object, built on first use and destroyed at exit.
CPlayerInfo& GetPlayerInfo();

// A player record in the interim save: 144 bytes, two one after the other.
struct S_PLAYER_SAVE {
  uint64_t m_qwDefeatedMask;
  uint16_t m_awDefeated[kDefeatedListCapacity];  // the list in order, the rest 467
  uint16_t m_awPoints[3];  // each at most 65,535
  uint16_t m_wUnit;
  uint16_t m_wOfficer;
  uint16_t m_wLastHitOfficer;
  uint16_t m_wKoCount;
  uint16_t m_wMountedKoCount;
  uint16_t m_wStat1;
  uint8_t m_abySubTroop[3];
  uint8_t m_bySide;
  uint8_t m_byTroop;
  uint8_t m_byDefeatedNamed;
  uint8_t m_byStat0;
  uint8_t m_byItemCount12;
  uint8_t m_byItemCount13;
  uint8_t m_byGaugeA;
  uint8_t m_byGaugeB;
  uint8_t m_byHomeSide;
  uint8_t m_byStat2;
  uint8_t m_abyUnused[5];  // never written: they keep what the snapshot held
};
static_assert(sizeof(S_PLAYER_SAVE) == 144);
static_assert(offsetof(S_PLAYER_SAVE, m_awDefeated) == 8);
static_assert(offsetof(S_PLAYER_SAVE, m_awPoints) == 108);
static_assert(offsetof(S_PLAYER_SAVE, m_wUnit) == 114);
static_assert(offsetof(S_PLAYER_SAVE, m_wLastHitOfficer) == 118);
static_assert(offsetof(S_PLAYER_SAVE, m_wKoCount) == 120);
static_assert(offsetof(S_PLAYER_SAVE, m_wStat1) == 124);
static_assert(offsetof(S_PLAYER_SAVE, m_abySubTroop) == 126);
static_assert(offsetof(S_PLAYER_SAVE, m_bySide) == 129);
static_assert(offsetof(S_PLAYER_SAVE, m_byTroop) == 130);
static_assert(offsetof(S_PLAYER_SAVE, m_byStat0) == 132);
static_assert(offsetof(S_PLAYER_SAVE, m_byGaugeA) == 135);
static_assert(offsetof(S_PLAYER_SAVE, m_byHomeSide) == 137);
static_assert(offsetof(S_PLAYER_SAVE, m_byStat2) == 138);
static_assert(offsetof(S_PLAYER_SAVE, m_abyUnused) == 139);
static_assert(std::is_trivially_copyable_v<S_PLAYER_SAVE>);

// Every field to its reset value except the skill bytes; the list lies over its
// inline storage again, empty.
void ResetPlayerRecord(S_PLAYER_RECORD* pRecord);
// RefreshPlayerRecord on records 0 to the player count - 1.
void RefreshPlayerRecords(CPlayerInfo* pInfo);
// The player's horse row and skill bits from the game flow and the game data: with a
// horse, the player's unit type rides horse row 11 + player number, rewritten from
// the horse's record; without one, row 13 (none).
void RefreshPlayerRecord(S_PLAYER_RECORD* pRecord);

// One KO for the player: the count, the milestone of each new hundred (event, side
// reaction, side strength, points and pop-up up to the thousandth KO, an item every
// third hundred with skill 19) and the count made on the player's own horse.
void RegisterPlayerKo(S_PLAYER_RECORD* pRecord);
// KO count + n within 0 to 9,999.
void AddPlayerKoCount(S_PLAYER_RECORD* pRecord, int32_t n);
// n points of kind 0 to 2: nothing in a demo battle; in challenge mode kind 0 counts
// as KOs; otherwise scaled by the difficulty (x 1, 1, 1.25, 1.5, 1.5) into the kind
// and the game flow's points total (0 to 99,999).
void AwardPlayerPoints(S_PLAYER_RECORD* pRecord, uint32_t dwKind, int32_t n);
// Appends the unit type to the defeated list; false when it is there already or the
// list is full.
bool AddDefeatedUnitType(S_PLAYER_RECORD* pRecord, uint16_t wUnitType);

// x, y, z of the actor of the player's officer and 1.0; (0, 0, 0, 1) and false when
// the player has no officer or its actor is missing.
bool GetPlayerActorPosition(const S_PLAYER_RECORD& record, float (&vOut)[4]);
// The player (0 or 1) whose actor is nearest to the position on the ground plane,
// the earlier on a tie; 2 when no player has an actor.
uint32_t FindNearestPlayer(const CPlayerInfo& info, const float (&vPosition)[4]);
// That distance; the largest float when no player has an actor.
float GetNearestPlayerDistance(const CPlayerInfo& info, const float (&vPosition)[4]);
// The nearest player's actor position, the heading from the position toward it and
// the area node of the player's unit; false, writing nothing, when there is none.
bool GetNearestPlayerInfo(const CPlayerInfo& info, const float (&vPosition)[4], float (&vPlayer)[4],
                          float* pfHeading, uint32_t* pdwArea);
// On a hit: the player whose officer is the attacker remembers the target officer,
// unless the target's model is 60 to 66.
void SetPlayerLastHitOfficer(CPlayerInfo* pInfo, uint32_t dwAttacker, uint32_t dwTarget);
// The stats of the player's equipped weapon with its power scaled by the weapon's rate
// (1 to 1,000).
void GetPlayerWeaponStats(const S_PLAYER_RECORD& record, S_STAT_BLOCK* pOut);

// The interim save's form. Points above 65,535 save as 65,535. Restoring clamps every
// index to its none value, ends the defeated list at its first unit type of 467 or
// more, keeps the counters in their ranges and cuts the gauges at their maxima.
void SavePlayerRecord(const S_PLAYER_RECORD& record, S_PLAYER_SAVE* pSave);
void RestorePlayerRecord(const S_PLAYER_SAVE& save, S_PLAYER_RECORD* pRecord);

// The side is player 1's or player 2's.
bool IsPlayerSide(uint32_t dwSide);

// The players as the army set-up, the objectives and the side plans take them.
S_BATTLE_PLAYERS GetBattlePlayers(const CPlayerInfo& info);

// The start-up part of the game systems: makes the player information object.
void StartPlayerInfo();
