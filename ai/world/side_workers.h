// The worker lists of four S_SIDE_WORKER that the side AI's posts and the base AI's
// gate entries keep: the soldiers (unit, member number, officer record) working there,
// their refresh as the soldiers come and go, the adding of a worker and the count of
// those at work.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"

struct S_OFFICER_AI;

// Unit-type classes of the workers of slot posts and gate entries, and of assignments.
inline constexpr int32_t kSlotWorkerClass = 29;
inline constexpr int32_t kAssignmentWorkerClass = 31;
// A worker's member number when the place is empty.
inline constexpr uint16_t kWorkerNoMember = 30;

using SideWorkers = S_SIDE_WORKER[kPostWorkerCount];

// Empties every place of the list.
void ClearSideWorkers(SideWorkers& workers);

// Clears every worker whose unit is gone: its unit AI record (the world's) inactive, the
// member number not below the unit's member count, the member's unit type not of the
// class, or the member no longer present. A present member that is not on the field
// (not materialised) stays without its officer, or is cleared when a player is near.
void RefreshSlotWorkers(std::span<const S_UNIT_AI> unitAi, SideWorkers& workers, bool bPlayerNear);
void RefreshAssignmentWorkers(std::span<const S_UNIT_AI> unitAi, SideWorkers& workers, bool bPlayerNear);
// Over the first n workers (at most four): a worker with the unit and member takes the
// officer; else the last free worker becomes (unit, officer, member). False when n is
// 0 or no worker is free.
bool AddSlotWorker(SideWorkers& workers, uint32_t dwCount, uint32_t dwUnit, uint32_t dwMember, uint32_t dwOfficer);
// The workers at work: a worker with a unit counts when it has no officer (150 or
// more), or when its officer's record (the world's) is active and its actor plays a
// work motion.
uint32_t CountSlotWorkers(std::span<const S_OFFICER_AI> officerAi, const SideWorkers& workers);
