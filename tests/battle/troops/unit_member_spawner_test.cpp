// The unit member spawner over actor, AI and stage doubles: limits and radius, member
// classes and priorities, keeping away from the players, the place search, the
// surface planes and tests, the requeue and the eviction, spawning and despawning a
// body with its values, the players' own officers, the resume, and a seeded run whose
// spawn log repeats.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/save/game_data.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/battle/services/battle_actor_double.h"
#include "tests/battle/services/battle_ai_double.h"
#include "tests/battle/troops/battle_players_fixture.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tools/battle/param_table_writer.h"

namespace {

// These numbers index the rows that LoadJobs fills, and tests store them in a unit's m_dwJob. Job
// 0, which MakeUnit assigns, has neither the placed nor the special flag and no slot offsets.
constexpr uint32_t kJobPlaced = 3;
constexpr uint32_t kJobSpecial = 4;
constexpr uint32_t kJobSlots = 5;

// Job 3 places its members in formation, job 4 is special, job 5 has slot offsets
// (slot k at x = k mod 9, z = 0 hundreds).
void LoadJobs() {
  // Rows start at zero with word 0 set to 1. Words 3 and 4 then work as flags, and the slot data
  // begins at word 8.
  std::vector<JobFileRecord> aRows(kJobCount);
  for (JobFileRecord& row : aRows) {
    row.fill(0);
    row[0] = 1;
  }
  aRows[kJobPlaced][3] = 1;
  aRows[kJobSpecial][4] = 1;
  // Slots repeat after nine: slot 8 gets 8, slot 9 gets 0 and slot 10 gets 1, which is x = 100.
  for (int k = 0; k < 30; ++k) aRows[kJobSlots][8 + k] = k % 9;
  const auto abyFile = BuildJobFile(aRows);
  ASSERT_TRUE(ParseJobFile(abyFile.data(), abyFile.size()));
}

class SpawnerTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    // aligned_alloc wants a size that is a multiple of the alignment, so the object size is
    // rounded up to the next 16: 100 bytes would become 112.
    m_nSize = (sizeof(CUnitMemberSpawner) + 15) / 16 * 16;
    m_pMemory = std::aligned_alloc(16, m_nSize);
    ASSERT_NE(m_pMemory, nullptr);
    m_pSpawner = CreateUnitMemberSpawner(m_pMemory, m_nSize);
    ASSERT_NE(m_pSpawner, nullptr);
    m_pSpawner->Init();
    // The field: area node 0 over the cells (0..47, 0..47).
    for (uint32_t x = 0; x < 48; ++x) {
      // A cell is 1,000 units wide, so this field ends at 48,000 on both axes. Tests that need a
      // place without an area use 60,500.
      for (uint32_t z = 0; z < 48; ++z) SetCell(x, z, 128, 0, 0);
    }
    m_pState->m_AreaNode[0].m_nStatus = 0;
    // Side 0 is the players' side; it fights side 2, not side 1.
    m_pState->m_Side[0].m_dwHostileMask = 0x4;
    // The mask set above has one bit per side: 0x4 is bit 2, so side 2 is fought and side 1 is
    // not. Tests pick side 1 or 2 to choose the spawn class.
    m_pState->m_Side[0].m_dwArmy = 1;
    m_pState->m_Side[1].m_dwArmy = 2;
    LoadJobs();
  }
  void TearDown() override {
    // The spawner lives inside m_pMemory, so it has to be destroyed before that memory is freed.
    DestroyUnitMemberSpawner();
    std::free(m_pMemory);
    EXPECT_FALSE(ParseJobFile(nullptr, 0));
    BattlePlayersTest::TearDown();
  }

  // Unit u in troop t of a side at (x, z) with n members that exist and wait.
  S_UNIT& MakeUnit(uint32_t u, uint32_t t, uint32_t dwSide, float x, float z, uint32_t n, uint32_t dwType = 400) {
    S_TROOP& troop = m_pState->m_Troop[t];
    troop.m_dwSide = dwSide;
    // The membership checks let a test call MakeUnit again for the same unit and troop, as the
    // cell centre test does, without listing either of them twice.
    if (!troop.m_Members.Contains(static_cast<uint16_t>(u))) troop.m_Members.Append(static_cast<uint16_t>(u));
    if (!m_pState->m_Side[dwSide].m_TroopList.Contains(static_cast<uint8_t>(t))) {
      m_pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(t));
    }
    S_UNIT& unit = m_pState->m_Unit[u];
    unit.m_dwTroop = t;
    unit.m_vPos[0] = x;
    unit.m_vPos[2] = z;
    unit.m_dwAreaNode = 0;
    unit.m_dwUnitType = dwType;
    unit.m_dwJob = 0;
    // m_dwWord7 is the member count. The first mask holds the members that still exist and the
    // second those that have a body now, so a new unit has the first filled and the second empty.
    unit.m_dwWord7 = n;
    // Three members give (1 << 3) - 1 = 7, bits 0 to 2. Shifting a 32-bit value by 32 is undefined
    // in C++, so 32 or more members take the full mask directly.
    unit.m_dwFirstMask = n >= 32 ? ~0u : (1u << n) - 1;
    unit.m_dwSecondMask = 0;
    // m_dwWord13 is the pool of life the waiting soldiers share and m_dwWord17 the number of
    // shares left in it: 900 over 3 gives a new soldier 300.
    unit.m_dwWord13 = 900;
    unit.m_dwWord14 = 1000;
    unit.m_dwWord17 = 3;
    return unit;
  }
  // Player p's officer spawned in its unit (u, troop t) at (x, z).
  void MakePlayer(uint32_t p, uint32_t u, uint32_t t, float x, float z) {
    // A player's unit has the officer as its one member, on side 0, with type 465 for player 0 and
    // 466 for player 1.
    MakeUnit(u, t, 0, x, z, 1, 465 + p);
    m_pState->m_Troop[t].m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
    // The 150 stands for "no officer yet". SpawnPlayerOfficer replaces it with the officer entry
    // it takes, which is entry 0 for the first player on a fresh state.
    S_PLAYER_RECORD& record = SetUpPlayer(p, 0, 150, u);
    record.m_nTroop = static_cast<int32_t>(t);
    ASSERT_TRUE(m_pSpawner->SpawnPlayerOfficer(p));
  }
  void MovePlayer(uint32_t p, float x, float z) {
    const uint32_t dwActor = static_cast<uint32_t>(GetPlayerInfo().m_Player[p].m_nOfficer);
    m_Actors.m_Actors[dwActor].m_vPos[0] = x;
    m_Actors.m_Actors[dwActor].m_vPos[2] = z;
  }
  // Strips the priority from the packed queue entries and keeps their order, so one vector
  // comparison checks both who is queued and how they are ranked.
  std::vector<uint32_t> QueueEntries(uint32_t q) const {
    std::vector<uint32_t> aEntries;
    for (int32_t i = 0; i < m_pSpawner->m_Queue[q].m_nCount; ++i) {
      aEntries.push_back(GetSpawnQueueOfficer(m_pSpawner->m_Queue[q].m_pdwEntry[i]));
    }
    return aEntries;
  }
  float DistanceToPlayer(uint32_t dwActor) {
    const float* a = m_Actors.m_Actors[dwActor].m_vPos;
    const float* p = m_Actors.m_Actors[GetPlayerInfo().m_Player[0].m_nOfficer].m_vPos;
    return std::hypot(a[0] - p[0], a[2] - p[2]);
  }

  CBattleActorDouble m_Actors;
  CBattleAiDouble m_Ai;
  void* m_pMemory = nullptr;
  size_t m_nSize = 0;
  CUnitMemberSpawner* m_pSpawner = nullptr;
};

TEST_F(SpawnerTest, LimitsAndRadiusFollowThePlayersAndTheScenario) {
  struct S_CASE {
    uint32_t dwFlags;
    int32_t nScenario;
    int32_t anLimit[4];
    uint16_t wRadius;
  };
  // A second player takes ten off each of the four limits, while the radius depends on the
  // scenario alone; the four rows cross both inputs to show that they don't affect each other.
  const S_CASE aCases[] = {
      {0, 0, {20, 15, 50, 20}, 8000},
      {kGameModeFlagTwoPlayers, 12, {10, 5, 40, 10}, 8000},
      {0, 49, {20, 15, 50, 20}, 20000},
      {kGameModeFlagTwoPlayers, 49, {10, 5, 40, 10}, 20000},
  };
  for (const S_CASE& c : aCases) {
    // The mode flags are global and survive from the row before, so they are cleared before this
    // row's flags are set.
    GetGameModeState().ClearFlagBits(~0u);
    GetGameModeState().SetFlagBits(c.dwFlags);
    GetGameModeState().m_nScenario = c.nScenario;
    // A stale cursor is planted so that the zero expected below can come only from Init.
    m_pSpawner->m_dwCursorUnit = 77;
    m_pSpawner->Init();
    for (int q = 0; q < 4; ++q) {
      EXPECT_EQ(m_pSpawner->m_nLimit[q], c.anLimit[q]);
      EXPECT_EQ(m_pSpawner->m_Queue[q].m_nCount, 0);
      EXPECT_EQ(m_pSpawner->m_Queue[q].m_dwCapacity, 150u);
    }
    EXPECT_EQ(m_pSpawner->m_wRadius, c.wRadius);
    EXPECT_EQ(m_pSpawner->m_dwCursorUnit, 0u);
  }
  // A second spawner is refused, and memory too small for one.
  alignas(16) static uint8_t abySmall[64];
  EXPECT_EQ(CreateUnitMemberSpawner(abySmall, sizeof(abySmall)), nullptr);
  // The refused creation must leave the registered spawner in place.
  EXPECT_EQ(GetUnitMemberSpawner(), m_pSpawner);
}

TEST_F(SpawnerTest, TheLevelFactorIsTheHighestPlayerLevelAtLeastNineteen) {
  CGameData* pData = GetGameData();
  // The character records belong to the game data, which the fixture does not rebuild here, so
  // both levels are saved now and put back at the end.
  const uint32_t dwSaved3 = pData->GetCharaRecord(3)->m_dwLevel;
  const uint32_t dwSaved7 = pData->GetCharaRecord(7)->m_dwLevel;
  pData->GetCharaRecord(3)->m_dwLevel = 12;
  pData->GetCharaRecord(7)->m_dwLevel = 33;
  // No officer is spawned in this test: the factor comes from the player records and their
  // characters. Level 12 is raised to the floor of 19, and adding the level 33 player then lifts
  // it to 33.
  SetUpPlayer(0, 0, 150).m_nCharacter = 3;
  m_pSpawner->UpdateLevelFactor();
  EXPECT_EQ(m_pSpawner->m_fLevelFactor, 19.0f);
  SetUpPlayer(1, 0, 150).m_nCharacter = 7;
  m_pSpawner->UpdateLevelFactor();
  EXPECT_EQ(m_pSpawner->m_fLevelFactor, 33.0f);
  // The checks above are EXPECT and not ASSERT, so a failed one still reaches these two restoring
  // lines.
  pData->GetCharaRecord(3)->m_dwLevel = dwSaved3;
  pData->GetCharaRecord(7)->m_dwLevel = dwSaved7;
}

TEST_F(SpawnerTest, ClassesAndBonusesFollowTheSidesTheFirstPlayersSideFights) {
  MakePlayer(0, 0, 0, 10000, 10000);
  UnitType(400).m_nWord[S_UNIT_TYPE::kWordType] = 400;
  UnitType(41).m_nWord[S_UNIT_TYPE::kWordType] = 100;
  // One unit on a side that is not fought and one on a side that is. The job then moves each from
  // the plain to the special class of its own side.
  S_UNIT& other = MakeUnit(10, 5, 1, 0, 0, 2);
  S_UNIT& fought = MakeUnit(11, 6, 2, 0, 0, 2);
  EXPECT_EQ(m_pSpawner->GetMemberClass(other), kSpawnClassOtherPlain);
  EXPECT_EQ(m_pSpawner->GetMemberClass(fought), kSpawnClassFoughtPlain);
  other.m_dwJob = kJobSpecial;
  fought.m_dwJob = kJobSpecial;
  EXPECT_EQ(m_pSpawner->GetMemberClass(other), kSpawnClassOtherSpecial);
  EXPECT_EQ(m_pSpawner->GetMemberClass(fought), kSpawnClassFoughtSpecial);

  // The second argument is the member number, with 0 for the leader. A bonus is added to the
  // distance, so a negative one makes a member count as nearer and therefore more important.
  EXPECT_EQ(m_pSpawner->GetClassBonus(other, 1), 0);
  EXPECT_EQ(m_pSpawner->GetClassBonus(fought, 1), -1000);
  // Bit 4 of the troop's second flag word gives -1,500 to soldier and leader alike. Bit 6, set
  // below in its place, gives the generic leader -2,000.
  m_pState->m_Troop[5].m_wFlags2 = 1u << 4;
  EXPECT_EQ(m_pSpawner->GetClassBonus(other, 1), -1500);
  EXPECT_EQ(m_pSpawner->GetClassBonus(other, 0), -1500) << "a generic leader outside a plan";
  m_pState->m_Troop[5].m_wFlags2 = 1u << 6;
  EXPECT_EQ(m_pSpawner->GetClassBonus(other, 0), -2000);
  // Type 41 has type word 100 against 400 for the generic type, and this word is what separates a
  // named leader from a generic one.
  other.m_dwUnitType = 41;
  EXPECT_EQ(m_pSpawner->GetClassBonus(other, 0), -1000) << "a named leader";

  // Priorities: truncated ground distance plus bonus, clamped; none without players.
  const float vAt[4] = {10000.0f, 500.0f, 13000.9f, 1.0f};
  // The height of 500 is ignored. The ground distance of 3,000.9 is cut to 3,000, and minus 1,000
  // that gives 2,000.
  EXPECT_EQ(m_pSpawner->GetPositionPriority(vAt, -1000), 2000);
  // 3,000 - 40,000 = -37,000 lies below the 16-bit range and is clamped to -32,768. The far place
  // below, about 113,000 away, is clamped at the other end.
  EXPECT_EQ(m_pSpawner->GetPositionPriority(vAt, -40000), -32768);
  const float vFar[4] = {90000.0f, 0.0f, 90000.0f, 1.0f};
  EXPECT_EQ(m_pSpawner->GetPositionPriority(vFar, 0), 32767);
  // The player record stays but its actor is gone, so there is nothing to measure from and the
  // result is the least important priority, whatever the bonus.
  m_Actors.m_Actors.clear();
  EXPECT_EQ(m_pSpawner->GetPositionPriority(vAt, -1000), 32767) << "no player";
}

TEST_F(SpawnerTest, PlacesTooNearAPlayerAreMovedOutToTheMinimumDistance) {
  MakePlayer(0, 0, 0, 10000, 10000);
  for (const bool bFought : {false, true}) {
    // A member of a fought side may appear as near as 500, while others must stay 1,500 away.
    const float fMinimum = bFought ? 500.0f : 1500.0f;
    // The distance added to the minimum is random, from 0 to 200, so a single call would prove
    // little about the range.
    for (int i = 0; i < 20; ++i) {
      // 100 off on both axes is 141 from the player, inside both minimum distances, so each call
      // has to move the place.
      float v[4] = {10100.0f, 7.0f, 10100.0f, 1.0f};
      m_pSpawner->KeepAwayFromPlayer(bFought, v);
      const float fDistance = std::hypot(v[0] - 10000.0f, v[2] - 10000.0f);
      EXPECT_GE(fDistance, fMinimum - 0.01f);
      EXPECT_LE(fDistance, fMinimum + 200.01f);
      EXPECT_NEAR(v[0] - 10000.0f, v[2] - 10000.0f, 0.01f) << "along the line from the player";
      EXPECT_EQ(v[1], 7.0f);
    }
  }
  float vFar[4] = {13000.0f, 0.0f, 10000.0f, 1.0f};
  // 3,000 away is beyond the minimum distance, so the place must come back unchanged.
  m_pSpawner->KeepAwayFromPlayer(false, vFar);
  EXPECT_EQ(vFar[0], 13000.0f);

  // With two players a move that would bring the place nearer to the other player is
  // refused.
  MakePlayer(1, 1, 1, 11000, 10000);
  // The place lies 400 from player 0 and 600 from player 1 on the line between them, so moving it
  // away from the first leads straight towards the second.
  float vBetween[4] = {10400.0f, 0.0f, 10000.0f, 1.0f};
  m_pSpawner->KeepAwayFromPlayer(false, vBetween);
  EXPECT_EQ(vBetween[0], 10400.0f);
}

TEST_F(SpawnerTest, AMemberWithOnlyNearCellCentresIsPlacedAtTheMinimumDistance) {
  MakePlayer(0, 0, 0, 2600, 2600);
  // The unit stands where no area is; its node's one cell is the cell (2, 2), centred
  // at (2500, 2500), 141 from the player.
  for (const uint32_t dwSide : {1u, 2u}) {
    // At 60,500 the unit's own position is on no area, which forces the search to fall back on the
    // cells of its node.
    S_UNIT& unit = MakeUnit(20, 7, dwSide, 60500, 60500, 3);
    SetNodeCells(0, {{2, 2}});
    float vPlace[4];
    uint32_t dwNode = 128;
    // The cell centre is 100 short of the player on both axes. Pushed out to 1,500 along that
    // line, it ends near (1539, 1539), still on the field.
    ASSERT_TRUE(m_pSpawner->FindMemberSpawnPosition(20, 1, 150, vPlace, &dwNode));
    const float fDistance = std::hypot(vPlace[0] - 2600.0f, vPlace[2] - 2600.0f);
    const float fMinimum = dwSide == 2 ? 500.0f : 1500.0f;
    EXPECT_GE(fDistance, fMinimum - 0.01f);
    EXPECT_LE(fDistance, fMinimum + 200.01f);
    EXPECT_EQ(vPlace[1], 40.0f) << "the ground under it";
    EXPECT_EQ(dwNode, 0u);
    unit.m_dwTroop = 80;
  }
}

TEST_F(SpawnerTest, ThePlaceTestRejectsWhatIsOffTheFieldBlockedOrUnreachable) {
  CBattleStageDouble stage;
  MakePlayer(0, 0, 0, 2000, 2000);
  // Node 0 links to 1, 1 to 2 ... 8: node k is k links away.
  for (uint32_t n = 0; n < 9; ++n) {
    // This builds a one-way chain, so that the number of a node is also its distance from node 0.
    // The last pass writes a link from 8 to 9.
    m_pState->m_AreaNode[n].m_Link[0].m_byNeighbour = static_cast<uint8_t>(n + 1);
    m_pState->m_AreaNode[n].m_nStatus = 0;
  }
  // Nodes 7 and 8 sit on either side of the reach: seven links are still accepted and eight are
  // not.
  SetCell(50, 1, 128, 7, 0);
  SetCell(51, 1, 128, 8, 0);
  SetCell(52, 1, 9, 0, 2);  // first part (x >= z inside the cell) is node 9
  m_Ai.m_BlockedNavCells.insert({4, 4});
  // The closed area is exactly the cell (5, 0), so one place in the table can fail for this reason
  // alone.
  stage.m_NoEnterAt = [](const float (&v)[4]) { return v[0] >= 5000.0f && v[0] < 6000.0f && v[2] < 1000.0f; };

  struct S_CASE {
    float x, y, z;
    bool bValid;
    uint32_t dwNode;
  };
  // The field runs from 0 up to but not including 96,000. In the split cell, (52300, 1200) is 300
  // and 200 into it, so x >= z picks the first part; (52200, 1700) is 200 and 700 in and picks the
  // second.
  const S_CASE aCases[] = {
      {1500, 0, 1500, true, 0},    {-1, 0, 1500, false, 0},     {96000, 0, 10, false, 0},
      {1500, -1, 1500, false, 0},  {1100, 0, 1100, false, 0},   // navigation cell (4, 4)
      {5500, 0, 500, false, 0},    // no-entry cell
      {50500, 0, 1500, true, 7},   {51500, 0, 1500, false, 8},  // 8 links away
      {52300, 0, 1200, false, 9},  // first part: node 9, not linked
      {52200, 0, 1700, true, 0},   // second part
      {60500, 0, 60500, false, 0},  // off the areas
  };
  for (const S_CASE& c : aCases) {
    float v[4] = {c.x, c.y, c.z, 1.0f};
    uint32_t dwNode = 128;
    EXPECT_EQ(m_pSpawner->IsSpawnPositionValid(0, v, &dwNode), c.bValid) << c.x << ", " << c.z;
    // Node and height are compared for accepted places only; the node listed with a rejected row
    // is there for the reader.
    if (c.bValid) {
      EXPECT_EQ(dwNode, c.dwNode);
      EXPECT_EQ(v[1], 40.0f) << "the ground until the planes are built";
    }
  }
}

TEST_F(SpawnerTest, SurfacePlanesComeFromAThreeKindFloorDouble) {
  CBattleStageDouble stage;
  // Building the planes makes 921,600 floor queries, so the double is told not to record their
  // stamps one by one; the counters checked below are enough.
  stage.m_bRecordStamps = false;
  // Kind 0 floors west of 30,000, kind 2 to 60,000, kind 1 beyond; no floor north of
  // 50,000.
  stage.m_FloorAt = [](const float (&v)[4], float* pfHeight, uint32_t* pdwKind) {
    // The floor answers only a query made from height 10,000, so a probe from another height would
    // find no floor and fail the checks below.
    if (v[1] != 10000.0f || v[2] >= 50000.0f) return false;
    *pfHeight = 300.0f;
    *pdwKind = v[0] < 30000.0f ? 0u : v[0] < 60000.0f ? 2u : 1u;
    return true;
  };
  m_pSpawner->BuildSurfaceKindBitmaps();
  // The field of 96,000 is sampled every 100 units, which makes 960 samples on each axis.
  EXPECT_EQ(stage.m_nFloorQueries, 960u * 960u);
  EXPECT_EQ(stage.m_dwStamp, 960u * 960u) << "a fresh stamp for every query";
  // Samples are taken at their centres. Sample 299 is at 29,950 and still kind 0, sample 300 is at
  // 30,050 and already kind 2, and row 500 is at 50,050, past the last floor.
  EXPECT_TRUE(m_pSpawner->TestPlaneBit(0, 299, 0));
  EXPECT_FALSE(m_pSpawner->TestPlaneBit(0, 300, 0));
  EXPECT_TRUE(m_pSpawner->TestPlaneBit(2, 300, 499));
  EXPECT_FALSE(m_pSpawner->TestPlaneBit(2, 300, 500));
  EXPECT_TRUE(m_pSpawner->TestPlaneBit(1, 959, 0));
  EXPECT_FALSE(m_pSpawner->TestPlaneBit(1, 599, 0));
  // An index one past the last sample must read as no floor and not wrap into the next row.
  EXPECT_FALSE(m_pSpawner->TestPlaneBit(0, 960, 0));

  struct S_CASE {
    CUnitMemberSpawner::E_SURFACE_MODE eMode;
    float x, z;
    bool bKind2, bRequired;
    bool bOk;
    float fHeight;
  };
  using M = CUnitMemberSpawner;
  // The planes know only the kind and so return the probe height of 10,000, while a live query
  // returns the real 300. Kind 2 needs bKind2, kind 1 is refused, and no floor passes with height
  // 0 unless bRequired is set. Ground mode ignores floors and gives 40.
  const S_CASE aCases[] = {
      {M::kSurfacePlanes, 1234, 5678, false, false, true, 10000},
      {M::kSurfacePlanes, 40000, 10, false, false, false, 0},
      {M::kSurfacePlanes, 40000, 10, true, false, true, 10000},
      {M::kSurfacePlanes, 70000, 10, true, false, false, 0},
      {M::kSurfacePlanes, 70000, 60000, false, false, true, 0},
      {M::kSurfacePlanes, 70000, 60000, false, true, false, 0},
      {M::kSurfaceLive, 1234, 5678, false, false, true, 300},
      {M::kSurfaceLive, 40000, 10, false, false, false, 0},
      {M::kSurfaceLive, 40000, 10, true, false, true, 300},
      {M::kSurfaceLive, 70000, 10, true, false, false, 0},
      {M::kSurfaceLive, 70000, 60000, false, false, true, 0},
      {M::kSurfaceLive, 70000, 60000, false, true, false, 0},
      {M::kSurfaceGround, 70000, 60000, false, true, true, 40},
  };
  for (const S_CASE& c : aCases) {
    float v[4] = {c.x, 5.0f, c.z, 1.0f};
    EXPECT_EQ(m_pSpawner->CheckSpawnSurface(c.eMode, v, c.bKind2, c.bRequired), c.bOk) << c.eMode << " " << c.x;
    if (c.bOk) {
      EXPECT_EQ(v[1], c.fHeight);
    }
  }
  // The planes snap a place to its sample's centre.
  float v[4] = {1234.0f, 0.0f, 5678.0f, 1.0f};
  // 1,234 falls in sample 12, centred at 12 x 100 + 50 = 1,250, and 5,678 in sample 56, centred at
  // 5,650.
  m_pSpawner->CheckSpawnSurface(M::kSurfacePlanes, v, false, false);
  EXPECT_EQ(v[0], 1250.0f);
  EXPECT_EQ(v[2], 5650.0f);
}

TEST_F(SpawnerTest, ARequeueDespawnsFromTheRangeLimitLeastImportantFirst) {
  MakePlayer(0, 0, 0, 10000, 10000);
  // Three leaders of side 1, which the players' side does not fight, 5,000, 15,000 and
  // 12,000 away.
  const float afZ[3] = {15000, 25000, 22000};
  for (uint32_t i = 0; i < 3; ++i) {
    MakeUnit(30 + i, 10 + i, 1, 10000, afZ[i], 1);
    // Player 0 already holds entry 0, so the three leaders get entries 1, 2 and 3.
    const uint32_t dwEntry = PopFreeOfficerEntry();
    const float vPlace[4] = {10000, 0, afZ[i], 1};
    m_pSpawner->SpawnMember(30 + i, 0, dwEntry, vPlace, 0, 2);
    // SpawnMember gives a body but does not queue it, so the test adds the entry itself. All three
    // get priority 0, which leaves the ranking to the requeue.
    m_pSpawner->m_Queue[0].m_pdwEntry[m_pSpawner->m_Queue[0].m_nCount++] = MakeSpawnQueueEntry(dwEntry, 0);
  }
  EXPECT_EQ(QueueEntries(0), (std::vector<uint32_t>{0, 1, 2, 3}));
  m_Actors.m_aLog.clear();
  m_pSpawner->RequeueClass(0);
  // R + 3,000 = 11,000: the 15,000 one goes first, then the 12,000 one.
  EXPECT_EQ(m_Actors.m_aLog, (std::vector<std::string>{"remove 2", "remove 3"}));
  EXPECT_EQ(QueueEntries(0), (std::vector<uint32_t>{0, 1}));
  // A player's own officer gets the lowest value a priority can have, so it sorts ahead of
  // everyone else.
  EXPECT_EQ(GetSpawnQueuePriority(m_pSpawner->m_Queue[0].m_pdwEntry[0]), -32768);
  // A leader whose type word is below 332 (the empty row's 0) counts as named: -1,000.
  EXPECT_EQ(GetSpawnQueuePriority(m_pSpawner->m_Queue[0].m_pdwEntry[1]), 5000 - 1000);
  // The despawned leaders are back in their units' records, waiting.
  EXPECT_EQ(m_pState->m_Unit[31].m_dwSecondMask, 0u);
  EXPECT_EQ(m_pState->m_Unit[31].m_dwFirstMask, 1u);
  EXPECT_EQ(m_pState->m_Unit[31].m_dwOfficerEntry, 150u);
  EXPECT_EQ(m_pState->m_Unit[31].m_Links.GetCount(), 0u);
  EXPECT_EQ(m_pState->m_OfficerEntry[2].m_dwUnit, 300u) << "the entry is free again";
  // Of the 150 entries, just the player's and the nearest leader's are still in use.
  EXPECT_EQ(m_pState->m_SpawnPools.m_FreeOfficerEntries.m_dwCount, 148u);
}

TEST_F(SpawnerTest, APlayersOwnOfficerNeverLeavesQueueZero) {
  MakePlayer(0, 0, 0, 10000, 10000);
  MakePlayer(1, 1, 1, 90000, 90000);
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nOfficer, 0);
  EXPECT_EQ(GetPlayerInfo().m_Player[1].m_nOfficer, 1);
  EXPECT_NE(m_pState->m_OfficerEntry[1].m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter, 0);
  EXPECT_EQ(m_Actors.m_aLog, (std::vector<std::string>{"spawn 0 type 465 player 0", "spawn 1 type 466 player 1"}));
  // Four calls that could each move or remove an ordinary officer run in a row, and the queue must
  // still hold both players in their first order.
  m_pSpawner->RequeueClass(0);
  m_pSpawner->OnOfficerSideChanged(1, 1);
  m_pSpawner->OnOfficerSideChanged(0, 1);
  m_pSpawner->Update();
  EXPECT_EQ(QueueEntries(0), (std::vector<uint32_t>{0, 1}));

  // An ordinary officer whose new side is fought where the old was not (or the other
  // way round) moves to the end of the queue two classes apart.
  MakeUnit(40, 20, 1, 10000, 12000, 1);
  // The arguments are unit, member and class. The new officer joins queue 0 behind the two
  // players.
  m_pSpawner->TrySpawnMember(40, 0, 0);
  ASSERT_EQ(QueueEntries(0).size(), 3u);
  const uint32_t dwEntry = QueueEntries(0)[2];
  m_pSpawner->OnOfficerSideChanged(dwEntry, 1);
  EXPECT_EQ(QueueEntries(0), (std::vector<uint32_t>{0, 1, dwEntry})) << "side 1 is still not fought";
  // Side 2 is fought, so the officer goes from class 0 to class 2 and keeps its entry and body.
  m_pSpawner->OnOfficerSideChanged(dwEntry, 2);
  EXPECT_EQ(QueueEntries(0), (std::vector<uint32_t>{0, 1}));
  EXPECT_EQ(QueueEntries(2), std::vector<uint32_t>{dwEntry});
  // Removing an officer takes it out of whichever queue holds it now and also removes its actor.
  m_pSpawner->OnOfficerRemoved(dwEntry);
  EXPECT_TRUE(QueueEntries(2).empty());
  EXPECT_EQ(m_Actors.m_aLog.back(), "remove " + std::to_string(dwEntry));
}

TEST_F(SpawnerTest, APlayerOfficerFailsCleanlyWithoutAFreeEntry) {
  MakeUnit(0, 0, 0, 1000, 1000, 1, 465);
  SetUpPlayer(0, 0, 150, 0);
  // PopFreeOfficerEntry returns 150 once the pool is empty, so this loop drains it completely.
  while (PopFreeOfficerEntry() < 150) {
  }
  EXPECT_FALSE(m_pSpawner->SpawnPlayerOfficer(0));
  // The failed spawn must leave no trace: no officer number, no queue entry and no actor.
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nOfficer, 150);
  EXPECT_EQ(m_pSpawner->m_Queue[0].m_nCount, 0);
  EXPECT_TRUE(m_Actors.m_aLog.empty());
  // Unit 300 means "no unit". The pool is still empty at this point as well.
  SetUpPlayer(1, 0, 150, 300);
  EXPECT_FALSE(m_pSpawner->SpawnPlayerOfficer(1)) << "a player without unit";
}

TEST_F(SpawnerTest, EnteringThePlayersSpawnsBothUnlessResuming) {
  MakeUnit(0, 0, 0, 1000, 1000, 1, 465);
  MakeUnit(1, 1, 0, 3000, 1000, 1, 466);
  SetUpPlayer(0, 0, 150, 0);
  SetUpPlayer(1, 0, 150, 1);
  // With the resume flag set the call must spawn nobody; the same call without it spawns both
  // players, each at the position of its unit.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  EnterPlayerOfficers(&GetPlayerInfo());
  EXPECT_TRUE(m_Actors.m_aLog.empty());
  GetGameModeState().ClearFlagBits(kGameModeFlagResume);
  EnterPlayerOfficers(&GetPlayerInfo());
  EXPECT_EQ(m_Actors.m_aLog.size(), 2u);
  EXPECT_EQ(GetPlayerInfo().m_Player[1].m_nOfficer, 1);
  EXPECT_EQ(m_Actors.m_Actors[1].m_vPos[0], 3000.0f);
}

TEST_F(SpawnerTest, ASpawnPassTriesFiveMembersAndResumesWhereItStopped) {
  MakePlayer(0, 0, 0, 10000, 10000);
  S_UNIT& unit = MakeUnit(50, 30, 1, 10000, 12000, 12);
  unit.m_dwJob = kJobSlots;
  // The cursor is placed by hand so that the pass starts at this unit and not at unit 0.
  m_pSpawner->m_dwCursorUnit = 50;
  m_pSpawner->SpawnPass();
  // 0x1f is members 0 to 4. The cursor stays on the unit with member 5 next, and the second pass
  // continues from there to 0x3ff.
  EXPECT_EQ(unit.m_dwSecondMask, 0x1fu);
  EXPECT_EQ(m_pSpawner->m_dwCursorUnit, 50u);
  EXPECT_EQ(m_pSpawner->m_dwCursorMember, 5u);
  m_pSpawner->SpawnPass();
  EXPECT_EQ(unit.m_dwSecondMask, 0x3ffu);
  m_pSpawner->SpawnPass();
  EXPECT_EQ(unit.m_dwSecondMask, 0xfffu);
  EXPECT_EQ(m_pSpawner->m_dwCursorUnit, 100u) << "two tries, then on to the 50th unit";
  EXPECT_EQ(m_pSpawner->m_dwCursorMember, 0u);
  // Twelve members and the player's own officer.
  EXPECT_EQ(m_pSpawner->m_Queue[0].m_nCount, 13);

  // A unit out of reach is passed over; one within the radius + 1,500 is not.
  S_UNIT& far = MakeUnit(99, 31, 1, 10000, 19600, 1);
  // The limit is 8,000 + 1,500 = 9,500. At z 19,600 the unit is 9,600 away and skipped, and at
  // 19,400 it is 9,400 away and served.
  m_pSpawner->m_dwCursorUnit = 99;
  m_pSpawner->SpawnPass();
  EXPECT_EQ(far.m_dwSecondMask, 0u);
  far.m_vPos[2] = 19400.0f;
  // The pass before moved the cursor on, so it has to be set back to the unit.
  m_pSpawner->m_dwCursorUnit = 99;
  m_pSpawner->SpawnPass();
  EXPECT_EQ(far.m_dwSecondMask, 1u);
}

TEST_F(SpawnerTest, CheckingAllUnitsGivesBodiesToTheMembersNearAPlayer) {
  MakePlayer(0, 0, 0, 10000, 10000);
  S_UNIT& near = MakeUnit(10, 5, 1, 10000, 12000, 2);
  S_UNIT& far = MakeUnit(11, 6, 1, 10000, 19600, 2);
  S_UNIT& out = MakeUnit(12, 7, 1, 10000, 11000, 2);
  // Each of the remaining units is left out for a different reason: distance 9,600, this flag, and
  // a troop number of 80.
  out.m_byFlags = 0x4;
  S_UNIT& alone = MakeUnit(13, 8, 1, 10000, 11000, 2);
  alone.m_dwTroop = 80;
  // The quit flag belongs to the application, so it is cleared again straight after the call; left
  // set, it would also stop the second call.
  GetApplication()->m_bQuit.store(true);
  m_pSpawner->CheckAllUnitsNearPlayers();
  GetApplication()->m_bQuit.store(false);
  EXPECT_EQ(near.m_dwSecondMask, 0u) << "nothing while quitting";
  m_pSpawner->CheckAllUnitsNearPlayers();
  EXPECT_EQ(near.m_dwSecondMask, 0x3u);
  EXPECT_EQ(far.m_dwSecondMask, 0u);
  EXPECT_EQ(out.m_dwSecondMask, 0u);
  EXPECT_EQ(alone.m_dwSecondMask, 0u);
  // A body taken away twice gives its entry back once.
  const uint32_t dwEntry = m_pState->m_Unit[10].m_dwOfficerEntry;
  const uint32_t dwFree = m_pState->m_SpawnPools.m_FreeOfficerEntries.m_dwCount;
  // The first call returns the entry to the pool. The second finds it already free and must not
  // add it again, or two officers could later be given the same entry.
  m_pSpawner->OnOfficerRemoved(dwEntry);
  m_pSpawner->DespawnOfficer(dwEntry);
  EXPECT_EQ(m_pState->m_SpawnPools.m_FreeOfficerEntries.m_dwCount, dwFree + 1);
}

TEST_F(SpawnerTest, AFullClassGivesUpItsLeastImportantMemberOnlyForAMuchNearerOne) {
  MakePlayer(0, 0, 0, 10000, 10000);
  // Class 0 at its limit of 20 with members 1,000 to 10,500 away; no entry free.
  for (uint32_t i = 0; i < 19; ++i) {
    // The soldiers stand 500 apart, from 1,000 to 10,000 away. Together with the player's officer
    // the nineteen of them fill the limit of 20.
    MakeUnit(60 + i, 10 + i, 1, 10000, 11000.0f + 500.0f * i, 2);
    m_pState->m_Unit[60 + i].m_dwWord7 = 2;
    m_pSpawner->TrySpawnMember(60 + i, 1, 0);
  }
  ASSERT_EQ(m_pSpawner->m_Queue[0].m_nCount, 20);
  // With the pool drained, a newcomer can get a body only by taking the entry of someone else.
  while (PopFreeOfficerEntry() < 150) {
  }
  const std::vector<uint32_t> aBefore = QueueEntries(0);
  const uint32_t dwVictim = aBefore.back();  // 10,000 away
  // It is just 50 nearer than the farthest member, too little for an exchange. The next unit, at
  // 8,400, is 1,600 nearer and wins.
  MakeUnit(90, 40, 1, 10000, 19950, 2);
  m_pSpawner->TrySpawnMember(90, 1, 0);
  EXPECT_EQ(m_pState->m_Unit[90].m_dwSecondMask, 0u) << "9,950 is not 100 nearer than 10,000";
  MakeUnit(91, 41, 1, 10000, 18400, 2);
  m_Actors.m_aLog.clear();
  m_pSpawner->TrySpawnMember(91, 1, 0);
  EXPECT_EQ(m_pState->m_Unit[91].m_dwSecondMask, 2u);
  // The freed entry is used again at once, so the removal and the spawn carry the same number.
  EXPECT_EQ(m_Actors.m_aLog, (std::vector<std::string>{"remove " + std::to_string(dwVictim),
                                                       "spawn " + std::to_string(dwVictim) + " type 400 player 2"}));
  EXPECT_EQ(m_pState->m_Unit[78].m_dwSecondMask, 0u) << "the farthest member waits again";
  EXPECT_EQ(m_pSpawner->m_Queue[0].m_nCount, 20);
  EXPECT_EQ(QueueEntries(0).back(), aBefore[18]) << "the new member, 8,400 away, sits before the 9,500 one";
  // Index 0 is the player and 1 to 15 are the soldiers up to 8,000 away, so 8,400 comes at 16,
  // followed by 8,500, 9,000 and 9,500.
  EXPECT_EQ(QueueEntries(0)[16], dwVictim);

  // A class below its limit takes from the class furthest over its own.
  m_pSpawner->m_nLimit[0] = 10;
  // Class 0 holds 20 against a limit of 10 and no other class is over its own, so it is the one to
  // give.
  EXPECT_EQ(m_pSpawner->PickEvictionClass(), 0u);
  S_UNIT& fought = MakeUnit(92, 42, 2, 10000, 10500, 2);
  m_pSpawner->TrySpawnMember(92, 1, 2);
  EXPECT_EQ(fought.m_dwSecondMask, 2u);
  EXPECT_EQ(m_pSpawner->m_Queue[0].m_nCount, 19);
  EXPECT_EQ(m_pSpawner->m_Queue[2].m_nCount, 1);
  m_pSpawner->m_nLimit[0] = 20;
  // Class 0 is down to 19 of 20 and class 2 holds one. The value 4, one past the last class, means
  // that none is over its limit.
  EXPECT_EQ(m_pSpawner->PickEvictionClass(), 4u);
  MakeUnit(93, 43, 2, 10000, 10600, 2);
  m_pSpawner->TrySpawnMember(93, 1, 2);
  EXPECT_EQ(m_pState->m_Unit[93].m_dwSecondMask, 0u) << "no class over its limit: nothing to take";
}

TEST_F(SpawnerTest, ABodyTakesItsEntryValuesModeAndShareOfLife) {
  MakePlayer(0, 0, 0, 10000, 10000);
  GetGameModeState().m_nDifficulty = 2;
  UnitType(401).m_nWord[S_UNIT_TYPE::kWordSpecialClass] = 7;
  S_UNIT& leader = MakeUnit(70, 50, 1, 10000, 12000, 4, 401);
  leader.m_dwWord13 = 900;
  leader.m_dwWord17 = 3;
  m_pState->m_Troop[50].m_wFlags = 1u << 11 | 1u << 10;
  m_pState->m_Troop[50].m_dwLevelCopy = 2;
  const float vPlace[4] = {10000, 0, 12000, 1};
  // The entry number 20 is chosen by the test and not taken from the pool, and the node 200 is out
  // of range on purpose.
  m_pSpawner->SpawnMember(70, 0, 20, vPlace, 200, 2);
  const S_OFFICER_ENTRY& entry = m_pState->m_OfficerEntry[20];
  EXPECT_EQ(entry.m_dwSide, 1u);
  EXPECT_EQ(entry.m_dwUnit, 70u);
  EXPECT_EQ(entry.m_dwMember, 0u);
  EXPECT_EQ(entry.m_dwUnitType, 401u);
  EXPECT_EQ(entry.m_dwValue5, 2u);
  EXPECT_EQ(entry.m_qwSkillBits, (uint64_t{1} << 40) | (uint64_t{1} << 37));
  EXPECT_EQ(leader.m_dwOfficerEntry, 20u);
  EXPECT_EQ(leader.m_dwAreaNode, 127u) << "an area above 127 is kept at 127";
  EXPECT_EQ(m_pState->m_Troop[50].m_vPos[2], 12000.0f) << "the troop follows its leader";
  // The first line comes from the player's unit. For the new leader the mode is set on its entry
  // before the AI of its unit starts.
  EXPECT_EQ(m_Ai.m_aLog, (std::vector<std::string>{"start 0", "mode 20 2", "start 70"}));
  // A negative life in the spawn record asks for full life, so a leader draws nothing from the
  // pool of its soldiers.
  EXPECT_LT(m_Actors.m_Spawned[20].m_fLife, 0.0f) << "a leader comes with its full life";

  // A soldier takes its share of the pool: 900 / 3.
  m_pSpawner->SpawnMember(70, 2, 21, vPlace, 0, 2);
  EXPECT_EQ(m_Actors.m_Spawned[21].m_fLife, 300.0f);
  // The 300 and one share leave the pool, so the next soldier would get 600 / 2, again 300.
  EXPECT_EQ(leader.m_dwWord13, 600u);
  EXPECT_EQ(leader.m_dwWord17, 2u);
  EXPECT_EQ(m_pState->m_OfficerEntry[21].m_dwValue5, 5u) << "soldiers keep the defaults";
  // Bits 0 and 2: the leader and the soldier have bodies, while members 1 and 3 wait.
  EXPECT_EQ(leader.m_dwSecondMask, 0x5u);
  EXPECT_EQ(leader.m_Links.GetCount(), 2u);

  // Despawned alive it gives its life back; defeated it leaves the unit for good.
  m_Actors.m_Actors[21].m_fLife = 250.0f;
  m_pSpawner->DespawnOfficer(21);
  // The soldier brings back the 250 it has left, not the 300 it took: 600 + 250 = 850. Its share
  // returns too, and its bit stays in the first mask, so it can spawn again.
  EXPECT_EQ(leader.m_dwWord13, 850u);
  EXPECT_EQ(leader.m_dwWord17, 3u);
  EXPECT_EQ(leader.m_dwFirstMask, 0xfu);
  EXPECT_EQ(leader.m_dwSecondMask, 0x1u);
  // The player remembers this officer as the last one hit, and despawning must clear that to 150,
  // since the entry can later belong to someone else.
  GetPlayerInfo().m_Player[0].m_nLastHitOfficer = 20;
  m_pState->m_OfficerEntry[20].m_byFlags |= S_OFFICER_ENTRY::kFlagDefeated;
  leader.m_dwWord8 = 4;
  m_pSpawner->DespawnOfficer(20);
  // Bit 0 is gone from both masks, so the defeated leader cannot spawn again; m_dwWord8 drops by
  // one with it.
  EXPECT_EQ(leader.m_dwFirstMask, 0xeu);
  EXPECT_EQ(leader.m_dwSecondMask, 0u);
  EXPECT_EQ(leader.m_dwWord8, 3u);
  EXPECT_EQ(leader.m_dwOfficerEntry, 150u);
  EXPECT_EQ(leader.m_Links.GetCount(), 0u);
  EXPECT_EQ(GetPlayerInfo().m_Player[0].m_nLastHitOfficer, 150);
  EXPECT_EQ(m_Ai.m_aLog.back(), "stop 20");
  EXPECT_EQ(m_Ai.m_aLog[m_Ai.m_aLog.size() - 2], "unit state 70");
}

TEST_F(SpawnerTest, GenericFightingValuesFollowDifficultyLevelAndWeapon) {
  S_UNIT_TYPE& type = UnitType(402);
  type.m_nWord[S_UNIT_TYPE::kWordAttack] = 100;
  type.m_nWord[S_UNIT_TYPE::kWordDefence] = 200;
  type.m_nWord[S_UNIT_TYPE::kWordThird] = 50;
  type.m_nWord[S_UNIT_TYPE::kWordWeaponType] = 58;
  struct S_CASE {
    int32_t d, L;
    uint32_t dwLevelCopy;
    int32_t anValue[4];
  };
  const S_CASE aCases[] = {
      {0, 0, 0, {90, 200, 40, 0}},
      {1, 5, 2, {300, 686, 80, 650}},
      {3, 5, 3, {296, 769, 208, 1000}},
      {4, 0, 9, {176, 422, 88, 1000}},
  };
  // No player is set up here, so the level factor is given directly and the expected numbers hold
  // for 19.
  m_pSpawner->m_fLevelFactor = 19.0f;
  for (const S_CASE& c : aCases) {
    GetGameModeState().m_nDifficulty = c.d;
    GetGameModeState().m_nLevel = c.L;
    S_OFFICER_SPAWN_RECORD record;
    m_pSpawner->ComputeGenericOfficerStats(402, c.dwLevelCopy, &record);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(record.m_nValue[i], c.anValue[i]) << c.d << " " << c.L << " value " << i;
    // A weapon code is three times the weapon type plus the grade: 58 x 3 + 0 = 174 here, and 5 x
    // 3 + 2 = 17 below.
    EXPECT_EQ(record.m_dwWeapon, 174u);
  }
  // A character's weapon grade comes from the roster; codes 159 to 170 give no
  // defence percent.
  GetGameModeState().m_nDifficulty = 0;
  GetGameModeState().m_nLevel = 0;
  UnitType(12) = type;
  UnitType(12).m_nWord[S_UNIT_TYPE::kWordWeaponType] = 5;
  // The roster row is found by its character number 12, not by its position 3, and supplies grade
  // 2.
  m_pState->m_Roster[3] = {12, 2};
  S_OFFICER_SPAWN_RECORD record;
  m_pSpawner->ComputeGenericOfficerStats(12, 0, &record);
  EXPECT_EQ(record.m_dwWeapon, 17u);
  EXPECT_EQ(record.m_nValue[1], 112) << "200 x 56 %";
  UnitType(12).m_nWord[S_UNIT_TYPE::kWordWeaponType] = 53;
  // 53 x 3 + 0 = 159 is the first code of the range without a percent. The defence then comes out
  // as 1 and not 0.
  m_pState->m_Roster[3] = {12, 0};
  m_pSpawner->ComputeGenericOfficerStats(12, 0, &record);
  EXPECT_EQ(record.m_dwWeapon, 159u);
  EXPECT_EQ(record.m_nValue[1], 1);
}

TEST_F(SpawnerTest, ResumeRebuildsPlacedLeadersFirstAndSortsTheQueues) {
  MakePlayer(0, 0, 0, 10000, 10000);
  S_UNIT& placed = MakeUnit(80, 60, 1, 10000, 14000, 3);
  placed.m_dwJob = kJobPlaced;
  MakeUnit(81, 61, 2, 10000, 11000, 3);
  S_OFFICER_SAVE aSaved[150];
  // A zeroed row would name unit 0, which is the player's, so unused rows must carry 300 for "no
  // unit".
  for (S_OFFICER_SAVE& save : aSaved) {
    save = {};
    save.m_wUnit = 300;
  }
  // This soldier is 1,000 from the player and the one in row 10 is 6,000 away, so queue 2 must
  // list entry 7 before 10.
  aSaved[7] = {{10000, 0, 11000}, 0.5f, 80, 7, 400, 81, 2, 20, 0, 0};
  aSaved[9] = {{10000, 0, 14000}, 0.0f, 0, 9, 400, 80, 0, 4, 0, 0};
  aSaved[10] = {{10000, 0, 16000}, 0.0f, 55, 10, 400, 81, 1, 20, 0, 0};
  aSaved[11] = {{0, 0, 0}, 0.0f, 0, 11, 400, 80, 40, 20, 0, 0};  // member 40: not a member
  AppendUnitLink(&m_pState->m_Unit[81], &m_pState->m_OfficerEntry[7]);  // linked by the unpack already
  m_Actors.m_aLog.clear();
  m_pSpawner->RestoreSavedOfficers(aSaved);
  // Entry 9 comes before 7 although its row is later: leaders of placed units are rebuilt in a
  // first round, then the rest in row order. Row 11 names member 40 of a unit of three and is
  // dropped.
  EXPECT_EQ(m_Actors.m_aLog, (std::vector<std::string>{"spawn 9 type 400 player 2", "spawn 7 type 400 player 2",
                                                       "spawn 10 type 400 player 2"}));
  EXPECT_EQ(m_Actors.m_Spawned[7].m_fLife, 80.0f);
  EXPECT_EQ(m_Actors.m_Spawned[7].m_fHeading, 0.5f);
  EXPECT_EQ(m_Actors.m_Spawned[9].m_fLife, 1.0f) << "a saved life of 0 comes back as 1";
  EXPECT_EQ(m_pState->m_OfficerEntry[9].m_dwItemKind, 4u);
  // Entry 7 was linked before the call and is not linked twice: the two links are entries 7 and
  // 10.
  EXPECT_EQ(m_pState->m_Unit[81].m_Links.GetCount(), 2u);
  EXPECT_EQ(QueueEntries(0), (std::vector<uint32_t>{0, 9}));
  EXPECT_EQ(QueueEntries(2), (std::vector<uint32_t>{7, 10})) << "sorted by distance";
}

// A scripted run: a player walking across a field of troops, the same seed each time.
std::vector<std::string> RunScriptedBattle(uint32_t dwSeed) {
  // The doubles are local, so each run starts with empty logs and no actors.
  CBattleActorDouble actors;
  CBattleAiDouble ai;
  std::vector<std::string> aLog;
  // The seed is set before anything draws a random number, otherwise the state left by an earlier
  // run would leak into this one.
  SetRandomSeed(dwSeed);
  CBattleState* pState = GetBattleState();
  CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner();
  pSpawner->Init();
  S_UNIT& player = pState->m_Unit[0];
  player.m_dwTroop = 0;
  player.m_dwUnitType = 465;
  player.m_dwWord7 = 1;
  player.m_dwFirstMask = 1;
  player.m_vPos[0] = 2000.0f;
  player.m_vPos[2] = 2000.0f;
  player.m_dwAreaNode = 0;
  // The unit is appended without a check for duplicates, so a run needs a new battle state from
  // FreshBlock.
  pState->m_Troop[0].m_Members.Append(0);
  pState->m_Troop[0].m_dwSide = 0;
  pState->m_Troop[0].m_wFlags2 = S_TROOP::kFlags2PlayerTroop;
  CPlayerInfo& info = GetPlayerInfo();
  info.m_dwPlayerCount = 1;
  info.m_Player[0].m_nUnit = 0;
  info.m_Player[0].m_nSide = 0;
  info.m_Player[0].m_nPlayerNo = 0;
  pSpawner->SpawnPlayerOfficer(0);
  for (uint32_t u = 1; u < 40; ++u) {
    S_UNIT& unit = pState->m_Unit[u];
    const uint32_t t = 1 + u % 12;
    unit.m_dwTroop = t;
    if (!pState->m_Troop[t].m_Members.Contains(static_cast<uint16_t>(u))) pState->m_Troop[t].m_Members.Append(u);
    // Even troops go to side 1 and odd ones to side 2, so the run has members of both fought and
    // not fought sides.
    pState->m_Troop[t].m_dwSide = 1 + t % 2;
    // Units stand on a grid of eight columns, 5,500 apart in x and 6,500 in z, reaching 39,500 and
    // 27,000. That is wide enough for the player to leave some behind.
    unit.m_vPos[0] = 1000.0f + 1100.0f * (u % 8) * 5;
    unit.m_vPos[2] = 1000.0f + 1300.0f * (u / 8) * 5;
    unit.m_dwAreaNode = 0;
    unit.m_dwUnitType = 400;
    unit.m_dwJob = u % 3 == 0 ? kJobSlots : 0;
    unit.m_dwWord7 = 1 + u % 6;
    unit.m_dwFirstMask = (1u << unit.m_dwWord7) - 1;
    unit.m_dwSecondMask = 0;
    unit.m_dwWord13 = 600;
    unit.m_dwWord14 = 1000;
    unit.m_dwWord17 = 4;
    // Half the units may scatter their members around the AI's position.
    if (u % 2 == 0) {
      S_UNIT_AI_VIEW view;
      view.m_vPos[0] = unit.m_vPos[0] + 300.0f;
      view.m_vPos[2] = unit.m_vPos[2];
      view.m_dwAreaNode = 0;
      view.m_dwFlags = kUnitAiFlagScatterSpawn;
      ai.m_UnitAi[u] = view;
    }
  }
  // The player walks 180 and 120 units a frame and ends at (45020, 30680), so units come into
  // reach and drop out again along the way.
  for (uint32_t dwFrame = 0; dwFrame < 240; ++dwFrame) {
    auto& actor = actors.m_Actors[info.m_Player[0].m_nOfficer];
    actor.m_vPos[0] = 2000.0f + 180.0f * dwFrame;
    actor.m_vPos[2] = 2000.0f + 120.0f * dwFrame;
    pSpawner->Update();
  }
  aLog = actors.m_aLog;
  // The actor log has no positions, so the recorded places are added; without them two runs that
  // scatter members differently could look the same.
  for (const auto& [dwEntry, record] : actors.m_Spawned) {
    aLog.push_back(std::to_string(dwEntry) + " at " + std::to_string(record.m_vPos[0]) + " " +
                   std::to_string(record.m_vPos[2]));
  }
  aLog.insert(aLog.end(), ai.m_aLog.begin(), ai.m_aLog.end());
  return aLog;
}

class SpawnerRunTest : public BattlePlayersTest {
 protected:
  void SetUp() override {
    BattlePlayersTest::SetUp();
    m_pMemory = std::aligned_alloc(16, (sizeof(CUnitMemberSpawner) + 15) / 16 * 16);
    // Init is not called here, because RunScriptedBattle calls it at the start of each run.
    ASSERT_NE(CreateUnitMemberSpawner(m_pMemory, sizeof(CUnitMemberSpawner)), nullptr);
  }
  void TearDown() override {
    DestroyUnitMemberSpawner();
    std::free(m_pMemory);
    EXPECT_FALSE(ParseJobFile(nullptr, 0));
    BattlePlayersTest::TearDown();
  }
  // A fresh block with the field of area node 0.
  void FreshBlock() {
    ResetPlayers();
    DestroyBattleState();
    // The fixture's pointer must be replaced along with the state, since the old block no longer
    // exists.
    m_pState = CreateBattleState();
    ASSERT_NE(m_pState, nullptr);
    for (uint32_t t = 0; t < kTroopCount; ++t) m_pState->m_Troop[t].m_dwIndex = t;
    for (uint32_t u = 0; u < kUnitCount; ++u) m_pState->m_Unit[u].m_dwIndex = u;
    // Here the area covers the whole field of 96 x 96 cells, so the long walk stays on it.
    for (uint32_t x = 0; x < 96; ++x) {
      for (uint32_t z = 0; z < 96; ++z) SetCell(x, z, 128, 0, 0);
    }
    m_pState->m_AreaNode[0].m_nStatus = 0;
    m_pState->m_Side[0].m_dwHostileMask = 0x2;  // the players' side fights side 1
    LoadJobs();
  }
  void* m_pMemory = nullptr;
};

TEST_F(SpawnerRunTest, ASeededRunWithAScriptedPlayerPathGivesTheSameSpawnLogTwice) {
  FreshBlock();
  const std::vector<std::string> aFirst = RunScriptedBattle(777);
  FreshBlock();
  const std::vector<std::string> aSecond = RunScriptedBattle(777);
  EXPECT_EQ(aFirst, aSecond);
  size_t nSpawns = 0, nRemovals = 0;
  for (const std::string& line : aFirst) {
    // rfind with position 0 matches at the start of the line only, and the resulting bool adds 0
    // or 1. The appended place lines begin with an entry number and are not counted.
    nSpawns += line.rfind("spawn ", 0) == 0;
    nRemovals += line.rfind("remove ", 0) == 0;
  }
  EXPECT_GT(nSpawns, 20u);
  EXPECT_GT(nRemovals, 5u) << "members left behind lose their bodies";
  FreshBlock();
  // Without this check the equality above would also hold if the run ignored its seed.
  EXPECT_NE(RunScriptedBattle(778), aFirst) << "the seed decides the scattered places";
}

}  // namespace
