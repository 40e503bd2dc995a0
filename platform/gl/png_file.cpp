/*
 * Packs the pixels into tight RGB bytes, has libpng encode them into a ".part" file, and renames
 * that over the target once write, flush and close have succeeded.
 */
#include "platform/gl/png_file.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace plat {

bool WritePngFile(const std::string& path, uint32_t dwWidth, uint32_t dwHeight, const std::vector<uint32_t>& argb,
                  std::string* pError) {
  auto fail = [&](const std::string& reason) {
    if (pError != nullptr) *pError = path + ": " + reason;
    return false;
  };
  // The product is formed in size_t, so the pixel count must match the real area.
  if (dwWidth == 0 || dwHeight == 0 || argb.size() != static_cast<size_t>(dwWidth) * dwHeight) {
    return fail("no picture to write");
  }
  std::vector<uint8_t> rgb(static_cast<size_t>(dwWidth) * dwHeight * 3);
  for (size_t i = 0; i < argb.size(); ++i) {
    // 0xFF102030 becomes the bytes 0x10, 0x20, 0x30.
    rgb[i * 3 + 0] = static_cast<uint8_t>(argb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(argb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(argb[i]);
  }
  png_image image;
  std::memset(&image, 0, sizeof(image));
  image.version = PNG_IMAGE_VERSION;
  image.width = dwWidth;
  image.height = dwHeight;
  image.format = PNG_FORMAT_RGB;
  const std::string temporary = path + ".part";
  FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) return fail(std::strerror(errno));
  // The stride is one row in bytes, so 5 pixels give 15; an RGB format needs no colour map, hence
  // the null.
  const int written = png_image_write_to_stdio(&image, file, 0, rgb.data(), static_cast<png_int_32>(dwWidth * 3),
                                               nullptr);
  const std::string message = image.message;
  png_image_free(&image);
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  // A full disk may show up first at flush or close, so these count as write failures too.
  if (!written || !flushed || !closed) {
    std::remove(temporary.c_str());
    return fail(!written ? message : std::string(std::strerror(errno)));
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    // Taken before remove, which may overwrite errno.
    const std::string reason = std::strerror(errno);
    std::remove(temporary.c_str());
    return fail(reason);
  }
  return true;
}

}  // namespace plat
