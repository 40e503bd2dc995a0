// The widget builders: glyph-strip texts, bars and plates, window frames and the icon
// setters, on a holder without a sheet (rectangles and colours only) and, for the draw
// order, on a sheet of real pages flushed through the primitive queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/archive/link_data_archive.h"
#include "engine/render/dx9_device_resources.h"
#include "tests/ui/ui_device_fixture.h"
#include "tools/link_data_writer.h"
#include "tools/ui/ui_pack_writer.h"
#include "ui/text/glyph_text.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/draw/ui_atlas.h"
#include "ui/draw/ui_bars.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/resources/ui_texture_pack.h"
#include "ui/draw/window_frames.h"

namespace {

// Most tests run a builder on local primitives with a null holder, then compare the rectangles, UV
// origins, colours, render states and hidden flags it wrote. ExpectCell and ExpectRect do the
// comparing, and marker values or flags set beforehand show what a builder leaves alone. The last
// test instead loads a sheet, builds three pieces into one contiguous block, queues the block as a
// single range and reads the graphics log after the flush. Its fixture keeps the holder as a
// member, so that the sheet can be released even when an assertion ends the test early.
constexpr uint32_t Alpha(uint32_t dwColour) { return dwColour >> 24; }

// The UV origin of cell k of a grid over an atlas entry.
std::pair<float, float> CellOrigin(uint32_t dwEntry, uint32_t dwColumns, uint32_t dwRows, uint32_t k) {
  float afOrigin[2], afSize[2];
  GetAtlasCellUV(g_UiAtlas[dwEntry], afOrigin, afSize, dwColumns, dwRows, k);
  return {afOrigin[0], afOrigin[1]};
}

// Only the cell's top-left UV is compared, so a wrong cell size would pass here. Cells count along
// the rows: cell 40 of a grid 4 wide is row 10, column 0.
void ExpectCell(const CPrimSprt& s, uint32_t dwEntry, uint32_t dwColumns, uint32_t dwRows, uint32_t k,
                const std::string& sWhat) {
  const auto [fU, fV] = CellOrigin(dwEntry, dwColumns, dwRows, k);
  EXPECT_FLOAT_EQ(s.m_fU0, fU) << sWhat;
  EXPECT_FLOAT_EQ(s.m_fV0, fV) << sWhat;
}

// The text names the piece in a failure, since the reported line is the one in this helper.
void ExpectRect(const CPrimSprt& s, float fX0, float fY0, float fX1, float fY1, const std::string& sWhat) {
  EXPECT_FLOAT_EQ(s.m_fX0, fX0) << sWhat;
  EXPECT_FLOAT_EQ(s.m_fY0, fY0) << sWhat;
  EXPECT_FLOAT_EQ(s.m_fX1, fX1) << sWhat;
  EXPECT_FLOAT_EQ(s.m_fY1, fY1) << sWhat;
}

TEST(GlyphText, CellsSkipsAndAlignment) {
  CPrimSprt glyphs[8];
  // Hidden beforehand, so the flag check at the end can tell whether the layout touched it.
  for (CPrimSprt& g : glyphs) g.m_Prim.SetHidden(true);
  // A glyph's cell is its code less 0x20: "A" is 65 - 32 = 33 and "9" is 57 - 32 = 25. The "b" is
  // skipped without moving the pen, and the slot left over is filled with the blank cell 0.
  EXPECT_EQ(BuildHudFontText(nullptr, &glyphs[0].m_Prim, "Ab9", 3, 0x11223344u, 0, false, 100, 50, 20, 30), 2u);
  ExpectCell(glyphs[0], kHudFontEntry, 16, 4, 33, "A");
  ExpectCell(glyphs[1], kHudFontEntry, 16, 4, 25, "9");
  ExpectRect(glyphs[0], 100, 50, 120, 80, "A");
  ExpectRect(glyphs[1], 120, 50, 140, 80, "9 right after A");
  ExpectCell(glyphs[2], kHudFontEntry, 16, 4, 0, "pad");
  ExpectRect(glyphs[2], 140, 50, 160, 80, "pad at the pen, no advance");
  EXPECT_EQ(glyphs[0].m_dwColor, 0x11223344u);
  EXPECT_EQ(glyphs[0].m_pTexture, nullptr) << "no holder, no texture";
  EXPECT_TRUE(glyphs[0].m_Prim.IsHidden()) << "the layout does not show or hide";

  // Alignment 2 ends the text at the pen, 1 centres it and an unknown value such as 7 starts it
  // there. Only drawn glyphs count: "12345" cut to 3 starts at 1000 - 30 = 970. The literals are
  // split in two because a hex escape would otherwise swallow the character after it.
  struct SCase {
    const char* pszText;
    int32_t nAlignment;
    uint32_t dwMax;
    float fFirstX;
    uint32_t dwDrawn;
  };
  // "\xC0" is the CP1251 capital A (cell 32); "a", "\x01" and "\xE0" are skipped.
  for (const SCase& c : {SCase{"1a2\x01" "3", 2, 8, 1000 - 3 * 10, 3}, SCase{"\xC0\xE0" "B", 1, 8, 1000 - 10, 2},
                         SCase{"12345", 2, 3, 1000 - 3 * 10, 3}, SCase{"12", 7, 8, 1000, 2},
                         SCase{"", 2, 4, 1000, 0}}) {
    // The builder writes the pen position back into the style, so each case needs a new one.
    S_GLYPH_STRIP_STYLE style;
    style.pFont = &g_UiAtlas[kSmallFontEntry];
    style.fPenX = 1000;
    style.fGlyphWidth = 10;
    style.fGlyphHeight = 16;
    style.nAlignment = c.nAlignment;
    EXPECT_EQ(BuildGlyphStripText(nullptr, &glyphs[0].m_Prim, c.pszText, c.dwMax, &style), c.dwDrawn) << c.pszText;
    if (c.dwDrawn != 0) {
      EXPECT_FLOAT_EQ(glyphs[0].m_fX0, c.fFirstX) << c.pszText;
    }
    // The pen ends after the last drawn glyph: 1000 for right-aligned text, 1010 for the centred
    // pair, 1020 for the left-aligned pair.
    EXPECT_FLOAT_EQ(style.fPenX, c.fFirstX + 10.0f * static_cast<float>(c.dwDrawn)) << c.pszText;
  }
  S_GLYPH_STRIP_STYLE style;
  style.pFont = &g_UiAtlas[kSmallFontEntry];
  style.fGlyphWidth = 10;
  // Capitals of the upper code page take their code less 0xA0, so 0xC0 gives cell 32.
  BuildGlyphStripText(nullptr, &glyphs[0].m_Prim, "\xC0", 1, &style);
  ExpectCell(glyphs[0], kSmallFontEntry, 16, 4, 32, "Cyrillic capital shares the Latin cell");
  CPrimLine line;
  EXPECT_EQ(BuildGlyphStripText(nullptr, &line.m_Prim, "12", 2, &style), 0u) << "neither sprite nor quad";
}

TEST(GlyphText, SlantLeansQuadsOnly) {
  CPrimQuad quads[2];
  // Corners are stored as top-left, top-right, bottom-left, bottom-right, two floats each. A width
  // of 30 leans the top edge by 10, and the lean does not add up along the text: the second quad
  // starts at 40 + 10 = 50.
  BuildHudFontText(nullptr, &quads[0].m_Prim, "11", 2, 0xFFFFFFFFu, 0, true, 10, 20, 30, 40);
  EXPECT_FLOAT_EQ(quads[0].m_afPos[0], 20.0f) << "top-left shifted by a third of the width";
  EXPECT_FLOAT_EQ(quads[0].m_afPos[2], 50.0f) << "top-right";
  EXPECT_FLOAT_EQ(quads[0].m_afPos[4], 10.0f) << "bottom-left stays";
  EXPECT_FLOAT_EQ(quads[1].m_afPos[0], 50.0f);
  CPrimSprt sprite;
  BuildHudFontText(nullptr, &sprite.m_Prim, "1", 1, 0xFFFFFFFFu, 0, true, 10, 20, 30, 40);
  ExpectRect(sprite, 10, 20, 40, 60, "sprites never lean");
}

TEST(GlyphText, LevelAndTimeTexts) {
  CPrimSprt level[5];
  // Unlike the plain glyph layout, the level builders have to clear the hidden flag themselves,
  // which the loop further down checks.
  for (CPrimSprt& s : level) s.m_Prim.SetHidden(true);
  // The level is an index, so 2 is shown as 3. Four glyphs of width 10 ending at 500 start at 460,
  // and the last argument becomes the alpha of the grey.
  BuildLevelText(nullptr, level, 2, 500, 100, 10, 20, 0x80);
  // "УР.3": four glyphs ending at x, then one blank.
  ExpectCell(level[0], kHudFontEntry, 16, 4, 0xD3 - 0xA0, "У");
  ExpectCell(level[3], kHudFontEntry, 16, 4, '3' - 0x20, "3");
  ExpectCell(level[4], kHudFontEntry, 16, 4, 0, "blank");
  EXPECT_FLOAT_EQ(level[0].m_fX0, 460.0f);
  EXPECT_FLOAT_EQ(level[3].m_fX1, 500.0f);
  for (const CPrimSprt& s : level) EXPECT_FALSE(s.m_Prim.IsHidden());
  EXPECT_EQ(level[0].m_dwColor, 0x80E0E0E0u);
  // This form takes no glyph size: glyphs are 24 wide and their top lies 5 above the given y.
  BuildLevelTextAt(nullptr, level, 4, 500, 100, 255);
  ExpectCell(level[3], kHudFontEntry, 16, 4, '5' - 0x20, "level index 4 shows 5");
  EXPECT_FLOAT_EQ(level[0].m_fY0, 95.0f);
  EXPECT_FLOAT_EQ(level[3].m_fX1 - level[3].m_fX0, 24.0f);

  // Frames count at 60 a second and the last two digits are hundredths. 3930 is 1 minute (3600), 5
  // seconds (300) and 30 frames, or 50 hundredths; 59 frames give 98, rounded down. Negative
  // counts show zero, and counts past 324000 stay at 90 minutes. A minute below ten has a space in
  // front, not a zero.
  struct SCase {
    int32_t nFrames;
    const char* pszShown;  // the eight glyph cells as characters
  };
  for (const SCase& c : {SCase{324001, "90'00\"00"}, SCase{10000000, "90'00\"00"}, SCase{-5, " 0'00\"00"},
                         SCase{3930, " 1'05\"50"}, SCase{59, " 0'00\"98"}}) {
    CPrimSprt time[9];
    for (CPrimSprt& s : time) s.m_Prim.SetHidden(true);
    BuildTimeText(nullptr, time, c.nFrames, 100, 200);
    ExpectCell(time[0], 88, 1, 2, 0, "label");
    ExpectRect(time[0], 100, 200, 316, 240, "label");
    for (int i = 0; i < 8; ++i) {
      ExpectCell(time[1 + i], kHudFontEntry, 16, 4, static_cast<uint32_t>(c.pszShown[i] - 0x20),
                 std::to_string(c.nFrames) + " glyph " + std::to_string(i));
    }
    EXPECT_FLOAT_EQ(time[8].m_fX1, 476.0f) << "ends at x + 376";
    for (const CPrimSprt& s : time) EXPECT_FALSE(s.m_Prim.IsHidden());
  }
}

TEST(UiBars, PulseBandsAndLeaderLine) {
  // The alphas fit a sine of period 60 around 160 with a swing of 48: the peak of 208 is at 15 and
  // the low of 112 at 45.
  struct SCase {
    uint32_t dwCounter, dwAlpha;
  };
  for (const SCase& c : {SCase{15, 208}, SCase{45, 112}, SCase{0, 160}, SCase{60, 160}, SCase{30, 160}}) {
    CPrimQuad bar[3];
    // The x and width describe the middle piece alone; the ends lie outside it. The left one, 16
    // wide, starts at 100 - 16 = 84, and the right one, 24 wide, stops at 300 + 24 = 324.
    BuildPulseBar(nullptr, bar, 100, 10, 200, 20, 16, 24, 0.5f, c.dwCounter);
    EXPECT_EQ(Alpha(bar[1].m_adwColor[0]), c.dwAlpha) << c.dwCounter;
    EXPECT_EQ(Alpha(bar[0].m_adwColor[0]), 0u) << "faded left end";
    EXPECT_EQ(Alpha(bar[2].m_adwColor[1]), 0u) << "faded right end";
    EXPECT_FLOAT_EQ(bar[0].m_afPos[0], 84.0f);
    EXPECT_FLOAT_EQ(bar[2].m_afPos[2], 324.0f);
    EXPECT_FLOAT_EQ(bar[1].m_fDepth, 0.5f);
  }
  CPrimQuad band[3];
  BuildFadeBandQuads(nullptr, band, 50, 60, 10, 100, 20, 0xFF0000FFu);
  // The ends lose only their alpha and keep the colour, so the blend across them does not shift in
  // hue.
  EXPECT_EQ(band[0].m_adwColor[0], 0x000000FFu);
  EXPECT_EQ(band[0].m_adwColor[1], 0xFF0000FFu);
  EXPECT_FLOAT_EQ(band[2].m_afPos[6], 170.0f);
  EXPECT_FLOAT_EQ(band[2].m_afPos[7], 68.0f);

  CPrimQuad line[3];
  // Both points are the same, so the last segment has no direction. Its four corners must fall on
  // the point, and a NaN from dividing by a zero length would fail these comparisons.
  BuildLeaderLineQuads(nullptr, line, 300, 200, 300, 200, 40, 10, false);
  for (int i = 0; i < 8; i += 2) {
    EXPECT_FLOAT_EQ(line[2].m_afPos[i], 300.0f);
    EXPECT_FLOAT_EQ(line[2].m_afPos[i + 1], 200.0f);
  }
  EXPECT_FLOAT_EQ(line[0].m_afPos[0], 300.0f);
  EXPECT_FLOAT_EQ(line[0].m_afPos[2], 260.0f) << "flag zero: the first segment runs to P.x - 40";
  EXPECT_EQ(Alpha(line[1].m_adwColor[1]), 0u);
  // The segment (30, 40) has length 50. Its corner is moved 2 units at right angles to it, to
  // (-1.6, 1.2), which gives the line a half thickness of 2.
  BuildLeaderLineQuads(nullptr, line, 0, 0, 30, 40, 40, 10, true);
  EXPECT_FLOAT_EQ(line[2].m_afPos[0], 0.0f + 2.0f * -40.0f / 50.0f);
  EXPECT_FLOAT_EQ(line[2].m_afPos[1], 0.0f - 2.0f * -30.0f / 50.0f);
}

TEST(UiBars, ArrowScrollProgressStatMarksAndPlates) {
  CPrimSprt arrow;
  // The 32-unit sprite is centred on the position, so at rest it covers 84 to 116.
  BuildBobbingArrowSprite(nullptr, &arrow, 3, 100, 100, 30);
  ExpectRect(arrow, 92, 84, 124, 116, "30 frames: 8 units out to the right");
  ExpectCell(arrow, 31, 4, 1, 3, "right arrow");
  BuildBobbingArrowSprite(nullptr, &arrow, 0, 100, 100, 60);
  ExpectRect(arrow, 84, 84, 116, 116, "a second later: back at the position");
  for (int32_t nBad : {-1, 4, 100}) {
    // The flag is cleared on each pass, since the pass before left the arrow hidden.
    arrow.m_Prim.SetHidden(false);
    BuildBobbingArrowSprite(nullptr, &arrow, nBad, 100, 100, 30);
    EXPECT_TRUE(arrow.m_Prim.IsHidden()) << nBad;
  }

  CPrimSprt scroll[6];
  BuildScrollBarSprites(nullptr, scroll, 10, 100, 5, 200, 0, 0);
  EXPECT_FLOAT_EQ(scroll[4].m_fY1 - scroll[4].m_fY0, 1000.0f) << "n = 0 counts as 1: thumb v x H";
  // Position 2.5 of 20 on a track 200 long puts the thumb at 100 + 25 = 125, and 5 visible of 20
  // make it 50 long. The cap ends where the thumb starts and is 8 high.
  BuildScrollBarSprites(nullptr, scroll, 10, 100, 5, 200, 2.5f, 20);
  EXPECT_FLOAT_EQ(scroll[4].m_fY0, 125.0f);
  EXPECT_FLOAT_EQ(scroll[4].m_fY1, 175.0f);
  EXPECT_FLOAT_EQ(scroll[3].m_fY0, 117.0f) << "top cap";
  EXPECT_FLOAT_EQ(scroll[0].m_fU0, 760.0f / 1024.0f);
  EXPECT_FLOAT_EQ(scroll[3].m_fU0, 776.0f / 1024.0f);

  CPrimSprt progress[7];
  // The fraction is clamped to 0 to 1. The bar is laid out full, and a cover anchored 7 units
  // inside its right end hides the part not yet reached, so a fraction of 0 gives the widest
  // cover.
  BuildProgressBar(nullptr, progress, 100, 50, 300, 1.5f);
  EXPECT_FLOAT_EQ(progress[3].m_fX0, progress[3].m_fX1) << "f above 1: no cover";
  BuildProgressBar(nullptr, progress, 100, 50, 300, -1.0f);
  EXPECT_FLOAT_EQ(progress[3].m_fX1, 393.0f);
  EXPECT_FLOAT_EQ(progress[3].m_fX1 - progress[3].m_fX0, 286.0f) << "cover of w - 14";
  EXPECT_EQ(progress[3].m_Prim.GetBlendIndex(), 6u);
  EXPECT_EQ(progress[3].m_Prim.GetCombineMode(), 3u);
  EXPECT_EQ(progress[0].m_Prim.GetDepthFunc(), 0u);
  EXPECT_FLOAT_EQ(progress[0].m_fDepth, 0.1f);
  EXPECT_EQ(progress[4].m_Prim.GetDepthFunc(), 1u);
  ExpectRect(progress[5], 124, 50, 376, 82, "full bar middle");

  CPrimSprt stat[3];
  // The fill lies inside a 1-unit edge: it starts at 11 and has 100 units to grow in. A fraction
  // of 2 therefore reaches 11 + 200 = 211, and callers have to keep the fraction in range.
  BuildStatBar(nullptr, stat, 10, 20, 102, 12, 5, 0.0f);
  EXPECT_FLOAT_EQ(stat[2].m_fX1, 11.0f);
  EXPECT_EQ(stat[2].m_dwColor, 0xFF5A5ADAu);
  BuildStatBar(nullptr, stat, 10, 20, 102, 12, 0, 2.0f);
  EXPECT_FLOAT_EQ(stat[2].m_fX1, 211.0f) << "not clamped";
  BuildStatBar(nullptr, stat, 10, 20, 102, 12, 6, 0.5f);
  EXPECT_TRUE(stat[2].m_Prim.IsHidden()) << "colour outside the table";

  // The values fit 255 times the cosine of k sixteenths of a half turn, rounded down: k = 4 gives
  // 180.3, so 180.
  const uint32_t kMarkAlpha[8] = {255, 250, 235, 212, 180, 141, 97, 49};
  CPrimSprt mark;
  for (uint32_t k = 0; k < 8; ++k) {
    SetFadeMarkSprite(nullptr, &mark, k, 50, 50);
    EXPECT_EQ(Alpha(mark.m_dwColor), kMarkAlpha[k]) << k;
  }
  mark.m_fX0 = 1234;
  SetFadeMarkSprite(nullptr, &mark, 8, 0, 0);
  EXPECT_TRUE(mark.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(mark.m_fX0, 1234.0f) << "nothing else changes";

  // The number is not simply a count of marks: 5 shows three, 2 shows two, and 4 shows a single
  // mark with the other cell. Marks run leftwards from x + 312 in steps of 48.
  struct SRating {
    int32_t n;
    bool abShown[3];
    float fFirstX;
    uint32_t dwFirstCell;
  };
  for (const SRating& r : {SRating{5, {true, true, true}, 412, 0}, SRating{4, {true, false, false}, 412, 1},
                           SRating{2, {true, true, false}, 412, 0}}) {
    CPrimSprt marks[4];
    BuildRatingMarks(nullptr, marks, 100, 0, r.n);
    ExpectCell(marks[0], 88, 1, 2, 1, "rating label");
    for (int j = 0; j < 3; ++j) EXPECT_EQ(!marks[1 + j].m_Prim.IsHidden(), r.abShown[j]) << r.n << " mark " << j;
    EXPECT_FLOAT_EQ(marks[1].m_fX0, r.fFirstX);
    ExpectCell(marks[1], 57, 2, 1, r.dwFirstCell, "rating " + std::to_string(r.n));
    if (r.abShown[1]) {
      EXPECT_FLOAT_EQ(marks[2].m_fX0, r.fFirstX - 48.0f);
    }
  }
  CPrimSprt none[4];
  // At zero the label is hidden along with the marks.
  BuildRatingMarks(nullptr, none, 0, 0, 0);
  for (const CPrimSprt& s : none) EXPECT_TRUE(s.m_Prim.IsHidden());

  CPrimSprt plate[3];
  // The right piece is 24 wide and straddles the plate's right edge at 300. The height comes from
  // the atlas entry, so it depends on the style index in the last argument.
  LayoutPlate3Sprites(plate, 100, 10, 200, 0);
  ExpectRect(plate[1], 100, 10, 288, 10.0f + g_UiAtlas[124].wHeight, "d = W - 12");
  ExpectRect(plate[2], 288, 10, 312, 10.0f + g_UiAtlas[124].wHeight, "right piece");
  SetPlate3Textures(nullptr, plate, 3);
  // Style n uses entry 124 + n. The middle piece starts 24 texels into the entry.
  const S_UI_ATLAS_ENTRY& e = g_UiAtlas[127];
  EXPECT_FLOAT_EQ(plate[1].m_fU0, static_cast<float>(e.wX + 24) / e.wPageWidth);
  for (int32_t nBad : {-1, 6}) {
    CPrimSprt bad[3];
    SetPlate3Textures(nullptr, bad, nBad);
    for (const CPrimSprt& s : bad) EXPECT_TRUE(s.m_Prim.IsHidden()) << nBad;
    CPrimSprt bad2[3];
    LayoutPlate3Sprites(bad2, 0, 0, 10, nBad);
    for (const CPrimSprt& s : bad2) EXPECT_TRUE(s.m_Prim.IsHidden()) << nBad;
  }
}

TEST(WindowFrames, FrameHighlightSoftBoxesAndMessageBox) {
  CPrimSprt frame[18];
  // The first nine sprites are the frame and the last nine its highlight. The marker shows that
  // building without the highlight leaves their geometry alone.
  for (int i = 9; i < 18; ++i) frame[i].m_fX0 = 777;
  BuildWindowFrameSprites(nullptr, frame, 100, 100, 200, 40, false, 15);
  for (int i = 9; i < 18; ++i) {
    EXPECT_TRUE(frame[i].m_Prim.IsHidden());
    EXPECT_FLOAT_EQ(frame[i].m_fX0, 777.0f) << "hidden but untouched";
  }
  // The given rectangle is the inside of the frame: corners of 28 units lie around it, so the
  // first starts at 100 - 28 = 72.
  ExpectRect(frame[0], 72, 72, 100, 100, "top-left");
  ExpectRect(frame[8], 300, 140, 328, 168, "bottom-right");
  // The height of 40 over 8 units per repeat gives 5.
  EXPECT_FLOAT_EQ(frame[4].m_fV1, 5.0f) << "centre repeats every 8 units";
  EXPECT_FLOAT_EQ(frame[0].m_fU0, 960.0f / 1024.0f);
  EXPECT_FLOAT_EQ(frame[6].m_fV0, 1476.0f / 2048.0f);
  struct SCase {
    uint32_t dwCounter, dwAlpha;
  };
  for (const SCase& c : {SCase{0, 160}, SCase{30, 160}, SCase{60, 160}, SCase{15, 208}, SCase{45, 112}}) {
    // The highlight is still hidden from the build above, so this call must show it again. It
    // pulses with the same alphas as the pulse bar.
    BuildWindowFrameSprites(nullptr, frame, 100, 100, 200, 40, true, c.dwCounter);
    for (int i = 9; i < 18; ++i) {
      EXPECT_FALSE(frame[i].m_Prim.IsHidden());
      EXPECT_EQ(Alpha(frame[i].m_dwColor), c.dwAlpha) << c.dwCounter;
    }
  }
  EXPECT_FLOAT_EQ(frame[13].m_fU0, 94.0f / 1024.0f) << "highlight centre strip";
  EXPECT_FLOAT_EQ(frame[13].m_fV0, 2002.0f / 2048.0f);
  HideFrame9Quads(frame);
  for (const CPrimSprt& s : frame) EXPECT_TRUE(s.m_Prim.IsHidden());

  CPrimQuad box[9];
  // The last two arguments are the widths of the soft side and top edges. With sides of 0 the left
  // pieces collapse, yet their outer corners must still be transparent.
  BuildSoftBoxQuads(nullptr, box, 0, 0, 100, 20, 0, 10);
  EXPECT_FLOAT_EQ(box[4].m_afUV[7], 2.5f) << "first look repeats its middle";
  // The top row ends and the bottom row starts at half the texture's height, so the middle row
  // joins both without a seam.
  EXPECT_FLOAT_EQ(box[0].m_afUV[7], 0.5f);
  EXPECT_FLOAT_EQ(box[6].m_afUV[1], 0.5f);
  EXPECT_FLOAT_EQ(box[3].m_afPos[0], box[3].m_afPos[2]) << "a = 0: zero-width left pieces";
  EXPECT_EQ(box[3].m_adwColor[0], 0x00FFFFFFu);
  EXPECT_EQ(box[5].m_adwColor[3], 0x00FFFFFFu);
  BuildSoftBoxQuadsAlt(nullptr, box, 0, 0, 100, 20, 0, 10);
  EXPECT_FLOAT_EQ(box[4].m_afUV[7], 1.0f) << "second look stretches it";

  CPrimSprt box11[11];
  BuildMessageBoxFrame(nullptr, box11, 10, 20, 100, 50);
  // The backdrop reaches 19 units past the box on each side, which makes it 138 x 88. It repeats
  // every 64 units: 138 / 64 = 2.15625 and 88 / 64 = 1.375.
  ExpectRect(box11[0], -9, 1, 129, 89, "backdrop");
  EXPECT_FLOAT_EQ(box11[0].m_fU1, 2.15625f);
  EXPECT_FLOAT_EQ(box11[0].m_fV1, 1.375f);
  ExpectRect(box11[3], 110, -4, 142, 20, "top-right is 32 wide");
  ExpectRect(box11[8], 110, 70, 142, 102, "bottom-right");
  ExpectRect(box11[9], -5, 5, 67, 85, "ornament");
  // The second ornament mirrors the first about the box's centre line at x = 60: -5 becomes 125
  // and 67 becomes 53. Its rectangle keeps its left edge first, and the UVs alone turn the
  // picture.
  ExpectRect(box11[10], 53, 5, 125, 85, "turned ornament");
  EXPECT_FLOAT_EQ(box11[10].m_fU0, 400.0f / 1024.0f) << "UVs swapped";
  EXPECT_FLOAT_EQ(box11[10].m_fV1, 1952.0f / 2048.0f);
}

TEST(IconSetters, HideRulesCellsSizesAndCounters) {
  // Indices from 60 up fall back to cell 56, except 72, which hides the icon as a negative index
  // does.
  struct SCase {
    int32_t k;
    bool bHidden;
    uint32_t dwCell;
  };
  for (const SCase& c : {SCase{72, true, 0}, SCase{71, false, 56}, SCase{60, false, 56}, SCase{59, false, 59},
                         SCase{0, false, 0}, SCase{-1, true, 0}, SCase{100, false, 56}}) {
    CPrimSprt s;
    // The flag starts as the opposite of the expected result, so both showing and hiding have to
    // be written by the setter.
    s.m_Prim.SetHidden(!c.bHidden);
    SetIconSprite8x8(nullptr, &s, c.k, 10, 20, 64, 64, 0x40);
    EXPECT_EQ(s.m_Prim.IsHidden(), c.bHidden) << c.k;
    if (!c.bHidden) {
      ExpectCell(s, 138, 8, 8, c.dwCell, "8x8 " + std::to_string(c.k));
      EXPECT_EQ(Alpha(s.m_dwColor), 0x40u);
      ExpectRect(s, 10, 20, 74, 84, "size argument");
    }
  }
  CPrimSprt chara;
  SetCharaIconSprite(nullptr, &chara, 40, 100, 0, 64, 22);
  ExpectCell(chara, 144, 4, 11, 40, "chara 40: row 10, column 0");
  ExpectRect(chara, 84, 0, 148, 22, "16 units left");
  // The 4 x 11 grid has 44 cells, but the accepted indices already end at 40.
  SetCharaIconSprite(nullptr, &chara, 41, 100, 0, 64, 22);
  EXPECT_TRUE(chara.m_Prim.IsHidden());

  CPrimSprt badge;
  SetBadgeSprite1x5(nullptr, &badge, 2, 0, 0, false);
  EXPECT_EQ(badge.m_Prim.GetCombineMode(), 4u);
  ExpectRect(badge, 0, 0, 108, 40, "fixed size");
  SetBadgeSprite1x5(nullptr, &badge, 2, 0, 0, true);
  EXPECT_EQ(badge.m_Prim.GetCombineMode(), 0u);
  for (int32_t k : {5, 6, -3}) {
    SetBadgeSprite1x5(nullptr, &badge, k, 0, 0, true);
    EXPECT_TRUE(badge.m_Prim.IsHidden()) << k;
  }
  CPrimSprt label;
  SetLabelSprite1x2(nullptr, &label, 2, 0, 0);
  EXPECT_TRUE(label.m_Prim.IsHidden()) << "outside its 1 x 2 grid";
  CPrimSprt tag;
  SetTagSprite(nullptr, &tag, 99, 5, 5);
  EXPECT_FALSE(tag.m_Prim.IsHidden()) << "a whole entry takes no cell";
  ExpectRect(tag, 5, 5, 77, 37, "tag");
  CPrimSprt sheet;
  // The index is checked against the end of the atlas: 177 is still accepted, 178 is not.
  SetSheetSpriteRect(nullptr, &sheet, 178, 0, 0, 1, 1);
  EXPECT_TRUE(sheet.m_Prim.IsHidden());
  SetSheetSpriteRect(nullptr, &sheet, 177, 0, 0, 10, 12);
  EXPECT_FALSE(sheet.m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(sheet.m_fY1, 12.0f);

  // Eight cells last two frames each, so counter 15 shows cell 7. From 16 on the glint rests at
  // cell 0 until the cycle of 180 starts over.
  for (uint32_t dwCounter = 0; dwCounter <= 181; ++dwCounter) {
    CPrimSprt glint;
    SetGlintSpriteA(nullptr, &glint, dwCounter, 0, 0);
    const uint32_t dwCell = dwCounter < 16 ? dwCounter / 2 : (dwCounter >= 180 ? 0 : 0);
    ExpectCell(glint, 74, 1, 8, dwCell, "glint at " + std::to_string(dwCounter));
  }
  CPrimSprt glintB;
  SetGlintSpriteB(nullptr, &glintB, 185, 0, 0);
  // 185 is frame 5 of the second cycle, and 5 / 2 gives cell 2.
  ExpectCell(glintB, 73, 1, 8, 2, "cycle restarted at 180");

  struct SPulse {
    uint32_t dwCounter, dwAlpha;
  };
  for (const SPulse& p : {SPulse{0, 255}, SPulse{60, 255}, SPulse{30, 127}}) {
    CPrimSprt banner;
    SetPulseBannerSprite(nullptr, &banner, p.dwCounter, 0, 0);
    EXPECT_EQ(Alpha(banner.m_dwColor), p.dwAlpha) << p.dwCounter;
  }

  CPrimSprt grid[2];
  BuildIconGridSprites(nullptr, grid, 500, 10, 0, 0);
  EXPECT_TRUE(grid[0].m_Prim.IsHidden());
  EXPECT_TRUE(grid[1].m_Prim.IsHidden());
  BuildIconGridSprites(nullptr, grid, 500, 10, 1, 0);
  ExpectRect(grid[0], 452, 10, 500, 58, "one icon ending at x");
  EXPECT_TRUE(grid[1].m_Prim.IsHidden());
  EXPECT_EQ(grid[0].m_dwColor, 0xFFFFFFFFu);
  // A value of 0 hides both icons, 1 shows the first alone and 2 adds the second, darkened to
  // A0A0A0.
  BuildIconGridSprites(nullptr, grid, 500, 10, 2, 0);
  EXPECT_EQ(grid[1].m_dwColor, 0xFFA0A0A0u);
  EXPECT_EQ(grid[1].m_Prim.GetCombineMode(), 4u);
  EXPECT_FLOAT_EQ(grid[1].m_fU0, 240.0f / 1024.0f);
}

// A message box, a highlighted window frame and a HUD text on a sheet of real pages,
// queued in that order: the flush draws them in that order with their pages.
class UiBuildersDrawTest : public ui_test::UiDeviceTest {
 protected:
  // The queue and the sheet go before the base fixture takes down its own state. The sheet is
  // still null when an early assertion ended the test.
  void TearDown() override {
    CPrimQueue::Destroy();
    if (m_Holder.m_pSheet != nullptr) zeb2::CDX9System::ReleaseResource(m_Holder.m_pSheet);
    GetLinkDataArchive()->Close();
    UiDeviceTest::TearDown();
  }
  CUiCommonResources m_Holder;
};

// The arrays must stay next to each other and in drawing order, because the test queues them as
// one run of sprites.
struct SScreen {
  CPrimSprt aMessageBox[11];
  CPrimSprt aFrame[18];
  CPrimSprt aText[6];
};
// Padding between the arrays would throw off a walk that steps from sprite to sprite; 11 + 18 + 6
// makes the 35.
static_assert(offsetof(SScreen, aText) + sizeof(CPrimSprt) * 6 - offsetof(SScreen, aMessageBox) ==
              PrimRunBytes<CPrimSprt>() * 35);

TEST_F(UiBuildersDrawTest, QueueFlushDrawsTheBuiltPiecesInOrder) {
  CLinkDataWriter writer;
  WriteArchive(writer);
  ASSERT_TRUE(GetLinkDataArchive()->Open());
  // The pieces checked below take their pictures from pages 6, 7 and 28, so the sheet needs at
  // least 29 pages.
  std::vector<std::pair<uint32_t, uint32_t>> pages(29, {2, 2});
  pages[28] = {10, 11};
  const std::vector<uint8_t> texture = tools::BuildGt1gFile(tools::MakeUiPageFile(pages));
  m_Holder.m_pSheet = BuildUiTextureFromMemory(texture.data(), texture.size(), false);
  ASSERT_NE(m_Holder.m_pSheet, nullptr);
  CPrimQueue* pQueue = CPrimQueue::Create();
  ASSERT_NE(pQueue, nullptr);

  SScreen screen;
  BuildMessageBoxFrame(&m_Holder, screen.aMessageBox, 100, 100, 300, 100);
  BuildWindowFrameSprites(&m_Holder, screen.aFrame, 500, 300, 200, 80, true, 15);
  // Five characters with a limit of 6 leave one pad glyph. It is not in the returned count, but it
  // is drawn and counts among the quads below.
  EXPECT_EQ(BuildHudFontText(&m_Holder, &screen.aText[0].m_Prim, "12:34", 6, 0xFFFFFFFFu, 0, false, 50, 600, 20, 30),
            5u);
  EXPECT_EQ(screen.aText[0].m_pTexture, m_Holder.m_pSheet->GetEntry(28));
  EXPECT_EQ(screen.aMessageBox[0].m_pTexture, m_Holder.m_pSheet->GetEntry(6));
  pQueue->AddRange(&screen.aMessageBox[0].m_Prim, sizeof(screen));
  // Cleared after loading and building, so the log holds only the calls the flush makes.
  Log().Clear();
  pQueue->Flush();

  std::vector<const void*> textures;
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::SetTexture)) textures.push_back(r.p[0]);
  // Sprites point at the sheet's entry, while the log records the texture inside it, so the
  // comparison needs this extra step.
  const auto Page = [&](uint32_t n) { return static_cast<const void*>(m_Holder.m_pSheet->GetEntry(n)->pTexture); };
  // Backdrop (6), border (28); frame rows (28, 7, 28) and highlight (28); text (28).
  const std::vector<const void*> expected = {Page(6), Page(28), Page(7), Page(28)};
  // Unbinding calls and repeats of the same page are dropped, so the check does not depend on how
  // the queue splits its batches.
  std::vector<const void*> changes;
  for (const void* p : textures)
    if (p != nullptr && (changes.empty() || changes.back() != p)) changes.push_back(p);
  // This has to stop the test, since the next check reads four elements from the start.
  ASSERT_GE(changes.size(), expected.size());
  EXPECT_EQ(std::vector<const void*>(changes.begin(), changes.begin() + 4), expected);
  EXPECT_EQ(changes.back(), Page(28));
  uint32_t dwQuads = 0;
  // The sixth argument of DrawIndexedPrimitive is the triangle count, and a quad takes two
  // triangles.
  for (const plat::GfxLogRecord& r : Log().Filter(plat::GfxCall::DrawIndexedPrimitive)) dwQuads += r.a[5] / 2;
  EXPECT_EQ(dwQuads, 11u + 18u + 6u) << "every piece drawn, the pad glyph included";
}

}  // namespace
