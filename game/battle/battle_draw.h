// The battle picture, view by view: each view's 3D scene rendered into its scene
// target, composited into the back buffer, the HUD and the fader on top, and the
// capture of a finished frame that the timed battle menu shows and that survives a
// device reset.
//
// Main thread only.
#pragma once

#include <cstdint>

// Per view, at the end of the battle phase's update: frustum, stage and ground
// selection, model culling, the HUD's per-view preparation.
void PrepareBattleView(int32_t nView);
// The stage shadow pass of one view.
void DrawStageShadowPass(int32_t nView);
// The 3D scene of one view.
void DrawBattleScene(int32_t nView);

// The saved copy of the captured frame: 32-bit pixels, rows of width x 4 bytes, on the
// game heap; null when no frame was captured.
struct S_SAVED_FRAME_COPY {
  uint8_t* pPixels = nullptr;
  uint32_t dwWidth = 0;
  uint32_t dwHeight = 0;
};
const S_SAVED_FRAME_COPY& GetSavedFrameCopy();
// Frees the copy (the battle's scene release).
void FreeSavedFrameCopy();
// Forgets the copy without freeing it (a new battle's scene set-up).
void ForgetSavedFrameCopy();
// Copies the current target onto the capture target and its pixels into the saved
// copy (made, or made again when the size changed). Nothing without a capture target.
void CaptureBattleFrame();
// After a device reset: the saved copy put back onto the capture target, only when the
// two have the same size.
void RestoreCapturedFrame();

// The steps of the battle draw that run other subsystems. The draw calls them through
// this table so their order can be checked against the device's own calls; every
// entry defaults to the real step.
struct S_BATTLE_DRAW_STEPS {
  // Per view, in DrawBattle.
  void (*pfnShadowPass)(int32_t nView);
  void (*pfnScene)(int32_t nView);
  void (*pfnHudWorld)(uint32_t dwView);
  // Once, over the composite.
  void (*pfnHud)();
  void (*pfnFader)();
  // In PrepareBattleView, after the frustum planes are stored.
  void (*pfnStagePrepare)(int32_t nView);
  // In DrawBattleScene, in their order there.
  void (*pfnEnvironment)(int32_t nView);
  void (*pfnLights)(int32_t nView, uint32_t dwEnvironment);
  void (*pfnStageScene)(int32_t nView);
  void (*pfnModelsFirst)(int32_t nView);
  void (*pfnStageSky)(int32_t nView);
  void (*pfnModelsSecond)(int32_t nView);
  void (*pfnActors)(int32_t nView);
};
S_BATTLE_DRAW_STEPS& GetBattleDrawSteps();
// Every entry back to the real step.
void ResetBattleDrawSteps();

// The composite rectangle of the layout (x, y, width, height in picture pixels), as
// the last battle draw refreshed it from the resolution: one view the whole picture,
// two views half its height each.
struct S_COMPOSITE_RECT {
  float fX, fY, fWidth, fHeight;
};
const S_COMPOSITE_RECT& GetCompositeRect(bool bTwoViews);
