// The base assault: a positional sound that moves toward a lightly held base from the
// direction of a hostile officer troop. Idle (base 20), it examines one base every 30
// frames in turn; running, it moves 1000 units a second toward the base's node for
// 300 + 120 frames and then is idle again. The world steps it once a frame, game-mode
// flag bit 14 clear, and advances its frame count after each step.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"

// Frames between two bases examined, the run and fade lengths, and the step a frame.
inline constexpr uint32_t kAssaultExamineFrames = 30;
inline constexpr uint32_t kAssaultRunLength = 300;
inline constexpr uint32_t kAssaultFadeLength = 120;
inline constexpr float kAssaultStep = 16.666666f;

// The world's frame step of the record: nothing under game-mode flag bit 14; else the
// idle or the running step, then the frame count + 1.
void StepBaseAssault(S_BASE_ASSAULT* pRecord, std::span<const S_AREA_PRESENCE> census,
                     std::span<const S_TROOP_AI> troopAi);
// Every 30 frames the next base in turn starts an assault when it is held (capture
// state 0), of base kind 1, free of its owner's enemies (its census record), its
// garrison in play with at least 15 soldiers alive among members 0-9, a player within
// 20000 of its node, and a hostile officer troop 5000-10000 away to come from.
void UpdateBaseAssaultIdle(S_BASE_ASSAULT* pRecord, std::span<const S_AREA_PRESENCE> census,
                           std::span<const S_TROOP_AI> troopAi);
// Once the run and fade lengths are over: the record reset (the next base kept).
// Otherwise one step toward the base's node, the sound moved along.
void UpdateBaseAssault(S_BASE_ASSAULT* pRecord);
// Starts the assault on base b 3000 from the origin toward the base's node, and its
// sound toward the node's centre on the top surface. Nothing for a base of 20 or more
// or one without a node.
void StartBaseAssault(S_BASE_ASSAULT* pRecord, const float (&vOrigin)[4], uint32_t dwBase);
