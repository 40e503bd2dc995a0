// The information rows and name tables: bounded lookups and their texts, the rank
// title kept to its row's line, the stat bar's fill, the number rows' glyph limits and
// where each row puts its icon and value.
#include "ui/panels/info_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/text_cp1251.h"
#include "tests/ui/panels/panels_fixture.h"
#include "ui/draw/icon_setters.h"
#include "ui/panels/info_names.h"
#include "ui/resources/ui_common_resources.h"
#include "ui/text/font_set.h"
#include "ui/text/glyph_text.h"

namespace {

// Builds each kind of information row into one sprite array and compares texture, rectangle and
// colour with sprites that the icon and font helpers lay for the same spot. The array's order
// matters throughout: sprite 0 is the icon, and the value's glyphs follow from 1, or from 4 on
// stat rows, where 1 is the bar's frame and 3 its fill. Values end at x + 288. The lookup tests
// need no fixture, while the row tests need the panel fixture's common resources and font set.
// Names are held in CP1251 and pass through this conversion so they can be compared with UTF-8
// literals.
std::string Utf8(const char* pszCp1251) { return plat::Cp1251ToUtf8(pszCp1251); }

// The cases sit on both sides of each table's end: rank 154 is the last title and 155 is already
// empty, and weapon 122 is the last name before 123. Negative indices and 0xFFFFFFFF must give an
// empty text as well, never a null pointer, because the result is converted without a check.
TEST(InfoNamesTest, TablesHoldTheirTextsAndEveryIndexOutsideGivesTheEmptyText) {
  struct SCase {
    const char* pszTable;
    const char* pszText;
    const char* pszExpected;
  };
  const SCase cases[] = {
      {"rank 0", GetRankTitleText(0), "Младший нань"},
      {"rank 91", GetRankTitleText(91), "Нань, руководящий засадой"},
      {"rank 154", GetRankTitleText(154), "Господин Нань"},
      {"rank 155", GetRankTitleText(155), ""},
      {"rank -1", GetRankTitleText(-1), ""},
      {"weapon 0", GetWeaponNameText(0), "Дробитель камней"},
      {"weapon 97 (a name used twice)", GetWeaponNameText(97), "Костедробитель"},
      {"weapon 122", GetWeaponNameText(122), "Изумрудный туман"},
      {"weapon 123", GetWeaponNameText(123), ""},
      {"weapon 174", GetWeaponNameText(174), ""},
      {"weapon 0xFFFFFFFF", GetWeaponNameText(0xFFFFFFFFu), ""},
      {"first word 31", GetHorseFirstWordText(31), "Небесный"},
      {"first word 32", GetHorseFirstWordText(32), ""},
      {"second word 0", GetHorseSecondWordText(0), "Звездопад"},
      {"second word 32", GetHorseSecondWordText(32), ""},
      {"second word -5", GetHorseSecondWordText(-5), ""},
      {"breed 35", GetHorseBreedNameText(35), "Ван Красный заяц"},
      {"breed 36", GetHorseBreedNameText(36), ""},
      {"description 15", GetHorseDescriptionText(15), "Его глаза смотрят на мир, и у него небесное сложение."},
      {"description 16", GetHorseDescriptionText(16), ""},
  };
  // By now all the lookups have run, since they were made while the table was built. Each returned
  // pointer must therefore stay valid after later lookups, which a single shared buffer could not
  // offer.
  for (const SCase& c : cases) EXPECT_EQ(Utf8(c.pszText), c.pszExpected) << c.pszTable;
}

// Words 0 to 31 exist, so 32, -1 and 99 each stand for a missing word. The blank is written
// regardless: (3, 32) ends in a blank, (32, 1) begins with one, and (-1, 99) leaves the blank
// alone.
TEST(InfoNamesTest, HorseNameIsTheTwoWordsWithABlankEvenWhenOneIsMissing) {
  char szName[kHorseNameBytes];
  for (const auto& [nFirst, nSecond, pszExpected] :
       {std::tuple{0, 0, "Гнедой Звездопад"}, std::tuple{24, 25, "Королевский Император"},
        std::tuple{32, 1, " Бриз"}, std::tuple{3, 32, "Серый "}, std::tuple{-1, 99, " "}}) {
    FormatHorseName(szName, nFirst, nSecond);
    EXPECT_EQ(Utf8(szName), pszExpected) << nFirst << " " << nSecond;
  }
}

// One array serves all the rows a test builds, so each build overwrites sprites of the one before
// and checks must follow the build they belong to. Its 48 sprites have to hold the icon and the
// longest row's glyphs.
class InfoRowTest : public ui_test::PanelTest {
 protected:
  const CUiCommonResources* Holder() const { return GetUiCommonResources(); }
  CPrimSprt m_aRow[48];
};

// Every title keeps to its row's one line, ending at x + 288: one that takes more than
// 184 units at 20-unit glyphs is narrowed to 184 rather than wrapped onto the next row
// (rank 17, "Летающий Нань", once took two lines over the experience row below).
TEST_F(InfoRowTest, RankTitleKeepsToOneLineNarrowedTo184WhenLonger) {
  EXPECT_EQ(Utf8(GetRankTitleText(17)), "Летающий Нань");
  uint32_t dwNarrowed = 0, dwWhole = 0;
  // The range runs one past the last title on purpose: 155 is the empty text, whose row must still
  // be laid in full.
  for (int32_t n = 0; n <= 155; ++n) {
    SCOPED_TRACE(n);
    const char* pszTitle = GetRankTitleText(n);
    float fWidth = 0.0f;
    const uint32_t dwGlyphs =
        MeasureText(pszTitle, GetUiFontSet()->m_Text, 20.0f, 28.0f, 0.0f, 10000.0f, &fWidth, nullptr);
    // The expected glyph width scales with the overshoot: a title measuring 230 units gives 20 *
    // 184 / 230 = 16, while one of 184 or less keeps 20. The empty title keeps it too, since
    // fWidth starts at 0.
    const float fGlyphW = fWidth > 184.0f ? 20.0f * 184.0f / fWidth : 20.0f;
    (fWidth > 184.0f ? dwNarrowed : dwWhole) += 1;
    BuildInfoRowIcon0(Holder(), m_aRow, 100.0f, 200.0f, n);
    // The bound is inclusive because the icon takes index 0 and the glyph slots run from 1. Slots
    // beyond the title's length must be shown too, so no stale hidden state is left in a reused
    // row.
    for (uint32_t i = 0; i <= kInfoRowRankGlyphs; ++i) ASSERT_FALSE(m_aRow[i].m_Prim.IsHidden()) << i;
    if (dwGlyphs == 0) continue;
    for (uint32_t i = 1; i <= dwGlyphs; ++i) {
      EXPECT_FLOAT_EQ(m_aRow[i].m_fY0, 202.0f) << "glyph " << i << " on the row's line";
      EXPECT_FLOAT_EQ(m_aRow[i].m_fY1, 230.0f) << "glyph " << i;
      EXPECT_NEAR(m_aRow[i].m_fX1 - m_aRow[i].m_fX0, fGlyphW, 0.01f) << "glyph " << i;
    }
    const CPrimSprt& last = m_aRow[dwGlyphs];
    const uint8_t byLast = static_cast<uint8_t>(pszTitle[std::strlen(pszTitle) - 1]);
    // The title ends where the pen stops, not at the last sprite's right edge, which is a full
    // glyph width from its left. Advances are in units of a 24-wide glyph: an advance of 18 at
    // width 20 moves 15.
    const float fEnd = last.m_fX0 + GetTextAdvance(byLast) * fGlyphW / 24.0f;
    EXPECT_NEAR(fEnd, 388.0f, 0.05f) << "ends at x + 288";
    EXPECT_GE(m_aRow[1].m_fX0, 388.0f - 184.0f - 0.05f) << "starts right of the icon";
  }
  // Both counts must be above zero, or the loop would have tested only one of the two width rules.
  EXPECT_GT(dwNarrowed, 0u);
  EXPECT_GT(dwWhole, 0u);
}

// The fill is 0.11 units per point, so 1000 fills 110 units. Nothing limits it: 1500 gives 165,
// running past the frame's right edge at 256, and -200 gives -22, a rectangle whose right edge
// lies left of its start.
TEST_F(InfoRowTest, StatBarFillFollowsTheValueUnclampedAndTheNumberKeepsFourGlyphs) {
  struct SCase {
    int32_t nValue;
    float fFill;
  };
  for (const SCase& c : {SCase{1000, 110.0f}, SCase{1500, 165.0f}, SCase{500, 55.0f}, SCase{0, 0.0f},
                         SCase{-200, -22.0f}}) {
    BuildInfoRowValue2(Holder(), m_aRow, 40.0f, 60.0f, c.nValue);
    const CPrimSprt& frame = m_aRow[1];
    const CPrimSprt& fill = m_aRow[3];
    EXPECT_FLOAT_EQ(frame.m_fX0, 144.0f);
    EXPECT_FLOAT_EQ(frame.m_fX1, 256.0f);
    EXPECT_FLOAT_EQ(frame.m_fY0, 68.0f);
    // The fill starts one unit inside the frame, and its left edge stays put for every value; only
    // the right edge moves.
    EXPECT_FLOAT_EQ(fill.m_fX0, 145.0f) << c.nValue;
    EXPECT_NEAR(fill.m_fX1 - fill.m_fX0, c.fFill, 1e-3f) << c.nValue;
  }
  // 12345: four glyphs, the first four digits.
  BuildInfoRowValue2(Holder(), m_aRow, 40.0f, 60.0f, 12345);
  CPrimSprt aExpected[kInfoRowValueGlyphs];
  // The expected digits are laid at 328, which is the row's x of 40 plus 288. Comparing whole
  // sprites checks position and colour along with the digits.
  BuildSmallFontText(Holder(), PrimHeader(&aExpected[0]), "1234", kInfoRowValueGlyphs, 2, 328.0f, 60.0f, 16.0f, 32.0f);
  EXPECT_TRUE(ui_test::SameLook(&m_aRow[4], aExpected, kInfoRowValueGlyphs));
  // The number row shows all five.
  BuildInfoRowNumber(Holder(), m_aRow, 40.0f, 60.0f, 12345);
  CPrimSprt aNumber[kInfoRowNumberGlyphs];
  EXPECT_EQ(BuildSmallFontText(Holder(), PrimHeader(&aNumber[0]), "12345", kInfoRowNumberGlyphs, 2, 328.0f, 60.0f,
                               16.0f, 32.0f),
            5u);
  EXPECT_TRUE(ui_test::SameLook(&m_aRow[1], aNumber, kInfoRowNumberGlyphs));
  EXPECT_FLOAT_EQ(m_aRow[5].m_fX1, 328.0f) << "the fifth digit ends at x + 288";
}

TEST_F(InfoRowTest, EachRowShowsItsOwnIconAndTheEmptyNamesLayNoGlyph) {
  CPrimSprt icon;
  // The helper writes the shared icon and returns a copy, so icon keeps the picture asked for
  // last.
  const auto IconOf = [&](int32_t k) {
    SetInfoRowIcon(Holder(), &icon, k, 10.0f, 20.0f);
    return icon;
  };
  const auto Same = [](const CPrimSprt& a, const CPrimSprt& b) { return ui_test::SameLook(a, b); };
  BuildInfoRowIcon0(Holder(), m_aRow, 10.0f, 20.0f, 3);
  EXPECT_TRUE(Same(m_aRow[0], IconOf(0)));
  // A negative value with a four-digit limit makes the nine-glyph text "-999/1000", so the minus
  // sign and the slash take glyph slots of their own.
  BuildInfoRowRatio(Holder(), m_aRow, 10.0f, 20.0f, -999, 1000);
  EXPECT_TRUE(Same(m_aRow[0], IconOf(1)));
  CPrimSprt aRatio[kInfoRowRatioGlyphs];
  EXPECT_EQ(BuildSmallFontText(Holder(), PrimHeader(&aRatio[0]), "-999/1000", kInfoRowRatioGlyphs, 2, 298.0f, 20.0f,
                               16.0f, 32.0f),
            9u);
  EXPECT_TRUE(ui_test::SameLook(&m_aRow[1], aRatio, kInfoRowRatioGlyphs));
  // The four stat rows differ by icon and bar colour.
  uint32_t adwFill[4];
  for (int32_t r = 0; r < 4; ++r) {
    using FRow = void (*)(const CUiCommonResources*, CPrimSprt*, float, float, int32_t);
    const FRow apRow[4] = {BuildInfoRowValue2, BuildInfoRowValue3, BuildInfoRowValue4, BuildInfoRowValue5};
    apRow[r](Holder(), m_aRow, 10.0f, 20.0f, 300);
    EXPECT_TRUE(Same(m_aRow[0], IconOf(2 + r))) << r;
    adwFill[r] = m_aRow[3].m_dwColor;
    // Each new row is compared with the earlier ones, so by the fourth row every pair of bar
    // colours has been checked once.
    for (int32_t q = 0; q < r; ++q) EXPECT_NE(adwFill[q], adwFill[r]) << q << " " << r;
  }
  BuildInfoRowValue5(Holder(), m_aRow, 10.0f, 20.0f, 7);
  EXPECT_TRUE(Same(m_aRow[0], IconOf(5)));
  BuildInfoRowNumber(Holder(), m_aRow, 10.0f, 20.0f, 7);
  EXPECT_TRUE(Same(m_aRow[0], IconOf(10)));
  // This reads icon as the IconOf(10) call just above left it, so the order of these lines
  // matters.
  EXPECT_FLOAT_EQ(icon.m_fX1 - icon.m_fX0, 96.0f);
  EXPECT_FLOAT_EQ(icon.m_fY1 - icon.m_fY0, 32.0f);
  // An icon number of 18 hides the sprite instead of reading an entry for it.
  SetInfoRowIcon(Holder(), &icon, 18, 0.0f, 0.0f);
  EXPECT_TRUE(icon.m_Prim.IsHidden());

  // Weapon 174 and word 32: nothing drawn but blanks; a real name is narrowed to 184.
  for (const auto& [dwWeapon, bEmpty] : {std::pair{174u, true}, std::pair{123u, true}, std::pair{50u, false}}) {
    BuildInfoRowWeaponName(Holder(), m_aRow, 10.0f, 20.0f, dwWeapon);
    EXPECT_TRUE(Same(m_aRow[0], IconOf(7)));
    // Laying the name again gives its glyph count, but it also overwrites the row's own glyphs.
    // The width checks below therefore build the row afresh.
    const uint32_t dwGlyphs = BuildTextPrims(GetUiFontSet(), PrimHeader(&m_aRow[1]), GetWeaponNameText(dwWeapon),
                                             kInfoRowWeaponNameGlyphs, false);
    EXPECT_EQ(dwGlyphs == 0, bEmpty) << dwWeapon;
  }
  // "Алебарда с клинком цапли" is longer than 184 units at glyph width 20: narrowed.
  BuildInfoRowWeaponName(Holder(), m_aRow, 10.0f, 20.0f, 50);
  // A width under 19 means the name measures more than about 194 units at width 20, since 20 * 184
  // / 194 is just under 19.
  EXPECT_LT(m_aRow[1].m_fX1 - m_aRow[1].m_fX0, 19.0f);
  BuildInfoRowWeaponName(Holder(), m_aRow, 10.0f, 20.0f, 65);  // "Укус черепахи" fits
  EXPECT_NEAR(m_aRow[1].m_fX1 - m_aRow[1].m_fX0, 20.0f, 0.01f);
  // With both words out of range the name is a lone blank, yet every glyph slot must still be laid
  // and shown.
  BuildInfoRowHorseName(Holder(), m_aRow, 10.0f, 20.0f, 32, 32);
  EXPECT_TRUE(Same(m_aRow[0], IconOf(6)));
  for (uint32_t i = 1; i <= kInfoRowHorseNameGlyphs; ++i) ASSERT_FALSE(m_aRow[i].m_Prim.IsHidden()) << i;

  // The label row's picture ends at x + 288; cell 92 hides it.
  BuildInfoRowIcon8(Holder(), m_aRow, 10.0f, 20.0f, 5);
  EXPECT_TRUE(Same(m_aRow[0], IconOf(8)));
  EXPECT_FLOAT_EQ(m_aRow[1].m_fX0, 170.0f);
  EXPECT_FLOAT_EQ(m_aRow[1].m_fX1, 298.0f);
  BuildInfoRowIcon8(Holder(), m_aRow, 10.0f, 20.0f, 92);
  EXPECT_TRUE(m_aRow[1].m_Prim.IsHidden());
}

}  // namespace
