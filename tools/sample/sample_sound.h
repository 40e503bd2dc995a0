// The sample data's sound: the sound-effect banks 0-12 (the menu sounds among them)
// and the cry banks of characters 0-50, the common sound file, the voices of the
// narration entries 0-1 and of the battle-over lines of characters 0-40, stage 0's
// point sounds, and the loose music link file with an entry for every music id 0-39.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tools/sample/battle/sample_battle.h"
#include "tools/sample/sample_data.h"

namespace tools {

// The first battle-over voice: character c's victory line is 3677 + 2c, defeat + 1.
inline constexpr uint32_t kSampleOverVoiceBase = 3677;
// The narration's voices: entry e speaks voice 3812 + e (the sample has entries 0, 1,
// 120 and 121).
inline constexpr uint32_t kSampleNarrationVoice = 3812;

void AppendSampleSound(std::vector<S_SAMPLE_ENTRY>* pEntries);
// Writes dirFolder/bgm/BGMLink.g1l.
void WriteSampleMusic(const std::filesystem::path& dirFolder);

}  // namespace tools
