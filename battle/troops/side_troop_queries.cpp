/*
 * Answers where a side's troops, officers and bases stand on the map's area graph, and which node
 * to head for next. Collectors add indices to the caller's lists, by distance from a point or by
 * area. Base and target queries compare distances in the area nodes' route rows, taking the
 * working rows while the route search is complete and the published rows otherwise. The rest picks
 * soldier types with random draws, sets the two bytes of area links and halts troops not led by
 * the players. Records are reached through the battle's block, and the troop walks of the record
 * operations carry a context struct as their argument.
 */
#include "battle/troops/side_troop_queries.h"

#include <algorithm>
#include <cmath>

#include "app/core/game_random.h"
#include "battle/core/area_grid.h"
#include "battle/services/battle_ai_services.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/troop_call.h"
#include "battle/troops/unit_member_spawner.h"

namespace {

constexpr uint32_t kSoldierBase = 345;
constexpr uint32_t kSoldierBlock = 30;
constexpr uint32_t kSoldierLevelMax = 3;
constexpr uint32_t kPlainSoldierEven = 350;
constexpr uint32_t kPlainSoldierOdd = 357;
// Percentage points added to the chance in PickUnitTypeByDifficulty, indexed by the difficulty
// once it is clamped to 0 to 4.
constexpr int32_t kDifficultyBonus[5] = {0, 0, 10, 20, 20};
constexpr uint16_t kFlags2PlayerTroop = 1u << 3;
// Bits 5 to 7; one of them set is enough to keep a troop from being marked in
// HaltComputerOfficers.
constexpr uint16_t kFlags2PlanRoles = 0x7u << 5;

// The route rows: working open-links (A), working all-links (B), published open-links
// (C) and published all-links (D). The working rows are current while the route
// search is complete.
constexpr uint32_t kRowA = 0;
constexpr uint32_t kRowB = 1;
constexpr uint32_t kRowC = 2;
constexpr uint32_t kRowD = 3;

bool IsRouteSearchComplete() {
  // Copied once, so the three tests look at the same state. Both blocked-node places must be empty
  // as well as the ready byte set.
  const S_ROUTE_SEARCH_STATE route = GetRouteSearchState();
  return route.m_abyBlockedNode[0] >= kRouteNodeNone && route.m_abyBlockedNode[1] >= kRouteNodeNone &&
         route.m_byReady != 0;
}
// The row the nearest-base queries read (C, or A when complete) and the one the side
// target reads (D, or B).
uint32_t BaseRow() { return IsRouteSearchComplete() ? kRowA : kRowC; }
// Callers ask for the row once per query. Asking again inside a loop could compare distances taken
// from two different rows.
uint32_t TargetRow() { return IsRouteSearchComplete() ? kRowB : kRowD; }

uint16_t RouteDistance(const CBattleState& state, uint32_t dwFrom, uint32_t dwTo, uint32_t dwRow) {
  // An area outside the table counts as unreached, so callers can pass a base's or a leader's node
  // without checking it first.
  if (dwFrom >= kAreaNodeCount || dwTo >= kAreaNodeCount) return kAreaRouteUnreached;
  return state.m_AreaNode[dwFrom].m_wRoute[dwRow][dwTo];
}

// Context of CollectNearCallback. It points at the caller's position and list, so it lives no
// longer than the walk.
struct S_NEAR_COLLECTION {
  const float* m_pvPosition;
  float m_fRadius;
  S_INDEX_LIST8* m_pList;
  bool m_bNamedOnly;
};

void CollectNearCallback(S_TROOP* pTroop, void* pArgument) {
  const auto& c = *static_cast<const S_NEAR_COLLECTION*>(pArgument);
  // Out-of-play troops are already dropped by ForEachSideMember; this drops the halted ones as
  // well.
  if ((pTroop->m_wFlags & S_TROOP::kFlagHalted) != 0) return;
  if (c.m_bNamedOnly && ((pTroop->m_wFlags2 & kFlags2PlayerTroop) != 0 || !IsTroopTypeNamedOfficer(*pTroop))) return;
  // Turns the pointer back into the array of four it came from, because GetGroundDistance takes a
  // reference to an array.
  const float(&vPosition)[4] = *reinterpret_cast<const float(*)[4]>(c.m_pvPosition);
  if (GetGroundDistance(pTroop->m_vPos, vPosition) <= c.m_fRadius) {
    c.m_pList->Append(static_cast<uint8_t>(pTroop->m_dwIndex));
  }
}

void CollectNear(uint32_t dwSide, const float (&vPosition)[4], float fRadius, S_INDEX_LIST8* pList, uint32_t dwMask,
                 bool bNamedOnly) {
  if (pList == nullptr) return;
  // The list is not emptied first, so calls for several sides can gather into one list.
  S_NEAR_COLLECTION collection{vPosition, fRadius, pList, bNamedOnly};
  ForEachSideMember(dwSide, &CollectNearCallback, &collection, dwMask);
}

// Sets a link's two bytes; whether either went from zero to non-zero or back.
bool SetLinkBytes(S_AREA_LINK& link, uint8_t byFlag, uint8_t byKind) {
  // Compares zero against non-zero, not the values: going from 1 to 2 is written but reported as
  // no change, while 0 to 2 is a change.
  const bool bChanged = (link.m_byFlag != 0) != (byFlag != 0) || (link.m_byKind != 0) != (byKind != 0);
  link.m_byFlag = byFlag;
  link.m_byKind = byKind;
  return bChanged;
}

}  // namespace

// --- unit types ------------------------------------------------------------------

uint32_t RandomSoldierTypeOfLevel(uint32_t dwLevel) {
  // Five neighbouring types per level, with levels 30 apart. Level 2 and a draw of 3 give 345 + 3
  // + 60 = 408. Levels above 3 count as 3, so the highest type is 439.
  const uint32_t r = DrawRandom() % 5;
  return kSoldierBase + r + kSoldierBlock * std::min(dwLevel, kSoldierLevelMax);
}

uint32_t PickUnitTypeByDifficulty(uint32_t dwLevel) {
  const CGameModeState& mode = GetGameModeState();
  const int32_t nDifficulty = std::clamp(mode.m_nDifficulty, 0, 4);
  // Evaluated left to right, so three points per game level plus the bonus. Level 10 at difficulty
  // 2 gives 30 + 10 = 40, and draws 0 to 39 pass. From 100 up, the first kind is certain. A
  // negative level counts as 0.
  const int32_t nChance = std::max(mode.m_nLevel, 0) * 15 / 5 + kDifficultyBonus[nDifficulty];
  if (static_cast<int32_t>(DrawRandom() % 100) < nChance) return RandomSoldierTypeOfLevel(dwLevel);
  // This path makes two random draws in total, as does the one above, so the choice does not shift
  // later draws. At level 1 the result is 380 or 387.
  const uint32_t dwPlain = DrawRandom() % 2 == 0 ? kPlainSoldierEven : kPlainSoldierOdd;
  return dwPlain + kSoldierBlock * std::min(dwLevel, kSoldierLevelMax);
}

// --- collections -----------------------------------------------------------------

void CollectSideTroopsNear(uint32_t dwSide, const float (&vPosition)[4], float fRadius, S_INDEX_LIST8* pList,
                           uint32_t dwMask) {
  CollectNear(dwSide, vPosition, fRadius, pList, dwMask, false);
}

void CollectNamedTroopsNear(uint32_t dwSide, const float (&vPosition)[4], float fRadius, S_INDEX_LIST8* pList,
                            uint32_t dwMask) {
  CollectNear(dwSide, vPosition, fRadius, pList, dwMask, true);
}

void CollectTroopsInArea(S_TROOP* pTroop, void* pCollection) {
  auto* pArea = static_cast<S_TROOP_AREA_COLLECTION*>(pCollection);
  if (pTroop == nullptr || pArea == nullptr || pArea->m_pList == nullptr) return;
  // The troop's area is that of its leader unit. Flags are not tested here, so the walk that calls
  // this decides which troops come in.
  if (GetTroopLeaderArea(*pTroop) == pArea->m_dwArea) pArea->m_pList->Append(static_cast<uint8_t>(pTroop->m_dwIndex));
}

void CollectTroopsInAreaBySide(S_INDEX_LIST8* (&apLists)[3], uint32_t dwArea) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  // Scans the troop table itself, so a troop counts by its own side field and needs no place in a
  // side's lists.
  for (uint32_t t = 0; t < kTroopCount; ++t) {
    const S_TROOP& troop = pState->m_Troop[t];
    // The side is range-checked before it indexes the lists. A null list leaves that side out.
    // Only flag bits 0 and 2 exclude a troop, so one with just bit 1 set is collected.
    if (troop.m_dwSide >= kSideCount || (troop.m_wFlags & 0x5) != 0 || apLists[troop.m_dwSide] == nullptr) continue;
    if (GetTroopLeaderArea(troop) == dwArea) apLists[troop.m_dwSide]->Append(static_cast<uint8_t>(t));
  }
}

void CollectOfficersInAreaBySide(S_INDEX_LIST16* (&apLists)[3], uint32_t dwArea) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (uint32_t e = 0; e < kOfficerEntryCount; ++e) {
    const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[e];
    // An entry that names no valid unit is passed over, as is a defeated officer.
    if (entry.m_dwUnit >= kUnitCount || (entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) != 0) continue;
    if (entry.m_dwSide >= kSideCount || apLists[entry.m_dwSide] == nullptr) continue;
    // Appends the entry's index, unlike CollectOfficersInAreas, which appends the actor number.
    if (GetOfficerEntryAreaId(entry) == dwArea) apLists[entry.m_dwSide]->Append(static_cast<uint16_t>(e));
  }
}

// --- area links ------------------------------------------------------------------

uint32_t SetAreaNodeLinkTowardPosition(uint32_t dwNode, const float (&vPosition)[4], uint8_t byFlag, uint8_t byKind) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return kAreaNodeCount;
  const S_AREA_CELL& cell = GetAreaCell(GetAreaCellOfPosition(vPosition));
  // An empty slot is no link: only real areas are looked for.
  uint32_t dwSlot = cell.m_byDefaultNode < kAreaNodeCount ? FindAreaNodeLink(dwNode, cell.m_byDefaultNode)
                                                          : kAreaLinkNone;
  // The cell's first node is tried when its default node is no area or is not linked to this one.
  if (dwSlot == kAreaLinkNone && cell.m_byFirstNode < kAreaNodeCount) {
    dwSlot = FindAreaNodeLink(dwNode, cell.m_byFirstNode);
  }
  if (dwSlot >= kAreaLinkNone) return kAreaNodeCount;
  // Sets the link on this node's side; the neighbour's link back is left as it is.
  // SetAreaNodeLinkPair writes both directions.
  S_AREA_LINK& link = pState->m_AreaNode[dwNode].m_Link[dwSlot];
  link.m_byFlag = byFlag;
  link.m_byKind = byKind;
  return link.m_byNeighbour;
}

bool SetAreaNodeLinkPair(uint32_t dwA, uint32_t dwB, uint8_t byFlag, uint8_t byKind) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwA >= kAreaNodeCount || dwB >= kAreaNodeCount) return false;
  const uint32_t dwSlotAB = FindAreaNodeLink(dwA, dwB);
  if (dwSlotAB >= kAreaLinkNone) return false;
  const bool bChangedAB = SetLinkBytes(pState->m_AreaNode[dwA].m_Link[dwSlotAB], byFlag, byKind);
  const uint32_t dwSlotBA = FindAreaNodeLink(dwB, dwA);
  if (dwSlotBA >= kAreaLinkNone) return false;
  // The bytes swap places for the way back: flag 1 and kind 0 on A's link become flag 0 and kind 1
  // on B's.
  const bool bChangedBA = SetLinkBytes(pState->m_AreaNode[dwB].m_Link[dwSlotBA], byKind, byFlag);
  return bChangedAB || bChangedBA;
}

uint32_t FindLinkedNodeNearestBase(uint32_t dwBase, uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return dwNode;
  if (dwBase >= kBaseCount) return dwNode;
  const uint32_t dwBaseNode = pState->m_Base[dwBase].m_dwPlaceNode;
  const uint32_t dwRow = BaseRow();
  uint32_t dwBest = dwNode;
  // Starts above what a 16-bit distance can hold, so the first open link is taken even when the
  // base is unreached from it. The node itself comes back only if no link is open. Ties keep the
  // earlier link.
  uint32_t dwBestDistance = UINT32_MAX;
  for (const S_AREA_LINK& link : pState->m_AreaNode[dwNode].m_Link) {
    if (link.m_byNeighbour >= kAreaNodeCount) break;
    if (link.m_byFlag != kAreaLinkOpenFlag || link.m_byKind != kAreaLinkOpenKind) continue;
    const uint32_t dwDistance = RouteDistance(*pState, link.m_byNeighbour, dwBaseNode, dwRow);
    if (dwDistance < dwBestDistance) {
      dwBestDistance = dwDistance;
      dwBest = link.m_byNeighbour;
    }
  }
  return dwBest;
}

// --- bases and sides -------------------------------------------------------------

uint32_t FindNearestBaseToNode(uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwNode >= kAreaNodeCount) return kBaseCount;
  const uint32_t dwRow = BaseRow();
  uint32_t dwBest = kBaseCount;
  // Starts at the unreached value with a strict comparison, so a base that cannot be reached is
  // not chosen. Of two equally near bases the lower index wins.
  uint32_t dwBestDistance = kAreaRouteUnreached;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    if (base.m_dwKind >= 2) continue;
    const uint32_t dwDistance = RouteDistance(*pState, dwNode, base.m_dwPlaceNode, dwRow);
    if (dwDistance < dwBestDistance) {
      dwBestDistance = dwDistance;
      dwBest = b;
    }
  }
  return dwBest;
}

uint32_t FindSideTargetNode(uint32_t dwSide, uint32_t dwNode, uint32_t* pdwBase) {
  // Set before the early returns, so the caller's base reads "none" unless a base really wins.
  if (pdwBase != nullptr) *pdwBase = kBaseCount;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwSide >= kSideCount || dwNode >= kAreaNodeCount) return kAreaNodeCount;
  const uint32_t dwTargetRow = TargetRow();

  // 1. The side's nearest free base.
  uint32_t dwCandidate = kAreaNodeCount;
  uint32_t dwBest = kAreaRouteUnreached;
  uint32_t dwBase = kBaseCount;
  for (uint32_t b = 0; b < kBaseCount; ++b) {
    const S_BASE& base = pState->m_Base[b];
    // Takes the side's own bases of kind 0 that have a valid slot and a clear flag byte;
    // FindBasePostAt wants that byte set instead.
    if (base.m_dwSide != dwSide || base.m_dwKind != 0 || base.m_dwPlaceSlot >= kBaseSlotCount || base.m_byFlag != 0) {
      continue;
    }
    const uint32_t dwDistance = RouteDistance(*pState, dwNode, base.m_dwPlaceNode, dwTargetRow);
    if (dwDistance < dwBest) {
      dwBest = dwDistance;
      dwCandidate = base.m_dwPlaceNode;
      dwBase = b;
    }
  }
  // 2. The marked troop whose leader is nearest.
  S_NEAREST_MARKED_TROOP nearest;
  nearest.m_pNode = &pState->m_AreaNode[dwNode];
  ForEachSideMember(dwSide, &NearestMarkedTroopCallback, &nearest, kSideListTroops);
  if (nearest.m_dwTroop < kTroopCount) {
    const uint32_t dwArea = GetTroopLeaderArea(pState->m_Troop[nearest.m_dwTroop]);
    // Measured again in the target row, so it can be compared with the base distance. Only a
    // smaller distance replaces the base, so a tie stays with the base.
    const uint32_t dwDistance = RouteDistance(*pState, dwArea, dwNode, dwTargetRow);
    if (dwDistance < dwBest) {
      dwBest = dwDistance;
      dwCandidate = dwArea;
      // The candidate is now a troop's area, so the base found above must not be reported with it.
      dwBase = kBaseCount;
    }
  }
  // 3. The side's home slot.
  const uint32_t dwHomeSlot = pState->m_Side[dwSide].m_dwAttributeD;
  const uint32_t dwHome = dwHomeSlot < kBaseSlotCount ? pState->m_BaseSlot[dwHomeSlot].m_byNode : kAreaNodeCount;
  // The home node must be strictly nearer to win, but it is also taken when nothing else was
  // found, whether or not it is reached. With base 6, troop 4 and home 4, the troop's area is the
  // answer. Without a valid home slot the result can be none.
  if (RouteDistance(*pState, dwNode, dwHome, dwTargetRow) < dwBest || dwCandidate >= kAreaNodeCount) {
    dwCandidate = dwHome;
  }
  // When the home node has won, the base index still names the base it beat. Comparing the nodes
  // keeps that base from being reported.
  if (pdwBase != nullptr && dwBase < kBaseCount && pState->m_Base[dwBase].m_dwPlaceNode == dwCandidate) {
    *pdwBase = dwBase;
  }
  return dwCandidate;
}

bool IsPositionInSideZone(const float (&vPosition)[4], uint32_t dwSide) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  const uint32_t dwSlot = GetAreaCell(GetAreaCellOfPosition(vPosition)).m_byBaseSlot;
  if (dwSlot >= kBaseSlotCount) return false;
  const uint32_t dwBase = pState->m_BaseSlot[dwSlot].m_byBase;
  // A slot without a valid base counts as in the zone of whichever side is asked about; with a
  // base, its side decides.
  return dwBase >= kBaseCount || pState->m_Base[dwBase].m_dwSide == dwSide;
}

bool FindBasePostAt(const float (&vPosition)[4], uint32_t dwArea, uint32_t* pdwBase, uint32_t* pdwPost) {
  uint32_t dwBaseFound = kBaseCount;
  uint32_t dwPostFound = S_BASE::kPostCount;
  const CBattleState* pState = GetBattleState();
  // Checked before the casts below, because converting NaN, infinity or a value beyond 32 bits is
  // undefined. The height plays no part.
  if (pState != nullptr && std::isfinite(vPosition[0]) && std::isfinite(vPosition[2]) &&
      std::fabs(vPosition[0]) < 2.0e9f && std::fabs(vPosition[2]) < 2.0e9f) {
    const int32_t x = static_cast<int32_t>(vPosition[0]);
    const int32_t z = static_cast<int32_t>(vPosition[2]);
    // The inner break leaves only the post loop, so this condition ends the search after the first
    // match.
    for (uint32_t b = 0; b < kBaseCount && dwBaseFound == kBaseCount; ++b) {
      const S_BASE& base = pState->m_Base[b];
      if (base.m_dwKind >= 2 || base.m_byFlag == 0) continue;
      for (uint32_t p = 0; p < S_BASE::kPostCount; ++p) {
        const S_BASE::S_POST& post = base.m_Post[p];
        if (post.m_dwState != 1 || post.m_dwAreaNode != dwArea) continue;
        // The lower edges belong to the post and the upper ones do not, so posts that share an
        // edge cannot both match. With edges 100 and 200, x = 100 is inside and x = 200 is
        // outside.
        if (x >= post.m_nWord[0] && x < post.m_nWord[2] && z >= post.m_nWord[1] && z < post.m_nWord[3]) {
          dwBaseFound = b;
          dwPostFound = p;
          break;
        }
      }
    }
  }
  if (pdwBase != nullptr) *pdwBase = dwBaseFound;
  if (pdwPost != nullptr) *pdwPost = dwPostFound;
  return dwBaseFound < kBaseCount;
}

void GetBaseStandPoint(uint32_t dwBase, float (&vPoint)[4]) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) {
    ResetPosition(vPoint);
    return;
  }
  const CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner();
  if (pSpawner != nullptr && dwBase < kBaseCount) {
    const S_BASE& base = pState->m_Base[dwBase];
    // Copied with w set to 1, so the stored point's own w is not used.
    float vTest[4] = {base.m_Point[0].m_vPos[0], base.m_Point[0].m_vPos[1], base.m_Point[0].m_vPos[2], 1.0f};
    if (pSpawner->IsSpawnPositionValid(base.m_dwPlaceNode, vTest, nullptr)) {
      std::copy(std::begin(vTest), std::end(vTest), vPoint);
      return;
    }
  }
  // Reached when there is no spawner, the base index is out of range or the base's first point is
  // refused. The first troop template's start is then used at height 0, without a validity test.
  const S_TROOP_TEMPLATE& start = pState->m_Army.m_Troop[0];
  vPoint[0] = static_cast<float>(start.m_nX);
  vPoint[1] = 0.0f;
  vPoint[2] = static_cast<float>(start.m_nZ);
  vPoint[3] = 1.0f;
}

// --- the halt --------------------------------------------------------------------

void HaltComputerOfficers(bool bOtherSides) {
  CBattleState* pState = GetBattleState();
  if (pState != nullptr) {
    const CPlayerInfo& info = GetPlayerInfo();
    const uint32_t dwPlayerTroop0 = static_cast<uint32_t>(info.m_Player[0].m_nTroop);
    const uint32_t dwPlayerTroop1 = static_cast<uint32_t>(info.m_Player[1].m_nTroop);
    const uint32_t dwPlayerSide = static_cast<uint32_t>(info.m_Player[0].m_nSide);
    // A negative player side turns into a large unsigned number and gives an empty mask. No side
    // then counts as fought, so bOtherSides marks the sides with an army below 17 and its absence
    // marks none.
    const uint32_t dwMask = dwPlayerSide < kSideCount ? pState->m_Side[dwPlayerSide].m_dwHostileMask : 0;
    for (uint32_t s = 0; s < kSideCount; ++s) {
      const S_BATTLE_SIDE& side = pState->m_Side[s];
      if (side.m_dwArmy >= 17) continue;
      const bool bFought = (dwMask >> s & 1u) != 0;  // player 1's side fights this side
      // If player 1's side fights sides 1 and 2, false marks those two and true marks side 0, the
      // player's own side included.
      const bool bMarkSide = bOtherSides ? !bFought : bFought;
      const S_INDEX_LIST8* apList[] = {&side.m_TroopList, &side.m_SpareList, &side.m_ThirdList};
      for (const S_INDEX_LIST8* pList : apList) {
        for (uint32_t i = 0; i < pList->m_dwCount; ++i) {
          const uint32_t dwTroop = pList->m_pElement[i];
          if (dwTroop >= kTroopCount) continue;
          S_TROOP& troop = pState->m_Troop[dwTroop];
          if ((troop.m_wFlags2 & kFlags2PlayerTroop) == 0) {
            // Two separate halts. The AI flag goes to troops on either kind of side, unless they
            // are player troops or their AI troop is one of the two players' troops. The troop's
            // own halted flag, below, depends on the side and on the plan roles.
            const uint32_t dwAiTroop = GetTroopAiTroop(dwTroop);
            if (dwAiTroop != dwPlayerTroop0 && dwAiTroop != dwPlayerTroop1) SetTroopAiFlags(dwTroop, kTroopAiFlagHalted);
          }
          if (bMarkSide && (troop.m_wFlags & S_TROOP::kFlagHalted) == 0 &&
              (troop.m_wFlags2 & (kFlags2PlayerTroop | kFlags2PlanRoles)) == 0) {
            troop.m_wFlags |= S_TROOP::kFlagHalted;
          }
        }
      }
    }
  }
  // Posted even without a battle block, as it belongs to the game mode state.
  GetGameModeState().PostSetRequest(kGameModeFlagHaltAll);
}

uint32_t FindSideFrontier(const S_SIDE_EXTRA& extra, uint32_t dwNode) {
  // The given node is tried first, then the side's other areas in list order until one has a
  // neighbour outside the side. An out-of-range node simply moves the search on to the list.
  uint32_t dwExit = FindAreaExit(dwNode, extra);
  for (uint32_t i = 0; dwExit >= kAreaNodeCount && i < extra.m_Nodes.m_dwCount; ++i) {
    if (extra.m_Nodes.m_pElement[i] != dwNode) dwExit = FindAreaExit(extra.m_Nodes.m_pElement[i], extra);
  }
  if (dwExit < kAreaNodeCount) return dwExit;
  const CBattleState* pState = GetBattleState();
  // With no exit found, the answer falls back to the area of player 1's unit. A negative unit
  // number becomes a large unsigned one, fails the range test and gives none.
  const uint32_t dwUnit = static_cast<uint32_t>(GetPlayerInfo().m_Player[0].m_nUnit);
  return pState != nullptr && dwUnit < kUnitCount ? pState->m_Unit[dwUnit].m_dwAreaNode : kAreaNodeCount;
}
