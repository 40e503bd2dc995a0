/*
 * Wears down the life of officers and soldiers standing in hostile areas, and handles the base
 * claims that cause part of it. ClaimBase stores the claimer and a level on the base,
 * RefreshSideBytes turns that into one level per side on the area node, and the wear functions
 * look the level up in kAttritionLevel. Nodes are visited once every 60 frames for everyone but
 * the players' characters, who lose a sixtieth of the loss each frame from the same bytes.
 * SyncOfficerUnitValues separately copies officers' life into their units' strength.
 */
#include "battle/rules/area_attrition.h"

#include <algorithm>
#include <cmath>

#include "app/core/game_random.h"
#include "battle/services/battle_actor_services.h"
#include "battle/services/battle_ai_services.h"
#include "battle/services/battle_stage_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/officer_entry.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"

namespace {

constexpr uint32_t kAttritionHaltFlags = kGameModeFlagHaltAll | kGameModeFlagBattleOver | kGameModeFlagMovie |
                                         kGameModeFlagMovieWanted | kGameModeFlagMovieEnded |
                                         kGameModeFlagTimeStop | kGameModeFlagFlyThrough |
                                         kGameModeFlagOpeningCamera;
// It is a stride, not a number of nodes: each frame handles the nodes whose number leaves the same
// remainder by 60. Losses are given per second, so changing it changes the speed of attrition.
constexpr uint32_t kNodesPerPass = 60;
constexpr uint32_t kArmyNone = 17;
constexpr uint16_t kTroopFlags2NoAttrition = 1u << 11;
constexpr float kGaugeRadius = 2000.0f;
constexpr uint32_t kHostileTroopCapacity = 36;
constexpr uint32_t kClaimTroopCapacity = 80;
constexpr uint32_t kRestedGauge = 30;
constexpr uint32_t kGaugeSecond = 1;
constexpr uint32_t kGaugeFifth = 4;

// An army number of 17 or more marks a side without an army, and a side whose troops are all out
// no longer counts.
bool IsSideInBattle(const S_BATTLE_SIDE& side) {
  return side.m_dwArmy < kArmyNone && (side.m_byFlags & S_BATTLE_SIDE::kFlagAllTroopsOut) == 0;
}

// The side fights the other side: its bit in the side's mask.
bool FightsSide(const S_BATTLE_SIDE& side, uint32_t dwOther) {
  return dwOther < kSideCount && (side.m_dwHostileMask >> dwOther & 1u) != 0;
}

bool ReadLife(uint32_t dwActor, float* pfLife, float* pfLifeMax) {
  return GetActorLife(dwActor, pfLife) && GetActorLifeMax(dwActor, pfLifeMax);
}

// The node's side bytes for this second: the script's side areas, then the claim of
// the node's base, which sets the claim level for the sides its claimer fights.
void RefreshSideBytes(const CBattleState& state, S_AREA_NODE& node, uint32_t dwNode) {
  // Levels are rebuilt from nothing at every visit, so an ended claim or area stops working at the
  // node's next turn, up to 60 frames later.
  for (uint8_t& bySide : node.m_bySideByte) bySide = kAttritionNone;
  for (const S_SIDE_EXTRA& extra : state.m_SideExtra) {
    if (extra.m_bHasAreas == 0 || !extra.m_Nodes.Contains(static_cast<uint8_t>(dwNode))) continue;
    for (uint32_t j = 0; j < kSideCount; ++j) {
      // Script areas give level 1 whatever their number, so overlapping areas do not add up.
      if ((extra.m_byAreaFlags >> j & 1u) != 0) node.m_bySideByte[j] = 1;
    }
  }
  if (node.m_byBaseIndex >= kBaseCount) return;
  const S_BASE& base = state.m_Base[node.m_byBaseIndex];
  // A base without a claimer holds a side number out of range, and the script's levels then stand.
  if (base.m_dwSide2 >= kSideCount) return;
  const S_BATTLE_SIDE& claimer = state.m_Side[base.m_dwSide2];
  for (uint32_t j = 0; j < kSideCount; ++j) {
    // The claim replaces the script's level even when it is lower. Limiting to 255 before the cast
    // matters, since 256 would otherwise wrap to level 0.
    if (FightsSide(claimer, j)) node.m_bySideByte[j] = static_cast<uint8_t>(std::min<uint32_t>(base.m_dwWord, 0xFF));
  }
}

// Takes one second's loss but stops at a floor given in percent of the maximum life. With a floor
// of 25 percent, a maximum of 800 and a loss of 10, a life of 203 becomes 200, not 193.
void WearOfficer(const S_OFFICER_ENTRY& entry, const S_ATTRITION_LEVEL& level) {
  float fLife = 0.0f;
  float fLifeMax = 0.0f;
  if (!ReadLife(entry.m_dwActor, &fLife, &fLifeMax)) return;
  const int32_t nMax = static_cast<int32_t>(fLifeMax);
  const int32_t nFloorPercent = IsUnitTypeNamedOfficer(entry.m_dwUnitType) ? level.m_nNamedFloor : level.m_nOfficerFloor;
  // Multiplied in 64 bits so that a large maximum cannot overflow before the division.
  const int32_t nLimit = static_cast<int32_t>(int64_t{nFloorPercent} * nMax / 100);
  const int32_t nLife = static_cast<int32_t>(fLife);
  // An officer already at or under the floor is left alone; without this test the floor would
  // raise his life.
  if (nLife <= nLimit) return;
  const int32_t nNew = std::clamp(std::max(nLife - level.m_nLossPerSecond, nLimit), 0, std::max(nMax, 0));
  SetActorLife(entry.m_dwActor, static_cast<float>(nNew));
}

// Here m_dwWord13 is the value worn down and m_dwWord14 its maximum. The loss is one percent of
// the maximum, and the level supplies only the floor: with a maximum of 1000, each visit takes 10.
void WearSoldiers(CBattleState& state, const S_TROOP& troop, const S_ATTRITION_LEVEL& level) {
  if ((troop.m_wFlags2 & kTroopFlags2NoAttrition) != 0) return;
  for (uint32_t m = 0; m < troop.m_Members.m_dwCount; ++m) {
    const uint32_t dwUnit = troop.m_Members.m_pElement[m];
    if (dwUnit >= kUnitCount) continue;
    S_UNIT& unit = state.m_Unit[dwUnit];
    const uint32_t dwMax = unit.m_dwWord14;
    const uint32_t dwFloor = static_cast<uint32_t>(uint64_t{static_cast<uint32_t>(level.m_nSoldierFloor)} * dwMax / 100);
    if (unit.m_dwWord13 <= dwFloor) continue;
    const uint32_t dwStep = dwMax / 100;
    // The values are unsigned, so a step larger than what is left must give 0 instead of wrapping
    // to a huge number.
    const uint32_t dwLowered = unit.m_dwWord13 > dwStep ? unit.m_dwWord13 - dwStep : 0;
    unit.m_dwWord13 = std::min(std::max(dwLowered, dwFloor), dwMax);
  }
}

// Refreshes the node's levels, gathers those present by side and then wears them. With no level
// set for any side it returns before the costlier collecting.
void ApplyNodeAttrition(CBattleState& state, uint32_t dwNode) {
  S_AREA_NODE& node = state.m_AreaNode[dwNode];
  RefreshSideBytes(state, node, dwNode);
  if (std::all_of(std::begin(node.m_bySideByte), std::end(node.m_bySideByte),
                  [](uint8_t b) { return b >= kAttritionNone; })) {
    return;
  }

  uint16_t awOfficers[kSideCount][kOfficerEntryCount];
  S_INDEX_LIST16 officers[kSideCount];
  // A pointer left null marks a side with nothing to wear, and the loop further down tests it. The
  // lists use the arrays on this stack, so they must not outlive the call.
  S_INDEX_LIST16* apOfficers[kSideCount] = {};
  uint8_t abyTroops[kSideCount][kTroopCount];
  S_INDEX_LIST8 troops[kSideCount];
  S_INDEX_LIST8* apTroops[kSideCount] = {};
  for (uint32_t j = 0; j < kSideCount; ++j) {
    // The level test also guards the later lookup in kAttritionLevel, which has no check of its
    // own.
    if (!IsSideInBattle(state.m_Side[j]) || node.m_bySideByte[j] >= kAttritionLevelCount) continue;
    officers[j].Attach(awOfficers[j], kOfficerEntryCount);
    troops[j].Attach(abyTroops[j], kTroopCount);
    apOfficers[j] = &officers[j];
    apTroops[j] = &troops[j];
  }
  CollectOfficersInAreaBySide(apOfficers, dwNode);
  CollectTroopsInAreaBySide(apTroops, dwNode);

  for (uint32_t j = 0; j < kSideCount; ++j) {
    if (apOfficers[j] == nullptr) continue;
    const S_ATTRITION_LEVEL& level = kAttritionLevel[node.m_bySideByte[j]];
    for (uint32_t i = 0; i < officers[j].m_dwCount; ++i) {
      const S_OFFICER_ENTRY& entry = state.m_OfficerEntry[officers[j].m_pElement[i]];
      // The players' characters are left to ApplyPlayerAttrition; wearing them here too would
      // charge them twice.
      if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) == 0) WearOfficer(entry, level);
    }
    for (uint32_t i = 0; i < troops[j].m_dwCount; ++i) WearSoldiers(state, state.m_Troop[troops[j].m_pElement[i]], level);
  }
}

}  // namespace

// Relies on one call per frame, as the frame number chooses the nodes: frame 67 starts at node 7
// and goes on with 67, 127 and so on, while they exist.
void ApplyAreaAttrition() {
  CBattleState* pState = GetBattleState();
  const CGameModeState& mode = GetGameModeState();
  if (pState == nullptr || mode.TestFlags(kAttritionHaltFlags)) return;
  for (uint32_t dwNode = mode.m_dwFrame % kNodesPerPass; dwNode < kAreaNodeCount; dwNode += kNodesPerPass) {
    if (pState->m_AreaNode[dwNode].m_nStatus >= S_AREA_NODE::kStatusUnused) continue;
    ApplyNodeAttrition(*pState, dwNode);
  }
  // Runs after the nodes, so the players meet levels refreshed in this same frame.
  ApplyPlayerAttrition();
}

// Does not test the halt flags itself; within ApplyAreaAttrition a halted mode returns before
// reaching it.
void ApplyPlayerAttrition() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    const S_PLAYER_RECORD& record = info.m_Player[p];
    // A negative number becomes a very large unsigned one, so the single upper-bound test below
    // rejects it as well.
    const uint32_t dwOfficer = static_cast<uint32_t>(record.m_nOfficer);
    const uint32_t dwSide = static_cast<uint32_t>(record.m_nSide);
    if (dwOfficer >= kOfficerEntryCount || dwSide >= kSideCount) continue;
    const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
    if (IsExemptFromAttrition(entry.m_dwActor)) continue;
    const uint32_t dwNode = GetOfficerEntryAreaId(entry);
    if (dwNode >= kAreaNodeCount) continue;
    // Uses the level from the node's last visit, which can be up to a second old.
    const uint8_t byLevel = pState->m_AreaNode[dwNode].m_bySideByte[dwSide];
    if (byLevel >= kAttritionLevelCount) continue;
    const S_ATTRITION_LEVEL& level = kAttritionLevel[byLevel];
    float fLife = 0.0f;
    float fLifeMax = 0.0f;
    if (!ReadLife(entry.m_dwActor, &fLife, &fLifeMax)) continue;
    const float fFloor = static_cast<float>(level.m_nNamedFloor) * fLifeMax / 100.0f;
    // A sixtieth of the second's loss each frame, in float: an integer step would be 0.
    if (fLife > fFloor) ApplyLifeDamage(entry.m_dwActor, -static_cast<float>(level.m_nLossPerSecond) / 60.0f);
  }
}

// Writes an officer's life as thousandths of its maximum, so 300 of 800 becomes 375. Only entries
// with member number 0 write, and defeated officers leave their unit's value unchanged.
void SyncOfficerUnitValues() {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  for (const S_OFFICER_ENTRY& entry : pState->m_OfficerEntry) {
    if (entry.m_dwUnit >= kUnitCount || entry.m_dwMember != 0) continue;
    if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) != 0) continue;
    float fLife = 0.0f;
    float fLifeMax = 0.0f;
    if (!ReadLife(entry.m_dwActor, &fLife, &fLifeMax)) continue;
    uint32_t dwValue = 0;
    if (fLifeMax > 0.0f) {
      const float fValue = std::round(fLife / fLifeMax * 1000.0f);
      // Written as a negated comparison so that a NaN also gives 0; converting one to an integer
      // would be undefined.
      dwValue = !(fValue > 0.0f) ? 0u : fValue >= 1000.0f ? 1000u : static_cast<uint32_t>(fValue);
    }
    pState->m_Unit[entry.m_dwUnit].m_dwStrength = dwValue;
  }
}

// May be called repeatedly during a claim: once the base has a claimer, ClaimBase returns early.
void ApplyOfficerActionEffects(uint32_t dwOfficer, uint32_t dwFrames) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  if (entry.m_dwValue5 == kOfficerStateClaiming) ClaimBase(dwOfficer);
  if ((entry.m_qwSkillBits >> kSkillRaiseHostileGauge & 1u) != 0) {
    // Frames are rounded up to whole seconds: 1 to 60 give 1, and 61 gives 2. The 64-bit sum keeps
    // the added 59 from wrapping.
    RaiseHostileTroopGauge(dwOfficer, static_cast<uint32_t>((uint64_t{dwFrames} + 59) / 60));
  }
}

void RaiseHostileTroopGauge(uint32_t dwOfficer, uint32_t dwSeconds) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  float vPosition[4];
  if (!GetOfficerActorPosition(entry, vPosition)) return;
  vPosition[3] = 1.0f;
  uint8_t abyTroops[kHostileTroopCapacity];
  S_INDEX_LIST8 troops;
  troops.Attach(abyTroops, kHostileTroopCapacity);
  for (uint32_t j = 0; j < kSideCount; ++j) {
    const S_BATTLE_SIDE& side = pState->m_Side[j];
    // Hostility is read from the other side's own mask, so the sides kept are those that fight the
    // officer's side.
    if (!IsSideInBattle(side) || FightsSide(side, entry.m_dwSide)) continue;
    CollectSideTroopsNear(j, vPosition, kGaugeRadius, &troops, kSideListTroops);
  }
  for (uint32_t i = 0; i < troops.m_dwCount; ++i) {
    S_BOUNDED_VALUE& gauge = pState->m_Troop[troops.m_pElement[i]].m_Gauge[kGaugeSecond];
    // Only ever raises the gauge, up to its maximum: with 10 seconds, a gauge at 4 of 8 goes to 8,
    // and one at 12 stays.
    if (gauge.m_dwValue < dwSeconds) gauge.m_dwValue = std::min(dwSeconds, gauge.m_dwMax);
  }
}

// Marks a base as claimed by the officer's side, sets the attrition level, rests the hostile
// troops there, enables the base and posts the event. Every refusal comes before the first write,
// so a failed claim changes nothing.
void ClaimBase(uint32_t dwOfficer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  if (entry.m_dwSide >= kSideCount) return;

  const uint32_t dwNode = GetOfficerEntryAreaId(entry);
  // The area's own base is preferred; when it has none, the base is looked up by the officer's
  // position among the base posts.
  uint32_t dwBase = dwNode < kAreaNodeCount ? pState->m_AreaNode[dwNode].m_byBaseIndex : kBaseCount;
  if (dwBase >= kBaseCount) {
    float vPosition[4];
    if (!GetOfficerActorPosition(entry, vPosition)) return;
    uint32_t dwPost = 0;
    if (!FindBasePostAt(vPosition, dwNode, &dwBase, &dwPost) || dwBase >= kBaseCount) return;
  }
  S_BASE& base = pState->m_Base[dwBase];
  // A base with a claimer cannot be claimed over, which also makes later calls during the same
  // claim do nothing.
  if (base.m_dwSide2 < kSideCount) return;
  bool bEnabled = false;
  if (IsBaseEnabled(dwBase, &bEnabled) && bEnabled) return;

  base.m_dwSide2 = entry.m_dwSide;
  // The level 2 skill wins when both are present. Having neither gives 0, which is itself a level
  // and not the absence of one; RefreshSideBytes passes this value on to the node.
  base.m_dwWord = (entry.m_qwSkillBits >> kSkillClaimLevel2 & 1u) != 0   ? 2u
                  : (entry.m_qwSkillBits >> kSkillClaimLevel1 & 1u) != 0 ? 1u
                                                                          : 0u;
  base.m_Gauge2.m_dwValue = base.m_Gauge2.m_dwMax;

  // The troops there of the sides the claimer's side fights rest there.
  uint8_t abyBySide[kSideCount][kTroopCount];
  S_INDEX_LIST8 bySide[kSideCount];
  S_INDEX_LIST8* apLists[kSideCount] = {};
  const S_BATTLE_SIDE& side = pState->m_Side[entry.m_dwSide];
  for (uint32_t j = 0; j < kSideCount; ++j) {
    if (!FightsSide(side, j)) continue;
    bySide[j].Attach(abyBySide[j], kTroopCount);
    apLists[j] = &bySide[j];
  }
  // Looks in the base's own place node, which need not be the node where the officer stands.
  CollectTroopsInAreaBySide(apLists, base.m_dwPlaceNode);
  uint8_t abyCollected[kClaimTroopCapacity];
  uint32_t dwCollected = 0;
  for (uint32_t j = 0; j < kSideCount; ++j) {
    // The lists are joined in side order, so if more than 80 troops are present, those at the end
    // are the ones left out.
    for (uint32_t i = 0; i < bySide[j].m_dwCount && dwCollected < kClaimTroopCapacity; ++i) {
      abyCollected[dwCollected++] = bySide[j].m_pElement[i];
    }
  }
  for (uint32_t i = 0; i < dwCollected; ++i) {
    S_TROOP& troop = pState->m_Troop[abyCollected[i]];
    if ((troop.m_wFlags2 & S_TROOP::kFlags2PlayerTroop) != 0) continue;
    S_BOUNDED_VALUE& gauge = troop.m_Gauge[kGaugeFifth];
    // Sets the gauge outright to 30, or to its maximum if that is smaller, so a higher value is
    // lowered too.
    gauge.m_dwValue = std::min(gauge.m_dwMax, kRestedGauge);
  }

  SetBaseEnabled(dwBase, true);

  uint32_t dwPicked = kTroopCount;
  // A troop is picked only when the base's own side is also the claimer's; otherwise the event
  // carries kTroopCount, meaning none.
  if (base.m_dwSide == entry.m_dwSide) {
    uint32_t dwBest = 0;
    for (uint32_t i = 0; i < dwCollected; ++i) {
      const S_TROOP& troop = pState->m_Troop[abyCollected[i]];
      if ((troop.m_wFlags2 & S_TROOP::kFlags2PlayerTroop) != 0 || !IsTroopTypeNamedOfficer(troop)) continue;
      const uint32_t dwDraw = DrawRandom();
      // Each candidate draws a number and the highest wins, the earlier one on a tie. The first
      // test lets the first candidate in even with a draw of 0.
      if (dwPicked == kTroopCount || dwDraw > dwBest) {
        dwPicked = abyCollected[i];
        dwBest = dwDraw;
      }
    }
  }
  const uint32_t dwTroop = entry.m_dwUnit < kUnitCount ? pState->m_Unit[entry.m_dwUnit].m_dwTroop : kTroopCount;
  PostBaseClaimEvent(dwTroop, dwBase, dwPicked);
}
