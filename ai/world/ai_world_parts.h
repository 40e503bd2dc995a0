// The battle world's records that the troop and unit parts below the world reach by
// index: the world binds them while it exists, so the member steps, the redeployment,
// the troop release and the order setters, which the battle state and the event script
// call by troop or unit index, find the AI halves of those records.
#pragma once

#include <cstdint>

class CNavigationMap;
class CAttackPartyTable;
class CRouteQueryCache;
struct S_AI_PARAM_ROW;
struct S_AREA_PRESENCE;
struct S_BASE_AI;
struct S_BASE_ASSAULT;
struct S_BATTLE_SPOT_TABLES;
struct S_HORSE_AI;
struct S_OFFICER_AI;
struct S_REGION_ENTRY;
struct S_SIDE_AI;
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
  // What the officer and horse action AI reach besides: horse records (100), the
  // stand-off header and parties, side AI (3), spots, regions, the route cache, the
  // base assault, the horse driver slot and the world's frame counter.
  S_HORSE_AI* m_pHorseAi = nullptr;
  CAttackPartyTable* m_pAttackParties = nullptr;
  S_SIDE_AI* m_pSideAi = nullptr;
  S_BATTLE_SPOT_TABLES* m_pSpots = nullptr;
  S_REGION_ENTRY* m_pRegion = nullptr;
  CRouteQueryCache* m_pRouteCache = nullptr;
  S_BASE_ASSAULT* m_pBaseAssault = nullptr;
  S_HORSE_AI** m_ppHorseDriver = nullptr;
  const uint32_t* m_pdwFrameCounter = nullptr;
};

// The world's records, or null when the world goes away. Main thread only.
void BindAiWorldParts(const S_AI_WORLD_PARTS* pParts);
// The bound records; null without a world.
const S_AI_WORLD_PARTS* GetAiWorldParts();
// The battle world's frame counter; 0 without a world.
uint32_t GetAiWorldFrame();
