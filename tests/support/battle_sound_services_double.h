// The sound managers' answers to the battle when there is no sound: no battle music
// plays and requests for it are dropped (the interface's own defaults answer the rest
// with nothing). Test doubles derive from it and override only what their test looks at.
#pragma once

#include <cstdint>

#include "battle/state/services/battle_sound_services.h"

class CBattleSoundServicesDouble : public IBattleSoundServices {
 public:
  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t) override {}
  void RequestBattleMusic(int32_t, float) override {}
  int32_t GetPlayingBattleMusicTrack() override { return -1; }
};
