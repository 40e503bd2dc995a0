/*
 * Translates what an action wants into an officer's pad state: a 64-bit button set kept in two
 * 32-bit words, a facing wish, and two flags that say whether each outlasts the frame. A press
 * replaces the whole set, while a hold writes only if its button is not held yet, so it can be
 * asked for again at each think. The driver's ReleaseHolds trims the result between thinks and
 * ApplyToActor hands it to the actor. A few functions also write to the actor directly, to its
 * motion flags, gauge or aim point. The weighted functions choose among the commands with a single
 * random draw.
 */
#include "ai/driver/officer_commands.h"

#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/officer/officer_queries.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_actor_services.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kCommandNoFacing = zeb2::kTwoPi;
// Heading the fixed-turn motions ask for.
constexpr float kCommandFixedHeading = 2.3561945f;
// Tolerance within which PressButton2WhenFacing walks instead of turning.
constexpr float kCommandWalkAlignment = 0.19634954f;
// The guard and the defensive button; the seat of the attack-variant bit of walking.
constexpr uint32_t kCommandGuard = 5;
constexpr uint32_t kCommandDefence = 13;
constexpr uint16_t kCommandWalkVariant = 32;
// Bit 13 of the record: the marked press of button 1.
constexpr uint32_t kCommandMarked = kOfficerAiActionState2;
// Record flag bits of the horse twin.
constexpr uint32_t kCommandHorseKeepFacing = kHorseAiKeepFacing;
constexpr uint32_t kCommandHorseKeepMovement = kHorseAiKeepMovement;
// Item effects GiveRandomItem hands out.
constexpr uint32_t kCommandItemA = 9;
constexpr uint32_t kCommandItemB = 10;
constexpr uint32_t kCommandItemC = 11;

uint64_t CommandReadButtons(const uint32_t (&adwButtons)[2]) {
  // Word 0 holds bits 0..31 and word 1 the bits from 32 up, so bit 37 of the set is bit 5 of word
  // 1.
  return uint64_t{adwButtons[0]} | (uint64_t{adwButtons[1]} << 32);
}

void CommandWriteButtons(uint32_t (&adwButtons)[2], uint64_t qwButtons) {
  adwButtons[0] = static_cast<uint32_t>(qwButtons);
  adwButtons[1] = static_cast<uint32_t>(qwButtons >> 32);
}

void CommandNoFacing(S_OFFICER_AI& officer) {
  officer.m_fWantFacing = kCommandNoFacing;
  officer.m_dwFlags &= ~kOfficerAiKeepFacing;
}

// A kept facing wish; a heading that is no number leaves none.
void CommandFacing(S_OFFICER_AI& officer, float fHeading) {
  if (!std::isfinite(fHeading)) {
    CommandNoFacing(officer);
    return;
  }
  officer.m_fWantFacing = fHeading;
  // The flag carries the heading through ReleaseHolds until a later command drops it; without it
  // the wish would be gone on the next frame.
  officer.m_dwFlags |= kOfficerAiKeepFacing;
}

void CommandKeepMovement(S_OFFICER_AI& officer, bool bKeep) {
  if (bKeep) {
    officer.m_dwFlags |= kOfficerAiKeepMovement;
  } else {
    officer.m_dwFlags &= ~kOfficerAiKeepMovement;
  }
}

// A press: the whole set replaced, bit 10 as named.
void CommandPress(S_OFFICER_AI& officer, uint64_t qwButtons, bool bKeep) {
  // Both words are overwritten, so held bits left by an earlier command go as well.
  CommandWriteButtons(officer.m_dwButtons, qwButtons);
  CommandKeepMovement(officer, bKeep);
}

// A hold: written with bit 10 only while the button is not held yet.
void CommandHold(S_OFFICER_AI& officer, uint32_t dwButton, uint64_t qwButtons) {
  // If the button is already held, the set and the keep flag stay as they are, so asking again
  // makes no new press.
  if ((GetOfficerButtons(officer) & OfficerButtonHeld(dwButton)) != 0) return;
  CommandPress(officer, qwButtons, true);
}

// Wraps a heading sum once; the wrap is done in double so the sum loses nothing.
float CommandWrapSum(float fHeading, float fOffset) {
  return WrapHeading(static_cast<double>(fHeading) + static_cast<double>(fOffset));
}

// The 0..99 draw of the weighted operations.
int32_t CommandDrawPercent() { return static_cast<int32_t>(DrawRandom() % 100u); }

CActData* CommandActor(const S_OFFICER_AI& officer) {
  return officer.m_nId < kOfficerAiCount ? FindOfficerActor(static_cast<int32_t>(officer.m_nId)) : nullptr;
}

void CommandOrAttackVariant(const S_OFFICER_AI& officer, uint16_t wValue) {
  if (CActData* pActor = CommandActor(officer); pActor != nullptr) {
    // The bits are added to those already set: a value of 2 on flags that hold 1 gives 3.
    pActor->m_wMotionFlags = static_cast<uint16_t>(pActor->m_wMotionFlags | wValue);
  }
}

void CommandFillSpecialGauge(S_OFFICER_AI& officer) {
  if (CActData* pActor = CommandActor(officer); pActor != nullptr) {
    // The maximum truncated to a whole number, never below 0 (nor a non-number).
    const float fGauge = std::trunc(pActor->m_fRavokGaugeMax);
    pActor->m_fRavokGauge = fGauge >= 0.0f ? fGauge : 0.0f;
  }
  // Reset even when no actor was found for the officer.
  officer.m_nSeconds = 0;
}

// The guard-or-defence hold with a heading, shared by the officer and its horse twin:
// the wish is kept once the button is held alone, else dropped while the button is
// raised.
template <typename Record>
void CommandDefenceAndFace(Record& record, uint32_t dwButton, float fHeading, uint32_t dwKeepFacing,
                           uint32_t dwKeepMovement) {
  // Works in two stages over successive calls. The first writes the button and the keep flag; the
  // heading is taken only when the set has come down to the held bit alone, which for an officer
  // is the work of ReleaseHolds. The flag bits are parameters because officer and horse records
  // both pass through here.
  const uint64_t qwSet = CommandReadButtons(record.m_dwButtons);
  // An equality test, not a bit test: any further bit in the set, or a heading that is not finite,
  // leads to the part below that drops the wish.
  if (qwSet == OfficerButtonHeld(dwButton) && std::isfinite(fHeading)) {
    record.m_fWantFacing = fHeading;
    record.m_dwFlags |= dwKeepFacing;
    return;
  }
  record.m_dwFlags &= ~dwKeepFacing;
  record.m_fWantFacing = kCommandNoFacing;
  // The button is held but together with others, or the heading was unusable: the wish is gone,
  // and no second press is written.
  if ((qwSet & OfficerButtonHeld(dwButton)) != 0) return;
  CommandWriteButtons(record.m_dwButtons, OfficerButton(dwButton));
  record.m_dwFlags |= dwKeepMovement;
}

bool CommandIsDemoDrivenPlayerUnit(const S_OFFICER_AI& officer) {
  // The same case in which StepOfficer lets the AI drive a player unit's officer; outside demo
  // mode it returns before any action runs.
  return GetGameModeState().TestFlags(kGameModeFlagDemo) && (officer.m_dwFlags & kOfficerAiPlayerUnit) != 0;
}

void CommandPressGuardWith(S_OFFICER_AI& officer, uint32_t dwButton, uint64_t qwPair, float fHeading) {
  // The heading is renewed in each case, but the buttons change only while the guard is not held.
  // Then the pair is pressed, or the guard alone if the partner button is already held.
  CommandFacing(officer, fHeading);
  const uint64_t qwSet = GetOfficerButtons(officer);
  const bool bGuardHeld = (qwSet & OfficerButtonHeld(kCommandGuard)) != 0;
  if ((qwSet & OfficerButtonHeld(dwButton)) != 0) {
    if (!bGuardHeld) CommandPress(officer, kOfficerButtonGuard, true);
  } else if (!bGuardHeld) {
    CommandPress(officer, qwPair, true);
  }
}

}  // namespace

uint64_t GetOfficerButtons(const S_OFFICER_AI& officer) { return CommandReadButtons(officer.m_dwButtons); }

void SetOfficerButtons(S_OFFICER_AI& officer, uint64_t qwButtons) {
  // A raw write: the facing wish and both keep flags stay, so the keep-movement flag set earlier
  // decides what is left of this set on the next frame.
  CommandWriteButtons(officer.m_dwButtons, qwButtons);
}

// --- guard and face holds ------------------------------------------------------------------

void FaceOnly(S_OFFICER_AI& officer, float fHeading) {
  // An empty set without the keep flag ends any earlier hold, so the officer turns with no button
  // down.
  CommandPress(officer, 0, false);
  CommandFacing(officer, fHeading);
}

void GuardAndFace(S_OFFICER_AI& officer, float fHeading) {
  CommandDefenceAndFace(officer, kCommandGuard, fHeading, kOfficerAiKeepFacing, kOfficerAiKeepMovement);
}

void DefendAndFace(S_OFFICER_AI& officer, float fHeading) {
  CommandDefenceAndFace(officer, kCommandDefence, fHeading, kOfficerAiKeepFacing, kOfficerAiKeepMovement);
}

void RaiseDefence(S_OFFICER_AI& officer) {
  // Step 2 of DefendAndFace whatever the set holds: a heading that is no number never
  // reaches the wish.
  CommandNoFacing(officer);
  CommandHold(officer, kCommandDefence, kOfficerButton13);
}

void HoldButton5TowardHeading(S_HORSE_AI& horse, float fHeading) {
  // Follows the same two stages as GuardAndFace, with the flag bits of the horse record.
  CommandDefenceAndFace(horse, kCommandGuard, fHeading, kCommandHorseKeepFacing, kCommandHorseKeepMovement);
}

// --- clearing and plain presses -------------------------------------------------------------

void ClearOfficerCommand(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandPress(officer, 0, false);
}

void PressButton0Facing(S_OFFICER_AI& officer, float fHeading) {
  CommandFacing(officer, fHeading);
  // Not kept, so ReleaseHolds clears the button on the next frame, while the heading stays.
  CommandPress(officer, kOfficerButton0, false);
}

void PressButton1Facing(S_OFFICER_AI& officer, float fHeading) {
  CommandFacing(officer, fHeading);
  CommandPress(officer, kOfficerButton1, false);
}

void PressButton0(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandPress(officer, kOfficerButton0, false);
}

void PressButton1(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandPress(officer, kOfficerButton1, false);
}

void PressButton1FacingMarked(S_OFFICER_AI& officer, float fHeading) {
  PressButton1Facing(officer, fHeading);
  // SetAction clears this bit whenever it enters an action, so the mark does not carry over into
  // the next one.
  officer.m_dwFlags |= kCommandMarked;
}

void PressButton4Facing(S_OFFICER_AI& officer, float fHeading) {
  CommandFacing(officer, fHeading);
  CommandPress(officer, kOfficerButton4, false);
}

void PressButton4FacingB(S_OFFICER_AI& officer, float fHeading) { PressButton4Facing(officer, fHeading); }

void PressButton2FacingHold(S_OFFICER_AI& officer, float fHeading) {
  CommandFacing(officer, fHeading);
  // Kept, unlike in PressButton2, so the held bits go on between thinks.
  CommandPress(officer, kOfficerButton2, true);
}

void WalkButton2Marked(S_OFFICER_AI& officer, float fHeading) {
  // The variant bit reaches the actor at once, ahead of the button itself, which waits for
  // ApplyToActor.
  if (IsNotKind22To28Or33(&officer)) CommandOrAttackVariant(officer, kCommandWalkVariant);
  PressButton2FacingHold(officer, fHeading);
}

void PressButton2(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandPress(officer, kOfficerButton2, false);
}

void PressButton16(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandPress(officer, kOfficerButton16, false);
}

void PressButton7(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandPress(officer, kOfficerButton7, false);
}

// --- holds ------------------------------------------------------------------------------------

void HoldGuard(S_OFFICER_AI& officer) {
  // Drops the heading whatever the set holds, whereas GuardAndFace takes one once the guard is
  // held alone.
  CommandNoFacing(officer);
  CommandHold(officer, kCommandGuard, kOfficerButtonGuard);
}

void HoldButton1Facing(S_OFFICER_AI& officer, float fHeading) {
  CommandFacing(officer, fHeading);
  CommandHold(officer, 1, kOfficerButton1);
}

void HoldButton14(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandHold(officer, 14, kOfficerButton14);
}

void PressButton17(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  // Goes through CommandHold, so a button 17 that is already held is not pressed again; in that
  // case only the heading is dropped.
  CommandHold(officer, 17, kOfficerButton17);
}

void PressButton17Facing(S_OFFICER_AI& officer, float fHeading) {
  CommandFacing(officer, fHeading);
  CommandHold(officer, 17, kOfficerButton17);
}

void PressButton18(S_OFFICER_AI& officer) {
  CommandNoFacing(officer);
  CommandHold(officer, 18, kOfficerButton18);
}

// --- guard combinations ---------------------------------------------------------------------

void PressGuardButton0(S_OFFICER_AI& officer, float fHeading) {
  CommandPressGuardWith(officer, 0, kOfficerButton0Guard, fHeading);
}

void PressGuardButton1(S_OFFICER_AI& officer, float fHeading) {
  CommandPressGuardWith(officer, 1, kOfficerButton1Guard, fHeading);
}

// --- power-attack variants ------------------------------------------------------------------

void PressButton1Variant2Or3(S_OFFICER_AI& officer, float fHeading, bool bAlt) {
  CommandOrAttackVariant(officer, bAlt ? 3 : 2);
  PressButton1Facing(officer, fHeading);
}

void PressButton1Variant5(S_OFFICER_AI& officer, float fHeading) {
  CommandOrAttackVariant(officer, 5);
  PressButton1Facing(officer, fHeading);
}

void PressButton1Variant1(S_OFFICER_AI& officer) {
  CommandOrAttackVariant(officer, 1);
  // The officer's own facing is the wish, so the press asks for no turn.
  PressButton1Facing(officer, officer.m_fFacing);
}

void PressButton1Variant8Or9(S_OFFICER_AI& officer, float fHeading, bool bAlt) {
  // The two values differ only in bit 0, as 2 and 3 do above, so bAlt decides that one bit.
  CommandOrAttackVariant(officer, bAlt ? 9 : 8);
  PressButton1Facing(officer, fHeading);
}

void PressButton1Variant17(S_OFFICER_AI& officer, float fHeading) {
  CommandOrAttackVariant(officer, 17);
  PressButton1Facing(officer, fHeading);
}

// --- full-gauge presses ---------------------------------------------------------------------

void PressButton3FullGaugeFacing(S_OFFICER_AI& officer, float fHeading) {
  // Filled ahead of the press, so the gauge is full when the actor receives button 3. It is
  // refilled on each call, even while the button is already held.
  CommandFillSpecialGauge(officer);
  CommandFacing(officer, fHeading);
  CommandHold(officer, 3, kOfficerButton3);
}

void PressButton3FullGauge(S_OFFICER_AI& officer) {
  CommandFillSpecialGauge(officer);
  CommandNoFacing(officer);
  CommandHold(officer, 3, kOfficerButton3);
}

void PressButton3GuardFullGaugeFacing(S_OFFICER_AI& officer, float fHeading) {
  CommandFillSpecialGauge(officer);
  CommandFacing(officer, fHeading);
  const uint64_t qwHeld = OfficerButtonHeld(3) | OfficerButtonHeld(kCommandGuard);
  // Either button held is enough to block the pair. With the guard alone held, only the gauge and
  // the heading have changed by this point.
  if ((GetOfficerButtons(officer) & qwHeld) != 0) return;
  CommandPress(officer, kOfficerButton3Guard, true);
}

bool TurnToFixedHeadingIfFlagged(S_OFFICER_AI& officer) {
  const CActData* pActor = CommandActor(officer);
  // On false the command is untouched and the caller can still choose another. On true the buttons
  // are released and the heading is set to 3 pi / 4.
  if (pActor == nullptr || !TestMotionRowFlags(pActor, pActor->m_nMotion, 1u << 16, 0)) return false;
  CommandFacing(officer, kCommandFixedHeading);
  CommandPress(officer, 0, false);
  return true;
}

void PressButton2WhenFacing(S_OFFICER_AI& officer, float fHeading) {
  // With both keep flags gone, ReleaseHolds ends the walk or the turn on the next frame.
  officer.m_dwFlags &= ~(kOfficerAiKeepFacing | kOfficerAiKeepMovement);
  // The tolerance is pi / 16, about 11 degrees. Facing 0.5 with heading 0.6 is off by 0.1 and
  // walks; heading 0.8 is off by 0.3 and only turns.
  const float fOff = CommandWrapSum(fHeading, -officer.m_fFacing);
  // A heading that is no number counts as aligned: no wish, walk on.
  if (std::fabs(fOff) > kCommandWalkAlignment) {
    officer.m_fWantFacing = fHeading;
    CommandWriteButtons(officer.m_dwButtons, 0);
  } else {
    officer.m_fWantFacing = kCommandNoFacing;
    CommandWriteButtons(officer.m_dwButtons, kOfficerButton2);
  }
}

// --- defence ------------------------------------------------------------------------------------

void HoldDefence(S_OFFICER_AI& officer) {
  // A player unit's officer in demo mode uses the guard, button 5; the others use button 13.
  if (CommandIsDemoDrivenPlayerUnit(officer)) {
    HoldGuard(officer);
  } else {
    RaiseDefence(officer);
  }
}

void HoldDefenceFacing(S_OFFICER_AI& officer, float fHeading) {
  if (CommandIsDemoDrivenPlayerUnit(officer)) {
    GuardAndFace(officer, fHeading);
  } else {
    DefendAndFace(officer, fHeading);
  }
}

void ChooseDefenceFacing(S_OFFICER_AI& officer, float fHeading, int32_t nP1, int32_t nP2, int32_t nP3,
                         int32_t nP4) {
  // The weights are percentages added up in turn. With 40, 20, 20 and 10, a draw of 0..39 faces
  // the heading, 40..59 the opposite way, 60..79 a quarter turn added, 80..89 a quarter turn
  // subtracted, and 90..99 defends without a heading.
  const int32_t r = CommandDrawPercent();
  if (r < nP1) {
    HoldDefenceFacing(officer, fHeading);
  } else if (r < nP1 + nP2) {
    HoldDefenceFacing(officer, CommandWrapSum(fHeading, zeb2::kPi));
  } else if (r < nP1 + nP2 + nP3) {
    HoldDefenceFacing(officer, CommandWrapSum(fHeading, zeb2::kHalfPi));
  } else if (r < nP1 + nP2 + nP3 + nP4) {
    HoldDefenceFacing(officer, CommandWrapSum(fHeading, -zeb2::kHalfPi));
  } else {
    HoldDefence(officer);
  }
}

void RandomSideTurnOrGuard(S_OFFICER_AI& officer, float fHeading) {
  // Each side gets 15 draws in 100 and the plain guard the other 70. The guard button is used here
  // whether or not the demo runs.
  const int32_t r = CommandDrawPercent();
  if (r < 15) {
    GuardAndFace(officer, CommandWrapSum(fHeading, zeb2::kHalfPi));
  } else if (r < 30) {
    GuardAndFace(officer, CommandWrapSum(fHeading, -zeb2::kHalfPi));
  } else {
    HoldGuard(officer);
  }
}

// --- weighted presses ---------------------------------------------------------------------------

bool PressButton0Or1Facing(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2) {
  // With nP1 = 30 and nP2 = 50, draws 0..29 press button 0, 30..79 press button 1, and 80..99
  // return false. On false the previous command is still in place, so the caller has to deal with
  // that case.
  const int32_t r = CommandDrawPercent();
  if (r < nP1) {
    PressButton0Facing(officer, fHeading);
  } else if (r < nP1 + nP2) {
    PressButton1Facing(officer, fHeading);
  } else {
    return false;
  }
  return true;
}

bool PressButton0Or1(S_OFFICER_AI& officer, int32_t nP1, int32_t nP2) {
  // The same split as in PressButton0Or1Facing, but either press drops the facing wish.
  const int32_t r = CommandDrawPercent();
  if (r < nP1) {
    PressButton0(officer);
  } else if (r < nP1 + nP2) {
    PressButton1(officer);
  } else {
    return false;
  }
  return true;
}

bool PressButton1Chain(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2) {
  // Both shares use button 1 towards the heading: the first as a marked press that is not kept,
  // the second as a hold that is.
  const int32_t r = CommandDrawPercent();
  if (r < nP1) {
    PressButton1FacingMarked(officer, fHeading);
  } else if (r < nP1 + nP2) {
    HoldButton1Facing(officer, fHeading);
  } else {
    return false;
  }
  return true;
}

bool PressButton0Or1Chain(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2, int32_t nP3) {
  // Three shares in a row; weights that add up to 100 or more leave no draw for the false return.
  const int32_t r = CommandDrawPercent();
  if (r < nP1) {
    PressButton0Facing(officer, fHeading);
  } else if (r < nP1 + nP2) {
    PressButton1FacingMarked(officer, fHeading);
  } else if (r < nP1 + nP2 + nP3) {
    HoldButton1Facing(officer, fHeading);
  } else {
    return false;
  }
  return true;
}

bool PressGuardButton0Or1(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2) {
  // True does not promise a new press: while the guard is already held, either choice only renews
  // the heading.
  const int32_t r = CommandDrawPercent();
  if (r < nP1) {
    PressGuardButton0(officer, fHeading);
  } else if (r < nP1 + nP2) {
    PressGuardButton1(officer, fHeading);
  } else {
    return false;
  }
  return true;
}

bool RandomButton4(S_OFFICER_AI& officer, int32_t nP1, float fHeading, int32_t nP2, int32_t nP3, int32_t nP4) {
  // The draw picks the offset from the heading: 15 degrees subtracted, the reverse direction, 45
  // added or 45 subtracted, in that order. A draw past the four shares presses nothing.
  const int32_t r = CommandDrawPercent();
  float fOffset = 0.0f;
  if (r < nP1) {
    fOffset = -zeb2::kPi / 12.0f;
  } else if (r < nP1 + nP2) {
    fOffset = zeb2::kPi;
  } else if (r < nP1 + nP2 + nP3) {
    fOffset = zeb2::kPi / 4.0f;
  } else if (r < nP1 + nP2 + nP3 + nP4) {
    fOffset = -zeb2::kPi / 4.0f;
  } else {
    return false;
  }
  PressButton4Facing(officer, CommandWrapSum(fHeading, fOffset));
  return true;
}

// The weights add up to 100, so the result is always true: 0..19 takes the 15-degree offset,
// 20..39 the reverse, 40..69 plus 45 and 70..99 minus 45.
bool RandomButton4B(S_OFFICER_AI& officer, float fHeading) { return RandomButton4(officer, 20, fHeading, 20, 30, 30); }

// --- others ---------------------------------------------------------------------------------------

void GiveRandomItem(S_OFFICER_AI& officer, int32_t nOfficer) {
  // The officer's own command is cleared even when nOfficer is out of range. The item goes to
  // nOfficer, which may be a different officer.
  ClearOfficerCommand(officer);
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerAiCount)) return;
  const int32_t r = CommandDrawPercent();
  // Of 100 draws, 0..39 give item A, 40..79 item B and 80..99 item C.
  const uint32_t dwItem = r < 40 ? kCommandItemA : (r < 80 ? kCommandItemB : kCommandItemC);
  if (IBattleActorServices* pServices = GetBattleActorServices(); pServices != nullptr) {
    pServices->ApplyItemEffect(static_cast<uint32_t>(nOfficer), dwItem);
  }
}

void SetActorAimPoint(int32_t nActor, const float (&vPosition)[4]) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return;
  CActData* pActor = pMgr->m_pActWorld->FindActorByNumber(nActor);
  if (pActor == nullptr) return;
  // Written straight to the actor with all four components, bypassing the pad state. Without a
  // battle world or an actor of that number the call does nothing.
  for (int i = 0; i < 4; ++i) pActor->m_vAimPoint[i] = vPosition[i];
}
