// The officer actions' handler table: each of the 145 action ids has a decision handler,
// which names the id to run next when the officer thinks (its own id keeps the action),
// and an execution handler, which performs the action by writing targets, destinations
// and pad commands. Both work on the record being stepped. Each action file registers
// its own ids; the driver looks them up by id.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

using PFN_OFFICER_DECIDE = int32_t (*)(S_OFFICER_AI& officer);
using PFN_OFFICER_EXECUTE = void (*)(S_OFFICER_AI& officer);

struct S_OFFICER_ACTION_HANDLERS {
  PFN_OFFICER_DECIDE m_pfnDecide = nullptr;
  PFN_OFFICER_EXECUTE m_pfnExecute = nullptr;
};

// The handlers of id 0..144 (both null while nothing is registered for it); an id
// outside that range answers both null. Fills the table on first use.
const S_OFFICER_ACTION_HANDLERS& GetOfficerActionHandlers(int32_t nId);
// Registration by an action file: a null handler leaves the one registered before, so
// a group's decisions and executions may come from different files. Ids outside 0..144
// are ignored.
void SetOfficerActionHandlers(int32_t nId, PFN_OFFICER_DECIDE pfnDecide, PFN_OFFICER_EXECUTE pfnExecute);
// Fills the table from every action file; only the first call does the work.
void RegisterOfficerActions();
// The number of ids 0..144 lacking a decision or an execution handler.
uint32_t CountMissingOfficerActions();

// Each action file's registration of its ids, called by RegisterOfficerActions.
void RegisterMainChoiceActions();    // 0: the idle officer's choice
void RegisterPostGateActions();      // 5, 8, 10, 11, 15, 16, 17, 28, 29, 33
void RegisterCommonActions();        // 27 (no operation), 42 (settle)
void RegisterHorseOfficerActions();  // 12, 13, 14
void RegisterFightingMoveActions();  // 2, 4, 9, 31, 36, 38, 39, 40, 41
void RegisterGroundEscapeActions();  // 6, 7, 30, 32, 34, 35, 37, 43, 44
void RegisterSpotActions();          // 1, 3, 18-26
void RegisterLinkedFightActions();   // decisions of 45-109; executions of the engagement, roles 0/9 and parties
void RegisterRoleFightActions();     // executions of the other roles' fight actions among 67-109
void RegisterSetBActions();          // 110-121
void RegisterSidePlanActions();      // decisions of 122-144; the hub, march and holding executions
void RegisterSidePlanPostActions();  // executions of the post, slot, assignment, rally, object and aim actions
