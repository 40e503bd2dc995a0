// The common sound manager, which holds what every game sound shares (the listener and
// the common sound file), and the game's sound start-up and shut-down, which make and
// release the four game-wide sound managers in a fixed order; and the volumes of the
// game data's three sound settings applied to them.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/sound/core/xol_device_core.h"

class CSoundManager {
 public:
  virtual ~CSoundManager();
  // Made in the game heap (16-byte aligned) when it has room; the global pointer is set.
  static CSoundManager* Create();
  // The listener's defaults handed to the device, then the common sound file loaded.
  bool Init();
  void SetListener(const float (&vPosition)[4], const float (&vVelocity)[4], const float (&vFront)[4],
                   const float (&vTop)[4]);
  // The listener from player 0's or 1's actor and view; other values change nothing.
  void UpdateListener(int32_t nPlayer);
  const XolListener& GetListener() const { return m_Listener; }
  const uint8_t* GetCommonFile() const { return m_pbyCommon; }

 private:
  friend void ShutdownSound();
  CSoundManager() = default;
  XolListener m_Listener{};
  uint8_t* m_pbyCommon = nullptr;
  uint32_t m_dwCommonSize = 0;
};

CSoundManager* GetSoundManager();

// Sound manager, music, sound effects, voices, then the volumes.
void InitSound();
// Sound effects, music, voices, the common file, the sound manager; every global
// pointer null afterwards.
void ShutdownSound();
// The game data's three volume settings (0 to 15) as setting / 15 x 0.78 on the
// sound-effect master volume, the music stream (1 ms fade) and the voices' master.
void ApplySoundVolumes();
// A setting as a library volume.
float SoundSettingVolume(int32_t iSetting);
