#include "ai/errands/side_plan_object.h"

#include "actor/motion/act_utility.h"
#include "battle/records/battle_limits.h"

void ActOnSidePlanObject(uint32_t dwSide, uint32_t dwOfficer) {
  if (dwSide >= kSideCount) return;
  // The actor's strike on the object is the same operation: an officer's actor number is
  // its id; -1 names no actor.
  const int32_t nActor = dwOfficer < kOfficerEntryCount ? static_cast<int32_t>(dwOfficer) : -1;
  StrikeSideSiegeObject(dwSide, nActor);
}
