// The actor manager's per-frame entry points, which the battle screen calls in a fixed
// order (the model world's steps A to C and the contact pass sit between them):
// UpdateWorldObjects, UpdatePlayers, UpdateVisibility, TickActors, UpdateHits, EndFrame.
// The same steps run on a menu scene's manager, where the battle-only parts act as
// outside a battle.
#include <cmath>

#include "actor/scene/act_blob_shadows.h"
#include "actor/act_tactics.h"
#include "actor/combat/attack_hits.h"
#include "actor/combat/attack_projectiles.h"
#include "actor/combat/bombard_area.h"
#include "actor/core/act_base.h"
#include "actor/scene/act_cloth_sway.h"
#include "actor/core/act_kinds.h"
#include "actor/scene/act_model_world.h"
#include "actor/scene/act_reserve.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/core/boat_sink.h"
#include "actor/bullets/bullet_world.h"
#include "actor/kinds/act_items.h"
#include "actor/kinds/act_spawn.h"
#include "actor/action/act_frame.h"
#include "actor/action/act_lookups.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "battle/troops/player_info.h"
#include "stage/world/stage_scene.h"
#include "view/core/view.h"
#include "view/core/view_set.h"

namespace {

// The game-mode bits the entry points test: the action pass, AI and hit pass
// suspended (a camera cut-in); the end-of-battle sequence.
constexpr uint32_t kMgrFrameSuspended = kGameModeFlagTimeStop;
constexpr uint32_t kMgrFrameBattleOver = kGameModeFlagBattleOver;

bool MgrFrameInBattle() { return IsActBattleRunning(); }
bool MgrFrameFlag(uint32_t dwFlag) { return GetGameModeState().TestFlags(dwFlag); }
bool MgrFrameTwoViews() { return MgrFrameFlag(kGameModeFlagTwoPlayers); }

// Limited to 2 because the result bounds indexes into the players and their views: a count of 3
// gives 2, and 0 makes the player loops do nothing.
uint32_t MgrFramePlayerCount() {
  const uint32_t dwCount = GetPlayerInfo().m_dwPlayerCount;
  return dwCount > 2 ? 2 : dwCount;
}

// Differences and squares are taken in double and only the root is narrowed, so large coordinates
// lose less precision. An offset of 3, 0, 4 gives 5.
float MgrFrameDistance(const CView& view, const float* pPos) {
  const double dx = static_cast<double>(pPos[0]) - view.m_vEye.x;
  const double dy = static_cast<double>(pPos[1]) - view.m_vEye.y;
  const double dz = static_cast<double>(pPos[2]) - view.m_vEye.z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

}  // namespace

// Writes one slot for each view in use. With a single view m_afViewDist[1] keeps its old value,
// and without a view set nothing is written.
void CActionMgr::StoreViewDistances(CActData* pActor) {
  CBattleViewSet* pSet = GetBattleViewSet();
  if (pSet == nullptr) return;
  const uint32_t dwViews = MgrFrameTwoViews() ? 2 : 1;
  for (uint32_t v = 0; v < dwViews; ++v) pActor->m_afViewDist[v] = MgrFrameDistance(*pSet->GetPlayerView(v), pActor->m_vPos);
}

// Steps the other actors, then the players, the horses, the bullets and the rest. The sound frame
// advances even when the pass is suspended, but the frame clock does not. Once the battle is over,
// actors, items and clock go on while bullets, sinking boats, tactics, blink trails and the
// bombardment stop.
void CActionMgr::UpdateWorldObjects() {
  if (IBattleSoundServices* pSound = GetBattleSoundServices()) pSound->StepBattleSoundFrame();
  const bool bBattle = MgrFrameInBattle();
  if (bBattle && MgrFrameFlag(kMgrFrameSuspended)) {
    m_bUpdating = 0;
    return;
  }
  m_bUpdating = 1;
  if (m_pActWorld != nullptr) {
    if (m_pModelWorld != nullptr) m_pModelWorld->ClampFades();
    CActWorld& world = *m_pActWorld;
    // Index walk: a removal moves the later actors forward into the current place.
    for (uint32_t i = 0; i < decltype(world.m_ActorList)::kCapacity;) {
      CActData* pActor = world.m_ActorList[i];
      if (pActor == nullptr) break;
      // Actors with a player's officer number are passed over here; the loop over m_aPlayer steps
      // the players, after reading their input.
      if (pActor->m_nOfficer == world.m_anPlayerOfficer[0] || pActor->m_nOfficer == world.m_anPlayerOfficer[1]) {
        ++i;
        continue;
      }
      bool bRemoved = false;
      if (CheckActorRemoval(pActor, &bRemoved)) {
        // With A, B, C in the list and B removed at i = 1, C now stands at 1, so i must stay or C
        // would miss its step. If the same actor is still in place, i has to move on or the loop
        // would not end.
        if (!bRemoved || world.m_ActorList[i] == pActor) ++i;
        continue;
      }
      pActor->CreateUpdateAction();
      pActor->Move();
      StoreViewDistances(pActor);
      ++i;
    }
    const uint32_t dwPlayers = MgrFramePlayerCount();
    for (uint32_t p = 0; p < dwPlayers; ++p) {
      CActPlayer& player = world.m_aPlayer[p];
      // Input is read before the action that is to use it. No view distance is stored here, since
      // UpdatePlayers does that after the player's camera step.
      player.UpdateInput();
      player.CreateUpdateAction();
      player.Move();
    }
    for (uint32_t i = 0; i < decltype(world.m_HorseList)::kCapacity;) {
      CActHorse* pHorse = world.m_HorseList[i];
      // The list is packed, so the first null is its end.
      if (pHorse == nullptr) break;
      if (pHorse->IsDefeatDone()) {
        if (pHorse->m_pModelObj != nullptr) {
          pHorse->m_pModelObj->m_afFade[0] = 60.0f;
          pHorse->m_pModelObj->m_afFade[1] = 60.0f;
        }
        pHorse->Deactivate();
        // Stay on this place only when the horse really left the list.
        if (world.m_HorseList[i] == pHorse) ++i;
        continue;
      }
      pHorse->CreateUpdateAction();
      pHorse->Move();
      StoreViewDistances(pHorse);
      ++i;
    }
  }
  // The battle-over flag counts only inside a battle; a menu scene stays active whatever the flag
  // says.
  const bool bActive = !bBattle || !MgrFrameFlag(kMgrFrameBattleOver);
  // Comes after all the movement above, so bullets meet this frame's positions. The model entries
  // from m_pHead up to m_pActorEnd are handed over, which is why both worlds must exist.
  if (bActive && m_pBulletWorld != nullptr && m_pModelWorld != nullptr) {
    m_pBulletWorld->Update(m_pModelWorld->m_pHead, m_pModelWorld->m_pActorEnd);
  }
  UpdateItems();
  if (bActive) {
    const float fStep = GetActFrameStep();
    for (S_BOAT_SINK& record : m_aBoatSink) {
      if (record.bActive != 0) StepBoatSink(&record, fStep);
    }
    if (m_pTechList != nullptr) UpdateTactics(m_pTechList);
    if (m_pReserve != nullptr) m_pReserve->UpdateBlink();
    if (m_pBombardArea != nullptr) UpdateBombardArea(m_pBombardArea);
  }
  m_fFrameClock += GetActFrameStep();
  m_bUpdating = 0;
}

// The camera step comes first, so the distances and matrices are taken from the view as it stands
// afterwards. The other actors' distances were stored in UpdateWorldObjects, before this frame's
// camera step.
void CActionMgr::UpdatePlayers() {
  if (m_pActWorld == nullptr) return;
  CBattleViewSet* pSet = GetBattleViewSet();
  const uint32_t dwPlayers = MgrFramePlayerCount();
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    CActPlayer& player = m_pActWorld->m_aPlayer[p];
    player.UpdateCamera();
    StoreViewDistances(&player);
    if (pSet != nullptr) pSet->GetPlayerView(p)->UpdateMatrices();
  }
}

void CActionMgr::UpdateVisibility() {
  // The cloth vector is passed on only when the step returns true; otherwise the one applied
  // earlier stays in force.
  if (m_pClothSway != nullptr && StepClothSway(m_pClothSway)) {
    const S_VECTOR4& v = m_pClothSway->vCurrent;
    ApplyClothVector({v.x, v.y, v.z, v.w});
  }
  const CStageScene* pScene = CStageScene::Get();
  const bool bShadowMap = pScene != nullptr && pScene->m_byStageShadow != 0;
  const bool bBlobShadows = CActBlobShadows::InUse();
  // Done before the model world is tested, so last frame's shadows go even when there is no model
  // world.
  if (bBlobShadows && m_pBlobShadows != nullptr) m_pBlobShadows->ClearShadows();
  if (m_pModelWorld == nullptr) return;
  m_pModelWorld->RollCounters();
  m_pModelWorld->RollFades(GetActFrameStep());
  RegisterPlayerModels();
  CullForViews();
  // Both eyes are filled even with one view in use, and the flag passed along tells which case
  // holds. Without a view set both stay at the origin.
  float avEye[2][3] = {};
  if (CBattleViewSet* pSet = GetBattleViewSet()) {
    for (uint32_t v = 0; v < 2; ++v) {
      const CView* pView = pSet->GetPlayerView(v);
      avEye[v][0] = pView->m_vEye.x;
      avEye[v][1] = pView->m_vEye.y;
      avEye[v][2] = pView->m_vEye.z;
    }
  }
  m_pModelWorld->UpdateFreeEntries(avEye, MgrFrameTwoViews());
  // Casters are marked only when blob shadows are not in use; without a stage scene bShadowMap is
  // false.
  if (!bBlobShadows) m_pModelWorld->MarkShadowCasters(bShadowMap);
}

void CActionMgr::TickActors() {
  // The :: is needed: inside the class the plain name would find this member, which takes no
  // argument. CheckActorRemoval and UpdateItems do the same.
  if (m_pActWorld != nullptr) ::TickActors(m_pActWorld);
}

// The model world's frame is completed and the skeletons evaluated even while suspended, and ahead
// of the hit pass so that it works after this frame's poses. Suspension stops hits and timers; the
// end of the battle stops only the hits.
void CActionMgr::UpdateHits() {
  if (m_pModelWorld != nullptr) m_pModelWorld->CompleteFrame();
  EvaluateSkeletons();
  const bool bBattle = MgrFrameInBattle();
  if (bBattle && MgrFrameFlag(kMgrFrameSuspended)) return;
  if ((!bBattle || !MgrFrameFlag(kMgrFrameBattleOver)) && m_pHitWork != nullptr) {
    ProcessAttackHits(m_pHitWork);
    ProcessModellessProjectiles(m_pHitWork);
  }
  UpdateActorTimers();
}

void CActionMgr::EndFrame() {
  FlushSceneCoordinators();
  // Not held back by the suspended flag: a cut-in suspends the other passes, so its own update has
  // to go on or it could not finish.
  UpdateCameraCutIn(this);
}

void CActionMgr::FlushSceneCoordinators() {
  if (m_pModelWorld != nullptr) m_pModelWorld->FlipChannels();
}

void CActionMgr::EvaluateSkeletons() {
  if (m_pModelWorld == nullptr) return;
  // m_pActorEnd is the first entry past the actors' part of the list and is itself left out.
  // Entries without an owner have no skeleton to evaluate here.
  for (CModelObj* p = m_pModelWorld->m_pHead; p != nullptr && p != m_pModelWorld->m_pActorEnd; p = p->m_pNext) {
    if (p->m_pOwner != nullptr) p->m_pOwner->EvaluateSkeleton();
  }
}

void CActionMgr::UpdateActorTimers() {
  if (m_pActWorld == nullptr) return;
  for (CActData* pActor : m_pActWorld->m_ActorList) pActor->UpdateTimers();
  for (CActHorse* pHorse : m_pActWorld->m_HorseList) pHorse->UpdateTimers();
}

// UpdateWorldObjects skips the actor's step for this frame when this returns true; *pbRemoved
// separately tells it whether to look at the same list place again.
bool CActionMgr::CheckActorRemoval(CActData* pActor, bool* pbRemoved) {
  return ::CheckActorRemoval(*this, pActor, pbRemoved);
}

void CActionMgr::UpdateItems() { ::UpdateItems(*this); }

// Only blob shadows are drawn from here; if they are not in use, or dwView has no view, nothing
// happens.
void CActionMgr::Draw(uint32_t dwView) {
  if (m_pBlobShadows == nullptr || !CActBlobShadows::InUse()) return;
  const CView* pView = GetPlayerView(dwView);
  if (pView == nullptr) return;
  m_pBlobShadows->Draw(dwView, pView->m_mViewProjection);
}
