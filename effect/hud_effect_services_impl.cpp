/*
 * Turns the HUD's post-effect requests into state changes on the post-effect manager, which is
 * looked up on each call, so a request made while there is none is dropped.
 */
#include "effect/hud_effect_services_impl.h"

#include "effect/post/custom_post_effect_manager.h"

void CHudEffectServices::SetPostEffectRequest(uint32_t dwView, uint32_t dwSlot, bool bEnabled, int32_t nIndex,
                                              float fValue) {
  if (Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager())
    pManager->SetEffectState(dwView, dwSlot, bEnabled, fValue, nIndex);
}

void CHudEffectServices::ResetPostEffectRequests() {
  if (Effect::CCustomPostEffectManager* pManager = Effect::GetCustomPostEffectManager())
    pManager->ResetEffectStates();
}

void RegisterHudEffectServicesImpl() {
  // Static, because its address is handed out and must outlast this call.
  static CHudEffectServices s_Services;
  RegisterHudEffectServices(&s_Services);
}
