// The per-AI-kind distances of the AI parameter table: its first 704 bytes hold one
// 16-byte range entry for each of the 44 AI kinds, ahead of the level rows. The entries
// are copied out of the loaded table, never read in place, so a short table or an AI
// kind without an entry reads as all distances 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/world/ai_param_lookups.h"

struct S_OFFICER_AI;

// One AI kind's range entry, as the parameter file stores it. Whole units of distance.
struct S_AI_KIND_RANGE {
  uint16_t wJoinRadius;  // the linked officer is close enough to be crowded around
  uint16_t wLeash;       // beyond it the face-off actions fall back to engaging
  uint16_t wClose;       // within it the role's special choice is tried
  uint16_t wUnused6;
  uint16_t wReach;       // attack reach, to which the linked officer's stop distance adds
  uint8_t byUnused10[6];
};
static_assert(sizeof(S_AI_KIND_RANGE) == 16);
static_assert(offsetof(S_AI_KIND_RANGE, wJoinRadius) == 0);
static_assert(offsetof(S_AI_KIND_RANGE, wLeash) == 2);
static_assert(offsetof(S_AI_KIND_RANGE, wClose) == 4);
static_assert(offsetof(S_AI_KIND_RANGE, wReach) == 8);

// Entries at the head of the table, and the bytes they take.
inline constexpr uint32_t kAiKindRangeCount = kAiParamKindCount;
inline constexpr uint32_t kAiKindRangeBytes = kAiKindRangeCount * sizeof(S_AI_KIND_RANGE);
static_assert(kAiKindRangeBytes == 704);

// The entry of the AI kind in the table; all 0 for a kind of 44 or more or a table
// shorter than the entries.
S_AI_KIND_RANGE GetAiKindRange(AiParamTable table, uint32_t dwAiKind);
// The same in the running battle world's table; all 0 without a world.
S_AI_KIND_RANGE GetAiKindRange(uint32_t dwAiKind);

// How far a ranged officer shoots at a target at the given height: its AI kind's join
// radius, shortened by as much as the target stands higher (lengthened when lower),
// kept within 0 .. 10000. -1 (no limit) for an officer not of a ranged kind.
float GetRangedReach(AiParamTable table, const S_OFFICER_AI& officer, float fTargetHeight);
float GetRangedReach(const S_OFFICER_AI& officer, float fTargetHeight);
