// The horse pass: once a battle frame every horse in the actor world's horse list that
// no player rides thinks when its timer runs out (every sixth frame), and its buttons
// and facing wish are handed to its actor. A think senses the horse and its owner,
// lets the override rules pick an action or keep the current one, and runs that
// action. After the list, horses marked for removal leave the field and horses marked
// for a warp are put on the ground at their goal.
//
// Horse records are indexed by actor number - 150; an actor outside the pool, an owner
// of 150 or more and an officer horse index of 100 or more never index a record.
#pragma once

#include <cstdint>

class CActHorse;
class CHorseActions;
struct S_HORSE_AI;

inline constexpr uint32_t kHorseThinkInterval = 6;

// The per-frame refresh of a horse record: position and facing from its actor, the
// seconds a player has stood near (frames divisible by 60), the movement check (frames
// divisible by 30).
void RefreshHorseAiRecord(S_HORSE_AI* pRecord);
// The horse pass over the active actor world's horse list; the slot holds the record
// being thought about while the pass runs.
void UpdateHorseAi(S_HORSE_AI** ppDriverSlot);

// One horse's frame: commands decay between thinks; on the think frame sense, choose
// and run an action, and reload the timer.
void ThinkHorse(CHorseActions* pContext);
void SenseHorse(CHorseActions* pContext);
void SenseHorseOwner(CHorseActions* pContext);
void SenseHorseStoredCells(CHorseActions* pContext);
// An action id the situation forces, or 15 to let the current action decide.
int32_t ChooseHorseOverride(CHorseActions* pContext);
// Enters the action (frame stamp, bits 0, 1, 5 and 6 cleared) unless it is the current
// one and not done.
void SetHorseAction(CHorseActions* pContext, int32_t nId);

// The horse actor of a record (its pool slot), or null when the slot holds no live horse.
CActHorse* GetHorseActorOfRecord(const S_HORSE_AI& horse);
// The horse record of a pool index; null for an index of 100 or more or without a world.
S_HORSE_AI* GetHorseAiRecord(uint32_t dwIndex);

// The tests the override rules and the actions share.
bool IsHorseInClosedArea(const S_HORSE_AI& horse);
bool IsHorseOnOwnBaseSiteCell(const S_HORSE_AI& horse);
bool IsHorseInRecoveryMotion(const S_HORSE_AI& horse);
bool IsHorseStunned(const S_HORSE_AI& horse);
bool ShouldHorseFaceRegionPoint(const S_HORSE_AI& horse);
bool ShouldHorseMakeWay(const S_HORSE_AI& horse);
bool ShouldHorseFindOpenNode(const S_HORSE_AI& horse);
bool ShouldHorseLeaveField(const S_HORSE_AI& horse);
bool ShouldHorseLeaveClosedArea(const S_HORSE_AI& horse);
bool ShouldHorseTakePartySpot(const S_HORSE_AI& horse);

// The leading troop a running side plan marches (in play, an officer at its head);
// 80 when the plan has none.
uint32_t GetMarchingPlanTroop(uint32_t dwPlan);

// The nearest player's officer actor: its distance from the point (the largest float
// when no player's officer is on the field) and, when there is one, its position.
float GetHorseNearestPlayer(const float (&vPoint)[4], float (&vPlayer)[4], bool* pbFound);
