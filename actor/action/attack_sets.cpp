/*
 * Chooses the next attack motion for soldiers, the wolf, the tiger and the siege engines. An
 * update tries its handlers in a fixed order, and the first to return true ends the search. A
 * handler checks its trigger and the motion row's bits, then starts a motion at once or queues one
 * for the chain frame of the current motion. Handlers read the attack orders, so the soldier, wolf
 * and tiger updates clear them only after the handlers have run. A handler that gives up may
 * already have reset the motion queue, so trying one is not free of effects.
 */
#include "actor/action/attack_sets.h"

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/action/ravok_attack.h"
#include "app/core/game_random.h"

// --- the soldier set ---------------------------------------------------------------------

bool CUpdateActionAttack::RunSoldierSet() {
  bool bActed = false;
  // Row bit 18 shuts out the whole unmounted list. In both lists power comes before normal, so
  // power wins when both commands are present.
  if (HasRowBit(18)) {
    bActed = TrySoldierMountedPower() || TrySoldierMountedNormal();
  } else {
    bActed = TrySoldierHeldShot() || TrySoldierPowerAttack() || TrySoldierNormalAttack() || TryCommand4Attack() ||
             TryGuardCancel() || TryDodge();
  }
  // Orders are good for one call, used or not.
  ClearOrders();
  // When nothing acted the buffered flags stay, so a later call can still use them.
  if (bActed) ClearBufferedFlags();
  return bActed;
}

bool CUpdateActionAttack::TrySoldierHeldShot() {
  // A stance held long enough shoots by itself.
  if (!HasRowBit(0) || !HasRowBit(36) || m_pActor->m_fChainTimer <= 60.0f) return false;
  return StartLayeredAttack(false);
}

bool CUpdateActionAttack::TrySoldierNormalAttack() {
  if (!HasCommand(0) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  // The order of these tests decides when several bits are set: a row with bits 14 and 12 gets the
  // air attack, not 352.
  if (HasRowBit(36)) return StartLayeredAttack(false);
  if (HasRowBit(14)) return StartAirNormalAttack();
  if (HasRowBit(13)) return false;
  if (HasRowBit(12)) return StartMotionNow(352);
  if (InMotion5Context()) return StartMotionNow(349);
  return StartMotionNow(RandomPercent(50) ? 320 : 321);
}

bool CUpdateActionAttack::TrySoldierPowerAttack() {
  if (!HasCommand(1) || !HasRowBit(0)) return false;
  // Runs before the queue reset, so a queued motion survives. Returning true without starting a
  // motion keeps the normal attack from being tried in the same call.
  if (HasRowBit(36)) {
    m_pActor->m_dwActFlags |= kAttackFlagHold;
    m_pActor->m_fChainTimer = 0.0f;
    return true;
  }
  ResetMotionQueue();
  if (HasRowBit(14)) return StartAirPowerAttack();
  if (HasRowBit(13)) return StartSoldierOrderedAttack();
  if (HasRowBit(12)) return false;
  if (InMotion5Context()) return false;
  const bool bVariant = HasVariantOrder();
  if (HasOrder(1)) {
    const int32_t nMotion = m_pActor->m_nMotion;
    if (nMotion == 323 || nMotion == 324) {
      bool bAhead = false;
      const float fChain = GetChainFrame(&bAhead);
      if (bAhead) {
        // In 323 the follow-up is 324, from its entry frame once 323 reaches fChain; in 324 it is
        // 323 again.
        const int32_t nNext = nMotion == 323 ? 324 : 323;
        Queue(nNext, 0.0f, fChain, GetEntryFrame(nNext), 1);
        return true;
      }
      // Past the chain frame the alternation ends; the other orders may still act.
    } else {
      // 322 is outside the alternating pair, so order 1 during 322 starts a motion at once instead
      // of chaining.
      return StartMotionNow(bVariant ? 322 : 323);
    }
  }
  if (HasOrder(2)) return StartMotionNow(bVariant ? 325 : 326);
  if (HasOrder(0)) return StartMotionNow(329);
  return false;
}

bool CUpdateActionAttack::StartSoldierOrderedAttack() {
  if (HasOrder(3)) return StartMotionNow(327);
  if (HasOrder(4)) return StartMotionNow(HasVariantOrder() ? 330 : 331);
  return false;
}

bool CUpdateActionAttack::TrySoldierMountedNormal() {
  if (!HasCommand(0) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  return StartMotionNow(DrawRandom() % 100 < 50 ? 385 : 386);
}

bool CUpdateActionAttack::TrySoldierMountedPower() {
  if (!HasCommand(1) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  // The queue is already reset here, so a power command without order 1 still drops what was
  // queued.
  if (!HasOrder(1)) return false;
  const bool bVariant = HasVariantOrder();
  StartMotionNow(bVariant ? 387 : 388);
  m_pActor->m_dwActFlags |= kAttackFlagRideStance;
  // Only the variant moves the horse: 147 is queued at the horse's current frame, so it starts
  // along with the rider's 387. With 388 the horse keeps its own motion.
  if (bVariant) {
    if (CActHorse* pHorse = m_pActor->m_pMount) {
      pHorse->QueueMotion(147, 0.0f, pHorse->m_fMotionFrame, 0.0f, 1);
      pHorse->m_dwActFlags |= kAttackFlagRideStance;
    }
  }
  return true;
}

// --- wolf ----------------------------------------------------------------------------------

bool CUpdateWolfActionAttack::Update(bool* pbRunNormalStage) {
  *pbRunNormalStage = false;
  const bool bActed = WolfPowerAttack() || WolfNormalAttack();
  if (bActed) ClearBufferedFlags();
  ClearOrders();
  return bActed;
}

bool CUpdateWolfActionAttack::WolfNormalAttack() {
  if (!HasCommand(0) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  if (HasRowBit(14)) return false;
  return StartMotionNow(InMotion5Context() ? 349 : 320);
}

bool CUpdateWolfActionAttack::WolfPowerAttack() {
  if (!HasCommand(1) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  // The air attack needs no order; on the ground a power command without order 1 or 0 does nothing
  // more.
  if (HasRowBit(14)) return StartAirPowerAttack();
  if (HasOrder(1)) return StartMotionNow(HasVariantOrder() ? 322 : 323);
  if (HasOrder(0)) return StartMotionNow(329);
  return false;
}

// --- tiger ---------------------------------------------------------------------------------

bool CUpdateTigerActionAttack::Update(bool* pbRunNormalStage) {
  // Tried before the tiger's own attacks; success skips both of them and is also what asks for the
  // normal stage.
  const bool bRavok = TryRavokAttack(m_pActor, false);
  *pbRunNormalStage = bRavok;
  const bool bActed = bRavok || TigerPowerAttack() || TigerNormalAttack();
  if (bActed) ClearBufferedFlags();
  ClearOrders();
  return bActed;
}

bool CUpdateTigerActionAttack::TigerNormalAttack() {
  if (!(HasCommand(0) || HasFlag(kAttackFlagBufNormal)) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  if (InMotion5Context()) return StartMotionNow(349);
  if (!HasRowBit(21)) return StartMotionNow(320);
  if (!HasAttackRowBit(24)) return false;
  const int32_t nMotion = m_pActor->m_nMotion;
  if (HasAttackRowBit(4)) {
    // The cycle is 320, 321, 322, 321 and so on; from a motion outside it the next is 320.
    int32_t nNext = 320;
    if (nMotion == 320 || nMotion == 322) {
      nNext = 321;
    } else if (nMotion == 321) {
      nNext = 322;
    }
    // A press that cannot chain yet is kept as a flag, which the test at the top accepts in place
    // of a command on a later call.
    if (BufferIfNoChainFrame(kAttackFlagBufNormal)) return false;
    bool bAhead = false;
    const float fChain = GetChainFrame(&bAhead);
    if (bAhead) Queue(nNext, 0.0f, fChain, 0.0f, 1);
    return false;
  }
  if (BufferIfNoChainFrame(kAttackFlagBufNormal)) return false;
  Queue(321, -1.0f, GetChainFrame(nullptr), GetEntryFrame(321), 1);
  return false;
}

bool CUpdateTigerActionAttack::TigerPowerAttack() {
  if (!IsPowerPressed() || !HasRowBit(0)) return false;
  ResetMotionQueue();
  if (InMotion5Context()) return StartMotionNow(350);
  if (!HasRowBit(21)) return StartMotionNow(323);
  if (!HasAttackRowBit(24)) return false;
  if (BufferIfNoChainFrame(kAttackFlagBufPower)) return false;
  Queue(323, -1.0f, GetChainFrame(nullptr), GetEntryFrame(323), 1);
  // Must be true: otherwise TigerNormalAttack could run next and its queue reset would drop the
  // 323 just queued.
  return true;
}

// --- moving siege engines --------------------------------------------------------------------

bool CUpdateTigerTankActionAttack::Update(bool* pbRunNormalStage) {
  const bool bRavok = TryRavokAttack(m_pActor, false);
  *pbRunNormalStage = bRavok;
  return bRavok || ArmsPowerAttack() || ArmsNormalAttack();
}

bool CUpdateTigerTankActionAttack::ArmsNormalAttack() {
  if (!HasCommand(0) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  return StartMotionNow(InMotion5Context() ? 349 : 320);
}

bool CUpdateTigerTankActionAttack::ArmsPowerAttack() {
  if (!HasCommand(1) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  return StartMotionNow(InMotion5Context() ? 350 : 321);
}

// --- firing siege engines --------------------------------------------------------------------

bool CUpdateFireArmsActionAttack::Update(bool* pbRunNormalStage) {
  *pbRunNormalStage = false;
  if (!HasCommand(0) || !HasRowBit(0)) return false;
  ResetMotionQueue();
  // The queue is reset even when row bit 36 is missing and no shot follows.
  return HasRowBit(36) && StartLayeredAttack(false);
}
