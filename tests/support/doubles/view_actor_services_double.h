// The actors' answers to the view when there are no actors: no player's actor, no
// ship under a point. Test doubles derive from it and override only what their test
// looks at.
#pragma once

#include <cstdint>

#include "view/core/view_actor_services.h"

class CViewActorServicesDouble : public IViewActorServices {
 public:
  bool GetPlayerActorSnapshot(uint32_t, S_VIEW_ACTOR_SNAPSHOT*) override { return false; }
  bool GetPositionOnShip(uint32_t, const S_VECTOR4&, S_VECTOR4*) override { return false; }
};
