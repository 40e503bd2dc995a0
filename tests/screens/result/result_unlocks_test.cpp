/*
 * Turns hand-made battle results into lists of unlock announcements and checks how their texts are
 * filled in. A scan gives one announcement for each call until it returns false, so its order and
 * its skipped values can be compared as one list. The text tests cover repeated placeholders,
 * names that look like format strings and buffers that are too small.
 */
#include "screens/result/result_unlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "app/save/battle_result.h"
#include "app/save/chara_record.h"
#include "battle/tables/battle_texts.h"

namespace {

// Every announcement of a scan as "message:value".
std::vector<std::string> Announcements(const S_BATTLE_RESULT& result, const int32_t (&aiCharacter)[2]) {
  std::vector<std::string> out;
  S_UNLOCK_SCAN scan;
  S_UNLOCK_ANNOUNCEMENT a;
  while (scan.Next(result, aiCharacter, &a)) {
    out.push_back(std::to_string(a.dwMessage) + ":" + std::to_string(a.dwValue));
    // Keeps a scan that never returns false from hanging the test.
    if (out.size() > 32) break;
  }
  return out;
}

TEST(ResultUnlockScanTest, NothingWonAnnouncesNothing) {
  const S_BATTLE_RESULT result;
  EXPECT_TRUE(HasNoUnlocks(result));
  const int32_t aiCharacter[2] = {3, 4};
  EXPECT_TRUE(Announcements(result, aiCharacter).empty());
}

TEST(ResultUnlockScanTest, KindsComeInTheirOrderLegendsRising) {
  S_BATTLE_RESULT result;
  result.m_dwUnlockBits = (1u << 16) | (1u << 2) | (1u << 9) | (1u << 20);  // bit 20 lies past the legends
  result.m_dwUnlockedChara = 40;
  // One bit for each player: both are set, so message 16 comes twice, with the characters 7 and 12
  // from aiCharacter.
  result.m_dwMaxLevelBits = 0x3;
  result.m_byFirstStory = 1;
  result.m_byLastGroupPending = 1;
  EXPECT_FALSE(HasNoUnlocks(result));
  const int32_t aiCharacter[2] = {7, 12};
  const std::vector<std::string> expected = {"14:2", "14:9", "14:16", "15:40", "16:7", "16:12", "17:41", "18:41"};
  EXPECT_EQ(Announcements(result, aiCharacter), expected);
}

TEST(ResultUnlockScanTest, OutOfRangeValuesAnnounceNothing) {
  S_BATTLE_RESULT result;
  // Character 40 was announced in the test before; 41 is the first value past the range and is
  // dropped.
  result.m_dwUnlockedChara = 41;
  result.m_dwMaxLevelBits = 0x2;  // player 1 without a character
  result.m_byLastGroupPending = 1;
  const int32_t aiCharacter[2] = {5, static_cast<int32_t>(kCharaNone)};
  const std::vector<std::string> expected = {"18:41"};
  EXPECT_EQ(Announcements(result, aiCharacter), expected);
}

TEST(ResultUnlockTextTest, FillsEveryPlaceholderByHandAndCutsToFit) {
  char szText[kUnlockTextGlyphs * 4];
  const std::string legend = GetSystemMessageText(14);
  ASSERT_NE(legend.find("%s"), std::string::npos);
  FillUnlockText(legend.c_str(), "Name", szText, sizeof szText);
  const std::string filled = szText;
  EXPECT_EQ(filled.find("%s"), std::string::npos);
  // Each two-character placeholder becomes a four-character name, so two of them add 4.
  EXPECT_EQ(filled.size(), legend.size() + 2 * (4 - 2)) << "message 14 takes the name twice";

  // A name with format directives stays text.
  EXPECT_EQ(FillUnlockText("<%s>", "%d%n%s", szText, sizeof szText), 8u);
  // The name's own %s is not filled again: one bracket, six characters and one bracket make 8.
  EXPECT_STREQ(szText, "<%d%n%s>");
  // Cut to the buffer, never past it.
  char szSmall[5];
  // With no zero byte left in the buffer, the terminator has to come from the call. Five bytes
  // hold four characters and the terminator, and the returned length is that of the cut text.
  std::memset(szSmall, 'x', sizeof szSmall);
  EXPECT_EQ(FillUnlockText("ab%scd", "NAME", szSmall, sizeof szSmall), 4u);
  EXPECT_STREQ(szSmall, "abNA");
  EXPECT_EQ(FillUnlockText("a%", nullptr, szText, sizeof szText), 2u) << "a lone % is kept";
  EXPECT_STREQ(szText, "a%");
}

}  // namespace
