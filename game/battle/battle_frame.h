// One battle frame: every battle subsystem stepped in a fixed order, several frames in
// one display frame when the game fell behind the 60 Hz tick (catch-up), and the
// battle-over sequence (music, result banner, voice, fade-out).
#pragma once

#include "game/battle/battle_over.h"

class CMainRoutine;

// The catch-up driver of the battle phase.
void RunBattleFrames(CMainRoutine& routine);
// One battle frame with its exits.
void RunBattleFrame(CMainRoutine& routine);
// The first step of a battle frame.
void PreUpdateBattle(CMainRoutine& routine);
// The effects step of a battle frame.
void UpdateBattleEffects();
