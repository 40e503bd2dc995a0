// A small battle with its AI for the battle world's tests: the battle set-up's fixture
// (writer-made scenario and area files, the battle state set up, a troop AI double
// that makes the units) plus the AI's two data files in the archive and the battle's
// world created and initialised. The stage's action objects are a test's own finder.
//
// The battle: side 0 (troops 0 and 2) against side 1 (troop 1), two members each;
// area nodes 0-5 on a row of area cells (node n at cell (2n, 0), plus the cell (2n + 1,
// 0)), nodes 2 and 3 walls (status 3), all neighbours linked; the stage AI file
// watches nodes 0, 2 and 4 in census records 0, 1 and 2.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/game_flow.h"
#include "ai/ai_data_files.h"
#include "ai/battle_world.h"
#include "battle/core/battle_files.h"
#include "battle/core/battle_state.h"
#include "tests/battle/battle_setup_fixture.h"
#include "tools/battle/ai_data_writer.h"
#include "tools/battle/area_file_writer.h"
#include "tools/link_data_writer.h"

namespace ai_test {

class AiBattleTest : public BattleSetupFilesTest {
 protected:
  static constexpr uint32_t kNodeCount = 6;
  static constexpr uint8_t kWallStatus = 3;

  void SetUp() override {
    BattleSetupFilesTest::SetUp();
    m_iSavedFlowStage = GetGameFlow()->m_iStage;
    GetGameFlow()->m_iStage = kStage;
    m_StageFile.m_Census[0] = 0;
    m_StageFile.m_Census[1] = 2;
    m_StageFile.m_Census[2] = 4;
    m_StageFile.SetPlaneBit(0, 3, 4);
    m_StageFile.SetPlaneBit(1, 100, 200);
    m_StageFile.m_Regions.push_back({{10, 20}, {30, 40}, {1, 2, 3, 4}, {5, 6, 7, 8}, 2});
    // Level row (set A, kind 2, band 3) column 5 tells the table where it came from.
    m_ParamFile.SetLevelColumn(false, 2, 3, 5, 77);
  }

  void TearDown() override {
    CBattleWorld::Destroy();
    GetGameFlow()->m_iStage = m_iSavedFlowStage;
    BattleSetupFilesTest::TearDown();
  }

  // Writes the archive (without the stage AI file when bStageFile is false), sets the
  // battle up and creates and initialises the world.
  void OpenBattle(bool bStageFile = true) {
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    scenario.m_Troops[0] = MakeTroopDefinition(0, 10, 5, 0, {3, 335});
    scenario.m_Troops[1] = MakeTroopDefinition(1, 50, 5, 0, {7, 335});
    scenario.m_Troops[2] = MakeTroopDefinition(0, 90, 5, 0, {9, 335});
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    CAreaFileWriter area;
    for (uint8_t n = 0; n < kNodeCount; ++n) {
      const uint8_t byStatus = n == 2 || n == 3 ? kWallStatus : 0;
      area.m_Nodes[n] = {byStatus, static_cast<uint8_t>(2 * n), 0, static_cast<uint8_t>(n % 2), {0, 0, 0}};
      area.Cell(2 * n, 0) = {128, n, 0, 0, 0};
      area.Cell(2 * n + 1, 0) = {128, n, 0, 0, 0};
      if (n > 0) area.m_Links[n][0] = {static_cast<uint8_t>(n - 1), 1, 1};
      if (n + 1u < kNodeCount) area.m_Links[n][1] = {static_cast<uint8_t>(n + 1), 1, 1};
    }
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    writer.SetPlain(kAiParamFileId, m_ParamFile.Write());
    if (bStageFile) writer.SetPlain(kStageAiFileId + kStage, m_StageFile.Write());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(SetupBattle());
    ASSERT_TRUE(CBattleWorld::Create());
    World().Init();
  }

  static CBattleWorld& World() { return *GetBattleWorld(); }
  static CBattleState& State() { return *GetBattleState(); }

  // Puts unit u at cell (x, 0)'s centre in node n, placed and in action.
  static void PlaceUnit(uint32_t dwUnit, uint32_t dwCellX, uint32_t dwNode, float fFacing) {
    S_UNIT& unit = State().m_Unit[dwUnit];
    unit.m_vPos[0] = static_cast<float>(dwCellX * 1000 + 500);
    unit.m_vPos[1] = 0.0f;
    unit.m_vPos[2] = 500.0f;
    unit.m_vPos[3] = 1.0f;
    unit.m_fValue6 = fFacing;
    unit.m_dwAreaNode = dwNode;
    unit.m_byFlags = 0;
  }

  tools::CAiParamFileWriter m_ParamFile;
  tools::CStageAiFileWriter m_StageFile;
  int32_t m_iSavedFlowStage = 0;
};

}  // namespace ai_test
