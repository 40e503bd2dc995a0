/*
 * Runs the fight of an officer against the opponent in m_pLinked. LfDecideByRow does the deciding:
 * the action's row in kLinkedFightRows supplies the link and guard tests, an ordered list of rules
 * and the action that follows when done. Engaging is the hub, where DecideEngageEntry opens the
 * fight by role and distance and ExecuteEngage closes in or turns. The remaining helpers measure
 * distance, face the opponent and seek places in attack parties. Throughout, a result below
 * ACT_KEEP is an action and ACT_KEEP means no choice, so the search goes on.
 */
#include "ai/fights/linked_fight.h"

#include <cmath>
#include <iterator>
#include <span>

#include "actor/core/act_base.h"
#include "actor/services/actor_effect_services.h"
#include "actor/motion/act_row_queries.h"
#include "ai/driver/action_forms.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/fights/fight_roles_0_9.h"
#include "ai/driver/officer_commands.h"
#include "ai/driver/officer_headings.h"
#include "ai/movers/officer_movers.h"
#include "ai/driver/officer_rules.h"
#include "ai/driver/role_choices.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/navigation/goal_points.h"
#include "ai/navigation/path_search.h"
#include "ai/side/attack_parties.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "ai/world/region_entries.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"

namespace {

// 22.5 degrees, the limit handed to the turn helpers: smaller deviations count as facing the
// target.
constexpr float kLfPiOver8 = 0.39269909f;
// 60 degrees, the facing tolerance an officer must meet to join an attack party.
constexpr float kLfPiOver3 = 1.0471976f;
constexpr float kLfApproachRadius = 120.0f;
constexpr float kLfDetourRadius = 200.0f;
constexpr uint32_t kLfStepFrames = 30;
constexpr float kLfJobBandLow = 500.0f;
constexpr float kLfJobBandHigh = 1500.0f;
constexpr float kLfFlankFaceDistance = 1000.0f;
constexpr float kLfSlot2Near = 1000.0f;
constexpr uint32_t kLfCrowdCount = 10;
constexpr float kLfPartyRadius = 1200.0f;
constexpr float kLfRidePartyRadius = 2400.0f;
// All bits set, so it cannot match a kind that ExecuteEngage singles out, such as 22, 24 or 25.
constexpr uint32_t kLfNoUnitKind = 0xFFFFFFFFu;

bool LfModeFlag(uint32_t dwBits) { return GetGameModeState().TestFlags(dwBits); }

S_AI_KIND_RANGE LfRange(const S_OFFICER_AI& officer) { return GetAiKindRange(officer.m_nAiKind); }

bool LfIsDone(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiDone) != 0; }

// Answers 3 when there is no battle state or the id lies outside the entry array, which also keeps
// the index in bounds.
uint32_t LfOfficerSide(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return 3;
  return pState->m_OfficerEntry[officer.m_nId].m_dwSide;
}

// Distance on the ground: element 1, the height, is left out, so an opponent straight above is at
// distance 0. Offsets of 300 and 400 give 500.
float LfDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

// False for an officer without a unit record, so callers need no null test.
bool LfUnitFlag(const S_OFFICER_AI& officer, uint32_t dwBit) {
  return officer.m_pUnitAi != nullptr && (officer.m_pUnitAi->m_dwFlags & dwBit) != 0;
}

// Null for a missing table or an index out of range; LfJoin takes null as no party to join.
S_ATTACK_PARTY* LfParty(uint32_t dwIndex) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr || dwIndex >= kAttackPartyCount) return nullptr;
  return &pParts->m_pAttackParties->m_Party[dwIndex];
}

const CNavigationMap* LfNavMap() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  return pParts != nullptr ? pParts->m_pNavMap : nullptr;
}

// The gate every party chooser and test passes first.
bool LfMayJoinParty(const S_OFFICER_AI& officer) {
  // CanJoinPartyNow fails on a lost link, so m_pLinked is known to be set once this gate is
  // passed. LfJoin and TryJoinRideParty dereference it on the strength of that.
  return !LfModeFlag(kGameModeFlagChallenge) && CanUseAttackParty(officer) && CanJoinPartyNow(officer);
}

bool LfJoin(S_ATTACK_PARTY* pParty, const S_OFFICER_AI& officer, float fRadius) {
  return pParty != nullptr && JoinAttackParty(pParty, officer, *officer.m_pLinked, fRadius);
}

// ---- The decision table ----

using R = ELinkedFightRule;
using D = ELinkedFightDone;

// Turns one rule into an action id or ACT_KEEP. It expects a live link, as kLinkedAwayFromAlert
// reads m_pLinked directly. That holds because the rows with the link test switched off, 54 and
// 96, carry no rules.
int32_t LfApplyRule(ELinkedFightRule rule, S_OFFICER_AI& officer) {
  switch (rule) {
    case R::kEnd:
      return ACT_KEEP;
    case R::kLinkedAttack:
      return ChooseLinkedAttackAction(officer, GetRoleChoiceWorld());
    case R::kPartyAction:
      return ChoosePartyAction(officer);
    case R::kR16PartyAction:
      return ChooseR16PartyAction(officer);
    case R::kVolleyParty:
      // Evaluating this rule already asks for a place in the party, as kRideParty does below. Its
      // position in a row therefore matters: a rule placed before it can prevent the request.
      return TryJoinVolleyParty(officer) ? ACT_PARTY_VOLLEY : ACT_KEEP;
    case R::kRideParty:
      return TryJoinRideParty(officer) ? ACT_PARTY_RIDE_CHARGE : ACT_KEEP;
    case R::kTargetInReach:
      return IsTargetInReach(officer, GetRoleChoiceWorld()) ? ACT_DISMOUNT : ACT_KEEP;
    case R::kLinkedAwayFromAlert:
      return (officer.m_pLinked->m_dwFlags & kOfficerAiAwayFromAlertPoint) != 0 ? ACT_R6_RIDE_PAST : ACT_KEEP;
    case R::kBeyondLeash:
      // Strictly greater, to fit DecideEngageEntry, which picks a face-off at d <= wLeash. If both
      // took the exact leash distance, the officer would swap between face-off and engaging there.
      return GetLinkedDistance(officer) > static_cast<float>(LfRange(officer).wLeash) ? ACT_ENGAGE : ACT_KEEP;
    case R::kCloseSpecial:
      if (GetLinkedDistance(officer) > static_cast<float>(LfRange(officer).wClose)) return ACT_KEEP;
      return ChooseRoleSpecialAction(officer);
    case R::kJobBand: {
      const float d = GetLinkedDistance(officer);
      // Both ends belong to the band: 500 and 1500 get a job choice, 499 and 1501 do not.
      if (d < kLfJobBandLow || d > kLfJobBandHigh) return ACT_KEEP;
      return ChooseJobAction(officer, GetRoleChoiceWorld());
    }
  }
  return ACT_KEEP;
}

// 68: once done, the escorted officer is let go.
int32_t LfDecideVisitOfficer(S_OFFICER_AI& officer) {
  if (!LfIsDone(officer)) return officer.m_nAction;
  officer.m_nOfficer[0] = kOfficerAiNoOfficer;
  return ACT_SETTLE;
}

// 100: the fixed choice of the role (riders keep their own) within wClose.
int32_t LfDecideR11FaceOff(S_OFFICER_AI& officer) {
  const float d = GetLinkedDistance(officer);
  const S_AI_KIND_RANGE range = LfRange(officer);
  if (d > static_cast<float>(range.wLeash)) return ACT_ENGAGE;
  // Within wClose a fixed choice breaks off the face-off even before it is done. Farther out, or
  // without a choice, DecideFollowUp below settles it.
  if (d <= static_cast<float>(range.wClose)) {
    const bool bRider = officer.m_nRole == 6 || officer.m_nRole == 10;
    const int32_t r = bRider ? ChooseRoleFixedAction610(officer) : ChooseRoleFixedAction(officer);
    if (r < ACT_KEEP) return r;
  }
  return DecideFollowUp(officer, ACT_ENGAGE);
}

// Copies the rules in the order given, which is their priority, since LfDecideByRow takes the
// first one that names an action. The list must fit m_Rules; the longest in the table, row 74, has
// six. By default a row has no rules, no guard test and a link test.
constexpr S_LINKED_FIGHT_DECISION_ROW Row(int32_t nId, D done, int32_t nNext, std::initializer_list<R> rules = {},
                                          bool bGuard = false, bool bLinkTest = true,
                                          PFN_OFFICER_DECIDE pfnSpecial = nullptr) {
  S_LINKED_FIGHT_DECISION_ROW row{nId, bLinkTest, bGuard, {}, done, nNext, pfnSpecial};
  uint32_t i = 0;
  for (R rule : rules) row.m_Rules[i++] = rule;
  return row;
}

// For ids whose function gives the whole answer once the link and guard tests pass. LfDecideByRow
// returns its result before it reads the rules or the done fields, so those values only fill the
// row.
constexpr S_LINKED_FIGHT_DECISION_ROW Special(int32_t nId, PFN_OFFICER_DECIDE pfn, bool bGuard = false) {
  return Row(nId, D::kNext, nId, {}, bGuard, true, pfn);
}

// Declared ahead of the table because row 45 stores its address.
int32_t DecideEngageEntry(S_OFFICER_AI& officer);

// Indexed by id minus kLinkedFightFirstId, so the rows must stay in id order without gaps. To read
// a chain: 53 when done leads to 54, and that to 42. Row 46 instead tries five rules on each think
// and falls back to 45 when done with nothing queued.
const S_LINKED_FIGHT_DECISION_ROW kLinkedFightRows[] = {
    Special(45, &DecideEngageEntry, true),
    Row(46, D::kFollowUp, 45,
        {R::kLinkedAttack, R::kPartyAction, R::kBeyondLeash, R::kCloseSpecial, R::kJobBand}, true),
    Row(47, D::kNext, 45, {R::kLinkedAttack, R::kPartyAction}),
    Row(48, D::kNext, 45, {R::kLinkedAttack, R::kPartyAction}),
    Row(49, D::kNext, 42),
    Row(50, D::kNext, 52),
    Row(51, D::kNext, 52),
    Row(52, D::kNext, 42),
    Row(53, D::kNext, 54),
    Row(54, D::kNext, 42, {}, false, false),
    Row(55, D::kNext, 42),
    Row(56, D::kNext, 42),
    Row(57, D::kNext, 42),
    Row(58, D::kNext, 42),
    Row(59, D::kNext, 42),
    Row(60, D::kFollowUp, 42),
    Row(61, D::kNext, 62),
    Row(62, D::kFollowUp, 42),
    Row(63, D::kPartyCharge, 42),
    Row(64, D::kNext, 42),
    Row(65, D::kNext, 42),
    Row(66, D::kNext, 42),
    Row(67, D::kNext, 45),
    Special(68, &LfDecideVisitOfficer),
    Row(69, D::kFollowUp, 45, {R::kVolleyParty, R::kBeyondLeash, R::kCloseSpecial}, true),
    Row(70, D::kNext, 45, {R::kVolleyParty}),
    Row(71, D::kNext, 45, {R::kVolleyParty}),
    Row(72, D::kNext, 42),
    Row(73, D::kNext, 42),
    Row(74, D::kFollowUp, 45,
        {R::kTargetInReach, R::kLinkedAttack, R::kLinkedAwayFromAlert, R::kRideParty, R::kBeyondLeash,
         R::kCloseSpecial},
        true),
    Row(75, D::kNext, 45, {R::kTargetInReach, R::kLinkedAttack, R::kRideParty}),
    Row(76, D::kNext, 75),
    Row(77, D::kNext, 79),
    Row(78, D::kNext, 79),
    Row(79, D::kNext, 42),
    Row(80, D::kNext, 81),
    Row(81, D::kNext, 42),
    Row(82, D::kNext, 83),
    Row(83, D::kNext, 42),
    Row(84, D::kNext, 45),
    Row(85, D::kFollowUp, 45),
    Row(86, D::kNext, 42),
    Row(87, D::kNext, 0),
    Row(88, D::kFollowUp, 45, {R::kR16PartyAction, R::kBeyondLeash, R::kCloseSpecial, R::kJobBand}),
    Row(89, D::kNext, 45, {R::kR16PartyAction}),
    Row(90, D::kNext, 45, {R::kR16PartyAction}),
    Row(91, D::kNext, 42),
    Row(92, D::kNext, 94),
    Row(93, D::kNext, 94),
    Row(94, D::kNext, 42),
    Row(95, D::kNext, 96),
    Row(96, D::kNext, 42, {}, false, false),
    Row(97, D::kNext, 42),
    Row(98, D::kNext, 42),
    Row(99, D::kNext, 42),
    Special(100, &LfDecideR11FaceOff),
    Row(101, D::kNext, 45),
    Row(102, D::kNext, 42),
    Row(103, D::kNext, 42),
    Row(104, D::kFollowUp, 45),
    Row(105, D::kNext, 42),
    Row(106, D::kFollowUp, 45),
    Row(107, D::kNext, 42),
    Row(108, D::kFollowUp, 45),
    Row(109, D::kNext, 42),
};
// Catches a missing or extra row by count alone. Two rows in the wrong order would still compile,
// so the order has to be kept by hand.
static_assert(std::size(kLinkedFightRows) == kLinkedFightLastId - kLinkedFightFirstId + 1);

// The far band of the foot roles: the job choice between 500 and 1500, else engage.
int32_t LfFarBand(S_OFFICER_AI& officer, float d) {
  if (d >= kLfJobBandLow && d <= kLfJobBandHigh) {
    const int32_t r = ChooseJobAction(officer, GetRoleChoiceWorld());
    if (r < ACT_KEEP) return r;
  }
  return ACT_ENGAGE;
}

// d <= wClose and the role's special choice.
int32_t LfCloseSpecial(S_OFFICER_AI& officer, float d, const S_AI_KIND_RANGE& range) {
  if (d > static_cast<float>(range.wClose)) return ACT_KEEP;
  return ChooseRoleSpecialAction(officer);
}

// Picks the opening move by role, and the first match wins. Attacks and party joins come first
// where a role has them, then the special choice within wClose, and last the leash, which
// separates facing off from further engaging. With a leash of 600, role 0 at 550 faces off if
// nothing earlier matched; at 700 it goes to LfFarBand, which tries a job action before it
// engages.
int32_t DecideEngageEntry(S_OFFICER_AI& officer) {
  const S_ROLE_CHOICE_WORLD world = GetRoleChoiceWorld();
  const S_AI_KIND_RANGE range = LfRange(officer);
  const float d = GetLinkedDistance(officer);
  const float fLeash = static_cast<float>(range.wLeash);
  int32_t r = ACT_KEEP;
  switch (officer.m_nRole) {
    case 0:
    case 9:
      if (IsTargetWithinParam(officer, world)) return ACT_R0_DASH_CHARGE;
      // The result is stored inside the test so that each chooser runs once and the id tested is
      // the id returned.
      if ((r = ChooseLinkedAttackAction(officer, world)) < ACT_KEEP) return r;
      if ((r = ChoosePartyAction(officer)) < ACT_KEEP) return r;
      if ((r = LfCloseSpecial(officer, d, range)) < ACT_KEEP) return r;
      return d <= fLeash ? ACT_R0_FACE_OFF : LfFarBand(officer, d);
    case 1:
    case 5:
      if (TryJoinVolleyParty(officer)) return ACT_PARTY_VOLLEY;
      if ((r = LfCloseSpecial(officer, d, range)) < ACT_KEEP) return r;
      return d <= fLeash ? ACT_R1_FACE_OFF : ACT_ENGAGE;
    case 2:
    case 8:
      // The way back to the unit comes before the visit: an officer too far from its unit returns
      // even if its target officer is valid.
      if (IsFarFromOwnUnit(officer)) return ACT_R2_RETURN_TO_UNIT;
      if (IsTargetOfficerValid(officer)) return ACT_R2_VISIT_OFFICER;
      return ACT_ENGAGE;
    case 6:
    case 10:
      if ((r = ChooseLinkedAttackAction(officer, world)) < ACT_KEEP) return r;
      if (TryJoinRideParty(officer)) return ACT_PARTY_RIDE_CHARGE;
      if ((r = LfCloseSpecial(officer, d, range)) < ACT_KEEP) return r;
      return d <= fLeash ? ACT_R6_FACE_OFF : ACT_ENGAGE;
    case 7:
      return ACT_R7_PURSUE;
    case 11:
    case 15:
      // Whatever the special choice names, these roles back off with their own move.
      if (LfCloseSpecial(officer, d, range) < ACT_KEEP) return ACT_R11_BACK_OFF;
      return d <= fLeash ? ACT_R11_FACE_OFF : ACT_ENGAGE;
    case 12:
      return d <= fLeash ? ACT_R12_FACE_OFF : ACT_ENGAGE;
    case 13:
      return d <= fLeash ? ACT_R13_FACE_OFF : ACT_ENGAGE;
    case 14:
      return d <= fLeash ? ACT_R14_FACE_OFF : ACT_ENGAGE;
    case 16:
    case 17:
      if (IsTargetWithinParam(officer, world)) return ACT_R16_DASH_CHARGE;
      if ((r = ChooseR16PartyAction(officer)) < ACT_KEEP) return r;
      if ((r = LfCloseSpecial(officer, d, range)) < ACT_KEEP) return r;
      return d <= fLeash ? ACT_R16_FACE_OFF : LfFarBand(officer, d);
    default:
      // Roles 3, 4, 18, 19 (and any other) keep engaging.
      return ACT_ENGAGE;
  }
}

}  // namespace

// ---- The decision table ----

const S_LINKED_FIGHT_DECISION_ROW* GetLinkedFightDecisionRow(int32_t nId) {
  // Null for an id outside the table. DecideLinkedFight answers null by keeping the current
  // action.
  if (nId < kLinkedFightFirstId || nId > kLinkedFightLastId) return nullptr;
  return &kLinkedFightRows[nId - kLinkedFightFirstId];
}

namespace {

// The order of the steps is the rule set: lost link, guard, special function, rules, and only then
// the done flag. A rule can therefore cut short an unfinished action, while a row without rules
// waits until its action is done. Row 46 with no rule matching returns 46 until done; after that
// it returns 60 if 60 is queued in m_nNextAction, or 45 if nothing is.
int32_t LfDecideByRow(const S_LINKED_FIGHT_DECISION_ROW* pRow, S_OFFICER_AI& officer) {
  // Rows 54 and 96 leave this test out, so the final part of the special runs to its done flag
  // even when the opponent is gone.
  if (pRow->m_bLinkTest && IsLinkLost(officer)) return ACT_IDLE;
  // Rows 45, 46, 69 and 74 carry this guard. An officer with a plan side, or on parameter set B,
  // goes back to idle from them.
  if (pRow->m_bGuard &&
      (officer.m_nPlanSide < kOfficerAiNoPlanSide || (officer.m_dwFlags & kOfficerAiParameterSetB) != 0)) {
    return ACT_IDLE;
  }
  if (pRow->m_pfnSpecial != nullptr) return pRow->m_pfnSpecial(officer);
  for (ELinkedFightRule rule : pRow->m_Rules) {
    if (rule == R::kEnd) break;
    const int32_t r = LfApplyRule(rule, officer);
    if (r < ACT_KEEP) return r;
  }
  if (!LfIsDone(officer)) return pRow->m_nId;
  switch (pRow->m_Done) {
    case D::kNext:
      return pRow->m_nNext;
    case D::kFollowUp:
      return officer.m_nNextAction < ACT_KEEP ? officer.m_nNextAction : pRow->m_nNext;
    case D::kPartyCharge:
      // Neither m_nNextAction nor the row's own next id counts here. Only AI kind 1 goes on to
      // follow the charge.
      return officer.m_nAiKind == 1 ? ACT_PARTY_FOLLOW_CHARGE : ACT_SETTLE;
  }
  return pRow->m_nNext;
}

}  // namespace

int32_t DecideLinkedFight(S_OFFICER_AI& officer) {
  const S_LINKED_FIGHT_DECISION_ROW* pRow = GetLinkedFightDecisionRow(officer.m_nAction);
  return pRow != nullptr ? LfDecideByRow(pRow, officer) : officer.m_nAction;
}

// ---- Engagement ----

int32_t DecideEngage(S_OFFICER_AI& officer) {
  // Takes the row by constant, so the answer does not depend on m_nAction. The row is not tested
  // for null, so ACT_ENGAGE must stay inside the table's range.
  return LfDecideByRow(GetLinkedFightDecisionRow(ACT_ENGAGE), officer);
}

// Goes through the reasons not to advance first: lost link, unit kind, wall post or job byte,
// detour, running timer, hold-off. Only then does the officer move, and only beyond wLeash: roles
// 6 and 10 toward a flank point, the others straight at the opponent. Each branch that gives no
// move or turn clears the command, so an old one does not keep running; the running timer is the
// exception.
void ExecuteEngage(S_OFFICER_AI& officer) {
  if (IsLinkLost(officer)) {
    ClearFightCommand(officer);
    return;
  }
  const uint32_t dwKind = GetOfficerUnitKind(officer);
  if (dwKind == 22 || dwKind == 24 || dwKind == 25) {
    ClearFightCommand(officer);
    return;
  }
  if (LfUnitFlag(officer, kUnitAiWallPost) || IsJobByte9Set(&officer)) {
    // These officers turn on the spot but do not walk. Role 7 does not even turn: the first half
    // of the test is enough to clear its command.
    if (officer.m_nRole == 7 || !FaceHeading(officer, GetYawToLinked(officer))) ClearFightCommand(officer);
    return;
  }
  if (TryRegionDetour(officer)) return;
  // Leaves the command untouched, so the step chosen during a hold-off plays on until its timer of
  // 30 has run out. The detour above is tried first and is not delayed by the timer.
  if (IsStepTimerRunning(officer)) return;
  const float h = GetHeadingToLinked(officer);
  const float d = GetLinkedDistance(officer);
  const float fLeash = static_cast<float>(LfRange(officer).wLeash);
  if (ShouldHoldOffLinked(officer)) {
    // Returns before the timer is set, so the turn can continue on the next think. The timed step
    // starts only once the officer faces the opponent.
    if (FaceHeading(officer, h)) return;
    if (IsRiding(&officer)) {
      ClearFightCommand(officer);
    } else {
      ChooseDefenceFacing(officer, h, 0, 0, 40, 40);
    }
    officer.m_dwActionTimer = kLfStepFrames;
    return;
  }
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (officer.m_nRole == 6 || officer.m_nRole == 10) {
    if (d > fLeash) {
      uint32_t dwArea = kOfficerAiNoArea;
      float vFlank[4];
      GetFlankPointOfLinked(officer, &dwArea, vFlank);
      if (MoveTowardPosition(&officer, vFlank, dwArea, kLfApproachRadius)) return;
    }
    // Reached within the leash, or when the move to the flank point was not taken up. A rider at
    // 1200 turns toward the opponent; at 800 its command is cleared without a turn.
    if (d > kLfFlankFaceDistance) {
      if (!FaceHeading(officer, h)) ClearFightCommand(officer);
    } else {
      ClearFightCommand(officer);
    }
    return;
  }
  // When no move is issued the code falls through to the turn, so an officer that cannot get
  // closer still faces its opponent.
  if (d > fLeash && MoveTowardPosition(&officer, linked.m_vPos, linked.m_nAreaId, kLfApproachRadius)) return;
  if (!FaceHeading(officer, h)) ClearFightCommand(officer);
}

// ---- Shared reads ----

bool IsLinkLost(const S_OFFICER_AI& officer) {
  // An inactive opponent counts as lost although the pointer is still set, so a null test alone is
  // not enough.
  return officer.m_pLinked == nullptr || (officer.m_pLinked->m_dwFlags & kOfficerAiActive) == 0;
}

// Without an opponent the answer is 0, which passes any test for being close. Check IsLinkLost
// first where that matters.
float GetLinkedDistance(const S_OFFICER_AI& officer) {
  if (officer.m_pLinked == nullptr) return 0.0f;
  return LfDistance(officer.m_vPos, officer.m_pLinked->m_vPos);
}

// Adds the opponent's stop distance to the officer's own reach: a reach of 150 and a stop distance
// of 80 give 230.
float GetApproachDistance(const S_OFFICER_AI& officer) {
  const float fReach = static_cast<float>(LfRange(officer).wReach);
  return officer.m_pLinked != nullptr ? fReach + GetStopDistance(officer.m_pLinked) : fReach;
}

// Goes from the officer's id to its battle entry, from there to the unit type and its kind word. A
// break anywhere along the way gives kLfNoUnitKind.
uint32_t GetOfficerUnitKind(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return kLfNoUnitKind;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[officer.m_nId].m_dwUnitType);
  if (pType == nullptr) return kLfNoUnitKind;
  return static_cast<uint32_t>(pType->m_nWord[S_UNIT_TYPE::kWordKind]);
}

// ---- Execution conventions ----

void ClearFightCommand(S_OFFICER_AI& officer) { ClearOfficerCommand(officer); }

// At exactly dwFrames the window is still open; it closes one later.
bool IsPastStartWindow(const S_OFFICER_AI& officer, uint32_t dwFrames) { return GetActionAge(officer) > dwFrames; }

// False covers two cases that callers cannot tell apart: no opponent, and no move issued.
bool ApproachLinked(S_OFFICER_AI& officer, float fDistance) {
  if (officer.m_pLinked == nullptr) return false;
  return MoveTowardPosition(&officer, officer.m_pLinked->m_vPos, officer.m_pLinked->m_nAreaId, fDistance);
}

// True means a turn was commanded for this think. On false the officer already faces closely
// enough, and the caller has to supply another command or clear the old one.
bool FaceHeading(S_OFFICER_AI& officer, float fHeading) { return TurnIfAngleAbove(&officer, kLfPiOver8, fHeading); }

bool FaceLinked(S_OFFICER_AI& officer) { return TurnTowardLinked(&officer, kLfPiOver8); }

// The 0 returned without an opponent is also an ordinary heading, so the result does not reveal a
// missing link.
float GetHeadingToLinked(const S_OFFICER_AI& officer) {
  return officer.m_pLinked != nullptr ? GetYawToLinked(officer) : 0.0f;
}

// Looks for a kind 1 region entry that applies between the two positions and heads for its point
// instead of the opponent. The point's area is looked up on the spot because MoveTowardPosition
// needs it. On false the caller goes on with the direct approach.
bool TryRegionDetour(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pRegion == nullptr || officer.m_pLinked == nullptr) return false;
  float vPoint[4];
  const std::span<const S_REGION_ENTRY> entries(pParts->m_pRegion, kRegionEntryCount);
  if (!FindRegionEntryKind1(entries, vPoint, officer.m_vPos, officer.m_pLinked->m_vPos)) return false;
  uint32_t dwMain = kOfficerAiNoArea;
  uint32_t dwPart = kOfficerAiNoArea;
  GetAreaNodeAt(vPoint, &dwMain, &dwPart);
  return MoveTowardPosition(&officer, vPoint, dwMain, kLfDetourRadius);
}

bool IsStepTimerRunning(const S_OFFICER_AI& officer) { return officer.m_dwActionTimer != 0; }

void MarkActionDone(S_OFFICER_AI& officer) { officer.m_dwFlags |= kOfficerAiDone; }

void QueueAndFinish(S_OFFICER_AI& officer, int32_t nNext) {
  FinishAction(officer);
  // Written after FinishAction so that this value is the one left in the record. Rows with
  // kFollowUp read it; rows with kNext ignore it.
  officer.m_nNextAction = nNext;
}

void RunActionEffectCue(S_OFFICER_AI& officer) {
  if (LfModeFlag(kGameModeFlagDemo) && (officer.m_dwFlags & kOfficerAiPlayerUnit) != 0) return;
  // The timer starts before the tests for actor and effect services, so the action keeps the same
  // timing when no effect can be shown. Player units in a demonstration get neither timer nor
  // effect.
  officer.m_dwActionTimer = kLfStepFrames;
  CActData* pActor = FindOfficerActor(static_cast<int32_t>(officer.m_nId));
  IActorEffectServices* pEffects = GetActorEffectServices();
  if (pActor == nullptr || pActor->m_pModelObj == nullptr || pEffects == nullptr) return;
  if (pEffects->HasActionEffect(pActor, kGuardCueEffectKind)) return;
  pEffects->StartActionEffect(pActor, kGuardCueEffectKind);
}

// ---- Attack parties ----

bool ShouldHoldOffLinked(const S_OFFICER_AI& officer) {
  // The order of the tests matters. No opponent, or one out of reach, makes any officer hold off.
  // After that, kinds accepted by IsKind9To21 are exempt, and beyond wJoinRadius nobody holds off,
  // so the two tests at the end only concern officers close to the opponent.
  if (officer.m_pLinked == nullptr) return true;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (!CanReachTarget(linked, officer)) return true;
  if (IsKind9To21(&officer)) return false;
  if (GetLinkedDistance(officer) > static_cast<float>(LfRange(officer).wJoinRadius)) return false;
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  const int32_t nSlot2 = officer.m_nOfficer[2];
  // Applies to officers that are not of a close-combat kind, and only if the opponent is not
  // itself a player's unit: they hold off when the officer in slot 2 is less than 1000 from that
  // opponent.
  if (!IsCloseCombatKind(&officer) && nSlot2 >= 0 && nSlot2 < kOfficerAiNoOfficer &&
      (linked.m_dwFlags & kOfficerAiPlayerUnit) == 0 && pParts != nullptr && pParts->m_pOfficerAi != nullptr &&
      LfDistance(linked.m_vPos, pParts->m_pOfficerAi[nSlot2].m_vPos) < kLfSlot2Near) {
    return true;
  }
  const CNavigationMap* pMap = LfNavMap();
  // A count of ten around the opponent is enough to hold off, nine is not. Without a navigation
  // map the crowd is not counted.
  return pMap != nullptr && CountSideOfficersAround(*pMap, LfOfficerSide(officer), linked.m_vPos) >= kLfCrowdCount;
}

// The kinds listed are the ones the party getters below map to a party, so a new kind has to be
// added in both places. Kind 3 is refused in water, and on a wall post only if it also stands high
// above the ground.
bool CanUseAttackParty(const S_OFFICER_AI& officer) {
  switch (officer.m_nAiKind) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 28:
      return true;
    case 3:
      if ((officer.m_dwFlags & kOfficerAiInWater) != 0) return false;
      return !(LfUnitFlag(officer, kUnitAiWallPost) && IsHighAboveGround(officer.m_vPos));
    default:
      return false;
  }
}

bool CanJoinPartyNow(const S_OFFICER_AI& officer) {
  // Comes first because the tests after it dereference the opponent.
  if (IsLinkLost(officer)) return false;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  return IsFacingLinkedWithin(officer, kLfPiOver3) && !IsOfficerAttackFlag13Set(static_cast<int32_t>(linked.m_nId)) &&
         !IsMotionFlag23Set(&linked) && CanAttackOfficer(officer, linked);
}

// Parties 1 to 8 are laid out three to a kind: near, mid and far are 1, 2, 3 for kind 0 and 4, 5,
// 6 for kind 1. Kind 2 has only 7 and 8, since 9 belongs to the ride party, so it joins none in
// the far band.
S_ATTACK_PARTY* GetPartyNear(const S_OFFICER_AI& officer) {
  switch (officer.m_nAiKind) {
    case 0: return LfParty(1);
    case 1: return LfParty(4);
    case 2: return LfParty(7);
    default: return nullptr;
  }
}

S_ATTACK_PARTY* GetPartyMid(const S_OFFICER_AI& officer) {
  switch (officer.m_nAiKind) {
    case 0: return LfParty(2);
    case 1: return LfParty(5);
    case 2: return LfParty(8);
    default: return nullptr;
  }
}

S_ATTACK_PARTY* GetPartyFar(const S_OFFICER_AI& officer) {
  switch (officer.m_nAiKind) {
    case 0: return LfParty(3);
    case 1: return LfParty(6);
    default: return nullptr;
  }
}

// Parties 0, 9, 10 and 11 each serve a single kind. For other kinds the getter returns null, which
// ends as no join.
S_ATTACK_PARTY* GetVolleyParty(const S_OFFICER_AI& officer) { return officer.m_nAiKind == 3 ? LfParty(0) : nullptr; }
S_ATTACK_PARTY* GetRideParty(const S_OFFICER_AI& officer) { return officer.m_nAiKind == 5 ? LfParty(9) : nullptr; }
S_ATTACK_PARTY* GetR16PartyNear(const S_OFFICER_AI& officer) {
  return officer.m_nAiKind == 28 ? LfParty(10) : nullptr;
}
S_ATTACK_PARTY* GetR16PartyFar(const S_OFFICER_AI& officer) {
  return officer.m_nAiKind == 28 ? LfParty(11) : nullptr;
}

// Gives back the same party if the officer's id is among its members. Null passes through, so the
// result of a getter can be handed in directly.
S_ATTACK_PARTY* GetPartyHolding(S_ATTACK_PARTY* pParty, const S_OFFICER_AI& officer) {
  if (pParty == nullptr) return nullptr;
  for (uint32_t nMember : pParty->m_nMember) {
    if (nMember == officer.m_nId) return pParty;
  }
  return nullptr;
}

// Each band includes its lower end and excludes its upper one: 400 already means the mid party,
// and 1200 means none. An officer of kind 0 at 650 asks for party 2 and on success gets
// ACT_PARTY_CHARGE_SECOND. If the join fails, the neighbouring bands are not tried.
int32_t ChoosePartyAction(const S_OFFICER_AI& officer) {
  if (!LfMayJoinParty(officer)) return ACT_KEEP;
  const float d = GetLinkedDistance(officer);
  if (d >= 0.0f && d < 400.0f) return LfJoin(GetPartyNear(officer), officer, kLfPartyRadius) ? ACT_PARTY_CHARGE : ACT_KEEP;
  if (d >= 400.0f && d < 800.0f) {
    return LfJoin(GetPartyMid(officer), officer, kLfPartyRadius) ? ACT_PARTY_CHARGE_SECOND : ACT_KEEP;
  }
  if (d >= 800.0f && d < 1200.0f) return LfJoin(GetPartyFar(officer), officer, kLfPartyRadius) ? ACT_PARTY_STRIKE : ACT_KEEP;
  return ACT_KEEP;
}

// Same scheme with two bands that meet at 600. Only kind 28 has parties here; other kinds end with
// ACT_KEEP.
int32_t ChooseR16PartyAction(const S_OFFICER_AI& officer) {
  if (!LfMayJoinParty(officer)) return ACT_KEEP;
  const float d = GetLinkedDistance(officer);
  if (d >= 0.0f && d < 600.0f) {
    return LfJoin(GetR16PartyNear(officer), officer, kLfPartyRadius) ? ACT_PARTY_R16_CHARGE : ACT_KEEP;
  }
  if (d >= 600.0f && d < 1200.0f) {
    return LfJoin(GetR16PartyFar(officer), officer, kLfPartyRadius) ? ACT_PARTY_R16_STRIKE : ACT_KEEP;
  }
  return ACT_KEEP;
}

bool TryJoinVolleyParty(const S_OFFICER_AI& officer) {
  if (!LfMayJoinParty(officer)) return false;
  // The limit is the officer's own wReach and not a fixed band; at exactly that distance the join
  // is still tried.
  if (GetLinkedDistance(officer) > static_cast<float>(LfRange(officer).wReach)) return false;
  return LfJoin(GetVolleyParty(officer), officer, kLfPartyRadius);
}

// Needs a clear run: both officers in the same area and a passed line test on the navigation map.
// The join comes last, so a blocked line never takes a place in the party. Its radius of 2400 is
// twice that of the other parties.
bool TryJoinRideParty(const S_OFFICER_AI& officer) {
  if (!LfMayJoinParty(officer)) return false;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  if (linked.m_nAreaId != officer.m_nAreaId) return false;
  S_ATTACK_PARTY* pParty = GetRideParty(officer);
  const CNavigationMap* pMap = LfNavMap();
  if (pParty == nullptr || pMap == nullptr) return false;
  if (!TestNavLineA(*pMap, officer.m_vPos, linked.m_vPos, officer.m_nAreaId)) return false;
  return LfJoin(pParty, officer, kLfRidePartyRadius);
}

// ---- Registration ----

void RegisterLinkedFightActions() {
  // Works in passes: the loop gives each id the shared decision, the engage line then replaces
  // both halves for its id, and the list adds executions. The null halves need
  // SetOfficerActionHandlers to leave that handler alone, and the order must stay, or the loop
  // would replace the engage decision.
  for (int32_t nId = kLinkedFightFirstId; nId <= kLinkedFightLastId; ++nId) {
    SetOfficerActionHandlers(nId, &DecideLinkedFight, nullptr);
  }
  SetOfficerActionHandlers(ACT_ENGAGE, &DecideEngage, &ExecuteEngage);
  const struct {
    int32_t m_nId;
    PFN_OFFICER_EXECUTE m_pfn;
  } kExecutions[] = {
      {46, &ExecuteR0FaceOff},       {47, &ExecuteR0BackOff},       {48, &ExecuteR0Circle},
      {49, &ExecuteR0Rush},          {50, &ExecuteR0Rush},          {91, &ExecuteR0Rush},
      {92, &ExecuteR0Rush},          {102, &ExecuteR0Rush},         {51, &ExecuteR0ChargeToCombo},
      {52, &ExecuteR0Combo},         {53, &ExecuteR0SpecialToFinish}, {95, &ExecuteR0SpecialToFinish},
      {54, &ExecuteR0SpecialFinish}, {96, &ExecuteR0SpecialFinish}, {55, &ExecuteR0GuardCounter},
      {56, &ExecuteR0JumpIn},        {57, &ExecuteR0Sidestep},      {58, &ExecuteR0DashCharge},
      {97, &ExecuteR0DashCharge},    {59, &ExecuteR0GuardStrike},   {60, &ExecuteR0Guard},
      {82, &ExecuteR0Guard},         {61, &ExecuteR0Evade},         {62, &ExecuteR0GuardWait},
  };
  // Several ids share one function: 49, 50, 91, 92 and 102 all run ExecuteR0Rush, so a change
  // there reaches five actions. Ids in the range that are not listed get no execution from this
  // function.
  for (const auto& entry : kExecutions) SetOfficerActionHandlers(entry.m_nId, nullptr, entry.m_pfn);
}
