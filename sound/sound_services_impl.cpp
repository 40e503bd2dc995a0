/*
 * These four static objects let the battle, the 2D layer, the frame loop and the archive reach the
 * sound managers through interfaces. They hold no manager pointers: a call looks its manager up
 * afresh or goes to a free function, so the objects can be registered before the managers exist
 * and stay registered after their release. With the manager absent, a call does nothing or gives
 * false or 0, except that the positional effect calls fall back to unmapped play. The one piece of
 * state kept here is a pending log message, passed from the battle load to the next battle sound
 * update.
 */
#include "sound/sound_services_impl.h"

#include "app/archive/file_retry_host.h"
#include "app/game_systems.h"
#include "app/routine.h"
#include "battle/services/battle_sound_services.h"
#include "app/application.h"
#include "sound/battle/battle_sound_manager.h"
#include "sound/effects/se_manager.h"
#include "sound/movie_sound_services.h"
#include "sound/music/bgm_manager.h"
#include "sound/sound_manager.h"
#include "sound/voices/voice_manager.h"
#include "ui/services/ui_sound_services.h"

namespace {

// Bit 0 of the request flags becomes the bool argument of the music manager's Request: flags 3
// give true, flags 2 give false.
constexpr uint32_t kMusicRequestLoop = 0x1;

class CSoundManagersServices final : public IBattleSoundServices {
 public:
  // Music.
  bool IsBattleMusicPlaying() override { return IsBGMPlaying(); }
  void StopBattleMusic(uint32_t dwFadeMs) override {
    if (CBGMManager* p = GetBGMManager()) p->Stop(dwFadeMs);
  }
  void RequestBattleMusic(int32_t nTrack, float fVolume) override {
    // Battle music passes true where RequestMusicTrack derives the value from bit 0 of its flags.
    if (CBGMManager* p = GetBGMManager()) p->Request(nTrack, true, fVolume);
  }
  int32_t GetPlayingBattleMusicTrack() override { return GetCurrentBGM(); }
  void RequestMusicTrack(int32_t nTrack, float fVolume, uint32_t dwFlags) override {
    if (CBGMManager* p = GetBGMManager()) p->Request(nTrack, (dwFlags & kMusicRequestLoop) != 0, fVolume);
  }
  void SaveAndStopMusic() override {
    if (CBGMManager* p = GetBGMManager()) p->SaveAndStop();
  }
  void RestartSavedMusic() override {
    if (CBGMManager* p = GetBGMManager()) p->ResumeSaved();
  }

  // Sound effects.
  void PlaySoundEffect(uint32_t dwEffect, float fVolume, uint32_t dwPriority) override {
    CSEManager* p = GetSEManager();
    if (!p) return;
    // Value-initialised, so the fields not filled in below do not carry stack garbage into Play.
    S_SE_REQUEST request{};
    request.dwId = dwEffect;
    request.fVolume = fVolume;
    // The priority is narrowed to 8 bits, so values must stay within 0 to 255; 256 would arrive as
    // 0.
    request.byUser = static_cast<uint8_t>(dwPriority);
    p->Play(request);
  }
  bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle,
                float fVolume, float fParam) override {
    return PlaySEPositional(vPosition, dwSound, dwFlags, pdwHandle, fVolume, fParam);
  }
  void StopSE(uint32_t dwHandle) override {
    if (CSEManager* p = GetSEManager()) p->Stop(dwHandle, false);
  }
  bool IsSEPlaying(uint32_t dwHandle) override { return IsSEHandlePlaying(dwHandle); }
  void MoveSE(uint32_t dwHandle, const float (&vPosition)[4]) override {
    if (CSEManager* p = GetSEManager()) p->SetParam(vPosition, dwHandle);
  }
  void MuteGameSounds(bool bMute) override {
    CSEManager* p = GetSEManager();
    if (!p) return;
    if (bMute) {
      p->MuteGameSounds();
    } else {
      p->UnmuteGameSounds();
    }
  }
  void FadeOutBattleSoundEffects() override {
    if (CSEManager* p = GetSEManager()) p->FadeOutGameSounds();
  }

  // The battle sound manager; outside a battle its positional calls play unmapped and
  // track nothing.
  bool PlaySEAt(uint32_t dwSound, const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume, float fParam,
                uint32_t dwFlags) override {
    // The battle manager takes the sound and the flags last, unlike this interface and
    // PlaySEPositional; keep the two argument orders apart when changing either call.
    if (CBattleSoundManager* p = GetBattleSound()) return p->PlaySEAt(vPosition, pdwHandle, fVolume, fParam, dwSound, dwFlags);
    return PlaySEPositional(vPosition, dwSound, dwFlags, pdwHandle, fVolume, fParam);
  }
  void MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) override {
    if (CBattleSoundManager* p = GetBattleSound()) {
      p->MapToListenerSpace(vPosition, vOut);
    } else {
      // Without a battle the position is copied unchanged, so vOut is still filled: PlayUnitVoice
      // passes an uninitialised array and plays from it straight afterwards.
      for (int i = 0; i < 4; ++i) vOut[i] = vPosition[i];
    }
  }
  bool TrackSound(uint32_t dwSound, uint32_t dwHandle, const float (&vPosition)[4]) override {
    CBattleSoundManager* p = GetBattleSound();
    // False tells the caller that nothing follows the handle, which is also the answer when there
    // is no battle sound manager.
    return p && p->TrackSound(dwSound, dwHandle, vPosition);
  }
  void StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4], uint32_t dwSide,
                         uint32_t dwHostileMask) override {
    if (CBattleSoundManager* p = GetBattleSound()) p->StartAssaultSound(fRange, vStart, vTarget, dwSide, dwHostileMask);
  }
  void MoveAssaultSound(const float (&vPoint)[4]) override {
    if (CBattleSoundManager* p = GetBattleSound()) p->MoveAssaultSound(vPoint);
  }
  void StepBattleSoundFrame() override {
    if (CBattleSoundManager* p = GetBattleSound()) p->UpdateTwoPlayerMapping();
  }
  void UpdateBattleSoundManager() override {
    CBattleSoundManager* p = GetBattleSound();
    if (!p) return;
    // The load made it on the job's thread; the step log is the main thread's.
    if (m_pszCreated) LogApplicationStep(m_pszCreated);
    // Cleared once logged, so the message appears a single time and not at each update.
    m_pszCreated = nullptr;
    p->Update();
  }
  void CreateBattleSoundManager() override {
    // The result and the pointer are tested separately, because a false result can still leave a
    // manager in place. No manager leaves the message null and nothing is logged; a manager with a
    // false result gets the "a step failed" text.
    const bool bOk = CreateBattleSound();
    m_pszCreated = !GetBattleSound() ? nullptr
                   : bOk             ? "battle sound manager: created"
                                     : "battle sound manager: created, a step failed";
  }
  void DestroyBattleSoundManager() override {
    // Tested first so that the log line is written only when there was a manager to destroy.
    if (!GetBattleSound()) return;
    DestroyBattleSound();
    LogApplicationStep("battle sound manager: destroyed");
  }
  // The battle-over voice speaks over lowered effects and music.
  void SetBattleSoundEndMode() override {
    if (CBattleSoundManager* p = GetBattleSound()) p->DuckForVoice(0);
  }
  void SetBattleVolumeFactor(float fFactor, uint32_t dwFadeMs) override {
    if (CBattleSoundManager* p = GetBattleSound()) {
      // The factor is stored before ApplyVolumes, which receives only the fade time and so depends
      // on the factor already being in place.
      p->SetMenuFactor(fFactor);
      p->ApplyVolumes(dwFadeMs);
    }
  }
  void PlayUnitVoice(uint32_t dwSoundSet, uint32_t dwKind, const float (&vPosition)[4]) override {
    // Both indexes are checked because the id below is a flattened table: a kind at or beyond
    // kSeCrySituations would land in the next sound set's ids.
    if (dwSoundSet >= kSeCryCharacters || dwKind >= kSeCrySituations) return;
    // Set 2, kind 3 gives kSeCryFirst + 2 x kSeCrySituations + 3. The id serves only to pick the
    // random volume and pitch; the cry itself is played by set and kind.
    const int32_t nId = static_cast<int32_t>(kSeCryFirst + kSeCrySituations * dwSoundSet + dwKind);
    const float fVolume = RandomVolume(nId, 1.0f);
    const float fPitch = RandomPitchOffset(nId);
    float vMapped[4];
    MapToListenerSpace(vPosition, vMapped);
    PlayCharacterCry3D(dwSoundSet, dwKind, vMapped, fVolume, fPitch);
  }
  void PlayCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume) override {
    if (CBattleSoundManager* p = GetBattleSound()) p->PlayCharacterVoice(static_cast<int32_t>(dwActor), dwSituation, fVolume);
  }
  void QueueCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume) override {
    if (CBattleSoundManager* p = GetBattleSound()) p->QueueCharacterVoice(static_cast<int32_t>(dwActor), dwSituation, fVolume);
  }
  bool PlayActionSound(uint32_t dwCode, const float (&vPosition)[4], int32_t nActor, float fVolume,
                       uint32_t* pdwHandle) override {
    if (CBattleSoundManager* p = GetBattleSound()) return p->PlayActionSound(dwCode, vPosition, nActor, fVolume, pdwHandle);
    // The handle is zeroed when nothing plays, so the caller does not go on with a stale one. A
    // null pdwHandle is accepted.
    if (pdwHandle) *pdwHandle = 0;
    return false;
  }
  bool PlayHitSound(uint32_t dwCode, const float (&vPosition)[4], int32_t nActor, float fVolume) override {
    // Goes to the free function without asking for the battle sound manager; the actor comes
    // before the position there.
    return ::PlayTableSound(dwCode, nActor, vPosition, fVolume);
  }
  bool IsSoundPlaying(uint32_t dwHandle) override { return IsSEHandlePlaying(dwHandle); }
  uint32_t CountPlayingSE(uint32_t dwSound) override {
    CSEManager* p = GetSEManager();
    return p ? p->CountPlaying(dwSound) : 0;
  }
  // The leading :: is needed: without it the method would call itself without end.
  uint32_t GetActionSoundId(uint32_t dwCode) override { return ::GetActionSoundId(dwCode); }

  // Voices.
  bool IsVoiceLoading() override {
    CVoiceManager* p = GetVoiceManager();
    return p && p->IsLoadPending();
  }
  // A waiting voice counts as playing too, so a line that is still loading, or loaded and held,
  // already gives true. A caller waiting for silence therefore does not slip through the gap
  // between load and start.
  bool IsVoicePlaying() override {
    CVoiceManager* p = GetVoiceManager();
    if (!p) return false;
    for (uint32_t c = 0; c < kVoiceChannels; ++c) {
      if (p->GetChannel(c).dwFlags & (kVoiceWaiting | kVoicePlaying)) return true;
    }
    return false;
  }
  // Whether the event script's voiced lines may start: the voice manager can play.
  bool CheckVoiceStream() override {
    CVoiceManager* p = GetVoiceManager();
    // The manager alone is not enough: its Init can return before the stream player is made, and
    // LoadVoice refuses to work without one.
    return p && p->GetPlayer();
  }
  uint32_t FinishVoiceLoad(uint32_t dwVoice) override {
    CVoiceManager* p = GetVoiceManager();
    return p ? p->FinishLoad(dwVoice) : 0;
  }
  // The two unnamed parameters end up as pan and pitch, and mode 0 leaves the channel's 0x10 flag
  // clear. The result is dropped, so a voice refused for want of a free channel or because of a
  // pending load is simply not heard.
  void PlayVoice(uint32_t dwVoice, float fVolume, float fParam1, float fParam2) override {
    ::PlayVoice(dwVoice, 0, fVolume, fParam1, fParam2);
  }
  // Stops both channels, just as StopVoices does.
  void StopVoice() override { StopVoices(); }
  void StopVoices() override {
    if (CVoiceManager* p = GetVoiceManager()) p->StopAll();
  }
  // Uses channel 0, as IsBackgroundVoiceLoaded and PlayPendingVoice expect. The hold is set after
  // LoadVoice because LoadVoice may stop a playing track, and StopChannel clears the held flag.
  // The voice manager's Update then skips the channel until PlayPendingVoice lifts the hold.
  bool LoadVoiceInBackground(uint32_t dwVoice) override {
    CVoiceManager* p = GetVoiceManager();
    if (!p || !p->LoadVoice(0, dwVoice)) return false;
    p->SetHeld(0, true);
    return true;
  }
  bool IsBackgroundVoiceLoaded() override {
    CVoiceManager* p = GetVoiceManager();
    // A failed load clears the waiting flag when it is settled, so failure reads as false here and
    // not as loaded. The pending state ends when the manager settles or cancels the load, not at
    // the moment the job finishes.
    return p && !p->IsLoadPending() && (p->GetChannel(0).dwFlags & kVoiceWaiting);
  }
  bool PlayPendingVoice() override {
    CVoiceManager* p = GetVoiceManager();
    // Both flags are required: a waiting voice without the hold came from an ordinary play call
    // and will start by itself. The load need not have finished, since Update waits for it before
    // starting the voice.
    if (!p || !(p->GetChannel(0).dwFlags & kVoiceHeld) || !(p->GetChannel(0).dwFlags & kVoiceWaiting)) return false;
    p->SetHeld(0, false);
    // Mode 1 sets the 0x10 flag; pan and pitch are neutral and the volume is full.
    p->SetChannel(0, 1, 0.0f, 0.0f, 1.0f);
    return true;
  }

  // The movie player.
  void SetMovieNumber(uint32_t dwMovie) override { SetMoviePlayerNumber(dwMovie); }
  void ResetMoviePlayer(int32_t nMode, bool bSubtitles) override { ResetMoviePlayerForBattle(nMode, bSubtitles); }
  void OpenMovie(uint32_t dwMovie) override { OpenPlayerMovie(dwMovie); }
  void UpdateMovie() override { UpdatePlayerMovie(); }
  bool IsMovieRunning() override { return IsPlayerMovieRunning(); }
  void CloseMovie() override { ClosePlayerMovie(); }
  void DrawMovie() override { DrawPlayerMovie(); }
  bool IsMovieSubtitleOn() override { return IsPlayerMovieSubtitleOn(); }

 private:
  // Points at a string literal, so nothing is owned or freed; null means there is nothing to
  // report.
  const char* m_pszCreated = nullptr;
};

class CSoundManagersUiServices final : public IUiSoundServices {
 public:
  // The :: picks the free function; the unqualified name would be this method again.
  void PlaySE(uint32_t dwId, float fVolume) override { ::PlaySE(dwId, fVolume); }
};

class CSoundManagersRoutineStep final : public IRoutineSoundStep {
 public:
  // Must run each frame for voices to be heard: LoadVoice only marks a channel as waiting, and the
  // voice manager's Update is what starts it and later frees the channel.
  void UpdateFrame() override {
    UpdateSoundEffects();
    if (CBGMManager* p = GetBGMManager()) p->Update();
    if (CVoiceManager* p = GetVoiceManager()) p->Update();
  }
  bool IsMovieOpen() override { return ::IsMovieOpen(); }
};

// Brackets a file read with a suspend and a resume of the music. Each half looks the manager up
// for itself, so an Unhold after the music manager has gone does nothing.
class CSoundManagersMusicHold final : public IFileReadMusicHold {
 public:
  void Hold() override {
    if (CBGMManager* p = GetBGMManager()) p->SuspendForFileRead();
  }
  void Unhold() override {
    if (CBGMManager* p = GetBGMManager()) p->ResumeAfterFileRead();
  }
};

CSoundManagersServices g_Services;
CSoundManagersUiServices g_UiServices;
CSoundManagersRoutineStep g_RoutineStep;
CSoundManagersMusicHold g_MusicHold;

}  // namespace

// The getters hand out static objects: never null, and not the caller's to delete.
IBattleSoundServices* GetSoundManagersBattleServices() { return &g_Services; }
IUiSoundServices* GetSoundManagersUiServices() { return &g_UiServices; }
IRoutineSoundStep* GetSoundManagersRoutineStep() { return &g_RoutineStep; }
IFileReadMusicHold* GetSoundManagersMusicHold() { return &g_MusicHold; }

void StartSoundManagers() {
  InitSound();
  // Comes after InitSound because the test needs the music manager to have been made; without one
  // no hold is registered.
  if (GetBGMManager()) SetFileReadMusicHold(&g_MusicHold);
}

void ReleaseSoundManagers() {
  // Withdrawn first, so that a file read during the shutdown does not call into a music manager
  // that is being released.
  SetFileReadMusicHold(nullptr);
  ShutdownSound();
}

void RegisterSoundManagers() {
  // Only this step makes and releases the managers. The services below are registered at once,
  // before the managers need exist, and answer as absent until then.
  RegisterGameSystem(kGameSystemSoundManagers, "sound managers", &StartSoundManagers, &ReleaseSoundManagers);
  RegisterBattleSoundServices(&g_Services);
  RegisterUiSoundServices(&g_UiServices);
  SetRoutineSoundStep(&g_RoutineStep);
}
