// The battle world's records that the troop and unit parts below the world reach by
// index: the world binds them while it exists, so the member steps, the redeployment,
// the troop release and the order setters, which the battle state and the event script
// call by troop or unit index, find the AI halves of those records.
#pragma once

#include <cstdint>

class CNavigationMap;
struct S_AI_PARAM_ROW;
struct S_AREA_PRESENCE;
struct S_BASE_AI;
struct S_OFFICER_AI;
struct S_TROOP_AI;
struct S_UNIT_AI;

struct S_AI_WORLD_PARTS {
  S_TROOP_AI* m_pTroopAi = nullptr;      // 80
  S_UNIT_AI* m_pUnitAi = nullptr;        // 300
  S_OFFICER_AI* m_pOfficerAi = nullptr;  // 150
  S_AREA_PRESENCE* m_pCensus = nullptr;  // 100
  CNavigationMap* m_pNavMap = nullptr;
  S_BASE_AI* m_pBaseAi = nullptr;  // 20; the base task reads the rows' gate wishes
  // The AI parameter table (its rows), for the officer rules' per-kind ranges.
  const S_AI_PARAM_ROW* m_pAiParam = nullptr;
  uint32_t m_dwAiParamRows = 0;
};

// The world's records, or null when the world goes away. Main thread only.
void BindAiWorldParts(const S_AI_WORLD_PARTS* pParts);
// The bound records; null without a world.
const S_AI_WORLD_PARTS* GetAiWorldParts();
