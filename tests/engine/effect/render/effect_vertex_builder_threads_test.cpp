// Two effect workers closing two display lists at once: each list builds its slot
// through its own builder with the one renderer, and the slots come out as when built
// one after the other.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "tests/engine/effect/render/effect_slot_fixture.h"

namespace zeb2::test {
namespace {

// Runs two builds on separate threads, sharing only the renderer, then repeats them one after the
// other and compares the vertices byte for byte. All slots, primitives and chains are made on the
// main thread before the workers start, and results are read only after both joins. The chains are
// linked by hand because the fixture's Chain keeps a single array and clears it on each call.
TEST_F(EffectSlotTest, TwoListsBuildAtOnceWithTheirOwnBuilders) {
  constexpr uint32_t kQuads = 256;
  std::vector<S_EFFECT_QUAD_PRIM> quads(kQuads);
  std::vector<S_EFFECT_MATRIX_QUAD_PRIM> matrixQuads(kQuads);
  std::vector<void*> first;
  std::vector<void*> second;
  for (uint32_t i = 0; i < kQuads; ++i) {
    // The largest colour term, 255 x 977 = 0x3CD2F, stays below the alpha byte.
    quads[i] = {Shape(kEffectPrimQuad, i % 9, 0xFF000000u | i * 977u), {float(i), 1.0f, 2.0f, 1.0f}};
    matrixQuads[i] = {Shape(kEffectPrimTurningQuad, 17 + i % 2), kIdentity};
    matrixQuads[i].mMatrix.m[12] = float(i);
    first.push_back(&quads[i]);
    second.push_back(&matrixQuads[i]);
  }
  std::vector<S_EFFECT_REGISTRATION> chainA(kQuads);
  std::vector<S_EFFECT_REGISTRATION> chainB(kQuads);
  for (uint32_t i = 0; i < kQuads; ++i) {
    chainA[i] = {first[i], nullptr, i + 1 < kQuads ? &chainA[i + 1] : nullptr, 0.5f};
    chainB[i] = {second[i], nullptr, i + 1 < kQuads ? &chainB[i + 1] : nullptr, 0.5f};
  }

  S_EFFECT_DISPLAY_SLOT* pA = MakeSlot(4 * kQuads, kQuads);
  S_EFFECT_DISPLAY_SLOT* pB = MakeSlot(4 * kQuads, kQuads);
  CEffectVertexBuilder builderA;
  CEffectVertexBuilder builderB;
  std::thread workerA([&] { m_Renderer.Build(&builderA, chainA.data(), pA, kQuads); });
  std::thread workerB([&] { m_Renderer.Build(&builderB, chainB.data(), pB, kQuads); });
  workerA.join();
  workerB.join();
  ASSERT_EQ(pA->dwRecordCount, kQuads);
  ASSERT_EQ(pB->dwRecordCount, kQuads);
  // Copied out because the builds below write over the same locked memory.
  const std::vector<S_EFFECT_VERTEX> concurrentA(pA->pLocked, pA->pLocked + 4 * kQuads);
  const std::vector<S_EFFECT_VERTEX> concurrentB(pB->pLocked, pB->pLocked + 4 * kQuads);

  Build(pA, chainA.data());
  Build(pB, chainB.data());
  EXPECT_EQ(std::memcmp(concurrentA.data(), pA->pLocked, concurrentA.size() * sizeof(S_EFFECT_VERTEX)), 0);
  EXPECT_EQ(std::memcmp(concurrentB.data(), pB->pLocked, concurrentB.size() * sizeof(S_EFFECT_VERTEX)), 0);
}

}  // namespace
}  // namespace zeb2::test
