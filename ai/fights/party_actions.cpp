/*
 * Carries out the attack-party actions one think at a time. A member action first looks up the
 * party that holds the officer, then branches on the party's closed byte: while it is 0 the
 * officer takes its place and is marked ready, afterwards it attacks. Most attacks then give up
 * the slot and set the done bit, but the ride charge keeps its slot for the ride that follows. The
 * follow-up charge 66 is the exception and reads no party at all.
 */
#include "ai/fights/party_actions.h"

#include "ai/driver/action_forms.h"
#include "ai/fights/linked_fight.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/navigation_map.h"
#include "ai/side/attack_parties.h"
#include "ai/world/ai_world_parts.h"

namespace {

constexpr float kPartyTurnLimit = 0.39269909f;  // pi / 8
// Used both for reaching the party's spot and for closing on the opponent before the jump of a
// strike.
constexpr float kPartyGatherRadius = 500.0f;
// Tighter than the gather radius because each volley member has its own place in the line.
constexpr float kPartyLineRadius = 120.0f;
constexpr uint32_t kPartyFollowWindow = 120;
constexpr uint32_t kPartyRideOnWindow = 240;

// The common start of every member action: the link, the AI kind's party for the
// action and the officer's slot in it. Null (the action finished) when one is missing;
// the charges also give up while the linked officer is in a flag-13 attack or a flag-23
// motion. Writes the heading to the linked officer.
S_ATTACK_PARTY* BeginPartyMember(S_OFFICER_AI& officer, int32_t nAction, float* pfHeading) {
  // The link is tested first, so a non-null return also guarantees m_pLinked, which the handlers
  // then read without testing it again.
  S_ATTACK_PARTY* pParty = IsLinkLost(officer) ? nullptr : GetPartyHolding(FindPartyOfAction(officer, nAction), officer);
  if (pParty == nullptr) {
    FinishAction(officer);
    return nullptr;
  }
  // 99 shares its body with 65 but is not in this list, so it carries on through such an attack or
  // motion.
  if (nAction == ACT_PARTY_CHARGE || nAction == ACT_PARTY_CHARGE_SECOND || nAction == ACT_PARTY_STRIKE) {
    const S_OFFICER_AI* pLinked = officer.m_pLinked;
    if (IsOfficerAttackFlag13Set(static_cast<int32_t>(pLinked->m_nId)) || IsMotionFlag23Set(pLinked)) {
      FinishAction(officer);
      return nullptr;
    }
  }
  *pfHeading = GetYawToLinked(officer);
  return pParty;
}

// Walk to the party's spot, face (the heading, or the line angle for the ride party),
// stand (kind 2 of the charges guarding) and mark the slot ready.
void GatherAtPartySpot(S_OFFICER_AI& officer, S_ATTACK_PARTY& party, int32_t nAction, float fHeading) {
  // Each step that still has work ends the think, so the ready mark below is reached only by an
  // officer that has both arrived and turned.
  if (MoveTowardPosition(&officer, party.m_vPos, GetAreaNodeOfRecord(party.m_vPos), kPartyGatherRadius)) return;
  // Riders line up along the party's common angle, not each toward the opponent, since the charge
  // and the ride after it follow that angle.
  const float fFace = nAction == ACT_PARTY_RIDE_CHARGE ? party.m_fAngle : fHeading;
  if (TurnIfAngleAbove(&officer, kPartyTurnLimit, fFace)) return;
  if (officer.m_nAiKind == 2 && (nAction == ACT_PARTY_CHARGE || nAction == ACT_PARTY_CHARGE_SECOND)) {
    HoldGuard(officer);
  } else {
    ClearOfficerCommand(officer);
  }
  SetAttackPartyMemberReady(&party, officer.m_nId);
}

// Called after the press. The done bit is set directly because FinishAction would clear the button
// just pressed.
void StrikeAndLeave(S_OFFICER_AI& officer, S_ATTACK_PARTY& party) {
  LeaveAttackParty(&party, officer.m_nId);
  officer.m_dwFlags |= kOfficerAiDone;
}

// 63 and 64 once the party has closed.
void ChargeClosedParty(S_OFFICER_AI& officer, S_ATTACK_PARTY& party, bool bFirst, float fHeading) {
  // A member that was not ready when the party closed drops out instead of charging late.
  if (!IsAttackPartyMemberReady(party, officer.m_nId)) {
    FinishAction(officer);
    return;
  }
  // The heading is taken afresh each think, so an opponent that moved since the gathering is faced
  // again before the press.
  if (TurnIfAngleAbove(&officer, kPartyTurnLimit, fHeading)) return;
  if (officer.m_nAiKind == 2) {
    // The guard hit motion is the opening of this kind's charge.
    if (!IsInMotion12(&officer)) {
      // The slot is kept while waiting, so the next think comes back here until motion 12 plays.
      HoldGuard(officer);
      return;
    }
    if (bFirst) {
      PressButton1Variant8Or9(officer, fHeading, true);
    } else {
      PressButton1Variant17(officer, fHeading);
    }
  } else if (bFirst) {
    PressButton1Variant2Or3(officer, fHeading, true);
  } else {
    PressButton1Variant5(officer, fHeading);
  }
  StrikeAndLeave(officer, party);
}

void ExecutePartyChargeOf(S_OFFICER_AI& officer, int32_t nAction) {
  float fHeading = 0.0f;
  S_ATTACK_PARTY* pParty = BeginPartyMember(officer, nAction, &fHeading);
  if (pParty == nullptr) return;
  if (pParty->m_byClosed == 0) {
    GatherAtPartySpot(officer, *pParty, nAction, fHeading);
  } else {
    ChargeClosedParty(officer, *pParty, nAction == ACT_PARTY_CHARGE, fHeading);
  }
}

// 65 and 99: button 1 toward the facing, then once its finish motion plays the jump
// at the linked officer, and the strike from the jump.
void ExecutePartyStrikeOf(S_OFFICER_AI& officer, int32_t nAction) {
  float fHeading = 0.0f;
  S_ATTACK_PARTY* pParty = BeginPartyMember(officer, nAction, &fHeading);
  if (pParty == nullptr) return;
  if (pParty->m_byClosed == 0) {
    GatherAtPartySpot(officer, *pParty, nAction, fHeading);
    return;
  }
  if (!IsAttackPartyMemberReady(*pParty, officer.m_nId)) {
    FinishAction(officer);
    return;
  }
  // Last stage of the strike, tested ahead of the state bit. The press uses the officer's own
  // facing, not the heading to the opponent.
  if (IsInMotion22Or23(&officer)) {
    PressButton1Facing(officer, officer.m_fFacing);
    StrikeAndLeave(officer, *pParty);
    return;
  }
  // The state bit records that the finish motion has been seen. Without it, the end of that motion
  // would look like the start of the action and button 1 would be pressed again. In sequence:
  // press, finish motion sets the bit, walk until the motion ends, approach to 500, button 2, then
  // motion 22 or 23 brings the strike.
  if ((officer.m_dwFlags & kOfficerAiActionState1) == 0) {
    if (!IsInFinishMotion(&officer)) {
      PressButton1Variant1(officer);
      return;
    }
    officer.m_dwFlags |= kOfficerAiActionState1;
    WalkTowardHeading(&officer, fHeading);
    return;
  }
  if (IsInFinishMotion(&officer)) {
    WalkTowardHeading(&officer, fHeading);
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (!MoveTowardPosition(&officer, linked.m_vPos, linked.m_nAreaId, kPartyGatherRadius)) {
    PressButton2FacingHold(officer, fHeading);
  }
}

}  // namespace

// 85 and 86 map to the same party, which lets a rider's slot carry over from one to the other. An
// id without a party, such as 66, gets null.
S_ATTACK_PARTY* FindPartyOfAction(const S_OFFICER_AI& officer, int32_t nAction) {
  switch (nAction) {
    case ACT_PARTY_CHARGE:
      return GetPartyNear(officer);
    case ACT_PARTY_CHARGE_SECOND:
      return GetPartyMid(officer);
    case ACT_PARTY_STRIKE:
      return GetPartyFar(officer);
    case ACT_PARTY_VOLLEY:
      return GetVolleyParty(officer);
    case ACT_PARTY_RIDE_CHARGE:
    case ACT_PARTY_RIDE_ON:
      return GetRideParty(officer);
    case ACT_PARTY_R16_CHARGE:
      return GetR16PartyNear(officer);
    case ACT_PARTY_R16_STRIKE:
      return GetR16PartyFar(officer);
    default:
      return nullptr;
  }
}

void ExecutePartyCharge(S_OFFICER_AI& officer) { ExecutePartyChargeOf(officer, ACT_PARTY_CHARGE); }
void ExecutePartyChargeSecond(S_OFFICER_AI& officer) { ExecutePartyChargeOf(officer, ACT_PARTY_CHARGE_SECOND); }
void ExecutePartyStrike(S_OFFICER_AI& officer) { ExecutePartyStrikeOf(officer, ACT_PARTY_STRIKE); }
void ExecutePartyR16Strike(S_OFFICER_AI& officer) { ExecutePartyStrikeOf(officer, ACT_PARTY_R16_STRIKE); }

// Lives only as long as the officer's own flag-6 attack or finish motion, and at most through age
// 120; at 121 it finishes. Within that time the press is repeated each think toward the opponent's
// current position.
void ExecutePartyFollowCharge(S_OFFICER_AI& officer) {
  if (GetActionAge(officer) > kPartyFollowWindow || IsLinkLost(officer)) {
    FinishAction(officer);
    return;
  }
  if (!IsOfficerAttackFlag6Set(static_cast<int32_t>(officer.m_nId)) && !IsInFinishMotion(&officer)) {
    FinishAction(officer);
    return;
  }
  PressButton1Variant2Or3(officer, GetYawToLinked(officer), false);
}

void ExecutePartyVolley(S_OFFICER_AI& officer) {
  float fHeading = 0.0f;
  S_ATTACK_PARTY* pParty = BeginPartyMember(officer, ACT_PARTY_VOLLEY, &fHeading);
  if (pParty == nullptr) return;
  if (pParty->m_byClosed != 0) {
    // There is no waiting once the party has closed: a member that is not ready, or whose motion
    // flag 0 is down at this think, finishes without shooting.
    if (IsAttackPartyMemberReady(*pParty, officer.m_nId) && IsMotionFlag0Set(&officer)) {
      // The volley goes off on button 1, unlike a lone shot's button 0.
      PressButton1(officer);
      StrikeAndLeave(officer, *pParty);
    } else {
      FinishAction(officer);
    }
    return;
  }
  float vOffset[4];
  GetAttackPartySlotOffset(*pParty, officer.m_nId, vOffset);
  float vPlace[4] = {pParty->m_vPos[0] + vOffset[0], pParty->m_vPos[1] + vOffset[1], pParty->m_vPos[2] + vOffset[2],
                     pParty->m_vPos[3]};
  // Clamped before the area lookup and the blocked test, so both judge the point the officer will
  // really walk to.
  ClampToMapBounds(vPlace);
  const uint32_t dwArea = GetAreaNodeOfRecord(vPlace);
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // Without a world or a navigation map the blocked test is skipped and the place is accepted.
  if (pParts != nullptr && pParts->m_pNavMap != nullptr && pParts->m_pNavMap->IsPositionBlocked(vPlace, dwArea)) {
    FinishAction(officer);
    return;
  }
  if (MoveTowardPosition(&officer, vPlace, dwArea, kPartyLineRadius)) return;
  // With a party spot at x 1000, an offset of 150 and a target at x 3000, the member stands at
  // 1150 and aims at 3150, so the shots run parallel.
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  // Each member aims at its own point, the line's offset laid over the target.
  const float vAim[4] = {linked.m_vPos[0] + vOffset[0], linked.m_vPos[1] + vOffset[1], linked.m_vPos[2] + vOffset[2],
                         linked.m_vPos[3]};
  if (TurnIfAngleAbove(&officer, kPartyTurnLimit, GetYawTo(officer.m_vPos, vAim))) return;
  SetActorAimPoint(static_cast<int32_t>(officer.m_nId), vAim);
  HoldButton14(officer);
  // Button 14 is held on every think here, but the member counts as ready only once motion flag 0
  // is up, the same flag the release tests.
  if (IsMotionFlag0Set(&officer)) SetAttackPartyMemberReady(pParty, officer.m_nId);
}

void ExecutePartyRideCharge(S_OFFICER_AI& officer) {
  float fHeading = 0.0f;
  S_ATTACK_PARTY* pParty = BeginPartyMember(officer, ACT_PARTY_RIDE_CHARGE, &fHeading);
  if (pParty == nullptr) return;
  if (pParty->m_byClosed == 0) {
    GatherAtPartySpot(officer, *pParty, ACT_PARTY_RIDE_CHARGE, fHeading);
    return;
  }
  if (TurnIfAngleAbove(&officer, kPartyTurnLimit, pParty->m_fAngle)) return;
  PressButton1Variant2Or3(officer, pParty->m_fAngle, true);
  // The rider stays a member: 86 rides on along the same line.
  officer.m_nNextAction = ACT_PARTY_RIDE_ON;
  // Set without leaving the party: 86 looks its slot up again and would finish at once if it were
  // gone.
  officer.m_dwFlags |= kOfficerAiDone;
}

void ExecutePartyRideOn(S_OFFICER_AI& officer) {
  if (GetActionAge(officer) > kPartyRideOnWindow) {
    FinishAction(officer);
    return;
  }
  float fHeading = 0.0f;
  S_ATTACK_PARTY* pParty = BeginPartyMember(officer, ACT_PARTY_RIDE_ON, &fHeading);
  if (pParty == nullptr) return;
  // Follows the line angle, not the opponent, so the rider goes on past it until the age exceeds
  // 240 or the link or slot is lost.
  WalkTowardHeading(&officer, pParty->m_fAngle);
}

void ExecutePartyR16Charge(S_OFFICER_AI& officer) {
  float fHeading = 0.0f;
  S_ATTACK_PARTY* pParty = BeginPartyMember(officer, ACT_PARTY_R16_CHARGE, &fHeading);
  if (pParty == nullptr) return;
  // This charge has no walk to a party spot; the officer turns where it stands, both before and
  // after the party closes.
  if (TurnIfAngleAbove(&officer, kPartyTurnLimit, fHeading)) return;
  if (pParty->m_byClosed == 0) {
    ClearOfficerCommand(officer);
    SetAttackPartyMemberReady(pParty, officer.m_nId);
    return;
  }
  PressButton1Variant2Or3(officer, fHeading, true);
  StrikeAndLeave(officer, *pParty);
}
