// The unit AI's per-frame timers, its think (schedule, situation steps, target search,
// behaviour-mode choice, action request, stand goal) and the sync after all thinks.
//
// A unit is named by its S_UNIT_AI record; T is the record's troop AI (its order kind is
// the tactical kind, its state the movement state, its target troop and node the
// movement troop and node, its goal point, area and facing the step target, its partner
// the contact troop, its busy byte the engaged seconds). Every step is handed the think
// context; a context without a world answers every world lookup with none.
#pragma once

#include <cstdint>

struct S_STANDOFF_HEADER;
struct S_TROOP_AI;
struct S_UNIT_AI;
struct S_UNIT_THINK_CONTEXT;
struct S_UNIT_THINK_WORLD;

// ---- per frame ---------------------------------------------------------------------------

// Every frame for every record, before the actors move: active from the unit being in
// play; the one-way entry flag with its 5-second crossing timer; node, position and
// facing from the unit (off node 0 to the nearest usable cell or node); the behaviour
// timer down by one.
void TickUnitAiRecord(S_UNIT_AI* pRecord, uint32_t dwFrame);

// ---- the think ---------------------------------------------------------------------------

// The think of one record: stored in the context first. A player's unit (while the AI
// does not drive the players) refreshes its situation and takes its officer's linked
// opponent as target. Any other unit sets think-now on its 60-frame phase, counts down
// and, at 0, runs the situation steps, the target step, its behaviour mode, the action
// request and the stand goal, then waits 36 frames.
void ThinkUnitAi(S_UNIT_THINK_CONTEXT& context, S_UNIT_AI* pRecord);
// After every think of the frame, active records only: a player's unit leads its troop
// record; an ambushed leader (or a marked-player ambush in an officer troop) whose
// target leads its own troop makes its troop react to the player.
void SyncUnitAiRecord(S_UNIT_THINK_CONTEXT& context, S_UNIT_AI* pRecord);

// ---- situation steps ---------------------------------------------------------------------

// The flow heading over water in a wall or gate node; 2 pi (none) elsewhere.
void UpdateUnitFlowHeading(S_UNIT_AI* pRecord);
// Where the unit belongs in its troop: a garrison slot, the troop's goal for its leader,
// the formation place (kept in a node the troop's node reaches) for a follower.
void UpdateUnitPost(S_UNIT_THINK_CONTEXT& context);
// Far from troop, blocked ahead and guarding.
void UpdateUnitSituationFlags(S_UNIT_THINK_CONTEXT& context);
// The cached route cell is dropped when reached, off the flow heading, or outside the
// unit's node.
void CheckUnitCachedCell(S_UNIT_AI* pRecord);
// The party-area flag: the unit may fight, can move, and stands in the node of a forming
// attack party.
void UpdateUnitPartyArea(S_UNIT_AI* pRecord);
// The side plan the unit works for: its troop's, else the plan its troop has a role in
// while that plan has not ended; 3 (and no role slot) otherwise.
void UpdateUnitSidePlan(S_UNIT_AI* pRecord);

// ---- target ------------------------------------------------------------------------------

// Drops a target whose record is no longer active (null, has-target clear).
void DropInactiveUnitTarget(S_UNIT_AI* pRecord);
// The target step: on a think-now, the target search with the idle count and the
// ambush flags.
void UpdateUnitTarget(S_UNIT_THINK_CONTEXT& context);
// Clears think-now; T's movement target troop (states 6, 7), its contact troop, the
// nearest player, then (with an enemy side in the node, or 5 % of the time without) the
// scan of every hostile troop. Null when none.
S_UNIT_AI* FindUnitTarget(S_UNIT_THINK_CONTEXT& context);
// The best of the troop's first members (at most 10) the unit may engage; null when
// none or the troop has no side.
S_UNIT_AI* FindTargetInTroop(S_UNIT_THINK_CONTEXT& context, uint32_t dwTroop);
// The best member of every active hostile troop the unit may engage.
S_UNIT_AI* FindTargetAmongEnemies(S_UNIT_THINK_CONTEXT& context);
// Lower is better: distance to T's goal point plus distance to the unit, + 3000 for a
// wall post, + 3000 for a candidate watching another unit.
float ScoreUnitTarget(const S_UNIT_AI* pRecord, const S_UNIT_AI* pCandidate);

// ---- mode choice -------------------------------------------------------------------------

// The mode to run: 0-16, or 17 to keep the current one.
uint32_t ChooseUnitBehaviourMode(S_UNIT_THINK_CONTEXT& context);
bool ShouldTakeGate(S_UNIT_THINK_CONTEXT& context);
bool ShouldGoToSpot(S_UNIT_THINK_CONTEXT& context);
bool ShouldRejoinTroop(S_UNIT_THINK_CONTEXT& context);

// ---- after the behaviour -----------------------------------------------------------------

// 0-4 by the mode: 1 a target in attack range, 2 at a gate, 3 and 4 at the move goal.
void UpdateUnitActionRequest(S_UNIT_THINK_CONTEXT& context);
// The stand point at the unit's place, facing the plan's kind-1 target for a stand-B
// role, else the unit's facing.
void UpdateUnitStandGoal(S_UNIT_THINK_CONTEXT& context);

// ---- calls to higher parts ---------------------------------------------------------------

// The side-plan lookup, the troop's reaction to a player and the world's attack-party
// header sit above the unit AI; they are registered at start-up. Unregistered, a troop
// has no plan role, no reaction runs and no unit stands in a party area.
struct S_UNIT_THINK_HOOKS {
  uint32_t (*m_pfnFindSidePlanOfTroopRole)(uint32_t dwTroop) = nullptr;
  void (*m_pfnOnPlayerEngagesTroop)(S_TROOP_AI* pRecord, uint32_t dwPlayerTroop, bool bStrong) = nullptr;
  const S_STANDOFF_HEADER* (*m_pfnGetPartyHeader)() = nullptr;
};
void SetUnitThinkHooks(const S_UNIT_THINK_HOOKS& hooks);
const S_UNIT_THINK_HOOKS& GetUnitThinkHooks();
