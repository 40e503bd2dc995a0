// The game-over screen on the sample data, drawn by the OpenGL picture back end
// offscreen and read back: its picture says in words that the game is over. Skips,
// naming the reason, without an offscreen context.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

#include "screens/title/picture_routines.h"
#include "tests/support/picture_strokes.h"
#include "tests/support/screen_harness.h"
#include "tools/sample/front/sample_ui.h"

namespace gameover_picture_test {

class GameoverPictureTest : public test_support::ScreenHarnessTest {
 protected:
  GameoverPictureTest() : ScreenHarnessTest(true) {}
};

// The picture's band carries white letters: strokes a few pixels wide with gaps between
// them, across the band's middle, not a plain band.
TEST_F(GameoverPictureTest, ThePictureSaysInWordsThatTheGameIsOver) {
  CGameoverRoutine screen;
  screen.Init(nullptr);
  ASSERT_NE(screen.m_pPack, nullptr);
  uint32_t dwWidth = 0;
  const std::vector<uint32_t> shot =
      ShootFrame("gameover.png", [&] { Frame([&] { screen.Update(); }, [&] { screen.Draw(); }); }, &dwWidth);
  screen.Release();
  ASSERT_FALSE(shot.empty());
  const test_support::S_LAYOUT_SCREEN layout = test_support::FindLayoutScreen(shot, dwWidth);
  EXPECT_NEAR(layout.fScale, 1.5f, 0.01f) << "the 1920 x 1080 picture";
  const auto white = [&](size_t i) {
    const plat_test::SRgba c = plat_test::Unpack(shot[i]);
    return std::min({c.r, c.g, c.b}) >= 200;
  };
  constexpr float kBandTop = static_cast<float>(tools::kSampleGameoverBandY);
  constexpr float kBandBottom = kBandTop + static_cast<float>(tools::kSampleGameoverBandHeight);
  const test_support::S_STROKES words = test_support::ReadStrokes(
      dwWidth, layout.PX(64.0f), layout.PY(kBandTop), layout.PX(1216.0f), layout.PY(kBandBottom), white);
  EXPECT_GT(words.dwInk, 10000u) << "ink of a dozen large letters";
  EXPECT_GT(words.dwRowRuns, 1000u) << "strokes of a dozen large letters";
  // Bold letters of about 70 units drawn at 1.5 times: strokes about 20 pixels wide; a
  // filled band makes runs as long as the band.
  EXPECT_LE(words.dwMedianRow, 30u) << "letters, not a filled band";
  // The letters sit in the band's middle, clear of its ends.
  uint32_t dwLeft = ~0u, dwRight = 0;
  const uint32_t dwBandW = layout.PX(1216.0f) - layout.PX(64.0f);
  for (size_t i = 0; i < words.abMask.size(); ++i) {
    if (!words.abMask[i]) continue;
    dwLeft = std::min(dwLeft, static_cast<uint32_t>(i % dwBandW));
    dwRight = std::max(dwRight, static_cast<uint32_t>(i % dwBandW));
  }
  EXPECT_GT(dwLeft, dwBandW / 8);
  EXPECT_LT(dwRight, dwBandW - dwBandW / 8);
}

}  // namespace gameover_picture_test
