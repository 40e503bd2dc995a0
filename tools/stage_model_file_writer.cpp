/*
 * Joins finished model blobs behind a 16-byte header, and separately builds a model with geometry
 * from a pair of bounds.
 */
#include "tools/stage_model_file_writer.h"

#include <cstring>

namespace tools {

namespace {
void PutU32(std::vector<uint8_t>* pOut, size_t nAt, uint32_t dwValue) { std::memcpy(pOut->data() + nAt, &dwValue, 4); }
}  // namespace

// dwCount goes into the header as given and is not compared with aModels.size(), so the caller
// decides how they relate; the models follow back to back, unpadded.
std::vector<uint8_t> BuildStageModelFile(const std::vector<std::vector<uint8_t>>& aModels, uint32_t dwCount) {
  std::vector<uint8_t> out(16, 0);
  PutU32(&out, 0, 0x4c444f4du);  // "MODL"
  PutU32(&out, 4, 0x100u);
  PutU32(&out, 8, dwCount);
  PutU32(&out, 12, 0xFFFFFFFFu);
  for (const std::vector<uint8_t>& model : aModels) out.insert(out.end(), model.begin(), model.end());
  return out;
}

std::vector<uint8_t> BuildStageBoxModel(const float (&afMin)[3], const float (&afMax)[3]) {
  M1gFile file;
  file.bGeometry = true;
  std::memcpy(file.afBoundMin, afMin, sizeof(file.afBoundMin));
  std::memcpy(file.afBoundMax, afMax, sizeof(file.afBoundMax));
  return BuildM1g(file);
}

}  // namespace tools
