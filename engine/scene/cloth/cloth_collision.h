// Collision of cloth particles with the shapes bound to a simulation: ellipsoids
// (type 0), cylinders (type 1) and half-spaces (type 3), each the unit shape of its type
// under a 4 × 4 matrix relative to its node. Each frame the bound shapes are prepared
// for the frame's sub-steps (their pose moves in equal steps from last frame's to this
// frame's), every particle's move in a sub-step is swept against the moving shape, and
// the first contact turns into an end position on the surface and a move that glides
// along it. A reset pushes particles out of the shapes instead.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace zeb2 {

class CClothBaseObject;
struct S_CLOTH_INPUT;

enum : uint32_t {
  kClothShapeEllipsoid = 0,
  kClothShapeCylinder = 1,
  kClothShapeHalfSpace = 3,
};

// One binding's shape over the sub-steps of a frame (scratch, rebuilt every frame).
struct S_CLOTH_PREPARED_SHAPE {
  uint32_t dwRemaining;  // sub-steps not yet advanced
  uint32_t dwHalf;       // which pose is the current one
  uint32_t dwType;
  float fEnable;         // -1: inactive binding, skipped
  S_MATRIX44 aPose[2];   // the pose at the start and at the end of the current sub-step
  S_MATRIX44 aInverse[2];
  S_MATRIX44 normalMatrix;  // of the current pose: transpose of its inverse's 3 × 3
  S_MATRIX44 finalPose;     // this frame's pose
  S_MATRIX44 stepRotation;
  S_VECTOR4 vStepTranslation;
};
static_assert(sizeof(S_CLOTH_PREPARED_SHAPE) == 480);

// One particle's contact in a sub-step. A point with w != 0 means a contact exists.
struct S_CLOTH_CONTACT {
  S_VECTOR4 vPoint;
  S_VECTOR4 vNormal;  // w: the contact time in the sub-step
  S_VECTOR4 vMove;    // D: the move after the contact
};
static_assert(sizeof(S_CLOTH_CONTACT) == 48);

// One prepared shape per binding of the object for n sub-steps; the bindings' shape
// matrices become this frame's poses. The caller holds the object's lock and passes the
// binding count it read under it.
void PrepareCollisionShapes(CClothBaseObject* pObject, uint32_t dwCount, S_CLOTH_PREPARED_SHAPE* pPrepared,
                            float fFrameTime, uint32_t dwSubSteps, const S_CLOTH_INPUT* pInput);
// Moves a prepared shape to the pose at the end of its next sub-step.
void AdvanceCollisionShape(S_CLOTH_PREPARED_SHAPE* pShape);

// One sub-step for particles first to last - 1: every enabled shape is advanced and
// every particle's move from pStart to pEnd swept against it. A particle with a contact
// gets start := point - D and end := point, so the velocity update gives it D / h.
void CollideParticles(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pStart, S_VECTOR4* pEnd, uint32_t dwShapeCount,
                      S_CLOTH_PREPARED_SHAPE* pPrepared, float fGlide, S_CLOTH_CONTACT* pContacts);
// The swept test of one move against one prepared shape (no advance), updating the
// contact when this shape gives the earlier or deeper one. Types without a test give
// nothing.
void CollidePoint(const S_CLOTH_PREPARED_SHAPE& shape, const S_VECTOR4& p0, const S_VECTOR4& p1, float fGlide,
                  S_CLOTH_CONTACT* pContact);
// Static depenetration: each position inside a shape is moved along its direction to
// the surface.
void PushOutParticles(uint32_t dwFirst, uint32_t dwLast, S_VECTOR4* pPositions, const S_VECTOR4* pDirections,
                      uint32_t dwShapeCount, const S_CLOTH_PREPARED_SHAPE* pPrepared);

}  // namespace zeb2
