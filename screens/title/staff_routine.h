// The closing credits (routine kind 18): eleven credit pages scroll up over an evening
// scene whose sky dissolves through four pictures, with a setting sun, a lens flare and
// drifting particles; a logo rises at the end and the screen fades to black. Results:
// 0 the roll ran to its end, 1 skipped (or its pack cannot be read), 3 the application
// quits. The argument block is one byte: nonzero lets the player skip.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/routine.h"
#include "ui/draw/prim.h"

namespace zeb2 {
class CDX9TexContext;
}

constexpr uint32_t kStaffMusicTrack = 34;

// Timeline of the roll in frames after the fade-in.
constexpr int32_t kStaffSceneFadeFrame = 4927;
constexpr int32_t kStaffSceneFrames = 6570;
constexpr int32_t kStaffLogoStartFrame = 6922;
constexpr int32_t kStaffScrollFrames = 7170;
constexpr int32_t kStaffLogoRiseFrames = 248;
constexpr int32_t kStaffParticleLife = 1080;

struct S_STAFF_PARTICLE {
  uint32_t dwKind;  // 0 to 2 the image; 3 free
  float fScale;
  float fStartX, fStartY, fEndX, fEndY;
  uint32_t dwAge;
};
constexpr uint32_t kStaffParticleFree = 3;
constexpr int32_t kStaffParticleCount = 40;

// The scene's sprites in drawing order: one range.
struct alignas(kPrimAlign) S_STAFF_SCENE {
  CPrimSprt aSky[2];  // lower, upper
  CPrimSprt aSun[3];  // core, glow, halo
  CPrimSprt aParticle[kStaffParticleCount];
  CPrimSprt aFlare[9];
  CPrimSprt overlay;
};
static_assert(std::is_standard_layout_v<S_STAFF_SCENE> && sizeof(S_STAFF_SCENE) == PrimRunBytes<CPrimSprt>() * 55);
struct alignas(kPrimAlign) S_STAFF_PAGES {
  CPrimSprt aPage[2];
};

class CStaffRoutine final : public IRoutine {
 public:
  // Fade states.
  enum : int32_t { kFadeIn = 0, kFadeOut = 1, kFadeClear = 2, kFadeQuickOut = 5, kFadeBlack = 11 };
  // Scene, scroll and logo states.
  enum : int32_t { kWaiting = 0, kRising = 0, kEnded = 1, kRunning = 2, kShown = 2, kHidden = 11 };

  void Init(void* pArgs) override;
  void Release() override;
  bool IsFinished() override { return m_iResult != kRoutineResultRunning; }
  void Update() override;
  void Draw() override;

  // Spawns a particle in the first free record (none when all are live); four draws.
  void SpawnParticle();
  // Ages every live particle; those past their life become free.
  void AgeParticles(uint32_t dwFrames);
  void LayOut();

  zeb2::CDX9TexContext* m_pPack = nullptr;
  const uint8_t* m_pArgs = nullptr;
  int32_t m_iState = 0;
  int32_t m_iFrame = 0;
  int32_t m_iStateCounter = 0;
  CPrimSprt m_Fade;
  int32_t m_iFadeState = kFadeBlack;
  int32_t m_iFadeCounter = 0;
  S_STAFF_SCENE m_Scene;
  int32_t m_iSceneState = kHidden;
  int32_t m_iSceneCounter = 0;
  S_STAFF_PARTICLE m_aParticle[kStaffParticleCount] = {};
  S_STAFF_PAGES m_Pages;
  int32_t m_iScrollState = kHidden;
  int32_t m_iScrollCounter = 0;
  CPrimSprt m_Logo;
  int32_t m_iLogoState = kHidden;
  int32_t m_iLogoCounter = 0;
};

// Registers the staff roll (kind 18).
void RegisterStaffRoll();
