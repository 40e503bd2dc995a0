// The AI's member place proposal through the member spawner: a computer unit's member
// stands at the proposal (the AI record's place plus the job's formation offset at the
// record's facing) when that place is free; a player's unit gets none; and when the
// proposal is refused, the scattered place follows the record's has-target bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "ai/battle_ai_services_impl.h"
#include "ai/battle_world.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/world/ai_records.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/unit_member_spawner.h"
#include "tests/battle/services/battle_actor_double.h"
#include "battle/troops/player_info.h"
#include "tests/ai/ai_battle_fixture.h"
#include "tools/battle/param_table_writer.h"

namespace {

constexpr uint32_t kPlaceJob = 5;  // slot k at x = k hundreds, z = 0
constexpr uint32_t kPlaceUnit = 20;
constexpr uint32_t kPlaceTroop = 7;
constexpr uint32_t kPlacePlayerUnit = 0;
constexpr uint32_t kPlacePlayerOfficer = 40;

// The writer-built battle (scenario and area files in the archive, the battle set up,
// its world created) with the AI's own services in place of the set-up's double. The
// ground is then repainted as node 0 over area cells (0..47, 0..47). Unit 20 of troop 7
// (side 1) has three waiting members at (20000, 20000), facing 0, its AI record started
// there; player 0 (side 0, actor 40) stands 3,000 east of it.
class MemberPlaceTest : public ai_test::AiBattleTest {
 protected:
  void SetUp() override {
    AiBattleTest::SetUp();
    OpenBattle();
    std::vector<JobFileRecord> aRows(kJobCount);
    for (JobFileRecord& row : aRows) {
      row.fill(0);
      row[0] = 1;
    }
    for (int k = 0; k < 30; ++k) aRows[kPlaceJob][8 + k] = k % 9;
    const auto abyFile = BuildJobFile(aRows);
    ASSERT_TRUE(ParseJobFile(abyFile.data(), abyFile.size()));
    for (uint32_t x = 0; x < 48; ++x)
      for (uint32_t z = 0; z < 48; ++z) State().m_AreaCell[x * kAreaGridSize + z] = S_AREA_CELL{128, 0, 0, 0, 0, 24};
    State().m_AreaNode[0].m_nStatus = 0;
    RegisterBattleAiServices(&m_Services);
    // The battle's own spawner when the set-up made one.
    m_pSpawner = GetUnitMemberSpawner();
    if (m_pSpawner == nullptr) {
      m_nSize = (sizeof(CUnitMemberSpawner) + 15) / 16 * 16;
      m_pMemory = std::aligned_alloc(16, m_nSize);
      ASSERT_NE(m_pMemory, nullptr);
      m_pSpawner = CreateUnitMemberSpawner(m_pMemory, m_nSize);
      ASSERT_NE(m_pSpawner, nullptr);
    }
    m_pSpawner->Init();
    MakeUnit(kPlaceUnit, kPlaceTroop, 1, 20000.0f, 20000.0f);
    CPlayerInfo& info = GetPlayerInfo();
    for (S_PLAYER_RECORD& record : info.m_Player) ResetPlayerRecord(&record);
    info.m_dwPlayerCount = 1;
    S_PLAYER_RECORD& player = info.m_Player[0];
    player.m_nSide = 0;
    player.m_nOfficer = static_cast<int32_t>(kPlacePlayerOfficer);
    player.m_nUnit = static_cast<int32_t>(kPlacePlayerUnit);
    m_Actors.m_Actors[kPlacePlayerOfficer].m_vPos[0] = 23000.0f;
    m_Actors.m_Actors[kPlacePlayerOfficer].m_vPos[2] = 20000.0f;
  }
  void TearDown() override {
    if (m_pMemory != nullptr) {
      DestroyUnitMemberSpawner();
      std::free(m_pMemory);
    }
    RegisterBattleAiServices(nullptr);
    ParseJobFile(nullptr, 0);
    AiBattleTest::TearDown();
  }
  void MakeUnit(uint32_t u, uint32_t t, uint32_t dwSide, float x, float z) {
    S_TROOP& troop = State().m_Troop[t];
    troop.m_dwSide = dwSide;
    troop.m_wFlags = 0;
    troop.m_Members.Append(static_cast<uint16_t>(u));
    S_UNIT& unit = State().m_Unit[u];
    unit.m_dwTroop = t;
    unit.m_vPos[0] = x;
    unit.m_vPos[2] = z;
    unit.m_fValue6 = 0.0f;
    unit.m_byFlags = 0;
    unit.m_dwAreaNode = 0;
    unit.m_dwUnitType = 400;
    unit.m_dwJob = kPlaceJob;
    unit.m_dwWord7 = 3;
    unit.m_dwFirstMask = 0x7;
    unit.m_dwSecondMask = 0;
    StartUnitAiRecord(&Record(u), u, World().m_TroopAi, nullptr);
  }
  S_UNIT_AI& Record(uint32_t u) { return World().m_UnitAi[u]; }
  bool Find(uint32_t dwMember, float (&vPlace)[4]) {
    uint32_t dwNode = 128;
    return m_pSpawner->FindMemberSpawnPosition(kPlaceUnit, dwMember, 150, vPlace, &dwNode);
  }

  CBattleAiServices m_Services;
  CBattleActorDouble m_Actors;
  void* m_pMemory = nullptr;
  size_t m_nSize = 0;
  CUnitMemberSpawner* m_pSpawner = nullptr;
};

TEST_F(MemberPlaceTest, AComputerUnitsMemberStandsAtTheProposal) {
  // The record stands 1,000 west of the unit's own place, turned a quarter: member 2's
  // slot (200, 0) becomes (0, -200) around the record.
  S_UNIT_AI& record = Record(kPlaceUnit);
  ASSERT_NE(record.m_dwFlags & kUnitAiActive, 0u);
  record.m_vPos[0] = 19000.0f;
  record.m_fFacing = 1.5707964f;
  float vProposal[4];
  ASSERT_TRUE(ProposeMemberPlace(kPlaceUnit, 2, 150, vProposal));
  EXPECT_NEAR(vProposal[0], 19000.0f, 1e-2f);
  EXPECT_NEAR(vProposal[2], 19800.0f, 1e-2f);
  EXPECT_EQ(vProposal[3], 1.0f);
  float vPlace[4];
  ASSERT_TRUE(Find(2, vPlace));
  EXPECT_NEAR(vPlace[0], 19000.0f, 1e-2f);
  EXPECT_NEAR(vPlace[2], 19800.0f, 1e-2f);
}

TEST_F(MemberPlaceTest, NoProposalForAPlayersUnitAnInactiveRecordOrAPlaceOffTheNodes) {
  float v[4];
  MakeUnit(kPlacePlayerUnit, 2, 0, 22000.0f, 20000.0f);
  State().m_Troop[2].m_wFlags2 |= S_TROOP::kFlags2PlayerTroop;
  ASSERT_NE(Record(kPlacePlayerUnit).m_dwFlags & kUnitAiActive, 0u);
  EXPECT_FALSE(ProposeMemberPlace(kPlacePlayerUnit, 2, 150, v)) << "a player's unit";
  // Near the map's edge the place is kept on the map; past the painted cells there is
  // no node linked to the record's.
  S_UNIT_AI& record = Record(kPlaceUnit);
  record.m_vPos[0] = 95950.0f;
  ASSERT_FALSE(ProposeMemberPlace(kPlaceUnit, 2, 150, v));
  record.m_vPos[0] = 47950.0f;
  EXPECT_FALSE(ProposeMemberPlace(kPlaceUnit, 2, 150, v)) << "cell 48 is no node's";
  record.m_vPos[0] = 47700.0f;
  EXPECT_TRUE(ProposeMemberPlace(kPlaceUnit, 2, 150, v));
  record.m_dwFlags &= ~kUnitAiActive;
  EXPECT_FALSE(ProposeMemberPlace(kPlaceUnit, 2, 150, v)) << "an inactive record";
}

TEST_F(MemberPlaceTest, ARefusedProposalScattersOnlyWithTheHasTargetBit) {
  // The record's facing (a quarter turn) differs from the unit's (0), so the proposal
  // (20000, 19800) and the formation slot around the record (20200, 20000) differ.
  S_UNIT_AI& record = Record(kPlaceUnit);
  record.m_fFacing = 1.5707964f;
  World().m_NavMap.MarkCells(0, 80, 79);  // the proposal's navigation cell
  float vPlace[4];
  ASSERT_TRUE(Find(2, vPlace));
  EXPECT_FLOAT_EQ(vPlace[0], 20200.0f) << "the formation slot, no scatter";
  EXPECT_FLOAT_EQ(vPlace[2], 20000.0f);
  record.m_dwFlags |= kUnitAiHasTarget;
  ASSERT_TRUE(Find(2, vPlace));
  const float fDistance = std::hypot(vPlace[0] - 20000.0f, vPlace[2] - 20000.0f);
  EXPECT_GE(fDistance, 499.0f) << "scattered 500 to 2,000 around the record";
  EXPECT_LE(fDistance, 2001.0f);
}

}  // namespace
