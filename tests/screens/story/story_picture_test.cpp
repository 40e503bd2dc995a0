// The story's select screens through the screen harness on the sample data, drawn by
// the OpenGL picture back end offscreen: the campaign select's carousel at rest with the
// commander's information, and the character select with the hovered character's
// portrait and panel, each written as a PNG. Skips, naming the reason, without an
// offscreen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/save/game_data.h"
#include "screens/story/camsel_routine.h"
#include "screens/story/charasel_routine.h"
#include "tests/support/screen_harness.h"

namespace {

class StoryPictureTest : public test_support::ScreenHarnessTest {
 protected:
  StoryPictureTest() : ScreenHarnessTest(true) {}
  void SetUp() override {
    ScreenHarnessTest::SetUp();
    if (HasFatalFailure()) return;
    m_SavedData = std::make_unique<CGameData>(*GetGameData());
    // A new game's characters and campaigns; the settings (the device's resolution) stay.
    const CGameData fresh;
    std::copy(std::begin(fresh.m_aCharaRecord), std::end(fresh.m_aCharaRecord), GetGameData()->m_aCharaRecord);
    std::copy(std::begin(fresh.m_aCampaignRecord), std::end(fresh.m_aCampaignRecord),
              GetGameData()->m_aCampaignRecord);
  }
  void TearDown() override {
    if (m_SavedData) *GetGameData() = *m_SavedData;
    ScreenHarnessTest::TearDown();
  }

  // The last screenshot's mean colour over a layout rectangle (the 1280 x 720 layout is
  // drawn at 1.5 times its size from (40, 60) of the back buffer), and how many of its
  // pixels differ from the first.
  struct SMean {
    double r = 0, g = 0, b = 0;
  };
  SMean MeanOf(float fX0, float fY0, float fX1, float fY1) const {
    SMean mean;
    uint64_t n = 0;
    for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 3) {
      for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 3) {
        const plat_test::SRgba c = plat_test::Unpack(m_Argb[size_t{y} * m_dwWidth + x]);
        mean.r += c.r, mean.g += c.g, mean.b += c.b, ++n;
      }
    }
    if (n != 0) mean.r /= n, mean.g /= n, mean.b /= n;
    return mean;
  }
  static double Distance(const SMean& a, const SMean& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
  }
  // 120 frames, drawn only on the last (the software rasteriser is slow; the screens'
  // state does not depend on their draws).
  void RunFrames(const std::function<void()>& update, const std::function<void()>& draw) {
    for (uint32_t dwFrame = 1; dwFrame <= 120; ++dwFrame) Frame(update, dwFrame == 120 ? draw : std::function<void()>());
  }
  void ReadLastShot() {
    const std::vector<std::string> aShots = Screenshots();
    ASSERT_FALSE(aShots.empty());
    uint32_t dwHeight = 0;
    ASSERT_TRUE(ReadScreenshot(aShots.back(), &m_dwWidth, &dwHeight, &m_Argb)) << aShots.back();
    ASSERT_EQ(m_dwWidth, 2000u);
    ASSERT_EQ(dwHeight, 1200u);
    uint32_t dwDistinct = 0;
    for (uint32_t argb : m_Argb) dwDistinct += argb != m_Argb[0];
    EXPECT_GT(dwDistinct, m_Argb.size() / 5) << "the picture is flat: " << aShots.back();
  }

  std::unique_ptr<CGameData> m_SavedData;
  uint32_t m_dwWidth = 0;
  std::vector<uint32_t> m_Argb;
};

TEST_F(StoryPictureTest, TheCarouselAtRestWithItsCommandersInformation) {
  CCamSelRoutine routine;
  S_CAMPAIGN_SELECT_ARGS args;
  args.campaign = 17;
  args.difficulty = 1;
  routine.Init(&args);
  ASSERT_EQ(routine.m_iState, CCamSelRoutine::kIntro);
  TakeScreenshots(120);
  RunFrames([&] { routine.Update(); }, [&] { routine.Draw(); });
  EXPECT_EQ(routine.m_iState, CCamSelRoutine::kCommander);
  EXPECT_EQ(routine.m_Carousel.m_iState, kCarouselShown);
  EXPECT_EQ(routine.m_iInfoState, CCamSelRoutine::kInfoShown);
  ReadLastShot();
  // The information block's frame stands apart from the background beside it.
  EXPECT_GT(Distance(MeanOf(700, 440, 1260, 600), MeanOf(0, 640, 80, 700)), 20.0);
  routine.Release();
}

TEST_F(StoryPictureTest, TheCharacterSelectWithPortraitAndPanel) {
  CCharaSelRoutine routine;
  S_CHARA_SELECT_ARGS args;
  args.mode = 3;
  args.choosing = 2;
  args.characterId[0] = 12;
  routine.Init(&args);
  ASSERT_EQ(routine.m_iState, CCharaSelRoutine::kIntro);
  TakeScreenshots(120);
  RunFrames([&] { routine.Update(); }, [&] { routine.Draw(); });
  EXPECT_EQ(routine.m_iState, CCharaSelRoutine::kSelect);
  EXPECT_EQ(routine.m_iPortraitCurrent, 12);
  EXPECT_EQ(routine.m_iPanelState, CCharaSelRoutine::kShown);
  ReadLastShot();
  // The panel's rows and the portrait each stand apart from the background's corner.
  const SMean corner = MeanOf(0, 640, 80, 700);
  EXPECT_GT(Distance(MeanOf(920, 340, 1260, 590), corner), 20.0);
  routine.Release();
}

}  // namespace
