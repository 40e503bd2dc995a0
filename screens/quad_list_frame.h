// A clipped group of quads: a scissor, four picture quads (two slots of two), the end of
// the scissor and two bars of three quads. The scenario select's battle picture and the
// course select's title picture are one each; the whole group is one primitive run, so
// one queue range draws it.
#pragma once

#include <type_traits>

#include "ui/draw/prim.h"

struct alignas(kPrimAlign) CQuadListFrame {
  CQuadListFrame();
  ~CQuadListFrame();
  CQuadListFrame(const CQuadListFrame&) = delete;
  CQuadListFrame& operator=(const CQuadListFrame&) = delete;

  CPrimScissor m_ClipOn;
  CPrimQuad m_aQuad[4];
  CPrimScissor m_ClipOff;
  CPrimQuad m_aBar[2][3];
};
static_assert(std::is_standard_layout_v<CQuadListFrame> &&
              sizeof(CQuadListFrame) == PrimRunBytes<CPrimScissor, CPrimScissor>() + PrimRunBytes<CPrimQuad>() * 10);

// Ends the life of a run of three quads (a bar or a list plate's row plate).
void DestroyPrimQuadArray3(CPrimQuad* pQuads3);
