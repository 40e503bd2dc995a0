// The sample data's stage shader libraries: the 19 files the stage's shader set-up
// reads (archive files 289 to 317), made by the shader-library builder with programs
// assembled from source. The ground's libraries carry the "Shadow" switch.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/engine/lhsz_builder.h"
#include "tools/sample_entry.h"

namespace tools {

// The library of one stage shader file (an identifier of the set); throws
// std::invalid_argument for another identifier.
SLhszLibrary MakeStageShaderLibrary(uint32_t dwFileId);

// The textured pixel program of the sample libraries: the texture's colour times the
// diffuse colour (cDiff, sColor). The action libraries reuse it.
std::vector<uint8_t> SampleTexturedPixelProgram();

// Appends every file of the set.
void AppendSampleStageShaders(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
