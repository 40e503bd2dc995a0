/*
 * Checks the text lookups and the battle title formatter against expected Russian strings. The
 * lookups hand back CP1251 bytes while the source is UTF-8, so expected text passes through the
 * _cp1251 literal before it is compared. The title tests go through the Title helper, which wraps
 * FormatBattleTitle in a fixed buffer, and build most of their expectations from GetArmyName plus
 * a separator. Ids past the end of a table are expected to give an empty string, not a null
 * pointer.
 */
#include "battle/state/battle_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "platform/text_cp1251.h"

namespace {

using namespace plat::literals;

TEST(SituationText, EachRangeMapsOntoItsTable) {
  struct Case {
    uint32_t m_dwId;
    // An owned copy, so the case does not depend on how long the object made by the literal lives.
    std::string m_text;
  };
  // The ids sit on both sides of the places where the text source changes: 14 and 15, 43 and 44,
  // 57 and 58, 85 and 86, 93 and 94. 128 is the last id with a text, so 129 gives an empty string.
  const Case aCases[] = {
      {0, "Атака: Слабая"_cp1251.c_str()},
      {14, "Тупик"_cp1251.c_str()},
      {15, "Полководец побежден"_cp1251.c_str()},
      {21, "1000 убитых"_cp1251.c_str()},
      {43, "Поражение"_cp1251.c_str()},
      {44, "Ободренный - (подчиненный)"_cp1251.c_str()},
      {57, "Движение - (начальник)"_cp1251.c_str()},
      {58, "Ободренный - (к %s)"_cp1251.c_str()},
      {60, "Содействующий - (к %s)"_cp1251.c_str()},
      {65, "Ободренный - (к %s)"_cp1251.c_str()},
      {85, "Движение - (к %s)"_cp1251.c_str()},
      // The first eight battle lines again.
      {86, "Полководец побежден"_cp1251.c_str()},
      {93, "Отступление"_cp1251.c_str()},
      // The seven battle lines of ids 23 to 29, repeated.
      {94, "Убит"_cp1251.c_str()},
      {100, "Все защиты"_cp1251.c_str()},
      {101, "Убит"_cp1251.c_str()},
      {127, "Все атаки"_cp1251.c_str()},
      {128, "Все защиты"_cp1251.c_str()},
      {129, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const auto& c : aCases) EXPECT_EQ(std::string_view(GetSituationText(c.m_dwId)), c.m_text) << c.m_dwId;
}

TEST(SituationText, TextsAreWindows1251Bytes) {
  // "Ущерб" in CP1251: one byte per letter.
  EXPECT_EQ(std::string_view(GetSituationText(4)), std::string_view("\xD3\xF9\xE5\xF0\xE1"));
}

TEST(SystemMessageText, QuotedRowsEmptyRowsAndTheEnd) {
  EXPECT_EQ(std::string_view(GetSystemMessageText(0)),
            "Все промежуточные сохранения будут потеряны, когда сохраненный уровень будет очищен. "
            "Продолжить в режиме Равок?"_cp1251.view());
  // The literal is split after \x1b because a hex escape takes in as many hex digits as follow it,
  // and C and 1 are both hex digits.
  EXPECT_EQ(std::string_view(GetSystemMessageText(4)),
            "Осталось промежуточных сохранений: \x1b" "C1%01d\x1b" "R"_cp1251.view());
  EXPECT_EQ(std::string_view(GetSystemMessageText(8)), "База"_cp1251.view());
  EXPECT_EQ(std::string_view(GetSystemMessageText(13)), "????");
  EXPECT_EQ(std::string_view(GetSystemMessageText(33)),
            "У вас может быть только 8 лошадей. Выберите лошадей, которые вам не нужны."_cp1251.view());
  EXPECT_EQ(std::string_view(GetSystemMessageText(52)),
            "Любые несохранённые данные будут потеряны.\nВы действительно хотите загрузить?"_cp1251.view());
  EXPECT_EQ(std::string_view(GetSystemMessageText(61)), "Перезаписать  данные предыдущей игры?"_cp1251.view());
  for (uint32_t dwRow = 41; dwRow <= 47; ++dwRow) EXPECT_STREQ(GetSystemMessageText(dwRow), "") << dwRow;
  EXPECT_STREQ(GetSystemMessageText(62), "");
  EXPECT_STREQ(GetSystemMessageText(0xFFFFFFFFu), "");
  // The unlock announcement takes the character's name twice.
  const std::string_view unlock = GetSystemMessageText(14);
  // If the placeholder stood there once, or not at all, find and rfind would return the same value
  // and this would fail.
  EXPECT_NE(unlock.find("%s"), unlock.rfind("%s"));
}

std::string Title(uint32_t a, uint32_t b, uint32_t c) {
  char szTitle[256];
  FormatBattleTitle(szTitle, sizeof(szTitle), a, b, c);
  return szTitle;
}

TEST(BattleTitle, ArmyThirteenTakesItsFormAfterVersusOnly) {
  const std::string plain13 = GetArmyName(13);
  const std::string genitive13 = "Мятежников Жёлтой реки"_cp1251.c_str();
  const std::string genitive1 = "Войска тирана"_cp1251.c_str();
  const std::string sep = "  против  "_cp1251.c_str();
  ASSERT_EQ(plain13, "Мятежники Жёлтой реки"_cp1251.c_str());

  // A third id of 17 lies outside the army table, so the title ends after two names with no second
  // separator.
  EXPECT_EQ(Title(13, 0, 17), plain13 + sep + GetArmyName(0));
  EXPECT_EQ(Title(0, 13, 17), GetArmyName(0) + sep + genitive13);
  EXPECT_EQ(Title(11, 5, 13), GetArmyName(11) + sep + GetArmyName(5) + sep + genitive13);
  EXPECT_EQ(Title(13, 13, 13), plain13 + sep + genitive13 + sep + genitive13);
  EXPECT_EQ(Title(11, 5, 1), GetArmyName(11) + sep + GetArmyName(5) + sep + genitive1);
  EXPECT_EQ(Title(1, 10, 17), std::string(GetArmyName(1)) + sep + GetArmyName(10));
}

TEST(BattleTitle, ArmiesOutsideTheTableAndSmallBuffers) {
  const std::string sep = "  против  "_cp1251.c_str();
  // An unknown second army still leaves its separator in the title, while an unknown third army
  // takes its separator away with it.
  EXPECT_EQ(Title(0, 17, 17), GetArmyName(0) + sep);
  EXPECT_EQ(Title(0, 1, 18), GetArmyName(0) + sep + "Войска тирана"_cp1251.c_str());
  EXPECT_STREQ(GetArmyName(17), "");

  // The title is cut to the buffer, always terminated.
  char szSmall[8];
  std::memset(szSmall, 'x', sizeof(szSmall));
  FormatBattleTitle(szSmall, sizeof(szSmall), 13, 13, 13);
  // Eight bytes hold seven one-byte letters and the terminator.
  EXPECT_EQ(std::string(szSmall), "Мятежни"_cp1251.c_str());
  char szOne[1] = {'x'};
  FormatBattleTitle(szOne, 1, 0, 1, 2);
  EXPECT_EQ(szOne[0], '\0');
  FormatBattleTitle(nullptr, 0, 0, 1, 2);  // nothing to write into
}

TEST(ArmyNames, SeventeenNonEmptyNames) {
  for (uint32_t a = 0; a < kArmyCount; ++a) EXPECT_GT(std::strlen(GetArmyName(a)), 0u) << a;
}

}  // namespace
