// The sample data's sky: the sun, moon and lens-flare textures, the ten cloud-backdrop
// textures and the two lens-flare pixel programs ("stage/shader/LensFlare1.fpo", the
// flare modulated by the visibility target; "stage/shader/LensFlare2.fpo", the
// visibility measured around "g_vSunUV" on sampler 0).
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_entry.h"

namespace tools {

// A small texture file of one 4 × 4 A8R8G8B8 texture; the seed varies its pixels.
std::vector<uint8_t> BuildSkyTexture(uint8_t bySeed);
// A cloud-backdrop texture: 4 × 4 opaque A8R8G8B8 texels, each one of the sample sky
// colours (SampleCloudColours, 0xAARRGGBB); the seed varies their order.
std::vector<uint8_t> BuildCloudBackdropTexture(uint8_t bySeed);
std::vector<uint32_t> SampleCloudColours();
// The flare program: sampler 0 the flare texture, sampler 1 the visibility target.
std::vector<uint8_t> BuildLensFlareProgram();
// The visibility program: constants "g_vSunUV" (c0) and "g_vScreenSize" (c1), the
// stage's depth copy on sampler 0.
std::vector<uint8_t> BuildLensFlareVisibilityProgram();

// Appends files 276 to 288, 295 and 296.
void AppendSampleSky(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
