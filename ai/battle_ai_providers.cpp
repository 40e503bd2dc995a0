#include "ai/battle_ai_providers.h"

#include <cstdio>
#include <cstdlib>

#include "ai/driver/action_overrides.h"
#include "ai/horses/horse_ai_pass.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_ai_driver.h"
#include "ai/actor_ai_services_impl.h"
#include "ai/battle_ai_services_impl.h"
#include "ai/battle_spots.h"
#include "ai/battle_world.h"
#include "ai/battle_world_snapshot.h"
#include "ai/hud_ai_services_impl.h"
#include "ai/officer/attack_party_table.h"
#include "ai/rules/battle_announcements.h"
#include "ai/rules/battle_requests.h"
#include "ai/rules/role_troops.h"
#include "ai/orders/troop_overrides.h"
#include "ai/side/side_plan_points.h"
#include "ai/side/side_posts.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/unit_ai_think.h"
#include "ai/unit/unit_behaviours.h"
#include "ai/world/officer_ai_hooks.h"
#include "ai/view_crowd_query_impl.h"

namespace {

// The troop's reaction to a player, run in the battle world's tables.
void ReactToPlayerInWorld(S_TROOP_AI* pRecord, uint32_t dwPlayerTroop, bool bStrong) {
  CBattleWorld* pWorld = GetBattleWorld();
  if (pWorld == nullptr) return;
  S_TROOP_THINK_WORLD world = MakeTroopThinkWorld(*pWorld);
  OnPlayerEngagesTroop(world, pRecord, dwPlayerTroop, bStrong);
}

const S_STANDOFF_HEADER* GetWorldPartyHeader() {
  CBattleWorld* pWorld = GetBattleWorld();
  return pWorld != nullptr ? &pWorld->m_AttackParties.m_Header : nullptr;
}

}  // namespace

CBattleAiServices& GetBattleAiServicesImpl() {
  static CBattleAiServices s_Services;
  return s_Services;
}

CActorAiServices& GetActorAiServicesImpl() {
  static CActorAiServices s_Services;
  return s_Services;
}

CViewCrowdQuery& GetViewCrowdQueryImpl() {
  static CViewCrowdQuery s_Query;
  return s_Query;
}

void RegisterBattleAiProviders() {
  RegisterBattleAiServices(&GetBattleAiServicesImpl());
  RegisterActorAiServices(&GetActorAiServicesImpl());
  RegisterViewCrowdQuery(&GetViewCrowdQueryImpl());
  RegisterBattleWorldSnapshotHooks(&GetBattleWorld);
  // The member steps announce defeats through the announcements above them.
  S_MEMBER_STEP_HOOKS memberHooks;
  memberHooks.m_pfnAnnounceOfficerDefeat = &AnnounceOfficerDefeat;
  memberHooks.m_pfnAnnounceSiegeCrewCount = &AnnounceSiegeCrewCount;
  SetMemberStepHooks(memberHooks);
  // The unit think asks the side plans, the troop reactions and the party header above it.
  S_UNIT_THINK_HOOKS thinkHooks;
  thinkHooks.m_pfnFindSidePlanOfTroopRole = &FindSidePlanOfTroopRole;
  thinkHooks.m_pfnOnPlayerEngagesTroop = &ReactToPlayerInWorld;
  thinkHooks.m_pfnGetPartyHeader = &GetWorldPartyHeader;
  SetUnitThinkHooks(thinkHooks);
  // The unit rally behaviours walk to the side AI's rally points.
  S_UNIT_BEHAVIOUR_HOOKS behaviourHooks;
  behaviourHooks.m_pfnGetSideAiRallyPoint = &GetSideAiRallyPoint;
  behaviourHooks.m_pfnGetSideAiRallyPointFar = &GetSideAiRallyPointFar;
  SetUnitBehaviourHooks(behaviourHooks);
  // The officer driver runs whatever id a decision names without looking: every id
  // must have its decision and execution, or the game does not start.
  RegisterOfficerActions();
  if (const uint32_t dwMissing = CountMissingOfficerActions(); dwMissing != 0) {
    std::fprintf(stderr, "officer actions: %u ids lack a decision or an execution handler\n", dwMissing);
    std::abort();
  }
  // The officer and horse action AI run in the battle world's frame steps.
  S_OFFICER_AI_HOOKS officerHooks;
  officerHooks.m_pfnUpdateOfficerAi = [](CAttackPartyTable* pTable) { pTable->UpdateOfficerAi(); };
  officerHooks.m_pfnRefreshOfficerAiPosition = &RefreshOfficerAiPosition;
  officerHooks.m_pfnCheckOfficerAiMovement = &CheckOfficerAiMovement;
  officerHooks.m_pfnUpdateHorseAi = &UpdateHorseAi;
  officerHooks.m_pfnRefreshHorseAiRecord = &RefreshHorseAiRecord;
  SetOfficerAiHooks(officerHooks);
  // The override rules register the spots they pick in the battle world's tables.
  SetOverrideSpotRegistrar(&RegisterBattleSpot);
  // The battle HUD asks where the players stand and how strong the bases are.
  RegisterHudAiServicesImpl();
}
