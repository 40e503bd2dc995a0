// The sample title sheet ("ui/title_r.lzp"): the title atlas's pictures painted as
// every screen atlas of the sample data is (a framed rectangle a colour), with the words
// of the title menu written on the pictures that carry them: each entry's name on both
// of its ring plates (the lit one lighter), its one-line description in its cell of the
// description grid, the press-start caption, and the continue panel's frame as a light
// rim round a body of a middle shade. The words are drawn from DejaVu Sans
// (tools/ui/font_rasteriser.h) when the data is written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/engine/gt1g_writer.h"

namespace tools {

// The name and the description line of title entry 0 to 7 (CP1251; a name may hold
// a line feed).
std::string GetSampleTitleEntryName(uint32_t dwEntry);
std::string GetSampleTitleEntryDescription(uint32_t dwEntry);

// The title sheet's texture file (before packing) and its pack; the three wide
// background layers wrap horizontally.
Gt1gFile BuildSampleTitleFile();
std::vector<uint8_t> BuildSampleTitlePack();

}  // namespace tools
