#include "ui/draw/ui_atlas.h"

#include <gtest/gtest.h>

#include <array>

#include "tests/engine/render/test_device_fixture.h"
#include "ui/draw/prim.h"

namespace {

// Entry 76 (the HUD font sheet): page 28 at (480, 1184), 512 x 192 on 1024 x 2048.
// Its UVs are exact in binary, so every expectation below is an exact value.
const S_UI_ATLAS_ENTRY& FontSheet() { return g_UiAtlas[76]; }

TEST(UiAtlasTable, IdsMatchIndicesAndEveryRectangleLiesInItsPage) {
  for (uint32_t i = 0; i < kUiAtlasEntryCount; ++i) {
    const S_UI_ATLAS_ENTRY& e = g_UiAtlas[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(e.wId, i);
    EXPECT_LE(e.wPage, 38);
    ASSERT_GT(e.wPageWidth, 0);
    ASSERT_GT(e.wPageHeight, 0);
    EXPECT_LE(e.wX + e.wWidth, e.wPageWidth);
    EXPECT_LE(e.wY + e.wHeight, e.wPageHeight);
  }
}

TEST(UiAtlasTable, RowsFixedByTheSheetLayout) {
  const S_UI_ATLAS_ENTRY font = g_UiAtlas[76];
  EXPECT_EQ((std::array<int, 8>{font.wPage, font.wId, font.wX, font.wY, font.wWidth, font.wHeight, font.wPageWidth,
                                 font.wPageHeight}),
            (std::array<int, 8>{28, 76, 480, 1184, 512, 192, 1024, 2048}));
  const S_UI_ATLAS_ENTRY numbers = g_UiAtlas[77];
  EXPECT_EQ((std::array<int, 8>{numbers.wPage, numbers.wId, numbers.wX, numbers.wY, numbers.wWidth, numbers.wHeight,
                                 numbers.wPageWidth, numbers.wPageHeight}),
            (std::array<int, 8>{28, 77, 0, 1636, 256, 128, 1024, 2048}));
  for (uint32_t i = 0; i < 24; ++i) EXPECT_EQ(g_UiAtlas[i].wPage, i) << i;  // a page of its own each
  for (uint32_t i = 30; i <= 74; ++i) {
    EXPECT_EQ(g_UiAtlas[i].wPage, 26) << i;
    EXPECT_EQ(g_UiAtlas[i].wPageWidth, 1024) << i;
    EXPECT_EQ(g_UiAtlas[i].wPageHeight, 1024) << i;
  }
  for (uint32_t i = 76; i <= 137; ++i) {
    EXPECT_EQ(g_UiAtlas[i].wPage, 28) << i;
    EXPECT_EQ(g_UiAtlas[i].wPageWidth, 1024) << i;
    EXPECT_EQ(g_UiAtlas[i].wPageHeight, 2048) << i;
  }
  struct Group {
    uint32_t uFirst, uLast, uPage, uWidth, uHeight;
  };
  for (const Group& g : {Group{146, 162, 35, 320, 120}, Group{168, 175, 37, 256, 256}, Group{176, 177, 38, 256, 256}}) {
    for (uint32_t i = g.uFirst; i <= g.uLast; ++i) {
      EXPECT_EQ(g_UiAtlas[i].wPage, g.uPage) << i;
      EXPECT_EQ(g_UiAtlas[i].wWidth, g.uWidth) << i;
      EXPECT_EQ(g_UiAtlas[i].wHeight, g.uHeight) << i;
    }
  }
}

TEST(UiAtlasCells, CellOriginAndSizeFollowTheGrid) {
  // A 100 x 30 entry at (10, 20) on a 200 x 100 page split 3 x 2: cells of 33 x 15
  // texels; the remainder column (99..100) lies outside every cell.
  const S_UI_ATLAS_ENTRY e{0, 0, 10, 20, 100, 30, 200, 100};
  struct Case {
    uint32_t k;
    double dU, dV;
  };
  for (const Case& c : {Case{0, 10.0 / 200, 20.0 / 100}, Case{2, (10.0 + 66) / 200, 20.0 / 100},
                        Case{4, (10.0 + 33) / 200, (20.0 + 15) / 100},
                        // Beyond the grid: runs off the bottom of the entry.
                        Case{6, 10.0 / 200, (20.0 + 30) / 100}}) {
    float origin[2], size[2];
    GetAtlasCellUV(e, origin, size, 3, 2, c.k);
    EXPECT_FLOAT_EQ(origin[0], static_cast<float>(c.dU)) << c.k;
    EXPECT_FLOAT_EQ(origin[1], static_cast<float>(c.dV)) << c.k;
    EXPECT_FLOAT_EQ(size[0], static_cast<float>(33.0 / 200)) << c.k;
    EXPECT_FLOAT_EQ(size[1], static_cast<float>(15.0 / 100)) << c.k;
  }
  // A zero column or row count is one cell wide instead of a division fault.
  float origin[2], size[2];
  GetAtlasCellUV(e, origin, size, 0, 0, 0);
  EXPECT_FLOAT_EQ(size[0], 0.5f);
  EXPECT_FLOAT_EQ(size[1], 0.3f);
}

// A sprite or quad whose every field is set to a marker, so a setter that touches what
// it must not shows up.
CPrimSprt MarkedSprite() {
  CPrimSprt s;
  s.m_Prim.SetShadow(2);
  s.m_Prim.SetBlendIndex(1);
  s.m_dwColor = 0x80402010u;
  s.m_fX0 = 1, s.m_fY0 = 2, s.m_fX1 = 3, s.m_fY1 = 4;
  s.m_fDepth = 0.25f;
  return s;
}

void ExpectSpriteUntouchedBesideUV(const CPrimSprt& s, bool bPlaced) {
  const CPrimSprt ref = MarkedSprite();
  EXPECT_EQ(s.m_Prim.m_dwFlags, ref.m_Prim.m_dwFlags);
  EXPECT_EQ(s.m_dwColor, ref.m_dwColor);
  EXPECT_EQ(s.m_fDepth, ref.m_fDepth);
  if (!bPlaced) {
    EXPECT_EQ(s.m_fX0, ref.m_fX0);
    EXPECT_EQ(s.m_fY0, ref.m_fY0);
    EXPECT_EQ(s.m_fX1, ref.m_fX1);
    EXPECT_EQ(s.m_fY1, ref.m_fY1);
  }
}

void ExpectSpriteUV(const CPrimSprt& s, float fL, float fT, float fR, float fB) {
  EXPECT_EQ(s.m_fU0, fL);
  EXPECT_EQ(s.m_fV0, fT);
  EXPECT_EQ(s.m_fU1, fR);
  EXPECT_EQ(s.m_fV1, fB);
}

class UiAtlasSetters : public zeb2::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    m_pPack = m_pDevice->CreateTexContext(39, 39, 0);
    ASSERT_NE(m_pPack, nullptr);
    ASSERT_NE(Page(28), nullptr);
    ASSERT_NE(Page(1), Page(28));
  }
  void TearDown() override {
    if (m_pPack != nullptr) m_pPack->Release();
    DeviceTest::TearDown();
  }
  const zeb2::S_DX9_GD_TEX_CTX* Page(uint32_t u) const { return m_pPack->GetEntry(u); }

  zeb2::CDX9TexContext* m_pPack = nullptr;
};

TEST_F(UiAtlasSetters, SpriteSettersSetTextureAndUVsOnly) {
  // UV only: the texture stays.
  CPrimSprt s = MarkedSprite();
  s.m_pTexture = Page(3);
  SetSpriteAtlasUV(FontSheet(), &s);
  EXPECT_EQ(s.m_pTexture, Page(3));
  ExpectSpriteUV(s, 0.46875f, 0.578125f, 0.96875f, 0.671875f);
  ExpectSpriteUntouchedBesideUV(s, false);

  s = MarkedSprite();
  SetSpriteAtlasEntry(FontSheet(), &s, m_pPack);
  EXPECT_EQ(s.m_pTexture, Page(28));
  ExpectSpriteUV(s, 0.46875f, 0.578125f, 0.96875f, 0.671875f);
  ExpectSpriteUntouchedBesideUV(s, false);

  // Cell 5 of a 4 x 3 grid: 128 x 64 texels, column 1, row 1.
  s = MarkedSprite();
  s.m_pTexture = Page(3);
  SetSpriteAtlasCellUV(FontSheet(), &s, 4, 3, 5);
  EXPECT_EQ(s.m_pTexture, Page(3));
  ExpectSpriteUV(s, 608.0f / 1024, 1248.0f / 2048, 736.0f / 1024, 1312.0f / 2048);
  ExpectSpriteUntouchedBesideUV(s, false);

  s = MarkedSprite();
  SetSpriteAtlasCell(FontSheet(), &s, m_pPack, 4, 3, 5);
  EXPECT_EQ(s.m_pTexture, Page(28));
  ExpectSpriteUV(s, 608.0f / 1024, 1248.0f / 2048, 736.0f / 1024, 1312.0f / 2048);
  ExpectSpriteUntouchedBesideUV(s, false);
}

TEST_F(UiAtlasSetters, StripRowPlacesTheSpriteAtItsNaturalSize) {
  // Row 3 of eight 24-texel rows of the 192-texel-high font sheet.
  CPrimSprt s = MarkedSprite();
  SetSpriteAtlasStripRow(FontSheet(), &s, m_pPack, 100.0f, 50.0f, 3);
  EXPECT_EQ(s.m_pTexture, Page(28));
  ExpectSpriteUV(s, 480.0f / 1024, (1184.0f + 72) / 2048, 992.0f / 1024, (1184.0f + 96) / 2048);
  EXPECT_EQ(s.m_fX0, 100.0f);
  EXPECT_EQ(s.m_fY0, 50.0f);
  EXPECT_EQ(s.m_fX1, 612.0f);
  EXPECT_EQ(s.m_fY1, 74.0f);
  ExpectSpriteUntouchedBesideUV(s, true);

  // A height of 100 gives rows 12 units high (100 shifted right by 3).
  const S_UI_ATLAS_ENTRY odd{28, 0, 0, 0, 64, 100, 1024, 2048};
  SetSpriteAtlasStripRow(odd, &s, m_pPack, 0.0f, 0.0f, 0);
  EXPECT_EQ(s.m_fY1, 12.0f);
}

TEST_F(UiAtlasSetters, QuadSettersFillCornersInStripOrder) {
  CPrimQuad q;
  q.m_adwColor[2] = 0x11223344u;
  q.m_afPos[5] = 7.0f;
  q.m_fDepth = 0.5f;
  const uint32_t dwFlags = q.m_Prim.m_dwFlags;

  SetQuadAtlasEntry(FontSheet(), &q, m_pPack);
  EXPECT_EQ(q.m_pTexture, Page(28));
  const float afWhole[8] = {0.46875f, 0.578125f, 0.96875f, 0.578125f, 0.46875f, 0.671875f, 0.96875f, 0.671875f};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q.m_afUV[i], afWhole[i]) << i;

  SetQuadAtlasCell(FontSheet(), &q, m_pPack, 4, 3, 5);
  const float fL = 608.0f / 1024, fT = 1248.0f / 2048, fR = 736.0f / 1024, fB = 1312.0f / 2048;
  const float afCell[8] = {fL, fT, fR, fT, fL, fB, fR, fB};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(q.m_afUV[i], afCell[i]) << i;

  EXPECT_EQ(q.m_adwColor[2], 0x11223344u);
  EXPECT_EQ(q.m_afPos[5], 7.0f);
  EXPECT_EQ(q.m_fDepth, 0.5f);
  EXPECT_EQ(q.m_Prim.m_dwFlags, dwFlags);
}

// A page that cannot be had leaves no texture and marks the primitive as missing its
// picture, so that it draws nothing; a page found clears the mark again.
TEST_F(UiAtlasSetters, MissingPackOrPageMarksThePictureMissing) {
  zeb2::CDX9TexContext* pSmall = m_pDevice->CreateTexContext(4, 4, 0);
  ASSERT_NE(pSmall, nullptr);
  struct SCase {
    const char* pszName;
    const zeb2::CDX9TexContext* pPack;
  };
  // Page 28 of a four-page pack does not exist.
  for (const SCase& c : {SCase{"no pack", nullptr}, SCase{"no such page", pSmall}}) {
    SCOPED_TRACE(c.pszName);
    CPrimSprt s = MarkedSprite();
    s.m_pTexture = Page(1);
    SetSpriteAtlasEntry(FontSheet(), &s, c.pPack);
    EXPECT_EQ(s.m_pTexture, nullptr);
    EXPECT_TRUE(s.m_Prim.IsPictureMissing());
    ExpectSpriteUV(s, 0.46875f, 0.578125f, 0.96875f, 0.671875f);
    SetSpriteAtlasCell(FontSheet(), &s, m_pPack, 4, 3, 5);
    EXPECT_EQ(s.m_pTexture, Page(28));
    EXPECT_FALSE(s.m_Prim.IsPictureMissing());
    ExpectSpriteUntouchedBesideUV(s, false);

    CPrimQuad q;
    SetQuadAtlasCell(FontSheet(), &q, c.pPack, 4, 3, 5);
    EXPECT_EQ(q.m_pTexture, nullptr);
    EXPECT_TRUE(q.m_Prim.IsPictureMissing());
    SetQuadAtlasEntry(FontSheet(), &q, m_pPack);
    EXPECT_FALSE(q.m_Prim.IsPictureMissing());
  }
  pSmall->Release();
}

// A picture pack's page shown whole: its top-left part, hidden and marked when the pack
// or the page is missing, shown again once it is there.
TEST_F(UiAtlasSetters, APackPageIsShownWholeOrHiddenWhenMissing) {
  CPrimSprt s = MarkedSprite();
  SetSpritePackPage(&s, m_pPack, 38, 0.5f, 0.75f);
  EXPECT_EQ(s.m_pTexture, Page(38));
  ExpectSpriteUV(s, 0.0f, 0.0f, 0.5f, 0.75f);
  EXPECT_FALSE(s.m_Prim.IsHidden());
  for (uint32_t dwPage : {39u, 0x10000u + 1u}) {
    SetSpritePackPage(&s, m_pPack, dwPage, 1.0f, 1.0f);
    EXPECT_EQ(s.m_pTexture, nullptr) << dwPage;
    EXPECT_TRUE(s.m_Prim.IsHidden()) << dwPage;
    EXPECT_TRUE(s.m_Prim.IsPictureMissing()) << dwPage;
  }
  SetSpritePackPage(&s, nullptr, 0, 1.0f, 1.0f);
  EXPECT_TRUE(s.m_Prim.IsHidden());
  SetSpritePackPage(&s, m_pPack, 0, 1.0f, 1.0f);
  EXPECT_EQ(s.m_pTexture, Page(0));
  EXPECT_FALSE(s.m_Prim.IsHidden());
  EXPECT_FALSE(s.m_Prim.IsPictureMissing());
}

}  // namespace
