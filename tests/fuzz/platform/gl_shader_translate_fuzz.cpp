// Compiled vertex and pixel programs on their way to the OpenGL picture: a program the
// device accepts is translated to GLSL and completed into the sources the renderer
// links. The text work on the translator's output (defines, register ranges, sampler
// kinds, moved initializers) must hold for any program the device lets through.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/shader/gfx_shader_bytecode.h"
#include "platform/gl/gl_shader_translate.h"
#include "tests/fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
  // The program in a buffer of its own size, aligned as the device keeps it.
  auto pCode = std::make_unique<uint32_t[]>(nSize / 4 + 1);
  std::memcpy(pCode.get(), pData, nSize);

  plat::S_SHADER_BYTECODE_INFO info;
  std::string error;
  if (!plat::DescribeShaderBytecode(pCode.get(), nSize, &info, &error)) return 0;
  plat::gl::SShaderTranslation translation;
  if (!plat::gl::TranslateShader(pCode.get(), info.cbSize, &translation, &error)) {
    fuzz::Require(!error.empty(), "a program that was not translated got no reason");
    return 0;
  }
  fuzz::Require(translation.bPixel == (info.eStage == plat::EShaderStage::Pixel),
                "the translation's stage differs from the program's");
  for (const plat::gl::SRegisterRange& range : translation.floats) {
    fuzz::Require(range.dwSlot + range.dwCount <= translation.dwFloatSlots || translation.dwFloatSlots == 0,
                  "a float register range lies outside its packed array");
  }
  for (const plat::gl::SConstArray& array : translation.constArrays) {
    fuzz::Require(array.values.size() % 4 == 0, "a constant array is not whole registers");
  }
  std::string source;
  if (translation.bPixel) {
    source = plat::gl::BuildPixelSource(translation, 0);
    source += plat::gl::BuildPixelSource(translation, 0xFFFFu);
  } else {
    source = plat::gl::BuildVertexSource(translation, {});
    source += plat::gl::BuildVertexSource(translation, {"io_5_0", "io_10_1"});
  }
  fuzz::Require(!source.empty(), "a translated program gave no source");
  return 0;
}
