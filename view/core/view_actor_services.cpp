/*
 * Keeps the one registered actor interface, which it does not own, and tests whether a motion
 * belongs to the camera's follow-up chain.
 */
#include "view/core/view_actor_services.h"

namespace {
IViewActorServices* g_pViewActorServices = nullptr;
}  // namespace

void RegisterViewActorServices(IViewActorServices* pServices) { g_pViewActorServices = pServices; }
IViewActorServices* GetViewActorServices() { return g_pViewActorServices; }

bool TestCameraFollowUpMotion(int32_t nMotion, int32_t (*pfnNext)(const void* pContext, int32_t nMotion),
                              const void* pContext) {
  if (nMotion == kCameraFollowUpMotion) {
    return true;
  }
  if (pfnNext == nullptr) {
    return false;
  }
  int32_t nLink = kCameraFollowUpMotion;
  // The link limit also ends a chain that loops. With 418 -> 419 -> 0, motion 419 matches at the
  // first link and 420 fails at the second.
  for (uint32_t i = 0; i < kCameraFollowUpLinks; ++i) {
    nLink = pfnNext(pContext, nLink);
    if (nLink <= 0) {
      return false;
    }
    if (nLink == nMotion) {
      return true;
    }
  }
  return false;
}
