// What the battle state uses of the sound managers: the battle music, which the
// battle mission starts when the event script asked for a track during the set-up,
// and whose playing track the interim save keeps; and the positional sound effects
// of the stage's objects. The sound managers sit above the
// battle state, so they implement this interface and register it at start-up; until
// then GetBattleSoundServices() is null and the calls below do nothing (no music
// plays) and say so in the debug output.
#pragma once

#include <cstdint>

// Battle music tracks are 0 to 39.
inline constexpr int32_t kBattleMusicTrackCount = 40;
// The volume every battle track starts at.
inline constexpr float kBattleMusicVolume = 0.563f;
// The fade of the playing track when another one starts, in milliseconds.
inline constexpr uint32_t kBattleMusicFadeMs = 200;

class IBattleSoundServices {
 public:
  virtual ~IBattleSoundServices() = default;

  // Whether the music stream plays.
  virtual bool IsBattleMusicPlaying() = 0;
  // Stops the battle music with a fade of the given milliseconds.
  virtual void StopBattleMusic(uint32_t dwFadeMs) = 0;
  // Makes the track the music manager's pending request at the volume.
  virtual void RequestBattleMusic(int32_t nTrack, float fVolume) = 0;
  // The track playing now; -1 when none.
  virtual int32_t GetPlayingBattleMusicTrack() = 0;

  // The event script's sounds. Sound managers that do not provide them play nothing:
  // no voice is loading or playing and the voice stream check fails.
  //
  // A sound effect with its volume and priority.
  virtual void PlaySoundEffect(uint32_t dwEffect, float fVolume, uint32_t dwPriority) {
    (void)dwEffect, (void)fVolume, (void)dwPriority;
  }
  // The voice manager: loading, playing, the stream check made before a voiced line.
  virtual bool IsVoiceLoading() { return false; }
  virtual bool IsVoicePlaying() { return false; }
  virtual bool CheckVoiceStream() { return false; }
  // Ends the voice's load now (waits for it, or loads a voice no channel holds) and
  // answers its length in battle frames; 0 when it cannot play. A voiced line's timing
  // rests on it, so it never follows the load's thread.
  virtual uint32_t FinishVoiceLoad(uint32_t dwVoice) {
    (void)dwVoice;
    return 0;
  }
  virtual void PlayVoice(uint32_t dwVoice, float fVolume, float fParam1, float fParam2) {
    (void)dwVoice, (void)fVolume, (void)fParam1, (void)fParam2;
  }
  virtual void StopVoice() {}
  // The movie player's movie number.
  virtual void SetMovieNumber(uint32_t dwMovie) { (void)dwMovie; }

  // Positional sound effects of the battle sound manager (sound ids 0 to 1341). Sound
  // managers that do not provide them play nothing and give no handle.
  //
  // Plays a sound at a world position (mapped to the listener in two-player battles),
  // its handle written to pdwHandle when given; looping sounds are tracked.
  virtual bool PlaySEAt(uint32_t dwSound, const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume,
                        float fParam, uint32_t dwFlags) {
    (void)dwSound, (void)vPosition, (void)pdwHandle, (void)fVolume, (void)fParam, (void)dwFlags;
    return false;
  }
  // The position to hand to PlaySE3D: with two players, moved into the space of the
  // player nearer to it.
  virtual void MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]) {
    for (int i = 0; i < 4; ++i) vOut[i] = vPosition[i];
  }
  // A positional one-shot of the sound-effect manager at an already mapped position.
  virtual bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle,
                        float fVolume, float fParam) {
    (void)vPosition, (void)dwSound, (void)dwFlags, (void)pdwHandle, (void)fVolume, (void)fParam;
    return false;
  }
  // Stops the sound effect with the handle; a finished one is left alone.
  virtual void StopSE(uint32_t dwHandle) { (void)dwHandle; }
  // Keeps a playing sound among the tracked sounds, which follow the listener mapping.
  virtual bool TrackSound(uint32_t dwSound, uint32_t dwHandle, const float (&vPosition)[4]) {
    (void)dwSound, (void)dwHandle, (void)vPosition;
    return false;
  }

  // The moving sound of a base assault (one at a time; the sound manager keeps its
  // record): started at the start point heading toward the target, heard within the
  // range, for the owner side of the assaulted base and that side's hostile-side mask;
  // then moved to each new point while it plays.
  virtual void StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4], uint32_t dwSide,
                                 uint32_t dwHostileMask) {
    (void)fRange, (void)vStart, (void)vTarget, (void)dwSide, (void)dwHostileMask;
  }
  virtual void MoveAssaultSound(const float (&vPoint)[4]) { (void)vPoint; }
  // The battle sound manager's two-player listener mapping, run first in the actors'
  // action pass.
  virtual void StepBattleSoundFrame() {}
  // The battle sound manager's own update (ducking, ambience, crowd, cries, point
  // sounds): once per battle frame from the battle screen, after the actors' steps.
  virtual void UpdateBattleSoundManager() {}

  // A looping positional sound's status and move (tactic volleys, the bombardment):
  // whether the sound with the handle still plays, and its new world position.
  virtual bool IsSEPlaying(uint32_t dwHandle) {
    (void)dwHandle;
    return false;
  }
  virtual void MoveSE(uint32_t dwHandle, const float (&vPosition)[4]) { (void)dwHandle, (void)vPosition; }
  // The voice of the kind (11: the tactic shout) from a unit's sound set (0-53),
  // heard at the position.
  virtual void PlayUnitVoice(uint32_t dwSoundSet, uint32_t dwKind, const float (&vPosition)[4]) {
    (void)dwSoundSet, (void)dwKind, (void)vPosition;
  }
  // A character's voice line for a situation (12 and 13: the stand-off alert calls),
  // spoken by the actor with the actor number at the volume.
  virtual void PlayCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume) {
    (void)dwActor, (void)dwSituation, (void)fVolume;
  }

  // The actions' and effects' sounds by code (the battle sound manager's tables):
  // an action sound code 0-244 at a position for an actor (-1 none), its handle written
  // when asked; a hit's table sound code 0-20; a character's cry 5 frames later. Sound
  // managers that do not provide them play nothing.
  virtual bool PlayActionSound(uint32_t dwCode, const float (&vPosition)[4], int32_t nActor, float fVolume,
                               uint32_t* pdwHandle) {
    (void)dwCode, (void)vPosition, (void)nActor, (void)fVolume;
    if (pdwHandle) *pdwHandle = 0;
    return false;
  }
  virtual bool PlayHitSound(uint32_t dwCode, const float (&vPosition)[4], int32_t nActor, float fVolume) {
    (void)dwCode, (void)vPosition, (void)nActor, (void)fVolume;
    return false;
  }
  virtual void QueueCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume) {
    (void)dwActor, (void)dwSituation, (void)fVolume;
  }
  // Bit 0 of the sound's status: whether the sound with the handle plays.
  virtual bool IsSoundPlaying(uint32_t dwHandle) {
    (void)dwHandle;
    return false;
  }
  // How many sounds of the id play now.
  virtual uint32_t CountPlayingSE(uint32_t dwSound) {
    (void)dwSound;
    return 0;
  }
  // The sound id an action sound code plays; an id past the last sound for none.
  virtual uint32_t GetActionSoundId(uint32_t dwCode) {
    (void)dwCode;
    return 0xFFFFFFFFu;
  }

  // The battle screen's use of the sound managers and the movie player. Sound managers
  // that do not provide them play nothing and show no movie: a movie ends at once.
  //
  // The battle sound manager's volume factor, with the volumes applied again over a
  // fade in milliseconds.
  virtual void SetBattleVolumeFactor(float fFactor, uint32_t dwFadeMs) { (void)fFactor, (void)dwFadeMs; }
  // The game's sound effects muted or unmuted; the battle's sound effects faded out.
  virtual void MuteGameSounds(bool bMute) { (void)bMute; }
  virtual void FadeOutBattleSoundEffects() {}
  // Both voice channels stopped.
  virtual void StopVoices() {}
  // A music track requested at a volume with request flags (bit 0: the request flag).
  virtual void RequestMusicTrack(int32_t nTrack, float fVolume, uint32_t dwFlags) {
    (void)nTrack, (void)fVolume, (void)dwFlags;
  }
  // The current track saved and stopped before a movie, and started again after it.
  virtual void SaveAndStopMusic() {}
  virtual void RestartSavedMusic() {}
  // The battle sound manager: made and started at the end of the load; its battle end
  // and deletion at the tear-down; its end mode after the battle-over voice.
  virtual void CreateBattleSoundManager() {}
  virtual void DestroyBattleSoundManager() {}
  virtual void SetBattleSoundEndMode() {}
  // The battle-over voice: loaded in the background (true when the load started, the
  // voice then pending); loaded yet; played when still pending (volume 1.0, position 0,
  // no fade), true when it was.
  virtual bool LoadVoiceInBackground(uint32_t dwVoice) {
    (void)dwVoice;
    return false;
  }
  virtual bool IsBackgroundVoiceLoaded() { return false; }
  virtual bool PlayPendingVoice() { return false; }
  // The movie player: its state reset for a battle (movie none, counters and open
  // flag cleared, the mode: 0 demo, 2 two players, else 1, and the subtitle flag);
  // opened on a movie number (193 keeps the one set); its frame step; whether a movie
  // graph runs (false once it is gone or stopped); closed; drawn; its subtitle flag.
  virtual void ResetMoviePlayer(int32_t nMode, bool bSubtitles) { (void)nMode, (void)bSubtitles; }
  virtual void OpenMovie(uint32_t dwMovie) { (void)dwMovie; }
  virtual void UpdateMovie() {}
  virtual bool IsMovieRunning() { return false; }
  virtual void CloseMovie() {}
  virtual void DrawMovie() {}
  virtual bool IsMovieSubtitleOn() { return false; }
};

void RegisterBattleSoundServices(IBattleSoundServices* pServices);
IBattleSoundServices* GetBattleSoundServices();

// Calls through the registered services; without them no music plays (the playing
// track is -1) and the debug output says so.
bool IsBattleMusicPlaying();
void StopBattleMusic(uint32_t dwFadeMs);
void RequestBattleMusic(int32_t nTrack, float fVolume);
int32_t GetPlayingBattleMusicTrack();
// Without the sound managers no sound plays (false, no handle), the position maps to
// itself and nothing is stopped or tracked.
bool PlaySEAt(uint32_t dwSound, const float (&vPosition)[4], uint32_t* pdwHandle, float fVolume, float fParam,
              uint32_t dwFlags);
void MapToListenerSpace(const float (&vPosition)[4], float (&vOut)[4]);
bool PlaySE3D(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle, float fVolume,
              float fParam);
// MapToListenerSpace, then PlaySE3D.
bool PlaySE3DMapped(const float (&vPosition)[4], uint32_t dwSound, uint32_t dwFlags, uint32_t* pdwHandle,
                    float fVolume, float fParam);
void StopSE(uint32_t dwHandle);
bool TrackSound(uint32_t dwSound, uint32_t dwHandle, const float (&vPosition)[4]);
// The base assault's moving sound; without the sound managers nothing is heard (said
// once in the debug output).
void StartAssaultSound(float fRange, const float (&vStart)[4], const float (&vTarget)[4], uint32_t dwSide,
                       uint32_t dwHostileMask);
void MoveAssaultSound(const float (&vPoint)[4]);
// Looping-sound status and move, and a unit's voice; without the sound managers
// nothing plays, so nothing is playing.
bool IsSEPlaying(uint32_t dwHandle);
void MoveSE(uint32_t dwHandle, const float (&vPosition)[4]);
void PlayUnitVoice(uint32_t dwSoundSet, uint32_t dwKind, const float (&vPosition)[4]);
// A character's voice line; without the sound managers no voice is heard.
void PlayCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume);
