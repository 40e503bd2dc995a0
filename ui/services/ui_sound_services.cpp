/*
 * Holds the one registered sound-effect interface in an atomic pointer and forwards PlayUiSe to
 * it; while none is registered, a call returns silently after a single debug line.
 */
#include "ui/services/ui_sound_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
std::atomic<IUiSoundServices*> g_pUiSoundServices{nullptr};
std::atomic<bool> g_bMissingReported{false};
}  // namespace

void RegisterUiSoundServices(IUiSoundServices* pServices) {
  g_pUiSoundServices.store(pServices, std::memory_order_release);
}

IUiSoundServices* GetUiSoundServices() { return g_pUiSoundServices.load(std::memory_order_acquire); }

void PlayUiSe(uint32_t dwId, float fVolume) {
  if (IUiSoundServices* pSound = GetUiSoundServices()) {
    pSound->PlaySE(dwId, fVolume);
    return;
  }
  // exchange returns the old flag, so just the first caller prints.
  if (!g_bMissingReported.exchange(true, std::memory_order_relaxed)) {
    zeb2::DebugPrintf("PlayUiSe(%u): the sound-effect manager is not registered; UI sounds are silent\n", dwId);
  }
}
