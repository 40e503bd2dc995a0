// Per-particle physics of a cloth sheet: the external accelerations of the moving root
// frame and the air, particle normals, the three kinds of spring elements and the
// strips, chains of particles along the grid directions whose link lengths are held by
// a direct tridiagonal solve.
//
// Positions are root-local 4-float vectors with w = 1, velocities have w = 0, and every
// particle has unit mass, so spring and drag terms are added to the acceleration array
// directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/system/math_helpers.h"
#include "engine/scene/model/cloth_chunk.h"

namespace zeb2 {

struct S_CLOTH_FRAME_MOTION;

// Record stiffnesses are scaled by this.
constexpr float kClothStiffnessScale = 4900.0f;

// A spring between two outer particles that skips the centre one: a bend straightens.
struct S_CLOTH_BEND_SPRING {
  int16_t nA;
  int16_t nB;
  int16_t nCentre;
  int16_t nSpare;
  float fK;
  float fC;
};
static_assert(sizeof(S_CLOTH_BEND_SPRING) == 16);

// Two diagonal springs across one grid cell (p0, p1 = next U, p2 = next V, p3 the
// opposite corner); their target lengths follow the cell's current side lengths.
struct S_CLOTH_CELL_SPRING {
  int16_t anP[4];
  float afF[4];
  float fK;
  float fC;
};
static_assert(sizeof(S_CLOTH_CELL_SPRING) == 32);

// Keeps the first free edge (p to o) leaving a pinned particle p turned with the skinned
// surface; a and b are p's side neighbours across the edge.
struct S_CLOTH_BOUNDARY_HINGE {
  uint16_t wP;
  uint16_t wO;
  uint16_t wA;
  uint16_t wB;
  float fK;
  float fC;
};
static_assert(sizeof(S_CLOTH_BOUNDARY_HINGE) == 16);

// A strip: the header, then dwLinkCount links. Link k runs from its first particle to
// the first particle of link k + 1; the last link to dwEnd.
struct S_CLOTH_STRIP {
  enum : uint32_t { kFirstFixed = 0x1, kEndFixed = 0x2 };
  uint32_t dwLinkCount;
  uint32_t dwFlags;
  uint32_t dwEnd;
  uint32_t dwSpare;
};
static_assert(sizeof(S_CLOTH_STRIP) == 16);

struct S_CLOTH_STRIP_LINK {
  S_VECTOR4 vDirection;  // unit direction (the raw difference for near-coincident ends)
  float fStretch;        // length - rest
  float fRest;
  float fCoupling;       // -(direction · next link's direction)
  uint32_t dwFirst;
};
static_assert(sizeof(S_CLOTH_STRIP_LINK) == 32);

// sub-diagonal, diagonal, super-diagonal, right-hand side.
struct S_CLOTH_TRIDIAGONAL_ROW {
  float fSub;
  float fDiag;
  float fSuper;
  float fRhs;
};
static_assert(sizeof(S_CLOTH_TRIDIAGONAL_ROW) == 16);

inline S_CLOTH_STRIP_LINK* ClothStripLinks(S_CLOTH_STRIP* pStrip) {
  return reinterpret_cast<S_CLOTH_STRIP_LINK*>(pStrip + 1);
}
inline const S_CLOTH_STRIP_LINK* ClothStripLinks(const S_CLOTH_STRIP* pStrip) {
  return reinterpret_cast<const S_CLOTH_STRIP_LINK*>(pStrip + 1);
}
inline S_CLOTH_STRIP* ClothNextStrip(S_CLOTH_STRIP* pStrip) {
  return reinterpret_cast<S_CLOTH_STRIP*>(ClothStripLinks(pStrip) + pStrip->dwLinkCount);
}

// --- per-particle terms -----------------------------------------------------------------

// For particles first to last - 1: fictitious accelerations of the root frame at the
// particle plus air drag (split along the normal and across it).
void ClothExternalAccelerations(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pAcc, const S_VECTOR4* pPositions,
                                const S_VECTOR4* pVelocities, const S_VECTOR4* pNormals,
                                const S_CLOTH_FRAME_MOTION& motion, float fNormalDrag, float fTangentialDrag);
// Normals from the neighbour differences; a particle whose differences are parallel or
// zero gets the zero vector.
void ClothNormals(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pNormals, const S_VECTOR4* pPositions,
                  const S_CLOTH_NEIGHBOURS* pNeighbours);

// --- spring elements ----------------------------------------------------------------------

void InitBendSpring(S_CLOTH_BEND_SPRING* pSpring, uint32_t dwA, uint32_t dwB, uint32_t dwCentre,
                    const S_VECTOR4* pRest, float fStiffness);
void AddCellSpring(S_CLOTH_CELL_SPRING* pSpring, uint32_t dwP0, uint32_t dwP1, uint32_t dwP2, uint32_t dwP3,
                   const S_VECTOR4* pRest, float fStiffness);
// The hinges of one pinned particle (at most two) written to pOut when it is not null;
// returns how many.
uint32_t AddBoundaryHinges(S_CLOTH_BOUNDARY_HINGE* pOut, uint32_t dwPinned, const S_CLOTH_SHEET& sheet);
// The diagonal corner of particle i's cell, or -1 when i has no cell.
int32_t ClothFindCellCorner(uint32_t dwParticle, const S_CLOTH_SHEET& sheet);

// Element counts of a sheet by the construction rules (the counting pass).
struct S_CLOTH_ELEMENT_COUNTS {
  uint32_t dwBend = 0;
  uint32_t dwCell = 0;
  uint32_t dwHinge = 0;
};
// Builds the sheet's elements into the arrays, or only counts them when the arrays are
// null. The returned counts are what was (or would be) written.
S_CLOTH_ELEMENT_COUNTS ClothBuildElements(const S_CLOTH_SHEET& sheet, S_CLOTH_BEND_SPRING* pBend,
                                          S_CLOTH_CELL_SPRING* pCell, S_CLOTH_BOUNDARY_HINGE* pHinge);

void ClothBendSpringAccelerations(const S_CLOTH_BEND_SPRING* pSprings, uint32_t dwCount, S_VECTOR4* pAcc,
                                  const S_VECTOR4* pPositions, const S_VECTOR4* pVelocities);
void ClothCellSpringAccelerations(const S_CLOTH_CELL_SPRING* pSprings, uint32_t dwCount, S_VECTOR4* pAcc,
                                  const S_VECTOR4* pPositions, const S_VECTOR4* pVelocities);
void ClothBoundaryHingeAccelerations(const S_CLOTH_BOUNDARY_HINGE* pHinges, uint32_t dwCount, S_VECTOR4* pAcc,
                                     const S_VECTOR4* pPositions, const S_VECTOR4* pVelocities,
                                     const S_VECTOR4* pNormals);

// --- strips -------------------------------------------------------------------------------

// Bytes the strips of the listed starts take, and the link count of the longest, when
// built along V (bAlongV) or U. Walks stop after the particle count.
size_t ClothStripBytes(const S_CLOTH_SHEET& sheet, bool bAlongV, uint32_t* pdwLongest);
// Writes one strip per start of the sheet's V (or U) list from pOut on; returns the
// place after the last strip.
S_CLOTH_STRIP* ClothBuildStrips(S_CLOTH_STRIP* pOut, const S_CLOTH_SHEET& sheet, bool bAlongV);

// Directions, stretches and coupling terms on the positions.
void ClothStripMeasure(S_CLOTH_STRIP* pStrip, const S_VECTOR4* pPositions);
// Moves the strip's free particles so that every link gets its rest length to first
// order. pRows holds a row per link.
void ClothStripProjectPositions(const S_CLOTH_STRIP* pStrip, S_VECTOR4* pPositions, S_CLOTH_TRIDIAGONAL_ROW* pRows);
// Removes the relative velocity along the links.
void ClothStripProjectVelocities(const S_CLOTH_STRIP* pStrip, S_VECTOR4* pVelocities, S_CLOTH_TRIDIAGONAL_ROW* pRows);
// Pulls a link stretched beyond rest × (1 + limit) back to its rest length, and every
// later link of the strip with it. A fixed end particle is never moved.
void ClothStripClampStretch(S_CLOTH_STRIP* pStrip, S_VECTOR4* pPositions, float fStretchLimit);

// Thomas algorithm in place: the right-hand sides become the solution. A pivot too small
// to divide by gives its row the solution 0 instead of infinities.
void SolveTridiagonal(S_CLOTH_TRIDIAGONAL_ROW* pRows, uint32_t dwCount);

}  // namespace zeb2
