// Strip particles: the history ring (spacing, fade, path fit, length limit, the step
// limits), the culls of strips and blades, and the ribbon, line and blade routines as
// the builder calls them.
#include "engine/effect/unit/effect_strip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include "engine/effect/element/effect_element.h"
#include "engine/effect/element/effect_frame_animation.h"
#include "engine/effect/emit/effect_spawn_link.h"
#include "engine/effect/render/effect_vertex_builder.h"
#include "engine/effect/unit/effect_attribute.h"
#include "engine/effect/unit/effect_unit_validator.h"
#include "engine/scene/scene_effect_services.h"
#include "tests/engine/effect/effect_heap_fixture.h"
#include "tests/engine/effect/effect_instance_fixture.h"
#include "tests/engine/effect/render/effect_slot_fixture.h"
#include "tools/byte_writer.h"
#include "tools/engine/effect/effect_unit_writer.h"

namespace zeb2 {
namespace {

// A one-frame animation takes 32 bytes here: a 16 byte header with the frame count at +12, then
// one rectangle of four floats. The first fills 400 to 431 and the second 432 to 463, so a second
// frame added to either would run into what follows.
constexpr size_t kAnimationAt = 400;  // one frame: the whole texture
constexpr size_t kCapAnimationAt = 432;  // one frame: (0.5, 0.5, 1, 1)
constexpr size_t kImageAt = 480;
constexpr size_t kUnitBytes = 560;

// A strip unit record and one particle of it, in plain memory.
struct SStrip {
  // The storage is 64-bit words so that the record starts on an 8 byte boundary. kUnitBytes must
  // stay a multiple of 8, since the division would drop a remainder: 560 / 8 is 70 words.
  std::vector<uint64_t> unit = std::vector<uint64_t>(kUnitBytes / 8);
  std::vector<uint64_t> particle;
  uint8_t* U() { return reinterpret_cast<uint8_t*>(unit.data()); }
  uint8_t* P() { return reinterpret_cast<uint8_t*>(particle.data()); }

  // Fills the fields that the history step and the draw routines read, then binds the routine and
  // the unit into the particle. The particle holds the unit's address afterwards, so the unit
  // vector must not be resized. The bytes not set here stay zero, which puts the head and the tail
  // at slot 0 before the first step.
  SStrip(uint32_t dwKind, uint16_t n, float fSpacing, float fDecay = 0.0f, uint8_t byFlags = 0,
         float fSmoothing = 1.0f) {
    uint8_t* u = U();
    EffectStoreU32(u, kEffectUnitKindAt, dwKind);
    // Links in the unit are relative to the field that holds them: the stored value is the
    // target's offset minus the field's own offset. A link that moves to another field must
    // therefore be computed again.
    EffectStoreU32(u, kEffectUnitImageAt, static_cast<uint32_t>(kImageAt - kEffectUnitImageAt));
    EffectStoreU32(u, kEffectUnitFrameAnimationAt, static_cast<uint32_t>(kCapAnimationAt - kEffectUnitFrameAnimationAt));
    EffectStoreU32(u, kEffectStripFrameAnimationAt, static_cast<uint32_t>(kAnimationAt - kEffectStripFrameAnimationAt));
    u[kEffectStripFlagsAt] = byFlags;
    std::memcpy(u + kEffectStripPointCountAt, &n, 2);
    EffectStoreFloat(u, kEffectStripSpacingAt, fSpacing);
    EffectStoreFloat(u, kEffectStripDecayAt, fDecay);
    EffectStoreFloat(u, kEffectStripSmoothingAt, fSmoothing);
    const float rect[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const float capRect[4] = {0.5f, 0.5f, 1.0f, 1.0f};
    EffectStoreU32(u, kAnimationAt + 12, 1);
    std::memcpy(u + kAnimationAt + 16, rect, 16);
    EffectStoreU32(u, kCapAnimationAt + 12, 1);
    std::memcpy(u + kCapAnimationAt + 16, capRect, 16);
    // A fade of 1 leaves the alpha as it is, so a test sees the image's fade when it lowers this
    // value and sets kEffectStripFollowFade.
    EffectStoreFloat(u, kImageAt + kEffectImageFadeFactorAt, 1.0f);
    // The size is rounded up to whole 64-bit words, so a size that is no multiple of 8 still has
    // all its bytes in the vector.
    particle.assign((EffectStripParticleSize(dwKind, n) + 7) / 8, 0);
    uint8_t* p = P();
    EffectStoreU32(p, kEffectStripItemAt, kEffectPrimCallback);
    EffectStripBindRoutine(u, p);
    // Blades keep opacity, colour and position at other offsets than ribbons and lines, and they
    // have a direction and a length in place of the width. Anything that touches a particle has to
    // choose its offsets by kind first.
    if (dwKind == 6) {
      EffectStoreFloat(p, kEffectBladeOpacityAt, 1.0f);
      EffectStoreU32(p, kEffectBladeColourAt, 0xFF00FF00u);
      EffectStoreFloat(p, kEffectBladeLengthAt, 1.0f);
      SetVector(kEffectBladeDirectionAt, {0, 1, 0, 0});
      SetVector(kEffectBladeBaseAt, {0, 0, 0, 1});
    } else {
      EffectStoreFloat(p, kEffectStripOpacityAt, 1.0f);
      EffectStoreU32(p, kEffectStripColourAt, 0xFF0000FFu);
      EffectStoreFloat(p, kEffectStripWidthAt, 0.5f);
      SetVector(kEffectStripPositionAt, {0, 0, 0, 1});
    }
  }
  void SetVector(size_t nAt, S_VECTOR4 v) { std::memcpy(P() + nAt, &v, sizeof v); }
  S_VECTOR4 Vector(size_t nAt) {
    S_VECTOR4 v;
    std::memcpy(&v, P() + nAt, sizeof v);
    return v;
  }
  // The count is a 16-bit field, written with a 2 byte copy in the constructor. The load takes 32
  // bits, so the mask drops the two bytes that lie behind the count.
  uint32_t N() { return EffectLoadU32(U(), kEffectStripPointCountAt) & 0xFFFF; }
  bool Blade() { return EffectUnitKind(U()) == 6; }
  uint32_t Head() { return P()[Blade() ? kEffectBladeHeadAt : kEffectStripHeadAt]; }
  uint32_t Tail() { return P()[Blade() ? kEffectBladeTailAt : kEffectStripTailAt]; }
  // Head and tail are both slots in use, so equal indexes mean one point and not an empty ring.
  // Head 7 and tail 0 in a ring of 8 are two points, slots 7 and 0.
  uint32_t Used() { return EffectStripPointsInUse(Head(), Tail(), N()); }
  // A ribbon or line point takes 32 bytes: the position with the width in w, the age at 16, the
  // opacity at 20 and the colour at 24. A blade sample takes 48: the base, the tip at 16, the age
  // at 32, the opacity at 36 and the colour at 40. Age, Opacity and Alpha use these offsets.
  uint8_t* Point(uint32_t i) {
    return Blade() ? P() + kEffectBladeRingAt + 48 * i : P() + kEffectStripRingAt + 32 * i;
  }
  float Age(uint32_t i) { return EffectLoadFloat(Point(i), Blade() ? 32 : 16); }
  float Opacity(uint32_t i) { return EffectLoadFloat(Point(i), Blade() ? 36 : 20); }
  // The alpha is the top byte of the colour word, which is the last of its four bytes in
  // little-endian memory: 24 + 3 for strips and 40 + 3 for blades.
  uint8_t Alpha(uint32_t i) { return Point(i)[Blade() ? 43 : 27]; }
  S_VECTOR4 Position(uint32_t i) {
    S_VECTOR4 v;
    std::memcpy(&v, Point(i), sizeof v);
    return v;
  }
  // Ring slots from the head to the tail.
  std::vector<uint32_t> Walk() {
    std::vector<uint32_t> out;
    // New points are laid towards lower slots, so counting up from the head, wrapped at N, goes
    // from the newest point to the oldest. With head 7, tail 0 and N 8 the walk gives 7, 0.
    for (uint32_t k = 0, i = Head(); k < Used(); ++k, i = (i + 1) % N()) out.push_back(i);
    return out;
  }
  // Moves the current position (the base for blades) and steps the history.
  void MoveTo(S_VECTOR4 at, float fDt) {
    // The position has to be stored before the step, because the step reads it from the particle
    // as the end of the motion and lays the points of the last fDt seconds towards it.
    if (Blade()) {
      SetVector(kEffectBladeBaseAt, at);
      EffectBladeHistoryStep(U(), P(), fDt);
    } else {
      SetVector(kEffectStripPositionAt, at);
      EffectStripHistoryStep(U(), P(), fDt);
    }
  }
};

// Spacing is a time and not a distance: it is compared with the age of the newest point. Three
// steps of 0.03 s make that point 0.09 s old, which is under the spacing of 0.1, so no second
// point is laid however far the particle moved.
TEST(EffectStripHistoryTest, MotionShorterThanOneSpacingKeepsOnePoint) {
  SStrip strip(4, 8, 0.1f);
  for (int i = 1; i <= 3; ++i) strip.MoveTo({0.01f * i, 0, 0, 1}, 0.03f);
  EXPECT_EQ(strip.Used(), 1u);
  EXPECT_NEAR(strip.Age(0), 0.09f, 1e-6f);
  // The length word has 112 fixed bytes and 32 for the point in use, 144 here. It follows the
  // points in use and not the ring's capacity of 8.
  EXPECT_EQ(EffectLoadU32(strip.P(), kEffectStripLengthAt), 112u + 32u);
  // The next step passes one spacing: the second point lies on the line to the position.
  strip.MoveTo({0.04f, 0, 0, 1}, 0.03f);
  // The fourth step makes the first point 0.12 s old, past the spacing of 0.1. The new point
  // belongs to the moment when the first was 0.1 old, so its own age is 0.12 - 0.1 = 0.02. The
  // head goes down from slot 0 and wraps to 7.
  ASSERT_EQ(strip.Used(), 2u);
  EXPECT_EQ(strip.Head(), 7u);
  EXPECT_NEAR(strip.Age(7), 0.02f, 1e-6f);
  // The first point was laid where the particle was after its first step (x 0.01).
  EXPECT_NEAR(strip.Position(7).x, 0.01f + 0.1f * 0.03f / 0.12f, 1e-6f);
  // The new point is on the line from x 0.01 to 0.04, covered in 0.12 s, which is a speed of 0.25.
  // After 0.1 s that gives x = 0.01 + 0.025 = 0.035. The w of a ring point is the width, while the
  // w of the current position must stay 1.
  EXPECT_NEAR(strip.Position(7).w, 0.5f, 1e-6f);  // the width, carried in w
  EXPECT_NEAR(strip.Vector(kEffectStripPositionAt).w, 1.0f, 0.0f);
  EXPECT_NEAR(strip.Vector(kEffectStripVelocityAt).x, 0.03f / 0.12f, 1e-5f);
}

TEST(EffectStripHistoryTest, TheTailNeverAgesPastTheRingsSpan) {
  for (uint32_t kind : {4u, 6u}) {
    SCOPED_TRACE(kind);
    // A ring of 8 points has 7 gaps of 0.1 s, so its span is 0.7 s. That is the limit for the
    // oldest age checked after each step, and the path runs for 80 x 0.037 = 2.96 s, which fills
    // the ring several times over.
    SStrip strip(kind, 8, 0.1f, 0.0f, 0, 0.5f);
    for (int step = 1; step <= 80; ++step) {
      const float t = 0.037f * step;
      strip.MoveTo({std::cos(t * 3) * 2, std::sin(t * 3) * 2, t, 1}, 0.037f);
      for (uint32_t i : strip.Walk()) ASSERT_LE(strip.Age(i), 0.7f + 1e-5f) << "step " << step << " slot " << i;
      ASSERT_LE(strip.Used(), 8u);
    }
    EXPECT_EQ(strip.Used(), 8u);
    // Once the ring is full the tail sits at the end of the span itself and not at some age below
    // it, so the strip's length in time does not jump when a point is laid or dropped.
    EXPECT_NEAR(strip.Age(strip.Tail()), 0.7f, 1e-5f);
    // Ages grow from the head to the tail.
    const std::vector<uint32_t> walk = strip.Walk();
    // The order is strict: two points of equal age would mean that one moment was laid twice.
    for (size_t k = 1; k < walk.size(); ++k) EXPECT_LT(strip.Age(walk[k - 1]), strip.Age(walk[k]));
  }
}

TEST(EffectStripHistoryTest, OpacityDecaysWithAgeAndAlphaFollowsTheFade) {
  // The spacing of 10 s is far longer than the steps below, so no second point is laid and slot 0
  // can be followed through the whole test.
  SStrip strip(4, 8, 10.0f, 2.0f, kEffectStripFollowFade);
  EffectStoreFloat(strip.U(), kImageAt + kEffectImageFadeFactorAt, 0.5f);
  strip.MoveTo({0, 0, 0, 1}, 0.5f);
  // Each step divides the opacity by 1 + decay x dt. The first step gives 1 / (1 + 2 x 0.5) = 0.5,
  // and a step of 0.1 then divides by 1.2. The result depends on the step sizes, so one step of
  // 0.2 is not the same as two of 0.1.
  EXPECT_FLOAT_EQ(strip.Opacity(0), 0.5f);
  EXPECT_EQ(strip.Alpha(0), 64);  // 0.5 x 0.5 x 255 to the nearest step
  strip.MoveTo({0, 0, 0, 1}, 0.1f);
  EXPECT_FLOAT_EQ(strip.Opacity(0), 0.5f / 1.2f);
  // The fade goes into the alpha byte and not into the stored opacity. With a fade of 0 the alpha
  // is 0 while the opacity goes on decaying as before, so a fade that comes back finds the right
  // opacity.
  EffectStoreFloat(strip.U(), kImageAt + kEffectImageFadeFactorAt, 0.0f);
  strip.MoveTo({0, 0, 0, 1}, 0.1f);
  EXPECT_FLOAT_EQ(strip.Opacity(0), 0.5f / 1.2f / 1.2f);
  EXPECT_EQ(strip.Alpha(0), 0);
  // Without the flag the image's fade does not count.
  SStrip plain(5, 8, 10.0f, 2.0f);
  EffectStoreFloat(plain.U(), kImageAt + kEffectImageFadeFactorAt, 0.0f);
  plain.MoveTo({0, 0, 0, 1}, 0.5f);
  // The opacity of 0.5 alone gives 0.5 x 255 = 127.5, which rounds up to 128. The image's fade of
  // 0 would have given 0.
  EXPECT_EQ(plain.Alpha(0), 128);
}

TEST(EffectStripHistoryTest, StepLimits) {
  // A huge step lays at most n points, the newest at the current position's end.
  SStrip huge(4, 8, 0.1f);
  // The first call lays the starting point. The second spans ten million spacings, so the step has
  // to be bounded by the ring size and not by the elapsed time, or it would lay points it
  // overwrites at once.
  huge.MoveTo({0, 0, 0, 1}, 0.01f);
  huge.MoveTo({1000, 0, 0, 1}, 1.0e6f);
  EXPECT_EQ(huge.Used(), 8u);
  for (uint32_t i : huge.Walk()) EXPECT_TRUE(std::isfinite(huge.Position(i).x));
  // A step that is not finite drops the history.
  SStrip broken(4, 8, 0.1f);
  broken.MoveTo({0, 0, 0, 1}, 0.05f);
  // This step leaves the first point 0.55 s old against a spacing of 0.1, so several points are
  // laid. The check on the next line makes sure that there is a history to drop.
  broken.MoveTo({1, 0, 0, 1}, 0.5f);
  ASSERT_GT(broken.Used(), 1u);
  broken.MoveTo({2, 0, 0, 1}, std::numeric_limits<float>::infinity());
  // After the infinite step the ring starts again with one point at the current position, x 2, and
  // nothing computed from the infinite time is kept.
  EXPECT_EQ(broken.Used(), 1u);
  EXPECT_EQ(broken.Position(broken.Head()).x, 2.0f);
  // n = 1 keeps one point; spacing 0 lays none.
  SStrip one(4, 1, 0.1f);
  for (int i = 0; i < 5; ++i) one.MoveTo({float(i), 0, 0, 1}, 0.3f);
  EXPECT_EQ(one.Used(), 1u);
  SStrip still(4, 8, 0.0f);
  for (int i = 0; i < 5; ++i) still.MoveTo({float(i), 0, 0, 1}, 0.3f);
  EXPECT_EQ(still.Used(), 1u);
}

TEST(EffectStripHistoryTest, TheFitReachesTheCurrentPositionAndFollowsACurve) {
  // A circle sampled every 0.05 with points every 0.1: the laid points stay near it.
  SStrip strip(5, 16, 0.1f, 0.0f, 0, 1.0f);
  // The samples are 0.05 rad apart on a radius of 3, and the 41 steps take longer than the ring's
  // span of 15 x 0.1 = 1.5 s. The points left in the ring are therefore all from the moving part
  // of the path, not from its start.
  const float r = 3.0f;
  for (int step = 0; step <= 40; ++step) {
    const float t = 0.05f * step;
    strip.MoveTo({r * std::cos(t), r * std::sin(t), 0, 1}, 0.05f);
  }
  for (uint32_t i : strip.Walk()) {
    const S_VECTOR4 p = strip.Position(i);
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), r, 0.05f) << i;
  }
}

// Vectors are multiplied as rows, so elements 10 and 11 take the input z into the output z and w.
// The output z, (z - 2) / far, stays below w = z / far at any distance. Comparing z with w can
// thus not reject a distant point: the far cases show as a w above 1, for example 150 / 100 = 1.5.
S_EFFECT_UNIT_CAMERA LookAlongZCamera(float fFar) {
  // x and y as they are, w = z / far; z = (z - 2) / far, inside (-w, w) beyond z = 1.
  S_EFFECT_UNIT_CAMERA c{};
  c.viewProjection.m[0] = 1.0f;
  c.viewProjection.m[5] = 1.0f;
  c.viewProjection.m[10] = 1.0f / fFar;
  c.viewProjection.m[11] = 1.0f / fFar;
  c.viewProjection.m[14] = -2.0f / fFar;  // near 1: z runs from -w at the near plane
  c.fScaleX = c.fScaleY = 1.0f;
  return c;
}

class EffectStripCullTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_Heap.IsReady()); }
  void TearDown() override {
    // The test frees the unit itself after each case and clears the pointer. This branch is for a
    // case that left early at a failed assertion. The pools go first, because they are found
    // through the unit's memory.
    if (m_pUnit) {
      EffectUnitReleasePools(m_pUnit);
      m_Heap.Get()->Free(m_pUnit);
    }
  }
  // A unit of the kind with one particle whose head and tail are given.
  uint8_t* MakeParticle(uint32_t dwKind, S_VECTOR4 head, S_VECTOR4 tail, float fWidth, uint8_t byLife) {
    const uint32_t dwSize = EffectStripParticleSize(dwKind, 4);
    m_pUnit = static_cast<uint8_t*>(m_Heap.Get()->Alloc(kEffectStripRecordSize + dwSize));
    std::memset(m_pUnit, 0, kEffectStripRecordSize + dwSize);
    EffectStoreU32(m_pUnit, kEffectUnitKindAt, dwKind);
    EffectStoreU32(m_pUnit, kEffectUnitFlagsAt, kEffectUnitEnabled);
    for (uint32_t i = 0; i < kEffectAttributeCount; ++i) EffectStoreU32(m_pUnit, kEffectUnitAttributesAt + 4 * i, ~0u);
    EffectStoreU32(m_pUnit, kEffectUnitCapacityAAt, 1);
    EffectStoreU32(m_pUnit, kEffectUnitCapacityBAt, 4);
    // The template begins where the record ends, and the link is again relative to its own field.
    // The template's first word holds the particle size.
    EffectStoreU32(m_pUnit, kEffectUnitTemplateAt, kEffectStripRecordSize - kEffectUnitTemplateAt);
    EffectStoreU32(m_pUnit + kEffectStripRecordSize, 0, dwSize);
    EffectStoreU32(m_pUnit, kEffectStripPointCountAt, 4);
    m_pUnit[kEffectUnitLifeFlagsAt] = byLife;
    EXPECT_TRUE(EffectUnitInitialise(m_pUnit, m_Heap.Get()));
    S_EFFECT_NODE_POOL* pBlock = nullptr;
    uint8_t* p = EffectUnitTakeParticle(m_pUnit, &pBlock);
    EXPECT_NE(p, nullptr);
    if (!p) return nullptr;
    if (dwKind == 6) {
      std::memcpy(p + kEffectBladeBaseAt, &head, 16);
      const S_VECTOR4 up{0, 1, 0, 0};
      std::memcpy(p + kEffectBladeDirectionAt, &up, 16);
      EffectStoreFloat(p, kEffectBladeLengthAt, fWidth);
      // The tail index is set to 2, so slot 2 of the ring is the far end of the strip. The point
      // between head and tail is not filled in: the cases describe a strip by its two ends.
      p[kEffectBladeTailAt] = 2;
      std::memcpy(p + kEffectBladeRingAt + 2 * 48, &tail, 16);
      // The tail sample stores its tip as a position of its own, the base moved up by the length.
      // The head has no stored tip and gives it through direction and length.
      const S_VECTOR4 tailTip{tail.x, tail.y + fWidth, tail.z, 1};
      std::memcpy(p + kEffectBladeRingAt + 2 * 48 + 16, &tailTip, 16);
    } else {
      std::memcpy(p + kEffectStripPositionAt, &head, 16);
      EffectStoreFloat(p, kEffectStripWidthAt, fWidth);
      p[kEffectStripTailAt] = 2;
      std::memcpy(p + kEffectStripRingAt + 2 * 32, &tail, 16);
    }
    // The particle belongs to the unit's pool. The pointer ends with EffectUnitReleasePools.
    return p;
  }
  uint32_t Live() const {
    uint32_t n = 0;
    EffectUnitCountParticles(m_pUnit, &n, nullptr);
    return n;
  }

  test::CReservationHeap m_Heap{1 << 16};
  uint8_t* m_pUnit = nullptr;
  test::CRecordingEngine m_Engine;
};

TEST_F(EffectStripCullTest, CasesOfStripsAndBlades) {
  struct Case {
    const char* pName;
    uint32_t dwKind;
    S_VECTOR4 head, tail;
    float fWidth;
    bool bVisible;
  };
  const float far = 100.0f;
  // The side limits are -w and w with w = z / 100. At z 5 that is 0.05: a ribbon at x -0.52 with
  // width 0.5 reaches -0.02 and is seen, while a line at the same place has no width and is
  // culled. A strip is dropped when both ends are outside the same side; ends outside opposite
  // sides may cross the view and are kept.
  const Case cases[] = {
      {"in view", 4, {0, 0, 50, 1}, {1, 0, 40, 1}, 0.5f, true},
      {"head past the far plane, tail inside", 4, {0, 0, 150, 1}, {0, 0, 50, 1}, 0.5f, false},
      {"head behind the eye", 4, {0, 0, -5, 1}, {0, 0, 50, 1}, 0.5f, false},
      {"both ends left", 4, {-60, 0, 50, 1}, {-45, 0, 40, 1}, 0.5f, false},
      {"left, but the ribbon's width reaches in", 4, {-0.52f, 0, 5, 1}, {-0.52f, 0, 5, 1}, 0.5f, true},
      {"left by as much, as a line", 5, {-0.52f, 0, 5, 1}, {-0.52f, 0, 5, 1}, 0.5f, false},
      {"ends on two sides", 5, {-60, 0, 50, 1}, {60, 0, 50, 1}, 0.0f, true},
      {"both ends above", 5, {0, 80, 50, 1}, {0, 60, 50, 1}, 0.0f, false},
      {"blade in view", 6, {0, 0, 50, 1}, {1, 0, 50, 1}, 1.0f, true},
      {"blade past the far plane", 6, {0, 0, 150, 1}, {0, 0, 50, 1}, 1.0f, false},
      {"blade above", 6, {0, 60, 50, 1}, {0, 70, 50, 1}, 1.0f, false},
      {"blade swept across the view", 6, {-60, 0, 50, 1}, {60, 0, 50, 1}, 1.0f, true},
  };
  for (const Case& c : cases) {
    // Each case runs twice, because a culled particle has two outcomes: it stays alive when the
    // life flags are 0, and it is removed when kEffectLifeKillCulled is set. A visible one must
    // survive both.
    for (uint8_t byLife : {uint8_t{0}, kEffectLifeKillCulled}) {
      SCOPED_TRACE(testing::Message() << c.pName << ", life flags " << int(byLife));
      uint8_t* p = MakeParticle(c.dwKind, c.head, c.tail, c.fWidth, byLife);
      ASSERT_NE(p, nullptr);
      // The engine is shared by all cases, so items recorded by the case before would be counted
      // again without this.
      m_Engine.m_Added.clear();
      if (c.dwKind == 6)
        EffectBladeSubmit(m_pUnit, &m_Engine, LookAlongZCamera(far));
      else
        EffectStripSubmit(m_pUnit, &m_Engine, LookAlongZCamera(far));
      ASSERT_EQ(m_Engine.m_Added.size(), c.bVisible ? 1u : 0u);
      if (c.bVisible) {
        EXPECT_EQ(m_Engine.m_Added[0].pItem, p + kEffectStripItemAt);
        // The depth handed to the engine is that of the head, z / far, and the tail has no part in
        // it: a head at 50 gives 0.5 whether the tail is at 40 or at 50.
        EXPECT_FLOAT_EQ(m_Engine.m_Added[0].fDepth, c.head.z / far);
      }
      EXPECT_EQ(Live(), (c.bVisible || byLife == 0) ? 1u : 0u);
      EffectUnitReleasePools(m_pUnit);
      m_Heap.Get()->Free(m_pUnit);
      // Cleared so that TearDown does not release the same unit a second time after the last case.
      m_pUnit = nullptr;
    }
  }
}

// Draws one strip through the builder as it would be drawn in a frame. The camera stands at z -10
// and looks along z, so the paths near z 0 used below are in front of it. The particle has to
// outlive the slot's build, since the chain refers to its item words.
class EffectStripDrawTest : public test::EffectSlotTest {
 protected:
  // Builds the strip's item into a fresh slot; returns the slot.
  S_EFFECT_DISPLAY_SLOT* Draw(SStrip& strip, uint32_t dwVertices = 256) {
    S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(dwVertices, 8, test::LookAlongZ({0, 0, -10, 1}, 1.0f, 100.0f));
    Build(pSlot, Chain({strip.P() + kEffectStripItemAt}));
    return pSlot;
  }
};

// A ribbon or blade writes two vertices for the current position and two for each point in use: 2
// x (6 + 1) = 14. A line writes one for each, 7. Caps add a record of 4 vertices in front of the
// strip's own record.
TEST_F(EffectStripDrawTest, VertexCountsOfEachKind) {
  struct Case {
    uint32_t dwKind;
    uint8_t byFlags;
    std::vector<uint32_t> counts;  // per draw record
  };
  // n = 6 with every slot in use after the walk below.
  const Case cases[] = {
      {4, 0, {14}}, {4, kEffectStripCaps, {4, 14}}, {5, 0, {7}}, {6, 0, {14}}, {6, kEffectStripCaps, {4, 14}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.dwKind << " flags " << int(c.byFlags));
    SStrip strip(c.dwKind, 6, 0.1f, 0.0f, c.byFlags);
    // The 21 steps of 0.05 s last 1.05 s, longer than the ring's span of 5 x 0.1 = 0.5 s, so all 6
    // slots are in use. The assertion after the loop keeps the expected counts honest if these
    // numbers change.
    for (int i = 0; i <= 20; ++i) strip.MoveTo({0.5f * i, 0.1f * i * i * 0.05f, 0, 1}, 0.05f);
    ASSERT_EQ(strip.Used(), 6u);
    const uint32_t dwTotal = c.counts.size() == 2 ? c.counts[0] + c.counts[1] : c.counts[0];
    // EffectStripVertexCount gets the unit and no particle, so it gives the room for a full ring.
    // It equals the drawn count here because every slot is in use.
    EXPECT_EQ(EffectStripVertexCount(strip.U()), dwTotal);
    S_EFFECT_DISPLAY_SLOT* pSlot = Draw(strip);
    ASSERT_EQ(pSlot->dwRecordCount, c.counts.size());
    for (size_t r = 0; r < c.counts.size(); ++r) EXPECT_EQ(pSlot->pRecords[r].GetVertexCount(), c.counts[r]);
    // The strip itself is the last record, after the caps if there are any. Its type tells lines
    // from the triangle strips of ribbons and blades.
    const uint32_t dwLast = pSlot->pRecords[c.counts.size() - 1].GetType();
    EXPECT_EQ(dwLast, c.dwKind == 5 ? kEffectDrawLineStrip : kEffectDrawTriangleStrip);
  }
}

TEST_F(EffectStripDrawTest, AStripOfOnePointDrawsOnlyItsCaps) {
  // The cap rectangle of the fixture starts at 0.5 and the ribbon's at 0, so the u of the first
  // vertex tells which of the two frame animations was used.
  SStrip strip(4, 8, 0.1f, 0.0f, kEffectStripCaps);
  strip.MoveTo({0.01f, 0, 0, 1}, 0.05f);
  ASSERT_EQ(strip.Used(), 1u);
  S_EFFECT_DISPLAY_SLOT* pSlot = Draw(strip);
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  EXPECT_EQ(pSlot->pRecords[0].GetVertexCount(), 4u);
  // The cap takes the unit's frame rectangle and is as wide as the ribbon.
  EXPECT_FLOAT_EQ(pSlot->pLocked[0].u, 0.5f);
  // The width is measured from the centre line to one side, so a width of 0.5 gives a cap 1.0
  // across.
  EXPECT_NEAR(pSlot->pLocked[2].x - pSlot->pLocked[0].x, 1.0f, 1e-5f);
}

TEST_F(EffectStripDrawTest, RibbonSidesNeverFlipAndFollowThePointsWidth) {
  // A path that turns back on itself in front of the camera.
  SStrip strip(4, 16, 0.1f, 0.0f, 0, 0.5f);
  for (int i = 0; i <= 40; ++i) {
    const float t = 0.05f * i;
    strip.MoveTo({3 * std::sin(2 * t), 2 * std::cos(3 * t), std::sin(t), 1}, 0.05f);
  }
  const uint32_t dwUsed = strip.Used();
  ASSERT_GE(dwUsed, 8u);
  S_EFFECT_DISPLAY_SLOT* pSlot = Draw(strip);
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  ASSERT_EQ(pSlot->pRecords[0].GetVertexCount(), 2 * dwUsed + 2);
  const S_EFFECT_VERTEX* v = pSlot->pLocked;
  S_VECTOR4 previous{};
  const std::vector<uint32_t> walk = strip.Walk();
  for (uint32_t k = 0; k <= dwUsed; ++k) {
    // Vertices 2k and 2k + 1 are the two sides at one place of the strip. Half their difference is
    // the vector from the centre to one side, whose length must be the width. Pair 0 is the
    // current position, and pair k the point in walk[k - 1].
    const S_VECTOR4 side{(v[2 * k].x - v[2 * k + 1].x) / 2, (v[2 * k].y - v[2 * k + 1].y) / 2,
                         (v[2 * k].z - v[2 * k + 1].z) / 2, 0};
    const float fLength = std::sqrt(side.x * side.x + side.y * side.y + side.z * side.z);
    const float fWidth = k == 0 ? 0.5f : strip.Position(walk[k - 1]).w;
    EXPECT_NEAR(fLength, fWidth, 1e-4f) << k;
    if (k > 0) {
      // Neighbouring sides must not point against each other, or the triangles between them would
      // cross and the ribbon would look twisted where the path turns back.
      EXPECT_GE(side.x * previous.x + side.y * previous.y + side.z * previous.z, 0.0f) << k;
      // The u coordinate is the age divided by the ring's span, (16 - 1) x 0.1 = 1.5 s. A point of
      // 0.75 s is thus in the middle of the texture, even while the ring is not yet full.
      EXPECT_NEAR(v[2 * k].u, strip.Age(walk[k - 1]) / 1.5f, 1e-5f) << k;  // u runs with the age
    }
    previous = side;
  }
  EXPECT_EQ(v[0].u, 0.0f);
  EXPECT_EQ(v[1].v, 1.0f);
}

TEST_F(EffectStripDrawTest, LinesAndBladesWriteTheirPointsInOrder) {
  SStrip line(5, 4, 0.1f);
  // Each step lasts one spacing and moves 1 along x, so the points fall about 1 apart and the
  // order in the buffer can be read from x: the current position at 8 first, then the ring from
  // the newest point to the oldest.
  for (int i = 0; i <= 8; ++i) line.MoveTo({float(i), 0, 0, 1}, 0.1f);
  ASSERT_EQ(line.Used(), 4u);
  S_EFFECT_DISPLAY_SLOT* pSlot = Draw(line);
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  EXPECT_FLOAT_EQ(pSlot->pLocked[0].x, 8.0f);
  const std::vector<uint32_t> walk = line.Walk();
  for (uint32_t k = 0; k < 4; ++k) {
    EXPECT_NEAR(pSlot->pLocked[k + 1].x, line.Position(walk[k]).x, 1e-5f);
    EXPECT_EQ(pSlot->pLocked[k + 1].u, 0.0f);
  }
  EXPECT_GT(pSlot->pLocked[1].x, pSlot->pLocked[4].x);

  SStrip blade(6, 4, 0.1f);
  for (int i = 0; i <= 8; ++i) blade.MoveTo({float(i), 0, 0, 1}, 0.1f);
  pSlot = Draw(blade);
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  const S_EFFECT_VERTEX* v = pSlot->pLocked;
  EXPECT_FLOAT_EQ(v[0].x, 8.0f);
  EXPECT_FLOAT_EQ(v[1].y, 1.0f);  // the tip, length 1 along y
  // Each pair holds the base and then the tip, with v 0 at the base and 1 at the tip. Swapping the
  // two would turn the texture over along the blade.
  for (uint32_t k = 1; k <= 4; ++k) {
    EXPECT_NEAR(v[2 * k + 1].y - v[2 * k].y, 1.0f, 1e-5f) << k;
    EXPECT_EQ(v[2 * k].v, 0.0f);
    EXPECT_EQ(v[2 * k + 1].v, 1.0f);
  }
}

TEST_F(EffectStripDrawTest, AFullBufferDrawsNothing) {
  SStrip strip(4, 8, 0.1f);
  for (int i = 0; i <= 10; ++i) strip.MoveTo({0.3f * i, 0, 0, 1}, 0.1f);
  // The ring is full after 1.1 s, so the ribbon needs 2 x (8 + 1) = 18 vertices and the slot has
  // 10. The routine has to give up as a whole: a strip cut off at the tenth vertex would still
  // count as a record.
  S_EFFECT_DISPLAY_SLOT* pSlot = Draw(strip, 10);
  EXPECT_EQ(pSlot->dwRecordCount, 0u);
}

// --- strip records through the unit check and the unit table ---------------------------------

TEST(EffectStripValidator, WrittenStripUnitsPassAndDamagedFieldsAreRefused) {
  using Damage = std::function<void(tools::SEffectUnitSpec&)>;
  using Poke = std::function<void(std::vector<uint8_t>&, const tools::SEffectUnitLayout&)>;
  // The values are single bits, so that one call of NoAnimationAt can clear either link or both.
  enum : uint32_t { kUnit = 1, kStrip = 2 };
  // The unit names no frame animation at the places given.
  auto NoAnimationAt = [](uint32_t dwPlaces) -> Poke {
    // dwPlaces is captured by value, because the returned function is stored in the case table and
    // runs long after NoAnimationAt has returned. A link of 0 means that no animation is named.
    return [dwPlaces](std::vector<uint8_t>& b, const tools::SEffectUnitLayout& l) {
      if (dwPlaces & kUnit) tools::ByteWriter(&b).PutU32At(l.nUnitAt + tools::kEffectUnitWriterAnimationAt, 0);
      if (dwPlaces & kStrip) tools::ByteWriter(&b).PutU32At(l.nUnitAt + tools::kEffectUnitWriterStripAnimationAt, 0);
    };
  };
  // A case can spoil the unit at two stages. damage changes the spec before the unit is written,
  // for values that the writer can express; poke patches the finished bytes through the layout,
  // for links and item words.
  struct Case {
    const char* pName;
    uint32_t dwKind;
    bool bValid;
    Damage damage;
    Poke poke;
  };
  // Ring sizes in these cases are for 8 points. A ribbon needs 128 + 32 x 8 = 384 bytes, and the
  // short one has room for 7 points. A blade's samples take 48 x 8 = 384 bytes on their own, so a
  // particle of a ribbon's size leaves nothing for the fields in front of them.
  const Case cases[] = {
      {"a ribbon", 4, true, nullptr, nullptr},
      {"a line", 5, true, nullptr, nullptr},
      {"a blade", 6, true, nullptr, nullptr},
      {"one point", 4, false, [](auto& s) { s.wPoints = 1; }, nullptr},
      {"more points than byte indexes reach", 5, false,
       [](auto& s) {
         // Head and tail are single bytes and can index 256 slots at most. The particle size is
         // raised with the count, so the unit is refused for its count and not for a ring that
         // does not fit.
         s.wPoints = 257;
         s.dwParticleSize = EffectStripParticleSize(5, 257);
       },
       nullptr},
      {"spacing 0", 4, false, [](auto& s) { s.fSpacing = 0.0f; }, nullptr},
      {"spacing not a number", 4, false, [](auto& s) { s.fSpacing = std::numeric_limits<float>::quiet_NaN(); },
       nullptr},
      {"a particle without room for the ring", 4, false, [](auto& s) { s.dwParticleSize = 128 + 32 * 7; }, nullptr},
      {"a blade particle sized for a ribbon", 6, false, [](auto& s) { s.dwParticleSize = 128 + 32 * 8; }, nullptr},
      {"an attribute inside the ring", 4, false, [](auto& s) { s.attributes = {{27, 128 + 32}}; }, nullptr},
      {"an attribute after the ring", 4, true, [](auto& s) { s.attributes = {{27, 128 + 32 * 8}}; }, nullptr},
      {"an item that is not a callback", 4, false, nullptr,
       [](auto& b, const auto& l) { tools::ByteWriter(&b).PutU32At(l.nTemplateAt + 16, kEffectPrimTransform); }},
      {"an item under a matrix", 4, true, nullptr,
       [](auto& b, const auto& l) {
         tools::ByteWriter(&b).PutU32At(l.nTemplateAt + 16, kEffectPrimCallbackUnderMatrix);
       }},
      // Ribbons and blades are textured through both frame animations; a line strip
      // reads neither and may name none.
      {"a ribbon without its strip frame animation", 4, false, nullptr, NoAnimationAt(kStrip)},
      {"a ribbon without its unit frame animation", 4, false, nullptr, NoAnimationAt(kUnit)},
      {"a blade without its strip frame animation", 6, false, nullptr, NoAnimationAt(kStrip)},
      {"a blade without its unit frame animation", 6, false, nullptr, NoAnimationAt(kUnit)},
      {"a line without its strip frame animation", 5, true, nullptr, NoAnimationAt(kStrip)},
      {"a line without its unit frame animation", 5, true, nullptr, NoAnimationAt(kUnit)},
      {"a line without frame animations", 5, true, nullptr, NoAnimationAt(kStrip | kUnit)},
      {"a line whose frame animation leaves the data", 5, false, nullptr,
       [](auto& b, const auto& l) {
         // The offset of 1 MiB leads far outside the written bytes. A line may leave the link at
         // 0, but a link that is set must still lead to data inside the image.
         tools::ByteWriter(&b).PutU32At(l.nUnitAt + tools::kEffectUnitWriterAnimationAt, 1u << 20);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pName);
    tools::SEffectUnitSpec spec;
    spec.dwKind = c.dwKind;
    // The 16 spare bytes give the attribute behind the ring, at 384, a place inside the particle.
    // Without them that valid case would fail for the wrong reason.
    spec.dwParticleSize = EffectStripParticleSize(c.dwKind, 8) + 16;
    if (c.damage) c.damage(spec);
    std::vector<uint8_t> bytes;
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    if (c.poke) c.poke(bytes, layout);
    EXPECT_EQ(ValidateEffectUnit(bytes.data() + layout.nUnitAt, {bytes.data(), bytes.data() + bytes.size()}), c.bValid);
  }
}

TEST_F(EffectStripDrawTest, AWrittenUnitOfEachStripKindRunsThroughItsRowAndDraws) {
  test::CReservationHeap heap(1 << 20);
  ASSERT_TRUE(heap.IsReady());
  for (uint32_t k : {4u, 5u, 6u}) {
    SCOPED_TRACE(k);
    tools::SEffectUnitSpec spec;
    spec.dwKind = k;
    spec.wPoints = 8;
    spec.fSpacing = 0.05f;
    spec.fLife = 100.0f;
    spec.dwParticleSize = EffectStripParticleSize(k, 8);
    std::vector<uint8_t> bytes;
    const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&bytes, spec);
    auto* pImage = static_cast<uint8_t*>(heap.Get()->Alloc(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), pImage);
    uint8_t* pUnit = pImage + layout.nUnitAt;
    ASSERT_TRUE(ValidateEffectUnit(pUnit, {pImage, pImage + bytes.size()}));
    // The run words are cleared between the check and EffectUnitInitialise, so the unit starts
    // without state from the written bytes. EffectUnitReset follows once the pools exist.
    EffectUnitClearRunWords(pUnit);
    ASSERT_TRUE(EffectUnitInitialise(pUnit, heap.Get()));
    EffectUnitReset(pUnit);
    const S_EFFECT_UNIT_OPS* pOps = EffectUnitOps(k);
    ASSERT_NE(pOps, nullptr);
    EXPECT_EQ(pOps->pGetColour(pUnit, pImage), pImage + (k == 6 ? 116 : 68));

    const S_MATRIX44 m = kIdentity;
    const S_VECTOR4 at{0, 0, 0, 1};
    bool bTaken = false;
    uint8_t* p = EffectUnitSpawn(pUnit, {nullptr, nullptr, &m, &at, nullptr}, 0.0f, &bTaken);
    EXPECT_TRUE(bTaken);
    ASSERT_NE(p, nullptr);
    // The new block was given the template's item words, the kind's routine and the unit.
    EXPECT_EQ(EffectLoadU32(p, kEffectStripItemAt), kEffectPrimCallback);
    // The bound unit is a pointer stored among the particle's bytes. It is copied out with memcpy
    // because no pointer object lives there to read through.
    uint8_t* pBound = nullptr;
    std::memcpy(&pBound, p + kEffectStripUnitAt, sizeof pBound);
    EXPECT_EQ(pBound, pUnit);
    PFN_EFFECT_PRIM_CALLBACK pfn = nullptr;
    std::memcpy(&pfn, p + kEffectStripRoutineAt, sizeof pfn);
    EXPECT_EQ(pfn, k == 4 ? &EffectStripRibbonRoutine : k == 5 ? &EffectStripLineRoutine : &EffectStripBladeRoutine);
    // Nothing here initialises the particle (a unit's initialisers would): start it clean.
    std::memset(p + 48, 0, EffectStripParticleSize(k, 8) - 48);
    EffectStoreFloat(p, k == 6 ? kEffectBladeOpacityAt : kEffectStripOpacityAt, 1.0f);
    // The life of 100 s is far beyond the 30 updates of 1/30 s below, so the particle cannot
    // expire before it is drawn.
    EffectStoreFloat(p, k == 6 ? kEffectBladeLifeAt : kEffectStripLifeAt, 100.0f);
    // The direction was cleared with the rest, and offset 4 is its y: the blade points up with
    // length 1. A zero direction would put the tip on the base.
    if (k == 6) EffectStoreFloat(p, kEffectBladeDirectionAt + 4, 1.0f);
    // Nothing moves the particle here: move it along x, in front of the camera.
    const size_t nPositionAt = k == 6 ? kEffectBladeBaseAt : kEffectStripPositionAt;
    test::CRecordingEngine engine;
    S_EFFECT_UNIT_CAMERA camera{};
    camera.viewProjection = kIdentity;
    camera.viewProjection.m[10] = camera.viewProjection.m[11] = 0.01f;  // w = z / 100
    camera.viewProjection.m[14] = -0.02f;
    // The identity matrix leaves 1 in element 15, which would make w = z / 100 + 1. It has to be 0
    // for w to be the plain depth.
    camera.viewProjection.m[15] = 0.0f;
    camera.fScaleX = camera.fScaleY = 1.0f;
    for (int step = 1; step <= 30; ++step) {
      // At z 20 the side limit is w = 0.2 and x ends at 30 x 0.005 = 0.15, so the particle stays
      // in view to the last step.
      const S_VECTOR4 to{0.005f * step, 0, 20, 1};
      std::memcpy(p + nPositionAt, &to, 16);
      EffectUnitUpdate(pUnit, 1.0f / 30.0f, true);
    }
    // Thirty steps of 1/30 s add up to 1 s, with the tolerance for the rounding of the sum. This
    // is longer than the ring's span of 7 x 0.05 = 0.35 s, so all 8 slots are in use.
    EXPECT_NEAR(EffectLoadFloat(p, k == 6 ? kEffectBladeAgeAt : kEffectStripAgeAt), 1.0f, 1e-4f);
    EXPECT_EQ(EffectLoadU32(p, kEffectStripLengthAt), 112u + 32u * 8u);
    // Nothing initialised the particle's width or opacity: set them for the draw.
    EffectStoreFloat(p, k == 6 ? kEffectBladeLengthAt : kEffectStripWidthAt, 0.5f);
    const uint32_t dwUsed = EffectStripPointsInUse(p[k == 6 ? kEffectBladeHeadAt : kEffectStripHeadAt],
                                                   p[k == 6 ? kEffectBladeTailAt : kEffectStripTailAt], 8);
    EXPECT_EQ(dwUsed, 8u);
    pOps->pSubmit(pUnit, &engine, camera);
    ASSERT_EQ(engine.m_Added.size(), 1u);
    EXPECT_EQ(engine.m_Added[0].pItem, p + kEffectStripItemAt);
    S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(64, 4, test::LookAlongZ({0, 0, -10, 1}, 1.0f, 100.0f));
    // The item submitted to the engine is what the builder gets, so the test follows the same
    // pointer from the submit to the draw.
    Build(pSlot, Chain({engine.m_Added[0].pItem}));
    ASSERT_EQ(pSlot->dwRecordCount, 1u);
    EXPECT_EQ(pSlot->pRecords[0].GetVertexCount(), EffectStripVertexCount(pUnit));
    EffectUnitReset(pUnit);
    EXPECT_FALSE(EffectUnitIsAlive(pUnit));
    // The pools go back before the image is freed, because the unit that refers to them lies
    // inside the image.
    EffectUnitReleasePools(pUnit);
    heap.Get()->Free(pImage);
  }
}

// A line strip may name no frame animation: it passes the check, spawns through the
// animated strips' initialiser, steps and draws without reading one. Its record is the
// last thing in a buffer of exactly its data (its template and operation list before
// it), so a read of a frame animation it does not name would leave the buffer.
TEST_F(EffectStripDrawTest, ALineStripWithoutFrameAnimationsSpawnsStepsAndDraws) {
  test::CReservationHeap heap(1 << 20);
  ASSERT_TRUE(heap.IsReady());
  tools::SEffectUnitSpec spec;
  spec.dwKind = 5;
  spec.wPoints = 8;
  spec.fSpacing = 0.05f;
  spec.fLife = 100.0f;
  spec.dwParticleSize = EffectStripParticleSize(5, 8);
  spec.ops = {{0, 3}, {16, 0}};  // the item with its frames started, the first history point
  std::vector<uint8_t> written;
  const tools::SEffectUnitLayout layout = tools::WriteEffectUnit(&written, spec);
  // The template and the operation list come before the animations in the written data, so this
  // distance is the size of the two together. In the new buffer they start at 0 and the unit
  // record follows at once.
  const size_t nUnitAt = layout.nAnimationAt - layout.nTemplateAt;
  const size_t nSize = nUnitAt + kEffectStripRecordSize;
  const std::unique_ptr<uint8_t[]> pImage(new uint8_t[nSize]);
  std::copy(written.begin() + static_cast<std::ptrdiff_t>(layout.nTemplateAt),
            written.begin() + static_cast<std::ptrdiff_t>(layout.nAnimationAt), pImage.get());
  std::copy_n(written.begin() + static_cast<std::ptrdiff_t>(layout.nUnitAt), kEffectStripRecordSize,
              pImage.get() + nUnitAt);
  uint8_t* pUnit = pImage.get() + nUnitAt;
  // Writes a link relative to its field. The targets lie before the unit here, so the difference
  // is negative: it is taken in signed 64-bit arithmetic and stored as the low 32 bits. Both links
  // must be set again because the distance to the unit changed with the copy.
  auto point = [&](size_t nField, size_t nTo) {
    EffectStoreU32(pUnit, nField, static_cast<uint32_t>(static_cast<int64_t>(nTo) - static_cast<int64_t>(nUnitAt + nField)));
  };
  point(kEffectUnitTemplateAt, 0);
  point(kEffectUnitOpListAt, layout.nListAt - layout.nTemplateAt);
  // The copied links still hold distances from the written layout, where the animations existed.
  // They have to be 0 before the check, or they would lead to data that was not copied.
  EffectStoreU32(pUnit, kEffectUnitFrameAnimationAt, 0);
  EffectStoreU32(pUnit, kEffectStripFrameAnimationAt, 0);
  ASSERT_TRUE(ValidateEffectUnit(pUnit, {pImage.get(), pImage.get() + nSize}));

  EffectUnitClearRunWords(pUnit);
  ASSERT_TRUE(EffectUnitInitialise(pUnit, heap.Get()));
  EffectUnitReset(pUnit);
  const S_MATRIX44 m = kIdentity;
  const S_VECTOR4 at{0, 0, 20, 1};
  uint8_t* p = EffectUnitSpawn(pUnit, {nullptr, nullptr, &m, &at, nullptr}, 0.0f);
  ASSERT_NE(p, nullptr);
  // Without animations the frames start at 0.
  const auto* pState = reinterpret_cast<const S_FRAME_ANIMATION_STATE*>(p + kEffectStripFrameStateAt);
  // The item initialiser takes a start frame from the animation's frame count when there is one.
  // With no animation there is no count to divide by, so the state and both frame bytes must be 0.
  EXPECT_EQ(pState->dwStartFrame, 0u);
  EXPECT_EQ(pState->dwCurrentFrame, 0u);
  EXPECT_EQ(p[kEffectStripFrameInputAt], 0u);
  EXPECT_EQ(p[kEffectStripFrameAt], 0u);
  for (int step = 1; step <= 30; ++step) {
    const S_VECTOR4 to{0.005f * step, 0, 20, 1};
    std::memcpy(p + kEffectStripPositionAt, &to, 16);
    EffectUnitUpdate(pUnit, 1.0f / 30.0f, true);
  }
  const uint32_t dwUsed = EffectStripPointsInUse(p[kEffectStripHeadAt], p[kEffectStripTailAt], 8);
  EXPECT_EQ(dwUsed, 8u);
  test::CRecordingEngine engine;
  S_EFFECT_UNIT_CAMERA camera{};
  camera.viewProjection = kIdentity;
  camera.viewProjection.m[10] = camera.viewProjection.m[11] = 0.01f;  // w = z / 100
  camera.viewProjection.m[14] = -0.02f;
  camera.viewProjection.m[15] = 0.0f;
  camera.fScaleX = camera.fScaleY = 1.0f;
  EffectUnitOps(5)->pSubmit(pUnit, &engine, camera);
  ASSERT_EQ(engine.m_Added.size(), 1u);
  S_EFFECT_DISPLAY_SLOT* pSlot = MakeSlot(64, 4, test::LookAlongZ({0, 0, -10, 1}, 1.0f, 100.0f));
  Build(pSlot, Chain({engine.m_Added[0].pItem}));
  ASSERT_EQ(pSlot->dwRecordCount, 1u);
  EXPECT_EQ(pSlot->pRecords[0].GetType(), kEffectDrawLineStrip);
  // One vertex for the current position and one for each of the 8 points in use, 9 in all.
  EXPECT_EQ(pSlot->pRecords[0].GetVertexCount(), dwUsed + 1);
  EffectUnitReset(pUnit);
  // Only the pools come from the heap. The unit's own buffer belongs to pImage, which is declared
  // after the heap and so is freed before it.
  EffectUnitReleasePools(pUnit);
}

}  // namespace
}  // namespace zeb2

namespace zeb2 {
namespace {

// --- the strip initialisers (attribute kinds 0 and 16) -------------------------------------

// A strip unit with its template, its frame animation (5 frames) and the strip's own
// animation (3 frames) in one buffer, a particle of it, and a link whose frame offset
// is 3 and whose animation seed is 7.
struct SStripSpawn {
  // The offsets leave exactly the room the frame counts need: 352 + 16 + 5 x 16 = 448 and 448 + 16
  // + 3 x 16 = 512. Raising a count means moving everything behind it.
  static constexpr size_t kUnitAnimationAt = 352;
  static constexpr size_t kStripAnimationAt = 448;
  static constexpr size_t kTemplateAt = 512;
  // This colour differs from the ones put into the particle, so a test can tell whether the colour
  // was taken from the template or kept.
  static constexpr uint32_t kTemplateColour = 0x11223344u;
  std::vector<uint64_t> unit = std::vector<uint64_t>(1024 / 8);
  std::vector<uint64_t> particle = std::vector<uint64_t>(512 / 8);
  uint8_t* U() { return reinterpret_cast<uint8_t*>(unit.data()); }
  uint8_t* T() { return U() + kTemplateAt; }
  uint8_t* P() { return reinterpret_cast<uint8_t*>(particle.data()); }
  bool bBlade;

  // Sets up a particle in the state between initialisers, with values that the ones under test
  // must either replace or leave alone. The rectangles of both animations stay zero, as the frame
  // counts at +12 are what the start frames depend on.
  explicit SStripSpawn(uint32_t dwKind) : bBlade(dwKind == 6) {
    uint8_t* u = U();
    EffectStoreU32(u, kEffectUnitKindAt, dwKind);
    EffectStoreU32(u, kEffectUnitTemplateAt, static_cast<uint32_t>(kTemplateAt - kEffectUnitTemplateAt));
    EffectStoreU32(u, kEffectUnitFrameAnimationAt, static_cast<uint32_t>(kUnitAnimationAt - kEffectUnitFrameAnimationAt));
    EffectStoreU32(u, kEffectStripFrameAnimationAt, static_cast<uint32_t>(kStripAnimationAt - kEffectStripFrameAnimationAt));
    EffectStoreU32(u, kUnitAnimationAt + 12, 5);
    EffectStoreU32(u, kStripAnimationAt + 12, 3);
    // The template: item words 16-47 in a pattern, texture 5, the colour and life.
    for (size_t i = 16; i < 48; ++i) T()[i] = static_cast<uint8_t>(i);
    // The texture index is written over two bytes of the pattern, at 28 and 29. It is a small
    // known number because the initialiser is expected to add to it and not just copy it.
    const uint16_t wTexture = 5;
    std::memcpy(T() + 28, &wTexture, 2);
    EffectStoreU32(T(), bBlade ? kEffectBladeColourAt : kEffectStripColourAt, kTemplateColour);
    EffectStoreFloat(T(), bBlade ? kEffectBladeLifeAt : kEffectStripLifeAt, 2.5f);
    // The particle as earlier initialisers left it: where it is, how wide, how opaque.
    uint8_t* p = P();
    if (bBlade) {
      SetVector(kEffectBladeDirectionAt, {0, 1, 0, 0});
      SetVector(kEffectBladeBaseAt, {4, 5, 6, 1});
      EffectStoreFloat(p, kEffectBladeLengthAt, 2.0f);
      EffectStoreFloat(p, kEffectBladeOpacityAt, 0.6f);
      EffectStoreU32(p, kEffectBladeColourAt, 0xFF00FF00u);
      EffectStoreFloat(p, 92, 9.0f);  // bytes a ribbon's age would use
    } else {
      SetVector(kEffectStripPositionAt, {1, 2, 3, 1});
      EffectStoreFloat(p, kEffectStripWidthAt, 0.5f);
      EffectStoreFloat(p, kEffectStripOpacityAt, 0.75f);
      EffectStoreU32(p, kEffectStripColourAt, 0xFF0000FFu);
    }
    // Head and tail start at 3 and 5, so that finding 0 in both later proves that the history was
    // set afresh.
    p[bBlade ? kEffectBladeHeadAt : kEffectStripHeadAt] = 3;
    p[bBlade ? kEffectBladeTailAt : kEffectStripTailAt] = 5;
  }
  void SetVector(size_t nAt, S_VECTOR4 v) { std::memcpy(P() + nAt, &v, sizeof v); }
  S_VECTOR4 Vector(size_t nAt) {
    S_VECTOR4 v;
    std::memcpy(&v, P() + nAt, sizeof v);
    return v;
  }
  // Calls an initialiser through the table. dwKind is the attribute kind here, 0 for the item and
  // 16 for the history, not the unit kind given to the constructor; nVariant picks the form for
  // the particle type. The link's bytes are zero, since the two callbacks ignore them and return 3
  // and 7.
  void Init(uint32_t dwKind, int32_t nVariant) {
    static const S_EFFECT_SPAWN_SOURCE kSource{nullptr, nullptr, nullptr, nullptr, [](uint8_t*) { return 3u; },
                                               [](uint8_t*) { return 7u; }};
    uint8_t link[16] = {};
    const S_EFFECT_SPAWN_CONTEXT context{link, &kSource, nullptr, nullptr, nullptr};
    EffectAttributeInitOpTable[dwKind](U(), P(), context, nVariant);
  }
  void WriteBack(uint32_t dwKind, int32_t nVariant) { EffectAttributeWriteBackOpTable[dwKind](U(), P(), nVariant); }
  const S_FRAME_ANIMATION_STATE& State() {
    return *reinterpret_cast<const S_FRAME_ANIMATION_STATE*>(P() + (bBlade ? kEffectBladeFrameStateAt : kEffectStripFrameStateAt));
  }
  // The item words but the texture index come from the template; the index is the
  // template's plus the link's frame offset.
  void ExpectItemFromTemplate() {
    // The comparison goes around the texture index: bytes 16 to 27, then 30 to 47. The index in
    // between is the template's 5 plus the link's offset of 3, so 8.
    EXPECT_EQ(std::memcmp(P() + 16, T() + 16, 12), 0);
    EXPECT_EQ(std::memcmp(P() + 30, T() + 30, 18), 0);
    uint16_t wTexture;
    std::memcpy(&wTexture, P() + 28, 2);
    EXPECT_EQ(wTexture, 5 + 3);
  }
  // The ring holds one point (sample): the current position (base and tip) with its
  // width, opacity and colour, age 0.
  void ExpectOnePointHistory() {
    // Works for both callers, the history initialiser and the write-back. Positions and sizes are
    // compared with the constructor's numbers, the colour with the particle's present colour,
    // because the item initialiser may have replaced it with the template's before.
    const uint8_t* p = P();
    if (bBlade) {
      EXPECT_EQ(p[kEffectBladeHeadAt], 0);
      EXPECT_EQ(p[kEffectBladeTailAt], 0);
      const uint8_t* s = p + kEffectBladeRingAt;
      const S_VECTOR4 base = Vector(kEffectBladeRingAt);
      const S_VECTOR4 tip = Vector(kEffectBladeRingAt + 16);
      EXPECT_EQ(base.x, 4.0f);
      EXPECT_EQ(base.y, 5.0f);
      EXPECT_EQ(base.z, 6.0f);
      EXPECT_EQ(tip.x, 4.0f);
      // The base is at y 5 and the direction is (0, 1, 0) with length 2, so the tip is at y 7
      // while x and z stay those of the base.
      EXPECT_EQ(tip.y, 5.0f + 2.0f) << "the tip: the base plus the direction times the length";
      EXPECT_EQ(tip.z, 6.0f);
      EXPECT_EQ(EffectLoadFloat(s, 32), 0.0f);
      EXPECT_EQ(EffectLoadFloat(s, 36), 0.6f);
      EXPECT_EQ(EffectLoadU32(s, 40), EffectLoadU32(p, kEffectBladeColourAt));
    } else {
      EXPECT_EQ(p[kEffectStripHeadAt], 0);
      EXPECT_EQ(p[kEffectStripTailAt], 0);
      const uint8_t* s = p + kEffectStripRingAt;
      const S_VECTOR4 point = Vector(kEffectStripRingAt);
      EXPECT_EQ(point.x, 1.0f);
      EXPECT_EQ(point.y, 2.0f);
      EXPECT_EQ(point.z, 3.0f);
      EXPECT_EQ(point.w, 0.5f) << "the width, carried in w";
      EXPECT_EQ(EffectLoadFloat(s, 16), 0.0f);
      EXPECT_EQ(EffectLoadFloat(s, 20), 0.75f);
      EXPECT_EQ(EffectLoadU32(s, 24), EffectLoadU32(p, kEffectStripColourAt));
    }
  }
};

TEST(EffectStripSpawnTest, TheHistoryInitialiserLaysOnePointAtTheCurrentPosition) {
  for (uint32_t dwKind : {4u, 5u, 6u}) {
    SCOPED_TRACE(dwKind);
    SStripSpawn s(dwKind);
    // The history initialiser has one variant for blades, 1, and one for ribbons and lines, 0. The
    // wrong one would write the ring in the other particle type's layout.
    s.Init(16, dwKind == 6 ? 1 : 0);
    s.ExpectOnePointHistory();
  }
}

TEST(EffectStripSpawnTest, TheItemInitialisersTakeTheTemplatesWordsAndStartTheAnimations) {
  struct SCase {
    uint32_t dwKind;
    int32_t nVariant;
    // Variant 4 sets the item without frames, 3 does the same and starts the frames of a ribbon or
    // line, and 5 is the animated form for blades.
    bool bAnimated;
  } const kCases[] = {{4, 4, false}, {5, 4, false}, {4, 3, true}, {5, 3, true}, {6, 5, true}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.dwKind << " variant " << c.nVariant);
    SStripSpawn s(c.dwKind);
    // The age starts at 4, so the 0 expected below shows that the initialiser resets it. In a
    // fresh particle it would be 0 anyway.
    EffectStoreFloat(s.P(), s.bBlade ? kEffectBladeAgeAt : kEffectStripAgeAt, 4.0f);
    s.Init(0, c.nVariant);
    s.ExpectItemFromTemplate();
    const uint8_t* p = s.P();
    if (s.bBlade) {
      EXPECT_EQ(EffectLoadU32(p, kEffectBladeColourAt), SStripSpawn::kTemplateColour);
      EXPECT_EQ(EffectLoadFloat(p, kEffectBladeAgeAt), 0.0f);
      // A blade keeps its direction and the bytes a ribbon keeps its age in.
      EXPECT_EQ(s.Vector(kEffectBladeDirectionAt).y, 1.0f);
      EXPECT_EQ(EffectLoadFloat(p, 92), 9.0f);
    } else {
      EXPECT_EQ(EffectLoadU32(p, kEffectStripColourAt), SStripSpawn::kTemplateColour);
      EXPECT_EQ(EffectLoadFloat(p, kEffectStripAgeAt), 0.0f);
    }
    // Two bytes lie side by side here: the strip's start frame and, behind it, the frame it shows
    // now. Starting the animation sets both, and a restart copies the first into the second.
    const size_t nInput = s.bBlade ? kEffectBladeFrameInputAt : kEffectStripFrameInputAt;
    if (c.bAnimated) {
      // The unit's animation starts at the seed's frame (7 mod 5), with the template's
      // life; the strip's frame is its own animation's frame for the seed (7 mod 3).
      EXPECT_EQ(s.State().dwStartFrame, 2u);
      EXPECT_EQ(s.State().dwCurrentFrame, 2u);
      EXPECT_EQ(s.State().fLife, 2.5f);
      EXPECT_EQ(p[nInput], 1);
      EXPECT_EQ(p[nInput + 1], 1);
    } else {
      EXPECT_EQ(s.State().fLife, 0.0f) << "no animation to start";
      EXPECT_EQ(p[nInput], 0);
    }
  }
}

TEST(EffectStripSpawnTest, WriteBacksRestartTheAnimationAndTheHistory) {
  struct SCase {
    uint32_t dwKind;
    int32_t nVariant;
  } const kCases[] = {{4, 3}, {4, 4}, {5, 3}, {6, 5}};
  for (const SCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.dwKind << " variant " << c.nVariant);
    SStripSpawn s(c.dwKind);
    // The item initialiser has to run first, because the write-back goes back to the start frame
    // stored by it: 2 for the unit's animation and 1 for the strip's.
    s.Init(0, c.nVariant);
    // The particle lived a while: its animation ran on and its strip frame moved.
    auto& state = *reinterpret_cast<S_FRAME_ANIMATION_STATE*>(s.P() + (s.bBlade ? kEffectBladeFrameStateAt : kEffectStripFrameStateAt));
    state.fAge = 1.5f;
    // Frame 4 is the last of the unit's five and differs from the start frame 2. The strip's frame
    // byte is likewise moved from 1 to 2, so each restart can be seen.
    state.dwCurrentFrame = 4;
    const size_t nInput = s.bBlade ? kEffectBladeFrameInputAt : kEffectStripFrameInputAt;
    s.P()[nInput + 1] = 2;
    s.P()[s.bBlade ? kEffectBladeHeadAt : kEffectStripHeadAt] = 6;
    s.WriteBack(0, c.nVariant);
    // The history restarts for all variants, also for 4, which has no animation. That is why this
    // check stands before the loop leaves that case.
    s.ExpectOnePointHistory();
    if (c.nVariant == 4) continue;  // no animation to restart
    EXPECT_EQ(state.fAge, 0.0f);
    // The animation goes back to the start frame the seed gave it and not to frame 0, so a
    // restarted particle repeats the run it had.
    EXPECT_EQ(state.dwCurrentFrame, state.dwStartFrame);
    EXPECT_EQ(s.P()[nInput + 1], s.P()[nInput]);
  }
}

}  // namespace
}  // namespace zeb2
