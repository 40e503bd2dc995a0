// The battle messages of a side plan's siege, as runtime events: who took the place,
// the defenders called back to it, the siege targets under threat, the crews and the
// half-broken siege object, each with its minimap pings. Plans are the battle state's
// three side plans (0-2); each poster answers whether an event was queued (false
// for a plan out of range, without a battle or manager, or with the allocator full).
#pragma once

#include <cstdint>

// Message 42 (id 3000): the attacking army took the plan, pinged at its place.
bool PostPlanTakenMessage(uint32_t dwPlan);
// Message 43 (id 4999): the plan is defended, pinged at its role troop 0.
bool PostPlanDefendMessage(uint32_t dwPlan);
// Kind-2 target i under threat (message 47, the attacking army) or freed (45, the
// defending army), pinged at the target.
bool PostSiegeTargetMessage(uint32_t dwPlan, uint32_t dwTarget, bool bFreed);
// The crews left at the unit's siege engine: message 48 with the count, 49 for none.
bool PostSiegeCrewCountMessage(uint32_t dwPlan, uint32_t dwUnit, uint32_t dwCount);
// Message 50, pinged at up to 4 in-play members of role troop 3.
bool PostRoleTroop3Message(uint32_t dwPlan);
// Message 51 (id 4999), pinged at up to 5 in-play members of role troops 1 and 2.
bool PostSiegeCrewsMessage(uint32_t dwPlan);
// Message 52 (id 3000): the siege object is half broken.
bool PostSiegeHalfDamageMessage(uint32_t dwPlan);
