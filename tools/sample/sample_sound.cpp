#include "tools/sample/sample_sound.h"

#include <stdexcept>

#include "tools/engine/sound_container_writer.h"
#include "tools/sound/music_link_writer.h"
#include "tools/sound/se_data_writer.h"
#include "tools/sound/sound_common_writer.h"
#include "tools/sound/voice_data_writer.h"

namespace tools {

void AppendSampleSound(std::vector<S_SAMPLE_ENTRY>* pEntries) {
  // Every id of the system, menu and common banks 0-2, the first ids of banks 3-12,
  // and every situation of the cries of characters 0-50.
  std::vector<uint32_t> ids;
  for (uint32_t id = 0; id <= 16; ++id) ids.push_back(id);
  for (uint32_t id : {17u, 98u, 100u, 167u, 199u, 231u, 259u, 260u, 286u, 299u, 300u}) ids.push_back(id);
  for (uint32_t c = 0; c <= 50; ++c) {
    for (uint32_t s = 0; s < 19; ++s) ids.push_back(316 + 19 * c + s);
  }
  const SeDataFiles se = BuildSeDataFiles(SeProgramsForIds(ids));
  pEntries->push_back({kSoundCommonFileId, "sound/sndcmn/sndcmn.bin", BuildSoundCommonFile({})});
  pEntries->push_back({kSeIndexFileId, "sound/se/seidx.bin", se.index});
  pEntries->push_back({kSeDataFileId, "sound/se/se.bin", se.data});
  // Two lines: the narration's, and one every battle-over entry shares.
  std::vector<int32_t> voiceStream(kSampleOverVoiceBase + 2 * 41, -1);
  voiceStream[0] = 0;
  voiceStream[1] = 0;
  for (uint32_t v = kSampleOverVoiceBase; v < voiceStream.size(); ++v) voiceStream[v] = 1;
  // The narration pages (3812 + entry) of campaign 0's and campaign 10's first steps
  // (entries 0-1 and 120-121; a new game's story starts on campaign 10) speak the
  // narration's line.
  voiceStream.resize(kSampleNarrationVoice + 122, -1);
  for (uint32_t e : {0u, 1u, 120u, 121u}) voiceStream[kSampleNarrationVoice + e] = 0;
  const VoiceDataFiles voices = BuildVoiceDataFiles({MakeVoiceStream(700, 11), MakeVoiceStream(500, 12)}, voiceStream);
  pEntries->push_back({kVoiceIndexFileId, "sound/voice/voiceidx.bin", voices.index});
  pEntries->push_back({kVoiceDataFileId, "sound/voice/voice.bin", voices.data});
}

void WriteSampleMusic(const std::filesystem::path& dirFolder) {
  // Three pieces of a few seconds; the title, briefing and staff roll have their own,
  // every other music id shares one.
  const std::vector<std::vector<uint8_t>> streams = {MakeMusicStream(3000, 21), MakeMusicStream(3000, 22),
                                                     MakeMusicStream(2500, 23)};
  std::map<uint32_t, uint32_t> idStream = {{0, 2},  {23, 2}, {25, 0}, {26, 2},
                                           {29, 1}, {34, 1}, {36, 2}};
  // Every music id has an entry, so the options' music test plays each one.
  for (uint32_t id = 0; id < 40; ++id) idStream.emplace(id, 2);
  std::error_code ec;
  std::filesystem::create_directories(dirFolder / "bgm", ec);
  if (ec) throw std::runtime_error("cannot create " + (dirFolder / "bgm").string() + ": " + ec.message());
  const std::vector<uint8_t> link = BuildMusicLinkFile(streams, idStream);
  if (!WriteSoundContainerFile((dirFolder / "bgm" / "BGMLink.g1l").string(), link)) {
    throw std::runtime_error("cannot write " + (dirFolder / "bgm" / "BGMLink.g1l").string());
  }
}

}  // namespace tools
