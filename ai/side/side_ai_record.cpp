/*
 * Returns a side's record to its empty state and opens its posts from a plan of the battle state.
 * Both steps run through templates, since slots and assignments carry the post fields under the
 * same names. Activation adds to what it finds, so ResetSideAi has to come first for the posts to
 * start without old workers, cooldowns or flags.
 */
#include "ai/side/side_ai_record.h"

#include "ai/world/ai_records.h"
#include "battle/core/battle_state.h"
#include "battle/core/side_plan.h"

namespace {

// Plan target kinds, as the posts name them.
enum : uint8_t { kKind0 = 0, kKind1 = 1, kKind2 = 2, kKind3 = 3, kKind4 = 4, kKind5 = 5 };

template <class Post>
void ClearPost(Post* pPost) {
  for (S_SIDE_WORKER& worker : pPost->m_Worker) worker = S_SIDE_WORKER{};
  pPost->m_byKind = kSidePostNoKind;
  pPost->m_byPlan = kAiNoSide;
  pPost->m_byTarget = 0;
  pPost->m_byFlags = 0;
  pPost->m_byCooldown = 0;
}

template <class Post>
void OpenPost(Post* pPost, const S_SIDE_PLAN_POINT& target, uint8_t byKind, uint32_t dwPlan, uint32_t dwIndex) {
  // An absent target leaves its post as it was; after a reset that means no kind and no active
  // bit, and code that tests the bit passes the post by.
  if (target.m_bValid == 0) return;
  pPost->m_byFlags |= kSidePostActive;
  pPost->m_byPlan = static_cast<uint8_t>(dwPlan);
  pPost->m_byTarget = static_cast<uint8_t>(dwIndex);
  pPost->m_byKind = byKind;
}

}  // namespace

void ResetSideAi(S_SIDE_AI* pSide) {
  pSide->m_dwStartCount = 0;
  pSide->m_byPlan = kAiNoSide;
  pSide->m_byRolesHandedOut = 0;
  pSide->m_byFlags = 0;
  for (S_SIDE_AI_ASSIGNMENT& post : pSide->m_Assignment) ClearPost(&post);
  ClearPost(&pSide->m_Kind4);
  for (S_SIDE_AI_SLOT& post : pSide->m_Kind0) ClearPost(&post);
  ClearPost(&pSide->m_Kind1);
  for (S_SIDE_AI_SLOT& post : pSide->m_Kind2) ClearPost(&post);
  for (S_SIDE_AI_SLOT& post : pSide->m_Kind3) ClearPost(&post);
}

void ActivateSideAi(S_SIDE_AI* pSide, uint32_t dwPlan) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlan >= kSideCount) return;
  const S_SIDE_PLAN& plan = pState->m_SidePlan[dwPlan];
  // The record turns active even when the plan has no present target. The tests above come first,
  // so a refused call changes nothing.
  pSide->m_byFlags |= kSideAiActive;
  pSide->m_byPlan = static_cast<uint8_t>(dwPlan);
  // Targets 0 (kind 4) and 1 (kind 1), 2-5 (kind 2), 6-9 (kind 0), 10-19 (kind 3),
  // 20-39 (kind 5).
  OpenPost(&pSide->m_Kind4, plan.m_Object, kKind4, dwPlan, 0);
  OpenPost(&pSide->m_Kind1, plan.m_Part2, kKind1, dwPlan, 0);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind2Count; ++i) OpenPost(&pSide->m_Kind2[i], plan.m_Group1[i], kKind2, dwPlan, i);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind0Count; ++i) OpenPost(&pSide->m_Kind0[i], plan.m_Group2[i], kKind0, dwPlan, i);
  for (uint32_t i = 0; i < S_SIDE_AI::kKind3Count; ++i) OpenPost(&pSide->m_Kind3[i], plan.m_Group3[i], kKind3, dwPlan, i);
  for (uint32_t i = 0; i < S_SIDE_AI::kAssignmentCount; ++i) {
    OpenPost(&pSide->m_Assignment[i], plan.m_Group4[i], kKind5, dwPlan, i);
  }
}
