/*
 * Turns one received attack into what its target does next. ChooseReaction, ApplyTrample and
 * ApplyBodyContact are the entry points: they test the target's state flags and the motion row it
 * had when hit, then pass the attack to one reaction function. That function picks a motion number
 * from the height and bearing of the hit, queues or starts it, and leaves knock angle, speed and
 * rise in the target's action fields. The attack object is shared state too: some reactions
 * rewrite its hit yaw or set its hit-stop mark, and RequestHitFeedback reads that mark, so
 * feedback has to come after the reaction.
 */
#include "actor/combat/hit_reactions.h"

#include <algorithm>
#include <cmath>

#include "actor/combat/received_attack.h"
#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/action_mgr_state.h"
#include "actor/services/actor_effect_services.h"
#include "actor/core/boat_sink.h"
#include "actor/core/model_obj.h"
#include "actor/core/unit_motion_data.h"
#include "actor/motion/act_motion_player.h"
#include "actor/motion/act_row_access.h"
#include "actor/motion/act_utility.h"
#include "app/core/game_random.h"
#include "stage/world/stage_object.h"

namespace {

constexpr float kReactPi = 3.14159265358979f;

// Actor flag bits the reactions set or clear.
constexpr uint32_t kReactFlagGuardFront = 0x800;
constexpr uint32_t kReactFlagGuardBack = 0x1000;
constexpr uint32_t kReactFlagGroundNormal = 0x100;
constexpr uint32_t kReactFlagBleeding = 1u << 22;
constexpr uint32_t kReactFlagDizzy = 1u << 23;
constexpr uint32_t kReactFlagCrumpled = 1u << 24;
constexpr uint32_t kReactFlagBySkill58 = 1u << 25;
constexpr uint32_t kReactFlagCrewMember = 1u << 28;
constexpr uint32_t kReactPlayerFlags = kActFlagPlayer1 | kActFlagPlayer2;

constexpr int32_t kReactOfficerClassEnd = 47;
constexpr uint8_t kReactUnitClassSteadyHorse = 62;
constexpr int32_t kReactRiderKeepsHorse = 4;
// Horizontal vectors shorter than this count as having no direction; the callers then use a
// fallback instead of dividing by a length near zero.
constexpr float kReactShortVector = 0.0000119f;

// The program's one guard counter: it alternates two guard motions over the whole run.
uint16_t g_wGuardMotionCounter = 0;

// An entry number other than 1 selects entry 0, so the index stays within the two entries.
// ReactHitEntryIndex maps the same way and must stay in step with it.
const S_HIT_ENTRY* ReactHitEntry(const CReceivedAttack* p) {
  if (p->m_pAttackRow == nullptr) return nullptr;
  return &p->m_pAttackRow->aHit[p->m_nHitEntry == 1 ? 1 : 0];
}
uint32_t ReactHitEntryIndex(const CReceivedAttack* p) { return p->m_nHitEntry == 1 ? 1u : 0u; }

bool ReactAttackBit(const CReceivedAttack* p, uint32_t dwBit) {
  return p->m_pAttackRow != nullptr && TestRowBit(p->m_pAttackRow->adwFlags, dwBit);
}
// The target's motion row as it was when the hit arrived.
bool ReactTargetBit(const CReceivedAttack* p, uint32_t dwBit) {
  return p->m_pTargetMotionRow != nullptr && TestRowBit(p->m_pTargetMotionRow->adwFlags, dwBit);
}
// Bits 14 to 18 of the target's motion row each keep it out of the dizzy and crumple states.
bool ReactTargetStiff(const CReceivedAttack* p) {
  for (uint32_t b = 14; b <= 18; ++b) {
    if (ReactTargetBit(p, b)) return true;
  }
  return false;
}
// The hit entry's own knock bit: the entry uses its knock motion instead of its flinch.
bool ReactHasKnockBit(const CReceivedAttack* p) { return ReactAttackBit(p, 20 + ReactHitEntryIndex(p)); }
// The bit belongs to the struck entry (37 for entry 0, 38 for entry 1), but a full charge breaks
// the guard with either. The result is motion 124 on foot and 125 in the saddle.
bool ReactGuardBroken(const CReceivedAttack* p) {
  return ReactAttackBit(p, 37 + ReactHitEntryIndex(p)) || p->m_bFullCharge != 0;
}
bool ReactAttackerHasSkill(const CReceivedAttack* p, uint32_t dwSkill) {
  return p->m_pAttacker != nullptr && p->m_pAttacker->HasSkill(dwSkill);
}
// Without an attack row the word is 0, which lies outside the ranges the motion choosers test, so
// they take their default motions. The flinch word behaves the same way.
uint16_t ReactKnockWord(const CReceivedAttack* p) {
  const S_HIT_ENTRY* pEntry = ReactHitEntry(p);
  return pEntry != nullptr ? GetHitEntryKnockMotion(*pEntry) : 0;
}
uint16_t ReactFlinchWord(const CReceivedAttack* p) {
  const S_HIT_ENTRY* pEntry = ReactHitEntry(p);
  return pEntry != nullptr ? GetHitEntryFlinchMotion(*pEntry) : 0;
}

// Gives 0 when the actor has no unit data; SetReactionSpeed tests for that before it divides by
// anything built on the length.
float ReactMotionLength(const CActData* pActor, int32_t nMotion) {
  const CUnitMotionData* pUnit = pActor->GetUnitData();
  return pUnit != nullptr ? GetMotionFrameCount(pUnit->GetRowMotion(nMotion)) : 0.0f;
}

void ReactClearTurnTargets(CActData* pActor) {
  pActor->m_fTurnYawTarget = 0.0f;
  pActor->m_fTurnYawTime = 0.0f;
  pActor->m_fTurnPitchTarget = 0.0f;
  pActor->m_fTurnPitchTime = 0.0f;
}

// Clears the flag together with the struggle count and timer, so that a later dizzy spell doesn't
// inherit progress from this one. The running motion is left to the caller.
void ReactLeaveDizzy(CActData* pActor) {
  pActor->m_dwActFlags &= ~kReactFlagDizzy;
  pActor->m_anCounter[2] = 0;  // the struggle count
  pActor->m_fDizzyTimer = 0.0f;
}

// The reaction follows at once, from its frame 0.
void ReactQueueMotion(CActData* pActor, int16_t nMotion) {
  ResetSecondQueue(pActor);
  pActor->QueueMotion(nMotion, 0.0f, pActor->m_fMotionFrame, 0.0f, 1);
}
// Used where the reaction must replace the current motion instead of going through the queue:
// tramples, body contacts, the immediate dizzy and crumple states, and the startled horse.
void ReactStartNow(CActData* pActor, int16_t nMotion) {
  InitMotionRootOffset(pActor, nMotion);
  SetMotion(pActor, nMotion);
}

// Slots 0 and 1 of the action values hold the knock speed and the knock rise, the same slots
// ApplyFlinchParams fills from the attack row.
void ReactSetKnock(CActData* pActor, float fYaw, float fSpeed, float fRise) {
  pActor->SetActionAngle(fYaw);
  pActor->m_afActionValue[0] = fSpeed;
  pActor->m_afActionValue[1] = fRise;
}

}  // namespace

// --- plain-value classes and tables ----------------------------------------------------

uint32_t GetHitHeightClass(float fHitHeight, float fBodyHeight, float fBaseHeight) {
  // Each limit belongs to the lower class. With base 0 and body height 180, a hit at 60 is low, at
  // 120 middle and at 121 high.
  if (fHitHeight <= fBaseHeight + fBodyHeight / 3.0f) return kHitHeightLow;
  if (fHitHeight <= fBaseHeight + fBodyHeight * 2.0f / 3.0f) return kHitHeightMiddle;
  return kHitHeightHigh;
}

uint32_t GetHitBearingClass(float fHitYaw, float fFacingYaw) {
  // The hit yaw is the direction of the push, so half a turn is added to get the direction toward
  // the source. For a hit yaw of 0, a body facing 0 is struck from behind (d is pi in size), one
  // facing pi from the front (d = 0), and one facing pi/2 on side A (d = pi/2).
  const float d = WrapActAngle(WrapActAngle(fHitYaw + kReactPi) - fFacingYaw);
  const float a = std::fabs(d);
  if (a <= kReactPi / 4.0f) return kHitBearingFront;
  if (a >= kReactPi * 3.0f / 4.0f) return kHitBearingBack;
  return d < 0.0f ? kHitBearingSideB : kHitBearingSideA;
}

int16_t ChooseGuardMotion(uint32_t dwHeightClass, uint32_t dwGuardValue, bool bBack) {
  // [row][height][back]: row 0 for guard values 0, 2, 5 and 8 (and any value past 9),
  // row 1 for 1, 3, 4, 6, 7 and 9.
  static constexpr int16_t kTable[2][3][2] = {
      {{367, 371}, {365, 371}, {367, 371}},
      {{364, 364}, {365, 371}, {370, 370}},
  };
  static constexpr uint8_t kRowOfValue[10] = {0, 1, 0, 1, 1, 0, 1, 1, 0, 1};
  const uint32_t dwRow = dwGuardValue < 10 ? kRowOfValue[dwGuardValue] : 0;
  // A height class above 2 is read as low, which keeps the lookup inside the table.
  const int16_t m = kTable[dwRow][std::min<uint32_t>(dwHeightClass, 2)][bBack ? 1 : 0];
  if (m != 365 && m != 371) return m;
  // Only 365 and 371 reach the counter; 364, 367 and 370 return earlier and don't disturb the
  // alternation. Two middle hits in a row from the front, starting at an even count, give 365 and
  // then 367. Wrapping from 65535 to 0 goes from odd to even, so the alternation survives it.
  const uint16_t wRead = g_wGuardMotionCounter++;
  if ((wRead & 1u) == 0) return m;
  return m == 365 ? int16_t{367} : int16_t{372};
}

uint16_t GetGuardMotionCounter() { return g_wGuardMotionCounter; }

void ApplyFlinchParams(CActData* pTarget, const S_ATTACK_ROW* pRow, uint32_t dwEntry, float fYaw) {
  // Without a row, or with an entry index above 1, only the angle changes and the speed and rise
  // of the previous action stay. The same holds for a byte with its "no value" mark, so a rise of
  // exactly -1 can't be given.
  if (pRow != nullptr && dwEntry < 2) {
    const S_HIT_ENTRY& hit = pRow->aHit[dwEntry];
    if (hit.byFlinchKnockSpeed != 0xff) pTarget->m_afActionValue[0] = std::max(float(hit.byFlinchKnockSpeed), 0.0f);
    if (hit.cFlinchKnockRise != -1) pTarget->m_afActionValue[1] = static_cast<float>(hit.cFlinchKnockRise);
  }
  pTarget->m_fActionAngle = WrapActAngle(fYaw);
}

// --- classes of a received attack ------------------------------------------------------

uint32_t GetHeightClass(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  return GetHitHeightClass(pAttack->m_vHitPoint[1], pTarget->GetBodyParamD(), pTarget->m_vPos[1]);
}

namespace {
// Same angle as in GetHitBearingClass, kept signed for the two-way classes: its size separates
// front from back, its sign one side from the other.
float ReactRelativeSourceAngle(const CReceivedAttack* p) {
  return WrapActAngle(WrapActAngle(p->m_fHitYaw + kReactPi) - p->m_pTarget->m_fYaw);
}
}  // namespace

uint32_t GetBearingClass(CReceivedAttack* pAttack) {
  return GetHitBearingClass(pAttack->m_fHitYaw, pAttack->m_pTarget->m_fYaw);
}
uint32_t GetFrontBackClass(CReceivedAttack* pAttack) {
  return std::fabs(ReactRelativeSourceAngle(pAttack)) <= kReactPi / 2.0f ? 0u : 1u;
}
uint32_t GetSideClass(CReceivedAttack* pAttack) { return ReactRelativeSourceAngle(pAttack) < 0.0f ? 1u : 0u; }

// --- motion choice ----------------------------------------------------------------------

namespace {
// Three blocks of four motions, one block for each height class. A middle hit from behind gives
// 108 + 1 = 109.
int16_t ReactBeastKnockMotion(CReceivedAttack* p) {
  static constexpr int16_t kBase[3] = {104, 108, 112};
  return static_cast<int16_t>(kBase[GetHeightClass(p)] + GetBearingClass(p));
}
}  // namespace

// The knock word is a base number to which the direction class is added: 256 with side A gives
// 258, 264 from behind gives 265, 266 from the negative side gives 267. Words outside these
// families, and wolf targets with whatever word, use the table by height and bearing instead.
int16_t ChooseKnockMotionAlt(CReceivedAttack* pAttack) {
  static constexpr int16_t kTable[3][4] = {{256, 257, 258, 259}, {264, 265, 266, 267}, {257, 256, 259, 258}};
  const int32_t m = ReactKnockWord(pAttack);
  const bool bFamily = (m >= 256 && m <= 259) || (m >= 264 && m <= 267);
  if (pAttack->m_pTarget->m_nActKind == kActKindWolf || !bFamily) {
    return kTable[GetHeightClass(pAttack)][GetBearingClass(pAttack)];
  }
  if (m <= 259) return static_cast<int16_t>(m + GetBearingClass(pAttack));
  if (m <= 265) return static_cast<int16_t>(m + GetFrontBackClass(pAttack));
  return static_cast<int16_t>(m + GetSideClass(pAttack));
}

// A wolf takes its flinch from the knock chooser, so the flinch word has no effect on it. For
// other targets a word outside 256 to 269 gives plain 256 with no direction added; inside the
// range the word selects a four-way, front/back or side variant.
int16_t ChooseFlinchMotion(CReceivedAttack* pAttack) {
  if (pAttack->m_pTarget->m_nActKind == kActKindWolf) return ChooseKnockMotionAlt(pAttack);
  const int32_t m = ReactFlinchWord(pAttack);
  if (m < 256 || m > 269) return 256;
  if (m <= 263) return static_cast<int16_t>(m + GetBearingClass(pAttack));
  if (m <= 265) return static_cast<int16_t>(m + GetFrontBackClass(pAttack));
  return static_cast<int16_t>(m + GetSideClass(pAttack));
}

int16_t ChooseKnockMotion(CReceivedAttack* pAttack, bool bDowned) {
  if (pAttack->m_pTarget->m_nActKind == kActKindWolf) return ReactBeastKnockMotion(pAttack);
  const int32_t m = ReactKnockWord(pAttack);
  // These two words are complete motion numbers, so no bearing is added. They count only for a
  // target that isn't downed; a downed one goes on to the 278 and 282 groups below.
  if (!bDowned && (m == 116 || m == 124)) return static_cast<int16_t>(m);
  // Words up to 285 have four-way variants, 286 to 289 only front and back ones. So 278 from
  // behind gives 279, and 286 from behind gives 287.
  if (m >= 278 && m <= 289) {
    return static_cast<int16_t>(m <= 285 ? m + GetBearingClass(pAttack) : m + GetFrontBackClass(pAttack));
  }
  if (bDowned) {
    const int16_t nBase = GetHeightClass(pAttack) == kHitHeightLow ? 282 : 278;
    return static_cast<int16_t>(nBase + GetBearingClass(pAttack));
  }
  return ReactBeastKnockMotion(pAttack);
}

// --- states -----------------------------------------------------------------------------

bool TryBleed(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  // Attack level 0 can cause bleeding, 1 dizziness and 2 crumpling, so a single hit enters at most
  // one of these states. Skills 3, 4 and 5 of the target block them in that order.
  if (pAttack->m_bGuarded != 0 || pAttack->m_nAttackLevel != 0 || pTarget->HasSkill(3) ||
      (pTarget->m_dwActFlags & kReactFlagDizzy) != 0) {
    return false;
  }
  pTarget->m_dwActFlags |= kReactFlagBleeding;
  if (ReactAttackerHasSkill(pAttack, 58)) pTarget->m_dwActFlags |= kReactFlagBySkill58;
  return true;
}

// The 40 percent roll is made only when level, skill and motion row allow the state, and is
// skipped with bAlways. With bImmediate the motion starts on the spot, as a trample needs;
// otherwise it is queued.
bool TryDizzy(CReceivedAttack* pAttack, bool bAlways, bool bImmediate) {
  CActData* pTarget = pAttack->m_pTarget;
  if (pAttack->m_nAttackLevel != 1 || pTarget->HasSkill(4) || ReactTargetStiff(pAttack)) return false;
  if (!bAlways && !RandomPercent(40)) return false;
  // Entering dizziness ends bleeding and crumpling, just as crumpling ends the other two. Bleeding
  // clears neither; it merely can't start while the target is dizzy.
  pTarget->m_dwActFlags &= ~(kReactFlagBleeding | kReactFlagCrumpled);
  pTarget->m_dwActFlags |= kReactFlagDizzy;
  if (ReactAttackerHasSkill(pAttack, 58)) pTarget->m_dwActFlags |= kReactFlagBySkill58;
  pTarget->m_fDizzyTimer = 180.0f;
  ReactClearTurnTargets(pTarget);
  const int16_t m = static_cast<int16_t>(104 + GetBearingClass(pAttack));
  if (bImmediate) {
    ResetNextMotion(pTarget);
    ReactStartNow(pTarget, m);
  } else {
    ReactQueueMotion(pTarget, m);
  }
  return true;
}

bool TryCrumple(CReceivedAttack* pAttack, bool bAlways, bool bImmediate) {
  CActData* pTarget = pAttack->m_pTarget;
  if (pAttack->m_nAttackLevel != 2 || pTarget->HasSkill(5) || ReactTargetStiff(pAttack)) return false;
  if (!bAlways && !RandomPercent(40)) return false;
  pTarget->m_dwActFlags &= ~(kReactFlagBleeding | kReactFlagDizzy);
  pTarget->m_dwActFlags |= kReactFlagCrumpled;
  if (ReactAttackerHasSkill(pAttack, 58)) pTarget->m_dwActFlags |= kReactFlagBySkill58;
  ReactClearTurnTargets(pTarget);
  if (bImmediate) {
    ResetNextMotion(pTarget);
    ReactStartNow(pTarget, 116);
  } else {
    ReactQueueMotion(pTarget, 116);
  }
  // Crumpling costs a share of the maximum life, not of what is left. With a maximum of 200 the
  // call passes -20, or -10 while a power mode is active.
  const float fShare = pTarget->m_cPowerMode != 0 ? 0.05f : 0.1f;
  pTarget->ApplyLifeDamage(-pTarget->m_Life.m_fLifeMax * fShare, true);
  return true;
}

// The tests run from the strongest rule down, and the first three hold whatever the attack's bits
// 6 and 13 say. Those bits can only lift the later rules, so moving a test changes which attacks
// get through.
bool IsHitStopOnly(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  if (ReactTargetBit(pAttack, 54)) return true;
  if (pTarget->IsSpecialStateOf(1) && (pTarget->HasSkill(30) || pTarget->HasSkill(29) || ReactAttackBit(pAttack, 4))) {
    return true;
  }
  if (pAttack->m_nAttackKind == 0 || pAttack->m_nAttackKind == 9) return true;
  // Damage above 0 and up to 1 gives just the pause, but damage of exactly 0 doesn't match here
  // and goes on to the last rule. Attack bit 6 or 13 switches the whole rule off.
  if (!ReactAttackBit(pAttack, 6) && !ReactAttackBit(pAttack, 13) &&
      (ReactTargetBit(pAttack, 19) || (pAttack->m_fDamage > 0.0f && pAttack->m_fDamage <= 1.0f) ||
       pTarget->m_cPowerMode == 3)) {
    return true;
  }
  return ReactTargetBit(pAttack, 16) && pAttack->m_nAttackKind != 256 && !ReactAttackBit(pAttack, 6) &&
         !ReactHasKnockBit(pAttack);
}

void SetReactionSpeed(CReceivedAttack* pAttack, int16_t nMotion) {
  CActData* pTarget = pAttack->m_pTarget;
  const S_ATTACK_ROW* pOwnAttack = GetActAttackRow(pTarget, nMotion);
  const S_MOTION_ROW* pOwnRow = GetActMotionRow(pTarget, nMotion);
  const bool bAttackRule = pOwnAttack != nullptr && TestRowBit(pOwnAttack->adwFlags, 15);
  const bool bRowRule = pOwnRow != nullptr && TestRowBit(pOwnRow->adwFlags, 22) &&
                        (pOwnRow->wNextMotion == 0 || pOwnRow->wNextMotion == 68);
  // A motion that asks for no scaling keeps whatever speed the target already has; the speed isn't
  // reset here.
  if (!bAttackRule && !bRowRule) return;
  const float fStep = GetActFrameStep();
  // A percentage in the attack row wins over the damage rule: 50 plays the motion at half the
  // frame step. Zero means the row leaves the speed to the damage.
  const uint8_t byPercent = pAttack->m_pAttackRow != nullptr ? pAttack->m_pAttackRow->byReactionSpeed : 0;
  if (byPercent != 0) {
    pTarget->SetMotionSpeed(static_cast<float>(byPercent) * 0.01f * fStep);
    return;
  }
  // Written as a negated comparison so that a damage value that isn't a number also ends in the
  // default speed.
  if (!(pAttack->m_fDamage >= 60.0f)) {
    pTarget->ResetMotionSpeed();
    return;
  }
  // x is the number of extra frames the hit adds: 10 at damage 60, 20 from damage 80 on. Playing a
  // 30-frame motion at 30 / (10 + 30) = 0.75 speed makes it last 40 frames.
  const float x = std::min((pAttack->m_fDamage - 40.0f) * 0.5f, 20.0f);
  const float fLength = ReactMotionLength(pTarget, nMotion);
  // A motion without frames has no length to stretch: it plays at the default speed.
  if (!(fLength > 0.0f)) {
    pTarget->ResetMotionSpeed();
    return;
  }
  pTarget->SetMotionSpeed(fLength / (x + fLength) * fStep);
}

// --- reactions --------------------------------------------------------------------------

bool ReactFlinch(CReceivedAttack* pAttack) {
  // Also the fallback for riders without a horse, for targets marked as on a stage object that
  // have none, and for downed targets whose motion row has bit 14 or 53.
  CActData* pTarget = pAttack->m_pTarget;
  ResetSecondQueue(pTarget);
  ReactQueueMotion(pTarget, ChooseFlinchMotion(pAttack));
  ApplyFlinchParams(pTarget, pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
  return true;
}

// The knock bit decides two things: which chooser supplies the motion, and whether the body is
// turned into the line of the hit. With the bit set, no new turn is given.
bool ReactKnockBack(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  const bool bKnock = ReactHasKnockBit(pAttack);
  const int16_t m = bKnock ? ChooseKnockMotionAlt(pAttack) : ChooseKnockMotion(pAttack, false);
  ReactQueueMotion(pTarget, m);
  SetReactionSpeed(pAttack, m);
  if (ReactTargetBit(pAttack, 16)) ReactClearTurnTargets(pTarget);
  if (!bKnock) {
    // Takes the nearer of the two headings along the line of the push. With a hit yaw of 0, a body
    // facing pi/4 turns to 0 and keeps its back to the source, while one facing 3pi/4 turns to pi
    // and faces it.
    const bool bFacingAway = std::fabs(WrapActAngle(pTarget->m_fYaw - pAttack->m_fHitYaw)) < kReactPi / 2.0f;
    pTarget->m_fTurnYawTarget =
        bFacingAway ? WrapActAngle(pAttack->m_fHitYaw) : WrapActAngle(pAttack->m_fHitYaw + kReactPi);
    pTarget->m_fTurnYawTime = 12.0f;
  }
  pTarget->SetActionFromHitEntry(pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
  return true;
}

bool ReactOnStageObject(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  if (pTarget->m_pStageObject == nullptr) return ReactFlinch(pAttack);
  S_VECTOR4 a{};
  S_VECTOR4 b{};
  S_VECTOR4 c{};
  float fX = 0.0f;
  float fZ = 1.0f;
  if (TransformOplRecordPoints(static_cast<const S_COLL_PIECE*>(pTarget->m_pStageObject), &a, &b, &c)) {
    const float fLen = std::sqrt(c.x * c.x + c.z * c.z);
    if (fLen >= kReactShortVector) {
      fX = c.x / fLen;
      fZ = c.z / fLen;
    }
  }
  // The push comes from the stage object's direction, not from the attacker. Storing it in the
  // attack matters because ChooseFlinchMotion derives the bearing from this yaw, and later readers
  // of the attack see it too. If the object gives no usable direction, the yaw is 0.
  pAttack->m_fHitYaw = WrapActAngle(std::atan2(fX, fZ));
  ReactClearTurnTargets(pTarget);
  pTarget->m_fPitch = 0.0f;
  ApplyFlinchParams(pTarget, pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
  float& fSpeed = pTarget->m_afActionValue[0];
  // At least 6 whatever the attack row says, and also when the row left the old speed in place.
  if (fSpeed <= 6.0f) fSpeed = 6.0f;
  fSpeed = std::max(fSpeed, 0.0f);
  SetMotion(pTarget, ChooseFlinchMotion(pAttack));
  return true;
}

bool ReactBeast(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  const int16_t m = static_cast<int16_t>(108 + GetFrontBackClass(pAttack));
  pTarget->QueueMotion(m, 0.0f, pTarget->m_fMotionFrame, 0.0f, 1);
  SetReactionSpeed(pAttack, m);
  return true;
}

bool ReactGuard(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  const uint32_t dwHeight = GetHeightClass(pAttack);
  const bool bBack = GetFrontBackClass(pAttack) == 1;
  const int16_t m =
      ReactGuardBroken(pAttack) ? int16_t{124} : ChooseGuardMotion(dwHeight, pAttack->m_nGuardValue, bBack);
  ReactQueueMotion(pTarget, m);
  const S_ATTACK_ROW* pOwnAttack = GetActAttackRow(pTarget, m);
  // A guard motion whose own attack row has bit 16 keeps the target's present speed and angle.
  // Otherwise the angle follows the hit even if the push byte is 0xff and the speed stays.
  if (pOwnAttack == nullptr || !TestRowBit(pOwnAttack->adwFlags, 16)) {
    const S_HIT_ENTRY* pEntry = ReactHitEntry(pAttack);
    if (pEntry != nullptr && pEntry->byGuardPushSpeed != 0xff) {
      pTarget->m_afActionValue[0] = static_cast<float>(pEntry->byGuardPushSpeed);
    }
    pTarget->m_fActionAngle = WrapActAngle(pAttack->m_fHitYaw);
  }
  // Records the side the hit came from, and is set for a broken guard as well.
  pTarget->m_dwActFlags |= bBack ? kReactFlagGuardBack : kReactFlagGuardFront;
  SetReactionSpeed(pAttack, m);
  return true;
}

bool ReactGuardRiding(CReceivedAttack* pAttack) {
  const int16_t m = ReactGuardBroken(pAttack) ? int16_t{125} : static_cast<int16_t>(414 + GetFrontBackClass(pAttack));
  ReactQueueMotion(pAttack->m_pTarget, m);
  SetReactionSpeed(pAttack, m);
  return true;
}

bool ReactRiding(CReceivedAttack* pAttack, bool bMustFall) {
  CActData* pTarget = pAttack->m_pTarget;
  CActHorse* pHorse = pTarget->m_pMount;
  // A riding motion without a horse under it: nothing to stay on or fall from.
  if (pHorse == nullptr) return ReactFlinch(pAttack);
  const S_MOTION_ROW* pHorseRow = GetActMotionRow(pHorse, pHorse->m_nMotion);
  const bool bHorseStiff = pHorseRow != nullptr && TestRowBit(pHorseRow->adwFlags, 14);
  // A rider of act kind 4 and a horse of unit class 62 withstand even a full charge. Other riders
  // stay only if the horse isn't stiff, the attack has neither the knock bit nor bit 6, and there
  // is no full charge. bMustFall overrides all of this.
  const bool bStays =
      pTarget->m_nActKind == kReactRiderKeepsHorse || pHorse->m_bUnitClass == kReactUnitClassSteadyHorse ||
      (!bHorseStiff && !ReactHasKnockBit(pAttack) && !ReactAttackBit(pAttack, 6) && pAttack->m_bFullCharge == 0);
  if (!bMustFall && bStays) {
    ResetNextMotion(pTarget);
    ResetSecondQueue(pTarget);
    const int16_t m =
        ReactKnockWord(pAttack) == 124 ? int16_t{125} : static_cast<int16_t>(119 + GetFrontBackClass(pAttack));
    pTarget->QueueMotion(m, 0.0f, pTarget->m_fMotionFrame, 0.0f, 1);
    SetReactionSpeed(pAttack, m);
    return true;
  }
  // The rider falls.
  const bool bKeepOut = pTarget->m_nActKind == kReactRiderKeepsHorse;
  // Both ends of the link must go: the horse's rider here, before Dismount runs, and the target's
  // mount below. One left behind would still point at a partner that has been given up.
  pHorse->m_pRider = nullptr;
  pHorse->Dismount(bKeepOut);
  if (bKeepOut) {
    ResetNextMotion(pHorse);
    ResetSecondQueue(pHorse);
    const int16_t nStartle = GetSideClass(pAttack) == 1 ? int16_t{149} : int16_t{148};
    ReactStartNow(pHorse, nStartle);
    if (CModelObj* pHorseObj = pHorse->m_pModelObj) {
      // The fade lasts for the startle motion and 16 frames more, so a 30-frame motion gives 46.
      const float fShown = ReactMotionLength(pHorse, nStartle) + 16.0f;
      pHorseObj->m_afFade[0] = pHorseObj->m_afFade[1] = fShown;
    }
  }
  pTarget->m_pMount = nullptr;
  ResetNextMotion(pTarget);
  ResetSecondQueue(pTarget);
  // Takes the position of node 0 from the translation part of its matrix before the fall motion is
  // set. Without a model, or with incomplete nodes, the previous anchor stays.
  if (const CModelObj* pObj = pTarget->m_pModelObj; pObj != nullptr && (pObj->m_wFlags & kEntryNodesComplete) != 0) {
    if (const S_MATRIX44* pBone = CModelObjectPair(pObj).GetNodeMatrix(0)) {
      pTarget->m_vAnchorPos[0] = pBone->m[12];
      pTarget->m_vAnchorPos[1] = pBone->m[13];
      pTarget->m_vAnchorPos[2] = pBone->m[14];
    }
  }
  int16_t m = 0;
  if (ReactHasKnockBit(pAttack)) {
    pTarget->SetActionFromHitEntry(pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
    m = ChooseKnockMotionAlt(pAttack);
  } else {
    ApplyFlinchParams(pTarget, pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
    m = ChooseFlinchMotion(pAttack);
  }
  SetMotion(pTarget, m);
  return true;
}

bool ThrowOffCrew(CReceivedAttack* pAttack) {
  CActData* pEngine = pAttack->m_pTarget;
  S_CARRIED_GROUP* pCrew = pEngine->m_pCrew;
  if (pCrew == nullptr) return true;
  // The clamp keeps the loop within four member slots even if the stored count is larger or
  // negative.
  const int32_t nCount = std::clamp<int32_t>(pCrew->nCount, 0, 4);
  for (int32_t i = 0; i < nCount; ++i) {
    CActData* pMember = pCrew->apMember[i];
    if (pMember == nullptr) continue;
    pMember->ApplyLifeDamage(-1000.0f, false);
    // Each member is thrown straight away from the engine, with angle 0 along +z: one standing on
    // the +x side gets pi/2. The side test below then treats the engine as the source of the hit.
    const float a = std::atan2(pMember->m_vPos[0] - pEngine->m_vPos[0], pMember->m_vPos[2] - pEngine->m_vPos[2]);
    ReactSetKnock(pMember, a, 5.0f, 15.0f);
    const bool bNegative = WrapActAngle(WrapActAngle(a + kReactPi) - pMember->m_fYaw) < 0.0f;
    SetMotion(pMember, bNegative ? int16_t{267} : int16_t{266});
    pMember->m_dwActFlags &= ~kReactFlagCrewMember;
  }
  // The group is released and the engine's pointer to it cleared, so a second downing finds no
  // crew and throws nobody.
  pCrew->bInUse = 0;
  pEngine->m_pCrew = nullptr;
  return true;
}

// The cases exclude one another and their order is the priority: boatman, rider, target on a stage
// object, target on a slope, bit 17, flinch, and last the ordinary down motion. A rider is made to
// fall here, even one that would keep the saddle otherwise.
bool ReactDown(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  if (pTarget->m_nActKind == 0) {
    // A boatman struck down: its boat goes under.
    if (pTarget->m_bBoatIndex != kBoatSinkNone) {
      if (CActionMgrState* pMgr = GetActiveActionMgrState()) StartBoatSink(pMgr->m_aBoatSink, pTarget->m_bBoatIndex);
    }
    // Cleared along with the act kind, so that the same boatman can't come through this branch
    // again and sink the boat twice.
    pTarget->m_bBoatIndex = kBoatSinkNone;
    pTarget->m_nActKind = kActKindUnset;
    pTarget->m_bShipSlot |= kShipSlotNone;
    ReactSetKnock(pTarget, pTarget->m_fActionAngle + kReactPi, 6.0f, 8.0f);
    SetMotion(pTarget, 256);
    return true;
  }
  if (ReactTargetBit(pAttack, 18)) return ReactRiding(pAttack, true);
  if (ReactTargetBit(pAttack, 16)) return ReactOnStageObject(pAttack);
  if ((pTarget->m_dwActFlags & kReactFlagGroundNormal) != 0) {
    // Thrown against a slope: a push into the ground is mirrored off it.
    const float fYaw = WrapActAngle(pAttack->m_fHitYaw + kReactPi);
    float vx = std::sin(fYaw);
    float vz = std::cos(fYaw);
    float nx = pTarget->m_vGroundNormal[0];
    float nz = pTarget->m_vGroundNormal[2];
    const float fLen = std::sqrt(nx * nx + nz * nz);
    // On level ground the normal has no horizontal part. The direction itself then stands in for
    // it, which makes the dot product 1 and leaves the hit yaw as it is.
    if (fLen >= kReactShortVector) {
      nx /= fLen;
      nz /= fLen;
    } else {
      nx = vx;
      nz = vz;
    }
    const float fDot = vx * nx + vz * nz;
    if (fDot < 0.0f) {
      vx = 2.0f * fDot * nx - vx;
      vz = 2.0f * fDot * nz - vz;
      pAttack->m_fHitYaw = WrapActAngle(std::atan2(vx, vz));
    }
    ApplyFlinchParams(pTarget, pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
    SetMotion(pTarget, ChooseFlinchMotion(pAttack));
    return true;
  }
  if (ReactTargetBit(pAttack, 17)) {
    ReactQueueMotion(pTarget, 302);
    return true;
  }
  if (ReactTargetBit(pAttack, 14) || ReactTargetBit(pAttack, 53)) return ReactFlinch(pAttack);
  const int16_t m = ReactHasKnockBit(pAttack) ? ChooseKnockMotionAlt(pAttack) : ChooseKnockMotion(pAttack, true);
  ReactQueueMotion(pTarget, m);
  pTarget->SetActionFromHitEntry(pAttack->m_pAttackRow, ReactHitEntryIndex(pAttack), pAttack->m_fHitYaw);
  return true;
}

// --- the three entry points -------------------------------------------------------------

void ChooseReaction(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  // Must run before the dizzy check: TryBleed refuses a dizzy target, so a hit that ends the
  // dizziness doesn't start bleeding as well.
  TryBleed(pAttack);
  if ((pTarget->m_dwActFlags & kReactFlagDizzy) != 0) {
    // While dizzy only a downing, dizzy-ending or followed-up hit is felt at all.
    if (pAttack->m_bTargetDown == 0 && !ReactAttackBit(pAttack, 13) && pAttack->m_bFollowUp == 0) return;
    ReactLeaveDizzy(pTarget);
  }
  // Targets of this kind play no reaction motion; the one effect of a hit is the loss of the crew
  // when the target goes down.
  if (IsArmsKind(pTarget)) {
    if (pAttack->m_bTargetDown != 0) ThrowOffCrew(pAttack);
    return;
  }
  if ((pTarget->m_dwActFlags & kActFlagLinkedVictim) != 0 || pAttack->m_bFollowUp != 0) {
    // No reaction: a linked victim's motion belongs to the link.
  } else if (ReactTargetBit(pAttack, 56)) {
    // 299 is the default; bits 24, 26 and 27 are tested in that order and the first one set
    // decides. The knock values below give speed 0 and rise 7, a movement with no horizontal push.
    int16_t m = 299;
    if (ReactTargetBit(pAttack, 24)) {
      m = 298;
    } else if (ReactTargetBit(pAttack, 26)) {
      m = 300;
    } else if (ReactTargetBit(pAttack, 27)) {
      m = 301;
    }
    ReactQueueMotion(pTarget, m);
    pTarget->m_afActionValue[0] = 0.0f;
    pTarget->m_afActionValue[1] = 7.0f;
  } else if (pAttack->m_bTargetDown != 0) {
    ReactDown(pAttack);
  } else if (pAttack->m_bGuarded != 0) {
    if (ReactTargetBit(pAttack, 18)) {
      ReactGuardRiding(pAttack);
    } else if (!ReactTargetBit(pAttack, 16)) {
      ReactGuard(pAttack);
    }
  } else {
    if (TryDizzy(pAttack, false, false)) return;
    if (!TryCrumple(pAttack, false, false)) {
      // Returns before the ClearMotionPause at the end, which would undo the pause just set. The
      // mark tells RequestHitFeedback to use the short vibration and to pass flag 4.
      if (IsHitStopOnly(pAttack)) {
        pTarget->SetMotionPause(6.0f);
        pAttack->m_bHitStop = 1;
        return;
      }
      if (pTarget->m_nActKind == kActKindTiger) {
        ReactBeast(pAttack);
      } else if (ReactTargetBit(pAttack, 16)) {
        ReactOnStageObject(pAttack);
      } else if (ReactTargetBit(pAttack, 18)) {
        ReactRiding(pAttack, false);
      } else if (ReactTargetBit(pAttack, 14) || ReactTargetBit(pAttack, 53) ||
                 (pTarget->m_nMotion >= 116 && pTarget->m_nMotion <= 118) || pTarget->m_nMotion == 124) {
        ReactFlinch(pAttack);
      } else {
        ReactKnockBack(pAttack);
      }
    }
  }
  // Reactions that get this far end a pause left by an earlier hit, so the new motion isn't held
  // back by it.
  pTarget->ClearMotionPause();
}

void ApplyTrample(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  TryBleed(pAttack);
  if ((pTarget->m_dwActFlags & kReactFlagDizzy) != 0) ReactLeaveDizzy(pTarget);
  bool bKnock = true;
  if (pAttack->m_bTargetDown == 0) {
    if (TryDizzy(pAttack, true, true)) return;
    // A target already crumpled isn't crumpled again but knocked away instead. A fresh crumple has
    // started its own motion, so the knock must not replace it.
    if ((pTarget->m_dwActFlags & kReactFlagCrumpled) == 0 && TryCrumple(pAttack, true, true)) bKnock = false;
  }
  if (bKnock) {
    const CActData* pAttacker = pAttack->m_pAttacker;
    // Without a horse as attacker v is 240, which gives speed 240 * 16 / 800 = 4.8 and rise 240 *
    // 12 / 800 = 3.6. A horse's attack level raises both in proportion.
    const float v = (pAttacker != nullptr && pAttacker->m_nActKind == kActKindHorse
                         ? static_cast<float>(GetHorseAttackLevel(static_cast<const CActHorse*>(pAttacker)))
                         : 0.0f) +
                    240.0f;
    ReactSetKnock(pTarget, pAttack->m_fHitYaw, std::max(v * 16.0f / 800.0f, 0.0f), v * 12.0f / 800.0f);
    ReactStartNow(pTarget, static_cast<int16_t>(256 + GetBearingClass(pAttack)));
  }
  pTarget->ClearMotionPause();
}

void ApplyBodyContact(CReceivedAttack* pAttack) {
  // Damage has to be worked out before it is applied, and both come before the choice below, which
  // reads whether the target is down.
  pAttack->CalcDamage();
  pAttack->ApplyDamage();
  CActData* pTarget = pAttack->m_pTarget;
  CActData* pAttacker = pAttack->m_pAttacker;
  const int16_t nTumble = static_cast<int16_t>(256 + GetBearingClass(pAttack));
  if (pAttacker != nullptr && (pAttacker->m_nActKind == kActKindWolf || pAttacker->m_nActKind == kActKindTiger)) {
    // An attack power of 200 gives p = 600, so speed 15 and rise 12.
    const float p = pAttacker->GetAttackPower() + 400.0f;
    ReactSetKnock(pTarget, pAttack->m_fHitYaw, std::max(p * 15.0f / 600.0f, 0.0f), p * 12.0f / 600.0f);
    ReactStartNow(pTarget, nTumble);
  } else if (pAttack->m_bTargetDown == 0 && !ReactTargetBit(pAttack, 14) && !ReactTargetBit(pAttack, 53) &&
             (!ReactAttackerHasSkill(pAttack, 25) || pTarget->m_bUnitClass < kReactOfficerClassEnd)) {
    // A flat shove with high speed and no rise. A downed target, one whose row has bit 14 or 53,
    // or one of unit class 47 and up hit by an attacker with skill 25 gets the slower, rising
    // tumble below instead.
    ReactSetKnock(pTarget, pAttack->m_fHitYaw, 100.0f, 0.0f);
    InitMotionRootOffset(pTarget, 124);
    SetMotion(pTarget, 124);
  } else {
    ReactSetKnock(pTarget, pAttack->m_fHitYaw, 20.0f, 15.0f);
    ReactStartNow(pTarget, nTumble);
  }
  RequestHitFeedback(pAttack);
}

void RequestHitFeedback(CReceivedAttack* pAttack) {
  CActData* pTarget = pAttack->m_pTarget;
  const bool bPlayer = (pTarget->m_dwActFlags & kReactPlayerFlags) != 0;
  // Players get feedback even when their model isn't visible; for other targets an unseen hit ends
  // here, without vibration, spark or sound request.
  if (!bPlayer && (pTarget->m_pModelObj == nullptr || !pTarget->m_pModelObj->IsVisible())) return;
  if (pAttack->m_bHitStop != 0) {
    pTarget->SetVibration(15, 0, 0);
  } else if (pAttack->m_bGuarded != 0) {
    pTarget->SetVibration(3, 7, 50);
  } else {
    pTarget->SetVibration(10, 20, 128);
  }
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pEffects == nullptr) return;
  if (pAttack->m_bGuarded == 0 && pAttack->m_bShowEffects != 0 && pAttack->m_pAttackRow != nullptr) {
    // Each hit entry has its own spark number, and 0xff means none. Guarded hits skip the spark
    // but still reach PlayHitFeedback.
    const uint8_t bySpark = pAttack->m_pAttackRow->abyHitSpark[ReactHitEntryIndex(pAttack)];
    if (bySpark != 0xff) pEffects->SpawnHitSpark(bySpark, pTarget, pAttack->m_vHitPoint);
  }
  // The bits add up: a defeating, unguarded hit passes 1, a guarded one that doesn't defeat passes
  // 2, and a mere hit stop passes 4.
  const uint32_t dwFlags = (pAttack->m_bDefeated != 0 ? 1u : 0u) | (pAttack->m_bGuarded != 0 ? 2u : 0u) |
                           (pAttack->m_bHitStop != 0 ? 4u : 0u);
  pEffects->PlayHitFeedback(pAttack->m_pAttackRow, pAttack->m_pAttacker, pTarget, pAttack->m_vHitPoint,
                            pAttack->m_nAttackLevel, dwFlags, pAttack->m_nAttackKind);
}
