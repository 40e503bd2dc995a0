// The options command menu: the music row's text, the choice words of a row (selected
// word, none selected, grey while disabled), the gauges, and the music list's tracks.
#include "screens/options/opt_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "battle/tables/battle_texts.h"
#include "platform/text_cp1251.h"
#include "tests/screens/options/option_fixture.h"

namespace option_test {
namespace {

// Checks the options command menu, first through the free functions behind the music row, then
// through a COptCommand built on the option pack. Those later tests write values straight into the
// menu's arrays, lay the rows out with Show, and read the sprites or count the ranges in the
// primitive queue. A change made after Show needs another Update before the sprites follow it. In
// this first test the number is the entry plus one, padded to two places, while the title goes by
// track: entry 29 gives "30. " and the title of track 25.
TEST(OptMusicRowTextTest, NumberRightAlignedThenTheTitleOrTheLockedText) {
  EXPECT_EQ(std::string(FormatMusicRowText(0, false)), std::string(" 1. ") + GetSystemMessageText(13));
  EXPECT_EQ(std::string(FormatMusicRowText(0, false)), " 1. ????");
  EXPECT_EQ(std::string(FormatMusicRowText(29, true)), std::string("30. ") + GetOptMusicTitle(25));
  EXPECT_EQ(std::string(FormatMusicRowText(39, true)), std::string("40. ") + GetOptMusicTitle(35));
  EXPECT_STREQ(FormatMusicRowText(40, true), "") << "entry 40 is none";
  EXPECT_STREQ(FormatMusicRowText(-1, true), "");
}

// The entries must be a permutation of the tracks: as many entries as tracks, each in range and
// none repeated, so none is left out.
TEST(OptMusicListTest, EveryTrackOnceWithATitleAndTwoShortLines) {
  bool abySeen[kOptMusicEntryCount] = {};
  for (int32_t e = 0; e < kOptMusicEntryCount; ++e) {
    const int32_t iTrack = GetOptMusicTrack(e);
    ASSERT_GE(iTrack, 0);
    // Fatal, because the track indexes abySeen on the next line.
    ASSERT_LT(iTrack, kOptMusicEntryCount);
    EXPECT_FALSE(abySeen[iTrack]) << "track " << iTrack << " twice";
    abySeen[iTrack] = true;
    EXPECT_GT(std::strlen(GetOptMusicTitle(iTrack)), 0u);
    for (int32_t k = 0; k < 2; ++k) {
      const std::string sLine = GetOptMusicLine(iTrack, k);
      EXPECT_GT(sLine.size(), 0u);
      // The text is CP1251 with one byte per character, so 16 bytes are 16 characters.
      EXPECT_LE(sLine.size(), 16u);
      // The small font shows spaces, digits and the capitals А to Я as written; a Latin
      // capital would show the Cyrillic letter of its cell.
      for (char c : sLine) {
        // Plain char may be signed, and then the Cyrillic bytes from 0xC0 up would compare as
        // negative numbers.
        const uint8_t by = static_cast<uint8_t>(c);
        EXPECT_TRUE(by >= 0xC0 || (by >= '0' && by <= '9') || by == ' ') << plat::Cp1251ToUtf8(sLine);
      }
    }
  }
  // The list order is not the track order: entry 29, shown as number 30, plays track 25. Entry 40
  // is one past the end and gives -1.
  EXPECT_EQ(GetOptMusicTrack(25), 33);
  EXPECT_EQ(GetOptMusicTrack(29), 25);
  EXPECT_EQ(GetOptMusicTrack(37), 36);
  EXPECT_EQ(GetOptMusicTrack(40), -1);
}

class OptCommandTest : public OptionTest {
 protected:
  void SetUp() override {
    OptionTest::SetUp();
    if (HasFatalFailure()) return;
    WriteData();
    // WriteData can fail fatally too, so the check is repeated before the pack is loaded from what
    // it wrote.
    if (HasFatalFailure()) return;
    ASSERT_TRUE(LoadOptionPack());
    m_Command.Setup(GetOptionPack(), &g_OptionAtlas[6], &g_OptionAtlas[5], kOptionLabelRows, 400.0f);
  }
  // The rows, opened and laid out.
  void Show(std::initializer_list<int32_t> ids) {
    // Each call starts from no rows, so a row's slot is its place in ids, counted from 0.
    m_Command.ClearRows();
    for (int32_t nId : ids) m_Command.AddRow(nId);
    m_Command.Open();
    // Opening takes several updates; the limit makes a menu that never opens fail below instead of
    // looping forever.
    for (int32_t i = 0; i < 200 && !m_Command.IsShown(); ++i) m_Command.Update();
    ASSERT_TRUE(m_Command.IsShown());
    m_Command.Update();
  }
  // Which of a row's words come from the selected strip (entry 8 or 10), by their UVs.
  std::string Words(int32_t iSlot, int32_t iCount, uint32_t dwStrip) {
    // Strip 20 has its selected words in atlas entry 10, and strip 7 in entry 8.
    const S_UI_ATLAS_ENTRY& selected = g_OptionAtlas[dwStrip == 20 ? 10 : 8];
    const float fSelU0 = static_cast<float>(selected.wX) / selected.wPageWidth;
    std::string s;
    for (int32_t k = 0; k < iCount; ++k) {
      const CPrimSprt& word = m_Command.m_aRowValue[iSlot].m_aChoice[k];
      EXPECT_FALSE(word.m_Prim.IsHidden());
      // One letter a word, S when its left UV is that of the selected strip: a three-word row with
      // value 2 reads "--S".
      s += std::abs(word.m_fU0 - fSelU0) < 1e-6f ? 'S' : '-';
    }
    return s;
  }
  COptCommand m_Command;
};

TEST_F(OptCommandTest, ChoiceRowsShowTheCurrentValuesWordSelectedAndAnOutsideValueNone) {
  struct Case {
    const char* pszName;
    int32_t nId;
    int32_t* piValue;
    int32_t iValue;
    const char* pszWords;
    uint32_t dwStrip;
  };
  // The pointers lead into this test's own m_Command, so a case sets its value without going
  // through a setter.
  const Case kCases[] = {
      {"minimap 2", kOptRowMinimap, &m_Command.m_aiGame[COptCommand::kGameMinimap], 2, "--S", 7},
      {"subtitles on", kOptRowSubtitles, &m_Command.m_aiGame[COptCommand::kGameSubtitles], 0, "S-", 20},
      {"vibration 1", kOptRowVibration, &m_Command.m_aiKey[COptCommand::kKeyVibration], 1, "-S", 20},
      {"vibration 2", kOptRowVibration, &m_Command.m_aiKey[COptCommand::kKeyVibration], 2, "--", 20},
      {"invert 1", kOptRowInvertV, &m_Command.m_aiKey[COptCommand::kKeyInvertV], 1, "-S", 7},
      {"preset custom", kOptRowPreset, &m_Command.m_aiDetail[0], 3, "---S", 20},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.pszName);
    *c.piValue = c.iValue;
    // The value is stored first, since the updates inside Show choose the words from it.
    Show({c.nId});
    const COptCommand::S_CHOICE_ROW* pRow = COptCommand::FindChoiceRow(c.nId);
    ASSERT_NE(pRow, nullptr);
    EXPECT_EQ(Words(0, pRow->nCount, c.dwStrip), c.pszWords);
    // A slot has four word sprites. A row of two must hide the last two, and a row of four leaves
    // nothing to check here.
    for (int32_t k = pRow->nCount; k < 4; ++k) EXPECT_TRUE(m_Command.m_aRowValue[0].m_aChoice[k].m_Prim.IsHidden());
    // Words stand side by side from x + 472.
    const CPrimSprt& first = m_Command.m_aRowValue[0].m_aChoice[0];
    const CPrimSprt& second = m_Command.m_aRowValue[0].m_aChoice[1];
    // Words of strip 20 are 128 wide and start 148 apart, a gap of 20; those of strip 7 are 96
    // wide and start 180 apart, a gap of 84.
    EXPECT_FLOAT_EQ(second.m_fX0 - first.m_fX0, c.dwStrip == 20 ? 148.0f : 180.0f);
    EXPECT_FLOAT_EQ(first.m_fX1 - first.m_fX0, c.dwStrip == 20 ? 128.0f : 96.0f);
  }
}

TEST_F(OptCommandTest, GaugesFillThirtyFourUnitsAStepAndBrightnessTurnsGreyWhenDisabled) {
  for (int32_t iValue : {0, 1, 15}) {
    SCOPED_TRACE(iValue);
    m_Command.m_aiDisplay[COptCommand::kDisplayBrightness] = iValue;
    m_Command.m_aiVolume[COptCommand::kVolumeEffect] = iValue;
    Show({kOptRowEffectVolume, kOptRowBrightness});
    for (int32_t iSlot : {0, 1}) {
      const CPrimSprt& bar = m_Command.m_aRowValue[iSlot].m_aGauge[0];
      const CPrimSprt& fill = m_Command.m_aRowValue[iSlot].m_aGauge[1];
      EXPECT_FLOAT_EQ(bar.m_fX1 - bar.m_fX0, 512.0f);
      EXPECT_EQ(fill.m_Prim.IsHidden(), iValue == 0) << "a value of 0 shows an empty gauge";
      // The highest value tested, 15, fills 15 * 34 = 510 of the bar's 512 units.
      EXPECT_FLOAT_EQ(fill.m_fX1 - fill.m_fX0, 34.0f * static_cast<float>(iValue));
      // The texture is cut by the same share as the width, 510 / 512 at value 15, so the fill is
      // cropped and not squeezed.
      EXPECT_FLOAT_EQ((fill.m_fU1 - fill.m_fU0) / (bar.m_fU1 - bar.m_fU0), static_cast<float>(iValue) * 34.0f / 512.0f);
    }
    const CPrimSprt& volumeBar = m_Command.m_aRowValue[0].m_aGauge[0];
    const CPrimSprt& brightBar = m_Command.m_aRowValue[1].m_aGauge[0];
    // The two bars differ by 536 - 472 = 64.
    EXPECT_FLOAT_EQ(volumeBar.m_fX0 - brightBar.m_fX0, 64.0f) << "volume gauges at x + 536, brightness at x + 472";
  }
  // In a window the display page disables brightness and antialiasing: their values
  // turn grey, the other rows stay white.
  Show({kOptRowResolution, kOptRowWindow, kOptRowBrightness, kOptRowAntialias});
  m_Command.SetRowEnabled(kOptRowBrightness, false);
  m_Command.SetRowEnabled(kOptRowAntialias, false);
  // The colours follow the enabled state only at an update. The slots below are places in the Show
  // list: 1 is the window row, 2 brightness and 3 antialiasing.
  m_Command.Update();
  constexpr uint32_t kGrey = 0xFF808080u, kWhite = 0xFFFFFFFFu;
  EXPECT_EQ(m_Command.m_aRowValue[1].m_aChoice[0].m_dwColor, kWhite);
  EXPECT_EQ(m_Command.m_aRowValue[2].m_aGauge[0].m_dwColor, kGrey);
  EXPECT_EQ(m_Command.m_aRowValue[3].m_aChoice[0].m_dwColor, kGrey);
  EXPECT_EQ(m_Command.m_aRowValue[3].m_aChoice[1].m_dwColor, kGrey);
}

TEST_F(OptCommandTest, TheMusicRowShowsNoTextForEntryFortyAndItsArrowsOnlyWhenSelected) {
  m_Command.SetMusicEntry(40, true);
  Show({kOptRowMusicTest});
  EXPECT_EQ(m_Command.m_iMusicGlyphs, 0);
  // Empties the queue, so that the range count after Draw belongs to that draw alone.
  GetPrimQueue()->Flush();
  m_Command.Draw();
  // The baseline: the menu with neither music text nor arrows. The draws below are measured
  // against it.
  const uint32_t dwWithout = GetPrimQueue()->GetRangeCount();
  GetPrimQueue()->Flush();

  m_Command.SetMusicEntry(3, false);
  m_Command.Update();
  // Entry 3 is shown as number 4 and is locked, so the text is a space, "4. " and four question
  // marks: 8 glyphs.
  EXPECT_EQ(m_Command.m_iMusicGlyphs, static_cast<int32_t>(std::strlen(" 4. ????")));
  m_Command.Draw();
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), dwWithout + 1) << "the text, no arrows";
  GetPrimQueue()->Flush();
  // Only the selection changes, so the one extra range must be the arrows, which stand on either
  // side of the text.
  m_Command.m_byMusicRowSelected = 1;
  m_Command.Draw();
  EXPECT_EQ(GetPrimQueue()->GetRangeCount(), dwWithout + 2) << "the text and the arrows";
  GetPrimQueue()->Flush();
  EXPECT_FALSE(m_Command.m_Music.m_aArrow[0].m_Prim.IsHidden());
  EXPECT_LT(m_Command.m_Music.m_aArrow[0].m_fX0, m_Command.m_Music.m_aGlyph[0].m_fX0);
  EXPECT_GT(m_Command.m_Music.m_aArrow[1].m_fX0, m_Command.m_Music.m_aGlyph[0].m_fX0 + 500.0f);

  m_Command.SetMusicEntry(99, true);
  EXPECT_EQ(m_Command.m_iMusicEntry, 40) << "an entry past the list is none";
}

}  // namespace
}  // namespace option_test
