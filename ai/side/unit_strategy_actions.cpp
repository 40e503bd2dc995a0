/*
 * Plays out what computer units do while their fighters are abstract, that is, counted in masks
 * and numbers only. ThinkUnitStrategy gives each unit a turn every 60 frames and sends it by its
 * action request to a fight, a strike on a gate, gate work or side post work. A fight runs from
 * the range and hostility check through the damage formula to the losses, which are split between
 * the leader's value and the soldiers' pool; soldiers then die slot by slot. The slot masks, the
 * soldier count and the pool describe the same unit and must change together. Random draws come in
 * a fixed order that later results depend on.
 */
#include "ai/side/unit_strategy_actions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "app/core/game_random.h"
#include "ai/side/side_ai.h"
#include "ai/side/side_posts.h"
#include "ai/troop/base_ai_gates.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/unit_engagement.h"
#include "battle/core/battle_state.h"
#include "battle/tables/param_tables.h"

namespace {

constexpr uint32_t kStrategySlotLimit = 30;     // fighter slots of a unit
constexpr uint32_t kStrategyMaxRespawned = 29;  // abstract soldiers a unit keeps
constexpr uint32_t kStrategyMaxJob = 28;
constexpr uint32_t kStrategyFullValue = 1000;
constexpr uint32_t kStrategyFloorValue = 666;  // kept by a unit with the value-floor flag
constexpr uint32_t kStrategyThinkPeriod = 60;
// The record of the strongest attacker is kept only between troops below this index.
constexpr uint32_t kStrategyOfficerTroops = 36;
constexpr uint32_t kStrategyLevelCount = 5;
constexpr uint32_t kStrategyGateHits = 10;
constexpr int32_t kStrategyLastNamed = 331;
constexpr int32_t kStrategyHeavyKind = 1;    // hits hard, and is hit twice as hard
constexpr int32_t kStrategyUnhurtKind = 8;   // its value never falls
constexpr int32_t kStrategyPostClass = 29;   // works at the kind 1-3 posts
constexpr int32_t kStrategyCrewClass = 31;   // works at the kind-5 crews
constexpr uint32_t kStrategyGateWorkState = 10;
constexpr uint32_t kStrategyPostWorkState = 11;
constexpr uint8_t kStrategyValueFloorFlag = 1u << 3;

// Indexed by the attacking troop's level. Level 0 gives 0, so such a troop deals no damage at all.
constexpr float kStrategyAttackFactor[kStrategyLevelCount] = {0.0f, 0.5f, 1.0f, 2.0f, 8.0f};
// Indexed by the defending troop's level and falling as it rises; at level 4 the factor 0 cancels
// the whole damage.
constexpr float kStrategyDefenceFactor[kStrategyLevelCount] = {4.0f, 2.0f, 1.0f, 0.25f, 0.0f};

// Single-precision values combined in double precision and rounded back.
float StrategyMul(float a, float b) { return static_cast<float>(static_cast<double>(a) * b); }
float StrategyAdd(float a, float b) { return static_cast<float>(static_cast<double>(a) + b); }

S_UNIT_AI* StrategyUnitAi(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  return dwUnit < world.unitAi.size() ? &world.unitAi[dwUnit] : nullptr;
}

bool StrategyActive(const S_UNIT_AI* pRecord) { return pRecord != nullptr && (pRecord->m_dwFlags & kUnitAiActive) != 0; }

// A slot of 32 or more gives an empty mask, because shifting a 32-bit value that far is undefined.
// Tests on such a slot then come out false and clearing it changes nothing.
uint32_t StrategyBit(uint32_t dwSlot) { return dwSlot < 32 ? 1u << dwSlot : 0u; }
uint32_t StrategyCapacity(const S_UNIT& u) { return std::min(u.m_dwWord7, kStrategySlotLimit); }

const S_JOB_DATA* StrategyJob(const S_UNIT& u) { return GetJobData(std::min(u.m_dwJob, kStrategyMaxJob)); }

const S_UNIT_TYPE* StrategyType(uint32_t dwType) { return GetUnitTypeData(dwType); }

int32_t StrategyTypeKind(uint32_t dwType) {
  const S_UNIT_TYPE* pType = StrategyType(dwType);
  return pType != nullptr ? pType->m_nWord[S_UNIT_TYPE::kWordKind] : -1;
}

// The unit type of fighter slot i: the unit's own for the leader, else the job's form.
uint32_t StrategySlotType(const S_UNIT& u, uint32_t dwSlot) {
  // Soldier slots start at 1 while the form array starts at 0, so slot 3 reads m_nForm[2]. A slot
  // past the array or a negative entry yields kUnitTypeNone.
  if (dwSlot == 0) return u.m_dwUnitType;
  const S_JOB_DATA* pJob = StrategyJob(u);
  if (pJob == nullptr || dwSlot > std::size(pJob->m_nForm)) return kUnitTypeNone;
  const int32_t nType = pJob->m_nForm[dwSlot - 1];
  return nType >= 0 ? static_cast<uint32_t>(nType) : kUnitTypeNone;
}

uint32_t StrategyTroopSide(const S_UNIT& u) {
  const S_TROOP* pTroop = FindBattleTroop(u.m_dwTroop);
  return pTroop != nullptr ? pTroop->m_dwSide : kAiNoSide;
}

// Levels above 4 count as 4, which keeps the index inside both factor tables.
uint32_t StrategyLevel(uint32_t dwLevel) { return std::min(dwLevel, kStrategyLevelCount - 1); }

// The fighter slot a booked worker comes from: one draw over the slots, slot 0 for a
// unit of one slot or none.
uint32_t StrategyPickSlot(const S_UNIT& u) {
  // The capacity is not cut to the 30-slot limit here. A slot beyond the mask bits simply fails
  // the abstract test that the callers make next.
  const uint32_t dwCapacity = u.m_dwWord7;
  return dwCapacity >= 2 ? DrawRandom() % dwCapacity : 0u;
}

void StrategyClearSlot(S_UNIT* pUnit, uint32_t dwSlot) {
  pUnit->m_dwFirstMask &= ~StrategyBit(dwSlot);
  pUnit->m_dwSecondMask &= ~StrategyBit(dwSlot);
}

// The first mask says the slot is filled, the second takes it out of the abstract count; a slot
// with both bits set is not abstract.
bool StrategyAbstract(const S_UNIT& u, uint32_t dwSlot) {
  const uint32_t dwBit = StrategyBit(dwSlot);
  return (u.m_dwFirstMask & dwBit) != 0 && (u.m_dwSecondMask & dwBit) == 0;
}

float StrategyMorale(int64_t nDiff) {
  if (nDiff >= 400) return 5.0f;
  if (nDiff >= 0) return static_cast<float>(static_cast<double>(nDiff) / 100.0 + 1.0);
  if (nDiff >= -300) return static_cast<float>(static_cast<double>(nDiff) / 400.0 + 1.0);
  return 0.25f;
}

}  // namespace

bool IsAbstractFighter(uint32_t dwUnit, uint32_t dwSlot) {
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  return pUnit != nullptr && StrategyAbstract(*pUnit, dwSlot);
}

// m_dwWord17 counts the abstract soldiers without the leader, so slot 0 is added on its own.
uint32_t GetAbstractStrength(uint32_t dwUnit) {
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return 0;
  return pUnit->m_dwWord17 + (StrategyAbstract(*pUnit, 0) ? 1u : 0u);
}

// True means that the chosen action ran, not that it had an effect. A unit whose turn it is not, a
// player's unit and an unknown request all give false.
bool ThinkUnitStrategy(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  const S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  if (!StrategyActive(pRecord) || world.dwFrame % kStrategyThinkPeriod != dwUnit % kStrategyThinkPeriod) return false;
  if (IsPlayerUnit(dwUnit)) return false;
  switch (pRecord->m_byActionRequest) {
    case 1: return UnitStrategyType1(world, dwUnit);
    case 2: return UnitStrategyType2(world, dwUnit);
    case 3: return UnitStrategyType3(world, dwUnit);
    case 4: return UnitStrategyType4(world, dwUnit);
    default: return false;
  }
}

bool UnitStrategyType1(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  const S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  if (pRecord == nullptr || pRecord->m_pTarget == nullptr) return false;
  const S_UNIT_AI* pTarget = pRecord->m_pTarget;
  const uint32_t dwTarget = pTarget->m_dwUnit;
  if (!CanEngageStrategically(world, dwUnit, dwTarget)) return false;
  // The damage is worked out in full before anything is changed, and the target does not strike
  // back within this call.
  ApplyStrategicDamage(dwUnit, dwTarget, ComputeStrategicDamage(dwUnit, dwTarget));
  // The target's troop remembers the strongest troop that engaged it, for its alert call.
  if (pRecord->m_pTroopAi != nullptr && pTarget->m_pTroopAi != nullptr &&
      pRecord->m_pTroopAi->m_dwTroop < kStrategyOfficerTroops && pTarget->m_pTroopAi->m_dwTroop < kStrategyOfficerTroops) {
    const S_TROOP* pOwn = FindBattleTroop(pRecord->m_pTroopAi->m_dwTroop);
    S_TROOP* pOther = FindBattleTroop(pTarget->m_pTroopAi->m_dwTroop);
    // The stored level is only ever raised here, so a weaker troop that engages later does not
    // hide a stronger one.
    if (pOwn != nullptr && pOther != nullptr && pOwn->m_dwLevelCopy > pOther->m_dwWord24) {
      pOther->m_dwWord24 = pOwn->m_dwLevelCopy;
    }
  }
  return true;
}

// Not symmetric: the reach comes from the job of dwA alone, so one unit may be able to strike
// another that cannot strike back.
bool CanEngageStrategically(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwA, uint32_t dwB) {
  if (!StrategyActive(StrategyUnitAi(world, dwA)) || !StrategyActive(StrategyUnitAi(world, dwB))) return false;
  const S_UNIT* pA = FindBattleUnit(dwA);
  const S_UNIT* pB = FindBattleUnit(dwB);
  if (pA == nullptr || pB == nullptr) return false;
  if (GetAbstractStrength(dwA) == 0 || GetAbstractStrength(dwB) == 0) return false;
  if (!IsSideHostile(StrategyTroopSide(*pA), StrategyTroopSide(*pB))) return false;
  const S_JOB_DATA* pJob = StrategyJob(*pA);
  if (pJob == nullptr) return false;
  // Height is left out; only the first and third coordinates count. A job value of 3 reaches 300
  // units, and a target exactly at that distance is still in range.
  const float dx = static_cast<float>(static_cast<double>(pB->m_vPos[0]) - pA->m_vPos[0]);
  const float dz = static_cast<float>(static_cast<double>(pB->m_vPos[2]) - pA->m_vPos[2]);
  const float fDistance = std::sqrt(StrategyAdd(StrategyMul(dx, dx), StrategyMul(dz, dz)));
  return static_cast<double>(fDistance) <= static_cast<double>(pJob->m_nValue4) * 100.0;
}

// Fighters present, troop levels, side strengths and the target's type all multiply, so a zero in
// one of them cancels the rest. A missing unit or troop gives 0.
int32_t ComputeStrategicDamage(uint32_t dwA, uint32_t dwB) {
  const S_UNIT* pA = FindBattleUnit(dwA);
  const S_UNIT* pB = FindBattleUnit(dwB);
  if (pA == nullptr || pB == nullptr) return 0;
  const S_TROOP* pTroopA = FindBattleTroop(pA->m_dwTroop);
  const S_TROOP* pTroopB = FindBattleTroop(pB->m_dwTroop);
  if (pTroopA == nullptr || pTroopB == nullptr) return 0;

  const float fBase = StrategyTypeKind(pA->m_dwUnitType) == kStrategyHeavyKind ? 100.0f : 20.0f;
  const float fLead = StrategyAbstract(*pA, 0) ? 1.0f : 0.0f;
  float fSoldiers = 0.0f;
  if (const S_JOB_DATA* pJob = StrategyJob(*pA); pJob != nullptr && pJob->m_nFormCount > 1) {
    // The filled share of the soldier slots, weighted by the job's m_nValue3 as a percentage. With
    // a form count of 21, 10 abstract soldiers and a value of 80 this is 10 / 20 * 80 / 100 = 0.4.
    // The test above for more than one keeps the divisor from being 0.
    fSoldiers = static_cast<float>(static_cast<double>(pA->m_dwWord17) / (pJob->m_nFormCount - 1) * pJob->m_nValue3 / 100.0);
  }
  const float fAttack = kStrategyAttackFactor[StrategyLevel(pTroopA->m_dwLevelCopy)];
  const float fDefence = kStrategyDefenceFactor[StrategyLevel(pTroopB->m_dwLevelCopy)];

  const CBattleState* pState = GetBattleState();
  const uint32_t dwSideA = pTroopA->m_dwSide;
  const uint32_t dwSideB = pTroopB->m_dwSide;
  // Widened to signed 64 bits, since the difference of two unsigned strengths would wrap when the
  // attacker's side is weaker. A side out of range counts as strength 0.
  const int64_t nStrengthA = dwSideA < kSideCount ? int64_t{pState->m_Side[dwSideA].m_dwStrength} : 0;
  const int64_t nStrengthB = dwSideB < kSideCount ? int64_t{pState->m_Side[dwSideB].m_dwStrength} : 0;
  const float fMorale = StrategyMorale(nStrengthA - nStrengthB);

  float fKindB = 5.0f;
  if (const S_UNIT_TYPE* pType = StrategyType(pB->m_dwUnitType); pType != nullptr) {
    // This test comes first, so a type numbered up to 331 keeps the factor 1 even if its kind is
    // the heavy one. Types that match neither test, or have no data, keep 5.
    if (pType->m_nWord[S_UNIT_TYPE::kWordType] <= kStrategyLastNamed) {
      fKindB = 1.0f;
    } else if (pType->m_nWord[S_UNIT_TYPE::kWordKind] == kStrategyHeavyKind) {
      fKindB = 2.0f;
    }
  }
  // The level and morale factors together are capped before the rest.
  const float fFactor = std::min(StrategyMul(StrategyMul(fDefence, fAttack), fMorale), 32.0f);
  // With a base of 20, soldiers and leader at 1.0 each, both troops at level 2, equal sides and a
  // target factor of 5, this gives 2.5 * 2 * 1 * 5 = 25. At the extremes 4 * 8 * 5 = 160 would be
  // cut to 32.
  float fResult = StrategyMul(fBase, 0.125f);
  fResult = StrategyMul(fResult, StrategyAdd(fSoldiers, fLead));
  fResult = StrategyMul(fResult, fFactor);
  fResult = StrategyMul(fResult, fKindB);
  return static_cast<int32_t>(fResult);
}

void ApplyStrategicDamage(uint32_t dwA, uint32_t dwB, int32_t nDamage) {
  S_UNIT* pB = FindBattleUnit(dwB);
  if (pB == nullptr) return;
  const S_JOB_DATA* pJob = StrategyJob(*pB);
  // The pool size g sets how damage divides between leader and soldiers, at 1000 to g. With g =
  // 3000, damage of 100 puts 25 on the leader and 75 on the pool. A leader that is not abstract
  // takes nothing, and his share is not passed on to the pool.
  const double g = pJob != nullptr ? std::max(pJob->m_nValue1, 0) : 0;
  const float fShare = StrategyAbstract(*pB, 0) ? static_cast<float>(1000.0 / (g + 1000.0)) : 0.0f;
  const float fPoolShare = static_cast<float>(g / (g + 1000.0));
  const float fDamage = static_cast<float>(nDamage);
  // Both numbers are drawn whatever the unit has left, so the generator moves on by two per hit.
  // Adding 0.0 to 0.9 before the cut to whole numbers lets fractions count on average: a loss of
  // 2.5 becomes 3 in five of ten draws and 2 in the others.
  const uint32_t r1 = DrawRandom() % 10;
  const uint32_t r2 = DrawRandom() % 10;
  const int64_t nLossA = static_cast<int64_t>(StrategyAdd(StrategyMul(fDamage, fShare), static_cast<float>(r1) / 10.0f));
  const int64_t nLossB = static_cast<int64_t>(StrategyAdd(StrategyMul(fDamage, fPoolShare), static_cast<float>(r2) / 10.0f));

  // Skipped for a value already at 0, since the defeat check would otherwise count the same
  // leader's fall again.
  if (pB->m_dwStrength > 0) {
    const int64_t nValue = pB->m_dwStrength;
    int64_t nNew = nValue;
    // With the flag set, the value stops at 666, and one already at or below 666 stays as it is.
    // The flag is tested before the kind, so a flagged unit of the unhurt kind can still drop to
    // the floor.
    if ((pB->m_byFlags & kStrategyValueFloorFlag) != 0) {
      if (nValue > kStrategyFloorValue) nNew = std::max<int64_t>(nValue - nLossA, kStrategyFloorValue);
    } else if (StrategyTypeKind(pB->m_dwUnitType) != kStrategyUnhurtKind) {
      nNew = std::max<int64_t>(nValue - nLossA, 0);
    }
    pB->m_dwStrength = static_cast<uint32_t>(std::min<int64_t>(nNew, kStrategyFullValue));
    CheckUnitValueDefeat(dwB, dwA);
  }
  if (pB->m_dwWord17 > 0) {
    // The pool has to be lowered first, because ApplySoldierLoss reads it to see how far the unit
    // is below full.
    pB->m_dwWord13 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{pB->m_dwWord13} - nLossB, 0, pB->m_dwWord14));
    ApplySoldierLoss(dwB, static_cast<int32_t>(std::clamp<int64_t>(nLossB, INT32_MIN, INT32_MAX)));
  }
}

// Does nothing while value remains, so it may follow every loss. At 0 it takes one from the unit's
// count and frees slot 0 before the defeat is marked, and the retirement test comes last so that
// it sees the lowered count.
void CheckUnitValueDefeat(uint32_t dwUnit, uint32_t dwBy) {
  S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr || pUnit->m_dwStrength > 0) return;
  pUnit->m_dwWord8 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{pUnit->m_dwWord8} - 1, 0, pUnit->m_dwWord7));
  StrategyClearSlot(pUnit, 0);
  MarkUnitDefeated(dwUnit, dwBy, false);
  RetireUnitIfEmpty(dwUnit);
}

// Turns a pool that has already been lowered into dead soldiers. With a form count of 11 and a
// pool size of 1000, each soldier stands for 100. Ten soldiers with 750 left after a loss of 250
// are 250 short, so 250 / 100 = 2 of them die.
void ApplySoldierLoss(uint32_t dwUnit, int32_t nLoss) {
  S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return;
  const S_JOB_DATA* pJob = StrategyJob(*pUnit);
  if (pJob == nullptr) return;
  const int64_t f = pJob->m_nFormCount;
  const int64_t g = std::max(pJob->m_nValue1, 0);
  const int64_t n = pUnit->m_dwWord17;
  // A job without soldier slots or pool, or a unit without abstract soldiers, loses
  // none: the per-soldier pool divides the loss.
  if (f <= 1 || n == 0) return;
  const int64_t nPer = g / (f - 1);
  if (nPer == 0) return;
  const int64_t m = pUnit->m_dwWord13;
  const int64_t nDeficit = nPer * n - m;
  // While the shortfall is below one soldier's share nobody dies, however many small hits made it
  // up.
  if (nDeficit < nPer) return;

  int64_t k = std::max<int64_t>(nLoss, 0) / nPer;
  // An empty pool kills all remaining soldiers, even when the last hit alone was worth fewer.
  if (m == 0) k = std::max(k, n);
  // Wear from small hits must cost a soldier in the end. The limit is (60 - n) percent of a share,
  // at least 2 percent: ten soldiers with shares of 100 lose at least one once the average
  // shortfall passes 50. A smaller group therefore bears more wear per head.
  const double dWorn = static_cast<double>(std::max<int64_t>(60 - n, 2)) / 100.0 * static_cast<double>(nPer);
  if (static_cast<double>(nDeficit) / static_cast<double>(n) > dWorn) k = std::max<int64_t>(k, 1);
  k = std::min(k, n);

  pUnit->m_dwWord8 = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{pUnit->m_dwWord8} - k, 0, pUnit->m_dwWord7));
  // The counts are set from k first and the masks are then cleared to match, in two passes: the
  // second takes the kills that the random first one left over.
  pUnit->m_dwWord17 = static_cast<uint32_t>(std::min<int64_t>(n - k, kStrategyMaxRespawned));
  const uint32_t dwRest = KillAbstractFightersByChance(dwUnit, static_cast<uint32_t>(k));
  if (dwRest > 0) KillAbstractFightersEvenly(dwUnit, dwRest);
  if (k > 0) RetireUnitIfEmpty(dwUnit);
}

// Walks from the last slot down to 1, leaving the leader alone, and returns the kills still owed.
// The chance is 5 percent for each kill left: with 3 owed a slot falls at 15 percent, and after
// the first death the next at 10. With no kills owed it clears nothing but still draws once per
// abstract slot.
uint32_t KillAbstractFightersByChance(uint32_t dwUnit, uint32_t dwKills) {
  S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr) return dwKills;
  const uint32_t dwCapacity = StrategyCapacity(*pUnit);
  // Also keeps a capacity of 0 from wrapping round in the loop's unsigned start value.
  if (dwCapacity <= 1) return dwKills;
  int64_t nChance = int64_t{5} * dwKills;
  for (uint32_t i = dwCapacity - 1; i >= 1; --i) {
    if (!StrategyAbstract(*pUnit, i)) continue;
    if (static_cast<int64_t>(DrawRandom() % 100) < nChance) {
      StrategyClearSlot(pUnit, i);
      --dwKills;
      nChance -= 5;
      if (dwKills == 0) break;
    }
  }
  return dwKills;
}

// Clears exactly the asked number of abstract soldiers, or all of them if there are fewer, and
// returns what is left over. Each slot falls with the chance of kills left over candidates left:
// for 2 kills among 5 soldiers the first slot has 2 in 5.
uint32_t KillAbstractFightersEvenly(uint32_t dwUnit, uint32_t dwKills) {
  S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pUnit == nullptr || dwKills == 0) return dwKills;
  const uint32_t dwCapacity = StrategyCapacity(*pUnit);
  uint32_t e = 0;
  for (uint32_t i = 1; i < dwCapacity; ++i) e += StrategyAbstract(*pUnit, i) ? 1u : 0u;
  for (uint32_t i = 1; i < dwCapacity; ++i) {
    if (!StrategyAbstract(*pUnit, i)) continue;
    // Once the candidates left are no more than the kills, the draw is below dwKills for certain,
    // which is what makes the total exact. The last candidate needs no draw.
    const uint32_t dwDraw = e >= 2 ? DrawRandom() % e : 0u;
    if (dwDraw < dwKills) {
      StrategyClearSlot(pUnit, i);
      if (--dwKills == 0) return 0;
    }
    // Counts down for each candidate looked at, cleared or not; otherwise later slots would be
    // picked too rarely.
    --e;
  }
  return dwKills;
}

bool UnitStrategyType2(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  if (pRecord == nullptr) return false;
  const int32_t nHandle = pRecord->m_nActionSlot[1];
  // The handle is used once, whether the strike lands or not.
  pRecord->m_nActionSlot[1] = kNoGateHandle;
  if (!StrategyActive(pRecord) || nHandle == kNoGateHandle) return false;
  // A handle naming no base row or no gate strikes nothing.
  if (nHandle < 0) return false;
  // The handle packs the base row times 256 plus the gate number, so 515 means base 2, gate 3.
  const uint32_t dwBase = static_cast<uint32_t>(nHandle) / 256;
  const uint32_t dwGate = static_cast<uint32_t>(nHandle) % 256;
  if (dwBase >= world.baseAi.size() || dwGate >= kBaseGateCount) return false;
  const S_BASE_GATE_AI& gate = world.baseAi[dwBase].m_Gate[dwGate];
  // A gate that is not idle and closed takes no damage, yet the action still counts as done.
  if (IsBaseGateIdleClosed(gate)) DamageBaseGate(gate, GetGateDamage(dwUnit));
  return true;
}

// Two points per abstract fighter, leader included, up to ten fighters: 4 give 8, and 10 or more
// give 20.
int32_t GetGateDamage(uint32_t dwUnit) {
  return static_cast<int32_t>(2 * std::min(GetAbstractStrength(dwUnit), kStrategyGateHits));
}

bool UnitStrategyType3(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  const S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  if (!StrategyActive(pRecord) || pRecord->m_pTroopAi == nullptr) return false;
  const S_TROOP_AI& troopAi = *pRecord->m_pTroopAi;
  // The troop must be in its gate-work state with a real base number, as that number picks the row
  // where the worker is booked.
  if (troopAi.m_dwMoveState != kStrategyGateWorkState || troopAi.m_byMoveSpot >= kAiNoBase) return false;
  StationFighterAtGate(world, dwUnit);
  return true;
}

void StationFighterAtGate(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  const S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pRecord == nullptr || pUnit == nullptr || pRecord->m_pTroopAi == nullptr) return;
  const uint32_t dwSlot = StrategyPickSlot(*pUnit);
  // One slot is drawn per turn. If it is not abstract the turn passes without work, so units with
  // few abstract fighters book more slowly.
  if (!StrategyAbstract(*pUnit, dwSlot)) return;
  const uint32_t dwBase = pRecord->m_pTroopAi->m_byMoveSpot;
  if (dwBase >= world.baseAi.size()) return;
  S_BASE_AI* pRow = &world.baseAi[dwBase];
  // A claim the fighter already holds is renewed; a new one is made only when there is none, so
  // that one fighter does not hold two.
  if (RefreshGateWorker(pRow, dwUnit, dwSlot, kAbstractWorkerOfficer) == kNoGateClaim) {
    ClaimGateWorker(pRow, dwUnit, dwSlot, kAbstractWorkerOfficer);
  }
}

bool UnitStrategyType4(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  const S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  if (!StrategyActive(pRecord) || pRecord->m_pTroopAi == nullptr) return false;
  if (pRecord->m_pTroopAi->m_dwMoveState != kStrategyPostWorkState || pRecord->m_bySidePlan >= kAiNoSide) return false;
  StationFighterAtSidePost(world, dwUnit);
  return true;
}

// Books one randomly drawn fighter, and the class of its slot's unit type decides the kind of
// work. Fighters of other classes are left alone.
void StationFighterAtSidePost(const S_UNIT_STRATEGY_WORLD& world, uint32_t dwUnit) {
  const S_UNIT_AI* pRecord = StrategyUnitAi(world, dwUnit);
  const S_UNIT* pUnit = FindBattleUnit(dwUnit);
  if (pRecord == nullptr || pUnit == nullptr) return;
  const uint32_t dwSlot = StrategyPickSlot(*pUnit);
  if (!StrategyAbstract(*pUnit, dwSlot)) return;
  if (pRecord->m_bySidePlan >= world.sideAi.size()) return;
  S_SIDE_AI* pSide = &world.sideAi[pRecord->m_bySidePlan];
  const S_UNIT_TYPE* pType = StrategyType(StrategySlotType(*pUnit, dwSlot));
  if (pType == nullptr) return;
  const int32_t nClass = pType->m_nWord[S_UNIT_TYPE::kWordVariant];
  if (nClass == kStrategyPostClass) {
    // A worker who already has an open post stays there instead of joining a second.
    if (FindOpenPostOfWorker(pSide, dwUnit, dwSlot, kAbstractWorkerOfficer) == kNoSidePost) {
      JoinSidePost(pSide, dwUnit, dwSlot, kAbstractWorkerOfficer);
    }
  } else if (nClass == kStrategyCrewClass) {
    // A crew fighter moves on over several turns: it first joins a closed kind-3 slot, on a later
    // turn it goes from there to a kind-5 assignment, and from then on it only renews the
    // countdown.
    const int32_t nCrew = FindKind5PostOfWorker(pSide, dwUnit, dwSlot, kAbstractWorkerOfficer);
    if (nCrew != kNoSidePost) {
      // A crew member at hand keeps the crew's fire countdown running from the start.
      if (S_SIDE_POST post = GetSideAiSlotByHandle(pSide, nCrew); post.pAssignment != nullptr) {
        post.pAssignment->m_byFireCountdown = kKind5FireDelay;
      }
      return;
    }
    const int32_t nClosed = FindClosedKind3PostOfWorker(pSide, dwUnit, dwSlot, kAbstractWorkerOfficer);
    if (nClosed == kNoSidePost) {
      JoinClosedKind3Slot(pSide, dwUnit, dwSlot, kAbstractWorkerOfficer);
    } else if (JoinKind5Assignment(pSide, dwUnit, dwSlot, kAbstractWorkerOfficer) != kNoSidePost) {
      // The kind-3 slot is given up only after the kind-5 assignment has accepted the fighter; if
      // that fails, the fighter keeps its slot and can try again on a later turn.
      if (S_SIDE_POST post = GetSideAiSlotByHandle(pSide, nClosed); post.pSlot != nullptr) ReleaseKind3Slot(post.pSlot);
    }
  }
}
