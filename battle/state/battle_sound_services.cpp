/*
 * Holds one atomic pointer to the registered sound provider and forwards the battle music calls to
 * it. Each forwarding function fetches the pointer once into a local, so the null test and the
 * call use the same provider. With no provider it prints a debug line instead, and the queries
 * answer false or -1.
 */
#include "battle/state/battle_sound_services.h"

#include <atomic>

#include "engine/render/debug_print.h"

namespace {
std::atomic<IBattleSoundServices*> g_pBattleSoundServices{nullptr};
}  // namespace

void RegisterBattleSoundServices(IBattleSoundServices* pServices) {
  // The release store pairs with the acquire load in the getter, so a thread that sees the pointer
  // also sees the provider's earlier set-up.
  g_pBattleSoundServices.store(pServices, std::memory_order_release);
}

IBattleSoundServices* GetBattleSoundServices() { return g_pBattleSoundServices.load(std::memory_order_acquire); }

bool IsBattleMusicPlaying() {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) return pSound->IsBattleMusicPlaying();
  zeb2::DebugPrintf("IsBattleMusicPlaying: the sound managers are not registered; no music plays\n");
  return false;
}

void StopBattleMusic(uint32_t dwFadeMs) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->StopBattleMusic(dwFadeMs);
    return;
  }
  zeb2::DebugPrintf("StopBattleMusic: the sound managers are not registered; nothing is stopped\n");
}

void RequestBattleMusic(int32_t nTrack, float fVolume) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->RequestBattleMusic(nTrack, fVolume);
    return;
  }
  zeb2::DebugPrintf("RequestBattleMusic(%d): the sound managers are not registered; the track does not start\n",
                    nTrack);
}

int32_t GetPlayingBattleMusicTrack() {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) return pSound->GetPlayingBattleMusicTrack();
  zeb2::DebugPrintf("GetPlayingBattleMusicTrack: the sound managers are not registered; no track plays\n");
  return -1;
}
