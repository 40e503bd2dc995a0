// Fixed turrets and the turret carts on their two routes.
// Placeholder definitions until the kind lands: nothing is registered or stepped and
// every command refuses.
#include "stage/managers/stage_gimmick_manager.h"

bool CStageGimmickManager::RegisterTurretObject(S_COLL_PIECE*, uint32_t) { return false; }
bool CStageGimmickManager::RegisterCartObject(S_COLL_PIECE*, uint32_t, uint32_t) { return false; }
void CStageGimmickManager::StepTurret(uint32_t) {}
void CStageGimmickManager::StepCart(uint32_t, uint32_t, float) {}
bool CStageGimmickManager::RunTurrets(uint32_t) { return false; }
bool CStageGimmickManager::TestTurrets(uint32_t) const { return false; }
bool CStageGimmickManager::RunCarts(uint32_t, uint32_t) { return false; }
bool CStageGimmickManager::TestCarts(uint32_t, uint32_t) const { return false; }
