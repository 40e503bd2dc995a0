/*
 * Runs a pressure gauge and at most one event for each side record, and picks the next event by a
 * weighted draw. A step of UpdateSideEvent raises the gauge, counts down or cancels a running
 * event and then, with no event and a full gauge, calls the start handler of the drawn kind.
 * Handlers 1 to 6 either post a notice and empty the gauge through BeginSideEvent, or return
 * early, so that the gauge stays full and the next step draws again. The confirmed bit decides
 * whether an event outlives its first five steps.
 */
#include "ai/rules/side_events.h"

#include <algorithm>
#include <span>

#include "app/core/game_random.h"
#include "ai/navigation/destination_choices.h"
#include "ai/troop/troop_think.h"
#include "ai/world/ai_records.h"
#include "ai/world/battle_messages.h"
#include "ai/world/world_tables.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/troops/player_info.h"

namespace {

constexpr uint32_t kSideEventNone = kAiNoSideEvent;
constexpr uint8_t kSideEventConfirmedBit = 1u << 0;
constexpr uint8_t kSideEventFinalDoneBit = 1u << 1;
constexpr uint32_t kSideEventPhase = 60;            // frames between steps of one record
constexpr uint32_t kSideEventCancelSeconds = 5;     // unconfirmed events end after this
constexpr uint32_t kSideEventBaseGain = 20;
constexpr uint32_t kSideEventMostDefeatGain = 20;
constexpr uint32_t kSideEventMinDifficulty = 3;
constexpr uint32_t kSideEventNoticeLifetime = 30;   // frames
constexpr uint32_t kSideEventHuntDefeats = 10;      // kind 3 needs this many defeated officers
constexpr uint32_t kSideEventBasesHeld = 3;         // kind 4
constexpr uint32_t kSideEventFreeTroops = 3;        // kinds 5 and 6
constexpr float kSideEventAssaultLife = 0.7f;       // kind 5
constexpr uint32_t kSideEventAssaultFrame = 43200;  // kind 5 from 12 minutes on
constexpr uint32_t kSideEventRallyFrame = 25200;    // kind 6 up to 7 minutes
constexpr uint32_t kSideEventRallyOrder = 4;        // kind 6: the commander's campaign order
constexpr uint32_t kSideEventLastArmy = 17;         // armies of 17 and above take no part

struct S_SIDE_EVENT_KIND_ROW {
  uint32_t m_dwBound;     // cumulative draw bound (of 100)
  uint32_t m_dwDuration;  // seconds
  uint32_t m_dwOrder;     // tactical order kind of the notice
};
// The rows stand in kind order and their bounds rise to 100. A kind's chance is its bound minus
// the one before it, which gives 7, 20, 20, 15, 25, 3 and 10 percent, so changing one bound also
// shifts the chance of the next kind.
constexpr S_SIDE_EVENT_KIND_ROW kSideEventKinds[kSideEventKindCount] = {
    {7, 0, kAiNoTacticalOrder}, {27, 60, 4}, {47, 120, 6}, {62, 300, 3},
    {87, 120, 6},               {90, 300, 3}, {100, 300, 7},
};

// The players of the battle (at most two).
uint32_t SideEventPlayerCount(const CPlayerInfo& info) { return std::min(info.m_dwPlayerCount, kMaxPlayers); }

bool IsSideEventPlayerSide(const CPlayerInfo& info, uint32_t dwSide) {
  for (uint32_t p = 0; p < SideEventPlayerCount(info); ++p) {
    if (info.m_Player[p].m_nSide >= 0 && static_cast<uint32_t>(info.m_Player[p].m_nSide) == dwSide) return true;
  }
  return false;
}

uint32_t SideEventDefeatedTotal(const CPlayerInfo& info) {
  uint32_t dwTotal = 0;
  for (uint32_t p = 0; p < SideEventPlayerCount(info); ++p) {
    dwTotal += static_cast<uint32_t>(std::max(info.m_Player[p].m_nDefeatedCount, 0));
  }
  return dwTotal;
}

bool IsSideEventTroopIndex(int32_t nTroop) { return nTroop >= 0 && nTroop < static_cast<int32_t>(kAiNoTroop); }

// The notice of a started event for every troop of the side; a refused post is ignored.
void PostSideEventNotice(const S_TROOP_THINK_WORLD& world, const S_SIDE_EVENT& event, uint32_t dwKind,
                         uint32_t dwTargetTroop, uint8_t byTargetSpot, bool bDecided) {
  if (world.m_pMessages == nullptr) return;
  S_BATTLE_MESSAGE message;
  InitBattleMessage(&message);
  message.m_bySide = event.m_bySide;
  message.m_dwTacticalOrder = kSideEventKinds[dwKind].m_dwOrder;
  message.m_dwTargetTroop = dwTargetTroop;
  message.m_byTargetSpot = byTargetSpot;
  message.m_dwSideEvent = dwKind;
  message.m_dwState = 0;
  message.m_dwLifetime = kSideEventNoticeLifetime;
  message.m_dwAddressee = kAiNoTroop;
  message.m_byDecided = bDecided ? 1 : 0;
  static_cast<void>(world.m_pMessages->Post(message));
}

// Emptying the gauge at the start lets pressure for the next event build up while this one runs.
// At a gain of 20, an event of 300 steps gathers 6000 of the 9000 needed.
void BeginSideEvent(S_SIDE_EVENT* pEvent, uint32_t dwKind) {
  pEvent->m_dwRemaining = kSideEventKinds[dwKind].m_dwDuration;
  pEvent->m_dwGauge = 0;
  pEvent->m_byKind = static_cast<uint8_t>(dwKind);
}

// At least three of the scenario's officer troops of the side are active and free
// (and, with a life floor, led by an officer that still has that share of life).
bool HasFreeSideEventTroops(const S_TROOP_THINK_WORLD& world, const CBattleState& state, uint32_t dwSide,
                            bool bLifeFloor) {
  if (world.m_pTroopAi == nullptr) return false;
  uint32_t dwCount = 0;
  for (uint32_t t = 0; t < kScenarioTroopCount; ++t) {
    const S_TROOP_AI& record = world.m_pTroopAi[t];
    if ((record.m_dwFlags & kTroopAiActive) == 0 || state.m_Troop[t].m_dwSide != dwSide) continue;
    if (!IsFreeOfficerTroop(record)) continue;
    // The negated comparison also turns away a ratio that is NaN, which a plain less-than test
    // would let through.
    if (bLifeFloor && !(GetTroopLeaderLifeRatio(record) >= kSideEventAssaultLife)) continue;
    if (++dwCount >= kSideEventFreeTroops) return true;
  }
  return false;
}

// Sets no kind and posts nothing, so the only effect is a longer wait. A full gauge drops from
// 9000 to between 7650 and 8460, which a gain of 20 fills again in 68 to 27 steps.
void StartSideEventKind0(const S_TROOP_THINK_WORLD&, S_SIDE_EVENT* pEvent) {
  pEvent->m_dwRemaining = 0;
  const uint64_t qwPercent = 85 + DrawRandom() % 10;
  pEvent->m_dwGauge = static_cast<uint32_t>(uint64_t{pEvent->m_dwGauge} * qwPercent / 100);
}

void StartSideEventKind1(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  PostSideEventNotice(world, *pEvent, 1, kAiNoTroop, kAiNoSpot, false);
  BeginSideEvent(pEvent, 1);
}

void StartSideEventKind2(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  PostSideEventNotice(world, *pEvent, 2, kAiNoTroop, kAiNoSpot, false);
  BeginSideEvent(pEvent, 2);
}

// The target is the second player's troop when there are two players and that record has a
// character index of 0 to 40 and a nonzero KO count; otherwise it is the first player's. A troop
// index out of range does not stop the event; the notice then names no target troop.
void StartSideEventKind3(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = SideEventPlayerCount(info);
  if (dwPlayers == 0 || SideEventDefeatedTotal(info) < kSideEventHuntDefeats) return;
  const S_PLAYER_RECORD& second = info.m_Player[1];
  const bool bSecond = dwPlayers > 1 && second.m_nCharacter >= 0 && second.m_nCharacter < 41 && second.m_nKoCount != 0;
  const int32_t nTroop = bSecond ? second.m_nTroop : info.m_Player[0].m_nTroop;
  const uint32_t dwTroop = IsSideEventTroopIndex(nTroop) ? static_cast<uint32_t>(nTroop) : kAiNoTroop;
  PostSideEventNotice(world, *pEvent, 3, dwTroop, kAiNoSpot, false);
  BeginSideEvent(pEvent, 3);
}

void StartSideEventKind4(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = pEvent->m_bySide;
  if (pState == nullptr || dwSide >= kSideCount || world.m_pTroopAi == nullptr) return;
  if (pState->m_Side[dwSide].m_dwWord18 < kAiNoTroop) return;  // the side's event troop is out
  uint32_t dwHeld = 0;
  for (const S_BASE& base : pState->m_Base) {
    if (base.m_dwKind < 2 && base.m_dwSide == dwSide) ++dwHeld;
  }
  if (dwHeld < kSideEventBasesHeld) return;
  const uint32_t dwBase = FindSideBaseNearestPlayers(std::span<const S_TROOP_AI>(world.m_pTroopAi, kTroopCount), dwSide);
  if (dwBase >= kAiNoBase) return;
  PostSideEventNotice(world, *pEvent, 4, kAiNoTroop, static_cast<uint8_t>(dwBase), false);
  BeginSideEvent(pEvent, 4);
}

// Needs the players to hold fewer bases than the other sides and three free troops whose leaders
// have at least 70 percent of their life. The target is the commander troop of the first player's
// side, even if a second player belongs to another side. The final-done bit shuts out this kind
// and kind 6.
void StartSideEventKind5(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = pEvent->m_bySide;
  if (pState == nullptr || dwSide >= kSideCount) return;
  if ((pEvent->m_byFlags & kSideEventFinalDoneBit) != 0 || DoPlayersHoldAsManyBases()) return;
  if (world.m_dwFrame < kSideEventAssaultFrame || !HasFreeSideEventTroops(world, *pState, dwSide, true)) return;
  const CPlayerInfo& info = GetPlayerInfo();
  if (SideEventPlayerCount(info) == 0) return;
  const int32_t nPlayerSide = info.m_Player[0].m_nSide;
  if (nPlayerSide < 0 || nPlayerSide >= static_cast<int32_t>(kSideCount)) return;
  const uint32_t dwTarget = pState->m_Side[nPlayerSide].m_dwCommanderTroop;
  if (dwTarget >= kAiNoTroop) return;
  PostSideEventNotice(world, *pEvent, 5, dwTarget, kAiNoSpot, true);
  BeginSideEvent(pEvent, 5);
}

// The notice names the side's own commander troop as its target. That troop must be active, in
// contact, on campaign order 4 and at a node whose base belongs to its own side.
void StartSideEventKind6(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  const CBattleState* pState = GetBattleState();
  const uint32_t dwSide = pEvent->m_bySide;
  if (pState == nullptr || dwSide >= kSideCount) return;
  if ((pEvent->m_byFlags & kSideEventFinalDoneBit) != 0 || world.m_dwFrame > kSideEventRallyFrame) return;
  if (!HasFreeSideEventTroops(world, *pState, dwSide, false)) return;
  const uint32_t c = pState->m_Side[dwSide].m_dwCommanderTroop;
  if (c >= kAiNoTroop) return;
  const S_TROOP_AI& commander = world.m_pTroopAi[c];
  if ((commander.m_dwFlags & kTroopAiActive) == 0 || commander.m_dwCampaignOrder != kSideEventRallyOrder) return;
  if ((commander.m_dwFlags & kTroopAiInContact) == 0 || commander.m_byNode >= kAiNoNode) return;
  const uint32_t dwBase = pState->m_AreaNode[commander.m_byNode].m_byBaseIndex;
  if (dwBase >= kAiNoBase || pState->m_Base[dwBase].m_dwSide != pState->m_Troop[c].m_dwSide) return;
  PostSideEventNotice(world, *pEvent, 6, c, kAiNoSpot, true);
  BeginSideEvent(pEvent, 6);
}

using PFN_SIDE_EVENT_START = void (*)(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent);
// Indexed by event kind, so the order has to match the rows of kSideEventKinds.
constexpr PFN_SIDE_EVENT_START kSideEventStarts[kSideEventKindCount] = {
    StartSideEventKind0, StartSideEventKind1, StartSideEventKind2, StartSideEventKind3,
    StartSideEventKind4, StartSideEventKind5, StartSideEventKind6,
};

}  // namespace

void UpdateSideEvents(const S_TROOP_THINK_WORLD& world) {
  const CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagChallenge)) return;
  if (mode.m_nDifficulty < static_cast<int32_t>(kSideEventMinDifficulty)) return;
  if (world.m_pSideEvent == nullptr) return;
  for (uint32_t s = 0; s < kSideCount; ++s) UpdateSideEvent(world, &world.m_pSideEvent[s]);
}

void UpdateSideEvent(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent) {
  // Each side has its own frame: side 0 acts on frames 0, 60 and 120, side 1 on 1, 61 and 121. The
  // gauge gain and the remaining time below therefore count steps, not frames.
  if (pEvent == nullptr || world.m_dwFrame % kSideEventPhase != pEvent->m_bySide % kSideEventPhase) return;
  // An ineligible record is frozen, not reset: its gauge, kind and remaining time wait until the
  // side is eligible again.
  if (!IsSideEventEligible(*pEvent)) return;
  if (pEvent->m_dwGauge < kSideEventGaugeFull) {
    pEvent->m_dwGauge = std::min(pEvent->m_dwGauge + GetSideEventGaugeGain(), kSideEventGaugeFull);
  }
  if (pEvent->m_byKind < kSideEventNone) {
    // The kind is cleared one step after the countdown reaches 0: a confirmed event of 60 counts
    // down on its first 60 steps and ends on the 61st, keeping the gauge it has gathered.
    if (pEvent->m_dwRemaining == 0) {
      pEvent->m_byKind = static_cast<uint8_t>(kSideEventNone);
    } else {
      --pEvent->m_dwRemaining;
      const uint32_t dwDuration = kSideEventKinds[pEvent->m_byKind].m_dwDuration;
      const bool bConfirmed = (pEvent->m_byFlags & kSideEventConfirmedBit) != 0;
      // The first comparison guards the unsigned subtraction against a remaining time above the
      // table's duration. With a duration of 60, the fifth step leaves 55, the difference is 5 and
      // an unconfirmed event is cancelled.
      if (!bConfirmed && dwDuration >= pEvent->m_dwRemaining &&
          dwDuration - pEvent->m_dwRemaining >= kSideEventCancelSeconds) {
        pEvent->m_dwRemaining = 0;
        pEvent->m_byKind = static_cast<uint8_t>(kSideEventNone);
        // The full gauge and the cleared kind let the block below draw a replacement in this same
        // step.
        pEvent->m_dwGauge = kSideEventGaugeFull;
      }
    }
  }
  if (pEvent->m_byKind == kSideEventNone && pEvent->m_dwGauge == kSideEventGaugeFull) {
    StartSideEventKind(world, pEvent, DrawSideEventKind());
    // Runs even when the handler declined. A new event has to begin unconfirmed, or a bit left
    // from the previous one would switch off the five-step cancel.
    pEvent->m_byFlags &= static_cast<uint8_t>(~kSideEventConfirmedBit);
    pEvent->m_bySuccesses = 0;
  }
}

bool IsSideEventEligible(const S_SIDE_EVENT& event) {
  const CBattleState* pState = GetBattleState();
  const uint32_t s = event.m_bySide;
  if (pState == nullptr || s >= kSideCount) return false;
  if (pState->m_Side[s].m_dwArmy >= kSideEventLastArmy) return false;
  const CPlayerInfo& info = GetPlayerInfo();
  if (IsSideEventPlayerSide(info, s)) return false;
  for (uint32_t v = 0; v < kSideCount; ++v) {
    if ((pState->m_Side[s].m_dwHostileMask & (1u << v)) != 0 && IsSideEventPlayerSide(info, v)) return true;
  }
  return false;
}

// With 7 defeats in total the gain is 27. From 20 defeats on it stays at 40, which fills an empty
// gauge in 225 steps instead of 450.
uint32_t GetSideEventGaugeGain() {
  const CPlayerInfo& info = GetPlayerInfo();
  if (SideEventPlayerCount(info) == 0) return kSideEventBaseGain;
  return kSideEventBaseGain + std::min(SideEventDefeatedTotal(info), kSideEventMostDefeatGain);
}

// Returns the first kind whose bound lies above the draw: 6 gives kind 0, 7 gives kind 1 and 50
// gives kind 3. The draw is at most 99 and the last bound is 100, so the loop finds a kind every
// time.
uint32_t DrawSideEventKind() {
  const uint32_t r = DrawRandom() % 100;
  for (uint32_t k = 0; k < kSideEventKindCount; ++k) {
    if (r < kSideEventKinds[k].m_dwBound) return k;
  }
  return kSideEventNone;
}

void StartSideEventKind(const S_TROOP_THINK_WORLD& world, S_SIDE_EVENT* pEvent, uint32_t dwKind) {
  if (pEvent == nullptr || dwKind >= kSideEventKindCount) return;
  kSideEventStarts[dwKind](world, pEvent);
}

// Bases of a side outside the valid range count for nobody. A tie counts as yes, even 0 to 0, so
// kind 5 needs the players to be strictly behind.
bool DoPlayersHoldAsManyBases() {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return false;
  const CPlayerInfo& info = GetPlayerInfo();
  uint32_t dwPlayers = 0;
  uint32_t dwOthers = 0;
  for (const S_BASE& base : pState->m_Base) {
    if (base.m_dwKind >= 2) continue;
    if (IsSideEventPlayerSide(info, base.m_dwSide)) {
      ++dwPlayers;
    } else if (base.m_dwSide < kSideCount) {
      ++dwOthers;
    }
  }
  return dwPlayers >= dwOthers;
}
