#include "battle/state/battle_mission.h"

#include <cstring>

void S_MISSION_TARGET::Reset() {
  m_nKind = kKindNone;
  m_nIndex = 0;
  m_nNameId = kNameFromLeader;
  m_nCellX = 0;
  m_nCellZ = 0;
  m_dwText = kNoScenarioText;
}

void S_MISSION_OBJECTIVE::Reset() {
  for (S_MISSION_TARGET& target : m_Target) target.Reset();
  m_nCondition = 0;
  m_nReward = 0;
  m_dwText = kNoScenarioText;
}

CBattleMission::CBattleMission() : m_dwHint(kNoScenarioText), m_pListBuffer(nullptr) { ResetMission(); }

void CBattleMission::ResetMission() {
  for (int32_t& nDone : m_nMissionDone) nDone = 0;
  m_nMorale = 100;
  m_nMoraleMax = 100;
  m_nMusicRequest = kNoMusic;
  m_nLastTroopMessage = 22;
  m_nLastTroopMessageTime = -32768;
  m_dwGimmickBits = 0;
  // The list buffer is the battle screen's block: a reset keeps it, so a restarted
  // battle does not take a second one.
  std::memset(m_abPlayable, 0, sizeof(m_abPlayable));
  for (uint32_t n = 0; n < kPlayableCount; ++n) m_abPlayable[n / 8] |= static_cast<uint8_t>(1u << (n % 8));
  std::memset(m_abCampaignSide, 0, sizeof(m_abCampaignSide));
  std::memset(m_abScript, 0, sizeof(m_abScript));
  m_bStageVariant = 0;
}
