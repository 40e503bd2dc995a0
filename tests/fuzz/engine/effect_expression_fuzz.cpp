// Effect expression streams through ValidateEffectExpression, the check every stream in
// effect data passes at load. The input is the effect data, its stream at offset 0; it
// is checked as each of the three families, and every stream accepted is evaluated in
// that family against a 512-byte context whose declared pointer fields lead to a 240-byte
// and a 400-byte object and whose self-relative fields lead into the data. The
// evaluator trusts what the check accepted: every read must stay inside the data, the
// context and the objects (AddressSanitizer), and no operator may loop without end.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "engine/effect/expression/effect_expression.h"
#include "engine/effect/expression/effect_expression_validator.h"
#include "engine/effect/math/effect_random.h"
#include "platform/memory.h"
#include "platform/ptr32.h"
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

// Touches every byte the sampler is given, then writes a point.
bool SampleFuzzShape(void* pElement, size_t nBytes, float* pOut) {
  const auto* p = static_cast<const uint8_t*>(pElement);
  uint32_t dwSum = 0;
  for (size_t i = 0; i < nBytes && i < 256; ++i) dwSum += p[i];
  pOut[0] = float(dwSum);
  pOut[1] = pOut[2] = 0.0f;
  pOut[3] = 1.0f;
  return true;
}

// Reads the floats a result's address names, as a caller combining operands would.
void Touch(const float* p, int n) {
  float fSum = 0.0f;
  for (int i = 0; i < n; ++i) fSum += p[i];
  volatile float fSink = fSum;
  (void)fSink;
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
  // Exactly the input's whole words, so a read past them is caught.
  std::unique_ptr<uint32_t[]> words(new uint32_t[nWords]);
  std::memcpy(words.get(), pData, 4 * nWords);
  const auto* pBegin = reinterpret_cast<const uint8_t*>(words.get());
  const uint8_t* pEnd = pBegin + 4 * nWords;

  // The self-relative fields at 16 and 20 lead to the data's start and middle.
  auto* pContextBytes = reinterpret_cast<uint8_t*>(g_pContext);
  for (const auto& [nField, nTarget] : {std::pair<size_t, size_t>{16, 0}, {20, 4 * (nWords / 2)}}) {
    const auto nDelta = static_cast<int64_t>(reinterpret_cast<uintptr_t>(pBegin + nTarget)) -
                        static_cast<int64_t>(reinterpret_cast<uintptr_t>(pContextBytes + nField));
    const auto nValue = static_cast<int32_t>(nDelta);
    std::memcpy(pContextBytes + nField, &nValue, 4);
  }
  const zeb2::S_EFFECT_EXPRESSION_CONTEXT context = {g_pContext, kContextSize, &kContextLayout, pBegin, pEnd};

  for (const auto eFamily : {zeb2::EEffectExpressionFamily::Scalar, zeb2::EEffectExpressionFamily::Vector,
                             zeb2::EEffectExpressionFamily::Matrix}) {
    size_t nUsed = 0;
    if (!zeb2::ValidateEffectExpression(words.get(), pBegin, pEnd, eFamily, &nUsed)) continue;
    fuzz::Require(nUsed >= 1 && nUsed <= nWords, "an accepted stream longer than its data");
    float afBuffer[16] = {};
    switch (eFamily) {
      case zeb2::EEffectExpressionFamily::Scalar:
        zeb2::EvalScalarExpression(words.get(), context);
        break;
      case zeb2::EEffectExpressionFamily::Vector:
        Touch(zeb2::EvalVectorExpression(words.get(), context, afBuffer), 4);
        break;
      case zeb2::EEffectExpressionFamily::Matrix:
        Touch(zeb2::EvalMatrixExpression(words.get(), context, afBuffer), 16);
        break;
    }
  }
  return 0;
}
