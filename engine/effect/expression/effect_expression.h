// Effect expressions: small programs of 32-bit words laid in place inside effect data,
// evaluated where they lie by recursive descent. A stream is one top expression: an
// opcode word and its operands (words and nested expressions), no terminator. Scalar
// expressions yield a float; vector and matrix expressions get a buffer of 4 or 16
// floats from their caller and return the address of their result, which is either
// that buffer or data that already exists (an inline constant, a context field, a
// register) handed on without copying. A caller outside the interpreter reads its
// buffer and never follows the returned address, so a stream meant for it starts with
// an operator that writes its buffer (vector or matrix opcode 0 turns a reference into
// a written value).
//
// Streams are checked once, when their data are loaded (ValidateEffectExpression); the
// evaluator trusts their counts, block lengths and links, and an evaluation writes
// nothing but its buffers and the registers, so the words stay as checked. What it does
// check is what depends on the context at run time: a read past the context's size
// gives 0 (zeros for a vector or matrix), a redirect that leads nowhere safe reads as
// an empty block. Opcodes and sub-operation indexes are bounded too, as a last guard
// for the tables of function pointers: one outside its table reads as 0 (zeros, an
// angle of 0, no store, a reference that finds nothing) after its own word.
//
// Context blocks. Every evaluation reads its context operands from one block, whose
// byte size comes with it (the owners pass theirs: the particle size, the 400-byte
// emitter record, the spawn-link record, the 4-byte falloff block). Redirects move to
// another block:
//   - self-relative: the block at the field's own address plus the field's signed
//     value. It must land inside the effect data the context names; its size is what
//     is left of the data from there.
//   - absolute: the block the field refers to. Only fields that the context's layout
//     declares are followed (a Ptr32 through the checked decode, or a full pointer that
//     the engine itself wrote), and the new block has the size and the layout of the
//     object kind declared there (a link frame 240, an emitter record 400). Any other
//     field reads as an empty block.
//
// Registers V0 to V3, M0 and M1 belong to the calling thread: zero when it starts,
// written only by the store operations, never cleared between evaluations.
//
// Evaluation allocates nothing and takes no lock, except scalar opcode 2, whose random
// draw takes the shared effect lock. Streams that use noise (scalar opcodes 3 and 4)
// need EffectInitScalarTable to have run; their owners call it at reset.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/effect/expression/effect_expression_ops.h"

namespace zeb2 {

// --- context blocks ---------------------------------------------------------------------

struct S_EFFECT_CONTEXT_LAYOUT;
struct S_EFFECT_WRITE_GATE;

// How a pointer field of a context block holds its reference.
enum class EEffectContextLink : uint32_t {
  Ptr32 = 0,    // a 4-byte plat::Ptr32 slot, decoded through the checked decode
  Pointer = 1,  // an 8-byte pointer that only the engine writes (cleared at load)
};

// One pointer field that absolute redirects and reference operations may follow.
struct S_EFFECT_CONTEXT_FIELD {
  uint32_t dwOffset;                       // byte offset of the field in its block
  EEffectContextLink eLink;
  const S_EFFECT_CONTEXT_LAYOUT* pTarget;  // the object kind it refers to
};

// An object kind as a context block: its size and its pointer fields.
struct S_EFFECT_CONTEXT_LAYOUT {
  uint32_t dwSize;
  const S_EFFECT_CONTEXT_FIELD* pFields;
  uint32_t dwFieldCount;
};

struct S_EFFECT_EXPRESSION_CONTEXT {
  const void* pBlock = nullptr;                     // the context block (4-byte aligned)
  uint32_t dwSize = 0;                              // its byte size
  const S_EFFECT_CONTEXT_LAYOUT* pLayout = nullptr; // its pointer fields; null: none
  const uint8_t* pDataBegin = nullptr;              // the effect data that self-relative
  const uint8_t* pDataEnd = nullptr;                // redirects may land in
  // The gate of the image a track applied with this context may write into through the
  // fields it follows (element/effect_write_gate.h); null: none, such writes are dropped.
  // The evaluation itself never writes the data.
  const S_EFFECT_WRITE_GATE* pWriteGate = nullptr;
};

// --- evaluation -------------------------------------------------------------------------

// The scalar stream at pWords (4-byte aligned) against the context.
float EvalScalarExpression(const uint32_t* pWords, const S_EFFECT_EXPRESSION_CONTEXT& context);
// The vector stream: pBuffer (4 floats) is the top operator's output buffer; returns the
// address of its result (the caller reads pBuffer).
const float* EvalVectorExpression(const uint32_t* pWords, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                  float* pBuffer);
// The matrix stream, with a buffer of 16 floats (row-major, translation in 12 to 14).
const float* EvalMatrixExpression(const uint32_t* pWords, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                  float* pBuffer);

// --- registers --------------------------------------------------------------------------

struct S_EFFECT_EXPRESSION_REGISTERS {
  float afVector[4][4];   // V0 to V3
  float afMatrix[2][16];  // M0, M1
};
// The calling thread's registers.
S_EFFECT_EXPRESSION_REGISTERS* GetEffectExpressionRegisters();

// --- operator tables --------------------------------------------------------------------

// The shared cursor: the next unread word. Every operator moves it past exactly the
// words it consumes, nested expressions included.
using EffectExpressionCursor = const uint32_t*;

// Protocols, all called with the cursor past the opcode (or index) word.
using EffectScalarOperator = float (*)(EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context);
using EffectVectorOperator = const float* (*)(EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                        float* pBuffer);
using EffectMatrixOperator = const float* (*)(EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                        float* pBuffer);
// Writes the cosine and the sine of one angle.
using EffectAnglePairOperation = void (*)(EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context,
                                   float* pfCosine, float* pfSine);
// Evaluates the expression that follows into its register.
using EffectStoreOperation = void (*)(EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context);

// What a reference operation finds: an address and the bytes readable from it (0 when
// it found nothing), with the layout of the object there when it is a declared one.
struct S_EFFECT_BLOCK_REFERENCE {
  const uint8_t* pAddress;
  uint32_t dwSize;
  const S_EFFECT_CONTEXT_LAYOUT* pLayout;
};
using EffectReferenceOperation = S_EFFECT_BLOCK_REFERENCE (*)(EffectExpressionCursor& rCursor,
                                                       const S_EFFECT_EXPRESSION_CONTEXT& context);

// An entry of the third table: a matrix operator (0 to 19, 30 to 33), an angle-pair
// operation (20 to 23), a store (24 to 29); entries 30 to 33 are also the reference
// operations. Members that do not apply are null.
struct S_EFFECT_MATRIX_ENTRY {
  EffectMatrixOperator pMatrix;
  EffectAnglePairOperation pAnglePair;
  EffectStoreOperation pStore;
  EffectReferenceOperation pReference;
};

struct S_EFFECT_EXPRESSION_OP_TABLE {
  const EffectScalarOperator* pScalar;         // kEffectScalarOpCount entries
  const EffectVectorOperator* pVector;         // kEffectVectorOpCount entries
  const S_EFFECT_MATRIX_ENTRY* pMatrix;   // kEffectMatrixEntryCount entries
};
extern const S_EFFECT_EXPRESSION_OP_TABLE EffectExpressionOpTable;

// The sub-operations by index; an index outside its table does what the evaluator's
// does (above).
void EffectAnglePair(uint32_t dwIndex, EffectExpressionCursor& rCursor, const S_EFFECT_EXPRESSION_CONTEXT& context,
                     float* pfCosine, float* pfSine);
void EffectStoreRegister(uint32_t dwIndex, EffectExpressionCursor& rCursor,
                         const S_EFFECT_EXPRESSION_CONTEXT& context);
S_EFFECT_BLOCK_REFERENCE EffectReferenceOp(uint32_t dwIndex, EffectExpressionCursor& rCursor,
                                           const S_EFFECT_EXPRESSION_CONTEXT& context);

// --- shapes ------------------------------------------------------------------------------

// Vector opcode 38 samples a shape element that a reference operation finds: the shape
// family registers its sampler at start-up. It writes one random point of the shape at
// pElement (nBytes readable from there) into pOut (4 floats); false when the bytes are
// no shape it can sample. Without a sampler, or when it refuses, the point is zeros.
// The sampler only reads: a reference may find any checked data, streams included.
using EffectExpressionShapeSampler = bool (*)(const void* pElement, size_t nBytes, float* pOut);
void SetEffectExpressionShapeSampler(EffectExpressionShapeSampler pSampler);

}  // namespace zeb2
