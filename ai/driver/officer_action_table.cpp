/*
 * Keeps one static array of decision and execution handlers indexed by action id, fills it once
 * through the action files' registration calls, and answers lookups from it. The lookup and the
 * missing count trigger the fill themselves, so their callers need no start-up order.
 */
#include "ai/driver/officer_action_table.h"

#include "ai/officer/officer_ai_record.h"

namespace {

S_OFFICER_ACTION_HANDLERS g_OfficerActionHandlers[kOfficerActionCount];
const S_OFFICER_ACTION_HANDLERS g_NoOfficerActionHandlers{};
bool g_bOfficerActionsRegistered = false;

}  // namespace

void RegisterOfficerActions() {
  if (g_bOfficerActionsRegistered) return;
  // Set before the calls below, so a registration that looks up a handler returns here at once
  // instead of recursing.
  g_bOfficerActionsRegistered = true;
  RegisterMainChoiceActions();
  RegisterPostGateActions();
  RegisterCommonActions();
  RegisterHorseOfficerActions();
  RegisterFightingMoveActions();
  RegisterGroundEscapeActions();
  RegisterSpotActions();
  RegisterLinkedFightActions();
  RegisterRoleFightActions();
  RegisterSetBActions();
  RegisterSidePlanActions();
  RegisterSidePlanPostActions();
}

const S_OFFICER_ACTION_HANDLERS& GetOfficerActionHandlers(int32_t nId) {
  RegisterOfficerActions();
  if (nId < 0 || nId >= kOfficerActionCount) return g_NoOfficerActionHandlers;
  return g_OfficerActionHandlers[nId];
}

void SetOfficerActionHandlers(int32_t nId, PFN_OFFICER_DECIDE pfnDecide, PFN_OFFICER_EXECUTE pfnExecute) {
  if (nId < 0 || nId >= kOfficerActionCount) return;
  S_OFFICER_ACTION_HANDLERS& handlers = g_OfficerActionHandlers[nId];
  // Null leaves the slot alone; of two non-null handlers for one id, the one registered later
  // wins.
  if (pfnDecide != nullptr) handlers.m_pfnDecide = pfnDecide;
  if (pfnExecute != nullptr) handlers.m_pfnExecute = pfnExecute;
}

uint32_t CountMissingOfficerActions() {
  RegisterOfficerActions();
  uint32_t dwMissing = 0;
  for (const S_OFFICER_ACTION_HANDLERS& handlers : g_OfficerActionHandlers) {
    if (handlers.m_pfnDecide == nullptr || handlers.m_pfnExecute == nullptr) ++dwMissing;
  }
  return dwMissing;
}
