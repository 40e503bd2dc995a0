#include "ai/rules/officer_defeat.h"

#include <algorithm>
#include <cmath>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_items.h"
#include "actor/motion/act_row_queries.h"
#include "app/core/game_random.h"
#include "ai/rules/battle_announcements.h"
#include "ai/rules/battle_end_events.h"
#include "ai/unit/member_steps.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/core/side_plan.h"
#include "battle/records/base_record.h"
#include "battle/rules/troop_messages.h"
#include "battle/services/battle_ai_services.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"
#include "battle/troops/unit_member_spawner.h"

namespace {

// Person ids up to this one are named officers; generic ones follow.
constexpr int32_t kDefeatLastNamedPerson = 331;
// Unit-type kinds the defeat reads.
constexpr int32_t kDefeatKindGeneric = 3;
constexpr int32_t kDefeatKindBaseCommander = 17;
constexpr int32_t kDefeatKindBaseDeputy = 18;
// A broken base's value, and what a fallen deputy takes from it.
constexpr int32_t kDefeatBrokenBaseValue = -9999;
constexpr int32_t kDefeatDeputyBaseLoss = -19;
// Troops 60 to 79 are the garrisons of bases 0 to 19.
constexpr uint32_t kDefeatFirstGarrison = 60;
// Troop flags and flags2 bits read here.
constexpr uint16_t kDefeatTroopFormed = 1u << 4;
constexpr uint16_t kDefeatTroopByScript = 1u << 13;
constexpr uint16_t kDefeatFlags2Scenario = 1u << 0;
constexpr uint16_t kDefeatFlags2Garrison = 1u << 2;
constexpr uint16_t kDefeatFlags2PlanRole5 = 1u << 9;
// Items the defeat hands out.
constexpr uint32_t kDefeatItemTacticStock = 6;
constexpr uint32_t kDefeatItemNamedPlain = 15;
constexpr uint32_t kDefeatItemNamedBetter = 16;
constexpr uint32_t kDefeatItemChallenge = 18;
constexpr uint32_t kDefeatItemReserve = 19;
constexpr uint32_t kDefeatItemNamedLow = 14;
// The scenario whose challenge drops answer a KO count ending in 9.
constexpr int32_t kDefeatChallengeScenario = 47;
// A player within this distance of a third side's defeater is credited.
constexpr float kDefeatAssistRange = 2000.0f;
// Skill bits that make a player eligible for assisted KOs.
constexpr uint32_t kDefeatAssistSkillA = 26;
constexpr uint32_t kDefeatAssistSkillB = 56;
// What the chain counter gains per KO: a named officer, anyone else.
constexpr int32_t kDefeatChainNamed = 30;
constexpr int32_t kDefeatChainOther = 1;
// How long a dropped item lies on the field (frames) and its starting age.
constexpr float kDefeatDropLifetime = 3600.0f;
constexpr float kDefeatDropAge = 0.0f;
// A unit leader's life is not taken below this share of its maximum.
constexpr int32_t kDefeatLeaderLifeFloorDivisor = 2;
// The largest life taken as a whole number: a battle's lives are far below it, and with
// it max * percent stays within 64 bits for any percent.
constexpr float kDefeatWholeLifeLimit = 2147483648.0f;

uint32_t g_dwDefeatUpgradeReserve = 0;

// A life value as the whole number the percent damage measures. Nothing at or below 0
// takes damage, so a negative value and a NaN (no measurable life) count as 0; a larger
// value than the limit, an infinite one included, counts as the limit.
int64_t DefeatWholeLife(float fLife) {
  if (!(fLife > 0.0f)) return 0;
  return fLife >= kDefeatWholeLifeLimit ? static_cast<int64_t>(kDefeatWholeLifeLimit) : static_cast<int64_t>(fLife);
}

S_OFFICER_ENTRY* DefeatEntry(CBattleState& state, uint32_t dwOfficer) {
  return dwOfficer < kOfficerEntryCount ? &state.m_OfficerEntry[dwOfficer] : nullptr;
}

S_UNIT* DefeatUnit(CBattleState& state, uint32_t dwUnit) {
  return dwUnit < kUnitCount ? &state.m_Unit[dwUnit] : nullptr;
}

S_TROOP* DefeatTroop(CBattleState& state, uint32_t dwTroop) {
  return dwTroop < kTroopCount ? &state.m_Troop[dwTroop] : nullptr;
}

// The entry's troop, through its unit; null when either names none.
S_TROOP* DefeatTroopOf(CBattleState& state, const S_OFFICER_ENTRY& entry) {
  const S_UNIT* pUnit = DefeatUnit(state, entry.m_dwUnit);
  return pUnit != nullptr ? DefeatTroop(state, pUnit->m_dwTroop) : nullptr;
}

// Troops 60 to 79: the garrisons of bases 0 to 19.
bool IsDefeatGarrison(const S_TROOP& troop) {
  return troop.m_dwIndex >= kDefeatFirstGarrison && troop.m_dwIndex < kDefeatFirstGarrison + kBaseCount;
}

const S_UNIT_TYPE* DefeatUnitType(uint32_t dwUnitType) {
  return dwUnitType < kUnitTypeNone ? GetUnitTypeData(dwUnitType) : nullptr;
}

// A unit type without a row counts as generic and of no kind the defeat knows.
bool IsDefeatNamedType(const S_UNIT_TYPE* pType) {
  return pType != nullptr && pType->m_nWord[S_UNIT_TYPE::kWordType] <= kDefeatLastNamedPerson;
}

int32_t DefeatTypeKind(const S_UNIT_TYPE* pType) {
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

// The player (0 or 1) whose own officer the entry is; kMaxPlayers for none.
uint32_t DefeatPlayerOfOfficer(uint32_t dwOfficer) {
  if (dwOfficer >= kOfficerEntryCount) return kMaxPlayers;
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    if (info.m_Player[p].m_nOfficer == static_cast<int32_t>(dwOfficer)) return p;
  }
  return kMaxPlayers;
}

bool IsDefeatPlayersSide(uint32_t dwSide) {
  if (dwSide >= kSideCount) return false;
  const CPlayerInfo& info = GetPlayerInfo();
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    if (info.m_Player[p].m_nSide == static_cast<int32_t>(dwSide)) return true;
  }
  return false;
}

CActData* DefeatActor(int32_t nNumber) {
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  CActData* pActor = pMgr->m_pActWorld->FindActorByNumber(nNumber);
  return pActor != nullptr && pActor->m_bActive != 0 ? pActor : nullptr;
}

CActData* DefeatPlayerActor(uint32_t dwPlayer) {
  if (dwPlayer >= std::min(GetPlayerInfo().m_dwPlayerCount, kMaxPlayers)) return nullptr;
  const int32_t nOfficer = GetPlayerInfo().m_Player[dwPlayer].m_nOfficer;
  if (nOfficer < 0 || nOfficer >= static_cast<int32_t>(kOfficerEntryCount)) return nullptr;
  return DefeatActor(nOfficer);
}

void StoreDefeatDrop(S_OFFICER_ENTRY& entry, uint32_t dwItem) {
  if (dwItem < battle_ai::kDefeatItemNone) entry.m_dwItemKind = dwItem;
}

// The chance of a tactic-stock drop for a player's KO of a generic officer: limited by
// the player's grade (its actor's stock maximum) and growing with the officer types
// the player has defeated. The drop count D is compared unsigned, so a negative one
// never allows a drop.
bool DrawDefeatTacticStock(uint32_t dwPlayer) {
  S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[dwPlayer];
  const CActData* pActor = DefeatPlayerActor(dwPlayer);
  const int32_t nGrade = pActor != nullptr ? pActor->m_cLevelMax : 0;
  const int32_t nDrops = record.m_nStat2;
  if (static_cast<uint32_t>(nDrops) >= static_cast<uint32_t>(nGrade + 1)) return false;
  const int64_t nChance = (static_cast<int64_t>(record.m_nDefeatedCount) - int64_t{7 - nGrade} * nDrops) * 5;
  if (!RandomPercent(static_cast<uint32_t>(std::clamp<int64_t>(nChance, 0, 100)))) return false;
  record.m_nStat2 = nDrops + 1;
  return true;
}

// One draw on the drop table; 20 when it gives nothing.
uint32_t DrawDefeatDropTable() {
  uint32_t r = DrawRandom() % 100;
  for (const battle_ai::S_DEFEAT_DROP_CHANCE& chance : battle_ai::kDefeatDropTable) {
    if (r < chance.m_dwPercent) return chance.m_dwItem;
    r -= chance.m_dwPercent;
  }
  return battle_ai::kDefeatItemNone;
}

// The player's chain counter rises, clamped to its maximum; any chain left running is
// given its full countdown again.
void FeedDefeatChain(S_PLAYER_RECORD& record, int32_t nAmount) {
  const int64_t nValue = std::clamp<int64_t>(int64_t{record.m_nGaugeA} + nAmount, 0, std::max(record.m_nGaugeAMax, 0));
  record.m_nGaugeA = static_cast<int32_t>(nValue);
  if (record.m_nGaugeA != 0) record.m_nGaugeB = record.m_nGaugeBMax;
}

// A player took the officer out. Returns whether the drop was upgraded.
bool CreditDefeatPlayerKo(CBattleState& state, uint32_t dwPlayer, uint32_t dwDefeated) {
  S_OFFICER_ENTRY& entry = state.m_OfficerEntry[dwDefeated];
  S_PLAYER_RECORD& record = GetPlayerInfo().m_Player[dwPlayer];
  bool bUpgraded = false;
  RegisterPlayerKo(&record);
  if (battle_ai::IsPlayerSpecialActive(dwPlayer)) {
    battle_ai::UpgradeDefeatDrop(&entry);
    bUpgraded = true;
  }
  AddOfficerKoBonus(dwDefeated);
  const S_UNIT_TYPE* pType = DefeatUnitType(entry.m_dwUnitType);
  const bool bNamed = IsDefeatNamedType(pType);
  const bool bNewType = bNamed && AddDefeatedUnitType(&record, static_cast<uint16_t>(entry.m_dwUnitType));
  const S_UNIT* pUnit = DefeatUnit(state, entry.m_dwUnit);
  const S_TROOP* pTroop = DefeatTroopOf(state, entry);
  if (entry.m_dwMember == 0 && pUnit != nullptr && pTroop != nullptr && IsUnitTroopLeader(*pUnit) &&
      (pTroop->m_wFlags2 & kDefeatFlags2Scenario) != 0) {
    if ((pTroop->m_wFlags & kDefeatTroopFormed) == 0 && pUnit->m_dwTroop < 64) {
      record.m_qwDefeatedMask |= uint64_t{1} << pUnit->m_dwTroop;
    }
    if (bNewType) ++record.m_nDefeatedNamed;
  }
  if (IsSurroundingSideHostileToPlayer(dwPlayer)) {
    FeedDefeatChain(record, bNamed ? kDefeatChainNamed : kDefeatChainOther);
  }
  return bUpgraded;
}

// A third side's officer took the officer out: the nearest player in the special state
// with an assisted-KO skill, within 2,000 of the defeater, is credited. Returns
// whether the drop was upgraded. A defeater without an actor has no position to
// measure from and credits nobody.
bool CreditDefeatAssistedKo(uint32_t dwDefeater, S_OFFICER_ENTRY& entry) {
  const CActData* pDefeater = DefeatActor(static_cast<int32_t>(GetBattleState()->m_OfficerEntry[dwDefeater].m_dwActor));
  if (pDefeater == nullptr) return false;
  const float* vDefeater = pDefeater->m_vPos;
  const CPlayerInfo& info = GetPlayerInfo();
  uint32_t dwBest = kMaxPlayers;
  float fBest = 0.0f;
  for (uint32_t p = 0; p < std::min(info.m_dwPlayerCount, kMaxPlayers); ++p) {
    const S_PLAYER_RECORD& record = info.m_Player[p];
    const bool bSkilled =
        TestBitArray(record.m_abSkills, kDefeatAssistSkillA) || TestBitArray(record.m_abSkills, kDefeatAssistSkillB);
    if (!bSkilled) continue;
    if (!battle_ai::IsPlayerSpecialActive(p)) continue;
    const CActData* pActor = DefeatPlayerActor(p);
    if (pActor == nullptr) continue;
    const float fDistance = std::hypot(pActor->m_vPos[0] - vDefeater[0], pActor->m_vPos[2] - vDefeater[2]);
    if (dwBest == kMaxPlayers || fDistance < fBest) {
      dwBest = p;
      fBest = fDistance;
    }
  }
  if (dwBest == kMaxPlayers || fBest > kDefeatAssistRange) return false;
  RegisterPlayerKo(&GetPlayerInfo().m_Player[dwBest]);
  battle_ai::UpgradeDefeatDrop(&entry);
  return true;
}

}  // namespace

namespace battle_ai {

uint32_t GetUpgradeItemReserve() { return g_dwDefeatUpgradeReserve; }
void SetUpgradeItemReserve(uint32_t dwCount) { g_dwDefeatUpgradeReserve = dwCount; }

bool IsPlayerSpecialActive(uint32_t dwPlayer) {
  const CActData* pActor = DefeatPlayerActor(dwPlayer);
  return pActor != nullptr && pActor->m_aEffectTimer[kEffectTimerSpecial].fTime > 0.0f;
}

void OnOfficerDefeated(uint32_t dwDefeater, uint32_t dwDefeated, bool bAttached, bool bWithdrawn) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  S_OFFICER_ENTRY* pEntry = DefeatEntry(*pState, dwDefeated);
  if (pEntry == nullptr) return;
  if (dwDefeater >= kOfficerEntryCount) dwDefeater = kNoDefeater;

  // A player's own officer falling ends the battle and nothing else.
  if (const uint32_t dwOwner = DefeatPlayerOfOfficer(dwDefeated); dwOwner < kMaxPlayers) {
    PostPlayerOfficerDefeat(dwOwner);
    return;
  }

  pEntry->m_byFlags |= S_OFFICER_ENTRY::kFlagDefeated;
  ChooseDefeatDrop(dwDefeated, dwDefeater, bAttached);

  const S_UNIT_TYPE* pType = DefeatUnitType(pEntry->m_dwUnitType);
  const bool bLeader = pEntry->m_dwMember == 0;
  if (bLeader) {
    const S_OFFICER_ENTRY* pDefeater = DefeatEntry(*pState, dwDefeater);
    MarkUnitDefeated(pEntry->m_dwUnit, pDefeater != nullptr ? pDefeater->m_dwUnit : kUnitCount, bWithdrawn);
  }

  S_TROOP* pTroop = DefeatTroopOf(*pState, *pEntry);
  if (pTroop != nullptr && (pTroop->m_wFlags2 & kDefeatFlags2Garrison) != 0 && IsDefeatGarrison(*pTroop)) {
    S_BASE& base = pState->m_Base[pTroop->m_dwIndex - kDefeatFirstGarrison];
    if (base.m_dwSide == pEntry->m_dwSide) {
      if (DefeatTypeKind(pType) == kDefeatKindBaseCommander) {
        base.m_nValue = kDefeatBrokenBaseValue;
      } else if (DefeatTypeKind(pType) == kDefeatKindBaseDeputy) {
        AddBaseValue(&base, kDefeatDeputyBaseLoss);
      }
    }
  }

  const S_OFFICER_ENTRY* pDefeater = DefeatEntry(*pState, dwDefeater);
  if (pDefeater == nullptr) return;
  if (IsSideHostileToPlayer(0, pDefeater->m_dwSide)) return;

  bool bUpgraded = false;
  const uint32_t dwPlayer = DefeatPlayerOfOfficer(dwDefeater);
  if (dwPlayer < kMaxPlayers) {
    bUpgraded = CreditDefeatPlayerKo(*pState, dwPlayer, dwDefeated);
  } else {
    bUpgraded = CreditDefeatAssistedKo(dwDefeater, *pEntry);
  }

  if (pTroop != nullptr && (pTroop->m_wFlags2 & kDefeatFlags2PlanRole5) != 0 && bLeader) {
    const uint32_t dwPlan = FindSidePlanOfTroopAnyRole(pTroop->m_dwIndex);
    if (dwPlan < kSideCount) {
      S_SIDE_PLAN& plan = pState->m_SidePlan[dwPlan];
      if (plan.m_nCount < plan.m_nCountMax) ++plan.m_nCount;
    }
  }
  if (!bUpgraded && pTroop != nullptr && pTroop->m_dwMarked != 0) UpgradeDefeatDrop(pEntry);
}

void ChooseDefeatDrop(uint32_t dwDefeated, uint32_t dwDefeater, bool bAttached) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr) return;
  S_OFFICER_ENTRY* pEntry = DefeatEntry(*pState, dwDefeated);
  if (pEntry == nullptr || IsDefeatPlayersSide(pEntry->m_dwSide)) return;
  S_OFFICER_ENTRY& entry = *pEntry;
  const S_UNIT* pUnit = DefeatUnit(*pState, entry.m_dwUnit);
  S_TROOP* pTroop = DefeatTroopOf(*pState, entry);
  const S_UNIT_TYPE* pType = DefeatUnitType(entry.m_dwUnitType);
  const bool bLeader = entry.m_dwMember == 0;

  // A troop leader carries its troop's item (the troop's role word) away with it.
  uint32_t k = kDefeatItemNone;
  if (bLeader && pUnit != nullptr && pTroop != nullptr && IsUnitTroopLeader(*pUnit)) {
    k = pTroop->m_dwRole;
    pTroop->m_dwRole = kDefeatItemNone;
  }
  const uint32_t dwWho = std::min(DefeatPlayerOfOfficer(dwDefeater), kMaxPlayers);

  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagChallenge)) {
    if (mode.m_nScenario == kDefeatChallengeScenario && k >= kDefeatItemNone && dwWho < kMaxPlayers &&
        GetPlayerInfo().m_Player[dwWho].m_nKoCount % 10 == 9) {
      k = kDefeatItemChallenge;
    }
    StoreDefeatDrop(entry, k);
    return;
  }
  if (k < kDefeatItemNone) {
    StoreDefeatDrop(entry, k);
    return;
  }

  const bool bByScript = pTroop != nullptr && (pTroop->m_wFlags & kDefeatTroopByScript) != 0;
  if (bLeader && !bByScript && IsDefeatNamedType(pType)) {
    const uint8_t byMode = GetActorPowerMode(static_cast<int32_t>(dwDefeated));
    const bool bPowered = byMode >= 1 && byMode <= 3;
    const bool bBetter = bPowered || (bAttached && dwWho < kMaxPlayers);
    StoreDefeatDrop(entry, bBetter ? kDefeatItemNamedBetter : kDefeatItemNamedPlain);
    return;
  }

  if (DefeatTypeKind(pType) == kDefeatKindGeneric) {
    if (dwWho < kMaxPlayers && DrawDefeatTacticStock(dwWho)) {
      StoreDefeatDrop(entry, kDefeatItemTacticStock);
      return;
    }
    const uint32_t dwItem = DrawDefeatDropTable();
    if (dwItem < kDefeatItemNone && (dwItem != 0 || mode.m_nDifficulty == 0)) {
      StoreDefeatDrop(entry, dwItem);
      return;
    }
  }

  // A base commander defeated by someone leaves the item its base kept.
  if (dwDefeater < kOfficerEntryCount && DefeatTypeKind(pType) == kDefeatKindBaseCommander && pTroop != nullptr &&
      IsDefeatGarrison(*pTroop)) {
    S_BASE& base = pState->m_Base[pTroop->m_dwIndex - kDefeatFirstGarrison];
    const uint32_t dwItem = base.m_dwStatus6;
    base.m_dwStatus6 = kDefeatItemNone;
    StoreDefeatDrop(entry, dwItem);
  }
}

void UpgradeDefeatDrop(S_OFFICER_ENTRY* pEntry) {
  if (pEntry == nullptr || GetGameModeState().TestFlags(kGameModeFlagChallenge)) return;
  const S_UNIT_TYPE* pType = DefeatUnitType(pEntry->m_dwUnitType);
  if (pType == nullptr) return;
  if (IsDefeatNamedType(pType)) {
    if (pEntry->m_dwItemKind == kDefeatItemNamedLow || pEntry->m_dwItemKind == kDefeatItemNamedPlain) {
      pEntry->m_dwItemKind = kDefeatItemNamedBetter;
    }
    return;
  }
  if (pEntry->m_dwItemKind != kDefeatItemNone) return;
  if (DrawRandom() % 6 != 0 || g_dwDefeatUpgradeReserve == 0) return;
  --g_dwDefeatUpgradeReserve;
  pEntry->m_dwItemKind = kDefeatItemReserve;
}

void DropOfficerItem(uint32_t dwOfficer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  if (entry.m_dwItemKind < kDefeatItemNone) {
    if (const CActData* pActor = DefeatActor(static_cast<int32_t>(entry.m_dwActor))) {
      const float vAt[4] = {pActor->m_vPrevPos[0], pActor->m_vPrevPos[1], pActor->m_vPrevPos[2], 1.0f};
      DropItemAt(vAt, entry.m_dwItemKind, kDefeatDropLifetime, kDefeatDropAge);
    }
  }
  if (CUnitMemberSpawner* pSpawner = GetUnitMemberSpawner()) pSpawner->OnOfficerRemoved(dwOfficer);
}

bool WithdrawOfficer(uint32_t dwOfficer) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return false;
  S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagPlayerCharacter) != 0) return false;
  // A withdrawal earns no drop; an officer already defeated keeps the item its defeat
  // chose, and it drops as its body leaves.
  if ((entry.m_byFlags & S_OFFICER_ENTRY::kFlagDefeated) == 0) {
    OnOfficerDefeated(kNoDefeater, dwOfficer, false, true);
    entry.m_dwItemKind = kDefeatItemNone;
  }
  DropOfficerItem(dwOfficer);
  return true;
}

void DamageOfficerByPercent(uint32_t dwOfficer, uint32_t dwPercent) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount) return;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  CActData* pActor = DefeatActor(static_cast<int32_t>(entry.m_dwActor));
  if (pActor == nullptr) return;
  const int64_t nMax = DefeatWholeLife(pActor->m_Life.m_fLifeMax);
  const int64_t nLife = DefeatWholeLife(pActor->m_Life.m_fLife);
  const bool bLeader = entry.m_dwMember == 0;
  const int64_t nFloor = bLeader ? nMax / kDefeatLeaderLifeFloorDivisor : 1;
  const int64_t nNew = std::max<int64_t>(nLife - nMax * dwPercent / 100, nFloor);
  if (nNew >= nLife) return;
  const float fNew = static_cast<float>(std::clamp<int64_t>(nNew, 0, nMax));
  pActor->m_Life.m_fLife = fNew;
  pActor->m_Life.m_fLifePrev = fNew;
  if (bLeader) UpdateUnitStrength(DefeatUnit(*pState, entry.m_dwUnit));
}

void OnBattleTimeUp() {
  HaltComputerOfficers(true);
  PostBattleTimeUpEvent();
}

}  // namespace battle_ai
