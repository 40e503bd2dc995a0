// Emitters: the amount carried between steps, the rate modes, spread steps with their
// ages and positions moved back along the frame's motion, bursts, the alive test, the
// parameter commands, spawns at given transforms, reset, and the orientation frame of
// the emitter path.
#include "engine/effect/emit/effect_emitter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "tests/engine/effect/emit/emit_fixture.h"

namespace zeb2 {
namespace {

using test::ExpectMat;
using test::ExpectVec;
using test::LoadMat;
using test::LoadVec;


// Tests add all their records first and then call Load; At, E and F are used after that. The
// members hold offsets, which stay good while the byte buffer still grows.
class EffectEmitterTest : public test::EmitFixture {
 protected:
  // A unit, one link of count 1 to it, and an emitter of a point shape at (1, 1, 1).
  void Build(const tools::SEffectEmitterSpec& spec, uint32_t dwUnitFlags = kEffectUnitEnabled,
             const tools::SEffectSpawnLinkSpec& link = {}, std::vector<size_t> tracks = {}) {
    // The 64 is the number of particles the unit can hold, which the test of a huge amount relies
    // on.
    m_nUnit = AddUnit(64, dwUnitFlags);
    m_nLink = AddLink(m_nUnit, link);
    // With a count of 1 a batch makes one particle, so the number of new particles equals the
    // number of batches the emitter asked for.
    SetExpression(m_nLink, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
    m_nShape = PointShape(1, 1, 1);
    m_nEmitter = AddEmitter(spec, m_nShape, {m_nLink}, std::move(tracks));
    Load();
  }
  uint8_t* E() { return At(m_nEmitter); }
  float F(size_t nAt) { return EffectLoadFloat(E(), nAt); }
  // Particles made by one call.
  template <typename F>
  size_t Made(F&& f) {
    // Counts by difference, so particles from earlier calls don't matter. The call must not lower
    // the live count, or the unsigned subtraction wraps to a huge number.
    const size_t n = Live(m_nUnit);
    f();
    return Live(m_nUnit) - n;
  }

  size_t m_nUnit = 0, m_nLink = 0, m_nShape = 0, m_nEmitter = 0;
};

TEST_F(EffectEmitterTest, ARateOf2Point5AStepEmits2323) {
  Build({.dwFlags = kEffectEmitterEnabled, .fRate = 2.5f});
  // The amount is per step in this mode, so the 0.1 doesn't scale it. Steps run 2.5 (2 made, 0.5
  // kept), 3.0 (3 made, 0 kept), and the same again.
  for (size_t n : {2u, 3u, 2u, 3u}) EXPECT_EQ(Made([&] { EffectEmitterStep(E(), 0.1f); }), n);
  EXPECT_NEAR(F(kEffectEmitterRemainderAt), 0.0f, 1e-5f);
  // The total sums the amounts handed over, fractions included: 4 steps of 2.5 give 10.
  EXPECT_NEAR(F(kEffectEmitterTotalAt), 10.0f, 1e-5f);
}

TEST_F(EffectEmitterTest, ARateOf0Point4EmitsOnTheThirdStepWith0Point2Left) {
  Build({.dwFlags = kEffectEmitterEnabled, .fRate = 0.4f});
  // The carried amount grows 0.4, 0.8, 1.2; the third step takes the whole 1 and leaves 0.2.
  for (size_t n : {0u, 0u, 1u}) EXPECT_EQ(Made([&] { EffectEmitterStep(E(), 0.1f); }), n);
  EXPECT_NEAR(F(kEffectEmitterRemainderAt), 0.2f, 1e-5f);
}

TEST_F(EffectEmitterTest, TheRateModesScaleTheAmount) {
  // All three emitters feed this one unit, so it gets room for 256 particles; a full unit would
  // cut the later counts short.
  m_nUnit = AddUnit(256);
  m_nLink = AddLink(m_nUnit);
  SetExpression(m_nLink, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
  const size_t nBox = Shape(1, {1, 2, 3});
  const size_t nPerSecond = AddEmitter({.dwFlags = kEffectEmitterEnabled | 1, .fRate = 40}, nBox, {m_nLink});
  const size_t nMeasure = AddEmitter({.dwFlags = kEffectEmitterEnabled | 2, .fRate = 2}, nBox, {m_nLink});
  const size_t nFaded = AddEmitter({.dwFlags = kEffectEmitterEnabled | kEffectEmitterFaded, .fRate = 10}, nBox, {m_nLink});
  Load();
  // The fade factor belongs to the image record, not to the emitter, and is written after Load as
  // a run-time value.
  EffectStoreFloat(At(m_Writer.ImageAt()), kEffectImageFadeFactorAt, 0.5f);
  // The measure is taken from the shape's own operation, so the test pins how the rate uses it and
  // not its value.
  const float fMeasure = EffectShapeOps(At(nBox)).pMeasure(At(nBox));
  const struct {
    size_t nAt;
    float fAmount;
  } cases[] = {{nPerSecond, 40 * 0.25f}, {nMeasure, 2 * 0.25f * fMeasure}, {nFaded, 10 * 0.5f}};
  // Expected amounts: 40 a second over 0.25 s is 10; mode 2 multiplies by time and by the measure;
  // the faded one is per step, so 10 times 0.5 is 5, with no time in it.
  for (const auto& c : cases) {
    const size_t n = Live(m_nUnit);
    EffectEmitterStep(At(c.nAt), 0.25f);
    EXPECT_NEAR(EffectLoadFloat(At(c.nAt), kEffectEmitterTotalAt), c.fAmount, 1e-4f);
    // The cast drops the fraction, which matches the particles made because each emitter starts
    // with no remainder.
    EXPECT_EQ(Live(m_nUnit) - n, static_cast<size_t>(c.fAmount));
  }
}

TEST_F(EffectEmitterTest, ASpreadStepAgesItsParticlesAndMovesThemBackAlongTheFrame) {
  const uint32_t dwSpread = kEffectEmitterEnabled | kEffectEmitterSpread;
  m_nUnit = AddUnit();
  // The second unit keeps its particles in its own space, so the frame's motion must not shift
  // them. One emitter feeds both units to compare them on the same step.
  const size_t nOwn = AddUnit(64, kEffectUnitEnabled | kEffectUnitOwnSpace);
  m_nLink = AddLink(m_nUnit);
  const size_t nOwnLink = AddLink(nOwn);
  for (size_t nAt : {m_nLink, nOwnLink}) SetExpression(nAt, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
  m_nShape = PointShape(1, 1, 1);
  m_nEmitter = AddEmitter({.dwFlags = dwSpread, .fRate = 3.5f}, m_nShape, {m_nLink, nOwnLink});
  // Has its own carried remainder, so its single step splits up just like that of the first
  // emitter.
  const size_t nAged = AddEmitter({.dwFlags = dwSpread | kEffectEmitterAgeByStep, .fRate = 3.5f}, m_nShape, {m_nLink});
  Load();
  // The frame moves along +x at 2 a second.
  for (size_t nAt : {m_nEmitter, nAged}) EffectEmitterFrame(At(nAt))->matVelocity.m[12] = 2.0f;

  // 3.5 over 0.35: three particles, a step of 0.1 between births, 0.05 carried.
  EffectEmitterStep(E(), 0.35f);
  const std::vector<uint8_t*> world = Particles(m_nUnit);
  const std::vector<uint8_t*> own = Particles(nOwn);
  ASSERT_EQ(world.size(), 3u);
  ASSERT_EQ(own.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    // Ages come out as 0.05, 0.15 and 0.25. At 2 a second the world particles sit 2t behind the
    // point at x = 1, so at 0.9, 0.7 and 0.5.
    const float t = 0.05f + 0.1f * static_cast<float>(k);  // newest (i = 0) first
    SCOPED_TRACE(t);
    EXPECT_NEAR(EffectLoadFloat(world[k], test::kEmitAgeAt), t, 1e-5f);
    EXPECT_NEAR(EffectLoadFloat(own[k], test::kEmitAgeAt), t, 1e-5f);
    ExpectVec(LoadVec(world[k], test::kEmitPositionAt), {1 - 2 * t, 1, 1, 1}, "moved back");
    ExpectVec(LoadVec(own[k], test::kEmitPositionAt), {1, 1, 1, 1}, "a unit in its own space stays");
  }
  // With flag 8 the step's time is added to every age.
  EffectUnitReset(At(m_nUnit));
  // Expected ages are the earlier ones plus the whole step of 0.35: 0.40, 0.50 and 0.60.
  EffectEmitterStep(At(nAged), 0.35f);
  const std::vector<uint8_t*> aged = Particles(m_nUnit);
  ASSERT_EQ(aged.size(), 3u);
  for (size_t k = 0; k < 3; ++k)
    EXPECT_NEAR(EffectLoadFloat(aged[k], test::kEmitAgeAt), 0.35f + 0.05f + 0.1f * static_cast<float>(k), 1e-5f);
}

TEST_F(EffectEmitterTest, ADisabledEmitterRunsNoTrackAndEmitsNothingButStillBursts) {
  // A track that adds 1 a second to W0 (an expression track of kind 6).
  std::vector<size_t> tracks;
  {
    tools::CEffectElementWriter w(&m_Bytes);
    // The expression has to be written between BeginTrack and EndTrack, since it forms the body of
    // the track.
    const size_t nTrack = w.BeginTrack(6, static_cast<int32_t>(kEffectEmitterWorkAt));
    tools::CEffectExpressionWriter(&m_Bytes).Immediate(1.0f);
    w.EndTrack(nTrack);
    tracks.push_back(nTrack);
  }
  Build({.dwFlags = 0, .fRate = 5}, kEffectUnitEnabled, {}, tracks);
  // The rate of 5 would give 5 particles here; being disabled stops the step before both the
  // tracks and the emission.
  EXPECT_EQ(Made([&] { EffectEmitterStep(E(), 1.0f); }), 0u);
  EXPECT_EQ(F(kEffectEmitterWorkAt), 0.0f) << "no track ran";
  EXPECT_EQ(Made([&] {
              // A burst hands its amount straight to emission, past the enabled flag that holds
              // back the step.
              EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandBurst, kEffectElementEmitters), EffectFloatBlock(3.0f));
            }),
            3u);
  // Enabled by command kind 0, it runs its track and emits.
  EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandVisible, kEffectElementEmitters), E());
  // The rate gives 5, and the track adds 1 a second for 1 s to W0, which the earlier disabled step
  // had left at 0.
  EXPECT_EQ(Made([&] { EffectEmitterStep(E(), 1.0f); }), 5u);
  EXPECT_EQ(F(kEffectEmitterWorkAt), 1.0f);
  // A burst that is not finite, or negative, emits nothing and keeps the remainder.
  EXPECT_EQ(Made([&] { EffectEmitterEmit(E(), std::numeric_limits<float>::infinity(), 0.0f); }), 0u);
  // NaN compares false with everything, so a test for a negative amount alone would let it
  // through.
  EXPECT_EQ(Made([&] { EffectEmitterEmit(E(), std::numeric_limits<float>::quiet_NaN(), 0.0f); }), 0u);
  EXPECT_EQ(Made([&] { EffectEmitterEmit(E(), -4.0f, 0.0f); }), 0u);
  // The remainder is added to later amounts, so an infinity or NaN stored there would spoil the
  // steps that follow.
  EXPECT_TRUE(std::isfinite(F(kEffectEmitterRemainderAt)));
}

TEST_F(EffectEmitterTest, AHugeAmountStopsOnceEveryUnitIsFull) {
  Build({.dwFlags = kEffectEmitterEnabled, .fRate = 1e9f});
  // The amount asks for a billion batches, but the loop must end once the unit has its 64
  // particles and takes no more.
  EXPECT_EQ(Made([&] { EffectEmitterStep(E(), 0.1f); }), 64u);
  // 3e38 is still a finite float, so it passes the check on the amount; the full unit is what ends
  // this call.
  EXPECT_EQ(Made([&] { EffectEmitterEmit(E(), 3e38f, 0.0f); }), 0u);
}

TEST_F(EffectEmitterTest, AliveWhileFastEnoughNeverStartedOrHeldByARateTrack) {
  // An event track on the rate that answers true while W0 is at most 1.
  std::vector<size_t> tracks;
  {
    tools::CEffectElementWriter w(&m_Bytes);
    const std::vector<tools::EffectEvent> events = {{1.0f, 0.0f}};
    // The track watches W0 and has a single event at 1.0, so it has something left to do until W0
    // passes 1. Its target is the rate, which is what lets it hold the emitter alive.
    tracks.push_back(w.EventTrack(5, static_cast<int32_t>(kEffectEmitterRateAt), static_cast<int32_t>(kEffectEmitterWorkAt), events));
  }
  Build({.dwFlags = kEffectEmitterEnabled | 1, .fRate = 0}, kEffectUnitEnabled, {}, tracks);
  EXPECT_TRUE(EffectEmitterIsAlive(E())) << "nothing handed to emission yet";
  // A rate of 0 over 0.1 s adds 0 to the total, so the emitter still counts as not started.
  EffectEmitterStep(E(), 0.1f);
  EXPECT_TRUE(EffectEmitterIsAlive(E())) << "rate 0 hands 0";
  // A nonzero total marks the emitter as started. From here on, the rate or the track has to keep
  // it alive.
  EffectStoreFloat(E(), kEffectEmitterTotalAt, 0.5f);
  EXPECT_TRUE(EffectEmitterIsAlive(E())) << "the rate track may still change the rate";
  // W0 at 2 lies past the event at 1.0, so the track no longer holds it, and a rate of 0 is below
  // the threshold. W0 stays at 2 for the rest of the test, leaving the rate to decide alone.
  EffectStoreFloat(E(), kEffectEmitterWorkAt, 2.0f);
  EXPECT_FALSE(EffectEmitterIsAlive(E()));
  // The thresholds: 0.0011920929 a second in mode 1, 1.1920929e-05 otherwise.
  EffectStoreFloat(E(), kEffectEmitterRateAt, 0.001f);
  EXPECT_FALSE(EffectEmitterIsAlive(E()));
  // Dropping the mode bit leaves the rate at 0.001 but lowers the threshold to about 1.19e-5, so
  // the same rate now counts as fast enough.
  EffectStoreU32(E(), kEffectEmitterFlagsAt, kEffectEmitterEnabled);
  EXPECT_TRUE(EffectEmitterIsAlive(E()));
  // 1e-5 lies just under the per-step threshold of 1.1920929e-05.
  EffectStoreFloat(E(), kEffectEmitterRateAt, 1e-5f);
  EXPECT_FALSE(EffectEmitterIsAlive(E()));
}

TEST_F(EffectEmitterTest, ValuesByParameterId) {
  Build({.dwFlags = kEffectEmitterEnabled});
  struct Case {
    uint32_t dwId;
    size_t nAt;
  };
  // Ids don't follow the order of the fields: id 2 is at 92 and id 5 at 12. The pairs are spelled
  // out as numbers, so a change to the record's layout or the id mapping fails here.
  const Case cases[] = {{2, 92},  {3, 24},  {4, 16},  {5, 12},  {6, 20},  {7, 28},  {8, 32},  {9, 36},
                        {10, 40}, {11, 44}, {12, 48}, {19, 96}, {20, 64}, {21, 56}, {22, 52}, {23, 60},
                        {24, 68}, {25, 72}, {26, 76}, {27, 80}, {28, 84}, {29, 88}};
  for (const Case& c : cases) {
    S_EFFECT_PARAM param{};
    param.dwId = c.dwId;
    param.wType = kEffectParamFloat;
    // The value depends on the id, so two ids with their fields swapped would not pass.
    param.fValue = 100.0f + static_cast<float>(c.dwId);
    EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters), &param);
    EXPECT_EQ(F(c.nAt), param.fValue) << "id " << c.dwId;
  }
  // Ids 13 and 14 write nothing.
  std::vector<uint8_t> before(E(), E() + kEffectEmitterRecordSize);
  // Id 30 lies just past the last id of the table. The whole record is compared, so a write to the
  // wrong field would show as well.
  for (uint32_t id : {13u, 14u, 30u}) {
    S_EFFECT_PARAM param{id, 4, kEffectParamFloat, {}, nullptr};
    param.fValue = 5.0f;
    EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters), &param);
  }
  EXPECT_EQ(std::vector<uint8_t>(E(), E() + kEffectEmitterRecordSize), before);
  // Ids 0 and 1: the shape's position and matrix; 15 to 18 the frame's links.
  const S_VECTOR4 position{4, 5, 6, 1};
  S_EFFECT_PARAM param{0, 16, kEffectParamVector, {}, nullptr};
  // A vector is passed by pointer, so position has to outlive the call; the small types go in the
  // parameter itself.
  param.pValue = &position;
  EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters), &param);
  // The position is the matrix's fourth row, 48 bytes in: three rows of four floats come before
  // it.
  ExpectVec(LoadVec(At(m_nShape), kEffectShapeMatrixAt + 48), position, "id 0");
  const S_MATRIX44 m{{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 7, 8, 9, 1}};
  param = {1, 64, kEffectParamMatrix, {}, nullptr};
  param.pValue = &m;
  EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters), &param);
  // The matrix replaces the whole of the shape's, the position just set by id 0 included.
  EXPECT_EQ(std::memcmp(At(m_nShape) + kEffectShapeMatrixAt, &m, sizeof m), 0) << "id 1";
  for (uint32_t id = 15; id <= 18; ++id) {
    param = {id, 4, kEffectParamInt, {}, nullptr};
    // The id doubles as the value, so the four checks below also show which field each id reached.
    param.nValue = static_cast<int32_t>(id);
    EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandValue, kEffectElementEmitters), &param);
  }
  const S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(E());
  EXPECT_EQ(pFrame->nLinkA, 15);
  EXPECT_EQ(pFrame->dwNodeA, 16u);
  EXPECT_EQ(pFrame->nLinkB, 17);
  EXPECT_EQ(pFrame->dwNodeB, 18u);
}

TEST_F(EffectEmitterTest, ResetRestoresTheInitialValuesAndThePristineShape) {
  m_nUnit = AddUnit();
  m_nLink = AddLink(m_nUnit);
  m_nShape = PointShape(1, 1, 1);
  // A second shape with the same values, so that moving the first leaves something intact to
  // restore from.
  const size_t nCopy = PointShape(1, 1, 1);
  tools::SEffectEmitterSpec spec{.dwFlags = kEffectEmitterEnabled, .fRate = 3};
  // Initial value 5 becomes W5, which lies 20 bytes into the working values at 4 bytes each.
  spec.afInitial[5] = 2.0f;
  m_nEmitter = AddEmitter(spec, m_nShape, {m_nLink});
  m_Writer.PointLink(m_nEmitter + tools::kEffectEmitterWriterPristineAt, nCopy);
  Load();
  const S_VECTOR4 moved{9, 9, 9, 1};
  EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandKind2, kEffectElementEmitters), const_cast<S_VECTOR4*>(&moved));
  ExpectVec(LoadVec(At(m_nShape), kEffectShapeMatrixAt + 48), moved, "kind 2 moves the shape");
  // These stores push each field away from what reset must give back, so a field that reset
  // skipped would fail its check.
  EffectStoreFloat(E(), kEffectEmitterWorkAt + 20, 8.0f);
  EffectStoreFloat(E(), kEffectEmitterRateAt, 0.0f);
  EffectStoreFloat(E(), kEffectEmitterRemainderAt, 0.5f);
  EffectEmitterFrame(E())->dwRefCount = 9;
  EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandReset, kEffectElementEmitters), nullptr);
  ExpectVec(LoadVec(At(m_nShape), kEffectShapeMatrixAt + 48), {1, 1, 1, 1}, "the pristine copy");
  EXPECT_EQ(F(kEffectEmitterWorkAt + 20), 2.0f);
  EXPECT_EQ(F(kEffectEmitterRateAt), 3.0f);
  EXPECT_EQ(F(kEffectEmitterRemainderAt), 0.0f);
  // The count goes back to 1, not to 0 and not to the 9 it had.
  EXPECT_EQ(EffectEmitterFrame(E())->dwRefCount, 1u);
  EXPECT_TRUE(EffectLoadU32(E(), kEffectEmitterFlagsAt) & kEffectEmitterWasReset);
}

TEST_F(EffectEmitterTest, SpawnsAtGivenTransformsTakeTheTransformIntoTheEmittersSpace) {
  m_nUnit = AddUnit();
  const size_t nOwn = AddUnit(64, kEffectUnitEnabled | kEffectUnitOwnSpace);
  m_nLink = AddLink(m_nUnit);
  const size_t nOwnLink = AddLink(nOwn);
  for (size_t nAt : {m_nLink, nOwnLink}) SetExpression(nAt, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
  // A shape at the origin adds nothing, so the positions below come from the given transform
  // alone.
  m_nShape = PointShape(0, 0, 0);
  m_nEmitter = AddEmitter({.dwFlags = kEffectEmitterEnabled}, m_nShape, {m_nLink, nOwnLink});
  Load();
  // The frame sits at (10, 0, 0) and moves along +y at 3 a second.
  S_EFFECT_LINK_FRAME* pFrame = EffectEmitterFrame(E());
  // The inverse carries the world into the frame: a frame at x = 10 has -10 in its translation.
  pFrame->matInverse.m[12] = -10.0f;
  pFrame->matVelocity.m[13] = 3.0f;
  const S_VECTOR4 point{12, 1, 0, 1};
  const S_MATRIX44 world{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 15, 2, 0, 1}};
  const S_VECTOR4 direction{0, 0, 4, 0};
  struct Case {
    const char* pName;
    uint32_t dwCount, dwMode;
    const void* pA;
    size_t nWorld, nOwn;
    S_VECTOR4 position, velocity, ownVelocity;
  };
  // The point at x = 12 becomes 12 - 10 = 2, and the matrix at 15 becomes 5. A matrix alone takes
  // on the frame's velocity, but not in the unit with its own space. A given direction stands in
  // its place. In the last case the velocity runs from the spawn at (5, 2, 0) to the row's (0, 0,
  // 0), giving (-5, -2, 0).
  const Case cases[] = {
      {"mode 0 emits the count", 2, 0, nullptr, 2, 2, {0, 0, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a position, through the inverse", 2, kEffectSpawnPosition, &point, 2, 2, {2, 1, 0, 1}, {0, 0, 0, 0}, {0, 0, 0, 0}},
      {"a matrix, with the frame's velocity", 1, kEffectSpawnMatrix, &world, 1, 1, {5, 2, 0, 1}, {0, 3, 0, 0}, {0, 0, 0, 0}},
      {"a position with a direction", 1, kEffectSpawnPosition | kEffectSpawnDirection, &point, 1, 1, {2, 1, 0, 1}, {0, 0, 4, 0}, {0, 0, 4, 0}},
      {"a matrix with a direction in a matrix's row 3", 1, kEffectSpawnMatrix | kEffectSpawnDirectionRow3, &world, 1, 1,
       {5, 2, 0, 1}, {-5, -2, 0, 0}, {-5, -2, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    // Both units are emptied between cases, since the counts below are absolute.
    EffectUnitReset(At(m_nUnit));
    EffectUnitReset(At(nOwn));
    // The mode decides how the last pointer is read: as a whole matrix whose row 3 counts, or as
    // one vector. The modes without a direction bit leave it unused, as their zero velocities
    // show.
    const void* pC = (c.dwMode & kEffectSpawnDirectionRow3) ? static_cast<const void*>(&test::kIdentityRows) : &direction;
    S_EFFECT_SPAWN_BLOCK block{c.dwCount, c.dwMode, c.pA, pC};
    EffectEmitterSetParameter(E(), MakeEffectCommand(kEffectCommandTransform, kEffectElementEmitters), &block);
    // The links have a count of 1, so the number of particles equals the number of repeats in the
    // block.
    ASSERT_EQ(Live(m_nUnit), c.nWorld);
    ASSERT_EQ(Live(nOwn), c.nOwn);
    for (uint8_t* p : Particles(m_nUnit)) {
      ExpectVec(LoadVec(p, test::kEmitPositionAt), c.position, "position");
      ExpectVec(LoadVec(p, test::kEmitVelocityAt), c.velocity, "velocity");
    }
    for (uint8_t* p : Particles(nOwn)) ExpectVec(LoadVec(p, test::kEmitVelocityAt), c.ownVelocity, "own space");
  }
}

TEST_F(EffectEmitterTest, TheEmitterPathTurnsItsFrameTowardsTheSpawnPoint) {
  m_nUnit = AddUnit();
  // The two links differ in how they build the frame, and just this one inherits the frame's
  // velocity, so the expected velocities differ as well.
  const size_t nRadial = AddLink(m_nUnit, {.dwFlags = 1 | kEffectSpawnInheritVelocity});
  const size_t nAboutY = AddLink(m_nUnit, {.dwFlags = 2});
  for (size_t nAt : {nRadial, nAboutY}) {
    SetExpression(nAt, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
    m_Writer.PointLink(nAt + tools::kEffectSpawnLinkWriterVelocityShapeAt, PointShape(1, 0, 0));
  }
  m_nShape = PointShape(0, 0, 0);
  tools::SEffectEmitterSpec spec{.dwFlags = kEffectEmitterEnabled};
  spec.afInitial[5] = 3.0f;  // the speed factor
  m_nEmitter = AddEmitter(spec, m_nShape, {nRadial, nAboutY});
  Load();
  EffectEmitterFrame(E())->matVelocity.m[14] = 0.5f;  // the frame moves along +z
  const S_MATRIX44 b = test::Identity44();
  // The vector q is the spawn point; x, y and z are the rows expected in the particle's stored
  // frame.
  struct Case {
    const char* pName;
    size_t nLink;
    S_VECTOR4 q;
    S_VECTOR4 x, y, z;
  };
  // The z row is the direction to q, x is up cross z, and y is z cross x. For q = (5, 0, 0): z =
  // (1, 0, 0), x = (0, 0, -1), y = (0, 1, 0). Along the y axis that cross product vanishes, so x
  // falls back to (1, 0, 0). About y, the point (3, 4, 0) is flattened to (3, 0, 0) first; a point
  // with no length left keeps B's direction.
  const Case cases[] = {
      {"radial towards +x", nRadial, {5, 0, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
      {"radial along the y axis", nRadial, {0, 5, 0, 1}, {1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}},
      {"radial at the centre keeps B", nRadial, {0, 0, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
      {"about y, the y part dropped", nAboutY, {3, 4, 0, 1}, {0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}},
      {"about y, straight up keeps B's z", nAboutY, {0, 5, 0, 1}, {1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    EffectUnitReset(At(m_nUnit));
    // Calls the batch directly with the emitter's record, so the spawn point is chosen by the case
    // and not drawn from the shape.
    ASSERT_TRUE(SpawnBatch(At(c.nLink), c.q, c.q, E(), b, 0.0f));
    const std::vector<uint8_t*> particles = Particles(m_nUnit);
    ASSERT_EQ(particles.size(), 1u);
    const S_MATRIX44 g = LoadMat(particles[0], test::kEmitFrameAt);
    ExpectVec({g.m[0], g.m[1], g.m[2], g.m[3]}, c.x, "x");
    ExpectVec({g.m[4], g.m[5], g.m[6], g.m[7]}, c.y, "y");
    ExpectVec({g.m[8], g.m[9], g.m[10], g.m[11]}, c.z, "z");
    // The velocity: the sample plus the frame's velocity at G's origin (flag bit 4),
    // times W5.
    const S_VECTOR4 v = c.nLink == nRadial ? S_VECTOR4{3, 0, 1.5f, 0} : S_VECTOR4{3, 0, 0, 0};
    // The radial link gives (1, 0, 0 + 0.5) times 3 = (3, 0, 1.5), the other one (1, 0, 0) times
    // 3. The sample keeps its direction even where the frame has turned.
    ExpectVec(LoadVec(particles[0], test::kEmitVelocityAt), v, "velocity");
    // The emitter's factor of 3 must not stay in the link, or it would act on the next batch too.
    EXPECT_EQ(EffectLoadFloat(At(c.nLink), kEffectSpawnLinkSpeedAt), 1.0f) << "back between batches";
  }
}

}  // namespace
}  // namespace zeb2
