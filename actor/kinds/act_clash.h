// The clash contest: when a player's attack meets an opponent's, both are locked in a
// button-mashing duel. The balance starts from the difficulty and level, moves with
// both sides' attack presses and a little chance, and decides who wins (a linked
// finishing motion), who loses the gauge, or that both do (a draw).
#pragma once

#include <cstdint>

#include "actor/core/act_kinds.h"
#include "actor/action/linked_attacks.h"  // ReleaseClash and the won clash's link

class CActData;

// Clash motions: the winner's finishing link, the strong side's push and the recoil.
inline constexpr int16_t kClashWinMotion = 418;
inline constexpr int16_t kClashPushMotion = 417;
inline constexpr int16_t kClashRecoilMotion = 124;
inline constexpr float kClashBalanceMax = 64.0f;
inline constexpr float kClashCycleFrames = 20.0f;

// The actor's command mask of the frame: a player's game actions from its pad
// command; 0 for other actors, whose commands the officer AI does not hand over yet.
uint64_t GetActCommandMask(const CActData* pActor);

// Opens the clash: the opponent and the player each become the other's parent, and
// the balance comes from the difficulty (4, 0, -4, -6, -8) and the level (45 down to
// 40), both clamped to their tables, with skill 62 (+6), an opponent in power mode 3
// (-16) and, in a battle, an opponent of model 41 to 46 (+4 when its officer's unit
// type is 41 to 331, else +8).
void StartClash(S_CLASH_RECORD* pRecord, CActData* pPlayer, CActData* pOpponent);
// One update of the player actor: presses, chance, the cycle's missed-press cost, the
// HUD gauge, and the end at 64 or 0, or when the clash motion ends (push, recoil or a
// draw). A clash whose opponent has gone ends as ReleaseClash to neutral.
void StepClash(S_CLASH_RECORD* pRecord, CActData* pPlayer);
// The gauge loses a full maximum: a gauge at or below its maximum becomes 0.
void DrainGauge(CActData* pActor);
