// The music the front-end screens start and stop. The music manager sits in the sound
// layer beside these screens; it implements this interface and is registered at
// start-up. Until then nothing plays: a request is dropped, and the music never counts
// as playing, so a screen that waits for the music to stop goes on at once. The first
// call without a manager says so once in the debug output.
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
};

void RegisterScreenMusic(IScreenMusic* pMusic);
IScreenMusic* GetScreenMusic();

// Volume of the music a screen starts.
constexpr float kScreenMusicVolume = 0.563f;

// Requests the track for a screen and marks it unlocked in the game data's music list.
void RequestScreenMusic(uint32_t dwTrack, bool bLoop);
void StopScreenMusic(uint32_t dwFadeMs);
bool IsScreenMusicPlaying();
