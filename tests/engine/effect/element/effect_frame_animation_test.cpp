// Frame animation: the frame each kind shows as a particle ages, where it starts from a
// seed, and which rectangle a frame reads.
#include "engine/effect/element/effect_frame_animation.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::frame_animation_test {
namespace {

using test::CElementImage;
using W = tools::CEffectElementWriter;

// Each rectangle's first float is its own index, so a test can tell from that one value which
// rectangle a frame read.
std::vector<uint8_t> Record(uint32_t dwKind, uint32_t dwWord8, uint32_t dwCount, uint32_t dwRects) {
  std::vector<tools::EffectRect> rects;
  for (uint32_t i = 0; i < dwRects; ++i) rects.push_back({float(i), 0, 1, 1});
  std::vector<uint8_t> bytes;
  W(&bytes).FrameAnimation(dwKind, dwWord8, dwCount, rects);
  return bytes;
}

// Each case is worked out twice: pAdvance updates a stored state in place, pFrameAt computes the
// frame from the values passed in, and both must agree.
TEST(EffectFrameAnimation, FramesAdvanceByKind) {
  struct SCase {
    const char* pszName;
    uint32_t dwKind, dwWord8, dwCount;
    // Filled in the order start frame, current frame, life, age. The life loop is thus 1 + 4 x 1.5
    // / 2 = 4, while the grid walk goes by its current frame: 7 + 1 = 8, mod 4 x 2, is 0.
    S_FRAME_ANIMATION_STATE state;
    uint32_t dwExpected;
  } cases[] = {
      {"rate loop: N 8, rate 10, start 3, age 0.95 gives 12 mod 8", 1, W::RateWord(10), 8, {3, 0, 0, 0.95f}, 4},
      {"life loop: 4 frames over life 2 at age 1.5", 2, W::RateWord(4), 8, {1, 0, 2.0f, 1.5f}, 4},
      {"life loop with no life stays at its start", 2, W::RateWord(4), 8, {5, 0, 0.0f, 1.5f}, 5},
      {"rate loop before its start time", 1, W::RateWord(10), 8, {3, 0, 0, -1.0f}, 3},
      {"grid walk: C 4, R 2 from 7 wraps to 0", 3, 4, 2, {0, 7, 0, 0}, 0},
      {"grid walk steps one frame", 3, 4, 2, {0, 2, 0, 0}, 3},
      {"fixed keeps its frame", 0, 0, 4, {1, 2, 0, 9.0f}, 2},
  };
  for (const auto& c : cases) {
    CElementImage image(Record(c.dwKind, c.dwWord8, c.dwCount, c.dwKind == 3 ? c.dwCount : c.dwCount));
    const S_EFFECT_FRAME_ANIMATION_OPS& ops = EffectFrameAnimationOps(image.At(0));
    S_FRAME_ANIMATION_STATE state = c.state;
    ops.pAdvance(image.At(0), &state);
    EXPECT_EQ(state.dwCurrentFrame, c.dwExpected) << c.pszName;
    // Takes the case's values, not the advanced copy: the second grid walk would otherwise step
    // again, from 3 to 4.
    EXPECT_EQ(ops.pFrameAt(image.At(0), c.state.dwCurrentFrame, c.state.dwStartFrame, c.state.fAge, c.state.fLife),
              c.dwExpected)
        << c.pszName;
  }
}

TEST(EffectFrameAnimation, StartsFromASeedAndFindsRectangles) {
  CElementImage fixed(Record(0, 0, 4, 4));
  S_FRAME_ANIMATION_STATE state{};
  // Seed 13 over 4 frames gives 13 mod 4 = 1.
  EffectFrameAnimationOps(fixed.At(0)).pStart(fixed.At(0), &state, 13);
  EXPECT_EQ(state.dwStartFrame, 1u);
  EXPECT_EQ(state.dwCurrentFrame, 1u);
  EXPECT_EQ(EffectFrameAnimationOps(fixed.At(0)).pFrameIndex(fixed.At(0), 13), 1u);
  EXPECT_EQ(EffectFrameAnimationOps(fixed.At(0)).pFrameRect(fixed.At(0), 2)[0], 2.0f);

  // Four columns, two rows and one rectangle per row. Frame 5 lies in row 5 / 4 = 1, whose
  // rectangle comes after the 16-byte head and the 16 bytes of row 0, at 32.
  CElementImage grid(Record(3, 4, 2, 2));
  const S_EFFECT_FRAME_ANIMATION_OPS& ops = EffectFrameAnimationOps(grid.At(0));
  EXPECT_EQ(ops.pFrameRect(grid.At(0), 5), reinterpret_cast<const float*>(grid.At(32))) << "frame 5 is row 1";
  EXPECT_EQ(ops.pFrameRect(grid.At(0), 3), reinterpret_cast<const float*>(grid.At(16)));
  ops.pStart(grid.At(0), &state, 3);
  EXPECT_EQ(state.dwCurrentFrame, 4u) << "(C x seed) mod (C x R)";
  EXPECT_EQ(ops.pFrameIndex(grid.At(0), 5), 4u) << "(seed mod R) x C";
}

TEST(EffectFrameAnimation, ZeroCountsAnswerFrameZeroWithoutDividing) {
  CElementImage rate(Record(1, W::RateWord(10), 0, 1));
  // The current frame begins at 2, so the 0 expected below has to be written by the advance.
  S_FRAME_ANIMATION_STATE state{2, 2, 1.0f, 0.5f};
  EffectFrameAnimationOps(rate.At(0)).pAdvance(rate.At(0), &state);
  EXPECT_EQ(state.dwCurrentFrame, 0u);
  CElementImage grid(Record(3, 0, 2, 1));
  EffectFrameAnimationOps(grid.At(0)).pAdvance(grid.At(0), &state);
  EXPECT_EQ(state.dwCurrentFrame, 0u);
  // With no columns frame 9 has no row to divide out, and the first rectangle answers.
  EXPECT_EQ(EffectFrameAnimationOps(grid.At(0)).pFrameRect(grid.At(0), 9), reinterpret_cast<const float*>(grid.At(16)));
}

}  // namespace
}  // namespace zeb2::frame_animation_test
