// The stage's answers to what the battle scene asks of it (view/view_stage_services.h).
// Registered at start-up; while no stage is built (no stage scene, no placement data)
// it answers as "no stage": nothing is hit, no shadow, no registered piece.
#pragma once

#include "view/view_stage_services.h"

class CStageViewServices : public IViewStageServices {
 public:
  // The no-entry walls of the stage's cell maps (the slope map joins with the
  // alternative-map flag).
  bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  // The camera's cell flags, collision ground and floor overhead.
  bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) override;
  bool StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) override;
  // The stage scene's shadow flag.
  bool IsStageShadowOn() override;

  // Against the view's frustum planes kept by the stage scene.
  void ActivateRegisteredPieces(int nView) override;
  bool GetRegisteredPiece(uint32_t dwSlot, int nView, S_REGISTERED_PIECE_VIEW* pOut) override;
  void CountRegisteredPieceSpawn(uint32_t dwSlot, int nView) override;
  void ReleaseRegisteredPiece(uint32_t dwSlot) override;
};

// The one instance the executable registers.
CStageViewServices* GetStageViewServices();
