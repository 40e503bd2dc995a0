// Setters of the small pictures that are one cell of a grid on the common UI sheet:
// badges, tags, labels, headings, banners, portraits and item icons. Each fixes its
// atlas entry, grid, hiding rule and size on screen, so callers pass the cell and the
// position (top-left). A cell outside the grid, or negative, hides the sprite.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

class CUiCommonResources;

void SetStateBadgeSpriteA(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY,
                          uint8_t byAlpha);
// Texture combine mode 0 when bLit, else 4.
void SetBadgeSprite1x5(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, bool bLit);
void SetBadgeSprite3x1(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetStateBadgeSpriteB(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY,
                          uint8_t byAlpha);
void SetLabelSprite4x23(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetTagSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
// Cells 60 to 71 show cell 56; 72 hides.
void SetIconSprite8x8(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                      float fH, uint8_t byAlpha);
void SetIconSprite4x16(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                       float fH);
// Placed 16 units left of the position.
void SetCharaIconSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                        float fH);
void SetIconSprite3x1(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetLabelSprite1x2(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetIconSprite1x6(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                      float fH);
void SetBannerSprite1x19(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY, float fW,
                         float fH);
void SetBannerSprite1x19At(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetIconSprite1x3(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetHeadingSprite1x3(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
void SetSmallBannerSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t k, float fX, float fY);
// Alpha 255 at counter 0, else dimming to 127 at mid-second.
void SetPulseBannerSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t dwCounter, float fX, float fY);
// A glint running over an icon: cells 0 to 7 two frames each, then cell 0, every three seconds.
void SetGlintSpriteA(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t dwCounter, float fX, float fY);
void SetGlintSpriteB(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t dwCounter, float fX, float fY);
// Any atlas entry n whole at the given size; an entry outside the atlas hides it.
void SetSheetSpriteRect(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t n, float fX, float fY, float fW,
                        float fH);

// A right-aligned row of up to two 48 x 48 icons ending at x; the selected one lit.
void BuildIconGridSprites(const CUiCommonResources* pHolder, CPrimSprt* pSprites2, float fX, float fY, int32_t nCount,
                          int32_t nSelected);
