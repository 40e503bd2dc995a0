/*
 * Gives the officer actions a shared clock, finish and set of next-action choices: the Decide
 * functions answer with the current action id until FinishAction has set the done bit.
 */
#include "ai/driver/action_forms.h"

#include "ai/driver/officer_commands.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/world/ai_world_parts.h"

// The unsigned difference survives a counter wrap: frame 5 less stamp 0xFFFFFFFB gives 10.
uint32_t GetActionAge(const S_OFFICER_AI& officer) { return GetAiWorldFrame() - officer.m_dwActionFrame; }

bool IsActionDone(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiDone) != 0; }

void FinishAction(S_OFFICER_AI& officer) {
  ClearOfficerCommand(officer);
  officer.m_dwFlags |= kOfficerAiDone;
}

int32_t DecideBackToIdle(const S_OFFICER_AI& officer) { return IsActionDone(officer) ? ACT_IDLE : officer.m_nAction; }

int32_t DecideChain(const S_OFFICER_AI& officer, int32_t nNext) {
  return IsActionDone(officer) ? nNext : officer.m_nAction;
}

int32_t DecideSettle(const S_OFFICER_AI& officer) { return IsActionDone(officer) ? ACT_SETTLE : officer.m_nAction; }

int32_t DecideFollowUp(const S_OFFICER_AI& officer, int32_t nFallback) {
  if (!IsActionDone(officer)) return officer.m_nAction;
  // A stored id of ACT_KEEP or above counts as no follow-up.
  return officer.m_nNextAction < ACT_KEEP ? officer.m_nNextAction : nFallback;
}
