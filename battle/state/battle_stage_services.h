// What the battle state uses of the stage world: the stage gimmick manager's floors,
// the cell maps' flag bits and the stage collision's ground, which decide the areas
// of cells whose boundary the stage sets at run time. The stage sits above the
// battle state, so it implements this interface and registers it at start-up; until
// then GetBattleStageServices() is null and the calls below do nothing and say so in
// the debug output.
#pragma once

#include <cstdint>

class IBattleStageServices {
 public:
  virtual ~IBattleStageServices() = default;

  // The stage gimmick manager's floor query: the first gimmick whose collision floor
  // lies under the position gives its height and gimmick index.
  virtual bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick) = 0;
  // Flag bit dwBit of the cell-flag (burned-cell) map at the position.
  virtual bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]) = 0;
  // Advances the collision hash's query stamp by one, as every query of the hash
  // expects of its caller.
  virtual void AdvanceCollQueryStamp() = 0;
  // The highest stage collision ground under the position, with its height and
  // surface normal.
  virtual bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]) = 0;
};

void RegisterBattleStageServices(IBattleStageServices* pServices);
IBattleStageServices* GetBattleStageServices();

// Calls through the registered services; without them nothing is found, no flag is
// set and the debug output says so (once per query, as they run many times a frame).
bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick);
bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]);
void AdvanceCollQueryStamp();
bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]);
