// Writers of the briefing map's files: model sets (a count and "_M1G" model images one
// after the other), the light file (18 records of 96 bytes, one per stage) and height
// maps (a width, a depth and one signed byte per 10-unit cell).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/system/math_helpers.h"

namespace tools {

// Archive files of the briefing map (s the stage, 0 to 17).
constexpr uint32_t kBriefingMarkerSetFile = 785;
constexpr uint32_t kBriefingMarkerTextureFile = 786;
constexpr uint32_t kBriefingLightFile = 787;
constexpr uint32_t kBriefingBaseSetFile = 788;         // + s
constexpr uint32_t kBriefingGroundSetFile = 806;       // + s
constexpr uint32_t kBriefingBaseTextureFile = 824;     // + s
constexpr uint32_t kBriefingGroundTextureFile = 842;   // + s
constexpr uint32_t kBriefingHeightMapFile = 860;       // + s
constexpr uint32_t kBriefingShaderFile = 318;

// A model set: 8 bytes the reader skips, the count, 4 more skipped bytes, then the
// images. dwCount is written as given (a damaged set may claim more than it holds).
std::vector<uint8_t> BuildBriefingModelSet(const std::vector<std::vector<uint8_t>>& aModels, uint32_t dwCount);
inline std::vector<uint8_t> BuildBriefingModelSet(const std::vector<std::vector<uint8_t>>& aModels) {
  return BuildBriefingModelSet(aModels, static_cast<uint32_t>(aModels.size()));
}

// One stage's record of the light file.
struct SBriefingLight {
  S_VECTOR4 avLight[4];  // two directional light records: direction, colour; direction, colour
  S_VECTOR4 vAmbient;
};
// Records beyond the given ones are written as defaults (a light from above, grey
// ambient); nRecords of them in all (18 for a whole file).
std::vector<uint8_t> BuildBriefingLightFile(const std::vector<SBriefingLight>& aLights, uint32_t dwRecords = 18);
SBriefingLight DefaultBriefingLight();

// A height map of width × depth cells, heights row by row (missing ones 0).
std::vector<uint8_t> BuildBriefingHeightMap(uint16_t wWidth, uint16_t wDepth, const std::vector<int8_t>& acHeights);

// A small valid model image for the sets: one node, no meshes.
std::vector<uint8_t> BuildBriefingModel();

}  // namespace tools
