// An officer taken out of the battle: the end of the battle for a player's own officer,
// the drop it leaves, the credit, chain and tallies of the player who took it out,
// the base and side plan it weakens; the withdrawal without credit, the item drop, the
// event script's damage and the time-up.
#include "ai/rules/officer_defeat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/battle_ai_services_impl.h"
#include "battle/core/side_plan.h"
#include "battle/events/event_actions.h"
#include "battle/events/event_manager.h"
#include "battle/records/base_record.h"
#include "battle/services/battle_ai_services.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tests/ai/rules/announcement_fixture.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/support/random_draws.h"

namespace {

using ann_test::AnnouncementTest;
using ann_test::Words;

// Sides 0 and 1 fight, side 2 stands apart. Player 0 (side 0) plays officer 5 at the
// origin. Officer 20 of side 1 leads troop 6 (unit 40); officer 30 is another of
// side 1, officer 31 one of side 2. Unit type 300 is a named person's, 420 a generic
// one.
class OfficerTakenOutTest : public AnnouncementTest {
 protected:
  static constexpr uint32_t kPlayerOfficer = 5;
  static constexpr uint32_t kEnemy = 20;
  static constexpr uint32_t kEnemyUnit = 40;
  static constexpr uint32_t kEnemyTroop = 6;
  static constexpr uint32_t kComputer = 30;
  static constexpr uint32_t kThird = 31;
  static constexpr uint32_t kNamedType = 300;
  static constexpr uint32_t kGenericType = 420;

  void SetUp() override {
    AnnouncementTest::SetUp();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterBattleActorServices(&m_ActorServices);
    battle_ai::SetUpgradeItemReserve(0);

    S_PLAYER_RECORD& player = SetUpPlayer(0, 0, kPlayerOfficer);
    player.m_nHomeSide = 0;
    player.m_nGaugeAMax = 50;
    player.m_nGaugeBMax = 20;
    Actor(kPlayerOfficer);
    m_pState->m_OfficerEntry[kPlayerOfficer].m_dwSide = 0;
    m_pState->m_OfficerEntry[kPlayerOfficer].m_byFlags = S_OFFICER_ENTRY::kFlagPlayerCharacter;

    UnitType(kNamedType).m_nWord[S_UNIT_TYPE::kWordType] = 100;
    UnitType(kNamedType).m_nWord[S_UNIT_TYPE::kWordKind] = 12;
    UnitType(kGenericType).m_nWord[S_UNIT_TYPE::kWordType] = 400;
    UnitType(kGenericType).m_nWord[S_UNIT_TYPE::kWordKind] = 3;

    S_TROOP& troop = MakeTroop(kEnemyTroop, 1, 100, kNamedType);
    troop.m_Members.Append(kEnemyUnit);
    troop.m_dwLeaderPosition = 0;
    S_UNIT& unit = m_pState->m_Unit[kEnemyUnit];
    unit.m_dwTroop = kEnemyTroop;
    unit.m_dwUnitType = kNamedType;
    unit.m_dwOfficerEntry = kEnemy;
    unit.m_dwStrength = 1000;
    Officer(kEnemy, 1, kEnemyUnit, 0, kNamedType);
    Actor(kEnemy, 500.0f, 0.0f);
    Officer(kComputer, 1, 300, 1, kGenericType);
    Officer(kThird, 2, 300, 1, kGenericType);
  }

  void TearDown() override {
    battle_ai::SetUpgradeItemReserve(0);
    RegisterBattleActorServices(nullptr);
    SetBattleActionMgr(nullptr);
    AnnouncementTest::TearDown();
  }

  S_OFFICER_ENTRY& Officer(uint32_t e, uint32_t dwSide, uint32_t dwUnit, uint32_t dwMember, uint32_t dwType) {
    S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[e];
    entry.m_dwSide = dwSide;
    entry.m_dwUnit = dwUnit;
    entry.m_dwMember = dwMember;
    entry.m_dwUnitType = dwType;
    return entry;
  }
  CActData& Actor(uint32_t n, float fX = 0.0f, float fZ = 0.0f) {
    CActData& actor = m_pActors->m_aOfficer[n];
    actor.m_bActive = 1;
    actor.m_vPos[0] = actor.m_vPrevPos[0] = fX;
    actor.m_vPos[2] = actor.m_vPrevPos[2] = fZ;
    actor.m_Life.m_fLife = actor.m_Life.m_fLifeMax = actor.m_Life.m_fLifePrev = 1000.0f;
    return actor;
  }
  S_OFFICER_ENTRY& Enemy() { return m_pState->m_OfficerEntry[kEnemy]; }
  S_TROOP& EnemyTroop() { return m_pState->m_Troop[kEnemyTroop]; }
  S_PLAYER_RECORD& Player() { return GetPlayerInfo().m_Player[0]; }
  void SetSpecial(bool bOn) {
    m_pActors->m_aOfficer[kPlayerOfficer].m_aEffectTimer[kEffectTimerSpecial].fTime = bOn ? 600.0f : 0.0f;
  }
  uint32_t LiveItems() const { return m_pActors->m_ItemList.Count(); }

  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
  CBattleActorServices m_ActorServices;
};

TEST_F(OfficerTakenOutTest, APlayersOwnOfficerFallingOnlyEndsTheBattle) {
  SetUpPlayer(1, 0, 7);
  const S_OFFICER_ENTRY before = m_pState->m_OfficerEntry[kPlayerOfficer];
  battle_ai::OnOfficerDefeated(kEnemy, kPlayerOfficer, false, false);
  battle_ai::OnOfficerDefeated(kEnemy, 7, false, false);
  // The end events (id 6000) wait on the immediate list.
  EXPECT_EQ(m_pManager->GetListCount(CEventManager::kListImmediate), 2u);
  EXPECT_TRUE(Queued().empty());
  const S_OFFICER_ENTRY& after = m_pState->m_OfficerEntry[kPlayerOfficer];
  EXPECT_EQ(after.m_byFlags, before.m_byFlags) << "not marked defeated";
  EXPECT_EQ(after.m_dwItemKind, 20u);
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nKoCount, 0);
}

// The leader of a troop with an item carries it; a named leader without one leaves 16
// when it fought in a power mode or a player took out its attached character, else 15;
// the challenge mode drops neither.
TEST_F(OfficerTakenOutTest, ANamedLeadersDropFollowsItsTroopItsDefeaterAndTheMode) {
  const struct {
    const char* pCase;
    uint32_t dwDefeater;
    bool bAttached;
    uint8_t byPowerMode;
    uint32_t dwTroopItem;
    bool bChallenge;
    uint32_t dwItem;
  } cases[] = {
      {"player, attached", kPlayerOfficer, true, 0, 20, false, 16},
      {"player, not attached", kPlayerOfficer, false, 0, 20, false, 15},
      {"computer, attached", kComputer, true, 0, 20, false, 15},
      {"computer, power mode 2", kComputer, false, 2, 20, false, 16},
      {"power mode 4", kComputer, false, 4, 20, false, 15},
      {"nobody", 150, false, 0, 20, false, 15},
      {"the troop's item", kComputer, true, 0, 12, false, 12},
      {"challenge", kPlayerOfficer, true, 0, 20, true, 20},
      {"challenge keeps the troop's item", kPlayerOfficer, true, 0, 13, true, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pCase);
    Enemy().m_dwItemKind = 20;
    EnemyTroop().m_dwRole = c.dwTroopItem;
    SetActorPowerMode(kEnemy, c.byPowerMode);
    if (c.bChallenge) GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
    battle_ai::ChooseDefeatDrop(kEnemy, c.dwDefeater, c.bAttached);
    GetGameModeState().ClearFlagBits(kGameModeFlagChallenge);
    EXPECT_EQ(Enemy().m_dwItemKind, c.dwItem);
    EXPECT_EQ(EnemyTroop().m_dwRole, 20u) << "the troop's item went with its leader";
  }
  // A troop placed by the event script, a member that does not lead and an officer of
  // a player's side get nothing.
  EnemyTroop().m_wFlags = 1u << 13;
  Enemy().m_dwItemKind = 20;
  battle_ai::ChooseDefeatDrop(kEnemy, kComputer, false);
  EXPECT_EQ(Enemy().m_dwItemKind, 20u);
  EnemyTroop().m_wFlags = 0;
  Enemy().m_dwSide = 0;
  battle_ai::ChooseDefeatDrop(kEnemy, kComputer, false);
  EXPECT_EQ(Enemy().m_dwItemKind, 20u);
}

TEST_F(OfficerTakenOutTest, ChallengeScenario47DropsItem18OnAPlayersKoCountEndingIn9) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  GetGameModeState().m_nScenario = 47;
  for (const auto& [nKo, dwDefeater, dwItem] :
       {std::tuple{19, kPlayerOfficer, 18u}, {18, kPlayerOfficer, 20u}, {19, kComputer, 20u}}) {
    Player().m_nKoCount = nKo;
    Enemy().m_dwItemKind = 20;
    battle_ai::ChooseDefeatDrop(kEnemy, dwDefeater, false);
    EXPECT_EQ(Enemy().m_dwItemKind, dwItem) << nKo << " " << dwDefeater;
  }
}

// A player of grade L = 2 with 10 defeated types: a first tactic stock at 50 %, a second
// at 25 %, none once three have dropped (the chance is not even drawn then).
TEST_F(OfficerTakenOutTest, TacticStockDropsGetRarerWithEachOneAndStopAtTheGrade) {
  Officer(kEnemy, 1, kEnemyUnit, 1, kGenericType);
  m_pActors->m_aOfficer[kPlayerOfficer].m_cLevelMax = 2;
  Player().m_nDefeatedCount = 10;
  const struct {
    int32_t nDrops;
    uint32_t dwDraw;
    uint32_t dwItem;
  } cases[] = {
      {0, 49, 6}, {0, 50, 99}, {1, 24, 6}, {1, 25, 99}, {3, 10, 4},  // 10: the table's item 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.nDrops << " drops, draw " << c.dwDraw);
    Player().m_nStat2 = c.nDrops;
    Enemy().m_dwItemKind = 20;
    SetRandomSeed(test_support::SeedDrawing(c.dwDraw));
    battle_ai::ChooseDefeatDrop(kEnemy, kPlayerOfficer, false);
    if (c.dwItem == 6) {
      EXPECT_EQ(Enemy().m_dwItemKind, 6u);
      EXPECT_EQ(Player().m_nStat2, c.nDrops + 1);
    } else if (c.dwItem == 99) {
      EXPECT_NE(Enemy().m_dwItemKind, 6u);
      EXPECT_EQ(Player().m_nStat2, c.nDrops);
    } else {
      EXPECT_EQ(Enemy().m_dwItemKind, c.dwItem);
      EXPECT_EQ(Player().m_nStat2, c.nDrops);
    }
  }
}

// The table walked by one draw; item 0 only at difficulty 0, where else the draw falls
// through to nothing.
TEST_F(OfficerTakenOutTest, AGenericOfficersTableDropGivesItem0OnlyAtDifficulty0) {
  Officer(kEnemy, 1, kEnemyUnit, 1, kGenericType);
  const struct {
    uint32_t dwDraw;
    int32_t nDifficulty;
    uint32_t dwItem;
  } cases[] = {{0, 0, 0},   {9, 0, 0},   {9, 1, 20},  {10, 1, 4},  {22, 2, 7},  {25, 0, 8},
               {28, 0, 9},  {40, 0, 10}, {52, 0, 11}, {66, 4, 11}, {67, 0, 20}, {99, 0, 20}};
  for (const auto& c : cases) {
    Enemy().m_dwItemKind = 20;
    GetGameModeState().m_nDifficulty = c.nDifficulty;
    SetRandomSeed(test_support::SeedDrawing(c.dwDraw));
    battle_ai::ChooseDefeatDrop(kEnemy, kComputer, false);
    EXPECT_EQ(Enemy().m_dwItemKind, c.dwItem) << "draw " << c.dwDraw << " difficulty " << c.nDifficulty;
  }
}

TEST_F(OfficerTakenOutTest, ABaseCommanderBreaksItsBaseAndLeavesItsItemOnlyToADefeater) {
  // Officer 20 commands the garrison of base 2 (troop 62).
  S_TROOP& garrison = MakeTroop(62, 1, 400, kGenericType);
  garrison.m_wFlags2 = 1u << 2;
  m_pState->m_Unit[kEnemyUnit].m_dwTroop = 62;
  Officer(kEnemy, 1, kEnemyUnit, 1, kGenericType);
  UnitType(kGenericType).m_nWord[S_UNIT_TYPE::kWordKind] = 17;
  S_BASE& base = m_pState->m_Base[2];
  base.m_dwSide = 1;
  base.m_nValue = 500;
  base.m_dwStatus6 = 6;

  battle_ai::OnOfficerDefeated(150, kEnemy, false, false);
  EXPECT_EQ(base.m_nValue, -9999) << "broken without a defeater";
  EXPECT_EQ(Enemy().m_dwItemKind, 20u);
  EXPECT_EQ(base.m_dwStatus6, 6u) << "the base keeps its item";

  Enemy().m_byFlags = 0;
  battle_ai::OnOfficerDefeated(kComputer, kEnemy, false, false);
  EXPECT_EQ(Enemy().m_dwItemKind, 6u);
  EXPECT_EQ(base.m_dwStatus6, 20u);

  // A deputy takes 19 off; a base of another side is left alone.
  UnitType(kGenericType).m_nWord[S_UNIT_TYPE::kWordKind] = 18;
  base.m_nValue = 500;
  battle_ai::OnOfficerDefeated(150, kEnemy, false, false);
  EXPECT_EQ(base.m_nValue, 481);
  base.m_dwSide = 0;
  battle_ai::OnOfficerDefeated(150, kEnemy, false, false);
  EXPECT_EQ(base.m_nValue, 481);
}

TEST_F(OfficerTakenOutTest, AFallenLeaderMarksItsUnitLeaderlessAndAMemberDoesNot) {
  battle_ai::OnOfficerDefeated(kComputer, kEnemy, false, true);
  EXPECT_NE(Enemy().m_byFlags & S_OFFICER_ENTRY::kFlagDefeated, 0);
  EXPECT_NE(m_pState->m_Unit[kEnemyUnit].m_byFlags & (1u << 1), 0) << "leaderless";
  EXPECT_EQ(m_pState->m_Unit[kEnemyUnit].m_dwStrength, 0u);

  m_pState->m_Unit[kEnemyUnit].m_byFlags = 0;
  m_pState->m_Unit[kEnemyUnit].m_dwStrength = 1000;
  Officer(kEnemy, 1, kEnemyUnit, 3, kNamedType).m_byFlags = 0;
  battle_ai::OnOfficerDefeated(kComputer, kEnemy, false, true);
  EXPECT_EQ(m_pState->m_Unit[kEnemyUnit].m_byFlags, 0);
}

// A player's KO: the count, the troop mask and leader tally of a scenario troop's named
// leader (once per type), and the chain while the surroundings are hostile.
TEST_F(OfficerTakenOutTest, APlayersKoCountsTheTroopTheTallyAndTheChain) {
  EnemyTroop().m_wFlags2 = 1u << 0;
  Player().m_nHomeSide = 1;
  Player().m_nGaugeA = 25;
  battle_ai::OnOfficerDefeated(kPlayerOfficer, kEnemy, false, false);
  EXPECT_EQ(Player().m_nKoCount, 1);
  EXPECT_EQ(Player().m_qwDefeatedMask, uint64_t{1} << kEnemyTroop);
  EXPECT_EQ(Player().m_nDefeatedNamed, 1);
  EXPECT_EQ(Player().m_nGaugeA, 50) << "25 + 30 clamped to the maximum";
  EXPECT_EQ(Player().m_nGaugeB, 20) << "the countdown reloaded";

  // The same type again: no tally. A formed troop sets no mask bit.
  EnemyTroop().m_wFlags = 1u << 4;
  Player().m_qwDefeatedMask = 0;
  Enemy().m_byFlags = 0;
  battle_ai::OnOfficerDefeated(kPlayerOfficer, kEnemy, false, false);
  EXPECT_EQ(Player().m_qwDefeatedMask, 0u);
  EXPECT_EQ(Player().m_nDefeatedNamed, 1);

  // A generic officer feeds the chain by 1; friendly surroundings feed nothing.
  Player().m_nGaugeA = 0;
  Player().m_nGaugeB = 3;
  Officer(kComputer, 1, 300, 1, kGenericType);
  battle_ai::OnOfficerDefeated(kPlayerOfficer, kComputer, false, false);
  EXPECT_EQ(Player().m_nGaugeA, 1);
  EXPECT_EQ(Player().m_nGaugeB, 20);
  Player().m_nHomeSide = 0;
  Player().m_nGaugeB = 3;
  m_pState->m_OfficerEntry[kComputer].m_byFlags = 0;
  battle_ai::OnOfficerDefeated(kPlayerOfficer, kComputer, false, false);
  EXPECT_EQ(Player().m_nGaugeA, 1);
  EXPECT_EQ(Player().m_nGaugeB, 3);
  EXPECT_EQ(Player().m_nKoCount, 4);
}

// A third side's officer takes out an enemy: a player in the special state with an
// assisted-KO skill is credited at 2,000 and not at 2,000.1; a defeater hostile to the
// player credits nobody.
TEST_F(OfficerTakenOutTest, AnAssistedKoNeedsTheSkillTheSpecialStateAndTheRange) {
  const struct {
    const char* pCase;
    uint32_t dwDefeater;
    float fX;
    uint32_t dwSkill;
    bool bSpecial;
    bool bCredited;
  } cases[] = {
      {"at 2,000, skill 26", kThird, 2000.0f, 26, true, true},
      {"skill 56", kThird, 1000.0f, 56, true, true},
      {"at 2,000.1", kThird, 2000.1f, 26, true, false},
      {"no skill", kThird, 1000.0f, 20, true, false},
      {"no special state", kThird, 1000.0f, 26, false, false},
      {"a hostile defeater", kComputer, 1000.0f, 26, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pCase);
    std::fill(std::begin(Player().m_abSkills), std::end(Player().m_abSkills), uint8_t{0});
    Player().m_abSkills[c.dwSkill / 8] = static_cast<uint8_t>(1u << (c.dwSkill % 8));
    Player().m_nKoCount = 0;
    SetSpecial(c.bSpecial);
    Actor(c.dwDefeater, c.fX, 0.0f);
    Enemy().m_byFlags = 0;
    Enemy().m_dwItemKind = 20;
    battle_ai::OnOfficerDefeated(c.dwDefeater, kEnemy, false, false);
    EXPECT_EQ(Player().m_nKoCount, c.bCredited ? 1 : 0);
    EXPECT_EQ(Enemy().m_dwItemKind, c.bCredited ? 16u : 15u) << "the credit upgrades the drop";
  }
}

TEST_F(OfficerTakenOutTest, ARole5TroopsLeaderCountsAgainstItsPlanUpToTheMaximum) {
  EnemyTroop().m_wFlags2 = 1u << 9;
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
  plan.m_nSide = 1;
  plan.m_nTroop[5] = static_cast<int32_t>(kEnemyTroop);
  plan.m_nCount = 5;
  for (int32_t nExpected : {6, 6}) {
    Enemy().m_byFlags = 0;
    battle_ai::OnOfficerDefeated(kThird, kEnemy, false, false);
    EXPECT_EQ(plan.m_nCount, nExpected);
  }
  plan.m_nCount = 0;
  battle_ai::OnOfficerDefeated(kComputer, kEnemy, false, false);
  EXPECT_EQ(plan.m_nCount, 0) << "a defeater hostile to the player counts nothing";
  Officer(kEnemy, 1, kEnemyUnit, 2, kNamedType).m_byFlags = 0;
  battle_ai::OnOfficerDefeated(kThird, kEnemy, false, false);
  EXPECT_EQ(plan.m_nCount, 0) << "not the leader";
}

// The troop's drop-upgrade value upgrades a drop no credit upgraded; a named officer's
// 14 or 15 becomes 16, a generic officer's nothing becomes 19 on a draw of 0 in six
// while the reserve lasts; the challenge mode upgrades nothing.
TEST_F(OfficerTakenOutTest, UpgradesTurnNamedDropsTo16AndGenericOnesTo19WhileTheReserveLasts) {
  EnemyTroop().m_dwMarked = 1;
  battle_ai::OnOfficerDefeated(kThird, kEnemy, false, false);
  EXPECT_EQ(Enemy().m_dwItemKind, 16u);

  for (const auto& [dwFrom, dwTo] : {std::pair{14u, 16u}, {15u, 16u}, {12u, 12u}, {20u, 20u}}) {
    Enemy().m_dwItemKind = dwFrom;
    battle_ai::UpgradeDefeatDrop(&Enemy());
    EXPECT_EQ(Enemy().m_dwItemKind, dwTo) << dwFrom;
  }

  S_OFFICER_ENTRY& generic = Officer(kComputer, 1, 300, 1, kGenericType);
  battle_ai::SetUpgradeItemReserve(1);
  SetRandomSeed(test_support::SeedDrawing(1));  // 1 of 6
  battle_ai::UpgradeDefeatDrop(&generic);
  EXPECT_EQ(generic.m_dwItemKind, 20u);
  SetRandomSeed(test_support::SeedDrawing(0));  // 0 of 6
  battle_ai::UpgradeDefeatDrop(&generic);
  EXPECT_EQ(generic.m_dwItemKind, 19u);
  EXPECT_EQ(battle_ai::GetUpgradeItemReserve(), 0u);
  generic.m_dwItemKind = 20;
  SetRandomSeed(test_support::SeedDrawing(0));  // 0 of 6
  battle_ai::UpgradeDefeatDrop(&generic);
  EXPECT_EQ(generic.m_dwItemKind, 20u) << "the reserve is spent";

  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  Enemy().m_dwItemKind = 15;
  battle_ai::UpgradeDefeatDrop(&Enemy());
  EXPECT_EQ(Enemy().m_dwItemKind, 15u);
}

TEST_F(OfficerTakenOutTest, TheItemDropsWhereTheOfficerLastStood) {
  m_pActors->m_aOfficer[kEnemy].m_vPrevPos[1] = 30.0f;
  m_pActors->m_aOfficer[kEnemy].m_vPos[0] = 900.0f;  // moved on since
  Enemy().m_dwItemKind = 9;
  battle_ai::DropOfficerItem(kEnemy);
  ASSERT_EQ(LiveItems(), 1u);
  const CActItem* pItem = m_pActors->m_ItemList[0];
  EXPECT_EQ(pItem->m_dwItemKind, 9u);
  EXPECT_EQ(pItem->m_vPos[0], 500.0f);
  EXPECT_EQ(pItem->m_fLifetime, 3600.0f);

  Enemy().m_dwItemKind = 20;
  battle_ai::DropOfficerItem(kEnemy);
  battle_ai::DropOfficerItem(150);
  EXPECT_EQ(LiveItems(), 1u);
}

// A withdrawal counts a live officer as defeated without credit and drops nothing; an
// officer already defeated leaves the item its defeat chose; a player's own character
// stays.
TEST_F(OfficerTakenOutTest, AWithdrawalDropsOnlyWhatADefeatChose) {
  EXPECT_FALSE(battle_ai::WithdrawOfficer(kPlayerOfficer));
  EXPECT_TRUE(Queued().empty()) << "a player's character is not taken out";

  EnemyTroop().m_dwRole = 12;
  EXPECT_TRUE(battle_ai::WithdrawOfficer(kEnemy));
  EXPECT_NE(Enemy().m_byFlags & S_OFFICER_ENTRY::kFlagDefeated, 0);
  EXPECT_EQ(Enemy().m_dwItemKind, 20u);
  EXPECT_EQ(EnemyTroop().m_dwRole, 20u);
  EXPECT_EQ(LiveItems(), 0u);

  Enemy().m_dwItemKind = 16;
  EXPECT_TRUE(battle_ai::WithdrawOfficer(kEnemy));
  ASSERT_EQ(LiveItems(), 1u);
  EXPECT_EQ(m_pActors->m_ItemList[0]->m_dwItemKind, 16u);
  EXPECT_FALSE(battle_ai::WithdrawOfficer(150));
}

TEST_F(OfficerTakenOutTest, DamageByPercentStopsAtHalfForALeaderAndAt1ForOthers) {
  const struct {
    uint32_t dwMember;
    float fLife;
    uint32_t dwPercent;
    float fAfter;
  } cases[] = {
      {0, 1000.0f, 30, 700.0f}, {0, 700.0f, 60, 500.0f}, {0, 400.0f, 10, 400.0f},  // below the floor: kept
      {1, 1000.0f, 100, 1.0f},  {1, 1000.0f, 0, 1000.0f},
  };
  for (const auto& c : cases) {
    Enemy().m_dwMember = c.dwMember;
    CActData& actor = m_pActors->m_aOfficer[kEnemy];
    actor.m_Life.m_fLife = actor.m_Life.m_fLifePrev = c.fLife;
    m_pState->m_Unit[kEnemyUnit].m_dwStrength = 999;
    battle_ai::DamageOfficerByPercent(kEnemy, c.dwPercent);
    EXPECT_EQ(actor.m_Life.m_fLife, c.fAfter) << c.dwMember << " " << c.fLife << " " << c.dwPercent;
    EXPECT_EQ(actor.m_Life.m_fLifePrev, c.fAfter);
    const bool bChanged = c.fAfter < c.fLife;
    EXPECT_EQ(m_pState->m_Unit[kEnemyUnit].m_dwStrength,
              bChanged && c.dwMember == 0 ? static_cast<uint32_t>(c.fAfter) : 999u);
  }
}

// A life or maximum that is not a number, infinite or beyond any battle's: a NaN counts
// as no life (nothing to take), anything larger than the whole-number limit as the limit,
// so an infinite life is brought down to the maximum and an infinite maximum's percent
// takes a member down to 1.
TEST_F(OfficerTakenOutTest, DamageByPercentOfALifeThatIsNotAFiniteNumber) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const struct {
    uint32_t dwMember;
    float fLife;
    float fMax;
    uint32_t dwPercent;
    float fAfter;  // NaN: the life is left as it was
    uint32_t dwStrength;
  } cases[] = {
      {0, kNaN, 1000.0f, 30, kNaN, 999},       {1, kNaN, 1000.0f, 100, kNaN, 999},
      {0, 800.0f, kNaN, 30, kNaN, 999},        {1, 800.0f, kNaN, 100, kNaN, 999},
      {0, kInf, 1000.0f, 30, 1000.0f, 1000},   {1, kInf, 1000.0f, 30, 1000.0f, 999},
      {0, 3e38f, 1000.0f, 1, 1000.0f, 1000},   {0, -kInf, 1000.0f, 30, kNaN, 999},
      {0, 800.0f, kInf, 30, kNaN, 999},        {1, 800.0f, kInf, 30, 1.0f, 999},
      {1, 800.0f, 1e20f, 0xFFFFFFFFu, 1.0f, 999}, {1, 800.0f, -kInf, 30, kNaN, 999},
      {0, kInf, kInf, 30, 1503238528.0f, 0}, {1, 1e20f, 1e20f, 100, 1.0f, 999},
  };
  for (const auto& c : cases) {
    Enemy().m_dwMember = c.dwMember;
    CActData& actor = m_pActors->m_aOfficer[kEnemy];
    actor.m_Life.m_fLife = actor.m_Life.m_fLifePrev = c.fLife;
    actor.m_Life.m_fLifeMax = c.fMax;
    m_pState->m_Unit[kEnemyUnit].m_dwStrength = 999;
    battle_ai::DamageOfficerByPercent(kEnemy, c.dwPercent);
    const float fAfter = std::isnan(c.fAfter) ? c.fLife : c.fAfter;
    const auto where = ::testing::Message() << c.dwMember << " " << c.fLife << " " << c.fMax << " " << c.dwPercent;
    if (std::isnan(fAfter)) {
      EXPECT_TRUE(std::isnan(actor.m_Life.m_fLife)) << where;
    } else {
      EXPECT_EQ(actor.m_Life.m_fLife, fAfter) << where;
      EXPECT_EQ(actor.m_Life.m_fLifePrev, fAfter) << where;
    }
    EXPECT_EQ(m_pState->m_Unit[kEnemyUnit].m_dwStrength, c.dwStrength) << where;
  }
}

TEST_F(OfficerTakenOutTest, TimeUpHaltsTheComputerOfficersAndEndsTheBattleWithResult4) {
  battle_ai::OnBattleTimeUp();
  EXPECT_NE(GetGameModeState().GetSetRequests() & kGameModeFlagHaltAll, 0u);
  const auto event = Only();
  EXPECT_EQ(event.m_Header.m_dwId, 5999u);
  EXPECT_EQ(event.m_First, (std::vector<Words>{{170, 4}}));
}

// The battle state's calls (the wrappers, the event script's area move, the actors'
// notices) reaching the defeat through the registered AI services of a small battle.
// Officer 40 leads side 1's troop 1 from area 4, which side-area record 0 holds;
// officer 41 is one of its members.
class OfficerTakenOutServicesTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    OpenBattle();
    RegisterBattleAiServices(&m_Services);
    if (GetEventManager() == nullptr) {
      m_pManager = std::make_unique<CEventManager>();
      m_pManager->Init();
      SetEventManager(m_pManager.get());
    }
    CBattleState& state = State();
    m_dwUnit = state.m_Troop[1].m_Members.m_pElement[0];
    S_UNIT& unit = state.m_Unit[m_dwUnit];
    unit.m_dwAreaNode = 4;
    unit.m_byFlags = 0;
    for (uint32_t e : {40u, 41u}) {
      S_OFFICER_ENTRY& entry = state.m_OfficerEntry[e];
      entry.m_dwSide = 1;
      entry.m_dwUnit = m_dwUnit;
      entry.m_dwMember = e - 40;
      entry.m_dwUnitType = unit.m_dwUnitType;
      AppendUnitLink(&unit, &entry);
      CBattleActorDouble::S_ACTOR& actor = m_Actors.m_Actors[e];
      actor.m_vPos[0] = 8500.0f;
      actor.m_vPos[2] = 500.0f;
      actor.m_fLife = actor.m_fLifeMax = 100.0f;
    }
    unit.m_dwFirstMask = unit.m_dwSecondMask = 0x3;
    state.m_Troop[1].m_dwRole = 12;  // the item its leader carries
  }
  void TearDown() override {
    State().m_SideExtra[0].m_Nodes.Attach(nullptr, 0);
    if (m_pManager != nullptr) {
      m_pManager->EndBattle();
      SetEventManager(nullptr);
    }
    RegisterBattleAiServices(nullptr);
    AiBattleTest::TearDown();
  }
  uint32_t Run(const EventWords& words) {
    m_Code.assign(4, 0);
    m_Code.resize(4 + 4 * words.size());
    std::memcpy(m_Code.data() + 4, words.data(), 4 * words.size());
    return ExecuteEventAction(0, S_EVENT_CODE{m_Code.data(), static_cast<uint32_t>(m_Code.size())}, 4);
  }

  CBattleAiServices m_Services;
  CBattleActorDouble m_Actors;
  std::unique_ptr<CEventManager> m_pManager;
  std::vector<uint8_t> m_Code;
  uint32_t m_dwUnit = 300;
};

TEST_F(OfficerTakenOutServicesTest, TheEventScriptsAreaMoveTakesTheOfficersOutThroughTheServices) {
  uint8_t abyNodes[4];
  S_SIDE_EXTRA& extra = State().m_SideExtra[0];
  extra.m_Nodes.Attach(abyNodes, 4);
  extra.m_Nodes.Append(4);
  Run(EventAction(350, {0, 1}));
  EXPECT_EQ(State().m_Troop[1].m_dwRole, 20u) << "the leader's defeat took its troop's item";
  EXPECT_NE(State().m_Unit[m_dwUnit].m_byFlags & (1u << 1), 0) << "the unit lost its leader";
}

TEST_F(OfficerTakenOutServicesTest, TheActorsNoticesWithdrawAllButAPlayersCharacter) {
  State().m_OfficerEntry[41].m_byFlags = S_OFFICER_ENTRY::kFlagPlayerCharacter;
  EXPECT_FALSE(WithdrawOfficer(41));
  EXPECT_EQ(State().m_OfficerEntry[41].m_byFlags, S_OFFICER_ENTRY::kFlagPlayerCharacter);
  OnOfficerVanished(40);
  EXPECT_EQ(State().m_Troop[1].m_dwRole, 20u) << "withdrawn as defeated";
  EXPECT_NE(State().m_Unit[m_dwUnit].m_byFlags & (1u << 1), 0);
}

TEST_F(OfficerTakenOutServicesTest, TheBattleClocksTimeUpEndsTheBattleThroughTheServices) {
  const uint32_t dwBefore = GetEventManager()->GetListCount(CEventManager::kListNormal);
  OnBattleTimeUp();
  EXPECT_NE(GetGameModeState().GetSetRequests() & kGameModeFlagHaltAll, 0u);
  EXPECT_EQ(GetEventManager()->GetListCount(CEventManager::kListNormal), dwBefore + 1);
}

}  // namespace
