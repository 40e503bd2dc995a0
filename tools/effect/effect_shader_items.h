// Shader libraries of the effect shader pack's screen-effect items (the billboard and
// post-effect shaders, items 5 to 7 and 9 to 11): one pass over a quad, its pixel
// program reading the item's parameters under their names (g_fTime, g_vColor ...), so
// that a shader made from it sends every parameter it uploads. Items 1 to 3 use the
// effect shader library (tools/engine/effect/effect_shader_library.h); the shimmer of
// item 4 the same library with a pass 0 of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/engine/lhsz_builder.h"

namespace tools {

struct SEffectShaderParam {
  std::string name;
  uint32_t dwComponents;  // 1 to 4
};

// The item's parameters in order; empty for items without screen-effect parameters.
std::vector<SEffectShaderParam> ScreenEffectShaderParams(uint32_t dwItem);
// The library of item 5 to 7 or 9 to 11 (the others: a one-pass library reading no
// parameter). Accessory records may be added by the caller.
SLhszLibrary MakeScreenEffectShaderLibrary(uint32_t dwItem);
// The shimmer's library: the effect shader library whose pass 0 (the one the shimmer
// draws every kind with) reads the six shimmer parameters (c0 to c5) and the frame copy
// on sampler 1.
SLhszLibrary MakeShimmerEffectShaderLibrary();

}  // namespace tools
