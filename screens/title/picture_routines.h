// The two full-screen picture screens: the game over (routine kind 7), which shows its
// picture while the game-over music plays once and leaves when the music ends, on
// cancel or after 600 frames; and the background display (kind 19), a silent picture
// that leaves after 600 frames or on button bit 8. Results: 0 the screen ended by
// itself, 1 the player left it (or the game over's time ran out, or the pack cannot be
// read), 3 the application quits.
#pragma once

#include <cstdint>

#include "app/routine.h"
#include "ui/draw/prim.h"

namespace zeb2 {
class CDX9TexContext;
}

// Track of the game-over music.
constexpr uint32_t kGameoverMusicTrack = 33;

class CGameoverRoutine final : public IRoutine {
 public:
  enum : int32_t { kFadingIn = 0, kShowing = 1, kFadingOut = 2, kDone = 3 };

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kDone; }
  void Update() override;
  void Draw() override;

  void* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  int32_t m_iState = kDone;
  int32_t m_iCounter = 0;
  CPrimSprt m_Picture;
};

class CDisplayBgRoutine final : public IRoutine {
 public:
  enum : int32_t { kFadingIn = 0, kShowing = 1, kFadingOut = 2, kDone = 3 };

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iState == kDone; }
  void Update() override;
  void Draw() override;

  void* m_pArgs = nullptr;
  zeb2::CDX9TexContext* m_pPack = nullptr;
  CPrimSprt m_Picture;
  int32_t m_iState = kDone;
  int32_t m_iCounter = 0;
};
