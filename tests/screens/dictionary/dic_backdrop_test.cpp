// The dictionary backdrop's glow over its 240-frame cycle: size and alpha at the
// quarter points, the cycle repeating, and nothing queued while hidden.
#include <gtest/gtest.h>

#include "screens/dictionary/dic_backdrop.h"
#include "ui/draw/prim_queue.h"

namespace {

// Steps the backdrop to chosen frames and compares the glow's rectangle and colour with a sine
// over 240 frames, centred at (676, 72). Half size follows 256 + 64 sin and alpha 16 + 16 sin, so
// frame 60 gives 320 and 32, frame 180 gives 192 and 0.
TEST(DicBackdrop, GlowSwellsAndFadesOverTwoHundredFortyFrames) {
  CDicBackdrop backdrop;
  backdrop.Start();
  struct SCase {
    uint32_t dwFrame;
    float fHalf;
    uint32_t dwAlpha;
  };
  const SCase aCase[] = {{0, 256.0f, 16}, {60, 320.0f, 32}, {120, 256.0f, 16}, {180, 192.0f, 0}, {240, 256.0f, 16},
                         {300, 320.0f, 32}};
  uint32_t dwFrame = 0;
  for (const SCase& c : aCase) {
    while (dwFrame < c.dwFrame) backdrop.Step(), ++dwFrame;
    // Step only advances the counter's frame; the rectangle and colour are read after Update.
    backdrop.Update();
    EXPECT_NEAR(backdrop.m_Glow.m_fX1 - 676.0f, c.fHalf, 1e-3) << "frame " << c.dwFrame;
    EXPECT_NEAR(backdrop.m_Glow.m_fY0, 72.0f - c.fHalf, 1e-3) << "frame " << c.dwFrame;
    EXPECT_NEAR(static_cast<double>(backdrop.m_Glow.m_dwColor >> 24), c.dwAlpha, 1.0) << "frame " << c.dwFrame;
    // Red sits in the lowest byte: 0xFF is 255, 0xC0 is 192, 0xA0 is 160.
    EXPECT_EQ(backdrop.m_Glow.m_dwColor & 0xFFFFFFu, 0xA0C0FFu) << "(255, 192, 160)";
  }
  EXPECT_FLOAT_EQ(backdrop.m_Picture.m_fX1, 1280.0f);
  // 720 / 1024, the used share of the texture's height.
  EXPECT_FLOAT_EQ(backdrop.m_Picture.m_fV1, 0.703125f);
  backdrop.m_dwState = CDicBackdrop::kHidden;
  backdrop.Step();
  EXPECT_EQ(dwFrame, backdrop.m_dwCounter) << "the counter stands while hidden";
}

}  // namespace
