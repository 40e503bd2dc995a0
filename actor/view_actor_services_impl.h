// The actors' side of the player camera's actor services: each frame's snapshot of a
// player's actor (the CActPlayer of that player in the active manager's actor world)
// and the actor's ship operation for carrying the camera with the vessel it stands
// on. Registered at start-up with RegisterActorViewServices.
//
// The model world that owns the node matrices is not part of the actor core yet, so
// the snapshot answers "no node matrices" (nodes 1 and 22) for the actor, its mount
// and its parent.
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
