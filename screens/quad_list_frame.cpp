/*
 * Sets the group's two scissors so that the clip covers the picture quads but not the bars.
 */
#include "screens/quad_list_frame.h"

#include <memory>

CQuadListFrame::CQuadListFrame() {
  m_ClipOn.m_dwEnable = 1;
  m_ClipOff.m_dwEnable = 0;
}

CQuadListFrame::~CQuadListFrame() {
  DestroyPrimQuadArray3(m_aBar[1]);
  DestroyPrimQuadArray3(m_aBar[0]);
}

void DestroyPrimQuadArray3(CPrimQuad* pQuads3) {
  if (pQuads3 != nullptr) std::destroy_n(pQuads3, 3);
}
