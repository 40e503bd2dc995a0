// The area census at run time: each record recounts, per side, the troops standing at
// its node and the troops whose tactical order heads for it, and answers whether a
// side's enemies stand there too.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"

// Recounts record r (index i in the census): nothing for an unused record (node 128
// or more); otherwise the six counts start at 0 and every troop counts whose AI record
// is active, which is not withdrawn (troop flag bit 3), and whose leader unit (the
// member at its leader position; none past the member count) has an active unit AI
// record. Its side's present count rises when the troop AI's node is r's node, its
// heading count when its tactical order is 1, 4 or 6 aimed at record i. Counts are
// bytes and wrap. Troop AI records and unit AI records are the world's, indexed like
// the battle state's troops and units; without a battle state nothing is counted.
void UpdateAreaPresence(S_AREA_PRESENCE* pRecord, uint32_t dwIndex, std::span<const S_TROOP_AI> troopAi,
                        std::span<const S_UNIT_AI> unitAi);

// The world's frame: record frame mod 100 is recounted, so each is at most 100 frames old.
void UpdateAreaCensus(std::span<S_AREA_PRESENCE, kCensusCount> census, uint32_t dwFrame,
                      std::span<const S_TROOP_AI> troopAi, std::span<const S_UNIT_AI> unitAi);

// Some side k (0-2) that the side fights has a nonzero present count in the record.
bool IsFlaggedByHostileSide(uint32_t dwSide, const S_AREA_PRESENCE& record);
