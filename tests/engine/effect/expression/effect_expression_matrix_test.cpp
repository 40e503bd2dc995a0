// The matrix operators, the four angle-pair operations, the stores and the reference
// operations of the third table.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/system/math_helpers.h"
#include "tests/engine/effect/expression/expression_fixture.h"

namespace zeb2::expression_matrix_test {
namespace {

using test::CExpressionImage;
using W = test::CEffectExpressionWriter;
using Mat = std::array<float, 16>;

// Matrices here are sixteen floats, row after row, and act on row vectors. A translation therefore
// sits in the last row, elements 12 to 14, and element 15 stays 1.
constexpr Mat kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// A quarter turn about +z: x goes to +y.
constexpr Mat kQuarterTurnZ = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Moves a point by 1 along x. It does not commute with the quarter turn, so a product or rotation
// applied in the wrong order gives a different matrix.
constexpr Mat kTranslateX = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};

// Appends a whole matrix operand in prefix form: the rows opcode, then four vector values. Since
// the rows are values and not references, evaluating it fills the caller's buffer. An operator
// that takes this matrix must have its own opcode written first.
void MatrixValue(W& w, const Mat& m) {
  w.Op(kEffectMatrixRows);
  for (int r = 0; r < 4; ++r) w.VectorValue(m[4 * r], m[4 * r + 1], m[4 * r + 2], m[4 * r + 3]);
}

// Compares element by element, so p must give sixteen readable floats. The index in a failure
// message is flat: element 12 is row 3, column 0.
void ExpectMatrix(const float* p, const Mat& expected, float fTolerance = 1e-6f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(p[i], expected[i], fTolerance) << "element " << i;
}

// Validates and evaluates a matrix stream into a local buffer and returns the buffer's contents,
// not whatever the returned pointer refers to. It suits only streams that return the buffer
// itself; a top-level reference fails the pointer check and has to be tested by a direct call.
Mat EvalMatrix(const CExpressionImage& image, const S_EFFECT_EXPRESSION_CONTEXT& context, const float* pFill = nullptr) {
  Mat buffer;
  // No expected result holds -77 unless the element should be untouched, so a float the evaluator
  // skipped shows up in the comparison.
  buffer.fill(-77.0f);
  // pFill must point to sixteen floats, as all 64 bytes are copied. It replaces the marker value
  // when a test needs to see the caller's own matrix survive.
  if (pFill) std::memcpy(buffer.data(), pFill, sizeof buffer);
  EXPECT_TRUE(image.Validate(EEffectExpressionFamily::Matrix));
  const float* p = EvalMatrixExpression(image.At(), context, buffer.data());
  EXPECT_EQ(p, buffer.data()) << "the stream writes its buffer";
  return buffer;
}

// Shorthand for streams that read no context data. The image is a named local because the context
// and the stream position taken from it are used during the evaluation; the result is returned by
// value.
Mat EvalMatrix(const test::ExpressionBuilder& build) {
  const CExpressionImage image = CExpressionImage::Of(build);
  return EvalMatrix(image, image.Context());
}

TEST(EffectMatrixExpressionTest, RotationAboutZByAQuarterTurnAndAboutALongerAxis) {
  // Both axis lengths must give the same matrix, which shows that the operator normalizes its
  // axis. Used as it stands, an axis of length 2 would put wrong factors into the rotation.
  for (const float fLength : {1.0f, 2.0f}) {
    SCOPED_TRACE(fLength);
    // The pair is written cosine first, so (0, 1) is cosine 0 and sine 1, a quarter turn.
    const Mat m = EvalMatrix([&](W& w) { w.Op(kEffectMatrixRotation).VectorValue(0, 0, fLength, 0).AnglePairImmediate(0, 1); });
    ExpectMatrix(m.data(), kQuarterTurnZ);
  }
}

TEST(EffectMatrixExpressionTest, ProductsLetTheFirstOperandActFirst) {
  const Mat tr = EvalMatrix([](W& w) {
    // In the stream the left factor follows the opcode directly. With row vectors p * T * R, that
    // left factor is the one applied first.
    w.Op(kEffectMatrixProduct);
    MatrixValue(w, kTranslateX);
    MatrixValue(w, kQuarterTurnZ);
  });
  const Mat rt = EvalMatrix([](W& w) {
    w.Op(kEffectMatrixProduct);
    MatrixValue(w, kQuarterTurnZ);
    MatrixValue(w, kTranslateX);
  });
  // (1, 0, 0) moved to (2, 0, 0) then turned: (0, 2, 0); turned first: (0, 1, 0) + x.
  const S_VECTOR4 p{1, 0, 0, 1};
  // The two products are applied to a real point as well, which ties the operand order to the
  // convention of Vec4Transform and not just to a list of elements.
  S_VECTOR4 a, b;
  S_MATRIX44 mtr, mrt;
  // 64 bytes are the sixteen floats of one matrix.
  std::memcpy(mtr.m, tr.data(), 64);
  std::memcpy(mrt.m, rt.data(), 64);
  // Traced for the translation first: row 0 of the product is (0, 1, 0, 0) and row 3 is (0, 1, 0,
  // 1), and their sum for p = (1, 0, 0, 1) is (0, 2, 0, 1).
  Vec4Transform(&a, &mtr, &p);
  Vec4Transform(&b, &mrt, &p);
  test::ExpectFloats(&a.x, {0, 2, 0, 1});
  test::ExpectFloats(&b.x, {1, 1, 0, 1});
}

// A vector operand that only refers to context data returns a pointer and writes nothing into its
// row. The rows operator still returns the buffer, so such a row is lost unless a copy opcode is
// put in front of it.
TEST(EffectMatrixExpressionTest, RowsFromReferencesLeaveTheBufferAndFromCopiesFillIt) {
  test::SFloatBlock block;
  // Each float holds its own index, so a row read from a wrong offset is recognized by its values.
  for (int i = 0; i < 16; ++i) block.af[i] = float(i);
  for (const bool bCopy : {false, true}) {
    const CExpressionImage image = CExpressionImage::Of([&](W& w) {
      w.Op(kEffectMatrixRows);
      for (uint32_t r = 0; r < 4; ++r) {
        if (bCopy) w.Op(kEffectVectorCopy);
        // Context offsets count bytes. Row 2 is at 32, which is float 8, and takes floats 8 to 11.
        w.Op(kEffectVectorContext).Word(16 * r);
      }
    });
    const Mat m = EvalMatrix(image, image.Context(block.af, block.Size()));
    Mat expected;
    // Without the copy all sixteen elements keep the marker that EvalMatrix put there.
    for (int i = 0; i < 16; ++i) expected[i] = bCopy ? float(i) : -77.0f;
    ExpectMatrix(m.data(), expected);
  }
}

TEST(EffectMatrixExpressionTest, OperatorsThatBuildOrChangeAMatrix) {
  // The matrix is not symmetric and has no repeated row or column, so swapped rows and columns
  // cannot pass unnoticed.
  const Mat some = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
  // 5: column c times V_c, column 3 by w.
  ExpectMatrix(EvalMatrix([&](W& w) {
                 // Row 0 shows that columns are scaled: (1, 2, 3, 4) becomes (2, 4, 6, 4), its
                 // last element keeping the factor 1. Scaling by rows would have doubled the 4
                 // too.
                 w.Op(kEffectMatrixScaleColumns);
                 MatrixValue(w, some);
                 w.VectorValue(2, 2, 2, 1);
               }).data(),
               {2, 4, 6, 4, 10, 12, 14, 8, 18, 20, 22, 12, 26, 28, 30, 1});
  ExpectMatrix(EvalMatrix([](W& w) { w.Op(kEffectMatrixIdentity); }).data(), kIdentity);
  // The vector's fourth component, 9, must not reach the result; element 15 stays 1.
  ExpectMatrix(EvalMatrix([](W& w) { w.Op(kEffectMatrixScaling).VectorValue(2, 3, 4, 9); }).data(),
               {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1});
  // 7: M followed by a translation.
  ExpectMatrix(EvalMatrix([](W& w) {
                 // The identity opcode takes no operands, so the vector after it belongs to the
                 // translate operator.
                 w.Op(kEffectMatrixTranslate).Op(kEffectMatrixIdentity).VectorValue(1, 2, 3, 0);
               }).data(),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
  // 6: M, then the rotation.
  ExpectMatrix(EvalMatrix([](W& w) {
                 // The operands are the matrix, the axis and the angle pair, in that order. The
                 // moved origin (1, 0, 0) is turned as well and ends as (0, 1, 0) in the last row;
                 // turning first would have left (1, 0, 0) there.
                 w.Op(kEffectMatrixRotate);
                 MatrixValue(w, kTranslateX);
                 w.VectorValue(0, 0, 1, 0).AnglePairImmediate(0, 1);
               }).data(),
               {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1});
  ExpectMatrix(EvalMatrix([&](W& w) {
                 w.Op(kEffectMatrixTranspose);
                 MatrixValue(w, some);
               }).data(),
               {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 1});
  ExpectMatrix(EvalMatrix([](W& w) {
                 w.Op(kEffectMatrixInverse);
                 MatrixValue(w, kTranslateX);
               }).data(),
               {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 1});
}

// A near-singular M stays in the buffer it was written to; one that is only referred
// to leaves the buffer as the caller had it.
TEST(EffectMatrixExpressionTest, InverseOfANearSingularMatrixLeavesTheBuffer) {
  // The zero at element 10 flattens z and makes the determinant 0, so there is no inverse to
  // write.
  const Mat flat = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  ExpectMatrix(EvalMatrix([&](W& w) {
                 w.Op(kEffectMatrixInverse);
                 MatrixValue(w, flat);
               }).data(),
               flat);
  test::SFloatBlock block;
  std::memcpy(block.af, flat.data(), 64);
  // Here the operand is a reference to offset 0 of the context, so evaluating it puts nothing into
  // the buffer before the inversion gives up.
  const CExpressionImage image =
      CExpressionImage::Of([](W& w) { w.Op(kEffectMatrixInverse).Op(kEffectMatrixContext).Word(0); });
  // The buffer is filled with a matrix that differs from the singular one at elements 10 and 12,
  // so a copy of the operand would be told apart from an untouched buffer.
  ExpectMatrix(EvalMatrix(image, image.Context(block.af, block.Size()), kTranslateX.data()).data(), kTranslateX);
}

// Four separate streams share one byte vector and are each evaluated from their own start
// position. The checks on returned pointers tell which operators hand out existing data and which
// write the buffer.
TEST(EffectMatrixExpressionTest, ReferencesAndCopies) {
  test::SFloatBlock block;
  for (int i = 0; i < 32; ++i) block.af[i] = float(i);
  std::vector<uint8_t> bytes;
  W w(&bytes);
  // The link is written before its constant has a position, so its place is kept and filled in
  // later by PointLink.
  const size_t nLink = w.MatrixConstant();
  const size_t nCopy = w.Position();
  // Byte offset 64 is float 16, so the copied matrix holds 16 to 31.
  w.Op(kEffectMatrixCopy).Op(kEffectMatrixContext).Word(64);
  const size_t nPast = w.Position();
  w.Op(kEffectMatrixContext).Word(460);
  const size_t nField = w.Position();
  // Reference operations are reached as matrix opcodes by adding their index to the first
  // reference opcode.
  w.Op(kEffectMatrixReference + kEffectReferenceField).Word(64);
  const size_t nConstant = w.Constant(kQuarterTurnZ);
  // The link has to be pointed before the image is built from the bytes and evaluated.
  w.PointLink(nLink, nConstant);
  const CExpressionImage image(bytes);
  const S_EFFECT_EXPRESSION_CONTEXT context = image.Context(block.af, block.Size());

  Mat buffer;
  buffer.fill(-77.0f);
  // A matrix constant is returned in place, as a pointer into the image; the marker still in
  // buffer[0] confirms that nothing was copied.
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(EvalMatrixExpression(image.At(), context, buffer.data())),
            image.Begin() + nConstant);
  EXPECT_EQ(buffer[0], -77.0f);
  EXPECT_EQ(EvalMatrixExpression(image.At(nCopy), context, buffer.data()), buffer.data());
  for (int i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], float(16 + i));
  // Offset 460 is past what the block can supply for a matrix, so the result reads as sixteen
  // zeros. They are read through the returned pointer, since the buffer need not be where they
  // are.
  ExpectMatrix(EvalMatrixExpression(image.At(nPast), context, buffer.data()), Mat{}) ;
  // The field reference returns the address of the caller's own data, so the result can be used
  // only as long as that block lives.
  EXPECT_EQ(EvalMatrixExpression(image.At(nField), context, buffer.data()), block.af + 16);
}

TEST(EffectMatrixExpressionTest, ThresholdSwitchesOfMatrices) {
  for (const float x : {0.0f, 2.0f}) {
    const Mat m = EvalMatrix([&](W& w) {
      // The switch is written as its operand x, the number of cases, then a block holding a
      // threshold and a nested block for each case, and the default last.
      w.Op(kEffectMatrixSwitch).Immediate(x).Word(1);
      const size_t nBlock = w.BeginBlock();
      w.Float(1.0f);
      // The inner block encloses just the case's expression, and must be ended before the default
      // is written, or the default would become part of the case.
      const size_t nCase = w.BeginBlock();
      w.Op(kEffectMatrixIdentity);
      w.EndBlock(nCase);
      MatrixValue(w, kTranslateX);
      w.EndBlock(nBlock);
    });
    ExpectMatrix(m.data(), x < 1.0f ? kIdentity : kTranslateX);
  }
  const Mat m = EvalMatrix([&](W& w) {
    // In this form the threshold is itself an expression, evaluated against the context, where the
    // other switch holds a plain float.
    w.Op(kEffectMatrixSwitchEvaluated).Immediate(0.5f).Word(1);
    const size_t nBlock = w.BeginBlock();
    w.ContextFloat(0);  // 0 in an empty context: 0.5 is not below it
    const size_t nCase = w.BeginBlock();
    w.Op(kEffectMatrixIdentity);
    w.EndBlock(nCase);
    MatrixValue(w, kTranslateX);
    w.EndBlock(nBlock);
  });
  ExpectMatrix(m.data(), kTranslateX);
}

// One angle-pair operation with the cosine and sine it must give. The stream starts with the index
// word because the test passes that word to EffectAnglePair separately.
struct SAnglePairCase {
  const char* pszName;
  test::ExpressionBuilder build;  // the index word and the operands
  float fCosine, fSine;
};

TEST(EffectAnglePairTest, TheFourOperations) {
  float fSine1, fCosine1;
  SinCos(1.0f, &fSine1, &fCosine1);  // the program's own sine and cosine
  // Operation 2 divides by the lengths, so (1, 0, 0) and (0, 3, 0) give 0 and 1. Operation 3 takes
  // the dot product as the cosine: 2 * 3 = 6 is clamped to 1, and the sine is then 0.
  const std::vector<SAnglePairCase> cases = {
      {"0 immediates, cosine first", [](W& w) { w.AnglePairImmediate(0.25f, 0.5f); }, 0.25f, 0.5f},
      {"1 an angle", [](W& w) { w.Word(kEffectAnglePairAngle).Immediate(1.0f); }, fCosine1, fSine1},
      {"2 between (1, 0, 0) and (0, 3, 0)",
       [](W& w) { w.Word(kEffectAnglePairBetween).VectorValue(1, 0, 0, 0).VectorValue(0, 3, 0, 0); }, 0.0f, 1.0f},
      {"2 between opposite vectors",
       [](W& w) { w.Word(kEffectAnglePairBetween).VectorValue(2, 0, 0, 0).VectorValue(-3, 0, 0, 0); }, -1.0f, 0.0f},
      {"2 with a zero vector gives zeros",
       [](W& w) { w.Word(kEffectAnglePairBetween).VectorValue(0, 0, 0, 1).VectorValue(0, 3, 0, 0); }, 0.0f, 0.0f},
      {"3 of unit vectors",
       [](W& w) { w.Word(kEffectAnglePairUnitBetween).VectorValue(1, 0, 0, 0).VectorValue(0.6f, 0.8f, 0, 0); }, 0.6f,
       0.8f},
      {"3 clamps a cosine above 1",
       [](W& w) { w.Word(kEffectAnglePairUnitBetween).VectorValue(2, 0, 0, 0).VectorValue(3, 0, 0, 0); }, 1.0f, 0.0f},
  };
  for (const SAnglePairCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const CExpressionImage image = CExpressionImage::Of(c.build);
    // Position 4 is the byte after the index word, where the operands begin.
    EffectExpressionCursor cursor = image.At(1 * 4);
    // -9 is no possible cosine or sine, so an output left unwritten fails.
    float fCosine = -9, fSine = -9;
    EffectAnglePair(image.At()[0], cursor, image.Context(), &fCosine, &fSine);
    EXPECT_NEAR(fCosine, c.fCosine, 1e-6f);
    EXPECT_NEAR(fSine, c.fSine, 1e-6f);
    // The cursor is advanced by the call. An enclosing operator reads its next operand from there,
    // so stopping early or late would break the rest of the stream even with a correct pair.
    EXPECT_EQ(cursor, image.At(image.Size())) << "the cursor ends after the operands";
  }
}

TEST(EffectStoreRegisterTest, StoresFillTheirRegisterFromTheBufferTheyWrite) {
  S_EFFECT_EXPRESSION_REGISTERS* pRegisters = GetEffectExpressionRegisters();
  for (uint32_t k = 0; k < 4; ++k) {
    // The first component is k, so each register gets a different vector and a store into the
    // wrong one is seen.
    const CExpressionImage image = CExpressionImage::Of([&](W& w) { w.Word(k).VectorValue(float(k), 1, 2, 3); });
    // The register index is passed as an argument, so the cursor starts after the index word.
    EffectExpressionCursor cursor = image.At(4);
    EffectStoreRegister(k, cursor, image.Context());
    EXPECT_EQ(cursor, image.At(image.Size()));
    test::ExpectFloats(pRegisters->afVector[k], {float(k), 1, 2, 3});
  }
  // Store indexes 4 and 5 go to matrix registers 0 and 1. These streams have no index word, so the
  // cursor starts at their beginning.
  for (uint32_t k = 4; k < 6; ++k) {
    const CExpressionImage image = CExpressionImage::Of([&](W& w) { MatrixValue(w, k == 4 ? kTranslateX : kQuarterTurnZ); });
    EffectExpressionCursor cursor = image.At();
    EffectStoreRegister(k, cursor, image.Context());
    ExpectMatrix(pRegisters->afMatrix[k - 4], k == 4 ? kTranslateX : kQuarterTurnZ);
  }
  // A store whose expression only refers to data leaves its register.
  const CExpressionImage reference = CExpressionImage::Of([](W& w) { w.Op(kEffectVectorContext).Word(0); });
  EffectExpressionCursor cursor = reference.At();
  test::SFloatBlock block;
  // Register 1 still holds (1, 1, 2, 3) from the loop above, which must have run first. The
  // context reference returns a pointer and leaves the store's own buffer unwritten, so there is
  // nothing to put into the register.
  EffectStoreRegister(1, cursor, reference.Context(block.af, block.Size()));
  test::ExpectFloats(pRegisters->afVector[1], {1, 1, 2, 3});
}

TEST(EffectMatrixExpressionTest, RegisterOperatorsReturnTheRegisters) {
  S_EFFECT_EXPRESSION_REGISTERS* pRegisters = GetEffectExpressionRegisters();
  const CExpressionImage m0 = CExpressionImage::Of([](W& w) { w.Op(kEffectMatrixRegisterM0); });
  const CExpressionImage m1 = CExpressionImage::Of([](W& w) { w.Op(kEffectMatrixRegisterM1); });
  // The buffer can stay uninitialized because only addresses are compared: a register operator
  // returns the register itself and not a copy. A later store therefore changes what such a
  // pointer reads.
  float afBuffer[16];
  EXPECT_EQ(EvalMatrixExpression(m0.At(), m0.Context(), afBuffer), pRegisters->afMatrix[0]);
  EXPECT_EQ(EvalMatrixExpression(m1.At(), m1.Context(), afBuffer), pRegisters->afMatrix[1]);
  // The opcodes from the first vector register up to the store opcode form three runs: the vector
  // registers, the rows of matrix 0 and the rows of matrix 1.
  for (uint32_t op = kEffectVectorRegisterV0; op < kEffectVectorStore; ++op) {
    const CExpressionImage v = CExpressionImage::Of([&](W& w) { w.Op(op); });
    // The position within the run selects the register or row. The third opcode of the matrix 0
    // run, for example, is row 2, at float 8 of that matrix.
    const float* pExpected = op < kEffectVectorRowM0   ? pRegisters->afVector[op - kEffectVectorRegisterV0]
                             : op < kEffectVectorRowM1 ? pRegisters->afMatrix[0] + 4 * (op - kEffectVectorRowM0)
                                                       : pRegisters->afMatrix[1] + 4 * (op - kEffectVectorRowM1);
    EXPECT_EQ(EvalVectorExpression(v.At(), v.Context(), afBuffer), pExpected) << "vector opcode " << op;
  }
}

TEST(EffectExpressionOpTableTest, TheThirdTableHoldsEachKindOfEntryWhereItBelongs) {
  // The scalar and vector tables may have no null entry at all, while in the third table each
  // pointer kind is set in its own range only.
  for (uint32_t i = 0; i < kEffectScalarOpCount; ++i) EXPECT_NE(EffectExpressionOpTable.pScalar[i], nullptr);
  for (uint32_t i = 0; i < kEffectVectorOpCount; ++i) EXPECT_NE(EffectExpressionOpTable.pVector[i], nullptr);
  for (uint32_t i = 0; i < kEffectMatrixEntryCount; ++i) {
    const S_EFFECT_MATRIX_ENTRY& e = EffectExpressionOpTable.pMatrix[i];
    // Comparing two conditions for equality checks both directions: a pointer missing inside its
    // range fails, and so does one set outside it. Moving a range constant without moving the
    // table entries is caught here.
    EXPECT_EQ(e.pMatrix != nullptr, i <= kEffectMatrixOpLast || i >= kEffectMatrixReference) << i;
    EXPECT_EQ(e.pAnglePair != nullptr, i >= kEffectAnglePairEntry && i < kEffectStoreEntry) << i;
    EXPECT_EQ(e.pStore != nullptr, i >= kEffectStoreEntry && i < kEffectReferenceEntry) << i;
    EXPECT_EQ(e.pReference != nullptr, i >= kEffectReferenceEntry) << i;
  }
}

// Opcodes and sub-operation indexes outside their tables never come from a checked
// stream; met anyway (data changed after its check), they read as nothing after their
// own word instead of calling through a word past a table or a null entry.
TEST(EffectExpressionOpTableTest, AnOpcodeOrIndexOutsideItsTableReadsAsNothing) {
  // The expected list also sets how many floats are compared: one for a scalar, four for a vector,
  // sixteen for a matrix.
  struct SCase {
    const char* pszName;
    EEffectExpressionFamily eFamily;
    test::ExpressionBuilder build;
    std::vector<float> expected;  // the buffer's first floats after the evaluation
  };
  // A bad operand counts as zero, so 2 + nothing is 2, and a bad angle pair leaves the vector
  // unturned. A bad matrix under a copy gives sixteen zeros, but as the top expression it leaves
  // the buffer alone.
  const SCase cases[] = {
      {"scalar 48", EEffectExpressionFamily::Scalar, [](W& w) { w.Op(kEffectScalarOpCount); }, {0}},
      {"a file word as a scalar operand", EEffectExpressionFamily::Scalar,
       [](W& w) { w.Op(kEffectScalarAdd).Immediate(2.0f).Op(0xDEADu); }, {2}},
      {"vector 40 under a copy", EEffectExpressionFamily::Vector,
       [](W& w) { w.Op(kEffectVectorCopy).Op(kEffectVectorOpCount); }, {0, 0, 0, 0}},
      {"angle pair 4 turns by nothing", EEffectExpressionFamily::Vector,
       [](W& w) { w.Op(kEffectVectorRotate).VectorValue(1, 2, 3, 1).VectorValue(0, 0, 1, 0).Word(4); }, {1, 2, 3, 1}},
      {"store 6 stores nothing", EEffectExpressionFamily::Vector,
       [](W& w) { w.Op(kEffectVectorStore).Word(kEffectStoreCount).VectorValue(5, 6, 7, 8); }, {5, 6, 7, 8}},
      {"reference 4 finds no shape", EEffectExpressionFamily::Vector,
       [](W& w) { w.Op(kEffectVectorShapeSample).Word(kEffectReferenceCount).Word(0); }, {0, 0, 0, 0}},
      {"matrix entry 20, an angle pair", EEffectExpressionFamily::Matrix,
       [](W& w) { w.Op(kEffectMatrixCopy).Op(kEffectAnglePairEntry); }, std::vector<float>(16, 0.0f)},
      {"matrix entry 29, a store", EEffectExpressionFamily::Matrix,
       [](W& w) { w.Op(kEffectMatrixCopy).Op(kEffectReferenceEntry - 1); }, std::vector<float>(16, 0.0f)},
      {"matrix 34", EEffectExpressionFamily::Matrix,
       [](W& w) { w.Op(kEffectMatrixCopy).Op(kEffectMatrixEntryCount); }, std::vector<float>(16, 0.0f)},
      {"a file word as the top matrix leaves the buffer", EEffectExpressionFamily::Matrix,
       [](W& w) { w.Op(0xDEADu); }, std::vector<float>(16, -77.0f)},
  };
  S_EFFECT_EXPRESSION_REGISTERS* pRegisters = GetEffectExpressionRegisters();
  // Registers keep their values from one test to the next on the same thread, so they are cleared
  // for the check after the loop.
  std::memset(pRegisters, 0, sizeof *pRegisters);
  for (const SCase& c : cases) {
    SCOPED_TRACE(c.pszName);
    const CExpressionImage image = CExpressionImage::Of(c.build);
    // Each stream must be refused by validation and is then evaluated all the same, to exercise
    // the evaluator's own bounds.
    EXPECT_FALSE(image.Validate(c.eFamily)) << "the load check refuses it";
    std::array<float, 16> buffer;
    buffer.fill(-77.0f);
    switch (c.eFamily) {
      case EEffectExpressionFamily::Scalar:
        buffer[0] = EvalScalarExpression(image.At(), image.Context());
        break;
      case EEffectExpressionFamily::Vector:
        EvalVectorExpression(image.At(), image.Context(), buffer.data());
        break;
      case EEffectExpressionFamily::Matrix:
        EvalMatrixExpression(image.At(), image.Context(), buffer.data());
        break;
    }
    for (size_t i = 0; i < c.expected.size(); ++i) EXPECT_EQ(buffer[i], c.expected[i]) << "float " << i;
  }
  // The store case carries (5, 6, 7, 8), so a write into a vector register would show as a 5 in
  // its first float.
  for (const auto& v : pRegisters->afVector) EXPECT_EQ(v[0], 0.0f) << "no register was written";

  // The sub-operations by index, as other owners call them.
  const CExpressionImage empty = CExpressionImage::Of([](W& w) { w.Word(0); });
  EffectExpressionCursor cursor = empty.At();
  float fCosine = -1.0f, fSine = -1.0f;
  // The count is the first index past the table. The pair must be set to cosine 1 and sine 0, no
  // rotation, and not be left at -1.
  EffectAnglePair(kEffectAnglePairCount, cursor, empty.Context(), &fCosine, &fSine);
  EXPECT_EQ(fCosine, 1.0f);
  EXPECT_EQ(fSine, 0.0f);
  EffectStoreRegister(kEffectStoreCount, cursor, empty.Context());
  // An unknown reference is reported by size 0, which a caller can test before using the result.
  EXPECT_EQ(EffectReferenceOp(kEffectReferenceCount, cursor, empty.Context()).dwSize, 0u);
  EXPECT_EQ(cursor, empty.At()) << "nothing past the index was read";
}

}  // namespace
}  // namespace zeb2::expression_matrix_test
