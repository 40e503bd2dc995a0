// The sample data's briefing map of stage 0: its ground, base and marker model sets
// with their textures, the light file of all stages, the height map and the map's
// shader library ("stage/shader/BriefingStage.g1s", the stage objects' library).
#pragma once

#include <vector>

#include "tools/sample_entry.h"

namespace tools {

// Appends files 318, 785 to 788, 806, 824, 842 and 860.
void AppendSampleBriefing(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
