/*
 * Decides when a troop speaks up in battle and hands the call to a replaceable table of post
 * functions. TroopEncounterStep covers meetings with a player's troop: the first meeting, then a
 * flank call for hostile troops or an ally call for the rest. TroopCallStep sends a player's own
 * troop to the support call and other troops of a player's side to the alert call. Flags, timers
 * and words in the troop record remember what was said, and they are written even when the call
 * gate keeps the post from being made, so a held-back call is used up and not delayed.
 */
#include "ai/orders/troop_call_steps.h"

#include <algorithm>
#include <cfloat>
#include <span>

#include "app/core/game_random.h"
#include "ai/rules/battle_announcements.h"
#include "ai/troop/troop_calls.h"
#include "ai/troop/troop_think.h"
#include "ai/unit/troop_at_hand.h"
#include "ai/world/ai_records.h"
#include "ai/world/world_tables.h"
#include "battle/core/area_grid.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/events/event_manager.h"
#include "battle/records/index_list.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"
#include "battle/troops/side_troop_queries.h"

namespace {

constexpr uint16_t kCallFlagsOutOfPlay = 0x7;
constexpr uint16_t kCallFlagsQuiet = 0xf;  // out of play or withdraw-marked
constexpr uint16_t kCallFlagAllyCall = 1u << 8;
constexpr uint16_t kCallFlagMet = 1u << 9;
constexpr uint16_t kCallFlags2Scenario = 1u << 0;
constexpr uint16_t kCallFlags2Player = 1u << 3;

constexpr uint32_t kCallNamedPersonLimit = 331;
constexpr uint32_t kCallMarchState = 4;
constexpr uint32_t kCallFlankTactic = 3;
constexpr uint32_t kCallFlankTimer = 3;  // the fourth modifier timer (-1)
constexpr uint32_t kCallFlankTimerLength = 60;
constexpr float kCallFlankFar = 5000.0f;
constexpr float kCallNear = 2000.0f;
constexpr float kCallOwnSideReach = 4000.0f;
constexpr float kCallFlankArc = 0.5235988f;      // pi/6
constexpr float kCallFlankWideArc = 1.0471976f;  // pi/3
constexpr uint32_t kCallCompanionLevel = 2;

constexpr int64_t kCallSupportGap = 300;
constexpr int32_t kCallSupportLevelLimit = 10;
constexpr int32_t kCallSupportKoLimit = 500;
constexpr int32_t kCallSupportTypesLimit = 8;
constexpr float kCallSupportRatio = 0.5f;
constexpr int32_t kCallRankFloor = 2;

constexpr int64_t kCallAlertGap = 120;
constexpr float kCallRatioFallen = 0.25f;
constexpr float kCallRatioHurt = 0.5f;
constexpr float kCallRatioEven = 0.75f;
constexpr uint32_t kCallStrengthMargin = 80;
constexpr float kCallPlayerNear = 3000.0f;

constexpr uint32_t kCallListCapacity = 36;
constexpr uint32_t kCallRankWord = 1;

// ---- the default posts ---------------------------------------------------------------

void CallPostEncounter(const S_TROOP_THINK_WORLD& world, uint32_t dwTroop, uint32_t dwPlayer) {
  if (world.m_pTroopAi == nullptr || world.m_pSideEvent == nullptr) return;
  const uint32_t dwTarget =
      world.m_pUnitAi != nullptr
          ? GetLeaderTargetTroop(std::span<const S_UNIT_AI, kUnitCount>(world.m_pUnitAi, kUnitCount), dwTroop)
          : kAiNoTroop;
  // The world's arrays are the full 80 troop and 3 side-event records.
  AnnounceEncounter(*reinterpret_cast<const S_TROOP_AI(*)[kTroopCount]>(world.m_pTroopAi),
                    *reinterpret_cast<const S_SIDE_EVENT(*)[kSideCount]>(world.m_pSideEvent), dwTroop, dwPlayer,
                    dwTarget);
}
void CallPostAllyLine(uint32_t dwTroop, uint32_t dwPlayer) { AnnounceEncounterLine1(dwTroop, dwPlayer); }
void CallPostGaugeLine(uint32_t dwTroop, uint32_t dwPlayer) { AnnounceEncounterLine2(dwTroop, dwPlayer); }
void CallPostGreeting(uint32_t dwPlayer, uint32_t dwTroop, uint32_t dwCompanion) {
  AnnounceGreeting(dwPlayer, dwTroop, dwCompanion);
}
void CallPostAlert(uint32_t dwTroop, uint32_t dwLevel) { TroopAlertCall(dwTroop, dwLevel); }
void CallPostSupport(uint32_t dwTroop) { PlayerTroopCall(dwTroop); }
// Without an event manager nothing can be shown: as good as busy.
bool CallIsEventBusy() {
  const CEventManager* pManager = GetEventManager();
  return pManager == nullptr || pManager->IsBusy();
}

constexpr S_TROOP_CALL_POSTS kCallDefaultPosts{CallPostEncounter, CallPostAllyLine, CallPostGaugeLine, CallPostGreeting,
                                               CallPostAlert,     CallPostSupport,  CallIsEventBusy};
// Not null at any time, since SetTroopCallPosts puts the defaults back for null. Single entries
// may be null, so each is tested before its call; a null busy test counts as not busy.
const S_TROOP_CALL_POSTS* g_pCallPosts = &kCallDefaultPosts;

// ---- helpers -----------------------------------------------------------------------------

int64_t CallNow() { return GetBattleTimeSeconds(); }

// Capped so that loops over the players stay below kMaxPlayers, which the steps also use as the
// value for "no player found".
uint32_t CallPlayerCount() {
  const uint32_t dwCount = GetPlayerInfo().m_dwPlayerCount;
  return dwCount < kMaxPlayers ? dwCount : kMaxPlayers;
}

// Gives kSideCount for a player without a valid side. CallSideHostile answers false for that
// value, so such a player counts as hostile to nobody.
uint32_t CallPlayerSide(uint32_t dwPlayer) {
  const int32_t nSide = GetPlayerInfo().m_Player[dwPlayer].m_nSide;
  return nSide >= 0 && nSide < static_cast<int32_t>(kSideCount) ? static_cast<uint32_t>(nSide) : kSideCount;
}

// The player's troop record; null for none.
S_TROOP* CallPlayerTroop(uint32_t dwPlayer) {
  CBattleState* pState = GetBattleState();
  const int32_t nTroop = GetPlayerInfo().m_Player[dwPlayer].m_nTroop;
  if (pState == nullptr || nTroop < 0 || nTroop >= static_cast<int32_t>(kTroopCount)) return nullptr;
  return &pState->m_Troop[nTroop];
}

bool CallSideHostile(uint32_t dwSide, uint32_t dwOther) {
  const CBattleState* pState = GetBattleState();
  // Only the mask of dwSide is read, so the order of the arguments matters. The shift binds before
  // the mask: with a hostile mask of 4, side 2 is hostile and sides 0 and 1 are not.
  return pState != nullptr && dwSide < kSideCount && dwOther < kSideCount &&
         (pState->m_Side[dwSide].m_dwHostileMask >> dwOther & 1u) != 0;
}

// The leader's value / 1000; a troop whose leader slot names no member counts as
// unhurt, so it raises no call.
float CallLeaderRatio(const S_TROOP& troop) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwLeader = GetTroopMemberUnit(troop, troop.m_dwLeaderPosition);
  if (pState == nullptr || dwLeader >= kUnitCount) return 1.0f;
  return static_cast<float>(pState->m_Unit[dwLeader].m_dwStrength) / 1000.0f;
}

int32_t CallUnitTypeRank(uint32_t dwUnitType) {
  const S_UNIT_TYPE* pType = GetUnitTypeData(dwUnitType);
  return pType != nullptr ? pType->m_nWord[kCallRankWord] : 0;
}

// A call is held back while the speaker's AI holds its calls or marches.
bool CallGateOpen(const S_TROOP_AI& record) {
  // Callers write their flag or timer first and test this gate only around the post itself.
  return (record.m_dwFlags & kTroopAiCallBit) == 0 && record.m_dwMoveState != kCallMarchState;
}

// The list is attached to the array in the same object, so use it in place as a local and do not
// copy it.
struct S_CALL_LIST {
  uint8_t m_abyStorage[kCallListCapacity];
  S_INDEX_LIST8 m_List;
  S_CALL_LIST() { m_List.Attach(m_abyStorage, kCallListCapacity); }
};

// The flank call: this hostile troop far from its anchor, alone of its side, meets a
// player's troop it targets head on, with a named officer of the player's side at hand.
void CallFlankStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop, const S_TROOP_AI& record, uint32_t dwSide0) {
  // The order must be the flank tactic, and the loop below accepts only the player whose troop is
  // the target of that order.
  if ((record.m_dwFlags & kTroopAiPlayerDuel) == 0 || record.m_dwTacticalOrder != kCallFlankTactic) return;
  // A running timer blocks the call; it is started below once a companion has been found.
  if (troop.m_Gauge[kCallFlankTimer].m_dwValue != 0) return;
  if (GetGroundDistance(troop.m_vPos, troop.m_vGoal) < kCallFlankFar) return;
  const float h0 = GetHeadingBetween(troop.m_vPos, troop.m_vGoal);
  uint32_t dwPlayer = kMaxPlayers;
  for (uint32_t i = 0; i < CallPlayerCount() && dwPlayer == kMaxPlayers; ++i) {
    const S_TROOP* pT = CallPlayerTroop(i);
    if (pT == nullptr || pT->m_dwIndex != record.m_dwTacticalTroop) continue;
    if (GetGroundDistance(pT->m_vPos, pT->m_vGoal) < kCallFlankFar) continue;
    if (GetGroundDistance(troop.m_vPos, pT->m_vPos) > kCallNear) continue;
    const float h1 = GetHeadingBetween(pT->m_vPos, pT->m_vGoal);
    const float h2 = GetHeadingBetween(pT->m_vPos, troop.m_vPos);
    // Plain signed differences: a large negative one passes.
    if (h0 - h1 <= kCallFlankArc && h2 - h1 <= kCallFlankWideArc) dwPlayer = i;
  }
  if (dwPlayer == kMaxPlayers) return;

  S_CALL_LIST own;
  CollectSideTroopsNear(troop.m_dwSide, troop.m_vPos, kCallOwnSideReach, &own.m_List, kSideListTroops);
  // The search is centred on the troop itself, so a single hit stands for the troop alone; a
  // second troop of its side within 4000 ends the step.
  if (own.m_List.m_dwCount != 1) return;

  // Cannot be null here: the loop above sets dwPlayer only for a player whose troop record was
  // found. The battle state below was likewise checked by TroopEncounterStep.
  const S_TROOP* pPlayerTroop = CallPlayerTroop(dwPlayer);
  S_CALL_LIST near;
  CollectSideTroopsNear(dwSide0, troop.m_vPos, kCallNear, &near.m_List, kSideListTroops);
  const CBattleState* pState = GetBattleState();
  for (uint32_t n = 0; n < near.m_List.m_dwCount; ++n) {
    const uint32_t c = near.m_List.m_pElement[n];
    if (c >= kTroopCount) continue;
    const S_TROOP& companion = pState->m_Troop[c];
    if ((companion.m_wFlags2 & kCallFlags2Player) != 0 || !IsTroopTypeNamedOfficer(companion)) continue;
    if (companion.m_dwLevelCopy < kCallCompanionLevel) continue;
    if (!IsFriendlyTroopAtHand(world.m_pTroopAi[c], pPlayerTroop->m_dwIndex)) continue;
    S_BOUNDED_VALUE& timer = troop.m_Gauge[kCallFlankTimer];
    // The length is cut to the gauge's own maximum: with a maximum of 40 the timer starts at 40,
    // not 60. It starts before the gate is tested, and that gate belongs to the companion, who is
    // also the one named in the greeting. The first companion that qualifies ends the search even
    // if its gate is closed.
    timer.m_dwValue = std::min(timer.m_dwMax, kCallFlankTimerLength);
    if (CallGateOpen(world.m_pTroopAi[c]) && g_pCallPosts->m_pfnGreeting != nullptr) {
      g_pCallPosts->m_pfnGreeting(dwPlayer, troop.m_dwIndex, c);
    }
    return;
  }
}

// The ally call: a troop of a side friendly to the players, in contact and with a call
// made, joins a player's troop on the move close by.
void CallAllyStep(S_TROOP& troop, const S_TROOP_AI& record) {
  if ((troop.m_wFlags & kCallFlagAllyCall) != 0 || (record.m_dwFlags & kTroopAiInContact) == 0) return;
  // This word holds the level that TroopAlertCallStep last stored. The ally call needs it to be
  // set, while the gauge answer in TroopEncounterStep needs it to be 0, so one value of the word
  // cannot lead to both.
  if (troop.m_dwWord31 == 0) return;
  for (uint32_t i = 0; i < CallPlayerCount(); ++i) {
    const S_TROOP* pT = CallPlayerTroop(i);
    if (pT == nullptr || IsTroopRestTimeOver(*pT)) continue;
    if (GetGroundDistance(troop.m_vPos, pT->m_vPos) > kCallNear) continue;
    if (!IsFriendlyTroopAtHand(record, pT->m_dwIndex)) continue;
    // The flag is set at the first player who fits, so later steps leave at the top and the call
    // is made once while the flag stands.
    troop.m_wFlags |= kCallFlagAllyCall;
    if (CallGateOpen(record) && g_pCallPosts->m_pfnAllyLine != nullptr) g_pCallPosts->m_pfnAllyLine(troop.m_dwIndex, i);
    return;
  }
}

}  // namespace

const S_TROOP_CALL_POSTS& GetDefaultTroopCallPosts() { return kCallDefaultPosts; }

void SetTroopCallPosts(const S_TROOP_CALL_POSTS* pPosts) {
  // Only the pointer is kept, so the caller's table must outlive its use here.
  g_pCallPosts = pPosts != nullptr ? pPosts : &kCallDefaultPosts;
}

void TroopEncounterStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop) {
  if ((troop.m_wFlags & kCallFlagsQuiet) != 0 || (troop.m_wFlags2 & kCallFlags2Player) != 0) return;
  // A type word of exactly 331 still passes.
  if ((troop.m_wFlags2 & kCallFlags2Scenario) == 0 || troop.m_dwTypeWord > kCallNamedPersonLimit) return;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || world.m_pTroopAi == nullptr || troop.m_dwIndex >= kTroopCount) return;
  if (troop.m_dwSide >= kSideCount || CallPlayerCount() == 0) return;
  const S_TROOP_AI& record = world.m_pTroopAi[troop.m_dwIndex];
  const uint32_t dwSide0 = CallPlayerSide(0);
  // Hostility is judged against the side of player 0 alone, and the answer then holds for every
  // player in the loop below.
  const bool bHostile = CallSideHostile(troop.m_dwSide, dwSide0);

  // The first meeting.
  if ((troop.m_wFlags & kCallFlagMet) == 0) {
    for (uint32_t i = 0; i < CallPlayerCount(); ++i) {
      const S_TROOP* pT = CallPlayerTroop(i);
      if (pT == nullptr) continue;
      if (bHostile) {
        if (!IsHostileTroopAtHand(record, pT->m_dwIndex)) continue;
        troop.m_wFlags |= kCallFlagMet;
        if (CallGateOpen(record) && g_pCallPosts->m_pfnEncounter != nullptr) {
          g_pCallPosts->m_pfnEncounter(world, troop.m_dwIndex, i);
        }
        return;
      }
      // Leaves the loop but not the function, so a troop with a stored alert level goes on to
      // CallAllyStep.
      if (troop.m_dwWord31 != 0) break;
      // A friendly officer answers a full chain gauge; the chain starts over.
      S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[i];
      // The gauge must stand exactly at its maximum. Both gauges are then cleared even if the line
      // is held back, so a second officer cannot answer the same full chain.
      if (player.m_nGaugeA != player.m_nGaugeAMax || !IsFriendlyTroopAtHand(record, pT->m_dwIndex)) continue;
      troop.m_wFlags |= kCallFlagMet;
      player.m_nGaugeA = 0;
      player.m_nGaugeB = 0;
      if (CallGateOpen(record) && g_pCallPosts->m_pfnGaugeLine != nullptr) {
        g_pCallPosts->m_pfnGaugeLine(troop.m_dwIndex, i);
      }
      return;
    }
  }

  if (bHostile) {
    CallFlankStep(world, troop, record, dwSide0);
  } else {
    CallAllyStep(troop, record);
  }
}

void TroopCallStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop) {
  if ((troop.m_wFlags2 & kCallFlags2Scenario) == 0) return;
  if ((troop.m_wFlags2 & kCallFlags2Player) != 0) {
    PlayerTroopCallStep(world, troop);
    return;
  }
  for (uint32_t i = 0; i < CallPlayerCount(); ++i) {
    if (troop.m_dwSide < kSideCount && troop.m_dwSide == CallPlayerSide(i)) {
      TroopAlertCallStep(world, troop);
      return;
    }
  }
}

void PlayerTroopCallStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop) {
  const int64_t nNow = CallNow();
  // m_nWord32 is the battle second of the last call: after a call at 400 the next can come at 700,
  // and a stored 0 keeps the first 300 seconds silent. The sum is made in 64 bits so that it
  // cannot overflow. TroopAlertCallStep uses the same word, but TroopCallStep sends a troop to one
  // step or the other by its player bit.
  if (nNow < int64_t{troop.m_nWord32} + kCallSupportGap) return;
  uint32_t dwPlayer = kMaxPlayers;
  for (uint32_t i = 0; i < CallPlayerCount() && dwPlayer == kMaxPlayers; ++i) {
    if (GetPlayerInfo().m_Player[i].m_nTroop == static_cast<int32_t>(troop.m_dwIndex)) dwPlayer = i;
  }
  if (dwPlayer == kMaxPlayers) return;
  const S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  const uint32_t dwSide = CallPlayerSide(dwPlayer);
  // The home side is tested for a negative value before the cast to unsigned. Passing this line
  // also proves dwSide valid, which the walk over the side's members below relies on.
  if (player.m_nHomeSide < 0 || !CallSideHostile(dwSide, static_cast<uint32_t>(player.m_nHomeSide))) return;
  // A seasoned player (level, KOs, officers beaten) is offered no help.
  if (player.m_pFlowPlayer == nullptr ||
      player.m_pFlowPlayer->m_dwLevel >= static_cast<uint32_t>(kCallSupportLevelLimit)) {
    return;
  }
  if (player.m_nKoCount >= kCallSupportKoLimit || player.m_nDefeatedCount >= kCallSupportTypesLimit) return;
  // A leader strength of 500 gives 0.5 and still asks for help; 501 does not.
  if (CallLeaderRatio(troop) > kCallSupportRatio) return;

  S_HIGHER_RANK_PICK pick;
  pick.m_nPlayerRank = player.m_nUnitType >= 0 ? CallUnitTypeRank(static_cast<uint32_t>(player.m_nUnitType)) : 0;
  ForEachSideMember(dwSide, PickHigherRankTroop, &pick, kSideListTroops);
  // With nobody chosen the step leaves without touching m_nWord32, so the search is repeated at
  // the next step and not after another 300 seconds.
  if (pick.m_dwChosen >= kTroopCount) return;
  // A troop without an AI record counts as having an open gate.
  const bool bOpen = world.m_pTroopAi == nullptr || troop.m_dwIndex >= kTroopCount ||
                     CallGateOpen(world.m_pTroopAi[troop.m_dwIndex]);
  if (bOpen && g_pCallPosts->m_pfnSupport != nullptr) g_pCallPosts->m_pfnSupport(pick.m_dwChosen);
  troop.m_nWord32 = static_cast<int32_t>(nNow);
}

// Visitor for ForEachSideMember that keeps the best score so far in the pick. The score is the
// rank plus a random fraction: rank 3 with a draw of 32768 scores 3.5. As long as draws stay below
// 65536 the fraction is under 1, so a higher rank wins and chance decides only between equal
// ranks.
void PickHigherRankTroop(S_TROOP* pTroop, void* pPick) {
  if (pTroop == nullptr || pPick == nullptr) return;
  S_HIGHER_RANK_PICK& pick = *static_cast<S_HIGHER_RANK_PICK*>(pPick);
  const int32_t nRank = CallUnitTypeRank(pTroop->m_dwUnitType);
  // Tested before the draw, so troops of too low a rank take nothing from the random generator;
  // swapping the two would shift every later draw.
  if (nRank < kCallRankFloor || nRank <= pick.m_nPlayerRank) return;
  const float fScore = static_cast<float>(DrawRandom()) / 65536.0f + static_cast<float>(nRank);
  if (fScore <= pick.m_fBest) return;
  pick.m_fBest = fScore;
  pick.m_dwChosen = pTroop->m_dwIndex;
}

void TroopAlertCallStep(const S_TROOP_THINK_WORLD& world, S_TROOP& troop) {
  if ((troop.m_wFlags & kCallFlagsOutOfPlay) != 0) return;
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || troop.m_dwIndex >= kTroopCount || troop.m_dwSide >= kSideCount) return;
  const int64_t nNow = CallNow();
  // Both names are references into the troop record. The opposing value is consumed: each exit
  // from here on sets it to 0, so what it held counts for one step only.
  uint32_t& dwOpposing = troop.m_dwWord24;
  uint32_t& dwLastLevel = troop.m_dwWord31;
  if (nNow < int64_t{troop.m_nWord32} + kCallAlertGap) {
    dwOpposing = 0;
    return;
  }

  const float fRatio = CallLeaderRatio(troop);
  const uint32_t L = troop.m_dwLevelCopy;
  const uint32_t O = dwOpposing;
  uint32_t dwLevel = 0;
  // The worse the leader's state and the odds, the higher the level. With own level 3 and opposing
  // value 4, a ratio of 0.4 gives 3 and a ratio of 0.8 gives 2; with an opposing value of 3, a
  // ratio of 0.4 gives 2. At 0.25 or less the level is 3 whatever the opposing value.
  if (fRatio <= kCallRatioFallen) {
    dwLevel = 3;
  } else if (fRatio <= kCallRatioHurt) {
    dwLevel = L + 1 <= O ? 3 : 2;
  } else if (L + 1 <= O) {
    dwLevel = 2;
  } else if (L == O && fRatio <= kCallRatioEven && world.m_pUnitAi != nullptr) {
    // An even match against a stronger side whose leader is better off.
    const uint32_t g =
        GetLeaderTargetTroop(std::span<const S_UNIT_AI, kUnitCount>(world.m_pUnitAi, kUnitCount), troop.m_dwIndex);
    if (g < kTroopCount) {
      const S_TROOP& other = pState->m_Troop[g];
      const uint32_t dwOwnStrength = pState->m_Side[troop.m_dwSide].m_dwStrength;
      // With an own side strength of 300 the other side needs at least 380. The ratio here lies
      // above 0.5 and at most 0.75, as the earlier branches took the lower ones.
      if (other.m_dwSide < kSideCount &&
          dwOwnStrength + kCallStrengthMargin <= pState->m_Side[other.m_dwSide].m_dwStrength &&
          CallLeaderRatio(other) > fRatio) {
        dwLevel = 1;
      }
    }
  }
  if (dwLevel == 0) {
    dwLastLevel = 0;
    dwOpposing = 0;
    return;
  }
  const float fPlayer = GetNearestPlayerDistance(GetPlayerInfo(), troop.m_vPos);
  const bool bBusy = g_pCallPosts->m_pfnIsEventBusy != nullptr && g_pCallPosts->m_pfnIsEventBusy();
  // The player's distance doubles as the search radius, so a call needs a hostile troop no farther
  // off than the nearest player. A falling level is stored without a call: after a 3, a 2 stays
  // silent once, and the next step with a 2 may call. m_nWord32 is left alone here, so a
  // suppressed call does not start the 120-second wait.
  if (dwLevel < dwLastLevel || bBusy || fPlayer <= kCallPlayerNear ||
      !HasHostileTroopWithin(troop.m_dwIndex, fPlayer)) {
    dwLastLevel = dwLevel;
    dwOpposing = 0;
    return;
  }
  const bool bOpen = world.m_pTroopAi == nullptr || CallGateOpen(world.m_pTroopAi[troop.m_dwIndex]);
  if (bOpen && g_pCallPosts->m_pfnAlert != nullptr) g_pCallPosts->m_pfnAlert(troop.m_dwIndex, dwLevel);
  troop.m_nWord32 = static_cast<int32_t>(nNow);
  dwLastLevel = dwLevel;
  dwOpposing = 0;
}

// Asks each side that the troop's own side holds hostile, with a fresh list for each, and stops at
// the first hit. A bad index or side answers false, which keeps TroopAlertCallStep silent.
bool HasHostileTroopWithin(uint32_t dwTroop, float fDistance) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return false;
  const S_TROOP& troop = pState->m_Troop[dwTroop];
  if (troop.m_dwSide >= kSideCount) return false;
  for (uint32_t s = 0; s < kSideCount; ++s) {
    if (!CallSideHostile(troop.m_dwSide, s)) continue;
    S_CALL_LIST found;
    CollectSideTroopsNear(s, troop.m_vPos, fDistance, &found.m_List, kSideListTroops);
    if (found.m_List.m_dwCount > 0) return true;
  }
  return false;
}
