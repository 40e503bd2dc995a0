/*
 * Finds textures on the common UI sheet, either by page number or by way of an atlas entry.
 */
#include "ui/draw/ui_prim_helpers.h"

#include "engine/render/dx9_device_resources.h"
#include "ui/resources/ui_common_resources.h"

namespace ui_prim {

const zeb2::S_DX9_GD_TEX_CTX* PageTexture(const CUiCommonResources* pHolder, uint32_t dwPage) {
  const zeb2::CDX9TexContext* pSheet = GetUiSheet(pHolder);
  return pSheet != nullptr ? pSheet->GetEntry(dwPage) : nullptr;
}

const zeb2::S_DX9_GD_TEX_CTX* EntryTexture(const CUiCommonResources* pHolder, uint32_t dwEntry) {
  // The index is checked before g_UiAtlas is read; an entry past the table gives null.
  return dwEntry < kUiAtlasEntryCount ? GetAtlasPageTexture(g_UiAtlas[dwEntry], GetUiSheet(pHolder)) : nullptr;
}

}  // namespace ui_prim
