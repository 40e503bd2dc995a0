/*
 * Checks the life of the AI's battle world: creation on the game heap, reset, load step, resume,
 * rebuild from the battle state and restart. A typical test opens a battle through the fixture,
 * dirties chosen records, runs one step and compares fields, so a reset that skips a record shows.
 * The battle state is shared with the code under test, so its plans, bases and units must be set
 * up before the step that reads them. Positions fall into cells of 1000 units, and a cell's key is
 * its x index times 100 plus its z index: (4500, 500) gives 400.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "app/core/game_heap.h"
#include "app/save/game_data.h"
#include "app/save/interim_save.h"
#include "ai/movers/mover_probes.h"
#include "ai/battle_spots.h"
#include "ai/battle_world_snapshot.h"
#include "ai/side/side_ai_record.h"
#include "battle/core/game_mode_state.h"
#include "tests/ai/ai_battle_fixture.h"

namespace {

using ai_test::AiBattleTest;

// One row of a comparison table. Both values are doubles so that flags, counters, bytes and floats
// can share a table; a double holds any 32-bit integer exactly, so nothing is lost in the
// widening.
struct S_EXPECT {
  std::string sName;
  double dValue;
  double dExpected;
};

// Compares exactly and does not stop at a mismatch, so one run reports every wrong field by its
// name. A float expectation must be widened from the same float, as the flow heading is, or the
// last digits differ.
void Expect(const std::vector<S_EXPECT>& cases) {
  for (const S_EXPECT& c : cases) EXPECT_EQ(c.dValue, c.dExpected) << c.sName;
}

// Routes between nodes are unreached: only a node's direct links bring it near another.
void ClearRoutes() {
  // Fills by byte, so each route entry becomes all ones whatever the width of its type.
  for (S_AREA_NODE& node : GetBattleState()->m_AreaNode) std::memset(node.m_wRoute, 0xff, sizeof(node.m_wRoute));
}

// ---- creation ---------------------------------------------------------------------------

TEST_F(AiBattleTest, CreateStartsEverythingEmptyAndSaysWhenTheHeapHasNoBlock) {
  // A heap without room for the world: no world, and the battle runs without AI.
  std::vector<void*> aHog;
  // Uses up the heap in quarter-world blocks. Once even a quarter no longer fits, no hole can be
  // large enough for a whole world, however the heap is split up.
  for (void* p = GameHeapAlloc(16, sizeof(CBattleWorld) / 4); p != nullptr;
       p = GameHeapAlloc(16, sizeof(CBattleWorld) / 4)) {
    aHog.push_back(p);
  }
  EXPECT_FALSE(CBattleWorld::Create());
  EXPECT_EQ(GetBattleWorld(), nullptr);
  // The blocks must go back before the next Create, which needs the room they take.
  for (void* p : aHog) GetGameHeap().Free(p);

  ASSERT_TRUE(CBattleWorld::Create());
  CBattleWorld* pWorld = GetBattleWorld();
  ASSERT_NE(pWorld, nullptr);
  // The world's address must be a multiple of 16.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(pWorld) % 16, 0u);
  EXPECT_TRUE(CBattleWorld::Create()) << "a second call keeps the world";
  EXPECT_EQ(GetBattleWorld(), pWorld);

  const CBattleWorld& w = *pWorld;
  uint32_t dwPlaneBits = 0;
  // ORs the bytes together: a single set bit anywhere survives to the check below, without one
  // assertion for each byte.
  for (uint32_t i = 0; i < kNavPlaneBytes; ++i) dwPlaneBits |= w.m_NavMap.m_byPlane0[i] | w.m_NavMap.m_byPlane1[i];
  uint32_t dwBlocked = 0;
  for (uint8_t by : w.m_NavMap.m_byBlockedArea) dwBlocked |= by;
  uint32_t dwParam = 0;
  for (const S_AI_PARAM_ROW& row : w.m_AiParam)
    for (uint8_t by : row.m_byColumn) dwParam |= by;
  EXPECT_EQ(dwPlaneBits, 0u);
  EXPECT_EQ(dwBlocked, 0u);
  EXPECT_EQ(dwParam, 0u);
  // An end marker in each entry, rather than only in the first, means that no stale region can
  // show up when the list is filled part of the way.
  for (const S_REGION_ENTRY& entry : w.m_Region) EXPECT_EQ(entry.m_byKind, kRegionListEnd);
  for (const S_AREA_PRESENCE& census : w.m_Census) EXPECT_EQ(census.m_byNode, kAiNoNode);
  // The route cache's rings link its own entries, heads at each ring's first.
  for (uint32_t l = 0; l < CRouteQueryCache::kListCount; ++l) {
    EXPECT_EQ(w.m_RouteCache.m_pHead[l], &w.m_RouteCache.m_Entry[l][0]);
    // Entry 15 leads back to entry 0, which closes the ring.
    EXPECT_EQ(w.m_RouteCache.m_Entry[l][15].m_pNext, &w.m_RouteCache.m_Entry[l][0]);
  }
  EXPECT_EQ(w.m_SideEvent[2].m_bySide, 2);
  // Start countdowns follow the unit index modulo 36, so neighbouring units do not all think in
  // the same frame. Unit 299 gets 299 - 8 * 36 = 11.
  EXPECT_EQ(w.m_UnitAi[299].m_dwThinkCountdown, 299u % 36);
  EXPECT_EQ(w.m_HorseAi[99].m_nHorseIndex, 99u);
  // The movers' waypoint chains read this world's map, route cache, regions and bases.
  const S_WAYPOINT_CONTEXT* pWaypoints = GetMoverWaypointContext();
  ASSERT_NE(pWaypoints, nullptr);
  // These compare addresses, not contents: the context has to point into this world, since a copy
  // would miss later changes.
  EXPECT_EQ(pWaypoints->m_pNavMap, &w.m_NavMap);
  EXPECT_EQ(pWaypoints->m_pRouteCache, &w.m_RouteCache);
  EXPECT_EQ(pWaypoints->m_Regions.data(), w.m_Region);
  EXPECT_EQ(pWaypoints->m_Regions.size(), kRegionEntryCount);
  EXPECT_EQ(pWaypoints->m_BaseAi.size(), kBaseCount);

  CBattleWorld::Destroy();
  EXPECT_EQ(GetBattleWorld(), nullptr);
  // Destroy has to withdraw the context as well, or the movers would keep pointers into a world
  // that is gone.
  EXPECT_EQ(GetMoverWaypointContext(), nullptr);
}

// ---- Init -------------------------------------------------------------------------------

TEST_F(AiBattleTest, InitPutsADirtiedWorldBackToItsStartAndLeavesTheLoadedTables) {
  OpenBattle();
  // The load comes before the dirtying, so that the tables Init must leave alone hold real
  // content.
  ASSERT_TRUE(LoadAiData(World()));
  CBattleWorld& w = World();
  const float vPos[4] = {4500.0f, 0.0f, 500.0f, 1.0f};
  w.m_dwFrameCounter = 900;
  w.m_TroopAi[5].m_dwFlags = kTroopAiActive;
  w.m_TroopAi[5].m_dwCampaignOrder = 2;
  w.m_TroopAi[5].m_byCalmThinks = 3;
  w.m_UnitAi[7].m_dwMode = 5;
  w.m_UnitAi[7].m_pTroopAi = &w.m_TroopAi[5];
  w.m_OfficerAi[3].m_dwFlags = kOfficerAiActive;
  w.m_OfficerAi[3].m_nLevel = 9;
  w.m_HorseAi[4].m_nOwner = 12;
  // Registration returns the cell's key, or -1 when refused. Asserting here keeps the spot checks
  // below from passing on tables that were never touched.
  ASSERT_GE(RegisterBattleSpot(&w.m_Spots, vPos, 0.5f, 1), 0);
  ASSERT_GE(RegisterBattleSpotB(&w.m_Spots, vPos, 0.5f, 1), 0);
  w.m_BaseAi[2].m_byActive = 1;
  w.m_SideAi[1].m_byFlags = kSideAiActive;
  w.m_SideAi[1].m_Kind3[4].m_byKind = 3;
  w.m_BaseAssault.m_dwBase = 4;
  w.m_Messages.m_General[3].m_dwState = 0;
  w.m_RouteCache.m_Entry[2][5].m_byFromNode = 9;
  // Moves the head off the ring's first entry, so Init must rewind it as well as clear the
  // entries.
  w.m_RouteCache.m_pHead[2] = &w.m_RouteCache.m_Entry[2][7];
  w.m_SideEvent[1].m_byKind = 2;
  w.m_SideEvent[1].m_dwGauge = 4000;
  // Unlike the values above, this count is expected to survive Init.
  w.m_Census[1].m_byPresent[0] = 4;
  // Copied by value before Init; a pointer into the map would compare the plane with itself.
  const std::vector<uint8_t> plane0(w.m_NavMap.m_byPlane0, w.m_NavMap.m_byPlane0 + kNavPlaneBytes);
  const S_REGION_ENTRY region = w.m_Region[0];

  // The resume flag is not set here, so Init only resets and brings no snapshot back.
  w.Init();

  // Start values are not all zero: think countdowns take the record's index (troop 5 gets 5, unit
  // 7 gets 7), side events take their side, and links to nodes, bases or owners take a "none"
  // value. The parameter cell read at the end is row 2 * 4 + 3 = 11 of set A, column 5.
  Expect({{"frame counter", double(w.m_dwFrameCounter), 0},
          {"troop flags", double(w.m_TroopAi[5].m_dwFlags), 0},
          {"troop campaign kind", double(w.m_TroopAi[5].m_dwCampaignOrder), kAiNoCampaignOrder},
          {"troop calm thinks", double(w.m_TroopAi[5].m_byCalmThinks), 255},
          {"troop think countdown", double(w.m_TroopAi[5].m_dwThinkCountdown), 5},
          {"troop node", double(w.m_TroopAi[5].m_byNode), kAiNoNode},
          {"unit mode", double(w.m_UnitAi[7].m_dwMode), 0},
          {"unit troop link", double(w.m_UnitAi[7].m_pTroopAi == nullptr), 1},
          {"unit think countdown", double(w.m_UnitAi[7].m_dwThinkCountdown), 7},
          {"unit flow heading", double(w.m_UnitAi[7].m_fFlowHeading), double(zeb2::kTwoPi)},
          {"officer flags", double(w.m_OfficerAi[3].m_dwFlags), 0},
          {"officer level", double(w.m_OfficerAi[3].m_nLevel), 0},
          {"horse owner", double(w.m_HorseAi[4].m_nOwner), kHorseAiNoOwner},
          {"horse think phase", double(w.m_HorseAi[4].m_dwThinkTimer), 4},
          {"spot A node", double(w.m_Spots.m_A[7].m_byNode), kAiNoNode},
          {"spot B key", double(w.m_Spots.m_B[7].m_nKey), -1},
          {"base row active", double(w.m_BaseAi[2].m_byActive), 0},
          {"side AI flags", double(w.m_SideAi[1].m_byFlags), 0},
          {"side post kind", double(w.m_SideAi[1].m_Kind3[4].m_byKind), kSidePostNoKind},
          {"assault base", double(w.m_BaseAssault.m_dwBase), kAiNoBase},
          {"message state", double(w.m_Messages.m_General[3].m_dwState), kBattleMessageFree},
          {"route entry from", double(w.m_RouteCache.m_Entry[2][5].m_byFromNode), kAiNoNode},
          {"route head", double(w.m_RouteCache.m_pHead[2] == &w.m_RouteCache.m_Entry[2][0]), 1},
          {"side event kind", double(w.m_SideEvent[1].m_byKind), kAiNoSideEvent},
          {"side event gauge", double(w.m_SideEvent[1].m_dwGauge), 0},
          {"side event side", double(w.m_SideEvent[1].m_bySide), 1},
          // What the load filled stays.
          {"census node", double(w.m_Census[1].m_byNode), 2},
          {"census count", double(w.m_Census[1].m_byPresent[0]), 4},
          {"parameter cell", double(w.m_AiParam[kAiParamSetARow + 2 * 4 + 3].m_byColumn[5]), 77},
          {"region kind", double(w.m_Region[0].m_byKind), double(region.m_byKind)}});
  EXPECT_EQ(std::memcmp(w.m_NavMap.m_byPlane0, plane0.data(), kNavPlaneBytes), 0);
  // Pins the value itself, so the match with the copy does not rest on two equally empty entries.
  EXPECT_EQ(w.m_Region[0].m_byKind, 2);
}

// Runs Init twice after a capture: first without the resume flag, which must wipe the world, then
// with it, which must restore it.
TEST_F(AiBattleTest, InitWhileResumingBringsTheSnapshotBack) {
  OpenBattle();
  // The hooks let the save reach the world, so they must be registered before Capture.
  ASSERT_TRUE(RegisterBattleWorldSnapshotHooks(&GetBattleWorld));
  CBattleWorld& w = World();
  w.m_dwFrameCounter = 1234;
  w.m_TroopAi[3].m_dwFlags = kTroopAiActive | kTroopAiCallBit;
  w.m_SideEvent[0].m_byKind = 2;
  w.m_Census[2].m_byHeading[1] = 6;
  CInterimSave& save = GetGameData()->m_InterimSave;
  save.Capture();
  // This plain reset proves that the values seen later come from the snapshot and were not simply
  // left in place.
  w.Init();
  ASSERT_EQ(w.m_dwFrameCounter, 0u);

  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  w.Init();
  EXPECT_EQ(w.m_dwFrameCounter, 1234u);
  EXPECT_EQ(w.m_TroopAi[3].m_dwFlags, kTroopAiActive | kTroopAiCallBit);
  EXPECT_EQ(w.m_SideEvent[0].m_byKind, 2);
  EXPECT_EQ(w.m_Census[2].m_byHeading[1], 6);

  // The hooks and the save outlive this test, so both are cleared for the tests that follow.
  RegisterBattleWorldSnapshotHooks(nullptr);
  std::memset(static_cast<void*>(&save), 0, sizeof(save));
}

// ---- the battle load ----------------------------------------------------------------------

class AiBattleLoadTest : public AiBattleTest {
 protected:
  // Plans 0 and 1 in use, both centred at node 2's cell (4, 0); plan 2 unused. Base 0
  // of side 1 in play at node 3 with gates 0 and 2; base 1 of side 0 captured (out of
  // play) at node 0; base 2 without a side at node 0; base 3 of side 0 at node 4.
  void SetUpBattle() {
    // Without this, a route could bring a base near a node it has no direct link to and change the
    // sides the census is told.
    ClearRoutes();
    CBattleState& state = State();
    for (uint32_t s = 0; s < kSideCount; ++s) {
      S_SIDE_PLAN& plan = state.m_SidePlan[s];
      // Sides 0 and 1 attack each other (1 - 0 = 1, 1 - 1 = 0). The value 3 names no side and
      // leaves plan 2 unused.
      plan.m_nAttacker = s < 2 ? static_cast<int32_t>(1 - s) : 3;
      // The rectangles differ but share a centre: plan 0 spans 3000 to 6001 and plan 1 spans 4000
      // to 5001, both halving to about 4500, while z from -1 to 1000 halves to about 499. That is
      // cell (4, 0).
      plan.m_nRectX0 = 3000 + 1000 * static_cast<int32_t>(s);
      plan.m_nRectX1 = 6001 - 1000 * static_cast<int32_t>(s);
      plan.m_nRectZ0 = -1;
      plan.m_nRectZ1 = 1000;
    }
    // Only these three targets of plan 0 exist, at indexes 0, 7 and 19, so a post opened for any
    // other target would be a mistake.
    state.m_SidePlan[0].m_Object.m_bValid = 1;
    state.m_SidePlan[0].m_Group3[7].m_bValid = 1;
    state.m_SidePlan[0].m_Group4[19].m_bValid = 1;
    // Takes every base out of play first, so that only the four set below can matter.
    for (S_BASE& base : state.m_Base) base.m_dwKind = 2;
    SetBase(0, 0, 1, 3);
    // Gate states go in after SetBase, which zeroes the states of all the base's posts.
    state.m_Base[0].m_Post[0].m_dwState = 1;
    state.m_Base[0].m_Post[2].m_dwState = 3;
    SetBase(1, 2, 0, 0);
    SetBase(2, 1, 3, 0);
    SetBase(3, 0, 0, 4);
  }
  // Arguments after the base index are kind, side and place node. Kind 2 is out of play, and side
  // 3 means no side.
  static void SetBase(uint32_t b, uint32_t dwKind, uint32_t dwSide, uint32_t dwNode) {
    S_BASE& base = State().m_Base[b];
    base.m_dwKind = dwKind;
    base.m_dwSide = dwSide;
    base.m_dwPlaceNode = dwNode;
    for (S_BASE::S_POST& post : base.m_Post) post.m_dwState = 0;
  }
};

TEST_F(AiBattleLoadTest, LoadStepBindsThePlansStartsTheBasesAndTellsTheCensus) {
  OpenBattle();
  SetUpBattle();
  CBattleWorld& w = World();
  w.RunLoadStep();

  // Both plans centre nearest node 2 (census record 1): two bits of one byte.
  EXPECT_EQ(w.m_Census[1].m_byPlanMarks, 0b011);
  EXPECT_EQ(w.m_Census[0].m_byPlanMarks, 0);
  EXPECT_EQ(w.m_SideAi[0].m_byFlags, kSideAiActive);
  EXPECT_EQ(w.m_SideAi[0].m_byPlan, 0);
  EXPECT_EQ(w.m_SideAi[0].m_Kind4.m_byFlags, kSidePostActive);
  EXPECT_EQ(w.m_SideAi[0].m_Kind4.m_byKind, 4);
  // A post remembers its target's index within the group, here 7.
  EXPECT_EQ(w.m_SideAi[0].m_Kind3[7].m_byTarget, 7);
  EXPECT_EQ(w.m_SideAi[0].m_Kind3[7].m_byKind, 3);
  EXPECT_EQ(w.m_SideAi[0].m_Assignment[19].m_byKind, 5);
  EXPECT_EQ(w.m_SideAi[0].m_Kind1.m_byFlags, 0) << "an absent target opens no post";
  EXPECT_EQ(w.m_SideAi[1].m_byFlags, kSideAiActive);
  EXPECT_EQ(w.m_SideAi[2].m_byFlags, 0) << "plan 2 is not in use";

  EXPECT_EQ(w.m_BaseAi[0].m_byActive, 1);
  EXPECT_EQ(w.m_BaseAi[0].m_byBase, 0);
  EXPECT_EQ(w.m_BaseAi[0].m_Gate[0].m_byActive, 1);
  EXPECT_EQ(w.m_BaseAi[0].m_Gate[0].m_byIdle, 1);
  // Gate 1 has state 0 and stays inactive, while gate 2 keeps its own index instead of moving down
  // into the gap.
  EXPECT_EQ(w.m_BaseAi[0].m_Gate[1].m_byActive, 0);
  EXPECT_EQ(w.m_BaseAi[0].m_Gate[2].m_byGate, 2);
  EXPECT_EQ(w.m_BaseAi[1].m_byActive, 0) << "a captured base gets no row";
  // Having no side does not keep a base from getting a row; only being out of play does.
  EXPECT_EQ(w.m_BaseAi[2].m_byActive, 1);

  // Node 0: only an out-of-play base and one without a side: none. Nodes 2 and 4 are
  // linked to base 0's node 3; base 0 comes first for node 4.
  EXPECT_EQ(w.m_Census[0].m_byBaseSide, kAiNoSide);
  EXPECT_EQ(w.m_Census[1].m_byBaseSide, 1);
  // Base 3 of side 0 stands on this very node, yet the lower-numbered base 0, one link away,
  // decides. The result is side 1, not 0.
  EXPECT_EQ(w.m_Census[2].m_byBaseSide, 1);
  EXPECT_EQ(w.m_Census[3].m_byBaseSide, kAiNoSide) << "an unused record";
}

TEST_F(AiBattleLoadTest, WithoutTheStageFileTheLoadStepKeepsOnlyTheParameterTable) {
  OpenBattle(false);
  SetUpBattle();
  CBattleWorld& w = World();
  // The parameter table is filled before the stage file is missed, and the step ends there:
  // census, plans and bases stay at their start values although the battle state has them set up.
  w.RunLoadStep();
  EXPECT_EQ(w.m_AiParam[kAiParamSetARow + 2 * 4 + 3].m_byColumn[5], 77);
  EXPECT_EQ(w.m_Census[1].m_byNode, kAiNoNode);
  EXPECT_EQ(w.m_SideAi[0].m_byFlags, 0);
  EXPECT_EQ(w.m_BaseAi[0].m_byActive, 0);
}

// Global because the finder is passed as a plain function pointer and cannot capture anything. It
// must be cleared before each seeding run.
std::vector<std::vector<float>> g_aFinderCalls;

// The stage's action object sits at every cell centre, facing a quarter turn.
bool FindSpotAtCentre(const float (&vPosition)[4], float (&vSpot)[4], float* pfFacing) {
  g_aFinderCalls.push_back({vPosition[0], vPosition[2]});
  std::memcpy(vSpot, vPosition, sizeof(vSpot));
  *pfFacing = 1.5f;
  // Succeeds for any cell, so the number of calls equals the number of cells tried, and each
  // should yield a spot.
  return true;
}

TEST_F(AiBattleLoadTest, SeededSpotsStopAtEightAndOnlyAtWallsAndGates) {
  OpenBattle();
  CBattleWorld& w = World();
  g_aFinderCalls.clear();
  w.SeedBattleSpots(&FindSpotAtCentre);
  // Nodes 2 and 3 are walls, two cells each: four spots, the first in the last record.
  ASSERT_EQ(g_aFinderCalls.size(), 4u);
  EXPECT_EQ(g_aFinderCalls[0], (std::vector<float>{4500.0f, 500.0f}));
  // Records fill from the last one down: the first spot goes to index 7, the fourth to index 4,
  // and index 3 stays empty.
  EXPECT_EQ(w.m_Spots.m_B[7].m_nKey, 400);
  EXPECT_EQ(w.m_Spots.m_B[7].m_byNode, 2);
  EXPECT_EQ(w.m_Spots.m_B[7].m_fFacing, 1.5f);
  EXPECT_EQ(w.m_Spots.m_B[4].m_nKey, 700);
  EXPECT_EQ(w.m_Spots.m_B[3].m_byNode, kAiNoNode);
  EXPECT_EQ(w.m_Spots.m_A[7].m_byNode, kAiNoNode) << "table A is the officers'";

  // Every node a gate: twelve cells, and the seeding stops after the eighth spot.
  ResetBattleSpotTables(&w.m_Spots);
  for (uint32_t n = 0; n < kNodeCount; ++n) State().m_AreaNode[n].m_nStatus = 4;
  g_aFinderCalls.clear();
  w.SeedBattleSpots(&FindSpotAtCentre);
  // The finder is not even asked about the ninth cell, so a full table ends the search itself and
  // not just the storing.
  EXPECT_EQ(g_aFinderCalls.size(), 8u);
  for (const S_BATTLE_SPOT& spot : w.m_Spots.m_B) EXPECT_LT(spot.m_byNode, kAiNoNode);
  // The eighth spot lands in record 0. Its key 700 is cell (7, 0).
  EXPECT_EQ(w.m_Spots.m_B[0].m_nKey, 700);
}

TEST_F(AiBattleTest, SpotRegistrationKeepsOneSpotACellAndRefusesWhatItCannotHold) {
  OpenBattle();
  // The tables are the test's own, but registration still looks up the cell's area node, which is
  // why the battle is opened first.
  S_BATTLE_SPOT_TABLES tables;
  const float vA[4] = {2100.0f, 0.0f, 300.0f, 1.0f};
  const float vSameCell[4] = {2900.0f, 0.0f, 900.0f, 1.0f};
  // 2100 / 1000 gives 2 and 300 / 1000 gives 0, so the key is 2 * 100 + 0 = 200.
  ASSERT_EQ(RegisterBattleSpot(&tables, vA, 0.25f, 40), 200);
  // Also cell (2, 0). The caller gets the same key back as if it had registered, but position,
  // facing and touch time stay those of the first call, so the time remains 40 and not 90.
  EXPECT_EQ(RegisterBattleSpot(&tables, vSameCell, 1.0f, 90), 200);
  const S_BATTLE_SPOT* pSpot = FindBattleSpotA(&tables, 200);
  ASSERT_EQ(pSpot, &tables.m_A[7]);
  EXPECT_EQ(pSpot->m_vPos[0], 2100.0f);
  EXPECT_EQ(pSpot->m_fFacing, 0.25f);
  EXPECT_EQ(pSpot->m_dwLastTouch, 40u);
  EXPECT_EQ(pSpot->m_byNode, 1);
  EXPECT_EQ(FindBattleSpotB(&tables, 200), nullptr);
  // A cell under no area node holds no spot.
  const float vOff[4] = {50500.0f, 0.0f, 50500.0f, 1.0f};
  // The cell would be (50, 50) with key 5050, but a spot has to carry a node and there is none
  // here.
  EXPECT_EQ(RegisterBattleSpot(&tables, vOff, 0.0f, 1), -1);
  EXPECT_EQ(FindBattleSpotA(&tables, 5050), nullptr);
  // Eight cells fill the table; a ninth is refused.
  for (uint32_t c = 3; c < 10; ++c) {
    const float v[4] = {static_cast<float>(c * 1000 + 10), 0.0f, 10.0f, 1.0f};
    EXPECT_EQ(RegisterBattleSpot(&tables, v, 0.0f, 1), static_cast<int32_t>(c * 100)) << c;
  }
  // Cell (1, 0) is not registered yet, so an existing spot cannot answer for it.
  const float vNinth[4] = {1500.0f, 0.0f, 500.0f, 1.0f};
  EXPECT_EQ(RegisterBattleSpot(&tables, vNinth, 0.0f, 1), -1);
}

// ---- resume and restart -------------------------------------------------------------------

TEST_F(AiBattleTest, RebuildFromTheBattleStateStopsWithoutTheStageFile) {
  OpenBattle(false);
  CBattleState& state = State();
  CBattleWorld& w = World();
  // The leader's index is read from the list next, so an empty troop must end the test here.
  ASSERT_GE(state.m_Troop[0].m_Members.m_dwCount, 1u);
  const uint32_t dwLeader = state.m_Troop[0].m_Members.m_pElement[0];
  state.m_Troop[0].m_wFlags = 0;
  state.m_Troop[0].m_dwSide = 0;
  PlaceUnit(dwLeader, 4, 2, 0.75f);
  // A counter other than 0 makes it visible whether the horses were stamped with the current
  // frame.
  w.m_dwFrameCounter = 321;
  w.RebuildFromBattleState();
  EXPECT_EQ(w.m_UnitAi[dwLeader].m_pTroopAi, nullptr);
  EXPECT_EQ(w.m_TroopAi[0].m_byNode, kAiNoNode);
  EXPECT_EQ(w.m_HorseAi[0].m_dwActionFrame, 0u);
}

// Sets up a troop in play with two members and a troop out of play with one, so that both
// relinking and leaving alone can be seen.
TEST_F(AiBattleTest, RebuildFromTheBattleStateWithTheFilesRelinksTroopsUnitsAndHorses) {
  OpenBattle();
  CBattleState& state = State();
  CBattleWorld& w = World();
  const S_TROOP& troop0 = state.m_Troop[0];
  ASSERT_GE(troop0.m_Members.m_dwCount, 2u);
  const uint32_t dwLeader = troop0.m_Members.m_pElement[0];
  const uint32_t dwSecond = troop0.m_Members.m_pElement[1];
  const uint32_t dwOut = state.m_Troop[1].m_Members.m_pElement[0];
  state.m_Troop[0].m_wFlags = 0;
  state.m_Troop[0].m_dwSide = 0;
  // Position 0 makes the first member the leader, whose place and facing the troop record takes
  // over.
  state.m_Troop[0].m_dwLeaderPosition = 0;
  state.m_Troop[1].m_wFlags = 1;  // out of play
  PlaceUnit(dwLeader, 4, 2, 0.75f);
  PlaceUnit(dwSecond, 5, 2, -0.5f);
  PlaceUnit(dwOut, 8, 4, 1.0f);
  state.m_Unit[dwOut].m_byFlags = 1;  // not placed
  w.m_dwFrameCounter = 321;
  // Set by hand, because a reload that filled the census afresh would lose counts restored from
  // the save.
  w.m_Census[1].m_byPresent[1] = 9;  // as the snapshot restored it

  w.RebuildFromBattleState();
  EXPECT_EQ(w.m_TroopAi[0].m_byNode, 2);
  // The centre of the leader's cell 4: 4 * 1000 + 500.
  EXPECT_EQ(w.m_TroopAi[0].m_vPos[0], 4500.0f);
  EXPECT_EQ(w.m_TroopAi[0].m_fFacing, 0.75f);
  EXPECT_EQ(w.m_TroopAi[1].m_byNode, kAiNoNode) << "a troop out of play keeps its record";
  EXPECT_EQ(w.m_UnitAi[dwSecond].m_pTroopAi, &w.m_TroopAi[0]);
  EXPECT_EQ(w.m_UnitAi[dwSecond].m_byNode, 2);
  // The second unit keeps its own place, cell 5, rather than its leader's.
  EXPECT_EQ(w.m_UnitAi[dwSecond].m_vPos[0], 5500.0f);
  EXPECT_EQ(w.m_UnitAi[dwSecond].m_fFacing, -0.5f);
  EXPECT_EQ(w.m_UnitAi[dwOut].m_pTroopAi, nullptr) << "a unit out of play is not relinked";
  EXPECT_EQ(w.m_HorseAi[0].m_dwActionFrame, 321u);
  EXPECT_EQ(w.m_HorseAi[99].m_dwActionFrame, 321u);
  EXPECT_EQ(w.m_Census[1].m_byPresent[1], 9) << "the reload leaves the census alone";
  EXPECT_EQ(w.m_Census[1].m_byNode, kAiNoNode);
}

// Restart runs on a world that has already been loaded, so leftovers of the first binding have to
// go while the data read from files stays.
TEST_F(AiBattleLoadTest, RestartKeepsTheCensusNodesAndBindsTheBattleAgain) {
  OpenBattle();
  SetUpBattle();
  CBattleWorld& w = World();
  w.RunLoadStep();
  ASSERT_EQ(w.m_Census[1].m_byPlanMarks, 0b011);
  State().m_SidePlan[1].m_nAttacker = 3;  // plan 1 ended before the restart
  w.m_dwFrameCounter = 500;
  w.m_SideEvent[2].m_byKind = 3;
  w.m_Census[0].m_byPresent[2] = 5;
  w.m_Census[0].m_byHeading[0] = 2;
  // A stale side that the new binding must clear, as no base in play is near node 0.
  w.m_Census[0].m_byBaseSide = 2;
  w.m_NavMap.GetHash().AddTrackedUnit(17);
  const float vPos[4] = {4500.0f, 0.0f, 500.0f, 1.0f};
  ASSERT_GE(RegisterBattleSpotB(&w.m_Spots, vPos, 0.0f, 1), 0);

  w.Restart();
  EXPECT_EQ(w.m_dwFrameCounter, 0u);
  for (const S_SIDE_EVENT& event : w.m_SideEvent) EXPECT_EQ(event.m_byKind, kAiNoSideEvent);
  EXPECT_EQ(w.m_Census[0].m_byNode, 0);
  EXPECT_EQ(w.m_Census[0].m_byPresent[2], 0);
  EXPECT_EQ(w.m_Census[0].m_byHeading[0], 0);
  EXPECT_EQ(w.m_Census[0].m_byBaseSide, kAiNoSide);
  // Bit 1 was set by the first load, so the marks have to be cleared before binding; merely adding
  // new ones would leave 0b011.
  EXPECT_EQ(w.m_Census[1].m_byPlanMarks, 0b001) << "only plan 0 is bound again";
  EXPECT_EQ(w.m_Census[1].m_byBaseSide, 1);
  EXPECT_EQ(w.m_BaseAi[0].m_byActive, 1);
  EXPECT_EQ(w.m_SideAi[1].m_byFlags, 0);
  EXPECT_EQ(w.m_Spots.m_B[7].m_byNode, kAiNoNode) << "no spots are seeded";
  EXPECT_EQ(w.m_NavMap.GetHash().GetTrackedUnit(0), COfficerSpatialHash::kTrackedNone);
  EXPECT_EQ(w.m_AiParam[kAiParamSetARow + 2 * 4 + 3].m_byColumn[5], 77) << "no file is read again";
}

TEST(BattleWorldRecords, SideAiResetKeepsTheOffersAndHorseOwnersAreChecked) {
  // A world built directly, without the game heap or an open battle, since these functions work
  // only on the records passed to them.
  auto pWorld = std::make_unique<CBattleWorld>();
  S_SIDE_AI& side = pWorld->m_SideAi[0];
  side.m_Assignment[4].m_nFirstPlaces = 3;
  side.m_Assignment[4].m_byFireCountdown = 9;
  side.m_Assignment[4].m_Worker[1].m_wUnit = 12;
  side.m_Assignment[4].m_byKind = 5;
  side.m_dwStartCount = 2;
  // The reset is partial: an assignment's first places and fire countdown survive, while its
  // workers, its kind and the side's start count return to their start values.
  ResetSideAi(&side);
  EXPECT_EQ(side.m_Assignment[4].m_nFirstPlaces, 3);
  EXPECT_EQ(side.m_Assignment[4].m_byFireCountdown, 9);
  EXPECT_EQ(side.m_Assignment[4].m_Worker[1].m_wUnit, kAiNoUnit);
  EXPECT_EQ(side.m_Assignment[4].m_byKind, kSidePostNoKind);
  EXPECT_EQ(side.m_dwStartCount, 0u);

  S_HORSE_AI& horse = pWorld->m_HorseAi[6];
  horse.m_dwFlags = kHorseAiOwnerIsPlayerLatch | kHorseAiStanding;
  SetHorseOwner(pWorld.get(), 6, 42);
  EXPECT_EQ(horse.m_nOwner, 42u);
  // A change of owner drops the player latch and raises the request to go to the owner, but leaves
  // unrelated bits such as standing alone.
  EXPECT_EQ(horse.m_dwFlags, kHorseAiRequestGoToOwner | kHorseAiStanding);
  // The next three calls each have one bad argument: an owner number of 151, a horse index of 100
  // and no world. They must be ignored, so the horse still belongs to 42.
  SetHorseOwner(pWorld.get(), 6, 151);
  SetHorseOwner(pWorld.get(), 100, 3);
  SetHorseOwner(nullptr, 6, 3);
  EXPECT_EQ(horse.m_nOwner, 42u);
}

}  // namespace
