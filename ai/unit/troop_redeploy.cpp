/*
 * Puts troops back into the battle by rebuilding a troop slot from its army template row, and
 * moves a troop from one side to another. Both rebuilding paths save what they need, release the
 * slot, set it up from an edited copy of the row and then correct what the set-up wrote, so their
 * order of steps matters. One path redeploys a troop at a point and restores its campaign data;
 * the other promotes a single unit of another troop to leader of the slot. Changing sides edits
 * the live troop in place, without a release or an AI restart.
 */
#include "ai/unit/troop_redeploy.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "app/core/game_random.h"
#include "ai/officer/officer_ai_record.h"
#include "ai/navigation/navigation_map.h"
#include "ai/troop/troop_ai_orders.h"
#include "ai/troop/troop_release.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/troop_setup.h"
#include "ai/unit/unit_ai_record.h"
#include "ai/world/ai_records.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/events/event_manager.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"
#include "battle/troops/unit_member_spawner.h"

namespace {

constexpr uint16_t kRedeployFlagUnplaced = 1u << 0;
constexpr uint16_t kRedeployFlagFormed = 1u << 4;
constexpr uint16_t kRedeployFlagReleased = 1u << 5;
constexpr uint16_t kRedeployFlagByScript = 1u << 13;
constexpr uint16_t kRedeployFlags2Scenario = 1u << 0;
constexpr uint16_t kRedeployFlags2Dynamic = 1u << 1;
constexpr uint8_t kRedeployUnitUnplaced = 1u << 0;
constexpr uint8_t kRedeployUnitOutOfAction = 1u << 2;
constexpr int32_t kRedeployLastNamed = 331;
constexpr int32_t kRedeployMaxUnitType = 466;
constexpr int32_t kRedeployRowLevel = 2;
constexpr uint32_t kRedeployMessageFormed = 36;
constexpr uint32_t kRedeployMessageId = 1000;
constexpr uint32_t kRedeployNameOfficer = 0;
constexpr float kRedeployProbeHeight = 10000.0f;
constexpr float kRedeployDegreesPerRadian = 57.29578f;
// Chance (out of 10) by difficulty that a formed troop may take part in a side event.
constexpr uint32_t kRedeployEventMarkChance[5] = {0, 1, 2, 3, 3};

// An out-of-range type is clamped first, so -1 reads type 0. A type without data gives 394, which
// lies above the last named id of 331 and so counts as an ordinary soldier.
int32_t RedeployPersonId(int32_t nUnitType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(static_cast<uint32_t>(std::clamp(nUnitType, 0, kRedeployMaxUnitType)));
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordType] : 394;
}

// The list ends at the first -1, and entries behind it are not counted even if they hold types. A
// row with no -1 counts as full.
uint32_t RedeployRowMembers(const S_TROOP_TEMPLATE& row) {
  uint32_t n = 0;
  while (n < std::size(row.m_Member) && row.m_Member[n].m_nUnitType != -1) ++n;
  return n;
}

// A unit of the type stands in play in one of the side's troops.
struct S_REDEPLOY_TYPE_SEARCH {
  uint32_t m_dwUnitType;
  bool m_bFound;
};
// Called once per troop with the same search record. Once a match is found, later calls fall
// through their loop at once. Units out of play do not count as a match.
void RedeployFindType(S_TROOP* pTroop, void* pArgument) {
  auto* pSearch = static_cast<S_REDEPLOY_TYPE_SEARCH*>(pArgument);
  const CBattleState* pState = GetBattleState();
  for (uint32_t i = 0; i < pTroop->m_Members.m_dwCount && !pSearch->m_bFound; ++i) {
    const uint32_t m = pTroop->m_Members.m_pElement[i];
    if (m >= kUnitCount) continue;
    const S_UNIT& unit = pState->m_Unit[m];
    if ((unit.m_byFlags & S_UNIT::kFlagsOutOfPlay) == 0 && unit.m_dwUnitType == pSearch->m_dwUnitType) {
      pSearch->m_bFound = true;
    }
  }
}

void RedeployStartUnitAi(uint32_t dwUnit) {
  const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
  if (pWorld == nullptr || dwUnit >= kUnitCount) return;
  StartUnitAiRecord(&pWorld->m_pUnitAi[dwUnit], dwUnit, std::span<S_TROOP_AI, kTroopCount>(pWorld->m_pTroopAi, kTroopCount), &pWorld->m_pNavMap->GetHash());
}

}  // namespace

// Without a position the troop and its members stay where they are: only their unplaced flags are
// cleared and the AI is started again.
void PlaceTroopAt(uint32_t dwTroop, const float (*pvPosition)[4], float fHeading) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  troop.m_wFlags &= static_cast<uint16_t>(~kRedeployFlagUnplaced);
  if (pvPosition != nullptr) {
    std::memcpy(troop.m_vPos, *pvPosition, sizeof(troop.m_vPos));
    troop.m_fWord10 = fHeading;
  }
  // The lookup point keeps x and z but takes a fixed height of 10,000, so the node found does not
  // depend on the height stored in the troop.
  const float vProbe[4] = {troop.m_vPos[0], kRedeployProbeHeight, troop.m_vPos[2], troop.m_vPos[3]};
  const uint32_t dwNode0 = GetAreaIdAtPosition(GetAreaCell(GetAreaCellOfPosition(vProbe)), vProbe);
  const float h = troop.m_fWord10;
  const S_AFORM_DATA* pForm = GetAFormData(troop.m_dwWord21);
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    const uint32_t m = troop.m_Members.m_pElement[i];
    if (m >= kUnitCount) continue;
    S_UNIT& unit = pState->m_Unit[m];
    unit.m_byFlags &= static_cast<uint8_t>(~kRedeployUnitUnplaced);
    if (pvPosition == nullptr) continue;
    // Formation values are in hundreds of units, x in the first ten and z in the next ten. Members
    // from index 10 on, or a troop without form data, get no offset and stand on the troop's own
    // point.
    const float ox = pForm != nullptr && i < 10 ? static_cast<float>(pForm->m_nValue[i] * 100) : 0.0f;
    const float oz = pForm != nullptr && i < 10 ? static_cast<float>(pForm->m_nValue[10 + i] * 100) : 0.0f;
    // The offset is turned by the heading. With values 3 and -2 the offset is (300, -200): at
    // heading 0 the member stands at x + 300, z - 200, and at a quarter turn at x - 200, z - 300.
    const float p[4] = {troop.m_vPos[0] + ox * std::cos(h) + oz * std::sin(h), troop.m_vPos[1],
                        troop.m_vPos[2] + oz * std::cos(h) - ox * std::sin(h), troop.m_vPos[3]};
    uint32_t dwNode = GetAreaNodeNearNode(dwNode0, p);
    // A formation point outside the troop's node and its linked nodes would put the member in
    // ground the troop is not in, so it takes the troop's point and node instead.
    if (dwNode >= kAreaNodeCount) {
      std::memcpy(unit.m_vPos, troop.m_vPos, sizeof(unit.m_vPos));
      dwNode = dwNode0;
    } else {
      std::memcpy(unit.m_vPos, p, sizeof(unit.m_vPos));
    }
    unit.m_fValue6 = h;
    // dwNode0 may itself be no node when the troop's point is off the map, so the stored index is
    // held to 127 at most.
    unit.m_dwAreaNode = std::min(dwNode, 127u);
  }
  // The members were unplaced when the troop's AI last started, so their unit AI
  // starts with the troop's again; the campaign kind stays.
  if (const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts(); pWorld != nullptr) {
    S_TROOP_AI& record = pWorld->m_pTroopAi[dwTroop];
    // The restart rebuilds the record from the troop index, which is therefore set first. The
    // campaign order is carried across by hand.
    const uint32_t dwCampaign = record.m_dwCampaignOrder;
    record.m_dwTroop = dwTroop;
    RestartTroopAi(&record);
    record.m_dwCampaignOrder = dwCampaign;
  }
}

// The index is held below the template count, not the troop count, because the rebuild copies the
// army row of the same index.
void DeployTroopAt(uint32_t dwTroop, const float (*pvPosition)[4], float fHeading) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= CScenarioArmy::kTemplateCount) return;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  const uint32_t dwSide = troop.m_dwSide;
  if (dwSide >= kSideCount) return;
  // These three values are read before the release and written into the row copy below, so the
  // troop keeps its current ones and not those of the template.
  const uint32_t dwA = troop.m_dwVariant;
  const uint32_t dwB = troop.m_dwFormBlock;
  const uint32_t dwC = troop.m_dwAppearance;
  ReleaseTroop(dwTroop, true);
  // Taken before the set-up rewrites the troop. The six words go into the AI record at the very
  // end.
  const uint32_t adwSnapshot[6] = {troop.m_dwKind,     troop.m_dwWord2, troop.m_dwWord3,
                                   troop.m_dwAreaNode, troop.m_dwWord5, troop.m_dwWord6};
  S_TROOP_TEMPLATE row;
  std::memcpy(&row, &pState->m_Army.m_Troop[dwTroop], sizeof(row));
  row.m_nValueB = static_cast<int32_t>(dwA);
  row.m_nLevel = static_cast<int32_t>(dwB);
  row.m_nValueA = static_cast<int32_t>(dwC);
  row.m_nKeepPlayerStart = 1;
  row.m_nState = kRedeployRowLevel;
  // A named officer already fighting for the side is not made twice.
  const uint32_t dwCount = RedeployRowMembers(row);
  // Starts at 1: the leader in entry 0 keeps its type even when a unit of that type already fights
  // for the side.
  for (uint32_t i = 1; i < dwCount; ++i) {
    const int32_t nType = std::clamp(row.m_Member[i].m_nUnitType, 0, kRedeployMaxUnitType);
    if (RedeployPersonId(nType) > kRedeployLastNamed) continue;
    S_REDEPLOY_TYPE_SEARCH search{static_cast<uint32_t>(nType), false};
    ForEachSideMember(dwSide, RedeployFindType, &search, kSideListTroops | kSideListSpares | kSideListThird);
    if (search.m_bFound) row.m_Member[i].m_nUnitType = static_cast<int32_t>(RandomSoldierTypeOfLevel(dwB));
  }
  SetUpTroopFromRow(dwTroop, dwSide, row, true, kFormationChoose, kAreaNodeCount);
  troop.m_wFlags |= kRedeployFlagByScript;
  troop.m_wFlags2 |= kRedeployFlags2Scenario;
  PlaceTroopAt(dwTroop, pvPosition, pvPosition != nullptr ? fHeading : troop.m_fWord10);
  // Written after PlaceTroopAt, whose AI restart keeps only the campaign order and could overwrite
  // the other campaign fields.
  if (const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts(); pWorld != nullptr) {
    S_TROOP_AI& record = pWorld->m_pTroopAi[dwTroop];
    record.m_dwCampaignOrder = adwSnapshot[0];
    record.m_dwCampaignTroop = adwSnapshot[1];
    // Capped before narrowing to a byte; a word of 300 would otherwise wrap to 44 and name a real
    // index.
    record.m_byCampaignSpot = static_cast<uint8_t>(std::min<uint32_t>(adwSnapshot[2], kAiNoSpot));
    record.m_byCampaignNode = static_cast<uint8_t>(std::min<uint32_t>(adwSnapshot[3], kAiNoNode));
    // The stored words are signed coordinates, so they pass through int32_t: 0xFFFFFF38 becomes
    // -200 and not a huge positive number.
    const float vPoint[4] = {static_cast<float>(static_cast<int32_t>(adwSnapshot[4])), 0.0f,
                             static_cast<float>(static_cast<int32_t>(adwSnapshot[5])), 1.0f};
    std::memcpy(record.m_vCampaignPoint, vPoint, sizeof(vPoint));
  }
}

// Returns false with nothing changed when an index is bad, the unit already belongs to this troop,
// or too few free units are left. The unit must come from another troop because this one is
// released before the unit is read.
bool FormTroopFromUnit(uint32_t dwTroop, uint32_t dwUnit) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= CScenarioArmy::kTemplateCount || dwUnit >= kUnitCount) return false;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  S_UNIT& unit = pState->m_Unit[dwUnit];
  if (unit.m_dwTroop >= kTroopCount || unit.m_dwTroop == dwTroop || troop.m_dwSide >= kSideCount) return false;
  const S_TROOP& source = pState->m_Troop[unit.m_dwTroop];
  S_TROOP_TEMPLATE row;
  std::memcpy(&row, &pState->m_Army.m_Troop[dwTroop], sizeof(row));
  const uint32_t dwEntries = RedeployRowMembers(row);
  // The ring must hold the members and the reserve (which a full list leaves out),
  // counting what the release of the troop gives back, before anything changes.
  const bool bRelease = (troop.m_wFlags & kRedeployFlagReleased) == 0 &&
                        !((troop.m_wFlags2 & kRedeployFlags2Scenario) != 0 && troop.m_dwWord20 == 0);
  // A row of 4 members needs 5 free units, and an empty row needs 2, one for the leader and one
  // for the reserve.
  const uint32_t dwNeeded = std::max(dwEntries, 1u) + (dwEntries < S_TROOP::kMemberCapacity ? 1u : 0u);
  const uint32_t dwAvailable = pState->m_SpawnPools.m_FreeUnits.m_dwCount + (bRelease ? troop.m_Members.m_dwCount : 0u);
  if (dwAvailable < dwNeeded) return false;
  if ((troop.m_wFlags & kRedeployFlagReleased) == 0) ReleaseTroop(dwTroop, false);

  const uint32_t dwSide = troop.m_dwSide;
  row.m_nSide = static_cast<int32_t>(dwSide);
  row.m_nValueB = static_cast<int32_t>(source.m_dwVariant);
  row.m_nLevel = static_cast<int32_t>(source.m_dwFormBlock);
  row.m_nValueA = static_cast<int32_t>(source.m_dwAppearance);
  row.m_nValueC = 1;
  row.m_nKeepPlayerStart = 0;
  row.m_nState = kRedeployRowLevel;
  // Named officers of the template are replaced by types drawn for the source troop's level, so
  // forming the troop does not bring them in. Entry 0 is overwritten just after with the unit's
  // own type.
  for (uint32_t i = 0; i < dwEntries; ++i) {
    if (RedeployPersonId(row.m_Member[i].m_nUnitType) <= kRedeployLastNamed) {
      row.m_Member[i].m_nUnitType = static_cast<int32_t>(PickUnitTypeByDifficulty(source.m_dwFormBlock));
    }
  }
  row.m_Member[0].m_nUnitType = static_cast<int32_t>(std::min<uint32_t>(unit.m_dwUnitType, kRedeployMaxUnitType));
  // An empty row had its end mark in entry 0, which now holds the leader. The mark moves to entry
  // 1, or leftover types behind it would be read as members.
  if (dwEntries == 0 && std::size(row.m_Member) > 1) row.m_Member[1].m_nUnitType = -1;
  row.m_nNameIndex = RedeployPersonId(row.m_Member[0].m_nUnitType);
  row.m_nX = static_cast<int32_t>(unit.m_vPos[0]);
  row.m_nZ = static_cast<int32_t>(unit.m_vPos[2]);
  // The row holds whole degrees while the unit holds radians, and the fraction is cut off: 1.57
  // becomes 89.
  row.m_nHeading = static_cast<int32_t>(unit.m_fValue6 * kRedeployDegreesPerRadian);
  SetUpTroopFromRow(dwTroop, dwSide, row, true, kFormationChoose, unit.m_dwAreaNode);
  troop.m_wFlags2 |= kRedeployFlags2Scenario;
  if (troop.m_dwWord20 == 1) troop.m_wFlags |= kRedeployFlagFormed;
  // Members other than the leader are taken out of play at once, so the new troop begins with only
  // the fighters the unit brings.
  for (uint32_t i = 1; i < troop.m_Members.m_dwCount; ++i) RemoveUnitFromPlay(troop.m_Members.m_pElement[i]);
  if (!IsPlayerSide(dwSide)) {
    const uint32_t dwDifficulty = static_cast<uint32_t>(std::clamp(GetGameModeState().m_nDifficulty, 0, 4));
    // The chance is 0, 10, 20, 30 and 30 percent from the lowest difficulty to the highest. The
    // draw is made even on the lowest, where it cannot succeed.
    if (DrawRandom() % 10 < kRedeployEventMarkChance[dwDifficulty]) troop.m_dwMarked = 1;
  }
  if ((source.m_wFlags & kRedeployFlagByScript) != 0) troop.m_wFlags |= kRedeployFlagByScript;

  // The leader takes the unit's place, its fighters and its officers.
  const uint32_t dwLeader = GetTroopLeaderUnit(troop);
  if (dwLeader < kUnitCount && dwLeader != dwUnit) {
    S_UNIT& leader = pState->m_Unit[dwLeader];
    // The troop index and officer entry are set after this call so that they hold whatever it
    // writes.
    InitUnitFromSpawn(&leader, unit);
    leader.m_dwTroop = std::min(dwTroop, kTroopCount);
    leader.m_dwOfficerEntry = unit.m_dwOfficerEntry;
    const S_AI_WORLD_PARTS* pWorld = GetAiWorldParts();
    // Each entry is linked to the leader while the unit's own list stays whole, so the walk can go
    // on. The officer's AI must be pointed at the leader's unit AI as well, or it would go on
    // following the unit that is removed below.
    for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr; pNode = unit.m_Links.GetNext(pNode)) {
      auto* pEntry = reinterpret_cast<S_OFFICER_ENTRY*>(pNode->m_Payload);
      if (pEntry == nullptr) continue;
      pEntry->m_dwUnit = dwLeader;
      AppendUnitLink(&leader, pEntry);
      if (pWorld != nullptr && pEntry->m_dwActor < kOfficerAiCount) {
        pWorld->m_pOfficerAi[pEntry->m_dwActor].m_pUnitAi = &pWorld->m_pUnitAi[dwLeader];
      }
    }
    // The list is emptied before the removal, so that the removal finds none of the fighters just
    // handed over. The leader's unit AI starts last, with its troop and links already settled.
    ResetLinkList(&unit);
    RemoveUnitFromPlay(dwUnit);
    RedeployStartUnitAi(dwLeader);
  }

  // The side that gains the troop grows toward its strongest enemy.
  S_BATTLE_SIDE& side = pState->m_Side[dwSide];
  uint32_t dwStrongest = 0;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if ((side.m_dwHostileMask & (1u << s)) != 0) dwStrongest = std::max(dwStrongest, pState->m_Side[s].m_dwStrength);
  }
  // Half the gap to the strongest enemy plus 25, held between 25 and 50. Strengths of 100 against
  // 70 give 15 + 25 = 40; a side that is already ahead, or has no enemy, gains 25.
  const int32_t nGain = std::clamp((static_cast<int32_t>(dwStrongest) - static_cast<int32_t>(side.m_dwStrength)) / 2 + 25, 25, 50);
  side.m_dwStrength = static_cast<uint32_t>(std::clamp(static_cast<int32_t>(side.m_dwStrength) + nGain, 0, 999));

  if (CEventManager* pManager = GetEventManager(); pManager != nullptr) {
    const S_AREA_CELL_COORDS cell = GetAreaCellOfPosition(troop.m_vPos);
    const uint32_t adwCell[2] = {cell.m_dwX, cell.m_dwZ};
    pManager->CreateRuntimeEvent(dwSide, source.m_dwSide, kRedeployMessageFormed, kRedeployMessageId, kRedeployNameOfficer,
                                 troop.m_dwTypeWord, kRedeployNameOfficer, source.m_dwTypeWord, &adwCell);
  }
  return true;
}

// Giving a troop its present side leaves the side lists alone but still refreshes the officers,
// the appearance and the base.
void ChangeTroopSide(uint32_t dwTroop, uint32_t dwSide) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount || dwSide >= kSideCount) return;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner();
  for (uint32_t i = 0; i < troop.m_Members.m_dwCount; ++i) {
    const uint32_t m = troop.m_Members.m_pElement[i];
    if (m >= kUnitCount) continue;
    const S_UNIT& unit = pState->m_Unit[m];
    // Officers of members that are unplaced or out of action are passed over, and their entries
    // keep the former side.
    if ((unit.m_byFlags & (kRedeployUnitUnplaced | kRedeployUnitOutOfAction)) != 0) continue;
    for (S_POOLED_NODE* pNode = unit.m_Links.GetFirst(); pNode != nullptr; pNode = unit.m_Links.GetNext(pNode)) {
      auto* pEntry = reinterpret_cast<S_OFFICER_ENTRY*>(pNode->m_Payload);
      if (pEntry == nullptr) continue;
      // The spawner is told first, while the entry still holds the former side.
      if (pSpawner != nullptr) pSpawner->OnOfficerSideChanged(pEntry->m_dwActor, dwSide);
      pEntry->m_dwSide = dwSide;
    }
  }
  const uint32_t dwOld = troop.m_dwSide;
  if (dwOld < kSideCount && dwOld != dwSide) {
    if ((troop.m_wFlags2 & kRedeployFlags2Scenario) != 0) {
      // The troop joins the new side's list only if it was found in the old one, so a troop that
      // was not listed stays unlisted. The scenario flag is tested first and wins when both flags
      // are set.
      if (RemoveByteValue(&pState->m_Side[dwOld].m_TroopList, static_cast<uint8_t>(dwTroop))) {
        pState->m_Side[dwSide].m_TroopList.Append(static_cast<uint8_t>(dwTroop));
      }
    } else if ((troop.m_wFlags2 & kRedeployFlags2Dynamic) != 0) {
      if (RemoveByteValue(&pState->m_Side[dwOld].m_SpareList, static_cast<uint8_t>(dwTroop))) {
        pState->m_Side[dwSide].m_SpareList.Append(static_cast<uint8_t>(dwTroop));
      }
    }
  }
  troop.m_dwSide = dwSide;
  troop.m_dwAppearance = std::min(pState->m_Side[dwSide].m_dwAppearance, 17u);
  // Only a troop whose type word is in the named range has its base chosen anew: the base in its
  // leader's area if the new side holds it, otherwise none. Other troops keep the base they had.
  if (troop.m_dwTypeWord <= static_cast<uint32_t>(kRedeployLastNamed)) {
    troop.m_dwBase = kBaseCount;
    const uint32_t dwNode = GetTroopLeaderArea(troop);
    if (dwNode < kAreaNodeCount) {
      const uint32_t dwBase = pState->m_AreaNode[dwNode].m_byBaseIndex;
      if (dwBase < kBaseCount && pState->m_Base[dwBase].m_dwSide == dwSide) troop.m_dwBase = dwBase;
    }
  }
}
