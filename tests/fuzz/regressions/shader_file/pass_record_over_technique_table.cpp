// A "0010" library whose only technique names a pass record lying on the technique
// table itself. Loading an old library writes the default reserved-sampler count into
// every pass record a technique names; here that write lands on the technique's pixel
// program index after the table was checked, so the index names a program the library
// does not have.
#include "engine/shader/shader_file.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/lhsz_builder.h"
#include "tools/shader_assembler.h"

namespace {

std::vector<fuzz::FuzzInput> Build() {
  tools::SLhszLibrary lib;
  lib.version = "0010";
  lib.wDefaultReservedSamplers = 0x0105;  // far past the one pixel program
  lib.aVertexPrograms = {tools::AssembleShaderProgram("vs_2_0\ndcl_position v0\nmov oPos, v0\n")};
  lib.aPixelPrograms = {tools::AssembleShaderProgram("ps_2_0\nmov oC0, c0\n")};
  lib.aPasses = {tools::SLhszPass{}};
  tools::SLhszLayout layout;
  std::vector<uint8_t> bytes = tools::BuildLhszLibrary(lib, &layout);
  // Entry 0 is {vertex 0, pixel 0, pass offset}; read as a pass head it has no stages.
  tools::PatchLhszU32(bytes, layout.dwTechniqueOffset + 4, layout.dwTechniqueOffset);
  return {{"pass_record_over_technique_table", bytes}};
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "shader_file", &Build);

}  // namespace
