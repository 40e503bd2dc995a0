#include "tools/sample/front/sample_scenario_copy.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/game_flow.h"
#include "battle/core/battle_files.h"
#include "stage/collision/cell_maps.h"
#include "stage/stage_lifecycle.h"
#include "tools/sample/front/sample_ui.h"
#include "tools/stage/placement_writer.h"
#include "ui/hud/minimap/hud_minimap_tables.h"
#include "ui/resources/ui_common_resources.h"

namespace tools {

namespace {

bool HasEntry(const std::vector<S_SAMPLE_ENTRY>& entries, uint32_t dwId) {
  return std::any_of(entries.begin(), entries.end(), [dwId](const S_SAMPLE_ENTRY& e) { return e.dwId == dwId; });
}

// The stages that flood (2 and 12) read a high-water variant of their slope, cell-flag
// and step maps beside the normal ones, and the battle cannot be set up without them.
// The sample field is as open at high water as at low: each variant is stage 0's
// normal map again.
void AppendHighWaterCellMaps(std::vector<S_SAMPLE_ENTRY>* pEntries, uint32_t dwStage) {
  struct S_VARIANT {
    uint32_t dwSlot;
    uint32_t dwNormalSlot;
    const char* pszName;
  };
  static constexpr S_VARIANT kVariants[] = {
      {CCellMaps::kSlopeHigh, CCellMaps::kSlope, "stage/cell/S%02u_2-SlopeCell.bin"},
      {CCellMaps::kFlagsHigh, CCellMaps::kFlags, "stage/cell/S%02u_2-BurnedCell.bin"},
      {CCellMaps::kStepHigh, CCellMaps::kStep, "stage/cell/S%02u-step2.bin"}};
  for (const S_VARIANT& variant : kVariants) {
    const uint32_t dwId = CCellMaps::FileId(variant.dwSlot, dwStage);
    if (dwId == 0 || HasEntry(*pEntries, dwId)) continue;
    const uint32_t dwNormalId = CCellMaps::FileId(variant.dwNormalSlot, 0);
    const auto normal = std::find_if(pEntries->begin(), pEntries->end(),
                                     [dwNormalId](const S_SAMPLE_ENTRY& e) { return e.dwId == dwNormalId; });
    if (normal == pEntries->end()) {
      throw std::logic_error("sample stage copy: stage 0 has no cell map " + std::to_string(dwNormalId));
    }
    char szName[64];
    std::snprintf(szName, sizeof(szName), variant.pszName, dwStage);
    std::vector<uint8_t> bytes = normal->bytes;  // copied before the push moves the list
    pEntries->push_back({dwId, szName, std::move(bytes)});
  }
}

}  // namespace

void AppendSampleStageCopy(std::vector<S_SAMPLE_ENTRY>* pEntries, int32_t iStage) {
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
  AppendHighWaterCellMaps(pEntries, dwStage);

  char szName[64];
  // A stage with water reads its water placement: the sample field has no water.
  if (StageHasWater(iStage)) {
    std::snprintf(szName, sizeof(szName), "stage/obj/S%02u-Opl2w.bin", dwStage);
    pEntries->push_back({kStageWaterPlacementFileBase + dwStage, szName, COplwWriter{}.Build()});
  }
  std::snprintf(szName, sizeof(szName), "ui/minimap/mm%02u.lzp", dwStage);
  pEntries->push_back({kMinimapFirstFileId + dwStage, szName, BuildSampleMinimapPack(dwStage)});
}

void AppendSampleScenarios(std::vector<S_SAMPLE_ENTRY>* pEntries, std::span<const S_SAMPLE_SCENARIO> scenarios) {
  // Stage 0 is the sample stage itself; every other stage is its copy, made once (its
  // area file tells whether it is there).
  for (const S_SAMPLE_SCENARIO& scenario : scenarios) {
    const int32_t iStage = GetScenarioStage(scenario.iScenario);
    if (iStage >= kFlowStageNone) throw std::out_of_range("sample scenario " + std::to_string(scenario.iScenario));
    if (iStage != 0 && !HasEntry(*pEntries, kAreaFileId + static_cast<uint32_t>(iStage))) {
      AppendSampleStageCopy(pEntries, iStage);
    }
  }
  char szName[64];
  for (const S_SAMPLE_SCENARIO& scenario : scenarios) {
    const auto dwScenario = static_cast<uint32_t>(scenario.iScenario);
    std::snprintf(szName, sizeof(szName), "scenario/%02usn_r.bin", dwScenario);
    pEntries->push_back({kScenarioFileId + dwScenario, szName, BuildSampleScenario(scenario.events).Build()});
    const uint32_t dwPicture = g_abyScenarioPicture[dwScenario];
    if (HasEntry(*pEntries, kUiStagePictureFileId + dwPicture)) continue;
    std::snprintf(szName, sizeof(szName), "ui/battle/btl%02u_r.lzp", dwPicture);
    pEntries->push_back({kUiStagePictureFileId + dwPicture, szName, BuildSampleStagePicture(dwPicture)});
  }
}

}  // namespace tools
