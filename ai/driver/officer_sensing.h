// What an officer knows of itself and its surroundings before it decides: its AI kind,
// role, stance, group class, level, and the surroundings (horse, footing, water, route
// state, alert, side plan, escort and target officers, lined-up mark). The driver runs
// them in this order at every think; a player's unit under player control gets them
// without the level, every frame.
//
// Unit kinds are read afresh from the officer's entry at every call. The steps that
// draw from the game random generator (escort charge, recruiting, target pick) draw in
// a fixed order, which is part of the behaviour.
#pragma once

struct S_OFFICER_AI;

void SenseAiKind(S_OFFICER_AI& officer);
void SenseRole(S_OFFICER_AI& officer);
void SenseStance(S_OFFICER_AI& officer);
void SenseGroupClass(S_OFFICER_AI& officer);
void SenseLevel(S_OFFICER_AI& officer);
void SenseSurroundings(S_OFFICER_AI& officer);

// --- the steps of SenseSurroundings, in the order it runs them ---------------------------
// Keeps or takes the officer's own horse and makes the officer its owner.
void SenseOwnHorse(S_OFFICER_AI& officer);
// Water underfoot (players' units and water-roaming units) and a gimmick floor.
void SenseFooting(S_OFFICER_AI& officer);
// The heading the water gives in a water area; 2 pi elsewhere.
void SenseWaterHeading(S_OFFICER_AI& officer);
// Cut off from the unit's area, the way to the unit's goal blocked, the troop's target
// area blocked.
void SenseRouteState(S_OFFICER_AI& officer);
// Lets go of a stored area or navigation cell once reached, behind or off the area.
void SenseStoredCells(S_OFFICER_AI& officer);
// Parameter set B while the players' alert concerns the officer, with its power mode
// and the alert calls.
void SenseAlert(S_OFFICER_AI& officer);
// The side plan that tasks the officer and the plan's marks on it.
void SensePlanSide(S_OFFICER_AI& officer);
// Officer slot 0: the escorted officer (kept, dropped, or found).
void SenseEscortSlot(S_OFFICER_AI& officer);
void FindEscortCharge(S_OFFICER_AI& officer);
void RecruitEscorts(S_OFFICER_AI& officer);
// Officer slot 1: the target officer (kept, dropped, or picked).
void SenseTargetOfficer(S_OFFICER_AI& officer);
void PickTargetOfficer(S_OFFICER_AI& officer);
void PickTargetOfficerSetB(S_OFFICER_AI& officer);
// Officer slot 2: the nearest player's officer, 150 without one.
void SenseNearestPlayer(S_OFFICER_AI& officer);
// The lined-up mark of timed mode.
void SenseLinedUp(S_OFFICER_AI& officer);
