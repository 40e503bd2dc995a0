// The base's once-a-second task: who stands inside, the capture and who wins it, the
// value's regeneration, the garrison's clearing and rebuilding, the repair troop, the
// base effect and the base's item.
#include "ai/rules/base_task.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "actor/battle_actor_services_impl.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "app/core/game_random.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/services/battle_stage_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "ai/unit/troop_setup.h"
#include "tests/ai/unit/refill_fixture.h"
#include "tests/battle/services/battle_stage_double.h"

namespace ai_test {
namespace {

constexpr uint32_t kTaskBase = 2;
constexpr uint32_t kTaskGarrison = kFirstBaseTroop + kTaskBase;
constexpr uint32_t kTaskNode = 4;     // the base's area node
constexpr uint32_t kOutsideNode = 5;  // next to it, no base
constexpr uint32_t kNamedType = 7;    // a named officer's unit type

// Base 2 of kind 1 (value 15) on node 4, held by side 0, its garrison (troop 62) of one
// full member of four soldiers. Side 0 fights sides 1 and 2; sides 1 and 2 fight side
// 0 and not each other; all three take part.
class BaseTaskTest : public RefillTest {
 protected:
  void SetUp() override {
    RefillTest::SetUp();
    CBattleState& state = State();
    state.m_AreaNode[kTaskNode].m_byBaseIndex = kTaskBase;
    state.m_Side[0].m_dwHostileMask = 0b110;
    state.m_Side[1].m_dwHostileMask = 0b001;
    state.m_Side[2].m_dwHostileMask = 0b001;
    state.m_Side[2].m_dwArmy = 4;
    S_BASE& base = Base();
    base.m_dwIndex = kTaskBase;
    base.m_dwSide = 0;
    base.m_dwKind = 0;
    base.m_dwPlaceKind = 1;
    base.m_dwPlaceNode = kTaskNode;
    base.m_nValue = 15;
    S_TROOP& garrison = MakeTroop(kTaskGarrison, 0, 8500.0f, 500.0f);
    TroopRespawnMax(garrison) = 4;
    AddMember(kTaskGarrison, kJobFour, 8500.0f, 500.0f, kTaskNode);
    // The side lists hold the troops the set-up made; the tests' troops join them.
    for (uint32_t s = 0; s < kSideCount; ++s) state.m_Side[s].m_TroopList.Clear();
  }

  static S_BASE& Base() { return State().m_Base[kTaskBase]; }

  // Troop t of the side in its troop list, led by a named officer standing on the node.
  static S_TROOP& Named(uint32_t dwTroop, uint32_t dwSide, uint32_t dwNode) {
    S_TROOP& troop = MakeTroop(dwTroop, dwSide, 8500.0f, 500.0f);
    troop.m_dwUnitType = kNamedType;
    AddMember(dwTroop, kJobFour, 8500.0f, 500.0f, dwNode);
    State().m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(dwTroop));
    return troop;
  }
  // The base's strength reads 0: no value left and nothing else counts.
  static void Exhaust() { Base().m_nValue = -4; }

  static void Player(uint32_t p, uint32_t dwSide, uint32_t dwUnit) {
    CPlayerInfo& info = GetPlayerInfo();
    info.m_dwPlayerCount = std::max(info.m_dwPlayerCount, p + 1);
    info.m_Player[p].m_nSide = static_cast<int32_t>(dwSide);
    info.m_Player[p].m_nHomeSide = static_cast<int32_t>(dwSide);
    info.m_Player[p].m_nUnit = static_cast<int32_t>(dwUnit);
  }
};

// Named leaders count for their side when they stand in the base; a troop's base of
// residence follows its leader into its own side's base and out again once no member
// stands there; out of play it is cleared, a hostile base is never a residence.
TEST_F(BaseTaskTest, NamedTroopsInsideAreCountedAndTheirResidenceFollowsThem) {
  S_TROOP& own = Named(20, 0, kTaskNode);
  S_TROOP& rival = Named(21, 1, kTaskNode);
  S_TROOP& plain = Named(22, 1, kTaskNode);
  plain.m_dwUnitType = 340;  // not a named officer
  Named(23, 1, kOutsideNode);

  BASE_SIDE_COUNTS counts{9, 9, 9};
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(counts[0], 1u);
  EXPECT_EQ(counts[1], 1u) << "the plain troop and the one outside do not count";
  EXPECT_EQ(counts[2], 0u);
  EXPECT_EQ(own.m_dwBase, kTaskBase);
  EXPECT_EQ(rival.m_dwBase, kBaseCount) << "a hostile base is not a residence";

  // The leader walks out while another member stays: still resident; then all gone.
  const uint32_t dwSecond = AddMember(20, kJobFour, 8500.0f, 500.0f, kTaskNode);
  Unit(own.m_Members.m_pElement[0]).m_dwAreaNode = kOutsideNode;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(counts[0], 0u);
  EXPECT_EQ(own.m_dwBase, kTaskBase);
  Unit(dwSecond).m_dwAreaNode = kOutsideNode;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(own.m_dwBase, kBaseCount);

  // A residence in a base that changed hands is given up; out of play clears it.
  own.m_dwBase = kTaskBase;
  Base().m_dwSide = 1;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(own.m_dwBase, kBaseCount);
  rival.m_dwBase = 7;
  rival.m_wFlags = 1u << 2;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(rival.m_dwBase, kBaseCount);
  EXPECT_EQ(counts[1], 0u);

  // A side without an army takes no part.
  Named(24, 2, kTaskNode);
  State().m_Side[2].m_dwArmy = 17;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(counts[2], 0u);
}

// Strength 0 with a hostile named officer inside: the base goes to that side at its
// kind's value, waits for a new garrison, the old owner loses 25 strength, the old
// garrison stops and the troops resident change; with strength left, or with only
// friends inside, nothing happens. A deficit is paid from the value first.
TEST_F(BaseTaskTest, StrengthZeroWithHostileOfficersInsideHandsTheBaseOver) {
  S_TROOP& resident = Named(20, 0, kOutsideNode);
  resident.m_dwBase = kTaskBase;
  resident.m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;  // counts 1 for the strength
  S_TROOP& attacker = Named(21, 1, kTaskNode);
  State().m_Side[0].m_dwStrength = 300;

  BASE_SIDE_COUNTS counts{0, 1, 0};
  Base().m_nValue = 0;
  BaseCaptureStep(kTaskBase, counts);
  EXPECT_EQ(Base().m_dwSide, 0u) << "the resident player's troop keeps the strength at 1";
  resident.m_dwBase = kBaseCount;

  // The garrison lost three of its four soldiers: a deficit of 3 over a value of 0.
  Unit(State().m_Troop[kTaskGarrison].m_Members.m_pElement[0]).m_dwWord8 = 1;
  BaseCaptureStep(kTaskBase, BASE_SIDE_COUNTS{1, 0, 0});
  EXPECT_EQ(Base().m_dwSide, 0u) << "only friends inside";
  EXPECT_EQ(Base().m_nValue, 3) << "the deficit was paid from the value";

  S_TROOP& away = Named(25, 0, kOutsideNode);
  away.m_wFlags = 1u << 2;  // out of play: adds nothing, still resident
  away.m_dwBase = kTaskBase;
  BaseCaptureStep(kTaskBase, counts);
  EXPECT_EQ(Base().m_dwSide, 1u);
  EXPECT_EQ(away.m_dwBase, kBaseCount) << "the old owner's troops no longer reside there";
  EXPECT_EQ(Base().m_dwKind, 1u) << "captured, waiting for a new garrison";
  EXPECT_EQ(Base().m_nValue, 15);
  EXPECT_EQ(Base().m_Gauge3.m_dwValue, 30u) << "the officer-clear countdown starts";
  EXPECT_EQ(State().m_Side[0].m_dwStrength, 275u);
  EXPECT_NE(State().m_Troop[kTaskGarrison].m_wFlags & S_TROOP::kFlagHalted, 0);
  EXPECT_EQ(attacker.m_dwBase, kTaskBase) << "the winners on the node reside there";
}

// Two rival sides inside, 3 and 1 of their troops on the base's node, no player: one
// draw mod 4 decides, the first side winning on 0-2. A player standing there wins it
// for his side whatever the draw.
TEST_F(BaseTaskTest, TwoRivalsShareTheDrawByTheirTroopsAndAPlayerDecides) {
  for (uint32_t t : {20u, 21u, 22u}) Named(t, 1, kTaskNode);
  Named(23, 2, kTaskNode);
  const BASE_SIDE_COUNTS counts{0, 3, 1};
  uint32_t dwFirstWins = 0;
  constexpr uint32_t kSeeds = 200;
  for (uint32_t s = 0; s < kSeeds; ++s) {
    Base().m_dwSide = 0;
    Base().m_dwKind = 0;
    Exhaust();
    SetRandomSeed(s);
    const uint32_t r = ((s * 1103515245u + 12345u) >> 16) % 4;
    BaseCaptureStep(kTaskBase, counts);
    EXPECT_EQ(Base().m_dwSide, r < 3 ? 1u : 2u) << "seed " << s;
    dwFirstWins += Base().m_dwSide == 1 ? 1 : 0;
  }
  EXPECT_NEAR(static_cast<double>(dwFirstWins) / kSeeds, 0.75, 0.08);

  // Player 0 of side 2 stands in the base: side 2 whatever the draw.
  const uint32_t dwPlayerUnit = State().m_Troop[23].m_Members.m_pElement[0];
  Player(0, 2, dwPlayerUnit);
  for (uint32_t s = 0; s < 20; ++s) {
    Base().m_dwSide = 0;
    Exhaust();
    SetRandomSeed(s);
    BaseCaptureStep(kTaskBase, counts);
    EXPECT_EQ(Base().m_dwSide, 2u) << "seed " << s;
  }
  // Player 1 of side 1 there as well: the first side's player comes first.
  Player(1, 1, State().m_Troop[20].m_Members.m_pElement[0]);
  Base().m_dwSide = 0;
  Exhaust();
  BaseCaptureStep(kTaskBase, counts);
  EXPECT_EQ(Base().m_dwSide, 1u);
}

// A held base without rivals inside regains 1 a second up to its kind's value; rivals
// inside or a capture stop it. From 100 up, the garrison's special fighter (a member
// of kind 17 without an officer) becomes the form's base fighter.
TEST_F(BaseTaskTest, RegenerationStopsAtTheKindValueAndForRivals) {
  Base().m_nValue = 13;
  BaseRegenStep(BASE_SIDE_COUNTS{2, 0, 0}, kTaskBase);
  EXPECT_EQ(Base().m_nValue, 14);
  BaseRegenStep(BASE_SIDE_COUNTS{0, 0, 0}, kTaskBase);
  BaseRegenStep(BASE_SIDE_COUNTS{0, 0, 0}, kTaskBase);
  EXPECT_EQ(Base().m_nValue, 15) << "kind 1 stops at 15";
  Base().m_nValue = 10;
  BaseRegenStep(BASE_SIDE_COUNTS{0, 1, 0}, kTaskBase);
  EXPECT_EQ(Base().m_nValue, 10) << "a rival inside";
  Base().m_dwKind = 1;
  BaseRegenStep(BASE_SIDE_COUNTS{0, 0, 0}, kTaskBase);
  EXPECT_EQ(Base().m_nValue, 10) << "captured";

  constexpr uint32_t kSpecialType = 341;
  GetUnitTypeData(kSpecialType)->m_nWord[S_UNIT_TYPE::kWordKind] = 17;
  const uint32_t dwSpecial = AddMember(kTaskGarrison, kJobFour, 8500.0f, 500.0f, kTaskNode);
  Unit(dwSpecial).m_dwUnitType = kSpecialType;
  const uint32_t dwExpected = static_cast<uint32_t>(std::min(RemapFormId(366, State().m_Troop[kTaskGarrison].m_dwFormBlock), 466));
  Base().m_dwKind = 0;
  Base().m_dwPlaceKind = 5;  // value 200
  Base().m_nValue = 98;
  BaseRegenStep(BASE_SIDE_COUNTS{}, kTaskBase);
  EXPECT_EQ(Unit(dwSpecial).m_dwUnitType, kSpecialType) << "99 is not above 99";
  Unit(dwSpecial).m_dwOfficerEntry = 5;
  BaseRegenStep(BASE_SIDE_COUNTS{}, kTaskBase);
  EXPECT_EQ(Unit(dwSpecial).m_dwUnitType, kSpecialType) << "embodied";
  Unit(dwSpecial).m_dwOfficerEntry = kOfficerEntryCount;
  BaseRegenStep(BASE_SIDE_COUNTS{}, kTaskBase);
  EXPECT_EQ(Base().m_nValue, 101);
  EXPECT_EQ(Unit(dwSpecial).m_dwUnitType, dwExpected);
}

// After a capture the old garrison's officers go once the countdown has run out; a
// finished garrison is rebuilt for the new owner, and the base is held again.
TEST_F(BaseTaskTest, TheOldGarrisonLeavesAndANewOneIsRebuilt) {
  S_TROOP& garrison = State().m_Troop[kTaskGarrison];
  const uint32_t dwLeader = garrison.m_Members.m_pElement[0];
  Embody(dwLeader, 0, 12, 8500.0f, 500.0f);
  Base().m_dwSide = 1;
  Base().m_dwKind = 1;
  Base().m_Gauge3 = {2, 30};
  garrison.m_wFlags |= S_TROOP::kFlagHalted;
  GarrisonStep(kTaskBase);
  GarrisonStep(kTaskBase);
  EXPECT_TRUE(m_Withdraw.m_adwWithdrawn.empty()) << "two seconds of countdown";
  EXPECT_EQ(Base().m_Gauge3.m_dwValue, 0u);
  EXPECT_EQ(Base().m_dwKind, 1u) << "the old side's garrison does not hold it";
  GarrisonStep(kTaskBase);
  EXPECT_EQ(m_Withdraw.m_adwWithdrawn, std::vector<uint32_t>{12});
  // Its members gone, the garrison is finished and rebuilt for the owner at once.
  EXPECT_EQ(garrison.m_dwSide, 1u);
  EXPECT_EQ(garrison.m_wFlags & S_TROOP::kFlagsOutOfPlay, 0);
  EXPECT_GT(garrison.m_Members.m_dwCount, 0u);
  EXPECT_EQ(Base().m_dwKind, 0u) << "held again";
}

// A held base's busy broken gate calls a repair troop from the owner's nearest base;
// once every broken gate's object is no longer busy the gates open and the troop is
// sent away (halted), as it is while the base is on alert.
TEST_F(BaseTaskTest, TheRepairTroopComesToABrokenGateAndIsWithdrawn) {
  // Without stage objects post 1's object reads busy and post 0's does not.
  Base().m_Post[1].m_dwState = 3;
  Base().m_Post[2].m_dwState = 1;
  // A second base of side 0 with a gateway entry on node 1.
  S_BASE& home = State().m_Base[5];
  home.m_dwSide = 0;
  home.m_dwKind = 0;
  home.m_dwPlaceNode = 1;
  home.m_dwPlaceSlot = 3;
  State().m_BaseSlot[3].m_byNode = 1;
  State().m_BaseSlot[3].m_byBase = 5;

  RepairTroopStep(kTaskBase);
  const uint32_t t = Base().m_dwTroop;
  ASSERT_LT(t, kTroopCount) << "a repair troop came";
  EXPECT_EQ(State().m_Troop[t].m_dwSide, 0u);
  EXPECT_EQ(Base().m_Post[1].m_dwState, 3u);

  State().m_Troop[t].m_wFlags |= S_TROOP::kFlagHalted;
  RepairTroopStep(kTaskBase);
  EXPECT_EQ(State().m_Troop[t].m_wFlags & S_TROOP::kFlagHalted, 0) << "called back while the gate is broken";
  EXPECT_EQ(Base().m_dwTroop, t) << "no second troop";

  Base().m_byFlag = 1;
  RepairTroopStep(kTaskBase);
  EXPECT_NE(State().m_Troop[t].m_wFlags & S_TROOP::kFlagHalted, 0) << "on alert";

  Base().m_byFlag = 0;
  State().m_Troop[t].m_wFlags &= static_cast<uint16_t>(~S_TROOP::kFlagHalted);
  Base().m_Post[1].m_dwState = 0;
  Base().m_Post[0].m_dwState = 3;  // broken, its object no longer busy
  RepairTroopStep(kTaskBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, 2u) << "reopened";
  EXPECT_EQ(Base().m_Post[2].m_dwState, 1u);
  EXPECT_NE(State().m_Troop[t].m_wFlags & S_TROOP::kFlagHalted, 0) << "withdrawn";

  Base().m_dwKind = 1;
  Base().m_Post[0].m_dwState = 3;
  RepairTroopStep(kTaskBase);
  EXPECT_EQ(Base().m_Post[0].m_dwState, 3u) << "nothing while captured";
}

// A running base effect counts down once a second and at 0 is switched off.
TEST_F(BaseTaskTest, TheBaseEffectRunsOutAndIsSwitchedOff) {
  IBattleStageServices* pSaved = GetBattleStageServices();
  CBattleStageDouble stage;
  RegisterBattleStageServices(&stage);
  Base().m_dwSide2 = 1;
  Base().m_dwWord = 2;
  Base().m_Gauge2 = {2, 60};
  BaseEffectStep(kTaskBase);
  BaseEffectStep(kTaskBase);
  EXPECT_EQ(Base().m_Gauge2.m_dwValue, 0u);
  EXPECT_TRUE(stage.m_BaseSwitches.empty());
  BaseEffectStep(kTaskBase);
  EXPECT_EQ(stage.m_BaseSwitches, std::vector<std::string>{"base 2 off"});
  EXPECT_EQ(Base().m_dwSide2, kSideCount);
  BaseEffectStep(kTaskBase);
  EXPECT_EQ(stage.m_BaseSwitches.size(), 1u) << "no effect, nothing to do";
  RegisterBattleStageServices(pSaved);
}

// The base's item, every item period, for player 0's side: the kind's item, item 0
// while a rival stands inside; kinds 1 and 4 and other owners drop nothing.
class BaseItemTest : public BaseTaskTest {
 protected:
  void SetUp() override {
    BaseTaskTest::SetUp();
    m_pActors = std::make_unique<CActWorld>();
    m_pActors->ResetAll();
    m_Mgr.m_pActWorld = m_pActors.get();
    SetBattleActionMgr(&m_Mgr);
    RegisterBattleActorServices(&m_ActorServices);
    GetPlayerInfo().m_dwPlayerCount = 1;
    GetPlayerInfo().m_Player[0].m_nSide = 0;
    Base().m_vUnnamed[0] = 8500.0f;
    Base().m_vUnnamed[2] = 500.0f;
    Base().m_vUnnamed[3] = 1.0f;
  }
  void TearDown() override {
    RegisterBattleActorServices(nullptr);
    SetBattleActionMgr(nullptr);
    BaseTaskTest::TearDown();
  }
  std::vector<uint32_t> Items() const {
    std::vector<uint32_t> adw;
    for (CActItem* pItem : m_pActors->m_ItemList) adw.push_back(pItem->m_dwItemKind);
    return adw;
  }
  std::unique_ptr<CActWorld> m_pActors;
  CActionMgr m_Mgr;
  CBattleActorServices m_ActorServices;
};

TEST_F(BaseItemTest, ItemsByKindAndOwner) {
  struct S_CASE {
    const char* pName;
    uint32_t dwKind;
    uint32_t dwOwner;
    BASE_SIDE_COUNTS counts;
    std::vector<uint32_t> adwItems;
  };
  const S_CASE aCases[] = {
      {"kind 0 gives item 2", 0, 0, {1, 0, 0}, {2}},
      {"kind 3 gives item 3", 3, 0, {0, 0, 0}, {3}},
      {"a rival inside gives item 0", 6, 0, {0, 1, 0}, {0}},
      {"kind 1 gives none", 1, 0, {0, 0, 0}, {}},
      {"kind 4 gives none", 4, 0, {0, 0, 0}, {}},
      {"another owner gets none", 2, 1, {0, 0, 0}, {}},
  };
  for (const S_CASE& c : aCases) {
    SCOPED_TRACE(c.pName);
    m_pActors->ResetAll();
    Base().m_dwPlaceKind = c.dwKind;
    Base().m_dwSide = c.dwOwner;
    Base().m_Gauge = {2, 60};
    BaseItemStep(kTaskBase, c.counts);
    EXPECT_TRUE(Items().empty()) << "one second of countdown left";
    BaseItemStep(kTaskBase, c.counts);
    EXPECT_EQ(Items(), c.adwItems);
    if (!c.adwItems.empty()) {
      EXPECT_EQ(Base().m_Gauge.m_dwValue, 60u) << "the countdown restarts";
      EXPECT_FLOAT_EQ(m_pActors->m_ItemList[0]->m_fLifetime, 3600.0f);
    }
  }
}

// The task does nothing while the AI is halted, and runs its steps in order: here the
// capture (which needs the count), then the gate steps with the same counts.
TEST_F(BaseTaskTest, TheTaskRunsItsStepsWithTheCountsUnlessHalted) {
  Named(21, 1, kTaskNode);
  Exhaust();
  static BASE_SIDE_COUNTS s_Seen;
  static uint32_t s_dwGateCalls;
  s_dwGateCalls = 0;
  S_BASE_TASK_GATE_STEPS gates;
  gates.m_pfnMarkBrokenGates = [](uint32_t) { ++s_dwGateCalls; };
  gates.m_pfnUpdateBaseGates = [](const BASE_SIDE_COUNTS& counts, uint32_t) {
    std::copy(std::begin(counts), std::end(counts), std::begin(s_Seen));
    ++s_dwGateCalls;
  };
  GetGameModeState().SetFlagBits(kGameModeFlagHaltAll);
  BaseThinkTask(kTaskBase, gates);
  EXPECT_EQ(Base().m_dwSide, 0u);
  EXPECT_EQ(s_dwGateCalls, 0u);
  GetGameModeState().ClearFlagBits(kGameModeFlagHaltAll);
  BaseThinkTask(kTaskBase, gates);
  EXPECT_EQ(Base().m_dwSide, 1u);
  EXPECT_EQ(s_dwGateCalls, 2u);
  EXPECT_EQ(s_Seen[1], 1u);
  BaseThinkTask(kBaseCount, gates);
  EXPECT_EQ(s_dwGateCalls, 2u);
}

uint32_t QueuedEvents() {
  const CEventManager* pManager = GetEventManager();
  if (pManager == nullptr) return 0;
  return pManager->GetListCount(0) + pManager->GetListCount(1) + pManager->GetListCount(2);
}

// A troop entering its side's base on alert is announced to a player standing there;
// a clear alert flag, no player there or a player's own troop keep it quiet.
TEST_F(BaseTaskTest, EntryIsAnnouncedOnlyToAPlayerInABaseOnAlert) {
  struct S_MANAGER_IN_BATTLE {
    S_MANAGER_IN_BATTLE() {
      manager.Init();
      SetEventManager(&manager);
    }
    ~S_MANAGER_IN_BATTLE() { SetEventManager(nullptr); }
    CEventManager manager;
  } events;
  S_TROOP& player = Named(20, 0, kTaskNode);
  Player(0, 0, player.m_Members.m_pElement[0]);
  S_TROOP& walker = Named(21, 0, kOutsideNode);
  BASE_SIDE_COUNTS counts{};
  CountNamedTroopsInBase(kTaskBase, counts);
  const uint32_t dwBefore = QueuedEvents();
  Unit(walker.m_Members.m_pElement[0]).m_dwAreaNode = kTaskNode;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(walker.m_dwBase, kTaskBase);
  EXPECT_EQ(QueuedEvents(), dwBefore) << "alert flag clear";

  Base().m_byFlag = 1;
  walker.m_dwBase = kBaseCount;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(QueuedEvents(), dwBefore + 1);

  // Leaving: announced the same way; a player's own troop is never announced.
  Unit(walker.m_Members.m_pElement[0]).m_dwAreaNode = kOutsideNode;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(walker.m_dwBase, kBaseCount);
  EXPECT_EQ(QueuedEvents(), dwBefore + 2);
  walker.m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
  Unit(walker.m_Members.m_pElement[0]).m_dwAreaNode = kTaskNode;
  CountNamedTroopsInBase(kTaskBase, counts);
  EXPECT_EQ(walker.m_dwBase, kTaskBase);
  EXPECT_EQ(QueuedEvents(), dwBefore + 2);
}

}  // namespace
}  // namespace ai_test
