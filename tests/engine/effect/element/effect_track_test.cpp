// Parameter tracks driven by curves and events: what each kind writes into its target,
// the inputs that would divide or wrap by nothing, the queries, and the once-only
// initialise and finish of curves and nested tracks.
#include "engine/effect/element/effect_track.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/effect/element/effect_curve.h"
#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::track_test {
namespace {

using test::CElementImage;
using test::STargetBlock;
using W = tools::CEffectElementWriter;

// Target and context in one block, as units apply their tracks to particles: float 0
// the input x, float 1 the output, floats 2 and 3 the normaliser and the extra/base.
constexpr int32_t kX = 0, kOut = 4, kNorm = 8, kExtra = 12;

// The ramp rises over x from 0 to 1, so x 0.5 gives 12.5. The curve stays within 10 to 15, which
// lets a preset output of 7 prove that nothing was written.
const tools::SEffectCurveSpec kLinear{0, {0, 1, 10, 5}};  // 10 + 5 ramp(x)

// Runs the track at byte 0 of the bytes through validate, initialise and apply, then returns the
// output float. The image dies on return, so results are read from the caller's block, which
// serves as both target and context.
float Apply(const std::vector<uint8_t>& bytes, STargetBlock& block, float fDt, float* pfOther = nullptr) {
  CElementImage image(bytes);
  const S_EFFECT_EXPRESSION_CONTEXT context = image.Context(block.af, block.Size());
  // EXPECT rather than ASSERT: a gtest ASSERT returns without a value, which does not compile in a
  // function returning float.
  EXPECT_TRUE(ValidateEffectTrack(image.At(0), image.Data(), block.Size(), block.Size()));
  TrackInitialiseOnce(image.At(0));
  ApplyTrack(image.At(0), block.Bytes(), block.Size(), context, fDt);
  if (pfOther) *pfOther = block.af[kNorm / 4];
  // The k constants are byte offsets, so dividing by 4 turns them into float indices: kOut 4 is
  // af[1].
  return block.af[kOut / 4];
}

// Normalising divides x before the curve: 1 / 4 = 0.25 gives 11.25, and an extra argument of 2
// then doubles the result to 22.5. Looping wraps downwards too, so -0.75 with period 1 reads 0.25.
// Kind 10 divides first, then wraps: 5 / 2 = 2.5 becomes 0.5, giving 12.5.
TEST(EffectTrack, CurveKindsEvaluateTheirCurve) {
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    tools::SEffectCurveSpec curve;
    float fX, fCurrent, fNorm, fExtra, fPeriod, fExpected;
  } cases[] = {
      {"0: the curve of x", 0, kLinear, 0.5f, 0, 1, 0, 1, 12.5f},
      {"1: x normalised", 1, kLinear, 1.0f, 0, 4, 0, 1, 11.25f},
      {"2: extra argument scales", 2, kLinear, 0.5f, 0, 1, 2, 1, 25.0f},
      {"3: normalised and scaled", 3, kLinear, 1.0f, 0, 4, 2, 1, 22.5f},
      {"9: looped with P 1 at 2.25 reads 0.25", 9, kLinear, 2.25f, 0, 1, 0, 1, 11.25f},
      {"9: looped below 0", 9, kLinear, -0.75f, 0, 1, 0, 1, 11.25f},
      {"10: normalised, then looped", 10, kLinear, 5.0f, 0, 2, 0, 1, 12.5f},
      {"11: relative to a base", 11, kLinear, 0.5f, 3, 1, 2, 1, 25.0f},
      {"1: a normaliser of 0 leaves the output", 1, kLinear, 1.0f, 7, 0, 0, 1, 7.0f},
      {"1: a NaN normaliser leaves the output", 1, kLinear, 1.0f, 7, NAN, 0, 1, 7.0f},
      {"11: a base of 0 leaves the output", 11, kLinear, 0.5f, 7, 1, 0, 1, 7.0f},
      {"9: a period of 0 leaves the output", 9, kLinear, 0.5f, 7, 1, 0, 0, 7.0f},
      {"9: a negative period leaves the output", 9, kLinear, 0.5f, 7, 1, 0, -1, 7.0f},
      {"9: an infinite x leaves the output", 9, kLinear, INFINITY, 7, 1, 0, 1, 7.0f},
  };
  for (const auto& c : cases) {
    // A fresh buffer for each case puts its track at byte 0, where Apply looks for it.
    std::vector<uint8_t> bytes;
    W(&bytes).CurveTrack(c.dwKind, kOut, kX, c.curve, kNorm, kExtra, c.fPeriod);
    STargetBlock block;
    // The current output goes in before the apply. Kind 11 starts from 3 and still ends at 2 *
    // 12.5 = 25, so the old output is replaced, not added to.
    block.af[0] = c.fX, block.af[1] = c.fCurrent, block.af[2] = c.fNorm, block.af[3] = c.fExtra;
    EXPECT_FLOAT_EQ(Apply(bytes, block, 0.1f), c.fExpected) << c.pszName;
  }
}

// A step covers the half-open span from x to x + dt, so consecutive steps count an event on their
// shared edge once. For the ring, 3.8 wraps to 1.8 and the span runs over the period's end to 0.3,
// taking 10 at 1.9 and 1 at 0.1.
TEST(EffectTrack, EventKindsSumTheEventsOfTheStep) {
  // The values 1, 2 and 4 give a different sum for each subset, so a wrong total tells which
  // events were counted.
  const std::vector<tools::EffectEvent> events = {{0.5f, 1}, {1.0f, 2}, {1.5f, 4}};
  const std::vector<tools::EffectEvent> ring = {{0.1f, 1}, {1.9f, 10}};
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    const std::vector<tools::EffectEvent>* pEvents;
    float fX, fDt, fScale, fPeriod, fExpected;
  } cases[] = {
      {"5: [0.9, 1.5) holds the event at 1.0", 5, &events, 0.9f, 0.6f, 1, 1, 2.0f},
      {"5: an event at t0 counts", 5, &events, 1.0f, 0.25f, 1, 1, 2.0f},
      {"5: an event at t1 does not", 5, &events, 0.75f, 0.25f, 1, 1, 0.0f},
      {"14: scaled", 14, &events, 0.0f, 2.0f, 0.5f, 1, 3.5f},
      {"14: a scale of 0 leaves the output", 14, &events, 0.0f, 2.0f, 0.0f, 1, -1.0f},
      {"15: [1.8, 2.3) wraps with P 2", 15, &ring, 3.8f, 0.5f, 1, 2, 11.0f},
      {"16: looped and scaled", 16, &ring, 3.8f, 0.5f, 2, 2, 22.0f},
      {"15: a period of 0 leaves the output", 15, &ring, 3.8f, 0.5f, 1, 0, -1.0f},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    W(&bytes).EventTrack(c.dwKind, kOut, kX, *c.pEvents, kNorm, c.fPeriod);
    STargetBlock block;
    // The output starts at -1 because 0 is a real result here: a step without events writes 0,
    // while a refused scale or period leaves -1.
    block.af[0] = c.fX, block.af[1] = -1.0f, block.af[2] = c.fScale;
    EXPECT_FLOAT_EQ(Apply(bytes, block, c.fDt), c.fExpected) << c.pszName;
  }
}

// True means a later step may still alter the output. The answer depends on the input x found in
// the block, so the test moves x forward past the end of the ramp and then past the last event.
TEST(EffectTrack, QueriesTellWhetherTheValueMayStillChange) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  const size_t nCurve = w.CurveTrack(0, kOut, kX, kLinear);
  const size_t nEvents = w.EventTrack(5, kOut, kX, std::vector<tools::EffectEvent>{{0.5f, 1}, {1.5f, 4}});
  const size_t nLooped = w.EventTrack(15, kOut, kX, std::vector<tools::EffectEvent>{{0.5f, 1}}, 0, 2.0f);
  const size_t nNoEvents = w.EventTrack(5, kOut, kX, {});
  // The image copies the bytes, so it is made after the last record is written; the offsets kept
  // above stay valid in the copy.
  CElementImage image(bytes);
  STargetBlock block;
  block.af[0] = 0.5f;
  EXPECT_TRUE(QueryTrack(image.At(nCurve), block.Bytes(), block.Size()));
  EXPECT_TRUE(QueryTrack(image.At(nEvents), block.Bytes(), block.Size()));
  EXPECT_FALSE(QueryTrack(image.At(nNoEvents), block.Bytes(), block.Size()));
  // At 1.5 the ramp, over at 1, is finished, but the event at 1.5 is not: a step starting exactly
  // there would still count it.
  block.af[0] = 1.5f;
  EXPECT_FALSE(QueryTrack(image.At(nCurve), block.Bytes(), block.Size()));
  EXPECT_TRUE(QueryTrack(image.At(nEvents), block.Bytes(), block.Size())) << "the last event is still due";
  block.af[0] = 1.6f;
  EXPECT_FALSE(QueryTrack(image.At(nEvents), block.Bytes(), block.Size()));
  EXPECT_TRUE(QueryTrack(image.At(nLooped), block.Bytes(), block.Size())) << "looped events never finish";
  // The block still holds 1.6, past the ramp's end, so the true answer shows that the size of 0
  // was respected and x was not read.
  EXPECT_TRUE(QueryTrack(image.At(nCurve), block.Bytes(), 0))
      << "an input past the object reads 0: the ramp has not ended";
}

// The flags are checked on three levels: the outer track, the track nested in it and that track's
// curve. One call on the outer track must reach them all, and its own flag decides whether a
// repeated call goes any further.
TEST(EffectTrack, InitialiseAndFinishRunOnceThroughNestedTracks) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  const size_t nOuter = w.BeginTrack(13, 0);
  // Written between BeginTrack and EndTrack, this record becomes the nested track of the outer
  // one.
  const size_t nInner = w.CurveTrack(1, kOut, kX, kLinear, kNorm);
  w.EndTrack(nOuter);
  CElementImage image(bytes);
  uint8_t* pCurve = image.At(nInner + kEffectTrackCurveAt);
  TrackInitialiseOnce(image.At(nOuter));
  EXPECT_EQ(image.U32(nOuter + kEffectTrackFlagAt), 1u);
  EXPECT_EQ(image.U32(nInner + kEffectTrackFlagAt), 1u);
  EXPECT_EQ(EffectLoadU32(pCurve, kEffectCurveFlagAt), 1u);
  // A second initialise with the inner flag cleared by hand does not reach it.
  EffectStoreU32(image.At(nInner), kEffectTrackFlagAt, 0);
  TrackInitialiseOnce(image.At(nOuter));
  EXPECT_EQ(image.U32(nInner + kEffectTrackFlagAt), 0u);
  // Restores the state the first initialise left, so that the finish starts with the whole chain
  // marked as initialised.
  EffectStoreU32(image.At(nInner), kEffectTrackFlagAt, 1);
  TrackFinishOnce(image.At(nOuter));
  EXPECT_EQ(image.U32(nOuter + kEffectTrackFlagAt), 0u);
  EXPECT_EQ(image.U32(nInner + kEffectTrackFlagAt), 0u);
  EXPECT_EQ(EffectLoadU32(pCurve, kEffectCurveFlagAt), 0u);
}

}  // namespace
}  // namespace zeb2::track_test
