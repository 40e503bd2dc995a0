/*
 * Pins down the saved game data as a fixed binary image. Tests build a CGameData, change it
 * through its methods or by poking bytes, then compare the image at literal offsets, so moving a
 * field fails here even when the code still agrees with itself. Other tests cover unlocks,
 * rankings, display options, demo battles, the repair pass a loaded file goes through, the interim
 * save's hooks and the growable array. Several touch process-wide state (battle rules, hook table,
 * clock, documents folder, game heap), so they set it before use and put it back before they end.
 */
#include "app/save/game_data.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/save/battle_rules_services.h"
#include "app/core/game_heap.h"
#include "app/core/game_random.h"
#include "app/save/interim_save.h"
#include "app/core/u32_array.h"
#include "engine/system/byte_reader.h"
#include "engine/system/dx9_system.h"
#include "platform/clock.h"
#include "platform/shell.h"
#include "tests/support/doubles/battle_rules_services_double.h"

namespace {

namespace fs = std::filesystem;

// The save image's bytes, read as the file holds them.
zeb2::ByteReader Image(const CGameData& data) { return zeb2::ByteReader(data.GetImage(), kGameDataImageSize); }

// A documents folder of its own, so nothing depends on (or touches) the user's saves.
class CDocumentsSandbox {
 public:
  // mkdtemp replaces the six X characters in place, which is why the pattern is a writable string
  // and not a literal. The folder is fresh for each sandbox, so a first-run check finds no save
  // file until a test writes one.
  CDocumentsSandbox() {
    std::string pattern = (fs::temp_directory_path() / "tv_gamedata_XXXXXX").string();
    if (::mkdtemp(pattern.data())) m_path = pattern;
    plat::SetDocumentsFolderOverride(m_path.c_str());
  }
  // The override is lifted first, so that the documents folder never points at a deleted
  // directory. The removal takes an error_code because an exception must not leave a destructor; a
  // failed clean-up is ignored.
  ~CDocumentsSandbox() {
    plat::SetDocumentsFolderOverride(nullptr);
    std::error_code error;
    if (!m_path.empty()) fs::remove_all(m_path, error);
  }
  // One object owns the folder. A copy's destructor would delete the directory and lift the
  // override while the first sandbox is still in use.
  CDocumentsSandbox(const CDocumentsSandbox&) = delete;
  CDocumentsSandbox& operator=(const CDocumentsSandbox&) = delete;

  // Creates the save file at the relative path the game looks under, filled with nSize zero bytes.
  // A caller that wants a file that is present but not a full image passes a small size, such as
  // 10.
  void WriteSaveFile(size_t nSize) const {
    const fs::path folder = fs::path(m_path) / "VARNEK" / "TORVALEN 6" / "Savedata";
    fs::create_directories(folder);
    std::ofstream(folder / "save.dat", std::ios::binary) << std::string(nSize, '\0');
  }

 private:
  std::string m_path;
};

// --- a new game data ---------------------------------------------------------------------

TEST(GameDataImage, SettingsOfANewGameHoldTheDefaultOfEveryOption) {
  const auto pData = std::make_unique<CGameData>();
  // The 66 settings words as the file holds them.
  const int32_t kRows[16] = {13, 20, 20, 4, 20, 20, 5, 20, 8, 14, 11, 12, 10, 7, 6, 9};
  // Built in file order, one 32-bit word per entry: 2 x (16 + 1) key words, 6 inversion and
  // vibration words, 2 + 3 words for subtitles, minimap and volumes, 7 unlock words and 14 display
  // words make 66, or 264 bytes. The save slots start at that offset.
  std::vector<int32_t> expected;
  for (int p = 0; p < 2; ++p) {
    expected.insert(expected.end(), std::begin(kRows), std::end(kRows));
    expected.push_back(0);  // extra word
  }
  expected.insert(expected.end(), {0, 0, 0, 0, 0, 0});  // camera inversions, vibration
  expected.insert(expected.end(), {0, 0});              // subtitles off, minimap
  expected.insert(expected.end(), {15, 15, 15});        // volumes
  expected.insert(expected.end(), 7, 0);                // unlock bits and padding, bytes 180 to 207
  expected.insert(expected.end(), {2, 1, 0, 8, 1, 2, 1, 1, 2, 0, 0, 0, 0, 0});
  // Stops the test before the comparison when the settings grow or shrink, because every later
  // offset in the image would move with them.
  ASSERT_EQ(expected.size() * 4, sizeof(S_GAME_SETTINGS));
  for (size_t k = 0; k < expected.size(); ++k) EXPECT_EQ(Image(*pData).ReadI32At(4 * k), expected[k]) << "settings dword " << k;
}

// Walks three neighbouring tables whose sizes explain the offsets: 41 character records of 168
// bytes from 2904 end at 9792, 45 scenarios of 20 bytes end at 10692, and 17 campaigns of 4 bytes
// end at 10760, where the horses begin.
TEST(GameDataImage, ANewGameUnlocksTheStartingCharactersCampaignsAndScenarios) {
  const auto pData = std::make_unique<CGameData>();
  // One set serves both characters and campaigns, since a new game opens the same numbers in the
  // two tables. count() returns 0 or 1, which is compared directly with the stored flag byte, so a
  // flag of 2 would fail.
  const std::set<uint32_t> unlocked = {0, 1, 2, 5, 6, 7, 10, 11, 12};
  const std::set<uint32_t> scenarios = {0, 1, 6, 10, 15};
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    const size_t nRecord = 2904 + 168 * c;
    EXPECT_EQ(Image(*pData).ReadU8At(nRecord + 164), unlocked.count(c)) << "character " << c;
    EXPECT_EQ(Image(*pData).ReadU32At(nRecord + 136), c) << "a record is reset for its own id";
    EXPECT_EQ(Image(*pData).ReadU32At(nRecord + 8), c * 3) << "slot 0 holds the character's weapon";
  }
  for (uint32_t c = 0; c < kCampaignCount; ++c) {
    EXPECT_EQ(Image(*pData).ReadU8At(10692 + 4 * c), unlocked.count(c)) << "campaign " << c;
    EXPECT_EQ(Image(*pData).ReadU8At(10692 + 4 * c + 1), 0) << "campaign " << c;
  }
  for (uint32_t s = 0; s < kScenarioCount; ++s) {
    const size_t nRecord = 9792 + 20 * s;
    EXPECT_EQ(Image(*pData).ReadU8At(nRecord + 16), scenarios.count(s)) << "scenario " << s;
    // An unplayed scenario holds the longest time and not 0. The stage entries of the save slots
    // start with the same value.
    EXPECT_EQ(Image(*pData).ReadU32At(nRecord + 8), kStageTimeMax) << "scenario " << s;
  }
  EXPECT_FALSE(pData->IsAnyCampaignCompleted());
}

TEST(GameDataImage, ANewGameHasClearedSlotsStartingHorsesAndNoInterimSave) {
  const auto pData = std::make_unique<CGameData>();
  for (uint32_t i = 0; i < kSaveSlotCount; ++i) {
    // A slot is 132 bytes: five words of date and time, six stage entries of 16 bytes from offset
    // 20, then campaign, difficulty, step and horse at 116 to 128. Twenty slots from 264 end at
    // 2904, the first character record.
    const size_t nSlot = 264 + 132 * i;
    for (size_t k = 0; k < 5; ++k) EXPECT_EQ(Image(*pData).ReadI32At(nSlot + 4 * k), 0);
    for (size_t k = 0; k < 6; ++k) {
      EXPECT_EQ(Image(*pData).ReadU32At(nSlot + 20 + 16 * k), 0u);
      EXPECT_EQ(Image(*pData).ReadU32At(nSlot + 20 + 16 * k + 8), kStageTimeMax);
    }
    // 17 is one past the last campaign (0 to 16) and the 8 at offset 128 is one past the last
    // horse (0 to 7), so a cleared slot names neither. A zero there would mean the first campaign
    // or horse.
    EXPECT_EQ(Image(*pData).ReadI32At(nSlot + 116), 17);
    EXPECT_EQ(Image(*pData).ReadI32At(nSlot + 120), 5);
    EXPECT_EQ(Image(*pData).ReadI32At(nSlot + 124), 0);
    EXPECT_EQ(Image(*pData).ReadI32At(nSlot + 128), 8);
  }
  // Starting horses: breed, words 1 and 2, growth type, aptitude, stats 0 to 4.
  const int32_t kStarting[4][10] = {{0, 0, 0, 0, 2, 300, 160, 160, 310, 100},
                                    {1, 1, 1, 1, 8, 320, 160, 220, 280, 120},
                                    {2, 2, 2, 1, 4, 320, 160, 180, 280, 160},
                                    {3, 3, 3, 2, 1, 340, 160, 200, 310, 140}};
  for (uint32_t h = 0; h < kHorseRecordCount; ++h) {
    const size_t nHorse = 10760 + 60 * h;
    if (h < 4) {
      // The ten expected values are split because the record is not contiguous here: the first
      // five sit at offsets 0 to 16, the five stats at 40 to 56. The words at 28 and 32 are the
      // same for every stall and are checked after the branch.
      for (int k = 0; k < 5; ++k) EXPECT_EQ(Image(*pData).ReadI32At(nHorse + 4 * k), kStarting[h][k]) << h << "/" << k;
      for (int k = 0; k < 5; ++k) EXPECT_EQ(Image(*pData).ReadI32At(nHorse + 40 + 4 * k), kStarting[h][5 + k]) << h << "/" << k;
    } else {
      // Breed 6 marks a stall as empty; real breeds are 0 to 5. The other words of an empty stall
      // still hold usable values, such as 1 for the growth type and the first stat.
      EXPECT_EQ(Image(*pData).ReadI32At(nHorse), 6) << "empty stall " << h;
      EXPECT_EQ(Image(*pData).ReadI32At(nHorse + 12), 1);
      EXPECT_EQ(Image(*pData).ReadI32At(nHorse + 40), 1);
    }
    EXPECT_EQ(Image(*pData).ReadI32At(nHorse + 28), 60);
    EXPECT_EQ(Image(*pData).ReadI32At(nHorse + 32), 3);
  }
  for (size_t i = 11240; i < 11254; ++i) EXPECT_EQ(Image(*pData).ReadU8At(i), 0) << "text field at " << i;
  const uint8_t* pbyInterim = pData->GetImage() + 11456;
  // Counts the zero bytes of the whole interim save and expects as many as it has bytes, which
  // also proves that its valid flag is off in a new game. The cast matches the signed result of
  // std::count.
  EXPECT_EQ(std::count(pbyInterim, pbyInterim + sizeof(CInterimSave), 0), static_cast<long>(sizeof(CInterimSave)));
  EXPECT_EQ(Image(*pData).ReadU32At(212240), kSaveSlotNone);
  EXPECT_EQ(Image(*pData).ReadU32At(212244), 0x07090400u);
}

TEST(GameDataImage, ANewGameHoldsTheDefaultRankingsWithCourseTwoInFrames) {
  const auto pData = std::make_unique<CGameData>();
  // Each pair is written as officer, value, while the file holds the 16-bit value first, then the
  // officer byte and a zero byte. Hence index 1 is compared at the entry's start and index 0 at
  // offset 2.
  const uint16_t kRanking[5][10][2] = {
      {{16, 1500}, {11, 1400}, {1, 1300}, {8, 1200}, {12, 1100}, {25, 1000}, {19, 900}, {32, 800}, {26, 700}, {35, 600}},
      {{10, 200}, {2, 180}, {14, 160}, {3, 140}, {30, 120}, {18, 100}, {27, 80}, {33, 60}, {37, 40}, {0, 20}},
      {{20, 12600}, {6, 13800}, {5, 15000}, {15, 16200}, {4, 17400}, {39, 18600}, {22, 19800}, {13, 21000},
       {40, 22200}, {32, 23400}},
      {{0, 200}, {9, 190}, {17, 180}, {31, 170}, {23, 160}, {36, 150}, {29, 140}, {24, 130}, {21, 120}, {10, 110}},
      {{7, 1500}, {27, 1420}, {8, 1340}, {30, 1260}, {6, 1180}, {28, 1100}, {38, 1020}, {4, 940}, {39, 860}, {34, 780}}};
  for (uint32_t c = 0; c < 5; ++c) {
    for (uint32_t p = 0; p < 10; ++p) {
      // A course takes 40 bytes, ten entries of 4. Course 2, place 3 therefore lies at 11254 + 80
      // + 12 = 11346 and holds 16200 for officer 15. Course 2 alone runs upward, because a lower
      // value ranks better there.
      const size_t nEntry = 11254 + 40 * c + 4 * p;
      EXPECT_EQ(Image(*pData).ReadU16At(nEntry), kRanking[c][p][1]) << "course " << c << " place " << p;
      EXPECT_EQ(Image(*pData).ReadU8At(nEntry + 2), kRanking[c][p][0]) << "course " << c << " place " << p;
      EXPECT_EQ(Image(*pData).ReadU8At(nEntry + 3), 0);
    }
  }
}

TEST(GameDataImage, TheCurrentGameDataIsOneInstance) {
  EXPECT_EQ(GetGameData(), GetGameData());
  EXPECT_EQ(GetGameData()->m_dwVersion, kGameDataVersion);
}

// --- records and unlocks -----------------------------------------------------------------

TEST(GameDataRecords, OutOfRangeIndexesFallBackToRecordZero) {
  // The getters return a usable record for any index, so callers need no null check. The price is
  // that a wrong index silently reads or changes record 0. Both tables are tried at their last
  // index and one past it: 40 and 41, 7 and 8.
  auto pData = std::make_unique<CGameData>();
  EXPECT_EQ(pData->GetCharaRecord(40), &pData->m_aCharaRecord[40]);
  EXPECT_EQ(pData->GetCharaRecord(41), &pData->m_aCharaRecord[0]);
  EXPECT_EQ(pData->GetCharaRecord(0xFFFFFFFFu), &pData->m_aCharaRecord[0]);
  EXPECT_EQ(pData->GetHorseRecord(7), &pData->m_aHorseRecord[7]);
  EXPECT_EQ(pData->GetHorseRecord(8), &pData->m_aHorseRecord[0]);
}

TEST(GameDataRecords, MusicUnlockSetsTheBitOfTheTracksRow) {
  struct S_CASE {
    uint32_t dwTrack;
    int iRow;  // -1: no row holds the track
  };
  // Up to track 24 the row equals the track in these cases; later tracks are looked up. Track 25
  // sits in row 29, so its bit is 29 % 8 = 5 of byte 180 + 29 / 8 = 183.
  const S_CASE kCases[] = {{0, 0}, {24, 24}, {25, 29}, {33, 25}, {35, 39}, {30, 36}, {40, -1}, {0xFFFFFFFFu, -1}};
  for (const S_CASE& c : kCases) {
    auto pData = std::make_unique<CGameData>();
    pData->UnlockMusic(c.dwTrack);
    // All 40 rows are read, not just the expected one, so a stray second bit fails too. With row
    // -1 no comparison matches and every bit must be clear.
    for (int iRow = 0; iRow < 40; ++iRow) {
      const bool bSet = (Image(*pData).ReadU8At(180 + iRow / 8) >> (iRow % 8)) & 1;
      EXPECT_EQ(bSet, iRow == c.iRow) << "track " << c.dwTrack << " row " << iRow;
    }
    // The music bits fill bytes 180 to 184 and the movie bits follow directly in 185 to 206. A
    // music row computed past 39 would land in the movie bits, which this comparison with a new
    // game catches.
    EXPECT_EQ(std::memcmp(pData->GetImage() + 185, CGameData().GetImage() + 185, 22), 0) << "movie bits untouched";
  }
}

TEST(GameDataRecords, EventUnlockCoversMovies3To172) {
  auto pData = std::make_unique<CGameData>();
  // Movies 2 and 173 are the nearest numbers outside the table. Numbers below 3 would wrap to huge
  // bit numbers once the base of 3 is subtracted, so they have to be refused before the
  // subtraction.
  for (uint32_t dwMovie : {2u, 173u, 0u, 0xFFFFFFFFu}) pData->UnlockEvent(dwMovie);
  EXPECT_EQ(std::memcmp(pData->GetImage(), CGameData().GetImage(), kGameDataImageSize), 0);

  // The bit number is the movie minus 3: movie 3 is bit 0, movie 14 is bit 11 (byte 1, value 0x08)
  // and movie 172 is bit 169 (byte 21, value 0x02).
  pData->UnlockEvent(3);
  pData->UnlockEvent(172);
  pData->UnlockEvent(14);
  EXPECT_EQ(Image(*pData).ReadU8At(185), 0x01);
  EXPECT_EQ(Image(*pData).ReadU8At(186), 0x08);         // movie 14: bit 11
  EXPECT_EQ(Image(*pData).ReadU8At(185 + 21), 0x02);    // movie 172: bit 169
  // Takes bit numbers, not movie numbers, and goes on to 175, the last bit of the 22 stored bytes,
  // so the unused end of the last byte is covered as well.
  for (uint32_t dwBit = 0; dwBit < 176; ++dwBit) {
    EXPECT_EQ(pData->IsEventUnlocked(dwBit), dwBit == 0 || dwBit == 11 || dwBit == 169) << dwBit;
  }
  pData->m_Settings.m_abyEventUnlock[21] = 0xFF;  // the six bits past 169 are not events
  EXPECT_FALSE(pData->IsEventUnlocked(170));
}

// Army groups for the campaign counts: character c is in group c % 5 (4 = none).
class CGroupRules final : public CBattleRulesServicesDouble {
 public:
  // The remainder makes every expected count easy to work out by hand: characters 0, 5 and 10 fall
  // in group 0, character 6 in group 1, character 3 in group 3 and character 4 in group 4.
  uint32_t GetCharacterArmyGroup(uint32_t dwCharacter) override { return dwCharacter % 5; }
};

TEST(GameDataRecords, CompletedCampaignsAreCountedByTheirCharactersArmyGroup) {
  auto pData = std::make_unique<CGameData>();
  for (uint32_t c : {0u, 5u, 10u, 6u, 3u, 4u}) pData->m_aCampaignRecord[c].m_byCompleted = 1;
  pData->m_aCampaignRecord[1].m_byAvailable = 1;  // available is not completed

  // The army group comes from the battle rules services, so without them no campaign can be
  // assigned to a group and the count is 0, although six campaigns are already completed.
  EXPECT_EQ(pData->CountCompletedCampaigns(0), 0u) << "no battle rules registered";
  CGroupRules rules;
  RegisterBattleRulesServices(&rules);
  EXPECT_EQ(pData->CountCompletedCampaigns(0), 3u);
  EXPECT_EQ(pData->CountCompletedCampaigns(1), 1u);
  EXPECT_EQ(pData->CountCompletedCampaigns(2), 0u);
  EXPECT_EQ(pData->CountCompletedCampaigns(3), 1u);
  EXPECT_EQ(pData->CountCompletedCampaigns(4), 1u);
  EXPECT_TRUE(pData->IsAnyCampaignCompleted());
  EXPECT_FALSE(pData->AreAllGroupsCompleted()) << "group 2 has none";
  // Character 12 is in group 12 % 5 = 2, the one group still without a completed campaign. That
  // single change turns the result to true.
  pData->m_aCampaignRecord[12].m_byCompleted = 1;
  EXPECT_TRUE(pData->AreAllGroupsCompleted());
  // The rules object is a local, so it has to be unregistered before the test ends; otherwise the
  // registry would keep a pointer to a destroyed object for the tests that follow.
  RegisterBattleRulesServices(nullptr);
}

TEST(GameDataRecords, SaveSlotsCopyTheFlowsBlockAndRememberTheLastSlot) {
  auto pData = std::make_unique<CGameData>();
  S_SAVE_SLOT block;
  block.m_iCampaign = 4;
  block.m_iDifficulty = 2;
  block.m_iStep = 3;
  block.m_iHorse = 1;
  block.m_aStage[2].m_dwScore = 777;

  // The store stamps the slot with the current time, so the clock is replaced around this one call
  // to make the date predictable. The real clock returns at once, before an assertion can leave
  // the test.
  plat::UseVirtualClock();  // local time 2010-01-01 00:00
  pData->StoreSaveSlot(7, &block);
  plat::UseRealClock();
  EXPECT_EQ(pData->m_dwLastSlot, 7u);
  const S_SAVE_SLOT& stored = pData->m_aSaveSlot[7];
  EXPECT_EQ(stored.m_iYear, 2010);
  EXPECT_EQ(stored.m_iMonth, 1);
  EXPECT_EQ(stored.m_iDay, 1);
  EXPECT_EQ(stored.m_iHour, 0);
  EXPECT_EQ(stored.m_iMinute, 0);
  // The stamp is written into the caller's block as well as into the slot, so the two match byte
  // for byte. A caller that keeps the block after saving sees the new date in it.
  EXPECT_EQ(std::memcmp(&stored, &block, sizeof(block)), 0) << "the block carries the stamp too";

  S_SAVE_SLOT loaded;
  pData->LoadSaveSlot(0, &loaded);
  // Loading moves the last-used slot too, even when the slot loaded is a cleared one. The
  // following load of slot 7 sets it back to 7.
  EXPECT_EQ(pData->m_dwLastSlot, 0u);
  EXPECT_EQ(loaded.m_iCampaign, kCampaignNone);
  pData->LoadSaveSlot(7, &loaded);
  EXPECT_EQ(std::memcmp(&loaded, &stored, sizeof(loaded)), 0);

  // Slots above 19 do nothing.
  const auto pBefore = std::make_unique<CGameData>(*pData);
  S_SAVE_SLOT untouched;
  pData->LoadSaveSlot(20, &untouched);
  pData->StoreSaveSlot(20, &block);
  EXPECT_EQ(untouched.m_iCampaign, kCampaignNone);
  EXPECT_EQ(std::memcmp(pData->GetImage(), pBefore->GetImage(), kGameDataImageSize), 0);
}

// --- rankings ------------------------------------------------------------------------------

TEST(GameDataRankings, InsertionFindsThePlaceBehindEqualEntries) {
  struct S_CASE {
    uint32_t dwCourse;
    uint16_t wValue;
    uint32_t dwPlace;
  };
  // Equal values go behind the existing ones: in course 0, 1500 ties with the leader and gets
  // place 1, while 600 ties with the last entry and does not enter (10). Course 2 ranks the lower
  // value first, so 0 leads and 23400 stays out. Course 5 does not exist.
  const S_CASE kCases[] = {
      {0, 1501, 0},   {0, 1500, 1},  {0, 1450, 1},  {0, 601, 9},  {0, 600, 10}, {0, 0, 10},
      {1, 20, 10},    {1, 21, 9},    {1, 65535, 0},
      {2, 12599, 0},  {2, 12600, 1}, {2, 23399, 9}, {2, 23400, 10}, {2, 65535, 10}, {2, 0, 0},
      {4, 780, 10},   {4, 1420, 2},
      {5, 60000, 10},
  };
  for (const S_CASE& c : kCases) {
    auto pData = std::make_unique<CGameData>();
    const CGameData before(*pData);
    const S_RANKING_ENTRY entry{c.wValue, 40, 0};
    EXPECT_EQ(pData->InsertRankingEntry(c.dwCourse, entry), c.dwPlace) << c.dwCourse << "/" << c.wValue;
    // An entry that did not make the list must leave the whole image alone. Leaving the loop here
    // also keeps course 5 from being used as an index into the five courses below.
    if (c.dwPlace == kRankingNotEntered) {
      EXPECT_EQ(std::memcmp(pData->GetImage(), before.GetImage(), kGameDataImageSize), 0);
      continue;
    }
    const auto& course = pData->m_aRanking[c.dwCourse];
    const auto& old = before.m_aRanking[c.dwCourse];
    for (uint32_t p = 0; p < kRankingPlaceCount; ++p) {
      // Places ahead of the new entry are unchanged, the entry takes its own place, and every
      // later place holds what was one place higher. The old last entry drops out.
      const S_RANKING_ENTRY& want = p < c.dwPlace ? old[p] : p == c.dwPlace ? entry : old[p - 1];
      EXPECT_EQ(std::memcmp(&course[p], &want, sizeof(want)), 0) << c.dwCourse << "/" << c.wValue << " place " << p;
    }
  }
}

// --- display options -----------------------------------------------------------------------

TEST(GameDataDisplay, ResolutionLookupsFollowTheIndexWithAFallbackOutsideIt) {
  struct S_CASE {
    int32_t iIndex, iWidth, iPicture, iMode;
  };
  // The picture height is 9/16 of the width while the mode height is that of the screen mode:
  // index 6 shows a 1280 x 720 picture in a 1280 x 1024 mode. Indexes outside 0 to 10, negative
  // ones included, give the values of index 2.
  const S_CASE kCases[] = {{0, 640, 360, 480},      {2, 1024, 576, 768},    {3, 1280, 720, 720},
                           {6, 1280, 720, 1024},    {8, 1600, 900, 1200},   {10, 1920, 1080, 1200},
                           {11, 1024, 576, 768},    {-1, 1024, 576, 768},   {0x7FFFFFFF, 1024, 576, 768}};
  CGameData data;
  for (const S_CASE& c : kCases) {
    data.m_Settings.m_iResolution = c.iIndex;
    EXPECT_EQ(data.GetResolutionWidth(), c.iWidth) << c.iIndex;
    EXPECT_EQ(data.GetResolutionHeight(), c.iPicture) << c.iIndex;
    EXPECT_EQ(data.GetDisplayModeHeight(), c.iMode) << c.iIndex;
  }
}

TEST(GameDataDisplay, AntialiasingIsAlwaysOffInAWindow) {
  CGameData data;
  data.SetAntialiasingSetting(0, false);
  EXPECT_EQ(data.m_Settings.m_iAntialiasOff, 0);
  // The same request, 0 for antialiasing on, is stored as 1 once the window argument is true, so
  // the window wins over the player's choice.
  data.SetAntialiasingSetting(0, true);
  EXPECT_EQ(data.m_Settings.m_iAntialiasOff, 1);
}

TEST(GameDataDisplay, FloatTargetsStayOnOnlyWhereTheAdapterRendersIntoThem) {
  struct S_CASE {
    int32_t iValue;
    bool bDevice, bDirect3D, bSupported;
    int32_t iStored;
  };
  // Only a 0, which asks for float targets, depends on the adapter: it becomes 1 when Direct3D is
  // missing or the format is not supported. Any other value already means off and is stored as
  // given, such as the 2 in the last row.
  const S_CASE kCases[] = {
      {0, true, true, true, 0},  {0, true, true, false, 1}, {0, true, false, true, 1},
      {0, false, true, true, 0}, {1, true, true, true, 1},  {2, false, false, false, 2},
  };
  for (const S_CASE& c : kCases) {
    CGameData data;
    // A start value that no case expects, so a call that fails to store anything shows up.
    data.m_Settings.m_iFloatTargetOff = 7;
    S_DEVICE_FACTS facts;
    facts.m_bDeviceExists = c.bDevice;
    facts.m_bDirect3DExists = c.bDirect3D;
    facts.m_bFloatTargetSupported = c.bSupported;
    data.SetFormatDependentOption(c.iValue, facts);
    EXPECT_EQ(data.m_Settings.m_iFloatTargetOff, c.iStored)
        << c.iValue << " device " << c.bDevice << " d3d " << c.bDirect3D << " supported " << c.bSupported;
  }
}

TEST(GameDataDisplay, KeyConfigRowsResetToTheDefaults) {
  int32_t aiRows[16] = {};
  CGameData::ResetKeyConfigRows(aiRows);
  const int32_t kDefaults[16] = {13, 20, 20, 4, 20, 20, 5, 20, 8, 14, 11, 12, 10, 7, 6, 9};
  EXPECT_EQ(std::memcmp(aiRows, kDefaults, sizeof(kDefaults)), 0);
}

// Describes a fully capable adapter, and each test then takes away the one fact it is about.
// snprintf cuts a long description to the field and always ends it with a zero, so the
// unterminated case is built by hand elsewhere.
S_DEVICE_FACTS MakeFacts(uint32_t dwPixelShader, const char* pDescription) {
  S_DEVICE_FACTS facts;
  facts.m_bCapsValid = true;
  facts.m_bDeviceExists = true;
  facts.m_bDirect3DExists = true;
  facts.m_bFloatTargetSupported = true;
  facts.m_dwPixelShaderMajor = dwPixelShader;
  facts.m_dwMaxAnisotropy = 16;
  std::snprintf(facts.m_szAdapterDescription, sizeof(facts.m_szAdapterDescription), "%s", pDescription);
  return facts;
}

TEST(GameDataGpuTier, TheTierComesFromTheAdapterDescriptionWithPixelShaders3) {
  struct S_CASE {
    const char* pDescription;
    uint32_t dwTier;
    bool bGeForce;
  };
  // The tier needs both a known maker word and a known model in the text: a 7900 is tier 0 only
  // next to GeForce, and with another maker it falls to tier 2. Matching is by exact case, so a
  // lower-case spelling falls to tier 2 too.
  const S_CASE kCases[] = {
      {"NVIDIA GeForce 7900 GTX", 0, true},  {"NVIDIA GeForce 8800 GT", 0, true},
      {"NVIDIA GeForce 9600M", 0, true},     {"NVIDIA GeForce 7600 GS", 1, true},
      {"NVIDIA GeForce 6800", 1, true},      {"NVIDIA GeForce 7300", 2, true},
      {"NVIDIA GeForce 6900 8800", 0, true},  // the tier 0 list is tried first
      {"ATI Radeon HD 4850", 0, false},      {"ATI Radeon X1950", 0, false},
      {"ATI Radeon HD 2600 XT", 1, false},   {"ATI Radeon X1800", 1, false},
      {"ATI Radeon X1600", 2, false},        {"ATI radeon HD 4850", 2, false},  // case-sensitive
      {"geforce 7900", 2, false},            {"Intel GMA 7900", 2, false},
      {"", 2, false},
  };
  for (const S_CASE& c : kCases) {
    // This call also records the maker and the shader version, which the two getters below read
    // back. They therefore describe the adapter of the latest call, and the order of these lines
    // matters.
    EXPECT_EQ(GetGpuTier(MakeFacts(3, c.pDescription)), c.dwTier) << c.pDescription;
    EXPECT_EQ(IsGeForceAdapter(), c.bGeForce) << c.pDescription;
    EXPECT_EQ(GetPixelShaderMajorVersion(), 3) << "recorded from the facts";
  }
}

TEST(GameDataGpuTier, WithoutPixelShaders3CapsOrDirect3DTheTierIs2) {
  S_DEVICE_FACTS facts = MakeFacts(2, "NVIDIA GeForce 7900 GTX");
  EXPECT_EQ(GetGpuTier(facts), 2u);
  EXPECT_EQ(GetPixelShaderMajorVersion(), 2) << "the version comes from the facts, not from a first run";
  // The answer is false although the description names a GeForce, because the text counts only
  // with pixel shaders 3. It also shows that a true left by an earlier call is cleared and not
  // kept.
  EXPECT_FALSE(IsGeForceAdapter());
  facts = MakeFacts(3, "NVIDIA GeForce 7900 GTX");
  facts.m_bCapsValid = false;
  EXPECT_EQ(GetGpuTier(facts), 2u);
  facts = MakeFacts(3, "NVIDIA GeForce 7900 GTX");
  facts.m_bDirect3DExists = false;
  EXPECT_EQ(GetGpuTier(facts), 2u);
  EXPECT_FALSE(IsGeForceAdapter());
  // A description filling its whole field without an end is read up to the field's end.
  facts = MakeFacts(3, "");
  std::memset(facts.m_szAdapterDescription, 'x', sizeof(facts.m_szAdapterDescription));
  // Places the 12 characters in the very last bytes of the field, with no terminating zero after
  // them. The search has to reach the end of the field to find them, yet must not read beyond it.
  std::memcpy(facts.m_szAdapterDescription + sizeof(facts.m_szAdapterDescription) - 12, "GeForce 7900", 12);
  EXPECT_EQ(GetGpuTier(facts), 0u);
}

TEST(GameDataFirstRun, DefaultsFollowThePixelShaderVersionAndTheTier) {
  // The defaults apply only when no save file exists, so the test needs an empty documents folder
  // of its own; a save in the user's folder would make every call return false.
  CDocumentsSandbox sandbox;
  struct S_CASE {
    uint32_t dwPixelShader;
    const char* pDescription;
    bool bFloatTargets;
    // Expected: resolution, view distance, actor detail, preset, texture filter,
    // stage detail off, float target off, reduced shaders.
    int32_t aiWant[8];
  };
  // With pixel shaders 3 the tier decides: tier 0 gets full detail, tier 1 reduced detail and
  // resolution 3, tier 2 also loses float targets even where they are supported. Below version 3
  // the description no longer matters; version 2 gets resolution 1 and filter 1, versions 1 and 0
  // get resolution 0 and filter 2.
  const S_CASE kCases[] = {
      {3, "NVIDIA GeForce 7900 GTX", true, {2, 0, 0, 0, 0, 0, 0, 0}},
      {3, "NVIDIA GeForce 7900 GTX", false, {2, 0, 0, 0, 0, 0, 1, 0}},
      {3, "ATI Radeon HD 2600", true, {3, 2, 2, 0, 0, 0, 0, 0}},
      {3, "NVIDIA GeForce 6800", false, {3, 2, 2, 0, 0, 0, 1, 0}},
      {3, "Intel GMA X3100", true, {1, 2, 2, 1, 0, 0, 1, 0}},
      {2, "NVIDIA GeForce 7900 GTX", true, {1, 2, 2, 2, 1, 1, 1, 2}},
      {2, "Intel GMA X3100", true, {1, 2, 2, 2, 1, 1, 1, 2}},
      {1, "NVIDIA GeForce 7900 GTX", true, {0, 2, 2, 2, 2, 1, 1, 2}},
      {0, "Intel GMA X3100", true, {0, 2, 2, 2, 2, 1, 1, 2}},
  };
  for (const S_CASE& c : kCases) {
    CGameData data;
    // Set to the opposite of the expected result, because a new game already holds 1 here and a
    // skipped assignment would otherwise go unnoticed.
    data.m_Settings.m_iAntialiasOff = 0;
    S_DEVICE_FACTS facts = MakeFacts(c.dwPixelShader, c.pDescription);
    facts.m_bFloatTargetSupported = c.bFloatTargets;
    ASSERT_TRUE(data.ApplyFirstRunDefaults(facts)) << c.pDescription;
    const S_GAME_SETTINGS& s = data.m_Settings;
    const int32_t aiGot[8] = {s.m_iResolution,     s.m_iViewDistance,   s.m_iActorDetailLimit, s.m_iGraphicsPreset,
                              s.m_iTextureFilter,  s.m_iStageDetailOff, s.m_iFloatTargetOff,   s.m_iReducedShaders};
    for (int k = 0; k < 8; ++k) {
      EXPECT_EQ(aiGot[k], c.aiWant[k]) << "ps " << c.dwPixelShader << " " << c.pDescription << " field " << k;
    }
    EXPECT_EQ(s.m_iAntialiasOff, 1);
    EXPECT_EQ(GetPixelShaderMajorVersion(), c.dwPixelShader);
    // Everything outside the display options keeps the new-game values.
    CGameData fresh;
    // The settings are the first member of the image, so their size is the offset where everything
    // else begins.
    EXPECT_EQ(std::memcmp(data.GetImage() + sizeof(S_GAME_SETTINGS), fresh.GetImage() + sizeof(S_GAME_SETTINGS),
                          kGameDataImageSize - sizeof(S_GAME_SETTINGS)),
              0);
  }
}

TEST(GameDataFirstRun, TextureFilteringGoesAnisotropicOnlyWhereTheDeviceCan) {
  CDocumentsSandbox sandbox;
  CGameData data;
  S_DEVICE_FACTS facts = MakeFacts(3, "NVIDIA GeForce 7900 GTX");
  // MakeFacts reports 16, with which this adapter gets filter 0. A maximum of 1 means the device
  // cannot filter anisotropically, and the default becomes 2 although the tier is unchanged.
  facts.m_dwMaxAnisotropy = 1;
  ASSERT_TRUE(data.ApplyFirstRunDefaults(facts));
  EXPECT_EQ(data.m_Settings.m_iTextureFilter, 2);
}

TEST(GameDataFirstRun, NothingChangesWithoutCapsWithPreset3OrWithASaveFile) {
  CDocumentsSandbox sandbox;
  const S_DEVICE_FACTS facts = MakeFacts(3, "NVIDIA GeForce 7900 GTX");

  CGameData data;
  S_DEVICE_FACTS noCaps = facts;
  noCaps.m_bCapsValid = false;
  EXPECT_FALSE(data.ApplyFirstRunDefaults(noCaps));
  data.m_Settings.m_iGraphicsPreset = 3;
  EXPECT_FALSE(data.ApplyFirstRunDefaults(facts));
  // 1 is the preset a new game holds. Putting it back undoes the test's own change, so the
  // comparison with a new game shows only what the two refused calls did.
  data.m_Settings.m_iGraphicsPreset = 1;
  EXPECT_EQ(std::memcmp(data.GetImage(), CGameData().GetImage(), kGameDataImageSize), 0);

  // Ten bytes are far too few for an image, yet the file still counts: the check asks whether a
  // save exists, not whether it would load.
  sandbox.WriteSaveFile(10);  // any readable save file counts
  EXPECT_FALSE(data.ApplyFirstRunDefaults(facts));
  EXPECT_EQ(std::memcmp(data.GetImage(), CGameData().GetImage(), kGameDataImageSize), 0);

  // ...unless the start-up found nothing of it could be taken: then it is a first run.
  SetSaveFileUnusable(true);
  EXPECT_TRUE(data.ApplyFirstRunDefaults(facts));
  // The flag is process-wide and would make later tests ignore their save files, so it is reset
  // here.
  SetSaveFileUnusable(false);
}

// --- demo battles --------------------------------------------------------------------------

TEST(GameDataDemo, TheDeckHoldsTheAvailableRowsInDrawOrder) {
  CGameData data;  // scenarios 0, 1, 6 and 10 of the demo table are available: rows 0, 1, 3, 4
  uint8_t abyRing[15];
  std::memset(abyRing, 0xEE, sizeof(abyRing));
  // The last two members start with the leftover values 5 and 3 and the ring with 0xEE, so the
  // test sees whether the collection really resets the deck and does not append to it.
  S_DEMO_DECK deck{abyRing, 15, 5, 3};

  SetRandomSeed(1234);
  std::vector<uint32_t> list = {0, 1, 3, 4};
  std::vector<uint32_t> expected;
  // Replays the expected shuffle: draw an index into the rows still left, take that row and close
  // the gap. The last remaining row is taken without a draw, so four rows use three draws and
  // leave the generator in a state that can be compared.
  while (!list.empty()) {
    const uint32_t k = list.size() < 2 ? 0 : DrawRandom() % static_cast<uint32_t>(list.size());
    expected.push_back(list[k]);
    list.erase(list.begin() + k);
  }
  const uint32_t dwSeedAfter = GetRandomSeed();

  // The same seed again, so the collection draws the numbers the replay just used. Changing how
  // often or in which order it draws breaks this test even if the deck is still a valid shuffle.
  SetRandomSeed(1234);
  CollectDemoCandidates(&deck, data);
  EXPECT_EQ(GetRandomSeed(), dwSeedAfter) << "three draws for four rows";
  ASSERT_EQ(deck.m_dwCount, 4u);
  EXPECT_EQ(deck.m_dwHead, 0u);
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(abyRing[i], expected[i]);
  for (uint32_t i = 4; i < 15; ++i) EXPECT_EQ(abyRing[i], 0) << "the rest of the ring is cleared";
}

TEST(GameDataDemo, PicksWalkTheDeckAndRefillItWhenEmpty) {
  CGameData data;
  uint8_t abyRing[15] = {};
  S_DEMO_DECK deck{abyRing, 15, 0, 0};
  SetRandomSeed(99);
  std::multiset<uint32_t> scenarios;
  // The deck starts empty, so the first pick fills it and the fifth refills it. Which row comes
  // when depends on the draws, so the scenarios are gathered in a multiset: each must appear
  // exactly twice after eight picks.
  for (int i = 0; i < 8; ++i) {
    uint32_t dwScenario = 99, dwChara1 = 99, dwChara2 = 99;
    PickDemoBattle(&deck, data, &dwScenario, &dwChara1, &dwChara2);
    scenarios.insert(dwScenario);
    EXPECT_NE(dwChara1, dwChara2);
    for (uint32_t dwChara : {dwChara1, dwChara2}) EXPECT_TRUE(data.m_aCharaRecord[dwChara].m_byUnlocked) << dwChara;
  }
  // Two full rounds of the four rows with available scenarios.
  EXPECT_EQ(scenarios, (std::multiset<uint32_t>{0, 0, 1, 1, 6, 6, 10, 10}));
}

TEST(GameDataDemo, WithNothingAvailableRowZeroIsPlayedWithItsUnlockedCharacters) {
  CGameData data;
  for (S_SCENARIO_RECORD& r : data.m_aScenarioRecord) r.m_byAvailable = 0;
  uint8_t abyRing[15] = {};
  S_DEMO_DECK deck{abyRing, 15, 0, 0};

  struct S_CASE {
    std::vector<uint32_t> unlocked;  // of row 0's characters 1, 11 and 12
    std::set<uint32_t> firstChoices;
    bool bSecondIsZero;
  };
  // The first set is what is unlocked, the second what may be picked first. With all three, both
  // picks come from the row and differ; with only 11 unlocked, the second falls back to character
  // 0; with none, both are 0.
  const S_CASE kCases[] = {{{1, 11, 12}, {1, 11, 12}, false}, {{11}, {11}, true}, {{}, {0}, true}};
  for (const S_CASE& c : kCases) {
    for (uint32_t dwChara : {1u, 11u, 12u}) data.m_aCharaRecord[dwChara].m_byUnlocked = 0;
    for (uint32_t dwChara : c.unlocked) data.m_aCharaRecord[dwChara].m_byUnlocked = 1;
    uint32_t dwScenario = 99, dwChara1 = 99, dwChara2 = 99;
    PickDemoBattle(&deck, data, &dwScenario, &dwChara1, &dwChara2);
    EXPECT_EQ(dwScenario, 0u);
    EXPECT_TRUE(c.firstChoices.count(dwChara1)) << dwChara1;
    // When the fallback applies the second character is exactly 0. Otherwise it has to come from
    // the same set as the first and differ from it, since which one is drawn depends on the random
    // state.
    if (c.bSecondIsZero) EXPECT_EQ(dwChara2, 0u);
    else EXPECT_TRUE(c.firstChoices.count(dwChara2) && dwChara2 != dwChara1);
  }
}

TEST(GameDataDemo, ASmallOrMissingRingNeverOverflows) {
  CGameData data;
  for (S_SCENARIO_RECORD& r : data.m_aScenarioRecord) r.m_byAvailable = 1;  // all 15 rows
  // The deck is told of only the first two bytes; the two 0xA5 bytes behind them are guards.
  // Fifteen rows compete for two places, so a write that ignored the capacity would change a
  // guard.
  uint8_t abyStorage[4] = {0, 0, 0xA5, 0xA5};
  S_DEMO_DECK deck{abyStorage, 2, 0, 0};
  CollectDemoCandidates(&deck, data);
  EXPECT_EQ(deck.m_dwCount, 2u);
  EXPECT_EQ(abyStorage[2], 0xA5);
  EXPECT_EQ(abyStorage[3], 0xA5);

  // A ring without storage plays row 0; the outputs are still written.
  S_DEMO_DECK empty{};
  uint32_t dwScenario = 99, dwChara1 = 99, dwChara2 = 99;
  PickDemoBattle(&empty, data, &dwScenario, &dwChara1, &dwChara2);
  EXPECT_EQ(dwScenario, 0u);
  // A ring whose head or rows were damaged by its owner still picks a real row.
  uint8_t abyBad[3] = {200, 201, 202};
  // The ring bytes 200 to 202 are no rows of the 15-row table, and 7 does not fit a ring of three.
  // The pick has to check what it reads from the ring before using it as an index, and plays row 0
  // instead.
  S_DEMO_DECK bad{abyBad, 3, 3, 7};
  PickDemoBattle(&bad, data, &dwScenario, &dwChara1, &dwChara2);
  EXPECT_EQ(dwScenario, 0u);
}

// --- loading an image ----------------------------------------------------------------------

TEST(GameDataLoad, AnImageOfAnyOtherSizeIsRefusedAndChangesNothing) {
  auto pData = std::make_unique<CGameData>();
  // A value that differs from a new game's brightness of 8, so a refused load that reset the data
  // to defaults would be noticed, as well as one that copied some bytes.
  pData->m_Settings.m_iBrightness = 3;
  const CGameData before(*pData);
  // One byte longer than an image, so the oversized call still points at real memory. The null
  // case passes the correct size, which shows that the pointer is checked separately.
  std::vector<uint8_t> bytes(kGameDataImageSize + 1, 0x5A);
  EXPECT_FALSE(pData->AssignLoadedImage(bytes.data(), kGameDataImageSize - 1));
  EXPECT_FALSE(pData->AssignLoadedImage(bytes.data(), kGameDataImageSize + 1));
  EXPECT_FALSE(pData->AssignLoadedImage(nullptr, kGameDataImageSize));
  EXPECT_EQ(std::memcmp(pData->GetImage(), before.GetImage(), kGameDataImageSize), 0);
}

// A value the game uses as an index, a count, an id or a mode: its place in the file,
// width, range, where the load check names it and the default a repair gives it. One of
// each kind, in the last record of its table, so that a check that stops short of a
// table's end shows too. A highest value of INT32_MAX: above the range's low end the
// game reads the value as it is (a view distance above 2 counts as 2; flags acting on
// "not 0").
struct S_CHECKED_FIELD {
  size_t nOffset;
  uint32_t dwWidth;  // 1 or 4 bytes
  // 64 bits wide so that one type holds both -1 for signed fields and 0xFFFFFFFF for unsigned ones
  // as different numbers.
  int64_t llLow, llHigh;
  // Chooses the damaged values to try: signed fields also get one below the low end and INT32_MIN,
  // unsigned four-byte fields get 0xFFFFFFFF.
  bool bSigned;
  ESavePart ePart;
  // Index of the record in its table, or -1 where the part has no records. Rankings are reported
  // by course: the entry tested is number 49, which is course 4, place 9, and the record is 4.
  int32_t iRecord;
  const char* pszValue;
  int64_t llDefault;
};

// The tables' last records, as table start + record size * last index; the slot is 264 + 132 * 19
// = 2772. The last weapon slot adds the 8 bytes in front of the weapon slots and seven slots of 16
// bytes.
constexpr size_t kLastSlot = 264 + 132 * 19;
constexpr size_t kLastChara = 2904 + 168 * 40;
constexpr size_t kLastScenario = 9792 + 20 * 44;
constexpr size_t kLastCampaign = 10692 + 4 * 16;
constexpr size_t kLastHorse = 10760 + 60 * 7;
constexpr size_t kLastWeaponSlot = kLastChara + 8 + 16 * 7;
constexpr int64_t kAsItIs = INT32_MAX;

constexpr ESavePart kOpt = ESavePart::kOptions;
constexpr ESavePart kSlot = ESavePart::kSaveSlot;
constexpr ESavePart kChara = ESavePart::kCharacter;
constexpr ESavePart kHorse = ESavePart::kHorse;

// When a checked value is added to the game data, it needs a row here with the exact name the load
// check reports. The defaults are those of the repair: for the options they equal a new game's,
// such as 2 for the resolution and 8 for the brightness.
const S_CHECKED_FIELD kCheckedFields[] = {
    {140, 4, 0, 1, true, kOpt, -1, "camera up/down", 0},
    {148, 4, 0, 1, true, kOpt, -1, "camera left/right", 0},
    {156, 4, 0, 1, true, kOpt, -1, "vibration", 0},
    {160, 4, 0, kAsItIs, true, kOpt, -1, "subtitles", 0},
    {164, 4, 0, 2, true, kOpt, -1, "minimap", 0},
    {168, 4, 0, 15, true, kOpt, -1, "effect volume", 15},
    {172, 4, 0, 15, true, kOpt, -1, "music volume", 15},
    {176, 4, 0, 15, true, kOpt, -1, "voice volume", 15},
    {208, 4, 0, 10, true, kOpt, -1, "resolution", 2},
    {212, 4, 0, 1, true, kOpt, -1, "window mode", 1},
    {216, 4, 0, kAsItIs, true, kOpt, -1, "frame skip", 0},
    {220, 4, 0, 15, true, kOpt, -1, "brightness", 8},
    {224, 4, 0, 1, true, kOpt, -1, "antialiasing", 1},
    {228, 4, 0, 2, true, kOpt, -1, "texture filter", 2},
    {232, 4, 0, 3, true, kOpt, -1, "graphics preset", 1},
    {236, 4, 0, 2, true, kOpt, -1, "actor detail", 1},
    {240, 4, 0, kAsItIs, true, kOpt, -1, "view distance", 2},
    {244, 4, 0, 2, true, kOpt, -1, "model detail", 0},
    {248, 4, 0, 2, true, kOpt, -1, "texture detail", 0},
    {252, 4, 0, 1, true, kOpt, -1, "stage detail", 0},
    {256, 4, 0, kAsItIs, true, kOpt, -1, "float render targets", 0},
    {260, 4, 0, 2, true, kOpt, -1, "reduced shaders", 0},
    {kLastSlot + 116, 4, 0, 17, true, kSlot, 19, "campaign", 17},
    {kLastSlot + 120, 4, 0, 5, true, kSlot, 19, "difficulty", 5},
    {kLastSlot + 124, 4, 0, 6, true, kSlot, 19, "step", 0},
    {kLastSlot + 128, 4, 0, 8, true, kSlot, 19, "horse", 8},
    // A weapon id past "empty" empties the whole slot (test below).
    {kLastWeaponSlot, 4, 0, 174, false, kChara, 40, "weapon id", 174},
    {kLastWeaponSlot + 8, 4, 0, 3, false, kChara, 40, "weapon element", 3},
    {kLastChara + 136, 4, 0, 40, false, kChara, 40, "character id", 40},
    {kLastChara + 140, 4, 0, 1, false, kChara, 40, "costume", 0},
    {kLastChara + 144, 4, 0, 154, false, kChara, 40, "growth index", 0},
    {kLastChara + 148, 4, 0, 49, false, kChara, 40, "level", 0},
    {kLastChara + 160, 4, 0, 7, false, kChara, 40, "weapon slot", 0},
    {kLastHorse + 0, 4, 0, 6, true, kHorse, 7, "breed", 6},
    {kLastHorse + 4, 4, 0, 31, true, kHorse, 7, "name noun", 0},
    {kLastHorse + 8, 4, 0, 31, true, kHorse, 7, "name adjective", 0},
    {kLastHorse + 12, 4, 0, 3, true, kHorse, 7, "growth type", 1},
    {kLastHorse + 20, 4, 0, 35, true, kHorse, 7, "type", 0},
    {kLastHorse + 28, 4, 60, 64, true, kHorse, 7, "model", 60},
    {kLastHorse + 32, 4, 0, 3, true, kHorse, 7, "temperament", 3},
    {11254 + 4 * 49 + 2, 1, 0, 41, false, ESavePart::kRanking, 4, "officer", 41},
    {212240, 4, 0, 20, false, ESavePart::kLastSlot, -1, "last used slot", 20},
};

void WriteField(uint8_t* pbyImage, size_t nOffset, uint32_t dwWidth, int64_t llValue) {
  const uint32_t dwValue = static_cast<uint32_t>(llValue);
  // Copies the low bytes of the little-endian word, so a width of 1 changes a single byte and
  // leaves its neighbours alone. The conversion wraps negative values, so -1 is written as 0xFF in
  // every byte.
  std::memcpy(pbyImage + nOffset, &dwValue, dwWidth);
}

// Everything that reads the loaded values as indexes, so that AddressSanitizer sees
// any read outside a table.
void UseLoadedData(CGameData& data) {
  (void)data.GetResolutionWidth();
  (void)data.GetResolutionHeight();
  (void)data.GetDisplayModeHeight();
  for (uint32_t c = 0; c < kCharaCount; ++c) {
    const S_CHARA_RECORD& record = *data.GetCharaRecord(c);
    uint8_t abyAbilities[kAbilitySetBytes];
    for (const S_SAVE_SLOT& slot : data.m_aSaveSlot) {
      // Every character is combined with the horse number of every save slot, because that number
      // is an index into the horse table and has to be harmless for any record.
      ComputeCharaAbilities(record, static_cast<uint32_t>(slot.m_iHorse), data.m_aHorseRecord, abyAbilities);
    }
    (void)ComputeCharaStats(record);
  }
  for (S_HORSE_RECORD& horse : data.m_aHorseRecord) {
    // Training and setting up a horse change the record, so they work on a copy and each step
    // starts from the loaded values.
    S_HORSE_RECORD copy = horse;
    TrainHorse(&copy);
    InitHorseStats(&copy);
  }
  uint8_t abyRing[15];
  S_DEMO_DECK deck{abyRing, 15, 0, 0};
  uint32_t dwScenario, dwChara1, dwChara2;
  PickDemoBattle(&deck, data, &dwScenario, &dwChara1, &dwChara2);
  // Unlike the calls above, this changes the data by adding an entry to the rankings. Callers
  // therefore compare images before they call UseLoadedData, not after.
  for (uint32_t c = 0; c < kRankingCourseCount; ++c) data.InsertRankingEntry(c, {1000, 3, 0});
}

// A game played for a while: no table holds only its new-game values, and the last
// record of each table differs from what a repair would give it.
std::unique_ptr<CGameData> MakePlayedGame() {
  auto pData = std::make_unique<CGameData>();
  S_GAME_SETTINGS& s = pData->m_Settings;
  s.m_aiCameraInvertV[1] = s.m_aiCameraInvertH[1] = s.m_aiVibrationOff[1] = 1;
  s.m_iSubtitlesOff = 1;
  s.m_iMinimap = 2;
  s.m_iMusicVolume = 3;
  s.m_iEffectVolume = 4;
  s.m_iVoiceVolume = 5;
  s.m_iResolution = 1;
  s.m_iWindowed = 0;
  s.m_iBrightness = 12;
  s.m_iTextureFilter = 0;
  s.m_iGraphicsPreset = 3;
  s.m_iViewDistance = 1;
  s.m_iModelDetail = 2;
  pData->UnlockMusic(29);
  pData->UnlockEvent(55);
  S_SAVE_SLOT& slot = pData->m_aSaveSlot[19];
  slot.m_iCampaign = 3;
  slot.m_iDifficulty = 2;
  slot.m_iStep = 4;
  slot.m_iHorse = 7;
  slot.m_aStage[2].m_dwScore = 4242;
  S_CHARA_RECORD& chara = pData->m_aCharaRecord[40];
  chara.m_dwExperience = 44000;
  // Sets level and growth index from the experience, so the record is consistent: from level 16 at
  // 16000 each level costs 2000, and (44000 - 16000) / 2000 = 14 more levels give 30.
  chara.UpdateLevel();  // level 30
  chara.m_dwVariant = 1;
  chara.m_dwCurrentSlot = 7;
  chara.m_byUnlocked = 1;
  // All four words differ from an empty slot's 174, 0, 3 and 0, so a repair that empties the slot
  // can be told from one that replaces only the weapon id.
  chara.m_weaponSlots[7] = S_WEAPON_SLOT{100, 5, 1, 0x3};
  pData->m_aCharaRecord[3].m_dwExperience = 20000;
  pData->m_aCharaRecord[3].UpdateLevel();
  pData->m_aScenarioRecord[44].m_byAvailable = 1;
  pData->m_aCampaignRecord[16].m_byCompleted = 1;
  S_HORSE_RECORD& horse = pData->m_aHorseRecord[7];
  horse = S_HORSE_RECORD{5, 12, 20, 3, 0xA, 34, 4000, 64, 2, 0x401, {480, 160, 470, 420, 300}};
  // Course 4 ranks high values first and ends with 860 and 780, so 800 takes the last place. The
  // last ranking entry then names officer 3, where a repair would put 41.
  pData->InsertRankingEntry(4, {800, 3, 0});
  pData->m_dwLastSlot = 19;
  return pData;
}

// The bytes of the image that differ between two game data, as offsets.
std::vector<size_t> DifferingBytes(const CGameData& a, const CGameData& b) {
  std::vector<size_t> offsets;
  // Equal images return straight away with an empty list. The slow loop over each byte runs only
  // when there is something to report.
  if (std::memcmp(a.GetImage(), b.GetImage(), kGameDataImageSize) == 0) return offsets;
  for (size_t i = 0; i < kGameDataImageSize; ++i) {
    if (a.GetImage()[i] != b.GetImage()[i]) offsets.push_back(i);
  }
  return offsets;
}

// A file with one value outside its range loads with every other value as the file
// holds it: that value alone gets its default, and the load names it. The range's own
// ends load as they are.
TEST(GameDataLoad, AValueOutsideItsRangeGetsItsDefaultAndTheRestOfTheFileLoads) {
  const auto pPlayed = MakePlayedGame();
  // A null pszValue means nothing was found. The played game has to pass first, or the faults
  // found below could not be blamed on the one value each case writes.
  ASSERT_EQ(pPlayed->FindValueOutOfRange().pszValue, nullptr) << "the played game is whole";
  for (const S_CHECKED_FIELD& field : kCheckedFields) {
    SCOPED_TRACE(std::string(GetSavePartName(field.ePart)) + ": " + field.pszValue);
    // For the horse model, range 60 to 64, this gives 65, 59 and INT32_MIN. For the one-byte
    // officer only 42 is left. Fields read as they are have no value above the range to try.
    std::vector<int64_t> damaged;
    if (field.llHigh != kAsItIs) damaged.push_back(field.llHigh + 1);
    if (field.bSigned || field.llLow > 0) damaged.push_back(field.llLow - 1);
    if (field.bSigned) damaged.push_back(INT32_MIN);
    if (!field.bSigned && field.dwWidth == 4) damaged.push_back(0xFFFFFFFFu);
    for (const int64_t llValue : damaged) {
      auto pFile = std::make_unique<CGameData>(*pPlayed);
      WriteField(pFile->GetImage(), field.nOffset, field.dwWidth, llValue);
      // The check only reports and does not change the file, so the same damaged image can go on
      // to the load below, which has to name the same value.
      const S_SAVE_VALUE_FAULT fault = pFile->FindValueOutOfRange();
      ASSERT_NE(fault.pszValue, nullptr) << llValue;
      EXPECT_STREQ(fault.pszPart, GetSavePartName(field.ePart)) << llValue;
      EXPECT_EQ(fault.iRecord, field.iRecord) << llValue;
      EXPECT_STREQ(fault.pszValue, field.pszValue) << llValue;

      auto pData = std::make_unique<CGameData>();
      // A new log for each value, so the count of one belongs to this load alone.
      CSaveRepairLog log;
      ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log)) << llValue;
      ASSERT_EQ(log.GetCount(), 1u) << llValue;
      EXPECT_EQ(log.GetRepair(0).ePart, field.ePart);
      EXPECT_EQ(log.GetRepair(0).iRecord, field.iRecord);
      EXPECT_STREQ(log.GetRepair(0).pszValue, field.pszValue);
      EXPECT_FALSE(log.GetRepair(0).bDropped);
      // The expected result is the played game and not a new one, with only the tested field set
      // to its default. This is what shows that the other records survive the repair.
      auto pExpected = std::make_unique<CGameData>(*pPlayed);
      WriteField(pExpected->GetImage(), field.nOffset, field.dwWidth, field.llDefault);
      // A slot with an unknown weapon cannot keep that weapon's other values, so the repair resets
      // all four words. Writing 174 over the id alone would leave 5, 1 and 3 in the others.
      if (std::string_view(field.pszValue) == "weapon id") pExpected->m_aCharaRecord[40].m_weaponSlots[7] = S_WEAPON_SLOT{};
      EXPECT_EQ(DifferingBytes(*pData, *pExpected), std::vector<size_t>{}) << llValue;
      EXPECT_EQ(pData->FindValueOutOfRange().pszValue, nullptr) << "a repaired image is whole";
      UseLoadedData(*pData);
    }
    // The ends of a range are valid and must load untouched, without a repair. For the weapon id
    // the high end 174 is the empty mark: such a slot keeps its other words, as only larger ids
    // make the repair clear it.
    for (const int64_t llValue : {field.llLow, field.llHigh}) {
      auto pFile = std::make_unique<CGameData>(*pPlayed);
      WriteField(pFile->GetImage(), field.nOffset, field.dwWidth, llValue);
      auto pLoaded = std::make_unique<CGameData>();
      CSaveRepairLog log;
      ASSERT_TRUE(pLoaded->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log)) << llValue;
      EXPECT_EQ(log.GetCount(), 0u) << llValue;
      EXPECT_EQ(DifferingBytes(*pLoaded, *pFile), std::vector<size_t>{}) << llValue;
      UseLoadedData(*pLoaded);
    }
  }
}

// Flags the game reads as "not 0" (the interim save's valid byte too) load with any
// value, as they are: no repair, nothing noted.
TEST(GameDataLoad, FlagsReadAsNotZeroLoadAsTheyAre) {
  const struct {
    size_t nOffset;
    const char* pszName;
  } kFlags[] = {
      {kLastSlot + 20 + 16 * 5 + 12, "a step's cleared flag"},
      {kLastChara + 164, "a character's unlocked flag"},
      {kLastScenario + 12, "a scenario's cleared flag"},
      {kLastScenario + 16, "a scenario's available flag"},
      {kLastCampaign + 0, "a campaign's available flag"},
      {kLastCampaign + 1, "a campaign's completed flag"},
      {11456 + 200776, "the interim save's valid flag"},
  };
  for (const auto& flag : kFlags) {
    // None of these is 0 or 1, so a load that turned flags into plain booleans would change the
    // byte and fail the comparison.
    for (const uint8_t byValue : {2, 0x80, 0xFF}) {
      auto pFile = MakePlayedGame();
      pFile->GetImage()[flag.nOffset] = byValue;
      auto pLoaded = std::make_unique<CGameData>();
      CSaveRepairLog log;
      ASSERT_TRUE(pLoaded->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log));
      EXPECT_EQ(log.GetCount(), 0u) << flag.pszName << " " << int{byValue};
      EXPECT_EQ(DifferingBytes(*pLoaded, *pFile), std::vector<size_t>{}) << flag.pszName;
    }
  }
}

// Bits of the bit sets past their tables name nothing: they are cleared, each set
// noted, and the rest of the file loads.
TEST(GameDataLoad, BitsPastTheirTablesAreClearedAndNoted) {
  const auto pPlayed = MakePlayedGame();
  auto pFile = std::make_unique<CGameData>(*pPlayed);
  // Sets all 64 bits. The skill table has 49 entries, so bits 0 to 48 survive and the upper 15 are
  // cleared. In the same way ten weapon ability bits, four aptitude bits and eleven horse skill
  // bits remain.
  pFile->m_aCharaRecord[40].m_qwSkills = ~uint64_t{0};
  pFile->m_aCharaRecord[40].m_weaponSlots[7].m_dwAbilityBits = 0xFFFFFFFFu;
  pFile->m_aHorseRecord[7].m_iAptitude = -1;
  pFile->m_aHorseRecord[7].m_iSkills = -1;
  auto pData = std::make_unique<CGameData>();
  CSaveRepairLog log;
  ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log));
  EXPECT_EQ(pData->m_aCharaRecord[40].m_qwSkills, (uint64_t{1} << 49) - 1);
  EXPECT_EQ(pData->m_aCharaRecord[40].m_weaponSlots[7].m_dwAbilityBits, 0x3FFu);
  EXPECT_EQ(pData->m_aHorseRecord[7].m_iAptitude, 0xF);
  EXPECT_EQ(pData->m_aHorseRecord[7].m_iSkills, 0x7FF);
  // One repair is noted per bit set, not per bit, in file order: the character's two sets come
  // before the horse's two.
  ASSERT_EQ(log.GetCount(), 4u);
  EXPECT_STREQ(log.GetRepair(0).pszValue, "skills");
  EXPECT_STREQ(log.GetRepair(1).pszValue, "weapon abilities");
  EXPECT_EQ(log.GetRepair(2).ePart, ESavePart::kHorse);
  EXPECT_STREQ(log.GetRepair(2).pszValue, "aptitude");
  // Puts the two damaged records back to the played game's, so any byte that still differs must
  // have been changed by the load somewhere else.
  pData->m_aCharaRecord[40] = pPlayed->m_aCharaRecord[40];
  pData->m_aHorseRecord[7] = pPlayed->m_aHorseRecord[7];
  EXPECT_EQ(DifferingBytes(*pData, *pPlayed), std::vector<size_t>{});
}

// Bytes of the right length that are no save of this game: every value the game would
// use as an index comes out in range, the load keeps the first repairs and counts them
// all, and a second pass finds nothing left to repair.
TEST(GameDataLoad, AFileOfRandomBytesComesOutInRange) {
  // The standard fixes the sequence of mt19937 for a given seed, so the same bytes are tested on
  // every run and a failure can be repeated.
  std::mt19937 random(20240606u);
  std::vector<uint8_t> bytes(kGameDataImageSize);
  for (uint8_t& byValue : bytes) byValue = static_cast<uint8_t>(random());
  auto pData = std::make_unique<CGameData>();
  CSaveRepairLog log;
  ASSERT_TRUE(pData->AssignLoadedImage(bytes.data(), bytes.size(), &log));
  // The log holds only a limited number of entries but goes on counting, so GetCount can exceed
  // GetKeptCount. GetRepair may be asked only for the kept ones; HasPart is checked for parts that
  // come late in the image, too.
  EXPECT_GT(log.GetCount(), CSaveRepairLog::kKeptCount);
  EXPECT_EQ(log.GetKeptCount(), CSaveRepairLog::kKeptCount);
  EXPECT_EQ(log.GetRepair(0).ePart, ESavePart::kOptions);
  for (ESavePart ePart : {ESavePart::kOptions, ESavePart::kSaveSlot, ESavePart::kCharacter, ESavePart::kHorse,
                          ESavePart::kRanking, ESavePart::kLastSlot}) {
    EXPECT_TRUE(log.HasPart(ePart)) << GetSavePartName(ePart);
  }
  EXPECT_EQ(pData->FindValueOutOfRange().pszValue, nullptr);
  // The repair also works without a log and returns how many values it changed. Zero here means
  // that no default it wrote is itself out of range.
  EXPECT_EQ(pData->RepairValuesOutOfRange(nullptr), 0u);
  UseLoadedData(*pData);
}

// A valid interim save is checked by the owners of its sections that registered a
// check, each on its own range; one whose owner finds a value out of range is dropped
// (no longer valid) and everything else of the file stays. One that is not valid is
// not looked into.
TEST(GameDataLoad, AValidInterimSaveWithAValueOutOfRangeIsDroppedAlone) {
  // What the check was handed: the bytes at the ends of its range, and its size.
  static std::vector<std::tuple<uint8_t, uint8_t, uint32_t>> s_checked;
  // The list is static because the check below must be a plain function pointer: a lambda converts
  // to one only without captures, and a static can be used without capturing it. Clearing it keeps
  // repeated runs in one process apart.
  s_checked.clear();
  const PFN_INTERIM_CHECK pfnCheck = [](const uint8_t* pBytes, uint32_t dwSize) -> const char* {
    s_checked.emplace_back(pBytes[1], pBytes[dwSize - 1], dwSize);
    return pBytes[0] == 0xEE ? "boats: boat count" : nullptr;
  };
  // The range is bytes 52000 to 52959 of the stage section. The markers 0x11 and 0x22 lie just
  // inside its ends and 0x33 is the first byte behind it, so the recorded values show exactly
  // which bytes the check was given.
  ASSERT_TRUE(RegisterInterimSaveHooks(kInterimSaveStageBoatManager, {nullptr, nullptr, 52000, 960, pfnCheck}));
  auto pFile = MakePlayedGame();
  pFile->m_InterimSave.m_abyStage[52000] = 0xEE;
  pFile->m_InterimSave.m_abyStage[52001] = 0x11;
  pFile->m_InterimSave.m_abyStage[52959] = 0x22;
  pFile->m_InterimSave.m_abyStage[52960] = 0x33;
  // A mark in another section, which has to survive when the interim save is dropped.
  pFile->m_InterimSave.m_abyFlow[7] = 0x42;
  auto pData = std::make_unique<CGameData>();
  CSaveRepairLog log;
  EXPECT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log));
  EXPECT_EQ(log.GetCount(), 0u) << "not valid: not looked into";
  EXPECT_TRUE(s_checked.empty());

  // The contents stay the same and only the valid flag changes, which is enough for the owner's
  // check to be run and to find the value.
  pFile->m_InterimSave.SetValid(true);
  const S_SAVE_VALUE_FAULT fault = pFile->FindValueOutOfRange();
  EXPECT_STREQ(fault.pszPart, "interim save");
  EXPECT_STREQ(fault.pszValue, "boats: boat count");
  EXPECT_EQ(s_checked, (std::vector<std::tuple<uint8_t, uint8_t, uint32_t>>{{0x11, 0x22, 960}}));
  ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log));
  ASSERT_EQ(log.GetCount(), 1u);
  EXPECT_TRUE(log.WasDropped(ESavePart::kInterimSave));
  EXPECT_FALSE(pData->m_InterimSave.IsValid());
  // The valid byte alone changed: the rest of the file, the interim save's sections
  // too, is as the file holds it.
  EXPECT_EQ(DifferingBytes(*pData, *pFile), std::vector<size_t>{11456 + 200776});

  pFile->m_InterimSave.m_abyStage[52000] = 0;
  ASSERT_TRUE(pData->AssignLoadedImage(pFile->GetImage(), kGameDataImageSize, &log));
  // The same log held one entry after the previous load, so a count of 0 shows that each load
  // starts it afresh.
  EXPECT_EQ(log.GetCount(), 0u);
  EXPECT_TRUE(pData->m_InterimSave.IsValid());
  // Hooks live in a process-wide table, and this test has no fixture to clear it. An empty
  // registration removes the check, so later loads do not call it.
  RegisterInterimSaveHooks(kInterimSaveStageBoatManager, {});
}

TEST(GameDataLoad, AValidImageLoadsByteForByte) {
  auto pSource = std::make_unique<CGameData>();
  pSource->UnlockMusic(25);
  pSource->UnlockEvent(100);
  pSource->m_aSaveSlot[3].m_iCampaign = 16;
  pSource->m_aSaveSlot[3].m_iStep = 6;
  // Level 49 with index 154 is the highest pair the growth rules give, and only character 37
  // reaches it. Like campaign 16 and step 6, it lies at the end of its range and must not be
  // repaired.
  pSource->m_aCharaRecord[37].m_dwGrowthIndex = 154;
  pSource->m_aCharaRecord[37].m_dwLevel = 49;
  pSource->m_aHorseRecord[5].m_iBreed = 5;
  pSource->m_Settings.m_iGraphicsPreset = 3;
  pSource->m_InterimSave.m_abyStage[100] = 9;
  pSource->m_dwLastSlot = 3;
  auto pData = std::make_unique<CGameData>();
  // The log is optional; without one the load behaves the same and just reports nothing.
  ASSERT_TRUE(pData->AssignLoadedImage(pSource->GetImage(), kGameDataImageSize));
  EXPECT_EQ(std::memcmp(pData->GetImage(), pSource->GetImage(), kGameDataImageSize), 0);
}

// --- interim save --------------------------------------------------------------------------

// What the owners were handed: part, offset from the start of the interim save, size.
struct S_HOOK_CALL {
  uint32_t dwPart;
  ptrdiff_t nOffset;
  uint32_t dwSize;
  // Lets whole call lists be compared at once, so order, offsets and sizes are all checked by one
  // expectation.
  bool operator==(const S_HOOK_CALL&) const = default;
};
// Has to be set to the interim save under test before Capture or Restore runs, since the hooks
// subtract it from the pointer they receive to log an offset.
const CInterimSave* g_pHookedSave = nullptr;
std::vector<S_HOOK_CALL> g_captureLog;
std::vector<S_HOOK_CALL> g_restoreLog;

ptrdiff_t OffsetInSave(const uint8_t* pBytes) {
  return pBytes - reinterpret_cast<const uint8_t*>(g_pHookedSave);
}
// A hook receives only bytes and a size, with nothing to tell it which part it serves, so the
// number is a template argument and each part gets a function of its own.
template <uint32_t dwPart>
void CaptureHook(uint8_t* pBytes, uint32_t dwSize) {
  g_captureLog.push_back({dwPart, OffsetInSave(pBytes), dwSize});
  // Marks the first and last byte with different values: part 5 writes 0xA5 and 0xB5. Finding both
  // at the expected places proves the start and the length of the range.
  pBytes[0] = static_cast<uint8_t>(0xA0 + dwPart);
  pBytes[dwSize - 1] = static_cast<uint8_t>(0xB0 + dwPart);
}
template <uint32_t dwPart>
void RestoreHook(const uint8_t* pBytes, uint32_t dwSize) {
  g_restoreLog.push_back({dwPart, OffsetInSave(pBytes), dwSize});
}

class InterimSaveTest : public testing::Test {
 protected:
  void TearDown() override {
    // An empty registration removes a part's hooks. All parts are cleared after each test, because
    // the table is shared by the process and a leftover hook would write to these logs during
    // another test.
    for (uint32_t dwPart = 0; dwPart < kInterimSavePartCount; ++dwPart) RegisterInterimSaveHooks(dwPart, {});
    g_captureLog.clear();
    g_restoreLog.clear();
    g_pHookedSave = nullptr;
  }
};

TEST_F(InterimSaveTest, CaptureRunsTheOwnersInOrderAndZeroesUnregisteredSections) {
  auto pData = std::make_unique<CGameData>();
  CInterimSave& save = pData->m_InterimSave;
  g_pHookedSave = &save;
  // Old contents in two sections that get no owner in this test. Capture has to clear them, or a
  // later restore could mix two battles.
  std::memset(save.m_abyRules, 0x77, sizeof(save.m_abyRules));  // an earlier battle
  std::memset(save.m_abyActors, 0x77, sizeof(save.m_abyActors));

  // The stage managers own fixed places inside the stage's section.
  EXPECT_TRUE(RegisterInterimSaveHooks(kInterimSaveStageFurtherManager, {CaptureHook<7>, nullptr, 44000, 4000}));
  EXPECT_TRUE(RegisterInterimSaveHooks(kInterimSaveFlow, {CaptureHook<0>, nullptr}));
  EXPECT_TRUE(RegisterInterimSaveHooks(kInterimSaveBattleWorld, {CaptureHook<2>, nullptr}));
  EXPECT_TRUE(RegisterInterimSaveHooks(kInterimSaveStage, {CaptureHook<4>, nullptr, 0, 40000}));
  EXPECT_TRUE(RegisterInterimSaveHooks(kInterimSaveStageBaseManager, {CaptureHook<5>, nullptr, 53000}));
  save.Capture();

  // Offsets count from the start of the interim save. The stage section starts at 147760, and the
  // managers' offsets are added to it. A size left out means the rest of the section: 53016 -
  // 53000 = 16 bytes for part 5.
  const std::vector<S_HOOK_CALL> expected = {{0, 0, 1728},
                                             {2, 66120, 68556},
                                             {4, 147760, 40000},
                                             {5, 147760 + 53000, 16},
                                             {7, 147760 + 44000, 4000}};
  EXPECT_EQ(g_captureLog, expected);
  EXPECT_TRUE(save.IsValid());
  EXPECT_EQ(Image(*pData).ReadU8At(11456 + 200776), 1);
  for (const S_HOOK_CALL& call : expected) {
    EXPECT_EQ(Image(*pData).ReadU8At(11456 + call.nOffset), 0xA0 + call.dwPart);
    EXPECT_EQ(Image(*pData).ReadU8At(11456 + call.nOffset + call.dwSize - 1), 0xB0 + call.dwPart);
  }
  const auto isZero = [](const uint8_t* p, size_t n) { return std::count(p, p + n, 0) == static_cast<long>(n); };
  EXPECT_TRUE(isZero(save.m_abyRules, sizeof(save.m_abyRules)));
  EXPECT_TRUE(isZero(save.m_abyActors, sizeof(save.m_abyActors)));
}

TEST_F(InterimSaveTest, ARangeOutsideItsSectionIsRefused) {
  struct S_CASE {
    uint32_t dwPart, dwOffset, dwSize;
    bool bAccepted;
  };
  // 52824 + 192 = 53016 is exactly the end of the stage section and one more is refused. An offset
  // of 1728 leaves no byte of the flow section. In the rows with 0xFFFFFFFF, offset plus size
  // wraps to 0 or 1 in 32 bits, so a plain sum would let them through.
  const S_CASE kCases[] = {
      {kInterimSaveFlow, 0, 1728, true},           {kInterimSaveFlow, 0, 1729, false},
      {kInterimSaveFlow, 1728, 0, false},          {kInterimSaveFlow, 1729, 0, false},
      {kInterimSaveStageBoatManager, 52824, 192, true}, {kInterimSaveStageBoatManager, 52825, 192, false},
      {kInterimSaveActors, 1, 0xFFFFFFFFu, false}, {kInterimSaveActors, 0xFFFFFFFFu, 2, false},
      {kInterimSavePartCount, 0, 0, false},
  };
  for (const S_CASE& c : kCases) {
    EXPECT_EQ(RegisterInterimSaveHooks(c.dwPart, {CaptureHook<1>, nullptr, c.dwOffset, c.dwSize}), c.bAccepted)
        << c.dwPart << " " << c.dwOffset << "+" << c.dwSize;
  }
  // The refused ranges left the accepted ones in place.
  auto pData = std::make_unique<CGameData>();
  g_pHookedSave = &pData->m_InterimSave;
  pData->m_InterimSave.Capture();
  // The 1 is the hook's template argument and not the part number; both accepted ranges were
  // registered with the same function.
  EXPECT_EQ(g_captureLog, (std::vector<S_HOOK_CALL>{{1, 0, 1728}, {1, 147760 + 52824, 192}}));
}

TEST_F(InterimSaveTest, RestoreHandsAValidSectionToItsOwner) {
  auto pData = std::make_unique<CGameData>();
  CInterimSave& interim = pData->m_InterimSave;
  g_pHookedSave = &interim;
  RegisterInterimSaveHooks(kInterimSaveActors, {nullptr, RestoreHook<3>});
  RegisterInterimSaveHooks(kInterimSaveStageBoatManager, {nullptr, RestoreHook<6>, 52000, 960});
  EXPECT_FALSE(interim.Restore(kInterimSaveActors)) << "nothing captured yet";
  // No part has a capture hook here, yet the save becomes valid, and that is the condition Restore
  // checks.
  interim.Capture();
  EXPECT_TRUE(interim.Restore(kInterimSaveActors));
  EXPECT_TRUE(interim.Restore(kInterimSaveStageBoatManager));
  EXPECT_FALSE(interim.Restore(kInterimSaveRules)) << "no owner registered";
  EXPECT_FALSE(interim.Restore(kInterimSavePartCount));
  EXPECT_EQ(g_restoreLog, (std::vector<S_HOOK_CALL>{{3, 134676, 13084}, {6, 147760 + 52000, 960}}));
  interim.SetValid(false);
  EXPECT_FALSE(interim.Restore(kInterimSaveActors));

  uint32_t dwSize = 1;
  // Returns the whole stage section for a stage manager and not the 960 bytes it registered. A
  // part number past the end gives null and sets the size to 0, so no old size is left behind.
  EXPECT_EQ(interim.GetSection(kInterimSaveStageBoatManager, &dwSize), interim.m_abyStage);
  EXPECT_EQ(dwSize, CInterimSave::kStageSize);
  EXPECT_EQ(interim.GetSection(kInterimSavePartCount, &dwSize), nullptr);
  EXPECT_EQ(dwSize, 0u);
}

// --- growable array ------------------------------------------------------------------------

TEST(U32Array, RemoveAtClosesTheGapAndIgnoresIndexesPastTheEnd) {
  struct S_CASE {
    uint32_t dwIndex;
    std::vector<uint32_t> left;
  };
  const S_CASE kCases[] = {{0, {20, 30, 40}}, {2, {10, 20, 40}}, {3, {10, 20, 30}}, {4, {10, 20, 30, 40}},
                           {0xFFFFFFFFu, {10, 20, 30, 40}}};
  for (const S_CASE& c : kCases) {
    // The array is told of four elements; the fifth word is a guard. Closing the gap moves the
    // later elements down by one, and a move of one element too many would read or change the
    // guard.
    uint32_t adwStorage[5] = {0, 0, 0, 0, 0xCC};
    CU32Array array(adwStorage, 4);
    for (uint32_t dwValue : {10u, 20u, 30u, 40u}) ASSERT_TRUE(array.Add(dwValue));
    array.RemoveAt(c.dwIndex);
    ASSERT_EQ(array.GetCount(), c.left.size()) << c.dwIndex;
    for (uint32_t i = 0; i < array.GetCount(); ++i) EXPECT_EQ(array[i], c.left[i]) << c.dwIndex;
    EXPECT_EQ(adwStorage[4], 0xCCu);
  }
}

TEST(U32Array, InlineStorageIsNotGrownWithoutTheEngineAllocator) {
  // Growing needs the engine allocator, so this test holds only while none is set up. The test
  // below creates one and therefore has to release it again.
  ASSERT_EQ(GetGameHeap().GetEngineAllocator(), nullptr);
  uint32_t adwStorage[2];
  CU32Array array(adwStorage, 2);
  EXPECT_TRUE(array.Add(1));
  EXPECT_TRUE(array.Add(2));
  // A refused Add leaves the array as it was: the count, the storage and the two stored values
  // remain usable.
  EXPECT_FALSE(array.Add(3));
  EXPECT_EQ(array.GetCount(), 2u);
  EXPECT_EQ(array.GetData(), adwStorage);
  array.FreeBuffer();  // caller storage is only forgotten
  EXPECT_EQ(array.GetData(), nullptr);
  EXPECT_EQ(array.GetCount(), 0u);
}

TEST(U32Array, GrowsIntoEngineAllocatorBlocksAndFreesThem) {
  // The heap singleton with an engine allocator, as the start-up lays it.
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  constexpr size_t kSystemBlock = 1 << 20;
  constexpr size_t kRegion = 1 << 20;
  // The three blocks are declared before anything uses them, so they are released only when the
  // test returns, after the heap and the system object have let go of them.
  std::unique_ptr<uint8_t, FreeDeleter> pSystem(static_cast<uint8_t*>(std::aligned_alloc(4096, kSystemBlock)));
  std::unique_ptr<uint8_t, FreeDeleter> pRegion(static_cast<uint8_t*>(std::aligned_alloc(4096, kRegion)));
  std::unique_ptr<uint8_t, FreeDeleter> pEngine(
      static_cast<uint8_t*>(std::aligned_alloc(4096, CGameHeap::kEngineHeapBlockSize + 4084)));
  // The set-up runs in a fixed order: the system object, then the region, then the engine
  // allocator. ASSERT ends the test at the first failure, as the allocator used below would not
  // exist.
  ASSERT_NE(zeb2::CDX9System::Create(pSystem.get(), kSystemBlock), nullptr);
  CGameHeap& heap = GetGameHeap();
  ASSERT_TRUE(heap.LayRegion(pRegion.get(), kRegion));
  ASSERT_TRUE(heap.InitEngineAllocator(pEngine.get()));
  zeb2::IMemoryAllocator* pAllocator = heap.GetEngineAllocator();
  // The allocator may already hold blocks of its own, so the checks compare with this number and
  // not with 0.
  const int32_t nBlocksBefore = pAllocator->CountBlocks();
  {
    uint32_t adwStorage[3];
    CU32Array array(adwStorage, 3);
    // The first three values fit the caller's storage and the fourth makes the array move to an
    // allocated block. It then grows further, and the values read back below show that each move
    // copied them all.
    for (uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(array.Add(i * 7));
    EXPECT_TRUE(array.IsOwned());
    EXPECT_GE(array.GetCapacity(), 100u);
    for (uint32_t i = 0; i < 100; ++i) EXPECT_EQ(array[i], i * 7);
    EXPECT_EQ(pAllocator->CountBlocks(), nBlocksBefore + 1) << "each growth frees the block it leaves";
    array.RemoveAt(50);
    // Element 51 has moved into place 50, so the value is 51 * 7 = 357.
    EXPECT_EQ(array[50], 51u * 7);
    array.FreeBuffer();
    EXPECT_EQ(pAllocator->CountBlocks(), nBlocksBefore);
    EXPECT_EQ(array.GetData(), nullptr);

    ASSERT_TRUE(array.Add(5));  // an emptied array grows again; the destructor frees it
    EXPECT_EQ(pAllocator->CountBlocks(), nBlocksBefore + 1);
  }
  // The array left its scope without FreeBuffer being called a second time, so this shows that the
  // destructor returned the block.
  EXPECT_EQ(pAllocator->CountBlocks(), nBlocksBefore);
  // Taken down in reverse order of the set-up: allocator, region, then the system object. The heap
  // is a process-wide singleton and would otherwise keep pointers into blocks that are freed when
  // the test returns.
  heap.ReleaseEngineAllocator();
  heap.ForgetRegion();
  while (zeb2::CDX9System* pSys = zeb2::CDX9System::GetInstance()) zeb2::CDX9System::ReleaseResource(pSys);
}

}  // namespace
