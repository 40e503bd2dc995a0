// The record operations: the spawn pools, a troop's members and leader, a unit's
// links and ratios, the side walks and area exits, the side strength, base values,
// the log's display record and the small helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "battle/records/log_view.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_hud_double.h"
#include "tests/battle/troops/battle_players_fixture.h"

namespace {

using RecordOperationsTest = BattlePlayersTest;

// The spare troops are 36 to 59, handed out in order; 80 means the pool is empty. Officer entries
// and units work the same way, with 150 and 300 for empty.
TEST_F(RecordOperationsTest, SparePoolsHandOutTheirRecordsInOrderAndReturnThemLast) {
  std::vector<uint32_t> aPopped;
  for (int i = 0; i < 24; ++i) aPopped.push_back(PopSpareTroop());
  EXPECT_EQ(aPopped.front(), 36u);
  EXPECT_EQ(aPopped.back(), 59u);
  EXPECT_EQ(PopSpareTroop(), 80u);

  // The side is changed first so that the reset in ReleaseSpareTroop shows; 3 is the value for no
  // side.
  m_pState->m_Troop[40].m_dwSide = 1;
  ReleaseSpareTroop(40);
  // A second return must not put the troop in the pool twice, or two owners could get the same
  // one: below, 40 comes out once and then 80.
  ReleaseSpareTroop(40);
  ReleaseSpareTroop(12);  // not a spare: left alone
  ReleaseSpareTroop(60);
  EXPECT_EQ(m_pState->m_Troop[40].m_dwSide, 3u) << "reset on its way back";
  EXPECT_EQ(PopSpareTroop(), 40u);
  EXPECT_EQ(PopSpareTroop(), 80u);

  // A returned entry comes back after the others; its index is kept.
  EXPECT_EQ(PopFreeOfficerEntry(), 0u);
  m_pState->m_OfficerEntry[0].m_dwUnit = 12;
  m_pState->m_OfficerEntry[0].m_byFlags = 0x9;
  ReleaseOfficerEntry(0);
  ReleaseOfficerEntry(0);  // given back twice, held once
  ReleaseOfficerEntry(150);
  EXPECT_EQ(m_pState->m_OfficerEntry[0].m_dwUnit, 300u);
  EXPECT_EQ(m_pState->m_OfficerEntry[0].m_byFlags, 0);
  EXPECT_EQ(m_pState->m_OfficerEntry[0].m_dwActor, 0u);
  uint32_t dwLast = 0;
  // Entries 1 to 149 come out first and the returned 0 last, so the 150th pop gives 0 and the next
  // finds nothing.
  for (int i = 0; i < 150; ++i) dwLast = PopFreeOfficerEntry();
  EXPECT_EQ(dwLast, 0u);
  EXPECT_EQ(PopFreeOfficerEntry(), 150u);
  for (int i = 0; i < 300; ++i) PopFreeUnit();
  EXPECT_EQ(PopFreeUnit(), 300u);
}

TEST_F(RecordOperationsTest, ATroopsLeaderAndMembersAreFoundByPosition) {
  S_TROOP& troop = m_pState->m_Troop[3];
  // An empty troop answers unit 0 and not 300, so a caller cannot tell it from a troop led by unit
  // 0 without looking at the member count.
  EXPECT_EQ(GetTroopLeaderUnit(troop), 0u) << "no members: unit 0";
  EXPECT_TRUE(AreTroopMembersLinked(troop));
  troop.m_Members.Append(20);
  troop.m_Members.Append(21);
  troop.m_dwLeaderPosition = 1;
  EXPECT_EQ(GetTroopLeaderUnit(troop), 21u);
  EXPECT_EQ(GetTroopMemberUnit(troop, 0), 20u);
  EXPECT_EQ(GetTroopMemberUnit(troop, 2), 300u);
  m_pState->m_Unit[21].m_dwStrength = 250;
  m_pState->m_Unit[21].m_dwAreaNode = 17;
  EXPECT_EQ(GetTroopLeaderRatio(troop), 0.25f);
  EXPECT_EQ(GetTroopLeaderArea(troop), 17u);

  m_pState->m_Unit[20].m_dwTroop = 3;
  m_pState->m_Unit[21].m_dwTroop = 3;
  // Unit 0 is put in troop 3 too, because the leader check goes through the unit's own troop and
  // position 5 below falls back to unit 0.
  m_pState->m_Unit[0].m_dwTroop = 3;
  EXPECT_TRUE(IsUnitTroopLeader(m_pState->m_Unit[21]));
  EXPECT_FALSE(IsUnitTroopLeader(m_pState->m_Unit[20]));
  troop.m_dwLeaderPosition = 5;  // past the count: unit 0 leads
  EXPECT_TRUE(IsUnitTroopLeader(m_pState->m_Unit[0]));
  EXPECT_FALSE(IsUnitTroopLeader(m_pState->m_Unit[21]));

  // Linked: every member has taken slots and none live.
  m_pState->m_Unit[20].m_dwFirstMask = 1;
  // Unit 21 has taken no slot yet, and one such member fails the whole troop; further down, a
  // single live bit in the second mask does the same.
  EXPECT_FALSE(AreTroopMembersLinked(troop));
  m_pState->m_Unit[21].m_dwFirstMask = 3;
  EXPECT_TRUE(AreTroopMembersLinked(troop));
  m_pState->m_Unit[21].m_dwSecondMask = 2;
  EXPECT_FALSE(AreTroopMembersLinked(troop));
}

TEST_F(RecordOperationsTest, GoalAndRestTimeAreGroundDistancesAndBattleSeconds) {
  S_TROOP& troop = m_pState->m_Troop[2];
  troop.m_vPos[0] = 1000.0f;
  troop.m_vPos[1] = 9000.0f;  // height does not count
  // With the troop at z 0, 3,000 by 4,000 on the ground is exactly 5,000, which still counts as
  // there; z 4001 goes just past it. The height of 9,000 would break the first check if it were
  // included.
  troop.m_vGoal[0] = 4000.0f;
  troop.m_vGoal[2] = 4000.0f;
  EXPECT_TRUE(IsTroopAtGoal(troop));
  troop.m_vGoal[2] = 4001.0f;
  EXPECT_FALSE(IsTroopAtGoal(troop));

  troop.m_vGoal[0] = 2000.0f;
  troop.m_vGoal[2] = 1000.0f;
  troop.m_dwTimeStamp = 10;
  // The frame counter runs at 60 a second, so this is second 24, and 24 - 10 = 14 is one short of
  // the 15 needed.
  GetGameModeState().m_dwFrame = 24 * 60;
  EXPECT_FALSE(IsTroopRestTimeOver(troop)) << "14 seconds";
  GetGameModeState().m_dwFrame = 25 * 60;
  EXPECT_TRUE(IsTroopRestTimeOver(troop));
  troop.m_vGoal[2] = 1200.0f;
  EXPECT_FALSE(IsTroopRestTimeOver(troop)) << "beyond 1,500 of its goal";
  troop.m_vGoal[2] = 1000.0f;
  // The clock is at 25, and an unsigned 25 - 100 would wrap to a huge rest time; it must count as
  // not over.
  troop.m_dwTimeStamp = 100;  // after the clock
  EXPECT_FALSE(IsTroopRestTimeOver(troop));
}

TEST_F(RecordOperationsTest, WalksSkipWhatIsOutOfPlay) {
  S_BATTLE_SIDE& side = m_pState->m_Side[1];
  side.m_TroopList.Append(4);
  side.m_TroopList.Append(5);
  side.m_SpareList.Append(40);
  side.m_ThirdList.Append(6);
  // The flag takes troop 5 out of play. ForEachSideTroop still visits it, while ForEachSideMember
  // passes over it, so the choice of walk matters.
  m_pState->m_Troop[5].m_wFlags = 0x4;
  for (uint32_t t : {4u, 5u, 40u, 6u}) m_pState->m_Troop[t].m_dwIndex = t;
  auto collect = [](S_TROOP* pTroop, void* pOut) {
    static_cast<std::vector<uint32_t>*>(pOut)->push_back(pTroop->m_dwIndex);
  };
  std::vector<uint32_t> aTroops;
  ForEachSideTroop(1, collect, &aTroops);
  EXPECT_EQ(aTroops, (std::vector<uint32_t>{4, 5}));
  aTroops.clear();
  ForEachSideMember(1, collect, &aTroops, kSideListTroops | kSideListThird);
  EXPECT_EQ(aTroops, (std::vector<uint32_t>{4, 6}));
  aTroops.clear();
  ForEachSideMember(1, collect, &aTroops, kSideListSpares);
  EXPECT_EQ(aTroops, (std::vector<uint32_t>{40}));
  aTroops.clear();
  ForEachSideTroop(3, collect, &aTroops);
  EXPECT_TRUE(aTroops.empty());

  m_pState->m_Troop[4].m_Members.Append(10);
  m_pState->m_Troop[4].m_Members.Append(11);
  m_pState->m_Troop[5].m_Members.Append(12);
  // Unit 11 is out by its own flag and unit 12 by its troop's, so the active walk is left with 10,
  // while ForEachSideUnit visits all three.
  m_pState->m_Unit[11].m_byFlags = 0x2;
  auto collectUnit = [](S_UNIT* pUnit, void* pOut) {
    static_cast<std::vector<uint32_t>*>(pOut)->push_back(pUnit->m_dwIndex);
  };
  std::vector<uint32_t> aUnits;
  ForEachSideUnit(1, collectUnit, &aUnits, kSideListTroops);
  EXPECT_EQ(aUnits, (std::vector<uint32_t>{10, 11, 12}));
  aUnits.clear();
  ForEachActiveSideUnit(1, collectUnit, &aUnits);
  EXPECT_EQ(aUnits, std::vector<uint32_t>{10});

  // Marking reaches the live officers of active members only.
  S_UNIT& unit = m_pState->m_Unit[10];
  AppendUnitLink(&unit, &m_pState->m_OfficerEntry[3]);
  AppendUnitLink(&unit, &m_pState->m_OfficerEntry[4]);
  // Entry 5 hangs on inactive unit 11 and entry 4 is defeated below, so entry 3 is the one that
  // gets the mark.
  AppendUnitLink(&m_pState->m_Unit[11], &m_pState->m_OfficerEntry[5]);
  m_pState->m_OfficerEntry[4].m_byFlags = S_OFFICER_ENTRY::kFlagDefeated;
  MarkTroopOfficers(m_pState->m_Troop[4]);
  EXPECT_NE(m_pState->m_OfficerEntry[3].m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
  EXPECT_EQ(m_pState->m_OfficerEntry[4].m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
  EXPECT_EQ(m_pState->m_OfficerEntry[5].m_byFlags & S_OFFICER_ENTRY::kFlagMarked, 0);
}

TEST_F(RecordOperationsTest, AUnitsLinksHoldThirtyEntriesFoundBySlotWhenBothMasksAgree) {
  S_UNIT& unit = m_pState->m_Unit[8];
  for (uint32_t e = 0; e < 31; ++e) {
    // The slot a link is found by is the entry's m_dwMember, here equal to its index. The 31st
    // append finds the list full and is dropped.
    m_pState->m_OfficerEntry[e].m_dwMember = e;
    AppendUnitLink(&unit, &m_pState->m_OfficerEntry[e]);
  }
  EXPECT_EQ(unit.m_Links.GetCount(), 30u);
  EXPECT_FALSE(IsUnitLinked(unit, &m_pState->m_OfficerEntry[30]));
  EXPECT_EQ(FindUnitLink(unit, 4), nullptr) << "no masks";
  // The first mask alone does not make the slot findable; the second has to carry the same bit,
  // and that also closes the list.
  unit.m_dwFirstMask = 1u << 4;
  EXPECT_EQ(FindUnitLink(unit, 4), nullptr);
  EXPECT_TRUE(IsUnitLinkListOpen(unit));
  unit.m_dwSecondMask = 1u << 4;
  EXPECT_EQ(FindUnitLink(unit, 4), &m_pState->m_OfficerEntry[4]);
  EXPECT_EQ(FindUnitLink(unit, 36), nullptr) << "bit 36 mod 32 is set, but no entry's slot is 36";
  EXPECT_FALSE(IsUnitLinkListOpen(unit));
  EXPECT_TRUE(RemoveUnitLink(&unit, &m_pState->m_OfficerEntry[4]));
  EXPECT_FALSE(RemoveUnitLink(&unit, &m_pState->m_OfficerEntry[4]));
  EXPECT_EQ(FindUnitLink(unit, 4), nullptr);
  ResetLinkList(&unit);
  EXPECT_EQ(unit.m_Links.GetCount(), 0u);
  EXPECT_EQ(unit.m_Links.GetFreeCount(), 30u);

  // A spawn description is copied but for its index, the word after it, the officer
  // entry and the links.
  S_UNIT& spawn = m_pState->m_Unit[9];
  spawn.m_vPos[0] = 500.0f;
  spawn.m_dwWord5 = 7;
  spawn.m_dwUnitType = 352;
  spawn.m_dwOfficerEntry = 3;
  spawn.m_byFlags = 0x4;
  AppendUnitLink(&unit, &m_pState->m_OfficerEntry[0]);
  InitUnitFromSpawn(&unit, spawn);
  EXPECT_EQ(unit.m_vPos[0], 500.0f);
  EXPECT_EQ(unit.m_dwUnitType, 352u);
  EXPECT_EQ(unit.m_byFlags, 0x4);
  EXPECT_EQ(unit.m_dwIndex, 8u);
  EXPECT_EQ(unit.m_dwWord5, 0u);
  EXPECT_EQ(unit.m_dwOfficerEntry, 150u);
  EXPECT_EQ(unit.m_Links.GetCount(), 0u);
}

TEST_F(RecordOperationsTest, UnitRatiosAndStrength) {
  struct S_CASE {
    uint32_t dwPool, dwCount, dwMax, dwSlots;
    float fRatio;
  };
  // A soldier's share is pool / count and a full share is max / (slots - 1), both in whole
  // numbers: 600 / 4 = 150 against 1200 / 4 = 300 gives 0.5. In the last row 700 / 3 is cut to
  // 233. A count of 0, a single slot or a full share of 2 / 4 = 0 would divide by zero, so the
  // ratio is 0 there.
  const S_CASE aCases[] = {
      {900, 3, 1200, 5, 1.0f},   // 300 against 300
      {600, 4, 1200, 5, 0.5f},
      {600, 0, 1200, 5, 0.0f},   // no soldiers counted
      {600, 4, 1200, 1, 0.0f},   // no soldier slot
      {600, 4, 2, 5, 0.0f},      // no full share
      {700, 3, 1200, 4, 0.5825f},  // 233 / 400
  };
  S_UNIT& unit = m_pState->m_Unit[1];
  for (const S_CASE& c : aCases) {
    unit.m_dwWord13 = c.dwPool;
    unit.m_dwWord17 = c.dwCount;
    unit.m_dwWord14 = c.dwMax;
    unit.m_dwWord7 = c.dwSlots;
    EXPECT_FLOAT_EQ(GetUnitRatio(unit), c.fRatio) << c.dwPool << " " << c.dwCount;
  }

  CBattleActorDouble actors;
  unit.m_dwOfficerEntry = 9;
  unit.m_dwStrength = 77;
  UpdateUnitStrength(&unit);
  EXPECT_EQ(unit.m_dwStrength, 77u) << "a missing actor leaves it";
  // Naming actor 9 creates it. Strength is life over maximum in thousandths: 45 / 60 gives 750, 90
  // / 60 is held at 1,000, and a maximum of 0 gives 0.
  actors.m_Actors[9].m_fLife = 45.0f;
  actors.m_Actors[9].m_fLifeMax = 60.0f;
  UpdateUnitStrength(&unit);
  EXPECT_EQ(unit.m_dwStrength, 750u);
  actors.m_Actors[9].m_fLife = 90.0f;
  UpdateUnitStrength(&unit);
  EXPECT_EQ(unit.m_dwStrength, 1000u);
  actors.m_Actors[9].m_fLifeMax = 0.0f;
  UpdateUnitStrength(&unit);
  EXPECT_EQ(unit.m_dwStrength, 0u);
  EXPECT_EQ(GetActorLife(9), 90);
  EXPECT_EQ(GetActorLife(10), 0);
}

TEST_F(RecordOperationsTest, AreaExitsStopAtTheFirstEmptyLinkSlot) {
  S_SIDE_EXTRA& extra = m_pState->m_SideExtra[0];
  extra.m_Nodes.Attach(m_pState->m_abySideNodePool, 8);
  extra.m_Nodes.Append(1);
  extra.m_Nodes.Append(2);
  extra.m_Nodes.Append(3);
  S_AREA_NODE& node1 = m_pState->m_AreaNode[1];
  node1.m_Link[0].m_byNeighbour = 2;
  // 128 stands for no area. Neighbour 2 belongs to the side and so is no exit, and this slot ends
  // the search before 9, which would have been one.
  node1.m_Link[1].m_byNeighbour = 128;
  node1.m_Link[2].m_byNeighbour = 9;  // after the empty slot: never looked at
  EXPECT_EQ(FindAreaExit(1, extra), 128u);
  EXPECT_TRUE(SideHasAreaNode(extra, 2));
  EXPECT_FALSE(SideHasAreaNode(extra, 9));
  EXPECT_FALSE(SideHasAreaNode(extra, 300));

  // The frontier goes on to the side's other areas in list order.
  m_pState->m_AreaNode[2].m_Link[0].m_byNeighbour = 3;
  m_pState->m_AreaNode[3].m_Link[0].m_byNeighbour = 1;
  m_pState->m_AreaNode[3].m_Link[1].m_byNeighbour = 12;
  EXPECT_EQ(FindSideFrontier(extra, 1), 12u);
  // None at all: the area of player 1's unit.
  m_pState->m_AreaNode[3].m_Link[1].m_byNeighbour = 128;
  SetUpPlayer(0, 0, 4, 30);
  m_pState->m_Unit[30].m_dwAreaNode = 44;
  EXPECT_EQ(FindSideFrontier(extra, 1), 44u);
  EXPECT_EQ(FindAreaExit(128, extra), 128u);

  // Units and officers inside the areas.
  S_INDEX_LIST8 areas;
  uint8_t abyAreas[4];
  areas.Attach(abyAreas, 4);
  areas.Append(2);
  S_INDEX_LIST16 units, officers;
  uint16_t awUnits[4], awOfficers[4];
  units.Attach(awUnits, 4);
  officers.Attach(awOfficers, 4);
  S_AREA_COLLECTION collection{&areas, &units, &officers};
  m_pState->m_Unit[5].m_dwAreaNode = 2;
  m_pState->m_Unit[6].m_dwAreaNode = 2;
  // Units 5 and 6 are both in area 2, but this flag keeps 6 out; 7 is in area 3, which is not
  // asked for.
  m_pState->m_Unit[6].m_byFlags = 0x4;
  m_pState->m_Unit[7].m_dwAreaNode = 3;
  for (uint32_t u : {5u, 6u, 7u}) CollectUnitsInAreas(&m_pState->m_Unit[u], &collection);
  ASSERT_EQ(units.m_dwCount, 1u);
  EXPECT_EQ(units.m_pElement[0], 5);
}

TEST_F(RecordOperationsTest, StrengthBaseValuesAndCounters) {
  m_pState->m_Side[2].m_dwStrength = 5;
  ChangeSideStrength(2, -20);
  EXPECT_EQ(m_pState->m_Side[2].m_dwStrength, 0u);
  ChangeSideStrength(2, 2000);
  EXPECT_EQ(m_pState->m_Side[2].m_dwStrength, 999u);
  ChangeSideStrength(3, 10);

  S_BASE& base = m_pState->m_Base[4];
  base.m_nValue = 0;
  // The value is held to 9,999 either way: 0 - 20,000 gives -9,999, and from there + 30,000 is
  // 20,001, cut to 9,999.
  EXPECT_EQ(AddBaseValue(&base, -20000), -9999);
  EXPECT_EQ(AddBaseValue(&base, 30000), 9999);
  EXPECT_EQ(AddBaseValue(&base, -9), 9990);

  base.m_dwPlaceSlot = 24;
  EXPECT_EQ(GetBaseSlotNode(base), 128u);
  base.m_dwPlaceSlot = 5;
  m_pState->m_BaseSlot[5].m_byNode = 61;
  EXPECT_EQ(GetBaseSlotNode(base), 61u);

  base.m_Post[1].m_vPos[0] = 1000.0f;
  base.m_Post[1].m_vPos[2] = 2000.0f;
  // A heading of pi / 2 points along +x, so the point lies 200 ahead at x 1200 with z unchanged.
  base.m_Post[1].m_fHeading = 3.14159265f / 2;
  float vPoint[4];
  float fHeading = 0.0f;
  ASSERT_TRUE(GetBaseEntryPointAhead(base, 1, vPoint, &fHeading));
  EXPECT_NEAR(vPoint[0], 1200.0f, 1e-3f);
  EXPECT_NEAR(vPoint[2], 2000.0f, 1e-3f);
  EXPECT_EQ(fHeading, base.m_Post[1].m_fHeading);
  EXPECT_FALSE(GetBaseEntryPointAhead(base, 4, vPoint, &fHeading));

  SetUpPlayer(0, 1, 4);
  EXPECT_TRUE(IsPlayerSide(1));
  EXPECT_FALSE(IsPlayerSide(0));
  EXPECT_FALSE(IsPlayerSide(3)) << "player 2's none is no side";

  // The first number is the value, the second its limit: 50 + 180 stops at 60, then 60 - 100 stops
  // at 0.
  S_BOUNDED_VALUE counter{50, 60};
  EXPECT_EQ(AddToBoundedCounter(&counter, 180), 60u);
  EXPECT_EQ(AddClampedCounter(&counter, -100), 0u);
}

TEST_F(RecordOperationsTest, SmallHelpers) {
  // Bits count from the lowest bit of byte 0, so 15 is the top bit of byte 1, which 0x80 sets.
  const uint8_t abyBits[3] = {0x01, 0x80, 0x00};
  EXPECT_TRUE(TestBitArray(abyBits, 0));
  EXPECT_TRUE(TestBitArray(abyBits, 15));
  EXPECT_FALSE(TestBitArray(abyBits, 14));

  // A quarter turn about y takes +x to -z (right-handed), w kept.
  float v[4] = {1.0f, 0.0f, 0.0f, 7.0f};
  const float vAxis[4] = {0.0f, 1.0f, 0.0f, 0.0f};
  // The angle is passed as its sine and cosine, here 1 and 0, and the axis has length 1.
  RotateVectorAboutAxis(v, vAxis, 1.0f, 0.0f);
  EXPECT_NEAR(v[0], 0.0f, 1e-6f);
  EXPECT_NEAR(v[2], -1.0f, 1e-6f);
  EXPECT_EQ(v[3], 7.0f);
  // Along the axis nothing moves.
  float w[4] = {0.0f, 2.0f, 0.0f, 1.0f};
  RotateVectorAboutAxis(w, vAxis, 0.6f, 0.8f);
  EXPECT_NEAR(w[1], 2.0f, 1e-6f);
}

TEST_F(RecordOperationsTest, TheLogsDisplayRecordTakesItsTextFromTheHud) {
  CBattleHudDouble hud;
  S_LOG_VIEW view;
  ResetLogView(&view);
  EXPECT_EQ(view.m_nPoint[7][1], -1);
  EXPECT_EQ(view.m_dwWord72, 72u);
  EXPECT_EQ(view.m_dwWord394, 394u);

  S_BATTLE_LOG_ENTRY entry;
  entry.m_nTime = 600;
  // A cell stands for its centre in steps of 1,000: 3 becomes 3 * 1000 + 500 = 3,500.
  entry.m_byCells[0][0] = 3;
  entry.m_byCells[0][1] = 4;
  entry.m_byCells[1][0] = 95;
  entry.m_byCells[1][1] = 0;
  entry.m_byType = S_BATTLE_LOG_ENTRY::kTypeScriptMessage;
  entry.m_byText = 9;
  entry.m_wValue[0] = 11;
  entry.m_wValue[1] = 33;
  entry.m_bySide[0] = 2;
  BuildLogView(&view, entry);
  EXPECT_EQ(view.m_nPoint[0][0], 3500);
  EXPECT_EQ(view.m_nPoint[0][1], 4500);
  EXPECT_EQ(view.m_nPoint[1][0], 95500);
  EXPECT_EQ(view.m_nPoint[2][0], -1) << "the first unused cell ends the places";
  EXPECT_EQ(view.m_nTime, 600);
  EXPECT_EQ(view.m_dwValue[1], 33u);
  EXPECT_EQ(view.m_dwSide, 2u);
  EXPECT_STREQ(view.m_szText, "message 9 (11 2 33)");

  entry.m_byType = S_BATTLE_LOG_ENTRY::kTypeParties;
  entry.m_byText = 17;
  entry.m_byKind[0] = 0;
  entry.m_wValue[0] = 12;
  // Kind 5 yields a party without a name, so just its side 3 appears after the slash; kind 0 with
  // value 12 gives officer 12.
  entry.m_byKind[1] = 5;
  entry.m_bySide[1] = 3;
  BuildLogView(&view, entry);
  EXPECT_STREQ(view.m_szText, "text 17 [officer 12/2] [/3]");
  // The view still holds text 17 from the call before, so an entry that yields no text has to
  // empty it.
  entry.m_byText = 53;
  BuildLogView(&view, entry);
  EXPECT_STREQ(view.m_szText, "");
  entry.m_byType = S_BATTLE_LOG_ENTRY::kTypeListMessage;
  BuildLogView(&view, entry);
  EXPECT_STREQ(view.m_szText, "");
}

}  // namespace
