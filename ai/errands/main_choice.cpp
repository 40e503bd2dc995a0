/*
 * Chooses what an officer with nothing to do takes up next, and until then keeps it still or
 * turning toward a target officer. DecideIdle runs down a ladder of tests where the first match
 * wins, so the order of its lines is the priority. ExecuteIdle clears the target keys that errands
 * store, except for role 18, so the next errand starts without one. The spot tests read their key
 * from m_nTarget[0] and answer true when the errand has lost its ground. ChooseAfterAction42 makes
 * a shorter choice with the same first priorities.
 */
#include "ai/errands/main_choice.h"

#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/side/side_posts.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"

namespace {

// The ids the main choice and the settle follow-up name (their handlers live in the
// files of their own actions).
constexpr int32_t kMainChoiceMountHorse = 12;
constexpr int32_t kMainChoiceGuardGate = 16;
constexpr int32_t kMainChoiceGoToPost = 28;
constexpr int32_t kMainChoiceRallySidePlan = 33;
constexpr int32_t kMainChoiceRoamWater = 34;
constexpr int32_t kMainChoiceEngage = 45;
constexpr int32_t kMainChoiceR0FaceOff = 46;
constexpr int32_t kMainChoiceR1FaceOff = 69;
constexpr int32_t kMainChoiceR6FaceOff = 74;
constexpr int32_t kMainChoiceR7Pursue = 87;
constexpr int32_t kMainChoiceR16FaceOff = 88;
constexpr int32_t kMainChoiceSetBGather = 110;
constexpr int32_t kMainChoiceSetBFaceOff = 117;
constexpr int32_t kMainChoicePlanMarch = 122;
constexpr int32_t kMainChoicePlanAdvance = 123;
constexpr int32_t kMainChoicePlanHoldUnitGoal = 135;
constexpr int32_t kMainChoicePlanHoldDestination = 136;
constexpr int32_t kMainChoicePlanHoldDestination2 = 137;

constexpr uint8_t kMainChoiceRoleGateGuard = 3;
constexpr uint8_t kMainChoiceRoleRally = 11;
constexpr uint8_t kMainChoiceRoleDefeated = 18;

// ExecuteGoToPost arrives with the same 500 for leaders and falls back to the same 1000 for
// members. Smaller values here could send an officer back to a post it has just reached.
constexpr float kMainChoiceLeaderPlaceReach = 500.0f;
constexpr float kMainChoiceMemberPlaceReach = 1000.0f;
constexpr float kMainChoiceSpotReach = 1000.0f;
constexpr uint32_t kMainChoiceStopAfter = 180;
constexpr float kMainChoiceTurnLimit = 0.39269909f;  // pi / 8

// The officer's entry in the battle state; null without a battle or for an id past 149.
const S_OFFICER_ENTRY* MainChoiceEntry(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && officer.m_nId < kOfficerEntryCount ? &pState->m_OfficerEntry[officer.m_nId] : nullptr;
}

bool IsMainChoiceLeader(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = MainChoiceEntry(officer);
  // Member number 0 is the leader. An officer without an entry is treated as a member.
  return pEntry != nullptr && pEntry->m_dwMember == 0;
}

// The record of an officer id below 150 in the running world; null otherwise.
const S_OFFICER_AI* MainChoiceOfficerRecord(int32_t nOfficer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return nullptr;
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerAiCount)) return nullptr;
  return &pParts->m_pOfficerAi[nOfficer];
}

// The spot of table A or B under the key; null when no spot in use has it.
const S_BATTLE_SPOT* FindMainChoiceSpot(int32_t nKey, bool bSecondTable) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pSpots == nullptr || nKey == kOfficerAiNoTarget) return nullptr;
  const S_BATTLE_SPOT* pSpot =
      bSecondTable ? FindBattleSpotB(pParts->m_pSpots, nKey) : FindBattleSpotA(pParts->m_pSpots, nKey);
  // A spot whose node is kAiNoNode or above is not in use, so a key that still finds it gives null
  // and ends the errand.
  return pSpot != nullptr && pSpot->m_byNode < kAiNoNode ? pSpot : nullptr;
}

}  // namespace

int32_t DecideIdle(S_OFFICER_AI& officer) {
  const int32_t nReaction = ChooseLinkedAttackAction(officer, GetRoleChoiceWorld());
  // A result below ACT_KEEP is an action id and overrides the rest of the ladder; ACT_KEEP or
  // above means there is no reaction.
  if (nReaction < ACT_KEEP) return nReaction;
  // A plan side outranks an active opponent: an officer with both marches with the plan and does
  // not reach the engage test below.
  if (officer.m_nPlanSide < kOfficerAiNoPlanSide) return kMainChoicePlanMarch;
  if ((officer.m_dwFlags & kOfficerAiParameterSetB) != 0) return kMainChoiceSetBGather;
  if (IsLinkedActive(&officer)) return kMainChoiceEngage;
  if (officer.m_nRole == kMainChoiceRoleGateGuard) return kMainChoiceGuardGate;
  if (IsSidePlanTroopRole11(officer)) return kMainChoiceRallySidePlan;
  if (IsJobByte9Set(&officer)) return kMainChoiceRoamWater;
  // The horse comes before the post because action 28 gives up as soon as the horse can be fetched
  // (IsHorseTaskOver). In the other order the officer would swap between idle and action 28
  // without mounting.
  if (CanFetchOwnHorse(officer)) return kMainChoiceMountHorse;
  if (IsAwayFromUnitPlace(officer)) return kMainChoiceGoToPost;
  return ACT_IDLE;
}

void ExecuteIdle(S_OFFICER_AI& officer) {
  // Role 18 leaves before the clearing below, so its parameter and target keys stay as they are.
  if (officer.m_nRole == kMainChoiceRoleDefeated) {
    ClearOfficerCommand(officer);
    return;
  }
  officer.m_nActionParam = -1;
  // ExecuteGuardGate and ExecuteAttackGate take a key in m_nTarget[1] as a gate already chosen, so
  // a leftover key would make them skip their claim or search.
  for (int32_t& nTarget : officer.m_nTarget) nTarget = kOfficerAiNoTarget;

  if (const S_OFFICER_AI* pTarget = MainChoiceOfficerRecord(officer.m_nOfficer[1])) {
    // GetYawTo answers 0 for a target on the officer's own x and z.
    const float fHeading = GetYawTo(officer.m_vPos, pTarget->m_vPos);
    // The action finishes once the heading is within pi / 8 (22.5 degrees) of the target; until
    // then this think does nothing but turn.
    if (TurnIfAngleAbove(&officer, kMainChoiceTurnLimit, fHeading)) return;
    FinishAction(officer);
    return;
  }
  // Up to and including age 180 the command is merely cleared; from 181 on the move is stopped
  // instead.
  if (GetActionAge(officer) > kMainChoiceStopAfter) {
    StopOfficerMove(&officer);
  } else {
    ClearOfficerCommand(officer);
  }
}

bool IsAwayFromUnitPlace(S_OFFICER_AI& officer) {
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  if (pUnit == nullptr) return false;
  if (IsMainChoiceLeader(officer)) {
    // For a leader the area alone decides: standing 10 units from the goal but in another node
    // still counts as away. The distance matters only inside the right node.
    return officer.m_nAreaId != pUnit->m_byMoveGoalNode ||
           GetDistanceXZ(officer.m_vPos, pUnit->m_vMoveGoal) > kMainChoiceLeaderPlaceReach;
  }
  return !IsWithinReachInArea(officer, pUnit->m_byStandNode, pUnit->m_vStand, kMainChoiceMemberPlaceReach, false);
}

bool CanFetchOwnHorse(S_OFFICER_AI& officer) {
  if (officer.m_nHorse >= kOfficerAiNoHorse || IsRiding(&officer)) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const CActionMgr* pMgr = GetActiveActionMgr();
  if (pParts == nullptr || pParts->m_pHorseAi == nullptr || pMgr == nullptr || pMgr->m_pActWorld == nullptr) {
    return false;
  }
  // The index is checked against the horse table before it is used there. Any rider at all rules
  // the horse out.
  if (officer.m_nHorse >= kWorldHorseCount || pMgr->m_pActWorld->m_aHorse[officer.m_nHorse].m_pRider != nullptr) {
    return false;
  }
  return (pParts->m_pHorseAi[officer.m_nHorse].m_dwFlags & kHorseAiNotToBeFetched) == 0;
}

bool IsSidePlanTroopRole11(S_OFFICER_AI& officer) {
  if (officer.m_nRole != kMainChoiceRoleRally) return false;
  if (officer.m_pUnitAi == nullptr || officer.m_pUnitAi->m_pTroopAi == nullptr) return false;
  // FindSidePlanOfTroopRole gives a side below kAiNoSide when the troop has a plan.
  return FindSidePlanOfTroopRole(officer.m_pUnitAi->m_pTroopAi->m_dwTroop) < kAiNoSide;
}

bool IsHighSpotTaskOver(S_OFFICER_AI& officer) {
  if (officer.m_pUnitAi == nullptr || (officer.m_pUnitAi->m_dwFlags & kUnitAiWallPost) == 0) return true;
  if (IsSpecialKindOrRiding(&officer)) return true;
  if (IsLinkedActive(&officer)) return true;
  const S_BATTLE_SPOT* pSpot = FindMainChoiceSpot(officer.m_nTarget[0], false);
  if (pSpot == nullptr) return true;
  // The distance and height tests use the officer's own position, so the errand ends both when it
  // strays past 1000 and when it comes down from the height.
  return GetDistanceXZ(pSpot->m_vPos, officer.m_vPos) > kMainChoiceSpotReach || !IsHighAboveGround(officer.m_vPos);
}

bool IsLinkedHighSpotTaskOver(S_OFFICER_AI& officer) {
  const S_BATTLE_SPOT* pSpot = FindMainChoiceSpot(officer.m_nTarget[0], false);
  // m_pLinked is dereferenced below, so IsLinkedActive has to be asked first. Unlike the test
  // above, the place measured is the opponent's, not the officer's.
  if (pSpot == nullptr || !IsLinkedActive(&officer)) return true;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  return !IsHighAboveGround(linked.m_vPos) || GetDistanceXZ(pSpot->m_vPos, linked.m_vPos) > kMainChoiceSpotReach;
}

bool IsAreaSpotTaskOver(S_OFFICER_AI& officer) {
  if (!IsNodeStatus3Or4(officer.m_nAreaId)) return true;
  // Riding is allowed for the close-combat kind alone: a mounted close-combat officer goes on, any
  // other rider stops, and so does a special kind on foot.
  if (IsSpecialKindOrRiding(&officer) && !(IsCloseCombatKind(&officer) && IsRiding(&officer))) return true;
  return FindMainChoiceSpot(officer.m_nTarget[0], true) == nullptr;
}

bool IsHorseTaskOver(S_OFFICER_AI& officer) { return IsLinkedActive(&officer) || CanFetchOwnHorse(officer); }

int32_t ChooseAfterAction42(S_OFFICER_AI& officer) {
  if (officer.m_nPlanSide < kOfficerAiNoPlanSide) {
    // Classes without a case, such as 3, march with the plan, which is also what DecideIdle picks
    // for every plan side.
    switch (officer.m_nGroupClass) {
      case 0:
        return kMainChoicePlanAdvance;
      case 6:
        return kMainChoicePlanHoldDestination;
      case 7:
        return kMainChoicePlanHoldUnitGoal;
      case 9:
        return kMainChoicePlanHoldDestination2;
      default:
        return kMainChoicePlanMarch;
    }
  }
  if ((officer.m_dwFlags & kOfficerAiParameterSetB) != 0) {
    return officer.m_nStance == 1 ? kMainChoiceSetBFaceOff : kMainChoiceSetBGather;
  }
  if (IsLinkedActive(&officer)) {
    // Roles without a case, such as 3, go to idle even with an active opponent. DecideIdle then
    // sends them to action 45 unless a reaction, a plan side or parameter set B comes first.
    switch (officer.m_nRole) {
      case 0:
      case 9:
        return kMainChoiceR0FaceOff;
      case 1:
      case 5:
        return kMainChoiceR1FaceOff;
      case 6:
      case 10:
        return kMainChoiceR6FaceOff;
      case 7:
        return kMainChoiceR7Pursue;
      case 16:
      case 17:
        return kMainChoiceR16FaceOff;
      default:
        return ACT_IDLE;
    }
  }
  return ACT_IDLE;
}

void RegisterMainChoiceActions() { SetOfficerActionHandlers(ACT_IDLE, DecideIdle, ExecuteIdle); }
