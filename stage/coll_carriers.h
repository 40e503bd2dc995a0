// The collision queries' passes over the stage's carriers (the four ships, the large
// vessel and the boats, with the gimmick objects that ride on them) and over the turret
// carts: pieces that move every frame and so live outside the collision hash. The
// carrier passes run only on a stage with water, with ships or boats, for a probe that
// starts in a water cell (bit 3).
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_COLL_PIECE;
struct S_COLL_SWEEP;

// A carrier segment pass's answer: the hit written (when the camera's obstacle note
// accepted it, for the camera) with its distance, and the number of counted hits.
struct S_COLL_SEGMENT_HIT {
  S_VECTOR4 vPoint;
  S_VECTOR4 vNormal;
  float fDistance;  // far (nothing written) until a hit is written
  uint32_t dwCount;
};

// Whether a unit's sweep touches a carrier (its sweep left as the hit left it).
bool CollCarrierPassPosition(S_COLL_SWEEP* pSweep);
// A moving body against the carriers: true with the piece hit and the carrier's
// velocity; the sweep is left as the hit left it.
bool CollCarrierPassBody(S_COLL_SWEEP* pSweep, S_COLL_PIECE** ppPiece, S_VECTOR4* pvVelocity);
// A segment against the carriers, in the camera's form (the obstacle note decides
// whether a hit is written and counted) or the plain one. True when the pass hit,
// whether or not anything was written.
bool CollCarrierPassSegment(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, bool bCamera, S_COLL_SEGMENT_HIT* pHit);
// A moving body against the turret carts near its end: true with the cart's body and
// velocity.
bool CollCartPass(S_COLL_SWEEP* pSweep, S_COLL_PIECE** ppPiece, S_VECTOR4* pvVelocity);
// The gimmick manager's own attack-line test (ship triggers and cart bodies).
bool CollGimmickAttackLine(const S_VECTOR4& vFrom, const S_VECTOR4& vTo, S_COLL_PIECE** ppPiece);
