// The effect shader library of tests and sample data: one pass per render kind 0 to 26
// of the effect vertex formats, built by the shader-library builder with programs
// assembled from source. Every pass draws the vertex through the state manager's mW2P
// with colour 0 times texture sampler 0; some read the effect shader's own constants:
//   kinds 3, 4      the depth fade (vDDot.x scales the alpha), envscale and mV2E
//   kinds 6 to 13   a second texture on sampler 1, multiplied in
//   kinds 18 to 20  the screen mapping (vSPort) into texture coordinate 1; the pass puts
//                   the effect texture (stage code 0x80) on sampler 1
//   kind 21         mW2V and zbias in the vertex program
//   kind 22         a pixel constant no parameter block provides ("vUnmapped")
// Kinds 14, 17 and 25 have no vertex program, so they draw nothing (kind 5, which
// belongs to no format row, is the first pass of the two-draw kinds 8 to 13). A key-0 record
// takes two directional lights, one spot light and one hemisphere light.
#pragma once

#include <array>
#include <cstdint>

#include "tools/engine/lhsz_builder.h"

namespace tools {

// Render kinds whose pass has no vertex program.
inline constexpr std::array<uint32_t, 3> kEffectKindsWithoutPrograms = {14, 17, 25};
// The render kind whose pixel program reads a constant nothing provides.
inline constexpr uint32_t kEffectKindWithUnmappedConstant = 22;
// Light counts of the library's key-0 record: directional, point, spot, hemisphere.
inline constexpr std::array<uint32_t, 4> kEffectLibraryLightCounts = {2, 0, 1, 1};

SLhszLibrary MakeEffectShaderLibrary();

}  // namespace tools
