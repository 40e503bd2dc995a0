/*
 * Takes one actor through one frame, using a short-lived updater whose only member is the actor
 * pointer. PreUpdate settles the command bits, Update ages timers and drops flags the current
 * motion no longer supports, and Step lets the kind's attack or normal strategy decide. The last
 * three passes read the motion and attack rows again by m_nMotion, because the rows Update looked
 * up are local to it. Everything that must survive to the next frame is therefore written to the
 * actor. The commands have to be final before Update, and the motion speed before the cue pass
 * that uses it.
 */
#include "actor/action/act_update_action.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_ai_services.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/action/attack_sets.h"
#include "actor/action/linked_attacks.h"
#include "actor/action/ravok_attack.h"
#include "actor/action/update_action_normal.h"
#include "actor/action/update_arms_normal.h"
#include "actor/action/update_horse_normal.h"
#include "app/input/input_system.h"
#include "app/save/game_data.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_hud_services.h"
#include "battle/services/battle_sound_services.h"

namespace {

// Starts with null entries from the struct's defaults, so each call site tests its pointer first.
S_ACT_UPDATE_HOOKS g_UpdateHooks;

// Actor flag bits the update keeps.
constexpr uint32_t kUpdFlagGuard = 1u << 2;
// A horse copies this bit from its rider, see step 14 of Update.
constexpr uint32_t kUpdFlagMarked = 1u << 3;
constexpr uint32_t kUpdFlagLinkA = 1u << 4;
constexpr uint32_t kUpdFlagLinkB = 1u << 5;
// Both bits last only while the attack row has bit 15.
constexpr uint32_t kUpdFlagRow15A = 1u << 11;
constexpr uint32_t kUpdFlagRow15B = 1u << 12;
// While this is set, PreUpdate replaces the actor's commands with command 33 alone.
constexpr uint32_t kUpdFlagHold = 1u << 19;
constexpr uint32_t kUpdFlagRavokA = 1u << 20;
constexpr uint32_t kUpdFlagRavokB = 1u << 21;
// Bleed, daze and crumple are handled in one else-if chain, so in a frame with several set only
// the first is stepped.
constexpr uint32_t kUpdFlagBleed = 1u << 22;
constexpr uint32_t kUpdFlagDazed = 1u << 23;
constexpr uint32_t kUpdFlagCrumple = 1u << 24;
constexpr uint32_t kUpdFlagStrongDot = 1u << 25;
constexpr uint32_t kUpdFlagRideStance = 1u << 27;

// Command bits 0 to 5: the buttons that count as struggling.
constexpr uint32_t kUpdStruggleButtons = 0x3fu;
// Slot of m_anCounter for the struggle count. Slots 0 and 1 are the ones handed to a mount.
constexpr uint32_t kUpdStruggleIndex = 2;
// Counted in frames with a struggle bit set, not in separate presses.
constexpr int16_t kUpdStruggleEnd = 20;
constexpr float kUpdMotion5Max = 9999.0f;
constexpr float kUpdTurnStep = 0.0872664600610733f;  // 5 degrees per frame
// A stored m_fSpareDistance below this lets an attack turn toward m_fSpare1; writing this value
// switches that off.
constexpr float kUpdNoHitDist = 250.0f;
constexpr float kUpdBlinkCycle = 680.0f;
constexpr float kUpdBlinkMoments[] = {1.0f, 207.0f, 337.0f, 583.0f, 595.0f};

// dwBit is a bit number over both words, not a mask: 17 lies in the first word, 36 is bit 4 of the
// second.
bool UpdTestFlags(const uint32_t (&adwFlags)[2], uint32_t dwBit) { return TestRowBit(adwFlags, dwBit); }

const S_MOTION_ROW* UpdMotionRow(const CActData* pActor) { return GetActMotionRow(pActor, pActor->m_nMotion); }
const S_ATTACK_ROW* UpdAttackRow(const CActData* pActor) { return GetActAttackRow(pActor, pActor->m_nMotion); }

// A motion without a row answers false, the same as a row with the bit clear.
bool UpdMotionBit(const CActData* pActor, uint32_t dwBit) {
  const S_MOTION_ROW* pRow = UpdMotionRow(pActor);
  return pRow != nullptr && UpdTestFlags(pRow->adwFlags, dwBit);
}

bool UpdCommandBit(const CActData* pActor, uint32_t dwBit) {
  return TestRowBit(pActor->m_adwStateFlags, dwBit);
}
bool UpdStruggling(const CActData* pActor) { return (pActor->m_adwStateFlags[0] & kUpdStruggleButtons) != 0; }
// Stops at INT16_MAX, since a wrap to a negative count would put it back below kUpdStruggleEnd.
void UpdAddStruggle(CActData* pActor) {
  int16_t& nCount = pActor->m_anCounter[kUpdStruggleIndex];
  if (nCount < INT16_MAX) ++nCount;
}

bool UpdInRange(int32_t n, int32_t nLow, int32_t nHigh) { return n >= nLow && n <= nHigh; }

// Needs the model entry, its node matrices and the flag for completed nodes. Callers hold effects
// back until all three are there.
bool UpdIsDrawn(const CActData* pActor) {
  const CModelObj* pEntry = pActor->m_pModelObj;
  return pEntry != nullptr && pEntry->m_Model.pNodeMatrices != nullptr && (pEntry->m_wFlags & kEntryNodesComplete) != 0;
}

// A horse answers 1 while a player rides it and 2 otherwise; every other kind answers 0
// for no player.
bool UpdIsPlayer(CActData* pActor) {
  const uint32_t dwControl = pActor->IsPlayerControlled();
  return pActor->m_nActKind == kActKindHorse ? dwControl == 1 : dwControl != 0;
}

// Counts a timer pair down: value running while above 0, frames left falling by the
// step; both 0 once the frames run out.
void UpdStepTimer(S_ACT_EFFECT_TIMER& timer, float fStep) {
  // The pair is cleared by the step that takes fValue below 0, not the one that reaches it: {600,
  // 600} at a step of 1 stands at 0 after 600 steps and clears on the 601st.
  if (timer.fTime <= 0.0f) return;
  timer.fValue -= fStep;
  if (timer.fValue < 0.0f) timer = {0.0f, 0.0f};
}

// Clamps at 0, so a test for "<= 0" sees the end in the same frame. A timer already at or below 0
// is left untouched.
void UpdCountDown(float& fTimer, float fStep) {
  if (fTimer > 0.0f) fTimer = std::max(fTimer - fStep, 0.0f);
}

// Damage over time: d x 1.5 with the stronger flag, x 0.25 in a power mode; never the
// last point of life.
void UpdApplyDot(CActData* pActor, float fPerFrame, float fStep) {
  // The factors combine. Bleeding at 0.25 and a step of 1 costs 0.25 life, 0.375 with the stronger
  // flag, and 0.09375 with a power mode as well.
  float fDamage = fStep * fPerFrame;
  if ((pActor->m_dwActFlags & kUpdFlagStrongDot) != 0) fDamage *= 1.5f;
  if (pActor->m_cPowerMode != 0) fDamage *= 0.25f;
  pActor->ApplyLifeDamage(-fDamage, true);
}

// Runs the kind's normal strategy: the whole of it, or its first stage alone on a
// freshly reset strategy.
template <class T>
void UpdRunStrategy(CActData* pActor, bool bStage1Only) {
  T normal(pActor);
  if (bStage1Only) {
    normal.Reset();
    normal.DecideStage1();
  } else {
    normal.Run();
  }
}

void UpdRunKindNormal(CActData* pActor, EActUpdateKind eKind, bool bStage1Only) {
  switch (eKind) {
    case EActUpdateKind::Human:
      UpdRunStrategy<CUpdateHumanActionNormal>(pActor, bStage1Only);
      break;
    case EActUpdateKind::Wolf:
    // Wolf and tiger share one normal strategy and differ only in their attack strategies.
    case EActUpdateKind::Tiger:
      UpdRunStrategy<CUpdateActionNormal>(pActor, bStage1Only);
      break;
    case EActUpdateKind::MoveArms:
      UpdRunStrategy<CUpdateMoveArmsActionNormal>(pActor, bStage1Only);
      break;
    case EActUpdateKind::FireArms:
      UpdRunStrategy<CUpdateFireArmsActionNormal>(pActor, bStage1Only);
      break;
    // Nothing to do here, because CUpdateHorseAction::Step calls RunHorseNormal itself.
    case EActUpdateKind::Horse:
      break;
  }
}

void UpdRunNormalStage1(CActData* pActor, EActUpdateKind eKind) { UpdRunKindNormal(pActor, eKind, true); }
void UpdRunNormal(CActData* pActor, EActUpdateKind eKind) { UpdRunKindNormal(pActor, eKind, false); }

// The kind's attack strategy: true when it took the frame.
bool UpdRunAttack(CActData* pActor, EActUpdateKind eKind, bool* pbRunStage1) {
  // The strategy object lives only for this call. pbRunStage1 matters to StepWithAttack only when
  // the answer is true.
  switch (eKind) {
    case EActUpdateKind::Human: {
      CUpdateActionAttack attack(pActor);
      return attack.Update(pbRunStage1);
    }
    case EActUpdateKind::Wolf: {
      CUpdateWolfActionAttack attack(pActor);
      return attack.Update(pbRunStage1);
    }
    case EActUpdateKind::Tiger: {
      CUpdateTigerActionAttack attack(pActor);
      return attack.Update(pbRunStage1);
    }
    case EActUpdateKind::FireArms: {
      CUpdateFireArmsActionAttack attack(pActor);
      return attack.Update(pbRunStage1);
    }
    // Move-arms and horses have no entry: the first tries its attacks in its own Step, the second
    // goes straight to its normal strategy.
    default:
      return false;
  }
}

bool UpdFrameAtEnd(const CActData* pActor) { return pActor->m_fMotionFrame >= pActor->m_fMotionEnd; }

// Without unit data there are no rows to decide from.
bool UpdCanDecide(const CActData* pActor) { return pActor->GetUnitData() != nullptr; }

}  // namespace

S_ACT_UPDATE_HOOKS& GetActUpdateHooks() { return g_UpdateHooks; }

// Runs before Update, so the guard and struggle tests there see the commands as rewritten here.
// The three command cases exclude each other: a held actor passes nothing on to its mount in that
// frame.
void CUpdateAction::PreUpdate() {
  CActData* a = m_pActor;
  // Commands.
  if ((a->m_dwActFlags & kUpdFlagHold) != 0) {
    // With the first word at 0, a held actor can neither struggle (bits 0 to 5), ask for a tactic
    // (bit 7) nor keep its guard (bit 24).
    a->m_adwStateFlags[0] = 0;
    a->m_adwStateFlags[1] = 1u << (33 - 32);
  } else if (a->m_nActKind == kActKindTigerTank) {
    a->m_adwStateFlags[0] &= ~(1u << 18);
  } else if (a->m_pMount != nullptr) {
    CActHorse* pHorse = a->m_pMount;
    // In a motion with row bit 33 the rider does not steer. The mount's commands are wiped rather
    // than left, or it would go on obeying the last ones; kActTwoPi as the yaw means no direction
    // is given.
    if (UpdMotionBit(a, 33)) {
      pHorse->m_adwStateFlags[0] = 0;
      pHorse->m_adwStateFlags[1] = 0;
      pHorse->m_fPresetYaw = kActTwoPi;
      for (int16_t& n : pHorse->m_anCounter) n = 0;
    } else {
      pHorse->m_adwStateFlags[0] = a->m_adwStateFlags[0];
      pHorse->m_adwStateFlags[1] = a->m_adwStateFlags[1];
      pHorse->m_fPresetYaw = a->m_fPresetYaw;
      // Only counters 0 and 1 are handed over; slot 2 stays the horse's own struggle count.
      pHorse->m_anCounter[0] = a->m_anCounter[0];
      pHorse->m_anCounter[1] = a->m_anCounter[1];
    }
  }

  // Tactic request.
  const S_ACT_EFFECT_TIMER& special = a->m_aEffectTimer[kEffectTimerSpecial];
  // The special timer is read before Update steps it, so a request is first accepted in the frame
  // after the one in which the timer ran out.
  if (special.fTime <= 0.0f && a->m_nSpecialMode < 5 && UpdCommandBit(a, 7) && g_UpdateHooks.pfnStartTactic != nullptr) {
    g_UpdateHooks.pfnStartTactic(a);
  }

  if (!UpdIsPlayer(a)) return;

  // Special-mode effects.
  if ((a->m_bAttackFlags & (1u << 6)) != 0 && UpdIsDrawn(a)) {
    if (IActorEffectServices* pEffects = GetActorEffectServices()) pEffects->StartSpecialModeEffects(a, false);
    a->m_bAttackFlags = static_cast<uint8_t>(a->m_bAttackFlags & ~(1u << 6));
  }

  // Horse call: only the players' actors carry a horse of their own.
  if (a->GetOps() != &g_ActPlayerOps) return;
  CActPlayer* pPlayer = static_cast<CActPlayer*>(a);
  const uint32_t dwPlayer = (a->m_dwActFlags & kActFlagPlayer1) != 0 ? 0 : 1;
  if ((GetInputRecord(dwPlayer).pressed & InputBit(10)) == 0) return;
  if (pPlayer->m_nHorseIndex == kPlayerHorseNone) return;
  // Horse index n belongs to officer number 150 + n, so index 3 is matched by a mount numbered
  // 153. Already sitting on that horse, the player has nothing to call.
  if (a->m_pMount != nullptr && a->m_pMount->m_nOfficer - 150 == pPlayer->m_nHorseIndex) return;
  // The cast through uint16_t keeps a negative number from being sign-extended: -1 becomes 65535,
  // not 4294967295.
  if (IActorAiServices* pAi = GetActorAiServices()) pAi->SetHorseOwner(pPlayer->m_nHorseIndex, static_cast<uint32_t>(static_cast<uint16_t>(a->m_nOfficer)));
  // The limit applies to the sound alone; the owner above is set on every accepted press.
  if (pPlayer->m_fHorseCallTime >= 120.0f) {
    PlaySEAt(257, a->m_vPos, nullptr, 1.0f, 0.0f, 0);
    pPlayer->m_fHorseCallTime = 0.0f;
  }
}

// From step 3 on, motion tests use the row pointers and nMotion fetched once after the timers, so
// all of them judge the same motion.
void CUpdateAction::Update() {
  CActData* a = m_pActor;
  const float s = GetActFrameStep();

  // 1, 2: the timed values and the special mode.
  for (uint32_t i = 0; i < kEffectTimerSpecial; ++i) UpdStepTimer(a->m_aEffectTimer[i], s);
  S_ACT_EFFECT_TIMER& special = a->m_aEffectTimer[kEffectTimerSpecial];
  if (special.fTime > 0.0f) {
    UpdStepTimer(special, s);
    // True only in the frame that cleared the timer, so the level drops once per special mode.
    if (special.fTime <= 0.0f) {
      // One level is taken and the result kept within 0 and m_cLevelMax: 3 of 3 becomes 2, 0 stays
      // 0, and 5 with a maximum of 3 becomes 3.
      const int32_t nStock = std::min<int32_t>(std::max<int32_t>(a->m_cLevel - 1, 0), a->m_cLevelMax);
      a->m_cLevel = static_cast<int8_t>(std::max<int32_t>(nStock, 0));
    }
  }

  const S_MOTION_ROW* pRow = UpdMotionRow(a);
  const S_ATTACK_ROW* pAttack = UpdAttackRow(a);
  auto rowBit = [pRow](uint32_t n) { return pRow != nullptr && UpdTestFlags(pRow->adwFlags, n); };
  auto attackBit = [pAttack](uint32_t n) { return pAttack != nullptr && UpdTestFlags(pAttack->adwFlags, n); };
  const int32_t nMotion = a->m_nMotion;

  // 3: guard kept only while commanded in a guarding motion.
  if (!(UpdCommandBit(a, 24) && (rowBit(3) || rowBit(13)))) a->m_dwActFlags &= ~kUpdFlagGuard;
  // 4: the attack-row bit 15 states.
  if ((a->m_dwActFlags & (kUpdFlagRow15A | kUpdFlagRow15B)) != 0 && !attackBit(15)) {
    a->m_dwActFlags &= ~(kUpdFlagRow15A | kUpdFlagRow15B);
  }
  // 5: held ride stance.
  bool bRideStance = false;
  // A horse follows its rider's flag as the rider's own update last left it; other kinds judge by
  // their motion.
  if (a->m_nActKind == kActKindHorse) {
    const CActData* pRider = static_cast<CActHorse*>(a)->m_pRider;
    bRideStance = pRider != nullptr && (pRider->m_dwActFlags & kUpdFlagRideStance) != 0;
  } else {
    // Motion 388 counts only while a direction is commanded.
    bRideStance = nMotion == 387 || (nMotion == 388 && a->m_fPresetYaw != kActTwoPi);
  }
  a->m_dwActFlags = bRideStance ? (a->m_dwActFlags | kUpdFlagRideStance) : (a->m_dwActFlags & ~kUpdFlagRideStance);
  // 6: the layered motion.
  if (!rowBit(36)) a->ClearSubMotion();
  // 7: struggle counter.
  if (UpdStruggling(a) && UpdInRange(nMotion, 303, 307)) UpdAddStruggle(a);
  if (nMotion == 117) {
    a->m_fChainTimer += s;
    if (UpdStruggling(a)) UpdAddStruggle(a);
  }
  // Struggling against a linked wolf counts in whatever motion the actor is.
  if ((a->m_dwActFlags & kUpdFlagLinkB) != 0 && a->m_pParent != nullptr && a->m_pParent->m_nActKind == kActKindWolf &&
      UpdStruggling(a)) {
    UpdAddStruggle(a);
  }
  // 8: finisher count.
  const bool bFinisher = attackBit(12);
  // The count survives on a row with bits 12 and 4, or with bit 5 and no bit 12. Bit 12 alone
  // resets it, and so does having no attack row.
  if (!((bFinisher && attackBit(4)) || (!bFinisher && attackBit(5)))) a->m_nFinisherCount = 0;
  // 9: motion 5.
  if (nMotion == 5) {
    const float fBefore = a->m_fMotion5Time;
    a->m_fMotion5Time = std::min(a->m_fMotion5Time + s, kUpdMotion5Max);
    // Catches the crossing of 60 by looking one motion speed ahead. At speed 2 and step 1 both 59
    // and 60 pass the test, so HasActionEffect is asked to prevent a second start.
    if (UpdIsPlayer(a) && UpdIsDrawn(a) && fBefore <= 60.0f && fBefore + a->m_fMotionSpeed > 60.0f) {
      if (IActorEffectServices* pEffects = GetActorEffectServices()) {
        if (!pEffects->HasActionEffect(a, 28)) pEffects->StartActionEffect(a, 28);
      }
    }
    S_ACT_EFFECT_TIMER& speedUp = a->m_aEffectTimer[kEffectTimerSpeedUp];
    // After 180 frames in motion 5 skill 8 grants 600 frames of speed-up, or 750 with skill 11.
    // The time is not reset, so staying in the motion grants it again once the timer has run out.
    if (a->HasSkill(8) && a->m_fMotion5Time > 180.0f && speedUp.fTime <= 0.0f) {
      const bool bLonger = a->HasSkill(11);
      const float fLength = bLonger ? 750.0f : 600.0f;
      speedUp = {fLength, fLength};
      PushHudPopup(static_cast<uint32_t>(static_cast<uint16_t>(a->m_nOfficer)), 18, bLonger ? 1u : 0u);
    }
  } else {
    // Leaving motion 5 for a single frame restarts both the 60 and the 180 frame waits.
    a->m_fMotion5Time = 0.0f;
  }
  // 10: hold state.
  if (rowBit(21) || rowBit(36)) {
    a->m_fChainTimer += s;
  } else {
    // PreUpdate has already run, so the actor's real commands get through from the next frame on.
    a->m_dwActFlags &= ~kUpdFlagHold;
    a->m_fChainTimer = 0.0f;
  }
  // 11: Ravok gauge refill.
  if (!attackBit(13) && a->m_fRavokGauge < a->m_fRavokGaugeMax) {
    bool bFull = false;
    // The rates do not add up. Life below 101 gives a sixth of a point per frame, 6 frames a point
    // at step 1, whether or not skill 70 is there; above that the skill alone gives one point in
    // 18 frames.
    if (a->m_Life.m_fLife < 101.0f) {
      bFull = a->AddGaugeValue(s * 0.1666666716337204f);
    } else if (a->HasSkill(70)) {
      bFull = a->AddGaugeValue(s * 0.055555559694767f);
    }
    if (bFull && (nMotion == 130 || nMotion == 133)) a->SetVibration(60, 40, 200);
  }
  // 12: Ravok-motion states.
  if ((a->m_dwActFlags & kUpdFlagRavokA) != 0) {
    // If both bits are set, this one goes first and the other is looked at a frame later.
    if (!attackBit(13)) a->m_dwActFlags &= ~kUpdFlagRavokA;
  } else if ((a->m_dwActFlags & kUpdFlagRavokB) != 0) {
    if (!attackBit(13)) a->m_dwActFlags &= ~kUpdFlagRavokB;
  }
  // 13: damage over time and daze.
  if ((a->m_dwActFlags & kUpdFlagBleed) != 0) {
    UpdApplyDot(a, 0.25f, s);
    // Bleeding goes on only in a row with bit 22 and without daze. The strength bit is dropped
    // with it, so the next damage over time does not inherit the factor of 1.5.
    if (!(rowBit(22) && (a->m_dwActFlags & kUpdFlagDazed) == 0)) a->m_dwActFlags &= ~(kUpdFlagBleed | kUpdFlagStrongDot);
  } else if ((a->m_dwActFlags & kUpdFlagDazed) != 0) {
    a->m_fDizzyTimer = std::max(a->m_fDizzyTimer - s, 0.0f);
    if (UpdStruggling(a)) UpdAddStruggle(a);
    // Three ways out: the time is up, 20 struggle frames were counted, or the motion left 104 to
    // 107. The count is zeroed so that the next daze needs the full 20 again.
    if (a->m_fDizzyTimer <= 0.0f || a->m_anCounter[kUpdStruggleIndex] >= kUpdStruggleEnd ||
        !UpdInRange(nMotion, 104, 107)) {
      a->m_dwActFlags &= ~kUpdFlagDazed;
      a->ClearMotionPause();
      a->m_anCounter[kUpdStruggleIndex] = 0;
      a->m_fDizzyTimer = 0.0f;
    }
  } else if ((a->m_dwActFlags & kUpdFlagCrumple) != 0) {
    // About a sixth of a point per frame, applied before the motion test, so the frame that ends
    // the state still costs life.
    UpdApplyDot(a, 0.16666699945926666f, s);
    if (nMotion != 116 && nMotion != 117) a->m_dwActFlags &= ~(kUpdFlagCrumple | kUpdFlagStrongDot);
  }
  // 14: countdowns; the mark is decided only in frames that begin with its timer out.
  const bool bMarkOut = a->m_fMarkTimer <= 0.0f;
  UpdCountDown(a->m_fFrenzyTimer, s);
  UpdCountDown(a->m_fSlowTimer, s);
  UpdCountDown(a->m_fMarkTimer, s);
  // With 1 left and a step of 1 the timer reaches 0 in this frame but bMarkOut is still false, so
  // the mark goes one frame later. Then only a horse can keep it, by way of its rider.
  if (bMarkOut) {
    bool bMarked = false;
    if (a->m_nActKind == kActKindHorse) {
      const CActData* pRider = static_cast<CActHorse*>(a)->m_pRider;
      bMarked = pRider != nullptr && (pRider->m_dwActFlags & kUpdFlagMarked) != 0;
    }
    a->m_dwActFlags = bMarked ? (a->m_dwActFlags | kUpdFlagMarked) : (a->m_dwActFlags & ~kUpdFlagMarked);
  }
  // 15: links of one side are let go; a halted battle ends every clash.
  if (CActData* pPartner = a->m_pParent) {
    // Partners found on the same side are released from both ends, so neither actor keeps a link
    // to the other.
    if (pPartner->GetSide(1) == a->GetSide(0)) {
      ReleaseLink(a, true);
      ReleaseLink(pPartner, true);
      EndClash(a, false);
    }
    if (IsActBattleRunning() && GetGameModeState().TestFlags(kGameModeFlagHaltAll)) EndClash(a, false);
  }
  // 16.
  StepBlink(this);
}

// At the motion's end only the first normal stage runs and no attack is tried. Before that the
// attack strategy goes first: if it refuses, the whole normal strategy runs; if it takes the
// frame, the first stage follows only on request.
void CUpdateAction::StepWithAttack(EActUpdateKind eKind) {
  CActData* a = m_pActor;
  if (!UpdCanDecide(a)) return;
  if (UpdFrameAtEnd(a)) {
    UpdRunNormalStage1(a, eKind);
    return;
  }
  bool bRunStage1 = false;
  const bool bTook = UpdRunAttack(a, eKind, &bRunStage1);
  if (!bTook) {
    UpdRunNormal(a, eKind);
  } else if (bRunStage1) {
    UpdRunNormalStage1(a, eKind);
  }
}

void CUpdateMoveArmsAction::Step() {
  CActData* a = m_pActor;
  if (!UpdCanDecide(a)) return;
  if (UpdFrameAtEnd(a)) {
    UpdRunNormalStage1(a, EActUpdateKind::MoveArms);
    return;
  }
  // The Ravok attack has first call on the frame and is followed by the first normal stage,
  // whereas the two attacks below end the step outright.
  if (TryRavokAttack(a, false)) {
    UpdRunNormalStage1(a, EActUpdateKind::MoveArms);
    return;
  }
  CUpdateTigerTankActionAttack attack(a);
  // The normal attack is tried only when the power attack refused.
  if (attack.ArmsPowerAttack() || attack.ArmsNormalAttack()) return;
  UpdRunNormal(a, EActUpdateKind::MoveArms);
}

void CUpdateHorseAction::Step() {
  // At its motion's end a horse decides nothing here.
  if (!UpdCanDecide(m_pActor) || UpdFrameAtEnd(m_pActor)) return;
  RunHorseNormal(static_cast<CActHorse*>(m_pActor));
}

void CUpdateHorseAction::Update() {
  CUpdateAction::Update();
  CActHorse* pHorse = static_cast<CActHorse*>(m_pActor);
  // Runs until it is below 0 and then stands still. At exactly 0 the bonus is still held back, so
  // with a step of 1 a timer of 0 drops to -1 and the bonus is applied.
  if (pHorse->m_fBonusHoldTimer >= 0.0f) pHorse->m_fBonusHoldTimer -= GetActFrameStep();
  // The hold also needs row bit 45; in other motions the rider's bonus is applied whatever the
  // timer says.
  if (pHorse->m_fBonusHoldTimer >= 0.0f && UpdMotionBit(pHorse, 45)) return;
  pHorse->ApplyRiderSkillBonus();
}

// Only sets the target yaw and the frames allowed for it; nothing is rotated here. Linked actors
// and rows without a hit entry keep the values they had.
void TurnDuringAttackMotion(CUpdateAction* pUpdate) {
  CActData* a = pUpdate->m_pActor;
  if ((a->m_dwActFlags & (kUpdFlagLinkA | kUpdFlagLinkB)) != 0) return;
  const S_ATTACK_ROW* pAttack = UpdAttackRow(a);
  if (pAttack == nullptr) return;
  bool bAny = false;
  float fLast = 0.0f;
  for (const S_HIT_ENTRY& entry : pAttack->aHit) {
    if (!IsHitEntryPresent(entry)) continue;
    const float fEnd = GetHitEntryEndFrame(entry);
    // The first present entry seeds the maximum, so the starting 0 cannot win over a real end
    // frame.
    fLast = bAny ? std::max(fLast, fEnd) : fEnd;
    bAny = true;
  }
  if (!bAny) return;
  // With hits ending at frames 12 and 20 the attack is live up to and including frame 20.
  const bool bLive = fLast >= a->m_fMotionFrame;
  auto bit = [pAttack](uint32_t n) { return UpdTestFlags(pAttack->adwFlags, n); };

  bool bSteer = false;
  // Bit 34 allows steering after the last hit too. Then bit 13 forces it, bit 30 forbids it, and
  // otherwise a commanded direction is needed.
  if (bit(34) || bLive) {
    if (bit(13)) {
      bSteer = true;
    } else if (bit(30)) {
      bSteer = false;
    } else {
      bSteer = a->m_fPresetYaw != kActTwoPi;
    }
  }
  float fTarget = 0.0f;
  if (bSteer) {
    // Steering by hand gives up the stored aim, so later frames do not swing back to m_fSpare1
    // unless a nearer distance is stored again.
    a->m_fSpareDistance = kUpdNoHitDist;
    fTarget = a->m_fPresetYaw;
  } else if (bLive && !bit(36) && a->m_fSpareDistance < kUpdNoHitDist) {
    fTarget = a->m_fSpare1;
  } else {
    fTarget = a->m_fYaw;
  }
  // Bit 13 steers even without a commanded direction. The yaw then holds the mark for none, which
  // must not be used as an angle.
  if (fTarget == kActTwoPi) {
    a->m_fTurnYawTarget = 0.0f;
    a->m_fTurnYawTime = 0.0f;
    return;
  }
  const float fDelta = WrapActAngle(fTarget - a->m_fYaw);
  a->m_fTurnYawTarget = WrapActAngle(fTarget);
  // A quarter turn of 1.5708 takes 18 steps of 5 degrees, plus 1, so 19 frames. An actor already
  // facing the target gets 1 rather than 0.
  a->m_fTurnYawTime = std::fabs(fDelta) / kUpdTurnStep + 1.0f;
}

// The first case that fits sets the speed and returns, so the order is the priority. Some cases
// return without setting anything and thereby keep the present speed.
void AdjustMotionSpeed(CUpdateAction* pUpdate) {
  CActData* a = pUpdate->m_pActor;
  const float s = GetActFrameStep();
  const uint32_t v = a->m_abHeldObject[1];  // the weapon number: class = v / 3, variant = v % 3
  const int32_t L = a->GetChargeLevel();
  const S_ATTACK_ROW* pAttack = UpdAttackRow(a);
  auto attackBit = [pAttack](uint32_t n) { return pAttack != nullptr && UpdTestFlags(pAttack->adwFlags, n); };

  if (pAttack != nullptr && attackBit(13) && !attackBit(14)) {
    a->SetMotionSpeed((v % 3 == 2 && L >= 2) ? 1.0f + 0.08f * static_cast<float>(L) : 1.08f * s);
    return;
  }
  if (v % 3 == 2 && L >= 1 && attackBit(4) && !attackBit(9) && !attackBit(10) && !attackBit(11) && !attackBit(12) &&
      !attackBit(14)) {
    // For example v = 5 (5 % 3 is 2) at charge level 2 gives 1.16 times the frame step.
    a->SetMotionSpeed((1.0f + 0.08f * static_cast<float>(L)) * s);
    return;
  }
  const S_MOTION_ROW* pRow = UpdMotionRow(a);
  if (pRow != nullptr && UpdTestFlags(pRow->adwFlags, 17)) {
    // A nominal speed of 0 (or below) gives no ratio: the speed is left as it is.
    const float fNominal = a->GetSpeedBAdjusted();
    if (fNominal > 0.0f && a->m_fSpeedLimit > fNominal) {
      // Can only speed the motion up: a limit of 12 over a nominal 8 plays it at 1.5 times the
      // step, while a limit at or below nominal falls through.
      a->SetMotionSpeed(s * a->m_fSpeedLimit / fNominal);
      return;
    }
  }
  if ((a->m_dwActFlags & kUpdFlagDazed) != 0 || attackBit(15)) return;
  if (pRow != nullptr && UpdTestFlags(pRow->adwFlags, 22)) {
    const int32_t nNext = pRow->wNextMotion;
    // Such a row with next motion 0 or 68 keeps its speed; any other goes on to the reset.
    if (nNext == 0 || nNext == 68) return;
  }
  // Without this a boost from an earlier motion would carry over into the current one.
  a->ResetMotionSpeed();
}

void TriggerMotionEffects(CUpdateAction* pUpdate) {
  CActData* a = pUpdate->m_pActor;
  const float f = a->m_fMotionFrame;
  const float fEnd = f + a->m_fMotionSpeed;
  // Half open, so a cue fires once while the frame advances by the motion speed: cue 12 fires at
  // frame 11.5 with speed 1, but not at 12.5. A speed of 0 makes the window empty.
  auto inWindow = [f, fEnd](float fCue) { return f <= fCue && fCue < fEnd; };
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pEffects == nullptr) return;
  if (const S_MOTION_ROW* pRow = UpdMotionRow(a)) {
    for (uint32_t i = 0; i < 4; ++i) {
      uint16_t wEvent = 0;
      uint16_t wFrame = 0;
      if (GetRowEffectCue(*pRow, i, &wEvent, &wFrame) && inWindow(static_cast<float>(wFrame))) {
        pEffects->OnActionEvent(a, wEvent);
      }
    }
  }
  if (const S_ATTACK_ROW* pAttack = UpdAttackRow(a)) {
    // A sound class above 18 means the row has no voice cue.
    if (pAttack->bySoundClass <= 18 && inWindow(static_cast<float>(pAttack->byVoiceCueFrame))) {
      pEffects->PlayAttackVoice(a, pAttack->bySoundClass);
    }
  }
}

void StepBlink(CUpdateAction* pUpdate) {
  CActData* a = pUpdate->m_pActor;
  if (a->m_nActKind < 0 || a->m_nActKind > kActKindOfficer) return;
  const CGameData* pGame = GetGameData();
  const bool bRestart =
      pGame != nullptr && (pGame->m_Settings.m_iModelDetail != 0 || pGame->m_Settings.m_iReducedShaders != 0);
  // Normally a running blink is left to finish. Either of the two settings above lets a cycle
  // moment restart it.
  if (!bRestart && (a->m_fBlinkTimer > 0.0f || a->m_bBlinkPhase == 1)) return;
  const CActionMgrState* pMgr = GetActiveActionMgrState();
  const float fClock = pMgr != nullptr ? pMgr->m_fFrameClock : 0.0f;
  const float s = GetActFrameStep();
  // The officer number shifts the clock, so actors with different numbers blink at different
  // times. Clock 1000 and officer 17 give 1017, which wraps to 337, one of the five moments.
  float t = std::fmod(fClock + static_cast<float>(a->m_nOfficer), kUpdBlinkCycle);
  // fmod keeps the sign of its first operand, so a negative sum is moved into the cycle.
  if (t < 0.0f) t += kUpdBlinkCycle;
  for (const float fMoment : kUpdBlinkMoments) {
    if (fMoment >= t && fMoment < t + s) {
      a->m_bBlinkPhase = 0;
      a->m_bBlinkClass = a->m_bUnitClass;
      a->m_fBlinkTimer = 7.0f;
      a->m_bBlinkOn = 1;
      return;
    }
  }
}

// AdjustMotionSpeed has to precede TriggerMotionEffects, whose cue window is as wide as the speed
// just set.
void RunUpdateAction(CUpdateAction* pUpdate) {
  pUpdate->PreUpdate();
  pUpdate->Update();
  pUpdate->Step();
  TurnDuringAttackMotion(pUpdate);
  AdjustMotionSpeed(pUpdate);
  TriggerMotionEffects(pUpdate);
}

void HumanRunActionUpdate(CActBase* pActor) {
  CActData* a = static_cast<CActData*>(pActor);
  CUpdateHumanAction update(a);
  RunUpdateAction(&update);
  // Runs after all six passes, so the bonus step sees the frame's final motion and speed.
  if (g_UpdateHooks.pfnUpdateAttackBonus != nullptr) g_UpdateHooks.pfnUpdateAttackBonus(a);
}
void WolfRunActionUpdate(CActBase* pActor) {
  CUpdateWolfAction update(static_cast<CActData*>(pActor));
  RunUpdateAction(&update);
}
void TigerRunActionUpdate(CActBase* pActor) {
  CUpdateTigerAction update(static_cast<CActData*>(pActor));
  RunUpdateAction(&update);
}
void MoveArmsRunActionUpdate(CActBase* pActor) {
  CUpdateMoveArmsAction update(static_cast<CActData*>(pActor));
  RunUpdateAction(&update);
}
void FireArmsRunActionUpdate(CActBase* pActor) {
  CUpdateFireArmsAction update(static_cast<CActData*>(pActor));
  RunUpdateAction(&update);
}
void HorseRunActionUpdate(CActBase* pActor) {
  // Step and Update of this updater cast the actor to CActHorse, so only real horses may be passed
  // in.
  CUpdateHorseAction update(static_cast<CActData*>(pActor));
  RunUpdateAction(&update);
}
