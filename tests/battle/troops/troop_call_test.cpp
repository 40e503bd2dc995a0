// The troop call for a player: candidates, scores, the alone test, the pacing with the
// side's counter and the announcement modes; and the search callbacks, the random
// list byte, the coarse cell and the scratch block.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/core/game_random.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

// Both are unit type indexes; SetUp gives each type a type word of the same number, and that word
// decides whether a leader is named.
constexpr uint32_t kNamed = 41;
constexpr uint32_t kUnnamed = 400;

// Each test places candidates around player 0, runs ScoreTroopsAroundPlayer and reads three
// results: the dispatch line in m_Ai.m_aLog, the side's counter and the chosen troop's timer. A
// call changes all three, so a test that calls again must first reset what it does not want
// carried over.
class TroopCallTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    UnitType(kNamed).m_nWord[S_UNIT_TYPE::kWordType] = 41;
    UnitType(kUnnamed).m_nWord[S_UNIT_TYPE::kWordType] = 400;
    // Player 0 on side 0 uses actor 5 for the position and unit 20 for the area, which is why the
    // next lines fill exactly these two records.
    SetUpPlayer(0, 0, 5, 20);
    m_Actors.m_Actors[5].m_vPos[0] = 10000.0f;
    m_Actors.m_Actors[5].m_vPos[2] = 10000.0f;
    m_pState->m_Unit[20].m_dwAreaNode = 3;
    m_pState->m_Side[0].m_dwArmy = 1;
    m_pState->m_Side[0].m_dwHostileMask = 0;  // fights nobody: the player is alone
  }
  // Troop t of side 0 at dz from the player, in the troop list (or the third list).
  S_TROOP& Candidate(uint32_t t, float fDz, uint32_t dwType, bool bThird = false) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = 0;
    troop.m_vPos[0] = 10000.0f;
    troop.m_vPos[2] = 10000.0f + fDz;
    troop.m_dwUnitType = dwType;
    troop.m_dwLevelCopy = 0;
    // The timer starts at 0, so the troop is ready, and the maximum of 9999 leaves room for the
    // 180 or 270 that a call sets.
    troop.m_Gauge[1] = {0, 9999};
    (bThird ? m_pState->m_Side[0].m_ThirdList : m_pState->m_Side[0].m_TroopList).Append(static_cast<uint8_t>(t));
    return troop;
  }
  // Returned by reference, because the tests both preset the pacing counter and read it back.
  S_BOUNDED_VALUE& Counter() { return m_pState->m_Side[0].m_PlayerSideCounter; }

  CBattleActorDouble m_Actors;
  CBattleAiDouble m_Ai;
};

TEST_F(TroopCallTest, NoTroopWithinReachAddsToTheCounter) {
  // Just out of reach, whereas a troop 4,000 away is still called in a later test.
  Candidate(1, 5001.0f, kNamed);
  Candidate(2, 100.0f, kNamed).m_wFlags = S_TROOP::kFlagHalted;
  Candidate(3, 100.0f, kNamed).m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
  Candidate(4, 100.0f, kUnnamed);  // the troop list takes named leaders only
  ScoreTroopsAroundPlayer(0);
  // With no candidate at all, each run adds 180 to the counter.
  EXPECT_EQ(Counter().m_dwValue, 180u);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
  // 900 + 180 would be 1080, so the sum is cut to the maximum of 1000.
  Counter().m_dwValue = 900;
  ScoreTroopsAroundPlayer(0);
  EXPECT_EQ(Counter().m_dwValue, 1000u) << "kept at its maximum";
}

TEST_F(TroopCallTest, TimersAboveSixtyLeaveTheCounterAlone) {
  // 61 is the first value above the limit of 60. Both troops are within reach and otherwise fit,
  // one from each list, so the timers alone hold them back.
  Candidate(1, 1000.0f, kNamed).m_Gauge[1].m_dwValue = 61;
  Candidate(2, 2000.0f, kUnnamed, true).m_Gauge[1].m_dwValue = 200;
  Counter().m_dwValue = 33;
  ScoreTroopsAroundPlayer(0);
  // Waiting candidates are not the same as none: neither the 180 is added nor the counter reset.
  EXPECT_EQ(Counter().m_dwValue, 33u);
  EXPECT_TRUE(m_Ai.m_aLog.empty());
}

TEST_F(TroopCallTest, TheScoreChoosesTheTroop) {
  // A named leader 4,000 away beats an unnamed one of the third list 100 away.
  Candidate(1, 100.0f, kUnnamed, true);
  Candidate(2, 4000.0f, kNamed);
  ScoreTroopsAroundPlayer(0);
  // The log line gives the mode first and the troop second. Being named outweighs 3,900 units of
  // extra distance.
  ASSERT_EQ(m_Ai.m_aLog, std::vector<std::string>{"dispatch 2 2 0"}) << "alone and farther than 500: mode 2";
  // A call empties the counter and sets the troop's timer to 180, which keeps the same troop from
  // being chosen in the next run.
  EXPECT_EQ(Counter().m_dwValue, 0u);
  EXPECT_EQ(m_pState->m_Troop[2].m_Gauge[1].m_dwValue, 180u);
  EXPECT_NE(m_Ai.m_adwTroopAiFlags[2] & kTroopAiFlagSentToPlayer, 0u);
  // Now its timer is 180: it waits, and the unnamed one comes.
  m_Ai.m_aLog.clear();
  ScoreTroopsAroundPlayer(0);
  EXPECT_EQ(m_Ai.m_aLog, std::vector<std::string>{"dispatch 1 1 0"}) << "within 500: mode 1";
}

TEST_F(TroopCallTest, LevelCopyOneBeatsTwoAtTheSameDistanceAndTimer) {
  // The two stand 1000 away on opposite sides, so distance and timer cancel out and the level copy
  // decides, even against list order.
  Candidate(1, 1000.0f, kNamed).m_dwLevelCopy = 2;
  Candidate(2, -1000.0f, kNamed).m_dwLevelCopy = 1;
  ScoreTroopsAroundPlayer(0);
  EXPECT_EQ(m_Ai.m_aLog, std::vector<std::string>{"dispatch 2 2 0"});
  // On equal scores the earlier candidate stays.
  m_Ai.m_aLog.clear();
  // The dispatch above left 180 here; without the reset troop 2 would sit out and the tie would
  // not be tested.
  m_pState->m_Troop[2].m_Gauge[1].m_dwValue = 0;
  m_pState->m_Troop[1].m_dwLevelCopy = 1;
  ScoreTroopsAroundPlayer(0);
  EXPECT_EQ(m_Ai.m_aLog, std::vector<std::string>{"dispatch 2 1 0"});
}

TEST_F(TroopCallTest, AtABaseOfAFoughtSideTheCallWaitsForTheCounter) {
  Candidate(1, 3000.0f, kNamed).m_dwLevelCopy = 1;
  // The player stands in the area of a base held by side 1, which the player's side fights.
  m_pState->m_Side[0].m_dwHostileMask = 0x2;
  // Area 3 is where SetUp put the player's unit, so this places the player at base 4.
  m_pState->m_AreaNode[3].m_byBaseIndex = 4;
  m_pState->m_Base[4].m_dwSide = 1;
  struct S_CASE {
    uint32_t dwCounter;
    bool bFaster;
    bool bCalled;
  };
  // The bounds fit two draws of at most 179 each, 358 together. The highest threshold is then 120
  // + 358 = 478, and 479 always passes; with the faster skill it is 60 + 358 = 418, and 419
  // passes. The lower values equal the smallest threshold, and the counter must be above it.
  const S_CASE aCases[] = {
      {120, false, false},  // never above 120 + r1 + r2
      {479, false, true},   // always above
      {60, true, false},
      {419, true, true},
  };
  for (const S_CASE& c : aCases) {
    m_Ai.m_aLog.clear();
    // A called troop keeps its new timer into the next case, where it would be above 60 and no
    // candidate.
    m_pState->m_Troop[1].m_Gauge[1].m_dwValue = 0;
    // Bit 5 of the second skill entry lowers the threshold by 60 and in return raises the timer
    // after a call from 180 to 270.
    GetPlayerInfo().m_Player[0].m_abSkills[1] = c.bFaster ? 1u << 5 : 0;
    Counter().m_dwValue = c.dwCounter;
    // The seed moves with each draw, so comparing it before and after tells whether the random
    // path was taken.
    const uint32_t dwSeed = GetRandomSeed();
    ScoreTroopsAroundPlayer(0);
    EXPECT_NE(GetRandomSeed(), dwSeed) << "two draws on this path";
    EXPECT_EQ(!m_Ai.m_aLog.empty(), c.bCalled) << c.dwCounter;
    // A refused call still makes progress: 120 becomes 300, which improves the chance next time.
    EXPECT_EQ(Counter().m_dwValue, c.bCalled ? 0u : c.dwCounter + 180);
    if (c.bCalled) {
      EXPECT_EQ(m_pState->m_Troop[1].m_Gauge[1].m_dwValue, c.bFaster ? 270u : 180u);
      EXPECT_EQ(m_Ai.m_aLog[0], "dispatch 4 1 0") << "not alone: mode 4";
    }
  }
  // An alone player is called at once, without a draw.
  m_pState->m_Base[4].m_dwSide = 2;
  m_pState->m_Troop[1].m_Gauge[1].m_dwValue = 0;
  // Zero is below every threshold, so a dispatch here proves that the counter is not consulted for
  // an alone player.
  Counter().m_dwValue = 0;
  const uint32_t dwSeed = GetRandomSeed();
  m_Ai.m_aLog.clear();
  ScoreTroopsAroundPlayer(0);
  EXPECT_EQ(GetRandomSeed(), dwSeed);
  EXPECT_EQ(m_Ai.m_aLog, std::vector<std::string>{"dispatch 2 1 0"});
}

TEST_F(TroopCallTest, NamedTroopsOfASideFightingThePlayersNearMeanTheCallIsAnnouncedByMode) {
  // Side 2 fights side 0 and has a named troop 3,000 from the player.
  m_pState->m_Side[2].m_dwArmy = 3;
  // The hostility is set on side 2 alone, while side 0's mask stays 0: it is the other side's mask
  // that ends the player's being alone.
  m_pState->m_Side[2].m_dwHostileMask = 0x1;
  S_TROOP& namedTroop = m_pState->m_Troop[9];
  namedTroop.m_dwSide = 2;
  namedTroop.m_vPos[0] = 10000.0f;
  namedTroop.m_vPos[2] = 13000.0f;
  namedTroop.m_dwUnitType = kNamed;
  m_pState->m_Side[2].m_TroopList.Append(9);
  S_TROOP& called = Candidate(1, 2000.0f, kNamed);
  called.m_dwLevelCopy = 1;
  called.m_Members.Append(50);
  m_pState->m_Unit[50].m_dwStrength = 500;
  struct S_CASE {
    uint16_t wFlags2;
    uint32_t dwAiFlags;
    uint32_t dwStrength;
    const char* pszExpected;
  };
  // The garrison flag gives mode 0. Otherwise mode 3 needs both the AI bit and a strength of at
  // most 500; 501 or a missing bit falls to mode 4.
  const S_CASE aCases[] = {
      {1u << 2, 0, 500, "dispatch 0 1 0"},             // a garrison
      {0, kTroopAiFlagBit1, 500, "dispatch 3 1 0"},    // weak and on its way back
      {0, kTroopAiFlagBit1, 501, "dispatch 4 1 0"},
      {0, 0, 500, "dispatch 4 1 0"},
  };
  for (const S_CASE& c : aCases) {
    // A dispatch marks the troop's AI flags, so they are cleared before the case writes its own.
    m_Ai.ResetTroopAi();
    m_Ai.m_aLog.clear();
    m_Ai.m_adwTroopAiFlags[1] = c.dwAiFlags;
    called.m_wFlags2 = c.wFlags2;
    called.m_Gauge[1].m_dwValue = 0;
    m_pState->m_Unit[50].m_dwStrength = c.dwStrength;
    // Above the highest possible threshold of 478, so the random pacing cannot suppress the call
    // and the mode is all that varies.
    Counter().m_dwValue = 1000;
    ScoreTroopsAroundPlayer(0);
    EXPECT_EQ(m_Ai.m_aLog, std::vector<std::string>{c.pszExpected});
  }
  // A named troop 4,001 away is not near.
  namedTroop.m_vPos[2] = 14001.0f;
  m_Ai.m_aLog.clear();
  called.m_wFlags2 = 0;
  called.m_Gauge[1].m_dwValue = 0;
  ScoreTroopsAroundPlayer(0);
  EXPECT_EQ(m_Ai.m_aLog, std::vector<std::string>{"dispatch 2 1 0"});
  // Neither player has a side, so both calls must return without a log line and the size stays 1.
  ScoreTroopsAroundPlayer(2);
  ScoreTroopsAroundPlayer(1);  // player 2 has no side
  EXPECT_EQ(m_Ai.m_aLog.size(), 1u);
}

TEST_F(TroopCallTest, SearchCallbacksListBytesAndCoarseCells) {
  // Troops 1 and 2 are both 300 away and 3 is 200 away, which tests the tie first and then a real
  // improvement.
  S_TROOP& a = Candidate(1, 300.0f, kNamed);
  S_TROOP& b = Candidate(2, -300.0f, kNamed);
  S_TROOP& c = Candidate(3, 200.0f, kNamed);
  S_NEAREST_TROOP nearest;
  nearest.m_vPoint[0] = 10000.0f;
  nearest.m_vPoint[2] = 10000.0f;
  for (S_TROOP* p : {&a, &b}) NearestTroopCallback(p, &nearest);
  EXPECT_EQ(nearest.m_dwTroop, 1u) << "an equal distance keeps the earlier troop";
  NearestTroopCallback(&c, &nearest);
  EXPECT_EQ(nearest.m_dwTroop, 3u);
  EXPECT_EQ(nearest.m_fBest, 200.0f);

  // Marked troops by the route rows of the context node.
  a.m_Members.Append(60);
  b.m_Members.Append(61);
  m_pState->m_Unit[60].m_dwAreaNode = 7;
  m_pState->m_Unit[61].m_dwAreaNode = 8;
  a.m_byFlag39 = 1;
  b.m_byFlag39 = 1;
  S_AREA_NODE& node = m_pState->m_AreaNode[2];
  // The rows disagree on purpose: the first favours troop 2 in area 8 with 10, the third favours
  // troop 1 in area 7 with 5.
  node.m_wRoute[0][7] = 50;
  node.m_wRoute[0][8] = 10;
  node.m_wRoute[2][7] = 5;
  node.m_wRoute[2][8] = 60;
  S_NEAREST_MARKED_TROOP marked;
  marked.m_pNode = &node;
  ForEachSideMember(0, &NearestMarkedTroopCallback, &marked, kSideListTroops);
  EXPECT_EQ(marked.m_dwTroop, 1u) << "the third row while the search runs";
  m_Ai.m_RouteState.m_byReady = 1;
  // The search must start afresh, since the earlier best of 5 would beat the 10 expected now.
  marked = S_NEAREST_MARKED_TROOP{};
  marked.m_pNode = &node;
  ForEachSideMember(0, &NearestMarkedTroopCallback, &marked, kSideListTroops);
  EXPECT_EQ(marked.m_dwTroop, 2u);
  EXPECT_EQ(marked.m_dwBest, 10u);

  S_UNIT_TYPE_SEARCH search;
  search.m_dwUnitType = 77;
  // The near miss of 76 comes first, because the found mark stays set once a unit matches.
  m_pState->m_Unit[61].m_dwUnitType = 76;
  ForEachSideUnit(0, &UnitTypeOnSideCallback, &search, kSideListTroops);
  EXPECT_EQ(search.m_byFound, 0);
  m_pState->m_Unit[61].m_dwUnitType = 77;
  ForEachSideUnit(0, &UnitTypeOnSideCallback, &search, kSideListTroops);
  EXPECT_EQ(search.m_byFound, 1);

  // The storage is filled beforehand, so the 0 for an empty list shows that the count decides and
  // not the bytes.
  uint8_t abyList[3] = {42, 43, 44};
  S_INDEX_LIST8 list;
  list.Attach(abyList, 3);
  EXPECT_EQ(PickRandomListByte(list), 0) << "empty";
  list.Append(42);
  const uint32_t dwSeed = GetRandomSeed();
  EXPECT_EQ(PickRandomListByte(list), 42);
  EXPECT_EQ(GetRandomSeed(), dwSeed) << "one element: no draw";
  list.Append(43);
  list.Append(44);
  SetRandomSeed(1);
  // With seed 1 this is 1103527590 / 65536 = 16838, and 16838 % 3 = 2, so the third element, 44,
  // is expected.
  const uint32_t dwExpected = 42 + (1u * 1103515245u + 12345u) / 65536 % 3;
  EXPECT_EQ(PickRandomListByte(list), dwExpected);

  struct S_CELL {
    float x, z;
    uint32_t dwX, dwZ;
  };
  // A coarse cell is 4000 units wide and there are 24 each way: 95999 gives 23, while 96000 would
  // give 24 and is held at 23. Negative positions are held at 0.
  const S_CELL aCells[] = {{0, 0, 0, 0},        {3999.9f, 4000, 0, 1}, {95999, 95999, 23, 23},
                           {96000, 120000, 23, 23}, {-5, -1e9f, 0, 0}};
  for (const S_CELL& cell : aCells) {
    const float v[4] = {cell.x, 0, cell.z, 1};
    // 99 is no valid cell, so an output that was not written would show.
    uint32_t dwX = 99, dwZ = 99;
    GetCoarseCell(v, &dwX, &dwZ);
    EXPECT_EQ(dwX, cell.dwX) << cell.x;
    EXPECT_EQ(dwZ, cell.dwZ) << cell.z;
  }
}

TEST_F(TroopCallTest, TheScratchBlockIsTakenOnceAndGivenBack) {
  const uint32_t dwFree = GetGameHeap().GetFreeBytes();
  AllocBattleScratch();
  void* pScratch = GetBattleScratch();
  ASSERT_NE(pScratch, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pScratch) % 16, 0u);
  // A second request must keep the existing block; a new one would lose the first, and the free
  // byte count below would no longer match.
  AllocBattleScratch();
  EXPECT_EQ(GetBattleScratch(), pScratch);
  ReleaseBattleScratch();
  EXPECT_EQ(GetBattleScratch(), nullptr);
  EXPECT_EQ(GetGameHeap().GetFreeBytes(), dwFree);
  // With the heap used up, the allocation has to leave a null pointer, so code using the block
  // must be ready for that.
  ExhaustHeap();
  AllocBattleScratch();
  EXPECT_EQ(GetBattleScratch(), nullptr);
}

}  // namespace
