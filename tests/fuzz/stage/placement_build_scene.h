// What the placement fuzz target builds its inputs over, and the seeds that reach every
// step of that build: the stage scene's five model sets and its collision file, and a
// placement file whose parts name them, with types that are collided with as boxes and
// meshes, swing open, sail, are placed by a manager or are always drawn, in groups
// placed with scales and rotations; and a water file whose surfaces name the water set.
#pragma once

#include <cstdint>
#include <vector>

#include "stage/world/opl_format.h"
#include "tools/stage/collision_file_writer.h"
#include "tools/stage/placement_writer.h"
#include "tools/stage/stage_model_file_writer.h"

namespace fuzz {

inline constexpr int32_t kPlacementBuildStage = 3;

// Set k holds two box models; model i spans -1 to 10 k + i + 1 on every axis.
inline std::vector<uint8_t> PlacementBuildModelFile(uint32_t dwSet) {
  std::vector<std::vector<uint8_t>> models;
  for (uint32_t i = 0; i < 2; ++i) {
    const float fHi = static_cast<float>(10 * dwSet + i + 1);
    const float afMin[3] = {-1.0f, -1.0f, -1.0f};
    const float afMax[3] = {fHi, fHi, fHi};
    models.push_back(tools::BuildStageBoxModel(afMin, afMax));
  }
  return tools::BuildStageModelFile(models);
}

// Two box-shaped collision blocks, 10 and 14 wide.
inline std::vector<uint8_t> PlacementBuildCollisionFile() {
  std::vector<S_COLL_BLOCK_SOURCE> blocks;
  for (float f : {5.0f, 7.0f}) {
    blocks.push_back(CollisionBlockFromTriangles(
        CollisionBoxTriangles(S_VECTOR4{-f, 0.0f, -f, 1.0f}, S_VECTOR4{f, f, f, 1.0f})));
  }
  return WriteCollisionFile(blocks);
}

inline tools::COplWriter PlacementBuildWriter() {
  tools::COplWriter opl;
  opl.dwLeadCount = 1;
  opl.aTypes.resize(5);
  opl.aTypes[0].lineCollision = 1;  // a box for lines and bodies
  opl.aTypes[0].bodyCollision = 1;
  opl.aTypes[1].lineCollision = 2;  // a mesh that swings open
  opl.aTypes[1].bodyCollision = 2;
  opl.aTypes[1].kind = 2;
  opl.aTypes[2].bodyCollision = 1;  // boats
  opl.aTypes[3].bodyCollision = 1;  // placed by its manager
  opl.aTypes[3].role = 2;
  opl.aTypes[4].detailClass = 5;    // always drawn
  opl.aParts = {tools::MakeOplPart(0, 0, -1, -1, 0), tools::MakeOplPart(1, -1, 1, 0, 1),
                tools::MakeOplPart(2, 0, -1, -1, -1), tools::MakeOplPart(3, 1, -1, -1, -1),
                tools::MakeOplPart(4, 0, 0, 0, -1)};
  tools::S_OPL_GROUP_DESC group0;
  for (uint32_t p = 0; p < 5; ++p) {
    S_OPL_MEMBER m = tools::MakeOplMember(p, S_VECTOR4{40.0f * p, 0.0f, -30.0f * p, 1.0f});
    m.vScale = S_VECTOR4{1.0f + 0.5f * p, 1.0f, 2.0f, 1.0f};
    m.vRotation = S_VECTOR4{0.0f, 0.3f * p, 0.0f, 0.0f};
    group0.aMembers.push_back(m);
  }
  tools::S_OPL_GROUP_DESC group1;
  S_OPL_MEMBER mirrored = tools::MakeOplMember(1, S_VECTOR4{0.0f, 10.0f, 0.0f, 1.0f});
  mirrored.vScale = S_VECTOR4{-1.0f, 1.0f, 1.0f, 1.0f};
  group1.aMembers.push_back(mirrored);
  opl.aGroups = {group0, group1};
  S_OPL_INSTANCE turned = tools::MakeOplInstance(0, S_VECTOR4{5000.0f, 0.0f, 7000.0f, 1.0f}, 312);
  turned.vRotation = S_VECTOR4{0.0f, 1.0f, 0.0f, 0.0f};
  opl.aInstances = {turned, tools::MakeOplInstance(1, S_VECTOR4{20000.0f, 50.0f, 30000.0f, 1.0f}),
                    tools::MakeOplInstance(0, S_VECTOR4{90000.0f, 0.0f, 90000.0f, 1.0f}, 6412)};
  opl.aDebris = {{0, {0, 1}}, {3, {1}}};
  return opl;
}

// The build's placement with action points on every part, and type kind numbers that
// are stage effect kinds (a static one, the swinging type's looping-sound one, a water
// one, kind 25) and one past the kinds (64): the stage effect records the placed
// objects register.
inline tools::COplWriter PlacementStageEffectsWriter() {
  tools::COplWriter opl = PlacementBuildWriter();
  const int32_t anKind[5] = {0, 2, 14, 25, 64};
  for (uint32_t t = 0; t < opl.aTypes.size() && t < 5; ++t) opl.aTypes[t].kind = anKind[t];
  for (S_OPL_PART& part : opl.aParts) {
    part.nActionCount = 2;
    for (uint32_t k = 0; k < 2; ++k) {
      part.avPoint[S_OPL_PART::kFirstActionPoint + k] = {10.0f * static_cast<float>(k), 5.0f, 0.0f, 1.0f};
      part.avPoint[S_OPL_PART::kFirstActionAngles + k] = {0.0f, 0.5f * static_cast<float>(k), 0.0f, 0.0f};
    }
  }
  return opl;
}

// Two water surfaces, each on a model of the water set, one turned.
inline tools::COplwWriter PlacementBuildWaterWriter() {
  tools::COplwWriter water;
  for (uint32_t i = 0; i < 2; ++i) {
    S_OPL_WATER w{};
    w.vPosition = S_VECTOR4{3000.0f * (i + 1), -20.0f, 4000.0f, 1.0f};
    w.vRotation = S_VECTOR4{0.0f, 0.5f * i, 0.0f, 0.0f};
    w.vBoxMin = S_VECTOR4{-500.0f, -5.0f, -500.0f, 1.0f};
    w.vBoxMax = S_VECTOR4{500.0f, 0.0f, 500.0f, 1.0f};
    w.dwModel = i;
    water.aWaters.push_back(w);
  }
  water.abyTail = {1, 2, 3, 4};
  return water;
}

}  // namespace fuzz
