// Geometry the shadow mappers share: convex view volumes (a box or a frustum with
// eight corners and six planes), the points where two volumes intersect, axis-aligned
// bounds, the tangent extents of a perspective frustum and the matrices built from
// them. Nothing here allocates or keeps state between calls.
//
// Vectors are four floats; points have w = 1, directions w = 0. "First A, then B"
// means a row vector transformed by A and then by B.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

// The largest and smallest value of the shadow code; empty bounds start from them.
inline constexpr float kShadowHuge = 3.3e33f;

// The bound of one shadow receiver or caster as the game hands it in.
struct S_BOUND_BOX {
  S_VECTOR4 vMin;
  S_VECTOR4 vMax;
  const S_MATRIX44* pMatrix;  // the object's world matrix; null: the box is in world space
};

// A convex volume. Corner index bits: for a box bit 0 max z, bit 1 max y, bit 2 max
// x; for a frustum bit 0 far, bit 1 upper, bit 2 right. Plane 2k holds the four
// corners whose bit (2 - k) is 0, plane 2k + 1 those whose bit is 1. Planes have
// inward normals: p is inside when a*x + b*y + c*z + d*w >= 0.
class CViewVolume {
 public:
  static constexpr uint32_t kAllPlanes = 63;
  static constexpr uint32_t kAllEdges = 4095;
  static constexpr uint32_t kAllCorners = 255;

  // Builders fill corners and planes and leave the masks alone.
  void SetBox(const S_VECTOR4& vMin, const S_VECTOR4& vMax);
  // The box vMin..vMax of an object space placed by m (rows 0 to 2 its axes).
  void SetOrientedBox(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& m);
  // The frustum of an eye frame.
  void SetFrustum(const S_VECTOR4& vPosition, const S_VECTOR4& vForward, const S_VECTOR4& vUp,
                  const S_VECTOR4& vRight, float fNear, float fFar, float fTanH, float fTanV);
  // A box, then its corners taken by mCorners (divided by w when w is not 0) and its
  // planes by mPlanes (rescaled to unit normals when the normal is not zero).
  void SetTransformedBox(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& mCorners,
                         const S_MATRIX44& mPlanes);
  // Stores the plane mask and derives the corner and edge masks: a missing plane
  // leaves the volume open on that side.
  void SetPlaneMask(uint32_t dwMask);
  // The three masks back to "everything takes part".
  void ResetMasks() {
    m_dwPlaneMask = kAllPlanes;
    m_dwEdgeMask = kAllEdges;
    m_dwCornerMask = kAllCorners;
  }

  S_VECTOR4 m_avCorner[8];
  S_VECTOR4 m_avPlane[6];
  uint32_t m_dwPlaneMask = kAllPlanes;
  uint32_t m_dwEdgeMask = kAllEdges;
  uint32_t m_dwCornerMask = kAllCorners;
};

// Corner pairs of the twelve edges, the four corners of each face by plane, and the
// plane pair each edge lies on.
extern const uint8_t kVolumeEdgeCorners[12][2];
extern const uint8_t kVolumeFaceCorners[6][4];
extern const uint8_t kVolumeEdgePlanes[12][2];

// The vertices of the intersection of two volumes (repeats possible; at most 24).
class CVolumeClipPoints {
 public:
  static constexpr uint32_t kMaxPoints = 24;

  void Intersect(const CViewVolume& a, const CViewVolume& b);

  S_VECTOR4 m_avPoint[kMaxPoints];
  uint32_t m_dwCount = 0;
};

// The oriented box of a bound under first the bound's world matrix, then pMatrix
// (either may be null).
void BuildBoundVolume(CViewVolume* pVolume, const S_BOUND_BOX& bound, const S_MATRIX44* pMatrix);

// An axis-aligned bound; w stays 1. Empty: min 3.3e33, max -3.3e33.
struct S_AABB {
  S_VECTOR4 vMin;
  S_VECTOR4 vMax;

  void SetEmpty();
  bool IsEmpty() const { return vMin.x > vMax.x || vMin.y > vMax.y || vMin.z > vMax.z; }
  // This = the overlap of a and b (component-wise max of minima, min of maxima).
  void Intersect(const S_AABB& a, const S_AABB& b);
  void Merge(const S_AABB& other);
  void AddPoint(const S_VECTOR4& p);
  void AddPoints(const S_VECTOR4* pPoints, uint32_t dwCount);
  void AddTransformedPoints(const S_VECTOR4* pPoints, uint32_t dwCount, const S_MATRIX44& m);
  // Each transformed point divided by its w when w is not 0.
  void AddProjectedPoints(const S_VECTOR4* pPoints, uint32_t dwCount, const S_MATRIX44& m);
  // Two corners without a matrix, the eight oriented corners with one.
  void AddBound(const S_BOUND_BOX& bound);
  // Empty, then the eight corners of the bound under its matrix, then pMatrix.
  void SetFromBound(const S_BOUND_BOX& bound, const S_MATRIX44* pMatrix);
  // Min raised to (-1, -0.5, 0), max lowered to (1, 0.5, 2); z left alone with bKeepDepth.
  void ClampToUnitCube(bool bKeepDepth);
  // The eight corners, indexed as a box volume's.
  void GetCorners(S_VECTOR4 aCorners[8]) const;
};

// Half-angle tangents and depth range of a perspective frustum. Empty: tangents 0,
// near 3.3e33, far -3.3e33.
struct S_FRUSTUM_EXTENTS {
  float fTanH;
  float fTanV;
  float fNear;
  float fFar;

  void SetEmpty();
  // Widens the tangents to the point (when z is not 0) and the depth range to z.
  void AddPoint(const S_VECTOR4& p);
  void AddTransformedPoints(const S_VECTOR4* pPoints, uint32_t dwCount, const S_MATRIX44& m);
  // The eight oriented corners of vMin..vMax under m.
  void AddBoxCorners(const S_VECTOR4& vMin, const S_VECTOR4& vMax, const S_MATRIX44& m);
  // This = smaller tangents, larger near, smaller far of a and b.
  void Intersect(const S_FRUSTUM_EXTENTS& a, const S_FRUSTUM_EXTENTS& b);
  // (+-tanH*d, +-tanV*d, d, 1) for d = near, then far; x sign changing fastest.
  void Corners(S_VECTOR4 aOut[8]) const;
  // Left-handed perspective projection with depth 0 at near and 1 at far.
  void Perspective(S_MATRIX44* pOut, float fAspect) const;
  // The same with its third column divided by far.
  void PerspectiveDepthScaled(S_MATRIX44* pOut, float fAspect) const;
};

// Rows: normalise(up x direction), normalise(direction x row 0), direction, position:
// places an object whose z axis looks along direction.
S_MATRIX44* BuildFrameMatrix(S_MATRIX44* pOut, const S_VECTOR4& vDirection, const S_VECTOR4& vUp,
                             const S_VECTOR4& vPosition);
// The rigid inverse of the frame matrix: a left-handed view matrix.
S_MATRIX44* BuildLookAtMatrix(S_MATRIX44* pOut, const S_VECTOR4& vDirection, const S_VECTOR4& vUp,
                              const S_VECTOR4& vPosition);
// Orthographic projection of depth near..far to 0..1; nothing written when a half
// size is 0; far = near is taken as a depth range of 0.01.
S_MATRIX44* BuildOrthoProjection(S_MATRIX44* pOut, float fHalfWidth, float fHalfHeight, float fNear, float fFar);
// The inverse of a matrix of S_FRUSTUM_EXTENTS::Perspective's form.
S_MATRIX44* InvertPerspective(S_MATRIX44* pOut, const S_MATRIX44& p);
// How much shadow-map area a light-space bound (y along the light) takes under P; a
// smaller value is a tighter map.
float ProjectedAreaMeasure(const S_AABB& bound, const S_MATRIX44& p);

}  // namespace zeb2
