#include "tools/sample/front/sample_scenario_copy.h"

#include <cstdio>
#include <string>

#include "battle/core/battle_files.h"
#include "stage/stage_lifecycle.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/stage/placement_writer.h"
#include "ui/hud/minimap/hud_minimap_tables.h"
#include "ui/resources/ui_common_resources.h"

namespace tools {

void AppendSampleScenarioOnStage(std::vector<S_SAMPLE_ENTRY>* pEntries, int32_t iScenario, int32_t iStage,
                                 const S_SAMPLE_SCENARIO_EVENTS& events) {
  // Stage files are numbered base + stage and named with the stage's two digits.
  static constexpr const char* kStageFiles[] = {
      "area/area00.bin",     "algo/alg00.bin",      "stage/obj/S00-",      "stage/ground/stage00",
      "stage/cell/stage00-", "stage/cell/S00-",     "stage/action/S00-",   "action/location/WinCamera00",
      "sound/sndstg/sndstg00", "stage/briefing/S00-"};
  constexpr int32_t kBriefingStages = 18;
  const auto dwStage = static_cast<uint32_t>(iStage);
  char szDigits[8];
  std::snprintf(szDigits, sizeof(szDigits), "%02u", dwStage);
  std::vector<S_SAMPLE_ENTRY> copies;
  for (const S_SAMPLE_ENTRY& entry : *pEntries) {
    for (const char* pszPrefix : kStageFiles) {
      if (!entry.name.starts_with(pszPrefix)) continue;
      if (entry.name.starts_with("stage/briefing/") && iStage >= kBriefingStages) break;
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

void AppendSampleDemoBattles(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  for (const auto& scenario : kSampleDemoScenarios) AppendSampleScenarioOnStage(pEntries, scenario[0], scenario[1], {});
}

}  // namespace tools
