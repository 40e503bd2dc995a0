#include "stage/stage_view_services.h"

#include "stage/collision/stage_services.h"
#include "stage/register_pieces_manager.h"
#include "stage/stage_scene.h"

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

bool CStageViewServices::IsStageShadowOn() {
  const CStageScene* pScene = CStageScene::Get();
  return pScene != nullptr && pScene->m_byStageShadow != 0;
}

void CStageViewServices::ActivateRegisteredPieces(int nView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  const CStageScene* pScene = CStageScene::Get();
  if (pPieces == nullptr || pScene == nullptr || nView < 0 || nView >= CStageScene::kViews) return;
  pPieces->ActivateForView(nView, pScene->m_aFrustum[nView]);
}

bool CStageViewServices::GetRegisteredPiece(uint32_t dwSlot, int nView, S_REGISTERED_PIECE_VIEW* pOut) {
  const CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  const S_REGISTERED_PIECE* pSlot = pPieces != nullptr ? pPieces->GetSlot(dwSlot) : nullptr;
  if (pSlot == nullptr || nView < 0 || nView > 1 || pSlot->abyActive[nView] == 0 || pSlot->pDebrisList == nullptr)
    return false;
  if (pOut != nullptr) {
    *pOut = S_REGISTERED_PIECE_VIEW{pSlot->vPosition, pSlot->vRotation,     pSlot->vVelocity,
                                    pSlot->pDebrisList + 2, pSlot->pDebrisList[1], pSlot->adwSpawnCount[nView]};
  }
  return true;
}

void CStageViewServices::CountRegisteredPieceSpawn(uint32_t dwSlot, int nView) {
  CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get();
  S_REGISTERED_PIECE* pSlot = pPieces != nullptr ? pPieces->GetSlot(dwSlot) : nullptr;
  if (pSlot != nullptr && nView >= 0 && nView <= 1) ++pSlot->adwSpawnCount[nView];
}

void CStageViewServices::ReleaseRegisteredPiece(uint32_t dwSlot) {
  if (CRegisterPiecesManager* pPieces = CRegisterPiecesManager::Get()) pPieces->ReleasePiece(dwSlot);
}

CStageViewServices* GetStageViewServices() {
  static CStageViewServices s_services;
  return &s_services;
}
