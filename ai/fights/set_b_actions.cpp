/*
 * Moves parameter-set-B officers between gathering, holding, attacking and circling around the
 * stand-off header point. A decision returns the action id to run, while the matching execution
 * issues one step's command on the officer record and sets the done bit when the action is over,
 * sometimes after naming a follow-up in m_nNextAction. Gathering leads to a stance-dependent wait,
 * and that wait ends in an attack, a walk round the header or a return to gathering. Party attacks
 * also share the attack-party table: the decision joins a party, and the execution finds it again,
 * reports ready and strikes once the party has closed.
 */
#include "ai/fights/set_b_actions.h"

#include <cmath>

#include "app/core/game_random.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/horses/horse_officer_actions.h"
#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_action_ids.h"
#include "ai/driver/officer_action_table.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/side/attack_parties.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"

namespace {

constexpr float kSbPiOver8 = 0.39269909f;
constexpr float kSbPiOver4 = 0.78539816f;
constexpr float kSbPiOver2 = 1.5707963f;
constexpr float kSb85Degrees = 1.4835298f;
constexpr float kSbNear = 120.0f;
constexpr float kSbGatherReach = 300.0f;
constexpr float kSbGatherReachRider = 600.0f;
constexpr float kSbRiderHoldReach = 200.0f;
constexpr float kSbStrikePartyRange = 800.0f;
constexpr float kSbPartyJoinRadius = 500.0f;
constexpr float kSbAimShotRange = 500.0f;
constexpr float kSbHighStrikeRise = 180.0f;
// This has to stay above the stance-1 gathering radius plus the arrival tolerance (800 + 120 =
// 920). Otherwise an officer standing at its place would be sent from the face-off straight back
// to gathering.
constexpr float kSbFaceOffLeash = 1000.0f;
constexpr float kSbHeaderNearLinked = 700.0f;
// The band has to enclose the stance-3 distance with its arrival tolerance: 1300 give or take 120
// is 1180 to 1420, so an officer that has just gathered starts its watch inside 1000 to 1500.
constexpr float kSbWatchLow = 1000.0f;
constexpr float kSbWatchHigh = 1500.0f;
constexpr float kSbStance3Distance = 1300.0f;
constexpr uint32_t kSbHighStrikeWindow = 120;
constexpr uint32_t kSbCircleWindow = 120;
constexpr uint32_t kSbHoldFrames = 30;

// Without a battle world the header is idle at the origin: no spread points, so every
// gathering place is the officer's own position.
const S_STANDOFF_HEADER kSbNoHeader = {{0.0f, 0.0f, 0.0f, 1.0f}, 0.0f, kOfficerAiNoArea, kStandoffIdle,
                                       kAttackPartyNoSide, kAttackPartyNoOfficer, 0, 0, 0, 0};

// The returned reference points into the shared party table, so a change of header state or
// position shows at the next call. Nothing is cached on the officer.
const S_STANDOFF_HEADER& SbHeader() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr) return kSbNoHeader;
  return pParts->m_pAttackParties->m_Header;
}

bool SbIsDone(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiDone) != 0; }
bool SbIsSetB(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiParameterSetB) != 0; }
// Parameter set B without a side-plan task.
bool SbIsFree(const S_OFFICER_AI& officer) {
  return SbIsSetB(officer) && officer.m_nPlanSide >= kOfficerAiNoPlanSide;
}
bool SbIsMarked(const S_OFFICER_AI& officer) { return officer.m_nActionParam == kStandoffHold; }

// Leaves out the height at index 1, which is why the high strike compares heights separately.
// Offsets of 300 in x and 400 in z give 500 whatever the rise.
float SbDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

float SbHeaderDistance(const S_OFFICER_AI& officer) { return SbDistance(officer.m_vPos, SbHeader().m_vPos); }
float SbHeaderHeading(const S_OFFICER_AI& officer) { return GetYawTo(officer.m_vPos, SbHeader().m_vPos); }

uint32_t SbOfficerSide(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  // The id is checked before it indexes the entry table. An officer outside the table gets the
  // no-side value.
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return kAttackPartyNoSide;
  return pState->m_OfficerEntry[officer.m_nId].m_dwSide;
}

float SbWrap(float fHeading) { return WrapAngleDelta(fHeading, 0.0f); }

// Walks toward the gathering place, skirting the header point: straight on when the
// place lies no farther than the header, otherwise a quarter turn off toward the side
// the place lies on, so the officer never crosses the middle.
void SbWalkAroundHeader(S_OFFICER_AI& officer, const float (&vGather)[4]) {
  const float hG = GetYawTo(officer.m_vPos, vGather);
  if (SbDistance(officer.m_vPos, vGather) <= SbHeaderDistance(officer)) {
    WalkTowardHeading(&officer, hG);
    return;
  }
  // With the place at heading 0.2 and the header at 0.5, the delta is -0.3 and the officer walks
  // at 0.2 - 0.785 = -0.585, further from the header. A delta of exactly zero takes the plus side.
  const float fDelta = WrapAngleDelta(hG, SbHeaderHeading(officer));
  WalkTowardHeading(&officer, SbWrap(fDelta < 0.0f ? hG - kSbPiOver4 : hG + kSbPiOver4));
}

// The tests both party entries share: the moment, the opponent in front and attackable
// within the limit (exclusive).
bool SbMayJoinParty(const S_OFFICER_AI& officer, float fLimit) {
  // The link test has to precede the dereference of m_pLinked below. Both callers rely on it too,
  // since SbJoin dereferences the link without a test of its own.
  if (SbHeader().m_nState == kStandoffLine || IsLinkLost(officer)) return false;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (!IsFacingLinkedWithin(officer, kSbPiOver2) || !CanAttackOfficer(officer, linked)) return false;
  return GetLinkedDistance(officer) < fLimit;
}

// A true result means the officer is now registered with the party, so the caller has to follow it
// with the matching party action. The officer record itself stays unchanged, hence the const
// reference.
bool SbJoin(S_ATTACK_PARTY* pParty, const S_OFFICER_AI& officer) {
  return pParty != nullptr && JoinAttackParty(pParty, officer, *officer.m_pLinked, kSbPartyJoinRadius);
}

int32_t SbLinkedAttack(const S_OFFICER_AI& officer) {
  // Callers treat a result below ACT_KEEP as a real action to switch to, and anything else as no
  // reaction.
  return ChooseLinkedAttackAction(officer, GetRoleChoiceWorld());
}

// A one-shot attack ends in the settle wait; only the flag is tested.
int32_t SbDecideOneShot(const S_OFFICER_AI& officer) {
  // Unlike SbIsFree, this does not send an officer with a side-plan task to idle, so gaining a
  // task in the middle of an attack does not by itself cut the attack off.
  if (!SbIsSetB(officer)) return ACT_IDLE;
  return DecideSettle(officer);
}

// After the turn toward the opponent the action is done whatever the turn did.
void SbTurnAndMarkDone(S_OFFICER_AI& officer) {
  // The action is marked done rather than finished, because finishing stops the officer first and
  // would override the turn command just given.
  TurnTowardLinked(&officer, kSbPiOver8);
  MarkActionDone(officer);
}

}  // namespace

// ---- Entry tests and the gathering place ----

bool TryJoinSetBStrikeParty(const S_OFFICER_AI& officer) {
  if (officer.m_nAiKind > 2) return false;
  if (!SbMayJoinParty(officer, kSbStrikePartyRange)) return false;
  // Joining comes last because it changes the party table; an officer failing one of the tests
  // above must not take a place in the party.
  return SbJoin(GetPartyMid(officer), officer);
}

bool TryJoinSetBVolleyParty(const S_OFFICER_AI& officer) {
  if (officer.m_nAiKind != 3) return false;
  if (!SbMayJoinParty(officer, static_cast<float>(GetAiKindRange(officer.m_nAiKind).wReach))) return false;
  return SbJoin(GetVolleyParty(officer), officer);
}

void GetSetBGatherPoint(const S_OFFICER_AI& officer, float (&vOut)[4]) {
  const S_STANDOFF_HEADER& header = SbHeader();
  float fRadius = 0.0f;
  switch (officer.m_nStance) {
    case 0:
      fRadius = 1000.0f;
      break;
    case 1:
      // During a line stand-off the marked officers stand at 500 and the unmarked ones wait behind
      // them at 800. In another header state both stand at 500.
      fRadius = header.m_nState != kStandoffLine || SbIsMarked(officer) ? 500.0f : 800.0f;
      break;
    case 2:
      fRadius = 800.0f;
      break;
    case 3:
      // The place lies on the ray from the header through the officer, so the officer moves
      // straight in or out and keeps its bearing. Standing 2000 east of the header, it is sent to
      // 1300 east.
      OffsetPositionByAngle(header.m_vPos, GetYawTo(header.m_vPos, officer.m_vPos), kSbStance3Distance, vOut);
      ClampToMapBounds(vOut);
      return;
    default:
      break;
  }
  // A radius still at zero means a stance without a place of its own, and the short circuit then
  // skips the spread lookup. Both that case and a failed lookup give the officer's own position,
  // which makes the gathering distance zero unless the map clamp moves the point.
  if (fRadius <= 0.0f ||
      !GetSpreadPositionAroundPoint(vOut, header, SbOfficerSide(officer), fRadius, officer.m_nId)) {
    for (int i = 0; i < 4; ++i) vOut[i] = officer.m_vPos[i];
  }
  ClampToMapBounds(vOut);
}

// ---- Decisions ----

int32_t DecideSetBGather(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  // Role 10 has to dismount before the opponent, the parties or the stance are looked at.
  if (officer.m_nRole == 10) return ACT_DISMOUNT;
  const int32_t nReaction = SbLinkedAttack(officer);
  if (nReaction < ACT_KEEP) return nReaction;
  // A reaction to the opponent returns before this point, so an officer about to react does not
  // occupy a party place. The two party tests accept different AI kinds, 0 to 2 and 3, so at most
  // one of them can join.
  if (TryJoinSetBStrikeParty(officer)) return ACT_SETB_PARTY_STRIKE;
  if (TryJoinSetBVolleyParty(officer)) return ACT_SETB_PARTY_VOLLEY;
  if (!SbIsDone(officer)) return ACT_SETB_GATHER;
  // Reached once the gathering is done. The stance picks the wait, and an unknown stance simply
  // gathers again.
  switch (officer.m_nStance) {
    case 0: return ACT_SETB_HOLD_FACE;
    case 1: return ACT_SETB_FACE_OFF;
    case 2: return ACT_SETB_HOLD;
    case 3: return ACT_SETB_WATCH;
    default: return ACT_SETB_GATHER;
  }
}

int32_t DecideSetBHoldFace(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  // The parties are tried before the follow-up is looked at, so a successful join takes precedence
  // over a strike that the execution has just queued. Neither the linked attack nor the role-10
  // dismount is tested here.
  if (TryJoinSetBStrikeParty(officer)) return ACT_SETB_PARTY_STRIKE;
  if (TryJoinSetBVolleyParty(officer)) return ACT_SETB_PARTY_VOLLEY;
  return DecideFollowUp(officer, ACT_SETB_GATHER);
}

int32_t DecideSetBStrike(S_OFFICER_AI& officer) { return SbDecideOneShot(officer); }
int32_t DecideSetBHighStrike(S_OFFICER_AI& officer) { return SbDecideOneShot(officer); }
int32_t DecideSetBAimShot(S_OFFICER_AI& officer) { return SbDecideOneShot(officer); }
int32_t DecideSetBPartyStrike(S_OFFICER_AI& officer) { return SbDecideOneShot(officer); }
int32_t DecideSetBPartyVolley(S_OFFICER_AI& officer) { return SbDecideOneShot(officer); }

int32_t DecideSetBFaceOff(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  if (officer.m_nRole == 10) return ACT_DISMOUNT;
  const int32_t nReaction = SbLinkedAttack(officer);
  if (nReaction < ACT_KEEP) return nReaction;
  // The leash applies even before the face-off is done, but after the reaction test, so an officer
  // that has strayed beyond 1000 may still answer its opponent first.
  if (SbHeaderDistance(officer) > kSbFaceOffLeash) return ACT_SETB_GATHER;
  return DecideFollowUp(officer, ACT_SETB_GATHER);
}

int32_t DecideSetBCircle(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  const int32_t nReaction = SbLinkedAttack(officer);
  if (nReaction < ACT_KEEP) return nReaction;
  // Circling and facing off form a loop: the face-off queues the circle when it finds no attack,
  // and the circle hands control back here.
  return DecideChain(officer, ACT_SETB_FACE_OFF);
}

int32_t DecideSetBHold(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  const int32_t nReaction = SbLinkedAttack(officer);
  if (nReaction < ACT_KEEP) return nReaction;
  return DecideFollowUp(officer, ACT_SETB_GATHER);
}

// The watch takes no notice of the linked opponent, in the decision or in the execution; it
// depends on the header point alone.
int32_t DecideSetBWatch(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  return DecideFollowUp(officer, ACT_SETB_GATHER);
}

int32_t DecideSetBOrbit(S_OFFICER_AI& officer) {
  if (!SbIsFree(officer)) return ACT_IDLE;
  return DecideChain(officer, ACT_SETB_GATHER);
}

// ---- Executions ----

void ExecuteSetBGather(S_OFFICER_AI& officer) {
  float vGather[4];
  GetSetBGatherPoint(officer, vGather);
  const float hG = GetYawTo(officer.m_vPos, vGather);
  const float dG = SbDistance(officer.m_vPos, vGather);
  // Kind 5 starts its close approach at 600 instead of 300. Beyond the threshold the officer walks
  // round the header; inside it, it faces the header first.
  const float fThreshold = officer.m_nAiKind == 5 ? kSbGatherReachRider : kSbGatherReach;
  if (dG > fThreshold) {
    SbWalkAroundHeader(officer, vGather);
    return;
  }
  // A marked stance-1 officer in a running line stand-off stands where it is.
  if (SbHeader().m_nState == kStandoffRing || officer.m_nStance != 1 || !SbIsMarked(officer)) {
    if (FaceHeading(officer, SbHeaderHeading(officer))) return;
    // From here to the threshold the officer covers the last stretch with a command carrying the
    // heading to the place, and the action stays open. At 120 or less it falls through and
    // completes.
    if (dG > kSbNear) {
      if (officer.m_nAiKind == 2 || officer.m_nAiKind == 5) {
        GuardAndFace(officer, hG);
      } else {
        HoldDefenceFacing(officer, hG);
      }
      return;
    }
  }
  // Kind 2 is marked done with its guard still held. Finishing would stop the officer and drop the
  // guard between this action and the next.
  if (officer.m_nAiKind == 2) {
    HoldGuard(officer);
    MarkActionDone(officer);
  } else {
    FinishAction(officer);
  }
}

void ExecuteSetBHoldFace(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  if (FaceHeading(officer, h)) {
    // Clearing the timer during a turn lets the attack and distance tests run as soon as the
    // officer faces its opponent, instead of waiting out an old hold.
    officer.m_dwActionTimer = 0;
    return;
  }
  if (IsStepTimerRunning(officer)) return;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (officer.m_nRole == 0) {
    if (CanAttackOfficer(officer, linked) && GetLinkedDistance(officer) <= GetApproachDistance(officer)) {
      const float fRise = linked.m_vPos[1] - officer.m_vPos[1];
      // The rise is the opponent's height minus the officer's. An opponent 200 higher calls for
      // the high strike; one 150 higher, or lower than the officer, gets the normal strike.
      officer.m_nNextAction = fRise >= kSbHighStrikeRise ? ACT_SETB_HIGH_STRIKE : ACT_SETB_STRIKE;
      SbTurnAndMarkDone(officer);
      return;
    }
  } else if (officer.m_nRole == 1) {
    if (SbHeader().m_nState != kStandoffLine && CanAttackOfficer(officer, linked) &&
        GetLinkedDistance(officer) <= kSbAimShotRange) {
      officer.m_nNextAction = ACT_SETB_AIM_SHOT;
      SbTurnAndMarkDone(officer);
      return;
    }
  }
  float vGather[4];
  GetSetBGatherPoint(officer, vGather);
  const float dG = SbDistance(officer.m_vPos, vGather);
  // Kind 5 leaves before the hold timer is set, so its distance is tested again at every step in
  // which it faces the opponent.
  if (officer.m_nAiKind == 5) {
    if (dG > kSbRiderHoldReach) {
      SbTurnAndMarkDone(officer);
    } else {
      ClearOfficerCommand(officer);
    }
    return;
  }
  // Being marked done without a queued attack is how an officer that has drifted from its place
  // gets back to gathering. The limit equals the gathering's arrival distance.
  if (dG > kSbNear) {
    SbTurnAndMarkDone(officer);
    return;
  }
  if (officer.m_nAiKind == 2) {
    RandomSideTurnOrGuard(officer, h);
  } else {
    ChooseDefenceFacing(officer, h, 0, 0, 15, 15);
  }
  // The timer keeps the chosen defence for 30 frames. Without it a new random choice would be made
  // at each step.
  officer.m_dwActionTimer = kSbHoldFrames;
}

void ExecuteSetBStrike(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer) || !CanAttackOfficer(officer, *officer.m_pLinked)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  if (FaceHeading(officer, h)) return;
  if (officer.m_nAiKind == 2) {
    // Kind 2 has to be in motion 12 before the button counts, so it holds guard over as many steps
    // as that takes. The other kinds press as soon as they face the opponent.
    if (!IsInMotion12(&officer)) {
      HoldGuard(officer);
      return;
    }
    PressButton1Variant8Or9(officer, h, false);
  } else {
    PressButton1Variant2Or3(officer, h, false);
  }
  MarkActionDone(officer);
}

void ExecuteSetBHighStrike(S_OFFICER_AI& officer) {
  // The strike takes two stages: button 2 is held until motion 22 or 23 begins, then button 0 is
  // pressed. The window of 120 frames ends an attempt in which that motion does not come.
  if (GetActionAge(officer) > kSbHighStrikeWindow || IsLinkLost(officer) ||
      !CanAttackOfficer(officer, *officer.m_pLinked)) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  // This is tested before the facing, so a turn cannot delay the second press while the motion
  // lasts.
  if (IsInMotion22Or23(&officer)) {
    PressButton0Facing(officer, h);
    MarkActionDone(officer);
    return;
  }
  if (!FaceHeading(officer, h)) PressButton2FacingHold(officer, h);
}

void ExecuteSetBAimShot(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  // Button 14 is held from step to step until motion flag 0 comes up, and this press then ends the
  // action. The test stands before the aiming so that the shot uses the point already set.
  if (IsMotionFlag0Set(&officer)) {
    PressButton0(officer);
    MarkActionDone(officer);
    return;
  }
  if ((officer.m_dwFlags & kOfficerAiActionState1) == 0) {
    // The error is drawn once per shot, up to a fifth of the distance on each axis; a
    // distance that is no finite number, or a very long one, counts as the cap.
    float d = GetLinkedDistance(officer);
    if (!(d < kSetBAimDistanceCap)) d = kSetBAimDistanceCap;
    // At a distance of 1000, e is 200, the draw covers 0 to 400 and the offset runs from -200 to
    // 200. At the cap e is 4000, so the draw's bound is 8001.
    const int32_t e = static_cast<int32_t>(d) / 5;
    const S_OFFICER_AI& linked = *officer.m_pLinked;
    float vAim[4] = {linked.m_vPos[0], linked.m_vPos[1], linked.m_vPos[2], linked.m_vPos[3]};
    const auto r1 = static_cast<int32_t>(RandomInt(static_cast<uint32_t>(2 * e + 1)));
    vAim[0] += static_cast<float>(r1 - e);
    const auto r2 = static_cast<int32_t>(RandomInt(static_cast<uint32_t>(2 * e + 1)));
    vAim[2] += static_cast<float>(r2 - e);
    ClampToMapBounds(vAim);
    SetActorAimPoint(static_cast<int32_t>(officer.m_nId), vAim);
    officer.m_dwFlags |= kOfficerAiActionState1;
  }
  HoldButton14(officer);
}

void ExecuteSetBPartyStrike(S_OFFICER_AI& officer) {
  S_ATTACK_PARTY* pParty = nullptr;
  // The party is looked up again at each step and no pointer is kept on the officer. A lost link
  // or a membership that has gone ends the action here.
  if (!IsLinkLost(officer) && officer.m_nAiKind <= 2) pParty = GetPartyHolding(GetPartyMid(officer), officer);
  if (pParty == nullptr) {
    FinishAction(officer);
    return;
  }
  const float h = GetYawToLinked(officer);
  // While the party is open the member turns, waits in place and reports ready, and the action
  // stays open. It reports ready only once it faces the opponent.
  if (pParty->m_byClosed == 0) {
    if (FaceHeading(officer, h)) return;
    if (officer.m_nAiKind == 2) {
      HoldGuard(officer);
    } else {
      ClearOfficerCommand(officer);
    }
    SetAttackPartyMemberReady(pParty, officer.m_nId);
    return;
  }
  // A member that had not reported ready by the time the party closed drops its attack.
  if (!IsAttackPartyMemberReady(*pParty, officer.m_nId)) {
    FinishAction(officer);
    return;
  }
  if (FaceHeading(officer, h)) return;
  if (officer.m_nAiKind == 2) {
    if (!IsInMotion12(&officer)) {
      HoldGuard(officer);
      return;
    }
    PressButton1Variant17(officer, h);
  } else {
    PressButton1Variant5(officer, h);
  }
  // Leaving comes after the press. Leaving while kind 2 still waits for motion 12 would make the
  // next lookup fail and finish the action without a strike.
  LeaveAttackParty(pParty, officer.m_nId);
  MarkActionDone(officer);
}

void ExecuteSetBPartyVolley(S_OFFICER_AI& officer) {
  S_ATTACK_PARTY* pParty = nullptr;
  if (!IsLinkLost(officer) && officer.m_nAiKind == 3) pParty = GetPartyHolding(GetVolleyParty(officer), officer);
  if (pParty == nullptr) {
    FinishAction(officer);
    return;
  }
  if (pParty->m_byClosed != 0) {
    if (!IsAttackPartyMemberReady(*pParty, officer.m_nId) || !IsMotionFlag0Set(&officer)) {
      FinishAction(officer);
      return;
    }
    // The shot goes along the current facing, because the turn and the aim point were settled
    // while the party was open.
    PressButton1Facing(officer, officer.m_fFacing);
    LeaveAttackParty(pParty, officer.m_nId);
    MarkActionDone(officer);
    return;
  }
  // Each member aims at its own point: its place on the party line laid over the target.
  float vOffset[4];
  // With the target at x 1000, z 2000 and an offset of 50 and -30, this member aims at 1050, 1970.
  // It also turns toward that point rather than toward the opponent.
  GetAttackPartySlotOffset(*pParty, officer.m_nId, vOffset);
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  float vAim[4] = {linked.m_vPos[0] + vOffset[0], linked.m_vPos[1] + vOffset[1], linked.m_vPos[2] + vOffset[2],
                   linked.m_vPos[3]};
  ClampToMapBounds(vAim);
  if (FaceHeading(officer, GetYawTo(officer.m_vPos, vAim))) return;
  SetActorAimPoint(static_cast<int32_t>(officer.m_nId), vAim);
  HoldButton14(officer);
  // Readiness waits for the motion flag because the closed branch demands the same flag before it
  // lets the member shoot.
  if (IsMotionFlag0Set(&officer)) SetAttackPartyMemberReady(pParty, officer.m_nId);
}

void ExecuteSetBFaceOff(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  const S_STANDOFF_HEADER& header = SbHeader();
  // Outside a ring, an opponent far from the header, or one that is not this officer's
  // to take (an unmarked officer leaves unmarked player units and marked officers to
  // others), is only faced.
  const bool bLinkedPlayerUnit = (linked.m_dwFlags & kOfficerAiPlayerUnit) != 0;
  // In a line stand-off a marked officer may attack an opponent 600 from the header but not one at
  // 700. An unmarked officer needs, besides that distance, an opponent that is an unmarked player
  // unit.
  const bool bHoldBack =
      header.m_nState != kStandoffRing &&
      (SbDistance(linked.m_vPos, header.m_vPos) >= kSbHeaderNearLinked ||
       (!SbIsMarked(officer) && (!bLinkedPlayerUnit || SbIsMarked(linked))));
  if (!bHoldBack && CanAttackOfficer(officer, linked)) {
    const int32_t nAttack = ChooseRoleAction(officer, GetRoleChoiceWorld());
    if (nAttack < ACT_KEEP) {
      QueueAndFinish(officer, nAttack);
      return;
    }
  }
  if (FaceLinked(officer)) return;
  QueueAndFinish(officer, ACT_SETB_CIRCLE);
}

void ExecuteSetBCircle(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  // The walk ends on arrival within 120 or after 120 frames, whichever comes first. The officer
  // then turns to its opponent before finishing, so the face-off starts with the turn made.
  if (GetActionAge(officer) <= kSbCircleWindow) {
    float vGather[4];
    GetSetBGatherPoint(officer, vGather);
    if (SbDistance(officer.m_vPos, vGather) > kSbNear) {
      SbWalkAroundHeader(officer, vGather);
      return;
    }
  }
  if (!FaceHeading(officer, GetYawToLinked(officer))) FinishAction(officer);
}

void ExecuteSetBHold(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (FaceHeading(officer, GetYawToLinked(officer))) {
    officer.m_dwActionTimer = 0;
    return;
  }
  float vGather[4];
  GetSetBGatherPoint(officer, vGather);
  // An officer at its place keeps standing with the action open. Drifting beyond 120 marks it
  // done, which leads back to gathering.
  if (SbDistance(officer.m_vPos, vGather) > kSbNear) {
    SbTurnAndMarkDone(officer);
  } else {
    ClearOfficerCommand(officer);
  }
}

void ExecuteSetBWatch(S_OFFICER_AI& officer) {
  const float dA = SbHeaderDistance(officer);
  // Leaving the band finishes the watch, and gathering then brings the officer back to 1300.
  if (dA < kSbWatchLow || dA > kSbWatchHigh) {
    FinishAction(officer);
    return;
  }
  if (SbHeader().m_nState == kStandoffRing) {
    QueueAndFinish(officer, ACT_SETB_ORBIT);
    return;
  }
  if (!FaceHeading(officer, SbHeaderHeading(officer))) ClearOfficerCommand(officer);
}

void ExecuteSetBOrbit(S_OFFICER_AI& officer) {
  const float dA = SbHeaderDistance(officer);
  if (dA < kSbWatchLow || dA > kSbWatchHigh) {
    FinishAction(officer);
    return;
  }
  const float hA = SbHeaderHeading(officer);
  const bool bEven = (SbHeader().m_nState & 1u) == 0;
  // Five degrees short of a right angle offsets the outward drift of straight steps: from 1300
  // out, a step of 100 ends at about 1295, where a right angle would give about 1304. The
  // direction follows the header state at each step, so it can reverse during the walk.
  WalkTowardHeading(&officer, SbWrap(bEven ? hA + kSb85Degrees : hA - kSb85Degrees));
}

// ---- Registration ----

void RegisterSetBActions() {
  const struct {
    int32_t m_nId;
    PFN_OFFICER_DECIDE m_pfnDecide;
    PFN_OFFICER_EXECUTE m_pfnExecute;
  } kSetBHandlers[] = {
      {ACT_SETB_GATHER, &DecideSetBGather, &ExecuteSetBGather},
      {ACT_SETB_HOLD_FACE, &DecideSetBHoldFace, &ExecuteSetBHoldFace},
      {ACT_SETB_STRIKE, &DecideSetBStrike, &ExecuteSetBStrike},
      {ACT_SETB_HIGH_STRIKE, &DecideSetBHighStrike, &ExecuteSetBHighStrike},
      {ACT_SETB_AIM_SHOT, &DecideSetBAimShot, &ExecuteSetBAimShot},
      {ACT_SETB_PARTY_STRIKE, &DecideSetBPartyStrike, &ExecuteSetBPartyStrike},
      {ACT_SETB_PARTY_VOLLEY, &DecideSetBPartyVolley, &ExecuteSetBPartyVolley},
      {ACT_SETB_FACE_OFF, &DecideSetBFaceOff, &ExecuteSetBFaceOff},
      {ACT_SETB_CIRCLE, &DecideSetBCircle, &ExecuteSetBCircle},
      {ACT_SETB_HOLD, &DecideSetBHold, &ExecuteSetBHold},
      {ACT_SETB_WATCH, &DecideSetBWatch, &ExecuteSetBWatch},
      {ACT_SETB_ORBIT, &DecideSetBOrbit, &ExecuteSetBOrbit},
  };
  // An action id needs its row in the table above to get its handlers from this function; the enum
  // value alone does not connect them.
  for (const auto& entry : kSetBHandlers) SetOfficerActionHandlers(entry.m_nId, entry.m_pfnDecide, entry.m_pfnExecute);
}
