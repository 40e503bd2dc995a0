/*
 * Tells whether pictures can be drawn offscreen, compares packed colours channel by channel and
 * decodes PNG files into the packing that Unpack reads. The outcome of the single context attempt
 * and its reason stay in statics, so later callers get the same answer.
 */
#include "tests/support/gl_picture_support.h"

#include <png.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <sstream>

#include "platform/gl/gl_context.h"

namespace plat_test {

bool OffscreenGlAvailable(std::string* pWhy) {
  static std::once_flag once;
  static bool bAvailable = false;
  static std::string why;
  std::call_once(once, [] {
    // The software rasteriser draws on the calling thread alone: reproducible and
    // quiet under the sanitizers.
    setenv("LP_NUM_THREADS", "0", 0);
    bAvailable = plat::CreateOffscreenGlContext(&why) != nullptr;
  });
  if (pWhy != nullptr) *pWhy = why;
  return bAvailable;
}

// Alpha needs no mask, as the shift leaves only its eight bits: 0x80FF0010 gives r 255, g 0, b 16,
// a 128.
SRgba Unpack(uint32_t argb) {
  return {static_cast<int>((argb >> 16) & 0xFF), static_cast<int>((argb >> 8) & 0xFF), static_cast<int>(argb & 0xFF),
          static_cast<int>(argb >> 24)};
}

bool IsColourNear(uint32_t argbActual, SRgba expected, int nTolerance, bool bAlpha) {
  const SRgba actual = Unpack(argbActual);
  return std::abs(actual.r - expected.r) <= nTolerance && std::abs(actual.g - expected.g) <= nTolerance &&
         std::abs(actual.b - expected.b) <= nTolerance && (!bAlpha || std::abs(actual.a - expected.a) <= nTolerance);
}

::testing::AssertionResult ColourNear(uint32_t argbActual, SRgba expected, int nTolerance, bool bAlpha) {
  // Tests check whole pictures pixel by pixel: the text is made only for a miss.
  if (IsColourNear(argbActual, expected, nTolerance, bAlpha)) return ::testing::AssertionSuccess();
  const SRgba actual = Unpack(argbActual);
  std::ostringstream text;
  text << "got (" << actual.r << ", " << actual.g << ", " << actual.b << ", " << actual.a << "), expected ("
       << expected.r << ", " << expected.g << ", " << expected.b << ", " << expected.a << ") within " << nTolerance;
  return ::testing::AssertionFailure() << text.str();
}

bool ReadPngFile(const std::string& path, uint32_t* pWidth, uint32_t* pHeight, std::vector<uint32_t>* pArgb) {
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // On a little-endian machine the bytes B, G, R, A read as one word 0xAARRGGBB.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint32_t> pixels(static_cast<size_t>(image.width) * image.height);
  // Row stride 0 means tightly packed rows, which the buffer's size matches. The caller's outputs
  // stay untouched on failure.
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    return false;
  }
  *pWidth = image.width;
  *pHeight = image.height;
  *pArgb = std::move(pixels);
  return true;
}

}  // namespace plat_test
