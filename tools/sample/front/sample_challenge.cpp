#include "tools/sample/front/sample_challenge.h"

#include <cstdio>
#include <string>

#include "battle/core/battle_files.h"
#include "stage/stage_lifecycle.h"
#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/atlases/challenge_atlases.h"
#include "ui/hud/minimap/hud_minimap_tables.h"
#include "tools/stage/placement_writer.h"
#include "ui/resources/ui_common_resources.h"

namespace tools {

std::vector<uint8_t> BuildSampleCourseSelPack() { return BuildSampleAtlasPack(g_CourseSelAtlas, 0); }
std::vector<uint8_t> BuildSampleRankingPack() { return BuildSampleAtlasPack(g_RankingAtlas, 0); }
std::vector<uint8_t> BuildSampleChallengeResultPack() { return BuildSampleAtlasPack(g_ChallengeResultAtlas, 0); }

void AppendSampleChallengePacks(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kCourseSelPackFileId, "ui/coursesel_r.lzp", BuildSampleCourseSelPack()});
  pEntries->push_back({kRankingPackFileId, "ui/ranking_r.lzp", BuildSampleRankingPack()});
  pEntries->push_back({kChallengeResultPackFileId, "ui/challenge_result_r.lzp", BuildSampleChallengeResultPack()});
}

namespace {

// One course: its stage's copies of the sample stage's files, its scenario, its loading
// picture and its stage's minimap.
void AppendCourse(std::vector<S_SAMPLE_ENTRY>* pEntries, int32_t iScenario, int32_t iStage,
                  const S_SAMPLE_SCENARIO_EVENTS& events) {
  // Stage files are numbered base + stage and named with the stage's two digits. The
  // briefing map exists for stages 0 to 17 only: challenge battles show none.
  static constexpr const char* kStageFiles[] = {
      "area/area00.bin",     "algo/alg00.bin",      "stage/obj/S00-",      "stage/ground/stage00",
      "stage/cell/stage00-", "stage/cell/S00-",     "stage/action/S00-",
      "action/location/WinCamera00", "sound/sndstg/sndstg00"};
  const auto dwStage = static_cast<uint32_t>(iStage);
  char szDigits[8];
  std::snprintf(szDigits, sizeof(szDigits), "%02u", dwStage);
  std::vector<S_SAMPLE_ENTRY> copies;
  for (const S_SAMPLE_ENTRY& entry : *pEntries) {
    for (const char* pszPrefix : kStageFiles) {
      if (!entry.name.starts_with(pszPrefix)) continue;
      S_SAMPLE_ENTRY copy = entry;
      copy.dwId += dwStage;
      const size_t nDigits = copy.name.find("00", copy.name.rfind('/'));
      copy.name.replace(nDigits, 2, szDigits);
      copies.push_back(std::move(copy));
      break;
    }
  }
  for (S_SAMPLE_ENTRY& copy : copies) pEntries->push_back(std::move(copy));

  char szName[64];
  // A stage with water reads its water placement: the sample field has no water.
  if (StageHasWater(iStage)) {
    std::snprintf(szName, sizeof(szName), "stage/obj/S%02u-Opl2w.bin", dwStage);
    pEntries->push_back({kStageWaterPlacementFileBase + dwStage, szName, COplwWriter{}.Build()});
  }
  std::snprintf(szName, sizeof(szName), "scenario/%02dsn_r.bin", iScenario);
  pEntries->push_back({kScenarioFileId + static_cast<uint32_t>(iScenario), szName, BuildSampleScenario(events).Build()});
  const uint32_t dwPicture = g_abyScenarioPicture[static_cast<size_t>(iScenario)];
  std::snprintf(szName, sizeof(szName), "ui/battle/btl%02u_r.lzp", dwPicture);
  pEntries->push_back({kUiStagePictureFileId + dwPicture, szName, BuildSampleStagePicture(dwPicture)});
  std::snprintf(szName, sizeof(szName), "ui/minimap/mm%02u.lzp", dwStage);
  pEntries->push_back({kMinimapFirstFileId + dwStage, szName, BuildSampleMinimapPack(dwStage)});
}

}  // namespace

void AppendSampleChallengeCourse(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  S_SAMPLE_SCENARIO_EVENTS events;
  events.dwTimeLimitMinutes = kSampleCourseMinutes;
  AppendCourse(pEntries, kSampleCourseScenario, kSampleCourseStage, events);
  events.dwWonAfterSeconds = kSampleTimeCourseWonSeconds;
  AppendCourse(pEntries, kSampleTimeCourseScenario, kSampleTimeCourseStage, events);
}

}  // namespace tools
