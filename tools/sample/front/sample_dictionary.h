// The sample data's dictionary text: 145 pages in 14 chapters (ten a chapter, fifteen in
// the last), 325 persons whose first letters run over every alphabet tab (with a few
// Latin, digit, Ё and lower-case first letters) and every faction, 19 picture entries,
// 55 terms and 31 sets of five entries; most records link to a few others, and every
// tenth map number carries a marker and a caption. Names are the project's own.
#pragma once

#include <span>
#include <vector>

#include "tools/engine/gt1g_writer.h"
#include "ui/draw/ui_atlas.h"

#include "tools/sample_entry.h"
#include "tools/ui/dictionary_writer.h"

namespace tools {

CDictionaryWriter BuildSampleDictionary();
// The dictionary's atlas as one table: rows 1 to 158 in order.
std::span<const S_UI_ATLAS_ENTRY> DictionaryAtlasTable();
// The dictionary's texture pack: the 30 textures at the atlas's sizes, blocks of flat
// colour, the backdrop in bands and every atlas row a framed rectangle of its own
// colour; the word pictures carry their words (sample_labels.h) on DXT5 textures, the
// other textures are opaque DXT1. The texture file, and its pack built once a process
// (it is the largest sample file).
Gt1gFile BuildSampleDictionaryFile();
const std::vector<uint8_t>& SampleDictionaryPack();
// Appends "ui/dictionary_r.bin" (38) and "ui/dictionary_r.lzp" (39).
void AppendSampleDictionary(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
