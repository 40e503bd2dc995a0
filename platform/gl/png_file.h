// PNG pictures of frames (libpng): 8-bit RGB from ARGB pixels, written to a temporary
// file beside the target and renamed over it, so a reader never sees half a picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat {

// Writes width x height ARGB pixels (rows top first; alpha dropped) as an RGB PNG.
// False, with the reason in *pError, when the file cannot be written.
bool WritePngFile(const std::string& path, uint32_t dwWidth, uint32_t dwHeight, const std::vector<uint32_t>& argb,
                  std::string* pError);

}  // namespace plat
