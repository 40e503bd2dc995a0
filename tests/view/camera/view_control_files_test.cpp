// The event-view manager's start-up step over a real archive: which of its two files
// load, and what happens without room for the manager.
#include <gtest/gtest.h>

#include <vector>

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "tests/support/link_data_archive_fixture.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/stage/view_data_writer.h"
#include "view/camera/view_control_manager.h"

namespace {

// Each test writes its archive with Open and then calls StartViewControl itself. TearDown shuts
// the manager down before comparing the heap's free bytes with the count from Open, so a manager
// or image left allocated fails whichever test caused it.
class ViewControlFilesTest : public archive_test::ArchiveTestBase {
 protected:
  void TearDown() override {
    ShutdownViewControl();
    EXPECT_EQ(GetViewControlManager(), nullptr);
    EXPECT_EQ(HeapFreeBytes(), m_dwFreeBefore) << "game-heap blocks left behind";
    ArchiveTestBase::TearDown();
  }

  void Open(const std::vector<uint8_t>& abyViewData, const std::vector<uint8_t>& abyWinLose) {
    CLinkDataWriter writer;
    // An empty vector leaves the file out of the archive altogether, which is how the tests make a
    // file missing.
    if (!abyViewData.empty()) writer.SetPlain(kViewDataFileId, abyViewData);
    if (!abyWinLose.empty()) writer.SetPlain(kWinLoseViewFileId, abyWinLose);
    WriteArchive(writer);
    ASSERT_TRUE(GetLinkDataArchive()->Open());
    // Counted after the archive is open, so that memory taken by opening it is not mistaken for a
    // leak.
    m_dwFreeBefore = HeapFreeBytes();
  }

  static std::vector<uint8_t> Bytes(std::span<const uint8_t> image) { return {image.begin(), image.end()}; }

  uint32_t m_dwFreeBefore = 0;
  const std::vector<uint8_t> m_abyViewData = tools::BuildSampleViewData();
  const std::vector<uint8_t> m_abyWinLose = tools::BuildSampleWinLoseView();
};

TEST_F(ViewControlFilesTest, LoadsBothFiles) {
  Open(m_abyViewData, m_abyWinLose);
  StartViewControl();
  ASSERT_NE(GetViewControlManager(), nullptr);
  EXPECT_EQ(Bytes(GetViewDataImage()), m_abyViewData);
  EXPECT_EQ(Bytes(GetWinLoseViewImage()), m_abyWinLose);
  // A second start keeps the manager and the images it holds.
  const uint8_t* pbyViewData = GetViewDataImage().data();
  CViewControlManager* pManager = GetViewControlManager();
  StartViewControl();
  EXPECT_EQ(GetViewControlManager(), pManager);
  // The addresses are compared, since a reload would give equal bytes and go unnoticed.
  EXPECT_EQ(GetViewDataImage().data(), pbyViewData);
}

TEST_F(ViewControlFilesTest, WinLoseFileLoadsOnlyAfterTheViewData) {
  Open({}, m_abyWinLose);
  StartViewControl();
  ASSERT_NE(GetViewControlManager(), nullptr);
  EXPECT_TRUE(GetViewDataImage().empty());
  EXPECT_TRUE(GetWinLoseViewImage().empty());
}

TEST_F(ViewControlFilesTest, MissingWinLoseFileLeavesItsImageNull) {
  Open(m_abyViewData, {});
  StartViewControl();
  EXPECT_EQ(Bytes(GetViewDataImage()), m_abyViewData);
  EXPECT_TRUE(GetWinLoseViewImage().empty());
}

TEST_F(ViewControlFilesTest, NoManagerLoadsNothing) {
  Open(m_abyViewData, m_abyWinLose);
  // Leave less room than the manager needs.
  void* pFiller = GetGameHeap().AllocAligned(HeapFreeBytes() - 256, 16);
  ASSERT_NE(pFiller, nullptr);
  // Counted again with the filler in place, so equality shows that the failed start kept no
  // memory.
  const uint32_t dwFree = HeapFreeBytes();
  StartViewControl();
  EXPECT_EQ(GetViewControlManager(), nullptr);
  EXPECT_EQ(HeapFreeBytes(), dwFree);
  EXPECT_TRUE(GetViewDataImage().empty());
  // Must be freed before TearDown, whose comparison uses the count from before the filler.
  GetGameHeap().Free(pFiller);
}

}  // namespace
