// The four ships and the large vessel.
// Placeholder definitions until the kind lands: nothing is registered or stepped and
// every command refuses.
#include "stage/managers/stage_gimmick_manager.h"

bool CStageGimmickManager::RegisterShipObject(S_COLL_PIECE*, uint32_t) { return false; }
bool CStageGimmickManager::RegisterVesselAttached(S_COLL_PIECE*) { return false; }
bool CStageGimmickManager::RegisterVesselHull(S_COLL_PIECE*) { return false; }
bool CStageGimmickManager::RegisterVesselPart(S_COLL_PIECE*) { return false; }
void CStageGimmickManager::StepShip(uint32_t, float) {}
void CStageGimmickManager::StepVessel() {}
bool CStageGimmickManager::RunVessel(uint32_t) { return false; }
bool CStageGimmickManager::TestVessel(uint32_t) const { return false; }
bool CStageGimmickManager::RunShip(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestShip(uint32_t, uint32_t) const { return false; }
uint32_t CStageGimmickManager::GetGimmickProgress(uint32_t, float*) const { return 5; }
bool CStageGimmickManager::GetRouteRatio(const S_VECTOR4&, uint32_t, float*) const { return false; }
bool CStageGimmickManager::GetFloorHeight(const S_VECTOR4&, float*, uint32_t*) const { return false; }
