/*
 * Each sensing entry point here takes the officer record by reference and has an empty body, so a
 * call reads nothing, writes nothing and leaves the record's fields as the earlier steps of the
 * think set them.
 */
#include "battle/ai/action/officer_sensing.h"

#include "battle/ai/officer/officer_ai_record.h"

void SenseAiKind(S_OFFICER_AI&) {}
void SenseRole(S_OFFICER_AI&) {}
void SenseStance(S_OFFICER_AI&) {}
void SenseGroupClass(S_OFFICER_AI&) {}
void SenseLevel(S_OFFICER_AI&) {}
void SenseSurroundings(S_OFFICER_AI&) {}
void SenseOwnHorse(S_OFFICER_AI&) {}
void SenseFooting(S_OFFICER_AI&) {}
void SenseWaterHeading(S_OFFICER_AI&) {}
void SenseRouteState(S_OFFICER_AI&) {}
void SenseStoredCells(S_OFFICER_AI&) {}
void SenseAlert(S_OFFICER_AI&) {}
void SensePlanSide(S_OFFICER_AI&) {}
void SenseEscortSlot(S_OFFICER_AI&) {}
void FindEscortCharge(S_OFFICER_AI&) {}
void RecruitEscorts(S_OFFICER_AI&) {}
void SenseTargetOfficer(S_OFFICER_AI&) {}
void PickTargetOfficer(S_OFFICER_AI&) {}
void PickTargetOfficerSetB(S_OFFICER_AI&) {}
void SenseNearestPlayer(S_OFFICER_AI&) {}
void SenseLinedUp(S_OFFICER_AI&) {}
