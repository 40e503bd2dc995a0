// What the story screens' tests share: doubles for the screen music and the menu
// sounds, and a screen's atlas pack written at a sixteenth of its size (the rules the
// tests check do not need the pixels).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "screens/screen_music.h"
#include "tools/sample/front/sample_ui.h"
#include "ui/draw/ui_atlas.h"
#include "ui/services/ui_sound_services.h"

namespace story_test {

class CStoryMusicDouble final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool, float) override {
    m_dwTrack = dwTrack;
    m_bPlaying = true;
    ++m_nRequests;
  }
  void Stop(uint32_t dwFadeMs) override {
    m_dwLastFade = dwFadeMs;
    ++m_nStops;
    if (!m_bHoldAfterStop) m_bPlaying = false;
  }
  bool IsPlaying() override { return m_bPlaying; }
  int32_t GetCurrentTrack() override { return m_bPlaying ? static_cast<int32_t>(m_dwTrack) : -1; }

  uint32_t m_dwTrack = 0;
  bool m_bPlaying = false;
  // Still playing after a stop (a fade that has not ended).
  bool m_bHoldAfterStop = false;
  int32_t m_nRequests = 0;
  int32_t m_nStops = 0;
  uint32_t m_dwLastFade = 99999;
};

class CStorySeDouble final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwPlayed.push_back(dwId); }
  std::vector<uint32_t> m_adwPlayed;
};

// The pack of a screen's atlas with every place and size divided by 16.
inline std::vector<uint8_t> SmallAtlasPack(std::span<const S_UI_ATLAS_ENTRY> aEntries) {
  std::vector<S_UI_ATLAS_ENTRY> aSmall(aEntries.begin(), aEntries.end());
  for (S_UI_ATLAS_ENTRY& e : aSmall) {
    for (uint16_t* pw : {&e.wX, &e.wY, &e.wWidth, &e.wHeight, &e.wPageWidth, &e.wPageHeight}) {
      *pw = static_cast<uint16_t>(*pw / 16);
    }
  }
  return tools::BuildSampleAtlasPack(aSmall, 0);
}

}  // namespace story_test
