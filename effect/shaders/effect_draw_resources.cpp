/*
 * Defines the quad vertex layout and the guarded lookups through which managers reach the hub's
 * shaders and textures.
 */
#include "effect/shaders/effect_draw_resources.h"

#include "engine/render/dx9_device_resources.h"
#include "engine/scene/material_shader_table.h"

namespace Effect {

// Offsets follow S_EFFECT_QUAD_VERTEX: position takes bytes 0 to 15, colour 16 to 19 and texture
// coordinates 20 to 27, making 28 in all.
const zeb2::S_DX9_VERTEX_ELEMENT kEffectQuadElements[kEffectQuadElementCount] = {
    {0, 0, 3, 0, plat::D3DDECLUSAGE_POSITION, 0},
    {0, 16, 14, 0, plat::D3DDECLUSAGE_COLOR, 0},
    {0, 20, 1, 0, plat::D3DDECLUSAGE_TEXCOORD, 0},
};

zeb2::CShader* S_EFFECT_DRAW_RESOURCES::GetShader(uint32_t k) const {
  if (pShaderTable == nullptr || k >= kEffectShaderItemCount) return nullptr;
  return pShaderTable->GetShader(adwShaderSlot[k]);
}

const zeb2::S_DX9_GD_TEX_CTX* S_EFFECT_DRAW_RESOURCES::GetEffectTexture(uint32_t i) const {
  return pEffectTextures != nullptr ? pEffectTextures->GetEntry(i) : nullptr;
}

}  // namespace Effect
