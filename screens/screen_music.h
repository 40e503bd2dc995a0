// The music the front-end screens start and stop: the game's music manager, or what a
// test registers in its place. Without either nothing plays: a request is dropped, and
// the music never counts as playing, so a screen that waits for the music to stop goes
// on at once; the first call then says so once in the debug output.
//
// Main thread only.
#pragma once

#include <cstdint>

class IScreenMusic {
 public:
  virtual ~IScreenMusic() = default;
  // Stops music that plays with a 200 ms fade, then makes the track pending at the
  // volume (pitch 0, no fade-in), looping or played once.
  virtual void Request(uint32_t dwTrack, bool bLoop, float fVolume) = 0;
  // Stops the music with a fade of dwFadeMs milliseconds (0: at once).
  virtual void Stop(uint32_t dwFadeMs) = 0;
  virtual bool IsPlaying() = 0;
  // The track that plays now, or -1 (nothing plays, or the music cannot tell).
  virtual int32_t GetCurrentTrack() { return -1; }
};

// Null: back to the game's music manager.
void RegisterScreenMusic(IScreenMusic* pMusic);
// The music the screens use now, or null.
IScreenMusic* GetScreenMusic();

// Volume of the music a screen starts.
constexpr float kScreenMusicVolume = 0.563f;

// Requests the track for a screen and marks it unlocked in the game data's music list.
void RequestScreenMusic(uint32_t dwTrack, bool bLoop);
void StopScreenMusic(uint32_t dwFadeMs);
bool IsScreenMusicPlaying();
// The track that plays now; -1 when none does.
int32_t GetScreenMusicTrack();
