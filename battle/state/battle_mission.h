// The battle's objectives: the victory and defeat conditions, three optional missions
// with rewards and a hint, each with up to six targets and a text, plus the battle
// flags kept beside them (the deferred music request, the troop-message repeat guard,
// the stage gimmick bits, three bit sets over unit types and the stage-variant byte).
//
// Texts stay in the loaded scenario file: a text is held as its byte offset from the
// start of that file (kNoScenarioText for none, which reads as the empty text) and
// resolved when it is read.
#pragma once

#include <cstdint>

inline constexpr uint32_t kNoScenarioText = 0xFFFFFFFFu;

struct S_MISSION_TARGET {
  enum : int32_t {
    kKindTroop = 0,
    kKindPlayerSideTroop = 1,  // the main troop of player 1's side
    kKindBase = 2,
    kKindSidePlan = 3,
    kKindPlace = 4,
    kKindNone = 5,
  };
  static constexpr int32_t kNameFromLeader = 394;

  S_MISSION_TARGET() { Reset(); }
  void Reset();

  int32_t m_nKind;
  int32_t m_nIndex;   // troop, base or side plan
  int32_t m_nNameId;  // officer name row; 394 = the troop leader's name
  int32_t m_nCellX;   // kind 4: area-grid cell
  int32_t m_nCellZ;
  uint32_t m_dwText;  // the target's name (kind 4 shows it)
};

struct S_MISSION_OBJECTIVE {
  static constexpr uint32_t kTargetCount = 6;

  S_MISSION_OBJECTIVE() { Reset(); }
  void Reset();

  S_MISSION_TARGET m_Target[kTargetCount];
  int32_t m_nCondition;
  int32_t m_nReward;  // points for a mission
  uint32_t m_dwText;  // format text with up to six "%s" places for the target names
};

class CBattleMission {
 public:
  static constexpr uint32_t kMissionCount = 3;
  static constexpr uint32_t kUnitTypeBitBytes = 42;
  static constexpr uint32_t kPlayableCount = 41;  // bits 0 to 40 of m_abPlayable
  static constexpr int32_t kNoMusic = 40;

  // Targets and objectives at their reset values, then ResetMission.
  CBattleMission();
  // The fields from m_nMissionDone on to their reset values, except the list buffer,
  // which stays with the battle.
  void ResetMission();

  S_MISSION_OBJECTIVE m_Victory;
  S_MISSION_OBJECTIVE m_Defeat;
  S_MISSION_OBJECTIVE m_Mission[kMissionCount];
  S_MISSION_TARGET m_HintTarget[S_MISSION_OBJECTIVE::kTargetCount];
  uint32_t m_dwHint;
  int32_t m_nMissionDone[kMissionCount];
  int32_t m_nMorale;
  int32_t m_nMoraleMax;
  int32_t m_nMusicRequest;  // battle music track 0 to 39 to start; 40 = none
  int32_t m_nLastTroopMessage;
  int32_t m_nLastTroopMessageTime;  // battle second
  uint32_t m_dwGimmickBits;
  // The battle's shared list buffer (4,096 bytes from the engine allocator), null
  // until the battle screen gives one.
  uint8_t* m_pListBuffer;
  uint8_t m_abPlayable[kUnitTypeBitBytes];      // bit n in byte n / 8
  uint8_t m_abCampaignSide[kUnitTypeBitBytes];
  uint8_t m_abScript[kUnitTypeBitBytes];
  uint8_t m_bStageVariant;
};
