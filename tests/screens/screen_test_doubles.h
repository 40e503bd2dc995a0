// Doubles the screen routines' tests share: the sound effects, the music and the screen
// fade recorded as they are asked for, a host whose quit flag the test sets, and a
// routine in storage of its own.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>

#include "app/routine.h"
#include "app/screen_fade.h"
#include "screens/screen_music.h"
#include "ui/services/ui_sound_services.h"

namespace screen_test {

class CRecordingSounds final : public IUiSoundServices {
 public:
  void PlaySE(uint32_t dwId, float) override { m_adwIds.push_back(dwId); }
  std::vector<uint32_t> m_adwIds;
};

class CRecordingMusic final : public IScreenMusic {
 public:
  void Request(uint32_t dwTrack, bool bLoop, float) override {
    m_adwRequests.push_back(dwTrack);
    m_bLoop = bLoop;
    m_bPlaying = true;
    m_nTrack = static_cast<int32_t>(dwTrack);
  }
  void Stop(uint32_t dwFadeMs) override {
    m_adwStops.push_back(dwFadeMs);
    m_bPlaying = false;
  }
  bool IsPlaying() override { return m_bPlaying; }
  int32_t GetCurrentTrack() override { return m_bPlaying ? m_nTrack : -1; }
  std::vector<uint32_t> m_adwRequests, m_adwStops;
  int32_t m_nTrack = -1;
  bool m_bPlaying = false;
  bool m_bLoop = false;
};

// Every fade finishes at once, so a routine's fades never hold a test's frames.
class CRecordingFade final : public IScreenFade {
 public:
  void StartFade(int32_t nDirection, float fSeconds) override { m_aStarts.push_back({nDirection, fSeconds}); }
  void Update() override {}
  void Draw() override {}
  bool IsFinished() override { return true; }
  struct SStart {
    int32_t nDirection;
    float fSeconds;
  };
  std::vector<SStart> m_aStarts;
};

class CQuitHost final : public IRoutineHost {
 public:
  bool IsQuitRequested() override { return m_bQuit; }
  void PumpMessages() override {}
  void ServiceSoundDevice() override { ++m_nServiced; }
  void GetPictureOrigin(int32_t* pnX, int32_t* pnY) override { *pnX = *pnY = 0; }
  bool m_bQuit = false;
  int32_t m_nServiced = 0;
};

// A routine in storage of its own: routines are deleted into the block heap, so a test
// never makes one with new.
template <class Routine>
class CRoutineBox {
 public:
  CRoutineBox() : m_pBlock(std::aligned_alloc(64, (sizeof(Routine) + 63) / 64 * 64)) {
    m_p = new (m_pBlock) Routine();
  }
  ~CRoutineBox() {
    m_p->~Routine();
    std::free(m_pBlock);
  }
  CRoutineBox(const CRoutineBox&) = delete;
  CRoutineBox& operator=(const CRoutineBox&) = delete;
  Routine* operator->() const { return m_p; }
  Routine* get() const { return m_p; }

 private:
  void* m_pBlock;
  Routine* m_p;
};

}  // namespace screen_test
