// The effect renderer of an effect system: the device objects every display list draws
// with (the 1 x 1 white texture, the two vertex declarations of the effect vertex, the
// five blend modes, the fixed-function effect shader), the build of a slot from a
// registration chain, and the drawing of a built slot through an effect shader.
//
// Blend modes by blend index: 0 alpha blending, 1 additive with source alpha,
// 2 additive, 3 reverse-subtract with source alpha, 4 reverse-subtract.
// Declarations: 0 the fixed-function one (position as three floats, a blend weight,
// two colours, texture coordinates), 1 the programmable one (position as four floats).
#pragma once

#include <cstdint>

#include "engine/effect/render/effect_fixed_func_shader.h"
#include "engine/effect/render/effect_primitive.h"
#include "engine/effect/render/effect_shader_interface.h"
#include "engine/effect/render/effect_vertex_builder.h"

namespace zeb2 {

class CDX9GraphicsDevice;
class CDX9Texture;
class CDX9VertexDeclaration;
struct S_DX9_GD_TEX_CTX;

class CDX9EffectRenderer {
 public:
  static constexpr uint32_t kBlendModeCount = 5;
  static constexpr uint32_t kBlendModes[kBlendModeCount] = {0x14510400u, 0x4110400u, 0x4104100u, 0x4110422u,
                                                            0x4104122u};
  static constexpr uint32_t kFixedFunctionDeclaration = 0;
  static constexpr uint32_t kProgrammableDeclaration = 1;

  CDX9EffectRenderer() = default;
  ~CDX9EffectRenderer();
  CDX9EffectRenderer(const CDX9EffectRenderer&) = delete;
  CDX9EffectRenderer& operator=(const CDX9EffectRenderer&) = delete;

  // Keeps a reference to the device, makes the white texture (one level, filled with
  // 255 bytes) and the two declarations. False when any of them cannot be made (what
  // was made is let go).
  bool Setup(CDX9GraphicsDevice* pDevice);
  // Lets go of the device objects; Setup may run again.
  void Release();

  // Fills a slot from a registration chain through the list's own builder.
  void Build(CEffectVertexBuilder* pBuilder, const S_EFFECT_REGISTRATION* pChain, S_EFFECT_DISPLAY_SLOT* pSlot,
             uint32_t dwMaxRecords) const;

  // Draws a built slot: through pShader with the programmable declaration, or through
  // the fixed-function shader without one. Alpha blending and alpha test (greater than
  // 1) on, depth writes and culling off while it draws; the cull, depth-write, alpha
  // and blend states are as before afterwards. Returns the shader's PrepareFrame answer;
  // false without a device, a slot or its vertex stream.
  bool DrawSlot(S_EFFECT_DISPLAY_SLOT* pSlot, IEffectShader* pShader, const S_SCENE_LIGHT_SET* pLights,
                uint32_t dwExtra);

  // --- what the effect shaders draw with ---
  CDX9GraphicsDevice* GetDevice() const { return m_pDevice; }
  const S_DX9_GD_TEX_CTX* GetWhiteTexture() const;
  CDX9VertexDeclaration* GetDeclaration(uint32_t uIndex) const { return uIndex < 2 ? m_apDeclarations[uIndex] : nullptr; }
  // The blend mode of a blend index; an index past the five gives mode 0.
  static uint32_t GetBlendMode(uint32_t dwBlend) { return dwBlend < kBlendModeCount ? kBlendModes[dwBlend] : kBlendModes[0]; }
  CDX9FixedFuncEffectShader* GetFixedFunctionShader() { return &m_FixedFunction; }
  // Entry (texture index + dwOffset) of the record's texture set; the white texture when
  // the record has no set or the index lies outside it.
  const S_DX9_GD_TEX_CTX* GetRecordTexture(const S_EFFECT_DRAW_RECORD& record, uint32_t dwOffset = 0) const;
  // The record's vertices with its device primitive type.
  void DrawRecord(const S_EFFECT_DRAW_RECORD& record) const;
  // The record through its stencil mode (bits 6-7): 0 plainly; 1 with stencil testing
  // (not-equal against the reference, replacing on pass), after which the reference
  // moves to the next non-zero value within the mask; 2 and 3 every four-vertex quad
  // twice, first with the depth test failing and stencil operations (replace, zero,
  // zero), then with the depth function back and (zero, zero, zero). Returns the
  // reference for the next record.
  uint32_t DrawStencilRecord(const S_EFFECT_DRAW_RECORD& record, uint32_t dwReference, uint32_t dwMask) const;
  // The next stencil reference after dwReference within the mask; 0 is skipped.
  static uint32_t NextStencilReference(uint32_t dwReference, uint32_t dwMask);
  // Stencil testing off, flushing the device's 2D batch first.
  void EndStencil() const;

 private:
  CDX9GraphicsDevice* m_pDevice = nullptr;  // one reference
  CDX9Texture* m_pWhite = nullptr;
  CDX9VertexDeclaration* m_apDeclarations[2] = {};
  CDX9FixedFuncEffectShader m_FixedFunction;
};

}  // namespace zeb2
