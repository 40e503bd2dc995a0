// What the battle state uses of the sound managers: the battle music, which the
// battle mission starts when the event script asked for a track during the set-up,
// and whose playing track the interim save keeps. The sound managers sit above the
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
};

void RegisterBattleSoundServices(IBattleSoundServices* pServices);
IBattleSoundServices* GetBattleSoundServices();

// Calls through the registered services; without them no music plays (the playing
// track is -1) and the debug output says so.
bool IsBattleMusicPlaying();
void StopBattleMusic(uint32_t dwFadeMs);
void RequestBattleMusic(int32_t nTrack, float fVolume);
int32_t GetPlayingBattleMusicTrack();
