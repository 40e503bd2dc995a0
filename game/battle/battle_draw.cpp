#include "game/battle/battle_draw.h"

#include "game/battle/main_routine.h"

// Scaffolding: the battle drawing is being built.
void CMainRoutine::DrawBattle() {}
void PrepareBattleView(int32_t) {}
void DrawStageShadowPass(int32_t) {}
void DrawBattleScene(int32_t) {}
namespace {
S_SAVED_FRAME_COPY g_SavedFrame;
}
const S_SAVED_FRAME_COPY& GetSavedFrameCopy() { return g_SavedFrame; }
void FreeSavedFrameCopy() {}
void ForgetSavedFrameCopy() {}
void CaptureBattleFrame() {}
void RestoreCapturedFrame() {}
