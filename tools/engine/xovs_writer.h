// Writer of "XOVS" stream files: a 32-byte header (magic, length of the Ogg data, loop
// start, channel mask, 16 reserved bytes) followed by Ogg Vorbis data whose first 256
// bytes are scrambled. The PCM is generated here (a tone per channel with a marker at
// the start of every second) and encoded with libvorbisenc; the encoding is
// deterministic, so a test can decode the plain Ogg bytes itself and compare.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tools {

// Header field offsets, for tests that damage a field.
constexpr uint32_t kXovsMagicOffset = 0;
constexpr uint32_t kXovsLengthOffset = 4;
constexpr uint32_t kXovsLoopStartOffset = 8;
constexpr uint32_t kXovsChannelMaskOffset = 12;
constexpr uint32_t kXovsDataOffset = 32;

struct XovsToneSpec {
  uint32_t dwChannels = 2;    // 1 .. 8
  uint32_t dwRate = 44100;    // 22,050 .. 49,152 Hz
  uint32_t dwFrames = 44100;  // length in sample frames
  uint32_t dwLoopStart = 0;   // written as given
  uint32_t dwChannelMask = 0; // written as given
  float fQuality = 0.1f;      // vorbisenc VBR quality (-0.1 .. 1)
  uint32_t dwSerial = 1;      // Ogg stream serial number
};

// The generated PCM: dwFrames interleaved 16-bit frames.
std::vector<int16_t> MakeXovsTonePcm(const XovsToneSpec& spec);
// Ogg Vorbis bytes of interleaved 16-bit PCM; empty when the encoder refuses the format.
std::vector<uint8_t> EncodeOggVorbis(const std::vector<int16_t>& pcm, uint32_t dwChannels, uint32_t dwRate,
                                     float fQuality, uint32_t dwSerial);
// The stream file around Ogg bytes (their first 256 bytes are scrambled here).
std::vector<uint8_t> WrapXovs(const std::vector<uint8_t>& ogg, uint32_t dwLoopStart, uint32_t dwChannelMask);
// Generated, encoded and wrapped in one step.
std::vector<uint8_t> MakeXovsStream(const XovsToneSpec& spec);
// The plain Ogg bytes of a stream file (unscrambled); empty when it is too short.
std::vector<uint8_t> XovsPlainOgg(const std::vector<uint8_t>& stream);

// Small streams that cover the shapes the game plays: 1, 2 and 6 channels, rates from
// 22,050 to 49,152 Hz, with and without a loop start.
struct XovsCatalogueEntry {
  std::string name;
  XovsToneSpec spec;
};
std::vector<XovsCatalogueEntry> XovsCatalogue();

}  // namespace tools
