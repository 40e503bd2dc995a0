// External accelerations, normals, spring elements and strips of a cloth sheet.
#include "engine/scene/cloth/cloth_strip.h"

#include <cmath>

#include "engine/system/math_values.h"
#include "engine/scene/cloth/cloth_object.h"

namespace zeb2 {

namespace {

float Distance(const S_VECTOR4& a, const S_VECTOR4& b) { return Length3(Sub(a, b)); }

// Below this a rest length is degenerate: its element gets no stiffness instead of an
// infinite one.
constexpr float kMinRestLength = 1e-6f;

// A negative index means that the sheet ends here in that direction.
int32_t NextAlong(const S_CLOTH_NEIGHBOURS& n, bool bAlongV) { return bAlongV ? n.nNextV : n.nNextU; }
float RestAlong(const S_CLOTH_NEIGHBOURS& n, bool bAlongV) { return bAlongV ? n.fRestNextV : n.fRestNextU; }

// The strip-start list of one direction.
const uint32_t* StripStarts(const S_CLOTH_SHEET& sheet, bool bAlongV, uint32_t* pdwCount) {
  *pdwCount = bAlongV ? sheet.rec.dwVStripCount : sheet.rec.dwUStripCount;
  // A count of zero goes with the null list, so the callers' loops do not run.
  if (sheet.pdwStripStarts == nullptr) {
    *pdwCount = 0;
    return nullptr;
  }
  // One array holds both lists, V starts first: with 8 strips along V, the U starts begin at entry
  // 8.
  return bAlongV ? sheet.pdwStripStarts : sheet.pdwStripStarts + sheet.rec.dwVStripCount;
}

// Links of the strip from a start: bounded by the particle count, so a looped table
// cannot run forever.
uint32_t CountLinks(const S_CLOTH_SHEET& sheet, uint32_t dwStart, bool bAlongV) {
  const uint32_t dwA = sheet.rec.dwParticleCount;
  // A start outside the sheet yields a strip without links. Sizing and building both use this
  // count, so they agree on the length.
  if (dwStart >= dwA) return 0;
  uint32_t dwLinks = 0;
  int32_t i = static_cast<int32_t>(dwStart);
  while (dwLinks < dwA) {
    const int32_t n = NextAlong(sheet.pNeighbours[i], bAlongV);
    // A negative or out-of-range neighbour ends the strip. A column 0, 4, 8 whose last particle
    // has no next one gives 2 links.
    if (n < 0 || static_cast<uint32_t>(n) >= dwA) break;
    ++dwLinks;
    i = n;
  }
  return dwLinks;
}

// A link stores just its first particle; its second is the first of the following link, or dwEnd
// for the last.
uint32_t LinkNext(const S_CLOTH_STRIP* pStrip, uint32_t k) {
  return k + 1 < pStrip->dwLinkCount ? ClothStripLinks(pStrip)[k + 1].dwFirst : pStrip->dwEnd;
}

// Rows of the strip's system with the given right-hand sides already in fRhs.
void FillRows(const S_CLOTH_STRIP* pStrip, S_CLOTH_TRIDIAGONAL_ROW* pRows) {
  // Moving both ends of a link by λ along its direction shortens it by 2λ, hence the diagonal of
  // 2. Each neighbouring link moves one shared particle, which gives the off-diagonal terms. A
  // straight strip has rows of -1, 2, -1.
  const uint32_t N = pStrip->dwLinkCount;
  const S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pStrip);
  for (uint32_t k = 0; k < N; ++k) {
    pRows[k].fDiag = 2.0f;
    // Coupling k-1 belongs to links k-1 and k, so it appears in the row of each and the matrix
    // stays symmetric.
    pRows[k].fSub = k > 0 ? pLinks[k - 1].fCoupling : 0.0f;
    pRows[k].fSuper = k + 1 < N ? pLinks[k].fCoupling : 0.0f;
  }
  // A fixed end does not move, so the outer link is shortened from one side alone and its diagonal
  // drops to 1. These lines need at least one link, which the callers ensure.
  if ((pStrip->dwFlags & S_CLOTH_STRIP::kFirstFixed) != 0) pRows[0].fDiag = 1.0f;
  if ((pStrip->dwFlags & S_CLOTH_STRIP::kEndFixed) != 0) pRows[N - 1].fDiag = 1.0f;
}

// Applies the solution (in fRhs) to the particles of the strip: the first particle of
// link k gains λk·dk, the next one loses it. Fixed ends stay.
void ApplyLambdas(const S_CLOTH_STRIP* pStrip, const S_CLOTH_TRIDIAGONAL_ROW* pRows, S_VECTOR4* pX) {
  const uint32_t N = pStrip->dwLinkCount;
  const S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pStrip);
  const bool bFirstFixed = (pStrip->dwFlags & S_CLOTH_STRIP::kFirstFixed) != 0;
  const bool bEndFixed = (pStrip->dwFlags & S_CLOTH_STRIP::kEndFixed) != 0;
  if (!bFirstFixed) {
    S_VECTOR4& x = pX[pLinks[0].dwFirst];
    x = Add(x, Scale(pLinks[0].vDirection, pRows[0].fRhs));
  }
  // An inner particle belongs to two links and takes both corrections: it is the first particle of
  // link k and the second of link k-1.
  for (uint32_t k = 1; k < N; ++k) {
    S_VECTOR4& x = pX[pLinks[k].dwFirst];
    x = Sub(Add(x, Scale(pLinks[k].vDirection, pRows[k].fRhs)), Scale(pLinks[k - 1].vDirection, pRows[k - 1].fRhs));
  }
  if (!bEndFixed) {
    S_VECTOR4& x = pX[pStrip->dwEnd];
    x = Sub(x, Scale(pLinks[N - 1].vDirection, pRows[N - 1].fRhs));
  }
}

// A single link: the whole correction goes to the free end, or half to each; a link
// between two fixed particles moves nothing.
void ApplySingle(const S_CLOTH_STRIP* pStrip, float fLambda, S_VECTOR4* pX) {
  // Solves the one-row system directly. With both ends free and a stretch of 0.4, each end moves
  // 0.2; with one end pinned, the other moves the full 0.4.
  const S_CLOTH_STRIP_LINK& link = ClothStripLinks(pStrip)[0];
  const bool bFirstFixed = (pStrip->dwFlags & S_CLOTH_STRIP::kFirstFixed) != 0;
  const bool bEndFixed = (pStrip->dwFlags & S_CLOTH_STRIP::kEndFixed) != 0;
  S_VECTOR4& a = pX[link.dwFirst];
  S_VECTOR4& b = pX[pStrip->dwEnd];
  if (bFirstFixed && bEndFixed) return;
  if (bFirstFixed) {
    b = Sub(b, Scale(link.vDirection, fLambda));
  } else if (bEndFixed) {
    a = Add(a, Scale(link.vDirection, fLambda));
  } else {
    a = Add(a, Scale(link.vDirection, 0.5f * fLambda));
    b = Sub(b, Scale(link.vDirection, 0.5f * fLambda));
  }
}

}  // namespace

// --- per-particle terms ---------------------------------------------------------------------

void ClothExternalAccelerations(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pAcc, const S_VECTOR4* pPositions,
                                const S_VECTOR4* pVelocities, const S_VECTOR4* pNormals,
                                const S_CLOTH_FRAME_MOTION& motion, float fNormalDrag, float fTangentialDrag) {
  // Gives the acceleration in the root's moving frame: gravity minus the angular acceleration,
  // centrifugal and Coriolis terms, minus drag. Positions are measured from the root, so they
  // serve directly as the lever arm r.
  const S_VECTOR4& w = motion.vAngularVelocity;
  const S_VECTOR4& alpha = motion.vAngularAcceleration;
  for (uint32_t i = dwFirst; i < dwLast; ++i) {
    const S_VECTOR4& r = pPositions[i];
    const S_VECTOR4& v = pVelocities[i];
    const S_VECTOR4 wr = Cross3(w, r);
    S_VECTOR4 acc = Sub(Sub(Sub(motion.vGravity, Cross3(alpha, r)), Cross3(w, wr)), Scale(Cross3(w, v), 2.0f));
    // Adding ω×r turns the velocity inside the rotating frame into one that can be compared with
    // the air velocity.
    const S_VECTOR4 u = Add(v, wr);
    S_VECTOR4 d = Sub(u, motion.vAir);
    d.w = 0.0f;
    const S_VECTOR4& n = pNormals[i];
    // Along the normal both drag terms act and across it just the second, so cloth moving face-on
    // is slowed more than cloth sliding edge-on whenever the normal surplus is positive. The
    // surplus and the tangential share add up to the full normal drag.
    acc = Sub(acc, Scale(n, fNormalDrag * Dot3(d, n)));
    acc = Sub(acc, Scale(d, fTangentialDrag));
    acc.w = 0.0f;
    // Assigns rather than adds, so this pass has to run before the springs accumulate into the
    // same array.
    pAcc[i] = acc;
  }
}

void ClothNormals(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pNormals, const S_VECTOR4* pPositions,
                  const S_CLOTH_NEIGHBOURS* pNeighbours) {
  for (uint32_t i = dwFirst; i < dwLast; ++i) {
    const S_CLOTH_NEIGHBOURS& nb = pNeighbours[i];
    // A missing neighbour is replaced by the particle itself, which turns the central difference
    // into a one-sided one at the sheet's edge.
    const auto pick = [i](int32_t n) { return n >= 0 ? static_cast<uint32_t>(n) : i; };
    const S_VECTOR4 dv = Sub(pPositions[pick(nb.nNextV)], pPositions[pick(nb.nPrevV)]);
    const S_VECTOR4 du = Sub(pPositions[pick(nb.nNextU)], pPositions[pick(nb.nPrevU)]);
    // The order of the factors decides which side the normal points to; swapping them would flip
    // every normal against the skinned ones.
    const S_VECTOR4 n = Cross3(dv, du);
    const float fLen = Length3(n);
    // Parallel or zero differences define no normal: the particle gets none (no drag
    // along a normal) rather than a non-finite one.
    pNormals[i] = fLen > 1e-12f ? S_VECTOR4{n.x / fLen, n.y / fLen, n.z / fLen, 0.0f} : S_VECTOR4{0, 0, 0, 0};
  }
}

// --- spring elements --------------------------------------------------------------------------

void InitBendSpring(S_CLOTH_BEND_SPRING* pSpring, uint32_t dwA, uint32_t dwB, uint32_t dwCentre,
                    const S_VECTOR4* pRest, float fStiffness) {
  pSpring->nA = static_cast<int16_t>(dwA);
  pSpring->nB = static_cast<int16_t>(dwB);
  pSpring->nCentre = static_cast<int16_t>(dwCentre);
  pSpring->nSpare = 0;
  // Stiffness is divided by the rest distance between the two outer particles, so closely spaced
  // ones get a stiffer spring. A stiffness of 200 over 10 cm gives 20.
  const float fL0 = Distance(pRest[dwB], pRest[dwA]);
  pSpring->fK = fL0 > kMinRestLength ? fStiffness / fL0 : 0.0f;
  // The spring pushes both ends, so their relative acceleration is twice the force. Critical
  // damping of that motion needs sqrt(2k), about 6.3 for k = 20.
  pSpring->fC = std::sqrt(2.0f * pSpring->fK);
}

// The corners are the particle, its next along U, its next along V and the opposite one. The
// springs act on the diagonals 0-3 and 1-2.
void AddCellSpring(S_CLOTH_CELL_SPRING* pSpring, uint32_t dwP0, uint32_t dwP1, uint32_t dwP2, uint32_t dwP3,
                   const S_VECTOR4* pRest, float fStiffness) {
  const uint32_t p[4] = {dwP0, dwP1, dwP2, dwP3};
  for (int j = 0; j < 4; ++j) pSpring->anP[j] = static_cast<int16_t>(p[j]);
  const auto L = [&](int x, int y) { return Distance(pRest[p[y]], pRest[p[x]]); };
  const float d03 = L(0, 3);
  const float d12 = L(1, 2);
  // One collapsed diagonal switches off the whole cell, because the factors below divide by both
  // of them.
  if (!(d03 > kMinRestLength) || !(d12 > kMinRestLength)) {
    for (float& f : pSpring->afF) f = 0.0f;
    pSpring->fK = 0.0f;
    pSpring->fC = 0.0f;
    return;
  }
  // Each factor is the mean of the two rest edges meeting at a corner, divided by a rest diagonal.
  // For a square of side 1 it is 0.5·(1 + 1)/1.414, about 0.707.
  pSpring->afF[0] = (L(0, 1) + L(0, 2)) * 0.5f / d12;
  pSpring->afF[1] = (L(1, 0) + L(1, 3)) * 0.5f / d03;
  pSpring->afF[2] = (L(2, 0) + L(2, 3)) * 0.5f / d03;
  pSpring->afF[3] = (L(3, 2) + L(3, 1)) * 0.5f / d12;
  // Both diagonals share the smaller stiffness, set by the longer one: rest lengths of 10 and 20
  // give 0.025 times the stiffness.
  pSpring->fK = std::fmin(0.5f / d03, 0.5f / d12) * fStiffness;
  pSpring->fC = std::sqrt(2.0f * pSpring->fK);
}

// Goes to the opposite corner by two routes, U then V and V then U. On a regular grid four wide,
// particle 5 leads to 6 and 9, and both routes meet at 10. A result of -1 means there is no cell.
int32_t ClothFindCellCorner(uint32_t dwParticle, const S_CLOTH_SHEET& sheet) {
  const S_CLOTH_NEIGHBOURS* nb = sheet.pNeighbours;
  const uint32_t dwA = sheet.rec.dwParticleCount;
  const int32_t p1 = nb[dwParticle].nNextU;
  const int32_t p2 = nb[dwParticle].nNextV;
  if (p1 < 0 || p2 < 0) return -1;
  const int32_t d1 = nb[p1].nNextV;
  const int32_t d2 = nb[p2].nNextU;
  if (d1 < 0 || d2 < 0) return -1;
  if (d1 == d2 || nb[d1].nPrevU >= 0) return d2;
  // The routes disagree and d1 has no predecessor along U, so the search follows the row from d2
  // to the first particle with a predecessor along V. The step bound ends it even if the row is
  // looped.
  int32_t i = d2;
  for (uint32_t dwSteps = 0; i >= 0 && dwSteps < dwA; ++dwSteps) {
    if (nb[i].nPrevV >= 0) return i;
    i = nb[i].nNextU;
  }
  return -1;
}

// Writes up to two hinges for one pinned particle and returns their number. With a null output it
// only counts, and since the tests come before that check, both passes give the same number.
uint32_t AddBoundaryHinges(S_CLOTH_BOUNDARY_HINGE* pOut, uint32_t dwPinned, const S_CLOTH_SHEET& sheet) {
  const S_CLOTH_NEIGHBOURS& nb = sheet.pNeighbours[dwPinned];
  const S_VECTOR4* pRest = sheet.pRestPositions;
  struct Pass {
    float fStiffness;
    int32_t nSide1, nSide2, nOut1, nOut2;
  };
  // The first pass bends along V with the side particles taken along U; the second exchanges the
  // directions.
  const Pass passes[2] = {
      {sheet.rec.fVBendStiffness * kClothStiffnessScale, nb.nPrevU, nb.nNextU, nb.nNextV, nb.nPrevV},
      {sheet.rec.fUBendStiffness * kClothStiffnessScale, nb.nPrevV, nb.nNextV, nb.nPrevU, nb.nNextU},
  };
  uint32_t dwCount = 0;
  for (const Pass& pass : passes) {
    if (!(pass.fStiffness > 0.0f)) continue;
    // The first candidate is preferred and the other serves when it is missing, so a pass makes at
    // most one hinge.
    const int32_t o = pass.nOut1 >= 0 ? pass.nOut1 : pass.nOut2;
    if (o < 0) continue;
    if (pass.nSide1 < 0 && pass.nSide2 < 0) continue;
    // A hinge towards another pinned particle could move nothing, because skinning places both
    // ends.
    if (static_cast<uint32_t>(o) < sheet.rec.dwPinnedCount) continue;
    // At a corner the pinned particle stands in for the missing side, which still gives a usable
    // tangent from the one side that exists.
    uint32_t a = pass.nSide1 >= 0 ? static_cast<uint32_t>(pass.nSide1) : dwPinned;
    uint32_t b = pass.nSide2 >= 0 ? static_cast<uint32_t>(pass.nSide2) : dwPinned;
    if (pOut != nullptr) {
      const S_VECTOR4 e = Sub(pRest[o], pRest[dwPinned]);
      const S_VECTOR4 t = Sub(pRest[b], pRest[a]);
      const float* pfN = sheet.pSkins[dwPinned].afNormal;
      const S_VECTOR4 n = {pfN[0], pfN[1], pfN[2], 0.0f};
      // Exchanging a and b reverses the tangent and with it the cross product. That makes the
      // hinge's normal agree with the skinned normal in the rest pose, so the force does not try
      // to turn the cloth over.
      if (Dot3(n, Cross3(e, t)) < 0.0f) {
        const uint32_t s = a;
        a = b;
        b = s;
      }
      const float fLen = Length3(e);
      S_CLOTH_BOUNDARY_HINGE& h = pOut[dwCount];
      h.wP = static_cast<uint16_t>(dwPinned);
      h.wO = static_cast<uint16_t>(o);
      h.wA = static_cast<uint16_t>(a);
      h.wB = static_cast<uint16_t>(b);
      h.fK = fLen > kMinRestLength ? pass.fStiffness / fLen : 0.0f;
      // Here one side is held by the skeleton, so critical damping for a single free particle
      // applies: 2·sqrt(k), or 10 for k = 25.
      h.fC = std::sqrt(4.0f * h.fK);
    }
    ++dwCount;
  }
  return dwCount;
}

// Called twice: with null outputs to size the arrays, then with real ones to fill them. The
// decisions depend on the sheet alone, so both calls reach the same counts. A stiffness that is
// not positive produces no elements of its kind.
S_CLOTH_ELEMENT_COUNTS ClothBuildElements(const S_CLOTH_SHEET& sheet, S_CLOTH_BEND_SPRING* pBend,
                                          S_CLOTH_CELL_SPRING* pCell, S_CLOTH_BOUNDARY_HINGE* pHinge) {
  S_CLOTH_ELEMENT_COUNTS c;
  const uint32_t dwA = sheet.rec.dwParticleCount;
  const uint32_t dwP = sheet.rec.dwPinnedCount;
  const float fU = sheet.rec.fUBendStiffness * kClothStiffnessScale;
  const float fV = sheet.rec.fVBendStiffness * kClothStiffnessScale;
  const float fCell = sheet.rec.fCellStiffness * kClothStiffnessScale;
  const bool bBuild = pBend != nullptr;
  // Starts after the pinned particles, so a bend spring has a free centre. Its outer particles may
  // still be pinned, which is how the bending reaches the skeleton.
  for (uint32_t i = dwP; i < dwA; ++i) {
    const S_CLOTH_NEIGHBOURS& nb = sheet.pNeighbours[i];
    // A bend spring needs a neighbour on both sides, so a particle at the end of a row gets none
    // in that direction.
    if (fU > 0.0f && nb.nPrevU >= 0 && nb.nNextU >= 0) {
      if (bBuild) InitBendSpring(&pBend[c.dwBend], nb.nPrevU, nb.nNextU, i, sheet.pRestPositions, fU);
      ++c.dwBend;
    }
    if (fV > 0.0f && nb.nPrevV >= 0 && nb.nNextV >= 0) {
      if (bBuild) InitBendSpring(&pBend[c.dwBend], nb.nPrevV, nb.nNextV, i, sheet.pRestPositions, fV);
      ++c.dwBend;
    }
    if (fCell > 0.0f) {
      const int32_t p3 = ClothFindCellCorner(i, sheet);
      if (p3 >= 0) {
        if (pCell != nullptr) {
          AddCellSpring(&pCell[c.dwCell], i, nb.nNextU, nb.nNextV, p3, sheet.pRestPositions, fCell);
        }
        ++c.dwCell;
      }
    }
  }
  if (sheet.rec.byBoundaryHinges != 0 && dwP > 0) {
    for (uint32_t p = 0; p < dwP; ++p) {
      // The running count is both the total and the offset of the next free entry, as one particle
      // may add zero, one or two hinges.
      c.dwHinge += AddBoundaryHinges(pHinge != nullptr ? pHinge + c.dwHinge : nullptr, p, sheet);
    }
  }
  return c;
}

void ClothBendSpringAccelerations(const S_CLOTH_BEND_SPRING* pSprings, uint32_t dwCount, S_VECTOR4* pAcc,
                                  const S_VECTOR4* pPositions, const S_VECTOR4* pVelocities) {
  for (uint32_t s = 0; s < dwCount; ++s) {
    const S_CLOTH_BEND_SPRING& sp = pSprings[s];
    const S_VECTOR4& xa = pPositions[sp.nA];
    const S_VECTOR4& xb = pPositions[sp.nB];
    const S_VECTOR4& xc = pPositions[sp.nCentre];
    const S_VECTOR4 d = Sub(xa, xb);
    // The small term keeps the division finite when both ends coincide; the direction is then zero
    // and no force results.
    const float fLen = std::sqrt(Dot3(d, d) + 1e-6f);
    const S_VECTOR4 n = Scale(d, 1.0f / fLen);
    // The target is the length of the path through the centre, which the end distance reaches when
    // the three particles lie in a line. With arms of 5 and 5 and ends 8 apart the spring pushes
    // with 2k. Using current arm lengths means that a straight but stretched row feels no bending
    // force.
    const float fR = Distance(xc, xa) + Distance(xc, xb);
    const float f = sp.fK * (fR - fLen) - sp.fC * Dot3(n, Sub(pVelocities[sp.nA], pVelocities[sp.nB]));
    // The two ends get opposite accelerations, so the pair gains no net momentum; the centre gets
    // none of its own.
    pAcc[sp.nA] = Add(pAcc[sp.nA], Scale(n, f));
    pAcc[sp.nB] = Sub(pAcc[sp.nB], Scale(n, f));
  }
}

void ClothCellSpringAccelerations(const S_CLOTH_CELL_SPRING* pSprings, uint32_t dwCount, S_VECTOR4* pAcc,
                                  const S_VECTOR4* pPositions, const S_VECTOR4* pVelocities) {
  for (uint32_t s = 0; s < dwCount; ++s) {
    const S_CLOTH_CELL_SPRING& sp = pSprings[s];
    const int16_t* p = sp.anP;
    const S_VECTOR4& x0 = pPositions[p[0]];
    const S_VECTOR4& x1 = pPositions[p[1]];
    const S_VECTOR4& x2 = pPositions[p[2]];
    const S_VECTOR4& x3 = pPositions[p[3]];
    const float s1 = Distance(x2, x0);
    const float s2 = Distance(x1, x0);
    const float s3 = Distance(x3, x1);
    const float s4 = Distance(x3, x2);
    // The target diagonals grow with the current edges, so an evenly enlarged cell feels no shear
    // force. A unit square gives 0.5·(2·0.707 + 2·0.707), about 1.414, which is its diagonal.
    const float r03 = 0.5f * ((s1 + s2) * sp.afF[0] + (s3 + s4) * sp.afF[3]);
    const float r12 = 0.5f * ((s2 + s3) * sp.afF[1] + (s1 + s4) * sp.afF[2]);
    const auto pair = [&](int i, int j, float fTarget) {
      const S_VECTOR4 d = Sub(pPositions[p[i]], pPositions[p[j]]);
      const float fLen = std::sqrt(Dot3(d, d) + 1e-6f);
      const S_VECTOR4 n = Scale(d, 1.0f / fLen);
      // A diagonal shorter than its target gives a positive force that drives the corners apart.
      // The damping looks just at the speed along the diagonal.
      const float f = sp.fK * (fTarget - fLen) - sp.fC * Dot3(n, Sub(pVelocities[p[i]], pVelocities[p[j]]));
      pAcc[p[i]] = Add(pAcc[p[i]], Scale(n, f));
      pAcc[p[j]] = Sub(pAcc[p[j]], Scale(n, f));
    };
    pair(0, 3, r03);
    pair(1, 2, r12);
  }
}

void ClothBoundaryHingeAccelerations(const S_CLOTH_BOUNDARY_HINGE* pHinges, uint32_t dwCount, S_VECTOR4* pAcc,
                                     const S_VECTOR4* pPositions, const S_VECTOR4* pVelocities,
                                     const S_VECTOR4* pNormals) {
  for (uint32_t s = 0; s < dwCount; ++s) {
    const S_CLOTH_BOUNDARY_HINGE& h = pHinges[s];
    const S_VECTOR4& N = pNormals[h.wP];
    const S_VECTOR4 e = Sub(pPositions[h.wO], pPositions[h.wP]);
    const S_VECTOR4 t = Sub(pPositions[h.wB], pPositions[h.wA]);
    const S_VECTOR4 et = Cross3(e, t);
    // The unit normal of the cloth next to the pinned particle, to be turned towards the skinned
    // normal N. The small term covers a flattened triangle without area.
    const S_VECTOR4 m = Scale(et, 1.0f / std::sqrt(Dot3(et, et) + 1e-6f));
    // The cross product alone would weaken beyond a right angle. Dividing by sqrt(1 + cos θ) makes
    // the force grow with sin(θ/2) instead: 1 at 90 degrees and close to 1.41 near a full fold,
    // where the small term keeps the division finite.
    const float fS = h.fK / std::sqrt(std::fabs(1.0f + Dot3(m, N)) + 1e-6f);
    // The double cross product is perpendicular to e, so the force turns the edge without
    // stretching it. The damping acts on the whole relative velocity, not just its turning part.
    S_VECTOR4 f = Sub(Scale(Cross3(Cross3(m, N), e), fS), Scale(Sub(pVelocities[h.wO], pVelocities[h.wP]), h.fC));
    f.w = 0.0f;
    pAcc[h.wP] = Sub(pAcc[h.wP], f);
    pAcc[h.wO] = Add(pAcc[h.wO], f);
  }
}

// --- strips -----------------------------------------------------------------------------------------

size_t ClothStripBytes(const S_CLOTH_SHEET& sheet, bool bAlongV, uint32_t* pdwLongest) {
  // Must match what ClothBuildStrips writes for the same direction. A strip without links still
  // takes a header.
  uint32_t dwCount = 0;
  const uint32_t* pdwStarts = StripStarts(sheet, bAlongV, &dwCount);
  size_t nBytes = 0;
  for (uint32_t s = 0; s < dwCount; ++s) {
    const uint32_t dwLinks = CountLinks(sheet, pdwStarts[s], bAlongV);
    nBytes += sizeof(S_CLOTH_STRIP) + size_t{dwLinks} * sizeof(S_CLOTH_STRIP_LINK);
    // Raises the caller's maximum and does not clear it, so one variable can collect both
    // directions.
    if (pdwLongest != nullptr && dwLinks > *pdwLongest) *pdwLongest = dwLinks;
  }
  return nBytes;
}

// Writes the strips back to back, each a header followed by its links, and returns the address
// behind the last one for the next direction. The output needs the room that ClothStripBytes
// reports.
S_CLOTH_STRIP* ClothBuildStrips(S_CLOTH_STRIP* pOut, const S_CLOTH_SHEET& sheet, bool bAlongV) {
  uint32_t dwCount = 0;
  const uint32_t* pdwStarts = StripStarts(sheet, bAlongV, &dwCount);
  const uint32_t dwP = sheet.rec.dwPinnedCount;
  for (uint32_t s = 0; s < dwCount; ++s) {
    const uint32_t dwStart = pdwStarts[s];
    const uint32_t dwLinks = CountLinks(sheet, dwStart, bAlongV);
    S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pOut);
    uint32_t i = dwStart;
    for (uint32_t k = 0; k < dwLinks; ++k) {
      const S_CLOTH_NEIGHBOURS& nb = sheet.pNeighbours[i];
      // Rest length and first particle are final here; direction, stretch and coupling stay zero
      // until the strip is measured.
      pLinks[k] = S_CLOTH_STRIP_LINK{{0, 0, 0, 0}, 0.0f, RestAlong(nb, bAlongV), 0.0f, i};
      i = static_cast<uint32_t>(NextAlong(nb, bAlongV));
    }
    // Has to be stored before ClothNextStrip is called, since the distance to the next header
    // depends on the number of links.
    pOut->dwLinkCount = dwLinks;
    pOut->dwEnd = i;
    // Pinned particles have the lowest indices, so comparing with the pinned count is enough to
    // tell a fixed end.
    pOut->dwFlags = (dwStart < dwP ? S_CLOTH_STRIP::kFirstFixed : 0u) | (i < dwP ? S_CLOTH_STRIP::kEndFixed : 0u);
    pOut->dwSpare = 0;
    pOut = ClothNextStrip(pOut);
  }
  return pOut;
}

// Stores direction, signed stretch and coupling for the positions given. The projections and the
// clamp work from these values, so they hold until the particles move again.
void ClothStripMeasure(S_CLOTH_STRIP* pStrip, const S_VECTOR4* pPositions) {
  const uint32_t N = pStrip->dwLinkCount;
  S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pStrip);
  for (uint32_t k = 0; k < N; ++k) {
    S_CLOTH_STRIP_LINK& link = pLinks[k];
    S_VECTOR4 d = Sub(pPositions[LinkNext(pStrip, k)], pPositions[link.dwFirst]);
    d.w = 0.0f;
    const float q = Dot3(d, d);
    float fLen = q;
    // Below about 0.001 cm the difference is left unscaled. Its direction is then almost zero, so
    // such a link passes on next to no correction instead of a huge one.
    if (q > 1e-6f) {
      fLen = std::sqrt(q);
      d = Scale(d, 1.0f / fLen);
    }
    link.vDirection = d;
    // Positive when the link is too long, negative when too short: rest 5 and length 5.2 give 0.2.
    // Both signs are corrected, so links resist compression too.
    link.fStretch = fLen - link.fRest;
    link.fCoupling = 0.0f;
    // The link before can be completed now that this direction is known. The value is -1 for a
    // straight continuation and 0 at a right angle; the last link keeps 0.
    if (k > 0) pLinks[k - 1].fCoupling = -Dot3(pLinks[k - 1].vDirection, d);
  }
}

void ClothStripProjectPositions(const S_CLOTH_STRIP* pStrip, S_VECTOR4* pPositions, S_CLOTH_TRIDIAGONAL_ROW* pRows) {
  const uint32_t N = pStrip->dwLinkCount;
  if (N == 0) return;
  const S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pStrip);
  if (N == 1) {
    ApplySingle(pStrip, pLinks[0].fStretch, pPositions);
    return;
  }
  FillRows(pStrip, pRows);
  // Two free links in a line with stretches 0.3 and 0 give λ = 0.2 and 0.1. The particles move by
  // +0.2, -0.1 and -0.1, which shortens the first link by 0.3 and keeps the second as it is.
  for (uint32_t k = 0; k < N; ++k) pRows[k].fRhs = pLinks[k].fStretch;
  SolveTridiagonal(pRows, N);
  ApplyLambdas(pStrip, pRows, pPositions);
}

void ClothStripProjectVelocities(const S_CLOTH_STRIP* pStrip, S_VECTOR4* pVelocities, S_CLOTH_TRIDIAGONAL_ROW* pRows) {
  const uint32_t N = pStrip->dwLinkCount;
  if (N == 0) return;
  const S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pStrip);
  // The speed at which a link lengthens, along the direction from the last measurement; removing
  // it stops the strip from stretching further in the next sub-step.
  const auto relative = [&](uint32_t k) {
    return Dot3(pLinks[k].vDirection, Sub(pVelocities[LinkNext(pStrip, k)], pVelocities[pLinks[k].dwFirst]));
  };
  if (N == 1) {
    ApplySingle(pStrip, relative(0), pVelocities);
    return;
  }
  // The elimination overwrites the rows, so they are filled anew although the position projection
  // used the same buffer.
  FillRows(pStrip, pRows);
  for (uint32_t k = 0; k < N; ++k) pRows[k].fRhs = relative(k);
  SolveTridiagonal(pRows, N);
  ApplyLambdas(pStrip, pRows, pVelocities);
}

void ClothStripClampStretch(S_CLOTH_STRIP* pStrip, S_VECTOR4* pPositions, float fStretchLimit) {
  const uint32_t N = pStrip->dwLinkCount;
  S_CLOTH_STRIP_LINK* pLinks = ClothStripLinks(pStrip);
  const bool bEndFixed = (pStrip->dwFlags & S_CLOTH_STRIP::kEndFixed) != 0;
  bool bClamped = false;
  for (uint32_t k = 0; k < N; ++k) {
    S_CLOTH_STRIP_LINK& link = pLinks[k];
    const uint32_t dwNext = LinkNext(pStrip, k);
    S_VECTOR4& x0 = pPositions[link.dwFirst];
    S_VECTOR4& x1 = pPositions[dwNext];
    x0.w = 1.0f;
    // With a limit of 0.1, a link of rest length 10 may stretch by 1. Once one link is cut back
    // its second particle has moved, so the links after it are placed again from there, each at
    // its rest length and measured direction.
    if (bClamped || link.fStretch > link.fRest * fStretchLimit) {
      bClamped = true;
      link.fStretch = 0.0f;
      // A pinned end follows the skeleton; the clamp never drags it.
      if (!(bEndFixed && k + 1 == N)) x1 = Add(x0, Scale(link.vDirection, link.fRest));
    }
    x1.w = 1.0f;
  }
}

// Solves the system in place in time proportional to the number of rows. The results replace fRhs,
// and fSuper is overwritten along the way.
void SolveTridiagonal(S_CLOTH_TRIDIAGONAL_ROW* pRows, uint32_t dwCount) {
  if (dwCount == 0) return;
  // Forward elimination: each row divided by its pivot. A pivot that is (nearly) zero
  // leaves its unknown at 0 instead of spreading infinities through the strip.
  constexpr float kMinPivot = 1e-6f;
  for (uint32_t k = 0; k < dwCount; ++k) {
    S_CLOTH_TRIDIAGONAL_ROW& r = pRows[k];
    float fPivot = r.fDiag;
    float fRhs = r.fRhs;
    if (k > 0) {
      // With rows (2, -1) and (-1, 2) and right-hand sides 0.3 and 0, the first row becomes -0.5
      // and 0.15. The second then has pivot 1.5 and result 0.1.
      fPivot -= r.fSub * pRows[k - 1].fSuper;
      fRhs -= r.fSub * pRows[k - 1].fRhs;
    }
    // A straight strip of two links with both ends pinned gets here: diagonals of 1 and couplings
    // of -1 leave a second pivot of 0. The negated test also catches a NaN pivot.
    if (!(std::fabs(fPivot) >= kMinPivot) || !std::isfinite(fRhs)) {
      // A zero here also cuts the tie to the following unknown in the back substitution.
      r.fSuper = 0.0f;
      r.fRhs = 0.0f;
      continue;
    }
    r.fSuper /= fPivot;
    r.fRhs = fRhs / fPivot;
  }
  // Starts at the second-last row, as the last one is already solved, and does nothing for a
  // single row. In the example above it gives 0.15 + 0.5·0.1 = 0.2.
  for (uint32_t k = dwCount - 1; k-- > 0;) pRows[k].fRhs -= pRows[k].fSuper * pRows[k + 1].fRhs;
}

}  // namespace zeb2
