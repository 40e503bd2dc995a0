// A body moving over the battlefield, tested as a sphere swept horizontally from a
// start point to an end point. Every contact updates the record in place: where the
// sphere stands when it touches, the normal it touched and the displacement left after
// sliding along the wall; when no useful slide is left the sweep is blocked.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_COLL_PIECE;

// The working state that the tests change and that a caller may put aside and back.
struct S_COLL_SWEEP_STATE {
  S_VECTOR4 vStart;
  S_VECTOR4 vEnd;
  S_VECTOR4 vCurrent;
  S_VECTOR4 vDisplacement;
  S_VECTOR4 vDirection;
  S_VECTOR4 vContactNormal;
  S_VECTOR4 vPush;
  S_VECTOR4 vFullMotion;
};
static_assert(sizeof(S_COLL_SWEEP_STATE) == 128);

struct S_COLL_SWEEP {
  // The plane (nx, ny, nz, d) of the last face contact, or the horizontal normal of
  // the last corner contact; (0, 1, 0, 0) at the start.
  S_VECTOR4 vContactNormal;
  S_VECTOR4 vStart;
  S_VECTOR4 vEnd;
  S_VECTOR4 vCurrent;       // the sphere's centre at the last contact
  S_VECTOR4 vDisplacement;  // the horizontal displacement still to make
  S_VECTOR4 vDirection;     // unit displacement (unit full motion when falling); zero for none
  S_VECTOR4 vPush;
  S_VECTOR4 vFullMotion;    // end - start, w 0
  S_COLL_SWEEP_STATE saved;
  S_VECTOR4 vBoxMin;        // the region the sphere can reach
  S_VECTOR4 vBoxMax;
  uint8_t byHit;      // a cell-map wall or a box piece was touched
  uint8_t byBlocked;  // the sphere cannot go on
  uint8_t byCorner;   // the last contact was a corner or pole
  uint8_t byPushed;
  uint8_t byFalling;  // the body falls almost straight down
  float fLength;
  float fRadius;
  float fReach;  // 2 * length + radius
  uint32_t dwSide;
  S_COLL_PIECE* pLastMissed;  // the last mesh piece tested without contact
};

// A wall's horizontal edge: only x and z are compared.
struct S_COLL_EDGE {
  S_VECTOR4 vA;
  S_VECTOR4 vB;
};

// An axis-aligned box: minimum corner, then maximum corner.
struct S_COLL_BOX {
  S_VECTOR4 vMin;
  S_VECTOR4 vMax;
};

void InitCollSweep(S_COLL_SWEEP* pSweep, const S_VECTOR4& vStart, const S_VECTOR4& vEnd, float fRadius,
                   uint32_t dwSide);
// Moves the end by -push on x and z and recomputes the derived fields.
void PushCollSweep(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPush);
void SaveCollSweep(S_COLL_SWEEP* pSweep);
void RestoreCollSweep(S_COLL_SWEEP* pSweep);
void CopyCollSweepState(S_COLL_SWEEP_STATE* pBuffer, const S_COLL_SWEEP* pSweep);
void LoadCollSweepState(const S_COLL_SWEEP_STATE* pBuffer, S_COLL_SWEEP* pSweep);

// Into a piece's frame (position and rotation angles) and back. The contact normal and
// the sweep box stay in world terms on the way in; the push stays in the frame on the
// way out.
void CollSweepToPieceLocal(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles);
void CollSweepToWorld(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPosition, const S_VECTOR4& vAngles);

// A vertical wall: plane (n, d) with n . p + d >= 0 in front, and its edge.
bool SweepVsWallEdge(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPlane, const S_COLL_EDGE& edge);
bool SweepSlideOnPlane(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPlane, const S_VECTOR4& vEndPoint,
                       const S_VECTOR4& vContact, float fEndDistance);
// A vertical line through a point: a wall's end or a pole.
bool SweepVsVerticalLine(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPoint);

// The cell-map walls: a whole cell's box, and the four diagonals of a half cell (named
// after the wall's normal). The scratch edge is filled by the diagonal tests.
bool SweepVsCellBox(S_COLL_SWEEP* pSweep, const S_COLL_BOX& box);
bool SweepVsDiagonalPXPZ(S_COLL_SWEEP* pSweep, const S_COLL_BOX& box, S_COLL_EDGE* pScratch);
bool SweepVsDiagonalNXNZ(S_COLL_SWEEP* pSweep, const S_COLL_BOX& box, S_COLL_EDGE* pScratch);
bool SweepVsDiagonalNXPZ(S_COLL_SWEEP* pSweep, const S_COLL_BOX& box, S_COLL_EDGE* pScratch);
bool SweepVsDiagonalPXNZ(S_COLL_SWEEP* pSweep, const S_COLL_BOX& box, S_COLL_EDGE* pScratch);

// A mesh's wall triangle in the piece's frame.
bool SweepVsWallTriangle(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPlane, const S_VECTOR4 (&avTriangle)[3]);
bool FallingSweepVsWallTriangle(S_COLL_SWEEP* pSweep, const S_VECTOR4& vPlane, const S_VECTOR4 (&avTriangle)[3]);

// The tests of one collision piece; the hash's walks choose by the piece's type.
bool SweepVsPieceBox(S_COLL_SWEEP* pSweep, S_COLL_PIECE* pPiece);
bool SweepVsPieceMesh(S_COLL_SWEEP* pSweep, S_COLL_PIECE* pPiece);
bool SweepTouchesPieceMesh(S_COLL_SWEEP* pSweep, S_COLL_PIECE* pPiece);
bool SweepVsPiecePole(S_COLL_SWEEP* pSweep, S_COLL_PIECE* pPiece);
