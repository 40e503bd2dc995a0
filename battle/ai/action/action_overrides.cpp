/*
 * Imposes no action: the choice is ACT_KEEP whatever the officer's state.
 */
#include "battle/ai/action/action_overrides.h"

#include "battle/ai/officer/officer_ai_record.h"

int32_t ChooseOverride(S_OFFICER_AI&) { return ACT_KEEP; }
void MarkTroopSpecialUsed(uint32_t) {}
bool IsOfficerInSpecialState(const S_OFFICER_AI&) { return false; }
