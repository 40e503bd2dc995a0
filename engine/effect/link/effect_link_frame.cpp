// Link frames: binding to the container's linked objects and the seven ways of making
// the current matrix.
#include "engine/effect/link/effect_link_frame.h"

#include <cmath>

#include "engine/effect/objects/effect_container.h"
#include "engine/scene/model_attachment.h"

namespace zeb2 {
namespace effect_link_frame_detail {

// Builds a frame's matrix from one or two linked objects. Bind fetches the objects, Update picks a
// matrix by kind, and both Update and SetMatrix end in Finish, which derives the velocity and the
// inverse. Matrices hold their axes in rows 0 to 2 and the position in row 3. A case that cannot
// form a direction leaves the previous matrix standing.
constexpr float kShortSquared = 1.1920929e-05f;
// Compared with 1 minus the cosine, so it covers angles within about 2.8 degrees of parallel or
// opposite.
constexpr float kParallel = 0.0011920929f;

S_MATRIX44 LinkIdentity() {
  S_MATRIX44 m{};
  m.m[0] = m.m[5] = m.m[10] = m.m[15] = 1.0f;
  return m;
}

// The node matrix of a linked object; the identity without an object or for a node the
// object keeps no matrix for.
S_MATRIX44 LinkNodeMatrix(const void* pObject, uint32_t dwNode) {
  if (!pObject) return LinkIdentity();
  const S_MATRIX44* p = static_cast<const IModelAttachment*>(pObject)->GetNodeMatrixPointer(dwNode);
  return p ? *p : LinkIdentity();
}

S_VECTOR4 LinkRow(const S_MATRIX44& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2], m.m[4 * r + 3]}; }
void LinkSetRow(S_MATRIX44* m, int r, const S_VECTOR4& v) {
  m->m[4 * r] = v.x;
  m->m[4 * r + 1] = v.y;
  m->m[4 * r + 2] = v.z;
  m->m[4 * r + 3] = v.w;
}
float LinkLength(const S_VECTOR4& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
// w is kept unscaled, so scaling a row leaves its fourth element alone.
S_VECTOR4 LinkScale(const S_VECTOR4& v, float s) { return {v.x * s, v.y * s, v.z * s, v.w}; }
S_VECTOR4 LinkCross(const S_VECTOR4& a, const S_VECTOR4& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f};
}
float LinkDot(const S_VECTOR4& a, const S_VECTOR4& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Rows 0 to 2 divided by their lengths (a zero row stays as it is).
S_MATRIX44 LinkNormalised(S_MATRIX44 m) {
  for (int r = 0; r < 3; ++r) {
    const float f = LinkLength(LinkRow(m, r));
    if (f > 0.0f) LinkSetRow(&m, r, LinkScale(LinkRow(m, r), 1.0f / f));
  }
  return m;
}

}  // namespace effect_link_frame_detail

using namespace effect_link_frame_detail;

bool S_EFFECT_LINK_FRAME::Bind(const CEffectContainer* pContainer) {
  const void* pA = pContainer && nLinkA >= 0 ? pContainer->GetLinkedObject(static_cast<uint32_t>(nLinkA)) : nullptr;
  const void* pB = pContainer && nLinkB >= 0 ? pContainer->GetLinkedObject(static_cast<uint32_t>(nLinkB)) : nullptr;
  // Only the objects are compared; a changed node index alone does not cause an update here.
  if (pA == GetObjectA() && pB == GetObjectB()) return false;
  SetObjects(pA, pB);
  // A step of 0 gives a zero velocity, so the jump to a new object does not count as motion.
  Update(0.0f);
  return true;
}

void S_EFFECT_LINK_FRAME::Finish(const S_MATRIX44& matNew, float fDt) {
  if (fDt > 0.0f) {
    S_MATRIX44 d;
    // Must run while matInverse still belongs to the previous matrix, hence the assignments at the
    // end. Moving from the identity by 2 along x in 0.5 seconds gives a velocity translation of 4.
    Matrix44Multiply(&d, &matInverse, &matNew);  // the new matrix acts first
    d.m[0] -= 1.0f;
    d.m[5] -= 1.0f;
    d.m[10] -= 1.0f;
    d.m[15] -= 1.0f;
    for (float& f : d.m) f /= fDt;
    matVelocity = d;
  } else {
    matVelocity = S_MATRIX44{};
  }
  matCurrent = matNew;
  Matrix44InverseAffine(&matInverse, &matCurrent);
}

void S_EFFECT_LINK_FRAME::Update(float fDt) {
  const void* pA = GetObjectA();
  const void* pB = GetObjectB();
  const bool bDistinct = pA && (pA != pB || dwNodeA != dwNodeB);
  // Starting from the current matrix is what lets the early breaks below hold the frame still.
  S_MATRIX44 m = matCurrent;
  switch (dwKind) {
    case 0:
      m = LinkNodeMatrix(pA, dwNodeA);
      break;
    case 1:
    case 5: {
      m = LinkNodeMatrix(pB, dwNodeB);
      if (dwKind == 5) m = LinkNormalised(m);
      // Orientation comes from B and position from A. Without an A, or when both name the same
      // node, B's own position stays.
      if (bDistinct) LinkSetRow(&m, 3, LinkRow(LinkNodeMatrix(pA, dwNodeA), 3));
      break;
    }
    case 2:
    case 3: {
      const S_MATRIX44 a = LinkNodeMatrix(pA, dwNodeA);
      if (!pB || (pA == pB && dwNodeA == dwNodeB)) {
        m = a;
        break;
      }
      const S_VECTOR4 b = LinkRow(LinkNodeMatrix(pB, dwNodeB), 3);
      const S_VECTOR4 pos = LinkRow(a, 3);
      S_VECTOR4 d{b.x - pos.x, b.y - pos.y, b.z - pos.z, 0.0f};
      const float fSquared = LinkDot(d, d);
      const float fY = LinkLength(LinkRow(a, 1));
      if (dwKind == 2) {
        if (fSquared < kShortSquared) {
          fDistance = fSquared;
          break;
        }
        fDistance = std::sqrt(fSquared);
        // A y row of zero length has no direction to turn: the matrix stays.
        if (!(fY > 0.0f)) break;
        d = LinkScale(d, 1.0f / fDistance);
        const S_VECTOR4 y = LinkScale(LinkRow(a, 1), 1.0f / fY);
        const float c = LinkDot(y, d);
        // Here the cross product is too short to give a steady axis. The test also keeps 1 - c * c
        // positive for the square root below.
        if (1.0f - c < kParallel || 1.0f + c < kParallel) break;
        S_VECTOR4 axis = LinkCross(y, d);
        axis = LinkScale(axis, 1.0f / LinkLength(axis));
        S_MATRIX44 r;
        MatrixFromAxisAngle(&r, &axis, std::sqrt(1.0f - c * c), c);
        // Turns all three axes of A by the rotation that brings its y axis onto the direction to
        // B, so their lengths survive.
        for (int i = 0; i < 3; ++i) {
          const S_VECTOR4 row = LinkRow(a, i);
          S_VECTOR4 turned;
          Vec4TransformNormal(&turned, &r, &row);
          LinkSetRow(&m, i, turned);
        }
        LinkSetRow(&m, 3, pos);
      } else {
        if (fSquared < kShortSquared) {
          fDistance = LinkDot(d, LinkRow(matCurrent, 2));
          break;
        }
        if (!(fY > 0.0f)) break;
        const S_VECTOR4 y = LinkScale(LinkRow(a, 1), 1.0f / fY);
        S_VECTOR4 x = LinkCross(y, d);
        const float fX = LinkLength(x);
        if (!(fX > 0.0f)) break;
        x = LinkScale(x, 1.0f / fX);
        // Keeps A's y axis and points z along the part of d at right angles to it. With y (0, 1,
        // 0) and d (0, 3, 4), x becomes (1, 0, 0) and z (0, 0, 1).
        const S_VECTOR4 z = LinkCross(x, y);
        const S_VECTOR4 sz = LinkScale(z, LinkLength(LinkRow(a, 2)));
        LinkSetRow(&m, 0, LinkScale(x, LinkLength(LinkRow(a, 0))));
        LinkSetRow(&m, 1, LinkScale(y, fY));
        LinkSetRow(&m, 2, sz);
        m.m[3] = m.m[7] = m.m[11] = 0.0f;
        LinkSetRow(&m, 3, pos);
        // Measured along the scaled z row: in that example 4 for a row length of 1, and 8 for 2.
        fDistance = LinkDot(d, sz);
      }
      break;
    }
    case 4:
      m = LinkNormalised(LinkNodeMatrix(pA, dwNodeA));
      break;
    case 6:
      // The matrix is read through the stored pointer at each update, so it must outlive the
      // frame's use of it.
      if (pA) m = *static_cast<const S_MATRIX44*>(pA);
      break;
    default:
      break;
  }
  Finish(m, fDt);
}

void S_EFFECT_LINK_FRAME::SetMatrix(const S_MATRIX44* pMatrix, float fDt) {
  // The copy keeps the value intact even if pMatrix points into this frame, which Finish
  // overwrites.
  const S_MATRIX44 m = *pMatrix;
  if (GetObjectA() && fDt > 0.0f) {
    Finish(m, fDt);
    return;
  }
  SetObjects(pMatrix, GetObjectB());
  Finish(m, 0.0f);
}

}  // namespace zeb2
