// The sample data's effect files: the effect textures, the fixed tables, the effect
// definitions and both effect shader packs, each as its index and data pair, and the
// effect render target's depth-copy program.
#pragma once

#include <vector>

#include "tools/sample_entry.h"

namespace tools {

void AppendSampleEffects(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
