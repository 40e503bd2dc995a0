// Test base of the skill-tree panel: the headless device and the primitive queue of
// the 2D layer's tests, an archive holding the sample skill trees (or a tree a test
// builds) and the sample skill rows, the tree data loaded and a panel to drive.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "app/core/game_random.h"
#include "battle/tables/param_tables.h"
#include "screens/skilltree/skill_tree_data.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/battle/param_table_writer.h"
#include "tools/sample/front/sample_skill_tree.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/text/font_set.h"
#include "ui/draw/prim_queue.h"

namespace skill_tree_test {

class SkillTreePanelTest : public ui_test::UiDeviceTest {
 public:
  void SetUp() override {
    UiDeviceTest::SetUp();
    if (HasFatalFailure()) return;
    // The sparkle timers draw from the game's generator: every test starts it alike,
    // whatever the tests before it drew.
    SetRandomSeed(1);
    ASSERT_NE(CPrimQueue::Create(), nullptr);
    m_pPanel = std::make_unique<CSkillTreePanel>();
    LoadTrees(tools::BuildSampleSkillTrees().Build());
    ASSERT_NE(CUiFontSet::Create(), nullptr);
  }

  void TearDown() override {
    m_pPanel.reset();
    CSkillTreeData::Destroy();
    CUiFontSet::Destroy();
    CPrimQueue::Destroy();
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }

  // Writes the archive with the tree file and the sample skills and loads both.
  void LoadTrees(const std::vector<uint8_t>& abyTrees) {
    CSkillTreeData::Destroy();
    GetLinkDataArchive()->Close();
    CLinkDataWriter writer;
    writer.SetPlain(kSkillTreeFileId, abyTrees);
    writer.SetPlain(kSkillFileId, BuildSkillFile(m_aSkillRows));
    writer.SetPlain(kUiGlyphFileId, tools::BuildSampleGlyphPack());
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    ASSERT_TRUE(LoadSkillTable());
    ASSERT_NE(CSkillTreeData::Create(), nullptr);
    GetSkillTreeData()->Load();
  }

  // n frames of the owner's loop: Update, then Layout.
  void Step(uint32_t n = 1) {
    for (uint32_t i = 0; i < n; ++i) {
      m_pPanel->Update();
      m_pPanel->Layout();
    }
  }
  // Frames until the panel leaves the state it is in (at most dwLimit).
  uint32_t FramesInState(uint32_t dwLimit = 200) {
    const uint32_t dwState = m_pPanel->m_dwState;
    for (uint32_t n = 1; n <= dwLimit; ++n) {
      Step();
      if (m_pPanel->m_dwState != dwState) return n;
    }
    return dwLimit + 1;
  }
  // Opens and runs the opening animation through.
  void OpenShown(uint32_t dwMode, uint32_t dwCharacter, uint64_t qwMask) {
    m_pPanel->Init();
    m_pPanel->Open(dwMode, dwCharacter, qwMask);
    Step(CSkillTreePanel::kOpenFrames);
    ASSERT_EQ(m_pPanel->m_dwState, CSkillTreePanel::kStateShown);
  }
  void ZoomTo(uint32_t dwLevel) {
    m_pPanel->SetZoom(dwLevel);
    Step(CSkillTreePanel::kZoomFrames);
    ASSERT_EQ(m_pPanel->m_dwState, CSkillTreePanel::kStateShown);
  }

  std::vector<SkillFileRecord> m_aSkillRows = tools::SampleSkillRows();
  std::unique_ptr<CSkillTreePanel> m_pPanel;
};

inline uint64_t Bit(uint32_t n) { return uint64_t{1} << n; }

}  // namespace skill_tree_test
