// The fight actions of the ordinary foot fighters (roles 0 and 9) against their linked
// opponent: face-off, back-off, circling, rushes, charges, combos, the special attack,
// guards, counters, the jump-in, side-steps and the evasive step. Several handlers also
// serve the same moves of other roles (the rush for 50, 91, 92 and 102; the special for
// 95 and 96; the dash charge for 97; the guard for 82).
#pragma once

struct S_OFFICER_AI;

void ExecuteR0FaceOff(S_OFFICER_AI& officer);            // 46
void ExecuteR0BackOff(S_OFFICER_AI& officer);            // 47
void ExecuteR0Circle(S_OFFICER_AI& officer);             // 48
void ExecuteR0Rush(S_OFFICER_AI& officer);               // 49, 50, 91, 92, 102
void ExecuteR0ChargeToCombo(S_OFFICER_AI& officer);      // 51
void ExecuteR0Combo(S_OFFICER_AI& officer);              // 52
void ExecuteR0SpecialToFinish(S_OFFICER_AI& officer);    // 53, 95
void ExecuteR0SpecialFinish(S_OFFICER_AI& officer);      // 54, 96
void ExecuteR0GuardCounter(S_OFFICER_AI& officer);       // 55
void ExecuteR0JumpIn(S_OFFICER_AI& officer);             // 56
void ExecuteR0Sidestep(S_OFFICER_AI& officer);           // 57
void ExecuteR0DashCharge(S_OFFICER_AI& officer);         // 58, 97
void ExecuteR0GuardStrike(S_OFFICER_AI& officer);        // 59
void ExecuteR0Guard(S_OFFICER_AI& officer);              // 60, 82
void ExecuteR0Evade(S_OFFICER_AI& officer);              // 61
void ExecuteR0GuardWait(S_OFFICER_AI& officer);          // 62
