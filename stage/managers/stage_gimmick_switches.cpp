// Destructible objects, movers, appearing objects, group switches, variant
// selectors, base switches and the water level.
#include "stage/managers/stage_gimmick_manager.h"

void CStageGimmickManager::StepMovers() {}
void CStageGimmickManager::StepBreakables() {}
void CStageGimmickManager::StepWaterLevel() {}
void CStageGimmickManager::StepGroupSwitches() {}
void CStageGimmickManager::StepBaseSwitches() {}
void CStageGimmickManager::StepVariants() {}
bool CStageGimmickManager::RunBreakable(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestBreakable(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunWaterLevel(uint32_t) { return false; }
bool CStageGimmickManager::TestWaterLevel(uint32_t) const { return false; }
bool CStageGimmickManager::RunGroupSwitch(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestGroupSwitch(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunMover(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestMover(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunAppear(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestAppear(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunVariant(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestVariant(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunBaseSwitch(uint32_t, uint32_t) { return false; }
S_GIMMICK_BASE_SWITCH* CStageGimmickManager::FindBaseSwitch(uint32_t) const { return nullptr; }
