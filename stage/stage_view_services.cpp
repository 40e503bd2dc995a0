/*
 * Answers the view's questions about the stage by forwarding them to the collision functions, the
 * scene and the registered-pieces manager. Wall, floor and ground queries pass straight through,
 * with a fixed flag choosing between paired variants. Piece queries go through one shared slot
 * check, so counting, listing parts and tallying draws agree on which slots exist for a view.
 */
#include "stage/stage_view_services.h"

#include "stage/collision/stage_services.h"
#include "stage/register_pieces_manager.h"
#include "stage/stage_scene.h"

namespace {

// The slot while it is active in the view with its debris list.
S_REGISTERED_PIECE* ActiveSlot(uint32_t i, uint32_t dwView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  S_REGISTERED_PIECE* pSlot = pPieces != nullptr ? pPieces->GetSlot(i) : nullptr;
  // The view number is tested before it indexes abyActive, so views other than 0 and 1 give null.
  if (pSlot == nullptr || dwView > 1 || pSlot->abyActive[dwView] == 0 || pSlot->pDebrisList == nullptr) return nullptr;
  return pSlot;
}

// The model of number n in the scene's first model set: the first entry of that index.
zeb2::CModelData* FindDebrisModel(uint32_t n) {
  const CStageScene* pScene = CStageScene::Get();
  if (pScene == nullptr || pScene->m_apModelSet[0] == nullptr) return nullptr;
  for (uint32_t e = 0; e < pScene->m_adwModelSetCount[0]; ++e) {
    const SIndexedRef& entry = pScene->m_apModelSet[0][e];
    // Negative values are rejected before the cast; otherwise -1 would match n = 4294967295. The
    // first match ends the search even if its pRef is null.
    if (entry.nValue >= 0 && static_cast<uint32_t>(entry.nValue) == n)
      return reinterpret_cast<zeb2::CModelData*>(entry.pRef);
  }
  return nullptr;
}

}  // namespace

bool CStageViewServices::TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) {
  return StageTestCellWall(nCellX, nCellZ, pMove, bAlternativeMap, true);
}
bool CStageViewServices::TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove,
                                               bool bAlternativeMap) {
  return StageTestCellWall(nCellX, nCellZ, pMove, bAlternativeMap, false);
}
bool CStageViewServices::TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) {
  return StageCameraTestCellFlag(dwBit, vPosition);
}
bool CStageViewServices::StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  return StageCameraFindGround(vPosition, pfHeight, pvNormal, false);
}
bool CStageViewServices::StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) {
  return StageCameraFindGround(vPosition, pfHeight, pvNormal, true);
}
bool CStageViewServices::StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) {
  return StageCameraGetFloorHeight(vPosition, pfHeight);
}

// StageInit clears this flag in split-screen play, so the answer is then false even on a stage
// that allows shadows.
bool CStageViewServices::IsStageShadowOn() {
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byStageShadow != 0;
}

void CStageViewServices::ActivateRegisteredPieces(uint32_t dwView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  const CStageScene* pScene = CStageScene::Get();
  if (pPieces == nullptr || pScene == nullptr || dwView >= static_cast<uint32_t>(CStageScene::kViews)) return;
  pPieces->ActivateForView(static_cast<int>(dwView), pScene->m_aFrustum[dwView]);
}

bool CStageViewServices::GetRegisteredPiece(uint32_t i, uint32_t dwView, S_VIEW_REGISTERED_PIECE* pOut) {
  const S_REGISTERED_PIECE* pSlot = ActiveSlot(i, dwView);
  if (pSlot == nullptr) return false;
  // Element 1 of the debris list is its part count, the bound for k in GetRegisteredPiecePart.
  if (pOut != nullptr) *pOut = S_VIEW_REGISTERED_PIECE{pSlot->pDebrisList[1], 0, 1};
  return true;
}

void CStageViewServices::CountRegisteredDraw(uint32_t i, uint32_t dwView) {
  if (S_REGISTERED_PIECE* pSlot = ActiveSlot(i, dwView)) ++pSlot->adwSpawnCount[dwView];
}

bool CStageViewServices::GetRegisteredPiecePart(uint32_t i, uint32_t k, uint32_t dwView, S_VIEW_PIECE_PART* pOut) {
  const S_REGISTERED_PIECE* pSlot = ActiveSlot(i, dwView);
  if (pSlot == nullptr || k >= pSlot->pDebrisList[1]) return false;
  // Model numbers start at element 2: with a count of 3, k runs from 0 to 2 and k = 2 reads
  // element 4.
  zeb2::CModelData* pModel = FindDebrisModel(pSlot->pDebrisList[2 + k]);
  if (pModel == nullptr) return false;
  // There is one matrix per slot, shared by all its parts and both views. pOut points into it, so
  // a later call for the same slot rewrites what the caller holds.
  ComposeRotateTranslate(&m_aWorld[i], &pSlot->vRotation, &pSlot->vPosition);
  if (pOut != nullptr) *pOut = S_VIEW_PIECE_PART{pModel, &m_aWorld[i], nullptr};
  return true;
}

// Skips the ActiveSlot check, so a piece inactive in both views can still be released.
void CStageViewServices::UnregisterPiece(uint32_t i) {
  if (CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get()) pPieces->ReleasePiece(i);
}

CStageViewServices* GetStageViewServices() {
  static CStageViewServices s_services;
  return &s_services;
}
