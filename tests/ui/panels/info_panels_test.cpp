// The horse and weapon information panels: levels, descriptions, portraits, powers and
// skill labels from the record's fields, the breed name's two placements, the player
// marker and tag, and what the blocks draw.
#include "ui/panels/info_panels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/save/chara_record.h"
#include "app/save/horse_record.h"
#include "tests/ui/panels/panels_fixture.h"
#include "ui/draw/icon_setters.h"
#include "ui/draw/prim_queue.h"
#include "ui/panels/info_names.h"
#include "ui/panels/info_rows.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

namespace {

// Checks what the horse and weapon information panels derive from a saved record and where they
// put it. The first tests call the value functions directly at the edges of their tables. The
// others build a panel block at the origin kX, kY and compare its sprites with ones built here by
// the shared text, label and badge setters. Both builders write into a caller's block, and a test
// often builds twice into the same one, so a build must also hide or overwrite what the previous
// one left. A finished block is queued as one range from its first member.
constexpr float kX = 688.0f, kY = 226.0f;

TEST(HorsePanelValuesTest, LevelAgreesWithTheGrowthStageUpTo5000AndShowsLevelOneOf1000Beyond) {
  struct SCase {
    int32_t iExperience, nLevel, nNext;
  };
  // The level goes up at 1000, 2000, 3000 and 5000, and nNext is the next of these limits: 2999 is
  // level 2 with 3000 ahead. At 5000 the top level shows its own limit. Below 0 and above 5000 the
  // result falls back to level 0 and 1000.
  for (const SCase& c : {SCase{0, 0, 1000}, SCase{999, 0, 1000}, SCase{1000, 1, 2000}, SCase{2999, 2, 3000},
                         SCase{4999, 3, 5000}, SCase{5000, 4, 5000}, SCase{5001, 0, 1000}, SCase{-1, 0, 1000}}) {
    const S_HORSE_PANEL_LEVEL level = GetHorsePanelLevel(c.iExperience);
    EXPECT_EQ(level.nLevel, c.nLevel) << c.iExperience;
    EXPECT_EQ(level.nNext, c.nNext) << c.iExperience;
  }
  // The panel and the growth rules compute the level separately, so the whole common range is
  // compared value by value. They part at 5001, where the panel shows 0 and the growth stage stays
  // 4, so one cannot stand in for the other.
  for (int32_t e = 0; e <= 5000; ++e) ASSERT_EQ(GetHorsePanelLevel(e).nLevel, GetHorseGrowthStage(e)) << e;
  EXPECT_EQ(GetHorseGrowthStage(5001), 4) << "the growth rules differ here on purpose";
}

TEST(HorsePanelValuesTest, DescriptionPortraitAndPowerIndexesStayInTheirTables) {
  struct SDescription {
    int32_t iAptitude, iGrade, nIndex;
  };
  // The expected values fit four texts per grade: grade x 4, plus one less than the number of bits
  // set in the aptitude's low four, but not less than 0. Aptitude 6 has two bits, so grade 1 gives
  // 4 + 1 = 5; 0x30 has none there and gives 4. Grade 0x40000000 times 4 would wrap to 0 in 32
  // bits, so the grade has to be checked before it is multiplied.
  for (const SDescription& c : {SDescription{0, 2, 8}, SDescription{15, 3, 15}, SDescription{1, 0, 0},
                                SDescription{0x30, 1, 4}, SDescription{0x6, 1, 5}, SDescription{0, 4, -1},
                                SDescription{0, -1, -1}, SDescription{15, 0x40000000, -1}}) {
    EXPECT_EQ(GetHorseDescriptionIndex(c.iAptitude, c.iGrade), c.nIndex) << c.iAptitude << " " << c.iGrade;
  }
  struct SPortrait {
    int32_t iModel, iCoat, nCell;
  };
  // Models 60 and 61 choose by coat: 60 with coat 3 gives cell 3, 61 with coat 5 gives 6 + 5 = 11.
  // Coats outside the model's range, here 9 and -2, and the models 59 and 65 at either end fall
  // back to cell 0.
  for (const SPortrait& c : {SPortrait{60, 3, 3}, SPortrait{61, 5, 11}, SPortrait{62, 4, 12}, SPortrait{64, 0, 14},
                             SPortrait{65, 1, 0}, SPortrait{59, 1, 0}, SPortrait{61, 9, 0}, SPortrait{60, -2, 0}}) {
    EXPECT_EQ(GetHorsePortraitCell(c.iModel, c.iCoat), c.nCell) << c.iModel << " " << c.iCoat;
  }
  struct SPower {
    uint32_t dwId, dwBonus, dwPower;
  };
  // Power is a base by identifier plus the bonus, capped at 100: identifier 0 has base 60, so a
  // bonus of 10 gives 70. 60 + 0xFFFFFFF0 would wrap to 44 in 32 bits, so the cap has to hold
  // without that overflow. Identifiers 174 and 0xFFFFFFFF give 0 whatever the bonus.
  for (const SPower& c : {SPower{172, 50, 100}, SPower{160, 30, 30}, SPower{174, 30, 0}, SPower{0, 10, 70},
                          SPower{1, 0, 64}, SPower{158, 0, 56}, SPower{171, 0, 60}, SPower{0, 0xFFFFFFF0u, 100},
                          SPower{0xFFFFFFFFu, 5, 0}}) {
    EXPECT_EQ(GetWeaponPower(c.dwId, c.dwBonus), c.dwPower) << c.dwId << " + " << c.dwBonus;
  }
}

// Tests take their record from Horse() and change the fields they are about, so the remaining ones
// are valid by default.
class InfoPanelTest : public ui_test::PanelTest {
 protected:
  const CUiCommonResources* Holder() const { return GetUiCommonResources(); }
  static S_HORSE_RECORD Horse() {
    S_HORSE_RECORD h;
    h.m_iBreed = 2;
    h.m_iNameAdjective = 24;
    h.m_iNameNoun = 25;
    h.m_iGrowthType = 2;
    h.m_iType = 3;
    h.m_iExperience = 1500;
    h.m_iModel = 61;
    h.m_iTemperament = 1;
    h.m_iSkills = 0x7FF;
    // Five different values, 100 to 500, so a row that reads the wrong stat shows a wrong number.
    // 500 is also the value at which a bar is full.
    for (int32_t i = 0; i < 5; ++i) h.m_iStat[i] = 100 * (i + 1);
    return h;
  }
  // Glyph sprites of a small-number-font text right-aligned to x.
  std::vector<CPrimSprt> Number(const char* pszText, uint32_t dwGlyphs, float fX, float fY) const {
    // dwGlyphs is the field's fixed number of sprites, not the length of the text: "999/1000" has
    // eight characters in nine sprites.
    std::vector<CPrimSprt> glyphs(dwGlyphs);
    BuildSmallFontText(Holder(), PrimHeader(glyphs.data()), pszText, dwGlyphs, 2, fX, fY, 16.0f, 32.0f);
    // The panel's numbers are shown sprites, so the expected ones are marked shown too, including
    // those the text does not fill.
    for (CPrimSprt& g : glyphs) g.m_Prim.SetHidden(false);
    return glyphs;
  }
  // The blocks hold a few hundred sprites and are kept on the heap. Being members, they also
  // outlive a flush of the queue that points into them.
  std::unique_ptr<S_HORSE_PANEL_BLOCK> m_pHorse = std::make_unique<S_HORSE_PANEL_BLOCK>();
  std::unique_ptr<S_WEAPON_PANEL_BLOCK> m_pWeapon = std::make_unique<S_WEAPON_PANEL_BLOCK>();
};

TEST_F(InfoPanelTest, HorsePanelShowsLevelExperienceStatsAndTheFirstFourSkills) {
  for (const auto& [iExperience, nLevel, pszRatio] :
       {std::tuple{999, 0, "999/1000"}, std::tuple{1000, 1, "1000/2000"}, std::tuple{4999, 3, "4999/5000"},
        std::tuple{5000, 4, "5000/5000"}}) {
    S_HORSE_RECORD h = Horse();
    h.m_iExperience = iExperience;
    BuildHorseInfoPanel(Holder(), m_pHorse.get(), h, kX, kY, 2);
    CPrimSprt aLevel[5];
    BuildLevelText(Holder(), aLevel, nLevel, kX + 308.0f, kY - 5.0f, 24.0f, 36.0f, 255);
    EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_aLevel, aLevel, 5)) << iExperience;
    EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_aExperience, Number(pszRatio, 9, kX + 472.0f, kY + 80.0f).data(), 9))
        << iExperience;
  }
  // Stats 1, 2, 3, 4 in rows from the record's stats 0, 3, 4, 2, bars filled to stat / 500.
  const int32_t anShown[4] = {100, 400, 500, 300};
  // The record's stat 1, value 200, has no row of its own, so a row showing 200 would be reading
  // the wrong field.
  for (int32_t i = 0; i < 4; ++i) {
    const S_PANEL_STAT_ROW& row = m_pHorse->m_aStat[i];
    const float fRowY = kY + 112.0f + 32.0f * static_cast<float>(i);
    // Bar sprite 2 is the filled part: 110 x 100 / 500 = 22 units for the first row and the full
    // 110 for the third.
    EXPECT_NEAR(row.m_aBar[2].m_fX1 - row.m_aBar[2].m_fX0, 110.0f * static_cast<float>(anShown[i]) / 500.0f, 1e-3f)
        << i;
    EXPECT_FLOAT_EQ(row.m_aBar[0].m_fY0, fRowY + 8.0f);
    const std::vector<CPrimSprt> number = Number(std::to_string(anShown[i]).c_str(), 3, kX + 472.0f, fRowY);
    EXPECT_TRUE(ui_test::SameLook(row.m_aGlyph, number.data(), 3)) << i;
  }
  // Skills 0x7FF: the labels of bits 0 to 3 only.
  for (int32_t i = 0; i < 4; ++i) {
    CPrimSprt label;
    // Cells 81 to 84 for bits 0 to 3. The seven higher skills of the record get no label, as the
    // panel has four places.
    SetLabelSprite4x23(Holder(), &label, 81 + i, kX + 344.0f, kY + 240.0f + 32.0f * static_cast<float>(i));
    EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_aSkill[i], label)) << i;
  }
  S_HORSE_RECORD two = Horse();
  two.m_iSkills = 0x500;  // bits 8 and 10
  // Built over the block whose four labels were all shown. The two skills move up into places 0
  // and 1, the second at 240 + 32 = 272, and places 2 and 3 have to be hidden again.
  BuildHorseInfoPanel(Holder(), m_pHorse.get(), two, kX, kY, 2);
  EXPECT_FALSE(m_pHorse->m_aSkill[1].m_Prim.IsHidden());
  EXPECT_FLOAT_EQ(m_pHorse->m_aSkill[1].m_fY0, kY + 272.0f);
  EXPECT_TRUE(m_pHorse->m_aSkill[2].m_Prim.IsHidden());
  EXPECT_TRUE(m_pHorse->m_aSkill[3].m_Prim.IsHidden());
}

TEST_F(InfoPanelTest, HorsePanelPortraitDescriptionBadgeAndMarker) {
  S_HORSE_RECORD h = Horse();
  // These fields lead to the results below: model 61 with m_iBreed 5 as the coat gives portrait
  // cell 11, and aptitude 0 with m_iGrowthType 2 as the grade gives description 8.
  h.m_iModel = 61;
  h.m_iBreed = 5;
  h.m_iAptitude = 0;
  h.m_iGrowthType = 2;
  BuildHorseInfoPanel(Holder(), m_pHorse.get(), h, kX, kY, 0);
  CPrimSprt portrait;
  // The atlas entry is split 5 by 3, so its cells run from 0 to 14, which matches the highest
  // portrait cell, 14.
  SetSpriteAtlasCell(g_UiAtlas[141], &portrait, GetUiSheet(Holder()), 5, 3, 11);
  EXPECT_EQ(m_pHorse->m_Portrait.m_fU0, portrait.m_fU0);
  EXPECT_EQ(m_pHorse->m_Portrait.m_fV0, portrait.m_fV0);
  EXPECT_FLOAT_EQ(m_pHorse->m_Portrait.m_fX1, kX + 200.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_Portrait.m_fY1, kY + 216.0f);
  // Description 8 ("... и он превосходно сложен."): as many glyphs as its text.
  CPrimSprt aText[128];
  const uint32_t dwGlyphs =
      BuildTextPrims(GetUiFontSet(), PrimHeader(&aText[0]), GetHorseDescriptionText(8), 128, false);
  // Makes sure the text is long enough to wrap, and that the index dwGlyphs - 1 below lands on a
  // real glyph. A glyph lower than the first line shows the wrap.
  EXPECT_GT(dwGlyphs, 40u);
  EXPECT_FLOAT_EQ(m_pHorse->m_aDescription[0].m_fX0, kX + 2.0f);
  EXPECT_FLOAT_EQ(m_pHorse->m_aDescription[0].m_fY0, kY + 224.0f);
  EXPECT_GT(m_pHorse->m_aDescription[dwGlyphs - 1].m_fY0, kY + 224.0f) << "wrapped inside 192 units";
  CPrimSprt marker;
  // The player argument 0 selects marker 0. The badge further down comes from m_iTemperament, here
  // 1.
  SetStateBadgeSpriteA(Holder(), &marker, 0, kX + 428.0f, kY, 255);
  EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_Marker, marker));
  CPrimSprt badge;
  SetBadgeSprite3x1(Holder(), &badge, 1, kX + 152.0f, kY + 56.0f);
  EXPECT_TRUE(ui_test::SameLook(m_pHorse->m_Badge, badge));

  // A damaged record: unknown kind, grade, breed and words, no badge, player 2.
  h.m_iModel = 65;
  h.m_iGrowthType = 7;
  h.m_iType = 36;
  h.m_iNameAdjective = 32;
  h.m_iNameNoun = -1;
  h.m_iTemperament = 3;
  // Uses the same block on purpose: the portrait returns to cell 0, and the marker, badge and
  // description of the valid horse must not remain. Type 36 is the first past the 36 breed names,
  // and player 2 has no marker.
  BuildHorseInfoPanel(Holder(), m_pHorse.get(), h, kX, kY, 2);
  SetSpriteAtlasCell(g_UiAtlas[141], &portrait, GetUiSheet(Holder()), 5, 3, 0);
  EXPECT_EQ(m_pHorse->m_Portrait.m_fV0, portrait.m_fV0);
  EXPECT_EQ(m_pHorse->m_Portrait.m_fU0, portrait.m_fU0);
  EXPECT_TRUE(m_pHorse->m_Marker.m_Prim.IsHidden());
  EXPECT_TRUE(m_pHorse->m_Badge.m_Prim.IsHidden());
  // Nothing but blanks: every description glyph sits at the pen.
  for (const CPrimSprt& g : m_pHorse->m_aDescription) ASSERT_FLOAT_EQ(g.m_fX0, kX + 2.0f);
  // An unknown breed leaves its glyphs shown; the name is blanked rather than hidden.
  for (const CPrimSprt& g : m_pHorse->m_aBreed) ASSERT_FALSE(g.m_Prim.IsHidden());
}

TEST_F(InfoPanelTest, BreedNameOnOneLineRightAlignedOrOnTwoFromFurtherLeft) {
  // One name of each kind is picked by measuring the table, so the test does not depend on which
  // breed has a long name.
  int32_t nOneLine = -1, nTwoLines = -1;
  for (int32_t n = 0; n < 36; ++n) {
    float fHeight = 0.0f;
    MeasureText(GetHorseBreedNameText(n), GetUiFontSet()->m_Text, 14.0f, 28.0f, 0.0f, 180.0f, nullptr, &fHeight);
    // Measured at 14 x 28 in a width of 180, a height over 28 means that the name takes more than
    // one line.
    if (fHeight > 28.0f) {
      nTwoLines = n;
    } else if (nOneLine < 0 || std::strlen(GetHorseBreedNameText(n)) < std::strlen(GetHorseBreedNameText(nOneLine))) {
      nOneLine = n;  // the shortest, which is not narrowed to its 180 units
    }
  }
  // A missing kind would leave -1, which is no breed, so the test stops here instead of building a
  // panel with it.
  ASSERT_GE(nOneLine, 0);
  ASSERT_GE(nTwoLines, 0);
  S_HORSE_RECORD h = Horse();
  h.m_iType = nTwoLines;
  BuildHorseInfoPanel(Holder(), m_pHorse.get(), h, kX, kY, 2);
  // A two-line name starts at the fixed left edge, with glyphs up to 14 wide.
  EXPECT_FLOAT_EQ(m_pHorse->m_aBreed[0].m_fX0, kX + 292.0f) << GetHorseBreedNameText(nTwoLines);
  EXPECT_FLOAT_EQ(m_pHorse->m_aBreed[0].m_fY0, kY + 50.0f);
  EXPECT_LE(m_pHorse->m_aBreed[0].m_fX1 - m_pHorse->m_aBreed[0].m_fX0, 14.0f + 1e-3f);
  h.m_iType = nOneLine;
  BuildHorseInfoPanel(Holder(), m_pHorse.get(), h, kX, kY, 2);
  // A one-line name is right-aligned, so its first glyph starts further right than 292, and at 20
  // wide its glyphs are larger than those of the two-line form.
  EXPECT_GT(m_pHorse->m_aBreed[0].m_fX0, kX + 292.0f) << GetHorseBreedNameText(nOneLine);
  EXPECT_NEAR(m_pHorse->m_aBreed[0].m_fX1 - m_pHorse->m_aBreed[0].m_fX0, 20.0f, 1e-3f);
}

TEST_F(InfoPanelTest, WeaponPanelPowerSkillsPictureAndTag) {
  S_WEAPON_SLOT slot;
  slot.m_dwWeaponId = 172;
  slot.m_dwPowerBonus = 50;
  slot.m_dwBadge = 2;
  slot.m_dwAbilityBits = 0x3FF;
  // The variant for a player chooses the picture itself, while BuildWeaponInfoPanel below is
  // handed the atlas entry and the texture.
  BuildWeaponInfoPanelOfPlayer(Holder(), m_pWeapon.get(), slot, 1, kX, kY, true);
  EXPECT_TRUE(ui_test::SameLook(m_pWeapon->m_aPower, Number("100", 3, kX + 496.0f, kY + 64.0f).data(), 3));
  for (int32_t i = 0; i < 5; ++i) {
    CPrimSprt label;
    // Ten skills are set and five labels fit, so bits 0 to 4 take cells 71 to 75.
    SetLabelSprite4x23(Holder(), &label, 71 + i, kX + 368.0f, kY + 96.0f + 32.0f * static_cast<float>(i));
    EXPECT_TRUE(ui_test::SameLook(m_pWeapon->m_aSkill[i], label)) << i;
  }
  // Grade 172 mod 3 = 1: its picture, at 256 x 168 under the name.
  float afUV[4];
  GetAtlasEntryUV(g_aWeaponPicture[1], afUV);
  EXPECT_FLOAT_EQ(m_pWeapon->m_Picture.m_fU0, afUV[0]);
  EXPECT_FLOAT_EQ(m_pWeapon->m_Picture.m_fV0, afUV[1]);
  EXPECT_FLOAT_EQ(afUV[1], 0.0f);
  EXPECT_FLOAT_EQ(m_pWeapon->m_Picture.m_fX1 - m_pWeapon->m_Picture.m_fX0, 256.0f);
  EXPECT_FLOAT_EQ(m_pWeapon->m_Picture.m_fY1 - m_pWeapon->m_Picture.m_fY0, 168.0f);
  // A null texture is a valid state here: the picture's coordinates and size are still filled in,
  // as checked above.
  EXPECT_EQ(m_pWeapon->m_Picture.m_pTexture, nullptr) << "no character picture loaded for player 1";
  CPrimSprt tag, grade;
  SetTagSprite(Holder(), &tag, 0, kX + 424.0f, kY + 16.0f);
  EXPECT_TRUE(ui_test::SameLook(m_pWeapon->m_Tag, tag));
  SetStateBadgeSpriteB(Holder(), &grade, 1, kX + 268.0f, kY + 16.0f, 255);
  EXPECT_TRUE(ui_test::SameLook(m_pWeapon->m_GradeBadge, grade));

  // Identifier 160 + 30 is 30; 174 is 0 with no name and no skills; a huge bonus does
  // not wrap below the cap.
  for (const auto& [dwId, dwBonus, pszPower] :
       {std::tuple{160u, 30u, "30"}, std::tuple{174u, 30u, "0"}, std::tuple{3u, 0xFFFFFFFFu, "100"}}) {
    slot.m_dwWeaponId = dwId;
    slot.m_dwPowerBonus = dwBonus;
    // Clearing the skills and passing false for the tag means that the five labels and the tag
    // left by the previous build must now be hidden.
    slot.m_dwAbilityBits = 0;
    BuildWeaponInfoPanel(Holder(), m_pWeapon.get(), slot, g_aWeaponPicture[0], kX, kY, false, nullptr);
    // Identifier 3 with the largest bonus would wrap to one less than its base in 32 bits; 100
    // shows that the cap still applied.
    EXPECT_TRUE(ui_test::SameLook(m_pWeapon->m_aPower, Number(pszPower, 3, kX + 496.0f, kY + 64.0f).data(), 3))
        << dwId;
    EXPECT_TRUE(m_pWeapon->m_Tag.m_Prim.IsHidden());
    for (const CPrimSprt& label : m_pWeapon->m_aSkill) EXPECT_TRUE(label.m_Prim.IsHidden());
    if (dwId >= kWeaponNameCount) {
      // Without a name the glyphs are blanks that all stay at the pen. With one, the second glyph
      // has already moved to the right of it.
      for (const CPrimSprt& g : m_pWeapon->m_aName) ASSERT_FLOAT_EQ(g.m_fX0, kX + 8.0f) << dwId << " has no name";
    } else {
      EXPECT_GT(m_pWeapon->m_aName[1].m_fX0, kX + 8.0f);
    }
  }
}

TEST_F(InfoPanelTest, BlocksFlushAsOneRunEach) {
  BuildHorseInfoPanel(Holder(), m_pHorse.get(), Horse(), kX, kY, 1);
  // The range starts at m_aFrame and covers the size of the block, so the frame has to stay the
  // first member.
  GetPrimQueue()->AddRange(PrimHeader(&m_pHorse->m_aFrame[0]), sizeof(S_HORSE_PANEL_BLOCK));
  FlushQueue();
  // The band is not reached by the two loops below, so its quads are counted by hand.
  uint32_t dwShown = 3;  // the band
  // Walks the members from m_aName to m_Marker as one array of sprites. This holds as long as they
  // are declared one after another with nothing but CPrimSprt between them.
  for (const CPrimSprt* p = &m_pHorse->m_aName[0]; p <= &m_pHorse->m_Marker; ++p) {
    dwShown += p->m_Prim.IsHidden() ? 0 : 1;
  }
  for (const CPrimSprt& s : m_pHorse->m_aFrame) dwShown += s.m_Prim.IsHidden() ? 0 : 1;
  EXPECT_EQ(DrawnQuadCount(), dwShown);
  // Guards against two counts that agree because almost everything is hidden.
  EXPECT_GT(dwShown, 200u);
}

}  // namespace
