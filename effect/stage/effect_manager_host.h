// What the stage's and the items' effect managers ask of the effect hub and of the
// battle around it: the hub's instances by handle, its bursts, the fixed stage effect
// table and the frame counter, the player cameras, the ground under a point, and the
// stage's boats and gimmicks. The hub sits above these managers in this library, so it
// implements this interface (GetEffectManagerHost); tests hand the managers their own.
//
// Handles are the hub's: an effect type in the low 16 bits, an instance index in the
// high 16 bits; 0xFFFFFFFF is none.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

namespace Effect {

inline constexpr uint32_t kEffectManagerHandleNone = 0xFFFFFFFFu;

class IEffectManagerHost {
 public:
  virtual ~IEffectManagerHost() = default;

  // --- the hub ------------------------------------------------------------------------
  // The stage effect table's effect type and stage sound of a kind (below 64); 255
  // for none.
  virtual uint32_t GetStageEffectType(uint32_t dwKind) const = 0;
  virtual uint32_t GetStageEffectSound(uint32_t dwKind) const = 0;
  // The hub's frame counter.
  virtual uint32_t GetFrameCounter() const = 0;
  // An idle instance of the type, else its round-robin one, unchanged; a handle
  // naming nothing for a type without instances.
  virtual uint32_t FindInstance(uint32_t dwType) = 0;
  // FindInstance with the instance marked running; none when it names nothing.
  virtual uint32_t TakeInstance(uint32_t dwType) = 0;
  // Whether the handle names an instance, and whether that instance runs.
  virtual bool HasInstance(uint32_t dwHandle) = 0;
  virtual bool IsInstanceRunning(uint32_t dwHandle) = 0;
  // Each marks the instance running; false when the handle names nothing.
  virtual bool StartInstance(uint32_t dwHandle, const S_VECTOR4& vPosition, float fScale, uint32_t dwOptions) = 0;
  virtual bool StartInstanceWithMatrix(uint32_t dwHandle, const S_MATRIX44& mMatrix, float fScale,
                                       uint32_t dwOptions) = 0;
  virtual bool StartInstanceAtEmitterMatrix(uint32_t dwHandle, uint32_t dwValue, const S_MATRIX44& mMatrix,
                                            uint32_t dwOptions) = 0;
  virtual void SetInstanceScale(uint32_t dwHandle, float fScale) = 0;
  virtual void SetInstanceTranslation(uint32_t dwHandle, const S_VECTOR4& vPosition) = 0;
  // Stops the instance (letting it finish: its emission ends and its particles run
  // out); queued while a worker holds it.
  virtual void StopInstance(uint32_t dwHandle, bool bLetFinish) = 0;
  // A burst of dwValue on the type's first instance at the point or the matrix.
  virtual bool PlayEffect(uint32_t dwType, const S_VECTOR4& vPoint, const S_VECTOR4* pSecond, uint32_t dwValue) = 0;
  virtual bool PlayEffectMatrix(uint32_t dwType, const S_MATRIX44& mMatrix, uint32_t dwValue) = 0;

  // --- the battle around it -------------------------------------------------------------
  // The game flow's stage number; -1 without one.
  virtual int32_t GetStageNumber() const = 0;
  // Whether the game mode's time-stop flag (bit 20) is set.
  virtual bool IsTimeStopped() const = 0;
  // The battle's players (0 to 2) and a player's camera eye and target.
  virtual uint32_t GetPlayerCount() const = 0;
  virtual bool GetPlayerCamera(uint32_t dwPlayer, S_VECTOR4* pEye, S_VECTOR4* pTarget) const = 0;
  // Distance to the nearest player camera eye; the largest float without one.
  virtual float GetNearestViewDistance(const S_VECTOR4& vPoint) const = 0;
  // The point on the ground (or water) below plus the offset; unchanged without ground.
  virtual S_VECTOR4 PlaceOnGround(const S_VECTOR4& vPoint, float fOffset) const = 0;

  // The stage's boats: how many the boat manager holds while the stage has water (0
  // otherwise), and boat i's object matrix and velocity (false without a model).
  virtual uint32_t GetBoatCount() const = 0;
  virtual bool GetBoat(uint32_t i, S_MATRIX44* pWorld, S_VECTOR4* pVelocity) const = 0;
  // The gimmicks the managers follow. Group 0: the ship gimmicks 1 to 3, present when
  // the gimmick manager has ships and the ship manager exists; group 1: the
  // breakable gimmicks (the manager's count of kind 2). The count of a group, and
  // member i's world matrix and state word (false without a world matrix).
  virtual uint32_t GetGimmickCount(uint32_t dwGroup) const = 0;
  virtual bool GetGimmick(uint32_t dwGroup, uint32_t i, S_MATRIX44* pWorld, uint32_t* pdwState) const = 0;
};

// The hub's host (the effect library's root gives it).
IEffectManagerHost* GetEffectManagerHost();

}  // namespace Effect
