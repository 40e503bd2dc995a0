/*
 * Checks how the scenario file and the area file are read into a battle-state block. The tests
 * start from the fixture's sample writers and change either the writers' fields before Build or
 * the built bytes after it; ReadFiles then copies both to the heap and runs the reader. Numbers
 * out of range are clamped and long names cut while the load still succeeds, whereas a section
 * that doesn't fit its file makes it fail before the block is changed. Reading also binds the
 * message lists to the HUD, so a test that looks at them sets up its HUD double first.
 */
#include "battle/core/battle_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "battle/core/area_grid.h"
#include "tests/battle/core/battle_files_fixture.h"
#include "platform/os.h"
#include "tests/battle/services/battle_hud_double.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Stores the value low byte first, so 0x7FFFFFF0 becomes F0 FF FF 7F; at() throws for an offset
// outside the file.
void PutFileWord(Bytes& abyFile, size_t nAt, uint32_t dwValue) {
  for (int i = 0; i < 4; ++i) abyFile.at(nAt + i) = static_cast<uint8_t>(dwValue >> (8 * i));
}

// Appends bytes with no zero among them and returns where they start.
uint32_t AppendUnterminatedBytes(Bytes& abyFile, size_t nCount) {
  const uint32_t dwAt = static_cast<uint32_t>(abyFile.size());
  abyFile.insert(abyFile.end(), nCount, 'x');
  return dwAt;
}

TEST_F(BattleFilesTest, WriterBuiltFilesLoadIntoAFreshBlock) {
  ASSERT_TRUE(ReadSample());
  const CBattleState& s = *m_pState;

  // Sides, templates (positions and headings converted) and words.
  EXPECT_EQ(s.m_Army.m_Side[0].m_nWord[8], 500);
  EXPECT_EQ(s.m_Army.m_Side[1].m_nWord[S_SCENARIO_SIDE::kWordDefaultLevel], 3);
  EXPECT_EQ(s.m_Army.m_Side[2].m_nWord[0], -1);
  // Positions are stored in hundreds and headings in steps of 45 degrees: 100 becomes 10000 and
  // step 2 becomes 90.
  EXPECT_EQ(s.m_Army.m_Troop[0].m_nX, 10000);
  EXPECT_EQ(s.m_Army.m_Troop[0].m_nZ, 20000);
  EXPECT_EQ(s.m_Army.m_Troop[0].m_nHeading, 90);
  EXPECT_EQ(s.m_Army.m_Troop[0].m_Member[0].m_nUnitType, 465);
  EXPECT_EQ(s.m_Army.m_Troop[0].m_Member[1].m_nUnitType, -1);
  EXPECT_EQ(s.m_Army.m_Troop[1].m_nSide, -1);
  // 1,000 hundreds would be 100000, past the 96 cells of 1000 that the grid spans, so the value is
  // held at 96 * 1000 - 1.
  EXPECT_EQ(s.m_Army.m_Troop[2].m_nX, 95999);   // 1,000 hundreds
  // A heading past the half turn becomes negative: 5 * 45 = 225 turns into 225 - 360 = -135, while
  // 4 * 45 = 180 stays.
  EXPECT_EQ(s.m_Army.m_Troop[2].m_nHeading, -135);  // 5 steps
  EXPECT_EQ(s.m_Army.m_Troop[2].m_Member[2].m_nUnitType, 351);
  EXPECT_EQ(s.m_Army.m_Troop[3].m_nX, 0);       // negative
  EXPECT_EQ(s.m_Army.m_Troop[3].m_nHeading, 180);  // 4 steps
  for (uint32_t t = 0; t < CScenarioArmy::kTemplateCount; ++t) EXPECT_EQ(s.m_Army.m_Troop[t].m_nState, 2) << t;
  for (int32_t w = 0; w < 25; ++w) EXPECT_EQ(s.m_Army.m_nWord[w], 100 + w);

  // Area nodes: status, the centre of their cell, side and bytes; links as stored.
  for (uint32_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    const S_AREA_NODE& node = s.m_AreaNode[i];
    EXPECT_EQ(node.m_nStatus, static_cast<int32_t>(i % 6));
    // A cell is 1000 wide, so its centre is the cell number * 1000 + 500: node 4 at cell (12, 91)
    // stands at 12500, 91500. These whole numbers are exact in a float, which allows EXPECT_EQ.
    EXPECT_EQ(node.m_vPos[0], 3.0f * i * 1000 + 500);
    EXPECT_EQ(node.m_vPos[1], 0.0f);
    EXPECT_EQ(node.m_vPos[2], (95.0f - i) * 1000 + 500);
    EXPECT_EQ(node.m_vPos[3], 1.0f);
    EXPECT_EQ(node.m_bySide, i % 3);
    EXPECT_EQ(node.m_byFileByte[2], i + 2);
  }
  EXPECT_EQ(s.m_AreaNode[10].m_nStatus, 6);
  EXPECT_EQ(s.m_AreaNode[0].m_Link[0].m_byNeighbour, 1);
  EXPECT_EQ(s.m_AreaNode[0].m_Link[0].m_byFlag, 2);
  EXPECT_EQ(s.m_AreaNode[0].m_Link[0].m_byKind, 2);
  EXPECT_EQ(s.m_AreaNode[0].m_Link[1].m_byNeighbour, 128);
  EXPECT_EQ(s.m_AreaNode[1].m_Link[7].m_byFlag, 1);

  // Grid record z * 96 + x lands in cell (x, z), whose place in memory is x * 96 + z.
  for (uint32_t x = 0; x < 96; ++x) {
    for (uint32_t z = 0; z < 96; ++z) {
      // The file runs through x fastest and the block through z fastest. Cell (1, 2) is record 193
      // in the file and element 98 in memory, so a reader that copied straight through would swap
      // the coordinates.
      const S_AREA_CELL& cell = s.m_AreaCell[x * 96 + z];
      ASSERT_EQ(cell.m_byFileByte, x) << x << ", " << z;
      ASSERT_EQ(cell.m_byFlags, z) << x << ", " << z;
      ASSERT_EQ(cell.m_byFirstNode, x % 10);
      ASSERT_EQ(cell.m_byDefaultNode, z % 10);
      ASSERT_EQ(cell.m_bySplit, (x + z) % 6);
      ASSERT_EQ(cell.m_byBaseSlot, 24);  // filled by the set-up
    }
  }

  // Bases' place words and names; slots 0 to 19 from the file, 20 to 23 none.
  EXPECT_EQ(s.m_Base[2].m_dwPlaceKind, 3u);
  EXPECT_EQ(s.m_Base[2].m_dwPlaceNode, 6u);
  EXPECT_EQ(s.m_Base[2].m_dwPlaceSlot, 2u);
  EXPECT_EQ(s.m_Base[3].m_dwPlaceNode, 128u);
  EXPECT_STREQ(s.m_Base[19].m_szName, "Base 19");
  for (uint32_t i = 0; i < 20; ++i) EXPECT_EQ(s.m_BaseSlot[i].m_byNode, i % 10) << i;
  for (uint32_t i = 20; i < 24; ++i) EXPECT_EQ(s.m_BaseSlot[i].m_byNode, 128) << i;
  EXPECT_STREQ(s.m_SidePlan[1].m_szName, "Southern siege");
  EXPECT_STREQ(s.m_SidePlan[2].m_szName, "");

  // The mission's texts are places in the scenario file.
  EXPECT_STREQ(s.GetScenarioText(s.m_Mission.m_Victory.m_dwText), "Defeat %s");
  EXPECT_STREQ(s.GetScenarioText(s.m_Mission.m_dwHint), "Watch the ford");
}

TEST_F(BattleFilesTest, AreaValuesOutOfRangeAreClampedAsTheyAreRead) {
  CAreaFileWriter area = SampleArea();
  // 96 is the first cell number past the grid and 255 the largest a byte can hold; both come out
  // as cell 95, whose centre is 95 * 1000 + 500 = 95500.
  area.m_Nodes[3].m_byCellX = 96;
  area.m_Nodes[3].m_byCellZ = 255;
  area.m_Links[2][4].m_byNeighbour = 200;
  // The braces give first node, default node, byte 2, flags and split. 128 already means no node
  // and stays, 255 is lowered to 128, and split 7 is lowered to 6.
  area.Cell(5, 7) = {128, 255, 0, 0, 7};
  area.Cell(6, 7).m_bySplit = 255;
  // Bases 4 to 6 straddle the limits: node 127 and slot 23 are the last real ones and stay, node
  // 130 becomes 128, slot 24 means none and stays, and slot 255 becomes 24.
  area.m_Bases[4] = {2, 130, 23};
  area.m_Bases[5] = {2, 127, 24};
  area.m_Bases[6] = {2, 0, 255};
  area.m_abyBaseSlotNode[19] = 129;
  ASSERT_TRUE(ReadFiles(SampleScenario().Build(), area.Build()));

  EXPECT_EQ(m_pState->m_AreaNode[3].m_vPos[0], 95500.0f);
  EXPECT_EQ(m_pState->m_AreaNode[3].m_vPos[2], 95500.0f);
  EXPECT_EQ(m_pState->m_AreaNode[2].m_Link[4].m_byNeighbour, 128);
  const S_AREA_CELL& cell = GetAreaCell({5, 7});
  EXPECT_EQ(cell.m_byFirstNode, 128);
  EXPECT_EQ(cell.m_byDefaultNode, 128);
  EXPECT_EQ(cell.m_bySplit, 6);
  EXPECT_EQ(GetAreaCell({6, 7}).m_bySplit, 6);
  EXPECT_EQ(m_pState->m_Base[4].m_dwPlaceNode, 128u);
  EXPECT_EQ(m_pState->m_Base[4].m_dwPlaceSlot, 23u);
  EXPECT_EQ(m_pState->m_Base[5].m_dwPlaceNode, 127u);
  EXPECT_EQ(m_pState->m_Base[5].m_dwPlaceSlot, 24u);
  EXPECT_EQ(m_pState->m_Base[6].m_dwPlaceSlot, 24u);
  EXPECT_EQ(m_pState->m_BaseSlot[19].m_byNode, 128);
}

TEST_F(BattleFilesTest, LongNamesAreCutAndTheNextNameStillReadsRight) {
  CScenarioFileWriter scenario = SampleScenario();
  // Base names keep 48 letters and plan names 40. The reader has to step over the full 60 letters
  // in the file; going on after the 48th would give base 5 the remaining 12 as its name.
  scenario.m_BaseNames[4] = std::string(60, 'A');
  scenario.m_BaseNames[5] = "Fifth base";
  scenario.m_PlanNames[0] = std::string(50, 'P');
  ASSERT_TRUE(ReadFiles(scenario.Build(), SampleArea().Build()));

  EXPECT_EQ(std::string(m_pState->m_Base[4].m_szName), std::string(48, 'A'));
  EXPECT_STREQ(m_pState->m_Base[5].m_szName, "Fifth base");
  EXPECT_EQ(std::string(m_pState->m_SidePlan[0].m_szName), std::string(40, 'P'));
  EXPECT_STREQ(m_pState->m_SidePlan[1].m_szName, "Southern siege");
}

TEST_F(BattleFilesTest, MessageListsAreBoundWhereTheyStandAndTheFileIsNeverRewritten) {
  CScenarioFileWriter scenario = SampleScenario();
  scenario.m_Messages[1] = {true, {"First", "Second", "Third", "Fourth"}, {}};
  Bytes abyFile = scenario.Build();
  // Text 2 of the second list points at bytes that run to the end of the file with no
  // terminating zero; text 3 points far past the end.
  const uint32_t dwList2 = GetSectionOffset(abyFile, kScenarioSectionMessages2);
  const uint32_t dwRun = AppendUnterminatedBytes(abyFile, 16);
  // A list is a count word followed by text offsets counted from the list's own start. The offset
  // of text 2 is therefore the word at byte 4 + 2 * 4 = 12, and the list's own offset is
  // subtracted from the run's.
  PutFileWord(abyFile, dwList2 + 4 + 2 * 4, dwRun - dwList2);
  PutFileWord(abyFile, dwList2 + 4 + 3 * 4, 0x7FFFFFF0u);
  CBattleHudDouble hud;
  ASSERT_TRUE(ReadFiles(abyFile, SampleArea().Build()));
  ASSERT_EQ(0, std::memcmp(m_pScenario.get(), abyFile.data(), abyFile.size()));

  const S_SCENARIO_MESSAGE_LIST& first = hud.m_aList[kScenarioMessageListFirst];
  EXPECT_EQ(first.m_dwCount, 2u);
  EXPECT_STREQ(first.GetText(1), "Reinforcements arrive");
  EXPECT_STREQ(first.GetText(2), "");
  // The log flags hold one bit per message: 0x02 sets bit 1, so message 1 is logged and message 0
  // isn't.
  EXPECT_FALSE(first.IsLogged(0));
  EXPECT_TRUE(first.IsLogged(1));
  EXPECT_FALSE(first.IsLogged(1u << 31));
  const S_SCENARIO_MESSAGE_LIST& second = hud.m_aList[kScenarioMessageListSecond];
  EXPECT_EQ(second.m_dwCount, 4u);
  EXPECT_STREQ(second.GetText(1), "Second");
  // A text that can't be read to its zero within the file comes back empty; it costs neither the
  // load nor the texts before it.
  EXPECT_STREQ(second.GetText(2), "");
  EXPECT_STREQ(second.GetText(3), "");
  EXPECT_EQ(second.m_pLogFlags, nullptr);
  EXPECT_FALSE(second.IsLogged(0));

  // A list that is not there has no texts.
  ASSERT_TRUE(ReadSample());
  // Reading again has freed the bytes the second list pointed into, so a list that the new file
  // lacks must be cleared, not left as it was.
  EXPECT_EQ(hud.m_aList[kScenarioMessageListSecond].m_pTexts, nullptr);
  EXPECT_EQ(hud.m_aList[kScenarioMessageListSecond].m_dwCount, 0u);
  EXPECT_STREQ(hud.m_aList[kScenarioMessageListSecond].GetText(0), "");

  // Releasing the scenario file unbinds the lists, so the HUD keeps no address into it.
  m_pState->ReleaseScenarioFile();
  EXPECT_EQ(hud.m_aList[kScenarioMessageListFirst].m_pTexts, nullptr);
  EXPECT_EQ(hud.m_aList[kScenarioMessageListFirst].m_dwCount, 0u);
}

// One way to damage a file: changes the scenario or the area bytes; names the section
// the diagnostic must mention.
struct S_DAMAGE {
  const char* m_pszName;
  std::function<void(Bytes& abyScenario, Bytes& abyArea)> m_Damage;
  // Looked for as a part of the captured output, so it may stop before the section's name. For
  // section 1 the name in brackets is needed, since the bare number would also match section 10.
  const char* m_pszDiagnostic;
};

uint32_t Section(const Bytes& abyFile, uint32_t dwIndex) { return GetSectionOffset(abyFile, dwIndex); }

// The offset of block b of the scenario's mission container, from the file's start.
uint32_t MissionBlock(const Bytes& abyFile, uint32_t dwBlock) {
  const uint32_t dwMission = Section(abyFile, kScenarioSectionMission);
  // The mission is a container of its own, with offsets counted from its own start. The lookup
  // therefore gets the file from dwMission on, and adding dwMission back turns the result into a
  // file offset.
  return dwMission + GetSectionOffset(std::span<const uint8_t>(abyFile).subspan(dwMission), dwBlock);
}

// Sizes near a limit fall just short of it: the 25 words need 100 bytes and get 99. The huge
// counts and offsets would expose a length check that wraps, as 0x40000000 * 4 is 0 in 32 bits.
const S_DAMAGE kDamages[] = {
    {"area file cut inside its sections", [](Bytes&, Bytes& a) { a.resize(30); }, "area file, section 0 (area nodes)"},
    {"area grid offset past the end", [](Bytes&, Bytes& a) { SetSectionOffset(a, 2, static_cast<uint32_t>(a.size())); },
     "area file, section 2 (area grid)"},
    {"area base-slot section one byte short", [](Bytes&, Bytes& a) { a.pop_back(); },
     "area file, section 4 (base-slot nodes)"},
    {"area node offset 4 GiB", [](Bytes&, Bytes& a) { SetSectionOffset(a, 0, 0xFFFFFFFFu); },
     "area file, section 0 (area nodes)"},
    {"empty area file", [](Bytes&, Bytes& a) { a.clear(); }, "area file, section 0"},
    {"troop definitions past the end",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionTroops, static_cast<uint32_t>(s.size()) + 1); },
     "scenario file, section 1 (troop definitions)"},
    {"side records short",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionSides, static_cast<uint32_t>(s.size()) - 107); },
     "scenario file, section 0 (side records)"},
    {"words short",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionWords, static_cast<uint32_t>(s.size()) - 99); },
     "scenario file, section 2"},
    {"scenario header cut short", [](Bytes& s, Bytes&) { s.resize(20); }, "scenario file, section 0"},
    {"base names unterminated",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionBaseNames, AppendUnterminatedBytes(s, 300)); },
     "scenario file, section 3 (base names)"},
    {"only two plan names before the end",
     [](Bytes& s, Bytes&) {
       const uint32_t dwAt = static_cast<uint32_t>(s.size());
       // The length 5 is given because a plain literal would end at its first zero. The bytes are
       // two terminated names and a C that runs into the end of the file.
       for (char c : std::string("A\0B\0C", 5)) s.push_back(static_cast<uint8_t>(c));
       SetSectionOffset(s, kScenarioSectionPlanNames, dwAt);
     },
     "scenario file, section 4 (side-plan names)"},
    {"plan names at the very end",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionPlanNames, static_cast<uint32_t>(s.size())); },
     "scenario file, section 4"},
    {"event script past the end",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionEvents, static_cast<uint32_t>(s.size()) + 100); },
     "scenario file, section 5 (event script)"},
    {"message count huge",
     [](Bytes& s, Bytes&) { PutFileWord(s, Section(s, kScenarioSectionMessages1), 0x40000000u); },
     "scenario file, section 6 (first message list)"},
    {"message count one too many",
     [](Bytes& s, Bytes&) {
       // The list lies at the end of a file cut right after its offsets.
       const uint32_t dwList = Section(s, kScenarioSectionMessages1);
       // Keeps 4 + 2 * 4 = 12 bytes of the list, enough for a count of 2; a count of 3 needs 4 + 3
       // * 4 = 16.
       s.resize(dwList + 4 + 2 * 4);
       PutFileWord(s, dwList, 3);
       SetSectionOffset(s, kScenarioSectionMission, 0);
       SetSectionOffset(s, kScenarioSectionMessageLog1, 0);
     },
     "scenario file, section 6"},
    {"message list with no room for its count",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionMessages1, static_cast<uint32_t>(s.size()) - 2); },
     "scenario file, section 6"},
    {"log flags past the end",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionMessageLog1, static_cast<uint32_t>(s.size()) + 1); },
     "scenario file, section 7 (first message log flags)"},
    {"second list past the end",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionMessages2, 0x7FFFFFFFu); },
     "scenario file, section 8"},
    {"mission past the end",
     [](Bytes& s, Bytes&) { SetSectionOffset(s, kScenarioSectionMission, static_cast<uint32_t>(s.size()) + 4); },
     "scenario file, section 10 (mission)"},
    {"mission header cut", [](Bytes& s, Bytes&) { s.resize(Section(s, kScenarioSectionMission) + 20); },
     "scenario file, section 10"},
    {"mission conditions past the end",
     [](Bytes& s, Bytes&) { PutFileWord(s, Section(s, kScenarioSectionMission) + 4, 0x10000000u); },
     "scenario file, section 10"},
    {"mission targets short",
     [](Bytes& s, Bytes&) {
       const uint32_t dwMission = Section(s, kScenarioSectionMission);
       // Mission offsets count from dwMission, so the distance to the file's end minus 599 leaves
       // exactly 599 bytes for the targets.
       PutFileWord(s, dwMission + 5 * 4, static_cast<uint32_t>(s.size() - dwMission) - 599);
     },
     "scenario file, section 10"},
    {"hint targets short",
     [](Bytes& s, Bytes&) {
       const uint32_t dwMission = Section(s, kScenarioSectionMission);
       PutFileWord(s, dwMission + 11 * 4, static_cast<uint32_t>(s.size() - dwMission) - 95);
     },
     "scenario file, section 10"},
    {"objective text count huge", [](Bytes& s, Bytes&) { PutFileWord(s, MissionBlock(s, 1), 0xFFFFFFFFu); },
     "scenario file, section 10"},
    {"target name count huge", [](Bytes& s, Bytes&) { PutFileWord(s, MissionBlock(s, 3), 0x20000000u); },
     "scenario file, section 10"},
    {"hint name table past the end",
     [](Bytes& s, Bytes&) {
       const uint32_t dwMission = Section(s, kScenarioSectionMission);
       PutFileWord(s, dwMission + 13 * 4, static_cast<uint32_t>(s.size() - dwMission) - 3);
     },
     "scenario file, section 10"},
};

TEST_F(BattleFilesTest, DamagedFilesFailWithADiagnosticAndLeaveTheBlockUntouched) {
  const Bytes abyScenario = SampleScenario().Build();
  const Bytes abyArea = SampleArea().Build();
  plat::EnableDebugOutput(true);
  for (const S_DAMAGE& damage : kDamages) {
    SCOPED_TRACE(damage.m_pszName);
    Bytes abyBadScenario = abyScenario;
    Bytes abyBadArea = abyArea;
    damage.m_Damage(abyBadScenario, abyBadArea);
    CBattleHudDouble hud;
    // Capturing has to begin before the read and ends with GetCapturedStderr. The read is checked
    // with EXPECT, as an ASSERT would leave the test with capturing still on.
    testing::internal::CaptureStderr();
    EXPECT_FALSE(ReadFiles(abyBadScenario, abyBadArea));
    const std::string diagnostic = testing::internal::GetCapturedStderr();
    EXPECT_NE(diagnostic.find(damage.m_pszDiagnostic), std::string::npos) << diagnostic;

    // Nothing was written: the block is as its construction left it.
    EXPECT_EQ(hud.m_nBindings, 0);
    EXPECT_EQ(m_pState->m_AreaNode[0].m_nStatus, 6);
    EXPECT_EQ(m_pState->m_AreaNode[5].m_vPos[0], 0.0f);
    // Element 200 is cell (2, 8), which a successful read of the sample gives split (2 + 8) % 6 =
    // 4 and default node 8, so 6 and 128 show that nothing was stored.
    EXPECT_EQ(m_pState->m_AreaCell[200].m_bySplit, 6);
    EXPECT_EQ(m_pState->m_AreaCell[200].m_byDefaultNode, 128);
    EXPECT_EQ(m_pState->m_Base[1].m_dwPlaceNode, 128u);
    EXPECT_STREQ(m_pState->m_Base[1].m_szName, "");
    EXPECT_EQ(m_pState->m_BaseSlot[3].m_byNode, 128);
    EXPECT_EQ(m_pState->m_Army.m_Troop[2].m_nX, 0);
    EXPECT_EQ(m_pState->m_Army.m_nWord[4], 0);
    EXPECT_STREQ(m_pState->m_SidePlan[0].m_szName, "");
    EXPECT_EQ(m_pState->m_Mission.m_Victory.m_dwText, kNoScenarioText);
    EXPECT_EQ(m_pState->m_Mission.m_Mission[0].m_nReward, 0);
    EXPECT_EQ(m_pState->m_Mission.m_dwHint, kNoScenarioText);
    // Makes the block drop this round's scenario bytes before the next ReadFiles frees them.
    m_pState->ReleaseScenarioFile();
  }
  plat::EnableDebugOutput(false);
}

}  // namespace
