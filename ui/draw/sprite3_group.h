// Three sprites drawn as one gauge: outline, track and fill, back to back so they queue
// as one range.
#pragma once

#include "ui/draw/prim.h"

struct alignas(kPrimAlign) CSprite3Group {
  CPrimSprt m_Outline;
  CPrimSprt m_Track;
  CPrimSprt m_Fill;

  // All three back to their defaults.
  void Reset() { m_Outline = m_Track = m_Fill = CPrimSprt{}; }
};
static_assert(sizeof(CSprite3Group) == PrimRunBytes<CPrimSprt, CPrimSprt, CPrimSprt>());
