// The sample data's battle AI files: the AI parameter file shared by all stages and the
// stage AI file of stage 0, fitting the sample battle's field (three area nodes in a
// row, no bases, no gates).
#pragma once

#include <vector>

#include "tools/battle/ai_data_writer.h"
#include "tools/sample_entry.h"

namespace tools {

CAiParamFileWriter BuildSampleAiParams();
CStageAiFileWriter BuildSampleStageAi();

// Appends files 251 ("algo/algdata.bin") and 252 ("algo/alg00.bin").
void AppendSampleAiData(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
