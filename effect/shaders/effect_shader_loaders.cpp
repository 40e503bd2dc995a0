/*
 * Builds effect shaders from a library stream, one creator per class, with a dispatcher that picks
 * the creator by item number. Items 2 to 4 go through a helper that also rebuilds the constant
 * mapping, while item 1 has an engine creator of its own and the remaining items use CreateShader
 * directly. The dispatcher returns the common shader pointer and, for the classes derived from the
 * engine's effect shader, a second pointer to the effect interface.
 */
#include "effect/shaders/effect_shader_loaders.h"

#include "engine/shader/shader.h"

namespace Effect {

namespace {

// An effect shader class with the constant mapping its draws need.
template <class T>
T* LoadEffectShaderClass(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  // Creation can fail, so the mapping is rebuilt only on a shader that exists; a null result
  // passes through to the caller.
  T* pShader = zeb2::CreateShader<T>(pDevice, pStream);
  if (pShader != nullptr) pShader->RebuildConstantMapping();
  return pShader;
}

}  // namespace

zeb2::CZEB2EffectShader* LoadZEB2EffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateZEB2EffectShader(pDevice, pStream);
}

CSoftEffectShader* LoadSoftEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return LoadEffectShaderClass<CSoftEffectShader>(pDevice, pStream);
}

CFrameBufferEffectShader* LoadFrameBufferEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return LoadEffectShaderClass<CFrameBufferEffectShader>(pDevice, pStream);
}

CPTShimmerEffectShader* LoadPTShimmerEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return LoadEffectShaderClass<CPTShimmerEffectShader>(pDevice, pStream);
}

CBBHNoiseEffectShader* LoadBBHNoiseEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  // Billboard and post shaders skip the mapping rebuild that the helper above does for items 2 to
  // 4.
  return zeb2::CreateShader<CBBHNoiseEffectShader>(pDevice, pStream);
}

CBBShimmerEffectShader* LoadBBShimmerEffectShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CBBShimmerEffectShader>(pDevice, pStream);
}

CBBConcentrationEffectShader* LoadBBConcentrationEffectShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                              zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CBBConcentrationEffectShader>(pDevice, pStream);
}

CPostEffectHNoiseShader* LoadPostEffectHNoiseShader(zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CPostEffectHNoiseShader>(pDevice, pStream);
}

CPostEffectDepressionShader* LoadPostEffectDepressionShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                            zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CPostEffectDepressionShader>(pDevice, pStream);
}

CPostEffectColorFilterShader* LoadPostEffectColorFilterShader(zeb2::CDX9GraphicsDevice* pDevice,
                                                              zeb2::IInputStream* pStream) {
  return zeb2::CreateShader<CPostEffectColorFilterShader>(pDevice, pStream);
}

zeb2::CShader* LoadEffectShaderItem(uint32_t dwItem, zeb2::CDX9GraphicsDevice* pDevice, zeb2::IInputStream* pStream,
                                    zeb2::IEffectShader** ppEffectShader) {
  zeb2::IEffectShader* pFace = nullptr;
  zeb2::CShader* pShader = nullptr;
  // Converts one object to both of its base types. The conversions must start from the full class,
  // because the two base pointers may differ in address and neither can simply be cast to the
  // other. A null from a failed creator stays null in both.
  auto effect = [&](zeb2::CZEB2EffectShader* p) {
    pFace = p;
    pShader = p;
  };
  switch (dwItem) {
    case 1: effect(LoadZEB2EffectShader(pDevice, pStream)); break;
    case 2: effect(LoadSoftEffectShader(pDevice, pStream)); break;
    case 3: effect(LoadFrameBufferEffectShader(pDevice, pStream)); break;
    case 4: effect(LoadPTShimmerEffectShader(pDevice, pStream)); break;
    // From here on only pShader is set, so pFace stays null even when the shader was made.
    case 5: pShader = LoadBBHNoiseEffectShader(pDevice, pStream); break;
    case 6: pShader = LoadBBShimmerEffectShader(pDevice, pStream); break;
    case 7: pShader = LoadBBConcentrationEffectShader(pDevice, pStream); break;
    case 9: pShader = LoadPostEffectHNoiseShader(pDevice, pStream); break;
    case 10: pShader = LoadPostEffectDepressionShader(pDevice, pStream); break;
    case 11: pShader = LoadPostEffectColorFilterShader(pDevice, pStream); break;
    // Items 0, 8, 12 and anything above create nothing and leave the stream unread.
    default: break;
  }
  // Written on every path, failures included, so a caller never keeps a stale pointer. Callers
  // that don't need the interface may pass null.
  if (ppEffectShader != nullptr) *ppEffectShader = pFace;
  return pShader;
}

}  // namespace Effect
