// The terms every officer action shares: the action's age, the finish (stop, then the
// done bit) and the forms most decisions take, which differ only in what follows once
// the action is done.
#pragma once

#include <cstdint>

struct S_OFFICER_AI;

inline constexpr int32_t ACT_IDLE = 0;
inline constexpr int32_t ACT_NOP = 27;
inline constexpr int32_t ACT_SETTLE = 42;

// Frames since the action was entered (the world's frame counter less the stamp, as an
// unsigned difference).
uint32_t GetActionAge(const S_OFFICER_AI& officer);
// The execution has finished the action.
bool IsActionDone(const S_OFFICER_AI& officer);
// Stop (no facing wish, bits 9 and 10 cleared, no buttons), then the done bit.
void FinishAction(S_OFFICER_AI& officer);

// Decision forms: the own id while not done; once done, 0 (back to idle), the chain's
// next id, 42 (settle), or the follow-up when one is stored (below 145), else the
// fallback.
int32_t DecideBackToIdle(const S_OFFICER_AI& officer);
int32_t DecideChain(const S_OFFICER_AI& officer, int32_t nNext);
int32_t DecideSettle(const S_OFFICER_AI& officer);
int32_t DecideFollowUp(const S_OFFICER_AI& officer, int32_t nFallback);
