// What the 2D layer uses of the sound-effect manager: playing a sound effect for a menu
// or a message. The sound layer sits above this one, so it implements this interface
// and registers it at start-up; until then a call plays nothing and says so once in
// the debug output.
#pragma once

#include <cstdint>

class IUiSoundServices {
 public:
  virtual ~IUiSoundServices() = default;
  // Plays sound effect dwId at the volume (0 to 1).
  virtual void PlaySE(uint32_t dwId, float fVolume) = 0;
};

void RegisterUiSoundServices(IUiSoundServices* pServices);
IUiSoundServices* GetUiSoundServices();

// PlaySE through the registered services; silent without them.
void PlayUiSe(uint32_t dwId, float fVolume);
