// The abstract half of a unit's action requests: what a unit's fighters without an
// actor do once a second in numbers. Request 1 fights the unit's target (damage between
// units, soldier losses, fighters killed), 2 strikes the gate in the unit's second action
// slot, 3 books a fighter as a worker at a gate of the troop's target base and 4 at a
// post of the unit's side plan. Embodied fighters act through the officer action AI.
//
// An abstract fighter is a slot present in the first mask and clear in the second; a
// unit's abstract strength is its respawned-soldier count plus one for an abstract
// leader. Units are named by index (300 = none); an index out of range does nothing.
// Every random draw is the game generator's, in the order given here. Main thread only.
#pragma once

#include <cstdint>
#include <span>

#include "ai/world/ai_records.h"

// The battle world's records the abstract actions and the siege attrition reach: the
// world's own arrays (300 unit AI, 80 troop AI, 3 side AI, 20 base AI rows) and its
// frame counter.
struct S_UNIT_STRATEGY_WORLD {
  std::span<S_UNIT_AI> unitAi;
  std::span<S_TROOP_AI> troopAi;
  std::span<S_SIDE_AI> sideAi;
  std::span<S_BASE_AI> baseAi;
  uint32_t dwFrame = 0;
};

// The officer passed for a worker booked without an actor.
inline constexpr uint32_t kAbstractWorkerOfficer = 150;
// A second action slot without a gate handle.
inline constexpr int32_t kNoGateHandle = -1;

// Once a second per unit (frame mod 60 = unit mod 60), for an active computer-controlled
// unit: its action request 1-4 carried out. True when an action ran.
bool ThinkUnitStrategy(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);

// The four requests. Each answers whether it acted.
bool UnitStrategyType1(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);
bool UnitStrategyType2(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);
bool UnitStrategyType3(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);
bool UnitStrategyType4(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);

// --- fighting in numbers ----------------------------------------------------------------

// The unit's fighter slot is present and not embodied.
bool IsAbstractFighter(uint32_t dwUnit, uint32_t dwSlot);
// Respawned-soldier count, plus one for an abstract leader.
uint32_t GetAbstractStrength(uint32_t dwUnit);
// Both AI records active, both with abstract strength, b's side hostile to a's, and b
// within a's job range x 100 (x-z distance).
bool CanEngageStrategically(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwA, uint32_t dwB);
// The damage a's abstract fighters deal b: by a's kind, its leader and soldiers, the two
// troops' levels, the sides' strength difference and b's kind.
int32_t ComputeStrategicDamage(uint32_t dwA, uint32_t dwB);
// The damage split (two draws) between b's leader value and its soldier pool; a
// defeated leader and lost soldiers follow.
void ApplyStrategicDamage(uint32_t dwA, uint32_t dwB, int32_t nDamage);
// A unit whose value is 0 loses its leader to unit dwBy (300 = none).
void CheckUnitValueDefeat(uint32_t dwUnit, uint32_t dwBy);
// The soldiers a pool loss costs the unit, taken from its abstract fighter slots.
// Nothing for a job of one fighter, an empty per-soldier pool or no abstract soldier.
void ApplySoldierLoss(uint32_t dwUnit, int32_t nLoss);
// From the top slot down, each abstract soldier dies with a chance of 5 % per kill
// still owed (one draw each); answers the kills still owed.
uint32_t KillAbstractFightersByChance(uint32_t dwUnit, uint32_t dwKills);
// r of the abstract soldiers chosen uniformly and killed; answers the kills still owed.
uint32_t KillAbstractFightersEvenly(uint32_t dwUnit, uint32_t dwKills);

// --- gates and posts ------------------------------------------------------------------------

// 2 x the abstract strength, the strength counted up to 10.
int32_t GetGateDamage(uint32_t dwUnit);
// One random fighter slot; an abstract fighter there joins (or stays at) a gate under
// repair of the troop's target base.
void StationFighterAtGate(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);
// One random fighter slot; an abstract worker there joins a post of the unit's side plan
// by its class (29 the kind 1-3 posts, 31 the kind-5 crews and the closed kind-3 slots).
void StationFighterAtSidePost(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit);
