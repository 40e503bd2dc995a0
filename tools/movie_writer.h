// Writer of short movies in the game's movie format: ASF files with Windows Media
// Video 8 (WMV2) pictures and, when asked, Windows Media Audio 2 sound, made with
// libavformat and libavcodec. Each picture shows its frame number as eight coloured
// bars across the upper two thirds (most significant bit left, a lit bar for a set bit)
// and the movie's tag the same way across the lower third, so a test or a screenshot
// can read which frame of which movie it shows.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace tools {

struct S_MOVIE_SPEC {
  uint32_t dwWidth = 320;
  uint32_t dwHeight = 180;
  uint32_t dwFrames = 30;
  // Frames per second as a fraction (59.94 by default).
  int32_t nRateNum = 60000;
  int32_t nRateDen = 1001;
  bool bVideo = true;
  bool bTone = false;   // a 440 Hz tone for the movie's length
  uint32_t dwTag = 0;   // the lower row of bars (the low 8 bits)
};

// Writes the movie; throws std::runtime_error when it cannot be made or written.
void WriteMovieFile(const std::filesystem::path& path, const S_MOVIE_SPEC& spec);
// The movie's bytes.
std::vector<uint8_t> BuildMovieFile(const S_MOVIE_SPEC& spec);

// Damaged copies of a short movie with picture and tone, each with one fault: empty,
// cut inside its header or its packets, a header size past the end or too small for
// the header, an object count far past the objects, header objects or packets with
// bytes scrambled. Named for the tests and the fuzz seeds.
std::vector<std::pair<std::string, std::vector<uint8_t>>> DamagedMovieFiles();

// The value of the eight bars of one row (0: the frame number, 1: the tag) read from a
// picture of the movie's proportions: pPixels rows of dwPitch bytes, dwPixelBytes
// bytes a pixel, blue first (24-bit BGR or 32-bit BGRA as the device keeps it).
uint32_t ReadMovieBars(const uint8_t* pPixels, uint32_t dwWidth, uint32_t dwHeight, uint32_t dwPitch,
                       uint32_t dwPixelBytes, uint32_t dwRow);

// The colour of a lit bar i (0 to 7) and of an unlit one, as 0xRRGGBB.
uint32_t MovieBarColour(uint32_t dwBar);
constexpr uint32_t kMovieBarOff = 0x181818;

}  // namespace tools
