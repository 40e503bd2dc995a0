/*
 * Connects the stage's collision walks to the player camera: the walks call through a table of two
 * functions, and a piece they meet is turned into its drawable piece and type fields for the
 * camera's obstacle note.
 */
#include "stage/stage_camera_hooks.h"

#include "stage/collision/coll_hash.h"
#include "stage/world/opl_format.h"
#include "stage/stage_build.h"
#include "stage/world/stage_object.h"
#include "stage/world/stage_scene.h"
#include "view/camera/player_camera.h"

void RegisterStageCameraHooks() {
  // Static because its address is handed on and must stay valid after this call returns.
  static const S_COLL_CAMERA_HOOKS kHooks{&IsStageCameraUpdating, &NoteStageCameraObstacle};
  StageCollSetCameraHooks(&kHooks);
}

bool IsStageCameraUpdating() { return g_pCurrentPlayerCamera != nullptr; }

bool NoteStageCameraObstacle(S_COLL_PIECE* pPiece) {
  if (pPiece == nullptr) return false;
  const S_OPL_TYPE* pType = GetStageObjectType(pPiece);
  const int32_t nCameraClass = pType != nullptr ? pType->cameraMode : 0;
  const int32_t nSeeThrough = pType != nullptr ? pType->actionList1 : 0;
  return NoteCameraObstacle(GetStagePieceOf(CStageScene::Get(), pPiece), nCameraClass, nSeeThrough);
}
