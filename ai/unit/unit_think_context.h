// What each unit think, its decision tree, its mode handlers and its behaviours are
// handed: the record being thought about and the battle world's tables they reach.
#pragma once

#include <cstdint>

#include "ai/unit/unit_goals.h"

struct S_BATTLE_SPOT_TABLES;
struct S_TROOP_AI;
struct S_UNIT_AI;

// The battle world's records a unit think reaches (the world's own arrays: 80 troop AI,
// 300 unit AI). The navigation map and the 3 side AI are the goal world's.
struct S_UNIT_THINK_WORLD {
  S_TROOP_AI* m_pTroopAi = nullptr;
  S_UNIT_AI* m_pUnitAi = nullptr;
  const S_BATTLE_SPOT_TABLES* m_pSpots = nullptr;
  const uint8_t* m_pbyPlayerMarks = nullptr;  // 2 bytes: a player is marked
  uint32_t m_dwFrame = 0;                     // the world's frame counter
  // What the goal setters, the waypoint step and the think's map and side-plan reads
  // work on.
  S_UNIT_GOAL_WORLD m_Goals;
};

// What each unit think is handed.
struct S_UNIT_THINK_CONTEXT {
  S_UNIT_AI* m_pRecord = nullptr;
  // The world the think runs in; null answers every world lookup with none.
  const S_UNIT_THINK_WORLD* m_pWorld = nullptr;
};

// The goal world of the context's world; without a world, no map and no side AI.
inline const S_UNIT_GOAL_WORLD& GetThinkGoalWorld(const S_UNIT_THINK_CONTEXT& context) {
  static const S_UNIT_GOAL_WORLD kNoGoalWorld{};
  return context.m_pWorld != nullptr ? context.m_pWorld->m_Goals : kNoGoalWorld;
}
