/*
 * Loads a stage's four texture files from a link-data archive built in a temporary folder, and
 * checks which slots they fill and how far loading progress gets. Every generated file has its own
 * number of textures, so a slot's texture count tells which file it holds. The set must be created
 * before a stage can be loaded into it, and releasing it must leave no live texture on the device.
 * The last test runs the same load on the background job while the main thread hands over the
 * device.
 */
#include "stage/world/stage_texture_set.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "app/core/background_job.h"
#include "app/save/game_data.h"
#include "app/archive/link_data_archive.h"
#include "app/loading_progress.h"
#include "engine/render/dx9_device_resources.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "platform/gfx.h"
#include "platform/os.h"
#include "tests/view/terrain/landscape_fixture.h"
#include "tools/engine/gt1g_writer.h"
#include "tools/link_data_writer.h"

namespace {

// In slot order; the file id test checks the same four ids against the lookup.
constexpr uint32_t kStage7Files[4] = {441, 302, 579, 602};

// A texture file of n small 2D textures, so each slot shows which file it came from.
std::vector<uint8_t> TextureFile(uint32_t n) {
  tools::Gt1gFile file;
  for (uint32_t i = 0; i < n; ++i) {
    tools::Gt1gTexture texture;
    // Log2 sizes: 2 means 4 texels, so each texture is 4 by 4.
    texture.dwWidthLog2 = 2;
    texture.dwHeightLog2 = 2;
    texture.bySeed = static_cast<uint8_t>(i + 1);
    file.aTextures.push_back(texture);
  }
  return tools::BuildGt1gFile(file);
}

class StageTextureSetTest : public landscape_test::LandscapeTest {
 protected:
  void SetUp() override {
    // The clock is switched before the base fixture starts and switched back after it has ended,
    // so the whole fixture runs on one clock.
    plat::UseVirtualClock();
    LandscapeTest::SetUp();
    // A writable array, because mkdtemp puts the real name over the X characters.
    char szTemplate[] = "/tmp/stage_texture_set_test_XXXXXX";
    const char* pFolder = ::mkdtemp(szTemplate);
    ASSERT_NE(pFolder, nullptr);
    m_Folder = pFolder;
    m_PreviousFolder = std::filesystem::current_path();
    // OpenLinkDataArchive takes no path, so the archive has to be in the current folder.
    std::filesystem::current_path(m_Folder);
    ASSERT_TRUE(CBackgroundJob::GetInstance().Create());
    SetLinkDataLoadingFlag(0);
    SetLinkDataStartupMode(false);
    ResetLoadingProgress();
  }
  void TearDown() override {
    // The set is released while the device still exists, and the job is stopped before the archive
    // it may be reading is closed. The old current folder is restored before the temporary one is
    // deleted; the empty checks cover a SetUp that stopped early.
    ReleaseStageTextureSet();
    StopBackgroundJob();
    CloseLinkDataArchive();
    CloseBackgroundJob();
    ResetLoadingProgress();
    if (!m_PreviousFolder.empty()) std::filesystem::current_path(m_PreviousFolder);
    if (!m_Folder.empty()) std::filesystem::remove_all(m_Folder);
    LandscapeTest::TearDown();
    plat::UseRealClock();
  }

  // Stage 7's four files, file k holding k + 1 textures; uMissing (0 to 3) leaves one out.
  void OpenArchive(int32_t nMissing = -1, uint32_t dwExtra = 0) {
    CLinkDataWriter writer;
    for (uint32_t k = 0; k < 4; ++k) {
      // With dwExtra 4 the files hold 5, 6, 7 and 8 textures, which sets them apart from the
      // default 1 to 4.
      if (static_cast<int32_t>(k) != nMissing) writer.SetPlain(kStage7Files[k], TextureFile(k + 1 + dwExtra));
    }
    writer.Write(m_Folder);
    ASSERT_TRUE(OpenLinkDataArchive());
  }
  static uint32_t SlotTextures(uint32_t dwSlot) {
    // The set must exist when this is called; an empty slot counts as 0 textures.
    const zeb2::CDX9TexContext* p = GetStageTextureSet()->GetSlot(dwSlot);
    return p != nullptr ? p->GetCount() : 0;
  }

  std::filesystem::path m_Folder;
  std::filesystem::path m_PreviousFolder;
};

TEST_F(StageTextureSetTest, FileIdsOfEverySlot) {
  struct Case {
    uint32_t dwSlot;
    int32_t nStage;
    uint32_t dwId;
  };
  // Within a slot the id rises with the stage: 434 + 7 = 441 in slot 0, and 602 + 15 = 617 for
  // stage 22 in slot 3. Stages outside 0 to 22 and slots above 3 give 0.
  const Case cases[] = {{0, 0, 434}, {0, 7, 441}, {0, 22, 456}, {1, 7, 302}, {2, 7, 579}, {3, 7, 602},
                        {3, 22, 617}, {0, 23, 0},   {0, -1, 0},   {4, 7, 0}};
  for (const Case& c : cases) EXPECT_EQ(GetStageTextureFileId(c.dwSlot, c.nStage), c.dwId) << c.dwSlot << "/" << c.nStage;
}

TEST_F(StageTextureSetTest, Stage7LoadsItsFourFilesIntoTheirSlotsAndRaisesProgress) {
  OpenArchive();
  EXPECT_FALSE(LoadStageTexturesFor(7)) << "no set made yet";
  ASSERT_NE(CreateStageTextureSet(), nullptr);
  EXPECT_EQ(CreateStageTextureSet(), GetStageTextureSet());
  ASSERT_TRUE(LoadStageTexturesFor(7));
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(SlotTextures(k), k + 1) << "slot " << k;
  EXPECT_EQ(GetLoadingProgress(), 4);
  EXPECT_FALSE(LoadStageTexturesFor(23));

  // A second load replaces every slot; the old sets go with their last reference.
  const uint32_t dwLive = plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture);
  // The set holds 1 + 2 + 3 + 4 = 10 textures, so an unchanged live count proves the first ten
  // were freed.
  ASSERT_TRUE(LoadStageTexturesFor(7));
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), dwLive);
  ReleaseStageTextureSet();
  EXPECT_EQ(GetStageTextureSet(), nullptr);
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);
}

TEST_F(StageTextureSetTest, AMissingFileStopsTheLoadAndKeepsTheLaterSlots) {
  // Each row: the file left out, the progress reached, which slots hold the new files.
  struct Case {
    int32_t nMissing;
    int32_t nProgress;
  };
  // Progress is not the number of slots loaded: with file 1 missing one slot is filled but
  // progress reads 2, and with file 3 missing it reaches 4 although the load fails.
  const Case cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nMissing);
    // First a full load with files of 5 to 8 textures, then the archive with one file gone.
    OpenArchive(-1, 4);
    CreateStageTextureSet();
    ASSERT_TRUE(LoadStageTexturesFor(7));
    CloseLinkDataArchive();
    OpenArchive(c.nMissing);
    // The full load left progress at 4, which would hide how far the second one gets.
    ResetLoadingProgress();
    EXPECT_FALSE(LoadStageTexturesFor(7));
    EXPECT_EQ(GetLoadingProgress(), c.nProgress);
    for (int32_t k = 0; k < 4; ++k) {
      // With file 1 missing the slots hold 1, 0, 7 and 8 textures: slot 0 is new, slot 1 was
      // emptied, and the last two keep the first load's files.
      const uint32_t dwExpected = k < c.nMissing ? k + 1 : k == c.nMissing ? 0 : k + 5;
      EXPECT_EQ(SlotTextures(k), dwExpected) << "slot " << k;
    }
    ReleaseStageTextureSet();
    CloseLinkDataArchive();
  }
}

TEST_F(StageTextureSetTest, ACorruptFileGivesNoTextureSet) {
  CLinkDataWriter writer;
  std::vector<uint8_t> abyFile = TextureFile(2);
  // Three kinds of bad input follow: a file cut in half, one of only three bytes, and an id that
  // is not in the archive. Each must give null without leaving a texture behind.
  abyFile.resize(abyFile.size() / 2);
  writer.SetPlain(441, abyFile);
  writer.SetPlain(302, std::vector<uint8_t>{1, 2, 3});
  writer.Write(m_Folder);
  ASSERT_TRUE(OpenLinkDataArchive());
  EXPECT_EQ(LoadStageTexture(441), nullptr);
  EXPECT_EQ(LoadStageTexture(302), nullptr);
  EXPECT_EQ(LoadStageTexture(579), nullptr);
  EXPECT_EQ(plat::GfxLiveObjectCount(plat::GfxObjectKind::Texture), 0u);
}

// The job function takes no argument and returns nothing, so its result goes through this global;
// it is atomic because one thread writes it and another reads it.
std::atomic<bool> g_bJobResult{false};

void LoadStage7Job() { g_bJobResult.store(LoadStageTexturesFor(7)); }

// On the battle load's job thread the device is touched only while the main thread
// has handed it over.
TEST_F(StageTextureSetTest, OnTheJobThreadTheDeviceIsUsedOnlyInsideTheHandOver) {
  OpenArchive();
  CreateStageTextureSet();
  g_bJobResult.store(false);
  // Taken before the job starts; an unchanged count at the end means no device call came from the
  // wrong thread.
  const uint32_t dwForeign = plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice());
  ASSERT_TRUE(StartBackgroundJob(&LoadStage7Job));
  int32_t nLast = 0;
  bool bFell = false;
  while (!IsBackgroundJobDone()) {
    // The job gets the device only through this call, so the loop must keep making it until the
    // job is done.
    ServeBackgroundJobDeviceAccess();
    const int32_t n = GetLoadingProgress();
    // Stays true once progress has dropped between two polls, even if it rises again later.
    bFell = bFell || n < nLast;
    nLast = n;
    plat::Sleep(1);
  }
  StopBackgroundJob();
  EXPECT_TRUE(g_bJobResult.load());
  EXPECT_FALSE(bFell);
  EXPECT_EQ(GetLoadingProgress(), 4);
  EXPECT_EQ(plat::GetGfxForeignCallCount(m_pDevice->GetD3DDevice()), dwForeign);
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(SlotTextures(k), k + 1) << "slot " << k;
}

}  // namespace
