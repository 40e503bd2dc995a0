// The sample data's blob-shadow programs: the vertex program (archive file 932,
// "action/shader/shadow.vpo") lays the unit disc out as a width x length ellipse on the
// ground plane of its local-to-clip matrix "g_matL2C", fading from the shadow's alpha
// ("g_vShadowParams".z) at the centre to nothing at the rim; the pixel program (933,
// "action/shader/shadow.fpo") outputs that black, faded colour.
#pragma once

#include <cstdint>
#include <vector>

#include "tools/sample_entry.h"

namespace tools {

std::vector<uint8_t> BuildBlobShadowVertexProgram();
std::vector<uint8_t> BuildBlobShadowPixelProgram();

// Appends the two files.
void AppendSampleBlobShadow(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
