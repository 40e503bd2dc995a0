// What the effect hub lends the managers that draw without effect data (billboards,
// custom particles, the game's post effects): the battle's material shader table with
// the hub's thirteen effect shader slots, the first effect texture set, the hub heap and
// the hub's cloth-model draw pass.
// The hub fills one at the battle's set-up; the managers keep a copy, since the slots
// stay fixed until the battle ends.
#pragma once

#include <cstdint>

#include "engine/system/dx9_system.h"

namespace zeb2 {
class CDX9TexContext;
class CMaterialShaderTable;
class CShader;
class IMemoryAllocator;
struct S_DX9_GD_TEX_CTX;
struct S_DX9_VERTEX_ELEMENT;
}  // namespace zeb2

namespace Effect {

class CWBDrawManager;

// The effect shader items of the hub's pack, and the slot value that names none.
inline constexpr uint32_t kEffectShaderItemCount = 13;
inline constexpr uint32_t kEffectShaderSlotEmpty = 64;

// Items the managers draw with.
inline constexpr uint32_t kShaderItemBBHNoise = 5;
inline constexpr uint32_t kShaderItemBBShimmer = 6;
inline constexpr uint32_t kShaderItemBBConcentration = 7;
inline constexpr uint32_t kShaderItemPostHNoise = 9;
inline constexpr uint32_t kShaderItemPostDepression = 10;
inline constexpr uint32_t kShaderItemPostColorFilter = 11;
inline constexpr uint32_t kShaderItemCustomParticle = 12;

// The vertex of the managers' quads: position (x, y, z, w), packed colour in the
// device's layout, texture u and v.
struct S_EFFECT_QUAD_VERTEX {
  float afPosition[4];
  uint32_t dwColour;
  float afUV[2];
};
static_assert(sizeof(S_EFFECT_QUAD_VERTEX) == 28);
// Its declaration: four floats of position, the colour, two floats of texture.
inline constexpr uint32_t kEffectQuadElementCount = 3;
extern const zeb2::S_DX9_VERTEX_ELEMENT kEffectQuadElements[kEffectQuadElementCount];

// Device codes the managers draw with.
inline constexpr uint32_t kEffectUsageStatic = 0;
inline constexpr uint32_t kEffectUsageDynamic = 1;
inline constexpr uint32_t kEffectIndexFormat32 = 2;
inline constexpr uint32_t kEffectPrimTriangleList = 3;
inline constexpr uint32_t kEffectPrimTriangleStrip = 4;
inline constexpr uint32_t kEffectCullNone = 1;
inline constexpr uint32_t kEffectCompareLessEqual = 3;
inline constexpr uint32_t kEffectAlphaCompare = 4;

// Drops a counted reference and clears the pointer.
template <class T>
void DropEffectResource(T** pp) {
  if (*pp != nullptr) zeb2::CDX9System::ReleaseResource(*pp);
  *pp = nullptr;
}

struct S_EFFECT_DRAW_RESOURCES {
  zeb2::CMaterialShaderTable* pShaderTable = nullptr;
  // Table slot of each effect shader item; kEffectShaderSlotEmpty for none.
  uint32_t adwShaderSlot[kEffectShaderItemCount] = {64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64, 64};
  zeb2::CDX9TexContext* pEffectTextures = nullptr;  // the hub's first effect texture set
  zeb2::IMemoryAllocator* pHeap = nullptr;          // the hub heap
  CWBDrawManager* pModelDraw = nullptr;             // the hub's cloth-model draw pass

  // The shader of item k, or null (no table, an item beyond 12, an empty slot).
  zeb2::CShader* GetShader(uint32_t k) const;
  // Entry i of the first effect texture set, or null when the set or entry is missing.
  const zeb2::S_DX9_GD_TEX_CTX* GetEffectTexture(uint32_t i) const;
};

}  // namespace Effect
