/*
 * Picks the action id an officer takes next from its role, its position and what its linked
 * opponent is doing, with ACT_KEEP meaning no choice. ChooseRoleAction sends each role to a
 * chooser that walks cumulative percent weights, while the other entry points are separate gates
 * made of flag tests, distances and percent draws. GetRoleChoiceWorld supplies the parameter table
 * and officer records that the choosers pass on to the lookup helpers. The draws come from one
 * shared generator, so moving a test before or after a draw changes the results of later draws
 * too.
 */
#include "ai/driver/role_choices.h"

#include <algorithm>
#include <cmath>

#include "app/core/game_random.h"
#include "ai/driver/ai_kind_range.h"
#include "ai/driver/officer_headings.h"
#include "ai/driver/officer_rules.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "engine/system/math_values.h"

namespace {

constexpr float kRoleChoicePi = zeb2::kPi;
constexpr float kRoleChoiceHalfPi = zeb2::kPi * 0.5f;
constexpr float kRoleChoiceQuarterPi = zeb2::kPi * 0.25f;
// Elevation from which an opponent on foot counts as above the officer (30 degrees).
constexpr float kRoleChoiceJumpElevation = 0.5235988f;
// Held unsigned so that IsTargetOfficerValid can compare it with a slot value cast the same way.
constexpr uint32_t kRoleChoiceNoOfficer = static_cast<uint32_t>(kOfficerAiNoOfficer);
// The unit-type word (byte 52) that names units with their own side step.
constexpr uint32_t kRoleChoiceSidestepWord = 52 / 4;
// Chance of the level-scaled strike at the first level of each band.
constexpr uint32_t kRoleChoiceStrikeBands[4] = {0, 12, 25, 50};

// The range entry depends on the kind alone; level and parameter set, which ChoiceParamByte passes
// along, play no part here.
uint32_t ChoiceKindReach(const S_ROLE_CHOICE_WORLD& world, const S_OFFICER_AI& officer) {
  return GetAiKindRange(world.m_AiParam, officer.m_nAiKind).wReach;
}
uint32_t ChoiceKindLeash(const S_ROLE_CHOICE_WORLD& world, const S_OFFICER_AI& officer) {
  return GetAiKindRange(world.m_AiParam, officer.m_nAiKind).wLeash;
}

// Ground-plane distance: the differences in double precision, their squares' sum
// rounded to single precision before the root.
float RoleChoiceDistance(const float (&vA)[4], const float (&vB)[4]) {
  const double dX = static_cast<double>(vA[0]) - vB[0];
  const double dZ = static_cast<double>(vA[2]) - vB[2];
  return std::sqrt(static_cast<float>(dX * dX + dZ * dZ));
}

bool ChoiceModeFlag(uint32_t dwBits) { return GetGameModeState().TestFlags(dwBits); }
// Two users depend on this: ChoiceFirstWeightColumn may force group A by it, and
// ChooseRoleFixedAction610 refuses to act under it.
bool ChoiceIsPlayerUnitUnderDemo(const S_OFFICER_AI& officer) {
  return (officer.m_dwFlags & kOfficerAiPlayerUnit) != 0 && ChoiceModeFlag(kGameModeFlagDemo);
}
bool ChoiceIsActiveRecord(const S_OFFICER_AI* pOfficer) {
  return pOfficer != nullptr && (pOfficer->m_dwFlags & kOfficerAiActive) != 0;
}

// Answers 3 when there is no battle or the id lies outside the entry table, so callers can compare
// sides without a separate failure path.
uint32_t ChoiceOfficerSide(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return 3;
  return pState->m_OfficerEntry[officer.m_nId].m_dwSide;
}
// A word of the officer's unit-type record; 0 when it cannot be read.
int32_t ChoiceUnitTypeWord(const S_OFFICER_AI& officer, uint32_t dwWord) {
  // dwWord counts 4-byte words, not bytes: byte 52 is passed as 52 / 4 = 13. The index itself is
  // not checked here.
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return 0;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[officer.m_nId].m_dwUnitType);
  return pType != nullptr ? pType->m_nWord[dwWord] : 0;
}

// |wrap(heading to the linked officer - facing)|: how far the opponent lies off the
// officer's facing.
float ChoiceLinkedOffFacing(const S_OFFICER_AI& officer) {
  // Wrapping comes before the absolute value because headings jump at pi: 3.0 against -3.0 differs
  // by 6.0 raw but only by about 0.28 once wrapped.
  return std::fabs(WrapHeading(static_cast<double>(GetYawToLinked(officer)) - officer.m_fFacing));
}

// The officer stands in front of X: within pi/2 of where X faces.
bool ChoiceStandsInFrontOf(const S_OFFICER_AI& officer, const S_OFFICER_AI& x) {
  // The argument order matters: the yaw runs from X to the officer. Swapped, it would point the
  // opposite way and the test would accept officers behind X.
  const float fToOfficer = GetYawTo(x.m_vPos, officer.m_vPos);
  return std::fabs(WrapHeading(static_cast<double>(fToOfficer) - x.m_fFacing)) <= kRoleChoiceHalfPi;
}
// How near an attacking opponent may stand for the officer to react to it.
float ChoiceReactionLimit(const S_OFFICER_AI& attacker) {
  // Kind 21 is tested first, so an attacker of that kind gets 1500 even when it also carries the
  // player-unit flag.
  if (attacker.m_nAiKind == 21) return 1500.0f;
  return (attacker.m_dwFlags & kOfficerAiPlayerUnit) != 0 ? 1000.0f : 500.0f;
}

bool ChoiceSetB(const S_OFFICER_AI& officer) { return (officer.m_dwFlags & kOfficerAiParameterSetB) != 0; }
// Supplies the kind, level and parameter set that the GetAiParamByte lookups share, so a caller
// names only the byte it wants. The callers use most results as percent chances.
uint32_t ChoiceParamByte(uint32_t (*pfnByte)(AiParamTable, uint32_t, uint32_t, bool), const S_ROLE_CHOICE_WORLD& world,
                   const S_OFFICER_AI& officer) {
  return pfnByte(world.m_AiParam, officer.m_nAiKind, officer.m_nLevel, ChoiceSetB(officer));
}

// The nearest player's officer (slot 2), when one is named and the records are known.
const S_OFFICER_AI* ChoiceNearestPlayersOfficer(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  // The unsigned cast lets the single upper-bound test below reject negative slot values as well
  // as ones that are too large.
  const uint32_t dwSlot = static_cast<uint32_t>(officer.m_nOfficer[2]);
  if (world.m_pOfficers == nullptr || dwSlot >= kOfficerAiCount) return nullptr;
  return &world.m_pOfficers[dwSlot];
}
// That officer fights the officer's side, attacks and stands within 500 in height.
bool ChoiceIsHostileAttackingNearPlayer(const S_OFFICER_AI& officer, const S_OFFICER_AI& player) {
  // Only side, attack state and height are settled here. Ground distance is left to the callers,
  // which use different limits: 1000 in ChooseNearPlayerAttack and 1500 in
  // ChooseLinkedRangeAction.
  if (!IsSideHostile(ChoiceOfficerSide(player), ChoiceOfficerSide(officer))) return false;
  if (!IsAttackFlag4Or6Or13Set(&player)) return false;
  return std::fabs(static_cast<double>(player.m_vPos[1]) - officer.m_vPos[1]) < 500.0;
}

// The wall-post unit high above the ground, or the water job: no fixed or job move.
bool ChoiceIsHeldByPostOrJob(const S_OFFICER_AI& officer) {
  // A wall-post officer that is not high above the ground is not held by this test and goes on to
  // the water test below.
  if (officer.m_pUnitAi != nullptr && (officer.m_pUnitAi->m_dwFlags & kUnitAiWallPost) != 0 &&
      IsHighAboveGround(officer.m_vPos)) {
    return true;
  }
  return (officer.m_dwFlags & kOfficerAiInWater) != 0 && IsJobByte9Set(&officer);
}

// The first weight column of the group the officer's position before its opponent
// selects: group A (columns 0-8) in front of it, else group B (9-17).
uint32_t ChoiceFirstWeightColumn(const S_OFFICER_AI& officer, bool bDemoTakesA) {
  // With bDemoTakesA set, a player's unit in a demo battle reads group A whatever its position.
  // Callers test IsLinkedActive first, since the other half of the condition concerns the linked
  // opponent.
  const bool bGroupA =
      (bDemoTakesA && ChoiceIsPlayerUnitUnderDemo(officer)) || IsFacingLinkedWithin(officer, kRoleChoiceHalfPi);
  return bGroupA ? 0u : 9u;
}

// One draw walked over the cumulative weights of the group: 0 for the first weight, 1
// for the next bucket, ...; -1 beyond the last. aGroups lists how many weights each
// bucket sums. Weights are read only as far as the walk needs them.
template <size_t N>
int32_t ChoicePickBucket(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world, uint32_t dwFirstColumn,
                   const uint32_t (&aGroups)[N]) {
  // Weights 30, 10, 15 and 20 under groups {1, 2, 1} give the tops 30, 55 and 75. A draw of 45
  // lands in bucket 1 and a draw of 80 in none, so weights adding up to less than 100 leave a
  // chance of no action.
  const uint32_t r = DrawRandom() % 100;
  uint32_t dwTop = 0;
  uint32_t dwColumn = dwFirstColumn;
  for (size_t b = 0; b < N; ++b) {
    for (uint32_t k = 0; k < aGroups[b]; ++k) {
      // Both the running top and the column carry over from bucket to bucket; resetting either
      // would break the cumulative walk or read the same weights again.
      dwTop += GetAiParamColumn(world.m_AiParam, officer.m_nAiKind, officer.m_nLevel, ChoiceSetB(officer), dwColumn++);
    }
    // The comparison is strict because r starts at 0: a bucket whose weights are all 0 can't be
    // hit, and a first weight of 100 catches every draw.
    if (r < dwTop) return static_cast<int32_t>(b);
  }
  return -1;
}

// The opponent lies within the ranged reach: the kind's reach shortened by how much
// higher the opponent stands, 0..10000; 0 for kinds that do not shoot.
bool ChoicePassesRangedReach(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  // A kind that does not shoot keeps 0 and so passes only at a ground distance of exactly 0.
  float fReach = 0.0f;
  if (IsRangedKind(&officer)) {
    // With a reach of 3000, an opponent standing 400 higher leaves 2600, and one standing 400
    // lower extends it to 3400. The linked pointer is read directly, so ChooseRoleShot tests
    // IsLinkedActive before calling this.
    const double d = static_cast<double>(ChoiceKindReach(world, officer)) -
                     (static_cast<double>(officer.m_pLinked->m_vPos[1]) - officer.m_vPos[1]);
    const float v = static_cast<float>(d);
    fReach = v < 0.0f ? 0.0f : (v >= 10000.0f ? 10000.0f : v);
  }
  return RoleChoiceDistance(officer.m_vPos, officer.m_pLinked->m_vPos) <= fReach;
}

int32_t ChooseRoleActionA(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (!IsLinkedActive(&officer)) return ACT_KEEP;
  const uint32_t dwFirst = ChoiceFirstWeightColumn(officer, true);
  // Chosen up front because two buckets need it: the plain rush and the special that fails its
  // life and time test.
  const int32_t nRush = IsCloseCombatKind(&officer) ? ACT_R0_RUSH_TO_COMBO : ACT_R0_RUSH;
  // The six buckets sum 1 + 2 + 1 + 2 + 2 + 1 = 9 columns, exactly one weight group. A longer list
  // would run from group A into group B.
  static constexpr uint32_t kGroups[] = {1, 2, 1, 2, 2, 1};
  int32_t nAction = ACT_KEEP;
  switch (ChoicePickBucket(officer, world, dwFirst, kGroups)) {
    case 0: nAction = nRush; break;
    case 1: nAction = ACT_R0_CHARGE_TO_COMBO; break;
    // PassesLifeAndTimeDraw is asked only once this bucket has come up, and a failure turns into
    // the rush rather than into no action.
    case 2: nAction = PassesLifeAndTimeDraw(&officer) ? ACT_R0_SPECIAL_TO_FINISH : nRush; break;
    case 3: nAction = ACT_R0_GUARD_COUNTER; break;
    case 4: nAction = ACT_R0_JUMP_IN; break;
    // A unit type without its own side step gets ACT_KEEP here, which also rules out the jump-in
    // further down.
    case 5: nAction = ChoiceUnitTypeWord(officer, kRoleChoiceSidestepWord) == 1 ? ACT_R0_SIDESTEP : ACT_KEEP; break;
    default: break;
  }
  // Leaving before the elevation test means a jump-in can replace a chosen action but can't arise
  // from none, and TestLinkedElevation takes no draw in that case.
  if (nAction == ACT_KEEP) return ACT_KEEP;
  // A higher opponent invites a jump-in, where the tuning allows the jump-in at all.
  if ((ChoiceParamByte(GetAiParamByte6, world, officer) > 0 || ChoiceParamByte(GetAiParamByte7, world, officer) > 0) &&
      TestLinkedElevation(officer)) {
    return ACT_R0_JUMP_IN;
  }
  return nAction;
}

// One bucket for the shooting roles (B and F): w0 gives the shot after the reach test.
int32_t ChooseRoleShot(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world, int32_t nShot) {
  if (!IsLinkedActive(&officer)) return ACT_KEEP;
  // Tested before the weights, so an opponent out of reach costs no draw.
  if (!ChoicePassesRangedReach(officer, world)) return ACT_KEEP;
  const uint32_t dwFirst = ChoiceFirstWeightColumn(officer, false);
  // Only the first column of the group is read: a weight of 40 gives the shot on 40 of 100 draws
  // and ACT_KEEP on the rest.
  static constexpr uint32_t kGroups[] = {1};
  return ChoicePickBucket(officer, world, dwFirst, kGroups) == 0 ? nShot : ACT_KEEP;
}

// Rush, charge and special (C and D): w0, w1 + w2, w3 (the special after the life and
// time draw, else the rush).
int32_t ChooseRoleRushChargeSpecial(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world, bool bDemoTakesA,
                                int32_t nRush, int32_t nCharge, int32_t nSpecial) {
  if (!IsLinkedActive(&officer)) return ACT_KEEP;
  const uint32_t dwFirst = ChoiceFirstWeightColumn(officer, bDemoTakesA);
  // Reads four of the group's nine columns. Weights 30, 10, 15 and 20 give the rush 30 percent,
  // the charge 25, and 20 to the special or its fallback rush.
  static constexpr uint32_t kGroups[] = {1, 2, 1};
  switch (ChoicePickBucket(officer, world, dwFirst, kGroups)) {
    case 0: return nRush;
    case 1: return nCharge;
    case 2: return PassesLifeAndTimeDraw(&officer) ? nSpecial : nRush;
    default: return ACT_KEEP;
  }
}

int32_t ChooseRoleActionE(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (!IsLinkedActive(&officer)) return ACT_KEEP;
  const uint32_t dwFirst = ChoiceFirstWeightColumn(officer, false);
  // Three columns are read and no special is among them, so this role needs no life and time test.
  static constexpr uint32_t kGroups[] = {1, 2};
  switch (ChoicePickBucket(officer, world, dwFirst, kGroups)) {
    case 0: return ACT_R11_RUSH;
    case 1: return ACT_R11_RUSH_CHARGE;
    default: return ACT_KEEP;
  }
}

}  // namespace

S_ROLE_CHOICE_WORLD GetRoleChoiceWorld() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  // An empty world has no officer records, which makes ChoiceNearestPlayersOfficer answer null and
  // the player reactions keep.
  if (pParts == nullptr) return {};
  S_ROLE_CHOICE_WORLD world;
  // Table and records are filled independently: without a parameter block the table stays at its
  // default while the officer records are still handed on.
  if (pParts->m_pAiParam != nullptr) world.m_AiParam = AiParamTable(pParts->m_pAiParam, pParts->m_dwAiParamRows);
  world.m_pOfficers = pParts->m_pOfficerAi;
  return world;
}

bool TestLinkedElevation(const S_OFFICER_AI& officer) {
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  if (pLinked == nullptr || IsMotionFlag14Set(pLinked)) return false;
  // The coin is tossed before any geometry, so a draw is used even when the opponent turns out to
  // be too low. A missing opponent or one in a flag-14 motion costs none.
  if (RandomPercent(50)) return false;
  // For a mounted opponent only height counts. With the officer at 100, a rider at 60 passes (110
  // against 100) and one at 40 fails (90 against 100).
  if (IsRiding(pLinked)) return static_cast<double>(pLinked->m_vPos[1]) + 50.0 >= officer.m_vPos[1];
  const float fDy = pLinked->m_vPos[1] - officer.m_vPos[1];
  // A rise of 300 over a distance of 500 is about 0.54 rad and passes; 250 over 500 is about 0.46
  // and fails. atan2 also copes with a distance of 0, where a division would not.
  return std::atan2(fDy, RoleChoiceDistance(officer.m_vPos, pLinked->m_vPos)) >= kRoleChoiceJumpElevation;
}

int32_t ChooseRoleAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  switch (officer.m_nRole) {
    case 0:
    case 9: return ChooseRoleActionA(officer, world);
    case 1:
    case 5: return ChooseRoleShot(officer, world, ACT_R1_SHOOT);
    case 6:
    case 10: {
      // For roles 6 and 10 the kind decides which rush is meant, and they are the ones passing
      // true for the demo rule in ChooseRoleRushChargeSpecial.
      const int32_t nRush = IsCloseCombatKind(&officer) ? ACT_R6_CHARGE_NORMAL : ACT_R6_PASS_ATTACK;
      return ChooseRoleRushChargeSpecial(officer, world, true, nRush, ACT_R6_CHARGE_HEAVY, ACT_R6_SPECIAL_TO_FINISH);
    }
    case 12: return ChooseRoleShot(officer, world, ACT_R12_SHOOT);
    case 13: return ChooseRoleShot(officer, world, ACT_R13_SHOOT);
    case 14: return ChooseRoleShot(officer, world, ACT_R14_SHOOT);
    case 15: return ChooseRoleActionE(officer, world);
    case 16:
    case 17: {
      // Here the role number itself, not the officer's kind, separates the two rushes.
      const int32_t nRush = officer.m_nRole == 16 ? ACT_R16_RUSH_TO_COMBO : ACT_R16_RUSH;
      return ChooseRoleRushChargeSpecial(officer, world, false, nRush, ACT_R16_CHARGE_TO_COMBO,
                                         ACT_R16_SPECIAL_TO_FINISH);
    }
    default: return ACT_KEEP;
  }
}

int32_t ChooseRoleSpecialAction(const S_OFFICER_AI& officer) {
  // Roles 6 and 10 must branch off here: ChooseRoleFixedAction has no case for them and would
  // answer ACT_KEEP.
  if (officer.m_nRole == 6 || officer.m_nRole == 10) return ChooseRoleFixedAction610(officer);
  return ChooseRoleFixedAction(officer);
}

int32_t ChooseRoleFixedAction(const S_OFFICER_AI& officer) {
  if (IsCloseCombatKind(&officer) || ChoiceIsHeldByPostOrJob(officer)) return ACT_KEEP;
  // The draw is taken before the role is looked at, so a role without a back-off uses it up as
  // well. Held and close-combat officers have already left without one.
  if (!RandomPercent(50)) return ACT_KEEP;
  switch (officer.m_nRole) {
    case 0:
    case 9: return ACT_R0_BACK_OFF;
    case 1:
    case 5: return ACT_R1_BACK_OFF;
    case 11:
    case 15: return ACT_R11_BACK_OFF;
    case 16:
    case 17: return ACT_R16_BACK_OFF;
    default: return ACT_KEEP;
  }
}

int32_t ChooseRoleFixedAction610(const S_OFFICER_AI& officer) {
  if (ChoiceIsPlayerUnitUnderDemo(officer) || !IsLinkedActive(&officer)) return ACT_KEEP;
  // The sign is kept, unlike in ChoiceLinkedOffFacing, because only one side counts: an offset of
  // 1.0 rad passes the test below, while -1.0 does not.
  const float a = WrapHeading(static_cast<double>(GetYawToLinked(officer)) - officer.m_fFacing);
  if (a > kRoleChoiceQuarterPi && a < kRoleChoicePi) return RandomPercent(50) ? ACT_R6_KEEP_DISTANCE : ACT_KEEP;
  return ACT_KEEP;
}

int32_t ChooseJobAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (ChoiceIsHeldByPostOrJob(officer)) return ACT_KEEP;
  uint32_t dwChance = 10;
  if (!IsCloseCombatKind(&officer)) {
    const S_OFFICER_AI* pPlayer = ChoiceNearestPlayersOfficer(officer, world);
    // Friendship here means equal side numbers, not the IsSideHostile test used for the attack
    // reactions.
    if (pPlayer != nullptr && ChoiceOfficerSide(*pPlayer) == ChoiceOfficerSide(officer) &&
        RoleChoiceDistance(officer.m_vPos, pPlayer->m_vPos) <= 500.0f) {
      dwChance = 90;
    }
  }
  // As in ChooseRoleFixedAction, the draw precedes the role switch and is spent even when the role
  // has no circling move.
  if (!RandomPercent(dwChance)) return ACT_KEEP;
  switch (officer.m_nRole) {
    case 0:
    case 9: return ACT_R0_CIRCLE;
    case 1:
    case 5: return ACT_R1_CIRCLE;
    case 16:
    case 17: return ACT_R16_CIRCLE;
    default: return ACT_KEEP;
  }
}

int32_t ChooseLinkedAttackAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  // An attack with flag 13 is answered from any direction; any other attack only when the officer
  // stands in front of the attacker.
  if (ChoiceIsActiveRecord(pLinked) && IsAttackFlag4Or6Or13Set(pLinked) &&
      (IsOfficerAttackFlag13Set(static_cast<int32_t>(pLinked->m_nId)) || ChoiceStandsInFrontOf(officer, *pLinked))) {
    const float d = RoleChoiceDistance(officer.m_vPos, pLinked->m_vPos);
    const float fLimit = ChoiceReactionLimit(*pLinked);
    // The draw stands before the distance test and is taken even when the attacker is too far off.
    // Within the limit, bytes of 30 and 40 give 30 percent for this reaction, then 40 percent of
    // the remaining 70, or 28, for the guard.
    if (RandomPercent(ChoiceParamByte(GetAiParamByte22, world, officer)) && d <= fLimit) {
      return IsRiding(&officer) ? ACT_R6_GUARD : ACT_R0_EVADE;
    }
    if (RandomPercent(ChoiceParamByte(GetAiParamByte21, world, officer)) && d <= fLimit) return ACT_R0_GUARD;
  }
  // An opponent that belongs to a player has just been dealt with above, so the fallback to a
  // nearby player's officer is kept for other opponents.
  if (pLinked != nullptr && (pLinked->m_dwFlags & kOfficerAiPlayerUnit) != 0) return ACT_KEEP;
  if (ChoiceModeFlag(kGameModeFlagChallenge)) return ACT_KEEP;
  return ChooseNearPlayerAttack(officer, world);
}

int32_t ChooseNearPlayerAttack(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  const S_OFFICER_AI* pPlayer = ChoiceNearestPlayersOfficer(officer, world);
  if (pPlayer == nullptr || !ChoiceIsHostileAttackingNearPlayer(officer, *pPlayer)) return ACT_KEEP;
  // The same flag-13 exception as for the linked opponent: only ordinary attacks require standing
  // in front of the attacker.
  if (!IsOfficerAttackFlag13Set(static_cast<int32_t>(pPlayer->m_nId)) && !ChoiceStandsInFrontOf(officer, *pPlayer)) {
    return ACT_KEEP;
  }
  const float d = RoleChoiceDistance(officer.m_vPos, pPlayer->m_vPos);
  // Byte 22 is drawn before byte 21, so the guard wait takes precedence over the strike. Both use
  // a fixed 1000 instead of ChoiceReactionLimit.
  if (RandomPercent(ChoiceParamByte(GetAiParamByte22, world, officer)) && d <= 1000.0f) return ACT_GUARD_WAIT;
  if (RandomPercent(ChoiceParamByte(GetAiParamByte21, world, officer)) && d <= 1000.0f) return ACT_STRIKE_NEAR_PLAYER;
  return ACT_KEEP;
}

int32_t ChooseLinkedRangeAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  // Integer division: a byte of 25 gives 12 percent and a byte of 1 gives 0. This one draw covers
  // both the guard and the strike below.
  if (!RandomPercent(ChoiceParamByte(GetAiParamByte21, world, officer) / 2)) return ACT_KEEP;
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  // Unlike ChooseLinkedAttackAction, this does not ask whether the officer stands in front of the
  // attacker.
  if (ChoiceIsActiveRecord(pLinked) && IsAttackFlag4Or6Or13Set(pLinked) &&
      RoleChoiceDistance(officer.m_vPos, pLinked->m_vPos) <= ChoiceReactionLimit(*pLinked)) {
    return ACT_R0_GUARD;
  }
  if (pLinked != nullptr && (pLinked->m_dwFlags & kOfficerAiPlayerUnit) != 0) return ACT_KEEP;
  const S_OFFICER_AI* pPlayer = ChoiceNearestPlayersOfficer(officer, world);
  if (pPlayer != nullptr && ChoiceIsHostileAttackingNearPlayer(officer, *pPlayer) &&
      RoleChoiceDistance(officer.m_vPos, pPlayer->m_vPos) <= 1500.0f) {
    return ACT_STRIKE_NEAR_PLAYER;
  }
  return ACT_KEEP;
}

int32_t ChooseGuardLinkedAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (!IsInMotion12(&officer) && !IsInMotion364To372(&officer)) return ACT_KEEP;
  if (!IsLinkedActive(&officer)) return ACT_KEEP;
  // The two bytes are added as 32-bit numbers, so 20 and 15 make 35 percent and a large sum does
  // not wrap.
  const uint32_t dwChance =
      ChoiceParamByte(GetAiParamByte20, world, officer) + ChoiceParamByte(GetAiParamByte19, world, officer);
  if (!RandomPercent(dwChance)) return ACT_KEEP;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  // A flag-13 attack gets no guard strike, although ChooseLinkedAttackAction does react to one.
  if (IsOfficerAttackFlag13Set(static_cast<int32_t>(linked.m_nId))) return ACT_KEEP;
  if (ChoiceLinkedOffFacing(officer) > kRoleChoiceHalfPi) return ACT_KEEP;
  // The opponent's stop distance widens the reach: 300 plus 80 lets the strike start from 380
  // away.
  const float fReach = static_cast<float>(ChoiceKindReach(world, officer)) + GetStopDistance(&linked);
  return RoleChoiceDistance(officer.m_vPos, linked.m_vPos) <= fReach ? ACT_R0_GUARD_STRIKE : ACT_KEEP;
}

int32_t ChooseCounterAction(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (!IsLinkedActive(&officer) || !IsCloseCombatKind(&officer)) return ACT_KEEP;
  if (!PassesLifeAndTimeDraw(&officer)) return ACT_KEEP;
  const uint32_t p = IsFacingLinkedWithin(officer, kRoleChoiceHalfPi) ? ChoiceParamByte(GetAiParamByte3, world, officer)
                                                                    : ChoiceParamByte(GetAiParamByte12, world, officer);
  // A third of the byte, rounded down: 50 becomes 16, and anything below 3 becomes 0.
  if (!RandomPercent(p / 3)) return ACT_KEEP;
  const S_OFFICER_AI& linked = *officer.m_pLinked;
  // A separate condition from the one that picked the byte: whichever chance was used, the
  // opponent must lie within a quarter turn of the officer's own facing.
  if (ChoiceLinkedOffFacing(officer) > kRoleChoiceHalfPi) return ACT_KEEP;
  const float fReach = static_cast<float>(ChoiceKindReach(world, officer)) + GetStopDistance(&linked);
  return RoleChoiceDistance(officer.m_vPos, linked.m_vPos) <= fReach ? ACT_R0_SPECIAL_TO_FINISH : ACT_KEEP;
}

int32_t ChooseLevelScaledStrike(const S_OFFICER_AI& officer) {
  if (!IsKind9To21(&officer) || !IsMotionFlag14Set(&officer)) return ACT_KEEP;
  // Bands are five levels wide: level 7 is band 1 and runs from 12 toward 25. From level 15 on
  // both ends are 50, and the clamps keep the indexes inside the four entries.
  const uint32_t dwBand = std::min<uint32_t>(officer.m_nLevel / 5u, 3u);
  const uint32_t dwNext = std::min<uint32_t>(dwBand + 1, 3u);
  const uint32_t dwChance =
      LerpAiParamByLevel(officer.m_nLevel, kRoleChoiceStrikeBands[dwBand], kRoleChoiceStrikeBands[dwNext]);
  return RandomPercent(dwChance) ? ACT_STRIKE_LINKED : ACT_KEEP;
}

int32_t ChooseCloseAction(const S_OFFICER_AI& officer) {
  if (!ChoiceModeFlag(kGameModeFlagDemo) && GetGameModeState().m_nDifficulty < 3) return ACT_KEEP;
  if (officer.m_nRole != 9 || !IsLinkedActive(&officer)) return ACT_KEEP;
  // No draw is involved: once the gates above are passed, the rush follows whenever the opponent
  // is within 500.
  return RoleChoiceDistance(officer.m_vPos, officer.m_pLinked->m_vPos) <= 500.0f ? ACT_R0_RUSH_TO_COMBO : ACT_KEEP;
}

bool IsTargetWithinParam(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (!IsHoldingMotionFlag11(&officer)) return false;
  // Drawn before the opponent is looked at, so the draw is spent even without an active one.
  if (!RandomPercent(ChoiceParamByte(GetAiParamByte18, world, officer))) return false;
  if (!IsLinkedActive(&officer)) return false;
  const float fReach = static_cast<float>(ChoiceKindReach(world, officer)) + 500.0f;
  return RoleChoiceDistance(officer.m_vPos, officer.m_pLinked->m_vPos) <= fReach;
}

bool IsTargetInReach(const S_OFFICER_AI& officer, const S_ROLE_CHOICE_WORLD& world) {
  if (!IsRiding(&officer) || !IsCloseCombatKind(&officer)) return false;
  // Measured against the kind's leash, not its reach. Without an active opponent this is false,
  // which still leaves the 10 percent draw.
  const bool bNear = IsLinkedActive(&officer) && RoleChoiceDistance(officer.m_vPos, officer.m_pLinked->m_vPos) <=
                                                     static_cast<float>(ChoiceKindLeash(world, officer));
  return RandomPercent(bNear ? 50 : 10);
}

bool IsFarFromOwnUnit(const S_OFFICER_AI& officer) {
  if (officer.m_nRole != 2 && officer.m_nRole != 8) return false;
  // An officer without a unit counts as not far, so callers need no null test of their own.
  if (officer.m_pUnitAi == nullptr) return false;
  return RoleChoiceDistance(officer.m_vPos, officer.m_pUnitAi->m_vPos) >= 1500.0f;
}

bool IsTargetOfficerValid(const S_OFFICER_AI& officer) {
  if (ChoiceModeFlag(kGameModeFlagChallenge)) return false;
  return officer.m_nRole == 2 && static_cast<uint32_t>(officer.m_nOfficer[0]) != kRoleChoiceNoOfficer &&
         IsLinkedActive(&officer);
}

bool IsYieldingToPlayerAttack(const S_OFFICER_AI& officer) {
  // The difficulty bound mirrors ChooseCloseAction: yielding ends at 3, the level at which the
  // close rush begins.
  if (ChoiceModeFlag(kGameModeFlagDemo | kGameModeFlagChallenge) || GetGameModeState().m_nDifficulty >= 3) return false;
  const S_OFFICER_AI* pLinked = officer.m_pLinked;
  if (pLinked == nullptr || (pLinked->m_dwFlags & kOfficerAiPlayerUnit) == 0) return false;
  return !IsKind9To21(&officer) && IsAttackFlag4Or6Or13Set(pLinked);
}
