// The skill-tree panel through the screen harness on the sample data, drawn by the
// OpenGL picture back end offscreen (Mesa's software rasteriser): the confirm key, read
// through the input poll, starts learning a node, and the 60th presented frame, written
// as a PNG, shows the tree window against the cleared screen around it. Skips, naming
// the reason, without an offscreen context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/input/input_system.h"
#include "screens/skilltree/skill_tree_panel.h"
#include "tests/support/screen_harness.h"
#include "ui/draw/prim_queue.h"

namespace {

constexpr uint8_t kReturnKey = 0x1C;
constexpr uint64_t kConfirmBit = uint64_t{1} << 3;

class SkillTreePictureTest : public test_support::ScreenHarnessTest {
 protected:
  SkillTreePictureTest() : ScreenHarnessTest(true) {}
};

// Mean of the pixels of a layout rectangle (the 1280 x 720 layout is drawn at 1.5 times
// its size from (40, 60) of the back buffer).
struct SMean {
  double r = 0, g = 0, b = 0;
};
SMean MeanOf(const std::vector<uint32_t>& argb, uint32_t dwWidth, float fX0, float fY0, float fX1, float fY1) {
  SMean mean;
  uint64_t n = 0;
  for (uint32_t y = static_cast<uint32_t>(fY0 * 1.5f + 60); y < static_cast<uint32_t>(fY1 * 1.5f + 60); y += 3) {
    for (uint32_t x = static_cast<uint32_t>(fX0 * 1.5f + 40); x < static_cast<uint32_t>(fX1 * 1.5f + 40); x += 3) {
      const plat_test::SRgba c = plat_test::Unpack(argb[size_t{y} * dwWidth + x]);
      mean.r += c.r, mean.g += c.g, mean.b += c.b, ++n;
    }
  }
  if (n != 0) mean.r /= n, mean.g /= n, mean.b /= n;
  return mean;
}

TEST_F(SkillTreePictureTest, LearningOnASampleTreeAtFrame60) {
  CSkillTreePanel panel;
  panel.Init();
  panel.Open(CSkillTreePanel::kModeLearn, 0, uint64_t{1});
  panel.m_dwShownPoints = 3;
  TakeScreenshots(60);
  bool bLearning = false;
  auto update = [&] {
    panel.Update();
    // The owner acts on input only while the panel is shown.
    if (panel.m_dwState == CSkillTreePanel::kStateShown && (GetInputRecord(0).pressed & kConfirmBit) != 0) {
      panel.BeginLearn(7, 2);
      bLearning = panel.m_dwState == CSkillTreePanel::kStateLearning;
    }
    panel.Layout();
  };
  for (uint32_t dwFrame = 1; dwFrame <= 60; ++dwFrame) {
    if (dwFrame == 30) Script().PressKey(kReturnKey);
    if (dwFrame == 32) Script().ReleaseKey(kReturnKey);
    Frame(update, [&] { panel.Draw(); });
  }
  EXPECT_TRUE(bLearning) << "the confirm key reached the owner";
  EXPECT_EQ(panel.m_dwState, CSkillTreePanel::kStateLearning);
  const std::vector<std::string> aShots = Screenshots();
  ASSERT_EQ(aShots.size(), 1u);
  uint32_t dwWidth = 0, dwHeight = 0;
  std::vector<uint32_t> argb;
  ASSERT_TRUE(ReadScreenshot(aShots[0], &dwWidth, &dwHeight, &argb)) << aShots[0];
  ASSERT_EQ(dwWidth, 2000u);
  ASSERT_EQ(dwHeight, 1200u);
  uint32_t dwDistinct = 0;
  for (uint32_t argbPixel : argb) dwDistinct += argbPixel != argb[0];
  EXPECT_GT(dwDistinct, argb.size() / 20) << "the picture is flat";
  const SMean window = MeanOf(argb, dwWidth, 120, 170, 1160, 610);
  const SMean outside = MeanOf(argb, dwWidth, 0, 630, 1280, 720);
  const double dDiff = std::abs(window.r - outside.r) + std::abs(window.g - outside.g) + std::abs(window.b - outside.b);
  EXPECT_GT(dDiff, 30.0) << "window " << window.r << "," << window.g << "," << window.b << " outside " << outside.r
                         << "," << outside.g << "," << outside.b;
}

}  // namespace
