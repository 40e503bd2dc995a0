// The check an expression stream passes when its effect data are loaded; after it the
// evaluator (effect_expression.h) trusts the stream's opcodes, counts, lengths and links.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/expression/effect_expression_ops.h"

namespace zeb2 {

// Walks the stream at pStream as the evaluator would, every alternative of every switch
// included, without evaluating it. True when the stream is one well-formed expression of
// the family, all of it inside [pDataBegin, pDataEnd); then *pnWords (when given) is its
// length in words. Refused:
//   - a stream outside the data or off its 4-byte alignment, a word past the data's end;
//   - an opcode outside its family (scalar 0-47, vector 0-39, matrix 0-19 and 30-33), an
//     angle-pair index above 3, a store index above 5, a reference index above 3;
//   - scalar opcode 6 with more than 8 operands; opcodes 30, 31 (a signed count) and 46
//     with a count below 1;
//   - a block length (scalar 27-29, vector 22-23, matrix 13-14) or a case length that is
//     not exactly the words its content takes;
//   - an inline constant (vector and matrix opcode 1) whose 16 or 64 bytes are not all
//     inside the data, or off its 4-byte alignment;
//   - operators and sub-operations nested deeper than kEffectExpressionMaxDepth.
// Context offsets are not checked here: they are read against the context's size.
// *pqwWork (when given) is what one evaluation costs at most in terms (the unit of the
// work budget, engine/effect/object/effect_work_budget.h): a term for each word, and
// for the dearer operators more (a noise octave, a random draw under the effect lock, a
// function, a harmonic term, a vector's or a matrix's floats, a shape's sample); every
// alternative of a switch counted, as an evaluation reads at most the words it walks.
bool ValidateEffectExpression(const uint32_t* pStream, const uint8_t* pDataBegin, const uint8_t* pDataEnd,
                              EEffectExpressionFamily eFamily, size_t* pnWords = nullptr, uint64_t* pqwWork = nullptr);

}  // namespace zeb2
