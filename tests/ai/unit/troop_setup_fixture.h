// A battle set up with the battle AI's services registered, so that the battle start
// builds its scenario troops through the AI's troop set-up, on writer-made files: the
// scenario, the area file and the job, formation, tmparmy and base-space tables.
//
// The ground: node 0 on cells x 0-3, z 0-3; node 1 on cells x 4-7, z 0-3, joined to
// node 0 by an open link (flag 2, kind 2); node 2 on cells x 0-3, z 4-7, joined to
// node 0 by a held link (flag 1, kind 1). Jobs: job j has j fighters (job 0 one) and a
// soldier pool of 100 j. Formation row 1 puts member 1 20 hundreds along x and member 2
// 30 hundreds along z; the other rows keep every member at the origin.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

#include "ai/battle_ai_services_impl.h"
#include "ai/battle_world.h"
#include "battle/core/battle_files.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"
#include "tests/battle/battle_setup_fixture.h"
#include "tools/battle/area_file_writer.h"
#include "tools/link_data_writer.h"
#include "tools/battle/param_table_writer.h"

namespace troop_setup_test {

class TroopSetupTest : public BattleSetupFilesTest {
 protected:
  static constexpr uint32_t kJobWithPool = 3;

  void SetUp() override {
    BattleSetupFilesTest::SetUp();
    std::vector<JobFileRecord> aJobs(kJobCount);
    for (uint32_t j = 0; j < kJobCount; ++j) {
      aJobs[j].fill(0);
      aJobs[j][0] = static_cast<int32_t>(j);
      aJobs[j][1] = static_cast<int32_t>(100 * j);
    }
    const std::vector<uint8_t> abyJobs = BuildJobFile(aJobs);
    ASSERT_TRUE(ParseJobFile(abyJobs.data(), abyJobs.size()));
    std::vector<AFormFileRecord> aForms(kAFormCount);
    for (AFormFileRecord& row : aForms) row.fill(0);
    aForms[1][1] = 20;       // member 1: x + 2000
    aForms[1][10 + 2] = 30;  // member 2: z + 3000
    const std::vector<uint8_t> abyForms = BuildAFormFile(aForms);
    ASSERT_TRUE(ParseAFormFile(abyForms.data(), abyForms.size()));
    m_aTemplates.fill(MakeUnusedTroopDefinition());
  }

  void TearDown() override {
    RegisterBattleAiServices(nullptr);
    CBattleWorld::Destroy();
    ParseJobFile(nullptr, 0);
    ParseAFormFile(nullptr, 0);
    ParseTmpArmyFile(nullptr, 0);
    ParseBaseSpaceFile(nullptr, 0);
    BattleSetupFilesTest::TearDown();
  }

  // A scenario troop row: members as {unit type, job} pairs; person id as given.
  static TroopDefinitionFileRecord Row(int32_t nSide, int32_t nX, int32_t nZ,
                                       std::initializer_list<std::pair<int32_t, int32_t>> aMembers,
                                       int32_t nPerson = -1) {
    std::vector<int32_t> anTypes;
    for (const auto& member : aMembers) anTypes.push_back(member.first);
    TroopDefinitionFileRecord row = MakeTroopDefinition(nSide, nX, nZ, 0, {});
    int32_t i = 0;
    for (const auto& member : aMembers) {
      row[kTroopDefMembers + 2 * i] = member.first;
      row[kTroopDefMembers + 2 * i + 1] = member.second;
      ++i;
    }
    if (i < 10) row[kTroopDefMembers + 2 * i] = -1;
    row[kTroopDefNameIndex] = nPerson;
    for (uint32_t w : {kTroopDefValueA, kTroopDefLevel, kTroopDefValueB}) row[w] = -1;
    return row;
  }

  // Writes the archive with the scenario's troops, parses the tmparmy templates, and
  // sets the battle up with the AI's services and world in place.
  void OpenBattle(std::initializer_list<std::pair<uint32_t, TroopDefinitionFileRecord>> aTroops) {
    const std::vector<uint8_t> abyTemplates = BuildTmpArmyFile(m_aTemplates);
    ASSERT_TRUE(ParseTmpArmyFile(abyTemplates.data(), abyTemplates.size()));
    CScenarioFileWriter scenario;
    SetSides(&scenario);
    for (const auto& troop : aTroops) scenario.m_Troops[troop.first] = troop.second;
    for (int32_t& nWord : scenario.m_anWords) nWord = -1;
    CAreaFileWriter area;
    area.m_Nodes[0] = {0, 1, 1, 0, {0xff, 0, 0}};
    area.m_Nodes[1] = {0, 5, 1, 0, {0xff, 0, 0}};
    area.m_Nodes[2] = {0, 1, 5, 0, {0xff, 0, 0}};
    for (uint8_t x = 0; x < 8; ++x) {
      for (uint8_t z = 0; z < 4; ++z) area.Cell(x, z) = {128, static_cast<uint8_t>(x < 4 ? 0 : 1), 0, 0, 0};
    }
    for (uint8_t x = 0; x < 4; ++x) {
      for (uint8_t z = 4; z < 8; ++z) area.Cell(x, z) = {128, 2, 0, 0, 0};
    }
    area.m_Links[0][0] = {1, 2, 2};
    area.m_Links[1][0] = {0, 2, 2};
    area.m_Links[0][1] = {2, 1, 1};
    area.m_Links[2][0] = {0, 1, 1};
    CLinkDataWriter writer;
    writer.SetPlain(kScenarioFileId + kScenario, scenario.Build());
    writer.SetPlain(kAreaFileId + kStage, area.Build());
    WriteArchive(writer);
    ASSERT_TRUE(OpenLinkDataArchive());
    ASSERT_NE(CreateBattleState(), nullptr);
    ASSERT_TRUE(CBattleWorld::Create());
    GetBattleWorld()->Init();
    RegisterBattleAiServices(&m_Services);
    ASSERT_TRUE(SetupBattle());
  }

  static CBattleState& State() { return *GetBattleState(); }
  static S_TROOP& Troop(uint32_t t) { return State().m_Troop[t]; }
  static S_UNIT& Member(uint32_t t, uint32_t n) { return State().m_Unit[Troop(t).m_Members.m_pElement[n]]; }
  static S_TROOP_AI& TroopAi(uint32_t t) { return GetBattleWorld()->m_TroopAi[t]; }

  // A template row with the given member count, each of job 2 and unit type 340 + i.
  static TroopDefinitionFileRecord TemplateRow(uint32_t dwMembers) {
    TroopDefinitionFileRecord row = MakeTroopDefinition(0, 0, 0, 0, {});
    for (uint32_t i = 0; i < dwMembers; ++i) {
      row[kTroopDefMembers + 2 * i] = static_cast<int32_t>(340 + i);
      row[kTroopDefMembers + 2 * i + 1] = 2;
    }
    if (dwMembers < 10) row[kTroopDefMembers + 2 * dwMembers] = -1;
    return row;
  }

  CBattleAiServices m_Services;
  std::array<TroopDefinitionFileRecord, kTmpArmyCount> m_aTemplates;
};

}  // namespace troop_setup_test
