// Helpers for tests that draw through the OpenGL picture back end offscreen: whether
// this machine has an offscreen context (tests skip with the reason when it has not),
// colour comparisons with a tolerance, and PNG files read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plat_test {

// Whether an offscreen OpenGL 3.3 core context can be made here; the reason when not.
// Tried once per process.
bool OffscreenGlAvailable(std::string* pWhy);

// Skips the current test, naming the reason, when there is no offscreen OpenGL.
#define TV_REQUIRE_OFFSCREEN_GL()                                                          \
  do {                                                                                     \
    std::string tvGlWhy;                                                                   \
    if (!plat_test::OffscreenGlAvailable(&tvGlWhy)) GTEST_SKIP() << "no offscreen OpenGL: " << tvGlWhy; \
  } while (0)

struct SRgba {
  int r = 0, g = 0, b = 0, a = 255;
};
SRgba Unpack(uint32_t argb);
// Whether every channel (alpha too when bAlpha) is within dwTolerance; a miss names
// both colours.
::testing::AssertionResult ColourNear(uint32_t argbActual, SRgba expected, int nTolerance = 2, bool bAlpha = false);
// The same answer without a message, for counting over whole pictures.
bool IsColourNear(uint32_t argbActual, SRgba expected, int nTolerance = 2, bool bAlpha = false);

// A PNG file as ARGB pixels (rows top first); false when it cannot be read.
bool ReadPngFile(const std::string& path, uint32_t* pWidth, uint32_t* pHeight, std::vector<uint32_t>* pArgb);

}  // namespace plat_test
