// The sample data's shadow libraries: the seven files the battle's shadow map reads
// (archive files 298, 306 to 309 and the actors' 928 to 931), made by the
// shader-library builder with programs assembled from source.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/engine/lhsz_builder.h"
#include "tools/sample_entry.h"

namespace tools {

// The library of one shadow file; throws std::invalid_argument for another identifier.
SLhszLibrary MakeShadowShaderLibrary(uint32_t dwFileId);

// Appends every shadow file (both versions of the actors' libraries).
void AppendSampleShadowShaders(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
