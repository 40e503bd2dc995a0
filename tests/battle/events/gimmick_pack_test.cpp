/*
 * Checks how a gimmick pack is loaded and what triggering one of its records does to the battle
 * state, the stage double and the AI double. The fixture selects stage 4 and loads a pack whose
 * record 3 carries a stage event, a mission bit and a node link, so most tests trigger switch 3
 * and look at those three effects. During set-up only the bit changes at once, and the rest waits
 * in a pending mask for RunPending.
 */
#include "battle/events/gimmick_pack.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "battle/events/event_actions.h"
#include "battle/core/game_mode_state.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tests/battle/services/battle_stage_double.h"
#include "tests/battle/services/event_services_double.h"
#include "tools/stage/gimmick_pack_writer.h"

namespace {

class GimmickPackTest : public BattleBlockTest {
 protected:
  void SetUp() override {
    BattleBlockTest::SetUp();
    m_nSavedStage = GetGameModeState().m_nStage;
    // Picks the stage whose records Trigger uses, here the same 4 that the writer is filled for
    // below. The value is global, so TearDown puts the old one back.
    GetGameModeState().m_nStage = 4;
    // Nodes 1 and 2 linked both ways, closed.
    m_pState->m_AreaNode[1].m_Link[0].m_byNeighbour = 2;
    m_pState->m_AreaNode[2].m_Link[0].m_byNeighbour = 1;
    S_GIMMICK_RECORD& record = m_Writer.m_Stage[4][3];
    record.m_byStageEvent = 9;
    record.m_byBit = 5;
    record.m_bySet = 1;
    // Nodes 1 and 2 come first, then the values for the link, which starts with flag 0 and should
    // end with 2.
    record.m_Link[0] = {1, 2, 2, 2};
    ASSERT_TRUE(m_pPack->LoadFromBytes(m_Writer.Build()));
  }
  void TearDown() override {
    GetGameModeState().m_nStage = m_nSavedStage;
    delete m_pPack;
    BattleBlockTest::TearDown();
  }

  CGimmickPackWriter m_Writer;
  CGimmickPack* m_pPack = new CGimmickPack();
  CBattleStageDouble m_Stage;
  CEventAiDouble m_Ai;
  int32_t m_nSavedStage = 0;
};

TEST_F(GimmickPackTest, TriggerRunsTheStageEventBitAndLinks) {
  m_pPack->Trigger(3);
  EXPECT_EQ(m_Stage.m_StageEventOrder, std::vector<uint32_t>({9}));
  EXPECT_EQ(m_pState->m_Mission.m_dwGimmickBits, 1u << 5);
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[0].m_byFlag, 2);
  EXPECT_EQ(m_Ai.m_nInvalidations, 1);
  EXPECT_EQ(m_pState->m_dwAreaChangeCount, 1u);

  m_pPack->Trigger(3);  // the links are as the record wants already
  EXPECT_EQ(m_Ai.m_nInvalidations, 1);
  EXPECT_EQ(m_pState->m_dwAreaChangeCount, 1u);
}

TEST_F(GimmickPackTest, UnusedRecordAndOutOfRangeSwitchesDoNothing) {
  // Starting from 0x10 instead of 0 lets an unwanted clear show as well as an unwanted set.
  m_pState->m_Mission.m_dwGimmickBits = 0x10;
  for (uint32_t n : {0u, 39u, 40u, 1000u}) m_pPack->Trigger(n);
  EXPECT_TRUE(m_Stage.m_StageEventOrder.empty());
  EXPECT_EQ(m_pState->m_Mission.m_dwGimmickBits, 0x10u);
  EXPECT_EQ(m_Ai.m_nInvalidations, 0);
  EXPECT_EQ(m_pPack->GetPending(), 0u);
}

TEST_F(GimmickPackTest, DuringSetUpTheBitChangesAtOnceAndTheRestWaitsOnce) {
  GetGameModeState().SetFlagBits(kGameModeFlagSetup);
  m_pPack->Trigger(3);
  m_pPack->Trigger(3);
  EXPECT_EQ(m_pState->m_Mission.m_dwGimmickBits, 1u << 5);
  EXPECT_TRUE(m_Stage.m_StageEventOrder.empty());
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[0].m_byFlag, 0);

  // The set-up flag is not cleared by the test, so the later RunPending call is made without that
  // having been done first.
  GetGameModeState().SetFlagBits(kGameModeFlagResume);
  m_pPack->RunPending();
  EXPECT_EQ(m_pPack->GetPending(), 1u << 3) << "a resumed save keeps what waits";
  GetGameModeState().ClearFlagBits(kGameModeFlagResume);

  // Bit 5 was already set by Trigger. Zeroing the mask makes a second write by RunPending visible.
  m_pState->m_Mission.m_dwGimmickBits = 0;
  m_pPack->RunPending();
  EXPECT_EQ(m_Stage.m_StageEventOrder, std::vector<uint32_t>({9})) << "run once";
  EXPECT_EQ(m_pState->m_AreaNode[1].m_Link[0].m_byFlag, 2);
  EXPECT_EQ(m_pState->m_Mission.m_dwGimmickBits, 0u) << "the bit is not touched again";
  EXPECT_EQ(m_pPack->GetPending(), 0u);
}

TEST_F(GimmickPackTest, DamagedFilesAndRecordsChangeNothing) {
  std::vector<uint8_t> file = m_Writer.Build();
  // A copy, not a reference, so the comparison after the failed loads is made against the old
  // contents.
  const S_GIMMICK_RECORD before = m_pPack->GetRecord(4, 3);
  for (size_t nSize : {size_t{0}, size_t{CGimmickPack::kHeaderSize - 1}, file.size() - 1}) {
    EXPECT_FALSE(m_pPack->LoadFromBytes(std::span<const uint8_t>(file.data(), nSize))) << nSize;
  }
  // Adding 16 or more to this value in 32 bits wraps round to a small number, so a bounds check
  // has to allow for that. It lands at byte 4 + 8 * 22 = 180.
  const uint32_t dwFar = 0xFFFFFFF0u;
  std::memcpy(file.data() + 4 + 8 * 22, &dwFar, 4);
  EXPECT_FALSE(m_pPack->LoadFromBytes(file));
  EXPECT_EQ(std::memcmp(&m_pPack->GetRecord(4, 3), &before, sizeof(before)), 0);

  // A bit of 32 or more and nodes of 128 or more (but 0xff) do nothing.
  S_GIMMICK_RECORD record = MakeUnusedGimmickRecord();
  record.m_byBit = 40;
  record.m_bySet = 1;
  // The two links put the bad node in the first and then the second place, so both ends have to be
  // checked before either node is used.
  record.m_Link[0] = {130, 2, 2, 2};
  record.m_Link[1] = {1, 200, 2, 2};
  m_Writer.m_Stage[4][7] = record;
  ASSERT_TRUE(m_pPack->LoadFromBytes(m_Writer.Build()));
  m_pPack->Trigger(7);
  EXPECT_EQ(m_pState->m_Mission.m_dwGimmickBits, 0u);
  EXPECT_EQ(m_Ai.m_nInvalidations, 0);
}

TEST_F(GimmickPackTest, ActionTriggersTheProgramWidePack) {
  ASSERT_TRUE(GetGimmickPack().LoadFromBytes(m_Writer.Build()));
  // The action starts at byte 4, behind a filler word, so the offset passed is not zero. The
  // result of 12 is the byte after it: 4 + 2 * 4.
  const uint32_t adwAction[3] = {0, 570, 3};
  const S_EVENT_CODE code{reinterpret_cast<const uint8_t*>(adwAction), sizeof(adwAction)};
  EXPECT_EQ(ExecuteEventAction(0, code, 4), 12u);
  EXPECT_EQ(m_Stage.m_StageEventOrder, std::vector<uint32_t>({9}));
  // The program-wide pack outlives this test, so a default-built one replaces the record loaded
  // above.
  ASSERT_TRUE(GetGimmickPack().LoadFromBytes(CGimmickPackWriter().Build()));
}

}  // namespace
