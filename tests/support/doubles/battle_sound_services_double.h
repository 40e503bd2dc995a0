// The sound managers' answers to the battle when there is no sound: no battle music
// plays and requests for it are dropped (the interface's own defaults answer the rest
// with nothing). Test doubles derive from it and override only what their test looks at.
#pragma once

#include <cstdint>
#include <vector>

#include "battle/services/battle_sound_services.h"

class CBattleSoundServicesDouble : public IBattleSoundServices {
 public:
  bool IsBattleMusicPlaying() override { return false; }
  void StopBattleMusic(uint32_t) override {}
  void RequestBattleMusic(int32_t, float) override {}
  int32_t GetPlayingBattleMusicTrack() override { return -1; }
};

// Records every character voice line the battle asks for.
class CBattleSoundRecordingDouble : public CBattleSoundServicesDouble {
 public:
  struct S_VOICE_CALL {
    uint32_t dwActor;
    uint32_t dwSituation;
    float fVolume;
  };
  void PlayCharacterVoice(uint32_t dwActor, uint32_t dwSituation, float fVolume) override {
    m_Voices.push_back({dwActor, dwSituation, fVolume});
  }
  std::vector<S_VOICE_CALL> m_Voices;
};
