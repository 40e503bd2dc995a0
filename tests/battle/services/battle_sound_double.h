// A stand-in for the sound managers' battle music: a playing track the test sets and
// a record of the stops and requests. Registered for the lifetime of the object.
#pragma once

#include <string>
#include <vector>

#include "battle/services/battle_sound_services.h"

class CBattleSoundDouble final : public IBattleSoundServices {
 public:
  CBattleSoundDouble() { RegisterBattleSoundServices(this); }
  ~CBattleSoundDouble() override { RegisterBattleSoundServices(nullptr); }
  CBattleSoundDouble(const CBattleSoundDouble&) = delete;
  CBattleSoundDouble& operator=(const CBattleSoundDouble&) = delete;

  bool IsBattleMusicPlaying() override { return m_nPlaying >= 0; }
  void StopBattleMusic(uint32_t dwFadeMs) override {
    m_aCalls.push_back("stop " + std::to_string(dwFadeMs));
    m_nPlaying = -1;
  }
  void RequestBattleMusic(int32_t nTrack, float fVolume) override {
    m_aCalls.push_back("request " + std::to_string(nTrack) + " at " + std::to_string(fVolume));
    m_nPlaying = nTrack;
  }
  int32_t GetPlayingBattleMusicTrack() override { return m_nPlaying; }

  int32_t m_nPlaying = -1;
  std::vector<std::string> m_aCalls;
};
