/*
 * Builds the voice index and data files as byte vectors. The streams are laid one after another in
 * the data, and the start of each is remembered. The index is then written from those starts, one
 * entry per voice, so the data has to be complete first.
 */
#include "tools/sound/voice_data_writer.h"

#include <stdexcept>

#include "tools/engine/xovs_writer.h"

namespace tools {

namespace {

void VoiceAppendWord(std::vector<uint8_t>& out, uint32_t dw) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(dw >> (8 * i)));
}

void VoicePadTo16(std::vector<uint8_t>& out) {
  while (out.size() % 16) out.push_back(0);
}

}  // namespace

VoiceDataFiles BuildVoiceDataFiles(const std::vector<std::vector<uint8_t>>& streams,
                                   const std::vector<int32_t>& voiceStream) {
  VoiceDataFiles files;
  std::vector<uint32_t> offsets;
  for (const std::vector<uint8_t>& stream : streams) {
    // The padding comes before a stream, not after it: a 5-byte first stream puts the second at
    // offset 16, and nothing follows the last.
    VoicePadTo16(files.data);
    offsets.push_back(static_cast<uint32_t>(files.data.size()));
    files.data.insert(files.data.end(), stream.begin(), stream.end());
  }
  VoiceAppendWord(files.index, static_cast<uint32_t>(voiceStream.size()));
  VoiceAppendWord(files.index, 0);
  for (int32_t nStream : voiceStream) {
    // Tested before the cast below, which would turn -1 into a huge index and throw instead of
    // writing an empty record.
    if (nStream < 0) {
      VoiceAppendWord(files.index, 0);
      VoiceAppendWord(files.index, 0);
      continue;
    }
    if (static_cast<size_t>(nStream) >= streams.size()) throw std::out_of_range("voice stream past the list");
    VoiceAppendWord(files.index, offsets[nStream]);
    VoiceAppendWord(files.index, static_cast<uint32_t>(streams[nStream].size()));
  }
  return files;
}

std::vector<uint8_t> MakeVoiceStream(uint32_t dwMilliseconds, uint32_t dwSerial) {
  XovsToneSpec spec;
  spec.dwChannels = 1;
  spec.dwRate = 22050;
  // Multiplying before dividing keeps the fraction of a second: 500 ms gives 11025 frames. The
  // division drops any remainder.
  spec.dwFrames = spec.dwRate * dwMilliseconds / 1000;
  spec.dwSerial = dwSerial;
  return MakeXovsStream(spec);
}

}  // namespace tools
