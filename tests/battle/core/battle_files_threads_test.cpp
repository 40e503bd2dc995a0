// LoadBattleFiles through the game-data archive (whose loads run on the file
// workers' threads).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "battle/core/battle_files.h"
#include "battle/core/battle_state.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/battle/area_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/battle/scenario_writer.h"

namespace {

class BattleFilesLoad : public archive_test::ArchiveTestBase {
 protected:
  void TearDown() override {
    DestroyBattleState();
    CloseLinkDataArchive();
    ArchiveTestBase::TearDown();
  }

  static std::vector<uint8_t> Scenario() {
    CScenarioFileWriter scenario;
    scenario.m_Troops[2] = MakeTroopDefinition(1, 10, 20, 0, {60});
    scenario.m_BaseNames[3] = "Harbour";
    return scenario.Build();
  }
  static std::vector<uint8_t> Area() {
    CAreaFileWriter area;
    area.m_Nodes[5] = {0, 4, 6, 1, {0, 0, 0}};
    area.Cell(1, 2).m_byDefaultNode = 5;
    return area.Build();
  }
};

TEST_F(BattleFilesLoad, StageAndScenarioFilesLoadAndOnlyTheScenarioFileStays) {
  CLinkDataWriter writer;
  writer.SetPlain(kScenarioFileId + 7, Scenario());
  writer.SetCompressed(kAreaFileId + 22, Area(), 4096);
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  CBattleState* pState = CreateBattleState();
  ASSERT_NE(pState, nullptr);
  const uint32_t dwFreeBefore = HeapFreeBytes();

  ASSERT_TRUE(LoadBattleFiles(*pState, 22, 7));
  EXPECT_TRUE(pState->m_ScenarioFile.m_bOwned);
  EXPECT_EQ(pState->m_dwScenarioFileSize, Scenario().size());
  EXPECT_EQ(pState->m_Army.m_Troop[2].m_nX, 1000);
  EXPECT_STREQ(pState->m_Base[3].m_szName, "Harbour");
  EXPECT_EQ(pState->m_AreaNode[5].m_vPos[0], 4500.0f);
  EXPECT_EQ(pState->m_AreaCell[1 * 96 + 2].m_byDefaultNode, 5);
  // The area file went back to the heap; the scenario file is the block's.
  EXPECT_LT(HeapFreeBytes(), dwFreeBefore);
  EXPECT_GE(HeapFreeBytes() + Scenario().size() + 64, dwFreeBefore);
  pState->ReleaseScenarioFile();
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
}

TEST_F(BattleFilesLoad, AMissingOrDamagedFileOrABadNumberFailsAndKeepsNothing) {
  CLinkDataWriter writer;
  writer.SetPlain(kScenarioFileId + 0, Scenario());
  writer.SetPlain(kScenarioFileId + 49, Scenario());
  std::vector<uint8_t> abyShort = Area();
  abyShort.resize(abyShort.size() - 1);
  writer.SetPlain(kAreaFileId + 1, abyShort);
  writer.SetPlain(kAreaFileId + 0, Area());
  WriteArchive(writer);
  ASSERT_TRUE(OpenLinkDataArchive());
  CBattleState* pState = CreateBattleState();
  ASSERT_NE(pState, nullptr);
  const uint32_t dwFreeBefore = HeapFreeBytes();

  // Each failure notes the entry at fault, for the player to be told; a number that
  // names no battle has none.
  struct SCase {
    int32_t nStage, nScenario;
    uint32_t dwNoted;
  };
  const SCase aCases[] = {
      {2, 0, kAreaFileId + 2},       // no area file for stage 2
      {1, 0, kAreaFileId + 1},       // stage 1's is one byte short
      {0, 1, kScenarioFileId + 1},   // no scenario file 1
      {23, 0, kNoLinkDataFile},      // would be scenario file 0
      {0, 50, kNoLinkDataFile},
      {-1, 49, kNoLinkDataFile},
  };
  TakeUnreadableLinkDataFile();
  for (const SCase& c : aCases) {
    SCOPED_TRACE(std::to_string(c.nStage) + ", " + std::to_string(c.nScenario));
    EXPECT_FALSE(LoadBattleFiles(*pState, c.nStage, c.nScenario));
    EXPECT_EQ(TakeUnreadableLinkDataFile(), c.dwNoted);
  }
  EXPECT_EQ(pState->m_ScenarioFile.m_pbyData, nullptr);
  EXPECT_EQ(pState->m_dwScenarioFileSize, 0u);
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
  EXPECT_STREQ(pState->m_Base[3].m_szName, "");
  EXPECT_EQ(pState->m_AreaNode[5].m_nStatus, 6);

  // A second load replaces the first scenario file.
  ASSERT_TRUE(LoadBattleFiles(*pState, 0, 49));
  ASSERT_TRUE(LoadBattleFiles(*pState, 0, 0));
  pState->ReleaseScenarioFile();
  EXPECT_EQ(HeapFreeBytes(), dwFreeBefore);
}

}  // namespace
