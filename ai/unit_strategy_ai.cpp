#include "ai/unit_strategy_ai.h"

#include <cstdint>

#include "ai/battle_world.h"
#include "ai/side/siege_attrition.h"
#include "ai/side/unit_strategy_actions.h"
#include "ai/unit/member_steps.h"
#include "ai/unit/unit_abstract_move.h"

void UpdateUnitStrategyAi(CBattleWorld& world) {
  const S_UNIT_STRATEGY_WORLD actions{world.m_UnitAi, world.m_TroopAi, world.m_SideAi, world.m_BaseAi,
                                      world.m_dwFrameCounter};
  S_UNIT_MOVE_WORLD moves;
  moves.unitAi = world.m_UnitAi;
  moves.officerAi = world.m_OfficerAi;
  moves.pNavMap = &world.m_NavMap;
  moves.pSpots = &world.m_Spots;
  moves.dwFrame = world.m_dwFrameCounter;
  // In index order: an action's losses and a step's move are seen by the units after it,
  // and the generator's draws keep their order.
  for (uint32_t u = 0; u < kUnitCount; ++u) {
    const bool bActed = ThinkUnitStrategy(actions, u);
    StepUnitStrategy(moves, u, bActed);
  }
  for (uint32_t s = 0; s < kSideCount; ++s) StepSideSiegeAttrition(actions, s);
  TrackTroopLeaders();
}

void UpdateUnitStrategyAi() {
  if (CBattleWorld* pWorld = GetBattleWorld(); pWorld != nullptr) UpdateUnitStrategyAi(*pWorld);
}
