// Lays the game heap singleton over a region of its own for the length of a test and
// gives it back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "app/core/game_heap.h"

class BattleHeapTest : public ::testing::Test {
 protected:
  explicit BattleHeapTest(size_t nRegionSize = 4 * 1024 * 1024) : m_nRegionSize(nRegionSize) {}

  void SetUp() override {
    m_pRegion = static_cast<uint8_t*>(std::aligned_alloc(16, m_nRegionSize));
    ASSERT_NE(m_pRegion, nullptr);
    ASSERT_TRUE(GetGameHeap().LayRegion(m_pRegion, m_nRegionSize));
    m_dwFreeAtStart = GetGameHeap().GetFreeBytes();
  }
  void TearDown() override {
    EXPECT_TRUE(GetGameHeap().ForgetRegion());
    std::free(m_pRegion);
    m_pRegion = nullptr;
  }

  // Takes every block the heap still has, so that the next request fails; returns
  // how many bytes were taken.
  size_t ExhaustHeap() {
    size_t nTaken = 0;
    for (size_t nSize = m_nRegionSize; nSize >= 16; nSize /= 2) {
      while (GameHeapAlloc(16, nSize) != nullptr) nTaken += nSize;
    }
    return nTaken;
  }

  size_t m_nRegionSize;
  uint8_t* m_pRegion = nullptr;
  uint32_t m_dwFreeAtStart = 0;
};
