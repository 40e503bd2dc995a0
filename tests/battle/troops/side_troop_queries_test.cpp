// The AI's side, troop and area queries as tables: soldier types, troops near a point
// and in an area, link passages, the nearest base and a side's target, zones, posts,
// the stand point and the halt of the computer officers.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "battle/core/area_grid.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

// Every test follows one path: write records straight into m_pState, with m_Ai holding the route
// state and the troop AI flags, then call a query and compare its answer. Several tests keep
// changing the same records between calls, so their blocks depend on the order in which they
// stand.
class SideTroopQueriesTest : public BattlePlayersTest {
 protected:
  // Troop t on a side at (x, z), led by unit u standing in an area.
  S_TROOP& MakeTroop(uint32_t t, uint32_t dwSide, float x, float z, uint32_t u = 300, uint32_t dwArea = 128) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = dwSide;
    troop.m_vPos[0] = x;
    troop.m_vPos[2] = z;
    // Side 3 belongs to no list here, so passing it keeps the troop out of m_TroopList and lets a
    // test place it in another list itself.
    if (dwSide < 3) m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t));
    // The default unit 300 means no leader: the member list stays empty and no unit record is
    // touched.
    if (u < 300) {
      troop.m_Members.Append(static_cast<uint16_t>(u));
      m_pState->m_Unit[u].m_dwAreaNode = dwArea;
      m_pState->m_Unit[u].m_dwTroop = t;
    }
    return troop;
  }
  // Writes one direction only; a passage that can be walked both ways needs a second call from b
  // to a.
  void Link(uint32_t a, uint32_t slot, uint32_t b, uint8_t byFlag, uint8_t byKind) {
    m_pState->m_AreaNode[a].m_Link[slot] = {static_cast<uint8_t>(b), byFlag, byKind};
  }
  // Copies the first m_dwCount elements, so bytes left in the storage after a Clear do not enter
  // the comparison.
  static std::vector<uint32_t> Items(const S_INDEX_LIST8& list) {
    return std::vector<uint32_t>(list.m_pElement, list.m_pElement + list.m_dwCount);
  }

  CBattleAiDouble m_Ai;
};

TEST_F(SideTroopQueriesTest, SoldierTypesByLevelAndDifficulty) {
  CGameModeState& mode = GetGameModeState();
  std::set<uint32_t> aSeen;
  // If the five types are equally likely, 200 draws miss a given one with a chance of 0.8^200,
  // about 4e-20, so comparing the whole set is practical.
  for (int i = 0; i < 200; ++i) aSeen.insert(RandomSoldierTypeOfLevel(3));
  EXPECT_EQ(aSeen, (std::set<uint32_t>{435, 436, 437, 438, 439}));

  struct S_CASE {
    int32_t nDifficulty, nLevel;
    uint32_t dwLevel;
    std::set<uint32_t> aAllowed;
  };
  // The expected pair is 350 + 30 * level and the type seven above it: level 2 gives 410 and 417.
  // An exact set also proves that no random soldier of the level is mixed in at these settings.
  const S_CASE aCases[] = {
      {0, 0, 0, {350, 357}},
      {0, 0, 2, {410, 417}},
      {1, 0, 1, {380, 387}},
  };
  for (const S_CASE& c : aCases) {
    mode.m_nDifficulty = c.nDifficulty;
    mode.m_nLevel = c.nLevel;
    std::set<uint32_t> aTypes;
    for (int i = 0; i < 200; ++i) aTypes.insert(PickUnitTypeByDifficulty(c.dwLevel));
    EXPECT_EQ(aTypes, c.aAllowed) << c.dwLevel;
  }
  // Difficulty 4 on level 5: a chance of 35 in 100 for a random soldier of the level.
  mode.m_nDifficulty = 4;
  mode.m_nLevel = 5;
  int nRandom = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t dwType = PickUnitTypeByDifficulty(1);
    EXPECT_TRUE(dwType >= 375 && dwType <= 379 ? true : dwType == 380 || dwType == 387) << dwType;
    // The two groups do not overlap, so 379 divides them: 375 to 379 are random soldiers of level
    // 1, while 380 and 387 are the fixed pair.
    nRandom += dwType <= 379;
  }
  // At 35 in 100 about 350 of the 1000 draws are expected, with a standard deviation near 15. The
  // limits lie 100 away on both sides, more than six deviations, so chance should not fail the
  // test.
  EXPECT_GT(nRandom, 250);
  EXPECT_LT(nRandom, 450);
}

TEST_F(SideTroopQueriesTest, TroopsNearAPointAndInAnArea) {
  // The type word decides whether a troop counts as named: 41 does and 400 does not, which is what
  // separates troops 1 and 2 below.
  UnitType(41).m_nWord[S_UNIT_TYPE::kWordType] = 41;
  UnitType(400).m_nWord[S_UNIT_TYPE::kWordType] = 400;
  MakeTroop(1, 1, 1000, 1000, 10, 5).m_dwUnitType = 41;
  MakeTroop(2, 1, 1000, 2000, 11, 5).m_dwUnitType = 400;
  // At z = 3001 the troop is 2001 from the query point, one unit beyond the radius of 2000. Its
  // leader stands in area 6, so it is also the single match of the area query.
  MakeTroop(3, 1, 1000, 3001, 12, 6).m_dwUnitType = 41;
  S_TROOP& halted = MakeTroop(4, 1, 1000, 1500, 13, 5);
  halted.m_wFlags = S_TROOP::kFlagHalted;
  halted.m_dwUnitType = 41;
  S_TROOP& player = MakeTroop(5, 1, 1000, 1100, 14, 5);
  player.m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
  player.m_dwUnitType = 41;
  MakeTroop(6, 1, 1000, 1200, 15, 5).m_wFlags = 0x1;  // out of play
  m_pState->m_Troop[6].m_dwUnitType = 41;
  m_pState->m_Side[1].m_ThirdList.Append(7);
  // Side 3 keeps the troop out of side 1's troop list; the next line then gives it its real side,
  // so it is reachable through the third list alone.
  MakeTroop(7, 3, 1000, 1000, 16, 5);
  m_pState->m_Troop[7].m_dwSide = 1;

  // Three bytes are just enough for the first query and too few for the wide one, which makes the
  // capacity limit visible.
  uint8_t abyStorage[3];
  S_INDEX_LIST8 list;
  list.Attach(abyStorage, 3);
  const float vAt[4] = {1000.0f, 0.0f, 1000.0f, 1.0f};
  // Troop 3 is too far, 4 is halted, 6 is out of play, and 7 is in a list the mask does not name.
  // The player's troop 5 is accepted.
  CollectSideTroopsNear(1, vAt, 2000.0f, &list, kSideListTroops);
  EXPECT_EQ(Items(list), (std::vector<uint32_t>{1, 2, 5}));
  list.Clear();
  // The named query is stricter: besides troop 2 with its type word 400 it drops the player's
  // troop 5, and troop 7 from the third list has no named type set.
  CollectNamedTroopsNear(1, vAt, 2000.0f, &list, kSideListTroops | kSideListThird);
  EXPECT_EQ(Items(list), std::vector<uint32_t>{1});
  list.Clear();
  CollectSideTroopsNear(1, vAt, 5000.0f, &list, kSideListTroops | kSideListThird);
  EXPECT_EQ(Items(list), (std::vector<uint32_t>{1, 2, 3})) << "a full list takes no more";

  // By area: the leader's area decides.
  list.Clear();
  S_TROOP_AREA_COLLECTION area{6, &list};
  ForEachSideMember(1, &CollectTroopsInArea, &area, kSideListTroops);
  EXPECT_EQ(Items(list), std::vector<uint32_t>{3});

  uint8_t aby0[8], aby1[8], aby2[8];
  S_INDEX_LIST8 l0, l1, l2;
  l0.Attach(aby0, 8);
  l1.Attach(aby1, 8);
  l2.Attach(aby2, 8);
  MakeTroop(8, 2, 0, 0, 17, 5);
  S_INDEX_LIST8* apLists[3] = {&l0, &l1, &l2};
  // Unlike the distance query, this one takes the halted troop 4, and it reaches troop 7 in the
  // third list without a mask. Troop 6, out of play, is still left out.
  CollectTroopsInAreaBySide(apLists, 5);
  EXPECT_TRUE(Items(l0).empty());
  EXPECT_EQ(Items(l1), (std::vector<uint32_t>{1, 2, 4, 5, 7}));
  EXPECT_EQ(Items(l2), std::vector<uint32_t>{8});

  // Officers by the area at their actors.
  CBattleActorDouble actors;
  // A cell is 1000 units wide, so the actors at 1500 stand in cell 1 and those at 9500 in cell 9.
  // With 128 as default area, the cell's first part supplies the area.
  SetCell(1, 1, 128, 5, 0);
  SetCell(9, 9, 128, 6, 0);
  // Four entries start out alike and three are then spoiled, each in one way: 21 stands in area 6,
  // 22 is defeated, and 23 has 300 for its unit, which is no unit. Entry 20 remains.
  for (uint32_t e : {20u, 21u, 22u, 23u}) {
    m_pState->m_OfficerEntry[e].m_dwUnit = 10;
    m_pState->m_OfficerEntry[e].m_dwSide = 1;
    actors.m_Actors[e].m_vPos[0] = 1500.0f;
    actors.m_Actors[e].m_vPos[2] = 1500.0f;
  }
  actors.m_Actors[21].m_vPos[0] = 9500.0f;
  actors.m_Actors[21].m_vPos[2] = 9500.0f;
  m_pState->m_OfficerEntry[22].m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  m_pState->m_OfficerEntry[23].m_dwUnit = 300;
  uint16_t aw0[4], aw1[4], aw2[4];
  S_INDEX_LIST16 o0, o1, o2;
  o0.Attach(aw0, 4);
  o1.Attach(aw1, 4);
  o2.Attach(aw2, 4);
  S_INDEX_LIST16* apOfficers[3] = {&o0, &o1, &o2};
  CollectOfficersInAreaBySide(apOfficers, 5);
  // An assertion rather than an expectation, because element 0 is not written when the list is
  // empty.
  ASSERT_EQ(o1.m_dwCount, 1u);
  EXPECT_EQ(o1.m_pElement[0], 20);
}

TEST_F(SideTroopQueriesTest, LinkPairsReportOnlyChangesBetweenZeroAndNonZero) {
  Link(0, 0, 2, 0, 0);
  Link(2, 0, 1, 2, 2);
  Link(2, 1, 0, 0, 0);
  Link(2, 2, 3, 2, 2);
  Link(3, 0, 2, 2, 2);
  struct S_CASE {
    uint32_t a, b;
    uint8_t byFlag, byKind;
    bool bResult;
    uint8_t abyAB[2];
    uint8_t abyBA[2];
  };
  // The cases share one state and must run in this order: the third starts from the 3 and 3 left
  // by the second. Its flag goes from 3 to 0, which crosses zero and returns true, and the way
  // back receives flag and kind swapped.
  const S_CASE aCases[] = {
      {0, 2, 2, 2, true, {2, 2}, {2, 2}},   // 0 to 2: a passage opens
      {2, 3, 3, 3, false, {3, 3}, {3, 3}},  // 2 to 3: no zero crossing
      {2, 3, 0, 3, true, {0, 3}, {3, 0}},   // mirrored on the way back
      {0, 1, 2, 2, false, {0, 0}, {0, 0}},  // no link from 0 to 1
  };
  for (const S_CASE& c : aCases) {
    EXPECT_EQ(SetAreaNodeLinkPair(c.a, c.b, c.byFlag, c.byKind), c.bResult) << c.a << "-" << c.b;
    // Without a link between the two nodes FindAreaNodeLink has no slot to give, so its result
    // must not be used as an index.
    if (c.a == 0 && c.b == 1) continue;
    const S_AREA_LINK& ab = m_pState->m_AreaNode[c.a].m_Link[FindAreaNodeLink(c.a, c.b)];
    const S_AREA_LINK& ba = m_pState->m_AreaNode[c.b].m_Link[FindAreaNodeLink(c.b, c.a)];
    EXPECT_EQ(ab.m_byFlag, c.abyAB[0]);
    EXPECT_EQ(ab.m_byKind, c.abyAB[1]);
    EXPECT_EQ(ba.m_byFlag, c.abyBA[0]);
    EXPECT_EQ(ba.m_byKind, c.abyBA[1]);
  }
  // The first link may be changed when the way back is missing.
  Link(4, 0, 5, 0, 0);
  EXPECT_FALSE(SetAreaNodeLinkPair(4, 5, 2, 2));
  EXPECT_EQ(m_pState->m_AreaNode[4].m_Link[0].m_byFlag, 2);
  // 128 stands for no area node, and asking for it must fail even though other slots may be empty.
  EXPECT_FALSE(SetAreaNodeLinkPair(4, 128, 2, 2));

  // Toward a position: the cell's default area, else its first part's area.
  SetCell(10, 10, 3, 7, 1);
  Link(6, 0, 3, 0, 0);
  Link(6, 1, 128, 0, 0);
  const float vCell[4] = {10500.0f, 0.0f, 10500.0f, 1.0f};
  // Node 3 has no link back to 6, yet the call reports 3: here opening the outward link is enough,
  // unlike in SetAreaNodeLinkPair.
  EXPECT_EQ(SetAreaNodeLinkTowardPosition(6, vCell, 2, 2), 3u);
  EXPECT_EQ(m_pState->m_AreaNode[6].m_Link[0].m_byFlag, 2);
  Link(6, 1, 7, 0, 0);
  // The link to 3 already has flag 2, so going to 1 opens nothing there. The new link to 7 still
  // has flag 0, and that is the passage reported.
  EXPECT_EQ(SetAreaNodeLinkTowardPosition(6, vCell, 1, 1), 7u);
  const float vNowhere[4] = {50500.0f, 0.0f, 50500.0f, 1.0f};
  EXPECT_EQ(SetAreaNodeLinkTowardPosition(6, vNowhere, 2, 2), 128u) << "an empty slot is no link";
}

TEST_F(SideTroopQueriesTest, NearestBasesAndSideTargetsUseTheCurrentRouteRows) {
  // Bases 0 (node 10), 1 (node 11), 2 (node 12, kind 2: not in the battle).
  for (uint32_t b = 0; b < 3; ++b) {
    m_pState->m_Base[b].m_dwPlaceNode = 10 + b;
    m_pState->m_Base[b].m_dwKind = b == 2 ? 2 : 0;
    m_pState->m_Base[b].m_dwPlaceSlot = b;
    m_pState->m_Base[b].m_dwSide = 1;
  }
  // The first index of m_wRoute picks the row, 0 and 1 being the working rows and 2 and 3 the
  // published ones; the second is the destination node.
  S_AREA_NODE& from = m_pState->m_AreaNode[1];
  // Published rows (C, D) and working rows (A, B) disagree.
  from.m_wRoute[2][10] = 50;
  from.m_wRoute[2][11] = 40;
  // Distance 1 would win at once if the kind of base 2 did not exclude it.
  from.m_wRoute[2][12] = 1;
  from.m_wRoute[0][10] = 5;
  from.m_wRoute[0][11] = 40;
  EXPECT_EQ(FindNearestBaseToNode(1), 1u) << "published rows while the search runs";
  m_Ai.m_RouteState.m_byReady = 1;
  EXPECT_EQ(FindNearestBaseToNode(1), 0u) << "working rows once complete";
  // One blocked entry is enough to send the query back to the published rows, even with m_byReady
  // still set: 40 beats 50 again.
  m_Ai.m_RouteState.m_abyBlockedNode[0] = 4;
  EXPECT_EQ(FindNearestBaseToNode(1), 1u) << "a blocked pair: published again";
  m_Ai.m_RouteState = {};
  // 0xffff marks a node that cannot be reached; with no base left the answer is 20, one past the
  // last base index.
  for (uint32_t n = 10; n < 13; ++n) from.m_wRoute[2][n] = 0xffff;
  EXPECT_EQ(FindNearestBaseToNode(1), 20u) << "unreachable bases are not nearest";

  // The linked neighbour nearest to a base, through open links only.
  Link(1, 0, 2, 2, 2);
  Link(1, 1, 3, 1, 2);
  Link(1, 2, 4, 2, 2);
  m_pState->m_AreaNode[2].m_wRoute[2][11] = 30;
  m_pState->m_AreaNode[3].m_wRoute[2][11] = 1;
  m_pState->m_AreaNode[4].m_wRoute[2][11] = 20;
  EXPECT_EQ(FindLinkedNodeNearestBase(1, 1), 4u);
  EXPECT_EQ(FindLinkedNodeNearestBase(1, 5), 5u) << "no open link: the node itself";

  // Side targets: the free base, a nearer marked troop, or the home slot.
  from.m_wRoute[3][10] = 60;
  from.m_wRoute[3][11] = 70;
  m_pState->m_BaseSlot[5].m_byNode = 20;
  from.m_wRoute[3][20] = 100;
  m_pState->m_Side[1].m_dwAttributeD = 5;
  uint32_t dwBase = 0;
  EXPECT_EQ(FindSideTargetNode(1, 1, &dwBase), 10u);
  EXPECT_EQ(dwBase, 0u);
  m_pState->m_Base[0].m_byFlag = 1;  // taken: the next base
  EXPECT_EQ(FindSideTargetNode(1, 1, &dwBase), 11u);
  EXPECT_EQ(dwBase, 1u);
  S_TROOP& marked = MakeTroop(9, 1, 0, 0, 40, 30);
  marked.m_byFlag39 = 1;
  from.m_wRoute[2][30] = 3;
  // The troop competes with the way from its own node 30 back to node 1, here 65, which beats base
  // 1 at 70. The 3 in the third row serves to find the nearest marked troop; if it were compared,
  // home at 64 could not win below.
  m_pState->m_AreaNode[30].m_wRoute[3][1] = 65;
  EXPECT_EQ(FindSideTargetNode(1, 1, &dwBase), 30u);
  EXPECT_EQ(dwBase, 20u) << "the base answer no longer holds";
  from.m_wRoute[3][20] = 64;
  EXPECT_EQ(FindSideTargetNode(1, 1, &dwBase), 20u) << "home is nearer still";
  // Now no candidate is left: base 0 is taken, base 1 belongs to side 2, base 2 is of the excluded
  // kind, and the troop is unmarked. Home is returned even though it is unreachable.
  m_pState->m_Base[1].m_dwSide = 2;
  marked.m_byFlag39 = 0;
  from.m_wRoute[3][20] = 0xffff;
  EXPECT_EQ(FindSideTargetNode(1, 1, &dwBase), 20u) << "nothing else: home";
  // Side 3 is past the three sides, so both answers are the "none" values: node 128 and base 20.
  EXPECT_EQ(FindSideTargetNode(3, 1, &dwBase), 128u);
  EXPECT_EQ(dwBase, 20u);
}

TEST_F(SideTroopQueriesTest, ZonesAndPosts) {
  // Three neighbouring cells cover the three outcomes: 24 is no slot, slot 2 has no base, and slot
  // 3 leads to base 7 of side 1.
  SetCell(3, 3, 128, 1, 0).m_byBaseSlot = 24;
  SetCell(4, 3, 128, 1, 0).m_byBaseSlot = 2;
  SetCell(5, 3, 128, 1, 0).m_byBaseSlot = 3;
  m_pState->m_BaseSlot[3].m_byBase = 7;
  m_pState->m_Base[7].m_dwSide = 1;
  const float vNoSlot[4] = {3500, 0, 3500, 1}, vNoBase[4] = {4500, 0, 3500, 1}, vBase[4] = {5500, 0, 3500, 1};
  for (uint32_t s = 0; s < 3; ++s) {
    EXPECT_FALSE(IsPositionInSideZone(vNoSlot, s));
    EXPECT_TRUE(IsPositionInSideZone(vNoBase, s)) << "a slot without base is every side's";
    EXPECT_EQ(IsPositionInSideZone(vBase, s), s == 1);
  }

  S_BASE& base = m_pState->m_Base[6];
  base.m_dwKind = 1;
  base.m_byFlag = 1;
  S_BASE::S_POST& post = base.m_Post[2];
  post.m_dwState = 1;
  post.m_dwAreaNode = 9;
  // The words are the smaller x and z, then the larger x and z, so the post covers 1000 to 1500 by
  // 2000 to 2400.
  post.m_nWord[0] = 1000;
  post.m_nWord[1] = 2000;
  post.m_nWord[2] = 1500;
  post.m_nWord[3] = 2400;
  struct S_CASE {
    float x, z;
    uint32_t dwArea;
    bool bFound;
  };
  // The lower edges belong to the post and the upper ones do not: 1499.9 is inside, 1500 is
  // outside. The last case lies within the rectangle but fails on the area number.
  const S_CASE aCases[] = {
      {1000, 2000, 9, true}, {1499.9f, 2399.9f, 9, true}, {1500, 2100, 9, false},
      {1200, 2400, 9, false}, {1200, 2100, 8, false},
  };
  for (const S_CASE& c : aCases) {
    const float v[4] = {c.x, 0, c.z, 1};
    uint32_t dwBase = 0, dwPost = 0;
    EXPECT_EQ(FindBasePostAt(v, c.dwArea, &dwBase, &dwPost), c.bFound) << c.x << ", " << c.z;
    // A miss overwrites the zeros with 20 and 4, the values for no base and no post, so callers
    // can test the outputs as well as the result.
    EXPECT_EQ(dwBase, c.bFound ? 6u : 20u);
    EXPECT_EQ(dwPost, c.bFound ? 2u : 4u);
  }
  // State 1 is the one that matched above; with 2 the same point finds nothing. The call also
  // shows that a caller may pass null for both outputs.
  post.m_dwState = 2;
  const float v[4] = {1200, 0, 2100, 1};
  EXPECT_FALSE(FindBasePostAt(v, 9, nullptr, nullptr));

  // The stand point falls back to troop template 0's start without a spawner.
  m_pState->m_Army.m_Troop[0].m_nX = 4200;
  m_pState->m_Army.m_Troop[0].m_nZ = 5300;
  float vStand[4];
  GetBaseStandPoint(6, vStand);
  EXPECT_EQ(vStand[0], 4200.0f);
  EXPECT_EQ(vStand[1], 0.0f);
  EXPECT_EQ(vStand[2], 5300.0f);
  EXPECT_EQ(vStand[3], 1.0f);
}

TEST_F(SideTroopQueriesTest, HaltingMarksTheChosenSidesAndAlwaysRequestsBitTwo) {
  // Empties the requests first, so that the bit checked below can only come from this call.
  GetGameModeState().PostClearRequest(~0u);
  GetGameModeState().CommitRequests();
  HaltComputerOfficers(false);
  EXPECT_NE(GetGameModeState().GetSetRequests() & kGameModeFlagHaltAll, 0u) << "even with nothing to halt";

  // Side 0 (the players', fighting side 1) and sides 1 and 2 in the battle.
  for (uint32_t s = 0; s < 3; ++s) m_pState->m_Side[s].m_dwArmy = s;
  m_pState->m_Side[0].m_dwHostileMask = 0x2;
  // Troop 2 is the player's through this record alone, troop 6 through its flag. The two marks are
  // treated differently below.
  SetUpPlayer(0, 0, 150).m_nTroop = 2;
  MakeTroop(1, 0, 0, 0);
  MakeTroop(2, 0, 0, 0);                                  // the player's troop by the AI's record
  MakeTroop(3, 0, 0, 0).m_wFlags2 = 1u << 6;              // a plan troop
  MakeTroop(4, 1, 0, 0);
  MakeTroop(5, 2, 0, 0);
  MakeTroop(6, 2, 0, 0).m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
  // A troop in the spare list must be halted as well, so the walk may not stop at the troop list.
  m_pState->m_Side[1].m_SpareList.Append(40);
  m_pState->m_Troop[40].m_dwSide = 1;

  HaltComputerOfficers(false);
  std::vector<uint32_t> aHaltBits, aHaltFlags;
  for (uint32_t t : {1u, 2u, 3u, 4u, 5u, 6u, 40u}) {
    if ((m_Ai.m_adwTroopAiFlags[t] & kTroopAiFlagHalted) != 0) aHaltBits.push_back(t);
    if ((m_pState->m_Troop[t].m_wFlags & S_TROOP::kFlagHalted) != 0) aHaltFlags.push_back(t);
  }
  // The AI bit goes to troops of all three sides, whichever argument is passed, except the
  // players' troops 2 and 6. The plan troop 3 gets it too.
  EXPECT_EQ(aHaltBits, (std::vector<uint32_t>{1, 3, 4, 5, 40}));
  EXPECT_EQ(aHaltFlags, (std::vector<uint32_t>{4, 40})) << "the side player 1's side fights";

  // Clears the troop flags but not the AI bits, so the second half may judge the troop flags only.
  for (uint32_t t = 0; t < 80; ++t) m_pState->m_Troop[t].m_wFlags = 0;
  HaltComputerOfficers(true);
  aHaltFlags.clear();
  for (uint32_t t : {1u, 2u, 3u, 4u, 5u, 6u, 40u}) {
    if ((m_pState->m_Troop[t].m_wFlags & S_TROOP::kFlagHalted) != 0) aHaltFlags.push_back(t);
  }
  // Troop 2 is included although its AI bit was withheld, while the plan troop 3 and the flagged
  // player troop 6 are passed over.
  EXPECT_EQ(aHaltFlags, (std::vector<uint32_t>{1, 2, 5})) << "the sides it does not fight, its own among them";
}

}  // namespace
