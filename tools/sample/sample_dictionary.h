// The sample data's dictionary text: 145 pages in 14 chapters (ten a chapter, fifteen in
// the last), 325 persons whose first letters run over every alphabet tab (with a few
// Latin, digit, Ё and lower-case first letters) and every faction, 19 picture entries,
// 55 terms and 31 sets of five entries; most records link to a few others, and every
// tenth map number carries a marker and a caption. Names are the project's own.
#pragma once

#include <vector>

#include "tools/sample/sample_data.h"
#include "tools/ui/dictionary_writer.h"

namespace tools {

CDictionaryWriter BuildSampleDictionary();
// Appends "ui/dictionary_r.bin" (38).
void AppendSampleDictionary(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
