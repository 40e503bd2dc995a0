// Which attack or reaction an officer takes next against the opponent it is linked to
// (m_pLinked): the fight actions' decision and execution handlers ask these. Each
// chooser answers an action id, or ACT_KEEP (145) when nothing is chosen; the tests
// answer a boolean. None writes the record: they read it, the actors and the AI
// parameter table, and take single draws of the game random generator, whose order is
// part of the behaviour.
#pragma once

#include <cstdint>

#include "ai/driver/officer_action_ids.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/world/ai_param_lookups.h"

// What the choices read beyond the officer's own record: the battle world's AI
// parameter table (its first 704 bytes hold the per-AI-kind range entries) and its 150
// officer records, where the nearest player's officer (slot 2 of m_nOfficer) is found.
// A null record array means no such officer.
struct S_ROLE_CHOICE_WORLD {
  AiParamTable m_AiParam;
  const S_OFFICER_AI* m_pOfficers = nullptr;
};
// The running battle world's table and records; empty (every choice keeps) without one.
S_ROLE_CHOICE_WORLD GetRoleChoiceWorld();


// The attack chooser of the officer's role (roles 0/9, 1/5, 6/10, 12-14, 15, 16/17):
// one draw walks the action weights of group A when the officer stands in front of
// its opponent, else of group B. The shooting roles first need the opponent within
// their ranged reach; roles 0 and 9 may turn a choice into a jump-in at a higher
// opponent. Other roles, and an officer without an active opponent, get ACT_KEEP.
int32_t ChooseRoleAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// The role's move away from the opponent: riders (roles 6 and 10) keep their
// distance, the others back off.
int32_t ChooseRoleSpecialAction(const S_OFFICER_AI& officer);
// Half the time, the role's back-off; never for close-combat kinds, for a wall-post
// unit's officer high above the ground, or for an officer in the water whose job has
// byte 9 set.
int32_t ChooseRoleFixedAction(const S_OFFICER_AI& officer);
// Half the time, a rider keeps its distance from an opponent 45 to 180 degrees to its
// positive side.
int32_t ChooseRoleFixedAction610(const S_OFFICER_AI& officer);
// The role's circling of the opponent at 10 percent, at 90 for an officer not of a
// close-combat kind with a friendly player's officer within 500; held as the back-off.
int32_t ChooseJobAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// The reaction to the opponent's attack (evade or guard), else to a hostile player's
// officer nearby.
int32_t ChooseLinkedAttackAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// Guard or strike back at the nearest player's officer attacking from close by.
int32_t ChooseNearPlayerAttack(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// A guard strike from the guard motions at an opponent in front and within reach.
int32_t ChooseGuardLinkedAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// A guard against an attacking opponent, or a strike at an attacking player's officer.
int32_t ChooseLinkedRangeAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// A close-combat officer's counter special at an opponent in front and within reach.
int32_t ChooseCounterAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// A strike of kinds 9-21 in a flag-14 motion, more likely the higher the level.
int32_t ChooseLevelScaledStrike(const S_OFFICER_AI& officer);
// A role-9 rush at an opponent within 500, in demo battles or at difficulty 3 and up.
int32_t ChooseCloseAction(const S_OFFICER_AI& officer);

// After holding a flag-11 motion: a draw whether to strike an opponent within reach.
bool IsTargetWithinParam(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// A riding close-combat officer's draw to charge: 50 percent with the opponent within
// the leash distance, else 10.
bool IsTargetInReach(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world);
// Roles 2 and 8 only: 1500 or more from the officer's unit.
bool IsFarFromOwnUnit(const S_OFFICER_AI& officer);
// Role 2 with an escorted officer and an active opponent, outside challenge battles.
bool IsTargetOfficerValid(const S_OFFICER_AI& officer);
// Do not start an attack now: the opponent, a player's officer, is attacking and the
// officer is not of kinds 9-21. Expects an opponent.
bool IsYieldingToPlayerAttack(const S_OFFICER_AI& officer);

// The opponent stands higher than the officer at 30 degrees or more (on a horse: not
// more than 50 below), unless it is in a flag-14 motion; half the draws fail.
bool TestLinkedElevation(const S_OFFICER_AI& officer);
