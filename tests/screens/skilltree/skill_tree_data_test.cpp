// The skill-tree data on trees built by the project's writer: loading and refusing the
// file, the learnability rule and the node queries, damaged link bytes and a cut file.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "screens/skilltree/skill_tree_data.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/ui/skill_tree_writer.h"

namespace {

// The 64-bit constant matters: node indices run up to 48, and shifting a plain 32-bit one that far
// is undefined.
uint64_t Bit(uint32_t n) { return uint64_t{1} << n; }
// Bits 0 to 48 set, one for each of the 49 nodes of a tree; bits 49 to 63 stay clear.
constexpr uint64_t kAll = (uint64_t{1} << 49) - 1;

// Each test writes an archive holding one skill-tree file, opens it and loads the tree through the
// shared CSkillTreeData holder. Archive and holder are both global, so they outlive a helper call
// and have to be released between loads.
class SkillTreeDataTest : public archive_test::ArchiveTestBase {
 protected:
  // Runs even when a test has already destroyed its holder or stopped at a failed ASSERT, so
  // Destroy has to accept being called with no holder. The archive is closed before the base class
  // tears down.
  void TearDown() override {
    CSkillTreeData::Destroy();
    GetLinkDataArchive()->Close();
    ArchiveTestBase::TearDown();
  }

  // Character 0: the writer's 7 x 7 grid of roots, with node 0 moved away from the
  // corner, node 1 needing node 20, node 30 on node 1's cell, node 10 needing 3 or 5,
  // node 11 needing only 7 (255, 7, 255) and node 12 needing 7 next to a damaged byte.
  // Character 1: node 0 moved to the far corner.
  static tools::CSkillTreeWriter TestTrees() {
    tools::CSkillTreeWriter writer;
    writer.SetCell(0, 0, 5, 5);
    writer.SetPrereqs(0, 1, {20});
    writer.SetCell(0, 30, 0, 1);
    writer.SetPrereqs(0, 10, {3, 5});
    writer.SetPrereqs(0, 11, {255, 7, 255});
    writer.SetPrereqs(0, 12, {7});
    // Byte 1 of a node's record is its second prerequisite slot and byte 4 its second follower
    // slot, as the GetNode checks on node 12 show.
    writer.SetRawByte(0, 12, 1, 200);  // would shift the mask by 200 (bit 8 on x86)
    writer.SetRawByte(0, 12, 4, 100);  // a follower past the 49 records
    writer.SetCell(1, 0, 19, 7);
    return writer;
  }

  // Returns Load's own answer, so a refused file gives false without failing the test. The checks
  // inside are EXPECT because ASSERT cannot be used in a function that returns a value.
  bool LoadFile(const std::vector<uint8_t>& abyFile) {
    CLinkDataWriter writer;
    writer.SetPlain(kSkillTreeFileId, abyFile);
    WriteArchive(writer);
    EXPECT_TRUE(GetLinkDataArchive()->Open());
    CSkillTreeData* pData = CSkillTreeData::Create();
    EXPECT_NE(pData, nullptr);
    return pData != nullptr && pData->Load();
  }
};

TEST_F(SkillTreeDataTest, RulesAndQueriesOnAWriterBuiltTree) {
  ASSERT_TRUE(LoadFile(TestTrees().Build()));
  const CSkillTreeData* p = GetSkillTreeData();

  struct SLearnable {
    const char* pszCase;
    uint32_t dwCharacter, dwNode;
    uint64_t qwMask;
    bool bLearnable;
  };
  // The masks are chosen to catch wrong shortcuts. For the damaged byte, every bit except 7 and 12
  // is set: 200 mod 64 is 8, so a wrapped shift would find bit 8 set and open node 12. The 255, 7,
  // 255 case likewise sets every other node, so an empty slot must not count as a learned
  // prerequisite.
  const SLearnable aLearnable[] = {
      {"root, empty mask", 0, 2, 0, true},
      {"root, learned", 0, 2, Bit(2), false},
      {"two prerequisites, none learned", 0, 10, 0, false},
      {"two prerequisites, the first learned", 0, 10, Bit(3), true},
      {"two prerequisites, the second learned", 0, 10, Bit(5), true},
      {"255, 7, 255 without node 7", 0, 11, kAll & ~Bit(7) & ~Bit(11), false},
      {"255, 7, 255 with node 7", 0, 11, Bit(7), true},
      {"a damaged prerequisite byte is no node", 0, 12, ~Bit(7) & ~Bit(12), false},
      {"a damaged prerequisite byte beside node 7", 0, 12, Bit(7), true},
      {"node 49 is no node", 0, 49, 0, false},
      {"node 255 is no node", 0, 255, 0, false},
      {"character 41 reads character 0", 41, 10, Bit(5), true},
      {"character 41 reads character 0 (locked)", 41, 10, 0, false},
  };
  for (const SLearnable& c : aLearnable) {
    EXPECT_EQ(IsSkillNodeLearnable(p, c.dwCharacter, c.dwNode, c.qwMask), c.bLearnable) << c.pszCase;
  }
  EXPECT_TRUE(IsSkillRootNode(p, 0, 2));
  // Node 11 has its only prerequisite in the middle slot, so looking at the first slot alone would
  // take it for a root.
  EXPECT_FALSE(IsSkillRootNode(p, 0, 11));

  S_SKILL_TREE_NODE node;
  ASSERT_TRUE(p->GetNode(0, 12, &node));
  EXPECT_EQ(node.abyPrereq[1], kSkillNodeNone);
  EXPECT_EQ(node.abyFollower[1], kSkillNodeNone) << "follower byte 100 reads as no node";
  ASSERT_TRUE(p->GetNode(0, 7, &node));
  EXPECT_EQ(node.abyFollower[0], 11u) << "the writer fills followers from prerequisites";
  EXPECT_EQ(node.abyFollower[1], 12u);

  // The calls run while the table is built; 255 means no node. The near search has a radius of 80
  // that excludes the edge, while the nearest search has no limit. The start search prefers
  // learnable nodes and falls back to the first node when none is, as with the full mask.
  struct SQuery {
    const char* pszCase;
    uint32_t dwResult, dwExpected;
  };
  // Column and row are folded into one number for a single comparison: column 19, row 7 gives
  // 1907.
  uint32_t dwColumn = 0, dwRow = 0;
  GetSkillNodeGrid(p, 0, 0, &dwColumn, &dwRow);
  EXPECT_EQ(dwColumn * 100 + dwRow, 505u);
  GetSkillNodeGrid(p, 41, 0, &dwColumn, &dwRow);
  EXPECT_EQ(dwColumn * 100 + dwRow, 505u) << "character 41 reads character 0";
  GetSkillNodeGrid(p, 1, 0, &dwColumn, &dwRow);
  EXPECT_EQ(dwColumn * 100 + dwRow, 1907u);
  // Node 2 is at (0, 200); node 3 at (0, 300).
  const SQuery aQuery[] = {
      {"at grid: the lower of two nodes on a cell", FindSkillNodeAtGrid(p, 0, 0, 1), 1},
      {"at grid: an empty cell", FindSkillNodeAtGrid(p, 0, 19, 7), 255},
      {"at grid: character 1", FindSkillNodeAtGrid(p, 1, 19, 7), 0},
      {"near: exactly 80 away", FindSkillNodeNear(p, 0, 80.0f, 200.0f), 255},
      {"near: 79.9 away", FindSkillNodeNear(p, 0, 79.9f, 200.0f), 2},
      {"near: between two nodes, the first in order", FindSkillNodeNear(p, 0, 0.0f, 250.0f), 2},
      {"nearest: a tie keeps the lower index", FindNearestSkillNode(p, 0, 0.0f, 250.0f), 2},
      {"nearest: far from every node", FindNearestSkillNode(p, 0, 2000.0f, 800.0f), 48},
      {"first: smallest column, then row, lower index on a tie", FindFirstSkillNode(p, 0), 1},
      {"first: character 1", FindFirstSkillNode(p, 1), 1},
      {"start: empty mask skips the locked node 1 for node 30 on its cell", FindSkillStartNode(p, 0, 0), 30},
      {"start: full mask gives the first node", FindSkillStartNode(p, 0, kAll), 1},
      {"start: node 20 learned opens node 1", FindSkillStartNode(p, 0, Bit(20)), 1},
      {"start: character 41 reads character 0", FindSkillStartNode(p, 41, 0), 30},
      {"start: learnable nodes only", FindSkillStartNode(p, 0, kAll & ~Bit(11)), 11},
  };
  for (const SQuery& q : aQuery) EXPECT_EQ(q.dwResult, q.dwExpected) << q.pszCase;
  float afPoint[2];
  // A grid cell is 100 units wide and high, the scale the near and nearest queries measure in.
  SkillGridToPosition(19, 7, afPoint);
  EXPECT_EQ(afPoint[0], 1900.0f);
  EXPECT_EQ(afPoint[1], 700.0f);
}

TEST_F(SkillTreeDataTest, ShortFilesAreRefusedAndQueriesAnswerNoNode) {
  const std::vector<uint8_t> abyGood = TestTrees().Build();
  // 15,736 bytes is a figure once given for the file; the 41 trees need 16,072.
  for (size_t nSize : {size_t{0}, size_t{15736}, kSkillTreeFileSize - 1}) {
    SCOPED_TRACE(nSize);
    // 41 trees of 49 nodes at 8 bytes each make 16,072 bytes, so the last size is one byte short
    // and must still be refused.
    EXPECT_FALSE(LoadFile(std::vector<uint8_t>(abyGood.begin(), abyGood.begin() + static_cast<long>(nSize))));
    const CSkillTreeData* p = GetSkillTreeData();
    ASSERT_NE(p, nullptr);
    // A refused load leaves the holder in place but empty, so callers have to ask IsLoaded rather
    // than test the pointer.
    EXPECT_FALSE(p->IsLoaded());
    EXPECT_FALSE(IsSkillNodeLearnable(p, 0, 2, 0));
    EXPECT_FALSE(IsSkillRootNode(p, 0, 2));
    EXPECT_EQ(FindSkillNodeAtGrid(p, 0, 0, 1), 255u);
    EXPECT_EQ(FindSkillNodeNear(p, 0, 0.0f, 200.0f), 255u);
    // The nearest, first and start searches answer 0 here, not 255, so their result cannot tell a
    // missing tree from node 0.
    EXPECT_EQ(FindNearestSkillNode(p, 0, 0.0f, 200.0f), 0u);
    EXPECT_EQ(FindFirstSkillNode(p, 0), 0u);
    EXPECT_EQ(FindSkillStartNode(p, 0, 0), 0u);
    // The next pass creates its holder and opens a rewritten archive, so both are released here.
    CSkillTreeData::Destroy();
    GetLinkDataArchive()->Close();
  }
  // No holder at all answers the same.
  EXPECT_EQ(FindSkillNodeNear(nullptr, 0, 0.0f, 0.0f), 255u);
  EXPECT_FALSE(IsSkillNodeLearnable(nullptr, 0, 0, 0));
}

TEST_F(SkillTreeDataTest, DestroyReturnsTheHeapAndAcceptsNoHolder) {
  // Nothing has been created yet in this test, so this is the call without a holder.
  CSkillTreeData::Destroy();
  CLinkDataWriter writer;
  writer.SetPlain(kSkillTreeFileId, TestTrees().Build());
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  // Measured after the archive is open, and compared while it still is, so only the holder and its
  // image count.
  const uint32_t dwFree = HeapFreeBytes();
  ASSERT_NE(CSkillTreeData::Create(), nullptr);
  ASSERT_TRUE(GetSkillTreeData()->Load());
  EXPECT_TRUE(GetSkillTreeData()->Load()) << "a second load replaces the image";
  CSkillTreeData::Destroy();
  EXPECT_EQ(GetSkillTreeData(), nullptr);
  // Also catches a second Load that fails to free the first image.
  EXPECT_EQ(HeapFreeBytes(), dwFree);
}

}  // namespace
