/*
 * Copies the hub's shader slots, first texture set and heap into one struct beside the caller's
 * table.
 */
#include "effect/effect_draw_resources_hub.h"

#include "effect/effect_hub.h"

// Slots are copied by index and unconverted, so both sides must agree on the count and the empty
// value.
static_assert(Effect::kEffectShaderItemCount == Effect::kEffectShaderCount);
static_assert(Effect::kEffectShaderSlotEmpty == kEffectShaderSlotNone);

Effect::S_EFFECT_DRAW_RESOURCES MakeEffectDrawResources(CEffectHub* pHub, zeb2::CMaterialShaderTable* pTable) {
  Effect::S_EFFECT_DRAW_RESOURCES resources;
  if (pHub == nullptr) return resources;
  resources.pShaderTable = pTable;
  for (uint32_t k = 0; k < Effect::kEffectShaderItemCount; ++k) resources.adwShaderSlot[k] = pHub->GetShaderSlot(k);
  resources.pEffectTextures = pHub->GetTextureSet(0);
  resources.pHeap = pHub->GetHeap();
  return resources;
}
