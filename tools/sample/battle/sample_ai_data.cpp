#include "tools/sample/battle/sample_ai_data.h"

#include <cstdint>

#include "tools/sample/battle/sample_battle.h"

namespace tools {

namespace {

// The sample battle's field in area cells (see BuildSampleArea).
constexpr uint32_t kAiFieldX0 = kSampleFieldCellX0;
constexpr uint32_t kAiFieldX1 = kSampleFieldCellX0 + kSampleFieldCellsX - 1;
constexpr uint32_t kAiFieldZ0 = kSampleFieldCellZ0;
constexpr uint32_t kAiFieldZ1 = kSampleFieldCellZ0 + kSampleFieldCellsZ - 1;
constexpr uint32_t kAiNavPerArea = 4;  // navigation cells per area cell, each way
constexpr uint8_t kAiFieldNodeCount = 3;
// Census records 0-19 watch bases; the field's nodes take the first spot records.
constexpr uint32_t kAiFirstSpotCensus = 20;

// The range entry of every AI kind (values 0-7 of its kind record): the linked
// officer counts as crowded around within 400, beyond 600 the face-off falls back to
// closing in, within 300 the role's special choice is tried, and the attack reaches
// 120 beyond the linked officer's stop distance.
constexpr uint16_t kAiKindRange[8] = {400, 600, 300, 0, 120, 0, 0, 0};

// Action weights of the two groups (columns 0-8 and 9-17): a little under 100 in all,
// so that some draws keep the current action.
constexpr uint8_t kAiActionWeights[9] = {20, 10, 10, 10, 10, 5, 10, 5, 10};

}  // namespace

CAiParamFileWriter BuildSampleAiParams() {
  CAiParamFileWriter params;
  for (uint32_t dwKind = 0; dwKind < CAiParamFileWriter::kKindCount; ++dwKind) {
    for (uint32_t i = 0; i < 8; ++i) params.SetKindValue(dwKind, i, kAiKindRange[i]);
    for (uint32_t dwBand = 0; dwBand < CAiParamFileWriter::kBandCount; ++dwBand) {
      for (bool bSetB : {false, true}) {
        for (uint32_t c = 0; c < 9; ++c) {
          params.SetLevelColumn(bSetB, dwKind, dwBand, c, kAiActionWeights[c]);
          params.SetLevelColumn(bSetB, dwKind, dwBand, 9 + c, kAiActionWeights[c]);
        }
        // The single values grow with the level band, set B a little more.
        for (uint32_t c = 18; c < 29; ++c) {
          params.SetLevelColumn(bSetB, dwKind, dwBand, c, static_cast<uint8_t>(20 + 15 * dwBand + (bSetB ? 5 : 0)));
        }
      }
    }
  }
  return params;
}

CStageAiFileWriter BuildSampleStageAi() {
  CStageAiFileWriter stage;
  // Plane 0 rings the field with a wall one area cell thick; everything else is open.
  for (uint32_t dwZ = (kAiFieldZ0 - 1) * kAiNavPerArea; dwZ < (kAiFieldZ1 + 2) * kAiNavPerArea; ++dwZ) {
    for (uint32_t dwX = (kAiFieldX0 - 1) * kAiNavPerArea; dwX < (kAiFieldX1 + 2) * kAiNavPerArea; ++dwX) {
      const bool bInside = dwX >= kAiFieldX0 * kAiNavPerArea && dwX < (kAiFieldX1 + 1) * kAiNavPerArea &&
                           dwZ >= kAiFieldZ0 * kAiNavPerArea && dwZ < (kAiFieldZ1 + 1) * kAiNavPerArea;
      if (!bInside) stage.SetPlaneBit(0, dwX, dwZ);
    }
  }
  for (uint8_t n = 0; n < kAiFieldNodeCount; ++n) stage.m_Census[kAiFirstSpotCensus + n] = static_cast<uint8_t>(kSampleFirstAreaNode + n);
  // No gates, passages or regions: the list ends at once.
  return stage;
}

void AppendSampleAiData(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  pEntries->push_back({kAiParamFileId, kAiParamFileName, BuildSampleAiParams().Write()});
  pEntries->push_back({kStageAiFileId + static_cast<uint32_t>(kSampleBattleStage),
                       StageAiFileName(static_cast<uint32_t>(kSampleBattleStage)), BuildSampleStageAi().Write()});
}

}  // namespace tools
