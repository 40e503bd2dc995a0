/*
 * Refreshes what an officer's record says about the officer itself and its surroundings. Kind,
 * role, stance, group class and level come from separate calls; SenseSurroundings then runs the
 * steps for horse, footing, routes, alert, side plan, escort and targets. Results feed on each
 * other: stance and group class read the role, the alert reads the stance, and the side plan reads
 * the group class, so they need that order. Several steps draw from the shared game generator, and
 * adding, dropping or moving a draw shifts every later one.
 */
#include "ai/driver/officer_sensing.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "actor/core/act_base.h"
#include "actor/core/act_kinds.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/driver/officer_rules.h"
#include "ai/officer/attack_party_table.h"
#include "ai/officer/horse_ai_record.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/officer/officer_queries.h"
#include "ai/route/ai_geometry.h"
#include "ai/route/area_node_lookup.h"
#include "ai/route/route_search.h"
#include "ai/route/route_walks.h"
#include "ai/route/stage_probes.h"
#include "ai/side/attack_parties.h"
#include "ai/side/side_posts.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/services/battle_sound_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"

namespace {

// A unit kind that cannot be read, or lies outside the kinds in use, takes every rule's
// "any other kind".
constexpr int32_t kSnsNoKind = -1;
// Plain kinds end here, and SenseAiKind hands out 34 to 43 for mounted officers, so the two ranges
// do not overlap.
constexpr int32_t kSnsLastKind = 33;

// Roles, stances and group classes the rules hand out by number.
constexpr uint8_t kSnsRoleDefeated = 18;
constexpr uint8_t kSnsRolePlayerOwn = 19;
constexpr uint8_t kSnsStanceNoFreeActions = 4;
constexpr uint8_t kSnsClassIdle = 10;
constexpr uint8_t kSnsTopLevel = 31;

// Troop AI values the sensing reads.
constexpr uint32_t kSnsTroopModeHold = 9;
constexpr uint32_t kSnsOrderTargetArea = 4;
constexpr uint32_t kSnsOrderEscort = 7;
// The troop's second flag word: the plan-hold kinds that fix the group class.
constexpr uint16_t kSnsTroopFlags2Hold7 = 1u << 7;
constexpr uint16_t kSnsTroopFlags2Hold8 = 1u << 8;
constexpr uint16_t kSnsTroopFlags2Hold9 = 1u << 9;
// The troop's flag word: bits that keep an officer's power mode as the troop set it.
constexpr uint16_t kSnsTroopKeepsPower = 0x1c00;  // bits 10..12

constexpr uint8_t kSnsNoBaseSite = 24;
constexpr uint8_t kSnsNoTask = 6;
constexpr uint32_t kSnsVoiceAlert = 12;
constexpr uint32_t kSnsVoiceAlertAway = 13;
constexpr uint32_t kSnsAlertVoiceFrames = 300;
constexpr uint32_t kSnsTimedAction = 35;
constexpr float kSnsOneDegree = 0.017453292f;

// The officer's unit kind, read afresh from its entry's unit type; kSnsNoKind when it
// cannot be read or lies outside 0..33.
int32_t SnsUnitKind(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return kSnsNoKind;
  const S_UNIT_TYPE* pType = GetUnitTypeData(pState->m_OfficerEntry[officer.m_nId].m_dwUnitType);
  if (pType == nullptr) return kSnsNoKind;
  const int32_t nKind = pType->m_nWord[S_UNIT_TYPE::kWordKind];
  return nKind >= 0 && nKind <= kSnsLastKind ? nKind : kSnsNoKind;
}

const S_OFFICER_ENTRY* SnsEntry(const S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || officer.m_nId >= kOfficerEntryCount) return nullptr;
  return &pState->m_OfficerEntry[officer.m_nId];
}

uint32_t SnsSide(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = SnsEntry(officer);
  return pEntry != nullptr ? pEntry->m_dwSide : kAiNoSide;
}

uint32_t SnsUnitType(const S_OFFICER_AI& officer) {
  const S_OFFICER_ENTRY* pEntry = SnsEntry(officer);
  return pEntry != nullptr ? pEntry->m_dwUnitType : kUnitTypeNone;
}

const S_TROOP_AI* SnsTroopAi(const S_OFFICER_AI& officer) {
  return officer.m_pUnitAi != nullptr ? officer.m_pUnitAi->m_pTroopAi : nullptr;
}

// The battle state's troop record of the officer's troop; null without one.
const S_TROOP* SnsTroop(const S_OFFICER_AI& officer) {
  const S_TROOP_AI* pTroopAi = SnsTroopAi(officer);
  const CBattleState* pState = GetBattleState();
  if (pTroopAi == nullptr || pState == nullptr || pTroopAi->m_dwTroop >= kTroopCount) return nullptr;
  return &pState->m_Troop[pTroopAi->m_dwTroop];
}

// The troop's level class, kept within 0..4 (0 without a troop).
uint32_t SnsLevelClass(const S_OFFICER_AI& officer) {
  const S_TROOP* pTroop = SnsTroop(officer);
  // The cap at 4 keeps the result inside the five-entry tables of SenseLevel and FindEscortCharge
  // that it indexes.
  return pTroop != nullptr ? std::min<uint32_t>(pTroop->m_dwLevel, 4) : 0;
}

bool SnsTroopKeepsPower(const S_OFFICER_AI& officer) {
  const S_TROOP* pTroop = SnsTroop(officer);
  return pTroop != nullptr && (pTroop->m_wFlags & kSnsTroopKeepsPower) != 0;
}

CActData* SnsActor(const S_OFFICER_AI& officer) { return FindOfficerActor(static_cast<int32_t>(officer.m_nId)); }

int32_t SnsPowerMode(const S_OFFICER_AI& officer) {
  const CActData* pActor = SnsActor(officer);
  // An officer without an actor reads as mode 0, so the steps that take back mode 1 or mode 4
  // leave it alone.
  return pActor != nullptr ? pActor->m_cPowerMode : 0;
}

void SnsSetPowerMode(const S_OFFICER_AI& officer, uint8_t byMode) {
  SetActorPowerMode(static_cast<int32_t>(officer.m_nId), byMode);
}

bool SnsFlag(const S_OFFICER_AI& officer, uint32_t dwBit) { return (officer.m_dwFlags & dwBit) != 0; }

void SnsSetFlag(S_OFFICER_AI& officer, uint32_t dwBit, bool bOn) {
  if (bOn) {
    officer.m_dwFlags |= dwBit;
  } else {
    officer.m_dwFlags &= ~dwBit;
  }
}

bool SnsModeFlag(uint32_t dwBit) { return GetGameModeState().TestFlags(dwBit); }

bool SnsIsPlayersOfficer(const S_OFFICER_AI& officer) {
  const CPlayerInfo& players = GetPlayerInfo();
  for (const S_PLAYER_RECORD& player : players.m_Player) {
    if (player.m_nOfficer >= 0 && static_cast<uint32_t>(player.m_nOfficer) == officer.m_nId) return true;
  }
  return false;
}

// The records of the world; an empty span without a world.
std::span<S_OFFICER_AI> SnsOfficers() {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pOfficerAi == nullptr) return {};
  return {pParts->m_pOfficerAi, kOfficerAiCount};
}

S_OFFICER_AI* SnsOfficer(uint32_t dwId) {
  std::span<S_OFFICER_AI> officers = SnsOfficers();
  return dwId < officers.size() ? &officers[dwId] : nullptr;
}

S_HORSE_AI* SnsHorseAi(uint32_t dwHorse) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pHorseAi == nullptr || dwHorse >= kHorseAiCount) return nullptr;
  return &pParts->m_pHorseAi[dwHorse];
}

CActWorld* SnsActWorld() {
  CActionMgr* pMgr = GetActiveActionMgr();
  return pMgr != nullptr ? pMgr->m_pActWorld : nullptr;
}

bool SnsActive(const S_OFFICER_AI& officer) { return SnsFlag(officer, kOfficerAiActive); }

const S_AREA_NODE* SnsNode(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  return pState != nullptr && dwNode < kAreaNodeCount ? &pState->m_AreaNode[dwNode] : nullptr;
}

// Starts at a drawn index and walks the 150 officers after it (wrapping); the first for
// which the test holds, or null.
template <typename Test>
S_OFFICER_AI* SnsScanFromDraw(Test test) {
  std::span<S_OFFICER_AI> officers = SnsOfficers();
  // The draw is made before the test for an empty world, so the generator advances by one either
  // way. Keep it above the return.
  const uint32_t dwStart = DrawRandom() % kOfficerAiCount;
  if (officers.empty()) return nullptr;
  for (uint32_t i = 1; i <= kOfficerAiCount; ++i) {
    // Counting from 1 puts the drawn officer last: with 150 records and a start of 148 the order
    // is 149, 0, 1 and so on up to 148.
    S_OFFICER_AI& other = officers[(dwStart + i) % kOfficerAiCount];
    if (test(other)) return &other;
  }
  return nullptr;
}

// Sets route-blocked bits 23 and 24 together.
void SnsMarkRouteBlocked(S_OFFICER_AI& officer) {
  // Bit 23 is also the one officer_rules.cpp tests as kRulesOfficerHeldFree. Marking the route
  // blocked therefore lifts the refusal that RulesCanHold gives to officers of a troop in move
  // state 9.
  officer.m_dwFlags |= kOfficerAiRouteBlocked1 | kOfficerAiRouteBlocked2;
}

// The next node from the officer's area toward goal G over all links, preferring
// candidates that do not stand on a gimmick floor's ground; 128 when none leads closer.
uint32_t SnsNextNodeTowardGoal(uint32_t dwArea, uint32_t dwGoal, bool* pbNoRow) {
  *pbNoRow = false;
  if (dwArea == dwGoal) return dwGoal;
  const S_AREA_NODE* pFrom = SnsNode(dwArea);
  const CBattleState* pState = GetBattleState();
  if (pFrom == nullptr || pState == nullptr || dwGoal >= kAreaNodeCount) return kAiNoNode;
  const uint32_t dwDirect = FindAreaNodeLink(dwArea, dwGoal);
  // A usable direct link settles the matter without any route row; a link whose flag is 0 does not
  // count as usable.
  if (dwDirect < kAreaLinkNone && pFrom->m_Link[dwDirect].m_byFlag != 0) return dwGoal;
  CRouteSearch* pSearch = g_pRouteSearch;
  if (pSearch == nullptr) {
    *pbNoRow = true;
    return kAiNoNode;
  }
  // The costs read below come from the working row toward this goal, so the row has to be built
  // first when the search is not complete.
  if (!IsRouteSearchComplete(pSearch)) pSearch->BuildAllLinksRow(dwGoal);
  const uint32_t dwOwn = pFrom->m_wRoute[kRouteRowWorkingAll][dwGoal];
  const bool bFloors = SnsModeFlag(kGameModeFlagGimmickFloors);
  uint32_t dwFirst = kAiNoNode;
  // Both best costs start at this node's own cost, so only a neighbour nearer the goal can win.
  // With an own cost of 5 and neighbours at 4, 3 and 6, the one at 3 is taken.
  uint32_t dwFirstCost = dwOwn;
  uint32_t dwSecond = kAiNoNode;
  uint32_t dwSecondCost = dwOwn;
  for (const S_AREA_LINK& link : pFrom->m_Link) {
    const uint32_t n = link.m_byNeighbour;
    if (n >= kAreaNodeCount || link.m_byFlag == 0) continue;
    const uint32_t dwCost = pState->m_AreaNode[n].m_wRoute[kRouteRowWorkingAll][dwGoal];
    if (dwCost >= dwOwn) continue;
    if (bFloors && IsNodeStatus3Or4(n)) {
      uint32_t dwMain = kAiNoNode;
      uint32_t dwPart = kAiNoNode;
      GetAreaNodeAt(pState->m_AreaNode[n].m_vPos, &dwMain, &dwPart);
      if (IsNodeStatus5(dwPart)) {
        if (dwCost < dwSecondCost) {
          dwSecondCost = dwCost;
          dwSecond = n;
          continue;
        }
      }
    }
    if (dwCost < dwFirstCost) {
      dwFirstCost = dwCost;
      dwFirst = n;
    }
  }
  // The gimmick-floor candidate is a fallback, not a rival on cost: an ordinary neighbour at cost
  // 4 is chosen over a single gimmick-floor one at cost 3.
  return dwFirst < kAreaNodeCount ? dwFirst : dwSecond;
}

}  // namespace

// --- what the officer is ------------------------------------------------------------------

void SenseAiKind(S_OFFICER_AI& officer) {
  const int32_t nKind = SnsUnitKind(officer);
  if (nKind == kSnsNoKind) {
    officer.m_nAiKind = 0;
    return;
  }
  // Kind 5 keeps its number even when mounted; other kinds change theirs only while riding.
  if (nKind == 5 || !IsRiding(&officer)) {
    officer.m_nAiKind = static_cast<uint8_t>(nKind);
    return;
  }
  // Kinds 9 to 20 fall in pairs when mounted, so 9 and 10 both become 37 and can no longer be told
  // apart by this field. A mounted kind without a case, such as 7, becomes 35.
  switch (nKind) {
    case 6: officer.m_nAiKind = 34; break;
    case 8: officer.m_nAiKind = 36; break;
    case 9:
    case 10: officer.m_nAiKind = 37; break;
    case 11:
    case 12: officer.m_nAiKind = 38; break;
    case 13:
    case 14: officer.m_nAiKind = 39; break;
    case 15:
    case 16: officer.m_nAiKind = 40; break;
    case 17:
    case 18: officer.m_nAiKind = 41; break;
    case 19:
    case 20: officer.m_nAiKind = 42; break;
    case 21: officer.m_nAiKind = 43; break;
    default: officer.m_nAiKind = 35; break;
  }
}

void SenseRole(S_OFFICER_AI& officer) {
  // Comes before the life test, so outside a demo a player's officer keeps role 19 even with no
  // life left. In a demo without the opening camera it goes on and gets its role like any other
  // officer.
  if (SnsIsPlayersOfficer(officer)) {
    if (!SnsModeFlag(kGameModeFlagDemo)) {
      officer.m_nRole = kSnsRolePlayerOwn;
      return;
    }
    if (SnsModeFlag(kGameModeFlagOpeningCamera)) {
      officer.m_nRole = kSnsRoleDefeated;
      return;
    }
  }
  // Life truncated below 1; an officer without an actor (or a life that is not a
  // number) cannot act either.
  const CActData* pActor = SnsActor(officer);
  // Written as a negated comparison so that a life that is not a number also lands here; a life of
  // 0.4 does too.
  if (pActor == nullptr || !(pActor->m_Life.m_fLife >= 1.0f)) {
    officer.m_nRole = kSnsRoleDefeated;
    return;
  }
  // Riding outranks the kind table below: a mounted officer gets role 10 or 6, whatever its unit
  // kind.
  if (IsRiding(&officer)) {
    officer.m_nRole = IsCloseCombatKind(&officer) ? 10 : 6;
    return;
  }
  const int32_t nKind = SnsUnitKind(officer);
  switch (nKind) {
    case 3:
    case 4: officer.m_nRole = 1; break;
    case 22: officer.m_nRole = 13; break;
    case 23: officer.m_nRole = 11; break;
    case 24: officer.m_nRole = 14; break;
    case 25: officer.m_nRole = 12; break;
    case 26: officer.m_nRole = 15; break;
    case 27: officer.m_nRole = 16; break;
    case 28: officer.m_nRole = 17; break;
    case 29: officer.m_nRole = 3; break;
    case 30: {
      const S_UNIT_TYPE* pType = GetUnitTypeData(SnsUnitType(officer));
      officer.m_nRole = pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordVariant] == 19 ? 8 : 2;
      break;
    }
    case 31: officer.m_nRole = 4; break;
    case 32: officer.m_nRole = 5; break;
    case 33: officer.m_nRole = 7; break;
    default: officer.m_nRole = IsCloseCombatKind(&officer) ? 9 : 0; break;
  }
}

void SenseStance(S_OFFICER_AI& officer) {
  const int32_t nKind = SnsUnitKind(officer);
  const S_TROOP_AI* pTroopAi = SnsTroopAi(officer);
  const bool bHigh = officer.m_pUnitAi != nullptr && (officer.m_pUnitAi->m_dwFlags & kUnitAiWallPost) != 0 &&
                     IsHighAboveGround(officer.m_vPos);
  const bool bEscortOrder = pTroopAi != nullptr && pTroopAi->m_dwTacticalOrder == kSnsOrderEscort;
  // Stance 4 shuts the officer out of the stand-off, since SenseAlert requires a stance below 4.
  // The role is tested here, so SenseRole must have run before.
  if (!CanKeepFollowing(officer) || nKind == 22 || nKind == 24 || nKind == 25 || bHigh || IsJobByte9Set(&officer) ||
      bEscortOrder || (officer.m_nRole >= 11 && officer.m_nRole <= 18)) {
    officer.m_nStance = kSnsStanceNoFreeActions;
  } else if (officer.m_nRole == 2) {
    officer.m_nStance = 3;
  } else if (IsKind9To21(&officer)) {
    officer.m_nStance = 1;
  } else {
    officer.m_nStance = IsCloseCombatKind(&officer) ? 2 : 0;
  }
}

void SenseGroupClass(S_OFFICER_AI& officer) {
  // These roles fix the class before any test of freedom, so a role 13 officer stays in class 5
  // even when IsFreeToAct would refuse it.
  switch (officer.m_nRole) {
    case 3: officer.m_nGroupClass = 2; return;
    case 4: officer.m_nGroupClass = 3; return;
    case 11: officer.m_nGroupClass = 4; return;
    case 12: officer.m_nGroupClass = 8; return;
    case 13: officer.m_nGroupClass = 5; return;
    case 16:
    case 17: officer.m_nGroupClass = kSnsClassIdle; return;
    default: break;
  }
  const S_TROOP_AI* pTroopAi = SnsTroopAi(officer);
  const S_TROOP* pTroop = SnsTroop(officer);
  const uint16_t wFlags2 = pTroop != nullptr ? pTroop->m_wFlags2 : 0;
  // IsFreeToAct is used instead of CanKeepFollowing, so a unit on its way to a target area is not
  // made idle for that alone, although its stance may become 4.
  if (!IsFreeToAct(officer) || IsJobByte9Set(&officer) ||
      (pTroopAi != nullptr && pTroopAi->m_dwTacticalOrder == kSnsOrderEscort)) {
    officer.m_nGroupClass = kSnsClassIdle;
  } else if ((wFlags2 & kSnsTroopFlags2Hold8) != 0) {
    officer.m_nGroupClass = 6;
  } else if ((wFlags2 & kSnsTroopFlags2Hold9) != 0) {
    officer.m_nGroupClass = 9;
  } else if ((wFlags2 & kSnsTroopFlags2Hold7) != 0) {
    officer.m_nGroupClass = 7;
  } else {
    officer.m_nGroupClass = officer.m_nRole == 2 ? 1 : 0;
  }
}

void SenseLevel(S_OFFICER_AI& officer) {
  const CGameModeState& mode = GetGameModeState();
  if (SnsFlag(officer, kOfficerAiPlayerUnit) && mode.TestFlags(kGameModeFlagDemo)) {
    officer.m_nLevel = kSnsTopLevel;
    return;
  }
  static constexpr float kDifficultyTerm[5] = {1.0f, 3.0f, 5.0f, 7.0f, 9.0f};
  static constexpr float kTroopTerm[5] = {-3.0f, -1.0f, 0.0f, 1.0f, 3.0f};
  static constexpr float kAllyTerm[5] = {0.0f, -1.0f, -2.0f, -3.0f, -4.0f};
  const uint32_t d = static_cast<uint32_t>(std::clamp(mode.m_nDifficulty, 0, 4));
  const uint32_t g = static_cast<uint32_t>(mode.m_nLevel);

  // The charge of the nearest player's actor (nearest by the players' action records).
  int32_t p = 0;
  const S_OFFICER_AI* pNearest = nullptr;
  float fBest = 0.0f;
  for (const S_PLAYER_RECORD& player : GetPlayerInfo().m_Player) {
    if (player.m_nOfficer < 0 || player.m_nOfficer >= static_cast<int32_t>(kOfficerAiCount)) continue;
    const S_OFFICER_AI* pRecord = SnsOfficer(static_cast<uint32_t>(player.m_nOfficer));
    if (pRecord == nullptr) continue;
    const float fDistance = GetDistanceXZ(pRecord->m_vPos, officer.m_vPos);
    // The strict comparison keeps the earlier player when two are equally near.
    if (pNearest == nullptr || fDistance < fBest) {
      pNearest = pRecord;
      fBest = fDistance;
    }
  }
  if (const CActData* pActor = pNearest != nullptr ? SnsActor(*pNearest) : nullptr; pActor != nullptr) {
    p = static_cast<int8_t>(pActor->GetChargeLevel());
  }

  float b = 0.0f;
  // Modes 1 and 4 are the ones SenseAlert and SensePlanSide set, so an alerted officer gains 2
  // levels and one on plan duty gains 1.
  switch (SnsPowerMode(officer)) {
    case 1: b = 2.0f; break;
    case 2: b = 4.0f; break;
    case 3: b = 6.0f; break;
    case 4: b = 1.0f; break;
    default: break;
  }
  // With difficulty 2, mode level 4, troop class 3, charge 3 and power mode 1 the sum is 5 + 2 + 1
  // + 1 + 2 = 11. On a player's side difficulty 2 takes off another 2, which leaves 9.
  float v = kDifficultyTerm[d] + 0.5f * static_cast<float>(g) + kTroopTerm[SnsLevelClass(officer)] +
            static_cast<float>(p) / 3.0f + b;
  if (IsPlayerSide(SnsSide(officer))) v += kAllyTerm[d];
  // Catches negative sums and a value that is not a number before the cast to a byte: difficulty 0
  // with troop class 0 and nothing else gives 1 - 3 = -2, so level 0. Fractions are cut off, not
  // rounded.
  if (!(v >= 0.0f)) {
    officer.m_nLevel = 0;
  } else if (v >= static_cast<float>(kSnsTopLevel)) {
    officer.m_nLevel = kSnsTopLevel;
  } else {
    officer.m_nLevel = static_cast<uint8_t>(v);
  }
}

// The order matters. SenseStoredCells uses the water heading set two steps earlier,
// SenseEscortSlot the plan side from SensePlanSide, and SenseTargetOfficer the parameter-set-B bit
// that SenseAlert may just have changed.
void SenseSurroundings(S_OFFICER_AI& officer) {
  SenseOwnHorse(officer);
  SenseFooting(officer);
  SenseWaterHeading(officer);
  SenseRouteState(officer);
  SenseStoredCells(officer);
  SenseAlert(officer);
  SensePlanSide(officer);
  SenseEscortSlot(officer);
  SenseTargetOfficer(officer);
  SenseNearestPlayer(officer);
  SenseLinedUp(officer);
}

// --- the surroundings ---------------------------------------------------------------------

void SenseOwnHorse(S_OFFICER_AI& officer) {
  CActWorld* pWorld = SnsActWorld();
  if (pWorld == nullptr) return;
  const uint32_t dwUnitType = SnsUnitType(officer);
  if (!IsRiding(&officer)) {
    if (officer.m_nHorse < kOfficerAiNoHorse) {
      S_HORSE_AI* pHorse = SnsHorseAi(officer.m_nHorse);
      const bool bInUse = pWorld->m_aHorse[officer.m_nHorse].m_bActive != 0;
      // On foot, a stored horse that is in use but has no owner is claimed again. One that is out
      // of use or belongs to another officer is given up, and a replacement is looked for on a
      // later call at the earliest, because this branch returns.
      if (pHorse != nullptr && bInUse && pHorse->m_nOwner == kOfficerAiNoOfficer) {
        pHorse->m_nOwner = officer.m_nId;
      } else if (pHorse == nullptr || !bInUse || pHorse->m_nOwner != officer.m_nId) {
        officer.m_nHorse = kOfficerAiNoHorse;
      }
      return;
    }
    // Named officers and the players ride horses that carry their unit type's number.
    if (dwUnitType <= 331 || dwUnitType == 465 || dwUnitType == 466) {
      const uint32_t dwHorse = pWorld->FindHorseByNumber(static_cast<int32_t>(dwUnitType));
      if (S_HORSE_AI* pHorse = SnsHorseAi(dwHorse); pHorse != nullptr) {
        officer.m_nHorse = static_cast<uint8_t>(dwHorse);
        pHorse->m_nOwner = officer.m_nId;
      }
    }
    return;
  }
  const CActData* pActor = SnsActor(officer);
  const CActHorse* pMount = pActor != nullptr ? pActor->m_pMount : nullptr;
  // The mount must lie inside the world's horse array, because the subtraction below turns its
  // address into an index.
  if (pMount == nullptr || pMount < pWorld->m_aHorse || pMount >= pWorld->m_aHorse + kWorldHorseCount) return;
  // Riding a horse that carries another number records nothing: the officer's stored horse stays
  // as it was.
  if (static_cast<int32_t>(pMount->m_nHorseNumber) != static_cast<int32_t>(dwUnitType)) return;
  const uint32_t dwHorse = static_cast<uint32_t>(pMount - pWorld->m_aHorse);
  if (S_HORSE_AI* pHorse = SnsHorseAi(dwHorse); pHorse != nullptr) {
    officer.m_nHorse = static_cast<uint8_t>(dwHorse);
    pHorse->m_nOwner = officer.m_nId;
    pHorse->m_nPlayerNearSeconds = 0;
  }
}

void SenseFooting(S_OFFICER_AI& officer) {
  // Only these officers have the water bit refreshed here; for others it keeps its value. The
  // gimmick-floor bit is renewed for every officer.
  if (SnsFlag(officer, kOfficerAiPlayerUnit) || IsJobByte9Set(&officer)) {
    SnsSetFlag(officer, kOfficerAiInWater, IsOverWater(officer.m_vPos));
  }
  SnsSetFlag(officer, kOfficerAiOnGimmickFloor, FindGimmickUnderPosition(officer.m_vPos) != kNoGimmick);
}

void SenseWaterHeading(S_OFFICER_AI& officer) {
  if (!IsNodeStatus3Or4(officer.m_nAreaId)) {
    officer.m_fWaterHeading = kAiNoHeading;
    return;
  }
  const CActData* pActor = SnsActor(officer);
  // In a status 3 or 4 node, a missing actor or a water height of 0 leaves the last heading in
  // place. Only leaving such a node resets it.
  if (pActor != nullptr && pActor->m_fWaterHeight != 0.0f) {
    officer.m_fWaterHeading = ProbeWaterInStatus3Node(officer.m_vPos);
  }
}

void SenseRouteState(S_OFFICER_AI& officer) {
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  const uint32_t dwArea = officer.m_nAreaId;
  const uint32_t dwSide = SnsSide(officer);

  // Cut off from the unit's area.
  const bool bCutOff = pUnit != nullptr && (!AreNodesWithin1500(dwArea, pUnit->m_byNode) ||
                                            RouteMeetsBlockOrForeignBase(dwArea, pUnit->m_byNode, dwSide));
  SnsSetFlag(officer, kOfficerAiCutOff, bCutOff);

  // The way to the unit's goal area while the troop holds a base.
  officer.m_dwFlags &= ~kOfficerAiRouteBlocked1;
  const S_TROOP_AI* pTroopAi = SnsTroopAi(officer);
  if (pUnit != nullptr && pTroopAi != nullptr && !SnsModeFlag(kGameModeFlagHaltAll) &&
      pTroopAi->m_dwMoveState == kSnsTroopModeHold) {
    const int32_t nKind = SnsUnitKind(officer);
    const uint32_t dwGoal = pUnit->m_byMoveGoalNode;
    const S_AREA_NODE* pGoal = SnsNode(dwGoal);
    // These kinds are marked blocked without looking at any route.
    if ((nKind >= 22 && nKind <= 26) || nKind == 33) {
      SnsMarkRouteBlocked(officer);
    } else if (pGoal == nullptr || pGoal->m_byBaseSlot >= kSnsNoBaseSite) {
      SnsMarkRouteBlocked(officer);
    } else {
      bool bNoRow = false;
      const uint32_t dwNext = SnsNextNodeTowardGoal(dwArea, dwGoal, &bNoRow);
      // A missing route row, no nearer node and a block on the first step all count the same: the
      // way is blocked.
      if (bNoRow || dwNext >= kAiNoNode || RouteMeetsBlock(dwArea, dwNext)) SnsMarkRouteBlocked(officer);
    }
  }

  // The troop's target area.
  officer.m_dwFlags &= ~kOfficerAiTroopTargetBlocked;
  if (pTroopAi != nullptr && pTroopAi->m_dwTacticalOrder == kSnsOrderTargetArea) {
    const uint32_t dwNext = GetNextAreaNodeOnRoute(dwArea, pTroopAi->m_byTacticalNode, false, false);
    bool bBlocked = dwNext >= kAiNoNode || RouteMeetsBlock(dwArea, dwNext);
    // Slot 2 is filled by SenseNearestPlayer, which runs later in SenseSurroundings, so the player
    // read here was stored before the current pass. A hostile player's officer nearer than 500
    // marks the target blocked even when the route is open.
    if (!bBlocked && officer.m_nOfficer[2] >= 0 && officer.m_nOfficer[2] < static_cast<int32_t>(kOfficerAiCount)) {
      const S_OFFICER_AI* pPlayer = SnsOfficer(static_cast<uint32_t>(officer.m_nOfficer[2]));
      const CBattleState* pState = GetBattleState();
      if (pPlayer != nullptr && pState != nullptr) {
        const uint32_t dwPlayerSide = SnsSide(*pPlayer);
        bBlocked = pState->IsSideHostile(dwPlayerSide, dwSide) && GetDistanceXZ(pPlayer->m_vPos, officer.m_vPos) < 500.0f;
      }
    }
    SnsSetFlag(officer, kOfficerAiTroopTargetBlocked, bBlocked);
  }
}

void SenseStoredCells(S_OFFICER_AI& officer) {
  const uint32_t dwArea = officer.m_nAreaId;
  if (SnsFlag(officer, kOfficerAiStoredAreaCell)) {
    const S_AREA_CELL_COORDS own = GetAreaCellOfPosition(officer.m_vPos);
    const S_AREA_CELL_COORDS stored{officer.m_nStoredCell[0], officer.m_nStoredCell[1]};
    // A stored cell is dropped once the officer stands in it. The same two numbers serve both
    // grids, and the flag bit tells whether they are an area cell or a navigation cell.
    bool bKeep = !(own.m_dwX == stored.m_dwX && own.m_dwZ == stored.m_dwZ);
    if (bKeep && IsInStatus3Or4Area(&officer)) {
      float vCentre[4];
      AreaCellToPosition(stored.m_dwX, stored.m_dwZ, vCentre);
      // On water nodes a cell outside the front arc of the water heading is given up, even if it
      // still belongs to the officer's area.
      bKeep = !IsOutsideFrontArc(officer.m_fWaterHeading, vCentre, officer.m_vPos);
    }
    if (bKeep) {
      const S_AREA_CELL& cell = GetAreaCell(stored);
      bKeep = cell.m_byFirstNode == dwArea || cell.m_byDefaultNode == dwArea;
    }
    SnsSetFlag(officer, kOfficerAiStoredAreaCell, bKeep);
  }
  if (SnsFlag(officer, kOfficerAiStoredNavCell)) {
    const S_NAV_CELL_COORDS own = GetNavCellCoords(officer.m_vPos);
    bool bKeep = !(own.m_dwX == officer.m_nStoredCell[0] && own.m_dwZ == officer.m_nStoredCell[1]);
    if (bKeep && IsInStatus3Or4Area(&officer)) {
      float vCentre[4];
      GetNavCellCenter(officer.m_nStoredCell[0], officer.m_nStoredCell[1], vCentre);
      bKeep = !IsOutsideFrontArc(officer.m_fWaterHeading, vCentre, officer.m_vPos);
    }
    if (bKeep) bKeep = IsCellInAreaNode(officer.m_nStoredCell[0], officer.m_nStoredCell[1], dwArea);
    SnsSetFlag(officer, kOfficerAiStoredNavCell, bKeep);
  }
}

void SenseAlert(S_OFFICER_AI& officer) {
  const S_AI_WORLD_PARTS* pParts = GetAiWorldParts();
  if (pParts == nullptr || pParts->m_pAttackParties == nullptr) return;
  S_STANDOFF_HEADER& header = pParts->m_pAttackParties->m_Header;
  const float fDistance = GetDistanceXZ(officer.m_vPos, header.m_vPos);
  const bool bPlayerUnit = SnsFlag(officer, kOfficerAiPlayerUnit);
  const bool bComputerSide = !IsPlayerSide(SnsSide(officer));
  const int32_t nPower = SnsPowerMode(officer);
  const bool bTroopKeepsPower = SnsTroopKeepsPower(officer);

  if (!SnsFlag(officer, kOfficerAiParameterSetB)) {
    // Entry needs 3000 or less, while the exit test below allows up to 3200. At 3100 an officer
    // already in set B stays and one outside does not enter, so small moves around the edge do not
    // flip the bit.
    if (header.m_nState < kStandoffIdle && header.m_byFinished == 0 && officer.m_nStance < kSnsStanceNoFreeActions &&
        officer.m_nAreaId == header.m_nAreaId && !(fDistance > 3000.0f)) {
      officer.m_dwFlags |= kOfficerAiParameterSetB;
      if (GetAiWorldFrame() - header.m_dwStartFrame <= kSnsAlertVoiceFrames && !bPlayerUnit && officer.m_nStance == 1 &&
          bComputerSide && ClaimStandoffCooldown(&header)) {
        PlayCharacterVoice(officer.m_nId, kSnsVoiceAlert, 1.0f);
      }
    }
    // The entering pass ends here, so power mode 1 is given on a later pass at the earliest.
    return;
  }

  if (header.m_nState >= kStandoffIdle || officer.m_nStance >= kSnsStanceNoFreeActions ||
      officer.m_nAreaId != header.m_nAreaId || fDistance > 3200.0f) {
    officer.m_dwFlags &= ~kOfficerAiParameterSetB;
    // Mode 1 goes back to 0 on leaving, unless the troop's bits 10 to 12 keep its power. Other
    // modes are left alone.
    if (nPower == 1 && !bTroopKeepsPower) SnsSetPowerMode(officer, 0);
    return;
  }
  if (header.m_byFinished == 0) {
    if (!bPlayerUnit && officer.m_nStance == 1 && nPower != 1 && !bTroopKeepsPower) SnsSetPowerMode(officer, 1);
    return;
  }
  // The stand-off has finished while the officer was still in range: it leaves set B and, if near
  // enough, may voice that the focus officer is away from the alert point.
  officer.m_dwFlags &= ~kOfficerAiParameterSetB;
  if (nPower == 1 && !bTroopKeepsPower) SnsSetPowerMode(officer, 0);
  const S_OFFICER_AI* pAlerted = SnsOfficer(header.m_nFocusOfficer);
  if (!bPlayerUnit && officer.m_nStance == 1 && bComputerSide && fDistance < 1000.0f && pAlerted != nullptr &&
      SnsFlag(*pAlerted, kOfficerAiAwayFromAlertPoint) && ClaimStandoffCooldown(&header)) {
    PlayCharacterVoice(officer.m_nId, kSnsVoiceAlertAway, 1.0f);
  }
}

void SensePlanSide(S_OFFICER_AI& officer) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = SnsSide(officer);
  const S_UNIT_AI* pUnit = officer.m_pUnitAi;
  // This block still works on the plan side stored by an earlier pass. It has to come before the
  // choice below, which may replace that value and would hide a plan that has just finished.
  if (pState != nullptr && officer.m_nPlanSide < kOfficerAiNoPlanSide) {
    const S_SIDE_PLAN& plan = pState->m_SidePlan[officer.m_nPlanSide];
    if (plan.m_nState == S_SIDE_PLAN::kStateFinished && static_cast<uint32_t>(plan.m_nAttacker) == dwSide) {
      officer.m_dwFlags |= kOfficerAiPlanHome;
    }
    if (static_cast<uint32_t>(plan.m_nSide) == dwSide && officer.m_nGroupClass == 0 && !IsCloseCombatKind(&officer) &&
        pUnit != nullptr && pUnit->m_byPlanRole < kSnsNoTask && SnsPowerMode(officer) != 4) {
      SnsSetPowerMode(officer, 4);
    }
  }

  const uint32_t dwUnitPlan = pUnit != nullptr ? pUnit->m_bySidePlan : kAiNoSide;
  // The unit's own plan comes first, except for an idle group class. Otherwise the plan that gives
  // the troop a role is used, as long as it is not finished.
  if (dwUnitPlan < kAiNoSide && officer.m_nGroupClass < kSnsClassIdle) {
    officer.m_nPlanSide = static_cast<uint8_t>(dwUnitPlan);
  } else {
    const S_TROOP_AI* pTroopAi = SnsTroopAi(officer);
    const uint32_t dwRolePlan = pTroopAi != nullptr ? FindSidePlanOfTroopRole(pTroopAi->m_dwTroop) : kAiNoSide;
    if (dwRolePlan < kAiNoSide && pState != nullptr &&
        pState->m_SidePlan[dwRolePlan].m_nState != S_SIDE_PLAN::kStateFinished) {
      officer.m_nPlanSide = static_cast<uint8_t>(dwRolePlan);
    } else {
      officer.m_nPlanSide = kOfficerAiNoPlanSide;
      // Power mode 4 is tied to plan duty, so it is taken back when no plan remains.
      if (SnsPowerMode(officer) == 4) SnsSetPowerMode(officer, 0);
      return;
    }
  }
  // A side-plan slot of another plan's side is let go.
  const int32_t nSlot = officer.m_nTarget[2];
  // The upper 16 bits of the slot hold the plan side. A slot of 0x00010005 belongs to side 1, so
  // it stays while the plan side is 1 and is cleared when it becomes 2.
  if (nSlot != kOfficerAiNoTarget && (static_cast<uint32_t>(nSlot) >> 16) != officer.m_nPlanSide) {
    officer.m_nTarget[2] = kOfficerAiNoTarget;
  }
}

void SenseEscortSlot(S_OFFICER_AI& officer) {
  const int32_t nEscorted = officer.m_nOfficer[0];
  if (nEscorted != static_cast<int32_t>(kOfficerAiNoOfficer)) {
    const S_OFFICER_AI* pOther = nEscorted >= 0 ? SnsOfficer(static_cast<uint32_t>(nEscorted)) : nullptr;
    bool bHolds = false;
    if (pOther != nullptr && officer.m_nRole == 2) {
      // A role 2 officer keeps its charge up to 2000 away, although FindEscortCharge takes one
      // only within 1000, so a charge that moves off a little is not lost at once.
      bHolds = SnsActive(*pOther) && !IsHostileOfficer(*pOther, officer) && CanKeepFollowing(*pOther) &&
               !(GetDistanceXZ(pOther->m_vPos, officer.m_vPos) > 2000.0f);
    } else if (pOther != nullptr && officer.m_nPlanSide < kOfficerAiNoPlanSide) {
      bHolds = SnsActive(*pOther) && IsGroupClassBusy(pOther) && AreNodesWithin1500(officer.m_nAreaId, pOther->m_nAreaId);
    }
    if (!bHolds) {
      officer.m_nOfficer[0] = static_cast<int32_t>(kOfficerAiNoOfficer);
      // After dropping a charge the step ends, so neither a new search nor recruiting happens in
      // the same call.
      return;
    }
  }
  if (officer.m_nRole == 2) {
    FindEscortCharge(officer);
  } else if (officer.m_nPlanSide < kOfficerAiNoPlanSide) {
    RecruitEscorts(officer);
  }
}

void FindEscortCharge(S_OFFICER_AI& officer) {
  static constexpr uint32_t kChance[5] = {0, 30, 50, 70, 100};
  if (officer.m_nOfficer[0] != static_cast<int32_t>(kOfficerAiNoOfficer)) return;
  // About one call in five passes this draw, and the troop's level class decides the next: class 2
  // gives 50 in 100, so about 10 percent overall, and class 0 never searches. The second draw is
  // made only after the first succeeds, and the scan's own draw only after both.
  if (DrawRandom() % 100 < 80) return;
  if (DrawRandom() % 100 >= kChance[SnsLevelClass(officer)]) return;
  const S_OFFICER_AI* pFound = SnsScanFromDraw([&officer](const S_OFFICER_AI& other) {
    return other.m_nId != officer.m_nId && SnsActive(other) && IsActiveNotKind22To28Or33(&other) &&
           !IsHostileOfficer(other, officer) && CanKeepFollowing(other) &&
           AreNodesWithin1500(officer.m_nAreaId, other.m_nAreaId) && !HasStatusTimer(&other) &&
           !(GetDistanceXZ(other.m_vPos, officer.m_vPos) > 1000.0f);
  });
  if (pFound != nullptr) officer.m_nOfficer[0] = static_cast<int32_t>(pFound->m_nId);
}

void RecruitEscorts(S_OFFICER_AI& officer) {
  // The draw stands before the class test, so it is used up even by an officer whose class needs
  // no escorts. Swapping the two would change the sequence of draws.
  if (DrawRandom() % 100 < 80 || !IsGroupClassBusy(&officer)) return;
  const uint32_t dwLimit = officer.m_nGroupClass == 2 || officer.m_nGroupClass == 3 ? 4 : 12;
  // The task a unit of another side needs to escort this group class; 6 = none.
  uint32_t dwWantedTask = kSnsNoTask;
  switch (officer.m_nGroupClass) {
    case 4: dwWantedTask = 0; break;
    case 8: dwWantedTask = 1; break;
    case 5: dwWantedTask = 2; break;
    case 2: dwWantedTask = 4; break;
    case 3: dwWantedTask = 5; break;
    default: break;
  }
  const uint32_t dwSide = SnsSide(officer);
  uint32_t dwCount[2] = {0, 0};
  S_OFFICER_AI* pNearest[2] = {nullptr, nullptr};
  float fNearest[2] = {0.0f, 0.0f};
  for (S_OFFICER_AI& other : SnsOfficers()) {
    if (other.m_nId == officer.m_nId || !IsUngroupedSupportOfficer(&other) || other.m_nPlanSide != officer.m_nPlanSide) {
      continue;
    }
    // Index 0 is the officer's own side and index 1 any other side; each has its own count, limit
    // and nearest candidate.
    const uint32_t k = SnsSide(other) == dwSide ? 0 : 1;
    if (dwCount[k] >= dwLimit) continue;
    if (k == 1) {
      const uint32_t dwTask = other.m_pUnitAi != nullptr ? other.m_pUnitAi->m_byPlanRole : kSnsNoTask;
      // A helper from another side must hold the one task that matches the group class: class 8
      // wants task 1. Classes without a case keep 6, which no helper can match, so they draw from
      // their own side only.
      if (dwTask >= kSnsNoTask || dwTask != dwWantedTask) continue;
    }
    if (other.m_nOfficer[0] == static_cast<int32_t>(officer.m_nId)) {
      ++dwCount[k];
    } else if (other.m_nOfficer[0] == static_cast<int32_t>(kOfficerAiNoOfficer) &&
               AreNodesWithin1500(officer.m_nAreaId, other.m_nAreaId)) {
      const float fDistance = GetDistanceXZ(other.m_vPos, officer.m_vPos);
      if (pNearest[k] == nullptr || fDistance < fNearest[k]) {
        pNearest[k] = &other;
        fNearest[k] = fDistance;
      }
    }
  }
  // Each call takes at most one officer per group, the nearest, so an escort builds up over
  // several calls. The link is written into the recruit's slot, not the recruiter's.
  for (S_OFFICER_AI* pTaken : pNearest) {
    if (pTaken != nullptr) pTaken->m_nOfficer[0] = static_cast<int32_t>(officer.m_nId);
  }
}

void SenseTargetOfficer(S_OFFICER_AI& officer) {
  if (SnsModeFlag(kGameModeFlagChallenge)) {
    officer.m_nOfficer[1] = static_cast<int32_t>(kOfficerAiNoOfficer);
    return;
  }
  const bool bSetB = SnsFlag(officer, kOfficerAiParameterSetB);
  const int32_t nTarget = officer.m_nOfficer[1];
  if (nTarget != static_cast<int32_t>(kOfficerAiNoOfficer)) {
    const S_OFFICER_AI* pTarget = nTarget >= 0 ? SnsOfficer(static_cast<uint32_t>(nTarget)) : nullptr;
    // The stricter rule applies as soon as the officer is in set B, so a target outside set B or
    // without stance 1 is dropped on that pass. Unlike the escort slot, a replacement may be
    // picked in the same call.
    const bool bKeep = bSetB ? IsThreatOfStance1(pTarget, officer) : IsThreatWithinRange(pTarget, officer);
    if (!bKeep) officer.m_nOfficer[1] = static_cast<int32_t>(kOfficerAiNoOfficer);
  }
  if (officer.m_nOfficer[1] != static_cast<int32_t>(kOfficerAiNoOfficer)) return;
  if (bSetB) {
    PickTargetOfficerSetB(officer);
  } else {
    PickTargetOfficer(officer);
  }
}

void PickTargetOfficer(S_OFFICER_AI& officer) {
  // About one call in ten goes on to search. A call that stops here uses one draw, and one that
  // goes on uses two, the second for the scan's starting point.
  if (DrawRandom() % 100 < 90) return;
  const S_OFFICER_AI* pFound =
      SnsScanFromDraw([&officer](const S_OFFICER_AI& other) { return IsThreatWithinRange(&other, officer); });
  if (pFound != nullptr) officer.m_nOfficer[1] = static_cast<int32_t>(pFound->m_nId);
}

void PickTargetOfficerSetB(S_OFFICER_AI& officer) {
  // Draws exactly as PickTargetOfficer does, so the choice between the two does not change how
  // many draws a call uses for the same first result.
  if (DrawRandom() % 100 < 90) return;
  const S_OFFICER_AI* pFound =
      SnsScanFromDraw([&officer](const S_OFFICER_AI& other) { return IsThreatOfStance1(&other, officer); });
  if (pFound != nullptr) officer.m_nOfficer[1] = static_cast<int32_t>(pFound->m_nId);
}

void SenseNearestPlayer(S_OFFICER_AI& officer) {
  const CPlayerInfo& players = GetPlayerInfo();
  const uint32_t dwPlayer = FindNearestPlayer(players, officer.m_vPos);
  int32_t nOfficer = static_cast<int32_t>(kOfficerAiNoOfficer);
  if (dwPlayer < kMaxPlayers) {
    const int32_t n = players.m_Player[dwPlayer].m_nOfficer;
    // A player without an officer, or with a number outside the officer records, leaves the slot
    // at the no-officer value, so readers need no further range rule of their own for it.
    if (n >= 0 && n < static_cast<int32_t>(kOfficerAiCount)) nOfficer = n;
  }
  officer.m_nOfficer[2] = nOfficer;
}

void SenseLinedUp(S_OFFICER_AI& officer) {
  if (!SnsModeFlag(kGameModeFlagChallenge) || officer.m_nAction != static_cast<int32_t>(kSnsTimedAction) ||
      SnsFlag(officer, kOfficerAiLinedUp)) {
    return;
  }
  // The officer must itself face within one degree of heading 0 before the others are looked at.
  if (AbsAngleDelta(officer.m_fFacing, 0.0f) > kSnsOneDegree) return;
  uint32_t dwFacing = 0;
  for (const S_OFFICER_AI& other : SnsOfficers()) {
    if (other.m_nId == officer.m_nId || !SnsActive(other) || other.m_nAction != static_cast<int32_t>(kSnsTimedAction) ||
        other.m_nActionParam != officer.m_nActionParam) {
      continue;
    }
    // One officer of the same action parameter that is already lined up is enough, so the bit
    // spreads through the group.
    if (SnsFlag(other, kOfficerAiLinedUp)) {
      officer.m_dwFlags |= kOfficerAiLinedUp;
      return;
    }
    // Otherwise two others have to face the same way, which makes three with the officer itself.
    // With only one other aligned the bit stays clear.
    if (AbsAngleDelta(other.m_fFacing, 0.0f) <= kSnsOneDegree && ++dwFacing >= 2) {
      officer.m_dwFlags |= kOfficerAiLinedUp;
      return;
    }
  }
}
