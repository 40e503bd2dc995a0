// Toppling gates, marked movers, the stage hazard and its volley launchers.
// Placeholder definitions until the kind lands: nothing is registered or stepped and
// every command refuses.
#include "stage/managers/stage_gimmick_manager.h"

bool CStageGimmickManager::RegisterGateObject(S_COLL_PIECE*, uint32_t) { return false; }
bool CStageGimmickManager::RegisterMarkerObject(S_COLL_PIECE*, uint32_t) { return false; }
bool CStageGimmickManager::RegisterHazardSurface(S_COLL_PIECE*) { return false; }
bool CStageGimmickManager::RegisterHazardMover(S_COLL_PIECE*) { return false; }
bool CStageGimmickManager::RegisterVolleyLauncher(S_COLL_PIECE*) { return false; }
void CStageGimmickManager::StepGate(uint32_t) {}
void CStageGimmickManager::StepMarkers() {}
void CStageGimmickManager::StepHazard() {}
void CStageGimmickManager::StepVolley() {}
bool CStageGimmickManager::RunGate(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestGate(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunMarker(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestMarker(uint32_t, uint32_t) const { return false; }
bool CStageGimmickManager::RunHazard(uint32_t) { return false; }
bool CStageGimmickManager::TestHazard(uint32_t) const { return false; }
bool CStageGimmickManager::ApplyHazardDrift(const S_VECTOR4&, S_VECTOR4*) { return false; }
