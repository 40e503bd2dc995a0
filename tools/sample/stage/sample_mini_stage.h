// The mini stage: a whole small stage made by the project's writers, everything the
// stage's set-up reads for one stage but its shader libraries: placement and water
// placement, cell maps, event file, collision file, the five model sets, near and far
// ground with the far ground's texture, the environment file, the sky's textures and
// flare programs. The stage tests build their stages from it, and the sample data takes
// stage 0's files from it (with its own grounds and sky).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/system/math_helpers.h"
#include "tools/sample_entry.h"

namespace tools {

// A box standing on the mini stage for the player camera: a placed object of its own
// type, with the type's camera class (0 blocks the camera, 1 fades when in the way,
// others neither) and line and body collision, stretched to the world box given.
struct S_MINI_STAGE_BLOCK {
  int32_t nCameraClass = 0;
  S_VECTOR4 vMin{0.0f, 0.0f, 0.0f, 1.0f};
  S_VECTOR4 vMax{0.0f, 0.0f, 0.0f, 1.0f};
};

// A piece that carries stage effects: a placed object whose part has the stage-action
// number dwKind (the effect kind) and a stage-action point at each of avPoints (in the
// piece's own space, at most 8); one small model of set 0 to be drawn, no collision.
struct S_MINI_STAGE_EFFECT_PIECE {
  uint32_t dwKind = 0;
  S_VECTOR4 vPosition{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<S_VECTOR4> avPoints;
};

// What the mini stage's placement holds, so tests can find its objects.
namespace mini_stage {
// Placed objects in build order: instance 0 (group 0: parts 0 and 1), instance 1
// (group 1: part 2), instance 2 (group 2: part 3).
constexpr uint32_t kObjectCount = 4;
// Placement part 0: models 0 of sets 0-2, collision number 0 with its set-3 model: box from set
// 0, mesh and collision box.
constexpr uint32_t kObjectFull = 0;
// Placement part 1: no set-0 model, model 1 of sets 1 and 2, collision number 1 without a set-3
// model: box from set 1 (then set 2 over it), a mesh and no collision box.
constexpr uint32_t kObjectNoModel0 = 1;
// Placement part 2: a type of detail class 1 with line collision (kept in split-screen play on
// stage 5 only).
constexpr uint32_t kObjectDetailClass1 = 2;
// Placement part 3: scenery with body collision and no collision number.
constexpr uint32_t kObjectScenery = 3;
// Instance positions.
constexpr float kInstanceX[3] = {4000.0f, 6000.0f, 8000.0f};
constexpr float kInstanceZ[3] = {4000.0f, 5000.0f, 3000.0f};
// Model box of model i of set k: (-1, -1, -1) to (10 k + i + 1, ...); each model has
// one triangle on the layer of its set (stage objects, or water for set 4).
float ModelBoxMax(uint32_t dwSet, uint32_t dwModel);
// The near ground: kGroundCells cells of 250 a side, heights 10 per vertex along x.
constexpr int32_t kGroundCells = 32;
// The cell maps: kCellMapCells cells of 250 a side.
constexpr int32_t kCellMapCells = 8;
// The water record's surface height.
constexpr float kWaterHeight = 50.0f;
}  // namespace mini_stage

struct S_MINI_STAGE_OPTIONS {
  int32_t nStage = 2;
  // Water records in the water placement file (read only on stages with water).
  bool bWater = true;
  // The far ground's ground file and texture (built only on stages with a far ground).
  bool bFarGround = true;
  // The near ground's file cut in the middle of its data.
  bool bDamagedGround = false;
  // Two-player play: the game-mode flag that splits the screen.
  bool bSplitScreen = false;
  // Every environment record's moon mode and cloud backdrop number.
  uint32_t dwMoonMode = 0;
  uint32_t dwCloudBackdrop = 0;
  // The stage's own environment record asks for the bloom star: brightness 1.0 above
  // 0.8, bloom and star 0.3 each, both on.
  bool bBloom = false;
  // Camera blocks, placed after the objects below (placed object kObjectCount + i).
  std::vector<S_MINI_STAGE_BLOCK> aBlocks;
  // Pieces with stage effects, placed after the camera blocks.
  std::vector<S_MINI_STAGE_EFFECT_PIECE> aEffectPieces;
  // The cell maps' width and height in cells.
  uint32_t dwCellMapCells = mini_stage::kCellMapCells;
  // The ramp grounds, the far ground's texture and the sky's files; without them the
  // stage takes the grounds and sky given beside it (the sample data's).
  bool bGroundsAndSky = true;
};

// Every file of the mini stage but the stage shader libraries, by archive identifier.
std::map<uint32_t, std::vector<uint8_t>> BuildMiniStageFiles(const S_MINI_STAGE_OPTIONS& o);

// Appends stage 0's files the other sample writers leave out: the mini stage's
// placement, cell maps (as large as the sample ground), event file, collision file,
// model sets and environment file, and the stage texture set's object and stream-water
// textures. The grounds, sky and shader libraries are the sample data's own.
// dwEffectKind is the stage effect kind of the piece with two effect points on player
// 0's line of sight: the sample's is held kind 21; a test may ask for another.
inline constexpr uint32_t kSampleStageEffectKind = 21;
void AppendSampleStage(std::vector<S_SAMPLE_ENTRY>* pEntries, uint32_t dwEffectKind = kSampleStageEffectKind);

}  // namespace tools
