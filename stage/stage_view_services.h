// The stage's answers to what the battle scene asks of it (view/view_stage_services.h).
// Registered at start-up; while no stage is built (no stage scene, no placement data)
// it answers as "no stage": nothing is hit, no shadow, no registered piece.
#pragma once

#include "view/view_stage_services.h"

class CStageViewServices : public IViewStageServices {
 public:
  // No-entry walls belong to the stage's cell maps, which are not loaded here yet: no
  // wall is hit.
  bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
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
