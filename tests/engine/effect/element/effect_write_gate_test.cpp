// The classes of an image's bytes and the gate of the writes whose place a followed
// field picks: how the load lists keep apart, what the classes hold, what the gate
// admits and counts, and a following track writing through it only.
#include "engine/effect/element/effect_write_gate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::write_gate_test {
namespace {

using test::CElementImage;
using test::STargetBlock;
using W = tools::CEffectElementWriter;

// Paints bytes [nFrom, nTo) of packed classes with a class.
void Paint(uint8_t* pClasses, size_t nFrom, size_t nTo, uint32_t dwClass) {
  for (size_t i = nFrom; i < nTo; ++i) {
    const uint32_t s = 2 * (i & 3);
    pClasses[i >> 2] = static_cast<uint8_t>((pClasses[i >> 2] & ~(3u << s)) | (dwClass << s));
  }
}

// Written ranges keep apart from read ones and from one another, but for the same word
// of the same record listed twice (a record two others name). The same place written as
// two records' words (a shape laid over a unit, its table word on the unit's flags) is
// two writers, which the old rule took for one.
TEST(EffectWriteGate, WrittenRangesMeetOnlyTheSameWordOfTheSameRecord) {
  uint8_t ab[64] = {};
  const uint8_t* a = ab;
  const uint8_t* b = ab + 16;
  struct SCase {
    const char* pName;
    std::function<void(S_EFFECT_RUN_RANGES&)> fill;
    bool bApart;
  };
  const SCase cases[] = {
      {"reads over reads", [&](S_EFFECT_RUN_RANGES& r) { r.Read(a, 32), r.Read(a + 8, 32); }, true},
      {"an owned word on a read", [&](S_EFFECT_RUN_RANGES& r) { r.Read(a, 32), r.Own(b, 1, a + 8, 4); }, false},
      {"a value on a read", [&](S_EFFECT_RUN_RANGES& r) { r.Read(a, 32), r.Value(b, 2, a + 28, 8); }, false},
      {"one record's word twice", [&](S_EFFECT_RUN_RANGES& r) { r.Own(a, 1, a + 8, 4), r.Own(a, 1, a + 8, 4); }, true},
      {"two records' words at one place",
       [&](S_EFFECT_RUN_RANGES& r) { r.Own(a, kEffectWriteUnitFlags, a + 8, 4), r.Own(a, kEffectWriteShapeTable, a + 8, 4); },
       false},
      {"one place, two records", [&](S_EFFECT_RUN_RANGES& r) { r.Own(a, 1, a + 8, 4), r.Own(b, 1, a + 8, 4); }, false},
      {"an owned word and a value at one place",
       [&](S_EFFECT_RUN_RANGES& r) { r.Own(a, 1, a + 8, 4), r.Value(a, 1, a + 8, 4); }, false},
      {"owned words that overlap", [&](S_EFFECT_RUN_RANGES& r) { r.Own(a, 1, a + 8, 8), r.Own(a, 1, a + 12, 8); }, false},
      {"side by side", [&](S_EFFECT_RUN_RANGES& r) { r.Own(a, 1, a + 8, 4), r.Value(a, 2, a + 12, 4), r.Read(a + 16, 4); },
       true},
  };
  for (const SCase& c : cases) {
    S_EFFECT_RUN_RANGES ranges;
    c.fill(ranges);
    EXPECT_EQ(EffectRunRangesApart(ranges), c.bApart) << c.pName;
  }
}

TEST(EffectWriteGate, ClassesHoldEveryByteAndRangesMustLieInTheImage) {
  constexpr size_t kImage = 40;  // the image: the block's first 40 bytes
  uint8_t ab[48] = {};
  S_EFFECT_RUN_RANGES ranges;
  ranges.Read(ab, 8);
  ranges.Read(ab + 4, 8);  // overlapping reads
  ranges.Own(ab, 1, ab + 12, 4);
  ranges.Value(ab, 2, ab + 16, 9);  // not a whole word: bytes are classed one by one
  ASSERT_TRUE(EffectRunRangesApart(ranges));
  std::vector<uint8_t> classes(EffectImageClassBytes(kImage), 0xAA);
  ASSERT_TRUE(EffectBuildImageClasses(ranges, ab, kImage, classes.data()));
  for (size_t i = 0; i < kImage; ++i) {
    const uint32_t dwExpected = i < 12 ? kEffectImageByteChecked
                                : i < 16 ? kEffectImageByteOwned
                                : i < 25 ? kEffectImageByteValue
                                         : kEffectImageByteFree;
    EXPECT_EQ(EffectImageByteClass(classes.data(), i), dwExpected) << "byte " << i;
  }
  ranges.Read(ab + 36, 8);  // past the image's end
  EXPECT_FALSE(EffectBuildImageClasses(ranges, ab, kImage, classes.data()));
}

// The gate admits a write whose every byte is a value of its image; anything else is
// dropped and counted. A gate without classes, or none, admits nothing.
TEST(EffectWriteGate, TheGateAdmitsValuesOnlyAndCountsWhatItRefuses) {
  alignas(4) uint8_t abImage[32] = {};
  std::vector<uint8_t> classes(EffectImageClassBytes(sizeof abImage), 0);
  Paint(classes.data(), 0, 8, kEffectImageByteChecked);
  Paint(classes.data(), 8, 12, kEffectImageByteOwned);
  Paint(classes.data(), 12, 28, kEffectImageByteValue);
  S_EFFECT_WRITE_GATE gate;
  gate.pImage = abImage;
  gate.pClasses = classes.data();
  gate.dwSize = sizeof abImage;
  struct SCase {
    size_t nAt;
    uint64_t nBytes;
    bool bAllowed;
  } const cases[] = {
      {12, 4, true}, {12, 16, true}, {27, 1, true},  {4, 4, false},  {8, 4, false},
      {10, 4, false}, {24, 8, false}, {28, 4, false}, {32, 1, false}, {12, 0, false},
  };
  uint32_t dwRefused = 0;
  for (const SCase& c : cases) {
    EXPECT_EQ(EffectImageWriteAllowed(&gate, abImage + c.nAt, c.nBytes), c.bAllowed) << c.nAt << " + " << c.nBytes;
    dwRefused += c.bAllowed ? 0 : 1;
    EXPECT_EQ(gate.dwRefused.load(), dwRefused);
  }
  alignas(4) uint8_t abElsewhere[8] = {};
  EXPECT_FALSE(EffectImageWriteAllowed(&gate, abElsewhere, 4)) << "outside the image";
  EXPECT_TRUE(EffectImageFieldChecked(&gate, abImage + 4, 4));
  EXPECT_FALSE(EffectImageFieldChecked(&gate, abImage + 12, 4)) << "a value can change where it leads";
  EXPECT_FALSE(EffectImageWriteAllowed(nullptr, abImage + 12, 4));
  gate.pClasses = nullptr;
  EXPECT_FALSE(EffectImageWriteAllowed(&gate, abImage + 12, 4));
}

// Kinds 24, 25 and 28 write where their field leads only when the image's gate admits
// every byte: the nested track's output, a shape's derived floats, and the table word a
// shape's first use binds. A context without a gate (a particle's, a vector source's)
// writes nothing through a field.
TEST(EffectWriteGate, AFollowingTrackWritesThroughTheGateOnly) {
  std::vector<uint8_t> bytes;
  auto wrap = [&bytes](uint32_t dwKind, int32_t nOutput, int32_t nInnerOutput, float f) {
    W w(&bytes);
    const size_t nAt = w.BeginTrack(dwKind, nOutput);
    const size_t nInner = w.BeginTrack(4, nInnerOutput);
    tools::CEffectExpressionWriter(&bytes).Immediate(f);
    w.EndTrack(nInner);
    w.EndTrack(nAt);
    return nAt;
  };
  const size_t nToValue = wrap(24, 0, 4, 5.0f);
  const size_t nToChecked = wrap(24, 0, 8, 6.0f);
  const size_t nShapeFloat = wrap(25, 4, kEffectShapeFloatsAt + 4, 3.0f);
  const size_t nTarget = bytes.size();
  bytes.resize(nTarget + 16);
  const size_t nRecord = bytes.size();
  bytes.resize(nRecord + 16);
  const size_t nShape = W(&bytes).Shape(2, std::vector<float>{0, 2, -0.5f, 0.5f, 1});
  tools::ByteWriter(&bytes).PutI32At(nTarget, static_cast<int32_t>(nRecord - nTarget));
  tools::ByteWriter(&bytes).PutI32At(nTarget + 4, static_cast<int32_t>(nShape - nTarget - 4));
  CElementImage image(bytes);
  uint8_t* pClasses = image.Classes();
  // The linked record: its word at 4 a value, the rest checked; the shape's floats
  // values but the derived ones from R1^2 - R0^2 on (at 100), its table word its own.
  Paint(pClasses, nRecord, nRecord + 16, kEffectImageByteChecked);
  Paint(pClasses, nRecord + 4, nRecord + 8, kEffectImageByteValue);
  Paint(pClasses, nShape + 8, nShape + 12, kEffectImageByteOwned);
  Paint(pClasses, nShape + 100, nShape + 112, kEffectImageByteChecked);
  STargetBlock context;
  const auto ctx = image.Context(context.af, context.Size());
  uint8_t* pTarget = image.At(nTarget);

  ApplyTrack(image.At(nToValue), pTarget, 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nRecord + 4), 5.0f) << "a value is written";
  const uint32_t dwRefused = ctx.pWriteGate->dwRefused.load();
  ApplyTrack(image.At(nToChecked), pTarget, 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nRecord + 8), 0.0f) << "a checked word is not";
  EXPECT_EQ(ctx.pWriteGate->dwRefused.load(), dwRefused + 1) << "and the refusal is counted";

  const std::vector<uint8_t> shapeBefore(image.At(nShape), image.At(nShape) + 112);
  ApplyTrack(image.At(nShapeFloat), pTarget, 16, ctx, 0.1f);
  EXPECT_TRUE(std::equal(shapeBefore.begin(), shapeBefore.end(), image.At(nShape)))
      << "a shape whose derived floats are checked is neither written nor prepared nor bound";
  Paint(pClasses, nShape + 100, nShape + 112, kEffectImageByteValue);
  BindShape(image.At(nShape));
  ApplyTrack(image.At(nShapeFloat), pTarget, 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nShape + kEffectShapeFloatsAt + 4), 3.0f) << "once they are values, R1 is written";
  EXPECT_EQ(image.Float(nShape + 100), 9.0f) << "and the shape prepared";

  S_EFFECT_EXPRESSION_CONTEXT ungated = ctx;
  ungated.pWriteGate = nullptr;
  EffectStoreFloat(image.At(nRecord), 4, 0.0f);
  ApplyTrack(image.At(nToValue), pTarget, 16, ungated, 0.1f);
  EXPECT_EQ(image.Float(nRecord + 4), 0.0f) << "no gate, no write";
}

// Kind 28 follows a Ptr32 field that the target's layout declares: the object it names
// takes the nested track's writes only on value bytes of the image's gate.
TEST(EffectWriteGate, APointedObjectTakesWritesOnValuesOnly) {
  static const S_EFFECT_CONTEXT_LAYOUT kPointedKind{16, nullptr, 0};
  static const S_EFFECT_CONTEXT_FIELD kFields[] = {{0, EEffectContextLink::Ptr32, &kPointedKind}};
  static const S_EFFECT_CONTEXT_LAYOUT kTargetKind{8, kFields, 1};
  std::vector<uint8_t> bytes;
  W w(&bytes);
  const size_t nAt = w.BeginTrack(28, 0);
  const size_t nInner = w.BeginTrack(4, 8);
  tools::CEffectExpressionWriter(&bytes).Immediate(7.0f);
  w.EndTrack(nInner);
  w.EndTrack(nAt);
  const size_t nTarget = bytes.size();
  bytes.resize(nTarget + 8);
  const size_t nPointed = bytes.size();
  bytes.resize(nPointed + 16);
  CElementImage image(bytes);
  uint8_t* pTarget = image.At(nTarget);
  EffectStoreU32(pTarget, 0, plat::Ptr32<uint8_t>(image.At(nPointed)).offset());
  S_EFFECT_EXPRESSION_CONTEXT ctx = image.Context(pTarget, 8);
  ctx.pLayout = &kTargetKind;
  Paint(image.Classes(), nPointed + 8, nPointed + 12, kEffectImageByteChecked);
  ApplyTrack(image.At(nAt), pTarget, 8, ctx, 0.1f);
  EXPECT_EQ(image.Float(nPointed + 8), 0.0f) << "a checked word of the pointed object";
  Paint(image.Classes(), nPointed + 8, nPointed + 12, kEffectImageByteValue);
  ApplyTrack(image.At(nAt), pTarget, 8, ctx, 0.1f);
  EXPECT_EQ(image.Float(nPointed + 8), 7.0f);
}

}  // namespace
}  // namespace zeb2::write_gate_test
