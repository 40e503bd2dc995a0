/*
 * Keeps one stage's event records in a heap image and resolves event numbers against it. Load
 * fetches the file and hands the block to Adopt, which owns it until Release or a replacement
 * frees it. RunEvent and TestEvent both go through FindRecord and pass the record's command and
 * two operand bytes to the gimmick manager, so an event is run and tested from the same record.
 * With no image loaded, both return false.
 */
#include "stage/managers/stage_scenario_manager.h"

#include "app/core/game_heap.h"
#include "app/archive/link_data_archive.h"
#include "engine/system/debug_print.h"
#include "stage/managers/stage_gimmick_manager.h"

namespace {
CStageScenarioManager* g_pStageScenarioManager = nullptr;

bool IsBaseSwitch(uint8_t byCommand) { return byCommand < CStageScenarioManager::kBaseSwitchEnd; }
bool IsGimmickKind(uint8_t byCommand) {
  return byCommand >= CStageScenarioManager::kGimmickFirst && byCommand <= CStageScenarioManager::kGimmickLast;
}
}  // namespace

CStageScenarioManager* CStageScenarioManager::Create() { return CreateStageSingleton(g_pStageScenarioManager); }
CStageScenarioManager* CStageScenarioManager::Get() { return g_pStageScenarioManager; }

void CStageScenarioManager::Destroy() {
  if (g_pStageScenarioManager == nullptr) return;
  // The class declares no destructor of its own, so the image goes back to the heap here, before
  // the pointer to it is lost.
  g_pStageScenarioManager->Release();
  delete g_pStageScenarioManager;
  g_pStageScenarioManager = nullptr;
}

bool CStageScenarioManager::Load(uint32_t dwStage) {
  if (dwStage >= kStageCount) {
    zeb2::DebugPrintf("CStageScenarioManager: no event file for stage %u\n", dwStage);
    return false;
  }
  // Stages 0 to 22 map to files 878 to 900.
  const uint32_t dwId = kFileIdBase + dwStage;
  uint8_t* pbyImage = LoadLinkDataFile(dwId, nullptr, 0, 0);
  if (pbyImage == nullptr) {
    zeb2::DebugPrintf("CStageScenarioManager: the event file of stage %u (file %u) did not load\n", dwStage, dwId);
    return false;
  }
  return Adopt(pbyImage, GetLinkDataFileSize(dwId));
}

bool CStageScenarioManager::Adopt(uint8_t* pbyImage, uint32_t dwSize) {
  if (pbyImage == nullptr) return false;
  // A second load replaces the image rather than leaking the first.
  if (m_pRecords != nullptr && m_pRecords != pbyImage) GetGameHeap().Free(m_pRecords);
  m_pRecords = pbyImage;
  // Integer division drops a partial tail: 10 bytes give 2 records.
  m_nRecordCount = dwSize / sizeof(S_STAGE_EVENT_RECORD);
  return true;
}

void CStageScenarioManager::Release() {
  if (m_pRecords != nullptr) GetGameHeap().Free(m_pRecords);
  m_pRecords = nullptr;
  m_nRecordCount = 0;
}

const S_STAGE_EVENT_RECORD* CStageScenarioManager::FindRecord(uint32_t dwEvent) const {
  if (m_pRecords == nullptr) return nullptr;
  const auto* pRecords = reinterpret_cast<const S_STAGE_EVENT_RECORD*>(m_pRecords);
  for (uint32_t i = 0; i < m_nRecordCount; ++i) {
    // byEvent is one byte, so a number above 255 matches nothing instead of wrapping.
    if (pRecords[i].byEvent == dwEvent) return &pRecords[i];
  }
  return nullptr;
}

bool CStageScenarioManager::RunEvent(uint32_t dwEvent) {
  const S_STAGE_EVENT_RECORD* pRecord = FindRecord(dwEvent);
  if (pRecord == nullptr) return false;
  // Command 0x20, for example, lies in neither range and succeeds even without a gimmick manager.
  if (!IsBaseSwitch(pRecord->byCommand) && !IsGimmickKind(pRecord->byCommand)) return true;
  CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  return pGimmicks != nullptr && pGimmicks->RunCommand(pRecord->byCommand, pRecord->byA, pRecord->byB);
}

bool CStageScenarioManager::TestEvent(uint32_t dwEvent) const {
  const S_STAGE_EVENT_RECORD* pRecord = FindRecord(dwEvent);
  if (pRecord == nullptr) return false;
  // Base switches have no test: the condition and action that ask rely on "done".
  if (!IsGimmickKind(pRecord->byCommand)) return true;
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  return pGimmicks != nullptr && pGimmicks->TestCommand(pRecord->byCommand, pRecord->byA, pRecord->byB);
}
