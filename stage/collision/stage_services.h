// The stage's answers to the layers below it from its cell maps and collision hash:
// the battle state's cell flags, collision ground, floor information and no-entry test
// (IBattleStageServices, registered at start-up), and the battle scene's no-entry
// walls and camera queries, which the stage's view services answer with the functions
// below. While no stage is built (no cell maps) every query answers that nothing is
// there.
#pragma once

#include "battle/state/battle_stage_services.h"
#include "view/view_stage_services.h"

class CStageServices final : public IBattleStageServices {
 public:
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

// Registers the stage's battle-state services.
void RegisterStageServices();
CStageServices* GetStageServices();

// The battle scene's questions. A move against the walls of its own cell or of a
// neighbour cell (the slope map joins with bWithSlope) as a moving sphere: on a hit the
// record's start, end, move, direction, stopped flag and wall are updated.
bool StageTestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bWithSlope, bool bOwnCell);
// The camera's: a cell flag, the collision ground (every piece or the camera-solid
// ones) and the floor overhead; each advances the collision query stamp itself.
bool StageCameraTestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition);
bool StageCameraFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, bool bCameraSolidOnly);
bool StageCameraGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight);
