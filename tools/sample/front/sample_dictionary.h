// The sample data's dictionary text: 145 pages in 14 chapters (ten a chapter, fifteen in
// the last), 325 persons whose first letters run over every alphabet tab (with a few
// Latin, digit, Ё and lower-case first letters) and every faction, 19 picture entries,
// 55 terms and 31 sets of five entries; most records link to a few others, and every
// tenth map number carries a marker and a caption. Names are the project's own.
#pragma once

#include <vector>

#include "tools/sample_entry.h"
#include "tools/ui/dictionary_writer.h"

namespace tools {

CDictionaryWriter BuildSampleDictionary();
// The dictionary's texture pack: the 30 textures at the atlas's sizes, DXT1 blocks of
// flat colour, the backdrop in bands and every atlas row a framed rectangle of its own
// colour. Built once a process (it is the largest sample file).
const std::vector<uint8_t>& SampleDictionaryPack();
// Appends "ui/dictionary_r.bin" (38) and "ui/dictionary_r.lzp" (39).
void AppendSampleDictionary(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
