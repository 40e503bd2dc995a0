// The battle-over sequence: the music, the result banner, the winner's voice and the
// closing fade that run once a battle has been decided.
#pragma once

class CMainRoutine;

// The battle-over sequence, in every full frame while the battle is over.
void UpdateBattleOver(CMainRoutine& routine);
