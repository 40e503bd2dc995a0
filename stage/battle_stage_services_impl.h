// The stage's answers to the layers below it from its cell maps and collision hash:
// the battle state's cell flags, collision ground, floor information and no-entry test
// (IBattleStageServices, registered at start-up), the stage events and gimmicks of
// the stage event file and the gimmick manager, and the battle scene's no-entry
// walls and camera queries, which the stage's view services answer with the functions
// below. While no stage is built (no cell maps) every query answers that nothing is
// there.
#pragma once

#include "battle/services/battle_stage_services.h"
#include "view/core/view_stage_services.h"

class CBattleStageServices final : public IBattleStageServices {
 public:
  bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) override;
  bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) override;
  void AdvanceCollQueryStamp() override;
  bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) override;
  bool StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind) override;
  bool IsNoEnterBlocked(const float (&vPosition)[4]) override;
  // The siege manager's answers; without it (no stage built) no siege object exists.
  bool SiegeIsObjectRegistered(uint32_t dwObject) override;
  bool SiegeHasPart(uint32_t dwObject, uint32_t dwPart) override;
  uint32_t SiegeGetGroupCount(uint32_t dwObject, uint32_t dwGroup) override;
  bool SiegeGetObjectTransform(uint32_t dwObject, float (&vAngles)[4], float (&vPosition)[4]) override;
  bool SiegeSetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide) override;
  bool SiegeStartObjectMotion(uint32_t dwObject) override;
  bool SiegeStartObjectMotionBack(uint32_t dwObject) override;
  bool SiegeSetObjectOpen(uint32_t dwObject) override;
  bool SiegeGetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) override;
  bool SiegeGetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) override;
  bool SiegeGetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) override;
  bool SiegeSetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird,
                          int32_t nSide) override;
  bool SiegeSetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue) override;
  bool SiegeSetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent) override;
  bool SiegeSetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide) override;
  bool SiegeGetPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4], float (&vAngles)[4]) override;
  int16_t SiegeGetPartPointCount(uint32_t dwObject, uint32_t dwPart) override;
  bool SiegeGetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, float (&vPosition)[4],
                         float (&vAngles)[4]) override;
  bool SiegeGetPartMotionState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) override;
  bool SiegeGetPartDamageState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) override;
  // The base manager's switch; without it no base entry is in use.
  bool IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) override;
  bool SetBaseEnabled(uint32_t dwBase, bool bOn) override;
  // The stage event file's events; without it no event runs or has run.
  bool TestStageEvent(uint32_t dwEvent) override;
  void RunStageEvent(uint32_t dwEvent) override;
  // The position of gimmick n as the gimmick progress numbers them: ship n below the
  // ship count, else the vessel; nothing without ships.
  bool GetStageGimmickPosition(uint32_t dwGimmick, float (&vPosition)[4]) override;
  // The gimmick manager's counts and setters by kind (0x40 to 0x4d); without it, or
  // for another kind, no gimmick.
  uint32_t CountStageGimmicks(uint32_t dwKind) override;
  // Side, word 5, maximum life and life, in that order, of every object of the kind.
  void SetStageGimmickValues(uint32_t dwKind, int32_t nSide, float fThird, float fLife) override;
  void SetStageGimmickSide(uint32_t dwKind, int32_t nSide) override;
};

// Registers the stage's battle-state services.
void RegisterStageServices();
CBattleStageServices* GetStageServices();

// The battle scene's questions. A move against the walls of its own cell or of a
// neighbour cell (the slope map joins with bWithSlope) as a moving sphere: on a hit the
// record's start, end, move, direction, stopped flag and wall are updated.
bool StageTestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bWithSlope, bool bOwnCell);
// The camera's: a cell flag, the collision ground (every piece or the camera-solid
// ones) and the floor overhead; each advances the collision query stamp itself.
bool StageCameraTestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition);
bool StageCameraFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, bool bCameraSolidOnly);
bool StageCameraGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight);
