// Parameter tracks that evaluate expressions or wrap a nested track: what each writes,
// the byte and angle conversions, the matrix steps, and the kinds that follow a field
// of the target to another record.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/element/effect_track.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/element/element_fixture.h"

namespace zeb2::track_expression_test {
namespace {

using test::CElementImage;
using test::STargetBlock;
using tools::CEffectExpressionWriter;
using W = tools::CEffectElementWriter;
using StreamBuilder = std::function<void(CEffectExpressionWriter&)>;

// One expression track of a kind writing at nOutput, its stream from the builder.
size_t ExpressionTrack(std::vector<uint8_t>& bytes, uint32_t dwKind, int32_t nOutput, const StreamBuilder& stream) {
  W w(&bytes);
  const size_t nAt = w.BeginTrack(dwKind, nOutput);
  CEffectExpressionWriter e(&bytes);
  stream(e);
  w.EndTrack(nAt);
  return nAt;
}
// A wrapper of a kind around a scalar-set track writing v at nInnerOutput.
size_t WrapScalar(std::vector<uint8_t>& bytes, uint32_t dwKind, int32_t nOutput, int32_t nInnerOutput,
                  const StreamBuilder& stream) {
  W w(&bytes);
  const size_t nAt = w.BeginTrack(dwKind, nOutput);
  ExpressionTrack(bytes, 4, nInnerOutput, stream);
  w.EndTrack(nAt);
  return nAt;
}
StreamBuilder Value(float f) {
  return [f](CEffectExpressionWriter& e) { e.Immediate(f); };
}
// The context's matrix at byte o, written into the buffer.
StreamBuilder ContextMatrix(uint32_t o) {
  return [o](CEffectExpressionWriter& e) { e.Op(kEffectMatrixCopy).Op(kEffectMatrixContext).Word(o); };
}

void ExpectFloats(const float* pActual, std::initializer_list<float> expected) {
  size_t i = 0;
  for (float f : expected) EXPECT_FLOAT_EQ(pActual[i++], f) << "component " << i - 1;
}

// Applies the track at nAt of the bytes to the target, with the context block.
void RunTrack(const std::vector<uint8_t>& bytes, size_t nAt, STargetBlock& target, const STargetBlock& context,
              float fDt) {
  CElementImage image(bytes);
  ASSERT_TRUE(ValidateEffectTrack(image.At(nAt), image.Data(), target.Size(), context.Size()));
  TrackInitialiseOnce(image.At(nAt));
  ApplyTrack(image.At(nAt), target.Bytes(), target.Size(), image.Context(context.af, context.Size()), fDt);
  EXPECT_TRUE(QueryTrack(image.At(nAt), target.Bytes(), target.Size()));
}

TEST(EffectTrackExpression, ScalarAndVectorKindsSetAndIntegrate) {
  STargetBlock context;
  std::vector<uint8_t> bytes;
  STargetBlock target;
  target.af[1] = 1.0f;
  RunTrack(bytes, ExpressionTrack(bytes, 4, 0, Value(2.5f)), target, context, 0.5f);
  EXPECT_EQ(target.af[0], 2.5f);
  bytes.clear();
  RunTrack(bytes, ExpressionTrack(bytes, 6, 4, Value(2.0f)), target, context, 0.5f);
  EXPECT_EQ(target.af[1], 2.0f);
  RunTrack(bytes, 0, target, context, 0.0f);
  EXPECT_EQ(target.af[1], 2.0f) << "integrating over no time changes nothing";
  bytes.clear();
  RunTrack(bytes, ExpressionTrack(bytes, 17, 16, [](CEffectExpressionWriter& e) { e.VectorValue(1, 2, 3, 4); }), target,
           context, 0.5f);
  ExpectFloats(&target.af[4], {1, 2, 3, 4});
  bytes.clear();
  RunTrack(bytes, ExpressionTrack(bytes, 18, 16, [](CEffectExpressionWriter& e) { e.VectorValue(2, 2, 2, 2); }), target,
           context, 0.25f);
  ExpectFloats(&target.af[4], {1.5f, 2.5f, 3.5f, 4.5f});
}

TEST(EffectTrackExpression, MatrixKindsSetAndStep) {
  const float kAffine[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  STargetBlock context;  // the rate matrix R at byte 0
  std::vector<uint8_t> bytes;
  const size_t nSet = ExpressionTrack(bytes, 19, 64, ContextMatrix(0));
  const size_t nRate = ExpressionTrack(bytes, 20, 0, ContextMatrix(0));
  const size_t nPoint = ExpressionTrack(bytes, 26, 128, ContextMatrix(0));

  STargetBlock target;
  for (int i = 0; i < 16; ++i) context.af[i] = float(i);
  RunTrack(bytes, nSet, target, context, 1.0f);
  EXPECT_EQ(std::memcmp(&target.af[16], context.af, 64), 0);

  std::memcpy(target.af, kAffine, 64);
  std::fill(context.af, context.af + 16, 0.0f);
  RunTrack(bytes, nRate, target, context, 0.5f);
  EXPECT_EQ(std::memcmp(target.af, kAffine, 64), 0) << "R = 0 leaves the matrix";
  context.af[12] = 1.0f;
  RunTrack(bytes, nRate, target, context, 0.5f);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(target.af[i], kAffine[i] + (i == 12 ? 0.5f : 0.0f)) << "element " << i;

  // p += (p R) dt with R's element 15 cleared: R = identity moves x, y, z only.
  std::fill(context.af, context.af + 16, 0.0f);
  context.af[0] = context.af[5] = context.af[10] = context.af[15] = 1.0f;
  target.af[32] = 1, target.af[33] = 2, target.af[34] = 3, target.af[35] = 1;
  RunTrack(bytes, nPoint, target, context, 0.5f);
  ExpectFloats(&target.af[32], {1.5f, 3.0f, 4.5f, 1.0f});
}

// A stream whose top operator hands back a reference (a context read) writes no buffer:
// the rate kinds then add nothing rather than whatever the stack held.
TEST(EffectTrackExpression, RateKindsWithAnUnwrittenBufferChangeNothing) {
  STargetBlock context;
  for (int i = 0; i < 16; ++i) context.af[i] = float(i + 1);
  std::vector<uint8_t> bytes;
  const size_t nVector = ExpressionTrack(bytes, 18, 16, [](CEffectExpressionWriter& e) {
    e.Op(kEffectVectorContext).Word(0);
  });
  const size_t nRate = ExpressionTrack(bytes, 20, 0, [](CEffectExpressionWriter& e) {
    e.Op(kEffectMatrixContext).Word(0);
  });
  const size_t nPoint = ExpressionTrack(bytes, 26, 128, [](CEffectExpressionWriter& e) {
    e.Op(kEffectMatrixContext).Word(0);
  });
  const float kAffine[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 2, 0, 5, 6, 7, 1};
  STargetBlock target;
  std::memcpy(target.af, kAffine, 64);
  target.af[16] = 1, target.af[17] = 2, target.af[18] = 3, target.af[19] = 4;
  target.af[32] = 1, target.af[33] = 2, target.af[34] = 3, target.af[35] = 1;
  const STargetBlock before = target;
  RunTrack(bytes, nVector, target, context, 0.5f);
  RunTrack(bytes, nRate, target, context, 0.5f);
  RunTrack(bytes, nPoint, target, context, 0.5f);
  EXPECT_EQ(std::memcmp(target.af, before.af, sizeof target.af), 0);
}

TEST(EffectTrackExpression, ByteChannelAndAngleWrapConvertTheNestedValue) {
  struct SCase {
    const char* pszName;
    uint32_t dwKind;
    float fInner;
    float fExpected;  // the byte, or the wrapped angle
  } cases[] = {
      {"1.0 stores 255", 7, 1.0f, 255},
      {"1.5 stores the low byte of 382", 8, 1.5f, 126},
      {"-0.5 stores the low byte of -127", 7, -0.5f, 129},
      {"NaN stores 0", 7, NAN, 0},
      {"infinity stores 0", 8, INFINITY, 0},
      {"4 wraps to 4 - 2 pi", 13, 4.0f, 4.0f - 6.2831855f},
      {"pi wraps to -pi", 13, 3.1415927f, -3.1415927f},
      {"-pi stays", 13, -3.1415927f, -3.1415927f},
  };
  STargetBlock context;
  for (const auto& c : cases) {
    std::vector<uint8_t> bytes;
    const size_t nAt = WrapScalar(bytes, c.dwKind, 0, 8, Value(c.fInner));
    STargetBlock target;
    RunTrack(bytes, nAt, target, context, 0.1f);
    if (c.dwKind == 13) {
      EXPECT_NEAR(target.af[2], c.fExpected, 1e-5f) << c.pszName;
    } else {
      EXPECT_EQ(target.Bytes()[0], static_cast<uint8_t>(c.fExpected)) << c.pszName;
    }
  }
  std::vector<uint8_t> bytes;
  STargetBlock target;
  RunTrack(bytes, WrapScalar(bytes, 13, 0, 8, Value(NAN)), target, context, 0.1f);
  EXPECT_TRUE(std::isnan(target.af[2])) << "a wrap of NaN leaves it";
}

TEST(EffectTrackExpression, MoveAlongAxisFollowsTheNestedChange) {
  const float kMatrix[16] = {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 10, 20, 30, 1};
  STargetBlock context;
  for (uint32_t a = 0; a < 3; ++a) {
    std::vector<uint8_t> bytes;
    const size_t nAt = WrapScalar(bytes, 21 + a, 0, 64, Value(5.0f));
    STargetBlock target;
    std::memcpy(target.af, kMatrix, 64);
    target.af[16] = 3.0f;  // the scalar moves from 3 to 5
    RunTrack(bytes, nAt, target, context, 0.1f);
    for (int i = 0; i < 16; ++i) {
      const float fMoved = i >= 12 ? kMatrix[i] + 2.0f * kMatrix[4 * a + (i - 12)] : kMatrix[i];
      EXPECT_EQ(target.af[i], fMoved) << "axis " << a << " element " << i;
    }
    RunTrack(bytes, nAt, target, context, 0.1f);
    EXPECT_EQ(target.af[12 + a], kMatrix[12 + a] + 2.0f * kMatrix[5 * a]) << "an unchanged scalar leaves it";
  }
}

// Kinds 24 and 25 follow a self-relative field of the target: the linked record must
// lie inside the effect data. The target is a record of the image here.
TEST(EffectTrackExpression, LinkedTargetsInsideTheDataOnly) {
  std::vector<uint8_t> bytes;
  const size_t nLinked = WrapScalar(bytes, 24, 0, 12, Value(9.0f));
  const size_t nShape = WrapScalar(bytes, 25, 4, kEffectShapeFloatsAt + 4, Value(3.0f));
  const size_t nTarget = bytes.size();
  bytes.resize(nTarget + 16);
  const size_t nRecord = W(&bytes).Shape(2, std::vector<float>{0, 2, -0.5f, 0.5f, 1});
  const size_t nEnd = bytes.size();
  tools::ByteWriter(&bytes).PutI32At(nTarget, static_cast<int32_t>(nRecord - nTarget));
  tools::ByteWriter(&bytes).PutI32At(nTarget + 4, static_cast<int32_t>(nRecord - nTarget - 4));
  CElementImage image(bytes);
  STargetBlock context;
  uint8_t* pTarget = image.At(nTarget);
  const auto ctx = image.Context(context.af, context.Size());
  ASSERT_TRUE(ValidateEffectTrack(image.At(nLinked), image.Data(), 16, context.Size()));
  ApplyTrack(image.At(nLinked), pTarget, 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nRecord + 12), 9.0f) << "the linked record's word at 12";
  ApplyTrack(image.At(nShape), pTarget, 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nRecord + kEffectShapeFloatsAt + 4), 3.0f) << "R1";
  EXPECT_EQ(image.Float(nRecord + 100), 9.0f) << "R1^2 - R0^2 prepared again";
  // A link that leaves the data changes nothing.
  EffectStoreFloat(image.At(nRecord), 12, 0.0f);
  EffectStoreU32(pTarget, 0, static_cast<uint32_t>(nEnd - nTarget));
  ApplyTrack(image.At(nLinked), pTarget, 16, ctx, 0.1f);
  EffectStoreU32(pTarget, 0, static_cast<uint32_t>(-static_cast<int32_t>(nTarget) - 4));
  ApplyTrack(image.At(nLinked), pTarget, 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nRecord + 12), 0.0f);
}

// A linked record that overlaps the track being applied, or a shape's head or matrix
// written through kind 25, could rewrite what the load checked: such steps do nothing.
TEST(EffectTrackExpression, LinkedTargetsNeverRewriteTheTrackOrAShapesHead) {
  std::vector<uint8_t> bytes;
  const size_t nSelf = WrapScalar(bytes, 24, 0, 4, Value(123.0f));
  const size_t nHead = WrapScalar(bytes, 25, 4, 16, Value(5.0f));  // the matrix's first float
  const size_t nTarget = bytes.size();
  bytes.resize(nTarget + 16);
  const size_t nRecord = W(&bytes).Shape(1, std::vector<float>{1, 1, 1});
  tools::ByteWriter(&bytes).PutI32At(nTarget, static_cast<int32_t>(nSelf) - static_cast<int32_t>(nTarget));
  tools::ByteWriter(&bytes).PutI32At(nTarget + 4, static_cast<int32_t>(nRecord - nTarget - 4));
  CElementImage image(bytes);
  STargetBlock context;
  const auto ctx = image.Context(context.af, context.Size());
  ApplyTrack(image.At(nSelf), image.At(nTarget), 16, ctx, 0.1f);
  EXPECT_EQ(image.U32(nSelf + 4), 24u) << "the track's own kind";
  ApplyTrack(image.At(nHead), image.At(nTarget), 16, ctx, 0.1f);
  EXPECT_EQ(image.Float(nRecord + 16), 1.0f) << "the shape's matrix";
  // A table word written over is bound again from the kind.
  EffectStoreU32(image.At(nRecord), 8, 1);
  EXPECT_EQ(&EffectShapeOps(image.At(nRecord)), &EffectShapeTable[1]);
  EXPECT_EQ(image.U32(nRecord + 8), 2u);
}

// Kind 28 follows a Ptr32 field that the target's layout declares, through the
// checked decode, with the outer target as the nested track's context.
TEST(EffectTrackExpression, PointedTargetsThroughDeclaredFieldsOnly) {
  static const S_EFFECT_CONTEXT_LAYOUT kPointedKind{16, nullptr, 0};
  static const S_EFFECT_CONTEXT_FIELD kFields[] = {{0, EEffectContextLink::Ptr32, &kPointedKind}};
  static const S_EFFECT_CONTEXT_LAYOUT kTargetKind{8, kFields, 1};
  std::vector<uint8_t> bytes;
  const size_t nAt = WrapScalar(bytes, 28, 0, 8, [](CEffectExpressionWriter& e) { e.ContextFloat(4); });
  const size_t nTooFar = WrapScalar(bytes, 28, 0, 16, Value(1.0f));
  const size_t nTarget = bytes.size();
  bytes.resize(nTarget + 8);
  const size_t nPointed = bytes.size();
  bytes.resize(nPointed + 32);
  CElementImage image(bytes);
  uint8_t* pTarget = image.At(nTarget);
  EffectStoreFloat(pTarget, 4, 6.5f);
  S_EFFECT_EXPRESSION_CONTEXT ctx = image.Context(pTarget, 8);
  ctx.pLayout = &kTargetKind;
  ASSERT_TRUE(ValidateEffectTrack(image.At(nAt), image.Data(), 8, 8));
  ApplyTrack(image.At(nAt), pTarget, 8, ctx, 0.1f);
  EXPECT_EQ(image.Float(nPointed + 8), 0.0f) << "a null slot leads nowhere";
  EffectStoreU32(pTarget, 0, plat::Ptr32<uint8_t>(image.At(nPointed)).offset());
  ApplyTrack(image.At(nAt), pTarget, 8, ctx, 0.1f);
  EXPECT_EQ(image.Float(nPointed + 8), 6.5f) << "read from the outer target, written to the pointed record";
  ApplyTrack(image.At(nTooFar), pTarget, 8, ctx, 0.1f);
  EXPECT_EQ(image.Float(nPointed + 16), 0.0f) << "past the declared kind's 16 bytes";
  EffectStoreFloat(image.At(nPointed), 8, 0.0f);
  ctx.pLayout = nullptr;
  ApplyTrack(image.At(nAt), pTarget, 8, ctx, 0.1f);
  EXPECT_EQ(image.Float(nPointed + 8), 0.0f) << "a field no layout declares is not followed";
  ctx.pLayout = &kTargetKind;
  EffectStoreU32(pTarget, 0, 0xFFFFFFF0u);
  ApplyTrack(image.At(nAt), pTarget, 8, ctx, 0.1f);  // outside the reservation: nothing
  EXPECT_EQ(image.Float(nPointed + 8), 0.0f);
}

// Kind 27: the particle's alpha times the fade of the image that holds the owner unit.
TEST(EffectTrackExpression, AlphaByteScalesByTheOwnersFade) {
  std::vector<uint8_t> bytes(64);
  tools::ByteWriter(&bytes).PutF32At(kEffectImageFadeAt, 0.5f);
  const size_t nUnit = bytes.size();
  bytes.resize(nUnit + kEffectUnitHeadSize, 0xFF);  // every attribute absent (-1)
  tools::ByteWriter(&bytes).PutI32At(nUnit + kEffectUnitImageOffsetAt,
                                     -static_cast<int32_t>(nUnit + kEffectUnitImageOffsetAt));
  tools::ByteWriter(&bytes).PutI32At(nUnit + kEffectUnitAttributeOffsetsAt + 4 * kEffectAttributeAlpha, 12);
  const size_t nAt = W(&bytes).AlphaTrack(1);
  CElementImage image(bytes);
  STargetBlock particle;
  particle.af[3] = 1.0f;  // alpha
  const auto ctx = image.Context(particle.af, particle.Size());
  ASSERT_TRUE(ValidateEffectTrack(image.At(nAt), image.Data(), particle.Size(), particle.Size()));
  ApplyTrack(image.At(nAt), particle.Bytes(), particle.Size(), ctx, 0.1f);
  EXPECT_EQ(particle.Bytes()[1], 0) << "not bound: nothing read";
  BindTrack(image.At(nAt), image.At(nUnit));
  ApplyTrack(image.At(nAt), particle.Bytes(), particle.Size(), ctx, 0.1f);
  EXPECT_EQ(particle.Bytes()[1], 127);
  EXPECT_FALSE(QueryTrack(image.At(nAt), particle.Bytes(), particle.Size()));
  // A unit whose image offset leaves the data: nothing.
  EffectStoreU32(image.At(nUnit), kEffectUnitImageOffsetAt, 0x7FFFFFF0u);
  particle.Bytes()[1] = 7;
  ApplyTrack(image.At(nAt), particle.Bytes(), particle.Size(), ctx, 0.1f);
  EXPECT_EQ(particle.Bytes()[1], 7);
}

}  // namespace
}  // namespace zeb2::track_expression_test
