// Situations that impose an action on an officer before its own decision runs: the
// override choice answers an action id, or ACT_KEEP (145) when no situation applies.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

int32_t ChooseOverride(S_OFFICER_AI& officer);
// The officer's troop has used its special attack (special state 2).
void MarkTroopSpecialUsed(uint32_t dwOfficer);
// The officer's actor has its first power-up timer running.
bool IsOfficerInSpecialState(const S_OFFICER_AI& officer);
