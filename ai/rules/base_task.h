// The base's once-a-second task: it counts the named troops of each side standing in
// the base, lets a running base effect restore the gates, hands the base to a hostile
// side once its strength has fallen to 0 while hostile named troops stand inside,
// regenerates the base value, keeps the garrison troop alive or rebuilds it, sends a
// repair troop to broken gates, drops the base's item for the player and drives the
// gates.
//
// Base fields (S_BASE): capture state m_dwKind (0 held, 1 captured and waiting for a
// new garrison, 2 no owner), alert flag m_byFlag, repair troop m_dwTroop (80 = none),
// base effect side m_dwSide2 (3 = none), its level m_dwWord (0-2) and seconds left
// m_Gauge2.m_dwValue, officer-clear countdown and its length m_Gauge3, item position
// m_vUnnamed, item countdown and period m_Gauge. Troop field: base of residence
// m_dwBase (20 = none). Main thread only, inside the battle's rule step.
#pragma once

#include <cstdint>

struct S_TROOP;

// Named troops of each side standing in the base, filled by CountNamedTroopsInBase.
using BASE_SIDE_COUNTS = uint32_t[3];

// The gate steps the task drives; a null step is left out.
struct S_BASE_TASK_GATE_STEPS {
  void (*m_pfnMarkBrokenGates)(uint32_t dwBase) = nullptr;
  void (*m_pfnPlayerNearGates)(uint32_t dwBase) = nullptr;
  void (*m_pfnUpdateBaseGates)(const BASE_SIDE_COUNTS& counts, uint32_t dwBase) = nullptr;
  void (*m_pfnUpdateGarrisonSlots)(uint32_t dwBase) = nullptr;
};

// The gate steps the scheduler's task runs.
const S_BASE_TASK_GATE_STEPS& GetBaseTaskGateSteps();

// The scheduler's task for base b (period 60 frames). Nothing while the AI is halted
// (game-mode flag bit 2) or for a base of 20 or more. Otherwise, in order: the count,
// the effect, capture, regeneration, garrison, broken-gate, repair-troop, near-player
// and gate steps, the item step and, on battle seconds that are multiples of 30, the
// garrison slots.
void BaseThinkTask(uint32_t dwBase);
void BaseThinkTask(uint32_t dwBase, const S_BASE_TASK_GATE_STEPS& gates);

// counts := the named troops of each side (army below 17) whose leader stands in base
// b; on the way each troop's base of residence follows its leader in and out of its
// own side's bases, with the entry and exit announcements.
void CountNamedTroopsInBase(uint32_t dwBase, BASE_SIDE_COUNTS& counts);
struct S_BASE_PRESENCE {
  uint32_t m_dwBase;
  uint32_t* m_pdwCounts;  // three counts
};
void BasePresenceCallback(S_TROOP* pTroop, void* pContext);

// A running base effect counts down once a second and restores its level's share of
// each standing gate's maximum; at 0 the stage switches it off.
void BaseEffectStep(uint32_t dwBase);
// At strength 0 with hostile named troops inside: the base goes to a hostile side
// (one draw between two rival sides, weighted by their troops on the base's node; a
// player standing there wins it for his side).
void BaseCaptureStep(uint32_t dwBase, const BASE_SIDE_COUNTS& counts);
// A held base with no rival inside regains 1 up to its kind's value; from 100 up the
// garrison's special fighter turns into the form's base fighter.
void BaseRegenStep(const BASE_SIDE_COUNTS& counts, uint32_t dwBase);
// After a capture the old garrison's officers leave once the countdown ends, a
// finished garrison is rebuilt for the owner, and the base is held again once the new
// garrison is in play.
void GarrisonStep(uint32_t dwBase);
void GarrisonClearStep(uint32_t dwBase);
void RebuildGarrisonStep(uint32_t dwBase);
// A held base's broken gates reopen once their objects stop being busy; while one is
// still busy a repair troop comes from the owner's nearest base; otherwise, or while
// the base is on alert, the repair troop is withdrawn.
void RepairTroopStep(uint32_t dwBase);
void RetireRepairTroop(uint32_t dwBase);
void SpawnRepairTroop(uint32_t dwBase);
// The base's item for player 0's side, every item period.
void BaseItemStep(uint32_t dwBase, const BASE_SIDE_COUNTS& counts);

// The troop's members in play whose area node belongs to the base.
uint32_t CountTroopMembersOnBase(uint32_t dwTroop, uint32_t dwBase);

// Appends the troop's index when its leader stands on the node.
struct S_TROOPS_ON_NODE {
  uint8_t* m_pbyTroops;  // kCapacity entries
  uint32_t m_dwCount;
  uint32_t m_dwNode;
  static constexpr uint32_t kCapacity = 36;
};
void CollectTroopsOnNodeCallback(S_TROOP* pTroop, void* pContext);
// Base of residence 20 when it was the base (pContext points to the base index).
void ClearTroopBaseCallback(S_TROOP* pTroop, void* pContext);
