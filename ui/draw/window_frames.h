// The frames of windows, panels, notices and list backdrops: a nine-piece window frame
// of sprites with an optional pulsing highlight, two soft nine-piece boxes of quads
// fading out at their ends, and the eleven-sprite frame of the message box. Each takes
// the inner rectangle (x, y, w, h) and shows what it fills.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

class CUiCommonResources;

// Sprites 0-8 the frame, 9-17 the highlight (hidden unless bHighlight).
void BuildWindowFrameSprites(const CUiCommonResources* pHolder, CPrimSprt* pSprites18, float fX, float fY, float fW,
                             float fH, bool bHighlight, uint32_t dwCounter);
void HideFrame9Quads(CPrimSprt* pSprites18);
// Nine quads: end columns of widths a and b, 8-unit rows above and below; the middle
// row repeats its page every 8 units.
void BuildSoftBoxQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fW, float fH,
                       float fA, float fB);
// The second look: other pages, the middle row stretched over the height.
void BuildSoftBoxQuadsAlt(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fW,
                          float fH, float fA, float fB);
// Backdrop, eight border pieces and two ornaments of the message box.
void BuildMessageBoxFrame(const CUiCommonResources* pHolder, CPrimSprt* pSprites11, float fX, float fY, float fW,
                          float fH);
