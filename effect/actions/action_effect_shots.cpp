// The action effects' share of the post effects: each player view's screen shot (motion
// blur with a fade-in, hold and fade-out envelope) and the bloom flash.
#include "actor/core/act_base.h"
#include "battle/core/game_mode_state.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"
#include "effect/post/custom_post_effect_manager.h"

namespace Effect {

namespace {

// Defaults for StartMotionBlur: the hold ends at count 45 of 60, which leaves 15 counts for the
// fade-out.
constexpr uint32_t kShotHoldEnd = 45;
constexpr uint32_t kShotTotal = 60;
constexpr float kShotPeak = 12.0f;

}  // namespace

void CActionEffectManager::ResetScreenShots() {
  for (CPostEffectShotCtrl& shot : m_aShotCtrl) shot = CPostEffectShotCtrl{};
}

void CActionEffectManager::StepScreenShots() {
  for (uint32_t p = 0; p < 2; ++p) {
    // A shot whose player has no active actor is neither stepped nor cleared: it stays where it
    // was until the actor is active again, a new shot starts or ResetScreenShots runs.
    const CActData* pPlayer = m_pWorld->GetPlayerActor(p);
    if (pPlayer != nullptr && pPlayer->m_bActive != 0) m_aShotCtrl[p].Update(p);
  }
}

void CActionEffectManager::StartScreenShot(uint32_t dwPlayer) {
  StartScreenShot(dwPlayer, kShotHoldEnd, kShotTotal, kShotPeak);
}

void CActionEffectManager::StartScreenShot(uint32_t dwPlayer, uint32_t dwHoldEnd, uint32_t dwTotal, float fPeak) {
  // The bound keeps the index within the two views that StepScreenShots walks. The two-player flag
  // blocks new shots for both views, but a shot already running is still stepped.
  if (dwPlayer > 1 || (m_pWorld->GetGameModeFlags() & kGameModeFlagTwoPlayers) != 0) return;
  m_aShotCtrl[dwPlayer].StartMotionBlur(dwHoldEnd, dwTotal, fPeak);
}

void CActionEffectManager::StartActorScreenShot(const CActData* pActor, uint32_t dwHoldEnd, uint32_t dwTotal,
                                                float fPeak) {
  if (pActor == nullptr) return;
  // Player 1 is tested first, so an actor with both flags starts view 0 alone; one with neither
  // starts nothing.
  if ((pActor->m_dwActFlags & kActFlagPlayer1) != 0) {
    StartScreenShot(0, dwHoldEnd, dwTotal, fPeak);
  } else if ((pActor->m_dwActFlags & kActFlagPlayer2) != 0) {
    StartScreenShot(1, dwHoldEnd, dwTotal, fPeak);
  }
}

void CActionEffectManager::StartBloomFlash() {
  if (CCustomPostEffectManager* pManager = GetCustomPostEffectManager()) pManager->StartBloomFlash();
}

}  // namespace Effect
