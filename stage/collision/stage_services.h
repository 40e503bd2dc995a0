// The stage's answers to the layers below it: the battle scene's no-entry walls and
// camera queries (IViewStageServices) and the battle state's cell flags, collision
// ground, floor information and no-entry test (IBattleStageServices). Both read the
// stage's cell maps and collision hash; while no stage is built (no cell maps) every
// query answers that nothing is there. Registered once at start-up.
#pragma once

#include "battle/state/battle_stage_services.h"
#include "view/view_stage_services.h"

class CStageServices final : public IViewStageServices, public IBattleStageServices {
 public:
  // IViewStageServices: a move against the walls of its own cell or a neighbour cell
  // (the slope map joins with bAlternativeMap), as a moving sphere.
  bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) override;
  bool IsStageShadowOn() override { return false; }
  bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition) override;
  bool StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal) override;
  bool StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight) override;

  // IBattleStageServices.
  bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) override;
  bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) override;
  void AdvanceCollQueryStamp() override;
  bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) override;
  bool StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind) override;
  bool IsNoEnterBlocked(const float (&vPosition)[4]) override;
  // The siege manager is not part of this stage yet: no siege object exists.
  bool SiegeIsObjectRegistered(uint32_t) override { return false; }
  bool SiegeHasPart(uint32_t, uint32_t) override { return false; }
  uint32_t SiegeGetGroupCount(uint32_t, uint32_t) override { return 0; }
  bool SiegeGetObjectTransform(uint32_t, float (&)[4], float (&)[4]) override { return false; }
  bool SiegeSetObjectValues(uint32_t, float, float, float, int32_t) override { return false; }
  bool SiegeStartObjectMotion(uint32_t) override { return false; }
  bool SiegeStartObjectMotionBack(uint32_t) override { return false; }
  bool SiegeSetObjectOpen(uint32_t) override { return false; }
  bool SiegeGetPartValue(uint32_t, uint32_t, float*) override { return false; }
  bool SiegeGetPartMax(uint32_t, uint32_t, float*) override { return false; }
  bool SiegeGetPartPercent(uint32_t, uint32_t, int32_t*) override { return false; }
  bool SiegeSetPartValues(uint32_t, uint32_t, float, float, float, int32_t) override { return false; }
  bool SiegeSetPartValue(uint32_t, uint32_t, float) override { return false; }
  bool SiegeSetPartPercent(uint32_t, uint32_t, int32_t) override { return false; }
  bool SiegeSetPartSide(uint32_t, uint32_t, int32_t) override { return false; }
  bool SiegeGetPartPlacement(uint32_t, uint32_t, float (&)[4], float (&)[4]) override { return false; }
  int16_t SiegeGetPartPointCount(uint32_t, uint32_t) override { return 0; }
  bool SiegeGetPartPoint(uint32_t, uint32_t, uint32_t, float (&)[4], float (&)[4]) override { return false; }
  bool SiegeGetPartMotionState(uint32_t, uint32_t, uint32_t*) override { return false; }
  bool SiegeGetPartDamageState(uint32_t, uint32_t, uint32_t*) override { return false; }
};

// Registers the stage's services with the battle scene and the battle state.
void RegisterStageServices();
CStageServices* GetStageServices();
