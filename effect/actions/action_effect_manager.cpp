/*
 * Runs the action effects of actors from a fixed array of slots, each tying one effect kind to one
 * owner. Motion changes and a per-frame officer scan ask a kind's condition, then Start claims a
 * free slot and lets the kind's start function fill it. Update, meant for once a frame, drops
 * slots whose owner is gone, starts new ones, advances the live ones and lastly ages the spawn
 * budgets. Reset must run before budgets are of use, since the constructor leaves their capacity
 * at zero. Slots hold plain owner pointers that are read every frame, so an owner's slots must be
 * stopped before the actor is destroyed.
 */
#include "effect/actions/action_effect_actor.h"
#include "effect/actions/action_effect_manager.h"

#include "actor/core/act_base.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_sound_services.h"
#include "effect/actions/action_effect_world.h"

namespace Effect {

namespace {

struct S_BUDGET_VALUES {
  uint32_t dwCapacity;
  // Counted in CountDown calls and stored in a byte timer by Record, so a value above 255 would be
  // cut short; the largest here is 240.
  uint32_t dwLifetime;
  float fDistance;
};
// Row order is the budget index: Reset copies row b into budget b, so budget 2 gets 5 timers of
// 240 calls each.
constexpr S_BUDGET_VALUES kBudgetValues[kEffectBudgetCount] = {
    {20, 120, 3000.0f}, {10, 120, 3000.0f}, {5, 240, 2000.0f}, {5, 120, 2000.0f},
    {20, 240, 3000.0f}, {20, 240, 2000.0f}, {10, 120, 2000.0f}, {5, 240, 3000.0f},
};

// The kinds an owner without a model may keep: they show nothing on the model.
bool IsModelFreeKind(uint32_t dwKind) { return dwKind == 16 || (dwKind >= 31 && dwKind <= 34); }

// The kinds the officer scan tests each frame, in order.
constexpr uint32_t kOfficerAutoKinds[] = {4, 5, 38, 41, 42, 54};
// The kinds a siege engine's motion change tests, in order.
constexpr uint32_t kSiegeKinds[] = {29, 30, 31, 32, 33, 34};
// The kind each aura level starts (level 0 none).
constexpr uint32_t kAuraKind[5] = {kActionEffectKindFree, 10, 11, 12, 10};

}  // namespace

// --- budgets ------------------------------------------------------------------------------

void S_EFFECT_BUDGET::Record() {
  // The capacity may exceed the timer array, so the smaller of the two bounds the loop.
  const uint32_t dwCount = m_dwCapacity < kEffectBudgetTimerCount ? m_dwCapacity : kEffectBudgetTimerCount;
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (m_abyTimer[i] == 0) {
      m_abyTimer[i] = static_cast<uint8_t>(m_dwLifetime);
      return;
    }
  }
}

// Ages the timers and recounts the live ones from scratch. A timer that reaches zero in this pass
// is no longer counted: a lifetime of 120 counts as live after 119 passes and is free again after
// the 120th.
void S_EFFECT_BUDGET::CountDown() {
  const uint32_t dwCount = m_dwCapacity < kEffectBudgetTimerCount ? m_dwCapacity : kEffectBudgetTimerCount;
  m_dwLive = 0;
  for (uint32_t i = 0; i < dwCount; ++i) {
    if (m_abyTimer[i] == 0) continue;
    if (--m_abyTimer[i] != 0) ++m_dwLive;
  }
}

// --- the manager --------------------------------------------------------------------------

CActionEffectManager::CActionEffectManager(IActionEffectWorld* pWorld, const S_ACTION_EFFECT_KIND* pKinds)
    : m_pWorld(pWorld), m_pKinds(pKinds != nullptr ? pKinds : GetActionEffectKinds()) {
  for (S_ACTION_EFFECT& slot : m_aSlot) {
    slot = {};
    // Zero is a valid kind index, so a slot that was merely zeroed would not carry the free
    // marker; the same goes for the effect handles, which have their own none value.
    slot.m_dwKind = kActionEffectKindFree;
    for (uint32_t& dwEffect : slot.m_adwEffect) dwEffect = kActionEffectHandleNone;
  }
  for (uint32_t p = 0; p < 2; ++p) {
    m_anLastChargeLevel[p] = 0;
    m_abyGaugeFull[p] = 0;
    m_adwFallCounter[p] = 0;
    m_aMarker[p] = {kActionEffectHandleNone, 0, {0.0f, 0.0f, 0.0f, 1.0f}};
    m_aAura[p].m_dwLinkState = 0;
    for (uint32_t& dwEffect : m_aAura[p].m_adwEffect) dwEffect = kActionEffectHandleNone;
  }
  for (uint32_t& dwEffect : m_adwLinkEffect) dwEffect = kActionEffectHandleNone;
  for (S_EFFECT_BUDGET& budget : m_aBudget) budget = {};
  ResetPlayerSideRecords();
}

void CActionEffectManager::ResetPlayerSideRecords() {
  for (uint32_t p = 0; p < 2; ++p) {
    m_adwMarkerDeck[p] = 0xFFFFFFFFu;
    m_avMarkerDeck[p] = {0.0f, 0.0f, 0.0f, 1.0f};
    m_avLinkStart[p] = m_avLinkEnd[p] = {0.0f, 0.0f, 0.0f, 1.0f};
  }
}

// Only forgets what the slot held; nothing playing is stopped. StopSlot calls this last, because
// the handles are lost here.
void CActionEffectManager::FreeSlot(S_ACTION_EFFECT* pSlot) {
  pSlot->m_dwKind = kActionEffectKindFree;
  pSlot->m_pOwner = nullptr;
  pSlot->m_pAttachSource = nullptr;
  for (uint32_t& dwEffect : pSlot->m_adwEffect) dwEffect = kActionEffectHandleNone;
  pSlot->m_dwAge = 0;
  pSlot->m_dwSoundHandle = 0;
}

void CActionEffectManager::Reset() {
  ResetScreenShots();
  for (S_ACTION_EFFECT& slot : m_aSlot) FreeSlot(&slot);
  for (uint32_t p = 0; p < 2; ++p) {
    m_anLastChargeLevel[p] = 0;
    m_abyGaugeFull[p] = 0;
    m_adwFallCounter[p] = 0;
    m_aMarker[p] = {kActionEffectHandleNone, 0, {0.0f, 0.0f, 0.0f, 1.0f}};
    m_aAura[p].m_dwLinkState = kActionEffectHandleNone;
    for (uint32_t& dwEffect : m_aAura[p].m_adwEffect) dwEffect = kActionEffectHandleNone;
  }
  for (uint32_t& dwEffect : m_adwLinkEffect) dwEffect = kActionEffectHandleNone;
  ResetPlayerSideRecords();
  for (uint32_t b = 0; b < kEffectBudgetCount; ++b) {
    S_EFFECT_BUDGET& budget = m_aBudget[b];
    // Clearing the whole budget also drops timers still running, so spawns booked before the reset
    // no longer count against it.
    budget = {};
    budget.m_dwCapacity = kBudgetValues[b].dwCapacity;
    budget.m_dwLifetime = kBudgetValues[b].dwLifetime;
    budget.m_fDistance = kBudgetValues[b].fDistance;
  }
}

// Forgets slots and link effects without stopping their instances or sounds. Markers, auras,
// budgets and the remembered player state stay as they are, unlike in Reset.
void CActionEffectManager::Clear() {
  for (S_ACTION_EFFECT& slot : m_aSlot) FreeSlot(&slot);
  for (uint32_t& dwEffect : m_adwLinkEffect) dwEffect = kActionEffectHandleNone;
}

// Overwrites the remembered charge level and gauge state with the present ones. A player without
// an actor keeps the old record.
void CActionEffectManager::SyncPlayerState() {
  for (uint32_t p = 0; p < 2; ++p) {
    const CActData* pPlayer = m_pWorld->GetPlayerActor(p);
    if (pPlayer == nullptr) continue;
    m_anLastChargeLevel[p] = pPlayer->GetChargeLevel();
    m_abyGaugeFull[p] = pPlayer->m_fRavokGauge == pPlayer->m_fRavokGaugeMax ? 1 : 0;
  }
}

S_ACTION_EFFECT* CActionEffectManager::FindFreeSlot() {
  for (S_ACTION_EFFECT& slot : m_aSlot) {
    if (!slot.IsLive()) return &slot;
  }
  return nullptr;
}

// An owner holds at most one slot per kind, as Start refuses when this finds one. Pass a real
// kind: the free kind with a null owner would match an unused slot.
S_ACTION_EFFECT* CActionEffectManager::FindLive(const CActData* pOwner, uint32_t dwKind) {
  for (S_ACTION_EFFECT& slot : m_aSlot) {
    if (slot.m_dwKind == dwKind && slot.m_pOwner == pOwner) return &slot;
  }
  return nullptr;
}

// Returns false, with no slot taken, for a bad kind, a missing owner or model, a duplicate, a full
// array or a refusing start function. Callers can therefore repeat a request freely while the
// effect is running.
bool CActionEffectManager::Start(uint32_t dwKind, CActData* pOwner) {
  if (dwKind >= kActionEffectKindCount || pOwner == nullptr) return false;
  if (pOwner->m_pModelObj == nullptr && !IsModelFreeKind(dwKind)) return false;
  if (FindLive(pOwner, dwKind) != nullptr) return false;
  S_ACTION_EFFECT* pSlot = FindFreeSlot();
  if (pSlot == nullptr) return false;
  const S_ACTION_EFFECT_KIND& kind = m_pKinds[dwKind];
  if (kind.pfnStart == nullptr) return false;
  // The slot is not yet live during this call: owner, kind and age are written only after success,
  // so the start function must take the owner from its argument and not from the slot.
  if (!kind.pfnStart(this, pOwner, pSlot)) {
    // What the start played before it refused would run on untracked: stop it now.
    StopSlot(pSlot, false);
    return false;
  }
  pSlot->m_pOwner = pOwner;
  pSlot->m_dwKind = dwKind;
  pSlot->m_dwAge = 0;
  return true;
}

// Ends everything the slot tracks, then frees it. Handles that are none or no longer live are
// skipped. Whether an instance is detached or stopped depends on the attach source, so that field
// must still be set when this runs.
void CActionEffectManager::StopSlot(S_ACTION_EFFECT* pSlot, bool bFade) {
  if (pSlot == nullptr) return;
  for (uint32_t dwEffect : pSlot->m_adwEffect) {
    if (dwEffect == kActionEffectHandleNone || !m_pWorld->IsLiveHandle(dwEffect)) continue;
    if (pSlot->m_pAttachSource != nullptr) {
      m_pWorld->DetachInstance(dwEffect, bFade);
    } else {
      m_pWorld->StopInstance(dwEffect, bFade);
    }
  }
  if (pSlot->m_dwSoundHandle != 0 && IsSEPlaying(pSlot->m_dwSoundHandle)) StopSE(pSlot->m_dwSoundHandle);
  FreeSlot(pSlot);
}

void CActionEffectManager::StopOwner(const void* pOwner) {
  if (pOwner == nullptr) return;
  for (S_ACTION_EFFECT& slot : m_aSlot) {
    if (slot.IsLive() && slot.m_pOwner == pOwner) StopSlot(&slot, false);
  }
}

// Player actors bypass the budget entirely; for others the budget decides from the distance
// between the actor and the nearest view. Asking books nothing, that is Record's part.
bool CActionEffectManager::MaySpawn(const CActData* pActor, uint32_t dwBudget) {
  if (pActor == nullptr || dwBudget >= kEffectBudgetCount) return false;
  if (IsPlayerActor(pActor)) return true;
  return m_aBudget[dwBudget].MaySpawn(m_pWorld->GetNearestViewDistance(ActorPosition(pActor)));
}

// --- motion changes -------------------------------------------------------------------------

void CActionEffectManager::StartIfCondition(uint32_t dwKind, CActData* pActor) {
  const S_ACTION_EFFECT_KIND& kind = m_pKinds[dwKind];
  if (kind.pfnCondition != nullptr && kind.pfnCondition(this, pActor)) Start(dwKind, pActor);
}

// Expects the new motion to be already stored in the actor, with the old one passed in. Several
// blocks can act on one change: the one-shot effects, screen shots, siege kinds and aura come
// first, then the switch picks by motion number.
void CActionEffectManager::OnMotionChange(CActData* pActor, int32_t nPreviousMotion) {
  if (pActor == nullptr) return;
  const int32_t m = pActor->m_nMotion;
  S_VECTOR4 vNode{};
  if ((m == 124 || m == 125) && m_pWorld->GetNodePosition(pActor, 1, &vNode)) m_pWorld->PlayEffect(129, vNode);
  if (m >= 349 && m <= 351 && (m_pWorld->GetGameModeFlags() & kGameModeFlagTwoPlayers) == 0) {
    if ((pActor->m_dwActFlags & kActFlagPlayer1) != 0) {
      StartScreenShot(0);
    } else if ((pActor->m_dwActFlags & kActFlagPlayer2) != 0) {
      StartScreenShot(1);
    }
  }
  if (m >= 377 && m <= 380 && m_pWorld->GetNodePosition(pActor, 1, &vNode)) m_pWorld->PlayEffect(130, vNode);
  // A range test, so it relies on the siege kinds lying next to each other in the act kind values.
  if (pActor->m_nActKind >= kActKindCatapult && pActor->m_nActKind <= kActKindTigerTank) {
    for (uint32_t dwKind : kSiegeKinds) StartIfCondition(dwKind, pActor);
  }
  const uint8_t byAura = m_pWorld->GetAuraLevel(pActor);
  // Starts without asking the kind's condition. Levels 1 and 4 both give kind 10, and an aura kind
  // already running on the actor is refused as a duplicate.
  if (byAura >= 1 && byAura <= 4) Start(kAuraKind[byAura], pActor);

  const bool bPlayer = IsPlayerActor(pActor);
  switch (m) {
    case 6:
      if (m_pWorld->IsEffectExemptActor(pActor)) {
        // For exempt actors the change into motion 6 counts only when it comes straight from
        // motion 5.
        if (nPreviousMotion == 5) StartIfCondition(27, pActor);
      } else {
        StartIfCondition(39, pActor);
      }
      break;
    case 30:
    case 85: StartIfCondition(22, pActor); break;
    case 31: StartIfCondition(20, pActor); break;
    case 36: StartIfCondition(21, pActor); break;
    case 117: StartIfCondition(7, pActor); break;
    case 129:
    case 130:
    case 131:
    case 132:
    case 133:
    case 134: StartIfCondition(8, pActor); break;
    case 322:
    case 325:
    case 327:
    case 329:
    case 330: StartIfCondition(19, pActor); break;
    case 404: StartIfCondition(48, pActor); break;
    case 416: StartIfCondition(9, pActor); break;
    case 419:
      if (!bPlayer) StartIfCondition(2, pActor);
      break;
    case 451:
      if (bPlayer) {
        const uint32_t dwCharacter = m_pWorld->GetCharacterNumber(pActor);
        if (dwCharacter == 1) {
          StartIfCondition(50, pActor);
        } else if (dwCharacter == 12) {
          StartIfCondition(49, pActor);
        }
      }
      break;
    default: break;
  }
}

// --- the frame ----------------------------------------------------------------------------

void CActionEffectManager::Update() {
  // During a fly-through the whole step is frozen: slots do not age and budget timers do not run
  // down.
  if ((m_pWorld->GetGameModeFlags() & kGameModeFlagFlyThrough) != 0) return;
  StepFallCounters();
  // Comes before the slot updates so that they do not meet an inactive owner or a missing model,
  // and before the officer scan so that freed slots can be reused in the same frame.
  StopInactiveOwners();
  AutoStartOfficerEffects();
  StepChargeLevelEffects();
  StepGaugeFullSound();
  StepSurfaceMarker(0);
  StepSurfaceMarker(1);
  StepOfficerNodeEffects();
  StepPlayerLink();
  StepGaugeAuras();
  UpdateSlots();
  StepScreenShots();
  CountDownBudgets();
}

void CActionEffectManager::StopInactiveOwners() {
  for (S_ACTION_EFFECT& slot : m_aSlot) {
    if (!slot.IsLive()) continue;
    const CActData* pOwner = slot.m_pOwner;
    // Losing the model ends a slot unless its kind is model free; inactivity ends every kind.
    if (pOwner->m_bActive == 0 || (pOwner->m_pModelObj == nullptr && !IsModelFreeKind(slot.m_dwKind)))
      StopSlot(&slot, false);
  }
}

void CActionEffectManager::AutoStartOfficerEffects() {
  if (!m_pWorld->HasBattleState()) return;
  for (uint32_t i = 0; i < kActionEffectSlotCount; ++i) {
    CActData* pActor = m_pWorld->GetOfficerActor(i);
    // An inactive officer's kinds would be stopped again on the next frame (its owner
    // inactive) and started anew, every frame, for as long as it keeps its model.
    if (pActor == nullptr || pActor->m_pModelObj == nullptr || pActor->m_bActive == 0) continue;
    for (uint32_t dwKind : kOfficerAutoKinds) {
      const S_ACTION_EFFECT_KIND& kind = m_pKinds[dwKind];
      if (kind.pfnCondition == nullptr || !kind.pfnCondition(this, pActor)) continue;
      // Leaves the kinds of this officer only; the outer loop still visits the others. The
      // condition has already been called by then, even for a kind that is running, which Start
      // then turns down.
      if (FindFreeSlot() == nullptr) break;
      Start(dwKind, pActor);
    }
  }
}

void CActionEffectManager::UpdateSlots() {
  for (S_ACTION_EFFECT& slot : m_aSlot) {
    if (!slot.IsLive()) continue;
    const S_ACTION_EFFECT_KIND& kind = m_pKinds[slot.m_dwKind];
    if (kind.pfnUpdate != nullptr && !kind.pfnUpdate(this, &slot)) {
      // An effect that ends by its own update fades out, whereas a refused start or a lost owner
      // cuts it off at once.
      StopSlot(&slot, true);
      continue;
    }
    // Raised after the update, so a kind sees age 0 on its first update, which for a slot started
    // by this frame's officer scan falls in the same frame.
    ++slot.m_dwAge;
  }
}

void CActionEffectManager::CountDownBudgets() {
  for (S_EFFECT_BUDGET& budget : m_aBudget) budget.CountDown();
}


}  // namespace Effect
