// The battle message window: the banner's open-close cycle and band, the speaker
// window's width and slide, the name and icon, the cut at 160 glyphs, the event
// manager's hold and the mends for out-of-range arguments.
#include "ui/hud/battle_message_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "battle/events/event_manager.h"
#include "tests/ui/hud/hud_fixture.h"
#include "ui/text/font_set.h"
#include "ui/resources/officer_names.h"
#include "ui/draw/prim_queue.h"

namespace {

// Drives the battle message window frame by frame and checks the geometry, glyphs and states it
// leaves in its public fields. A test makes the one shared window, gives it a banner or a
// speaker's line, then either steps it with Update or sets the state and counter directly, and
// calls Prepare to turn them into quads. Prepare has to run after such a change and before the
// positions are read. Glyph positions and the right edge are ready as soon as a message is shown.
// The window and the event manager are globals, so teardown releases the one and clears the other
// before the base fixture goes down.
class MessageWindowTest : public hud_test::HudTest {
 protected:
  void TearDown() override {
    CBattleMessageWindow::Release();
    SetEventManager(nullptr);
    HudTest::TearDown();
  }

  CBattleMessageWindow& Make(bool bTwoPlayers) {
    CBattleMessageWindow::Create(bTwoPlayers);
    CBattleMessageWindow* p = GetBattleMessageWindow();
    EXPECT_NE(p, nullptr);
    return *p;
  }

  // The text a run of font-set glyphs shows, read back from their cells.
  static std::string TextOf(const CPrimSprt* pGlyphs, int32_t nCount) {
    // Works backwards from texture coordinates: for each glyph it tries the drawable bytes from 32
    // up and takes the first whose cell has the same top left corner. The floats are compared
    // exactly, so a glyph must carry the very values GetGlyphCellUV returns. Bytes that share a
    // cell read back as the lowest of them.
    std::string s;
    for (int32_t i = 0; i < nCount; ++i) {
      // Stays when no drawable byte has this cell, so an unexpected glyph shows up in the failed
      // string and the length still matches.
      char c = '?';
      for (uint32_t b = 32; b < 256; ++b) {
        if (!IsTextDrawable(static_cast<uint8_t>(b))) continue;
        float afRect[4];
        GetGlyphCellUV(static_cast<uint8_t>(b), afRect);
        if (afRect[0] == pGlyphs[i].m_fU0 && afRect[1] == pGlyphs[i].m_fV0) {
          c = static_cast<char>(b);
          break;
        }
      }
      s += c;
    }
    return s;
  }

  static float Measure(const char* psz, float fGlyphW, float fWrap, float* pfHeight) {
    // Measures with the same font state and 32-unit glyph height throughout, so expected values
    // differ only in glyph width and wrap width. pfHeight may be null when only the width matters.
    float fW = 0.0f;
    MeasureText(psz, GetUiFontSet()->m_Text, fGlyphW, 32.0f, 0.0f, fWrap, &fW, pfHeight);
    return fW;
  }

  // Ranges the window queues this frame.
  static int32_t QueuedRanges(CBattleMessageWindow& w) {
    CPrimQueue* pQueue = GetPrimQueue();
    // Emptied before the draw so the count is this window's alone, and again after it so nothing
    // is left for the next call.
    pQueue->Reset();
    w.Draw();
    const int32_t n = pQueue->GetRangeCount();
    pQueue->Reset();
    return n;
  }
};

TEST_F(MessageWindowTest, ABannerLastsOneHundredFortyFourFramesWithTheTextInTheOpenOnes) {
  CBattleMessageWindow& w = Make(false);
  EXPECT_EQ(QueuedRanges(w), 0) << "closed";
  w.ShowText(2, "HELLO");
  EXPECT_EQ(w.m_nState, CBattleMessageWindow::kOpening);
  EXPECT_EQ(TextOf(w.m_aGlyph, w.m_nGlyphCount), "HELLO");
  int32_t nFrames = 0, nTextFrames = 0;
  // The limit of 1000 ends the loop if the window never closes; the frame count below then fails
  // instead of the test hanging.
  while (w.IsShowing() && nFrames < 1000) {
    w.Update();
    ++nFrames;
    w.Prepare();
    const int32_t nRanges = QueuedRanges(w);
    if (nRanges == 2) ++nTextFrames;
    EXPECT_EQ(nRanges == 2, w.m_nState == CBattleMessageWindow::kOpen);
  }
  // Opening, open and closing frames. The state is read after Update, so the open frames are those
  // after updates 8 to 135.
  EXPECT_EQ(nFrames, 8 + 128 + 8);
  EXPECT_EQ(nTextFrames, 128);
}

TEST_F(MessageWindowTest, TheBandSpreadsSidewaysThenOpensUpAndDown) {
  CBattleMessageWindow& w = Make(false);
  w.ShowText(1, "HELLO");
  float fTextH = 0.0f;
  // The wrap width of 896 is twice 448, the half width of the band's middle quad, so the text
  // never runs into the faded ends.
  const float fTextW = Measure("HELLO", 16.8f, 896.0f, &fTextH);
  ASSERT_FLOAT_EQ(w.m_fBannerHeight, fTextH + 24.0f);
  // The text is centred on the band's line.
  EXPECT_FLOAT_EQ(w.m_aGlyph[0].m_fX0, (1280.0f - fTextW) / 2.0f);
  const float B = w.m_fBannerHeight;
  // h is the share of the full width reached and v the share of the full height. Opening takes 3
  // frames for h, then 5 for v: counter 7 gives v = (7 - 3) / 5 = 0.8. Closing runs the other way:
  // counter 4 gives v = 1 - 4 / 5 = 0.2, and counter 7 gives h = 1 - 2 / 3.
  struct {
    int32_t nState, c;
    float h, v;
  } const kCases[] = {
      {CBattleMessageWindow::kOpening, 0, 0.0f, 0.0f}, {CBattleMessageWindow::kOpening, 2, 2.0f / 3.0f, 0.0f},
      {CBattleMessageWindow::kOpening, 3, 1.0f, 0.0f}, {CBattleMessageWindow::kOpening, 7, 1.0f, 0.8f},
      {CBattleMessageWindow::kOpen, 40, 1.0f, 1.0f},   {CBattleMessageWindow::kClosing, 4, 1.0f, 0.2f},
      {CBattleMessageWindow::kClosing, 5, 1.0f, 0.0f}, {CBattleMessageWindow::kClosing, 7, 1.0f / 3.0f, 0.0f},
  };
  for (const auto& k : kCases) {
    // Setting state and counter by hand reaches any frame of the cycle without stepping through
    // those before it.
    w.m_nState = k.nState;
    w.m_nCounter = k.c;
    w.Prepare();
    // The band is never thinner than 2 units. With B = 56 and v = 0.8 it is 54 * 0.8 + 2 = 45.2
    // high.
    const float H = (B - 2.0f) * k.v + 2.0f;
    // Four edges bound three quads: a faded end, the middle and the other end. At h = 2/3 the
    // outer left edge is 640 - 448 = 192.
    const float afX[4] = {640.0f - 672.0f * k.h, 640.0f - 448.0f * k.h, 640.0f + 448.0f * k.h, 640.0f + 672.0f * k.h};
    for (int i = 0; i < 3; ++i) {
      const CPrimQuad& q = w.m_aBanner[i];
      EXPECT_NEAR(q.m_afPos[0], afX[i], 1e-4f) << k.nState << " c " << k.c << " quad " << i;
      EXPECT_NEAR(q.m_afPos[2], afX[i + 1], 1e-4f) << k.nState << " c " << k.c << " quad " << i;
      EXPECT_NEAR(q.m_afPos[1], 524.0f - H / 2.0f, 1e-4f) << k.nState << " c " << k.c;
      // Corners are x, y pairs with the top left first and the bottom right last, so index 7 less
      // index 1 is the height.
      EXPECT_NEAR(q.m_afPos[7] - q.m_afPos[1], H, 1e-4f) << k.nState << " c " << k.c;
    }
  }
  // Fully open: x -32 to 1312; the outer corners are clear.
  w.m_nState = CBattleMessageWindow::kOpen;
  // The counter still holds 7 from the last case; an open band ignores it, as the case with 40
  // also shows.
  w.Prepare();
  EXPECT_FLOAT_EQ(w.m_aBanner[0].m_afPos[0], -32.0f);
  EXPECT_FLOAT_EQ(w.m_aBanner[2].m_afPos[2], 1312.0f);
  // Alpha is the top byte of the colour. The left quad fades from clear at its outer edge to
  // opaque at its inner one.
  EXPECT_EQ(w.m_aBanner[0].m_adwColor[0] >> 24, 0u);
  EXPECT_EQ(w.m_aBanner[0].m_adwColor[1] >> 24, 255u);
  EXPECT_EQ(w.m_aBanner[2].m_adwColor[3] >> 24, 0u);
}

TEST_F(MessageWindowTest, TheBannerColourPicksTheStripAndAnOutOfRangeOneUsesTheFirst) {
  CBattleMessageWindow& w = Make(false);
  struct {
    int32_t nColour, nStrip;
  } const kCases[] = {{0, 0}, {3, 3}, {4, 0}, {-1, 0}};
  for (const auto& k : kCases) {
    w.ShowText(k.nColour, "A");
    EXPECT_EQ(w.m_nBannerColour, k.nStrip);
    for (const CPrimQuad& q : w.m_aBanner) {
      // Strips are 8 texels apart and 4 wide: strip 3 runs from 786 to 790. All three quads sample
      // the same strip.
      EXPECT_FLOAT_EQ(q.m_afUV[0], (762.0f + 8.0f * static_cast<float>(k.nStrip)) / 1024.0f);
      EXPECT_FLOAT_EQ(q.m_afUV[6], (766.0f + 8.0f * static_cast<float>(k.nStrip)) / 1024.0f);
      EXPECT_FLOAT_EQ(q.m_afUV[1], 608.0f / 2048.0f);
      EXPECT_FLOAT_EQ(q.m_afUV[7], 664.0f / 2048.0f);
    }
  }
}

TEST_F(MessageWindowTest, ALongMessageIsCutAtOneHundredSixtyGlyphsAndNullShowsNothing) {
  CBattleMessageWindow& w = Make(false);
  const std::string sLong(161, 'A');
  w.ShowText(0, sLong.c_str());
  EXPECT_EQ(w.m_nGlyphCount, 160);
  w.ShowSpeakerText(3, 5, 0, sLong.c_str());
  EXPECT_EQ(w.m_nGlyphCount, 160);
  // Null is treated as an empty message: the glyphs of the previous one are dropped, yet the
  // window still opens.
  w.ShowText(0, nullptr);
  EXPECT_EQ(w.m_nGlyphCount, 0);
  EXPECT_EQ(w.m_nState, CBattleMessageWindow::kOpening);
  w.ShowSpeakerText(3, 5, 0, nullptr);
  EXPECT_EQ(w.m_nGlyphCount, 0);
}

TEST_F(MessageWindowTest, ASpeakerWindowIsAtLeast608WideForOnePlayerAndTheTextPlus472ForTwo) {
  CBattleMessageWindow& one = Make(false);
  one.ShowSpeakerText(3, 5, 0, "HI");
  // "HI" is far too short to fill the window, so the minimum width decides.
  EXPECT_FLOAT_EQ(one.m_fRightEdge, 608.0f);
  float fH = 0.0f;
  Measure("HI", 16.8f, 784.0f, &fH);
  // The text block is centred on y 518: one 32-unit line starts at 502, two lines at 486.
  EXPECT_FLOAT_EQ(one.m_fTextTop, 518.0f - fH / 2.0f);
  EXPECT_FLOAT_EQ(one.m_aGlyph[0].m_fX0, 288.0f);
  // Open: the six pieces lie side by side and end at the right edge.
  one.m_nState = CBattleMessageWindow::kOpen;
  one.Prepare();
  // Piece i spans kX[i] to kX[i + 1]. Piece 4 is the one that stretches, so at the minimum width
  // it has no length; piece 5 is the fixed end, 112 wide.
  const float kX[7] = {0.0f, 8.0f, 32.0f, 416.0f, 496.0f, 496.0f, 608.0f};
  for (int i = 0; i < 6; ++i) {
    EXPECT_FLOAT_EQ(one.m_aFrame[i].m_fX0, kX[i]) << i;
    EXPECT_FLOAT_EQ(one.m_aFrame[i].m_fX1, kX[i + 1]) << i;
    EXPECT_FLOAT_EQ(one.m_aFrame[i].m_fY0, 420.0f);
    EXPECT_FLOAT_EQ(one.m_aFrame[i].m_fY1, 572.0f);
  }
  // Half-way through the opening the window is shifted left by what is not yet out.
  one.m_nState = CBattleMessageWindow::kOpening;
  one.m_nCounter = 4;
  one.Prepare();
  // The slide eases in along a cosine: counter 4 of 8 gives 1 - cos(45 degrees) = 0.293, so the
  // right edge is at about 178 and the icon at about -398.
  const float r = 608.0f * (1.0f - std::cos(0.5f * 3.14159265f / 2.0f));
  EXPECT_NEAR(one.m_aFrame[5].m_fX1, r, 0.01f);
  EXPECT_NEAR(one.m_Icon.m_fX0, r - 608.0f + 32.0f, 0.01f);
  // The player count is given at creation, so this window goes before a two-player one is made.
  // The reference `one` must not be used after this.
  CBattleMessageWindow::Release();

  const std::string sLine = "A LONGER LINE OF TEXT";
  CBattleMessageWindow& two = Make(true);
  two.ShowSpeakerText(3, 5, 0, sLine.c_str());
  const float fW = Measure(sLine.c_str(), 16.8f, 784.0f, &fH);
  // 472 is the text's left edge at 360 plus the 112 of the end piece.
  EXPECT_FLOAT_EQ(two.m_fRightEdge, fW + 472.0f);
  EXPECT_FLOAT_EQ(two.m_aGlyph[0].m_fX0, 360.0f);
  two.m_nState = CBattleMessageWindow::kOpen;
  two.Prepare();
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(two.m_aFrame[i].m_Prim.IsHidden()) << i;
  EXPECT_FLOAT_EQ(two.m_aFrame[5].m_fX1, fW + 472.0f);
  EXPECT_FLOAT_EQ(two.m_aFrame[4].m_fX1, fW + 472.0f - 112.0f);
  EXPECT_FLOAT_EQ(two.m_aFrame[4].m_fY0, 276.0f);
}

TEST_F(MessageWindowTest, ATallTextUsesTheNarrowerGlyphs) {
  CBattleMessageWindow& w = Make(false);
  std::string sLong;
  for (int i = 0; i < 70; ++i) sLong += "AB ";  // three or more lines at 16.8
  float fH = 0.0f;
  Measure(sLong.c_str(), 16.8f, 784.0f, &fH);
  // Guards the fixture: over 64 means more than two lines of 32, the case in which the glyphs
  // narrow.
  ASSERT_GT(fH, 64.0f);
  w.ShowSpeakerText(3, 5, 0, "AB");
  const float fWide = w.m_aGlyph[1].m_fX0 - w.m_aGlyph[0].m_fX0;
  w.ShowSpeakerText(3, 5, 0, sLong.c_str());
  // Both texts start with "AB", so the step from the first glyph to the second is the same advance
  // at two glyph widths, and their ratio is 14.4 / 16.8.
  EXPECT_NEAR(w.m_aGlyph[1].m_fX0 - w.m_aGlyph[0].m_fX0, fWide * 14.4f / 16.8f, 1e-3f);
}

TEST_F(MessageWindowTest, TheNameAndIconFollowTheSpeakerAndItsColour) {
  CBattleMessageWindow& w = Make(false);
  w.ShowSpeakerText(3, 5, 1, "HI");
  w.m_nState = CBattleMessageWindow::kOpen;
  w.Prepare();
  const std::string sName = GetOfficerNameText(5);
  // MeasureText returns the number of glyphs, which must equal what the window laid out.
  EXPECT_EQ(w.m_nNameGlyphCount, static_cast<int32_t>(MeasureText(sName.c_str(), GetUiFontSet()->m_Text, 16.8f,
                                                                   32.0f, 0.0f, 1280.0f, nullptr, nullptr)));
  EXPECT_EQ(w.m_nNameColour, 2);
  EXPECT_FALSE(w.m_Icon.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(w.m_Icon.m_fX0, 32.0f);
  EXPECT_FLOAT_EQ(w.m_Icon.m_fY1, 424.0f + 128.0f);
  // The name may be empty, and then there is no first glyph to check.
  if (w.m_nNameGlyphCount > 0) {
    EXPECT_EQ(w.m_aName[0].m_dwColor, GetTextColour(2));
  }

  w.ShowSpeakerText(60, 394, 7, "HI");  // no icon, no name, selector out of range
  w.m_nState = CBattleMessageWindow::kOpen;
  w.Prepare();
  EXPECT_EQ(w.m_nNameGlyphCount, 0);
  EXPECT_TRUE(w.m_Icon.m_Prim.IsHidden());
  EXPECT_EQ(w.m_nNameColour, 2);
}

// Two players see the name and the line on one row (the name at 192, the line at 360):
// a name longer than its space is narrowed to end 8 units before the line, a short one
// keeps its glyphs; one player's name has a row of its own and is never narrowed.
TEST_F(MessageWindowTest, ATwoPlayerNameIsNarrowedToEndBeforeTheLineAndAOnePlayerNameIsNot) {
  uint32_t dwLongest = 0, dwShortest = 0;
  float fLongest = 0.0f, fShortest = 1e9f;
  for (uint32_t n = 0; n < kOfficerNameCount; ++n) {
    const float fW = Measure(GetOfficerNameText(n), 16.8f, 1280.0f, nullptr);
    if (fW > fLongest) fLongest = fW, dwLongest = n;
    // Empty names measure 0 and are skipped, because NameEnd needs a last glyph.
    if (fW > 0.0f && fW < fShortest) fShortest = fW, dwShortest = n;
  }
  // The name's space runs from 192 to the line at 360, which is 168 units, or 160 once the gap of
  // 8 is kept.
  ASSERT_GT(fLongest, 168.0f) << "a name longer than the two-player space";
  ASSERT_LT(fShortest, 160.0f) << "a name that fits it";

  // The x where the name's last glyph's advance ends, and each glyph's width.
  const auto NameEnd = [](const CBattleMessageWindow& w, uint32_t dwName) {
    const char* pszName = GetOfficerNameText(dwName);
    const CPrimSprt& last = w.m_aName[w.m_nNameGlyphCount - 1];
    const float fGlyphW = last.m_fX1 - last.m_fX0;
    return last.m_fX0 + GetTextAdvance(static_cast<uint8_t>(pszName[std::strlen(pszName) - 1])) * fGlyphW / 24.0f;
  };
  struct SCase {
    bool bTwoPlayers;
    uint32_t dwName;
    float fNameX, fGlyphW, fEnd;
  };
  // A squeezed name scales its glyphs by 160 over its own width: one 200 units wide would get 16.8
  // * 0.8 = 13.44 and end at 192 + 160 = 352.
  const SCase aCases[] = {
      {true, dwLongest, 192.0f, 16.8f * 160.0f / fLongest, 352.0f},
      {true, dwShortest, 192.0f, 16.8f, 192.0f + fShortest},
      {false, dwLongest, 272.0f, 16.8f, 272.0f + fLongest},
  };
  for (const SCase& c : aCases) {
    SCOPED_TRACE(testing::Message() << (c.bTwoPlayers ? "two players, name " : "one player, name ") << c.dwName);
    CBattleMessageWindow& w = Make(c.bTwoPlayers);
    w.ShowSpeakerText(3, static_cast<int32_t>(c.dwName), 0, "HI");
    w.m_nState = CBattleMessageWindow::kOpen;
    w.Prepare();
    ASSERT_GT(w.m_nNameGlyphCount, 0);
    // Narrowing must not drop glyphs: the count is that of the name measured at full width.
    EXPECT_EQ(w.m_nNameGlyphCount,
              static_cast<int32_t>(MeasureText(GetOfficerNameText(c.dwName), GetUiFontSet()->m_Text, 16.8f, 32.0f,
                                               0.0f, 1280.0f, nullptr, nullptr)));
    EXPECT_FLOAT_EQ(w.m_aName[0].m_fX0, c.fNameX);
    for (int32_t i = 0; i < w.m_nNameGlyphCount; ++i) {
      EXPECT_NEAR(w.m_aName[i].m_fX1 - w.m_aName[i].m_fX0, c.fGlyphW, 1e-3f) << i;
      EXPECT_FLOAT_EQ(w.m_aName[i].m_fY1 - w.m_aName[i].m_fY0, 32.0f) << i;
      EXPECT_FLOAT_EQ(w.m_aName[i].m_fY0, w.m_aName[0].m_fY0) << i << " on one line";
    }
    EXPECT_NEAR(NameEnd(w, c.dwName), c.fEnd, 0.01f);
    EXPECT_FLOAT_EQ(w.m_aGlyph[0].m_fX0, c.bTwoPlayers ? 360.0f : 288.0f) << "the line";
    EXPECT_NEAR(w.m_aGlyph[0].m_fX1 - w.m_aGlyph[0].m_fX0, 16.8f, 1e-3f) << "the line's glyphs";
    // Each case needs a window made for its own player count.
    CBattleMessageWindow::Release();
  }
}

TEST_F(MessageWindowTest, AVoicedLineStaysOpenWhileTheEventManagerShowsIt) {
  auto pEvents = std::make_unique<CEventManager>();
  SetEventManager(pEvents.get());
  pEvents->GetVoice().m_dwState = S_EVENT_VOICE_MESSAGE::kShown;
  CBattleMessageWindow& w = Make(false);
  w.ShowSpeakerText(3, 5, 0, "HI");
  // More than twice the 144 frames an unheld message lasts, so only the hold can keep it open.
  for (int i = 0; i < 300; ++i) w.Update();
  EXPECT_EQ(w.m_nState, CBattleMessageWindow::kOpen);
  pEvents->GetVoice().m_dwState = S_EVENT_VOICE_MESSAGE::kIdle;
  // The open time ran out long ago, so the first update without the hold starts the closing.
  w.Update();
  EXPECT_EQ(w.m_nState, CBattleMessageWindow::kClosing);
  // A banner is not held.
  pEvents->GetVoice().m_dwState = S_EVENT_VOICE_MESSAGE::kShown;
  w.ShowText(0, "HI");
  for (int i = 0; i < 8 + 128; ++i) w.Update();
  EXPECT_EQ(w.m_nState, CBattleMessageWindow::kClosing);
}

TEST_F(MessageWindowTest, ASecondMessageReplacesTheFirstAndReopens) {
  CBattleMessageWindow& w = Make(false);
  w.ShowText(0, "FIRST");
  // Past the 8 opening frames and well inside the open ones, so the new message interrupts a
  // window in mid-show.
  for (int i = 0; i < 20; ++i) w.Update();
  ASSERT_EQ(w.m_nState, CBattleMessageWindow::kOpen);
  w.ShowSpeakerText(3, 5, 0, "SECOND");
  EXPECT_EQ(w.m_nState, CBattleMessageWindow::kOpening);
  EXPECT_EQ(w.m_nCounter, 0);
  EXPECT_EQ(w.m_bySpeakerStyle, 1);
  EXPECT_EQ(TextOf(w.m_aGlyph, w.m_nGlyphCount), "SECOND");
  // Restart clears the text as well as the state, and sets the speaker to 394, the number that
  // shows no name.
  w.Restart();
  EXPECT_FALSE(w.IsShowing());
  EXPECT_EQ(w.m_nGlyphCount, 0);
  EXPECT_EQ(w.m_nSpeaker, 394);
  EXPECT_EQ(QueuedRanges(w), 0);
}

}  // namespace
