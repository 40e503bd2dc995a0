/*
 * Posts troop announcements through a repeat guard and turns broken stage objects and defeated
 * officers into KO points. The guard's state sits in the mission record and spans the whole
 * battle: the same message from a second troop is held back too, while a different accepted
 * message in between lifts the guard. The KO functions keep no state of their own and do nothing
 * outside their scenario.
 */
#include "battle/rules/troop_messages.h"

#include "battle/services/battle_ai_services.h"
#include "battle/core/battle_state.h"
#include "battle/core/game_mode_state.h"
#include "battle/tables/param_tables.h"
#include "battle/troops/player_info.h"

namespace {

// Unit types below this are the playable characters; their troops may repeat an
// announcement sooner.
constexpr uint32_t kPlayableTypeCount = 41;
constexpr int32_t kRepeatGuardPlayable = 10;
constexpr int32_t kRepeatGuardOther = 60;

// Whole seconds at 60 frames each, rounded down, so a guard can end up to 59 frames early: a post
// at frame 659 is second 10, and a 10-second guard ends at frame 1200, second 20.
int32_t BattleSeconds() { return static_cast<int32_t>(GetGameModeState().m_dwFrame / 60); }

bool IsKoBonusScenario() { return GetGameModeState().m_nScenario == kKoBonusScenario; }

int32_t OfficerBonus(int32_t nKind) {
  switch (nKind) {
    case 12: return 20;
    case 13: return 5;
    case 14: return 10;
    case 16: return 15;
    default: return 0;
  }
}

}  // namespace

bool TryPostTroopMessage(uint32_t dwTroop, uint32_t dwMessage) {
  CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwTroop >= kTroopCount) return false;
  S_TROOP& troop = pState->m_Troop[dwTroop];
  CBattleMission& mission = pState->m_Mission;
  const int32_t nNow = BattleSeconds();
  if (static_cast<int32_t>(dwMessage) == mission.m_nLastTroopMessage) {
    // The guard follows the troop now asking, not the one that spoke last: after a post at second
    // 100, a playable-led troop may repeat it from 110, others from 160.
    const int32_t nGuard = troop.m_dwUnitType < kPlayableTypeCount ? kRepeatGuardPlayable : kRepeatGuardOther;
    // In 64 bits, so that a start time of -32768 never wraps.
    if (int64_t{nNow} < int64_t{mission.m_nLastTroopMessageTime} + nGuard) return false;
  }
  if (!PostTroopMessage(dwTroop, dwMessage)) return false;
  mission.m_nLastTroopMessage = static_cast<int32_t>(dwMessage);
  mission.m_nLastTroopMessageTime = nNow;
  troop.m_dwLastMessage = dwMessage;
  troop.m_nLastMessageTime = nNow;
  return true;
}

void AddStageObjectKo() {
  if (!IsKoBonusScenario()) return;
  AddPlayerKoCount(&GetPlayerInfo().m_Player[0], 1);
}

void AddOfficerKoBonus(uint32_t dwOfficer) {
  const CBattleState* pState = GetBattleState();
  if (pState == nullptr || dwOfficer >= kOfficerEntryCount || !IsKoBonusScenario()) return;
  const S_OFFICER_ENTRY& entry = pState->m_OfficerEntry[dwOfficer];
  S_PLAYER_RECORD& player = GetPlayerInfo().m_Player[0];
  if (entry.m_dwSide == static_cast<uint32_t>(player.m_nSide) || entry.m_dwMember != 0) return;
  const S_UNIT_TYPE* pType = GetUnitTypeData(entry.m_dwUnitType);
  if (pType == nullptr) return;
  const int32_t nBonus = OfficerBonus(pType->m_nWord[S_UNIT_TYPE::kWordKind]);
  if (nBonus != 0) AddPlayerKoCount(&player, nBonus);
}
