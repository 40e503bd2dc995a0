/*
 * Runs the players' rules for one frame and answers which player's unit stands in an area node.
 * Level-up and the last-hit check come first and go on while everything is halted; the chain
 * count, the surroundings and the countdown do not. The surroundings are set before the countdown
 * asks whether they are hostile. The scan keeps its state in the player record from frame to
 * frame: the cursor, one tracked troop for each side and the resulting side.
 */
#include "ai/rules/player_rules.h"

#include <algorithm>
#include <limits>

#include "actor/core/act_base.h"
#include "actor/core/act_world.h"
#include "actor/action_mgr.h"
#include "actor/kinds/act_spawn.h"
#include "ai/rules/battle_announcements.h"
#include "battle/core/battle_geometry.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/services/battle_hud_services.h"
#include "battle/troops/player_info.h"
#include "battle/troops/record_operations.h"

namespace {

// The actor chain count is kept within 0 to 9,999 by the actors.
constexpr int32_t kPlayerRulesChainCountMax = 9999;

// Capped because the count is used as a loop bound over the player records.
uint32_t PlayerRulesPlayerCount() { return std::min(GetPlayerInfo().m_dwPlayerCount, kMaxPlayers); }

// The actor of the player's officer entry; null without one.
CActData* PlayerRulesActor(const S_PLAYER_RECORD& player) {
  if (player.m_nOfficer < 0 || player.m_nOfficer >= static_cast<int32_t>(kOfficerEntryCount)) return nullptr;
  CActionMgr* pMgr = GetActiveActionMgr();
  if (pMgr == nullptr || pMgr->m_pActWorld == nullptr) return nullptr;
  return pMgr->m_pActWorld->FindActorByNumber(player.m_nOfficer);
}

// The player's unit's area node; none (the node count) without a unit.
uint32_t PlayerRulesUnitNode(const CBattleState& state, const S_PLAYER_RECORD& player) {
  if (player.m_nUnit < 0 || player.m_nUnit >= static_cast<int32_t>(kUnitCount)) return kAreaNodeCount;
  return state.m_Unit[player.m_nUnit].m_dwAreaNode;
}

// A troop counts for the surroundings while it is in play and not halted.
bool PlayerRulesTroopCounts(const S_TROOP& troop) {
  // The side test also guards the scan, which uses m_dwSide as an index into its distances.
  return troop.m_dwSide < kSideCount && (troop.m_wFlags & (S_TROOP::kFlagsOutOfPlay | S_TROOP::kFlagHalted)) == 0;
}

// The highest chain count the player's actor has reached in the battle.
void TrackPlayerChainCount(S_PLAYER_RECORD* pPlayer) {
  const CActData* pActor = PlayerRulesActor(*pPlayer);
  if (pActor == nullptr) return;
  // A count outside the actors' range would reach the 16-bit saved copy as another
  // number; it is taken within the range.
  const int32_t nCount = std::clamp<int32_t>(pActor->m_Charge.m_nComboCount, 0, kPlayerRulesChainCountMax);
  if (static_cast<uint32_t>(nCount) > static_cast<uint32_t>(pPlayer->m_nStat1)) pPlayer->m_nStat1 = nCount;
}

}  // namespace

void UpdatePlayerRules() {
  CGameModeState& mode = GetGameModeState();
  if (mode.TestFlags(kGameModeFlagChallenge)) return;
  CBattleState* pState = GetBattleState();
  CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = PlayerRulesPlayerCount();
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    // The level-up runs before the halt test further down, so a level gained just before a halt is
    // still handed out.
    CheckPlayerLevelUp(p);
    S_PLAYER_RECORD& player = info.m_Player[p];
    const int32_t nLastHit = player.m_nLastHitOfficer;
    if (pState != nullptr && nLastHit >= 0 && nLastHit < static_cast<int32_t>(kOfficerEntryCount) &&
        !IsSideHostileToPlayer(p, pState->m_OfficerEntry[nLastHit].m_dwSide)) {
      // The officer count stands for "none". It fails the range test above on the next frame, so
      // no entry is looked up for it.
      player.m_nLastHitOfficer = static_cast<int32_t>(kOfficerEntryCount);
    }
  }
  if (mode.TestFlags(kGameModeFlagHaltAll)) return;
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    TrackPlayerChainCount(&info.m_Player[p]);
    UpdatePlayerSurroundings(p);
  }
  // Runs on frames 0, 60, 120 and so on. When such a frame falls into a halt its step is lost, not
  // made up later.
  if (mode.m_dwFrame % kPlayerChainStepFrames == 0) {
    for (uint32_t p = 0; p < dwPlayers; ++p) StepPlayerChainCountdown(p);
  }
}

void CheckPlayerLevelUp(uint32_t dwPlayer) {
  if (dwPlayer >= kMaxPlayers) return;
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  if (player.m_pFlowPlayer == nullptr || !player.m_pFlowPlayer->UpdateLevel()) return;
  // The new level's stats, the life and gauges moved by the change of their maxima.
  if (CActData* pActor = PlayerRulesActor(player)) ApplyPlayerParams(pActor, dwPlayer, true, nullptr);
  // The banner does not depend on the actor: a player whose actor is missing still gets it.
  if (!GetGameModeState().TestFlags(kGameModeFlagDemo)) StartLevelUpBanner(dwPlayer);
}

void UpdatePlayerSurroundings(uint32_t dwPlayer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwPlayer >= kMaxPlayers) return;
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  // A restored record may carry any byte here: out-of-range troops are none and the
  // cursor starts over.
  for (int32_t& nTroop : player.m_nSubTroop) {
    // The troop count itself is a legal value here and means that no troop is tracked for the
    // side.
    if (nTroop < 0 || nTroop > static_cast<int32_t>(kTroopCount)) nTroop = static_cast<int32_t>(kTroopCount);
  }
  // The cursor is used directly as a troop index, so unlike the tracked troops it may not equal
  // the troop count.
  if (player.m_nStat0 < 0 || player.m_nStat0 >= static_cast<int32_t>(kTroopCount)) player.m_nStat0 = 0;
  // Without an actor there is no place to measure from: the surroundings stay.
  const CActData* pActor = PlayerRulesActor(player);
  if (pActor == nullptr) return;
  const float(&vPlayer)[4] = pActor->m_vPos;

  // The largest float marks a side without a countable tracked troop, so that any candidate of the
  // side beats it.
  float afDistance[kSideCount];
  for (uint32_t k = 0; k < kSideCount; ++k) {
    afDistance[k] = std::numeric_limits<float>::max();
    const int32_t nTracked = player.m_nSubTroop[k];
    if (nTracked >= static_cast<int32_t>(kTroopCount)) continue;
    const S_TROOP& troop = pState->m_Troop[nTracked];
    // A tracked troop that has left play, was halted or changed sides is not cleared. It merely
    // stops giving a distance, so it can be replaced, or count again later.
    if (PlayerRulesTroopCounts(troop) && troop.m_dwSide == k) {
      afDistance[k] = GetGroundDistance(vPlayer, troop.m_vPos);
    }
  }

  const uint32_t dwCursor = static_cast<uint32_t>(player.m_nStat0);
  const S_TROOP& candidate = pState->m_Troop[dwCursor];
  if (PlayerRulesTroopCounts(candidate) && (candidate.m_wFlags2 & S_TROOP::kFlags2PlayerTroop) == 0) {
    const float fDistance = GetGroundDistance(vPlayer, candidate.m_vPos);
    // Strictly nearer, so a troop at the same distance does not push out the tracked one, and a
    // tracked troop under the cursor does not replace itself.
    if (fDistance < afDistance[candidate.m_dwSide]) {
      afDistance[candidate.m_dwSide] = fDistance;
      player.m_nSubTroop[candidate.m_dwSide] = static_cast<int32_t>(dwCursor);
    }
  }

  const int32_t nOwn = player.m_nSide;
  // The bound is inclusive: with his own troop at 8000 and an enemy at 500 the surroundings are
  // still his own side's.
  if (nOwn >= 0 && nOwn < static_cast<int32_t>(kSideCount) && afDistance[nOwn] <= kPlayerOwnSideReach) {
    player.m_nHomeSide = nOwn;
  } else {
    // On equal distances the lower side number wins. If no side has a countable troop, all
    // distances are equal and side 0 is chosen.
    uint32_t dwNearest = 0;
    for (uint32_t k = 1; k < kSideCount; ++k) {
      if (afDistance[k] < afDistance[dwNearest]) dwNearest = k;
    }
    player.m_nHomeSide = static_cast<int32_t>(dwNearest);
  }
  // One troop a frame, so a full round takes as many frames as there are troops, and a nearer
  // troop may be noticed that much later. The tracked troops' distances are measured anew each
  // frame.
  player.m_nStat0 = static_cast<int32_t>((dwCursor + 1) % kTroopCount);
}

void StepPlayerChainCountdown(uint32_t dwPlayer) {
  if (dwPlayer >= kMaxPlayers) return;
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[dwPlayer];
  // No countdown is running, so the chain counter is left alone.
  if (player.m_nGaugeB <= 0) return;
  --player.m_nGaugeB;
  // A countdown going from 3 to 2 lets the chain live if the troop is rested or the surroundings
  // are hostile. Going from 1 to 0 skips this test and ends the chain in any case.
  if (player.m_nGaugeB > 0) {
    const CBattleState* pState = GetBattleState();
    // Without a battle or a valid troop the player counts as not rested, and the surroundings
    // alone decide.
    const bool bRested = pState != nullptr && player.m_nTroop >= 0 &&
                         player.m_nTroop < static_cast<int32_t>(kTroopCount) &&
                         IsTroopRestTimeOver(pState->m_Troop[player.m_nTroop]);
    if (bRested || IsSurroundingSideHostileToPlayer(dwPlayer)) return;
  }
  player.m_nGaugeB = 0;
  player.m_nGaugeA = 0;
}

uint32_t FindPlayerOfSideInNode(uint32_t dwSide, uint32_t dwNode) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr) return static_cast<uint32_t>(kPlayerNone);
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = PlayerRulesPlayerCount();
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const S_PLAYER_RECORD& player = info.m_Player[p];
    // Without the range tests a side of 0xFFFFFFFF would match a player with side -1, and a node
    // equal to the node count would match a player without a unit.
    if (player.m_nSide == static_cast<int32_t>(dwSide) && dwSide < kSideCount && dwNode < kAreaNodeCount &&
        PlayerRulesUnitNode(*pState, player) == dwNode) {
      return p;
    }
  }
  return static_cast<uint32_t>(kPlayerNone);
}

bool IsAnyPlayerInBaseNode(uint32_t dwBase) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwBase >= kBaseCount) return false;
  const uint32_t dwNode = pState->m_Base[dwBase].m_dwPlaceNode;
  const CPlayerInfo& info = GetPlayerInfo();
  const uint32_t dwPlayers = PlayerRulesPlayerCount();
  for (uint32_t p = 0; p < dwPlayers; ++p) {
    const uint32_t dwUnitNode = PlayerRulesUnitNode(*pState, info.m_Player[p]);
    // The range test keeps a player without a unit from matching a base whose node is also "none".
    if (dwUnitNode < kAreaNodeCount && dwUnitNode == dwNode) return true;
  }
  return false;
}
