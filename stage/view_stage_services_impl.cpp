/*
 * Answers the view's questions about the stage by passing them on to the collision queries, the
 * stage scene, the managers, the saved gimmick states and the battle state, with false or zero
 * when a manager or scene it asks does not exist. The registered pieces are the part with a
 * sequence: a view activates its slots, counts a draw of a request, and DrawStageDebris then
 * throws bodies for it while that count is 1. GetRegisteredPiecePart places a part by its thrown
 * body or else by the request's pose, and keeps the matrix in the one shared instance.
 */
#include "stage/view_stage_services_impl.h"

#include "battle/core/battle_state.h"
#include "engine/scene/model/model_data.h"
#include "stage/stage_coll_world.h"
#include "stage/battle_stage_services_impl.h"
#include "stage/managers/stage_action_manager.h"
#include "stage/managers/stage_gimmick_manager.h"
#include "stage/managers/stage_gimmick_save.h"
#include "stage/managers/stage_scenario_manager.h"
#include "stage/managers/stage_ship_manager.h"
#include "stage/world/register_pieces_manager.h"
#include "stage/world/stage_scene.h"

namespace {

// The slot while it is active in the view with its debris list.
S_REGISTERED_PIECE* ActiveSlot(uint32_t i, uint32_t dwView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  S_REGISTERED_PIECE* pSlot = pPieces != nullptr ? pPieces->GetSlot(i) : nullptr;
  // The view is tested before it indexes abyActive. Callers rely on the null result: a slot that
  // passes has a debris list they may read at once.
  if (pSlot == nullptr || dwView > 1 || pSlot->abyActive[dwView] == 0 || pSlot->pDebrisList == nullptr) return nullptr;
  return pSlot;
}

// The model of number n in the scene's first model set: the first entry of that index.
zeb2::CModelData* FindDebrisModel(uint32_t n) {
  const CStageScene* pScene = CStageScene::Get();
  if (pScene == nullptr || pScene->m_apModelSet[0] == nullptr) return nullptr;
  for (uint32_t e = 0; e < pScene->m_adwModelSetCount[0]; ++e) {
    const SIndexedRef& entry = pScene->m_apModelSet[0][e];
    // Negative entries are passed over before the cast: -1 would otherwise become 4294967295 and
    // match that n.
    if (entry.nValue >= 0 && static_cast<uint32_t>(entry.nValue) == n)
      return reinterpret_cast<zeb2::CModelData*>(entry.pRef);
  }
  return nullptr;
}

}  // namespace

bool CViewStageServices::TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) {
  // The closing argument is the sole difference from TestNeighbourCellWall: true here, false
  // there.
  return StageTestCellWall(nCellX, nCellZ, pMove, bAlternativeMap, true);
}
bool CViewStageServices::TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove,
                                               bool bAlternativeMap) {
  return StageTestCellWall(nCellX, nCellZ, pMove, bAlternativeMap, false);
}
bool CViewStageServices::TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) {
  return StageCameraTestCellFlag(dwBit, vPosition);
}
bool CViewStageServices::StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  return StageCameraFindGround(vPosition, pfHeight, pvNormal, false);
}
bool CViewStageServices::StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  return StageCameraFindGround(vPosition, pfHeight, pvNormal, true);
}
bool CViewStageServices::StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  return StageCameraGetFloorHeight(vPosition, pfHeight);
}

int32_t CViewStageServices::CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                                               S_VECTOR4* pvNormal) {
  // The leading :: reaches the global function of the same name; without it the call would name
  // this method and recurse without end.
  return ::CameraCollideStage(vFrom, vTo, pvPoint, pvNormal);
}
bool CViewStageServices::StageCollTestSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                                              S_VECTOR4* pvNormal) {
  return ::StageCollTestSegment(vFrom, vTo, pvPoint, pvNormal);
}
bool CViewStageServices::GetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  return StageGetWaterHeight(vPosition, pfHeight);
}
bool CViewStageServices::GetShipMovement(uint32_t i, S_VECTOR4* pvMovement) {
  const CStageShipManager* pShips = CStageShipManager::Get();
  // GetShipMotion fills a second vector that this interface has no place for, so it goes into a
  // local and is dropped.
  S_VECTOR4 vAngular{};
  return pShips != nullptr && pShips->GetShipMotion(i, pvMovement, &vAngular);
}

bool CViewStageServices::IsStageShadowOn() {
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byStageShadow != 0;
}

bool CViewStageServices::TestStageEvent(int32_t nEvent) {
  const CStageScenarioManager* pScenario = CStageScenarioManager::Get();
  // The sign is checked before the cast: event -1 would otherwise be asked for as 4294967295.
  return nEvent >= 0 && pScenario != nullptr && pScenario->TestEvent(static_cast<uint32_t>(nEvent));
}

bool CViewStageServices::GetGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  if (pGimmicks == nullptr || pfRatio == nullptr || pnState == nullptr) return false;
  constexpr uint32_t kNotShown = 5;
  // Taken into a local first, so that a gimmick in state 5 leaves the caller's two outputs as they
  // were.
  float fRatio = 0.0f;
  const uint32_t dwState = pGimmicks->GetGimmickProgress(k, &fRatio);
  if (dwState == kNotShown) return false;
  *pfRatio = fRatio;
  *pnState = static_cast<int32_t>(dwState);
  return true;
}

uint32_t CViewStageServices::GetStageGimmickDataWord() {
  const CStageGimmickManager* pGimmicks = CStageGimmickManager::Get();
  return pGimmicks != nullptr ? pGimmicks->m_nShipCount : 0u;
}

void CViewStageServices::ActivateRegisteredPieces(uint32_t dwView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  const CStageScene* pScene = CStageScene::Get();
  // The bound on dwView guards the m_aFrustum index below. The planes are those the scene holds at
  // this moment, so they have to be set for the view before its slots are activated.
  if (pPieces == nullptr || pScene == nullptr || dwView >= static_cast<uint32_t>(CStageScene::kViews)) return;
  pPieces->ActivateForView(static_cast<int>(dwView), pScene->m_aFrustum[dwView]);
}

bool CViewStageServices::GetRegisteredPiece(uint32_t i, uint32_t dwView, S_VIEW_REGISTERED_PIECE* pOut) {
  const S_REGISTERED_PIECE* pSlot = ActiveSlot(i, dwView);
  if (pSlot == nullptr) return false;
  // Once the view has drawn the request it is the action manager's bodies that show.
  const int32_t nState = pSlot->adwSpawnCount[dwView] != 0 ? 1 : 0;
  // Word 1 of the debris list is its model count, the bound for k in GetRegisteredPiecePart. A
  // null pOut turns the call into a bare test for an active slot.
  if (pOut != nullptr) *pOut = S_VIEW_REGISTERED_PIECE{pSlot->pDebrisList[1], nState, 1};
  return true;
}

void CViewStageServices::CountRegisteredDraw(uint32_t i, uint32_t dwView) {
  // The first count takes the slot from 0 to 1, the value DrawStageDebris waits for. A second
  // count before DrawStageDebris has run would carry it past 1, and this view would no longer
  // throw the bodies.
  if (S_REGISTERED_PIECE* pSlot = ActiveSlot(i, dwView)) ++pSlot->adwSpawnCount[dwView];
}

bool CViewStageServices::GetRegisteredPiecePart(uint32_t i, uint32_t k, uint32_t dwView, S_VIEW_PIECE_PART* pOut) {
  const S_REGISTERED_PIECE* pSlot = ActiveSlot(i, dwView);
  // The model numbers start at word 2 of the list: with a count of 3, k = 2 reads word 4 and k = 3
  // is refused.
  if (pSlot == nullptr || k >= pSlot->pDebrisList[1]) return false;
  zeb2::CModelData* pModel = FindDebrisModel(pSlot->pDebrisList[2 + k]);
  if (pModel == nullptr) return false;
  // The body thrown for the model when there is one; before the throw (the view's
  // first draw) the model stands at the request's pose; a model that got no body is
  // not shown.
  S_VECTOR4 vPosition, vAngles;
  const CStageActionManager* pActions = CStageActionManager::Get();
  // Keeps k inside the slot's row of m_aWorld: part 15 is the last that can be placed, however
  // long the list is.
  if (k >= kPartsPerSlot) return false;
  // There is one matrix per slot and part, not per view: asking for the same part in the other
  // view writes over it, and a pointer handed out earlier then sees the new pose.
  S_MATRIX44& mWorld = m_aWorld[i][k];
  if (pActions != nullptr && pActions->GetPieceFrame(i, k, &vPosition, &vAngles)) {
    ComposeRotateTranslate(&mWorld, &vAngles, &vPosition);
  } else if (pSlot->adwSpawnCount[dwView] <= 1) {
    ComposeRotateTranslate(&mWorld, &pSlot->vRotation, &pSlot->vPosition);
  } else {
    return false;
  }
  if (pOut != nullptr) *pOut = S_VIEW_PIECE_PART{pModel, &mWorld, nullptr};
  return true;
}

bool CViewStageServices::FindActionEntry(uint32_t i) {
  const CStageActionManager* pActions = CStageActionManager::Get();
  return pActions != nullptr && pActions->HoldsPieceOf(i);
}

void CViewStageServices::DrawStageDebris(uint32_t dwView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  CStageActionManager* pActions = CStageActionManager::Get();
  if (pPieces == nullptr || pActions == nullptr || dwView > 1) return;
  for (uint32_t i = 0; i < CRegisterPiecesManager::kSlotCount; ++i) {
    const S_REGISTERED_PIECE* pSlot = pPieces->GetSlot(i);
    if (pSlot->abyActive[dwView] == 0) continue;
    // A request without a debris list ends the walk.
    if (pSlot->pDebrisList == nullptr) return;
    // Thrown once, at the view's first draw, while the pool has a free place.
    if (pSlot->adwSpawnCount[dwView] != 1 || pActions->FindPieceKey(i) != 0) continue;
    for (uint32_t k = 0; k < pSlot->pDebrisList[1]; ++k) {
      const zeb2::CModelData* pModel = FindDebrisModel(pSlot->pDebrisList[2 + k]);
      if (pModel == nullptr) continue;
      // k stays the model's place in the list even when earlier models were skipped, since
      // GetPieceFrame looks the body up by the same slot and k. A failed AddPiece ends this slot
      // alone; the walk goes on to the next one.
      if (!pActions->AddPiece(i, k, pSlot->vPosition, pModel->m_vBoundMin, pModel->m_vBoundMax, pSlot->vVelocity,
                              pSlot->vRotation)) {
        break;
      }
    }
  }
}

void CViewStageServices::UnregisterPiece(uint32_t i) {
  // Bodies are held under the slot's number, so they go together with the slot: any left behind
  // would still be found by FindPieceKey(i) and hold back the throw of a later request there. Each
  // manager is looked up by itself, so a missing one does not stop the other's release.
  if (CStageActionManager* pActions = CStageActionManager::Get()) pActions->ReleasePiecesOf(i);
  if (CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get()) pPieces->ReleasePiece(i);
}

bool CViewStageServices::GetSavedGimmickProgress(uint32_t k, float* pfRatio, int32_t* pnState) {
  return ::GetSavedGimmickProgress(k, pfRatio, pnState);
}
uint32_t CViewStageServices::GetSavedStageStateCount() { return GetSavedGimmickStateCount(); }
int32_t CViewStageServices::GetSavedStageState(uint32_t i) { return GetSavedGimmickState(i); }
int32_t CViewStageServices::GetSavedStageValue(uint32_t i) { return GetSavedGimmickValue(i); }

uint32_t CViewStageServices::GetBattleStageFlags() {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr ? pState->m_Mission.m_dwGimmickBits : 0u;
}

CViewStageServices* GetStageViewServices() {
  // Built at the first call and kept from then on, so the matrices that GetRegisteredPiecePart
  // points at stay in place between frames.
  static CViewStageServices s_services;
  return &s_services;
}
