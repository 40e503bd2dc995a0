// The moving frame of the stage's carriers: the four ships and the large vessel that
// the gimmick manager sails, and the boats that actors launch and steer. Each moves
// one placed stage object by a per-frame velocity and angular velocity and keeps the
// previous frame's pose, so that whatever stands on it can be carried along. Main
// thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

struct S_COLL_PIECE;

class CShipBase {
 public:
  CShipBase() { Reset(); }
  virtual ~CShipBase() = default;

  // Every pose field back to its initial value; the object and the mode stay.
  void Reset();

  void GetMotion(S_VECTOR4* pVelocity, S_VECTOR4* pAngularVelocity) const;
  void SetMotion(const S_VECTOR4& vAngularVelocity, const S_VECTOR4& vVelocity);

  // Advances the pose by one frame: remembers the inverse of the old pose, the
  // velocity in the old orientation, then adds the two rates. Always true.
  bool Step();

  // Makes the object the moved one and puts it at the current pose.
  void AttachObject(S_COLL_PIECE* pObject);

  // A boat's frame: steps and carries its object along. False (nothing done) without
  // an object or in mode 0.
  bool UpdateObject();

  // Where a point carried by this frame is after the frame's step, and the frame's
  // rotation angles.
  void TransformCarriedPoint(const S_VECTOR4& vPoint, S_VECTOR4* pPosition, S_VECTOR4* pAngles) const;

  S_MATRIX44 m_mtxPrevious;       // the moved object's world matrix at the start of the step
  S_VECTOR4 m_vInversePosition;   // -position of the previous frame, w copied
  S_VECTOR4 m_vInverseAngles;     // -angles of the previous frame, w copied
  S_VECTOR4 m_vPosition;
  S_VECTOR4 m_vAngles;            // x, y, z radians
  S_VECTOR4 m_vLocalMotion;       // this frame's velocity in the previous orientation
  S_VECTOR4 m_vVelocity;          // translation per frame
  S_VECTOR4 m_vAngularVelocity;   // angle change per frame

  // Shared by ships and boats: the moved placed object and the mode (ships: 0 idle,
  // 1 to 3 sailing states from the gimmick records; boats: 0 free, 1 launched).
  S_COLL_PIECE* m_pObject = nullptr;
  uint32_t m_nMode = 0;
};

// One of the five ship frames: parts 0 to 3 follow the gimmick manager's ships, part 4
// its large vessel.
class CShip : public CShipBase {
 public:
  static constexpr uint32_t kVesselPart = 4;

  // Takes mode, previous matrix and velocity from the gimmick record of the part, then
  // steps. False at once without an object; else true when the mode is 0 or 2.
  bool UpdateFromGimmick();

  uint32_t m_nPart = 0;
};

// One boat frame.
class CBoat : public CShipBase {
 public:
  static constexpr uint32_t kModeFree = 0;
  static constexpr uint32_t kModeLaunched = 1;
};
