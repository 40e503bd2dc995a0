// What an officer knows of itself and its surroundings before it decides: its AI kind,
// role, stance, group class, level, and the surroundings (horse, footing, water, route
// state, alert, side plan, escort and target officers, lined-up mark). The driver runs
// them in this order at every think; a player's unit under player control gets them
// without the level, every frame.
#pragma once

struct S_OFFICER_AI;

void SenseAiKind(S_OFFICER_AI& officer);
void SenseRole(S_OFFICER_AI& officer);
void SenseStance(S_OFFICER_AI& officer);
void SenseGroupClass(S_OFFICER_AI& officer);
void SenseLevel(S_OFFICER_AI& officer);
void SenseSurroundings(S_OFFICER_AI& officer);
