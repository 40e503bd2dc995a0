/*
 * Manages the fixed slot pools of an actor world: resets them, hands out officer, further and
 * horse slots, and turns actor numbers back into slots. InitHorseNumbers stamps the numbers that
 * AllocHorseSlot later searches for, so it has to run before horses are handed out, and the
 * battle-state link has to be set before it for named horses to get slots. m_bActive is the shared
 * sign of a taken slot: the factories and horse searches test it, while FindActorByNumber does not
 * and FindLiveActorByNumber adds that test.
 */
#include "actor/core/act_world.h"

#include <array>
#include <new>
#include <span>

#include "actor/core/action_mgr_state.h"
#include "battle/battle_setup.h"

// The result is pSlot in both cases, so a non-null pointer does not prove that the kind was built.
CActData* BuildActKindInPlace(CActData* pSlot, int32_t nKind) {
  const S_ACT_DATA_OPS* pOps = GetActKindOps(nKind);
  if (pOps == nullptr) return pSlot;
  CActData* pActor = new (pSlot) CActData();
  pActor->SetOps(pOps);
  return pActor;
}

void CActWorld::ClearLists() {
  m_ActorList.Clear();
  m_HorseList.Clear();
  m_HorseList2.Clear();
  m_ItemList.Clear();
}

void CActWorld::ResetAll() {
  ClearLists();
  for (CActPlayer& player : m_aPlayer) player.Reset();
  for (CActData& actor : m_aOfficer) actor.Reset();
  for (CActData& actor : m_aFurther) actor.Reset();
  for (CActWeapon& weapon : m_aWeapon) weapon.Reset();
  for (CActHorse& horse : m_aHorse) horse.Reset();
  for (CActItem& item : m_aItem) item.Reset();
  for (CActWeapon& weapon : m_aStageWeapon) weapon.Reset();
  for (uint32_t i = 0; i < kWorldItemCount; ++i) m_aItem[i].m_dwItemIndex = i;
  m_anPlayerOfficer[0] = m_anPlayerOfficer[1] = kPlayerOfficerNone;
  m_nSpare = 1;
  InitHorseNumbers();
}

namespace {
template <class T, size_t N>
void DeactivateActive(T (&aActor)[N]) {
  for (T& actor : aActor) {
    if (actor.m_bActive != 0) actor.Deactivate();
  }
}
}  // namespace

// The player officer numbers are freed after the pools, so they still stand while each Deactivate
// runs. The horse numbers are not dealt out again here; ResetAll does that.
void CActWorld::DeactivateAll() {
  ClearLists();
  DeactivateActive(m_aPlayer);
  DeactivateActive(m_aOfficer);
  DeactivateActive(m_aFurther);
  DeactivateActive(m_aWeapon);
  DeactivateActive(m_aHorse);
  DeactivateActive(m_aItem);
  DeactivateActive(m_aStageWeapon);
  m_anPlayerOfficer[0] = m_anPlayerOfficer[1] = kPlayerOfficerNone;
  m_nSpare = 1;
}

void CActWorld::InitHorseNumbers() {
  // Generic comes first: a slot that nothing below claims stays open to generic horses, and
  // without a battle that is all 100.
  for (CActHorse& horse : m_aHorse) horse.m_nHorseNumber = kHorseNumberGeneric;
  if (GetActBattleState() == nullptr) return;
  m_aHorse[0].m_nHorseNumber = kHorseNumberPlayer1;
  m_aHorse[1].m_nHorseNumber = kHorseNumberPlayer2;
  // The battle's unit types below 467, each once; only the named officers' (0-331)
  // own a horse slot, and the slots end at the pool's end.
  std::array<uint32_t, kHorseNumberGeneric> adwNumbers{};
  const uint32_t dwCount = CollectHorseNumbers(adwNumbers);
  uint32_t dwSlot = 2;
  for (uint32_t i = 0; i < dwCount && dwSlot < kWorldHorseCount; ++i) {
    const uint32_t dwNumber = adwNumbers[i];
    // A skipped number uses up no slot: collected numbers 5, 400, 12 put 5 in slot 2 and 12 in
    // slot 3.
    if (dwNumber > static_cast<uint32_t>(kHorseNumberNamedLast)) continue;
    m_aHorse[dwSlot++].m_nHorseNumber = static_cast<int16_t>(dwNumber);
  }
}

CActData* CActWorld::CreateKindInOfficerSlot(uint32_t dwSlot, int32_t nKind) {
  if (dwSlot >= kOfficerSlotCount) return nullptr;
  CActData* pSlot = &m_aOfficer[dwSlot];
  if (pSlot->m_bActive != 0) return nullptr;
  return BuildActKindInPlace(pSlot, nKind);
}

// The search goes by m_bActive alone, so the caller activates the actor before asking again; until
// then the same slot can be handed out twice.
CActData* CActWorld::AllocFurtherHuman(int16_t* pnNumber) {
  for (uint32_t i = 0; i < kFurtherActorCount; ++i) {
    CActData* pSlot = &m_aFurther[i];
    if (pSlot->m_bActive != 0) continue;
    CActData* pActor = new (pSlot) CActData();
    pActor->SetOps(&g_ActHumanOps);
    if (pnNumber != nullptr) *pnNumber = static_cast<int16_t>(kFurtherActorFirst + i);
    return pActor;
  }
  return nullptr;
}

CActHorse* CActWorld::AllocHorseSlot(int32_t nNumber, int16_t* pnNumber) {
  const bool bOwnSlot = (nNumber >= 0 && nNumber <= kHorseNumberNamedLast) || nNumber == kHorseNumberPlayer1 ||
                        nNumber == kHorseNumberPlayer2;
  // A number without a slot of its own, such as 400, is searched for as 467.
  const int32_t nWanted = bOwnSlot ? nNumber : kHorseNumberGeneric;
  for (uint32_t i = 0; i < kWorldHorseCount; ++i) {
    CActHorse& horse = m_aHorse[i];
    if (horse.m_nHorseNumber != nWanted) continue;
    if (horse.m_bActive != 0) {
      // A named horse has one slot; a generic one takes the next free slot.
      if (bOwnSlot) break;
      continue;
    }
    if (pnNumber != nullptr) *pnNumber = static_cast<int16_t>(kHorseActorFirst + i);
    return &horse;
  }
  // Also reached when no slot carries a named number: there is no fallback to a generic slot.
  if (pnNumber != nullptr) *pnNumber = -1;
  return nullptr;
}

// A player's number hides the officer slot of the same number: while player 0 holds 12, 12 gives
// m_aPlayer[0] and not m_aOfficer[12]. The actor returned may be inactive.
CActData* CActWorld::FindActorByNumber(int32_t nNumber) {
  // A free player field (kPlayerOfficerNone) names no actor.
  if (nNumber != kPlayerOfficerNone) {
    if (nNumber == m_anPlayerOfficer[0]) return &m_aPlayer[0];
    if (nNumber == m_anPlayerOfficer[1]) return &m_aPlayer[1];
  }
  if (nNumber >= kFurtherActorFirst && nNumber < kFurtherActorFirst + static_cast<int32_t>(kFurtherActorCount)) {
    return &m_aFurther[nNumber - kFurtherActorFirst];
  }
  if (nNumber >= 0 && nNumber < static_cast<int32_t>(kOfficerSlotCount)) return &m_aOfficer[nNumber];
  return nullptr;
}

// Several horses can share 467, so that number gives just the first active one. Compare the result
// with kWorldHorseCount before indexing.
uint32_t CActWorld::FindHorseByNumber(int32_t nNumber) const {
  for (uint32_t i = 0; i < kWorldHorseCount; ++i) {
    if (m_aHorse[i].m_bActive != 0 && m_aHorse[i].m_nHorseNumber == nNumber) return i;
  }
  return kWorldHorseCount;
}

CActHorse* CActWorld::FindHorseByOwner(uint32_t dwIndex, uint8_t byValue) {
  for (CActHorse& horse : m_aHorse) {
    if (horse.m_bActive != 0 && horse.m_abOwner[dwIndex] == byValue) return &horse;
  }
  return nullptr;
}

CActHorse* CActWorld::FindHorseByOwnerA(uint8_t byValue) { return FindHorseByOwner(0, byValue); }
CActHorse* CActWorld::FindHorseByOwnerB(uint8_t byValue) { return FindHorseByOwner(1, byValue); }

CActData* FindLiveActorByNumber(uint32_t dwActor) {
  CActionMgrState* pMgr = GetActiveActionMgrState();
  // The upper limit keeps the cast below non-negative: -1 passed as unsigned is 0xffffffff and
  // ends here.
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr || dwActor > 0x7fff) return nullptr;
  CActWorld& world = *pMgr->m_pActWorld;
  const int32_t nNumber = static_cast<int32_t>(dwActor);
  CActData* pActor = world.FindActorByNumber(nNumber);
  // Horses carry the actor numbers 150-249 by their slot.
  const int32_t nHorseEnd = kHorseActorFirst + static_cast<int32_t>(kWorldHorseCount);
  // FindActorByNumber covers no horse slots, so 153 normally comes back null and gives m_aHorse[3]
  // here.
  if (pActor == nullptr && nNumber >= kHorseActorFirst && nNumber < nHorseEnd) {
    pActor = &world.m_aHorse[nNumber - kHorseActorFirst];
  }
  return pActor != nullptr && pActor->m_bActive != 0 ? pActor : nullptr;
}
