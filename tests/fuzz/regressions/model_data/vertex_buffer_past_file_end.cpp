// A model of a few kilobytes whose vertex buffer head claims 1 GiB of vertices (16-byte
// stride, 64 Mi vertices) that the file does not hold. A model's buffers are made,
// on the device or in the scene heap, only once the file is known to hold their bytes.
#include <cstring>
#include <stdexcept>

#include "engine/scene/model/model_data.h"
#include "tests/fuzz/support/fuzz_inputs.h"
#include "tools/engine/m1g_builder.h"

namespace {

// Marks the vertex buffer's head so it can be found in the built file.
constexpr uint32_t kUsageMarker = 0x5EB0F00Du;

std::vector<fuzz::FuzzInput> Build() {
  tools::M1gFile file;
  file.bGeometry = true;
  file.vertexBuffers = {tools::M1gVertexBuffer{16, kUsageMarker, std::vector<uint8_t>(2048, 0x5A)}};
  std::vector<uint8_t> bytes = tools::BuildM1g(file);
  // The head is {unused, stride, vertex count, usage}: find the usage, raise the count.
  for (size_t i = 12; i + 4 <= bytes.size(); ++i) {
    uint32_t dw = 0;
    std::memcpy(&dw, bytes.data() + i, 4);
    if (dw != kUsageMarker) continue;
    const uint32_t dwCount = 0x04000000u;
    std::memcpy(bytes.data() + i - 4, &dwCount, 4);
    return {{"vertex_buffer_past_file_end", bytes}};
  }
  throw std::runtime_error("vertex buffer head not found in the built model");
}

const fuzz::CInputRecipe kRecipe(fuzz::EInputKind::Regression, "model_data", &Build);

}  // namespace
