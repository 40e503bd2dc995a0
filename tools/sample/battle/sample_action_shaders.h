// The sample data's action shader libraries: the four files the actor model world reads
// at battle start (archive files 924 to 927), made by the shader-library builder with
// programs assembled from source.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/engine/lhsz_builder.h"
#include "tools/sample_entry.h"

namespace tools {

// The library of one action shader file; throws std::invalid_argument for another
// identifier.
SLhszLibrary MakeActionShaderLibrary(uint32_t dwFileId);

// Appends the four files.
void AppendSampleActionShaders(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
