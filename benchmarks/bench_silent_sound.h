// The battle sound services of a benchmark: music never plays and sounds go nowhere.
#pragma once

#include <cstdint>

#include "battle/state/battle_sound_services.h"

namespace bench {

class CSilentSound : public IBattleSoundServices {
 public:
  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t) override {}
  void RequestBattleMusic(int32_t, float) override {}
  int32_t GetPlayingBattleMusicTrack() override { return -1; }
};

}  // namespace bench
