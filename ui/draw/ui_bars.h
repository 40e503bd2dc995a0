// Bars, gauges, markers and plates of the menus, lists, panels and HUD: highlight
// bands with faded ends, the pulsing cursor bar, the leader line, the bobbing arrow,
// the scroll bar, the progress and stat bars, the fading mark, rating marks and the
// three-piece plate. Each fills primitives its owner holds and shows them (unless
// said otherwise); fields not named keep what the owner left in them.
#pragma once

#include <cstdint>

#include "ui/draw/prim.h"

class CUiCommonResources;

// Three quads: fade-in end of width a left of x, the band of width m, fade-out end of
// width b; 8 units high.
void BuildFadeBandQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads3, float fX, float fY, float fA, float fM,
                        float fB, uint32_t dwColour);
// Nine quads around a box of width m and height h, fading at both ends.
void BuildSoftBandQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads9, float fX, float fY, float fA, float fB,
                        float fM, float fH);
// The current menu line's highlight: three quads pulsing once a second (alpha 112 to 208).
void BuildPulseBar(const CUiCommonResources* pHolder, CPrimQuad* pQuads3, float fX, float fY, float fW, float fH,
                   float fA, float fB, float fDepth, uint32_t dwCounter);
// A line from P (segments a and b, to the right, or to the left when bRight is false)
// and a connector from P to Q, 4 units thick.
void BuildLeaderLineQuads(const CUiCommonResources* pHolder, CPrimQuad* pQuads3, float fPX, float fPY, float fQX,
                          float fQY, float fA, float fB, bool bRight);
// An arrow (0 up, 1 down, 2 left, 3 right) bobbing 8 units along its direction once a
// second; another direction hides it.
void BuildBobbingArrowSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, int32_t nDirection, float fX,
                             float fY, uint32_t dwCounter);
// A list's scroll bar of track length H: track and thumb (v of n rows from row f).
void BuildScrollBarSprites(const CUiCommonResources* pHolder, CPrimSprt* pSprites6, float fX, float fY,
                           uint32_t dwVisible, float fH, float fFirst, uint32_t dwTotal);
// A 32-unit progress bar of width w filled to fraction f (clamped to 0-1): the empty
// bar, a depth-only cover over the unfilled part and the full bar.
void BuildProgressBar(const CUiCommonResources* pHolder, CPrimSprt* pSprites7, float fX, float fY, float fW, float fF);
// A frame and a fill of colour 0 to 5 to fraction f (not clamped); another colour
// hides the fill.
void BuildStatBar(const CUiCommonResources* pHolder, CPrimSprt* pSprites3, float fX, float fY, float fW, float fH,
                  int32_t nColour, float fF);
// Step k (0 to 7) of a mark fading out around a centre; k of 8 or more hides it.
void SetFadeMarkSprite(const CUiCommonResources* pHolder, CPrimSprt* pSprite, uint32_t k, float fCX, float fCY);
// A label and up to three marks growing to the left (rating 4: one mark of the second
// kind); a rating of 0 or less hides all four.
void BuildRatingMarks(const CUiCommonResources* pHolder, CPrimSprt* pSprites4, float fX, float fY, int32_t nRating);
// The textures and UVs of a three-piece plate of style 0 to 5; the positions of one
// around an inner width W. Another style hides the plate.
void SetPlate3Textures(const CUiCommonResources* pHolder, CPrimSprt* pSprites3, int32_t nStyle);
void LayoutPlate3Sprites(CPrimSprt* pSprites3, float fX, float fY, float fW, int32_t nStyle);

// Alpha of the pulse (once a second between 112 and 208) at a frame counter.
uint32_t GetPulseAlpha(uint32_t dwCounter);
