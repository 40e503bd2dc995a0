// The sample data holds a battle for every scenario the game's own tables can offer: the
// steps of every campaign, the first battles that free mode and the attract loop's demo
// deck offer, and the challenge courses; and every movie the campaigns play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/game_flow.h"
#include "app/save/game_data.h"
#include "battle/core/battle_files.h"
#include "platform/text_cp1251.h"
#include "tools/sample/battle/sample_battle.h"
#include "tests/support/sample_entries.h"
#include "tests/support/suite_folder.h"
#include "tools/sample/front/sample_challenge.h"
#include "tools/sample/sample_data.h"
#include "ui/hud/minimap/hud_minimap_tables.h"
#include "ui/resources/ui_common_resources.h"

namespace {

std::string TwoDigits(int32_t n) {
  char sz[8];
  std::snprintf(sz, sizeof(sz), "%02d", n);
  return sz;
}
std::string ThreeDigits(uint32_t n) {
  char sz[8];
  std::snprintf(sz, sizeof(sz), "%03u", n);
  return sz;
}

// Every scenario a menu of the game can offer, by the game's tables.
std::set<int32_t> OfferedScenarios() {
  std::set<int32_t> scenarios;
  for (int32_t c = 0; c < static_cast<int32_t>(kCampaignCount); ++c) {
    for (int32_t s = 0; s < kCampaignStepCount; ++s) scenarios.insert(GetCampaignScenario(c, s));
  }
  // Free mode and the demo deck offer the scenarios a game has made available: the
  // campaigns' first battles.
  CGameData data;
  for (int32_t c = 0; c < static_cast<int32_t>(kCampaignCount); ++c) {
    data.m_aScenarioRecord[GetCampaignScenario(c, 0)].m_byAvailable = 1;
  }
  uint8_t abyRows[kDemoRowCount] = {};
  S_DEMO_DECK deck{abyRows, kDemoRowCount, 0, 0};
  CollectDemoCandidates(&deck, data);
  while (deck.m_dwCount > 0) {
    uint32_t dwScenario = 0;
    PickDemoBattle(&deck, data, &dwScenario, nullptr, nullptr);
    scenarios.insert(static_cast<int32_t>(dwScenario));
  }
  for (int32_t k = 0; k < tools::kSampleCourseCount; ++k) scenarios.insert(tools::kSampleCourseScenario + k);
  return scenarios;
}

TEST(SampleScenariosTest, EveryScenarioTheGameOffersHasItsBattleOnItsStage) {
  std::map<uint32_t, const tools::S_SAMPLE_ENTRY*> byId;
  std::set<std::string> names;
  for (const tools::S_SAMPLE_ENTRY& entry : test_support::SampleEntries()) {
    byId[entry.dwId] = &entry;
    names.insert(entry.name);
  }
  // The sample stage's files, which every other stage holds again under its own names.
  std::vector<std::string> stageFiles;
  for (const std::string& name : names) {
    for (const char* pszPrefix : {"stage/ground/stage00", "stage/obj/S00-", "stage/cell/", "algo/alg00"}) {
      if (name.starts_with(pszPrefix) && name.find("00") != std::string::npos) stageFiles.push_back(name);
    }
  }
  ASSERT_GT(stageFiles.size(), 8u);

  for (int32_t iScenario : OfferedScenarios()) {
    SCOPED_TRACE("scenario " + std::to_string(iScenario));
    const int32_t iStage = GetScenarioStage(iScenario);
    ASSERT_LT(iStage, kFlowStageNone);
    const auto dwScenario = static_cast<uint32_t>(iScenario), dwStage = static_cast<uint32_t>(iStage);
    ASSERT_TRUE(byId.contains(kScenarioFileId + dwScenario));
    EXPECT_FALSE(byId.at(kScenarioFileId + dwScenario)->bytes.empty());
    EXPECT_TRUE(byId.contains(kAreaFileId + dwStage));
    EXPECT_TRUE(byId.contains(kMinimapFirstFileId + dwStage));
    EXPECT_TRUE(byId.contains(kUiStagePictureFileId + g_abyScenarioPicture[dwScenario]));
    for (std::string name : stageFiles) {
      const size_t nDigits = name.find("00", name.rfind('/'));
      if (nDigits == std::string::npos) continue;
      name.replace(nDigits, 2, TwoDigits(iStage));
      EXPECT_TRUE(names.contains(name)) << name;
    }
  }
}

TEST(SampleScenariosTest, EveryMovieTheCampaignsPlayIsInTheData) {
  std::set<uint32_t> wanted;
  for (int32_t c = 0; c < static_cast<int32_t>(kCampaignCount); ++c) {
    for (int32_t s = 0; s < kCampaignStepCount; ++s) {
      wanted.insert({GetCampaignMovieBeforeBattle(c, s), GetCampaignMovieAfterWin(c, s),
                     GetCampaignMovieAfterResult(c, s)});
    }
    wanted.insert(GetCampaignEndingMovie(c));
  }
  wanted.erase(kCampaignNoMovie);
  // The camp's gallery offers movies 3 to 172 once played: the campaigns play every one.
  EXPECT_EQ(wanted.size(), kEventBitCount);
  const std::filesystem::path dir = test_support::WriteSuiteFolder(
      [](const std::filesystem::path& dirFolder) { tools::WriteSampleMovies(dirFolder); });
  ASSERT_FALSE(dir.empty());
  for (uint32_t dwMovie : wanted) {
    const std::filesystem::path file = dir / "movie" / ("movie" + ThreeDigits(dwMovie) + ".wmv");
    std::error_code ec;
    EXPECT_GT(std::filesystem::file_size(file, ec), 0u) << file;
  }
  std::filesystem::path dirRemoved = dir;
  test_support::RemoveSuiteFolder(&dirRemoved);
}

}  // namespace

// The battle's spoken line is shown with the game's font, which reads CP1251: a UTF-8
// line comes out as a row of "Р" and "С".
TEST(SampleScenarioTexts, TheSpokenLineIsWrittenInTheGamesCodePage) {
  const std::vector<uint8_t> abyFile = tools::BuildSampleScenario().Build();
  const std::string sFile(abyFile.begin(), abyFile.end());
  EXPECT_NE(sFile.find(plat::Utf8ToCp1251("Вперёд, за мной!")), std::string::npos);
  EXPECT_EQ(sFile.find("Вперёд"), std::string::npos);
}
