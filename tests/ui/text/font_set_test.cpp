// The running-text font: loading its packs, measuring and laying out text (wrap, fit,
// alignment, colour and button escapes, fill), escapes cut by the end of the text, the
// shown text of a string, and the name plates.
#include "ui/text/font_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/render/dx9_device_resources.h"
#include "platform/text_cp1251.h"
#include "tests/ui/text/font_set_fixture.h"
#include "ui/draw/ui_atlas.h"

namespace {

using ui_test::FontSetTest;

// Checks text layout by laying short strings into primitives on the stack and comparing corners,
// texture cells and colours with numbers worked out by hand. BuildTextPrims is given neither a
// font set nor a state: it works on the layout state inside the font set that MakeFonts created,
// so a test must make the fonts first and set the state through Style before it lays text. Colour
// and moved origin stay in that state after a call, and Style starts it afresh. The expected
// positions rest on the advances at glyph width 24: A is 23, B and C 21, D 22 and a space 8.
struct SPos {
  float fX, fY;
};

SPos TopLeft(const CPrimSprt& s) { return {s.m_fX0, s.m_fY0}; }
// A quad keeps its corners as x, y pairs, top left first, so the first two floats match a sprite's
// X0 and Y0. With both overloads one check can serve either kind.
SPos TopLeft(const CPrimQuad& q) { return {q.m_afPos[0], q.m_afPos[1]}; }

// The glyph texture is a grid of 16 columns that starts at code 32, the space. 'A' is 65, so 33
// cells in: column 1, row 2, which gives U 0.046875 and V 0.125. The byte must be unsigned, or
// codes above 127 would give negative cells.
float CellU(uint8_t c) { return static_cast<float>((c - 32) % 16) * 0.046875f; }
float CellV(uint8_t c) { return static_cast<float>((c - 32) / 16) * 0.0625f; }

// The text state every layout of these tests starts from.
S_TEXT_LAYOUT& Style(CUiFontSet* pFonts, float fX, float fY, float fW = 24.0f, float fH = 32.0f) {
  // The reference returned is the live state, so a field set through it takes effect at the next
  // layout. Options such as colour or line spacing must be set after this call, because it puts
  // them back to their defaults.
  CUiFontSet::SetTextStyle(&pFonts->m_Text, fX, fY, fW, fH);
  return pFonts->m_Text;
}

TEST_F(FontSetTest, LoadTakesBothPacksAndSetsTheDefaults) {
  // Read before MakeFonts, so the figure must come back only once the font set, the common
  // resources and the queue are all gone. TearDown destroys them again, so Destroy has to accept a
  // second call.
  const uint32_t dwHeap = HeapFreeBytes();
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  EXPECT_EQ(CUiFontSet::Create(), pFonts) << "a second Create makes nothing new";
  ASSERT_NE(pFonts->m_pGlyphPack, nullptr);
  EXPECT_EQ(pFonts->m_pGlyphTexture, pFonts->m_pGlyphPack->GetEntry(0));
  for (uint32_t i = 0; i < kNamePlatePages; ++i) {
    EXPECT_NE(pFonts->m_apNamePlatePage[i], nullptr) << i;
  }
  const S_TEXT_LAYOUT& s = pFonts->m_Text;
  EXPECT_EQ(s.m_nButtonP, 0);
  EXPECT_EQ(s.m_nButtonQ, 1);
  EXPECT_EQ(s.m_fGlyphW, 24.0f);
  EXPECT_EQ(s.m_fGlyphH, 32.0f);
  EXPECT_EQ(s.m_fWrapWidth, 1280.0f);
  EXPECT_EQ(s.m_nAlign, 0);

  CUiFontSet::Destroy();
  EXPECT_EQ(GetUiFontSet(), nullptr);
  CUiCommonResources::Destroy();
  CPrimQueue::Destroy();
  EXPECT_EQ(HeapFreeBytes(), dwHeap) << "everything went back to the heap";
}

TEST_F(FontSetTest, MissingPacksAndPagesLeaveTheirTexturesNullAndTheDefaultsSet) {
  struct SCase {
    bool bGlyphs;
    uint32_t dwPlatePages;
  };
  // One round without the glyph pack, one without the plate pack and one with half the plate
  // pages. With three pages, 0 to 2 are loaded and 3 to 5 stay null.
  for (const SCase& c : {SCase{false, 6}, SCase{true, 0}, SCase{true, 3}}) {
    SCOPED_TRACE(testing::Message() << "glyphs " << c.bGlyphs << ", plate pages " << c.dwPlatePages);
    CUiFontSet* pFonts = MakeFonts(c.bGlyphs, c.dwPlatePages);
    ASSERT_NE(pFonts, nullptr);
    EXPECT_EQ(pFonts->m_Text.m_nButtonQ, 1) << "the defaults hold whatever loads";
    EXPECT_EQ(pFonts->m_Text.m_fWrapWidth, 1280.0f);
    EXPECT_EQ(pFonts->m_pGlyphTexture != nullptr, c.bGlyphs);
    const uint32_t dwPages = c.bGlyphs ? c.dwPlatePages : 0;  // a failed glyph pack stops the load
    for (uint32_t i = 0; i < kNamePlatePages; ++i) {
      EXPECT_EQ(pFonts->m_apNamePlatePage[i] != nullptr, i < dwPages) << "page " << i;
    }
    // Text is still laid out; without the glyph texture its glyphs are hidden.
    CPrimSprt glyphs[2];
    Style(pFonts, 0, 0);
    // The count and the positions do not depend on the texture: both glyphs are laid and B still
    // starts at 23, the advance of A. Only the hidden flag tells the rounds apart.
    EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AB", 2, false), 2u);
    EXPECT_EQ(glyphs[1].m_fX0, 23.0f);
    EXPECT_EQ(glyphs[0].m_Prim.IsHidden(), !c.bGlyphs);
    // A plate on a missing page is hidden.
    CPrimSprt plate;
    pFonts->SetNamePlateSprite(&plate, 395, 0, 0, 100, 20, 0, 255, 0, 0.0f);
    // Plate 395 lies on page 5, the last one, so it shows only when all six pages were loaded.
    EXPECT_EQ(plate.m_Prim.IsHidden(), dwPages < 6);
    // TearDown runs once, after the whole test, so every round has to clear up for itself.
    // Otherwise the next Create would hand back the font set of the round before.
    CUiFontSet::Destroy();
    CUiCommonResources::Destroy();
    CPrimQueue::Destroy();
    GetLinkDataArchive()->Close();
  }
}

TEST_F(FontSetTest, GlyphsFollowTheAdvancesAndLineFeedsInBothKinds) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  // Generic over the array type, so sprites and quads go through the same text and the same
  // expected corners.
  const auto Check = [&](auto& glyphs) {
    Style(pFonts, 100, 50).m_nColour = 3;
    ASSERT_EQ(BuildTextPrims(PrimHeader(&glyphs[0]), "AB\nCD", 8, false), 4u);
    // B starts at 100 + 23, the second line at 50 + 32, and D at 100 + 21. The line feed moves the
    // pen but takes no primitive, so five characters give four glyphs.
    const SPos expected[4] = {{100, 50}, {123, 50}, {100, 82}, {121, 82}};
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(TopLeft(glyphs[i]).fX, expected[i].fX) << i;
      EXPECT_FLOAT_EQ(TopLeft(glyphs[i]).fY, expected[i].fY) << i;
    }
    EXPECT_FLOAT_EQ(pFonts->m_Text.m_fCursorX, 143.0f) << "the pen ends after D (22)";
  };
  CPrimSprt sprites[8];
  Check(sprites);
  EXPECT_EQ(sprites[0].m_pTexture, pFonts->m_pGlyphTexture);
  EXPECT_FLOAT_EQ(sprites[0].m_fU0, CellU('A'));
  EXPECT_FLOAT_EQ(sprites[0].m_fV0, CellV('A'));
  EXPECT_FLOAT_EQ(sprites[0].m_fU1, CellU('A') + 0.046875f);
  EXPECT_FLOAT_EQ(sprites[0].m_fV1, CellV('A') + 0.0625f);
  // The glyph is drawn at the full cell width of 24 although the pen moves on by 23, so
  // neighbouring glyphs overlap by one unit.
  EXPECT_FLOAT_EQ(sprites[0].m_fX1, 124.0f);
  EXPECT_FLOAT_EQ(sprites[0].m_fY1, 82.0f);
  EXPECT_EQ(sprites[0].m_dwColor, 0xff0058d0u);

  CPrimQuad quads[8];
  Check(quads);
  const CPrimQuad& d = quads[3];
  // Corner order is top left, top right, bottom left, bottom right. D starts at 121, 82 and is 24
  // by 32, so it ends at 145, 114.
  const float afPos[8] = {121, 82, 145, 82, 121, 114, 145, 114};
  const float afUV[8] = {CellU('D'), CellV('D'), CellU('D') + 0.046875f, CellV('D'),
                         CellU('D'), CellV('D') + 0.0625f, CellU('D') + 0.046875f, CellV('D') + 0.0625f};
  for (int i = 0; i < 8; ++i) {
    EXPECT_FLOAT_EQ(d.m_afPos[i], afPos[i]) << i;
    EXPECT_FLOAT_EQ(d.m_afUV[i], afUV[i]) << i;
  }
  for (uint32_t dwColour : d.m_adwColor) EXPECT_EQ(dwColour, 0xff0058d0u);

  CPrimLine line;
  // The kind is taken from the primitive's own header. Even with fill asked for, a line is not
  // counted as a glyph.
  EXPECT_EQ(BuildTextPrims(&line.m_Prim, "AB", 1, true), 0u) << "another kind lays nothing";
}

TEST_F(FontSetTest, ColonsGapAndDrawableCodesAreChosen) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  CPrimSprt glyphs[4];
  Style(pFonts, 0, 0);
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "A:B", 4, false), 3u);
  // The colon stands 2 units beyond the 23 that A advances, and B follows 6 units after it.
  EXPECT_FLOAT_EQ(glyphs[1].m_fX0, 25.0f);
  EXPECT_FLOAT_EQ(glyphs[2].m_fX0, 31.0f);

  // Which bytes draw: 168 and 184 do; the rest of 128..191 and the control bytes do not.
  for (int c = 1; c < 256; ++c) {
    // The line feed and the escape byte are commands rather than glyphs. Code 0 is left out as
    // well, since it ends the string.
    if (c == 10 || c == 27) continue;
    const char sz[2] = {static_cast<char>(c), 0};
    Style(pFonts, 0, 0);
    // In code page 1251, 168 and 184 are the letters Ё and ё, and the rest of the Russian alphabet
    // starts at 192. MeasureText must accept the same bytes as BuildTextPrims, or measured and
    // laid widths would part.
    const bool bDraws = (c >= 32 && c <= 127) || c == 168 || c == 184 || c >= 192;
    EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, sz, 1, false), bDraws ? 1u : 0u) << "code " << c;
    EXPECT_EQ(MeasureText(sz, pFonts->m_Text, 24, 32, 0, 1280, nullptr, nullptr), bDraws ? 1u : 0u) << "code " << c;
  }
  Style(pFonts, 0, 0);
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "\xa8\x80\xb8", 4, false), 2u);
  EXPECT_FLOAT_EQ(glyphs[1].m_fX0, 22.0f) << "the skipped byte moves nothing";
  // 184 - 32 is 152, which is column 8, row 9 of the grid.
  EXPECT_FLOAT_EQ(glyphs[1].m_fU0, CellU(184));
  EXPECT_FLOAT_EQ(glyphs[1].m_fV0, CellV(184));
}

TEST_F(FontSetTest, ColourEscapesClampAndRestore) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  struct SCase {
    const char* pszText;
    int32_t nDefault;
    uint32_t dwColour;  // of the glyph laid
  };
  // The escape byte is written in octal because an octal escape ends after three digits. A
  // hexadecimal one would swallow the C and the digit after it.
  const SCase aCases[] = {
      {"\033C9A", 0, 0xffebebebu},       // 9 is taken as 7
      {"\033C/A", 0, 0xff181818u},       // one below '0' is taken as 0
      {"\033C2A", 0, 0xff201cbau},
      {"\033C2\033RA", 5, 0xff008000u},  // back to the default
      {"\033XA", 0, 0xff181818u},        // an unknown letter is skipped
  };
  for (const SCase& c : aCases) {
    CPrimSprt glyph;
    Style(pFonts, 0, 0).m_nDefaultColour = c.nDefault;
    ASSERT_EQ(BuildTextPrims(&glyph.m_Prim, c.pszText, 1, false), 1u) << c.pszText + 1;
    EXPECT_EQ(glyph.m_dwColor, c.dwColour) << c.pszText + 1;
    EXPECT_FLOAT_EQ(glyph.m_fX0, 0.0f) << "escapes take no room";
  }
  CPrimSprt glyph;
  Style(pFonts, 0, 0);
  // No glyph follows the command, yet the colour is kept. A later layout starts in colour 7 unless
  // the style is set again.
  BuildTextPrims(&glyph.m_Prim, "\033C9", 1, false);
  EXPECT_EQ(pFonts->m_Text.m_nColour, 7) << "the last colour stays in the state";
}

TEST_F(FontSetTest, ButtonEscapesDrawAtlasPicturesAtTheirOwnWidth) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  S_TEXT_LAYOUT& s = Style(pFonts, 10, 20, 12, 16);  // half scale: glyphs advance half, buttons do not
  s.m_nButtonP = 3;
  s.m_nButtonQ = 13;
  s.m_nShadow = 1;
  s.m_fDepth = 1.0f;
  CPrimSprt prims[8];
  // A, button 0, button P (3), button Q (13) for any letter after P, then a digit and a
  // state button outside the table, which show nothing.
  ASSERT_EQ(BuildTextPrims(&prims[0].m_Prim, "A\033PA\033PP\033PZ\033P5B", 8, false), 5u);
  // At half scale A advances 11.5, so the first button starts at 21.5. The buttons keep their
  // widths of 32, 62 and 48, 142 together, which puts B at 163.5.
  const float fAfterA = 10 + 23 * 0.5f;
  struct SButton {
    uint32_t dwEntry;
    float fX, fW;
  };
  const SButton aButtons[3] = {{34, fAfterA, 32}, {41, fAfterA + 32, 62}, {49, fAfterA + 94, 48}};
  for (int i = 0; i < 3; ++i) {
    const CPrimSprt& b = prims[1 + i];
    EXPECT_FLOAT_EQ(b.m_fX0, aButtons[i].fX) << i;
    EXPECT_FLOAT_EQ(b.m_fX1, aButtons[i].fX + aButtons[i].fW) << i;
    EXPECT_FLOAT_EQ(b.m_fY1 - b.m_fY0, 16.0f) << "as high as the glyph";
    float afUV[4];
    GetAtlasEntryUV(g_UiAtlas[aButtons[i].dwEntry], afUV);
    EXPECT_FLOAT_EQ(b.m_fU0, afUV[0]) << i;
    EXPECT_FLOAT_EQ(b.m_fV1, afUV[3]) << i;
    // Button pictures come from the common UI sheet, not the glyph pack, so one run of text can
    // mix two textures.
    EXPECT_EQ(b.m_pTexture, GetAtlasPageTexture(g_UiAtlas[aButtons[i].dwEntry], GetUiSheet(GetUiCommonResources())));
    EXPECT_EQ(b.m_dwColor, 0xffffffffu);
    EXPECT_EQ(b.m_Prim.GetShadow(), 0u) << "buttons draw without shadow";
  }
  EXPECT_FLOAT_EQ(prims[4].m_fX0, fAfterA + 142) << "B right after the last button";
  EXPECT_EQ(prims[4].m_Prim.GetShadow(), 1u);
  EXPECT_FLOAT_EQ(prims[4].m_fDepth, 1.0f - 0.0001f) << "a sprite never lies at depth 1.0";
  float fWidth = 0;
  EXPECT_EQ(MeasureText("A\033PA\033PP\033PZ\033P5B", s, 12, 16, 0, 1280, &fWidth, nullptr), 5u);
  // 11.5 for A, 142 for the buttons and 10.5 for B make 164. The digit after P adds neither width
  // nor count.
  EXPECT_FLOAT_EQ(fWidth, 23 * 0.5f + 142 + 21 * 0.5f);

  CPrimQuad quad;
  Style(pFonts, 0, 0).m_fDepth = 1.0f;
  ASSERT_EQ(BuildTextPrims(&quad.m_Prim, "\033PB", 1, false), 1u);
  // Index 6 is the x of the bottom right corner, so the button is 32 wide, starting at 0.
  EXPECT_FLOAT_EQ(quad.m_afPos[3 * 2], 32.0f);
  EXPECT_FLOAT_EQ(quad.m_fDepth, 1.0f) << "quads keep their depth";
}

TEST_F(FontSetTest, WrapBreaksAtSpacesAndInsideWordsTooWideForTheLine) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  CPrimSprt glyphs[8];
  // "AA AA" on a 60-unit line: the space fits and is laid (a blank glyph), the second
  // word does not and starts the next line, spacing below the first.
  S_TEXT_LAYOUT& s = Style(pFonts, 0, 0);
  s.m_fWrapWidth = 60;
  s.m_fLineSpacing = 4;
  // The first word takes 46 and the space brings the pen to 54, within 60. The second word would
  // end at 100, so it moves down by 32 + 4. The space still counts: five glyphs, a width of 54 and
  // a height of 32 + 4 + 32 = 68.
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AA AA", 8, false), 5u);
  EXPECT_FLOAT_EQ(glyphs[2].m_fX0, 46.0f);
  EXPECT_FLOAT_EQ(glyphs[3].m_fX0, 0.0f);
  EXPECT_FLOAT_EQ(glyphs[3].m_fY0, 36.0f);
  float fWidth = 0, fHeight = 0;
  EXPECT_EQ(MeasureText("AA AA", s, 24, 32, 4, 60, &fWidth, &fHeight), 5u);
  EXPECT_FLOAT_EQ(fWidth, 54.0f);
  EXPECT_FLOAT_EQ(fHeight, 68.0f);
  // On a 50-unit line the space itself does not fit: the line breaks there and the
  // space is passed over.
  s = Style(pFonts, 0, 0);
  s.m_fWrapWidth = 50;
  // 46 + 8 is 54, past the limit of 50, so the space is dropped and four glyphs remain. The second
  // line at 32 rather than 36 shows that Style also cleared the line spacing.
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AA AA", 8, false), 4u);
  EXPECT_FLOAT_EQ(glyphs[2].m_fX0, 0.0f);
  EXPECT_FLOAT_EQ(glyphs[2].m_fY0, 32.0f);
  EXPECT_EQ(MeasureText("AA AA", s, 24, 32, 0, 50, &fWidth, &fHeight), 4u);
  EXPECT_FLOAT_EQ(fWidth, 46.0f);
  EXPECT_FLOAT_EQ(fHeight, 64.0f);

  // A word wider than the line breaks before each glyph until the rest fits.
  s = Style(pFonts, 0, 0);
  s.m_fWrapWidth = 50;
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AAAA", 8, false), 4u);
  // Before each glyph the rest of the word is measured from the pen. 92 does not fit in 50, so
  // even the first glyph moves down and leaves line one empty. 23 + 69 and 23 + 46 do not fit
  // either, but at the start of the fourth line the last two take 46 and stay together. The height
  // of 128 counts the empty line.
  const SPos expected[4] = {{0, 32}, {0, 64}, {0, 96}, {23, 96}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(glyphs[i].m_fX0, expected[i].fX) << i;
    EXPECT_FLOAT_EQ(glyphs[i].m_fY0, expected[i].fY) << i;
  }
  EXPECT_EQ(MeasureText("AAAA", s, 24, 32, 0, 50, &fWidth, &fHeight), 4u);
  EXPECT_FLOAT_EQ(fWidth, 46.0f);
  EXPECT_FLOAT_EQ(fHeight, 128.0f);

  // A line feed skips one space after it.
  Style(pFonts, 0, 0);
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "A\n  B", 8, false), 3u);
  EXPECT_FLOAT_EQ(glyphs[1].m_fX0, 0.0f) << "the first space after the line feed is skipped";
  EXPECT_FLOAT_EQ(glyphs[2].m_fX0, 8.0f);
}

TEST_F(FontSetTest, FitSqueezesOnlyTheWidthAndAlignmentMovesTheOriginEachCall) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  CPrimSprt glyphs[4];
  S_TEXT_LAYOUT& s = Style(pFonts, 0, 0);
  s.m_fFitWidth = 22;  // "AB" measures 44
  // The scale is 22 / 44 = 0.5, so the glyph width falls from 24 to 12 and the advance of A to
  // 11.5.
  ASSERT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AB", 4, false), 2u);
  EXPECT_FLOAT_EQ(s.m_fCurGlyphW, 12.0f);
  EXPECT_FLOAT_EQ(s.m_fCurGlyphH, 32.0f);
  EXPECT_FLOAT_EQ(s.m_fScale, 0.5f);
  EXPECT_FLOAT_EQ(glyphs[1].m_fX0, 11.5f);
  EXPECT_FLOAT_EQ(glyphs[1].m_fY1 - glyphs[1].m_fY0, 32.0f);
  EXPECT_FLOAT_EQ(glyphs[1].m_fX1 - glyphs[1].m_fX0, 12.0f);
  s.m_fFitWidth = 100;
  // Laid without a new Style: the current width is worked out again from the style's 24, not from
  // the 12 the last call left.
  BuildTextPrims(&glyphs[0].m_Prim, "AB", 4, false);
  EXPECT_FLOAT_EQ(s.m_fCurGlyphW, 24.0f) << "a narrower text is unchanged";

  s = Style(pFonts, 200, 0);
  s.m_nAlign = 1;
  BuildTextPrims(&glyphs[0].m_Prim, "AB", 4, false);
  // Centring takes half of the 44 units from the origin: 200 - 22 = 178. Code that lays text each
  // frame must therefore set the origin again every time, or the text creeps left.
  EXPECT_FLOAT_EQ(glyphs[0].m_fX0, 178.0f);
  EXPECT_FLOAT_EQ(s.m_fOriginX, 178.0f) << "the moved origin stays in the state";
  BuildTextPrims(&glyphs[0].m_Prim, "AB", 4, false);
  EXPECT_FLOAT_EQ(s.m_fOriginX, 156.0f) << "a second call moves it again";
  s = Style(pFonts, 200, 0);
  s.m_nAlign = 2;
  BuildTextPrims(&glyphs[0].m_Prim, "AB", 4, false);
  // The origin moves to 200 - 44 = 156, B starts at 179, and its advance of 21 ends at 200.
  EXPECT_FLOAT_EQ(glyphs[1].m_fX0 + 21.0f, 200.0f) << "right-aligned text ends at the origin";
}

TEST_F(FontSetTest, CapacityCutsTheTextAndFillPadsWithBlankGlyphs) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  CPrimSprt glyphs[5];
  // No layout here gives a negative x, so -1 marks a primitive that was not written.
  for (CPrimSprt& g : glyphs) g.m_fX0 = -1.0f;
  Style(pFonts, 0, 0);
  EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "ABCDEF", 3, false), 3u);
  EXPECT_EQ(glyphs[3].m_fX0, -1.0f) << "nothing past the capacity";

  S_TEXT_LAYOUT& s = Style(pFonts, 40, 10);
  s.m_nShadow = 2;
  // The result counts only glyphs of the text. All five primitives are written as blanks, yet 0 is
  // returned.
  EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "", 5, true), 0u);
  for (const CPrimSprt& g : glyphs) {
    EXPECT_FLOAT_EQ(g.m_fX0, 40.0f);
    EXPECT_FLOAT_EQ(g.m_fU0, 0.0f) << "cell 0, the space";
    EXPECT_FLOAT_EQ(g.m_fV0, 0.0f);
    EXPECT_EQ(g.m_Prim.GetShadow(), 0u);
  }
  // A caller that fills and wants a shadow on the next text has to set it again.
  EXPECT_EQ(s.m_nShadow, 0) << "fill clears the state's shadow";
  Style(pFonts, 0, 0);
  EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AB", 5, true), 2u);
  EXPECT_FLOAT_EQ(glyphs[2].m_fX0, 44.0f) << "the fill sits at the final pen";

  for (CPrimSprt& g : glyphs) g.m_fX0 = -1.0f;
  Style(pFonts, 0, 0);
  // Fill must respect the capacity too, so with 0 not even the first primitive is touched.
  EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, "AB", 0, true), 0u);
  EXPECT_EQ(glyphs[0].m_fX0, -1.0f) << "a capacity of 0 lays nothing";
}

// Each text is copied into a block of exactly its size, so a read past the terminator
// shows under AddressSanitizer.
TEST_F(FontSetTest, EscapesCutByTheEndOfTheTextEndTheLayout) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  for (const char* pszText : {"AB\033", "AB\033C", "AB\033P", "AB\033R", "AB\033C5"}) {
    // The extra 1 takes in the terminator, so the block ends right behind it.
    const std::vector<char> text(pszText, pszText + std::strlen(pszText) + 1);
    CPrimSprt glyphs[8];
    Style(pFonts, 0, 0);
    EXPECT_EQ(BuildTextPrims(&glyphs[0].m_Prim, text.data(), 8, true), 2u) << pszText + 2;
    float fWidth = 0;
    // "AB" measures 44, more than the wrap width of 40, so the line breaking also has to cope with
    // the cut command.
    EXPECT_EQ(MeasureText(text.data(), pFonts->m_Text, 24, 32, 0, 40, &fWidth, nullptr), 2u) << pszText + 2;
  }
}

// What a text shows, as the run's log writes it: the layout's commands resolved the
// way the layout resolves them.
TEST(ShownTextTest, CommandsResolveAsTheLayoutResolvesThem) {
  using namespace plat::literals;
  // Resolving commands needs only a string and a state, so no device, archive or font set is made.
  // The two button numbers decide what P and the letters after it name.
  S_TEXT_LAYOUT state;
  state.m_nButtonP = 3;
  state.m_nButtonQ = 13;
  // The font's codes are single bytes of code page 1251, so the literals are converted before they
  // are compared byte by byte.
  constexpr auto kLeft = "Осталось: "_cp1251;
  constexpr auto kBattle = "Битва"_cp1251;
  const std::string sLeft(kLeft.view()), sBattle(kBattle.view());
  struct SCase {
    std::string sText, sShown;
  };
  const SCase aCases[] = {
      {sLeft + "\033C1" "3\033R" + sBattle, sLeft + "3" + sBattle},  // a count in colour 1
      {"\033C9A\033C/B\033RC", "ABC"},
      {"A\033PA\033PP\033PZ\033P5B", "A[button 0][button 3][button 13]B"},  // outside the table: nothing
      {"\033XAB", "AB"},                                                     // an unknown letter is skipped
      {"one\ntwo\r\x01\x98", "one two"},                                      // bytes without a glyph
      {"AB\033", "AB"},
      {"AB\033C", "AB"},
      {"AB\033P", "AB"},
  };
  // A line feed comes out as a space, while colour commands and bytes without a glyph leave
  // nothing behind.
  for (const SCase& c : aCases) EXPECT_EQ(GetShownText(c.sText.c_str(), state), c.sShown) << c.sText;
  EXPECT_EQ(GetShownText(nullptr, state), "");
}

TEST_F(FontSetTest, NamePlatesLieOnTheirPagesCells) {
  CUiFontSet* pFonts = MakeFonts();
  ASSERT_NE(pFonts, nullptr);
  struct SCase {
    int32_t nPlate;
    uint32_t dwPage, dwColumn, dwRow;
    float fCellU;
  };
  // Pages 0 to 4 hold 5 columns by 16 rows, 80 plates each, numbered along the rows: 331 is 11
  // cells into page 4, so column 1, row 2. Plate 332 starts page 5, which has 4 wider columns: 395
  // is 63 cells in, column 3, row 15.
  const SCase aCases[] = {
      {0, 0, 0, 0, 0.1953125f},   {79, 0, 4, 15, 0.1953125f}, {80, 1, 0, 0, 0.1953125f},
      {331, 4, 1, 2, 0.1953125f}, {332, 5, 0, 0, 0.25f},      {395, 5, 3, 15, 0.25f},
  };
  for (const SCase& c : aCases) {
    CPrimSprt plate;
    // Hidden beforehand, to prove that setting a valid plate shows the sprite again.
    plate.m_Prim.SetHidden(true);
    pFonts->SetNamePlateSprite(&plate, c.nPlate, 10, 20, 100, 16, 9, 0x80, 2, 1.0f);
    EXPECT_FALSE(plate.m_Prim.IsHidden()) << c.nPlate;
    EXPECT_EQ(plate.m_pTexture, pFonts->m_apNamePlatePage[c.dwPage]) << c.nPlate;
    EXPECT_FLOAT_EQ(plate.m_fU0, static_cast<float>(c.dwColumn) * c.fCellU) << c.nPlate;
    EXPECT_FLOAT_EQ(plate.m_fU1 - plate.m_fU0, c.fCellU) << c.nPlate;
    EXPECT_FLOAT_EQ(plate.m_fV0, static_cast<float>(c.dwRow) * 0.0625f) << c.nPlate;
    EXPECT_FLOAT_EQ(plate.m_fX1, 110.0f);
    EXPECT_FLOAT_EQ(plate.m_fY1, 36.0f);
    // A plate's colour number is not limited to 7 as the colour escape is: 9 has a colour of its
    // own here.
    EXPECT_EQ(plate.m_dwColor, 0x80ffd0d0u) << "colour 9 with the alpha byte replaced";
    EXPECT_EQ(plate.m_Prim.GetShadow(), 2u);
    EXPECT_FLOAT_EQ(plate.m_fDepth, 1.0f - 0.0001f);
  }
  // 396 is the first number past the last plate. Numbers outside 0 to 395 must hide the sprite
  // instead of reaching for a page that does not exist.
  for (int32_t nPlate : {396, -1, 100000}) {
    CPrimSprt plate;
    pFonts->SetNamePlateSprite(&plate, nPlate, 0, 0, 1, 1, 0, 255, 0, 0.0f);
    EXPECT_TRUE(plate.m_Prim.IsHidden()) << nPlate;
  }
}

}  // namespace
