// Sprite groups that the screens' panels embed as members: a head sprite and eight more
// (the officer data panel of the camp, the pause and timed battle menus). A group is a
// standard-layout run of primitives laid back to back, so one queue range covers it;
// each sprite starts in the default sprite state (shown, no texture, UV 0,0 to 1,1,
// opaque white, an empty rectangle at 0,0, depth 0). Groups own no memory.
#pragma once

#include <type_traits>

#include "ui/draw/prim.h"

struct alignas(kPrimAlign) CPrimSprtSet9 {
  CPrimSprt m_Head;
  CPrimSprt m_aSprt[8];
};
static_assert(std::is_standard_layout_v<CPrimSprtSet9> && sizeof(CPrimSprtSet9) == PrimRunBytes<CPrimSprt>() * 9);
