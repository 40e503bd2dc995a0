// The fight executions of the roles other than the foot fighters (0 and 9): shooters
// on foot (1, 5), errand officers (2, 8), the pursuer (7), riders (6, 10), the heavy
// melee roles (16, 17), the siege-engine roles (11, 15) and the fixed shooters (12, 13,
// 14). Each works on the record being stepped and ends its action by finishing it
// (stop, then the done bit), queueing the follow-up where it chooses one; the
// decisions are the linked-fight table's.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

// Roles 1 and 5.
void ExecuteR1FaceOff(S_OFFICER_AI& officer);   // 69
void ExecuteR1BackOff(S_OFFICER_AI& officer);   // 70
void ExecuteR1Circle(S_OFFICER_AI& officer);    // 71, 90
void ExecuteR1Shoot(S_OFFICER_AI& officer);     // 72
// Roles 2 and 8, role 7.
void ExecuteR2ReturnToUnit(S_OFFICER_AI& officer);  // 67
void ExecuteR2VisitOfficer(S_OFFICER_AI& officer);  // 68
void ExecuteR7Pursue(S_OFFICER_AI& officer);        // 87
// Roles 6 and 10.
void ExecuteR6FaceOff(S_OFFICER_AI& officer);        // 74
void ExecuteR6KeepDistance(S_OFFICER_AI& officer);   // 75
void ExecuteR6PassAttack(S_OFFICER_AI& officer);     // 76
void ExecuteR6ChargeNormal(S_OFFICER_AI& officer);   // 77
void ExecuteR6ChargeHeavy(S_OFFICER_AI& officer);    // 78
void ExecuteR6Combo(S_OFFICER_AI& officer);          // 79
void ExecuteR6SpecialToFinish(S_OFFICER_AI& officer);  // 80
void ExecuteR6SpecialFinish(S_OFFICER_AI& officer);  // 81
void ExecuteR6GuardHold(S_OFFICER_AI& officer);      // 83
void ExecuteR6RidePast(S_OFFICER_AI& officer);       // 84
// Roles 16 and 17.
void ExecuteR16FaceOff(S_OFFICER_AI& officer);        // 88
void ExecuteR16BackOff(S_OFFICER_AI& officer);        // 89
void ExecuteR16ChargeToCombo(S_OFFICER_AI& officer);  // 93
void ExecuteR16Combo(S_OFFICER_AI& officer);          // 94
// Roles 11 and 15; 12, 13 and 14.
void ExecuteR11FaceOff(S_OFFICER_AI& officer);        // 100
void ExecuteR11BackOff(S_OFFICER_AI& officer);        // 101
void ExecuteR11RushCharge(S_OFFICER_AI& officer);     // 103
void ExecuteStationaryFaceOff(S_OFFICER_AI& officer);  // 104, 106, 108
void ExecuteStationaryShoot(S_OFFICER_AI& officer);    // 105, 107, 109
