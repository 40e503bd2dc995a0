#include "battle/ai/action/officer_sensing.h"

#include "battle/ai/officer/officer_ai_record.h"

void SenseAiKind(S_OFFICER_AI&) {}
void SenseRole(S_OFFICER_AI&) {}
void SenseStance(S_OFFICER_AI&) {}
void SenseGroupClass(S_OFFICER_AI&) {}
void SenseLevel(S_OFFICER_AI&) {}
void SenseSurroundings(S_OFFICER_AI&) {}
