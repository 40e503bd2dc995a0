/*
 * Answers requests made by actor number, looking the live actor up afresh on each call and keeping
 * no actor pointer in between. The queries by actor number return false and leave their output
 * untouched when the actor, or a horse they need, is not there; the commands then do nothing.
 * Requests about markers, items and bullets go to the active manager instead. Several methods only
 * adapt arguments and results for a free function of the same name, which the leading :: selects.
 * One instance without state of its own is registered with the battle state and serves every
 * caller.
 */
#include "actor/battle_actor_services_impl.h"

#include <cmath>
#include <cstring>

#include "actor/kinds/act_spawn.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/bullets/bullet_world.h"
#include "actor/kinds/act_items.h"
#include "actor/action/act_lookups.h"
#include "actor/action/actor_ground_query.h"
#include "view/terrain/landscape.h"

// Turns the mount's place in the world's horse array into an actor number: with the first number
// at 150, the horse at index 7 gives 157. A mount outside that array has no number, and the answer
// is false.
bool CBattleActorServices::GetActorHorse(uint32_t dwActor, uint32_t* pdwHorse) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pActor == nullptr || pActor->m_pMount == nullptr || pMgr == nullptr) return false;
  const CActHorse* pFirst = pMgr->m_pActWorld->m_aHorse;
  const CActHorse* pMount = pActor->m_pMount;
  // Only the world's horses have actor numbers.
  if (pMount < pFirst || pMount >= pFirst + kWorldHorseCount) return false;
  *pdwHorse = static_cast<uint32_t>(kHorseActorFirst + (pMount - pFirst));
  return true;
}

bool CBattleActorServices::GetActorPosition(uint32_t dwActor, float (&vPosition)[4]) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return false;
  // Only x, y and z are copied; the fourth component keeps what the caller had in it.
  std::memcpy(vPosition, pActor->m_vPos, sizeof(float) * 3);
  return true;
}

bool CBattleActorServices::GetActorYaw(uint32_t dwActor, float* pfYaw) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return false;
  *pfYaw = pActor->m_fYaw;
  return true;
}

bool CBattleActorServices::GetActorLife(uint32_t dwActor, float* pfLife) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return false;
  *pfLife = pActor->m_Life.m_fLife;
  return true;
}

bool CBattleActorServices::GetActorLifeMax(uint32_t dwActor, float* pfLifeMax) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return false;
  *pfLifeMax = pActor->m_Life.m_fLifeMax;
  return true;
}

// False covers two cases, no live actor with the number and a refusal by the actor's own rule, so
// a caller cannot tell them apart.
bool CBattleActorServices::ApplyLifeDamage(uint32_t dwActor, float fAmount) {
  CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr && pActor->ApplyLifeDamage(fAmount, false);
}

bool CBattleActorServices::GetActorMountHorseRow(uint32_t dwActor, uint32_t* pdwRow) {
  const CActData* pActor = FindLiveActorByNumber(dwActor);
  // Values from kHorseRowNone upwards mean that the horse has no parameter row.
  if (pActor == nullptr || pActor->m_pMount == nullptr || pActor->m_pMount->m_nHorseRow >= kHorseRowNone) return false;
  *pdwRow = pActor->m_pMount->m_nHorseRow;
  return true;
}

bool CBattleActorServices::SpawnOfficerActor(uint32_t dwEntry, uint32_t, const S_OFFICER_SPAWN_RECORD& record,
                                             uint32_t dwPlayer) {
  // The entry carries the unit type the spawn reads.
  return ::SpawnOfficerActor(dwEntry, record, dwPlayer) != nullptr;
}

void CBattleActorServices::RemoveActor(uint32_t dwActor) {
  CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor != nullptr) DespawnActor(pActor);
}

uint32_t CBattleActorServices::CreateItem(uint32_t dwKind, const float (&vPosition)[4], float fLifetime,
                                          float fSecond, uint16_t wField) {
  CActionMgr* pMgr = GetActiveActionMgr();
  CActItem* pItem = ::CreateItem(pMgr != nullptr ? pMgr->m_pActWorld : nullptr, dwKind, vPosition, fLifetime, fSecond);
  if (pItem == nullptr) return kItemNone;
  // The 16 bits are kept in a signed field, so a tag of 0xFFFF is held as -1; a reader that wants
  // the original value has to convert it back to unsigned.
  pItem->m_nItemTag = static_cast<int16_t>(wField);
  return pItem->m_dwItemIndex;
}

void CBattleActorServices::ApplyItemEffect(uint32_t dwActor, uint32_t dwItem) {
  if (CActData* pActor = FindLiveActorByNumber(dwActor)) ::ApplyItemEffect(pActor, dwItem);
}

bool CBattleActorServices::MovePositionIntoArea(float (&vPosition)[4]) { return CActDropPlacement::MovePositionIntoArea(vPosition); }

void CBattleActorServices::AdjustPositionForSiege(float (&vPosition)[4]) {
  CActDropPlacement::AdjustPositionForSiege(vPosition);
}

// True says only that the landscape exists. The hit starts zeroed, so a query that fills in
// nothing yields a height of 0.
bool CBattleActorServices::GetGroundAt(const float (&vPosition)[4], float* pfHeight) {
  if (g_pLandscape == nullptr) return false;
  S_GROUND_HIT hit{};
  GetActorGroundQuery()->GetGroundAt(vPosition, &hit);
  *pfHeight = hit.fHeight;
  return true;
}

void CBattleActorServices::SetActorPosition(uint32_t dwActor, const float (&vPosition)[4]) {
  CActData* pActor = FindLiveActorByNumber(dwActor);
  // All four components go to the setter, while GetActorPosition gives back only three; a caller
  // that feeds one into the other has to set the fourth itself.
  if (pActor != nullptr) pActor->SetPosition(vPosition[0], vPosition[1], vPosition[2], vPosition[3]);
}

// With a maximum of 200, a request of 250 becomes 200 and one of -5 becomes 0. The maximum is
// itself raised to at least 0, so a negative one cannot bring the life below 0.
void CBattleActorServices::SetActorLife(uint32_t dwActor, float fLife) {
  CActData* pActor = FindLiveActorByNumber(dwActor);
  if (pActor == nullptr) return;
  // fmax/fmin take a NaN request to 0 rather than into the life block.
  const float fClamped = std::fmin(std::fmax(fLife, 0.0f), std::fmax(pActor->m_Life.m_fLifeMax, 0.0f));
  pActor->m_Life.m_fLife = fClamped;
  // Both fields get the same value, so the change does not show as damage between the previous
  // life and the present one.
  pActor->m_Life.m_fLifePrev = fClamped;
}

// A number without a live actor counts as not exempt.
bool CBattleActorServices::IsExemptFromAttrition(uint32_t dwActor) {
  CActData* pActor = FindLiveActorByNumber(dwActor);
  return pActor != nullptr && pActor->HasUnitFlag13();
}

// Kind and id are cut to 8 bits, so ids must stay below 256 to be distinct: 259 would name the
// same marker as 3. RemoveAreaMarker cuts its id the same way, which keeps the two matching.
void CBattleActorServices::AddAreaMarker(uint32_t dwKind, const float (&vPosition)[4], float fYaw, uint32_t dwId) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr) return;
  pMgr->AddAreaMarker(vPosition, fYaw, static_cast<uint8_t>(dwId), static_cast<uint8_t>(dwKind));
}

void CBattleActorServices::RemoveAreaMarker(uint32_t dwId) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr) return;
  pMgr->RemoveAreaMarker(static_cast<uint8_t>(dwId));
}

// False when there is no manager or bullet world, and also when the bullet world returns no
// record.
bool CBattleActorServices::AddTimedBulletRecord(const float (&vPosition)[4], const float (&vVector)[4],
                                                uint32_t dwSideMask) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pBulletWorld == nullptr) return false;
  return pMgr->m_pBulletWorld->AddTimedRecord(vPosition, vVector, dwSideMask) != nullptr;
}

// The number comes from the horse's place in the world's array, as in GetActorHorse. The player's
// horse has to be an element of that array, because the pointer subtraction is defined only within
// it.
bool CBattleActorServices::GetPlayerHorse(uint32_t dwPlayer, uint32_t* pdwHorse) {
  CActionMgr* pMgr = GetActiveActionMgr();
  const CActHorse* pHorse = ::GetPlayerHorse(dwPlayer);
  if (pHorse == nullptr || pMgr == nullptr) return false;
  *pdwHorse = static_cast<uint32_t>(kHorseActorFirst + (pHorse - pMgr->m_pActWorld->m_aHorse));
  return true;
}

// The placement is that of the player's horse, not of the officer.
bool CBattleActorServices::GetOfficerPlacement(uint32_t dwPlayer, float (&vPosition)[4], float* pfYaw) {
  return GetPlayerHorsePlacement(dwPlayer, vPosition, pfYaw);
}

void CBattleActorServices::FireStageProjectile(uint32_t dwKind, uint32_t dwTargetMask, uint32_t dwSide,
                                               const float (&vPosition)[4], const float (&vDirection)[4]) {
  FireActorBullet(dwKind, dwTargetMask, dwSide, vPosition, vDirection);
}

// The static object is built on the first call and lasts until the program ends, so the registered
// pointer stays valid; further calls register the same object again.
void RegisterActorBattleServices() {
  static CBattleActorServices s_Services;
  RegisterBattleActorServices(&s_Services);
}
