// The camera obstacle list: the stage pieces standing between a player camera and its
// player, faded out while they do.
#pragma once

#include <cstdint>

struct S_STAGE_PIECE;

// Notes a piece met between a look-at point and the camera of the view (0 or 1).
void AddCameraObstacle(S_STAGE_PIECE* pPiece, uint32_t dwView);
// The per-frame fade step.
void UpdateCameraObstacleList();
