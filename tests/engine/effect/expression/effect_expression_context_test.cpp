// What the interpreter does around the operators: results as addresses, stores and the
// registers they fill, the context's size, redirects (self-relative into the effect
// data, absolute through declared pointer fields) and the reference operations.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "platform/memory.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/expression/expression_fixture.h"

namespace zeb2::expression_context_test {
namespace {

using test::CExpressionImage;
using W = test::CEffectExpressionWriter;

TEST(EffectExpressionTest, AReferenceOnTopLeavesTheCallersBufferAndACopyOnTopFillsIt) {
  S_EFFECT_EXPRESSION_REGISTERS* pRegisters = GetEffectExpressionRegisters();
  const float afV2[4] = {5, 6, 7, 8};
  std::memcpy(pRegisters->afVector[2], afV2, sizeof afV2);
  const CExpressionImage reference = CExpressionImage::Of([](W& w) { w.Op(kEffectVectorRegisterV0 + 2); });
  const CExpressionImage copy =
      CExpressionImage::Of([](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorRegisterV0 + 2); });
  float afTrack[4] = {1, 1, 1, 1};
  EXPECT_EQ(EvalVectorExpression(reference.At(), reference.Context(), afTrack), pRegisters->afVector[2]);
  test::ExpectFloats(afTrack, {1, 1, 1, 1});
  EXPECT_EQ(EvalVectorExpression(copy.At(), copy.Context(), afTrack), afTrack);
  test::ExpectFloats(afTrack, {5, 6, 7, 8});
}

// Scalar 44 stores V3 and yields a body that never reads it; a later stream on the same
// thread reads what it left.
TEST(EffectExpressionTest, AStoreFillsItsRegisterForLaterStreamsOfTheThread) {
  const CExpressionImage store = CExpressionImage::Of([](W& w) {
    w.Op(kEffectScalarStore).Word(3).VectorValue(9, 8, 7, 6).Immediate(1.0f);
  });
  const CExpressionImage matrixStore = CExpressionImage::Of([](W& w) {
    w.Op(kEffectMatrixStore).Word(5).Op(kEffectMatrixIdentity).Op(kEffectMatrixRegisterM1);
  });
  const CExpressionImage read =
      CExpressionImage::Of([](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorRegisterV0 + 3); });
  ASSERT_TRUE(store.Validate(EEffectExpressionFamily::Scalar));
  EXPECT_EQ(EvalScalarExpression(store.At(), store.Context()), 1.0f);
  float afBuffer[4] = {};
  EvalVectorExpression(read.At(), read.Context(), afBuffer);
  test::ExpectFloats(afBuffer, {9, 8, 7, 6});

  // Matrix 17 stores M1 and its body returns it.
  float afMatrix[16] = {};
  EXPECT_EQ(EvalMatrixExpression(matrixStore.At(), matrixStore.Context(), afMatrix),
            GetEffectExpressionRegisters()->afMatrix[1]);
  EXPECT_EQ(GetEffectExpressionRegisters()->afMatrix[1][15], 1.0f);
  // Vector 36 stores V0 and returns its body's result.
  const CExpressionImage vectorStore = CExpressionImage::Of([](W& w) {
    w.Op(kEffectVectorStore).Word(0).VectorValue(1, 2, 3, 4).Op(kEffectVectorAdd).Op(kEffectVectorRegisterV0);
    w.Op(kEffectVectorRegisterV0);
  });
  EXPECT_EQ(EvalVectorExpression(vectorStore.At(), vectorStore.Context(), afBuffer), afBuffer);
  test::ExpectFloats(afBuffer, {2, 4, 6, 8});
}

TEST(EffectExpressionTest, ContextReadsPastTheGivenSizeGiveZeros) {
  test::SFloatBlock block;
  for (int i = 0; i < 32; ++i) block.af[i] = 1.0f + float(i);
  const CExpressionImage scalar = CExpressionImage::Of([](W& w) { w.ContextFloat(12); });
  const CExpressionImage vector =
      CExpressionImage::Of([](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorContext).Word(4); });
  const CExpressionImage matrix =
      CExpressionImage::Of([](W& w) { w.Op(kEffectMatrixCopy).Op(kEffectMatrixContext).Word(0); });
  EXPECT_EQ(EvalScalarExpression(scalar.At(), scalar.Context(block.af, 16)), 4.0f);
  EXPECT_EQ(EvalScalarExpression(scalar.At(), scalar.Context(block.af, 15)), 0.0f);
  float afBuffer[16];
  EvalVectorExpression(vector.At(), vector.Context(block.af, 20), afBuffer);
  test::ExpectFloats(afBuffer, {2, 3, 4, 5});
  EvalVectorExpression(vector.At(), vector.Context(block.af, 19), afBuffer);
  test::ExpectFloats(afBuffer, {0, 0, 0, 0});
  EvalMatrixExpression(matrix.At(), matrix.Context(block.af, 63), afBuffer);
  for (float f : afBuffer) EXPECT_EQ(f, 0.0f);
  // The 4-byte falloff block: only its distance.
  EXPECT_EQ(EvalScalarExpression(scalar.At(), scalar.Context(block.af, 4)), 0.0f);
}

// The effect data for the redirect cases: a stream, then a record with a self-relative
// field (value set by each case) and floats after it.
class EffectRedirectTest : public testing::Test {
 protected:
  // A stream reading the float at offset 4 of the block the field at o leads to.
  static void RedirectRead(W& w, uint32_t dwOp, uint32_t dwField) { w.Op(dwOp).Word(dwField).ContextFloat(4); }
};

TEST_F(EffectRedirectTest, ASelfRelativeFieldOfValue0LeadsToTheFieldItself) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  RedirectRead(w, kEffectScalarSelfRedirect, 8);
  const size_t nRecord = w.Position();
  w.Float(1).Float(2).Word(0).Float(44.0f).Float(55.0f);
  CExpressionImage image(bytes);
  const auto* pRecord = image.Begin() + nRecord;
  ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Scalar));
  // Field at 8 holds 0: the block starts at the field, its float 4 is 44.
  EXPECT_EQ(EvalScalarExpression(image.At(), image.Context(pRecord, 20)), 44.0f);
  // Field value 4: the block starts one float later.
  image.Words()[nRecord / 4 + 2] = 4;
  EXPECT_EQ(EvalScalarExpression(image.At(), image.Context(pRecord, 20)), 55.0f);
  // The block ends where the data end: a read past them gives 0.
  image.Words()[nRecord / 4 + 2] = 8;
  EXPECT_EQ(EvalScalarExpression(image.At(), image.Context(pRecord, 20)), 0.0f);
  // Outside the data, either way: an empty block.
  for (const int32_t nValue : {-1024, 12, int32_t(0x7FFFFFF0), int32_t(0x80000000)}) {
    image.Words()[nRecord / 4 + 2] = static_cast<uint32_t>(nValue);
    EXPECT_EQ(EvalScalarExpression(image.At(), image.Context(pRecord, 20)), 0.0f) << nValue;
  }
}

// A particle lies outside the effect data: its self-relative field must still land
// inside them. Here the particle's bytes follow the data's end in the same storage.
TEST_F(EffectRedirectTest, ASelfRelativeFieldInAParticleMustLandInTheData) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  RedirectRead(w, kEffectScalarSelfRedirect, 0);
  const size_t nTarget = w.Position();
  w.Float(0).Float(66.0f);
  const size_t nDataEnd = w.Position();
  const size_t nParticle = w.Position();
  for (int i = 0; i < 8; ++i) w.Word(0);
  CExpressionImage image(bytes);
  const uint8_t* pParticle = image.Begin() + nParticle;
  S_EFFECT_EXPRESSION_CONTEXT context = {pParticle, 32, nullptr, image.Begin(), image.Begin() + nDataEnd};
  image.Words()[nParticle / 4] = static_cast<uint32_t>(int32_t(nTarget) - int32_t(nParticle));
  EXPECT_EQ(EvalScalarExpression(image.At(), context), 66.0f);
  context.pDataBegin = context.pDataEnd = nullptr;
  EXPECT_EQ(EvalScalarExpression(image.At(), context), 0.0f) << "no effect data named";
  context = {pParticle, 32, nullptr, image.Begin(), image.Begin() + nDataEnd};
  image.Words()[nParticle / 4] = 0;
  EXPECT_EQ(EvalScalarExpression(image.At(), context), 0.0f) << "a particle's own bytes are no effect data";
}

// Object kinds of the absolute redirect cases: an owner record whose Ptr32 at 8 names a
// 64-byte "frame" and whose full pointer at 16 names a 32-byte "emitter"; the frame has
// no pointer fields.
const S_EFFECT_CONTEXT_LAYOUT kFrameLayout = {64, nullptr, 0};
const S_EFFECT_CONTEXT_LAYOUT kEmitterLayout = {32, nullptr, 0};
const S_EFFECT_CONTEXT_FIELD kOwnerFields[] = {
    {8, EEffectContextLink::Ptr32, &kFrameLayout},
    {16, EEffectContextLink::Pointer, &kEmitterLayout},
};
const S_EFFECT_CONTEXT_LAYOUT kOwnerLayout = {48, kOwnerFields, 2};

class EffectAbsoluteRedirectTest : public EffectRedirectTest {
 protected:
  void SetUp() override {
    m_pMemory = static_cast<float*>(plat::GlobalAlloc(plat::GMEM_FIXED | plat::GMEM_ZEROINIT, 4096));
    ASSERT_NE(m_pMemory, nullptr);
    m_pOwner = m_pMemory;
    m_pFrame = m_pMemory + 64;
    m_pEmitter = m_pMemory + 128;
    for (int i = 0; i < 16; ++i) m_pFrame[i] = 100.0f + float(i);
    for (int i = 0; i < 8; ++i) m_pEmitter[i] = 200.0f + float(i);
    const plat::Ptr32<float> frame(m_pFrame);
    std::memcpy(reinterpret_cast<uint8_t*>(m_pOwner) + 8, &frame, 4);
    std::memcpy(reinterpret_cast<uint8_t*>(m_pOwner) + 16, &m_pEmitter, sizeof m_pEmitter);
  }
  void TearDown() override { plat::GlobalFree(m_pMemory); }

  S_EFFECT_EXPRESSION_CONTEXT Owner(const CExpressionImage& image) const {
    return image.Context(m_pOwner, 48, &kOwnerLayout);
  }

  float* m_pMemory = nullptr;
  float* m_pOwner = nullptr;
  float* m_pFrame = nullptr;
  float* m_pEmitter = nullptr;
};

TEST_F(EffectAbsoluteRedirectTest, DeclaredFieldsLeadToObjectsOfTheirKindsSize) {
  auto read = [&](uint32_t dwField, uint32_t dwOffset) {
    const CExpressionImage image =
        CExpressionImage::Of([&](W& w) { w.Op(kEffectScalarRedirect).Word(dwField).ContextFloat(dwOffset); });
    return EvalScalarExpression(image.At(), Owner(image));
  };
  EXPECT_EQ(read(8, 4), 101.0f) << "through the Ptr32";
  EXPECT_EQ(read(8, 60), 115.0f);
  EXPECT_EQ(read(8, 64), 0.0f) << "past the frame kind's 64 bytes";
  EXPECT_EQ(read(16, 28), 207.0f) << "through the full pointer";
  EXPECT_EQ(read(16, 32), 0.0f) << "past the emitter kind's 32 bytes";
  EXPECT_EQ(read(12, 0), 0.0f) << "an undeclared field reads as an empty block";
  // A Ptr32 whose value lies outside the reservation, and a null one.
  for (const uint32_t dwSlot : {0u, 0xFFFFFFF0u}) {
    std::memcpy(reinterpret_cast<uint8_t*>(m_pOwner) + 8, &dwSlot, 4);
    EXPECT_EQ(read(8, 4), 0.0f) << dwSlot;
  }
  // The field itself past the block's size.
  const CExpressionImage image =
      CExpressionImage::Of([&](W& w) { w.Op(kEffectScalarRedirect).Word(16).ContextFloat(0); });
  EXPECT_EQ(EvalScalarExpression(image.At(), image.Context(m_pOwner, 20, &kOwnerLayout)), 0.0f);
}

TEST_F(EffectAbsoluteRedirectTest, VectorAndMatrixRedirectsAndReferenceOperations) {
  const CExpressionImage vector = CExpressionImage::Of(
      [](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorRedirect).Word(8).Op(kEffectVectorContext).Word(16); });
  float afBuffer[16];
  EvalVectorExpression(vector.At(), Owner(vector), afBuffer);
  test::ExpectFloats(afBuffer, {104, 105, 106, 107});

  const CExpressionImage matrix =
      CExpressionImage::Of([](W& w) { w.Op(kEffectMatrixRedirect).Word(8).Op(kEffectMatrixContext).Word(0); });
  EXPECT_EQ(EvalMatrixExpression(matrix.At(), Owner(matrix), afBuffer), m_pFrame);

  // Reference 0: the address held in the field; 3 then 1: a field of the object behind
  // it; 1 alone: the owner's own field.
  const CExpressionImage stored =
      CExpressionImage::Of([](W& w) { w.Op(kEffectMatrixReference + kEffectReferenceStored).Word(8); });
  EXPECT_EQ(EvalMatrixExpression(stored.At(), Owner(stored), afBuffer), m_pFrame);
  const CExpressionImage chained = CExpressionImage::Of([](W& w) {
    w.Op(kEffectMatrixReference + kEffectReferenceRedirect).Word(16).Word(kEffectReferenceField).Word(0);
  });
  ASSERT_TRUE(chained.Validate(EEffectExpressionFamily::Matrix));
  // The emitter kind has 32 bytes: too few for a matrix.
  const float* pEmpty = EvalMatrixExpression(chained.At(), Owner(chained), afBuffer);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(pEmpty[i], 0.0f);
  EffectExpressionCursor cursor = chained.At(4);
  const S_EFFECT_BLOCK_REFERENCE found = EffectReferenceOp(kEffectReferenceRedirect, cursor, Owner(chained));
  EXPECT_EQ(found.pAddress, reinterpret_cast<const uint8_t*>(m_pEmitter));
  EXPECT_EQ(found.dwSize, 32u);
  EXPECT_EQ(cursor, chained.At(chained.Size()));
}

TEST_F(EffectAbsoluteRedirectTest, ASelfRelativeReferenceFindsARecordInTheData) {
  std::vector<uint8_t> bytes;
  W w(&bytes);
  w.Op(kEffectMatrixReference + kEffectReferenceSelfRedirect).Word(0).Word(kEffectReferenceField).Word(4);
  const size_t nField = w.Position();
  w.Word(8);  // leads 8 bytes on, to the word after the next
  w.Word(0);
  const size_t nTarget = w.Position();
  for (int i = 0; i < 20; ++i) w.Float(float(i));
  const CExpressionImage image(bytes);
  ASSERT_TRUE(image.Validate(EEffectExpressionFamily::Matrix));
  float afBuffer[16];
  const float* p = EvalMatrixExpression(image.At(), image.Context(image.Begin() + nField, 8), afBuffer);
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(p), image.Begin() + nTarget + 4);
}

}  // namespace
}  // namespace zeb2::expression_context_test
