// A 40-byte texture file: the header, the offset table and the head of one cube texture
// of 8,192 x 8,192 A8R8G8B8 texels (the largest the device takes), but none of its
// 1.5 GiB of pixels. The textures of a
// file are made on the device only once the file is known to hold their bytes.
#include "engine/render/dx9_device_resources.h"
#include "engine/render/dx9_formats.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/gt1g_writer.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  tools::Gt1gTexture cube;
  cube.dwKind = zeb2::kDX9TexKindCube;
  cube.dwFormat = zeb2::kDX9FormatA8R8G8B8;
  cube.dwWidthLog2 = 13;
  cube.dwHeightLog2 = 13;
  cube.dwLevels = 1;
  cube.bGenerateData = false;
  tools::Gt1gFile file;
  file.aTextures = {cube};
  return {{"cube_header_without_pixels", tools::BuildGt1gFile(file)}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "texture_file", &Build);

}  // namespace
