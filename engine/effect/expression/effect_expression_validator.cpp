/*
 * Walks the words of an effect expression without computing its value, to tell whether the stream
 * is well formed and how much work an evaluation may cost. ValidateEffectExpression turns the
 * caller's pointers into offsets and starts a walker at depth 1. The walker's family methods call
 * one another along the operand layout, sharing a position, a block limit and a running work sum.
 * The first failure returns false through all the callers, and the walker is then dropped. The
 * operand order here must stay the same as the evaluator's, or the two would disagree on where an
 * expression ends.
 */
#include "engine/effect/expression/effect_expression_validator.h"

#include <algorithm>
#include <cstring>

namespace zeb2 {

namespace {

// What the dearer operators add to an evaluation's terms beyond one for each word (the
// unit of the work budget, engine/effect/object/effect_work_budget.h): a noise octave, a
// random draw under the shared lock, a function, a harmonic term; a vector operator's
// four floats, a matrix operator's sixteen, a shape's sample. The octaves and the
// harmonic terms are the evaluator's own bounds.
constexpr uint64_t kOctaveWork = 8;
// Caps the charge, not the count: a stream asking for 1000 octaves is accepted and pays for 16,
// which is 128 units.
constexpr uint32_t kEffectMaxOctaveWords = 16;
constexpr uint64_t kRandomWork = 16;
constexpr uint64_t kFunctionWork = 4;
// Must stay equal to kHarmonicMaxTerms in the scalar evaluator, which cuts its loop at the same
// count.
constexpr uint32_t kHarmonicMaxTermWords = 150;
constexpr uint64_t kVectorWork = 2;
constexpr uint64_t kMatrixWork = 8;
constexpr uint64_t kShapeSampleWork = 16;

// One walk over a stream. Positions are word indexes from the stream's start; m_nLimit
// is the end of the innermost block being walked (the data's end outside blocks).
class CExpressionWalker {
 public:
  // nStreamOffset is the stream's distance in bytes from the start of the data, and nDataBytes
  // covers the data from that start. Links need both, since they may point back before the stream.
  CExpressionWalker(const uint32_t* pStream, size_t nWords, intptr_t nStreamOffset, size_t nDataBytes)
      : m_pStream(pStream), m_nLimit(nWords), m_nStreamOffset(nStreamOffset), m_nDataBytes(nDataBytes) {}

  // Lets Switch treat the three families alike. A family value outside the enum is refused.
  bool Expression(EEffectExpressionFamily eFamily, uint32_t dwDepth) {
    switch (eFamily) {
      case EEffectExpressionFamily::Scalar:
        return Scalar(dwDepth);
      case EEffectExpressionFamily::Vector:
        return Vector(dwDepth);
      case EEffectExpressionFamily::Matrix:
        return Matrix(dwDepth);
    }
    return false;
  }

  size_t Position() const { return m_nAt; }
  // The work of an evaluation beyond a term for each word read.
  uint64_t Extra() const { return m_qwExtra; }

 private:
  // Fails without moving when the current limit is reached. Callers pass no pointer for words
  // whose value does not matter to the check, such as immediates.
  bool Word(uint32_t* pdwOut = nullptr) {
    if (m_nAt >= m_nLimit) return false;
    if (pdwOut) *pdwOut = m_pStream[m_nAt];
    ++m_nAt;
    return true;
  }
  bool Words(uint64_t nCount) {
    // Comparing with the words left avoids a sum that could overflow. The subtraction cannot wrap
    // because the position never passes the limit. The count is 64 bits wide so that products such
    // as 5 n + 2 arrive whole.
    if (nCount > m_nLimit - m_nAt) return false;
    m_nAt += static_cast<size_t>(nCount);
    return true;
  }

  bool Scalars(uint32_t dwCount, uint32_t dwDepth) {
    // The count may come straight from the stream, but an operand takes at least one word, so even
    // a huge count stops when the words run out.
    for (uint32_t i = 0; i < dwCount; ++i) {
      if (!Scalar(dwDepth)) return false;
    }
    return true;
  }
  bool Vectors(uint32_t dwCount, uint32_t dwDepth) {
    for (uint32_t i = 0; i < dwCount; ++i) {
      if (!Vector(dwDepth)) return false;
    }
    return true;
  }

  // The inline constant of the link word just read: nBytes at the word's own byte
  // offset plus its signed value, inside the data and 4-byte aligned.
  bool Link(size_t nBytes) {
    uint32_t dwLink;
    if (!Word(&dwLink)) return false;
    // Word() has already moved on, so the link's own index is m_nAt - 1. With the stream at byte
    // 64 and the link at word 2, the link lies at byte 72, and a value of -40 leads to byte 32.
    const int64_t nTarget = int64_t{m_nStreamOffset} + int64_t(4 * (m_nAt - 1)) + static_cast<int32_t>(dwLink);
    // The target is compared with the data's size before the subtraction, which could otherwise
    // wrap. In 100 bytes of data, a target of 32 leaves 68, enough for a 64-byte matrix. The block
    // limit plays no part, as constants may lie outside the stream.
    return nTarget >= 0 && nTarget % 4 == 0 && static_cast<uint64_t>(nTarget) <= m_nDataBytes &&
           m_nDataBytes - static_cast<uint64_t>(nTarget) >= nBytes;
  }

  // A block of dwLength words that must hold exactly what walk() consumes.
  template <typename F>
  bool Block(uint32_t dwLength, F walk) {
    // Measured against the current limit, so an inner block cannot reach past the one around it.
    if (dwLength > m_nLimit - m_nAt) return false;
    const size_t nEnd = m_nAt + dwLength;
    const size_t nOuterLimit = m_nLimit;
    m_nLimit = nEnd;
    // The evaluator jumps over a block by its stated length, so the contents must end exactly
    // there. A block of 5 words at position 10 must finish at 15; stopping at 14 fails just as
    // needing a 16th word does.
    const bool bOk = walk() && m_nAt == nEnd;
    // The outer limit comes back on failure as well as on success.
    m_nLimit = nOuterLimit;
    return bOk;
  }

  // E [n] [L], then n cases (threshold, [Li], Ei of the family) and a default.
  bool Switch(EEffectExpressionFamily eFamily, bool bEvaluatedThresholds, uint32_t dwDepth) {
    uint32_t dwCount, dwLength;
    if (!Scalar(dwDepth) || !Word(&dwCount) || !Word(&dwLength)) return false;
    // The outer block covers the cases and the default, which has no length word of its own. A
    // count of 0 leaves just the default. The work of all the cases is added although an
    // evaluation takes one, so the sum is an upper bound.
    return Block(dwLength, [&] {
      for (uint32_t i = 0; i < dwCount; ++i) {
        if (bEvaluatedThresholds ? !Scalar(dwDepth) : !Word()) return false;
        uint32_t dwCaseLength;
        if (!Word(&dwCaseLength)) return false;
        if (!Block(dwCaseLength, [&] { return Expression(eFamily, dwDepth); })) return false;
      }
      return Expression(eFamily, dwDepth);
    });
  }

  bool Scalar(uint32_t dwDepth) {
    // The walk starts at depth 1, so 32 nested levels pass and the 33rd is refused. This also
    // bounds the walker's own recursion.
    if (dwDepth > kEffectExpressionMaxDepth) return false;
    const uint32_t d = dwDepth + 1;
    uint32_t dwOp, n;
    if (!Word(&dwOp)) return false;
    switch (dwOp) {
      case kEffectScalarImmediate:
      case kEffectScalarContext:
        return Word();
      case kEffectScalarRandom:
        Weigh(kRandomWork);
        return Words(2);
      case kEffectScalarNoise:
      case kEffectScalarSignedNoise:
        if (!Scalar(d) || !Words(1) || !Word(&n)) return false;
        // Charged only once the count is known: 4 octaves add 32, and 0 add nothing.
        Weigh(kOctaveWork * std::min(n, kEffectMaxOctaveWords));
        return true;
      case kEffectScalarLet:
      case kEffectScalarWrap:
      case kEffectScalarAdd:
      case kEffectScalarSubtract:
      case kEffectScalarMultiply:
      case kEffectScalarDivide:
      case kEffectScalarMax:
      case kEffectScalarMin:
        return Scalars(2, d);
      case kEffectScalarLetMany:
        // The limit of 8 matches the evaluator's array. A count of 0 passes, and the last
        // expression then runs against an empty block.
        return Word(&n) && n <= kEffectLetManyMax && Scalars(n, d) && Scalar(d);
      case kEffectScalarNegate:
      case kEffectScalarSquare:
      case kEffectScalarCube:
      case kEffectScalarSqrt:
      case kEffectScalarSin:
      case kEffectScalarCos:
      case kEffectScalarTan:
      case kEffectScalarExp:
      case kEffectScalarLog:
        Weigh(kFunctionWork);
        return Scalar(d);
      case kEffectScalarWrapImmediate:
      case kEffectScalarAddImmediate:
      case kEffectScalarMultiplyImmediate:
      case kEffectScalarMaxImmediate:
      case kEffectScalarMinImmediate:
        return Scalar(d) && Word();
      case kEffectScalarSum:
      case kEffectScalarProduct:
        return Word(&n) && Scalars(std::max(n, 1u), d);
      case kEffectScalarPolynomial:
        // The count comes before the operand and the coefficients after it. A count of 0 still
        // takes one coefficient, as in the evaluator.
        return Word(&n) && Scalar(d) && Words(std::max(n, 1u));
      case kEffectScalarIfNotNegative:
        return Scalar(d) && Word(&n) && Block(n, [&] { return Scalar(d); });
      case kEffectScalarSwitch:
        return Switch(EEffectExpressionFamily::Scalar, false, d);
      case kEffectScalarSwitchEvaluated:
        return Switch(EEffectExpressionFamily::Scalar, true, d);
      case kEffectScalarLinearTable:
        // Stricter than the evaluator, which has a result for n = 0. With n = 3 the table takes 8
        // words, and the widening keeps the product from wrapping.
        return Scalar(d) && Word(&n) && n >= 1 && Words(2 * (uint64_t{n} + 1));
      case kEffectScalarCubicTable:
        // A count with the top bit set is refused: the evaluator reads it as negative and would
        // pass over only two words.
        return Scalar(d) && Word(&n) && static_cast<int32_t>(n) >= 1 && Words(5 * uint64_t{n} + 2);
      case kEffectScalarContextRatio3:
        return Words(3);
      case kEffectScalarContextRatio5:
        return Words(5);
      case kEffectScalarContextRatio7:
        return Words(7);
      case kEffectScalarLength:
      case kEffectScalarLengthSquared:
        return Vector(d);
      case kEffectScalarDot:
      case kEffectScalarDistance:
      case kEffectScalarDistanceSquared:
        return Vectors(2, d);
      case kEffectScalarStore:
        return Store(d) && Scalar(d);
      case kEffectScalarSelfRedirect:
      case kEffectScalarRedirect:
        return Word() && Scalar(d);
      case kEffectScalarHarmonic:
        if (!Scalar(d) || !Word() || !Word(&n) || n < 1) return false;
        // Ten terms add 14 units, and 150 or more add 154.
        Weigh(kFunctionWork + std::min(n, kHarmonicMaxTermWords));
        return Words(2);
      default:
        return false;
    }
  }

  bool Vector(uint32_t dwDepth) {
    if (dwDepth > kEffectExpressionMaxDepth) return false;
    const uint32_t d = dwDepth + 1;
    uint32_t dwOp, n;
    if (!Word(&dwOp)) return false;
    // Charged before the opcode is known to be valid; if it is not, the walk fails and the sum is
    // never reported.
    Weigh(kVectorWork);
    switch (dwOp) {
      case kEffectVectorCopy:
      case kEffectVectorNormalise:
        return Vector(d);
      case kEffectVectorConstant:
        return Link(16);
      case kEffectVectorContext:
        return Word();
      case kEffectVectorAdd:
      case kEffectVectorSubtract:
      case kEffectVectorCross:
      case kEffectVectorProject:
      case kEffectVectorReject:
      case kEffectVectorMultiply:
        return Vectors(2, d);
      case kEffectVectorWeightedSum:
      case kEffectVectorScaledSum: {
        if (!Word(&n)) return false;
        const bool bEvaluated = dwOp == kEffectVectorScaledSum;
        // A count of 0 still takes one pair. The two sums differ only in the weight, a raw word in
        // one and a scalar expression in the other.
        for (uint32_t i = 0; i < std::max(n, 1u); ++i) {
          if (!Vector(d) || (bEvaluated ? !Scalar(d) : !Word())) return false;
        }
        return true;
      }
      case kEffectVectorScale:
        return Vector(d) && Scalar(d);
      case kEffectVectorScaleImmediate:
        return Vector(d) && Word();
      case kEffectVectorTransform:
        // Covers the transform itself; the matrix operand adds its own charge when walked.
        Weigh(kMatrixWork);
        return Vector(d) && Matrix(d);
      case kEffectVectorProjectLine:
      case kEffectVectorProjectPlane:
        return Vectors(3, d);
      case kEffectVectorRotate:
        Weigh(kMatrixWork);
        return Vectors(2, d) && AnglePair(d);
      case kEffectVectorRotateAbout:
        Weigh(kMatrixWork);
        return Vectors(3, d) && AnglePair(d);
      case kEffectVectorCompose:
        return Scalars(3, d) && Word();
      case kEffectVectorSpherical:
        // && runs from left to right, so the operands are consumed in stream order: two angle
        // pairs, a scalar, then the raw word.
        return AnglePair(d) && AnglePair(d) && Scalar(d) && Word();
      case kEffectVectorCylindrical:
        return AnglePair(d) && Scalars(2, d) && Word();
      case kEffectVectorSwitch:
        return Switch(EEffectExpressionFamily::Vector, false, d);
      case kEffectVectorSwitchEvaluated:
        return Switch(EEffectExpressionFamily::Vector, true, d);
      case kEffectVectorStore:
        return Store(d) && Vector(d);
      case kEffectVectorSelfRedirect:
      case kEffectVectorRedirect:
        return Word() && Vector(d);
      case kEffectVectorShapeSample:
        Weigh(kShapeSampleWork);
        return Reference(d);
      default:
        // The registers and register rows take no operands.
        return dwOp >= kEffectVectorRegisterV0 && dwOp < kEffectVectorStore;
    }
  }

  bool Matrix(uint32_t dwDepth) {
    if (dwDepth > kEffectExpressionMaxDepth) return false;
    const uint32_t d = dwDepth + 1;
    uint32_t dwOp;
    if (!Word(&dwOp)) return false;
    // Every matrix operator reads or writes sixteen floats; products, inverses and
    // rotations multiply them.
    Weigh(dwOp == kEffectMatrixProduct || dwOp == kEffectMatrixInverse || dwOp == kEffectMatrixRotate ||
                  dwOp == kEffectMatrixRotation
              ? 2 * kMatrixWork
              : kMatrixWork);
    switch (dwOp) {
      case kEffectMatrixCopy:
      case kEffectMatrixInverse:
      case kEffectMatrixTranspose:
        return Matrix(d);
      case kEffectMatrixConstant:
        return Link(64);
      case kEffectMatrixContext:
        return Word();
      case kEffectMatrixIdentity:
      case kEffectMatrixRegisterM0:
      case kEffectMatrixRegisterM1:
        return true;
      case kEffectMatrixProduct:
        return Matrix(d) && Matrix(d);
      case kEffectMatrixScaleColumns:
      case kEffectMatrixTranslate:
        return Matrix(d) && Vector(d);
      case kEffectMatrixRotate:
        return Matrix(d) && Vector(d) && AnglePair(d);
      case kEffectMatrixScaling:
        return Vector(d);
      case kEffectMatrixRotation:
        return Vector(d) && AnglePair(d);
      case kEffectMatrixRows:
        return Vectors(4, d);
      case kEffectMatrixSwitch:
        return Switch(EEffectExpressionFamily::Matrix, false, d);
      case kEffectMatrixSwitchEvaluated:
        return Switch(EEffectExpressionFamily::Matrix, true, d);
      case kEffectMatrixStore:
        return Store(d) && Matrix(d);
      case kEffectMatrixSelfRedirect:
      case kEffectMatrixRedirect:
        return Word() && Matrix(d);
      default:
        if (dwOp >= kEffectMatrixReference && dwOp < kEffectMatrixEntryCount) {
          // The opcode itself names the reference, so no index word follows: 32 means operation 2.
          // It also stands at the level an index word would take, hence dwDepth and not d. Entries
          // 20 to 29 are refused as opcodes.
          return ReferenceBody(dwOp - kEffectMatrixReference, dwDepth);
        }
        return false;
    }
  }

  bool AnglePair(uint32_t dwDepth) {
    // An angle pair counts as a nesting level of its own, so its operands lie two levels below the
    // operator that holds it.
    if (dwDepth > kEffectExpressionMaxDepth) return false;
    const uint32_t d = dwDepth + 1;
    uint32_t j;
    if (!Word(&j)) return false;
    Weigh(kFunctionWork);
    switch (j) {
      case kEffectAnglePairImmediate:
        return Words(2);
      case kEffectAnglePairAngle:
        return Scalar(d);
      case kEffectAnglePairBetween:
      case kEffectAnglePairUnitBetween:
        return Vectors(2, d);
      default:
        return false;
    }
  }

  bool Store(uint32_t dwDepth) {
    if (dwDepth > kEffectExpressionMaxDepth) return false;
    uint32_t k;
    if (!Word(&k) || k >= kEffectStoreCount) return false;
    // Index 0 to 3 takes a vector and 4 or 5 a matrix; the test above has already refused 6 and
    // higher.
    return k < kEffectStoreFirstMatrix ? Vector(dwDepth + 1) : Matrix(dwDepth + 1);
  }

  bool Reference(uint32_t dwDepth) {
    if (dwDepth > kEffectExpressionMaxDepth) return false;
    uint32_t k;
    return Word(&k) && k < kEffectReferenceCount && ReferenceBody(k, dwDepth);
  }

  // The operands of reference operation k, whose index word has been read.
  bool ReferenceBody(uint32_t k, uint32_t dwDepth) {
    if (!Word()) return false;
    // Operations 0 and 1 end after their offset, while 2 and 3 go on with another reference. The
    // words 2, o, 3, o, 0, o form one chain three levels deep, and the depth limit ends longer
    // ones.
    return k < kEffectReferenceSelfRedirect || Reference(dwDepth + 1);
  }

  void Weigh(uint64_t n) { m_qwExtra += n; }

  const uint32_t* m_pStream;
  size_t m_nAt = 0;
  // Never below m_nAt; the remaining-word subtractions rely on this.
  size_t m_nLimit;
  intptr_t m_nStreamOffset;
  size_t m_nDataBytes;
  uint64_t m_qwExtra = 0;
};

}  // namespace

// Writes the outputs only on success, and either may be null. Words after the expression are no
// error: *pnWords tells the caller where it ended.
bool ValidateEffectExpression(const uint32_t* pStream, const uint8_t* pDataBegin, const uint8_t* pDataEnd,
                              EEffectExpressionFamily eFamily, size_t* pnWords, uint64_t* pqwWork) {
  if (!pStream || !pDataBegin || pDataEnd <= pDataBegin) return false;
  // Compared as integers, because ordering pointers that may not belong to one array is not
  // defined by the language.
  const auto uStream = reinterpret_cast<uintptr_t>(pStream);
  const auto uBegin = reinterpret_cast<uintptr_t>(pDataBegin);
  const auto uEnd = reinterpret_cast<uintptr_t>(pDataEnd);
  if (uStream < uBegin || uStream >= uEnd || uStream % 4 != 0) return false;
  // Bytes at the end that do not fill a word are left out: 39 bytes from the stream's start give 9
  // words.
  const size_t nWords = (uEnd - uStream) / 4;
  CExpressionWalker walker(pStream, nWords, static_cast<intptr_t>(uStream - uBegin), uEnd - uBegin);
  if (!walker.Expression(eFamily, 1)) return false;
  if (pnWords) *pnWords = walker.Position();
  // One unit for each word plus the extra charges. Adding sin of an immediate to another immediate
  // takes 6 words and 4 units for the sine, 10 in all.
  if (pqwWork) *pqwWork = walker.Position() + walker.Extra();
  return true;
}

}  // namespace zeb2
