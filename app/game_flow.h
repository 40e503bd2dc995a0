// The game flow's choices for one game of a mode, carried from screen to screen: the
// play mode, the players with their character records and horses, the scenario, the
// stage and the difficulty, the campaign's save block and the results of the last
// battle. The battle rules read it when a battle is set up; the save screens copy its
// save block into the save slots; the interim save copies the whole object, so the
// object is a file image of 1,728 bytes.
//
// Also here: the campaign tables (the scenario and the story movies of each step) and
// the stage of each scenario.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "app/save/battle_result.h"
#include "app/save/chara_record.h"
#include "app/save/game_data.h"
#include "app/save/horse_record.h"

// Game flow modes.
constexpr int32_t kFlowModeCampaign = 2;
constexpr int32_t kFlowModeFreeMode = 3;
constexpr int32_t kFlowModeChallenge = 4;
constexpr int32_t kFlowModeNone = 12;

constexpr int32_t kFlowStageCount = 23;
constexpr int32_t kFlowStageNone = 23;
constexpr int32_t kFlowScenarioCount = 50;
constexpr int32_t kFlowScenarioNone = 50;
constexpr uint32_t kFlowPlayerCount = 2;
// A movie number of the campaign tables that means no movie.
constexpr uint32_t kCampaignNoMovie = 193;

// The stage of a scenario 0 to 49; 23 (none) for any other number.
int32_t GetScenarioStage(int32_t iScenario);
// The scenario of a campaign 0 to 16 at step 0 to 5; 50 (none) outside the table.
int32_t GetCampaignScenario(int32_t iCampaign, int32_t iStep);
// The story movies of a campaign step; 193 (none) where the step has none or outside
// the table.
uint32_t GetCampaignMovieBeforeBattle(int32_t iCampaign, int32_t iStep);
uint32_t GetCampaignMovieAfterWin(int32_t iCampaign, int32_t iStep);
uint32_t GetCampaignMovieAfterResult(int32_t iCampaign, int32_t iStep);
uint32_t GetCampaignEndingMovie(int32_t iCampaign);

class CGameFlow {
 public:
  // The values of Reset, with a freshly built results record.
  CGameFlow();

  // Clears the save block, resets both character records for no character and gives
  // the fields their "none" values. The results record is kept.
  void Reset();
  // Copies the game data's record of the player's character into the player's record
  // when the id is a character (0 to 40); otherwise resets the record for no character
  // and takes the player's horse away. Players other than 0 and 1 change nothing.
  void LoadPlayerCharacter(uint32_t dwPlayer);
  // A new campaign in the save block: cleared, campaign mod 17, difficulty mod 5, step 0.
  void StartCampaign(int32_t iCampaign, int32_t iDifficulty);
  // A one-player campaign game from the save block: its character, horse, difficulty
  // and the scenario and stage of its step (step 6 plays step 5's).
  void SetupCampaign();
  // After a won campaign battle: the save block keeps the first player's horse and moves
  // to the next step (6 at most), taking its scenario and stage. Nothing once finished.
  void AdvanceCampaign();

  // The interim save's flow section: the whole image.
  void CaptureImage(uint8_t* pBytes, uint32_t dwSize) const;
  // Copies a saved image back and puts every value that indexes something into its
  // range. False (nothing changed) when fewer bytes than the image are given.
  bool RestoreImage(const uint8_t* pBytes, uint32_t dwSize);
  // The range checks of RestoreImage on the object as it is.
  void ValidateValues();
  // For a loaded save holding a valid interim save: the name of the first value of the
  // saved image that a resumed game uses as an index, an id or a mode and that lies
  // outside its range (a battle in progress is of the campaign or the free mode and has
  // a scenario); null when there is none. A short image counts as out of range.
  static const char* FindImageValueOutOfRange(const uint8_t* pBytes, uint32_t dwSize);

  S_CHARA_RECORD m_aCharacter[kFlowPlayerCount];  // copies of the game data's records
  S_SAVE_SLOT m_SaveBlock;            // the campaign's progress
  S_BATTLE_RESULT m_RewardsRecord;    // the results of the last won battle
  int32_t m_iMode;                    // 2 campaign, 3 free mode, 4 challenge; 12 none
  int32_t m_iPlayers;                 // 1 or 2
  int32_t m_aiCharacterId[kFlowPlayerCount];  // 0 to 40; 41 none
  int32_t m_aiHorse[kFlowPlayerCount];        // game data horse 0 to 7; 8 none
  int32_t m_iStage;                   // 0 to 22; 23 none
  int32_t m_iScenario;                // 0 to 49; 50 none
  int32_t m_iDifficulty;              // 0 to 4; 5 none
  uint32_t m_dwSeedCopy;              // the random seed when the game started
  uint8_t m_abyPadding[4];
};
static_assert(sizeof(CGameFlow) == CInterimSave::kFlowSize);
static_assert(offsetof(CGameFlow, m_aCharacter) == 0);
static_assert(offsetof(CGameFlow, m_SaveBlock) == 336);
static_assert(offsetof(CGameFlow, m_RewardsRecord) == 468);
static_assert(offsetof(CGameFlow, m_iMode) == 1684);
static_assert(offsetof(CGameFlow, m_iPlayers) == 1688);
static_assert(offsetof(CGameFlow, m_aiCharacterId) == 1692);
static_assert(offsetof(CGameFlow, m_aiHorse) == 1700);
static_assert(offsetof(CGameFlow, m_iStage) == 1708);
static_assert(offsetof(CGameFlow, m_iScenario) == 1712);
static_assert(offsetof(CGameFlow, m_iDifficulty) == 1716);
static_assert(offsetof(CGameFlow, m_dwSeedCopy) == 1720);
static_assert(offsetof(CGameFlow, m_abyPadding) == 1724);
static_assert(std::is_trivially_copyable_v<CGameFlow>);
// Every byte is a member, so the image carries no stray padding.
static_assert(std::has_unique_object_representations_v<CGameFlow>);

// The game flow, built on first use and destroyed at exit.
CGameFlow* GetGameFlow();

// Registers the game flow's capture, restore and load check of the interim save's flow
// section.
void RegisterGameFlowInterimSave();
