/*
 * Holds one unowned fader pointer and forwards calls to it; registering again replaces it, and
 * registering null brings back the state where a wait for a fade ends at once.
 */
#include "app/screen_fade.h"

namespace {
IScreenFade* g_pScreenFade = nullptr;
}  // namespace

void RegisterScreenFade(IScreenFade* pFade) { g_pScreenFade = pFade; }
IScreenFade* GetScreenFade() { return g_pScreenFade; }

bool IsScreenFadeFinished() { return g_pScreenFade == nullptr || g_pScreenFade->IsFinished(); }

void StartScreenFade(int32_t nDirection, float fSeconds) {
  if (g_pScreenFade != nullptr) g_pScreenFade->StartFade(nDirection, fSeconds);
}

void UpdateScreenFade() {
  if (g_pScreenFade != nullptr) g_pScreenFade->Update();
}

void DrawScreenFade() {
  if (g_pScreenFade != nullptr) g_pScreenFade->Draw();
}
