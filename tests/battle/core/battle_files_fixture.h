// A battle-state block with the two battle files built by the project's writers and
// read into it the way the set-up reads them (the scenario file held by the block,
// the area file given). The scenario bytes live in an exact-size heap copy, so that
// AddressSanitizer sees any read past the end of the file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "battle/core/battle_files.h"
#include "tests/battle/core/battle_block_fixture.h"
#include "tools/battle/area_file_writer.h"
#include "tools/battle/scenario_writer.h"

class BattleFilesTest : public BattleBlockTest {
 protected:
  // An area with ten used nodes (node i at cell (3i, 95 - i)), a few links, a grid
  // whose every cell tells its coordinates (byte 2 = x, flags = z), three bases and
  // twenty base slots.
  static CAreaFileWriter SampleArea() {
    CAreaFileWriter area;
    for (uint8_t i = 0; i < 10; ++i) {
      S_AREA_FILE_NODE& node = area.m_Nodes[i];
      node.m_byStatus = static_cast<uint8_t>(i % 6);
      node.m_byCellX = static_cast<uint8_t>(3 * i);
      node.m_byCellZ = static_cast<uint8_t>(95 - i);
      node.m_bySide = static_cast<uint8_t>(i % 3);
      node.m_abyByte[0] = i;
      node.m_abyByte[1] = static_cast<uint8_t>(i + 1);
      node.m_abyByte[2] = static_cast<uint8_t>(i + 2);
    }
    area.m_Links[0][0] = {1, 2, 2};
    area.m_Links[1][7] = {0, 1, 0};
    for (uint32_t z = 0; z < 96; ++z) {
      for (uint32_t x = 0; x < 96; ++x) {
        S_AREA_FILE_CELL& cell = area.Cell(x, z);
        cell.m_byFirstNode = static_cast<uint8_t>(x % 10);
        cell.m_byDefaultNode = static_cast<uint8_t>(z % 10);
        cell.m_byByte2 = static_cast<uint8_t>(x);
        cell.m_byFlags = static_cast<uint8_t>(z);
        cell.m_bySplit = static_cast<uint8_t>((x + z) % 6);
      }
    }
    for (uint8_t b = 0; b < 3; ++b) area.m_Bases[b] = {static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 4), b};
    for (uint8_t i = 0; i < 20; ++i) area.m_abyBaseSlotNode[i] = static_cast<uint8_t>(i % 10);
    return area;
  }

  // A scenario of three sides, a player's troop and three scenario troops, named
  // bases and plans, a short event script, one message list and a mission.
  static CScenarioFileWriter SampleScenario() {
    CScenarioFileWriter scenario;
    // Sides 0 and 1 fight each other; side 2 is absent.
    scenario.m_Sides[0] = {.m_nArmy = 0, .m_anFightsSide = {0, 1, 0}, .m_nAttributeD = 5, .m_nAttributeB = 2,
                           .m_nAttributeA = 3, .m_nAttributeC = 4, .m_nStrength = 500};
    scenario.m_Sides[1] = {.m_nArmy = 1, .m_anFightsSide = {1, 0, 0}, .m_nAttributeD = 6, .m_nAttributeB = 3,
                           .m_nAttributeA = 2, .m_nAttributeC = 1, .m_nStrength = 400};
    scenario.m_Sides[2] = {.m_nArmy = -1, .m_anFightsSide = {0, 0, 0}, .m_nAttributeD = 0, .m_nAttributeB = 0,
                           .m_nAttributeA = 0, .m_nAttributeC = 0, .m_nStrength = 0};
    scenario.m_Troops[0] = MakeTroopDefinition(0, 100, 200, 2, {465});
    scenario.m_Troops[2] = MakeTroopDefinition(1, 1000, 50, 5, {60, 350, 351});
    scenario.m_Troops[3] = MakeTroopDefinition(0, -5, 959, 4, {7});
    scenario.m_Troops[4] = MakeTroopDefinition(1, 300, 300, 0, {331, 345});
    for (int32_t w = 0; w < 25; ++w) scenario.m_anWords[w] = 100 + w;
    for (uint32_t b = 0; b < 20; ++b) scenario.m_BaseNames[b] = "Base " + std::to_string(b);
    scenario.m_PlanNames = {"Northern siege", "Southern siege", ""};
    scenario.m_abyEventScript = {1, 2, 3, 4};
    scenario.m_Messages[0].m_Texts = {"The battle begins", "Reinforcements arrive"};
    scenario.m_Messages[0].m_abyLogFlags = {0x02};
    scenario.m_Messages[1].m_bPresent = false;

    S_SCENARIO_FILE_MISSION& mission = scenario.m_Mission;
    mission.m_anConditions = {0, 99, 1, 99, 2, 1000, 3, 500, 4, -20};
    mission.m_ObjectiveTexts = {"Defeat %s", "Protect %s and %s", "Take %s", "Hold %s", "Reach %s"};
    mission.m_Targets[0] = {0, 2, -1, 0, 0};
    mission.m_Targets[6] = {0, 0, 12, 0, 0};
    mission.m_Targets[7] = {0, 3, -1, 0, 0};
    mission.m_Targets[12] = {2, 1, -1, 0, 0};
    mission.m_Targets[18] = {3, 0, -1, 0, 0};
    mission.m_Targets[24] = {4, 7, -1, 40, 41};
    mission.m_TargetNames.assign(30, "");
    mission.m_TargetNames[24] = "The river ford";
    mission.m_HintTexts = {"Watch the ford"};
    mission.m_HintTargets[0] = {1, 2, 0, 0};
    mission.m_HintTargets[1] = {3, 0, 10, 11};
    mission.m_HintTargetNames = {"", "The old mill"};
    return scenario;
  }

  // Puts the scenario bytes into the block as its scenario file and reads both files.
  bool ReadFiles(std::span<const uint8_t> abyScenario, std::span<const uint8_t> abyArea) {
    HoldScenario(abyScenario);
    m_pArea = std::make_unique<uint8_t[]>(abyArea.size());
    if (!abyArea.empty()) std::memcpy(m_pArea.get(), abyArea.data(), abyArea.size());
    return ReadBattleFiles(*m_pState, m_pArea.get(), abyArea.size());
  }
  bool ReadSample() { return ReadFiles(SampleScenario().Build(), SampleArea().Build()); }

  // The block's scenario file, not owned by it.
  void HoldScenario(std::span<const uint8_t> abyScenario) {
    m_pScenario = std::make_unique<uint8_t[]>(abyScenario.size());
    if (!abyScenario.empty()) std::memcpy(m_pScenario.get(), abyScenario.data(), abyScenario.size());
    m_pState->m_ScenarioFile.m_pbyData = m_pScenario.get();
    m_pState->m_ScenarioFile.m_bOwned = false;
    m_pState->m_dwScenarioFileSize = static_cast<uint32_t>(abyScenario.size());
  }

  void TearDown() override {
    // The block forgets the test's scenario bytes before they go.
    if (m_pState != nullptr) m_pState->ReleaseScenarioFile();
    BattleBlockTest::TearDown();
  }

  std::unique_ptr<uint8_t[]> m_pScenario;
  std::unique_ptr<uint8_t[]> m_pArea;
};
