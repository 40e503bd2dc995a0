// The effect hub in the sample battle with the game's effect services: the officers'
// rally cry and two more effects played around the player every second, and what the
// battle frames see of the hub.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "effect/effect_hub.h"
#include "effect/normal_effect_object.h"
#include "tests/game/sample_game_run_fixture.h"
#include "tests/support/sample_entries.h"
#include "view/core/view_set.h"

namespace battle_effects_test {

namespace fs = std::filesystem;

// Demo row 0: scenario 0 on stage 0, the sample battle.
inline constexpr uint8_t kDemoRowSampleBattle = 0;
// The officers' rally cry, and two more types of the sample tables with instances.
inline constexpr uint32_t kRallyCry = 119;
inline constexpr uint32_t kOtherTypes[] = {7, 123};

// What the battle frames saw of the hub.
struct SEffectWatch {
  uint32_t dwFrames = 0;
  uint32_t dwPostedOnChannel[2] = {};  // frames in which an instance of the channel was posted
  uint32_t dwBattleReadyFrames = 0;
  uint32_t dwHubFramesFirst = 0;
  uint32_t dwHubFramesLast = 0;
  float fShimmerViewHeight = 0.0f;  // the shimmer's last constant at the last frame
  // The busiest frame's spawn tries (its bursts and steps), its frame and the effects
  // the hub's update shared them among; whether the hub told of a cut.
  uint64_t nMostSpawnTries = 0;
  uint32_t dwMostSpawnFrame = 0;
  uint32_t dwMostSpawnEffects = 0;
  bool bToldSpawnCut = false;
};

// Starts the rally cry and the other types on player 0's line of sight, seven tenths of
// the way from the camera to what it looks at (the picture's middle).
inline void PlayAroundThePlayer() {
  CEffectHub* pHub = GetEffectHub();
  const CView* pView = GetPlayerView(0);
  if (pHub == nullptr || pView == nullptr) return;
  const S_VECTOR4& e = pView->m_vEye;
  const S_VECTOR4& t = pView->m_vTarget;
  const S_VECTOR4 vAt{e.x + (t.x - e.x) * 0.7f, e.y + (t.y - e.y) * 0.7f, e.z + (t.z - e.z) * 0.7f, 1.0f};
  uint32_t dwHandle = 0;
  pHub->PlayEffectInstance(kRallyCry, vAt, 1.0f, 0, &dwHandle);
  for (uint32_t dwType : kOtherTypes) pHub->PlayEffectInstance(dwType, vAt, 1.0f, 0, &dwHandle);
}

inline void Watch(SEffectWatch* pWatch) {
  CEffectHub* pHub = GetEffectHub();
  if (pHub == nullptr) return;
  ++pWatch->dwFrames;
  if (pHub->IsBattleReady()) ++pWatch->dwBattleReadyFrames;
  if (pWatch->dwHubFramesFirst == 0) pWatch->dwHubFramesFirst = pHub->GetFrameCounter();
  pWatch->dwHubFramesLast = pHub->GetFrameCounter();
  pWatch->fShimmerViewHeight = pHub->GetShimmerConstants()[kShimmerConstantCount - 1];
  if (pHub->GetLastFrameSpawnTries() > pWatch->nMostSpawnTries) {
    pWatch->nMostSpawnTries = pHub->GetLastFrameSpawnTries();
    pWatch->dwMostSpawnFrame = pWatch->dwFrames;
    pWatch->dwMostSpawnEffects = pHub->GetSpawnShare().GetEffectCount();
  }
  pWatch->bToldSpawnCut |= pHub->HasToldSpawnCut();
  bool abPosted[2] = {};
  for (uint32_t t = 0; t < Effect::kEffectTypeCount; ++t) {
    Effect::CNormalEffectObject* const* ppInstances = pHub->GetInstances(t);
    for (uint32_t i = 0; i < pHub->GetInstanceCount(t); ++i) {
      const Effect::CNormalEffectObject* pInstance = ppInstances[i];
      if ((pInstance->m_dwFlags & Effect::kNormalEffectPosted) == 0) continue;
      for (uint32_t c = 0; c < 2; ++c) abPosted[c] |= pInstance->m_pChannel == pHub->GetChannel(c);
    }
  }
  for (uint32_t c = 0; c < 2; ++c) pWatch->dwPostedOnChannel[c] += abPosted[c] ? 1 : 0;
}

class BattleEffectsTest : public game_test::SampleDataTest {
 protected:
  static game_test::SAttractDemoOptions Options(SEffectWatch* pWatch) {
    game_test::SAttractDemoOptions options = SampleOptions();
    options.atBattleStart = [] { PlayAroundThePlayer(); };
    options.atBattleFrame = [pWatch](uint32_t dwFrame) {
      // The effects play again every second, so that some always run.
      if (dwFrame % 60 == 0) PlayAroundThePlayer();
      Watch(pWatch);
    };
    return options;
  }
};

}  // namespace battle_effects_test

