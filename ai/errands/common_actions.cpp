#include "ai/driver/action_forms.h"
#include "ai/errands/main_choice.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"

namespace {

// No operation: the officer stands still for one think, then goes back to idle.
int32_t DecideNop(S_OFFICER_AI& /*officer*/) { return ACT_IDLE; }
void ExecuteNop(S_OFFICER_AI& officer) { FinishAction(officer); }

// The pause after fighting moves and errands: the officer stands still until its actor
// is back in an idle motion, then the next task is chosen.
int32_t DecideSettleHub(S_OFFICER_AI& officer) {
  return IsActionDone(officer) ? ChooseAfterAction42(officer) : ACT_SETTLE;
}
void ExecuteSettleHub(S_OFFICER_AI& officer) {
  ClearOfficerCommand(officer);
  if (IsInIdleMotion(&officer)) officer.m_dwFlags |= kOfficerAiDone;
}

}  // namespace

void RegisterCommonActions() {
  SetOfficerActionHandlers(ACT_NOP, &DecideNop, &ExecuteNop);
  SetOfficerActionHandlers(ACT_SETTLE, &DecideSettleHub, &ExecuteSettleHub);
}
