/*
 * Checks the once-a-second work of a battle side: strength drift against the first player's side,
 * the player and alert counters, the alert step with its announcements, and the deployment of
 * reserve troops. Tests either drive SideTask through a simulated clock or call one rule directly,
 * then read the shared battle state, the texts reaching the HUD double and the call log of the AI
 * double. The fixtures build on each other: plain sides first, then a side with a reserve and a
 * field troop, then the same side with its lists taken from the engine allocator.
 */
#include "battle/rules/side_tasks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "battle/events/event_manager.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "engine/system/dx9_system.h"
#include "engine/system/memory_allocator.h"
#include "tests/battle/services/event_services_double.h"

namespace {

class SideTaskTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    for (uint32_t s = 0; s < kSideCount; ++s) {
      InitBattleSide(&m_pState->m_Side[s], s);
      // Side 1 therefore has army 5, the number that ends the name in the expected announcements,
      // "name2.5".
      m_pState->m_Side[s].m_dwArmy = 4 + s;
      m_pState->m_Side[s].m_dwTeam = s;
    }
    SetUpPlayer(0, 0, 0);
    m_pManager = new CEventManager();
    m_pManager->Init();
    SetEventManager(m_pManager);
    m_Hud.m_bMessagesStay = false;
  }
  void TearDown() override {
    m_pManager->EndBattle();
    delete m_pManager;
    SetEventManager(nullptr);
    BattlePlayersTest::TearDown();
  }

  // The side task as the scheduler runs it: once at the start of each second.
  void RunSeconds(uint32_t dwSide, uint32_t dwFrom, uint32_t dwTo) {
    // dwTo is exclusive and a second is 60 frames, so a run from 0 to 13 covers seconds 0 to 12,
    // three of which (0, 6 and 12) are multiples of six.
    for (uint32_t s = dwFrom; s < dwTo; ++s) {
      GetGameModeState().m_dwFrame = s * 60;
      SideTask(dwSide);
    }
  }
  // The announcements the event manager shows: battle text and the army's name.
  std::vector<std::string> Announcements() {
    for (int i = 0; i < 8; ++i) m_pManager->Update();
    std::vector<std::string> shown;
    // Cuts at the second '|', which leaves the text and the name. With no second '|', find returns
    // npos and the whole string is kept. The HUD's list is not cleared here, so a later call in
    // the same test also returns the earlier announcements.
    for (const std::string& text : m_Hud.m_Shown) shown.push_back(text.substr(0, text.find('|', text.find('|') + 1)));
    return shown;
  }

  CBattleAiDouble m_Ai;
  CEventHudDouble m_Hud;
  CEventManager* m_pManager = nullptr;
};

TEST_F(SideTaskTest, AWeakSideGainsTwoEverySixthSecondAndAStrongOneNothing) {
  m_pState->m_Side[0].m_dwStrength = 600;
  m_pState->m_Side[1].m_dwStrength = 300;
  m_pState->m_Side[2].m_dwStrength = 900;
  RunSeconds(1, 0, 13);
  RunSeconds(2, 0, 13);
  RunSeconds(0, 0, 13);
  EXPECT_EQ(m_pState->m_Side[1].m_dwStrength, 306u) << "seconds 0, 6 and 12";
  EXPECT_EQ(m_pState->m_Side[2].m_dwStrength, 900u);
  EXPECT_EQ(m_pState->m_Side[0].m_dwStrength, 600u) << "the first player's side does not drift";
}

TEST_F(SideTaskTest, TheDriftStepFollowsTheDifference) {
  struct S_CASE {
    uint32_t m_dwStrength;
    uint32_t m_dwAfter;
  };
  m_pState->m_Side[0].m_dwStrength = 500;
  // The cases sit on both edges of the step. A side 200 below side 0 gains 2 and one 199 below
  // gains 1; a side 200 above still gains 1 and one 201 above gains nothing.
  for (const S_CASE& c : {S_CASE{300, 302}, S_CASE{301, 302}, S_CASE{499, 500}, S_CASE{700, 701}, S_CASE{701, 701}}) {
    m_pState->m_Side[1].m_dwStrength = c.m_dwStrength;
    DriftSideStrength(1);
    EXPECT_EQ(m_pState->m_Side[1].m_dwStrength, c.m_dwAfter) << c.m_dwStrength;
  }
  m_pState->m_Side[0].m_dwStrength = 999;
  m_pState->m_Side[1].m_dwStrength = 998;
  DriftSideStrength(1);
  // Equal strengths would still give a step of 1, so this second call would reach 1000 without the
  // upper limit.
  DriftSideStrength(1);
  EXPECT_EQ(m_pState->m_Side[1].m_dwStrength, 999u) << "kept within 999";
}

TEST_F(SideTaskTest, NothingRunsWhileHaltedOrForASideOutOfTheBattle) {
  S_BATTLE_SIDE& side = m_pState->m_Side[1];
  // Strength 0 against 500 would drift at once, and each run below covers seconds 0 and 6, so any
  // run that was not blocked would show in the strength.
  side.m_dwStrength = 0;
  m_pState->m_Side[0].m_dwStrength = 500;
  GetGameModeState().SetFlagBits(kGameModeFlagHaltAll);
  RunSeconds(1, 0, 7);
  GetGameModeState().ClearFlagBits(kGameModeFlagHaltAll);
  side.m_byFlags = S_BATTLE_SIDE::kFlagAllTroopsOut;
  RunSeconds(1, 0, 7);
  side.m_byFlags = 0;
  side.m_dwArmy = 17;
  RunSeconds(1, 0, 7);
  EXPECT_EQ(side.m_dwStrength, 0u);
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 0u);
  // kSideCount is the first index past the last side. The call has no expectation of its own; it
  // only has to return.
  SideTask(kSideCount);
}

TEST_F(SideTaskTest, PlayerSidesFillTheirCounterAndOthersTheirAlertCounter) {
  SetUpPlayer(1, 2, 1);
  // The pair is value and limit: three ticks from 999 must stop at 1000.
  m_pState->m_Side[0].m_PlayerSideCounter = {999, 1000};
  RunSeconds(0, 1, 4);
  RunSeconds(2, 1, 4);
  RunSeconds(1, 1, 4);
  EXPECT_EQ(m_pState->m_Side[0].m_PlayerSideCounter.m_dwValue, 1000u);
  EXPECT_EQ(m_pState->m_Side[2].m_PlayerSideCounter.m_dwValue, 3u);
  EXPECT_EQ(m_pState->m_Side[2].m_AlertCounter.m_dwValue, 0u);
  EXPECT_EQ(m_pState->m_Side[1].m_AlertCounter.m_dwValue, 3u);
  EXPECT_EQ(m_pState->m_Side[1].m_PlayerSideCounter.m_dwValue, 0u);
}

TEST_F(SideTaskTest, TheAlertStepStopsAtFourAnnouncedOnceAndFallsBackAnnounced) {
  S_BATTLE_SIDE& side = m_pState->m_Side[1];
  // Four calls climb to the top and two more find the side already there. The counter is refilled
  // on each pass so that it exceeds the threshold whatever the two random draws give.
  for (int i = 0; i < 6; ++i) {
    side.m_AlertCounter.m_dwValue = 599;  // above 240 + 179 + 179
    AdvanceSideAlert(1);
    EXPECT_LE(side.m_dwAlertStep, kAlertStepMax);
  }
  EXPECT_EQ(side.m_dwAlertStep, 4u);
  EXPECT_EQ(side.m_AlertCountdown.m_dwValue, 180u) << "the reset value 5400 is used capped at 180";
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 779u) << "at the top the counter is fed by 180";
  EXPECT_EQ(Announcements(), (std::vector<std::string>{"2:8|name2.5"}));

  side.m_AlertCounter.m_dwValue = 0;
  // Each tick adds 1 to the counter and takes 1 from the countdown. After 179 ticks the countdown
  // still holds 1; the next tick ends it, lowers the step, restarts the countdown and empties the
  // counter.
  for (int i = 0; i < 179; ++i) TickSideCounters(1);
  EXPECT_EQ(side.m_dwAlertStep, 4u);
  TickSideCounters(1);
  EXPECT_EQ(side.m_dwAlertStep, 3u);
  EXPECT_EQ(side.m_AlertCountdown.m_dwValue, 180u);
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 0u);
  EXPECT_EQ(Announcements(), (std::vector<std::string>{"2:8|name2.5", "2:9|name2.5"}));

  // Three more full countdowns take the step from 3 to 0, and the last one is not restarted.
  for (int i = 0; i < 3 * 180; ++i) TickSideCounters(1);
  EXPECT_EQ(side.m_dwAlertStep, 0u);
  EXPECT_EQ(side.m_AlertCountdown.m_dwValue, 0u) << "the countdown rests at step 0";
  for (int i = 0; i < 200; ++i) TickSideCounters(1);
  EXPECT_EQ(side.m_dwAlertStep, 0u);
  EXPECT_EQ(Announcements().size(), 2u) << "only the fall from the top is announced";
}

TEST_F(SideTaskTest, ALowAlertCounterIsFedAndTheCountdownRestarts) {
  S_BATTLE_SIDE& side = m_pState->m_Side[1];
  // The value 7 differs from the limit 100, so the expected 100 proves a restart. The counter of
  // 240 cannot pass the threshold even when both draws are 0, so it is fed instead: 240 + 180 =
  // 420.
  side.m_AlertCountdown = {7, 100};
  side.m_AlertCounter = {240, 1000};
  AdvanceSideAlert(1);
  EXPECT_EQ(side.m_dwAlertStep, 0u) << "240 never exceeds 240 + r1 + r2";
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 420u);
  EXPECT_EQ(side.m_AlertCountdown.m_dwValue, 100u);

  // Left alone at step 0, the fed counter empties when the countdown ends.
  for (int i = 0; i < 99; ++i) TickSideCounters(1);
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 519u);
  TickSideCounters(1);
  EXPECT_EQ(side.m_AlertCounter.m_dwValue, 0u);
  EXPECT_EQ(side.m_AlertCountdown.m_dwValue, 0u);
  EXPECT_EQ(side.m_dwAlertStep, 0u);
}

class ReserveTest : public SideTaskTest {
 protected:
  void SetUp() override {
    SideTaskTest::SetUp();
    m_pState->m_Mission.m_pListBuffer = m_abyListBuffer;
    S_BATTLE_SIDE& side = m_pState->m_Side[1];
    // The counter starts at 0 and is full at 3, so the third run is the first that can deploy.
    side.m_Reserve = {0, 3};
    // Troop 5 waits in reserve; troop 6 is in the field, led by unit 10, with a named
    // officer (unit 11) and a soldier (unit 12).
    side.m_TroopList.Append(5);
    side.m_TroopList.Append(6);
    S_TROOP& reserve = m_pState->m_Troop[5];
    reserve.m_wFlags = 1u << 2;
    TroopReserveWord(reserve) = 1;
    AddMember(5, 20, 110);
    AddMember(6, 10, 100);
    AddMember(6, 11, 101);
    AddMember(6, 12, 400);
    UnitType(100).m_nWord[S_UNIT_TYPE::kWordType] = 5;
    // Types 331 and 332 lie on either side of the limit for a named officer: unit 11 qualifies and
    // unit 12 does not. Unit 10 also has a qualifying type but is passed over as the troop's
    // leader.
    UnitType(101).m_nWord[S_UNIT_TYPE::kWordType] = 331;
    UnitType(110).m_nWord[S_UNIT_TYPE::kWordType] = 7;
    UnitType(400).m_nWord[S_UNIT_TYPE::kWordType] = 332;
  }
  void TearDown() override {
    // The buffer is a member of this fixture, so the battle state must not keep a pointer to it
    // after the test.
    m_pState->m_Mission.m_pListBuffer = nullptr;
    SideTaskTest::TearDown();
  }
  // Links both ways, since the troop lists its members and each unit stores its troop. The order
  // of calls matters: the first unit added has position 0, the leader's place in these tests.
  void AddMember(uint32_t dwTroop, uint32_t dwUnit, uint32_t dwUnitType) {
    S_TROOP& troop = m_pState->m_Troop[dwTroop];
    troop.m_Members.Append(static_cast<uint16_t>(dwUnit));
    m_pState->m_Unit[dwUnit].m_dwTroop = dwTroop;
    m_pState->m_Unit[dwUnit].m_dwUnitType = dwUnitType;
  }

  alignas(16) uint8_t m_abyListBuffer[4096] = {};
};

TEST_F(ReserveTest, AFullCounterDeploysTheReserveUnderANamedOfficerOutsideTheLeaders) {
  S_BOUNDED_VALUE& reserve = m_pState->m_Side[1].m_Reserve;
  DeployReserves(1);
  DeployReserves(1);
  EXPECT_EQ(reserve.m_dwValue, 2u);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  DeployReserves(1);
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"reserve 5 11"}));
  EXPECT_EQ(reserve.m_dwValue, 0u);

  m_Ai.m_bReserveDeploys = false;
  // Two runs fill the counter again, and the third and fourth both try and fail. With the earlier
  // success that makes three log entries.
  for (int i = 0; i < 4; ++i) DeployReserves(1);
  EXPECT_EQ(reserve.m_dwValue, 3u) << "a failed deployment keeps the full counter";
  EXPECT_EQ(m_Ai.m_aLog.size(), 3u) << "the full counter tries on each run";
}

TEST_F(ReserveTest, TheDrawsPickAmongSeveralReservesAndOfficers) {
  m_pState->m_Side[1].m_TroopList.Append(7);
  S_TROOP& second = m_pState->m_Troop[7];
  second.m_wFlags = 1u << 2;
  TroopReserveWord(second) = 2;
  AddMember(6, 13, 100);
  // One short of full, so a single call makes the draws.
  m_pState->m_Side[1].m_Reserve = {2, 3};
  SetRandomSeed(777);
  uint32_t dwSeed = 777;
  // Repeats the game's random generator so that the expected picks can be computed. The troop is
  // drawn before the officer, and swapping the two would change which draw decides what. From seed
  // 777 the first draw is 41700, which is even and picks troop 5; the second is even too and picks
  // unit 11.
  auto draw = [&dwSeed] {
    dwSeed = dwSeed * 1103515245u + 12345u;
    return dwSeed >> 16;
  };
  const uint32_t dwTroop = draw() % 2 == 0 ? 5u : 7u;
  const uint32_t dwUnit = draw() % 2 == 0 ? 11u : 13u;
  DeployReserves(1);
  EXPECT_EQ(m_Ai.m_aLog,
            (std::vector<std::string>{"reserve " + std::to_string(dwTroop) + " " + std::to_string(dwUnit)}));
}

// Each step undoes the previous obstacle and sets up another. The counter has to stay at 0
// throughout, because a run that counted would leave 1 behind for the later checks.
TEST_F(ReserveTest, WithoutAReserveOrANamedOfficerTheCounterStays) {
  S_BOUNDED_VALUE& reserve = m_pState->m_Side[1].m_Reserve;
  TroopReserveWord(m_pState->m_Troop[5]) = 0;
  DeployReserves(1);
  EXPECT_EQ(reserve.m_dwValue, 0u) << "a troop out of play with reserve word 0 is no reserve";
  TroopReserveWord(m_pState->m_Troop[5]) = 1;
  m_pState->m_Unit[11].m_byFlags = 1u << 0;
  DeployReserves(1);
  EXPECT_EQ(reserve.m_dwValue, 0u) << "the only named officer is out of play";
  m_pState->m_Unit[11].m_byFlags = 0;
  m_pState->m_Troop[6].m_wFlags = 1u << 1;
  DeployReserves(1);
  EXPECT_EQ(reserve.m_dwValue, 0u) << "its troop is out of play";
  m_pState->m_Troop[6].m_wFlags = 0;
  m_pState->m_Troop[6].m_dwLeaderPosition = 1;
  // With unit 11 leading, unit 10 is no longer excluded as leader and would qualify by its type 5,
  // so its type is changed as well.
  UnitType(100).m_nWord[S_UNIT_TYPE::kWordType] = 332;
  DeployReserves(1);
  EXPECT_EQ(reserve.m_dwValue, 0u) << "unit 11 now leads its troop; unit 10 is no named officer";
  EXPECT_TRUE(m_Ai.m_aLog.empty());
}

TEST_F(ReserveTest, WithoutAListBufferOrEngineAllocatorNothingHappens) {
  m_pState->m_Mission.m_pListBuffer = nullptr;
  // With an allocator present the lists would have another source of memory and the run would
  // count, so its absence is a precondition.
  ASSERT_EQ(GetGameHeap().GetEngineAllocator(), nullptr);
  DeployReserves(1);
  EXPECT_EQ(m_pState->m_Side[1].m_Reserve.m_dwValue, 0u);
}

// Without the shared list buffer the lists take a block of the engine allocator,
// which needs the engine system and a heap block of its own.
class ReserveEngineTest : public ReserveTest {
 protected:
  static constexpr size_t kSystemBlockSize = 1024 * 1024;
  void SetUp() override {
    ReserveTest::SetUp();
    m_pState->m_Mission.m_pListBuffer = nullptr;
    ASSERT_NE(zeb2::CDX9System::Create(m_pSystemBlock.get(), kSystemBlockSize), nullptr);
    ASSERT_TRUE(GetGameHeap().InitEngineAllocator(m_pEngineBlock.get()));
  }
  void TearDown() override {
    // The allocator goes before the engine system it was set up on. Both memory blocks are fixture
    // members and are freed only after TearDown has finished.
    GetGameHeap().ReleaseEngineAllocator();
    while (zeb2::CDX9System* pSystem = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSystem);
    ReserveTest::TearDown();
  }

  struct Free {
    // Memory from aligned_alloc has to be returned with free, so the default delete of unique_ptr
    // would be wrong here.
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> m_pSystemBlock{static_cast<uint8_t*>(std::aligned_alloc(16, kSystemBlockSize))};
  // Rounds the size up to a multiple of 16, as aligned_alloc expects a multiple of the alignment;
  // a size of 100 would become 112.
  std::unique_ptr<uint8_t, Free> m_pEngineBlock{
      static_cast<uint8_t*>(std::aligned_alloc(16, (CGameHeap::kEngineHeapBlockSize + 15) / 16 * 16))};
};

TEST_F(ReserveEngineTest, TheListsComeFromTheEngineAllocatorAndGoBack) {
  zeb2::IMemoryAllocator* pAllocator = GetGameHeap().GetEngineAllocator();
  ASSERT_NE(pAllocator, nullptr);
  // Notes which address a 64-byte request gets while no list exists. The same request after three
  // runs must get it again, which a list block left behind in that place would prevent.
  void* pBefore = pAllocator->Alloc(64);
  pAllocator->Free(pBefore);
  for (int i = 0; i < 3; ++i) DeployReserves(1);
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"reserve 5 11"}));
  void* pAfter = pAllocator->Alloc(64);
  EXPECT_EQ(pAfter, pBefore) << "every list block was given back";
  pAllocator->Free(pAfter);
}

TEST_F(ReserveTest, TheSideTaskRunsTheReservesEverySecond) {
  // Seconds 1 to 3 contain no multiple of six, so a deployment here shows that the reserves do not
  // wait for the drift's six-second beat.
  RunSeconds(1, 1, 4);
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"reserve 5 11"}));
}

}  // namespace
