// ValidateEffectExpression: what it refuses, and that whatever it accepts evaluates
// inside its data, context and objects (run under AddressSanitizer): every truncated
// prefix and every single-word change of the writer's fixture streams.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/math/effect_random.h"
#include "platform/memory.h"
#include "platform/ptr32.h"
#include "tests/engine/effect/expression/expression_fixture.h"
#include "tests/fuzz/engine/effect_expression_seed.h"

namespace zeb2::expression_validator_test {
namespace {

using test::CExpressionImage;
using W = test::CEffectExpressionWriter;

// Streams go through ValidateEffectExpression in two ways. The plain tests build small images by
// hand and look at the verdict, at the word count for accepted table rows, and at the value of the
// deepest nested stream. The damage tests take the writer's fixture streams whole, cut short or
// with one word changed, and pass them to CheckAndRun, which validates first and evaluates only
// what was accepted. That evaluation depends on the scalar table, the shape sampler and the linked
// context blocks that SetUp prepares before each test.
constexpr uint32_t kOne = 0x3F800000u;  // 1.0f
const auto kScalar = EEffectExpressionFamily::Scalar;
const auto kVector = EEffectExpressionFamily::Vector;
const auto kMatrix = EEffectExpressionFamily::Matrix;

// The words go in as given, so a test can state streams that the writer's own operator calls would
// not naturally produce.
CExpressionImage Words(std::initializer_list<uint32_t> words) {
  return CExpressionImage::Of([&](W& w) {
    for (uint32_t dw : words) w.Word(dw);
  });
}

// The words form the whole data of a case, so an operand missing from the list is also an operand
// past the end of the data.
struct SRefusalCase {
  const char* pszName;
  EEffectExpressionFamily eFamily;
  std::vector<uint32_t> words;
  bool bAccepted;
};

TEST(EffectExpressionValidatorTest, OpcodesIndexesCountsAndLengthsOutsideTheirLimits) {
  // Lengths count words. In the accepted opcode 27 row the selector is 0, 0, the length is 2 and
  // the expression 0, kOne fills exactly two words; 1 or 3 must fail. In the accepted opcode 28
  // row one case is announced, then a block of 6 words: the key kOne, the case length 2, the case
  // 0, kOne and the default 0, 0. An opcode 30 count of 1 needs two points of two words each.
  const std::vector<SRefusalCase> cases = {
      {"scalar 47 with its operands", kScalar, {47, 0, 0, 0}, true},
      {"scalar 48", kScalar, {48, 0, 0}, false},
      {"scalar opcode 2^32 - 1", kScalar, {0xFFFFFFFFu, 0, 0}, false},
      {"vector 39 with its operands", kVector, {39, 0, 24}, true},
      {"vector 40", kVector, {40}, false},
      {"matrix 19 with its operands", kMatrix, {19, 0, 3}, true},
      {"matrix 20, an angle pair's entry", kMatrix, {20, 0, 0}, false},
      {"matrix 29, a store's entry", kMatrix, {29, 3}, false},
      {"matrix 33 with its operands", kMatrix, {33, 0, 1, 0}, true},
      {"matrix 34", kMatrix, {34}, false},
      {"angle pair 3", kVector, {17, 24, 25, 3, 24, 25}, true},
      {"angle pair 4", kVector, {17, 24, 25, 4, 0, 0}, false},
      {"store 5", kScalar, {44, 5, 3, 0, 0}, true},
      {"store 6", kScalar, {44, 6, 3, 0, 0}, false},
      {"reference 3 then 1", kVector, {38, 3, 0, 1, 0}, true},
      {"reference 4", kVector, {38, 4, 0}, false},
      {"opcode 6 with 8 operands", kScalar, {6, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, true},
      {"opcode 6 with 9 operands", kScalar, {6, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"opcode 30 with count 0", kScalar, {30, 0, kOne, 0, 0, 0}, false},
      {"opcode 30 with n + 1 points", kScalar, {30, 0, kOne, 1, 0, 0, kOne, kOne}, true},
      {"opcode 30 with n pairs only", kScalar, {30, 0, kOne, 1, 0, 0}, false},
      {"opcode 31 of one segment and F", kScalar, {31, 0, kOne, 1, 0, kOne, 0, 0, 0, 0, kOne}, true},
      {"opcode 31 without its F", kScalar, {31, 0, kOne, 1, 0, kOne, 0, 0, 0, 0}, false},
      {"opcode 31 with count 0", kScalar, {31, 0, kOne, 0, 0, 0}, false},
      {"opcode 31 with a negative count", kScalar, {31, 0, kOne, 0xFFFFFFFFu, 0, 0}, false},
      {"opcode 46 with count 0", kScalar, {46, 0, kOne, kOne, 0, kOne, kOne}, false},
      {"opcode 46 with count 1", kScalar, {46, 0, kOne, kOne, 1, kOne, kOne}, true},
      {"opcode 27 block of its expression", kScalar, {27, 0, 0, 2, 0, kOne}, true},
      {"opcode 27 block a word short", kScalar, {27, 0, 0, 1, 0, kOne}, false},
      {"opcode 27 block a word long", kScalar, {27, 0, 0, 3, 0, kOne, 0}, false},
      {"opcode 27 block past the data", kScalar, {27, 0, 0, 0x40000000u, 0, kOne}, false},
      {"opcode 28 case of its expression", kScalar, {28, 0, 0, 1, 6, kOne, 2, 0, kOne, 0, 0}, true},
      {"opcode 28 case length too long", kScalar, {28, 0, 0, 1, 6, kOne, 3, 0, kOne, 0, 0}, false},
      {"opcode 28 count beyond its block", kScalar, {28, 0, 0, 2, 6, kOne, 2, 0, kOne, 0, 0}, false},
      {"opcode 28 without a default", kScalar, {28, 0, 0, 1, 4, kOne, 2, 0, kOne}, false},
      {"opcode 20 coefficients past the data", kScalar, {20, 5, 0, 0, 0, 0}, false},
      {"opcode 16 terms past the data", kScalar, {16, 3, 0, 0, 0, 0}, false},
      {"vector 6 with count 0 takes one term", kVector, {6, 0, 24, kOne}, true},
      {"a stream cut inside its operands", kMatrix, {4, 3}, false},
  };
  for (const SRefusalCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const CExpressionImage image = CExpressionImage::Of([&](W& w) {
      for (uint32_t dw : c.words) w.Word(dw);
    });
    size_t nWords = 0;
    EXPECT_EQ(image.Validate(c.eFamily, 0, &nWords), c.bAccepted);
    // The count is compared only on acceptance. It must equal the whole row, otherwise the
    // validator could pass a case by stopping early and leaving the words under test unread.
    if (c.bAccepted) {
      EXPECT_EQ(nWords, c.words.size());
    }
  }
}

// The inline constant's 16 or 64 bytes lie inside the data, aligned.
TEST(EffectExpressionValidatorTest, LinksMustLeadToWholeConstantsInsideTheData) {
  // The link word sits at byte 4 and its value counts bytes from there, while the trailing floats
  // start at byte 8. A link of 4 therefore lands on the first float, and a vector needs the data
  // to reach byte 8 + 16 = 24, which takes four floats.
  auto image = [](uint32_t dwOp, int32_t nLink, size_t nTrailingFloats) {
    return CExpressionImage::Of([&](W& w) {
      w.Op(dwOp).Word(static_cast<uint32_t>(nLink));
      for (size_t i = 0; i < nTrailingFloats; ++i) w.Float(0.0f);
    });
  };
  EXPECT_TRUE(image(kEffectVectorConstant, 4, 4).Validate(kVector)) << "the four floats right after";
  EXPECT_FALSE(image(kEffectVectorConstant, 4, 3).Validate(kVector)) << "one float short";
  // The constant would span bytes 10 to 26 of 28, so it fits and only its alignment can refuse it.
  EXPECT_FALSE(image(kEffectVectorConstant, 6, 5).Validate(kVector)) << "off alignment";
  EXPECT_FALSE(image(kEffectVectorConstant, -8, 4).Validate(kVector)) << "before the data";
  // The link leads to byte 0, so the constant is made of the opcode, the link itself and the first
  // two floats. Overlap with the stream is allowed because evaluation only reads.
  EXPECT_TRUE(image(kEffectVectorConstant, -4, 3).Validate(kVector)) << "the stream's own words, in the data";
  // The link is a multiple of four, but 4 + (INT32_MAX - 3) is 2^31, one more than a signed 32-bit
  // sum can hold. A wrapped sum must not pass as an offset inside the data.
  EXPECT_FALSE(image(kEffectVectorConstant, INT32_MAX - 3, 4).Validate(kVector));
  EXPECT_TRUE(image(kEffectMatrixConstant, 4, 16).Validate(kMatrix));
  EXPECT_FALSE(image(kEffectMatrixConstant, 4, 15).Validate(kMatrix));
}

// 32 operators nested are accepted; a 33rd is refused.
TEST(EffectExpressionValidatorTest, NestingDeeperThan32IsRefused) {
  // The closing immediate is an operator too, so n negates give a depth of n + 1.
  auto nested = [](uint32_t dwNegates) {
    return CExpressionImage::Of([&](W& w) {
      for (uint32_t i = 0; i < dwNegates; ++i) w.Op(kEffectScalarNegate);
      w.Immediate(1.0f);
    });
  };
  const CExpressionImage deepest = nested(kEffectExpressionMaxDepth - 1);
  ASSERT_TRUE(deepest.Validate(kScalar));
  // With the limit at 32 there are 31 negates, an odd number, so 1.0 comes out as -1.0. This shows
  // the deepest accepted stream can also be evaluated.
  EXPECT_EQ(EvalScalarExpression(deepest.At(), deepest.Context()), -1.0f);
  EXPECT_FALSE(nested(kEffectExpressionMaxDepth).Validate(kScalar));
  // Reference operations chained through redirects count as nesting too.
  const CExpressionImage chain = CExpressionImage::Of([](W& w) {
    w.Op(kEffectVectorShapeSample);
    // Each redirect is followed by its own offset word, and the chain ends in a plain field
    // reference, so the stream is complete and 40 levels is what exceeds the limit.
    for (uint32_t i = 0; i < 40; ++i) w.Word(kEffectReferenceSelfRedirect).Word(0);
    w.Word(kEffectReferenceField).Word(0);
  });
  EXPECT_FALSE(chain.Validate(kVector));
}

TEST(EffectExpressionValidatorTest, TheStreamMustLieAlignedInsideTheData) {
  // Two complete immediates, so byte 8 is a valid start as well as byte 0.
  const CExpressionImage image = Words({0, kOne, 0, kOne});
  EXPECT_TRUE(image.Validate(kScalar, 8));
  // Seven bytes hold the opcode but only three bytes of its operand.
  EXPECT_FALSE(ValidateEffectExpression(image.At(), image.Begin(), image.Begin() + 7, kScalar)) << "cut";
  // The stream pointer is aligned and readable, yet lies four bytes below the start of the data it
  // is checked against.
  EXPECT_FALSE(ValidateEffectExpression(image.At(4), image.Begin() + 8, image.End(), kScalar)) << "before the data";
  EXPECT_FALSE(ValidateEffectExpression(image.At(), image.Begin(), image.Begin(), kScalar)) << "no data";
  EXPECT_FALSE(ValidateEffectExpression(nullptr, image.Begin(), image.End(), kScalar));
  const auto* pOdd = reinterpret_cast<const uint32_t*>(image.Begin() + 2);
  EXPECT_FALSE(ValidateEffectExpression(pOdd, image.Begin(), image.End(), kScalar)) << "off alignment";
}

// The context the fixture streams are written for (effect_expression_seed.h).
class EffectExpressionDamageTest : public testing::Test {
 protected:
  // Must match the size in kLayout and the length of m_afContext, which are both derived from it.
  static constexpr uint32_t kContextSize = 512;
  static constexpr size_t kFrameBlock = 4096;

  void SetUp() override {
    // The table and the sampler are set up before any stream runs, since the fixture streams may
    // use operators that depend on them.
    EffectInitScalarTable();
    SetEffectExpressionShapeSampler(&EffectShapeSampleElement);
    m_pFrameBlock = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GMEM_FIXED, kFrameBlock));
    ASSERT_NE(m_pFrameBlock, nullptr);
    // The frame's 60 floats take the last 240 bytes of the block, so a read beyond the size given
    // in kFrame leaves the allocation instead of landing in spare room.
    float* pFrame = reinterpret_cast<float*>(m_pFrameBlock + kFrameBlock - 240);
    for (int i = 0; i < 60; ++i) pFrame[i] = float(i);
    // The values run from -3.0 at byte 0 through 0.0 at byte 48 to 28.75 in the last float, so
    // context reads meet both signs. This fill has to come before the two pointers are copied in,
    // or it would overwrite them.
    for (uint32_t i = 0; i < kContextSize / 4; ++i) m_afContext[i] = 0.25f * float(i) - 3.0f;
    for (int i = 0; i < 100; ++i) m_afEmitter[i] = 0.5f * float(i);
    const plat::Ptr32<float> frame(pFrame);
    // Bytes 0 and 8 receive the links that kFields describes: a four-byte Ptr32 to the frame and a
    // full native pointer to the emitter floats. The offsets and pointer kinds here and there must
    // be changed together.
    std::memcpy(m_afContext.get(), &frame, 4);
    float* pEmitter = m_afEmitter.get();
    std::memcpy(reinterpret_cast<uint8_t*>(m_afContext.get()) + 8, &pEmitter, sizeof pEmitter);
  }
  void TearDown() override {
    // The sampler is a global setting that outlives the fixture, so it is cleared for the tests
    // that follow.
    SetEffectExpressionShapeSampler(nullptr);
    plat::GlobalFree(m_pFrameBlock);
  }

  // Validates the stream at the start of the data; when accepted evaluates it, reading
  // all of the result as a caller would, and expects the data as they were checked.
  bool CheckAndRun(const std::vector<uint32_t>& words, EEffectExpressionFamily eFamily) {
    // The shortest prefix has no words at all; it counts as refused without building any blocks.
    if (words.empty()) return false;
    // Exactly the words, behind the context's copy: a read past them is caught by
    // AddressSanitizer.
    fuzz::CExpressionBlocks blocks(m_afContext.get(), kContextSize, reinterpret_cast<const uint8_t*>(words.data()),
                                   words.size());
    const uint32_t* pWords = blocks.Words();
    // A refused stream is never evaluated, because the evaluator is only promised to stay in
    // bounds for streams that passed.
    if (!ValidateEffectExpression(pWords, blocks.Begin(), blocks.End(), eFamily)) return false;
    const S_EFFECT_EXPRESSION_CONTEXT context = blocks.Evaluation(&kLayout);
    // Sixteen floats serve both families: a matrix fills them all and a vector uses the first
    // four.
    float afBuffer[16] = {};
    float fSum = 0.0f;
    if (eFamily == EEffectExpressionFamily::Scalar) {
      fSum = EvalScalarExpression(pWords, context);
    } else if (eFamily == EEffectExpressionFamily::Vector) {
      // The result may point at a constant or a context field instead of afBuffer. Reading all
      // four floats through p makes a bad reference show up even when the evaluator itself never
      // touched the memory.
      const float* p = EvalVectorExpression(pWords, context, afBuffer);
      for (int i = 0; i < 4; ++i) fSum += p[i];
    } else {
      const float* p = EvalMatrixExpression(pWords, context, afBuffer);
      for (int i = 0; i < 16; ++i) fSum += p[i];
    }
    // The volatile store keeps the result in use, so the compiler cannot drop the reads that the
    // sanitizer is meant to watch.
    volatile float fSink = fSum;
    (void)fSink;
    // Words are compared as integers, so NaN patterns in a changed stream still compare equal to
    // themselves.
    EXPECT_TRUE(std::equal(words.begin(), words.end(), pWords)) << "the evaluation wrote into its data";
    return true;
  }

  // The sizes state how far a reference may reach and must equal the real blocks: 240 bytes for
  // the 60 frame floats and 400 bytes for the 100 emitter floats. Neither layout has links of its
  // own.
  static inline const S_EFFECT_CONTEXT_LAYOUT kFrame = {240, nullptr, 0};
  static inline const S_EFFECT_CONTEXT_LAYOUT kEmitter = {400, nullptr, 0};
  static inline const S_EFFECT_CONTEXT_FIELD kFields[] = {{0, EEffectContextLink::Ptr32, &kFrame},
                                                         {8, EEffectContextLink::Pointer, &kEmitter}};
  static inline const S_EFFECT_CONTEXT_LAYOUT kLayout = {kContextSize, kFields, 2};

  // Heap blocks of their exact sizes, so a read past them is caught.
  std::unique_ptr<float[]> m_afContext{new float[kContextSize / 4]};
  std::unique_ptr<float[]> m_afEmitter{new float[100]};
  uint8_t* m_pFrameBlock = nullptr;
};

TEST_F(EffectExpressionDamageTest, EveryFixtureStreamIsAcceptedWholeAndRuns) {
  for (const fuzz::SExpressionStream& s : fuzz::EffectExpressionStreams()) {
    SCOPED_TRACE(s.pszName);
    EXPECT_TRUE(CheckAndRun(CExpressionImage(s.bytes).Words(), s.eFamily));
  }
}

TEST_F(EffectExpressionDamageTest, EveryTruncatedPrefixIsRefusedOrRunsInsideItsData) {
  for (const fuzz::SExpressionStream& s : fuzz::EffectExpressionStreams()) {
    SCOPED_TRACE(s.pszName);
    std::vector<uint32_t> words = CExpressionImage(s.bytes).Words();
    // Counts the stream's own words only; constants reached by links can follow it in the image,
    // so this may be less than words.size().
    size_t nStreamWords = 0;
    {
      const CExpressionImage whole(s.bytes);
      ASSERT_TRUE(whole.Validate(s.eFamily, 0, &nStreamWords));
    }
    // Starts at zero and stops before the full length, so each run is missing at least the last
    // word.
    for (size_t n = 0; n < words.size(); ++n) {
      const std::vector<uint32_t> prefix(words.begin(), words.begin() + static_cast<ptrdiff_t>(n));
      const bool bAccepted = CheckAndRun(prefix, s.eFamily);
      // A stream is refused once its own words are cut; constants after it may go only
      // where no link reaches them.
      if (n < nStreamWords) {
        EXPECT_FALSE(bAccepted) << n << " words";
      }
    }
  }
}

TEST_F(EffectExpressionDamageTest, EverySingleWordChangeIsRefusedOrRunsInsideItsData) {
  // Small numbers sit on or near the opcode, selector and count limits, and the large ones are
  // extremes of the signed and unsigned ranges. 0xFFFFFFFC is -4 when read as signed, 0xBF800000
  // is -1.0f and 0x7FC00000 is a NaN. A value may equal the word it replaces, which leaves that
  // stream intact and accepted.
  const uint32_t kValues[] = {0,  1,  2,  3,  4,  5,  6,  8,  9,  16, 17, 24, 30, 31, 33, 38, 39, 44, 46, 47,
                              48, 64, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0xFFFFFFFCu, kOne, 0xBF800000u, 0x7FC00000u};
  size_t nAccepted = 0, nRuns = 0;
  for (const fuzz::SExpressionStream& s : fuzz::EffectExpressionStreams()) {
    SCOPED_TRACE(s.pszName);
    const std::vector<uint32_t> words = CExpressionImage(s.bytes).Words();
    for (size_t i = 0; i < words.size(); ++i) {
      // Neighbours of the current word catch limits that are off by one. Unsigned arithmetic
      // wraps, so 0 - 1 becomes 0xFFFFFFFF.
      for (const uint32_t dw : {words[i] + 1, words[i] - 1}) {
        std::vector<uint32_t> changed = words;
        changed[i] = dw;
        // CheckAndRun's bool adds 1 for an accepted stream and 0 for a refused one.
        nAccepted += CheckAndRun(changed, s.eFamily);
        ++nRuns;
      }
      for (const uint32_t dw : kValues) {
        std::vector<uint32_t> changed = words;
        changed[i] = dw;
        nAccepted += CheckAndRun(changed, s.eFamily);
        ++nRuns;
      }
    }
  }
  // Immediates and offsets change freely: many changed streams still run.
  EXPECT_GT(nAccepted, nRuns / 10);
  // At least one change has to be refused, or the test would not be exercising the checks.
  EXPECT_LT(nAccepted, nRuns);
}

}  // namespace
}  // namespace zeb2::expression_validator_test
