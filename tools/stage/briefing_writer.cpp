/*
 * Builds the briefing map's files as byte vectors. The model set is appended piece by piece, while
 * the light file and the height map are allocated at full size, zero filled, and then patched in
 * place, so whatever the caller leaves out keeps a defined value. The model built at the end is a
 * ready image to put in a set.
 */
#include "tools/stage/briefing_writer.h"

#include <cstring>

#include "tools/byte_writer.h"
#include "tools/engine/m1g_builder.h"

namespace tools {

std::vector<uint8_t> BuildBriefingModelSet(const std::vector<std::vector<uint8_t>>& aModels, uint32_t dwCount) {
  std::vector<uint8_t> out;
  ByteWriter w(&out);
  // The skipped words carry a recognisable pattern; the reader never looks at them.
  w.WriteU32(0x46454942u);
  w.WriteU32(0x31u);
  w.WriteU32(dwCount);
  w.WriteU32(0xFFFFFFFFu);
  // The images follow each other without padding or a size table, so the position of each depends
  // on the lengths of those before it.
  for (const std::vector<uint8_t>& model : aModels) out.insert(out.end(), model.begin(), model.end());
  return out;
}

SBriefingLight DefaultBriefingLight() {
  SBriefingLight light{};
  light.avLight[0] = S_VECTOR4{0.0f, -1.0f, 0.0f, 0.0f};
  light.avLight[1] = S_VECTOR4{1.0f, 1.0f, 1.0f, 0.0f};
  // A unit vector like the first direction: 0.25 + 0.25 + 0.5 = 1.
  light.avLight[2] = S_VECTOR4{0.5f, -0.5f, 0.70710677f, 0.0f};
  light.avLight[3] = S_VECTOR4{0.25f, 0.25f, 0.25f, 0.0f};
  light.vAmbient = S_VECTOR4{0.5f, 0.5f, 0.5f, 1.0f};
  return light;
}

std::vector<uint8_t> BuildBriefingLightFile(const std::vector<SBriefingLight>& aLights, uint32_t dwRecords) {
  std::vector<uint8_t> out(static_cast<size_t>(dwRecords) * 96, 0);
  for (uint32_t s = 0; s < dwRecords; ++s) {
    // dwRecords alone sets the file size: with 2 lights and 18 records, records 2 to 17 get the
    // default, and lights past dwRecords are dropped.
    const SBriefingLight light = s < aLights.size() ? aLights[s] : DefaultBriefingLight();
    std::memcpy(out.data() + s * 96, light.avLight, 64);
    // The lights take bytes 0 to 63 and the ambient 64 to 79; the last 16 of the 96 stay zero.
    std::memcpy(out.data() + s * 96 + 64, &light.vAmbient, 16);
  }
  return out;
}

std::vector<uint8_t> BuildBriefingHeightMap(uint16_t wWidth, uint16_t wDepth, const std::vector<int8_t>& acHeights) {
  const size_t uCells = static_cast<size_t>(wWidth) * wDepth;
  std::vector<uint8_t> out(16 + uCells, 0);
  ByteWriter w(&out);
  w.PutU32At(0, 0x50414D48u);
  w.PutU16At(4, wWidth);
  w.PutU16At(6, wDepth);
  // Both bounds matter: extra heights are ignored and missing ones stay 0. The cast keeps the bit
  // pattern, so -1 is stored as 0xff.
  for (size_t i = 0; i < uCells && i < acHeights.size(); ++i) out[16 + i] = static_cast<uint8_t>(acHeights[i]);
  return out;
}

std::vector<uint8_t> BuildBriefingModel() {
  M1gFile file;
  M1gSkeleton skeleton;
  skeleton.restPoses.push_back(M1gRestPose(-1, 0.0f, 0.0f, 0.0f));
  file.skeletons.push_back(skeleton);
  return BuildM1g(file);
}

}  // namespace tools
