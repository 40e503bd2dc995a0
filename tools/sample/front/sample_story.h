// The sample data of the story mode's screens: the campaign select's pack and
// descriptions, the character select's pack, the narration's pack and page texts, and every character's narration
// portrait.
#pragma once

#include <string>
#include <vector>

#include "tools/sample_entry.h"

namespace tools {

// One text per campaign (17), and one per narration page (204), in CP1251.
std::vector<std::string> SampleCampaignDescriptions();
std::vector<std::string> SampleNarrationPages();
// A narration portrait pack: one 512 x 512 page.
std::vector<uint8_t> BuildSampleNarrationPortrait(uint32_t dwCharacter);

void AppendSampleStory(std::vector<S_SAMPLE_ENTRY>* pEntries);

}  // namespace tools
