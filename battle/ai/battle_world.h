// The home of every runtime record of the battle AI: the AI halves of the battle
// state's troops, units and officers, the horses, the census, spots, base rows, side AI,
// the navigation map with the officer spatial hash, the region entries, the message
// queue, the route query cache, the side events, the contexts the thinks are handed,
// the officer action AI's shared block, the base assault cue and the AI parameter
// table. Members are in construction order.
#pragma once

#include <cstdint>

#include "battle/ai/officer/attack_party_table.h"
#include "battle/ai/officer/horse_ai_record.h"
#include "battle/ai/officer/officer_ai_record.h"
#include "battle/ai/route/navigation_map.h"
#include "battle/ai/world/ai_records.h"
#include "battle/ai/world/world_tables.h"

// No override reason for the troop being thought about.
inline constexpr uint32_t kTroopNoOverride = 6;

// What each troop think is handed.
struct S_TROOP_THINK_CONTEXT {
  S_TROOP_AI* m_pRecord = nullptr;
  S_BATTLE_MESSAGE* m_pClaimed = nullptr;
  uint32_t m_dwOverride = kTroopNoOverride;  // 0-5; 6 none
};

// What each unit think is handed.
struct S_UNIT_THINK_CONTEXT {
  S_UNIT_AI* m_pRecord = nullptr;
};

class CBattleWorld {
 public:
  S_TROOP_AI m_TroopAi[kTroopCount];
  S_UNIT_AI m_UnitAi[kUnitCount];
  S_OFFICER_AI m_OfficerAi[kOfficerAiCount];
  S_HORSE_AI m_HorseAi[kHorseAiCount];
  S_AREA_PRESENCE m_Census[kCensusCount];
  S_BATTLE_SPOT_TABLES m_Spots;
  S_BASE_AI m_BaseAi[kBaseCount];
  S_SIDE_AI m_SideAi[kSideCount];
  CNavigationMap m_NavMap;
  S_REGION_ENTRY m_Region[kRegionEntryCount];
  CBattleMessageQueue m_Messages;
  CRouteQueryCache m_RouteCache;
  S_SIDE_EVENT m_SideEvent[kSideCount];
  S_TROOP_THINK_CONTEXT m_TroopThink;
  S_UNIT_THINK_CONTEXT m_UnitThink;
  CAttackPartyTable m_AttackParties;
  S_HORSE_AI* m_pHorseDriver = nullptr;  // the horse record the horse AI driver is on
  S_BASE_ASSAULT m_BaseAssault;
  S_AI_PARAM_ROW m_AiParam[kAiParamRowCount];
  uint32_t m_dwFrameCounter = 0;  // battle-AI frames since Init or Restart
};
