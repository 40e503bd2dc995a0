// Rigid debris boxes: each thrown debris model flies as a box with mass, inertia and an
// orientation quaternion, falls under gravity, feels air drag, bounces on the near
// ground with friction and comes to rest. Physics runs in its own units: world
// positions and sizes are scaled by 0.01 on creation and by 100 when read back.
// Main thread only; no allocation.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_RIGID_PIECE {
  float fMass;  // 1000 x the box volume
  S_MATRIX44 mInertia;          // body space, diagonal
  S_MATRIX44 mWorldInvInertia;  // inverse inertia rotated into world space
  S_MATRIX44 mInvInertia;       // body space
  S_VECTOR4 vCentre;            // physics units
  S_VECTOR4 vVelocity;
  S_VECTOR4 vWorldSpin;
  S_VECTOR4 vLocalVelocity;
  S_VECTOR4 vSpinAccel;  // body space
  S_VECTOR4 vSpin;       // body space
  S_VECTOR4 vAngles;     // kept in step with the orientation
  S_VECTOR4 vLoad;       // last drag and gravity, world space
  S_VECTOR4 vTorque;     // last body torque
  S_QUATERNION qOrientation;
  S_QUATERNION qConjugate;
  float fSpeed;   // |velocity| after the last integration
  float fRadius;  // half the longest box edge
  S_VECTOR4 avLocalCorners[8];
  S_VECTOR4 avWorldCorners[8];
  uint8_t byResting;  // the frame loop skips a resting piece
  float fAge;         // seconds since creation
};

namespace rigid_piece {
inline constexpr float kWorldToPhysics = 0.01f;
inline constexpr float kPhysicsToWorld = 100.0f;
inline constexpr float kDensity = 1000.0f;
inline constexpr float kMinEdge = 0.1f;
inline constexpr float kRestitution = -1.01f;
inline constexpr float kFrictionLimit = 0.5f;
inline constexpr float kAirDensity = 1.225f;
inline constexpr float kLinearDrag = 5.0f;
inline constexpr float kAngularDrag = 1200.0f;
inline constexpr float kGravity = 9.80665f;
inline constexpr float kTorqueLimit = 100.0f;
inline constexpr float kRestSpeed = 0.1f;
inline constexpr float kRestHeight = 1.0f;
inline constexpr float kTimeStep = 1.0f / 60.0f;
inline constexpr float kLifetime = 2.0f;
}  // namespace rigid_piece

// Impulse outcomes of one contact point.
enum : int32_t { kRigidSeparatingFast = 0, kRigidSeparatingSlow = 1, kRigidImpulseApplied = 2 };

// Sets a piece up, awake and aged 0, from a world position, a world box, a velocity
// (physics units per second) and x, y, z angles.
void RigidPieceInit(S_RIGID_PIECE* pPiece, const S_VECTOR4& vPosition, const S_VECTOR4& vBoxMin,
                    const S_VECTOR4& vBoxMax, const S_VECTOR4& vVelocity, const S_VECTOR4& vAngles);
// World corners from the local corners, the orientation and the centre.
void RigidPieceUpdateCorners(S_RIGID_PIECE* pPiece);
// The ground contact step against the near ground (one ground query, at corner 0).
// Nothing happens without a near ground or when the query fails.
void RigidPieceContact(S_RIGID_PIECE* pPiece);
// The same against a given ground height (physics units) and unit normal.
void RigidPieceContactPlane(S_RIGID_PIECE* pPiece, float fGround, const S_VECTOR4& vNormal);
// Resolves one contact point p against normal n.
int32_t RigidPieceImpulse(S_RIGID_PIECE* pPiece, const S_VECTOR4& vPoint, const S_VECTOR4& vNormal);
// Drag and gravity into the load, angular drag into the torque (each component limited
// to +-100).
void RigidPieceLoads(S_RIGID_PIECE* pPiece);
// One integration step of dt seconds.
void RigidPieceIntegrate(S_RIGID_PIECE* pPiece, float fDt);
// One frame of an awake piece: corners, contact, integration with the frame step.
void RigidPieceStep(S_RIGID_PIECE* pPiece);
