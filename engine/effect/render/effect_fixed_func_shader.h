// The effect shader of display lists that have none of their own: draws a slot without
// programs, combining vertex colour and texture in the texture stages, with the
// device's fog in place of the programmable depth fade. It understands render kinds 0
// to 4; other kinds draw nothing.
//
//   kind  stage 0 colour                         stage 0 alpha            stage 1         texture stage  fog colour
//   0     MODULATE (TEXTURE, CURRENT)            MODULATE (TEXTURE, CURRENT)  disabled     0              the frame's
//   1     ADD (SPECULAR, CURRENT)                SELECTARG2 (SPECULAR, CURRENT)  MODULATE (TEXTURE, CURRENT), coords 0; stage 2 off  1  the frame's
//   2     LERP (CURRENT, TFACTOR, TEXTURE)       MODULATE (TEXTURE, CURRENT)  disabled     0              the frame's
//   3     as 0                                   as 0                     disabled        0              black
//   4     as 2                                   as 2                     disabled        0              black
//
// The renderer owns it: AddRef and Release do nothing and answer 0.
#pragma once

#include <cstdint>

#include "engine/effect/render/effect_shader_interface.h"

namespace zeb2 {

class CDX9FixedFuncEffectShader final : public IEffectShader {
 public:
  // Largest render kind it draws.
  static constexpr uint32_t kLastRenderKind = 4;

  CDX9FixedFuncEffectShader() = default;
  ~CDX9FixedFuncEffectShader() override = default;

  // Unbinds the programs; stencil mask and its first reference (the mask's lowest bit);
  // lighting and vertex blending off, texture factor white; the camera's view and
  // projection with an identity world; the fog of the block (colour bytes, and a
  // density of 2.9957323 / (end - start), or the float maximum for an empty range);
  // the renderer's fixed-function declaration. True.
  bool PrepareFrame(CDX9EffectRenderer* pRenderer, const S_CAMERA* pCamera, const S_EFFECT_FOG_BLOCK* pFog,
                    const S_SCENE_LIGHT_SET* pLights, uint32_t dwExtra, uint32_t dwStencilMask) override;
  // The renderer's programmable declaration back, fog off.
  void EndFrame(CDX9EffectRenderer* pRenderer) override;
  // Texture stages, fog colour and draw routine of the render kind.
  void Begin(CDX9EffectRenderer* pRenderer, uint32_t dwRenderKind) override;
  // Stencil testing off when the frame drew with a stencil mask.
  void End(CDX9EffectRenderer* pRenderer) override;
  int32_t AddRef() override { return 0; }
  int32_t Release() override { return 0; }

  uint32_t GetTextureStage() const { return m_dwTextureStage; }
  uint32_t GetFogColor() const { return m_dwFogColor; }
  uint32_t GetStencilMask() const { return m_dwStencilMask; }
  uint32_t GetStencilReference() const { return m_dwStencilReference; }

 private:
  static void DrawPlain(IEffectShader* pShader, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record);
  static void DrawStencil(IEffectShader* pShader, CDX9EffectRenderer* pRenderer, const S_EFFECT_DRAW_RECORD& record);

  uint32_t m_dwTextureStage = 0;
  uint32_t m_dwFogColor = 0;
  uint32_t m_dwStencilMask = 0;
  uint32_t m_dwStencilReference = 0;
};

}  // namespace zeb2
