#include "platform/text_cp1251.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace plat::literals;

// Compile-time conversion: one byte per character, exact size, terminated.
constexpr auto kNoSound = "Звуковое устройство не обнаружено."_cp1251;
static_assert(kNoSound.size() == 34);
static_assert(sizeof(kNoSound) == 35);
static_assert(kNoSound[0] == '\xC7' && kNoSound[33] == '.' && kNoSound.c_str()[34] == '\0');
static_assert("Ёё"_cp1251.view() == "\xA8\xB8");
static_assert("«»—–№…"_cp1251.view() == "\xAB\xBB\x97\x96\xB9\x85");
static_assert("AZaz09 ~"_cp1251.view() == "AZaz09 ~");
static_assert("Аяё"_cp1251.view() == "\xC0\xFF\xB8");
static_assert(""_cp1251.size() == 0);

TEST(TextCp1251, LiteralMatchesRuntimeConversion) {
  EXPECT_EQ(plat::Utf8ToCp1251("Звуковое устройство не обнаружено."), kNoSound.view());
  EXPECT_EQ(plat::Cp1251ToUtf8(kNoSound.view()), "Звуковое устройство не обнаружено.");
  EXPECT_STREQ("Выйти из игры? "_cp1251, "\xC2\xFB\xE9\xF2\xE8 \xE8\xE7 \xE8\xE3\xF0\xFB? ");
}

TEST(TextCp1251, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string utf8 = plat::Cp1251ToUtf8(all);
  EXPECT_EQ(plat::Utf8ToCp1251(utf8), all);

  // Spot checks of the mapping itself.
  EXPECT_EQ(plat::Cp1251ToUtf8("\x88"), "€");
  EXPECT_EQ(plat::Cp1251ToUtf8("\xA0"), "\u00A0");
  EXPECT_EQ(plat::Cp1251ToUtf8("\xB9"), "№");
  EXPECT_EQ(plat::Cp1251ToUtf8("\x98"), "\u0098");
  EXPECT_EQ(plat::Cp1251ToUtf8(std::string("\0a", 2)), std::string("\0a", 2));
}

TEST(TextCp1251, UnmappableAndMalformedInputBecomesQuestionMarks) {
  struct Case {
    std::string utf8;
    std::string cp1251;
  };
  const Case cases[] = {
      {"日本", "??"},                          // outside the code page
      {"a\xF0\x9F\x98\x80z", "a?z"},           // outside the BMP
      {"\xD0", "?"},                           // cut short at the end
      {"\xD0x", "?x"},                         // cut short before ASCII
      {"\x80\xBF", "??"},                      // stray continuation bytes
      {"\xC0\xAF", "??"},                      // invalid lead byte of an overlong '/'
      {"\xE0\x80\xAF", "?"},                   // overlong three-byte form
      {"\xED\xA0\x80", "?"},                   // surrogate
      {"\xF4\x90\x80\x80", "?"},               // beyond U+10FFFF
      {"Ёж\xFF", "\xA8\xE6?"},
  };
  for (const Case& c : cases) EXPECT_EQ(plat::Utf8ToCp1251(c.utf8), c.cp1251) << c.utf8;
}

}  // namespace
