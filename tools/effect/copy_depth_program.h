// Writer of "effect/copydepth.fpo": the pixel program of the effect render target that
// writes the depth of the texture on sampler 0 (and its colour) for each pixel.
#pragma once

#include <cstdint>
#include <vector>

namespace tools {

std::vector<uint8_t> BuildCopyDepthProgram();

}  // namespace tools
