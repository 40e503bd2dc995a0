// The battle-AI benchmarks' ground: a battle state in a game-heap region of its own (with
// nHeapRoom bytes to spare behind it) and an empty battle world over it, released in the
// reverse order.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

#include "app/core/game_heap.h"
#include "battle/ai/battle_world.h"
#include "battle/state/core/battle_state.h"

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
  CBenchBattleBlock& operator=(const CBenchBattleBlock&) = delete;

  CBattleState* m_pState = nullptr;
  std::unique_ptr<CBattleWorld> m_pWorld;

 private:
  size_t m_nRegionSize = 0;
  void* m_pRegion = nullptr;
};
