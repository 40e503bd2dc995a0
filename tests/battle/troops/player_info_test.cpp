// The player records: KO counting with its milestones, points by difficulty and mode,
// the defeated list, the nearest player, the last officer hit, the weapon's power,
// the horse row, and the 144-byte save form with damaged bytes.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/services/battle_effect_double.h"
#include "tests/battle/services/battle_hud_double.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

// Runs the player-record functions on one prepared player and checks both the record and what
// reaches the battle services. Player 0 stands on side 0 with officer entry 5, and the actor, AI,
// HUD and effect doubles keep what a KO or an award sends them. Tests change program-wide tables
// and game values, so they go through the base fixture, which puts them back, or restore them by
// hand.
class PlayerInfoTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    // The base set-up resets the player records, so the player has to be made after it. With no
    // unit given, the unit stays at 300, the value for none.
    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, 5);
    player.m_pFlowPlayer = &m_Flow;
    m_Flow.m_dwBattleWord = 0;
    m_pState->m_Side[0].m_dwStrength = 100;
    m_Actors.m_Actors[5].m_vPos[0] = 1200.0f;
    m_Actors.m_Actors[5].m_vPos[2] = 3400.0f;
  }
  S_PLAYER_RECORD& Player() { return GetPlayerInfo().m_Player[0]; }
  // The KO count set to n - 1, then one KO.
  void KoTo(int32_t n) {
    // Starting one short makes the KO itself cross n, so 1,000 is reached without 999 calls before
    // it.
    Player().m_nKoCount = n - 1;
    RegisterPlayerKo(&Player());
  }

  S_CHARA_RECORD m_Flow;
  // No call hands this double to the code under test, so it has to exist before an actor is asked
  // for. Actors are keyed by officer entry number.
  CBattleActorDouble m_Actors;
  CBattleAiDouble m_Ai;
  CBattleHudDouble m_Hud;
  CBattleEffectDouble m_Effects;
};

TEST_F(PlayerInfoTest, EachNewHundredOfKosPostsOneMilestoneWithItsRewards) {
  struct S_CASE {
    int32_t nKo;        // the count reached
    int32_t nDifficulty;
    uint32_t dwMode;    // extra game-mode flags
    int32_t nScenario;
    int32_t nCount;     // the count afterwards
    std::vector<std::string> aAi;
    uint32_t dwStrength;
    int32_t nPoints;
    size_t nPopups;
  };
  // 99 + 1 = 100 adds 10 strength and 100 points, and difficulty 2 raises the points to 125. The
  // thousandth adds 50 strength; 1,100 still adds 10 but gives no points or popup. At 9,999 the
  // count stays put and posts nothing. In challenge mode, scenarios 48 and 49 leave the count at
  // 99, while 47 counts and posts the milestone alone, with no reaction, strength or points.
  const S_CASE aCases[] = {
      {100, 0, 0, 0, 100, {"milestone 0 100", "reaction 0"}, 110, 100, 1},
      {101, 0, 0, 0, 101, {}, 100, 0, 0},
      {1000, 0, 0, 0, 1000, {"milestone 0 1000", "reaction 0"}, 150, 100, 1},
      {1100, 0, 0, 0, 1100, {"milestone 0 1100", "reaction 0"}, 110, 0, 0},
      {10000, 0, 0, 0, 9999, {}, 100, 0, 0},
      {100, 2, 0, 0, 100, {"milestone 0 100", "reaction 0"}, 110, 125, 1},
      {100, 0, kGameModeFlagChallenge, 48, 99, {}, 100, 0, 0},
      {100, 0, kGameModeFlagChallenge, 49, 99, {}, 100, 0, 0},
      {100, 0, kGameModeFlagChallenge, 47, 100, {"milestone 0 100"}, 100, 0, 0},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.nKo);
    m_Ai.m_aLog.clear();
    m_Hud.m_aPopups.clear();
    // Points and strength add up from call to call; without a fresh start the second row would see
    // the 110 left by the first.
    Player().m_nPoints[1] = 0;
    m_pState->m_Side[0].m_dwStrength = 100;
    CGameModeState& mode = GetGameModeState();
    mode.m_nDifficulty = c.nDifficulty;
    mode.m_nScenario = c.nScenario;
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(c.dwMode);
    KoTo(c.nKo);
    EXPECT_EQ(Player().m_nKoCount, c.nCount);
    EXPECT_EQ(m_Ai.m_aLog, c.aAi);
    EXPECT_EQ(m_pState->m_Side[0].m_dwStrength, c.dwStrength);
    EXPECT_EQ(Player().m_nPoints[1], c.nPoints);
    EXPECT_EQ(m_Hud.m_aPopups.size(), c.nPopups);
  }
  EXPECT_EQ(m_Hud.m_aPopups.front(), "popup 5 15 0");
}

TEST_F(PlayerInfoTest, SideStrengthStaysWithinItsRange) {
  // The thousandth KO is worth 50, and 990 + 50 = 1,040 is held at the upper limit.
  m_pState->m_Side[0].m_dwStrength = 990;
  KoTo(1000);
  EXPECT_EQ(m_pState->m_Side[0].m_dwStrength, 999u);
}

TEST_F(PlayerInfoTest, EveryThirdHundredDropsAnItemWithTheSkill) {
  KoTo(300);
  EXPECT_TRUE(m_Actors.m_Items.empty()) << "no skill, no item";

  // Skill 19 is bit 3 of byte 2: 19 / 8 = 2 and 19 % 8 = 3, so the byte gains 0x08.
  Player().m_abSkills[19 / 8] |= 1u << (19 % 8);
  KoTo(200);
  EXPECT_TRUE(m_Actors.m_Items.empty());
  KoTo(300);
  ASSERT_EQ(m_Actors.m_Items.size(), 1u);
  // This reference is used up before the next KOs, since a new item may make the vector move its
  // elements.
  const CBattleActorDouble::S_ITEM& item = m_Actors.m_Items[0];
  EXPECT_EQ(item.m_dwKind, 6u);
  EXPECT_EQ(item.m_wField, 6u);
  EXPECT_EQ(item.m_fLifetime, 3600.0f);
  EXPECT_EQ(item.m_vPos[0], 1210.0f) << "moved into its area";
  EXPECT_EQ(item.m_vPos[2], 3400.0f);
  EXPECT_EQ(item.m_vPos[3], 1.0f);
  EXPECT_EQ(m_Effects.m_adwItems, std::vector<uint32_t>{0});

  // Without a battle world, or when the move fails, the siege adjustment places it.
  m_Actors.m_aLog.clear();
  // The log tells the two fallbacks apart: at 600 no move into the area is tried, at 900 it is
  // tried first and fails. Both then take the siege adjustment, which leaves the item at z 3420
  // instead of the player's 3400.
  m_Ai.m_bBattleWorld = false;
  KoTo(600);
  m_Ai.m_bBattleWorld = true;
  m_Actors.m_bMoveIntoArea = false;
  KoTo(900);
  EXPECT_EQ(m_Actors.m_aLog, (std::vector<std::string>{"siege adjust", "item 6 at 1200 3420", "into area",
                                                       "siege adjust", "item 6 at 1200 3420"}));
  // Past the thousandth the items still come, every third hundred.
  KoTo(1200);
  EXPECT_EQ(m_Actors.m_Items.size(), 4u);
}

TEST_F(PlayerInfoTest, KosOnThePlayersOwnHorseAreCountedApart) {
  // Row 465 is player 0's unit type, and its horse word says which mount row counts as the
  // player's own. UnitType copies the row first, so TearDown can undo the change.
  UnitType(465).m_nWord[S_UNIT_TYPE::kWordHorseRow] = 11;
  KoTo(10);
  EXPECT_EQ(Player().m_nMountedKoCount, 0) << "on foot";
  m_Actors.m_Actors[5].m_nMountRow = 4;
  KoTo(11);
  EXPECT_EQ(Player().m_nMountedKoCount, 0) << "another horse";
  m_Actors.m_Actors[5].m_nMountRow = 11;
  KoTo(12);
  EXPECT_EQ(Player().m_nMountedKoCount, 1);
  Player().m_nMountedKoCount = 9999;
  KoTo(13);
  EXPECT_EQ(Player().m_nMountedKoCount, 9999);
}

TEST_F(PlayerInfoTest, PointsFollowTheModeAndTheDifficulty) {
  struct S_CASE {
    uint32_t dwMode;
    int32_t nDifficulty;
    uint32_t dwKind;
    int32_t nAward;
    int32_t nPoints;  // of the kind
    int32_t nKo;
    uint32_t dwTotal;
  };
  // Difficulty 0 pays the award as it is, 2 pays 125 percent, 3 and 4 pay 150 percent, so 10
  // becomes 15. Demo mode pays nothing. In challenge mode an award of kind 0 goes to the KO count
  // instead of the points, and kind 1 is dropped; neither reaches the total.
  const S_CASE aCases[] = {
      {0, 0, 0, 50, 50, 0, 50},
      {0, 2, 2, 100, 125, 0, 125},
      {0, 3, 1, 100, 150, 0, 150},
      {0, 4, 0, 10, 15, 0, 15},
      {kGameModeFlagDemo, 0, 0, 200, 0, 0, 0},
      {kGameModeFlagChallenge, 0, 0, 200, 0, 200, 0},
      {kGameModeFlagChallenge, 0, 1, 200, 0, 0, 0},
  };
  for (const S_CASE& c : aCases) {
    // The reset clears the points and KO count of the row before. The flow pointer is set after it
    // because the total is written through that pointer.
    ResetPlayerRecord(&Player());
    Player().m_pFlowPlayer = &m_Flow;
    m_Flow.m_dwBattleWord = 0;
    CGameModeState& mode = GetGameModeState();
    mode.ClearFlagBits(~0u);
    mode.SetFlagBits(c.dwMode);
    mode.m_nDifficulty = c.nDifficulty;
    AwardPlayerPoints(&Player(), c.dwKind, c.nAward);
    EXPECT_EQ(Player().m_nPoints[c.dwKind], c.nPoints);
    EXPECT_EQ(Player().m_nKoCount, c.nKo);
    EXPECT_EQ(m_Flow.m_dwBattleWord, c.dwTotal);
  }
  // The game flow's total stops at 99,999.
  GetGameModeState().ClearFlagBits(~0u);
  GetGameModeState().m_nDifficulty = 2;
  // At difficulty 2 the award of 100 is worth 125, and 99,950 + 125 = 100,075 is cut to the limit.
  m_Flow.m_dwBattleWord = 99950;
  AwardPlayerPoints(&Player(), 1, 100);
  EXPECT_EQ(m_Flow.m_dwBattleWord, 99999u);
  AddPlayerKoCount(&Player(), -5000);
  EXPECT_EQ(Player().m_nKoCount, 0);
}

TEST_F(PlayerInfoTest, TheDefeatedListHoldsEachUnitTypeOnceUpToFifty) {
  EXPECT_TRUE(AddDefeatedUnitType(&Player(), 12));
  EXPECT_FALSE(AddDefeatedUnitType(&Player(), 12));
  EXPECT_EQ(Player().m_nDefeatedCount, 1);
  // Types 100 to 148 are 49 more, which with type 12 makes exactly 50; type 200 is then refused
  // though it is new.
  for (uint16_t w = 100; w < 149; ++w) EXPECT_TRUE(AddDefeatedUnitType(&Player(), w));
  EXPECT_EQ(Player().m_nDefeatedCount, 50);
  EXPECT_FALSE(AddDefeatedUnitType(&Player(), 200));
  EXPECT_EQ(Player().m_nDefeatedCount, 50);
}

TEST_F(PlayerInfoTest, TheNearestPlayerIsTheEarlierOnATieAndNoneWithoutActors) {
  CPlayerInfo& info = GetPlayerInfo();
  SetUpPlayer(1, 1, 6);
  m_Actors.m_Actors[6].m_vPos[0] = 1200.0f;
  m_Actors.m_Actors[6].m_vPos[2] = 5400.0f;
  // The players stand at z 3400 and 5400 with the same x, so z 4400 is 1,000 from both and the
  // lower index wins. From z 5000 the distances are 1,600 and 400, which picks player 1.
  const float vMiddle[4] = {1200.0f, 0.0f, 4400.0f, 1.0f};
  EXPECT_EQ(FindNearestPlayer(info, vMiddle), 0u);
  EXPECT_EQ(GetNearestPlayerDistance(info, vMiddle), 1000.0f);
  const float vNorth[4] = {1200.0f, 0.0f, 5000.0f, 1.0f};
  EXPECT_EQ(FindNearestPlayer(info, vNorth), 1u);

  m_pState->m_Unit[7].m_dwAreaNode = 33;
  info.m_Player[1].m_nUnit = 7;
  float vPlayer[4] = {9, 9, 9, 9};
  float fHeading = 9.0f;
  uint32_t dwArea = 9;
  ASSERT_TRUE(GetNearestPlayerInfo(info, vNorth, vPlayer, &fHeading, &dwArea));
  EXPECT_EQ(vPlayer[2], 5400.0f);
  EXPECT_EQ(vPlayer[3], 1.0f);
  EXPECT_NEAR(fHeading, 0.0f, 1e-6f) << "straight along +z";
  EXPECT_EQ(dwArea, 33u);

  // No actor at all: player 2 is never used as an index, nothing is written.
  m_Actors.m_Actors.clear();
  // Both records still name their officer entries, but without actors there is no position to
  // measure, and 2 stands for nobody.
  EXPECT_EQ(FindNearestPlayer(info, vNorth), 2u);
  EXPECT_EQ(GetNearestPlayerDistance(info, vNorth), FLT_MAX);
  vPlayer[0] = 9.0f;
  EXPECT_FALSE(GetNearestPlayerInfo(info, vNorth, vPlayer, &fHeading, &dwArea));
  EXPECT_EQ(vPlayer[0], 9.0f);
  EXPECT_EQ(dwArea, 33u);
  info.m_dwPlayerCount = 0;
  EXPECT_EQ(FindNearestPlayer(info, vNorth), 2u);
}

TEST_F(PlayerInfoTest, OnlyAPlayersHitOnAnOfficerIsRemembered) {
  CPlayerInfo& info = GetPlayerInfo();
  SetUpPlayer(1, 1, 6);
  UnitType(40).m_nWord[S_UNIT_TYPE::kWordModel] = 12;
  UnitType(41).m_nWord[S_UNIT_TYPE::kWordModel] = 62;
  m_pState->m_OfficerEntry[20].m_dwUnitType = 40;
  m_pState->m_OfficerEntry[21].m_dwUnitType = 41;
  // The hitter is given by officer entry: 6 belongs to player 1, so that record changes and player
  // 0 keeps 150, the value for none.
  SetPlayerLastHitOfficer(&info, 6, 20);
  EXPECT_EQ(info.m_Player[1].m_nLastHitOfficer, 20);
  EXPECT_EQ(info.m_Player[0].m_nLastHitOfficer, 150);
  SetPlayerLastHitOfficer(&info, 6, 21);
  EXPECT_EQ(info.m_Player[1].m_nLastHitOfficer, 20) << "a mount is not remembered";
  // Entry 7 belongs to no player and 150 is no entry, so neither of these two calls may change a
  // record.
  SetPlayerLastHitOfficer(&info, 7, 21);
  SetPlayerLastHitOfficer(&info, 150, 21);
  SetPlayerLastHitOfficer(&info, 5, 150);
  EXPECT_EQ(info.m_Player[0].m_nLastHitOfficer, 150);
  EXPECT_EQ(info.m_Player[1].m_nLastHitOfficer, 20);
}

TEST_F(PlayerInfoTest, TheWeaponsPowerIsScaledByItsRate) {
  m_Flow.Reset(3);
  m_Flow.m_dwLevel = 20;
  const S_STAT_BLOCK base = ComputeCharaStats(m_Flow);
  struct S_CASE {
    uint32_t dwWeapon;
    uint32_t dwBonus;
    uint32_t dwSlot;
    uint32_t dwRate;
  };
  // The rate starts from the weapon number modulo 3: 0 gives 60, 1 gives 64, 2 gives 56. The bonus
  // is added, so 56 + 90 = 146 is cut to 100. Weapon 174 ignores its bonus of 50 and stays at 0.
  const S_CASE aCases[] = {
      {3, 10, 0, 70},   // remainder 0: 60 + 10
      {4, 0, 1, 64},    // remainder 1
      {5, 90, 2, 100},  // 56 + 90, at most 100
      {160, 50, 3, 50}, // 159 to 170 start at 0
      {174, 50, 4, 0},  // no weapon
  };
  for (const S_CASE& c : aCases) {
    m_Flow.m_weaponSlots[c.dwSlot].m_dwWeaponId = c.dwWeapon;
    m_Flow.m_weaponSlots[c.dwSlot].m_dwPowerBonus = c.dwBonus;
    m_Flow.m_dwCurrentSlot = c.dwSlot;
    S_STAT_BLOCK stats{};
    GetPlayerWeaponStats(Player(), &stats);
    const uint32_t dwPower = base.dwStat[2] * c.dwRate / 100;
    EXPECT_EQ(stats.dwStat[2], dwPower == 0 ? 1u : std::min(dwPower, 1000u)) << c.dwWeapon;
    EXPECT_EQ(stats.dwStat[0], base.dwStat[0]);
  }
  // A slot of 8 or more counts as slot 0.
  m_Flow.m_dwCurrentSlot = 9;
  S_STAT_BLOCK stats{};
  GetPlayerWeaponStats(Player(), &stats);
  // Slot 0 still holds weapon 3 with bonus 10 from the first row, hence 70 percent.
  EXPECT_EQ(stats.dwStat[2], std::max(base.dwStat[2] * 70 / 100, 1u));
}

TEST_F(PlayerInfoTest, TheRefreshWritesThePlayersHorseRow) {
  CGameData* pData = GetGameData();
  // BattlePlayersTest saves unit types and the game flow but not horse records or horse rows, so
  // these are copied here and written back at the end.
  const S_HORSE_RECORD savedHorse = pData->m_aHorseRecord[2];
  const S_HORSE_PARAM savedRow = *GetHorseParam(11);
  S_HORSE_RECORD& horse = pData->m_aHorseRecord[2];
  horse.m_iBreed = 3;
  horse.m_iModel = 61;
  horse.m_iExperience = 2500;
  horse.m_iTemperament = 2;
  // Abilities are held to 0 to 500: 600 becomes 500 and -4 becomes 0, while 10 and 499 pass
  // unchanged.
  const int32_t aiStats[5] = {600, 10, -4, 500, 499};
  std::copy(std::begin(aiStats), std::end(aiStats), horse.m_iStat);
  GetGameFlow()->m_aiHorse[0] = 2;
  UnitType(465).m_nWord[S_UNIT_TYPE::kWordHorseRow] = 13;

  RefreshPlayerRecord(&Player());
  EXPECT_EQ(GetUnitTypeData(465)->m_nWord[S_UNIT_TYPE::kWordHorseRow], 11);
  const S_HORSE_PARAM& row = *GetHorseParam(11);
  EXPECT_EQ(row.m_byModel, 61);
  EXPECT_EQ(row.m_byVariant, 3);
  EXPECT_EQ(row.m_byByte2, 2) << "2,500 experience is stage 2";
  EXPECT_EQ(row.m_byGrade, 2);
  EXPECT_EQ(row.m_wAbility[0], 500);
  EXPECT_EQ(row.m_wAbility[1], 10);
  EXPECT_EQ(row.m_wAbility[2], 0);
  EXPECT_EQ(row.m_wAbility[4], 499);

  // A model outside 60 to 64 is written as 60, and its breed gives no rank.
  horse.m_iModel = 70;
  horse.m_iExperience = 9000;
  RefreshPlayerRecord(&Player());
  EXPECT_EQ(row.m_byModel, 60);
  EXPECT_EQ(row.m_byVariant, 0);
  EXPECT_EQ(row.m_byByte2, 0) << "past every stage";

  GetGameFlow()->m_aiHorse[0] = 8;
  RefreshPlayerRecord(&Player());
  // Horse number 8 gives the player no row: the unit type goes back to 13, which it had before the
  // first refresh wrote 11.
  EXPECT_EQ(GetUnitTypeData(465)->m_nWord[S_UNIT_TYPE::kWordHorseRow], 13);

  pData->m_aHorseRecord[2] = savedHorse;
  *GetHorseParam(11) = savedRow;
}

TEST_F(PlayerInfoTest, TheSaveFormKeepsTheListOrderAndCutsWhatItCannotHold) {
  S_PLAYER_RECORD& r = Player();
  r.m_qwDefeatedMask = 0x8000000000000001ull;
  // The types are added out of numeric order so that a restore which sorted them would fail.
  AddDefeatedUnitType(&r, 300);
  AddDefeatedUnitType(&r, 5);
  AddDefeatedUnitType(&r, 120);
  r.m_nPoints[0] = 70000;
  r.m_nPoints[1] = 1500;
  r.m_nUnit = 42;
  r.m_nTroop = 7;
  r.m_nSubTroop[1] = 44;
  r.m_nKoCount = 1234;
  r.m_nMountedKoCount = 12;
  r.m_nItemCount12 = 6;
  r.m_nGaugeA = 200;
  r.m_nGaugeB = 30;
  r.m_nHomeSide = 2;
  r.m_nStat1 = 777;

  S_PLAYER_SAVE save;
  std::memset(&save, 0xAB, sizeof(save));
  SavePlayerRecord(r, &save);
  EXPECT_EQ(save.m_awPoints[0], 65535);
  // 467 marks the first free place and ends a list shorter than 50.
  EXPECT_EQ(save.m_awDefeated[3], 467);
  EXPECT_EQ(save.m_abyUnused[0], 0xAB) << "the last five bytes are never written";
  EXPECT_EQ(save.m_abyUnused[4], 0xAB);

  S_PLAYER_RECORD restored;
  RestorePlayerRecord(save, &restored);
  ASSERT_EQ(restored.m_nDefeatedCount, 3);
  EXPECT_EQ(restored.m_pDefeated[0], 300);
  EXPECT_EQ(restored.m_pDefeated[1], 5);
  EXPECT_EQ(restored.m_pDefeated[2], 120);
  EXPECT_EQ(restored.m_qwDefeatedMask, r.m_qwDefeatedMask);
  EXPECT_EQ(restored.m_nPoints[0], 65535);
  EXPECT_EQ(restored.m_nPoints[1], 1500);
  EXPECT_EQ(restored.m_nUnit, 42);
  EXPECT_EQ(restored.m_nTroop, 7);
  EXPECT_EQ(restored.m_nSubTroop[1], 44);
  EXPECT_EQ(restored.m_nKoCount, 1234);
  EXPECT_EQ(restored.m_nMountedKoCount, 12);
  EXPECT_EQ(restored.m_nItemCount12, 6);
  EXPECT_EQ(restored.m_nGaugeA, 50);
  EXPECT_EQ(restored.m_nGaugeB, 20);
  EXPECT_EQ(restored.m_nHomeSide, 2);
  EXPECT_EQ(restored.m_nStat1, 777);
  EXPECT_EQ(restored.m_nOfficer, 5);
  EXPECT_EQ(restored.m_nSide, 0);
}

TEST_F(PlayerInfoTest, DamagedSaveBytesRestoreIntoRange) {
  struct S_CASE {
    uint8_t byFill;
    int32_t nUnit, nOfficer, nSide, nTroop, nSubTroop, nKo, nItem12, nItem13, nHomeSide, nListCount;
  };
  // Two-byte fields read 65535, 257 and 0 from the three fills. 257 is a valid unit but too large
  // for an officer entry, which becomes 150. 65535 as the first defeated type ends the list at
  // once, while 257 and 0 are valid types and fill all 50 places; a restore does not drop
  // duplicates as AddDefeatedUnitType does.
  const S_CASE aCases[] = {
      {0xff, 300, 150, 3, 80, 80, 9999, 7, 4, 3, 0},
      {0x01, 257, 150, 1, 1, 1, 257, 1, 1, 1, 50},
      {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 50},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(static_cast<int>(c.byFill));
    S_PLAYER_SAVE save;
    std::memset(&save, c.byFill, sizeof(save));
    S_PLAYER_RECORD r;
    RestorePlayerRecord(save, &r);
    EXPECT_EQ(r.m_nUnit, c.nUnit);
    EXPECT_EQ(r.m_nOfficer, c.nOfficer);
    EXPECT_EQ(r.m_nLastHitOfficer, c.nOfficer);
    EXPECT_EQ(r.m_nSide, c.nSide);
    EXPECT_EQ(r.m_nTroop, c.nTroop);
    for (int32_t nSub : r.m_nSubTroop) EXPECT_EQ(nSub, c.nSubTroop);
    EXPECT_EQ(r.m_nKoCount, c.nKo);
    EXPECT_EQ(r.m_nItemCount12, c.nItem12);
    EXPECT_EQ(r.m_nItemCount13, c.nItem13);
    EXPECT_EQ(r.m_nHomeSide, c.nHomeSide);
    EXPECT_EQ(r.m_nDefeatedCount, c.nListCount);
    EXPECT_LE(r.m_nGaugeA, 50);
    EXPECT_LE(r.m_nGaugeB, 20);
  }
  // A unit type above 467 ends the list where it stands.
  S_PLAYER_SAVE save{};
  // 40000 stops the reading, so the valid 30 behind it is lost and two types remain.
  save.m_awDefeated[0] = 10;
  save.m_awDefeated[1] = 20;
  save.m_awDefeated[2] = 40000;
  save.m_awDefeated[3] = 30;
  S_PLAYER_RECORD r;
  RestorePlayerRecord(save, &r);
  EXPECT_EQ(r.m_nDefeatedCount, 2);
}

TEST_F(PlayerInfoTest, TheArmySetUpSeesThePlayersOfTheRecords) {
  SetUpPlayer(1, 2, 6).m_nTroop = 17;
  Player().m_nTroop = 3;
  Player().m_nCharacter = 12;
  const S_BATTLE_PLAYERS players = GetBattlePlayers(GetPlayerInfo());
  EXPECT_EQ(players.m_dwCount, 2u);
  EXPECT_EQ(players.m_nCharacter[0], 12);
  EXPECT_EQ(players.m_nCharacter[1], 1);
  EXPECT_EQ(players.m_dwSide[1], 2u);
  EXPECT_EQ(players.m_dwTroop[0], 3u);
  EXPECT_EQ(players.m_dwTroop[1], 17u);
}

}  // namespace
