/*
 * Connects the battle AI to the layers that reach it through registered interfaces and function
 * pointers. The getters each hand out one shared object, and the register function passes on their
 * addresses together with the world getter and two hook tables. The world getter is registered as
 * a function, so its callers get the world of that moment, or null.
 */
#include "battle/ai/battle_ai_providers.h"

#include "battle/ai/actor_ai_services_impl.h"
#include "battle/ai/battle_ai_services_impl.h"
#include "battle/ai/battle_world.h"
#include "battle/ai/battle_world_snapshot.h"
#include "battle/ai/rules/battle_announcements.h"
#include "battle/ai/rules/role_troops.h"
#include "battle/ai/side/side_plan_points.h"
#include "battle/ai/unit/member_steps.h"
#include "battle/ai/unit/unit_behaviours.h"
#include "battle/ai/view_crowd_query_impl.h"

// Built on the first call and kept until the program ends, so the pointer registered below stays
// valid throughout.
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
  // The unit rally behaviours walk to the side AI's rally points.
  S_UNIT_BEHAVIOUR_HOOKS behaviourHooks;
  behaviourHooks.m_pfnGetSideAiRallyPoint = &GetSideAiRallyPoint;
  behaviourHooks.m_pfnGetSideAiRallyPointFar = &GetSideAiRallyPointFar;
  SetUnitBehaviourHooks(behaviourHooks);
}
