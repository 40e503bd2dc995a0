/*
 * Checks the lookup and timing functions behind the narration screen by calling them directly,
 * with no device, archive or input. Each takes an id, a slot or a frame count and gives back a
 * number or a placement, so the tests pick telling frames and compare results. The first tests
 * cover the tables of portraits, slots and map points, the later ones the animated layers from the
 * map to the portraits. Table values are compared exactly, while positions and scales in the
 * middle of a movement get a small tolerance.
 */
#include "screens/story/narration_layers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

TEST(NarrationPortraitTableTest, EveryRecordListsDistinctCharactersThenNone) {
  for (int32_t e = 0; e < kNarrationEntryCount; ++e) {
    const S_NARRATION_PORTRAITS* pRecord = GetNarrationPortraits(e);
    ASSERT_NE(pRecord, nullptr);
    // The count is stored less one, so a record cannot be empty: 0 means one character and 3 fills
    // all four slots.
    ASSERT_LE(pRecord->m_byCountMinusOne, 3) << e;
    std::set<int32_t> seen;
    for (int32_t s = 0; s < 4; ++s) {
      // Ids 0 to 40 are characters and 41 marks an unused slot. Used slots come first: with a
      // stored count of 1, slots 0 and 1 hold characters and slots 2 and 3 must both be 41.
      const int32_t iChara = pRecord->m_abyChara[s];
      if (s <= pRecord->m_byCountMinusOne) {
        EXPECT_LT(iChara, 41) << e;
        // insert reports false for an id already in the set, which catches a character listed
        // twice in one record.
        EXPECT_TRUE(seen.insert(iChara).second) << e;
      } else {
        EXPECT_EQ(iChara, 41) << e;
      }
    }
  }
  EXPECT_EQ(GetNarrationPortraits(-1), nullptr);
  EXPECT_EQ(GetNarrationPortraits(kNarrationEntryCount), nullptr);
}

TEST(NarrationPortraitTableTest, PagesShowOnlyTheirCharactersAndBothPagesLoadEachOnce) {
  int32_t aiPage[4];
  // Entries 0 and 1 are the two pages of narration 0. The count is asserted before the array is
  // read because aiPage starts uninitialised.
  ASSERT_EQ(GetNarrationPageCharacters(0, aiPage), 1);
  EXPECT_EQ(aiPage[0], 35);
  ASSERT_EQ(GetNarrationPageCharacters(1, aiPage), 3);
  EXPECT_EQ(aiPage[0], 0);
  EXPECT_EQ(aiPage[1], 4);
  EXPECT_EQ(aiPage[2], 35);
  EXPECT_EQ(GetNarrationPageCharacters(204, aiPage), 0);

  // Character 35 is on both pages of narration 0: one pack.
  int32_t aiAll[kNarrationMaxPacks];
  // Characters are gathered in order of first appearance: page 0 gives 35, page 1 gives 0, 4 and
  // 35 again, and the repeat is dropped.
  ASSERT_EQ(CollectNarrationCharacters(0, aiAll), 3);
  EXPECT_EQ(aiAll[0], 35);
  EXPECT_EQ(aiAll[1], 0);
  EXPECT_EQ(aiAll[2], 4);
  EXPECT_EQ(CollectNarrationCharacters(-1, aiAll), 0);
  EXPECT_EQ(CollectNarrationCharacters(kNarrationIdCount, aiAll), 0);
  // Every narration of a campaign shows its commander.
  for (int32_t id = 6; id < kNarrationIdCount; ++id) {
    const int32_t n = CollectNarrationCharacters(id, aiAll);
    ASSERT_GE(n, 1);
    EXPECT_EQ(aiAll[0], id / 6) << id;
  }
}

TEST(NarrationPortraitTableTest, SlotLayoutsByCount) {
  float x = 0, y = 0, s = 0;
  ASSERT_TRUE(GetNarrationPortraitSlot(1, 0, &x, &y, &s));
  EXPECT_EQ(x, 264.0f);
  EXPECT_EQ(y, 384.0f);
  EXPECT_EQ(s, 1.0f);
  // Portraits shrink as a page fills up: scale 1 for one, 0.75 for three and 0.7 for four.
  ASSERT_TRUE(GetNarrationPortraitSlot(3, 1, &x, &y, &s));
  EXPECT_EQ(x, 198.0f);
  EXPECT_EQ(y, 364.0f);
  EXPECT_EQ(s, 0.75f);
  ASSERT_TRUE(GetNarrationPortraitSlot(4, 3, &x, &y, &s));
  EXPECT_EQ(x, 183.0f);
  EXPECT_EQ(y, 444.0f);
  EXPECT_EQ(s, 0.7f);
  // The slot must be below the count and the count must lie between 1 and 4; otherwise the call
  // returns false.
  EXPECT_FALSE(GetNarrationPortraitSlot(2, 2, &x, &y, &s));
  EXPECT_FALSE(GetNarrationPortraitSlot(0, 0, &x, &y, &s));
  EXPECT_FALSE(GetNarrationPortraitSlot(5, 0, &x, &y, &s));
}

TEST(NarrationLocationTest, PictureIdsAndPoints) {
  for (int32_t id = 0; id < kNarrationIdCount; ++id) {
    const int32_t iPicture = GetNarrationPictureId(id);
    // The count itself is a valid answer meaning no picture, so the bound is less-or-equal.
    EXPECT_LE(iPicture, kNarrationPictureCount) << id;
  }
  EXPECT_EQ(GetNarrationPictureId(-1), kNarrationPictureCount);
  EXPECT_EQ(GetNarrationPictureId(kNarrationIdCount), kNarrationPictureCount);
  float x = 0, y = 0;
  GetNarrationLocation(0, &x, &y);
  EXPECT_EQ(x, 1440.0f);
  EXPECT_EQ(y, 310.0f);
  GetNarrationLocation(18, &x, &y);
  EXPECT_EQ(x, 876.0f);
  EXPECT_EQ(y, 410.0f);
  // 1024, 512 is the middle of the 2048 x 1024 map.
  GetNarrationLocation(19, &x, &y);
  EXPECT_EQ(x, 1024.0f);
  EXPECT_EQ(y, 512.0f);
}

TEST(NarrationLayersTest, MapZoomEndsExactlyOnTheFinalPlacement) {
  const S_NARRATION_MAP before = GetNarrationMap(kNarrationMapBefore, 0);
  EXPECT_EQ(before.m_fScaleX, 1.0f);
  EXPECT_EQ(before.m_fOffsetX, -608.0f);
  EXPECT_EQ(before.m_fOffsetY, -128.0f);
  // The zoom is linear over 60 frames, so frame 30 is the plain average of both ends: (1 + 0.625)
  // / 2 = 0.8125 for the width and (-608 + 64) / 2 = -272 for the left edge.
  const S_NARRATION_MAP half = GetNarrationMap(kNarrationMapZooming, 30);
  EXPECT_NEAR(half.m_fScaleX, 0.8125f, 1e-5f);
  EXPECT_NEAR(half.m_fScaleY, 0.8515625f, 1e-5f);
  EXPECT_NEAR(half.m_fOffsetX, -272.0f, 1e-3f);
  EXPECT_NEAR(half.m_fOffsetY, -64.0f, 1e-3f);
  const S_NARRATION_MAP end = GetNarrationMap(kNarrationMapZooming, 60);
  const S_NARRATION_MAP done = GetNarrationMap(kNarrationMapDone, 0);
  // Any gap between the last zoom frame and the finished map would show as a jump when the state
  // changes.
  EXPECT_NEAR(end.m_fScaleX, done.m_fScaleX, 1e-5f);
  EXPECT_NEAR(end.m_fScaleY, done.m_fScaleY, 1e-5f);
  EXPECT_NEAR(end.m_fOffsetX, done.m_fOffsetX, 1e-3f);
  EXPECT_NEAR(end.m_fOffsetY, done.m_fOffsetY, 1e-3f);
  // The finished map fills 1280 x 720 from x 64.
  EXPECT_EQ(done.m_fScaleX * 2048.0f, 1280.0f);
  EXPECT_EQ(done.m_fScaleY * 1024.0f, 720.0f);
}

TEST(NarrationLayersTest, VeilAndSpotlight) {
  // Without the flag the veil keeps its full 128 whatever the counter says. With it, the fade
  // starts only after frame 30.
  EXPECT_EQ(GetNarrationVeilAlpha(false, 50), 128);
  EXPECT_EQ(GetNarrationVeilAlpha(true, 29), 128);
  EXPECT_EQ(GetNarrationVeilAlpha(true, 30), 128);
  // The fade follows a curve: halfway through it is 128 * sqrt(0.5) = 90.5, rounded to 91, where a
  // straight line would give 64.
  EXPECT_EQ(GetNarrationVeilAlpha(true, 45), 91);
  EXPECT_EQ(GetNarrationVeilAlpha(true, 60), 0);
  float w = 0, h = 0;
  GetNarrationSpotlightHalfSize(0, &w, &h);
  EXPECT_EQ(w, 0.0f);
  GetNarrationSpotlightHalfSize(60, &w, &h);
  // Half sizes of 640 and 360 open the spotlight over the full 1280 x 720.
  EXPECT_NEAR(w, 640.0f, 1e-3f);
  EXPECT_NEAR(h, 360.0f, 1e-3f);
}

TEST(NarrationLayersTest, TrailDotsAtChosenFrames) {
  const float fMx = 1000.0f, fMy = 500.0f;
  // Every dot starts at the first control point; the first is big and faint, the last small and bright.
  S_NARRATION_DOT dot = GetNarrationTrailDot(0, 0, fMx, fMy);
  ASSERT_TRUE(dot.m_bVisible);
  EXPECT_NEAR(dot.m_fX, 1328.0f, 1e-3f);
  EXPECT_NEAR(dot.m_fY, -48.0f, 1e-3f);
  EXPECT_NEAR(dot.m_fHalfSize, 48.0f, 1e-4f);
  EXPECT_NEAR(dot.m_fAlpha, 8.0f, 1e-4f);
  dot = GetNarrationTrailDot(39, 0, fMx, fMy);
  EXPECT_NEAR(dot.m_fHalfSize, 24.0f, 1e-4f);
  EXPECT_NEAR(dot.m_fAlpha, 128.0f, 1e-4f);
  // Halfway in time dot 0 is at u = sin(pi / 4).
  dot = GetNarrationTrailDot(0, 45, fMx, fMy);
  // The path is curved: at this point x is about 503, left of both the start at 1328 and the
  // target at 1000.
  EXPECT_NEAR(dot.m_fX, 503.39f, 0.05f);
  EXPECT_NEAR(dot.m_fY, 306.60f, 0.05f);
  // The last eight frames fade the dot out; at its end frame it is gone.
  EXPECT_NEAR(GetNarrationTrailDot(0, 82, fMx, fMy).m_fAlpha, 8.0f, 1e-4f);
  // Dot 0 lives 90 frames, so its fade runs from 82 to 90, and frame 86 is halfway: 8 * 4 / 8 = 4.
  EXPECT_NEAR(GetNarrationTrailDot(0, 86, fMx, fMy).m_fAlpha, 4.0f, 1e-4f);
  dot = GetNarrationTrailDot(0, 89, fMx, fMy);
  EXPECT_TRUE(dot.m_bVisible);
  EXPECT_NEAR(dot.m_fX, fMx, 1.0f);
  EXPECT_FALSE(GetNarrationTrailDot(0, 90, fMx, fMy).m_bVisible);
  // Later dots finish sooner, so the tail catches up with the head: dot 0 ends at frame 90 and dot
  // 39 at 90 - 39 = 51.
  EXPECT_FALSE(GetNarrationTrailDot(39, 51, fMx, fMy).m_bVisible);
  EXPECT_TRUE(GetNarrationTrailDot(39, 50, fMx, fMy).m_bVisible);
}

TEST(NarrationLayersTest, MarkerOpensPulsesAndKeepsThePlateOnScreen) {
  S_NARRATION_MARKER m = GetNarrationMarker(6, 0, 1200.0f, 400.0f);
  // The marker opens over 12 frames along a sine, so frame 6 gives sin(pi / 4), not 0.5.
  EXPECT_NEAR(m.m_fOpenScaleX, std::sqrt(0.5f), 1e-5f);
  EXPECT_NEAR(m.m_fRingHalfW, 28.0f, 1e-4f);
  EXPECT_NEAR(m.m_fRingHalfH, 30.0f, 1e-4f);
  EXPECT_NEAR(m.m_fRingAlpha, 0.0f, 1e-3f);
  // The plate is held at x 1064 although the marker is at 1200; further down, a marker at 800
  // leaves the plate at its own x.
  EXPECT_EQ(m.m_fPlateX, 1064.0f);
  EXPECT_EQ(m.m_fPlateY, 332.0f);
  m = GetNarrationMarker(12, 30, 800.0f, 400.0f);
  EXPECT_EQ(m.m_fOpenScaleX, 1.0f);
  EXPECT_NEAR(m.m_fRingHalfW, 56.0f, 1e-4f);
  EXPECT_NEAR(m.m_fRingHalfH, 40.0f, 1e-4f);
  EXPECT_NEAR(m.m_fRingAlpha, 255.0f, 1e-3f);
  EXPECT_EQ(m.m_fPlateX, 800.0f);
  m = GetNarrationMarker(12, 75, 800.0f, 400.0f);  // a second later: q = 0.25
  EXPECT_NEAR(m.m_fPointerY, 402.0f, 1e-4f);
}

TEST(NarrationLayersTest, SidePanelsSlideInToTheirRest) {
  for (int32_t k = 0; k < 3; ++k) {
    EXPECT_EQ(GetNarrationPanelX(k, true, 0), -680.0f);
    EXPECT_NEAR(GetNarrationPanelX(k, true, 60), GetNarrationPanelX(k, false, 0), 1e-3f);
  }
  EXPECT_EQ(GetNarrationPanelX(0, false, 0), 48.0f);
  EXPECT_EQ(GetNarrationPanelX(2, false, 0), 0.0f);
  // The panel travels 728 from -680 to its rest at 48 and slows down on the way: at frame 30 it
  // has covered about 71 percent of the distance.
  EXPECT_NEAR(GetNarrationPanelX(0, true, 30), -680.0f + 728.0f * std::sqrt(0.5f), 1e-2f);
  EXPECT_EQ(GetNarrationPanelAlpha(0), 64);
  EXPECT_EQ(GetNarrationPanelAlpha(1), 128);
  EXPECT_EQ(GetNarrationPanelAlpha(2), 255);
}

TEST(NarrationLayersTest, TypingAlphas) {
  EXPECT_EQ(GetNarrationGlyphAlpha(0, 0), 0);
  EXPECT_EQ(GetNarrationGlyphAlpha(0, 6), 127);
  EXPECT_EQ(GetNarrationGlyphAlpha(0, 12), 255);
  EXPECT_EQ(GetNarrationGlyphAlpha(2, 6), 0);
  // A glyph fades in over 12 frames and each one starts 3 frames after the one before. Glyph 2
  // starts at frame 6, so at 12 it is halfway: 255 / 2 cut to 127.
  EXPECT_EQ(GetNarrationGlyphAlpha(2, 12), 127);
  EXPECT_EQ(GetNarrationGlyphAlpha(2, 100), 255);
  // At the frame the text counts as complete every glyph is fully shown.
  for (int32_t n : {1, 2, 10, 512}) {
    EXPECT_EQ(GetNarrationGlyphAlpha(n - 1, GetNarrationTypingFrames(n)), 255) << n;
  }
}

TEST(NarrationLayersTest, PortraitsUnfoldOneAfterAnother) {
  float sx = 0, sy = 0;
  GetNarrationPortraitOpening(0, 0, &sx, &sy);
  EXPECT_NEAR(sx, 0.0f, 1e-6f);
  EXPECT_NEAR(sy, 1.1f, 1e-6f);
  // Slot 0 takes 120 frames to unfold, so frame 60 gives sin(pi / 4).
  GetNarrationPortraitOpening(0, 60, &sx, &sy);
  EXPECT_NEAR(sx, std::sqrt(0.5f), 1e-5f);
  GetNarrationPortraitOpening(1, 100, &sx, &sy);
  EXPECT_NEAR(sx, 0.0f, 1e-6f);
  // The last slot is still short of full width at 419, so the opening must not be counted as over
  // before that.
  GetNarrationPortraitOpening(3, 419, &sx, &sy);
  EXPECT_LT(sx, 1.0f);
  GetNarrationPortraitOpening(3, kNarrationPortraitOpenFrames, &sx, &sy);
  EXPECT_NEAR(sx, 1.0f, 1e-6f);
  EXPECT_NEAR(sy, 1.0f, 1e-6f);
}

}  // namespace
