// Segment, ray and vertical-probe tests of one collision piece: a ray against a box,
// a segment against a piece's box and its mesh, and the ground under a position and
// the ceiling over it on a piece.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"
#include "stage/collision/coll_sweep.h"

struct S_COLL_PIECE;

// 1 when origin + t * direction meets the box for some t in (0, maximum], with the
// entry t, point and the entry face's normal; 0 otherwise (also from inside the box).
int32_t RayAabbIntersect(const S_VECTOR4& vOrigin, const S_COLL_BOX& box, const S_VECTOR4& vDirection, float fMaximum,
                         float* pfT, S_VECTOR4* pvPoint, S_VECTOR4* pvNormal);

// The distance from `from` to where the segment enters the piece's world box (its top
// raised), or 0.
float SegmentVsPieceBox(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* pPiece, S_VECTOR4* pvPoint,
                        S_VECTOR4* pvNormal);
float SegmentVsPieceBoxRaised(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* pPiece, float fRaise,
                              S_VECTOR4* pvPoint, S_VECTOR4* pvNormal);
float SegmentVsPieceBoxRaised50(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, const S_COLL_PIECE* pPiece,
                                S_VECTOR4* pvPoint);
// 1 when the segment crosses a triangle of the piece's mesh from front to back (the
// first in strip order), with the world point and normal (w 0); 0 otherwise.
float SegmentVsPieceMesh(const S_COLL_PIECE* pPiece, const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_VECTOR4* pvPoint,
                         S_VECTOR4* pvNormal);

// The ground the piece offers under a position: surfaces up to 90 above it count.
bool PieceGroundTest(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
bool MeshGroundTest(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
bool PieceCeilingTest(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
bool MeshCeilingTest(const S_COLL_PIECE* pPiece, const S_VECTOR4& vPosition, float* pfHeight, S_VECTOR4* pvNormal);
