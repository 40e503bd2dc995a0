// The slow processes that make each side react to the flow of a battle without the
// event script: a computer side's strength creeps toward the first player's side's,
// a side's alert step rises while the AI keeps feeding its alert counter and falls
// back when left alone (announced at the top and on the way down), and a side with
// troops in reserve brings one of them in, led by one of its named officers, whenever
// its reserve counter fills.
//
// The battle set-up registers SideTask once per side with a period of 60 frames; the
// side AI calls AdvanceSideAlert at its own pace. The state lives in the side records
// and goes into the interim save with them. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "battle/records/battle_records.h"

// The highest alert step; reaching it is announced with battle text 8, leaving it
// with battle text 9.
inline constexpr uint32_t kAlertStepMax = 4;
inline constexpr uint32_t kAlertMessageTop = 8;
inline constexpr uint32_t kAlertMessageDown = 9;
// The runtime announcements' event id.
inline constexpr uint32_t kSideAnnouncementId = 1000;
// The countdown restarts at the side's reset value, at most this.
inline constexpr uint32_t kAlertCountdownCap = 180;
// Capacities of the reserve deployment's lists.
inline constexpr uint32_t kReserveTroopCapacity = 36;
inline constexpr uint32_t kReserveLeaderCapacity = 50;
// The reserve deployment's lists in the battle's shared list buffer: troop bytes, then
// the leaders' 16-bit unit numbers, 2-byte aligned.
inline constexpr size_t kReserveLeaderOffset = (kReserveTroopCapacity + 1) / 2 * 2;
inline constexpr size_t kReserveListBytes = kReserveLeaderOffset + kReserveLeaderCapacity * sizeof(uint16_t);
static_assert(kReserveListBytes <= 4096, "the lists fit the battle's shared list buffer");

// A troop waits in reserve while it is out of play by flag bit 2 and this word of its
// record is not 0 (the AI's troop set-up writes it).
inline uint32_t& TroopReserveWord(S_TROOP& troop) { return troop.m_dwWord20; }

// The periodic task of one side, once a second: nothing while every computer officer
// is halted (mode flag bit 2), for a side out of the battle (army 17 or more) or one
// whose every troop was out of play at set-up (side flag bit 0); otherwise the
// strength drift every sixth second, then the counters, then the reserves.
void SideTask(uint32_t dwSide);
// A side other than the first player's: strength + 2 while it is more than 199 below
// the first player's side, + 1 while within -199..200 of it, nothing above that.
void DriftSideStrength(uint32_t dwSide);
// A player's side: its player-side counter + 1. Any other side: its alert counter + 1
// and its alert countdown - 1; the countdown's end lowers the alert step (announced
// when it falls from the top) and empties the alert counter.
void TickSideCounters(uint32_t dwSide);
// Below the top step, an alert counter above 240 plus two draws (each 0 to 179)
// raises the step (announced when it reaches the top) and empties the counter;
// otherwise the counter grows by 180. Either way the countdown restarts.
void AdvanceSideAlert(uint32_t dwSide);
// Advances the reserve counter while the side has reserve troops and a named officer
// outside its troop leaders; a full counter hands a random reserve troop and a random
// such officer's unit to the AI, and a successful deployment empties the counter.
void DeployReserves(uint32_t dwSide);
