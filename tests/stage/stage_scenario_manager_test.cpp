// The stage event file: loading a stage's file from the archive (whole records only,
// a missing file refused), the search that reads only an event number's first record,
// and the commands handed to the gimmick manager with the answers of its run and test.
#include "stage/managers/stage_scenario_manager.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/game_heap.h"
#include "app/link_data_archive.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "tests/stage/stage_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/stage_event_file_writer.h"

namespace {

using stage_test::StageServicesTest;
using tools::CStageEventFileWriter;

class StageScenarioManagerTest : public StageServicesTest {
 protected:
  void SetUp() override {
    StageServicesTest::SetUp();
    m_dwFreeAtStart = HeapFreeBytes();
    m_pScenario = CStageScenarioManager::Create();
    ASSERT_NE(m_pScenario, nullptr);
  }
  void TearDown() override {
    CStageScenarioManager::Destroy();
    CStageGimmickManager::Destroy();
    EXPECT_EQ(HeapFreeBytes(), m_dwFreeAtStart) << "game-heap blocks left behind";
    StageServicesTest::TearDown();
  }
  // Hands the writer's records to the manager as a loaded image.
  void Give(const CStageEventFileWriter& writer, uint32_t nTailBytes = 0) {
    const std::vector<uint8_t> abyFile = writer.Build(nTailBytes);
    auto* pby = static_cast<uint8_t*>(GetGameHeap().AllocAligned(abyFile.size() + 1, 16));
    ASSERT_NE(pby, nullptr);
    std::copy(abyFile.begin(), abyFile.end(), pby);
    ASSERT_TRUE(m_pScenario->Adopt(pby, static_cast<uint32_t>(abyFile.size())));
  }
  uint32_t m_dwFreeAtStart = 0;
  CStageScenarioManager* m_pScenario = nullptr;
};

TEST_F(StageScenarioManagerTest, LoadsTheStagesFileInWholeRecordsAndRefusesAMissingOne) {
  CLinkDataWriter archive;
  CStageEventFileWriter stage7;
  stage7.Add(1, 0x46, 2, 0).Add(3, 0x20, 0, 0);
  archive.SetPlain(tools::StageEventFileId(7), stage7.Build(2));  // 10 bytes
  CStageEventFileWriter stage22;
  stage22.Add(9, 0x43, 0, 1);
  archive.SetPlain(tools::StageEventFileId(22), stage22.Build());
  WriteArchive(archive);
  ASSERT_TRUE(OpenLinkDataArchive());

  ASSERT_TRUE(m_pScenario->Load(7));
  EXPECT_EQ(m_pScenario->m_nRecordCount, 2u) << "the last two bytes of a 10-byte file are not a record";
  ASSERT_NE(m_pScenario->FindRecord(3), nullptr);
  EXPECT_EQ(m_pScenario->FindRecord(3)->byCommand, 0x20);
  EXPECT_EQ(m_pScenario->FindRecord(0xee), nullptr) << "the tail bytes are never read as a record";

  // A stage without a file, and a number that is no stage's, leave the loaded file.
  EXPECT_FALSE(m_pScenario->Load(5));
  EXPECT_FALSE(m_pScenario->Load(23));
  EXPECT_EQ(m_pScenario->m_nRecordCount, 2u);
  EXPECT_NE(m_pScenario->FindRecord(1), nullptr);

  // A second stage's file replaces the first (TearDown checks that nothing leaked).
  ASSERT_TRUE(m_pScenario->Load(22));
  EXPECT_EQ(m_pScenario->m_nRecordCount, 1u);
  EXPECT_EQ(m_pScenario->FindRecord(1), nullptr);
  EXPECT_EQ(m_pScenario->FindRecord(9)->byB, 1);

  m_pScenario->Release();
  EXPECT_EQ(m_pScenario->m_pRecords, nullptr);
  EXPECT_EQ(m_pScenario->m_nRecordCount, 0u);
  EXPECT_FALSE(m_pScenario->TestEvent(9));
  CloseLinkDataArchive();
}

TEST_F(StageScenarioManagerTest, OnlyTheFirstRecordOfAnEventNumberCounts) {
  CStageEventFileWriter writer;
  writer.Add(4, 0x20, 0, 0).Add(5, 0x21, 7, 8).Add(5, 0x43, 0, 0).Add(4, 0x43, 0, 0);
  Give(writer);
  ASSERT_NE(m_pScenario->FindRecord(5), nullptr);
  EXPECT_EQ(m_pScenario->FindRecord(5)->byCommand, 0x21);
  EXPECT_EQ(m_pScenario->FindRecord(5)->byA, 7);
  // Without a gimmick manager the later 0x43 records would answer false; the first
  // records' commands (outside both ranges) answer true.
  EXPECT_TRUE(m_pScenario->RunEvent(5));
  EXPECT_TRUE(m_pScenario->TestEvent(5));
  EXPECT_TRUE(m_pScenario->TestEvent(4));
  // Event numbers are compared whole: 0x105 is not event 5.
  EXPECT_EQ(m_pScenario->FindRecord(0x105), nullptr);
  EXPECT_FALSE(m_pScenario->RunEvent(0x105));
  EXPECT_FALSE(m_pScenario->TestEvent(0x105));
}

TEST_F(StageScenarioManagerTest, WithoutRecordsNothingRunsOrHasRun) {
  EXPECT_FALSE(m_pScenario->RunEvent(0));
  EXPECT_FALSE(m_pScenario->TestEvent(0));
  CStageEventFileWriter empty;
  Give(empty, 3);  // shorter than one record
  EXPECT_EQ(m_pScenario->m_nRecordCount, 0u);
  EXPECT_FALSE(m_pScenario->RunEvent(0));
  EXPECT_FALSE(m_pScenario->TestEvent(0xee));
  EXPECT_FALSE(m_pScenario->Adopt(nullptr, 8));
}

}  // namespace
