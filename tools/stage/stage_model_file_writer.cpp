/*
 * Builds a stage model file from finished model images, and a model image that serves for its
 * bounding box.
 */
#include "tools/stage/stage_model_file_writer.h"

#include <cstring>

#include "tools/byte_writer.h"

namespace tools {

std::vector<uint8_t> BuildStageModelFile(const std::vector<std::vector<uint8_t>>& aModels, uint32_t dwCount) {
  std::vector<uint8_t> out;
  ByteWriter w(&out);
  w.WriteU32(0x4c444f4du);  // "MODL"
  w.WriteU32(0x100u);
  // Not compared with aModels, so a differing count reaches the file as given.
  w.WriteU32(dwCount);
  w.WriteU32(0xFFFFFFFFu);
  for (const std::vector<uint8_t>& model : aModels) out.insert(out.end(), model.begin(), model.end());
  return out;
}

std::vector<uint8_t> BuildStageBoxModel(const float (&afMin)[3], const float (&afMax)[3]) {
  M1gFile file;
  file.bGeometry = true;
  // The array reference parameters guarantee three floats for each copy.
  std::memcpy(file.afBoundMin, afMin, sizeof(file.afBoundMin));
  std::memcpy(file.afBoundMax, afMax, sizeof(file.afBoundMax));
  return BuildM1g(file);
}

}  // namespace tools
