/*
 * Forwards floor, cell-flag and ground queries to one registered stage provider, held in an atomic
 * pointer. Each call loads the pointer once through the getter and uses that copy for both the
 * test and the call. Without a provider the queries return false and leave their output arguments
 * unwritten, so a caller must test the result before it reads a height, index or normal.
 */
#include "battle/state/battle_stage_services.h"

#include <atomic>

#include "engine/render/debug_print.h"

namespace {
std::atomic<IBattleStageServices*> g_pBattleStageServices{nullptr};
// The queries run many times a frame; each one's missing provider is reported once.
std::atomic<bool> g_bGimmickFloorReported{false};
std::atomic<bool> g_bCellFlagReported{false};
std::atomic<bool> g_bStampReported{false};
std::atomic<bool> g_bGroundReported{false};

// The exchange sets the flag and returns its old value in one step, so of several threads arriving
// together only one prints. Relaxed order is enough because the flag guards no other data.
void ReportOnce(std::atomic<bool>& bReported, const char* pMessage) {
  if (!bReported.exchange(true, std::memory_order_relaxed)) zeb2::DebugPrintf("%s", pMessage);
}
}  // namespace

void RegisterBattleStageServices(IBattleStageServices* pServices) {
  // Release here and acquire in the getter make the provider's set-up visible to a thread that
  // reads the pointer.
  g_pBattleStageServices.store(pServices, std::memory_order_release);
}

IBattleStageServices* GetBattleStageServices() { return g_pBattleStageServices.load(std::memory_order_acquire); }

bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    return pStage->GetGimmickFloorHeight(vPosition, pfHeight, pdwGimmick);
  }
  ReportOnce(g_bGimmickFloorReported, "GetGimmickFloorHeight: the stage is not registered; no gimmick floor is found\n");
  return false;
}

bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) return pStage->TestCellFlag(dwBit, vPosition);
  ReportOnce(g_bCellFlagReported, "TestCellFlag: the stage is not registered; no cell flag is set\n");
  return false;
}

void AdvanceCollQueryStamp() {
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    pStage->AdvanceCollQueryStamp();
    return;
  }
  ReportOnce(g_bStampReported, "AdvanceCollQueryStamp: the stage is not registered; the stamp is not advanced\n");
}

bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) {
  if (IBattleStageServices* pStage = GetBattleStageServices()) {
    return pStage->StageCollFindGround(vPosition, pfHeight, vNormal);
  }
  ReportOnce(g_bGroundReported, "StageCollFindGround: the stage is not registered; no ground is found\n");
  return false;
}
