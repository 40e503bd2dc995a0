/*
 * Lays out the music link file: a head with one offset word per music id, then the streams, each
 * starting on a 16-byte boundary. The streams are appended first and their offsets noted, then the
 * id entries are set, so several ids can point at one copy.
 */
#include "tools/sound/music_link_writer.h"

#include <stdexcept>

#include "tools/engine/sound_container_writer.h"
#include "tools/engine/xovs_writer.h"

namespace tools {

namespace {

void MusicAppendWord(std::vector<uint8_t>& out, uint32_t dw) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dw >> (8 * i)));
}

void MusicPadTo16(std::vector<uint8_t>& out) {
  while (out.size() % 16) out.push_back(0);
}

}  // namespace

std::vector<uint8_t> BuildMusicLinkFile(const std::vector<std::vector<uint8_t>>& streams,
                                        const std::map<uint32_t, uint32_t>& idStream) {
  std::vector<uint8_t> out;
  MusicAppendWord(out, 0x4731'4C5Fu);  // "_L1G"
  MusicAppendWord(out, 0x3030'3030u);  // "0000"
  MusicAppendWord(out, kMusicLinkHeadSize);
  MusicAppendWord(out, kMusicLinkHeadSize);
  MusicAppendWord(out, 0);
  MusicAppendWord(out, kMusicLinkIds);
  // Reserves the 40 zeroed entries (24 + 4 * 40 = 184), so unlisted ids keep 0 and the first
  // stream lands at 192.
  out.resize(kMusicLinkHeadSize, 0);
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& stream : streams) {
    MusicPadTo16(out);
    offsets.push_back(static_cast<uint32_t>(out.size()));
    out.insert(out.end(), stream.begin(), stream.end());
  }
  for (const auto& [dwId, dwStream] : idStream) {
    if (dwId >= kMusicLinkIds || dwStream >= streams.size()) throw std::out_of_range("music link entry");
    PutContainerWord(out, 24 + 4 * size_t{dwId}, offsets[dwStream]);
  }
  return out;
}

std::vector<uint8_t> MakeMusicStream(uint32_t dwMilliseconds, uint32_t dwSerial) {
  XovsToneSpec spec;
  spec.dwChannels = 2;
  spec.dwRate = 22050;
  // Whole frames, rounded down: 500 ms gives 11,025.
  spec.dwFrames = spec.dwRate * dwMilliseconds / 1000;
  spec.dwSerial = dwSerial;
  return MakeXovsStream(spec);
}

}  // namespace tools
