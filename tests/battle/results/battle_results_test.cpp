// A battle's results: scores and their bonuses, rewards rolled from the flow's seed,
// horse growth, unlocks, and what the results write into the game data.
#include "battle/results/battle_results.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "app/save/battle_result.h"
#include "app/save/battle_rules_services.h"
#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "app/save/game_data.h"
#include "app/game_flow.h"
#include "app/core/game_random.h"
#include "battle/battle_rules_services_impl.h"
#include "battle/core/game_mode_state.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

// Skills are bits in a byte array: the byte is the number / 8 and the bit the number % 8. Skill 17
// is bit 1 of byte 2; 68 and 69 are bits 4 and 5 of byte 8.
constexpr uint32_t kSkillLucky = 17;
constexpr uint32_t kSkillExtraHorse = 68;
constexpr uint32_t kSkillExtraWeapon = 69;

// Sets up two players without horses and a battle without scenario troops. The results are
// computed from global state, namely the flow, the game mode, the player records, the battle state
// and the game data, so a test changes those and then calls Compute.
class BattleResultsTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    RegisterBattleStateServices();
    // ApplyBattleResults and CommitResults write into the global game data, so all of it is copied
    // here and put back in TearDown.
    m_pSavedData = std::make_unique<CGameData>(*GetGameData());
    CGameFlow& flow = *GetGameFlow();
    flow.m_iPlayers = 2;
    // The rewards are rolled from this seed; a fixed value makes them repeatable, and tests that
    // need many battles step through others.
    flow.m_dwSeedCopy = 777;
    for (uint32_t p = 0; p < 2; ++p) {
      flow.m_aiCharacterId[p] = static_cast<int32_t>(p);
      flow.m_aCharacter[p].Reset(p);
      flow.m_aiHorse[p] = static_cast<int32_t>(kHorseNone);
      SetUpPlayer(p, 0, p, p);
    }
    // No scenario troop until a test places one.
    for (S_TROOP_TEMPLATE& troop : m_pState->m_Army.m_Troop) troop.m_nSide = -1;
    // Bit 1 marks side 1, the side on which PlaceNamedOfficers puts its troops. Without it their
    // officers would earn no time bonus.
    m_pState->m_Side[0].m_dwHostileMask = 0x2;
    UnitType(465).m_nWord[S_UNIT_TYPE::kWordWeaponType] = 10;
    UnitType(466).m_nWord[S_UNIT_TYPE::kWordWeaponType] = 11;
  }
  void TearDown() override {
    *GetGameData() = *m_pSavedData;
    GetGameModeState().ClearFlagBits(~0u);
    BattlePlayersTest::TearDown();
  }

  // n scenario troops of side 1 led by a named officer (unit type 100).
  void PlaceNamedOfficers(uint32_t n) {
    UnitType(100).m_nWord[S_UNIT_TYPE::kWordType] = 100;
    for (uint32_t t = 0; t < n; ++t) {
      m_pState->m_Army.m_Troop[t].m_nSide = 1;
      m_pState->m_Army.m_Troop[t].m_Member[0].m_nUnitType = 100;
    }
  }

  // Each call fills a new result, so a difference between two calls can only come from the state
  // they read.
  S_BATTLE_RESULT Compute() {
    S_BATTLE_RESULT result;
    ComputeBattleResults(&result);
    return result;
  }

  std::unique_ptr<CGameData> m_pSavedData;
};

TEST_F(BattleResultsTest, TimeBonusFallsWithMinutesAndNeedsNamedOfficersOnTheMarkedSides) {
  CGameModeState& mode = GetGameModeState();
  struct S_CASE {
    uint32_t dwOfficers;
    uint32_t dwMinutes;
    int32_t nLevel;
    int32_t nDifficulty;
    uint32_t dwBonus;
  };
  // The full bonus is 2,000 x q, so 10 officers earn 2,000 x 10 / 25 = 800. The bonus loses 200 in
  // the first ten minutes, then 900 in each of the next two quarters of an hour, and is gone at
  // forty. Level 5 multiplies it by 1.5, and difficulties 2 and 3 by 1.25 and 1.5.
  const S_CASE aCases[] = {
      {25, 0, 0, 0, 2000},   {25, 10, 0, 0, 1800},  // 90 % of full at ten minutes
      {25, 25, 0, 0, 900},   {25, 40, 0, 0, 0},     {25, 41, 0, 0, 0},
      {50, 0, 0, 0, 2000},   {10, 0, 0, 0, 800},    // q = n / 25, at most 1
      {0, 0, 0, 0, 0},                               // no named officers
      {25, 10, 5, 2, 3375},  // 1,800 x 1.5 x 1.25
      {25, 0, 5, 3, 4500},   // 2,000 x 2.25, capped
  };
  for (const S_CASE& c : aCases) {
    // Takes away the officers of the case before; otherwise the case with 10 would still count
    // those of the larger one.
    for (S_TROOP_TEMPLATE& troop : m_pState->m_Army.m_Troop) troop.m_nSide = -1;
    // The case of 50 places 36, which is still above the 25 that earn the full share.
    PlaceNamedOfficers(std::min(c.dwOfficers, 36u));
    // A minute is 3,600 frames at 60 a second. The extra 1,800 put the clock half a minute past
    // the mark, so only whole minutes may count.
    mode.m_dwFrame = c.dwMinutes * 3600 + 1800;
    mode.m_nLevel = c.nLevel;
    mode.m_nDifficulty = c.nDifficulty;
    const S_BATTLE_RESULT result = Compute();
    EXPECT_EQ(result.m_aScore[0].m_dwTimeBonus, c.dwOfficers > 36 ? 2000u : c.dwBonus)
        << c.dwOfficers << " officers, " << c.dwMinutes << " minutes";
  }
  // Officers of a side outside the players' side mask count for nothing.
  for (S_TROOP_TEMPLATE& troop : m_pState->m_Army.m_Troop) troop.m_nSide = -1;
  PlaceNamedOfficers(25);
  // Mask 0x4 marks side 2 alone, while the officers stand on side 1. With frame, level and
  // difficulty at 0 they would otherwise earn the full 2,000.
  m_pState->m_Side[0].m_dwHostileMask = 0x4;
  mode.m_dwFrame = 0;
  mode.m_nLevel = 0;
  mode.m_nDifficulty = 0;
  EXPECT_EQ(Compute().m_aScore[0].m_dwTimeBonus, 0u);
}

TEST_F(BattleResultsTest, ScoresClampEachPartBeforeTheyAreSummed) {
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  // The limits are 16,500, 1,500 and 3,000, and nothing goes below 0. Adding first would give
  // 20,000 + 1,600 - 40 = 21,560, so clamping only the sum could not give the 18,000 expected
  // below.
  player.m_nPoints[0] = 20000;
  player.m_nPoints[1] = 1600;
  player.m_nPoints[2] = -40;
  player.m_nKoCount = 812;
  player.m_nDefeatedNamed = 4;
  GetGameFlow()->m_aCharacter[0].m_dwBattleWord = 600;
  // 1 means done and sets the mission's bit. Missions 0 and 2 give 0x1 + 0x4 = 0x5, and the failed
  // mission 1 adds nothing.
  m_pState->m_Mission.m_nMissionDone[0] = 1;
  m_pState->m_Mission.m_nMissionDone[1] = 2;  // failed
  m_pState->m_Mission.m_nMissionDone[2] = 1;
  // At 50 minutes no time bonus is left, so the total is just 18,000 + 600.
  GetGameModeState().m_dwFrame = 50 * 3600;
  const S_PLAYER_SCORE score = Compute().m_aScore[0];
  EXPECT_EQ(score.m_dwPointsKind0, 16500u);
  EXPECT_EQ(score.m_dwPointsKind1, 1500u);
  EXPECT_EQ(score.m_dwPointsKind2, 0u);
  EXPECT_EQ(score.m_dwBattlePoints, 18000u) << "16,500 + 1,500 + 0";
  EXPECT_EQ(score.m_dwKoCount, 812u);
  EXPECT_EQ(score.m_dwDefeatedOfficers, 4u);
  EXPECT_EQ(score.m_dwMissionsDone, 0x5u);
  EXPECT_EQ(score.m_dwScoreWord, 600u);
  EXPECT_EQ(score.m_dwScoreWordBonus, 600u);
  EXPECT_EQ(score.m_dwBonusExperience, 600u);
  EXPECT_EQ(score.m_dwTotal, 18600u);

  player.m_nPoints[1] = 1500;
  // 3,500 is cut to 3,000, which brings all three parts to their limits: 16,500 + 1,500 + 3,000 =
  // 21,000.
  player.m_nPoints[2] = 3500;
  // At level 5 and difficulty 4 the word's bonus stops at 2,000, and the total is 21,000 + 2,000.
  GetGameFlow()->m_aCharacter[0].m_dwBattleWord = 5000;
  GetGameModeState().m_nLevel = 5;
  GetGameModeState().m_nDifficulty = 4;
  const S_PLAYER_SCORE top = Compute().m_aScore[0];
  EXPECT_EQ(top.m_dwBattlePoints, 21000u);
  EXPECT_EQ(top.m_dwScoreWordBonus, 2000u);
  EXPECT_EQ(top.m_dwTotal, 23000u);
}

TEST_F(BattleResultsTest, TheSameBattleAlwaysYieldsTheSameRewards) {
  for (uint32_t p = 0; p < 2; ++p) {
    // The first count gives five weapons to each player, the second two horses to each.
    GetPlayerInfo().m_Player[p].m_nItemCount12 = 5;
    GetPlayerInfo().m_Player[p].m_nItemCount13 = 2;
  }
  GetGameModeState().m_nLevel = 3;
  const S_BATTLE_RESULT first = Compute();
  // Changes the state of the shared generator. The second call can match the first only if the
  // results seed it again from the flow's copy.
  SetRandomSeed(1);  // whatever ran in between
  const S_BATTLE_RESULT second = Compute();
  // The arrays are compared as raw bytes, so every field of every reward has to repeat, not just
  // the ids.
  EXPECT_EQ(std::memcmp(first.m_aWeapon, second.m_aWeapon, sizeof(first.m_aWeapon)), 0);
  EXPECT_EQ(std::memcmp(first.m_aHorse, second.m_aHorse, sizeof(first.m_aHorse)), 0);
  EXPECT_EQ(first.m_aWeapon[4].m_dwWeaponId == kWeaponIdEmpty, false);
  EXPECT_EQ(first.m_aWeapon[5].m_dwWeaponId, kWeaponIdEmpty) << "five weapons per player";
  EXPECT_NE(first.m_aHorse[3].m_iBreed, kHorseBreedCount) << "four horses in all";

  // A seed one higher must change the weapons; otherwise the equality above could come from
  // rewards that ignore the seed.
  GetGameFlow()->m_dwSeedCopy = 778;
  const S_BATTLE_RESULT other = Compute();
  EXPECT_NE(std::memcmp(first.m_aWeapon, other.m_aWeapon, sizeof(first.m_aWeapon)), 0);
}

// Weapons come from missions done, from item count 12 and from skill 69; horses come from item
// count 13 and skill 68. The setup keeps each source small so that the sum stays below the number
// of places.
TEST_F(BattleResultsTest, RewardCountsFollowMissionsItemsAndSkills) {
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  player.m_nItemCount12 = 2;
  player.m_abSkills[kSkillExtraWeapon / 8] |= 1u << (kSkillExtraWeapon % 8);
  player.m_abSkills[kSkillExtraHorse / 8] |= 1u << (kSkillExtraHorse % 8);
  player.m_nItemCount13 = 1;
  m_pState->m_Mission.m_nMissionDone[1] = 1;
  GetGameFlow()->m_iPlayers = 1;
  const S_BATTLE_RESULT result = Compute();
  for (uint32_t i = 0; i < 7; ++i) {
    const uint32_t dwId = result.m_aWeapon[i].m_dwWeaponId;
    if (i < 4) {
      // 30 to 32 are 10 x 3 plus 0 to 2, where 10 is the weapon type that SetUp gives unit type
      // 465.
      EXPECT_TRUE(dwId >= 30 && dwId <= 32) << i << ": " << dwId;
    } else {
      EXPECT_EQ(dwId, kWeaponIdEmpty) << "1 mission + 2 items + 1 skill";
    }
  }
  // The first player's weapons take places 0 to 6, so 7 is the second player's first place and
  // stays empty.
  EXPECT_EQ(result.m_aWeapon[7].m_dwWeaponId, kWeaponIdEmpty) << "one player";
  EXPECT_NE(result.m_aHorse[1].m_iBreed, kHorseBreedCount);
  EXPECT_EQ(result.m_aHorse[2].m_iBreed, kHorseBreedCount) << "1 item + 1 skill";
}

// The rolls over many battles at fixed seeds: each case's ranges hold for every roll,
// and the element and special rates land where the chances put them.
TEST_F(BattleResultsTest, RewardTableAtFixedSeeds) {
  struct S_CASE {
    int32_t nLevel;
    int32_t nDifficulty;
    bool bLucky;
    uint32_t dwLevelLow, dwLevelHigh;   // weapon level
    float fElementRate;                 // expected share of weapons with an element
    uint32_t dwAbilityLow, dwAbilityHigh;  // before the rare +2
    uint32_t dwHorseFloor;              // least horse abilities
  };
  // Each pair of numbers is an inclusive range. The first two rows differ only in luck, which
  // raises the share of weapons with an element by 0.10, from 0.18 to 0.28, and leaves the ranges
  // alone.
  const S_CASE aCases[] = {
      {0, 0, false, 0, 4, 0.18f, 0, 1, 1},   {0, 0, true, 0, 4, 0.28f, 0, 1, 1},
      {2, 2, false, 8, 16, 0.38f, 1, 2, 1},  {0, 3, false, 8, 12, 0.60f, 2, 2, 2},
      {0, 4, false, 12, 16, 0.70f, 3, 3, 3}, {5, 4, false, 22, 36, 0.78f, 3, 4, 3},
      {5, 1, false, 10, 24, 0.68f, 2, 3, 1},
  };
  CGameFlow& flow = *GetGameFlow();
  for (const S_CASE& c : aCases) {
    GetGameModeState().m_nLevel = c.nLevel;
    GetGameModeState().m_nDifficulty = c.nDifficulty;
    for (uint32_t p = 0; p < 2; ++p) {
      S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[p];
      // Seven weapons and two horses for each player fill every place, so the loops below meet no
      // empty reward, which would fall outside the ranges and upset the shares.
      player.m_nItemCount12 = 7;
      player.m_nItemCount13 = 2;
      // The whole byte is assigned, not just the bit set, so the luck of the case before does not
      // carry over.
      player.m_abSkills[kSkillLucky / 8] = c.bLucky ? static_cast<uint8_t>(1u << (kSkillLucky % 8)) : 0;
    }
    uint32_t dwWeapons = 0, dwElements = 0, dwInRange = 0;
    // Seven weapons for two players over 300 seeds are 4,200 rolls. Chance moves a share that
    // large by well under 0.01, so the tolerance of 0.04 does not hide a wrong rate.
    for (uint32_t dwSeed = 1; dwSeed <= 300; ++dwSeed) {
      flow.m_dwSeedCopy = dwSeed;
      const S_BATTLE_RESULT result = Compute();
      for (const S_WEAPON_REWARD& w : result.m_aWeapon) {
        ++dwWeapons;
        EXPECT_GE(w.m_dwLevel, c.dwLevelLow);
        EXPECT_LE(w.m_dwLevel, c.dwLevelHigh);
        if (w.m_dwElement < kWeaponElementNone) ++dwElements;
        const auto dwAbilities = static_cast<uint32_t>(std::popcount(w.m_dwAbilityBits));
        EXPECT_GE(dwAbilities, c.dwAbilityLow);
        // The rare extra adds two abilities but never goes past five: a range of 3 to 4 allows 5,
        // not 6.
        EXPECT_LE(dwAbilities, std::min(c.dwAbilityHigh + 2, 5u));
        if (dwAbilities <= c.dwAbilityHigh) ++dwInRange;
        // Only bits 0 to 9 stand for abilities.
        EXPECT_EQ(w.m_dwAbilityBits >> 10, 0u);
        if (w.m_dwElement == kWeaponElementNone) {
          EXPECT_EQ(w.m_dwAbilityBits & 2u, 0u) << "ability 1 needs an element";
        }
      }
      for (const S_HORSE_RECORD& horse : result.m_aHorse) {
        const auto dwCount = static_cast<uint32_t>(std::popcount(static_cast<uint32_t>(horse.m_iAptitude)));
        const uint32_t dwGrade = static_cast<uint32_t>(horse.m_iGrowthType);
        // A horse of grade g has g + 1 to g + 2 abilities, at most 4, and the difficulty's floor
        // lifts both ends. Grade 0 with a floor of 3 has exactly 3, grade 2 has 3 or 4, and grade
        // 3 has exactly 4.
        EXPECT_GE(dwCount, std::max(dwGrade + 1, c.dwHorseFloor));
        EXPECT_LE(dwCount, std::min(std::max(dwGrade + 2, c.dwHorseFloor), 4u));
        EXPECT_LT(horse.m_iBreed, kHorseBreedCount);
      }
      // Stops at the first seed that fails; the same fault would otherwise be reported for
      // thousands of rolls.
      if (HasFailure()) return;
    }
    const float fRate = static_cast<float>(dwElements) / static_cast<float>(dwWeapons);
    EXPECT_NEAR(fRate, c.fElementRate, 0.04f) << "level " << c.nLevel << " difficulty " << c.nDifficulty;
    // The weapons with the extra abilities must stay under 2 % of all, which the wider limit in
    // the loop could not show.
    EXPECT_GT(dwInRange, dwWeapons * 98 / 100) << "the +2 abilities are rare";
  }
}

TEST_F(BattleResultsTest, HorseSpecialValueFollowsTheBestLevelAndLuck) {
  CGameFlow& flow = *GetGameFlow();
  struct S_CASE {
    uint32_t dwExperience;  // both characters
    bool bLucky;
    float fRate;  // share of horses with special value 3
  };
  // At no experience the value 3 must not turn up at all. At 99,999 its share is 0.154, and luck
  // adds 0.10 to that.
  for (const S_CASE& c : {S_CASE{0, false, 0.0f}, S_CASE{99999, false, 0.154f}, S_CASE{99999, true, 0.254f}}) {
    for (uint32_t p = 0; p < 2; ++p) {
      flow.m_aCharacter[p].Reset(p);
      flow.m_aCharacter[p].m_dwExperience = c.dwExperience;
      // Experience alone does not change the stored level; this call brings the level into line
      // with it.
      flow.m_aCharacter[p].UpdateLevel();
      S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[p];
      player.m_nItemCount13 = 2;
      player.m_abSkills[kSkillLucky / 8] = c.bLucky ? static_cast<uint8_t>(1u << (kSkillLucky % 8)) : 0;
    }
    uint32_t dwHorses = 0, dwSpecial = 0;
    // Four horses over 500 seeds make 2,000 rolls, enough for a tolerance of 0.035.
    for (uint32_t dwSeed = 1; dwSeed <= 500; ++dwSeed) {
      flow.m_dwSeedCopy = dwSeed;
      const S_BATTLE_RESULT result = Compute();
      for (const S_HORSE_RECORD& horse : result.m_aHorse) {
        ++dwHorses;
        EXPECT_LE(horse.m_iTemperament, 3);
        if (horse.m_iTemperament == 3) ++dwSpecial;
      }
    }
    EXPECT_NEAR(static_cast<float>(dwSpecial) / static_cast<float>(dwHorses), c.fRate, 0.035f) << c.dwExperience;
  }
}

TEST_F(BattleResultsTest, RolledHorsesTakeColourPairsNoOtherHorseHas) {
  CGameData& data = *GetGameData();
  // Gives stable horse h the pair h, h. A rolled horse may still share one half of it, such as 3,
  // 5, but not both halves.
  for (uint32_t h = 0; h < kHorseRecordCount; ++h) {
    data.m_aHorseRecord[h].m_iBreed = 0;
    data.m_aHorseRecord[h].m_iNameNoun = static_cast<int32_t>(h);
    data.m_aHorseRecord[h].m_iNameAdjective = static_cast<int32_t>(h);
  }
  for (uint32_t p = 0; p < 2; ++p) GetPlayerInfo().m_Player[p].m_nItemCount13 = 2;
  for (uint32_t dwSeed = 1; dwSeed <= 200; ++dwSeed) {
    GetGameFlow()->m_dwSeedCopy = dwSeed;
    const S_BATTLE_RESULT result = Compute();
    for (uint32_t i = 0; i < kHorseRewardCount; ++i) {
      const S_HORSE_RECORD& horse = result.m_aHorse[i];
      ASSERT_LT(horse.m_iNameNoun, 32);
      ASSERT_LT(horse.m_iNameAdjective, 32);
      EXPECT_FALSE(horse.m_iNameNoun == horse.m_iNameAdjective && horse.m_iNameNoun < 8) << "a stable horse's pair";
      // Compares each horse with the ones before it, so all pairs within a battle are covered and
      // two horses of one battle cannot share theirs.
      for (uint32_t j = 0; j < i; ++j) {
        EXPECT_FALSE(horse.m_iNameNoun == result.m_aHorse[j].m_iNameNoun &&
                     horse.m_iNameAdjective == result.m_aHorse[j].m_iNameAdjective);
      }
      EXPECT_GT(horse.m_iStat[0], 1) << "the game data completes the horse";
    }
  }
}

TEST_F(BattleResultsTest, HorseGrowthPassesStepsAndAPlayerWithoutHorseGetsNone) {
  CGameFlow& flow = *GetGameFlow();
  CGameData& data = *GetGameData();
  S_HORSE_RECORD& horse = data.m_aHorseRecord[2];
  // Starts from an empty record so that nothing the sample data holds for this horse affects the
  // growth.
  horse = S_HORSE_RECORD{};
  horse.m_iBreed = 1;
  horse.m_iGrowthType = 2;
  horse.m_iExperience = 900;
  horse.m_iStat[0] = 300;
  flow.m_aiHorse[0] = 2;
  flow.m_aiHorse[1] = static_cast<int32_t>(kHorseNone);
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  // Each mounted KO is worth 20, so ten give 200. A total above 9,000 gives 1,000 more, and the
  // growth is 1,200.
  player.m_nMountedKoCount = 10;
  player.m_nPoints[0] = 9500;  // total above 9,000

  const S_BATTLE_RESULT result = Compute();
  const S_HORSE_GROWTH& growth = result.m_aHorseGrowth[0];
  EXPECT_EQ(growth.m_dwMountedKoCount, 10u);
  EXPECT_EQ(growth.m_dwMountedKoBonus, 200u);
  EXPECT_EQ(growth.m_dwScoreBonus, 1000u);
  EXPECT_EQ(growth.m_dwGrowthTotal, 1200u);
  // The growth runs from 900 to 900 + 1,200 = 2,100. Step 0 is the horse before the battle, step 1
  // stops at the threshold of 1,999, and step 2 takes the remaining 101.
  EXPECT_EQ(growth.m_aStep[0].m_iExperience, 900);
  EXPECT_EQ(growth.m_aStep[1].m_iExperience, 1999) << "passed at its threshold";
  EXPECT_EQ(growth.m_aStep[2].m_iExperience, 2100) << "the final step holds the new experience";
  EXPECT_GE(growth.m_aStep[1].m_iStat[0], 300) << "levelled on the way";
  EXPECT_EQ(growth.m_aStep[3].m_iBreed, kHorseBreedCount) << "not reached";

  const S_HORSE_GROWTH none{};
  EXPECT_EQ(std::memcmp(&result.m_aHorseGrowth[1], &none, sizeof(none)), 0) << "slot 8: no horse, no growth";

  struct S_BONUS {
    int32_t nPoints;
    uint32_t dwBonus;
  };
  // The score bonus moves up only once a limit is passed: 3,000 still gives 200, and 3,001 gives
  // 400.
  for (const S_BONUS& b : {S_BONUS{3000, 200}, S_BONUS{3001, 400}, S_BONUS{5001, 600}, S_BONUS{7001, 800}}) {
    player.m_nPoints[0] = b.nPoints;
    // 80 x 20 would be 1,600; the bonus for mounted KOs stops at 1,000.
    player.m_nMountedKoCount = 80;
    const S_HORSE_GROWTH g = Compute().m_aHorseGrowth[0];
    EXPECT_EQ(g.m_dwScoreBonus, b.dwBonus) << b.nPoints;
    EXPECT_EQ(g.m_dwMountedKoBonus, 1000u);
    EXPECT_EQ(g.m_dwGrowthTotal, std::min(1000u + b.dwBonus, 2000u));
  }
}

// Puts the battle where stories can open, at level 5 in campaign mode, with characters 0 to 16
// unlocked and the rest locked. A test then closes just the stories it watches and completes those
// their condition asks for.
class BattleUnlockTest : public BattleResultsTest {
 protected:
  void SetUp() override {
    BattleResultsTest::SetUp();
    CGameData& data = *GetGameData();
    for (S_CAMPAIGN_RECORD& story : data.m_aCampaignRecord) story = {};
    for (uint32_t c = 0; c < kCharaCount; ++c) data.m_aCharaRecord[c].m_byUnlocked = c < 17;
    GetGameModeState().SetFlagBits(kGameModeFlagCampaign);
    GetGameModeState().m_nLevel = 5;
  }
  // Characters 0 to 16 of an army group.
  static std::vector<uint32_t> GroupCharacters(uint32_t dwGroup) {
    // The groups are asked from the rules services, so the tests do not depend on which characters
    // belong to which group.
    std::vector<uint32_t> aCharacters;
    for (uint32_t c = 0; c < 17; ++c) {
      if (GetBattleRulesServices()->GetCharacterArmyGroup(c) == dwGroup) aCharacters.push_back(c);
    }
    return aCharacters;
  }
};

TEST_F(BattleUnlockTest, GroupStoriesOpenAtTheLastCampaignBattle) {
  CGameData& data = *GetGameData();
  const std::vector<uint32_t> group0 = GroupCharacters(0);
  // The scenario needs the player's own character and two others of the group whose stories can be
  // completed.
  ASSERT_GE(group0.size(), 3u);
  GetGameFlow()->m_aiCharacterId[0] = static_cast<int32_t>(group0[0]);
  data.m_aCampaignRecord[3].m_byAvailable = 0;
  data.m_aCampaignRecord[4].m_byAvailable = 0;
  S_BATTLE_RESULT result = Compute();
  // 0x18 covers bits 3 and 4, one bit for each story. Story 3 needs no completed story, so it
  // opens at once.
  EXPECT_EQ(result.m_dwUnlockBits & 0x18u, 0x8u) << "story 3 opens; story 4 needs two completed group-0 stories";
  EXPECT_EQ(result.m_byFirstStory, 1) << "no story completed yet";

  data.m_aCampaignRecord[group0[1]].m_byCompleted = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits & 0x18u, 0x8u) << "one is not more than one";
  data.m_aCampaignRecord[group0[2]].m_byCompleted = 1;
  result = Compute();
  EXPECT_EQ(result.m_dwUnlockBits & 0x18u, 0x18u);
  EXPECT_EQ(result.m_byFirstStory, 0);

  data.m_aCampaignRecord[3].m_byAvailable = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits & 0x18u, 0x10u) << "an open story is not opened again";

  data.m_aCampaignRecord[group0[0]].m_byCompleted = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits, 0u) << "the player's own story is completed already";
  // Takes back the player's completion; left in place, it alone would keep the bits at 0 and the
  // two checks below would prove nothing.
  data.m_aCampaignRecord[group0[0]].m_byCompleted = 0;

  GetGameModeState().m_nLevel = 4;
  EXPECT_EQ(Compute().m_dwUnlockBits, 0u) << "only the last battle of a campaign";
  GetGameModeState().m_nLevel = 5;
  GetGameModeState().ClearFlagBits(kGameModeFlagCampaign);
  EXPECT_EQ(Compute().m_dwUnlockBits, 0u) << "only in campaign mode";
}

TEST_F(BattleUnlockTest, CrossAndFinalStoriesNeedTheOtherGroupsAndCharacters) {
  CGameData& data = *GetGameData();
  const std::vector<uint32_t> group0 = GroupCharacters(0);
  const std::vector<uint32_t> group1 = GroupCharacters(1);
  const std::vector<uint32_t> group2 = GroupCharacters(2);
  ASSERT_FALSE(group0.empty() || group1.empty() || group2.empty());
  GetGameFlow()->m_aiCharacterId[0] = static_cast<int32_t>(group0[0]);
  data.m_aCampaignRecord[15].m_byAvailable = 0;
  data.m_aCampaignRecord[group1[0]].m_byCompleted = 1;
  // A shift binds tighter than &, so this takes bit 15 by itself. A completed story of group 1 is
  // not enough for a player of group 0.
  EXPECT_EQ(Compute().m_dwUnlockBits >> 15 & 1u, 0u);
  data.m_aCampaignRecord[group2[0]].m_byCompleted = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits >> 15 & 1u, 1u);

  // Clears the completions made for story 15, so that only the ones set below count towards story
  // 16.
  for (S_CAMPAIGN_RECORD& story : data.m_aCampaignRecord) story.m_byCompleted = 0;
  data.m_aCampaignRecord[16].m_byAvailable = 0;
  GetGameFlow()->m_aiCharacterId[0] = 9;
  // The player has character 9, so the other three of 4, 9, 14 and 15 are needed; with 4 and 14
  // alone story 16 stays closed.
  data.m_aCampaignRecord[4].m_byCompleted = 1;
  data.m_aCampaignRecord[14].m_byCompleted = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits >> 16 & 1u, 0u);
  data.m_aCampaignRecord[15].m_byCompleted = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits >> 16 & 1u, 1u);
  // All four stories are now completed, so only the player's character can keep story 16 closed.
  GetGameFlow()->m_aiCharacterId[0] = 3;
  data.m_aCampaignRecord[9].m_byCompleted = 1;
  EXPECT_EQ(Compute().m_dwUnlockBits >> 16 & 1u, 0u) << "only characters 4, 9, 14 and 15";
}

TEST_F(BattleUnlockTest, CharacterUnlockNeedsItsScenarioAndMission) {
  // Characters are unlocked outside a campaign too, unlike stories.
  GetGameModeState().ClearFlagBits(kGameModeFlagCampaign);
  GetGameModeState().m_nScenario = 23;
  EXPECT_EQ(Compute().m_dwUnlockedChara, kCharaNone) << "mission 0 not done";
  m_pState->m_Mission.m_nMissionDone[0] = 1;
  EXPECT_EQ(Compute().m_dwUnlockedChara, 17u);
  GetGameData()->m_aCharaRecord[17].m_byUnlocked = 1;
  EXPECT_EQ(Compute().m_dwUnlockedChara, kCharaNone) << "already available";
  GetGameModeState().m_nScenario = 36;
  // Scenario 36 asks for mission 1; mission 0, still done from above, belongs to scenario 23's
  // character 17.
  m_pState->m_Mission.m_nMissionDone[1] = 1;
  EXPECT_EQ(Compute().m_dwUnlockedChara, 20u);
}

TEST_F(BattleUnlockTest, MaxLevelBitNeedsAPredicted49AboveTheCurrentLevel) {
  CGameFlow& flow = *GetGameFlow();
  GetGameModeState().m_nLevel = 0;  // score factor 1
  GetGameFlow()->m_aCharacter[1].m_dwBattleWord = 1000;  // 1,000 bonus experience
  struct S_CASE {
    uint32_t dwExperience;
    uint32_t dwLevel;
    bool bBit;
  };
  // Level 49 needs 99,999. 99,000 + 1,000 reaches it, 97,000 + 1,000 stops at 98,000 on level 48,
  // and a character already at 49 has no step left to report.
  for (const S_CASE& c : {S_CASE{99000, 48, true}, S_CASE{97000, 48, false}, S_CASE{99999, 49, false}}) {
    flow.m_aCharacter[1].m_dwExperience = c.dwExperience;
    flow.m_aCharacter[1].m_dwLevel = c.dwLevel;
    const S_BATTLE_RESULT result = Compute();
    EXPECT_EQ(result.m_aScore[1].m_dwBonusExperience, 1000u);
    EXPECT_EQ(PredictCharacterLevel(result, 1), c.dwExperience >= 97000 && c.dwExperience + 1000 >= 99999 ? 49u : 48u);
    EXPECT_EQ((result.m_dwMaxLevelBits >> 1 & 1u) != 0, c.bBit) << c.dwExperience;
    // Each player has a bit of their own; the first player's must not follow the second's.
    EXPECT_EQ(result.m_dwMaxLevelBits & 1u, 0u);
  }
}

TEST_F(BattleResultsTest, ApplyWritesRecordsUnlocksAndBestResults) {
  CGameFlow& flow = *GetGameFlow();
  CGameData& data = *GetGameData();
  GetGameModeState().m_nScenario = 12;
  GetGameModeState().m_nLevel = 7;
  GetGameModeState().SetFlagBits(kGameModeFlagCampaign);
  flow.m_aCharacter[0].m_dwExperience = 4321;
  flow.m_aiCharacterId[1] = 6;
  data.m_aScenarioRecord[12] = S_SCENARIO_RECORD{};
  // The old record is beaten in time, where less is better, and in score, where more is better.
  // The objectives are joined instead: 0x4 with the new 0x3 gives 0x7.
  data.m_aScenarioRecord[12].m_dwTime = 100000;
  data.m_aScenarioRecord[12].m_dwScore = 20000;
  data.m_aScenarioRecord[12].m_byObjectives = 0x4;
  data.m_aCampaignRecord[5].m_byAvailable = 0;
  data.m_aCharaRecord[5].m_byUnlocked = 0;
  data.m_aCharaRecord[30].m_byUnlocked = 0;
  flow.m_SaveBlock.m_aStage[1] = S_STAGE_RESULT{};

  S_BATTLE_RESULT result;
  result.m_aScore[0].m_dwTotal = 15000;
  result.m_aScore[1].m_dwTotal = 25000;
  // Above the limit of the record, which stores 9,999.
  result.m_aScore[0].m_dwKoCount = 12000;
  result.m_aScore[0].m_dwBattleTime = 90000;
  result.m_aScore[0].m_dwMissionsDone = 0x3;
  // One bit has three effects checked below: it opens story 5, unlocks character 5 and makes the
  // first scenario of that campaign available.
  result.m_dwUnlockBits = 1u << 5;
  result.m_dwUnlockedChara = 30;
  S_HORSE_RECORD aHorses[kHorseRecordCount];
  aHorses[6].m_iBreed = 4;
  ApplyBattleResults(result, aHorses);

  EXPECT_EQ(data.m_aCharaRecord[0].m_dwExperience, 4321u);
  EXPECT_EQ(data.m_aHorseRecord[6].m_iBreed, 4);
  EXPECT_EQ(data.m_aCampaignRecord[5].m_byAvailable, 1);
  EXPECT_EQ(data.m_aCharaRecord[5].m_byUnlocked, 1);
  EXPECT_EQ(data.m_aScenarioRecord[GetCampaignScenario(5, 0)].m_byAvailable, 1);
  EXPECT_EQ(data.m_aCharaRecord[30].m_byUnlocked, 1);
  const S_SCENARIO_RECORD& record = data.m_aScenarioRecord[12];
  EXPECT_EQ(record.m_byCleared, 1);
  EXPECT_EQ(record.m_byObjectives, 0x7);
  EXPECT_EQ(record.m_dwTime, 90000u);
  EXPECT_EQ(record.m_dwScore, 25000u) << "the better of the players";
  EXPECT_EQ(record.m_dwKoCount, 9999u);
  const S_STAGE_RESULT& stage = flow.m_SaveBlock.m_aStage[1];  // level 7 mod 6
  EXPECT_EQ(stage.m_byCleared, 1);
  EXPECT_EQ(stage.m_dwScore, 25000u);
  EXPECT_EQ(stage.m_dwTime, 90000u);

  // A challenge course has no scenario record: nothing past the table is written.
  const auto pBefore = std::make_unique<CGameData>(data);
  // 47 is past the end of the scenario table, so an unchecked index would write into whatever
  // follows it.
  GetGameModeState().m_nScenario = 47;
  GetGameModeState().ClearFlagBits(kGameModeFlagCampaign);
  std::copy(std::begin(data.m_aHorseRecord), std::end(data.m_aHorseRecord), std::begin(aHorses));
  ApplyBattleResults(S_BATTLE_RESULT{}, aHorses);
  // The whole table is compared, so a write to a wrong record shows as well.
  EXPECT_EQ(std::memcmp(data.m_aScenarioRecord, pBefore->m_aScenarioRecord, sizeof(data.m_aScenarioRecord)), 0);
  EXPECT_EQ(std::memcmp(&data.m_aCampaignRecord, &pBefore->m_aCampaignRecord, sizeof(data.m_aCampaignRecord)), 0);
}

TEST_F(BattleResultsTest, CommitWritesTheCopiesAndInvalidatesTheInterimSave) {
  CGameFlow& flow = *GetGameFlow();
  CGameData& data = *GetGameData();
  flow.m_aiCharacterId[0] = 3;
  // The second player has no character, so there is no record in the game data to write to.
  flow.m_aiCharacterId[1] = static_cast<int32_t>(kCharaNone);
  flow.m_iPlayers = 1;
  const S_CHARA_RECORD secondBefore = flow.m_aCharacter[1];
  data.m_InterimSave.SetValid(true);
  S_CHARA_RECORD aChara[kResultPlayerCount];
  aChara[0].Reset(3);
  aChara[0].m_dwExperience = 7777;
  // This copy differs from the flow's record, so the comparison below would show it if it were
  // written.
  aChara[1].Reset(9);
  aChara[1].m_dwExperience = 1;
  S_HORSE_RECORD aHorses[kHorseRecordCount];
  aHorses[2].m_iBreed = 3;

  CommitResults(aChara, S_BATTLE_RESULT{}, aHorses);
  // The new record has to reach both the flow's copy and the game data's; if one were missed, the
  // two would disagree after the battle.
  EXPECT_EQ(flow.m_aCharacter[0].m_dwExperience, 7777u);
  EXPECT_EQ(data.m_aCharaRecord[3].m_dwExperience, 7777u);
  EXPECT_EQ(std::memcmp(&flow.m_aCharacter[1], &secondBefore, sizeof(S_CHARA_RECORD)), 0)
      << "a player without a character keeps its record";
  EXPECT_EQ(data.m_aHorseRecord[2].m_iBreed, 3);
  EXPECT_FALSE(data.m_InterimSave.IsValid());
}

TEST_F(BattleResultsTest, CommitCompletesACampaignOnlyAtItsLastStep) {
  CGameFlow& flow = *GetGameFlow();
  CGameData& data = *GetGameData();
  S_CHARA_RECORD aChara[kResultPlayerCount] = {flow.m_aCharacter[0], flow.m_aCharacter[1]};
  S_HORSE_RECORD aHorses[kHorseRecordCount];
  struct Case {
    bool bCampaign;
    int32_t iStep;
    uint8_t byCompleted;
  };
  // The last two cases share the final step and differ only in the mode, so reaching that step is
  // not enough without the campaign flag.
  const Case aCases[] = {{true, 0, 0}, {true, 4, 0}, {true, kCampaignStepCount - 1, 1}, {false, kCampaignStepCount - 1, 0}};
  for (const Case& c : aCases) {
    SCOPED_TRACE(c.iStep);
    flow.m_SaveBlock.m_iCampaign = 2;
    flow.m_SaveBlock.m_iStep = c.iStep;
    // Cleared each time; otherwise the completion from the third case would still stand in the
    // fourth.
    data.m_aCampaignRecord[2].m_byCompleted = 0;
    GetGameModeState().ClearFlagBits(~0u);
    if (c.bCampaign) GetGameModeState().SetFlagBits(kGameModeFlagCampaign);
    CommitResults(aChara, S_BATTLE_RESULT{}, aHorses);
    EXPECT_EQ(data.m_aCampaignRecord[2].m_byCompleted, c.byCompleted);
    EXPECT_EQ(flow.m_SaveBlock.m_iStep, c.iStep) << "the driver advances the step";
  }
}

TEST(WeaponRewardToSlotTest, CopiesEveryWordInPlace) {
  // The four words all differ, so two of them exchanged on the way would show.
  const S_WEAPON_REWARD reward{12, 4, 1, 0x205};
  const S_WEAPON_SLOT slot = WeaponRewardToSlot(reward);
  EXPECT_EQ(slot.m_dwWeaponId, 12u);
  EXPECT_EQ(slot.m_dwPowerBonus, 4u);
  EXPECT_EQ(slot.m_dwBadge, 1u);
  EXPECT_EQ(slot.m_dwAbilityBits, 0x205u);
  const S_WEAPON_SLOT empty = WeaponRewardToSlot(S_WEAPON_REWARD{});
  const S_WEAPON_SLOT none;
  // Compares every byte, so an empty reward cannot leave a stray value in a field that an id check
  // would miss.
  EXPECT_EQ(std::memcmp(&empty, &none, sizeof empty), 0) << "an empty reward is an empty slot";
}

}  // namespace
