// The actors' side of the player camera's actor services: each frame's snapshot of a
// player's actor (the CActPlayer of that player in the active manager's actor world)
// and the actor's ship operation for carrying the camera with the vessel it stands
// on. Registered at start-up with RegisterActorViewServices.
//
// Nodes 1 and 22 of the actor's body entry (and node 1 of its mount's and parent's)
// are reported only once the model world has completed the frame (the entry's
// node-complete flag): until then the snapshot says the model has no node matrices.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "view/core/view_actor_services.h"

class CActData;

class CViewActorServices final : public IViewActorServices {
 public:
  bool GetPlayerActorSnapshot(uint32_t dwPlayer, S_VIEW_ACTOR_SNAPSHOT* pOut) override;
  bool GetPositionOnShip(uint32_t dwPlayer, const S_VECTOR4& vPoint, S_VECTOR4* pvOut) override;
};

// The active player actor of the player (0 or 1) in the active manager's actor world;
// null without a manager or world, for another player index, or while that actor's
// slot is not in use.
CActData* FindLivePlayerActor(uint32_t dwPlayer);

// Registers the actors' camera services with the view (one instance for the program).
void RegisterActorViewServices();
