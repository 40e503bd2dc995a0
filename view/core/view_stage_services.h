// What the battle scene asks of the stage: the no-entry walls of its cell maps and the
// stage's shadow flag. The stage sits above this library, so it implements this
// interface and registers it when it is set up; until then GetViewStageServices() is
// null, a move meets no wall and the stage casts no shadow on the ground.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {
class CModelData;
}

// A move tested against the walls of the no-entry cells. Lives on the caller's stack.
struct S_CELL_MOVE {
  S_VECTOR4 vStart;
  S_VECTOR4 vEnd;
  // The move with its vertical part 0 and each horizontal part below 0.1 in size 0.
  S_VECTOR4 vMove;
  S_VECTOR4 vDirection;  // unit vector of vMove; zero for no move
  float fRadius;
  uint32_t dwStopped;    // not 0: the move ends where it started
  S_VECTOR4 vWall;       // the wall of the last hit
};

// A registered piece (thrown debris) as the stage's drawing sees it for one view.
struct S_VIEW_REGISTERED_PIECE {
  uint32_t dwPartCount;  // 0: the piece has no parts (ends the drawing's walk)
  int32_t nState;        // 0 the register manager draws it; 1 the action manager holds it
  uint8_t bVisible;      // visible in the asked view
};

// One part of a registered piece: its model and its world matrix for this frame.
struct S_VIEW_PIECE_PART {
  zeb2::CModelData* pModel;
  const S_MATRIX44* pWorld;        // the entry's matrix times the part's local matrix
  S_MATRIX44* pNodeMatrices;       // the part's node matrices; null: none
};

// Builds the record of a move from start to end with the body's radius.
void InitCellMove(S_CELL_MOVE* pMove, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius);

class IViewStageServices {
 public:
  virtual ~IViewStageServices() = default;

  // Test the move against the no-entry walls of the 250-unit cell (x, z) that holds its
  // start, or of a neighbouring cell it reaches (also the alternative no-entry map when
  // asked). On a hit they update the record's start, move, stopped flag and wall and
  // return true.
  virtual bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) = 0;
  virtual bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap) = 0;
  // The stage scene's shadow flag (shadows in a one-player battle where the stage and the
  // settings allow them).
  virtual bool IsStageShadowOn() = 0;

  // What the briefing map's stage rules read. Services that do not know them answer
  // nothing: no event holds, no gimmick, no saved section, no flag.
  // Whether the stage scenario's event holds.
  virtual bool TestStageEvent(int32_t /*nEvent*/) { return false; }
  // Live progress ratio and state of stage gimmick k; false when there is none.
  virtual bool GetGimmickProgress(uint32_t /*k*/, float* /*pfRatio*/, int32_t* /*pnState*/) { return false; }
  // The same, evaluated from the gimmick records of the interim save's stage section.
  virtual bool GetSavedGimmickProgress(uint32_t /*k*/, float* /*pfRatio*/, int32_t* /*pnState*/) { return false; }
  // The saved states of the interim save's stage section: their count, and state i
  // (only asked below the count).
  virtual uint32_t GetSavedStageStateCount() { return 0; }
  virtual int32_t GetSavedStageState(uint32_t /*i*/) { return 0; }
  // Saved values A (0) and B (1) of that section.
  virtual int32_t GetSavedStageValue(uint32_t /*i*/) { return 0; }
  // The battle's stage flag word.
  virtual uint32_t GetBattleStageFlags() { return 0; }
  // The gimmick manager's word that is not 0 while the stage's gimmick data is present
  // (the camera follows a ship's movement only then). Services without a stage: 0.
  virtual uint32_t GetStageGimmickDataWord() { return 0; }

  // What the camera asks of the stage's cell maps and collision. Services without a
  // stage answer nothing: no flag, no ground, no floor.
  // Bit dwBit of the cell-flag map at the position (the camera reads 1 and 6).
  virtual bool TestCellFlag(uint32_t /*dwBit*/, const S_VECTOR4& /*vPosition*/) { return false; }
  // The highest collision ground under the position, among every piece or among the
  // pieces that block the camera, with its height and unit normal.
  virtual bool StageCollFindGround(const S_VECTOR4& /*vPosition*/, float* /*pfHeight*/, S_VECTOR4* /*pvNormal*/) {
    return false;
  }
  virtual bool StageCollFindCameraGround(const S_VECTOR4& /*vPosition*/, float* /*pfHeight*/,
                                         S_VECTOR4* /*pvNormal*/) {
    return false;
  }
  // The height of the collision floor overhead at the position.
  virtual bool StageCollGetFloorHeight(const S_VECTOR4& /*vPosition*/, float* /*pfHeight*/) { return false; }
  // The camera's segment tests: the number of obstacles between `from` and `to` that
  // the player camera's obstacle note accepts, and whether the segment meets stage
  // collision at all; each writes the nearest hit's point and normal only for a hit.
  virtual int32_t CameraCollideStage(const S_VECTOR4& /*vFrom*/, const S_VECTOR4& /*vTo*/, S_VECTOR4* /*pvPoint*/,
                                     S_VECTOR4* /*pvNormal*/) {
    return 0;
  }
  virtual bool StageCollTestSegment(const S_VECTOR4& /*vFrom*/, const S_VECTOR4& /*vTo*/, S_VECTOR4* /*pvPoint*/,
                                    S_VECTOR4* /*pvNormal*/) {
    return false;
  }
  // The water surface height at the position where the stage has water there.
  virtual bool GetWaterHeight(const S_VECTOR4& /*vPosition*/, float* /*pfHeight*/) { return false; }
  // Ship entry i's movement of this frame; false while the stage sails no ships or i is
  // not one of its entries.
  virtual bool GetShipMovement(uint32_t /*i*/, S_VECTOR4* /*pvMovement*/) { return false; }
  // The registered pieces (16 slots) and the action manager's entries and debris, as
  // the stage's drawing walks them once per view and frame. Services that do not know
  // them answer nothing: no slot is visible and no debris is drawn.
  // Activates the slots whose request is pending for the view.
  virtual void ActivateRegisteredPieces(uint32_t /*dwView*/) {}
  // Slot i (0 to 15) for the view; false for an empty slot.
  virtual bool GetRegisteredPiece(uint32_t /*i*/, uint32_t /*dwView*/, S_VIEW_REGISTERED_PIECE* /*pOut*/) {
    return false;
  }
  // Counts one draw of slot i in the view.
  virtual void CountRegisteredDraw(uint32_t /*i*/, uint32_t /*dwView*/) {}
  // Part k of slot i, shown this frame in the view (the register manager's part test
  // for state 0, the action manager's for state 1); false: not shown.
  virtual bool GetRegisteredPiecePart(uint32_t /*i*/, uint32_t /*k*/, uint32_t /*dwView*/,
                                      S_VIEW_PIECE_PART* /*pOut*/) {
    return false;
  }
  // Whether the action manager's 100 entries hold slot i's number with a valid value.
  virtual bool FindActionEntry(uint32_t /*i*/) { return false; }
  // Unregisters slot i: its visible bytes and its part link cleared.
  virtual void UnregisterPiece(uint32_t /*i*/) {}
  // Has the action manager create, draw and free the rigid pieces of the active debris
  // requests of the view.
  virtual void DrawStageDebris(uint32_t /*dwView*/) {}
};

void RegisterViewStageServices(IViewStageServices* pServices);
IViewStageServices* GetViewStageServices();

// Calls through the registered services; without them nothing is hit and the stage has
// no shadow.
bool TestCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap);
bool TestNeighbourCellWall(int32_t nCellX, int32_t nCellZ, S_CELL_MOVE* pMove, bool bAlternativeMap);
bool IsStageShadowOn();
bool TestCellFlag(uint32_t dwBit, const S_VECTOR4& vPosition);
bool StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
bool StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
bool StageCollGetFloorHeight(const S_VECTOR4& vPosition, float* pfHeight);
