// What the battle state uses of the stage world: the stage gimmick manager's floors,
// the cell maps' flag bits and the stage collision's ground, which decide the areas
// of cells whose boundary the stage sets at run time; the collision's floor
// information and the no-entry cell map, which decide where an officer may be
// spawned; and the siege manager, which keeps the siege objects the side plans fight
// over. The stage sits above the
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
  // The floor of the stage's solid objects under the position, with its height and
  // contact kind (0, 2 or another value); the caller advances the query stamp first.
  virtual bool StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind) = 0;
  // Whether the no-entry cell map blocks the position's cell.
  virtual bool IsNoEnterBlocked(const float (&vPosition)[4]) = 0;

  // The siege manager. Object n is 32 to 34 (32 + the side whose plan it belongs
  // to); part p is 1 (the main part) to 52. Every operation answers false (or 0) for
  // an object out of range, one that received no placed object, or an empty part,
  // and then changes nothing.
  //
  // Whether the object received at least one placed object.
  virtual bool SiegeIsObjectRegistered(uint32_t dwObject) = 0;
  // Whether the part's slot holds a placed object.
  virtual bool SiegeHasPart(uint32_t dwObject, uint32_t dwPart) = 0;
  // Parts the object has in group 1 (parts 3 to 12), 2 (13 to 22), 3 (43 to 52) or
  // 4 (23 to 42).
  virtual uint32_t SiegeGetGroupCount(uint32_t dwObject, uint32_t dwGroup) = 0;
  // The main part's rotation angles (x, y, z; w) and world position.
  virtual bool SiegeGetObjectTransform(uint32_t dwObject, float (&vAngles)[4], float (&vPosition)[4]) = 0;
  // The main part's values: maximum, value and third value each only when not
  // negative; percentage 0; the side always.
  virtual bool SiegeSetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide) = 0;
  // Starts the main part's closing or opening motion, or breaks it, while its value
  // is at least 1.0; the answer of the stage object.
  virtual bool SiegeStartObjectMotion(uint32_t dwObject) = 0;
  virtual bool SiegeStartObjectMotionBack(uint32_t dwObject) = 0;
  // Puts the main part's stage object into its open pose at once.
  virtual bool SiegeSetObjectOpen(uint32_t dwObject) = 0;
  // The part's value, maximum and percentage (0 to 100).
  virtual bool SiegeGetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue) = 0;
  virtual bool SiegeGetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax) = 0;
  virtual bool SiegeGetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent) = 0;
  // As SiegeSetObjectValues for a part.
  virtual bool SiegeSetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird,
                                  int32_t nSide) = 0;
  // The value, only when not negative.
  virtual bool SiegeSetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue) = 0;
  // The percentage, only when not negative, with the part's sound and effect for the
  // change.
  virtual bool SiegeSetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent) = 0;
  virtual bool SiegeSetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide) = 0;
  // The part object's position and base rotation angles.
  virtual bool SiegeGetPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4],
                                     float (&vAngles)[4]) = 0;
  // The number of mount points of the part object; 0 without one.
  virtual int16_t SiegeGetPartPointCount(uint32_t dwObject, uint32_t dwPart) = 0;
  // Mount point k of the part object: position and angles.
  virtual bool SiegeGetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, float (&vPosition)[4],
                                 float (&vAngles)[4]) = 0;
  // The motion state (0 closed, 2 open) and damage state (above 1 broken) of the
  // part's stage object.
  virtual bool SiegeGetPartMotionState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) = 0;
  virtual bool SiegeGetPartDamageState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState) = 0;

  // The stage scenario manager's events and the stage gimmick manager's positions.
  // A stage that does not provide them has no event (none has run) and no gimmick.
  virtual bool TestStageEvent(uint32_t dwEvent) { (void)dwEvent; return false; }
  virtual void RunStageEvent(uint32_t dwEvent) { (void)dwEvent; }
  virtual bool GetStageGimmickPosition(uint32_t dwGimmick, float (&vPosition)[4]) {
    (void)dwGimmick, (void)vPosition;
    return false;
  }

  // The stage gimmick manager's objects by gimmick kind. A stage that does not provide
  // them has no gimmick.
  //
  // How many objects of the kind the stage has.
  virtual uint32_t CountStageGimmicks(uint32_t dwKind) { (void)dwKind; return 0; }
  // Every object of the kind: its side, its third value and its maximum life and life.
  virtual void SetStageGimmickValues(uint32_t dwKind, int32_t nSide, float fThird, float fLife) {
    (void)dwKind, (void)nSide, (void)fThird, (void)fLife;
  }
  // Every object of the kind: its side only.
  virtual void SetStageGimmickSide(uint32_t dwKind, int32_t nSide) { (void)dwKind, (void)nSide; }

  // The stage base manager's switch of a base's objects (gates, side objects, the
  // main object): false when the base's entry is not in use. A stage that does not
  // provide it has no base entry.
  virtual bool IsBaseEnabled(uint32_t dwBase, bool* pbEnabled) {
    (void)dwBase, (void)pbEnabled;
    return false;
  }
  virtual bool SetBaseEnabled(uint32_t dwBase, bool bOn) {
    (void)dwBase, (void)bOn;
    return false;
  }
};

void RegisterBattleStageServices(IBattleStageServices* pServices);
IBattleStageServices* GetBattleStageServices();

// Calls through the registered services; without them nothing is found, no flag is
// set and the debug output says so (once per query, as they run many times a frame).
bool GetGimmickFloorHeight(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwGimmick);
bool TestCellFlag(uint32_t dwBit, const float (&vPosition)[4]);
void AdvanceCollQueryStamp();
bool StageCollFindGround(const float (&vPosition)[4], float* pfHeight, float (&vNormal)[4]);
bool StageCollGetFloorInfo(const float (&vPosition)[4], float* pfHeight, uint32_t* pdwContactKind);
bool IsNoEnterBlocked(const float (&vPosition)[4]);

// The stage events and gimmicks through the registered services; without them no
// event runs (none has run) and there is no gimmick, and the debug output says so.
bool TestStageEvent(uint32_t dwEvent);
void RunStageEvent(uint32_t dwEvent);
uint32_t CountStageGimmicks(uint32_t dwKind);
void SetStageGimmickValues(uint32_t dwKind, int32_t nSide, float fThird, float fLife);
void SetStageGimmickSide(uint32_t dwKind, int32_t nSide);

// The siege manager's operations through the registered services; without them there
// is no siege object: every query answers false or 0, leaves its outputs alone and
// changes nothing, and the debug output says so once.
bool SiegeIsObjectRegistered(uint32_t dwObject);
bool SiegeHasPart(uint32_t dwObject, uint32_t dwPart);
uint32_t SiegeGetGroupCount(uint32_t dwObject, uint32_t dwGroup);
bool SiegeGetObjectTransform(uint32_t dwObject, float (&vAngles)[4], float (&vPosition)[4]);
bool SiegeSetObjectValues(uint32_t dwObject, float fMax, float fValue, float fThird, int32_t nSide);
bool SiegeStartObjectMotion(uint32_t dwObject);
bool SiegeStartObjectMotionBack(uint32_t dwObject);
bool SiegeSetObjectOpen(uint32_t dwObject);
bool SiegeGetPartValue(uint32_t dwObject, uint32_t dwPart, float* pfValue);
bool SiegeGetPartMax(uint32_t dwObject, uint32_t dwPart, float* pfMax);
bool SiegeGetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t* pnPercent);
bool SiegeSetPartValues(uint32_t dwObject, uint32_t dwPart, float fMax, float fValue, float fThird, int32_t nSide);
bool SiegeSetPartValue(uint32_t dwObject, uint32_t dwPart, float fValue);
bool SiegeSetPartPercent(uint32_t dwObject, uint32_t dwPart, int32_t nPercent);
bool SiegeSetPartSide(uint32_t dwObject, uint32_t dwPart, int32_t nSide);
bool SiegeGetPartPlacement(uint32_t dwObject, uint32_t dwPart, float (&vPosition)[4], float (&vAngles)[4]);
int16_t SiegeGetPartPointCount(uint32_t dwObject, uint32_t dwPart);
bool SiegeGetPartPoint(uint32_t dwObject, uint32_t dwPart, uint32_t dwPoint, float (&vPosition)[4],
                       float (&vAngles)[4]);
bool SiegeGetPartMotionState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState);
bool SiegeGetPartDamageState(uint32_t dwObject, uint32_t dwPart, uint32_t* pdwState);
// The base manager's switch; without the stage no base entry is in use (false, the
// output left alone).
bool IsBaseEnabled(uint32_t dwBase, bool* pbEnabled);
bool SetBaseEnabled(uint32_t dwBase, bool bOn);
