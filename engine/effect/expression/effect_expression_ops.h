// The opcodes of effect expressions, by family, and the limits a well-formed stream
// keeps. The evaluator (effect_expression.h), the stream check
// (effect_expression_validator.h) and the tools' expression writer share these numbers.
//
// Operand notation in the comments: E a nested scalar expression, V, A, K, N, P nested
// vector expressions, M a nested matrix expression; [f] an immediate float, [n] a count,
// [k] and [j] index words, [o] a context offset, [l] a link offset (signed, in bytes from
// the word itself), [r] a raw word, [L] a block length in words.
#pragma once

#include <cstdint>

namespace zeb2 {

enum class EEffectExpressionFamily : uint32_t { Scalar = 0, Vector = 1, Matrix = 2 };

// Scalar opcodes: each yields one float.
enum EEffectScalarOp : uint32_t {
  kEffectScalarImmediate = 0,       // [f]
  kEffectScalarContext = 1,         // [o]
  kEffectScalarRandom = 2,          // [a] [b]: a + r b, r in [-1, 1]
  kEffectScalarNoise = 3,           // E [f] [n]: value-noise octave sum of f x
  kEffectScalarSignedNoise = 4,     // E [f] [n]: signed noise octave sum of f x
  kEffectScalarLet = 5,             // E1 E2: E2 against a block holding E1
  kEffectScalarLetMany = 6,         // [n] E1 .. En E: E against a block of n floats, n <= 8
  kEffectScalarNegate = 7,          // E
  kEffectScalarWrap = 8,            // E1 E2: x wrapped into [0, |E2|)
  kEffectScalarWrapImmediate = 9,   // E [f]: x wrapped into [0, f)
  kEffectScalarAdd = 10,            // E1 E2
  kEffectScalarAddImmediate = 11,   // E [f]
  kEffectScalarSubtract = 12,       // E1 E2
  kEffectScalarMultiply = 13,       // E1 E2
  kEffectScalarMultiplyImmediate = 14,  // E [f]
  kEffectScalarDivide = 15,         // E1 E2
  kEffectScalarSum = 16,            // [n] E1 .. En (0 counts as 1)
  kEffectScalarProduct = 17,        // [n] E1 .. En (0 counts as 1)
  kEffectScalarSquare = 18,         // E
  kEffectScalarCube = 19,           // E
  kEffectScalarPolynomial = 20,     // [n] E [c0] .. [c(n-1)] (0 counts as 1)
  kEffectScalarSqrt = 21,           // E
  kEffectScalarSin = 22,            // E
  kEffectScalarCos = 23,            // E
  kEffectScalarTan = 24,            // E
  kEffectScalarExp = 25,            // E
  kEffectScalarLog = 26,            // E
  kEffectScalarIfNotNegative = 27,  // E [L] block of one expression
  kEffectScalarSwitch = 28,         // E [n] [L] cases [t] [Li] Ei, default
  kEffectScalarSwitchEvaluated = 29,  // E [n] [L] cases T [Li] Ei, default
  kEffectScalarLinearTable = 30,    // E [n] (k0 y0) .. (kn yn): n + 1 points
  kEffectScalarCubicTable = 31,     // E [n] K0, n x (K, c0, c1, c2, c3), F
  kEffectScalarContextRatio3 = 32,  // [o1] [o2] [o3]
  kEffectScalarContextRatio5 = 33,  // [o1] .. [o5]
  kEffectScalarContextRatio7 = 34,  // [o1] .. [o7]
  kEffectScalarMax = 35,            // E1 E2
  kEffectScalarMaxImmediate = 36,   // E [f]
  kEffectScalarMin = 37,            // E1 E2
  kEffectScalarMinImmediate = 38,   // E [f]
  kEffectScalarLength = 39,         // V
  kEffectScalarLengthSquared = 40,  // V
  kEffectScalarDot = 41,            // V1 V2
  kEffectScalarDistance = 42,       // V1 V2
  kEffectScalarDistanceSquared = 43,  // V1 V2
  kEffectScalarStore = 44,          // [k] S E
  kEffectScalarSelfRedirect = 45,   // [o] E
  kEffectScalarHarmonic = 46,       // E [a] [n] [b] [c]
  kEffectScalarRedirect = 47,       // [o] E
};
constexpr uint32_t kEffectScalarOpCount = 48;

// Vector opcodes: each yields four floats, as the address of its result.
enum EEffectVectorOp : uint32_t {
  kEffectVectorCopy = 0,            // V
  kEffectVectorConstant = 1,        // [l]
  kEffectVectorContext = 2,         // [o]
  kEffectVectorNormalise = 3,       // V
  kEffectVectorAdd = 4,             // V1 V2
  kEffectVectorSubtract = 5,        // V1 V2
  kEffectVectorWeightedSum = 6,     // [n] V1 [w1] .. Vn [wn] (0 counts as 1)
  kEffectVectorScaledSum = 7,       // [n] V1 E1 .. Vn En (0 counts as 1)
  kEffectVectorScale = 8,           // V E
  kEffectVectorScaleImmediate = 9,  // V [f]
  kEffectVectorCross = 10,          // V1 V2
  kEffectVectorTransform = 11,      // V M
  kEffectVectorProject = 12,        // A K
  kEffectVectorProjectLine = 13,    // A K P
  kEffectVectorReject = 14,         // A N
  kEffectVectorProjectPlane = 15,   // A N P
  kEffectVectorMultiply = 16,       // V1 V2
  kEffectVectorRotate = 17,         // A K [j] ..
  kEffectVectorRotateAbout = 18,    // A K P [j] ..
  kEffectVectorCompose = 19,        // E1 E2 E3 [r]
  kEffectVectorSpherical = 20,      // [j1] .. [j2] .. E [r]
  kEffectVectorCylindrical = 21,    // [j] .. E1 E2 [r]
  kEffectVectorSwitch = 22,         // E [n] [L] block
  kEffectVectorSwitchEvaluated = 23,  // E [n] [L] block
  kEffectVectorRegisterV0 = 24,     // 24 to 27: V0 to V3
  kEffectVectorRowM0 = 28,          // 28 to 31: rows 0 to 3 of M0
  kEffectVectorRowM1 = 32,          // 32 to 35: rows 0 to 3 of M1
  kEffectVectorStore = 36,          // [k] S V
  kEffectVectorSelfRedirect = 37,   // [o] V
  kEffectVectorShapeSample = 38,    // [k] .. (a reference operation)
  kEffectVectorRedirect = 39,       // [o] V
};
constexpr uint32_t kEffectVectorOpCount = 40;

// The third table: matrix opcodes 0 to 19 and 30 to 33; entries 20 to 29 are the
// angle-pair and store operations, reached only through index words.
enum EEffectMatrixOp : uint32_t {
  kEffectMatrixCopy = 0,            // M
  kEffectMatrixConstant = 1,        // [l]
  kEffectMatrixContext = 2,         // [o]
  kEffectMatrixIdentity = 3,        // none
  kEffectMatrixProduct = 4,         // M1 M2: M1 acts first
  kEffectMatrixScaleColumns = 5,    // M V
  kEffectMatrixRotate = 6,          // M K [j] ..
  kEffectMatrixTranslate = 7,       // M V
  kEffectMatrixScaling = 8,         // V
  kEffectMatrixRotation = 9,        // K [j] ..
  kEffectMatrixInverse = 10,        // M
  kEffectMatrixTranspose = 11,      // M
  kEffectMatrixRows = 12,           // V V V V
  kEffectMatrixSwitch = 13,         // E [n] [L] block
  kEffectMatrixSwitchEvaluated = 14,  // E [n] [L] block
  kEffectMatrixRegisterM0 = 15,     // none
  kEffectMatrixRegisterM1 = 16,     // none
  kEffectMatrixStore = 17,          // [k] S M
  kEffectMatrixSelfRedirect = 18,   // [o] M
  kEffectMatrixRedirect = 19,       // [o] M
  kEffectMatrixReference = 30,      // 30 to 33: reference operations 0 to 3
};
constexpr uint32_t kEffectMatrixEntryCount = 34;
constexpr uint32_t kEffectMatrixOpLast = 19;

// Sub-operations, reached by an index word: entry 20 + j, 24 + k, 30 + k of the third
// table.
constexpr uint32_t kEffectAnglePairEntry = 20;
constexpr uint32_t kEffectStoreEntry = 24;
constexpr uint32_t kEffectReferenceEntry = 30;

constexpr uint32_t kEffectAnglePairImmediate = 0;    // [c] [s]
constexpr uint32_t kEffectAnglePairAngle = 1;        // E (radians)
constexpr uint32_t kEffectAnglePairBetween = 2;      // A B: the angle between two vectors
constexpr uint32_t kEffectAnglePairUnitBetween = 3;  // A B, taken as unit vectors
constexpr uint32_t kEffectAnglePairCount = 4;

// Store k fills V0 to V3 (k = 0 to 3, a vector expression follows) or M0, M1 (k = 4,
// 5, a matrix expression follows).
constexpr uint32_t kEffectStoreCount = 6;
constexpr uint32_t kEffectStoreFirstMatrix = 4;

constexpr uint32_t kEffectReferenceStored = 0;        // [o]: the address held in a context field
constexpr uint32_t kEffectReferenceField = 1;         // [o]: the address of a context field
constexpr uint32_t kEffectReferenceSelfRedirect = 2;  // [o] [k] ..: reference k in the redirected block
constexpr uint32_t kEffectReferenceRedirect = 3;      // [o] [k] ..: the same after an absolute redirect
constexpr uint32_t kEffectReferenceCount = 4;

// Limits of a well-formed stream.
constexpr uint32_t kEffectExpressionMaxDepth = 32;  // operators and sub-operations nested
constexpr uint32_t kEffectLetManyMax = 8;           // operands of scalar opcode 6
// A stream takes as many words as the data hold from its start: an evaluation reads
// each word at most once, so its work grows with the stream's own bytes as reading them
// does; the places that run one stream for each particle or spawn keep their counts, and
// take what it costs (ValidateEffectExpression's work) from the effect's work budget
// (engine/effect/object/effect_work_budget.h).

// An expression block: three words the interpreter does not read, then the stream.
constexpr uint32_t kEffectExpressionBlockHeadBytes = 12;

}  // namespace zeb2
