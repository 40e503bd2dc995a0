/*
 * Checks the record that says which battle is played, by whom and at which campaign step. The flow
 * and the game data are single global objects, so the fixture copies both before a test and
 * assigns them back afterwards. The tests follow one path: a campaign is started in the save
 * block, set up from there into the player, scenario and stage fields, and advanced after a
 * battle. Lookup tables supply the scenario, stage and movies of a step. The last tests carry the
 * flow as raw bytes through the interim save, where RestoreImage repairs bad values while loading
 * a whole save drops the interim save instead.
 */
#include "app/game_flow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/save/game_data.h"
#include "app/save/interim_save.h"

namespace {

// Every test starts from a reset flow and leaves the singletons as it found them.
class GameFlowTest : public testing::Test {
 protected:
  // The copies are taken before Reset; the other way round TearDown would put back a reset flow
  // instead of the one found.
  void SetUp() override {
    m_SavedFlow = *GetGameFlow();
    m_SavedData = *GetGameData();
    GetGameFlow()->Reset();
  }
  void TearDown() override {
    *GetGameFlow() = m_SavedFlow;
    *GetGameData() = m_SavedData;
    // Empty hooks take the place of those a test may have registered for the flow section, so
    // later tests do not capture or restore through them.
    RegisterInterimSaveHooks(kInterimSaveFlow, {});
  }

  CGameFlow m_SavedFlow;
  CGameData m_SavedData;
};

// Most of the reset values lie one past the last valid index: characters run 0 to 40, horses 0 to
// 7, stages 0 to 22, scenarios 0 to 49, difficulties 0 to 4 and campaigns 0 to 16. Every field set
// before the second Reset must fall back, except the rewards record, which has to survive so that
// results can still be read afterwards.
TEST_F(GameFlowTest, ResetGivesTheNoneValuesAndKeepsTheResults) {
  CGameFlow* pFlow = GetGameFlow();
  pFlow->m_RewardsRecord.m_dwUnlockBits = 0x5;
  pFlow->m_SaveBlock.m_iCampaign = 3;
  pFlow->m_aCharacter[1].m_dwExperience = 1234;
  pFlow->m_iPlayers = 2;
  pFlow->Reset();

  EXPECT_EQ(pFlow->m_iMode, 12);
  EXPECT_EQ(pFlow->m_iPlayers, 0);
  EXPECT_EQ(pFlow->m_aiCharacterId[0], 41);
  EXPECT_EQ(pFlow->m_aiCharacterId[1], 41);
  EXPECT_EQ(pFlow->m_aiHorse[0], 8);
  EXPECT_EQ(pFlow->m_aiHorse[1], 8);
  EXPECT_EQ(pFlow->m_iStage, 23);
  EXPECT_EQ(pFlow->m_iScenario, 50);
  EXPECT_EQ(pFlow->m_iDifficulty, 5);
  EXPECT_EQ(pFlow->m_dwSeedCopy, 0u);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iCampaign, 17);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iDifficulty, 5);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iHorse, 8);
  for (const S_CHARA_RECORD& record : pFlow->m_aCharacter) {
    EXPECT_EQ(record.m_dwCharaId, 41u);
    EXPECT_EQ(record.m_dwExperience, 0u);
  }
  EXPECT_EQ(pFlow->m_RewardsRecord.m_dwUnlockBits, 0x5u);
}

// Elements well inside or at the far end of the arrays are dirtied first, so a reset that handled
// only the first element would fail.
TEST(BattleResult, ResetValues) {
  S_BATTLE_RESULT result;
  result.m_aScore[1].m_dwTotal = 9;
  result.m_aWeapon[13].m_dwWeaponId = 12;
  result.m_aHorseGrowth[1].m_aStep[4].m_iBreed = 2;
  result.m_dwUnlockedChara = 20;
  ResetBattleResult(&result);
  EXPECT_EQ(result.m_aScore[1].m_dwTotal, 0u);
  for (const S_WEAPON_REWARD& weapon : result.m_aWeapon) {
    EXPECT_EQ(weapon.m_dwWeaponId, 174u);
    EXPECT_EQ(weapon.m_dwLevel, 0u);
    EXPECT_EQ(weapon.m_dwElement, 3u);
    EXPECT_EQ(weapon.m_dwAbilityBits, 0u);
  }
  // Horse records are compared as bytes with a default-constructed one, so a field added to the
  // record is covered without a new line here.
  const S_HORSE_RECORD defaults;
  EXPECT_EQ(std::memcmp(&result.m_aHorse[3], &defaults, sizeof(defaults)), 0);
  EXPECT_EQ(std::memcmp(&result.m_aHorseGrowth[1].m_aStep[4], &defaults, sizeof(defaults)), 0);
  EXPECT_EQ(result.m_dwUnlockBits, 0u);
  EXPECT_EQ(result.m_dwMaxLevelBits, 0u);
  EXPECT_EQ(result.m_dwUnlockedChara, 41u);
}

// Each row gives a campaign and step, then the scenario and the three movies looked up for them.
// In {0, 2, 8, 5, 193, 6} step 2 of campaign 0 plays scenario 8, with 5 before the battle, 193
// after a win and 6 after the result. The last three rows lie outside the tables (campaign 17,
// campaign -1, step 6) and must give scenario 50 and 193 for each movie, the same 193 that fills
// the empty places of real rows.
TEST(GameFlowTables, CampaignRowsAndScenarioStages) {
  struct {
    int32_t iCampaign, iStep, iScenario;
    uint32_t dwBefore, dwAfterWin, dwAfterResult;
  } const cases[] = {
      {0, 0, 1, 3, 193, 193},     {0, 3, 13, 7, 8, 193},     {0, 2, 8, 5, 193, 6},
      {2, 5, 12, 30, 31, 193},    {9, 5, 24, 101, 193, 193}, {13, 5, 44, 140, 193, 141},
      {15, 2, 21, 156, 193, 157}, {16, 5, 2, 170, 171, 193}, {16, 2, 40, 166, 193, 167},
      {17, 0, 50, 193, 193, 193}, {-1, 0, 50, 193, 193, 193}, {3, 6, 50, 193, 193, 193},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "campaign " << c.iCampaign << " step " << c.iStep);
    EXPECT_EQ(GetCampaignScenario(c.iCampaign, c.iStep), c.iScenario);
    EXPECT_EQ(GetCampaignMovieBeforeBattle(c.iCampaign, c.iStep), c.dwBefore);
    EXPECT_EQ(GetCampaignMovieAfterWin(c.iCampaign, c.iStep), c.dwAfterWin);
    EXPECT_EQ(GetCampaignMovieAfterResult(c.iCampaign, c.iStep), c.dwAfterResult);
  }
  EXPECT_EQ(GetCampaignEndingMovie(0), 12u);
  EXPECT_EQ(GetCampaignEndingMovie(16), 172u);
  EXPECT_EQ(GetCampaignEndingMovie(17), 193u);

  // Several scenarios may share a stage, as 50 scenarios map onto 23 stages. A scenario outside 0
  // to 49 gives stage 23, the value Reset uses.
  struct {
    int32_t iScenario, iStage;
  } const stages[] = {{0, 0}, {2, 1}, {5, 2}, {12, 5}, {25, 10}, {32, 12}, {44, 17}, {45, 18}, {49, 22},
                      {50, 23}, {-1, 23}};
  for (const auto& s : stages) EXPECT_EQ(GetScenarioStage(s.iScenario), s.iStage) << "scenario " << s.iScenario;

  // Every campaign step plays a real scenario.
  for (int32_t c = 0; c < 17; ++c) {
    // The limits are strict because 50 and 23 are what a failed lookup returns, so a gap in the
    // table would show up here.
    for (int32_t s = 0; s < 6; ++s) {
      EXPECT_LT(GetCampaignScenario(c, s), 50);
      EXPECT_LT(GetScenarioStage(GetCampaignScenario(c, s)), 23);
    }
  }
}

// Choices wrap round instead of being refused: 20 modulo 17 campaigns is 3 and 7 modulo 5
// difficulties is 2. The step and the stage score are dirtied first to show that a new campaign
// clears the progress of the old one.
TEST_F(GameFlowTest, StartCampaignTakesTheChoicesModuloTheirCounts) {
  CGameFlow* pFlow = GetGameFlow();
  pFlow->m_SaveBlock.m_iStep = 4;
  pFlow->m_SaveBlock.m_aStage[2].m_dwScore = 500;
  pFlow->StartCampaign(20, 7);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iCampaign, 3);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iDifficulty, 2);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, 0);
  EXPECT_EQ(pFlow->m_SaveBlock.m_aStage[2].m_dwScore, 0u);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iHorse, 8);

  // A choice of -1 wraps to the last entry, 16 and 4. A plain signed remainder would leave -1, and
  // an unsigned one would give 0 for both counts.
  pFlow->StartCampaign(-1, -1);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iCampaign, 16);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iDifficulty, 4);
}

// The campaign number doubles as the character id, so campaign 5 makes player 0 character 5 with
// the record copied from the game data. Horse and difficulty come from the save block, and step 2
// gives scenario 10 on stage 5. The second player is emptied even though an id of 7 was left
// there.
TEST_F(GameFlowTest, SetupCampaignPlaysTheCampaignCharacterAtItsStep) {
  CGameFlow* pFlow = GetGameFlow();
  GetGameData()->m_aCharaRecord[5].m_dwExperience = 4321;
  pFlow->StartCampaign(5, 2);
  pFlow->m_SaveBlock.m_iHorse = 3;
  pFlow->m_SaveBlock.m_iStep = 2;
  pFlow->m_aiCharacterId[1] = 7;
  pFlow->SetupCampaign();

  EXPECT_EQ(pFlow->m_iMode, 2);
  EXPECT_EQ(pFlow->m_iPlayers, 1);
  EXPECT_EQ(pFlow->m_aiCharacterId[0], 5);
  EXPECT_EQ(pFlow->m_aiCharacterId[1], 41);
  EXPECT_EQ(pFlow->m_aCharacter[0].m_dwCharaId, 5u);
  EXPECT_EQ(pFlow->m_aCharacter[0].m_dwExperience, 4321u);
  EXPECT_EQ(pFlow->m_aCharacter[1].m_dwCharaId, 41u);
  EXPECT_EQ(pFlow->m_aiHorse[0], 3);
  EXPECT_EQ(pFlow->m_aiHorse[1], 8);
  EXPECT_EQ(pFlow->m_iDifficulty, 2);
  EXPECT_EQ(pFlow->m_iScenario, 10);
  EXPECT_EQ(pFlow->m_iStage, 5);

  // A finished campaign replays its last step.
  pFlow->m_SaveBlock.m_iStep = 6;
  // Steps run 0 to 5, so 6 marks the campaign as finished and has no row in the table. The setup
  // falls back to step 5, scenario 33; a direct lookup would give the empty scenario 50.
  pFlow->SetupCampaign();
  EXPECT_EQ(pFlow->m_iScenario, 33);
  EXPECT_EQ(pFlow->m_iStage, 13);
}

// AdvanceCampaign first keeps player 0's horse in the save block, then moves the step and sets the
// battle up again. That order matters, since the setup reads the horse back from the save block.
TEST_F(GameFlowTest, AdvanceCampaignMovesToTheNextStepAndStopsAtTheEnd) {
  CGameFlow* pFlow = GetGameFlow();
  pFlow->StartCampaign(0, 1);
  pFlow->m_SaveBlock.m_iStep = 4;
  pFlow->SetupCampaign();
  EXPECT_EQ(pFlow->m_iScenario, 22);
  pFlow->m_aiHorse[0] = 2;

  pFlow->AdvanceCampaign();
  EXPECT_EQ(pFlow->m_SaveBlock.m_iHorse, 2);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, 5);
  EXPECT_EQ(pFlow->m_iScenario, 43);
  EXPECT_EQ(pFlow->m_iStage, 17);

  // The last won battle finishes the campaign; the scenario stays that of step 5.
  pFlow->m_aiHorse[0] = 12;
  // Horse 12 is out of range and is stored as 8, no horse, rather than copied as it is. The step
  // goes from 5 to 6.
  pFlow->AdvanceCampaign();
  EXPECT_EQ(pFlow->m_SaveBlock.m_iHorse, 8);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, 6);
  EXPECT_EQ(pFlow->m_iScenario, 43);
  EXPECT_EQ(pFlow->m_iStage, 17);

  // Once finished nothing moves, not even the horse.
  pFlow->m_aiHorse[0] = 1;
  // Horse 1 would be valid here, so the 8 that stays in the save block shows that the finished
  // campaign stops the call before the horse is stored.
  pFlow->AdvanceCampaign();
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, 6);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iHorse, 8);
  EXPECT_EQ(pFlow->m_iScenario, 43);
}

// Id 40 is the last real character: its record is copied and the player's horse 5 stays. The ids
// 41, 99 and -3 all end as 41 with an empty record and no horse, and the old experience of 55 must
// not remain in any case.
TEST_F(GameFlowTest, LoadPlayerCharacterCopiesARealCharacterAndResetsAnyOtherId) {
  CGameFlow* pFlow = GetGameFlow();
  GetGameData()->m_aCharaRecord[40].m_dwExperience = 777;
  GetGameData()->m_aCharaRecord[40].m_dwLevel = 3;

  struct {
    int32_t iId;
    uint32_t dwExpectedId, dwExpectedExperience;
    int32_t iExpectedHorse;
  } const cases[] = {{40, 40, 777, 5}, {41, 41, 0, 8}, {99, 41, 0, 8}, {-3, 41, 0, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "id " << c.iId);
    pFlow->m_aiCharacterId[1] = c.iId;
    pFlow->m_aiHorse[1] = 5;
    pFlow->m_aCharacter[1].m_dwExperience = 55;
    pFlow->LoadPlayerCharacter(1);
    EXPECT_EQ(pFlow->m_aCharacter[1].m_dwCharaId, c.dwExpectedId);
    EXPECT_EQ(pFlow->m_aCharacter[1].m_dwExperience, c.dwExpectedExperience);
    EXPECT_EQ(pFlow->m_aiHorse[1], c.iExpectedHorse);
  }
  // Only players 0 and 1 exist.
  const CGameFlow before = *pFlow;
  // Comparing the whole object shows that an index of 2 writes nowhere in the flow, not just that
  // the two players are unchanged.
  pFlow->LoadPlayerCharacter(2);
  EXPECT_EQ(std::memcmp(&before, pFlow, sizeof(CGameFlow)), 0);
}

// The hooks must be registered before Capture, as they connect the flow to its section of the
// interim save. The section starts with the plain bytes of the object, so the layout of CGameFlow
// is also the saved format.
TEST_F(GameFlowTest, TheInterimSaveCarriesTheWholeImage) {
  RegisterGameFlowInterimSave();
  CGameFlow* pFlow = GetGameFlow();
  pFlow->StartCampaign(9, 3);
  pFlow->SetupCampaign();
  pFlow->m_dwSeedCopy = 0xCAFEF00D;
  pFlow->m_RewardsRecord.m_aScore[0].m_dwTotal = 27500;
  const CGameFlow captured = *pFlow;

  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  EXPECT_EQ(std::memcmp(save.m_abyFlow, &captured, sizeof(CGameFlow)), 0);

  // The reset makes the live flow differ from the capture, so the comparison passes only if
  // Restore really writes it back.
  pFlow->Reset();
  ASSERT_TRUE(save.Restore(kInterimSaveFlow));
  EXPECT_EQ(std::memcmp(pFlow, &captured, sizeof(CGameFlow)), 0);
}

// Most bad values sit just past what is accepted, on either side: the empty value itself is
// allowed, so character 42 is bad and 41 is not. Bad fields become their empty value, except the
// player count, which becomes 1, and the step, which becomes 0. The seed copy has no range and is
// kept.
TEST_F(GameFlowTest, RestoringACorruptImagePutsEveryIndexInRange) {
  CGameFlow corrupt;
  corrupt.m_iMode = 7;
  corrupt.m_iPlayers = 3;
  corrupt.m_aiCharacterId[0] = 42;
  corrupt.m_aiCharacterId[1] = -1;
  corrupt.m_aiHorse[0] = 9;
  corrupt.m_aiHorse[1] = -8;
  corrupt.m_iStage = 24;
  corrupt.m_iScenario = 0x7FFFFFFF;
  corrupt.m_iDifficulty = -5;
  corrupt.m_SaveBlock.m_iCampaign = 18;
  corrupt.m_SaveBlock.m_iDifficulty = 6;
  corrupt.m_SaveBlock.m_iStep = 7;
  corrupt.m_SaveBlock.m_iHorse = 100;
  corrupt.m_dwSeedCopy = 99;
  uint8_t abyImage[CInterimSave::kFlowSize];
  corrupt.CaptureImage(abyImage, sizeof(abyImage));

  CGameFlow* pFlow = GetGameFlow();
  ASSERT_TRUE(pFlow->RestoreImage(abyImage, sizeof(abyImage)));
  EXPECT_EQ(pFlow->m_iMode, 12);
  EXPECT_EQ(pFlow->m_iPlayers, 1);
  EXPECT_EQ(pFlow->m_aiCharacterId[0], 41);
  EXPECT_EQ(pFlow->m_aiCharacterId[1], 41);
  EXPECT_EQ(pFlow->m_aiHorse[0], 8);
  EXPECT_EQ(pFlow->m_aiHorse[1], 8);
  EXPECT_EQ(pFlow->m_iStage, 23);
  EXPECT_EQ(pFlow->m_iScenario, 50);
  EXPECT_EQ(pFlow->m_iDifficulty, 5);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iCampaign, 17);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iDifficulty, 5);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iStep, 0);
  EXPECT_EQ(pFlow->m_SaveBlock.m_iHorse, 8);
  EXPECT_EQ(pFlow->m_dwSeedCopy, 99u);

  // Values in range are kept as they are.
  CGameFlow valid;
  // These are mostly the ends of each range, including step 6 of a finished campaign. Mode 4 is
  // kept here although the check on a loaded save, tested below, refuses it.
  valid.m_iMode = 4;
  valid.m_iPlayers = 2;
  valid.m_aiCharacterId[0] = 0;
  valid.m_aiHorse[1] = 7;
  valid.m_iStage = 22;
  valid.m_iScenario = 49;
  valid.m_iDifficulty = 0;
  valid.m_SaveBlock.m_iStep = 6;
  valid.CaptureImage(abyImage, sizeof(abyImage));
  ASSERT_TRUE(pFlow->RestoreImage(abyImage, sizeof(abyImage)));
  EXPECT_EQ(std::memcmp(pFlow, &valid, sizeof(CGameFlow)), 0);

  // A short section restores nothing.
  pFlow->m_iScenario = 3;
  // The length is checked before anything is written: one byte too few returns false and the
  // scenario stays 3.
  EXPECT_FALSE(pFlow->RestoreImage(abyImage, sizeof(abyImage) - 1));
  EXPECT_EQ(pFlow->m_iScenario, 3);
}

// A loaded save whose valid interim save holds a game flow that could not be resumed
// as it was saved (a value of the flow out of its range, or no battle of the campaign
// or the free mode) loads with that interim save dropped; a flow the game captures, and
// the ends of each range, load with it.
TEST_F(GameFlowTest, AnInterimSavesFlowOutOfRangeDropsTheInterimSave) {
  RegisterGameFlowInterimSave();
  CGameFlow* pFlow = GetGameFlow();
  pFlow->StartCampaign(9, 3);
  pFlow->SetupCampaign();
  auto pFile = std::make_unique<CGameData>();
  pFile->m_InterimSave.Capture();
  auto pData = std::make_unique<CGameData>();
  ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize)) << "a captured campaign battle";

  // Free mode has no setup call in this test, so each field is filled by hand. The stage is looked
  // up from the scenario to keep the two in agreement, and both player records are loaded from
  // their ids; player 1 still has the empty id from Reset.
  pFlow->Reset();
  pFlow->m_iMode = kFlowModeFreeMode;
  pFlow->m_iScenario = 0;
  pFlow->m_iStage = GetScenarioStage(0);
  pFlow->m_iDifficulty = 1;
  pFlow->m_iPlayers = 1;
  pFlow->m_aiCharacterId[0] = 10;
  pFlow->m_aiHorse[0] = 0;
  pFlow->LoadPlayerCharacter(0);
  pFlow->LoadPlayerCharacter(1);
  pFile->m_InterimSave.Capture();
  ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize)) << "a captured free-mode battle";

  struct S_CASE {
    size_t nOffset;  // in the flow's image
    const char* pszValue;
    std::vector<int32_t> refused, loaded;
  };
  // Offsets count bytes from the start of the flow's image, so moving a field of CGameFlow means
  // changing them here. Empty values such as character 41, horse 8 and stage 23 load, but scenario
  // 50 and mode 12 do not, as there would be no battle to resume.
  const S_CASE kCases[] = {
      {1684, "game flow: mode", {1, 4, 12}, {2, 3}},
      {1688, "game flow: players", {0, 3}, {1, 2}},
      {1692, "game flow: character", {-1, 42}, {0, 41}},
      {1696, "game flow: character", {-1, 42}, {0, 41}},
      {1700, "game flow: horse", {-1, 9}, {0, 8}},
      {1704, "game flow: horse", {-1, 9}, {0, 8}},
      {168 + 136, "game flow: character record", {42}, {41}},
      {168 + 148, "game flow: character record", {50}, {49}},
      {1708, "game flow: stage", {-1, 24}, {0, 23}},
      {1712, "game flow: scenario", {-1, 50}, {0, 49}},
      {1716, "game flow: difficulty", {-1, 6}, {0, 5}},
      {336 + 116, "game flow: save block", {-1, 18}, {0, 17}},
      {336 + 124, "game flow: save block", {-1, 7}, {0, 6}},
  };
  // One value at a time is overwritten in a fresh copy of the good free-mode save, so a fault that
  // is found can only come from that value.
  for (const S_CASE& c : kCases) {
    for (const bool bRefused : {true, false}) {
      for (const int32_t iValue : bRefused ? c.refused : c.loaded) {
        SCOPED_TRACE(testing::Message() << c.nOffset << " = " << iValue);
        auto pDamaged = std::make_unique<CGameData>(*pFile);
        std::memcpy(pDamaged->m_InterimSave.m_abyFlow + c.nOffset, &iValue, sizeof(iValue));
        const S_SAVE_VALUE_FAULT fault = pDamaged->FindValueOutOfRange();
        if (bRefused) {
          EXPECT_STREQ(fault.pszPart, "interim save");
          EXPECT_STREQ(fault.pszValue, c.pszValue);
        } else {
          EXPECT_EQ(fault.pszValue, nullptr);
        }
        // The load succeeds in both cases. A refused flow costs the player only the interim save,
        // which IsValid then reports as gone.
        ASSERT_TRUE(pData->AssignLoadedImage(pDamaged->GetImage(), kGameDataImageSize));
        EXPECT_EQ(pData->m_InterimSave.IsValid(), !bRefused);
      }
    }
  }
  // A flow the interim save does not hold as valid is not looked into.
  auto pStale = std::make_unique<CGameData>(*pFile);
  // With the valid mark cleared, the impossible mode 99 must pass unnoticed: the load succeeds and
  // the repair log stays empty.
  pStale->m_InterimSave.SetValid(false);
  const int32_t iNoMode = 99;
  std::memcpy(pStale->m_InterimSave.m_abyFlow + 1684, &iNoMode, sizeof(iNoMode));
  CSaveRepairLog log;
  EXPECT_TRUE(pData->AssignLoadedImage(pStale->GetImage(), kGameDataImageSize, &log));
  EXPECT_EQ(log.GetCount(), 0u);
}

}  // namespace
