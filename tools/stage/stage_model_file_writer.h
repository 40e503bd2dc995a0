// Writer of the stage's model files ("stage/obj/S00-ModelH.bin" and its M, L, C and R
// companions): a 16-byte head whose third word is the model count, then the models'
// "_M1G" images one after another. The other head words are never read; they carry a
// recognisable pattern.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/engine/m1g_builder.h"

namespace tools {

// The archive identifiers of the stage's files: set k of stage s is
// kStageModelFileBase[k] + s, its collision file kStageCollisionFileBase + s.
inline constexpr uint32_t kStageModelFileBase[5] = {319, 342, 365, 388, 411};
inline constexpr uint32_t kStageCollisionFileBase = 503;

// A model file of the given model images; dwCount is written as the count (a damaged
// file may claim more or fewer than it holds).
std::vector<uint8_t> BuildStageModelFile(const std::vector<std::vector<uint8_t>>& aModels, uint32_t dwCount);
inline std::vector<uint8_t> BuildStageModelFile(const std::vector<std::vector<uint8_t>>& aModels) {
  return BuildStageModelFile(aModels, static_cast<uint32_t>(aModels.size()));
}

// A small model image with geometry whose bounding box is (min, max): what the stage
// build reads a part's boxes from.
std::vector<uint8_t> BuildStageBoxModel(const float (&afMin)[3], const float (&afMax)[3]);

}  // namespace tools
