// The troop's once-a-second group task: it releases a finished troop, runs the member
// steps of each member unit, keeps the troop's anchor and level, raises the leader's
// value, replaces a fallen garrison leader, refills the troop, posts its calls and takes
// officers off the field when the troop withdraws or strays.
//
// The steps run through a table so that tests can watch their order. Main thread only,
// inside the battle frame.
#pragma once

#include <cstdint>

struct S_TROOP;
struct S_UNIT;
struct S_TROOP_THINK_WORLD;

// One group step on a troop record.
using PFN_TROOP_GROUP_STEP = void (*)(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
// One member step on a member unit of the troop.
using PFN_TROOP_MEMBER_STEP = void (*)(S_UNIT& unit, const S_TROOP& troop);

// The task's steps in the order it runs them; a null step is left out.
struct S_TROOP_GROUP_STEPS {
  PFN_TROOP_MEMBER_STEP m_pfnMemberStep = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnRaiseLeaderValue = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnUpdateAnchor = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnEncounter = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnRefill = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnReplaceLeader = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnUpdateLevel = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnCall = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnWithdrawAtExit = nullptr;
  PFN_TROOP_GROUP_STEP m_pfnDropFarOfficers = nullptr;
};

// The task's steps: its own, the refill and the two withdrawal steps.
const S_TROOP_GROUP_STEPS& GetTroopGroupSteps();

// The scheduler's task for troop t (period 60 frames). Nothing for a troop without a
// side or of 80 or more; a finished troop is released (unless it was already) and
// nothing else runs; an unplaced troop does nothing. Otherwise the member steps, then,
// unless the AI is halted (game-mode flag bit 2) or the challenge mode runs (bit 14),
// the leader value, anchor, encounter, refill, leader replacement, level and call
// steps, and always the withdrawal at an exit and the drop of far officers.
void TroopGroupThinkTask(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop);
void TroopGroupThinkTask(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop, const S_TROOP_GROUP_STEPS& steps);

// The two member steps of a unit in play (flag bits 0 and 2 clear) of a troop that is
// not halted (flags bit 3), unless the AI is halted: fighters handed over from a
// leaderless unit, then, while the unit stays in play, its slots compacted.
void TroopMemberStep(S_UNIT& unit, const S_TROOP& troop);

// The leader's value grows by 10 (to 1000 at most) while the troop is in play and not
// in contact, the leader is present and not embodied, and the value is at most 800.
void RaiseTroopLeaderValue(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
// Every tenth battle second: the anchor follows the troop position (snaps within
// 1000, steps 1000 toward it below 1500); at 1500 or more the far time is stamped and
// the anchor snaps within 5000, else lands min(d - 5000, 5000) from the troop on the
// old anchor's side.
void UpdateTroopAnchor(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
// A garrison troop whose leader is out of action takes its first member in action as
// leader (slot, unit type, position, heading).
void ReplaceDefeatedTroopLeader(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
// The troop's current level from its base level and the five modifier timers
// (+2, +1, -1, -1, -2 while running), with the respawn counter's resets.
void UpdateTroopLevel(const S_TROOP_THINK_WORLD& world, S_TROOP& troop);
