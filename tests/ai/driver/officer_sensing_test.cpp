#include "ai/driver/officer_sensing.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "ai/route/ai_geometry.h"
#include "ai/route/route_search.h"
#include "ai/side/attack_parties.h"
#include "battle/core/side_plan.h"
#include "battle/troops/player_info.h"
#include "tests/ai/driver/officer_action_fixture.h"
#include "tests/support/doubles/battle_actor_services_double.h"
#include "tests/support/doubles/battle_sound_services_double.h"

namespace officer_sensing_test {

using officer_action_test::Bit;
using officer_action_test::SeedDrawing;

constexpr uint32_t kSelf = 10;
constexpr int16_t kRidingMotion = 64;  // one of the motions that count as riding
constexpr float kOneDegree = 0.017453292f;

// Actor positions come from the fixture's actor world (the players' officers are
// found by their officer id).
class ActorPositions : public CBattleActorServicesDouble {
 public:
  explicit ActorPositions(CActWorld* pWorld) : m_pWorld(pWorld) {}
  bool GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) override {
    if (dwActor >= kOfficerAiCount) return false;
    const CActData& actor = m_pWorld->m_aOfficer[dwActor];
    for (int i = 0; i < 3; ++i) vPosition[i] = actor.m_vPos[i];
    return true;
  }
  CActWorld* m_pWorld;
};

// The fixture's battle with the officer under test (kSelf, side 0, troop 0) active, area
// nodes 0..3 in a row of cells, the players' records free, actor positions and voice
// lines answered by doubles. Player records and the troop records are put back after.
class OfficerSensingTest : public officer_action_test::OfficerActionTest {
 protected:
  void SetUp() override {
    OfficerActionTest::SetUp();
    if (HasFatalFailure()) return;
    m_pPositions = std::make_unique<ActorPositions>(m_pWorld.get());
    RegisterBattleActorServices(m_pPositions.get());
    RegisterBattleSoundServices(&m_Sound);
    m_dwSavedPlayerCount = GetPlayerInfo().m_dwPlayerCount;
    GetPlayerInfo().m_dwPlayerCount = 2;
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) {
      player.m_nOfficer = static_cast<int32_t>(kOfficerAiNoOfficer);
      player.m_nSide = 3;
    }
    for (uint32_t n = 0; n < 4; ++n) {
      m_pState->m_AreaNode[n].m_vPos[0] = 1000.0f * n + 500.0f;
      m_pState->m_AreaNode[n].m_vPos[2] = 500.0f;
      m_pState->m_AreaNode[n].m_nStatus = 0;
    }
    Activate(kSelf, 0, 10, 500.0f, 0.0f, 500.0f);
    Record(kSelf).m_nAreaId = 0;
    UnitAi(kSelf).m_byNode = 0;
  }
  void TearDown() override {
    for (S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) {
      player.m_nOfficer = static_cast<int32_t>(kOfficerAiNoOfficer);
      player.m_nSide = 3;
    }
    GetPlayerInfo().m_dwPlayerCount = m_dwSavedPlayerCount;
    RegisterBattleSoundServices(nullptr);
    RegisterBattleActorServices(nullptr);
    OfficerActionTest::TearDown();
  }

  void MakePlayer(uint32_t dwPlayer, uint32_t dwOfficer, uint32_t dwSide) {
    GetPlayerInfo().m_Player[dwPlayer].m_nOfficer = static_cast<int32_t>(dwOfficer);
    GetPlayerInfo().m_Player[dwPlayer].m_nSide = static_cast<int32_t>(dwSide);
  }
  void Ride(uint32_t dwId) { Actor(dwId).m_nMotion = kRidingMotion; }
  S_OFFICER_AI& Self() { return Record(kSelf); }

  std::unique_ptr<ActorPositions> m_pPositions;
  CBattleSoundRecordingDouble m_Sound;
  uint32_t m_dwSavedPlayerCount = 0;
};

// ---- kind, role, stance, group class ------------------------------------------------------

TEST_F(OfficerSensingTest, AiKindByUnitKindAndRiding) {
  struct Case {
    int32_t nKind;
    bool bRiding;
    uint8_t byAiKind;
  };
  const Case cases[] = {
      {21, true, 43}, {7, true, 35}, {7, false, 7},  {6, true, 34},   {8, true, 36},  {9, true, 37},
      {12, true, 38}, {14, true, 39}, {15, true, 40}, {18, true, 41}, {19, true, 42}, {5, true, 5},
      {33, false, 33}, {40, false, 0}, {34, true, 0}, {-1, false, 0}, {-1, true, 0}, {-7, false, 0},
  };
  for (const Case& c : cases) {
    SetKind(kSelf, c.nKind);
    Actor(kSelf).m_nMotion = c.bRiding ? kRidingMotion : 1;
    Self().m_nAiKind = 99;
    SenseAiKind(Self());
    EXPECT_EQ(Self().m_nAiKind, c.byAiKind) << "kind " << c.nKind << " riding " << c.bRiding;
  }
}

TEST_F(OfficerSensingTest, RoleByKindLifeAndPlayer) {
  struct Case {
    int32_t nKind;
    int32_t nClass;
    uint8_t byRole;
  };
  const Case cases[] = {
      {3, 0, 1},   {4, 0, 1},   {22, 0, 13}, {23, 0, 11}, {24, 0, 14}, {25, 0, 12}, {26, 0, 15},
      {27, 0, 16}, {28, 0, 17}, {29, 0, 3},  {30, 19, 8}, {30, 18, 2}, {31, 0, 4},  {32, 0, 5},
      {33, 0, 7},  {10, 0, 9},  {0, 0, 0},   {40, 0, 0},  {-5, 0, 0},
  };
  for (const Case& c : cases) {
    SetKind(kSelf, c.nKind);
    GetUnitTypeData(officer_action_test::kFirstTypeRow + kSelf)->m_nWord[S_UNIT_TYPE::kWordVariant] = c.nClass;
    SenseRole(Self());
    EXPECT_EQ(Self().m_nRole, c.byRole) << "kind " << c.nKind;
  }

  // Riding: close combat 10, any other kind 6.
  Ride(kSelf);
  SetKind(kSelf, 10);
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 10);
  SetKind(kSelf, 3);
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 6);

  // Life below 1 is role 18 whatever the kind (0.9 truncates to 0).
  Actor(kSelf).m_Life.m_fLife = 0.9f;
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 18);
  Actor(kSelf).m_Life.m_fLife = 1.0f;
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 6);
}

TEST_F(OfficerSensingTest, PlayersOwnOfficerRoleFollowsTheGameMode) {
  MakePlayer(1, kSelf, 0);
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 19) << "computer does not drive the players";
  GetGameModeState().SetFlagBits(kGameModeFlagDemo);
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 9) << "driven like any other close-combat officer";
  GetGameModeState().SetFlagBits(kGameModeFlagOpeningCamera);
  SenseRole(Self());
  EXPECT_EQ(Self().m_nRole, 18);
}

TEST_F(OfficerSensingTest, StanceAndGroupClassReadTheKindAfresh) {
  // A close-combat officer of kind 10: stance 1; kind 7: stance 2; kind 3: stance 0.
  SenseRole(Self());
  SenseStance(Self());
  SenseGroupClass(Self());
  EXPECT_EQ(Self().m_nStance, 1);
  EXPECT_EQ(Self().m_nGroupClass, 0);
  SetKind(kSelf, 7);
  SenseStance(Self());
  EXPECT_EQ(Self().m_nStance, 2);
  SetKind(kSelf, 3);
  SenseStance(Self());
  EXPECT_EQ(Self().m_nStance, 0);
  SetKind(kSelf, 24);
  SenseStance(Self());
  EXPECT_EQ(Self().m_nStance, 4);

  // Role rules: 2 gives stance 3 and class 1; 3 class 2; 13 class 5 and stance 4.
  SetKind(kSelf, 30);
  SenseRole(Self());
  SenseStance(Self());
  SenseGroupClass(Self());
  EXPECT_EQ(Self().m_nRole, 2);
  EXPECT_EQ(Self().m_nStance, 3);
  EXPECT_EQ(Self().m_nGroupClass, 1);
  Self().m_nRole = 13;
  SenseStance(Self());
  SenseGroupClass(Self());
  EXPECT_EQ(Self().m_nStance, 4);
  EXPECT_EQ(Self().m_nGroupClass, 5);

  // The troop's hold flags and its escort order.
  SetKind(kSelf, 10);
  SenseRole(Self());
  m_pState->m_Troop[0].m_wFlags2 = static_cast<uint16_t>(Bit(8) | Bit(7));
  SenseGroupClass(Self());
  EXPECT_EQ(Self().m_nGroupClass, 6);
  m_pState->m_Troop[0].m_wFlags2 = static_cast<uint16_t>(Bit(7));
  SenseGroupClass(Self());
  EXPECT_EQ(Self().m_nGroupClass, 7);
  TroopAi(0).m_dwTacticalOrder = 7;
  SenseStance(Self());
  SenseGroupClass(Self());
  EXPECT_EQ(Self().m_nStance, 4);
  EXPECT_EQ(Self().m_nGroupClass, 10);
}

// ---- level ------------------------------------------------------------------------------

TEST_F(OfficerSensingTest, LevelSumsDifficultyGameLevelTroopPlayerAndPower) {
  struct Case {
    const char* pName;
    int32_t nDifficulty;
    int32_t nGameLevel;
    uint32_t dwTroopClass;
    int8_t cPowerMode;
    bool bPlayerSide;
    uint8_t byLevel;
  };
  const Case cases[] = {
      {"hard, level 10, class 4", 4, 10, 4, 0, false, 17},
      {"the same on a player's side", 4, 10, 4, 0, true, 13},
      {"31.33 truncates to 31", 4, 26, 4, 3, false, 31},  // 9 + 13 + 3 + 1/3 + 6
      {"30.33 truncates to 30", 4, 24, 4, 3, false, 30},  // 9 + 12 + 3 + 1/3 + 6
      {"-0.5 gives 0", 0, 1, 0, 4, false, 0},            // 1 + 0.5 - 3 + 1
      {"above 31 is 31", 4, 60, 4, 0, false, 31},
      {"difficulty above 4 counts as 4", 9, 10, 4, 0, false, 17},
      {"difficulty below 0 counts as 0", -3, 10, 2, 0, false, 6},
      {"class above 4 counts as 4", 4, 10, 12, 0, false, 17},
      {"a negative game level is a large one", 0, -1, 0, 0, false, 31},
  };
  CGameModeState& mode = GetGameModeState();
  const int32_t nSavedLevel = mode.m_nLevel;
  for (const Case& c : cases) {
    mode.m_nDifficulty = c.nDifficulty;
    mode.m_nLevel = c.nGameLevel;
    m_pState->m_Troop[0].m_dwLevel = c.dwTroopClass;
    Actor(kSelf).m_cPowerMode = c.cPowerMode;
    Actor(kSelf).m_Charge.m_cCharge = 0;
    if (c.nGameLevel == 26 || c.nGameLevel == 24) {
      // A player far away whose actor holds charge level 1 adds 1/3.
      Activate(20, 1, 10, 50000.0f, 0.0f, 50000.0f);
      Actor(20).m_Charge.m_cCharge = 1;
      MakePlayer(0, 20, 1);
    }
    MakePlayer(1, kOfficerAiNoOfficer, c.bPlayerSide ? 0 : 3);
    SenseLevel(Self());
    EXPECT_EQ(Self().m_nLevel, c.byLevel) << c.pName;
    MakePlayer(0, kOfficerAiNoOfficer, 3);
  }
  mode.m_nLevel = nSavedLevel;
}

TEST_F(OfficerSensingTest, LevelTakesTheNearestPlayersChargeAndTopsAPlayersUnit) {
  CGameModeState& mode = GetGameModeState();
  const int32_t nSavedLevel = mode.m_nLevel;
  mode.m_nDifficulty = 2;
  mode.m_nLevel = 0;
  m_pState->m_Troop[0].m_dwLevel = 2;  // 5 + 0 + 0 = 5 before the players
  Activate(20, 1, 10, 3000.0f, 0.0f, 500.0f);
  Activate(21, 1, 10, 900.0f, 0.0f, 500.0f);
  Actor(20).m_Charge.m_cCharge = 0;
  Actor(21).m_Charge.m_cCharge = 3;
  MakePlayer(0, 20, 1);
  MakePlayer(1, 21, 1);
  SenseLevel(Self());
  EXPECT_EQ(Self().m_nLevel, 6) << "player 2 stands nearer: 5 + 3 / 3";
  Place(21, 9000.0f, 0.0f, 500.0f);
  SenseLevel(Self());
  EXPECT_EQ(Self().m_nLevel, 5);

  Self().m_dwFlags |= kOfficerAiPlayerUnit;
  SenseLevel(Self());
  EXPECT_EQ(Self().m_nLevel, 5) << "a player's unit under player control is levelled like the rest";
  mode.SetFlagBits(kGameModeFlagDemo);
  SenseLevel(Self());
  EXPECT_EQ(Self().m_nLevel, 31);
  mode.m_nLevel = nSavedLevel;
}

// ---- the surroundings --------------------------------------------------------------------

TEST_F(OfficerSensingTest, OwnHorseTakesKeepsOrLetsGo) {
  CActHorse& horse = m_pWorld->m_aHorse[4];
  horse.m_bActive = 1;
  horse.m_nHorseNumber = 20;
  m_pState->m_OfficerEntry[kSelf].m_dwUnitType = 20;  // a named officer's type
  m_SavedTypes.try_emplace(20, *GetUnitTypeData(20));
  GetUnitTypeData(20)->m_nWord[S_UNIT_TYPE::kWordKind] = 10;

  SenseOwnHorse(Self());
  EXPECT_EQ(Self().m_nHorse, 4);
  EXPECT_EQ(HorseAi(4).m_nOwner, kSelf);

  // Kept while the horse is in use and its owner is the officer.
  SenseOwnHorse(Self());
  EXPECT_EQ(Self().m_nHorse, 4);
  // Another officer took it: let go.
  HorseAi(4).m_nOwner = 3;
  SenseOwnHorse(Self());
  EXPECT_EQ(Self().m_nHorse, kOfficerAiNoHorse);
  EXPECT_EQ(HorseAi(4).m_nOwner, 3u);

  // Riding its own horse: the horse is the officer's, its player count cleared.
  Ride(kSelf);
  Actor(kSelf).m_pMount = &horse;
  HorseAi(4).m_nPlayerNearSeconds = 7;
  SenseOwnHorse(Self());
  EXPECT_EQ(Self().m_nHorse, 4);
  EXPECT_EQ(HorseAi(4).m_nOwner, kSelf);
  EXPECT_EQ(HorseAi(4).m_nPlayerNearSeconds, 0);
  Actor(kSelf).m_pMount = nullptr;
}

TEST_F(OfficerSensingTest, RouteBlockedBit24StaysWhileBit23ClearsAtTheNextOpenThink) {
  TroopAi(0).m_dwMoveState = 9;
  // The goal area without a base site: blocked.
  UnitAi(kSelf).m_byMoveGoalNode = 1;
  m_pState->m_AreaNode[1].m_byBaseSlot = 24;
  SenseRouteState(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0);
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiRouteBlocked2) != 0);

  // The officer stands in its goal area, which has a base site: the way is open.
  UnitAi(kSelf).m_byMoveGoalNode = 0;
  m_pState->m_AreaNode[0].m_byBaseSlot = 3;
  SenseRouteState(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0);
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiRouteBlocked2) != 0);

  // Siege kinds count as blocked at once; other troop modes leave bit 23 clear.
  SetKind(kSelf, 25);
  SenseRouteState(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0);
  TroopAi(0).m_dwMoveState = 0;
  SenseRouteState(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0);
}

TEST_F(OfficerSensingTest, RouteToGoalTakesTheNeighbourNearerTheGoal) {
  // Nodes 1 - 2 - 3 in a row (usable links), the officer in 1; the goal 3 has a base
  // site. Without a route search there is no row: blocked. With one, the step goes to
  // 2, and a flag-1 link on the way blocks it.
  auto link = [this](uint8_t a, uint8_t b, uint8_t byFlag) {
    m_pState->m_AreaNode[a].m_Link[0] = {b, byFlag, 2};
    m_pState->m_AreaNode[b].m_Link[1] = {a, byFlag, 2};
  };
  link(1, 2, 2);
  link(2, 3, 2);
  for (uint32_t n = 1; n < 4; ++n) {
    for (auto& row : m_pState->m_AreaNode[n].m_wRoute) row[3] = static_cast<uint16_t>((3 - n) * 1000);
  }
  Self().m_nAreaId = 1;
  UnitAi(kSelf).m_byNode = 1;
  TroopAi(0).m_dwMoveState = 9;
  UnitAi(kSelf).m_byMoveGoalNode = 3;
  m_pState->m_AreaNode[3].m_byBaseSlot = 5;

  CRouteSearch* pSaved = g_pRouteSearch;
  g_pRouteSearch = nullptr;
  SenseRouteState(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0) << "no route rows";

  CRouteSearch search;
  search.m_byNextOpenSource = kRouteSearchDone;
  search.m_byNextAllSource = kRouteSearchDone;
  search.m_byPublished = 1;
  g_pRouteSearch = &search;
  SenseRouteState(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0);

  link(1, 2, 1);  // still usable, but a passage closed off
  SenseRouteState(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiRouteBlocked1) != 0);
  g_pRouteSearch = pSaved;
}

TEST_F(OfficerSensingTest, StoredAreaCellIsLetGoOnceReachedOrOffTheArea) {
  m_pState->m_AreaCell[AreaCellIndex({1, 0})].m_byDefaultNode = 0;
  Self().m_dwFlags |= kOfficerAiStoredAreaCell;
  Self().m_nStoredCell[0] = 1;
  Self().m_nStoredCell[1] = 0;
  SenseStoredCells(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiStoredAreaCell) != 0) << "cell (1, 0) of the own area";
  m_pState->m_AreaCell[AreaCellIndex({1, 0})].m_byDefaultNode = 1;
  SenseStoredCells(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiStoredAreaCell) != 0) << "cell of another area";
  m_pState->m_AreaCell[AreaCellIndex({0, 0})].m_byDefaultNode = 0;
  Self().m_dwFlags |= kOfficerAiStoredAreaCell;
  Self().m_nStoredCell[0] = 0;
  SenseStoredCells(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiStoredAreaCell) != 0) << "reached";
}

TEST_F(OfficerSensingTest, AlertSetsParameterSetBPowerModeAndCalls) {
  S_STANDOFF_HEADER& header = Parties().m_Header;
  header.m_nState = kStandoffRing;
  header.m_nAreaId = 0;
  header.m_vPos[0] = 1500.0f;
  header.m_vPos[2] = 500.0f;
  header.m_dwStartFrame = 100;
  header.m_byCooldown = 0;
  header.m_byFinished = 0;
  m_dwFrame = 400;
  Self().m_nStance = 1;

  SenseAlert(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiParameterSetB) != 0);
  ASSERT_EQ(m_Sound.m_Voices.size(), 1u);
  EXPECT_EQ(m_Sound.m_Voices[0].dwActor, kSelf);
  EXPECT_EQ(m_Sound.m_Voices[0].dwSituation, 12u);
  EXPECT_EQ(m_Sound.m_Voices[0].fVolume, 1.0f);
  EXPECT_EQ(header.m_byCooldown, kStandoffCooldownFrames);

  // In range while the stand-off runs: power mode 1; troop flags 10..12 keep it.
  SenseAlert(Self());
  EXPECT_EQ(Actor(kSelf).m_cPowerMode, 1);

  // Out of range (3200 and more): set B and power mode go.
  Place(kSelf, 4800.0f, 0.0f, 500.0f);
  SenseAlert(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiParameterSetB) != 0);
  EXPECT_EQ(Actor(kSelf).m_cPowerMode, 0);

  // Back in, the stand-off closed: set B goes again; with the alerted player's officer
  // away from the point, the second call.
  Place(kSelf, 1000.0f, 0.0f, 500.0f);
  header.m_byCooldown = 0;
  m_dwFrame = 1000;
  SenseAlert(Self());
  ASSERT_TRUE((Self().m_dwFlags & kOfficerAiParameterSetB) != 0);
  EXPECT_EQ(m_Sound.m_Voices.size(), 1u) << "more than 300 frames after the alert: no call";
  Activate(30, 1, 10, 9000.0f, 0.0f, 500.0f);
  Record(30).m_dwFlags |= kOfficerAiAwayFromAlertPoint;
  header.m_nFocusOfficer = 30;
  header.m_byFinished = 1;
  SenseAlert(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiParameterSetB) != 0);
  ASSERT_EQ(m_Sound.m_Voices.size(), 2u);
  EXPECT_EQ(m_Sound.m_Voices[1].dwSituation, 13u);
}

TEST_F(OfficerSensingTest, AlertLeavesTheTroopsPowerModeAlone) {
  S_STANDOFF_HEADER& header = Parties().m_Header;
  header.m_nState = kStandoffLine;
  header.m_nAreaId = 0;
  header.m_vPos[0] = 500.0f;
  Self().m_nStance = 1;
  Self().m_dwFlags |= kOfficerAiParameterSetB;
  m_pState->m_Troop[0].m_wFlags = static_cast<uint16_t>(Bit(11));
  SenseAlert(Self());
  EXPECT_EQ(Actor(kSelf).m_cPowerMode, 0);
  Actor(kSelf).m_cPowerMode = 1;
  header.m_nState = kStandoffIdle;
  SenseAlert(Self());
  EXPECT_EQ(Actor(kSelf).m_cPowerMode, 1);
}

TEST_F(OfficerSensingTest, ChangedPlanSideClearsSlot2OnlyWhenItsStoredSideDiffers) {
  UnitAi(kSelf).m_bySidePlan = 1;
  Self().m_nGroupClass = 0;
  Self().m_nTarget[2] = (1 << 16) | (3 << 8) | 4;  // plan side 1, kind 3, slot 4
  SensePlanSide(Self());
  EXPECT_EQ(Self().m_nPlanSide, 1);
  EXPECT_EQ(Self().m_nTarget[2], (1 << 16) | (3 << 8) | 4);
  UnitAi(kSelf).m_bySidePlan = 2;
  SensePlanSide(Self());
  EXPECT_EQ(Self().m_nPlanSide, 2);
  EXPECT_EQ(Self().m_nTarget[2], -1);

  // No plan: the side becomes 3 and power mode 4 drops to 0.
  UnitAi(kSelf).m_bySidePlan = 3;
  Actor(kSelf).m_cPowerMode = 4;
  SensePlanSide(Self());
  EXPECT_EQ(Self().m_nPlanSide, kOfficerAiNoPlanSide);
  EXPECT_EQ(Actor(kSelf).m_cPowerMode, 0);
}

TEST_F(OfficerSensingTest, PlanHomeAndThePlanOwnersPowerMode) {
  S_SIDE_PLAN& plan = m_pState->m_SidePlan[1];
  plan.m_nSide = 0;
  plan.m_nAttacker = 0;  // the defending side
  plan.m_nState = S_SIDE_PLAN::kStateFinished;
  SetKind(kSelf, 3);  // not close combat
  Self().m_nPlanSide = 1;
  Self().m_nGroupClass = 0;
  UnitAi(kSelf).m_byPlanRole = 2;
  UnitAi(kSelf).m_bySidePlan = 1;
  SensePlanSide(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiPlanHome) != 0);
  EXPECT_EQ(Actor(kSelf).m_cPowerMode, 4);
  EXPECT_EQ(Self().m_nPlanSide, 1);
}

TEST_F(OfficerSensingTest, EscortChargeTakesTheFirstFitOfficerAfterTheDrawnStart) {
  Self().m_nRole = 2;
  m_pState->m_Troop[0].m_dwLevel = 4;  // chance 100
  for (uint32_t id : {40u, 41u, 60u}) {
    Activate(id, 0, 10, 900.0f, 0.0f, 500.0f);
    Record(id).m_nAreaId = 0;
  }
  Place(41, 5000.0f, 0.0f, 500.0f);  // too far
  // A seed drawing a pass (80 or more), a chance below 100 and start 40: the first
  // tried is 41 (too far), then 60.
  uint32_t dwFound = 0;
  for (uint32_t s = 1; dwFound == 0; ++s) {
    SetRandomSeed(s);
    const uint32_t a = DrawRandom() % 100, b = DrawRandom() % 100, c = DrawRandom() % 150;
    if (a >= 80 && b < 100 && c == 40) dwFound = s;
  }
  SetRandomSeed(dwFound);
  SenseEscortSlot(Self());
  EXPECT_EQ(Self().m_nOfficer[0], 60);
  EXPECT_EQ(officer_action_test::DrawsBetween(dwFound, GetRandomSeed()), 3);

  // The slot holds the next think (no draw) while the escorted officer stays fit.
  const uint32_t dwBefore = GetRandomSeed();
  SenseEscortSlot(Self());
  EXPECT_EQ(Self().m_nOfficer[0], 60);
  EXPECT_EQ(GetRandomSeed(), dwBefore);
  // A far officer is dropped.
  Place(60, 4000.0f, 0.0f, 500.0f);
  SenseEscortSlot(Self());
  EXPECT_EQ(Self().m_nOfficer[0], static_cast<int32_t>(kOfficerAiNoOfficer));
}

TEST_F(OfficerSensingTest, RecruitEscortsGivesTheNearestOwnAndOtherSideCandidates) {
  Self().m_nRole = 11;
  Self().m_nGroupClass = 4;  // busy; another side's escort needs task 0
  Self().m_nPlanSide = 1;
  SetKind(kSelf, 23);
  // Ungrouped support officers (group class 0, not close combat) of the same plan side.
  const struct {
    uint32_t dwId, dwSide;
    float fX;
    uint8_t byTask;
  } others[] = {{50, 0, 3000.0f, 6}, {51, 0, 1500.0f, 6}, {52, 2, 2500.0f, 0}, {53, 2, 900.0f, 1}};
  for (const auto& o : others) {
    Activate(o.dwId, o.dwSide, 3, o.fX, 0.0f, 500.0f);
    Record(o.dwId).m_nAreaId = 0;
    Record(o.dwId).m_nGroupClass = 0;
    Record(o.dwId).m_nPlanSide = 1;
    UnitAi(o.dwId).m_byPlanRole = o.byTask;
  }
  const uint32_t dwSeed = SeedDrawing(80);
  SetRandomSeed(dwSeed);
  RecruitEscorts(Self());
  EXPECT_EQ(officer_action_test::DrawsBetween(dwSeed, GetRandomSeed()), 1);
  EXPECT_EQ(Record(51).m_nOfficer[0], static_cast<int32_t>(kSelf)) << "nearest of the own side";
  EXPECT_EQ(Record(50).m_nOfficer[0], static_cast<int32_t>(kOfficerAiNoOfficer));
  EXPECT_EQ(Record(52).m_nOfficer[0], static_cast<int32_t>(kSelf)) << "other side with the matching task";
  EXPECT_EQ(Record(53).m_nOfficer[0], static_cast<int32_t>(kOfficerAiNoOfficer)) << "task 1 escorts class 8";

  // A draw below 80 recruits nobody.
  Record(50).m_nOfficer[0] = static_cast<int32_t>(kOfficerAiNoOfficer);
  Record(51).m_nOfficer[0] = static_cast<int32_t>(kOfficerAiNoOfficer);
  SetRandomSeed(SeedDrawing(79));
  RecruitEscorts(Self());
  EXPECT_EQ(Record(51).m_nOfficer[0], static_cast<int32_t>(kOfficerAiNoOfficer));
}

TEST_F(OfficerSensingTest, TargetOfficerIsKeptWhileAThreatAndPickedOnADrawOf90) {
  Activate(70, 1, 10, 2000.0f, 0.0f, 500.0f);
  Activate(71, 1, 10, 2500.0f, 0.0f, 500.0f);
  Self().m_nOfficer[1] = 71;
  SenseTargetOfficer(Self());
  EXPECT_EQ(Self().m_nOfficer[1], 71);
  Place(71, 20000.0f, 0.0f, 500.0f);
  SetRandomSeed(SeedDrawing(89));
  SenseTargetOfficer(Self());
  EXPECT_EQ(Self().m_nOfficer[1], static_cast<int32_t>(kOfficerAiNoOfficer)) << "dropped, draw below 90";
  SetRandomSeed(SeedDrawing(90));
  SenseTargetOfficer(Self());
  EXPECT_EQ(Self().m_nOfficer[1], 70);

  // Set B wants a threat in set B with stance 1.
  Self().m_dwFlags |= kOfficerAiParameterSetB;
  SenseTargetOfficer(Self());
  EXPECT_EQ(Self().m_nOfficer[1], static_cast<int32_t>(kOfficerAiNoOfficer));
  Record(70).m_dwFlags |= kOfficerAiParameterSetB;
  Record(70).m_nStance = 1;
  SetRandomSeed(SeedDrawing(95));
  SenseTargetOfficer(Self());
  EXPECT_EQ(Self().m_nOfficer[1], 70);

  // Timed mode: no target officer.
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  SenseTargetOfficer(Self());
  EXPECT_EQ(Self().m_nOfficer[1], static_cast<int32_t>(kOfficerAiNoOfficer));
}

TEST_F(OfficerSensingTest, NearestPlayerSlotIs150WithoutAPlayer) {
  Self().m_nOfficer[2] = 5;
  SenseNearestPlayer(Self());
  EXPECT_EQ(Self().m_nOfficer[2], static_cast<int32_t>(kOfficerAiNoOfficer));
  Activate(80, 1, 10, 7000.0f, 0.0f, 500.0f);
  Activate(81, 1, 10, 3000.0f, 0.0f, 500.0f);
  MakePlayer(0, 80, 1);
  MakePlayer(1, 81, 1);
  SenseNearestPlayer(Self());
  EXPECT_EQ(Self().m_nOfficer[2], 81);
}

TEST_F(OfficerSensingTest, LinedUpNeedsTwoOthersFacingHeading0UnlessOneIsLinedUp) {
  GetGameModeState().SetFlagBits(kGameModeFlagChallenge);
  auto wander = [this](uint32_t id, float fFacing) {
    Activate(id, 0, 10, 500.0f, 0.0f, 500.0f, fFacing);
    Record(id).m_nAction = 35;
    Record(id).m_nActionParam = 2;
  };
  wander(kSelf, 0.5f * kOneDegree);
  wander(90, -0.9f * kOneDegree);
  wander(91, 1.5f * kOneDegree);  // off by more than 1 degree
  SenseLinedUp(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiLinedUp) != 0) << "one other faces 0";
  wander(92, 0.0f);
  Record(92).m_nActionParam = 3;  // another group
  SenseLinedUp(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiLinedUp) != 0);
  Record(92).m_nActionParam = 2;
  SenseLinedUp(Self());
  EXPECT_TRUE((Self().m_dwFlags & kOfficerAiLinedUp) != 0);

  // One already lined up is enough; the officer itself must face 0.
  wander(93, 2.0f);
  Record(91).m_dwFlags |= kOfficerAiLinedUp;
  SenseLinedUp(Record(93));
  EXPECT_FALSE((Record(93).m_dwFlags & kOfficerAiLinedUp) != 0);
  Record(93).m_fFacing = 0.0f;
  Record(92).m_nActionParam = 3;
  Record(90).m_nActionParam = 3;
  SenseLinedUp(Record(93));
  EXPECT_TRUE((Record(93).m_dwFlags & kOfficerAiLinedUp) != 0);
}

// Each step draws as often as its rules say: over 1,000 thinks of an escort (role 2)
// without fit officers and without targets, the escort charge draws once, twice when
// the first passes, three times when both pass, and the target pick once, twice when
// its draw passes.
TEST_F(OfficerSensingTest, SurroundingsDrawExactlyAsTheirStepsSay) {
  m_pState->m_Troop[0].m_dwLevel = 2;  // escort chance 50
  SetKind(kSelf, 30);
  GetUnitTypeData(officer_action_test::kFirstTypeRow + kSelf)->m_nWord[S_UNIT_TYPE::kWordVariant] = 0;
  SetRandomSeed(777);
  uint32_t dwModel = 777;
  auto modelDraw = [&dwModel]() {
    dwModel = dwModel * 1103515245u + 12345u;
    return dwModel >> 16;
  };
  for (int think = 0; think < 1000; ++think) {
    SenseRole(Self());
    SenseStance(Self());
    SenseGroupClass(Self());
    SenseSurroundings(Self());
    // The escort charge.
    if (modelDraw() % 100 >= 80 && modelDraw() % 100 < 50) (void)modelDraw();
    // The target pick.
    if (modelDraw() % 100 >= 90) (void)modelDraw();
    ASSERT_EQ(GetRandomSeed(), dwModel) << "think " << think;
  }
  EXPECT_EQ(Self().m_nRole, 2);
  EXPECT_EQ(Self().m_nOfficer[0], static_cast<int32_t>(kOfficerAiNoOfficer));
  EXPECT_EQ(Self().m_nOfficer[1], static_cast<int32_t>(kOfficerAiNoOfficer));
}

}  // namespace officer_sensing_test

namespace officer_sensing_test {

TEST_F(OfficerSensingTest, WaterHeadingOnlyInWaterAreasAndFloorsWithoutAStage) {
  // Outside a water area: no heading.
  Self().m_fWaterHeading = 1.0f;
  SenseWaterHeading(Self());
  EXPECT_EQ(Self().m_fWaterHeading, kAiNoHeading);
  // In a status-3 area an actor out of the water leaves the heading as it was.
  m_pState->m_AreaNode[0].m_nStatus = 3;
  Self().m_fWaterHeading = 1.0f;
  Actor(kSelf).m_fWaterHeight = 0.0f;
  SenseWaterHeading(Self());
  EXPECT_EQ(Self().m_fWaterHeading, 1.0f);
  // No area at all.
  Self().m_nAreaId = kOfficerAiNoArea;
  SenseWaterHeading(Self());
  EXPECT_EQ(Self().m_fWaterHeading, kAiNoHeading);

  // Without a stage there is no gimmick floor under anyone.
  Self().m_dwFlags |= kOfficerAiOnGimmickFloor;
  SenseFooting(Self());
  EXPECT_FALSE((Self().m_dwFlags & kOfficerAiOnGimmickFloor) != 0);
}

}  // namespace officer_sensing_test
