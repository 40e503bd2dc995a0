// The stage's model files and the build of its placed objects at each battle's load:
// the five model sets, the collision file, the group table, one placed object per
// member of every placed group (with its boxes, collision block, hash registration)
// and one water surface per water record; and the water animation clock that runs
// every frame on stages with water.
//
// Loading and building run on the battle-load job thread; the model reading borrows
// the device through the job's hand-over. The water clock runs on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "stage/world/stage_object.h"
#include "view/stage_draw/stage_model_object.h"
#include "view/stage_draw/stage_piece.h"

class CStageScene;
namespace zeb2 {
class CScene;
}  // namespace zeb2

// Archive identifiers: set k of stage s is kStageModelFileBase[k] + s (sets 0 to 2
// the three detail levels, 3 the collision models, 4 the water surface models).
inline constexpr uint32_t kStageModelFileBase[5] = {319, 342, 365, 388, 411};
inline constexpr uint32_t kStageCollisionFileBase = 503;
inline constexpr uint32_t kStageModelSetCollision = 3;
inline constexpr uint32_t kStageModelSetWater = 4;

// The head of a model file; the model images follow it.
struct S_STAGE_MODEL_FILE_HEAD {
  uint8_t abyUnused0[8];
  uint32_t dwCount;
  uint8_t abyUnused1[4];
};
static_assert(sizeof(S_STAGE_MODEL_FILE_HEAD) == 16);
static_assert(offsetof(S_STAGE_MODEL_FILE_HEAD, dwCount) == 8);

// Reads a model file image into entries (index i = the i-th model). A count that the
// file cannot hold, or a file that ends inside a model, refuses the whole file (false,
// nothing kept); a model that cannot be read with bytes after it leaves its entry and
// every later one (none, -1), since where the next model starts is lost with it. An
// empty file gives true with no entries.
// The models are read with the device borrowed from the main thread.
bool ReadStageModelFile(zeb2::CScene* pBattleScene, const uint8_t* pbyFile, uint32_t dwSize, SIndexedRef** ppEntries,
                        uint32_t* pdwCount);
// Releases what ReadStageModelFile gave.
void ReleaseStageModelEntries(SIndexedRef* pEntries, uint32_t dwCount);

// Loads sets 0 to 4 of the scene's stage in order, raising the loading progress to
// 10, 11, 12 and 13 before sets 0 to 3; false at the first set that fails (the sets
// loaded so far stay for the teardown).
bool LoadStageModels(int32_t nStage, CStageScene* pScene, zeb2::CScene* pBattleScene);
bool LoadStageModelSet(int32_t nStage, CStageScene* pScene, zeb2::CScene* pBattleScene, uint32_t dwSet);
// The first entry of the set whose index is n; null when none.
const SIndexedRef* FindStageModel(const CStageScene* pScene, uint32_t dwSet, int32_t n);

// Loads the stage's collision file whole into the scene; false when it cannot be loaded.
bool LoadStageCollisionFile(CStageScene* pScene, int32_t nStage);
// The block of collision number n in the scene's collision file, or null when the file
// has no offset for it or the offset lies outside the file.
const uint8_t* GetStageCollisionBlock(const CStageScene* pScene, int32_t n);

// One group entry per placed instance; false when the heap cannot give the table.
bool BuildGroupTable(CStageScene* pScene);
// Builds every placed object, registers the colliding ones with the collision hash and
// enters each shown one into the visibility grid as a drawable piece; false when the
// heap cannot give the objects', the pieces' or the node matrices' block.
bool BuildPlacedObjects(CStageScene* pScene, bool bSplitScreen);
// The drawable piece of placed object dwIndex (the index in the scene's placed objects)
// or of the object itself, when the build entered it into the visibility grid; null
// for an object left out (no models, or dropped in split-screen play) or none.
S_STAGE_PIECE* GetStagePieceOfCollPiece(const CStageScene* pScene, uint32_t dwIndex);
S_STAGE_PIECE* GetStagePieceOf(const CStageScene* pScene, const S_COLL_PIECE* pObject);

// One water surface per water record, entered into the grid's water; false when the
// heap cannot give the block.
bool BuildWaterSurfaces(CStageScene* pScene);
