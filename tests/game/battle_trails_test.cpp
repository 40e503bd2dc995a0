// The sword trails in the sample battle with the game's effect hub: the officers'
// attacks open trail slots and run ribbons frame after frame on the real actors and
// models, the battle gives back everything at its end, and an offscreen frame of an
// attack is kept as a picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "effect/effect_hub.h"
#include "effect/trails/locus_effect_manager.h"
#include "tests/game/attract_demo_run.h"
#include "tests/support/gl_picture_support.h"
#include "tests/support/sample_entries.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kDemoRowSampleBattle = 0;

// Tallies that Watch fills in during one run. A frame adds at most one to each counter, however
// many slots are held or ribbons run on it.
struct STrailWatch {
  uint32_t dwFrames = 0;
  uint32_t dwSlotFrames = 0;     // frames with a held slot
  uint32_t dwRibbonFrames = 0;   // frames with a running ribbon
  uint32_t dwFirstRibbonFrame = 0;
};

// Runs inside the battle through the atBattleFrame hook and only reads the trail manager, so
// watching doesn't change what is measured.
void Watch(STrailWatch* pWatch, uint32_t dwFrame) {
  CEffectHub* pHub = GetEffectHub();
  // Frames without a hub are not counted, so the later check of dwFrames against kFrames also
  // shows that the hub was there for at least that many frames.
  if (pHub == nullptr) return;
  Effect::CLocusEffectManager* pTrails = pHub->GetTrails();
  ++pWatch->dwFrames;
  bool bSlot = false;
  for (uint32_t i = 0; i < Effect::kLocusSlotCount; ++i) bSlot |= pTrails->GetSlot(i).pOwner != nullptr;
  bool bRibbon = false;
  for (uint32_t i = 0; i < Effect::kLocusLineTrailCount; ++i) bRibbon |= pTrails->GetLineTrail(i).IsRunning();
  pWatch->dwSlotFrames += bSlot ? 1 : 0;
  pWatch->dwRibbonFrames += bRibbon ? 1 : 0;
  // Zero stands for "no ribbon yet", so the first non-zero frame number with a ribbon is kept and
  // later ones leave it alone.
  if (bRibbon && pWatch->dwFirstRibbonFrame == 0) pWatch->dwFirstRibbonFrame = dwFrame;
}

class BattleTrailsTest : public testing::Test {
 protected:
  // The sample data is written once and shared by the tests of the suite, while each test gets its
  // own m_dir for what its run writes.
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "tv_trails_data_XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's writable buffer; afterwards
    // pattern holds the real directory name.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    s_dirSuite = pattern;
    test_support::WriteSampleGameData(s_dirSuite / "data");
  }
  static void TearDownTestSuite() {
    // With an error code remove_all reports failure instead of throwing, so a leftover file can't
    // fail the test.
    std::error_code ec;
    fs::remove_all(s_dirSuite, ec);
  }
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "tv_trails_XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(m_dir, ec);
  }
  // The hook keeps the bare pointer, so the caller's watch must outlive the run that uses these
  // options.
  static game_test::SAttractDemoOptions Options(STrailWatch* pWatch) {
    game_test::SAttractDemoOptions options;
    options.dirSampleData = s_dirSuite / "data";
    options.atBattleFrame = [pWatch](uint32_t dwFrame) { Watch(pWatch, dwFrame); };
    return options;
  }

  fs::path m_dir;
  static fs::path s_dirSuite;
};
fs::path BattleTrailsTest::s_dirSuite;

TEST_F(BattleTrailsTest, AttacksRunTrailsAndTheBattleGivesEverythingBack) {
  constexpr uint32_t kFrames = 600;
  STrailWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.dwQuitAfterBattleFrames = kFrames;
  options.bDrawOnlyWatchedFrames = true;
  options.dwSteadyFrom = 120;
  options.dwSteadyFrames = 240;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  EXPECT_GE(watch.dwFrames, kFrames);
  EXPECT_GT(watch.dwSlotFrames, 0u) << "no attack opened a trail slot";
  EXPECT_GT(watch.dwRibbonFrames, 0u) << "no ribbon ran";
  // Fatal, because comparing the two steady readings means nothing if the first was never taken.
  ASSERT_TRUE(run.heapSteadyFrom.bValid);
  EXPECT_EQ(run.heapSteadyTo, run.heapSteadyFrom) << "from: " << game_test::Describe(run.heapSteadyFrom)
                                                  << "\nto: " << game_test::Describe(run.heapSteadyTo);
  EXPECT_EQ(run.heapAfterTeardown, run.heapBeforeSetup);
  EXPECT_FALSE(run.bEngineLeft);
  EXPECT_EQ(run.dwGfxObjectsLeft, 0u);
}

TEST_F(BattleTrailsTest, AnOffscreenFrameOfAnAttackIsKept) {
  TV_REQUIRE_OFFSCREEN_GL();
  // The sample battle's first attack with a trail runs from frame 461 (a seeded run);
  // a few frames later the ribbon has its length.
  constexpr uint32_t kPictureFrame = 466;
  STrailWatch watch;
  game_test::SAttractDemoOptions options = Options(&watch);
  options.bDrawOnlyWatchedFrames = true;
  options.dirScreenshots = m_dir / "pictures";
  options.adwPictureFrames = {kPictureFrame};
  // Leaves two frames after the picture: for frame 466 the limit is 468.
  options.dwQuitAfterBattleFrames = kPictureFrame + 2;
  const game_test::SAttractDemoRun run = game_test::RunAttractDemoStep(m_dir, 1, kDemoRowSampleBattle, options);
  ASSERT_TRUE(run.bStarted);
  // Fatal, since pictures[0] is read below.
  ASSERT_EQ(run.pictures.size(), 1u);
  EXPECT_GT(watch.dwRibbonFrames, 0u) << "a ribbon ran before the picture";
  const fs::path kept = m_dir / "battle_trails.png";
  fs::copy_file(run.pictures[0], kept, fs::copy_options::overwrite_existing);
  // TearDown deletes m_dir with the kept copy in it, so this variable names a directory to save it
  // to. The directory must already exist: copy_file doesn't create it and throws on failure.
  if (const char* pszKeep = std::getenv("TV_KEEP_PICTURES")) {
    fs::copy_file(kept, fs::path(pszKeep) / kept.filename(), fs::copy_options::overwrite_existing);
  }
  uint32_t w = 0;
  uint32_t h = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(plat_test::ReadPngFile(kept.string(), &w, &h, &argb)) << kept;
  EXPECT_EQ(w, 800u);
  EXPECT_EQ(h, 450u);
}

}  // namespace
