// The stage's entry queries for everything that moves or looks through the battlefield:
// may a unit walk from one point to another, where a moving body ends after sliding
// along stage collision, is an attack line blocked, where must the camera stop in front
// of a wall, where does a segment first meet stage collision. Each asks the cell maps
// first, then walks the collision hash along its path, then tests the carriers (the
// ships, the large vessel and the boats, with the gimmick objects that ride on them),
// whose pieces move every frame, and for moving bodies the turret carts.
//
// No query keeps state between calls or allocates; while no stage is built (no cell
// maps) every query answers that nothing is there. Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_COLL_PIECE;
struct S_COLL_SWEEP;

// Cell sizes of the queries' walks: the cell maps' cells for the camera's pre-filter,
// the hash's first level for the hash walks.
constexpr float kCollWorldFlagCellSize = 250.0f;
constexpr float kCollWorldHashCellSize = 625.0f;
// Words of a query's cell list: at most 32 cells.
constexpr uint32_t kCollWorldCellWords = 64;
// The radius a unit is tested with when the AI probes a move.
constexpr float kCollWorldPositionRadius = 50.0f;
// The farthest a segment hit may lie (and the carriers' "nothing yet").
constexpr float kCollWorldFarDistance = 10000.0f;
// Below this sum of displacement components a body does not walk the hash.
constexpr float kCollWorldMoveThreshold = 0.1f;

// True when a unit of radius 50 cannot move from `from` to `to` because of stage pieces
// or carriers.
bool StageCollTestPosition(const S_VECTOR4& vFrom, const S_VECTOR4& vTo);

// Moves a body of the given radius and side from `from` towards `to` against the stage
// pieces, the carriers and the carts. True when something was touched: the resolved
// position (y always that of `to`), the piece touched and the contact normal (w 0).
// Nothing is written when nothing was touched.
bool StageCollMoveBody(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, float fRadius, uint32_t dwSide,
                       S_VECTOR4* pvPosition, S_COLL_PIECE** ppPiece, S_VECTOR4* pvNormal);

// True when an attack or bullet line is blocked, with the blocking piece.
bool StageCollTestAttackLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_COLL_PIECE** ppPiece);

// The number of camera obstacles between `from` and `to`, with the nearest hit's point
// and normal (written only for a hit).
int32_t CameraCollideStage(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal);

// The nearest hit between `from` and `to`, with point and normal; false (nothing
// written) without one.
bool StageCollTestSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal);

// Whether a piece collides at all (kind 0 or 2).
bool IsGroundPieceKind(const S_COLL_PIECE* pPiece);

// Sets a sweep's end to its current position plus its displacement, the displacement
// to end minus start and the direction to the displacement's unit vector.
void SetSweepEnd(S_COLL_SWEEP* pSweep);

// The stage scene's water height and current at a position (CStageScene::GetWaterHeight
// and GetWaterCurrent); false without a stage scene.
bool StageGetWaterHeight(const S_VECTOR4& vPosition, float* pfHeight);
bool StageGetWaterCurrent(const S_VECTOR4& vPosition, S_VECTOR4* pvDirection, float* pfSpeed);

// The name the actors' movement uses for the body query.
// The first stage object that blocks a moving actor (a moving body whose side is the
// player flag): the resolved point, the contact normal and the piece.
inline bool StageObjTestMoveLine(const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius, uint32_t dwPlayer,
                                 S_VECTOR4* pvPoint, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece) {
  return StageCollMoveBody(vStart, vEnd, fRadius, dwPlayer, pvPoint, ppPiece, pvNormal);
}

// Whether the position lies on a raised platform (a gimmick's collision floor), with
// its surface height; false without gimmicks.
bool GetPlatformHeight(const S_VECTOR4& vPosition, float* pfHeight);

// How often a carrier pass was entered since the program started: what tells that a
// query kept off the carriers.
uint64_t StageCollCarrierPassCount();
