// The 15 actions of a horse that no player rides: idle, wander, come to the owner,
// step aside, run after the owner, leave closed areas, blocked cells, base sites and
// the field, make way for marching troops, find open ground, shy from players, walk to
// a region's point, take a place around the attack-party point, and get unstuck.
// Each has a decision (the next id; the own id keeps it) and an execution (buttons and
// facing wish through the horse movers).
#pragma once

#include <cstdint>

class CHorseActions;

enum : int32_t {
  HORSE_ACT_IDLE = 0,
  HORSE_ACT_WANDER = 1,
  HORSE_ACT_GO_TO_OWNER = 2,
  HORSE_ACT_STEP_ASIDE = 3,
  HORSE_ACT_RUN_TO_OWNER = 4,
  HORSE_ACT_LEAVE_CLOSED_AREA = 5,
  HORSE_ACT_LEAVE_BLOCKED_CELL = 6,
  HORSE_ACT_LEAVE_BASE_SITE = 7,
  HORSE_ACT_LEAVE_FIELD = 8,
  HORSE_ACT_MAKE_WAY = 9,
  HORSE_ACT_FIND_OPEN_NODE = 10,
  HORSE_ACT_SHY = 11,
  HORSE_ACT_FACE_REGION_POINT = 12,
  HORSE_ACT_PARTY_SPOT = 13,
  HORSE_ACT_UNSTICK = 14,
  HORSE_ACT_KEEP = 15,
};

// The decision and execution of an id; ids outside 0..14 keep the action and run nothing.
int32_t DecideHorseActionById(CHorseActions* pContext, int32_t nId);
void ExecuteHorseActionById(CHorseActions* pContext, int32_t nId);

// Frames since the horse's action was entered.
uint32_t GetHorseActionAge(const CHorseActions* pContext);
// StopHorse and the done bit.
void FinishHorseAction(CHorseActions* pContext);

bool IsHorseInBaseSiteNode(const CHorseActions* pContext);
bool IsHorseFarFromAiOwner(const CHorseActions* pContext);
int32_t DecideHorseIdle(CHorseActions* pContext);
int32_t DecideHorseWander(CHorseActions* pContext);
// Ids 2..14: the own id until done, then 0 (2 and 3 also drop their request bit).
int32_t DecideHorseAction(CHorseActions* pContext);

void ExecHorseIdle(CHorseActions* pContext);
void ExecHorseWander(CHorseActions* pContext);
void ExecHorseGoToOwner(CHorseActions* pContext);
void ExecHorseStepAside(CHorseActions* pContext);
void ExecHorseRunToOwner(CHorseActions* pContext);
void ExecHorseLeaveClosedArea(CHorseActions* pContext);
void ExecHorseLeaveBlockedCell(CHorseActions* pContext);
void ExecHorseLeaveBaseSite(CHorseActions* pContext);
void ExecHorseLeaveField(CHorseActions* pContext);
void ExecHorseMakeWay(CHorseActions* pContext);
void ExecHorseFindOpenNode(CHorseActions* pContext);
void ExecHorseShy(CHorseActions* pContext);
void ExecHorseFaceRegionPoint(CHorseActions* pContext);
void ExecHorsePartySpot(CHorseActions* pContext);
void ExecHorseUnstick(CHorseActions* pContext);

// Warps of the come-to-owner action: four points 4,000 around a player's officer owner
// once every player is beyond 6,000; on stage 12 beside the nearest reachable spot or
// at the goal when the goal's area cannot be reached.
bool TryWarpHorseNearPlayerOwner(CHorseActions* pContext);
bool TryHorseStage12Spot(CHorseActions* pContext, const float (&vGoal)[4], uint32_t dwGoalArea);
