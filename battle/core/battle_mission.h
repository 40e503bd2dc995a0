// The battle's objectives: the victory and defeat conditions, three optional missions
// with rewards and a hint, each with up to six targets and a text, plus the battle
// flags kept beside them (the deferred music request, the troop-message repeat guard,
// the stage gimmick bits, three bit sets over unit types and the stage-variant byte).
//
// Texts stay in the loaded scenario file: a text is held as its byte offset from the
// start of that file (kNoScenarioText for none, which reads as the empty text) and
// resolved when it is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "battle/records/battle_players.h"

class CBattleState;
class CScenarioArmy;

inline constexpr uint32_t kNoScenarioText = 0xFFFFFFFFu;

// One target as the HUD, the minimap and the menus show it.
struct S_MISSION_MARK {
  static constexpr uint32_t kTextSize = 49;  // 48 characters and the terminating zero
  enum : int32_t {
    kKindTeam3 = 0,  // a troop of team 3
    kKindTeam0 = 1,  // 1 to 3: a troop of team 0 to 2
    kKindPlace = 4,  // a base, side plan or place
    kKindNone = 8,
  };

  int32_t m_nX;  // -1 = no position
  int32_t m_nZ;
  int32_t m_nKind;
  char m_szText[kTextSize];
  uint8_t m_abyPadding[3];
};
static_assert(sizeof(S_MISSION_MARK) == 64);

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

// An objective as the menus show it.
struct S_MISSION_VIEW {
  static constexpr uint32_t kTextSize = 512;

  S_MISSION_MARK m_Mark[S_MISSION_OBJECTIVE::kTargetCount];
  int32_t m_nReward;     // for the current difficulty
  int32_t m_nMarkCount;  // marks in use
  char m_szText[kTextSize];  // the objective's text with the target names filled in
};

// The battle mission in the interim save.
struct S_MISSION_SAVE {
  int32_t m_nMissionDone[3];
  uint32_t m_dwGimmickBits;
  int16_t m_nLastTroopMessageTime;
  uint8_t m_byLastTroopMessage;
  uint8_t m_byMorale;
  uint8_t m_byMusic;  // the track playing when saved; 255 = none
  uint8_t m_bStageVariant;
  uint8_t m_abPlayable[42];
  uint8_t m_abCampaignSide[42];
  uint8_t m_abScript[42];
};
static_assert(sizeof(S_MISSION_SAVE) == 148);
static_assert(offsetof(S_MISSION_SAVE, m_dwGimmickBits) == 12);
static_assert(offsetof(S_MISSION_SAVE, m_nLastTroopMessageTime) == 16);
static_assert(offsetof(S_MISSION_SAVE, m_byLastTroopMessage) == 18);
static_assert(offsetof(S_MISSION_SAVE, m_byMorale) == 19);
static_assert(offsetof(S_MISSION_SAVE, m_byMusic) == 20);
static_assert(offsetof(S_MISSION_SAVE, m_bStageVariant) == 21);
static_assert(offsetof(S_MISSION_SAVE, m_abPlayable) == 22);
static_assert(offsetof(S_MISSION_SAVE, m_abCampaignSide) == 64);
static_assert(offsetof(S_MISSION_SAVE, m_abScript) == 106);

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

  // Reads the scenario's mission section (see the source for its layout): the
  // conditions, the objectives' and the hint's targets and texts. dwSectionOffset is
  // the section's offset in the scenario file, which the texts are kept relative to.
  // A target naming a troop of 80 or more, a base of 20 or more, a plan of 3 or more
  // or a cell of 96 or more is no target. False, with nothing changed, when a block
  // or a text table lies outside the section.
  bool LoadMission(std::span<const uint8_t> section, uint32_t dwSectionOffset);
  // The three bit sets cleared and the playable characters set; in campaign mode the
  // officers of the sides the story's chapter marks (from the army's templates).
  void PrepareMissionBits(const CScenarioArmy& army);
  // True outside campaign mode; in it, whether the unit type is an officer of a side
  // the chapter marks.
  bool IsCampaignSideOfficer(uint32_t dwUnitType) const;
  // The key troops the victory and defeat conditions ask for.
  void ApplyMissionKeyTroops(CScenarioArmy& army) const;
  // Once a frame: marks the current victory and defeat targets on the troops, their
  // leader units and officer entries (and the players' leader units in a demo).
  void MarkMissionTargets(CBattleState& state, const S_BATTLE_PLAYERS& players) const;
  // The display record of a target.
  void BuildMissionMark(const CBattleState& state, const S_BATTLE_PLAYERS& players, const S_MISSION_TARGET& target,
                        S_MISSION_MARK* pMark) const;
  // An objective's six marks, the count of leading marks in use, its text with the
  // mark texts in its "%s" places, and its reward for the difficulty.
  void BuildMissionView(const CBattleState& state, const S_BATTLE_PLAYERS& players,
                        const S_MISSION_OBJECTIVE& objective, S_MISSION_VIEW* pView) const;
  // The pause menu's pages: victory, then defeat without the targets it shares with
  // victory.
  void BuildObjectivePages(const CBattleState& state, const S_BATTLE_PLAYERS& players, S_MISSION_VIEW* pVictory,
                           S_MISSION_VIEW* pDefeat) const;
  // The hint's marks, the count of those in use and the hint's text.
  void BuildHintView(const CBattleState& state, const S_BATTLE_PLAYERS& players, S_MISSION_VIEW* pView) const;
  // Starts the requested battle music, if any (stopping the playing track with a
  // fade), unlocks it in the game data and clears the request.
  void StartRequestedMusic();
  // Plays battle music track nTrack (0 to 39) now: the playing track stops with a
  // fade, the track is unlocked in the game data and becomes the battle's music.
  void PlayMusic(int32_t nTrack);

  void SaveMission(S_MISSION_SAVE* pSave) const;
  // The saved fields back: the morale cut to its maximum, a music byte of 40 or more
  // (255 when nothing played) no request.
  void RestoreMission(const S_MISSION_SAVE& save);

  S_MISSION_OBJECTIVE m_Victory;
  S_MISSION_OBJECTIVE m_Defeat;
  S_MISSION_OBJECTIVE m_Mission[kMissionCount];
  S_MISSION_TARGET m_HintTarget[S_MISSION_OBJECTIVE::kTargetCount];
  uint32_t m_dwHint;
  int32_t m_nMissionDone[kMissionCount];
  int32_t m_nMorale;
  int32_t m_nMoraleMax;
  int32_t m_nMusicRequest;  // battle music track 0 to 39 to start; 40 = none
  // The track the battle last started (-1: none). The interim save keeps it rather than
  // what the music stream plays at that moment, which follows the sound thread's
  // timing and pauses with the pause menu.
  int32_t m_nMusicTrack;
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

// The rework before the troops are made. Challenge mode (game-mode flag bit 14):
// challenge officers, their defaults, key troops (0, 2, none). Otherwise: key troops,
// the players' troops, then the key troops the objectives ask for.
void PrepareScenarioArmy(CScenarioArmy& army, const CBattleMission& mission, const S_BATTLE_PLAYERS& players);
