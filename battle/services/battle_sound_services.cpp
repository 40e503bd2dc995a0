/*
 * Passes the battle's music, sound-effect and voice calls to one registered provider. Without one,
 * queries answer that nothing plays, play calls return false, and positions pass through unmapped.
 * Positional sounds take two routes: PlaySEAt hands the world position over whole, while
 * PlaySE3DMapped maps it first and then plays it through PlaySE3D. The two base assault calls
 * share a single missing-provider report. The provider is not owned here and must stay alive while
 * registered.
 */
#include "battle/services/battle_sound_services.h"

#include <atomic>

#include "engine/system/debug_print.h"

namespace {
std::atomic<IBattleSoundServices*> g_pBattleSoundServices{nullptr};
}  // namespace

void RegisterBattleSoundServices(IBattleSoundServices* pServices) {
  // Release here and acquire in the getter make the provider's set-up visible to a thread that
  // reads the pointer. Null may be stored to unregister.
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
  // -1 lies outside the track range 0 to 39, so it can't be mistaken for track 0.
  return -1;
}

bool PlaySEAt(uint32_t dwSound, const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume, float fParam,
              uint32_t dwFlags) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices())
    return pSound->PlaySEAt(dwSound, vPosition, pdwHandle, fVolume, fParam, dwFlags);
  // pdwHandle is not written on this path, so a caller must go by the false result or set its
  // handle beforehand.
  zeb2::DebugPrintf("PlaySEAt(%u): the sound managers are not registered; no sound plays\n", dwSound);
  return false;
}

void MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->MapToListenerSpace(vPosition, vOut);
    return;
  }
  // All four components are copied, so vOut is filled on this path too and PlaySE3DMapped never
  // passes on an unset position.
  for (int i = 0; i < 4; ++i) vOut[i] = vPosition[i];
}

bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle, float fVolume,
              float fParam) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices())
    return pSound->PlaySE3D(vPosition, dwSound, dwFlags, pdwHandle, fVolume, fParam);
  zeb2::DebugPrintf("PlaySE3D(%u): the sound managers are not registered; no sound plays\n", dwSound);
  return false;
}

bool PlaySE3DMapped(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle,
                    float fVolume, float fParam) {
  // Takes a world position; one that is already mapped belongs in PlaySE3D, or it would be mapped
  // twice. The result and the handle are those of PlaySE3D, so without a provider the handle stays
  // unwritten here as well.
  float vMapped[4];
  MapToListenerSpace(vPosition, vMapped);
  return PlaySE3D(vMapped, dwSound, dwFlags, pdwHandle, fVolume, fParam);
}

// Does nothing, and prints nothing, without a provider: no sound was started, so there is none to
// stop.
void StopSE(uint32_t dwHandle) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->StopSE(dwHandle);
}

bool TrackSound(uint32_t dwSound, uint32_t dwHandle, const float (&vPosition)[4]) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) return pSound->TrackSound(dwSound, dwHandle, vPosition);
  return false;
}

namespace {
// Shared by StartAssaultSound and MoveAssaultSound: whichever runs first without a provider prints
// the line, and the other then stays quiet. It is never cleared, so registering and unregistering
// later does not bring the message back.
std::atomic<bool> g_bAssaultSoundMissingSaid{false};

void SayAssaultSoundMissing() {
  // Testing and setting in one atomic step keeps two threads from both printing.
  if (!g_bAssaultSoundMissingSaid.exchange(true)) {
    zeb2::DebugPrintf("base assault sound: the sound managers are not registered; the assault is silent\n");
  }
}
}  // namespace

void StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4], uint32_t dwSide,
                       uint32_t dwHostileMask) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->StartAssaultSound(fRange, vStart, vTarget, dwSide, dwHostileMask);
    return;
  }
  SayAssaultSoundMissing();
}

void MoveAssaultSound(const float (&vPoint)[4]) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) {
    pSound->MoveAssaultSound(vPoint);
    return;
  }
  SayAssaultSoundMissing();
}

// False without a provider, so a caller waiting for a looping sound to end is not held up.
bool IsSEPlaying(uint32_t dwHandle) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) return pSound->IsSEPlaying(dwHandle);
  return false;
}

void MoveSE(uint32_t dwHandle, const float (&vPosition)[4]) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->MoveSE(dwHandle, vPosition);
}

// This and PlayCharacterVoice drop the call silently without a provider and return nothing, so the
// caller can't tell whether a voice was heard.
void PlayUnitVoice(uint32_t dwSoundSet, uint32_t dwKind, const float (&vPosition)[4]) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->PlayUnitVoice(dwSoundSet, dwKind, vPosition);
}

void PlayCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume) {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->PlayCharacterVoice(dwActor, dwSituation, fVolume);
}
