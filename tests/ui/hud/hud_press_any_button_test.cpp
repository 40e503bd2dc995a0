// The demo battle's prompt: its text and picture, the pulse of its alpha, and the one
// range it queues.
#include "ui/hud/hud_press_any_button.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text_cp1251.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/draw/prim_queue.h"

namespace {

using namespace plat::literals;

// Checks the prompt through its public glyphs, picture and counter, without a battle loop. Step
// moves the counter, Layout turns the counter into the glyphs' alpha, and Draw queues what is
// there, so a colour is only current once Layout has followed the last Step. The prompt is a
// single shared object, and a test that wants the other layout has to destroy it first.
class PressAnyButtonTest : public hud_test::HudTest {};

TEST_F(PressAnyButtonTest, TextAndPictureAreSetUpOnce) {
  CHudPressAnyButton::Create(false);
  CHudPressAnyButton* p = GetHudPressAnyButton();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GlyphText(p->m_aGlyph, CHudPressAnyButton::kGlyphCount),
            std::string("НАЖМИТЕ ЛЮБУЮ КНОПКУ"_cp1251.c_str()));
  // 20 glyphs of 32 centred on 640, slanted by a third of a glyph, at y 333.
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_afPos[0], 320 + 32.0f / 3);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_afPos[4], 320);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_afPos[1], 333);
  EXPECT_FLOAT_EQ(p->m_aGlyph[0].m_afPos[7], 387);
  // The last glyph's lower right corner: 320 + 20 x 32 = 960, as far right of 640 as the first is
  // left of it.
  EXPECT_FLOAT_EQ(p->m_aGlyph[19].m_afPos[6], 960);
  EXPECT_FLOAT_EQ(p->m_Picture.m_fX0, 832);
  EXPECT_FLOAT_EQ(p->m_Picture.m_fY0, 502);
  EXPECT_FLOAT_EQ(p->m_Picture.m_fX1, 1208);
  EXPECT_FLOAT_EQ(p->m_Picture.m_fY1, 670);
  EXPECT_FALSE(p->m_Picture.m_Prim.IsHidden());

  // One step marks the prompt: a counter still at 1 after the second Create shows it was neither
  // rebuilt nor reset.
  p->Step();
  CHudPressAnyButton::Create(true);
  EXPECT_EQ(GetHudPressAnyButton(), p) << "a second create keeps the prompt";
  EXPECT_EQ(p->m_nCounter, 1);

  CHudPressAnyButton::Destroy();
  CHudPressAnyButton::Create(true);
  EXPECT_FLOAT_EQ(GetHudPressAnyButton()->m_aGlyph[0].m_afPos[1], 287) << "two players";
}

TEST_F(PressAnyButtonTest, AlphaPulsesFrom63To255AndBackEvery180Frames) {
  // The alpha is 63 + 192 x sin(counter in degrees), cut to a whole number. At 45 that is 63 +
  // 135.8 = 198, where a straight ramp would give 159.
  const struct {
    int32_t nCounter;
    uint32_t dwAlpha;
  } aCases[] = {{0, 63}, {1, 66}, {45, 198}, {90, 255}, {135, 198}, {179, 66}};
  for (const auto& t : aCases) EXPECT_EQ(CHudPressAnyButton::GetPulseAlpha(t.nCounter), t.dwAlpha) << t.nCounter;

  CHudPressAnyButton::Create(false);
  CHudPressAnyButton* p = GetHudPressAnyButton();
  for (int i = 0; i < 90; ++i) p->Step();
  p->Layout();
  for (const CPrimQuad& glyph : p->m_aGlyph) {
    for (uint32_t dwColour : glyph.m_adwColor) ASSERT_EQ(dwColour, 0xFFFFFFFFu);
  }
  for (int i = 0; i < 90; ++i) p->Step();
  EXPECT_EQ(p->m_nCounter, 0) << "the pulse wraps at 180";
  p->Layout();
  // Counter 0 gives alpha 63, which is 3F in the top byte.
  EXPECT_EQ(p->m_aGlyph[5].m_adwColor[3], 0x3FFFFFFFu);
  EXPECT_EQ(p->m_Picture.m_dwColor, 0xFFFFFFFFu) << "the picture keeps its colour";
}

TEST_F(PressAnyButtonTest, DrawQueuesTheGlyphsAndThePictureAsOneRange) {
  CHudPressAnyButton::Create(false);
  CHudPressAnyButton* p = GetHudPressAnyButton();
  p->Draw();
  CPrimQueue* pQueue = GetPrimQueue();
  ASSERT_EQ(pQueue->GetRangeCount(), 1);
  EXPECT_EQ(pQueue->GetRanges()[0].pFirst, &p->m_aGlyph[0].m_Prim);
  // The range ends one past the picture, so the glyph array and the picture must stay next to each
  // other in the object, in that order.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(pQueue->GetRanges()[0].pEnd),
            reinterpret_cast<const uint8_t*>(&p->m_Picture + 1));
  pQueue->Flush();
}

}  // namespace
