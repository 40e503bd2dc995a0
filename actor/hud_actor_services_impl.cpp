/*
 * Answers the battle HUD's questions about actors by looking them up afresh on each call and
 * copying values out, so the service object holds no state of its own. Queries by number go
 * through FindLiveActorByNumber, and a missing actor yields false or a "none" value.
 * ForEachHudCharacter works the other way round: it walks the model entries, derives a number from
 * each owner, and checks that the actor found under that number points back at the entry. The HUD
 * reaches all this through the pointer handed over by RegisterHudActorServicesImpl.
 */
#include "actor/hud_actor_services_impl.h"

#include <iterator>

#include "actor/core/act_world.h"
#include "actor/core/action_mgr_state.h"
#include "actor/core/model_obj.h"
#include "actor/scene/act_model_world.h"
#include "battle/services/battle_actor_services.h"
#include "actor/view_actor_services_impl.h"
#include "view/core/camera_math.h"

// GetActorOfficerEntry returns the actor number unchanged, so the "none" value has to be the first
// number past the officer slots; otherwise it could match a real entry or leave a gap.
static_assert(kOfficerSlotCount == kHudNoOfficerEntry, "officer actors are numbered as the officer entries");

namespace {

// Registered by address, so it has static storage and outlives every HUD call.
CHudActorServices g_HudActorServices;
constexpr int32_t kHudHeadNode = 22;

}  // namespace

uint32_t CHudActorServices::GetActorOfficerEntry(uint32_t dwActor) {
  if (dwActor >= kOfficerSlotCount || FindLiveActorByNumber(dwActor) == nullptr) return kHudNoOfficerEntry;
  return dwActor;
}

bool CHudActorServices::GetActorLife(uint32_t dwActor, S_HUD_LIFE* pLife) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return false;
  // A null pLife turns the call into a plain test for a live actor. The order of the initialisers
  // is maximum, current, previous.
  if (pLife != nullptr) *pLife = S_HUD_LIFE{pActor->m_Life.m_fLifeMax, pActor->m_Life.m_fLife, pActor->m_Life.m_fLifePrev};
  return true;
}

bool CHudActorServices::IsActorActive(uint32_t dwActor) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr && pActor->m_bActive != 0;
}

uint32_t CHudActorServices::GetActorStateNumber(uint32_t dwActor) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr ? pActor->m_dwStateClass : kHudNoActorState;
}

bool CHudActorServices::IsActorModelVisible(uint32_t dwActor) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr && pActor->m_pModelObj != nullptr && pActor->m_pModelObj->IsVisible();
}

bool CHudActorServices::GetActorHeadPoint(uint32_t dwActor, S_VECTOR4* pvHead) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr || pActor->m_pModelObj == nullptr) return false;
  const S_MATRIX44* pNode = GetModelNodeMatrix(&pActor->m_pModelObj->m_Model, kHudHeadNode);
  if (pNode == nullptr) return false;
  // Elements 12 to 14 are the matrix's translation; w is 1 to make it a point.
  if (pvHead != nullptr) *pvHead = S_VECTOR4{pNode->m[12], pNode->m[13], pNode->m[14], 1.0f};
  return true;
}

bool CHudActorServices::GetPlayerHudState(uint32_t dwPlayer, S_HUD_PLAYER_STATE* pState) {
  const CActData* pActor = FindLivePlayerActor(dwPlayer);
  if (pActor == nullptr || pState == nullptr) return false;
  // The cast relies on FindLivePlayerActor returning an element of the player array.
  const CActPlayer& player = *static_cast<const CActPlayer*>(pActor);
  // Filled locally and copied out at the end, so a failed call leaves the caller's state as it
  // was.
  S_HUD_PLAYER_STATE s;
  s.m_fLifeMax = player.m_Life.m_fLifeMax;
  s.m_fLife = player.m_Life.m_fLife;
  s.m_fGaugeMax = player.m_fRavokGaugeMax;
  s.m_fGauge = player.m_fRavokGauge;
  s.m_fLevelGauge = player.m_Charge.m_fChargeGauge;
  s.m_nLevel = player.m_Charge.m_cCharge;
  // The loop copies timers 0 up to the special one, which is read separately below. Were the two
  // constants to differ, a timer would be skipped or the special one shown twice.
  static_assert(kHudTimedEffects == kEffectTimerSpecial, "the HUD shows the timers before the special one");
  for (uint32_t i = 0; i < kHudTimedEffects; ++i) {
    s.m_afEffectDuration[i] = player.m_aEffectTimer[i].fTime;
    s.m_afEffectRemaining[i] = player.m_aEffectTimer[i].fValue;
  }
  s.m_fSpecialDuration = player.m_aEffectTimer[kEffectTimerSpecial].fTime;
  s.m_fSpecialRemaining = player.m_aEffectTimer[kEffectTimerSpecial].fValue;
  s.m_nSpecialState = static_cast<int32_t>(player.m_nSpecialMode);
  // The stocks come from m_cLevelMax and m_cLevel, while the HUD's m_nLevel was taken from
  // m_Charge.m_cCharge above.
  s.m_nStockSlots = player.m_cLevelMax;
  s.m_nStocks = player.m_cLevel;
  s.m_nHitCount = player.m_Charge.m_nComboCount;
  s.m_dwCharacter = player.m_bCharacter;
  *pState = s;
  return true;
}

namespace {

// The number an actor of the world answers to; kHudNoOfficerEntry-sized "none" (0xffff)
// for an owner outside the world's arrays.
uint32_t HudActorNumberOf(const CActWorld& world, const CActMotion* pOwner) {
  // Players come first because their number is the officer they play, not their array index. The
  // 16-bit cast makes an officer of −1 come out as 0xffff, the same "none" value the array search
  // returns.
  for (uint32_t p = 0; p < 2; ++p) {
    if (pOwner == &world.m_aPlayer[p]) return static_cast<uint32_t>(static_cast<uint16_t>(world.m_anPlayerOfficer[p]));
  }
  // Searches one array element by element, comparing as CActMotion pointers because the arrays
  // hold different types. The third horse, for example, gives kHorseActorFirst + 2.
  auto indexIn = [pOwner](const auto& array, uint32_t dwFirst) -> uint32_t {
    const auto* pBegin = &array[0];
    const auto* pEnd = pBegin + std::size(array);
    for (const auto* p = pBegin; p != pEnd; ++p) {
      if (static_cast<const CActMotion*>(p) == pOwner) return dwFirst + static_cast<uint32_t>(p - pBegin);
    }
    return 0xffffu;
  };
  if (uint32_t n = indexIn(world.m_aOfficer, 0); n != 0xffffu) return n;
  if (uint32_t n = indexIn(world.m_aHorse, kHorseActorFirst); n != 0xffffu) return n;
  return indexIn(world.m_aFurther, kFurtherActorFirst);
}

}  // namespace

void CHudActorServices::ForEachHudCharacter(uint32_t dwView, PFN_HUD_CHARACTER pfn, void* pContext) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  // dwView indexes the two-element fade and distance arrays below, so anything above 1 is refused.
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr || pMgr->m_pModelWorld == nullptr || dwView > 1 ||
      pfn == nullptr) {
    return;
  }
  const CActWorld& world = *pMgr->m_pActWorld;
  const CActModelWorld& models = *pMgr->m_pModelWorld;
  // m_pActorEnd is the first entry past the actor part and is itself not visited.
  for (CModelObj* p = models.m_pHead; p != nullptr && p != models.m_pActorEnd; p = p->m_pNext) {
    if (p->m_bKind != kEntryKindBody || p->m_pOwner == nullptr) continue;
    const uint32_t dwActor = HudActorNumberOf(world, p->m_pOwner);
    const CActData* pActor = FindLiveActorByNumber(dwActor);
    // Drops an entry whose owner's number leads to another actor, and any further body entry the
    // actor does not name as its own.
    if (pActor == nullptr || pActor->m_pModelObj != p) continue;
    S_HUD_CHARACTER c;
    c.m_dwActor = dwActor;
    c.m_dwKind = static_cast<uint32_t>(pActor->m_nActKind);
    c.m_dwOfficerEntry = GetActorOfficerEntry(dwActor);
    c.m_bHidden = (p->m_wFlags & kEntryHidden) != 0;
    c.m_bVisible = p->IsVisible();
    c.m_fWeight = p->m_afFade[dwView];
    c.m_fDistance = pActor->m_afViewDist[dwView];
    // Without the node the character is still reported, with m_vHead and m_bHasHead left at their
    // defaults.
    if (const S_MATRIX44* pNode = GetModelNodeMatrix(&p->m_Model, kHudHeadNode)) {
      c.m_vHead = S_VECTOR4{pNode->m[12], pNode->m[13], pNode->m[14], 1.0f};
      c.m_bHasHead = true;
    }
    c.m_fLife = pActor->m_Life.m_fLife;
    c.m_fLifeMax = pActor->m_Life.m_fLifeMax;
    // The callback runs inside the walk, and p->m_pNext is read after it returns, so it must not
    // unlink or free the current entry.
    pfn(c, pContext);
  }
}

bool CHudActorServices::GetPlayerHorseMarker(uint32_t dwPlayer, uint32_t dwView, S_HUD_HORSE_MARKER* pMarker) {
  uint32_t dwHorse = 0;
  if (dwView > 1 || pMarker == nullptr || !GetPlayerHorse(dwPlayer, &dwHorse)) return false;
  CActData* pActor = FindLiveActorByNumber(dwHorse);
  // The number range is what justifies the cast to CActHorse below, so this check has to come
  // first.
  if (pActor == nullptr || dwHorse < static_cast<uint32_t>(kHorseActorFirst) ||
      dwHorse >= static_cast<uint32_t>(kHorseActorFirst) + kWorldHorseCount) {
    return false;
  }
  const auto* pHorse = static_cast<const CActHorse*>(pActor);
  if (pHorse->m_pRider != nullptr) return false;
  S_HUD_HORSE_MARKER marker;
  // A riderless horse without a model entry still returns true, with the marker at its defaults;
  // callers have to look at m_bDrawn and m_bVisible, not just the result.
  if (const CModelObj* pEntry = pActor->m_pModelObj) {
    marker.m_vPoint = S_VECTOR4{pEntry->m_mRoot.m[12], pEntry->m_mRoot.m[13], pEntry->m_mRoot.m[14], 1.0f};
    marker.m_bDrawn = pEntry->m_afFade[dwView] > 0.0f;
    marker.m_bVisible = pEntry->IsVisible();
  }
  *pMarker = marker;
  return true;
}

void RegisterHudActorServicesImpl() { RegisterHudActorServices(&g_HudActorServices); }
