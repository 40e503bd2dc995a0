// Small helpers the widget builders share: colours, rectangles, UVs from texels and the
// page textures of the common sheet.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"
#include "ui/draw/ui_atlas.h"

class CUiCommonResources;

namespace ui_prim {

// A colour word from its bytes (red first in memory).
constexpr uint32_t Rgba(uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return (r & 0xFFu) | (g & 0xFFu) << 8 | (b & 0xFFu) << 16 | (a & 0xFFu) << 24;
}
// The two large pages whose pieces the builders cut by texel.
constexpr uint32_t kPage26 = 26;  // 1024 x 1024 texels
constexpr uint32_t kPage28 = 28;  // 1024 x 2048 texels
constexpr float kPage26Size = 1024.0f;
constexpr float kPage28Width = 1024.0f;
constexpr float kPage28Height = 2048.0f;

constexpr uint32_t kWhite = 0xFFFFFFFFu;
constexpr uint32_t kClearWhite = 0x00FFFFFFu;  // (255, 255, 255, 0)
inline uint32_t WithAlpha(uint32_t dwColour, uint32_t dwAlpha) { return (dwColour & 0x00FFFFFFu) | (dwAlpha & 0xFFu) << 24; }

// Page texture n of the holder's sheet; null without a holder, a sheet or such a page.
const zeb2::S_DX9_GD_TEX_CTX* PageTexture(const CUiCommonResources* pHolder, uint32_t dwPage);
// The texture of an atlas entry's page on the holder's sheet.
const zeb2::S_DX9_GD_TEX_CTX* EntryTexture(const CUiCommonResources* pHolder, uint32_t dwEntry);

inline void SetRect(CPrimSprt* p, float fX0, float fY0, float fX1, float fY1) {
  p->m_fX0 = fX0, p->m_fY0 = fY0, p->m_fX1 = fX1, p->m_fY1 = fY1;
}
inline void SetUV(CPrimSprt* p, float fU0, float fV0, float fU1, float fV1) {
  p->m_fU0 = fU0, p->m_fV0 = fV0, p->m_fU1 = fU1, p->m_fV1 = fV1;
}
// UVs of a texel rectangle on a page of the given size.
inline void SetTexelUV(CPrimSprt* p, float fTX0, float fTY0, float fTX1, float fTY1, float fPageW, float fPageH) {
  SetUV(p, fTX0 / fPageW, fTY0 / fPageH, fTX1 / fPageW, fTY1 / fPageH);
}
// Corners top-left, top-right, bottom-left, bottom-right of an axis-aligned quad.
inline void SetQuadRect(CPrimQuad* p, float fX0, float fY0, float fX1, float fY1) {
  const float af[8] = {fX0, fY0, fX1, fY0, fX0, fY1, fX1, fY1};
  for (int i = 0; i < 8; ++i) p->m_afPos[i] = af[i];
}
inline void SetQuadUV(CPrimQuad* p, float fU0, float fV0, float fU1, float fV1) {
  const float af[8] = {fU0, fV0, fU1, fV0, fU0, fV1, fU1, fV1};
  for (int i = 0; i < 8; ++i) p->m_afUV[i] = af[i];
}
inline void SetQuadColours(CPrimQuad* p, uint32_t dwLeft, uint32_t dwRight) {
  p->m_adwColor[0] = p->m_adwColor[2] = dwLeft;
  p->m_adwColor[1] = p->m_adwColor[3] = dwRight;
}
inline void Show(CPrim* p) { p->SetHidden(false); }
inline void Hide(CPrim* p) { p->SetHidden(true); }

}  // namespace ui_prim
