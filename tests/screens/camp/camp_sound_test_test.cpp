// The voice and sound test's entries: counts per officer, voice ids against a table for
// three officers, and labels with the related officer's name filled into the caller's
// buffer.
#include "screens/camp/camp_sound_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "battle/tables/param_tables.h"
#include "platform/text_cp1251.h"
#include "tests/screens/camp/camp_fixture.h"
#include "ui/resources/officer_names.h"

namespace camp_test {
namespace {

using CampSoundTestTest = CampTest;

// Officer 0 relates to 4 and 18 (A) and 11 (B); officer 1 to 4 and 17 (A), none in B;
// officer 2 to none in A and 13 in B; officer 4 to three in A and five in B.
TEST(CampSoundTestEntries, CountsFollowTheRelatedOfficers) {
  struct SCase {
    uint32_t dwOfficer, adwCount[4];
  };
  for (const SCase& c : {SCase{0, {15, 29, 28, 15}}, SCase{1, {15, 29, 28, 8}}, SCase{2, {15, 29, 14, 15}},
                         SCase{4, {15, 29, 35, 43}}, SCase{41, {15, 29, 14, 8}}}) {
    for (uint32_t k = 0; k < 4; ++k) {
      EXPECT_EQ(GetSoundTestEntryCount(k, c.dwOfficer), c.adwCount[k]) << "officer " << c.dwOfficer << " category " << k;
    }
  }
  EXPECT_EQ(GetSoundTestEntryCount(4, 0), 0u);
}

TEST(CampSoundTestEntries, VoiceIdsForThreeOfficers) {
  struct SCase {
    uint32_t dwEntry, dwOfficer, dwVoice;
  };
  constexpr uint32_t kNone = kSoundTestNoVoice;
  for (const SCase& c : {
           SCase{15, 0, 0},      SCase{32, 0, 17},     SCase{33, 0, 19},     SCase{41, 0, 29},
           SCase{44, 0, 1410},   SCase{85, 0, 1451},   SCase{86, 0, 2488},   SCase{90, 0, 2492},
           SCase{91, 0, 18},     SCase{92, 0, 2493},   SCase{128, 0, 2529},  SCase{15, 1, 30},
           SCase{33, 1, 49},     SCase{44, 1, 1438},   SCase{86, 1, 2502},   SCase{91, 1, 48},
           SCase{92, 1, 2507},   SCase{44, 2, 1466},   SCase{86, 2, 2509},   SCase{91, 2, 78},
           SCase{0, 0, kNone},   SCase{14, 3, kNone},  SCase{42, 0, kNone},  SCase{43, 0, kNone},
           SCase{129, 0, kNone}, SCase{15, 41, kNone}, SCase{91, 99, kNone},
       }) {
    EXPECT_EQ(GetSoundTestVoiceId(c.dwEntry, c.dwOfficer), c.dwVoice) << "entry " << c.dwEntry << " officer " << c.dwOfficer;
  }
  // The last officer's last line stays inside the voice table.
  EXPECT_LT(GetSoundTestVoiceId(85, 40), kSoundTestVoiceLimit);
  EXPECT_LT(GetSoundTestVoiceId(128, 40), kSoundTestVoiceLimit);
}

// The name table needs the sample data's parameter tables: the harness has them.
TEST_F(CampSoundTestTest, LabelsFillTheRelatedOfficersNameIntoTheCallersBuffer) {
  const S_UNIT_TYPE* pFour = GetUnitTypeData(4);
  ASSERT_NE(pFour, nullptr);
  const std::string sName = GetOfficerNameText(static_cast<uint32_t>(pFour->m_nWord[S_UNIT_TYPE::kWordType]));
  ASSERT_FALSE(sName.empty());

  char szA[kSoundTestLabelSize], szB[kSoundTestLabelSize];
  FormatSoundTestLabel(szA, sizeof(szA), 58, 0);
  FormatSoundTestLabel(szB, sizeof(szB), 0, 0);
  EXPECT_EQ(szA, plat::Utf8ToCp1251("Ободренный - (к ") + sName + ")") << "each row keeps its own text";
  EXPECT_EQ(szB, plat::Utf8ToCp1251("Атака: Слабая"));
  // The B list: entry 94 is "Убит" of officer 0's related officer 11 (no "%s" to fill).
  FormatSoundTestLabel(szA, sizeof(szA), 94, 0);
  EXPECT_EQ(szA, plat::Utf8ToCp1251("Убит"));
  // No related officer: the name is left empty; a short buffer is cut.
  FormatSoundTestLabel(szA, sizeof(szA), 58, 2);
  EXPECT_EQ(szA, plat::Utf8ToCp1251("Ободренный - (к )"));
  char szShort[5];
  FormatSoundTestLabel(szShort, sizeof(szShort), 58, 0);
  EXPECT_EQ(std::string(szShort), plat::Utf8ToCp1251("Обод"));
}

// What an entry plays: the bank's effects only with the bank loaded, the two spoken
// cries without it, the other entries' voices; what plays stops first.
std::vector<std::string> g_Played;
bool RecordCry(uint32_t dwCharacter, uint32_t dwKind) {
  g_Played.push_back("cry " + std::to_string(dwCharacter) + " " + std::to_string(dwKind));
  return true;
}
bool RecordVoice(uint32_t dwVoice) {
  g_Played.push_back("voice " + std::to_string(dwVoice));
  return true;
}

TEST_F(CampSoundTestTest, PlayingAnEntryPicksTheCryOrTheVoice) {
  SetSoundTestPlayers(&RecordCry, &RecordVoice);
  const S_UNIT_TYPE* pType = GetUnitTypeData(3);
  ASSERT_NE(pType, nullptr);
  const std::string sChar = std::to_string(pType->m_nWord[S_UNIT_TYPE::kWordSoundSet]);
  struct SCase {
    uint32_t dwEntry, dwOfficer;
    bool bBank;
    std::string sPlayed;  // empty: nothing
  };
  for (const SCase& c : {
           SCase{0, 3, true, "cry " + sChar + " 0"},
           SCase{14, 3, true, "cry " + sChar + " 14"},
           SCase{0, 3, false, ""},
           SCase{42, 3, false, "cry " + sChar + " 15"},
           SCase{43, 3, true, "cry " + sChar + " 16"},
           SCase{15, 3, false, "voice 90"},
           SCase{91, 3, false, "voice 108"},
           SCase{44, 0, false, "voice 1410"},
           SCase{0, 41, true, ""},
           SCase{91, 41, true, ""},
           SCase{129, 3, true, ""},
       }) {
    g_Played.clear();
    PlaySoundTestEntry(c.dwEntry, c.dwOfficer, c.bBank);
    EXPECT_EQ(g_Played, c.sPlayed.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.sPlayed})
        << "entry " << c.dwEntry << " officer " << c.dwOfficer << " bank " << c.bBank;
  }
  SetSoundTestPlayers(nullptr, nullptr);
}

}  // namespace
}  // namespace camp_test
