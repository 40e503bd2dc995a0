// The bounds on spawning that no count read from a file can pass: a batch tries no more
// particles than its unit's blocks hold, a unit takes a bounded number of spawn tries
// between two updates (particles that die in their first step count, and so does a
// batch that tries none), and a unit that grows chains a bounded number of blocks. Each
// case ran for hours, or grew without end, before the bounds; a watchdog fails them in
// seconds should that come back.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>

#include "engine/effect/emit/effect_emitter.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/math/effect_random.h"
#include "engine/effect/object/effect_param.h"
#include "engine/effect/unit/effect_unit.h"
#include "engine/system/debug_print.h"
#include "platform/headless/crt_rand.h"
#include "tests/engine/effect/emit/emit_fixture.h"
#include "tests/support/watchdog.h"

namespace zeb2 {
namespace {

constexpr float kHugeCount = 1e10f;
constexpr uint32_t kEveryRepeat = 0xFFFFFFFFu;

class EffectSpawnBoundsTest : public test::EmitFixture {
 protected:
  // A unit of the fixture's kind and layout whose particles die at their age: with a
  // life of 0 every particle dies in its first step.
  size_t AddDyingUnit(uint32_t dwCapacity, uint32_t dwFlags, bool bDiesAtOnce) {
    tools::SEffectUnitSpec spec;
    spec.dwFlags = dwFlags;
    spec.dwCapacityA = 1;
    spec.dwCapacityB = dwCapacity;
    spec.dwParticleSize = test::kEmitParticleSize;
    spec.byLifeFlags = kEffectLifeKillAtAge;
    spec.fLife = bDiesAtOnce ? 0.0f : 100.0f;
    spec.attributes = {{6, test::kEmitPositionAt}, {10, test::kEmitVelocityAt}, {12, test::kEmitFrameAt}};
    spec.ops = {{0, 0}, {1, 5}, {2, 2}};
    const size_t nAt = tools::WriteEffectUnit(&m_Bytes, spec).nUnitAt;
    m_Units.push_back(nAt);
    return nAt;
  }
  // One unit, one link of the count into it, and an emitter of rate per step at a point.
  void Build(uint32_t dwCapacity, uint32_t dwUnitFlags, bool bDiesAtOnce, float fCount, float fRate = 0.0f) {
    m_nUnit = AddDyingUnit(dwCapacity, dwUnitFlags, bDiesAtOnce);
    m_nLink = AddLink(m_nUnit);
    SetExpression(m_nLink, tools::kEffectSpawnLinkWriterCountAt, fCount);
    m_nEmitter = AddEmitter({.dwFlags = kEffectEmitterEnabled, .fRate = fRate}, PointShape(1, 2, 3), {m_nLink});
    Load();
  }
  bool Batch() {
    EffectMakeDefaultEmitter(&m_Default);
    const S_VECTOR4 origin{0, 0, 0, 1};
    return SpawnIntoUnit(At(m_nLink), test::Identity44(), origin, S_VECTOR4{}, m_Default.ab, nullptr, 0.0f);
  }
  uint64_t Tries() { return EffectUnitSpawnsSpent(At(m_nUnit)); }
  uint32_t Blocks() {
    uint32_t n = 0;
    for (S_EFFECT_NODE_POOL* p = EffectUnitFirstBlock(At(m_nUnit)); p; p = p->pNextPool) ++n;
    return n;
  }

  size_t m_nUnit = 0, m_nLink = 0, m_nEmitter = 0;
  S_EFFECT_DEFAULT_EMITTER m_Default{};
  test_support::CWatchdog m_Watchdog{std::chrono::seconds(30)};
};

// The shape of the effect definition that held its first frame for ever: 64 particles
// of life 0, a batch count of 1e10, an emitter of rate 1. Every frame ends, each having
// tried the 64 particles the unit's block holds.
TEST_F(EffectSpawnBoundsTest, ABatchCountOf1e10EndsItsFrame) {
  Build(64, kEffectUnitEnabled, true, kHugeCount, 1.0f);
  for (int nFrame = 0; nFrame < 3; ++nFrame) {
    SCOPED_TRACE(nFrame);
    EffectEmitterPreStep(At(m_nEmitter), 1.0f / 30.0f);
    EffectUnitUpdate(At(m_nUnit), 1.0f / 30.0f, true);
    EffectEmitterStep(At(m_nEmitter), 1.0f / 30.0f);
    EXPECT_EQ(Tries(), 64u);
    EXPECT_EQ(Live(m_nUnit), 0u) << "every particle died in its first step";
  }
}

// The ways a file's counts reached the batch loop, each with the spawn tries its unit
// counted once the request ended.
enum class EWay { Batch, Burst, EmitterRepeats, LinkRepeats };
struct SSpawnCase {
  const char* pName;
  EWay eWay;
  uint32_t dwUnitFlags;
  float fCount;
  uint64_t nTries;
};
constexpr uint32_t kGrow = kEffectUnitEnabled | kEffectUnitGrow;
const SSpawnCase kSpawnCases[] = {
    {"ABatchOf1e10IntoABlockOf64", EWay::Batch, kEffectUnitEnabled, kHugeCount, 64},
    {"ABatchOf1e10IntoAUnitThatGrows", EWay::Batch, kGrow, kHugeCount, kEffectUnitSpawnsPerStep},
    {"ABurstOf3e38SuchBatches", EWay::Burst, kGrow, kHugeCount, kEffectUnitSpawnsPerStep},
    {"EveryRepeatOfAnEmptyBatchAtAGivenPlace", EWay::EmitterRepeats, kEffectUnitEnabled, 0.0f,
     kEffectUnitSpawnsPerStep},
    {"EveryRepeatOfALinksBatchOf1AtAGivenPlace", EWay::LinkRepeats, kEffectUnitEnabled, 1.0f, kEffectUnitSpawnsPerStep},
};

class EffectSpawnBoundsCaseTest : public EffectSpawnBoundsTest, public testing::WithParamInterface<SSpawnCase> {};

TEST_P(EffectSpawnBoundsCaseTest, EndsWithinItsUnitsBounds) {
  const SSpawnCase& c = GetParam();
  Build(64, c.dwUnitFlags, true, c.fCount);
  const S_VECTOR4 at{1, 2, 3, 1};
  const S_EFFECT_SPAWN_BLOCK block{kEveryRepeat, kEffectSpawnPosition, &at, nullptr};
  switch (c.eWay) {
    case EWay::Batch:
      EXPECT_FALSE(Batch()) << "the rest of the count refused";
      break;
    case EWay::Burst:
      EffectEmitterSetParameter(At(m_nEmitter), MakeEffectCommand(kEffectCommandBurst, kEffectElementEmitters),
                                EffectFloatBlock(3e38f));
      break;
    case EWay::EmitterRepeats:
      EffectEmitterSpawnAt(At(m_nEmitter), block);
      break;
    case EWay::LinkRepeats:
      EffectSpawnLinkSpawnAt(At(m_nLink), block);
      break;
  }
  EXPECT_EQ(Tries(), c.nTries);
  EXPECT_EQ(Live(m_nUnit), 0u) << "every particle died in its first step";
}

INSTANTIATE_TEST_SUITE_P(Ways, EffectSpawnBoundsCaseTest, testing::ValuesIn(kSpawnCases),
                         [](const testing::TestParamInfo<SSpawnCase>& info) { return std::string(info.param.pName); });

// A unit that has taken its step's tries refuses every batch before drawing its count,
// until its next update.
TEST_F(EffectSpawnBoundsTest, AUnitOutOfTriesRefusesUntilItsNextUpdate) {
  Build(64, kEffectUnitEnabled | kEffectUnitGrow, true, kHugeCount);
  EXPECT_FALSE(Batch());
  ASSERT_EQ(Tries(), kEffectUnitSpawnsPerStep);
  plat::crt_srand(11);
  const int nFirst = RandInt();
  plat::crt_srand(11);
  EXPECT_FALSE(Batch());
  EXPECT_EQ(RandInt(), nFirst) << "no count drawn";
  EffectUnitUpdate(At(m_nUnit), 1.0f / 30.0f, true);
  EXPECT_EQ(Tries(), 0u);
  EXPECT_FALSE(Batch());
  EXPECT_EQ(Tries(), kEffectUnitSpawnsPerStep) << "a fresh step's tries";
}

// A unit that grows stops at its most blocks, full of particles that live on.
TEST_F(EffectSpawnBoundsTest, AGrowingUnitChainsAtMostItsMostBlocks) {
  Build(1, kEffectUnitEnabled | kEffectUnitGrow, false, kHugeCount);
  EXPECT_FALSE(Batch());
  EXPECT_EQ(Blocks(), kEffectUnitMaxBlocks);
  const uint32_t dwLive = static_cast<uint32_t>(Live(m_nUnit));
  EXPECT_GE(dwLive, kEffectUnitMaxBlocks);
  EXPECT_LT(Tries(), kEffectUnitSpawnsPerStep) << "refused for want of a block, not of tries";
  EffectUnitUpdate(At(m_nUnit), 1.0f / 30.0f, true);
  EXPECT_FALSE(Batch());
  EXPECT_EQ(Blocks(), kEffectUnitMaxBlocks);
  EXPECT_EQ(Live(m_nUnit), dwLive);
}

}  // namespace
}  // namespace zeb2
