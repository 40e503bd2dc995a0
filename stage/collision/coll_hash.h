// The stage collision pieces' spatial hash and its walks: the point queries (ground,
// ceiling, floor information, camera ground), the per-cell walks of the world queries
// (moving-body touch, segment, camera segment, attack line) and the moving-body walk.
// Every query except insertion expects its caller to have advanced the query stamp
// (StageCollAdvanceStamp) once before it.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_COLL_PIECE;
struct S_COLL_SWEEP;

constexpr uint32_t kCollHashBuckets = 4096;
constexpr uint32_t kCollHashLevels = 9;

struct S_COLL_HASH {
  uint32_t dwLevelMask;  // bit L: some piece is linked at level L
  uint32_t dwStamp;
  uint32_t adwBucketStamp[kCollHashBuckets];
  S_COLL_PIECE* apHead[kCollHashBuckets];
  // The range of cells linked at each level, so a walk over a range never visits
  // cells beyond it.
  int32_t anMinCellX[kCollHashLevels], anMaxCellX[kCollHashLevels];
  int32_t anMinCellZ[kCollHashLevels], anMaxCellZ[kCollHashLevels];
};

// The stage's hash: all zero while no stage is built.
extern S_COLL_HASH g_StageCollHash;
void StageCollClearHash(S_COLL_HASH* pHash);
inline void StageCollAdvanceStamp(S_COLL_HASH* pHash = &g_StageCollHash) { ++pHash->dwStamp; }

// The bucket of cell (x, z) at a level, and the cell index of a coordinate at a level.
uint32_t StageCollBucket(int32_t nX, int32_t nZ, uint32_t dwLevel);
int32_t StageCollCellIndex(float fCoordinate, float fCellSize);

// Moving a state-3 piece to the other end of its motion and back to rest: the placed
// objects' open pose and rest unless others are given (null goes back to them).
struct S_COLL_MOTION_HOOKS {
  void (*pfnMotionStart)(S_COLL_PIECE* pPiece);
  void (*pfnMotionStop)(S_COLL_PIECE* pPiece);
};
void StageCollSetMotionHooks(const S_COLL_MOTION_HOOKS* pHooks);

// The camera's obstacle note: whether a player camera is being updated, and whether a
// hit piece counts for it. Without it no camera segment hit is accepted.
struct S_COLL_CAMERA_HOOKS {
  bool (*pfnIsCameraUpdating)();
  bool (*pfnNoteCameraObstacle)(S_COLL_PIECE* pPiece);
};
void StageCollSetCameraHooks(const S_COLL_CAMERA_HOOKS* pHooks);
// Whether the camera's obstacle note accepts a hit piece: false while no player camera
// is being updated (or no note is set).
bool StageCollNoteCameraObstacle(S_COLL_PIECE* pPiece);

void StageCollRegisterPiece(S_COLL_HASH* pHash, S_COLL_PIECE* pPiece);
void StageCollLinkPieceToCell(S_COLL_HASH* pHash, int32_t nX, int32_t nZ, uint32_t dwLevel, S_COLL_PIECE* pPiece);

bool StageCollFindGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece);
bool StageCollFindCeiling(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece);
bool StageCollGetFloorInfo(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal, S_COLL_PIECE** ppPiece,
                           uint32_t* pdwContactKind);
bool StageCollFindCameraGround(const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal,
                               S_COLL_PIECE** ppPiece);
// The floor of contact kind 1 (a box top, whatever the position's height) at the
// position: the height the camera and the actors read as the floor overhead (their
// StageCollGetFloorHeight, through the stage's services).
bool StageCollGetOverheadFloor(const S_VECTOR4& vPosition, float* pfHeight);

bool StageCollTestSweepAtCell(int32_t nX, int32_t nZ, S_COLL_SWEEP* pSweep);
bool StageCollSegmentAtCell(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                            S_VECTOR4* pvNormal, float* pfDistance);
bool StageCollCameraSegmentAtCell(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo,
                                  S_VECTOR4* pvPoint, S_VECTOR4* pvNormal, uint32_t* pdwHitCount, float* pfDistance);
bool StageCollAttackLineAtCell(int32_t nX, int32_t nZ, const S_VECTOR4& vFrom, const S_VECTOR4& vTo,
                               S_COLL_PIECE** ppPiece);
bool StageCollSweepPieces(S_COLL_SWEEP* pSweep, S_COLL_PIECE** ppPiece);
