// The load-time checks of element records: records from the element writer pass, and
// each with one field damaged is refused.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::element_validator_test {
namespace {

using test::CElementImage;
using tools::ByteWriter;
using tools::CEffectExpressionWriter;
using W = tools::CEffectElementWriter;
using Damage = std::function<void(std::vector<uint8_t>&)>;

// Writes element records with the element writer and checks that the validators accept them as
// written and refuse them once a field is damaged. A Damage is a function that edits a byte
// vector; Check applies each one to its own copy of the good bytes, wraps that in an image and
// calls the validator on the record's offset. Offsets in the case tables are bytes from the start
// of the vector, so they depend on the layout the writer produces and must move with it. Tracks
// and value sources are also checked against the sizes of the target and context their offsets
// point into.
Damage PutU32(size_t nAt, uint32_t v) {
  return [=](std::vector<uint8_t>& b) { ByteWriter(&b).PutU32At(nAt, v); };
}
// Position and value are captured by copy, because the function runs later, inside Check, when
// these arguments are gone.
Damage PutF32(size_t nAt, float v) {
  return [=](std::vector<uint8_t>& b) { ByteWriter(&b).PutF32At(nAt, v); };
}
// The size word in the record's head is left alone, so after the cut the record claims more bytes
// than the data holds.
Damage CutTo(size_t n) {
  return [=](std::vector<uint8_t>& b) { b.resize(n); };
}

struct SCase {
  const char* pszName;
  Damage damage;  // null: the record as written, accepted
};

// Runs every case over a copy of the good bytes, the record at nAt.
void Check(const std::vector<uint8_t>& good, size_t nAt, const std::vector<SCase>& cases,
           const std::function<bool(const uint8_t*, const S_EFFECT_ELEMENT_DATA&)>& validate) {
  for (const SCase& c : cases) {
    // A fresh copy for each case keeps one damage from hiding or causing the result of the next.
    std::vector<uint8_t> bytes = good;
    // An empty std::function throws when called, so the undamaged case has to be skipped here.
    if (c.damage) c.damage(bytes);
    CElementImage image(bytes);
    // The expected result follows from the damage: a case without one must pass, and one with any
    // must be refused.
    EXPECT_EQ(validate(image.At(nAt), image.Data()), c.damage == nullptr) << c.pszName;
  }
}

TEST(EffectElementValidator, Shapes) {
  for (uint32_t k = 0; k < kEffectShapeKindCount; ++k) {
    // The number of floats differs by kind, so it is taken from the shape table instead of being
    // fixed here.
    const std::vector<float> inputs(EffectShapeTable[k].pInputCount(), 1.0f);
    std::vector<uint8_t> bytes;
    W(&bytes).Shape(k, inputs);
    CElementImage image(bytes);
    EXPECT_TRUE(ValidateEffectShape(image.At(0), image.Data())) << "kind " << k;
  }
  std::vector<uint8_t> good;
  W(&good).Shape(0, std::vector<float>{0, 1, 0, 1, 0, 1});
  // Sizes 120 and 128 miss the written size by one word on either side; 125 is no multiple of 4.
  Check(good, 0,
        {{"as written", nullptr},
         {"kind 11", PutU32(4, 11)},
         {"size short of the kind's floats", PutU32(0, 120)},
         {"size past the data", PutU32(0, 128)},
         {"size off its words", PutU32(0, 125)},
         {"table word already set", PutU32(8, 1)},
         {"cut inside the floats", CutTo(100)}},
        [](const uint8_t* p, const S_EFFECT_ELEMENT_DATA& d) { return ValidateEffectShape(p, d); });
  // Four bytes come first, so the record starts at 4 and offset 2 lies inside the data but off the
  // 4-byte grid.
  std::vector<uint8_t> two(4);
  W(&two).Shape(1, std::vector<float>{1, 1, 1});
  CElementImage image(two);
  EXPECT_FALSE(ValidateEffectShape(image.At(2), image.Data())) << "off its 4-byte alignment";
}

TEST(EffectElementValidator, FrameAnimations) {
  const std::vector<tools::EffectRect> rects(2);
  std::vector<uint8_t> good;
  W(&good).FrameAnimation(3, 4, 2, rects);  // C 4, R 2: one rectangle per row
  const auto validate = [](const uint8_t* p, const S_EFFECT_ELEMENT_DATA& d) {
    return ValidateEffectFrameAnimation(p, d);
  };
  // Columns are at byte 8 and rows at 12. One rectangle per row is needed and two were written, so
  // a row count of 3 reads past the data.
  Check(good, 0,
        {{"grid as written", nullptr},
         {"kind 4", PutU32(0, 4)},
         {"no columns", PutU32(8, 0)},
         {"no rows", PutU32(12, 0)},
         {"C x R past a word",
          [](std::vector<uint8_t>& b) {
            // 65536 * 65536 is 2^32, which wraps to 0 in 32 bits; a check of the wrapped product
            // alone would take the grid for an empty one.
            ByteWriter(&b).PutU32At(8, 65536);
            ByteWriter(&b).PutU32At(12, 65536);
          }},
         {"rows past the data", PutU32(12, 3)}},
        validate);
  std::vector<uint8_t> rate;
  W(&rate).FrameAnimation(1, W::RateWord(10), 2, rects);
  // Here the word at 12 is the rectangle count N: 2 were written, so 3 runs past the data.
  Check(rate, 0, {{"rate loop as written", nullptr}, {"N 0", PutU32(12, 0)}, {"N past the data", PutU32(12, 3)}},
        validate);
}

TEST(EffectElementValidator, Tracks) {
  // Sizes in bytes that the offsets in a track are checked against. A float at kTarget - 2 would
  // take bytes 62 to 65 of a 64-byte target.
  constexpr uint32_t kTarget = 64, kContext = 32;
  const auto validate = [](const uint8_t* p, const S_EFFECT_ELEMENT_DATA& d) {
    return ValidateEffectTrack(p, d, kTarget, kContext);
  };
  std::vector<uint8_t> curve;
  W(&curve).CurveTrack(3, 4, 0, {4, {1, 1, 1, 1, 1, 1, 1}}, 8, 12);
  // The curve follows 32 bytes of track head, which puts its kind at 32 + 4 = 36 and its
  // initialised flag at 32 + 12 = 44. With the curve's 44 bytes the record has 76, so a size of 80
  // runs past the data. The extra argument 0x7FFFFFFF is the largest signed offset: adding a
  // float's 4 bytes to it in 32 bits would overflow.
  Check(curve, 0,
        {{"curve track as written", nullptr},
         {"kind 29", PutU32(4, 29)},
         {"size below the head", PutU32(0, 12)},
         {"size past the data", PutU32(0, 80)},
         {"size off its words", PutU32(0, 74)},
         {"initialised in the file", PutU32(12, 1)},
         {"negative output offset", PutU32(8, 0xFFFFFFFCu)},
         {"output past the target", PutU32(8, kTarget - 2)},
         {"input past the context", PutU32(16, kContext - 2)},
         {"negative input offset", PutU32(16, 0x80000000u)},
         {"normaliser past the target", PutU32(20, kTarget)},
         {"extra argument past the target", PutU32(24, 0x7FFFFFFFu)},
         {"curve kind 12", PutU32(36, 12)},
         {"curve initialised in the file", PutU32(44, 1)},
         {"curve cut short", PutU32(0, 64)}},
        validate);

  std::vector<uint8_t> events;
  W(&events).EventTrack(14, 4, 0, std::vector<tools::EffectEvent>{{0.5f, 1}, {1, 2}, {1, 3}}, 8);
  // Events take 8 bytes each from byte 32, so their times are at 32, 40 and 48. The last two share
  // time 1, so equal times are accepted and only a step back is refused. A NaN compares false with
  // everything, so a plain "earlier than the one before" test would let it through. The huge count
  // times 8 is 2^32, which wraps to 0 in 32 bits.
  Check(events, 0,
        {{"event track as written", nullptr},
         {"events out of order", PutF32(40, 0.25f)},
         {"a NaN time", PutF32(48, NAN)},
         {"event count past the record", PutU32(28, 4)},
         {"event count huge", PutU32(28, 0x20000000u)},
         {"scale past the target", PutU32(20, kTarget)}},
        validate);

  std::vector<uint8_t> vector;
  W w(&vector);
  size_t nAt = w.BeginTrack(17, 16);
  CEffectExpressionWriter(&vector).VectorValue(1, 2, 3, 4);
  w.EndTrack(nAt);
  const uint32_t dwSize = static_cast<uint32_t>(vector.size());
  // The output is a 16-byte vector: at kTarget - 12 = 52 it would end at 68, past 64. The
  // expression stream starts at byte 28, so a size of 28 leaves no stream and dwSize - 4 cuts off
  // its last word.
  Check(vector, 0,
        {{"vector track as written", nullptr},
         {"output off its alignment", PutU32(8, 18)},
         {"output's 16 bytes past the target", PutU32(8, kTarget - 12)},
         {"an opcode outside the family", PutU32(28, 999)},
         {"the stream past the record", PutU32(0, dwSize - 4)},
         {"no stream", PutU32(0, 28)}},
        validate);

  // Wrappers: eight levels of nesting are accepted, nine refused.
  for (uint32_t dwLevels : {8u, 9u}) {
    std::vector<uint8_t> nested;
    W n(&nested);
    std::vector<size_t> opened;
    // Counting starts at 1 because the curve track inside is a level too: 8 levels are seven
    // wrappers and the curve.
    for (uint32_t i = 1; i < dwLevels; ++i) opened.push_back(n.BeginTrack(13, 0));
    n.CurveTrack(0, 4, 0, {0, {0, 1, 0, 1}});
    for (auto it = opened.rbegin(); it != opened.rend(); ++it) n.EndTrack(*it);
    CElementImage image(nested);
    EXPECT_EQ(ValidateEffectTrack(image.At(0), image.Data(), kTarget, kContext), dwLevels == 8) << dwLevels;
  }
  std::vector<uint8_t> wrapper;
  W v(&wrapper);
  nAt = v.BeginTrack(7, 0);
  v.CurveTrack(0, 4, 0, {0, {0, 1, 0, 1}});
  v.EndTrack(nAt);
  // The nested track starts at byte 16, so its size is at 16 and its output offset at 24. A byte
  // may sit at 0 to 63, which makes kTarget the first offset refused.
  Check(wrapper, 0,
        {{"byte channel as written", nullptr},
         {"nested track past the wrapper", PutU32(16, 68)},
         {"nested output past the target", PutU32(24, kTarget)},
         {"byte past the target", PutU32(8, kTarget)}},
        validate);
  std::vector<uint8_t> alpha;
  W(&alpha).AlphaTrack(3);
  Check(alpha, 0, {{"alpha track as written", nullptr}, {"owner slot set in the file", PutU32(16, 64)}}, validate);
  // A pointed target's nested track is checked where it lands, not against this one.
  std::vector<uint8_t> pointed;
  W p(&pointed);
  nAt = p.BeginTrack(28, 60);
  // The output offset 1000 lies far past the 64-byte target and the record still has to pass. The
  // input offset 4 is checked, though, against the outer target, as the last case below shows.
  p.CurveTrack(0, 1000, 4, {0, {0, 1, 0, 1}});
  p.EndTrack(nAt);
  Check(pointed, 0,
        {{"pointed target as written", nullptr},
         {"its field past the target", PutU32(8, kTarget - 2)},
         {"its nested input past the outer target (its context)", PutU32(32, kTarget)}},
        validate);
}

TEST(EffectElementValidator, ValueSources) {
  constexpr uint32_t kContext = 64;
  const auto validate = [](const uint8_t* p, const S_EFFECT_ELEMENT_DATA& d) {
    return ValidateEffectValueSource(p, d, kContext);
  };
  std::vector<uint8_t> good;
  W w(&good);
  const size_t nPoint = w.PointSource({0, 0, 0, 1}, 16, {1, 1, 1});
  const size_t nLine = w.LineSource(6, tools::kEffectIdentity, 32, 48, {4, 1, 1});
  // A falloff of kind 5 is followed by its expression stream, so the ContextFloat below has to be
  // written before any other record.
  const size_t nExpression = w.PointSource({0, 0, 0, 1}, 0, {5, 0, 0});
  CEffectExpressionWriter(&good).ContextFloat(0);
  // The children are written first and the combinator after them. A child word holds the distance
  // from the word itself to the child, which is negative here and wraps as an unsigned value; the
  // first such word is at nAt + 20.
  const size_t nAt = w.Combinator(0, 3);
  w.PointChild(nAt, 0, nPoint);
  w.PointChild(nAt, 1, nLine);
  w.PointChild(nAt, 2, nExpression);
  // In the point source the falloff starts at byte 64, so its kind is at 68, its bound word at 72
  // and, for kind 5, its stream at 64 + 28. The context offset of the point's vector is at 48:
  // moved to 56, the vector no longer fits into 64 bytes.
  Check(good, nAt,
        {{"a product of three leaves", nullptr},
         {"kind 8", PutU32(nAt + 4, 8)},
         {"table word set", PutU32(nAt + 8, 1)},
         {"children past the data", PutU32(nAt + 16, 0x10000000u)},
         {"a child outside the data", PutU32(nAt + 20, 0x01000000u)},
         {"a child off its alignment", PutU32(nAt + 20, static_cast<uint32_t>(nPoint - nAt - 20 + 2))},
         {"a child's falloff of kind 6", PutU32(nPoint + 68, 6)},
         {"a child's falloff bound in the file", PutU32(nPoint + 72, 1)},
         {"the point's vector past the context", PutU32(nPoint + 48, kContext - 8)},
         {"the line's direction past the context", PutU32(nLine + 116, kContext)},
         {"a falloff stream with a bad opcode", PutU32(nExpression + 64 + 28, 999)}},
        validate);

  std::vector<uint8_t> stored;
  W(&stored).StoredValueSource({0, 1, 1});
  CElementImage image(stored);
  // The stored source reads a float at byte 16 of the context: 20 bytes are just enough, 16 are
  // not.
  EXPECT_TRUE(ValidateEffectValueSource(image.At(0), image.Data(), 20));
  EXPECT_FALSE(ValidateEffectValueSource(image.At(0), image.Data(), 16)) << "no float at 16 in the context";

  // A combinator that names itself, and a tree of shared children past the budget.
  std::vector<uint8_t> loop;
  W l(&loop);
  const size_t nSelf = l.Combinator(3, 1);
  // The child is the combinator itself, so following the children would never end without the
  // depth limit.
  l.PointChild(nSelf, 0, nSelf);
  CElementImage looped(loop);
  EXPECT_FALSE(ValidateEffectValueSource(looped.At(nSelf), looped.Data(), kContext)) << "deeper than 8";
  std::vector<uint8_t> wide;
  W d(&wide);
  size_t nBelow = d.StoredValueSource({0, 1, 1});
  // Each level names the record below it three times. Eight small records thus unfold into 3^7 =
  // 2187 visits of the leaf, while seven combinators and the leaf are only 8 levels, so the depth
  // limit does not catch it.
  for (int nLevel = 0; nLevel < 7; ++nLevel) {
    const size_t nLevelAt = d.Combinator(1, 3);
    for (uint32_t i = 0; i < 3; ++i) d.PointChild(nLevelAt, i, nBelow);
    nBelow = nLevelAt;
  }
  CElementImage shared(wide);
  EXPECT_FALSE(ValidateEffectValueSource(shared.At(nBelow), shared.Data(), kContext)) << "3^7 visits";

  // Children that overlap: binding one (its table word) would rewrite the other. The
  // second lies 16 bytes into the first, on zeros that read as a valid stored source.
  std::vector<uint8_t> overlap;
  W o(&overlap);
  const size_t nFirst = o.StoredValueSource({0, 0, 0});
  // Room behind the first record, so that a second one starting 16 bytes into it still ends inside
  // the data.
  o.Bytes().WriteZeros(32);
  const size_t nTwo = o.Combinator(1, 2);
  o.PointChild(nTwo, 0, nFirst);
  o.PointChild(nTwo, 1, nFirst);
  CElementImage same(overlap);
  // Naming the same record twice is allowed; only records that overlap in part are refused.
  EXPECT_TRUE(ValidateEffectValueSource(same.At(nTwo), same.Data(), kContext)) << "one record named twice";
  // Writes the kind word of the second record, which lies 4 bytes into it; the rest of that record
  // stays as it was.
  ByteWriter(&overlap).PutU32At(nFirst + 16 + 4, 7);
  CElementImage alone(overlap);
  EXPECT_TRUE(ValidateEffectValueSource(alone.At(nFirst + 16), alone.Data(), kContext)) << "the second on its own";
  o.PointChild(nTwo, 1, nFirst + 16);
  CElementImage across(overlap);
  EXPECT_FALSE(ValidateEffectValueSource(across.At(nTwo), across.Data(), kContext)) << "records overlapping";
}

}  // namespace
}  // namespace zeb2::element_validator_test
