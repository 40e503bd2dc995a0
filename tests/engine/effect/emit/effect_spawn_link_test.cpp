// Spawn links: the batch count and its draw, the per-particle transform, the emitter
// path's orientation frame and inherited velocity, spawns with a direction and at given
// transforms, the value operations and the parameter commands.
#include "engine/effect/emit/effect_spawn_link.h"

#include <gtest/gtest.h>

#include <bit>

#include "engine/system/debug_print.h"
#include "platform/headless/crt_rand.h"
#include "tests/engine/effect/emit/emit_fixture.h"

namespace zeb2 {
namespace {

using test::ExpectMat;
using test::ExpectVec;
using test::LoadMat;
using test::LoadVec;


// Each test lays out units, links and expressions through the fixture's writers first and calls
// Load() last. Load() copies the bytes into a new image, so At() works only after it, and the
// offsets from AddUnit and AddLink stay good because they are offsets, not addresses.
class EffectSpawnLinkTest : public test::EmitFixture {
 protected:
  // Spawns one batch at the origin through the link with the default emitter record.
  bool Spawn(size_t nLinkAt, const S_MATRIX44& m = test::Identity44(), const S_VECTOR4& p = {0, 0, 0, 1}) {
    // The default record is rebuilt before each batch and passed as the requesting emitter. The
    // inherited velocity is zero here, so a test that needs another one writes the link's words
    // itself.
    EffectMakeDefaultEmitter(&m_Default);
    return SpawnIntoUnit(At(nLinkAt), m, p, S_VECTOR4{}, m_Default.ab, nullptr, 0.0f);
  }
  S_EFFECT_DEFAULT_EMITTER m_Default{};
};

TEST_F(EffectSpawnLinkTest, AFractionalCountSpawnsOneMoreInItsShareOfBatches) {
  // Batches of 2 or 3 fit in 8 nodes as long as the unit is emptied after each one.
  const size_t nUnit = AddUnit(8);
  const size_t nLink = AddLink(nUnit);
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 2.25f);
  Load();
  // The fixed seed makes the tally below the same on each run.
  plat::crt_srand(1234);
  int nThree = 0, nOther = 0;
  for (int i = 0; i < 10000; ++i) {
    ASSERT_TRUE(Spawn(nLink));
    const size_t n = Live(nUnit);
    nThree += n == 3;
    nOther += n != 2 && n != 3;
    // Without this the unit would be full after a few batches, and Spawn would report a refusal
    // instead of showing the count.
    EffectUnitReset(At(nUnit));
  }
  EXPECT_EQ(nOther, 0);
  // A count of 2.25 means 2 particles plus a third in a quarter of the batches: about 2500 of
  // 10000. The standard deviation is about 43, so the limits of 200 either way leave more than
  // four of them.
  EXPECT_GT(nThree, 2300);
  EXPECT_LT(nThree, 2700);
}

TEST_F(EffectSpawnLinkTest, ACountOfZeroSpawnsNothingButDraws) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 0.0f);
  const size_t nSilent = AddLink(nUnit);  // no count expression: the same
  Load();
  for (size_t nAt : {nLink, nSilent}) {
    // Seeds, skips one number and notes the second, then seeds again. If the batch takes exactly
    // one number, the next RandInt() returns the noted one; with no draw it would return the
    // first.
    plat::crt_srand(7);
    RandInt();
    const int nSecond = RandInt();
    plat::crt_srand(7);
    // An empty batch still returns true: false is for a unit that refuses a particle.
    EXPECT_TRUE(Spawn(nAt));
    EXPECT_EQ(Live(nUnit), 0u);
    EXPECT_EQ(RandInt(), nSecond) << "one draw per batch";
  }
}

TEST_F(EffectSpawnLinkTest, ABatchStopsAtTheFirstParticleItsUnitRefuses) {
  const size_t nUnit = AddUnit(8);
  const size_t nLink = AddLink(nUnit);
  // A billion particles asked of a unit with room for 8: the ninth is refused and the batch has to
  // end there, or the loop would go on through the rest of the count.
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 1e9f);
  Load();
  EXPECT_FALSE(Spawn(nLink)) << "the unit refused";
  EXPECT_EQ(Live(nUnit), 8u);
  // The run-time words are back to their between-batches values.
  uint8_t* pContext;
  // The clean-up has to happen on the refused path too, or the link would keep the address of an
  // emitter record whose batch is over.
  std::memcpy(&pContext, At(nLink) + kEffectSpawnLinkContextAt, sizeof pContext);
  EXPECT_EQ(pContext, nullptr);
  EXPECT_EQ(EffectLoadFloat(At(nLink), kEffectSpawnLinkSpeedAt), 1.0f);
}

TEST_F(EffectSpawnLinkTest, ATransformStreamReadsTheIndexAndTheCountOfItsBatch) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 4.0f);
  {
    // Translation by (index, count, 0): the link record is the context.
    tools::CEffectExpressionWriter e(&m_Bytes);
    // The stream is in prefix order: the translate operator is followed by its matrix and then by
    // its vector. Bytes 108 and 104 of the link record supply the index and the count, and the
    // vector's w is a raw word with the bits of 1.0f, not an Immediate.
    const size_t nStream = e.ExpressionBlockHead();
    e.Op(kEffectMatrixTranslate).Op(kEffectMatrixIdentity);
    e.Op(kEffectVectorCompose).ContextFloat(108).ContextFloat(104).Immediate(0.0f).Word(std::bit_cast<uint32_t>(1.0f));
    m_Writer.PointExpression(nLink + tools::kEffectSpawnLinkWriterTransformAt, nStream);
  }
  Load();
  // M turns x into y and P moves the batch: positions are R's row 3 turned by M, plus P.
  const S_MATRIX44 m{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 50, 60, 70, 1}};
  // The 50, 60, 70 in M's row 3 must not show up in the results: M only turns, and the batch's
  // place comes from P.
  ASSERT_TRUE(Spawn(nLink, m, S_VECTOR4{10, 20, 30, 1}));
  const std::vector<uint8_t*> particles = Particles(nUnit);
  ASSERT_EQ(particles.size(), 4u);
  for (size_t k = 0; k < 4; ++k) {
    // Particles() lists the newest first, so entry 0 has index 3. For that one, (3, 4, 0) turned
    // by M is (-4, 3, 0), and adding P gives (6, 23, 30).
    const float i = static_cast<float>(3 - k);  // newest first
    SCOPED_TRACE(i);
    // R (i, 4) then M: the position turned into (-4, i) and moved by P.
    ExpectVec(LoadVec(particles[k], test::kEmitPositionAt), {10 - 4.0f, 20 + i, 30, 1}, "position");
    const S_MATRIX44 frame = LoadMat(particles[k], test::kEmitFrameAt);
    // R is a pure translation, so the upper three rows are M's own and R shows only in row 3.
    const S_MATRIX44 expected{{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10 - 4.0f, 20 + i, 30, 1}};
    ExpectMat(frame, expected, "R then M, the position as row 3");
  }
}

// Calls the link's operation table directly, without spawning. The words a batch would fill in
// (speed, inherited velocity, context) are therefore written by hand before the operations that
// read them.
TEST_F(EffectSpawnLinkTest, TheValueOperationsReadTheLinkAndItsBatchContext) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit, {.dwFlags = 0, .dwTextureBase = 5, .dwTextureRange = 0, .dwRandomBase = 40, .dwRandomRange = 3});
  m_Writer.PointLink(nLink + tools::kEffectSpawnLinkWriterVelocityShapeAt, PointShape(1, 2, 3));
  m_Writer.PointLink(nLink + tools::kEffectSpawnLinkWriterOffsetShapeAt, PointShape(0, 0, 4));
  // The scale also reaches w: the point (0, 0, 4) has w 1, so the offset becomes (0, 0, 2, 0.5).
  SetExpression(nLink, tools::kEffectSpawnLinkWriterOffsetScaleAt, 0.5f);
  {
    // Attribute 27 (mass) reads W2 of the requesting emitter record.
    tools::CEffectExpressionWriter e(&m_Bytes);
    const size_t nStream = e.ExpressionBlockHead();
    // Context offsets here count from the emitter record, whereas in a transform stream they count
    // from the link record. Byte 20 is where 6.5 is stored further down.
    e.ContextFloat(20);
    m_Writer.PointExpression(nLink + 64, nStream);
  }
  const size_t nBare = AddLink(nUnit);
  Load();
  uint8_t* pLink = At(nLink);
  S_EFFECT_SPAWN_CALL call{pLink, nullptr};
  // The operations take the call record as plain bytes, so the record has to outlive this pointer.
  auto* p = reinterpret_cast<uint8_t*>(&call);
  const S_EFFECT_SPAWN_SOURCE& source = EffectSpawnLinkSource;

  // Velocity: the sample plus the inherited velocity, x, y, z times the speed, w 0.
  EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 2.0f);
  // The shape's point is (1, 2, 3), so x is (1 + 0.5) * 2 = 3, y is 4 and z is 6. The w of 7 is
  // there to show that it is dropped.
  const S_VECTOR4 inherited{0.5f, 0, 0, 7};
  std::memcpy(pLink + kEffectSpawnLinkVelocityAt, &inherited, sizeof inherited);
  ExpectVec(source.pVelocity(p), {3, 4, 6, 0}, "velocity");
  EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 1.0f);
  // Offset: every component times the scale expression.
  ExpectVec(source.pOffset(p), {0, 0, 2, 0.5f}, "offset");
  // Texture index: the base without a range; random: base plus a draw below the range.
  EXPECT_EQ(source.pTextureIndex(p), 5u);
  for (int i = 0; i < 20; ++i) {
    const uint32_t r = source.pRandom(p);
    EXPECT_GE(r, 40u);
    EXPECT_LT(r, 43u);
  }
  // An attribute expression with the batch's context.
  S_EFFECT_DEFAULT_EMITTER emitter;
  EffectMakeDefaultEmitter(&emitter);
  EffectStoreFloat(emitter.ab, 20, 6.5f);
  uint8_t* pContext = emitter.ab;
  std::memcpy(pLink + kEffectSpawnLinkContextAt, &pContext, sizeof pContext);
  EXPECT_EQ(source.pExpression(p, kSpawnExprAttribute0 + 1), 6.5f);
  // Puts back the null that stands between batches, since the context pointed at a local record.
  std::memset(pLink + kEffectSpawnLinkContextAt, 0, 8);

  // Without expressions or shapes: factors 1.0, values 0, zero vectors, no rotation.
  S_EFFECT_SPAWN_CALL bare{At(nBare), nullptr};
  auto* q = reinterpret_cast<uint8_t*>(&bare);
  // A missing attribute expression is itself the value, hence 0, while a missing factor must leave
  // what it multiplies unchanged, hence 1.
  EXPECT_EQ(source.pExpression(q, kSpawnExprAttribute0 + 1), 0.0f);
  EXPECT_EQ(source.pExpression(q, kSpawnExprSizeScale), 1.0f);
  EXPECT_EQ(source.pExpression(q, kSpawnExprColour0 + 3), 1.0f);
  ExpectVec(source.pVelocity(q), {0, 0, 0, 0}, "no velocity shape");
  ExpectVec(source.pOffset(q), {0, 0, 0, 0}, "no offset shape");
  ExpectMat(source.pOrientation(q), test::Identity44(), "no axis");
}

TEST_F(EffectSpawnLinkTest, AnAngleOfZeroGivesTheIdentityWithoutSamplingTheAxis) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  const size_t nTurn = AddLink(nUnit);
  // A sphere patch as the axis: every sample draws.
  for (size_t nAt : {nLink, nTurn}) m_Writer.PointLink(nAt + tools::kEffectSpawnLinkWriterAxisShapeAt, Shape(3, {1, 0, 6.2831855f, 0, 3.1415927f}));
  SetExpression(nLink, tools::kEffectSpawnLinkWriterAngleAt, 0.0f);
  SetExpression(nTurn, tools::kEffectSpawnLinkWriterAngleAt, 1.5707964f);
  Load();
  S_EFFECT_SPAWN_CALL call{At(nLink), nullptr};
  // The random sequence serves as the probe: sampling the sphere patch would consume numbers, so
  // an unmoved sequence shows that the axis was not sampled.
  plat::crt_srand(3);
  const int nFirst = RandInt();
  plat::crt_srand(3);
  ExpectMat(EffectSpawnLinkSource.pOrientation(reinterpret_cast<uint8_t*>(&call)), test::Identity44(), "angle 0");
  EXPECT_EQ(RandInt(), nFirst) << "no draw";
  // A quarter turn about the sampled unit axis keeps the axis and turns the rest.
  S_EFFECT_SPAWN_CALL turn{At(nTurn), nullptr};
  const S_MATRIX44 r = EffectSpawnLinkSource.pOrientation(reinterpret_cast<uint8_t*>(&turn));
  // The trace depends on the angle and not on the axis, so the check holds for whichever axis was
  // drawn. An unrotated result would give 3.
  float fTrace = r.m[0] + r.m[5] + r.m[10];
  EXPECT_NEAR(fTrace, 1.0f, 1e-4f) << "a rotation by 90 degrees has trace 1 + 2 cos";
}

TEST_F(EffectSpawnLinkTest, SpawnsAtGivenTransformsNeedAPositionOrAMatrix) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 2.0f);
  Load();
  const S_VECTOR4 at{1, 2, 3, 1};
  const S_MATRIX44 m{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1}};
  const S_VECTOR4 d{0, 5, 0, 0};
  // Row 3 has w 1, but the velocity expected from it is (-2, 0, 6, 0): a direction's w is not
  // carried over.
  const S_MATRIX44 dRow3{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -2, 0, 6, 1}};
  // pA is a position or a matrix and pC a vector or a matrix, as dwMode says. The expected
  // position and velocity go unused where nLive is 0.
  struct Case {
    const char* pName;
    uint32_t dwMode;
    const void* pA;
    const void* pC;
    S_VECTOR4 position, velocity;
    size_t nLive;
  };
  const Case cases[] = {
      {"mode 0 spawns nothing", 0, &at, &d, {}, {}, 0},
      {"a direction alone spawns nothing", kEffectSpawnDirection, &at, &d, {}, {}, 0},
      {"a position", kEffectSpawnPosition, &at, &d, {1, 2, 3, 1}, {0, 0, 0, 0}, 6},
      {"a matrix", kEffectSpawnMatrix, &m, &d, {7, 8, 9, 1}, {0, 0, 0, 0}, 6},
      {"a position with a direction", kEffectSpawnPosition | kEffectSpawnDirection, &at, &d, {1, 2, 3, 1}, {0, 5, 0, 0}, 6},
      {"a matrix with a direction in a matrix's row 3", kEffectSpawnMatrix | kEffectSpawnDirectionRow3, &m, &dRow3,
       {7, 8, 9, 1}, {-2, 0, 6, 0}, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    EffectUnitReset(At(nUnit));
    // A block count of 3 times the link's count of 2 gives the 6 particles. pA and pC each point
    // at a single value, which the three spawns share, so the six particles must agree.
    const S_EFFECT_SPAWN_BLOCK block{3, c.dwMode, c.pA, c.pC};
    EffectSpawnLinkSetParameter(At(nLink), MakeEffectCommand(kEffectCommandTransform, kEffectElementSpawnLinks), const_cast<S_EFFECT_SPAWN_BLOCK*>(&block));
    const std::vector<uint8_t*> particles = Particles(nUnit);
    EXPECT_EQ(particles.size(), c.nLive);
    for (uint8_t* pParticle : particles) {
      ExpectVec(LoadVec(pParticle, test::kEmitPositionAt), c.position, "position");
      ExpectVec(LoadVec(pParticle, test::kEmitVelocityAt), c.velocity, "velocity");
    }
  }
  // The direction came from a point shape on the stack: the link's shape word is as it was.
  EXPECT_EQ(EffectLoadS32(At(nLink), kEffectSpawnLinkVelocityShapeAt), 0);
}

TEST_F(EffectSpawnLinkTest, ParameterId14SetsTheTextureBaseAndDropsTheRange) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit, {.dwFlags = 0, .dwTextureBase = 2, .dwTextureRange = 50});
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
  Load();
  S_EFFECT_PARAM param{};
  param.dwId = 14;
  param.wType = kEffectParamInt;
  param.nValue = 7;
  EffectSpawnLinkSetParameter(At(nLink), MakeEffectCommand(kEffectCommandValue, kEffectElementSpawnLinks), &param);
  EXPECT_EQ(EffectLoadU32(At(nLink), kEffectSpawnLinkTextureBaseAt), 7u);
  // With the range at 0 the texture index is the base alone, so the three batches below must give
  // the same index.
  EXPECT_EQ(EffectLoadU32(At(nLink), kEffectSpawnLinkTextureRangeAt), 0u);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Spawn(nLink));
  for (uint8_t* p : Particles(nUnit)) {
    uint16_t wTexture;
    std::memcpy(&wTexture, p + 28, 2);
    EXPECT_EQ(wTexture, 7u) << "the template's 0 plus the base";
  }
  // Another id changes nothing.
  param.dwId = 13;
  EffectSpawnLinkSetParameter(At(nLink), MakeEffectCommand(kEffectCommandValue, kEffectElementSpawnLinks), &param);
  EXPECT_EQ(EffectLoadU32(At(nLink), kEffectSpawnLinkTextureBaseAt), 7u);
}

TEST_F(EffectSpawnLinkTest, ResetClearsTheBatchWordsOnlyTheFirstTime) {
  const size_t nUnit = AddUnit();
  const size_t nLink = AddLink(nUnit);
  Load();
  uint8_t* pLink = At(nLink);
  // Load() has already done the first reset, so the command below is the second one.
  EXPECT_TRUE(EffectSpawnLinkFlags(pLink) & kEffectSpawnLinkWasReset);
  const S_VECTOR4 v{1, 2, 3, 4};
  std::memcpy(pLink + kEffectSpawnLinkVelocityAt, &v, sizeof v);
  EffectStoreFloat(pLink, kEffectSpawnLinkSpeedAt, 3.0f);
  // A later reset leaves the inherited velocity alone but still puts the speed back to 1.
  EffectSpawnLinkSetParameter(pLink, MakeEffectCommand(kEffectCommandReset, kEffectElementSpawnLinks), nullptr);
  ExpectVec(LoadVec(pLink, kEffectSpawnLinkVelocityAt), v, "kept after the first reset");
  EXPECT_EQ(EffectLoadFloat(pLink, kEffectSpawnLinkSpeedAt), 1.0f);
}

TEST_F(EffectSpawnLinkTest, AParticleInAReusedNodeStartsAtAge0WithTheTemplatesLife) {
  // A capacity of 1 forces the second particle into the first one's node.
  const size_t nUnit = AddUnit(1);
  const size_t nLink = AddLink(nUnit);
  SetExpression(nLink, tools::kEffectSpawnLinkWriterCountAt, 1.0f);
  Load();
  ASSERT_TRUE(Spawn(nLink));
  uint8_t* pFirst = Particles(nUnit).at(0);
  // Leaves a stale age and life in the node, so a spawn that failed to write either would be seen.
  // The life is the float just before the age.
  EffectStoreFloat(pFirst, test::kEmitAgeAt, 5.0f);
  EffectStoreFloat(pFirst, test::kEmitAgeAt - 4, 0.25f);
  // Frees the node, without which the full unit would refuse the second spawn. The pointer in
  // pFirst is used afterwards only for comparison.
  EffectUnitReset(At(nUnit));
  ASSERT_TRUE(Spawn(nLink));
  uint8_t* pSecond = Particles(nUnit).at(0);
  ASSERT_EQ(pSecond, pFirst) << "the one node again";
  EXPECT_EQ(EffectLoadFloat(pSecond, test::kEmitAgeAt), 0.0f);
  EXPECT_EQ(EffectLoadFloat(pSecond, test::kEmitAgeAt - 4), 1.0f) << "the writer's template life";
}

}  // namespace
}  // namespace zeb2
