// What the player camera reads of a player's actor, once a frame: a snapshot of the
// actor's position and angles, its motion and the flag words of its motion row, its
// mount and parent, its ship binding and the world matrix of its model's node 1, and
// the actor's ship operation that carries a point with the ship it stands on.
//
// The actors sit above this library, so they implement this interface and register it
// when the actor world is set up; until then GetViewActorServices() is null, and a
// player without an actor leaves its camera as it is.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/system/math_helpers.h"

// The motion that starts the node pair view, and how many next-motion links from it
// still count as its follow-ups.
constexpr int32_t kCameraFollowUpMotion = 418;
constexpr uint32_t kCameraFollowUpLinks = 10;
// A ship binding whose low six bits are this stands on no ship or boat.
constexpr uint8_t kViewNoShip = 63;

// The part of a mount or a parent actor the camera reads.
struct S_VIEW_LINKED_ACTOR {
  S_VECTOR4 vPosition;
  uint32_t dwActorFlags;
  uint32_t dwMotionFlagsA;  // flag word A of its current motion row
  S_VECTOR4 vNode1;         // translation row of its model's node-1 world matrix
  uint8_t bHasNode1;        // 1 when its model has node matrices
};

struct S_VIEW_ACTOR_SNAPSHOT {
  S_VECTOR4 vPosition;
  S_VECTOR4 vRotation;  // pitch, yaw, roll, 0
  S_VECTOR4 vAnchor;
  float fGroundHeight;
  int16_t nMotion;      // current motion number
  int16_t nNextMotion;  // the motion queued after it
  uint32_t dwMotionFlagsA;  // flag words A and B of the current motion row
  uint32_t dwMotionFlagsB;
  uint8_t bFollowUp418;     // TestCameraFollowUpMotion on the actor's motion rows
  uint8_t byThirdType;      // third type byte
  uint8_t byShipBinding;    // low six bits 63: on no ship
  uint8_t bHasMount;
  uint8_t bHasParent;
  // 1 when the body model's node matrices exist and are posed (its flag bit 1).
  uint8_t bModelPosed;
  uint8_t bHasNode1;        // 1 when the body model has node matrices
  uint32_t dwActorFlags;
  S_VIEW_LINKED_ACTOR mount;
  S_VIEW_LINKED_ACTOR parent;
  S_MATRIX44 mNode1;        // world matrix of the body model's node 1
  uint8_t byCharacter;      // the player's character number (camera set of the battle-end view)
  uint8_t bHasNode22;       // 1 when the body model has a node 22
  uint32_t dwPlayerFlags;   // the player's flag word (bits 0, 1: special-attack effect variant)
  S_VECTOR4 vNode22;        // translation row of the body model's node-22 world matrix
  S_VECTOR4 vAngles;        // the actor's four angle words: pitch, yaw, roll and the fourth
};

class IViewActorServices {
 public:
  virtual ~IViewActorServices() = default;

  // Fills the snapshot of the actor of the player (0 or 1); false when the player has
  // no active actor this frame (the actor's active flag is clear).
  virtual bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) = 0;
  // The point moved with the ship or boat the player's actor stands on, for this
  // frame; false (and the point unchanged) when it stands on none.
  virtual bool GetPositionOnShip(uint32_t dwPlayer, const S_VECTOR4& vPoint, S_VECTOR4* pvOut) = 0;
};

void RegisterViewActorServices(IViewActorServices* pServices);
IViewActorServices* GetViewActorServices();

// The follow-up test of the node pair view: true when the motion is 418 or one of the
// motions reached from 418 by following the rows' next motions, at most ten links,
// stopping at motion 0 (and at a motion the rows do not have: pfnNext answers -1).
// pfnNext(context, m) gives row m's next motion.
bool TestCameraFollowUpMotion(int32_t nMotion, int32_t (*pfnNext)(const void* pContext, int32_t nMotion),
                              const void* pContext);
