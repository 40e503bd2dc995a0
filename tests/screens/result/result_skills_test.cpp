/*
 * Writes a skill tree into a test archive, loads it back through the game's own loader and spends
 * skill points on it. The tests share that loading, but each starts its own learning state from a
 * mask of learned nodes and a number of points. Learning and undoing are then judged by the mask,
 * the points left, the guide text and whether the screen may close.
 */
#include "screens/result/result_skills.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/ui/skill_tree_writer.h"

namespace {

// Bits 0 to 48, one for each node; a cleared bit is a node still to learn.
constexpr uint64_t kEveryNodeLearned = (uint64_t{1} << 49) - 1;

// Character 0's tree from the project's writer (every node a root) with node 1 needing
// node 20.
class ResultSkillsTest : public archive_test::ArchiveTestBase {
 protected:
  void SetUp() override {
    ArchiveTestBase::SetUp();
    tools::CSkillTreeWriter trees;
    trees.SetPrereqs(0, 1, {20});
    CLinkDataWriter writer;
    writer.SetPlain(kSkillTreeFileId, trees.Build());
    // The tree must be in the archive before Open, and the archive must be open before Load reads
    // the tree from it.
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    CSkillTreeData* pData = CSkillTreeData::Create();
    ASSERT_NE(pData, nullptr);
    ASSERT_TRUE(pData->Load());
  }
  void TearDown() override {
    CSkillTreeData::Destroy();
    GetLinkDataArchive()->Close();
    ArchiveTestBase::TearDown();
  }
};

TEST_F(ResultSkillsTest, LearnSpendsAPointAndUndoRestoresMaskAndPointExactly) {
  const CSkillTreeData* p = GetSkillTreeData();
  S_SKILL_LEARNING learning;
  const uint64_t qwStart = uint64_t{1} << 40;
  learning.Start(0, qwStart, 2);
  EXPECT_FALSE(learning.Undo()) << "undo right after opening does nothing";
  EXPECT_EQ(learning.GuideText(), kSkillGuideLearn);
  EXPECT_FALSE(learning.Learn(p, 1)) << "a locked node is refused";
  EXPECT_FALSE(learning.Learn(p, 255)) << "no node at the cursor";
  EXPECT_EQ(learning.m_dwPoints, 2u);
  ASSERT_TRUE(learning.Learn(p, 20));
  EXPECT_EQ(learning.GuideText(), kSkillGuideLearnOrUndo);
  ASSERT_TRUE(learning.Learn(p, 1)) << "open once its prerequisite is learned";
  EXPECT_EQ(learning.m_dwPoints, 0u);
  EXPECT_EQ(learning.GuideText(), kSkillGuideDone) << "the last point turns the guide";
  EXPECT_FALSE(learning.Learn(p, 5)) << "no point left";
  EXPECT_TRUE(learning.CanClose(p));
  ASSERT_TRUE(learning.Undo());
  // Undo takes back the latest node first: node 1 goes, while bit 20 stays beside the starting bit
  // 40.
  EXPECT_EQ(learning.m_qwMask, qwStart | uint64_t{1} << 20);
  ASSERT_TRUE(learning.Undo());
  EXPECT_EQ(learning.m_qwMask, qwStart);
  EXPECT_EQ(learning.m_dwPoints, 2u);
  EXPECT_FALSE(learning.CanClose(p)) << "points left and nodes to learn";
}

TEST_F(ResultSkillsTest, PointsLeftWithNothingLearnableStillClose) {
  S_SKILL_LEARNING learning;
  learning.Start(0, kEveryNodeLearned, 3);
  EXPECT_TRUE(learning.CanClose(GetSkillTreeData()));
  // Node 7 is a root, so clearing its bit leaves a node the 3 points can buy and closing is
  // refused.
  learning.Start(0, kEveryNodeLearned & ~(uint64_t{1} << 7), 3);
  EXPECT_FALSE(learning.CanClose(GetSkillTreeData()));
}

}  // namespace
