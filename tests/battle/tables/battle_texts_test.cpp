/*
 * Exercises the situation, system message, army and free battle name lookups together with the
 * battle title formatter. Expected Russian text is written as UTF-8 and turned into CP1251 by Cp,
 * because the lookups return one byte per letter and the comparison is by bytes. Title runs
 * FormatBattleTitle on a buffer large enough for the full titles, while the truncation test calls
 * the formatter directly with tiny ones. Lookups past the end of a table must yield an empty
 * string.
 */
#include "battle/tables/battle_texts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <string_view>

#include "platform/text_cp1251.h"

namespace {

// A UTF-8 literal as its CP1251 bytes.
template <plat::cp1251_detail::Utf8Literal S>
std::string Cp() {
  // The literal operator is called by name so that S can be handed on as its template argument.
  // static constexpr makes the conversion happen at compile time, with one stored result for each
  // distinct literal.
  static constexpr auto kText = plat::literals::operator""_cp1251<S>();
  return std::string(kText.view());
}

TEST(SituationText, EachRangeMapsOntoItsTable) {
  struct Case {
    uint32_t m_dwId;
    std::string m_text;
  };
  // Later ids reuse earlier lines: 86 gives the same text as 15, and 94 the same as 101. The
  // largest uint32_t value checks that a huge id is refused just as 129 is.
  const Case aCases[] = {
      {0, Cp<"Атака: Слабая">()},
      {14, Cp<"Тупик">()},
      {15, Cp<"Полководец побежден">()},
      {21, Cp<"1000 убитых">()},
      {43, Cp<"Поражение">()},
      {44, Cp<"Ободренный - (подчиненный)">()},
      {57, Cp<"Движение - (начальник)">()},
      {58, Cp<"Ободренный - (к %s)">()},
      {60, Cp<"Содействующий - (к %s)">()},
      {65, Cp<"Ободренный - (к %s)">()},
      {85, Cp<"Движение - (к %s)">()},
      // The first eight battle lines again.
      {86, Cp<"Полководец побежден">()},
      {93, Cp<"Отступление">()},
      // The seven battle lines of ids 23 to 29, repeated.
      {94, Cp<"Убит">()},
      {100, Cp<"Все защиты">()},
      {101, Cp<"Убит">()},
      {127, Cp<"Все атаки">()},
      {128, Cp<"Все защиты">()},
      {129, ""},
      {0xFFFFFFFFu, ""},
  };
  for (const auto& c : aCases) EXPECT_EQ(std::string_view(GetSituationText(c.m_dwId)), c.m_text) << c.m_dwId;
}

// Ten bytes here would mean UTF-8 had slipped through, since that takes two bytes for a Cyrillic
// letter.
TEST(SituationText, TextsAreWindows1251Bytes) {
  // "Ущерб" in CP1251: one byte per letter.
  EXPECT_EQ(std::string_view(GetSituationText(4)), std::string_view("\xD3\xF9\xE5\xF0\xE1"));
}

TEST(SystemMessageText, QuotedRowsEmptyRowsAndTheEnd) {
  EXPECT_EQ(std::string_view(GetSystemMessageText(0)),
            Cp<"Все промежуточные сохранения будут потеряны, когда сохраненный уровень будет очищен. "
            "Продолжить в режиме Равок?">());
  // Without the break after \x1b the compiler would read C1 as further digits of the hex escape.
  EXPECT_EQ(std::string_view(GetSystemMessageText(4)),
            Cp<"Осталось промежуточных сохранений: \x1b" "C1%01d\x1b" "R">());
  EXPECT_EQ(std::string_view(GetSystemMessageText(8)), Cp<"База">());
  EXPECT_EQ(std::string_view(GetSystemMessageText(13)), "????");
  EXPECT_EQ(std::string_view(GetSystemMessageText(33)),
            Cp<"У вас может быть только 8 лошадей. Выберите лошадей, которые вам не нужны.">());
  EXPECT_EQ(std::string_view(GetSystemMessageText(52)),
            Cp<"Любые несохранённые данные будут потеряны.\nВы действительно хотите загрузить?">());
  EXPECT_EQ(std::string_view(GetSystemMessageText(61)), Cp<"Перезаписать  данные предыдущей игры?">());
  // EXPECT_STREQ tells a null pointer from an empty string, so these rows must return a real,
  // empty text.
  for (uint32_t dwRow = 41; dwRow <= 47; ++dwRow) EXPECT_STREQ(GetSystemMessageText(dwRow), "") << dwRow;
  EXPECT_STREQ(GetSystemMessageText(62), "");
  EXPECT_STREQ(GetSystemMessageText(0xFFFFFFFFu), "");
  // The unlock announcement takes the character's name twice.
  const std::string_view unlock = GetSystemMessageText(14);
  EXPECT_NE(unlock.find("%s"), unlock.rfind("%s"));
}

std::string Title(uint32_t a, uint32_t b, uint32_t c) {
  char szTitle[256];
  FormatBattleTitle(szTitle, sizeof(szTitle), a, b, c);
  return szTitle;
}

TEST(BattleTitle, ArmyThirteenTakesItsFormAfterVersusOnly) {
  const std::string plain13 = GetArmyName(13);
  const std::string genitive13 = Cp<"Мятежников Жёлтой реки">();
  const std::string genitive1 = Cp<"Войска тирана">();
  const std::string sep = Cp<"  против  ">();
  ASSERT_EQ(plain13, Cp<"Мятежники Жёлтой реки">());

  EXPECT_EQ(Title(13, 0, 17), plain13 + sep + GetArmyName(0));
  EXPECT_EQ(Title(0, 13, 17), GetArmyName(0) + sep + genitive13);
  EXPECT_EQ(Title(11, 5, 13), GetArmyName(11) + sep + GetArmyName(5) + sep + genitive13);
  // With 13 in all three places only the first keeps the plain form, which shows that the place
  // decides and not the id alone.
  EXPECT_EQ(Title(13, 13, 13), plain13 + sep + genitive13 + sep + genitive13);
  EXPECT_EQ(Title(11, 5, 1), GetArmyName(11) + sep + GetArmyName(5) + sep + genitive1);
  EXPECT_EQ(Title(1, 10, 17), std::string(GetArmyName(1)) + sep + GetArmyName(10));
}

TEST(BattleTitle, ArmiesOutsideTheTableAndSmallBuffers) {
  const std::string sep = Cp<"  против  ">();
  EXPECT_EQ(Title(0, 17, 17), GetArmyName(0) + sep);
  EXPECT_EQ(Title(0, 1, 18), GetArmyName(0) + sep + Cp<"Войска тирана">());
  EXPECT_STREQ(GetArmyName(17), "");

  // The title is cut to the buffer, always terminated.
  char szSmall[8];
  // The fill leaves no stray zero byte that could pass for the terminator the formatter has to
  // write.
  std::memset(szSmall, 'x', sizeof(szSmall));
  FormatBattleTitle(szSmall, sizeof(szSmall), 13, 13, 13);
  EXPECT_EQ(std::string(szSmall), Cp<"Мятежни">());
  char szOne[1] = {'x'};
  FormatBattleTitle(szOne, 1, 0, 1, 2);
  EXPECT_EQ(szOne[0], '\0');
  FormatBattleTitle(nullptr, 0, 0, 1, 2);  // nothing to write into
}

TEST(ArmyNames, SeventeenNonEmptyNames) {
  for (uint32_t a = 0; a < kArmyCount; ++a) EXPECT_GT(std::strlen(GetArmyName(a)), 0u) << a;
}

TEST(FreeBattleNames, TwentyFourDistinctNamesThenNone) {
  std::set<std::string> names;
  for (uint32_t b = 0; b < kFreeBattleNameCount; ++b) {
    const std::string name = GetFreeBattleName(b);
    EXPECT_FALSE(name.empty()) << b;
    names.insert(name);
  }
  // The set drops duplicates, so a size equal to the count means no two battles share a name.
  EXPECT_EQ(names.size(), kFreeBattleNameCount);
  EXPECT_STREQ(GetFreeBattleName(kFreeBattleNameCount), "");
  EXPECT_STREQ(GetFreeBattleName(~0u), "");
}

}  // namespace
