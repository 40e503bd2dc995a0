#include "ai/ai_data_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "app/archive/link_data_archive.h"
#include "app/game_flow.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "engine/system/debug_print.h"

namespace {

constexpr const char* kAiParamSectionNames[] = {"kind table", "level table A", "level table B"};
constexpr uint32_t kAiParamSectionBytes[] = {kAiKindTableBytes, kAiLevelTableBytes, kAiLevelTableBytes};
constexpr const char* kStageAiSectionNames[] = {"plane 0", "plane 1", "census nodes", "region entries"};
constexpr uint32_t kStageAiSectionBytes[] = {kNavPlaneBytes, kNavPlaneBytes, kStageAiCensusBytes,
                                             kStageAiRegionBytes};

static_assert(sizeof(CBattleWorld::m_AiParam) == kAiKindTableBytes + 2 * kAiLevelTableBytes);
static_assert(sizeof(CBattleWorld::m_Region) == kStageAiRegionBytes);
static_assert(sizeof(CBattleWorld::m_Census) / sizeof(S_AREA_PRESENCE) == kStageAiCensusBytes);

// One AI data file held for the length of a load, with its sections found and checked
// against its length before anything is copied out of it.
class CAiDataFile {
 public:
  ~CAiDataFile() { m_File.Release(); }

  // False (with a diagnostic) when the file does not load, is shorter than its header
  // or names a section that does not lie wholly inside it.
  template <size_t N>
  bool Load(uint32_t dwId, const char* pszName, const char* const (&apszSection)[N],
            const uint32_t (&adwSectionBytes)[N]) {
    static_assert(N <= 4);
    const uint32_t dwSize = GetLinkDataFileSize(dwId);
    const uint8_t* pbyData = dwSize != 0 ? m_File.Load(dwId) : nullptr;
    if (pbyData == nullptr) {
      zeb2::DebugPrintf("battle AI: \"%s\" (file %u) did not load\n", pszName, dwId);
      return false;
    }
    if (dwSize < kAiDataHeaderBytes) {
      zeb2::DebugPrintf("battle AI: \"%s\" (file %u) is %u bytes, shorter than its header\n", pszName, dwId,
                        dwSize);
      return false;
    }
    for (size_t i = 0; i < N; ++i) {
      uint32_t dwOffset = 0;
      std::memcpy(&dwOffset, pbyData + kAiDataSectionWord[i], sizeof(dwOffset));
      if (dwOffset > dwSize || dwSize - dwOffset < adwSectionBytes[i]) {
        zeb2::DebugPrintf("battle AI: \"%s\" (file %u): %s (%u bytes at %u) lies outside the file's %u bytes\n",
                          pszName, dwId, apszSection[i], adwSectionBytes[i], dwOffset, dwSize);
        return false;
      }
      m_apbySection[i] = pbyData + dwOffset;
    }
    return true;
  }

  const uint8_t* Section(uint32_t dwIndex) const { return m_apbySection[dwIndex]; }
  void Release() { m_File.Release(); }

 private:
  CLoadedFile m_File;
  const uint8_t* m_apbySection[4] = {};
};

// Copies the three sections back to back into the parameter table.
void CopyParamTable(CBattleWorld& world, const CAiDataFile& file) {
  uint8_t* pbyTable = reinterpret_cast<uint8_t*>(world.m_AiParam);
  std::memcpy(pbyTable, file.Section(0), kAiKindTableBytes);
  std::memcpy(pbyTable + kAiKindTableBytes, file.Section(1), kAiLevelTableBytes);
  std::memcpy(pbyTable + kAiKindTableBytes + kAiLevelTableBytes, file.Section(2), kAiLevelTableBytes);
}

// Copies the region entries, each point and rectangle clamped to the world, so that no
// lookup reads a cell or sends a unit off the 96 x 96 area grid.
void CopyRegions(CBattleWorld& world, const uint8_t* pbySection) {
  std::memcpy(world.m_Region, pbySection, kStageAiRegionBytes);
  for (S_REGION_ENTRY& entry : world.m_Region) {
    for (uint16_t& wPoint : entry.m_wPointA) wPoint = std::min(wPoint, kRegionPointMax);
    for (uint16_t& wPoint : entry.m_wPointB) wPoint = std::min(wPoint, kRegionPointMax);
    for (uint8_t& byCell : entry.m_byRectA) byCell = std::min(byCell, kRegionCellMax);
    for (uint8_t& byCell : entry.m_byRectB) byCell = std::min(byCell, kRegionCellMax);
  }
}

void BuildNavigationMap(CBattleWorld& world, const CAiDataFile& file) {
  world.m_NavMap.Build(std::span<const uint8_t, kNavPlaneBytes>(file.Section(0), kNavPlaneBytes),
                       std::span<const uint8_t, kNavPlaneBytes>(file.Section(1), kNavPlaneBytes));
}

// The parameter file into the table, then the stage file checked; false when either
// is missing. On true the stage file is loaded and its sections checked.
bool LoadParamAndStageFiles(CBattleWorld& world, int32_t iStage, CAiDataFile& stageFile) {
  if (iStage < 0 || iStage > kStageAiLastStage) {
    zeb2::DebugPrintf("battle AI: stage %d has no AI file\n", iStage);
    return false;
  }
  CAiDataFile paramFile;
  if (!paramFile.Load(kAiParamFileId, "algo/algdata.bin", kAiParamSectionNames, kAiParamSectionBytes)) {
    return false;
  }
  CopyParamTable(world, paramFile);
  char szName[32];
  std::snprintf(szName, sizeof(szName), "algo/alg%02d.bin", iStage);
  const uint32_t dwStageId = kStageAiFileId + static_cast<uint32_t>(iStage);
  const bool bStage = stageFile.Load(dwStageId, szName, kStageAiSectionNames, kStageAiSectionBytes);
  if (!bStage) stageFile.Release();
  return bStage;
}

int32_t GetFlowStage() {
  const CGameFlow* pFlow = GetGameFlow();
  return pFlow != nullptr ? pFlow->m_iStage : kFlowStageNone;
}

}  // namespace

bool LoadAiData(CBattleWorld& world) { return LoadAiData(world, GetFlowStage()); }

bool LoadAiData(CBattleWorld& world, int32_t iStage) {
  CAiDataFile stageFile;
  if (!LoadParamAndStageFiles(world, iStage, stageFile)) return false;
  COfficerSpatialHash& hash = world.m_NavMap.GetHash();
  hash.Rebuild(hash.GetRecords());
  CopyRegions(world, stageFile.Section(3));
  BuildNavigationMap(world, stageFile);
  const uint8_t* pbyCensus = stageFile.Section(2);
  for (uint32_t i = 0; i < kCensusCount; ++i) {
    S_AREA_PRESENCE& record = world.m_Census[i];
    record = S_AREA_PRESENCE{};
    record.m_byNode = pbyCensus[i];
  }
  return true;
}

bool ReloadAiData(CBattleWorld& world) { return ReloadAiData(world, GetFlowStage()); }

bool ReloadAiData(CBattleWorld& world, int32_t iStage) {
  CAiDataFile stageFile;
  if (!LoadParamAndStageFiles(world, iStage, stageFile)) return false;
  // The tracked units and side masks came back with the snapshot; only the officers'
  // nodes and buckets are filed afresh.
  COfficerSpatialHash& hash = world.m_NavMap.GetHash();
  uint16_t awTracked[COfficerSpatialHash::kTrackedCount];
  for (uint32_t i = 0; i < COfficerSpatialHash::kTrackedCount; ++i) awTracked[i] = hash.GetTrackedUnit(i);
  hash.RebuildKeepSides(hash.GetRecords());
  SetTrackedUnits(hash, awTracked);
  CopyRegions(world, stageFile.Section(3));
  BuildNavigationMap(world, stageFile);
  return true;
}
