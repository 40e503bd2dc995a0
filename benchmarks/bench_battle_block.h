// The battle-AI benchmarks' ground: a battle state in a game-heap region of its own (with
// nHeapRoom bytes to spare behind it) and an empty battle world over it, released in the
// reverse order.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "app/core/game_heap.h"
#include "ai/battle_world.h"
#include "ai/world/ai_world_parts.h"
#include "battle/core/battle_state.h"

class CBenchBattleBlock {
 public:
  explicit CBenchBattleBlock(size_t nHeapRoom = 64 * 1024) {
    m_nRegionSize = (sizeof(CBattleState) + nHeapRoom) / 16 * 16;
    m_pRegion = std::aligned_alloc(16, m_nRegionSize);
    GetGameHeap().LayRegion(m_pRegion, m_nRegionSize);
    m_pState = CreateBattleState();
    m_pWorld = std::make_unique<CBattleWorld>();
  }
  ~CBenchBattleBlock() {
    m_pWorld.reset();
    DestroyBattleState();
    GetGameHeap().ForgetRegion();
    std::free(m_pRegion);
  }
  CBenchBattleBlock(const CBenchBattleBlock&) = delete;

  // Binds the block's world as the AI's world parts: its records, navigation map, bases,
  // horses, party table, sides, spots, regions and frame counter.
  void BindWorldParts() {
    CBattleWorld& world = *m_pWorld;
    S_AI_WORLD_PARTS parts{world.m_TroopAi, world.m_UnitAi, world.m_OfficerAi};
    parts.m_pNavMap = &world.m_NavMap;
    parts.m_pBaseAi = world.m_BaseAi;
    parts.m_pHorseAi = world.m_HorseAi;
    parts.m_pAttackParties = &world.m_AttackParties;
    parts.m_pSideAi = world.m_SideAi;
    parts.m_pSpots = &world.m_Spots;
    parts.m_pRegion = world.m_Region;
    parts.m_pdwFrameCounter = &world.m_dwFrameCounter;
    BindAiWorldParts(&parts);
  }
  CBenchBattleBlock& operator=(const CBenchBattleBlock&) = delete;

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CBattleWorld> m_pWorld;

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
};
