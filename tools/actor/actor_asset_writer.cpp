/*
 * Makes small synthetic models and texture sets for actors and gathers them into packs. Each pack
 * builder calls the matching single-file builder once per slot, varies the content by slot number
 * and passes the list on to the pack writer, so slot order is entry order.
 */
#include "tools/actor/actor_asset_writer.h"

#include "tools/engine/gt1g_writer.h"
#include "tools/engine/m1g_builder.h"
#include "tools/pack_writer.h"

namespace tools {

namespace {
constexpr uint32_t kFormatA8R8G8B8 = 1;
}  // namespace

std::vector<uint8_t> BuildActorModel(uint32_t dwBones) {
  M1gFile file;
  M1gSkeleton skeleton;
  for (uint32_t b = 0; b < dwBones; ++b) {
    // The cast comes before the subtraction so that bone 0 gets -1 rather than a wrapped unsigned
    // value; later bones get the index before their own, forming a chain.
    skeleton.restPoses.push_back(M1gRestPose(static_cast<int32_t>(b) - 1, 0.0f, b == 0 ? 0.0f : 10.0f, 0.0f));
  }
  file.skeletons.push_back(skeleton);
  return BuildM1g(file);
}

std::vector<uint8_t> BuildActorTextureSet(uint8_t bySeed, uint32_t dwTextures) {
  Gt1gFile file;
  for (uint32_t i = 0; i < dwTextures; ++i) {
    Gt1gTexture t;
    t.dwFormat = kFormatA8R8G8B8;
    // Sizes are powers of two: 3 means 8 texels a side.
    t.dwWidthLog2 = 3;
    t.dwHeightLog2 = 3;
    t.dwLevels = 1;
    t.dwSampler = Gt1gSamplerWord(0, 0, 1, 1, 0, 0);
    // Gives each texture in the set its own seed, wrapping past 255: 250 + 6 becomes 0.
    t.bySeed = static_cast<uint8_t>(bySeed + i);
    file.aTextures.push_back(t);
  }
  return BuildGt1gFile(file);
}

std::vector<uint8_t> BuildItemPack(const std::vector<std::vector<uint8_t>>& aEntries) { return BuildPack(aEntries); }

std::vector<uint8_t> BuildItemModelPack(uint32_t dwSlots) {
  std::vector<std::vector<uint8_t>> aEntries;
  // Slots 0, 1, 2, 3 get 1, 2, 3, 1 bones, so neighbouring entries differ and none is without
  // bones.
  for (uint32_t s = 0; s < dwSlots; ++s) aEntries.push_back(BuildActorModel(1 + s % 3));
  return BuildItemPack(aEntries);
}

std::vector<uint8_t> BuildItemTexturePack(uint32_t dwSlots) {
  std::vector<std::vector<uint8_t>> aEntries;
  for (uint32_t s = 0; s < dwSlots; ++s) aEntries.push_back(BuildActorTextureSet(static_cast<uint8_t>(s)));
  return BuildItemPack(aEntries);
}

}  // namespace tools
