// Effect expression streams through ValidateEffectExpression, the check every stream in
// effect data passes at load. The input is the effect data, its stream at offset 0; it
// is checked as each of the three families, and every stream accepted is evaluated in
// that family against a 512-byte context whose declared pointer fields lead to a 240-byte
// and a 400-byte object and whose self-relative fields lead into the data. Shape samples
// go to the shape family's own sampler, as in the game. The evaluator trusts what the
// check accepted: every read must stay inside the data, the context and the objects
// (AddressSanitizer), no operator may loop without end, and an evaluation writes nothing
// but its buffers and registers: the data, the context and the objects keep every byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/effect/element/effect_shape.h"
#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/expression/effect_expression_validator.h"
#include "engine/effect/math/effect_random.h"
#include "platform/memory.h"
#include "platform/ptr32.h"
#include "tests/fuzz/engine/effect_expression_seed.h"
#include "tests/fuzz/support/fuzz_support.h"

namespace {

constexpr uint32_t kContextSize = 512;
constexpr uint32_t kFrameSize = 240;
constexpr uint32_t kEmitterSize = 400;
constexpr size_t kFrameBlockSize = 4096;

const zeb2::S_EFFECT_CONTEXT_LAYOUT kFrameLayout = {kFrameSize, nullptr, 0};
const zeb2::S_EFFECT_CONTEXT_LAYOUT kEmitterLayout = {kEmitterSize, nullptr, 0};
const zeb2::S_EFFECT_CONTEXT_FIELD kContextFields[] = {
    {0, zeb2::EEffectContextLink::Ptr32, &kFrameLayout},
    {8, zeb2::EEffectContextLink::Pointer, &kEmitterLayout},
};
const zeb2::S_EFFECT_CONTEXT_LAYOUT kContextLayout = {kContextSize, kContextFields, 2};

float* g_pContext = nullptr;
float* g_pEmitter = nullptr;
float* g_pFrame = nullptr;

// Reads the floats a result's address names, as a caller combining operands would.
void Touch(const float* p, int n) {
  float fSum = 0.0f;
  for (int i = 0; i < n; ++i) fSum += p[i];
  volatile float fSink = fSum;
  (void)fSink;
}

// The shape family's sampler, after a touch of every byte it is given (up to 256), so a
// reference that names more bytes than its block holds is caught.
bool SampleFuzzShape(const void* pElement, size_t nBytes, float* pOut) {
  const auto* p = static_cast<const uint8_t*>(pElement);
  uint32_t dwSum = 0;
  for (size_t i = 0; i < nBytes && i < 256; ++i) dwSum += p[i];
  volatile uint32_t dwSink = dwSum;
  (void)dwSink;
  return zeb2::EffectShapeSampleElement(pElement, nBytes, pOut);
}

// The bytes of the context and the two objects it leads to.
std::vector<uint8_t> Objects(const uint8_t* pContext) {
  std::vector<uint8_t> bytes(pContext, pContext + kContextSize);
  for (const float* p : {g_pEmitter, g_pFrame}) {
    const auto* pBytes = reinterpret_cast<const uint8_t*>(p);
    bytes.insert(bytes.end(), pBytes, pBytes + (p == g_pEmitter ? kEmitterSize : kFrameSize));
  }
  return bytes;
}

void FillFloats(float* p, uint32_t n, float fScale) {
  for (uint32_t i = 0; i < n; ++i) p[i] = float(i) * fScale - 3.0f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zeb2::EffectInitScalarTable();
  zeb2::SetEffectExpressionShapeSampler(SampleFuzzShape);
  g_pContext = new float[kContextSize / 4];
  g_pEmitter = new float[kEmitterSize / 4];
  FillFloats(g_pContext, kContextSize / 4, 0.25f);
  FillFloats(g_pEmitter, kEmitterSize / 4, 0.5f);
  // The frame ends where its reservation block's pages end.
  auto* pBlock = static_cast<uint8_t*>(plat::GlobalAlloc(plat::GMEM_FIXED, kFrameBlockSize));
  fuzz::Require(pBlock != nullptr, "no reservation block for the frame");
  g_pFrame = reinterpret_cast<float*>(pBlock + kFrameBlockSize - kFrameSize);
  FillFloats(g_pFrame, kFrameSize / 4, 0.125f);
  const plat::Ptr32<float> frame(g_pFrame);
  std::memcpy(g_pContext, &frame, 4);
  std::memcpy(reinterpret_cast<uint8_t*>(g_pContext) + 8, &g_pEmitter, sizeof g_pEmitter);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  const size_t nWords = nSize / 4;
  if (nWords == 0 || nWords > (1u << 16)) return 0;
  // Exactly the input's whole words behind the context's copy, whose self-relative
  // fields at 16 and 20 lead to the data's start and middle.
  fuzz::CExpressionBlocks blocks(g_pContext, kContextSize, pData, nWords);
  const uint32_t* pWords = blocks.Words();
  const uint8_t* pBegin = blocks.Begin();
  const uint8_t* pEnd = blocks.End();
  const zeb2::S_EFFECT_EXPRESSION_CONTEXT context = blocks.Evaluation(&kContextLayout);
  // What the evaluations must leave as it is.
  const std::vector<uint8_t> data(pBegin, pEnd);
  const std::vector<uint8_t> objects = Objects(blocks.Context());

  for (const auto eFamily : {zeb2::EEffectExpressionFamily::Scalar, zeb2::EEffectExpressionFamily::Vector,
                             zeb2::EEffectExpressionFamily::Matrix}) {
    size_t nUsed = 0;
    if (!zeb2::ValidateEffectExpression(pWords, pBegin, pEnd, eFamily, &nUsed)) continue;
    fuzz::Require(nUsed >= 1 && nUsed <= nWords, "an accepted stream longer than its data");
    float afBuffer[16] = {};
    switch (eFamily) {
      case zeb2::EEffectExpressionFamily::Scalar:
        zeb2::EvalScalarExpression(pWords, context);
        break;
      case zeb2::EEffectExpressionFamily::Vector:
        Touch(zeb2::EvalVectorExpression(pWords, context, afBuffer), 4);
        break;
      case zeb2::EEffectExpressionFamily::Matrix:
        Touch(zeb2::EvalMatrixExpression(pWords, context, afBuffer), 16);
        break;
    }
    fuzz::Require(std::equal(data.begin(), data.end(), pBegin), "an evaluation wrote into the effect data");
    fuzz::Require(Objects(blocks.Context()) == objects, "an evaluation wrote into its context or an object");
  }
  return 0;
}
