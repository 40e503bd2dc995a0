// Motion events: each event is also an action sound code; steps, landings and ground
// bursts sound and raise dust by the ground material under the actor.
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/unit_motion_data.h"
#include "battle/services/battle_sound_services.h"
#include "effect/actions/action_effect_actor.h"
#include "effect/actions/action_effect_manager.h"
#include "effect/actions/action_effect_world.h"

namespace Effect {

namespace {

// Highest event code OnActionEvent accepts; a larger one returns false without a sound.
constexpr uint32_t kEventLast = 244;
// Sizes both group tables below as well. Raising it without adding entries would fill the new
// materials with group 0.
constexpr uint32_t kMaterialLast = 14;
constexpr uint32_t kMaterialNone = 0xFFu;
// Water deeper than this over the actor's feet is deep water.
constexpr float kDeepWater = 50.0f;
// These two materials come from water depth in GetGroundMaterial and replace whatever the ground
// itself reports.
constexpr uint32_t kMaterialDeepWater = 11;
constexpr uint32_t kMaterialShallowWater = 4;

// Each value indexes the ten-entry sound tables, so it must stay below 10. Material 4 gives group
// 3, so its footsteps are codes 41 and 42.
constexpr uint8_t kSoundGroup[kMaterialLast + 1] = {0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 8, 9, 1, 1, 1};
// A separate grouping from the sounds: materials 4 and 11 both land in group 3, so shallow and
// deep water raise the same dust type, 62.
constexpr uint8_t kEffectGroup[kMaterialLast + 1] = {0, 5, 6, 1, 3, 2, 4, 0, 0, 5, 6, 3, 7, 8, 9};

// Sound codes by sound group.
constexpr uint8_t kFootstepBase[10] = {35, 37, 39, 41, 43, 45, 47, 49, 51, 53};
// The first index is the foot (event 55 or 63), the second the sound group.
constexpr uint8_t kLanding[2][10] = {{55, 56, 57, 58, 59, 60, 61, 62, 56, 58}, {63, 64, 65, 66, 67, 68, 69, 70, 64, 66}};
constexpr uint8_t kHoofBase[10] = {101, 117, 105, 109, 113, 101, 101, 101, 117, 121};
constexpr uint8_t kHoofLanding[10] = {125, 125, 126, 127, 128, 125, 125, 125, 125, 127};
constexpr uint8_t kPawBase[10] = {133, 149, 137, 141, 145, 133, 133, 133, 149, 153};
constexpr uint8_t kPawLanding[10] = {157, 157, 158, 159, 160, 157, 157, 157, 157, 159};
// A second-foot landing sounds four codes further on.
constexpr uint32_t kLandingSecondOffset = 4;
constexpr uint8_t kBurst89[10] = {89, 90, 91, 92, 93, 94, 89, 89, 90, 92};
constexpr uint8_t kBurst95[10] = {95, 96, 97, 98, 99, 100, 95, 95, 96, 98};

// Effect types by effect group.
constexpr uint16_t kDust[10] = {59, 60, 61, 62, 63, 69, 70, 71, 72, 73};
// The effect group, 0 to 9, is added to the base. That gives 75 to 84 here and 86 to 95 below,
// which leaves 85 and 96 for the contested variants.
constexpr uint32_t kBurst89Base = 75;
constexpr uint32_t kBurst95Base = 86;
constexpr uint32_t kBurst89Contested = 85;
constexpr uint32_t kBurst95Contested = 96;
constexpr float kBurstHeight = 5.0f;

// Foot nodes by the event's foot index.
constexpr uint32_t kLegNodes[2] = {16, 15};
// Steps read just the first two nodes, one per event; landings raise dust at all four.
constexpr uint32_t kHoofNodes[4] = {25, 26, 9, 10};
constexpr uint32_t kTigerNodes[4] = {41, 42, 21, 23};
constexpr uint32_t kWolfNodes[4] = {38, 40, 21, 23};

// Row bit 16: the motion plays on a stage object or ladder; its footsteps raise no dust.
constexpr uint32_t kRowBitNoDust = 1u << 16;

// The crowd: once more than three of the cheering sound play, the crowd sound joins.
constexpr uint32_t kCrowdEvent = 188;
constexpr uint32_t kCrowdSound = 259;
constexpr uint32_t kCrowdThreshold = 3;

// The siege tower's event 182 shows its effect at node 7.
constexpr uint32_t kSiegeTowerUnitType = 70;
constexpr uint32_t kSiegeTowerEffect = 269;
constexpr uint32_t kSiegeTowerNode = 7;


// Returns false when there is no sound service. The null last argument means that no handle is
// kept, so the caller can't stop the sound later.
bool PlayActionSoundAt(uint32_t dwCode, const S_VECTOR4& vAt, const CActData* pActor) {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  const float vPosition[4] = {vAt.x, vAt.y, vAt.z, 1.0f};
  return pSound != nullptr && pSound->PlayActionSound(dwCode, vPosition, pActor->m_nOfficer, 1.0f, nullptr);
}

enum class EStepKind { kFoot, kHoof, kPaw };

}  // namespace

// The range check is needed because GetGroundMaterial can return kMaterialNone. Callers must test
// for the none value before indexing a table.
uint32_t GetGroundEffectGroup(uint32_t dwMaterial) {
  return dwMaterial <= kMaterialLast ? kEffectGroup[dwMaterial] : kGroundEffectGroupNone;
}

// A null actor yields kMaterialNone, which callers reject by range, while a failed ground lookup
// yields the ordinary material 0 and so still sounds. Water is looked up only where the area
// position isn't blocked.
uint32_t CActionEffectManager::GetGroundMaterial(const CActData* pActor) {
  if (pActor == nullptr) return kMaterialNone;
  const float vPosition[4] = {pActor->m_vPos[0], pActor->m_vPos[1], pActor->m_vPos[2], 1.0f};
  const bool bBlocked = m_pWorld->IsAreaPositionBlocked(vPosition);
  float fWater = 0.0f;
  if (!bBlocked && m_pWorld->GetWaterHeight(ActorPosition(pActor), &fWater)) {
    const float fDepth = fWater - pActor->m_vPos[1];
    // With the feet at 70, water at 130 is 60 deep and gives material 11, while water at 100 is 30
    // deep and gives 4. A depth of exactly 50 is still shallow.
    if (fDepth > kDeepWater) return kMaterialDeepWater;
    if (fDepth > 0.0f) return kMaterialShallowWater;
  }
  uint8_t byMaterial = 0;
  if (!m_pWorld->GetGroundMaterialByte(vPosition, bBlocked, &byMaterial)) return 0;
  return byMaterial;
}

bool CActionEffectManager::PlayGenericSound(const CActData* pActor, uint32_t dwEvent) {
  return PlayActionSoundAt(dwEvent, ActorPosition(pActor), pActor);
}

// The sound comes first and isn't rationed; the dust after it may be dropped by the motion row,
// the budget or a missing node. All those cases still return true, since the event was handled.
// Only an unknown material returns false. dwSub is 0 or 1 and picks both the code after the base
// and the node.
bool CActionEffectManager::PlayStep(CActData* pActor, uint32_t dwEvent, uint32_t dwSub, const uint32_t* pdwNodes) {
  const uint32_t dwMaterial = GetGroundMaterial(pActor);
  if (dwMaterial > kMaterialLast) return false;
  const uint32_t g = kSoundGroup[dwMaterial];
  const EStepKind eKind = dwEvent == 35 || dwEvent == 36     ? EStepKind::kFoot
                          : dwEvent == 101 || dwEvent == 102 ? EStepKind::kHoof
                                                             : EStepKind::kPaw;
  const uint32_t dwBase = eKind == EStepKind::kFoot ? kFootstepBase[g]
                          : eKind == EStepKind::kHoof ? kHoofBase[g]
                                                      : kPawBase[g];
  PlayActionSoundAt(dwBase + dwSub, ActorPosition(pActor), pActor);

  if (pActor->m_pModelObj == nullptr) return true;
  if (eKind == EStepKind::kFoot) {
    // Only foot steps consult the row, so hoof and paw steps raise dust whatever the motion's flag
    // says.
    const S_MOTION_ROW* pRow = m_pWorld->GetCurrentMotionRow(pActor);
    if (pRow != nullptr && (pRow->adwFlags[0] & kRowBitNoDust) != 0) return true;
  }
  if (!MaySpawn(pActor, kBudgetFootDust)) return true;
  S_VECTOR4 vFoot{};
  if (!m_pWorld->GetNodePosition(pActor, pdwNodes[dwSub], &vFoot)) return true;
  // Recorded only once the node is found, so a failed lookup doesn't use up the budget.
  m_aBudget[kBudgetFootDust].Record();
  m_pWorld->PlayEffect(kDust[kEffectGroup[dwMaterial]], m_pWorld->PlaceOnEffectGround(vFoot, 0.0f));
  return true;
}

// Unlike a step, a landing by a non-player is rationed as a whole: too far from the nearest view
// or over capacity, it makes no sound either, yet returns true. Player actors skip both tests.
bool CActionEffectManager::PlayLanding(CActData* pActor, uint32_t dwEvent, uint32_t dwSub, const uint32_t* pdwNodes,
                                       uint32_t dwNodes) {
  S_EFFECT_BUDGET& budget = m_aBudget[kBudgetLandingDust];
  if (!IsPlayerActor(pActor)) {
    if (m_pWorld->GetNearestViewDistance(ActorPosition(pActor)) > budget.m_fDistance ||
        budget.m_dwLive >= budget.m_dwCapacity)
      return true;
  }
  // Players' landings are recorded too, so they count against the budget that limits the others.
  budget.Record();
  const uint32_t dwMaterial = GetGroundMaterial(pActor);
  if (dwMaterial > kMaterialLast) return false;
  const uint32_t g = kSoundGroup[dwMaterial];
  uint32_t dwCode = 0;
  if (dwEvent == 55 || dwEvent == 63) {
    dwCode = kLanding[dwSub][g];
  } else {
    // Event 129 in sound group 2 gives 126 + 4 = 130.
    dwCode = (dwEvent == 125 || dwEvent == 129 ? kHoofLanding[g] : kPawLanding[g]) + dwSub * kLandingSecondOffset;
  }
  PlayActionSoundAt(dwCode, ActorPosition(pActor), pActor);
  const uint32_t dwDust = kDust[kEffectGroup[dwMaterial]];
  for (uint32_t n = 0; n < dwNodes; ++n) {
    S_VECTOR4 vFoot{};
    if (!m_pWorld->GetNodePosition(pActor, pdwNodes[n], &vFoot)) continue;
    float fGround = 0.0f;
    // Without a ground height the dust stays at the node's own height.
    if (m_pWorld->GetEffectGroundHeight(vFoot, &fGround)) vFoot.y = fGround;
    m_pWorld->PlayEffect(dwDust, vFoot);
  }
  return true;
}

// The sound plays at the raised ground point for every valid material; only the effect depends on
// the budget.
bool CActionEffectManager::PlayGroundBurst(CActData* pActor, uint32_t dwEvent) {
  const uint32_t dwMaterial = GetGroundMaterial(pActor);
  if (dwMaterial > kMaterialLast) return false;
  const S_VECTOR4 vAt = m_pWorld->PlaceOnEffectGround(ActorPosition(pActor), kBurstHeight);
  const uint32_t g = kSoundGroup[dwMaterial];
  PlayActionSoundAt(dwEvent == 89 ? kBurst89[g] : kBurst95[g], vAt, pActor);
  if (!MaySpawn(pActor, kBudgetGroundBurst)) return true;
  m_aBudget[kBudgetGroundBurst].Record();
  uint32_t dwType = (dwEvent == 89 ? kBurst89Base : kBurst95Base) + kEffectGroup[dwMaterial];
  // The contested type replaces the material's type altogether, so the ground no longer matters
  // there.
  if (m_pWorld->IsAreaNodeContested(pActor)) dwType = dwEvent == 89 ? kBurst89Contested : kBurst95Contested;
  m_pWorld->PlayEffect(dwType, vAt);
  return true;
}

void CActionEffectManager::PlayCrowdSound() {
  IBattleSoundServices* pSound = GetBattleSoundServices();
  if (pSound == nullptr) return;
  // Keeps a second crowd sound from starting over a running one.
  if (pSound->CountPlayingSE(kCrowdSound) != 0) return;
  if (pSound->CountPlayingSE(pSound->GetActionSoundId(kCrowdEvent)) <= kCrowdThreshold) return;
  pSound->PlaySoundEffect(kCrowdSound, 1.0f, 0);
}

// Cases that return replace the plain sound with their own handling. Cases that break fall through
// to PlayGenericSound, where the event number is the sound code.
bool CActionEffectManager::OnActionEvent(CActData* pActor, uint32_t dwEvent) {
  if (pActor == nullptr || dwEvent > kEventLast || pActor->m_pModelObj == nullptr) return false;
  const int32_t nKind = pActor->m_nActKind;
  // Stays null for other kinds, so the paw events then break out and play as plain sounds instead
  // of reading a missing node list.
  const uint32_t* pdwPaws = nKind == kActKindTiger ? kTigerNodes : nKind == kActKindWolf ? kWolfNodes : nullptr;
  switch (dwEvent) {
    case 35:
    case 36: return PlayStep(pActor, dwEvent, dwEvent - 35, kLegNodes);
    case 101:
    case 102: return PlayStep(pActor, dwEvent, dwEvent - 101, kHoofNodes);
    case 133:
    case 134:
      if (pdwPaws == nullptr) break;
      return PlayStep(pActor, dwEvent, dwEvent - 133, pdwPaws);
    case 55:
    case 63: return PlayLanding(pActor, dwEvent, dwEvent == 55 ? 0 : 1, kLegNodes, 2);
    case 125:
    case 129: return PlayLanding(pActor, dwEvent, dwEvent == 125 ? 0 : 1, kHoofNodes, 4);
    case 157:
    case 161:
      if (pdwPaws == nullptr) break;
      return PlayLanding(pActor, dwEvent, dwEvent == 157 ? 0 : 1, pdwPaws, 4);
    case 89:
    case 95: return PlayGroundBurst(pActor, dwEvent);
    case 23:
      // A player's event 23 is kind 1's own start, which sounds it.
      if (IsPlayerActor(pActor)) return Start(1, pActor);
      break;
    case kCrowdEvent: PlayCrowdSound(); break;
    case 182:
      // The effect takes the tower's yaw only and sits at the node's position. The event's own
      // sound still follows after the switch.
      if (pActor->m_bUnitType == kSiegeTowerUnitType) {
        S_VECTOR4 vNode{};
        if (m_pWorld->GetNodePosition(pActor, kSiegeTowerNode, &vNode)) {
          S_MATRIX44 mPlacement{};
          Matrix44RotationY(&mPlacement, pActor->m_fYaw);
          mPlacement.m[12] = vNode.x, mPlacement.m[13] = vNode.y, mPlacement.m[14] = vNode.z;
          m_pWorld->PlayEffectMatrix(kSiegeTowerEffect, mPlacement);
        }
      }
      break;
    default: break;
  }
  return PlayGenericSound(pActor, dwEvent);
}

}  // namespace Effect
