/*
 * Holds one camera callback in a file-level pointer and forwards an actor to it, doing nothing
 * while it is null.
 */
#include "actor/motion/cut_in_hook.h"

namespace {
PFN_START_CAMERA_CUT_IN g_pfnCameraCutIn = nullptr;
}  // namespace

void SetCameraCutInHook(PFN_START_CAMERA_CUT_IN pfnStart) { g_pfnCameraCutIn = pfnStart; }
PFN_START_CAMERA_CUT_IN GetCameraCutInHook() { return g_pfnCameraCutIn; }

void StartCameraCutIn(CActData* pActor) {
  if (g_pfnCameraCutIn != nullptr) g_pfnCameraCutIn(pActor);
}
