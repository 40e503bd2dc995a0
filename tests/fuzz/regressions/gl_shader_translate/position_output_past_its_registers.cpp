// A vertex program whose position output names rasteriser register 48, which does not
// exist: the translator reports an output whose usage lies outside its enumeration,
// and the translation must read it as a number, not as an enumerator.
#include <cstring>
#include <stdexcept>

#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/shader_assembler.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  std::vector<uint8_t> bytes =
      tools::AssembleShaderProgram("vs_2_0\ndcl_position v0\nm4x4 oPos, v0, c0\n", {tools::ShaderMatrix4x4("mWvp", 0)});
  // The m4x4's destination token: oPos (rasteriser register 0, all components).
  for (size_t i = 8; i + 8 <= bytes.size(); i += 4) {
    uint32_t dwOp = 0, dwDest = 0;
    std::memcpy(&dwOp, bytes.data() + i, 4);
    std::memcpy(&dwDest, bytes.data() + i + 4, 4);
    if ((dwOp & 0xFFFFu) != 0x14u || dwDest != 0xC00F0000u) continue;
    dwDest |= 48u;
    std::memcpy(bytes.data() + i + 4, &dwDest, 4);
    return {{"position_output_past_its_registers", bytes}};
  }
  throw std::runtime_error("m4x4 oPos not found in the assembled program");
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "gl_shader_translate", &Build);

}  // namespace
