/*
 * Supplies item, weapon, human, player and horse operations that the dispatchers in act_base.h
 * reach through the actor's table. The handlers static_cast the base pointer without a check, so a
 * table may only be run by an actor of the matching class. Resets work outward: the parent layer's
 * reset runs first, then the class's own fields are written. The kind factory picks a table by
 * number, and the horse's stamina functions keep the current value at or below the base value.
 */
#include "actor/core/act_kinds.h"

#include <algorithm>
#include <cstring>

#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"

// --- CActItem --------------------------------------------------------------------------------

CActItem::CActItem() { m_pOps = &g_ActItemOps; }

void CActItem::ItemReset(CActBase* pActor) {
  CActItem* pItem = static_cast<CActItem*>(pActor);
  // Called by name because Reset() would dispatch through the item's own table instead of reaching
  // the base layer.
  CActBase::BaseReset(pItem);
  // The index is the actor world's numbering and survives a reset.
  pItem->m_dwItemKind = 0;
  pItem->m_fLifetime = 0.0f;
  pItem->m_fAge = 0.0f;
  pItem->m_fBaseHeight = 0.0f;
  pItem->m_fAlpha = 1.0f;
  // Level ground until a real normal is known: the unit vector along y. The fourth component is
  // not written here.
  pItem->m_vGroundNormal[0] = 0.0f;
  pItem->m_vGroundNormal[1] = 1.0f;
  pItem->m_vGroundNormal[2] = 0.0f;
  pItem->m_pPlainEntry = nullptr;
  pItem->m_nItemTag = -1;
}

void CActItem::ItemDeactivate(CActBase* pActor) {
  // The effect is stopped before the base deactivation, while the item is still as it was in use.
  // Without a service the stop is skipped, but the item is deactivated all the same.
  if (IActorEffectServices* pEffects = GetActorEffectServices()) {
    pEffects->StopItemEffect(static_cast<CActItem*>(pActor));
  }
  CActBase::BaseDeactivate(pActor);
}

// --- CActWeapon ------------------------------------------------------------------------------

CActWeapon::CActWeapon() { m_pOps = &g_ActWeaponOps; }

void CActWeapon::WeaponReset(CActBase* pActor) {
  CActWeapon* pWeapon = static_cast<CActWeapon*>(pActor);
  CActBase::BaseReset(pWeapon);
  // A weapon has the motion layer but not the CActData one, so the base and motion defaults are
  // written separately rather than through DataReset.
  pWeapon->ResetMotionFields();
  pWeapon->m_fChargeValue = 0.0f;
  pWeapon->m_dwChargeMode = 2;
  pWeapon->m_dwOwnWord = 0;
  pWeapon->m_bOwnFlag = 0;
  pWeapon->m_bModelMode = 0;
  pWeapon->m_pWeaponNode = nullptr;
}

void CActWeapon::WeaponDeactivate(CActBase* pActor) {
  CActWeapon* pWeapon = static_cast<CActWeapon*>(pActor);
  // The node's in-use byte is cleared only while m_bOwnFlag is 0; otherwise the node stays marked.
  // WeaponReset drops the pointer without touching that byte, so a reset alone does not release
  // the node.
  if (pWeapon->m_pWeaponNode != nullptr && pWeapon->m_bOwnFlag == 0) pWeapon->m_pWeaponNode->bInUse = 0;
  CActBase::BaseDeactivate(pWeapon);
}

void CActWeapon::WeaponSetMotionSpeed(CActMotion* pActor, float fSpeed) { pActor->m_fMotionSpeed = fSpeed; }
void CActWeapon::WeaponResetMotionSpeed(CActMotion* pActor) { pActor->m_fMotionSpeed = GetActFrameStep(); }
void CActWeapon::WeaponSetMotionPause(CActMotion* pActor, float fPause) { pActor->m_fMotionPause = fPause; }
void CActWeapon::WeaponClearMotionPause(CActMotion* pActor) { pActor->m_fMotionPause = 0.0f; }

// --- CActHuman and CActPlayer ----------------------------------------------------------------

void CActHuman::HumanReset(CActBase* pActor) { CActData::DataReset(pActor); }

void CActHuman::HumanGetCenterPosition(CActData* pActor, float (&vOut)[4]) {
  // vOut is a reference to an array, so sizeof covers all four floats, not a pointer. The centre
  // is the position itself, with no height added.
  std::memcpy(vOut, pActor->m_vPos, sizeof(vOut));
}

uint32_t CActHuman::HumanGetKind(CActData*) { return 6; }

// Returns the masked bits, not 0 or 1: player 2 alone gives 2. Test the result against zero.
uint32_t CActHuman::HumanIsPlayerControlled(CActData* pActor) {
  return pActor->m_dwActFlags & (kActFlagPlayer1 | kActFlagPlayer2);
}

// Player 1 wins if both bits are set; 2 means no player, matching m_dwPlayerNumber.
uint32_t CActHuman::HumanGetPlayerIndex(CActData* pActor) {
  if ((pActor->m_dwActFlags & kActFlagPlayer1) != 0) return 0;
  if ((pActor->m_dwActFlags & kActFlagPlayer2) != 0) return 1;
  return 2;
}

CActPlayer::CActPlayer() { m_pOps = &g_ActPlayerOps; }

void CActPlayer::PlayerReset(CActBase* pActor) {
  CActPlayer* pPlayer = static_cast<CActPlayer*>(pActor);
  // The view and the character stay with the player binding; the command is cleared.
  CView* pView = pPlayer->m_pCommandView;
  const uint32_t dwPlayer = pPlayer->m_dwPlayerNumber;
  // Must stay between the save above and the restore below: the view and the number are CActData
  // fields, so this layer's defaults could otherwise unbind the player.
  CActData::DataReset(pPlayer);
  pPlayer->m_pCommandView = pView;
  pPlayer->m_dwPlayerNumber = dwPlayer;
  pPlayer->m_dwPlayerFlags = 0;
  pPlayer->m_pPairPartner = nullptr;
  pPlayer->m_adwPairWord[0] = 0;
  pPlayer->m_adwPairWord[1] = 0;
  pPlayer->m_abPairFlag[0] = 0;
  pPlayer->m_abPairFlag[1] = 0;
  pPlayer->m_nHorseIndex = kPlayerHorseNone;
  pPlayer->m_fHorseCallTime = 0.0f;
  pPlayer->m_Clash = S_CLASH_RECORD{};
}

// --- CActHorse -------------------------------------------------------------------------------

CActHorse::CActHorse() { m_pOps = &g_ActHorseOps; }

void CActHorse::HorseReset(CActBase* pActor) {
  CActHorse* pHorse = static_cast<CActHorse*>(pActor);
  CActData::DataReset(pHorse);
  // The horse number and the owners are the actor world's and survive a reset.
  pHorse->m_pRider = nullptr;
  pHorse->m_adwRiderMode[0] = 0;
  pHorse->m_adwRiderMode[1] = 0;
  pHorse->m_apModelRef[0] = nullptr;
  pHorse->m_apModelRef[1] = nullptr;
  pHorse->m_pReins = nullptr;
  pHorse->m_nHorseRow = kHorseRowNone;
  pHorse->m_nStamina = 0;
  pHorse->m_bGrade = 0;
}

// Not the factory's numbering, where the horse is 15 and 12 is the spread bow, so do not feed this
// result to GetActKindOps.
uint32_t CActHorse::HorseGetKind(CActData*) { return 12; }

// --- the kind factory ------------------------------------------------------------------------

const S_ACT_DATA_OPS* GetActKindOps(int32_t nKind) {
  if (nKind >= 0 && nKind <= 6) return &g_ActHumanOps;
  switch (nKind) {
    case kActKindWolf:
      return &g_ActWolfOps;
    case kActKindTiger:
      return &g_ActTigerOps;
    case kActKindCatapult:
      return &g_ActCatapultOps;
    case kActKindBatteringRam:
      return &g_ActBatteringRamOps;
    case kActKindSpreadBow:
      return &g_ActSpreadBowOps;
    case kActKindBallista:
      return &g_ActBallistaOps;
    case kActKindTigerTank:
      return &g_ActTigerTankOps;
    // Kinds 7 and 15 to 17 end here too. Check for null before SetOps, since every dispatched call
    // dereferences the table.
    default:
      return nullptr;
  }
}

// --- the horse's stamina ---------------------------------------------------------------------

void CActHorse::AddCurrentValue(int16_t nValue) {
  // A negative base value wins over the lower bound.
  const int32_t n = std::max<int32_t>(int32_t{m_nCurrentValue} + nValue, 0);
  // The sum is made in 32 bits, so it cannot wrap before the clamp. With base 100 and current 90,
  // adding 20 gives 110 and stores 100; adding -120 gives -30 and stores 0.
  m_nCurrentValue = static_cast<int16_t>(std::min<int32_t>(n, m_nBaseValue));
}

// Copies without a lower bound, so a negative base value is stored as it is.
void CActHorse::ResetCurrentValue() { m_nCurrentValue = m_nBaseValue; }

void CActHorse::ApplyRiderSkillBonus() {
  const bool bBonus = m_pRider != nullptr && m_pRider != this && m_pRider->HasSkill(16);
  const int32_t n = int32_t{m_nBaseValue} + (bBonus ? 5 : 0);
  m_nCurrentValue = static_cast<int16_t>(std::max<int32_t>(std::min<int32_t>(n, m_nBaseValue), 0));
}
