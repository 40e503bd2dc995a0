// The battle HUD manager: creates the HUD's elements at the battle load, runs them once
// a battle frame, lays out and queues the world-attached ones for each 3D view and the
// screen ones after the 3D scene, resets them when the battle restarts and frees them
// when the battle screen is released. The battle screen calls these in that order.
//
// The game mode decides what runs: two players (bit 0) make a second instance of each
// per-player element; the demo battle (bit 1) shows only the message window, the
// prompt and the notices over actors; a challenge battle (bit 14) has no level-up
// banner and no side bars; the HUD-off bit (21) and the halt (2) and battle-over (3)
// bits hide parts of it. The update and prepare steps read the current flag word; the
// draw steps read bits 2, 3 and 21 from the word before the last commit, since the
// frame they draw was laid out under it.
//
// An element the game heap had no room for stays empty and every step skips it.
//
// Main thread only.
#pragma once

#include <cstdint>

// Nothing while the application is quitting.
void InitBattleHud();
// The last step of the battle update.
void UpdateBattleHud();
// View 0 or 1; any other view does nothing.
void PrepareBattleHudWorld(uint32_t dwView);
void PrepareBattleHud();
// Queue and flush. View 0 or 1; any other view does nothing.
void DrawBattleHudWorld(uint32_t dwView);
void DrawBattleHud();
void RestartBattleHud();
// When the battle starts after its load: the minimap takes the options and makes the
// render target of its picture.
void StartBattleHudMinimap();
void ReleaseBattleHud();
